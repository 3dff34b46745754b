/*
 * Checks the orientation states 0 to 7 of CImageOrientation, first as plain arithmetic and then on
 * pixels. Compose, Invert and the corner queries are tested against one another, so one wrong
 * table entry shows up as a broken round trip. The image tests then compare ApplyToImage with
 * MapCoordinates, and successive applications with a single composed one. Engine objects sit in
 * the global GPnameTree until freed, and two tests end by expecting that tree to be empty, so a
 * helper's image must be released by whoever asked for it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dicom/BAorientation.h"
#include "gp/GPobject.h"

namespace {

// Set reports no refusal here, so pass only 0 to 7; another value would leave the fresh object in
// its initial state.
CImageOrientation at(int32_t s) {
  CImageOrientation o;
  o.Set(s);
  return o;
}

TEST(BAorientation, ComposeFollowsTheSideTable) {
  struct Case {
    int32_t state, transform, expect;
  } cases[] = {{3, 1, 7}, {3, 5, 0}, {1, 1, 0}, {0, 6, 6}, {4, 4, 0}, {2, 3, 7}, {5, 8, 0}, {7, 7, 0}};
  for (const Case& c : cases) {
    CImageOrientation o = at(c.state);
    // Compose takes the state first and the transform second. It accepts 8 as a transform and ends
    // in 0, although Set refuses 8 as a state.
    EXPECT_TRUE(o.Compose(c.transform));
    EXPECT_EQ(o.Get(), c.expect) << c.state << " then " << c.transform;
  }
  CImageOrientation o;
  // Four clockwise quarter turns come full circle: 3, 4, 5, then 0.
  for (int i = 0; i < 4; ++i) o.AddTransform(3);
  EXPECT_EQ(o.Get(), 0);
}

TEST(BAorientation, InvertAndCornerQueries) {
  for (int32_t s = 0; s < 8; ++s) {
    CImageOrientation o = at(s);
    o.Invert();
    CImageOrientation back = at(s);
    back.Compose(o.Get());
    EXPECT_EQ(back.Get(), 0) << s;
    int32_t t, r, b, l;
    // GetCorners returns the state and writes the four corners through its pointers;
    // FindFromCorners must lead back from them to the same state.
    EXPECT_EQ(at(s).GetCorners(&t, &r, &b, &l), s);
    EXPECT_EQ(CImageOrientation::FindFromCorners(t, r, b, l), s);
    // MapCorners answers the transform that leads from the state to the target.
    for (int32_t target = 0; target < 8; ++target) {
      at(target).GetCorners(&t, &r, &b, &l);
      CImageOrientation m = at(s);
      m.Compose(at(s).MapCorners(t, r, b, l));
      EXPECT_EQ(m.Get(), target);
    }
  }
  CImageOrientation o = at(3);
  o.Invert();
  // A quarter turn is undone by the opposite one, 3 by 5, while the mirrored state 6 undoes
  // itself.
  EXPECT_EQ(o.Get(), 5);
  o = at(6);
  o.Invert();
  EXPECT_EQ(o.Get(), 6);
  // A list that repeats a corner gives 0, the same answer as for state 0, so the result alone does
  // not tell the two apart.
  EXPECT_EQ(CImageOrientation::FindFromCorners(0, 0, 1, 2), 0);
  EXPECT_EQ(o.SetFromCorners(3, 2, 1, 0), 7);
}

TEST(BAorientation, SetRefusesValuesWithoutSideList) {
  // Starting from 6 rather than 0 makes a refused Set distinguishable from one that resets the
  // state.
  CImageOrientation o = at(6);
  o.Set(9);
  EXPECT_EQ(o.Get(), 6);
  o.Set(8);
  EXPECT_EQ(o.Get(), 6);
  o.Set(-1);
  EXPECT_EQ(o.Get(), 6);
  o.Reset();
  EXPECT_EQ(o.Get(), 0);
}

TEST(BAorientation, SizesAndCoordinates) {
  for (int32_t s = 0; s < 8; ++s) {
    const bool transposed = s == 3 || s == 5 || s == 6 || s == 7;
    EXPECT_EQ(at(s).IsTransposed(), transposed);
    EXPECT_EQ(at(s).IsMirrored(), s == 1 || s == 2 || s == 6 || s == 7);
    CImageSize size{30, 20};
    at(s).TransformSize(size);
    EXPECT_EQ(size.cx, transposed ? 20 : 30);
  }
  int32_t x = 0, y = 19;
  // The coordinates are changed in place, and the sizes passed are those of the source image. The
  // last argument selects zero-based counting.
  at(3).MapCoordinates(x, y, 30, 20, true);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // One-based: the corner (1, 1) of state 4 goes to (W, H).
  CImagePoint p{1, 1};
  at(4).MapPoint(p, 30, 20, false);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 20);
}

// Engine images of 16-bit values, width w and height h.
GPobject* image(int w, int h, bool fill) {
  GPobject* o = GPnewObject(GP_KIND_IMAGE, "img");
  EXPECT_EQ(GPallocObject(o, w, h, 0, 1, 'S', 0), 0);
  if (fill) {
    uint16_t* d = static_cast<uint16_t*>(GPgetData(o));
    for (int i = 0; i < w * h; ++i) d[i] = uint16_t(i + 1);
  }
  return o;
}

std::vector<uint16_t> pixels(GPobject* o) {
  const uint16_t* d = static_cast<const uint16_t*>(GPgetData(o));
  return std::vector<uint16_t>(d, d + GPgetWidth(o) * GPgetHeight(o));
}

TEST(BAorientation, ApplyToImageMovesEveryPixelWhereMapCoordinatesSays) {
  const int w = 3, h = 2;
  GPobject* src = image(w, h, true);
  for (int32_t s = 0; s < 8; ++s) {
    CImageOrientation o = at(s);
    // The destination must already have the turned size: 2 x 3 for the transposed states of this 3
    // x 2 source.
    GPobject* dst = o.IsTransposed() ? image(h, w, false) : image(w, h, false);
    ASSERT_TRUE(o.ApplyToImage(src, dst)) << s;
    const int dw = o.IsTransposed() ? h : w;
    ASSERT_EQ(GPgetWidth(dst), dw) << s;
    std::vector<uint16_t> out = pixels(dst);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int32_t mx = x, my = y;
        o.MapCoordinates(mx, my, w, h, true);
        EXPECT_EQ(out[size_t(my * dw + mx)], uint16_t(y * w + x + 1)) << "state " << s;
      }
    EXPECT_EQ(GPfreeObject(dst), 0);
  }
  // Rotating 90 clockwise: the bottom-left pixel comes to the top-left.
  GPobject* dst = image(h, w, false);
  ASSERT_TRUE(at(3).ApplyToImage(src, dst));
  // The source rows are 1 2 3 and 4 5 6; read by column from the bottom up they give 4 1, 5 2 and
  // 6 3.
  EXPECT_EQ(pixels(dst), (std::vector<uint16_t>{4, 1, 5, 2, 6, 3}));
  // The image itself in state 0 is left alone; a stored 8 is refused.
  EXPECT_TRUE(at(0).ApplyToImage(src, src));
  EXPECT_EQ(pixels(src), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(RotateImageGP(src, nullptr, 90));
  EXPECT_EQ(GPfreeObject(dst), 0);
  EXPECT_EQ(GPfreeObject(src), 0);
  EXPECT_EQ(GPnameTree, nullptr) << "angle objects left registered";
}

// Applying a state and then a transform gives the pixels of their
// composition, for all 64 pairs.
TEST(BAorientation, ComposedStatesMatchSuccessiveApplications) {
  const int w = 3, h = 2;
  GPobject* src = image(w, h, true);
  auto apply = [](const CImageOrientation& o, GPobject* in) {
    const bool t = o.IsTransposed();
    // The size comes from the input, not from src, because the first application may already have
    // swapped width and height.
    GPobject* out = image(t ? GPgetHeight(in) : GPgetWidth(in), t ? GPgetWidth(in) : GPgetHeight(in), false);
    EXPECT_TRUE(o.ApplyToImage(in, out));
    return out;
  };
  for (int32_t s = 0; s < 8; ++s)
    for (int32_t t = 0; t < 8; ++t) {
      GPobject* first = apply(at(s), src);
      GPobject* both = apply(at(t), first);
      CImageOrientation c = at(s);
      c.Compose(t);
      GPobject* direct = apply(c, src);
      // The pixel lists are flat, so a 2 x 3 and a 3 x 2 result could compare equal without this
      // check.
      EXPECT_EQ(GPgetWidth(both), GPgetWidth(direct)) << s << " then " << t;
      EXPECT_EQ(pixels(both), pixels(direct)) << s << " then " << t;
      GPfreeObject(first);
      GPfreeObject(both);
      GPfreeObject(direct);
    }
  GPfreeObject(src);
  EXPECT_EQ(GPnameTree, nullptr);
}

}  // namespace
