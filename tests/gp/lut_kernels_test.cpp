// LUT resizers and the lookup with offset, against references of their
// formulas on every type combination, into views of larger arrays.
#include <gtest/gtest.h>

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
  for (int lt : kLutTypes)
    for (int st : kSrcTypes)
      for (int dt : kLutTypes) {
        SCOPED_TRACE(testing::Message() << "lut " << lt << " src " << st << " dst " << dt << " "
                                        << sw << "x" << sh << "->" << dw << "x" << dh);
        Framed s(st, sw, sh);
        fillPattern(s, st);
        Framed d(dt, dw, dh, 1, 2, 2, 3);
        fillAll(d.big, kCanary);
        GParray* lut = makeLut(lt, n);
        GParray* r = rec ? rec->array() : nullptr;
        ASSERT_EQ(evalInto(d.view, build(lut, s.view, r)), 0);
        const Win w = rec ? winOf(*rec, sw, sh, dw, dh) : Win{dw, dh, 0, 0, 0};
        int bad = 0;
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x)
            if (d.at(x, y) != lookup(lt, dt, n, ref(s, w, x, y)) && ++bad < 4)
              ADD_FAILURE() << "at " << x << "," << y << ": " << d.at(x, y) << " vs "
                            << lookup(lt, dt, n, ref(s, w, x, y));
        EXPECT_TRUE(d.outsideIs(kCanary));
        delete lut;
        delete r;
      }
}

Build withRecord(Maker mk) {
  return [mk](GParray* lut, GParray* src, GParray* rec) { return mk(lut, src, rec); };
}
Build plain(Maker2 mk) {
  return [mk](GParray* lut, GParray* src, GParray*) { return mk(lut, src); };
}

int64_t nnRef(const Framed& s, const Win& w, int x, int y) {
  const int64_t col = (w.X0 + x) * s.w / w.FW, row = (w.Y0 + y) * s.h / w.FH;
  return int64_t(s.at(int(col), int(row))) + w.off;
}

// Size and window cases shared by the offset operators.
struct Shape {
  int sw, sh, dw, dh;
  Record rec;
};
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

TEST(GPlutNN, EveryTypeWithOffsetCornersAndSizeIntoViews) {
  for (const Shape& c : offsetShapes())
    expectAllTypes(withRecord(GPmakeReSizeLutOffsetNNNode), &c.rec, c.sw, c.sh, c.dw, c.dh, 700,
                   nnRef);
}

TEST(GPlutNN, PlainOperatorEqualsOffsetZeroOverTheWholeSource) {
  const int sizes[][4] = {{3, 2, 8, 5}, {8, 7, 3, 2}, {5, 5, 5, 9}};
  for (auto& z : sizes) {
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
    GParray* src = make(GP_C, {c.sw, 1});
    for (int i = 0; i < c.sw; ++i) put(src, i, c.src[size_t(i)]);
    GParray* lut = make(GP_C, {256});
    for (int i = 0; i < 256; ++i) put(lut, i, i);
    GParray* dst = make(GP_C, {c.dw, 1});
    GParray* r = c.rec.array();
    ASSERT_EQ(evalInto(dst, GPmakeReSizeLutOffsetNNNode(lut, src, r)), 0);
    for (int i = 0; i < c.dw; ++i) EXPECT_EQ(get(dst, i), c.want[size_t(i)]) << i;
    delete src; delete lut; delete dst; delete r;
  }
}

// Refused records and operands leave the destination as it was.
TEST(GPlutFrame, RefusalsLeaveTheDestinationUntouched) {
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
  const Maker makers[] = {GPmakeReSizeLutOffsetNNNode, GPmakeReSizeLutOffsetBLNode,
                          GPmakeReSizeLutOffsetBLINode, GPmakeReSizeLutOffsetBCNode,
                          GPmakeReSizeLutOffsetCSNode};
  for (Maker mk : makers)
    for (auto& c : cases) {
      SCOPED_TRACE(c.what);
      GParray* src = c.status == GP_E_DIMS ? make(GP_S, {c.sw, c.sh, 2}) : make(GP_S, {c.sw, c.sh});
      GParray* lut = c.lutDims == 1 ? make(GP_L, {c.lutLen}) : make(GP_L, {c.lutLen, 2});
      Framed d(GP_L, c.dw, c.dh);
      fillAll(d.big, kCanary);
      GParray* r = c.rec.array();
      const int st = evalInto(d.view, mk(lut, src, r));
      if (st != GP_E_NOMETHOD) {
        EXPECT_EQ(st, c.status);
      }
      for (int64_t i = 0; i < d.big->ElementCount(); ++i) ASSERT_EQ(get(d.big, i), kCanary);
      delete src; delete lut; delete r;
    }
}

TEST(GPlutFrame, LutEntriesConvertAndAScalarLutServesEveryPixel) {
  // L entry 300 into C keeps 44; C entry 255 into L stays 255; a LUT without
  // dimensions is one entry.
  GParray* src = make(GP_C, {2, 2});
  GParray* rec = Record::corners(0, 0, 0, 1, 1).array();
  GParray* lutL = make(GP_L, {1});
  put(lutL, 0, 300);
  GParray* dC = make(GP_C, {3, 3});
  ASSERT_EQ(evalInto(dC, GPmakeReSizeLutOffsetNNNode(lutL, src, rec)), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(get(dC, i), 44);
  GParray* scalar = new GParray(0, nullptr, GP_C);
  dataOf(scalar);
  put(scalar, 0, 255);
  GParray* dL = make(GP_L, {3, 3});
  ASSERT_EQ(evalInto(dL, GPmakeReSizeLutOffsetNNNode(scalar, src, rec)), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(get(dL, i), 255);
  // A one-dimensional source takes only a LUT without dimensions.
  GParray* row = make(GP_C, {4});
  GParray* lut1 = makeLut(GP_C, 256);
  GParray* d1 = make(GP_C, {8});
  GParray* rec1 = Record::corners(0, 0, 0, 3, 0).array();
  EXPECT_EQ(evalInto(d1, GPmakeReSizeLutOffsetNNNode(lut1, row, rec1)), GP_E_SHAPE);
  EXPECT_EQ(evalInto(d1, GPmakeReSizeLutOffsetNNNode(scalar, row, rec1)), 0);
  delete src; delete rec; delete lutL; delete dC; delete scalar; delete dL;
  delete row; delete lut1; delete d1; delete rec1;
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
          GParray* tab = make(tt, {n});
          for (int i = 0; i < n; ++i) put(tab, i, wrapTo(tt, int64_t(entry(GP_L, i))));
          GParray* o = make(GP_l, {1});
          put(o, 0, off);
          ASSERT_EQ(evalInto(d.view, GPnodeLookupTableOffset(GPnewDataNode(s.view),
                                                             GPnewDataNode(tab), GPnewDataNode(o))),
                    0);
          for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
              int64_t i = int64_t(s.at(x, y)) + off;
              i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
              ASSERT_EQ(d.at(x, y), wrapTo(dt, int64_t(wrapTo(tt, int64_t(entry(GP_L, i))))));
            }
          EXPECT_TRUE(d.outsideIs(kCanary));
          delete tab;
          delete o;
        }
}

TEST(GPlookupOffset, WorkedIndicesAndRefusals) {
  struct { int st; double v; int32_t off; int64_t want; } cases[] = {
      {GP_S, 5000, 0, 4095},   {GP_s, -1024, 1024, 0},  {GP_s, -1025, 1024, 0},
      {GP_S, 4000, 95, 4095},  {GP_S, 4000, 96, 4095},  {GP_S, 4000, 94, 4094},
      {GP_c, -1, 10, 9},       {GP_C, 255, 10, 265},    {GP_s, 32767, 2147483647, 0},
  };
  GParray* tab = make(GP_L, {4096});
  for (int i = 0; i < 4096; ++i) put(tab, i, 10 * i + 1);
  for (auto& c : cases) {
    GParray* src = make(c.st, {1});
    put(src, 0, c.v);
    GParray* o = make(GP_l, {1});
    put(o, 0, c.off);
    GParray* d = make(GP_L, {1});
    ASSERT_EQ(evalInto(d, GPnodeLookupTableOffset(GPnewDataNode(src), GPnewDataNode(tab),
                                                   GPnewDataNode(o))), 0);
    EXPECT_EQ(get(d, 0), 10 * c.want + 1) << c.v << " + " << c.off;
    delete src; delete o; delete d;
  }
  // 70000 keeps 112 in C and 4464 in S.
  GParray* big = make(GP_L, {1});
  put(big, 0, 70000);
  GParray* s1 = make(GP_C, {2});
  GParray* o = make(GP_l, {1});
  for (int dt : {GP_C, GP_S}) {
    GParray* d = make(dt, {2});
    ASSERT_EQ(evalInto(d, GPnodeLookupTableOffset(GPnewDataNode(s1), GPnewDataNode(big),
                                                   GPnewDataNode(o))), 0);
    EXPECT_EQ(get(d, 1), dt == GP_C ? 112 : 4464);
    delete d;
  }
  // Another shape, an empty table, an empty offset: refused, nothing written.
  GParray* empty = make(GP_L, {0});
  GParray* noOff = make(GP_l, {0});
  struct { GParray* table; GParray* off; int dlen; } bad[] = {
      {tab, o, 3}, {empty, o, 2}, {tab, noOff, 2}};
  for (auto& b : bad) {
    GParray* d = make(GP_C, {b.dlen});
    fillAll(d, kCanary);
    EXPECT_EQ(evalInto(d, GPnodeLookupTableOffset(GPnewDataNode(s1), GPnewDataNode(b.table),
                                                   GPnewDataNode(b.off))), GP_E_SHAPE);
    for (int i = 0; i < b.dlen; ++i) EXPECT_EQ(get(d, i), kCanary);
    delete d;
  }
  delete tab; delete big; delete s1; delete o; delete empty; delete noOff;
}

}  // namespace
