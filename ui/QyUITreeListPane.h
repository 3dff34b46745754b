// One pane of the tree-list: a report list control of the owner's dialog,
// subclassed, whose owner-drawn rows carry the addresses of tree-list items.
// It draws each row from its item (indentation, expand glyph, icon, cells of
// the item's column set), keeps its header in step with a column set, and
// turns mouse, keyboard and header input into tree-list actions.
//
// Every row holds a reference on its item: rows go only through DeleteRow,
// DeleteRowOf, DeleteAllRows and ClearPane, which clear the has-row bit and
// drop that reference.
#pragma once

#include <stdint.h>

#include "platform/mfc/afxcmn.h"
#include "ui/QyUITitleTip.h"
#include "ui/QyUITreeListColumn.h"

class CQyUITreeList;
class CQyUITreeListItem;

class CQyUITreeListPane : public CListCtrl {
  DECLARE_MESSAGE_MAP()

 public:
  // Header sort-state icons of the UI resource library.
  static constexpr int kSortIconIds[2] = {10080, 10081};
  // Text shortened to fit ends in this.
  static constexpr const char *kEllipsis = "... ";

  CQyUITreeListPane();
  ~CQyUITreeListPane() override;

  // Subclasses the parent's control id as pane index of treeList and makes
  // the title tip; the subclassing's result.
  BOOL Attach(CQyUITreeList *treeList, int paneIndex, UINT id, CWnd *parent);
  CQyUITreeListColumnSet *AddColumnSet();
  // Shows set (null: the first) in the header.
  void ShowColumnSet(CQyUITreeListColumnSet *set);
  void RebuildHeader();
  void AutoSizeColumn(int column);

  int GetRowCount() const;
  CQyUITreeListItem *GetRowItem(int row) const;
  // -1 when the item already has a row; else the new row (or -1).
  int InsertRow(int row, CQyUITreeListItem *item);
  int AppendRow(CQyUITreeListItem *item);
  // -1 when the deletion failed; 0 otherwise (also for nothing to do).
  int DeleteRow(int row, CQyUITreeListItem *item);
  int DeleteRowOf(CQyUITreeListItem *item);
  void DeleteAllRows();
  // Every row goes; the header shows the first column set.
  void ClearPane();
  // The row whose data is item, searched from start (-1: 0) to the last row
  // (direction >= 0) or from min(start, last) down to 0; -1 when there is
  // none or the item has no row.
  int FindRow(const CQyUITreeListItem *item, int start, int direction) const;
  // The item of the row under a client point (with its row and rectangle).
  CQyUITreeListItem *HitTestRow(int x, int y, int *row, RECT *rect) const;
  CQyUITreeListItem *GetFocusedItem() const;
  int SetRowSelected(int row, BOOL selected);
  BOOL HasFocus() const;
  void LockRedraw();
  void UnlockRedraw();
  void ShowTitleTipAt(int x, int y);
  CQyUITreeListColumnLayout &GetLayout() { return m_layout; }
  // The text drawn for text in available pixels: whole when it fits, else
  // the leading characters that fit followed by kEllipsis.
  static CString FitText(HDC dc, const CString &text, int available, UINT flags);

  void DrawItem(LPDRAWITEMSTRUCT draw) override;
  void MeasureItem(LPMEASUREITEMSTRUCT measure) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  void PreSubclassWindow() override;
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;

  afx_msg void OnDestroy();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSetFocus(CWnd *old);
  afx_msg void OnKillFocus(CWnd *next);
  afx_msg void OnContextMenu(CWnd *wnd, CPoint point);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CQyUITreeList *m_treeList = nullptr;
  int32_t m_paneIndex = 0;
  BOOL m_glyphsShown = FALSE;
  int32_t m_rowMargin = 1;
  CImageList m_headerImages;
  int32_t m_lockCount = 0;
  CQyUITreeListColumnLayout m_layout;
  CQyUITitleTip m_titleTip;

 private:
  // Left edge of the first text of a row at cellLeft: indentation, glyph
  // and icon.
  int textStart(const CQyUITreeListItem &item, int cellLeft) const;
  void drawRow(HDC dc, int row, CQyUITreeListItem &item);
  void releaseAllRows();
  int headerItemAt(POINT screen) const;
};
