// The whole MDI workstation frame put together: a menu bar, six toolbars in
// rows, three dialog bars docked at the right, a status bar and two series
// children with their views; the pieces laid out, routed and drawn as one.
#include "fixture.h"
#include "platform/mfc/afxext.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/display/display.h"
#include "tests/support/golden.h"

using namespace frametest;
using harness::pump;

namespace {

constexpr int kToolbars = 6;
constexpr int kDialogBars = 3;

class WorkstationTest : public FrameTest {
 protected:
  void TearDown() override {
    // The bars die with the frame's windows; their objects are ours.
    if (main && ::IsWindow(main->m_hWnd)) main->DestroyWindow();
    pump();
    FrameTest::TearDown();
  }

  void build() {
    InitCommonControls();  // as the application does at start
    makeMdi();
    ASSERT_FALSE(HasFatalFailure());
    main->MoveWindow(0, 0, 640, 480);
    // The status bar first: made before the dock bars, it spans the bottom.
    ASSERT_TRUE(status.Create(main));
    const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
    ASSERT_TRUE(status.SetIndicators(panes, 3));
    main->EnableDocking(CBRS_ALIGN_ANY);
    for (int i = 0; i < kToolbars; ++i) {
      CToolBar &bar = toolbars[i];
      ASSERT_TRUE(bar.CreateEx(main, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_SIZE_DYNAMIC,
                               CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR + i));
      ASSERT_TRUE(bar.LoadToolBar(IDR_WS_TOOLS));
      bar.EnableDocking(CBRS_ALIGN_ANY);
      main->DockControlBar(&bar);
    }
    for (int i = 0; i < kDialogBars; ++i) {
      CDialogBar &bar = dialogBars[i];
      ASSERT_TRUE(
          bar.Create(main, IDD_WS_BAR, WS_CHILD | WS_VISIBLE | CBRS_RIGHT, AFX_IDW_DIALOGBAR + i));
      bar.EnableDocking(CBRS_ALIGN_RIGHT);
      if (i == 0) {
        main->DockControlBar(&bar, AFX_IDW_DOCKBAR_RIGHT);
        continue;
      }
      // Below the one before, in its column.
      CRect below;
      dialogBars[i - 1].GetWindowRect(&below);
      below.OffsetRect(0, below.Height());
      main->DockControlBar(&bar, AFX_IDW_DOCKBAR_RIGHT, &below);
    }
    main->RecalcLayout();

    first = series->OpenDocumentFile(nullptr);
    second = series->OpenDocumentFile(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    app->OnIdle(0);  // the bars' idle update pass
    main->UpdateWindow();
    pump();
  }

  CRect inFrame(CWnd &w) {
    CRect r;
    w.GetWindowRect(&r);
    main->ScreenToClient(&r);
    return r;
  }

  CToolBar toolbars[kToolbars];
  CDialogBar dialogBars[kDialogBars];
  CStatusBar status;
  CDocument *first = nullptr, *second = nullptr;
};

TEST_F(WorkstationTest, BarsChildrenAndViewsWorkAsOneFrame) {
  build();
  ASSERT_FALSE(HasFatalFailure());

  // Layout: toolbar rows from the top, dialog bars in a column at the
  // right, the status bar at the bottom, the MDI client in what is left.
  CRect client;
  main->GetClientRect(&client);
  int rowTop = 0;
  for (CToolBar &bar : toolbars) {
    CRect r = inFrame(bar);
    EXPECT_EQ(r.TopLeft(), CPoint(0, rowTop));
    rowTop = r.bottom;
  }
  int barTop = rowTop;
  for (CDialogBar &bar : dialogBars) {
    CRect r = inFrame(bar);
    EXPECT_EQ(r.right, client.right);
    EXPECT_EQ(r.top, barTop);
    barTop = r.bottom;
  }
  CRect statusRect = inFrame(status);
  EXPECT_EQ(statusRect.bottom, client.bottom);
  CRect mdiRect;
  ::GetWindowRect(main->m_hWndMDIClient, &mdiRect);
  main->ScreenToClient(&mdiRect);
  EXPECT_EQ(mdiRect.top, rowTop);
  EXPECT_EQ(mdiRect.bottom, statusRect.top);
  EXPECT_EQ(mdiRect.right, inFrame(dialogBars[0]).left);

  // The second child is active and its menu is the bar's; the first
  // activated again brings its view the focus and the toolbar's command.
  CTestView *firstView_ = firstView(first);
  CTestView *secondView = firstView(second);
  auto *firstChild = dynamic_cast<CMDIChildWnd *>(firstView_->GetParentFrame());
  ASSERT_NE(firstChild, nullptr);
  EXPECT_EQ(main->MDIGetActive(), secondView->GetParentFrame());
  EXPECT_EQ(::GetMenu(main->m_hWnd), series->m_hMenuShared);
  main->MDIActivate(firstChild);
  EXPECT_EQ(::GetFocus(), firstView_->m_hWnd);

  // Nobody handles ID_TEST_UNHANDLED: the idle pass disabled its button.
  app->OnIdle(0);
  CToolBarCtrl &ctrl = toolbars[2].GetToolBarCtrl();
  EXPECT_FALSE(ctrl.IsButtonEnabled(ID_TEST_UNHANDLED));
  EXPECT_TRUE(ctrl.IsButtonEnabled(ID_TEST_SERIES));

  // A click on the series button of the third toolbar reaches the active
  // child's view.
  CRect button;
  toolbars[2].GetItemRect(toolbars[2].CommandToIndex(ID_TEST_SERIES), &button);
  toolbars[2].ClientToScreen(&button);
  events.clear();
  harness::click(button.CenterPoint().x, button.CenterPoint().y);
  pump();
  EXPECT_EQ(events, (std::vector<std::string>{"view:series"}));
  (void)secondView;

  // The composed screen as one picture.
  main->UpdateWindow();
  pump();
  auto screen = display::current().compose();
  testsupport::expectGolden(screen->pixels.data(), screen->width, screen->height,
                            std::string(QY_TEST_DATA) + "/platform-frame/workstation.png",
                            "workstation.png");
}

}  // namespace
