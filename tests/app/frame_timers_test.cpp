// The main frame's timers on the virtual clock: cine steps per divisor,
// paused views, wait dialogs, steps that stop other views or run long,
// restarts and speeds; the activity blink and icon; the reading pause while
// minimised and the reader during a close-all; the slideshow; the viewer's
// new-window message for a view already closed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/QyMainFrame.h"
#include "app_fixture.h"
#include "frame_fixture.h"
#include "platform/win/gdi/userdraw.h"
#include "ui/QyUIWaitDialog.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer/model/MMpixelReader.h"
#include "platform/win/display/display.h"
#include "ui/MMpalette.h"
#include "ui/MultiMon.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/views/MMstatusBar.h"
#include "viewer/views/MMviewMosaic.h"
#include "support/plain_child_frame.h"

namespace {

using apptest::FrameTest;
using namespace std::chrono_literals;

// The tick the test is at (1-based), as the views record their steps.
uint32_t g_tick = 0;

// A mosaic view whose cine state the test sets; each step is recorded by
// tick and may run a test action.
class StepView : public CMMviewMosaic {
 public:
  int32_t state = CMMview::CinePlaying;
  std::vector<uint32_t> steps;
  std::function<void()> onStep;
  int32_t GetCineState() override { return state; }
  int32_t CineStep(int32_t) override {
    steps.push_back(g_tick);
    if (onStep) onStep();
    return 1;
  }
};

class FrameTimers : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    g_tick = 0;
    ASSERT_TRUE(create());
    host = harness::make("Host", WS_POPUP, 0, 0, 200, 200);
  }
  void TearDown() override {
    // Views delete themselves with their windows.
    for (HWND v : views)
      if (::IsWindow(v)) ::DestroyWindow(v);
    if (::IsWindow(host)) ::DestroyWindow(host);
    FrameTest::TearDown();
  }
  StepView *view() {
    auto *v = new StepView;
    RECT r{0, 0, 50, 50};
    if (!v->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, r, CWnd::FromHandle(host),
                   static_cast<UINT>(1000 + views.size()), nullptr)) {
      delete v;
      return nullptr;
    }
    views.push_back(v->m_hWnd);
    return v;
  }
  // One period of the cine timer.
  void tick() {
    ++g_tick;
    harness::advance(QyGetCinePeriod());
    harness::pump();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  bool cineTimerRuns() {
    // Killing tells whether it ran; start it again when it did.
    const bool ran = ::KillTimer(frame->m_hWnd, CQyMainFrame::kTimerCine) != FALSE;
    if (ran) ::SetTimer(frame->m_hWnd, CQyMainFrame::kTimerCine, QyGetCinePeriod(), nullptr);
    return ran;
  }

  HWND host = nullptr;
  std::vector<HWND> views;
};

using Ticks = std::vector<uint32_t>;

TEST_F(FrameTimers, CineStepsEachViewOnTheTicksItsDivisorDivides) {
  StepView *a = view(), *b = view();
  ASSERT_TRUE(a && b);
  ASSERT_EQ(frame->StartCine(a->m_hWnd, 1), CQyMainFrame::kTimerCine);
  ASSERT_NE(frame->StartCine(b->m_hWnd, 3), 0u);
  ticks(9);
  EXPECT_EQ(a->steps, (Ticks{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The count starts at 1 and grows before the test: 3, 6, 9 are ticks 2, 5, 8.
  EXPECT_EQ(b->steps, (Ticks{2, 5, 8}));

  // A paused view (state 2) is not stepped; nor is any view while a wait
  // dialog is open, though the count goes on.
  a->steps.clear();
  b->steps.clear();
  a->state = CMMview::CinePaused;
  ticks(3);  // 10, 11, 12: b would step on 11
  EXPECT_TRUE(a->steps.empty());
  EXPECT_EQ(b->steps, (Ticks{11}));
  a->state = CMMview::CinePlaying;
  {
    CQyUIWaitDialog wait(nullptr, "Reading", FALSE);
    ticks(3);  // 13, 14, 15
  }
  EXPECT_TRUE(a->steps.empty());
  EXPECT_EQ(b->steps, (Ticks{11}));
  tick();  // 16: the count went on (b steps on 17)
  tick();
  EXPECT_EQ(a->steps, (Ticks{16, 17}));
  EXPECT_EQ(b->steps, (Ticks{11, 17}));
}

TEST_F(FrameTimers, OneEntryPerViewAndRestartsCountFromOne) {
  StepView *a = view();
  ASSERT_TRUE(a);
  // Started twice: one entry, the second divisor.
  ASSERT_NE(frame->StartCine(a->m_hWnd, 1), 0u);
  ASSERT_NE(frame->StartCine(a->m_hWnd, 3), 0u);
  ticks(4);
  EXPECT_EQ(a->steps, (Ticks{2}));
  // One stop ends it and the timer.
  EXPECT_TRUE(frame->StopCine(a->m_hWnd));
  EXPECT_FALSE(frame->StopCine(a->m_hWnd));
  EXPECT_FALSE(cineTimerRuns());
  // Started again, the count starts again: steps on its 2nd and 5th tick.
  a->steps.clear();
  g_tick = 0;
  ASSERT_NE(frame->StartCine(a->m_hWnd, 3), 0u);
  ticks(6);
  EXPECT_EQ(a->steps, (Ticks{2, 5}));
}

TEST_F(FrameTimers, CineSpeedStaysWithinOneToSeven) {
  StepView *a = view();
  ASSERT_TRUE(a);
  EXPECT_FALSE(frame->ChangeCineSpeed(a->m_hWnd, -1));  // not playing
  struct Row {
    int32_t start, delta, divisor;
  } rows[] = {{1, -1, 1}, {7, 1, 7}, {3, 1, 4}, {3, -1, 2}, {2, 10, 7}, {6, -10, 1}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.start << " " << r.delta);
    ASSERT_NE(frame->StartCine(a->m_hWnd, r.start), 0u);
    EXPECT_TRUE(frame->ChangeCineSpeed(a->m_hWnd, r.delta));
    EXPECT_TRUE(frame->StopCine(a->m_hWnd));
    // The divisor shows in the ticks stepped: the first step on the first
    // tick the divisor divides (counting from 2).
    g_tick = 0;
    a->steps.clear();
    ASSERT_NE(frame->StartCine(a->m_hWnd, r.start), 0u);
    EXPECT_TRUE(frame->ChangeCineSpeed(a->m_hWnd, r.delta));
    ticks(8);
    ASSERT_FALSE(a->steps.empty());
    EXPECT_EQ(a->steps[0], r.divisor == 1 ? 1u : uint32_t(r.divisor - 1));
    EXPECT_TRUE(frame->StopCine(a->m_hWnd));
  }
}

TEST_F(FrameTimers, AStepThatStopsOrClosesAnotherViewSkipsIt) {
  StepView *first = view(), *second = view(), *third = view();
  ASSERT_TRUE(first && second && third);
  // Started last, stepped first.
  ASSERT_NE(frame->StartCine(third->m_hWnd, 1), 0u);
  ASSERT_NE(frame->StartCine(second->m_hWnd, 1), 0u);
  ASSERT_NE(frame->StartCine(first->m_hWnd, 1), 0u);
  first->onStep = [&] {
    frame->StopCine(second->m_hWnd);
    frame->StopCine(first->m_hWnd);  // and itself
  };
  tick();
  EXPECT_EQ(first->steps, (Ticks{1}));
  EXPECT_TRUE(second->steps.empty());
  EXPECT_EQ(third->steps, (Ticks{1}));
  // A window closed without stopping its cine is dropped from the list,
  // and with the last entry the timer ends.
  HWND gone = third->m_hWnd;
  ::DestroyWindow(gone);
  tick();
  tick();
  EXPECT_FALSE(frame->StopCine(gone));
  EXPECT_FALSE(cineTimerRuns());
}

TEST_F(FrameTimers, ASlowStepDropsTheTicksThatPiledUp) {
  StepView *a = view(), *b = view();
  ASSERT_TRUE(a && b);
  ASSERT_NE(frame->StartCine(a->m_hWnd, 1), 0u);
  ASSERT_NE(frame->StartCine(b->m_hWnd, 1), 0u);
  // Each step of b takes ten periods: ticks are due again when it returns.
  b->onStep = [] { harness::advance(10 * QyGetCinePeriod()); };
  tick();
  tick();
  EXPECT_EQ(a->steps, (Ticks{1, 2}));
  EXPECT_EQ(b->steps, (Ticks{1, 2}));
}

// --- activity --------------------------------------------------------------------------------

struct Loading {
  std::vector<CWnd *> loading;
  std::vector<std::pair<CWnd *, int32_t>> progress;
} g_loading;

TEST_F(FrameTimers, BlinkAndIconAnimationEndOnIdleLeavingNoIcon) {
  g_loading = Loading{};
  QyActivityHooks hooks;
  hooks.isFrameLoading = [](CWnd *w) {
    for (CWnd *l : g_loading.loading)
      if (l == w) return true;
    return false;
  };
  hooks.setProgressActive = [](CWnd *w, int32_t state) {
    g_loading.progress.push_back({w, state});
  };
  QySetActivityHooks(hooks);
  CWnd one, two;
  ASSERT_TRUE(one.Attach(harness::make("One", WS_POPUP | WS_CAPTION, 0, 0, 80, 60)));
  ASSERT_TRUE(two.Attach(harness::make("Two", WS_POPUP | WS_CAPTION, 0, 0, 80, 60)));
  HICON own = ::LoadIconA(nullptr, IDI_APPLICATION);
  one.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(own));
  auto smallIcon = [](CWnd &w) {
    return reinterpret_cast<HICON>(w.SendMessage(WM_GETICON, ICON_SMALL, 0));
  };
  CStatusBar *status = frame->GetStatusBar();
  auto indicator = [&] {
    return reinterpret_cast<HICON>(status->SendMessage(SB_GETICON, CMMstatusBar::kIndicatorPane));
  };
  const UINT state = MMgetPixelReadStateMessage();
  // With the strips in the resource libraries the icon turns while loading.
  const bool strip = ::FindResourceA(AfxFindResourceHandle(MAKEINTRESOURCEA(6297), RT_BITMAP),
                                     MAKEINTRESOURCEA(6297), RT_BITMAP) != nullptr;
  // Counted once the status bar has made its two state icons.
  LONG iconsBefore = -1;

  // Not loading: no animation.
  frame->SetAnimatedFrame(&one, false);
  EXPECT_EQ(frame->GetAnimatedFrame(), nullptr);
  for (int load = 0; load < 101; ++load) {
    SCOPED_TRACE(load);
    if (load == 1) iconsBefore = GdiLiveIcons();
    g_loading.loading = {&one, &two};
    frame->SendMessage(state, 1, 0);
    frame->SetAnimatedFrame(&one, load % 2 != 0);
    ASSERT_EQ(frame->GetAnimatedFrame(), &one);
    harness::advance(350);
    harness::pump();
    EXPECT_NE(indicator(), nullptr);
    if (strip) {
      EXPECT_NE(smallIcon(one), own);
    }
    if (load % 10 == 0) {
      // Another window takes the animation over; the first gets its icon back.
      frame->SetAnimatedFrame(&two, true);
      EXPECT_EQ(smallIcon(one), own);
      ASSERT_EQ(frame->GetAnimatedFrame(), &two);
      harness::advance(350);
      harness::pump();
      // Idle while two still reads: its animation goes on.
      frame->SendMessage(state, 0, 0);
      EXPECT_EQ(frame->GetAnimatedFrame(), &two);
      g_loading.loading.clear();
      frame->SendMessage(state, 0, 0);
      EXPECT_EQ(frame->GetAnimatedFrame(), nullptr);
      EXPECT_EQ(smallIcon(two), nullptr);
      continue;
    }
    g_loading.loading.clear();
    frame->SendMessage(state, 0, 0);
    EXPECT_EQ(frame->GetAnimatedFrame(), nullptr);
    EXPECT_EQ(smallIcon(one), own);
    EXPECT_EQ(indicator(), nullptr);
    // No blink after idle.
    harness::advance(700);
    harness::pump();
    EXPECT_EQ(indicator(), nullptr);
  }
  // A window that goes (and its object with it) while it animates.
  auto *three = new CWnd;
  ASSERT_TRUE(three->Attach(harness::make("Three", WS_POPUP | WS_CAPTION, 0, 0, 80, 60)));
  g_loading.loading = {three};
  frame->SendMessage(state, 1, 0);
  frame->SetAnimatedFrame(three, false);
  ASSERT_EQ(frame->GetAnimatedFrame(), three);
  harness::advance(350);
  harness::pump();
  ::DestroyWindow(three->Detach());
  delete three;
  harness::advance(350);
  harness::pump();  // under ASan: the object gone is not touched
  EXPECT_EQ(frame->GetAnimatedFrame(), nullptr);
  g_loading.loading.clear();
  frame->SendMessage(state, 0, 0);
  EXPECT_EQ(GdiLiveIcons(), iconsBefore);
  // The views heard of the display starting and ending in turn.
  ASSERT_GE(g_loading.progress.size(), 2u);
  EXPECT_EQ(g_loading.progress[0], std::make_pair(static_cast<CWnd *>(&one), int32_t{1}));
  ::DestroyWindow(one.Detach());
  ::DestroyWindow(two.Detach());
  QySetActivityHooks(QyActivityHooks{});
}

// --- the reader --------------------------------------------------------------------------------

// A decoder that counts its reads.
class CountingSource : public CMMframeSource {
 public:
  void AddRef() override { ++refs; }
  void Release() override {
    if (--refs == 0) delete this;
  }
  int32_t GetRefCount() override { return refs; }
  int32_t GetFrameCount() override { return 64; }
  int32_t ReadFrame(int32_t, void *, int32_t *minimum, int32_t *maximum) override {
    *minimum = 0;
    *maximum = 1;
    std::lock_guard<std::mutex> l(lock);
    ++reads;
    changed.notify_all();
    return 0;
  }
  void Close() override {}
  // Waits (real time) until n reads were made.
  bool waitReads(int n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, limit, [&] { return reads >= n; });
  }
  int count() {
    std::lock_guard<std::mutex> l(lock);
    return reads;
  }
  std::atomic<int32_t> refs{1};

 private:
  std::mutex lock;
  std::condition_variable changed;
  int reads = 0;
};

class FrameReader : public FrameTimers {
 protected:
  void SetUp() override {
    FrameTimers::SetUp();
    source = new CountingSource;
    buffers = new CMMpixelBuffers;
    ASSERT_EQ(buffers->Init(64, 4, 4, 'C', 0, 0, 'C'), 0);
  }
  void TearDown() override {
    MMcancelAllPixelReads();
    FrameTimers::TearDown();  // the reader stops with the frame
    buffers->ReleaseNodeRef();
    source->Release();
  }
  void submit(int32_t frameIndex) {
    ASSERT_NE(MMgetPixelReader().Submit(buffers, frameIndex, source, kKey), 0u);
  }
  static constexpr uint32_t kKey = 77;
  CountingSource *source = nullptr;
  CMMpixelBuffers *buffers = nullptr;
};

TEST_F(FrameReader, MinimisedTheReaderWaitsAndAfterRestoreItReadsWithinTwoSeconds) {
  frame->ShowWindow(SW_SHOW);
  harness::pump();
  // The system's low four bits do not change the command.
  frame->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE | 0x2, 0);
  ASSERT_TRUE(frame->IsIconic());
  submit(0);
  EXPECT_FALSE(source->waitReads(1, 300ms));
  // Still minimised: the restore timer's ticks leave it waiting.
  harness::advance(2000);
  harness::pump();
  EXPECT_FALSE(source->waitReads(1, 200ms));
  frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  ASSERT_FALSE(frame->IsIconic());
  EXPECT_EQ(source->count(), 0);
  harness::advance(2000);
  harness::pump();
  EXPECT_TRUE(source->waitReads(1));
  // Once more: a second minimise pauses again.
  frame->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  submit(1);
  EXPECT_FALSE(source->waitReads(2, 200ms));
  frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  harness::advance(2000);
  harness::pump();
  EXPECT_TRUE(source->waitReads(2));
}

TEST_F(FrameReader, TheReaderRunsWhileAClosingWindowShowsItsDialog) {
  HWND client = frame->m_hWndMDIClient;
  HWND child = harness::make("Series", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, client);
  bool readDuringClose = false;
  // Where the save-on-close question would run its loop, the reader reads.
  harness::handle(child, WM_CLOSE, [&](HWND w, UINT, WPARAM, LPARAM, bool &handled) {
    submit(5);
    readDuringClose = source->waitReads(1);
    ::DestroyWindow(w);
    handled = true;
    return LRESULT{0};
  });
  EXPECT_TRUE(frame->CloseAllAndRefresh(0, false, false));
  EXPECT_TRUE(readDuringClose);
  EXPECT_FALSE(::IsWindow(child));
}

TEST_F(FrameReader, ClosingWhileMinimisedLeavesNoReaderWaiting) {
  frame->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  submit(0);
  HWND window = frame->GetSafeHwnd();
  destroy();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_FALSE(MMgetPixelReader().IsRunning());
  // A new frame's reader is not paused.
  ASSERT_TRUE(create());
  const int before = source->count();
  submit(1);
  EXPECT_TRUE(source->waitReads(before + 1));
}

// --- slideshow and messages ---------------------------------------------------------------------

TEST_F(FrameTimers, TheSlideshowStopsAtItsFirstStep) {
  apptest::Scratch scratch;
  apptest::Hives hives(scratch);
  apptest::Hives::setDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\Study Slideshow", "Enabled",
                           1);
  MMloadSlideshowSettings();
  ASSERT_TRUE(MMgetSlideshowEnabled());
  ASSERT_EQ(frame->PostCreate(), 0);
  frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdDisplayNext);
  // The study list's step answers 0: the slideshow ends there.
  EXPECT_FALSE(frame->IsSlideshowRunning());
  frame->ArmSlideshowTimer();
  EXPECT_FALSE(::KillTimer(frame->m_hWnd, CQyMainFrame::kTimerSlideshow));
  CCmdUI update;
  update.m_nID = CQyMainFrame::kCmdDisplayNext;
  update.DoUpdate(frame, FALSE);  // no crash without an optional mode
  frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdDisplayPrevious);
  EXPECT_FALSE(frame->IsSlideshowRunning());
  MMresetSlideshowSettings();
}

TEST_F(FrameTimers, NewWindowForAViewClosedBeforeTheMessageIsIgnored) {
  HWND client = frame->m_hWndMDIClient;
  HWND child = harness::make("Series", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, client);
  auto *v = new StepView;
  RECT r{0, 0, 40, 40};
  ASSERT_TRUE(
      v->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, r, CWnd::FromHandle(child), 1, nullptr));
  const auto named = reinterpret_cast<WPARAM>(static_cast<CView *>(v));
  frame->PostMessage(MMgetMessage(kMMmsgNewWindow), named, 0);
  ::DestroyWindow(child);  // the view goes with it, before the message arrives
  harness::pump();         // under ASan: the closed view is never touched
  SUCCEED();
}

}  // namespace

namespace {

// Views that note the pseudo-colour messages they receive, by number.
std::vector<int> g_colourViews;

class ColourView : public CView {
 public:
  explicit ColourView(int id) : m_id(id) {}
  void OnDraw(CDC *) override {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == MMgetMessage(kMMmsgPseudoColorChanged)) {
      g_colourViews.push_back(m_id);
      return 0;
    }
    return CView::WindowProc(message, wParam, lParam);
  }

 private:
  int m_id;
};

TEST_F(FrameTimers, PseudoColourChangesReachEveryViewOnlyOnAPaletteDisplay) {
  CWinApp app;
  auto *first = new CMultiDocTemplate(129, RUNTIME_CLASS(CDocument), nullptr, nullptr);
  auto *second = new CMultiDocTemplate(130, RUNTIME_CLASS(CDocument), nullptr, nullptr);
  app.AddDocTemplate(first);
  app.AddDocTemplate(second);
  CDocument a, b, c;
  for (CDocument *d : {&a, &b, &c}) d->m_bAutoDelete = FALSE;
  first->AddDocument(&a);
  first->AddDocument(&b);
  second->AddDocument(&c);
  // Views 1, 2 of a; 3 of b; 4 of c.
  std::vector<HWND> windows;
  const std::pair<int, CDocument *> layout[] = {{1, &a}, {2, &a}, {3, &b}, {4, &c}};
  for (const auto &[id, doc] : layout) {
    auto *v = new ColourView(id);
    RECT r{0, 0, 20, 20};
    ASSERT_TRUE(v->Create(nullptr, "v", WS_CHILD, r, CWnd::FromHandle(host), UINT(id), nullptr));
    doc->AddView(v);
    windows.push_back(v->m_hWnd);
  }
  DISPLAY_CONFIG saved{};
  DisplayGetConfig(&saved);
  for (int bits : {32, 8}) {
    SCOPED_TRACE(bits);
    DISPLAY_CONFIG config = saved;
    config.bitsPerPixel = bits;
    ASSERT_TRUE(DisplayConfigure(&config));
    MMresetPaletteDeviceAnswer();
    g_colourViews.clear();
    frame->SendMessage(MMgetMessage(kMMmsgPseudoColorChanged), 0, 0);
    EXPECT_EQ(g_colourViews, bits == 8 ? (std::vector<int>{1, 2, 3, 4}) : std::vector<int>{});
    // A palette display repaints the active child when asked to realise.
    EXPECT_EQ(frame->SendMessage(WM_QUERYNEWPALETTE), 0);  // no active child
  }
  ASSERT_TRUE(DisplayConfigure(&saved));
  MMresetPaletteDeviceAnswer();
  for (HWND w : windows) ::DestroyWindow(w);
  first->RemoveDocument(&a);
  first->RemoveDocument(&b);
  second->RemoveDocument(&c);
}

TEST_F(FrameTimers, APaletteDisplayRepaintsTheActiveChildWhenAskedToRealise) {
  DISPLAY_CONFIG saved{};
  DisplayGetConfig(&saved);
  DISPLAY_CONFIG config = saved;
  config.bitsPerPixel = 8;
  ASSERT_TRUE(DisplayConfigure(&config));
  MMresetPaletteDeviceAnswer();
  EXPECT_EQ(frame->SendMessage(WM_QUERYNEWPALETTE), 0);  // no child
  auto *child = new CMDIChildWnd;
  ASSERT_TRUE(child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                            CRect(0, 0, 100, 80), frame, nullptr));
  frame->MDIActivate(child);
  ASSERT_EQ(frame->MDIGetActive(), child);
  EXPECT_EQ(frame->SendMessage(WM_QUERYNEWPALETTE), 1);
  ASSERT_TRUE(DisplayConfigure(&saved));
  MMresetPaletteDeviceAnswer();
  EXPECT_EQ(frame->SendMessage(WM_QUERYNEWPALETTE), 0);  // true colour
  child->DestroyWindow();
}

using support::PlainFrame;

TEST_F(FrameTimers, RestoringOrMaximisingTheFrameRestoresScreenMaximisedWindows) {
  frame->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  for (UINT command : {UINT(SC_RESTORE), UINT(SC_MAXIMIZE | 0x3)}) {
    SCOPED_TRACE(command);
    auto *child = new PlainFrame;
    ASSERT_TRUE(child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                              CRect(10, 10, 200, 150), frame, nullptr));
    ASSERT_EQ(child->ScreenMaximize(1), 1);
    ASSERT_TRUE(child->IsScreenMaximized());
    frame->SendMessage(WM_SYSCOMMAND, command, 0);
    EXPECT_FALSE(child->IsScreenMaximized());
    child->DestroyWindow();
    frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

TEST_F(FrameTimers, ATileLayoutMessageTilesTheScreenUnderItsPoint) {
  MMresetTileModes();
  MultiMonSetScreenCount(2);
  RECT second{};
  ASSERT_TRUE(MultiMonGetScreenRect(1, &second));
  // On the border between the two screens: the higher one.
  const struct {
    int x;
    int32_t screen;
  } rows[] = {{second.left, 1}, {second.left + 10, 1}, {second.left - 10, 0}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.x);
    MMresetTileModes();
    frame->SendMessage(MMgetMessage(kMMmsgTileModeCustomSet), MAKEWPARAM(3, 2),
                       MAKELPARAM(r.x, 10));
    int32_t columns = 0, rows2 = 0;
    MMgetTileMode(&columns, &rows2, r.screen);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows2, 2);
    MMgetTileMode(&columns, &rows2, 1 - r.screen);
    EXPECT_NE(columns, 3);
  }
  MultiMonSetScreenCount(1);
  MMresetTileModes();
}

}  // namespace
