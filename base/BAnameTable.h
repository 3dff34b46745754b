// Sorted name tables: constant (name, code) lists looked up by name with a
// binary search (sorted in place on the first look-up) and by code linearly.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Marker stored in `sorted` once the entries are in name order.
#define BA_NAME_TABLE_SORTED 0x534F5254u

typedef struct BAnameEntry {
  const char *name;
  int32_t code;
} BAnameEntry;

// Tables are static data, declared unsorted: { 0, count, entries }.
typedef struct BAnameTable {
  uint32_t sorted;
  int32_t count;
  BAnameEntry *entries;
} BAnameTable;

// Code of the entry named `name`; -1 for a null table or name, or no match.
int32_t BAnameTableFindCode(BAnameTable *table, const char *name);

// Name of the first entry (in the table's current order) with `code`; null
// when none.
const char *BAnameTableFindName(BAnameTable *table, int32_t code);

// Entry comparator (arguments point to BAnameEntry): byte-wise as strcmp.
int BAcompareNames(const void *a, const void *b);

#ifdef __cplusplus
}
#endif
