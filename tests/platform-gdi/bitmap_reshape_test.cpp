// A picture resized in its own memory (a window's surface resized by a few
// pixels) against the plain way: a fresh zeroed picture of the new size with
// the overlap copied in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/win/gdi/bitmap.h"

namespace {

// Every byte of every row distinct enough to show a row or column moved wrong.
gdi::BitmapPtr patterned(int width, int height, int bpp) {
  gdi::BitmapPtr b = gdi::Bitmap::create(width, height, bpp);
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < b->stride(); ++i) b->row(y)[i] = static_cast<uint8_t>(y * 31 + i * 7 + 1);
  return b;
}

gdi::BitmapPtr freshWithOverlap(const gdi::Bitmap &from, int width, int height) {
  gdi::BitmapPtr b = gdi::Bitmap::create(width, height, from.bpp());
  const size_t bytes = static_cast<size_t>(std::min(width, from.width())) * (from.bpp() / 8);
  for (int y = 0; y < std::min(height, from.height()); ++y)
    std::memcpy(b->row(y), from.row(y), bytes);
  return b;
}

}  // namespace

TEST(BitmapReshape, InItsOwnMemoryEqualsAFreshPictureWithTheOverlapCopied) {
  struct Case {
    int width, height, bpp, toWidth, toHeight;
    bool inPlace;
  } cases[] = {
      {1288, 1032, 32, 1280, 1024, true},  // maximized, then the work area
      {1280, 1024, 32, 1288, 1000, true},  // wider rows in fewer of them
      {100, 80, 32, 96, 83, true},         // narrower and taller
      {100, 80, 32, 100, 80, true},        // same size
      {33, 20, 24, 31, 20, true},          // padded rows of three-byte pixels
      {100, 80, 32, 101, 80, false},       // more memory than it has
      {100, 80, 32, 50, 80, false},        // far less: a fresh picture is smaller
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp << " to "
                                    << c.toWidth << "x" << c.toHeight);
    gdi::BitmapPtr b = patterned(c.width, c.height, c.bpp);
    gdi::BitmapPtr expected = freshWithOverlap(*b, c.toWidth, c.toHeight);
    const uint8_t *memory = b->bits();
    ASSERT_EQ(b->reshape(c.toWidth, c.toHeight), c.inPlace);
    if (!c.inPlace) {
      EXPECT_EQ(b->width(), c.width);
      EXPECT_EQ(b->height(), c.height);
      continue;
    }
    EXPECT_EQ(b->bits(), memory);
    ASSERT_EQ(b->width(), c.toWidth);
    ASSERT_EQ(b->height(), c.toHeight);
    ASSERT_EQ(b->stride(), expected->stride());
    for (int y = 0; y < c.toHeight; ++y)
      ASSERT_EQ(std::memcmp(b->row(y), expected->row(y), static_cast<size_t>(b->stride())), 0)
          << "row " << y;
  }
  // Pictures it does not own, bottom-up ones and those of less than a byte a
  // pixel keep their size.
  uint8_t outside[4 * 4 * 4] = {};
  EXPECT_FALSE(gdi::Bitmap::wrap(outside, 4, 4, 32, false)->reshape(4, 3));
  EXPECT_FALSE(gdi::Bitmap::create(8, 8, 32, true)->reshape(8, 7));
  EXPECT_FALSE(gdi::Bitmap::create(64, 8, 1)->reshape(63, 8));
}
