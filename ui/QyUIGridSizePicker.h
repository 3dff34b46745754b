// A popup in which the user picks a grid of columns x rows by moving the
// pointer over square cells: the block from the top-left cell to the cell
// under the pointer is highlighted, a label shows the size, and dragging
// past the right or bottom edge grows the grid up to its maximum. Closing
// posts the owner the message with wParam = MAKELONG(columns, rows) ((0, 0)
// for no choice) and lParam = MAKELONG(x, y) of the opening point.
//
// Constructed once and reused: each Popup makes the window and its label,
// closing destroys both. UI thread only.
#pragma once

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CQyUIGridSizePicker : public CWnd {
 public:
  static constexpr const char *kClassName = "SIZE_CLASS";
  static constexpr int kCell = 22;   // a cell's square, gap included
  static constexpr int kMargin = 2;  // around the cells
  static constexpr int kLabelStrip = 20;
  static constexpr UINT kLabelId = 500;

  CQyUIGridSizePicker(int maxColumns, int maxRows, int columns, int rows, UINT message);
  ~CQyUIGridSizePicker() override;

  void SetMaxGrid(int columns, int rows);
  void SetInitialGrid(int columns, int rows);
  // Opens at the screen point; false when the class cannot be registered,
  // the owner has no window or creation fails; else whether the label was
  // made.
  BOOL Popup(CWnd *owner, int x, int y);

  // The window's size for a grid.
  static CSize WindowSize(int columns, int rows);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSetFocus(CWnd *pOldWnd);
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
  afx_msg void OnKillFocus(CWnd *pNewWnd);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void layout();
  void cancelChoice();
  void chooseAt(CPoint point);
  void showChoice();
  void invalidateCells();

  CStatic m_label;
  CWnd *m_owner = nullptr;
  BOOL m_laidOut = FALSE;
  CFont m_font;
  int m_maxColumns, m_maxRows;
  int m_columns, m_rows;
  int m_chosenColumns = 0, m_chosenRows = 0;
  int m_x = 0, m_y = 0;
  BOOL m_dragging = FALSE;
  CRect m_cellArea;
  UINT m_message;
};
