// Timers on the virtual clock: periods, one pending message per timer,
// replacement by id, removal by PeekMessage and KillTimer, procedures.
#include "harness.h"

using namespace harness;

namespace {

class TimerTest : public UserTest {};

std::vector<UINT_PTR> ticks(HWND w) {
  std::vector<UINT_PTR> out;
  MSG m;
  while (PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE)) out.push_back(m.wParam);
  return out;
}

TEST_F(TimerTest, PeriodsCoalesceAndTheSameIdReplaces) {
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(SetTimer(w, 1, 20, nullptr), 1u);
  EXPECT_TRUE(ticks(w).empty());
  advance(19);
  EXPECT_TRUE(ticks(w).empty());
  advance(1);
  EXPECT_EQ(ticks(w), (std::vector<UINT_PTR>{1}));
  // A slow handler: five periods pass, one message waits.
  advance(100);
  EXPECT_EQ(ticks(w), (std::vector<UINT_PTR>{1}));
  EXPECT_TRUE(ticks(w).empty());
  // The next period counts from the retrieval.
  advance(19);
  EXPECT_TRUE(ticks(w).empty());
  advance(1);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_NOREMOVE));  // still there
  // Setting the id again restarts it with the new period.
  EXPECT_EQ(SetTimer(w, 1, 50, nullptr), 1u);
  EXPECT_TRUE(ticks(w).empty());
  advance(49);
  EXPECT_TRUE(ticks(w).empty());
  advance(1);
  EXPECT_EQ(ticks(w), (std::vector<UINT_PTR>{1}));
}

TEST_F(TimerTest, KillTimerDropsThePendingMessageAndWindowsTakeTheirTimers) {
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  SetTimer(w, 1, 10, nullptr);
  SetTimer(w, 2, 10, nullptr);
  advance(10);
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));
  EXPECT_EQ(ticks(w), (std::vector<UINT_PTR>{2}));
  DestroyWindow(w);
  advance(100);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(KillTimer(w, 2));
}

TEST_F(TimerTest, DroppingQueuedTicksOfOneTimer) {
  // The cine tick removes pending messages of its own timer while the first
  // pending one is its own, and stops at another timer's.
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  SetTimer(w, 1, 20, nullptr);
  SetTimer(w, 2, 30, nullptr);
  advance(30);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 1u);
  int dropped = 0;
  while (PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_NOREMOVE) && m.wParam == 1 &&
         PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE))
    ++dropped;
  EXPECT_EQ(dropped, 1);
  ASSERT_TRUE(PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.wParam, 2u);
}

TEST_F(TimerTest, ProceduresAndThreadTimers) {
  static std::vector<std::pair<HWND, UINT_PTR>> called;
  called.clear();
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  TIMERPROC proc = [](HWND h, UINT, UINT_PTR id, DWORD) { called.push_back({h, id}); };
  SetTimer(w, 3, 10, proc);
  UINT_PTR t = SetTimer(nullptr, 0, 15, proc);
  EXPECT_NE(t, 0u);
  EXPECT_NE(SetTimer(nullptr, 0, 15, proc), t);
  KillTimer(nullptr, t + 1);
  advance(15);
  log().clear();
  pump();
  EXPECT_EQ(called.size(), 2u);
  EXPECT_TRUE(log().only({WM_TIMER}).empty());  // the procedure took them
  KillTimer(nullptr, t);
  KillTimer(w, 3);
}

TEST_F(TimerTest, GetMessageJumpsTheVirtualClockToTheNextTimer) {
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  SetTimer(w, 1, 1000, nullptr);
  uint32_t before = display::current().now();
  MSG m;
  ASSERT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(display::current().now() - before, 1000u);
  KillTimer(w, 1);
}

}  // namespace
