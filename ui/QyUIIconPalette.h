// Small modal popups that offer a column of icon buttons under a toolbar
// drop-down arrow: the user presses on the anchor, moves over the palette
// (the button under the pointer lights up) and releases over the wanted
// button. Either the palette or the button under the pointer holds the
// mouse capture while it runs.
//
// A derived palette subclasses the buttons onto its template's controls,
// gives each its icon with SetIconId after the base OnInitDialog, records
// its choice in OnButtonHover and is run with DoModal: IDOK after a release
// over a button, IDCANCEL after a release elsewhere. The release of the
// press that opened the palette is neither, unless the pointer went over
// the buttons first (a drag from the anchor). The palette owns its
// buttons. UI thread only.
#pragma once

#include "platform/mfc/afxdlg.h"
#include "ui/QyUIHoverButton.h"

class CQyUIPaletteButton : public CQyUIHoverButton {
 public:
  CQyUIPaletteButton(BOOL large);
  // Loads the icon at the button's icon size, with no second icon.
  DWORD SetIconId(int iconId);
  int GetIconId() const { return m_iconId; }
  BOOL IsHovered() const { return m_bHover; }
  // Non-zero: the button loses its hover look and highlight; 0: it takes
  // the hover look. Repainted either way.
  virtual void ResetLook(BOOL off);

 protected:
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  class CQyUIIconPalette *palette() const;

  int m_iconId = 0;
  int m_iconWidth, m_iconHeight;
};

class CQyUIIconPalette : public CDialog {
 public:
  static constexpr int kMaxButtons = 20;
  static constexpr int kButtonSize = 32;
  static constexpr int kLargeButtonSize = 48;
  static constexpr int kGap = 2;

  // `count` is cut to kMaxButtons; the buttons have no window until the
  // derived palette subclasses them.
  CQyUIIconPalette(UINT templateId, CPoint anchor, int count, BOOL large, CWnd *parent);
  ~CQyUIIconPalette() override;

  BOOL OnInitDialog() override;
  // The icon id of the button under the pointer; the base does nothing.
  virtual void OnButtonHover(int iconId);
  // A button was released on: ends the palette with IDOK.
  virtual void OnButtonChosen();

  int GetButtonCount() const { return m_count; }
  CQyUIPaletteButton *GetButton(int index) const {
    return index >= 0 && index < m_count ? m_buttons[index] : nullptr;
  }
  int GetHoveredIndex() const { return m_hovered; }
  // A left-button release at a point on the screen, on the palette or on
  // one of its buttons: the button there is hovered and chosen.
  void ReleasedAt(CPoint screen);

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void LayoutButtons();
  // The index of the button under a point on the screen, or -1.
  int ButtonAt(CPoint screen) const;
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

  BOOL m_large;
  BOOL m_openingRelease = FALSE;
  int m_anchorX, m_anchorY;
  CQyUIPaletteButton *m_buttons[kMaxButtons] = {};
  int m_hovered = -1;
  int m_count;
};
