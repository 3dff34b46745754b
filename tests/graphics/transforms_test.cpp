// Window/image transforms of a frame in the eight display orientations.
#include <gtest/gtest.h>

#include <random>

#include "dicom/BAorientation.h"
#include "graphics/GRframe.h"

namespace {

// Checks how a frame converts points and deltas between window and image pixels when the picture
// is turned or mirrored. Fixed numbers pin single results, random rectangles check that window to
// image and back restores the start, and CImageOrientation supplies the expected place of pixel
// centres. The conversions take the rectangle and orientation from the frame, so frameWith has to
// fill it before they are called; the image size is passed with each call.
CGRframe &frameWith(CGRframe &f, RECT image, int orientation) {
  f.m_image = image;
  f.m_tile = image;
  f.m_orientation = orientation;
  return f;
}

TEST(FrameTransforms, EightOrientationsAsTheTableSays) {
  // Image rectangle 200 x 100 at (10, 20); window point at u = 0.25, v = 0.75;
  // image 50 x 100 pixels.
  struct Row {
    int orientation;
    double x, y;
  } rows[] = {
      {0, 12.5, 75}, {1, 37.5, 75}, {2, 12.5, 25}, {3, 37.5, 75},
      {4, 37.5, 25}, {5, 12.5, 25}, {6, 12.5, 75}, {7, 37.5, 25},
  };
  for (const Row &r : rows) {
    CGRframe f;
    frameWith(f, {10, 20, 210, 120}, r.orientation);
    double x = -1, y = -1;
    f.ViewToImage(60, 95, 50, 100, x, y);
    EXPECT_DOUBLE_EQ(x, r.x) << r.orientation;
    EXPECT_DOUBLE_EQ(y, r.y) << r.orientation;
    POINT back{0, 0};
    f.ImageToView(r.x, r.y, 50, 100, back);
    EXPECT_EQ(back.x, 60) << r.orientation;
    EXPECT_EQ(back.y, 95) << r.orientation;
  }
  // Out-of-range orientations count as 0.
  CGRframe f;
  // 9 wrapped modulo 8 would be orientation 1 and give 37.5; 12.5 shows the fallback to 0.
  frameWith(f, {10, 20, 210, 120}, 9);
  double x, y;
  f.ViewToImage(60, 95, 50, 100, x, y);
  EXPECT_DOUBLE_EQ(x, 12.5);
}

TEST(FrameTransforms, RotatedQuarterTurnExample) {
  CGRframe f;
  frameWith(f, {0, 0, 200, 100}, 3);
  double x, y;
  // u = 150/200 = 0.75 and v = 25/100 = 0.25. The quarter turn swaps the axes: x = v * 100 = 25
  // and y = (1 - u) * 200 = 50.
  f.ViewToImage(150, 25, 100, 200, x, y);
  EXPECT_DOUBLE_EQ(x, 25);
  EXPECT_DOUBLE_EQ(y, 50);
  POINT p;
  f.ImageToView(25, 50, 100, 200, p);
  EXPECT_EQ(p.x, 150);
  EXPECT_EQ(p.y, 25);
  // Deltas: a window step right is an image step up.
  double dx, dy;
  // Deltas scale without the rectangle's origin: 10/200 of the width times 200 image rows is 10,
  // negative because y runs against u.
  f.ViewDeltaToImage({10, 0}, 100, 200, dx, dy);
  EXPECT_DOUBLE_EQ(dx, 0);
  EXPECT_DOUBLE_EQ(dy, -10);
  f.ImageDeltaToView(0, -10, 100, 200, p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 0);
}

TEST(FrameTransforms, WindowImageWindowRoundTrips) {
  std::mt19937 rng(35);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 20000; ++i) {
    int L = pick(-500, 500), T = pick(-500, 500);
    // Sides of at least 1 keep the rectangle from being empty, which would give 0 instead of a
    // round trip.
    RECT image{L, T, L + pick(1, 3000), T + pick(1, 3000)};
    int W = pick(1, 4096), H = pick(1, 4096);
    CGRframe f;
    frameWith(f, image, i % 8);
    // The bounds are inclusive, so points on the right and bottom edges (u or v = 1) are covered
    // too.
    int x = pick(image.left, image.right), y = pick(image.top, image.bottom);
    double ix, iy;
    f.ViewToImage(x, y, W, H, ix, iy);
    POINT back;
    f.ImageToView(ix, iy, W, H, back);
    // Equality is exact although the image coordinates are rounded doubles: an error just below a
    // whole number must not cost a pixel.
    ASSERT_EQ(back.x, x) << i;
    ASSERT_EQ(back.y, y) << i;
    POINT d{pick(-300, 300), pick(-300, 300)};
    double px, py;
    f.ViewDeltaToImage(d, W, H, px, py);
    f.ImageDeltaToView(px, py, W, H, back);
    ASSERT_EQ(back.x, d.x) << i;
    ASSERT_EQ(back.y, d.y) << i;
  }
}

TEST(FrameTransforms, PixelCentresLandWhereTheImageOrientationShowsThem) {
  const int W = 5, H = 3;
  for (int zoom : {1, 3}) {
    for (int o = 0; o < 8; ++o) {
      CImageOrientation orientation;
      orientation.Set(o);
      CImageSize shown{W, H};
      // Quarter turns show 3 x 5 instead of 5 x 3; sizing the rectangle from this keeps the zoom
      // equal on both axes.
      orientation.TransformSize(shown);
      RECT image{7, 11, 7 + shown.cx * zoom, 11 + shown.cy * zoom};
      CGRframe f;
      frameWith(f, image, o);
      for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
          int32_t mx = i, my = j;
          ASSERT_TRUE(orientation.MapCoordinates(mx, my, W, H, true));
          POINT p;
          f.ImageToView(i + 0.5, j + 0.5, W, H, p);
          // At zoom 3 the first pixel's centre lies 1.5 into the rectangle and truncates to 1,
          // which is zoom / 2.
          EXPECT_EQ(p.x, image.left + mx * zoom + zoom / 2) << o << " " << i << "," << j;
          EXPECT_EQ(p.y, image.top + my * zoom + zoom / 2) << o << " " << i << "," << j;
        }
    }
  }
}

TEST(FrameTransforms, ConversionsSaturateAndRefuseEmptyRectangles) {
  // Truncates towards zero, except that a value within a tiny distance of the next whole number
  // counts as that number.
  EXPECT_EQ(GRtoWindow(2.9999999), 3);
  EXPECT_EQ(GRtoWindow(2.99), 2);
  EXPECT_EQ(GRtoWindow(-2.99), -2);
  EXPECT_EQ(GRtoWindow(1e300), INT_MAX);
  EXPECT_EQ(GRtoWindow(-1e300), INT_MIN);
  EXPECT_EQ(GRtoWindow(std::nan("")), 0);
  CGRframe f;
  frameWith(f, {5, 5, 5, 50}, 0);
  double x = 9, y = 9;
  // The rectangle has zero width, so dividing by it is impossible; the outputs are set to 0 rather
  // than left at 9.
  f.ViewToImage(5, 20, 100, 100, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  frameWith(f, {0, 0, 100, 100}, 0);
  POINT p{1, 1};
  f.ImageToView(10, 10, 0, 0, p);
  EXPECT_EQ(p.x, 0);
}

}  // namespace
