// Child frames and the MDI client: cells, screen maximise, captions,
// cycling, hit tests and look-ups, on one to three screens.
#include "frames_fixture.h"
#include "platform/win/display/metrics.h"
#include "ui/MultiMon.h"
#include "ui/QyUIDropDownToolBar.h"
#include "viewer/model/MMmessages.h"
#include "viewer/views/MMdisplaySession.h"
#include "support/rect_text.h"

using namespace framestest;

namespace {

using support::rectText;

}  // namespace

// Rectangles of one cell: screens are 200 (three), 300 (two) or 600 (one)
// pixels wide slices of a 600 x 400 client.
TEST_F(FramesTest, CellRectangles) {
  struct Row {
    int screens, screen, rows, columns, cell;
    const char *want;
  } rows[] = {
      {1, 0, 2, 3, 4, "(200,200,400,400)"},  // 3 columns: cell 4 is row 1, column 1
      {1, 0, 1, 1, 0, "(0,0,600,400)"},
      {1, 0, 1, 7, 6, "(510,0,595,400)"},  // 600 / 7 = 85, the rest unused
      {2, 1, 2, 2, 3, "(450,200,600,400)"},
      {2, 0, 2, 2, 1, "(150,0,300,200)"},
      {3, 2, 1, 1, 0, "(400,0,600,400)"},
      {3, 1, 3, 1, 2, "(200,266,400,399)"},
      // No cell: counts below 1, cells outside the grid, cells below a
      // pixel, a screen that is not configured.
      {1, 0, 0, 3, 0, "(0,0,0,0)"},
      {1, 0, 2, 0, 0, "(0,0,0,0)"},
      {1, 0, -1, -1, 0, "(0,0,0,0)"},
      {1, 0, 2, 3, -1, "(0,0,0,0)"},
      {1, 0, 2, 3, 6, "(0,0,0,0)"},
      {1, 0, 500, 1, 0, "(0,0,0,0)"},
      {1, 0, 1, 601, 0, "(0,0,0,0)"},
      {3, 3, 1, 1, 0, "(0,0,0,0)"},
  };
  for (int screens = 1; screens <= 3; ++screens) {
    makeMain(screens);
    FakeFrame *f = addFrame("F", RECT{0, 0, 50, 50});
    ASSERT_NE(f, nullptr);
    for (const Row &r : rows) {
      if (r.screens != screens) continue;
      RECT got{1, 1, 1, 1};
      f->GetTileCellRect(&got, r.cell, r.screen, r.rows, r.columns);
      EXPECT_EQ(rectText(got), r.want) << screens << " screens, screen " << r.screen << ", " << r.rows
                                  << " x " << r.columns << ", cell " << r.cell;
      const int32_t moved = f->MoveToTileCell(r.cell, r.screen, r.rows, r.columns);
      EXPECT_EQ(moved, std::string(r.want) != "(0,0,0,0)" ? 1 : 0);
      if (moved) {
        // Below its minimum tracking size a frame keeps that size.
        if (got.right - got.left >= 120) {
          EXPECT_EQ(rectText(rectOf(f)), r.want);
        }
        EXPECT_EQ(f->GetTileCell(), r.cell);
        EXPECT_EQ(f->GetTileScreen(), r.screen);
        EXPECT_TRUE(f->IsTiled());
      }
    }
    closeMain();
  }
}

// The painted and hit-tested cells with their gaps; the remainder goes one
// pixel at a time into the first gaps.
TEST_F(FramesTest, CellGridWithGaps) {
  makeMain(1, 1000, 401);
  RECT cells[6];
  ASSERT_TRUE(client.GetTileCellRects(2, 3, 0, cells, kMMtileCellGap));
  // 1000 - 24 = 976: cells 325 wide, 1 left over; 401 - 18 = 383: 191 high, 1 over.
  const char *want[6] = {"(6,6,331,197)",   "(338,6,663,197)",   "(669,6,994,197)",
                         "(6,204,331,395)", "(338,204,663,395)", "(669,204,994,395)"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rectText(cells[i]), want[i]) << i;
  EXPECT_FALSE(client.GetTileCellRects(0, 3, 0, cells, kMMtileCellGap));
  EXPECT_FALSE(client.GetTileCellRects(1, 200, 0, cells, kMMtileCellGap));

  MMsetTileMode(3, 2, 0);
  struct Hit {
    POINT p;
    int32_t hit, cell;
  } hits[] = {{{6, 6}, 1, 0},     {{330, 196}, 1, 0}, {{331, 100}, 0, -1}, {{337, 100}, 0, -1},
              {{338, 100}, 1, 1}, {{700, 300}, 1, 5}, {{3, 3}, 0, -1},     {{999, 400}, 0, -1}};
  for (const Hit &h : hits) {
    int32_t cell = -1, screen = -1;
    EXPECT_EQ(client.HitTestTileCell(h.p, &cell, &screen), h.hit) << h.p.x << "," << h.p.y;
    EXPECT_EQ(cell, h.cell) << h.p.x << "," << h.p.y;
    EXPECT_EQ(screen, h.hit ? 0 : -1);
  }
  // Free placement has no cells.
  MMsetTileMode(-1, -1, 0);
  int32_t cell = -1, screen = -1;
  EXPECT_EQ(client.HitTestTileCell(POINT{100, 100}, &cell, &screen), 0);
}

TEST_F(FramesTest, HitTestOnSeveralScreens) {
  makeMain(3);
  MMsetTileMode(1, 1, 0);
  MMsetTileMode(-1, -1, 1);
  MMsetTileMode(2, 2, 2);
  struct Hit {
    POINT p;
    int32_t hit, cell, screen;
  } hits[] = {{{100, 100}, 1, 0, 0},
              {{300, 100}, 0, -1, -1},
              {{450, 300}, 1, 2, 2},
              {{550, 300}, 1, 3, 2},
              {{402, 100}, 0, -1, -1}};
  for (const Hit &h : hits) {
    int32_t cell = -1, screen = -1;
    EXPECT_EQ(client.HitTestTileCell(h.p, &cell, &screen), h.hit) << h.p.x;
    EXPECT_EQ(cell, h.cell) << h.p.x;
    EXPECT_EQ(screen, h.screen) << h.p.x;
  }
}

// Maximise covers the frame's own screen only; the caption's double click
// and the system commands toggle it; a minimised frame is restored first.
TEST_F(FramesTest, ScreenMaximiseAndRestore) {
  makeMain(2);
  MMsetTileMode(2, 2, 1);
  FakeFrame *a = addFrame("A", RECT{0, 0, 50, 50}, 1);
  FakeFrame *b = addFrame("B", RECT{0, 0, 50, 50}, 2);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->MoveToTileCell(3, 1, 2, 2), 1);
  ASSERT_EQ(b->MoveToTileCell(0, 1, 2, 2), 1);
  const std::string cell3 = "(450,200,600,400)", screen1 = "(300,0,600,400)";
  EXPECT_EQ(a->ScreenMaximize(2), 0) << "never maximised";
  EXPECT_EQ(rectText(rectOf(a)), cell3);

  const CPoint onCaption(460, 205);
  struct Step {
    UINT msg;
    WPARAM w;
    bool maximised;
    const std::string &rect;
  } steps[] = {
      {WM_NCLBUTTONDBLCLK, HTCAPTION, true, screen1},
      {WM_NCLBUTTONDBLCLK, HTCAPTION, false, cell3},
      {WM_NCLBUTTONDBLCLK, HTCAPTION, true, screen1},
      {WM_SYSCOMMAND, SC_RESTORE, false, cell3},
      // The system's own low bits do not make it a whole-client maximise.
      {WM_SYSCOMMAND, SC_MAXIMIZE | 2, true, screen1},
      {WM_SYSCOMMAND, SC_RESTORE | 3, false, cell3},
      {WM_NCLBUTTONDBLCLK, HTCLIENT, false, cell3},
  };
  for (const Step &s : steps) {
    a->SendMessage(s.msg, s.w, MAKELPARAM(onCaption.x, onCaption.y));
    EXPECT_EQ(a->IsScreenMaximized(), s.maximised) << harness::messageName(s.msg) << " " << s.w;
    EXPECT_EQ(rectText(rectOf(a)), s.rect) << harness::messageName(s.msg) << " " << s.w;
  }
  // Maximising brings the frame to the top.
  b->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  a->ScreenMaximize(1);
  EXPECT_EQ(zOrder().front(), a);
  EXPECT_EQ(rectText(a->GetSavedRect()), cell3);
  // Giving up the cell restores it first.
  a->ClearTileCell();
  EXPECT_FALSE(a->IsScreenMaximized());
  EXPECT_FALSE(a->IsTiled());
  EXPECT_EQ(a->GetTileCell(), 3);
  EXPECT_EQ(rectText(rectOf(a)), cell3);

  // Minimised, then maximised: restored, then over its screen.
  a->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
  ASSERT_TRUE(a->IsIconic());
  a->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  harness::pump();
  EXPECT_FALSE(a->IsIconic());
  EXPECT_TRUE(a->IsScreenMaximized());
  EXPECT_EQ(rectText(rectOf(a)), screen1);
  // Free placement: restoring goes back to the saved rectangle.
  MMsetTileMode(-1, -1, 1);
  a->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_FALSE(a->IsScreenMaximized());
  EXPECT_EQ(rectText(rectOf(a)), rectText(a->GetSavedRect()));
}

// Resizing the client refits screen-maximised frames and re-tiles every
// screen; each frame hears of it.
TEST_F(FramesTest, ResizingRefitsAndRetiles) {
  makeMain(2);
  FakeFrame *a = addFrame("A", RECT{0, 0, 50, 50}, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->MoveToTileCell(0, 1, 2, 2), 1);
  a->ScreenMaximize(1);
  EXPECT_EQ(rectText(rectOf(a)), "(300,0,600,400)");
  shell.tiles.clear();
  sizeClient(500, 300);
  EXPECT_EQ(rectText(rectOf(a)), "(300,0,500,300)");
  EXPECT_EQ(shell.tiles, (std::vector<std::pair<int32_t, int32_t>>{{0, -1}, {1, -1}}));
  // Without frames nothing is re-tiled.
  a->DestroyWindow();
  shell.tiles.clear();
  sizeClient(400, 300);
  EXPECT_TRUE(shell.tiles.empty());
}

// Cycling the frames of one cell: next sends the top one down, previous
// brings the last one up; only frames of the cell count.
TEST_F(FramesTest, CyclingTheFramesOfACell) {
  makeMain(1);
  MMsetTileMode(2, 1, 0);
  FakeFrame *c = addFrame("C", RECT{0, 0, 50, 50}, 3);
  FakeFrame *b = addFrame("B", RECT{0, 0, 50, 50}, 2);
  FakeFrame *other = addFrame("X", RECT{0, 0, 50, 50}, 9);
  FakeFrame *a = addFrame("A", RECT{0, 0, 50, 50}, 1);
  ASSERT_TRUE(a && b && c && other);
  for (FakeFrame *f : {a, b, c}) f->MoveToTileCell(0, 0, 1, 2);
  other->MoveToTileCell(1, 0, 1, 2);
  auto order = [&] {
    std::string s;
    for (CMMchildWnd *f : zOrder())
      if (f != other) s += static_cast<FakeFrame *>(f)->GetTitle().GetString();
    return s;
  };
  ASSERT_EQ(order(), "ABC");
  EXPECT_EQ(MMcycleCellFrames(&client, 0, false, 0, 0, nullptr), 3);
  EXPECT_EQ(order(), "ABC") << "counting moves nothing";
  EXPECT_EQ(a->NextFrameInCell(0), 3);
  EXPECT_EQ(order(), "BCA");
  EXPECT_EQ(b->PrevFrameInCell(0), 3);
  EXPECT_EQ(order(), "ABC");
  // A non-zero argument is the application frame's business.
  EXPECT_EQ(a->NextFrameInCell(7), 7);
  EXPECT_EQ(order(), "ABC");
  // Alone in its cell: nothing changes.
  EXPECT_EQ(other->NextFrameInCell(0), 1);
  EXPECT_EQ(order(), "ABC");

  // Screen-maximised: next restores the top one and sends it down;
  // previous restores the first and brings the last up.
  a->ScreenMaximize(1);
  EXPECT_EQ(a->NextFrameInCell(0), 3);
  EXPECT_FALSE(a->IsScreenMaximized());
  EXPECT_EQ(order(), "BCA");
  b->ScreenMaximize(1);
  EXPECT_EQ(b->PrevFrameInCell(0), 3);
  EXPECT_FALSE(b->IsScreenMaximized());
  EXPECT_EQ(order(), "ABC");
  EXPECT_EQ(rectText(rectOf(b)), "(0,0,300,400)");

  // A frame class narrows the walk.
  EXPECT_EQ(MMcycleCellFrames(&client, 0, false, 0, 0, RUNTIME_CLASS(PlainFrame)), 0);
  EXPECT_EQ(MMcycleCellFrames(&client, 0, false, 0, 0, RUNTIME_CLASS(FakeFrame)), 3);
  // Restoring every maximised frame.
  c->ScreenMaximize(1);
  MMrestoreScreenMaximized(&client);
  EXPECT_FALSE(c->IsScreenMaximized());
}

// The hidden caption: styles, no sizing borders, and the caption toolbar
// whose cycle buttons need company in the cell.
TEST_F(FramesTest, HiddenCaptionAndItsToolbar) {
  makeMain(1);
  auto [a, b] = sideBySide();
  ASSERT_TRUE(a && b);
  RECT w;
  a->GetWindowRect(&w);
  const CPoint leftEdge(w.left + 1, (w.top + w.bottom) / 2);
  EXPECT_EQ(a->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(leftEdge.x, leftEdge.y)), HTLEFT);
  a->ShowCaption(false);
  EXPECT_FALSE(a->IsCaptionShown());
  EXPECT_EQ(a->GetStyle() & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_EQ(a->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(leftEdge.x, leftEdge.y)), HTNOWHERE);
  const CPoint inside((w.left + w.right) / 2, (w.top + w.bottom) / 2);
  EXPECT_EQ(a->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
  a->ShowCaption(true);
  EXPECT_EQ(a->GetStyle() & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));

  // No focus: no toolbar.
  ::SetFocus(nullptr);
  a->ShowCaptionToolbar();
  EXPECT_EQ(a->GetCaptionToolbar(), nullptr);
  a->GetActiveView()->SetFocus();
  a->ShowCaptionToolbar();
  ASSERT_NE(a->GetCaptionToolbar(), nullptr);
  EXPECT_FALSE(a->GetCaptionToolbar()->GetButton(1)->IsWindowEnabled());
  EXPECT_FALSE(a->GetCaptionToolbar()->GetButton(2)->IsWindowEnabled());
  b->MoveToTileCell(0, 0, 1, 2);
  a->GetActiveView()->SetFocus();
  a->ShowCaptionToolbar();
  EXPECT_TRUE(a->GetCaptionToolbar()->GetButton(1)->IsWindowEnabled());
  EXPECT_TRUE(a->GetCaptionToolbar()->GetButton(2)->IsWindowEnabled());
}

// The caption toolbar's buttons as messages: low word the button, high
// word 1 a drag from the bar.
TEST_F(FramesTest, CaptionToolbarButtons) {
  makeMain(1);
  MMsetTileMode(2, 1, 0);
  FakeFrame *a = addFrame("A", RECT{0, 0, 50, 50}, 1);
  ASSERT_NE(a, nullptr);
  a->MoveToTileCell(1, 0, 1, 2);
  const UINT msg = MMgetMessage(kMMmsgDropDownToolbar);
  struct Press {
    WPARAM w;
    LRESULT result;
    bool maximised;
  } presses[] = {{4, 1, true},
                 {3, 1, false},
                 {2, 1, false},
                 {1, 1, false},
                 {9, 0, false},
                 {MAKEWPARAM(0, 1), 1, false},
                 {MAKEWPARAM(4, 1), 1, true}};
  for (const Press &p : presses) {
    EXPECT_EQ(a->SendMessage(msg, p.w, MAKELPARAM(-3, 5)), p.result) << p.w;
    EXPECT_EQ(a->IsScreenMaximized(), p.maximised) << p.w;
  }
  FakeFrame *fresh = addFrame("F", RECT{0, 0, 50, 50}, 2);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->SendMessage(msg, 3), 0) << "nothing to restore";
  fresh->DestroyWindow();
  EXPECT_EQ(a->SendMessage(msg, 5), 1);
  harness::pump();
  EXPECT_TRUE(zOrder().empty()) << "closed";
}

// The tile-mode button shows the mode of the frame's screen.
TEST_F(FramesTest, TileModeButton) {
  makeMain(2);
  MMsetTileMode(3, 2, 1);
  FakeFrame *a = addFrame("A", RECT{0, 0, 50, 50}, 1);
  ASSERT_NE(a, nullptr);
  a->MoveToTileCell(0, 1, 2, 3);
  CCmdUI ui;
  ui.m_nID = 38183;
  ui.DoUpdate(a, FALSE);
  EXPECT_EQ(shell.buttonIcon, (std::pair<int32_t, int32_t>{3, 2}));
  MMsetFullTileMode(true, 1);
  ui.DoUpdate(a, FALSE);
  EXPECT_EQ(shell.buttonIcon, (std::pair<int32_t, int32_t>{0, 0}));
}

// Walks and look-ups: other windows in the client are skipped; views are
// found by serial and by screen.
TEST_F(FramesTest, WalksAndLookUps) {
  makeMain(2);
  FakeFrame *b = addFrame("B", RECT{310, 0, 400, 100}, 2);
  CWnd plain;
  ASSERT_TRUE(
      plain.Create(nullptr, "plain", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &client, 77));
  FakeFrame *a = addFrame("A", RECT{0, 0, 100, 100}, 1);
  FakeFrame *empty = addFrame("E", RECT{20, 0, 100, 100});
  ASSERT_TRUE(a && b && empty);
  EXPECT_EQ(zOrder(), (std::vector<CMMchildWnd *>{empty, a, b}));
  EXPECT_EQ(MMnextChildFrame(nullptr, nullptr), nullptr);
  EXPECT_EQ(MMfindViewById(&client, 2), b->GetActiveView());
  EXPECT_EQ(MMfindViewById(&client, 1), a->GetActiveView());
  EXPECT_EQ(MMfindViewById(&client, 3), nullptr);
  EXPECT_EQ(a->GetScreenIndex(), 0);
  EXPECT_EQ(b->GetScreenIndex(), 1);
  EXPECT_EQ(client.FindViewOnScreen(1), b->GetActiveView());
  EXPECT_EQ(client.FindViewOnScreen(0), nullptr) << "the top frame of screen 0 has no view";
  // No frame on the screen: the last frame walked.
  EXPECT_EQ(client.FindViewOnScreen(5), b->GetActiveView());
  plain.DestroyWindow();
}

// A frame under another is obscured.
TEST_F(FramesTest, ObscuredFrames) {
  makeMain(1);
  FakeFrame *under = addFrame("U", RECT{10, 10, 110, 110}, 1);
  FakeFrame *over = addFrame("O", RECT{0, 0, 200, 200}, 2);
  ASSERT_TRUE(under && over);
  EXPECT_TRUE(under->IsObscured());
  EXPECT_FALSE(over->IsObscured());
  over->MoveWindow(300, 0, 100, 100);
  EXPECT_FALSE(under->IsObscured());
}

// The client's context menu is built for the view on the screen under the
// point.
TEST_F(FramesTest, ClientContextMenuFindsTheScreensView) {
  makeMain(2);
  FakeFrame *a = addFrame("A", RECT{0, 0, 150, 100}, 1);
  FakeFrame *b = addFrame("B", RECT{310, 0, 460, 100}, 2);
  ASSERT_TRUE(a && b);
  static std::vector<std::pair<CView *, int32_t>> shown;
  shown.clear();
  MMsetMdiClientMenuHandler([](CMMmdiClient *, CView *view, int32_t screen, CPoint) {
    shown.emplace_back(view, screen);
  });
  client.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(client.m_hWnd), MAKELPARAM(500, 300));
  client.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(client.m_hWnd), MAKELPARAM(100, 300));
  MMsetMdiClientMenuHandler(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], std::make_pair(b->GetActiveView(), 1));
  EXPECT_EQ(shown[1], std::make_pair(a->GetActiveView(), 0));
  // A frame shows no context menu of its own.
  EXPECT_EQ(a->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(a->m_hWnd), MAKELPARAM(10, 10)),
            0);
}
