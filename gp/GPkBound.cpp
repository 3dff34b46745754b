// "bound": elements above the upper threshold or below the lower one take
// a replacement value of their side; the others are copied.
#include <algorithm>
#include <type_traits>

#include "gp/GPgraph.h"
#include "gp/GPkReal.h"
#include "gp/GPkernel.h"

namespace {

using namespace gpk;

template <class T> T narrow(double v) {
  if constexpr (std::is_same_v<T, double>) return v;
  else if constexpr (std::is_same_v<T, float>) return GPdoubleToFloat(v);
  else return T(std::make_unsigned_t<T>(uint64_t(GPtruncToInt64(v))));
}

template <class T> int kBound(GPopNode* op) {
  GParray* src = GPinputArray(op, 0);
  GParray* thr = GPinputArray(op, 1);
  if (!src || !thr) return GP_E_NOINPUT;
  GParray* dst = GPoutputArray(op, 0);
  if (!dst) return GP_E_NOOUTPUT;
  GParray* rep = GPinputArray(op, 2);
  if (!rep) return GP_E_NOINPUT;
  // Both pairs are read along their first dimension.
  if (thr->GetDimSize(0) < 2 || rep->GetDimSize(0) < 2 || !GPsameShape(src, dst))
    return GP_E_SHAPE;
  constexpr int W = int(sizeof(T));
  uint8_t* s = bytesOf(src, W);
  double* t = thr->GetDoubles();
  uint8_t* d = bytesOf(dst, W);
  if (!s || !t || !d) return GP_E_NOMEM;
  double* r = rep->GetDoubles();
  if (!r) return GP_E_NOMEM;
  // A run has to be contiguous in both arrays, so the smaller count decides.
  const int k = std::min(src->GetContiguousDims(), dst->GetContiguousDims());
  const double upper = t[0];
  const double lower = *thr->StepDoubles(0, t);
  const T upperValue = narrow<T>(r[0]);
  const T lowerValue = narrow<T>(*rep->StepDoubles(0, r));
  // The loop below handles a run before it tests the count, so an empty source has to leave here.
  if (src->ElementCount() <= 0) return 0;
  const Runs w = runsOf(src, k);
  for (int64_t run = 0;;) {
    for (int64_t i = 0; i < w.length; ++i) {
      const T x = load<T>(s + i * W);
      const double v = double(x);
      // The upper test comes first and both are strict: a value equal to a threshold is copied, as
      // is NaN, and with upper 10 and lower 20 the element 15 takes the upper value.
      store<T>(d + i * W, v > upper ? upperValue : (v < lower ? lowerValue : x));
    }
    if (++run >= w.runs) break;
    s = stepOf(src, W, w.k, s);
    d = stepOf(dst, W, w.k, d);
  }
  return 0;
}

}  // namespace

int GPkBound_d(GPopNode* op) { return kBound<double>(op); }
int GPkBound_f(GPopNode* op) { return kBound<float>(op); }
int GPkBound_li(GPopNode* op) { return kBound<int32_t>(op); }
int GPkBound_LI(GPopNode* op) { return kBound<uint32_t>(op); }
int GPkBound_s(GPopNode* op) { return kBound<int16_t>(op); }
int GPkBound_S(GPopNode* op) { return kBound<uint16_t>(op); }
int GPkBound_c(GPopNode* op) { return kBound<int8_t>(op); }
int GPkBound_C(GPopNode* op) { return kBound<uint8_t>(op); }

// Kinds of equal width and signedness share a body, so the li and LI kernels each fill two slots.
const std::array<GPkernel, 10> GPkernelsBound = {
    GPkBound_d,  GPkBound_f,  GPkBound_li, GPkBound_LI, GPkBound_li,
    GPkBound_LI, GPkBound_s,  GPkBound_S,  GPkBound_c,  GPkBound_C};
