// A report list that paints its own rows: the highlight runs across the
// whole row to the client area's right edge, every cell is one line with an
// ellipsis in its column's alignment, and a title tip shows the whole text
// of a clipped cell. After every key press and plain left click it tells
// its parent (code kNotifyParent); Alt with a left click on a cell edits
// that row's label.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "platform/mfc/afxcmn.h"
#include "ui/QyUITitleTip.h"

class CListCtrlEx : public CListCtrl {
  DECLARE_DYNCREATE(CListCtrlEx)
  DECLARE_MESSAGE_MAP()

 public:
  // The notice sent to the parent after keys and plain clicks.
  static constexpr UINT kNotifyParent = 0x1000;
  // Row-drawing flags.
  enum RowFlags : uint32_t {
    kOwnerDrawRows = 0x1,
    kRowTextColour = 0x2,  // from the per-row table, for rows that have an entry
    kRowBackColour = 0x4,
  };
  // Where the tip puts the text in a cell.
  static constexpr int kTipTextOffset = 5;
  // The narrowest width AutoSizeColumns leaves.
  static constexpr int kMinColumnWidth = 10;

  CListCtrlEx();
  ~CListCtrlEx() override;

  // Stores flags and adds or removes owner-drawn rows; TRUE when the style
  // changed.
  BOOL SetOwnerDrawRows(UINT flags);
  UINT GetOwnerDrawRows() const { return m_rowFlags; }
  // Fits column (or every column for a negative value) to the larger of
  // its contents and its header, at least kMinColumnWidth.
  void AutoSizeColumns(int column = -1);
  // Display positions are a column's place in the header. An unknown
  // position gives an empty text and width 0.
  CString GetCellText(int row, int position) const;
  int GetColumnWidthByOrder(int position) const;
  BOOL CellFromPoint(CPoint point, int *row, int *position) const;
  RECT GetCellRect(int row, int position) const;
  void ShowTitleTip(CPoint point);
  void NotifyParent();
  void RepaintSelectedItems();

  void DrawItem(LPDRAWITEMSTRUCT draw) override;
  void PreSubclassWindow() override;
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg void OnPaint();
  afx_msg void OnSetFocus(CWnd *old);
  afx_msg void OnKillFocus(CWnd *next);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnDestroy();

  BOOL m_fullWidthHighlight = TRUE;
  std::vector<std::pair<COLORREF, COLORREF>> m_rowColours;  // text, background per row
  COLORREF m_textColour;
  COLORREF m_textBkColour;
  COLORREF m_bkColour;
  CQyUITitleTip m_titleTip;
  uint32_t m_rowFlags = 0;

 private:
  bool ownerDrawReport() const;
  int headerCount() const;
  // The header item's display position, or -1.
  int orderOf(int index) const;
};
