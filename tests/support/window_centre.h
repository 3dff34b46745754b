// The screen point at the centre of a window, where a test clicks it.
#pragma once

#include "platform/win/user/winuser.h"

namespace support {

inline POINT centreOf(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace support
