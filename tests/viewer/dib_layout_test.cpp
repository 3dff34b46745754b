// The mosaic bitmap and its layout pattern: grid rectangles and their
// refusals, bitmap sizes (rounded, raised, hostile), engine image and
// section sharing one block, hits, tile lists, rendering into tiles (empty
// tiles, cross, not-read tiles, strips cleared on zoom-out) and depth on a
// palette display.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "irc_fixture.h"
#include "ui/fixture.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"

using namespace irctest;

namespace {


constexpr uint32_t kWhite32 = 0xFFFFFF;

Pattern grid(int32_t columns, int32_t rows) {
  Pattern p(new CMMlayoutPattern);
  EXPECT_EQ(p->SetGrid(columns, rows), 1);
  return p;
}

bool sameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The bitmap's 32-bit pixel as the engine image holds it.
uint32_t at(CDIBlayout &dib, int32_t x, int32_t y) { return pixelAt(dib.GetDibImage(), x, y); }

// Fills the whole bitmap with a canary through the engine image.
void paint(CDIBlayout &dib, uint32_t value) {
  GPobject *image = dib.GetDibImage();
  const int64_t n = int64_t(GPgetWidth(image)) * GPgetHeight(image);
  for (int64_t i = 0; i < n; ++i) static_cast<uint32_t *>(GPgetData(image))[i] = value;
}

// Engine objects are all gone once the layouts, tiles and frames are.
class DibLayout : public uitest::UiTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(GPnameTree, nullptr) << "engine objects left registered";
    uitest::UiTest::TearDown();
  }
};

}  // namespace

TEST(LayoutPattern, GridBoundsAndCounts) {
  Pattern p(new CMMlayoutPattern);
  EXPECT_EQ(p->GetTileCount(), 1);
  struct Case {
    int32_t columns, rows, result;
  } cases[] = {{255, 1, 0},           {1, 0, 0},     {0, 1, 0}, {-1, 3, 0},
               {INT_MIN, INT_MAX, 0}, {254, 254, 1}, {3, 2, 1}};
  for (const Case &c : cases) {
    Pattern q(new CMMlayoutPattern);
    ASSERT_EQ(q->SetGrid(4, 5), 1);
    EXPECT_EQ(q->SetGrid(c.columns, c.rows), c.result) << c.columns << "x" << c.rows;
    const int32_t columns = c.result ? c.columns : 4, rows = c.result ? c.rows : 5;
    EXPECT_EQ(q->GetColumns(), columns);
    EXPECT_EQ(q->GetTileCount(), columns * rows);
  }
  // A copy has its own settings.
  Pattern copy(new CMMlayoutPattern);
  p->SetGrid(7, 3);
  p->m_name = "seven";
  p->m_flag = 9;
  ASSERT_EQ(copy->CopyFrom(*p), 1);
  p->SetGrid(1, 1);
  EXPECT_EQ(copy->GetTileCount(), 21);
  EXPECT_EQ(copy->m_name, "seven");
  EXPECT_EQ(copy->m_flag, 9);
}

TEST(LayoutPattern, GridRectangles) {
  struct Case {
    int32_t columns, rows, left, top, right, bottom, gap;
    std::vector<RECT> tiles;  // empty: refused
  } cases[] = {
      {1, 1, 0, 0, 100, 60, 2, {{2, 2, 98, 58}}},
      {3, 1, 0, 0, 101, 60, 2, {{2, 2, 33, 58}, {35, 2, 66, 58}, {68, 2, 99, 58}}},
      {3, 1, 0, 0, 103, 60, 2, {{2, 2, 33, 58}, {36, 2, 67, 58}, {70, 2, 101, 58}}},
      // Rows take their leftover pixels the same way, here one below row 1.
      {1, 2, 10, 20, 50, 64, 3, {{13, 23, 47, 40}, {13, 44, 47, 61}}},
      // 15-pixel tiles, a negative gap, an inverted area, extreme extents.
      {3, 1, 0, 0, 53, 60, 2, {}},
      {1, 1, 0, 0, 100, 60, -1, {}},
      {1, 1, 100, 60, 0, 0, 0, {}},
      {254, 254, 0, 0, 1000, 1000, 3, {}},
      {1, 1, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, {}},
      {1, 1, INT_MIN, 0, INT_MAX, 100, 0, {{INT_MIN, 0, INT_MAX, 100}}},
  };
  for (const Case &c : cases) {
    Pattern p = grid(c.columns, c.rows);
    const RECT canary{-7, -7, -7, -7};
    std::vector<RECT> out(size_t(p->GetTileCount()), canary);
    const int32_t ok = p->ComputeTileRects(c.left, c.top, c.right, c.bottom, out.data(), c.gap);
    EXPECT_EQ(ok, c.tiles.empty() ? 0 : 1) << c.columns << "x" << c.rows << " " << c.right;
    for (size_t i = 0; i < out.size(); ++i) {
      const RECT want = c.tiles.empty() ? canary : c.tiles[i];
      EXPECT_TRUE(sameRect(out[i], want))
          << "tile " << i << " of case " << c.columns << "x" << c.rows << " " << c.right << ": "
          << out[i].left << "," << out[i].top << "," << out[i].right << "," << out[i].bottom;
    }
  }
}

TEST_F(DibLayout, BitmapSizes) {
  CDIBlayout dib;
  EXPECT_EQ(dib.GetBitsPerPixel(), 32);
  struct Case {
    int32_t width, height, result, cx, cy;
  } cases[] = {
      {3, 5, 1, 8, 8},
      {0, 0, 1, 8, 8},
      {-20, -30, 1, 8, 30},
      {64, -48, 1, 64, 48},
      {1023, 10, 1, 1024, 10},
      {10, INT_MIN, 0, 0, 0},
      {INT_MAX, INT_MAX, 0, 0, 0},
      {100000, 100000, 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(dib.CreateDib(c.width, c.height, 0, nullptr), c.result) << c.width << "x" << c.height;
    EXPECT_EQ(dib.GetSize().cx, c.cx);
    EXPECT_EQ(dib.GetSize().cy, c.cy);
    GPobject *image = dib.GetDibImage();
    EXPECT_EQ(GPgetWidth(image), c.cx);
    EXPECT_EQ(GPgetHeight(image), c.cy);
    if (c.result) {
      EXPECT_EQ(GPgetElementType(image), 'L');
    }
    // A failed bitmap leaves nothing to draw into.
    if (!c.result) {
      EXPECT_EQ(dib.ClearRect(0, 0, 4, 4), 0);
    }
  }
}

TEST_F(DibLayout, ResizeRoundsAndKeepsTheLastGoodLayout) {
  CDIBlayout dib;
  Pattern p = grid(3, 3);
  ASSERT_EQ(dib.SetLayoutPattern(p.get(), 0), 1);
  BOOL changed = FALSE;
  ASSERT_EQ(dib.Resize(1023, 600, 3, 0, nullptr, 1, &changed), 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(dib.GetSize().cx, 1020);
  EXPECT_EQ(dib.GetSize().cy, 600);
  EXPECT_EQ(dib.GetTileCount(), 9);
  const RECT first = dib.GetTileRect(1), last = dib.GetTileRect(9);
  EXPECT_TRUE(sameRect(first, RECT{3, 3, 339, 199}));
  EXPECT_EQ(last.right, 1020 - 3);
  // The same size again changes nothing.
  ASSERT_EQ(dib.Resize(1021, 600, 3, 0, nullptr, 0, &changed), 1);
  EXPECT_FALSE(changed);
  // Too small, zero and negative sizes are refused; rectangles and bitmap stay.
  for (SIZE s : {SIZE{50, 50}, SIZE{0, 0}, SIZE{-1000, 600}, SIZE{1020, INT_MIN}}) {
    EXPECT_EQ(dib.Resize(s.cx, s.cy, 3, 0, nullptr, 0, &changed), 0);
    EXPECT_TRUE(sameRect(dib.GetTileRect(1), first));
    EXPECT_EQ(dib.GetSize().cx, 1020);
  }
  // ComputeLayout rounds up and marks the layout for recomputation.
  SIZE size{1021, 601};
  ASSERT_EQ(dib.ComputeLayout(size, &changed, 0, 1, 0, 0), 1);
  EXPECT_EQ(size.cx, 1024);
  EXPECT_EQ(dib.GetSize().cx, 1024);
  EXPECT_TRUE(dib.GetFlags() & CDIBlayout::FlagLayoutInvalid);
  dib.ValidateLayout();
  EXPECT_EQ(dib.GetFlags(), 0);
  // A pattern changed behind the layout's back is not trusted with its arrays.
  p->SetGrid(4, 4);
  SIZE again{1024, 601};
  EXPECT_EQ(dib.ComputeTileRects(again, &changed, 0, 0, 0, 3), 0);
  EXPECT_EQ(dib.ComputeLayout(again, &changed, 0, 0, 0, 0), 1);
  EXPECT_EQ(dib.GetTileCount(), 16);
  // Out of range.
  EXPECT_TRUE(sameRect(dib.GetTileRect(0), RECT{0, 0, 0, 0}));
  EXPECT_TRUE(sameRect(dib.GetTileRect(17), RECT{0, 0, 0, 0}));
  EXPECT_EQ(dib.GetTilePosition(-1), nullptr);
  EXPECT_EQ(dib.GetTileIrc(INT_MAX), nullptr);
}

TEST_F(DibLayout, HitsListsAndActiveTile) {
  std::vector<std::unique_ptr<IrcFrame>> frames;  // outlive the layout's tiles
  CDIBlayout dib;
  Pattern p = grid(3, 3);
  dib.SetLayoutPattern(p.get(), 1);
  p->SetGrid(1, 1);  // the layout keeps its own copy
  ASSERT_EQ(dib.Resize(300, 300, 3, 0, nullptr, 1, nullptr), 1);
  ASSERT_EQ(dib.GetTileCount(), 9);
  const RECT r1 = dib.GetTileRect(1), r2 = dib.GetTileRect(2);
  EXPECT_EQ(dib.HitTest(POINT{r1.left, r1.top}), 1);
  EXPECT_EQ(dib.HitTest(POINT{r2.left, r2.top}), 2);
  EXPECT_EQ(dib.HitTest(POINT{r1.right, r1.top}), -1);      // right edge, the gap
  EXPECT_EQ(dib.HitTest(POINT{r1.right + 1, r1.top}), -1);  // the gap
  EXPECT_EQ(dib.HitTest(POINT{r1.left, r1.bottom}), -1);    // bottom edge
  EXPECT_EQ(dib.HitTest(POINT{-5, 10}), -1);
  EXPECT_EQ(dib.HitTest(POINT{INT_MAX, INT_MIN}), -1);

  // Ten tiles for nine places: refused, the list left empty.
  List ten(new CMMircList);
  for (int i = 0; i < 10; ++i) {
    frames.emplace_back(new IrcFrame(32, 32, ramp(32, 32, i)));
    Tile t(tileOn(frames.back().get(), 32, 32));
    ten->AddTailRef(t.get());
  }
  EXPECT_EQ(dib.SetIrcList(ten.get()), 0);
  EXPECT_EQ(dib.GetIrcList()->GetCount(), 0);
  // Four tiles: positions 1..4, the rest empty; each tile gets its rectangle.
  List four(new CMMircList);
  POSITION p4 = ten->GetHeadPosition();
  for (int i = 0; i < 4; ++i) four->AddTailRef(ten->GetNextIrc(p4));
  ASSERT_EQ(dib.SetIrcList(four.get()), 1);
  dib.IndexTiles();
  EXPECT_EQ(dib.GetTileIrc(2)->GetFrame(), frames[1].get());
  EXPECT_TRUE(sameRect(dib.GetTileIrc(2)->GetRect(), r2));
  EXPECT_EQ(dib.GetTileIrc(5), nullptr);
  EXPECT_EQ(dib.GetTileFrame(5), nullptr);
  std::vector<RECT> sizes;
  ASSERT_EQ(dib.GetTileImageSizes(sizes), 1);
  ASSERT_EQ(sizes.size(), 9u);
  EXPECT_TRUE(sameRect(sizes[0], RECT{0, 0, dib.GetTileIrc(1)->GetImageWidth(),
                                      dib.GetTileIrc(1)->GetImageHeight()}));
  EXPECT_TRUE(sameRect(sizes[8], RECT{0, 0, 4, 4}));
  // Active tile.
  EXPECT_EQ(dib.GetActiveIrc(), nullptr);
  EXPECT_EQ(dib.SetActiveTile(5), 0);
  EXPECT_EQ(dib.SetActiveTile(0), 0);
  EXPECT_EQ(dib.SetActiveTile(10), 0);
  EXPECT_EQ(dib.SetActiveTile(3), 1);
  EXPECT_EQ(dib.SetActiveTile(3), 0);
  EXPECT_EQ(dib.GetActiveFrame(), frames[2].get());
  // A hit in tile 2 gives image pixels of its tile.
  POINT pt{r2.left + 1, r2.top + 1};
  CIrc *hit = nullptr;
  ASSERT_EQ(dib.HitTestIrc(pt, &hit), 1);
  EXPECT_EQ(hit, dib.GetTileIrc(2));
  POINT expect{1, 1};
  hit->ViewToImage(expect);
  EXPECT_EQ(pt.x, expect.x);
  EXPECT_EQ(pt.y, expect.y);
  POINT empty{dib.GetTileRect(7).left + 1, dib.GetTileRect(7).top + 1};
  EXPECT_EQ(dib.HitTestIrc(empty, &hit), 0);
}

TEST_F(DibLayout, TilesRenderIntoTheirRectangles) {
  IrcFrame good(40, 40, ramp(40, 40, 0, 1)), failed(40, 40, {}), loading(40, 40, {});
  CDIBlayout dib;
  Pattern p = grid(2, 2);
  dib.SetLayoutPattern(p.get(), 0);
  failed.valid = 0;
  loading.valid = loading.loaded = 0;
  List list(new CMMircList);
  for (IrcFrame *f : {&good, &failed, &loading}) {
    Tile t(tileOn(f, 40, 40));
    list->AddTailRef(t.get());
  }
  ASSERT_EQ(dib.Resize(200, 200, 3, 0, list.get(), 1, nullptr), 1);
  dib.IndexTiles();
  paint(dib, 0x123456);
  dib.InvalidateBackground();
  // The failed and the loading tile draw nothing: the layout says so.
  EXPECT_EQ(dib.RenderAllTiles(nullptr, 0, 1, 1, 0), 0);
  EXPECT_FALSE(dib.GetFlags() & CDIBlayout::FlagClearBackground);
  const RECT r1 = dib.GetTileRect(1);
  CIrc *t1 = dib.GetTileIrc(1);
  // Tile 1 shows its image where ImageToView puts it; the rest is background
  // (but the failed tile's cross, checked below).
  int32_t imagePixels = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      POINT v{x - r1.left, y - r1.top};
      const int32_t hit = dib.HitTest(POINT{x, y});
      const bool inTile1 = hit == 1 && t1->ViewToImage(v);
      imagePixels += inTile1;
      if (!inTile1 && hit != 2) {
        ASSERT_EQ(at(dib, x, y), 0u) << x << "," << y;
      }
    }
  EXPECT_EQ(imagePixels, 40 * 40);
  POINT corner{39, 39};  // the frame's largest value
  ASSERT_TRUE(t1->ImageToView(corner));
  EXPECT_EQ(at(dib, r1.left + corner.x, r1.top + corner.y), kWhite32);

  // The failed frame's tile gets a white cross on the background, the
  // loading one the background only, whether the tile alone is rendered or
  // every tile (paging onto a frame still being read): neither keeps the
  // pixels drawn there before.
  const RECT r2 = dib.GetTileRect(2), r3 = dib.GetTileRect(3);
  const int32_t side = r2.right - r2.left;
  ASSERT_EQ(side, r2.bottom - r2.top);
  auto expectUnrendered = [&] {
    int32_t crossPixels = 0;
    for (int32_t y = r2.top; y < r2.bottom; ++y)
      for (int32_t x = r2.left; x < r2.right; ++x) {
        const uint32_t v = at(dib, x, y);
        const int32_t i = x - r2.left, j = y - r2.top;
        EXPECT_TRUE(v == 0 || v == kWhite32) << x << "," << y;
        if (v == kWhite32) {
          ++crossPixels;
          // On one of the two diagonals (within a pixel of the line's steps).
          EXPECT_TRUE(std::abs(i - j) <= 1 || std::abs(i + j - side) <= 1) << i << "," << j;
        }
      }
    EXPECT_GE(crossPixels, 2 * side - 4);
    for (int32_t y = r3.top; y < r3.bottom; ++y)
      for (int32_t x = r3.left; x < r3.right; ++x) ASSERT_EQ(at(dib, x, y), 0u);
    // The canary outside the three tiles stays (the gap between them).
    EXPECT_EQ(at(dib, r2.left - 1, r2.top), 0x123456u);
  };
  paint(dib, 0x123456);
  EXPECT_EQ(dib.RenderTile(dib.GetTileIrc(2), 2, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(dib.RenderTile(dib.GetTileIrc(3), 3, nullptr, 0, 0, 0), 1);
  {
    SCOPED_TRACE("RenderTile");
    expectUnrendered();
  }
  paint(dib, 0x123456);
  EXPECT_EQ(dib.RenderAllTiles(nullptr, 0, 1, 0, 0), 0);
  {
    SCOPED_TRACE("RenderAllTiles");
    expectUnrendered();
  }
  // Out of range or without tile.
  EXPECT_EQ(dib.RenderTile(nullptr, 1, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(dib.RenderTile(t1, 5, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(dib.RenderTile(t1, 0, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(dib.RefitAndRenderTile(4, nullptr, 0, 1, 1, 0), 0);
  EXPECT_EQ(dib.RefitAndRenderTile(INT_MIN, nullptr, 0, 1, 1, 0), 0);
  // An empty rectangle clears nothing; a rectangle beyond the bitmap is clipped.
  EXPECT_EQ(dib.ClearRect(5, 5, 5, 50), 1);
  EXPECT_EQ(dib.ClearRect(190, 190, INT_MAX, INT_MAX), 1);
  EXPECT_EQ(at(dib, 199, 199), 0u);
  EXPECT_EQ(at(dib, 189, 199), 0x123456u);
}

TEST_F(DibLayout, ZoomingOutClearsOnlyTheStrips) {
  IrcFrame f(64, 64, ramp(64, 64, 100, 1));
  CDIBlayout dib;
  Pattern p = grid(1, 1);
  dib.SetLayoutPattern(p.get(), 0);
  List list(new CMMircList);
  Tile t(tileOn(&f, 64, 64));
  list->AddTailRef(t.get());
  ASSERT_EQ(dib.Resize(136, 136, 4, 0, list.get(), 1, nullptr), 1);
  dib.IndexTiles();
  CIrc *tile = dib.GetTileIrc(1);
  const RECT r = dib.GetTileRect(1);
  ASSERT_TRUE(sameRect(r, RECT{4, 4, 132, 132}));
  ASSERT_EQ(tile->SetZoom(2.0f), 1);  // fills the tile
  dib.ClearBackground();
  RECT previous{0, 0, 0, 0};
  ASSERT_EQ(dib.RenderTile(tile, 1, &previous, 0, 1, 0), 1);
  EXPECT_TRUE(sameRect(previous, r));
  // Zoomed out to half the tile: the four strips around the new image are
  // cleared; the image area is the render's.
  ASSERT_EQ(tile->SetZoom(1.0f), 1);
  RECT covered{};
  dib.GetCoveredRect(r.left, r.top, r.right, r.bottom, 0, 0, covered, tile);
  EXPECT_TRUE(sameRect(covered, RECT{36, 36, 100, 100}));
  ASSERT_EQ(dib.RenderTile(tile, 1, &previous, 0, 1, 0), 1);
  EXPECT_TRUE(sameRect(previous, covered));
  // The same as a render on a cleared bitmap.
  std::vector<uint32_t> strips;
  for (int32_t y = 0; y < 136; ++y)
    for (int32_t x = 0; x < 136; ++x) strips.push_back(at(dib, x, y));
  dib.ClearBackground();
  RECT none{0, 0, 0, 0};
  ASSERT_EQ(dib.RenderTile(tile, 1, &none, 0, 1, 0), 1);
  for (int32_t y = 0; y < 136; ++y)
    for (int32_t x = 0; x < 136; ++x) ASSERT_EQ(at(dib, x, y), strips[size_t(y * 136 + x)]);
  EXPECT_EQ(at(dib, 99, 99), kWhite32);  // the frame's largest value
  EXPECT_EQ(at(dib, 100, 99), 0u);
}

TEST_F(DibLayout, PaletteDisplayGetsAnEightBitBitmap) {
  setDepth(8);
  CDIBlayout dib;
  EXPECT_EQ(dib.GetBitsPerPixel(), 8);
  EXPECT_NE(dib.GetPalette(), nullptr);
  Pattern p = grid(2, 1);
  dib.SetLayoutPattern(p.get(), 0);
  ASSERT_EQ(dib.Resize(101, 50, 3, 0, nullptr, 1, nullptr), 1);
  EXPECT_EQ(dib.GetSize().cx, 100);
  EXPECT_EQ(GPgetElementType(dib.GetDibImage()), 'C');
  EXPECT_EQ(dib.GetBitsPerPixel(), 8);
  std::memset(GPgetData(dib.GetDibImage()), 7, 100 * 50);
  ASSERT_EQ(dib.ClearRect(10, 10, 20, 20), 1);
  EXPECT_EQ(pixelAt(dib.GetDibImage(), 10, 10), 0u);
  EXPECT_EQ(pixelAt(dib.GetDibImage(), 20, 10), 7u);
  EXPECT_EQ(pixelAt(dib.GetDibImage(), 19, 19), 0u);
}

// A cleared rectangle with the caches on (rows cleared as they lie) is the
// engine's fill of the same rectangle, at both depths, clipped or not.
TEST_F(DibLayout, ClearingEqualsTheEngineFill) {
  std::mt19937 rng(45);
  for (int depth : {32, 8}) {
    setDepth(depth);
    CDIBlayout fast, engine;
    ASSERT_EQ(fast.CreateDib(61, 37, 0, nullptr), 1);
    ASSERT_EQ(engine.CreateDib(61, 37, 0, nullptr), 1);
    const size_t bytes = size_t(GPgetWidth(fast.GetDibImage())) * 37 * size_t(depth / 8);
    auto *a = static_cast<uint8_t *>(GPgetData(fast.GetDibImage()));
    auto *b = static_cast<uint8_t *>(GPgetData(engine.GetDibImage()));
    for (size_t i = 0; i < bytes; ++i) a[i] = b[i] = uint8_t(rng() | 1);
    for (int k = 0; k < 40; ++k) {
      const int32_t l = int32_t(rng() % 80) - 10, t = int32_t(rng() % 50) - 6;
      const int32_t r = l + int32_t(rng() % 40), btm = t + int32_t(rng() % 30);
      ASSERT_EQ(fast.ClearRect(l, t, r, btm), 1);
      MMsetRenderCaches(false);
      ASSERT_EQ(engine.ClearRect(l, t, r, btm), 1);
      MMsetRenderCaches(true);
      ASSERT_EQ(std::memcmp(a, b, bytes), 0)
          << depth << " bits, " << l << "," << t << " " << r << "," << btm;
    }
  }
}
