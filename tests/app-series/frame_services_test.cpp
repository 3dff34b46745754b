// What the main frame does for the series windows: moving a series' frames
// to a screen, repainting every series view, opening a node through the
// study list and handing a view's window drag to the contrast bars.
#include <cmath>

#include "app-series/series_fixture.h"
#include "app/QyChildWnd.h"
#include "app/QyWinView.h"
#include "platform-user/harness.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMwindowLevel.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMcontrastBars.h"

namespace seriestest {
namespace {

// Every image read at once: the document and its view come with the open.
class FrameServices : public SeriesShell {
 protected:
  bool readAtOnce(size_t) const override { return true; }

  // The series open in two windows (a second one on its view).
  std::vector<CMMchildWnd *> openInTwoWindows() {
    std::vector<CMMchildWnd *> out;
    if (!Open() || !document()) return out;
    frame->NewWindow(viewOf(document()));
    for (POSITION p = document()->GetFirstViewPosition(); p;)
      out.push_back(dynamic_cast<CMMchildWnd *>(document()->GetNextView(p)->GetParentFrame()));
    return out;
  }
};

TEST_F(FrameServices, SeriesFramesMoveOnlyToAConfiguredScreen) {
  MultiMonSetScreenCount(2);
  const std::vector<CMMchildWnd *> windows = openInTwoWindows();
  ASSERT_EQ(windows.size(), 2u);
  for (CMMchildWnd *w : windows) ASSERT_EQ(w->GetTileScreen(), 0);
  MMshell *shell = MMgetShell();
  ASSERT_EQ(shell, frame);

  // Screens that are not configured, a node without document, a node that
  // is no series and none at all: nothing moves.
  auto *closed = new CMMseriesNode;
  study->AddLast(closed, true);
  struct Row {
    SLnode *node;
    int32_t screen;
  };
  const Row ignored[] = {{series, -1}, {series, 2},  {series, 7},  {closed, 1},
                         {study, 1},   {nullptr, 1}, {nodes[0], 1}};
  for (const Row &row : ignored) {
    shell->MoveFramesToScreen(row.node, row.screen);
    harness::pump();
    for (CMMchildWnd *w : windows) EXPECT_EQ(w->GetTileScreen(), 0) << row.screen;
  }
  closed->Remove();

  // Both windows of the series go, and come back.
  for (int32_t screen : {1, 0}) {
    shell->MoveFramesToScreen(series, screen);
    harness::pump();
    for (CMMchildWnd *w : windows) EXPECT_EQ(w->GetTileScreen(), screen);
  }
}

TEST_F(FrameServices, EverySeriesViewIsRepainted) {
  frame->ShowWindow(SW_SHOW);
  const std::vector<CMMchildWnd *> windows = openInTwoWindows();
  ASSERT_EQ(windows.size(), 2u);
  harness::pump();
  std::vector<CView *> views;
  for (POSITION p = document()->GetFirstViewPosition(); p;)
    views.push_back(document()->GetNextView(p));
  for (CView *v : views) {
    v->UpdateWindow();
    RECT r{};
    ASSERT_FALSE(::GetUpdateRect(v->m_hWnd, &r, FALSE));
  }
  frame->InvalidateAllSeriesViews();
  for (CView *v : views) {
    RECT client{}, pending{};
    v->GetClientRect(&client);
    ASSERT_FALSE(::IsRectEmpty(&client));
    EXPECT_TRUE(::GetUpdateRect(v->m_hWnd, &pending, FALSE));
    EXPECT_TRUE(::EqualRect(&client, &pending));
  }
  // Without series windows there is nothing to repaint.
  for (CMMchildWnd *w : windows) w->SendMessage(WM_CLOSE);
  harness::pump();
  EXPECT_EQ(document(), nullptr);
  frame->InvalidateAllSeriesViews();
}

TEST_F(FrameServices, OpenNodeAsksTheStudyListAndRefusesWhatItDoesNotHold) {
  // None, and a series the study list does not hold (no connection).
  EXPECT_FALSE(frame->OpenNode(nullptr));
  EXPECT_FALSE(frame->OpenNode(series));
  EXPECT_FALSE(series->IsOpen());
  EXPECT_EQ(series->GetChildFrame(), nullptr);
  EXPECT_EQ(frame->MDIGetActive(), nullptr);
}

// The program's own windows and the viewer's contrast bars: a view's window
// drag reaches the window/level bar attached to that view.
class ContrastBars : public FrameServices {
 protected:
  bool programWindows() const override { return true; }
  void SetUp() override {
    QySetDockingBarMaker(QyMakeViewerBar);
    FrameServices::SetUp();
  }
  // The bars hold the shown frame until an idle pass finds no view: the
  // windows go and the bars let go before the series' images do.
  void TearDown() override {
    if (frame && idleAtEnd) {
      frame->CloseAllAndRefresh(0, false, false);
      harness::pump();
      idle();
    }
    FrameServices::TearDown();
  }
  void idle() {
    AfxCallWndProc(frame, frame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
    frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  }
  // Shows both bars (attached to the active view at the next idle pass).
  void showBars(CMMwindowLevelBar *&wl, CMMlutCorrectionBar *&lut) {
    for (UINT command : {CQyMainFrame::kCmdWindowLevelBar, CQyMainFrame::kCmdLutBar})
      frame->SendMessage(WM_COMMAND, command);
    harness::pump();
    wl = dynamic_cast<CMMwindowLevelBar *>(frame->GetControlBar(CQyMainFrame::kWindowLevelBarId));
    lut = dynamic_cast<CMMlutCorrectionBar *>(frame->GetControlBar(CQyMainFrame::kLutBarId));
    ASSERT_NE(wl, nullptr);
    ASSERT_NE(lut, nullptr);
  }
  bool idleAtEnd = true;
};

// No idle pass after the views close: the bars let go of the shown frame as
// its view goes, before the images and their records do (ASan).
TEST_F(ContrastBars, TheBarsLetGoOfAClosingViewsFrameAtOnce) {
  frame->ShowWindow(SW_SHOW);
  ASSERT_TRUE(Open());
  ASSERT_NE(document(), nullptr);
  CMMwindowLevelBar *wl = nullptr;
  CMMlutCorrectionBar *lut = nullptr;
  ASSERT_NO_FATAL_FAILURE(showBars(wl, lut));
  idle();
  ASSERT_NE(wl->GetState(), nullptr);
  ASSERT_NE(lut->GetState(), nullptr);
  ASSERT_NE(wl->GetViewWindow(), nullptr);
  frame->CloseAllAndRefresh(0, false, false);
  harness::pump();
  EXPECT_EQ(wl->GetState(), nullptr);
  EXPECT_EQ(wl->GetViewWindow(), nullptr);
  EXPECT_EQ(lut->GetState(), nullptr);
  idleAtEnd = false;
}

TEST_F(ContrastBars, AViewsDragReachesTheBarsAttachedToIt) {
  frame->ShowWindow(SW_SHOW);
  ASSERT_TRUE(Open());
  ASSERT_NE(document(), nullptr);
  ASSERT_NE(dynamic_cast<CQyChildWnd *>(frame->MDIGetActive()), nullptr);
  CMMwindowLevelBar *wl = nullptr;
  CMMlutCorrectionBar *lut = nullptr;
  frame->UpdateContrastBars(400.0f, 40.0f);  // no bar yet: nothing happens
  ASSERT_NO_FATAL_FAILURE(showBars(wl, lut));
  idle();
  ASSERT_NE(wl->GetState(), nullptr);
  ASSERT_NE(lut->GetState(), nullptr);

  frame->UpdateContrastBars(300.0f, 120.0f);
  EXPECT_FLOAT_EQ(wl->GetState()->GetWidth(), 300.0f);
  EXPECT_FLOAT_EQ(wl->GetState()->GetCenter(), 120.0f);
  CString text;
  wl->GetDlgItemText(IDC_MM_WL_WIDTH, text);
  EXPECT_EQ(std::lround(atof(text)), 300) << text;
  wl->GetDlgItemText(IDC_MM_WL_CENTER, text);
  EXPECT_EQ(std::lround(atof(text)), 120) << text;

  // The LUT bar redraws its curve from the same state: a window over the
  // middle half of the data puts its markers at a quarter and three
  // quarters of the curve.
  ASSERT_EQ(lut->GetState(), wl->GetState());
  float lo = 0, hi = 0;
  wl->GetState()->GetDataRange(lo, hi);
  ASSERT_GT(hi, lo);
  frame->UpdateContrastBars((hi - lo) / 2, (hi + lo) / 2);
  RECT curve{};
  lut->GetCurve().GetClientRect(&curve);
  ASSERT_GT(curve.right, 8);
  EXPECT_NEAR(lut->GetCurve().m_start, curve.right / 4, 2);
  EXPECT_NEAR(lut->GetCurve().m_end, curve.right * 3 / 4, 2);
}

}  // namespace
}  // namespace seriestest
