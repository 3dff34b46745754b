// Tile geometry: pixel aspect, oriented sizes, pan clamping, zoom to a
// rectangle, fit zoom, visible rectangle, the bounds on zoom, and view and
// image coordinates inverting each other over a grid of zooms, pans,
// orientations and aspects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "dicom/DCODpresentationState.h"
#include "irc_fixture.h"

using namespace irctest;

namespace {

struct Area {
  DCODdisplayedArea *area = new DCODdisplayedArea;
  DCODpresentationState *state = new DCODpresentationState;
  Area() {
    state->displayedAreas = new DCODnamedObjectMap;
    state->displayedAreas->Add("all", area);
    RefObjectRelease(area);  // the map holds it
  }
  ~Area() { RefObjectRelease(state); }
  void corners(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    area->topLeftX = left, area->topLeftY = top;
    area->bottomRightX = right, area->bottomRightY = bottom;
  }
};

// Applies a presentation state holding only the displayed area.
void applyArea(CIrc *tile, Area &a, IrcFrame &frame) {
  frame.presentationState = a.state;
  CMMpresentationStateRef *ref = new CMMpresentationStateRef(a.state);
  tile->SetPresentationStateRef(ref);
  ref->Release();
  CMMwindowLevel *w = nullptr;
  tile->ApplyPresentationState(&w);
  if (w) w->Release();
}

TEST(IrcGeometry, PixelAspectFromTheFrameOrTheDisplayedArea) {
  struct Case {
    float ratio;
    float x, y;
  } cases[] = {{0.5f, 1, 2}, {2.0f, 2, 1}, {0, 1, 1}, {-3, 1, 1}, {1, 1, 1}};
  for (const Case &c : cases) {
    IrcFrame f(8, 4, {});
    f.aspect = c.ratio;
    Tile t(tileOn(&f, 8, 4));
    float x = 0, y = 0;
    t->GetPixelAspect(x, y);
    EXPECT_FLOAT_EQ(x, c.x) << c.ratio;
    EXPECT_FLOAT_EQ(y, c.y) << c.ratio;
    EXPECT_FLOAT_EQ(t->GetDisplaySettings()->m_aspectX, c.x);
  }
  // A displayed area decides without the frame: spacing, then aspect ratio, then 1.
  struct AreaCase {
    float col, row;
    int32_t h, v;
    float x;
  } areas[] = {{0, 1, 3, 4, 0.75f},
               {0, 1, 0, 4, 1.0f},
               {2, 1, 1, 1, 2.0f},
               {2000000, 1, 1, 2, 0.5f},
               {0.5f, 600, 1, 1, 1.0f}};
  for (const AreaCase &c : areas) {
    IrcFrame f(8, 4, {});
    f.aspect = 0.5f;
    Tile t(tileOn(&f, 8, 4));
    Area a;
    a.area->pixelSpacingColumn = c.col;
    a.area->pixelSpacingRow = c.row;
    a.area->aspectHorizontal = c.h;
    a.area->aspectVertical = c.v;
    a.area->bottomRightX = 8;
    a.area->bottomRightY = 4;
    applyArea(t.get(), a, f);
    float x = 0, y = 0;
    t->GetPixelAspect(x, y);
    EXPECT_FLOAT_EQ(x, c.x) << c.col << " " << c.h;
    EXPECT_FLOAT_EQ(y, 1.0f);
    EXPECT_FLOAT_EQ(t->GetAspectX(), c.x);
    f.presentationState = nullptr;
  }
}

TEST(IrcGeometry, TurningExchangesSizesAndAspects) {
  IrcFrame f(512, 256, {});
  f.aspect = 0.5f;  // y factor 2
  Tile t(tileOn(&f, 600, 600));
  EXPECT_EQ(t->GetImageWidth(), 512);
  EXPECT_EQ(t->GetImageHeight(), 512);
  t->SetFlipFlags(3);
  EXPECT_TRUE(t->IsModified());
  EXPECT_EQ(t->GetImageWidth(), 512);  // the 256 rows doubled
  EXPECT_EQ(t->GetScaledWidth(), 512);
  EXPECT_FLOAT_EQ(t->GetAspectX(), 2.0f);
  EXPECT_FLOAT_EQ(t->GetAspectY(), 1.0f);
  f.aspect = 1.0f;
  t->SetFrame(nullptr);
  t->SetFrame(&f);
  EXPECT_EQ(t->GetImageWidth(), 256);
  EXPECT_EQ(t->GetImageHeight(), 512);
  // Base and user orientation compose.
  t->SetOrientation(1);
  EXPECT_EQ(t->GetOrientationState().Get(), [] {
    CImageOrientation o;
    o.Set(1);
    o.Compose(3);
    return o.Get();
  }());
}

TEST(IrcGeometry, PanKeepsPartOfTheImageInView) {
  IrcFrame f(10, 10, {});
  Tile t(tileOn(&f, 100, 100));
  // A zoomed image of 10 pixels in a 100-pixel view: at least 8 stay visible.
  POINT p{-1000, 1000};
  t->ClampPan(p, 100, 100);
  EXPECT_EQ(p.x, 8 - 50);
  EXPECT_EQ(p.y, 50 + 10 - 8);
  ASSERT_TRUE(t->SetZoom(20));  // 200 pixels in a 100-pixel view: e = 50
  p = POINT{-1000, 1000};
  t->ClampPan(p, 100, 100);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 200);
}

TEST(IrcGeometry, ZoomToRectAndFitZoom) {
  IrcFrame f(512, 512, {});
  Tile t(tileOn(&f, 512, 512));
  t->SetZoomMode(MM_ZOOM_FREE);
  ASSERT_TRUE(t->ZoomToRect(0, 0, 256, 256, 512, 512, 1));
  EXPECT_FLOAT_EQ(t->GetZoom(), 2.0f);
  EXPECT_FLOAT_EQ(t->PeekGeometry()->m_panX, 0.25f);
  EXPECT_FLOAT_EQ(t->PeekGeometry()->m_panY, 0.25f);
  EXPECT_EQ(t->GetZoomMode(), MM_ZOOM_FACTOR);
  // Clamped to nothing: no change (the zoom would divide by zero).
  EXPECT_EQ(t->ZoomToRect(600, 0, 700, 10, 512, 512, 1), 0);
  EXPECT_EQ(t->ZoomToRect(10, 10, 10, 20, 512, 512, 0), 0);
  EXPECT_FLOAT_EQ(t->GetZoom(), 2.0f);
  // Without frame nothing changes either.
  Tile empty(new CIrc);
  EXPECT_EQ(empty->ZoomToRect(0, 0, 10, 10, 10, 10, 0), 0);
  EXPECT_FLOAT_EQ(empty->GetZoom(), 1.0f);
  EXPECT_EQ(empty->GetZoomMode(), MM_ZOOM_FIT);

  EXPECT_FLOAT_EQ(t->ComputeFitZoom(256, 100), 100.0f / 512);
  EXPECT_FLOAT_EQ(t->ComputeFitZoom(100, 256), 100.0f / 512);
  EXPECT_EQ(t->ComputeFitZoom(0, 256), 0);
  // A displayed area: its size decides, both corner pixels included
  // (pixels 101 to 200: 100 across); one column is one pixel wide.
  Area a;
  a.corners(101, 1, 200, 50);
  applyArea(t.get(), a, f);
  EXPECT_FLOAT_EQ(t->ComputeFitZoom(400, 400), 4.0f);
  a.area->bottomRightX = 101;
  EXPECT_FLOAT_EQ(t->ComputeFitZoom(400, 400), 8.0f);
  f.presentationState = nullptr;
}

TEST(IrcGeometry, ZoomIsBounded) {
  IrcFrame f(512, 256, {});
  Tile t(tileOn(&f, 512, 512));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float bad : {0.0f, -1.0f, nan, std::numeric_limits<float>::infinity(), 1e-4f, 40000.0f}) {
    EXPECT_EQ(t->SetZoom(bad), 0) << bad;
    EXPECT_FLOAT_EQ(t->GetZoom(), 1.0f);
  }
  EXPECT_EQ(t->SetZoom(32768.0f), 1);  // 512 x 32768 = 2^24
  EXPECT_EQ(t->GetZoomedSize().cx, 1 << 24);
  EXPECT_EQ(t->SetZoom(1.0f / 256), 1);  // 1 x 2 pixels... the smaller side 1
  EXPECT_EQ(t->GetZoomedSize().cy, 1);
  EXPECT_EQ(t->SetZoom(1.0f / 1024), 0);
}

TEST(IrcGeometry, VisibleRectNeverEmpty) {
  IrcFrame f(64, 32, {});
  Tile t(tileOn(&f, 100, 80));
  struct Case {
    float zoom, panX, panY;
  } cases[] = {{1, 0.5f, 0.5f}, {4, 0.1f, 0.9f}, {0.25f, 0.5f, 0.5f},
               {1, 5, 5},       {1, -5, -5},     {100, 1, 1}};
  for (const Case &c : cases) {
    ASSERT_TRUE(t->SetZoom(c.zoom));
    t->PeekGeometry()->m_panX = c.panX;
    t->PeekGeometry()->m_panY = c.panY;
    RECT r;
    t->ComputeVisibleRect(r);
    EXPECT_GT(r.right, r.left) << c.zoom << " " << c.panX;
    EXPECT_GT(r.bottom, r.top) << c.zoom << " " << c.panX;
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 64 + 1);
  }
  t->SetZoom(1);
  t->PeekGeometry()->m_panX = t->PeekGeometry()->m_panY = 0.5f;
  RECT r;
  t->ComputeVisibleRect(r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 64);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 32);
}

TEST(IrcGeometry, DisplayedAreaFollowsTheOrientation) {
  IrcFrame f(40, 20, {});
  Tile t(tileOn(&f, 100, 100));
  Area a;
  a.corners(31, 15, 11, 5);
  applyArea(t.get(), a, f);
  // Pixels 11..31 and 5..15 counted from 1: from 0, [10, 31) and [4, 15).
  RECT r = t->GetDisplayedArea();
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 31);
  EXPECT_EQ(r.bottom, 15);
  t->SetFlipFlags(4);  // 180 degrees: x -> 39 - x, y -> 19 - y from 0
  r = t->GetDisplayedArea();
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.bottom, 16);
  t->CenterOnVisibleRect();
  EXPECT_FLOAT_EQ(t->PeekGeometry()->m_panX, 19.0f / 40);
  EXPECT_FLOAT_EQ(t->PeekGeometry()->m_panY, 10.0f / 20);
  f.presentationState = nullptr;
}

// Zoom 1 and above: every image pixel goes to a view point that comes back
// to it, for every orientation, several pans and pixel aspects.
TEST(IrcGeometry, ViewAndImageCoordinatesInvert) {
  const float zooms[] = {1.0f, 1.5f, 2.0f, 3.0f, 4.25f, 7.0f};
  const float pans[][2] = {{0.5f, 0.5f}, {0.1f, 0.8f}, {0.93f, 0.27f}};
  const float aspects[] = {1.0f, 2.0f, 0.5f};
  int checked = 0;
  for (float aspect : aspects) {
    IrcFrame f(23, 17, {});
    f.aspect = aspect;
    Tile t(tileOn(&f, 97, 61));
    for (int o = 0; o < 8; ++o)
      for (float z : zooms)
        for (const auto &pan : pans) {
          t->SetFlipFlags(o);
          ASSERT_TRUE(t->SetZoom(z));
          t->PeekGeometry()->m_panX = pan[0];
          t->PeekGeometry()->m_panY = pan[1];
          const bool t3 = t->GetOrientationState().IsTransposed();
          const int32_t w = t3 ? 17 : 23, h = t3 ? 23 : 17;
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
              POINT p{x, y};
              t->ImageToView(p);
              POINT back = p;
              const bool inside = t->ViewToImage(back);
              ASSERT_TRUE(inside) << "o " << o << " z " << z << " (" << x << "," << y << ")";
              ASSERT_EQ(back.x, x) << "o " << o << " z " << z << " a " << aspect << " y " << y;
              ASSERT_EQ(back.y, y) << "o " << o << " z " << z << " a " << aspect << " x " << x;
              ++checked;
            }
        }
  }
  EXPECT_GT(checked, 10000);
}

}  // namespace
