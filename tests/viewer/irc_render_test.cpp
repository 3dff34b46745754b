// Rendering a tile: statuses, the covered region, the window/level table
// (offset, degenerate windows, growth), pixels where the coordinate mapping
// puts them, overlays and shutters in the destination's own element type
// and stride, canaries outside the region, the colour body, and the tile
// state around it (LUT lengths, copies, lists, localizer source).
#include <gtest/gtest.h>

#include <set>

#include <cstring>
#include <memory>

#include "dicom/DCODpresentationState.h"
#include "irc_fixture.h"
#include "ui/MMpalette.h"
#include "ui/fixture.h"
#include "viewer/model/MMlutCorrection.h"

using namespace irctest;

namespace {


// Every engine object of a render is gone once the tiles and images are.
class IrcRender : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(GPnameTree, nullptr) << "engine objects left registered"; }
};
using IrcState = IrcRender;

constexpr uint32_t kCanary32 = 0xDEADBEEF;
constexpr uint8_t kCanary8 = 0x5A;
constexpr uint32_t kWhite32 = 0xFFFFFF;

// The level the tile's table gives a stored value.
int32_t levelOf(CIrc *tile, int32_t stored) {
  CMMwlLutCache *cache = tile->GetLutSet()->GetCache();
  const uint8_t *lut = static_cast<uint8_t *>(GPgetData(cache->GetLut()));
  return lut[stored - cache->GetMinStored()];
}

int32_t render(CIrc *tile, GPobject *dest, RECT region, int32_t flags = 0) {
  return tile->Render(dest, region, region.left, region.top, 0, flags);
}

// Nothing is left locked: with the caches on a frame keeps its one image
// for the next render (freed with the frame), with them off none.
void expectUnlocked(const IrcFrame &f) {
  EXPECT_EQ(f.pixelLocks - f.pixelFrees, MMrenderCachesOn() && f.pixelLocks ? 1 : 0);
}

// A presentation state with shutters (owned; released by the holder).
struct State {
  DCODpresentationState *ps = new DCODpresentationState;
  ~State() { RefObjectRelease(ps); }
  void shutters(std::initializer_list<DCODshutter> list) {
    ps->shutterCount = int32_t(list.size());
    ps->shutters = static_cast<DCODshutter *>(calloc(list.size(), sizeof(DCODshutter)));
    int i = 0;
    for (const DCODshutter &s : list) ps->shutters[i++] = s;
  }
  void apply(CIrc *tile) {
    CMMpresentationStateRef *ref = new CMMpresentationStateRef(ps);
    tile->SetPresentationStateRef(ref);
    ref->Release();
  }
};

DCODshutter rectangle(int l, int t, int r, int b, int16_t value) {
  DCODshutter s{};
  s.shutterShape = 1;
  s.leftEdge = l, s.upperEdge = t, s.rightEdge = r, s.lowerEdge = b;
  s.presentationValue = value;
  return s;
}

DCODshutter circle(int cx, int cy, int radius, int16_t value) {
  DCODshutter s{};
  s.shutterShape = 2;
  s.centerX = cx, s.centerY = cy, s.radius = radius;
  s.presentationValue = value;
  return s;
}

TEST_F(IrcRender, StatusesAndTheCoveredRegion) {
  IrcFrame f(8, 8, ramp(8, 8, 0));
  Tile t(tileOn(&f, 8, 8));
  Object dest(canvas(8, 8, 'L', kCanary32));
  EXPECT_EQ(render(t.get(), dest.get(), RECT{0, 0, 3, 3}), MM_RENDER_DRAWN);
  EXPECT_NE(pixelAt(dest.get(), 2, 2), kCanary32);
  EXPECT_EQ(pixelAt(dest.get(), 3, 3), kCanary32);
  EXPECT_EQ(render(t.get(), dest.get(), RECT{0, 0, 2, 8}), MM_RENDER_NOTHING);
  expectUnlocked(f);
  MMsetRenderCaches(false);
  EXPECT_EQ(render(t.get(), dest.get(), RECT{0, 0, 3, 3}), MM_RENDER_DRAWN);
  expectUnlocked(f);
  MMsetRenderCaches(true);
  // A region larger than the image is cut to it.
  t->SetRect(RECT{0, 0, 20, 20});
  Object big(canvas(20, 20, 'L', kCanary32));
  RECT region{0, 0, 20, 20};
  EXPECT_EQ(t->Render(big.get(), region, 0, 0, 0, 0), MM_RENDER_DRAWN);
  EXPECT_EQ(region.left, 6);
  EXPECT_EQ(region.right, 14);
  EXPECT_EQ(pixelAt(big.get(), 5, 10), kCanary32);
  // Not read, read without pixels.
  f.valid = 0;
  f.loaded = 0;
  EXPECT_EQ(render(t.get(), dest.get(), RECT{0, 0, 8, 8}), MM_RENDER_NOT_READ);
  f.loaded = 1;
  EXPECT_EQ(render(t.get(), dest.get(), RECT{0, 0, 8, 8}), MM_RENDER_INVALID);
  // Valid but the pixels cannot be had: nothing, nothing left locked.
  f.loaded = f.valid = 1;
  f.noPixels = true;
  EXPECT_EQ(render(t.get(), dest.get(), RECT{0, 0, 8, 8}), MM_RENDER_NOTHING);
  f.noPixels = false;
  // A region reaching past the destination on every side is cut to it.
  Object small(canvas(6, 6, 'C', kCanary8));
  // (Tile column t lies at destination column t - 5: the image's columns
  // 6..13 of the tile fall on 1..8, of which 1..5 exist.)
  RECT wide{-5, -5, 40, 40};
  EXPECT_EQ(t->Render(small.get(), wide, 0, 0, 0, 0), MM_RENDER_DRAWN);
  EXPECT_EQ(wide.left, 1);
  EXPECT_EQ(wide.top, 1);
  EXPECT_EQ(wide.right, 6);
  EXPECT_EQ(wide.bottom, 6);
  EXPECT_EQ(pixelAt(small.get(), 0, 0), kCanary8);
  EXPECT_NE(pixelAt(small.get(), 5, 5), kCanary8);
  // No frame.
  Tile empty(new CIrc);
  EXPECT_EQ(render(empty.get(), dest.get(), RECT{0, 0, 8, 8}), MM_RENDER_NOTHING);
  expectUnlocked(f);
}

TEST_F(IrcRender, TableIndexedFromTheMinimumStoredValue) {
  // 1000..1255: value 1000 is index 0 of a 256-entry table.
  IrcFrame f(16, 16, ramp(16, 16, 1000));
  Tile t(tileOn(&f, 16, 16));
  Object dest(canvas(16, 16, 'C', kCanary8));
  setWindow(t.get(), 1127.5f, 256);
  ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 16, 16}), MM_RENDER_DRAWN);
  EXPECT_EQ(t->GetLutSet()->GetCache()->GetLength(), 256);
  EXPECT_EQ(t->GetLutSet()->GetCache()->GetMinStored(), 1000);
  EXPECT_EQ(pixelAt(dest.get(), 0, 0), 0u);
  EXPECT_EQ(pixelAt(dest.get(), 15, 15), 255u);
  EXPECT_EQ(pixelAt(dest.get(), 0, 8), uint32_t(levelOf(t.get(), 1128)));
}

// A window whose maximum is not above its minimum shows the frame's range
// through the modality LUT, whatever the table's length; its type stays.
TEST_F(IrcRender, DegenerateWindowSpansTheModalityRange) {
  IrcFrame f(20, 15, ramp(20, 15, 1000));  // 1000..1299
  f.SetIntercept(-1024);
  Tile t(tileOn(&f, 20, 16));  // an even height: the image starts at row 0
  CMMwindowLevel *w = t->GetWindowLevel();
  w->SetType(CMMwindowLevel::TypeCustom);
  w->SetWindowRaw(50, 50);
  Object dest(canvas(20, 15, 'C', kCanary8));
  ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 20, 15}), MM_RENDER_DRAWN);
  EXPECT_EQ(t->GetLutSet()->GetCache()->GetLength(), 4096);
  EXPECT_EQ(levelOf(t.get(), 1000), 0);
  EXPECT_EQ(levelOf(t.get(), 1299), 255);
  EXPECT_EQ(pixelAt(dest.get(), 0, 0), 0u);
  EXPECT_EQ(pixelAt(dest.get(), 19, 14), 255u);
  const uint32_t middle = pixelAt(dest.get(), 10, 7);
  EXPECT_NEAR(double(middle), 255.0 * 150 / 299, 1.5);
  EXPECT_EQ(w->GetType(), CMMwindowLevel::TypeCustom);
  EXPECT_EQ(w->GetWindowMin(), 50);
  // A longer table gives the same picture.
  t->GetLutSet()->GetCache()->Allocate(65536);
  Object again(canvas(20, 15, 'C', kCanary8));
  ASSERT_EQ(render(t.get(), again.get(), RECT{0, 0, 20, 15}), MM_RENDER_DRAWN);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(pixelAt(again.get(), x, y), pixelAt(dest.get(), x, y));
}

TEST_F(IrcRender, TableGrowsWithAWiderFrame) {
  IrcFrame narrow(16, 16, ramp(16, 16, 0));
  IrcFrame wide(16, 16, ramp(16, 16, 0, 20));  // 0..5100
  Tile t(tileOn(&narrow, 16, 16));
  EXPECT_EQ(t->GetLutSet()->GetCache()->GetLength(), 256);
  t->SetFrame(&wide);
  setWindow(t.get(), 2550, 5101);
  Object dest(canvas(16, 16, 'C', kCanary8));
  ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 16, 16}), MM_RENDER_DRAWN);
  EXPECT_EQ(t->GetLutSet()->GetCache()->GetLength(), 65536);
  EXPECT_EQ(pixelAt(dest.get(), 15, 15), 255u);
  EXPECT_EQ(pixelAt(dest.get(), 0, 0), 0u);
}

// At whole zooms each image pixel is drawn at the view point ImageToView
// gives it, in every orientation.
TEST_F(IrcRender, PixelsLieWhereImageToViewPutsThem) {
  // A non-square frame (turned through "interImage"), and a square one in a
  // square tile (turned in place).
  struct Case {
    int32_t columns, rows, width, height;
  } cases[] = {{16, 12, 60, 50}, {12, 12, 30, 30}};
  for (const Case &c : cases) {
    IrcFrame f(c.columns, c.rows, ramp(c.columns, c.rows, 0));
    Tile t(tileOn(&f, c.width, c.height));
    Object dest(canvas(c.width, c.height, 'C', kCanary8));
    for (int o = 0; o < 8; ++o)
      for (float z : {1.0f, 2.0f, 3.0f}) {
        t->SetFlipFlags(o);
        ASSERT_TRUE(t->SetZoom(z));
        t->PeekGeometry()->m_panX = c.columns == c.rows ? 0.5f : 0.4f;
        t->PeekGeometry()->m_panY = c.columns == c.rows ? 0.5f : 0.6f;
        ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, c.width, c.height}), MM_RENDER_DRAWN);
        int wrong = 0;
        forEachImagePixel(t.get(), [&](POINT p, int32_t sx, int32_t sy) {
          if (p.x < 0 || p.y < 0 || p.x >= c.width || p.y >= c.height) return;
          wrong += pixelAt(dest.get(), p.x, p.y) != uint32_t(levelOf(t.get(), f.Stored(sx, sy)));
        });
        ASSERT_EQ(wrong, 0) << c.columns << "x" << c.rows << " orientation " << o << " zoom " << z;
      }
  }
}

// Overlay planes cover every display pixel of the image pixels they mark,
// in both mappings; the flag and the tile's hide bit suppress them.
TEST_F(IrcRender, OverlayPlanesCoverTheirDisplayPixels) {
  IrcFrame f(256, 256, {});
  f.overlayType = 'S';
  f.overlayColumns = f.overlayRows = 256;
  f.overlay.assign(256 * 256, 0);
  for (int x = 0; x < 256; ++x) f.overlay[100 * 256 + x] = 1;
  Tile t(tileOn(&f, 512, 512));
  ASSERT_TRUE(t->SetZoom(2));
  for (int32_t flags : {int32_t(0), int32_t(MM_RENDER_OVERLAY_BY_DESTINATION)}) {
    Object dest(canvas(512, 512, 'L', kCanary32));
    ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 512, 512}, flags), MM_RENDER_DRAWN);
    for (int x = 0; x < 512; ++x) {
      ASSERT_EQ(pixelAt(dest.get(), x, 200), kMMoverlayColour) << x;
      ASSERT_EQ(pixelAt(dest.get(), x, 201), kMMoverlayColour) << x;
      ASSERT_NE(pixelAt(dest.get(), x, 199), kMMoverlayColour) << x;
      ASSERT_NE(pixelAt(dest.get(), x, 202), kMMoverlayColour) << x;
    }
  }
  Object none(canvas(512, 512, 'L', kCanary32));
  ASSERT_EQ(render(t.get(), none.get(), RECT{0, 0, 512, 512}, MM_RENDER_NO_SHUTTER_OVERLAY),
            MM_RENDER_DRAWN);
  EXPECT_NE(pixelAt(none.get(), 10, 200), kMMoverlayColour);
  // The host's "ShowOverlay" off hides them too.
  struct Off : CMMdisplayHost {
    bool GetShowOverlay() override { return false; }
  } off;
  MMsetDisplayHost(&off);
  ASSERT_EQ(render(t.get(), none.get(), RECT{0, 0, 512, 512}), MM_RENDER_DRAWN);
  EXPECT_NE(pixelAt(none.get(), 10, 200), kMMoverlayColour);
  MMsetDisplayHost(nullptr);
}

// Every overlay plane its own bit and colour: plane 0 yellow, plane 1 its
// own, a pixel of both the first plane's, the top bit (presentation-state
// bitmaps) yellow; through the runs and the engine's regions alike.
TEST_F(IrcRender, OverlayPlanesKeepTheirColours) {
  const bool caches = MMrenderCachesOn();
  for (bool on : {true, false}) {
    MMsetRenderCaches(on);
    IrcFrame f(8, 4, ramp(8, 4, 0));
    f.planeBits = true;
    f.overlayColumns = 8;
    f.overlayRows = 4;
    f.overlay.assign(8 * 4, 0);
    const uint8_t bits[] = {1, 2, 3, 0x80, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1};
    std::copy(std::begin(bits), std::end(bits), f.overlay.begin());
    Tile t(tileOn(&f, 8, 4));
    Object dest(canvas(8, 4, 'L', kCanary32));
    ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 8, 4}), MM_RENDER_DRAWN);
    const uint32_t second = MMoverlayPlaneColour(1, 8), third = MMoverlayPlaneColour(2, 8);
    EXPECT_NE(second, kMMoverlayColour);
    EXPECT_NE(third, kMMoverlayColour);
    EXPECT_NE(third, second);
    const std::pair<int, uint32_t> want[] = {
        {0, kMMoverlayColour}, {1, second}, {2, kMMoverlayColour},
        {3, kMMoverlayColour}, {4, third},  {14, second},
        {15, kMMoverlayColour}};
    for (const auto &[i, colour] : want)
      EXPECT_EQ(pixelAt(dest.get(), i % 8, i / 8), colour) << i << (on ? " runs" : " regions");
    for (int i : {5, 6, 7, 8, 13})
      EXPECT_EQ(pixelAt(dest.get(), i % 8, i / 8) & 0xFF, pixelAt(dest.get(), i % 8, i / 8) >> 16)
          << "grey " << i;
  }
  MMsetRenderCaches(caches);
  // Sixteen planes: each its own colour but the top bit's.
  std::set<uint32_t> colours;
  for (int p = 0; p < kMMoverlayPlanes - 1; ++p) colours.insert(MMoverlayPlaneColour(p, 16));
  EXPECT_EQ(colours.size(), size_t(kMMoverlayPlanes - 1));
  EXPECT_EQ(MMoverlayPlaneColour(kMMoverlayPlanes - 1, 16), kMMoverlayColour);
}

// Fine masks draw: an overlay of every other pixel and a shutter that
// leaves two columns open between two shut ones have as many runs as half
// their pixels or more; both the engine's region (caches off) and the runs
// (caches on) draw them.
TEST_F(IrcRender, FineOverlaysAndShuttersDraw) {
  const bool caches = MMrenderCachesOn();
  for (bool on : {true, false}) {
    MMsetRenderCaches(on);
    SCOPED_TRACE(on ? "runs" : "engine region");
    IrcFrame f(16, 12, ramp(16, 12, 0));
    f.overlayColumns = 16;
    f.overlayRows = 12;
    f.overlay.assign(16 * 12, 0);
    for (int y = 0; y < 12; ++y)
      for (int x = (y & 1); x < 16; x += 2) f.overlay[size_t(y * 16 + x)] = 1;
    Tile t(tileOn(&f, 16, 12));
    for (int32_t flags : {int32_t(0), int32_t(MM_RENDER_OVERLAY_BY_DESTINATION)}) {
      Object dest(canvas(16, 12, 'L', kCanary32));
      ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 16, 12}, flags), MM_RENDER_DRAWN);
      int wrong = 0;
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
          wrong += (pixelAt(dest.get(), x, y) == kMMoverlayColour) != (((x + y) & 1) == 0);
      EXPECT_EQ(wrong, 0) << flags;
    }
    IrcFrame g(4, 4, ramp(4, 4, 0));
    Tile u(tileOn(&g, 4, 4));
    State s;
    s.shutters({rectangle(2, 1, 3, 4, int16_t(0xFFFF))});  // columns 2 and 3 open
    s.apply(u.get());
    for (int32_t flags : {int32_t(0), int32_t(MM_RENDER_OVERLAY_BY_DESTINATION)}) {
      Object dest(canvas(4, 4, 'L', kCanary32));
      ASSERT_EQ(render(u.get(), dest.get(), RECT{0, 0, 4, 4}, flags), MM_RENDER_DRAWN);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const uint32_t want =
              x == 1 || x == 2 ? uint32_t(levelOf(u.get(), g.Stored(x, y))) * 0x10101u : kWhite32;
          EXPECT_EQ(pixelAt(dest.get(), x, y), want) << x << "," << y << " " << flags;
        }
    }
  }
  MMsetRenderCaches(caches);
}

TEST_F(IrcRender, EveryShutterAppliesAndFollowsTheOrientation) {
  IrcFrame f(12, 10, ramp(12, 10, 0));
  Tile t(tileOn(&f, 12, 12));
  State s;
  // Columns 3..9 and rows 2..8 (from 1, inclusive), and a circle.
  s.shutters({rectangle(3, 2, 9, 8, int16_t(0xFFFF)), circle(6, 5, 3, int16_t(0xFFFF))});
  s.apply(t.get());
  for (int o : {0, 3, 6}) {
    t->SetFlipFlags(o);
    Object dest(canvas(12, 12, 'L', kCanary32));
    ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 12, 12}), MM_RENDER_DRAWN);
    int wrong = 0;
    forEachImagePixel(t.get(), [&](POINT p, int32_t sx, int32_t sy) {
      const int c = sx + 1, r = sy + 1;
      const bool outRect = c < 3 || c > 9 || r < 2 || r > 8;
      const bool outCircle = (c - 6) * (c - 6) + (r - 5) * (r - 5) > 9;
      const uint32_t v = pixelAt(dest.get(), p.x, p.y);
      const uint32_t want =
          outRect || outCircle ? kWhite32 : uint32_t(levelOf(t.get(), f.Stored(sx, sy))) * 0x10101u;
      wrong += v != want;
    });
    ASSERT_EQ(wrong, 0) << "orientation " << o;
  }
  // Bit 1 of the flags renders without shutter.
  Object plain(canvas(12, 12, 'L', kCanary32));
  ASSERT_EQ(render(t.get(), plain.get(), RECT{0, 0, 12, 12}, MM_RENDER_NO_SHUTTER_OVERLAY),
            MM_RENDER_DRAWN);
  t->SetFlipFlags(0);
}

// A polygon (rows and columns from 1, even-odd inside test at the pixel
// centre) and the 16-bit presentation value as a rounded 8-bit level.
TEST_F(IrcRender, PolygonalShutter) {
  IrcFrame f(10, 10, ramp(10, 10, 0));
  Tile t(tileOn(&f, 10, 10));
  State s;
  DCODshutter p{};
  p.shutterShape = 3;
  p.vertexCount = 4;
  int16_t vertices[] = {2, 2, 2, 8, 6, 8, 6, 2};  // rows 2..6, columns 2..8
  p.vertices = static_cast<int16_t *>(malloc(sizeof vertices));
  memcpy(p.vertices, vertices, sizeof vertices);
  p.presentationValue = int16_t(0x4000);  // 16384 x 255 / 65535 = 63.75
  s.shutters({p});
  s.apply(t.get());
  Object dest(canvas(10, 10, 'C', kCanary8));
  ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 10, 10}), MM_RENDER_DRAWN);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const int c = x + 1, r = y + 1;
      const bool inside = c > 2 && c < 8 && r > 2 && r < 6;  // edges are not inside the ray test
      const bool onEdge =
          (c >= 2 && c <= 8 && (r == 2 || r == 6)) || (r >= 2 && r <= 6 && (c == 2 || c == 8));
      if (onEdge) continue;
      if (inside)
        EXPECT_EQ(pixelAt(dest.get(), x, y), uint32_t(levelOf(t.get(), f.Stored(x, y))))
            << c << "," << r;
      else
        EXPECT_EQ(pixelAt(dest.get(), x, y), 64u) << c << "," << r;
    }
}

// A tile drawn into a view of a larger canvas writes only its covered
// region, with overlays and shutters, in 32-bit and 8-bit canvases.
TEST_F(IrcRender, CanariesOutsideTheRegionStayUntouched) {
  IrcFrame f(16, 12, ramp(16, 12, 0));
  f.overlayColumns = 16;
  f.overlayRows = 12;
  f.overlay.assign(16 * 12, 1);  // every pixel
  State s;
  s.shutters({rectangle(2, 2, 15, 11, 0x7FFF)});
  for (char type : {'L', 'C'}) {
    SCOPED_TRACE(type);
    const double canary = type == 'L' ? kCanary32 : kCanary8;
    Object whole(canvas(40, 30, type, canary));
    // The view: canvas columns 5..34 and rows 4..25 (30 x 22).
    Object ul(GPnewObject(GP_KIND_VECTOR, "ul")), lr(GPnewObject(GP_KIND_VECTOR, "lr"));
    GPallocObject(ul.get(), 2, 0, 0, 1, 'l', 0);
    GPallocObject(lr.get(), 2, 0, 0, 1, 'l', 0);
    int32_t *a = static_cast<int32_t *>(GPgetData(ul.get())),
            *b = static_cast<int32_t *>(GPgetData(lr.get()));
    a[0] = 6, a[1] = 5, b[0] = 35, b[1] = 26;
    Object view(GPnewObject(GP_KIND_IMAGE, "view"));
    ASSERT_EQ(GPsubImage(ul.get(), lr.get(), whole.get(), view.get()), 0);
    Tile t(tileOn(&f, 30, 22));
    s.apply(t.get());
    t->SetFlipFlags(5);
    ASSERT_TRUE(t->SetZoom(1.5f));
    // Only the part of the view right of column 10 and below row 5 is given.
    RECT region{10, 5, 30, 22};
    ASSERT_EQ(t->Render(view.get(), region, 10, 5, 0, 0), MM_RENDER_DRAWN);
    int written = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= 5 + region.left && x < 5 + region.right && y >= 4 + region.top &&
                            y < 4 + region.bottom;
        const uint32_t v = pixelAt(whole.get(), x, y);
        if (!inside)
          ASSERT_EQ(v, uint32_t(canary)) << x << "," << y;
        else
          written += v != uint32_t(canary);
      }
    EXPECT_EQ(written, (region.right - region.left) * (region.bottom - region.top));
    EXPECT_GE(region.left, 10);
    EXPECT_GE(region.top, 5);
    // Overlay and shutter values in the destination's own type.
    const uint32_t shutter = type == 'L' ? 0x7F7F7Fu : 0x7Fu;  // round(32767 x 255 / 65535)
    const uint32_t overlay = type == 'L' ? kMMoverlayColour : 255u;
    int seenShutter = 0, seenOverlay = 0;
    for (int y = 4 + region.top; y < 4 + region.bottom; ++y)
      for (int x = 5 + region.left; x < 5 + region.right; ++x) {
        const uint32_t v = pixelAt(whole.get(), x, y);
        seenShutter += v == shutter;
        seenOverlay += v == overlay;
        ASSERT_TRUE(v == shutter || v == overlay) << x << "," << y << " " << v;
      }
    EXPECT_GT(seenShutter, 0);
    EXPECT_GT(seenOverlay, 0);
  }
}

// Colour frames: packed 32-bit pixels are copied and turned; pixel types
// the resampler cannot take draw nothing and leave the destination alone.
TEST_F(IrcRender, ColourBody) {
  std::vector<int32_t> rgb(6 * 4);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = int32_t(0x010203 * (i + 1));
  IrcFrame f(6, 4, rgb, 'L');
  f.photometric = 4;  // RGB
  Tile t(tileOn(&f, 6, 6));
  EXPECT_EQ(t->GetLutSet(), nullptr);
  t->SetFlipFlags(3);  // 90 degrees clockwise: 4 x 6
  Object dest(canvas(6, 6, 'L', kCanary32));
  ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 6, 6}), MM_RENDER_DRAWN);
  // Stored (x, y) shows at (rows - 1 - y, x), offset by the centring (1, 0).
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(pixelAt(dest.get(), 1 + 3 - y, x), uint32_t(rgb[size_t(y * 6 + x)]))
          << x << "," << y;
  EXPECT_EQ(pixelAt(dest.get(), 0, 0), kCanary32);

  IrcFrame other(6, 4, rgb, 'S');
  other.photometric = 4;
  Tile u(tileOn(&other, 6, 6));
  Object untouched(canvas(6, 6, 'L', kCanary32));
  EXPECT_EQ(render(u.get(), untouched.get(), RECT{0, 0, 6, 6}), MM_RENDER_NOTHING);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(pixelAt(untouched.get(), x, y), kCanary32);
  expectUnlocked(other);
}

class IrcPalette : public uitest::UiTest {};

TEST_F(IrcPalette, DisplayLutRampOnThePaletteDevice) {
  setDepth(8);
  ASSERT_TRUE(MMisPaletteDevice());
  const MMpaletteLayout saved = MMdisplayPaletteLayout;
  MMdisplayPaletteLayout.grayStart = 10;
  MMdisplayPaletteLayout.grayCount = 200;
  CMMlutSet set;
  ASSERT_TRUE(set.FillDisplayLut());
  GPobject *lut = set.GetDisplayLut();
  ASSERT_EQ(GPgetElementType(lut), 'C');
  const uint8_t *e = static_cast<uint8_t *>(GPgetData(lut));
  EXPECT_EQ(e[0], 10);
  EXPECT_EQ(e[255], 209);
  EXPECT_EQ(e[128], 10 + 199 * 128 / 255);
  // A grey tile on an 8-bit destination gets palette indices of that range.
  IrcFrame f(16, 16, ramp(16, 16, 0));
  Tile t(tileOn(&f, 16, 16));
  Object dest(canvas(16, 16, 'C', kCanary8));
  ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 16, 16}), MM_RENDER_DRAWN);
  EXPECT_EQ(pixelAt(dest.get(), 0, 0), 10u);
  EXPECT_EQ(pixelAt(dest.get(), 15, 15), 209u);
  // Overlay and shutter levels go through the display LUT too.
  f.overlayColumns = f.overlayRows = 16;
  f.overlay.assign(16 * 16, 0);
  f.overlay[5 * 16 + 5] = 1;
  State s;
  s.shutters({rectangle(2, 2, 15, 15, 0)});
  s.apply(t.get());
  ASSERT_EQ(render(t.get(), dest.get(), RECT{0, 0, 16, 16}), MM_RENDER_DRAWN);
  EXPECT_EQ(pixelAt(dest.get(), 5, 5), 209u);
  EXPECT_EQ(pixelAt(dest.get(), 15, 15), 10u);
  EXPECT_EQ(pixelAt(dest.get(), 0, 7), 10u);
  MMdisplayPaletteLayout = saved;
}

TEST_F(IrcState, LutLengthsFollowTheStoredRange) {
  struct Case {
    int32_t first, step, length;
  } cases[] = {{0, 16, 4096}, {0, 1, 256}, {0, 2, 4096}, {-100, 1, 256}, {0, 200, 65536}};
  for (const Case &c : cases) {
    IrcFrame f(16, 16, ramp(16, 16, c.first, c.step));
    Tile t(tileOn(&f, 16, 16));
    EXPECT_EQ(t->GetLutSet()->GetCache()->GetLength(), c.length) << c.step;
  }
  // 0..4095 takes 4096; a later frame reaching 4097 makes it 65536.
  IrcFrame twelve(64, 64, ramp(64, 64, 0));
  IrcFrame more(64, 64, ramp(64, 64, 2));
  Tile t(tileOn(&twelve, 64, 64));
  EXPECT_EQ(t->GetLutSet()->GetCache()->GetLength(), 4096);
  t->ExtendLutTo16Bit();
  EXPECT_EQ(t->GetLutSet()->GetCache()->GetLength(), 4096);
  t->SetFrame(&more);
  t->ExtendLutTo16Bit();
  EXPECT_EQ(t->GetLutSet()->GetCache()->GetLength(), 65536);
}

TEST_F(IrcState, CopiesShareOrCopyTheirParts) {
  IrcFrame f(16, 16, ramp(16, 16, 0));
  Tile a(tileOn(&f, 16, 16));
  CIrcCopyOptions all;
  all.shareGeometry = all.shareTextInfo = all.shareDisplaySettings = all.shareLutSet =
      all.shareWindowLevel = 1;
  Tile b(a->Clone(nullptr, 0, all));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->PeekGeometry(), a->PeekGeometry());
  EXPECT_EQ(b->GetDisplaySettings(), a->GetDisplaySettings());
  EXPECT_EQ(b->GetLutSet(), a->GetLutSet());
  EXPECT_EQ(b->GetWindowLevel(), a->GetWindowLevel());
  ASSERT_TRUE(a->SetZoom(3));
  EXPECT_FLOAT_EQ(b->GetZoom(), 3.0f);

  CIrcCopyOptions none;
  Tile c(a->Clone(nullptr, 0, none));
  ASSERT_TRUE(c);
  EXPECT_NE(c->PeekGeometry(), a->PeekGeometry());
  EXPECT_NE(c->GetLutSet(), a->GetLutSet());
  EXPECT_NE(c->GetWindowLevel(), a->GetWindowLevel());
  EXPECT_FLOAT_EQ(c->GetZoom(), 3.0f);
  ASSERT_TRUE(a->SetZoom(2));
  EXPECT_FLOAT_EQ(c->GetZoom(), 3.0f);
  // Sharing the window needs the LUT set shared too.
  CIrcCopyOptions windowOnly;
  windowOnly.shareWindowLevel = 1;
  Tile d(a->Clone(nullptr, 0, windowOnly));
  EXPECT_NE(d->GetWindowLevel(), a->GetWindowLevel());
  // Both render the same picture.
  Object pa(canvas(16, 16, 'L', kCanary32)), pc(canvas(16, 16, 'L', kCanary32));
  a->SetZoom(3);
  c->SetRect(a->GetRect());  // a copy starts without destination
  ASSERT_EQ(render(a.get(), pa.get(), RECT{0, 0, 16, 16}), MM_RENDER_DRAWN);
  ASSERT_EQ(render(c.get(), pc.get(), RECT{0, 0, 16, 16}), MM_RENDER_DRAWN);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(pixelAt(pa.get(), i, i), pixelAt(pc.get(), i, i));
}

TEST_F(IrcState, LocalizerSourceIsTheGivenTile) {
  IrcFrame f(8, 8, {});
  Tile scout(tileOn(&f, 8, 8));
  Tile t(tileOn(&f, 8, 8));
  t->SetLocalizerSource(scout.get());
  EXPECT_EQ(t->GetLocalizerSource(), scout.get());
  // A copy of the settings holds a clone, unless told to leave it out.
  CIrcCopyOptions copy;
  Tile u(t->Clone(nullptr, 0, copy));
  ASSERT_NE(u->GetLocalizerSource(), nullptr);
  EXPECT_NE(u->GetLocalizerSource(), scout.get());
  copy.noLocalizer = 1;
  Tile v(t->Clone(nullptr, 0, copy));
  EXPECT_EQ(v->GetLocalizerSource(), nullptr);
  t->SetLocalizerSource(nullptr);
  EXPECT_EQ(t->GetLocalizerSource(), nullptr);
}

TEST_F(IrcState, SortedListsRefuseAFrameTwice) {
  IrcFrame f1(4, 4, {}), f2(4, 4, {}), f3(4, 4, {});
  f1.sortNumber = 1, f2.sortNumber = 2, f3.sortNumber = 3;
  Tile t1(new CIrc(&f1)), t2(new CIrc(&f2)), t3(new CIrc(&f3)), again(new CIrc(&f2));
  CMMircList *list = new CMMircList;
  int32_t index = -1;
  EXPECT_NE(list->InsertSorted(t3.get(), MM_SORT_NUMBER, &index), nullptr);
  EXPECT_NE(list->InsertSorted(t1.get(), MM_SORT_NUMBER, &index), nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_NE(list->InsertSorted(t2.get(), MM_SORT_NUMBER, &index), nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list->InsertSorted(again.get(), MM_SORT_NUMBER, &index), nullptr);
  EXPECT_EQ(list->GetCount(), 3);
  list->Sort(MM_SORT_NUMBER_DESC);
  POSITION p = list->GetHeadPosition();
  EXPECT_EQ(list->GetNextIrc(p), t3.get());
  EXPECT_EQ(list->GetNextIrc(p), t2.get());
  EXPECT_EQ(list->IndexOfPosition(list->GetTailPosition()), 2);
  list->Release();
}

}  // namespace
