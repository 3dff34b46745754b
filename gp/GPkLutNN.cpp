// Nearest-neighbour LUT resizers: "reSizeLutNN" (whole source onto the whole
// destination, no offset) and "reSizeLutOffsetNN" (a window of the zoomed
// image, with the record's offset). Positions are anchored at the upper-left
// corner and round down.
#include <new>

#include "gp/GParray.h"
#include "gp/GPkLut.h"
#include "gp/GPkernel.h"

namespace {

using namespace gplut;

template <bool Record, class Lt, class St, class Dt> int kResizeLutNN(GPopNode* op) {
  GPkLutWork w;
  int st = GPkLutOpen(op, Record, int(sizeof(Lt)), int(sizeof(St)), int(sizeof(Dt)), w);
  if (st) return st;
  int32_t* col = new (std::nothrow) int32_t[size_t(w.dstW)];
  if (!col) return w.finish(GP_E_NOMEM);
  for (int64_t x = 0, n = w.X0 * w.srcW; x < w.dstW; ++x, n += w.srcW) col[x] = int32_t(n / w.FW);
  // Without a record the check of the operator guarantees every unsigned
  // value an entry; the clamp also keeps negative samples inside the table.
  const int64_t offset = w.offset;
  for (int64_t y = 0; y < w.dstH; ++y) {
    const uint8_t* s = w.srcRows[size_t((w.Y0 + y) * w.srcH / w.FH)];
    uint8_t* d = w.dstRows[size_t(y)];
    for (int64_t x = 0; x < w.dstW; ++x)
      put<Lt, Dt>(d, x, w.lutData, w.N, sample<St>(s, col[x]) + offset);
  }
  delete[] col;
  return w.finish(0);
}

template <class Lt, class St, class Dt> struct Plain {
  static int run(GPopNode* op) { return kResizeLutNN<false, Lt, St, Dt>(op); }
};
template <class Lt, class St, class Dt> struct Offset {
  static int run(GPopNode* op) { return kResizeLutNN<true, Lt, St, Dt>(op); }
};

}  // namespace

const std::array<GPkernel, 16> GPkernelsReSizeLutNN = table<Plain>();
const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetNN = table<Offset>();
