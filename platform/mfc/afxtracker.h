// A rectangle the user drags out with the mouse (rubber band selection).
#pragma once

#include "platform/mfc/afxwin.h"

class CRectTracker {
 public:
  CRect m_rect;  // client coordinates of the window tracked in

  CRectTracker() = default;
  CRectTracker(LPCRECT lpSrcRect, UINT nStyle) : m_rect(lpSrcRect), m_nStyle(nStyle) {}
  virtual ~CRectTracker() = default;

  // With the pointer captured, stretches m_rect from `point` (client
  // coordinates of pWnd, the left button down) to the pointer, drawn on the
  // window as an inverted dotted rectangle that is erased at the end.
  // Releasing the left button ends it: m_rect normalised, TRUE unless it is
  // empty. Escape, the right button or a lost capture cancel (FALSE). Without
  // bAllowInvert the rectangle never extends left of or above `point`.
  BOOL TrackRubberBand(CWnd *pWnd, CPoint point, BOOL bAllowInvert = TRUE);

  // Draws (and, drawn again, erases) the rectangle the tracking shows.
  virtual void DrawTrackerRect(LPCRECT lpRect, CWnd *pWndClipTo, CDC *pDC, CWnd *pWnd);
  // Called each time the tracked rectangle changes (m_rect already set).
  virtual void OnChangedRect(const CRect &rectOld);

  UINT m_nStyle = 0;
};
