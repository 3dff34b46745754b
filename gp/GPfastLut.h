// The last step of every LUT resizer: table indices held inside the table,
// the entries looked up and stored as destination elements, a row at a time.
// Prepared once per kernel call; rows may then run on several threads.
#pragma once

#include <cstdint>

#include "gp/GPfastLutRows.h"

struct GPlutTable {
  const uint8_t* lut = nullptr;
  int64_t N = 0;      // entries, at least 1
  int lutWidth = 1;   // 1 or 4 bytes per entry
  int dstWidth = 1;   // 1 or 4 bytes per element: low byte kept or zero-extended
  int isa = -1;       // vector level fixed for the call (-1: the scalar reference)
  void* work = nullptr;  // the fast paths' copy of the table, if any (the thread's)
  gpfl::RowFn row = nullptr;  // the level's row step, chosen once for the call
  gpfl::RowArgs args;         // its table: work or lut

  GPlutTable() = default;
  GPlutTable(const GPlutTable&) = delete;
  GPlutTable& operator=(const GPlutTable&) = delete;
  ~GPlutTable();
};

// pixels: how many elements the call will store (a small call keeps the
// scalar path rather than prepare a fast one). False when out of memory.
bool GPlutTablePrepare(GPlutTable& t, const uint8_t* lut, int64_t N, int lutWidth, int dstWidth,
                       int64_t pixels);

// dst[x] = entry at idx[x] held inside [0, N-1], for x in [0, n).
void GPlutRow(const GPlutTable& t, const int32_t* idx, int64_t n, uint8_t* dst);
