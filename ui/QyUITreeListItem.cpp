/*
 * Keeps the tree state of one node and works out where its row is and which part of it a point
 * hits. Init ties the item to a tree-list and a column set, and the set's pane index decides which
 * pane GetPane returns and how deep the row is indented. Row searches are passed on to that pane,
 * while the hit tests use a row rectangle from the caller and the left edge that labelLeft
 * computes.
 */
#include "ui/QyUITreeListItem.h"

#include <new>

#include "platform/win/gdi/userdraw.h"
#include "ui/QyUITreeList.h"

CQyUITreeListItem::CQyUITreeListItem() : BAcomposite(nullptr) {}

CQyUITreeListItem::~CQyUITreeListItem() = default;

BOOL CQyUITreeListItem::GetColumnText(int textColumn, CString &text) {
  if (textColumn != 0) return FALSE;
  text = "No Comment Text";
  return TRUE;
}

int CQyUITreeListItem::GetColumnImage(int) { return -1; }

BOOL CQyUITreeListItem::Init(CQyUITreeList *treeList, CQyUITreeListItem *parentItem, int16_t icon,
                             CQyUITreeListColumnSet *columnSet, DWORD_PTR userValue) {
  SetParent(parentItem);
  m_treeList = treeList;
  m_icon = icon;
  m_columnSet = columnSet;
  m_userValue = userValue;
  // The level is read from the parent at this moment, so the parent needs its own level before its
  // children are initialised.
  if (parentItem) m_level = static_cast<int16_t>(parentItem->m_level + 1);
  return TRUE;
}

CQyUITreeListPane *CQyUITreeListItem::GetPane() const {
  if (!m_treeList || !m_columnSet) return nullptr;
  return m_treeList->GetPane(m_columnSet->m_paneIndex);
}

BOOL CQyUITreeListItem::IsExpanded() {
  if (Has(kExpanded)) return TRUE;
  auto *first = static_cast<CQyUITreeListItem *>(firstChild);
  // A look at the first child is enough to catch up a kExpanded bit that was not yet set.
  if (first && first->Has(kHasRow)) {
    m_state |= kExpanded;
    return TRUE;
  }
  return FALSE;
}

BOOL CQyUITreeListItem::IsDetailSource() const {
  return m_treeList && m_columnSet &&
         int64_t{m_columnSet->m_paneIndex} + 1 == m_treeList->GetDetailPane() &&
         m_treeList->GetPane(m_columnSet->m_paneIndex + 1) != nullptr;
}

int CQyUITreeListItem::GetIndentLevel() const {
  // Level 2 in pane 1 gives 1, so a level 1 item there sits flush left.
  return m_level - (m_columnSet ? m_columnSet->m_paneIndex : 0);
}

int CQyUITreeListItem::GetRowIndex(int start, int direction) const {
  if (!Has(kHasRow)) return -1;
  CQyUITreeListPane *pane = GetPane();
  return pane ? pane->FindRow(this, start, direction) : -1;
}

int CQyUITreeListItem::GetParentRowIndex(int row) const {
  const CQyUITreeListItem *p = GetParentItem();
  if (!p) return -1;
  // The parent's row may be in another pane, where row has no meaning, hence the search from the
  // top.
  if (p->IsDetailSource()) return p->GetRowIndex(0, 1);
  return p->GetRowIndex(row - 1, -1);
}

void CQyUITreeListItem::RedrawRow(int row) {
  if (!Has(kHasRow)) return;
  if (row == -1) row = GetRowIndex(-1, 1);
  CQyUITreeListPane *pane = GetPane();
  if (row < 0 || !pane || !pane->GetSafeHwnd()) return;
  pane->SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(row), static_cast<LPARAM>(row));
}

bool CQyUITreeListItem::paneShowsGlyphs() const {
  const CQyUITreeListPane *pane = GetPane();
  return pane && pane->m_glyphsShown;
}

int CQyUITreeListItem::labelLeft(int rowLeft) const {
  const int images = m_columnSet ? m_columnSet->GetImageColumnsWidth() : 0;
  // Example: rowLeft 0, image columns of 20 pixels and indent level 2 give 0 + 2 + 20 + 32 = 54.
  return rowLeft + kLabelMargin + images + kIndentWidth * GetIndentLevel();
}

BOOL CQyUITreeListItem::HitTestGlyph(int x, int y, const RECT &row) const {
  if (!PtInRect(&row, POINT{x, y}) || !paneShowsGlyphs()) return FALSE;
  const int x0 = labelLeft(row.left);
  return x >= x0 && x <= x0 + kGlyphWidth;
}

BOOL CQyUITreeListItem::HitTestLabel(int x, int y, const RECT &row) const {
  if (!PtInRect(&row, POINT{x, y})) return FALSE;
  const int x0 = labelLeft(row.left);
  return x >= (paneShowsGlyphs() ? x0 + kGlyphWidth : x0);
}

CQyUITreeListItemFactory::~CQyUITreeListItemFactory() = default;

CQyUITreeListItem *CQyUITreeListItemFactory::CreateItem() {
  return new (std::nothrow) CQyUITreeListItem;
}
