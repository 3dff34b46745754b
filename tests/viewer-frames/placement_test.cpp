// Tiling passes: full tile grids, fixed grids and their free cells, the
// screen a new series goes to, protocol screens, captions.
#include <string>

#include "base/BAsettingsManager.h"
#include "frames_fixture.h"
#include "ui/MultiMon.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMopenOptions.h"
#include "viewer/views/MMtileManager.h"
#include "support/rect_text.h"

using namespace framestest;

namespace {

using support::rectText;

std::string place(CMMchildWnd *f) {
  return std::to_string(f->GetTileScreen()) + ":" + std::to_string(f->GetTileCell());
}

}  // namespace

class PlacementTest : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    shell.runTiling = true;
  }
  void tile(int32_t screen = -1, int32_t cell = -1) { shell.TileChildWindows(screen, cell); }
};

TEST_F(PlacementTest, AutomaticGrids) {
  struct Row {
    int width, height, frames, rows, columns;
  } rows[] = {{600, 400, 0, 1, 1}, {600, 400, 1, 1, 1},  {600, 400, 2, 1, 2}, {600, 400, 3, 2, 2},
              {600, 400, 4, 2, 2}, {600, 400, 5, 2, 3},  {600, 400, 6, 2, 3}, {600, 400, 7, 3, 3},
              {600, 400, 9, 3, 3}, {600, 400, 10, 3, 4}, {300, 400, 2, 2, 1}, {300, 400, 5, 3, 2},
              {400, 400, 2, 1, 2}};
  for (const Row &r : rows) {
    makeMain(1, r.width, r.height);
    CMMtileManager manager(main, &client);
    int32_t gotRows = 0, gotColumns = 0;
    manager.ComputeAutoGrid(0, r.frames, &gotRows, &gotColumns);
    EXPECT_EQ(gotRows, r.rows) << r.width << "x" << r.height << ", " << r.frames;
    EXPECT_EQ(gotColumns, r.columns) << r.width << "x" << r.height << ", " << r.frames;
    int32_t c = 0, w = 0;
    MMgetTileMode(&c, &w, 0);
    EXPECT_EQ(c, r.columns);
    EXPECT_EQ(w, r.rows);
    closeMain();
  }
}

// Screen 0 (600 x 400, landscape) in full tile mode with four frames
// tiled there and one new: 2 x 3, cells 0 to 4 in child order; a frame
// tiled on screen 1 stays.
TEST_F(PlacementTest, FullTileModeLaysOutEveryFrameOfTheScreen) {
  makeMain(2, 1200, 400);
  MMsetFullTileMode(true, 0);
  MMsetTileMode(1, 1, 1);
  FakeFrame *elsewhere = addFrame("S1", RECT{0, 0, 50, 50});
  elsewhere->MoveToTileCell(0, 1, 1, 1);
  std::vector<FakeFrame *> tiled;
  for (int i = 0; i < 4; ++i) {
    tiled.push_back(addFrame(("T" + std::to_string(i)).c_str(), RECT{0, 0, 50, 50}));
    tiled.back()->SetTileCell(3 - i, 0);
  }
  FakeFrame *fresh = addFrame("N", RECT{0, 0, 50, 50});
  const RECT before = rectOf(elsewhere);
  tile(0, -1);
  int32_t c = 0, r = 0;
  MMgetTileMode(&c, &r, 0);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 2);
  const std::vector<CMMchildWnd *> order = zOrder();
  int32_t k = 0;
  for (CMMchildWnd *f : order) {
    if (f == elsewhere) continue;
    EXPECT_EQ(place(f), "0:" + std::to_string(k)) << k;
    ++k;
  }
  EXPECT_EQ(k, 5);
  EXPECT_EQ(order.front(), fresh);
  EXPECT_EQ(rectText(rectOf(fresh)), "(0,0,200,200)");
  EXPECT_EQ(rectText(rectOf(elsewhere)), rectText(before));
  EXPECT_EQ(place(elsewhere), "1:0");
  // Every pass hides the captions.
  for (CMMchildWnd *f : order) EXPECT_FALSE(f->IsCaptionShown());
  EXPECT_EQ(shell.buttonIcon, (std::pair<int32_t, int32_t>{0, 0}));
}

// A fixed 2 x 2 grid with cells 0 and 1 taken: new frames asking for any
// cell take the free ones in turn; a cell argument outside the grid wraps.
TEST_F(PlacementTest, FixedGridsAndTheirFreeCells) {
  makeMain(1);
  MMsetTileMode(2, 2, 0);
  FakeFrame *a = addFrame("A", RECT{0, 0, 50, 50});
  FakeFrame *b = addFrame("B", RECT{0, 0, 50, 50});
  a->MoveToTileCell(0, 0, 2, 2);
  b->MoveToTileCell(1, 0, 2, 2);
  FakeFrame *n1 = addFrame("N1", RECT{0, 0, 50, 50});
  FakeFrame *n2 = addFrame("N2", RECT{0, 0, 50, 50});
  tile();
  EXPECT_EQ(place(n1) + " " + place(n2), "0:3 0:2");  // n2 is above n1
  EXPECT_EQ(rectText(rectOf(n2)), "(0,200,300,400)");
  EXPECT_EQ(place(a), "0:0");
  EXPECT_EQ(place(b), "0:1");
  EXPECT_EQ(shell.buttonIcon, (std::pair<int32_t, int32_t>{2, 2}));

  struct Row {
    int32_t cell;
    const char *want;
  } cells[] = {{3, "0:3"}, {5, "0:1"}, {-7, "0:1"}, {4, "0:0"}};
  for (const Row &r : cells) {
    FakeFrame *f = addFrame("C", RECT{0, 0, 50, 50});
    tile(0, r.cell);
    EXPECT_EQ(place(f), r.want) << r.cell;
  }
  // Free cells are counted anew each pass: all four now taken, so 0.
  FakeFrame *last = addFrame("L", RECT{0, 0, 50, 50});
  tile();
  EXPECT_EQ(place(last), "0:0");
}

// Frames stacked in the one cell of a 1 x 1 grid spread over a wider grid
// chosen later: the top frame keeps the first cell, the others take the
// free ones; a smaller grid wraps what it cannot hold.
TEST_F(PlacementTest, AWiderGridSpreadsStackedFrames) {
  makeMain(1);
  MMsetTileMode(1, 1, 0);
  std::vector<FakeFrame *> frames;
  for (const char *name : {"A", "B", "C"}) {
    frames.push_back(addFrame(name, RECT{0, 0, 50, 50}));
    tile();
  }
  for (FakeFrame *f : frames) EXPECT_EQ(place(f), "0:0");
  MMsetTileMode(3, 1, 0);
  tile();
  EXPECT_EQ(place(frames[2]) + " " + place(frames[1]) + " " + place(frames[0]), "0:0 0:1 0:2");
  EXPECT_EQ(rectText(rectOf(frames[1])), "(200,0,400,400)");
  MMsetTileMode(2, 1, 0);
  tile();
  EXPECT_EQ(place(frames[2]) + " " + place(frames[1]) + " " + place(frames[0]), "0:0 0:1 0:0");
  // Two frames side by side in a 2 x 1 grid, from one cell.
  MMsetTileMode(1, 1, 0);
  frames[0]->DestroyWindow();
  tile();
  MMsetTileMode(2, 1, 0);
  tile();
  EXPECT_EQ(place(frames[2]) + " " + place(frames[1]), "0:0 0:1");
}

// Grids without cells move nothing: a screen stored as (0, 0) but not in
// full tile mode, and free placement, whose captions come back.
TEST_F(PlacementTest, ScreensWithoutCellsMoveNothing) {
  makeMain(2);
  MMsetTileMode(0, 0, 0);
  FakeFrame *a = addFrame("A", RECT{10, 20, 170, 120});
  FakeFrame *b = addFrame("B", RECT{30, 40, 190, 140});
  tile(0, -1);
  EXPECT_EQ(rectText(rectOf(a)), "(10,20,170,120)");
  EXPECT_EQ(rectText(rectOf(b)), "(30,40,190,140)");
  EXPECT_FALSE(a->IsTiled());
  EXPECT_FALSE(a->IsCaptionShown());
  MMsetTileMode(-1, -1, 0);
  tile(0, -1);
  EXPECT_TRUE(a->IsCaptionShown());
  EXPECT_TRUE(b->IsCaptionShown());
  EXPECT_EQ(rectText(rectOf(a)), "(10,20,170,120)");
}

// Which screen a new series goes to, from what the screens show.
TEST_F(PlacementTest, ANewSeriesFindsItsStudysScreen) {
  makeMain(2);
  MMsetTileMode(1, 1, 0);
  MMsetTileMode(1, 1, 1);
  SLnode *p = newPatient(), *q = newPatient();
  SLnode *studyA = newChild(p), *studyB = newChild(p), *studyQ = newChild(q);
  FakeFrame *first = addSeriesFrame("A1", studyA);
  tile();
  EXPECT_EQ(place(first), "0:0");
  struct Row {
    SLnode *study;
    const char *want;
  } rows[] = {{studyB, "1:0"}, {studyA, "0:0"}, {studyB, "1:0"}, {studyQ, "0:0"}, {nullptr, "0:0"}};
  for (const Row &r : rows) {
    FakeFrame *f = addSeriesFrame("S", r.study);
    tile();
    EXPECT_EQ(place(f), r.want);
  }
  // Frames that display nothing join the screen of the others like them.
  MMsetTileMode(1, 1, 1);
  FakeFrame *nothing = addSeriesFrame("none", nullptr);
  tile();
  EXPECT_EQ(place(nothing), "0:0");
}

TEST_F(PlacementTest, ThreeScreensOfOnePatient) {
  makeMain(3);
  for (int s = 0; s < 3; ++s) MMsetTileMode(1, 1, s);
  SLnode *p = newPatient();
  SLnode *s0 = newChild(p), *s1 = newChild(p), *s2 = newChild(p);
  FakeFrame *f0 = addSeriesFrame("0", s0);
  f0->MoveToTileCell(0, 0, 1, 1);
  FakeFrame *f1 = addSeriesFrame("1", s1);
  f1->MoveToTileCell(0, 1, 1, 1);
  FakeFrame *f2 = addSeriesFrame("2", s2);
  tile();
  EXPECT_EQ(place(f2), "2:0");
  EXPECT_EQ(rectText(rectOf(f2)), "(400,0,600,400)");
  // Every screen shows another study of the patient: screen 0.
  FakeFrame *f3 = addSeriesFrame("3", newChild(p));
  tile();
  EXPECT_EQ(place(f3), "0:0");
}

// A frame that is no series frame goes to the protocol screen when it is
// one of the screens; otherwise by the rule of the others.
TEST_F(PlacementTest, ProtocolScreen) {
  makeMain(3);
  for (int s = 0; s < 3; ++s) MMsetTileMode(1, 1, s);
  MMsetSeriesFrameClass(RUNTIME_CLASS(FakeFrame));
  freshSettings();
  struct Row {
    DWORD protocol;
    bool series;
    const char *want;
  } rows[] = {{2, false, "1:0"}, {3, false, "2:0"}, {0, false, "0:0"},
              {4, false, "0:0"}, {2, true, "0:0"},  {0x103, false, "2:0"}};
  for (const Row &r : rows) {
    CSettingsKeyPtr user;
    GetSettingsManager()->OpenUserRoot(user);
    ASSERT_TRUE(user->SetDWORD("Software\\KORVENT\\Qyvu\\opt open", "protocol screen", r.protocol));
    MMgetOpenOptions()->Reset();
    MMgetOpenOptions()->Load();
    CMMchildWnd *f = r.series ? static_cast<CMMchildWnd *>(addFrame("S", RECT{0, 0, 50, 50}))
                              : addOtherFrame("O");
    tile();
    EXPECT_EQ(place(f), r.want) << r.protocol << (r.series ? " series" : "");
    f->DestroyWindow();
  }
}

// A smaller client: every screen is tiled again, the maximised frame
// refitted to its screen.
TEST_F(PlacementTest, ResizingTheClientRetilesEveryScreen) {
  makeMain(2);
  MMsetTileMode(1, 2, 0);
  MMsetTileMode(1, 1, 1);
  FakeFrame *top = addFrame("T", RECT{0, 0, 50, 50});
  FakeFrame *bottom = addFrame("B", RECT{0, 0, 50, 50});
  FakeFrame *right = addFrame("R", RECT{0, 0, 50, 50});
  top->MoveToTileCell(0, 0, 2, 1);
  bottom->MoveToTileCell(1, 0, 2, 1);
  right->MoveToTileCell(0, 1, 1, 1);
  right->ScreenMaximize(1);
  sizeClient(600, 300);
  harness::pump();
  EXPECT_EQ(rectText(rectOf(top)), "(0,0,300,150)");
  EXPECT_EQ(rectText(rectOf(bottom)), "(0,150,300,300)");
  EXPECT_EQ(rectText(rectOf(right)), "(300,0,600,300)");
  EXPECT_EQ(place(top), "0:0");
  EXPECT_EQ(place(bottom), "0:1");
}
