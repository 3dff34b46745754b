// Scroll bars: a window's own two in its non-client area and the scroll-bar
// control's client area share one record kind, one drawing and one mouse
// loop. The loop sends the codes; the bar moves only when its owner sets the
// position, as the callers' handlers expect.
#include <algorithm>
#include <cstdint>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/user/window.h"

namespace user {

namespace {

// The loop's repeat timer on the pressed window (an id no caller picks).
constexpr UINT_PTR kRepeatTimer = 0x5C801u;
// A press held for less than 200 ms gives a single step. After that the step repeats at most about
// 20 times a second.
constexpr UINT kFirstRepeatMs = 200;
constexpr UINT kRepeatMs = 50;
constexpr LONG kMinThumb = 8;   // a proportional thumb is never shorter
constexpr LONG kGlyphRows = 4;  // the arrow glyph's triangle

// None stands for a point off the bar and for the track of a bar without a thumb. In pressedPart
// it also means that the pointer has slid off the pressed part.
enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// These three values index Window::scrollBars, so the entry points test here before they touch a
// record. SB_BOTH is refused, and ShowScrollBar and EnableScrollBar deal with it themselves.
bool validBar(INT bar) { return bar == SB_HORZ || bar == SB_VERT || bar == SB_CTL; }

// For a window's own bars the number gives the axis; for a control it comes from its SBS_VERT
// style bit.
bool isVertical(const Window *w, INT bar) {
  return bar == SB_VERT || (bar == SB_CTL && (w->style & SBS_VERT));
}

bool enabled(const Window *w) { return !(w->style & WS_DISABLED); }

// Positions the thumb may take beyond the first.
int64_t travel(const ScrollBarState &b) {
  // With min 0, max 99 and page 10 this is 99 - 0 - 9 = 90, so the position runs from 0 to 90.
  // Pages 0 and 1 count alike. The sum is done in 64 bits because max - min can exceed an INT.
  return int64_t{b.max} - b.min - std::max<int64_t>(int64_t{b.page} - 1, 0);
}

bool scrollable(const ScrollBarState &b) { return travel(b) > 0; }

// Whether two states of a bar draw alike (dragging draws the thumb apart).
bool sameLook(const ScrollBarState &a, const ScrollBarState &b) {
  // Only the record is compared. The style bit that shows a bar is not in it, but SetScrollInfo
  // returns before its redraw when that bit has changed.
  return a.min == b.min && a.max == b.max && a.page == b.page && a.pos == b.pos &&
         a.arrows == b.arrows && a.tracking == b.tracking && a.trackPos == b.trackPos;
}

// The order matters: the page is cut to the range and the position to what both leave. With range
// 0 to 99 and page 10, position 95 becomes 90; with page 200 the page becomes 100, travel is 0 and
// the position falls to min.
void normalise(ScrollBarState &b) {
  if (b.max < b.min) b.max = b.min;
  int64_t size = int64_t{b.max} - b.min + 1;
  if (int64_t{b.page} > size) b.page = static_cast<UINT>(std::min<int64_t>(size, UINT32_MAX));
  b.pos =
      static_cast<INT>(std::clamp<int64_t>(b.pos, b.min, b.min + std::max<int64_t>(travel(b), 0)));
}

// A bar laid out along its axis: two arrows and the track between, with the
// thumb in it when the bar can scroll.
struct Geometry {
  RECT whole{};
  bool vertical = false;
  // In the same coordinates as whole, with end never before start.
  LONG start = 0, end = 0;            // along the axis
  LONG arrow = 0;                     // each arrow's length
  LONG thumbStart = 0, thumbLen = 0;  // no thumb: thumbLen 0

  LONG trackStart() const { return start + arrow; }
  LONG trackEnd() const { return end - arrow; }
  // Turns a stretch of the axis into a rectangle across the bar's full thickness.
  RECT span(LONG a, LONG b) const {
    return vertical ? RECT{whole.left, a, whole.right, b} : RECT{a, whole.top, b, whole.bottom};
  }
  RECT rectOf(Part p) const {
    switch (p) {
      case Part::LineUp:
        return span(start, trackStart());
      case Part::LineDown:
        return span(trackEnd(), end);
      case Part::PageUp:
        // Without a thumb this part takes the whole track and PageDown is empty, so drawBar can
        // fill both without asking whether there is a thumb.
        return span(trackStart(), thumbLen ? thumbStart : trackEnd());
      case Part::PageDown:
        return span(thumbLen ? thumbStart + thumbLen : trackEnd(), trackEnd());
      case Part::Thumb:
        return span(thumbStart, thumbStart + thumbLen);
      default:
        return RECT{};
    }
  }
  LONG along(POINT p) const { return vertical ? p.y : p.x; }
};

// Drawing and hit testing both lay the bar out here, so what is seen and what is hit agree. The
// result is in the coordinates of r: the DC's when drawing, the screen's in the mouse loop. With
// on false the result has arrows but no thumb.
Geometry geometry(const RECT &r, bool vertical, const ScrollBarState &b, bool on) {
  Geometry g;
  g.whole = r;
  g.vertical = vertical;
  g.start = vertical ? r.top : r.left;
  g.end = std::max(g.start, vertical ? r.bottom : r.right);
  LONG thick = vertical ? r.right - r.left : r.bottom - r.top;
  LONG len = g.end - g.start;
  // Arrows are square until the bar gets too short, then they share it. At thickness 16 a bar of
  // 200 has arrows of 16 and a track of 168; a bar of 20 has arrows of 10 and no track.
  g.arrow = std::max<LONG>(0, std::min(thick, len / 2));
  LONG track = len - 2 * g.arrow;
  if (!on || !scrollable(b) || b.arrows == ESB_DISABLE_BOTH) return g;
  int64_t size = int64_t{b.max} - b.min + 1;
  // A track of 168 with page 10 of 100 gives 16 pixels. Without a page the thumb is as long as the
  // bar is thick.
  LONG tl = b.page ? static_cast<LONG>(int64_t{track} * b.page / size) : thick;
  tl = std::max(tl, kMinThumb);
  // A thumb that doesn't fit is left out, so the track then neither shows nor answers one.
  if (tl > track) return g;
  // During a drag the thumb follows the pointer through trackPos, while pos keeps the owner's last
  // value.
  INT pos = b.tracking ? b.trackPos : b.pos;
  g.thumbLen = tl;
  // With a track of 168, a thumb of 16, min 0, travel 90 and position 45, the offset is 152 * 45 /
  // 90 = 76. The division can't be by zero, as bars that can't scroll have already returned.
  g.thumbStart =
      g.trackStart() + static_cast<LONG>(int64_t{track - tl} * (int64_t{pos} - b.min) / travel(b));
  return g;
}

// The tests run from the start of the bar to its end, so each needs only the upper bound of its
// part. The track of a bar without a thumb belongs to no part.
Part partAt(const Geometry &g, POINT p) {
  if (IsRectEmpty(&g.whole) || !PtInRect(&g.whole, p)) return Part::None;
  LONG a = g.along(p);
  if (a < g.trackStart()) return Part::LineUp;
  if (a >= g.trackEnd()) return Part::LineDown;
  if (!g.thumbLen) return Part::None;
  if (a < g.thumbStart) return Part::PageUp;
  if (a < g.thumbStart + g.thumbLen) return Part::Thumb;
  return Part::PageDown;
}

// Called for arrows and page areas only, as the thumb sends its own codes. The line and page codes
// have the same values for both axes, so one set serves WM_HSCROLL and WM_VSCROLL.
UINT codeOf(Part p) {
  switch (p) {
    case Part::LineUp:
      return SB_LINEUP;
    case Part::PageUp:
      return SB_PAGEUP;
    case Part::PageDown:
      return SB_PAGEDOWN;
    default:
      return SB_LINEDOWN;
  }
}

// The thumb's position for a point, the thumb grabbed `grab` pixels from its start.
INT thumbPosAt(const Geometry &g, const ScrollBarState &b, LONG along, LONG grab) {
  // The pixels the thumb can move. At zero there is nothing to divide by and the answer is min.
  LONG room = g.trackEnd() - g.trackStart() - g.thumbLen;
  if (room <= 0 || travel(b) <= 0) return b.min;
  // Clamping lets a drag run past either end and still give exactly the first or the last
  // position.
  LONG off = std::clamp<LONG>(along - grab - g.trackStart(), 0, room);
  // Adding half of room rounds to the nearest position. With room 152, travel 90 and offset 77
  // this is (6930 + 76) / 152 = 46, where plain division would give 45.
  return static_cast<INT>(b.min + (int64_t{off} * travel(b) + room / 2) / room);
}

// What the pressed bar shows while it is tracked.
thread_local HWND pressedWnd = nullptr;
thread_local INT pressedBar = -1;
// Goes to None and back as the pointer leaves and re-enters the part, while pressedWnd and
// pressedBar stay set until the loop ends.
thread_local Part pressedPart = Part::None;

void fill(HDC dc, const RECT &r, INT colorIndex) { FillRect(dc, &r, GetSysColorBrush(colorIndex)); }

// For a horizontal bar, up means the left arrow, the one at the start of the axis.
void drawArrow(HDC dc, const RECT &r, bool vertical, bool up, bool pressed, bool on) {
  if (IsRectEmpty(&r)) return;
  fill(dc, r, COLOR_BTNFACE);
  RECT e = r;
  if (pressed)
    FrameRect(dc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
  else
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
  // A pressed arrow's glyph moves one pixel right and down.
  LONG cx = (r.left + r.right) / 2 + (pressed ? 1 : 0);
  LONG cy = (r.top + r.bottom) / 2 + (pressed ? 1 : 0);
  auto glyph = [&](LONG ox, LONG oy, INT color) {
    HBRUSH ink = GetSysColorBrush(color);
    // Row i of the triangle is 2i+1 pixels wide, the point first.
    for (LONG i = 0; i < kGlyphRows; ++i) {
      // The four rows run from -2 to 1 around the centre. Pointing up, row 0 of the triangle, its
      // point, lies at -2; pointing down it lies at 1.
      LONG row = (up ? i : kGlyphRows - 1 - i) - kGlyphRows / 2;
      RECT q = vertical ? RECT{cx - i + ox, cy + row + oy, cx + i + 1 + ox, cy + row + 1 + oy}
                        : RECT{cx + row + ox, cy - i + oy, cx + row + 1 + ox, cy + i + 1 + oy};
      FillRect(dc, &q, ink);
    }
  };
  if (on) {
    glyph(0, 0, COLOR_BTNTEXT);
  } else {
    // The light copy goes first, one pixel off, and the dark one over it, which gives the etched
    // look of a disabled glyph. The other order would cover part of the dark one.
    glyph(1, 1, COLOR_BTNHIGHLIGHT);
    glyph(0, 0, COLOR_BTNSHADOW);
  }
}

void drawBar(HDC dc, const RECT &r, bool vertical, const ScrollBarState &b, bool on, Part pressed) {
  if (IsRectEmpty(&r)) return;
  Geometry g = geometry(r, vertical, b, on);
  // An arrow is greyed by the disabled window, by its own bit in arrows, or because there is
  // nothing to scroll.
  drawArrow(dc, g.rectOf(Part::LineUp), vertical, true, pressed == Part::LineUp,
            on && !(b.arrows & ESB_DISABLE_UP) && scrollable(b));
  drawArrow(dc, g.rectOf(Part::LineDown), vertical, false, pressed == Part::LineDown,
            on && !(b.arrows & ESB_DISABLE_DOWN) && scrollable(b));
  fill(dc, g.rectOf(Part::PageUp), pressed == Part::PageUp ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR);
  fill(dc, g.rectOf(Part::PageDown),
       pressed == Part::PageDown ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR);
  if (g.thumbLen) {
    RECT t = g.rectOf(Part::Thumb);
    fill(dc, t, COLOR_BTNFACE);
    DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
  }
}

// The bar's rectangle on the screen.
RECT screenBarRect(const Window *w, INT bar) {
  // A control's bar is its whole client area. A window's own bar comes relative to the window and
  // is moved by the window's origin.
  if (bar == SB_CTL) return screenClientRect(w);
  RECT r = ncScrollBarRect(w, bar);
  POINT o = windowOrigin(w);
  OffsetRect(&r, o.x, o.y);
  return r;
}

// A control is painted at once through its paint message, without erasing, as drawBar covers the
// whole rectangle. A window's own bar is drawn with the frame.
void redraw(Window *w, INT bar) {
  if (!reallyVisible(w)) return;
  if (bar == SB_CTL) {
    InvalidateRect(w->handle, nullptr, FALSE);
    UpdateWindow(w->handle);
  } else {
    ncPaint(w, nullptr);
  }
}

// A window's own bar shown or hidden: the style bit and the frame.
bool showOwnBar(Window *w, INT bar, bool show) {
  // True means that the frame change has been asked for, so SetScrollInfo then skips its own
  // redraw. The style is stored before setWindowPos because the new frame depends on it.
  DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  DWORD style = show ? (w->style | flag) : (w->style & ~flag);
  if (style == w->style) return false;
  w->style = style;
  setWindowPos(w->handle, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return true;
}

// Where a bar's codes go: a window's own to itself, a control's to its parent.
struct Target {
  // Holds handles and numbers but no window pointers, so a Target may outlive the bar it was made
  // for.
  HWND to = nullptr;
  UINT msg = 0;
  LPARAM ctl = 0;
  // The position travels in 16 bits: 70000 arrives as 4464. A handler with a larger range reads
  // nTrackPos from GetScrollInfo during the drag. Without a receiver nothing is sent.
  void send(UINT code, INT pos = 0) const {
    if (to) user::send(to, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), ctl);
  }
};

// A control passes its own handle in lParam so that the parent can tell its bars apart; a window's
// own bar passes 0.
Target targetOf(const Window *w, INT bar) {
  Target t;
  t.msg = isVertical(w, bar) ? WM_VSCROLL : WM_HSCROLL;
  if (bar == SB_CTL) {
    t.to = w->parent ? w->parent->handle : (w->owner ? w->owner->handle : nullptr);
    t.ctl = reinterpret_cast<LPARAM>(w->handle);
  } else {
    t.to = w->handle;
  }
  return t;
}

// Runs its own message loop and returns when the button goes up, the capture is lost, the window
// dies or loopMessage ends it. The reference in w keeps the record readable throughout, and
// get(wnd) tells whether the window still exists after handlers have run.
void track(HWND wnd, INT bar, POINT screen) {
  WindowPtr w = get(wnd);
  if (!w || !validBar(bar) || !enabled(w.get())) return;
  const bool vertical = isVertical(w.get(), bar);
  // Worked out anew at each use, since a handler may change the range or move the window during
  // the press.
  auto geo = [&] {
    return geometry(screenBarRect(w.get(), bar), vertical, w->scrollBars[bar], true);
  };
  Geometry g = geo();
  const Part part = partAt(g, screen);
  const UINT arrows = w->scrollBars[bar].arrows;
  // Nothing has been captured or sent yet, so a press on a dead part leaves no trace, not even
  // SB_ENDSCROLL.
  if (part == Part::None || (part == Part::LineUp && (arrows & ESB_DISABLE_UP)) ||
      (part == Part::LineDown && (arrows & ESB_DISABLE_DOWN)) ||
      (part != Part::Thumb && !scrollable(w->scrollBars[bar])))
    return;
  // Taken once, so that all codes of one press go to the same receiver even if a handler changes
  // the parent.
  const Target target = targetOf(w.get(), bar);
  SetCapture(wnd);
  pressedWnd = wnd;
  pressedBar = bar;
  pressedPart = part;
  // Where in the thumb it was grabbed. Taking this off later keeps the thumb from jumping to the
  // pointer. It has no meaning for other parts.
  const LONG grab = g.along(screen) - g.thumbStart;
  if (part == Part::Thumb) {
    w->scrollBars[bar].tracking = true;
    // Starts at the current position, so the thumb doesn't move when geometry switches from pos to
    // trackPos.
    w->scrollBars[bar].trackPos = w->scrollBars[bar].pos;
  }
  redraw(w.get(), bar);
  if (part != Part::Thumb) {
    target.send(codeOf(part));
    // The handler of the first code may have destroyed the window, so the timer is set only if it
    // is still there.
    if (get(wnd)) SetTimer(wnd, kRepeatTimer, kFirstRepeatMs, nullptr);
  }
  MSG m;
  while (get(wnd) && GetCapture() == wnd && loopMessage(&m)) {
    // Tested again because the window or the capture may have gone while loopMessage waited.
    if (!get(wnd) || GetCapture() != wnd) break;
    if (m.message == WM_LBUTTONUP) break;
    if (m.message == WM_MOUSEMOVE) {
      ScrollBarState &b = w->scrollBars[bar];
      if (part == Part::Thumb) {
        // The fresh layout gives the track and thumb as they are now. The old g serves only to
        // pick the axis of the point.
        INT pos = thumbPosAt(geo(), b, g.along(m.pt), grab);
        if (pos != b.trackPos) {
          b.trackPos = pos;
          redraw(w.get(), bar);
          target.send(SB_THUMBTRACK, pos);
        }
      } else {
        // The pressed part shows pressed only while the pointer is on it.
        bool in = partAt(geo(), m.pt) == part;
        // Redraws only when the pointer crosses the edge of the part, not at each move.
        if (in != (pressedPart == part)) {
          pressedPart = in ? part : Part::None;
          redraw(w.get(), bar);
        }
      }
      continue;
    }
    if (m.message == WM_TIMER && m.hwnd == wnd && m.wParam == kRepeatTimer) {
      POINT at;
      GetCursorPos(&at);
      // Nothing is sent while the pointer is off the part, but the timer goes on. Paging therefore
      // stops by itself once the thumb has come under the pointer, as the part there is then
      // Thumb.
      if (partAt(geo(), at) == part) target.send(codeOf(part));
      if (get(wnd)) SetTimer(wnd, kRepeatTimer, kRepeatMs, nullptr);
      continue;
    }
    // Keys and other mouse messages are swallowed during the press. The button-up and move tests
    // must stay above this one, as both messages fall in the mouse range.
    if ((m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
        (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST))
      continue;
    // Other messages go out as usual, so the owner can repaint while the button is held.
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // Cleared before the window test, so that no pressed state is left on the thread when the window
  // has died, and before the last redraw, so that it shows the part released.
  pressedWnd = nullptr;
  pressedBar = -1;
  pressedPart = Part::None;
  if (!get(wnd)) return;
  KillTimer(wnd, kRepeatTimer);
  // If a handler took the capture for another window, it keeps it.
  if (GetCapture() == wnd) ReleaseCapture();
  if (part == Part::Thumb) {
    ScrollBarState &b = w->scrollBars[bar];
    // From here the thumb is drawn at pos again: if the owner sets no position, it goes back to
    // where it was.
    b.tracking = false;
    target.send(SB_THUMBPOSITION, b.trackPos);
  }
  if (get(wnd)) redraw(w.get(), bar);
  target.send(SB_ENDSCROLL);
}

}  // namespace

void drawScrollBar(Window *w, INT bar, HDC dc, const RECT &r) {
  if (!validBar(bar)) return;
  // Only the bar in this thread's mouse loop is drawn with a pressed part.
  Part pressed = pressedWnd == w->handle && pressedBar == bar ? pressedPart : Part::None;
  drawBar(dc, r, isVertical(w, bar), w->scrollBars[bar], enabled(w), pressed);
}

void trackScrollBar(HWND wnd, INT bar, POINT screen) { track(wnd, bar, screen); }

}  // namespace user

using namespace user;

void UserPaintScrollControl(HWND wnd, HDC dc) {
  WindowPtr w = mine(wnd);
  if (!w || !dc) return;
  // The client rectangle is moved to start at 0,0, the origin of a client DC.
  RECT r{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  drawScrollBar(w.get(), SB_CTL, dc, r);
}

void UserTrackScrollControl(HWND wnd, POINT screen) {
  if (mine(wnd)) track(wnd, SB_CTL, screen);
}

// Both arrow pairs work whichever way the bar lies. The control's position isn't changed here; the
// parent gets the code and then SB_ENDSCROLL, and sets it.
void UserScrollControlKey(HWND wnd, UINT vk) {
  WindowPtr w = mine(wnd);
  if (!w || !enabled(w.get())) return;
  UINT code;
  switch (vk) {
    case VK_UP:
    case VK_LEFT:
      code = SB_LINEUP;
      break;
    case VK_DOWN:
    case VK_RIGHT:
      code = SB_LINEDOWN;
      break;
    case VK_PRIOR:
      code = SB_PAGEUP;
      break;
    case VK_NEXT:
      code = SB_PAGEDOWN;
      break;
    case VK_HOME:
      code = SB_TOP;
      break;
    case VK_END:
      code = SB_BOTTOM;
      break;
    default:
      return;
  }
  Target t = targetOf(w.get(), SB_CTL);
  t.send(code);
  t.send(SB_ENDSCROLL);
}

// Returns the position after clamping, or 0 when the call is refused.
INT SetScrollInfo(HWND wnd, INT bar, LPCSCROLLINFO info, BOOL redrawNow) {
  WindowPtr w = mine(wnd);
  if (!w || !validBar(bar) || !info || info->cbSize != sizeof(SCROLLINFO)) return 0;
  ScrollBarState &b = w->scrollBars[bar];
  const ScrollBarState before = b;
  if (info->fMask & SIF_RANGE) {
    b.min = info->nMin;
    b.max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) b.page = info->nPage;
  if (info->fMask & SIF_POS) b.pos = info->nPos;
  // Done after all fields are in, so a range and a position given together are clamped together:
  // 150 stays 150 when the same call raises max from 99 to 199.
  normalise(b);
  INT pos = b.pos;
  // Only a new range or page can show or hide a window's own bar. A control is never hidden here.
  if (bar != SB_CTL && (info->fMask & (SIF_RANGE | SIF_PAGE))) {
    bool want = scrollable(b);
    if (info->fMask & SIF_DISABLENOSCROLL) {
      // With SIF_DISABLENOSCROLL a bar with nothing to scroll stays in the frame, greyed, instead
      // of vanishing.
      b.arrows = want ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
      if (showOwnBar(w.get(), bar, true)) return pos;
    } else if (showOwnBar(w.get(), bar, want)) {
      return pos;  // the frame change drew it
    }
  }
  // The same bar again draws the same pixels: a list view sets its bars
  // after every inserted row, and each drawing copies the window out.
  if (redrawNow && !sameLook(before, b)) redraw(w.get(), bar);
  return pos;
}

BOOL GetScrollInfo(HWND wnd, INT bar, LPSCROLLINFO info) {
  WindowPtr w = mine(wnd);
  if (!w || !validBar(bar) || !info || info->cbSize != sizeof(SCROLLINFO)) return FALSE;
  const ScrollBarState &b = w->scrollBars[bar];
  if (info->fMask & SIF_RANGE) {
    info->nMin = b.min;
    info->nMax = b.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b.page;
  if (info->fMask & SIF_POS) info->nPos = b.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b.tracking ? b.trackPos : b.pos;
  // Only the fields asked for are written, and a mask that asks for none of them gives FALSE.
  return (info->fMask & SIF_ALL) != 0;
}

INT SetScrollPos(HWND wnd, INT bar, INT pos, BOOL redrawNow) {
  WindowPtr w = mine(wnd);
  if (!w || !validBar(bar)) return 0;
  INT old = w->scrollBars[bar].pos;
  // SIF_POS alone never shows or hides the bar.
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(wnd, bar, &si, redrawNow);
  return old;
}

INT GetScrollPos(HWND wnd, INT bar) {
  WindowPtr w = mine(wnd);
  return w && validBar(bar) ? w->scrollBars[bar].pos : 0;
}

BOOL SetScrollRange(HWND wnd, INT bar, INT minPos, INT maxPos, BOOL redrawNow) {
  // Refuses a range whose width doesn't fit an INT, such as -1 to INT32_MAX.
  if (!mine(wnd) || !validBar(bar) || int64_t{maxPos} - minPos > INT32_MAX) return FALSE;
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  // On a window's own bar this also shows or hides it: the range 0 to 0 leaves nothing to scroll
  // and removes the bar.
  SetScrollInfo(wnd, bar, &si, redrawNow);
  return TRUE;
}

BOOL GetScrollRange(HWND wnd, INT bar, LPINT minPos, LPINT maxPos) {
  WindowPtr w = mine(wnd);
  if (!w || !validBar(bar) || !minPos || !maxPos) return FALSE;
  *minPos = w->scrollBars[bar].min;
  *maxPos = w->scrollBars[bar].max;
  return TRUE;
}

BOOL ShowScrollBar(HWND wnd, INT bar, BOOL show) {
  WindowPtr w = mine(wnd);
  if (!w) return FALSE;
  switch (bar) {
    case SB_CTL:
      ShowWindow(wnd, show ? SW_SHOW : SW_HIDE);
      return TRUE;
    case SB_HORZ:
    case SB_VERT:
      showOwnBar(w.get(), bar, show != FALSE);
      return TRUE;
    // Both bits change together, so the frame is worked out once instead of twice.
    case SB_BOTH: {
      DWORD both = WS_HSCROLL | WS_VSCROLL;
      DWORD style = show ? (w->style | both) : (w->style & ~both);
      if (style != w->style) {
        w->style = style;
        setWindowPos(wnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      }
      return TRUE;
    }
  }
  return FALSE;
}

BOOL EnableScrollBar(HWND wnd, UINT bar, UINT arrows) {
  WindowPtr w = mine(wnd);
  if (!w || bar > SB_BOTH) return FALSE;
  arrows &= ESB_DISABLE_BOTH;
  bool changed = false;
  for (INT b : {SB_HORZ, SB_VERT, SB_CTL}) {
    // SB_BOTH means the window's own two bars, not the control.
    bool applies = bar == SB_BOTH ? b != SB_CTL : static_cast<UINT>(b) == bar;
    if (!applies || w->scrollBars[b].arrows == arrows) continue;
    w->scrollBars[b].arrows = arrows;
    changed = true;
    redraw(w.get(), b);
  }
  // FALSE also when the arrows already were as asked.
  return changed;
}

// Moves the pixels, works out which part of the area must be painted anew, moves the children if
// asked, and hands that region out through the update region, the update rectangle or
// invalidation. The result is the region's kind.
INT ScrollWindowEx(HWND wnd, INT dx, INT dy, const RECT *scroll, const RECT *clip, HRGN update,
                   LPRECT updateRect, UINT flags) {
  WindowPtr w = mine(wnd);
  if (!w) return ERROR;
  // Any shift past the window's size uncovers all of it alike.
  dx = clampCoord(dx);
  dy = clampCoord(dy);
  RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT area = client;
  if (scroll) IntersectRect(&area, &area, scroll);
  if (clip) IntersectRect(&area, &area, clip);
  // Pixels that stay inside the area move; the rest is uncovered.
  RECT dest = area;
  // With an area from 0 to 100 and dx 30, the destination is 30 to 100 and its pixels come from 0
  // to 70. A shift larger than the area leaves it empty and nothing is copied.
  OffsetRect(&dest, dx, dy);
  IntersectRect(&dest, &dest, &area);
  // For a hidden window only the copy is skipped; the regions are still worked out and the
  // children still move.
  if (!IsRectEmpty(&dest) && reallyVisible(w.get())) {
    HDC dc = GetDC(wnd);
    LONG cx = dest.right - dest.left, cy = dest.bottom - dest.top;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP tmp = CreateCompatibleBitmap(dc, cx, cy);
    HGDIOBJ old = SelectObject(mem, tmp);
    // Through a copy: source and destination overlap.
    BitBlt(mem, 0, 0, cx, cy, dc, dest.left - dx, dest.top - dy, SRCCOPY);
    BitBlt(dc, dest.left, dest.top, cx, cy, mem, 0, 0, SRCCOPY);
    // The bitmap must leave the DC before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(tmp);
    DeleteDC(mem);
    ReleaseDC(wnd, dc);
  }
  HRGN uncovered = CreateRectRgnIndirect(&area);
  HRGN moved = CreateRectRgnIndirect(&dest);
  // The area less the destination: in the example above, the strip from 0 to 30.
  INT kind = CombineRgn(uncovered, uncovered, moved, RGN_DIFF);
  // What was waiting to be painted in the area moves with the pixels.
  HRGN pending = CreateRectRgn(0, 0, 0, 0);
  if (GetUpdateRgn(wnd, pending, FALSE) > NULLREGION) {
    HRGN areaRgn = CreateRectRgnIndirect(&area);
    CombineRgn(pending, pending, areaRgn, RGN_AND);
    OffsetRgn(pending, dx, dy);
    // Cut to the area both before and after the move, so that damage from outside doesn't wander
    // in and damage moved out of the area is dropped.
    CombineRgn(pending, pending, areaRgn, RGN_AND);
    kind = CombineRgn(uncovered, uncovered, pending, RGN_OR);
    DeleteObject(areaRgn);
  }
  DeleteObject(pending);
  DeleteObject(moved);
  if (flags & SW_SCROLLCHILDREN) {
    // The handles are a copy, as moving a child may run handlers that change the list.
    for (HWND c : childHandles(w.get())) {
      RECT cr;
      GetWindowRect(c, &cr);
      POINT tl{cr.left, cr.top};
      ScreenToClient(wnd, &tl);
      RECT inClient{tl.x, tl.y, tl.x + cr.right - cr.left, tl.y + cr.bottom - cr.top};
      RECT both;
      // With a scroll rectangle, only the children that touch it move.
      if (scroll && !IntersectRect(&both, &inClient, scroll)) continue;
      SetWindowPos(c, nullptr, tl.x + dx, tl.y + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (flags & SW_INVALIDATE) InvalidateRgn(wnd, uncovered, (flags & SW_ERASE) != 0);
  if (update) CombineRgn(update, uncovered, nullptr, RGN_COPY);
  if (updateRect) GetRgnBox(uncovered, updateRect);
  DeleteObject(uncovered);
  return kind;
}

BOOL ScrollWindow(HWND wnd, INT dx, INT dy, const RECT *scroll, const RECT *clip) {
  // Without a scroll rectangle the children move with the contents; with one they stay.
  return ScrollWindowEx(wnd, dx, dy, scroll, clip, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | (scroll ? 0u : SW_SCROLLCHILDREN)) != ERROR;
}
