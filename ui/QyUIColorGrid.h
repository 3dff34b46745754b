// A modal popup of 4 x 5 colour cells under a toolbar drop-down arrow,
// offering the twenty static colours of the system palette: the cell under
// the pointer is framed in white, and releasing the button chooses it.
// Constructed on the stack and run once with DoModal. UI thread only.
#pragma once

#include "platform/mfc/afxdlg.h"

class CQyUIColorGrid : public CDialog {
 public:
  static constexpr int kColumns = 4;
  static constexpr int kRows = 5;
  static constexpr int kCellSize = 16;
  static constexpr int kGap = 2;

  CQyUIColorGrid(CPoint anchor, CWnd *parent);
  // The hovered cell's colour at the release; false when no cell is under
  // the pointer.
  BOOL GetChosenColor(COLORREF *colour) const;
  // The client-area size that holds the cells.
  static CSize ClientSize();
  // The cell at a client point, (-1, -1) outside the client area.
  CPoint HitTest(CPoint point) const;
  static CRect CellRect(CPoint cell);
  // The system palette index a cell offers.
  static int PaletteIndex(CPoint cell);
  // The static colour of a palette index (black outside 0..255).
  static COLORREF StaticColor(int index);

  BOOL OnInitDialog() override;

 protected:
  virtual void DrawCell(CPoint cell, CDC *dc);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnPaint();
  afx_msg void OnKillFocus(CWnd *pNewWnd);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  // The colour of a palette index on this device: its system palette, else
  // the static colours.
  static COLORREF PaletteColor(CDC *dc, int index);

  COLORREF m_chosen = 0;
  CPoint m_hovered{-1, -1};
  int m_columns = kColumns, m_rows = kRows;
  int m_anchorX, m_anchorY;
};
