// What the main frame does for the series windows: moving a series' frames
// to a screen, repainting every series view, opening a node through the
// study list and handing a view's window drag to the contrast bars.
#include <algorithm>
#include <cmath>

#include "app-series/series_fixture.h"
#include "app/QyChildWnd.h"
#include "app/QyWinView.h"
#include "platform-user/harness.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMcontrastBars.h"
#include "viewer/views/MMdispModes.h"
#include "viewer/model/MMmessages.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/model/MMwlPresets.h"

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
// drag reaches the window/level bar attached to that view, and every other
// change of the view's window reaches both bars at their next idle pass.
class ContrastBars : public FrameServices {
 protected:
  static constexpr SIZE kWideFrame{2400, 900};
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

  // Both bars shown and attached to the active series view. The bars dock
  // on the right side by side: the frame is made wide enough to leave the
  // series window room to paint.
  void showBars() {
    frame->ShowWindow(SW_SHOW);
    frame->MoveWindow(0, 0, kWideFrame.cx, kWideFrame.cy);
    ASSERT_TRUE(Open());
    for (UINT command : {CQyMainFrame::kCmdWindowLevelBar, CQyMainFrame::kCmdLutBar})
      frame->SendMessage(WM_COMMAND, command);
    harness::pump();
    idle();
    wl = dynamic_cast<CMMwindowLevelBar *>(frame->GetControlBar(CQyMainFrame::kWindowLevelBarId));
    lut = dynamic_cast<CMMlutCorrectionBar *>(frame->GetControlBar(CQyMainFrame::kLutBarId));
    ASSERT_NE(wl, nullptr);
    ASSERT_NE(lut, nullptr);
    view = dynamic_cast<CQyWinView *>(frame->GetActiveChildView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetCurrentTile(), nullptr);
    state = view->GetCurrentTile()->GetWindowLevel();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(wl->GetState(), state);
    ASSERT_EQ(lut->GetState(), state);
  }
  double field(int id) {
    CString text;
    wl->GetDlgItemText(id, text);
    return atof(text);
  }
  // The window/level bar's four fields and the curve's markers show the
  // tile's window.
  void expectBarsShowTheTile(const char *what) {
    SCOPED_TRACE(what);
    // The fields are rounded to two decimals at most.
    constexpr double kShown = 0.01;
    EXPECT_NEAR(field(IDC_MM_WL_CENTER), state->GetCenter(), kShown);
    EXPECT_NEAR(field(IDC_MM_WL_WIDTH), state->GetWidth(), kShown);
    EXPECT_NEAR(field(IDC_MM_WL_MIN), state->GetWindowMin(), kShown);
    EXPECT_NEAR(field(IDC_MM_WL_MAX), state->GetWindowMax(), kShown);
    float lo = 0, hi = 0;
    state->GetDataRange(lo, hi);
    RECT curve{};
    lut->GetCurve().GetClientRect(&curve);
    ASSERT_GT(hi, lo);
    auto column = [&](float v) {
      return std::clamp(int(curve.right * (v - lo) / (hi - lo)), 0, int(curve.right));
    };
    EXPECT_NEAR(lut->GetCurve().m_start, column(state->GetWindowMin()), 1);
    EXPECT_NEAR(lut->GetCurve().m_end, column(state->GetWindowMax()), 1);
  }
  // The client point at the centre of the current tile.
  POINT tileCentre() {
    CDIBlayout *layout = view->GetLayout();
    const RECT r = layout->GetTileRect(layout->GetActiveTile());
    const POINT offset = view->GetLayoutOffset();
    return POINT{(r.left + r.right) / 2 + offset.x, (r.top + r.bottom) / 2 + offset.y};
  }

  CMMwindowLevelBar *wl = nullptr;
  CMMlutCorrectionBar *lut = nullptr;
  CQyWinView *view = nullptr;
  CMMwindowLevel *state = nullptr;
  bool idleAtEnd = true;
};

// No idle pass after the views close: the bars let go of the shown frame as
// its view goes, before the images and their records do (ASan).
TEST_F(ContrastBars, TheBarsLetGoOfAClosingViewsFrameAtOnce) {
  ASSERT_NO_FATAL_FAILURE(showBars());
  ASSERT_NE(document(), nullptr);
  ASSERT_NE(wl->GetViewWindow(), nullptr);
  frame->CloseAllAndRefresh(0, false, false);
  harness::pump();
  EXPECT_EQ(wl->GetState(), nullptr);
  EXPECT_EQ(wl->GetViewWindow(), nullptr);
  EXPECT_EQ(lut->GetState(), nullptr);
  idleAtEnd = false;
}

// A narrow window in the middle of the tile's data: what every change
// below moves away from.
void setMiddleWindow(CMMwindowLevel *state) {
  float lo = 0, hi = 0;
  state->GetDataRange(lo, hi);
  state->SetCenterWidth((hi - lo) / 8, (lo + hi) / 2);
}

TEST_F(ContrastBars, BothBarsFollowEveryChangeOfTheViewsWindow) {
  ASSERT_NO_FATAL_FAILURE(showBars());
  setMiddleWindow(state);
  view->Refresh();
  idle();
  expectBarsShowTheTile("start");

  // A drag with the left button: the fields follow while it goes, before
  // any idle pass.
  const float startMin = state->GetWindowMin();
  // The mouse straight to the view.
  POINT at = tileCentre();
  auto mouse = [&](UINT message, WPARAM keys) {
    view->SendMessage(message, keys, MAKELPARAM(at.x, at.y));
    harness::pump();
  };
  mouse(WM_LBUTTONDOWN, MK_LBUTTON);
  harness::advance(GetDoubleClickTime());
  harness::pump();
  for (int step = 0; step < 3; ++step) {
    at.x += 15;
    at.y -= 10;
    mouse(WM_MOUSEMOVE, MK_LBUTTON);
  }
  ASSERT_TRUE(view->GetDisplayMode() && view->GetDisplayMode()->IsActive());
  ASSERT_NE(state->GetWindowMin(), startMin);
  expectBarsShowTheTile("while dragging");
  mouse(WM_LBUTTONUP, 0);
  harness::advance(GetDoubleClickTime() + 1);
  harness::pump();
  idle();
  expectBarsShowTheTile("after the drag");

  // A function-key preset ("All": F3 bound to a window of its own).
  const std::string base = "Software\\KORVENT\\Qyvu\\ContrastShortcutConfigs\\All";
  auto putFloat = [&](const char *name, float v) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (base + "\\ListWL\\Narrow").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, REG_BINARY, reinterpret_cast<const BYTE *>(&v), sizeof v);
    RegCloseKey(k);
  };
  float lo = 0, hi = 0;
  state->GetDataRange(lo, hi);
  putFloat("Min", lo + (hi - lo) / 4);
  putFloat("Max", lo + (hi - lo) / 3);
  HKEY keys = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (base + "\\Keys").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &keys, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(keys, "F3", 0, REG_SZ, reinterpret_cast<const BYTE *>("Narrow"), 7);
  RegCloseKey(keys);
  MMresetContrastShortcutConfigs();
  view->SetFocus();
  harness::key(VK_F3);
  harness::pump();
  EXPECT_NEAR(state->GetWindowMin(), lo + (hi - lo) / 4, 0.01);
  idle();
  expectBarsShowTheTile("after F3");
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\ContrastShortcutConfigs");
  MMresetContrastShortcutConfigs();

  // A preset chosen in the context menu: the menu sets the window and
  // tells the view.
  setMiddleWindow(state);
  view->SendMessage(MMgetMessage(kMMmsgViewSetInfo), kMMsetInfoWindowLevel, 0);
  idle();
  expectBarsShowTheTile("after a context-menu preset");

  // The bar's own full-range button, clicked.
  CWnd *fullRange = wl->GetDlgItem(ID_MM_FULL_RANGE);
  ASSERT_NE(fullRange, nullptr);
  ASSERT_TRUE(fullRange->IsWindowEnabled());
  RECT button{};
  fullRange->GetWindowRect(&button);
  harness::click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  harness::pump();
  EXPECT_EQ(state->GetType(), CMMwindowLevel::TypeFullRange);
  idle();
  expectBarsShowTheTile("after the full-range button");

  // A window synchronised from another view.
  CMMwindowLevel *other = state->Create(CMMwindowLevel::CopyDataRange);
  ASSERT_NE(other, nullptr);
  setMiddleWindow(other);
  view->ApplyWindowLevel(other);
  other->Release();
  idle();
  expectBarsShowTheTile("after a synchronised window");
}

TEST_F(ContrastBars, AViewsDragReachesTheBarsAttachedToIt) {
  frame->ShowWindow(SW_SHOW);
  ASSERT_TRUE(Open());
  ASSERT_NE(document(), nullptr);
  ASSERT_NE(dynamic_cast<CQyChildWnd *>(frame->MDIGetActive()), nullptr);
  for (UINT command : {CQyMainFrame::kCmdWindowLevelBar, CQyMainFrame::kCmdLutBar})
    frame->SendMessage(WM_COMMAND, command);
  harness::pump();
  auto *wl =
      dynamic_cast<CMMwindowLevelBar *>(frame->GetControlBar(CQyMainFrame::kWindowLevelBarId));
  auto *lut = dynamic_cast<CMMlutCorrectionBar *>(frame->GetControlBar(CQyMainFrame::kLutBarId));
  ASSERT_NE(wl, nullptr);
  ASSERT_NE(lut, nullptr);
  // Not attached yet: the drag changes nothing and fails nothing.
  frame->UpdateContrastBars(400.0f, 40.0f);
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
