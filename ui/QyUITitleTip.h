// The title tip: a small topmost popup that lies exactly over a cell whose
// text is cut off and shows the whole text. While it is up it holds the
// mouse capture and passes clicks and keys on to the window below, so the
// owner behaves as if the tip were not there.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/mfc/afxwin.h"

class CQyUITitleTip : public CWnd {
  DECLARE_MESSAGE_MAP()

 public:
  static constexpr const char *kClassName = "ZTitleTip";
  // Pixels between the tip's edge and its text.
  static constexpr int kMargin = 2;

  // Registers the window class on first use.
  CQyUITitleTip();
  // Makes the (hidden) tip window for parent's cells; FALSE when the window
  // class could not be registered or the window not made.
  virtual BOOL Create(CWnd *parent);
  // Non-null: opaque painting in the tip's colours (the brush is never used
  // nor owned).
  void SetBackgroundBrush(HBRUSH brush) { m_backgroundBrush = brush; }
  void SetBkColor(COLORREF colour) { m_bkColour = colour; }
  void SetTextColor(COLORREF colour) { m_textColour = colour; }
  // Shows text over cell (parent client coordinates) when it is wider than
  // the cell allows; offset is where the owner draws the text in the cell.
  // The tip stays on the screen: moved in from its edges, and a text wider
  // than the screen broken between letters into lines of the cell's
  // height, as many as the screen holds (the last ending in "..." where the
  // text runs on). Nothing while the application has no focus window.
  void Show(RECT cell, const CString &text, int offset);
  BOOL PreTranslateMessage(MSG *msg) override;
  // Whether the window class is registered.
  static bool ClassRegistered();

  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnPaint();
  // Mouse buttons that reach the window itself (no message loop calling
  // PreTranslateMessage) are forwarded the same way.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CWnd *m_parent = nullptr;
  RECT m_hotRect{};
  HBRUSH m_backgroundBrush = nullptr;
  COLORREF m_bkColour;
  COLORREF m_textColour;
  int32_t m_margin = kMargin;
  CString m_text;                // what the tip shows
  std::vector<CString> m_lines;  // m_text as the tip's lines
  int32_t m_lineHeight = 0;

 protected:
  using CWnd::Create;

 private:
  void hide();
  // The window under a screen point (the parent instead of the tip).
  CWnd *windowBelow(POINT screen);
  // Passes a button message on; TRUE.
  BOOL forwardButton(const MSG &msg);
};
