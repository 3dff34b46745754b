// The list view in report view: rows of cells under a header (child id 0),
// owner-drawn fixed rows or cells drawn by the control, focus and
// selection moved by clicks and keys with the selection mark following,
// scrolling by rows, notices for clicks, state changes and deletions.
// Other views are laid out as the report view. Labels can be edited in
// place.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/win/controls/control.h"
#include "platform/win/controls/listrows.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

// Runs the list from one ListView record per window: proc passes each message to dispatch, then
// has updateBars fit the scroll bars after messages that can change the extent. The header child
// is the authority on the columns' number, widths and order, while rows, formats and scroll
// position live in the record. Clicks and keys end in setState, which tells the parent before and
// after a change. Notices run the parent's code in the middle of an operation, so several paths
// check the window or the row index again afterwards.
constexpr int kCellMargin = 6;  // text inset in a cell, each side
constexpr int kRowExtra = 2;    // row height beyond the text's
constexpr UINT kHeaderId = 0;   // the header's child id
// A click opens the label editor only on a row that has both of these bits.
constexpr UINT kSelectable = LVIS_FOCUSED | LVIS_SELECTED;
constexpr int kHScrollLine = 8;  // pixels a horizontal arrow step moves

struct Row {
  // May be shorter than the number of columns: setItem lengthens it on demand and cellText reads a
  // missing cell as empty.
  std::vector<std::string> cells;  // by sub-item
  UINT state = 0;
  int image = -1;
  LPARAM lParam = 0;
};

struct ListView {
  HWND header = nullptr;
  // Deleting all rows goes from the first: a deque lets 100,000 rows go in
  // linear time.
  std::deque<Row> rows;
  // Has one entry per header column, so inserting or deleting a column must change both together;
  // LVM_DELETECOLUMN and LVM_SETCOLUMNA index it after checking only the header's count.
  std::vector<int> columnFmt;  // by sub-item
  int top = 0;                 // the first row shown
  int xOffset = 0;             // pixels scrolled to the left
  bool updatingBars = false;   // showing a bar resizes the client area
  bool redraw = true;          // WM_SETREDRAW: off, the bars wait until it is on again
  bool barsStale = false;      // rows or columns changed while redraw was off
  int rowHeight = 0;
  int mark = -1;  // the selection mark
  // How many rows are selected and focused: selecting one row of a long
  // list need not visit the others when none of them is.
  int selectedRows = 0, focusedRows = 0;
  DWORD exStyle = 0;
  HFONT font = nullptr;
  // Indexed by the LVSIL_ values. WM_DESTROY destroys the lists held here unless the style has
  // LVS_SHAREIMAGELISTS.
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  COLORREF text = CLR_DEFAULT, textBk = CLR_DEFAULT, bk = CLR_DEFAULT;
  bool focused = false;
  // Set when detectDrag stops waiting before the release comes; the button-up case then finishes
  // the click. Losing the capture clears it, so a press taken over by another window gives no
  // click.
  bool pendingClick = false;  // a press whose release was not yet seen
  UINT pendingButton = 0;
  bool destroying = false;
  // Label editing: the editor, a child edit over the label of row `editing`.
  HWND editor = nullptr;
  // Follows its row as others are inserted or deleted, and is -1 when there is no such row any
  // more.
  int editing = -1;
  // Guards against nesting: endEdit moves the focus, and the editor's EN_KILLFOCUS would call
  // endEdit again.
  bool endingEdit = false;
  int editOnTimer = -1;  // LVS_EDITLABELS: the row a click asked to edit
};

int count(const ListView *lv) { return static_cast<int>(lv->rows.size()); }

// Every change to a stored row's state must pass here, or the two counts drift from the rows. Each
// count moves by the difference between the new and old bit: selecting an unselected row adds 1,
// selecting it again adds 0.
void setRowState(ListView *lv, Row &row, UINT now) {
  lv->selectedRows += int((now & LVIS_SELECTED) != 0) - int((row.state & LVIS_SELECTED) != 0);
  lv->focusedRows += int((now & LVIS_FOCUSED) != 0) - int((row.state & LVIS_FOCUSED) != 0);
  row.state = now;
}

void eraseRow(ListView *lv, int i) {
  // Clearing the state first takes the row out of the selected and focused counts while it can
  // still be read.
  setRowState(lv, lv->rows[static_cast<size_t>(i)], 0);
  lv->rows.erase(lv->rows.begin() + i);
}

// Whether a row other than keep holds all of bit among the n rows that do.
bool othersHold(const ListView *lv, int keep, UINT bit, int n) {
  if (n == 0) return false;
  // The row to keep is itself one of the n when it has the bit. With n = 1 and keep selected the
  // answer is false, so the loops in selectOnly and setState stop without visiting the rest.
  const bool kept = keep >= 0 && keep < count(lv) && (lv->rows[size_t(keep)].state & bit);
  return n > int(kept);
}
bool valid(const ListView *lv, int i) { return i >= 0 && i < count(lv); }
int columns(HWND wnd, const ListView *lv) {
  (void)wnd;
  // The header is asked each time, so no second count can disagree with it. A column's index in
  // the header is its sub-item number, whatever the display order.
  return static_cast<int>(SendMessageA(lv->header, HDM_GETITEMCOUNT, 0, 0));
}

int headerHeight(const ListView *lv) {
  // A hidden header takes no room, so the rows start at the top of the client area.
  if (!IsWindowVisible(lv->header)) return 0;
  RECT r;
  GetWindowRect(lv->header, &r);
  return r.bottom - r.top;
}

int textHeight(HWND wnd, const ListView *lv) {
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, fontOr(lv->font));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  return tm.tmHeight;
}

int stringWidth(HWND wnd, const ListView *lv, const std::string &s) {
  return textWidth(wnd, lv->font, s);
}

int smallIconWidth(const ListView *lv) {
  int cx = 0, cy = 0;
  if (lv->images[LVSIL_SMALL]) ImageList_GetIconSize(lv->images[LVSIL_SMALL], &cx, &cy);
  return cx;
}

// Owner-drawn fixed rows ask their parent; others fit text and small icons.
void measureRows(HWND wnd, ListView *lv) {
  // Starts from the text and lets a small icon raise it: a 13 pixel font gives 15, and a 16 pixel
  // icon makes that 17.
  int h = textHeight(wnd, lv) + kRowExtra;
  int cx = 0, cy = 0;
  if (lv->images[LVSIL_SMALL] && ImageList_GetIconSize(lv->images[LVSIL_SMALL], &cx, &cy))
    h = std::max(h, cy + 1);
  if (styleOf(wnd) & LVS_OWNERDRAWFIXED) {
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ODT_LISTVIEW;
    mi.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
    // The measured height goes in as the default, so a parent that ignores the message leaves it
    // in force.
    mi.itemHeight = static_cast<UINT>(h);
    if (HWND parent = GetParent(wnd))
      SendMessageA(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    h = static_cast<int>(mi.itemHeight);
  }
  // Kept at 1 or more whatever the owner answers, because page sizes and hit tests divide by it.
  lv->rowHeight = std::max(1, h);
  InvalidateRect(wnd, nullptr, TRUE);
}

void layoutHeader(HWND wnd, ListView *lv) {
  RECT client;
  GetClientRect(wnd, &client);
  bool show = !(styleOf(wnd) & LVS_NOCOLUMNHEADER);
  WINDOWPOS pos{};
  // The header writes the position it wants into pos, working from the client rectangle it is
  // given.
  HDLAYOUT layout{&client, &pos};
  SendMessageA(lv->header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  // Scrolled sideways, the header starts left of the client area.
  pos.x -= lv->xOffset;
  // The width grows by as much as the start moved left, so the header still reaches the right edge
  // of the client area.
  pos.cx += lv->xOffset;
  SetWindowPos(lv->header, nullptr, pos.x, pos.y, pos.cx, pos.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

int perPage(HWND wnd, const ListView *lv) {
  RECT client;
  GetClientRect(wnd, &client);
  int h = client.bottom - client.top - headerHeight(lv);
  // Counts whole rows only: a client height of 200 with a 20 pixel header and 17 pixel rows gives
  // 180 / 17 = 10. The result can be 0 in a small window, so callers that step by pages raise it
  // to 1.
  return std::max(0, h / std::max(1, lv->rowHeight));
}

int totalWidth(HWND wnd, const ListView *lv);
void updateBars(HWND wnd, ListView *lv);

void setTop(HWND wnd, ListView *lv, int top) {
  // The last page stays full: 100 rows at 10 a page allow a top of at most 90. Treating an empty
  // page as one row still lets the last row be reached.
  int maxTop = std::max(0, count(lv) - std::max(1, perPage(wnd, lv)));
  top = std::clamp(top, 0, maxTop);
  if (top != lv->top) {
    lv->top = top;
    InvalidateRect(wnd, nullptr, TRUE);
  }
  // Runs even when the top did not move, because callers also use setTop after the row count or
  // window size has changed.
  updateBars(wnd, lv);
}

void setXOffset(HWND wnd, ListView *lv, int x) {
  RECT client;
  GetClientRect(wnd, &client);
  // The furthest offset brings the last column's right edge to the client's right edge; columns
  // that all fit allow only 0.
  x = std::clamp(x, 0, std::max(0, totalWidth(wnd, lv) - static_cast<int>(client.right)));
  if (x != lv->xOffset) {
    lv->xOffset = x;
    // The header is a window of its own, so it must be moved along with the cells.
    layoutHeader(wnd, lv);
    InvalidateRect(wnd, nullptr, TRUE);
  }
  updateBars(wnd, lv);
}

// The bars follow the rows (vertical, by rows) and the columns (horizontal,
// by pixels); each shows itself only when there is more than fits.
void updateBars(HWND wnd, ListView *lv) {
  // Setting a bar can resize the client area, and the resulting WM_WINDOWPOSCHANGED comes back
  // here through setTop; the flag cuts that loop. During destruction the bars no longer matter.
  if (lv->updatingBars || lv->destroying) return;
  // Redraw off, rows inserted or deleted by the thousand would measure and
  // draw the bars each time: they are set once when it is on again.
  if (!lv->redraw) {
    lv->barsStale = true;
    return;
  }
  lv->updatingBars = true;
  // Showing one bar narrows the other's page: a second pass settles it.
  for (int pass = 0; pass < 2; ++pass) {
    RECT client;
    GetClientRect(wnd, &client);
    int width = totalWidth(wnd, lv);
    // Narrower columns or a wider window can leave the old offset beyond its limit, so it is
    // pulled back before it is given to the bar. The top row gets the same treatment below.
    int x = std::clamp(lv->xOffset, 0, std::max(0, width - static_cast<int>(client.right)));
    if (x != lv->xOffset) {
      lv->xOffset = x;
      layoutHeader(wnd, lv);
      InvalidateRect(wnd, nullptr, TRUE);
    }
    int page = perPage(wnd, lv);
    int top = std::clamp(lv->top, 0, std::max(0, count(lv) - std::max(1, page)));
    if (top != lv->top) {
      lv->top = top;
      InvalidateRect(wnd, nullptr, TRUE);
    }
    if (styleOf(wnd) & LVS_NOSCROLL) break;
    // The range is inclusive, hence width - 1: columns 300 pixels wide in a 300 pixel client give
    // 0 to 299 with a page of 300, and Windows then hides the bar. The vertical bar counts rows
    // the same way.
    SCROLLINFO h{sizeof h,
                 SIF_RANGE | SIF_PAGE | SIF_POS,
                 0,
                 std::max(0, width - 1),
                 static_cast<UINT>(std::max<LONG>(0, client.right)),
                 lv->xOffset,
                 0};
    SetScrollInfo(wnd, SB_HORZ, &h, TRUE);
    SCROLLINFO v{sizeof v,
                 SIF_RANGE | SIF_PAGE | SIF_POS,
                 0,
                 std::max(0, count(lv) - 1),
                 static_cast<UINT>(page),
                 lv->top,
                 0};
    SetScrollInfo(wnd, SB_VERT, &v, TRUE);
  }
  lv->updatingBars = false;
}

void scrollBar(HWND wnd, ListView *lv, bool vertical, UINT code) {
  // SIF_ALL is needed for nTrackPos, which holds the full thumb position; the scroll message
  // itself carries only 16 bits of it.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(wnd, vertical ? SB_VERT : SB_HORZ, &si);
  int line = vertical ? 1 : kHScrollLine;
  int page = std::max(1, static_cast<int>(si.nPage));
  int pos = si.nPos;
  switch (code) {
    case SB_LINEUP:
      pos -= line;
      break;
    case SB_LINEDOWN:
      pos += line;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      pos = si.nTrackPos;
      break;
    case SB_TOP:
      pos = si.nMin;
      break;
    case SB_BOTTOM:
      pos = si.nMax;
      break;
    default:
      // Other codes, such as the end of scrolling, move nothing.
      return;
  }
  // pos may lie outside the range here, as after a page up near the top; both setters clamp it.
  if (vertical)
    setTop(wnd, lv, pos);
  else
    setXOffset(wnd, lv, pos);
}

void ensureVisible(HWND wnd, ListView *lv, int i) {
  if (!valid(lv, i)) return;
  // Scrolls by the least that shows the whole row. With top 0 and a page of 10, row 12 gives a top
  // of 3, so rows 3 to 12 are shown; a row already in view moves nothing.
  int page = std::max(1, perPage(wnd, lv));
  if (i < lv->top)
    setTop(wnd, lv, i);
  else if (i >= lv->top + page)
    setTop(wnd, lv, i - page + 1);
}

// Column edges left to right in display order: the sub-item's [left, right).
// In client coordinates: the header's, shifted by the sideways scrolling.
bool columnSpan(const ListView *lv, int sub, int *left, int *right) {
  RECT r;
  // The header answers in its own coordinates, which do not change with scrolling because the
  // whole window is shifted. A sub-item it does not know gives false and leaves left and right
  // unset.
  if (!SendMessageA(lv->header, HDM_GETITEMRECT, static_cast<WPARAM>(sub),
                    reinterpret_cast<LPARAM>(&r)))
    return false;
  *left = r.left - lv->xOffset;
  *right = r.right - lv->xOffset;
  return true;
}

// The columns' width together (unscrolled).
int totalWidth(HWND wnd, const ListView *lv) {
  int w = 0;
  for (int c = 0; c < columns(wnd, lv); ++c) {
    int l = 0, r = 0;
    // Adding xOffset undoes the shift made by columnSpan. Taking the furthest right edge, not the
    // last index, stays correct when the columns are shown in another order.
    if (columnSpan(lv, c, &l, &r)) w = std::max(w, r + lv->xOffset);
  }
  return w;
}

RECT rowBounds(HWND wnd, const ListView *lv, int i) {
  // Works for rows out of view as well: a row above the top gets a y above the first visible row,
  // so callers may ask before scrolling.
  int y = headerHeight(lv) + (i - lv->top) * lv->rowHeight;
  return RECT{-lv->xOffset, y, totalWidth(wnd, lv) - lv->xOffset, y + lv->rowHeight};
}

RECT cellRect(HWND wnd, const ListView *lv, int i, int sub) {
  // The row's bounds give top and bottom. They also stay as left and right when the header does
  // not know the sub-item.
  RECT r = rowBounds(wnd, lv, i);
  int l = 0, rt = 0;
  if (columnSpan(lv, sub, &l, &rt)) {
    r.left = l;
    r.right = rt;
  }
  return r;
}

// The row across the client area. A list whose redraw is off takes no
// invalidation (it is painted whole when redraw comes back on): a long
// listing changes rows by the thousand meanwhile.
void invalidateRow(HWND wnd, const ListView *lv, int i) {
  if (!lv->redraw || !valid(lv, i)) return;
  RECT client;
  GetClientRect(wnd, &client);
  const int y = headerHeight(lv) + (i - lv->top) * lv->rowHeight;
  // Reaches to the client's right edge instead of the last column's, so the strip beside the
  // columns is repainted too.
  const RECT r{-lv->xOffset, y, client.right, y + lv->rowHeight};
  InvalidateRect(wnd, &r, TRUE);
}

LRESULT sendList(HWND wnd, UINT code, int item, int sub, UINT newState, UINT oldState, UINT changed,
                 POINT pt, LPARAM lParam) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.ptAction = pt;
  nm.lParam = lParam;
  return notify(wnd, &nm.hdr, code);
}

// One row's state under a mask, with LVN_ITEMCHANGING (which may refuse)
// before and LVN_ITEMCHANGED after.
bool setState(HWND wnd, ListView *lv, int i, UINT state, UINT mask) {
  Row &row = lv->rows[static_cast<size_t>(i)];
  UINT old = row.state;
  // Bits outside the mask keep their old value. If nothing changes the function returns before any
  // notice, which lets selectRange and LVM_SETITEMSTATE call it for all rows cheaply.
  UINT now = (old & ~mask) | (state & mask);
  if (now == old) return true;
  POINT none{0, 0};
  // A nonzero answer is a veto: the row keeps its state and the caller gets false.
  if (sendList(wnd, LVN_ITEMCHANGING, i, 0, now, old, LVIF_STATE, none, row.lParam)) return false;
  // Only one row holds the focus.
  if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
    for (int j = 0; j < count(lv) && othersHold(lv, i, LVIS_FOCUSED, lv->focusedRows); ++j)
      if (j != i && (lv->rows[static_cast<size_t>(j)].state & LVIS_FOCUSED))
        setState(wnd, lv, j, 0, LVIS_FOCUSED);
  // The row is updated before LVN_ITEMCHANGED, so a parent that asks for the state in its handler
  // sees the new one.
  setRowState(lv, row, now);
  invalidateRow(wnd, lv, i);
  sendList(wnd, LVN_ITEMCHANGED, i, 0, now, old, LVIF_STATE, none, row.lParam);
  return true;
}

int focusedRow(const ListView *lv) {
  for (int i = 0; i < count(lv); ++i)
    if (lv->rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) return i;
  return -1;
}

void selectOnly(HWND wnd, ListView *lv, int keep) {
  // A keep of -1 spares no row, which is how a press on empty space clears the selection.
  for (int j = 0; j < count(lv) && othersHold(lv, keep, LVIS_SELECTED, lv->selectedRows); ++j)
    if (j != keep && (lv->rows[static_cast<size_t>(j)].state & LVIS_SELECTED))
      setState(wnd, lv, j, 0, LVIS_SELECTED);
}

void selectRange(HWND wnd, ListView *lv, int from, int to) {
  int a = std::min(from, to), b = std::max(from, to);
  // Rows outside the range are deselected, so the range replaces the old selection. From 3 to 5
  // selects rows 3, 4 and 5; the ends may come in either order.
  for (int j = 0; j < count(lv); ++j)
    setState(wnd, lv, j, (j >= a && j <= b) ? LVIS_SELECTED : 0u, LVIS_SELECTED);
}

// Moves focus (and selection, as the keys and modifiers say) to row i.
void moveTo(HWND wnd, ListView *lv, int i, bool shift, bool ctrl) {
  if (!valid(lv, i)) return;
  bool single = (styleOf(wnd) & LVS_SINGLESEL) != 0;
  if (shift && !single && valid(lv, lv->mark)) {
    // The mark stays where it is, so further Shift moves pivot on it: with the mark at 3, going to
    // 5 selects 3 to 5, and then going to 2 selects 2 to 3.
    selectRange(wnd, lv, lv->mark, i);
  } else if (!ctrl || single) {
    // The others are cleared before this row is selected, so a single-selection list does not pass
    // through two selected rows unless the parent refuses a change.
    selectOnly(wnd, lv, i);
    setState(wnd, lv, i, LVIS_SELECTED, LVIS_SELECTED);
    lv->mark = i;
  }
  // With Ctrl in a multiple-selection list only the focus moves, leaving selection and mark alone.
  setState(wnd, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
  ensureVisible(wnd, lv, i);
}

void hitTest(HWND wnd, const ListView *lv, LVHITTESTINFO *hit, bool subItems) {
  hit->iItem = -1;
  hit->iSubItem = 0;
  hit->flags = 0;
  RECT client;
  GetClientRect(wnd, &client);
  POINT p = hit->pt;
  // Outside the client area only the direction flags are set, two of them at a corner, and no row
  // is looked for.
  if (p.y < client.top) hit->flags |= LVHT_ABOVE;
  if (p.y >= client.bottom) hit->flags |= LVHT_BELOW;
  if (p.x < client.left) hit->flags |= LVHT_TOLEFT;
  if (p.x >= client.right) hit->flags |= LVHT_TORIGHT;
  if (hit->flags) return;
  hit->flags = LVHT_NOWHERE;
  int y = p.y - headerHeight(lv);
  if (y < 0 || lv->rowHeight <= 0) return;
  // With a 20 pixel header, 17 pixel rows and top 5, a y of 60 gives 40 / 17 = 2 and so row 7. A
  // partly shown last row counts as well.
  int i = lv->top + y / lv->rowHeight;
  if (!valid(lv, i)) return;
  int sub = -1;
  for (int c = 0; c < columns(wnd, lv); ++c) {
    int l = 0, r = 0;
    if (columnSpan(lv, c, &l, &r) && p.x >= l && p.x < r) sub = c;
  }
  if (sub < 0) return;
  bool fullRow = (lv->exStyle & LVS_EX_FULLROWSELECT) || (styleOf(wnd) & LVS_OWNERDRAWFIXED);
  // Without full-row selection or owner drawing, only the first column belongs to the row, so a
  // press on another cell counts as empty space. Sub-item tests skip this rule.
  if (sub != 0 && !fullRow && !subItems) return;
  hit->iItem = i;
  hit->iSubItem = subItems ? sub : 0;
  int l = 0, r = 0;
  columnSpan(lv, 0, &l, &r);
  int icon = smallIconWidth(lv);
  // The icon zone is measured from the first column's left edge and exists only when a small image
  // list is set.
  hit->flags = (sub == 0 && icon && p.x < l + icon) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
}

UINT keyFlags() {
  return ((GetKeyState(VK_MENU) & 0x8000) ? LVKF_ALT : 0u) |
         ((GetKeyState(VK_CONTROL) & 0x8000) ? LVKF_CONTROL : 0u) |
         ((GetKeyState(VK_SHIFT) & 0x8000) ? LVKF_SHIFT : 0u);
}

LRESULT sendActivate(HWND wnd, const ListView *lv, UINT code, POINT pt) {
  LVHITTESTINFO hit{};
  hit.pt = pt;
  // Tests with sub-items so that the notice names the cell under the point. Off the rows the
  // notice is still sent, with an item of -1 and an lParam of 0.
  hitTest(wnd, lv, &hit, true);
  NMITEMACTIVATE nm{};
  nm.iItem = hit.iItem;
  nm.iSubItem = hit.iItem >= 0 ? hit.iSubItem : 0;
  nm.ptAction = pt;
  nm.lParam = valid(lv, hit.iItem) ? lv->rows[static_cast<size_t>(hit.iItem)].lParam : 0;
  nm.uKeyFlags = keyFlags();
  return notify(wnd, &nm.hdr, code);
}

// The end of a click: a right click the parent leaves alone (NM_RCLICK
// answered 0) asks for the context menu where it was let go.
void sendClick(HWND wnd, const ListView *lv, bool right, POINT pt) {
  if (!right) {
    sendActivate(wnd, lv, NM_CLICK, pt);
    return;
  }
  // The parent may destroy the list in its handler, so the window is checked before it is used for
  // the menu.
  if (sendActivate(wnd, lv, NM_RCLICK, pt) != 0 || !IsWindow(wnd)) return;
  POINT screen = pt;
  ClientToScreen(wnd, &screen);
  // The context menu message takes screen coordinates, while the click is in client coordinates.
  SendMessageA(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(screen.x, screen.y));
}

// After a press: waits for the release (a click) or a move past the drag
// distance (a drag), with what is already queued; a release still to come
// is handled when it arrives.
void detectDrag(HWND wnd, ListView *lv, POINT at, bool right, int item) {
  // With the capture held, moves and the release reach this window even when the pointer leaves
  // it.
  SetCapture(wnd);
  const UINT upMsg = right ? WM_RBUTTONUP : WM_LBUTTONUP;
  const int dx = GetSystemMetrics(SM_CXDRAG), dy = GetSystemMetrics(SM_CYDRAG);
  MSG m;
  // Messages are looked at without being removed, and only the release and this window's moves are
  // taken out. Whatever ends the wait stays queued for the normal message loop.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
    if (m.message == upMsg) {
      PeekMessageA(&m, nullptr, m.message, m.message, PM_REMOVE);
      ReleaseCapture();
      sendClick(wnd, lv, right, at);
      return;
    }
    if (m.message == WM_MOUSEMOVE && m.hwnd == wnd) {
      PeekMessageA(&m, nullptr, m.message, m.message, PM_REMOVE);
      POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      // The distance is measured from the press, not from the last move. With a drag width of 4, a
      // move of 4 pixels is still a click and one of 5 is a drag.
      if (std::abs(p.x - at.x) > dx || std::abs(p.y - at.y) > dy) {
        ReleaseCapture();
        // A drag must not open the label editor afterwards; press starts its timer only if this is
        // still set.
        lv->editOnTimer = -1;
        if (item >= 0)
          sendList(wnd, right ? LVN_BEGINRDRAG : LVN_BEGINDRAG, item, 0, 0, 0, 0, at,
                   lv->rows[static_cast<size_t>(item)].lParam);
        return;
      }
      continue;
    }
    if (m.message == WM_CANCELMODE || m.message == WM_KEYDOWN) {
      ReleaseCapture();
      return;
    }
    // Anything else ends the wait: the release is handled when it comes.
    break;
  }
  // The capture is kept on this path, and the button-up case in dispatch releases it and sends the
  // click.
  lv->pendingClick = true;
  lv->pendingButton = upMsg;
}

// Label editing, below.
constexpr UINT_PTR kEditTimer = 1;  // LVS_EDITLABELS: a click's wait for a double click
bool clickEdits(HWND wnd, const ListView *lv, const LVHITTESTINFO &hit, bool right);
void editRowRemoved(HWND wnd, ListView *lv, int i);

void press(HWND wnd, ListView *lv, LPARAM lp, bool right) {
  if (GetFocus() != wnd) SetFocus(wnd);
  POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  LVHITTESTINFO hit{};
  hit.pt = at;
  hitTest(wnd, lv, &hit, false);
  UINT flags = keyFlags();
  // Must be decided before the selection changes below: a click edits only a row that was focused
  // and selected beforehand, and after moveTo that would hold for the row just clicked.
  lv->editOnTimer = clickEdits(wnd, lv, hit, right) ? hit.iItem : -1;
  if (hit.iItem >= 0) {
    bool selected = lv->rows[static_cast<size_t>(hit.iItem)].state & LVIS_SELECTED;
    // A right press inside the selection only moves the focus, so a context menu can act on all
    // the selected rows.
    if (right && selected) {
      setState(wnd, lv, hit.iItem, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if ((flags & LVKF_CONTROL) && !right && !(styleOf(wnd) & LVS_SINGLESEL)) {
      // Ctrl toggles this row and leaves the others as they are; the mark moves here for a later
      // Shift click.
      setState(wnd, lv, hit.iItem, selected ? 0u : LVIS_SELECTED, LVIS_SELECTED);
      setState(wnd, lv, hit.iItem, LVIS_FOCUSED, LVIS_FOCUSED);
      lv->mark = hit.iItem;
    } else {
      moveTo(wnd, lv, hit.iItem, (flags & LVKF_SHIFT) != 0, false);
    }
  } else if (!(flags & (LVKF_CONTROL | LVKF_SHIFT))) {
    selectOnly(wnd, lv, -1);
  }
  detectDrag(wnd, lv, at, right, hit.iItem);
  // A second press within the double-click time cancels this timer, so a double click does not
  // start an edit.
  if (lv->editOnTimer >= 0) SetTimer(wnd, kEditTimer, GetDoubleClickTime(), nullptr);
}

void keyDown(HWND wnd, ListView *lv, WPARAM vk) {
  NMLVKEYDOWN kd{};
  kd.wVKey = static_cast<WORD>(vk);
  // The parent hears every key first. Count and focus are read after this, since its handler may
  // change the rows.
  notify(wnd, &kd.hdr, LVN_KEYDOWN);
  if (count(lv) == 0) return;
  int f = focusedRow(lv);
  int page = std::max(1, perPage(wnd, lv));
  int to = f;
  switch (vk) {
    case VK_UP:
      to = f < 0 ? 0 : f - 1;
      break;
    case VK_DOWN:
      to = f < 0 ? 0 : f + 1;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = count(lv) - 1;
      break;
    // With top 20, a page of 10 and the focus on 25, the first press goes to 20 and the next to
    // 11, keeping one row in common between the pages.
    case VK_PRIOR:
      // To the top of the page first, then a page up.
      to = f > lv->top ? lv->top : f - page + 1;
      break;
    case VK_NEXT: {
      // The mirror of page up: with top 20 and a page of 10, focus 25 goes to 29 and then to 38.
      // The clamp below stops it at the last row.
      int bottom = lv->top + page - 1;
      to = f < bottom ? bottom : f + page - 1;
      break;
    }
    case VK_SPACE:
      // Space only adds the focused row to the selection; it neither toggles the row nor clears
      // the others.
      if (f >= 0) setState(wnd, lv, f, LVIS_SELECTED, LVIS_SELECTED);
      return;
    default:
      return;
  }
  to = std::clamp(to, 0, count(lv) - 1);
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  moveTo(wnd, lv, to, shift, ctrl);
}

std::string textOfParam(LPCSTR s) {
  // Null, the text-callback marker and resource ids are not readable strings, so they become an
  // empty text instead of being dereferenced.
  return s && s != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(s) ? std::string(s) : std::string();
}

void copyOut(const std::string &s, LPSTR out, INT cap) {
  if (!out || cap <= 0) return;
  // Room for the NUL is taken from cap: "hello" with a cap of 4 comes out as "hel". A null buffer
  // or a cap of 0 or less writes nothing.
  size_t n = std::min(s.size(), static_cast<size_t>(cap - 1));
  std::copy_n(s.data(), n, out);
  out[n] = '\0';
}

constexpr size_t kMaxLabel = 260;  // the longest label edited

std::string cellText(const ListView *lv, int i, int sub) {
  if (!valid(lv, i) || sub < 0) return std::string();
  const Row &row = lv->rows[static_cast<size_t>(i)];
  const size_t at = static_cast<size_t>(sub);
  return at < row.cells.size() ? row.cells[at] : std::string();
}

COLORREF colourOr(COLORREF c, INT sys) {
  // CLR_NONE is treated like the default here: both paint with the system colour.
  return c == CLR_DEFAULT || c == CLR_NONE ? GetSysColor(sys) : c;
}

void paintRow(HWND wnd, ListView *lv, HDC dc, int i) {
  // A copy: the owner may change the rows while it draws.
  const Row row = lv->rows[static_cast<size_t>(i)];
  RECT bounds = rowBounds(wnd, lv, i);
  bool selected = row.state & LVIS_SELECTED;
  // Without the focus, a selection is shown only under LVS_SHOWSELALWAYS, and then in the
  // button-face colour.
  bool showSel = selected && (lv->focused || (styleOf(wnd) & LVS_SHOWSELALWAYS));
  if (styleOf(wnd) & LVS_OWNERDRAWFIXED) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_LISTVIEW;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
    di.itemID = static_cast<UINT>(i);
    di.itemAction = ODA_DRAWENTIRE;
    // The owner is told of the selection even when the list lacks the focus; the focus flag needs
    // both the row's bit and the window's focus.
    di.itemState = (selected ? ODS_SELECTED : 0u) |
                   ((row.state & LVIS_FOCUSED) && lv->focused ? ODS_FOCUS : 0u) |
                   (IsWindowEnabled(wnd) ? 0u : ODS_DISABLED);
    di.hwndItem = wnd;
    di.hDC = dc;
    di.rcItem = bounds;
    di.itemData = static_cast<ULONG_PTR>(row.lParam);
    if (HWND parent = GetParent(wnd))
      SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    return;
  }
  bool fullRow = (lv->exStyle & LVS_EX_FULLROWSELECT) != 0;
  for (int c = 0; c < columns(wnd, lv); ++c) {
    RECT cell = cellRect(wnd, lv, i, c);
    if (cell.right <= cell.left) continue;
    RECT text = cell;
    if (c == 0) {
      int x = cell.left + 2;
      if (lv->images[LVSIL_STATE] && (row.state & LVIS_STATEIMAGEMASK)) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(lv->images[LVSIL_STATE], &cx, &cy);
        // The state image number sits in bits 12 to 15 and counts from 1, with 0 for none: a state
        // of 0x2000 gives 2 - 1, the image at index 1.
        ImageList_Draw(lv->images[LVSIL_STATE], static_cast<INT>((row.state >> 12) - 1), dc, x,
                       cell.top, ILD_NORMAL);
        x += cx;
      }
      int image = lv->images[LVSIL_SMALL] ? row.image : -1;
      if (image >= 0) {
        // The overlay bits of the item state have the same position as those of the image list's
        // draw style, so they pass through unshifted.
        UINT style =
            ILD_TRANSPARENT | (row.state & LVIS_OVERLAYMASK) | (showSel ? ILD_SELECTED : 0u);
        ImageList_Draw(lv->images[LVSIL_SMALL], image, dc, x, cell.top, style);
        x += smallIconWidth(lv);
      }
      text.left = x;
    }
    bool hl = showSel && (c == 0 || fullRow);
    const std::string s = cellText(lv, i, c);
    RECT back = text;
    if (hl && c == 0 && !fullRow) {
      // Only the label is highlighted.
      back.right =
          std::min<LONG>(text.right, text.left + stringWidth(wnd, lv, s) + 2 * kCellMargin);
    }
    // Outside full-row mode the fill starts behind the icons, because text.left has already moved
    // past them.
    if (hl) FillRect(dc, &back, GetSysColorBrush(lv->focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    SetTextColor(dc, hl && lv->focused ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                       : colourOr(lv->text, COLOR_WINDOWTEXT));
    RECT t = text;
    InflateRect(&t, -kCellMargin, 0);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    int fmt =
        static_cast<size_t>(c) < lv->columnFmt.size() ? lv->columnFmt[static_cast<size_t>(c)] : 0;
    if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT) format |= DT_RIGHT;
    if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER) format |= DT_CENTER;
    DrawTextA(dc, s.c_str(), static_cast<INT>(s.size()), &t, format);
    if (c == 0 && (row.state & LVIS_FOCUSED) && lv->focused) {
      // Full-row mode puts the focus rectangle round the whole row, otherwise round the label area
      // just worked out.
      RECT f = fullRow ? bounds : back;
      DrawFocusRect(dc, &f);
    }
  }
}

void paint(HWND wnd, ListView *lv, HDC dc, const RECT &update) {
  RECT client;
  GetClientRect(wnd, &client);
  FillRect(dc, &client,
           lv->bk == CLR_DEFAULT || lv->bk == CLR_NONE ? GetSysColorBrush(COLOR_WINDOW) : nullptr);
  if (lv->bk != CLR_DEFAULT && lv->bk != CLR_NONE) {
    HBRUSH b = CreateSolidBrush(lv->bk);
    FillRect(dc, &client, b);
    DeleteObject(b);
  }
  HGDIOBJ oldFont = SelectObject(dc, fontOr(lv->font));
  SetBkMode(dc, TRANSPARENT);
  // One row more than fits whole, so that a partly visible last row is drawn too.
  int page = perPage(wnd, lv) + 1;
  for (int i = lv->top; i < count(lv) && i < lv->top + page; ++i) {
    RECT row = rowBounds(wnd, lv, i), both;
    // The rectangle is widened so that an update to the right of the last column still meets the
    // row.
    row.right = std::max(row.right, update.right);
    if (IntersectRect(&both, &row, &update)) paintRow(wnd, lv, dc, i);
  }
  SelectObject(dc, oldFont);
}

// Deletion notice for one row, unless the caller asked for none.
void deleteRow(HWND wnd, ListView *lv, int i, bool notice) {
  POINT none{0, 0};
  LPARAM data = lv->rows[static_cast<size_t>(i)].lParam;
  // Only tells the parent; taking the row out is left to the caller, which must do it afterwards
  // so that the row can still be read in the handler.
  if (notice) sendList(wnd, LVN_DELETEITEM, i, 0, 0, 0, 0, none, data);
}

void deleteAll(HWND wnd, ListView *lv) {
  // The edit is dropped first, as its row is about to go.
  editRowRemoved(wnd, lv, -1);
  POINT none{0, 0};
  // A nonzero answer means the parent wants no notice for the single rows.
  bool quiet = sendList(wnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, none, 0) != 0;
  // Rows go from the first, each told while the list still holds the rest.
  while (!lv->rows.empty()) {
    deleteRow(wnd, lv, 0, !quiet);
    eraseRow(lv, 0);
  }
  lv->top = 0;
  lv->mark = -1;
  InvalidateRect(wnd, nullptr, TRUE);
}

bool setItem(HWND wnd, ListView *lv, const LVITEMA *in) {
  // Sub-items exist only under columns (the first always: no need to ask the header).
  if (!in || !valid(lv, in->iItem) || in->iSubItem < 0 ||
      (in->iSubItem > 0 && in->iSubItem >= columns(wnd, lv)))
    return false;
  Row &row = lv->rows[static_cast<size_t>(in->iItem)];
  if (in->mask & LVIF_TEXT) {
    // Cells are added up to the one written: sub-item 3 on a row with one cell makes four, the two
    // between them empty.
    if (row.cells.size() <= static_cast<size_t>(in->iSubItem))
      row.cells.resize(static_cast<size_t>(in->iSubItem) + 1);
    row.cells[static_cast<size_t>(in->iSubItem)] = textOfParam(in->pszText);
  }
  // Image, data and state belong to the row as a whole, so they are taken only with sub-item 0.
  if (in->iSubItem == 0) {
    if (in->mask & LVIF_IMAGE) row.image = in->iImage;
    if (in->mask & LVIF_PARAM) row.lParam = in->lParam;
    if (in->mask & LVIF_STATE) {
      // In a single-selection list the other rows are cleared first, but only when the masked
      // state really selects this one.
      if ((styleOf(wnd) & LVS_SINGLESEL) && (in->state & in->stateMask & LVIS_SELECTED))
        selectOnly(wnd, lv, in->iItem);
      setState(wnd, lv, in->iItem, in->state, in->stateMask);
    }
  }
  invalidateRow(wnd, lv, in->iItem);
  return true;
}

// --- Label editing: an edit control over the label; Enter or the focus
// leaving keeps the text, Escape drops it; the row's text changes only when
// the parent answers TRUE to LVN_ENDLABELEDIT.

constexpr UINT kEditorId = 1;  // the editor's child id (the header has 0)
constexpr char kEditorProcProp[] = "ListViewEditorProc";

void endEdit(HWND wnd, ListView *lv, bool keep);

LRESULT editorProc(HWND ed, UINT msg, WPARAM wp, LPARAM lp) {
  auto old = reinterpret_cast<WNDPROC>(GetPropA(ed, kEditorProcProp));
  HWND list = GetParent(ed);
  switch (msg) {
    case WM_GETDLGCODE:
      // Enter and Escape end the edit instead of reaching a dialog.
      return DLGC_WANTALLKEYS | (old ? CallWindowProcA(old, ed, msg, wp, lp) : 0);
    case WM_KEYDOWN:
      if (wp == VK_RETURN || wp == VK_ESCAPE) {
        // Checking that this is still the list's editor keeps a late key from ending some other
        // edit.
        if (ListView *lv = state<ListView>(list); lv && lv->editor == ed)
          endEdit(list, lv, wp == VK_RETURN);
        return 0;
      }
      break;
    case WM_CHAR:
      // Enter and Escape also arrive as characters; they are swallowed here so that the edit
      // control does not handle them.
      if (wp == '\r' || wp == '\x1b') return 0;
      break;
    case WM_NCDESTROY:
      // The original procedure goes back and the property is removed, since this is the window's
      // last message. The copy in old still serves the call below.
      if (old) SetWindowLongPtrA(ed, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      RemovePropA(ed, kEditorProcProp);
      break;
  }
  return old ? CallWindowProcA(old, ed, msg, wp, lp) : DefWindowProcA(ed, msg, wp, lp);
}

LRESULT sendDispInfo(HWND wnd, const ListView *lv, UINT code, int i, LPSTR text, INT cap) {
  NMLVDISPINFOA di{};
  di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  di.item.iItem = i;
  di.item.pszText = text;
  di.item.cchTextMax = cap;
  // An index that is no longer valid gives zero data and state, so the notice can be sent even
  // after the row has gone.
  di.item.lParam = valid(lv, i) ? lv->rows[static_cast<size_t>(i)].lParam : 0;
  di.item.state = valid(lv, i) ? lv->rows[static_cast<size_t>(i)].state : 0;
  di.item.stateMask = 0xFFFF;
  return notify(wnd, &di.hdr, code);
}

// Ends the edit under way, if any. The parent may destroy the list while
// it is told: nothing of the list is touched after that.
void endEdit(HWND wnd, ListView *lv, bool keep) {
  if (!lv->editor || lv->endingEdit) return;
  lv->endingEdit = true;
  HWND ed = lv->editor;
  int i = lv->editing;
  // The text is read before the parent is told, since the handler may destroy the editor.
  std::string text = keep ? textOf(ed) : std::string();
  // Enter and Escape leave the focus with the list.
  if (GetFocus() == ed) SetFocus(wnd);
  // A null text tells the parent that the edit was cancelled. Otherwise it gets this function's
  // own buffer, and setItem below reads that same buffer after the answer.
  LRESULT answer = sendDispInfo(wnd, lv, LVN_ENDLABELEDIT, i, keep ? text.data() : nullptr,
                                static_cast<INT>(text.size() + 1));
  // Comparing the state pointer as well as the window catches a list that was destroyed while the
  // parent was being told.
  if (!IsWindow(wnd) || state<ListView>(wnd) != lv) return;
  i = lv->editing;  // rows may have come or gone meanwhile
  // Cleared before the editor is destroyed, so that a focus notice sent on its way out finds no
  // edit to end.
  lv->editor = nullptr;
  lv->editing = -1;
  if (keep && answer && valid(lv, i)) {
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = text.data();
    setItem(wnd, lv, &it);
  }
  if (IsWindow(ed)) DestroyWindow(ed);
  lv->endingEdit = false;
}

// Starts editing row i's label; the editor, or null when the parent refused.
HWND beginEdit(HWND wnd, ListView *lv, int i) {
  KillTimer(wnd, kEditTimer);
  lv->editOnTimer = -1;
  // An edit already open is finished with its text kept. That tells the parent, hence the full
  // check on the next line.
  endEdit(wnd, lv, true);
  if (!IsWindow(wnd) || state<ListView>(wnd) != lv || !valid(lv, i) || lv->editor) return nullptr;
  if (GetFocus() != wnd) SetFocus(wnd);
  // Scrolls the row into view first, so that the label rectangle asked for below is the one the
  // user sees.
  moveTo(wnd, lv, i, false, false);
  // LVM_GETITEMRECT reads the wanted part from left before it writes the rectangle.
  RECT label{LVIR_LABEL, 0, 0, 0};
  SendMessageA(wnd, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&label));
  std::string text = cellText(lv, i, 0);
  // Created without WS_VISIBLE: the editor is shown only after the parent has agreed to the edit.
  HWND ed = CreateWindowExA(
      0, WC_EDIT, text.c_str(), WS_CHILD | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL, label.left,
      label.top, label.right - label.left, label.bottom - label.top, wnd,
      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEditorId)), nullptr, nullptr);
  if (!ed) return nullptr;
  SendMessageA(ed, WM_SETFONT, reinterpret_cast<WPARAM>(fontOr(lv->font)), FALSE);
  SendMessageA(ed, EM_LIMITTEXT, kMaxLabel - 1, 0);
  // SetWindowLongPtrA returns the replaced procedure, and the property keeps it for editorProc to
  // pass messages on to.
  SetPropA(ed, kEditorProcProp,
           reinterpret_cast<HANDLE>(
               SetWindowLongPtrA(ed, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editorProc))));
  // Set before the notice, so that LVM_GETEDITCONTROL already answers inside the parent's handler.
  lv->editor = ed;
  lv->editing = i;
  // The parent may shape the editor (LVM_GETEDITCONTROL) or refuse with TRUE.
  bool refused = sendDispInfo(wnd, lv, LVN_BEGINLABELEDIT, i, text.data(),
                              static_cast<INT>(text.size() + 1)) != 0;
  if (!IsWindow(wnd) || state<ListView>(wnd) != lv) return nullptr;
  // The handler may also have ended this edit itself, in which case the fields are no longer this
  // call's to clear.
  if (refused || lv->editor != ed || !IsWindow(ed)) {
    if (lv->editor == ed) {
      lv->editor = nullptr;
      lv->editing = -1;
    }
    if (IsWindow(ed)) DestroyWindow(ed);
    return nullptr;
  }
  ShowWindow(ed, SW_SHOW);
  SendMessageA(ed, EM_SETSEL, 0, -1);
  SetFocus(ed);
  return lv->editor;
}

// Rows going or coming under the edit: the edit follows its row, or ends
// without keeping the text when the row goes (i < 0: every row).
void editRowRemoved(HWND wnd, ListView *lv, int i) {
  if (!lv->editor) return;
  // While row 5 is being edited, deleting row 2 makes it row 4, deleting row 5 ends the edit, and
  // deleting row 8 changes nothing.
  if (i >= 0 && i < lv->editing)
    --lv->editing;
  else if (i < 0 || i == lv->editing)
    endEdit(wnd, lv, false);
  // Removed while its end is being told: nothing is kept.
  if (lv->endingEdit && (i < 0 || i == lv->editing)) lv->editing = -1;
}
void editRowInserted(ListView *lv, int i) {
  // A row inserted at the edited index pushes the edited one down, hence the equality.
  if (lv->editor && i <= lv->editing) ++lv->editing;
}

// LVS_EDITLABELS: a plain click on the label of the row that was already
// focused and selected edits it, unless a double click follows.
bool clickEdits(HWND wnd, const ListView *lv, const LVHITTESTINFO &hit, bool right) {
  if (right || !(styleOf(wnd) & LVS_EDITLABELS) || !lv->focused || hit.iItem < 0 ||
      !(hit.flags & LVHT_ONITEMLABEL) || keyFlags() != 0)
    return false;
  UINT st = lv->rows[static_cast<size_t>(hit.iItem)].state;
  return (st & kSelectable) == kSelectable;
}

void cancelClickEdit(HWND wnd, ListView *lv) {
  KillTimer(wnd, kEditTimer);
  lv->editOnTimer = -1;
}

void editAfterClick(HWND wnd, ListView *lv) {
  int i = lv->editOnTimer;
  cancelClickEdit(wnd, lv);
  // Rows, focus or selection may have changed while the timer ran, so the conditions are tested
  // again.
  if (valid(lv, i) && lv->focused &&
      (lv->rows[static_cast<size_t>(i)].state & kSelectable) == kSelectable)
    beginEdit(wnd, lv, i);
}

LRESULT dispatch(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ListView *lv = state<ListView>(wnd);
  // Before the record exists only WM_NCCREATE goes further; the rest gets default handling, so the
  // cases below can rely on lv.
  if (!lv && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, lv, paint, &common)) return common;
  switch (msg) {
    case WM_CREATE:
      lv->header = CreateWindowExA(0, WC_HEADER, "", WS_CHILD | HDS_HORZ | HDS_BUTTONS, 0, 0, 0, 0,
                                   wnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kHeaderId)),
                                   nullptr, nullptr);
      if (!lv->header) return -1;
      layoutHeader(wnd, lv);
      measureRows(wnd, lv);
      return 0;
    case WM_SETREDRAW: {
      // Remembering the old setting means that switching redraw on twice repaints only once. The
      // stale bars are set after the default handling, when the window draws again.
      const bool wasOff = !lv->redraw;
      lv->redraw = wp != FALSE;
      DefWindowProcA(wnd, msg, wp, lp);
      if (lv->redraw && lv->barsStale) {
        lv->barsStale = false;
        updateBars(wnd, lv);
      }
      // What changed meanwhile was not drawn (a window that does not redraw
      // takes no invalidation): the list is painted again whole, as callers
      // of the common controls' list rely on.
      if (lv->redraw && wasOff) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    }
    case WM_DESTROY: {
      endEdit(wnd, lv, false);
      // Set before the rows go, so that the bars are no longer updated while the window is being
      // taken down.
      lv->destroying = true;
      deleteAll(wnd, lv);
      if (!(styleOf(wnd) & LVS_SHAREIMAGELISTS))
        for (HIMAGELIST &il : lv->images) {
          if (il) ImageList_Destroy(il);
          il = nullptr;
        }
      return 0;
    }
    case WM_WINDOWPOSCHANGED:
      // The header comes first because the page size depends on its height. Setting the same top
      // again clamps it, as a taller window can leave the old top too far down.
      layoutHeader(wnd, lv);
      measureRows(wnd, lv);
      setTop(wnd, lv, lv->top);
      return DefWindowProcA(wnd, msg, wp, lp);
    case WM_STYLECHANGED:
      if (static_cast<INT>(wp) == GWL_STYLE) {
        auto *ss = reinterpret_cast<const STYLESTRUCT *>(lp);
        if (((ss->styleOld ^ ss->styleNew) & LVS_OWNERDRAWFIXED) != 0) measureRows(wnd, lv);
        if (((ss->styleOld ^ ss->styleNew) & LVS_NOCOLUMNHEADER) != 0) layoutHeader(wnd, lv);
        InvalidateRect(wnd, nullptr, TRUE);
      }
      return 0;
    case WM_SETFONT:
      lv->font = reinterpret_cast<HFONT>(wp);
      // The header takes the font before it is laid out, since its height may follow from it.
      // Owner-drawn rows keep the height their parent gave.
      SendMessageA(lv->header, WM_SETFONT, wp, lp);
      layoutHeader(wnd, lv);
      if (!(styleOf(wnd) & LVS_OWNERDRAWFIXED)) measureRows(wnd, lv);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(lv->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      lv->focused = msg == WM_SETFOCUS;
      InvalidateRect(wnd, nullptr, TRUE);
      NMHDR hdr{};
      notify(wnd, &hdr, lv->focused ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      press(wnd, lv, lp, msg == WM_RBUTTONDOWN);
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      cancelClickEdit(wnd, lv);
      bool right = msg == WM_RBUTTONDBLCLK;
      POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      sendActivate(wnd, lv, right ? NM_RDBLCLK : NM_DBLCLK, at);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // Only the button that was left pending counts, so releasing the other one does not end the
      // click.
      if (lv->pendingClick && msg == lv->pendingButton) {
        lv->pendingClick = false;
        ReleaseCapture();
        sendClick(wnd, lv, msg == WM_RBUTTONUP, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      }
      return 0;
    case WM_CAPTURECHANGED:
      lv->pendingClick = false;
      return 0;
    case WM_KEYDOWN:
      cancelClickEdit(wnd, lv);
      keyDown(wnd, lv, wp);
      return 0;
    case WM_TIMER:
      if (wp == kEditTimer) editAfterClick(wnd, lv);
      return 0;
    case WM_COMMAND:
      // The editor losing the focus keeps its text, as Enter does.
      if (lv->editor && reinterpret_cast<HWND>(lp) == lv->editor && HIWORD(wp) == EN_KILLFOCUS)
        endEdit(wnd, lv, true);
      return 0;
    case LVM_EDITLABELA:
      if (static_cast<int>(wp) == -1) {
        endEdit(wnd, lv, false);
        return 0;
      }
      return reinterpret_cast<LRESULT>(beginEdit(wnd, lv, static_cast<int>(wp)));
    case LVM_CANCELEDITLABEL:
      endEdit(wnd, lv, false);
      return 0;
    case LVM_GETEDITCONTROL:
      return reinterpret_cast<LRESULT>(lv->editor);
    case WM_MOUSEWHEEL:
      // One wheel notch of 120 scrolls 3 * 120 / 120 = 3 rows; turning the wheel away from the
      // user gives a positive delta and moves up.
      setTop(wnd, lv, lv->top - 3 * static_cast<SHORT>(HIWORD(wp)) / WHEEL_DELTA);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // A non-null lp names a scroll bar control, not the window's own bars.
      if (lp) return 0;
      // The editor would stay over another row: the edit ends, its text kept.
      if (lv->editor) endEdit(wnd, lv, true);
      scrollBar(wnd, lv, msg == WM_VSCROLL, LOWORD(wp));
      return 0;
    case WM_NOTIFY: {
      auto *nm = reinterpret_cast<NMHEADERA *>(lp);
      if (nm && nm->hdr.hwndFrom == lv->header) {
        if (nm->hdr.code == HDN_ITEMCHANGED) InvalidateRect(wnd, nullptr, TRUE);
        // A header click becomes LVN_COLUMNCLICK with the column as the sub-item. Under
        // LVS_NOSORTHEADER it is passed to the parent unchanged like the other header notices.
        if (nm->hdr.code == HDN_ITEMCLICK && !(styleOf(wnd) & LVS_NOSORTHEADER)) {
          POINT none{0, 0};
          sendList(wnd, LVN_COLUMNCLICK, -1, nm->iItem, 0, 0, 0, none, 0);
          return 0;
        }
        // The parent hears the header's notices too (resizes, right clicks).
        if (HWND parent = GetParent(wnd)) return SendMessageA(parent, WM_NOTIFY, wp, lp);
      }
      return 0;
    }
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(lv->header);
    case LVM_GETITEMCOUNT:
      return count(lv);
    case LVM_INSERTCOLUMNA: {
      auto *col = reinterpret_cast<const LVCOLUMNA *>(lp);
      if (!col) return -1;
      // An index past the end appends the column.
      int index = std::clamp(static_cast<int>(wp), 0, columns(wnd, lv));
      HDITEMA it{};
      it.mask = HDI_FORMAT | HDI_WIDTH | HDI_TEXT;
      it.fmt = HDF_STRING | ((col->mask & LVCF_FMT) ? (col->fmt & LVCFMT_JUSTIFYMASK) : 0);
      it.cxy = (col->mask & LVCF_WIDTH) ? col->cx : 0;
      std::string text = (col->mask & LVCF_TEXT) ? textOfParam(col->pszText) : std::string();
      it.pszText = text.data();
      LRESULT r = SendMessageA(lv->header, HDM_INSERTITEM, static_cast<WPARAM>(index),
                               reinterpret_cast<LPARAM>(&it));
      // When the header refuses the column, the formats must stay untouched to keep matching it.
      if (r < 0) return -1;
      lv->columnFmt.insert(lv->columnFmt.begin() + index, it.fmt & HDF_JUSTIFYMASK);
      for (Row &row : lv->rows)
        if (row.cells.size() > static_cast<size_t>(index) && index > 0)
          row.cells.insert(row.cells.begin() + index, std::string());
      InvalidateRect(wnd, nullptr, TRUE);
      return r;
    }
    case LVM_DELETECOLUMN: {
      int index = static_cast<int>(wp);
      if (index < 0 || index >= columns(wnd, lv)) return FALSE;
      SendMessageA(lv->header, HDM_DELETEITEM, wp, 0);
      lv->columnFmt.erase(lv->columnFmt.begin() + index);
      for (Row &row : lv->rows)
        if (row.cells.size() > static_cast<size_t>(index))
          row.cells.erase(row.cells.begin() + index);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNA:
    case LVM_SETCOLUMNA: {
      auto *col = reinterpret_cast<LVCOLUMNA *>(lp);
      int index = static_cast<int>(wp);
      if (!col || index < 0 || index >= columns(wnd, lv)) return FALSE;
      HDITEMA it{};
      char buf[260] = {};
      if (msg == LVM_GETCOLUMNA) {
        it.mask = HDI_WIDTH | HDI_FORMAT | HDI_TEXT;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        SendMessageA(lv->header, HDM_GETITEM, wp, reinterpret_cast<LPARAM>(&it));
        if (col->mask & LVCF_WIDTH) col->cx = it.cxy;
        if (col->mask & LVCF_FMT) col->fmt = it.fmt & HDF_JUSTIFYMASK;
        if (col->mask & LVCF_TEXT) copyOut(buf, col->pszText, col->cchTextMax);
        if (col->mask & LVCF_SUBITEM) col->iSubItem = index;
        return TRUE;
      }
      std::string text = textOfParam(col->pszText);
      it.mask = ((col->mask & LVCF_WIDTH) ? HDI_WIDTH : 0u) |
                ((col->mask & LVCF_TEXT) ? HDI_TEXT : 0u) |
                ((col->mask & LVCF_FMT) ? HDI_FORMAT : 0u);
      it.cxy = col->cx;
      it.fmt = HDF_STRING | (col->fmt & LVCFMT_JUSTIFYMASK);
      it.pszText = text.data();
      if (col->mask & LVCF_FMT)
        lv->columnFmt[static_cast<size_t>(index)] = col->fmt & LVCFMT_JUSTIFYMASK;
      InvalidateRect(wnd, nullptr, TRUE);
      return SendMessageA(lv->header, HDM_SETITEM, wp, reinterpret_cast<LPARAM>(&it));
    }
    case LVM_GETCOLUMNWIDTH: {
      int l = 0, r = 0;
      return columnSpan(lv, static_cast<int>(wp), &l, &r) ? r - l : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      int index = static_cast<int>(wp);
      if (index < 0 || index >= columns(wnd, lv)) return FALSE;
      // The sign has to survive the 16-bit word, because the two automatic widths are negative
      // values.
      int width = static_cast<short>(LOWORD(lp));
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        int widest = 0;
        for (int i = 0; i < count(lv); ++i)
          widest = std::max(widest, stringWidth(wnd, lv, cellText(lv, i, index)));
        // The sums match paintRow's layout: in the first column a text of 80 pixels with a 16
        // pixel icon needs 80 + 18 + 12 = 110.
        if (index == 0) widest += smallIconWidth(lv) + 2;
        widest += 2 * kCellMargin;
        if (width == LVSCW_AUTOSIZE_USEHEADER) {
          HDITEMA it{};
          char buf[260] = {};
          it.mask = HDI_TEXT;
          it.pszText = buf;
          it.cchTextMax = sizeof buf;
          SendMessageA(lv->header, HDM_GETITEM, wp, reinterpret_cast<LPARAM>(&it));
          widest = std::max(widest, stringWidth(wnd, lv, buf) + 2 * kCellMargin);
          // The last column shown fills what is left of the client area.
          if (SendMessageA(lv->header, HDM_ORDERTOINDEX, static_cast<WPARAM>(columns(wnd, lv) - 1),
                           0) == index) {
            int l = 0, r = 0;
            columnSpan(lv, index, &l, &r);
            RECT client;
            GetClientRect(wnd, &client);
            // With a client width of 300 and the column starting at 220, it becomes at least 80
            // wide.
            widest = std::max(widest, static_cast<int>(client.right) - l);
          }
        }
        width = widest;
      }
      HDITEMA it{};
      it.mask = HDI_WIDTH;
      it.cxy = std::max(0, width);
      SendMessageA(lv->header, HDM_SETITEM, wp, reinterpret_cast<LPARAM>(&it));
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETSTRINGWIDTHA:
      return lp ? stringWidth(wnd, lv, reinterpret_cast<LPCSTR>(lp)) : 0;
    case LVM_INSERTITEMA: {
      auto *in = reinterpret_cast<const LVITEMA *>(lp);
      if (!in || in->iSubItem != 0) return -1;
      Row row;
      row.cells.resize(1);
      if (in->mask & LVIF_TEXT) row.cells[0] = textOfParam(in->pszText);
      // An index beyond the end appends, and a negative one inserts at the front.
      int index = std::clamp(in->iItem, 0, count(lv));
      if (in->mask & LVIF_IMAGE) row.image = in->iImage;
      if (in->mask & LVIF_PARAM) row.lParam = in->lParam;
      lv->rows.insert(lv->rows.begin() + index, row);
      editRowInserted(lv, index);
      // The mark stays on its row: with the mark at 4, inserting at 4 makes it 5. A mark of -1 is
      // below every index and does not move.
      if (lv->mark >= index) ++lv->mark;
      POINT none{0, 0};
      sendList(wnd, LVN_INSERTITEM, index, 0, 0, 0, 0, none, row.lParam);
      // The state is applied after the insertion notice and through setItem, so the parent hears
      // of selection and focus as ordinary changes. The handler may have removed rows, hence the
      // check.
      if ((in->mask & LVIF_STATE) && valid(lv, index)) {
        LVITEMA st = *in;
        st.iItem = index;
        st.mask = LVIF_STATE;
        setItem(wnd, lv, &st);
      }
      InvalidateRect(wnd, nullptr, TRUE);
      return index;
    }
    case LVM_DELETEITEM: {
      int i = static_cast<int>(wp);
      if (!valid(lv, i)) return FALSE;
      editRowRemoved(wnd, lv, i);
      // Ending the edit tells the parent, which may delete rows itself, so the index is checked
      // again before it is used.
      if (!valid(lv, i)) return FALSE;
      deleteRow(wnd, lv, i, true);
      if (!valid(lv, i)) return TRUE;  // the notice's handler took it already
      eraseRow(lv, i);
      // The mark goes with its own row and follows a later one down: with the mark at 5, deleting
      // row 3 makes it 4.
      if (lv->mark == i)
        lv->mark = -1;
      else if (lv->mark > i)
        --lv->mark;
      setTop(wnd, lv, lv->top);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS:
      deleteAll(wnd, lv);
      return TRUE;
    case LVM_GETITEMA: {
      auto *out = reinterpret_cast<LVITEMA *>(lp);
      if (!out || !valid(lv, out->iItem) || out->iSubItem < 0) return FALSE;
      const Row &row = lv->rows[static_cast<size_t>(out->iItem)];
      if (out->mask & LVIF_TEXT)
        copyOut(cellText(lv, out->iItem, out->iSubItem), out->pszText, out->cchTextMax);
      if (out->mask & LVIF_IMAGE) out->iImage = row.image;
      if (out->mask & LVIF_PARAM) out->lParam = row.lParam;
      if (out->mask & LVIF_STATE) out->state = row.state & out->stateMask;
      return TRUE;
    }
    case LVM_SETITEMA:
      return setItem(wnd, lv, reinterpret_cast<const LVITEMA *>(lp));
    case LVM_SETITEMTEXTA: {
      auto *in = reinterpret_cast<LVITEMA *>(lp);
      if (!in) return FALSE;
      LVITEMA it = *in;
      it.iItem = static_cast<int>(wp);
      it.mask = LVIF_TEXT;
      return setItem(wnd, lv, &it);
    }
    case LVM_GETITEMTEXTA: {
      auto *out = reinterpret_cast<LVITEMA *>(lp);
      int i = static_cast<int>(wp);
      if (!out || !valid(lv, i) || out->iSubItem < 0) return 0;
      const std::string s = cellText(lv, i, out->iSubItem);
      copyOut(s, out->pszText, out->cchTextMax);
      // The return value is the number of bytes copied without the NUL, so a cut text reports its
      // cut length.
      return out->pszText && out->cchTextMax > 0
                 ? static_cast<LRESULT>(
                       std::min(s.size(), static_cast<size_t>(out->cchTextMax - 1)))
                 : 0;
    }
    case LVM_SETITEMSTATE: {
      auto *in = reinterpret_cast<const LVITEMA *>(lp);
      if (!in) return FALSE;
      int i = static_cast<int>(wp);
      if (i == -1) {
        for (int j = 0; j < count(lv); ++j) setState(wnd, lv, j, in->state, in->stateMask);
        return TRUE;
      }
      if (!valid(lv, i)) return FALSE;
      LVITEMA it = *in;
      it.iItem = i;
      // setItem looks at the state only for sub-item 0, so the caller's value is replaced.
      it.iSubItem = 0;
      it.mask = LVIF_STATE;
      return setItem(wnd, lv, &it);
    }
    case LVM_GETITEMSTATE: {
      int i = static_cast<int>(wp);
      return valid(lv, i) ? lv->rows[static_cast<size_t>(i)].state & static_cast<UINT>(lp) : 0;
    }
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(lv->rows.begin(), lv->rows.end(),
                           [](const Row &r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_GETNEXTITEM: {
      int start = static_cast<int>(wp);
      UINT flags = LOWORD(lp);
      UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED);
      int step = (flags & LVNI_ABOVE) ? -1 : 1;
      // The search begins beside start and never returns start itself, so -1 searches from row 0.
      // Without a focus or selection flag, want is 0 and the first neighbour matches.
      for (int i = start + step; i >= 0 && i < count(lv); i += step)
        if ((lv->rows[static_cast<size_t>(i)].state & want) == want) return i;
      return -1;
    }
    case LVM_GETSELECTIONMARK:
      return lv->mark;
    case LVM_SETSELECTIONMARK: {
      int old = lv->mark;
      lv->mark = valid(lv, static_cast<int>(lp)) ? static_cast<int>(lp) : -1;
      return old;
    }
    case LVM_GETITEMRECT: {
      auto *r = reinterpret_cast<RECT *>(lp);
      int i = static_cast<int>(wp);
      if (!r || !valid(lv, i)) return FALSE;
      // left carries the wanted part on the way in and is overwritten by the answer, so it is read
      // first.
      int part = r->left;
      RECT bounds = rowBounds(wnd, lv, i);
      RECT first = cellRect(wnd, lv, i, 0);
      int icon = smallIconWidth(lv);
      switch (part) {
        case LVIR_BOUNDS:
          *r = bounds;
          break;
        case LVIR_ICON:
          *r = RECT{first.left, first.top, first.left + icon, first.bottom};
          break;
        case LVIR_LABEL:
          *r = RECT{first.left + icon, first.top, first.right, first.bottom};
          break;
        case LVIR_SELECTBOUNDS:
          *r = (lv->exStyle & LVS_EX_FULLROWSELECT) ? bounds : first;
          break;
        default:
          return FALSE;
      }
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto *r = reinterpret_cast<RECT *>(lp);
      int i = static_cast<int>(wp);
      // Here top carries the sub-item and left the part on the way in. Sub-item 0 with LVIR_BOUNDS
      // means the whole row, while other requests get the cell.
      if (!r || !valid(lv, i) || r->top < 0 || r->top >= columns(wnd, lv)) return FALSE;
      *r = r->top == 0 && r->left == LVIR_BOUNDS ? rowBounds(wnd, lv, i)
                                                 : cellRect(wnd, lv, i, r->top);
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto *hit = reinterpret_cast<LVHITTESTINFO *>(lp);
      if (!hit) return -1;
      hitTest(wnd, lv, hit, msg == LVM_SUBITEMHITTEST);
      return hit->iItem;
    }
    case LVM_ENSUREVISIBLE:
      ensureVisible(wnd, lv, static_cast<int>(wp));
      return valid(lv, static_cast<int>(wp));
    case LVM_SCROLL:
      // The distance comes in pixels and is cut to whole rows: 40 pixels at 17 a row moves 2.
      setTop(wnd, lv, lv->top + static_cast<int>(lp) / std::max(1, lv->rowHeight));
      return TRUE;
    case LVM_GETTOPINDEX:
      return lv->top;
    case LVM_GETCOUNTPERPAGE:
      return perPage(wnd, lv);
    case LVM_REDRAWITEMS: {
      // Both ends are cut to the existing rows; a range that lies wholly outside leaves the loop
      // empty.
      int first = std::max(0, static_cast<int>(wp)),
          last = std::min(count(lv) - 1, static_cast<int>(lp));
      for (int i = first; i <= last; ++i) invalidateRow(wnd, lv, i);
      return TRUE;
    }
    case LVM_SORTITEMS: {
      auto cmp = reinterpret_cast<PFNLVCOMPARE>(lp);
      if (!cmp) return FALSE;
      // Sorting renumbers the rows, so an edit tied to an index is dropped first.
      editRowRemoved(wnd, lv, -1);
      LPARAM param = static_cast<LPARAM>(wp);
      LPARAM markData = valid(lv, lv->mark) ? lv->rows[static_cast<size_t>(lv->mark)].lParam : 0;
      bool hadMark = valid(lv, lv->mark);
      // The caller's function compares the rows' data values, not their texts. Rows it calls equal
      // keep their order.
      std::stable_sort(lv->rows.begin(), lv->rows.end(), [&](const Row &a, const Row &b) {
        return cmp(a.lParam, b.lParam, param) < 0;
      });
      if (hadMark)
        for (int i = 0; i < count(lv); ++i)
          if (lv->rows[static_cast<size_t>(i)].lParam == markData) lv->mark = i;
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETIMAGELIST: {
      if (wp > LVSIL_STATE) return 0;
      // The replaced list is handed back and not destroyed, so it becomes the caller's concern.
      HIMAGELIST old = lv->images[wp];
      lv->images[wp] = reinterpret_cast<HIMAGELIST>(lp);
      // Only the small icons count towards the row height.
      if (wp == LVSIL_SMALL) measureRows(wnd, lv);
      InvalidateRect(wnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      return wp <= LVSIL_STATE ? reinterpret_cast<LRESULT>(lv->images[wp]) : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = lv->exStyle;
      // A mask of 0 means all bits. With old 0x20, mask 0x01 and new 0x01 the result is 0x21.
      DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
      lv->exStyle = (old & ~mask) | (static_cast<DWORD>(lp) & mask);
      InvalidateRect(wnd, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return lv->exStyle;
    case LVM_SETBKCOLOR:
      lv->bk = static_cast<COLORREF>(lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETBKCOLOR:
      // The default is answered as the system colour, so the caller gets a real colour instead of
      // the marker.
      return lv->bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : lv->bk;
    case LVM_SETTEXTCOLOR:
      lv->text = static_cast<COLORREF>(lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return lv->text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : lv->text;
    case LVM_SETTEXTBKCOLOR:
      lv->textBk = static_cast<COLORREF>(lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return lv->textBk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : lv->textBk;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

// Messages after which the rows or the columns may fit the client area
// differently.
bool changesExtent(UINT msg) {
  // WM_NOTIFY belongs here because the user's column resizing reaches the list as a header notice.
  switch (msg) {
    case LVM_INSERTITEMA:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_INSERTCOLUMNA:
    case LVM_DELETECOLUMN:
    case LVM_SETCOLUMNA:
    case LVM_SETCOLUMNWIDTH:
    case LVM_SETIMAGELIST:
    case WM_SETFONT:
    case WM_STYLECHANGED:
    case WM_NOTIFY:
      return true;
  }
  return false;
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The record is fetched again after dispatch, as the message may have ended with the list
  // destroyed.
  LRESULT r = dispatch(wnd, msg, wp, lp);
  if (changesExtent(msg))
    if (ListView *lv = state<ListView>(wnd)) updateBars(wnd, lv);
  return r;
}

}  // namespace

void registerListView() { registerClass(WC_LISTVIEW, proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW); }

}  // namespace controls
