// Regions: the band structure's set operations against a per-pixel
// reference, the handle calls, and shapes covering what drawing fills.
#include <cstring>
#include <random>
#include <set>

#include "canvas.h"
#include "platform/win/gdi/region.h"

using gdi::IntRect;
using gdi::Region;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Expands the region rectangle by rectangle into single pixels, with right and bottom excluded.
// The cost grows with the area, so this suits small regions only, and the set would merge
// rectangles that overlap.
Pixels pixelsOf(const Region &r) {
  Pixels p;
  r.forEachRect([&](const IntRect &rc) {
    for (int64_t y = rc.top; y < rc.bottom; ++y)
      for (int64_t x = rc.left; x < rc.right; ++x)
        p.insert({static_cast<int>(x), static_cast<int>(y)});
  });
  return p;
}

// Unions one to four small rectangles. Corners lie in 0 to 15 and the + 1 keeps every side at
// least 1 long, so none is empty. The far edge is at most 15 + 15 / 2 + 1 = 23, well inside the
// 40-pixel grid the set test scans.
Region randomRegion(std::mt19937 &rng) {
  Region r;
  std::uniform_int_distribution<int> c(0, 15), n(1, 4);
  for (int i = n(rng); i > 0; --i) {
    int l = c(rng), t = c(rng);
    r = Region::combine(r, Region::fromRect(IntRect{l, t, l + c(rng) / 2 + 1, t + c(rng) / 2 + 1}),
                        Region::Op::Or);
  }
  return r;
}

}  // namespace

TEST(Region, SetOperationsMatchPixelSets) {
  std::mt19937 rng(7);
  const Region::Op ops[] = {Region::Op::And, Region::Op::Or, Region::Op::Xor, Region::Op::Diff};
  for (int round = 0; round < 300; ++round) {
    Region a = randomRegion(rng), b = randomRegion(rng);
    Pixels pa = pixelsOf(a), pb = pixelsOf(b);
    for (Region::Op op : ops) {
      Region r = Region::combine(a, b, op);
      Pixels want;
      for (int y = -1; y < 40; ++y)
        for (int x = -1; x < 40; ++x) {
          bool ia = pa.count({x, y}), ib = pb.count({x, y});
          bool in = op == Region::Op::And   ? ia && ib
                    : op == Region::Op::Or  ? ia || ib
                    : op == Region::Op::Xor ? ia != ib
                                            : ia && !ib;
          if (in) want.insert({x, y});
        }
      // Compares whole sets, so a stray pixel outside the scanned grid fails as well.
      ASSERT_EQ(pixelsOf(r), want);
      for (int y = -1; y < 40; y += 3)
        for (int x = -1; x < 40; x += 3) ASSERT_EQ(r.contains(x, y), want.count({x, y}) == 1);
      // One set, one layout: an equal set built another way compares equal.
      Region again = Region::combine(Region::combine(r, a, Region::Op::Or), a, Region::Op::Diff);
      // (r | a) - a holds the same pixels as r - a whatever op made r. For And both are empty,
      // since r then lies inside a.
      ASSERT_EQ(Region::combine(r, a, Region::Op::Diff), again);
    }
  }
}

TEST(Region, OffsetRefusesLeavingThe32BitRange) {
  Region r = Region::fromRect(IntRect{0, 0, 10, 10});
  // The left edge would still fit, but the right one would be 10 + INT32_MAX - 5, past the range.
  // The refused move must leave the rectangle as it was.
  EXPECT_FALSE(r.offset(INT32_MAX - 5, 0));
  EXPECT_EQ(r.bounds(), (IntRect{0, 0, 10, 10}));
  EXPECT_TRUE(r.offset(-5, 7));
  EXPECT_EQ(r.bounds(), (IntRect{-5, 7, 5, 17}));
}

TEST(RegionHandles, CombineKindsBoxesAndHitTests) {
  LiveCounts before;
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15),
       d = CreateRectRgn(0, 0, 0, 0);
  // The squares overlap in 5 to 10 on both axes. Taking that corner from a leaves an L, so
  // RGN_DIFF is complex although its box is still a's.
  struct Row {
    int mode;
    int kind;
    RECT box;
  } rows[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}},  {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}}, {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(CombineRgn(d, a, b, r.mode), r.kind) << r.mode;
    RECT box;
    EXPECT_EQ(GetRgnBox(d, &box), r.kind);
    EXPECT_TRUE(EqualRect(&box, &r.box)) << r.mode;
  }
  EXPECT_EQ(CombineRgn(d, a, CreateRectRgn(20, 20, 30, 30), RGN_AND),
            NULLREGION);  // the temporary is freed below
  // Refills d with both squares less their overlap; the point, rectangle and offset checks that
  // follow rely on this shape.
  CombineRgn(d, a, b, RGN_XOR);
  EXPECT_TRUE(PtInRegion(d, 0, 0));
  EXPECT_FALSE(PtInRegion(d, 7, 7));
  EXPECT_FALSE(PtInRegion(d, 15, 15));
  // The first rectangle lies wholly in the overlap that was cut out. The second starts in it at
  // (9, 9) but reaches pixels of b such as (10, 10).
  RECT hole{6, 6, 9, 9}, edge{9, 9, 12, 12};
  EXPECT_FALSE(RectInRegion(d, &hole));
  EXPECT_TRUE(RectInRegion(d, &edge));
  EXPECT_EQ(OffsetRgn(d, INT32_MAX, 0), ERROR);
  EXPECT_EQ(OffsetRgn(d, 100, 0), COMPLEXREGION);
  // This was (0, 0) before the move by 100, so it also shows that the failed offset shifted
  // nothing.
  EXPECT_TRUE(PtInRegion(d, 100, 0));
  // Stale and wrong-kind handles.
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(CombineRgn(d, a, b, RGN_OR), ERROR);
  EXPECT_FALSE(PtInRegion(b, 5, 5));
  // The stock pen is a live handle, so it has to be refused for its kind.
  EXPECT_EQ(CombineRgn(d, a, reinterpret_cast<HRGN>(GetStockObject(BLACK_PEN)), RGN_OR), ERROR);
  DeleteObject(a);
  DeleteObject(d);
  // The region made inside the call above was never given back.
  EXPECT_EQ(GdiLiveObjects(OBJ_REGION), before.regions + 1);
}

TEST(RegionHandles, HugeShapesAreRefusedOrClamped) {
  // The sides are 2^32 - 1 long, more than a signed 32-bit width can hold.
  HRGN r = CreateRectRgn(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  ASSERT_TRUE(r);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(r, -2000000000, 2000000000));
  DeleteObject(r);
  // Every row of an ellipse is a band: one this tall is refused, not built.
  EXPECT_EQ(CreateEllipticRgn(0, INT32_MIN, 10, INT32_MAX), nullptr);
  POINT tall[] = {{0, INT32_MIN}, {10, 0}, {0, INT32_MAX}};
  EXPECT_EQ(CreatePolygonRgn(tall, 3, ALTERNATE), nullptr);
  // A huge polygon whose rows are few is fine.
  POINT wide[] = {{INT32_MIN, 0}, {INT32_MAX, 0}, {INT32_MAX, 3}, {INT32_MIN, 3}};
  HRGN w = CreatePolygonRgn(wide, 4, ALTERNATE);
  ASSERT_TRUE(w);
  EXPECT_TRUE(PtInRegion(w, 1000000, 2));
  DeleteObject(w);
}

TEST(RegionHandles, MasksForTheEngine) {
  // A region made into a 0/1 mask: an 8-bit top-down DIB whose rows are the
  // width rounded up to four, two colours (black, white), filled with the
  // white stock brush.
  const int w = 13, h = 9, stride = (w + 3) / 4 * 4;
  // The colour table must directly follow the header for the cast to BITMAPINFO. The bitmap is
  // stride = 16 pixels wide, not 13, so the padding columns are real pixels and are checked too.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } info{{40, stride, -h, 1, 8, BI_RGB, 0, 100, 100, 2, 2}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  BYTE *bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS,
                                 reinterpret_cast<void **>(&bits), nullptr, 0);
  ASSERT_TRUE(dib);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  POINT tri[] = {{1, 1}, {12, 3}, {4, 8}};
  // The ellipse's box starts left of the bitmap and ends below its 9 rows, so its fill has to be
  // clipped.
  HRGN shapes[] = {CreateEllipticRgn(-3, 2, 9, 12), CreatePolygonRgn(tri, 3, ALTERNATE)};
  for (HRGN r : shapes) {
    // Without this the first shape's ones would still be there when the second is compared.
    std::memset(bits, 0, static_cast<size_t>(stride) * h);
    ASSERT_TRUE(FillRgn(dc, r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < stride; ++x)
        ASSERT_EQ(bits[y * stride + x], PtInRegion(r, x, y) ? 1 : 0) << x << "," << y;
    DeleteObject(r);
  }
  // The bitmap must be out of the DC before it is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
}
