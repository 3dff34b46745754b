// The resize kernels against references written from their formulas, their
// worked examples, and the standard filters they equal, over every element
// type they serve, with operands that are views inside larger arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "gp/GPkernel.h"
#include "resize_util.h"

using namespace gpr;

namespace {

// Members stand in the order the brace lists use: source width and height, then destination width
// and height. A row such as {7, 6, 3, 2} therefore shrinks 7x6 to 3x2.
struct KernelShape {
  int Ws, Hs, Wd, Hd;
};
// Identity, enlarging, odd magnification, shrinking, one axis only, mixed.
const KernelShape kShapes[] = {{5, 4, 5, 4}, {4, 3, 8, 6}, {3, 3, 9, 9}, {7, 6, 3, 2},
                         {4, 3, 4, 8}, {6, 5, 13, 2}, {5, 4, 2, 9}, {2, 2, 5, 3}};

using KernelMaker = GPdataNode* (*)(GParray*);
// Expected stored value of destination (x, y) given the source view.
using KernelRef = std::function<double(int type, const Framed& s, const KernelShape& sh, int x, int y)>;

const int kAll[] = {GP_x, GP_d, GP_f, GP_l, GP_L, GP_i, GP_I, GP_s, GP_S, GP_c, GP_C};

// The type code doubles as the index into the letter string; the one-letter result only labels
// failure traces.
std::string tname(int t) { return std::string(1, GP_TYPE_LETTERS[t]); }

// Runs the maker from a source view into a destination view and compares
// every destination sample with the reference; the surroundings of the
// destination view must keep their sentinel.
void checkInViews(KernelMaker maker, int type, const KernelShape& sh, const KernelRef& ref) {
  SCOPED_TRACE("type " + tname(type) + " " + std::to_string(sh.Ws) + "x" +
               std::to_string(sh.Hs) + " -> " + std::to_string(sh.Wd) + "x" +
               std::to_string(sh.Hd));
  // The order of the two fills matters. The whole outer array takes 3 first and the pattern is
  // laid over the view afterwards; the other way round the constant would wipe out the pattern. A
  // kernel that strays past the view then picks up 3s.
  Framed s(type, sh.Ws, sh.Hs);
  fillAll(s.big, 3);
  fillPattern(s, type);
  Framed d(type, sh.Wd, sh.Hd, 1, 2, 4, 3);
  fillAll(d.big, 7);
  // A failed ASSERT leaves only this helper, not the test that called it, so a caller looping over
  // types and shapes goes on to the next combination. The trace set above tells them apart.
  ASSERT_EQ(status(d.view, maker(s.view)), 0);
  for (int y = 0; y < sh.Hd; ++y)
    for (int x = 0; x < sh.Wd; ++x) {
      const double e = ref(type, s, sh, x, y);
      // Equality is exact for floating types too. The references therefore have to repeat the
      // kernels' order of operations, not merely the same mathematics; regrouping a sum in a
      // reference can break this line.
      ASSERT_EQ(d.at(x, y), e) << "at " << x << "," << y;
    }
  EXPECT_TRUE(d.outsideIs(7));
}

// One row of C values resized to width m (height 1 both).
std::vector<double> row(KernelMaker maker, int type, std::vector<double> src, int m, int hs = 1,
                        int hd = 1) {
  // The same samples are written into all hs source rows. Interpolating between equal rows leaves
  // the values alone apart from rounding, so a one-dimensional example can also drive kernels that
  // demand at least two rows.
  OwnedArray s(make(type, {int(src.size()), hs}));
  for (int y = 0; y < hs; ++y)
    for (size_t i = 0; i < src.size(); ++i) put(s, y * int64_t(src.size()) + i, src[i]);
  OwnedArray d(make(type, {m, hd}));
  const int st = status(d, maker(s));
  std::vector<double> out;
  // Only the first destination row is returned. If the kernel refuses, the vector stays empty, so
  // comparing it with a non-empty expected row fails.
  if (st == 0)
    for (int i = 0; i < m; ++i) out.push_back(get(d, i));
  return out;
}

// Destination on a view of every second column (no contiguous dimension):
// the result equals that of a contiguous destination, and the other columns
// stay as they were.
void checkStridedOperands(KernelMaker maker, int type) {
  SCOPED_TRACE(tname(type));
  Framed s(type, 5, 4);
  fillPattern(s, type);
  // The contiguous result is the yardstick for both halves: first the destination is strided, then
  // the source.
  OwnedArray plain(make(type, {6, 7}));
  ASSERT_EQ(status(plain, maker(s.view)), 0);
  OwnedArray big(make(type, {12, 7}));
  fillAll(big, 9);
  OwnedArray dv(everyOtherColumn(big, 7));
  ASSERT_EQ(status(dv, maker(s.view)), 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(get(big, y * 12 + x), x % 2 ? 9 : get(plain, y * 6 + x / 2)) << x << "," << y;
  // A source without contiguous rows reads as its contiguous copy.
  OwnedArray sbig(make(type, {10, 4}));
  // The source values go into the even columns and 99 into the gaps. A kernel that took the rows
  // as contiguous would mix 99s into its result. The value fits the signed 8-bit type as well.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) put(sbig, y * 10 + x, x % 2 ? 99 : s.at(x / 2, y));
  OwnedArray sv(everyOtherColumn(sbig, 4));
  OwnedArray d2(make(type, {6, 7}));
  ASSERT_EQ(status(d2, maker(sv)), 0);
  for (int64_t i = 0; i < 42; ++i) ASSERT_EQ(get(d2, i), get(plain, i));
}

}  // namespace

// ---------------------------------------------------------------- nearest neighbour

namespace {
// Integer division floors the scaled position: for 3 -> 7, column 3 gives 9 / 7 = 1 and column 5
// gives 15 / 7 = 2. The product is formed in 64 bits before dividing.
double refNN(int, const Framed& s, const KernelShape& sh, int x, int y) {
  return s.at(int(int64_t(x) * sh.Ws / sh.Wd), int(int64_t(y) * sh.Hs / sh.Hd));
}
}  // namespace

// Each source sample holds its own column number, so the output row is directly the map from
// destination to source columns. For 7 -> 3 that is 0, 7 / 3 = 2 and 14 / 3 = 4.
TEST(GPresizeNN, WorkedColumnMaps) {
  struct { int n, m; std::vector<double> cols; } cases[] = {
      {3, 7, {0, 0, 0, 1, 1, 2, 2}},
      {7, 3, {0, 2, 4}},
      {4, 10, {0, 0, 0, 1, 1, 2, 2, 2, 3, 3}},
      {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
      {1, 3, {0, 0, 0}},
      {5, 1, {0}},
  };
  for (auto& c : cases) {
    std::vector<double> src(size_t(c.n));
    std::iota(src.begin(), src.end(), 0.0);
    EXPECT_EQ(row(GPmakeReSizeNNNode, GP_C, src, c.m), c.cols) << c.n << "->" << c.m;
  }
}

TEST(GPresizeNN, EveryTypeAndShapeInViews) {
  for (int t : kAll)
    for (const KernelShape& sh : kShapes) checkInViews(GPmakeReSizeNNNode, t, sh, refNN);
  // Both parts of a complex sample travel together.
  Framed s(GP_x, 3, 2);
  // checkInViews compares only what at() returns, so the imaginary parts need this separate pass
  // with the same index formula.
  fillPattern(s, GP_x);
  OwnedArray d(make(GP_x, {7, 5}));
  ASSERT_EQ(status(d, GPmakeReSizeNNNode(s.view)), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(getIm(d, y * 7 + x), s.im(x * 3 / 7, y * 2 / 5));
}

TEST(GPresizeNN, StridedOperandsAndRefusals) {
  checkStridedOperands(GPmakeReSizeNNNode, GP_S);
  checkStridedOperands(GPmakeReSizeNNNode, GP_x);
  OwnedArray vol(make(GP_C, {2, 2, 2}));
  OwnedArray d(make(GP_C, {4, 4}));
  fillAll(d, 5);
  // The refusal must come before any write, which the sentinel 5 on the next line confirms.
  EXPECT_EQ(status(d, GPmakeReSizeNNNode(vol)), GP_E_DIMS);
  EXPECT_EQ(get(d, 0), 5);
  OwnedArray empty(make(GP_C, {0, 4}));
  EXPECT_EQ(status(empty, GPmakeReSizeNNNode(d)), 0);   // nothing to write
  EXPECT_EQ(status(d, GPmakeReSizeNNNode(empty)), GP_E_BADARG);  // nothing to sample
  EXPECT_EQ(get(d, 0), 5);
}

// ---------------------------------------------------------------- frame window

namespace {
// Builds the window record as a new GP_l array that the caller must own. As the tests fill it,
// entries 0 and 1 are the window origin. With entry 4 set to 1, entries 5 and 6 give the full
// zoomed width and height; with entry 4 at 0, entries 2 and 3 are the inclusive lower-right corner
// in the source.
GParray* kernelRecord(std::vector<int32_t> q) {
  GParray* r = make(GP_l, {int(q.size())});
  for (size_t i = 0; i < q.size(); ++i) put(r, int64_t(i), q[i]);
  return r;
}
}  // namespace

TEST(GPresizeFrameNN, WindowOfTheZoomedImage) {
  // 4x4 source, full image 8x8, window (2, 2) of 4x4: columns and rows 1,1,2,2.
  OwnedArray s(make(GP_C, {4, 4}));
  // Values read as row and column digits, so 21 means row 2, column 1. Destination column x takes
  // source column (x + 2) * 4 / 8, which runs 1, 1, 2, 2.
  for (int i = 0; i < 16; ++i) put(s, i, 10 * (i / 4) + i % 4);
  OwnedArray d(make(GP_C, {4, 4}));
  OwnedArray q(kernelRecord({2, 2, 0, 0, 1, 8, 8, 0}));
  ASSERT_EQ(status(d, GPmakeReSizeFrameNNNode(s, q)), 0);
  const double want[16] = {11, 11, 12, 12, 11, 11, 12, 12, 21, 21, 22, 22, 21, 21, 22, 22};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(get(d, i), want[i]) << i;

  // Corners (2, 2)-(5, 5) of an 8x8 source onto 4x4 copy that block.
  s.reset(make(GP_s, {8, 8}));
  fillSeq(s, -30);
  d.reset(make(GP_s, {4, 4}));
  // Corners are inclusive: 2 to 5 is four columns onto a four-wide destination, so the scale is
  // one and the block is copied without repetition.
  q.reset(kernelRecord({2, 2, 5, 5, 0, 0, 0, 0}));
  ASSERT_EQ(status(d, GPmakeReSizeFrameNNNode(s, q)), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(get(d, y * 4 + x), get(s, (y + 2) * 8 + x + 2));
}

TEST(GPresizeFrameNN, WholeSourceCornersEqualPlainResizeOnEveryType) {
  for (int t : kAll)
    for (const KernelShape& sh : kShapes) {
      SCOPED_TRACE(tname(t) + " " + std::to_string(sh.Wd));
      Framed s(t, sh.Ws, sh.Hs);
      fillPattern(s, t);
      Framed d(t, sh.Wd, sh.Hd, 1, 1, 2, 2);
      fillAll(d.big, 7);
      // Inclusive corners from 0 to Ws - 1 and Hs - 1 select the whole source, which is why the
      // plain nearest-neighbour reference applies here unchanged.
      OwnedArray q(kernelRecord({0, 0, sh.Ws - 1, sh.Hs - 1, 0, 0, 0, 0}));
      ASSERT_EQ(status(d.view, GPmakeReSizeFrameNNNode(s.view, q)), 0);
      for (int y = 0; y < sh.Hd; ++y)
        for (int x = 0; x < sh.Wd; ++x) {
          ASSERT_EQ(d.at(x, y), refNN(t, s, sh, x, y));
          if (t == GP_x) {
            ASSERT_EQ(d.im(x, y), s.im(x * sh.Ws / sh.Wd, y * sh.Hs / sh.Hd));
          }
        }
      EXPECT_TRUE(d.outsideIs(7));
    }
}

// Passing the elements through arithmetic could lose the sign of zero. The checks need signbit and
// isnan because -0.0 compares equal to 0.0 and a NaN is unequal to itself. Column 3 maps to 3 * 2
// / 4 = 1, the NaN.
TEST(GPresizeFrameNN, ElementsCopiedUnchanged) {
  OwnedArray s(make(GP_d, {2, 1}));
  put(s, 0, -0.0);
  put(s, 1, std::nan(""));
  OwnedArray d(make(GP_d, {4, 1}));
  OwnedArray q(kernelRecord({0, 0, 0, 0, 1, 4, 1, 0}));
  ASSERT_EQ(status(d, GPmakeReSizeFrameNNNode(s, q)), 0);
  EXPECT_TRUE(std::signbit(get(d, 0)) && get(d, 0) == 0.0);
  EXPECT_TRUE(std::isnan(get(d, 3)));
}

TEST(GPresizeFrameNN, Refusals) {
  OwnedArray s(make(GP_C, {8, 8}));
  OwnedArray d(make(GP_C, {4, 4}));
  fillAll(d, 5);
  OwnedArray vol(make(GP_C, {2, 2, 2}));
  // This record is valid for a 4x4 window, so the refusal just below can be due only to the
  // three-dimensional source.
  OwnedArray ok(kernelRecord({0, 0, 0, 0, 1, 8, 8, 0}));
  EXPECT_EQ(status(d, GPmakeReSizeFrameNNNode(vol, ok)), GP_E_DIMS);
  // Windows that would read outside the source, corners that give no
  // region, and records too short to hold the window are refused untouched.
  const std::vector<int32_t> bad[] = {
      {5, 0, 0, 0, 1, 8, 8, 0},     // window past the full width
      {-1, 0, 0, 0, 1, 8, 8, 0},    // negative origin
      {0, 0, 0, 0, 1, 0, 8, 0},     // empty full image
      {0, 0, 15, 15, 0, 0, 0, 0},   // corners beyond the source shrink FW below the window
      {3, 3, 2, 2, 0, 0, 0, 0},     // lower-right before upper-left
  };
  // In the first record the window ends at 5 + 4 = 9, past the full width 8. In the fourth,
  // corners 0 to 15 ask for 16 columns on 4, which scales the 8-wide source to a full width of 8 *
  // 4 / 16 = 2, too narrow for the window.
  for (auto& b : bad) {
    OwnedArray q(kernelRecord(b));
    EXPECT_EQ(status(d, GPmakeReSizeFrameNNNode(s, q)), GP_E_BADARG) << b[0] << "," << b[2];
  }
  // Four entries carry the corners but stop short of the mode and full-size entries.
  OwnedArray shortRec(kernelRecord({0, 0, 7, 7}));
  EXPECT_EQ(status(d, GPmakeReSizeFrameNNNode(s, shortRec)), GP_E_BADARG);
  // One check after all the refusals is enough, since nothing in between refills the destination.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(get(d, i), 5);
}

// ---------------------------------------------------------------- bilinear

namespace {

// The integer-element body, written from its formulas.
double refBLInt(int type, const Framed& s, const KernelShape& sh, int k, int j) {
  const int64_t Ws = sh.Ws, Hs = sh.Hs, Wd = sh.Wd, Hd = sh.Hd;
  auto h = [&](int64_t r) {
    // Half the whole-number magnification. Columns before it have no position of their own and
    // repeat sample 0, which centres the enlarged samples.
    const int64_t k0 = (Wd / Ws) / 2;
    if (k < k0) return s.at(0, int(r));
    const double p = double((k - k0) * Ws) / double(Wd);
    const int64_t t = trunc64(p + 0.5);
    int64_t nb;
    double w;
    // At either end the neighbour falls back to the sample itself, so its index stays inside the
    // row and the interpolation adds zero. The weight is kept non-negative by swapping the
    // subtraction with the side.
    if (p > double(t)) { nb = t == Ws - 1 ? t : t + 1; w = p - double(t); }
    else { nb = t == 0 ? t : t - 1; w = double(t) - p; }
    const double a = s.at(int(t), int(r));
    return w == 0 ? a : a + w * (s.at(int(nb), int(r)) - a);
  };
  const int64_t r0 = (Hd / Hs) / 2;
  double v;
  if (j < r0) {
    v = h(0);
  } else {
    const double p = double((j - r0) * Hs) / double(Hd);
    int64_t T = trunc64(p + 0.5);
    double f = p - double(T);
    // The fraction f is taken from T before this clamp, so the order of these lines affects the
    // weight.
    if (T > Hs - 1) T = Hs - 1;
    int64_t second;
    if (f > 0) second = T == Hs - 1 ? T : T + 1;
    else { second = T == 0 ? T : T - 1; f = -f; }
    v = f != 0 ? h(T) + f * (h(second) - h(T)) : h(T);
  }
  // Adding one half and truncating rounds positive halves up, 2.5 to 3, but carries negative
  // values toward zero: -2.5 becomes -2, and an exact -1000 becomes -999.
  return wrapTo(type, trunc64(v + 0.5));
}

// The floating body; part 1 reads the imaginary parts of complex samples.
double refBLFloatPart(int type, const Framed& s, const KernelShape& sh, int k, int j, int part) {
  const int64_t Ws = sh.Ws, Hs = sh.Hs, Wd = sh.Wd, Hd = sh.Hd;
  auto at = [&](int64_t x, int64_t y) { return part ? s.im(int(x), int(y)) : s.at(int(x), int(y)); };
  auto h = [&](int64_t r) {
    const int64_t k0 = (Wd / Ws) / 2;
    if (k < k0) return at(0, r);
    // Columns multiply by a reciprocal while rows, further down, divide. The two can differ in the
    // last bit and the comparison is exact, so the forms must not be unified.
    const double p = double((k - k0) * Ws) * (1.0 / double(Wd));
    const int64_t i0 = trunc64(p);
    // Past the last sample the neighbour is the sample itself, so the row continues as a constant
    // instead of being extrapolated.
    const int64_t nb = i0 == Ws - 1 ? i0 : i0 + 1;
    return at(i0, r) + (at(nb, r) - at(i0, r)) * (p - double(i0));
  };
  const int64_t r0 = (Hd / Hs) / 2;
  if (j < r0) return storePlain(type, h(0));
  const double p = double((j - r0) * Hs) / double(Hd);
  const int64_t I0 = trunc64(p);
  const int64_t I1 = I0 == Hs - 1 ? I0 : I0 + 1;
  const double h0 = h(I0), h1 = h(I1);
  return storePlain(type, h0 + (h1 - h0) * (p - double(I0)));
}

// The three floating and complex types use the floating body, the rest the integer one. Complex
// samples yield their real part here; tests ask for part 1 separately.
double refBL(int type, const Framed& s, const KernelShape& sh, int x, int y) {
  if (type == GP_x || type == GP_d || type == GP_f) return refBLFloatPart(type, s, sh, x, y, 0);
  return refBLInt(type, s, sh, x, y);
}

}  // namespace

TEST(GPresizeBL, WorkedExamples) {
  using V = std::vector<double>;
  EXPECT_EQ(row(GPmakeReSizeBLNode, GP_C, {10, 20}, 4), V({10, 10, 15, 20}));
  // The shift is (6 / 2) / 2 = 1, so columns 1 to 5 sit at 0, 1/3, 2/3, 1 and 4/3. The last lies
  // beyond sample 1 and repeats it.
  EXPECT_EQ(row(GPmakeReSizeBLNode, GP_C, {0, 30}, 6), V({0, 0, 10, 20, 30, 30}));
  EXPECT_EQ(row(GPmakeReSizeBLNode, GP_S, {5, 100, 7, 300}, 2), V({5, 7}));  // no averaging
  EXPECT_EQ(row(GPmakeReSizeBLNode, GP_C, {2, 3}, 4), V({2, 2, 3, 3}));    // 2.5 rounds up
  EXPECT_EQ(row(GPmakeReSizeBLNode, GP_C, {42}, 3, 1, 2), V({42, 42, 42}));  // one sample
  // -1000 everywhere: the integer store adds one half and truncates toward zero.
  EXPECT_EQ(row(GPmakeReSizeBLNode, GP_s, {-1000, -1000}, 5, 2, 3), V(5, -999));
  EXPECT_EQ(row(GPmakeReSizeBLNode, GP_d, {-1000, -1000}, 5, 2, 3), V(5, -1000));
}

TEST(GPresizeBL, EveryTypeAndShapeInViews) {
  for (int t : kAll)
    for (const KernelShape& sh : kShapes) checkInViews(GPmakeReSizeBLNode, t, sh, refBL);
  // Complex: the imaginary parts follow the same weights.
  const KernelShape sh{3, 2, 7, 5};
  Framed s(GP_x, sh.Ws, sh.Hs);
  fillPattern(s, GP_x);
  OwnedArray d(make(GP_x, {sh.Wd, sh.Hd}));
  ASSERT_EQ(status(d, GPmakeReSizeBLNode(s.view)), 0);
  for (int y = 0; y < sh.Hd; ++y)
    for (int x = 0; x < sh.Wd; ++x)
      EXPECT_EQ(getIm(d, y * sh.Wd + x), refBLFloatPart(GP_x, s, sh, x, y, 1));
}

// Widths past 65535: the running position (k - k0) x Ws passes 2^32, where
// a 32-bit sum would wrap back to the first columns.
TEST(GPresizeBL, WidthsPast65535KeepTheirPositions) {
  checkInViews(GPmakeReSizeBLNode, GP_S, {70000, 2, 70001, 3}, refBL);
  // The shift is 1 here, so the last product is 199998 x 65537, about 1.3e10, roughly three times
  // 2^32.
  checkInViews(GPmakeReSizeBLNode, GP_C, {65537, 1, 200000, 1}, refBL);
  // The last column of the first lies at 69999.00001: the last sample.
  Framed s(GP_S, 70000, 1);
  fillPattern(s, GP_S);
  OwnedArray d(make(GP_S, {70001, 1}));
  ASSERT_EQ(status(d, GPmakeReSizeBLNode(s.view)), 0);
  EXPECT_EQ(get(d, 70000), s.at(69999, 0));
}

TEST(GPresizeBL, StridedOperandsAndRefusals) {
  checkStridedOperands(GPmakeReSizeBLNode, GP_C);
  checkStridedOperands(GPmakeReSizeBLNode, GP_d);
  OwnedArray vol(make(GP_S, {2, 2, 2}));
  OwnedArray d(make(GP_S, {4, 4}));
  EXPECT_EQ(status(d, GPmakeReSizeBLNode(vol)), GP_E_DIMS);
}

// ---------------------------------------------------------------- integer-weight bilinear

namespace {

// One entry per position on the longer-table axis: the position lies between samples index and
// index + 1, with phase / P as the weight of the second.
struct AxisRef {
  std::vector<int64_t> index, phase;
  int64_t P;
};

// The axis table as written: the divisor by repeated subtraction.
AxisRef axisBLI(int64_t A, int64_t B) {
  int64_t a = A, b = B;
  while (a && b) { if (a > b) a -= b; else b -= a; }
  const int64_t g = a ? a : b;
  AxisRef r;
  // A / g is the smallest denominator that expresses all phases exactly. Beyond 64 the phases are
  // rounded down to 64ths: A = 200, B = 3 would need 200.
  r.P = std::min<int64_t>(A / g, 64);
  const int64_t k0 = (A / B) / 2;
  for (int64_t k = 0; k < A; ++k) {
    if (k < k0) { r.index.push_back(0); r.phase.push_back(0); continue; }
    const int64_t t = (k - k0) * B;
    r.index.push_back(t / A);
    r.phase.push_back(r.P * (t % A) / A);
  }
  // Trailing positions on the last sample are restated as the end of the preceding interval with
  // full weight, so index + 1 stays in range. With B = 1 that applies to the entire table and the
  // index becomes -1, which is usable only because its weight is zero; the k >= 0 test then ends
  // the loop.
  for (int64_t k = A - 1; k >= 0 && r.index[size_t(k)] == B - 1; --k) {
    r.index[size_t(k)] = B - 2;
    r.phase[size_t(k)] = r.P;
  }
  return r;
}

// Interpolation or reduction as the tables say, over the whole destination.
std::vector<double> refBLIAll(int type, const Framed& s, const KernelShape& sh) {
  const int64_t sw = sh.Ws, shh = sh.Hs, dw = sh.Wd, dh = sh.Hd;
  std::vector<double> out(size_t(dw * dh));
  auto S = [&](int64_t x, int64_t y) { return int64_t(s.at(int(x), int(y))); };
  // Averaging applies only if both axes shrink. Shapes that shrink on one axis and grow or stay
  // equal on the other take the interpolation path.
  if (sw > dw && shh > dh) {
    const AxisRef cx = axisBLI(sw, dw), cy = axisBLI(shh, dh);
    std::vector<int64_t> sum(out.size()), cnt(out.size());
    for (int64_t y = 0; y < shh; ++y)
      for (int64_t x = 0; x < sw; ++x) {
        // Each source sample goes whole into one destination cell, the next one if its phase
        // exceeds half of P. For 4 -> 2 the phases are 0, 0, 1, 2 with P / 2 = 1, so the first
        // three samples share cell 0 and the last goes to cell 1.
        const int64_t X = cx.index[size_t(x)] + (cx.phase[size_t(x)] > cx.P / 2);
        const int64_t Y = cy.index[size_t(y)] + (cy.phase[size_t(y)] > cy.P / 2);
        sum[size_t(Y * dw + X)] += S(x, y);
        ++cnt[size_t(Y * dw + X)];
      }
    // Half the count is added before the truncating division. A cell that received no sample gets
    // a marker value instead of a division by zero.
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = cnt[i] ? wrapTo(type, (sum[i] + cnt[i] / 2) / cnt[i]) : -12345;
    return out;
  }
  const AxisRef cx = axisBLI(dw, sw), cy = axisBLI(dh, shh);
  const int64_t Px = cx.P, Py = cy.P;
  // The result is left multiplied by Px. Dividing only once, after the vertical step, avoids
  // rounding twice.
  auto h = [&](int64_t r, int64_t x) {  // weight-0 positions are not read
    const int64_t i = cx.index[size_t(x)], p = cx.phase[size_t(x)];
    return (Px - p ? (Px - p) * S(i, r) : 0) + p * S(i + 1, r);
  };
  for (int64_t y = 0; y < dh; ++y)
    for (int64_t x = 0; x < dw; ++x) {
      int64_t v;
      // The top row uses source row 0 alone and the left column only vertical weights, each with
      // its own divisor. The corner is a plain copy with no rounding term, which shows for
      // negative samples: -5 stays -5 there but turns into -4 elsewhere.
      if (y == 0) {
        v = x == 0 ? S(0, 0) : (h(0, x) + Px / 2) / Px;
      } else {
        const int64_t u = cy.index[size_t(y)], q = cy.phase[size_t(y)];
        if (x == 0)
          v = (Py / 2 + (Py - q ? (Py - q) * S(0, u) : 0) + q * S(0, u + 1)) / Py;
        else
          v = ((Px * Py) / 2 + (Py - q ? (Py - q) * h(u, x) : 0) + q * h(u + 1, x)) / (Px * Py);
      }
      out[size_t(y * dw + x)] = wrapTo(type, v);
    }
  return out;
}

}  // namespace

TEST(GPresizeBLI, WorkedExamples) {
  using V = std::vector<double>;
  EXPECT_EQ(row(GPmakeReSizeBLINode, GP_C, {10, 20}, 4), V({10, 10, 15, 20}));
  // P is 5 and the shift 1, so columns 2 and 3 have phases 2 and 4: (3 * 10 + 2 * 20 + 2) / 5 = 14
  // and (10 + 4 * 20 + 2) / 5 = 18.
  EXPECT_EQ(row(GPmakeReSizeBLINode, GP_C, {10, 20}, 5), V({10, 10, 14, 18, 20}));
  EXPECT_EQ(row(GPmakeReSizeBLINode, GP_C, {0, 255}, 7), V({0, 0, 73, 146, 219, 255, 255}));
  // Reductions average boxes shifted by k0.
  EXPECT_EQ(row(GPmakeReSizeBLINode, GP_C, {10, 20, 30, 40}, 2, 3, 2), V({20, 40}));
  // The height must shrink too, here 2 -> 1, or the kernel would interpolate. With P = 7 and shift
  // 1 the samples split into {0, 10, 20}, {30, 40} and {50, 60}, whose means are 10, 35 and 55.
  EXPECT_EQ(row(GPmakeReSizeBLINode, GP_C, {0, 10, 20, 30, 40, 50, 60}, 3, 2, 1),
            V({10, 35, 55}));
  EXPECT_EQ(row(GPmakeReSizeBLINode, GP_S, {1, 2, 3, 10, 20, 30}, 2, 2, 1), V({2, 20}));

  OwnedArray s(make(GP_C, {2, 2}));
  for (int i = 0; i < 4; ++i) put(s, i, 10 * (i + 1));
  OwnedArray d(make(GP_C, {4, 4}));
  ASSERT_EQ(status(d, GPmakeReSizeBLINode(s)), 0);
  const double want[16] = {10, 10, 15, 20, 10, 10, 15, 20, 20, 20, 25, 30, 30, 30, 35, 40};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(get(d, i), want[i]) << i;

  // Signed: half is added before a division truncating toward zero.
  s.reset(make(GP_s, {2, 2}));
  fillAll(s, -5);
  d.reset(make(GP_s, {4, 4}));
  ASSERT_EQ(status(d, GPmakeReSizeBLINode(s)), 0);
  // For a column with P = 2 the sum is (2 * -5 + 1) / 2, which truncates from -4.5 to -4. Only
  // element 0 is copied directly.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(get(d, i), i == 0 ? -5 : -4) << i;

  s.reset(make(GP_c, {3, 3}));
  fillAll(s, -1);
  d.reset(make(GP_c, {2, 2}));
  ASSERT_EQ(status(d, GPmakeReSizeBLINode(s)), 0);
  // Cell 0 receives a single sample, where half the count is 0, so it stays -1. The others hold
  // two or four samples: (-2 + 1) / 2 and (-4 + 2) / 4 both truncate to 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(get(d, i), i == 0 ? -1 : 0) << i;
}

TEST(GPresizeBLI, EveryTypeAndShapeInViews) {
  // The shared list is copied so that the extra edge cases for the integer-weight tables stay out
  // of the other kernels' tests.
  std::vector<KernelShape> shapes(std::begin(kShapes), std::end(kShapes));
  shapes.push_back({3, 2, 200, 3});   // column phases limited to 64
  shapes.push_back({1, 3, 4, 5});     // one source column: index -1 never read
  shapes.push_back({4, 1, 6, 3});     // one source row
  shapes.push_back({9, 7, 1, 2});     // reduction into one column
  shapes.push_back({13, 11, 4, 3});
  for (int t : {GP_C, GP_c, GP_S, GP_s})
    for (const KernelShape& sh : shapes) {
      Framed s(t, sh.Ws, sh.Hs);
      fillPattern(s, t);
      // checkInViews builds its own source, but with the same type, size and pattern, so a result
      // computed beforehand from this one is valid. The lambda can then ignore the source it is
      // handed.
      const std::vector<double> want = refBLIAll(t, s, sh);
      checkInViews(GPmakeReSizeBLINode, t, sh, [&](int, const Framed&, const KernelShape& z, int x, int y) {
        return want[size_t(y * z.Wd + x)];
      });
    }
  // The other slots hold the floating bilinear kernels.
  for (int t : {GP_x, GP_d, GP_f, GP_l, GP_L, GP_i, GP_I})
    for (const KernelShape& sh : kShapes) checkInViews(GPmakeReSizeBLINode, t, sh, refBL);
}

TEST(GPresizeBLI, RowsThatAreNotContiguous) {
  checkStridedOperands(GPmakeReSizeBLINode, GP_C);
  checkStridedOperands(GPmakeReSizeBLINode, GP_s);
}

// ---------------------------------------------------------------- cubic

namespace {

struct AxisBCRef {
  std::vector<int64_t> index;
  std::vector<double> frac;
};

// Places m destination positions over n samples as axisBLI does, but keeps the remainder as a
// floating fraction. For 4 -> 8 column 2 is (0, 0.5).
AxisBCRef axisBC(int64_t n, int64_t m) {
  AxisBCRef a;
  const int64_t k = (m / n) / 2;
  for (int64_t j = 0; j < m; ++j) {
    if (j < k) { a.index.push_back(0); a.frac.push_back(0.0); continue; }
    const int64_t s = (j - k) * n;
    a.index.push_back(s / m);
    a.frac.push_back(double(s % m) / double(m));
  }
  // Positions on the last sample become the end of the last interval, fraction 1, so the patch can
  // read index + 1. This needs n of at least 2.
  for (int64_t j = m - 1; j >= 0 && a.index[size_t(j)] == n - 1; --j) {
    a.index[size_t(j)] = n - 2;
    a.frac[size_t(j)] = 1.0;
  }
  return a;
}

// Evaluates a bicubic patch over the cell that holds the position. Values, slopes and the cross
// slope at its four corners give sixteen coefficients; summing over ty leaves a cubic in tx. The
// result is saturated to the element type rather than wrapped.
double refBC(int type, const Framed& s, const KernelShape& sh, int col, int j) {
  const int64_t Ws = sh.Ws, Hs = sh.Hs;
  auto f = [&](int64_t x, int64_t y) { return s.at(int(x), int(y)); };
  // Slopes are central differences inside the image and one-sided differences on its border, so
  // two samples per axis are the minimum.
  auto fx = [&](int64_t x, int64_t r) {
    if (x == 0) return f(1, r) - f(0, r);
    if (x == Ws - 1) return f(Ws - 1, r) - f(Ws - 2, r);
    return (f(x + 1, r) - f(x - 1, r)) * 0.5;
  };
  auto fy = [&](int64_t x, int64_t r) {
    if (r == 0) return f(x, 1) - f(x, 0);
    if (r == Hs - 1) return f(x, Hs - 1) - f(x, Hs - 2);
    return (f(x, r + 1) - f(x, r - 1)) * 0.5;
  };
  // The cross slope applies the same horizontal rule to the vertical slopes, border cases
  // included.
  auto fxy = [&](int64_t x, int64_t r) {
    if (x == 0) return fy(1, r) - fy(0, r);
    if (x == Ws - 1) return fy(Ws - 1, r) - fy(Ws - 2, r);
    return (fy(x + 1, r) - fy(x - 1, r)) * 0.5;
  };
  // Coefficients of the cubic that takes the values y0 and y1 at 0 and 1 with slopes m0 and m1
  // there.
  auto H = [](double* e, double y0, double y1, double m0, double m1) {
    e[0] = y0; e[1] = m0; e[2] = 3 * (y1 - y0) - 2 * m0 - m1; e[3] = 2 * (y0 - y1) + m0 + m1;
  };
  const AxisBCRef cx = axisBC(Ws, sh.Wd), cy = axisBC(Hs, sh.Hd);
  const int64_t xi = cx.index[size_t(col)], yi = cy.index[size_t(j)];
  const double tx = cx.frac[size_t(col)], ty = cy.frac[size_t(j)];
  double P[2], Q[2], R[2], S[2];
  // For the cell's upper and lower row, P and R are the square and cube coefficients of the cubic
  // in x; Q and S are the same coefficients built from vertical slopes, so they serve as the y
  // slopes of P and R.
  for (int b = 0; b < 2; ++b) {
    const int64_t y = yi + b;
    P[b] = 3 * (f(xi + 1, y) - f(xi, y)) - 2 * fx(xi, y) - fx(xi + 1, y);
    Q[b] = 3 * (fy(xi + 1, y) - fy(xi, y)) - 2 * fxy(xi, y) - fxy(xi + 1, y);
    R[b] = 2 * (f(xi, y) - f(xi + 1, y)) + fx(xi, y) + fx(xi + 1, y);
    S[b] = 2 * (fy(xi, y) - fy(xi + 1, y)) + fxy(xi, y) + fxy(xi + 1, y);
  }
  double e[16];
  // Four coefficients are stored per power of tx: e[4 * g] to e[4 * g + 3] form the cubic in ty
  // that yields the factor of tx to the power g.
  H(e, f(xi, yi), f(xi, yi + 1), fy(xi, yi), fy(xi, yi + 1));
  H(e + 4, fx(xi, yi), fx(xi, yi + 1), fxy(xi, yi), fxy(xi, yi + 1));
  H(e + 8, P[0], P[1], Q[0], Q[1]);
  H(e + 12, R[0], R[1], S[0], S[1]);
  const double ty2 = ty * ty, ty3 = ty2 * ty, tx2 = tx * tx, tx3 = tx2 * tx;
  double a[4];
  for (int g = 0; g < 4; ++g) a[g] = e[4 * g] + e[4 * g + 1] * ty + e[4 * g + 2] * ty2 + e[4 * g + 3] * ty3;
  return storeSaturated(type, a[0] + a[1] * tx + a[2] * tx2 + a[3] * tx3);
}

// One-dimensional Catmull-Rom between samples p1 and p2 of p0..p3.
double catmullRom(double p0, double p1, double p2, double p3, double t) {
  // At t = 0 this is p1 and at t = 1 it is p2. The slope at p1 is (p2 - p0) / 2, the same central
  // difference refBC uses away from the border.
  return p1 + 0.5 * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
}

}  // namespace

TEST(GPresizeBC, WorkedExamples) {
  using V = std::vector<double>;
  // A line is reproduced; the table of 4 -> 8 gives positions 0, 0, .5, 1, ..., 2.5, 3.
  EXPECT_EQ(row(GPmakeReSizeBCNode, GP_d, {0, 1, 2, 3}, 8, 2, 2), V({0, 0, 0.5, 1, 1.5, 2, 2.5, 3}));
  // Magnification by 3: every third sample on a source sample.
  EXPECT_EQ(row(GPmakeReSizeBCNode, GP_d, {0, 3, 6}, 9, 2, 2), V({0, 0, 1, 2, 3, 4, 5, 6, 6}));
  // Equal sizes: the identity, exactly for integers.
  EXPECT_EQ(row(GPmakeReSizeBCNode, GP_L, {4000000000.0, 7, 3000000000.0}, 3, 2, 2),
            V({4000000000.0, 7, 3000000000.0}));
  // Beside a step edge: an 8-bit destination takes 0 where the patch dips below
  // zero and 255 where it overshoots, not the wrapped low bits.
  const V step = row(GPmakeReSizeBCNode, GP_d, {0, 0, 255, 255}, 16, 2, 2);
  const V stepC = row(GPmakeReSizeBCNode, GP_C, {0, 0, 255, 255}, 16, 2, 2);
  // The two flags prove that the double result really leaves the 8-bit range on both sides.
  // Without them the saturation comparison could pass on data that never needed it.
  bool dipped = false, overshot = false;
  for (size_t i = 0; i < step.size(); ++i) {
    dipped |= step[i] < 0;
    overshot |= step[i] >= 256;
    EXPECT_EQ(stepC[i], storeSaturated(GP_C, step[i])) << i;
  }
  EXPECT_TRUE(dipped && overshot);
  // A descending unsigned pair gives the negative slope the signed types give.
  EXPECT_EQ(row(GPmakeReSizeBCNode, GP_L, {100, 50, 10}, 7, 2, 2),
            row(GPmakeReSizeBCNode, GP_l, {100, 50, 10}, 7, 2, 2));
}

TEST(GPresizeBC, EveryTypeAndShapeInViews) {
  for (int t : kReal)
    for (const KernelShape& sh : kShapes) checkInViews(GPmakeReSizeBCNode, t, sh, refBC);
}

TEST(GPresizeBC, InteriorIsCatmullRom) {
  const int Ws = 6, Hs = 5, Wd = 18, Hd = 15;
  Framed s(GP_d, Ws, Hs);
  fillPattern(s, GP_d);
  OwnedArray d(make(GP_d, {Wd, Hd}));
  ASSERT_EQ(status(d, GPmakeReSizeBCNode(s.view)), 0);
  const AxisBCRef cx = axisBC(Ws, Wd), cy = axisBC(Hs, Hd);
  int checked = 0;
  for (int j = 0; j < Hd; ++j)
    for (int c = 0; c < Wd; ++c) {
      const int64_t xi = cx.index[size_t(c)], yi = cy.index[size_t(j)];
      // Only cells with a full four-sample neighbourhood on both axes qualify, because border
      // slopes are one-sided and differ from Catmull-Rom.
      if (xi < 1 || xi + 2 >= Ws || yi < 1 || yi + 2 >= Hs) continue;
      double col[4];
      for (int b = 0; b < 4; ++b) {
        const int y = int(yi) - 1 + b;
        col[b] = catmullRom(s.at(int(xi) - 1, y), s.at(int(xi), y), s.at(int(xi) + 1, y),
                            s.at(int(xi) + 2, y), cx.frac[size_t(c)]);
      }
      // The filter reaches the value through different arithmetic than the patch, so a small
      // tolerance replaces exact equality.
      EXPECT_NEAR(get(d, j * Wd + c), catmullRom(col[0], col[1], col[2], col[3], cy.frac[size_t(j)]), 1e-9);
      ++checked;
    }
  // Keeps the test from passing with everything skipped. These sizes leave 9 columns by 6 rows, 54
  // samples.
  EXPECT_GT(checked, 20);
}

TEST(GPresizeBC, RowsThatAreNotContiguousAndRefusals) {
  checkStridedOperands(GPmakeReSizeBCNode, GP_S);
  checkStridedOperands(GPmakeReSizeBCNode, GP_f);
  OwnedArray d(make(GP_C, {4, 4}));
  fillAll(d, 5);
  // A single column, a single row, a one-dimensional array and an empty source: none has the two
  // samples per axis that a slope needs.
  const std::vector<int32_t> bad[] = {{1, 4}, {4, 1}, {4}, {0, 3}};
  for (auto& b : bad) {
    OwnedArray s(b.size() == 1 ? make(GP_C, {b[0]}) : make(GP_C, {b[0], b[1]}));
    EXPECT_EQ(status(d, GPmakeReSizeBCNode(s)), GP_E_BADARG);
  }
  OwnedArray s(make(GP_C, {3, 3}));
  OwnedArray empty(make(GP_C, {4, 0}));
  // An empty destination is an error for this kernel, whereas nearest neighbour accepts it and
  // writes nothing.
  EXPECT_EQ(status(empty, GPmakeReSizeBCNode(s)), GP_E_BADARG);
  OwnedArray vol(make(GP_C, {3, 3, 2}));
  EXPECT_EQ(status(d, GPmakeReSizeBCNode(vol)), GP_E_DIMS);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(get(d, i), 5);
}

// ---------------------------------------------------------------- cubic spline

namespace {

// Finds the spline interval i and four weights: A and B for the two samples, then the cubic terms
// for their second derivatives. A and B add up to 1.
void posCS(int64_t n, int64_t m, int64_t j, int64_t* i, double w[4]) {
  const double s = double(m) / double(n), inv = 1 / s;
  const int64_t t = j - (m / n) / 2;
  *i = trunc64(double(t) * inv);
  if (*i >= n - 1) *i = n - 2;
  else if (t < 0) *i = 0;
  const double A = (double(*i + 1) * s - double(t)) * inv, B = (double(t) - double(*i) * s) * inv;
  w[0] = A; w[1] = B; w[2] = A * A * A - A; w[3] = B * B * B - B;
}

// The reference spline solve; rows keep g and d in single precision.
template <class Store> std::vector<double> solve(const std::vector<double>& y, double c, bool intDiff) {
  // Solves D[q-1] + 4 D[q] + D[q+1] = e / c for the second derivatives, with both ends zero. On
  // the way forward d holds elimination factors and u the reduced right side; the way back
  // overwrites d with the solution. At least two samples are required.
  const size_t n = y.size();
  std::vector<Store> d(n);
  std::vector<double> u(n);
  d[0] = 0; u[0] = 0;
  for (size_t q = 1; q + 1 < n; ++q) {
    const double g = -1.0 / (double(d[q - 1]) + 4.0);
    const double e = intDiff ? double(int64_t(y[q - 1]) - 2 * int64_t(y[q]) + int64_t(y[q + 1]))
                             : (y[q - 1] + y[q + 1]) - 2 * y[q];
    u[q] = (e * (-1 / c) + u[q - 1]) * g;
    // The rounding to Store happens here and feeds the next g, so the precision chosen for d
    // affects the whole sweep. The value u[q] was formed from the unrounded g.
    d[q] = Store(g);
  }
  d[n - 1] = 0;
  d[n - 2] = Store(u[n - 2]);
  // Runs from n - 3 down to 0. Testing before the decrement keeps the unsigned index from wrapping
  // into the body; with n = 2 the loop does not run and both derivatives are zero, which leaves a
  // straight line.
  for (size_t q = n - 2; q-- > 0;) d[q] = Store(double(d[q]) * double(d[q + 1]) + u[q]);
  return std::vector<double>(d.begin(), d.end());
}

std::vector<double> refCSAll(int type, const Framed& s, const KernelShape& sh) {
  const bool intDiff = type != GP_d && type != GP_f;
  const double sx = double(sh.Wd) / sh.Ws, sy = double(sh.Hd) / sh.Hs;
  // The factor is the squared sample spacing, measured in destination steps, over 6. It divides
  // the differences in solve and multiplies the cubic terms at evaluation, so both places must use
  // the same value.
  const double cx = sx * sx * (1.0 / 6), cy = sy * sy * (1.0 / 6);
  std::vector<std::vector<double>> D;
  for (int r = 0; r < sh.Hs; ++r) {
    std::vector<double> y;
    for (int x = 0; x < sh.Ws; ++x) y.push_back(s.at(x, r));
    D.push_back(solve<float>(y, cx, intDiff));
  }
  std::vector<double> out(size_t(sh.Wd * sh.Hd));
  // For each destination column, the row splines are evaluated at that column in all source rows,
  // and a second spline is solved down the resulting values V. Rows are solved in single
  // precision, columns in double.
  for (int col = 0; col < sh.Wd; ++col) {
    int64_t i;
    double w[4];
    posCS(sh.Ws, sh.Wd, col, &i, w);
    std::vector<double> V;
    for (int r = 0; r < sh.Hs; ++r)
      V.push_back((D[size_t(r)][size_t(i)] * w[2] + D[size_t(r)][size_t(i + 1)] * w[3]) * cx +
                  s.at(int(i), r) * w[0] + s.at(int(i + 1), r) * w[1]);
    const std::vector<double> DC = solve<double>(V, cy, false);
    for (int j = 0; j < sh.Hd; ++j) {
      int64_t ri;
      double rw[4];
      posCS(sh.Hs, sh.Hd, j, &ri, rw);
      const double v = (DC[size_t(ri)] * rw[2] + DC[size_t(ri + 1)] * rw[3]) * cy +
                       V[size_t(ri)] * rw[0] + V[size_t(ri + 1)] * rw[1];
      out[size_t(j * sh.Wd + col)] = storeSaturated(type, v);
    }
  }
  return out;
}

// A textbook natural cubic spline through (q, y[q]), evaluated at x.
double naturalSpline(const std::vector<double>& y, double x) {
  // Independent of solve: it uses unit spacing, builds the tridiagonal system in full and
  // eliminates it in double precision. M keeps zero at both ends, the natural condition.
  const int n = int(y.size());
  std::vector<double> a(n), b(n), c(n), r(n), M(n, 0.0);
  for (int q = 1; q < n - 1; ++q) { a[q] = 1; b[q] = 4; c[q] = 1; r[q] = 6 * (y[q - 1] - 2 * y[q] + y[q + 1]); }
  for (int q = 2; q < n - 1; ++q) { const double m = a[q] / b[q - 1]; b[q] -= m * c[q - 1]; r[q] -= m * r[q - 1]; }
  for (int q = n - 2; q >= 1; --q) M[q] = (r[q] - c[q] * M[q + 1]) / b[q];
  int i = int(std::floor(x));
  // Clamping the interval but not x makes the ends extrapolate, as the kernel does: x = -1/3 uses
  // interval 0 with B = -1/3.
  i = std::max(0, std::min(n - 2, i));
  const double B = x - i, A = 1 - B;
  return A * y[i] + B * y[i + 1] + ((A * A * A - A) * M[i] + (B * B * B - B) * M[i + 1]) / 6;
}

}  // namespace

TEST(GPresizeCS, WorkedExamples) {
  using V = std::vector<double>;
  // A line is reproduced and extrapolated half an interval ahead of the first sample.
  EXPECT_EQ(row(GPmakeReSizeCSNode, GP_d, {0, 1, 2, 3}, 8, 2, 2), V({-0.5, 0, 0.5, 1, 1.5, 2, 2.5, 3}));
  // Magnification by 4 extrapolates past the ends: -40 and 260 saturate in 8 bits.
  const V c = row(GPmakeReSizeCSNode, GP_C, {0, 80, 160, 240}, 16, 2, 2);
  EXPECT_EQ(c.front(), 0);
  EXPECT_EQ(c.back(), 255);
  // The shift is 2, so columns 2 and 6 fall exactly on source samples 0 and 1 and must reproduce
  // them.
  EXPECT_EQ(c[2], 0);
  EXPECT_EQ(c[6], 80);
  // A descending unsigned run has the second differences of the signed types.
  EXPECT_EQ(row(GPmakeReSizeCSNode, GP_L, {100, 90, 50, 10, 0}, 11, 2, 2),
            row(GPmakeReSizeCSNode, GP_l, {100, 90, 50, 10, 0}, 11, 2, 2));
}

TEST(GPresizeCS, EveryTypeAndShapeInViews) {
  for (int t : kReal)
    for (const KernelShape& sh : kShapes) {
      Framed s(t, sh.Ws, sh.Hs);
      fillPattern(s, t);
      // The reference is computed for the whole image at once, since a column solve needs all
      // source rows and serves all destination rows.
      const std::vector<double> want = refCSAll(t, s, sh);
      checkInViews(GPmakeReSizeCSNode, t, sh, [&](int, const Framed&, const KernelShape& z, int x, int y) {
        return want[size_t(y * z.Wd + x)];
      });
    }
}

TEST(GPresizeCS, DoubleModeIsANaturalSpline) {
  // Odd magnification along rows only: destination samples sit at q / 3 of the
  // source row (shift 1), and every row is that row's natural spline.
  const int Ws = 7, Hs = 2, Wd = 21;
  // Both rows are equal, so the vertical step has nothing to bend and returns the row itself,
  // leaving only the horizontal spline to compare.
  OwnedArray s(make(GP_d, {Ws, Hs}));
  std::vector<double> y;
  for (int x = 0; x < Ws; ++x) y.push_back(pattern(GP_d, x, 0));
  for (int r = 0; r < Hs; ++r)
    for (int x = 0; x < Ws; ++x) put(s, r * Ws + x, y[size_t(x)]);
  OwnedArray d(make(GP_d, {Wd, Hs}));
  ASSERT_EQ(status(d, GPmakeReSizeCSNode(s)), 0);
  for (int j = 0; j < Wd; ++j) {
    const double want = naturalSpline(y, (j - 1) / 3.0);
    // The tolerance grows with the value because the kernel's row derivatives are reproduced in
    // single precision, while this spline is all double.
    EXPECT_NEAR(get(d, j), want, 1e-4 * (1 + std::fabs(want))) << j;
  }
}

TEST(GPresizeCS, RowsThatAreNotContiguousAndRefusals) {
  checkStridedOperands(GPmakeReSizeCSNode, GP_C);
  checkStridedOperands(GPmakeReSizeCSNode, GP_d);
  OwnedArray d(make(GP_S, {4, 4}));
  fillAll(d, 5);
  for (auto dims : {std::vector<int32_t>{1, 4}, std::vector<int32_t>{4, 1}, std::vector<int32_t>{0, 3}}) {
    OwnedArray s(make(GP_S, {dims[0], dims[1]}));
    EXPECT_EQ(status(d, GPmakeReSizeCSNode(s)), GP_E_BADARG);
  }
  OwnedArray vol(make(GP_S, {3, 3, 2}));
  EXPECT_EQ(status(d, GPmakeReSizeCSNode(vol)), GP_E_DIMS);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(get(d, i), 5);
}

TEST(GPresizeBLI, ReductionSumsDoNotWrap) {
  // 90000 samples of the largest 16-bit value into one: the sum passes 2^32.
  // (The signed mean moves up by one: half is added before truncation.)
  struct { int type; double v, want; } cases[] = {{GP_S, 65535, 65535}, {GP_s, -32768, -32767}};
  for (auto [type, v, want] : cases) {
    OwnedArray s(make(type, {300, 300}));
    fillAll(s, v);
    OwnedArray d(make(type, {1, 1}));
    ASSERT_EQ(status(d, GPmakeReSizeBLINode(s)), 0);
    // The signed sum is -2949120000, below the 32-bit range. Adding 45000 and dividing by 90000
    // gives -32767.5, which truncates to -32767; the unsigned case gives 65535.5 and truncates to
    // 65535.
    EXPECT_EQ(get(d, 0), want);
  }
}
