/*
 * Runs BAthread through a small subclass and checks the memory status queries on top of the kernel
 * layer. A Worker gets its settings before Start, because its thread reads them; the result of Run
 * then passes through OnExit to become the exit code. Objects that delete themselves can't be
 * asked whether they are done, so the shared destroyed counter tells the test instead. The last
 * test swaps the kernel32 exports and has to put them back.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "base/BAthread.h"
#include "platform/win/kernel/memstatus.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/thread.h"

namespace {

// Atomic because a worker thread may raise it while the test polls. Stack Workers raise it too, so
// tests compare with an earlier reading, not with zero.
std::atomic<int> destroyed{0};

struct Worker : BAthread {
  int32_t initResult = 0;
  int32_t runResult = 0;
  int32_t exitDelta = 0;
  HANDLE seenHandle = nullptr;
  HANDLE release = nullptr;  // the body waits for it when set
  ~Worker() override { destroyed++; }
  int32_t OnInit() override { return initResult; }
  int32_t OnExit(int32_t r) override { return r + exitDelta; }
  int32_t Run() override {
    if (release) WaitForSingleObject(release, 5000);
    seenHandle = handle;  // must already be stored
    return runResult;
  }
};

}  // namespace

TEST(BAthread, StartRunsBodyAndExitCodeFollowsOnExit) {
  Worker w;
  w.runResult = 40;
  w.exitDelta = 2;
  ASSERT_EQ(w.Start(), 0);
  ASSERT_NE(w.handle, nullptr);
  EXPECT_NE(w.threadId, 0u);
  // The wait must come first: a running thread reports STILL_ACTIVE as its exit code, and w must
  // outlive its thread. Here Run gives 40 and OnExit adds 2, making 42.
  ASSERT_EQ(WaitForSingleObject(w.handle, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(w.handle, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(w.seenHandle, w.handle);
}

TEST(BAthread, OnInitFailureStartsNothing) {
  Worker w;
  w.initResult = 5;
  EXPECT_EQ(w.Start(), 5);
  EXPECT_EQ(w.handle, nullptr);
}

TEST(BAthread, SuspendedStartWaitsForResume) {
  Worker w;
  w.runResult = 3;
  ASSERT_EQ(w.Start(CREATE_SUSPENDED), 0);
  EXPECT_EQ(WaitForSingleObject(w.handle, 20), WAIT_TIMEOUT);
  // ResumeThread returns the previous suspend count, so 1 means this call set the thread running.
  EXPECT_EQ(ResumeThread(w.handle), 1u);
  ASSERT_EQ(WaitForSingleObject(w.handle, 5000), WAIT_OBJECT_0);
}

// The object deletes itself after its body; ASan catches any use after that.
TEST(BAthread, AutoDeleteFreesTheObject) {
  for (int round = 0; round < 20; ++round) {
    int before = destroyed.load();
    auto *w = new Worker();
    EXPECT_EQ(w->SetAutoDelete(1), 0);
    w->runResult = round;
    ASSERT_EQ(w->Start(), 0);
    // Polls for about a second at least. After Start, w may already be deleted, so neither it nor
    // its handle can be used for waiting.
    for (int i = 0; i < 500 && destroyed.load() == before; ++i) Sleep(2);
    EXPECT_EQ(destroyed.load(), before + 1);
  }
  // A thread that finishes at once, with the creator holding a handle of its own.
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  auto *w = new Worker();
  w->SetAutoDelete(1);
  w->release = go;
  int before = destroyed.load();
  ASSERT_EQ(w->Start(), 0);
  // Until this signal the body stays in its wait, so the object is still alive when Start returns.
  SetEvent(go);
  for (int i = 0; i < 500 && destroyed.load() == before; ++i) Sleep(2);
  EXPECT_EQ(destroyed.load(), before + 1);
  CloseHandle(go);
}

TEST(BAthread, MemoryStatus) {
  int32_t percent = -1;
  uint64_t total = 0, avail = 0;
  ASSERT_EQ(BAgetMemoryStatus(&percent, &total, &avail), 1);
  EXPECT_GT(total, 0u);
  EXPECT_LE(avail, total);
  EXPECT_GE(percent, 0);
  EXPECT_LE(percent, 100);
  // The percentage is the available share, rounded down, not the load: 3 of 8 units free gives 37.
  EXPECT_EQ(percent, static_cast<int32_t>(avail * 100 / total));
  int32_t free = BAgetFreeMemoryPercent();
  EXPECT_GE(free, 0);
  EXPECT_LE(free, 100);
}

TEST(BAthread, MemoryStatusWithoutExtendedQuery) {
  HMODULE k = LoadLibraryA("kernel32.dll");  // registers the real table first
  ASSERT_NE(k, nullptr);
  // Without GlobalMemoryStatusEx in the table, the query has to fall back on the older call.
  static const KERNEL_EXPORT legacy[] = {{"GlobalMemoryStatus", KERNEL_PROC(GlobalMemoryStatus)}};
  static const KERNEL_EXPORT full[] = {{"GlobalMemoryStatusEx", KERNEL_PROC(GlobalMemoryStatusEx)},
                                       {"GlobalMemoryStatus", KERNEL_PROC(GlobalMemoryStatus)}};
  ASSERT_TRUE(KernelRegisterModule("kernel32.dll", legacy, 1));
  // Repeated after each change of the table so that the query uses the exports now registered.
  BAmemoryStatusLookup();
  int32_t percent = -1;
  uint64_t total = 0, avail = 0;
  EXPECT_EQ(BAgetMemoryStatus(&percent, &total, &avail), 1);
  EXPECT_GT(total, 0u);
  EXPECT_LE(total, 0xFFFFFFFFu);  // 32-bit counts, high halves zero
  EXPECT_LE(avail, total);
  EXPECT_GE(percent, 0);
  EXPECT_LE(percent, 100);
  // Restores both exports for later tests. The checks since the swap are EXPECTs, so a failed one
  // still gets here.
  ASSERT_TRUE(KernelRegisterModule("kernel32.dll", full, 2));
  BAmemoryStatusLookup();
  FreeLibrary(k);
}
