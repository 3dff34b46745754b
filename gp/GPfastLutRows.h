// Row steps of the fast lookups, one set per vector level: samples (or
// indices) through a clamped table into destination elements, and the
// nearest-neighbour spread of a looked-up source row. Kernel sources only.
#pragma once

#include <cstdint>

namespace gpfl {

// What a row of samples reads: 16- and 8-bit samples, or 32-bit indices.
enum SrcKind { kS16, kU16, kS8, kU8, kI32 };

template <class St> constexpr int srcKind() {
  if constexpr (sizeof(St) == 4) return kI32;
  else if constexpr (sizeof(St) == 2) return St(-1) < St(0) ? kS16 : kU16;
  else return St(-1) < St(0) ? kS8 : kU8;
}

// Every sample v becomes the entry at i = int32(uint32(clamp(v, smin, smax))
// + off), held inside [0, N-1], stored in the destination's width (low
// bytes kept, or zero-extended). Without a sample clamp (smin, smax the
// 32-bit limits) the sum wraps; with one it can be kept from wrapping.
struct RowArgs {
  const uint8_t* lut = nullptr;
  int64_t N = 1;
  int32_t smin = INT32_MIN, smax = INT32_MAX;
  uint32_t off = 0;
};

using RowFn = void (*)(const RowArgs& a, const uint8_t* src, int64_t n, uint8_t* dst);

// The row step of a level (GP_ISA_*), or null for a level this build lacks
// or a negative one. Widths: table 1, 2 or 4; destination 1, 2 or 4.
RowFn rowFor(int isa, int srcKind, int lutWidth, int dstWidth);

// A level's row step for a source kind and widths: R<St, Tt, Dt>::fn is the
// level's loop. Instantiated by each level's own file with its own R.
template <template <class, class, class> class R, class St, class Tt>
RowFn rowOfDst(int dstWidth) {
  switch (dstWidth) {
    case 1: return R<St, Tt, uint8_t>::fn;
    case 2: return R<St, Tt, uint16_t>::fn;
    case 4: return R<St, Tt, uint32_t>::fn;
    default: return nullptr;
  }
}
template <template <class, class, class> class R, class St>
RowFn rowOfLut(int lutWidth, int dstWidth) {
  switch (lutWidth) {
    case 1: return rowOfDst<R, St, uint8_t>(dstWidth);
    case 2: return rowOfDst<R, St, uint16_t>(dstWidth);
    case 4: return rowOfDst<R, St, uint32_t>(dstWidth);
    default: return nullptr;
  }
}
template <template <class, class, class> class R>
RowFn rowOf(int srcKind, int lutWidth, int dstWidth) {
  switch (srcKind) {
    case kS16: return rowOfLut<R, int16_t>(lutWidth, dstWidth);
    case kU16: return rowOfLut<R, uint16_t>(lutWidth, dstWidth);
    case kS8: return rowOfLut<R, int8_t>(lutWidth, dstWidth);
    case kU8: return rowOfLut<R, uint8_t>(lutWidth, dstWidth);
    case kI32: return rowOfLut<R, int32_t>(lutWidth, dstWidth);
    default: return nullptr;
  }
}

// The sample clamp that keeps sample + off (8- or 16-bit samples of kind)
// from wrapping: the 32-bit sum then saturates, which a table of at most
// 2^31 entries clamps as the 64-bit sum would be.
void noWrapBounds(int srcKind, int32_t off, RowArgs& a);

// dst[x] = t[col[x]] for x in [0, n): col nondecreasing by steps of at most
// one, t readable 16 elements past the last col; ctrl[x] = col[x] -
// col[x - x % 16] (1-byte elements only).
using SpreadFn = void (*)(const uint8_t* t, const int32_t* col, const uint8_t* ctrl, int64_t n,
                          uint8_t* dst);
SpreadFn spreadFor(int isa, int dstWidth);

// Levels built into the library: their row and spread steps.
RowFn rowAvx2(int srcKind, int lutWidth, int dstWidth);
RowFn rowAvx512(int srcKind, int lutWidth, int dstWidth);
SpreadFn spreadAvx2(int dstWidth);
SpreadFn spreadAvx512(int dstWidth);

// Sample bit patterns of an 8- or 16-bit kind: 256 or 65536.
constexpr int64_t valueCount(int srcKind) {
  return srcKind == kS16 || srcKind == kU16 ? 65536 : 256;
}

// Whether a call looking up that many samples pays for the table of every
// sample value (its building grows with the entry width).
constexpr bool valueTablePays(int64_t lookups, int srcKind, int dstWidth) {
  return 4 * lookups >= valueCount(srcKind) * dstWidth;
}

// The table of every sample bit pattern of an 8- or 16-bit kind (entries
// of dstWidth bytes) for the row step's rule, built in runs of constant and
// copied entries. vt holds valueCount(srcKind) * dstWidth bytes.
void valueTable(int srcKind, const RowArgs& a, int lutWidth, int dstWidth, uint8_t* vt);

// Room for a value table on the calling thread, kept from call to call
// (a fresh 64K or 256K block cost page faults every call); null when out of
// memory. Valid until the next request on the same thread.
uint8_t* valueTableRoom(int64_t bytes);

// dst[x] = vt[bits of sample x] for x in [0, n): plain loads, which beat
// vector gathers here.
using TableRowFn = void (*)(const uint8_t* vt, const uint8_t* src, int64_t n, uint8_t* dst);
TableRowFn tableRowFor(int srcKind, int dstWidth);
// dst[x] = vt[bits of sample col[x]].
using TableColsFn = void (*)(const uint8_t* vt, const uint8_t* src, const int32_t* col,
                             int64_t n, uint8_t* dst);
TableColsFn tableColsFor(int srcKind, int dstWidth);

}  // namespace gpfl
