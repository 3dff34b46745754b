#include <cstring>
#include <vector>

#include "gp_object_util.h"

using namespace gpt;

namespace {

class GPopsTest : public ObjectTest {};

GPobject* vectorObject(int type, std::initializer_list<double> v) {
  GPobject* o = object(GP_KIND_VECTOR, type, {int32_t(v.size())}, false);
  int i = 0;
  for (double x : v) put(o->array, i++, x);
  return o;
}

}  // namespace

TEST_F(GPopsTest, CommonChecksOfTheSimpleOperations) {
  OwnedObject img(object(GP_KIND_IMAGE, GP_S, {3, 2}));
  OwnedObject dst(object(GP_KIND_IMAGE, GP_S, {3, 2}, false));
  OwnedObject bare(GPnewObject(GP_KIND_IMAGE, "Bare"));
  OwnedObject lut(vectorObject(GP_S, {9, 8, 7, 6, 5, 4, 3}));
  OwnedObject angle(object(GP_KIND_SCALAR, GP_s, {1}, false));
  put(angle->array, 0, 180);
  // Each operation: null arguments, an operand without array, and a run.
  EXPECT_EQ(GProtate(nullptr, img, dst), GP_E_BADARG);
  EXPECT_EQ(GProtate(angle, img, bare), GP_E_OBJNOARRAY);
  ASSERT_EQ(GProtate(angle, img, dst), 0);
  EXPECT_EQ(get(dst->array, 0), 6);
  EXPECT_EQ(GPmirrorHorizontal(img, nullptr), GP_E_BADARG);
  EXPECT_EQ(GPmirrorHorizontal(bare, dst), GP_E_OBJNOARRAY);
  ASSERT_EQ(GPmirrorHorizontal(img, dst), 0);
  EXPECT_EQ(get(dst->array, 0), 4);
  ASSERT_EQ(GPmirrorVertical(img, dst), 0);
  EXPECT_EQ(get(dst->array, 0), 3);
  EXPECT_EQ(GPlookupTable(lut, nullptr, dst), GP_E_BADARG);
  ASSERT_EQ(GPlookupTable(lut, img, dst), 0);
  EXPECT_EQ(get(dst->array, 0), 8);  // value 1
  EXPECT_EQ(get(dst->array, 5), 3);  // value 6
  EXPECT_EQ(GPsubtract(img, bare, dst), GP_E_OBJNOARRAY);
  ASSERT_EQ(GPsubtract(img, img, dst), 0);
  EXPECT_EQ(get(dst->array, 4), 0);
}

TEST_F(GPopsTest, FillConstantAndLiterals) {
  GPobject* lit = nullptr;
  ASSERT_EQ(GPnewLiteral(&lit, "2.5"), 1);
  EXPECT_EQ(GPlastError, 0);
  GPobject* again = nullptr;
  ASSERT_EQ(GPnewLiteral(&again, "2.5"), 1);
  EXPECT_EQ(again, lit);
  EXPECT_EQ(GPlastError, 0);
  EXPECT_STREQ(lit->name, "2.5");
  EXPECT_EQ(lit->flags, uint32_t(GP_LITERAL));
  EXPECT_EQ(get(lit->array, 0), 2.5);

  OwnedObject img(object(GP_KIND_IMAGE, GP_C, {4, 2}));
  ASSERT_EQ(GPfillConstant(lit, img), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(get(img->array, i), 2);
  // A multi-frame destination is filled frame by frame.
  OwnedObject multi(frames(GP_KIND_IMAGE, {make(GP_f, {2}), make(GP_f, {3})}));
  ASSERT_EQ(GPfillConstant(lit, multi), 0);
  EXPECT_EQ(get(frameOf(multi->array, 1), 2), 2.5);
  // Nothing to fill in an empty frame vector; value objects of several
  // frames and missing arrays are refused.
  OwnedObject empty(frames(GP_KIND_IMAGE, {}));
  EXPECT_EQ(GPfillConstant(lit, empty), 0);
  EXPECT_EQ(GPfillConstant(multi, img), GP_ST_VALUEFRAMES);
  OwnedObject bare(GPnewObject(GP_KIND_SCALAR, "Bare"));
  EXPECT_EQ(GPfillConstant(bare, img), GP_E_BADARG);
  EXPECT_EQ(GPfillConstant(lit, bare), GP_E_BADARG);
  EXPECT_EQ(GPfillConstant(lit, nullptr), GP_E_BADARG);
  EXPECT_EQ(GPfreeObject(lit), 0);
}

TEST_F(GPopsTest, CopyConvertsPlacesAndRunsPerFrame) {
  // Same shape: element conversion.
  OwnedObject src(object(GP_KIND_IMAGE, GP_S, {4, 2}));
  OwnedObject dst(object(GP_KIND_IMAGE, GP_d, {4, 2}, false));
  ASSERT_EQ(GPcopy(src, dst, 0), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(get(dst->array, i), i + 1);
  // Ratio exactly 1: the source lands in the top-left corner, the rest stays.
  OwnedObject tall(object(GP_KIND_IMAGE, GP_S, {4, 6}, false));
  for (int i = 0; i < 24; ++i) put(tall->array, i, 100);
  ASSERT_EQ(GPcopy(src, tall, 0), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(get(tall->array, y * 4 + x), y < 2 ? y * 4 + x + 1 : 100);
  // Other ratios resize into the top-left square of the fitting scale with
  // the operator the mode and the ratio choose; the rest stays.
  struct Fit { int w, h, mode; GPdataNode* (*op)(GParray*); int side; } fits[] = {
      {12, 6, 2, GPmakeReSizeBLNode, 6},  {12, 6, 0, GPmakeReSizeNNNode, 6},
      {12, 6, 3, GPmakeReSizeBLINode, 6}, {12, 6, 5, GPmakeReSizeBCNode, 6},
      {12, 6, 7, GPmakeReSizeCSNode, 6},  {12, 6, 34, GPmakeReSizeBLNode, 6},
      {3, 2, 2, GPmakeReSizeNNNode, 2},   {3, 2, 34, GPmakeReSizeBLINode, 2},
      {2, 3, 7, GPmakeReSizeNNNode, 2}};
  OwnedObject square(object(GP_KIND_IMAGE, GP_S, {4, 4}));
  for (auto& f : fits) {
    SCOPED_TRACE(f.mode);
    OwnedObject wide(object(GP_KIND_IMAGE, GP_S, {f.w, f.h}, false));
    for (int i = 0; i < f.w * f.h; ++i) put(wide->array, i, 100);
    ASSERT_EQ(GPcopy(square, wide, f.mode), 0);
    OwnedArray want(make(GP_S, {f.side, f.side}));
    ASSERT_EQ(evalInto(want, f.op(square->array)), 0);
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x)
        EXPECT_EQ(get(wide->array, y * f.w + x),
                  x < f.side && y < f.side ? get(want, y * f.side + x) : 100) << x << "," << y;
  }

  // Frame by frame through the dummy scalar, which is freed afterwards.
  OwnedObject fs(
      frames(GP_KIND_IMAGE, {make(GP_C, {2, 2}), make(GP_C, {2, 2}), make(GP_C, {2, 2})}));
  OwnedObject fd(
      frames(GP_KIND_IMAGE, {make(GP_S, {2, 3}), make(GP_S, {2, 3}), make(GP_S, {2, 3})}));
  for (int i = 0; i < 3; ++i) {
    fillSeq(frameOf(fs->array, i), 10 * i);
    for (int k = 0; k < 6; ++k) put(frameOf(fd->array, i), k, 7);
  }
  ASSERT_EQ(GPcopy(fs, fd, 0), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(get(frameOf(fd->array, i), 3), 10 * i + 3);
    EXPECT_EQ(get(frameOf(fd->array, i), 5), 7);
  }
  EXPECT_EQ(GPfindObject("Copy.Dummy4dummyGPcopy", GP_KIND_SCALAR), nullptr);
  // A taken dummy name means a nested per-frame copy: refused with 8.
  GPobject* squat = nullptr;
  ASSERT_EQ(GPregisterObject("Copy.Dummy4dummyGPcopy", GP_KIND_SCALAR, &squat), 0);
  EXPECT_EQ(GPcopy(fs, fd, 0), GP_ST_EXISTS);
  EXPECT_EQ(GPcopy(nullptr, fd, 0), GP_E_BADARG);
  OwnedObject bare(GPnewObject(GP_KIND_IMAGE, "Bare"));
  EXPECT_EQ(GPcopy(src, bare, 0), GP_E_OBJNOARRAY);
  EXPECT_EQ(GPfreeObject(squat), 0);
}

TEST_F(GPopsTest, ExtremaLayoutAndOutputs) {
  // 5 9 2 / 9 1 1: minimum 1 at (2, 2), maximum 9 at (2, 1), 1-based.
  OwnedObject img(object(GP_KIND_IMAGE, GP_C, {3, 2}));
  const double v[] = {5, 9, 2, 9, 1, 1};
  for (int i = 0; i < 6; ++i) put(img->array, i, v[i]);
  OwnedObject one(vectorObject(GP_d, {-1}));
  OwnedObject two(vectorObject(GP_d, {-1, -1}));
  OwnedObject minC(vectorObject(GP_l, {0, 0}));
  OwnedObject maxC(vectorObject(GP_d, {0, 0}));
  ASSERT_EQ(GPextrema(img, two, minC, maxC, nullptr), 0);
  EXPECT_EQ(get(two->array, 0), 1);
  EXPECT_EQ(get(two->array, 1), 9);
  EXPECT_EQ(get(minC->array, 0), 2);
  EXPECT_EQ(get(minC->array, 1), 2);
  EXPECT_EQ(get(maxC->array, 0), 2);
  EXPECT_EQ(get(maxC->array, 1), 1);
  ASSERT_EQ(GPextrema(img, one, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(get(one->array, 0), 1);  // the minimum alone

  // A literal-kind mask restricts the scan; selecting nothing gives the
  // no-pixel status and leaves every output as it was.
  OwnedObject mask(object(GP_KIND_LITERAL, GP_C, {3, 2}, false));
  const double m[] = {1, 0, 1, 0, 0, 0};
  for (int i = 0; i < 6; ++i) put(mask->array, i, m[i]);
  ASSERT_EQ(GPextrema(img, two, minC, maxC, mask), 0);
  EXPECT_EQ(get(two->array, 0), 2);
  EXPECT_EQ(get(two->array, 1), 5);
  EXPECT_EQ(get(minC->array, 0), 3);
  EXPECT_EQ(get(maxC->array, 0), 1);
  for (int i = 0; i < 6; ++i) put(mask->array, i, 0);
  EXPECT_EQ(GPextrema(img, two, minC, maxC, mask), GP_ST_NOPIXEL);
  EXPECT_EQ(get(two->array, 1), 5);
  EXPECT_EQ(get(minC->array, 0), 3);
  // A mask of another kind is no mask.
  mask->kind = GP_KIND_IMAGE;
  ASSERT_EQ(GPextrema(img, two, nullptr, nullptr, mask), 0);
  EXPECT_EQ(get(two->array, 1), 9);

  // Refusals.
  OwnedObject three(vectorObject(GP_l, {0, 0, 0}));
  EXPECT_EQ(GPextrema(img, nullptr, three, nullptr, nullptr), GP_E_SHAPE);
  OwnedObject bare(GPnewObject(GP_KIND_VECTOR, "Bare"));
  EXPECT_EQ(GPextrema(img, bare, nullptr, nullptr, nullptr), GP_E_OBJNOARRAY);
  EXPECT_EQ(GPextrema(nullptr, two, nullptr, nullptr, nullptr), GP_E_BADARG);
}

TEST_F(GPopsTest, MultiFrameExtremaKeepTheMask) {
  // Three frames and frame-vector outputs: each frame's result under the
  // same mask.
  OwnedObject src(
      frames(GP_KIND_IMAGE, {make(GP_s, {4}), make(GP_s, {4}), make(GP_s, {4})}));
  const double v[3][4] = {{-50, 3, 7, 90}, {40, -2, 8, -90}, {1, 1, 1, 1}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) put(frameOf(src->array, i), k, v[i][k]);
  OwnedObject mm(frames(GP_KIND_VECTOR, {make(GP_d, {2}), make(GP_d, {2}), make(GP_d, {2})}));
  OwnedObject mc(frames(GP_KIND_VECTOR, {make(GP_l, {1}), make(GP_l, {1}), make(GP_l, {1})}));
  OwnedObject mask(object(GP_KIND_LITERAL, GP_C, {4}, false));
  const double m[] = {0, 1, 1, 0};
  for (int k = 0; k < 4; ++k) put(mask->array, k, m[k]);
  ASSERT_EQ(GPextrema(src, mm, mc, nullptr, mask), 0);
  const double want[3][3] = {{3, 7, 2}, {-2, 8, 2}, {1, 1, 2}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(get(frameOf(mm->array, i), 0), want[i][0]) << i;
    EXPECT_EQ(get(frameOf(mm->array, i), 1), want[i][1]) << i;
    EXPECT_EQ(get(frameOf(mc->array, i), 0), want[i][2]) << i;
  }
  EXPECT_EQ(src->childCount, 0);
}

TEST_F(GPopsTest, MomentsOverFrames) {
  OwnedObject src(
      frames(GP_KIND_IMAGE, {make(GP_C, {2, 2}), make(GP_C, {3}), make(GP_C, {1})}));
  fillSeq(frameOf(src->array, 0), 1);  // 1 2 3 4
  fillSeq(frameOf(src->array, 1), 5);  // 5 6 7
  fillSeq(frameOf(src->array, 2), 8);  // 8
  // Into a plain destination: zeroed first, then the sums of every frame.
  OwnedObject sum(vectorObject(GP_d, {99, 99, 99}));
  ASSERT_EQ(GPmoments(src, sum), 0);
  EXPECT_EQ(get(sum->array, 0), 8);
  EXPECT_EQ(get(sum->array, 1), 36);
  EXPECT_EQ(get(sum->array, 2), 204);
  // Into a frame vector: frame by frame.
  OwnedObject per(frames(GP_KIND_VECTOR, {make(GP_d, {2}), make(GP_d, {2}), make(GP_d, {2})}));
  ASSERT_EQ(GPmoments(src, per), 0);
  EXPECT_EQ(get(frameOf(per->array, 1), 1), 18);
  EXPECT_EQ(get(frameOf(per->array, 2), 0), 1);
  // A plain source into a plain destination.
  OwnedObject one(object(GP_KIND_IMAGE, GP_s, {3}));
  ASSERT_EQ(GPmoments(one, sum), 0);
  EXPECT_EQ(get(sum->array, 2), 14);
  // A frame whose moments fail does not stop the others; the first
  // failure is the status.
  OwnedObject zero(vectorObject(GP_d, {}));
  EXPECT_EQ(GPmoments(src, zero), GP_E_MOMENTS);
  EXPECT_EQ(GPmoments(nullptr, sum), GP_E_BADARG);
  OwnedObject bare(GPnewObject(GP_KIND_VECTOR, "Bare"));
  EXPECT_EQ(GPmoments(src, bare), GP_E_OBJNOARRAY);
}
