// The whole MDI workstation frame put together: a menu bar, six toolbars in
// rows, three dialog bars docked at the right, a status bar and two series
// children with their views; the pieces laid out, routed and drawn as one.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "fixture.h"
#include "platform/mfc/afxext.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/display/display.h"
#include "platform/win/display/png.h"
#include "platform/win/display/x11/x11.h"
#include "tests/support/golden.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace frametest;
using harness::pump;

namespace {

constexpr int kToolbars = 6;
constexpr int kDialogBars = 3;
const std::string kGolden = std::string(QY_TEST_DATA) + "/platform-frame/workstation.png";

class WorkstationTest : public FrameTest {
 protected:
  void TearDown() override {
    // The bars die with the frame's windows; their objects are ours.
    if (main && ::IsWindow(main->m_hWnd)) main->DestroyWindow();
    pump();
    FrameTest::TearDown();
    if (server) {
      XCloseDisplay(server);
      // The X11 presenter stops; the next suites draw headless again.
      display::install(display::makeHeadless(DISPLAY_CONFIG{}));
    }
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

  // The first child active again and the idle pass run, as the user finds
  // the frame before the toolbar click.
  CMDIChildWnd *activateFirst() {
    auto *child = dynamic_cast<CMDIChildWnd *>(firstView(first)->GetParentFrame());
    if (child) main->MDIActivate(child);
    app->OnIdle(0);
    return child;
  }

  // The series button of the third toolbar, in screen coordinates.
  CPoint seriesButton() {
    CRect button;
    toolbars[2].GetItemRect(toolbars[2].CommandToIndex(ID_TEST_SERIES), &button);
    toolbars[2].ClientToScreen(&button);
    return button.CenterPoint();
  }

  CToolBar toolbars[kToolbars];
  CDialogBar dialogBars[kDialogBars];
  CStatusBar status;
  CDocument *first = nullptr, *second = nullptr;
  Display *server = nullptr;  // another program's connection, on an X server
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
  EXPECT_EQ(main->MDIGetActive(), firstView(second)->GetParentFrame());
  EXPECT_EQ(::GetMenu(main->m_hWnd), series->m_hMenuShared);
  ASSERT_NE(activateFirst(), nullptr);
  EXPECT_EQ(::GetFocus(), firstView_->m_hWnd);

  // Nobody handles ID_TEST_UNHANDLED: the idle pass disabled its button.
  CToolBarCtrl &ctrl = toolbars[2].GetToolBarCtrl();
  EXPECT_FALSE(ctrl.IsButtonEnabled(ID_TEST_UNHANDLED));
  EXPECT_TRUE(ctrl.IsButtonEnabled(ID_TEST_SERIES));

  // A click on the series button of the third toolbar reaches the active
  // child's view.
  events.clear();
  harness::click(seriesButton().x, seriesButton().y);
  pump();
  EXPECT_EQ(events, (std::vector<std::string>{"view:series"}));

  // The composed screen as one picture.
  main->UpdateWindow();
  pump();
  auto screen = display::current().compose();
  testsupport::expectGolden(screen->pixels.data(), screen->width, screen->height, kGolden,
                            "workstation.png");
}

// Runs messages while the server and its reader catch up.
void settle(Display *server, int ms) {
  display::x11()->sync();
  XSync(server, False);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The same frame on a real X server of depth 24 (xvfb-run): a click made
// through the server reaches the active view, and what another program
// reads back from the server is the headless picture, pixel for pixel at
// sampled points of the whole frame.
TEST_F(WorkstationTest, SameFrameThroughAnXServer) {
  std::string why;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool missing";
  server = XOpenDisplay(nullptr);
  ASSERT_NE(server, nullptr) << "the X display named by DISPLAY was not reached";
  if (DefaultDepth(server, DefaultScreen(server)) != 24)
    GTEST_SKIP() << "the picture is compared at depth 24 only";
  ASSERT_TRUE(display::startX11(&why)) << why;

  build();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(activateFirst(), nullptr);
  settle(server, 100);

  events.clear();
  const CPoint at = seriesButton();
  const std::string click =
      "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (events.empty() && std::chrono::steady_clock::now() < end) settle(server, 20);
  EXPECT_EQ(events, (std::vector<std::string>{"view:series"}));
  main->UpdateWindow();
  settle(server, 100);

  std::vector<uint8_t> want;
  int width = 0, height = 0;
  ASSERT_TRUE(PngReadBgra(kGolden.c_str(), want, width, height));
  CRect frame;
  main->GetWindowRect(&frame);
  ASSERT_LE(frame.right, width);
  ASSERT_LE(frame.bottom, height);
  XImage *img = XGetImage(server, DefaultRootWindow(server), frame.left, frame.top,
                          static_cast<unsigned>(frame.Width()),
                          static_cast<unsigned>(frame.Height()), AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  constexpr int kStep = 3;  // every third pixel of every third row
  int sampled = 0, differing = 0;
  for (int y = 0; y < frame.Height(); y += kStep)
    for (int x = 0; x < frame.Width(); x += kStep) {
      const size_t i = 4 * (static_cast<size_t>(frame.top + y) * width + frame.left + x);
      const uint32_t expected =
          want[i] | want[i + 1] << 8 | static_cast<uint32_t>(want[i + 2]) << 16;
      const auto got = static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
      ++sampled;
      if (got != expected && differing++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): server " << std::hex << got
                      << ", headless " << expected;
    }
  XDestroyImage(img);
  EXPECT_EQ(differing, 0) << "of " << sampled << " sampled pixels";
}

}  // namespace
