// The button: push, default, check boxes, radio buttons, group boxes and
// owner-drawn buttons. A press captures the mouse; BN_CLICKED comes on a
// release inside the button (or Space released, or BM_CLICK).
#include <strings.h>

#include "platform/win/controls/control.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

constexpr int kBoxSize = 13;  // check box and radio circle, in pixels
constexpr int kTextGap = 4;   // between the box and the label

// One per window, fetched by proc for each message. Type and enabled state are not kept here but
// read from the window when needed, so they cannot go stale.
struct Button {
  UINT check = BST_UNCHECKED;
  // The pressed look. During a mouse press it follows the pointer in and out of the button, while
  // tracking stays set until the release or the loss of the capture.
  bool pushed = false;
  bool focused = false;
  bool tracking = false;  // mouse captured by a press
  HFONT font = nullptr;
};

UINT typeOf(HWND wnd) { return styleOf(wnd) & BS_TYPEMASK; }

bool isCheckType(UINT t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool isRadioType(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// Sends WM_DRAWITEM to the parent and waits for it, so the structure can live on the stack.
// Without a parent nothing is drawn.
void ownerDraw(HWND wnd, Button *b, HDC dc, UINT action) {
  DRAWITEMSTRUCT di{};
  di.CtlType = ODT_BUTTON;
  di.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
  di.itemID = 0;
  di.itemAction = action;
  di.itemState = (b->pushed ? ODS_SELECTED : 0u) | (b->focused ? ODS_FOCUS : 0u) |
                 (IsWindowEnabled(wnd) ? 0u : ODS_DISABLED) |
                 (b->check == BST_CHECKED ? ODS_CHECKED : 0u);
  di.hwndItem = wnd;
  di.hDC = dc;
  GetClientRect(wnd, &di.rcItem);
  HWND parent = GetParent(wnd);
  if (parent) SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

void drawLabel(HWND wnd, HDC dc, RECT r, UINT format) {
  std::string text = textOf(wnd);
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(wnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextA(dc, text.c_str(), static_cast<INT>(text.size()), &r, format);
}

// A default button spends its outermost pixel on a dark frame and everything else moves in by one.
// At 75 by 23 the rest is laid out in (1,1)-(74,22) and the focus rectangle in (4,4)-(71,19).
void drawPush(HWND wnd, Button *b, HDC dc, HBRUSH face) {
  RECT r;
  GetClientRect(wnd, &r);
  FillRect(dc, &r, face);
  bool def = typeOf(wnd) == BS_DEFPUSHBUTTON;
  if (def) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  RECT inner = r;
  if (b->pushed) {
    FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    DrawEdge(dc, &inner, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
  RECT text = r;
  if (b->pushed) OffsetRect(&text, 1, 1);
  drawLabel(wnd, dc, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (b->focused) {
    RECT f = r;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

void drawCheckOrRadio(HWND wnd, Button *b, HDC dc, HBRUSH face, bool radio) {
  RECT r;
  GetClientRect(wnd, &r);
  FillRect(dc, &r, face);
  bool leftText = (styleOf(wnd) & BS_LEFTTEXT) != 0;
  // Centres the box vertically: in a client area 23 high, top is (23 - 13) / 2 = 5.
  int top = r.top + (r.bottom - r.top - kBoxSize) / 2;
  int left = leftText ? r.right - kBoxSize : r.left;
  RECT box{left, top, left + kBoxSize, top + kBoxSize};
  INT fill = b->pushed || !IsWindowEnabled(wnd) ? COLOR_BTNFACE : COLOR_WINDOW;
  if (radio) {
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(fill));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, box.left, box.top, box.right - 1, box.bottom - 1);
    if (b->check == BST_CHECKED) {
      SelectObject(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
      SelectObject(dc, GetStockObject(NULL_PEN));
      // Inset by 4 on each side, the dot's bounds are 5 of the box's 13 pixels.
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
    }
    // The original pen goes back before DeleteObject, since a pen still selected into a DC must
    // not be deleted. The system brushes and the stock pen are shared and are not deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
  } else {
    // A copy, because BF_ADJUST shrinks the rectangle to the inside of the edge for the fill,
    // while the check mark is placed by the whole box.
    RECT edge = box;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &edge, GetSysColorBrush(b->check == BST_INDETERMINATE ? COLOR_BTNFACE : fill));
    if (b->check != BST_UNCHECKED) drawCheckMark(dc, box);
  }
  RECT text = r;
  if (leftText)
    text.right = box.left - kTextGap;
  else
    text.left = box.right + kTextGap;
  drawLabel(wnd, dc, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (b->focused) {
    // Measures the label, then centres the result, because DT_CALCRECT sizes from the top. With a
    // client height of 23 and text 13 high, top is 5 - 1 = 4 and bottom 4 + 13 + 2 = 19, a pixel
    // of margin on each side.
    RECT f = text;
    DrawTextA(dc, textOf(wnd).c_str(), -1, &f, DT_CALCRECT | DT_SINGLELINE);
    int h = f.bottom - f.top;
    f.top = r.top + (r.bottom - r.top - h) / 2 - 1;
    f.bottom = f.top + h + 2;
    f.left -= 1;
    f.right += 1;
    DrawFocusRect(dc, &f);
  }
}

void drawGroup(HWND wnd, HDC dc, HBRUSH face) {
  RECT r;
  GetClientRect(wnd, &r);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  std::string text = textOf(wnd);
  RECT frame = r;
  // The frame starts half a text line down, so its top edge runs through the middle of the
  // caption: 8 pixels for a height of 16.
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (text.empty()) return;
  RECT label{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
  DrawTextA(dc, text.c_str(), -1, &label, DT_CALCRECT | DT_SINGLELINE);
  RECT back = label;
  InflateRect(&back, 2, 0);
  // Erases the frame line behind the caption, 2 pixels wider at each end. It has to come after the
  // frame is drawn and before the text.
  FillRect(dc, &back, face);
  drawLabel(wnd, dc, label, DT_LEFT | DT_SINGLELINE);
}

void paint(HWND wnd, Button *b, HDC dc, const RECT &) {
  UINT t = typeOf(wnd);
  // Leaves before any font or colour is set up: the owner gets the DC as it came.
  if (t == BS_OWNERDRAW) {
    ownerDraw(wnd, b, dc, ODA_DRAWENTIRE);
    return;
  }
  HGDIOBJ oldFont = SelectObject(dc, fontOr(b->font));
  bool push = t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON;
  HBRUSH face = ctlColor(wnd, dc, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  if (push)
    drawPush(wnd, b, dc, face);
  else if (t == BS_GROUPBOX)
    drawGroup(wnd, dc, face);
  else
    drawCheckOrRadio(wnd, b, dc, face, isRadioType(t));
  SelectObject(dc, oldFont);
}

// A state change: owner-drawn buttons hear of it at once with the action
// that changed, the others repaint.
void changed(HWND wnd, Button *b, UINT action) {
  if (typeOf(wnd) == BS_OWNERDRAW) {
    // This path draws straight away instead of waiting for a paint, so a hidden button has to be
    // left out by hand.
    if (!IsWindowVisible(wnd)) return;
    HDC dc = GetDC(wnd);
    ownerDraw(wnd, b, dc, action);
    ReleaseDC(wnd, dc);
    return;
  }
  InvalidateRect(wnd, nullptr, TRUE);
}

void setPushed(HWND wnd, Button *b, bool pushed) {
  // Mouse moves and key repeats call this again and again; only a real change redraws or reaches
  // the owner.
  if (b->pushed == pushed) return;
  b->pushed = pushed;
  changed(wnd, b, ODA_SELECT);
}

// The single place where check changes. Push buttons, group boxes and owner-drawn buttons ignore
// it, and a value the type cannot show becomes BST_CHECKED, such as BST_INDETERMINATE on a
// two-state box.
void setCheck(HWND wnd, Button *b, UINT check) {
  UINT t = typeOf(wnd);
  if (!isCheckType(t) && !isRadioType(t)) return;
  if (check == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) check = BST_CHECKED;
  if (check > BST_INDETERMINATE) check = BST_CHECKED;
  if (b->check == check) return;
  b->check = check;
  changed(wnd, b, ODA_SELECT);
}

// The siblings of an auto radio button's group: from the nearest WS_GROUP
// at or before it up to the next WS_GROUP.
void uncheckGroupSiblings(HWND wnd) {
  HWND first = wnd;
  // When no earlier sibling has WS_GROUP, the group starts at the first sibling.
  while (!(styleOf(first) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
    // The first window carries WS_GROUP itself, so it must not end the loop.
    if (w != first && (styleOf(w) & WS_GROUP)) break;
    if (w == wnd) continue;
    char cls[16];
    // A longer class name is cut to fit the buffer and simply fails to match. Siblings of other
    // kinds are passed over without ending the group.
    if (GetClassNameA(w, cls, sizeof cls) && strcasecmp(cls, WC_BUTTON) == 0 &&
        typeOf(w) == BS_AUTORADIOBUTTON)
      SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Shared by mouse, Space and BM_CLICK. Only the auto types change their own check; for the others
// the owner does it in answer to BN_CLICKED.
void click(HWND wnd, Button *b) {
  switch (typeOf(wnd)) {
    case BS_AUTOCHECKBOX:
      setCheck(wnd, b, b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked, checked, indeterminate and back: 0, 1, 2, 0.
      setCheck(wnd, b, (b->check + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      setCheck(wnd, b, BST_CHECKED);
      uncheckGroupSiblings(wnd);
      break;
  }
  // Sent last, so the owner already reads the new check. Its handler may destroy the window, so
  // neither this function nor its callers touch b afterwards.
  command(wnd, BN_CLICKED);
}

bool inside(HWND wnd, LPARAM lp) {
  RECT r;
  GetClientRect(wnd, &r);
  // The coordinates are read as signed: with the mouse captured, a pointer left of or above the
  // button gives negative values.
  return PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) != FALSE;
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Button *b = state<Button>(wnd);
  // Until WM_NCCREATE there is no state, and the cases below all use b without a test.
  if (!b && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, b, paint, &common)) return common;
  switch (msg) {
    case WM_SETFONT:
      b->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(b->font);
    case WM_SETTEXT: {
      // The default handling stores the text first, so the redraw that follows shows the new one.
      LRESULT r = DefWindowProcA(wnd, msg, wp, lp);
      changed(wnd, b, ODA_DRAWENTIRE);
      return r;
    }
    case WM_ENABLE:
      changed(wnd, b, ODA_DRAWENTIRE);
      return 0;
    case WM_GETDLGCODE: {
      UINT t = typeOf(wnd);
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON || t == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (isRadioType(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_SETFOCUS:
      b->focused = true;
      changed(wnd, b, ODA_FOCUS);
      if (styleOf(wnd) & BS_NOTIFY) command(wnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      b->focused = false;
      // Losing the focus abandons a press without a click. The setPushed after this also covers a
      // press by Space, which holds no capture.
      if (b->tracking) ReleaseCapture();
      setPushed(wnd, b, false);
      changed(wnd, b, ODA_FOCUS);
      if (styleOf(wnd) & BS_NOTIFY) command(wnd, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDBLCLK:
      // Only with BS_NOTIFY, and only for these types, is the second press reported as a double
      // click. Otherwise it counts as an ordinary press, so quick clicking on a check box toggles
      // it each time.
      if (styleOf(wnd) & BS_NOTIFY) {
        UINT t = typeOf(wnd);
        if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_OWNERDRAW || isRadioType(t)) {
          command(wnd, BN_DOUBLECLICKED);
          return 0;
        }
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (typeOf(wnd) == BS_GROUPBOX) return 0;
      SetCapture(wnd);
      b->tracking = true;
      if (GetFocus() != wnd) SetFocus(wnd);
      setPushed(wnd, b, true);
      return 0;
    case WM_MOUSEMOVE:
      // Dragging off releases the look and dragging back presses it again, as tracking stays set
      // throughout.
      if (b->tracking) setPushed(wnd, b, inside(wnd, lp));
      return 0;
    case WM_LBUTTONUP:
      if (!b->tracking) return 0;
      // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED that causes finds no press to
      // cancel. The click comes after both, with the button up and the mouse free while the
      // owner's handler runs.
      b->tracking = false;
      setPushed(wnd, b, false);
      ReleaseCapture();
      if (inside(wnd, lp)) click(wnd, b);
      return 0;
    case WM_CAPTURECHANGED:
      // The capture was taken away in mid-press: the button comes up and no click is sent.
      if (b->tracking) {
        b->tracking = false;
        setPushed(wnd, b, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && typeOf(wnd) != BS_GROUPBOX) setPushed(wnd, b, true);
      return 0;
    case WM_KEYUP:
      // A Space release counts only if the button is down, so one whose press went to another
      // window does nothing. While the mouse holds the button, the mouse release decides instead.
      if (wp == VK_SPACE && b->pushed && !b->tracking) {
        setPushed(wnd, b, false);
        click(wnd, b);
      }
      return 0;
    case BM_GETCHECK:
      return b->check;
    case BM_SETCHECK:
      setCheck(wnd, b, static_cast<UINT>(wp));
      return 0;
    case BM_GETSTATE:
      return b->check | (b->pushed ? BST_PUSHED : 0u) | (b->focused ? BST_FOCUS : 0u);
    case BM_SETSTATE:
      // Changes the look alone; no click follows.
      setPushed(wnd, b, wp != 0);
      return 0;
    case BM_SETSTYLE: {
      // An owner-drawn button stays owner-drawn when the dialog manager moves
      // the default look onto it or off it: its owner draws that look.
      DWORD type = typeOf(wnd) == BS_OWNERDRAW ? BS_OWNERDRAW : static_cast<DWORD>(wp) & BS_TYPEMASK;
      DWORD style = (styleOf(wnd) & ~BS_TYPEMASK) | type;
      SetWindowLongA(wnd, GWL_STYLE, static_cast<LONG>(style));
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      // Clicks at once, without the pressed look or the capture. A disabled button ignores it.
      if (IsWindowEnabled(wnd)) click(wnd, b);
      return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

// Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and BN_DOUBLECLICKED could not be
// sent.
void registerButton() { registerClass(WC_BUTTON, proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW); }

}  // namespace controls

BOOL CheckDlgButton(HWND dialog, INT id, UINT check) {
  HWND b = GetDlgItem(dialog, id);
  if (!b) return FALSE;
  // BM_SETCHECK sends no BN_CLICKED and leaves the other radio buttons of a group alone;
  // CheckRadioButton sets a whole range.
  SendMessageA(b, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, INT id) {
  HWND b = GetDlgItem(dialog, id);
  // A missing control reads as 0, the same as an unchecked one.
  return b ? static_cast<UINT>(SendMessageA(b, BM_GETCHECK, 0, 0)) : 0u;
}

BOOL CheckRadioButton(HWND dialog, INT first, INT last, INT check) {
  // Works by id and not by WS_GROUP: with 101, 103 and 102 it checks 102 and clears 101 and 103.
  // Missing ids are skipped, and a check outside the range clears them all.
  for (INT id = first; id <= last; ++id) {
    HWND b = GetDlgItem(dialog, id);
    if (b) SendMessageA(b, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
