// LUT resizers and the lookup with offset, against references of their
// formulas on every type combination, into views of larger arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lut_util.h"

using namespace gpl;

namespace {

// Index of destination (x, y) from the source view, the window and offset.
using Ref = std::function<int64_t(const Framed& s, const Win& w, int x, int y)>;
using Build = std::function<GPdataNode*(GParray* lut, GParray* src, GParray* rec)>;

// Runs one operator on every type combination into a canary-filled view and
// compares with the reference; returns the number of mismatches.
void expectAllTypes(const Build& build, const Record* rec, int sw, int sh, int dw, int dh,
                    int n, const Ref& ref) {
  // Nothing is returned to the caller: differences become test failures, with up to three pixels
  // listed per type combination. A failing ASSERT_EQ leaves this helper but not the test that
  // called it, so a test with several shapes goes on to the next one.
  for (int lt : kLutTypes)
    for (int st : kSrcTypes)
      for (int dt : kLutTypes) {
        SCOPED_TRACE(testing::Message() << "lut " << lt << " src " << st << " dst " << dt << " "
                                        << sw << "x" << sh << "->" << dw << "x" << dh);
        Framed s(st, sw, sh);
        fillPattern(s, st);
        Framed d(dt, dw, dh, 1, 2, 2, 3);
        // The whole parent is filled before the run, so a pixel the operator skips and a write
        // beyond the view can both be noticed.
        fillAll(d.big, kCanary);
        OwnedArray lut(makeLut(lt, n));
        // Operators without a record get a null array here, which the builder made by plain
        // ignores.
        OwnedArray r(rec ? rec->array() : nullptr);
        ASSERT_EQ(evalInto(d.view, build(lut, s.view, r)), 0);
        // Without a record the destination is the full resized image: window origin 0, offset 0
        // and a zoomed size equal to the destination's.
        const Win w = rec ? winOf(*rec, sw, sh, dw, dh) : Win{dw, dh, 0, 0, 0};
        int bad = 0;
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x)
            if (d.at(x, y) != lookup(lt, dt, n, ref(s, w, x, y)) && ++bad < 4)
              ADD_FAILURE() << "at " << x << "," << y << ": " << d.at(x, y) << " vs "
                            << lookup(lt, dt, n, ref(s, w, x, y));
        // The loop above sees just the view; this covers the elements of the parent around it.
        EXPECT_TRUE(d.outsideIs(kCanary));
      }
}

// Gives makers with and without a record one common signature, so that expectAllTypes can drive
// both. The maker is captured by value because the returned function outlives the parameter.
Build withRecord(Maker mk) {
  return [mk](GParray* lut, GParray* src, GParray* rec) { return mk(lut, src, rec); };
}
// Drops the record, which these operators do not take.
Build plain(Maker2 mk) {
  return [mk](GParray* lut, GParray* src, GParray*) { return mk(lut, src); };
}

// Maps a pixel of the zoomed image back by an integer division that rounds down. From 3 to 8
// columns, x = 3 gives 3 * 3 / 8 = 1 and x = 6 gives 18 / 8 = 2. The offset is added to the sample
// and not to the position, and the index is returned without a clamp.
int64_t nnRef(const Framed& s, const Win& w, int x, int y) {
  const int64_t col = (w.X0 + x) * s.w / w.FW, row = (w.Y0 + y) * s.h / w.FH;
  return int64_t(s.at(int(col), int(row))) + w.off;
}

// Size and window cases shared by the offset operators.
struct Shape {
  // dw and dh are the size of the rendered window, which may be smaller than the zoomed size held
  // in the record: the fourth case below draws 6 x 5 pixels of a 15 x 12 image.
  int sw, sh, dw, dh;
  Record rec;
};
// The one-row case has to stay last: tests of operators that refuse a single-row source remove it
// with pop_back.
std::vector<Shape> offsetShapes() {
  return {
      {4, 3, 9, 7, Record::corners(0, 0, 0, 3, 2)},         // whole source, enlarged
      {9, 8, 4, 3, Record::corners(-300, 0, 0, 8, 7)},      // shrunk, negative offset
      {10, 6, 3, 4, Record::corners(1000, 5, 1, 9, 4)},     // a rectangle
      {5, 4, 6, 5, Record::sized(37, 3, 2, 15, 12)},        // window of a zoomed image
      {6, 5, 3, 2, Record::sized(-5, 1, 1, 4, 3)},          // window of a shrunk image
      {7, 1, 5, 1, Record::corners(3, 1, 0, 5, 0)},         // one row
  };
}

// A table of 700 entries is short enough to reach both ends: offset 1000 sends any non-negative
// sample past the last entry, and offset -300 sends samples below 300 under entry 0.
TEST(GPlutNN, EveryTypeWithOffsetCornersAndSizeIntoViews) {
  for (const Shape& c : offsetShapes())
    expectAllTypes(withRecord(GPmakeReSizeLutOffsetNNNode), &c.rec, c.sw, c.sh, c.dw, c.dh, 700,
                   nnRef);
}

TEST(GPlutNN, PlainOperatorEqualsOffsetZeroOverTheWholeSource) {
  const int sizes[][4] = {{3, 2, 8, 5}, {8, 7, 3, 2}, {5, 5, 5, 9}};
  for (auto& z : sizes) {
    // The two operators are not compared with each other but with the same reference, which makes
    // them equal to one another. With 65536 entries each unsigned 16-bit value has an entry of its
    // own.
    expectAllTypes(plain(GPmakeReSizeLutNNNode), nullptr, z[0], z[1], z[2], z[3], 65536, nnRef);
    const Record whole = Record::corners(0, 0, 0, z[0] - 1, z[1] - 1);
    expectAllTypes(withRecord(GPmakeReSizeLutOffsetNNNode), &whole, z[0], z[1], z[2], z[3],
                   65536, nnRef);
  }
}

TEST(GPlutNN, WorkedColumnsAndClamps) {
  // 3 -> 8 reads 0 0 0 1 1 1 2 2; 8 -> 3 reads 0 2 5; corner 5..9 of 10 into 3
  // reads 5 6 8; offset -10 sends 5 to entry 0, +10 sends 250 to entry 255.
  struct { int sw, dw; Record rec; std::vector<int> src; std::vector<int> want; } cases[] = {
      {3, 8, Record::corners(0, 0, 0, 2, 0), {10, 20, 30}, {10, 10, 10, 20, 20, 20, 30, 30}},
      {8, 3, Record::corners(0, 0, 0, 7, 0), {0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 5}},
      {10, 3, Record::corners(0, 5, 0, 9, 0), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {5, 6, 8}},
      {2, 2, Record::corners(-10, 0, 0, 1, 0), {5, 12}, {0, 2}},
      {2, 2, Record::corners(10, 0, 0, 1, 0), {250, 0}, {255, 10}},
  };
  for (auto& c : cases) {
    OwnedArray src(make(GP_C, {c.sw, 1}));
    for (int i = 0; i < c.sw; ++i) put(src, i, c.src[size_t(i)]);
    // An identity table turns the result into the clamped index itself, so the wanted values can
    // be read as sample plus offset.
    OwnedArray lut(make(GP_C, {256}));
    for (int i = 0; i < 256; ++i) put(lut, i, i);
    OwnedArray dst(make(GP_C, {c.dw, 1}));
    OwnedArray r(c.rec.array());
    ASSERT_EQ(evalInto(dst, GPmakeReSizeLutOffsetNNNode(lut, src, r)), 0);
    for (int i = 0; i < c.dw; ++i) EXPECT_EQ(get(dst, i), c.want[size_t(i)]) << i;
  }
}

// Refused records and operands leave the destination as it was.
TEST(GPlutFrame, RefusalsLeaveTheDestinationUntouched) {
  // The record's rectangle includes its last column and row, so column 4 already lies outside a
  // source 4 wide. A window must fit the zoomed image: origin 5 plus 4 destination columns is 9,
  // more than 8. The last case has a valid record and is refused for its source, which the loop
  // makes three-dimensional when the wanted status is GP_E_DIMS.
  struct { const char* what; int sw, sh, dw, dh, lutDims, lutLen; Record rec; int status; } cases[] = {
      {"window past the zoomed image", 4, 4, 4, 4, 1, 256, Record::sized(0, 5, 0, 8, 8), GP_E_SHAPE},
      {"negative window origin", 4, 4, 4, 4, 1, 256, Record::sized(0, -1, 0, 8, 8), GP_E_SHAPE},
      {"zero zoomed size", 4, 4, 4, 4, 1, 256, Record::sized(0, 0, 0, 0, 8), GP_E_SHAPE},
      {"rectangle outside the source", 4, 4, 4, 4, 1, 256, Record::corners(0, 2, 0, 4, 3), GP_E_SHAPE},
      {"corners reversed", 4, 4, 4, 4, 1, 256, Record::corners(0, 3, 0, 1, 3), GP_E_SHAPE},
      {"negative corner", 4, 4, 4, 4, 1, 256, Record::corners(0, -1, 0, 2, 3), GP_E_SHAPE},
      {"empty LUT", 4, 4, 4, 4, 1, 0, Record::corners(0, 0, 0, 3, 3), GP_E_SHAPE},
      {"LUT as deep as the source", 4, 4, 4, 4, 2, 16, Record::corners(0, 0, 0, 3, 3), GP_E_SHAPE},
      {"three-dimensional source", 4, 4, 4, 4, 1, 256, Record::corners(0, 0, 0, 3, 3), GP_E_DIMS},
  };
  // The same refusals are asked of the five resizers that take a record, so a check kept in one of
  // them alone would be noticed.
  const Maker makers[] = {GPmakeReSizeLutOffsetNNNode, GPmakeReSizeLutOffsetBLNode,
                          GPmakeReSizeLutOffsetBLINode, GPmakeReSizeLutOffsetBCNode,
                          GPmakeReSizeLutOffsetCSNode};
  for (Maker mk : makers)
    for (auto& c : cases) {
      SCOPED_TRACE(c.what);
      OwnedArray src(c.status == GP_E_DIMS ? make(GP_S, {c.sw, c.sh, 2})
                                          : make(GP_S, {c.sw, c.sh}));
      OwnedArray lut(c.lutDims == 1 ? make(GP_L, {c.lutLen}) : make(GP_L, {c.lutLen, 2}));
      Framed d(GP_L, c.dw, c.dh);
      fillAll(d.big, kCanary);
      OwnedArray r(c.rec.array());
      const int st = evalInto(d.view, mk(lut, src, r));
      // GP_E_NOMETHOD is let through without a status comparison; the destination must be
      // untouched in that case too.
      if (st != GP_E_NOMETHOD) {
        EXPECT_EQ(st, c.status);
      }
      // Goes through the whole parent, the view included, because a refusal has to come before the
      // first write.
      for (int64_t i = 0; i < d.big->ElementCount(); ++i) ASSERT_EQ(get(d.big, i), kCanary);
    }
}

// The LUT must have fewer dimensions than the source. A one-dimensional LUT therefore serves an
// image but not a single row, and a LUT without dimensions serves both.
TEST(GPlutFrame, LutEntriesConvertAndAScalarLutServesEveryPixel) {
  // L entry 300 into C keeps 44; C entry 255 into L stays 255; a LUT without
  // dimensions is one entry.
  OwnedArray src(make(GP_C, {2, 2}));
  OwnedArray rec(Record::corners(0, 0, 0, 1, 1).array());
  OwnedArray lutL(make(GP_L, {1}));
  // With one entry, whatever index a pixel yields is clamped to 0, so the unset source does not
  // matter. 300 - 256 = 44 is what remains in a byte.
  put(lutL, 0, 300);
  OwnedArray dC(make(GP_C, {3, 3}));
  ASSERT_EQ(evalInto(dC, GPmakeReSizeLutOffsetNNNode(lutL, src, rec)), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(get(dC, i), 44);
  OwnedArray scalar(new GParray(0, nullptr, GP_C));
  dataOf(scalar);
  put(scalar, 0, 255);
  OwnedArray dL(make(GP_L, {3, 3}));
  ASSERT_EQ(evalInto(dL, GPmakeReSizeLutOffsetNNNode(scalar, src, rec)), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(get(dL, i), 255);
  // A one-dimensional source takes only a LUT without dimensions.
  OwnedArray row(make(GP_C, {4}));
  OwnedArray lut1(makeLut(GP_C, 256));
  OwnedArray d1(make(GP_C, {8}));
  OwnedArray rec1(Record::corners(0, 0, 0, 3, 0).array());
  EXPECT_EQ(evalInto(d1, GPmakeReSizeLutOffsetNNNode(lut1, row, rec1)), GP_E_SHAPE);
  EXPECT_EQ(evalInto(d1, GPmakeReSizeLutOffsetNNNode(scalar, row, rec1)), 0);
}

// ---- lookupTableOffset ------------------------------------------------------

TEST(GPlookupOffset, EveryTypeIntoViewsMatchesTheClampedLookup) {
  const int srcT[] = {GP_s, GP_S, GP_c, GP_C};
  const int tabT[] = {GP_L, GP_S, GP_C};
  const int32_t offsets[] = {0, 1024, -100};
  for (int st : srcT)
    for (int tt : tabT)
      for (int dt : tabT)
        for (int32_t off : offsets) {
          SCOPED_TRACE(testing::Message() << st << " " << tt << " " << dt << " " << off);
          Framed s(st, 5, 4);
          fillPattern(s, st);
          Framed d(dt, 5, 4, 0, 1, 1, 2);
          fillAll(d.big, kCanary);
          const int n = 3000;
          OwnedArray tab(make(tt, {n}));
          // The table is stored in its own type first, so its entries may already have lost high
          // bits before the lookup starts.
          for (int i = 0; i < n; ++i) put(tab, i, wrapTo(tt, int64_t(entry(GP_L, i))));
          OwnedArray o(make(GP_l, {1}));
          put(o, 0, off);
          ASSERT_EQ(evalInto(d.view, GPnodeLookupTableOffset(GPnewDataNode(s.view),
                                                             GPnewDataNode(tab), GPnewDataNode(o))),
                    0);
          for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
              int64_t i = int64_t(s.at(x, y)) + off;
              // The sum is formed in 64 bits and then limited to 0..2999, so offset -100 sends
              // samples below 100 to the first entry and large unsigned samples go to the last.
              i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
              // Two narrowings in order, into the table's type and then into the destination's:
              // 70000 kept in S is 4464, and that kept in C is 112.
              ASSERT_EQ(d.at(x, y), wrapTo(dt, int64_t(wrapTo(tt, int64_t(entry(GP_L, i))))));
            }
          EXPECT_TRUE(d.outsideIs(kCanary));
        }
}

TEST(GPlookupOffset, WorkedIndicesAndRefusals) {
  // Samples and offsets are chosen on both sides of the limits: 4000 + 95 is the last entry and
  // 4000 + 96 is clamped back to it. In the last case the sum 2147516414 does not fit 32 signed
  // bits; wrapped it is -2147450882, so entry 0 is wanted and not the last one.
  struct { int st; double v; int32_t off; int64_t want; } cases[] = {
      {GP_S, 5000, 0, 4095},   {GP_s, -1024, 1024, 0},  {GP_s, -1025, 1024, 0},
      {GP_S, 4000, 95, 4095},  {GP_S, 4000, 96, 4095},  {GP_S, 4000, 94, 4094},
      {GP_c, -1, 10, 9},       {GP_C, 255, 10, 265},    {GP_s, 32767, 2147483647, 0},
  };
  OwnedArray tab(make(GP_L, {4096}));
  // Entry i holds 10 * i + 1, so a result tells which index was read, and entry 0 still differs
  // from zero.
  for (int i = 0; i < 4096; ++i) put(tab, i, 10 * i + 1);
  for (auto& c : cases) {
    OwnedArray src(make(c.st, {1}));
    put(src, 0, c.v);
    OwnedArray o(make(GP_l, {1}));
    put(o, 0, c.off);
    OwnedArray d(make(GP_L, {1}));
    ASSERT_EQ(evalInto(d, GPnodeLookupTableOffset(GPnewDataNode(src), GPnewDataNode(tab),
                                                   GPnewDataNode(o))), 0);
    EXPECT_EQ(get(d, 0), 10 * c.want + 1) << c.v << " + " << c.off;
  }
  // 70000 keeps 112 in C and 4464 in S.
  OwnedArray big(make(GP_L, {1}));
  put(big, 0, 70000);
  OwnedArray s1(make(GP_C, {2}));
  OwnedArray o(make(GP_l, {1}));
  // The table has a single entry, so the clamp makes the contents of the source and the offset
  // irrelevant; just the narrowing of 70000 is tested.
  for (int dt : {GP_C, GP_S}) {
    OwnedArray d(make(dt, {2}));
    ASSERT_EQ(evalInto(d, GPnodeLookupTableOffset(GPnewDataNode(s1), GPnewDataNode(big),
                                                   GPnewDataNode(o))), 0);
    EXPECT_EQ(get(d, 1), dt == GP_C ? 112 : 4464);
  }
  // Another shape, an empty table, an empty offset: refused, nothing written.
  OwnedArray empty(make(GP_L, {0}));
  OwnedArray noOff(make(GP_l, {0}));
  // In order: a destination of 3 for a source of 2, a table without entries, and an offset array
  // without an element.
  struct { GParray* table; GParray* off; int dlen; } bad[] = {
      {tab, o, 3}, {empty, o, 2}, {tab, noOff, 2}};
  for (auto& b : bad) {
    OwnedArray d(make(GP_C, {b.dlen}));
    fillAll(d, kCanary);
    EXPECT_EQ(evalInto(d, GPnodeLookupTableOffset(GPnewDataNode(s1), GPnewDataNode(b.table),
                                                   GPnewDataNode(b.off))), GP_E_SHAPE);
    for (int i = 0; i < b.dlen; ++i) EXPECT_EQ(get(d, i), kCanary);
  }
}


// ---- integer-weight bilinear ---------------------------------------------------

struct Tab {
  // For position k, idx is the left sample and ph the weight of its right neighbour in steps of
  // 1/P, so ph equal to P means the right neighbour alone.
  std::vector<int64_t> idx, ph;
  int64_t P;
};
// Position table of n entries over A pixels, gcd by subtraction.
Tab posTable(int64_t n, int64_t A) {
  // For n = 4 over A = 2 the divisor is 2, so P = 2, and the shift s0 is 1. The positions start as
  // idx 0 0 0 1 with ph 0 0 1 0, and the last loop turns the final one into idx 0 with ph 2. Both
  // n and A must be positive.
  int64_t a = n, b = A;
  while (a && b) (a > b ? a : b) -= (a > b ? b : a);
  Tab t;
  // The subtraction ends with one of the two at zero, and the other is the divisor. The cap of 64
  // makes the phases coarser when n / divisor is larger.
  t.P = std::min<int64_t>(n / (a ? a : b), 64);
  const int64_t s0 = (n / A) / 2;
  for (int64_t k = 0; k < n; ++k) {
    const int64_t q = k < s0 ? 0 : (k - s0) * A;
    t.idx.push_back(q / n);
    t.ph.push_back(k < s0 ? 0 : (q % n) * t.P / n);
  }
  // Positions on the last sample are rewritten as full weight on the right neighbour of A - 2, so
  // idx + 1 stays inside the axis. When A is 1 this gives idx -1 with ph = P for all positions,
  // and users of the table must then skip the left sample.
  for (int64_t k = n - 1; k >= 0 && t.idx[size_t(k)] == A - 1; --k) {
    t.idx[size_t(k)] = A - 2;
    t.ph[size_t(k)] = t.P;
  }
  return t;
}

// The value (before the offset) of full-image pixel (X, Y); plain selects the
// first-row and first-column rule of the operator without a record.
int64_t bliValue(const Framed& s, int64_t FW, int64_t FH, int64_t X, int64_t Y, bool plain) {
  auto at = [&](int64_t u, int64_t r) { return int64_t(s.at(int(u), int(r))); };
  // When both axes shrink, the tables run the other way: each source sample is assigned to a
  // destination bin, the left one or, above half a phase, the next. For 4 samples into 2, the bins
  // are 0 0 0 1.
  if (FW < s.w && FH < s.h) {
    const Tab cx = posTable(s.w, FW), cy = posTable(s.h, FH);
    int64_t sum = 0, cnt = 0;
    for (int r = 0; r < s.h; ++r)
      for (int u = 0; u < s.w; ++u)
        if (cx.idx[size_t(u)] + (cx.ph[size_t(u)] > cx.P / 2) == X &&
            cy.idx[size_t(r)] + (cy.ph[size_t(r)] > cy.P / 2) == Y) {
          sum += at(u, r);
          ++cnt;
        }
    // Rounded mean of the bin. In the 4 x 4 example below, the first bin takes columns and rows 0
    // to 2, with sum 450 and count 9: (450 + 4) / 9 = 50.
    return (sum + cnt / 2) / cnt;
  }
  // Reached when at least one axis does not shrink; an axis that does shrink is then interpolated
  // as well and not averaged.
  const Tab cx = posTable(FW, s.w), cy = posTable(FH, s.h);
  const int64_t i = cx.idx[size_t(X)], f = cx.ph[size_t(X)], j = cy.idx[size_t(Y)],
                g = cy.ph[size_t(Y)], Px = cx.P, Py = cy.P;
  // Horizontal blend scaled by Px, left undivided so that rounding happens once at the end. A
  // sample of weight zero is not read at all, because its column can be -1 on a one-sample axis or
  // one past the end.
  auto h = [&](int64_t r) {
    return (Px - f ? (Px - f) * at(i, r) : 0) + (f ? f * at(i + 1, r) : 0);
  };
  // The plain operator divides its first row and column by one axis's phases and copies the corner
  // pixel. This matters for negative values, since integer division cuts toward zero: with Px = Py
  // = 2 a corner sample of -3 stays -3 here, while the general formula gives (2 - 12) / 4 = -2.
  if (plain && Y == 0) return X == 0 ? at(0, 0) : (h(0) + Px / 2) / Px;
  if (plain && X == 0)
    return (Py / 2 + (Py - g ? (Py - g) * at(0, j) : 0) + (g ? g * at(0, j + 1) : 0)) / Py;
  // Both weights are divided out together, after adding half of Px * Py. Four samples 0, 100, 200
  // and 50 with equal weights give (2 + 350) / 4 = 88.
  return (Px * Py / 2 + (Py - g ? (Py - g) * h(j) : 0) + (g ? g * h(j + 1) : 0)) / (Px * Py);
}

int64_t bliRef(const Framed& s, const Win& w, int x, int y) {
  // The offset is added in unsigned 32-bit arithmetic, where overflow wraps and is well defined,
  // and the sum is then read as signed.
  return int64_t(int32_t(uint32_t(bliValue(s, w.FW, w.FH, w.X0 + x, w.Y0 + y, false)) +
                         uint32_t(w.off)));
}

// The added shapes reach branches the shared list leaves out, such as an axis that grows beside
// one that shrinks, which has to interpolate and not average.
TEST(GPlutBLI, EveryTypeWithOffsetCornersAndSizeIntoViews) {
  std::vector<Shape> shapes = offsetShapes();
  shapes.pop_back();  // one row: refused below
  shapes.push_back({10, 10, 2, 2, Record::sized(0, 1, 1, 4, 4)});   // window of a reduction
  shapes.push_back({2, 10, 6, 3, Record::sized(9, 0, 0, 6, 3)});    // mixed axes
  shapes.push_back({3, 3, 5, 4, Record::sized(-20, 4, 5, 9, 9)});   // shared tables
  for (const Shape& c : shapes)
    expectAllTypes(withRecord(GPmakeReSizeLutOffsetBLINode), &c.rec, c.sw, c.sh, c.dw, c.dh, 900,
                   bliRef);
}

TEST(GPlutFrame, WindowsEqualThePartsOfTheFullImage) {
  // Enlarging and shrinking: every window of a 20 x 15 zoom (from 7 x 6)
  // and of a 4 x 3 reduction (from 11 x 9) equals that part of the full one,
  // for every operator with a record.
  const Maker makers[] = {GPmakeReSizeLutOffsetNNNode, GPmakeReSizeLutOffsetBLNode,
                          GPmakeReSizeLutOffsetBLINode, GPmakeReSizeLutOffsetBCNode,
                          GPmakeReSizeLutOffsetCSNode};
  struct { int sw, sh, fw, fh; } cases[] = {{7, 6, 20, 15}, {11, 9, 4, 3}};
  for (Maker mk : makers)
    for (auto& c : cases) {
      Framed s(GP_S, c.sw, c.sh);
      fillPattern(s, GP_S);
      // With 70000 entries, an unsigned 16-bit sample plus the offset 3 stays within the table, so
      // a difference between samples is not hidden by the clamp.
      OwnedArray lut(makeLut(GP_L, 70000));
      // Renders one window of the same zoomed image. The status is tested with EXPECT_EQ because a
      // fatal assertion cannot be used in a function that returns a value; the caller takes
      // ownership of the array.
      auto run = [&](int x0, int y0, int w, int h) {
        GParray* d = make(GP_L, {w, h});
        OwnedArray r(Record::sized(3, x0, y0, c.fw, c.fh).array());
        EXPECT_EQ(evalInto(d, mk(lut, s.view, r)), 0);
        return d;
      };
      OwnedArray full(run(0, 0, c.fw, c.fh));
      for (int y0 = 0; y0 < c.fh; y0 += 2)
        for (int x0 = 0; x0 < c.fw; x0 += 3) {
          // Windows at the right and bottom edges are cut to what is left, down to a single pixel
          // for the 4 x 3 reduction at (3, 2). The comparison needs no formula: the full image
          // made by the same operator is the reference.
          const int w = std::min(3, c.fw - x0), h = std::min(2, c.fh - y0);
          OwnedArray d(run(x0, y0, w, h));
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
              ASSERT_EQ(get(d, y * w + x), get(full, (y0 + y) * c.fw + x0 + x)) << x0 << "," << y0;
        }
    }
}

TEST(GPlutFrame, RowsWithGapsAreReadAndWrittenThroughCopies) {
  // Every other column of a larger array as source and as destination gives
  // what contiguous operands give; the columns between stay as they were.
  const Maker makers[] = {GPmakeReSizeLutOffsetNNNode, GPmakeReSizeLutOffsetBLNode,
                          GPmakeReSizeLutOffsetBLINode, GPmakeReSizeLutOffsetBCNode,
                          GPmakeReSizeLutOffsetCSNode};
  for (Maker mk : makers) {
    OwnedArray bigS(make(GP_C, {10, 4}));
    // 53 is odd, so these 40 values are all different modulo 256, and reading a skipped column
    // would give another sample.
    for (int64_t i = 0; i < 40; ++i) put(bigS, i, (i * 53) % 256);
    OwnedArray src(everyOtherColumn(bigS, 4));  // 5 x 4
    OwnedArray flat(make(GP_C, {5, 4}));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) put(flat, y * 5 + x, get(bigS, y * 10 + 2 * x));
    OwnedArray lut(makeLut(GP_L, 300));
    OwnedArray r(Record::corners(7, 0, 0, 4, 3).array());
    OwnedArray want(make(GP_L, {7, 6}));
    ASSERT_EQ(evalInto(want, mk(lut, flat, r)), 0);
    OwnedArray bigD(make(GP_L, {14, 6}));
    fillAll(bigD, kCanary);
    OwnedArray dst(everyOtherColumn(bigD, 6));  // 7 x 6
    ASSERT_EQ(evalInto(dst, mk(lut, src, r)), 0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 14; ++x)
        ASSERT_EQ(get(bigD, y * 14 + x), x % 2 ? kCanary : get(want, y * 7 + x / 2)) << x << "," << y;
  }
}

TEST(GPlutBLI, WorkedExamples) {
  struct Case {
    int st, sw, sh, dw, dh;
    std::vector<int> src;
    int32_t off;
    int lutLen;
    Record rec;
    std::vector<int> want;
  };
  std::vector<int> tens;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) tens.push_back(10 * r + c);
  // In the second case the sample -100 becomes (2 - 400) / 4 = -99 by cutting toward zero, and
  // offset 200 makes it index 101. The fifth case asks for the middle 2 x 2 pixels of the fourth
  // and must repeat its 39 41 64 66. In the last one, row 1 blends samples 30 and 40 in the ratio
  // 2 to 1, so (2 * 30 + 40) / 3 rounds to 33.
  const Case cases[] = {
      {GP_C, 2, 2, 4, 4, {0, 100, 200, 50}, 0, 256, Record::corners(0, 0, 0, 1, 1),
       {0, 0, 50, 100, 0, 0, 50, 100, 100, 100, 88, 75, 200, 200, 125, 50}},
      {GP_c, 2, 2, 4, 1, {-100, 100, -50, 50}, 200, 1000, Record::sized(200, 0, 0, 4, 4),
       {101, 101, 200, 300}},
      {GP_C, 4, 4, 2, 2, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}, 0,
       256, Record::corners(0, 0, 0, 3, 3), {50, 70, 130, 150}},
      {GP_C, 10, 10, 4, 4, tens, 0, 256, Record::sized(0, 0, 0, 4, 4),
       {11, 14, 16, 19, 36, 39, 41, 44, 61, 64, 66, 69, 86, 89, 91, 94}},
      {GP_C, 10, 10, 2, 2, tens, 0, 256, Record::sized(0, 1, 1, 4, 4), {39, 41, 64, 66}},
      {GP_C, 2, 10, 6, 3, {0, 0, 10, 10, 20, 20, 30, 30, 40, 40, 50, 50, 60, 60, 70, 70, 80, 80, 90, 90},
       0, 256, Record::sized(0, 0, 0, 6, 3),
       {0, 0, 0, 0, 0, 0, 33, 33, 33, 33, 33, 33, 67, 67, 67, 67, 67, 67}},
  };
  for (const Case& c : cases) {
    OwnedArray src(make(c.st, {c.sw, c.sh}));
    for (size_t i = 0; i < c.src.size(); ++i) put(src, int64_t(i), c.src[i]);
    OwnedArray lut(make(GP_L, {c.lutLen}));
    // Identity table in the wider type, so that indices above 255 remain visible.
    for (int i = 0; i < c.lutLen; ++i) put(lut, i, i);
    OwnedArray dst(make(GP_L, {c.dw, c.dh}));
    OwnedArray r(c.rec.array());
    ASSERT_EQ(evalInto(dst, GPmakeReSizeLutOffsetBLINode(lut, src, r)), 0);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(get(dst, int64_t(i)), c.want[i]) << i;
  }
}

TEST(GPlutBLI, PlainOperatorRoundsItsFirstRowAndColumnAndTakesOneSampleAxes) {
  // Worked rows, then every combination against the reference (the plain
  // rule differs from the record's only for negative sums), and the offset
  // operator with offset 0 and whole-source corners on unsigned sources.
  struct { int sw, dw; std::vector<int> src, want; } rows[] = {
      {3, 6, {10, 20, 30}, {10, 10, 15, 20, 25, 30}}, {2, 6, {0, 90}, {0, 0, 30, 60, 90, 90}}};
  OwnedArray id(make(GP_C, {256}));
  for (int i = 0; i < 256; ++i) put(id, i, i);
  for (auto& c : rows) {
    OwnedArray src(make(GP_C, {c.sw, 1}));
    for (int i = 0; i < c.sw; ++i) put(src, i, c.src[size_t(i)]);
    OwnedArray dst(make(GP_C, {c.dw, 1}));
    ASSERT_EQ(evalInto(dst, GPmakeReSizeLutBLINode(id, src)), 0);
    for (int i = 0; i < c.dw; ++i) EXPECT_EQ(get(dst, i), c.want[size_t(i)]);
  }
  OwnedArray sq(make(GP_C, {4, 4}));
  // Columns hold 10, 20, 30 and 40. The first bin takes three of them with mean 20, and the second
  // takes 40 alone.
  for (int i = 0; i < 16; ++i) put(sq, i, 10 * (i % 4 + 1));
  OwnedArray two(make(GP_C, {2, 2}));
  ASSERT_EQ(evalInto(two, GPmakeReSizeLutBLINode(id, sq)), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(get(two, i), i % 2 ? 40 : 20);
  // Takes the pixel position as it is, since the plain operator has neither window origin nor
  // offset.
  const Ref plainRef = [](const Framed& s, const Win& w, int x, int y) {
    return bliValue(s, w.FW, w.FH, x, y, true);
  };
  const int sizes[][4] = {{3, 2, 8, 5}, {9, 7, 4, 3}, {5, 5, 9, 9}, {1, 4, 5, 6}, {4, 1, 7, 3},
                          {6, 5, 1, 2}, {6, 5, 2, 1}, {4, 2, 2, 4}};
  for (auto& z : sizes) {
    expectAllTypes(plain(GPmakeReSizeLutBLINode), nullptr, z[0], z[1], z[2], z[3], 65536, plainRef);
    const Record whole = Record::corners(0, 0, 0, z[0] - 1, z[1] - 1);
    // The offset operator is run only on sizes it accepts: at least two samples on both axes and,
    // when both shrink, at least two bins on both. The plain operator has just been run on all of
    // the sizes.
    if (z[0] > 1 && z[1] > 1 && !((z[2] < z[0] && z[3] < z[1]) && (z[2] < 2 || z[3] < 2)))
      expectAllTypes(withRecord(GPmakeReSizeLutOffsetBLINode), &whole, z[0], z[1], z[2], z[3],
                     65536, bliRef);
  }
}

// The first two cases have a source one column wide or one row high; the third shrinks both axes
// and leaves one column. The plain operator accepts these same three sizes in the test above.
TEST(GPlutBLI, OneSampleAxesAndOneBinReductionsAreRefusedWithOffset) {
  struct { int sw, sh, dw, dh; } cases[] = {{1, 4, 5, 6}, {4, 1, 7, 3}, {6, 5, 1, 2}};
  for (auto& c : cases) {
    OwnedArray src(make(GP_S, {c.sw, c.sh}));
    OwnedArray lut(makeLut(GP_L, 10));
    Framed d(GP_L, c.dw, c.dh);
    fillAll(d.big, kCanary);
    OwnedArray r(Record::corners(0, 0, 0, c.sw - 1, c.sh - 1).array());
    EXPECT_EQ(evalInto(d.view, GPmakeReSizeLutOffsetBLINode(lut, src, r)), GP_E_SHAPE);
    EXPECT_TRUE(d.outsideIs(kCanary) && d.at(0, 0) == kCanary);
  }
}


// ---- bilinear -------------------------------------------------------------------

// Value of full-image pixel (X, Y), written from the formulas with the
// source read by (column, row).
double blValue(const Framed& s, int64_t FW, int64_t FH, int64_t X, int64_t Y) {
  // Finds the nearest sample n, its neighbour m on the side where the position lies, and the
  // distance wt, at most one half. From 4 to 8 samples the margin is 1, and i = 2 gives p = 0.5, n
  // = 1, m = 0 and wt = 0.5, so samples 10 and 20 blend to 15.
  auto axis = [](int64_t i, int64_t K, int64_t F, int64_t* n, int64_t* m, double* wt) {
    const int64_t margin = (F / K) / 2;
    // Positions inside the margin repeat sample 0 with weight zero; m still has to be a valid
    // index, and on a one-sample axis that is 0.
    if (i < margin) {
      *n = 0; *m = K > 1 ? 1 : 0; *wt = 0;
      return;
    }
    const double p = double(uint32_t((i - margin) * K)) / double(F);
    *n = int64_t(p + 0.5);
    const double r = p - double(*n);
    // At either end of the axis m falls back to n itself, so the blend returns the end sample
    // whatever the weight is.
    if (r > 0) {
      *m = *n < K - 1 ? *n + 1 : *n; *wt = r;
    } else {
      *m = *n > 0 ? *n - 1 : *n; *wt = -r;
    }
    if (*n > K - 1) *n = K - 1;
  };
  int64_t n, m, P, T;
  double wx, R;
  axis(X, s.w, FW, &n, &m, &wx);
  axis(Y, s.h, FH, &P, &T, &R);
  auto h = [&](int64_t r) {
    const double a = s.at(int(n), int(r)), b = s.at(int(m), int(r));
    return a + (b - a) * wx;
  };
  const double h0 = h(P);
  // A zero vertical weight returns the first row's value and leaves the second row unread.
  return R == 0 ? h0 : h0 + (h(T) - h0) * R;
}

int64_t blRef(const Framed& s, const Win& w, int x, int y) {
  // The offset joins the sum before the cut to an integer. A value of -3 with offset 10 gives 7.5
  // and so index 7, where the cubic operator, which cuts first, gives 8.
  return int64_t((blValue(s, w.FW, w.FH, w.X0 + x, w.Y0 + y) + 0.5) + double(w.off));
}

TEST(GPlutBL, EveryTypeWithOffsetCornersAndSizeIntoViews) {
  std::vector<Shape> shapes = offsetShapes();
  shapes.push_back({1, 4, 5, 6, Record::corners(0, 0, 0, 0, 3)});   // one column
  // Starting at row 7 of 17, the window leaves out the two repeated rows at the top, so positions
  // must come from the full image and not from the window.
  shapes.push_back({6, 4, 3, 10, Record::sized(-7, 0, 7, 3, 17)}); // window below the margin
  for (const Shape& c : shapes)
    expectAllTypes(withRecord(GPmakeReSizeLutOffsetBLNode), &c.rec, c.sw, c.sh, c.dw, c.dh, 900,
                   blRef);
}

TEST(GPlutBL, PlainOperatorEqualsOffsetZeroOverTheWholeSource) {
  // The last two sizes have a single column and a single row as source, which this resizer accepts
  // with and without a record.
  const int sizes[][4] = {{3, 2, 8, 5}, {9, 7, 4, 3}, {1, 3, 4, 7}, {4, 1, 9, 2}};
  for (auto& z : sizes) {
    expectAllTypes(plain(GPmakeReSizeLutBLNode), nullptr, z[0], z[1], z[2], z[3], 65536, blRef);
    const Record whole = Record::corners(0, 0, 0, z[0] - 1, z[1] - 1);
    expectAllTypes(withRecord(GPmakeReSizeLutOffsetBLNode), &whole, z[0], z[1], z[2], z[3], 65536,
                   blRef);
  }
}

TEST(GPlutBL, WorkedExamples) {
  // In the fifth case 4 samples shrink to 2 by picking samples 0 and 2; nothing is averaged. In
  // the seventh the halfway value 99.5 becomes 100 before it counts, so the third pixel is 1100.
  struct { int sw, sh, dw, dh; std::vector<int> src; int32_t off; std::vector<int> want; } cases[] = {
      {4, 1, 8, 1, {10, 20, 30, 40}, 0, {10, 10, 15, 20, 25, 30, 35, 40}},
      {1, 2, 1, 4, {0, 100}, 0, {0, 0, 50, 100}},
      {3, 1, 6, 1, {10, 20, 30}, 0, {10, 10, 15, 20, 25, 30}},
      {2, 1, 6, 1, {0, 90}, 0, {0, 0, 30, 60, 90, 90}},
      {4, 1, 2, 1, {1, 2, 3, 4}, 0, {1, 3}},
      {2, 1, 4, 1, {2, 3}, 0, {2, 2, 3, 3}},      // 2.5 rounds up to 3
      {2, 1, 4, 1, {100, 99}, 1000, {1100, 1100, 1100, 1099}},
      {2, 1, 4, 1, {-2, -1}, 0, {0, 0, 0, 0}},    // -1.5 + 0.5 truncates to -1: entry 0
  };
  OwnedArray lut(make(GP_L, {4096}));
  for (int i = 0; i < 4096; ++i) put(lut, i, i);
  for (auto& c : cases) {
    OwnedArray src(make(GP_s, {c.sw, c.sh}));
    for (size_t i = 0; i < c.src.size(); ++i) put(src, int64_t(i), c.src[i]);
    OwnedArray dst(make(GP_L, {c.dw, c.dh}));
    OwnedArray r(Record::corners(c.off, 0, 0, c.sw - 1, c.sh - 1).array());
    ASSERT_EQ(evalInto(dst, GPmakeReSizeLutOffsetBLNode(lut, src, r)), 0);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(get(dst, int64_t(i)), c.want[i]) << i;
  }
}


// ---- cubic ----------------------------------------------------------------------

void cubicTable(int64_t F, int64_t K, std::vector<int64_t>& idx, std::vector<double>& fr) {
  // Same layout as posTable, with the fraction kept as a double and no limit on its steps. From 4
  // to 8 samples, k = 2 gives sample 0 with fraction 0.5.
  const int64_t h = (F / K) / 2;
  for (int64_t k = 0; k < F; ++k) {
    const int64_t s = k < h ? 0 : (k - h) * K;
    idx.push_back(s / F);
    fr.push_back(k < h ? 0.0 : double(s % F) / double(F));
  }
  // Positions on the last sample become fraction 1 of the interval before it, so idx + 1 can be
  // read. This needs at least two samples on the axis.
  for (int64_t k = F - 1; k >= 0 && idx[size_t(k)] == K - 1; --k) {
    idx[size_t(k)] = K - 2;
    fr[size_t(k)] = 1.0;
  }
}

int64_t bcRef(const Framed& s, const Win& w, int x, int y) {
  // Takes row before column, the reverse of at, to match the row-first derivative helpers below.
  auto f = [&](int64_t r, int64_t c) { return int64_t(s.at(int(c), int(r))); };
  auto d = [](int64_t a, int64_t b, int64_t c, int64_t i, int64_t n) -> double {
    // a, b, c: samples at i - 1, i, i + 1 along an axis of n
    if (i == 0) return double(c - b);
    if (i == n - 1) return double(b - a);
    // Inside the axis the slope is half the distance between the two neighbours, rounded down to
    // an integer: -3 gives -((3 + 1) / 2) = -2, where a plain division would give -1.
    const int64_t diff = c - a;
    return double(diff >= 0 ? diff / 2 : -((-diff + 1) / 2));  // floor of half
  };
  auto fx = [&](int64_t r, int64_t c) {
    // The zeros passed for neighbours outside the image are not used, since d takes one-sided
    // differences at both ends.
    return d(c > 0 ? f(r, c - 1) : 0, f(r, c), c < s.w - 1 ? f(r, c + 1) : 0, c, s.w);
  };
  auto fy = [&](int64_t r, int64_t c) {
    return d(r > 0 ? f(r - 1, c) : 0, f(r, c), r < s.h - 1 ? f(r + 1, c) : 0, r, s.h);
  };
  auto fxy = [&](int64_t r, int64_t c) {
    // The mixed derivative is the x difference of fy. Its half is kept as a fraction and not
    // rounded down as in d.
    if (c == 0) return fy(r, 1) - fy(r, 0);
    if (c == s.w - 1) return fy(r, c) - fy(r, c - 1);
    return (fy(r, c + 1) - fy(r, c - 1)) * 0.5;
  };
  std::vector<int64_t> ci, ri;
  std::vector<double> cf, rf;
  cubicTable(w.FW, s.w, ci, cf);
  cubicTable(w.FH, s.h, ri, rf);
  const int64_t ix = ci[size_t(w.X0 + x)], T = ri[size_t(w.Y0 + y)], B = T + 1;
  const double sx = cf[size_t(w.X0 + x)], t = rf[size_t(w.Y0 + y)];
  // Top and bottom x-polynomials, each blended down by a Hermite cubic in t.
  auto herm = [&](double a, double b, double da, double db) {
    // The cubic that has value a and slope da at t = 0, and value b and slope db at t = 1.
    const double c2 = 3 * (b - a) - 2 * da - db, c3 = 2 * (a - b) + da + db;
    return ((a + t * da) + t * t * c2) + t * (t * t) * c3;
  };
  const double p00 = f(T, ix), p10 = f(T, ix + 1), p01 = f(B, ix), p11 = f(B, ix + 1);
  const double Z0 = herm(p00, p01, fy(T, ix), fy(B, ix));
  const double Z1 = herm(fx(T, ix), fx(B, ix), fxy(T, ix), fxy(B, ix));
  // g and e are the square and cube coefficients of the x-polynomial on row T, and G and E those
  // on row B; the names ending in y hold their derivatives along y. Each coefficient is blended
  // between the two rows by herm before the polynomial is evaluated at sx.
  const double g = 3 * (p10 - p00) - 2 * fx(T, ix) - fx(T, ix + 1);
  const double gy = 3 * (fy(T, ix + 1) - fy(T, ix)) - 2 * fxy(T, ix) - fxy(T, ix + 1);
  const double G = 3 * (p11 - p01) - 2 * fx(B, ix) - fx(B, ix + 1);
  const double Gy = 3 * (fy(B, ix + 1) - fy(B, ix)) - 2 * fxy(B, ix) - fxy(B, ix + 1);
  const double e = 2 * (p00 - p10) + fx(T, ix) + fx(T, ix + 1);
  const double ey = 2 * (fy(T, ix) - fy(T, ix + 1)) + fxy(T, ix + 1) + fxy(T, ix);
  const double E = 2 * (p01 - p11) + fx(B, ix) + fx(B, ix + 1);
  const double Ey = 2 * (fy(B, ix) - fy(B, ix + 1)) + fxy(B, ix + 1) + fxy(B, ix);
  const double Z2 = herm(g, G, gy, Gy), Z3 = herm(e, E, ey, Ey);
  // The order of the additions is fixed by the brackets: a double sum that ends just below a whole
  // number would be cut to the entry before it.
  const double v = ((Z0 + Z1 * sx) + Z2 * (sx * sx)) + Z3 * (sx * sx * sx);
  // Here the cut comes before the offset: -3 + 0.5 is cut to -2, and offset 10 then gives index 8.
  return int64_t(v + 0.5) + w.off;
}

TEST(GPlutBC, EveryTypeWithOffsetCornersAndSizeIntoViews) {
  std::vector<Shape> shapes = offsetShapes();
  shapes.pop_back();  // one row: refused
  shapes.push_back({4, 4, 5, 6, Record::sized(-3, 2, 1, 12, 12)});  // shared tables
  for (const Shape& c : shapes)
    expectAllTypes(withRecord(GPmakeReSizeLutOffsetBCNode), &c.rec, c.sw, c.sh, c.dw, c.dh, 900,
                   bcRef);
}

TEST(GPlutBC, WorkedRowsAndRounding) {
  struct { int st, sw, sh, fw, fh; std::vector<int> src; int32_t off; std::vector<int> want; } cases[] = {
      {GP_C, 4, 2, 8, 2, {0, 10, 20, 30, 0, 10, 20, 30}, 0,
       {0, 0, 5, 10, 15, 20, 25, 30, 0, 0, 5, 10, 15, 20, 25, 30}},
      {GP_C, 2, 2, 6, 1, {0, 50, 0, 50}, 0, {0, 0, 17, 33, 50, 50}},
      // Same size: samples through the LUT; -3 gives entry -2 + offset.
      {GP_s, 3, 2, 3, 2, {-3, 5, 100, 7, -1, 0}, 10, {8, 15, 110, 17, 10, 10}},
  };
  OwnedArray lut(make(GP_L, {4096}));
  for (int i = 0; i < 4096; ++i) put(lut, i, i);
  for (auto& c : cases) {
    OwnedArray src(make(c.st, {c.sw, c.sh}));
    for (size_t i = 0; i < c.src.size(); ++i) put(src, int64_t(i), c.src[i]);
    // The height comes from the wanted values because the record's zoomed height is given apart
    // from it.
    const int dh = int(c.want.size()) / c.fw;
    OwnedArray dst(make(GP_L, {c.fw, dh}));
    OwnedArray r(Record::sized(c.off, 0, 0, c.fw, c.fh).array());
    ASSERT_EQ(evalInto(dst, GPmakeReSizeLutOffsetBCNode(lut, src, r)), 0);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(get(dst, int64_t(i)), c.want[i]) << i;
  }
}


// ---- cubic spline ---------------------------------------------------------------

// Second derivatives of a natural spline by the 1-4-1 elimination: factors
// and results stored in float when rowPlane, else in double.
std::vector<double> naturalM(const std::vector<double>& y, double K, bool rowPlane) {
  // Forward elimination fills e and r, and back substitution then gives M, with zero at both ends.
  // For samples 0 60 0 and K = -1.5, e[1] is -0.25 and r[1] is -0.25 * 180 = -45, which is also
  // M[1]. At least two samples are needed; with exactly two, both loops are empty and the curve is
  // a straight line.
  const size_t L = y.size();
  std::vector<double> e(L, 0.0), r(L, 0.0);
  // Applied to e and M, while r stays in double. The float rounding has to be repeated here
  // because the result is cut to an integer, where a tiny difference can choose another entry.
  auto keep = [&](double x) { return rowPlane ? double(float(x)) : x; };
  for (size_t j = 1; j + 1 < L; ++j) {
    e[j] = keep(-1.0 / (e[j - 1] + 4.0));
    r[j] = e[j] * (K * ((y[j - 1] + y[j + 1]) - 2 * y[j]) + r[j - 1]);
  }
  std::vector<double> M(L, 0.0);
  M[L - 2] = keep(r[L - 2]);
  for (size_t j = L - 2; j-- > 0;) M[j] = keep(e[j] * M[j + 1] + r[j]);
  M[L - 1] = 0;
  return M;
}

int64_t csRef(const Framed& s, const Win& w, int x, int y) {
  const double Ex = double(w.FW) / s.w, Ey = double(w.FH) / s.h;
  const double Fx = Ex * Ex / 6, Fy = Ey * Ey / 6;
  // a is the interval, held within 0..L-2, and sw and tw are the weights of its two ends.
  // Positions before the first sample are not clamped, so the curve runs on outward: in the row 10
  // 20 30 40 enlarged to 8, the first pixel has P = -1, weights 1.5 and -0.5, and value 5.
  auto pos = [](int64_t P, double E, int64_t L, int64_t* a, double* sw, double* tw) {
    *a = int64_t(double(P) * (1.0 / E));
    if (*a >= L - 1) *a = L - 2;
    else if (P < 0) *a = 0;
    *sw = ((*a + 1) * E - double(P)) * (1.0 / E);
    *tw = (double(P) - *a * E) * (1.0 / E);
  };
  int64_t a, b;
  double sx, tx, sy, ty;
  // The shift by half the whole zoom factor can make the position negative for the first pixels.
  pos(w.X0 + x - (w.FW / s.w) / 2, Ex, s.w, &a, &sx, &tx);
  pos(w.Y0 + y - (w.FH / s.h) / 2, Ey, s.h, &b, &sy, &ty);
  std::vector<double> v;
  // Each source row is solved on its own and evaluated at the wanted column; the values collected
  // in v then form the vertical spline, solved in double. With samples 0 60 0 at double width, the
  // point midway between the first two is 30 + 45 * 0.375 * 4 / 6 = 41.25.
  for (int k = 0; k < s.h; ++k) {
    std::vector<double> row;
    for (int c = 0; c < s.w; ++c) row.push_back(s.at(c, k));
    const std::vector<double> M = naturalM(row, -1.0 / Fx, true);
    v.push_back((M[size_t(a + 1)] * (tx * tx * tx - tx) + M[size_t(a)] * (sx * sx * sx - sx)) * Fx +
                row[size_t(a)] * sx + row[size_t(a + 1)] * tx);
  }
  const std::vector<double> W = naturalM(v, -1.0 / Fy, false);
  const double val = (W[size_t(b + 1)] * (ty * ty * ty - ty) + W[size_t(b)] * (sy * sy * sy - sy)) * Fy +
                     v[size_t(b + 1)] * ty + v[size_t(b)] * sy;
  // No half is added before the cut, so 41.25 gives 41 and a value just under 7 gives 6. The
  // offset wraps in 32 bits as in bliRef.
  return int64_t(int32_t(uint32_t(int64_t(val)) + uint32_t(w.off)));
}

TEST(GPlutCS, EveryTypeWithOffsetCornersAndSizeIntoViews) {
  std::vector<Shape> shapes = offsetShapes();
  shapes.pop_back();  // one row: refused
  // With two samples on both axes the second derivatives are zero, which leaves linear
  // interpolation through the same code.
  shapes.push_back({2, 2, 7, 5, Record::sized(4, 1, 2, 9, 9)});  // no interior knots
  for (const Shape& c : shapes)
    expectAllTypes(withRecord(GPmakeReSizeLutOffsetCSNode), &c.rec, c.sw, c.sh, c.dw, c.dh, 900,
                   csRef);
}

TEST(GPlutCS, WorkedRowsTruncationAndConstantImage) {
  // In the first case the curve would continue to about -41 at the left edge, and the lookup takes
  // entry 0 for it.
  struct { int sw, sh, dw, dh; std::vector<int> src; std::vector<int> want; } cases[] = {
      {3, 2, 6, 2, {0, 60, 0, 0, 60, 0}, {0, 0, 41, 60, 41, 0, 0, 0, 41, 60, 41, 0}},
      {4, 2, 8, 1, {10, 20, 30, 40, 10, 20, 30, 40}, {5, 10, 15, 20, 25, 30, 35, 40}},
  };
  OwnedArray lut(make(GP_C, {256}));
  for (int i = 0; i < 256; ++i) put(lut, i, i);
  for (auto& c : cases) {
    OwnedArray src(make(GP_C, {c.sw, c.sh}));
    for (size_t i = 0; i < c.src.size(); ++i) put(src, int64_t(i), c.src[i]);
    OwnedArray dst(make(GP_C, {c.dw, c.dh}));
    // The zoomed height 2 equals the source's height, so rows fall on knots and the wanted values
    // depend on the horizontal spline alone.
    OwnedArray r(Record::sized(0, 0, 0, c.dw, 2).array());
    ASSERT_EQ(evalInto(dst, GPmakeReSizeLutOffsetCSNode(lut, src, r)), 0);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(get(dst, int64_t(i)), c.want[i]) << i;
  }
  // A constant 7 zoomed 3x: entry 7 only where row and column fall on knots.
  OwnedArray seven(make(GP_C, {3, 3}));
  fillAll(seven, 7);
  OwnedArray big(make(GP_C, {9, 9}));
  OwnedArray r(Record::corners(0, 0, 0, 2, 2).array());
  ASSERT_EQ(evalInto(big, GPmakeReSizeLutOffsetCSNode(lut, seven, r)), 0);
  int sevens = 0;
  for (int i = 0; i < 81; ++i) {
    // Between knots the two weights are rounded separately, so the value can end slightly below 7
    // and is then cut to 6.
    EXPECT_TRUE(get(big, i) == 7 || get(big, i) == 6);
    sevens += get(big, i) == 7;
  }
  EXPECT_EQ(sevens, 9);
}

TEST(GPlutCS, OneSampleAxesAreRefusedByTheCubicResizers) {
  // Both resizers work on an interval between two neighbouring samples, which an axis of one
  // sample does not have. The refusal must leave the whole parent at the canary.
  const Maker makers[] = {GPmakeReSizeLutOffsetCSNode, GPmakeReSizeLutOffsetBCNode};
  struct { int sw, sh, dw, dh; } cases[] = {{1, 4, 5, 6}, {4, 1, 7, 3}};
  for (Maker mk : makers)
    for (auto& c : cases) {
      OwnedArray src(make(GP_S, {c.sw, c.sh}));
      OwnedArray lut(makeLut(GP_L, 10));
      Framed d(GP_L, c.dw, c.dh);
      fillAll(d.big, kCanary);
      OwnedArray r(Record::corners(0, 0, 0, c.sw - 1, c.sh - 1).array());
      EXPECT_EQ(evalInto(d.view, mk(lut, src, r)), GP_E_SHAPE);
      for (int64_t i = 0; i < d.big->ElementCount(); ++i) ASSERT_EQ(get(d.big, i), kCanary);
    }
}

}  // namespace
