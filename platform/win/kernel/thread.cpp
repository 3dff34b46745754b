/*
 * Runs each new thread as a detached pthread tied to a kernel object that its handle refers to.
 * _beginthreadex creates the object with two references, trampoline waits out a suspended start
 * and calls the thread's function, and finish records the exit code, wakes waiters and drops the
 * thread's reference. The calls taking a handle look it up under the shared kernel lock, which
 * also guards the object's fields.
 */
#include "platform/win/kernel/thread.h"

#include <limits.h>
#include <pthread.h>

#include <atomic>

#include "platform/win/kernel/kobject.h"

using kernel::Kind;
using kernel::Object;

namespace {

// Starts at 1 because 0 means no id yet here and no owner in a mutex.
std::atomic<DWORD> nextThreadId{1};
thread_local DWORD currentId = 0;
thread_local Object *currentThread = nullptr;

// Marks the thread ended with its code and gives back the running thread's
// hold on its object; the object lives on while handles remain.
void finish(Object *t, unsigned code) {
  std::lock_guard<std::mutex> g(kernel::lock());
  // Mutexes are given up and the end is announced under one hold of the lock, so a waiter sees
  // both together. The release comes last, as it may free t.
  kernel::abandonMutexes(t->threadId);
  t->exitCode = code;
  t->exited = true;
  kernel::changed().notify_all();
  kernel::release(t);
}

void *trampoline(void *p) {
  auto *t = static_cast<Object *>(p);
  unsigned (*start)(void *);
  void *arg;
  {
    std::unique_lock<std::mutex> g(kernel::lock());
    // Adopts the id chosen by the creator, so GetCurrentThreadId agrees with the id the creator
    // received.
    currentId = t->threadId;
    currentThread = t;
    // A suspended thread sleeps here until ResumeThread brings the count to 0; otherwise the wait
    // returns at once.
    kernel::changed().wait(g, [t] { return t->suspendCount == 0; });
    start = t->start;
    arg = t->arg;
  }
  unsigned code = start(arg);
  currentThread = nullptr;
  finish(t, code);
  return nullptr;
}

}  // namespace

DWORD GetCurrentThreadId(void) {
  // A thread not started through _beginthreadex gets its id on its first call.
  if (currentId == 0) currentId = nextThreadId.fetch_add(1);
  return currentId;
}

uintptr_t _beginthreadex(void *, unsigned stackSize, KernelThreadStart start, void *arg, unsigned initFlag,
                         unsigned *threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Object *t;
  {
    std::lock_guard<std::mutex> g(kernel::lock());
    t = kernel::create(Kind::Thread);
    if (!t) return 0;
    t->refs = 2;  // the caller's handle and the running thread
    t->start = start;
    t->arg = arg;
    t->suspendCount = (initFlag & CREATE_SUSPENDED) ? 1 : 0;
    t->threadId = nextThreadId.fetch_add(1);
  }
  // Written before the thread starts, so start can already read it.
  if (threadId) *threadId = t->threadId;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Sizes below the system's minimum are raised to it, since pthreads would refuse them; 0 keeps
  // the default size.
  if (stackSize > 0) pthread_attr_setstacksize(&attr, stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize);
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, trampoline, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::lock_guard<std::mutex> g(kernel::lock());
    // The thread never ran and will not drop its reference, so the count is set to 1 for the
    // release to free the object.
    t->refs = 1;
    kernel::release(t);
    SetLastError(KernelErrorFromErrno(rc));
    return 0;
  }
  return reinterpret_cast<uintptr_t>(t);
}

void _endthreadex(unsigned exitCode) {
  if (Object *t = currentThread) {
    currentThread = nullptr;
    // pthread_exit never returns to trampoline, so the object must be finished here.
    finish(t, exitCode);
  }
  pthread_exit(nullptr);
}

DWORD ResumeThread(HANDLE thread) {
  static const Kind kind = Kind::Thread;
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *t = kernel::lookup(thread, &kind);
  if (!t) return static_cast<DWORD>(-1);
  DWORD previous = t->suspendCount;
  // Only the step from 1 to 0 wakes the thread; resuming a running one changes nothing and returns
  // 0.
  if (previous > 0 && --t->suspendCount == 0) kernel::changed().notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  static const Kind kind = Kind::Thread;
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *t = kernel::lookup(thread, &kind);
  if (!t || !exitCode) return FALSE;
  *exitCode = t->exited ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  static const Kind kind = Kind::Thread;
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *t = kernel::lookup(thread, &kind);
  if (!t) return FALSE;
  t->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  static const Kind kind = Kind::Thread;
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *t = kernel::lookup(thread, &kind);
  // An invalid handle yields a value outside the normal priorities, because 0 is itself a valid
  // priority.
  return t ? t->priority : THREAD_PRIORITY_ERROR_RETURN;
}
