/*
 * Turns a variable's name into its code and a code into its descriptor, using the compiled-in
 * tables. Descriptors come back through one shared object, so a caller has to copy the result
 * before the next look-up.
 */
#include "objects/IOcatalogue.h"

#include "objects/IOcatalogueData.h"

namespace {

IoNstruct g_descriptor;
BAnameTable g_names = {0, 0, nullptr};

}  // namespace

int IOgetIoNstruct(int32_t code, IoNstruct** out) {
  if (!out) return -1;
  *out = &g_descriptor;
  g_descriptor = IoNstruct{-1, -1, -1, -1, -1, -1, -1, -1};
  // The halving relies on increasing codes. With no entries hi starts at -1 and the loop is
  // skipped.
  int32_t lo = 0, hi = IOcatalogueEntryCount - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = IOcatalogueEntries[mid].code;
    if (c == code) {
      g_descriptor = IOcatalogueEntries[mid].descriptor;
      return 0;
    }
    if (c < code)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

int32_t IOgetIoNcode(const char* name) {
  if (!name) return -1;
  if (!g_names.entries) {
    g_names.count = IOnameEntryCount;
    g_names.entries = IOnameEntries;
  }
  return BAnameTableFindCode(&g_names, name);
}
