// Scroll bars by injected input on the virtual clock: the codes each part
// of a bar sends (SB_ENDSCROLL last), auto-repeat timing, the thumb's
// tracking, keys; the numbers' limits; a window's own bars showing and
// hiding with its range; pixels moved by ScrollWindowEx.
#include <climits>
#include <vector>

#include "fixture.h"
#include "platform/win/display/metrics.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

struct Code {
  UINT msg;
  int code;
  int pos;  // HIWORD of wParam (thumb codes)
  bool fromCtl;
  uint32_t at;  // virtual clock
};

using Codes = std::vector<int>;

class ScrollBarTest : public ControlTest {
 protected:
  // Records WM_VSCROLL / WM_HSCROLL at `to`.
  void record(HWND to) {
    for (UINT m : {WM_VSCROLL, WM_HSCROLL})
      handle(to, m, [this](HWND, UINT msg, WPARAM wp, LPARAM lp, bool &handled) -> LRESULT {
        handled = true;
        seen.push_back(Code{msg, LOWORD(wp), HIWORD(wp), lp != 0, display::current().now()});
        if (onCode) onCode(seen.back());
        return 0;
      });
  }
  // A release at (x, y) `ms` from now, by a timer of the parent (it runs
  // inside the bar's mouse loop).
  void releaseAfter(uint32_t ms, int x, int y) {
    handle(parent, WM_TIMER, [=, this](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
      handled = true;
      KillTimer(parent, kReleaseTimer);
      up(x, y);
      return 0;
    });
    SetTimer(parent, kReleaseTimer, ms, nullptr);
  }
  Codes codes() const {
    Codes out;
    for (const Code &c : seen) out.push_back(c.code);
    return out;
  }
  HWND bar(DWORD style, int x, int y, int cx, int cy) {
    HWND h = child(WC_SCROLLBAR, "", style, x, y, cx, cy, 9);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 50, 0};
    SetScrollInfo(h, SB_CTL, &si, TRUE);
    record(parent);
    pump();
    return h;
  }

  static constexpr UINT_PTR kReleaseTimer = 77;
  std::vector<Code> seen;
  std::function<void(const Code &)> onCode;
};

// The parts of a vertical bar at (10, 10), 16 x 150: arrows 16 high, thumb
// of 10 in 101 at 50.
constexpr int kBarX = 10, kBarY = 10, kBarW = 16, kBarH = 150;
constexpr int kMidX = kBarX + kBarW / 2;

TEST_F(ScrollBarTest, EachPartSendsItsCodeThenEndScroll) {
  HWND sb = bar(SBS_VERT, kBarX, kBarY, kBarW, kBarH);
  ASSERT_EQ(GetSystemMetrics(SM_CXVSCROLL), kBarW);
  struct Case {
    int y;
    Codes want;
  };
  const Case cases[] = {
      {kBarY + 5, {SB_LINEUP, SB_ENDSCROLL}},
      {kBarY + kBarH - 5, {SB_LINEDOWN, SB_ENDSCROLL}},
      {kBarY + 20, {SB_PAGEUP, SB_ENDSCROLL}},
      {kBarY + kBarH - 20, {SB_PAGEDOWN, SB_ENDSCROLL}},
  };
  for (const Case &c : cases) {
    seen.clear();
    advance(1000);
    click(kMidX, c.y);
    pump();
    EXPECT_EQ(codes(), c.want) << "at y " << c.y;
    for (const Code &k : seen) {
      EXPECT_EQ(k.msg, static_cast<UINT>(WM_VSCROLL));
      EXPECT_TRUE(k.fromCtl);
    }
  }
  // The bar never moves by itself.
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 50);
  EXPECT_EQ(GetCapture(), nullptr);
  // A horizontal bar sends WM_HSCROLL with the same codes.
  HWND hb = child(WC_SCROLLBAR, "", SBS_HORZ, 40, 170, 200, 16, 10);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS, 0, 10, 0, 5, 0};
  SetScrollInfo(hb, SB_CTL, &si, TRUE);
  pump();
  seen.clear();
  advance(1000);
  click(45, 178);
  pump();
  ASSERT_EQ(codes(), (Codes{SB_LINELEFT, SB_ENDSCROLL}));
  EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_HSCROLL));
}

TEST_F(ScrollBarTest, HeldArrowsAndPagesRepeatOnTheClock) {
  HWND sb = bar(SBS_VERT, kBarX, kBarY, kBarW, kBarH);
  // Arrow: once at the press, after 200 ms, then every 50 ms.
  const int y = kBarY + kBarH - 5;
  uint32_t t0 = display::current().now();
  releaseAfter(320, kMidX, y);
  down(kMidX, y);
  pump();
  ASSERT_EQ(codes(), (Codes{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}));
  const uint32_t want[] = {0, 200, 250, 300, 320};
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].at - t0, want[i]) << i;
  // Page area with an owner that moves the bar: the repeats stop once the
  // thumb reaches the pointer, the release still ends the scroll.
  onCode = [&](const Code &c) {
    if (c.code == SB_PAGEDOWN) SetScrollPos(sb, SB_CTL, GetScrollPos(sb, SB_CTL) + 10, TRUE);
  };
  seen.clear();
  advance(1000);
  const int below = kBarY + kBarH - 40;  // below the thumb at 50
  releaseAfter(2000, kMidX, below);
  down(kMidX, below);
  pump();
  Codes got = codes();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.back(), SB_ENDSCROLL);
  got.pop_back();
  EXPECT_EQ(got, Codes(got.size(), SB_PAGEDOWN));
  EXPECT_LT(got.size(), 6u);  // stopped well before 2 s of repeats
  EXPECT_GT(GetScrollPos(sb, SB_CTL), 50);
  // Leaving the arrow while held stops the repeats until the pointer comes back.
  onCode = nullptr;
  seen.clear();
  advance(1000);
  t0 = display::current().now();
  releaseAfter(400, 200, 150);
  down(kMidX, kBarY + 5);
  move(200, 150);
  pump();
  EXPECT_EQ(codes(), (Codes{SB_LINEUP, SB_ENDSCROLL}));
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksThenSetsThePosition) {
  HWND sb = bar(SBS_VERT | WS_TABSTOP, kBarX, kBarY, kBarW, kBarH);
  // Find the thumb: the first point below the top arrow whose press is no page code.
  int thumbY = -1;
  for (int y = kBarY + 17; y < kBarY + kBarH - 17 && thumbY < 0; ++y) {
    seen.clear();
    advance(1000);
    click(kMidX, y);
    pump();
    if (!seen.empty() && seen[0].code == SB_THUMBPOSITION) thumbY = y;
  }
  ASSERT_GT(thumbY, 0);
  EXPECT_EQ(GetFocus(), sb);  // a tab stop takes the focus on a press
  // Down to far past the end, then back up a little: each step tracks.
  std::vector<int> tracked;
  onCode = [&](const Code &c) {
    if (c.code != SB_THUMBTRACK) return;
    SCROLLINFO si{sizeof si, SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(sb, SB_CTL, &si);
    EXPECT_EQ(si.nTrackPos, c.pos);
    EXPECT_EQ(si.nPos, 50);  // the owner has not moved it
    tracked.push_back(c.pos);
  };
  seen.clear();
  advance(1000);
  down(kMidX, thumbY);
  move(kMidX, thumbY + 20);
  move(kMidX, thumbY + 1000);
  move(kMidX + 300, thumbY + 1000);  // sideways far off: still the end
  move(kMidX, thumbY - 1000);
  up(kMidX, thumbY - 1000);
  pump();
  ASSERT_EQ(tracked.size(), 3u);
  EXPECT_GT(tracked[0], 50);
  EXPECT_EQ(tracked[1], 91);  // max - page + 1
  EXPECT_EQ(tracked[2], 0);
  Codes got = codes();
  EXPECT_EQ(got,
            (Codes{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  EXPECT_EQ(seen[3].pos, 0);
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(sb, SB_CTL, &si);
  EXPECT_EQ(si.nTrackPos, 50);  // done tracking: the position again
}

TEST_F(ScrollBarTest, KeysSendTheirCodes) {
  HWND sb = bar(SBS_HORZ | WS_TABSTOP, 10, 10, 200, 16);
  SetFocus(sb);
  const std::pair<UINT, int> keys[] = {
      {VK_LEFT, SB_LINELEFT}, {VK_UP, SB_LINEUP},    {VK_RIGHT, SB_LINERIGHT},
      {VK_DOWN, SB_LINEDOWN}, {VK_PRIOR, SB_PAGEUP}, {VK_NEXT, SB_PAGEDOWN},
      {VK_HOME, SB_TOP},      {VK_END, SB_BOTTOM},
  };
  for (auto [vk, code] : keys) {
    seen.clear();
    key(vk);
    pump();
    EXPECT_EQ(codes(), (Codes{code, SB_ENDSCROLL})) << "key " << vk;
  }
  seen.clear();
  key('A');
  EnableWindow(sb, FALSE);
  key(VK_LEFT);
  pump();
  EXPECT_TRUE(seen.empty());
}

TEST_F(ScrollBarTest, NumbersAreHeldToTheRange) {
  HWND sb = bar(SBS_VERT, kBarX, kBarY, kBarW, kBarH);
  struct Case {
    INT min, max;
    UINT page;
    INT pos;
    INT wantMax;
    UINT wantPage;
    INT wantPos;
  };
  const Case cases[] = {
      {0, 100, 10, 50, 100, 10, 50},
      {0, 100, 10, 95, 100, 10, 91},
      {0, 100, 200, 5, 100, 101, 0},
      {0, 100, 0, 150, 100, 0, 100},
      {10, 5, 0, 0, 10, 0, 10},
      {-50, 50, 1, -60, 50, 1, -50},
      {INT_MIN, INT_MAX, 0, 7, INT_MAX, 0, 7},
      {0, INT_MAX, UINT_MAX, 5, INT_MAX, 0x80000000u, 0},
  };
  for (const Case &c : cases) {
    SCROLLINFO in{sizeof in, SIF_RANGE | SIF_PAGE | SIF_POS, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &in, TRUE), c.wantPos) << c.min << ".." << c.max;
    SCROLLINFO out{sizeof out, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(sb, SB_CTL, &out));
    EXPECT_EQ(out.nMax, c.wantMax);
    EXPECT_EQ(out.nPage, c.wantPage);
    EXPECT_EQ(out.nPos, c.wantPos);
  }
  pump();  // paints every state without trouble
  // The SBM_ messages and their answers.
  SCROLLINFO reset{sizeof reset, SIF_ALL, 0, 0, 0, 0, 0};
  SetScrollInfo(sb, SB_CTL, &reset, TRUE);
  EXPECT_EQ(SendMessageA(sb, SBM_SETRANGE, 0, 20), 0);
  EXPECT_EQ(SendMessageA(sb, SBM_SETPOS, 15, TRUE), 0);
  EXPECT_EQ(SendMessageA(sb, SBM_SETPOS, 99, TRUE), 15);
  EXPECT_EQ(SendMessageA(sb, SBM_GETPOS, 0, 0), 20);
  INT lo = -1, hi = -1;
  EXPECT_TRUE(
      SendMessageA(sb, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi)));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 20);
  EXPECT_FALSE(SendMessageA(sb, SBM_GETRANGE, 0, 0));
  SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, 5, 0, 0};
  EXPECT_EQ(SendMessageA(sb, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si)), 16);
  SCROLLINFO bad{sizeof bad - 1, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &bad, TRUE), 0);
  EXPECT_FALSE(GetScrollInfo(sb, SB_CTL, &bad));
  EXPECT_EQ(SetScrollInfo(sb, 7, &si, TRUE), 0);
  EXPECT_FALSE(SetScrollRange(sb, SB_CTL, -2, INT_MAX, TRUE));
  // Disabled arrows send nothing; the page areas still do.
  EXPECT_TRUE(SendMessageA(sb, SBM_ENABLE_ARROWS, ESB_DISABLE_UP, 0));
  EXPECT_FALSE(SendMessageA(sb, SBM_ENABLE_ARROWS, ESB_DISABLE_UP, 0));
  seen.clear();
  click(kMidX, kBarY + 5);
  advance(1000);
  click(kMidX, kBarY + 20);
  pump();
  EXPECT_EQ(codes(), (Codes{SB_PAGEUP, SB_ENDSCROLL}));
}

TEST_F(ScrollBarTest, AWindowsOwnBarsShowWithTheirRangeAndSendToIt) {
  HWND w = make("W", WS_POPUP | WS_VISIBLE, 20, 20, 200, 150);
  record(w);
  pump();
  const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  auto clientSize = [&] {
    RECT r;
    GetClientRect(w, &r);
    return std::make_pair(static_cast<int>(r.right), static_cast<int>(r.bottom));
  };
  auto style = [&] { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); };
  // More than a page: the bar shows and takes its strip of the client area.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 0);
  EXPECT_TRUE(style() & WS_VSCROLL);
  EXPECT_EQ(clientSize(), std::make_pair(200 - cx, 150));
  si.nPage = 100;  // everything fits: it goes
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  EXPECT_FALSE(style() & WS_VSCROLL);
  EXPECT_EQ(clientSize(), std::make_pair(200, 150));
  // SIF_DISABLENOSCROLL keeps it, disabled: its arrows send nothing.
  si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  EXPECT_TRUE(style() & WS_VSCROLL);
  pump();
  seen.clear();
  click(20 + 200 - cx / 2, 20 + 150 - 4);
  pump();
  EXPECT_TRUE(seen.empty());
  // Enabled again with a page of 10: the bar's arrow, page area and thumb
  // send to the window itself (lParam 0).
  si.nPage = 10;
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  SCROLLINFO h{sizeof h, SIF_RANGE | SIF_PAGE, 0, 399, 100, 0, 0};
  SetScrollInfo(w, SB_HORZ, &h, TRUE);
  EXPECT_TRUE(style() & WS_HSCROLL);
  EXPECT_EQ(clientSize(), std::make_pair(200 - cx, 150 - cy));
  pump();
  EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(215, 100)), HTVSCROLL);
  EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(100, 165)), HTHSCROLL);
  seen.clear();
  advance(1000);
  click(20 + 200 - cx / 2, 20 + 150 - cy - 4);  // down arrow, above the horizontal bar
  advance(1000);
  click(20 + 200 - cx - 4, 20 + 150 - cy / 2);  // right arrow
  pump();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_VSCROLL));
  EXPECT_EQ(seen[0].code, SB_LINEDOWN);
  EXPECT_EQ(seen[2].msg, static_cast<UINT>(WM_HSCROLL));
  EXPECT_EQ(seen[2].code, SB_LINERIGHT);
  for (const Code &c : seen) EXPECT_FALSE(c.fromCtl);
  EXPECT_EQ(seen[3].code, SB_ENDSCROLL);
  // The thumb, dragged to the bottom.
  seen.clear();
  advance(1000);
  down(20 + 200 - cx / 2, 20 + cx + 2);
  move(20 + 200 - cx / 2, 400);
  up(20 + 200 - cx / 2, 400);
  pump();
  EXPECT_EQ(codes(), (Codes{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  EXPECT_EQ(seen[0].pos, 90);
  // Showing and enabling by hand.
  EXPECT_TRUE(ShowScrollBar(w, SB_BOTH, FALSE));
  EXPECT_EQ(clientSize(), std::make_pair(200, 150));
  EXPECT_TRUE(ShowScrollBar(w, SB_HORZ, TRUE));
  EXPECT_EQ(style() & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL);
  EXPECT_TRUE(EnableScrollBar(w, SB_BOTH, ESB_DISABLE_BOTH));
  EXPECT_FALSE(EnableScrollBar(w, SB_BOTH, ESB_DISABLE_BOTH));
  DestroyWindow(w);
}

TEST_F(ScrollBarTest, ScrollWindowExMovesPixelsAndHandsBackWhatItUncovered) {
  HWND w = make("W", WS_POPUP | WS_VISIBLE, 20, 20, 100, 80);
  pump();
  HDC dc = GetDC(w);
  for (int y = 0; y < 80; ++y) {
    RECT row{0, y, 100, y + 1};
    HBRUSH b = CreateSolidBrush(RGB(y * 3, 0, 0));
    FillRect(dc, &row, b);
    DeleteObject(b);
  }
  ReleaseDC(w, dc);
  auto red = [](int x, int y) {
    auto s = display::current().compose();
    return static_cast<int>((s->pixels[static_cast<size_t>(y) * s->width + x] >> 16) & 0xFF);
  };
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  RECT upd{};
  EXPECT_EQ(ScrollWindowEx(w, 0, -10, nullptr, nullptr, rgn, &upd, 0), SIMPLEREGION);
  EXPECT_EQ(red(20 + 5, 20 + 20), 30 * 3);  // row 30 moved up to 20
  EXPECT_EQ(red(20 + 5, 20 + 69), 79 * 3);
  EXPECT_EQ(upd.top, 70);
  EXPECT_EQ(upd.bottom, 80);
  EXPECT_EQ(upd.right, 100);
  RECT pending;
  EXPECT_FALSE(GetUpdateRect(w, &pending, FALSE));
  // With SW_INVALIDATE and a scroll rectangle: only it moves, the rest
  // stays, and the uncovered strip waits to be painted.
  RECT part{50, 0, 100, 80};
  EXPECT_EQ(ScrollWindowEx(w, 0, 10, &part, nullptr, nullptr, &upd, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(red(20 + 60, 20 + 30), 30 * 3);  // row 20's moved again: 30 -> 20 -> 30
  EXPECT_EQ(red(20 + 5, 20 + 30), 40 * 3);
  EXPECT_TRUE(GetUpdateRect(w, &pending, FALSE));
  EXPECT_EQ(pending.left, 50);
  EXPECT_EQ(pending.top, 0);
  EXPECT_EQ(pending.bottom, 10);
  // Wild shifts uncover everything.
  EXPECT_EQ(ScrollWindowEx(w, INT_MIN, INT_MAX, nullptr, nullptr, rgn, &upd, 0), SIMPLEREGION);
  EXPECT_EQ(upd.right - upd.left, 100);
  EXPECT_EQ(upd.bottom - upd.top, 80);
  DeleteObject(rgn);
  DestroyWindow(w);
}

}  // namespace

// Setting a bar to the state it has draws nothing again (a list view sets
// both bars after every inserted row); another state draws, and the bar
// drawn again in the same state has the same pixels.
TEST_F(ScrollBarTest, TheSameStateAgainDrawsNothing) {
  HWND w = make("W", WS_POPUP | WS_VISIBLE, 20, 20, 200, 150);
  pump();
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  auto bar = [&] {
    auto s = display::current().compose();
    std::vector<uint32_t> px;
    for (int y = 20; y < 20 + 150; ++y)
      for (int x = 20 + 200 - cx; x < 20 + 200; ++x)
        px.push_back(s->pixels[static_cast<size_t>(y) * s->width + x]);
    return px;
  };
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  pump();
  const auto drawn = bar();
  // A mark over the bar, which only a drawing of the bar takes away.
  HDC dc = GetWindowDC(w);
  RECT mark{200 - cx, 0, 200, 150};
  FillRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(w, dc);
  const auto marked = bar();
  ASSERT_NE(marked, drawn);
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  EXPECT_EQ(bar(), marked);
  si.nPos = 50;
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  EXPECT_NE(bar(), marked);
  EXPECT_NE(bar(), drawn);
  si.nPos = 0;
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  EXPECT_EQ(bar(), drawn);
  RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(bar(), drawn);
  DestroyWindow(w);
}
