/*
 * Runs the rotation, mirror and constant-fill operators on small arrays and compares pixels and
 * statuses with results worked out by hand or from the forward mapping in turn. Sources are mostly
 * filled with fillSeq, so a value found in the destination tells which element it came from. Most
 * tests pass a freshly made node to evalInto, which evaluates it into the destination and returns
 * the status; KernelStatuses instead calls kernels directly on nodes it links itself. Arrays sit
 * in OwnedArray because evaluation releases the graph but leaves these arrays to the test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gp/GPkernel.h"
#include "gp_test_util.h"

using namespace gpt;

namespace {

// The angle operand is a one-element double array; the caller owns the result.
GParray* angleOf(double deg) {
  GParray* a = make(GP_d, {1});
  put(a, 0, deg);
  return a;
}

// Forward mapping of a right-angle turn: where source (x, y) lands.
void turn(int rem, int W, int H, int x, int y, int* dx, int* dy) {
  // W and H are the source's size, so a quarter turn lands in an image H wide and W high. With W =
  // 4, source (3, 0) turned by 90 goes to (0, 4 - 1 - 3) = (0, 0): the top right corner becomes
  // the top left one.
  switch (rem) {
    case 90: *dx = y; *dy = W - 1 - x; break;   // counter-clockwise as displayed
    case 180: *dx = W - 1 - x; *dy = H - 1 - y; break;
    case 270: *dx = H - 1 - y; *dy = x; break;  // clockwise
    default: *dx = x; *dy = y; break;
  }
}

// Reads elements in memory order from data and ignores strides, so it fits contiguous arrays and
// not the views built below.
std::vector<double> contents(GParray* a) {
  std::vector<double> v;
  for (int64_t i = 0; i < a->ElementCount(); ++i) v.push_back(get(a, i));
  return v;
}

}  // namespace

// The source rows are abc and def. At 90 degrees 'a' at (0, 0) lands at (0, 2) of a 2 x 3 image,
// which is index 2 * 2 + 0 = 4 of "cfbead".
TEST(GPgeom, RotationWorkedExample) {
  OwnedArray src(make(GP_C, {3, 2}));
  const char* letters = "abcdef";
  for (int i = 0; i < 6; ++i) put(src, i, letters[i]);
  struct { double angle; int w, h; const char* rows; } cases[] = {
      {90, 2, 3, "cfbead"}, {270, 2, 3, "daebfc"}, {180, 3, 2, "fedcba"}, {0, 3, 2, "abcdef"}};
  for (auto& c : cases) {
    OwnedArray dst(make(GP_C, {c.w, c.h}));
    OwnedArray ang(angleOf(c.angle));
    ASSERT_EQ(evalInto(dst, GPmakeRotateRANode(src, ang)), 0);
    std::string got;
    for (int i = 0; i < 6; ++i) got += char(get(dst, i));
    EXPECT_EQ(got, c.rows) << c.angle;
  }
}

TEST(GPgeom, RotationEveryWidthAndAngle) {
  // Angles beyond one turn and with a fraction are accepted once reduced: 450 acts as 90, 720.5
  // loses its fraction and acts as 0, and -360 leaves remainder 0.
  const double angles[] = {0, 90, 180, 270, 360, 450, 720.5, -360};
  for (int pos = 0; pos < 11; ++pos) {
    const int t = kFullCodes[pos];
    OwnedArray src(make(t, {4, 3}));
    fillSeq(src, 1);
    for (double angle : angles) {
      SCOPED_TRACE(testing::Message() << GP_TYPE_LETTERS[t] << " " << angle);
      // The fraction is dropped before the remainder is taken, in the order the expected results
      // depend on.
      const int rem = int(int64_t(angle) % 360);
      const bool quarter = rem == 90 || rem == 270;
      OwnedArray dst(quarter ? make(t, {3, 4}) : make(t, {4, 3}));
      OwnedArray ang(angleOf(angle));
      ASSERT_EQ(evalInto(dst, GPmakeRotateRANode(src, ang)), 0);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
          int dx, dy;
          turn(rem, 4, 3, x, y, &dx, &dy);
          // The destination's own width is the row step, 3 after a quarter turn and 4 otherwise;
          // the source's row step stays 4.
          EXPECT_EQ(get(dst, dy * dst->dims[0] + dx), get(src, y * 4 + x));
        }
    }
  }
}

TEST(GPgeom, RotationRefusalsLeaveDestinationUntouched) {
  OwnedArray src(make(GP_s, {4, 3}));
  fillSeq(src);
  // An angle is refused when its whole part does not reduce to 0, 90, 180 or 270: 89.9 becomes 89,
  // and -90 keeps the remainder -90, although -360 is accepted above.
  struct { double angle; int w, h; int status; } cases[] = {
      {-90, 3, 4, GP_E_BADARG}, {45, 4, 3, GP_E_BADARG}, {89.9, 3, 4, GP_E_BADARG},
      {90, 4, 3, GP_E_SHAPE},   // a quarter turn into the source's own shape
      {270, 4, 3, GP_E_SHAPE},
      {0, 3, 4, GP_E_SHAPE},    // transposed destination at 0 and 180
      {180, 3, 4, GP_E_SHAPE},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.angle);
    OwnedArray dst(make(GP_s, {c.w, c.h}));
    // The source holds 1 to 12, so -7 cannot be mistaken for a copied pixel.
    for (int i = 0; i < 12; ++i) put(dst, i, -7);
    OwnedArray ang(angleOf(c.angle));
    EXPECT_EQ(evalInto(dst, GPmakeRotateRANode(src, ang)), c.status);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(get(dst, i), -7);
  }
  // Checks before any turn: a one-element source, an angle of two
  // elements, a volume.
  OwnedArray one(make(GP_s, {1, 1}));
  OwnedArray dst11(make(GP_s, {1, 1}));
  OwnedArray ang(angleOf(90));
  EXPECT_EQ(evalInto(dst11, GPmakeRotateRANode(one, ang)), GP_E_BADARG);
  OwnedArray twoAngles(make(GP_d, {2}));
  OwnedArray dst(make(GP_s, {3, 4}));
  EXPECT_EQ(evalInto(dst, GPmakeRotateRANode(src, twoAngles)), GP_E_BADARG);
  OwnedArray vol(make(GP_s, {4, 3, 2}));
  OwnedArray dstVol(make(GP_s, {3, 4, 2}));
  EXPECT_EQ(evalInto(dstVol, GPmakeRotateRANode(vol, ang)), GP_E_SHAPE);
  // Without an angle the check refuses the node.
  EXPECT_EQ(evalInto(dst, GPmakeRotateRANode(src, nullptr)), GP_E_NOARRAY);
  EXPECT_EQ(evalInto(dst, GPnodeRotateRA(nullptr, GPnewDataNode(ang))), GP_E_BADARG);
}

TEST(GPgeom, RotationInPlaceAndThroughViews) {
  // A square image turned onto itself.
  OwnedArray sq(make(GP_l, {3, 3}));
  fillSeq(sq);
  OwnedArray ang(angleOf(90));
  // Source and destination are the same array, so the result is right only if no pixel is
  // overwritten before it has been read. The first result row, 3 6 9, is the last column of the
  // source.
  ASSERT_EQ(evalInto(sq, GPmakeRotateRANode(sq, ang)), 0);
  EXPECT_EQ(contents(sq), (std::vector<double>{3, 6, 9, 2, 5, 8, 1, 4, 7}));

  // Source: a sub-image; destination: a view without a contiguous
  // dimension, filled through a temporary and copied back.
  OwnedArray big(make(GP_f, {7, 5}));
  fillSeq(big);
  // An element of big is 1 + 7 * y + x, so this view holds the rows 9 10, 16 17 and 23 24.
  OwnedArray sv(view(big, 1, 1, 2, 3));  // 2 wide, 3 high
  OwnedArray canvas(make(GP_f, {7, 2}));
  for (int i = 0; i < 14; ++i) put(canvas, i, -1);
  OwnedArray dv(everyOtherColumn(canvas, 2));  // 3 wide, 2 high
  ASSERT_EQ(evalInto(dv, GPmakeRotateRANode(sv, ang)), 0);
  // Turned 90: rows of the result are the view's columns from the last.
  const double want[2][3] = {{10, 17, 24}, {9, 16, 23}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) {
      // Half of 7 columns, rounded down, gives a view of columns 0, 2 and 4. Column 6 is even but
      // outside the view, hence the x < 6, and it must keep -1 like the odd columns.
      const double w = (x % 2 == 0 && x < 6) ? want[y][x / 2] : -1;
      EXPECT_EQ(get(canvas, y * 7 + x), w) << x << "," << y;
    }
}

// The horizontal mirror reverses the order of the rows and the vertical mirror reverses the
// elements within a row, as the two index formulas below show.
TEST(GPgeom, MirrorsEveryWidth) {
  for (int pos = 0; pos < 11; ++pos) {
    const int t = kFullCodes[pos];
    SCOPED_TRACE(GP_TYPE_LETTERS[t]);
    OwnedArray src(make(t, {4, 3}));
    fillSeq(src);
    OwnedArray h(make(t, {4, 3}));
    OwnedArray v(make(t, {4, 3}));
    ASSERT_EQ(evalInto(h, GPmakeMirrorHorNode(src)), 0);
    ASSERT_EQ(evalInto(v, GPmakeMirrorVerNode(src)), 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(get(h, (2 - y) * 4 + x), get(src, y * 4 + x));
        EXPECT_EQ(get(v, y * 4 + (3 - x)), get(src, y * 4 + x));
      }
  }
}

TEST(GPgeom, MirrorsInPlaceOneDimensionalAndViews) {
  // With odd sizes the middle row, and then the middle column, stays in place while the others are
  // swapped within the same array. Both mirrors in succession amount to a half turn, so 1 to 9
  // ends up reversed.
  OwnedArray odd(make(GP_C, {3, 3}));
  fillSeq(odd);
  ASSERT_EQ(evalInto(odd, GPmakeMirrorHorNode(odd)), 0);
  EXPECT_EQ(contents(odd), (std::vector<double>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  ASSERT_EQ(evalInto(odd, GPmakeMirrorVerNode(odd)), 0);
  EXPECT_EQ(contents(odd), (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1}));

  // One dimension counts as a single row: the horizontal mirror has nothing to swap and copies it,
  // while the vertical one reverses it.
  OwnedArray line(make(GP_d, {4}));
  fillSeq(line);
  OwnedArray out(make(GP_d, {4}));
  ASSERT_EQ(evalInto(out, GPmakeMirrorHorNode(line)), 0);
  EXPECT_EQ(contents(out), (std::vector<double>{1, 2, 3, 4}));
  ASSERT_EQ(evalInto(out, GPmakeMirrorVerNode(line)), 0);
  EXPECT_EQ(contents(out), (std::vector<double>{4, 3, 2, 1}));

  // A view without a contiguous dimension as source, a sub-image as
  // destination.
  OwnedArray big(make(GP_S, {7, 3}));
  fillSeq(big);
  OwnedArray cols(everyOtherColumn(big, 3));
  OwnedArray canvas(make(GP_S, {5, 4}));
  for (int i = 0; i < 20; ++i) put(canvas, i, 0);
  OwnedArray dv(view(canvas, 1, 1, 3, 3));
  ASSERT_EQ(evalInto(dv, GPmakeMirrorHorNode(cols)), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1;
      // Canvas row y is row y - 1 of the view and so source row 3 - y, and view column x - 1 reads
      // column 2 * (x - 1) of big. Canvas (1, 1) therefore gets 1 + 2 * 7 + 0 = 15.
      const double want = inside ? 1 + (3 - y) * 7 + 2 * (x - 1) : 0;
      EXPECT_EQ(get(canvas, y * 5 + x), want) << x << "," << y;
    }
  // Mirrored in place through the view, the first pixel takes the value from two columns to its
  // right: 15 becomes 19.
  ASSERT_EQ(evalInto(dv, GPmakeMirrorVerNode(dv)), 0);
  EXPECT_EQ(get(canvas, 1 * 5 + 1), 1 + 2 * 7 + 4);

  OwnedArray wrong(make(GP_S, {3, 4}));
  // The volume is refused for its number of dimensions although source and destination agree in
  // shape.
  OwnedArray vol(make(GP_S, {3, 4, 2}));
  OwnedArray vol2(make(GP_S, {3, 4, 2}));
  EXPECT_EQ(evalInto(wrong, GPmakeMirrorHorNode(cols)), GP_E_SHAPE);
  EXPECT_EQ(evalInto(vol2, GPmakeMirrorVerNode(vol)), GP_E_DIMS);
}

TEST(GPgeom, ConstantFill) {
  for (int pos = 0; pos < 11; ++pos) {
    const int t = kFullCodes[pos];
    SCOPED_TRACE(GP_TYPE_LETTERS[t]);
    OwnedArray canvas(make(t, {6, 4}));
    // The background 3 differs from the fill value in both the real and the imaginary part, so a
    // write outside the 3 x 2 view would show in either.
    for (int i = 0; i < 24; ++i) put(canvas, i, 3, 3);
    OwnedArray value(make(t, {1}));
    put(value, 0, 42, -5);
    OwnedArray dv(view(canvas, 2, 1, 3, 2));
    ASSERT_EQ(evalInto(dv, GPmakeConstantNode(value)), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
        EXPECT_EQ(get(canvas, y * 6 + x), inside ? 42 : 3);
        // getIm steps in 16-byte elements, so it may be used on complex arrays alone.
        if (t == GP_x) {
          EXPECT_EQ(getIm(canvas, y * 6 + x), inside ? -5 : 3);
        }
      }
  }
  // The value takes the destination's type through the dispatcher.
  OwnedArray dst(make(GP_C, {5}));
  // 300.7 is cut to 300 and then kept modulo 256, giving 44. In the same way -1 becomes 255
  // further down.
  ASSERT_EQ(evalInto(dst, GPnodeConstDouble(300.7)), 0);
  EXPECT_EQ(contents(dst), (std::vector<double>{44, 44, 44, 44, 44}));
  ASSERT_EQ(evalInto(dst, GPnodeConstUChar(300)), 0);
  EXPECT_EQ(get(dst, 4), 44);
  ASSERT_EQ(evalInto(dst, GPnodeConstChar(-1)), 0);
  EXPECT_EQ(get(dst, 0), 255);
  OwnedArray ints(make(GP_l, {2, 2}));
  ASSERT_EQ(evalInto(ints, GPnodeConstInt(-123456)), 0);
  EXPECT_EQ(get(ints, 3), -123456);
  OwnedArray two(make(GP_C, {2}));
  // A constant must be a single element, but a destination without elements is accepted and leaves
  // nothing to fill.
  EXPECT_EQ(evalInto(dst, GPmakeConstantNode(two)), GP_E_SHAPE);
  OwnedArray none(make(GP_C, {0}));
  ASSERT_EQ(evalInto(none, GPnodeConstDouble(1)), 0);
}

// Statuses of the kernels called directly on hand-built nodes.
TEST(GPgeom, KernelStatuses) {
  // Links an operator to its inputs and one output without adding a method, so the kernel under
  // test is the one passed to run. The output node is returned because the whole graph can be
  // reached from it.
  auto node = [](std::initializer_list<GParray*> ins, GParray* out) {
    GPopNode* op = GPnewOpNode("k");
    for (GParray* a : ins) op->AddInput(GPnewDataNode(a));
    GPdataNode* o = GPnewDataNode(out);
    op->AddOutput(o);
    return o;
  };
  // The status is taken before the graph is released, since op belongs to that graph.
  auto run = [](GPkernel k, GPdataNode* o) {
    GPopNode* op = static_cast<GPopNode*>(o->producers->item);
    int st = k(op);
    GPreleaseGraph(o);
    return st;
  };
  OwnedArray img(make(GP_C, {3, 2}));
  OwnedArray vol(make(GP_C, {3, 2, 2}));
  OwnedArray shapeless(make(GP_C, {}));
  // An operand with a negative dimension; the kernels answer GP_E_NOMEM for it, whether it is the
  // first input or the second.
  GParray neg;
  int32_t negDims[2] = {-2, 3};
  neg.InitTyped(2, negDims, GP_C);
  OwnedArray ang(angleOf(90));

  EXPECT_EQ(run(GPkMirrorHor_cC, node({}, nullptr)), GP_E_NOINPUT);
  EXPECT_EQ(run(GPkMirrorHor_cC, node({img}, nullptr)), GP_E_NOOUTPUT);
  EXPECT_EQ(run(GPkMirrorHor_cC, node({&neg}, img)), GP_E_NOMEM);
  EXPECT_EQ(run(GPkMirrorHor_cC, node({vol}, vol)), GP_E_DIMS);
  EXPECT_EQ(run(GPkMirrorVer_cC, node({shapeless}, shapeless)), GP_E_NOTCONTIG);
  // Rotation needs the angle as its second input and addition a second operand, so one input gives
  // the same status as none.
  EXPECT_EQ(run(GPkRotateRA_cC, node({img}, img)), GP_E_NOINPUT);
  EXPECT_EQ(run(GPkRotateRA_cC, node({shapeless, ang}, img)), GP_E_BADARG);
  EXPECT_EQ(run(GPkRotateRA_cC, node({vol, ang}, img)), GP_E_SHAPE);
  EXPECT_EQ(run(GPkConstant_cC, node({img}, img)), GP_E_SHAPE);
  EXPECT_EQ(run(GPkConvert_cC_cC, node({img}, vol)), GP_E_SHAPE);
  EXPECT_EQ(run(GPkAdd_cC, node({img}, img)), GP_E_NOINPUT);
  EXPECT_EQ(run(GPkSub_cC, node({img, &neg}, img)), GP_E_NOMEM);
}

// Arrays without elements go through every kernel without a step.
TEST(GPgeom, ZeroSizeOperands) {
  OwnedArray empty(make(GP_S, {0, 3}));
  OwnedArray out(make(GP_S, {0, 3}));
  // A quarter turn swaps the dimensions even when there are no elements: 0 x 3 needs a 3 x 0
  // destination.
  OwnedArray turned(make(GP_S, {3, 0}));
  OwnedArray ang(angleOf(90));
  OwnedArray one(make(GP_S, {1}));
  EXPECT_EQ(evalInto(turned, GPmakeRotateRANode(empty, ang)), 0);
  EXPECT_EQ(evalInto(out, GPmakeMirrorHorNode(empty)), 0);
  EXPECT_EQ(evalInto(out, GPmakeMirrorVerNode(empty)), 0);
  EXPECT_EQ(evalInto(out, GPmakeAddNode(empty, empty)), 0);
  // An operand without elements counts as a single value for the check, so
  // nothing gives the full shape: refused, not stepped through.
  EXPECT_EQ(evalInto(out, GPmakeAddNode(empty, one)), GP_E_SHAPE);
  EXPECT_EQ(evalInto(out, GPmakeSubNode(empty, empty)), 0);
  OwnedArray d(make(GP_d, {0, 3}));
  EXPECT_EQ(evalInto(d, GPmakeConvertNode(empty)), 0);
}

// The angle is declared double: an integer angle is converted first and
// does not take part in choosing the kernel.
TEST(GPgeom, IntegerAngleIsConverted) {
  OwnedArray src(make(GP_C, {3, 2}));
  fillSeq(src);
  OwnedArray ang(make(GP_i, {1}));
  put(ang, 0, 270);
  OwnedArray dst(make(GP_C, {2, 3}));
  ASSERT_EQ(evalInto(dst, GPmakeRotateRANode(src, ang)), 0);
  // Rows 1 2 3 and 4 5 6 turned clockwise give 4 1, 5 2 and 6 3. The type check that follows shows
  // that the conversion leaves the caller's own angle array as it was.
  EXPECT_EQ(contents(dst), (std::vector<double>{4, 1, 5, 2, 6, 3}));
  EXPECT_EQ(ang->type, GP_i);
}
