// Bilinear LUT resizers: "reSizeLutBL" (whole source onto the whole
// destination) and "reSizeLutOffsetBL" (a window of the zoomed image, with
// the record's offset). Double precision; the LUT index is the value plus
// one half, plus the offset, truncated toward zero.
#include <new>

#include "gp/GParray.h"
#include "gp/GPkLut.h"
#include "gp/GPkernel.h"

namespace {

using namespace gplut;

// Source position of step k along an axis of K samples zoomed to F: the
// numerator is a 32-bit unsigned product, as the arithmetic is specified.
inline double position(int64_t k, int64_t K, int64_t F) {
  return double(uint32_t(uint64_t(k) * uint64_t(K))) / double(F);
}

template <bool Record, class Lt, class St, class Dt> int kResizeLutBL(GPopNode* op) {
  GPkLutWork w;
  int st = GPkLutOpen(op, Record, int(sizeof(Lt)), int(sizeof(St)), int(sizeof(Dt)), w);
  if (st) return st;
  const int64_t mx = (w.FW / w.srcW) / 2, my = (w.FH / w.srcH) / 2;
  const int64_t cols = w.X0 + w.dstW;  // table entries up to the window's end
  int32_t* nearT = new (std::nothrow) int32_t[size_t(cols)];
  if (!nearT) return w.finish(GP_E_NOMEM);
  int32_t* farT = new (std::nothrow) int32_t[size_t(cols)];
  if (!farT) {
    delete[] nearT;
    return w.finish(GP_E_WORKTABLE);
  }
  double* weight = new (std::nothrow) double[size_t(cols)];
  if (!weight) {
    delete[] nearT;
    delete[] farT;
    return w.finish(GP_E_NOMEM);
  }
  for (int64_t i = 0; i < cols; ++i) {
    if (i < mx) {
      nearT[i] = 0;
      farT[i] = w.srcW > 1 ? 1 : 0;
      weight[i] = 0;
      continue;
    }
    const double p = position(i - mx, w.srcW, w.FW);
    int32_t n = int32_t(p + 0.5);
    if (n > w.srcW - 1) n = int32_t(w.srcW - 1);  // never reached by the margins; kept inside
    nearT[i] = n;
    if (p > n) {
      farT[i] = n < w.srcW - 1 ? n + 1 : n;
      weight[i] = p - n;
    } else {
      farT[i] = n > 0 ? n - 1 : n;
      weight[i] = n - p;
    }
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
        const int64_t c = w.X0 + x;
        double h = sample<St>(s, nearT[c]);
        if (weight[c] != 0) h = h + (sample<St>(s, farT[c]) - h) * weight[c];
        store(d, x, h);
      }
      continue;
    }
    const double q = position(j - my, w.srcH, w.FH);
    int64_t P = int64_t(q + 0.5);
    double R = q - double(P);
    if (P >= w.srcH - 1) P = w.srcH - 1;
    int64_t T;
    if (R > 0) {
      T = P < w.srcH - 1 ? P + 1 : P;
    } else {
      T = P > 0 ? P - 1 : P;
      R = -R;
    }
    const uint8_t* s = w.srcRows[size_t(P)];
    const uint8_t* t = w.srcRows[size_t(T)];
    for (int64_t x = 0; x < w.dstW; ++x) {
      const int64_t c = w.X0 + x;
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
  delete[] nearT;
  delete[] farT;
  delete[] weight;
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
