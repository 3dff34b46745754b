// "reSizeLutOffsetBLI": integer-weight bilinear resampling onto a window of
// the zoomed image, or the rounded mean of each block when the zoomed image
// is smaller than the source on both axes, then the LUT at value + offset.
#include <new>
#include <numeric>

#include "gp/GParray.h"
#include "gp/GPfastRender.h"
#include "gp/GPkLut.h"
#include "gp/GPkernel.h"

namespace {

using namespace gplut;

// Places n positions on a grid of A >= 2 pixels: lower pixel and phase in
// 1/ph, the last positions weighting the last pixel fully.
struct Axis {
  int32_t* index = nullptr;
  int32_t* phase = nullptr;
  int32_t ph = 1;
  ~Axis() {
    delete[] index;
    delete[] phase;
  }
  bool build(int64_t n, int64_t A) {
    index = new (std::nothrow) int32_t[size_t(n)];
    phase = new (std::nothrow) int32_t[size_t(n)];
    if (!index || !phase) return false;
    const int64_t q = n / std::gcd(n, A);
    ph = int32_t(q > 64 ? 64 : q);
    const int64_t s0 = (n / A) / 2;
    for (int64_t k = 0; k < n; ++k) {
      if (k < s0) {
        index[k] = phase[k] = 0;
        continue;
      }
      const int64_t t = (k - s0) * A;  // 64-bit: (n - 1) x A may pass 2^31
      index[k] = int32_t(t / n);
      phase[k] = int32_t(((t % n) * ph) / n);
    }
    for (int64_t k = n - 1; k >= 0 && index[k] == A - 1; --k) {
      index[k] = int32_t(A - 2);
      phase[k] = ph;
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

// Plain: the operator without a record, whose first row and first column
// are rounded at their own scale.
// Destination rows [y0, y1); each band holds its own row pair.
template <bool Plain, class Lt, class St, class Dt>
int enlargeRows(GPkLutWork& w, const Axis& cx, const Axis& cy, int64_t y0, int64_t y1) {
  const int64_t W = w.dstW;
  int32_t* pair = new (std::nothrow) int32_t[size_t(2 * W)];
  if (!pair) return GP_E_NOMEM;
  const int32_t D = cx.ph * cy.ph, half = D / 2;
  const uint32_t off = uint32_t(w.offset);
  int32_t* hr[2] = {pair, pair + W};
  auto horizontal = [&](int64_t r, int32_t* h) {
    if (r < 0 || r >= w.srcH) return;  // a row of weight 0
    const uint8_t* s = w.srcRows[size_t(r)];
    for (int64_t x = 0; x < W; ++x) {
      const int32_t i = cx.index[w.X0 + x], f = cx.phase[w.X0 + x];
      h[x] = blend(cx.ph - f, f, [&] { return sample<St>(s, i); },
                   [&] { return sample<St>(s, i + 1); });
    }
  };
  int64_t upper = -3;  // source row held in hr[0]
  for (int64_t y = y0; y < y1; ++y) {
    const int32_t j = cy.index[w.Y0 + y], g = cy.phase[w.Y0 + y];
    if (j == upper + 1) {
      std::swap(hr[0], hr[1]);
      horizontal(j + 1, hr[1]);
    } else if (j != upper) {
      horizontal(j, hr[0]);
      horizontal(j + 1, hr[1]);
    }
    upper = j;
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
  delete[] pair;
  return 0;
}

template <bool Plain, class Lt, class St, class Dt>
int enlarge(GPkLutWork& w, const Axis& cx, const Axis& cy) {
  auto band = [&](int64_t y0, int64_t y1) {
    return enlargeRows<Plain, Lt, St, Dt>(w, cx, cy, y0, y1);
  };
  return GPrenderBandsOf(w.dstH, w.dstW * w.dstH, band);
}

template <class Lt, class St, class Dt> int shrink(GPkLutWork& w, const Axis& cx, const Axis& cy) {
  const int64_t W = w.dstW;
  // 64-bit sums: a block of more than 32768 16-bit samples stays exact.
  int64_t* sum = new (std::nothrow) int64_t[size_t(W)]();
  int64_t* count = new (std::nothrow) int64_t[size_t(W)]();
  if (!sum || !count) {
    delete[] sum;
    delete[] count;
    return GP_E_NOMEM;
  }
  int64_t c0 = -1, c1 = -1, r0 = -1, r1 = -1;
  for (int64_t u = 0; u < w.srcW; ++u) {
    const int64_t b = cx.bin(u);
    if (b == w.X0 && c0 < 0) c0 = u;
    if (b == w.X0 + W - 1) c1 = u;
  }
  for (int64_t r = 0; r < w.srcH; ++r) {
    const int64_t b = cy.bin(r);
    if (b == w.Y0 && r0 < 0) r0 = r;
    if (b == w.Y0 + w.dstH - 1) r1 = r;
  }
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
  delete[] sum;
  delete[] count;
  return 0;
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
  Axis cx, rows;
  if (!cx.build(nx, ax)) return w.finish(GP_E_NOMEM);
  const bool shared = nx == ny && ax == ay;
  if (!shared && !rows.build(ny, ay)) return w.finish(GP_E_NOMEM);
  const Axis& cy = shared ? cx : rows;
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
