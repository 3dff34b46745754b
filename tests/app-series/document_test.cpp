// The series document: the reader's queue in tile order, the light-box
// spread over screens, what reaches its views, its light-box command, and
// the failures of its opening.
#include <algorithm>
#include <map>
#include <utility>

#include "Ob_db/Db/DBalloc.h"
#include "Sl/SLselectionList.h"
#include "app-series/series_fixture.h"
#include "app/app_fixture.h"
#include "objects/OBhub.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/sync/MMsynchro.h"

namespace seriestest {
namespace {

// Image 0 is read at once, so that its frame opens the document while the
// other images' reads wait in the paused reader.
class OpenWithQueuedReads : public SeriesShell {
 protected:
  bool readAtOnce(size_t image) const override { return image == 0; }
  void SetUp() override {
    SeriesShell::SetUp();
    reader.SetPaused(true);
    ASSERT_TRUE(Open());
    doc = document();
    ASSERT_NE(doc, nullptr);
    view = viewOf(doc);
    ASSERT_NE(view, nullptr);
  }
  // The frame (as its index in the series image) of each queued read, in
  // the reader's order.
  std::vector<int> queue() {
    std::map<int32_t, int> byPosition;
    CQyOriginalImage *image = doc->GetImageList();
    for (int k = 0; k < image->GetCount(); ++k) {
      MMseriesFrameLink *f = MMgetSeriesFrameLink(image->GetFrameAt(k));
      auto *node = dynamic_cast<CMMimageNode *>(f->GetFrameNode());
      if (node->FindPendingRead(f->GetFrameIndex()))
        byPosition[node->GetReadQueuePosition(f->GetFrameIndex())] = k;
    }
    std::vector<int> order;
    for (auto &[position, k] : byPosition) order.push_back(k);
    return order;
  }
  CQyWinDoc *doc = nullptr;
  TestSeriesView *view = nullptr;
};

// Each row's tiles re-order the queue the previous row left: the first tile
// with a queued read stays, the others follow it in tile order; loaded
// frames and empty tiles are skipped.
TEST_F(OpenWithQueuedReads, ReadsFollowTheTilesBehindTheFirstQueuedOne) {
  const std::vector<int> start = queue();
  ASSERT_EQ(start.size(), 4u);  // frames 1 to 4; frame 0 is loaded
  struct Row {
    std::vector<int> tiles;
  };
  // Frames 1 to 3 are the second image's, frame 4 the third's.
  const Row rows[] = {
      {{0, 3, 1, -1, 4, 2}},  // the anchor 3, then 1, 4, 2
      {{4, 3, 2, 1}},
      {{0}},  // only a loaded frame: nothing moves
      {{}},
      {{2, 0, 0, 4}},
  };
  // The reference: the anchor keeps its place, each next queued frame is
  // taken out and put right behind the one before.
  std::vector<int> model = start;
  for (const Row &r : rows) {
    int previous = -1;
    for (int k : r.tiles) {
      auto it = std::find(model.begin(), model.end(), k);
      if (it == model.end()) continue;
      if (previous >= 0) {
        model.erase(it);
        model.insert(std::find(model.begin(), model.end(), previous) + 1, k);
      }
      previous = k;
    }
    TestSeriesView::tileOrder = r.tiles;
    ASSERT_TRUE(doc->LoadSeries(nullptr));
    EXPECT_EQ(queue(), model) << "tiles " << ::testing::PrintToString(r.tiles);
  }
  // The first row in numbers, independent of the reference: the queue put
  // back in its starting order, then tiles of a loaded frame, the last
  // queued one, the first, an empty tile, the second and the third.
  TestSeriesView::tileOrder = start;
  ASSERT_TRUE(doc->LoadSeries(nullptr));
  const std::vector<int> base = queue();
  TestSeriesView::tileOrder = {0, base[3], base[0], -1, base[1], base[2]};
  ASSERT_TRUE(doc->LoadSeries(nullptr));
  EXPECT_EQ(queue(), (std::vector<int>{base[3], base[0], base[1], base[2]}));
}

// What reaches the views: image nodes lower the progress total by their
// frames, anything else is ignored; a frame goes to every view, or to the
// last one only.
TEST_F(OpenWithQueuedReads, ViewsGetImagesFramesAndNothingElse) {
  doc->ApplyToWinViews(nodes[1]);  // three frames
  doc->ApplyToWinViews(nodes[0]);
  doc->ApplyToWinViews(series);  // not an image: ignored
  doc->ApplyToWinViews(nullptr);
  EXPECT_EQ(view->lowered, 4);

  CSeriesDocTemplate *grey = templateOf(CSeriesDocTemplate::kGreyScale);
  CFrameWnd *second = grey->CreateNewFrame(doc, nullptr);
  ASSERT_NE(second, nullptr);
  grey->InitialUpdateFrame(second, doc, TRUE);
  TestSeriesView *last = dynamic_cast<TestSeriesView *>(second->GetActiveView());
  ASSERT_NE(last, nullptr);
  CMMframe *frame = doc->GetImageList()->GetFrameAt(2);
  const size_t before = view->arrived.size();
  EXPECT_TRUE(doc->AddImage(frame, true, true));
  EXPECT_EQ(view->arrived.size(), before);
  EXPECT_EQ(last->arrived, std::vector<CMMframe *>{frame});
  EXPECT_EQ(doc->AddImage(frame, false, 0), 1);
  EXPECT_EQ(view->arrived.back(), frame);
  EXPECT_EQ(last->arrived.size(), 2u);
  EXPECT_EQ(last->countedArrivals, 1);
  EXPECT_FALSE(doc->AddImage(nullptr, true, false));
  EXPECT_EQ(doc->GetImageList()->GetCount(), 5);  // nothing added twice
  second->DestroyWindow();
  harness::pump();
  EXPECT_EQ(document(), doc);
}

// The light-box command is never enabled; through the command route it
// switches the mode and, switching on, synchronisation with it.
TEST_F(OpenWithQueuedReads, LightBoxCommandIsDisabledButRoutes) {
  struct Recorder : CCmdUI {
    void Enable(BOOL on) override { enabled = on; }
    void SetCheck(int check) override { checked = check; }
    BOOL enabled = TRUE;
    int checked = 1;
  } ui;
  ui.m_nID = CQyWinDoc::kCmdToggleLightBox;
  EXPECT_TRUE(doc->OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui, nullptr));
  EXPECT_FALSE(ui.enabled);
  EXPECT_EQ(ui.checked, 0);

  CSynchroBase::ResetState();
  CQyWinDoc::SetLightBoxMode(false);
  CSynchroBase::SetScope(0, kSynchroScopeOff);
  EXPECT_TRUE(doc->OnCmdMsg(ui.m_nID, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(CQyWinDoc::GetLightBoxMode());
  EXPECT_TRUE(CSynchroBase::IsEnabled());
  EXPECT_EQ(CSynchroBase::GetScope(0), kSynchroScopeSeries);
  EXPECT_TRUE(doc->OnCmdMsg(ui.m_nID, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(CQyWinDoc::GetLightBoxMode());
  CSynchroBase::ResetState();
}

// Loading progress updates the views (hint 4); a pending full refresh adds
// hint 1, once. With the study's files all read the shell may arm its
// slideshow.
TEST_F(OpenWithQueuedReads, RefreshUpdatesTheViewsAndOnceAFullLayout) {
  struct Shell : MMshell {
    HWND GetMainWindow() override { return nullptr; }
    bool IsClosingAllDocuments() override { return false; }
    void ArmStudySlideshow() override { ++armed; }
    int armed = 0;
  } shell;
  MMshell *saved = MMgetShell();
  MMsetShell(&shell);
  view->hints.clear();
  doc->RefreshAfterLoad();
  EXPECT_EQ(view->hints, std::vector<LPARAM>{4});
  EXPECT_EQ(shell.armed, 0);  // files still open
  doc->SetFullRefreshPending();
  doc->RefreshAfterLoad();
  doc->RefreshAfterLoad();
  EXPECT_EQ(view->hints, (std::vector<LPARAM>{4, 4, 1, 4}));
  reader.SetPaused(false);
  ASSERT_TRUE(Pump([&] { return series->IsFullyLoaded(); }));
  Drain();
  EXPECT_GE(shell.armed, 1);  // the series' own refresh once everything was read
  shell.armed = 0;
  view->hints.clear();
  doc->RefreshAfterLoad();
  EXPECT_EQ(view->hints, std::vector<LPARAM>{4});
  EXPECT_EQ(shell.armed, 1);
  MMsetShell(saved);
}

// The series range while frames arrive: after each notice it is the range
// of the frames read so far (a fold over them from scratch), with no pass
// over the whole series at the paced refreshes; the refresh once all is
// read goes over every frame's pixels again.
TEST_F(OpenWithQueuedReads, SeriesRangeFollowsArrivalsAndIsRecomputedOnceRead) {
  CQyOriginalImage *image = doc->GetImageList();
  // Frame f of a generated image holds f * 100 + 0..15.
  auto foldOfReadFrames = [&] {
    double low = 1e30, high = -1e30;
    for (int k = 0; k < image->GetCount(); ++k) {
      MMseriesFrameLink *f = MMgetSeriesFrameLink(image->GetFrameAt(k));
      auto *node = dynamic_cast<CMMimageNode *>(f->GetFrameNode());
      if (!node->IsFrameValid(f->GetFrameIndex())) continue;
      low = std::min(low, f->GetFrameIndex() * 100.0);
      high = std::max(high, f->GetFrameIndex() * 100.0 + 15);
    }
    return std::make_pair(low, high);
  };
  EXPECT_EQ(std::make_pair(image->GetMinValue(), image->GetMaxValue()), foldOfReadFrames());
  reader.SetPaused(false);
  int arrivals = 0;
  while (!series->IsFullyLoaded()) {
    std::pair<int32_t, uint64_t> n;
    ASSERT_TRUE(notices.Pop(n, std::chrono::seconds(20)));
    MMonPixelReadDone(reader, &studyList, n.first, n.second);
    ++arrivals;
    EXPECT_EQ(std::make_pair(image->GetMinValue(), image->GetMaxValue()), foldOfReadFrames())
        << "after arrival " << arrivals;
  }
  EXPECT_EQ(arrivals, 4);
  EXPECT_EQ(image->GetMaxValue(), 215);
  EXPECT_EQ(image->RecomputeValueRange(), 0);  // the same as from scratch

  // A frame whose pixels changed without arriving again: a refresh during
  // a read leaves the range, the one of a read that is over finds it.
  auto *pixels = static_cast<uint16_t *>(nodes[2]->GetFramePixels(0));
  ASSERT_NE(pixels, nullptr);
  pixels[5] = 1000;
  doc->RefreshAfterLoad(false, true);
  EXPECT_EQ(image->GetMaxValue(), 215);
  // Between the study list's steps every image listed so far may be read:
  // more are still to come.
  auto *listing = new SLselectionList();
  series->SetSelectionList(listing);
  doc->RefreshAfterLoad(true, true);
  EXPECT_EQ(image->GetMaxValue(), 215);
  series->SetSelectionList(nullptr);
  listing->Release();
  doc->RefreshAfterLoad(true, true);
  EXPECT_EQ(image->GetMaxValue(), 1000);
  EXPECT_EQ(image->GetMinValue(), 0);
}

// The two settings from the current user's keys; missing values keep
// freeing on and light box off.
TEST(DocumentSettings, FromTheUsersKeys) {
  apptest::Scratch scratch;
  apptest::Hives hives(scratch);
  CQyWinDoc::LoadSettings();
  EXPECT_TRUE(CQyWinDoc::GetFreeMemoryOnClose());
  EXPECT_FALSE(CQyWinDoc::GetLightBoxMode());
  apptest::Hives::setDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\Save", "DoFreeMemory", 0);
  apptest::Hives::setDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\MultiMon", "LightBoxMode",
                           7);
  CQyWinDoc::LoadSettings();
  EXPECT_FALSE(CQyWinDoc::GetFreeMemoryOnClose());
  EXPECT_TRUE(CQyWinDoc::GetLightBoxMode());
  // Saved back as 0 and 1.
  CQyWinDoc::SetFreeMemoryOnClose(true);
  CQyWinDoc::SetLightBoxMode(false);
  CQyWinDoc::SaveSettings();
  EXPECT_EQ(
      apptest::Hives::getDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\Save", "DoFreeMemory"),
      1u);
  EXPECT_EQ(apptest::Hives::getDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\MultiMon",
                                     "LightBoxMode"),
            0u);
  CQyWinDoc::SetFreeMemoryOnClose(true);
}

// Tiling a screen that is not configured touches nothing.
TEST_F(SeriesShell, TilingAScreenOutsideTheConfiguredOnesDoesNothing) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  auto *waiting = dynamic_cast<TestSeriesFrame *>(series->GetChildFrame());
  ASSERT_NE(waiting, nullptr);
  CRect before;
  waiting->GetWindowRect(&before);
  waiting->MoveWindow(3, 4, 50, 60);
  CRect moved;
  waiting->GetWindowRect(&moved);
  for (int32_t screen : {1, 8, 9, 100, -2}) {
    frame->TileChildWindows(screen, -1);
    CRect now;
    waiting->GetWindowRect(&now);
    EXPECT_EQ(now, moved) << screen;
  }
  frame->TileChildWindows(0, -1);
  CRect tiled;
  waiting->GetWindowRect(&tiled);
  EXPECT_EQ(tiled, before);
}

// The light-box spread of ten images over the screens.
class Spread : public OpenWithQueuedReads {
 protected:
  std::vector<int> frameCounts() const override { return {1, 8, 1}; }
  // Takes the messages posted to the main window and the view.
  std::pair<int, int> posted(HWND viewWindow) {
    int windows = 0, organise = 0;
    MSG m;
    const UINT newWindow = MMgetMessage(kMMmsgNewWindow);
    const UINT organiseMsg = MMgetMessage(kMMmsgOrganizeMultiScreen);
    while (PeekMessageA(&m, frame->GetSafeHwnd(), newWindow, newWindow, PM_REMOVE)) ++windows;
    while (PeekMessageA(&m, viewWindow, organiseMsg, organiseMsg, PM_REMOVE)) ++organise;
    return {windows, organise};
  }
};

TEST_F(Spread, WindowsForTheMissingPagesUpToTheScreens) {
  ASSERT_EQ(doc->GetImageList()->GetCount(), 10);
  TestSeriesView stray;
  struct Row {
    const char *what;
    int screens;
    int32_t tilesPerPage;
    int which;  // 0 the view, 1 none, 2 a view of no document of its
    bool acts;
    int windows;
  };
  const Row rows[] = {
      {"3 screens, 2 x 2: three pages", 3, 4, 0, true, 2},
      {"two pages on three screens", 3, 5, 0, true, 1},
      {"nine a page: two pages still", 3, 9, 0, true, 1},
      {"everything fits", 3, 10, 0, false, 0},
      {"one screen", 1, 4, 0, false, 0},
      {"an empty layout", 3, 0, 0, false, 0},
      {"no view: no page size", 3, 4, 1, false, 0},
      {"another document's view", 3, 4, 2, false, 0},
  };
  for (const Row &r : rows) {
    MultiMonSetScreenCount(r.screens);
    TestSeriesView::tilesPerPage = r.tilesPerPage;
    CView *given = r.which == 0 ? static_cast<CView *>(view) : r.which == 2 ? &stray : nullptr;
    EXPECT_EQ(doc->SpreadOverScreens(given), r.acts) << r.what;
    EXPECT_EQ(posted(view->GetSafeHwnd()), std::make_pair(r.windows, r.acts ? 1 : 0)) << r.what;
  }
  MultiMonSetScreenCount(1);
}

// A load that fails after the binding takes the frame down, and a document
// without view (template 131) goes with it; a binding that fails prompts.
TEST_F(SeriesShell, FailedBindingOrLoadLeavesNoDocument) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  auto *waiting = dynamic_cast<TestSeriesFrame *>(series->GetChildFrame());
  ASSERT_NE(waiting, nullptr);
  TestSeriesFrame::bindResult = FALSE;
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(templateOf(129)->OpenSeriesInFrame(series), nullptr);
  ASSERT_EQ(UserTakePrompts().size(), 1u);
  EXPECT_EQ(templateOf(129)->GetFirstDocPosition(), nullptr);
  EXPECT_EQ(series->GetChildFrame(), waiting);
  TestSeriesFrame::bindResult = TRUE;

  // The series' record gone: loading fails; the frame and its viewless
  // document go, silently.
  DBobject *record = series->GetRecord();
  DBaddReference(record);
  series->SetRecord(nullptr);
  HWND window = waiting->GetSafeHwnd();
  EXPECT_EQ(templateOf(131)->OpenSeriesInFrame(series), nullptr);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(templateOf(131)->GetFirstDocPosition(), nullptr);
  EXPECT_TRUE(UserTakePrompts().empty());
  series->SetRecord(record);
  OBobjectFree(record);
}

// A series whose document is of template 131 (no view): closing its frame
// closes the document.
TEST_F(SeriesShell, ViewlessDocumentClosesWithItsFrame) {
  reader.SetPaused(true);
  ASSERT_TRUE(Open());
  auto *waiting = dynamic_cast<TestSeriesFrame *>(series->GetChildFrame());
  ASSERT_NE(waiting, nullptr);
  CQyWinDoc *doc = templateOf(131)->OpenSeriesInFrame(series);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(document(), doc);
  EXPECT_EQ(doc->GetFirstViewPosition(), nullptr);
  EXPECT_EQ(waiting->m_hMenuShared, templateOf(131)->m_hMenuShared);
  waiting->SendMessage(WM_CLOSE);
  harness::pump();
  EXPECT_EQ(document(), nullptr);
  EXPECT_EQ(templateOf(131)->GetFirstDocPosition(), nullptr);
  EXPECT_EQ(reader.GetPendingCount(), 0);
}

}  // namespace
}  // namespace seriestest
