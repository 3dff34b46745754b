// Base of the program's worker threads, and the physical-memory figures that
// decide whether pixel data stays in memory.
#pragma once

#include <stdint.h>

#include "platform/win/types.h"

class BAthread {
 public:
  BAthread();
  virtual ~BAthread();

  // 0 = ready; anything else stops Start, which returns it.
  virtual int32_t OnInit();
  // Run result in, exit code out.
  virtual int32_t OnExit(int32_t runResult);
  // The thread's body; its result is the run result.
  virtual int32_t Run() = 0;

  // 0 when the thread runs (or waits suspended when creationFlags asks for
  // it), -1 when it cannot be created, or OnInit's non-zero result. The
  // handle is stored before the body can run, so an auto-deleting thread
  // never races its own object.
  int32_t Start(uint32_t creationFlags = 0, uint32_t stackSize = 0, void *security = nullptr);
  int32_t SetAutoDelete(int32_t flag);

  HANDLE handle;
  uint32_t threadId;
  int32_t autoDelete;

 private:
  static unsigned ThreadProc(void *self);
  BAthread(const BAthread &) = delete;
  BAthread &operator=(const BAthread &) = delete;
};

extern "C" {
// Available physical memory in percent of the total, 0..100; 0 on failure.
int32_t BAgetFreeMemoryPercent(void);
// Free percentage, total and available physical bytes. 1, or 0 (outputs
// untouched) when the extended query exists and fails.
int32_t BAgetMemoryStatus(int32_t *percent, uint64_t *totalBytes, uint64_t *availableBytes);
// Looks GlobalMemoryStatusEx up in "kernel32.dll" again (done once at start).
void BAmemoryStatusLookup(void);
}
