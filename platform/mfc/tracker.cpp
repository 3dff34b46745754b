// The rubber band: a captured loop over the window's own messages.
#include "platform/mfc/afxtracker.h"

#include <algorithm>

#include "platform/win/gdi/userdraw.h"

namespace {

// Runs a modal mouse drag that stretches a rectangle from a start point and reports whether a
// non-empty one was accepted. TrackRubberBand takes the capture and pulls messages itself,
// updating m_rect on each move or button release. DrawTrackerRect paints with DrawFocusRect, which
// XORs, so drawing the same rectangle a second time removes it. The loop ends on left button up,
// right button down, Escape, lost capture, a destroyed window or WM_QUIT.
CRect normalised(const CRect &r) {
  CRect n = r;
  n.NormalizeRect();
  return n;
}

}  // namespace

void CRectTracker::DrawTrackerRect(LPCRECT lpRect, CWnd *, CDC *pDC, CWnd *) {
  CRect r = normalised(CRect(lpRect));
  if (r.IsRectEmpty()) return;  // nothing drawn, nothing to erase
  pDC->DrawFocusRect(&r);
}

void CRectTracker::OnChangedRect(const CRect &) {}

BOOL CRectTracker::TrackRubberBand(CWnd *pWnd, CPoint point, BOOL bAllowInvert) {
  if (!pWnd || !IsWindow(pWnd->m_hWnd)) return FALSE;
  const HWND wnd = pWnd->m_hWnd;
  m_rect.SetRect(point.x, point.y, point.x, point.y);
  SetCapture(wnd);
  if (GetCapture() != wnd) return FALSE;
  CRect shown;  // what is drawn on the window now (empty: nothing)
  // The first call XORs away the rectangle on screen and the second paints the new one, so shown
  // must match the screen exactly or stale lines remain.
  auto redraw = [&](const CRect &next) {
    CClientDC dc(pWnd);
    DrawTrackerRect(&shown, pWnd, &dc, pWnd);
    shown = next;
    DrawTrackerRect(&shown, pWnd, &dc, pWnd);
  };
  BOOL done = FALSE, accepted = FALSE;
  while (!done) {
    if (GetCapture() != wnd || !IsWindow(wnd)) break;
    MSG m;
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) {
      // This loop has swallowed WM_QUIT, so it is posted again with its exit code for the outer
      // message loop to end on.
      if (got == 0) PostQuitMessage(static_cast<INT>(m.wParam));
      break;
    }
    switch (m.message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        POINT p = m.pt;
        ScreenToClient(wnd, &p);
        if (!bAllowInvert) {
          p.x = std::max(p.x, point.x);
          p.y = std::max(p.y, point.y);
        }
        if (p.x != m_rect.right || p.y != m_rect.bottom) {
          const CRect old = m_rect;
          m_rect.right = p.x;
          m_rect.bottom = p.y;
          OnChangedRect(old);
          // OnChangedRect is overridable and may destroy the window, so the handle is tested again
          // before drawing.
          if (IsWindow(wnd)) redraw(m_rect);
        }
        if (m.message == WM_LBUTTONUP) {
          accepted = TRUE;
          done = TRUE;
        }
        break;
      }
      case WM_RBUTTONDOWN:
        done = TRUE;
        break;
      case WM_KEYDOWN:
        if (m.wParam == VK_ESCAPE) done = TRUE;
        break;
      case WM_KEYUP:
      case WM_CHAR:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONUP:
        break;
      default:
        DispatchMessageA(&m);
        break;
    }
  }
  if (IsWindow(wnd)) {
    redraw(CRect());  // erases what is shown
    if (GetCapture() == wnd) ReleaseCapture();
  }
  m_rect.NormalizeRect();
  return accepted && !m_rect.IsRectEmpty();
}
