// Operand checks, full image and window of the LUT resizers.
#include <limits>
#include <new>

#include "gp/GParray.h"
#include "gp/GPkLut.h"
#include "gp/GPkScratch.h"
#include "gp/GPkernel.h"
#include "gp/GPresizeParams.h"

// Opens and closes one LUT resize call. GPkLutOpen fetches and checks the operands, places the
// window in the zoomed image, swaps operands without contiguous rows for copies and leaves row
// pointers for the kernels' loops. After a successful open the kernel must call finish, since only
// that writes a copied destination back; the destructor just frees.
GPkLutWork::~GPkLutWork() {
  delete lutCopy;
  delete srcCopy;
  delete dstCopy;
}

// A failed status skips the copy back, so the real output is not overwritten. Nulling the pointers
// lets the destructor run afterwards without freeing twice.
int GPkLutWork::finish(int st) {
  if (st == 0 && dstCopy) st = GPkCopyBack(dstCopy, out);
  delete lutCopy;
  delete srcCopy;
  delete dstCopy;
  lutCopy = srcCopy = dstCopy = nullptr;
  return st;
}

namespace {

// Rows must hold consecutive elements: an operand without a contiguous
// first dimension is replaced by a contiguous copy.
int contiguous(GParray* a, GParray** copy) {
  *copy = nullptr;
  if (a->ndims < 1 || a->GetContiguousDims() >= 1) return 0;
  int st = GPkContiguousCopy(a, copy);
  if (!st && (!*copy || (*copy)->GetContiguousDims() < 1)) st = GP_E_NOTCONTIG;
  return st;
}

// The full image and the window, from the record; false when the window
// does not lie inside the full image or the rectangle outside the source.
bool frame(GPkLutWork& w, const GPlutResizeParams& p) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  const GPresizeWindow& r = p.window;
  w.offset = p.offset;
  if (r.sized) {
    w.FW = r.fullW;
    w.FH = r.fullH;
    w.X0 = r.x;
    w.Y0 = r.y;
  } else {
    // x2 and y2 are inclusive. With x = 10, x2 = 19, srcW = 100 and dstW = 50, RW is 10, FW is 500
    // and X0 is 50.
    const int64_t RW = int64_t(r.x2) - r.x + 1, RH = int64_t(r.y2) - r.y + 1;
    if (RW < 1 || RH < 1 || r.x < 0 || r.y < 0 || r.x2 >= w.srcW || r.y2 >= w.srcH) return false;
    // 64-bit products: the same quotients where 32 bits would not wrap.
    w.FW = w.srcW * w.dstW / RW;
    w.FH = w.srcH * w.dstH / RH;
    w.X0 = int64_t(r.x) * w.dstW / RW;
    w.Y0 = int64_t(r.y) * w.dstH / RH;
  }
  // Sized windows arrive here unchecked. These bounds keep (Y0 + y) * srcH / FH below srcH, and
  // columns likewise, so the kernels index rows and samples without further tests.
  return w.FW >= 1 && w.FH >= 1 && w.FW <= kMax && w.FH <= kMax && w.X0 >= 0 && w.Y0 >= 0 &&
         w.X0 + w.dstW <= w.FW && w.Y0 + w.dstH <= w.FH;
}

}  // namespace

int GPkLutOpen(GPopNode* op, bool withRecord, int lutWidth, int srcWidth, int dstWidth,
               GPkLutWork& w) {
  GParray* in[3] = {};
  int st = GPkFetch(op, withRecord ? 3 : 2, in, &w.out);
  if (st) return st;
  w.lut = in[0];
  w.src = in[1];
  w.rec = in[2];
  w.dst = w.out;
  const uint8_t* lutData = static_cast<const uint8_t*>(GPkData(w.lut, lutWidth));
  if (!lutData || !GPkData(w.src, srcWidth)) return GP_E_NOMEM;
  if (w.rec && !GPkData(w.rec, 4)) return GP_E_NOMEM;
  if (!GPkData(w.dst, dstWidth)) return GP_E_NOMEM;
  if (w.src->ndims > 2 || w.dst->ndims > 2) return GP_E_DIMS;
  // With sources capped at two dimensions, a one-dimensional table needs a two-dimensional source.
  if (w.lut->ndims >= w.src->ndims) return GP_E_SHAPE;
  w.N = w.lut->GetDimSize(0);
  if (w.N < 1) return GP_E_SHAPE;
  w.srcW = w.src->GetDimSize(0);
  w.srcH = w.src->GetDimSize(1);
  w.dstW = w.dst->GetDimSize(0);
  w.dstH = w.dst->GetDimSize(1);
  if (w.srcW < 1 || w.srcH < 1 || w.dstW < 1 || w.dstH < 1) return GP_E_SHAPE;
  if (w.rec) {
    // Shorter would be read past its end.
    if (w.rec->ElementCount() < GP_PARAMS_SLOTS) return GP_E_SHAPE;
    const int32_t* q = reinterpret_cast<const int32_t*>(GPkData(w.rec, 4));
    if (w.rec->ndims >= 1 && w.rec->GetContiguousDims() < 1) return GP_E_NOTCONTIG;
    if (!frame(w, GPreadLutParams(q))) return GP_E_SHAPE;
  } else {
    w.FW = w.dstW;
    w.FH = w.dstH;
  }
  // The chain stops at the first failure; finish then frees whatever copies were already made.
  if ((st = contiguous(w.lut, &w.lutCopy)) || (st = contiguous(w.src, &w.srcCopy)) ||
      (st = contiguous(w.dst, &w.dstCopy)))
    return w.finish(st);
  GParray* lut = w.lutCopy ? w.lutCopy : w.lut;
  GParray* src = w.srcCopy ? w.srcCopy : w.src;
  w.dst = w.dstCopy ? w.dstCopy : w.out;
  // Data pointers are taken again because a copy has its own storage.
  w.lutData = static_cast<const uint8_t*>(GPkData(lut, lutWidth));
  uint8_t* s = static_cast<uint8_t*>(GPkData(src, srcWidth));
  uint8_t* d = static_cast<uint8_t*>(GPkData(w.dst, dstWidth));
  if (!w.lutData || !s || !d) return w.finish(GP_E_NOMEM);
  w.src = src;
  // The row tables belong to the thread, not to w: another open on the same thread reuses them, so
  // finish one call before opening the next.
  thread_local GPkScratch<uint8_t*> srcRows, dstRows;
  uint8_t** sr = srcRows.get(size_t(w.srcH));
  w.dstRows = dstRows.get(size_t(w.dstH));
  if (!sr || !w.dstRows) return w.finish(GP_E_NOMEM);
  GPkRowStarts(src, srcWidth, s, w.srcH, sr);
  GPkRowStarts(w.dst, dstWidth, d, w.dstH, w.dstRows);
  w.srcRows = const_cast<const uint8_t**>(sr);
  return 0;
}
