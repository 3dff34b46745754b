/*
 * Exercises events, semaphores, mutexes, critical sections, interlocked operations, threads and
 * the tick clock. Helper threads get a pointer to a local of the test or a handle it owns, so the
 * test has to wait for the thread, or for an event it sets, before letting go of them. Waits with
 * a timeout of 0 poll a state without blocking, while the limits of several seconds keep a failed
 * hand-over from hanging the run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/win/kernel/sync.h"
#include "platform/win/kernel/thread.h"

namespace {

// _beginthreadex returns the handle as an integer, 0 on failure, which the cast turns into the
// nullptr the tests check for. The caller has to close the handle.
HANDLE startThread(unsigned (*fn)(void *), void *arg, unsigned flags = 0, unsigned *id = nullptr) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, fn, arg, flags, id));
}

}  // namespace

TEST(KernelSync, EventsAutoAndManualReset) {
  HANDLE autoEv = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE manualEv = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(autoEv, nullptr);
  ASSERT_NE(manualEv, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(autoEv));
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);  // consumed by the wait
  EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_OBJECT_0);  // stays set
  EXPECT_TRUE(ResetEvent(manualEv));
  EXPECT_EQ(WaitForSingleObject(manualEv, 0), WAIT_TIMEOUT);

  DWORD t0 = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(manualEv, 30), WAIT_TIMEOUT);
  // One millisecond of slack, since the clock counts whole ticks. The unsigned difference stays
  // right even if the counter wraps between the readings.
  EXPECT_GE(GetTickCount() - t0, 29u);

  EXPECT_TRUE(CloseHandle(autoEv));
  EXPECT_TRUE(CloseHandle(manualEv));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  // Named objects would be cross-process; they are not offered.
  EXPECT_EQ(CreateEvent(nullptr, FALSE, FALSE, "x_lock"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(KernelSync, SemaphoreCountsAndMaximum) {
  // An initial count of 3 above the maximum of 2 is refused.
  EXPECT_EQ(CreateSemaphore(nullptr, 3, 2, nullptr), nullptr);
  HANDLE sem = CreateSemaphore(nullptr, 0, 2, nullptr);
  ASSERT_NE(sem, nullptr);
  LONG prev = -1;
  EXPECT_TRUE(ReleaseSemaphore(sem, 2, &prev));
  EXPECT_EQ(prev, 0);
  // The count already stands at 2, so one more would pass the maximum. The refused release changes
  // nothing: exactly two waits succeed below.
  EXPECT_FALSE(ReleaseSemaphore(sem, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
  CloseHandle(sem);
}

TEST(KernelSync, MutexIsRecursiveAndOwned) {
  HANDLE mx = CreateMutex(nullptr, TRUE, nullptr);
  ASSERT_NE(mx, nullptr);
  // Creation with TRUE took the first level and this wait takes a second, so two releases are
  // needed before another thread can get in.
  EXPECT_EQ(WaitForSingleObject(mx, 0), WAIT_OBJECT_0);  // owner re-enters
  struct Probe {
    HANDLE mx;
    DWORD waitResult;
    BOOL released;
  } probe{mx, 0, TRUE};
  HANDLE t = startThread(
      [](void *p) -> unsigned {
        auto *pr = static_cast<Probe *>(p);
        pr->released = ReleaseMutex(pr->mx);  // not the owner
        pr->waitResult = WaitForSingleObject(pr->mx, 5000);
        ReleaseMutex(pr->mx);
        return 0;
      },
      &probe);
  ASSERT_NE(t, nullptr);
  // Gives the thread time to try its release while this thread still owns the mutex.
  Sleep(20);
  EXPECT_TRUE(ReleaseMutex(mx));
  EXPECT_TRUE(ReleaseMutex(mx));  // second level: now free
  // This thread owns no level any more, whether the mutex is free or the helper has it, so a third
  // release is refused.
  EXPECT_FALSE(ReleaseMutex(mx));
  // The probe may be read only after the thread has ended.
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_FALSE(probe.released);
  EXPECT_EQ(probe.waitResult, WAIT_OBJECT_0);
  CloseHandle(t);
  CloseHandle(mx);
}

// A mutex whose owner ends without releasing it is handed on, flagged.
TEST(KernelSync, MutexOfAnEndedThreadIsAbandoned) {
  HANDLE mx = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE t = startThread(
      [](void *p) -> unsigned {
        WaitForSingleObject(static_cast<HANDLE>(p), 0);
        return 0;
      },
      mx);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  // An abandoned wait still grants ownership, so it is paired with a release like any other.
  EXPECT_EQ(WaitForSingleObject(mx, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mx));
  EXPECT_EQ(WaitForSingleObject(mx, 0), WAIT_OBJECT_0);  // an ordinary mutex again
  EXPECT_TRUE(ReleaseMutex(mx));
  CloseHandle(t);
  CloseHandle(mx);
}

TEST(KernelSync, CriticalSectionSerialisesAndReenters) {
  struct Shared {
    CRITICAL_SECTION cs;
    long counter = 0;
  } sh;
  InitializeCriticalSection(&sh.cs);
  EnterCriticalSection(&sh.cs);
  EXPECT_TRUE(TryEnterCriticalSection(&sh.cs));  // same thread re-enters
  LeaveCriticalSection(&sh.cs);
  LeaveCriticalSection(&sh.cs);
  auto body = [](void *p) -> unsigned {
    auto *s = static_cast<Shared *>(p);
    for (int i = 0; i < 10000; ++i) {
      EnterCriticalSection(&s->cs);
      // Read and write are separate steps, so without the lock two threads could store the same
      // value and lose a count. With it, 4 threads * 10000 rounds give exactly 40000.
      long v = s->counter;
      s->counter = v + 1;
      LeaveCriticalSection(&s->cs);
    }
    return 0;
  };
  HANDLE th[4];
  for (HANDLE &h : th) h = startThread(body, &sh);
  // All four threads must be done before the counter is read and the section deleted.
  EXPECT_EQ(WaitForMultipleObjects(4, th, TRUE, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(sh.counter, 40000);
  for (HANDLE h : th) CloseHandle(h);
  DeleteCriticalSection(&sh.cs);

  volatile LONG v = 5;
  // Increment and decrement return the new value; both exchanges return the old one. Comparing 9
  // with 8 stores nothing, and only the match with 9 stores 1.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
}

TEST(KernelSync, WaitAnyReportsTheFirstSignalledIndex) {
  HANDLE ev[3];
  for (HANDLE &h : ev) h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  SetEvent(ev[2]);
  SetEvent(ev[1]);
  // The lowest index wins, not the event set first. Only the reported auto-reset event is
  // consumed, so the next wait finds index 2 and the third finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_TIMEOUT);
  // Wait-all takes nothing until every object is ready.
  SetEvent(ev[0]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(ev[0], 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(0, ev, FALSE, 0), WAIT_FAILED);
  for (HANDLE h : ev) CloseHandle(h);
}

TEST(KernelThread, ExitCodesSuspendAndEndThread) {
  unsigned id = 0;
  std::atomic<DWORD> seenId{0};
  HANDLE t = startThread(
      [](void *p) -> unsigned {
        static_cast<std::atomic<DWORD> *>(p)->store(GetCurrentThreadId());
        return 42;
      },
      &seenId, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  DWORD code = 0;
  Sleep(20);
  EXPECT_EQ(seenId.load(), 0u);  // still suspended
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // ResumeThread returns the suspend count before the call: 1 means that the thread runs now.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(seenId.load(), id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_TRUE(CloseHandle(t));

  t = startThread(
      [](void *) -> unsigned {
        // _endthreadex does not return, so the lambda needs no return statement; 7 becomes the
        // exit code.
        _endthreadex(7);
      },
      nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  // The thread has ended, but its open handle still accepts and reports a priority.
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_BELOW_NORMAL);
  CloseHandle(t);
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
}

TEST(KernelThread, HandleClosedWhileRunningIsSafe) {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE pair[2] = {go, done};
  HANDLE t = startThread(
      [](void *p) -> unsigned {
        auto *h = static_cast<HANDLE *>(p);
        WaitForSingleObject(h[0], INFINITE);
        SetEvent(h[1]);
        return 0;
      },
      pair);
  ASSERT_NE(t, nullptr);
  // Closing the handle does not stop the thread. It cannot have finished yet, because go is set
  // only afterwards, and done stands in for the wait on the closed handle.
  EXPECT_TRUE(CloseHandle(t));
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
  // Leaves the thread time to return from SetEvent before the events are closed.
  Sleep(10);
  CloseHandle(go);
  CloseHandle(done);
}

TEST(KernelTime, TickCountAdvancesWithSleep) {
  ULONGLONG t0 = GetTickCount64();
  Sleep(25);
  ULONGLONG t1 = GetTickCount64();
  // Again one tick of slack below the 25 ms asked for; the upper bound is wide, so a busy machine
  // does not fail the test.
  EXPECT_GE(t1 - t0, 24u);
  EXPECT_LT(t1 - t0, 5000u);
  Sleep(0);
}
