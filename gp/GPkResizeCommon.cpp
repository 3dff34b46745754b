/*
 * Sets up and tears down the working state that the resize kernels share through GPkResizeWork.
 * Operands are fetched and measured, replaced by contiguous copies where a row's elements are not
 * adjacent, and then given row tables; each step relies on the one before. A kernel writes through
 * dstRows and must end with finish, which carries a temporary destination back to the real one.
 */
#include <cstddef>
#include <new>

#include "gp/GParray.h"
#include "gp/GPkResize.h"
#include "gp/GPkernel.h"

GPkResizeWork::~GPkResizeWork() {
  // Frees only: leaving without finish discards whatever was written to outTemp.
  delete outTemp;
  delete inTemp;
  delete[] srcRows;
  delete[] dstRows;
}

int GPkResizeWork::finish(int st) {
  if (outTemp) {
    if (st == 0) st = GPkCopyBack(outTemp, out);
    delete outTemp;
    outTemp = nullptr;
  }
  delete inTemp;
  inTemp = nullptr;
  delete[] srcRows;
  delete[] dstRows;
  // Cleared so that the destructor does not free them twice; w.dst may still point at the deleted
  // copy.
  srcRows = dstRows = nullptr;
  return st;
}

int GPkResizeOpen(GPopNode* op, int width, int nIn, GPkResizeWork& w) {
  GParray* in[2] = {};
  GParray* out = nullptr;
  int st = GPkFetch(op, nIn, in, &out);
  if (st) return st;
  w.src = in[0];
  w.extra = nIn > 1 ? in[1] : nullptr;
  // dst may later move to a copy, while out keeps the real destination for finish.
  w.dst = w.out = out;
  if (!GPkData(w.src, width) || !GPkData(w.dst, width)) return GP_E_NOMEM;
  if (w.extra && !w.extra->GetInts()) return GP_E_NOMEM;
  if (w.src->ndims > 2 || w.dst->ndims > 2) return GP_E_DIMS;
  w.Ws = w.src->GetDimSize(0);
  w.Hs = w.src->GetDimSize(1);
  w.Wd = w.dst->GetDimSize(0);
  w.Hd = w.dst->GetDimSize(1);
  return 0;
}

bool GPkResizeEmpty(const GPkResizeWork& w, bool source) {
  return source ? (w.Ws <= 0 || w.Hs <= 0) : (w.Wd <= 0 || w.Hd <= 0);
}

static bool needsCopy(GParray* a, bool scalarOk) {
  if (scalarOk && a->ndims == 0) return false;
  return a->GetContiguousDims() < 1;
}

int GPkResizeContiguous(GPkResizeWork& w, int width, bool scalarOk) {
  int st;
  if (needsCopy(w.dst, scalarOk) && w.dst->ndims > 0) {
    if ((st = GPkContiguousCopy(w.dst, &w.outTemp))) return st;
    if (w.outTemp) {
      w.dst = w.outTemp;
      if (!GPkData(w.dst, width)) return GP_E_NOMEM;
    }
  }
  if (needsCopy(w.src, scalarOk) && w.src->ndims > 0) {
    if ((st = GPkContiguousCopy(w.src, &w.inTemp))) return st;
    if (w.inTemp) {
      w.src = w.inTemp;
      if (!GPkData(w.src, width)) return GP_E_NOMEM;
    }
  }
  // Catches zero-dimensional arrays, which are not copied above, and cases where no copy was
  // supplied.
  if (needsCopy(w.dst, scalarOk) || needsCopy(w.src, scalarOk)) return GP_E_NOTCONTIG;
  return 0;
}

int GPkResizeRows(GPkResizeWork& w, int width) {
  w.srcRows = GPkRowTable(w.src, width, w.Hs);
  w.dstRows = GPkRowTable(w.dst, width, w.Hd);
  return (w.srcRows && w.dstRows) ? 0 : GP_E_NOMEM;
}

int GPkResizeBegin(GPopNode* op, int width, bool scalarOk, GPkResizeWork& w, bool& done) {
  done = false;
  int st = GPkResizeOpen(op, width, 1, w);
  if (st) return st;
  // Tested before the source, so an empty destination succeeds even when the source is empty too.
  if (GPkResizeEmpty(w, false)) {
    done = true;
    return 0;
  }
  if (GPkResizeEmpty(w, true)) return GP_E_BADARG;
  if ((st = GPkResizeContiguous(w, width, scalarOk))) return st;
  return GPkResizeRows(w, width);
}

int GPkResizeBeginCells(GPopNode* op, int width, GPkResizeWork& w) {
  int st = GPkResizeOpen(op, width, 1, w);
  if (st) return st;
  // Here an empty destination is an error, not a quiet success.
  if (w.Ws < 2 || w.Hs < 2 || GPkResizeEmpty(w, false)) return GP_E_BADARG;
  if ((st = GPkResizeContiguous(w, width, true))) return st;
  return GPkResizeRows(w, width);
}
