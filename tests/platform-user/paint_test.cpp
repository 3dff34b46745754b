// Painting: update regions and the messages they bring, synchronous
// painting, redraw switches and locks, window device contexts clipped to
// what is visible of a window.
#include <algorithm>

#include "harness.h"
#include "platform/win/gdi/bitmap.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/user/window.h"
#include "support/screen_pixels.h"

using namespace harness;

namespace {

using Lines = std::vector<std::string>;

class PaintTest : public UserTest {};

using support::screenPixel;

TEST_F(PaintTest, PaintMessagesOnlyForANonEmptyRegionAndErasingAsAnswered) {
  HWND w = make("W", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  pump();
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  RECT empty{10, 10, 10, 20};
  InvalidateRect(w, &empty, TRUE);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  RECT outside{200, 200, 300, 300};
  InvalidateRect(w, &outside, TRUE);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // An erase the window answers non-zero: fErase stays FALSE.
  BOOL fErase = -1;
  RECT rcPaint{};
  handle(w, WM_PAINT, [&](HWND h, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    fErase = ps.fErase;
    rcPaint = ps.rcPaint;
    EndPaint(h, &ps);
    return 0;
  });
  RECT part{10, 20, 30, 40};
  InvalidateRect(w, &part, TRUE);
  log().clear();
  pump();
  EXPECT_EQ(log().lines, (Lines{"W:WM_PAINT", "W:WM_ERASEBKGND"}));
  EXPECT_FALSE(fErase);
  EXPECT_EQ(rcPaint.left, 10);
  EXPECT_EQ(rcPaint.bottom, 40);
  handle(w, WM_ERASEBKGND, [](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT { return 0; });
  InvalidateRect(w, nullptr, TRUE);
  pump();
  EXPECT_TRUE(fErase);
  // Without erasing asked, no WM_ERASEBKGND.
  InvalidateRect(w, nullptr, FALSE);
  log().clear();
  pump();
  EXPECT_EQ(log().lines, (Lines{"W:WM_PAINT"}));
}

TEST_F(PaintTest, UpdateWindowAndUpdateNowPaintBeforeReturningParentsFirst) {
  HWND p = make("P", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND c = make("C", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, p);
  pump();
  InvalidateRect(p, nullptr, TRUE);  // the child under it too (no WS_CLIPCHILDREN)
  log().clear();
  UpdateWindow(p);
  EXPECT_EQ(log().only({WM_PAINT}), (Lines{"P:WM_PAINT", "C:WM_PAINT"}));
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // WS_CLIPCHILDREN keeps the children out of the parent's invalidation.
  SetWindowLongA(p, GWL_STYLE, GetWindowLongA(p, GWL_STYLE) | WS_CLIPCHILDREN);
  InvalidateRect(p, nullptr, TRUE);
  log().clear();
  RedrawWindow(p, nullptr, nullptr, RDW_UPDATENOW);
  EXPECT_EQ(log().only({WM_PAINT}), (Lines{"P:WM_PAINT"}));
  RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  (void)c;
}

// A window that clips no children erases over every window inside it, also
// those inside a child that clips its own (a frame's toolbars in their dock
// bar): its invalidation reaches them, so they are painted again after it.
TEST_F(PaintTest, AWindowThatClipsNoChildrenHasItsGrandchildrenPaintedAgain) {
  HWND p = make("P", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);  // erased white
  HWND c = make("C", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 60, 60, p);
  HWND g = make("G", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, c);
  handle(g, WM_PAINT, [](HWND h, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT all{0, 0, 20, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  });
  pump();
  ASSERT_EQ(screenPixel(25, 25), 0x000000u);
  InvalidateRect(p, nullptr, TRUE);
  log().clear();
  UpdateWindow(p);
  EXPECT_EQ(log().only({WM_PAINT}), (Lines{"P:WM_PAINT", "C:WM_PAINT", "G:WM_PAINT"}));
  EXPECT_EQ(screenPixel(25, 25), 0x000000u);
  // A child that clips its children keeps its own invalidation off them.
  InvalidateRect(c, nullptr, TRUE);
  log().clear();
  UpdateWindow(p);
  EXPECT_EQ(log().only({WM_PAINT}), (Lines{"C:WM_PAINT"}));
  EXPECT_EQ(screenPixel(25, 25), 0x000000u);
}

TEST_F(PaintTest, SetRedrawAndLockWindowUpdateHoldPainting) {
  HWND w = make("W", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND c = make("C", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, w);
  pump();
  SendMessageA(w, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(w, nullptr, TRUE);
  log().clear();
  pump();
  EXPECT_TRUE(log().only({WM_PAINT}).empty());
  SendMessageA(w, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(w, nullptr, TRUE);
  pump();
  EXPECT_FALSE(log().only({WM_PAINT}).empty());
  // Locked: nothing drawn, nothing painted; unlocked: painted again.
  EXPECT_TRUE(LockWindowUpdate(w));
  EXPECT_FALSE(LockWindowUpdate(c));  // one at a time
  HDC dc = GetDC(c);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
  ReleaseDC(c, dc);
  InvalidateRect(w, nullptr, TRUE);
  log().clear();
  pump();
  EXPECT_TRUE(log().only({WM_PAINT}).empty());
  LockWindowUpdate(nullptr);
  pump();
  EXPECT_EQ(log().only({WM_PAINT}), (Lines{"W:WM_PAINT", "C:WM_PAINT"}));
}

TEST_F(PaintTest, ChildrenCoveredBySiblingsInFrontAreNotInvalidatedWithTheirParent) {
  HWND p = make("P", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 200);
  // Front to back (a new child goes behind its siblings): F wholly covers S
  // and half of H; U draws over its siblings, so nothing covers it.
  HWND f = make("F", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 100, 100, p);
  HWND s = make("S", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 100, 100, p);
  HWND h = make("H", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 50, 0, 100, 100, p);
  HWND u = make("U", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, p);
  pump();
  RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  RECT r{};
  EXPECT_TRUE(GetUpdateRect(f, &r, FALSE));
  EXPECT_FALSE(GetUpdateRect(s, &r, FALSE));
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.left, 50);  // its half beside F
  EXPECT_EQ(r.right, 100);
  EXPECT_TRUE(GetUpdateRect(u, &r, FALSE));
  log().clear();
  pump();
  EXPECT_EQ(log().only({WM_PAINT}),
            (Lines{"P:WM_PAINT", "F:WM_PAINT", "H:WM_PAINT", "U:WM_PAINT"}));
  // F gone, S shows and is painted.
  ShowWindow(f, SW_HIDE);
  log().clear();
  pump();
  const Lines painted = log().only({WM_PAINT});
  EXPECT_NE(std::find(painted.begin(), painted.end(), "S:WM_PAINT"), painted.end());
  // Validation reaches the covered ones too.
  InvalidateRect(s, nullptr, FALSE);
  ShowWindow(f, SW_SHOW);
  pump();
  InvalidateRect(s, nullptr, FALSE);
  RedrawWindow(p, nullptr, nullptr, RDW_VALIDATE | RDW_ALLCHILDREN);
  EXPECT_FALSE(GetUpdateRect(s, &r, FALSE));
}

TEST_F(PaintTest, DeviceContextsAreClippedToTheVisibleRegion) {
  HWND p = make("P", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 200);
  // B made first is in front of A (a new child goes behind its siblings).
  HWND b = make("B", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 50, 50, 100, 100, p);
  HWND a = make("A", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 100, 100, p);
  HWND hidden = make("H", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 10, 10, p);
  pump();
  struct Case {
    HWND w;
    int kind;
    RECT box;
  } cases[] = {
      {a, SIMPLEREGION, {0, 0, 100, 100}},  // B's corner cut out: complex, box still whole
      {b, SIMPLEREGION, {0, 0, 100, 100}},
      {p, COMPLEXREGION, {0, 0, 200, 200}},  // its children cut out
      {hidden, NULLREGION, {0, 0, 0, 0}},
  };
  cases[0].kind = COMPLEXREGION;
  for (const Case &c : cases) {
    HDC dc = GetDC(c.w);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), c.kind) << nameOf(c.w);
    EXPECT_TRUE(EqualRect(&box, &c.box)) << nameOf(c.w) << " " << box.left << "," << box.top << ","
                                         << box.right << "," << box.bottom;
    ReleaseDC(c.w, dc);
  }
  // Drawing through A's DC leaves B's pixels alone; the parent's leaves both.
  HDC dc = GetDC(a);
  RECT all{0, 0, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(a, dc);
  EXPECT_EQ(screenPixel(20, 20), 0x000000u);
  EXPECT_EQ(screenPixel(70, 70), 0xFFFFFFu);  // B, erased white
  dc = GetDC(p);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  ReleaseDC(p, dc);
  EXPECT_EQ(screenPixel(5, 5), 0x808080u);
  EXPECT_EQ(screenPixel(20, 20), 0x000000u);
  // A window covered by another top-level window has an empty clip box.
  HWND cover = make("V", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  dc = GetDC(b);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
  EXPECT_TRUE(IsRectEmpty(&box));
  ReleaseDC(b, dc);
  // Uncovered again: the windows underneath are painted again.
  log().clear();
  DestroyWindow(cover);
  pump();
  EXPECT_EQ(log().only({WM_PAINT}), (Lines{"P:WM_PAINT", "B:WM_PAINT", "A:WM_PAINT"}));
}

// A menu or a dialog saves the bits under it: the windows there keep drawing
// into their own surfaces, which show as they are when it goes.
TEST_F(PaintTest, WhatIsDrawnUnderAWindowThatSavesBitsShowsWhenItGoes) {
  WNDCLASSA wc{};
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = "SavesBits";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND p = make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);  // erased white
  for (bool hide : {true, false}) {
    HWND menu = CreateWindowExA(WS_EX_TOPMOST, "SavesBits", "", WS_POPUP | WS_VISIBLE, 20, 20, 100,
                                100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(menu, nullptr);
    pump();
    ASSERT_EQ(screenPixel(50, 50), 0x000000u);
    HDC dc = GetDC(p);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    ReleaseDC(p, dc);
    log().clear();
    if (hide) ShowWindow(menu, SW_HIDE);
    DestroyWindow(menu);
    pump();
    EXPECT_EQ(screenPixel(50, 50), 0x808080u) << hide;
    EXPECT_EQ(screenPixel(150, 150), 0x808080u) << hide;
    EXPECT_EQ(log().only({WM_PAINT}), Lines{}) << hide;  // nothing to paint again
  }
  DestroyWindow(p);
  UnregisterClassA("SavesBits", nullptr);
}

// The screen's pixels over a rectangle, rows top-down.
std::vector<uint32_t> pixels(const RECT &r) {
  auto s = display::current().compose();
  std::vector<uint32_t> out;
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x)
      out.push_back(s->pixels[static_cast<size_t>(y) * s->width + x] & 0xFFFFFF);
  return out;
}

int surfaceWidth(HWND wnd) { return user::get(wnd)->surface->width(); }

TEST_F(PaintTest, AHiddenWindowGivesUpItsSurfaceAndIsPaintedWholeWhenShownAgain) {
  HWND p = make("P", WS_POPUP | WS_VISIBLE, 20, 10, 160, 120);
  make("C", WS_CHILD | WS_VISIBLE, 30, 40, 50, 30, p);  // erased white
  handle(p, WM_PAINT, [](HWND h, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT left{0, 0, 80, 120};
    FillRect(dc, &left, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  });
  pump();
  const RECT area{20, 10, 180, 130};
  const std::vector<uint32_t> shown = pixels(area);
  ASSERT_EQ(shown[0], 0x808080u);
  ASSERT_EQ(surfaceWidth(p), 160);

  struct Case {
    const char *how;
    std::function<void()> show;
  } cases[] = {
      {"ShowWindow", [&] { ShowWindow(p, SW_SHOWNA); }},
      {"without redraw",
       [&] {
         SetWindowPos(p, nullptr, 0, 0, 0, 0,
                      SWP_SHOWWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                          SWP_NOACTIVATE);
       }},
      {"by its style",
       [&] {
         SetWindowLongA(p, GWL_STYLE, GetWindowLongA(p, GWL_STYLE) | WS_VISIBLE);
         ReleaseDC(p, GetDC(p));  // a device context brings its pixels back
       }},
  };
  for (const Case &c : cases) {
    ShowWindow(p, SW_HIDE);
    pump();
    EXPECT_EQ(surfaceWidth(p), 1) << c.how;
    // Hidden, resized there and back: a device context still opens, draws nothing.
    SetWindowPos(p, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(p, nullptr, 0, 0, 160, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(surfaceWidth(p), 1) << c.how;
    HDC dc = GetDC(p);
    ASSERT_NE(dc, nullptr) << c.how;
    RECT all{0, 0, 160, 120};
    EXPECT_EQ(GetClipBox(dc, &all), NULLREGION) << c.how;
    ReleaseDC(p, dc);
    c.show();
    pump();
    EXPECT_EQ(surfaceWidth(p), 160) << c.how;
    EXPECT_EQ(pixels(area), shown) << c.how;
  }
}

}  // namespace

TEST_F(PaintTest, ResizedSurfacesHoldWhatAFreshSurfaceWithTheOldPixelsWould) {
  auto surfaceOf = [](HWND h) { return user::get(h)->surface; };
  auto paintAll = [](HWND h, COLORREF c) {
    HDC dc = GetWindowDC(h);
    RECT all{0, 0, 400, 400};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &all, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
  };
  // Hidden: a context on it draws nothing, so the grown surface is zeros,
  // as one that was never drawn at all.
  HWND hidden = make("W", WS_POPUP, 0, 0, 60, 40);
  paintAll(hidden, RGB(200, 0, 0));
  SetWindowPos(hidden, nullptr, 0, 0, 90, 70, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  gdi::BitmapPtr s = surfaceOf(hidden);
  ASSERT_EQ(s->width(), 90);
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) ASSERT_EQ(s->get(x, y), 0u) << x << "," << y;
  // Drawn, then resized without a redraw: the drawn pixels stay where the
  // two sizes overlap, smaller (in place) or larger. (A hidden window gives
  // its surface up, so this one stays shown.)
  HWND shown = make("W", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  pump();
  paintAll(shown, RGB(0, 0, 255));
  for (SIZE to : {SIZE{96, 78}, SIZE{120, 90}}) {
    SetWindowPos(shown, nullptr, 0, 0, to.cx, to.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    s = surfaceOf(shown);
    ASSERT_EQ(s->width(), to.cx);
    for (int y = 0; y < s->height(); ++y)
      for (int x = 0; x < s->width(); ++x)
        ASSERT_EQ(s->get(x, y) & 0xFFFFFF, x < 96 && y < 78 ? 0x0000FFu : 0u) << x << "," << y;
  }
}
