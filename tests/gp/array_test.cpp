#include <gtest/gtest.h>

#include <climits>

#include <cmath>

#include "gp/GPkernel.h"
#include "gp_test_util.h"

using namespace gpt;

TEST(GParray, LayoutSizesAndQueries) {
  int32_t d[2] = {4, 3};
  GParray a(2, d);
  EXPECT_EQ(a.type, GP_undet);
  EXPECT_EQ(a.state, 1);
  EXPECT_EQ(a.contiguousDims, -1);
  a.type = GP_s;
  ASSERT_NE(a.GetShorts(), nullptr);
  EXPECT_EQ(a.strides[0], 1);
  EXPECT_EQ(a.strides[1], 4);
  EXPECT_EQ(a.strides[2], 12);
  EXPECT_EQ(a.strides[3], 4);
  EXPECT_EQ(a.contiguousDims, 2);
  EXPECT_EQ(a.GetSizeUpTo(2), 12);
  EXPECT_EQ(a.GetSizeFrom(1), 3);
  EXPECT_EQ(a.GetDimSize(2), 1);
  EXPECT_EQ(a.GetDimSize(-1), 1);
  EXPECT_EQ(a.GetSizeUpTo(0), 1);
  EXPECT_EQ(a.GetSizeFrom(2), 1);
  // Laying out twice is refused through the status word.
  a.LayoutStrides();
  EXPECT_EQ(a.status, GP_E_LAIDOUT);

  GParray e;
  EXPECT_EQ(e.GetSizeUpTo(e.ndims), 1);
  EXPECT_NE(e.GetBytes(), nullptr);  // an array without shape holds one element
  EXPECT_EQ(e.contiguousDims, -1);
  EXPECT_EQ(e.strides[0], 1);
}

TEST(GParray, ElementSizesByCode) {
  const int sizes[15] = {16, 8, 4, 4, 4, 4, 4, 2, 2, 1, 1, 1, 1, 1, 1};
  for (int t = 0; t < 15; ++t) {
    GParray a;
    a.type = t;
    EXPECT_EQ(a.GetElementSize(), sizes[t]) << t;
  }
}

TEST(GParray, InlineStorageAndHeapStorage) {
  struct Case { int n; bool inlined; } cases[] = {{1, true}, {2, true}, {3, false}};
  for (const Case& c : cases) {
    GParray a;
    a.InitDoubleVector(c.n);
    double* p = a.GetDoubles();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.dataNotOwned, c.inlined ? 1 : 0) << c.n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    bool inside = reinterpret_cast<uint8_t*>(p) >= a.inlineData &&
                  reinterpret_cast<uint8_t*>(p) < a.inlineData + sizeof a.inlineData;
    EXPECT_EQ(inside, c.inlined);
  }
  // Heap complex data starts at 0 + 0i; inline complex data is not cleared.
  GParray two;
  two.InitVector(2);
  std::memset(two.inlineData, 0xFF, sizeof two.inlineData);
  GPcomplex* c2 = two.GetComplex();
  EXPECT_EQ(c2[0].re, 0.0);
  EXPECT_EQ(c2[1].im, 0.0);
  GParray one;
  one.InitVector(1);
  std::memset(one.inlineData, 0xFF, sizeof one.inlineData);
  GPcomplex* c1 = one.GetComplex();
  EXPECT_TRUE(std::isnan(c1[0].re));
  // The untyped getter never uses the inline storage.
  GParray u;
  u.InitVector(1);
  u.type = GP_C;
  EXPECT_NE(u.GetData(0, nullptr), nullptr);
  EXPECT_EQ(u.dataNotOwned, 0);
}

TEST(GParray, ZeroNegativeAndHugeSizes) {
  int32_t zero[2] = {0, 5};
  GParray z(2, zero, GP_d);
  EXPECT_EQ(z.ElementCount(), 0);
  EXPECT_NE(z.GetDoubles(), nullptr);
  EXPECT_EQ(z.GetSizeUpTo(2), 0);

  int32_t neg[2] = {-3, 5};
  GParray n(2, neg, GP_d);
  EXPECT_EQ(n.GetDoubles(), nullptr);
  EXPECT_EQ(n.data, nullptr);

  // More than INT32_MAX elements are refused, not wrapped.
  int32_t huge[2] = {65536, 65536};
  GParray h(2, huge, GP_C);
  EXPECT_EQ(h.GetBytes(), nullptr);
  EXPECT_EQ(h.GetSizeUpTo(2), INT32_MAX);
}

TEST(GParray, MoreThanEightDimensions) {
  int32_t d[10] = {2, 1, 1, 1, 1, 1, 1, 1, 1, 3};
  GParray a(10, d, GP_C);
  EXPECT_NE(a.heapDims, nullptr);
  EXPECT_EQ(a.dims, a.heapDims);
  ASSERT_NE(a.GetBytes(), nullptr);
  ASSERT_NE(a.heapStrides, nullptr);
  EXPECT_EQ(a.strides[10], 6);
  EXPECT_EQ(a.strides[11], a.strides[9]);
  GParray b;
  b.CopyShape(&a);
  EXPECT_NE(b.heapDims, nullptr);
  EXPECT_EQ(GPsameShape(&a, &b), 1);
  OwnedArray c(GPnewArrayLike(&a));
  EXPECT_EQ(GPsameShape(&a, c), 1);
  EXPECT_EQ(c->type, GP_C);
}

TEST(GParray, CopyShapeAndSetLength) {
  int32_t d[2] = {4, 3};
  GParray shaped(2, d);
  GParray empty;
  shaped.CopyShape(&empty);
  EXPECT_EQ(shaped.status, GP_E_LAIDOUT);
  EXPECT_EQ(shaped.dims[0], 4);
  GParray target;
  target.CopyShape(&empty);
  EXPECT_EQ(target.status, GP_E_BADARG);
  target.CopyShape(&shaped);
  EXPECT_EQ(target.ndims, 2);
  EXPECT_EQ(target.strides, nullptr);

  GParray v(2, d, GP_l);
  uint32_t* p = v.GetInts();
  v.SetLength(5);
  EXPECT_EQ(v.data, p);
  EXPECT_EQ(v.ndims, 1);
  EXPECT_EQ(v.strides[1], 5);
}

TEST(GParray, AttachDataBorrows) {
  uint16_t buf[6] = {1, 2, 3, 4, 5, 6};
  int32_t d[2] = {3, 2};
  OwnedArray a(new GParray(2, d, GP_S));
  a->AttachData(buf);
  EXPECT_EQ(a->dataNotOwned, 1);
  EXPECT_EQ(a->GetShorts(), buf);
  EXPECT_EQ(a->contiguousDims, 2);
  a.reset();  // the caller's buffer is not freed (ASan would report it)
  EXPECT_EQ(buf[5], 6);
}

// Steppers of every width over a contiguous array and over views: walking
// an operand block by block, as the kernels do, reaches exactly its
// elements in order.
TEST(GParray, SteppersOverContiguousAndStridedViews) {
  for (int pos = 0; pos < 11; ++pos) {
    const int type = kFullCodes[pos];
    const int w = widthOf(type);
    SCOPED_TRACE(type);
    OwnedArray src(make(type, {7, 5}));
    fillSeq(src, 0.0);
    uint8_t* base = static_cast<uint8_t*>(src->data);
    auto walk = [&](GParray* a) {
      std::vector<double> seen;
      const int k = a->GetContiguousDims();
      uint8_t* p = static_cast<uint8_t*>(a->data);
      const int64_t blocks = a->GetSizeFrom(k), len = a->GetSizeUpTo(k);
      for (int64_t b = 0; b < blocks; ++b) {
        for (int64_t i = 0; i < len; ++i) seen.push_back(get(src, (p - base) / w + i));
        if (b + 1 < blocks) p = static_cast<uint8_t*>(GPkStep(a, w, k, p));
      }
      return seen;
    };
    std::vector<double> all;
    for (int i = 0; i < 35; ++i) all.push_back(i);
    EXPECT_EQ(walk(src), all);

    OwnedArray rect(view(src, 2, 1, 3, 3));
    EXPECT_EQ(walk(rect), (std::vector<double>{9, 10, 11, 16, 17, 18, 23, 24, 25}));
    OwnedArray cols(everyOtherColumn(src, 5));
    EXPECT_EQ(walk(cols), (std::vector<double>{0, 2, 4, 7, 9, 11, 14, 16, 18, 21, 23, 25, 28,
                                               30, 32}));
    // Along dimension 0 inside a row the step is one element; at the end of
    // a row of the view it goes on at the next row of the view.
    uint8_t* p = static_cast<uint8_t*>(rect->data);
    EXPECT_EQ(GPkStep(rect, w, 0, p), p + w);
    EXPECT_EQ(GPkStep(rect, w, 0, p + 2 * w), p + 7 * w);
    // In the contiguous array the end of a row is followed by the next row.
    EXPECT_EQ(GPkStep(src, w, 0, base + 6 * w), base + 7 * w);
  }
}

TEST(GParray, StepperExamplesAndBackwardSteps) {
  // A view 3 wide whose rows lie 10 apart.
  uint8_t buf[40] = {};
  GParray v;
  int32_t d[2] = {3, 4};
  v.InitTyped(2, d, GP_C);
  v.inlineStrides[0] = 1;
  v.inlineStrides[1] = 10;
  v.inlineStrides[2] = 40;
  v.inlineStrides[3] = 10;
  v.strides = v.inlineStrides;
  v.contiguousDims = 1;
  v.data = buf;
  v.dataNotOwned = 1;
  EXPECT_EQ(v.StepBytes(0, buf), buf + 1);
  EXPECT_EQ(v.StepBytes(0, buf + 1), buf + 2);
  EXPECT_EQ(v.StepBytes(0, buf + 2), buf + 10);
  EXPECT_EQ(v.StepBytes(1, buf + 11), buf + 21);
  // The untyped step applies the same rule with the element size of the type.
  EXPECT_EQ(v.GetData(0, buf + 12), buf + 20);

  // Backward steps in a contiguous volume.
  int32_t vd[3] = {4, 3, 2};
  GParray vol(3, vd, GP_s);
  uint16_t* s = vol.GetShorts();
  EXPECT_EQ(vol.StepShorts(-1, s + 12), s + 8);
  EXPECT_EQ(vol.StepShorts(-2, s + 13), s + 1);
  EXPECT_EQ(vol.StepShorts(2, s + 1), s + 13);
}

TEST(GParray, FrameVectors) {
  OwnedFrames fv(new GParray);
  fv->InitFrames(3);
  EXPECT_EQ(fv->type, GP_p);
  EXPECT_EQ(fv->GetSizeFrom(0), 3);
  EXPECT_EQ(fv->GetContiguousDims(), 1);  // places the slot table
  GParray** slots = fv->GetFrames();
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(fv->GetFrameSlot(-3), slots);
  EXPECT_EQ(fv->GetFrameSlot(8), slots + 2);
  EXPECT_EQ(fv->GetFrameSlot(1), slots + 1);

  OwnedArray plain(make(GP_s, {4, 3}));
  for (int i = 0; i < 3; ++i) slots[i] = make(GP_s, {4, 3});
  EXPECT_EQ(GPsameFrameShape(plain, fv), 1);
  EXPECT_EQ(GPsameFrameShape(fv, plain), 1);
  delete slots[1];
  slots[1] = make(GP_s, {3, 4});
  EXPECT_EQ(GPsameFrameShape(plain, fv), 0);
  delete slots[1];
  slots[1] = nullptr;
  EXPECT_EQ(GPsameFrameShape(plain, fv), 0);
  EXPECT_EQ(GPsameFrameShape(nullptr, fv), 0);

  // First leaf: null slots are skipped; only null slots give null.
  delete slots[0];
  slots[0] = nullptr;
  GParray* leaf2 = slots[2];
  slots[2] = nullptr;
  slots[1] = plain;
  EXPECT_EQ(GPfirstLeafArray(fv), plain);
  slots[1] = nullptr;
  EXPECT_EQ(GPfirstLeafArray(fv), nullptr);
  slots[2] = leaf2;
  EXPECT_EQ(GPfirstLeafArray(fv), leaf2);
  GParray* emptyFv = new GParray;
  emptyFv->InitFrames(0);
  slots[0] = emptyFv;
  EXPECT_EQ(GPfirstLeafArray(fv), leaf2);
  EXPECT_EQ(GPfirstLeafArray(plain), plain);
}

TEST(GParray, RoiAndExtremaStructures) {
  OwnedFrames roi(new GParray);
  int32_t sizes[2] = {512, 256};
  ASSERT_EQ(roi->InitRoi(2, sizes, 3, GP_l), 0);
  GParray** s = roi->GetFrames();
  ASSERT_NE(s[0], nullptr);
  EXPECT_EQ(s[0]->GetSizeFrom(0), 3);
  EXPECT_EQ(s[0]->GetFrames()[2]->type, GP_l);
  EXPECT_EQ(s[0]->GetFrames()[2]->dims[0], 2);
  EXPECT_EQ(s[2]->type, GP_I);
  EXPECT_EQ(get(s[2], 0), 512);
  EXPECT_EQ(get(s[2], 1), 256);

  OwnedFrames noRuns(new GParray);
  ASSERT_EQ(noRuns->InitRoi(3, nullptr, 0, 0), 0);
  EXPECT_EQ(noRuns->GetFrames()[0], nullptr);

  OwnedFrames ex(new GParray);
  ASSERT_EQ(ex->InitExtrema(3), 0);
  GParray** e = ex->GetFrames();
  EXPECT_EQ(e[0]->type, GP_u);
  EXPECT_EQ(e[0]->ElementCount(), 1);
  EXPECT_EQ(e[3]->type, GP_l);
  EXPECT_EQ(ex->GetThirdFrameSize(), 3);

  GParray two;
  two.InitFrames(2);
  EXPECT_EQ(two.GetThirdFrameSize(), -1);
}

TEST(GParray, ReferenceCountsOnlyForGraphArrays) {
  GParray owned;  // state 1: owned outside the graph, never counted
  EXPECT_EQ(owned.AddRef(), 0);
  GParray temp;
  temp.state = 0;
  EXPECT_EQ(temp.AddRef(), 1);
  EXPECT_EQ(temp.AddRef(), 2);
}
