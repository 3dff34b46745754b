// An MDI main frame over the whole headless screen whose MDI client's area
// lies exactly on the screen origin, so that screen and client coordinates
// agree in the window suites.
#pragma once

#include "platform/mfc/afxwin.h"

namespace support {

// A visible popup main frame of width x height (the frame deletes itself
// when destroyed) with menu as its menu bar and its default menu (owned
// by the frame; null: none); null when it or its client could not be made.
inline CMDIFrameWnd *makeMdiMainOnScreen(int width, int height, HMENU menu = nullptr) {
  auto *main = new CMDIFrameWnd;
  if (!main->Create(nullptr, "Main", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                    CRect(0, 0, width, height)))
    return nullptr;  // a failed creation frees the frame itself
  if (!main->m_hWndMDIClient) {
    main->DestroyWindow();
    return nullptr;
  }
  if (menu) {
    main->m_hMenuDefault = menu;
    ::SetMenu(main->m_hWnd, menu);
  }
  RECT outer, area{0, 0, 0, 0};
  main->GetWindowRect(&outer);
  ::GetClientRect(main->m_hWndMDIClient, &area);
  POINT origin{0, 0};
  ::ClientToScreen(main->m_hWndMDIClient, &origin);
  main->MoveWindow(outer.left - origin.x, outer.top - origin.y,
                   outer.right - outer.left + width - area.right,
                   outer.bottom - outer.top + height - area.bottom, TRUE);
  return main;
}

}  // namespace support
