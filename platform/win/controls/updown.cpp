// The up-down control (see updown.h).
#include "platform/win/controls/updown.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/win/controls/control.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

// Per-window state that proc fetches with state<UpDown>. minimum may be greater than maximum,
// which turns the direction of the arrows round; low and high give the ordered ends for comparing
// and clamping.
struct UpDown {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  HWND buddy = nullptr;
  // True from a press until the release or the loss of the capture, so one press ends with one
  // SB_ENDSCROLL.
  bool tracking = false;
};

constexpr int kDefaultMaximum = 100;

bool horizontal(HWND wnd) { return (styleOf(wnd) & UDS_HORZ) != 0; }
// std::clamp requires its lower bound first, so a reversed range must pass through low and high
// before it is used there.
int low(const UpDown *s) { return std::min(s->minimum, s->maximum); }
int high(const UpDown *s) { return std::max(s->minimum, s->maximum); }

// The buddy's text as a position in range; false when it is not one.
bool readBuddy(HWND wnd, UpDown *s, int *value) {
  if (!s->buddy || !(styleOf(wnd) & UDS_SETBUDDYINT)) return false;
  const std::string text = textOf(s->buddy);
  if (text.empty()) return false;
  // strtol reports overflow through errno and does not clear it, so a stale value would reject a
  // good number.
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // A non-zero *end means text was left over, as in "12a". The range is tested while the value is
  // still a long, before it is narrowed to int.
  if (errno || *end || v < low(s) || v > high(s)) return false;
  *value = static_cast<int>(v);
  return true;
}

void writeBuddy(HWND wnd, UpDown *s) {
  if (s->buddy && (styleOf(wnd) & UDS_SETBUDDYINT))
    SetWindowTextA(s->buddy, std::to_string(s->position).c_str());
}

// The position travels in a 16-bit word, so 70000 reaches the parent as 4464.
void scroll(HWND wnd, UpDown *s, WORD code) {
  HWND parent = GetParent(wnd);
  if (!parent) return;
  SendMessageA(parent, horizontal(wnd) ? WM_HSCROLL : WM_VSCROLL,
               MAKEWPARAM(code, static_cast<WORD>(s->position)), reinterpret_cast<LPARAM>(wnd));
}

// One step towards the maximum (up) or the minimum.
void step(HWND wnd, UpDown *s, bool up) {
  int current = s->position;
  // readBuddy writes to current only on success: a number typed into the buddy becomes the base of
  // the step, and unreadable text leaves the stored position.
  readBuddy(wnd, s, &current);
  // With a range of 0 to 100, up gives +1. With minimum 100 and maximum 0 the comparison is false,
  // so up gives -1 and still heads for the maximum.
  int delta = (up == (s->maximum >= s->minimum)) ? 1 : -1;
  int next = current + delta;
  if (next > high(s) || next < low(s)) {
    if (!(styleOf(wnd) & UDS_WRAP)) return;
    next = next > high(s) ? low(s) : high(s);
    // The delta is worked out again so the parent hears of the real jump: wrapping from 100 to 0
    // reports -100, not +1.
    delta = next - current;
  }
  NMUPDOWN nm{};
  nm.iPos = current;
  nm.iDelta = delta;
  if (notify(wnd, &nm.hdr, UDN_DELTAPOS)) return;
  // The parent may have changed iDelta while handling the notification, so the target is computed
  // afresh from it and clamped.
  s->position = std::clamp(current + nm.iDelta, low(s), high(s));
  writeBuddy(wnd, s);
  InvalidateRect(wnd, nullptr, FALSE);
  scroll(wnd, s, SB_THUMBPOSITION);
}

void drawArrow(HDC dc, const RECT &r, bool up, bool horz, bool enabled) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // A quarter of the shorter side, and at least 1 so a tiny button still has an arrow: a 16 by 10
  // box gives 2.
  const int size = std::max(1, std::min(r.right - r.left, r.bottom - r.top) / 4);
  POINT tri[3];
  if (horz) {
    const int d = up ? size : -size;
    tri[0] = {cx + d, cy};
    tri[1] = {cx - d, cy - size};
    tri[2] = {cx - d, cy + size};
  } else {
    // Client y grows downwards, so the tip of the up arrow lies at a negative offset.
    const int d = up ? -size : size;
    tri[0] = {cx, cy + d};
    tri[1] = {cx - size, cy - d};
    tri[2] = {cx + size, cy - d};
  }
  HBRUSH brush = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // The null pen keeps Polygon from adding an outline. System colour brushes are shared and must
  // not be deleted, so restoring the old objects is all the clean-up needed.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, tri, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

// The two halves: the first is "up" (the top, or the right with UDS_HORZ).
void halves(HWND wnd, RECT *up, RECT *down) {
  RECT r;
  GetClientRect(wnd, &r);
  *up = *down = r;
  if (horizontal(wnd)) {
    up->left = down->right = (r.left + r.right) / 2;
  } else {
    // The halves share the middle line. PtInRect leaves out the bottom and right edges, so a point
    // on it belongs to one half: a height of 21 gives rows 0 to 9 and 10 to 20.
    up->bottom = down->top = (r.top + r.bottom) / 2;
  }
}

void paint(HWND wnd, UpDown *, HDC dc, const RECT &) {
  RECT up, down;
  halves(wnd, &up, &down);
  const bool enabled = IsWindowEnabled(wnd) != 0;
  drawArrow(dc, up, true, horizontal(wnd), enabled);
  drawArrow(dc, down, false, horizontal(wnd), enabled);
}

LRESULT CALLBACK proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  UpDown *s = state<UpDown>(wnd);
  LRESULT result = 0;
  if (commonMessage(wnd, msg, wp, lp, s, paint, &result)) return result;
  if (!s) return DefWindowProcA(wnd, msg, wp, lp);
  switch (msg) {
    case WM_CREATE:
      s->maximum = kDefaultMaximum;
      if (styleOf(wnd) & UDS_AUTOBUDDY) s->buddy = GetWindow(wnd, GW_HWNDPREV);
      return 0;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; treating it as a
    // press lets fast clicking step every time.
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(wnd)) return 0;
      RECT up, down;
      halves(wnd, &up, &down);
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      SetCapture(wnd);
      // Set before step, which sends messages to the parent: if the capture is lost meanwhile,
      // WM_CAPTURECHANGED still ends the scroll.
      s->tracking = true;
      step(wnd, s, PtInRect(&up, p) != 0);
      return 0;
    }
    case WM_LBUTTONUP:
      if (s->tracking) {
        // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise send a second
        // SB_ENDSCROLL.
        s->tracking = false;
        if (GetCapture() == wnd) ReleaseCapture();
        scroll(wnd, s, SB_ENDSCROLL);
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (s->tracking) {
        s->tracking = false;
        scroll(wnd, s, SB_ENDSCROLL);
      }
      return 0;
    case WM_ENABLE:
      InvalidateRect(wnd, nullptr, FALSE);
      return 0;
    case UDM_SETRANGE:
      // The cast to short restores the sign: a high word of 0xFFF6 is a minimum of -10.
      s->minimum = static_cast<short>(HIWORD(lp));
      s->maximum = static_cast<short>(LOWORD(lp));
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(s->maximum), static_cast<WORD>(s->minimum));
    case UDM_SETRANGE32:
      s->minimum = static_cast<int>(wp);
      s->maximum = static_cast<int>(lp);
      return 0;
    case UDM_GETRANGE32:
      if (wp) *reinterpret_cast<int *>(wp) = s->minimum;
      if (lp) *reinterpret_cast<int *>(lp) = s->maximum;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = s->position;
      const int wanted = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp);
      s->position = std::clamp(wanted, low(s), high(s));
      writeBuddy(wnd, s);
      InvalidateRect(wnd, nullptr, FALSE);
      return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      int value = s->position;
      const bool fromBuddy = readBuddy(wnd, s, &value);
      // An error needs a buddy that is meant to hold the number but does not. With no buddy or no
      // UDS_SETBUDDYINT the stored position is a good answer.
      const bool error = s->buddy && (styleOf(wnd) & UDS_SETBUDDYINT) && !fromBuddy;
      if (fromBuddy) s->position = value;
      if (msg == UDM_GETPOS32) {
        if (lp) *reinterpret_cast<BOOL *>(lp) = error ? TRUE : FALSE;
        return value;
      }
      return MAKELONG(static_cast<WORD>(value), error ? 1 : 0);
    }
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      s->buddy = reinterpret_cast<HWND>(wp);
      // The new buddy shows the current position at once; the old one keeps its last text.
      writeBuddy(wnd, s);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s->buddy);
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

void registerUpDown() { registerClass(UPDOWN_CLASS, proc, CS_DBLCLKS, IDC_ARROW); }

}  // namespace controls
