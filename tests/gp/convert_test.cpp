/*
 * Checks the convert node against the same rules written in plain C++. The broad test stores edge
 * values in a source, converts it for each pairing of eleven source and eleven destination types,
 * then has reference predict every element and expectElement compare it. Floating results are
 * compared by value and sign, integer results by raw low bits. The remaining tests use literal
 * results that do not depend on reference, and cover sub-image views, unequal shapes and a
 * zero-sized image.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "gp_test_util.h"

using namespace gpt;

namespace {

bool isFloating(int t) { return t == GP_x || t == GP_d || t == GP_f; }

uint64_t rawBits(GParray* a, int64_t i) {
  uint64_t v = 0;
  // At most eight bytes are copied, so v cannot be overrun. Narrower elements leave its remaining
  // bytes zero, as the masked comparison in expectElement needs.
  std::memcpy(&v, static_cast<uint8_t*>(a->data) + i * widthOf(a->type), size_t(widthOf(a->type) > 8 ? 8 : widthOf(a->type)));
  return v;
}

// The conversion table, written out: what element i of src must become in
// a destination of type dst.
struct Expected {
  // Kept as a flag because NaN compares unequal even to itself, so re could not be checked with
  // EXPECT_EQ.
  bool nan = false;
  double re = 0, im = 0;  // floating destinations
  uint64_t bits = 0;      // integer destinations, low bits
};

Expected reference(GParray* src, int64_t i, int dst) {
  Expected e;
  const int s = src->type;
  if (isFloating(s)) {
    const double v = get(src, i);
    if (dst == GP_x) {
      e.re = v;
      e.im = s == GP_x ? getIm(src, i) : 0.0;
      e.nan = std::isnan(v);
    } else if (dst == GP_d) {
      e.re = v;
      e.nan = std::isnan(v);
    } else if (dst == GP_f) {
      e.nan = std::isnan(v);
      // The range test comes first because casting a double beyond float's range is undefined in
      // C++; 1e300 becomes +infinity here. A NaN fails the comparison and takes the cast.
      e.re = std::fabs(v) > FLT_MAX ? std::copysign(INFINITY, v) : double(float(v));
    } else {
      // Truncated through a 64-bit integer; NaN and what lies outside it give 0 low bits.
      e.bits = (std::isnan(v) || std::fabs(v) >= 0x1p63) ? 0 : uint64_t(int64_t(std::trunc(v)));
    }
  } else {
    const int64_t v = int64_t(get(src, i));  // sign- or zero-extended by kind
    if (dst == GP_x || dst == GP_d) {
      e.re = double(v);
    } else if (dst == GP_f) {
      // Rounds to the nearest float, so 4294967295 is expected as 4294967296.
      e.re = double(float(v));
    } else {
      // A negative value wraps to its two's complement pattern: -56 ends in 0xC8, which a one-byte
      // destination holds as 200 when unsigned.
      e.bits = uint64_t(v);
    }
  }
  return e;
}

void expectElement(GParray* out, int64_t i, const Expected& e) {
  const int t = out->type;
  if (t == GP_x || t == GP_d || t == GP_f) {
    const double got = get(out, i);
    if (e.nan) {
      EXPECT_TRUE(std::isnan(got)) << i;
    } else {
      EXPECT_EQ(got, e.re) << i;
      // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check.
      EXPECT_EQ(std::signbit(got), std::signbit(e.re)) << i;
    }
    if (t == GP_x) {
      EXPECT_EQ(getIm(out, i), e.im) << i;
      EXPECT_EQ(std::signbit(getIm(out, i)), std::signbit(e.im)) << i;
    }
  } else {
    const int bitsWide = widthOf(t) * 8;
    // Shifting a 64-bit value by 64 is undefined, hence the separate full-width mask.
    const uint64_t mask = bitsWide == 64 ? ~0ull : ((1ull << bitsWide) - 1);
    EXPECT_EQ(rawBits(out, i), e.bits & mask) << i;
  }
}

// Includes values just past the signed 8-, 16- and 32-bit maxima, one below the signed 32-bit
// minimum, and magnitudes beyond 64-bit integers and float.
const double kFloatSources[] = {128.0, 32768.0, 2147483648.0, std::nan(""), 1e20, -1.5,
                                300.7, -2.9,  4294967295.0, -2147483649.0, 1e300, -0.0};
const double kIntSources[] = {0x80, 0x8000, 2147483648.0, 4294967295.0, 200, 0x7FFF, 1, 0,
                              -1, -56};

}  // namespace

TEST(GPconvert, AllPairsAgainstTheTable) {
  for (int sp = 0; sp < 11; ++sp) {
    const int s = kFullCodes[sp];
    const double* vals = isFloating(s) ? kFloatSources : kIntSources;
    const int n = isFloating(s) ? int(std::size(kFloatSources)) : int(std::size(kIntSources));
    OwnedArray src(make(s, {n}));
    for (int i = 0; i < n; ++i) {
      double v = vals[i];
      if (s == GP_f && std::fabs(v) > FLT_MAX) v = -1e20;  // stays a float
      put(src, i, v, 9.0 - i);
    }
    for (int dp = 0; dp < 11; ++dp) {
      const int d = kFullCodes[dp];
      SCOPED_TRACE(testing::Message() << GP_TYPE_LETTERS[s] << " -> " << GP_TYPE_LETTERS[d]);
      OwnedArray out(make(d, {n}));
      ASSERT_EQ(evalInto(out, GPmakeConvertNode(src)), 0);
      // The expectation is read back from src, not from vals, so a value too large for a narrow
      // source type is judged by what was really stored.
      for (int i = 0; i < n; ++i) expectElement(out, i, reference(src, i, d));
    }
  }
}

TEST(GPconvert, NamedCases) {
  struct Case {
    int src;
    double v;
    int dst;
    double want;
  } cases[] = {
      {GP_C, 200, GP_c, -56},         {GP_c, -56, GP_C, 200},
      {GP_c, -1, GP_S, 65535},        {GP_C, 255, GP_s, 255},
      {GP_s, -2, GP_L, 4294967294.0}, {GP_L, 4294967295.0, GP_d, 4294967295.0},
      {GP_l, -1, GP_d, -1.0},         {GP_d, 2.9, GP_C, 2},
      {GP_d, -2.9, GP_c, -2},         {GP_d, 256.0, GP_C, 0},
      {GP_d, -1.0, GP_C, 255},        {GP_d, 1e20, GP_l, 0},
      {GP_d, 300.7, GP_C, 44},        {GP_d, -1.5, GP_C, 255},
      {GP_d, 255.9, GP_C, 255},       {GP_d, -1.0, GP_S, 65535},
      {GP_x, 3.7, GP_C, 3},           {GP_d, 1e300, GP_f, INFINITY},
      {GP_f, 0.1, GP_d, double(0.1f)}, {GP_d, -1e300, GP_f, -INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << GP_TYPE_LETTERS[c.src] << " " << c.v << " -> "
                                    << GP_TYPE_LETTERS[c.dst]);
    OwnedArray src(make(c.src, {1}));
    put(src, 0, c.v, 9.0);
    OwnedArray out(make(c.dst, {1}));
    ASSERT_EQ(evalInto(out, GPmakeConvertNode(src)), 0);
    EXPECT_EQ(get(out, 0), c.want);
  }
  OwnedArray nan(make(GP_d, {1}));
  put(nan, 0, std::nan(""));
  OwnedArray c(make(GP_C, {1}));
  // Starts nonzero so that the final 0 proves the NaN conversion wrote the element.
  put(c, 0, 7);
  EXPECT_EQ(evalInto(c, GPmakeConvertNode(nan)), 0);
  EXPECT_EQ(get(c, 0), 0);
}

TEST(GPconvert, ViewsConvertInPlace) {
  // A sub-image on both sides, and a view without any contiguous dimension
  // as the source: only the view's elements are read and written.
  OwnedArray src(make(GP_s, {7, 5}));
  fillSeq(src, -10);
  OwnedArray dst(make(GP_d, {6, 4}));
  // 1000 lies outside the source's values, so a stray write into the parent shows up.
  for (int i = 0; i < 24; ++i) put(dst, i, 1000);
  OwnedArray sv(view(src, 1, 1, 3, 2));
  OwnedArray dv(view(dst, 2, 1, 3, 2));
  ASSERT_EQ(evalInto(dv, GPmakeConvertNode(sv)), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      // The views start at column 1 and column 2, both on row 1, so x shifts by one and y does
      // not. Destination (2,1) expects -10 + 7 + 1 = -2.
      const double want = inside ? -10 + (y * 7 + (x - 1)) : 1000;
      EXPECT_EQ(get(dst, y * 6 + x), want) << x << "," << y;
    }
  OwnedArray cols(everyOtherColumn(src, 4));
  OwnedArray dense(make(GP_l, {3, 4}));
  ASSERT_EQ(evalInto(dense, GPmakeConvertNode(cols)), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(get(dense, y * 3 + x), -10 + y * 7 + 2 * x);
}

TEST(GPconvert, ShapesAndZeroSize) {
  OwnedArray a(make(GP_C, {4, 3}));
  OwnedArray b(make(GP_C, {3, 4}));
  // Both arrays hold twelve elements, so only the differing dimensions can cause the error.
  EXPECT_EQ(evalInto(b, GPmakeConvertNode(a)), GP_E_SHAPE);
  OwnedArray z(make(GP_S, {0, 3}));
  OwnedArray zd(make(GP_d, {0, 3}));
  EXPECT_EQ(evalInto(zd, GPmakeConvertNode(z)), 0);
}
