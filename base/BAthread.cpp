/*
 * Runs an object's Run on a new thread and, separately, reports physical memory. Start calls
 * OnInit on the caller's thread; ThreadProc then calls Run and OnExit on the new one and deletes
 * the object if asked to. The memory functions share one query, which uses the extended system
 * call when the lookup found it and the older one otherwise.
 */
#include "base/BAthread.h"

#include <atomic>
#include <mutex>

#include "platform/win/kernel/memstatus.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/thread.h"

BAthread::BAthread() : handle(nullptr), threadId(0), autoDelete(0) {}

BAthread::~BAthread() {
  // Closing the handle does not stop or wait for the thread.
  if (handle) CloseHandle(handle);
}

int32_t BAthread::OnInit() { return 0; }

int32_t BAthread::OnExit(int32_t runResult) { return runResult; }

int32_t BAthread::SetAutoDelete(int32_t flag) {
  autoDelete = flag;
  return 0;
}

// A non-zero OnInit result cancels the start and is returned as it is. A caller that passes
// CREATE_SUSPENDED must resume the thread itself through handle.
int32_t BAthread::Start(uint32_t creationFlags, uint32_t stackSize, void *security) {
  int32_t rc = OnInit();
  if (rc != 0) return rc;
  unsigned id = 0;
  // Created suspended so that handle and threadId are in place before Run.
  uintptr_t h = _beginthreadex(security, stackSize, &BAthread::ThreadProc, this, creationFlags | CREATE_SUSPENDED, &id);
  // OnInit has already run at this point, and OnExit will not be called.
  if (h == 0) return -1;
  HANDLE local = reinterpret_cast<HANDLE>(h);
  handle = local;
  threadId = id;
  // From here on an auto-deleting object may be gone: touch only locals.
  if (!(creationFlags & CREATE_SUSPENDED)) ResumeThread(local);
  return 0;
}

unsigned BAthread::ThreadProc(void *self) {
  auto *t = static_cast<BAthread *>(self);
  // OnExit receives Run's result and has the last word on the exit code. The code is kept in a
  // local because the object may be deleted before it is used.
  int32_t code = t->OnExit(t->Run());
  if (t->autoDelete) delete t;
  _endthreadex(static_cast<unsigned>(code));
}

namespace {

typedef BOOL (*MemoryStatusEx)(LPMEMORYSTATUSEX);

std::atomic<MemoryStatusEx> statusExFn{nullptr};
std::once_flag lookedUp;

void lookup() {
  MemoryStatusEx found = nullptr;
  if (HMODULE k = LoadLibraryA("kernel32.dll")) {
    found = reinterpret_cast<MemoryStatusEx>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(k, "GlobalMemoryStatusEx")));
    FreeLibrary(k);
  }
  statusExFn.store(found);
}

MemoryStatusEx statusEx() {
  std::call_once(lookedUp, lookup);
  return statusExFn.load();
}

// Both memory functions share the query: 1 with figures, 0 when the
// extended query exists and fails.
int32_t query(int32_t *percent, uint64_t *total, uint64_t *avail) {
  if (MemoryStatusEx fn = statusEx()) {
    MEMORYSTATUSEX ms{};
    // The system call checks this length, so it must be set beforehand.
    ms.dwLength = sizeof ms;
    if (!fn(&ms)) return 0;
    *total = ms.ullTotalPhys;
    *avail = ms.ullAvailPhys;
    *percent = ms.ullTotalPhys ? static_cast<int32_t>(ms.ullAvailPhys * 100u / ms.ullTotalPhys) : 0;
    return 1;
  }
  MEMORYSTATUS ms{};
  ms.dwLength = sizeof ms;
  GlobalMemoryStatus(&ms);
  uint32_t t32 = static_cast<uint32_t>(ms.dwTotalPhys);
  uint32_t a32 = static_cast<uint32_t>(ms.dwAvailPhys);
  *total = t32;
  *avail = a32;
  *percent = t32 ? static_cast<int32_t>(static_cast<double>(a32) * 100.0 / static_cast<double>(t32)) : 0;
  return 1;
}

}  // namespace

extern "C" void BAmemoryStatusLookup(void) {
  // Spends the once flag with an empty call, so that a later query does not repeat the lookup; the
  // lookup itself runs on every call here.
  std::call_once(lookedUp, [] {});
  lookup();
}

extern "C" int32_t BAgetFreeMemoryPercent(void) {
  int32_t percent = 0;
  uint64_t total = 0, avail = 0;
  // 0 can mean a failed query as well as less than one percent free, since the percentage is cut
  // to a whole number.
  if (!query(&percent, &total, &avail) || total == 0) return 0;
  return percent;
}

extern "C" int32_t BAgetMemoryStatus(int32_t *percent, uint64_t *totalBytes, uint64_t *availableBytes) {
  int32_t p = 0;
  uint64_t total = 0, avail = 0;
  // On failure the caller's outputs stay untouched; on success each null pointer is skipped.
  if (!query(&p, &total, &avail)) return 0;
  if (percent) *percent = p;
  if (totalBytes) *totalBytes = total;
  if (availableBytes) *availableBytes = avail;
  return 1;
}
