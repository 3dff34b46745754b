/*
 * Implements a report-view list that paints its own rows, with optional colours per row and a
 * highlight that can run to the client edge, and shows a tip over the cell under the mouse.
 * WindowProc keeps copies of the control's colours as they are set, and DrawItem and the tip read
 * them. Mouse and key handlers let the control act first through Default, then update the tip and
 * notify the parent. Cell lookups take a column's display position, which differs from its index
 * once the user drags headers.
 */
#include "ui/QyUIlistCtrlEx.h"

#include <algorithm>

#include "platform/win/controls/commctrl.h"
#include "platform/win/display/metrics.h"

namespace {

// Asks for the whole low word of the state, including the overlay index in bits 8 to 11 and the
// state image in bits 12 to 15, both of which DrawItem needs.
constexpr UINT kAllStates = 0xFFFF;
constexpr UINT kCellFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
// The style bit that PreCreateWindow clears (the small-icon view).
constexpr DWORD kSmallIconView = 0x2;
constexpr int kTipLeftShift = 2;
constexpr int kTipTopShift = 1;

// A negative GetKeyState result means the key is down.
bool altDown() { return GetKeyState(VK_LMENU) < 0 || GetKeyState(VK_RMENU) < 0; }

}  // namespace

IMPLEMENT_DYNCREATE(CListCtrlEx, CListCtrl)

BEGIN_MESSAGE_MAP(CListCtrlEx, CListCtrl)
ON_WM_PAINT()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CListCtrlEx::CListCtrlEx()
    : m_textColour(GetSysColor(COLOR_WINDOWTEXT)),
      m_textBkColour(GetSysColor(COLOR_WINDOW)),
      m_bkColour(GetSysColor(COLOR_WINDOW)) {}

CListCtrlEx::~CListCtrlEx() = default;

BOOL CListCtrlEx::PreCreateWindow(CREATESTRUCT &cs) {
  // The view type is a two-bit number, not separate flags: adding report (1) to small icon (2)
  // would give 3, the list view, so bit 2 has to go first.
  cs.style = (cs.style & ~kSmallIconView) | LVS_REPORT | LVS_OWNERDRAWFIXED;
  m_rowFlags |= kOwnerDrawRows;
  return CListCtrl::PreCreateWindow(cs);
}

void CListCtrlEx::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  // This runs for newly created and for subclassed controls alike, so the tip exists either way;
  // the handle test prevents a second one.
  if (!m_titleTip.GetSafeHwnd() && m_titleTip.Create(this))
    m_titleTip.SetBackgroundBrush(GetSysColorBrush(COLOR_HIGHLIGHT));
}

void CListCtrlEx::OnDestroy() {
  if (m_titleTip.GetSafeHwnd()) m_titleTip.DestroyWindow();
  CListCtrl::OnDestroy();
}

bool CListCtrlEx::ownerDrawReport() const {
  const DWORD style = GetStyle();
  return (style & LVS_TYPEMASK) == LVS_REPORT && (m_rowFlags & kOwnerDrawRows);
}

BOOL CListCtrlEx::SetOwnerDrawRows(UINT flags) {
  LockWindowUpdate();
  m_rowFlags = flags;
  const DWORD before = GetStyle();
  if (flags & kOwnerDrawRows)
    ModifyStyle(0, LVS_OWNERDRAWFIXED);
  else
    ModifyStyle(LVS_OWNERDRAWFIXED, 0);
  // Only a change of the owner-draw style counts: switching just the row colour flags returns
  // FALSE and invalidates nothing here.
  const bool changed = GetStyle() != before;
  if (changed && (GetStyle() & LVS_TYPEMASK) == LVS_REPORT) Invalidate(TRUE);
  UnlockWindowUpdate();
  return changed ? TRUE : FALSE;
}

LRESULT CListCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The values are only copied; the message still goes on to the control, which keeps its own
  // colours in step.
  switch (message) {
    case LVM_SETTEXTCOLOR:
      m_textColour = static_cast<COLORREF>(lParam);
      break;
    case LVM_SETTEXTBKCOLOR:
      m_textBkColour = static_cast<COLORREF>(lParam);
      break;
    case LVM_SETBKCOLOR:
      m_bkColour = static_cast<COLORREF>(lParam);
      break;
    default:
      break;
  }
  return CListCtrl::WindowProc(message, wParam, lParam);
}

// --- painting -----------------------------------------------------------------------

void CListCtrlEx::DrawItem(LPDRAWITEMSTRUCT draw) {
  HDC dc = draw->hDC;
  const int row = static_cast<int>(draw->itemID);
  const int saved = SaveDC(dc);
  LVITEMA lv{};
  lv.mask = LVIF_IMAGE | LVIF_STATE;
  lv.iItem = row;
  lv.stateMask = kAllStates;
  SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&lv));
  const bool focus = ::GetFocus() == GetSafeHwnd();
  // A selected row loses its highlight when the list loses the focus, unless LVS_SHOWSELALWAYS is
  // set; a drop target is highlighted regardless.
  const bool highlighted =
      (lv.state & LVIS_DROPHILITED) ||
      ((lv.state & LVIS_SELECTED) && (focus || (GetStyle() & LVS_SHOWSELALWAYS)));
  RECT bounds{}, label{}, icon{};
  GetItemRect(row, &bounds, LVIR_BOUNDS);
  GetItemRect(row, &label, LVIR_LABEL);
  GetItemRect(row, &icon, LVIR_ICON);
  RECT cell = bounds;
  const CString text = GetItemText(row, 0);
  SIZE blank{};
  GetTextExtentPoint32A(dc, " ", 1, &blank);
  const int inset = 2 * blank.cx;
  RECT fill = bounds;
  // The fill starts at the label, so the state image and icon to its left get no background from
  // here.
  fill.left = label.left;
  RECT client;
  GetClientRect(&client);
  if (m_fullWidthHighlight && fill.right < client.right) fill.right = client.right;
  COLORREF fillColour = m_textBkColour;
  // The colour table may be shorter than the list; rows beyond its end use the default colours. A
  // highlight takes precedence over both row colours.
  const bool hasEntry = row >= 0 && static_cast<size_t>(row) < m_rowColours.size();
  if (highlighted) {
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    fillColour = GetSysColor(COLOR_HIGHLIGHT);
  } else if (hasEntry) {
    if (m_rowFlags & kRowTextColour) SetTextColor(dc, m_rowColours[row].first);
    if (m_rowFlags & kRowBackColour) fillColour = m_rowColours[row].second;
  }
  HBRUSH brush = CreateSolidBrush(fillColour);
  FillRect(dc, &fill, brush);
  DeleteObject(brush);
  if (lv.state & LVIS_STATEIMAGEMASK) {
    HIMAGELIST states = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_STATE));
    // State images are numbered from 1, with 0 meaning none: state 0x2000 gives 2 - 1 = 1, the
    // second image of the list.
    const int image = static_cast<int>((lv.state & LVIS_STATEIMAGEMASK) >> 12) - 1;
    if (states) ImageList_Draw(states, image, dc, bounds.left, bounds.top, ILD_TRANSPARENT);
  }
  // The overlay bits of the item state sit where ImageList_Draw expects its overlay index, so they
  // are passed on unshifted.
  if (HIMAGELIST small = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL)))
    ImageList_Draw(
        small, lv.iImage, dc, icon.left, icon.top,
        ILD_TRANSPARENT | (lv.state & LVIS_OVERLAYMASK) | (highlighted ? ILD_SELECTED : 0));
  RECT labelText = label;
  // The first column is indented less than the others: with a 3-pixel blank, inset is 6, so the
  // label text starts 2 pixels in and ends 3 before the edge, while other cells keep 6 on both
  // sides.
  labelText.left += inset / 2 - 1;
  labelText.right -= inset / 2;
  DrawTextA(dc, text, text.GetLength(), &labelText, kCellFlags);
  // The other columns in index order.
  cell.left = bounds.left + GetColumnWidth(0);
  // There is no column count here; the loop ends when LVM_GETCOLUMN fails. With bounds.left 0 and
  // widths 100, 60 and 80, column 1 spans 100 to 160 and column 2 spans 160 to 240.
  for (int column = 1;; ++column) {
    LVCOLUMNA info{};
    info.mask = LVCF_FMT | LVCF_WIDTH;
    if (!SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info)))
      break;
    cell.right = cell.left + info.cx;
    const CString sub = GetItemText(row, column);
    RECT r{cell.left + inset, cell.top, cell.right - inset, cell.bottom};
    UINT align = 0;
    if ((info.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT) align = DT_RIGHT;
    if ((info.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER) align = DT_CENTER;
    DrawTextA(dc, sub, sub.GetLength(), &r, kCellFlags | align);
    cell.left = cell.right;
  }
  if ((lv.state & LVIS_FOCUSED) && focus) DrawFocusRect(dc, &fill);
  RestoreDC(dc, saved);
}

void CListCtrlEx::OnPaint() {
  // When the columns end short of the client edge, the update area is widened to cover the strip
  // beside them, where the long highlight is drawn. With first.right 240, client.right 300 and a
  // clip box starting at 250, the box becomes 239 to 300.
  if (m_fullWidthHighlight && ownerDrawReport() && GetItemCount() > 0) {
    RECT first{}, client;
    GetClientRect(&client);
    if (GetItemRect(0, &first, LVIR_BOUNDS) && first.right < client.right) {
      CPaintDC dc(this);
      RECT box{};
      GetClipBox(dc.m_hDC, &box);
      if (first.right - 1 < box.left) box.left = first.right - 1;
      box.right = client.right;
      // Constructing the CPaintDC has validated the old update region, so the wider box must be
      // invalidated again or Default would find nothing to paint.
      InvalidateRect(&box, FALSE);
    }
  }
  Default();
}

void CListCtrlEx::RepaintSelectedItems() {
  auto repaint = [&](int row) {
    RECT bounds{}, label{};
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS) || !GetItemRect(row, &label, LVIR_LABEL)) return;
    bounds.left = label.left;
    InvalidateRect(&bounds, FALSE);
  };
  const int focused = GetNextItem(-1, LVNI_FOCUSED);
  if (focused >= 0) repaint(focused);
  // With LVS_SHOWSELALWAYS the selection looks the same with and without focus, so the focused
  // row, which gains or loses its focus rectangle, is enough.
  if (!(GetStyle() & LVS_SHOWSELALWAYS))
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED))
      repaint(row);
  UpdateWindow();
}

void CListCtrlEx::OnSetFocus(CWnd *) {
  Default();
  if (ownerDrawReport()) RepaintSelectedItems();
}

void CListCtrlEx::OnKillFocus(CWnd *next) {
  Default();
  if (m_titleTip.GetSafeHwnd()) m_titleTip.ShowWindow(SW_HIDE);
  // The label editor is the list's own child: its focus keeps the rows.
  const bool toOwnChild = next && ::IsChild(GetSafeHwnd(), next->GetSafeHwnd());
  if (!toOwnChild && ownerDrawReport()) RepaintSelectedItems();
}

// --- columns and cells --------------------------------------------------------------

void CListCtrlEx::AutoSizeColumns(int column) {
  SendMessage(WM_SETREDRAW, FALSE);
  const int first = column < 0 ? 0 : column;
  // Without a header the count is 0, so last is -1 and the loop does not run.
  const int last = column < 0 ? headerCount() - 1 : column;
  for (int c = first; c <= last; ++c) {
    SetColumnWidth(c, LVSCW_AUTOSIZE);
    // Each automatic width is applied and read back to measure it, with redraw off to hide the
    // steps. Content 40 and header 65 give 65, or kMinColumnWidth if that is larger.
    const int content = GetColumnWidth(c);
    SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
    const int header = GetColumnWidth(c);
    const int wider = std::max(content, header);
    SetColumnWidth(c, wider < kMinColumnWidth ? kMinColumnWidth : wider);
  }
  SendMessage(WM_SETREDRAW, TRUE);
  Invalidate(TRUE);
}

int CListCtrlEx::headerCount() const {
  CHeaderCtrl *header = GetHeaderCtrl();
  return header && header->GetSafeHwnd() ? header->GetItemCount() : 0;
}

int CListCtrlEx::orderOf(int index) const {
  CHeaderCtrl *header = GetHeaderCtrl();
  HDITEMA item{};
  item.mask = HDI_ORDER;
  // The -1 for a failed query matches no valid position, so the searches below pass over that
  // column.
  return header && header->GetItem(index, &item) ? item.iOrder : -1;
}

int CListCtrlEx::GetColumnWidthByOrder(int position) const {
  const int count = headerCount();
  for (int i = 0; i < count; ++i)
    if (orderOf(i) == position) return GetColumnWidth(i);
  return 0;
}

CString CListCtrlEx::GetCellText(int row, int position) const {
  const int count = headerCount();
  for (int i = 0; i < count; ++i)
    if (orderOf(i) == position) return GetItemText(row, i);
  return CString();
}

BOOL CListCtrlEx::CellFromPoint(CPoint point, int *row, int *position) const {
  if ((GetStyle() & LVS_TYPEMASK) != LVS_REPORT) return FALSE;
  LVHITTESTINFO hit{};
  hit.pt = point;
  const int found = HitTest(&hit);
  RECT client;
  GetClientRect(&client);
  int remaining = point.x - client.left;
  int at = -1;
  const int count = headerCount();
  for (int p = 0; p < count; ++p) {
    // Subtracts widths from left to right until the point falls inside a column: x 130 with widths
    // 100 and 60 leaves 30, then -30, so the position is 1. A point past the last column leaves at
    // -1, and the outputs stay untouched.
    remaining -= GetColumnWidthByOrder(p);
    if (remaining < 0) {
      at = p;
      break;
    }
  }
  if (found < 0 || at < 0) return FALSE;
  if (row) *row = found;
  if (position) *position = at;
  return TRUE;
}

RECT CListCtrlEx::GetCellRect(int row, int position) const {
  RECT r{0, 0, 0, 0};
  if ((GetStyle() & LVS_TYPEMASK) != LVS_REPORT || !GetItemRect(row, &r, LVIR_BOUNDS))
    return RECT{0, 0, 0, 0};
  for (int p = 0; p < position; ++p) r.left += GetColumnWidthByOrder(p);
  RECT client;
  GetClientRect(&client);
  // The cell is cut at the client edge: starting at 100 with width 60 and a client 150 wide, it
  // ends at 150, not 160.
  r.right = std::min(r.left + GetColumnWidthByOrder(position), client.right);
  return r;
}

// --- title tip and input ------------------------------------------------------------

void CListCtrlEx::ShowTitleTip(CPoint point) {
  int row = -1, position = -1;
  if (!m_titleTip.GetSafeHwnd() || !CellFromPoint(point, &row, &position)) return;
  RECT cell = GetCellRect(row, position);
  if (position == 0) cell.left -= kTipLeftShift;
  cell.top -= kTipTopShift;
  // The tip takes the colours of the row's selection state.
  if (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) {
    m_titleTip.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    m_titleTip.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    m_titleTip.SetBkColor(m_textBkColour);
    m_titleTip.SetTextColor(m_textColour);
  }
  m_titleTip.Show(cell, GetCellText(row, position), kTipTextOffset);
}

void CListCtrlEx::NotifyParent() {
  CWnd *parent = GetParent();
  if (!parent || !parent->GetSafeHwnd()) return;
  NMHDR nm{};
  nm.hwndFrom = GetSafeHwnd();
  nm.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  nm.code = kNotifyParent;
  // SendMessage returns only after the parent has handled the notification, so the header can live
  // on the stack. It carries no row; the parent has to ask the list.
  parent->SendMessage(WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void CListCtrlEx::OnMouseMove(UINT flags, CPoint point) {
  // Zero flags mean that no mouse button, Ctrl or Shift is held, so dragging does not bring up the
  // tip.
  if (flags == 0) ShowTitleTip(point);
  Default();
}

void CListCtrlEx::OnLButtonDown(UINT, CPoint point) {
  if (altDown()) {
    int row = -1, position = -1;
    if (CellFromPoint(point, &row, &position)) {
      SetFocus();
      // Label editing needs the list to have the focus, and posting starts it after this click is
      // finished. The click never reaches Default, so the control does not process it as a
      // selection.
      PostMessage(LVM_EDITLABEL, static_cast<WPARAM>(row));
    }
    return;
  }
  const HWND self = GetSafeHwnd();
  Default();
  // Default can notify the parent, whose handler may destroy the list; the saved handle allows
  // that to be checked without touching the object.
  if (!::IsWindow(self)) return;
  ShowTitleTip(point);
  NotifyParent();
}

void CListCtrlEx::OnKeyDown(UINT, UINT, UINT) {
  const HWND self = GetSafeHwnd();
  Default();
  if (!::IsWindow(self)) return;
  if (m_titleTip.GetSafeHwnd()) m_titleTip.ShowWindow(SW_HIDE);
  // Sent after Default, so the parent sees the selection as the key left it.
  NotifyParent();
}
