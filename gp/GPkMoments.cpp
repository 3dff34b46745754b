// "moments": [N, sum x, sum x^2, ...] of one array, the sums formed in the
// accumulator of the element kind, in storage order.
#include <new>
#include <type_traits>

#include "gp/GPgraph.h"
#include "gp/GPkReal.h"
#include "gp/GPkernel.h"

namespace {

using namespace gpk;

// Accumulator of each kind: l and L wrap modulo 2^32 (unsigned arithmetic),
// f sums in float, every other kind in double.
template <int P> struct Acc {
  using A = double;
  static A value(typename Real<P>::T x) { return double(x); }
  static double finish(A a) { return a; }
};
template <> struct Acc<1> {
  using A = float;
  static A value(float x) { return x; }
  static double finish(A a) { return double(a); }
};
template <> struct Acc<2> {
  using A = uint32_t;
  static A value(int32_t x) { return uint32_t(x); }
  static double finish(A a) { return double(int32_t(a)); }
};
template <> struct Acc<3> {
  using A = uint32_t;
  static A value(uint32_t x) { return x; }
  static double finish(A a) { return double(a); }
};

template <int P> int kMoments(GPopNode* op) {
  using T = typename Real<P>::T;
  using K = Acc<P>;
  using A = typename K::A;
  constexpr int W = int(sizeof(T));
  GParray* dst = GPoutputArray(op, 0);
  if (!dst) return GP_E_NOOUTPUT;
  GParray* src = GPinputArray(op, 0);
  if (!src) return GP_E_NOINPUT;
  uint8_t* s = bytesOf(src, W);
  if (!s) return GP_E_NOMEM;
  double* d = dst->GetDoubles();
  if (!d) return GP_E_NOMEM;
  const int64_t B = dst->GetDimSize(0);
  if (B < 1) return GP_E_MOMENTS;
  const int64_t count = src->ElementCount();
  const double N = double(int32_t(count));

  A* acc = nullptr;
  A fixed[2] = {A(0), A(0)};
  if (B >= 4) {
    acc = new (std::nothrow) A[size_t(B - 1)];
    if (!acc) return GP_E_NOMEM;
    for (int64_t g = 0; g < B - 1; ++g) acc[g] = A(0);
  } else {
    acc = fixed;
  }
  if (B >= 2 && count > 0) {
    const Runs r = runsOf(src, src->GetContiguousDims());
    for (int64_t run = 0;;) {
      // The running sums of the common orders stay in registers.
      if (B == 2) {
        A s1 = acc[0];
        for (int64_t i = 0; i < r.length; ++i) s1 += K::value(load<T>(s + i * W));
        acc[0] = s1;
      } else if (B == 3) {
        A s1 = acc[0], s2 = acc[1];
        for (int64_t i = 0; i < r.length; ++i) {
          const A x = K::value(load<T>(s + i * W));
          s1 += x;
          s2 += x * x;
        }
        acc[0] = s1;
        acc[1] = s2;
      } else {
        for (int64_t i = 0; i < r.length; ++i) {
          const A x = K::value(load<T>(s + i * W));
          A p = x;
          for (int64_t g = 0; g < B - 1; ++g) {
            acc[g] += p;
            p = p * x;
          }
        }
      }
      if (++run >= r.runs) break;
      s = stepOf(src, W, r.k, s);
    }
  }
  *d = N;
  for (int64_t g = 0; g < B - 1; ++g) {
    d = dst->StepDoubles(0, d);
    *d = K::finish(acc[g]);
  }
  if (acc != fixed) delete[] acc;
  return 0;
}

}  // namespace

int GPkMoments_d(GPopNode* op) { return kMoments<0>(op); }
int GPkMoments_f(GPopNode* op) { return kMoments<1>(op); }
int GPkMoments_l(GPopNode* op) { return kMoments<2>(op); }
int GPkMoments_L(GPopNode* op) { return kMoments<3>(op); }
int GPkMoments_i(GPopNode* op) { return kMoments<4>(op); }
int GPkMoments_I(GPopNode* op) { return kMoments<5>(op); }
int GPkMoments_s(GPopNode* op) { return kMoments<6>(op); }
int GPkMoments_S(GPopNode* op) { return kMoments<7>(op); }
int GPkMoments_c(GPopNode* op) { return kMoments<8>(op); }
int GPkMoments_C(GPopNode* op) { return kMoments<9>(op); }

const std::array<GPkernel, 10> GPkernelsMoments = {
    GPkMoments_d, GPkMoments_f, GPkMoments_l, GPkMoments_L, GPkMoments_i,
    GPkMoments_I, GPkMoments_s, GPkMoments_S, GPkMoments_c, GPkMoments_C};
