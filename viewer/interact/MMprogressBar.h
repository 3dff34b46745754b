// The loading progress bar a viewer window draws in the lower right quarter
// of its view while the frames of its series arrive: an 8-pixel black box
// framed in white, the received part of a 4-pixel band in green (active
// window) or yellow (inactive window), the band's front marked white.
//
// The bar does not own its view.
#pragma once

#include <stdint.h>

#include "platform/mfc/afxwin.h"

class CMMprogressBar {
 public:
  enum State { Hidden = 0, LoadingActive = 1, LoadingInactive = 2 };

  explicit CMMprogressBar(CWnd *view);
  virtual ~CMMprogressBar() = default;

  // Loading of total frames (the first one counted); 0 without a view. A
  // total below 1 leaves the bar finished.
  int Start(int32_t total);
  // One more frame; past the total the bar is finished. Invalidates the bar
  // when what it shows changed since its last invalidation.
  void Step();
  // n frames fewer expected (not below 0); finished when the count reaches
  // the new total.
  void ReduceTotal(int32_t n);
  void SetState(int state);
  int GetState() const { return m_state; }
  bool IsDone() const { return m_state == Hidden || m_count >= m_total; }
  int32_t GetTotal() const { return m_total; }
  int32_t GetCount() const { return m_count; }
  // The bar's box in client coordinates; empty without a view.
  CRect GetRect() const;
  // Draws into a DC of the view's client area (any clip region dropped;
  // the box clips). Nothing while hidden or without a view.
  void Draw(CDC *dc);

 private:
  void invalidate();

  // What the bar showed when it was last invalidated.
  struct Shown {
    int state = -1;
    CRect client;
    int fill = 0;
    bool operator==(const Shown &o) const {
      return state == o.state && client == o.client && fill == o.fill;
    }
  };

  CWnd *m_view;
  Shown m_invalidated;
  int32_t m_total = 1;
  int32_t m_count = 1;
  int m_state = Hidden;
};
