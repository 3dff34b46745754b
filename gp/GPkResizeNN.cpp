// Nearest-neighbour resize: every destination sample copies the source
// sample at floor(index * source size / destination size) on each axis.
#include <array>
#include <cstring>
#include <cstddef>
#include <new>

#include "gp/GParray.h"
#include "gp/GPkResize.h"
#include "gp/GPkernel.h"

namespace {

template <int W> int kResizeNN(GPopNode* op) {
  GPkResizeWork w;
  bool done;
  int st = GPkResizeBegin(op, W, false, w, done);
  if (st || done) return st;
  int32_t* col = new (std::nothrow) int32_t[size_t(w.Wd)];
  if (!col) return w.finish(GP_E_NOMEM);
  for (int64_t k = 0, s = 0; k < w.Wd; ++k, s += w.Ws) col[k] = int32_t(s / w.Wd);
  for (int64_t r = 0; r < w.Hd; ++r) {
    const uint8_t* srow = w.srcRows[r * w.Hs / w.Hd];
    uint8_t* d = w.dstRows[r];
    for (int64_t k = 0; k < w.Wd; ++k) std::memcpy(d + k * W, srow + int64_t(col[k]) * W, W);
  }
  delete[] col;
  return w.finish(0);
}

}  // namespace

int GPkReSizeNN_cC(GPopNode* op) { return kResizeNN<1>(op); }
int GPkReSizeNN_sS(GPopNode* op) { return kResizeNN<2>(op); }
int GPkReSizeNN_flLiI(GPopNode* op) { return kResizeNN<4>(op); }
int GPkReSizeNN_d(GPopNode* op) { return kResizeNN<8>(op); }
int GPkReSizeNN_x(GPopNode* op) { return kResizeNN<16>(op); }

// x d f l L i I s S c C
const std::array<GPkernel, 11> GPkernelsReSizeNN = {
    GPkReSizeNN_x,     GPkReSizeNN_d,     GPkReSizeNN_flLiI, GPkReSizeNN_flLiI,
    GPkReSizeNN_flLiI, GPkReSizeNN_flLiI, GPkReSizeNN_flLiI, GPkReSizeNN_sS,
    GPkReSizeNN_sS,    GPkReSizeNN_cC,    GPkReSizeNN_cC};
