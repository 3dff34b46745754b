// The icon buttons of the viewer's bars: an owner-drawn push button that is
// flat until the pointer is over it, lights up then and tracks the pointer's
// leaving; check-box styles make it a toggle whose check state draws as
// pressed. It shows up to two icons (the second may be a darker or grey
// copy of the first), a centred caption, a tooltip and a focus rectangle,
// and paints through an off-screen device context.
//
// Ownership: the button owns its icons (destroyed when replaced and with the
// button) and its tooltip. UI thread only.
#pragma once

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

// Draws into an off-screen bitmap the size of the target's clip box, in the
// target's coordinates, and copies it to the target when destroyed. A
// printing target is drawn on directly.
class CQyUIMemDC : public CDC {
 public:
  explicit CQyUIMemDC(CDC *target);
  ~CQyUIMemDC() override;
  CQyUIMemDC(const CQyUIMemDC &) = delete;
  CQyUIMemDC &operator=(const CQyUIMemDC &) = delete;

 private:
  CBitmap m_bitmap;
  CBitmap *m_oldBitmap = nullptr;
  CDC *m_target;
  CRect m_rect;
  BOOL m_offscreen;
};

class CQyUIHoverButton : public CButton {
  DECLARE_DYNAMIC(CQyUIHoverButton)
 public:
  // Second-icon values of SetIcon and SetIconHandles that make the normal
  // icon from the first one.
  static constexpr int kDarkerIcon = -3;
  static constexpr int kGrayIcon = -2;

  CQyUIHoverButton();
  ~CQyUIHoverButton() override;

  // Loads the icon (size 0: the resource's own) and the second icon (0:
  // none; kDarkerIcon, kGrayIcon: a copy of the first; else an icon id of
  // the same module) and gives them to SetIconHandles; its answer.
  DWORD SetIcon(int iconId, int cx, int cy, int secondId, int cx2, int cy2);
  DWORD SetIconIds(int iconId, int secondId) { return SetIcon(iconId, 0, 0, secondId, 0, 0); }
  // Takes ownership of the icons; `second` may be null or one of the copy
  // values. 0 on success; 1 when an icon's information cannot be read or
  // a copy cannot be made (the button is then left without icons).
  DWORD SetIconHandles(HICON first, HICON second);
  void SetFlat(BOOL flat, BOOL repaint = TRUE);
  // Check-box buttons only: the check state 1 or 0.
  void SetHighlight(BOOL set, BOOL repaint = TRUE);
  void SetTooltipText(LPCTSTR text, BOOL activate = TRUE);
  // Nothing when the string is empty or missing.
  void SetTooltipText(int stringId, BOOL activate = TRUE);

  // Copies of an icon, every pixel but black darkened by a quarter or made
  // grey; null when the icon or a device context fails.
  static HICON CreateDarkerIcon(HICON icon);
  static HICON CreateGrayscaleIcon(HICON icon);
  static COLORREF DarkenColor(COLORREF colour, double amount);
  static COLORREF GrayColor(COLORREF colour);

  BOOL PreTranslateMessage(MSG *pMsg) override;

 protected:
  // The five drawing steps of a paint, in this order; each answers 0.
  virtual int DrawBackground(CDC *dc, CRect *rect);
  virtual int DrawBorder(CDC *dc, CRect *rect);
  virtual int DrawIcon(CDC *dc, BOOL hasText, const CRect &item, CRect *caption, BOOL pressed,
                       BOOL disabled);
  virtual int DrawText(CDC *dc, LPCTSTR text, const CRect &item, CRect *caption, BOOL pressed,
                       BOOL disabled);

  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  // Where an image of this size goes in the button; moves the caption's
  // left edge past it when there is a caption.
  CRect PrepareImageRect(BOOL hasText, const CRect &item, CRect *caption, BOOL pressed, int cx,
                         int cy) const;
  void FreeIcons();
  // The hover look ends (flat, hovered buttons), repainted.
  void EndHover();

  afx_msg BOOL OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message);
  afx_msg void OnKillFocus(CWnd *pNewWnd);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnSysColorChange();
  afx_msg BOOL OnClicked();
  afx_msg void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
  afx_msg void OnEnable(BOOL bEnable);
  afx_msg void OnCancelMode();
  afx_msg UINT OnGetDlgCode();
  afx_msg HBRUSH CtlColor(CDC *pDC, UINT nCtlColor);
  afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
  afx_msg void OnMouseLeave();
  afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  struct Icon {
    HICON handle = nullptr;
    int cx = 0;
    int cy = 0;
  };
  // The background and text colours of one look.
  struct Colours {
    COLORREF background;
    COLORREF text;
  };
  enum { kLookHover, kLookNormal, kLookFocus, kLookCount };

  BOOL m_bDisabledBitmapLook = TRUE;
  int m_horizontalMargin = 3;
  int m_verticalMargin = 3;
  CPoint m_pressOffset{1, 1};
  BOOL m_bCheckClickPending = FALSE;
  BOOL m_bFlat = TRUE;
  BOOL m_bHover = FALSE;
  BOOL m_bPressed = FALSE;
  BOOL m_bFocused = FALSE;
  BOOL m_bDisabled = FALSE;
  BOOL m_bDefault = FALSE;
  BOOL m_bCheckBox = FALSE;
  BOOL m_bAutoCheck = FALSE;
  BOOL m_bDrawBorder = TRUE;
  BOOL m_bFlatFocus = FALSE;
  Colours m_colours[kLookCount];
  CToolTipCtrl m_tooltip;
  BOOL m_bAlwaysHover = TRUE;
  int m_checkState = 0;
  int m_buttonStyle = 0x1F;
  DWORD m_tooltipStyle = 0;
  // [0] while pressed or hovered (and always without [1]); [1] the normal one.
  Icon m_icons[2];

 private:
  void InitToolTip();
  // The focus went away because the button was being disabled.
  BOOL m_bFocusTakenByDisabling = FALSE;
  void resetColours();
  const Colours &look() const;
};
