/*
 * Checks element-wise addition and subtraction by building a graph node over small arrays,
 * evaluating it into a destination and comparing single elements. The expected values are worked
 * out here, with integer results reduced to the element's width by a local helper. The cases go
 * from integer wrapping through float and complex values to one-element operands, mismatched
 * shapes and views whose rows are not contiguous.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "gp_test_util.h"

using namespace gpt;

namespace {

// Keeps the low bits of v that fit the type and, for the four signed kinds, subtracts 2^bits when
// the top bit is set. For one signed byte, 200 has its top bit set and becomes 200 - 256 = -56.
// The widest integer kind must stay below 64 bits, or the shifts would be undefined.
int64_t wrap(int64_t v, int type) {
  const int bits = widthOf(type) * 8;
  const uint64_t low = uint64_t(v) & ((1ull << bits) - 1);
  const bool sgn = type == GP_l || type == GP_i || type == GP_s || type == GP_c;
  if (sgn && (low >> (bits - 1))) return int64_t(low) - (int64_t(1) << bits);
  return int64_t(low);
}

}  // namespace

// Integer sums and differences wrap at the width of every integer kind.
TEST(GParith, WrappingIntegers) {
  const int types[] = {GP_l, GP_L, GP_i, GP_I, GP_s, GP_S, GP_c, GP_C};
  const double av[] = {200, 100, 0, 2147483647, 65535, -128, 4294967295.0};
  const double bv[] = {100, 100, 1, 1, 1, -1, 1};
  const int n = 7;
  for (int t : types) {
    SCOPED_TRACE(GP_TYPE_LETTERS[t]);
    OwnedArray a(make(t, {n}));
    OwnedArray b(make(t, {n}));
    for (int i = 0; i < n; ++i) {
      put(a, i, av[i]);
      put(b, i, bv[i]);
    }
    for (bool subtract : {false, true}) {
      OwnedArray out(make(t, {n}));
      GPdataNode* root = subtract ? GPmakeSubNode(a, b) : GPmakeAddNode(a, b);
      ASSERT_EQ(evalInto(out, root), 0);
      for (int i = 0; i < n; ++i) {
        // The operands are read back from the arrays, so the expected result starts from what the
        // type really stored, not from the table's value: 65535 does not fit a byte.
        const int64_t x = int64_t(get(a, i)), y = int64_t(get(b, i));
        EXPECT_EQ(get(out, i), double(wrap(subtract ? x - y : x + y, t))) << i;
      }
    }
  }
  // The named cases.
  struct { int t; double a, b; bool sub; double want; } named[] = {
      {GP_C, 200, 100, false, 44}, {GP_c, 100, 100, false, -56}, {GP_S, 0, 1, true, 65535}};
  // Worked by hand as a check on the helper itself: 300 - 256 = 44, 200 - 256 = -56 and -1 + 65536
  // = 65535. Two elements keep the operands from counting as one-element scalars.
  for (auto& c : named) {
    OwnedArray a(make(c.t, {2}));
    OwnedArray b(make(c.t, {2}));
    OwnedArray out(make(c.t, {2}));
    put(a, 0, c.a); put(a, 1, c.a);
    put(b, 0, c.b); put(b, 1, c.b);
    ASSERT_EQ(evalInto(out, c.sub ? GPmakeSubNode(a, b) : GPmakeAddNode(a, b)), 0);
    EXPECT_EQ(get(out, 1), c.want);
  }
}

TEST(GParith, FloatingKinds) {
  OwnedArray a(make(GP_f, {3}));
  OwnedArray b(make(GP_f, {3}));
  put(a, 0, 0.1); put(b, 0, 0.2);
  put(a, 1, FLT_MAX); put(b, 1, FLT_MAX);
  put(a, 2, 1e-8); put(b, 2, 1.0);
  OwnedArray out(make(GP_f, {3}));
  ASSERT_EQ(evalInto(out, GPmakeAddNode(a, b)), 0);
  EXPECT_EQ(float(get(out, 0)), 0.1f + 0.2f);
  EXPECT_TRUE(std::isinf(get(out, 1)));
  // 1e-8 is less than half the gap between 1 and the next float, so the sum rounds back to 1.
  EXPECT_EQ(float(get(out, 2)), 1.0f);

  OwnedArray x(make(GP_x, {1}));
  OwnedArray y(make(GP_x, {1}));
  put(x, 0, 1, 2);
  put(y, 0, 3, 4);
  OwnedArray z(make(GP_x, {1}));
  ASSERT_EQ(evalInto(z, GPmakeAddNode(x, y)), 0);
  EXPECT_EQ(get(z, 0), 4);
  EXPECT_EQ(getIm(z, 0), 6);
  ASSERT_EQ(evalInto(z, GPmakeSubNode(x, y)), 0);
  EXPECT_EQ(get(z, 0), -2);
  EXPECT_EQ(getIm(z, 0), -2);
}

// A one-element operand applies to every element, in either position, and
// "add" without a destination of its own gets the image's shape.
TEST(GParith, ScalarOperandsAndShapes) {
  OwnedArray img(make(GP_d, {4, 3}));
  fillSeq(img);
  OwnedArray v(make(GP_d, {1}));
  put(v, 0, 100);
  OwnedArray out(make(GP_d, {4, 3}));
  ASSERT_EQ(evalInto(out, GPmakeSubNode(v, img)), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(get(out, i), 100 - (1 + i));
  ASSERT_EQ(evalInto(out, GPmakeSubNode(img, v)), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(get(out, i), (1 + i) - 100);

  for (bool scalarFirst : {true, false}) {
    // The engine's intermediate takes the image's shape; mirroring it into
    // a 4 x 3 destination proves it.
    GPdataNode* sum = scalarFirst ? GPmakeAddNode(v, img) : GPmakeAddNode(img, v);
    ASSERT_EQ(evalInto(out, GPnodeMirrorVer(sum)), 0);
    // The mirror reverses each row of four: element 0 comes from element 3, 4 + 100 = 104, and
    // element 11 from element 8, 9 + 100 = 109.
    EXPECT_EQ(get(out, 0), 104);
    EXPECT_EQ(get(out, 11), 109);
  }

  OwnedArray other(make(GP_d, {3, 4}));
  // Both operands hold 12 elements, so an equal count is not enough; the dimensions must agree one
  // by one.
  EXPECT_EQ(evalInto(out, GPmakeAddNode(img, other)), GP_E_SHAPE);
  OwnedArray small(make(GP_d, {1}));
  EXPECT_EQ(evalInto(small, GPmakeAddNode(v, v)), 0);
  EXPECT_EQ(get(small, 0), 200);
}

TEST(GParith, StridedViews) {
  OwnedArray a(make(GP_S, {7, 5}));
  OwnedArray b(make(GP_S, {7, 5}));
  fillSeq(a, 0);
  fillSeq(b, 1000);
  OwnedArray dst(make(GP_S, {7, 5}));
  // The fill value 7 shows up any write outside the destination view.
  for (int i = 0; i < 35; ++i) put(dst, i, 7);
  OwnedArray av(view(a, 0, 0, 3, 3));
  OwnedArray bv(everyOtherColumn(b, 3));
  OwnedArray dv(view(dst, 4, 2, 3, 3));
  ASSERT_EQ(evalInto(dv, GPmakeAddNode(av, bv)), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool inside = x >= 4 && y >= 2;
      const int vx = x - 4, vy = y - 2;
      // At x = 5, y = 3 the view position is 1, 1: the first operand gives 7 + 1 = 8, the second,
      // which skips every other column, 1000 + 7 + 2 = 1009, and the sum is 1017.
      const double want = inside ? (vy * 7 + vx) + (1000 + vy * 7 + 2 * vx) : 7;
      EXPECT_EQ(get(dst, y * 7 + x), want) << x << "," << y;
    }
}
