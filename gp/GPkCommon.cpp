/*
 * Carries out the steps around a kernel's own loop: collecting an operator's arrays, reaching and
 * stepping their data by element width, listing row starts and narrowing values. The row helpers
 * rest on the width-keyed step, and the two number conversions give a defined result where a plain
 * C++ cast would not. The contiguous copy and the copy back each build a convert graph, evaluate
 * it into their target array and return that array's status.
 */
#include <cfloat>
#include <cmath>
#include <new>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPkernel.h"

int64_t GPtruncToInt64(double v) {
  // [-2^63, 2^63) converts exactly after truncation; everything else,
  // NaN included, is the value C++ would leave undefined.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return int64_t(v);
}

float GPdoubleToFloat(double v) {
  // NaN needs its own test because it fails the range comparison.
  if (std::isnan(v) || std::fabs(v) <= double(FLT_MAX)) return float(v);
  // Beyond the largest float: round to nearest, ties to even; the largest
  // float has an odd mantissa, so the halfway point already goes to infinity.
  const double halfway = 0x1.ffffffp127;
  float big = std::fabs(v) < halfway ? FLT_MAX : INFINITY;
  return v < 0 ? -big : big;
}

// Callers must check the status first: when an input is missing, out is not written.
int GPkFetch(GPopNode* op, int nIn, GParray** in, GParray** out) {
  for (int k = 0; k < nIn; ++k) {
    in[k] = GPinputArray(op, k);
    if (!in[k]) return GP_E_NOINPUT;
  }
  *out = GPoutputArray(op, 0);
  return *out ? 0 : GP_E_NOOUTPUT;
}

void* GPkData(GParray* a, int width) {
  switch (width) {
    case 1: return a->GetBytes();
    case 2: return a->GetShorts();
    case 4: return a->GetInts();
    case 8: return a->GetDoubles();
    case 16: return a->GetComplex();
    default: return nullptr;
  }
}

void* GPkStep(const GParray* a, int width, int k, void* p) {
  switch (width) {
    case 1: return a->StepBytes(k, static_cast<uint8_t*>(p));
    case 2: return a->StepShorts(k, static_cast<uint16_t*>(p));
    case 4: return a->StepInts(k, static_cast<uint32_t*>(p));
    case 8: return a->StepDoubles(k, static_cast<double*>(p));
    case 16: return a->StepComplex(k, static_cast<GPcomplex*>(p));
    default: return p;
  }
}

void GPkRowStarts(GParray* a, int width, uint8_t* first, int64_t n, uint8_t** rows) {
  if (a->ndims >= 2 && a->GetContiguousDims() >= 2 && a->strides) {
    // Strides count elements, hence the factor: a stride of 640 at width 2 puts rows 1280 bytes
    // apart.
    const int64_t stride = int64_t(a->strides[1]) * width;
    for (int64_t y = 0; y < n; ++y) rows[y] = first + y * stride;
    return;
  }
  uint8_t* p = first;
  for (int64_t y = 0; y < n; ++y) {
    rows[y] = p;
    if (y + 1 < n) p = static_cast<uint8_t*>(GPkStep(a, width, 1, p));
  }
}

// The caller frees the table with delete[].
uint8_t** GPkRowTable(GParray* a, int width, int64_t height) {
  uint8_t** rows = new (std::nothrow) uint8_t*[size_t(height)];
  if (rows) GPkRowStarts(a, width, static_cast<uint8_t*>(a->data), height, rows);
  return rows;
}

// A null copy with status 0 means a can be used as it is. After a failed conversion the copy may
// already be set, so the caller has to free it on errors too.
int GPkContiguousCopy(GParray* a, GParray** copy) {
  *copy = nullptr;
  if (a->GetContiguousDims() >= 1) return 0;
  GParray* t = GPnewArrayLike(a);
  if (!t) return GP_E_NOMEM;
  *copy = t;
  GPdataNode* root = GPmakeConvertNode(a);
  if (!root) return GP_E_NOMEM;
  t->EvaluateInto(root);
  return t->status;
}

int GPkCopyBack(GParray* temp, GParray* dest) {
  GPdataNode* root = GPmakeConvertNode(temp);
  if (!root) return GP_E_NOMEM;
  dest->EvaluateInto(root);
  return dest->status;
}
