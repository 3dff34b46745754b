// The series view on a real window of the headless screen, over synthetic
// series: the display session's layouts and "WLmode", orientation and grid
// keys per plane, attaching twice, frames arriving against the reference
// window/level, fitting the window to the first image, the page reads on a
// fake reader's queue, and the view's own commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "app/QyWinView.h"
#include "base/BAsettingsManager.h"
#include "platform/win/registry/registry.h"
#include "graphics/GRmanager.h"
#include "graphics/GRsettings.h"
#include "ui/MultiMon.h"
#include "viewer/interact/MMcalibration.h"
#include "viewer/interact/MMcmdUI.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/interact/MMmeasureIds.h"
#include "viewer/model/MMmessages.h"
#include "viewer/interact/MMprogressBar.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMpaletteCache.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextOverlay.h"
#include "viewer/views/MMviewIds.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewMosaicCmds.h"
#include "viewer/interact_fixture.h"
#include "viewer/mosaic_view_fixture.h"

namespace {

// The settings key the test's display-session rule is read from.
const char kRulePath[] = "Software\\KORVENT\\Qyvu\\TestSession";

// Orientation codes packed as the settings store them (vertical,
// horizontal, layout; four bits each).
DWORD packCodes(int vertical, int horizontal, int layout) {
  return DWORD(vertical | horizontal << 4 | layout << 8);
}

// A queue of frame reads the way the reader keeps it: a raise moves a
// frame's read to the head.
struct FakeQueue {
  std::deque<CMMframe *> reads;
  void raise(CMMframe *frame) {
    auto it = std::find(reads.begin(), reads.end(), frame);
    if (it == reads.end()) return;
    reads.erase(it);
    reads.push_front(frame);
  }
};

// The view with its seams to the series and the reader replaced.
class TestView : public CQyWinView {
  DECLARE_DYNCREATE(TestView)
 public:
  using CQyWinView::AttachImage;
  BOOL IsSeriesLoading() override { return loading; }
  void RaisePageReads(CMMircList *tiles) override {
    ++raises;
    for (POSITION p = tiles->GetHeadPosition(); p;)
      if (CIrc *t = tiles->GetNextIrc(p)) queue.raise(t->GetFrame());
  }
  void MatchSession(CMMimage *, CMMdisplaySession *session) override {
    CSettingsKeyPtr user;
    GetSettingsManager()->OpenUserRoot(user);
    session->Load(user.Get(), kRulePath);
  }
  SIZE GetFitLimit() override { return limit; }
  int32_t CountPendingFrames(CMMimage *) override { return pending; }
  BOOL HasImageList() override { return TRUE; }

  BOOL loading = FALSE;
  int raises = 0;
  FakeQueue queue;
  SIZE limit = {1024, 768};
  int32_t pending = 0;
};
IMPLEMENT_DYNCREATE(TestView, CQyWinView)

// What the view told the main frame.
class RecordingShell : public MMshell {
 public:
  HWND GetMainWindow() override { return nullptr; }
  bool IsClosingAllDocuments() override { return false; }
  void SetStatusMessage(UINT id, bool beep) override {
    statuses.push_back(id);
    beeps += beep ? 1 : 0;
  }
  std::vector<UINT> statuses;
  int beeps = 0;
};

struct UiState {
  BOOL enabled;
  int checked;
};
UiState probe(CWnd *view, UINT id) {
  CMMcmdEnableProbe p(id);
  p.DoUpdate(view, FALSE);
  return {p.m_enabled, p.m_checked};
}

// The row index of the grid's cursor (the first tile shown).
int32_t cursorRow(CQyWinView *view) {
  int32_t column = -1, row = -1;
  view->GetGrid()->GetCursor(nullptr, nullptr, &column, &row);
  return row;
}

class SeriesView : public viewertest::WindowTest {
 protected:
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    MMregisterViewerMessages();
    GRinitLibrary();
    GRsetViewKeyCallback(&MMviewKeyCallback);
    MMsetShell(&shell);
    RegDeleteTreeA(HKEY_CURRENT_USER, nullptr);
    GetSettingsManager()->SetReadOnly(FALSE);
    GetSettingsManager()->OpenUserRoot(user);
  }
  void TearDown() override {
    MMsetViewSyncHooks(nullptr);
    window.reset();
    MMresetTileModes();
    MultiMonSetScreenCount(1);
    MMsetShell(nullptr);
    GRsetViewKeyCallback(nullptr);
    GRexitLibrary();
    MMfreePaletteCache();
    harness::pump();
    viewertest::WindowTest::TearDown();
  }
  void rule(const char *name, DWORD value) { user->SetDWORD(kRulePath, name, value); }
  // A window of a view of columns x rows (the session's when set) and no
  // series yet.
  TestView *open(int32_t columns = 1, int32_t rows = 1, RECT child = {0, 0, 400, 300}) {
    window = std::make_unique<mosaictest::MosaicWindow>(0, 0, child, columns, rows, nullptr,
                                                        RUNTIME_CLASS(TestView));
    return static_cast<TestView *>(window->view);
  }
  // n frames of side x side; oriented: axial, posterior down the columns.
  void addFrames(int32_t n, int32_t side, bool oriented = false) {
    for (int32_t k = 0; k < n; ++k) {
      irctest::IrcFrame *f = window->series->AddFrame(side, side, mosaictest::frameValue(k));
      if (oriented) {
        auto *o = new CMMimageOrientation({0, 1, 0}, {1, 0, 0});
        f->SetOrientation(o);
        o->Release();
      }
    }
  }
  CMMframe *frameAt(int32_t k) {
    POSITION p = window->series->FindIndex(k);
    return p ? static_cast<CMMframe *>(window->series->GetAt(p)) : nullptr;
  }
  // A 2x2 view whose series' first 16x16 frame has arrived, as a read begins.
  TestView *openReading() {
    TestView *view = open(2, 2);
    addFrames(1, 16);
    view->AttachImage(window->series, nullptr, 0);
    view->OnFrameArrived(frameAt(0), false);
    return view;
  }

  RecordingShell shell;
  CSettingsKeyPtr user;
  std::unique_ptr<mosaictest::MosaicWindow> window;
};

TEST_F(SeriesView, SessionLayoutAndWindowLevelMode) {
  const struct {
    DWORD mode;
    BOOL linked, relink;
  } kCases[] = {{0, FALSE, TRUE}, {1, TRUE, FALSE}, {2, FALSE, FALSE}};
  for (const auto &c : kCases) {
    rule("Columns", 3);
    rule("Rows", 2);
    rule("WLmode", c.mode);
    TestView *view = open();
    addFrames(4, 16);
    EXPECT_EQ(view->AttachImage(window->series, nullptr, 0), 1);
    EXPECT_EQ(view->GetDefaultColumns(), 3) << c.mode;
    EXPECT_EQ(view->GetDefaultRows(), 2) << c.mode;
    ASSERT_NE(view->GetGrid(), nullptr);
    EXPECT_EQ(view->GetGrid()->IsLinked(), c.linked) << c.mode;
    EXPECT_EQ(view->IsRelinkPending(), c.relink) << c.mode;
    EXPECT_EQ(view->GetGrid()->GetTileCount(), 4);
    // The progress counts the tiles made and the frames still read.
    ASSERT_NE(view->GetProgress(), nullptr);
    EXPECT_EQ(view->GetProgress()->GetTotal(), 4);
    // The pending relink happens at the next refresh with a current tile.
    view->SetLayout(2, 2);
    view->Refresh();
    if (view->GetCurrentTile()) {
      EXPECT_FALSE(view->IsRelinkPending()) << c.mode;
    }
    window.reset();
  }
}

// Command 38136 puts the session's layout, orientation and window/level
// mode back after the user changed them.
TEST_F(SeriesView, ResetDisplayReappliesTheSession) {
  rule("Columns", 2);
  rule("Rows", 2);
  rule("WLmode", 1);
  rule("TransaxialOrientation", packCodes(6, 3, 2));
  TestView *view = open(2, 2);
  addFrames(6, 16, true);
  view->AttachImage(window->series, nullptr, 0);
  view->SetLayout(2, 2);
  view->SetLayout(1, 1);
  view->GetGrid()->SetLinked(FALSE, nullptr);
  CIrc *first = view->GetGrid()->GetFirstTile();
  first->SetOrientation(0);
  // Zoomed in off centre, as a zoom drag leaves a tile.
  first->SetZoomMode(MM_ZOOM_FACTOR);
  ASSERT_TRUE(first->SetZoom(3.0f));
  first->PeekGeometry()->m_panX = first->PeekGeometry()->m_panY = 0.2f;
  view->SendMessage(WM_COMMAND, ID_QY_RESET_DISPLAY, 0);
  EXPECT_EQ(view->GetLayout()->GetTileCount(), 4);
  EXPECT_TRUE(view->GetGrid()->IsLinked());
  EXPECT_EQ(MMbuildIrcOrientation(first).Get(), 2);
  // Fitted to its tile and centred, as it opened.
  const RECT r = first->GetRect();
  EXPECT_EQ(first->GetZoomMode(), MM_ZOOM_FIT);
  EXPECT_FLOAT_EQ(first->GetZoom(), first->ComputeFitZoom(r.right - r.left, r.bottom - r.top));
  EXPECT_FLOAT_EQ(first->PeekGeometry()->m_panX, 0.5f);
  EXPECT_FLOAT_EQ(first->PeekGeometry()->m_panY, 0.5f);
  // Mode 0 asks for the relink at the next refresh.
  rule("WLmode", 0);
  TestView *other = open(2, 2);
  addFrames(2, 16);
  other->AttachImage(window->series, nullptr, 0);
  other->SetLayout(2, 2);
  other->Refresh();
  EXPECT_FALSE(other->IsRelinkPending());
  other->SendMessage(WM_COMMAND, ID_QY_RESET_DISPLAY, 0);
  EXPECT_TRUE(other->IsRelinkPending());
  other->Refresh();
  EXPECT_FALSE(other->IsRelinkPending());
  EXPECT_FALSE(other->GetGrid()->IsLinked());
}

// A hostile rule: a layout far beyond any screen and codes out of range
// leave the view's defaults.
TEST_F(SeriesView, OutOfRangeSessionValuesKeepTheDefaults) {
  rule("Columns", 100000);
  rule("Rows", 100000);
  rule("WLmode", 0xFFFFFFFF);
  rule("TransaxialOrientation", 0xFFFFFFFF);
  TestView *view = open(1, 1);
  addFrames(3, 16, true);
  view->AttachImage(window->series, nullptr, 0);
  EXPECT_LE(view->GetDefaultColumns(), 254);
  EXPECT_LE(view->GetDefaultRows(), 254);
  EXPECT_EQ(view->GetTileOrientation(frameAt(0)), 0);
  EXPECT_EQ(view->GetGrid()->GetTileCount(), 3);
  view->SendMessage(WM_COMMAND, ID_QY_RESET_DISPLAY, 0);
  EXPECT_LE(view->GetLayout()->GetTileCount(), 254 * 254);
}

TEST_F(SeriesView, OrientationAndGridKeysFollowTheSession) {
  // Anterior at the top wanted; the frames show posterior there.
  rule("TransaxialOrientation", packCodes(6, 3, 2));
  TestView *view = open();
  addFrames(3, 16, true);
  view->AttachImage(window->series, nullptr, 0);
  CMMframe *frame = frameAt(0);
  EXPECT_EQ(view->GetTileOrientation(frame), 2);
  int32_t columnKey = 0, rowKey = 0;
  view->GetGridLayoutForFrame(frame, &columnKey, &rowKey);
  EXPECT_EQ(columnKey, -1);
  EXPECT_EQ(rowKey, 4);
  int32_t gridColumns = 0, gridRows = 0;
  view->GetGrid()->GetLayout(&gridColumns, &gridRows);
  EXPECT_EQ(gridRows, 4);
  // Every tile took the orientation.
  POSITION c, t;
  view->GetGrid()->GetStartPosition(&c, &t);
  while (c)
    if (CIrc *tile = view->GetGrid()->GetNextTile(&c, &t)) {
      EXPECT_EQ(MMbuildIrcOrientation(tile).Get(), 2);
    }
  // A frame without geometry: no turn and row key 0.
  irctest::IrcFrame loose(8, 8, {});
  EXPECT_EQ(view->GetTileOrientation(&loose), 0);
  view->GetGridLayoutForFrame(&loose, &columnKey, &rowKey);
  EXPECT_EQ(rowKey, 0);
}

// A frame the grid shows keeps one tile, however often the
// series is attached or the frame arrives.
TEST_F(SeriesView, AttachingTwiceAddsNoSecondTile) {
  TestView *view = open(2, 2);
  addFrames(3, 16);
  view->AttachImage(window->series, nullptr, 0);
  view->AttachImage(window->series, nullptr, 0);
  EXPECT_EQ(view->GetGrid()->GetTileCount(), 3);
  view->OnFrameArrived(frameAt(1), false);
  EXPECT_EQ(view->GetGrid()->GetTileCount(), 3);
  // From a position on: only the frames after it are new.
  addFrames(2, 16);
  view->AttachImage(window->series, window->series->FindIndex(2), 0);
  EXPECT_EQ(view->GetGrid()->GetTileCount(), 5);
  // A frame that arrives without a tile gets one.
  addFrames(1, 16);
  view->OnFrameArrived(frameAt(5), false);
  EXPECT_EQ(view->GetGrid()->GetTileCount(), 6);
}

// A long series read in order: the frame that arrives 2n-th costs no more
// tile steps (grid walks, fitting, the page) than the n-th, so the read
// keeps its pace however many images it has shown.
TEST_F(SeriesView, AFrameArrivingCostsTheSameHoweverManyCameBefore) {
  constexpr int32_t kFrames = 300;
  TestView *view = openReading();
  std::vector<int64_t> cost(1, 0);
  for (int32_t k = 1; k < 2 * kFrames; ++k) {
    addFrames(1, 16);
    const int64_t before = MMtileSteps();
    view->OnFrameArrived(frameAt(k), false);
    cost.push_back(MMtileSteps() - before);
  }
  EXPECT_EQ(view->GetGrid()->GetTileCount(), 2 * kFrames);
  EXPECT_LE(cost[2 * kFrames - 1], cost[kFrames - 1]);
  // Every tile still fits the layout's first rectangle as a whole fit makes it.
  const RECT first = view->GetLayout()->GetTileRect(1);
  POSITION c, t;
  view->GetGrid()->GetStartPosition(&c, &t);
  while (c)
    if (CIrc *tile = view->GetGrid()->GetNextTile(&c, &t)) {
      EXPECT_FALSE(view->FitImageToRect(tile, first, FALSE)) << tile->m_imageNumber;
    }
}

// End pressed during a read shows a late frame: the frame that arrives
// next costs no more tile steps when End went twice as far.
TEST_F(SeriesView, AFrameArrivingAfterEndCostsTheSameWhereverEndWent) {
  constexpr int32_t kFrames = 300;
  TestView *view = openReading();
  std::vector<int64_t> afterEnd;
  for (int32_t k = 1; k <= 2 * kFrames; ++k) {
    if (k % kFrames == 0) {
      view->SendMessage(WM_COMMAND, ID_QY_LAST_IMAGE, 0);
      ASSERT_EQ(cursorRow(view), k - 1);
    }
    addFrames(1, 16);
    const int64_t before = MMtileSteps();
    view->OnFrameArrived(frameAt(k), false);
    if (k % kFrames == 0) afterEnd.push_back(MMtileSteps() - before);
    // The late frame stays shown and its row stays right.
    if (k >= kFrames) {
      ASSERT_EQ(cursorRow(view), k - k % kFrames - 1) << k;
    }
  }
  ASSERT_EQ(afterEnd.size(), 2u);
  EXPECT_LE(afterEnd[1], afterEnd[0]);
}

TEST_F(SeriesView, LaterGreyFramesTakeTheReferenceWindowColourFramesNot) {
  TestView *view = open(2, 2);
  addFrames(2, 16);
  irctest::IrcFrame *colour = window->series->AddFrame(16, 16, 500);
  colour->photometric = MM_PHOTOMETRIC_RGB;
  view->AttachImage(window->series, nullptr, 0);
  view->OnFrameArrived(frameAt(0), false);
  CIrc *reference = view->GetReferenceTile();
  ASSERT_NE(reference, nullptr);
  ASSERT_NE(reference->GetWindowLevel(), nullptr);
  // The user set a window on the reference tile.
  reference->GetWindowLevel()->SetCenterWidth(100, 300);
  view->SendMessage(g_MMmessages[kMMmsgWLChanged], 0, 0);
  EXPECT_TRUE(view->IsWindowLevelChanged());
  view->OnFrameArrived(frameAt(1), false);
  view->OnFrameArrived(colour, false);
  CIrc *grey = nullptr, *rgb = nullptr;
  POSITION c, t;
  view->GetGrid()->GetStartPosition(&c, &t);
  while (c)
    if (CIrc *tile = view->GetGrid()->GetNextTile(&c, &t)) {
      if (tile->GetFrame() == frameAt(1)) grey = tile;
      if (tile->GetFrame() == colour) rgb = tile;
    }
  ASSERT_NE(grey, nullptr);
  ASSERT_NE(rgb, nullptr);
  ASSERT_NE(grey->GetWindowLevel(), nullptr);
  EXPECT_FLOAT_EQ(grey->GetWindowLevel()->GetCenter(), 300);
  EXPECT_FLOAT_EQ(grey->GetWindowLevel()->GetWidth(), 100);
  EXPECT_TRUE(rgb->GetWindowLevel() == nullptr ||
              rgb->GetWindowLevel()->GetCenter() != reference->GetWindowLevel()->GetCenter());
}

// The image's photometric interpretation decides the polarity and the
// session's "InverseVideo" turns it over; the session's "ImInformation"
// names the texts, the default ones when it names none, no texts for "None".
TEST_F(SeriesView, FirstFrameTakesPolarityAndTextsFromImageAndSession) {
  const std::string none = MMloadText(kMMstrNoTextInfo);
  const struct {
    int32_t photometric;
    DWORD inverse;
    const char *texts;  // null: not in the rule
    int32_t shownInverted;
    bool withTexts;
  } kCases[] = {
      {MM_PHOTOMETRIC_MONOCHROME2, 0, nullptr, 0, true},
      {MM_PHOTOMETRIC_MONOCHROME2, 1, nullptr, 1, true},
      {MM_PHOTOMETRIC_MONOCHROME1, 0, none.c_str(), 1, false},
      {MM_PHOTOMETRIC_MONOCHROME1, 1, nullptr, 0, true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.photometric << " " << c.inverse);
    rule("InverseVideo", c.inverse);
    if (c.texts)
      user->SetString(kRulePath, "ImInformation", c.texts);
    else
      user->Delete(kRulePath, "ImInformation");
    TestView *view = open();
    addFrames(1, 16);
    static_cast<irctest::IrcFrame *>(frameAt(0))->photometric = c.photometric;
    view->AttachImage(window->series, nullptr, 0);
    view->OnFrameArrived(frameAt(0), false);
    CIrc *tile = view->GetReferenceTile();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetInverseVideo(), c.shownInverted);
    CMMtextInfoConfigPair *texts = tile->GetTextInfoConfig();
    EXPECT_EQ(texts != nullptr, c.withTexts);
    if (texts) {
      EXPECT_EQ(texts->GetName(), MMloadText(kMMstrDefaultPreset));
    }
    window.reset();
  }
}

// The first image is painted as it arrives; later frames leave their paint
// to the message loop, behind the read notices still queued.
TEST_F(SeriesView, TheFirstArrivingFrameIsPaintedAtOnceLaterOnesWait) {
  TestView *view = open(1, 1);
  addFrames(2, 16);
  view->AttachImage(window->series, nullptr, 0);
  ASSERT_TRUE(view->IsWindowVisible());
  view->OnFrameArrived(frameAt(0), false);
  EXPECT_FALSE(view->GetUpdateRect(nullptr));
  // A later frame leaves what it changes to be painted.
  view->Invalidate(FALSE);
  view->OnFrameArrived(frameAt(1), false);
  EXPECT_TRUE(view->GetUpdateRect(nullptr));
}

TEST_F(SeriesView, FitsTheWindowToTheFirstImage) {
  rule("Columns", 3);
  rule("Rows", 2);
  // Free placement of the child windows: the window follows its image.
  MMsetTileMode(-1, -1, 0);
  TestView *view = open(1, 1, {0, 0, 300, 200});
  addFrames(6, 256);
  view->AttachImage(window->series, nullptr, 0);
  view->SetLayout(3, 2);
  view->limit = SIZE{1024, 768};
  view->OnFrameArrived(frameAt(0), true);
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(client.Width(), 780);
  EXPECT_EQ(client.Height(), 520);
  // Zoom 1 asked for; the mosaic's 3-pixel gaps leave the fitted tile a
  // pixel short of the image.
  EXPECT_NEAR(view->GetReferenceTile()->GetZoom(), 1.0f, 0.005f);
}

TEST_F(SeriesView, PageReadsCurrentAheadBackFurther) {
  TestView *view = open(2, 2);
  addFrames(40, 8);
  view->AttachImage(window->series, nullptr, 0);
  view->SetLayout(2, 2);
  for (int32_t k = 0; k < 40; ++k) view->queue.reads.push_back(frameAt(k));
  // Not loading: nothing moves.
  view->PrioritizePageReads(-1);
  EXPECT_EQ(view->raises, 0);
  view->loading = TRUE;
  view->ShowImagesAt(0, 12, FALSE);
  view->PrioritizePageReads(-1);
  // Pages of 4: the current one (12..15), ahead (16..19), back (8..11),
  // then 20.. to the end; the pages before stay behind in their order.
  // Each tile's read goes to the head in turn, so a page's last tile leads.
  std::vector<int32_t> order;
  for (CMMframe *f : view->queue.reads)
    for (int32_t k = 0; k < 40; ++k)
      if (frameAt(k) == f) order.push_back(k);
  std::vector<int32_t> expected;
  for (int32_t page : {12, 16, 8, 20, 24, 28, 32, 36})
    for (int32_t k = page + 3; k >= page; --k) expected.push_back(k);
  for (int32_t k = 0; k < 8; ++k) expected.push_back(k);
  EXPECT_EQ(order, expected);
  // The cursor stays on the user's page.
  EXPECT_EQ(cursorRow(view), 12);
  EXPECT_LE(view->GetPagePriorityPositions().size(), size_t(kQyMaxPriorityPages));
}

// What Home and End told the other windows: each request's kind, the
// tile it names and the (column, row) it carries, read while it lives.
struct Jump {
  int kind;
  CIrc *tile;
  int32_t value;
  POINT carried;
};
std::vector<Jump> *g_jumps = nullptr;
bool g_stackSync = false;
const MMviewSyncHooks kJumpHooks{
    [](CMMviewMosaic *, const MMviewSync &r) {
      g_jumps->push_back({r.kind, r.tile, r.value,
                          r.mosaic ? POINT{r.mosaic->m_column, r.mosaic->m_row} : POINT{-2, -2}});
    },
    [] { return g_stackSync; }};

TEST_F(SeriesView, HomeAndEndJumpToTheEndsAndTellTheOtherWindows) {
  std::vector<Jump> jumps;
  g_jumps = &jumps;
  MMsetViewSyncHooks(&kJumpHooks);
  TestView *view = open(1, 1);
  // Without a series: nowhere to go, nothing told.
  view->SendMessage(WM_COMMAND, ID_QY_LAST_IMAGE, 0);
  EXPECT_TRUE(jumps.empty());
  addFrames(9, 8);
  view->AttachImage(window->series, nullptr, 0);
  // By slice position under stack synchronisation, else as the place
  // reached (move code 0).
  struct Row {
    UINT id;
    bool stack;
    int32_t row;
  } rows[] = {{ID_QY_LAST_IMAGE, false, 8},
              {ID_QY_FIRST_IMAGE, false, 0},
              {ID_QY_LAST_IMAGE, true, 8},
              {ID_QY_FIRST_IMAGE, true, 0}};
  for (const Row &r : rows) {
    view->ShowImagesAt(0, 4, FALSE);
    g_stackSync = r.stack;
    jumps.clear();
    view->SendMessage(WM_COMMAND, r.id, 0);
    EXPECT_EQ(cursorRow(view), r.row) << r.id;
    ASSERT_EQ(jumps.size(), 1u) << r.id << " stack " << r.stack;
    if (r.stack) {
      EXPECT_EQ(jumps[0].kind, kMMsyncStack);
      EXPECT_EQ(jumps[0].tile, view->GetCurrentTile());
      continue;
    }
    EXPECT_EQ(jumps[0].kind, kMMsyncMosaic);
    EXPECT_EQ(jumps[0].value, 0);
    EXPECT_EQ(jumps[0].carried.x, 0);
    EXPECT_EQ(jumps[0].carried.y, r.row);
  }
}

TEST_F(SeriesView, ResetDisplayIsDisabledWhileCinePlaysOrTheGlassIsOpen) {
  TestView *view = open(2, 2);
  addFrames(4, 16);
  view->AttachImage(window->series, nullptr, 0);
  EXPECT_TRUE(probe(view, ID_QY_RESET_DISPLAY).enabled);
  view->SetCineState(CMMview::CinePlaying);
  EXPECT_FALSE(probe(view, ID_QY_RESET_DISPLAY).enabled);
  view->SetCineState(CMMview::CineStopped);
  EXPECT_TRUE(probe(view, ID_QY_RESET_DISPLAY).enabled);
  // Nor with the glass open.
  view->ToggleMagnifier();
  ASSERT_NE(view->GetMagnifier(), nullptr);
  EXPECT_FALSE(probe(view, ID_QY_RESET_DISPLAY).enabled);
  view->ToggleMagnifier();
  // Reload is always disabled in menus; the light box wants two screens.
  EXPECT_FALSE(probe(view, ID_QY_RELOAD_IMAGES).enabled);
  EXPECT_FALSE(probe(view, ID_QY_LIGHT_BOX).enabled);
  MultiMonSetScreenCount(2);
  EXPECT_TRUE(probe(view, ID_QY_LIGHT_BOX).enabled);
}

TEST_F(SeriesView, ReloadWhileLoadingOnlySaysSo) {
  TestView *view = open(2, 2);
  addFrames(4, 16);
  view->AttachImage(window->series, nullptr, 0);
  view->loading = TRUE;
  // Menus never run it (its update disables it); the toolbar's button
  // reaches the handler.
  view->SendMessage(WM_COMMAND, ID_QY_RELOAD_IMAGES, 0);
  EXPECT_TRUE(shell.statuses.empty());
  view->OnCmdMsg(ID_QY_RELOAD_IMAGES, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(shell.statuses, std::vector<UINT>{IDS_MM_CINE_LOADING});
  EXPECT_EQ(shell.beeps, 1);
  EXPECT_EQ(view->raises, 0);
}

// Region statistics wait for the current frame's pixels; the series
// commands need a series whose connection allows them.
TEST_F(SeriesView, RegionStatisticsAndSeriesCommandsNeedTheirSeries) {
  TestView *view = open(1, 1);
  addFrames(1, 16);
  view->AttachImage(window->series, nullptr, 0);
  view->SetLayout(1, 1);
  auto *frame = static_cast<irctest::IrcFrame *>(frameAt(0));
  frame->loaded = 0;
  // Reached by direct calls (menus keep it disabled).
  view->OnCmdMsg(ID_MM_REGION_STATISTICS, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(shell.statuses, std::vector<UINT>{IDS_MM_CINE_LOADING});
  frame->loaded = 1;
  shell.statuses.clear();
  view->OnCmdMsg(ID_MM_REGION_STATISTICS, CN_COMMAND, nullptr, nullptr);
  EXPECT_TRUE(shell.statuses.empty());
  // No series node behind the frames: no connection allows anything.
  EXPECT_FALSE(probe(view, ID_QY_STORE_OWN_WINDOWS).enabled);
  EXPECT_FALSE(probe(view, ID_QY_DELETE_SERIES).enabled);
  view->SendMessage(WM_COMMAND, ID_QY_STORE_OWN_WINDOWS, 0);
  view->OnCmdMsg(ID_QY_DELETE_SERIES, CN_COMMAND, nullptr, nullptr);
}

TEST_F(SeriesView, CalibrationPressedTwiceEndsTheTool) {
  TestView *view = open(1, 1);
  addFrames(1, 16);
  view->AttachImage(window->series, nullptr, 0);
  view->SetLayout(1, 1);
  view->SendMessage(WM_COMMAND, ID_QY_CALIBRATION, 0);
  CGRmanager *manager = view->GetAnnotationTool();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetPendingMeasureKind(), MM_MEASURE_CALIBRATION);
  EXPECT_TRUE(probe(view, ID_QY_CALIBRATION).checked);
  view->SendMessage(WM_COMMAND, ID_QY_CALIBRATION, 0);
  EXPECT_EQ(manager->GetPendingMeasureKind(), 0);
  EXPECT_FALSE(probe(view, ID_QY_CALIBRATION).checked);
  EXPECT_TRUE(shell.statuses.empty());
}

// The tool's limit counts calibration objects, not their shapes: one
// calibration (its line and its label) refuses a second with the message,
// and once it is gone the tool starts again.
TEST_F(SeriesView, CalibrationLimitIsOneLinePerWindow) {
  TestView *view = open(1, 1);
  addFrames(1, 16);
  view->AttachImage(window->series, nullptr, 0);
  view->SetLayout(1, 1);
  view->StartAnnotationTool();
  CGRmanager *manager = view->GetAnnotationTool();
  ASSERT_NE(manager, nullptr);
  CIrc *tile = view->GetCurrentTile();
  auto addCalibration = [&](int y) {
    GRviewKeyList keys;
    GRviewKey key;
    key.Set(tile);
    keys.AddTail(key);
    CGRcore *line = manager->CreateShape(GRshapeLine, keys, FALSE, TRUE, 2, y);
    EXPECT_NE(line, nullptr);
    if (!line) return line;
    GRpoint ends[] = {{2, double(y)}, {12, double(y)}};
    line->SetPoint(0, ends[0]);
    line->SetPoint(1, ends[1]);
    auto *calibration = new CMMmeasureCalibration(tile, nullptr);
    calibration->Attach(line);
    line->SetObserver(calibration);
    line->Notify(GReventGeometry);
    return line;
  };
  // None yet: the tool waits for its line.
  view->SendMessage(WM_COMMAND, ID_QY_CALIBRATION, 0);
  EXPECT_EQ(manager->GetPendingMeasureKind(), MM_MEASURE_CALIBRATION);
  view->SendMessage(WM_COMMAND, ID_QY_CALIBRATION, 0);
  CGRmanager *held = manager;
  CGRcore *line = addCalibration(4);
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(MMcountCalibrations(manager), 1);
  ASSERT_GE(manager->CountShapesWithMeasureKind(MM_MEASURE_CALIBRATION), 2);
  view->SendMessage(WM_COMMAND, ID_QY_CALIBRATION, 0);
  EXPECT_EQ(manager->GetPendingMeasureKind(), 0);
  EXPECT_EQ(shell.statuses, std::vector<UINT>{IDS_MM_CAL_ONLY_ONE});
  EXPECT_EQ(shell.beeps, 1);
  // The line gone (its label with it), a new one may be drawn.
  held->RemoveShape(line);
  EXPECT_EQ(MMcountCalibrations(manager), 0);
  shell.statuses.clear();
  view->SendMessage(WM_COMMAND, ID_QY_CALIBRATION, 0);
  EXPECT_EQ(manager->GetPendingMeasureKind(), MM_MEASURE_CALIBRATION);
  EXPECT_TRUE(shell.statuses.empty());
  manager->RemoveAllShapes(nullptr);
}

// A drag that never ends by itself.
class DragMode : public CMMdispMode {
 public:
  int OnButtonDown(CPoint) override { return 1; }
  int OnMouseMove(CPoint) override { return 1; }
  int Finish(CPoint) override { return 1; }
  int Stop() override { return 1; }
  int IsActive() override { return 1; }
  int GetDragFlag() override { return 1; }
  int GetName() override { return 0; }
  int GetActionIndex() override { return 0; }
  void DrawOverlay(CDC *, const RECT *, CPalette *) override {}
};

// Loading progressed (hint 4): the view shows the series from its start,
// from the user's position once the user moved, and keeps its tiles while
// a drag runs.
TEST_F(SeriesView, LoadingProgressKeepsTheUsersPageAndADrag) {
  TestView *view = open(2, 2);
  addFrames(12, 8);
  view->AttachImage(window->series, nullptr, 0);
  view->SetLayout(2, 2);
  view->ShowImagesAt(0, 4, FALSE);
  view->SetDisplayMode(new DragMode);
  view->OnUpdate(nullptr, CQyWinView::HintLoading, nullptr);
  EXPECT_EQ(cursorRow(view), 4);
  view->SetDisplayMode(nullptr);
  view->OnUpdate(nullptr, CQyWinView::HintLoading, nullptr);
  EXPECT_EQ(cursorRow(view), 0);
  // The user stepped: the base tells the view, which then stays.
  view->ShowImagesAt(0, 8, FALSE);
  view->SendMessage(g_MMmessages[kMMmsgDispFrameChanged], 0, 0);
  EXPECT_TRUE(view->IsDisplayFrameChanged());
  view->OnUpdate(nullptr, CQyWinView::HintLoading, nullptr);
  EXPECT_EQ(cursorRow(view), 8);
}

// Calls out of order or without a series do nothing and keep the view
// usable.
TEST_F(SeriesView, CallsWithoutSeriesOrFrame) {
  TestView *view = open(2, 2);
  view->loading = TRUE;
  view->PrioritizePageReads(-1);
  EXPECT_EQ(view->OnFrameArrived(nullptr, false), 1);
  EXPECT_EQ(view->AttachImage(nullptr, nullptr, 0), 1);
  EXPECT_EQ(view->GetTileOrientation(nullptr), 0);
  int32_t columnKey = 0, rowKey = 7;
  view->GetGridLayoutForFrame(nullptr, &columnKey, &rowKey);
  EXPECT_EQ(rowKey, 0);
  view->ReloadDisplaySession();
  view->SetProgressActive(1);
  EXPECT_EQ(view->GetDisplaySessionItem(), 0);
  EXPECT_EQ(view->CacheSlicePosition(TRUE), 0);
  EXPECT_EQ(view->CacheSlicePosition(FALSE), 1);
  EXPECT_EQ(view->raises, 0);
  // An empty series: a grid without tiles and a finished progress.
  EXPECT_EQ(view->AttachImage(window->series, nullptr, 0), 1);
  EXPECT_EQ(view->GetGrid()->GetTileCount(), 0);
  view->OnUpdate(nullptr, CQyWinView::HintLoading, nullptr);
  view->UpdateWindow();
  // The series gets its frames later: a frame arriving into the empty grid
  // starts it, the next attachment adds the rest.
  addFrames(3, 16);
  view->OnFrameArrived(frameAt(1), false);
  EXPECT_EQ(view->GetGrid()->GetTileCount(), 1);
  view->AttachImage(window->series, nullptr, 0);
  EXPECT_EQ(view->GetGrid()->GetTileCount(), 3);
}

// The progress counts tiles and frames still read by the study list; the
// main frame switches it on and off and a finished one goes away.
TEST_F(SeriesView, ProgressLivesUntilLoaded) {
  TestView *view = open(2, 2);
  addFrames(2, 16);
  view->pending = 3;
  view->AttachImage(window->series, nullptr, 0);
  ASSERT_NE(view->GetProgress(), nullptr);
  EXPECT_EQ(view->GetProgress()->GetTotal(), 5);
  view->SetProgressActive(1);
  EXPECT_EQ(view->GetProgress()->GetState(), CMMprogressBar::LoadingActive);
  view->SetProgressActive(2);
  EXPECT_EQ(view->GetProgress()->GetState(), CMMprogressBar::LoadingInactive);
  // Fewer frames than announced: the document lowers the total.
  view->LowerProgressTotal(3);
  view->OnFrameArrived(frameAt(0), false);
  view->OnFrameArrived(frameAt(1), false);
  view->UpdateWindow();
  ASSERT_NE(view->GetProgress(), nullptr);
  EXPECT_TRUE(view->GetProgress()->IsDone());
  view->SetProgressActive(1);
  EXPECT_EQ(view->GetProgress(), nullptr);
}

// The texts' image count ("Im 1/N") follows a stepped read: frames that
// arrive counted change no tile shown, yet the count in the window's texts
// grows once the document tells the view that loading went on.
TEST_F(SeriesView, TheTextsImageCountFollowsTheRead) {
  TestView *view = open();
  addFrames(2, 16);
  view->pending = 4;
  view->AttachImage(window->series, nullptr, 0);
  view->OnFrameArrived(frameAt(0), true);
  // One block at the top-right corner, as the shipped texts place the count.
  static const char *const kCount[] = {"Im $VarImageNumber$/$VarNumberOfImages$", nullptr};
  constexpr int32_t kNoHotspot = 0, kRightJustified = 2, kAtTheEnd = -1;
  constexpr float kRightPercent = 99, kTopPercent = 1;
  auto *texts = new CMMtextInfoConfig;
  texts->AddBlock(kAtTheEnd, CMMtextInfoBlock::CreateDefault("Count", kNoHotspot, kRightPercent,
                                                             kTopPercent, kRightJustified, kCount));
  auto *pair = new CMMtextInfoConfigPair;
  pair->SetConfig(1, texts);
  texts->Release();
  view->SetTextInfoConfig(pair);
  view->OnUpdate(nullptr, CQyWinView::HintLoading, nullptr);
  auto shown = [&] {
    std::string all;
    for (const CMMtextOverlayItem &item : view->GetTextOverlay()->GetWindowItems())
      all += item.text + "|";
    return all;
  };
  ASSERT_NE(shown().find("Im 1/2"), std::string::npos) << shown();
  addFrames(4, 16);
  for (int32_t k = 2; k < 6; ++k) view->OnFrameArrived(frameAt(k), true);
  // The new tiles take the texts as the program's all share one pair; the
  // texts are not laid out again by that.
  POSITION column, position;
  view->GetGrid()->GetStartPosition(&column, &position);
  while (column)
    if (CIrc *tile = view->GetGrid()->GetNextTile(&column, &position))
      tile->SetTextInfoConfig(pair);
  ASSERT_NE(shown().find("Im 1/2"), std::string::npos) << shown();
  view->OnUpdate(nullptr, CQyWinView::HintLoading, nullptr);
  EXPECT_NE(shown().find("Im 1/6"), std::string::npos) << shown();
  view->SetTextInfoConfig(nullptr);
  pair->Release();
}

// Command 38053's second half: a document with three views on two screens.
// The first view shows the series from its start, the second one page
// further, the third is not moved.
TEST_F(SeriesView, OrganizingSpreadsPagesOverTwoScreensNotAThird) {
  MultiMonSetScreenCount(2);
  TestView *first = open(2, 2);
  addFrames(20, 8);
  auto *document = new CDocument;
  document->m_bAutoDelete = TRUE;
  std::vector<TestView *> views{first};
  document->AddView(first);
  for (int i = 1; i < 3; ++i) {
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(TestView);
    context.m_pCurrentDoc = document;
    auto *child = new CMDIChildWnd;
    child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                  CRect(0, 0, 400, 300), window->main, &context);
    auto *view = dynamic_cast<TestView *>(
        CWnd::FromHandlePermanent(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST)));
    ASSERT_NE(view, nullptr);
    view->SetLayoutCounts(1, 1);
    child->InitialUpdateFrame(nullptr, TRUE);
    views.push_back(view);
  }
  for (TestView *v : views) {
    v->AttachImage(window->series, nullptr, 0);
    v->SetLayout(1, 1);
  }
  first->SetLayout(2, 2);
  views[2]->ShowImagesAt(0, 9, FALSE);
  const LRESULT placed = first->SendMessage(g_MMmessages[kMMmsgOrganizeMultiScreen], 0, 0);
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(cursorRow(views[0]), 0);
  EXPECT_EQ(cursorRow(views[1]), 4);
  EXPECT_EQ(cursorRow(views[2]), 9);
  // The second view took the first one's layout, the third kept its own.
  EXPECT_EQ(views[1]->GetLayout()->GetTileCount(), 4);
  EXPECT_EQ(views[2]->GetLayout()->GetTileCount(), 1);
  // One screen: nothing is spread.
  MultiMonSetScreenCount(1);
  EXPECT_EQ(first->SendMessage(g_MMmessages[kMMmsgOrganizeMultiScreen], 0, 0), 0);
  document->RemoveView(first);
}

}  // namespace
