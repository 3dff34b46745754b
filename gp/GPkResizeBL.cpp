// Bilinear resize in floating point. Destination sample k >= k0 lies at
// source position (k - k0) * n / m on each axis, k0 being half the integer
// magnification; the integer body rounds, the floating body stores as is.
#include <array>
#include <cstring>
#include <cstddef>
#include <new>

#include "gp/GParray.h"
#include "gp/GPkResize.h"
#include "gp/GPkernel.h"

namespace {

template <class T> void storeRounded(uint8_t* row, int64_t i, double v) {
  // Half up, then the float-to-integer rule (low bits of the truncation).
  const T t = T(uint64_t(GPtruncToInt64(v + 0.5)));
  std::memcpy(row + i * int64_t(sizeof(T)), &t, sizeof(T));
}

// Work tables for both bodies, with one entry per destination column; the floating body leaves
// bufA and bufB null. Every pointer starts null and delete[] ignores null, so an early return
// frees exactly what was allocated.
struct IntTables {
  int32_t* index = nullptr;
  int32_t* neighbour = nullptr;
  double* weight = nullptr;
  double* bufA = nullptr;
  double* bufB = nullptr;
  ~IntTables() {
    delete[] index;
    delete[] neighbour;
    delete[] weight;
    delete[] bufA;
    delete[] bufB;
  }
};

// Each source row needed is first interpolated across into a double buffer, then two buffers are
// blended down the column. Rounding happens once, at the store; rounding after the horizontal step
// as well would change results.
template <class T> int kResizeBLInt(GPopNode* op) {
  constexpr int W = sizeof(T);
  GPkResizeWork w;
  bool done;
  int st = GPkResizeBegin(op, W, false, w, done);
  if (st || done) return st;
  const int64_t Ws = w.Ws, Hs = w.Hs, Wd = w.Wd, Hd = w.Hd;
  IntTables t;
  if (!(t.index = new (std::nothrow) int32_t[size_t(Wd)])) return w.finish(GP_E_NOMEM);
  if (!(t.neighbour = new (std::nothrow) int32_t[size_t(Wd)])) return w.finish(GP_E_WORKTABLE);
  if (!(t.weight = new (std::nothrow) double[size_t(Wd)])) return w.finish(GP_E_NOMEM);
  if (!(t.bufA = new (std::nothrow) double[size_t(Wd)])) return w.finish(GP_E_NOMEM);
  if (!(t.bufB = new (std::nothrow) double[size_t(Wd)])) return w.finish(GP_E_NOMEM);

  // Columns: the position rounded half up, and the neighbour on the side
  // the position lies.
  const int64_t k0 = (Wd / Ws) / 2;
  // Columns before k0 repeat sample 0. With Ws = 2 and Wd = 4, k0 is 1: column 2 has p = 0.5, i =
  // 1, neighbour 0 and weight 0.5, and column 3 lands on sample 1 with weight 0. The shift by k0
  // also keeps p + 0.5 below Ws, so i needs no clamp.
  for (int64_t k = 0; k < Wd; ++k) {
    if (k < k0) {
      t.index[k] = t.neighbour[k] = 0;
      t.weight[k] = 0.0;
      continue;
    }
    const uint64_t s = uint64_t(k - k0) * uint64_t(Ws);
    const double p = double(s) / double(Wd);
    const int64_t i = GPtruncToInt64(p + 0.5);
    if (p > double(i)) {
      // The last sample is its own neighbour, which makes the difference zero and holds the edge
      // value.
      t.neighbour[k] = int32_t(i == Ws - 1 ? i : i + 1);
      t.weight[k] = p - double(i);
    } else {
      t.neighbour[k] = int32_t(i == 0 ? i : i - 1);
      t.weight[k] = double(i) - p;
    }
    t.index[k] = int32_t(i);
  }
  auto horizontal = [&](int64_t r, double* buf) {
    const uint8_t* R = w.srcRows[r];
    for (int64_t k = 0; k < Wd; ++k) {
      const double a = GPkSampleAt<T>(R, t.index[k]);
      buf[k] = t.weight[k] == 0.0 ? a : a + t.weight[k] * (GPkSampleAt<T>(R, t.neighbour[k]) - a);
    }
  };
  // Source rows held by bufA and bufB, -1 for none. The tags outlive one destination row, so an
  // enlargement reuses rows instead of interpolating them again.
  int64_t tagA = -1, tagB = -1;
  // The buffer holding row r, computing it into one the other row of the
  // pair does not use.
  auto rowValues = [&](int64_t r, const double* busy) -> double* {
    if (tagA == r) return t.bufA;
    if (tagB == r) return t.bufB;
    // With busy null a miss overwrites bufA, so a caller still using a buffer must pass it.
    double* b = busy == t.bufA ? t.bufB : t.bufA;
    horizontal(r, b);
    (b == t.bufA ? tagA : tagB) = r;
    return b;
  };

  const int64_t r0 = (Hd / Hs) / 2;
  for (int64_t j = 0; j < Hd; ++j) {
    uint8_t* D = w.dstRows[j];
    if (j < r0) {
      const double* h = rowValues(0, nullptr);
      for (int64_t k = 0; k < Wd; ++k) storeRounded<T>(D, k, h[k]);
      continue;
    }
    const uint64_t sum = uint64_t(j - r0) * uint64_t(Hs);
    const double p = double(sum) / double(Hd);
    int64_t T0 = GPtruncToInt64(p + 0.5);
    double f = p - double(T0);
    if (T0 > Hs - 1) T0 = Hs - 1;
    int64_t second;
    // The sign of f tells the side, and only its size is kept. With Hs = 2 and Hd = 8, r0 is 2:
    // row 5 has p = 0.75, T0 = 1 and f = -0.25, so source row 1 gets 0.75 and row 0 gets 0.25.
    if (f > 0) {
      second = T0 == Hs - 1 ? T0 : T0 + 1;
    } else {
      second = T0 == 0 ? T0 : T0 - 1;
      f = -f;
    }
    // The second row is looked up first when it is already held, so that the
    // first row is never computed into its buffer.
    const double* h2 = nullptr;
    if (f != 0.0 && (tagA == second || tagB == second)) h2 = rowValues(second, nullptr);
    const double* h0 = rowValues(T0, h2);
    // Passing h0 keeps it from being overwritten. When f is 0, h2 stays null and the loop below
    // does not read it.
    if (f != 0.0 && !h2) h2 = rowValues(second, h0);
    for (int64_t k = 0; k < Wd; ++k)
      storeRounded<T>(D, k, f != 0.0 ? h0[k] + f * (h2[k] - h0[k]) : h0[k]);
  }
  return w.finish(0);
}

// Element access for the floating body: get widens one element to as many doubles as parts says,
// and put stores them back without rounding to an integer.
template <class T> struct Sample {
  static void get(const uint8_t* row, int64_t i, double* v) { v[0] = GPkSampleAt<T>(row, i); }
  static void put(uint8_t* row, int64_t i, const double* v) {
    const T x = T(v[0]);
    std::memcpy(row + i * int64_t(sizeof(T)), &x, sizeof(T));
  }
  static constexpr int parts = 1;
  static constexpr int width = sizeof(T);
};
template <> void Sample<float>::put(uint8_t* row, int64_t i, const double* v) {
  const float x = GPdoubleToFloat(v[0]);
  std::memcpy(row + i * 4, &x, 4);
}
// Two doubles per element, each interpolated separately with the same weights.
struct SampleX {
  static void get(const uint8_t* row, int64_t i, double* v) { std::memcpy(v, row + i * 16, 16); }
  static void put(uint8_t* row, int64_t i, const double* v) { std::memcpy(row + i * 16, v, 16); }
  static constexpr int parts = 2;
  static constexpr int width = 16;
};

// Unlike the integer body, this takes the sample at or below the position and the one after it, so
// weights run from 0 up towards 1. It keeps no row buffers and evaluates both source rows afresh
// for each destination row.
template <class S> int kResizeBLFloat(GPopNode* op) {
  constexpr int W = S::width;
  GPkResizeWork w;
  bool done;
  int st = GPkResizeBegin(op, W, false, w, done);
  if (st || done) return st;
  const int64_t Ws = w.Ws, Hs = w.Hs, Wd = w.Wd, Hd = w.Hd;
  IntTables t;
  t.index = new (std::nothrow) int32_t[size_t(Wd)];
  t.neighbour = new (std::nothrow) int32_t[size_t(Wd)];
  t.weight = new (std::nothrow) double[size_t(Wd)];
  if (!t.index || !t.neighbour || !t.weight) return w.finish(GP_E_WORKTABLE);

  const int64_t k0 = (Wd / Ws) / 2;
  const double invW = 1.0 / double(Wd);
  // Running value of (k - k0) * Ws, which starts growing at column k0. With Ws = 2 and Wd = 8,
  // column 5 has q = 6, p = 0.75, index 0 and neighbour 1. Multiplying by invW can differ in the
  // last bit from a division, so exchanging the two may change the output.
  double q = 0.0;
  for (int64_t k = 0; k < Wd; ++k) {
    if (k < k0) {
      t.index[k] = t.neighbour[k] = 0;
      t.weight[k] = 0.0;
      continue;
    }
    const double p = q * invW;
    q += double(Ws);
    int64_t i0 = GPtruncToInt64(p);
    if (i0 > Ws - 1) i0 = Ws - 1;
    t.index[k] = int32_t(i0);
    t.neighbour[k] = int32_t(i0 == Ws - 1 ? i0 : i0 + 1);
    t.weight[k] = p - double(i0);
  }
  constexpr int NP = S::parts;
  auto h = [&](const uint8_t* R, int64_t k, double* v) {
    double a[NP], b[NP];
    S::get(R, t.index[k], a);
    S::get(R, t.neighbour[k], b);
    for (int c = 0; c < NP; ++c) v[c] = a[c] + (b[c] - a[c]) * t.weight[k];
  };

  const int64_t r0 = (Hd / Hs) / 2;
  const double invH = 1.0 / double(Hd);
  const double Sr0 = double(r0) * double(Hs);
  for (int64_t j = 0; j < Hd; ++j) {
    const double Sj = double(j) * double(Hs);
    uint8_t* D = w.dstRows[j];
    if (j < r0) {
      // j < r0 keeps j * Hs / Hd below one half, so this is source row 0.
      const uint8_t* R = w.srcRows[GPtruncToInt64(Sj * invH)];
      for (int64_t k = 0; k < Wd; ++k) {
        double v[NP];
        h(R, k, v);
        S::put(D, k, v);
      }
      continue;
    }
    const double p = (Sj - Sr0) / double(Hd);
    int64_t I0 = GPtruncToInt64(p);
    if (I0 > Hs - 1) I0 = Hs - 1;
    const int64_t I1 = I0 == Hs - 1 ? I0 : I0 + 1;
    const double f = p - double(I0);
    const uint8_t *R0 = w.srcRows[I0], *R1 = w.srcRows[I1];
    for (int64_t k = 0; k < Wd; ++k) {
      double h0[NP], h1[NP], v[NP];
      h(R0, k, h0);
      h(R1, k, h1);
      for (int c = 0; c < NP; ++c) v[c] = h0[c] + (h1[c] - h0[c]) * f;
      S::put(D, k, v);
    }
  }
  return w.finish(0);
}

}  // namespace

// Signed and unsigned types need separate bodies because samples are widened to double by value.
int GPkReSizeBL_C(GPopNode* op) { return kResizeBLInt<uint8_t>(op); }
int GPkReSizeBL_c(GPopNode* op) { return kResizeBLInt<int8_t>(op); }
int GPkReSizeBL_S(GPopNode* op) { return kResizeBLInt<uint16_t>(op); }
int GPkReSizeBL_s(GPopNode* op) { return kResizeBLInt<int16_t>(op); }
int GPkReSizeBL_LI(GPopNode* op) { return kResizeBLInt<uint32_t>(op); }
int GPkReSizeBL_li(GPopNode* op) { return kResizeBLInt<int32_t>(op); }
// The 32-bit slots of the integer-weight table use these two, which run the same floating-point
// body as the BL kernels.
int GPkReSizeBLI_LI(GPopNode* op) { return kResizeBLInt<uint32_t>(op); }
int GPkReSizeBLI_li(GPopNode* op) { return kResizeBLInt<int32_t>(op); }
int GPkReSizeBL_f(GPopNode* op) { return kResizeBLFloat<Sample<float>>(op); }
int GPkReSizeBL_d(GPopNode* op) { return kResizeBLFloat<Sample<double>>(op); }
int GPkReSizeBL_x(GPopNode* op) { return kResizeBLFloat<SampleX>(op); }

// x d f l L i I s S c C
const std::array<GPkernel, 11> GPkernelsReSizeBL = {
    GPkReSizeBL_x,  GPkReSizeBL_d,  GPkReSizeBL_f,  GPkReSizeBL_li,
    GPkReSizeBL_LI, GPkReSizeBL_li, GPkReSizeBL_LI, GPkReSizeBL_s,
    GPkReSizeBL_S,  GPkReSizeBL_c,  GPkReSizeBL_C};
