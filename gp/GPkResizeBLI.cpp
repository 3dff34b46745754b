// Bilinear resize with integer weights for 8- and 16-bit elements: positions
// quantised to at most 64 phases per axis, rounding by integer division; a
// box average when both axes shrink. The other slots take the floating
// bilinear kernels.
#include <array>
#include <cstring>
#include <cstddef>
#include <new>
#include <numeric>

#include "gp/GParray.h"
#include "gp/GPkResize.h"
#include "gp/GPkernel.h"

int GPkReSizeBL_x(GPopNode* op);
int GPkReSizeBL_d(GPopNode* op);
int GPkReSizeBL_f(GPopNode* op);
int GPkReSizeBLI_LI(GPopNode* op);
int GPkReSizeBLI_li(GPopNode* op);

namespace {

template <class T> int64_t load(const uint8_t* row, int64_t i) {
  T v;
  std::memcpy(&v, row + i * int64_t(sizeof(T)), sizeof(T));
  return int64_t(v);
}

template <class T> void store(uint8_t* row, int64_t i, int64_t v) {
  const T t = T(uint64_t(v));
  std::memcpy(row + i * int64_t(sizeof(T)), &t, sizeof(T));
}

// Axis table over A walked positions pointing into B target positions.
struct Axis {
  int32_t* index = nullptr;
  int32_t* phase = nullptr;
  int32_t P = 1;
  bool owned = true;
  ~Axis() {
    if (owned) {
      delete[] index;
      delete[] phase;
    }
  }
  bool build(int64_t A, int64_t B) {
    index = new (std::nothrow) int32_t[size_t(A)];
    phase = new (std::nothrow) int32_t[size_t(A)];
    if (!index || !phase) return false;
    const int64_t g = std::gcd(A, B);
    P = int32_t(A / g > 64 ? 64 : A / g);
    const int64_t k0 = (A / B) / 2;
    for (int64_t k = 0; k < A; ++k) {
      if (k < k0) {
        index[k] = phase[k] = 0;
        continue;
      }
      const int64_t t = (k - k0) * B;
      index[k] = int32_t(t / A);
      phase[k] = int32_t(int64_t(P) * (t % A) / A);
    }
    // The tail at the last position keeps full weight on it while index + 1
    // stays a valid position.
    for (int64_t k = A - 1; k >= 0 && index[k] == B - 1; --k) {
      index[k] = int32_t(B - 2);
      phase[k] = P;
    }
    return true;
  }
};

// The column table (aw positions into bw) into cx and the row table (ah
// into bh), which is cx itself when rows and columns match; null when out
// of memory.
const Axis* buildAxes(Axis& cx, Axis& cyOwn, int64_t aw, int64_t bw, int64_t ah, int64_t bh) {
  if (!cx.build(aw, bw)) return nullptr;
  if (aw == ah && bw == bh) return &cx;
  return cyOwn.build(ah, bh) ? &cyOwn : nullptr;
}

template <class T> int interpolate(GPkResizeWork& w) {
  const int64_t sw = w.Ws, sh = w.Hs, dw = w.Wd, dh = w.Hd;
  Axis cx, cyOwn;
  const Axis* cy = buildAxes(cx, cyOwn, dw, sw, dh, sh);
  if (!cy) return GP_E_NOMEM;
  const int64_t n = dw > 1 ? dw - 1 : 1;
  int32_t* buf = new (std::nothrow) int32_t[size_t(2 * n)];
  if (!buf) return GP_E_NOMEM;
  const int64_t Px = cx.P, Py = cy->P;

  // h of source row r for destination columns 1..dw-1, scaled by Px. A
  // position whose weight is 0 is not read (it may be index -1).
  auto horizontal = [&](int64_t r, int32_t* h) {
    const uint8_t* R = w.srcRows[r];
    for (int64_t x = 1; x < dw; ++x) {
      const int64_t i = cx.index[x], p = cx.phase[x];
      int64_t v = p * load<T>(R, i + 1);
      if (Px - p) v += (Px - p) * load<T>(R, i);
      h[x - 1] = int32_t(v);
    }
  };
  int32_t* half[2] = {buf, buf + n};
  int64_t tag[2] = {-1, -1};
  auto rowSums = [&](int64_t r, const int32_t* busy) -> const int32_t* {
    for (int b = 0; b < 2; ++b)
      if (tag[b] == r) return half[b];
    const int b = half[0] == busy ? 1 : 0;
    horizontal(r, half[b]);
    tag[b] = r;
    return half[b];
  };

  for (int64_t y = 0; y < dh; ++y) {
    uint8_t* D = w.dstRows[y];
    if (y == 0) {
      store<T>(D, 0, load<T>(w.srcRows[0], 0));
      if (dw > 1) {
        const int32_t* h = rowSums(0, nullptr);
        for (int64_t x = 1; x < dw; ++x) store<T>(D, x, (h[x - 1] + Px / 2) / Px);
      }
      continue;
    }
    const int64_t u = cy->index[y], q = cy->phase[y];
    const int64_t wu = Py - q;  // weight of the upper row; 0 when it is row -1
    int64_t e0 = Py / 2 + q * load<T>(w.srcRows[u + 1], 0);
    if (wu) e0 += wu * load<T>(w.srcRows[u], 0);
    store<T>(D, 0, e0 / Py);
    if (dw < 2) continue;
    const int32_t* lower = nullptr;
    if (tag[0] == u + 1 || tag[1] == u + 1) lower = rowSums(u + 1, nullptr);
    const int32_t* upper = wu ? rowSums(u, lower) : nullptr;
    if (!lower) lower = rowSums(u + 1, upper);
    const int64_t PP = Px * Py;
    for (int64_t x = 1; x < dw; ++x) {
      int64_t v = PP / 2 + q * int64_t(lower[x - 1]);
      if (wu) v += wu * int64_t(upper[x - 1]);
      store<T>(D, x, v / PP);
    }
  }
  delete[] buf;
  return 0;
}

template <class T> int reduce(GPkResizeWork& w) {
  const int64_t sw = w.Ws, sh = w.Hs, dw = w.Wd, dh = w.Hd;
  Axis cx, cyOwn;
  const Axis* cy = buildAxes(cx, cyOwn, sw, dw, sh, dh);
  if (!cy) return GP_E_NOMEM;
  int64_t* sum = new (std::nothrow) int64_t[size_t(dw)]();
  int32_t* count = new (std::nothrow) int32_t[size_t(dw)]();
  if (!sum || !count) {
    delete[] sum;
    delete[] count;
    return GP_E_NOMEM;
  }
  const int64_t Px = cx.P, Py = cy->P;
  auto flush = [&](int64_t row) {
    uint8_t* D = w.dstRows[row];
    for (int64_t x = 0; x < dw; ++x) {
      if (count[x]) store<T>(D, x, (sum[x] + count[x] / 2) / count[x]);
      sum[x] = 0;
      count[x] = 0;
    }
  };
  int64_t cur = -1;
  for (int64_t y = 0; y < sh; ++y) {
    const int64_t cyy = cy->index[y] + (cy->phase[y] > Py / 2 ? 1 : 0);
    if (cur >= 0 && cyy != cur) flush(cur);
    cur = cyy;
    const uint8_t* R = w.srcRows[y];
    for (int64_t x = 0; x < sw; ++x) {
      const int64_t c = cx.index[x] + (cx.phase[x] > Px / 2 ? 1 : 0);
      sum[c] += load<T>(R, x);
      ++count[c];
    }
  }
  if (cur >= 0) flush(cur);
  delete[] sum;
  delete[] count;
  return 0;
}

template <class T> int kResizeBLI(GPopNode* op) {
  constexpr int W = sizeof(T);
  GPkResizeWork w;
  bool done;
  // Rows are addressed by index, so rows that are not contiguous (a slice
  // cut across x) are worked on through a contiguous copy.
  int st = GPkResizeBegin(op, W, true, w, done);
  if (st || done) return st;
  const bool reduction = w.Ws > w.Wd && w.Hs > w.Hd;
  return w.finish(reduction ? reduce<T>(w) : interpolate<T>(w));
}

}  // namespace

int GPkReSizeBLI_C(GPopNode* op) { return kResizeBLI<uint8_t>(op); }
int GPkReSizeBLI_c(GPopNode* op) { return kResizeBLI<int8_t>(op); }
int GPkReSizeBLI_S(GPopNode* op) { return kResizeBLI<uint16_t>(op); }
int GPkReSizeBLI_s(GPopNode* op) { return kResizeBLI<int16_t>(op); }

// x d f l L i I s S c C
const std::array<GPkernel, 11> GPkernelsReSizeBLI = {
    GPkReSizeBL_x,   GPkReSizeBL_d,   GPkReSizeBL_f,  GPkReSizeBLI_li,
    GPkReSizeBLI_LI, GPkReSizeBLI_li, GPkReSizeBLI_LI, GPkReSizeBLI_s,
    GPkReSizeBLI_S,  GPkReSizeBLI_c,  GPkReSizeBLI_C};
