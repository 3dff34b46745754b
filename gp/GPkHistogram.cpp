// Histogram: counts of the integer values of one array in bins of width 1
// from a lower value, the values outside clamped into the end bins. No
// operation of the engine builds its node; the descriptor is complete.
#include <type_traits>

#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPkReal.h"
#include "gp/GPkernel.h"

namespace {

using namespace gpk;

template <class T> int32_t valueOf(T x) {
  if constexpr (std::is_floating_point_v<T>) return int32_t(uint32_t(uint64_t(GPtruncToInt64(double(x)))));
  else return int32_t(x);  // L and I are read as signed
}

template <class T> int kHistogram(GPopNode* op) {
  constexpr int W = int(sizeof(T));
  GParray* src = GPinputArray(op, 0);
  GParray* low = GPinputArray(op, 1);
  if (!src || !low) return GP_E_NOINPUT;
  GParray* hist = GPoutputArray(op, 0);
  if (!hist) return GP_E_NOOUTPUT;
  uint8_t* s = bytesOf(src, W);
  double* h = hist->GetDoubles();
  double* lo = low->GetDoubles();
  if (!s || !h || !lo) return GP_E_NOMEM;
  if (hist->GetContiguousDims() < 1) return GP_E_NOTCONTIG;
  const int64_t NB = hist->GetDimSize(0);
  if (NB < 1) return GP_E_SHAPE;  // no bin to clamp into
  const int32_t LO = int32_t(uint32_t(uint64_t(GPtruncToInt64(*lo))));
  for (int64_t b = 0; b < NB; ++b) h[b] = 0.0;
  if (src->ElementCount() <= 0) return 0;
  const Runs r = runsOf(src, src->GetContiguousDims());
  for (int64_t run = 0;;) {
    for (int64_t i = 0; i < r.length; ++i) {
      // Bin offsets in 64 bits: a 32-bit difference could overflow.
      const int64_t k = int64_t(valueOf(load<T>(s + i * W))) - LO;
      h[k <= 0 ? 0 : (k > NB - 1 ? NB - 1 : k)] += 1.0;
    }
    if (++run >= r.runs) break;
    s = stepOf(src, W, r.k, s);
  }
  return 0;
}

const int32_t kReal[] = {GP_d, GP_f, GP_l, GP_L, GP_i, GP_I, GP_s, GP_S, GP_c, GP_C};
const int32_t kOnlyd[] = {GP_d};
const GPtypeList kLists[] = {{10, kReal}, {1, kOnlyd}, {1, kOnlyd}};

}  // namespace

int GPkHistogram_d(GPopNode* op) { return kHistogram<double>(op); }
int GPkHistogram_f(GPopNode* op) { return kHistogram<float>(op); }
int GPkHistogram_l(GPopNode* op) { return kHistogram<int32_t>(op); }
int GPkHistogram_s(GPopNode* op) { return kHistogram<int16_t>(op); }
int GPkHistogram_S(GPopNode* op) { return kHistogram<uint16_t>(op); }
int GPkHistogram_c(GPopNode* op) { return kHistogram<int8_t>(op); }
int GPkHistogram_C(GPopNode* op) { return kHistogram<uint8_t>(op); }

const std::array<GPkernel, 10> GPkernelsHistogram = {
    GPkHistogram_d, GPkHistogram_f, GPkHistogram_l, GPkHistogram_l, GPkHistogram_l,
    GPkHistogram_l, GPkHistogram_s, GPkHistogram_S, GPkHistogram_c, GPkHistogram_C};

const GPopDescriptor GPdescHistogram = {0, kLists, 3, {0, nullptr}, {0, nullptr},
                                        GPkernelsHistogram.data(),
                                        int32_t(GPkernelsHistogram.size())};
