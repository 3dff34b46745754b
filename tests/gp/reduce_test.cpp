// Lookup table, bound, extrema, moments and histogram kernels against
// reference loops written here in scan order, on every real element type,
// over whole arrays and over views.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gp/GPkernel.h"
#include "gp/GPobject.h"
#include "gp_test_util.h"

using namespace gpt;

namespace {


// Every kernel test leaves the registry as it found it: empty.
class GPreduce : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(GPnameTree, nullptr); }
};
class GPlutTest : public GPreduce {};
class GPboundTest : public GPreduce {};
class GPextremaTest : public GPreduce {};
class GPmomentsTest : public GPreduce {};
class GPhistogramTest : public GPreduce {};

// Raw element i in memory order, as its storage type widened to double (the
// exact value of every kind).
double raw(GParray* a, int64_t i) { return get(a, i); }

// Fills a w x h array of the type with values that exercise signedness and
// wrapping: raw bit patterns for integers, fractions for floats.
GParray* randomImage(int type, int w, int h, unsigned seed, double lo = -1000, double hi = 1000) {
  GParray* a = make(type, {w, h});
  std::mt19937 rng(seed);
  for (int64_t i = 0; i < int64_t(w) * h; ++i) {
    if (type == GP_d || type == GP_f) {
      put(a, i, lo + (hi - lo) * double(rng() % 100001) / 100000.0);
    } else {
      const uint32_t bits = rng();
      uint8_t* p = static_cast<uint8_t*>(a->data) + i * widthOf(type);
      std::memcpy(p, &bits, size_t(widthOf(type)));
    }
  }
  return a;
}

// The elements of the w x h rectangle at (x0, y0) of a 2-D array, row by row.
std::vector<double> scanRect(GParray* a, int x0, int y0, int w, int h) {
  std::vector<double> v;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) v.push_back(raw(a, int64_t(y) * a->dims[0] + x));
  return v;
}

// Three ways to read the same elements: the whole array, a view with
// contiguous rows, and a view without any contiguous dimension.
struct Source {
  GParray* array;         // what the kernel sees
  std::vector<double> v;  // what it holds, in scan order
  int w, h;
  OwnedArray view;        // the view, when array is one
};

std::vector<Source> sourcesOf(GParray* img) {
  std::vector<Source> s;
  const int W = img->dims[0], H = img->dims[1];
  s.push_back({img, scanRect(img, 0, 0, W, H), W, H, OwnedArray()});
  GParray* rect = view(img, 2, 1, W - 4, H - 2);
  s.push_back({rect, scanRect(img, 2, 1, W - 4, H - 2), W - 4, H - 2, OwnedArray(rect)});
  GParray* eo = everyOtherColumn(img, H);
  std::vector<double> ev;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < 2 * (W / 2); x += 2) ev.push_back(raw(img, int64_t(y) * W + x));
  s.push_back({eo, ev, W / 2, H, OwnedArray(eo)});
  return s;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reads a kernel's integer view of a 32-bit element.
int32_t asSigned32(double v) { return int32_t(uint32_t(int64_t(v))); }

}  // namespace

// ---- lookup table ------------------------------------------------------------------

namespace {

int32_t lutIndex(int type, double x) {
  switch (type) {
    case GP_d: case GP_f: {
      const double r = x + 0.5;
      int64_t t = (std::isnan(r) || std::fabs(r) >= 9.2e18) ? INT64_MIN : int64_t(r);
      return int32_t(uint32_t(uint64_t(t)));
    }
    case GP_L: case GP_I: case GP_l: case GP_i: return asSigned32(x);
    default: return int32_t(x);
  }
}

}  // namespace

TEST_F(GPlutTest, EveryTypeOverArraysAndViews) {
  for (int t : kReal) {
    SCOPED_TRACE(GP_TYPE_LETTERS[t]);
    const bool fl = t == GP_d || t == GP_f;
    const int N = 100;
    // Small integers land inside the table often; the raw patterns of the
    // wide kinds mostly clamp.
    OwnedArray img(fl ? randomImage(t, 12, 7, 7, -5, N + 5) : randomImage(t, 12, 7, 7));
    if (t == GP_S || t == GP_s || t == GP_l || t == GP_L || t == GP_i || t == GP_I)
      for (int64_t i = 0; i < 84; i += 2) put(img, i, double(int(i) - 10));
    OwnedArray table(randomImage(t, N, 1, 99));
    table->SetLength(N);
    auto sources = sourcesOf(img);
    for (auto& s : sources) {
      OwnedArray out(make(t, {s.w, s.h}));
      ASSERT_EQ(evalInto(out, GPmakeLookupTableNode(s.array, table)), 0);
      for (size_t i = 0; i < s.v.size(); ++i) {
        const int32_t idx = lutIndex(t, s.v[i]);
        const int e = idx <= 0 ? 0 : (idx > N - 1 ? N - 1 : idx);
        ASSERT_TRUE(sameBits(get(out, int64_t(i)), raw(table, e))) << i;
      }
    }
  }
}

TEST_F(GPlutTest, NamedCases) {
  struct Case { int type; double value; int tableLen; int entry; } cases[] = {
      {GP_C, 150, 100, 99},       {GP_c, -5, 256, 0},          {GP_s, -3, 4096, 0},
      {GP_s, 5000, 4096, 4095},   {GP_L, 2147483648.0, 10, 0}, {GP_f, 2.5, 10, 3},
      {GP_f, 2.49, 10, 2},        {GP_f, -0.4, 10, 0},         {GP_f, -3.7, 10, 0},
      {GP_d, 4294967299.0, 10, 3}, {GP_d, 3000000000.0, 10, 0}, {GP_d, NAN, 10, 0},
      {GP_S, 7, 1, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.value);
    OwnedArray src(make(c.type, {2, 2}));
    for (int i = 0; i < 4; ++i) put(src, i, c.value);
    OwnedArray table(make(c.type, {c.tableLen}));
    for (int i = 0; i < c.tableLen; ++i) put(table, i, i % 100 + 1);
    OwnedArray out(make(c.type, {2, 2}));
    ASSERT_EQ(evalInto(out, GPmakeLookupTableNode(src, table)), 0);
    EXPECT_EQ(get(out, 3), get(table, c.entry));
  }
}

TEST_F(GPlutTest, TablesOfTwoVectorsAndMixedTypes) {
  // Two one-dimensional inputs: input 1 is the table, the result has input
  // 0's length (composing two tables).
  OwnedArray wl(make(GP_S, {5}));
  for (int i = 0; i < 5; ++i) put(wl, i, 4 - i);
  OwnedArray display(make(GP_S, {3}));
  put(display, 0, 10); put(display, 1, 20); put(display, 2, 30);
  OwnedArray out(make(GP_S, {5}));
  ASSERT_EQ(evalInto(out, GPmakeLookupTableNode(wl, display)), 0);
  const double want[] = {30, 30, 30, 20, 10};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(get(out, i), want[i]);
  // A C table under an S source works as an S table.
  OwnedArray src(make(GP_S, {2}));
  put(src, 0, 300); put(src, 1, 1);
  OwnedArray table(make(GP_C, {256}));
  fillSeq(table, 0);
  OwnedArray out2(make(GP_S, {2}));
  ASSERT_EQ(evalInto(out2, GPmakeLookupTableNode(src, table)), 0);
  EXPECT_EQ(get(out2, 0), 255);
  EXPECT_EQ(get(out2, 1), 1);
  // An empty table has nothing to give.
  OwnedArray none(make(GP_S, {0}));
  EXPECT_EQ(evalInto(out2, GPmakeLookupTableNode(src, none)), GP_E_SHAPE);
}

// ---- bound ----------------------------------------------------------------------------

TEST_F(GPboundTest, EveryTypeOverArraysAndViews) {
  for (int t : kReal) {
    SCOPED_TRACE(GP_TYPE_LETTERS[t]);
    OwnedArray img(randomImage(t, 10, 6, 3));
    const double upper = t == GP_C ? 200 : (t == GP_S ? 40000 : 100);
    const double lower = t == GP_C ? 50 : (t == GP_L || t == GP_I ? 1000 : -100);
    OwnedArray thr(make(GP_d, {2}));
    put(thr, 0, upper); put(thr, 1, lower);
    OwnedArray rep(make(GP_d, {2}));
    put(rep, 0, 300.7); put(rep, 1, -1.0);
    auto narrowed = [&](double v) {
      OwnedArray one(make(t, {1}));
      if (t == GP_d) put(one, 0, v);
      else if (t == GP_f) put(one, 0, double(float(v)));
      else put(one, 0, double(int64_t(v)));  // truncation, low bits
      double r = get(one, 0);
      return r;
    };
    const double up = narrowed(300.7), low = narrowed(-1.0);
    auto sources = sourcesOf(img);
    for (auto& s : sources) {
      OwnedArray out(make(t, {s.w, s.h}));
      ASSERT_EQ(evalInto(out, GPmakeBoundNode(s.array, thr, rep)), 0);
      for (size_t i = 0; i < s.v.size(); ++i) {
        const double x = s.v[i];
        const double want = x > upper ? up : (x < lower ? low : x);
        ASSERT_TRUE(sameBits(get(out, int64_t(i)), want)) << i << " " << x;
      }
    }
  }
}

TEST_F(GPboundTest, NamedCasesAndShortVectors) {
  struct Case { int type; double x, upper, lower, upRep, lowRep, want; } cases[] = {
      {GP_C, 201, 200, 50, 255, 0, 255},   {GP_C, 200, 200, 50, 255, 0, 200},
      {GP_C, 50, 200, 50, 255, 0, 50},     {GP_C, 49, 200, 50, 255, 0, 0},
      {GP_C, 201, 200, 50, 300.7, 0, 44},  {GP_C, 0, 200, 50, 0, -1.0, 255},
      {GP_S, 9, 5, 0, 70000.0, 0, 4464},   {GP_L, 4294967295.0, 4294967294.0, 0, 7, 0, 7},
      {GP_i, 15, 10, 20, 1, 2, 1},         {GP_i, 5, 10, 20, 1, 2, 2},
      {GP_d, NAN, 10, 0, 1, 2, NAN},       {GP_d, 50, NAN, 0, 1, 2, 50}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.x);
    OwnedArray src(make(c.type, {1}));
    put(src, 0, c.x);
    OwnedArray thr(make(GP_d, {2}));
    put(thr, 0, c.upper); put(thr, 1, c.lower);
    OwnedArray rep(make(GP_d, {2}));
    put(rep, 0, c.upRep); put(rep, 1, c.lowRep);
    OwnedArray out(make(c.type, {1}));
    ASSERT_EQ(evalInto(out, GPmakeBoundNode(src, thr, rep)), 0);
    if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(get(out, 0)));
    else EXPECT_EQ(get(out, 0), c.want);
  }
  // f writes the float nearest to the replacement.
  OwnedArray f(make(GP_f, {1}));
  put(f, 0, 5);
  OwnedArray thr(make(GP_d, {2}));
  put(thr, 0, 1); put(thr, 1, 0);
  OwnedArray rep(make(GP_d, {2}));
  put(rep, 0, 0.1); put(rep, 1, 0);
  OwnedArray out(make(GP_f, {1}));
  ASSERT_EQ(evalInto(out, GPmakeBoundNode(f, thr, rep)), 0);
  EXPECT_EQ(get(out, 0), double(0.1f));
  // Thresholds or replacements shorter than two are refused.
  OwnedArray shortThr(make(GP_d, {1}));
  EXPECT_EQ(evalInto(out, GPmakeBoundNode(f, shortThr, rep)), GP_E_SHAPE);
  EXPECT_EQ(evalInto(out, GPmakeBoundNode(f, thr, shortThr)), GP_E_SHAPE);
  // A missing replacement vector is refused by the check.
  EXPECT_EQ(evalInto(out, GPmakeBoundNode(f, thr, nullptr)), GP_E_NOARRAY);
}

TEST_F(GPboundTest, ClampsCornersIntoSigned32) {
  OwnedArray v(make(GP_l, {3}));
  put(v, 0, -3); put(v, 1, 5); put(v, 2, 2147483647.0);
  OwnedArray p(make(GP_d, {2}));
  put(p, 0, 2147483647.0); put(p, 1, 0);
  OwnedArray out(make(GP_l, {3}));
  ASSERT_EQ(evalInto(out, GPmakeBoundNode(v, p, p)), 0);
  EXPECT_EQ(get(out, 0), 0);
  EXPECT_EQ(get(out, 1), 5);
  EXPECT_EQ(get(out, 2), 2147483647.0);
}

// ---- extrema --------------------------------------------------------------------------

namespace {

struct Extremes {
  bool any = false;
  double min = 0, max = 0;
  int64_t minP = 0, maxP = 0;
};

// Scan order, strict comparisons, first occurrence wins; unsigned kinds
// compare as unsigned, floats with NaN comparing false.
Extremes refExtrema(const std::vector<double>& v, const std::vector<int>* mask) {
  Extremes e;
  for (size_t i = 0; i < v.size(); ++i) {
    if (mask && (*mask)[i] == 0) continue;
    if (!e.any) {
      e = Extremes{true, v[i], v[i], int64_t(i), int64_t(i)};
    } else if (v[i] > e.max) {
      e.max = v[i];
      e.maxP = int64_t(i);
    } else if (v[i] < e.min) {
      e.min = v[i];
      e.minP = int64_t(i);
    }
  }
  return e;
}

GParray* frame(GParray* res, int i) { return static_cast<GParray**>(res->data)[i]; }

}  // namespace

TEST_F(GPextremaTest, EveryTypeWithAndWithoutMaskOverViews) {
  for (int t : kReal) {
    SCOPED_TRACE(GP_TYPE_LETTERS[t]);
    OwnedArray img(randomImage(t, 12, 6, 5));
    OwnedArray maskImg(make(GP_c, {12, 6}));
    std::mt19937 rng(17);
    for (int64_t i = 0; i < 72; ++i) put(maskImg, i, (rng() % 3 == 0) ? 1 : 0);
    auto sources = sourcesOf(img);
    auto masks = sourcesOf(maskImg);
    for (size_t k = 0; k < sources.size(); ++k) {
      for (bool masked : {false, true}) {
        auto& s = sources[k];
        std::vector<int> mv(masks[k].v.begin(), masks[k].v.end());
        OwnedFrames res(new GParray);
        ASSERT_EQ(res->InitExtrema(2), 0);
        ASSERT_EQ(evalInto(res, GPmakeExtremaNode(s.array, masked ? masks[k].array : nullptr)), 0);
        const Extremes e = refExtrema(s.v, masked ? &mv : nullptr);
        ASSERT_TRUE(e.any);
        // Pinned layout: minimum, maximum, minimum's and maximum's coordinates.
        EXPECT_EQ(frame(res, 0)->type, t);
        EXPECT_EQ(frame(res, 1)->type, t);
        EXPECT_TRUE(sameBits(get(frame(res, 0), 0), e.min));
        EXPECT_TRUE(sameBits(get(frame(res, 1), 0), e.max));
        EXPECT_EQ(get(frame(res, 2), 0), double(e.minP % s.w));
        EXPECT_EQ(get(frame(res, 2), 1), double(e.minP / s.w));
        EXPECT_EQ(get(frame(res, 3), 0), double(e.maxP % s.w));
        EXPECT_EQ(get(frame(res, 3), 1), double(e.maxP / s.w));
      }
    }
  }
}

TEST_F(GPextremaTest, NamedCasesAndNoPixel) {
  // 5 9 2 / 9 1 1: the first 9 and the first 1 win.
  OwnedArray img(make(GP_C, {3, 2}));
  const double v[] = {5, 9, 2, 9, 1, 1};
  for (int i = 0; i < 6; ++i) put(img, i, v[i]);
  OwnedFrames res(new GParray);
  res->InitExtrema(2);
  ASSERT_EQ(evalInto(res, GPmakeExtremaNode(img, nullptr)), 0);
  EXPECT_EQ(get(frame(res, 0), 0), 1);
  EXPECT_EQ(get(frame(res, 1), 0), 9);
  EXPECT_EQ(get(frame(res, 2), 0), 1);  // minimum at (1, 1)
  EXPECT_EQ(get(frame(res, 2), 1), 1);
  EXPECT_EQ(get(frame(res, 3), 0), 1);  // maximum at (1, 0)
  EXPECT_EQ(get(frame(res, 3), 1), 0);

  // A mask that selects nothing: the no-pixel status, the result untouched.
  OwnedArray zero(make(GP_c, {3, 2}));
  for (int i = 0; i < 6; ++i) put(zero, i, 0);
  EXPECT_EQ(evalInto(res, GPmakeExtremaNode(img, zero)), GP_ST_NOPIXEL);
  EXPECT_EQ(get(frame(res, 0), 0), 1);
  EXPECT_EQ(get(frame(res, 1), 0), 9);
  // So does an empty source; a mask of another shape is refused.
  OwnedArray empty(make(GP_C, {0, 2}));
  EXPECT_EQ(evalInto(res, GPmakeExtremaNode(empty, nullptr)), GP_ST_NOPIXEL);
  OwnedArray odd(make(GP_c, {2, 3}));
  EXPECT_EQ(evalInto(res, GPmakeExtremaNode(img, odd)), GP_E_SHAPE);

  // Signedness and NaN.
  struct Case { int type; double a, b, min, max; } cases[] = {
      {GP_c, 127, -128, -128, 127}, {GP_C, 127, 128, 127, 128}, {GP_d, NAN, 5, NAN, NAN},
      {GP_f, 5, NAN, 5, 5}, {GP_L, 4294967295.0, 1, 1, 4294967295.0}};
  for (auto& c : cases) {
    OwnedArray a(make(c.type, {2}));
    put(a, 0, c.a); put(a, 1, c.b);
    OwnedFrames r(new GParray);
    r->InitExtrema(1);
    ASSERT_EQ(evalInto(r, GPmakeExtremaNode(a, nullptr)), 0);
    EXPECT_TRUE(sameBits(get(frame(r, 0), 0), c.min) ||
                (std::isnan(c.min) && std::isnan(get(frame(r, 0), 0))));
    EXPECT_TRUE(sameBits(get(frame(r, 1), 0), c.max) ||
                (std::isnan(c.max) && std::isnan(get(frame(r, 1), 0))));
  }
}

TEST_F(GPextremaTest, ThreeDimensionalCoordinates) {
  OwnedArray vol(make(GP_s, {3, 4, 5}));
  fillSeq(vol, -30);
  put(vol, 2 + 3 * 3 + 4 * 12, 999);  // (2, 3, 4)
  put(vol, 1 + 2 * 3 + 1 * 12, -999);  // (1, 2, 1)
  OwnedFrames res(new GParray);
  res->InitExtrema(3);
  ASSERT_EQ(evalInto(res, GPmakeExtremaNode(vol, nullptr)), 0);
  const double minC[] = {1, 2, 1}, maxC[] = {2, 3, 4};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(get(frame(res, 2), k), minC[k]);
    EXPECT_EQ(get(frame(res, 3), k), maxC[k]);
  }
}

// ---- moments ----------------------------------------------------------------------------

namespace {

// The true sums: N, then sum x and sum x^2 of integer kinds exactly
// (128-bit integers), rounded once; every other sum from its terms formed as
// the kernel forms them (x, x * x, then one more * x per order), added in
// long double. tol allows the rounding of a few plain additions per term
// (short blocks summed plainly); exact sums have none.
struct MomentsRef {
  std::vector<double> want, tol;
};

MomentsRef refMoments(int t, const std::vector<double>& v, int B) {
  MomentsRef r{std::vector<double>(size_t(B), 0.0), std::vector<double>(size_t(B), 0.0)};
  r.want[0] = double(v.size());
  const bool integer = t != GP_d && t != GP_f;
  __int128 s1 = 0;
  unsigned __int128 s2 = 0;
  std::vector<long double> sum(size_t(B), 0.0L), mag(size_t(B), 0.0L);
  for (double x : v) {
    if (integer) {
      const int64_t i = int64_t(x);
      s1 += i;
      s2 += (unsigned __int128)(__int128(i) * i);
    }
    double q = x;
    for (int g = 1; g < B; ++g) {
      if (g > 1) q = q * x;
      sum[size_t(g)] += q;
      mag[size_t(g)] += std::fabs(q);
    }
  }
  for (int g = 1; g < B; ++g) {
    if (integer && g == 1) {
      r.want[1] = double(s1);
    } else if (integer && g == 2) {
      r.want[2] = double(s2);
    } else {
      r.want[size_t(g)] = double(sum[size_t(g)]);
      r.tol[size_t(g)] = std::ldexp(std::fabs(r.want[size_t(g)]), -52) +
                         std::ldexp(double(mag[size_t(g)]), -48);
    }
  }
  return r;
}

}  // namespace

TEST_F(GPmomentsTest, EveryTypeAndOrderOverViews) {
  for (int t : kReal) {
    SCOPED_TRACE(GP_TYPE_LETTERS[t]);
    OwnedArray img(randomImage(t, 10, 7, 11, -3, 3));
    auto sources = sourcesOf(img);
    for (auto& s : sources) {
      for (int B : {1, 2, 3, 5}) {
        OwnedArray out(make(GP_d, {B}));
        ASSERT_EQ(evalInto(out, GPmakeMomentsNode(s.array)), 0);
        const MomentsRef ref = refMoments(t, s.v, B);
        for (int g = 0; g < B; ++g) {
          if (ref.tol[size_t(g)] == 0)
            EXPECT_TRUE(sameBits(get(out, g), ref.want[size_t(g)])) << B << " " << g;
          else
            EXPECT_NEAR(get(out, g), ref.want[size_t(g)], ref.tol[size_t(g)]) << B << " " << g;
        }
      }
    }
  }
}

TEST_F(GPmomentsTest, NamedCases) {
  struct Case { int type; std::vector<double> x; int B; std::vector<double> want; } cases[] = {
      {GP_C, {1, 2, 3, 4}, 3, {4, 10, 30}},
      {GP_C, {1, 2, 3, 4}, 5, {4, 10, 30, 100, 354}},
      {GP_c, {-1, 1}, 3, {2, 0, 2}},
      {GP_C, {255, 1}, 3, {2, 256, 65026}},
      // Every 32-bit kind sums its true values: nothing wraps modulo 2^32.
      {GP_l, {65536, 65536}, 3, {2, 131072, 8589934592.0}},
      {GP_i, {65536, 65536}, 3, {2, 131072, 8589934592.0}},
      {GP_L, {4294967295.0, 1}, 2, {2, 4294967296.0}},
      {GP_I, {4294967295.0}, 2, {1, 4294967295.0}},
      {GP_l, {-2147483648.0, -2147483648.0}, 3, {2, -4294967296.0, 9223372036854775808.0}},
      // A float sums in double: 16777216 + 1 is not lost.
      {GP_f, {16777216, 1}, 2, {2, 16777217}},
      // The carried error of each addition: 1 + 1e100 - 1e100 is 1.
      {GP_d, {1, 1e100, -1e100}, 2, {3, 1}},
      {GP_d, {1, INFINITY}, 2, {2, INFINITY}},
      {GP_d, {7, 8}, 1, {2}}};
  for (auto& c : cases) {
    OwnedArray src(make(c.type, {int(c.x.size())}));
    for (size_t i = 0; i < c.x.size(); ++i) put(src, int64_t(i), c.x[i]);
    OwnedArray out(make(GP_d, {c.B}));
    ASSERT_EQ(evalInto(out, GPmakeMomentsNode(src)), 0);
    for (int g = 0; g < c.B; ++g) EXPECT_EQ(get(out, g), c.want[size_t(g)]) << g;
  }
  // A destination without elements is refused and left alone.
  OwnedArray src(make(GP_C, {2}));
  OwnedArray none(make(GP_d, {0}));
  EXPECT_EQ(evalInto(none, GPmakeMomentsNode(src)), GP_E_MOMENTS);
}

// ---- histogram ----------------------------------------------------------------------------

namespace {

int histogramMethod(GPopNode* op) { return GPdispatch(&GPdescHistogram, op); }

// No operation builds the node; the tests make it as a builder would.
GPdataNode* histogramNode(GParray* src, GParray* low) {
  GPdataNode* out = GPnewDataNode(nullptr);
  GPopNode* op = GPnewOpNode("histogram");
  op->AddInput(GPnewDataNode(src));
  op->AddInput(GPnewDataNode(low));
  op->AddOutput(out);
  op->AddMethod(histogramMethod);
  return out;
}

int32_t histValue(int t, double x) {
  if (t == GP_d || t == GP_f) {
    const int64_t v = (std::isnan(x) || std::fabs(x) >= 9.2e18) ? INT64_MIN : int64_t(x);
    return int32_t(uint32_t(uint64_t(v)));
  }
  if (t == GP_L || t == GP_I) return asSigned32(x);
  return int32_t(int64_t(x));
}

}  // namespace

TEST_F(GPhistogramTest, EveryTypeOverViews) {
  for (int t : kReal) {
    SCOPED_TRACE(GP_TYPE_LETTERS[t]);
    OwnedArray img(randomImage(t, 10, 5, 23, -20, 40));
    if (t != GP_d && t != GP_f)
      for (int64_t i = 0; i < 50; i += 3) put(img, i, double(int(i % 37) - 5));
    OwnedArray low(make(GP_d, {1}));
    put(low, 0, -3.7);
    auto sources = sourcesOf(img);
    for (auto& s : sources) {
      const int NB = 25;
      OwnedArray hist(make(GP_d, {NB}));
      put(hist, 0, 1000);  // cleared by every call
      ASSERT_EQ(evalInto(hist, histogramNode(s.array, low)), 0);
      std::vector<double> want(NB, 0.0);
      for (double x : s.v) {
        const int64_t k = int64_t(histValue(t, x)) - (-3);
        want[size_t(k <= 0 ? 0 : (k > NB - 1 ? NB - 1 : k))] += 1.0;
      }
      for (int b = 0; b < NB; ++b) EXPECT_EQ(get(hist, b), want[size_t(b)]) << b;
    }
  }
}

TEST_F(GPhistogramTest, NamedCasesAndRefusals) {
  OwnedArray src(make(GP_C, {5}));
  const double v[] = {0, 1, 2, 3, 200};
  for (int i = 0; i < 5; ++i) put(src, i, v[i]);
  OwnedArray low(make(GP_d, {1}));
  put(low, 0, 1.9);
  OwnedArray hist(make(GP_d, {3}));
  ASSERT_EQ(evalInto(hist, histogramNode(src, low)), 0);
  EXPECT_EQ(get(hist, 0), 2);
  EXPECT_EQ(get(hist, 1), 1);
  EXPECT_EQ(get(hist, 2), 2);
  // Truncated floats; an L element of all ones counts as -1.
  OwnedArray f(make(GP_d, {3}));
  put(f, 0, -0.5); put(f, 1, 0.5); put(f, 2, 1.99);
  put(low, 0, 0);
  ASSERT_EQ(evalInto(hist, histogramNode(f, low)), 0);
  EXPECT_EQ(get(hist, 0), 2);
  EXPECT_EQ(get(hist, 1), 1);
  OwnedArray big(make(GP_L, {1}));
  put(big, 0, 4294967295.0);
  put(low, 0, -1);
  ASSERT_EQ(evalInto(hist, histogramNode(big, low)), 0);
  EXPECT_EQ(get(hist, 0), 1);
  // A value far from the lower value does not overflow the bin offset.
  OwnedArray wide(make(GP_l, {1}));
  put(wide, 0, 2147483647.0);
  put(low, 0, -2147483648.0);
  ASSERT_EQ(evalInto(hist, histogramNode(wide, low)), 0);
  EXPECT_EQ(get(hist, 2), 1);
  // Refusals: no bins, a histogram without a contiguous first dimension.
  OwnedArray none(make(GP_d, {0}));
  EXPECT_EQ(evalInto(none, histogramNode(src, low)), GP_E_SHAPE);
  OwnedArray scalar(new GParray);
  scalar->type = GP_d;
  scalar->GetDoubles();
  EXPECT_EQ(evalInto(scalar, histogramNode(src, low)), GP_E_NOTCONTIG);
  OwnedArray wideHist(make(GP_d, {4, 2}));
  OwnedArray column(everyOtherColumn(wideHist, 2));
  EXPECT_EQ(evalInto(column, histogramNode(src, low)), GP_E_NOTCONTIG);
}

// Bin offsets near the ends of the 32-bit range: v - LO in 32 bits would
// wrap (2147483647 - (-2147483648) to -1, -2147483648 - 2147483647 to 1);
// in 64 bits each value lands in its true bin.
TEST_F(GPhistogramTest, BinsNearTheEndsOf32Bits) {
  const double kMin = -2147483648.0, kMax = 2147483647.0;
  struct Case {
    int type;
    double v, low;
    int bin;  // of 4
  } cases[] = {
      {GP_l, kMax, kMin, 3},          {GP_l, kMin, kMax, 0},        {GP_l, kMax, kMax - 2, 2},
      {GP_l, kMin, kMin, 0},          {GP_l, kMin + 2, kMin, 2},    {GP_i, kMax, kMin, 3},
      {GP_L, 2147483647.0, kMin, 3},  {GP_L, 2147483648.0, kMax, 0},  // read as -2^31
      {GP_d, kMax + 0.9, kMax - 1, 1}, {GP_d, kMin - 0.9, kMin, 0},   {GP_d, kMax, kMin, 3},
      {GP_f, -2147483648.0, 2147483520.0, 0}, {GP_s, -32768, kMax, 0}, {GP_s, 32767, kMin, 3},
      {GP_C, 255, kMin, 3},           {GP_c, -128, kMax, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, GP_TYPE_LETTERS[c.type]) + " " + std::to_string(c.v) + " from " +
                 std::to_string(c.low));
    OwnedArray src(make(c.type, {1}));
    put(src, 0, c.v);
    OwnedArray low(make(GP_d, {1}));
    put(low, 0, c.low);
    OwnedArray hist(make(GP_d, {4}));
    ASSERT_EQ(evalInto(hist, histogramNode(src, low)), 0);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(get(hist, b), b == c.bin ? 1 : 0) << b;
  }
}
