// What the LUT resizers share: operands, the parameter record, the full
// zoomed image and its window, the clamped LUT look-up and the typed stores.
// Included by kernel sources only.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gp/GPdispatch.h"

class GParray;
struct GPopNode;

struct GPkLutWork {
  GParray* lut = nullptr;
  GParray* src = nullptr;  // read: the source or its contiguous copy
  GParray* dst = nullptr;  // written: the destination or its stand-in
  GParray* out = nullptr;  // the destination the kernel was given
  GParray* rec = nullptr;
  GParray* lutCopy = nullptr;
  GParray* srcCopy = nullptr;
  GParray* dstCopy = nullptr;
  const uint8_t* lutData = nullptr;
  // Row starts, in memory the opener's thread keeps for its next call.
  const uint8_t** srcRows = nullptr;
  uint8_t** dstRows = nullptr;
  int64_t srcW = 1, srcH = 1, dstW = 1, dstH = 1, N = 1;
  int32_t offset = 0;
  int64_t FW = 1, FH = 1, X0 = 0, Y0 = 0;

  GPkLutWork() = default;
  GPkLutWork(const GPkLutWork&) = delete;
  GPkLutWork& operator=(const GPkLutWork&) = delete;
  ~GPkLutWork();
  // Writes a stand-in back when st is 0, frees the copies; returns the status.
  int finish(int st);
};

// Fetches and checks the operands (LUT, source, record when withRecord,
// destination), derives the full image and window, and builds the row
// pointers. Everything is checked before a table is read or an element
// written: -127, -111, -287, -159, -239.
int GPkLutOpen(GPopNode* op, bool withRecord, int lutWidth, int srcWidth, int dstWidth,
               GPkLutWork& w);

namespace gplut {

template <class T> inline T ld(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Sample x of a source row, widened.
template <class S> inline int32_t sample(const uint8_t* row, int64_t x) {
  return int32_t(ld<S>(row + x * int64_t(sizeof(S))));
}

// Stores LUT entry i (clamped to the table) as element x of a row: copied,
// zero-extended or its low bits kept.
template <class Lt, class Dt> inline void put(uint8_t* row, int64_t x, const uint8_t* lut,
                                              int64_t N, int64_t i) {
  if (i < 0) i = 0;
  if (i > N - 1) i = N - 1;
  const Dt v = Dt(ld<Lt>(lut + i * int64_t(sizeof(Lt))));
  std::memcpy(row + x * int64_t(sizeof(Dt)), &v, sizeof(Dt));
}

// The sixteen instantiations of a kernel template K<Lt, St, Dt>, in
// kernel-table order: entry = 8 x LUT + 2 x source + destination.
template <template <class, class, class> class K> constexpr std::array<GPkernel, 16> table() {
  return {&K<uint8_t, int16_t, uint8_t>::run,   &K<uint8_t, int16_t, uint32_t>::run,
          &K<uint8_t, uint16_t, uint8_t>::run,  &K<uint8_t, uint16_t, uint32_t>::run,
          &K<uint8_t, int8_t, uint8_t>::run,    &K<uint8_t, int8_t, uint32_t>::run,
          &K<uint8_t, uint8_t, uint8_t>::run,   &K<uint8_t, uint8_t, uint32_t>::run,
          &K<uint32_t, int16_t, uint8_t>::run,  &K<uint32_t, int16_t, uint32_t>::run,
          &K<uint32_t, uint16_t, uint8_t>::run, &K<uint32_t, uint16_t, uint32_t>::run,
          &K<uint32_t, int8_t, uint8_t>::run,   &K<uint32_t, int8_t, uint32_t>::run,
          &K<uint32_t, uint8_t, uint8_t>::run,  &K<uint32_t, uint8_t, uint32_t>::run};
}

}  // namespace gplut
