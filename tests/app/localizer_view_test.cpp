// Localizer lines through the main frame and two series views of one
// study: the switches, the active view publishing, the other view drawing,
// the per-tile options and a closed view's planes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/QyWinView.h"
#include "frame_fixture.h"
#include "viewer/interact/MMcontextMenuIds.h"
#include "viewer/model/MMmessages.h"
#include "localizer_fixture.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/QyOriginalFrame.h"
#include "viewer/node_file.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/views/MMmosaicGrid.h"

// A series view made to wait for a scout whose read is queued, as
// LoadLocalizerImage leaves it.
class LocalizerWaitingView : public CQyWinView {
  DECLARE_DYNCREATE(LocalizerWaitingView)
 public:
  void Wait(CMMimageNode *node) {
    node->AddListener(GetSafeHwnd());
    node->RetainPixelBuffers();
    m_pLocalizerNode = node;
    m_nLocalizerImageState = LocalizerReading;
  }
};
IMPLEMENT_DYNCREATE(LocalizerWaitingView, CQyWinView)

namespace {

using namespace loctest;

const char kCtSample[] = "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm";

// Whether anything but black was drawn.
bool drawsLines(CQyWinView *view) {
  CRect c;
  view->GetClientRect(&c);
  CClientDC client(view);
  CDC dc;
  dc.CreateCompatibleDC(&client);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&client, c.Width(), c.Height());
  CBitmap *old = dc.SelectObject(&bitmap);
  dc.FillSolidRect(&c, RGB(0, 0, 0));
  view->DrawLocalizerLines(&dc);
  bool drawn = false;
  for (int y = 0; y < c.Height() && !drawn; ++y)
    for (int x = 0; x < c.Width() && !drawn; ++x) drawn = (dc.GetPixel(x, y) & 0xFFFFFF) != 0;
  dc.SelectObject(old);
  return drawn;
}

class LocalizerView : public apptest::FrameTest {
 protected:
  void SetUp() override {
    apptest::FrameTest::SetUp();
    MMregisterViewerMessages();
    ASSERT_TRUE(create());
    app.m_pMainWnd = frame;
    addAxialSlices(axialSeries);
    addSagittalSlices(sagittalSeries);
    axial = open(axialSeries, RECT{0, 0, 420, 300}, 3, &axialChild);
    sagittal = open(sagittalSeries, RECT{420, 0, 840, 300}, 2, &sagittalChild);
    ASSERT_NE(axial, nullptr);
    ASSERT_NE(sagittal, nullptr);
  }
  void TearDown() override {
    destroy();
    app.m_pMainWnd = nullptr;
    axialSeries->Release();
    sagittalSeries->Release();
    apptest::FrameTest::TearDown();
  }
  CQyWinView *open(StudySeries *series, RECT rect, int32_t columns, CMDIChildWnd **out) {
    return openSeriesView<CQyWinView>(frame, RUNTIME_CLASS(CQyWinView), series, rect, columns, out);
  }
  void activate(CMDIChildWnd *child) {
    frame->ActivateChild(child);
    harness::pump();
  }

  CWinApp app;
  StudySeries *axialSeries = new StudySeries;
  StudySeries *sagittalSeries = new StudySeries;
  CMDIChildWnd *axialChild = nullptr, *sagittalChild = nullptr;
  CQyWinView *axial = nullptr, *sagittal = nullptr;
};

TEST_F(LocalizerView, TheSwitchesPublishFromTheActiveViewAndTheOtherDraws) {
  activate(axialChild);
  ASSERT_EQ(frame->GetActiveChildView(), axial);
  CMMlocalizerManager *manager = frame->GetLocalizerManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_FALSE(axial->ShowsLocalizerLines());

  // Turned on: the active view's current tile is the current plane.
  frame->ToggleLocalizerCurrent();
  EXPECT_TRUE(sagittal->ShowsLocalizerLines());
  ASSERT_NE(manager->GetCurrentPlane(), nullptr);
  EXPECT_EQ(manager->GetCurrentPlane()->GetFrame(), axial->GetCurrentTile()->GetFrame());
  EXPECT_EQ(manager->GetCurrentPlane()->m_view, axial->GetSafeHwnd());
  EXPECT_TRUE(drawsLines(sagittal));
  EXPECT_FALSE(drawsLines(axial));
  // A view that is not active publishes nothing.
  sagittal->PublishLocalizerPlanes(nullptr);
  EXPECT_EQ(manager->GetCurrentPlane()->m_view, axial->GetSafeHwnd());

  frame->ToggleLocalizerAll();
  EXPECT_EQ(manager->GetPlaneCount(), 3);
  frame->ToggleLocalizerFirstLast();
  ASSERT_NE(manager->GetFirstPlane(), nullptr);
  EXPECT_EQ(manager->GetFirstPlane()->GetFrame(), axial->GetGrid()->GetFirstTile()->GetFrame());
  EXPECT_EQ(manager->GetLastPlane()->GetFrame(), axial->GetGrid()->GetLastTile()->GetFrame());

  // Turned off: that switch's planes go.
  frame->ToggleLocalizerAll();
  EXPECT_EQ(manager->GetPlaneCount(), 0);
  frame->ToggleLocalizerFirstLast();
  EXPECT_EQ(manager->GetFirstPlane(), nullptr);
  EXPECT_EQ(manager->GetLastPlane(), nullptr);
  frame->ToggleLocalizerCurrent();
  EXPECT_EQ(manager->GetCurrentPlane(), nullptr);
  EXPECT_FALSE(drawsLines(sagittal));
  EXPECT_FALSE(sagittal->ShowsLocalizerLines());
}

// The current plane follows the image the active view shows: a tile chosen,
// an image stepped, the stack drag's paged tile. The other view draws its
// line where its own layout lies in the client area.
TEST_F(LocalizerView, TheCurrentPlaneFollowsTheShownImage) {
  activate(axialChild);
  frame->ToggleLocalizerCurrent();
  CMMlocalizerManager *manager = frame->GetLocalizerManager();
  const std::vector<CIrc *> tiles = gridTiles(axial);
  ASSERT_EQ(tiles.size(), 3u);
  auto current = [&] {
    CMMimagePlane *plane = manager->GetCurrentPlane();
    return plane ? plane->GetFrame() : nullptr;
  };
  ASSERT_EQ(current(), tiles[0]->GetFrame());
  ASSERT_TRUE(axial->SelectTile(3));
  EXPECT_EQ(current(), tiles[2]->GetFrame()) << "a tile chosen";
  ASSERT_TRUE(axial->SelectTile(2));
  EXPECT_EQ(current(), tiles[1]->GetFrame());
  axial->NotifyFocus(tiles[0]);
  EXPECT_EQ(current(), tiles[0]->GetFrame()) << "the stack drag's paged tile";
  EXPECT_EQ(manager->GetCurrentPlane()->m_view, axial->GetSafeHwnd());
  // A view that is not active changes nothing.
  sagittal->SelectTile(2);
  EXPECT_EQ(current(), tiles[0]->GetFrame());

  // One image per tile: a step moves the axial view's single tile on.
  axial->SetLayout(1, 1);
  axial->UpdateDisplay(0);
  ASSERT_TRUE(axial->StepImage(1));
  EXPECT_EQ(current(), axial->GetCurrentTile()->GetFrame()) << "an image stepped";
  EXPECT_EQ(current(), tiles[1]->GetFrame());

  // The sagittal tiles are drawn offset by the centred layout (a client
  // width the layout's cannot follow): so are the lines over them.
  sagittalChild->SetWindowPos(nullptr, 420, 0, 427, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  harness::pump();
  const POINT offset = sagittal->GetLayoutOffset();
  CRect client;
  sagittal->GetClientRect(&client);
  ASSERT_NE(client.Width(), sagittal->GetLayout()->GetSize().cx);
  EXPECT_EQ(offset.x, (client.Width() - sagittal->GetLayout()->GetSize().cx) / 2);
  EXPECT_EQ(offset.y, (client.Height() - sagittal->GetLayout()->GetSize().cy) / 2);
}

// The toolbar's three commands flip the switches and show them checked;
// closing every series window takes the manager's planes with it.
TEST_F(LocalizerView, CommandsFlipTheSwitchesAndCloseAllDropsThePlanes) {
  struct CheckProbe : CCmdUI {
    int checked = -1;
    void SetCheck(int check) override { checked = check; }
  };
  auto checked = [&](UINT id) {
    CheckProbe probe;
    probe.m_nID = id;
    probe.DoUpdate(frame, FALSE);
    return probe.checked;
  };
  activate(axialChild);
  for (UINT id :
       {UINT(CQyMainFrame::kCmdLocalizerCurrent), UINT(CQyMainFrame::kCmdLocalizerFirstLast),
        UINT(CQyMainFrame::kCmdLocalizerAll)}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(checked(id), 0);
    frame->SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(checked(id), 1);
  }
  CMMlocalizerManager *manager = frame->GetLocalizerManager();
  EXPECT_NE(manager->GetCurrentPlane(), nullptr);
  EXPECT_NE(manager->GetFirstPlane(), nullptr);
  EXPECT_EQ(manager->GetPlaneCount(), 3);
  ASSERT_TRUE(frame->CloseAllAndRefresh(0, false, false));
  harness::pump();
  axialChild = sagittalChild = nullptr;
  axial = sagittal = nullptr;
  manager = frame->GetLocalizerManager();
  EXPECT_EQ(manager->GetCurrentPlane(), nullptr);
  EXPECT_EQ(manager->GetFirstPlane(), nullptr);
  EXPECT_EQ(manager->GetPlaneCount(), 0);
  EXPECT_EQ(checked(CQyMainFrame::kCmdLocalizerCurrent), 1) << "the switch itself stays on";
}

TEST_F(LocalizerView, AClosedViewLeavesNoPlaneBehind) {
  activate(axialChild);
  frame->ToggleLocalizerCurrent();
  frame->ToggleLocalizerAll();
  frame->ToggleLocalizerFirstLast();
  CMMlocalizerManager *manager = frame->GetLocalizerManager();
  ASSERT_EQ(manager->GetPlaneCount(), 3);
  ASSERT_NE(manager->GetCurrentPlane(), nullptr);
  axialChild->DestroyWindow();
  harness::pump();
  EXPECT_EQ(manager->GetCurrentPlane(), nullptr);
  EXPECT_EQ(manager->GetFirstPlane(), nullptr);
  EXPECT_EQ(manager->GetLastPlane(), nullptr);
  EXPECT_EQ(manager->GetPlaneCount(), 0);
  EXPECT_FALSE(drawsLines(sagittal));
}

TEST_F(LocalizerView, TheOptionsToggleTheCurrentTilesSettings) {
  CIrc *tile = sagittal->GetCurrentTile();
  ASSERT_NE(tile, nullptr);
  // Without settings nothing happens.
  sagittal->SendMessage(WM_COMMAND, ID_MM_LOCALIZER_OPTION2);
  EXPECT_EQ(sagittal->GetLocalizerState(), nullptr);
  CMMlocalizerSettings settings;
  tile->SetLocalizerSettings(&settings);
  CMMlocalizerSettings *s = sagittal->GetLocalizerState()->GetSettings();
  ASSERT_NE(s, nullptr);
  const struct {
    UINT command;
    int32_t CMMlocalizerSettings::*field;
  } rows[] = {{ID_MM_LOCALIZER_OPTION1, &CMMlocalizerSettings::m_visible},
              {ID_MM_LOCALIZER_OPTION2, &CMMlocalizerSettings::m_showBounds},
              {ID_MM_LOCALIZER_OPTION3, &CMMlocalizerSettings::m_showFrameNumber},
              {ID_MM_LOCALIZER_OPTION4, &CMMlocalizerSettings::m_showOrientation}};
  for (const auto &r : rows) {
    const int32_t before = s->*r.field;
    sagittal->SendMessage(WM_COMMAND, r.command);
    EXPECT_EQ(s->*r.field, !before) << r.command;
  }
  // Without an image list the scout is not searched: nothing is attached.
  EXPECT_EQ(sagittal->GetLocalizerImageState(), CQyWinView::LocalizerNotTried);
  EXPECT_FALSE(sagittal->LoadLocalizerImage());
  EXPECT_EQ(tile->GetLocalizerSource(), nullptr);
}

TEST_F(LocalizerView, ADecodedScoutBecomesTheCurrentTilesSource) {
  // The scout: pydicom's CT sample read through its image node.
  auto *node = new CMMimageNode;
  DBobject *record = nodetest::importIntoNode(kCtSample, node);
  ASSERT_TRUE(record && record->objectType == DB_Image);
  bool started = false;
  ASSERT_EQ(node->LoadPixels(&started, MM_LOAD_NORMAL), 1);
  CIrc *tile = sagittal->GetCurrentTile();
  CMMlocalizerSettings settings;
  settings.m_visible = settings.m_showBounds = 1;
  tile->SetLocalizerSettings(&settings);

  const UINT decoded = MMgetMessage(kMMmsgLocalizerDecoded);
  EXPECT_EQ(sagittal->SendMessage(decoded, 0, 0), -1);
  EXPECT_EQ(sagittal->GetLocalizerImageState(), CQyWinView::LocalizerNotTried);
  EXPECT_EQ(sagittal->SendMessage(decoded, reinterpret_cast<WPARAM>(node), 0), 1);
  EXPECT_EQ(sagittal->GetLocalizerImageState(), CQyWinView::LocalizerAttached);
  CIrc *scout = tile->GetLocalizerSource();
  ASSERT_NE(scout, nullptr);
  auto *frame = dynamic_cast<CQyOriginalFrame *>(scout->GetFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetNode(), node);
  EXPECT_NE(scout->GetWindowLevel(), nullptr);
  // The inset's bounds are the series' first and last tiles.
  CMMlocalizerState *state = tile->GetLocalizerState();
  ASSERT_NE(state->m_first, nullptr);
  EXPECT_EQ(state->m_first->GetFrame(), sagittal->GetGrid()->GetFirstTile()->GetFrame());
  EXPECT_EQ(state->m_last->GetFrame(), sagittal->GetGrid()->GetLastTile()->GetFrame());
  // Attached once: no further search.
  EXPECT_TRUE(sagittal->LoadLocalizerImage());

  // The views go before the node they show.
  destroy();
  node->Release();
  importtest::releaseImageChain(static_cast<imageOB *>(record));
}

TEST_F(LocalizerView, AViewClosedWhileWaitingDropsItsPixelReference) {
  auto *node = new CMMimageNode;
  DBobject *record = nodetest::importIntoNode(kCtSample, node);
  ASSERT_TRUE(record && record->objectType == DB_Image);
  bool started = false;
  ASSERT_EQ(node->LoadPixels(&started, MM_LOAD_NORMAL), 1);
  CMDIChildWnd *child = nullptr;
  auto *waiting =
      openSeriesView<LocalizerWaitingView>(frame, RUNTIME_CLASS(LocalizerWaitingView),
                                           sagittalSeries, RECT{0, 300, 420, 560}, 2, &child);
  ASSERT_NE(waiting, nullptr);
  waiting->Wait(node);
  EXPECT_EQ(waiting->GetLocalizerImageState(), CQyWinView::LocalizerReading);
  EXPECT_FALSE(waiting->LoadLocalizerImage());
  child->DestroyWindow();
  harness::pump();
  // Only the read's own reference is left: dropping it frees the pixels.
  ASSERT_NE(node->GetPixelBuffers(), nullptr);
  node->FreePixels(false);
  EXPECT_EQ(node->GetPixelBuffers(), nullptr);
  destroy();
  node->Release();
  importtest::releaseImageChain(static_cast<imageOB *>(record));
}

}  // namespace
