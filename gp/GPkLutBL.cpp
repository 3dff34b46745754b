// Bilinear LUT resizers: "reSizeLutBL" (whole source onto the whole
// destination) and "reSizeLutOffsetBL" (a window of the zoomed image, with
// the record's offset). Double precision; the LUT index is the value plus
// one half, plus the offset, truncated toward zero.
#include <cstdint>
#include <new>

#include "gp/GParray.h"
#include "gp/GPfastLut.h"
#include "gp/GPfastRender.h"
#include "gp/GPkLut.h"
#include "gp/GPkScratch.h"
#include "gp/GPkLutLoops.h"
#include "gp/GPkernel.h"

namespace {

using namespace gplut;

// Source position of step k along an axis of K samples zoomed to F: the
// numerator is a 32-bit unsigned product that wraps, kept for the same positions.
inline double position(int64_t k, int64_t K, int64_t F) {
  return double(uint32_t(uint64_t(k) * uint64_t(K))) / double(F);
}

// Source row and table position of destination row j (j >= my): the nearer
// row P, the other row T and its weight R.
struct RowPlace {
  int64_t P, T;
  double R;
};
inline RowPlace rowPlace(int64_t j, int64_t my, int64_t srcH, int64_t FH) {
  const double q = position(j - my, srcH, FH);
  int64_t P = int64_t(q + 0.5);
  double R = q - double(P);
  if (P >= srcH - 1) P = srcH - 1;
  int64_t T;
  if (R > 0) {
    T = P < srcH - 1 ? P + 1 : P;
  } else {
    T = P > 0 ? P - 1 : P;
    R = -R;
  }
  return {P, T, R};
}

struct BLTables {
  const int32_t* nearT;  // from the window's first column
  const int32_t* farT;
  const double* weight;
  int64_t my;
  const GPkLutLoops* loops;
};

// Destination rows [y0, y1) of the fast path. Each source row's horizontal
// pass is kept while consecutive destination rows use it.
template <class St>
int blRows(const GPkLutWork& w, const BLTables& c, const GPlutTable& lt, int64_t y0,
           int64_t y1) {
  const int64_t W = w.dstW;
  // Two horizontal passes, and the source row as doubles readable 8 values
  // past its end.
  thread_local GPkScratch<double> storeRoom;  // each band's thread its own
  thread_local GPkScratch<int32_t> idxRoom;
  double* const store = storeRoom.get(size_t(2 * W + w.srcW + 8));
  int32_t* const idx = idxRoom.get(size_t(W));
  if (!store || !idx) return GP_E_NOMEM;
  double* held[2] = {store, store + W};
  double* row = store + 2 * W;
  for (int u = 0; u < 8; ++u) row[w.srcW + u] = 0.0;
  int64_t tag[2] = {-1, -1};
  // The horizontal pass of source row r, not overwriting row keep.
  auto pass = [&](int64_t r, int64_t keep) -> const double* {
    if (tag[0] == r) return held[0];
    if (tag[1] == r) return held[1];
    const int k = tag[0] == keep ? 1 : 0;
    double* h = held[k];
    const uint8_t* s = w.srcRows[size_t(r)];
    for (int64_t u = 0; u < w.srcW; ++u) row[u] = sample<St>(s, u);
    c.loops->blendRow(row, c.nearT, c.farT, c.weight, W, h);
    tag[k] = r;
    return h;
  };
  const double offset = w.offset, hi = double(w.N);
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t j = w.Y0 + y;
    if (j < c.my) {
      c.loops->blendIndices(pass(0, -1), nullptr, 0.0, W, offset, hi, idx);
    } else {
      const RowPlace p = rowPlace(j, c.my, w.srcH, w.FH);
      const double* h0 = pass(p.P, -1);
      const double* h1 = p.R != 0 ? pass(p.T, p.P) : nullptr;
      c.loops->blendIndices(h0, h1, p.R, W, offset, hi, idx);
    }
    GPlutRow(lt, idx, W, w.dstRows[size_t(y)]);
  }
  return 0;
}

template <class St>
int blFast(const GPkLutWork& w, const BLTables& c, int lutWidth, int dstWidth) {
  GPlutTable lt;
  if (!GPlutTablePrepare(lt, w.lutData, w.N, lutWidth, dstWidth, w.dstW * w.dstH))
    return GP_E_NOMEM;
  auto band = [&](int64_t y0, int64_t y1) { return blRows<St>(w, c, lt, y0, y1); };
  return GPrenderBandsOf(w.dstH, w.dstW * w.dstH, band);
}

template <bool Record, class Lt, class St, class Dt> int kResizeLutBL(GPopNode* op) {
  GPkLutWork w;
  int st = GPkLutOpen(op, Record, int(sizeof(Lt)), int(sizeof(St)), int(sizeof(Dt)), w);
  if (st) return st;
  const int64_t mx = (w.FW / w.srcW) / 2, my = (w.FH / w.srcH) / 2;
  // Table entries for the window's columns only: a window of a zoom near
  // 2^31 would otherwise need tens of gigabytes.
  const int64_t cols = w.dstW;
  thread_local GPkScratch<int32_t> nearRoom, farRoom;
  thread_local GPkScratch<double> weightRoom;
  int32_t* const nearT = nearRoom.get(size_t(cols));
  if (!nearT) return w.finish(GP_E_NOMEM);
  int32_t* const farT = farRoom.get(size_t(cols));
  if (!farT) return w.finish(GP_E_WORKTABLE);
  double* const weight = weightRoom.get(size_t(cols));
  if (!weight) return w.finish(GP_E_NOMEM);
  for (int64_t x = 0; x < cols; ++x) {
    const int64_t i = w.X0 + x;
    if (i < mx) {
      nearT[x] = 0;
      farT[x] = w.srcW > 1 ? 1 : 0;
      weight[x] = 0;
      continue;
    }
    const double p = position(i - mx, w.srcW, w.FW);
    int32_t n = int32_t(p + 0.5);
    if (n > w.srcW - 1) n = int32_t(w.srcW - 1);  // never reached by the margins; kept inside
    nearT[x] = n;
    if (p > n) {
      farT[x] = n < w.srcW - 1 ? n + 1 : n;
      weight[x] = p - n;
    } else {
      farT[x] = n > 0 ? n - 1 : n;
      weight[x] = n - p;
    }
  }
  const int isa = GPrenderIsa();
  if (isa >= 0 && w.N <= INT32_MAX) {
    // Rows in bands, the horizontal pass shared by the rows that use it.
    const BLTables c{nearT, farT, weight, my, &GPkLutLoopsFor(isa)};
    st = blFast<St>(w, c, int(sizeof(Lt)), int(sizeof(Dt)));
    return w.finish(st);
  }
  const double offset = w.offset;
  auto store = [&](uint8_t* d, int64_t x, double v) {
    put<Lt, Dt>(d, x, w.lutData, w.N, GPtruncToInt64((v + 0.5) + offset));
  };
  for (int64_t y = 0; y < w.dstH; ++y) {
    const int64_t j = w.Y0 + y;
    uint8_t* d = w.dstRows[size_t(y)];
    if (j < my) {
      const uint8_t* s = w.srcRows[0];
      for (int64_t x = 0; x < w.dstW; ++x) {
        const int64_t c = x;
        double h = sample<St>(s, nearT[c]);
        if (weight[c] != 0) h = h + (sample<St>(s, farT[c]) - h) * weight[c];
        store(d, x, h);
      }
      continue;
    }
    const RowPlace rp = rowPlace(j, my, w.srcH, w.FH);
    const double R = rp.R;
    const uint8_t* s = w.srcRows[size_t(rp.P)];
    const uint8_t* t = w.srcRows[size_t(rp.T)];
    for (int64_t x = 0; x < w.dstW; ++x) {
      const int64_t c = x;
      const double a = sample<St>(s, nearT[c]), b = sample<St>(s, farT[c]);
      const double h0 = a + (b - a) * weight[c];
      double v = h0;
      if (R != 0) {
        const double e = sample<St>(t, nearT[c]), f = sample<St>(t, farT[c]);
        const double h1 = e + (f - e) * weight[c];
        v = h0 + (h1 - h0) * R;
      }
      store(d, x, v);
    }
  }
  return w.finish(0);
}

template <class Lt, class St, class Dt> struct Offset {
  static int run(GPopNode* op) { return kResizeLutBL<true, Lt, St, Dt>(op); }
};
template <class Lt, class St, class Dt> struct Plain {
  static int run(GPopNode* op) { return kResizeLutBL<false, Lt, St, Dt>(op); }
};

}  // namespace

const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetBL = table<Offset>();
const std::array<GPkernel, 16> GPkernelsReSizeLutBL = table<Plain>();
