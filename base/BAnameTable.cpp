#include "base/BAnameTable.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// One lock for every table: sorting happens once per table, so contention
// does not matter, and a look-up never sees a half-sorted table.
std::mutex g_sortLock;

bool isSorted(BAnameTable *table) {
  return std::atomic_ref<uint32_t>(table->sorted).load(std::memory_order_acquire) ==
         BA_NAME_TABLE_SORTED;
}

int32_t entryCount(const BAnameTable *table) {
  return (table->entries && table->count > 0) ? table->count : 0;
}

void sortOnce(BAnameTable *table) {
  if (isSorted(table)) return;
  std::lock_guard<std::mutex> lock(g_sortLock);
  if (isSorted(table)) return;
  int32_t n = entryCount(table);
  if (n > 1) qsort(table->entries, (size_t)n, sizeof(BAnameEntry), BAcompareNames);
  std::atomic_ref<uint32_t>(table->sorted).store(BA_NAME_TABLE_SORTED, std::memory_order_release);
}

int compareText(const char *a, const char *b) {
  return strcmp(a ? a : "", b ? b : "");
}

}  // namespace

extern "C" int BAcompareNames(const void *a, const void *b) {
  return compareText(static_cast<const BAnameEntry *>(a)->name,
                     static_cast<const BAnameEntry *>(b)->name);
}

extern "C" int32_t BAnameTableFindCode(BAnameTable *table, const char *name) {
  if (!table || !name) return -1;
  sortOnce(table);
  int32_t lo = 0, hi = entryCount(table) - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int c = compareText(table->entries[mid].name, name);
    if (c == 0) return table->entries[mid].code;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

extern "C" const char *BAnameTableFindName(BAnameTable *table, int32_t code) {
  if (!table) return nullptr;
  // An unsorted table may be being sorted by another thread: scan under the
  // sort lock so the scan never sees entries move.
  std::unique_lock<std::mutex> lock(g_sortLock, std::defer_lock);
  if (!isSorted(table)) lock.lock();
  int32_t n = entryCount(table);
  for (int32_t i = 0; i < n; ++i)
    if (table->entries[i].code == code) return table->entries[i].name;
  return nullptr;
}
