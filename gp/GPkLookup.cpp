// "lookupTable": every element becomes the table entry at its value, held
// inside the table.
#include <algorithm>
#include <utility>

#include "gp/GPgraph.h"
#include "gp/GPkReal.h"
#include "gp/GPkernel.h"

namespace {

using namespace gpk;

template <class T> int32_t indexOf(T v) {
  if constexpr (std::is_floating_point_v<T>) {
    // Rounded half up, then the low 32 bits of the 64-bit truncation.
    return int32_t(uint32_t(uint64_t(GPtruncToInt64(double(v) + 0.5))));
  } else if constexpr (sizeof(T) == 4) {
    return int32_t(v);  // L and I are read as signed too
  } else {
    return int32_t(v);
  }
}

template <class T> int kLookup(GPopNode* op) {
  GParray* in0 = GPinputArray(op, 0);
  GParray* in1 = GPinputArray(op, 1);
  if (!in0 || !in1) return GP_E_NOINPUT;
  GParray* dst = GPoutputArray(op, 0);
  if (!dst) return GP_E_NOOUTPUT;
  constexpr int W = int(sizeof(T));
  uint8_t* a0 = bytesOf(in0, W);
  uint8_t* a1 = bytesOf(in1, W);
  uint8_t* d = bytesOf(dst, W);
  if (!a0 || !a1 || !d) return GP_E_NOMEM;
  int k = dst->GetContiguousDims();
  // The input with fewer dimensions is the table.
  GParray* table = in1;
  GParray* src = in0;
  uint8_t* s = a0;
  uint8_t* t = a1;
  if (in0->ndims < in1->ndims) {
    std::swap(table, src);
    std::swap(s, t);
  }
  const int64_t N = table->GetDimSize(0);
  // No entry to return from an empty table; a destination of another shape
  // than the source would be overrun.
  if (N <= 0 || !GPsameShape(src, dst)) return GP_E_SHAPE;
  // Entries are addressed as consecutive elements: a table view without a
  // contiguous first dimension is read through a contiguous copy.
  GParray* tableCopy = nullptr;
  if (table->GetContiguousDims() < 1) {
    int st = GPkContiguousCopy(table, &tableCopy);
    if (st || !tableCopy || !(t = bytesOf(tableCopy, W))) {
      delete tableCopy;
      return st ? st : GP_E_NOMEM;
    }
  }
  k = std::min(k, src->GetContiguousDims());
  if (src->ElementCount() > 0) {
    const Runs r = runsOf(src, k);
    for (int64_t run = 0;;) {
      for (int64_t i = 0; i < r.length; ++i) {
        const int32_t idx = indexOf(load<T>(s + i * W));
        const int64_t e = idx <= 0 ? 0 : (idx > N - 1 ? N - 1 : idx);
        std::memcpy(d + i * W, t + e * W, W);
      }
      if (++run >= r.runs) break;
      s = stepOf(src, W, r.k, s);
      d = stepOf(dst, W, r.k, d);
    }
  }
  delete tableCopy;
  return 0;
}

}  // namespace

int GPkLookupTable_d(GPopNode* op) { return kLookup<double>(op); }
int GPkLookupTable_f(GPopNode* op) { return kLookup<float>(op); }
int GPkLookupTable_lLiI(GPopNode* op) { return kLookup<int32_t>(op); }
int GPkLookupTable_s(GPopNode* op) { return kLookup<int16_t>(op); }
int GPkLookupTable_S(GPopNode* op) { return kLookup<uint16_t>(op); }
int GPkLookupTable_c(GPopNode* op) { return kLookup<int8_t>(op); }
int GPkLookupTable_C(GPopNode* op) { return kLookup<uint8_t>(op); }

const std::array<GPkernel, 10> GPkernelsLookupTable = {
    GPkLookupTable_d,    GPkLookupTable_f,    GPkLookupTable_lLiI, GPkLookupTable_lLiI,
    GPkLookupTable_lLiI, GPkLookupTable_lLiI, GPkLookupTable_s,    GPkLookupTable_S,
    GPkLookupTable_c,    GPkLookupTable_C};
