// "reSizeLutOffsetCS": natural cubic spline along every source row (second
// derivatives kept in single precision), then down each destination column,
// over a window of the zoomed image; the LUT at the truncated value plus the
// offset.
#include <new>
#include <vector>

#include "gp/GParray.h"
#include "gp/GPkScratch.h"
#include "gp/GPfastLut.h"
#include "gp/GPfastRender.h"
#include "gp/GPkLut.h"
#include "gp/GPkLutLoops.h"
#include "gp/GPkernel.h"

namespace {

using namespace gplut;

struct Place {
  int64_t a;
  double s, t;
};

// Interval of integer position P among L knots spaced E (reciprocal inv);
// outside the knots the end interval is extended.
inline Place place(int64_t P, double E, double inv, int64_t L) {
  const double q = double(P) * inv;
  int64_t a = GPtruncToInt64(q);
  if (a >= L - 1)
    a = L - 2;
  else if (P < 0)
    a = 0;
  return {a, (double(a + 1) * E - double(P)) * inv, (double(P) - double(a) * E) * inv};
}

// Destination columns are taken in blocks whose column splines are solved
// side by side (one source row of every column after another); a source
// row's values of a block lie kStride apart, not a multiple of 512 bytes,
// so the rows a step uses do not share cache sets.
constexpr int64_t kBlock = 64, kStride = kBlock + 8;

struct CSCall {
  const GPkLutWork *w;
  const GPlutTable *lt;
  const GPkLutLoops *loops;
  float *plane;
  const float *ef;   // the rows' elimination factors (the same for every row)
  const double *gf;  // the columns' elimination factors
  const double *weights;
  const int32_t *interval;
  double Ex, Ey, Fx, Fy, Kx, Ky, ix, iy;
  int64_t hx;
};

// Rows solved side by side in the row pass, a row per vector lane: each
// row's recurrences wait on the previous step. The fast path keeps the
// second derivatives in this grouping: row k's value at position j at
// (k / G) W G + j G + k % G, so the column pass reads neighbouring rows
// from neighbouring slots.
constexpr int64_t kRowGroup = 32;

// Row pass over row groups [g0, g1): second derivatives of every row.
template <class St>
int csRowPass(const CSCall &c, int64_t g0, int64_t g1) {
  const GPkLutWork &w = *c.w;
  const int64_t W = w.srcW, H = w.srcH, G = kRowGroup;
  thread_local GPkScratch<int32_t> dRoom;
  thread_local GPkScratch<double> rRoom;
  int32_t *d = dRoom.get(size_t(W * G));  // lane u of position j at j G + u
  double *r = rRoom.get(size_t(W * G));
  if (!d || !r) return GP_E_NOMEM;
  for (int64_t grp = g0; grp < g1; ++grp) {
    const int64_t i = grp * G, n = H - i < G ? H - i : G;
    // Exact integer second differences, in runs of positions whose lanes
    // stay cached while every row writes its own.
    for (int64_t j0 = 1; j0 <= W - 2; j0 += 64) {
      const int64_t j1 = W - 1 - j0 < 64 ? W - 1 : j0 + 64;
      for (int64_t u = 0; u < n; ++u) {
        const uint8_t *y = w.srcRows[size_t(i + u)];
        for (int64_t j = j0; j < j1; ++j)
          d[j * G + u] = sample<St>(y, j - 1) - 2 * sample<St>(y, j) + sample<St>(y, j + 1);
      }
    }
    c.loops->rowSolve(d, c.ef, c.Kx, W, G, n, r, c.plane + grp * W * G);
  }
  return 0;
}

// Column blocks [b0, b1): the column splines of a block, then its part of
// every destination row.
template <class St>
int csColumns(const CSCall &c, int64_t b0, int64_t b1) {
  const GPkLutWork &w = *c.w;
  const int64_t W = w.srcW, H = w.srcH, B = kBlock, S = kStride;
  // Right sides, solutions (40 values further on, so a row of each never
  // shares its address bits below 4 KiB with the other's), then a source
  // row at the cells (two rows of W doubles, each readable 8 values past its
  // end).
  thread_local GPkScratch<double> vRoom;
  thread_local GPkScratch<int32_t> idxRoom;
  double *v = vRoom.get(size_t(2 * H * S + 40 + 2 * (W + 8)));
  int32_t *idx = idxRoom.get(size_t(B));
  if (!v || !idx) return GP_E_NOMEM;
  double *Mk = v + 2 * H * S + 40;
  double *yk = Mk + W + 8;
  for (int64_t u = 0; u < W + 8; ++u) Mk[u] = yk[u] = 0.0;
  int32_t rel[kBlock];
  double *g = v + H * S + 40;  // the eliminated right sides, then the solution
  int64_t a[kBlock];
  double ps[kBlock], pt[kBlock], S3[kBlock], T3[kBlock];
  const uint32_t off = uint32_t(w.offset);
  const int dstWidth = c.lt->dstWidth;
  for (int64_t blk = b0; blk < b1; ++blk) {
    const int64_t j0 = blk * B, n = w.dstW - j0 < B ? w.dstW - j0 : B;
    for (int64_t jj = 0; jj < n; ++jj) {
      const Place p = place(w.X0 - c.hx + j0 + jj, c.Ex, c.ix, W);
      a[jj] = p.a;
      ps[jj] = p.s;
      pt[jj] = p.t;
      S3[jj] = p.s * p.s * p.s - p.s;
      T3[jj] = p.t * p.t * p.t - p.t;
    }
    // Each source row's values at the block's cells, widened once.
    int64_t first = a[0], last = a[0];
    for (int64_t jj = 1; jj < n; ++jj) {
      first = a[jj] < first ? a[jj] : first;
      last = a[jj] > last ? a[jj] : last;
    }
    const int64_t cells = last - first + 2;
    for (int64_t jj = 0; jj < n; ++jj) rel[jj] = int32_t(a[jj] - first);
    for (int64_t k = 0; k < H; ++k) {
      const float *M = c.plane + (k / kRowGroup) * W * kRowGroup + k % kRowGroup;
      const uint8_t *y = w.srcRows[size_t(k)];
      for (int64_t u = 0; u < cells; ++u) {
        Mk[u] = double(M[(first + u) * kRowGroup]);
        yk[u] = double(sample<St>(y, first + u));
      }
      c.loops->splineValues(Mk, yk, rel, T3, S3, ps, pt, c.Fx, n, v + k * S);
    }
    c.loops->splineSolve(v, g, c.gf, c.Ky, H, S, n);
    for (int64_t i = 0; i < w.dstH; ++i) {
      const int64_t m = i, b = c.interval[m];
      const double *g0 = g + b * S, *v0 = v + b * S;
      c.loops->splineIndices(g0, g0 + S, v0, v0 + S, c.weights + 4 * m, c.Fy, n, off, idx);
      GPlutRow(*c.lt, idx, n, w.dstRows[size_t(i)] + j0 * dstWidth);
    }
  }
  return 0;
}

template <class St>
int csFast(CSCall &c, int lutWidth, int dstWidth) {
  const GPkLutWork &w = *c.w;
  const int64_t W = w.srcW, H = w.srcH, pixels = w.dstW * w.dstH;
  GPlutTable lt;
  if (!GPlutTablePrepare(lt, w.lutData, w.N, lutWidth, dstWidth, pixels)) return GP_E_NOMEM;
  c.lt = &lt;
  thread_local GPkScratch<float> efRoom;
  thread_local GPkScratch<double> gfRoom;
  float *ef = efRoom.get(size_t(W));
  double *gf = gfRoom.get(size_t(H));
  int st = GP_E_NOMEM;
  if (ef && gf) {
    // The elimination factors depend on the position only.
    ef[0] = 0.0f;
    for (int64_t j = 1; j <= W - 2; ++j) ef[j] = float(-1.0 / (double(ef[j - 1]) + 4.0));
    gf[0] = 0.0;
    for (int64_t k = 1; k <= H - 2; ++k) gf[k] = -1.0 / (gf[k - 1] + 4.0);
    c.ef = ef;
    c.gf = gf;
    auto rows = [&](int64_t g0, int64_t g1) { return csRowPass<St>(c, g0, g1); };
    st = GPrenderBandsOf((H + kRowGroup - 1) / kRowGroup, pixels, rows);
    if (!st) {
      auto cols = [&](int64_t b0, int64_t b1) { return csColumns<St>(c, b0, b1); };
      st = GPrenderBandsOf((w.dstW + kBlock - 1) / kBlock, pixels, cols);
    }
  }
  return st;
}

template <class Lt, class St, class Dt>
struct Kernel {
  static int run(GPopNode *op) {
    GPkLutWork w;
    int st = GPkLutOpen(op, true, int(sizeof(Lt)), int(sizeof(St)), int(sizeof(Dt)), w);
    if (st) return st;
    const int64_t W = w.srcW, H = w.srcH;
    if (W < 2 || H < 2) return w.finish(GP_E_SHAPE);  // the end rule needs two knots
    constexpr double kSixth = 0.16666666666666666;
    const double Ex = double(w.FW) / double(W), Ey = double(w.FH) / double(H);
    const double Fx = Ex * Ex * kSixth, Fy = Ey * Ey * kSixth;
    const double Kx = -1.0 / Fx, Ky = -1.0 / Fy;
    const double ix = 1.0 / Ex, iy = 1.0 / Ey;
    const int64_t hx = (w.FW / W) / 2, hy = (w.FH / H) / 2;

    // Room for the fast path's whole row groups.
    const int64_t groups = (H + kRowGroup - 1) / kRowGroup;
    thread_local GPkScratch<float> planeRoom;
    thread_local GPkScratch<double> rRoom, vRoom, gRoom, weightsRoom;
    thread_local GPkScratch<int32_t> intervalRoom;
    float *plane = planeRoom.get(size_t(W * groups * kRowGroup));
    double *r = rRoom.get(size_t((W > H ? W : H) - 1));
    double *v = vRoom.get(size_t(H));
    double *g = gRoom.get(size_t(H));
    // Row places for the window's rows only: a window of a zoom near 2^31
    // would otherwise need tens of gigabytes.
    double *weights = weightsRoom.get(size_t(4 * w.dstH));
    int32_t *interval = intervalRoom.get(size_t(w.dstH));
    if (!plane || !r || !v || !g || !weights || !interval) return w.finish(GP_E_NOMEM);

    for (int64_t m = 0; m < w.dstH; ++m) {
      const Place p = place(w.Y0 + m - hy, Ey, iy, H);
      interval[m] = int32_t(p.a);
      double *q = weights + 4 * m;
      q[0] = p.s;
      q[1] = p.t;
      q[2] = p.s * p.s * p.s - p.s;
      q[3] = p.t * p.t * p.t - p.t;
    }

    const int isa = GPrenderIsa();
    if (isa >= 0) {
      // Rows in bands, then blocks of columns in bands.
      CSCall c{&w,      nullptr,  &GPkLutLoopsFor(isa),
               plane,   nullptr,  nullptr,
               weights, interval, Ex,
               Ey,      Fx,       Fy,
               Kx,      Ky,       ix,
               iy,      hx};
      st = csFast<St>(c, int(sizeof(Lt)), int(sizeof(Dt)));
      return w.finish(st);
    }
    // Row pass: elimination factors in the float slots, read back as stored.
    for (int64_t i = 0; i < H; ++i) {
      const uint8_t *y = w.srcRows[size_t(i)];
      float *e = plane + i * W;
      e[0] = 0.0f;
      r[0] = 0.0;
      for (int64_t j = 1; j <= W - 2; ++j) {
        e[j] = float(-1.0 / (double(e[j - 1]) + 4.0));
        // Exact integer second difference.
        const int32_t d2 = sample<St>(y, j - 1) - 2 * sample<St>(y, j) + sample<St>(y, j + 1);
        r[j] = double(e[j]) * (Kx * double(d2) + r[j - 1]);
      }
      e[W - 1] = 0.0f;
      e[W - 2] = float(r[W - 2]);
      for (int64_t j = W - 3; j >= 0; --j) e[j] = float(double(e[j]) * double(e[j + 1]) + r[j]);
    }

    const uint32_t off = uint32_t(w.offset);
    for (int64_t j = 0; j < w.dstW; ++j) {
      const Place p = place(w.X0 - hx + j, Ex, ix, W);
      const int64_t a = p.a;
      const double S3 = p.s * p.s * p.s - p.s, T3 = p.t * p.t * p.t - p.t;
      for (int64_t k = 0; k < H; ++k) {
        const float *M = plane + k * W;
        const uint8_t *y = w.srcRows[size_t(k)];
        v[k] = (double(M[a + 1]) * T3 + double(M[a]) * S3) * Fx + double(sample<St>(y, a)) * p.s +
               double(sample<St>(y, a + 1)) * p.t;
      }
      g[0] = 0.0;
      r[0] = 0.0;
      for (int64_t k = 1; k <= H - 2; ++k) {
        g[k] = -1.0 / (g[k - 1] + 4.0);
        r[k] = g[k] * (Ky * (v[k - 1] + v[k + 1] - 2.0 * v[k]) + r[k - 1]);
      }
      g[H - 1] = 0.0;
      g[H - 2] = r[H - 2];
      for (int64_t k = H - 3; k >= 0; --k) g[k] = g[k] * g[k + 1] + r[k];
      for (int64_t i = 0; i < w.dstH; ++i) {
        const int64_t m = i, b = interval[m];
        const double *q = weights + 4 * m;
        const double val = (g[b + 1] * q[3] + g[b] * q[2]) * Fy + v[b + 1] * q[1] + v[b] * q[0];
        const int32_t I = int32_t(uint32_t(uint64_t(GPtruncToInt64(val))) + off);
        put<Lt, Dt>(w.dstRows[size_t(i)], j, w.lutData, w.N, I);
      }
    }
    return w.finish(0);
  }
};

}  // namespace

const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetCS = table<Kernel>();
