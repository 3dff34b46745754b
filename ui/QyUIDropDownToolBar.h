// A thin popup bar, 24 pixels high, that drops over the top edge of a
// target window (a viewer's child frame): the target's title in a
// read-only field between five icon buttons, two at the left and three at
// the right. It follows the pointer with the mouse capture, appears 150 ms
// after Activate and disappears 80 ms after the pointer leaves it. A click
// is sent to the target with the message given to Create: wParam =
// MAKELONG(index 1..5, 0) for a button release, MAKELONG(0, 1) for a press
// on the bar outside the buttons; lParam = MAKELONG(x, y) of the click in
// the clicked window's client coordinates. A target that answers non-zero
// has the bar closed.
//
// The bar owns its buttons and title; one bar per target, living as long as
// its owner. UI thread only.
#pragma once

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"
#include "ui/QyUIHoverButton.h"

// An edit made read-only that paints its own text, ending with an ellipsis
// when it does not fit, on a chosen background colour.
class CQyUIReadOnlyEdit : public CEdit {
 public:
  void SetBackgroundColor(COLORREF colour) { m_background = colour; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_background = 0;
};

class CQyUIDropDownToolBar;

class CQyUIDropDownToolBarButton : public CQyUIHoverButton {
 public:
  CQyUIDropDownToolBarButton(CQyUIDropDownToolBar *bar, int index) : m_index(index), m_bar(bar) {}
  int GetIndex() const { return m_index; }
  // Takes the capture when the point (bar client coordinates) lies on the
  // button.
  BOOL CaptureIfInside(CPoint point);

 protected:
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  int m_index;
  CQyUIDropDownToolBar *m_bar;
};

class CQyUIDropDownToolBar : public CWnd {
 public:
  static constexpr const char *kClassName = "DDTOOLBAR_CLASS";
  static constexpr int kButtonCount = 5;
  static constexpr int kHeight = 24;
  static constexpr UINT_PTR kOpenTimer = 1;
  static constexpr UINT_PTR kCloseTimer = 2;
  static constexpr UINT kOpenDelay = 150;
  static constexpr UINT kCloseDelay = 80;

  CQyUIDropDownToolBar() = default;
  ~CQyUIDropDownToolBar() override;

  // Makes the bar and its controls hidden; false when the class cannot be
  // registered or the bar's window cannot be made (then no controls).
  BOOL Create(CWnd *target, UINT message);
  // 0: button 4 in the right-hand slot, button 3 out of view; else the
  // other way round.
  void SetMode(int mode);
  void EnableFirstControl(BOOL enable);
  void EnableSecondControl(BOOL enable);
  void Activate();
  void Layout();
  void Show();
  void Hide();
  // Sends the target the message; 1 (and the bar hidden) when it answered
  // non-zero, else 0.
  LRESULT Notify(int index, BOOL pressedOnBar, CPoint point);

  CQyUIDropDownToolBarButton *GetButton(int index) const {
    return index >= 1 && index <= kButtonCount ? m_buttons[index - 1] : nullptr;
  }
  CQyUIReadOnlyEdit *GetTitle() const { return m_title; }
  BOOL IsShown() const { return m_shown; }
  BOOL IsOpening() const { return m_opening; }
  BOOL IsClosing() const { return m_closing; }

 protected:
  using CWnd::Create;
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  DECLARE_MESSAGE_MAP()

 private:
  CWnd *m_target = nullptr;
  UINT m_message = 0;
  BOOL m_pointerInside = FALSE;
  BOOL m_opening = FALSE;
  BOOL m_closing = FALSE;
  BOOL m_shown = FALSE;
  int m_buttonSize = 0;
  CQyUIDropDownToolBarButton *m_buttons[kButtonCount] = {};
  CQyUIReadOnlyEdit *m_title = nullptr;
  int m_mode = 0;
  BOOL m_firstEnabled = FALSE;
  BOOL m_secondEnabled = FALSE;
};
