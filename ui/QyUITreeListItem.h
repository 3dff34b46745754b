// A tree-list item: a node of the reference-counted composite tree with its
// display state, icon, level and the column set that lays out its row; and
// the factory through which the tree-list creates items.
//
// Top-level items are listed by the tree-list's root but keep a null parent
// and level 0. An item points to its tree-list and column set without
// owning them, so it must not outlive the tree-list's panes.
#pragma once

#include <stdint.h>

#include "base/BAcomposite.h"
#include "platform/mfc/afxstr.h"
#include "platform/win/types.h"

class CQyUITreeList;
class CQyUITreeListPane;
class CQyUITreeListColumnSet;

class CQyUITreeListItem : public BAcomposite {
 public:
  // Display state bits.
  enum State : uint32_t {
    kHasRow = 0x01,    // the item owns a row in its pane (row data = item)
    kExpanded = 0x02,  // its children's rows are shown
    kSelected = 0x04,
    kSelectable = 0x08,  // only these can be selected; others draw greyed
    kShown = 0x10,       // it may have a row
    kExpandable = 0x20,  // the expand glyph is drawn
    kDeleted = 0x40,     // DeleteItem has begun on it: no longer part of the tree
  };
  // Geometry of a row's label: margin, glyph width, indent per level.
  static constexpr int kLabelMargin = 2;
  static constexpr int kGlyphWidth = 12;
  static constexpr int kIndentWidth = 16;

  CQyUITreeListItem();
  ~CQyUITreeListItem() override;

  // The text of text column index (counted over the text columns of the
  // item's set); FALSE for an empty cell.
  virtual BOOL GetColumnText(int textColumn, CString &text);
  // The image of the column at position column; -1 for none.
  virtual int GetColumnImage(int column);

  // Links the item under parent (SetParent), then stores the rest; the level
  // becomes the parent's + 1 when there is one. TRUE.
  BOOL Init(CQyUITreeList *treeList, CQyUITreeListItem *parent, int16_t icon,
            CQyUITreeListColumnSet *columnSet, DWORD_PTR userValue);
  // The pane of the column set's pane index; null without one.
  CQyUITreeListPane *GetPane() const;
  // TRUE when expanded; also when the first child has a row, which then
  // marks the item expanded.
  BOOL IsExpanded();
  // The column set's pane index + 1 is the tree-list's detail pane, and
  // that pane exists.
  BOOL IsDetailSource() const;
  // Level less the pane index.
  int GetIndentLevel() const;
  // The item's row in its pane, searched from start (-1: 0) forwards
  // (direction >= 0) or backwards; -1 without a row.
  int GetRowIndex(int start, int direction) const;
  // The parent's row: searched forwards from 0 for a detail source, else
  // backwards from the row above row; -1 without parent or row.
  int GetParentRowIndex(int row) const;
  // Redraws the item's row (-1: looked up); nothing without one.
  void RedrawRow(int row);
  // Hits on the expand glyph and on the label of a row whose rectangle is
  // row (pane client coordinates).
  BOOL HitTestGlyph(int x, int y, const RECT &row) const;
  BOOL HitTestLabel(int x, int y, const RECT &row) const;
  // Selects the item and its ancestors (row: its row, -1 when unknown); a
  // level without multi-selection loses its last selected item first.
  void Select(int row);
  // Deselects the item and its selected descendants.
  void Deselect(int row);
  void SetShownBit(int value) { setBit(kShown, value); }
  void SetExpandableBit(int value) { setBit(kExpandable, value); }

  bool Has(uint32_t bit) const { return (m_state & bit) != 0; }
  CQyUITreeListItem *GetParentItem() const { return static_cast<CQyUITreeListItem *>(parent); }

  CQyUITreeList *m_treeList = nullptr;
  int16_t m_icon = 0;  // -1 or below: none
  CQyUITreeListColumnSet *m_columnSet = nullptr;
  DWORD_PTR m_userValue = 0;
  uint32_t m_extensionFlags = 0;  // for derived classes only
  int16_t m_level = 0;
  uint32_t m_state = kSelectable | kShown | kExpandable;
  // The row the item's pane last gave it: looked at first when its row is
  // searched (rows above it may have come or gone since).
  mutable int32_t m_rowHint = -1;

 private:
  void setBit(uint32_t bit, int value) { m_state = value ? (m_state | bit) : (m_state & ~bit); }
  // Left edge of the glyph (or label without glyphs) in a row at rowLeft.
  int labelLeft(int rowLeft) const;
  bool paneShowsGlyphs() const;
};

// Creates the tree-list's items; the default creates plain items.
class CQyUITreeListItemFactory {
 public:
  virtual ~CQyUITreeListItemFactory();
  // A new item, or null when it cannot be allocated.
  virtual CQyUITreeListItem *CreateItem();
};

// A reference held on an item for a scope, while handlers may delete it.
class CQyUITreeListItemHold {
 public:
  explicit CQyUITreeListItemHold(CQyUITreeListItem *item) : m_item(item) {
    if (m_item) m_item->AddReference();
  }
  ~CQyUITreeListItemHold() {
    if (m_item) m_item->Release();
  }
  CQyUITreeListItemHold(const CQyUITreeListItemHold &) = delete;
  CQyUITreeListItemHold &operator=(const CQyUITreeListItemHold &) = delete;

 private:
  CQyUITreeListItem *m_item;
};
