/*
 * Runs an owner-drawn report list view as one pane of a tree-list. A row's item data is the
 * pointer to its tree item, from which drawing, hit tests and searches start. InsertRow and
 * DeleteRow keep the row data, the item's kHasRow bit and the row's reference on the item in step.
 * Cells are placed by the item's column set, and RebuildHeader aligns the sets before it fills the
 * header. Mouse, key and header messages become calls on the tree-list; as these may delete items
 * or destroy the window, handlers hold a reference or test the window handle afterwards.
 */
#include "ui/QyUITreeListPane.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/controls/commctrl.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/module.h"
#include "ui/MultiMon.h"
#include "ui/QyUITreeList.h"
#include "ui/QyUITreeListItem.h"

namespace {

using Item = CQyUITreeListItem;
using Column = CQyUITreeListColumn;

constexpr UINT kAllStates = 0xFFFF;
// A frame that any rectangle widens.
constexpr int kFrameEmptyLeft = 32000;
constexpr int kFrameEmptyRight = -32000;
// Text drawing of every cell.
constexpr UINT kCellFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
// The Alt bit of a key message's lParam.
constexpr LPARAM kAltContext = LPARAM{1} << 29;
constexpr WPARAM kEnterChar = 13;

// GetKeyState sets the high bit while the key is down, which makes its short result negative.
bool keyDown(int key) { return GetKeyState(key) < 0; }
UINT alignFlag(int32_t format) {
  return format == Column::kRight ? DT_RIGHT : format == Column::kCentre ? DT_CENTER : DT_LEFT;
}
// Pixels of a text on dc with flags.
int textWidth(HDC dc, const char *text, int length, UINT flags) {
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT draws nothing and just sizes r to the text.
  DrawTextA(dc, text, length, &r, flags | DT_CALCRECT);
  return r.right - r.left;
}
// Byte length of the first n UTF-8 characters of text.
int utf8Prefix(const CString &text, int n) {
  const int length = text.GetLength();
  int i = 0;
  for (int c = 0; c < n && i < length; ++c) {
    // Steps over a lead byte and then its continuation bytes (10xxxxxx), so a cut does not split a
    // character: with a two-byte first character and n = 1 the result is 2.
    ++i;
    while (i < length && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}
int utf8Length(const CString &text) {
  int n = 0;
  for (int i = 0; i < text.GetLength(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}
// Image width and height of a list (0, 0 without one).
SIZE imageSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list, &cx, &cy);
  return SIZE{cx, cy};
}
// An index of -1 or one past the last image counts as no image, so an item's icon and
// GetColumnImage's answer can be passed in unchecked.
bool hasImage(const CImageList *list, int index) {
  return list && list->GetSafeHandle() && index >= 0 && index < list->GetImageCount();
}
void drawImage(HIMAGELIST list, int index, HDC dc, int x, int y) {
  // The background colour is a property of the image list, not of the draw call. Transparent
  // pixels come out in the window colour, on selected rows too.
  ImageList_SetBkColor(list, GetSysColor(COLOR_WINDOW));
  ImageList_Draw(list, index, dc, x, y, ILD_NORMAL);
}

}  // namespace

BEGIN_MESSAGE_MAP(CQyUITreeListPane, CListCtrl)
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CQyUITreeListPane::CQyUITreeListPane() {
  if (m_headerImages.Create(16, 16, ILC_MASK, 2, 2)) {
    HMODULE module = LoadLibraryA("QyUIres.DLL");
    for (int id : kSortIconIds) {
      HICON icon = module ? LoadIconA(module, MAKEINTRESOURCEA(id)) : nullptr;
      if (!icon) continue;
      m_headerImages.Add(icon);
      DestroyIcon(icon);
    }
    if (module) FreeLibrary(module);
  }
}

CQyUITreeListPane::~CQyUITreeListPane() {
  // The items to release are found through the row data, so this works just as long as the window
  // exists.
  if (GetSafeHwnd()) releaseAllRows();
  if (m_titleTip.GetSafeHwnd()) m_titleTip.DestroyWindow();
}

BOOL CQyUITreeListPane::Attach(CQyUITreeList *treeList, int paneIndex, UINT id, CWnd *parent) {
  // Set before subclassing, so that handlers find the tree-list as soon as messages reach this
  // object.
  m_treeList = treeList;
  m_paneIndex = paneIndex;
  if (!parent || !SubclassDlgItem(id, parent)) return FALSE;
  // Attach succeeds even when the tip cannot be created; the code that uses the tip tests its
  // handle first.
  if (!m_titleTip.GetSafeHwnd() && m_titleTip.Create(this))
    m_titleTip.SetBackgroundBrush(GetSysColorBrush(COLOR_HIGHLIGHT));
  return TRUE;
}

void CQyUITreeListPane::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  const DWORD style = GetStyle();
  const DWORD wanted = (style & ~LVS_TYPEMASK) | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED;
  // Removes the bits that are set but not wanted and adds those that are wanted but not set. A
  // control in LVS_LIST mode (type 3) loses the value 2 and keeps 1, which is LVS_REPORT.
  ModifyStyle(style & ~wanted, wanted & ~style);
  // The mask covers every extended style, so those other than full row selection are switched off.
  SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, ~0u, LVS_EX_FULLROWSELECT);
}

BOOL CQyUITreeListPane::PreCreateWindow(CREATESTRUCT &cs) {
  // Clearing LVS_SMALLICON (2) and setting LVS_REPORT (1) yields report mode from each of the four
  // type values 0 to 3.
  cs.style = (cs.style & ~LVS_SMALLICON) | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED;
  return CListCtrl::PreCreateWindow(cs);
}

// --- columns ------------------------------------------------------------------------

CQyUITreeListColumnSet *CQyUITreeListPane::AddColumnSet() {
  return m_layout.AddColumnSet(m_paneIndex);
}

void CQyUITreeListPane::ShowColumnSet(CQyUITreeListColumnSet *set) {
  // Null stands for the pane's first set here; the layout receives null, and shows nothing, when
  // the pane has no set at all.
  m_layout.ShowColumnSet(set ? set : m_layout.GetFirstColumnSet(), this);
}

void CQyUITreeListPane::RebuildHeader() {
  if (!GetSafeHwnd()) return;
  // Aligning can add image columns and change widths, so it has to precede the insertion of the
  // columns.
  m_layout.Align();
  // Filling the header makes it report changed items. The flag stops OnHeaderWidthsChanged from
  // copying the widths of a half-built header back into the sets.
  m_layout.m_rebuilding = true;
  if (CHeaderCtrl *header = GetHeaderCtrl())
    header->SendMessage(HDM_SETIMAGELIST, 0,
                        reinterpret_cast<LPARAM>(m_headerImages.GetSafeHandle()));
  m_layout.InsertCurrentColumns(this);
  m_layout.m_rebuilding = false;
}

int CQyUITreeListPane::textStart(const CQyUITreeListItem &item, int cellLeft) const {
  // Example: cellLeft 0 at indent level 2 gives 32 + 2 = 34, and 46 with glyphs; an icon adds its
  // width.
  int x = cellLeft + Item::kIndentWidth * item.GetIndentLevel() + Item::kLabelMargin;
  if (m_glyphsShown) x += Item::kGlyphWidth;
  CImageList *icons = m_treeList ? m_treeList->GetImageList() : nullptr;
  if (hasImage(icons, item.m_icon)) x += imageSize(icons->GetSafeHandle()).cx;
  return x;
}

// Fits a column to the siblings of the marked row's item, or of row 0's item when no row is
// marked. Items on other branches are not measured. The result is at least the width of the header
// and at least 10.
void CQyUITreeListPane::AutoSizeColumn(int column) {
  if (!GetSafeHwnd() || GetRowCount() == 0) return;
  CQyUITreeListColumnSet *set = m_layout.GetCurrentSet();
  if (!set) return;
  Column *previous = column > 0 ? set->GetAt(column - 1) : nullptr;
  int mark = GetSelectionMark();
  Item *item = GetRowItem(mark >= 0 ? mark : 0);
  int widest = 0;
  if (item) {
    // Goes back to the first sibling and then forwards, so siblings without a row are measured
    // too.
    BAcomposite *first = item;
    while (first->GetPrevSibling()) first = first->GetPrevSibling();
    for (BAcomposite *s = first; s; s = s->GetNextSibling()) {
      Item *sibling = static_cast<Item *>(s);
      const int images = sibling->m_columnSet ? sibling->m_columnSet->CountImageColumns() : 0;
      CString text;
      int width = 0;
      // Image columns measure no text.
      Column *own = set->GetAt(column);
      if (!own || own->m_kind == Column::kText) {
        // column counts over the whole set, but GetColumnText counts text columns: behind 2 image
        // columns, column 3 is text column 1.
        if (!sibling->GetColumnText(column - images, text)) text.Empty();
        width = GetStringWidth(text) + 10;
      }
      // A text column at the head or behind a column of another kind also holds indent, glyph and
      // icon, so their room is added to the text's.
      if (!previous || previous->m_kind != Column::kText) width += textStart(*sibling, 0);
      widest = std::max(widest, width);
    }
  }
  // The column is first set to the width its header needs, just to read that width back. Locking
  // the window keeps this interim width off the screen.
  LockWindowUpdate();
  SetColumnWidth(column, LVSCW_AUTOSIZE_USEHEADER);
  const int header = GetColumnWidth(column);
  const int width = std::max({widest, header, 10});
  if (Column *c = set->GetAt(column)) c->m_width = width;
  SetColumnWidth(column, width);
  UnlockWindowUpdate();
  Invalidate(TRUE);
}

// --- rows ---------------------------------------------------------------------------

int CQyUITreeListPane::GetRowCount() const { return GetSafeHwnd() ? GetItemCount() : 0; }

CQyUITreeListItem *CQyUITreeListPane::GetRowItem(int row) const {
  if (!GetSafeHwnd() || row < 0 || row >= GetItemCount()) return nullptr;
  const DWORD_PTR data = GetItemData(row);
  // Data of 0, which a row has while it is being deleted, comes out as null as well.
  return data == static_cast<DWORD_PTR>(-1) ? nullptr : reinterpret_cast<Item *>(data);
}

int CQyUITreeListPane::InsertRow(int row, CQyUITreeListItem *item) {
  // The kHasRow bit and m_rowHint can describe one row, so an item that already has one is
  // refused.
  if (!item || item->Has(Item::kHasRow) || !GetSafeHwnd()) return -1;
  LVITEMA lv{};
  lv.mask = LVIF_PARAM;
  // Clamped to 0 up to the row count: with 5 rows, -3 becomes 0 and 9 becomes 5, which appends.
  lv.iItem = std::max(0, std::min(row, GetItemCount()));
  lv.lParam = reinterpret_cast<LPARAM>(item);
  const int at = CListCtrl::InsertItem(&lv);
  if (at >= 0) {
    item->m_state |= Item::kHasRow;
    item->m_rowHint = at;
    // This reference belongs to the row; DeleteRow or releaseAllRows gives it back.
    item->AddReference();
  }
  return at;
}

int CQyUITreeListPane::AppendRow(CQyUITreeListItem *item) {
  if (!GetSafeHwnd()) return -1;
  return InsertRow(GetItemCount(), item);
}

int CQyUITreeListPane::DeleteRow(int row, CQyUITreeListItem *item) {
  // Nothing to delete counts as success (0); -1 is kept for a row that belongs to another item and
  // for a deletion the control refuses.
  if (row < 0 || !item || !item->Has(Item::kHasRow) || !GetSafeHwnd()) return 0;
  if (GetRowItem(row) != item) return -1;
  // Cleared before the deletion, so that whatever looks at the row meanwhile finds no item. A
  // refused deletion puts the pointer back.
  SetItemData(row, 0);
  if (!DeleteItem(row)) {
    SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
    return -1;
  }
  item->m_state &= ~Item::kHasRow;
  // This may be the last reference, so item must not be touched after it.
  item->Release();
  return 0;
}

int CQyUITreeListPane::DeleteRowOf(CQyUITreeListItem *item) {
  // An item without a row gives -1 here, which DeleteRow answers with 0.
  return DeleteRow(FindRow(item, 0, 1), item);
}

void CQyUITreeListPane::releaseAllRows() {
  const int count = GetItemCount();
  std::vector<Item *> items;
  items.reserve(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row)
    if (Item *item = GetRowItem(row)) {
      items.push_back(item);
      // The pointers are moved out of the control before any item is released, so no row is left
      // pointing at a deleted one.
      SetItemData(row, 0);
    }
  CListCtrl::DeleteAllItems();
  // Last row first: children's rows follow their parent's, and a child's
  // item may hold the last reference to a node whose record points at its
  // parent's record.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    (*it)->m_state &= ~Item::kHasRow;
    (*it)->Release();
  }
}

void CQyUITreeListPane::DeleteAllRows() {
  if (GetSafeHwnd()) releaseAllRows();
}

void CQyUITreeListPane::ClearPane() {
  DeleteAllRows();
  ShowColumnSet(nullptr);
}

int CQyUITreeListPane::FindRow(const CQyUITreeListItem *item, int start, int direction) const {
  if (!item || !item->Has(CQyUITreeListItem::kHasRow) || !GetSafeHwnd()) return -1;
  const int last = GetItemCount() - 1;
  if (start < 0) start = 0;
  const auto data = reinterpret_cast<DWORD_PTR>(item);
  // An item has one row at most: its last known row, when still its own and
  // within the range, is the answer without a walk (deleting a long list of
  // rows from the last found each by a walk from the top).
  const int hint = item->m_rowHint;
  // The row data is compared because rows above may have shifted. An item hinted at row 7 sits at
  // 6 once row 2 is gone; the hint then fails and the walk stores 6. A backward search from row 4
  // also passes over a hint of 7, as that lies outside its range.
  if (hint >= 0 && hint <= last && (direction >= 0 ? hint >= start : hint <= start) &&
      GetItemData(hint) == data)
    return hint;
  if (direction >= 0) {
    for (int row = start; row <= last; ++row)
      if (GetItemData(row) == data) return item->m_rowHint = row;
  } else {
    // A start past the end is pulled back to the last row. In an empty list last is -1 and the
    // loop does not run.
    for (int row = std::min(start, last); row >= 0; --row)
      if (GetItemData(row) == data) return item->m_rowHint = row;
  }
  return -1;
}

CQyUITreeListItem *CQyUITreeListPane::HitTestRow(int x, int y, int *rowOut, RECT *rectOut) const {
  if (rowOut) *rowOut = -1;
  if (rectOut) *rectOut = RECT{0, 0, 0, 0};
  if (!GetSafeHwnd()) return nullptr;
  const int top = GetTopIndex();
  const int count = GetItemCount();
  if (top < 0 || count == 0) return nullptr;
  // Begins at the topmost visible row and stops at the first one below y, so the cost depends on
  // the visible rows and not on the length of the list.
  for (int row = top; row < count; ++row) {
    RECT r;
    if (!GetItemRect(row, &r, LVIR_BOUNDS) || r.top > y) break;
    r.right = m_layout.m_maxTotalWidth;
    if (PtInRect(&r, POINT{x, y})) {
      if (rowOut) *rowOut = row;
      if (rectOut) *rectOut = r;
      return GetRowItem(row);
    }
  }
  return nullptr;
}

CQyUITreeListItem *CQyUITreeListPane::GetFocusedItem() const {
  if (!GetSafeHwnd()) return nullptr;
  // Without a focused row GetNextItem gives -1, which GetRowItem turns into null.
  return GetRowItem(GetNextItem(-1, LVNI_FOCUSED));
}

// Changes the control's selection state and leaves the item's kSelected bit alone; drawRow takes
// its colours from that bit.
int CQyUITreeListPane::SetRowSelected(int row, BOOL selected) {
  if (!GetSafeHwnd()) return -1;
  return SetItemState(row, selected ? LVIS_SELECTED : 0, LVIS_SELECTED) ? 0 : -1;
}

BOOL CQyUITreeListPane::HasFocus() const { return GetSafeHwnd() && ::GetFocus() == GetSafeHwnd(); }

void CQyUITreeListPane::LockRedraw() {
  // Locks nest: the first one turns redrawing off, and the unlock that brings the count back to 0
  // turns it on.
  if (m_lockCount == 0 && GetSafeHwnd()) SendMessage(WM_SETREDRAW, FALSE);
  ++m_lockCount;
}

void CQyUITreeListPane::UnlockRedraw() {
  if (m_lockCount > 0) --m_lockCount;
  if (m_lockCount == 0 && GetSafeHwnd()) SendMessage(WM_SETREDRAW, TRUE);
}

// --- drawing ------------------------------------------------------------------------

void CQyUITreeListPane::MeasureItem(LPMEASUREITEMSTRUCT measure) {
  // Only the font's metrics are wanted: a memory device context has the
  // screen's, without copying the screen as the screen's own does.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  // WM_GETFONT gives null when the control uses the system font, which a new device context
  // already has selected.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // Example: a text height of 13, no external leading and a row margin of 1 give 13 + 0 + 1 + 2 =
  // 16.
  measure->itemHeight = static_cast<UINT>(tm.tmHeight + tm.tmExternalLeading + 1 + 2 * m_rowMargin);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
}

CString CQyUITreeListPane::FitText(HDC dc, const CString &text, int available, UINT flags) {
  if (text.IsEmpty()) return text;
  const int full = textWidth(dc, text, text.GetLength(), flags);
  if (full <= available) return text;
  const int ellipsis = textWidth(dc, kEllipsis, static_cast<int>(strlen(kEllipsis)), flags);
  const int characters = utf8Length(text);
  // The average width gives a first guess that saves measuring from the full length down. With 20
  // characters in 100 pixels, 60 available and an ellipsis of 12, the average is 5 and the guess
  // (60 - 12) / 5 = 9. The loop then drops characters until prefix and ellipsis fit. The max calls
  // keep both divisors above 0.
  const int average = std::max(1, full / std::max(1, characters));
  int n = std::min(characters, (available - ellipsis) / average);
  while (n >= 0 && textWidth(dc, text, utf8Prefix(text, n), flags) + ellipsis > available) --n;
  // Without room for a single character the ellipsis is returned alone, even if it is wider than
  // available.
  if (n <= 0) return CString(kEllipsis);
  return text.Left(utf8Prefix(text, n)) + kEllipsis;
}

void CQyUITreeListPane::DrawItem(LPDRAWITEMSTRUCT draw) {
  const ULONG_PTR data = draw->itemData;
  // A row whose data was cleared for deletion may still be asked to draw; there is no item to draw
  // then.
  if (data == 0 || data == static_cast<ULONG_PTR>(-1)) return;
  Item *item = reinterpret_cast<Item *>(data);
  if (!item->Has(Item::kHasRow) || !item->m_columnSet) return;
  // drawRow changes the clip region and the colours of the caller's device context; restoring it
  // undoes both.
  const int saved = SaveDC(draw->hDC);
  drawRow(draw->hDC, static_cast<int>(draw->itemID), *item);
  RestoreDC(draw->hDC, saved);
}

void CQyUITreeListPane::drawRow(HDC dc, int row, CQyUITreeListItem &item) {
  const bool focused = (GetItemState(row, kAllStates) & LVIS_FOCUSED) != 0;
  const bool active = HasFocus() != FALSE;
  RECT label;
  if (!GetItemRect(row, &label, LVIR_LABEL)) return;
  OffsetRect(&label, -2, 0);
  RECT frame{kFrameEmptyLeft, label.top, kFrameEmptyRight, label.bottom};
  const bool selected = item.Has(Item::kSelected);
  const COLORREF background =
      GetSysColor(selected ? (active ? COLOR_HIGHLIGHT : COLOR_INACTIVEBORDER) : COLOR_WINDOW);
  const COLORREF foreground =
      GetSysColor(selected ? (active ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)
                           : (item.Has(Item::kSelectable) ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
  CImageList *glyphs = CQyUITreeList::GetGlyphImages();
  CImageList *icons = m_treeList ? m_treeList->GetImageList() : nullptr;
  const int height = label.bottom - label.top;
  // Also widens the focus frame. Image cells do not come through here, and text cells pass just
  // the part behind glyph and icon, so frame and selection colour begin at the text.
  auto fillCell = [&](const RECT &r) {
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    SetBkColor(dc, background);
    frame.left = std::min(frame.left, r.left);
    frame.right = std::max(frame.right, r.right);
  };
  // True at the head and again behind an image column: the next text column then carries indent,
  // glyph and icon.
  bool firstText = true;
  // Counts text columns for GetColumnText, while position counts every column for GetColumnImage.
  int textIndex = 0;
  int position = 0;
  int left = label.left;
  for (POSITION pos = item.m_columnSet->GetHeadPosition(); pos; ++position) {
    Column *column = item.m_columnSet->GetNextAt(pos);
    // Cells are laid end to end by the widths of the item's own set, which need not be the set
    // shown in the header.
    const RECT cell{left, label.top, left + column->m_width, label.bottom};
    left = cell.right;
    HRGN clip = CreateRectRgnIndirect(&cell);
    // SelectClipRgn works with a copy, so the region can be deleted at once. The clip keeps a wide
    // image or icon out of the next cell.
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    if (column->m_kind == Column::kImage) {
      const int image = item.GetColumnImage(position);
      if (hasImage(column->m_data, image)) {
        const SIZE size = imageSize(column->m_data->GetSafeHandle());
        // Centres the image: a 16 pixel image in a 24 pixel column gets dx 4. One larger than the
        // cell starts at the cell's corner and is clipped.
        const int dx = std::max(0, (column->m_width - size.cx) / 2);
        const int dy = std::max(0, (height - size.cy) / 2);
        drawImage(column->m_data->GetSafeHandle(), image, dc, cell.left + dx, cell.top + dy);
      }
      firstText = true;
    } else if (column->m_kind == Column::kText) {
      int x = cell.left;
      if (firstText) {
        x = cell.left + Item::kIndentWidth * item.GetIndentLevel() + Item::kLabelMargin;
        if (m_glyphsShown) {
          if (item.Has(Item::kExpandable) && glyphs && glyphs->GetSafeHandle()) {
            const SIZE size = imageSize(glyphs->GetSafeHandle());
            // Image 1 is the expanded glyph and 0 the collapsed one. IsExpanded can set the item's
            // kExpanded bit, so painting may change its state.
            drawImage(glyphs->GetSafeHandle(), item.IsExpanded() ? 1 : 0, dc, x,
                      cell.top + std::max(0, (height - size.cy) / 2));
          }
          // The room is taken even when the item has no glyph, so labels on the same level line
          // up.
          x += Item::kGlyphWidth;
        }
        if (item.m_icon > -1 && hasImage(icons, item.m_icon)) {
          const SIZE size = imageSize(icons->GetSafeHandle());
          drawImage(icons->GetSafeHandle(), item.m_icon, dc, x,
                    cell.top + std::max(0, (height - size.cy) / 2));
          x += size.cx + 2;
        }
      }
      fillCell(RECT{x, cell.top, cell.right, cell.bottom});
      SetTextColor(dc, foreground);
      CString text;
      if (!item.GetColumnText(textIndex, text)) text.Empty();
      ++textIndex;
      const UINT flags = kCellFlags | alignFlag(column->m_format);
      RECT textRect{x + 1, cell.top, cell.right - 1, cell.bottom};
      const CString shown = FitText(dc, text, cell.right - (x + 1), flags);
      DrawTextA(dc, shown, shown.GetLength(), &textRect, flags);
      firstText = false;
    } else {
      fillCell(cell);
    }
  }
  // The clip of the last cell must go first, because the frame can span several cells. If no cell
  // was filled, left is still greater than right and no frame is drawn.
  SelectClipRgn(dc, nullptr);
  if (frame.left < frame.right && focused && active) DrawFocusRect(dc, &frame);
}

// --- title tip ----------------------------------------------------------------------

void CQyUITreeListPane::ShowTitleTipAt(int x, int y) {
  if (!m_titleTip.GetSafeHwnd()) return;
  int row = -1;
  RECT rowRect{};
  Item *item = HitTestRow(x, y, &row, &rowRect);
  if (!item || !item->m_columnSet) return;
  CQyUITreeListColumnSet &set = *item->m_columnSet;
  int left = rowRect.left;
  int index = 0;
  Column *column = nullptr;
  Column *previous = nullptr;
  // Leaves left at the left edge of the column under x and previous at the column before it;
  // column stays null for a point behind the last one.
  for (POSITION pos = set.GetHeadPosition(); pos; ++index) {
    Column *c = set.GetNextAt(pos);
    if (x >= left && x < left + c->m_width) {
      column = c;
      break;
    }
    left += c->m_width;
    previous = c;
  }
  if (!column || column->m_kind != Column::kText) return;
  CString text;
  if (!item->GetColumnText(index - set.CountImageColumns(), text) || text.IsEmpty()) return;
  RECT cell{left, rowRect.top, left + column->m_width, rowRect.bottom};
  // Cuts indent, glyph and icon off the cell, so that pointing at them shows no tip and the tip
  // starts where the text does.
  if (!previous || previous->m_kind != Column::kText) cell.left = textStart(*item, cell.left);
  if (!PtInRect(&cell, POINT{x, y})) return;
  if (index == 0) cell.left -= 2;
  RECT client;
  GetClientRect(&client);
  cell.right = std::min(cell.right, client.right);
  COLORREF bk = GetSysColor(COLOR_WINDOW);
  COLORREF fg = GetSysColor(COLOR_WINDOWTEXT);
  // The tip lies over the cell, so it takes the colours drawRow uses for a selected row.
  if (item->Has(Item::kSelected)) {
    const bool active = HasFocus() != FALSE;
    bk = GetSysColor(active ? COLOR_HIGHLIGHT : COLOR_INACTIVEBORDER);
    fg = GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  }
  m_titleTip.SetBkColor(bk);
  m_titleTip.SetTextColor(fg);
  if (cell.right - cell.left > 1) m_titleTip.Show(cell, text, 0);
}

// --- input --------------------------------------------------------------------------

void CQyUITreeListPane::OnLButtonDown(UINT flags, CPoint point) {
  SetFocus();
  if (!(flags & MK_CONTROL) && m_treeList)
    m_treeList->OnPaneButtonDown(m_paneIndex, flags, point.x, point.y);
  // The tree-list's handler may have destroyed this window, in which case neither the tip nor the
  // control can be used.
  if (!GetSafeHwnd()) return;
  ShowTitleTipAt(point.x, point.y);
  Default();
}

void CQyUITreeListPane::OnMouseMove(UINT flags, CPoint point) {
  // flags is 0 when no mouse button, Shift or Ctrl is held, so dragging brings up no tip.
  if (flags == 0) ShowTitleTipAt(point.x, point.y);
  Default();
}

void CQyUITreeListPane::OnLButtonDblClk(UINT flags, CPoint point) {
  SetFocus();
  if (m_treeList) m_treeList->OnPaneDoubleClick(m_paneIndex, flags, point.x, point.y);
  if (GetSafeHwnd()) Default();
}

void CQyUITreeListPane::OnRButtonDown(UINT flags, CPoint point) {
  SetFocus();
  if (m_treeList) m_treeList->OnPaneRightButtonDown(m_paneIndex, flags, point.x, point.y);
  if (GetSafeHwnd()) Default();
}

void CQyUITreeListPane::OnContextMenu(CWnd *, CPoint point) {
  SetFocus();
  // From the keyboard (Shift+F10, the Menu key): no point, the focused row.
  const bool keyboard = point.x == -1 && point.y == -1;
  POINT client = point;
  if (keyboard) {
    const int row = GetNextItem(-1, LVNI_FOCUSED);
    RECT bounds{};
    CQyUITreeListItem *item = row >= 0 ? GetRowItem(row) : nullptr;
    // Without a focused row there is nothing to open a menu for. Otherwise x moves right from the
    // row's edge until HitTestLabel accepts it, or stops at the right edge.
    if (!item || !GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    // The first point of the row's label.
    client = POINT{bounds.left, (bounds.top + bounds.bottom) / 2};
    while (client.x < bounds.right && !item->HitTestLabel(client.x, client.y, bounds)) ++client.x;
  } else {
    // The message brings screen coordinates, whereas the tree-list gets client coordinates from
    // the button handlers as well.
    ScreenToClient(&client);
  }
  if (m_treeList) m_treeList->OnPaneContextMenu(m_paneIndex, client.x, client.y);
  if (GetSafeHwnd() && !keyboard) Default();
}

void CQyUITreeListPane::OnKeyDown(UINT key, UINT, UINT) {
  if (m_titleTip.GetSafeHwnd()) m_titleTip.ShowWindow(SW_HIDE);
  // The control handles the key first, so the focused row read next is the one the key has moved
  // to.
  Default();
  const int row = GetNextItem(-1, LVNI_FOCUSED);
  RECT bounds;
  if (row < 0 || !GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
  Item *item = GetRowItem(row);
  if (!item || !m_treeList) return;
  // The calls below can delete the item; the hold keeps it valid until the handler returns.
  CQyUITreeListItemHold hold(item);
  LockRedraw();
  InvalidateRect(&bounds, FALSE);
  const bool shift = keyDown(VK_SHIFT);
  const bool ctrl = keyDown(VK_CONTROL);
  const bool alt = keyDown(VK_MENU);
  // VkKeyScanA puts the key in the low byte and the Shift state it needs in the high byte.
  // Dropping the latter lets the key that types the sign on the current layout work with or
  // without Shift.
  const UINT plusKey = LOBYTE(VkKeyScanA('+'));
  const UINT minusKey = LOBYTE(VkKeyScanA('-'));
  CQyUITreeList &tree = *m_treeList;
  switch (key) {
    case VK_SPACE:
      tree.SelectItem(item, ctrl ? CQyUITreeList::kToggle : CQyUITreeList::kSet);
      break;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:  // the row the focus moved to is chosen, as with the arrows
    case VK_END:
      // With Ctrl alone the focus moves and the selection stays, so that Ctrl+Space can then
      // toggle a distant row.
      if (shift)
        tree.SelectItem(item, CQyUITreeList::kSet);
      else if (!ctrl)
        tree.SelectOnlyAt(item, row, nullptr);
      break;
    case VK_ADD:
      tree.RequestExpand(item);
      break;
    case VK_SUBTRACT:
      tree.RequestCollapse(item);
      break;
    case VK_DELETE:
      if (!shift && !ctrl && !alt) tree.NotifyDeleteKey(item);
      break;
    case 'A':
      if (ctrl && !shift && !alt) tree.SelectAllAtLevel(item);
      break;
    case VK_F5:
      if (!shift && !ctrl && !alt) tree.OnRefreshKey(item);
      break;
    default:
      // These codes depend on the keyboard layout and are known at run time, so they cannot be
      // case labels. VK_ADD and VK_SUBTRACT above are the keys of the numeric pad.
      if (key == plusKey)
        tree.RequestExpand(item);
      else if (key == minusKey)
        tree.RequestCollapse(item);
      break;
  }
  // The early returns lie before LockRedraw and each case ends in a break, so the lock is matched
  // here.
  UnlockRedraw();
}

BOOL CQyUITreeListPane::PreTranslateMessage(MSG *msg) {
  // Alt+Enter arrives as a WM_SYSCHAR with character 13 and the Alt bit set.
  if (msg->message == WM_SYSCHAR && msg->wParam == kEnterChar && (msg->lParam & kAltContext)) {
    Item *item = GetFocusedItem();
    if (item && m_treeList) m_treeList->OnPropertiesKey(item);
    // Taken as handled even when no row has the focus, so the key goes no further.
    return TRUE;
  }
  return CListCtrl::PreTranslateMessage(msg);
}

void CQyUITreeListPane::OnSetFocus(CWnd *) {
  Default();
  // The focus decides the colours of selected rows and whether the focus frame is drawn, so the
  // whole pane is repainted at once.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CQyUITreeListPane::OnKillFocus(CWnd *) {
  if (m_titleTip.GetSafeHwnd()) m_titleTip.ShowWindow(SW_HIDE);
  Default();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CQyUITreeListPane::OnDestroy() {
  if (m_titleTip.GetSafeHwnd()) m_titleTip.DestroyWindow();
  // Called before the base class handles the message, while the window and its row data still
  // exist.
  if (m_treeList) m_treeList->OnPaneDestroyed(m_paneIndex);
  CListCtrl::OnDestroy();
}

LRESULT CQyUITreeListPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFONT) {
    // The base class goes first, so that the control already has the new font when MeasureItem
    // asks for it.
    const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
    RECT r;
    GetWindowRect(&r);
    // An owner-drawn list view asks for its row height again on WM_WINDOWPOSCHANGED. One is sent
    // with the present size, and no window moves.
    WINDOWPOS pos{GetSafeHwnd(),
                  nullptr,
                  0,
                  0,
                  r.right - r.left,
                  r.bottom - r.top,
                  SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER};
    SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return result;
  }
  return CListCtrl::WindowProc(message, wParam, lParam);
}

// --- header -------------------------------------------------------------------------

int CQyUITreeListPane::headerItemAt(POINT screen) const {
  CHeaderCtrl *header = GetHeaderCtrl();
  if (!header || !header->GetSafeHwnd()) return -1;
  // screen is passed by value, so converting it leaves the caller's point as it was.
  header->ScreenToClient(&screen);
  const int count = header->GetItemCount();
  for (int i = 0; i < count; ++i) {
    RECT r;
    if (header->GetItemRect(i, &r) && PtInRect(&r, screen)) return i;
  }
  return -1;
}

BOOL CQyUITreeListPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *nm = reinterpret_cast<const NMHDR *>(lParam);
  // The list view's header has control id 0. Notifications from other controls, or those that come
  // before a tree-list is attached, go to the base class.
  if (wParam != 0 || !nm || !m_treeList) return CListCtrl::OnNotify(wParam, lParam, result);
  CQyUITreeListColumnSet *set = m_layout.GetCurrentSet();
  const DWORD position = GetMessagePos();
  // The macros keep the sign, which matters on a monitor left of or above the primary one, where
  // coordinates are negative.
  const POINT screen{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
  switch (nm->code) {
    case HDN_DIVIDERDBLCLICK:
      m_treeList->NotifyDividerDoubleClick(set, reinterpret_cast<const NMHEADERA *>(lParam)->iItem);
      if (result) *result = 0;
      // Returning here keeps the control from sizing the column itself, so the tree-list decides
      // what a double click on a divider does.
      return TRUE;
    case HDN_ITEMCLICK:
      m_treeList->NotifyHeaderClick(set, headerItemAt(screen), screen);
      break;
    case HDN_ITEMCHANGED:
      // The sets must take over the header's widths before the repaint, as drawRow reads widths
      // from the sets. During RebuildHeader the layout ignores this call, but the repaint and the
      // notification still happen.
      m_layout.OnHeaderWidthsChanged(this);
      Invalidate(TRUE);
      m_treeList->NotifyColumnsChanged(set);
      break;
    case NM_RCLICK:
      m_treeList->NotifyHeaderRightClick(set, headerItemAt(screen), screen);
      break;
    default:
      break;
  }
  return CListCtrl::OnNotify(wParam, lParam, result);
}
