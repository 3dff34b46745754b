// Bicubic resize: every cell between four source samples is a bicubic
// Hermite patch whose corner slopes are finite differences of the source.
// Slopes are held for the two source rows of the current cell row only, and
// a cell's coefficient block is computed once per cell row.
#include <array>
#include <cstring>
#include <cstddef>
#include <new>

#include "gp/GParray.h"
#include "gp/GPkResize.h"
#include "gp/GPkernel.h"

namespace {

struct AxisBC {
  int32_t *index = nullptr;
  double *frac = nullptr;
  ~AxisBC() {
    delete[] index;
    delete[] frac;
  }
  bool build(int64_t n, int64_t m) {
    index = new (std::nothrow) int32_t[size_t(m)];
    frac = new (std::nothrow) double[size_t(m)];
    if (!index || !frac) return false;
    const int64_t k = (m / n) / 2;
    int64_t s = 0;
    for (int64_t j = 0; j < m; ++j) {
      if (j < k) {
        index[j] = 0;
        frac[j] = 0.0;
        continue;
      }
      index[j] = int32_t(s / m);
      frac[j] = double(s % m) / double(m);
      s += n;
    }
    for (int64_t j = m - 1; j >= 0 && index[j] == n - 1; --j) {
      index[j] = int32_t(n - 2);
      frac[j] = 1.0;
    }
    return true;
  }
};

// The Hermite cubic with value y0, slope m0 at 0 and y1, m1 at 1.
inline void hermite(double *e, double y0, double y1, double m0, double m1) {
  e[0] = y0;
  e[1] = m0;
  e[2] = 3 * (y1 - y0) - 2 * m0 - m1;
  e[3] = 2 * (y0 - y1) + m0 + m1;
}

struct Work {
  double *slopes = nullptr;  // fx, fy, fxy: two rows of Ws each
  double *blocks = nullptr;  // 16 per source column
  int32_t *blockRow = nullptr;
  ~Work() {
    delete[] slopes;
    delete[] blocks;
    delete[] blockRow;
  }
};

template <class T>
int kResizeBC(GPopNode *op) {
  constexpr int W = sizeof(T);
  GPkResizeWork w;
  // Rows are read at unit step: rows that are not contiguous go through a copy.
  if (int st = GPkResizeBeginCells(op, W, w)) return st;
  const int64_t Ws = w.Ws, Hs = w.Hs, Wd = w.Wd, Hd = w.Hd;

  AxisBC cols, rowsOwn;
  if (!cols.build(Ws, Wd)) return w.finish(GP_E_NOMEM);
  const AxisBC *rows = &cols;
  if (!(Ws == Hs && Wd == Hd)) {
    if (!rowsOwn.build(Hs, Hd)) return w.finish(GP_E_NOMEM);
    rows = &rowsOwn;
  }
  Work k;
  k.slopes = new (std::nothrow) double[size_t(6 * Ws)];
  k.blocks = new (std::nothrow) double[size_t(16 * Ws)];
  k.blockRow = new (std::nothrow) int32_t[size_t(Ws)];
  if (!k.slopes || !k.blocks || !k.blockRow) return w.finish(GP_E_NOMEM);
  double *fx[2] = {k.slopes, k.slopes + Ws};
  double *fy[2] = {k.slopes + 2 * Ws, k.slopes + 3 * Ws};
  double *fxy[2] = {k.slopes + 4 * Ws, k.slopes + 5 * Ws};
  int64_t tag[2] = {-1, -1};
  for (int64_t x = 0; x < Ws; ++x) k.blockRow[x] = -1;

  auto f = [&](int64_t x, int64_t r) { return GPkSampleAt<T>(w.srcRows[r], x); };
  // Differences of integer samples are exact in double (at most 32 bits).
  auto slopesOf = [&](int64_t r) {
    const int h = int(r % 2);
    double *px = fx[h], *py = fy[h], *pxy = fxy[h];
    for (int64_t x = 0; x < Ws; ++x) {
      if (x == 0)
        px[x] = f(1, r) - f(0, r);
      else if (x == Ws - 1)
        px[x] = f(Ws - 1, r) - f(Ws - 2, r);
      else
        px[x] = (f(x + 1, r) - f(x - 1, r)) * 0.5;
      if (r == 0)
        py[x] = f(x, 1) - f(x, 0);
      else if (r == Hs - 1)
        py[x] = f(x, Hs - 1) - f(x, Hs - 2);
      else
        py[x] = (f(x, r + 1) - f(x, r - 1)) * 0.5;
    }
    for (int64_t x = 0; x < Ws; ++x) {
      if (x == 0)
        pxy[x] = py[1] - py[0];
      else if (x == Ws - 1)
        pxy[x] = py[Ws - 1] - py[Ws - 2];
      else
        pxy[x] = (py[x + 1] - py[x - 1]) * 0.5;
    }
    tag[h] = r;
  };
  auto block = [&](int64_t xi, int64_t yi, double *e) {
    const int b0 = int(yi % 2), b1 = int((yi + 1) % 2);
    const int64_t x0 = xi, x1 = xi + 1;
    const double f00 = f(x0, yi), f01 = f(x0, yi + 1), f10 = f(x1, yi), f11 = f(x1, yi + 1);
    const double fx00 = fx[b0][x0], fx01 = fx[b1][x0], fx10 = fx[b0][x1], fx11 = fx[b1][x1];
    const double fy00 = fy[b0][x0], fy01 = fy[b1][x0], fy10 = fy[b0][x1], fy11 = fy[b1][x1];
    const double fxy00 = fxy[b0][x0], fxy01 = fxy[b1][x0], fxy10 = fxy[b0][x1], fxy11 = fxy[b1][x1];
    hermite(e, f00, f01, fy00, fy01);
    hermite(e + 4, fx00, fx01, fxy00, fxy01);
    const double P0 = 3 * (f10 - f00) - 2 * fx00 - fx10, P1 = 3 * (f11 - f01) - 2 * fx01 - fx11;
    const double Q0 = 3 * (fy10 - fy00) - 2 * fxy00 - fxy10,
                 Q1 = 3 * (fy11 - fy01) - 2 * fxy01 - fxy11;
    hermite(e + 8, P0, P1, Q0, Q1);
    const double R0 = 2 * (f00 - f10) + fx00 + fx10, R1 = 2 * (f01 - f11) + fx01 + fx11;
    const double S0 = 2 * (fy00 - fy10) + fxy00 + fxy10, S1 = 2 * (fy01 - fy11) + fxy01 + fxy11;
    hermite(e + 12, R0, R1, S0, S1);
  };

  for (int64_t j = 0; j < Hd; ++j) {
    const int64_t yi = rows->index[j];
    const double ty = rows->frac[j], ty2 = ty * ty, ty3 = ty2 * ty;
    // Only the two rows of the cell get slopes; rows passed over do not.
    if (tag[yi % 2] != yi) slopesOf(yi);
    if (tag[(yi + 1) % 2] != yi + 1) slopesOf(yi + 1);
    uint8_t *D = w.dstRows[j];
    int64_t prev = -1;
    double a[4] = {};
    for (int64_t col = 0; col < Wd; ++col) {
      const int64_t xi = cols.index[col];
      if (xi != prev) {
        double *e = k.blocks + 16 * xi;
        if (k.blockRow[xi] != yi) {
          block(xi, yi, e);
          k.blockRow[xi] = int32_t(yi);
        }
        for (int g = 0; g < 4; ++g)
          a[g] = e[4 * g] + e[4 * g + 1] * ty + e[4 * g + 2] * ty2 + e[4 * g + 3] * ty3;
        prev = xi;
      }
      const double tx = cols.frac[col], tx2 = tx * tx, tx3 = tx2 * tx;
      GPkStoreSaturated<T>(D + col * W, a[0] + a[1] * tx + a[2] * tx2 + a[3] * tx3);
    }
  }
  return w.finish(0);
}

}  // namespace

int GPkReSizeBC_d(GPopNode *op) { return kResizeBC<double>(op); }
int GPkReSizeBC_f(GPopNode *op) { return kResizeBC<float>(op); }
int GPkReSizeBC_li(GPopNode *op) { return kResizeBC<int32_t>(op); }
int GPkReSizeBC_LI(GPopNode *op) { return kResizeBC<uint32_t>(op); }
int GPkReSizeBC_s(GPopNode *op) { return kResizeBC<int16_t>(op); }
int GPkReSizeBC_S(GPopNode *op) { return kResizeBC<uint16_t>(op); }
int GPkReSizeBC_c(GPopNode *op) { return kResizeBC<int8_t>(op); }
int GPkReSizeBC_C(GPopNode *op) { return kResizeBC<uint8_t>(op); }

// d f l L i I s S c C
const std::array<GPkernel, 10> GPkernelsReSizeBC = {
    GPkReSizeBC_d,  GPkReSizeBC_f, GPkReSizeBC_li, GPkReSizeBC_LI, GPkReSizeBC_li,
    GPkReSizeBC_LI, GPkReSizeBC_s, GPkReSizeBC_S,  GPkReSizeBC_c,  GPkReSizeBC_C};
