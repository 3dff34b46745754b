// The scroll-bar control: its numbers, drawing and mouse loop are the window
// manager's (the window's SB_CTL bar); the class turns messages into them.
#include "platform/win/controls/control.h"

namespace controls {
namespace {

// Handles the messages of a scroll bar that is a window of its own, without keeping any state
// here: position, range and arrows are read and set through the SB_CTL calls on the same window.
// Painting, mouse tracking and keys are handed on with the window handle.
LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      // Reports the background as erased, so nothing is filled before the bar is painted.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      if (dc) UserPaintScrollControl(wnd, dc);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Focus moves first, because the tracking call below runs the mouse loop.
      if (styleOf(wnd) & WS_TABSTOP) SetFocus(wnd);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // The message's point is relative to the control; tracking gets it in screen coordinates.
      ClientToScreen(wnd, &p);
      UserTrackScrollControl(wnd, p);
      return 0;
    }
    case WM_KEYDOWN:
      UserScrollControlKey(wnd, static_cast<UINT>(wp));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_ENABLE:
      InvalidateRect(wnd, nullptr, FALSE);
      return 0;
    case SBM_SETPOS:
      return SetScrollPos(wnd, SB_CTL, static_cast<INT>(wp), static_cast<BOOL>(lp));
    case SBM_GETPOS:
      return GetScrollPos(wnd, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      // Read before the new range is set, since that can move the position into the range.
      INT old = GetScrollPos(wnd, SB_CTL);
      SetScrollRange(wnd, SB_CTL, static_cast<INT>(wp), static_cast<INT>(lp),
                     msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE:
      return GetScrollRange(wnd, SB_CTL, reinterpret_cast<LPINT>(wp), reinterpret_cast<LPINT>(lp));
    case SBM_ENABLE_ARROWS:
      return EnableScrollBar(wnd, SB_CTL, static_cast<UINT>(wp));
    case SBM_SETSCROLLINFO:
      // Here wParam is the redraw flag and lParam the data, the other way round from SBM_SETPOS.
      return SetScrollInfo(wnd, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lp), static_cast<BOOL>(wp));
    case SBM_GETSCROLLINFO:
      return GetScrollInfo(wnd, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lp));
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

void registerScrollBar() { registerClass(WC_SCROLLBAR, proc, CS_PARENTDC, IDC_ARROW); }

}  // namespace controls
