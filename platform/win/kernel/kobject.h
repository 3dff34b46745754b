// Internal: the waitable kernel objects behind HANDLE values. All object state
// is guarded by one lock and every change is announced on one condition
// variable, which keeps waits on several objects simple and exact.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "platform/win/types.h"

namespace kernel {

enum class Kind { Event, Semaphore, Mutex, Thread };

struct Object {
  uint32_t magic;
  Kind kind;
  int refs;  // open handles plus internal holds (a running thread, a waiter)
  // event
  bool manualReset = false;
  bool signaled = false;
  // semaphore
  LONG count = 0;
  LONG maximum = 0;
  // mutex
  DWORD owner = 0;
  LONG recursion = 0;
  bool abandoned = false;  // its owner ended without releasing it
  // thread
  bool exited = false;
  DWORD exitCode = 0;
  DWORD suspendCount = 0;
  DWORD threadId = 0;
  int priority = 0;
  unsigned (*start)(void *) = nullptr;
  void *arg = nullptr;
};

std::mutex &lock();
std::condition_variable &changed();

// Under lock(): a new object with one reference, registered as a live handle.
Object *create(Kind kind);
// Under lock(): the object when h is a live handle of that kind (any kind
// when kind is null), else null with ERROR_INVALID_HANDLE set.
Object *lookup(HANDLE h, const Kind *kind);
// Under lock(): drops one reference, freeing the object at zero.
void release(Object *o);
// Under lock(): frees the mutexes still owned by an ending thread; their next
// waiter learns it from WAIT_ABANDONED.
void abandonMutexes(DWORD threadId);

}  // namespace kernel
