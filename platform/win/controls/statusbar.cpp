// The status bar: parts separated at the right edges SB_SETPARTS gives (-1:
// to the control's right), each with a text, an icon and a border style; a
// simple mode that shows one text over the whole bar; a size grip at the
// bottom-right under SBARS_SIZEGRIP. Unless CCS_NOPARENTALIGN or
// CCS_NORESIZE, the bar puts itself at its parent's bottom, full width, when
// it gets WM_SIZE.
//
// A text's tabs place it: what follows the first tab is centred, what
// follows a second one is right-aligned (not under SBT_NOTABPARSING).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win/controls/control.h"
#include "platform/win/controls/listrows.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

// Keeps a row of text parts and lays them out anew whenever they are painted or asked for. The
// edges and the parts are parallel vectors that SB_SETPARTS resizes together; partRect turns an
// edge into a rectangle for both painting and SB_GETRECT, and partOf turns a message's index into
// a part. The text of simple mode lives beside them, so switching modes loses neither. barHeight
// feeds both placeInParent and StatusBarHeight, which keeps the bar's placement and the height
// told to others equal.
constexpr int kBorderX = 0;    // left and right of the bar
constexpr int kBorderY = 2;    // above and below the parts
constexpr int kGap = 2;        // between parts
constexpr int kTextInset = 3;  // text to the part's edges
constexpr int kIconSize = 16;
constexpr int kGripSize = 12;
constexpr size_t kMostParts = 256;
// The part's index sits in the low byte of wParam and its style in the byte above: 0x0101 is part
// 1 with style 0x0100.
constexpr UINT kStyleBits = 0xFF00u;

struct Part {
  std::string text;
  LPARAM data = 0;  // an owner-drawn part's value
  UINT style = 0;   // SBT_
  HICON icon = nullptr;
};

struct StatusBar {
  // Starts as one part that reaches the right end. There is at least one part at any time, which
  // the uses of parts[0] rely on.
  std::vector<INT> edges{-1};
  std::vector<Part> parts{Part{}};
  Part simpleText;
  bool simple = false;
  int minHeight = 0;
  HFONT font = nullptr;
};

// Takes the tallest of text, icon and the set minimum, then adds the borders. A font 13 high gives
// max(13 + 5, 18) = 18, plus 2 * 2 = 22.
int barHeight(HWND wnd, const StatusBar *s) {
  int inner = std::max(fontHeight(wnd, s->font) + kTextInset + 2, kIconSize + 2);
  return std::max(inner, s->minHeight) + 2 * kBorderY;
}

bool hasGrip(HWND wnd) { return (styleOf(wnd) & SBARS_SIZEGRIP) != 0; }

// Outside simple mode, i must be a valid part index. With a client width of 300, a grip and edges
// 100, 200, -1, the right limit is 288 and the parts span 0-100, 102-200 and 202-288.
RECT partRect(HWND wnd, const StatusBar *s, int i) {
  RECT c;
  GetClientRect(wnd, &c);
  LONG right = c.right - kBorderX - (hasGrip(wnd) ? kGripSize : 0);
  if (s->simple) return RECT{kBorderX, kBorderY, right, c.bottom - kBorderY};
  LONG left = i == 0 ? kBorderX : s->edges[static_cast<size_t>(i - 1)] + kGap;
  INT edge = s->edges[static_cast<size_t>(i)];
  LONG r = edge < 0 ? right : std::min<LONG>(edge, right);
  // Without this, the -1 of the part before would count as a coordinate and put this part's left
  // at 1, over the others. Starting at the right limit leaves it empty.
  if (i > 0 && s->edges[static_cast<size_t>(i - 1)] < 0) left = right;  // after a "to the end"
  // The smaller left keeps the width from going negative when edges descend: 200 followed by 150
  // gives an empty part at 150.
  return RECT{std::min(left, r), kBorderY, r, c.bottom - kBorderY};
}

void drawText(HDC dc, const std::string &text, RECT r, UINT style) {
  std::string parts[3];
  if (style & SBT_NOTABPARSING) {
    parts[0] = text;
  } else {
    size_t k = 0;
    for (char ch : text) {
      // Only two tabs separate; a third stays in the right-aligned text. "Ready\t\t12:00" gives
      // "Ready" at the left, nothing in the centre and "12:00" at the right.
      if (ch == '\t' && k < 2)
        ++k;
      else
        parts[k] += ch;
    }
  }
  static constexpr UINT kAlign[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  // The three texts share one rectangle, so long ones can overlap; each is shortened with an
  // ellipsis only against the whole part.
  for (int k = 0; k < 3; ++k)
    if (!parts[k].empty())
      DrawTextA(dc, parts[k].c_str(), static_cast<INT>(parts[k].size()), &r,
                kAlign[k] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void paintPart(HWND wnd, HDC dc, const Part &p, RECT r, int index) {
  if (!(p.style & SBT_NOBORDERS))
    DrawEdge(dc, &r, (p.style & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
  if (p.style & SBT_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
    dis.itemID = static_cast<UINT>(index);
    dis.hwndItem = wnd;
    dis.hDC = dc;
    // The parent gets the part's full rectangle, with the border already drawn inside it.
    dis.rcItem = r;
    dis.itemData = static_cast<ULONG_PTR>(p.data);
    if (HWND parent = GetParent(wnd))
      SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  InflateRect(&r, -1, -1);
  // One pixel went to the border, so adding the rest puts the text kTextInset from the part's
  // edge.
  r.left += kTextInset - 1;
  if (p.icon) {
    DrawIconEx(dc, r.left, r.top + (r.bottom - r.top - kIconSize) / 2, p.icon, kIconSize, kIconSize,
               0, nullptr, DI_NORMAL);
    r.left += kIconSize + kTextInset;
  }
  r.right -= kTextInset - 1;
  drawText(dc, p.text, r, p.style);
}

void paintGrip(HDC dc, const RECT &c) {
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DHILIGHT));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
  HGDIOBJ old = SelectObject(dc, dark);
  // Three diagonal ridges, each a dark pair under a light line.
  for (int k = 0; k < 3; ++k) {
    // The ridges start 4, 8 and 12 pixels from the corner, so the longest just fills kGripSize.
    int d = 4 + 4 * k;
    for (int j = 0; j < 3; ++j) {
      SelectObject(dc, j == 0 ? light : dark);
      MoveToEx(dc, c.right - d + j, c.bottom - 1, nullptr);
      LineTo(dc, c.right, c.bottom - d + j - 1);
    }
  }
  // Both pens must be out of the context before they can be deleted.
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(dark);
}

void paint(HWND wnd, StatusBar *s, HDC dc, const RECT &) {
  HGDIOBJ oldFont = SelectObject(dc, fontOr(s->font));
  RECT c;
  GetClientRect(wnd, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  if (s->simple) {
    // An owner-drawing parent sees SB_SIMPLEID as the item's number here, which tells simple mode
    // from part 0.
    paintPart(wnd, dc, s->simpleText, partRect(wnd, s, 0), SB_SIMPLEID);
  } else {
    for (size_t i = 0; i < s->parts.size(); ++i) {
      RECT r = partRect(wnd, s, static_cast<int>(i));
      if (r.right > r.left) paintPart(wnd, dc, s->parts[i], r, static_cast<int>(i));
    }
  }
  if (hasGrip(wnd)) paintGrip(dc, c);
  SelectObject(dc, oldFont);
}

// Points into the parts vector, so the result must not be kept across SB_SETPARTS. An index past
// the end gives null.
Part *partOf(StatusBar *s, WPARAM wp) {
  size_t i = LOBYTE(LOWORD(wp));
  if (i == SB_SIMPLEID) return &s->simpleText;
  return i < s->parts.size() ? &s->parts[i] : nullptr;
}

// With QY_MENU_TRACE set, a new text of a part goes to standard error: a
// driver from outside reads what the bar tells (see menutrack.cpp), the
// first part's (the program's messages) as "qyvu-status:", the others' (the
// indicators) as "qyvu-pane: INDEX".
void traceText(HWND wnd, size_t index, const std::string &text) {
  static const bool on = std::getenv("QY_MENU_TRACE") != nullptr;
  if (!on) return;
  static std::map<std::pair<HWND, size_t>, std::string> last;
  std::string &was = last[{wnd, index}];
  // Unchanged text is not repeated. A new entry starts empty, so a part whose first text is empty
  // prints nothing.
  if (text == was) return;
  was = text;
  if (index == 0)
    std::fprintf(stderr, "qyvu-status: %s\n", text.c_str());
  else
    std::fprintf(stderr, "qyvu-pane: %zu %s\n", index, text.c_str());
  std::fflush(stderr);
}

// Called for creation, WM_SIZE and a new minimum height. Resizing the bar here can bring another
// WM_SIZE and so a second call, which works out the same place and settles.
void placeInParent(HWND wnd, StatusBar *s) {
  DWORD style = styleOf(wnd);
  if (style & (CCS_NOPARENTALIGN | CCS_NORESIZE)) return;
  HWND parent = GetParent(wnd);
  if (!parent) return;
  RECT pr;
  GetClientRect(parent, &pr);
  int h = barHeight(wnd, s);
  SetWindowPos(wnd, nullptr, 0, pr.bottom - h, pr.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  StatusBar *s = state<StatusBar>(wnd);
  if (!s && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, s, paint, &common)) return common;
  switch (msg) {
    case WM_CREATE: {
      auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lp);
      if (cs && cs->lpszName) s->parts[0].text = cs->lpszName;
      placeInParent(wnd, s);
      return 0;
    }
    case WM_SIZE:
      // The parent passes its own WM_SIZE on; the bar finds its place itself.
      placeInParent(wnd, s);
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT:
      // The window text is also the first part's text. It is kept in the part for painting and,
      // through the default procedure, as the window's own.
      s->parts[0].text = lp ? reinterpret_cast<const char *>(lp) : "";
      InvalidateRect(wnd, nullptr, TRUE);
      return DefWindowProcA(wnd, msg, wp, lp);
    case WM_NCHITTEST:
      if (hasGrip(wnd)) {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // The point arrives in screen coordinates. In a bar of 300 by 22 the grip covers x from
        // 288 and y from 10, and counts as the bottom-right sizing corner.
        ScreenToClient(wnd, &p);
        RECT c;
        GetClientRect(wnd, &c);
        if (p.x >= c.right - kGripSize && p.y >= c.bottom - kGripSize) return HTBOTTOMRIGHT;
      }
      return DefWindowProcA(wnd, msg, wp, lp);
    case SB_SETTEXTA: {
      Part *p = partOf(s, wp);
      if (!p) return FALSE;
      // The style is replaced with each text, so sending a bare index resets a part to the default
      // sunken border.
      p->style = static_cast<UINT>(wp) & kStyleBits;
      if (p->style & SBT_OWNERDRAW) {
        p->data = lp;
        p->text.clear();
      } else {
        p->text = lp ? reinterpret_cast<const char *>(lp) : "";
        // The pointer's distance from the first element is the part's index. The simple text lies
        // outside the vector, hence the check before it.
        if (p != &s->simpleText) traceText(wnd, size_t(p - s->parts.data()), p->text);
      }
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
      Part *p = partOf(s, wp);
      if (!p) return 0;
      if (p->style & SBT_OWNERDRAW) return p->data;
      if (msg == SB_GETTEXTA && lp)
        std::memcpy(reinterpret_cast<char *>(lp), p->text.c_str(), p->text.size() + 1);
      // The length is in the low word and the style in the high one; "Ready" with style 0x0100
      // gives 5 and 0x0100.
      return MAKELONG(p->text.size(), p->style);
    }
    case SB_SETPARTS: {
      auto *edges = reinterpret_cast<const INT *>(lp);
      // Refusing zero parts keeps parts[0] valid for WM_CREATE and WM_SETTEXT.
      if (!edges || wp == 0 || wp > kMostParts) return FALSE;
      s->edges.assign(edges, edges + wp);
      // Parts that remain keep their text, icon and style; those past the new count are dropped
      // and added ones start empty.
      s->parts.resize(wp);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      auto *out = reinterpret_cast<INT *>(lp);
      // Copies no more than the caller has room for, but returns the full count, so a null buffer
      // can be used to ask for it.
      size_t n = std::min<size_t>(wp, s->edges.size());
      if (out) std::copy(s->edges.begin(), s->edges.begin() + static_cast<ptrdiff_t>(n), out);
      return static_cast<LRESULT>(s->edges.size());
    }
    case SB_GETBORDERS: {
      auto *out = reinterpret_cast<INT *>(lp);
      if (!out) return FALSE;
      out[0] = kBorderX;
      out[1] = kBorderY;
      out[2] = kGap;
      return TRUE;
    }
    case SB_SETMINHEIGHT:
      s->minHeight = static_cast<int>(wp);
      placeInParent(wnd, s);
      return 0;
    case SB_SIMPLE:
      s->simple = wp != 0;
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case SB_ISSIMPLE:
      return s->simple;
    case SB_GETRECT: {
      // In simple mode the index is ignored and the rectangle is that of the whole text area.
      if (!lp || (!s->simple && wp >= s->parts.size())) return FALSE;
      *reinterpret_cast<RECT *>(lp) = partRect(wnd, s, static_cast<int>(s->simple ? 0 : wp));
      return TRUE;
    }
    case SB_SETICON: {
      // An index of -1 means the simple text here, so it is mapped to the number partOf knows. The
      // icon is stored as a handle and not destroyed by this control.
      Part *p = partOf(s, wp == static_cast<WPARAM>(-1) ? SB_SIMPLEID : wp);
      if (!p) return FALSE;
      p->icon = reinterpret_cast<HICON>(lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETICON: {
      Part *p = partOf(s, wp == static_cast<WPARAM>(-1) ? SB_SIMPLEID : wp);
      return p ? reinterpret_cast<LRESULT>(p->icon) : 0;
    }
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

}  // namespace controls

int StatusBarHeight(HWND statusBar) {
  char cls[64] = {};
  // The class is checked before the state is read, because another control's state would have a
  // different type. Any failure gives 0.
  if (!IsWindow(statusBar) || !GetClassNameA(statusBar, cls, sizeof cls) ||
      std::strcmp(cls, STATUSCLASSNAMEA) != 0)
    return 0;
  auto *s = controls::state<controls::StatusBar>(statusBar);
  return s ? controls::barHeight(statusBar, s) : 0;
}

namespace controls {

void registerStatusBar() { registerClass(STATUSCLASSNAMEA, proc, CS_DBLCLKS, IDC_ARROW); }

}  // namespace controls
