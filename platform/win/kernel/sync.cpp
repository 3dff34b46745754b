/*
 * Keeps events, semaphores, mutexes and threads as reference-counted objects in one registry,
 * guarded by one process-wide mutex. A handle is the object's address and is accepted only while
 * the registry holds it. Waits sleep on a single condition variable: a call that may satisfy a
 * wait changes the object under the lock and wakes all waiters, which test their own objects again
 * with ready() and claim them with acquire(). The functions create, lookup, release and
 * abandonMutexes expect the caller to hold the lock already. Critical sections, sleeping, tick
 * counts and the interlocked calls work without this shared state.
 */
#include "platform/win/kernel/sync.h"

#include <sched.h>
#include <time.h>

#include <chrono>
#include <new>
#include <unordered_set>

#include "platform/win/kernel/kobject.h"
#include "platform/win/kernel/thread.h"

namespace kernel {

namespace {
constexpr uint32_t kMagic = 0x4B4F424Au;

// The registry of existing objects. Like the lock and the condition variable below, it is never
// deleted, so threads still running at exit can use it.
std::unordered_set<Object *> &live() {
  static auto *set = new std::unordered_set<Object *>();
  return *set;
}
}  // namespace

std::mutex &lock() {
  static auto *m = new std::mutex();
  return *m;
}

std::condition_variable &changed() {
  static auto *c = new std::condition_variable();
  return *c;
}

// The new object starts with one reference, which belongs to the handle given to the caller.
Object *create(Kind kind) {
  auto *o = new (std::nothrow) Object();
  if (!o) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    live().insert(o);
  } catch (...) {
    // The object is not registered yet, so it is deleted directly and not through release().
    delete o;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  o->magic = kMagic;
  o->kind = kind;
  o->refs = 1;
  return o;
}

// Finds the object of a handle; a null kind accepts any kind.
Object *lookup(HANDLE h, const Kind *kind) {
  auto *o = static_cast<Object *>(h);
  // The registry is asked before o->kind is read, so an unknown or closed handle is compared only
  // as an address and never followed.
  if (!o || !live().count(o) || (kind && o->kind != *kind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}

// Drops one reference. The last one takes the object out of the registry before freeing it, so the
// caller must not use o afterwards.
void release(Object *o) {
  if (--o->refs > 0) return;
  live().erase(o);
  o->magic = 0;
  delete o;
}

// Frees the mutexes a finished thread still owns. The abandoned mark stays until the next owner's
// wait takes it and reports WAIT_ABANDONED.
void abandonMutexes(DWORD threadId) {
  bool any = false;
  for (Object *o : live())
    if (o->kind == Kind::Mutex && o->owner == threadId) {
      o->owner = 0;
      o->recursion = 0;
      o->abandoned = true;
      any = true;
    }
  if (any) changed().notify_all();
}

}  // namespace kernel

using kernel::Kind;
using kernel::Object;

namespace {

bool refuseName(LPCSTR name) {
  // An empty name counts as no name, just like null.
  if (name && *name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return true;
  }
  return false;
}

// Under lock: whether a wait on o by thread self would be satisfied now.
bool ready(const Object *o, DWORD self) {
  switch (o->kind) {
    case Kind::Event: return o->signaled;
    case Kind::Semaphore: return o->count > 0;
    // The owner passes again without blocking. Owner 0 means free, which works because thread ids
    // start at 1.
    case Kind::Mutex: return o->owner == 0 || o->owner == self;
    case Kind::Thread: return o->exited;
  }
  return false;
}

// Under lock: the side effect of a satisfied wait; true when it took over an
// abandoned mutex.
bool acquire(Object *o, DWORD self) {
  // Must run under the same hold of the lock as the ready() that allowed it, or another thread
  // could claim the object in between.
  bool abandoned = false;
  switch (o->kind) {
    case Kind::Event:
      // An auto-reset event lets one wait through: the first waiter to get the lock clears it, and
      // the others go back to sleep.
      if (!o->manualReset) o->signaled = false;
      break;
    case Kind::Semaphore: o->count--; break;
    case Kind::Mutex:
      abandoned = o->abandoned;
      o->abandoned = false;
      o->owner = self;
      // Counts nested waits by the owner; each needs its own ReleaseMutex.
      o->recursion++;
      break;
    case Kind::Thread: break;
  }
  return abandoned;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Lets the owning thread enter again, where a normal mutex would deadlock; it must leave as
  // often as it entered.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

// The spin count is ignored.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->mutex); }
void EnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(&cs->mutex); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return pthread_mutex_trylock(&cs->mutex) == 0; }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(&cs->mutex); }

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (refuseName(name)) return nullptr;
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *o = kernel::create(Kind::Event);
  if (!o) return nullptr;
  o->manualReset = manualReset != 0;
  o->signaled = initialState != 0;
  // Win32 callers may look for ERROR_ALREADY_EXISTS even after a successful create, so an older
  // error must not remain.
  SetLastError(ERROR_SUCCESS);
  return o;
}

static BOOL setEventState(HANDLE h, bool state) {
  static const Kind kind = Kind::Event;
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *o = kernel::lookup(h, &kind);
  if (!o) return FALSE;
  o->signaled = state;
  // All waiters are woken because they share one condition variable; waking a single one might
  // pick a thread waiting for another object. A reset satisfies no wait, so it wakes nobody.
  if (state) kernel::changed().notify_all();
  return TRUE;
}

BOOL SetEvent(HANDLE event) { return setEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return setEventState(event, false); }

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  if (refuseName(name)) return nullptr;
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *o = kernel::create(Kind::Semaphore);
  if (!o) return nullptr;
  o->count = initialCount;
  o->maximum = maximumCount;
  SetLastError(ERROR_SUCCESS);
  return o;
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG *previousCount) {
  static const Kind kind = Kind::Semaphore;
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *o = kernel::lookup(semaphore, &kind);
  if (!o) return FALSE;
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Subtracting avoids the overflow that count + releaseCount could cause, as count stays between
  // 0 and maximum. With a maximum of 5 and a count of 3, releasing 3 is refused because only 2
  // fit, and the count stays 3.
  if (releaseCount > o->maximum - o->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = o->count;
  o->count += releaseCount;
  kernel::changed().notify_all();
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  if (refuseName(name)) return nullptr;
  DWORD self = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *o = kernel::create(Kind::Mutex);
  if (!o) return nullptr;
  if (initialOwner) {
    o->owner = self;
    o->recursion = 1;
  }
  SetLastError(ERROR_SUCCESS);
  return o;
}

BOOL ReleaseMutex(HANDLE mutex) {
  static const Kind kind = Kind::Mutex;
  DWORD self = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *o = kernel::lookup(mutex, &kind);
  if (!o) return FALSE;
  // This also refuses a free mutex, since no thread has id 0.
  if (o->owner != self) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // Only the release matching the first wait frees the mutex, so inner releases wake nobody.
  if (--o->recursion == 0) {
    o->owner = 0;
    kernel::changed().notify_all();
  }
  return TRUE;
}

// Tests the objects, sleeps until something changes and tests again, holding the lock except while
// asleep.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const DWORD self = GetCurrentThreadId();
  // Fixed once, so wake-ups meant for other objects do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  Object *objs[MAXIMUM_WAIT_OBJECTS];
  std::unique_lock<std::mutex> g(kernel::lock());
  for (DWORD i = 0; i < count; ++i) {
    objs[i] = kernel::lookup(handles[i], nullptr);
    // No reference has been taken yet, so there is nothing to give back here.
    if (!objs[i]) return WAIT_FAILED;
  }
  // Hold the objects while waiting, so that a handle closed by another
  // thread cannot free an object under us.
  for (DWORD i = 0; i < count; ++i) objs[i]->refs++;
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    if (waitAll) {
      bool all = true;
      // Nothing is claimed until all objects are ready at once, so a thread waiting for two
      // mutexes never holds just one of them through this call.
      for (DWORD i = 0; i < count && all; ++i) all = ready(objs[i], self);
      if (all) {
        bool abandoned = false;
        for (DWORD i = 0; i < count; ++i) abandoned |= acquire(objs[i], self);
        result = abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
        break;
      }
    } else {
      DWORD hit = count;
      // The lowest ready index wins: if objects 1 and 2 of four are ready, only 1 is claimed, and
      // the result is WAIT_OBJECT_0 + 1, or WAIT_ABANDONED + 1 for an abandoned mutex.
      for (DWORD i = 0; i < count && hit == count; ++i)
        if (ready(objs[i], self)) hit = i;
      if (hit < count) {
        result = (acquire(objs[hit], self) ? WAIT_ABANDONED : WAIT_OBJECT_0) + hit;
        break;
      }
    }
    // Comes after the test, so a timeout of 0 still claims an object that is ready.
    if (milliseconds == 0) break;
    if (milliseconds == INFINITE) {
      kernel::changed().wait(g);
    } else if (kernel::changed().wait_until(g, deadline) == std::cv_status::timeout) {
      // One last look: the state may have changed just before the deadline.
      milliseconds = 0;
    }
  }
  // Still under the lock, as release() requires; this frees an object whose handles were closed
  // during the wait.
  for (DWORD i = 0; i < count; ++i) kernel::release(objs[i]);
  return result;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
  std::lock_guard<std::mutex> g(kernel::lock());
  Object *o = kernel::lookup(handle, nullptr);
  if (!o) return FALSE;
  // Gives up only the handle's reference: a running thread keeps its own, and so does a wait in
  // progress.
  kernel::release(o);
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  for (;;) {
    // An infinite sleep repeats chunks of 1000 seconds.
    DWORD chunk = milliseconds == INFINITE ? 1000000u : milliseconds;
    timespec ts{static_cast<time_t>(chunk / 1000), static_cast<long>(chunk % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, so the next
    // call sleeps only for the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
    if (milliseconds != INFINITE) return;
  }
}

ULONGLONG GetTickCount64(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 12 s and 345678901 ns give 12345. The monotonic clock does not jump when the system time is
  // set.
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
}

DWORD GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

// Increment and decrement return the new value, while the exchange calls below return the old one.
LONG InterlockedIncrement(volatile LONG *value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG *value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG *target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(volatile LONG *target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(volatile LONG *target, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the current value into comparand; on a match comparand
  // already equals the old value. Either way it holds what was there before.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
