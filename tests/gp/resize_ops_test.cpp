// The public resize operations: the operator each mode and size choice
// takes, the windowed form's parameter opsRecord, volumes by two passes over
// slices, the slice extractor, and the copy's fitting resize into views.
#include <gtest/gtest.h>

#include <vector>

#include "gp/GPresize.h"
#include "gp_object_util.h"
#include "resize_util.h"

using namespace gpt;

namespace {

class GPresizeOps : public ObjectTest {};

using OpsMaker = GPdataNode* (*)(GParray*);

void fillPat(GParray* a, int type) {
  const int w = a->GetDimSize(0);
  for (int64_t i = 0; i < a->ElementCount(); ++i) put(a, i, gpr::pattern(type, int(i % w), int(i / w)));
}

std::vector<double> opsValues(GParray* a) {
  std::vector<double> v;
  for (int64_t i = 0; i < a->ElementCount(); ++i) v.push_back(get(a, i));
  return v;
}

// What the operator gives for the whole of src into a w x h array.
std::vector<double> opsDirect(OpsMaker op, GParray* src, int w, int h) {
  OwnedArray d(make(src->type, {w, h}));
  EXPECT_EQ(evalInto(d, op(src)), 0);
  std::vector<double> v = opsValues(d);
  return v;
}

GPobject* opsPoint(int x, int y) {
  GPobject* o = object(GP_KIND_VECTOR, GP_l, {2}, false);
  put(o->array, 0, x);
  put(o->array, 1, y);
  return o;
}

GParray* opsRecord(std::vector<int32_t> q) {
  GParray* r = make(GP_l, {int(q.size())});
  for (size_t i = 0; i < q.size(); ++i) put(r, int64_t(i), q[i]);
  return r;
}

}  // namespace

TEST_F(GPresizeOps, ModeAndSizesChooseTheOperator) {
  struct Case { int sw, sh, dw, dh, mode; OpsMaker op; } cases[] = {
      // Shrinking both axes: nearest neighbour, or integer bilinear for +32.
      {8, 8, 4, 4, 0, GPmakeReSizeNNNode},  {8, 8, 4, 4, 2, GPmakeReSizeNNNode},
      {8, 8, 4, 4, 4, GPmakeReSizeNNNode},  {8, 8, 4, 4, 6, GPmakeReSizeNNNode},
      {8, 8, 4, 4, 36, GPmakeReSizeBLINode}, {8, 8, 4, 4, 32, GPmakeReSizeBLINode},
      {8, 8, 4, 4, 34, GPmakeReSizeBLINode}, {8, 8, 4, 4, -1, GPmakeReSizeBLINode},
      // Enlarging: the mode's operator, +32 or not.
      {4, 4, 200, 9, 0, GPmakeReSizeNNNode},  {4, 4, 200, 9, 1, GPmakeReSizeBLNode},
      {4, 4, 200, 9, 2, GPmakeReSizeBLNode},  {4, 4, 200, 9, 3, GPmakeReSizeBLINode},
      {4, 4, 200, 9, 4, GPmakeReSizeBCNode},  {4, 4, 200, 9, 5, GPmakeReSizeBCNode},
      {4, 4, 200, 9, 6, GPmakeReSizeCSNode},  {4, 4, 200, 9, 7, GPmakeReSizeCSNode},
      {4, 4, 200, 9, 36, GPmakeReSizeBCNode}, {4, 4, 200, 9, 39, GPmakeReSizeCSNode},
      {4, 4, 200, 9, 8, GPmakeReSizeNNNode},  {4, 4, 200, 9, 32, GPmakeReSizeNNNode},
      // Shrinking one axis keeps the mode.
      {8, 4, 4, 8, 2, GPmakeReSizeBLNode},  {8, 4, 4, 8, 4, GPmakeReSizeBCNode},
      {4, 8, 8, 8, 6, GPmakeReSizeCSNode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "->" + std::to_string(c.dw) + " mode " + std::to_string(c.mode));
    OwnedObject s(object(GP_KIND_IMAGE, GP_C, {c.sw, c.sh}));
    fillPat(s->array, GP_C);
    OwnedObject d(object(GP_KIND_IMAGE, GP_C, {c.dw, c.dh}, false));
    ASSERT_EQ(GPreSize(s, d, nullptr, nullptr, nullptr, c.mode), 0);
    EXPECT_EQ(opsValues(d->array), opsDirect(c.op, s->array, c.dw, c.dh));
  }
  // The pattern tells the operators apart, so the table above is discriminating.
  OwnedArray s(make(GP_C, {4, 4}));
  fillPat(s, GP_C);
  const OpsMaker ops[] = {GPmakeReSizeNNNode, GPmakeReSizeBLNode, GPmakeReSizeBLINode,
                       GPmakeReSizeBCNode, GPmakeReSizeCSNode};
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j)
      EXPECT_NE(opsDirect(ops[i], s, 200, 9), opsDirect(ops[j], s, 200, 9)) << i << "," << j;
  OwnedArray big(make(GP_C, {8, 8}));
  fillPat(big, GP_C);
  EXPECT_NE(opsDirect(GPmakeReSizeNNNode, big, 4, 4), opsDirect(GPmakeReSizeBLINode, big, 4, 4));
}

TEST_F(GPresizeOps, SameShapeConvertsAndFramesRunOneByOne) {
  OwnedObject s(object(GP_KIND_IMAGE, GP_C, {3, 2}));
  OwnedObject d(object(GP_KIND_IMAGE, GP_d, {3, 2}, false));
  OwnedObject ul(object(GP_KIND_VECTOR, GP_l, {1}));  // never read
  ASSERT_EQ(GPreSize(s, d, ul, nullptr, nullptr, 0), 0);
  EXPECT_EQ(opsValues(d->array), std::vector<double>({1, 2, 3, 4, 5, 6}));

  OwnedObject fs(frames(GP_KIND_IMAGE, {make(GP_S, {3, 3}), make(GP_S, {3, 3})}));
  OwnedObject fd(frames(GP_KIND_IMAGE, {make(GP_S, {7, 5}), make(GP_S, {7, 5})}));
  for (int i = 0; i < 2; ++i) fillSeq(frameOf(fs->array, i), 1000 * i);
  ASSERT_EQ(GPreSize(fs, fd, nullptr, nullptr, nullptr, 1), 0);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(opsValues(frameOf(fd->array, i)), opsDirect(GPmakeReSizeBLNode, frameOf(fs->array, i), 7, 5));
}

TEST_F(GPresizeOps, CornerFormsFillTheRecord) {
  OwnedObject s(object(GP_KIND_IMAGE, GP_S, {10, 8}));
  fillPat(s->array, GP_S);
  OwnedObject d(object(GP_KIND_IMAGE, GP_S, {6, 5}, false));
  OwnedObject ul(opsPoint(3, 4));
  OwnedObject sz(opsPoint(20, 16));
  OwnedObject lr(opsPoint(7, 6));
  // Upper-left and size: (x, y, 0, 0, 1, W, H).
  ASSERT_EQ(GPreSize(s, d, ul, nullptr, sz, 0), 0);
  OwnedArray q(opsRecord({3, 4, 0, 0, 1, 20, 16, 0}));
  {
    OwnedArray want(make(GP_S, {6, 5}));
    ASSERT_EQ(evalInto(want, GPmakeReSizeFrameNNNode(s->array, q)), 0);
    EXPECT_EQ(opsValues(d->array), opsValues(want));
  }

  // Upper-left and lower-right: (x, y, x2, y2, 0); the size is then not needed.
  ASSERT_EQ(GPreSize(s, d, ul, lr, nullptr, 0), 0);
  q.reset(opsRecord({3, 4, 7, 6, 0, 0, 0, 0}));
  {
    OwnedArray want(make(GP_S, {6, 5}));
    ASSERT_EQ(evalInto(want, GPmakeReSizeFrameNNNode(s->array, q)), 0);
    EXPECT_EQ(opsValues(d->array), opsValues(want));
  }

  // A corner with any mode as passed other than 0, a corner form without its
  // second opsPoint, and corner objects too short to hold x and y are refused.
  OwnedObject one(object(GP_KIND_VECTOR, GP_l, {1}));
  OwnedObject bare(GPnewObject(GP_KIND_VECTOR, "Bare"));
  struct { GPobject *ul, *lr, *sz; int mode; } bad[] = {
      {ul, nullptr, sz, 2}, {ul, nullptr, sz, 32}, {nullptr, lr, nullptr, 4},
      {ul, nullptr, nullptr, 0}, {one, lr, nullptr, 0}, {ul, one, nullptr, 0},
      {ul, nullptr, one, 0}, {ul, bare, nullptr, 0}};
  for (auto& b : bad) EXPECT_EQ(GPreSize(s, d, b.ul, b.lr, b.sz, b.mode), GP_E_BADARG);
  EXPECT_EQ(GPreSize(nullptr, d, nullptr, nullptr, nullptr, 0), GP_E_BADARG);
  EXPECT_EQ(GPreSize(s, bare, nullptr, nullptr, nullptr, 0), GP_E_OBJNOARRAY);
  // A window outside the zoomed image is refused by the kernel, not read.
  OwnedObject far(opsPoint(30, 0));
  EXPECT_EQ(GPreSize(s, d, far, nullptr, sz, 0), GP_E_BADARG);
}

namespace {

// Plane (a, b) of a w x h x depth volume as a new 2-D array: a runs along
// dimension da, b along db, c fixes the third.
GParray* plane(GParray* vol, int da, int db, int fixedDim, int c) {
  const int32_t* D = vol->dims;
  GParray* p = make(vol->type, {D[da], D[db]});
  for (int b = 0; b < D[db]; ++b)
    for (int a = 0; a < D[da]; ++a) {
      int idx[3];
      idx[da] = a; idx[db] = b; idx[fixedDim] = c;
      put(p, int64_t(b) * D[da] + a, get(vol, (int64_t(idx[2]) * D[1] + idx[1]) * D[0] + idx[0]));
    }
  return p;
}

}  // namespace

TEST_F(GPresizeOps, VolumesResizeByTwoPassesOverSlices) {
  const int sw = 6, sh = 5, sd = 4, dw = 9, dh = 7, dd = 2;
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    OwnedObject s(object(GP_KIND_IMAGE, GP_S, {sw, sh, sd}));
    for (int64_t i = 0; i < s->array->ElementCount(); ++i)
      put(s->array, i, (i * 7919) % 4000);
    OwnedObject d(object(GP_KIND_IMAGE, GP_S, {dw, dh, dd}, false));
    ASSERT_EQ(GPreSize(s, d, nullptr, nullptr, nullptr, mode), 0);
    // Reference: every x-z plane to dw x dd into T (dw x sh x dd), then every
    // x-y plane of T to dw x dh.
    const OpsMaker op = mode ? GPmakeReSizeBLNode : GPmakeReSizeNNNode;
    OwnedArray T(make(GP_S, {dw, sh, dd}));
    for (int y = 0; y < sh; ++y) {
      OwnedArray p(plane(s->array, 0, 2, 1, y));
      const std::vector<double> r = opsDirect(op, p, dw, dd);
      for (int z = 0; z < dd; ++z)
        for (int x = 0; x < dw; ++x) put(T, (int64_t(z) * sh + y) * dw + x, r[size_t(z * dw + x)]);
    }
    for (int z = 0; z < dd; ++z) {
      OwnedArray p(plane(T, 0, 1, 2, z));
      const std::vector<double> r = opsDirect(op, p, dw, dh);
      for (int i = 0; i < dw * dh; ++i) EXPECT_EQ(get(d->array, int64_t(z) * dw * dh + i), r[size_t(i)]) << z << "," << i;
    }
    // Nearest neighbour by passes is nearest neighbour on every axis.
    for (int z = 0; mode == 0 && z < dd; ++z)
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
          ASSERT_EQ(get(d->array, (int64_t(z) * dh + y) * dw + x),
                    get(s->array, (int64_t(z * sd / dd) * sh + y * sh / dh) * sw + x * sw / dw));
        }
  }
  OwnedObject flat(object(GP_KIND_IMAGE, GP_S, {4, 4}));
  OwnedObject vol(object(GP_KIND_IMAGE, GP_S, {4, 4, 2}));
  OwnedObject same(object(GP_KIND_IMAGE, GP_C, {4, 4, 2}, false));
  EXPECT_EQ(GPreSizeVolume(flat, vol, 0), GP_E_SHAPE);
  EXPECT_EQ(GPreSizeVolume(vol, same, 0), 0);  // same shape: converted
  EXPECT_EQ(get(same->array, 31), 32);
  EXPECT_EQ(GPreSizeVolume(nullptr, vol, 0), GP_E_BADARG);
}

TEST_F(GPresizeOps, SlicesAreViewsInTheAskedOrder) {
  OwnedObject vol(object(GP_KIND_IMAGE, GP_S, {4, 5, 6}));
  auto v = [&](int x, int y, int z) { return get(vol->array, (int64_t(z) * 5 + y) * 4 + x); };
  struct { int first, last; std::vector<int> ys; } cases[] = {
      {0, 0, {0, 1, 2, 3, 4}}, {2, 4, {1, 2, 3}}, {4, 2, {3, 2, 1}}};
  for (auto& c : cases) {
    OwnedObject sl(GPnewObject(GP_KIND_IMAGE, "S"));
    ASSERT_EQ(GPslices(vol, sl, 2, c.first, c.last), 0);
    ASSERT_EQ(GPgetFrameCount(sl), int(c.ys.size()));
    for (size_t f = 0; f < c.ys.size(); ++f) {
      GParray* fr = frameOf(sl->array, int(f));
      ASSERT_EQ(fr->ndims, 2);
      EXPECT_EQ(fr->dims[0], 4);
      EXPECT_EQ(fr->dims[1], 6);
      uint16_t* p = fr->GetShorts();
      for (int z = 0; z < 6; ++z, p = fr->StepShorts(1, p))
        for (int x = 0; x < 4; ++x) EXPECT_EQ(p[x], v(x, c.ys[f], z));
    }
    EXPECT_EQ(GPfreeObject(sl.release()), 0);
  }
  // Across x: w planes of depth x height, depth first.
  OwnedObject across(GPnewObject(GP_KIND_IMAGE, "S"));
  ASSERT_EQ(GPslices(vol, across, 1, 0, 0), 0);
  ASSERT_EQ(GPgetFrameCount(across), 4);
  for (int xs = 0; xs < 4; ++xs) {
    GParray* fr = frameOf(across->array, xs);
    ASSERT_EQ(fr->ndims, 2);
    ASSERT_EQ(fr->dims[0], 6);
    ASSERT_EQ(fr->dims[1], 5);
    OwnedArray flat(make(GP_S, {6, 5}));
    ASSERT_EQ(evalInto(flat, GPmakeConvertNode(fr)), 0);
    for (int y = 0; y < 5; ++y)
      for (int z = 0; z < 6; ++z) EXPECT_EQ(get(flat, y * 6 + z), v(xs, y, z));
    // Such a slice has no contiguous rows: the row-reading kernels read it,
    // and write it, through contiguous copies.
    for (OpsMaker op : {GPmakeReSizeBCNode, GPmakeReSizeCSNode, GPmakeReSizeBLINode})
      EXPECT_EQ(opsDirect(op, fr, 9, 7), opsDirect(op, flat, 9, 7));
  }
  {
    OwnedArray small(make(GP_S, {3, 3}));
    fillSeq(small, 500);
    std::vector<double> before = opsValues(vol->array);
    ASSERT_EQ(evalInto(frameOf(across->array, 2), GPmakeReSizeCSNode(small)), 0);
    const std::vector<double> want = opsDirect(GPmakeReSizeCSNode, small, 6, 5);
    for (int z = 0; z < 6; ++z)
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
          EXPECT_EQ(v(x, y, z), x == 2 ? want[size_t(y * 6 + z)] : before[size_t((z * 5 + y) * 4 + x)]);
  }
  EXPECT_EQ(GPfreeObject(across.release()), 0);
  // Along the last dimension, one slice: a single 4 x 5 view that writes the volume.
  OwnedObject one(GPnewObject(GP_KIND_IMAGE, "S"));
  ASSERT_EQ(GPslices(vol, one, 3, 3, 3), 0);
  ASSERT_NE(one->array->type, GP_p);
  EXPECT_EQ(one->array->dims[0], 4);
  EXPECT_EQ(one->array->dims[1], 5);
  one->array->GetShorts()[1] = 999;
  EXPECT_EQ(v(1, 0, 2), 999);
  EXPECT_EQ(GPfreeObject(one.release()), 0);
  // Rows of an image are one-dimensional: the kind becomes a vector.
  OwnedObject img(object(GP_KIND_IMAGE, GP_C, {10, 8}));
  OwnedObject rows(GPnewObject(GP_KIND_IMAGE, "S"));
  ASSERT_EQ(GPslices(img, rows, 2, 0, 0), 0);
  EXPECT_EQ(GPgetFrameCount(rows), 8);
  EXPECT_EQ(rows->kind, GP_KIND_VECTOR);
  EXPECT_EQ(get(frameOf(rows->array, 7), 9), 80);
  // Refusals: dimensions and slices the source does not have.
  OwnedObject dst(GPnewObject(GP_KIND_IMAGE, "S"));
  struct { int dim, first, last; } bad[] = {{0, 0, 0}, {3, 0, 0}, {2, 0, 3}, {2, 1, 9}, {2, 9, 1}, {1, -1, 2}};
  for (auto& b : bad) EXPECT_EQ(GPslices(img, dst, b.dim, b.first, b.last), GP_E_BADARG);
  EXPECT_EQ(dst->array, nullptr);
  EXPECT_EQ(GPslices(nullptr, dst, 1, 0, 0), GP_E_BADARG);
  OwnedObject bare(GPnewObject(GP_KIND_IMAGE, "B"));
  EXPECT_EQ(GPslices(bare, dst, 1, 0, 0), GP_E_OBJNOARRAY);
}

TEST_F(GPresizeOps, CopyFitsEveryModeIntoATopLeftView) {
  OwnedObject src(object(GP_KIND_IMAGE, GP_C, {4, 4}));
  fillPat(src->array, GP_C);
  OwnedObject big(object(GP_KIND_IMAGE, GP_C, {8, 8}));
  fillPat(big->array, GP_C);
  const OpsMaker byMode[8] = {GPmakeReSizeNNNode,  GPmakeReSizeBLNode, GPmakeReSizeBLNode,
                           GPmakeReSizeBLINode, GPmakeReSizeBCNode, GPmakeReSizeBCNode,
                           GPmakeReSizeCSNode,  GPmakeReSizeCSNode};
  for (int mode = 0; mode < 40; ++mode) {
    if (mode == 8) mode = 32;
    SCOPED_TRACE(mode);
    const int m = mode & 31;
    // Enlarging into a 6 x 9 view of a 9 x 11 array: ratio 1.5, region 6 x 6.
    OwnedArray store(make(GP_C, {9, 11}));
    gpr::fillAll(store, 77);
    OwnedObject dst(GPnewObject(GP_KIND_IMAGE, "D"));
    dst->array = view(store, 2, 1, 6, 9);
    dst->flags &= ~uint32_t(GP_UNALLOCATED);
    GPsetSelection(dst, 1, 1);
    ASSERT_EQ(GPcopy(src, dst, mode), 0);
    std::vector<double> want = opsDirect(byMode[m], src->array, 6, 6);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 9; ++x) {
        const bool in = x >= 2 && x < 8 && y >= 1 && y < 7;
        ASSERT_EQ(get(store, y * 9 + x), in ? want[size_t((y - 1) * 6 + x - 2)] : 77) << x << "," << y;
      }
    // Shrinking 8 x 8 into 4 x 5: ratio 0.5, nearest neighbour or, for +32,
    // integer bilinear, into the top 4 x 4.
    OwnedObject small(object(GP_KIND_IMAGE, GP_C, {4, 5}, false));
    gpr::fillAll(small->array, 77);
    ASSERT_EQ(GPcopy(big, small, mode), 0);
    want = opsDirect(mode >= 32 ? GPmakeReSizeBLINode : GPmakeReSizeNNNode, big->array, 4, 4);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(get(small->array, i), i < 16 ? want[size_t(i)] : 77) << i;
  }
}

TEST_F(GPresizeOps, FailuresLeaveNoTemporaries) {
  // One column is too few for cubic cells: the first pass fails, and the
  // intermediate volume and the four slice objects are all released.
  OwnedObject s(object(GP_KIND_IMAGE, GP_S, {1, 3, 2}));
  OwnedObject d(object(GP_KIND_IMAGE, GP_S, {4, 6, 4}, false));
  EXPECT_EQ(GPreSizeVolume(s, d, 4), GP_E_BADARG);
  EXPECT_EQ(GPreSize(s, d, nullptr, nullptr, nullptr, 4), GP_E_BADARG);
  // A frame missing from the source stops the slicing after the destination
  // was allocated: the slicer frees the destination object itself.
  OwnedObject fs(frames(GP_KIND_IMAGE, {make(GP_C, {2, 3}), make(GP_C, {2, 3})}));
  OwnedArray second(frameOf(fs->array, 1));
  static_cast<GParray**>(fs->array->data)[1] = nullptr;
  GPobject* dst = GPnewObject(GP_KIND_IMAGE, "S");
  EXPECT_NE(GPslices(fs, dst, 2, 0, 0), 0);
}

namespace {

// Runs of region frame i as (x0, y0, x1, y1) tuples.
std::vector<std::vector<int>> runs(GPobject* roi, int i = 0) {
  std::vector<std::vector<int>> r;
  GParray* rf = frameOf(roi->array, i);
  GParray* starts = frameOf(rf, 0);
  GParray* ends = frameOf(rf, 1);
  if (!starts) return r;
  for (int k = 0; k < starts->dims[0]; ++k) {
    GParray* s = frameOf(starts, k);
    GParray* e = frameOf(ends, k);
    r.push_back({int(get(s, 0)), int(get(s, 1)), int(get(e, 0)), int(get(e, 1))});
  }
  return r;
}

}  // namespace

TEST_F(GPresizeOps, RegionsResampleThroughTheNearestNeighbourMask) {
  const int rows[3][5] = {{0, 1, 1, 0, 1}, {0, 0, 0, 0, 1}, {1, 1, 1, 1, 0}};
  OwnedObject mask(object(GP_KIND_IMAGE, GP_C, {5, 3}, false));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) put(mask->array, y * 5 + x, rows[y][x]);
  OwnedObject src(GPnewObject(GP_KIND_ROI, "RoiGP"));
  ASSERT_EQ(GProiFromMask(mask, src), 0);
  for (auto [w, h] : {std::pair{11, 7}, std::pair{3, 2}, std::pair{5, 9}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    OwnedObject dst(GPnewObject(GP_KIND_ROI, "RoiGP"));
    ASSERT_EQ(GPallocObject(dst, w, h, 0, 1, 'l', 0), 0);
    ASSERT_EQ(GProiResample(src, dst), 0);
    // The region of the mask resized by nearest neighbour.
    OwnedObject big(object(GP_KIND_IMAGE, GP_C, {w, h}, false));
    ASSERT_EQ(evalInto(big->array, GPmakeReSizeNNNode(mask->array)), 0);
    OwnedObject ref(GPnewObject(GP_KIND_ROI, "RoiGP"));
    ASSERT_EQ(GProiFromMask(big, ref), 0);
    EXPECT_EQ(runs(dst), runs(ref));
    EXPECT_FALSE(runs(dst).empty());
  }
}
