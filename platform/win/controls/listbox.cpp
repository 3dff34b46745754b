// The list box: one selected row, rows of one height scrolled by their top
// index, keys and the mouse moving the selection (LBN_SELCHANGE with
// LBS_NOTIFY), owner-drawn fixed rows, and the check-list box's check boxes.
#include <algorithm>

#include "platform/win/controls/dlgctl.h"
#include "platform/win/controls/listrows.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

// Runs a single-selection list window. Messages reach proc, which fetches the window's ListBox,
// offers the message to commonMessage and then answers it from rows, sel, caret and top. Mouse and
// keyboard input moves the selection through select() and reports changes to the parent, a mouse
// drag once at its end; selection messages from the program use select() without a notification.
// Code that changes the number of rows must also keep sel, caret and top in step, as remove()
// does.
constexpr int kRowPad = 2;  // added to the font height for a row

// sel is -1 with nothing selected, but caret is 0 even in an empty list, so it needs a
// rows.valid() test before use as a row. rowHeight is 0 until measure() runs at WM_CREATE.
struct ListBox {
  ListRows rows;
  int sel = -1;
  int caret = 0;  // the focus row
  int top = 0;
  int rowHeight = 0;
  HFONT font = nullptr;
  bool focused = false;
  bool tracking = false;  // a press is held
  int selAtPress = -1;    // to tell at the release whether it moved
  UINT checkStyle = 0;    // LBX_SETCHECKSTYLE
};

bool notifying(HWND wnd) { return (styleOf(wnd) & LBS_NOTIFY) != 0; }
bool ownerDrawn(HWND wnd) { return (styleOf(wnd) & LBS_OWNERDRAWFIXED) != 0; }
// Without owner drawing rows hold text whatever LBS_HASSTRINGS says; an owner-drawn list lacking
// that style holds just a data value per row.
bool hasStrings(HWND wnd) { return !ownerDrawn(wnd) || (styleOf(wnd) & LBS_HASSTRINGS); }

// Counts whole rows, and at least 1: a client height of 100 with rows of 15 gives 6.
int pageRows(HWND wnd, const ListBox *lb) {
  RECT c;
  GetClientRect(wnd, &c);
  return std::max(1, static_cast<int>(c.bottom - c.top) / std::max(1, lb->rowHeight));
}

RECT rowRect(HWND wnd, const ListBox *lb, int i) {
  RECT c;
  GetClientRect(wnd, &c);
  int y = (i - lb->top) * lb->rowHeight;
  return RECT{0, y, c.right, y + lb->rowHeight};
}

void invalidateRow(HWND wnd, const ListBox *lb, int i) {
  // Lets callers pass sel or caret as it stands, -1 included.
  if (!lb->rows.valid(i)) return;
  RECT r = rowRect(wnd, lb, i);
  InvalidateRect(wnd, &r, TRUE);
}

void setTop(HWND wnd, ListBox *lb, int top) {
  // The highest top is the one that fills the last page: 20 rows at 6 to a page stop at 14.
  top = std::clamp(top, 0, std::max(0, lb->rows.count() - pageRows(wnd, lb)));
  if (top == lb->top) return;
  lb->top = top;
  InvalidateRect(wnd, nullptr, TRUE);
}

// Scrolls no further than needed: a row above the page becomes its first, one below its last. With
// top 0 and 6 rows to a page, row 8 gives top 3.
void ensureVisible(HWND wnd, ListBox *lb, int i) {
  if (i < lb->top)
    setTop(wnd, lb, i);
  else if (i >= lb->top + pageRows(wnd, lb))
    setTop(wnd, lb, i - pageRows(wnd, lb) + 1);
}

// Moves the selection and the focus row; true when the selection changed.
bool select(HWND wnd, ListBox *lb, int i) {
  // An invalid index clears the selection but leaves the caret where it was.
  if (!lb->rows.valid(i)) i = -1;
  if (styleOf(wnd) & LBS_NOSEL) return false;
  if (i >= 0) {
    // The old row is marked before the caret moves and the list scrolls, because its rectangle is
    // worked out from the current top.
    invalidateRow(wnd, lb, lb->caret);
    lb->caret = i;
    invalidateRow(wnd, lb, i);
    ensureVisible(wnd, lb, i);
  }
  // The result tells the caller whether to notify, as select() sends nothing itself.
  if (lb->sel == i) return false;
  invalidateRow(wnd, lb, lb->sel);
  lb->sel = i;
  invalidateRow(wnd, lb, i);
  return true;
}

void measure(HWND wnd, ListBox *lb) {
  lb->rowHeight = fontHeight(wnd, lb->font) + kRowPad;
  if (lb->checkStyle) lb->rowHeight = std::max(lb->rowHeight, kCheckBoxSize + kCheckGap);
  if (!ownerDrawn(wnd)) return;
  MEASUREITEMSTRUCT mi{};
  mi.CtlType = ODT_LISTBOX;
  mi.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
  // The computed height goes out as the starting value, so a parent that leaves the field alone
  // keeps it. An answer of 0 is raised to 1 below.
  mi.itemHeight = static_cast<UINT>(lb->rowHeight);
  if (HWND parent = GetParent(wnd))
    SendMessageA(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  lb->rowHeight = std::max(1, static_cast<int>(mi.itemHeight));
}

void paint(HWND wnd, ListBox *lb, HDC dc, const RECT &) {
  HGDIOBJ oldFont = SelectObject(dc, fontOr(lb->font));
  HBRUSH back = ctlColor(wnd, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOW);
  RECT c;
  GetClientRect(wnd, &c);
  bool owner = ownerDrawn(wnd);
  // One more than the whole rows, so that a row cut off by the lower edge is painted too.
  int last = std::min(lb->rows.count(), lb->top + pageRows(wnd, lb) + 1);
  for (int i = lb->top; i < last; ++i) {
    RECT r = rowRect(wnd, lb, i);
    bool focus = lb->focused && i == lb->caret;
    if (owner) {
      DRAWITEMSTRUCT di{};
      di.CtlType = ODT_LISTBOX;
      di.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
      di.itemID = static_cast<UINT>(i);
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = (i == lb->sel ? ODS_SELECTED : 0u) | (focus ? ODS_FOCUS : 0u) |
                     (IsWindowEnabled(wnd) ? 0u : ODS_DISABLED);
      di.hwndItem = wnd;
      di.hDC = dc;
      di.rcItem = r;
      di.itemData = static_cast<ULONG_PTR>(lb->rows[i].data);
      if (HWND parent = GetParent(wnd))
        SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      continue;
    }
    RowLook look;
    look.selected = i == lb->sel;
    look.focus = focus;
    look.enabled = IsWindowEnabled(wnd) != FALSE;
    look.checkStyle = lb->checkStyle;
    look.background = back;
    drawRow(dc, lb->rows[i], r, look);
  }
  RECT rest = c;
  // Only the area under the last painted row is filled here; in an empty list that is the whole
  // client area.
  rest.top = std::max(0, (last - lb->top) * lb->rowHeight);
  if (rest.top < rest.bottom) FillRect(dc, &rest, back);
  if (lb->focused && lb->rows.count() == 0) {
    RECT f{0, 0, c.right, lb->rowHeight};
    DrawFocusRect(dc, &f);
  }
  SelectObject(dc, oldFont);
}

int rowAt(const ListBox *lb, int y) {
  // Negative y needs its own test, since division rounds towards zero and -5 / 15 would give the
  // top row.
  if (y < 0 || lb->rowHeight <= 0) return -1;
  int i = lb->top + y / lb->rowHeight;
  return lb->rows.valid(i) ? i : -1;
}

void toggleCheck(HWND wnd, ListBox *lb, int i) {
  if (!lb->rows.valid(i)) return;
  UINT style = lb->checkStyle;
  if (style != BS_AUTOCHECKBOX && style != BS_AUTO3STATE) return;
  UINT &c = lb->rows[i].check;
  // Three states run 0, 1, 2 and back to 0. With two, anything but checked becomes checked.
  c = style == BS_AUTO3STATE ? (c + 1) % 3 : (c == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  invalidateRow(wnd, lb, i);
  // Sent whatever LBS_NOTIFY says, unlike the LBN_ codes.
  command(wnd, CLBN_CHKCHANGE);
}

void press(HWND wnd, ListBox *lb, LPARAM lp, bool dbl) {
  if (GetFocus() != wnd) SetFocus(wnd);
  int x = GET_X_LPARAM(lp);
  int i = rowAt(lb, GET_Y_LPARAM(lp));
  // Taken before select() so that release() can compare; a drag that ends on the row it started
  // from reports nothing.
  lb->selAtPress = lb->sel;
  if (i < 0) return;
  select(wnd, lb, i);
  if (lb->checkStyle && x < kCheckGap * 2 + kCheckBoxSize) toggleCheck(wnd, lb, i);
  if (dbl) {
    if (notifying(wnd)) command(wnd, LBN_DBLCLK);
    // A double click starts no tracking, so its release sends no LBN_SELCHANGE.
    return;
  }
  lb->tracking = true;
  SetCapture(wnd);
}

void release(HWND wnd, ListBox *lb) {
  if (!lb->tracking) return;
  // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED during the call. With
  // tracking still set, that message would come back here and notify twice.
  lb->tracking = false;
  ReleaseCapture();
  if (lb->sel != lb->selAtPress && notifying(wnd)) command(wnd, LBN_SELCHANGE);
}

void keyDown(HWND wnd, ListBox *lb, WPARAM vk) {
  int n = lb->rows.count();
  if (n == 0) return;
  // Without a selection, movement starts from the caret, except that VK_DOWN takes row 0.
  int from = lb->sel >= 0 ? lb->sel : lb->caret;
  int to = from;
  switch (vk) {
    case VK_UP:
      to = from - 1;
      break;
    case VK_DOWN:
      to = lb->sel < 0 ? 0 : from + 1;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    case VK_PRIOR:
      to = from - pageRows(wnd, lb) + 1;
      break;
    case VK_NEXT:
      to = from + pageRows(wnd, lb) - 1;
      break;
    case VK_SPACE:
      if (lb->checkStyle) toggleCheck(wnd, lb, lb->sel);
      return;
    default:
      return;
  }
  to = std::clamp(to, 0, n - 1);
  // At either end the clamp gives the same row again, select() returns false and no LBN_SELCHANGE
  // goes out.
  if (select(wnd, lb, to) && notifying(wnd)) command(wnd, LBN_SELCHANGE);
}

// A typed character selects the next row beginning with it.
void typed(HWND wnd, ListBox *lb, WPARAM ch) {
  // The space is left out because keyDown uses it for the check box.
  if (ch <= ' ' || ch >= 0x80 || !hasStrings(wnd)) return;
  char s[2] = {static_cast<char>(ch), '\0'};
  int i = lb->rows.find(lb->sel, s, false);
  if (i >= 0 && select(wnd, lb, i) && notifying(wnd)) command(wnd, LBN_SELCHANGE);
}

// Adding or inserting: the row's text, or with owner-drawn rows without
// strings its item data.
LRESULT add(HWND wnd, ListBox *lb, INT_PTR at, LPARAM lp, bool sorted) {
  ListRow row;
  if (hasStrings(wnd)) {
    if (lp) row.text = reinterpret_cast<const char *>(lp);
  } else {
    row.data = lp;
  }
  int i = lb->rows.insert(at, std::move(row), sorted && hasStrings(wnd));
  if (i < 0) return LB_ERR;
  if (lb->sel >= i) ++lb->sel;
  // Marks at or after the new row move on with their rows: caret 2 becomes 3 after an insert at 1.
  // The count test keeps caret at 0 when the first row enters an empty list.
  if (lb->caret >= i && lb->rows.count() > 1) ++lb->caret;
  InvalidateRect(wnd, nullptr, TRUE);
  return i;
}

LRESULT remove(HWND wnd, ListBox *lb, INT_PTR i) {
  if (!lb->rows.erase(i)) return LB_ERR;
  if (lb->sel == i)
    lb->sel = -1;
  else if (lb->sel > i)
    --lb->sel;
  // Removing the caret's own row keeps the number, which then names the next row. At the end it
  // steps back: caret 4 of 5 rows becomes 3.
  if (lb->caret >= lb->rows.count() || lb->caret > i) lb->caret = std::max(0, lb->caret - 1);
  // Passes the same top again to have it clamped to the shorter list.
  setTop(wnd, lb, lb->top);
  InvalidateRect(wnd, nullptr, TRUE);
  return lb->rows.count();
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ListBox *lb = state<ListBox>(wnd);
  // Messages that come before the state exists get default handling. No case in the switch takes
  // WM_NCCREATE, so lb is not null there.
  if (!lb && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, lb, paint, &common)) return common;
  // Signed, so that a wp of -1 stays -1 instead of becoming a huge index.
  auto index = static_cast<INT_PTR>(wp);
  switch (msg) {
    case WM_CREATE:
      measure(wnd, lb);
      return 0;
    case WM_SETFONT:
      lb->font = reinterpret_cast<HFONT>(wp);
      measure(wnd, lb);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(lb->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      lb->focused = msg == WM_SETFOCUS;
      // Losing the focus ends a drag, so a changed selection is reported before LBN_KILLFOCUS.
      if (msg == WM_KILLFOCUS) release(wnd, lb);
      invalidateRow(wnd, lb, lb->caret);
      if (lb->rows.count() == 0) InvalidateRect(wnd, nullptr, TRUE);
      if (notifying(wnd)) command(wnd, lb->focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      press(wnd, lb, lp, msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      if (lb->tracking) {
        int y = GET_Y_LPARAM(lp);
        // Above the window each move picks the row before top and so scrolls up by one. At top 0
        // this gives -1 and nothing happens.
        int i = y < 0 ? lb->top - 1 : rowAt(lb, y);
        if (i < 0 && y >= 0) i = std::min(lb->rows.count() - 1, lb->top + y / lb->rowHeight);
        if (i >= 0) select(wnd, lb, i);
      }
      return 0;
    case WM_LBUTTONUP:
      release(wnd, lb);
      return 0;
    case WM_CAPTURECHANGED:
      if (lb->tracking && reinterpret_cast<HWND>(lp) != wnd) release(wnd, lb);
      return 0;
    case WM_KEYDOWN:
      keyDown(wnd, lb, wp);
      return 0;
    case WM_CHAR:
      typed(wnd, lb, wp);
      return 0;
    case WM_MOUSEWHEEL:
      // Three rows a notch, multiplied before dividing so that part of a notch can count: a delta
      // of 40 gives 3 * 40 / 120 = 1 row.
      setTop(wnd, lb, lb->top - 3 * static_cast<SHORT>(HIWORD(wp)) / WHEEL_DELTA);
      return 0;
    case LB_ADDSTRING:
      return add(wnd, lb, -1, lp, (styleOf(wnd) & LBS_SORT) != 0);
    case LB_INSERTSTRING:
      return add(wnd, lb, index, lp, false);
    case LB_DELETESTRING:
      return remove(wnd, lb, index);
    case LB_RESETCONTENT:
      lb->rows.clear();
      lb->sel = -1;
      lb->caret = 0;
      lb->top = 0;
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case LB_INITSTORAGE:
      lb->rows.reserve(std::min<size_t>(wp, 1u << 16));
      return lb->rows.count();
    case LB_GETCOUNT:
      return lb->rows.count();
    case LB_GETCURSEL:
      return lb->sel;
    case LB_SETCURSEL:
      // The clamp keeps a large index from wrapping in the cast. count() is not a valid row, so an
      // index past the end clears the selection just as -1 does, and both return LB_ERR.
      select(wnd, lb, static_cast<int>(std::clamp<INT_PTR>(index, -1, lb->rows.count())));
      return lb->rows.valid(index) ? index : LB_ERR;
    case LB_GETSEL:
      if (!lb->rows.valid(index)) return LB_ERR;
      return index == lb->sel ? 1 : 0;
    case LB_GETSELCOUNT:
      return LB_ERR;  // a single-selection list
    case LB_SETSEL:
      return LB_ERR;
    case LB_GETCARETINDEX:
      return lb->caret;
    case LB_SETCARETINDEX:
      if (!lb->rows.valid(index)) return LB_ERR;
      invalidateRow(wnd, lb, lb->caret);
      lb->caret = static_cast<int>(index);
      invalidateRow(wnd, lb, lb->caret);
      ensureVisible(wnd, lb, lb->caret);
      return LB_OKAY;
    case LB_GETTEXT:
      // Without strings the buffer receives the data value, so it must have room for an LPARAM.
      if (!hasStrings(wnd)) {
        if (!lb->rows.valid(index) || !lp) return LB_ERR;
        *reinterpret_cast<LPARAM *>(lp) = lb->rows[index].data;
        return sizeof(LPARAM);
      }
      return lb->rows.copyText(index, reinterpret_cast<char *>(lp));
    case LB_GETTEXTLEN:
      if (!hasStrings(wnd) && lb->rows.valid(index)) return sizeof(LPARAM);
      return lb->rows.textLength(index);
    case LB_GETITEMDATA:
      return lb->rows.data(index);
    case LB_SETITEMDATA:
      return lb->rows.setData(index, lp);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return lb->rows.find(index, reinterpret_cast<const char *>(lp), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int i = lb->rows.find(index, reinterpret_cast<const char *>(lp), false);
      if (i >= 0) select(wnd, lb, i);
      return i;
    }
    case LB_GETTOPINDEX:
      return lb->top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted even in an empty list, where no index is valid.
      if (!lb->rows.valid(index) && index != 0) return LB_ERR;
      setTop(wnd, lb, static_cast<int>(index));
      return LB_OKAY;
    case LB_GETITEMRECT:
      if (!lb->rows.valid(index) || !lp) return LB_ERR;
      *reinterpret_cast<RECT *>(lp) = rowRect(wnd, lb, static_cast<int>(index));
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      return lb->rowHeight;
    case LB_SETITEMHEIGHT:
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
      lb->rowHeight = LOWORD(lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return LB_OKAY;
    case LB_ITEMFROMPOINT: {
      // Low word: the nearest row; high word 1 when the point is outside.
      RECT c;
      GetClientRect(wnd, &c);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (lb->rows.count() == 0) return MAKELONG(0, 1);
      // A point above the window counts as the row before top, and the clamp keeps the result in
      // the list. With top 3, height 15 and y 40 the row is 5.
      int i = std::clamp(lb->top + (p.y < 0 ? -1 : p.y / lb->rowHeight), 0, lb->rows.count() - 1);
      bool outside = !PtInRect(&c, p) || rowAt(lb, p.y) < 0;
      return MAKELONG(i, outside ? 1 : 0);
    }
    case LBX_SETCHECKSTYLE:
      if (wp != 0 && wp != BS_CHECKBOX && wp != BS_AUTOCHECKBOX && wp != BS_3STATE &&
          wp != BS_AUTO3STATE)
        return FALSE;
      lb->checkStyle = static_cast<UINT>(wp);
      // Rows must be at least as tall as the check box and its gap, so the height is worked out
      // again.
      measure(wnd, lb);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    case LBX_GETCHECKSTYLE:
      return lb->checkStyle;
    case LBX_SETCHECK: {
      if (!lb->rows.valid(index)) return LB_ERR;
      UINT c = static_cast<UINT>(lp);
      if (c > BST_INDETERMINATE) c = BST_CHECKED;
      // Indeterminate is kept only in the three-state styles; otherwise it turns into checked.
      if (c == BST_INDETERMINATE && lb->checkStyle != BS_3STATE && lb->checkStyle != BS_AUTO3STATE)
        c = BST_CHECKED;
      lb->rows[index].check = c;
      invalidateRow(wnd, lb, static_cast<int>(index));
      return LB_OKAY;
    }
    case LBX_GETCHECK:
      return lb->rows.valid(index) ? static_cast<LRESULT>(lb->rows[index].check) : LB_ERR;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

// CS_DBLCLKS makes WM_LBUTTONDBLCLK arrive; without it a double click would come as two plain
// presses and LBN_DBLCLK would not be sent.
void registerListBox() { registerClass(WC_LISTBOX, proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW); }

}  // namespace controls
