// Selection of the tree-list and what it does with the panes' clicks and keys.
#include "platform/win/controls/commctrl.h"
#include "ui/QyUITreeList.h"

namespace {

using Item = CQyUITreeListItem;

using ItemHold = CQyUITreeListItemHold;

Item *asItem(BAcomposite *node) { return static_cast<Item *>(node); }
// Null and deleted items both count as not alive. Handlers of the events sent below may delete an
// item, so callers hold it and test again afterwards.
bool alive(const Item *item) { return item && !item->Has(Item::kDeleted); }
bool samePane(const Item *a, const Item *b) { return a->GetPane() == b->GetPane(); }
// GetKeyState returns a negative value while the key is down.
bool keyDown(int key) { return GetKeyState(key) < 0; }

}  // namespace

// --- the item's own selection ------------------------------------------------------

void CQyUITreeListItem::Select(int row) {
  // Changes state and rows but sends no event; SelectItem adds that. Selecting an item also
  // selects its parents, which is why Deselect can skip unselected children.
  if (Has(kSelected) || !m_treeList) return;
  CQyUITreeList &tree = *m_treeList;
  const bool levelKnown = m_level >= 0 && m_level < CQyUITreeList::kLevelCount;
  // On a single-select level the previous item goes first, while its slot still names it: Deselect
  // empties the slot only if it finds itself there.
  if (levelKnown && !tree.m_multiSelect[m_level]) {
    Item *last = tree.m_lastSelected[m_level];
    if (last && last != this) last->Deselect(last->GetRowIndex(0, 1));
  }
  m_state |= kSelected;
  if (levelKnown) tree.m_lastSelected[m_level] = this;
  // Row -1 stands for an item without a row: its state changes, but no list row does.
  if (row >= 0)
    if (CQyUITreeListPane *pane = GetPane()) pane->SetRowSelected(row, TRUE);
  // A selected parent needs nothing: skip the search for its row, which
  // would cost a pass over the rows above for every child of a large series.
  Item *p = GetParentItem();
  // A child without a row hands -1 upward, so its parents get the state without a highlighted row.
  if (p && !p->Has(kSelected)) p->Select(row >= 0 ? GetParentRowIndex(row) : -1);
  RedrawRow(row);
}

void CQyUITreeListItem::Deselect(int row) {
  if (!Has(kSelected)) return;
  m_state &= ~kSelected;
  // On a multi-select level the slot may name a later item by now, and must then stay.
  if (m_treeList && m_level >= 0 && m_level < CQyUITreeList::kLevelCount &&
      m_treeList->m_lastSelected[m_level] == this)
    m_treeList->m_lastSelected[m_level] = nullptr;
  CQyUITreeListPane *pane = GetPane();
  if (row >= 0 && pane) pane->SetRowSelected(row, FALSE);
  const bool source = IsDetailSource();
  // Child rows of a detail source are searched from the top, others from below this row. For an
  // item without a row, -1 + 1 gives 0 as well.
  const int first = source ? 0 : row + 1;
  int from = first;  // siblings' rows mostly follow each other: go on from the last one
  for (BAcomposite *c = GetFirstChild(); c; c = c->GetNextSibling()) {
    Item *child = static_cast<Item *>(c);
    if (!child->Has(kSelected)) continue;
    int at = child->GetRowIndex(from, 1);
    // With this item at row 4 the search starts at 5, and a child found at 8 moves it to 9. A
    // sibling whose row lies above 9 is missed there and looked up again from 5.
    if (at < 0 && from != first) at = child->GetRowIndex(first, 1);
    if (at >= 0) from = at + 1;
    // Even with -1 the child must be cleared, together with the selected items below it.
    child->Deselect(at);
  }
  if (row >= 0) RedrawRow(row);
}

// --- selection operations ----------------------------------------------------------

CQyUITreeListItem *CQyUITreeList::GetLastSelected(int level) const {
  return level >= 0 && level < kLevelCount ? m_lastSelected[level] : nullptr;
}

CQyUITreeListItem *CQyUITreeList::GetAnchor(int pane) const {
  return pane >= 0 && pane < kPaneCount ? m_anchorItem[pane] : nullptr;
}

// Changes one item and sends the events for it. The item needs a row and the selectable bit, and a
// call that would not change its state, such as kSet on a selected item, sends nothing. The result
// is 0 on every path.
int CQyUITreeList::SelectItem(CQyUITreeListItem *item, int action, int, const POINT *point) {
  if (!alive(item)) return 0;
  const int row = item->GetRowIndex(0, 1);
  if (row < 0 || !item->Has(Item::kSelectable)) return 0;
  const bool selected = item->Has(Item::kSelected);
  if (action == kSet && !selected)
    item->Select(row);
  else if (action == kClear && selected)
    item->Deselect(row);
  else if (action == kToggle)
    selected ? item->Deselect(row) : item->Select(row);
  else
    return 0;
  const bool now = item->Has(Item::kSelected);
  if (item->IsDetailSource()) {
    const int pane = item->m_columnSet->m_paneIndex;
    if (now) {
      // The detail pane is emptied before the children of the new source go in, and they go in
      // only if the source is expanded.
      clearDetailPane(item, pane);
      if (item->Has(Item::kExpanded)) InsertChildRows(item, 0);
    } else {
      clearDetailPane(nullptr, pane);
    }
  }
  // Sent last, so that handlers run after the rows and the detail pane have been updated.
  NotifySelectionChanged(item, now ? 1 : 0, point);
  return 0;
}

// Clears the others before setting the item, under one redraw lock. If the item was selected
// already, it gets no event of its own, but the items cleared around it still send theirs.
void CQyUITreeList::SelectOnly(CQyUITreeListItem *item, const POINT *point) {
  if (!alive(item)) return;
  ItemHold hold(item);
  CQyUITreeListPane *pane = item->GetPane();
  if (pane) pane->LockRedraw();
  DeselectOthers(item);
  for (BAcomposite *c = item->GetFirstChild(); c;) {
    Item *child = asItem(c);
    ItemHold holdChild(child);
    if (samePane(child, item)) DeselectSubtree(child);
    // A handler may have moved the child elsewhere; its sibling link would then lead out of this
    // item's children, so the loop ends.
    c = child->GetParent() == item ? child->GetNextSibling() : nullptr;
  }
  SelectItem(item, kSet, 0, point);
  // Handlers may have deleted the item or destroyed the pane's window by now.
  if (pane && pane->GetSafeHwnd() && alive(item)) pane->ShowColumnSet(item->m_columnSet);
  if (pane) pane->UnlockRedraw();
}

void CQyUITreeList::SelectOnlyAt(CQyUITreeListItem *item, int row, const POINT *point) {
  if (!alive(item)) return;
  ItemHold hold(item);
  SelectOnly(item, point);
  const int pane = item->m_columnSet ? item->m_columnSet->m_paneIndex : 0;
  // The anchor is where a later SelectRange starts. It is set only if the item outlived the events
  // of SelectOnly.
  if (pane >= 0 && pane < kPaneCount && alive(item)) {
    m_anchorItem[pane] = item;
    m_anchorRow[pane] = row;
  }
}

// Deselect clears the state of the selected items below as well, so one event, for the sibling
// itself, covers them.
void CQyUITreeList::deselectSibling(CQyUITreeListItem *sibling) {
  if (!sibling->Has(Item::kSelected)) return;
  ItemHold hold(sibling);
  const int row = sibling->GetRowIndex(0, 1);
  if (row >= 0 && sibling->Has(Item::kSelectable) && sibling->Has(Item::kSelected)) {
    sibling->Deselect(row);
    if (sibling->IsDetailSource()) clearDetailPane(nullptr, sibling->m_columnSet->m_paneIndex);
    NotifySelectionChanged(sibling, 0, nullptr);
  }
  // After a Deselect the children are normally unselected and DeselectSubtree returns at once. The
  // loop matters when the sibling has no row or is not selectable, and so kept its own selection.
  for (BAcomposite *c = sibling->GetFirstChild(); c;) {
    Item *child = asItem(c);
    if (!samePane(child, sibling)) break;
    ItemHold holdChild(child);
    DeselectSubtree(child);
    c = child->GetParent() == sibling ? child->GetNextSibling() : nullptr;
  }
}

// Works outwards: the item's siblings on both sides, then its parent's siblings, and so on while
// the parent is in the same pane. The parents themselves stay selected, as a selected item needs
// them to be.
void CQyUITreeList::DeselectOthers(CQyUITreeListItem *item) {
  if (!alive(item)) return;
  ItemHold hold(item);
  Item *current = item;
  while (current) {
    ItemHold holdCurrent(current);
    for (BAcomposite *s = current->GetPrevSibling(); s;) {
      Item *sibling = asItem(s);
      ItemHold holdSibling(sibling);
      deselectSibling(sibling);
      s = sibling->GetParent() == current->GetParent() ? sibling->GetPrevSibling() : nullptr;
    }
    for (BAcomposite *s = current->GetNextSibling(); s;) {
      Item *sibling = asItem(s);
      ItemHold holdSibling(sibling);
      deselectSibling(sibling);
      s = sibling->GetParent() == current->GetParent() ? sibling->GetNextSibling() : nullptr;
    }
    Item *parent = current->GetParentItem();
    current = parent && samePane(parent, current) ? parent : nullptr;
  }
}

void CQyUITreeList::DeselectAll() {
  for (BAcomposite *c = m_root->GetFirstChild(); c;) {
    Item *item = asItem(c);
    ItemHold hold(item);
    deselectSibling(item);
    // The hold keeps a deleted item readable, but its sibling link is no longer followed.
    c = item->Has(Item::kDeleted) ? nullptr : item->GetNextSibling();
  }
}

void CQyUITreeList::DeselectSubtree(CQyUITreeListItem *item) {
  // Stopping at an unselected item relies on selected items having selected parents.
  if (!alive(item) || !item->Has(Item::kSelected)) return;
  ItemHold hold(item);
  SelectItem(item, kClear, 0, nullptr);
  for (BAcomposite *c = item->GetFirstChild(); c;) {
    Item *child = asItem(c);
    if (!samePane(child, item)) break;
    ItemHold holdChild(child);
    DeselectSubtree(child);
    c = child->GetParent() == item ? child->GetNextSibling() : nullptr;
  }
}

void CQyUITreeList::SelectRange(CQyUITreeListItem *item, int row, int pane) {
  CQyUITreeListPane *p = GetPane(pane);
  if (!alive(item) || !p || pane >= kPaneCount) return;
  ItemHold hold(item);
  Item *anchor = m_anchorItem[pane];
  // Rows may have been added or removed since the anchor was set, so its row is looked up again.
  int anchorRow = anchor ? anchor->GetRowIndex(0, 1) : -1;
  // Without a usable anchor the given item becomes the anchor, and the range is that one row.
  if (!anchor || anchorRow < 0) {
    anchor = item;
    anchorRow = row;
    m_anchorItem[pane] = item;
  }
  m_anchorRow[pane] = anchorRow;
  // A range covers items of one parent; across parents nothing is selected, though the anchor
  // stays.
  if (anchor->GetParent() != item->GetParent()) return;
  const int step = anchorRow > row ? -1 : 1;
  BAcomposite *parent = item->GetParent();
  // Both ends are included: anchor row 7 and row 4 visit 7, 6, 5 and 4. Rows with another parent,
  // such as children of an expanded sibling, are passed over.
  for (int r = anchorRow;; r += step) {
    Item *at = p->GetRowItem(r);
    if (!at) break;
    if (at->GetParent() == parent) SelectItem(at, kSet, 0, nullptr);
    if (r == row) break;
  }
}

BOOL CQyUITreeList::SelectAllInPane(int select, int pane) {
  CQyUITreeListPane *p = GetPane(pane);
  // Clearing also forgets the anchor, so the next range starts afresh.
  if (!select && pane >= 0 && pane < kPaneCount) m_anchorItem[pane] = nullptr;
  if (p && p->GetSafeHwnd()) {
    const int count = p->GetRowCount();
    for (int row = 0; row < count; ++row) {
      Item *item = p->GetRowItem(row);
      if (!item || !item->Has(Item::kSelectable)) continue;
      // Calls the item directly, so no selection event is sent and no detail pane is refilled.
      select ? item->Select(row) : item->Deselect(row);
    }
  }
  InvalidatePanes();
  return TRUE;
}

BOOL CQyUITreeList::SelectAllChildren(CQyUITreeListItem *parent, int select) {
  BAcomposite *under = parent ? static_cast<BAcomposite *>(parent) : m_root;
  int row = 0;
  for (BAcomposite *c = under->GetFirstChild(); c; c = c->GetNextSibling()) {
    Item *child = asItem(c);
    const int found = child->GetRowIndex(row, 1);
    // The search goes on from the last row found; a child above it is looked up again from 0. One
    // without a row gets -1 and changes state only.
    const int at = found >= 0 ? found : child->GetRowIndex(0, 1);
    if (at >= 0) row = at;
    if (!child->Has(Item::kSelectable)) continue;
    select ? child->Select(at) : child->Deselect(at);
  }
  InvalidatePanes();
  return TRUE;
}

void CQyUITreeList::SelectAllAtLevel(CQyUITreeListItem *item) {
  if (!alive(item) || !IsMultiSelect(item->m_level)) return;
  // Without a parent item, all selectable rows of pane 0 are selected, nested ones included.
  if (Item *parent = item->GetParentItem())
    SelectAllChildren(parent, TRUE);
  else
    SelectAllInPane(TRUE, 0);
  InvalidatePanes();
}

// --- input actions -----------------------------------------------------------------

CQyUITreeListItem *CQyUITreeList::OnPaneButtonDown(int pane, UINT, int x, int y) {
  CQyUITreeListPane *p = GetPane(pane);
  if (!p) return nullptr;
  int row = -1;
  RECT rect{};
  Item *item = p->HitTestRow(x, y, &row, &rect);
  if (!item) return nullptr;
  ItemHold hold(item);
  p->LockRedraw();
  p->InvalidateRect(&rect, FALSE);
  // With several panes, pane 0 treats a press with Shift or Ctrl as a plain one.
  const bool rangeAllowed = m_paneCount == 1 || pane != 0;
  if (keyDown(VK_SHIFT) && rangeAllowed) {
    SelectRange(item, row, pane);
  } else if (keyDown(VK_CONTROL) && rangeAllowed) {
    SelectItem(item, kToggle, 0, nullptr);
    if (alive(item) && item->Has(Item::kSelected) && pane < kPaneCount) {
      m_anchorItem[pane] = item;
      m_anchorRow[pane] = row;
    }
  } else if (item->HitTestGlyph(x, y, rect)) {
    RequestExpandOrCollapse(item);
  } else if (item->HitTestLabel(x, y, rect) && !item->Has(Item::kSelected)) {
    // A press on an already selected label does not come here, so a multiple selection survives
    // it; OnPaneClick then reduces the selection to that item.
    const POINT at{x, y};
    SelectOnlyAt(item, row, &at);
  }
  p->UnlockRedraw();
  return alive(item) ? item : nullptr;
}

void CQyUITreeList::OnPaneClick(int pane, UINT keyFlags, int x, int y) {
  if (keyFlags & LVKF_CONTROL) {
    // The action is chosen from the current key state there, not from keyFlags.
    OnPaneButtonDown(pane, keyFlags, x, y);
    return;
  }
  if (keyFlags & (LVKF_ALT | LVKF_SHIFT)) return;
  CQyUITreeListPane *p = GetPane(pane);
  if (!p) return;
  int row = -1;
  RECT rect{};
  Item *item = p->HitTestRow(x, y, &row, &rect);
  if (item && item->HitTestGlyph(x, y, rect)) return;
  if (item && item->HitTestLabel(x, y, rect)) {
    if (!item->Has(Item::kSelected)) return;
    ItemHold hold(item);
    p->LockRedraw();
    p->InvalidateRect(&rect, FALSE);
    const POINT at{x, y};
    // The item is selected already, so this clears the others and moves the anchor without a new
    // event for the item.
    SelectOnlyAt(item, row, &at);
    p->UnlockRedraw();
    return;
  }
  // Reached by a click beside the rows, and also by one on a row but off its glyph and label.
  if (m_clearOnEmptyClick) {
    p->LockRedraw();
    DeselectAll();
    p->UnlockRedraw();
  }
}

void CQyUITreeList::OnPaneDoubleClick(int pane, UINT, int x, int y) {
  CQyUITreeListPane *p = GetPane(pane);
  if (!p) return;
  int row = -1;
  RECT rect{};
  Item *item = p->HitTestRow(x, y, &row, &rect);
  if (!item || item->HitTestGlyph(x, y, rect) || !item->HitTestLabel(x, y, rect)) return;
  ItemHold hold(item);
  const POINT at{x, y};
  SelectItem(item, kSet, 0, &at);
  if (alive(item)) NotifyDoubleClick(item);
}

void CQyUITreeList::OnPaneRightButtonDown(int pane, UINT, int x, int y) {
  CQyUITreeListPane *p = GetPane(pane);
  if (!p) return;
  int row = -1;
  RECT rect{};
  Item *item = p->HitTestRow(x, y, &row, &rect);
  // A selected item is left alone, so a right click on one of several selected items keeps them
  // all.
  if (item && item->Has(Item::kSelectable) && item->HitTestLabel(x, y, rect) &&
      !item->Has(Item::kSelected))
    SelectOnlyAt(item, row, nullptr);
}

void CQyUITreeList::OnPaneContextMenu(int pane, int x, int y) {
  CQyUITreeListPane *p = GetPane(pane);
  if (!p) return;
  int row = -1;
  RECT rect{};
  Item *item = p->HitTestRow(x, y, &row, &rect);
  if (item && item->HitTestLabel(x, y, rect)) NotifyContextMenu(item, x, y);
}

int CQyUITreeList::RequestExpandOrCollapse(CQyUITreeListItem *item) {
  if (!alive(item)) return 0;
  // Only asks for the change; the expanded state is not touched here.
  return sendItemEvent(item->IsExpanded() ? kEventCollapseRequest : kEventExpandRequest, item);
}

int CQyUITreeList::RequestExpand(CQyUITreeListItem *item) {
  if (alive(item) && !item->IsExpanded()) sendItemEvent(kEventExpandRequest, item);
  return 1;
}

int CQyUITreeList::RequestCollapse(CQyUITreeListItem *item) {
  if (alive(item) && item->IsExpanded()) sendItemEvent(kEventCollapseRequest, item);
  return 1;
}

void CQyUITreeList::NotifyDeleteKey(CQyUITreeListItem *item) {
  if (alive(item) && item->Has(Item::kSelected)) sendItemEvent(kEventDeleteKey, item);
}

void CQyUITreeList::OnRefreshKey(CQyUITreeListItem *item) {
  if (!alive(item)) return;
  ItemHold hold(item);
  const POINT origin{0, 0};
  // Selection comes before the key event, and its own event carries 0, 0 as the point.
  SelectItem(item, kSet, 0, &origin);
  if (alive(item)) sendItemEvent(kEventRefreshKey, item);
}

void CQyUITreeList::OnPropertiesKey(CQyUITreeListItem *item) {
  if (!alive(item)) return;
  ItemHold hold(item);
  const POINT origin{0, 0};
  SelectItem(item, kSet, 0, &origin);
  if (alive(item)) sendItemEvent(kEventPropertiesKey, item);
}

void CQyUITreeList::NotifySelectionChanged(CQyUITreeListItem *item, int selected,
                                           const POINT *point) {
  // Two events follow; the hold keeps the item for the second if a handler of the first deletes
  // it.
  ItemHold hold(item);
  CQyUITreeListEvent event;
  event.code = kEventSelection;
  event.treeList = this;
  event.item = item;
  event.selected = selected ? 1 : 0;
  if (point) {
    event.x = point->x;
    event.y = point->y;
  }
  sendEvent(event);
  sendItemEvent(kEventSelectionAfter, item);
}

void CQyUITreeList::NotifyDoubleClick(CQyUITreeListItem *item) {
  sendItemEvent(kEventDoubleClick, item);
}

int CQyUITreeList::NotifyContextMenu(CQyUITreeListItem *item, int x, int y) {
  CQyUITreeListEvent event;
  event.code = kEventContextMenu;
  event.treeList = this;
  event.item = item;
  // OnPaneContextMenu passes client coordinates, while the header events carry screen coordinates.
  event.x = x;
  event.y = y;
  return sendEvent(event);
}

void CQyUITreeList::NotifyColumnsChanged(CQyUITreeListColumnSet *set) {
  CQyUITreeListEvent event;
  event.code = kEventColumnsChanged;
  event.columnSet = set;
  sendEvent(event);
}

void CQyUITreeList::NotifyHeaderRightClick(CQyUITreeListColumnSet *set, int column, POINT screen) {
  CQyUITreeListEvent event;
  event.code = kEventHeaderRightClick;
  event.treeList = this;
  event.columnSet = set;
  event.columnIndex = column;
  event.x = screen.x;
  event.y = screen.y;
  sendEvent(event);
}

void CQyUITreeList::NotifyDividerDoubleClick(CQyUITreeListColumnSet *set, int column) {
  CQyUITreeListEvent event;
  event.code = kEventDividerDblClick;
  event.columnSet = set;
  event.columnIndex = column;
  sendEvent(event);
}

void CQyUITreeList::NotifyHeaderClick(CQyUITreeListColumnSet *set, int column, POINT screen) {
  CQyUITreeListEvent event;
  event.code = kEventHeaderClick;
  event.treeList = this;
  event.columnSet = set;
  event.columnIndex = column;
  event.x = screen.x;
  event.y = screen.y;
  sendEvent(event);
}
