#include <algorithm>
#include <random>
#include <vector>

#include "gp_object_util.h"

using namespace gpt;

namespace {

class GPviewTest : public ObjectTest {};

GPobject* cornerObject(int type, std::initializer_list<double> v) {
  GPobject* o = object(GP_KIND_VECTOR, type, {int32_t(v.size())}, false);
  int i = 0;
  for (double x : v) put(o->array, i++, x);
  return o;
}

// Reads every element of an array (view or not) through a contiguous copy.
std::vector<double> contents(GParray* a) {
  OwnedArray c(GPnewArrayLike(a));
  EXPECT_EQ(evalInto(c, GPmakeConvertNode(a)), 0);
  std::vector<double> v;
  for (int64_t i = 0; i < c->ElementCount(); ++i) v.push_back(get(c, i));
  return v;
}

GParray* corner(std::initializer_list<int> v) {
  GParray* c = make(GP_l, {int32_t(v.size())});
  int i = 0;
  for (int x : v) put(c, i++, x);
  return c;
}

}  // namespace

TEST_F(GPviewTest, SubImageCornersInEitherOrderAndClamped) {
  struct Case { double ax, ay, bx, by; int x0, y0, w, h; int ndims; int cornerType; } cases[] = {
      {1, 1, 10, 5, 0, 0, 10, 5, 2, GP_l},   {10, 5, 1, 1, 0, 0, 10, 5, 2, GP_l},
      {91, 1, 500, 5, 90, 0, 10, 5, 2, GP_d}, {3, 7, 12, 7, 2, 6, 10, 1, 1, GP_S},
      {-4, 2, 2, 2, 0, 1, 2, 1, 1, GP_d},    {5, 5, 5, 5, 4, 4, 1, 1, 1, GP_C}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.ax);
    OwnedObject img(object(GP_KIND_IMAGE, GP_S, {100, 100}));
    OwnedObject ul(cornerObject(c.cornerType, {c.ax, c.ay}));
    OwnedObject lr(cornerObject(c.cornerType, {c.bx, c.by}));
    OwnedObject dst(GPnewObject(GP_KIND_IMAGE, "View"));
    ASSERT_EQ(GPsubImage(ul, lr, img, dst), 0);
    GParray* v = dst->array;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ndims, c.ndims);
    EXPECT_EQ(v->dims[0], c.w);
    if (c.ndims == 2) {
      EXPECT_EQ(v->dims[1], c.h);
    }
    EXPECT_EQ(v->data, static_cast<uint16_t*>(img->array->data) + c.y0 * 100 + c.x0);
    EXPECT_EQ(v->dataNotOwned, 1);
    // The caller's corners are 1-based again.
    EXPECT_EQ(get(ul->array, 0), c.ax < 0 && c.cornerType != GP_d ? 0 : c.ax);
    EXPECT_EQ(get(lr->array, 1), c.by);
    // Writes through the view land in the image, exactly on the rectangle.
    OwnedObject zero(cornerObject(GP_d, {0}));
    ASSERT_EQ(GPfillConstant(zero, dst), 0);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const bool inside = x >= c.x0 && x < c.x0 + c.w && y >= c.y0 && y < c.y0 + c.h;
        ASSERT_EQ(get(img->array, y * 100 + x), inside ? 0 : y * 100 + x + 1) << x << "," << y;
      }
    // Freeing the view leaves the pixels.
  }
}

TEST_F(GPviewTest, VolumeCutsAndDroppedDimensions) {
  OwnedArray vol(make(GP_l, {4, 5, 6}));
  fillSeq(vol, 0);  // element (x, y, z) holds x + 4y + 20z
  struct Case {
    std::vector<int> a, b;
    std::vector<int> dims;
    int contiguous;
    std::vector<int> order;  // source coordinates of the view's elements, in scan order
  } cases[] = {
      // y fixed: x, then z with the volume's z stride.
      {{0, 2, 0}, {3, 2, 5}, {4, 6}, 1, {}},
      // x fixed: a z-first view, no contiguous dimension.
      {{2, 0, 0}, {2, 4, 5}, {6, 5}, 0, {}},
      // a box narrower than its source keeps only its rows contiguous.
      {{1, 1, 3}, {2, 4, 3}, {2, 4}, 1, {}},
      // x and y fixed: one dimension along z.
      {{1, 3, 0}, {1, 3, 5}, {6}, 0, {}},
  };
  for (auto& c : cases) {
    OwnedArray c1(make(GP_l, {3}));
    OwnedArray c2(make(GP_l, {3}));
    for (int k = 0; k < 3; ++k) {
      put(c1, k, c.a[size_t(k)]);
      put(c2, k, c.b[size_t(k)]);
    }
    OwnedArray v(new GParray);
    v->InitSub(vol, c1, c2);
    ASSERT_EQ(v->status, 0);
    ASSERT_EQ(v->ndims, int(c.dims.size()));
    for (size_t k = 0; k < c.dims.size(); ++k) EXPECT_EQ(v->dims[k], c.dims[k]);
    EXPECT_EQ(v->contiguousDims, c.contiguous);
    // Scan order of the view against the source: dimensions of size > 1 in
    // source order, reversed when x was cut.
    std::vector<double> want;
    const bool xCut = c.a[0] == c.b[0];
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(c.a[size_t(k)], c.b[size_t(k)]);
      hi[k] = std::max(c.a[size_t(k)], c.b[size_t(k)]);
    }
    if (!xCut) {
      for (int z = lo[2]; z <= hi[2]; ++z)
        for (int y = lo[1]; y <= hi[1]; ++y)
          for (int x = lo[0]; x <= hi[0]; ++x) want.push_back(x + 4 * y + 20 * z);
    } else {
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int z = lo[2]; z <= hi[2]; ++z) want.push_back(lo[0] + 4 * y + 20 * z);
    }
    EXPECT_EQ(contents(v), want);
  }
}

TEST_F(GPviewTest, FourDimensionalCutWithTwoDroppedDimensions) {
  OwnedArray a(make(GP_S, {3, 4, 5, 6}));
  fillSeq(a, 0);
  // x and y fixed: a view over (w, z), each along its own stride.
  OwnedArray c1(corner({1, 2, 0, 0}));
  OwnedArray c2(corner({1, 2, 4, 5}));
  OwnedArray v(new GParray);
  v->InitSub(a, c1, c2);
  ASSERT_EQ(v->status, 0);
  ASSERT_EQ(v->ndims, 2);
  EXPECT_EQ(v->dims[0], 6);
  EXPECT_EQ(v->dims[1], 5);
  std::vector<double> want;
  for (int z = 0; z < 5; ++z)
    for (int w = 0; w < 6; ++w) want.push_back(1 + 3 * 2 + 12 * z + 60 * w);
  EXPECT_EQ(contents(v), want);
  // Writing through it changes exactly those elements.
  OwnedArray zero(make(GP_S, {1}));
  put(zero, 0, 0);
  ASSERT_EQ(evalInto(v, GPmakeConstantNode(zero)), 0);
  int zeros = 0;
  for (int64_t i = 0; i < a->ElementCount(); ++i) zeros += get(a, i) == 0 ? 1 : 0;
  EXPECT_EQ(zeros, 30 + 1);  // the view, and element 0 which held 0
}

TEST_F(GPviewTest, SubArrayRefusals) {
  OwnedArray img(make(GP_C, {4, 4}));
  OwnedArray c2(corner({1, 1}));
  OwnedArray c3(corner({1, 1, 1}));
  OwnedFrames frames(new GParray);
  frames->InitFrames(2);
  frames->GetFrames()[0] = corner({0, 0});
  frames->GetFrames()[1] = corner({1, 1});
  GParray shaped;
  shaped.InitVector(2);
  struct Case { GParray *dest, *src, *a, *b; int status; } cases[] = {
      {nullptr, nullptr, c2, c2, GP_E_NOARRAY},
      {nullptr, img, nullptr, c2, GP_E_NOARRAY},
      {&shaped, img, c2, c2, GP_E_LAIDOUT},
      {nullptr, img, c2, c3, GP_E_SHAPE},
      {nullptr, img, frames, c2, GP_E_DIMS},
  };
  for (auto& c : cases) {
    OwnedFrames made(c.dest ? nullptr : new GParray);
    EXPECT_EQ(GPmakeSubArray(c.dest ? c.dest : made.get(), c.src, c.a, c.b), c.status);
  }
  // Frame-vector corners give one view per frame.
  OwnedFrames v(new GParray);
  v->InitSub(img, frames, frames);
  ASSERT_EQ(v->status, 0);
  ASSERT_EQ(v->type, GP_p);
  EXPECT_EQ(frameOf(v, 1)->data, static_cast<uint8_t*>(img->data) + 5);
}

TEST_F(GPviewTest, PerFrameRunsThroughCopies) {
  OwnedObject src(
      frames(GP_KIND_IMAGE, {make(GP_C, {2}), make(GP_C, {2}), make(GP_C, {2})}));
  OwnedObject dst(
      frames(GP_KIND_IMAGE, {make(GP_C, {2}), make(GP_C, {2}), make(GP_C, {2})}));
  OwnedObject one(object(GP_KIND_SCALAR, GP_C, {1}));
  static std::vector<std::string> seen;
  seen.clear();
  auto op = [](GPobject* a, GPobject* b, GPobject* c, GPobject* d, GPobject* e) {
    seen.push_back(a->name);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(c->array->ElementCount(), 1);
    return GPsubtract(a, c, b);
  };
  for (int i = 0; i < 3; ++i) fillSeq(frameOf(src->array, i), 10 * i);
  GPobject* objs[3] = {src, dst, one};
  ASSERT_EQ(GPforEachFrame(op, 3, objs), 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], seen[2]);  // one copy per operand, reused
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(frameOf(dst->array, i), 1), 10 * i + 1 - 1);
  EXPECT_EQ(src->childCount, 0);

  // Frame counts that differ, and an operand without array.
  OwnedObject four(frames(GP_KIND_IMAGE, {make(GP_C, {2}), make(GP_C, {2}), make(GP_C, {2}),
                                          make(GP_C, {2})}));
  GPobject* bad[2] = {src, four};
  EXPECT_EQ(GPforEachFrame(op, 2, bad), GP_E_SHAPE);
  OwnedObject empty(GPnewObject(GP_KIND_IMAGE, "Empty"));
  GPobject* missing[2] = {src, empty};
  EXPECT_EQ(GPforEachFrame(op, 2, missing), GP_E_OBJNOARRAY);
  // Without a frame vector nothing runs.
  seen.clear();
  GPobject* plain[1] = {one};
  EXPECT_EQ(GPforEachFrame(op, 1, plain), 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(GPviewTest, SubImageOfEveryFrame) {
  OwnedObject src(frames(GP_KIND_IMAGE, {make(GP_C, {5, 4}), make(GP_C, {5, 4})}));
  for (int i = 0; i < 2; ++i) fillSeq(frameOf(src->array, i), 100 * i);
  OwnedObject ul(cornerObject(GP_l, {2, 2}));
  OwnedObject lr(cornerObject(GP_l, {4, 3}));
  OwnedObject dst(GPnewObject(GP_KIND_IMAGE, "View"));
  ASSERT_EQ(GPsubImage(ul, lr, src, dst), 0);
  EXPECT_EQ(GPgetSelectedFrameCount(dst), 2);
  ASSERT_EQ(dst->array->type, GP_p);
  for (int i = 0; i < 2; ++i) {
    GParray* v = frameOf(dst->array, i);
    EXPECT_EQ(v->dims[0], 3);
    EXPECT_EQ(v->dims[1], 2);
    EXPECT_EQ(contents(v), (std::vector<double>{100. * i + 6, 100. * i + 7, 100. * i + 8,
                                                100. * i + 11, 100. * i + 12, 100. * i + 13}));
  }
  // Null arguments and operands without arrays.
  OwnedObject bare(GPnewObject(GP_KIND_IMAGE, "Bare"));
  EXPECT_EQ(GPsubImage(ul, nullptr, src, dst), GP_E_BADARG);
  EXPECT_EQ(GPsubImage(ul, lr, bare, dst), GP_E_OBJNOARRAY);
  EXPECT_EQ(GPgetDimCount(dst), 2);
  EXPECT_EQ(GPgetDimCount(bare), 0);
}

// Random boxes of arrays of one to four dimensions: the view reads, and
// writes, exactly the box, its kept dimensions in the order the maker gives.
TEST_F(GPviewTest, RandomBoxesReadAndWriteTheirElements) {
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    const int n = 1 + int(rng() % 4);
    std::vector<int32_t> dims(static_cast<size_t>(n));
    int64_t total = 1;
    for (auto& d : dims) {
      d = 1 + int32_t(rng() % 5);
      total *= d;
    }
    OwnedArray src(new GParray(n, dims.data(), GP_l));
    src->GetInts();
    fillSeq(src, 1);
    OwnedArray c1(make(GP_l, {n}));
    OwnedArray c2(make(GP_d, {n}));  // the second corner goes through "bound"
    std::vector<int> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const int a = int(rng() % 9) - 2, b = int(rng() % 9) - 2;
      put(c1, k, a);
      put(c2, k, b);
      lo[size_t(k)] = std::clamp(std::min(a, b), 0, dims[size_t(k)] - 1);
      hi[size_t(k)] = std::clamp(std::max(a, b), 0, dims[size_t(k)] - 1);
    }
    // Reference: kept dimensions (size > 1), reversed when dimension 0 is cut.
    std::vector<int> kept;
    for (int k = 0; k < n; ++k)
      if (hi[size_t(k)] > lo[size_t(k)]) kept.push_back(k);
    if (hi[0] == lo[0]) std::reverse(kept.begin(), kept.end());
    std::vector<double> want;
    std::vector<int> idx(lo);
    for (;;) {
      int64_t off = 0, stride = 1;
      for (int k = 0; k < n; ++k) {
        off += idx[size_t(k)] * stride;
        stride *= dims[size_t(k)];
      }
      want.push_back(double(off + 1));
      size_t j = 0;
      for (; j < kept.size(); ++j) {
        int& i = idx[size_t(kept[j])];
        if (++i <= hi[size_t(kept[j])]) break;
        i = lo[size_t(kept[j])];
      }
      if (j == kept.size()) break;
    }
    OwnedArray v(new GParray);
    v->InitSub(src, c1, c2);
    ASSERT_EQ(v->status, 0);
    ASSERT_EQ(contents(v), want) << "round " << round << " dims " << ::testing::PrintToString(dims)
                                 << " lo " << ::testing::PrintToString(lo) << " hi "
                                 << ::testing::PrintToString(hi) << " view ndims " << v->ndims
                                 << " cd " << v->contiguousDims << " strides "
                                 << v->strides[0] << "," << v->strides[1] << "," << v->strides[2] << "," << v->strides[3] << "," << v->strides[4];
    // Walked element by element (as beside an operand without contiguous
    // rows) it reads the same.
    const int cd = v->contiguousDims;
    v->contiguousDims = 0;
    ASSERT_EQ(contents(v), want) << "round " << round << " element by element";
    v->contiguousDims = cd;
    // Writing 0 through the view zeroes exactly those elements.
    OwnedArray zero(make(GP_l, {1}));
    put(zero, 0, 0);
    ASSERT_EQ(evalInto(v, GPmakeConstantNode(zero)), 0);
    int64_t zeros = 0;
    for (int64_t i = 0; i < total; ++i) zeros += get(src, i) == 0 ? 1 : 0;
    EXPECT_EQ(zeros, int64_t(want.size())) << "round " << round;
  }
}
