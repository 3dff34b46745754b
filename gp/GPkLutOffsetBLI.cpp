// "reSizeLutOffsetBLI": integer-weight bilinear resampling onto a window of
// the zoomed image, or the rounded mean of each block when the zoomed image
// is smaller than the source on both axes, then the LUT at value + offset.
#include <algorithm>
#include <memory>
#include <new>
#include <numeric>
#include <type_traits>

#include "gp/GParray.h"
#include "gp/GPfastLut.h"
#include "gp/GPfastRender.h"
#include "gp/GPkLut.h"
#include "gp/GPkLutBLI.h"
#include "gp/GPkScratch.h"
#include "gp/GPkernel.h"

namespace {

using namespace gplut;

// Places n positions on a grid of A >= 2 pixels: lower pixel and phase in
// 1/ph, the last positions weighting the last pixel fully. Holds positions
// [first, first + count), from 0 on.
// Its positions lie in rooms the caller keeps.
struct Axis {
  int32_t* index = nullptr;
  int32_t* phase = nullptr;
  int32_t ph = 1;
  bool build(int64_t n, int64_t A, int64_t first, int64_t count, GPkScratch<int32_t>& indexRoom,
             GPkScratch<int32_t>& phaseRoom) {
    index = indexRoom.get(size_t(count));
    phase = phaseRoom.get(size_t(count));
    if (!index || !phase) return false;
    const int64_t q = n / std::gcd(n, A);
    ph = int32_t(q > 64 ? 64 : q);
    const int64_t s0 = (n / A) / 2;
    for (int64_t e = 0; e < count; ++e) {
      const int64_t k = first + e;
      if (k < s0) {
        index[e] = phase[e] = 0;
      } else {
        const int64_t t = (k - s0) * A;  // 64-bit: (n - 1) x A may pass 2^31
        index[e] = int32_t(t / n);
        phase[e] = int32_t(((t % n) * ph) / n);
      }
      // Lower pixels only grow: those on the last pixel are the trailing ones.
      if (index[e] == A - 1) {
        index[e] = int32_t(A - 2);
        phase[e] = ph;
      }
    }
    return true;
  }
  int32_t bin(int64_t k) const { return index[k] + (phase[k] > ph / 2 ? 1 : 0); }
};

// Weighted sum of two neighbours; a weight of 0 leaves its sample unread
// (a one-sample axis points below its only sample at weight 0).
template <class A, class B> inline int32_t blend(int32_t wa, int32_t wb, A&& a, B&& b) {
  return (wa ? wa * a() : 0) + (wb ? wb * b() : 0);
}

// Holds source rows j and j + 1 in hr[0] and hr[1] for a destination row,
// computing only what the row before did not leave there.
template <class H>
inline void holdRowPair(int32_t j, int64_t& upper, int32_t** hr, H& horizontal) {
  if (j == upper + 1) {
    std::swap(hr[0], hr[1]);
    horizontal(j + 1, hr[1]);
  } else if (j != upper) {
    horizontal(j, hr[0]);
    horizontal(j + 1, hr[1]);
  }
  upper = j;
}

// Plain: the operator without a record, whose first row and first column
// are rounded at their own scale.
// Destination rows [y0, y1); each band holds its own row pair.
template <bool Plain, class Lt, class St, class Dt>
int enlargeRows(GPkLutWork& w, const Axis& cx, const Axis& cy, int64_t y0, int64_t y1) {
  const int64_t W = w.dstW;
  thread_local GPkScratch<int32_t> pairRoom;
  int32_t *pair = pairRoom.get(size_t(2 * W));
  if (!pair) return GP_E_NOMEM;
  const int32_t D = cx.ph * cy.ph, half = D / 2;
  const uint32_t off = uint32_t(w.offset);
  int32_t* hr[2] = {pair, pair + W};
  auto horizontal = [&](int64_t r, int32_t* h) {
    if (r < 0 || r >= w.srcH) return;  // a row of weight 0
    const uint8_t* s = w.srcRows[size_t(r)];
    for (int64_t x = 0; x < W; ++x) {
      const int32_t i = cx.index[x], f = cx.phase[x];
      h[x] = blend(cx.ph - f, f, [&] { return sample<St>(s, i); },
                   [&] { return sample<St>(s, i + 1); });
    }
  };
  int64_t upper = -3;  // source row held in hr[0]
  for (int64_t y = y0; y < y1; ++y) {
    const int32_t j = cy.index[y], g = cy.phase[y];
    holdRowPair(j, upper, hr, horizontal);
    uint8_t* d = w.dstRows[size_t(y)];
    if constexpr (Plain) {
      if (y == 0) {
        const uint8_t* s0 = w.srcRows[0];
        put<Lt, Dt>(d, 0, w.lutData, w.N, sample<St>(s0, 0));
        const int32_t* h0 = j == 0 ? hr[0] : hr[1];  // entry 0 is row 0 (or -1 at weight 0)
        for (int64_t x = 1; x < W; ++x)
          put<Lt, Dt>(d, x, w.lutData, w.N, (h0[x] + cx.ph / 2) / cx.ph);
        continue;
      }
      const int32_t v0 =
          (cy.ph / 2 + blend(cy.ph - g, g, [&] { return sample<St>(w.srcRows[size_t(j)], 0); },
                             [&] { return sample<St>(w.srcRows[size_t(j + 1)], 0); })) /
          cy.ph;
      put<Lt, Dt>(d, 0, w.lutData, w.N, v0);
    }
    for (int64_t x = Plain ? 1 : 0; x < W; ++x) {
      const int32_t v = (half + blend(cy.ph - g, g, [&] { return hr[0][x]; },
                                      [&] { return hr[1][x]; })) / D;
      put<Lt, Dt>(d, x, w.lutData, w.N, int32_t(uint32_t(v) + off));
    }
  }
  return 0;
}

template <bool Plain, class Lt, class St, class Dt>
int enlarge(GPkLutWork& w, const Axis& cx, const Axis& cy) {
  auto band = [&](int64_t y0, int64_t y1) {
    return enlargeRows<Plain, Lt, St, Dt>(w, cx, cy, y0, y1);
  };
  return GPrenderBandsOf(w.dstH, w.dstW * w.dstH, band);
}

// The source columns [c0, c1] and rows [r0, r1] whose bins reach from the
// window's first to its last column and row (-1 where none).
void shrinkSpan(const GPkLutWork& w, const Axis& cx, const Axis& cy, int64_t& c0, int64_t& c1,
                int64_t& r0, int64_t& r1) {
  c0 = c1 = r0 = r1 = -1;
  for (int64_t u = 0; u < w.srcW; ++u) {
    const int64_t b = cx.bin(u);
    if (b == w.X0 && c0 < 0) c0 = u;
    if (b == w.X0 + w.dstW - 1) c1 = u;
  }
  for (int64_t r = 0; r < w.srcH; ++r) {
    const int64_t b = cy.bin(r);
    if (b == w.Y0 && r0 < 0) r0 = r;
    if (b == w.Y0 + w.dstH - 1) r1 = r;
  }
}

template <class Lt, class St, class Dt> int shrink(GPkLutWork& w, const Axis& cx, const Axis& cy) {
  const int64_t W = w.dstW;
  // 64-bit sums: a block of more than 32768 16-bit samples stays exact.
  thread_local GPkScratch<int64_t> sumRoom, countRoom;
  int64_t *sum = sumRoom.get(size_t(W));
  int64_t *count = countRoom.get(size_t(W));
  if (!sum || !count) return GP_E_NOMEM;
  std::fill(sum, sum + W, 0);
  std::fill(count, count + W, 0);
  int64_t c0, c1, r0, r1;
  shrinkSpan(w, cx, cy, c0, c1, r0, r1);
  const uint32_t off = uint32_t(w.offset);
  auto emit = [&](int64_t row) {
    uint8_t* d = w.dstRows[size_t(row)];
    for (int64_t k = 0; k < W; ++k) {
      if (count[k] == 0) continue;  // every element gets a sample; never written empty
      const int64_t v = (sum[k] + count[k] / 2) / count[k];
      put<Lt, Dt>(d, k, w.lutData, w.N, int32_t(uint32_t(uint64_t(v)) + off));
      sum[k] = count[k] = 0;
    }
  };
  if (c0 >= 0 && c1 >= c0 && r0 >= 0 && r1 >= r0) {
    for (int64_t r = r0; r <= r1; ++r) {
      if (r > r0 && cy.bin(r) != cy.bin(r - 1)) emit(cy.bin(r - 1) - w.Y0);
      const uint8_t* s = w.srcRows[size_t(r)];
      for (int64_t u = c0; u <= c1; ++u) {
        const int64_t k = cx.bin(u) - w.X0;
        sum[k] += sample<St>(s, u);
        ++count[k];
      }
    }
    emit(cy.bin(r1) - w.Y0);
  }
  return 0;
}

// ---- The fast path: the same sums, row steps of the vector level, the
// table stage shared with the other resizers.

// Work rows kept by each thread from call to call.
thread_local GPkScratch<int32_t> scratch;
thread_local GPkScratch<int16_t> scratch16;
// A row sink's block starts on a cache line.
constexpr size_t kBlockAlign = 64;

void horizontalPortable(const int16_t* s, int64_t, const GPbliRow& r, bool uns, int32_t* h) {
  const int32_t* idx = r.idx;
  const int32_t* phase = r.phase;
  const int32_t ph = r.ph;
  const int64_t n = r.n;
  if (uns) {
    const uint16_t* u = reinterpret_cast<const uint16_t*>(s);
    for (int64_t x = 0; x < n; ++x) {
      const int32_t i = idx[x], f = phase[x];
      h[x] = (ph - f) * int32_t(u[i]) + f * int32_t(u[i + 1]);
    }
  } else {
    for (int64_t x = 0; x < n; ++x) {
      const int32_t i = idx[x], f = phase[x];
      h[x] = (ph - f) * int32_t(s[i]) + f * int32_t(s[i + 1]);
    }
  }
}

void verticalPortable(const int32_t* h0, const int32_t* h1, int32_t wa, int32_t wb, int32_t D,
                      int shift, uint32_t off, int64_t n, int32_t* out) {
  const int32_t half = D / 2;
  if (shift >= 0) {
    const int32_t m = D - 1;
    for (int64_t x = 0; x < n; ++x) {
      const int32_t v = half + wa * h0[x] + wb * h1[x];
      out[x] = int32_t(uint32_t((v + ((v >> 31) & m)) >> shift) + off);
    }
  } else {
    const double rD = 1.0 / double(D);
    for (int64_t x = 0; x < n; ++x)
      out[x] = int32_t(uint32_t(bliDivide(half + wa * h0[x] + wb * h1[x], D, rD)) + off);
  }
}

const GPbliOps portableOps = {&horizontalPortable, &verticalPortable, &bliShrinkRow};

const GPbliOps& opsFor(int isa) {
#if defined(__x86_64__)
  if (isa >= GP_ISA_AVX512) return GPbliOpsAvx512();
  if (isa >= GP_ISA_AVX2) return GPbliOpsAvx2();
#endif
  (void)isa;
  return portableOps;
}

// Positions [first, first + count) of Axis::build(n, A) only, each from the
// last by adding A: no division per position (a tile of a large zoom needs
// a few of its thousands of positions). The trailing positions on pixel
// A - 1 are exactly those whose lower pixel is A - 1.
// Its positions lie in rooms the caller keeps.
struct AxisWindow {
  const int32_t* index = nullptr;
  const int32_t* phase = nullptr;
  int32_t ph = 1;
  bool build(int64_t n, int64_t A, int64_t first, int64_t count, GPkScratch<int32_t>& indexRoom,
             GPkScratch<int32_t>& phaseRoom) {
    int32_t* idx = indexRoom.get(size_t(count));
    int32_t* ph_ = phaseRoom.get(size_t(count));
    if (!idx || !ph_) return false;
    index = idx;
    phase = ph_;
    const int64_t q = n / std::gcd(n, A);
    ph = int32_t(q > 64 ? 64 : q);
    const int64_t s0 = (n / A) / 2;
    const int64_t dq = A / n, dr = A % n;
    const double rn = 1.0 / double(n);
    int64_t k = first, i = 0, r = 0;
    for (; k < first + count && k < s0; ++k) idx[k - first] = ph_[k - first] = 0;
    if (k < first + count) {
      const int64_t t = (k - s0) * A;
      i = t / n;
      r = t % n;
    }
    for (; k < first + count; ++k) {
      // (r x ph) / n through the reciprocal, settled by the remainder.
      const int64_t a = r * ph;
      int64_t f = int64_t(double(a) * rn);
      const int64_t e = a - f * n;
      if (e >= n) ++f;
      else if (e < 0) --f;
      const bool last = i == A - 1;
      idx[k - first] = int32_t(last ? A - 2 : i);
      ph_[k - first] = last ? ph : int32_t(f);
      i += dq;
      r += dr;
      if (r >= n) {
        r -= n;
        ++i;
      }
    }
    return true;
  }
};

// Every position's two neighbours lie inside [0, A), so the weight-0 reads
// the reference skips may be made, and positions never go back (the row
// steps take a run of positions from its first and last).
bool inside(const AxisWindow& a, int64_t n, int64_t A) {
  for (int64_t k = 0; k < n; ++k)
    if (a.index[k] < 0 || a.index[k] + 1 >= A || (k > 0 && a.index[k] < a.index[k - 1]))
      return false;
  return true;
}

// No answer when the fast path does not apply: the reference then runs.
template <bool Plain, class St>
GPfastStatus enlargeFast(GPkLutWork& w, const AxisWindow& cx, const AxisWindow& cy, const GPbliOps& ops,
                int lutWidth, int dstWidth) {
  const int64_t W = w.dstW, H = w.dstH;
  if (!inside(cx, W, w.srcW) || !inside(cy, H, w.srcH)) return std::nullopt;
  GPlutTable t;
  if (!GPlutTablePrepare(t, w.lutData, w.N, lutWidth, dstWidth, W * H)) return GP_E_NOMEM;
  const int32_t D = cx.ph * cy.ph;
  int shift = -1;
  if ((D & (D - 1)) == 0)
    for (shift = 0; (int32_t(1) << shift) != D;) ++shift;
  const uint32_t off = uint32_t(w.offset);
  // The positions' weights and runs, shared by every source row.
  thread_local GPkScratch<int32_t> planRoom;
  int32_t* const plan = planRoom.get(size_t(2 * W + (W + 15) / 16));
  if (!plan) return GP_E_NOMEM;
  GPbliRow xr = {cx.index, cx.phase, plan, plan + 2 * W, plan + W, cx.ph, W};
  for (int64_t x = 0; x < W; ++x) plan[x] = (cx.ph - cx.phase[x]) | (cx.phase[x] << 16);
  for (int64_t x0 = 0; x0 < W; x0 += 16) {
    const int64_t x1 = std::min(W, x0 + 16);
    const int32_t first = cx.index[x0];
    const bool run = cx.index[x1 - 1] - first <= 30;
    plan[2 * W + x0 / 16] = run ? first : -1;
    for (int64_t x = x0; x < x1; ++x) {
      const int32_t rel = run ? cx.index[x] - first : 0;
      plan[W + x] = rel | ((rel + 1) << 16);
    }
  }
  constexpr bool wide = sizeof(St) == 1;
  // Read on the calling thread: the bands may run on others.
  GProwSink *const sink = GPrenderRowSink();
  const size_t blockStride = size_t(W) * size_t(dstWidth);
  auto band = [&](int64_t y0, int64_t y1) {
    // With a sink, rows gather in a small block handed over whole.
    thread_local GPkScratch<uint8_t> blockRoom;
    // On a cache line: its rows are then read a line at a time (a block
    // 16 bytes into a line made a turned render ~10% slower).
    uint8_t *const room =
        sink ? blockRoom.get(blockStride * size_t(std::min(H, GP_ROW_SINK_ROWS)) + kBlockAlign - 1)
             : nullptr;
    if (sink && !room) return int(GP_E_NOMEM);
    uint8_t *const block =
        sink ? room + (kBlockAlign - reinterpret_cast<uintptr_t>(room) % kBlockAlign) % kBlockAlign
             : nullptr;
    int64_t blockFirst = y0;
    // Two horizontal rows, the index row and, for 8-bit samples, the
    // source row widened to 16 bits.
    int32_t* buf = scratch.get(size_t(3 * W));
    int16_t* row16 = wide ? scratch16.get(size_t(w.srcW)) : nullptr;
    if (!buf || (wide && !row16)) return int(GP_E_NOMEM);
    int32_t* hr[2] = {buf, buf + W};
    int32_t* idx = buf + 2 * W;
    auto horizontal = [&](int64_t r, int32_t* h) {
      const uint8_t* s = w.srcRows[size_t(r)];
      if constexpr (wide) {
        for (int64_t u = 0; u < w.srcW; ++u) row16[u] = int16_t(St(s[u]));
        ops.horizontal(row16, w.srcW, xr, false, h);
      } else {
        ops.horizontal(reinterpret_cast<const int16_t*>(s), w.srcW, xr,
                       std::is_unsigned_v<St>, h);
      }
    };
    int64_t upper = -3;  // source row held in hr[0]
    for (int64_t y = y0; y < y1; ++y) {
      const int32_t j = cy.index[y], g = cy.phase[y];
      holdRowPair(j, upper, hr, horizontal);
      uint8_t *d = sink ? block + size_t(y - blockFirst) * blockStride : w.dstRows[size_t(y)];
      if (Plain && y == 0) {
        // The first row at the horizontal scale, its first element the
        // first sample.
        const double r = 1.0 / double(cx.ph);
        const int32_t* h0 = j == 0 ? hr[0] : hr[1];
        idx[0] = sample<St>(w.srcRows[0], 0);
        for (int64_t x = 1; x < W; ++x) idx[x] = bliDivide(h0[x] + cx.ph / 2, cx.ph, r);
      } else {
        ops.vertical(hr[0], hr[1], cy.ph - g, g, D, shift, off, W, idx);
        if (Plain)
          idx[0] = (cy.ph / 2 + (cy.ph - g) * sample<St>(w.srcRows[size_t(j)], 0) +
                    g * sample<St>(w.srcRows[size_t(j + 1)], 0)) /
                   cy.ph;
      }
      GPlutRow(t, idx, W, d);
      if (sink && ((y + 1 - sink->phase) % GP_ROW_SINK_ROWS == 0 || y + 1 == y1)) {
        sink->put(sink->ctx, blockFirst, y + 1 - blockFirst, block, blockStride);
        blockFirst = y + 1;
      }
    }
    return 0;
  };
  if (sink) sink->used = true;
  return GPrenderBandsOf(H, W * H, band);
}

// The shrink's blocks from the bins: no answer when a bin falls outside the
// window or goes back, or a sum could leave its bounds; the reference then
// runs.
template <class St>
GPfastStatus shrinkFast(GPkLutWork& w, const Axis& cx, const Axis& cy, const GPbliOps& ops, int lutWidth,
               int dstWidth, int64_t c0, int64_t c1, int64_t r0, int64_t r1) {
  const int64_t W = w.dstW, H = w.dstH, cols = c1 - c0 + 1;
  if (w.srcW * w.srcH >= (int64_t(1) << 32) || cols > INT32_MAX) return std::nullopt;
  thread_local GPkScratch<int32_t> colRooms[3];
  thread_local GPkScratch<int64_t> rowBeginRoom;
  int32_t* const colBegin = colRooms[0].get(size_t(W));
  int32_t* const colCount = colRooms[1].get(size_t(W));
  int64_t* const rowBegin = rowBeginRoom.get(size_t(H));
  int32_t* const rowCount = colRooms[2].get(size_t(H));
  if (!colBegin || !colCount || !rowBegin || !rowCount) return GP_E_NOMEM;
  std::fill(colBegin, colBegin + W, 0);
  std::fill(colCount, colCount + W, 0);
  std::fill(rowBegin, rowBegin + H, 0);
  std::fill(rowCount, rowCount + H, 0);
  for (int64_t u = c0, last = 0; u <= c1; ++u) {
    const int64_t k = cx.bin(u) - w.X0;
    if (k < last || k >= W) return std::nullopt;
    if (colCount[k]++ == 0) colBegin[k] = int32_t(u - c0);
    last = k;
  }
  // A column's sum of 32768 16-bit samples would pass 32 bits.
  const int32_t maxRows = sizeof(St) == 2 ? 32767 : 8388607;
  for (int64_t r = r0, last = 0; r <= r1; ++r) {
    const int64_t k = cy.bin(r) - w.Y0;
    if (k < last || k >= H) return std::nullopt;
    if (rowCount[k]++ == 0) rowBegin[k] = r;
    if (rowCount[k] > maxRows) return std::nullopt;
    last = k;
  }
  bool full = true;  // every column written: one table row step per row
  int32_t uniform = W > 2 ? colCount[1] : 0, maxCol = 0;
  for (int64_t k = 0; k < W; ++k) {
    full = full && colCount[k] > 0;
    if (k >= 1 && k + 1 < W &&
        (colCount[k] != uniform || colBegin[k] != colBegin[1] + (k - 1) * uniform))
      uniform = 0;
    maxCol = std::max(maxCol, colCount[k]);
  }
  GPlutTable t;
  if (!GPlutTablePrepare(t, w.lutData, w.N, lutWidth, dstWidth, W * H)) return GP_E_NOMEM;
  const GPbliShrink geo = {w.srcRows, int(sizeof(St)), std::is_signed_v<St>, c0, cols, W,
                           colBegin, colCount, rowBegin, rowCount,
                           uint32_t(w.offset), uniform, maxCol};
  auto band = [&](int64_t y0, int64_t y1) {
    int32_t* buf = scratch.get(size_t(cols + W));
    if (!buf) return int(GP_E_NOMEM);
    int32_t* idx = buf + cols;
    for (int64_t y = y0; y < y1; ++y) {
      if (rowCount[y] == 0) continue;  // no source row: left as it was
      ops.shrinkRow(geo, y, buf, idx);
      uint8_t* d = w.dstRows[size_t(y)];
      if (full) {
        GPlutRow(t, idx, W, d);
        continue;
      }
      for (int64_t k = 0; k < W;) {
        if (colCount[k] == 0) {
          ++k;
          continue;
        }
        int64_t e = k;
        while (e < W && colCount[e] > 0) ++e;
        GPlutRow(t, idx + k, e - k, d + k * dstWidth);
        k = e;
      }
    }
    return 0;
  };
  return GPrenderBandsOf(H, W * H, band);
}

template <bool Record, class Lt, class St, class Dt> int kResizeLutBLI(GPopNode* op) {
  GPkLutWork w;
  int st = GPkLutOpen(op, Record, int(sizeof(Lt)), int(sizeof(St)), int(sizeof(Dt)), w);
  if (st) return st;
  const bool shrinking = w.FW < w.srcW && w.FH < w.srcH;
  // The offset operator's tables need two target pixels per axis; the plain
  // one takes a one-sample axis as that sample at full weight.
  if (Record && (shrinking ? (w.FW < 2 || w.FH < 2) : (w.srcW < 2 || w.srcH < 2)))
    return w.finish(GP_E_SHAPE);
  const int64_t nx = shrinking ? w.srcW : w.FW, ax = shrinking ? w.FW : w.srcW;
  const int64_t ny = shrinking ? w.srcH : w.FH, ay = shrinking ? w.FH : w.srcH;
  const int isa = GPrenderIsa();
  if (isa >= 0 && !shrinking) {
    thread_local GPkScratch<int32_t> rooms[4];
    AxisWindow fx, fy;
    if (!fx.build(nx, ax, w.X0, w.dstW, rooms[0], rooms[1]) ||
        !fy.build(ny, ay, w.Y0, w.dstH, rooms[2], rooms[3]))
      return w.finish(GP_E_NOMEM);
    const GPfastStatus fast =
        enlargeFast<!Record, St>(w, fx, fy, opsFor(isa), int(sizeof(Lt)), int(sizeof(Dt)));
    if (fast) return w.finish(*fast);
  }
  // Enlarging reads the window's positions only: a window of a zoom near
  // 2^31 would otherwise need gigabytes. Shrinking bins every source pixel.
  const int64_t x0 = shrinking ? 0 : w.X0, xn = shrinking ? nx : w.dstW;
  const int64_t y0 = shrinking ? 0 : w.Y0, yn = shrinking ? ny : w.dstH;
  thread_local GPkScratch<int32_t> axisRooms[4];
  Axis cx, rows;
  if (!cx.build(nx, ax, x0, xn, axisRooms[0], axisRooms[1])) return w.finish(GP_E_NOMEM);
  const bool shared = nx == ny && ax == ay && x0 == y0 && xn == yn;
  if (!shared && !rows.build(ny, ay, y0, yn, axisRooms[2], axisRooms[3]))
    return w.finish(GP_E_NOMEM);
  const Axis& cy = shared ? cx : rows;
  if (isa >= 0 && shrinking) {
    int64_t c0, c1, r0, r1;
    shrinkSpan(w, cx, cy, c0, c1, r0, r1);
    if (c0 >= 0 && c1 >= c0 && r0 >= 0 && r1 >= r0) {
      const GPfastStatus fast = shrinkFast<St>(w, cx, cy, opsFor(isa), int(sizeof(Lt)),
                                               int(sizeof(Dt)), c0, c1, r0, r1);
      if (fast) return w.finish(*fast);
    }
  }
  st = shrinking ? shrink<Lt, St, Dt>(w, cx, cy) : enlarge<!Record, Lt, St, Dt>(w, cx, cy);
  return w.finish(st);
}

template <class Lt, class St, class Dt> struct Offset {
  static int run(GPopNode* op) { return kResizeLutBLI<true, Lt, St, Dt>(op); }
};
template <class Lt, class St, class Dt> struct Plain {
  static int run(GPopNode* op) { return kResizeLutBLI<false, Lt, St, Dt>(op); }
};

}  // namespace

const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetBLI = table<Offset>();
const std::array<GPkernel, 16> GPkernelsReSizeLutBLI = table<Plain>();
