// The combo box as a drop-down list, and the extended combo box (the same
// control with an image beside each item). The selection field shows the
// selected item; the list drops as a popup window of its own ("ComboLBox")
// while the combo box holds the mouse. Dropped, the keys and the mouse move
// a highlight only: Enter or a release on an item takes it, Escape, a press
// outside or the loss of focus drops the choice. A choice taken sends
// CBN_SELENDOK, CBN_CLOSEUP when the list was dropped, then CBN_SELCHANGE
// when the selection moved; a dropped choice CBN_SELENDCANCEL, CBN_CLOSEUP.
#include <strings.h>

#include <algorithm>

#include "platform/win/controls/dlgctl.h"
#include "platform/win/controls/listrows.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

// The class of the popup that drop() creates; registerComboBox must have registered it first, or
// the creation fails and the list stays closed.
constexpr LPCSTR kDropClass = "ComboLBox";
constexpr int kRowPad = 2;    // added to the font height for an item
constexpr int kFieldPad = 6;  // added to the item height for the field
constexpr int kButtonWidth = 16;
// Also the step of Page Up and Page Down while the list is closed.
constexpr int kPageRows = 8;  // rows of a list dropped without a height of its own

// The state of one combo box, shared by the field's procedure and the popup's. sel is the choice
// the parent can ask for; hot is a candidate that becomes sel only when closeUp takes it. Both are
// row indices, -1 for none, and have to be moved along when rows are inserted or deleted.
struct Combo {
  ListRows rows;
  bool extended = false;  // ComboBoxEx32
  HIMAGELIST images = nullptr;
  int sel = -1;
  int hot = -1;  // the highlighted item while dropped
  int top = 0;   // the dropped list's first row
  int rowHeight = 0;
  int fieldHeight = 0;
  // Kept apart because the window itself is held at fieldHeight, so its rectangle can't tell how
  // tall the list should be.
  int droppedHeight = 0;  // the height given at creation or by a resize: field and list
  bool dropped = false;
  bool focused = false;
  HWND list = nullptr;  // the popup, made at the first drop
  HWND self = nullptr;
  HFONT font = nullptr;
};

// Null until drop() has stored the pointer and again once the combo box is being destroyed, so
// callers test it.
Combo *comboOf(HWND list) { return reinterpret_cast<Combo *>(GetWindowLongPtrA(list, 0)); }

// How many rows the popup shows. The 2 is the popup's border, top and bottom. With a dropped
// height of 120, a field of 24 and rows of 18, room is 94 and 5 rows fit; created at the field's
// own height, room is -2 and kPageRows applies. The count is cut to the items present, but an
// empty list still shows one blank row.
int listRows(const Combo *c) {
  int room = c->droppedHeight - c->fieldHeight - 2;
  int rows = room >= c->rowHeight ? room / c->rowHeight : kPageRows;
  return std::max(1, std::min(rows, std::max(1, c->rows.count())));
}

// Derives both heights from the font and, for the extended control, the image height. A font 13
// high gives rows of 15 and a field of 21; images 16 high raise that to 18 and 24. It overwrites
// heights set by CB_SETITEMHEIGHT. Callers run fitField afterwards so the window follows.
void measure(HWND wnd, Combo *c) {
  c->rowHeight = fontHeight(wnd, c->font) + kRowPad;
  if (c->extended && c->images) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(c->images, &cx, &cy);
    c->rowHeight = std::max(c->rowHeight, cy + kRowPad);
  }
  c->fieldHeight = c->rowHeight + kFieldPad;
}

// Keeps the window at the field's height; any other height asked for is
// the height of field and list together.
void fitField(HWND wnd, Combo *c) {
  RECT r;
  GetWindowRect(wnd, &r);
  if (r.bottom - r.top == c->fieldHeight) return;
  // This comes back as WM_WINDOWPOSCHANGING with the height already equal to fieldHeight, so that
  // handler leaves droppedHeight alone.
  SetWindowPos(wnd, nullptr, 0, 0, r.right - r.left, c->fieldHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// wnd is the combo box even when the popup is painted, since it is the combo box that gets enabled
// or disabled.
RowLook lookOf(HWND wnd, const Combo *c, bool selected, bool focus) {
  RowLook look;
  look.selected = selected;
  look.focus = focus;
  look.enabled = IsWindowEnabled(wnd) != FALSE;
  look.images = c->extended ? c->images : nullptr;
  return look;
}

// Paints from the outside in: background, sunken edge, button, arrow, then the selected item in
// what is left. The client rectangle is always drawn whole, so the update rectangle passed in is
// ignored.
void paintField(HWND wnd, Combo *c, HDC dc, const RECT &) {
  HGDIOBJ oldFont = SelectObject(dc, fontOr(c->font));
  RECT r;
  GetClientRect(wnd, &r);
  HBRUSH back = ctlColor(wnd, dc, WM_CTLCOLOREDIT, COLOR_WINDOW);
  FillRect(dc, &r, back);
  RECT edge = r;
  // BF_ADJUST shrinks edge to the inside of the border, and the button and item are placed from
  // that.
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  RECT button = edge;
  button.left = std::max(edge.left, edge.right - kButtonWidth);
  FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
  RECT face = button;
  DrawEdge(dc, &face, c->dropped ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // The arrow: a small triangle pointing down.
  HPEN pen =
      CreatePen(PS_SOLID, 1, GetSysColor(IsWindowEnabled(wnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
  // LineTo leaves out its end point, so the four lines are 7, 5, 3 and 1 pixels wide, centred on
  // cx.
  for (int i = 0; i < 4; ++i) {
    MoveToEx(dc, cx - 3 + i, cy + i, nullptr);
    LineTo(dc, cx + 4 - i, cy + i);
  }
  // The pen has to be out of the device context before it can be deleted.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  RECT item{edge.left + 1, edge.top + 1, button.left - 1, edge.bottom - 1};
  if (c->rows.valid(c->sel)) {
    // The field is highlighted only while the list is closed; once it drops, the highlight belongs
    // to the hot row there.
    RowLook look = lookOf(wnd, c, c->focused && !c->dropped, c->focused && !c->dropped);
    look.background = back;
    drawRow(dc, c->rows[c->sel], item, look);
  } else if (c->focused && !c->dropped) {
    DrawFocusRect(dc, &item);
  }
  SelectObject(dc, oldFont);
}

// Has to cover every pixel of the client area, because listProc reports the background as erased
// without painting it. Hence the fills for rows without an item and for the strip below the last
// row.
void paintList(HWND list, Combo *c, HDC dc) {
  HWND wnd = c->self;
  HGDIOBJ oldFont = SelectObject(dc, fontOr(c->font));
  RECT r;
  GetClientRect(list, &r);
  int shown = listRows(c);
  for (int k = 0; k < shown; ++k) {
    int i = c->top + k;
    RECT row{r.left, r.top + k * c->rowHeight, r.right, r.top + (k + 1) * c->rowHeight};
    if (!c->rows.valid(i)) {
      FillRect(dc, &row, GetSysColorBrush(COLOR_WINDOW));
      continue;
    }
    drawRow(dc, c->rows[i], row, lookOf(wnd, c, i == c->hot, false));
  }
  RECT rest = r;
  rest.top = r.top + shown * c->rowHeight;
  if (rest.top < rest.bottom) FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
  SelectObject(dc, oldFont);
}

// The popup only paints. Mouse input is captured by the combo box and keys go to it as the focus
// window, so neither is handled here.
LRESULT listProc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEACTIVATE:
      // A click on the list must not activate the popup: the combo box would lose the focus, and
      // WM_KILLFOCUS closes the list.
      return MA_NOACTIVATE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(list, &ps);
      // Without a Combo nothing is drawn, but BeginPaint and EndPaint still run to validate the
      // region; otherwise WM_PAINT would keep coming.
      if (dc && comboOf(list)) paintList(list, comboOf(list), dc);
      EndPaint(list, &ps);
      return 0;
    }
  }
  return DefWindowProcA(list, msg, wp, lp);
}

void setTop(Combo *c, int top) {
  // The last page stays full: with 20 items and 8 rows shown, top goes no higher than 12. The
  // inner max keeps the upper bound at 0 or more, as std::clamp needs.
  top = std::clamp(top, 0, std::max(0, c->rows.count() - listRows(c)));
  if (top == c->top) return;
  c->top = top;
  if (c->list) InvalidateRect(c->list, nullptr, TRUE);
}

// Moves the highlight and scrolls just far enough to show it. An invalid index, -1 included,
// changes nothing.
void setHot(Combo *c, int i) {
  if (!c->rows.valid(i)) return;
  if (i < c->top) setTop(c, i);
  // With 8 rows shown from 0, item 10 sets top to 3, so rows 3 to 10 are visible and the item is
  // the last.
  if (i >= c->top + listRows(c)) setTop(c, i - listRows(c) + 1);
  // Tested after the scrolling, so that an item already hot is still brought into view; drop()
  // depends on this.
  if (i == c->hot) return;
  c->hot = i;
  if (c->list) InvalidateRect(c->list, nullptr, TRUE);
}

// Opens the list. The focus comes first, since losing it is what closes the list again, then the
// notice, and only then the measuring, so that items the parent adds in its handler count towards
// the height.
void drop(HWND wnd, Combo *c) {
  if (c->dropped || !IsWindowEnabled(wnd)) return;
  if (GetFocus() != wnd) SetFocus(wnd);
  command(wnd, CBN_DROPDOWN);  // the parent may fill the list here
  // The handler may have destroyed the combo box or dropped the list itself.
  if (!IsWindow(wnd) || c->dropped) return;
  if (!c->list) {
    // Created hidden and one pixel large, owned by the combo box; the real place is set below at
    // each drop. Later drops reuse the window.
    c->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kDropClass, "",
                              WS_POPUP | WS_BORDER, 0, 0, 1, 1, wnd, nullptr, nullptr, nullptr);
    if (!c->list) return;
    SetWindowLongPtrA(c->list, 0, reinterpret_cast<LONG_PTR>(c));
  }
  c->dropped = true;
  // Assigned directly because setHot ignores -1: without a selection an old highlight must not
  // survive. The setHot call below then only scrolls.
  c->hot = c->sel;
  c->top = 0;
  setHot(c, c->sel);
  RECT r;
  GetWindowRect(wnd, &r);
  // The 2 makes room for the one-pixel border above and below, matching the 2 that listRows takes
  // off.
  int h = listRows(c) * c->rowHeight + 2;
  int y = r.bottom;
  // Flipped above the field when it would leave the screen.
  if (y + h > GetSystemMetrics(SM_CYSCREEN) && r.top - h >= 0) y = r.top - h;
  SetWindowPos(c->list, HWND_TOPMOST, r.left, y, r.right - r.left, h,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // From here mouse messages reach the combo box wherever the pointer is, in its own client
  // coordinates; that is why rowAt converts them.
  SetCapture(wnd);
  InvalidateRect(wnd, nullptr, TRUE);
}

// Closes the list, taking the highlighted item or not, and sends the notices.
void closeUp(HWND wnd, Combo *c, bool take) {
  bool was = c->dropped;
  int before = c->sel;
  if (was) {
    // Cleared before the capture and focus can change: ReleaseCapture sends WM_CAPTURECHANGED at
    // once, and that handler would otherwise close the list a second time as a cancel.
    c->dropped = false;
    ShowWindow(c->list, SW_HIDE);
    if (GetCapture() == wnd) ReleaseCapture();
    InvalidateRect(wnd, nullptr, TRUE);
    // Set before the first notice, so a parent asking for the selection in any of the handlers
    // gets the new one.
    if (take && c->rows.valid(c->hot)) c->sel = c->hot;
  }
  command(wnd, take ? CBN_SELENDOK : CBN_SELENDCANCEL);
  // Each handler may destroy the combo box, so the window is checked again before the next notice.
  if (was && IsWindow(wnd)) command(wnd, CBN_CLOSEUP);
  if (take && c->sel != before && IsWindow(wnd)) command(wnd, CBN_SELCHANGE);
}

// The selection moved by the user with the list closed.
void choose(HWND wnd, Combo *c, int i) {
  // Pressing Down on the last item ends here: keyDown clamps back to the same index and the parent
  // hears nothing.
  if (!c->rows.valid(i) || i == c->sel) return;
  c->sel = i;
  InvalidateRect(wnd, nullptr, TRUE);
  command(wnd, CBN_SELENDOK);
  if (IsWindow(wnd)) command(wnd, CBN_SELCHANGE);
}

// The row of the dropped list under a point in the combo box's client
// coordinates, or -1.
int rowAt(HWND wnd, Combo *c, LPARAM lp) {
  if (!c->list) return -1;
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  MapWindowPoints(wnd, c->list, &p, 1);
  RECT r;
  GetClientRect(c->list, &r);
  if (!PtInRect(&r, p)) return -1;
  // With rows of 18 and top at 3, a point at y 40 gives 3 + 40 / 18 = 5. The check below also
  // rejects a strip under the last full row.
  int i = c->top + p.y / std::max(1, c->rowHeight);
  return c->rows.valid(i) && i < c->top + listRows(c) ? i : -1;
}

// Handles opening and closing keys first, then turns a movement key into a target index. That goes
// to setHot while dropped, which tells the parent nothing, or to choose while closed, which
// changes the selection at once.
void keyDown(HWND wnd, Combo *c, WPARAM vk) {
  bool alt = GetKeyState(VK_MENU) < 0;
  // F4, Alt+Down and Alt+Up each toggle the list, and closing this way takes the highlighted item.
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (c->dropped)
      closeUp(wnd, c, true);
    else
      drop(wnd, c);
    return;
  }
  if (c->dropped && vk == VK_RETURN) {
    closeUp(wnd, c, true);
    return;
  }
  if (c->dropped && vk == VK_ESCAPE) {
    closeUp(wnd, c, false);
    return;
  }
  int n = c->rows.count();
  // Past this point n is at least 1, which the clamp to 0..n - 1 needs.
  if (n == 0) return;
  int from = c->dropped ? c->hot : c->sel;
  int page = c->dropped ? listRows(c) : kPageRows;
  int to;
  switch (vk) {
    case VK_UP:
    case VK_LEFT:
      // With nothing selected, Up goes to the first item, as Down does through -1 + 1.
      to = from < 0 ? 0 : from - 1;
      break;
    case VK_DOWN:
    case VK_RIGHT:
      to = from + 1;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    case VK_PRIOR:
      // A page overlaps by one row: from 10 with 8 rows, Page Up asks for 3 and Page Down for 17.
      to = from - page + 1;
      break;
    case VK_NEXT:
      to = from + page - 1;
      break;
    default:
      return;
  }
  to = std::clamp(to, 0, n - 1);
  if (c->dropped)
    setHot(c, to);
  else
    choose(wnd, c, to);
}

// Jumps to an item by one typed character; characters aren't gathered into a longer prefix.
// Control characters, the space and anything beyond ASCII are ignored.
void typed(HWND wnd, Combo *c, WPARAM ch) {
  if (ch <= ' ' || ch >= 0x80) return;
  char s[2] = {static_cast<char>(ch), '\0'};
  // The search gets the current item as its start index and false for an inexact match, just as
  // CB_FINDSTRING passes them.
  int i = c->rows.find(c->dropped ? c->hot : c->sel, s, false);
  if (i < 0) return;
  if (c->dropped)
    setHot(c, i);
  else
    choose(wnd, c, i);
}

// The extended control ignores CBS_SORT: its items stay where they were inserted.
bool sorted(HWND wnd, const Combo *c) { return !c->extended && (styleOf(wnd) & CBS_SORT); }

// Shared by the messages that insert a row; returns the index the row got, which under sorting
// need not be the one asked for.
LRESULT add(HWND wnd, Combo *c, INT_PTR at, ListRow row, bool sort) {
  int i = c->rows.insert(at, std::move(row), sort);
  if (i < 0) return CB_ERR;
  // The same item stays selected: with item 3 selected, an insertion at 1 makes it 4. A -1 is
  // below every valid index and stays.
  if (c->sel >= i) ++c->sel;
  if (c->hot >= i) ++c->hot;
  InvalidateRect(wnd, nullptr, TRUE);
  if (c->list) InvalidateRect(c->list, nullptr, TRUE);
  return i;
}

// Deleting the selected item leaves no selection, and no notice is sent. Returns the number of
// items left.
LRESULT remove(HWND wnd, Combo *c, INT_PTR i) {
  if (!c->rows.erase(i)) return CB_ERR;
  if (c->sel == i)
    c->sel = -1;
  else if (c->sel > i)
    --c->sel;
  // When the last item goes, this gives -1, meaning no highlight.
  if (c->hot >= c->rows.count()) c->hot = c->rows.count() - 1;
  // Clamps top again, since fewer items may leave it too far down.
  setTop(c, c->top);
  InvalidateRect(wnd, nullptr, TRUE);
  if (c->list) InvalidateRect(c->list, nullptr, TRUE);
  return c->rows.count();
}

// The extended items: what the mask names goes in or out.
void putItem(ListRow &row, const COMBOBOXEXITEMA &it) {
  if ((it.mask & CBEIF_TEXT) && it.pszText) row.text = it.pszText;
  if (it.mask & CBEIF_IMAGE) row.image = it.iImage;
  if (it.mask & CBEIF_SELECTEDIMAGE) row.selectedImage = it.iSelectedImage;
  if (it.mask & CBEIF_OVERLAY) row.overlay = std::clamp(it.iOverlay, 0, 15);
  if (it.mask & CBEIF_INDENT) row.indent = std::clamp(it.iIndent, 0, 64);
  if (it.mask & CBEIF_LPARAM) row.data = it.lParam;
}

BOOL getItem(const ListRow &row, COMBOBOXEXITEMA &it) {
  // The size is tested while still signed; a negative one cast to size_t would become a huge
  // buffer length.
  if ((it.mask & CBEIF_TEXT) && it.pszText && it.cchTextMax > 0)
    copyCut(row.text, it.pszText, static_cast<size_t>(it.cchTextMax));
  if (it.mask & CBEIF_IMAGE) it.iImage = row.image;
  if (it.mask & CBEIF_SELECTEDIMAGE) it.iSelectedImage = row.selectedImage;
  if (it.mask & CBEIF_OVERLAY) it.iOverlay = row.overlay;
  if (it.mask & CBEIF_INDENT) it.iIndent = row.indent;
  if (it.mask & CBEIF_LPARAM) it.lParam = row.data;
  return TRUE;
}

// Handles every message of both combo classes. Messages arriving before WM_NCCREATE has set up the
// state go to the default procedure, then commonMessage gets its turn, and the switch sees only
// what that left.
LRESULT comboProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, bool extended) {
  Combo *c = state<Combo>(wnd);
  if (!c && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  // Done before commonMessage handles the same message, while c can still be used. The popup's
  // pointer is cleared first so that it can't reach the state while it is being destroyed.
  if (msg == WM_NCDESTROY && c->list) {
    SetWindowLongPtrA(c->list, 0, 0);
    DestroyWindow(c->list);
    c->list = nullptr;
  }
  if (commonMessage(wnd, msg, wp, lp, c, paintField, &common)) {
    // c was null on entry for this message; commonMessage has set it by now.
    if (msg == WM_NCCREATE) {
      c->extended = extended;
      c->self = wnd;
    }
    return common;
  }
  // Signed, so that a wParam of -1 reads as -1: the field in the height messages, no item
  // elsewhere.
  auto index = static_cast<INT_PTR>(wp);
  switch (msg) {
    case WM_CREATE: {
      measure(wnd, c);
      auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lp);
      // The creation height has to be saved before fitField shrinks the window to the field.
      c->droppedHeight = cs ? cs->cy : 0;
      fitField(wnd, c);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      auto *wpos = reinterpret_cast<WINDOWPOS *>(lp);
      // fieldHeight is 0 until WM_CREATE has measured, and sizes asked for before that pass
      // unchanged. Later, a request for 200 with a field of 24 stores 200 as the dropped height
      // and lets the window have 24.
      if (wpos && !(wpos->flags & SWP_NOSIZE) && c->fieldHeight > 0 && wpos->cy != c->fieldHeight) {
        c->droppedHeight = wpos->cy;
        wpos->cy = c->fieldHeight;
      }
      return DefWindowProcA(wnd, msg, wp, lp);
    }
    case WM_SETFONT:
      c->font = reinterpret_cast<HFONT>(wp);
      measure(wnd, c);
      fitField(wnd, c);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(c->font);
    case WM_GETTEXT: {
      // The selected item's text.
      auto *buf = reinterpret_cast<char *>(lp);
      if (!buf || wp == 0) return 0;
      return static_cast<LRESULT>(
          copyCut(c->rows.valid(c->sel) ? c->rows[c->sel].text : std::string(), buf, wp));
    }
    case WM_GETTEXTLENGTH:
      return c->rows.valid(c->sel) ? static_cast<LRESULT>(c->rows[c->sel].text.size()) : 0;
    case WM_SETTEXT:
      return CB_ERR;  // a drop-down list shows its items only
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c->focused = msg == WM_SETFOCUS;
      if (msg == WM_KILLFOCUS && c->dropped) closeUp(wnd, c, false);
      InvalidateRect(wnd, nullptr, TRUE);
      command(wnd, c->focused ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      if (!wp && c->dropped) closeUp(wnd, c, false);
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      auto *m = reinterpret_cast<const MSG *>(lp);
      // Only an open list claims Enter and Escape; otherwise a dialog would press its default or
      // cancel button. With the list closed, the dialog gets them.
      if (c->dropped && m && m->message == WM_KEYDOWN &&
          (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click and
    // must count as a press.
    case WM_LBUTTONDBLCLK:
      if (!c->dropped) {
        drop(wnd, c);
      } else if (int i = rowAt(wnd, c, lp); i >= 0) {
        // A press only highlights; the release takes the item.
        setHot(c, i);
      } else {
        closeUp(wnd, c, false);  // the field or outside: the press is spent closing
      }
      return 0;
    case WM_MOUSEMOVE:
      if (c->dropped) {
        int i = rowAt(wnd, c, lp);
        if (i >= 0) setHot(c, i);
      }
      return 0;
    case WM_LBUTTONUP:
      // Releasing the button that opened the list, still over the field, finds no row and leaves
      // the list open.
      if (c->dropped && rowAt(wnd, c, lp) >= 0) closeUp(wnd, c, true);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the list could no longer see a press outside itself.
      // closeUp's own release doesn't get here, as dropped is already false.
      if (c->dropped && reinterpret_cast<HWND>(lp) != wnd) closeUp(wnd, c, false);
      return 0;
    case WM_MOUSEWHEEL:
      // One notch of 120 scrolls three rows. Multiplying before dividing keeps part notches: a
      // delta of 40 moves one row. With the list closed, each message moves the selection by one
      // item.
      if (c->dropped)
        setTop(c, c->top - 3 * static_cast<SHORT>(HIWORD(wp)) / WHEEL_DELTA);
      else
        keyDown(wnd, c, static_cast<SHORT>(HIWORD(wp)) > 0 ? VK_UP : VK_DOWN);
      return 0;
    case WM_SYSKEYDOWN:
      // Other Alt combinations go to the default procedure. Alt+F4 in particular must not reach
      // keyDown, which would take it as F4.
      if (wp != VK_DOWN && wp != VK_UP) break;
      [[fallthrough]];
    case WM_KEYDOWN:
      keyDown(wnd, c, wp);
      return 0;
    case WM_CHAR:
      typed(wnd, c, wp);
      return 0;
    case CB_ADDSTRING: {
      ListRow row;
      if (lp) row.text = reinterpret_cast<const char *>(lp);
      // The -1 is the Windows convention for the end of the list.
      return add(wnd, c, -1, std::move(row), sorted(wnd, c));
    }
    case CB_INSERTSTRING: {
      ListRow row;
      if (lp) row.text = reinterpret_cast<const char *>(lp);
      // An explicit index overrides CBS_SORT.
      return add(wnd, c, index, std::move(row), false);
    }
    case CB_DELETESTRING:
      return remove(wnd, c, index);
    case CB_RESETCONTENT:
      c->rows.clear();
      c->sel = c->hot = -1;
      c->top = 0;
      InvalidateRect(wnd, nullptr, TRUE);
      if (c->list) InvalidateRect(c->list, nullptr, TRUE);
      return CB_OKAY;
    case CB_INITSTORAGE:
      // Capped at 65536 rows, so that a wild count from the caller can't demand a huge allocation.
      c->rows.reserve(std::min<size_t>(wp, 1u << 16));
      return c->rows.count();
    case CB_GETCOUNT:
      return c->rows.count();
    case CB_GETCURSEL:
      return c->sel;
    case CB_SETCURSEL:
      // An index out of range clears the selection, and the -1 returned then equals CB_ERR. No
      // notice is sent for a selection set by message.
      c->sel = c->rows.valid(index) ? static_cast<int>(index) : -1;
      if (c->dropped) setHot(c, c->sel);
      InvalidateRect(wnd, nullptr, TRUE);
      return c->sel;
    case CB_GETLBTEXT:
      return c->rows.copyText(index, reinterpret_cast<char *>(lp));
    case CB_GETLBTEXTLEN:
      return c->rows.textLength(index);
    case CB_GETITEMDATA:
      return c->rows.data(index);
    case CB_SETITEMDATA:
      return c->rows.setData(index, lp);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return c->rows.find(index, reinterpret_cast<const char *>(lp), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int i = c->rows.find(index, reinterpret_cast<const char *>(lp), false);
      if (i >= 0) {
        c->sel = i;
        InvalidateRect(wnd, nullptr, TRUE);
      }
      // Without a match the selection stays as it was, and the negative result tells the caller.
      return i;
    }
    case CB_SHOWDROPDOWN:
      if (wp)
        drop(wnd, c);
      else if (c->dropped)
        closeUp(wnd, c, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return c->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lp) return CB_ERR;
      RECT r;
      GetWindowRect(wnd, &r);
      // In screen coordinates, and no shorter than the field even when no list height was given.
      r.bottom = r.top + std::max(c->droppedHeight, c->fieldHeight);
      *reinterpret_cast<RECT *>(lp) = r;
      return TRUE;
    }
    case CB_GETITEMHEIGHT:
      return index == -1 ? c->fieldHeight : c->rowHeight;
    case CB_SETITEMHEIGHT: {
      int h = static_cast<int>(lp);
      if (h <= 0 || h > 255) return CB_ERR;
      // An index of -1 sets the field; any other sets the one height all rows share. A later font
      // or image list change measures again and replaces both.
      if (index == -1)
        c->fieldHeight = h;
      else
        c->rowHeight = h;
      fitField(wnd, c);
      InvalidateRect(wnd, nullptr, TRUE);
      return CB_OKAY;
    }
    case CB_GETTOPINDEX:
      return c->top;
    case CB_SETTOPINDEX:
      if (!c->rows.valid(index)) return CB_ERR;
      setTop(c, static_cast<int>(index));
      return CB_OKAY;
    case CBEM_INSERTITEMA: {
      auto *it = reinterpret_cast<const COMBOBOXEXITEMA *>(lp);
      if (!c->extended || !it) return -1;
      ListRow row;
      putItem(row, *it);
      return add(wnd, c, it->iItem, std::move(row), false);
    }
    case CBEM_SETITEMA: {
      auto *it = reinterpret_cast<const COMBOBOXEXITEMA *>(lp);
      if (!c->extended || !it) return FALSE;
      // An iItem of -1 means the selected item; without a selection it stays -1 and the call
      // fails.
      INT_PTR i = it->iItem == -1 ? c->sel : it->iItem;
      if (!c->rows.valid(i)) return FALSE;
      putItem(c->rows[i], *it);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case CBEM_GETITEMA: {
      auto *it = reinterpret_cast<COMBOBOXEXITEMA *>(lp);
      if (!c->extended || !it) return FALSE;
      INT_PTR i = it->iItem == -1 ? c->sel : it->iItem;
      if (!c->rows.valid(i)) return FALSE;
      return getItem(c->rows[i], *it);
    }
    case CBEM_SETIMAGELIST: {
      if (!c->extended) return 0;
      // The former list is handed back to the caller and not destroyed here.
      HIMAGELIST old = c->images;
      c->images = reinterpret_cast<HIMAGELIST>(lp);
      measure(wnd, c);
      fitField(wnd, c);
      InvalidateRect(wnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case CBEM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(c->extended ? c->images : nullptr);
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

LRESULT plainProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return comboProc(wnd, msg, wp, lp, false);
}
LRESULT extendedProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return comboProc(wnd, msg, wp, lp, true);
}

}  // namespace

// Both combo classes share comboProc and differ only in the flag their thin procedures pass.
void registerComboBox() {
  registerClass(WC_COMBOBOX, plainProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
  registerClass(WC_COMBOBOXEX, extendedProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
  registerClass(kDropClass, listProc, CS_SAVEBITS, IDC_ARROW);
}

}  // namespace controls
