// Accelerator translation: a key or character matching a table entry
// becomes the entry's command.
#include <vector>

#include "platform/win/user/window.h"

namespace {

bool down(INT vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool matches(const ACCEL &a, const MSG &m) {
  const bool alt = (a.fVirt & FALT) != 0;
  if (a.fVirt & FVIRTKEY) {
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
    return m.wParam == a.key && down(VK_SHIFT) == ((a.fVirt & FSHIFT) != 0) &&
           down(VK_CONTROL) == ((a.fVirt & FCONTROL) != 0) && down(VK_MENU) == alt;
  }
  if (m.message == WM_CHAR) return !alt && m.wParam == a.key;
  if (m.message == WM_SYSCHAR) return alt && m.wParam == a.key;
  return false;
}

// The position in the bar of the popup that holds a command; -1 for none.
INT popupHolding(HMENU bar, UINT id) {
  INT n = GetMenuItemCount(bar);
  for (INT i = 0; i < n; ++i)
    if (HMENU sub = GetSubMenu(bar, i); sub && GetMenuState(sub, id, MF_BYCOMMAND) != ~0u) return i;
  return -1;
}

}  // namespace

INT TranslateAcceleratorA(HWND wnd, HACCEL table, LPMSG msg) {
  if (!msg || !IsWindow(wnd)) return 0;
  INT count = CopyAcceleratorTableA(table, nullptr, 0);
  if (count <= 0) return 0;
  std::vector<ACCEL> entries(static_cast<size_t>(count));
  CopyAcceleratorTableA(table, entries.data(), count);
  for (const ACCEL &a : entries) {
    if (!matches(a, *msg)) continue;
    // An entry naming an item of the window's menu lets the window update
    // the item first; a greyed item swallows the key without a command.
    HMENU bar = GetMenu(wnd);
    if (bar && GetMenuState(bar, a.cmd, MF_BYCOMMAND) != ~0u && GetCapture() == nullptr) {
      SendMessageA(wnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
      INT pos = popupHolding(bar, a.cmd);
      if (pos >= 0 && IsWindow(wnd))
        SendMessageA(wnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(bar, pos)),
                     MAKELPARAM(pos, 0));
      if (!IsWindow(wnd)) return 1;
      if (GetMenuState(bar, a.cmd, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) return 1;
    }
    SendMessageA(wnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
