// GPreSizeLut and GPlookupTableWithOffset on objects: the operator and the
// record each call chooses, and refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <vector>

#include "gp/GPresizeLut.h"
#include "gp_object_util.h"
#include "lut_util.h"

using namespace gpl;

namespace {

// Checks GPreSizeLut and GPlookupTableWithOffset by comparing their output with a directly
// evaluated operator node. The helpers build small points, patterned images and lookup tables. A
// test passes these to the object-level call, then has direct() run the operator it expects on the
// same arrays, and the two flattened results must be equal. Refused calls are checked by their
// status and by a destination prefilled with a canary value.
class GPresizeLut : public ObjectTest {};

// Serves as upper-left corner, lower-right corner or zoomed size alike, since all three are passed
// as two-value vectors. The caller owns the returned object.
GPobject* point(int x, int y) {
  GPobject* o = object(GP_KIND_VECTOR, GP_l, {2}, false);
  put(o->array, 0, x);
  put(o->array, 1, y);
  return o;
}

// The first dimension runs fastest: with w = 6, element 8 gets the pattern of column 2, row 1.
GPobject* patterned(int type, int w, int h) {
  GPobject* o = object(GP_KIND_IMAGE, type, {w, h}, false);
  for (int64_t i = 0; i < int64_t(w) * h; ++i) put(o->array, i, pattern(type, int(i % w), int(i / w)));
  return o;
}

GPobject* lutObject(int type, int n) {
  GPobject* o = object(GP_KIND_VECTOR, type, {n}, false);
  for (int i = 0; i < n; ++i) put(o->array, i, entry(type, i));
  return o;
}

// Flattening to double lets arrays of different element types be compared as plain vectors.
std::vector<double> values(GParray* a) {
  std::vector<double> v;
  for (int64_t i = 0; i < a->ElementCount(); ++i) v.push_back(get(a, i));
  return v;
}

// NN, BL and BLI take just the table and the source, the Off kinds also take the eight-value
// record, and Lookup takes a scalar offset instead.
enum Op { NN, BL, BLI, OffNN, OffBL, OffBLI, OffBC, OffCS, Lookup };

// What the named operator gives into a w x h array of the given type.
std::vector<double> direct(Op op, GParray* lut, GParray* src, const std::vector<int32_t>& q,
                           int type, int w, int h, int32_t offset) {
  OwnedArray d(make(type, {w, h}));
  OwnedArray r(make(GP_l, {8}));
  // q must hold at least eight values, because the index is unchecked. Operators without a record
  // still need a filler here.
  for (int i = 0; i < 8; ++i) put(r, i, q[size_t(i)]);
  GPdataNode* root = nullptr;
  switch (op) {
    case NN: root = GPmakeReSizeLutNNNode(lut, src); break;
    case BL: root = GPmakeReSizeLutBLNode(lut, src); break;
    case BLI: root = GPmakeReSizeLutBLINode(lut, src); break;
    case OffNN: root = GPmakeReSizeLutOffsetNNNode(lut, src, r); break;
    case OffBL: root = GPmakeReSizeLutOffsetBLNode(lut, src, r); break;
    case OffBLI: root = GPmakeReSizeLutOffsetBLINode(lut, src, r); break;
    case OffBC: root = GPmakeReSizeLutOffsetBCNode(lut, src, r); break;
    case OffCS: root = GPmakeReSizeLutOffsetCSNode(lut, src, r); break;
    // The source comes before the table here, the reverse of the resize makers. This is the one
    // case that reads the offset parameter; the Off kinds find theirs in the first record value.
    case Lookup: root = GPmakeLookupTableOffsetNode(src, lut, offset); break;
  }
  // A failed evaluation yields a single element holding the status, so comparing it with a
  // destination of several elements fails and prints that status.
  const int st = evalInto(d, root);
  std::vector<double> v = st ? std::vector<double>{double(st)} : values(d);
  return v;
}

TEST_F(GPresizeLut, ModeSizesOffsetAndCornersChooseTheOperator) {
  struct Case {
    const char* what;
    int srcType, sw, sh, lutLen, dw, dh, mode, offset;
    int ulx, uly;  // -1: no corner
    int lrx, lry;  // -1: size form when a corner is given
    int fw, fh;
    Op op;
    // Expected record: offset, x, y, x2, y2, size-form flag, zoomed width, zoomed height. Without
    // a corner the rectangle is the whole source with inclusive ends, so 5 x 4 gives 0, 0, 4, 3.
    // Left empty when the operator takes no record.
    std::vector<int32_t> q;
  };
  // Shrinking is judged against the zoomed size or the chosen rectangle, not the bare array sizes.
  // The first tile goes from 6 x 5 to a zoomed 14 x 11, so it stays bilinear although its
  // destination is only 4 x 3. The corner rectangle spans 2..5 by 1..3, which is 4 x 3, and so
  // enlarges into 8 x 6 despite the 9 x 8 source.
  const Case cases[] = {
      {"tile: corner, size, offset, mode 2", GP_S, 6, 5, 4096, 4, 3, 2, -1024, 3, 2, -1, -1, 14, 11,
       OffBL, {-1024, 3, 2, 0, 0, 1, 14, 11}},
      {"tile shrunk both ways", GP_S, 9, 8, 4096, 3, 2, 2, -1024, 1, 1, -1, -1, 5, 4, OffNN,
       {-1024, 1, 1, 0, 0, 1, 5, 4}},
      {"tile shrunk both ways, mode 34", GP_S, 9, 8, 4096, 3, 2, 34, -1024, 1, 1, -1, -1, 5, 4,
       OffBLI, {-1024, 1, 1, 0, 0, 1, 5, 4}},
      {"tile shrunk in width only", GP_S, 9, 4, 4096, 3, 2, 2, 5, 0, 1, -1, -1, 5, 7, OffBL,
       {5, 0, 1, 0, 0, 1, 5, 7}},
      {"covering LUT, no offset, no corner", GP_C, 5, 4, 256, 9, 7, 1, 0, -1, -1, 0, 0, 0, 0, BL,
       {}},
      {"LUT one short", GP_C, 5, 4, 255, 9, 7, 1, 0, -1, -1, 0, 0, 0, 0, OffBL,
       {0, 0, 0, 4, 3, 0, 0, 0}},
      {"16-bit source, 256 entries", GP_S, 5, 4, 256, 9, 7, 1, 0, -1, -1, 0, 0, 0, 0, OffBL,
       {0, 0, 0, 4, 3, 0, 0, 0}},
      {"mode 3 plain", GP_c, 5, 4, 256, 9, 7, 3, 0, -1, -1, 0, 0, 0, 0, BLI, {}},
      {"mode 0 plain", GP_C, 5, 4, 256, 9, 7, 0, 0, -1, -1, 0, 0, 0, 0, NN, {}},
      {"mode 9 plain", GP_C, 9, 8, 256, 5, 4, 9, 0, -1, -1, 0, 0, 0, 0, NN, {}},
      {"mode 0 with offset", GP_C, 5, 4, 256, 9, 7, 0, 3, -1, -1, 0, 0, 0, 0, OffNN,
       {3, 0, 0, 4, 3, 0, 0, 0}},
      {"mode 36 shrinking plain", GP_C, 9, 8, 256, 5, 4, 36, 0, -1, -1, 0, 0, 0, 0, BLI, {}},
      // A bit above the lowest five, as in GPreSize and GPcopy.
      {"mode -1 shrinking plain", GP_C, 9, 8, 256, 5, 4, -1, 0, -1, -1, 0, 0, 0, 0, BLI, {}},
      {"mode 4 covering LUT", GP_C, 5, 4, 256, 9, 7, 4, 0, -1, -1, 0, 0, 0, 0, OffBC,
       {0, 0, 0, 4, 3, 0, 0, 0}},
      {"mode 7", GP_C, 5, 4, 256, 9, 7, 7, 0, -1, -1, 0, 0, 0, 0, OffCS, {0, 0, 0, 4, 3, 0, 0, 0}},
      {"mode 5 shrinking: NN", GP_C, 9, 8, 256, 5, 4, 5, 2, -1, -1, 0, 0, 0, 0, OffNN,
       {2, 0, 0, 8, 7, 0, 0, 0}},
      {"corner rectangle", GP_C, 9, 8, 256, 8, 6, 1, 0, 2, 1, 5, 3, 0, 0, OffBL,
       {0, 2, 1, 5, 3, 0, 0, 0}},
      {"same size, no corner", GP_S, 5, 4, 256, 5, 4, 2, 7, -1, -1, 0, 0, 0, 0, Lookup, {}},
      {"same size, size object", GP_S, 5, 4, 256, 5, 4, 2, 7, 0, 0, -1, -1, 5, 4, OffNN,
       {7, 0, 0, 0, 0, 1, 5, 4}},
      // Both corners, the rectangle of the destination's size, a larger
      // source: the rectangle, not the whole source.
      {"same size rectangle", GP_C, 9, 8, 256, 3, 2, 1, 0, 4, 5, 6, 6, 0, 0, OffNN,
       {0, 4, 5, 6, 6, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int dt : kLutTypes) {
      // The table type always differs from the destination type, so each case also converts table
      // entries.
      OwnedObject lut(lutObject(dt == GP_C ? GP_L : GP_C, c.lutLen));
      OwnedObject src(patterned(c.srcType, c.sw, c.sh));
      OwnedObject dst(object(GP_KIND_IMAGE, dt, {c.dw, c.dh}, false));
      OwnedObject ul(c.ulx >= 0 ? point(c.ulx, c.uly) : nullptr);
      // With a corner present, exactly one of lower right and size is built, chosen by the sign of
      // lrx. Without a corner both stay null, whatever the table row holds.
      OwnedObject lr(c.ulx >= 0 && c.lrx >= 0 ? point(c.lrx, c.lry) : nullptr);
      OwnedObject sz(c.ulx >= 0 && c.lrx < 0 ? point(c.fw, c.fh) : nullptr);
      ASSERT_EQ(GPreSizeLut(lut, src, dst, ul, lr, sz, c.mode, c.offset), 0);
      const std::vector<double> want =
          direct(c.op, lut->array, src->array, c.q.empty() ? std::vector<int32_t>(8) : c.q, dt,
                 c.dw, c.dh, c.offset);
      EXPECT_EQ(values(dst->array), want);
    }
  }
}

TEST_F(GPresizeLut, RefusalsLeaveTheDestinationAndNoRecordBehind) {
  OwnedObject lut(lutObject(GP_L, 300));
  OwnedObject src(patterned(GP_S, 6, 5));
  OwnedObject wide(patterned(GP_l, 6, 5));
  OwnedObject dst(object(GP_KIND_IMAGE, GP_L, {8, 7}, false));
  fillAll(dst->array, kCanary);
  OwnedObject ul(point(1, 1));
  // As lower right, x = 7 lies beyond the 6-wide source. As upper left, paired with the point (1,
  // 1) as size, it starts the window outside a 1 x 1 zoomed image.
  OwnedObject bad(point(7, 0));
  OwnedObject noArray(GPnewObject(GP_KIND_IMAGE, "T"));
  OwnedObject oneValue(object(GP_KIND_VECTOR, GP_l, {1}));
  // The pointers are borrowed from the owners above, in the order table, source, upper left, lower
  // right, size.
  struct { const char* what; GPobject *l, *s, *u, *r, *z; int mode; int status; } cases[] = {
      {"no LUT", nullptr, src, nullptr, nullptr, nullptr, 2, GP_E_BADARG},
      {"no source", lut, nullptr, nullptr, nullptr, nullptr, 2, GP_E_BADARG},
      {"no array", lut, noArray, nullptr, nullptr, nullptr, 2, GP_E_OBJNOARRAY},
      {"32-bit source", lut, wide, nullptr, nullptr, nullptr, 2, GP_E_BADTYPE},
      {"corner without lower right or size", lut, src, ul, nullptr, nullptr, 2, GP_E_BADARG},
      {"corner of one value", lut, src, oneValue, nullptr, ul, 2, GP_E_BADARG},
      {"rectangle past the source", lut, src, ul, bad, nullptr, 2, GP_E_SHAPE},
      {"window past the zoomed image", lut, src, bad, nullptr, ul, 2, GP_E_SHAPE},
      {"window past the zoomed image, NN", lut, src, bad, nullptr, ul, 0, GP_E_SHAPE},
      {"window past the zoomed image, BLI", lut, src, bad, nullptr, ul, 3, GP_E_SHAPE},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GPreSizeLut(c.l, c.s, dst, c.u, c.r, c.z, c.mode, 0), c.status);
    // Checked after each call, so a stray write is reported under the case that caused it.
    for (int64_t i = 0; i < dst->array->ElementCount(); ++i) ASSERT_EQ(get(dst->array, i), kCanary);
  }
  EXPECT_EQ(GPreSizeLut(lut, src, nullptr, nullptr, nullptr, nullptr, 0, 0), GP_E_BADARG);
  // The lookup without resizing: another shape and a 32-bit source refused.
  EXPECT_EQ(GPlookupTableWithOffset(src, lut, dst, 0), GP_E_SHAPE);
  // This source also differs in shape from the destination, yet the type error is the one
  // expected.
  EXPECT_EQ(GPlookupTableWithOffset(wide, lut, dst, 0), GP_E_BADTYPE);
  EXPECT_EQ(GPlookupTableWithOffset(src, nullptr, dst, 0), GP_E_BADARG);
  EXPECT_EQ(GPlookupTableWithOffset(src, lut, noArray, 0), GP_E_OBJNOARRAY);
  for (int64_t i = 0; i < dst->array->ElementCount(); ++i) ASSERT_EQ(get(dst->array, i), kCanary);
}

TEST_F(GPresizeLut, LookupWithOffsetMapsEveryFrameWithTheClamp) {
  OwnedObject lut(lutObject(GP_S, 100));
  OwnedObject src(object(GP_KIND_IMAGE, GP_c, {4, 3}, true));  // 1 .. 12
  OwnedObject dst(object(GP_KIND_IMAGE, GP_C, {4, 3}, false));
  ASSERT_EQ(GPlookupTableWithOffset(src, lut, dst, 90), 0);
  // Indices run from 91 to 102 and the last table entry is 99, so i = 8 reaches it exactly and i =
  // 9 to 11 are clamped to it.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(get(dst->array, i), wrapTo(GP_C, int64_t(entry(GP_S, std::min(i + 1 + 90, 99)))));
}


TEST_F(GPresizeLut, FramesAreResizedOneByOneWithTheSameRecord) {
  OwnedObject lut(lutObject(GP_L, 5000));
  OwnedObject fs(frames(GP_KIND_IMAGE, {make(GP_S, {4, 3}), make(GP_S, {4, 3})}));
  OwnedObject fd(frames(GP_KIND_IMAGE, {make(GP_L, {5, 4}), make(GP_L, {5, 4})}));
  // Different fill arguments per frame make a result taken from the wrong frame show up.
  for (int i = 0; i < 2; ++i) fillSeq(frameOf(fs->array, i), 1000 * i);
  OwnedObject ul(point(2, 1));
  OwnedObject sz(point(9, 7));
  // The zoomed 9 x 7 is larger than each 4 x 3 frame, so mode 6 keeps its own operator. The 5 x 4
  // window at (2, 1) ends at column 6, row 4, inside the zoomed image.
  ASSERT_EQ(GPreSizeLut(lut, fs, fd, ul, nullptr, sz, 6, -500), 0);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(values(frameOf(fd->array, i)),
              direct(OffCS, lut->array, frameOf(fs->array, i), {-500, 2, 1, 0, 0, 1, 9, 7}, GP_L, 5,
                     4, 0));
}

}  // namespace
