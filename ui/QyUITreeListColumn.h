// The columns of a tree-list pane: a column, an ordered set of columns that
// lays out one kind of row, and the layout of a pane that keeps all its sets
// aligned (same total width, same widths of the leading image columns).
//
// Ownership: a set owns its columns, a layout owns its sets.
#pragma once

#include <stdint.h>

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxcoll.h"

class CQyUITreeListColumn {
 public:
  enum Kind : int32_t { kText = 0, kImage = 1, kBlank = 2 };
  // Text alignment in the cell and the header (the list-view column formats).
  enum Format : int32_t { kLeft = 0, kRight = 1, kCentre = 2 };
  // Narrowest widths that shrinking a set leaves.
  static constexpr int32_t kMinTextWidth = 16;
  static constexpr int32_t kMinImageWidth = 4;

  CQyUITreeListColumn() = default;
  CQyUITreeListColumn(const CQyUITreeListColumn &) = delete;
  CQyUITreeListColumn &operator=(const CQyUITreeListColumn &) = delete;
  virtual ~CQyUITreeListColumn() = default;
  // Kind, format, width, title and sort state; the image list too.
  virtual CQyUITreeListColumn &CopyFrom(const CQyUITreeListColumn &other);
  // The header item of this column: width, title, format (and the sort
  // image when sorted). item keeps a pointer into the title.
  void FillHeaderItem(HDITEMA &item);

  int32_t m_kind = kText;
  int32_t m_format = kLeft;
  int32_t m_width = 0;
  CString m_title;               // empty for image columns
  int32_t m_sortState = 0;       // 0 none, 1 and 2 the two directions
  CImageList *m_data = nullptr;  // image columns: where the cell images come from
};

class CQyUITreeListColumnSet {
 public:
  explicit CQyUITreeListColumnSet(int32_t paneIndex = 0);
  CQyUITreeListColumnSet(const CQyUITreeListColumnSet &) = delete;
  CQyUITreeListColumnSet &operator=(const CQyUITreeListColumnSet &) = delete;
  virtual ~CQyUITreeListColumnSet();
  // RemoveAll, then a copy of each column of other; resets the cursor.
  virtual CQyUITreeListColumnSet &CopyFrom(const CQyUITreeListColumnSet &other);

  // New image column at the head; null when it cannot be allocated.
  CQyUITreeListColumn *PrependColumn(CImageList *data, int width);
  // New image column behind the leading run of image columns (at the head
  // when there is no image column).
  CQyUITreeListColumn *InsertColumn(CImageList *data, int width);
  // New text column behind the first run of text columns (appended when
  // there is no text column).
  CQyUITreeListColumn *AddColumn(LPCSTR title, int width);
  void RemoveAll();

  // The cursor's first and next column; null at the end.
  CQyUITreeListColumn *GetFirst();
  CQyUITreeListColumn *GetNext();
  // The column at pos; pos moves on.
  CQyUITreeListColumn *GetNextAt(POSITION &pos) const;
  // Null for a negative index or one past the end.
  CQyUITreeListColumn *GetAt(int index) const;
  int GetCount() const { return static_cast<int>(m_columns.GetCount()); }
  POSITION GetHeadPosition() const { return m_columns.GetHeadPosition(); }
  int CountImageColumns() const;
  int GetImageColumnsWidth() const;
  int GetTotalWidth() const;

  int32_t m_paneIndex;  // the pane whose rows and header this set serves
  CPtrList m_columns;   // of CQyUITreeListColumn, owned
  POSITION m_cursor = nullptr;

 private:
  // A new column of kind placed behind the first run of that kind, or at
  // the head (image) or tail (text) when the set has none.
  CQyUITreeListColumn *placeColumn(int32_t kind);
};

class CQyUITreeListColumnLayout : public CPtrList {
 public:
  // Positions of the leading image-column run whose widths are kept.
  static constexpr int kMaxImageColumns = 16;

  CQyUITreeListColumnLayout();
  ~CQyUITreeListColumnLayout() override;

  // A new empty set of that pane appended; the first one becomes current.
  CQyUITreeListColumnSet *AddColumnSet(int paneIndex);
  CQyUITreeListColumnSet *GetFirstColumnSet() const;
  CQyUITreeListColumnSet *GetCurrentSet() const { return m_currentSet; }
  CQyUITreeListColumnSet *GetSetAt(POSITION &pos) const {
    return static_cast<CQyUITreeListColumnSet *>(GetNext(pos));
  }

  // Widest total, most columns, most image columns and the widest width at
  // each leading image position, over every set.
  void ComputeMaxima();
  // Gives every set the leading image widths and the widest total.
  void ApplyWidths();
  // ComputeMaxima, pads every set with zero-wide image columns up to the
  // most image columns, ApplyWidths.
  void Align();
  // The user resized a header column of list: the current set takes the
  // header's widths and every other set follows it. Ignored while
  // rebuilding.
  void OnHeaderWidthsChanged(CListCtrl *list);
  // Shows set (null: nothing) in list's header when it is not current.
  void ShowColumnSet(CQyUITreeListColumnSet *set, CListCtrl *list);
  // Deletes list's columns and inserts those of the current set.
  void InsertCurrentColumns(CListCtrl *list);

  int32_t m_maxTotalWidth = 0;
  int32_t m_maxColumnCount = 0;
  int32_t m_maxImageColumnCount = 0;
  int32_t m_imageColumnWidths[kMaxImageColumns] = {};
  CQyUITreeListColumnSet *m_currentSet = nullptr;
  bool m_rebuilding = false;

 private:
  void resetMaxima();
  void accumulate(const CQyUITreeListColumnSet &set);
  void applyWidths(CQyUITreeListColumnSet &set);
};
