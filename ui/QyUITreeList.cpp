/*
 * Keeps a tree of items and shows it as rows in two list panes, each item in the pane its column
 * set belongs to. Changes go to the tree and its state bits, and the rows follow: kShown says
 * whether an item may have a row, kExpanded whether its children are to be listed, kHasRow whether
 * a row exists. Expanding a detail source fills the next pane with its children; m_detailOwner
 * remembers that item, and mayPlaceRow turns away rows from elsewhere in the tree. Create must
 * attach the panes before rows can appear. Items are reference-counted, and DeleteItem gives up
 * the tree's reference.
 */
#include "ui/QyUITreeList.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/win/controls/commctrl.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resource.h"

namespace {

using Item = CQyUITreeListItem;

// The root lists the top-level items without being their parent, so their
// own unlinking cannot fix its ends: it does that itself.
class TreeListRoot : public BAcomposite {
 public:
  // Must run before the item is detached, while its sibling links still lead to the new ends. For
  // a sole item both ends become null.
  void Unlist(BAcomposite *item) {
    if (firstChild == item) firstChild = item->GetNextSibling();
    if (lastChild == item) lastChild = item->GetPrevSibling();
  }
  void Forget() { firstChild = lastChild = nullptr; }
};

// The cast holds because the tree list's constructor makes m_root as a TreeListRoot.
TreeListRoot *asRoot(BAcomposite *root) { return static_cast<TreeListRoot *>(root); }

using ItemHold = CQyUITreeListItemHold;

Item *asItem(BAcomposite *node) { return static_cast<Item *>(node); }
bool alive(const Item *item) { return item && !item->Has(Item::kDeleted); }
// An item without a column set counts as being in pane 0.
int paneOf(const Item *item) {
  return item && item->m_columnSet ? item->m_columnSet->m_paneIndex : 0;
}
// The deepest level below item (item's own when it has no children).
int deepestLevel(const Item *item) {
  int deepest = item->m_level;
  for (BAcomposite *c = item->GetFirstChild(); c; c = c->GetNextSibling()) {
    const int d = deepestLevel(asItem(c));
    if (d > deepest) deepest = d;
  }
  return deepest;
}
// Renumbers the whole subtree, so that each child stays one level below its parent after a move.
void setLevels(Item *item, int level) {
  item->m_level = static_cast<int16_t>(level);
  for (BAcomposite *c = item->GetFirstChild(); c; c = c->GetNextSibling())
    setLevels(asItem(c), level + 1);
}

CImageList *g_glyphs = nullptr;  // shared by every tree-list, lives until the process ends

// The glyph strip of the UI resource library cut into images; an empty list
// when the library or its bitmap is missing.
CImageList *loadGlyphs() {
  auto *glyphs = new CImageList;
  HMODULE module = LoadLibraryA("QyUIres.DLL");
  HBITMAP strip =
      module ? LoadBitmapA(module, MAKEINTRESOURCEA(CQyUITreeList::kGlyphBitmapId)) : nullptr;
  BITMAP info{};
  if (strip && GetObjectA(strip, sizeof info, &info) && info.bmHeight > 0 &&
      glyphs->Create(CQyUITreeList::kGlyphImageWidth, info.bmHeight, ILC_MASK | ILC_COLOR24, 2, 1))
    ImageList_AddMasked(glyphs->m_hImageList, strip, CQyUITreeList::kGlyphMask);
  // The image list has its own copy of the pixels by now, so both the strip and the library it
  // came from can go.
  if (strip) DeleteObject(strip);
  if (module) FreeLibrary(module);
  return glyphs;
}

}  // namespace

CQyUITreeList::CQyUITreeList() : m_root(new TreeListRoot) {
  // Multiple selection is allowed at each level until SetMultiSelect says otherwise.
  for (int32_t &m : m_multiSelect) m = 1;
}

CQyUITreeList::~CQyUITreeList() {
  // The items go while the panes still exist, since this also empties the panes' rows. The root is
  // released last: OnPaneDestroyed walks it again if it is called while the panes are being
  // deleted.
  DeleteAllItems();
  delete[] m_panes;
  m_panes = nullptr;
  m_paneCount = 0;
  m_root->Release();
}

CImageList *CQyUITreeList::GetGlyphImages() { return g_glyphs; }

BOOL CQyUITreeList::Create(UINT id0, CWnd *parent0, UINT id1, CWnd *parent1, int) {
  BOOL result = FALSE;
  // The panes are made once; a further call attaches the same ones again.
  if (!m_panes) {
    m_panes = new (std::nothrow) CQyUITreeListPane[kPaneCount];
    m_paneCount = m_panes ? kPaneCount : 0;
  }
  if (m_panes) {
    m_panes[0].m_rowMargin = m_rowMargin;
    result = m_panes[0].Attach(this, 0, id0, parent0);
    // Pane 1 is tried only after pane 0 was attached, so a TRUE result means that both were.
    if (result) {
      m_panes[0].ClearPane();
      m_panes[1].m_rowMargin = m_rowMargin;
      result = m_panes[1].Attach(this, 1, id1, parent1);
      if (result) m_panes[1].ClearPane();
    }
  }
  // A strip that could not be loaded before (the library not yet findable)
  // is tried again; a loaded one stays for good.
  if (!g_glyphs || g_glyphs->GetImageCount() == 0) {
    CImageList *fresh = loadGlyphs();
    // After the swap fresh holds the earlier empty list, or null on the first load; without it,
    // the new list that turned out empty. The delete takes care of each case.
    if (!g_glyphs || fresh->GetImageCount() > 0) std::swap(g_glyphs, fresh);
    delete fresh;
  }
  return result;
}

// --- settings -----------------------------------------------------------------------

BOOL CQyUITreeList::SetItemFactory(CQyUITreeListItemFactory *factory) {
  // Null brings back the built-in factory, so InsertItem need not test the pointer. The tree list
  // does not delete the factory it is given, which must stay valid as long as it is set.
  m_factory = factory ? factory : &m_defaultFactory;
  return TRUE;
}

void CQyUITreeList::SetMultiSelect(int level, int allowed) {
  if (level >= 0 && level < kLevelCount) m_multiSelect[level] = allowed;
}

BOOL CQyUITreeList::IsMultiSelect(int level) const {
  // A level outside the table counts as allowing multiple selection.
  return level < 0 || level >= kLevelCount || m_multiSelect[level] != 0;
}

void CQyUITreeList::SetCompareFunction(QYUI_TREELIST_COMPARE compare, DWORD_PTR data) {
  m_compare = compare;
  m_compareData = data;
}

void CQyUITreeList::SetEventHandler(int code, QYUI_TREELIST_HANDLER handler, DWORD_PTR data) {
  if (code < 0 || code >= kEventCount) return;
  m_handlers[code].function = handler;
  m_handlers[code].data = data;
}

// A null font sends a null handle, with which a control goes back to the system font.
void CQyUITreeList::SetFont(CFont *font) {
  for (int p = 0; p < m_paneCount; ++p)
    if (m_panes[p].GetSafeHwnd())
      m_panes[p].SendMessage(
          WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr), TRUE);
}

void CQyUITreeList::SetHeaderStyle(int showHeaders, int noBorderSelect) {
  for (int p = 0; p < m_paneCount; ++p) {
    CQyUITreeListPane &pane = m_panes[p];
    if (!pane.GetSafeHwnd()) continue;
    // noBorderSelect matters only when the headers are shown; hiding them leaves the extended
    // style as it was.
    if (showHeaders) {
      pane.ModifyStyle(LVS_NOCOLUMNHEADER, 0);
      const DWORD ex = pane.GetExtendedStyle();
      pane.SetExtendedStyle(noBorderSelect ? (ex & ~LVS_EX_BORDERSELECT)
                                           : (ex | LVS_EX_BORDERSELECT));
    } else {
      pane.ModifyStyle(0, LVS_NOCOLUMNHEADER);
    }
  }
}

void CQyUITreeList::SetPaneGlyphs(int shown, int pane) {
  if (CQyUITreeListPane *p = GetPane(pane)) p->m_glyphsShown = shown ? TRUE : FALSE;
}

CQyUITreeListColumnSet *CQyUITreeList::AddColumnSet(int pane) {
  CQyUITreeListPane *p = GetPane(pane);
  return p ? p->AddColumnSet() : nullptr;
}

CQyUITreeListColumnSet *CQyUITreeList::GetColumnSet(int pane) {
  CQyUITreeListPane *p = GetPane(pane);
  return p ? p->GetLayout().GetFirstColumnSet() : nullptr;
}

int CQyUITreeList::RefreshPanes() {
  for (int p = 0; p < m_paneCount; ++p) m_panes[p].RebuildHeader();
  return m_paneCount;
}

void CQyUITreeList::AutoSizeColumn(int column, int pane) {
  CQyUITreeListPane *p = GetPane(pane);
  if (!p || (pane == 1 && column == 0)) return;
  p->AutoSizeColumn(column);
}

// --- items and rows ---------------------------------------------------------------

CQyUITreeListItem *CQyUITreeList::InsertItem(CQyUITreeListItem *parent, int position, int icon,
                                             CQyUITreeListColumnSet *columnSet, DWORD_PTR userValue,
                                             int insertRows) {
  // Refused before the factory is asked, so that no item has to be thrown away: a parent already
  // being deleted, or one on the deepest level, whose child would fall outside the tables kept per
  // level.
  if (parent && (!alive(parent) || parent->m_level + 1 >= kLevelCount)) return nullptr;
  Item *item = m_factory->CreateItem();
  if (!item) return nullptr;
  // Init has to come before AttachItem, which tests the item's level and looks up its pane.
  item->Init(this, parent, static_cast<int16_t>(icon), columnSet, userValue);
  AttachItem(parent, item, position, insertRows);
  return item;
}

void CQyUITreeList::linkItem(CQyUITreeListItem *parent, CQyUITreeListItem *item, int position) {
  BAcomposite *under = parent ? static_cast<BAcomposite *>(parent) : m_root;
  if ((position == kSortedAscending || position == kSortedDescending) && m_compare) {
    // Top-level items come only through sorted inserts: when the item does
    // not order before the last one, none before that orders after it, and
    // it goes last at once (a scan per insert made many patients quadratic).
    BAcomposite *lastChild = parent ? nullptr : under->GetLastChild();
    if (lastChild) {
      const int order = m_compare(asItem(lastChild), item, m_compareData);
      if (position == kSortedAscending ? order <= 0 : order >= 0) {
        under->AddLast(item, false);
        return;
      }
    }
    // The new item goes before the first child that orders strictly after it, so equal items keep
    // the order of their insertion: a 5 put in ascending order into 2, 5, 5, 9 lands just before
    // the 9.
    for (BAcomposite *c = under->GetFirstChild(); c; c = c->GetNextSibling()) {
      const int order = m_compare(asItem(c), item, m_compareData);
      if (position == kSortedAscending ? order > 0 : order < 0) {
        under->InsertBefore(c, item, false);
        return;
      }
    }
    under->AddLast(item, false);
  } else if (position >= 0) {
    under->InsertAt(item, position, false);
  } else {
    under->AddLast(item, false);
  }
}

void CQyUITreeList::AttachItem(CQyUITreeListItem *parent, CQyUITreeListItem *item, int position,
                               int insertRows) {
  // An item that fails these tests is not linked, and the caller is not told.
  if (!alive(item) || (parent && !alive(parent)) || item->m_level < 0 ||
      item->m_level >= kLevelCount)
    return;
  linkItem(parent, item, position);
  if (!insertRows) return;
  // A top-level item put at the end of the tree goes at the end of its pane without a search;
  // other positions need InsertItemRow to work out the row from the neighbours.
  if (!parent && position == kAppend) {
    CQyUITreeListPane *pane = item->GetPane();
    if (pane && item->Has(Item::kShown) && !item->Has(Item::kHasRow) && mayPlaceRow(item))
      pane->AppendRow(item);
  } else {
    InsertItemRow(item);
  }
}

// Asking has a side effect: a yes also notes that the detail pane must be refilled, which
// ReleaseDetailRows does when the last hold ends.
bool CQyUITreeList::detailHeld(const CQyUITreeListItem *item) {
  if (m_detailHolds <= 0) return false;
  const int pane = paneOf(item);
  if (pane == 0 || pane != m_detailPane) return false;
  m_detailRefill = true;
  return true;
}

// Pane 0, and a pane that is not the detail pane, take rows freely. The detail pane takes only
// descendants of m_detailOwner, and none while it has no owner or is held.
bool CQyUITreeList::mayPlaceRow(const CQyUITreeListItem *item) {
  const int pane = paneOf(item);
  if (pane == 0 || pane != m_detailPane) return true;
  if (!m_detailOwner || detailHeld(item)) return false;
  // Up the parents: the owner's subtree can hold thousands of rows.
  for (const BAcomposite *p = item->GetParent(); p; p = p->GetParent())
    if (p == m_detailOwner) return true;
  return false;
}

// The -1 for a refused row is no error: the item keeps its place in the tree and its bits, and can
// get a row later, for instance when its parent is expanded.
int CQyUITreeList::placeRow(CQyUITreeListItem *item, int row) {
  CQyUITreeListPane *pane = item->GetPane();
  if (!pane || !item->Has(Item::kShown) || item->Has(Item::kHasRow) || !mayPlaceRow(item))
    return -1;
  return pane->InsertRow(row, item);
}

void CQyUITreeList::InsertItemRow(CQyUITreeListItem *item) {
  if (!alive(item) || !item->Has(Item::kShown) || item->Has(Item::kHasRow) || detailHeld(item))
    return;
  CQyUITreeListPane *pane = item->GetPane();
  if (!pane) return;
  // The nearest earlier sibling with a row fixes the position; siblings that are hidden or have no
  // row are passed over.
  for (BAcomposite *s = item->GetPrevSibling(); s; s = s->GetPrevSibling()) {
    Item *sibling = asItem(s);
    if (!sibling->Has(Item::kHasRow)) continue;
    CQyUITreeListPane *siblingPane = sibling->GetPane();
    const int siblingRow = sibling->GetRowIndex(-1, 1);
    if (!siblingPane || siblingRow < 0) continue;
    // The sibling's own descendants lie right below it and must stay there: with the sibling at
    // row 4 and its descendants at 5 to 7, row moves from 5 to 8.
    int row = siblingRow + 1;
    const int count = siblingPane->GetRowCount();
    while (row < count && sibling->IsDescendant(siblingPane->GetRowItem(row))) ++row;
    placeRow(item, row);
    return;
  }
  Item *parent = item->GetParentItem();
  if (!parent) {
    placeRow(item, 0);
    return;
  }
  const int parentRow = parent->GetRowIndex(-1, 1);
  // A parent that has no row gives no position, so the item stays without one for now.
  if (parentRow < 0) return;
  // In the parent's pane the item goes right under it. In another pane the parent's row number
  // means nothing, and the item goes to the top.
  placeRow(item, parent->GetPane() == pane ? parentRow + 1 : 0);
}

void CQyUITreeList::RemoveItemRows(CQyUITreeListItem *item) {
  // An item without a row ends the walk here, so descendants are reached only through ancestors
  // that had rows themselves.
  if (!item || !item->Has(Item::kHasRow)) return;
  if (CQyUITreeListPane *pane = item->GetPane()) pane->DeleteRowOf(item);
  for (BAcomposite *c = item->GetFirstChild(); c; c = c->GetNextSibling())
    RemoveItemRows(asItem(c));
}

int CQyUITreeList::InsertChildRows(CQyUITreeListItem *item, int firstRow) {
  // The first child stands for its siblings in this test, which spares the walk over all of them
  // while the detail pane is held.
  if (!item || (item->GetFirstChild() && detailHeld(asItem(item->GetFirstChild())))) return 0;
  int count = 0;
  int nested = 0;
  for (BAcomposite *c = item->GetFirstChild(); c; c = c->GetNextSibling()) {
    Item *child = asItem(c);
    if (!child->Has(Item::kShown)) continue;
    // The next row is firstRow plus the children and nested rows counted so far. From row 5, an
    // expanded child with two children of its own takes 5, those two take 6 and 7, the next child
    // takes 8, and the result is 4.
    placeRow(child, firstRow + count + nested);
    ++count;
    if (child->Has(Item::kExpanded)) nested += InsertChildRows(child, firstRow + count + nested);
  }
  return count + nested;
}

void CQyUITreeList::RemoveChildRows(CQyUITreeListItem *item, int row) {
  if (!item) return;
  // Last child first: the block's later rows go before the earlier ones
  // move, and each row is where the pane last put it.
  for (BAcomposite *c = item->GetLastChild(); c; c = c->GetPrevSibling()) {
    Item *child = asItem(c);
    // The nested rows go before the child's own, while they still follow it in the pane.
    if (child->IsExpanded()) RemoveChildRows(child, row);
    if (!child->Has(Item::kShown) || !child->Has(Item::kHasRow)) continue;
    // The block of descendant rows starts at row; find the child's own row
    // from there, as sorting may have reordered the block.
    CQyUITreeListPane *pane = child->GetPane();
    if (!pane) continue;
    const int at = pane->FindRow(child, row, 1);
    // When the search from row finds nothing, the whole pane is searched, for a child whose row
    // ended up above the block.
    pane->DeleteRow(at >= 0 ? at : pane->FindRow(child, 0, 1), child);
  }
}

void CQyUITreeList::clearDetailPane(CQyUITreeListItem *owner, int sourcePane) {
  CQyUITreeListPane *next = GetPane(sourcePane + 1);
  // Set before any row is placed: mayPlaceRow compares against it, so the InsertChildRows that
  // follows in ExpandItem would otherwise be refused.
  m_detailOwner = owner;
  if (m_detailHolds > 0 && sourcePane + 1 == m_detailPane) {
    // The rows of the owner before go at once; the new owner's come at the release.
    if (next && next->GetRowCount() > 0) next->DeleteAllRows();
    m_detailRefill = true;
    return;
  }
  if (next) next->ClearPane();
}

// Holds nest: with two of them the first release only counts down to 1, and the second refills the
// pane.
void CQyUITreeList::HoldDetailRows() { ++m_detailHolds; }

void CQyUITreeList::ReleaseDetailRows() {
  // A release without a hold is ignored, and a hold during which nothing was asked of the detail
  // pane ends without touching its rows.
  if (m_detailHolds <= 0 || --m_detailHolds > 0 || !m_detailRefill) return;
  m_detailRefill = false;
  CQyUITreeListPane *pane = GetPane(m_detailPane);
  if (!pane || !pane->GetSafeHwnd()) return;
  CQyUITreeListRowBatch batch(*this);
  pane->ClearPane();
  Item *owner = m_detailOwner;
  // The owner may have changed during the hold. DeleteItem sets it to null, while a collapse
  // leaves it set but without kExpanded; in both cases the pane stays empty.
  if (alive(owner) && owner->Has(Item::kExpanded) && owner->IsDetailSource()) {
    ItemHold hold(owner);
    InsertChildRows(owner, 0);
  }
}

int CQyUITreeList::ExpandItem(CQyUITreeListItem *item) {
  if (!alive(item) || item->Has(Item::kExpanded)) return 0;
  // The bit is set even if the item has no row and the result is -1: InsertChildRows then lists
  // its children when an expansion further up gives the item its row.
  item->m_state |= Item::kExpanded;
  const int row = item->GetRowIndex(-1, 1);
  if (row < 0) return -1;
  CQyUITreeListRowBatch batch(*this);
  if (item->IsDetailSource()) {
    // Emptied first, so that the children of the item expanded before make way and the new ones
    // can start at row 0.
    clearDetailPane(item, paneOf(item));
    InsertChildRows(item, 0);
  } else {
    InsertChildRows(item, row + 1);
  }
  return 0;
}

int CQyUITreeList::CollapseItem(CQyUITreeListItem *item) {
  if (!alive(item) || !item->IsExpanded()) return 0;
  // Only this item's bit is cleared. Expanded children keep theirs and are open again when the
  // item is next expanded.
  item->m_state &= ~Item::kExpanded;
  const int row = item->GetRowIndex(-1, 1);
  if (row < 0) return -1;
  {
    // The inner block ends the batch before RedrawRow below, which would otherwise fall into the
    // time when the panes' redraw is locked.
    CQyUITreeListRowBatch batch(*this);
    if (item->IsDetailSource()) {
      RemoveChildRows(item, 0);
      clearDetailPane(item, paneOf(item));
    } else {
      RemoveChildRows(item, row + 1);
    }
  }
  if (item->Has(Item::kSelected))
    if (CQyUITreeListPane *pane = item->GetPane()) pane->ShowColumnSet(item->m_columnSet);
  item->RedrawRow(-1);
  return 0;
}

void CQyUITreeList::SetItemShown(CQyUITreeListItem *item, int action, int redraw) {
  if (!alive(item)) return;
  const bool shown = item->Has(Item::kShown);
  if ((action == kSet && shown) || (action == kClear && !shown) || action < kSet ||
      action > kToggle)
    return;
  // The bit changes before the rows do, because InsertItemRow refuses an item without kShown.
  item->SetShownBit(!shown);
  if (!shown)
    InsertItemRow(item);
  else
    RemoveItemRows(item);
  if (redraw) InvalidatePanes();
}

void CQyUITreeList::SetItemExpandable(CQyUITreeListItem *item, int action, int redraw) {
  if (!item) return;
  const bool set = item->Has(Item::kExpandable);
  if (action == kToggle) {
    item->SetExpandableBit(!set);
    return;
  }
  if ((action == kSet && set) || (action == kClear && !set) || action != (set ? kClear : kSet))
    return;
  item->SetExpandableBit(!set);
  if (redraw) item->RedrawRow(-1);
}

void CQyUITreeList::SetItemImage(CQyUITreeListItem *item, int icon, int redraw) {
  // Compared after the same narrowing to 16 bits that the stored value went through, so that
  // setting the same icon again is recognised and repaints nothing.
  if (!item || item->m_icon == static_cast<int16_t>(icon)) return;
  item->m_icon = static_cast<int16_t>(icon);
  // An icon without a row shows nowhere: the images of a series being read
  // change theirs one by one, each of 100,000 repainting both panes.
  if (redraw && item->Has(Item::kHasRow)) InvalidatePanes();
}

void CQyUITreeList::unlinkItem(CQyUITreeListItem *item) {
  if (!item->GetParent()) asRoot(m_root)->Unlist(item);
  item->Detach();
}

void CQyUITreeList::DeleteItem(CQyUITreeListItem *item, int removeRows) {
  if (!alive(item)) return;
  // Marked before any handler runs: a handler that deletes this item again gets no further than
  // the test above, and alive refuses it as a parent for new items.
  item->m_state |= Item::kDeleted;
  // Keeps the object valid to the end of the function, beyond the release of the tree's reference
  // in the last line.
  ItemHold hold(item);
  for (BAcomposite *c = item->GetFirstChild(); c;) {
    Item *child = asItem(c);
    ItemHold holdChild(child);
    // Children go before their parent, so their kEventDeleting comes first and the item has lost
    // them by the time of its own.
    DeleteItem(child, removeRows);
    // A handler may have unlinked the rest: go on from the first child left.
    c = item->GetFirstChild();
    while (c && asItem(c)->Has(Item::kDeleted)) c = c->GetNextSibling();
  }
  // Sent while the item is still linked, so that a handler can still find its parent and siblings.
  sendItemEvent(kEventDeleting, item);
  // The remembered pointers to the item are cleared, as the object may be freed once this function
  // returns.
  if (item->m_level >= 0 && item->m_level < kLevelCount && m_lastSelected[item->m_level] == item)
    m_lastSelected[item->m_level] = nullptr;
  for (int p = 0; p < kPaneCount; ++p)
    if (m_anchorItem[p] == item) m_anchorItem[p] = nullptr;
  if (m_detailOwner == item) m_detailOwner = nullptr;
  unlinkItem(item);
  if (removeRows && item->Has(Item::kHasRow))
    if (CQyUITreeListPane *pane = item->GetPane()) pane->DeleteRowOf(item);
  item->Release();  // the tree's reference
}

void CQyUITreeList::DeleteAllItems() {
  for (BAcomposite *c = m_root->GetFirstChild(); c;) {
    Item *item = asItem(c);
    ItemHold hold(item);
    // The rows are not removed one at a time here; the loop over the panes below empties each in a
    // single step.
    DeleteItem(item, FALSE);
    c = m_root->GetFirstChild();
    while (c && asItem(c)->Has(Item::kDeleted)) c = c->GetNextSibling();
  }
  asRoot(m_root)->Forget();
  // Deepest pane first: a child's row may hold the last reference to a node
  // whose record points at its parent's, which must still be there.
  for (int p = m_paneCount - 1; p >= 0; --p) {
    if (!m_panes[p].GetSafeHwnd()) continue;
    m_panes[p].DeleteAllRows();
    m_panes[p].ShowColumnSet(nullptr);
  }
  for (int p = 0; p < kPaneCount; ++p) {
    m_anchorItem[p] = nullptr;
    m_anchorRow[p] = 0;
  }
  m_detailOwner = nullptr;
}

BOOL CQyUITreeList::MoveItem(CQyUITreeListItem *item, CQyUITreeListItem *newParent, int position,
                             int insertRows) {
  // A move under the item itself or one of its descendants would close the tree into a loop.
  if (!alive(item) || (newParent && !alive(newParent)) || newParent == item ||
      (newParent && item->IsDescendant(newParent)))
    return FALSE;
  const int level = newParent ? newParent->m_level + 1 : 0;
  // The deepest descendant must fit as well: an item at level 1 whose subtree reaches level 3,
  // moved to level 2, would reach 2 + 3 - 1 = 4, which has to be below kLevelCount.
  if (level + deepestLevel(item) - item->m_level >= kLevelCount) return FALSE;
  // Keeps the item valid between unlinkItem and AttachItem, when it hangs in no list.
  ItemHold hold(item);
  if (item->Has(Item::kHasRow)) RemoveItemRows(item);
  unlinkItem(item);
  item->SetParent(newParent);
  // Must precede AttachItem, which tests the item's level and works out its row in the new place.
  setLevels(item, level);
  AttachItem(newParent, item, position, insertRows);
  return TRUE;
}

// --- queries, sorting, focus, drawing ----------------------------------------------

CQyUITreeListPane *CQyUITreeList::GetPane(int pane) const {
  return validPane(pane) ? &m_panes[pane] : nullptr;
}

int CQyUITreeList::GetPaneItemCount(int pane) const {
  CQyUITreeListPane *p = GetPane(pane);
  return p && p->GetSafeHwnd() ? p->GetRowCount() : 0;
}

CQyUITreeListItem *CQyUITreeList::GetPaneItem(int row, int pane) const {
  CQyUITreeListPane *p = GetPane(pane);
  return p && p->GetSafeHwnd() ? p->GetRowItem(row) : nullptr;
}

CQyUITreeListItem *CQyUITreeList::GetFirstItem() const { return asItem(m_root->GetFirstChild()); }

int CQyUITreeList::GetTopIndex(CQyUITreeListItem *item) const {
  if (!item) return -1;
  CQyUITreeListPane *pane = item->GetPane();
  return pane && pane->GetSafeHwnd() ? pane->GetTopIndex() : -1;
}

CQyUITreeListItem *CQyUITreeList::GetFocusItem() const {
  // Stays null when neither pane has the keyboard focus, even if one of them remembers a focused
  // row.
  Item *found = nullptr;
  for (int p = 0; p < m_paneCount; ++p)
    if (m_panes[p].GetSafeHwnd() && m_panes[p].HasFocus())
      if (Item *item = m_panes[p].GetFocusedItem()) found = item;
  return found;
}

void CQyUITreeList::GetPaneRect(RECT *rect, int pane) const {
  CQyUITreeListPane *p = GetPane(pane);
  // In screen coordinates. Without a pane window the rectangle is left untouched, so the caller
  // should set it beforehand.
  if (rect && p && p->GetSafeHwnd()) p->GetWindowRect(rect);
}

void CQyUITreeList::EnsureVisible(CQyUITreeListItem *item) {
  if (!item) return;
  const int row = item->GetRowIndex(-1, 1);
  if (row >= 0) item->GetPane()->EnsureVisible(row, FALSE);
}

void CQyUITreeList::SortPane(PFNLVCOMPARE compare, DWORD_PTR data, int pane) {
  CQyUITreeListPane *p = GetPane(pane);
  if (p && p->GetSafeHwnd() && compare) p->SortItems(compare, data);
}

void CQyUITreeList::InvalidatePanes() {
  for (int p = 0; p < m_paneCount; ++p)
    if (m_panes[p].GetSafeHwnd()) m_panes[p].Invalidate(TRUE);
}

void CQyUITreeList::LockPaneRedraw(int pane) {
  if (CQyUITreeListPane *p = GetPane(pane)) p->LockRedraw();
}

void CQyUITreeList::UnlockPaneRedraw(int pane) {
  if (CQyUITreeListPane *p = GetPane(pane)) p->UnlockRedraw();
}

void CQyUITreeList::MovePanes(const RECT &rect0, const RECT &rect1) {
  const RECT *rects[kPaneCount] = {&rect0, &rect1};
  for (int p = 0; p < m_paneCount; ++p) {
    if (!m_panes[p].GetSafeHwnd()) continue;
    m_panes[p].MoveWindow(rects[p], TRUE);
    m_panes[p].Invalidate(TRUE);
  }
}

void CQyUITreeList::SetPaneFocus(int pane) {
  CQyUITreeListPane *p = GetPane(pane);
  if (p && p->GetSafeHwnd()) p->SetFocus();
}

// The pane's number is not looked at: the loss of either pane deletes the items of both.
void CQyUITreeList::OnPaneDestroyed(int) { DeleteAllItems(); }

// --- events ------------------------------------------------------------------------

int CQyUITreeList::sendEvent(CQyUITreeListEvent &event) {
  // The code is unsigned, so one comparison covers the range. A caller cannot tell the 0 given
  // here from a handler that returned 0.
  if (event.code >= static_cast<uint32_t>(kEventCount)) return 0;
  const Handler &h = m_handlers[event.code];
  return h.function ? h.function(this, h.data, &event) : 0;
}

int CQyUITreeList::sendItemEvent(uint32_t code, CQyUITreeListItem *item) {
  CQyUITreeListEvent event;
  event.code = code;
  event.treeList = this;
  event.item = item;
  return sendEvent(event);
}

CQyUITreeListRowBatch::CQyUITreeListRowBatch(const CQyUITreeList &tree) : m_tree(tree) {
  for (int p = 0; p < std::min(tree.GetPaneCount(), CQyUITreeList::kPaneCount); ++p)
    if (CQyUITreeListPane *pane = tree.GetPane(p); pane && pane->GetSafeHwnd()) {
      // Remembered for each pane, so that the destructor unlocks just those locked here and passes
      // over a pane whose window appeared or went in the meantime.
      m_locked[p] = true;
      pane->LockRedraw();
    }
}

CQyUITreeListRowBatch::~CQyUITreeListRowBatch() {
  for (int p = 0; p < std::min(m_tree.GetPaneCount(), CQyUITreeList::kPaneCount); ++p) {
    CQyUITreeListPane *pane = m_tree.GetPane(p);
    if (!pane || !m_locked[p] || !pane->GetSafeHwnd()) continue;
    pane->UnlockRedraw();
    // What changed meanwhile marked nothing for painting (rows, scrolling).
    pane->Invalidate(TRUE);
  }
}
