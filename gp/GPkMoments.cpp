// "moments": [N, sum x, sum x^2, ...] of one array, in storage order. The
// sums are true: integer elements sum x and x^2 exactly (64-bit partial sums
// a block at a time, gathered in 128 bits); floating elements, and the
// powers above the square, sum in double with the rounding error of the
// running total carried along. Each finished sum is rounded once.
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

#include "gp/GPgraph.h"
#include "gp/GPkReal.h"
#include "gp/GPkernel.h"

namespace {

using namespace gpk;

using Int128 = __int128;
using Uint128 = unsigned __int128;

// Elements summed in 64-bit partial sums before they are gathered: x^2 of
// a 16-bit element, and either half of a 32-bit one's, is below 2^32, so
// 2^24 of them stay below 2^56.
constexpr int64_t kBlock = int64_t(1) << 24;

// A sum of doubles that carries the rounding error of every addition (the
// exact two-sum), as if summed in twice the precision and rounded once.
struct CarriedSum {
  double sum = 0.0;
  double carry = 0.0;
  void add(double x) {
    const double t = sum + x;
    const double b = t - sum;
    carry += (sum - (t - b)) + (x - b);
    sum = t;
  }
  // An infinity or NaN in the sum is what plain summing gives.
  double value() const { return std::isfinite(sum) ? sum + carry : sum; }
};

// Floating elements are summed plainly a short block at a time, in kLanes
// interleaved lanes (no addition waits on the one before), and each block's
// sum is added to the total with its error carried: the error is that of a
// few plain additions per element, whatever the frame's size.
constexpr int kLanes = 4;  // added pairwise below
constexpr int kFloatBlock = 8 * kLanes;

// What one kernel call gathers: sums of x and x^2 (exact for integer
// elements), and the powers 3 .. B-1 in carried doubles.
template <class T> struct Sums {
  static constexpr bool kExact = std::is_integral_v<T>;
  static constexpr bool kNarrow = sizeof(T) <= 2;  // x^2 fits in 32 bits
  Int128 s1 = 0;
  Uint128 s2 = 0;
  CarriedSum c1, c2;
  std::unique_ptr<CarriedSum[]> powers;  // B - 3 of them, for x^3 and up

  // Sum x (and x^2 when squares) over n consecutive elements.
  template <bool Squares> void addRun(const uint8_t* p, int64_t n) {
    constexpr int W = int(sizeof(T));
    if constexpr (!kExact) {
      int64_t i = 0;
      for (; i + kFloatBlock <= n; i += kFloatBlock) {
        double b1[kLanes] = {}, b2[kLanes] = {};
        for (int j = 0; j < kFloatBlock; j += kLanes)
          for (int k = 0; k < kLanes; ++k) {
            const double x = double(load<T>(p + (i + j + k) * W));
            b1[k] += x;
            if constexpr (Squares) b2[k] += x * x;
          }
        c1.add((b1[0] + b1[1]) + (b1[2] + b1[3]));
        if constexpr (Squares) c2.add((b2[0] + b2[1]) + (b2[2] + b2[3]));
      }
      for (; i < n; ++i) {
        const double x = double(load<T>(p + i * W));
        c1.add(x);
        if constexpr (Squares) c2.add(x * x);
      }
    } else if constexpr (kNarrow) {
      for (int64_t a = 0; a < n; a += kBlock) {
        const int64_t b = n - a < kBlock ? n : a + kBlock;
        int64_t b1 = 0;
        uint64_t b2 = 0;
        for (int64_t i = a; i < b; ++i) {
          const int32_t x = load<T>(p + i * W);
          b1 += x;
          if constexpr (Squares) {
            const uint32_t u = uint32_t(x);  // x^2 < 2^32: its low bits are all of it
            b2 += u * u;
          }
        }
        s1 += b1;
        s2 += b2;
      }
    } else {
      for (int64_t a = 0; a < n; a += kBlock) {
        const int64_t b = n - a < kBlock ? n : a + kBlock;
        int64_t b1 = 0;
        uint64_t hi = 0, lo = 0;  // x^2 < 2^64 split in halves: each sum stays below 2^56
        for (int64_t i = a; i < b; ++i) {
          const T x = load<T>(p + i * W);
          b1 += x;
          if constexpr (Squares) {
            uint32_t u = uint32_t(x);
            if constexpr (std::is_signed_v<T>) {
              const uint32_t m = uint32_t(x >> 31);  // all ones when negative
              u = (u ^ m) - m;
            }
            const uint64_t q = uint64_t(u) * u;
            hi += q >> 32;
            lo += q & 0xFFFFFFFFu;
          }
        }
        s1 += b1;
        if constexpr (Squares) s2 += (Uint128(hi) << 32) + lo;
      }
    }
  }

  // x^3 .. x^(B-1) over n consecutive elements.
  void addPowers(const uint8_t* p, int64_t n, int64_t B) {
    constexpr int W = int(sizeof(T));
    for (int64_t i = 0; i < n; ++i) {
      const double x = double(load<T>(p + i * W));
      double q = x * x;
      for (int64_t g = 3; g < B; ++g) {
        q = q * x;
        powers[g - 3].add(q);
      }
    }
  }

  double sumX() const {
    if constexpr (kExact) return double(s1);
    return c1.value();
  }
  double sumSquares() const {
    if constexpr (kExact) return double(s2);
    return c2.value();
  }
};

template <int P> int kMoments(GPopNode* op) {
  using T = typename Real<P>::T;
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

  Sums<T> sums;
  if (B >= 4) {
    sums.powers.reset(new (std::nothrow) CarriedSum[size_t(B - 3)]);
    if (!sums.powers) return GP_E_NOMEM;
  }
  if (B >= 2 && count > 0) {
    const Runs r = runsOf(src, src->GetContiguousDims());
    for (int64_t run = 0;;) {
      if (B == 2) {
        sums.template addRun<false>(s, r.length);
      } else {
        sums.template addRun<true>(s, r.length);
        if (B >= 4) sums.addPowers(s, r.length, B);
      }
      if (++run >= r.runs) break;
      s = stepOf(src, W, r.k, s);
    }
  }
  *d = double(count);
  for (int64_t g = 1; g < B; ++g) {
    d = dst->StepDoubles(0, d);
    *d = g == 1 ? sums.sumX() : (g == 2 ? sums.sumSquares() : sums.powers[g - 3].value());
  }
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
