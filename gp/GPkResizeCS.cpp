// Cubic-spline resize: natural cubic splines along every source row (second
// derivatives held in single precision), then for each destination column a
// natural spline through the row splines' values down that column.
#include <array>
#include <cstring>
#include <cstddef>
#include <new>

#include "gp/GParray.h"
#include "gp/GPkResize.h"
#include "gp/GPkernel.h"

namespace {

// Index and weights of destination index j on an axis (n source samples,
// m destination samples, scale s and its reciprocal).
inline void position(int64_t n, int64_t m, double s, double inv, int64_t j, int32_t* idx,
                     double* wt) {
  const int64_t k = (m / n) / 2;
  const int64_t t = j - k;
  int64_t i = GPtruncToInt64(double(t) * inv);
  if (i >= n - 1) i = n - 2;
  else if (t < 0) i = 0;
  const double A = (double(i + 1) * s - double(t)) * inv;
  const double B = (double(t) - double(i) * s) * inv;
  *idx = int32_t(i);
  wt[0] = A;
  wt[1] = B;
  wt[2] = A * A * A - A;
  wt[3] = B * B * B - B;
}

struct Work {
  float* rowD = nullptr;     // Ws x Hs second derivatives of the rows
  double* sweep = nullptr;   // max(Ws, Hs) - 1
  const uint8_t** rowTable = nullptr;
  double* colV = nullptr;    // Hs
  double* colD = nullptr;    // Hs
  double* rowW = nullptr;    // 4 per destination row
  int32_t* rowI = nullptr;   // 1 per destination row
  ~Work() {
    delete[] rowD;
    delete[] sweep;
    delete[] rowTable;
    delete[] colV;
    delete[] colD;
    delete[] rowW;
    delete[] rowI;
  }
};

// Second difference y[q-1] - 2y[q] + y[q+1]: exact for integer samples of up
// to 32 bits; in the floating order for f and d.
template <class T> double secondDiff(double a, double b, double c) {
  if constexpr (std::is_floating_point_v<T>) {
    return (a + c) - 2 * b;
  } else {
    return double(int64_t(a) - 2 * int64_t(b) + int64_t(c));
  }
}

// Natural spline of one source row: d holds g, then the second derivatives,
// each rounded to single precision as it is stored.
template <class T> void rowSpline(const uint8_t* row, int64_t n, double negInvC, float* d,
                                  double* u) {
  d[0] = 0.0f;
  u[0] = 0.0;
  for (int64_t q = 1; q <= n - 2; ++q) {
    const double g = -1.0 / (double(d[q - 1]) + 4.0);
    const double e = secondDiff<T>(GPkSampleAt<T>(row, q - 1), GPkSampleAt<T>(row, q),
                                   GPkSampleAt<T>(row, q + 1));
    u[q] = (e * negInvC + u[q - 1]) * g;
    d[q] = float(g);
  }
  d[n - 1] = 0.0f;
  d[n - 2] = float(u[n - 2]);
  for (int64_t q = n - 3; q >= 0; --q) d[q] = float(double(d[q]) * double(d[q + 1]) + u[q]);
}

// The same for the column of values, in double throughout.
void colSpline(const double* y, int64_t n, double negInvC, double* d, double* u) {
  d[0] = 0.0;
  u[0] = 0.0;
  for (int64_t q = 1; q <= n - 2; ++q) {
    const double g = -1.0 / (d[q - 1] + 4.0);
    const double e = (y[q - 1] + y[q + 1]) - 2 * y[q];
    u[q] = (e * negInvC + u[q - 1]) * g;
    d[q] = g;
  }
  d[n - 1] = 0.0;
  d[n - 2] = u[n - 2];
  for (int64_t q = n - 3; q >= 0; --q) d[q] = d[q] * d[q + 1] + u[q];
}

template <class T> int kResizeCS(GPopNode* op) {
  constexpr int W = sizeof(T);
  GPkResizeWork w;
  // The index rule and every evaluation need two samples along each axis;
  // rows are read and columns written at unit step within a row: rows that
  // are not contiguous go through a copy.
  if (int st = GPkResizeBeginCells(op, W, w)) return st;
  const int64_t Ws = w.Ws, Hs = w.Hs, Wd = w.Wd, Hd = w.Hd;

  const double sx = double(Wd) / double(Ws), sy = double(Hd) / double(Hs);
  const double sixth = 1.0 / 6;
  const double cx = sx * sx * sixth, cy = sy * sy * sixth;
  const double nicx = -1 / cx, nicy = -1 / cy;
  const double invSx = 1 / sx, invSy = 1 / sy;

  Work k;
  if (!(k.rowD = new (std::nothrow) float[size_t(Ws * Hs)]) ||
      !(k.sweep = new (std::nothrow) double[size_t((Ws > Hs ? Ws : Hs) - 1)]) ||
      !(k.rowTable = new (std::nothrow) const uint8_t*[size_t(Hs)]) ||
      !(k.colV = new (std::nothrow) double[size_t(Hs)]) ||
      !(k.colD = new (std::nothrow) double[size_t(Hs)]) ||
      !(k.rowW = new (std::nothrow) double[size_t(4 * Hd)]) ||
      !(k.rowI = new (std::nothrow) int32_t[size_t(Hd)]))
    return w.finish(GP_E_NOMEM);

  for (int64_t r = 0; r < Hs; ++r) {
    k.rowTable[r] = w.srcRows[r];
    rowSpline<T>(w.srcRows[r], Ws, nicx, k.rowD + r * Ws, k.sweep);
  }
  for (int64_t j = 0; j < Hd; ++j) position(Hs, Hd, sy, invSy, j, k.rowI + j, k.rowW + 4 * j);

  for (int64_t col = 0; col < Wd; ++col) {
    int32_t i;
    double wt[4];
    position(Ws, Wd, sx, invSx, col, &i, wt);
    for (int64_t r = 0; r < Hs; ++r) {
      const float* dr = k.rowD + r * Ws;
      k.colV[r] = (double(dr[i]) * wt[2] + double(dr[i + 1]) * wt[3]) * cx +
                  GPkSampleAt<T>(k.rowTable[r], i) * wt[0] +
                  GPkSampleAt<T>(k.rowTable[r], i + 1) * wt[1];
    }
    colSpline(k.colV, Hs, nicy, k.colD, k.sweep);
    for (int64_t j = 0; j < Hd; ++j) {
      const int32_t ri = k.rowI[j];
      const double* rw = k.rowW + 4 * j;
      const double v = (k.colD[ri] * rw[2] + k.colD[ri + 1] * rw[3]) * cy +
                       k.colV[ri] * rw[0] + k.colV[ri + 1] * rw[1];
      GPkStoreSaturated<T>(w.dstRows[j] + col * W, v);
    }
  }
  return w.finish(0);
}

}  // namespace

int GPkReSizeCS_d(GPopNode* op) { return kResizeCS<double>(op); }
int GPkReSizeCS_f(GPopNode* op) { return kResizeCS<float>(op); }
int GPkReSizeCS_li(GPopNode* op) { return kResizeCS<int32_t>(op); }
int GPkReSizeCS_LI(GPopNode* op) { return kResizeCS<uint32_t>(op); }
int GPkReSizeCS_s(GPopNode* op) { return kResizeCS<int16_t>(op); }
int GPkReSizeCS_S(GPopNode* op) { return kResizeCS<uint16_t>(op); }
int GPkReSizeCS_c(GPopNode* op) { return kResizeCS<int8_t>(op); }
int GPkReSizeCS_C(GPopNode* op) { return kResizeCS<uint8_t>(op); }

// d f l L i I s S c C
const std::array<GPkernel, 10> GPkernelsReSizeCS = {
    GPkReSizeCS_d,  GPkReSizeCS_f, GPkReSizeCS_li, GPkReSizeCS_LI, GPkReSizeCS_li,
    GPkReSizeCS_LI, GPkReSizeCS_s, GPkReSizeCS_S,  GPkReSizeCS_c,  GPkReSizeCS_C};
