// The two-pane tree-list: a tree of items shown as owner-drawn rows of one or
// two report list controls of an owner dialog (the panes). The items of the
// first pane may be detail sources: selecting or expanding one fills the
// second pane with its children. The control loads nothing and decides
// nothing: every user action becomes an event for the owner's handlers,
// which answer with the operations below.
//
// Ownership: the tree-list owns its root, its panes and (through the tree)
// the items; a row of a pane holds a reference on its item from its
// insertion until it goes, so no row ever points to a freed item.
#pragma once

#include <stdint.h>

#include <new>

#include "base/BAcomposite.h"
#include "ui/QyUITreeListItem.h"
#include "ui/QyUITreeListPane.h"

class CQyUITreeList;

// What a handler is told.
struct CQyUITreeListEvent {
  uint32_t code = 0;
  CQyUITreeList *treeList = nullptr;
  CQyUITreeListItem *item = nullptr;
  uint32_t selected = 0;
  int32_t x = -1;
  int32_t y = -1;
  CQyUITreeListColumnSet *columnSet = nullptr;
  int32_t columnIndex = -1;
};

typedef int (*QYUI_TREELIST_HANDLER)(CQyUITreeList *treeList, DWORD_PTR data,
                                     CQyUITreeListEvent *event);
// Orders an existing child against a new one for sorted insertion.
typedef int (*QYUI_TREELIST_COMPARE)(CQyUITreeListItem *existing, CQyUITreeListItem *added,
                                     DWORD_PTR data);

class CQyUITreeList {
 public:
  // Detail pane index meaning none.
  static constexpr int32_t kNoDetailPane = 100000;
  static constexpr int kPaneCount = 2;
  static constexpr int kLevelCount = 32;
  // Glyph images: bitmap resource, image width, the red mask.
  static constexpr int kGlyphBitmapId = 10013;
  static constexpr int kGlyphImageWidth = 9;
  static constexpr COLORREF kGlyphMask = RGB(255, 0, 0);

  enum Event : uint32_t {
    kEventSelection = 0,          // selected changed (selected, x, y)
    kEventSelectionAfter = 1,     // right after every kEventSelection
    kEventDoubleClick = 2,        // on a label
    kEventDeleting = 3,           // the item is about to go
    kEventContextMenu = 4,        // on a label (x, y: pane client)
    kEventUnused = 5,             // never sent
    kEventExpandRequest = 6,      // glyph or '+' on a collapsed item
    kEventCollapseRequest = 7,    // glyph or '-' on an expanded item
    kEventDeleteKey = 8,          // Delete on a selected item
    kEventRefreshKey = 9,         // F5
    kEventPropertiesKey = 10,     // Alt+Enter
    kEventColumnsChanged = 11,    // header widths changed (column set only)
    kEventHeaderRightClick = 12,  // column set, column, screen x, y
    kEventDividerDblClick = 13,   // column set, column
    kEventHeaderClick = 14,       // column set, column, screen x, y
  };
  static constexpr int kEventCount = kEventHeaderClick + 1;
  // Positions of AttachItem and InsertItem besides child indices.
  enum Position : int { kAppend = -1, kSortedAscending = -2, kSortedDescending = -3 };
  // Actions of the bit setters and of SelectItem.
  enum Action : int { kSet = 0, kClear = 1, kToggle = 2 };

  CQyUITreeList();
  CQyUITreeList(const CQyUITreeList &) = delete;
  CQyUITreeList &operator=(const CQyUITreeList &) = delete;
  virtual ~CQyUITreeList();

  // Builds both panes over the owner's list controls; FALSE when the panes
  // cannot be made or a control cannot be subclassed.
  BOOL Create(UINT id0, CWnd *parent0, UINT id1, CWnd *parent1, int unused = 0);

  // --- settings ---
  BOOL SetItemFactory(CQyUITreeListItemFactory *factory);
  void SetImageList(CImageList *images) { m_imageList = images; }
  CImageList *GetImageList() const { return m_imageList; }
  void SetRowMargin(int pixels) { m_rowMargin = pixels; }
  // Items of pane p are detail sources when p + 1 is this index.
  void SetDetailPane(int index) { m_detailPane = index; }
  int GetDetailPane() const { return m_detailPane; }
  void SetMultiSelect(int level, int allowed);
  BOOL IsMultiSelect(int level) const;
  void SetCompareFunction(QYUI_TREELIST_COMPARE compare, DWORD_PTR data);
  void SetEventHandler(int code, QYUI_TREELIST_HANDLER handler, DWORD_PTR data);
  void SetFont(CFont *font);
  void SetHeaderStyle(int showHeaders, int noBorderSelect);
  // Whether the pane draws and hit-tests expand glyphs.
  void SetPaneGlyphs(int shown, int pane);
  CQyUITreeListColumnSet *AddColumnSet(int pane);
  CQyUITreeListColumnSet *GetColumnSet(int pane);
  int RefreshPanes();
  void AutoSizeColumn(int column, int pane);

  // --- items and rows ---
  // The new item, or null (no item from the factory, level above 31).
  CQyUITreeListItem *InsertItem(CQyUITreeListItem *parent, int position, int icon,
                                CQyUITreeListColumnSet *columnSet, DWORD_PTR userValue,
                                int insertRows);
  void AttachItem(CQyUITreeListItem *parent, CQyUITreeListItem *item, int position, int insertRows);
  void DeleteItem(CQyUITreeListItem *item, int removeRows);
  void DeleteAllItems();
  // FALSE when refused (levels above 31, into its own subtree).
  BOOL MoveItem(CQyUITreeListItem *item, CQyUITreeListItem *newParent, int position,
                int insertRows);
  void SetItemShown(CQyUITreeListItem *item, int action, int redraw);
  void SetItemExpandable(CQyUITreeListItem *item, int action, int redraw);
  void SetItemImage(CQyUITreeListItem *item, int icon, int redraw);
  // -1 when the item has no row (the expanded bit still changes).
  int ExpandItem(CQyUITreeListItem *item);
  int CollapseItem(CQyUITreeListItem *item);
  void InsertItemRow(CQyUITreeListItem *item);
  void RemoveItemRows(CQyUITreeListItem *item);
  int InsertChildRows(CQyUITreeListItem *item, int firstRow);
  void RemoveChildRows(CQyUITreeListItem *item, int row);

  // --- queries, sorting, focus, drawing ---
  // Null for an index outside the panes made.
  CQyUITreeListPane *GetPane(int pane) const;
  int GetPaneCount() const { return m_paneCount; }
  int GetPaneItemCount(int pane) const;
  CQyUITreeListItem *GetPaneItem(int row, int pane) const;
  int GetTopIndex(CQyUITreeListItem *item) const;
  CQyUITreeListItem *GetFocusItem() const;
  void GetPaneRect(RECT *rect, int pane) const;
  void EnsureVisible(CQyUITreeListItem *item);
  void SortPane(PFNLVCOMPARE compare, DWORD_PTR data, int pane);
  void InvalidatePanes();
  void LockPaneRedraw(int pane);
  void UnlockPaneRedraw(int pane);
  void MovePanes(const RECT &rect0, const RECT &rect1);
  void SetPaneFocus(int pane);
  void OnPaneDestroyed(int pane);
  CQyUITreeListItem *GetFirstItem() const;
  // The detail source that owns the detail pane's rows, or null.
  CQyUITreeListItem *GetDetailOwner() const { return m_detailOwner; }
  // While held (the holds are counted) the detail pane gets no rows: its
  // owner changes as before, and the last release fills the pane once with
  // the rows of its owner's shown children, as selecting the expanded owner
  // does. A listing of many patients, each of which becomes the owner in
  // turn, filled and emptied the pane for every one of them.
  void HoldDetailRows();
  void ReleaseDetailRows();
  bool DetailRowsHeld() const { return m_detailHolds > 0; }

  // --- selection ---
  int SelectItem(CQyUITreeListItem *item, int action, int unused = 0, const POINT *point = nullptr);
  void SelectOnly(CQyUITreeListItem *item, const POINT *point);
  void SelectOnlyAt(CQyUITreeListItem *item, int row, const POINT *point);
  void SelectRange(CQyUITreeListItem *item, int row, int pane);
  void DeselectAll();
  void DeselectOthers(CQyUITreeListItem *item);
  void DeselectSubtree(CQyUITreeListItem *item);
  BOOL SelectAllInPane(int select, int pane);
  BOOL SelectAllChildren(CQyUITreeListItem *parent, int select);
  void SelectAllAtLevel(CQyUITreeListItem *item);
  CQyUITreeListItem *GetLastSelected(int level) const;
  CQyUITreeListItem *GetAnchor(int pane) const;

  // --- input actions (the panes call them; NM_CLICK through the owner) ---
  CQyUITreeListItem *OnPaneButtonDown(int pane, UINT flags, int x, int y);
  void OnPaneClick(int pane, UINT keyFlags, int x, int y);
  void OnPaneDoubleClick(int pane, UINT flags, int x, int y);
  void OnPaneRightButtonDown(int pane, UINT flags, int x, int y);
  void OnPaneContextMenu(int pane, int x, int y);
  int RequestExpandOrCollapse(CQyUITreeListItem *item);
  int RequestExpand(CQyUITreeListItem *item);
  int RequestCollapse(CQyUITreeListItem *item);
  void NotifyDeleteKey(CQyUITreeListItem *item);
  void OnRefreshKey(CQyUITreeListItem *item);
  void OnPropertiesKey(CQyUITreeListItem *item);
  void NotifySelectionChanged(CQyUITreeListItem *item, int selected, const POINT *point);
  void NotifyDoubleClick(CQyUITreeListItem *item);
  int NotifyContextMenu(CQyUITreeListItem *item, int x, int y);
  void NotifyColumnsChanged(CQyUITreeListColumnSet *set);
  void NotifyHeaderRightClick(CQyUITreeListColumnSet *set, int column, POINT screen);
  void NotifyDividerDoubleClick(CQyUITreeListColumnSet *set, int column);
  void NotifyHeaderClick(CQyUITreeListColumnSet *set, int column, POINT screen);

  // The glyph image list shared by every tree-list (null before the first
  // Create or when its bitmap is missing).
  static CImageList *GetGlyphImages();

  int32_t m_clearOnEmptyClick = 0;

 protected:
  friend class CQyUITreeListItem;
  // Sends event code with the record's other fields; the handler's result,
  // 0 without handler.
  int sendEvent(CQyUITreeListEvent &event);
  int sendItemEvent(uint32_t code, CQyUITreeListItem *item);
  // Whether a row of item may go into its pane now: the detail pane only
  // takes descendants of its owner.
  bool mayPlaceRow(const CQyUITreeListItem *item);
  // Whether item's row would go into the held detail pane (noted for the
  // release's refill).
  bool detailHeld(const CQyUITreeListItem *item);
  int placeRow(CQyUITreeListItem *item, int row);
  // Detaches a node from the root's list or its parent.
  void unlinkItem(CQyUITreeListItem *item);
  void linkItem(CQyUITreeListItem *parent, CQyUITreeListItem *item, int position);
  void clearDetailPane(CQyUITreeListItem *owner, int sourcePane);
  void deselectSibling(CQyUITreeListItem *item);
  bool validPane(int pane) const { return m_panes && pane >= 0 && pane < m_paneCount; }

  int32_t m_detailPane = kNoDetailPane;
  int32_t m_paneCount = 0;
  int32_t m_rowMargin = 1;
  CImageList *m_imageList = nullptr;
  BAcomposite *m_root = nullptr;  // owned; lists the top-level items unattached
  QYUI_TREELIST_COMPARE m_compare = nullptr;
  DWORD_PTR m_compareData = 0;
  struct Handler {
    QYUI_TREELIST_HANDLER function = nullptr;
    DWORD_PTR data = 0;
  } m_handlers[kEventCount];
  int32_t m_multiSelect[kLevelCount];
  CQyUITreeListItem *m_lastSelected[kLevelCount] = {};
  CQyUITreeListItem *m_anchorItem[kPaneCount] = {};
  int32_t m_anchorRow[kPaneCount] = {};
  CQyUITreeListItemFactory m_defaultFactory;
  CQyUITreeListItemFactory *m_factory = &m_defaultFactory;
  CQyUITreeListPane *m_panes = nullptr;  // owned, m_paneCount of them
  CQyUITreeListItem *m_detailOwner = nullptr;
  int32_t m_detailHolds = 0;
  bool m_detailRefill = false;  // the held pane changed: refilled at the last release
};

// The detail pane's rows held for a scope (HoldDetailRows).
class CQyUITreeListDetailHold {
 public:
  explicit CQyUITreeListDetailHold(CQyUITreeList &tree) : m_tree(tree) { tree.HoldDetailRows(); }
  ~CQyUITreeListDetailHold() {
    try {
      m_tree.ReleaseDetailRows();
    } catch (const std::bad_alloc &) {
      // Memory ran out filling the pane: the rows made so far stay.
    }
  }
  CQyUITreeListDetailHold(const CQyUITreeListDetailHold &) = delete;
  CQyUITreeListDetailHold &operator=(const CQyUITreeListDetailHold &) = delete;

 private:
  CQyUITreeList &m_tree;
};

// The panes' redraw held off for a scope in which many rows come or go
// together: each row would otherwise measure and draw the scroll bars
// (thousands for a large series). The panes are marked for painting at the
// end, as each row's change marked them (within an outer hold of redraw,
// marks are dropped as the rows' own would have been).
class CQyUITreeListRowBatch {
 public:
  explicit CQyUITreeListRowBatch(const CQyUITreeList &tree);
  ~CQyUITreeListRowBatch();
  CQyUITreeListRowBatch(const CQyUITreeListRowBatch &) = delete;
  CQyUITreeListRowBatch &operator=(const CQyUITreeListRowBatch &) = delete;

 private:
  const CQyUITreeList &m_tree;
  bool m_locked[CQyUITreeList::kPaneCount] = {};
};
