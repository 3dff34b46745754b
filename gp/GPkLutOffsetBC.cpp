// "reSizeLutOffsetBC": bicubic Hermite patches whose slopes are central
// differences, over a window of the zoomed image, then the LUT at the
// rounded value plus the offset.
#include <new>

#include "gp/GParray.h"
#include "gp/GPfastLut.h"
#include "gp/GPfastRender.h"
#include "gp/GPkLut.h"
#include "gp/GPkLutLoops.h"
#include "gp/GPkScratch.h"
#include "gp/GPkernel.h"

namespace {

using namespace gplut;

// Kept on the calling thread by the kernel, one per table it builds.
struct TableRoom {
  GPkScratch<int32_t> index;
  GPkScratch<double> frac;
};

struct Table {
  explicit Table(TableRoom &room) : room(room) {}
  TableRoom &room;
  int32_t* index = nullptr;
  double *frac = nullptr;
  // Entries [first, first + count) of F over K >= 2 samples, from 0 on:
  // the first (F / K) / 2 repeat sample 0, the trailing ones that would
  // start at the last sample end the last cell. Only the window's entries:
  // a window of a zoom near 2^31 would otherwise need tens of gigabytes.
  bool build(int64_t F, int64_t K, int64_t first, int64_t count) {
    index = room.index.get(size_t(count));
    frac = room.frac.get(size_t(count));
    if (!index || !frac) return false;
    const int64_t h = (F / K) / 2;
    for (int64_t e = 0; e < count; ++e) {
      const int64_t k = first + e;
      if (k < h) {
        index[e] = 0;
        frac[e] = 0.0;
        continue;
      }
      const int64_t s = (k - h) * K;
      index[e] = int32_t(s / F);
      frac[e] = double(s % F) / double(F);
      // Starts only grow: those at the last sample are the trailing ones.
      if (index[e] == K - 1) {
        index[e] = int32_t(K - 2);
        frac[e] = 1.0;
      }
    }
    return true;
  }
};

// Halved central differences round down (arithmetic shift); the ends are
// one-sided and not halved.
inline int32_t slope(int32_t prev, int32_t cur, int32_t next, bool first, bool last) {
  if (first) return next - cur;
  if (last) return cur - prev;
  return (next - prev) >> 1;
}

template <class St> struct Slopes {
  int64_t row = -1;
  double* fx = nullptr;   // horizontal slopes
  double* fy = nullptr;   // vertical slopes
  double* fxy = nullptr;  // cross slopes
};

template <class St>
void slopeRow(const GPkLutWork& w, int64_t r, Slopes<St>& s) {
  const int64_t W = w.srcW, H = w.srcH;
  const uint8_t* cur = w.srcRows[size_t(r)];
  const uint8_t* up = r > 0 ? w.srcRows[size_t(r - 1)] : nullptr;
  const uint8_t* down = r < H - 1 ? w.srcRows[size_t(r + 1)] : nullptr;
  for (int64_t x = 0; x < W; ++x) {
    const int32_t c = sample<St>(cur, x);
    s.fx[x] = slope(x > 0 ? sample<St>(cur, x - 1) : 0, c, x < W - 1 ? sample<St>(cur, x + 1) : 0,
                    x == 0, x == W - 1);
    s.fy[x] = slope(up ? sample<St>(up, x) : 0, c, down ? sample<St>(down, x) : 0, r == 0,
                    r == H - 1);
  }
  for (int64_t x = 0; x < W; ++x) {
    if (x == 0)
      s.fxy[x] = s.fy[1] - s.fy[0];
    else if (x == W - 1)
      s.fxy[x] = s.fy[W - 1] - s.fy[W - 2];
    else
      s.fxy[x] = (s.fy[x + 1] - s.fy[x - 1]) * 0.5;
  }
  s.row = r;
}

// Holds the slope rows of source rows T and T + 1 in the two-row ring,
// computing only those it does not hold yet.
template <class St>
void holdSlopes(const GPkLutWork& w, Slopes<St>* ring, int64_t T, Slopes<St>*& top,
                Slopes<St>*& bot) {
  top = ring[0].row == T ? &ring[0] : (ring[1].row == T ? &ring[1] : nullptr);
  bot = ring[0].row == T + 1 ? &ring[0] : (ring[1].row == T + 1 ? &ring[1] : nullptr);
  if (!top) {
    top = bot == &ring[0] ? &ring[1] : &ring[0];
    slopeRow<St>(w, T, *top);
  }
  if (!bot) {
    bot = top == &ring[0] ? &ring[1] : &ring[0];
    slopeRow<St>(w, T + 1, *bot);
  }
}


template <class St>
void patch(const GPkLutWork& w, int64_t ix, int64_t T, const Slopes<St>& a, const Slopes<St>& b,
           double* c) {
  const uint8_t* top = w.srcRows[size_t(T)];
  const uint8_t* bot = w.srcRows[size_t(T + 1)];
  const double p00 = sample<St>(top, ix), p10 = sample<St>(top, ix + 1);
  const double p01 = sample<St>(bot, ix), p11 = sample<St>(bot, ix + 1);
  const double fxT0 = a.fx[ix], fxT1 = a.fx[ix + 1], fyT0 = a.fy[ix], fyT1 = a.fy[ix + 1];
  const double fxyT0 = a.fxy[ix], fxyT1 = a.fxy[ix + 1];
  const double fxB0 = b.fx[ix], fxB1 = b.fx[ix + 1], fyB0 = b.fy[ix], fyB1 = b.fy[ix + 1];
  const double fxyB0 = b.fxy[ix], fxyB1 = b.fxy[ix + 1];
  c[0] = p00;
  c[1] = fyT0;
  c[2] = 3 * (p01 - p00) - 2 * fyT0 - fyB0;
  c[3] = 2 * (p00 - p01) + fyT0 + fyB0;
  c[4] = fxT0;
  c[5] = fxyT0;
  c[6] = 3 * (fxB0 - fxT0) - 2 * fxyT0 - fxyB0;
  c[7] = 2 * (fxT0 - fxB0) + fxyB0 + fxyT0;
  const double g = 3 * (p10 - p00) - 2 * fxT0 - fxT1;
  const double gy = 3 * (fyT1 - fyT0) - 2 * fxyT0 - fxyT1;
  const double G = 3 * (p11 - p01) - 2 * fxB0 - fxB1;
  const double Gy = 3 * (fyB1 - fyB0) - 2 * fxyB0 - fxyB1;
  c[8] = g;
  c[9] = gy;
  c[10] = (3 * G - Gy) - 3 * g - 2 * gy;
  c[11] = 2 * (g - G) + Gy + gy;
  const double e = 2 * (p00 - p10) + fxT0 + fxT1;
  const double ey = 2 * (fyT0 - fyT1) + fxyT1 + fxyT0;
  const double E = 2 * (p01 - p11) + fxB0 + fxB1;
  const double Ey = 2 * (fyB0 - fyB1) + fxyB1 + fxyB0;
  c[12] = e;
  c[13] = ey;
  c[14] = (3 * E - Ey) - 3 * e - 2 * ey;
  c[15] = 2 * (e - E) + ey + Ey;
}

// The window's columns, fixed for the call: cell (from the window's first
// cell) and the powers of the position inside it.
struct BCColumns {
  const Table* rows;
  const GPkLutLoops* loops;
  int32_t* cell = nullptr;
  double* sx = nullptr;  // sx, sx^2, sx^3 of each column, in turn
  int64_t first = 0, cells = 0;
};

// A length of rows of doubles, at least n, whose rows start on cache sets
// apart: a multiple of 8 doubles, an odd number of cache lines (rows 4 KiB
// apart, or a few bytes less, would fall on the same few sets).
inline int64_t spaced(int64_t n) {
  int64_t p = (n + 7) & ~int64_t(7);
  if ((p / 8) % 2 == 0) p += 8;
  return p;
}

// The patch coefficients of cells [first, first + n) between source rows T
// and T + 1, coefficient m of cell k at c[m * s + k]; corners is work space
// for 2 (n + 1) values.
template <class St>
void patchRow(const GPkLutWork& w, const GPkLutLoops& loops, int64_t first, int64_t n, int64_t s,
              int64_t T, const Slopes<St>& a, const Slopes<St>& b, double* c, double* corners) {
  const uint8_t* top = w.srcRows[size_t(T)];
  const uint8_t* bot = w.srcRows[size_t(T + 1)];
  double *pT = corners, *pB = corners + n + 1;
  for (int64_t k = 0; k <= n; ++k) {
    pT[k] = sample<St>(top, first + k);
    pB[k] = sample<St>(bot, first + k);
  }
  loops.patchCells(n, s, pT, pB, a.fx + first, a.fy + first, a.fxy + first, b.fx + first,
                   b.fy + first, b.fxy + first, c);
}

// Destination rows [y0, y1) of the fast path: the patches of a cell row are
// made once for every destination row inside it, the cubics in the row
// position once per cell and row.
template <class St>
int bcRows(const GPkLutWork& w, const BCColumns& c, const GPlutTable& lt, int64_t y0,
           int64_t y1) {
  const int64_t DW = w.dstW, n = c.cells;
  // Slope and coefficient rows apart; a cubic row readable 8 values past its
  // last cell.
  const int64_t W = spaced(w.srcW), s = spaced(n + 8);
  const GPkLutLoops& loops = *c.loops;
  thread_local GPkScratch<double> storeRoom;
  thread_local GPkScratch<int32_t> idxRoom;
  double *store = storeRoom.get(size_t(6 * W + 20 * s + 2 * n + 2 + DW));
  int32_t *idx = idxRoom.get(size_t(DW));
  if (!store || !idx) return GP_E_NOMEM;
  Slopes<St> ring[2];
  for (int i = 0; i < 2; ++i) {
    ring[i].fx = store + (3 * i) * W;
    ring[i].fy = store + (3 * i + 1) * W;
    ring[i].fxy = store + (3 * i + 2) * W;
  }
  double* coef = store + 6 * W;
  double* Z = coef + 16 * s;  // Z[m * s + k]
  double* val = Z + 4 * s;
  double* corners = val + DW;
  const double *sx = c.sx, *sx2 = c.sx + DW, *sx3 = c.sx + 2 * DW;
  int64_t patchRow = -1;
  for (int64_t i = y0; i < y1; ++i) {
    const int64_t T = c.rows->index[i];
    const double t = c.rows->frac[i], t2 = t * t, t3 = t * t2;
    if (T != patchRow) {
      Slopes<St> *top = nullptr, *bot = nullptr;
      holdSlopes(w, ring, T, top, bot);
      ::patchRow<St>(w, loops, c.first, n, s, T, *top, *bot, coef, corners);
      patchRow = T;
    }
    loops.cellCubics(coef, n, s, t, t2, t3, Z);
    loops.cellValues(Z, s, c.cell, sx, sx2, sx3, DW, val);
    loops.roundIndices(val, DW, w.offset, w.N, idx);
    GPlutRow(lt, idx, DW, w.dstRows[size_t(i)]);
  }
  return 0;
}

template <class St>
int bcFast(const GPkLutWork& w, const Table& cols, const Table& rows, int isa, int lutWidth,
           int dstWidth) {
  const int64_t DW = w.dstW;
  BCColumns c;
  c.rows = &rows;
  c.loops = &GPkLutLoopsFor(isa);
  thread_local GPkScratch<int32_t> cellRoom;
  thread_local GPkScratch<double> sxRoom;
  c.cell = cellRoom.get(size_t(DW));
  c.sx = sxRoom.get(size_t(3 * DW));
  if (!c.cell || !c.sx) return GP_E_NOMEM;
  int64_t lo = cols.index[0], hi = lo;
  for (int64_t j = 0; j < DW; ++j) {
    const int64_t ix = cols.index[j];
    lo = ix < lo ? ix : lo;
    hi = ix > hi ? ix : hi;
  }
  c.first = lo;
  c.cells = hi - lo + 1;
  for (int64_t j = 0; j < DW; ++j) {
    const double sx = cols.frac[j], sx2 = sx * sx;
    c.cell[j] = int32_t(cols.index[j] - lo);
    c.sx[j] = sx;
    c.sx[DW + j] = sx2;
    c.sx[2 * DW + j] = sx2 * sx;
  }
  GPlutTable lt;
  if (!GPlutTablePrepare(lt, w.lutData, w.N, lutWidth, dstWidth, DW * w.dstH)) return GP_E_NOMEM;
  auto band = [&](int64_t y0, int64_t y1) { return bcRows<St>(w, c, lt, y0, y1); };
  return GPrenderBandsOf(w.dstH, DW * w.dstH, band);
}

template <class Lt, class St, class Dt> struct Kernel {
  static int run(GPopNode* op) {
    GPkLutWork w;
    int st = GPkLutOpen(op, true, int(sizeof(Lt)), int(sizeof(St)), int(sizeof(Dt)), w);
    if (st) return st;
    if (w.srcW < 2 || w.srcH < 2) return w.finish(GP_E_SHAPE);  // a cell needs two samples
    thread_local TableRoom colRoom, rowRoom;
    Table cols(colRoom), rowsOwn(rowRoom);
    if (!cols.build(w.FW, w.srcW, w.X0, w.dstW)) return w.finish(GP_E_NOMEM);
    const bool shared =
        w.srcW == w.srcH && w.FW == w.FH && w.X0 == w.Y0 && w.dstW == w.dstH;
    if (!shared && !rowsOwn.build(w.FH, w.srcH, w.Y0, w.dstH)) return w.finish(GP_E_NOMEM);
    const Table& rows = shared ? cols : rowsOwn;
    const int isa = GPrenderIsa();
    if (isa >= 0 && w.N <= INT32_MAX)
      return w.finish(bcFast<St>(w, cols, rows, isa, int(sizeof(Lt)), int(sizeof(Dt))));
    const int64_t W = w.srcW;
    thread_local GPkScratch<double> storeRoom;
    double *store = storeRoom.get(size_t(6 * W));
    if (!store) return w.finish(GP_E_NOMEM);
    Slopes<St> ring[2];
    for (int i = 0; i < 2; ++i) {
      ring[i].fx = store + (3 * i) * W;
      ring[i].fy = store + (3 * i + 1) * W;
      ring[i].fxy = store + (3 * i + 2) * W;
    }
    const int64_t offset = w.offset;
    for (int64_t i = 0; i < w.dstH; ++i) {
      const int64_t T = rows.index[i];
      const double t = rows.frac[i], t2 = t * t, t3 = t * t2;
      Slopes<St> *top = nullptr, *bot = nullptr;
      holdSlopes(w, ring, T, top, bot);
      uint8_t* d = w.dstRows[size_t(i)];
      int64_t lastIx = -1;
      double Z[4] = {}, c[16];
      for (int64_t j = 0; j < w.dstW; ++j) {
        const int64_t ix = cols.index[j];
        const double sx = cols.frac[j];
        if (ix != lastIx) {
          patch<St>(w, ix, T, *top, *bot, c);
          for (int k = 0; k < 4; ++k)
            Z[k] = ((c[4 * k] + t * c[4 * k + 1]) + t2 * c[4 * k + 2]) + t3 * c[4 * k + 3];
          lastIx = ix;
        }
        const double sx2 = sx * sx, sx3 = sx2 * sx;
        const double v = ((Z[0] + Z[1] * sx) + Z[2] * sx2) + Z[3] * sx3;
        put<Lt, Dt>(d, j, w.lutData, w.N, GPtruncToInt64(v + 0.5) + offset);
      }
    }
    return w.finish(0);
  }
};

}  // namespace

const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetBC = table<Kernel>();
