// Nearest-neighbour resize of a window of the zoomed image: the whole source
// is taken as resized to FW x FH and the destination receives the window at
// (X0, Y0). Elements are copied unchanged, one body per width.
#include <array>
#include <cstring>
#include <cstddef>
#include <new>

#include "gp/GParray.h"
#include "gp/GPkResize.h"
#include "gp/GPkernel.h"
#include "gp/GPresizeParams.h"

namespace {

// Full image and window from the record; false when they cannot be formed
// or the window would read outside the source.
bool window(const GPkResizeWork& w, int64_t* FW, int64_t* FH, int64_t* X0, int64_t* Y0) {
  if (w.extra->ElementCount() < GP_FRAME_PARAMS_USED) return false;
  const GPresizeWindow r = GPreadFrameParams(reinterpret_cast<const int32_t*>(w.extra->data));
  if (r.sized) {
    *FW = r.fullW;
    *FH = r.fullH;
    *X0 = r.x;
    *Y0 = r.y;
  } else {
    const int64_t RW = int64_t(r.x2) - r.x + 1, RH = int64_t(r.y2) - r.y + 1;
    if (RW <= 0 || RH <= 0) return false;
    *FW = w.Wd * w.Ws / RW;
    *FH = w.Hd * w.Hs / RH;
    *X0 = w.Wd * r.x / RW;
    *Y0 = w.Hd * r.y / RH;
  }
  return *FW > 0 && *FH > 0 && *X0 >= 0 && *Y0 >= 0 && *X0 + w.Wd <= *FW &&
         *Y0 + w.Hd <= *FH;
}

template <int W> int kResizeFrameNN(GPopNode* op) {
  GPkResizeWork w;
  int st = GPkResizeOpen(op, W, 2, w);
  if (st) return st;
  if (GPkResizeEmpty(w, false)) return 0;
  int64_t FW, FH, X0, Y0;
  if (GPkResizeEmpty(w, true) || !window(w, &FW, &FH, &X0, &Y0)) return GP_E_BADARG;
  if ((st = GPkResizeContiguous(w, W, false))) return w.finish(st);
  if ((st = GPkResizeRows(w, W))) return w.finish(st);
  int32_t* col = new (std::nothrow) int32_t[size_t(w.Wd)];
  if (!col) return w.finish(GP_E_NOMEM);
  for (int64_t x = 0, s = X0 * w.Ws; x < w.Wd; ++x, s += w.Ws) col[x] = int32_t(s / FW);
  for (int64_t y = 0; y < w.Hd; ++y) {
    const uint8_t* srow = w.srcRows[(Y0 + y) * w.Hs / FH];
    uint8_t* d = w.dstRows[y];
    for (int64_t x = 0; x < w.Wd; ++x) std::memcpy(d + x * W, srow + int64_t(col[x]) * W, W);
  }
  delete[] col;
  return w.finish(0);
}

}  // namespace

int GPkReSizeFrameNN_cC(GPopNode* op) { return kResizeFrameNN<1>(op); }
int GPkReSizeFrameNN_sS(GPopNode* op) { return kResizeFrameNN<2>(op); }
int GPkReSizeFrameNN_lLiI(GPopNode* op) { return kResizeFrameNN<4>(op); }
int GPkReSizeFrameNN_f(GPopNode* op) { return kResizeFrameNN<4>(op); }
int GPkReSizeFrameNN_d(GPopNode* op) { return kResizeFrameNN<8>(op); }
int GPkReSizeFrameNN_x(GPopNode* op) { return kResizeFrameNN<16>(op); }

// x d f l L i I s S c C
const std::array<GPkernel, 11> GPkernelsReSizeFrameNN = {
    GPkReSizeFrameNN_x,    GPkReSizeFrameNN_d,    GPkReSizeFrameNN_f,
    GPkReSizeFrameNN_lLiI, GPkReSizeFrameNN_lLiI, GPkReSizeFrameNN_lLiI,
    GPkReSizeFrameNN_lLiI, GPkReSizeFrameNN_sS,   GPkReSizeFrameNN_sS,
    GPkReSizeFrameNN_cC,   GPkReSizeFrameNN_cC};
