// Allocation tracking of database records.
#include "Ob_db/Db/DBmemory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "Ob_db/Db/DBstatus.h"

namespace {

struct Entry {
  const DBobject *record;
  std::atomic<int> live;
  time_t registered;
  Entry *next;
};

// One row per object type, 8 chains per row chosen by address bits 8..10.
// Heads are published with release stores so that checks can walk a chain
// without the mutex; entries are never unlinked.
std::atomic<Entry *> gTable[DB_MAX_OBJECT_TYPE + 1][8];

std::mutex gTrackMutex;
std::once_flag gInitOnce;
DBmemoryLevels gLevels = {0, 0, 0, 0};
std::atomic<DBmemoryReleaseHook> gHook{nullptr};

int readLevel(const char *name) {
  const char *v = std::getenv(name);
  return v ? std::atoi(v) : 0;
}

void initOnce() {
  std::fprintf(stderr, "MemoryMutex: %x\n", (unsigned)(uintptr_t)&gTrackMutex);
  for (auto &row : gTable)
    for (auto &head : row) head.store(nullptr, std::memory_order_relaxed);
  gLevels.check = readLevel("MM_LEVEL_MEMORY_CHECK");
  gLevels.abort = readLevel("MM_LEVEL_MEMORY_ABORT");
  gLevels.stats = readLevel("MM_LEVEL_MEMORY_STATS");
  gLevels.free = readLevel("MM_LEVEL_MEMORY_FREE");
  if (gLevels.check > 0) {
    std::fprintf(stderr, "MM_LEVEL_MEMORY_CHECK=%d\n", gLevels.check);
    std::fprintf(stderr, "MM_LEVEL_MEMORY_ABORT=%d\n", gLevels.abort);
    std::fprintf(stderr, "MM_LEVEL_MEMORY_STATS=%d\n", gLevels.stats);
    std::fprintf(stderr, "MM_LEVEL_MEMORY_FREE=%d\n", gLevels.free);
  }
}

std::atomic<Entry *> &chainOf(const DBobject *record, int32_t type) {
  return gTable[type][((uintptr_t)record >> 8) & 7];
}

Entry *findEntry(const DBobject *record, int32_t type) {
  for (Entry *e = chainOf(record, type).load(std::memory_order_acquire); e; e = e->next)
    if (e->record == record) return e;  // newest registration of this address first
  return nullptr;
}

bool typeInRange(const DBobject *record) {
  return record->objectType >= 1 && record->objectType <= DB_MAX_OBJECT_TYPE;
}

}  // namespace

int MemoryMutex(void) {
  // A std::mutex cannot fail to be created, so the first call always succeeds.
  std::call_once(gInitOnce, initOnce);
  return DB_OK;
}

DBmemoryLevels DBmemoryGetLevels(void) {
  MemoryMutex();
  return gLevels;
}

int DBmemoryTrackObject(DBobject *record) {
  MemoryMutex();
  if (gLevels.check == 0 || !record || !typeInRange(record)) return DB_OK;
  Entry *e = new (std::nothrow) Entry;
  if (!e) return DB_OK;
  e->record = record;
  e->live.store(1, std::memory_order_relaxed);
  e->registered = std::time(nullptr);
  std::lock_guard<std::mutex> lock(gTrackMutex);
  std::atomic<Entry *> &head = chainOf(record, record->objectType);
  e->next = head.load(std::memory_order_relaxed);
  head.store(e, std::memory_order_release);
  return DB_OK;
}

int DBmemoryIsAllocated(const DBobject *record) {
  MemoryMutex();
  if (gLevels.check == 0) return 1;
  if (!record) return 0;
  return DBmemoryIsAllocatedAs(record, record->objectType);
}

int DBmemoryIsAllocatedAs(const DBobject *record, int32_t type) {
  MemoryMutex();
  if (gLevels.check == 0) return 1;
  if (!record) return 0;
  if (type < 1 || type > DB_MAX_OBJECT_TYPE) {
    std::fprintf(stderr, "DBmemoryIsAllocated: bad object type: %d\n", type);
    return 0;
  }
  Entry *e = findEntry(record, type);
  if (!e) return 0;
  if (gLevels.free >= 1) return 1;
  return e->live.load(std::memory_order_acquire);
}

void DBmemoryAbortCheck(int severity) {
  MemoryMutex();
  if (gLevels.check == 0 || gLevels.abort >= severity) std::abort();
}

int DBmemoryRelease(DBobject *record) {
  MemoryMutex();
  if (!record) return DB_OK;
  DBmemoryReleaseHook hook = gHook.load();
  if (hook) hook(record);
  // Clearing the live flag lets a second release of this record be caught
  // before it touches freed memory.
  if (gLevels.check != 0 && typeInRange(record)) {
    if (Entry *e = findEntry(record, record->objectType)) e->live.store(0, std::memory_order_release);
  }
  std::free(record);
  return DB_OK;
}

DBmemoryReleaseHook DBmemorySetReleaseHook(DBmemoryReleaseHook hook) { return gHook.exchange(hook); }
