// Runs what is waiting, offering every message to the windows'
// PreTranslateMessage first, as the program's message loop does.
#pragma once

#include "platform/mfc/afxwin.h"

namespace support {

inline void pumpTranslated() {
  MSG m;
  for (int guard = 0; guard < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (CWnd::WalkPreTranslateTree(nullptr, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace support
