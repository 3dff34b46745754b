// The status bar on the virtual clock: the main frame (played here) starts
// its 350 ms timer 2 while the reader is busy and blinks the indicator on
// each tick; panes fit their text.
#include "frames_fixture.h"
#include "platform/mfc/afxres.h"
#include "platform/win/gdi/wingdi.h"
#include "viewer/model/MMmessages.h"
#include "viewer/views/MMstatusBar.h"

using namespace framestest;

namespace {

constexpr UINT_PTR kBlinkTimer = 2;
constexpr UINT kBlinkPeriod = 350;

// The main frame's side: the reader's state message and timer 2.
class BlinkingFrame : public CFrameWnd {
 public:
  CMMstatusBar bar;
  bool busy = false;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    static const UINT panes[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_INDICATOR_CAPS};
    if (!bar.Create(this) || !bar.SetIndicators(panes, 4)) return -1;
    UINT id, style;
    int width;
    bar.GetPaneInfo(CMMstatusBar::kIndicatorPane, id, style, width);
    bar.CStatusBar::SetPaneInfo(CMMstatusBar::kIndicatorPane, id, style, 16);
    return 0;
  }
  afx_msg LRESULT OnReaderState(WPARAM wParam, LPARAM) {
    if (wParam == 1) {
      if (!busy) SetTimer(kBlinkTimer, kBlinkPeriod, nullptr);
      busy = true;
    } else {
      if (busy) bar.ClearIndicator();
      busy = false;
      KillTimer(kBlinkTimer);
    }
    return 0;
  }
  afx_msg void OnTimer(UINT_PTR id) {
    if (id == kBlinkTimer && busy) bar.BlinkIndicator();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BlinkingFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgPixelReadState], &BlinkingFrame::OnReaderState)
END_MESSAGE_MAP()

class StatusBarTest : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    frame = new BlinkingFrame;
    ASSERT_TRUE(
        frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 300)));
    harness::pump();
  }
  void TearDown() override {
    if (frame) frame->DestroyWindow();
    FramesTest::TearDown();
  }
  // Moves the virtual clock, then runs the timers that fell due.
  void advance(uint32_t ms) {
    harness::advance(ms);
    harness::pump();
  }
  HICON icon() {
    return reinterpret_cast<HICON>(
        frame->bar.SendMessage(SB_GETICON, CMMstatusBar::kIndicatorPane));
  }
  void state(WPARAM busy) {
    frame->PostMessage(MMgetMessage(kMMmsgPixelReadState), busy);
    harness::pump();
  }
  BlinkingFrame *frame = nullptr;
};

}  // namespace

TEST_F(StatusBarTest, BlinksWhileTheReaderIsBusy) {
  state(1);
  advance(kBlinkPeriod - 1);
  EXPECT_EQ(icon(), nullptr) << "nothing before the first tick";
  advance(1);
  std::vector<HICON> shown{icon()};
  for (int tick = 1; tick < 3; ++tick) {
    advance(kBlinkPeriod);
    shown.push_back(icon());
  }
  ASSERT_NE(shown[0], nullptr);
  ASSERT_NE(shown[1], nullptr);
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_EQ(shown[2], shown[0]) << "A, B, A";
  state(0);
  EXPECT_EQ(icon(), nullptr);
  advance(kBlinkPeriod * 3);
  EXPECT_EQ(icon(), nullptr) << "the timer stopped";
  // The phase goes on: the next busy period starts with B.
  state(1);
  advance(kBlinkPeriod);
  EXPECT_EQ(icon(), shown[1]);
  state(0);
}

TEST_F(StatusBarTest, BusyAndIdleWithinOnePeriodShowNothing) {
  state(1);
  advance(kBlinkPeriod - 1);
  state(0);
  advance(kBlinkPeriod * 2);
  EXPECT_EQ(icon(), nullptr);
}

// Each pane is exactly as wide as DrawText measures its text as written.
TEST_F(StatusBarTest, PanesFitTheirText) {
  const char *texts[] = {"Memory: 1234 MB", "", "A&B", "&&", "W"};
  HDC dc = ::GetDC(frame->bar.m_hWnd);
  HFONT font = reinterpret_cast<HFONT>(frame->bar.SendMessage(WM_GETFONT));
  if (!font) font = static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT));
  HGDIOBJ old = ::SelectObject(dc, font);
  for (const char *t : texts) {
    RECT r{0, 0, 0, 0};
    ::DrawTextA(dc, t, -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    frame->bar.SetPaneText(2, t);
    UINT id, style;
    int width = -1;
    frame->bar.GetPaneInfo(2, id, style, width);
    EXPECT_EQ(width, r.right - r.left) << '"' << t << '"';
    EXPECT_EQ(frame->bar.GetPaneText(2), CString(t));
  }
  RECT amp{0, 0, 0, 0}, plain{0, 0, 0, 0};
  ::DrawTextA(dc, "A&B", -1, &amp, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  ::DrawTextA(dc, "AB", -1, &plain, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  EXPECT_GT(amp.right, plain.right) << "the ampersand is measured";
  ::SelectObject(dc, old);
  ::ReleaseDC(frame->bar.m_hWnd, dc);
}

// An icon that cannot be loaded clears the pane for that step and is looked
// for again the next time.
TEST_F(StatusBarTest, AMissingIconIsLookedForAgain) {
  dropResources();
  frame->bar.BlinkIndicator();
  EXPECT_EQ(icon(), nullptr);
  frame->bar.BlinkIndicator();
  EXPECT_EQ(icon(), nullptr);
  loadResources();
  frame->bar.BlinkIndicator();
  EXPECT_NE(icon(), nullptr) << "icon A, found this time";
}
