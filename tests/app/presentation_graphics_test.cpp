// Presentation-state annotations as a view's shapes: the unit conversion and
// the object checks as tables, then the generated state of
// tests/data/app/make_ps_graphics.py converted on the tiles of a mosaic view
// (shapes, points and colours computed by hand), converted again, and its
// malformed objects skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "app/QyPresentationGraphics.h"
#include "dicom/BAorientation.h"
#include "dicom/DCODpresentationState.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODreader.h"
#include "graphics/GRcaption.h"
#include "graphics/GRmanager.h"
#include "graphics/GRpoly.h"
#include "graphics/GRrect.h"
#include "graphics/GRtext.h"
#include "platform-user/harness.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/model/MMmessages.h"
#include "viewer/mosaic_view_fixture.h"
#include "viewer/views/MMmosaicGrid.h"

namespace {

const char kImage[] = "1.2.63.1.1";
const COLORREF kOrange = RGB(0xFF, 0x80, 0x00);
const COLORREF kGrey = RGB(0xC0, 0xC0, 0xC0);
const COLORREF kBlue = RGB(0x00, 0x00, 0xFF);
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PresentationUnits, LayerColoursTakeTheHighBytes) {
  struct Row {
    uint16_t grey, r, g, b;
    COLORREF want;
  } rows[] = {
      {0xC000, 0, 0, 0, RGB(0xC0, 0xC0, 0xC0)},
      {0x0000, 0xFFFF, 0x8000, 0, RGB(0xFF, 0x80, 0x00)},
      {0x1234, 0x00FF, 0x0100, 0xABCD, RGB(0x00, 0x01, 0xAB)},
      {0x00FF, 0, 0, 0, RGB(0, 0, 0)},
  };
  for (const Row &r : rows) {
    DCODgraphicLayer layer;
    layer.grayValue = r.grey;
    layer.rgb[0] = r.r, layer.rgb[1] = r.g, layer.rgb[2] = r.b;
    EXPECT_EQ(QyLayerColor(layer), r.want) << r.grey << " " << r.r;
  }
}

TEST(PresentationUnits, DisplayFractionsAreCutToHundredthsAndTurnedBack) {
  struct Row {
    const char *what;
    RECT area;
    int32_t orientation;
    double x, y;
    bool ok;
    double wantX, wantY;
  } rows[] = {
      {"0.333 of 512", {0, 0, 512, 512}, 0, 0.333, 0.5, true, 168.96, 256},
      {"offset area", {100, 50, 612, 306}, 0, 0.5, 0.5, true, 356, 178},
      {"toward zero", {0, 0, 512, 512}, 0, -0.505, 0.009, true, -256, 0},
      // Mirrored left-right: a quarter from the left shown is three quarters stored.
      {"mirrored", {0, 0, 512, 512}, 1, 0.25, 0.1, true, 384, 51.2},
      // Turned 90 degrees clockwise: the shown x runs down the stored rows
      // from the bottom.
      {"turned", {0, 0, 512, 512}, 3, 0.25, 0.1, true, 51.2, 384},
      {"half turn", {0, 0, 400, 200}, 4, 0.25, 0.5, true, 300, 100},
      {"empty area", {10, 10, 10, 300}, 0, 0.5, 0.5, false, 0, 0},
      {"not finite", {0, 0, 512, 512}, 0, kNaN, 0.5, false, 0, 0},
      {"hundredfold beyond 32 bits", {0, 0, 512, 512}, 0, 0.5, 3.0e7, false, 0, 0},
  };
  for (const Row &r : rows) {
    CImageOrientation shown;
    shown.Set(r.orientation);
    GRpoint p{r.x, r.y};
    ASSERT_EQ(QyDisplayFractionToImage(r.area, shown, p), r.ok) << r.what;
    if (!r.ok) continue;
    EXPECT_DOUBLE_EQ(p.x, r.wantX) << r.what;
    EXPECT_DOUBLE_EQ(p.y, r.wantY) << r.what;
  }
}

// A graphic object of type with values (x, y pairs) and a count.
struct Graphic {
  DCODgraphicObject *object = new DCODgraphicObject;
  Graphic(int32_t type, int32_t units, std::vector<float> values, int32_t count) {
    object->type = type;
    object->units = units;
    object->pointCount = count;
    if (!values.empty()) {
      object->pointData = static_cast<float *>(malloc(values.size() * sizeof(float)));
      for (size_t i = 0; i < values.size(); ++i) object->pointData[i] = values[i];
    }
  }
  ~Graphic() { RefObjectRelease(object); }
};

TEST(PresentationUnits, ObjectsWithoutTheirPointsOrFiniteValuesAreRefused) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char *what;
    int32_t type, units;
    std::vector<float> values;
    int32_t count;
    bool ok;
  } rows[] = {
      {"point", kQyGraphicPoint, 1, {1, 2}, 1, true},
      {"point without points", kQyGraphicPoint, 1, {}, 0, false},
      {"circle of one point", kQyGraphicCircle, 1, {1, 2}, 1, false},
      {"circle", kQyGraphicCircle, 1, {1, 2, 3, 4}, 2, true},
      {"ellipse of three points", kQyGraphicEllipse, 1, {1, 2, 3, 4, 5, 6}, 3, false},
      {"polyline of one point", kQyGraphicPolyline, 1, {1, 2}, 1, true},
      {"polyline of none", kQyGraphicPolyline, 1, {}, 0, false},
      {"interpolated, infinite last", kQyGraphicInterpolated, 1, {1, 2, 3, inf}, 2, false},
      {"pixel units far out", kQyGraphicPoint, 1, {3.0e7f, 1}, 1, true},
      {"display units far out", kQyGraphicPoint, 2, {3.0e7f, 1}, 1, false},
      {"unknown type", 7, 1, {1, 2}, 1, false},
  };
  for (const Row &r : rows) {
    Graphic g(r.type, r.units, r.values, r.count);
    EXPECT_EQ(QyGraphicObjectUsable(*g.object), r.ok) << r.what;
  }
  EXPECT_EQ(QyCaptionAlignment(kQyJustifyLeft, 9), GRjustifyLeft);
  EXPECT_EQ(QyCaptionAlignment(kQyJustifyCenter, 9), GRjustifyCentre);
  EXPECT_EQ(QyCaptionAlignment(kQyJustifyRight, 9), GRjustifyRight);
  EXPECT_EQ(QyCaptionAlignment(0, 9), 9);
}

// What a test reads of one shape.
struct Shape {
  int32_t type;
  std::vector<GRpoint> points;
  COLORREF color;
  bool filled;
  bool visible;
};

Shape describe(CGRcore *s) {
  Shape out{s->GetType(), {}, s->m_pen.lopnColor, false, s->IsVisible() != 0};
  for (int i = 0; i < s->GetPointCount(); ++i) {
    GRpoint p{0, 0};
    int w = 0, h = 0;
    s->GetPoint(i, p, w, h);
    out.points.push_back(p);
  }
  if (auto *r = dynamic_cast<CGRcoreRect *>(s)) out.filled = r->IsFilled();
  if (auto *p = dynamic_cast<CGRcorePoly *>(s)) out.filled = p->IsFilled();
  return out;
}

// The shapes of the manager shown in tile's view.
std::vector<CGRcore *> shapesOf(CGRmanager *manager, CIrc *tile) {
  std::vector<CGRcore *> out;
  if (!manager) return out;
  GRviewKey key;
  key.Set(tile);
  CObList all;
  manager->GetShapes(all);
  for (POSITION p = all.GetHeadPosition(); p;) {
    auto *s = static_cast<CGRcore *>(all.GetNext(p));
    GRviewKeyList keys;
    s->GetKeys(keys);
    for (POSITION k = keys.GetHeadPosition(); k;)
      if (keys.GetNext(k) == key) out.push_back(s);
  }
  return out;
}

// A mosaic view of two 512 x 512 frames of image kImage (frames 1 and 2),
// both tiles showing the generated presentation state.
class PresentationGraphics : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    MMregisterViewerMessages();
    GRsetViewKeyCallback(&MMviewKeyCallback);
    DCdata *d = nullptr;
    DCODnewData(&d);
    const std::string path = std::string(QY_TEST_DATA) + "/app/ps_graphics.dcm";
    DCODsetPath(d, path.c_str());
    ASSERT_EQ(DCODreadFile(d), 1) << path;
    DCODparsePresentationState(state, d);
    DCODdeleteData(&d);

    window.reset(new mosaictest::MosaicWindow(0, 512, RECT{0, 0, 600, 360}, 2, 1));
    for (int32_t k = 1; k <= 2; ++k) {
      irctest::IrcFrame *f = window->series->AddFrame(512, 512, mosaictest::frameValue(k));
      f->uid = kImage;
      f->frameNumber = k;
    }
    window->attach();
    CMMmosaicGrid *grid = window->view->GetGrid();
    ASSERT_NE(grid, nullptr);
    POSITION column = nullptr, position = nullptr;
    grid->GetStartPosition(&column, &position);
    while (column) {
      CIrc *tile = grid->GetNextTile(&column, &position);
      auto *ref = new CMMpresentationStateRef(state);
      tile->SetPresentationStateRef(ref);
      ref->Release();
      tile->ApplyPresentationState(nullptr);
      tiles.push_back(tile);
    }
    ASSERT_EQ(tiles.size(), 2u);
  }
  void TearDown() override {
    window.reset();
    RefObjectRelease(state);
    GRsetViewKeyCallback(nullptr);
    harness::pump();
    harness::UserTest::TearDown();
  }
  CMMviewMosaic *view() { return window->view; }
  CGRmanager *manager() { return view()->GetAnnotationTool(); }

  DCODpresentationState *state = new DCODpresentationState;
  std::unique_ptr<mosaictest::MosaicWindow> window;
  std::vector<CIrc *> tiles;
};

// The shapes every frame of the image gets, in order (frame 2 has the
// frame's own point in front of them).
std::vector<Shape> imageShapes() {
  return {
      // "Lesion": box corners (the first twice), then the visible anchor.
      {GRshapeCaptionText, {{10, 10}, {10, 10}, {110, 40}, {200, 200}}, kGrey, false, true},
      // The text without box: a hidden point at (0.333, 0.5) of the area,
      // and its label.
      {GRshapePoint, {{168.96, 256}}, kGrey, false, false},
      {GRshapeText, {}, kGrey, false, true},
      // The circle about (100, 100) through (130, 140): radius 50.
      {GRshapeEllipse, {{50, 50}, {150, 150}}, kGrey, true, true},
      // The ellipse's box from its axes.
      {GRshapeEllipse, {{200, 80}, {300, 120}}, kGrey, false, true},
      // DISPLAY (0.1, 0.1), (0.2, 0.25), (0.333, 0.1) of 512.
      {GRshapePolyline, {{51.2, 51.2}, {102.4, 128}, {168.96, 51.2}}, kGrey, false, true},
      {GRshapePolygon, {{300, 300}, {400, 300}, {400, 400}, {300, 400}}, kGrey, true, true},
      // "Everywhere": DISPLAY box (0.25, 0.75) - (0.5, 0.875), the 87.5
      // hundredths cut to 87.
      {GRshapeCaptionText, {{128, 384}, {128, 384}, {256, 445.44}}, kBlue, false, true},
  };
}

// Frame 2's shapes: its own point and DISPLAY circle, then the image's.
std::vector<Shape> frameShapes() {
  std::vector<Shape> out = {
      {GRshapePoint, {{10, 20}}, kOrange, false, true},
      // About (0.25, 0.5) through (0.25, 0.625): the square (0.125, 0.375) -
      // (0.375, 0.625), cut to hundredths.
      {GRshapeEllipse, {{61.44, 189.44}, {189.44, 317.44}}, kOrange, false, true},
  };
  for (const Shape &s : imageShapes()) out.push_back(s);
  return out;
}

void expectShapes(const std::vector<CGRcore *> &got, const std::vector<Shape> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const Shape s = describe(got[i]);
    EXPECT_EQ(s.type, want[i].type);
    EXPECT_EQ(s.color, want[i].color);
    EXPECT_EQ(s.filled, want[i].filled);
    EXPECT_EQ(s.visible, want[i].visible);
    EXPECT_TRUE(got[i]->IsProgrammatic());
    if (want[i].type == GRshapeText) continue;  // the label's place is the label's
    ASSERT_EQ(s.points.size(), want[i].points.size());
    for (size_t k = 0; k < s.points.size(); ++k) {
      EXPECT_DOUBLE_EQ(s.points[k].x, want[i].points[k].x) << "point " << k;
      EXPECT_DOUBLE_EQ(s.points[k].y, want[i].points[k].y) << "point " << k;
    }
  }
}

TEST_F(PresentationGraphics, FrameImageAndAllAnnotationsBecomeShapesInThatOrder) {
  QyApplyPresentationGraphics(view(), tiles[1]);
  ASSERT_NE(manager(), nullptr);
  const std::vector<Shape> frame2 = frameShapes();
  const std::vector<CGRcore *> shapes = shapesOf(manager(), tiles[1]);
  expectShapes(shapes, frame2);
  // Nothing of the missing layer nor of the malformed objects.
  CObList all;
  manager()->GetShapes(all);
  EXPECT_EQ(size_t(all.GetCount()), frame2.size());

  auto *lesion = static_cast<CGRcoreCaptionText *>(shapes[2]);
  EXPECT_EQ(lesion->GetText(), "Lesion");
  EXPECT_EQ(lesion->GetJustification(), GRjustifyCentre);
  EXPECT_EQ(lesion->GetCaptionFlags(), GRcaptionFit);
  auto *everywhere = static_cast<CGRcoreCaptionText *>(shapes.back());
  EXPECT_EQ(everywhere->GetJustification(), GRjustifyRight);
  // The hidden point carries the label that shows its text.
  auto *follower = dynamic_cast<CMMlabelFollower *>(shapes[3]->GetObserver());
  ASSERT_NE(follower, nullptr);
  EXPECT_EQ(follower->GetLabel(), shapes[4]);
  EXPECT_EQ(static_cast<CGRcoreText *>(shapes[4])->GetText(), "hidden");
  // The ellipse keeps its axes.
  const GRpoint *axis = static_cast<CGRcoreEllipse *>(shapes[6])->GetAxisPoints();
  ASSERT_NE(axis, nullptr);
  EXPECT_DOUBLE_EQ(axis[2].y, 80);
  EXPECT_DOUBLE_EQ(axis[3].y, 120);

  // Frame 1 has no frame annotation of its own.
  QyApplyPresentationGraphics(view(), tiles[0]);
  expectShapes(shapesOf(manager(), tiles[0]), imageShapes());
}

TEST_F(PresentationGraphics, ConvertingAgainLeavesOneSet) {
  QyApplyPresentationGraphics(view(), tiles[0]);
  QyApplyPresentationGraphics(view(), tiles[1]);
  CGRmanager *m = manager();
  ASSERT_NE(m, nullptr);
  const std::vector<CGRcore *> first = shapesOf(m, tiles[1]);
  ASSERT_EQ(first.size(), frameShapes().size());
  // One shape of tile 2 is shown in tile 1 too: it only loses tile 2's key.
  CGRcore *shared = first[0];
  GRviewKeyList both;
  GRviewKey k0, k1;
  k0.Set(tiles[0]);
  k1.Set(tiles[1]);
  both.AddTail(k0);
  both.AddTail(k1);
  shared->SyncTwins(both, TRUE);

  QyApplyPresentationGraphics(view(), tiles[1]);
  const std::vector<Shape> frame2 = frameShapes();
  expectShapes(shapesOf(m, tiles[1]), frame2);
  const std::vector<CGRcore *> frame1 = shapesOf(m, tiles[0]);
  ASSERT_EQ(frame1.size(), imageShapes().size() + 1);
  EXPECT_NE(std::find(frame1.begin(), frame1.end(), shared), frame1.end());
  GRviewKeyList left;
  shared->GetKeys(left);
  ASSERT_EQ(left.GetCount(), 1);
  EXPECT_TRUE(left.GetHead() == k0);
  // Every label went with its point: one per tile.
  CObList all;
  m->GetShapes(all);
  int labels = 0;
  for (POSITION p = all.GetHeadPosition(); p;)
    labels += static_cast<CGRcore *>(all.GetNext(p))->GetType() == GRshapeText;
  EXPECT_EQ(labels, 2);
  EXPECT_EQ(size_t(all.GetCount()), imageShapes().size() + frameShapes().size() + 1);

  // Without a presentation state the tile's shapes go and none come.
  tiles[1]->SetPresentationState(nullptr);
  QyApplyPresentationGraphics(view(), tiles[1]);
  EXPECT_TRUE(shapesOf(m, tiles[1]).empty());
  EXPECT_EQ(shapesOf(m, tiles[0]).size(), imageShapes().size() + 1);
}

TEST_F(PresentationGraphics, ADisplayCircleOnATurnedTileIsConvertedByItsSquare) {
  // Turned 90 degrees clockwise: the square's shown corners (12, 37) and
  // (37, 62) hundredths are stored (37, 88) and (62, 63).
  tiles[1]->SetFlipFlags(3);
  QyApplyPresentationGraphics(view(), tiles[1]);
  const std::vector<CGRcore *> shapes = shapesOf(manager(), tiles[1]);
  ASSERT_GE(shapes.size(), 2u);
  const Shape circle = describe(shapes[1]);
  ASSERT_EQ(circle.type, GRshapeEllipse);
  ASSERT_EQ(circle.points.size(), 2u);
  EXPECT_DOUBLE_EQ(circle.points[0].x, 189.44);
  EXPECT_DOUBLE_EQ(circle.points[0].y, 450.56);
  EXPECT_DOUBLE_EQ(circle.points[1].x, 317.44);
  EXPECT_DOUBLE_EQ(circle.points[1].y, 322.56);
}

TEST_F(PresentationGraphics, DisplayUnitsNeedADisplayedArea) {
  // Without displayed area the DISPLAY objects are skipped, the PIXEL ones stay.
  DCODdisplayedArea *area = tiles[0]->GetDisplayedAreaRecord();
  ASSERT_NE(area, nullptr);
  area->bottomRightX = area->topLeftX;
  QyApplyPresentationGraphics(view(), tiles[0]);
  std::vector<int32_t> types;
  for (CGRcore *s : shapesOf(manager(), tiles[0])) types.push_back(s->GetType());
  EXPECT_EQ(types, (std::vector<int32_t>{GRshapeCaptionText, GRshapeEllipse, GRshapeEllipse,
                                         GRshapePolygon}));
  GRpoint p{0.5, 0.5};
  EXPECT_FALSE(QyDisplayToImagePoint(tiles[0], p));
  EXPECT_FALSE(QyDisplayToImagePoint(nullptr, p));
}

}  // namespace
