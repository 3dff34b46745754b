// The queue: the order of sent, posted, painted and timer messages; posts
// from other threads; filters; nested loops; WM_QUIT; subclassing;
// registered messages; stale handles; the call-window-return hook.
#include <atomic>
#include <thread>

#include "harness.h"
#include "platform/win/kernel/thread.h"

using namespace harness;

namespace {

using Lines = std::vector<std::string>;

// Exercises the message queue of the test thread through the Win32 calls: windows come from make,
// a lambda given to handle answers one message of one window, and pump dispatches what is waiting.
// Posted messages are fetched by PeekMessageA or GetMessageA and reach the handler through
// DispatchMessageA, while SendMessageA enters it directly. Timers fall due when advance moves the
// clock. Where worker threads post in numbers, the test thread owns the windows and does the
// dispatching, so the handlers run on that thread.
class QueueTest : public UserTest {};

TEST_F(QueueTest, PaintComesAfterPostsAndTimersAfterPaint) {
  HWND w = make("W", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  // Takes the messages of creating and showing the window out of the way, so that the four fetched
  // below come from this test's own steps.
  pump();
  SetTimer(w, 7, 10, nullptr);
  advance(10);  // the timer is due before anything is posted
  InvalidateRect(w, nullptr, FALSE);
  PostMessageA(w, WM_APP, 1, 0);
  PostMessageA(w, WM_APP, 2, 0);
  log().clear();
  MSG m;
  std::vector<UINT> order;
  // The limit of four ends the loop on success; an empty queue ends it earlier, so a missing
  // message shows as a shorter list and not as a hang.
  while (order.size() < 4 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    DispatchMessageA(&m);
  }
  // The timer was due first and the paint was asked for before the posts, yet both posts come
  // first, then the paint, then the timer.
  EXPECT_EQ(order, (std::vector<UINT>{WM_APP, WM_APP, WM_PAINT, WM_TIMER}));
  KillTimer(w, 7);
}

TEST_F(QueueTest, SendIsDirectAndReentrant) {
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  int depth = 0, maxDepth = 0;
  handle(w, WM_APP, [&](HWND h, UINT, WPARAM n, LPARAM, bool &) -> LRESULT {
    maxDepth = std::max(maxDepth, ++depth);
    // Each level sends to itself before it returns. For n = 5 the handler runs with 5, 4, 3, 2, 1
    // and 0, so six calls are open at once; the innermost gives 0 and the five above it add 1
    // each, which makes 5.
    LRESULT r = n ? 1 + SendMessageA(h, WM_APP, n - 1, 0) : 0;
    --depth;
    return r;
  });
  EXPECT_EQ(SendMessageA(w, WM_APP, 5, 0), 5);
  EXPECT_EQ(maxDepth, 6);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_APP, WM_APP, PM_NOREMOVE));  // nothing was queued
}

TEST_F(QueueTest, WorkerPostsArriveInOrderAndSendsAreRefused) {
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<LPARAM>> seen(kThreads);
  // Runs on the test thread, inside DispatchMessageA, so seen needs no lock. The worker's number
  // travels in wParam and its counter in lParam.
  handle(w, WM_APP, [&](HWND, UINT, WPARAM t, LPARAM n, bool &) -> LRESULT {
    seen[t].push_back(n);
    return 0;
  });
  std::atomic<int> refused{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([w, t, &refused] {
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(PostMessageA(w, WM_APP, t, i));
      // The handler also answers 0, so this count alone does not tell a refused send from a
      // delivered one. The size check below does: a delivered send would add -1 and make seen[t]
      // 501 long.
      if (SendMessageA(w, WM_APP, t, -1) == 0) ++refused;
    });
  int got = 0;
  MSG m;
  // GetMessageA waits until something is posted, so the loop keeps pace with the workers and ends
  // after 4 * 500 = 2000 messages. Only WM_APP counts, so another message cannot end it early.
  while (got < kThreads * kEach && GetMessageA(&m, nullptr, 0, 0) > 0) {
    DispatchMessageA(&m);
    if (m.message == WM_APP) ++got;
  }
  for (auto &th : workers) th.join();
  EXPECT_EQ(refused.load(), kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // Posts of different workers may interleave freely, but those of one worker must keep their
    // order. The size is asserted first because the loop below indexes up to kEach - 1.
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

TEST_F(QueueTest, DestroyedWindowsDropTheirPostsAndTheirHandlesStayDead) {
  HWND a = make("A", WS_POPUP, 0, 0, 10, 10);
  HWND b = make("B", WS_POPUP, 0, 0, 10, 10);
  PostMessageA(a, WM_CLOSE, 0, 0);
  PostMessageA(a, WM_CLOSE, 0, 0);  // closed twice, as a picker may be
  PostMessageA(b, WM_APP, 0, 0);
  log().clear();
  pump();
  // The first WM_CLOSE destroys A while the second is still queued, and the second goes with its
  // window. B's post, made last, still arrives.
  EXPECT_EQ(log().only({WM_CLOSE, WM_APP, WM_DESTROY}),
            (Lines{"A:WM_CLOSE", "A:WM_DESTROY", "B:WM_APP"}));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(PostMessageA(a, WM_APP, 0, 0));
  EXPECT_EQ(SendMessageA(a, WM_GETTEXTLENGTH, 0, 0), 0);
  // The refusal must be the same when the post to the dead handle comes from another thread.
  std::thread([a] { EXPECT_FALSE(PostMessageA(a, WM_APP, 0, 0)); }).join();
  // New windows never get an old handle back.
  for (int i = 0; i < 50; ++i) {
    HWND c = make("C", WS_POPUP, 0, 0, 1, 1);
    EXPECT_NE(c, a);
    DestroyWindow(c);
  }
  HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345677));
  EXPECT_FALSE(IsWindow(bogus));
  EXPECT_FALSE(ShowWindow(bogus, SW_SHOW));
  RECT r;
  EXPECT_FALSE(GetWindowRect(bogus, &r));
}

TEST_F(QueueTest, WorkersPostingWhileTheirWindowDiesLoseOnlyTheLatePosts) {
  // A background reader keeps posting results while the user closes the
  // viewer: posts after the destruction fail, none reaches another window.
  HWND target = make("T", WS_POPUP, 0, 0, 10, 10);
  HWND other = make("O", WS_POPUP, 0, 0, 10, 10);
  std::atomic<int> accepted{0}, refused{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([&] {
      // Workers post without pause until stop is set, counting each post by its return value. The
      // counters are atomic because three threads raise them.
      while (!stop.load()) {
        if (PostMessageA(target, WM_APP, 0, 0))
          ++accepted;
        else
          ++refused;
      }
    });
  int delivered = 0, strays = 0;
  // The handlers are set after the workers have started, which loses nothing: posts wait in the
  // queue until this thread dispatches them.
  handle(target, WM_APP, [&](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    ++delivered;
    return 0;
  });
  handle(other, WM_APP, [&](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    ++strays;
    return 0;
  });
  // Waits for 50 deliveries, so that the destruction falls in the middle of the traffic and not
  // before it.
  while (delivered < 50) {
    MSG m;
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  DestroyWindow(target);
  // Windows made while the posts still come get handles of their own.
  for (int i = 0; i < 20; ++i) DestroyWindow(make("N", WS_POPUP, 0, 0, 1, 1));
  while (refused.load() < 200) std::this_thread::yield();
  // Must come before the joins, as the workers' loops end only on this flag.
  stop = true;
  for (auto &th : workers) th.join();
  pump();
  // Not an equality, since posts accepted but still queued at the destruction are dropped. A
  // worker raises accepted only after its post returns, so the two numbers can be compared only
  // once the workers are joined.
  EXPECT_LE(delivered, accepted.load());
  EXPECT_EQ(strays, 0);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

TEST_F(QueueTest, PeekFiltersQuitAndNestedLoops) {
  HWND a = make("A", WS_POPUP, 0, 0, 10, 10);
  HWND child = make("AC", WS_CHILD, 0, 0, 5, 5, a);
  HWND b = make("B", WS_POPUP, 0, 0, 10, 10);
  // Posted in the order b, child, a, thread, so each of the three filtered calls below has to pass
  // over b's message, which stays at the front.
  PostMessageA(b, WM_APP + 1, 0, 0);
  PostMessageA(child, WM_APP + 2, 0, 0);
  PostMessageA(a, WM_USER, 0, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_APP + 3, 0, 0);
  MSG m;
  // A window filter takes its children; a range takes only its messages.
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 2));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  // A window filter of -1 takes only messages that belong to no window, here the one from
  // PostThreadMessageA.
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 3));
  EXPECT_EQ(m.hwnd, nullptr);
  // PM_NOREMOVE leaves the message queued, and the pump below needs it to start b's handler.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));
  // A nested loop inside a handler runs until it posts its own quit.
  std::vector<int> order;
  handle(b, WM_APP + 1, [&](HWND h, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    order.push_back(1);
    PostMessageA(h, WM_APP + 4, 0, 0);
    // The quit is asked for before the inner loop starts, yet WM_APP + 4 is handled first, because
    // WM_QUIT is given out only when no posted message is left. The inner loop consumes the quit,
    // so the outer pump does not see it.
    PostQuitMessage(9);
    MSG inner;
    while (GetMessageA(&inner, nullptr, 0, 0) > 0) DispatchMessageA(&inner);
    EXPECT_EQ(inner.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(inner.wParam, 9u);
    order.push_back(3);
    return 0;
  });
  handle(b, WM_APP + 4, [&](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    order.push_back(2);
    return 0;
  });
  pump();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  PostQuitMessage(4);
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 4u);
  // An invalid window filter gives -1, not 0, which is why the loops here test for a result
  // greater than 0.
  EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345677)), 0, 0), -1);
}

LRESULT superProc(HWND, UINT, WPARAM, LPARAM);
// The procedure that superProc replaced. It is kept outside the test because a plain window
// procedure has no captures to hold it.
WNDPROC previous = nullptr;
std::vector<UINT> subclassed;

// Records each message, answers WM_APP itself with 42 and hands the rest on to previous, which
// must be set before such a message arrives.
LRESULT superProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  subclassed.push_back(msg);
  if (msg == WM_APP) return 42;
  // The value from SetWindowLongPtrA may be a handle and not a callable address, so it has to go
  // through CallWindowProcA.
  return CallWindowProcA(previous, w, msg, wp, lp);
}

TEST_F(QueueTest, SubclassingChainsProcedures) {
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  subclassed.clear();
  previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc)));
  ASSERT_TRUE(previous);
  log().clear();
  EXPECT_EQ(SendMessageA(w, WM_APP, 0, 0), 42);
  EXPECT_EQ(SendMessageA(w, WM_APP + 1, 0, 0), 0);
  EXPECT_EQ(subclassed, (std::vector<UINT>{WM_APP, WM_APP + 1}));
  // The class's own procedure writes the log, so only WM_APP + 1, 0x8001, appears there; WM_APP
  // ended in superProc.
  EXPECT_EQ(log().lines, (Lines{"W:0x8001"}));
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}

TEST_F(QueueTest, RegisteredMessagesAndPointerSizedParameters) {
  UINT a = RegisterWindowMessageA("WM_QYVU_TEST_A");
  UINT b = RegisterWindowMessageA("WM_QYVU_TEST_B");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  // Names that differ only in case share one number.
  EXPECT_EQ(RegisterWindowMessageA("wm_qyvu_test_a"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
  std::thread([a] { EXPECT_EQ(RegisterWindowMessageA("WM_QYVU_TEST_A"), a); }).join();
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  static int object;
  const LPARAM big = reinterpret_cast<LPARAM>(&object);
  // Fills all 64 bits: if a step narrowed it to 32 bits, only 0x90ABCDEF would arrive.
  const WPARAM wide = static_cast<WPARAM>(0x1234567890ABCDEFull);
  PostMessageA(w, a, wide, big);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, w, a, a, PM_REMOVE));
  EXPECT_EQ(m.wParam, wide);
  EXPECT_EQ(m.lParam, big);
  handle(w, a, [&](HWND, UINT, WPARAM wp, LPARAM, bool &) -> LRESULT {
    return static_cast<LRESULT>(wp);
  });
  EXPECT_EQ(SendMessageA(w, a, wide, 0), static_cast<LRESULT>(wide));
}

TEST_F(QueueTest, MessagePosAndTimeAreThoseOfTheMessageRetrieved) {
  HWND w = make("W", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  pump();
  move(10, 20);
  advance(5);
  move(30, 40);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  // Both moves are still queued. The position belongs to the message just fetched, 10, 20,
  // although the pointer already stands at 30, 40.
  EXPECT_EQ(GET_X_LPARAM(GetMessagePos()), 10);
  EXPECT_EQ(GET_Y_LPARAM(GetMessagePos()), 20);
  LONG t1 = GetMessageTime();
  POINT now;
  GetCursorPos(&now);
  EXPECT_EQ(now.x, 30);  // the pointer itself is already further
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_EQ(GET_X_LPARAM(GetMessagePos()), 30);
  EXPECT_EQ(GetMessageTime() - t1, 5);
  (void)w;
}

TEST_F(QueueTest, CallWndProcRetHookSeesSentMessages) {
  // Static because a hook procedure must be a plain function, so its lambda cannot capture.
  // Statics outlive the test, hence the clear below.
  static std::vector<CWPRETSTRUCT> seen;
  static HHOOK hook;
  seen.clear();
  hook = SetWindowsHookExA(
      WH_CALLWNDPROCRET,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        // Copies the structure, as the pointer is good only during the call.
        if (code == HC_ACTION) seen.push_back(*reinterpret_cast<CWPRETSTRUCT *>(lp));
        return CallNextHookEx(hook, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_TRUE(hook);
  EXPECT_EQ(SetWindowsHookExA(
                5 /* WH_CBT */, [](int, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr, 0),
            nullptr);
  HWND w = make("W", WS_POPUP, 0, 0, 10, 10);
  handle(w, WM_INITDIALOG, [](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT { return TRUE; });
  // Drops what the hook recorded while the window was created, so that the count below covers only
  // the two messages that follow.
  seen.clear();
  SendMessageA(w, WM_INITDIALOG, 0, 77);
  PostMessageA(w, WM_APP, 0, 0);
  pump();  // dispatched, not sent: the hook does not see it
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(seen[0].hwnd, w);
  EXPECT_EQ(seen[0].lParam, 77);
  EXPECT_EQ(seen[0].lResult, TRUE);
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  seen.clear();
  SendMessageA(w, WM_INITDIALOG, 0, 0);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
