// Points, rectangles and ellipses, polygons, free-hand curves, angles,
// double and parallel lines: creation by mouse phases, handle moves in every
// orientation, geometry edge cases, regions as pixel masks and hit regions
// as pixel sets.
#include <cmath>
#include <functional>
#include <set>

#include "grfixture.h"
#include "graphics/GRdoubleLine.h"
#include "graphics/GRpointShape.h"
#include "graphics/GRpoly.h"
#include "graphics/GRrect.h"

using namespace grtest;

namespace {

class Shapes : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // Image 100 x 50 shown at zoom 2 in tile a.
    place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
    ASSERT_TRUE(layout());
  }
  static void expectPoint(GRpoint p, double x, double y, double tolerance = 1e-9) {
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
  }
  // A user shape in tile a made by the program, its points set and shown.
  CGRcore *make(int type, std::initializer_list<GRpoint> points) {
    return makeShape(type, points, {&a});
  }
  int dblclk(int x, int y) { return mgr->OnLButtonDblClk(&wnd, 0, x, y); }
};

// --- Points -----------------------------------------------------------------------------

TEST_F(Shapes, PointsRingGrabByTheirPixelAndStayInside) {
  CGRcore *pt = draw(GRshapePoint, {20, 20}, {40, 30});
  ASSERT_NE(pt, nullptr);
  EXPECT_EQ(pt->GetType(), GRshapePoint);
  EXPECT_EQ(pt->GetPointCount(), 1);
  expectPoint(point(pt, 0), 20, 15);  // it followed the pointer
  CGRui *t = twin(pt, a);
  RECT r;
  EXPECT_EQ(CRect(t->GetRect(r)), CRect(37, 27, 44, 34));
  int index = -1, kind = -1;
  EXPECT_TRUE(t->HitTestHandle(40, 30, &index, &kind));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(kind, GRkindPoint);
  EXPECT_FALSE(t->HitTestHandle(41, 30, &index, &kind));
  EXPECT_EQ(kind, GRkindNone);
  EXPECT_EQ(t->HitTest(43, 33, nullptr), GRhit);
  EXPECT_EQ(t->HitTest(44, 30, nullptr), 0);
  // Pressed beside its pixel it moves as a whole; on it, the point follows.
  down(42, 31);
  EXPECT_EQ(mgr->GetDragState(), GRdragMove);
  move(52, 31);
  up(52, 31);
  expectPoint(point(pt, 0), 25, 15);
  down(50, 30);
  EXPECT_EQ(mgr->GetDragState(), GRdragPoint);
  up(50, 30);

  Observer observer;
  pt->SetObserver(&observer);
  GRpoint past{90, 0};  // 10 past the right border
  pt->MoveBy(past);
  expectPoint(point(pt, 0), 100, 15);
  GRpoint p{5, 5};
  pt->SetPoint(3, p);  // the index does not matter
  pt->Scale({0, 0}, 2, 0);
  expectPoint(point(pt, 0), 10, 5);
  GRpoint stays{1, 1};
  pt->SetPoint(-1, stays);
  expectPoint(point(pt, 0), 10, 5);
  EXPECT_EQ(observer.events, (std::vector<int>{GReventMoved, GReventMoved, GReventMoved}));
  pt->ClearObserver();
  pt->RedrawOtherTwins(nullptr);
  EXPECT_EQ(t->HitTest(20, 10, nullptr), GRhit);
  pt->SetProgrammatic(TRUE);
  EXPECT_EQ(t->HitTest(20, 10, nullptr), 0);
}

// --- Rectangles and ellipses -------------------------------------------------------------

TEST_F(Shapes, RectangleClicksFillsCopiesAndProgramPlacement) {
  mgr->SelectTool(GRshapeRect, FALSE);
  down(40, 40);
  up(40, 40);
  CGRcore *rect = shapes().back();
  RECT r;
  CRect box(twin(rect, a)->GetRect(r));
  EXPECT_EQ(box.Width(), 2);
  EXPECT_EQ(box.Height(), 2);

  auto *filled = static_cast<CGRcoreRect *>(make(GRshapeRect, {{10, 10}, {30, 20}}));
  EXPECT_EQ(filled->m_brush.lbStyle, BS_HOLLOW);
  filled->SetFilled(TRUE);
  EXPECT_TRUE(filled->IsFilled());
  EXPECT_EQ(filled->m_brush.lbStyle, BS_SOLID);
  filled->SetFilled(FALSE);
  EXPECT_EQ(filled->m_brush.lbStyle, BS_HOLLOW);

  // Copies are faithful: the filled flag and an ellipse's axis points.
  auto *ellipse = static_cast<CGRcoreEllipse *>(make(GRshapeEllipse, {{10, 10}, {30, 20}}));
  const double axis[8] = {20, 10, 40, 30, 25, 25, 35, 15};
  ASSERT_TRUE(ellipse->SetAxisPoints(axis));
  ellipse->SetFilled(TRUE);
  CGRcoreEllipse copy;
  ASSERT_TRUE(copy.CopyFrom(ellipse));
  EXPECT_TRUE(copy.IsFilled());
  ASSERT_NE(copy.GetAxisPoints(), nullptr);
  expectPoint(copy.GetAxisPoints()[3], 35, 15);
  expectPoint(copy.m_points[1], ellipse->m_points[1].x, ellipse->m_points[1].y);

  // Placed by the program: never hit, the label still follows the orientation.
  filled->SetProgrammatic(TRUE);
  EXPECT_EQ(twin(filled, a)->HitTest(40, 30, nullptr), 0);
  struct Row {
    int orientation;
    double x, y;
  } rows[] = {{0, 30, 20}, {6, 30, 20}, {1, 10, 20}, {5, 10, 20},
              {2, 30, 10}, {3, 30, 10}, {4, 10, 10}, {7, 10, 10}};
  for (const Row &row : rows) {
    a.orientation = row.orientation;
    bool swap = GRorientationSwapsAxes(row.orientation);
    place(a, {0, 0, 200, 200}, swap ? RECT{0, 0, 100, 200} : RECT{0, 0, 200, 100});
    ASSERT_TRUE(layout());
    mgr->ActivateFrameAt(&wnd, 10, 10);
    GRpoint anchor{-1, -1};
    EXPECT_TRUE(filled->GetLabelAnchor(anchor));
    expectPoint(anchor, row.x, row.y);
    // The ellipse's anchor lies on its outline along the same diagonal.
    ellipse->GetLabelAnchor(anchor);
    const GRpoint *c = ellipse->m_points;
    double cx = (c[0].x + c[1].x) / 2, cy = (c[0].y + c[1].y) / 2;
    double ax = std::fabs(c[1].x - c[0].x) / 2, ay = std::fabs(c[1].y - c[0].y) / 2;
    EXPECT_NEAR(std::pow((anchor.x - cx) / ax, 2) + std::pow((anchor.y - cy) / ay, 2), 1, 1e-9);
    EXPECT_EQ(anchor.x > cx, row.x == 30) << row.orientation;
    EXPECT_EQ(anchor.y > cy, row.y == 20) << row.orientation;
  }
}

TEST_F(Shapes, AxisPointsGiveTheBoxAndRefuseBadValues) {
  auto *ellipse = static_cast<CGRcoreEllipse *>(make(GRshapeEllipse, {{10, 10}, {30, 20}}));
  struct Row {
    double axis[8];
    GRpoint lo, hi;
  } rows[] = {
      // Axis-aligned, major along x.
      {{10, 20, 50, 20, 30, 15, 30, 25}, {10, 15}, {50, 25}},
      // Major along y (the sign of the direction does not matter).
      {{30, 40, 30, 0, 25, 20, 35, 20}, {25, 0}, {35, 40}},
      // 45 degrees, a = 20, b = 10: X = Y = sqrt((400 + 100) / 2).
      {{30 + 10 * std::sqrt(2.0), 20 + 10 * std::sqrt(2.0), 30 - 10 * std::sqrt(2.0),
        20 - 10 * std::sqrt(2.0), 30 - 5 * std::sqrt(2.0), 20 + 5 * std::sqrt(2.0),
        30 + 5 * std::sqrt(2.0), 20 - 5 * std::sqrt(2.0)},
       {30 - std::sqrt(250.0), 20 - std::sqrt(250.0)},
       {30 + std::sqrt(250.0), 20 + std::sqrt(250.0)}},
      // No major axis: taken along x.
      {{30, 20, 30, 20, 30, 10, 30, 30}, {30, 10}, {30, 30}},
  };
  for (const Row &row : rows) {
    ASSERT_TRUE(ellipse->SetAxisPoints(row.axis));
    GRpoint lo, hi;
    ellipse->GetBounds(lo, hi);
    expectPoint(lo, row.lo.x, row.lo.y, 1e-9);
    expectPoint(hi, row.hi.x, row.hi.y, 1e-9);
  }
  GRpoint before = ellipse->m_points[0];
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    double axis[8] = {10, 20, 50, 20, 30, 15, 30, 25};
    axis[5] = bad;
    EXPECT_FALSE(ellipse->SetAxisPoints(axis));
  }
  EXPECT_FALSE(ellipse->SetAxisPoints(nullptr));
  expectPoint(ellipse->m_points[0], before.x, before.y);
  // Huge but finite values draw without overflowing.
  const double huge[8] = {-1e300, 0, 1e300, 0, 0, -1e300, 0, 1e300};
  ASSERT_TRUE(ellipse->SetAxisPoints(huge));
  ellipse->RedrawOtherTwins(nullptr);
  renderFrames(*mgr, 200, 100);
}

// Which window edges each tracker handle moves: -1 left/top, +1 right/bottom.
const int kSides[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

int handleWithSides(int sx, int sy) {
  for (int i = 0; i < 8; ++i)
    if (kSides[i][0] == sx && kSides[i][1] == sy) return i;
  return -1;
}

TEST_F(Shapes, BoxHandlesMoveWhatTheyShowInEveryOrientation) {
  for (int type : {GRshapeRect, GRshapeEllipse})
    for (int o = 0; o < 8; ++o) {
      a.orientation = o;
      bool swap = GRorientationSwapsAxes(o);
      place(a, {0, 0, 300, 300}, swap ? RECT{100, 50, 200, 250} : RECT{50, 100, 250, 200});
      ASSERT_TRUE(layout());
      CGRframe *f = frame(a);
      for (int i = 0; i < 8; ++i)
        for (bool across : {false, true}) {
          SCOPED_TRACE(testing::Message() << "type " << type << " orientation " << o << " handle "
                                          << i << (across ? " across" : ""));
          mgr->RemoveAllShapes(nullptr);
          CGRcore *s = make(type, {{20, 10}, {60, 30}});
          CGRui *t = twin(s, a);
          f->Select(t, TRUE, FALSE);
          RECT r;
          CRect b(t->GetRect(r));
          POINT h;
          t->GetHandlePoint(h, i);
          int sx = kSides[i][0], sy = kSides[i][1];
          // Out by a few pixels, or across the opposite side.
          POINT to = h;
          if (sx) to.x = across ? (sx > 0 ? b.left - 10 : b.right + 10) : h.x + 6 * sx;
          if (sy) to.y = across ? (sy > 0 ? b.top - 10 : b.bottom + 10) : h.y + 4 * sy;
          POINT further{to.x + (across ? -4 * sx : 2 * sx), to.y + (across ? -4 * sy : 2 * sy)};
          down(h.x, h.y);
          move(to.x, to.y);
          int continuing = handleWithSides(across ? -sx : sx, across ? -sy : sy);
          EXPECT_EQ(f->m_handle, continuing);
          move(further.x, further.y);
          up(further.x, further.y);
          // The side opposite the handle stays; the handle's sides end at
          // the pointer; then to the image through the frame's transform.
          CRect want = b;
          if (sx) (sx > 0 ? want.left : want.right) = sx > 0 ? b.left : b.right;
          if (sx) (sx > 0 ? want.right : want.left) = further.x;
          if (sy) (sy > 0 ? want.top : want.bottom) = sy > 0 ? b.top : b.bottom;
          if (sy) (sy > 0 ? want.bottom : want.top) = further.y;
          want.NormalizeRect();
          double x0, y0, x1, y1;
          f->ViewToImage(want.left, want.top, 100, 50, x0, y0);
          f->ViewToImage(want.right, want.bottom, 100, 50, x1, y1);
          GRpoint lo, hi;
          s->GetBounds(lo, hi);
          expectPoint(lo, std::min(x0, x1), std::min(y0, y1));
          expectPoint(hi, std::max(x0, x1), std::max(y0, y1));
          EXPECT_EQ(CRect(t->GetRect(r)), want);
        }
    }
}

// --- Regions -------------------------------------------------------------------------------

bool evenOdd(const std::vector<GRpoint> &poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const GRpoint &p = poly[i], &q = poly[j];
    if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
  }
  return in;
}

// Every image pixel of the region against the reference at its centre; a
// pixel whose neighbourhood (radius 1) the reference splits is tolerated.
void expectMask(CRgn &region, const std::function<bool(double, double)> &inside, int w, int h) {
  int wrong = 0, in = 0;
  const double ring[8][2] = {{1, 0},   {-1, 0},   {0, 1},    {0, -1},
                             {.7, .7}, {-.7, .7}, {.7, -.7}, {-.7, -.7}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double cx = x + 0.5, cy = y + 0.5;
      bool want = inside(cx, cy);
      bool boundary = false;
      for (const auto &d : ring) boundary |= inside(cx + d[0], cy + d[1]) != want;
      bool got = region.PtInRegion(x, y);
      in += got;
      if (!boundary && got != want) {
        ++wrong;
        ADD_FAILURE() << x << "," << y << " region " << got;
      }
      if (wrong > 5) return;
    }
  EXPECT_GT(in, 0);
}

TEST_F(Shapes, RegionsAreImagePixelMasks) {
  const int W = 100, H = 50;
  BOOL area = FALSE;
  CRgn region;
  CGRcore *rect = make(GRshapeRect, {{60.3, 40.6}, {10.2, 5.7}});
  ASSERT_TRUE(rect->GetRegion(region, area));
  EXPECT_TRUE(area);
  expectMask(
      region, [](double x, double y) { return x > 10.2 && x < 60.3 && y > 5.7 && y < 40.6; }, W, H);
  CGRcore *ellipse = make(GRshapeEllipse, {{12.4, 3.5}, {80.6, 45.2}});
  ASSERT_TRUE(ellipse->GetRegion(region, area));
  expectMask(
      region,
      [](double x, double y) {
        double cx = 46.5, cy = 24.35, ax = 34.1, ay = 20.85;
        return std::pow((x - cx) / ax, 2) + std::pow((y - cy) / ay, 2) <= 1;
      },
      W, H);
  // A self-crossing outline: the middle of the bow tie is out (alternate).
  const std::vector<GRpoint> bow{{5, 5}, {95, 45}, {95, 5}, {5, 45}, {50, 2.5}};
  for (int type : {GRshapePolygon, GRshapeFreeHand}) {
    CGRcore *poly = make(type, {bow[0], bow[1], bow[2], bow[3], bow[4]});
    ASSERT_TRUE(poly->GetRegion(region, area)) << type;
    expectMask(
        region, [&](double x, double y) { return evenOdd(bow, x, y); }, W, H);
  }
  // Open shapes report no region; a flat rectangle reports no area.
  for (int type : {GRshapePolyline, GRshapeFreeHandLine, GRshapeAngle}) {
    CGRcore *open = make(type, {{5, 5}, {50, 40}, {90, 5}});
    area = TRUE;
    EXPECT_FALSE(open->GetRegion(region, area)) << type;
    EXPECT_FALSE(area);
  }
  CGRcore *flat = make(GRshapeRect, {{10, 10}, {40, 10}});
  flat->GetRegion(region, area);
  EXPECT_FALSE(area);
}

TEST_F(Shapes, HitRegionsAsPixelSets) {
  // Window: image at zoom 2. Open polyline: only near its segments.
  const std::vector<GRpoint> vee{{10, 10}, {50, 40}, {90, 10}};
  CGRcore *line = make(GRshapePolyline, {vee[0], vee[1], vee[2]});
  CGRcore *curve = make(GRshapeFreeHandLine, {vee[0], vee[1], vee[2]});
  auto *lineTwin = static_cast<CGRuiPoly *>(twin(line, a));
  auto *curveTwin = static_cast<CGRuiPoly *>(twin(curve, a));
  auto distance = [](const std::vector<POINT> &pts, int x, int y) {
    double best = 1e9;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      double vx = pts[i + 1].x - pts[i].x, vy = pts[i + 1].y - pts[i].y;
      double k =
          std::clamp(((x - pts[i].x) * vx + (y - pts[i].y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
      best = std::min(best, std::hypot(x - pts[i].x - k * vx, y - pts[i].y - k * vy));
    }
    return best;
  };
  std::vector<GRpoint> window;
  for (const POINT &p : curveTwin->m_points) window.push_back({double(p.x), double(p.y)});
  int lineHits = 0, curveHits = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      double d = distance(lineTwin->m_points, x, y);
      bool hitLine = lineTwin->HitTest(x, y, nullptr) == GRhit;
      lineHits += hitLine;
      if (d < 0.5) {
        EXPECT_TRUE(hitLine) << x << "," << y;
      }
      if (hitLine) {
        EXPECT_LE(d, 5.0) << x << "," << y;
      }
      // The open curve: inside the polygon that closes it.
      bool hitCurve = curveTwin->HitTest(x, y, nullptr) == GRhit;
      curveHits += hitCurve;
      double cx = x + 0.5, cy = y + 0.5;
      bool in = evenOdd(window, cx, cy);
      bool near = evenOdd(window, cx + 1, cy) != in || evenOdd(window, cx - 1, cy) != in ||
                  evenOdd(window, cx, cy + 1) != in || evenOdd(window, cx, cy - 1) != in;
      if (!near) {
        EXPECT_EQ(hitCurve, in) << x << "," << y;
      }
    }
  EXPECT_GT(curveHits, 2 * lineHits);
  // The middle of the vee is inside the curve's polygon, far from the line.
  EXPECT_EQ(curveTwin->HitTest(100, 40, nullptr), GRhit);
  EXPECT_EQ(lineTwin->HitTest(100, 40, nullptr), 0);

  // Vertices within 2 pixels: hit anywhere in the bounds, and nowhere else.
  CGRcore *tiny = make(GRshapePolygon, {{30, 30}, {31, 30}, {30.5, 30}});
  CGRui *t = twin(tiny, a);
  RECT r;
  CRect bounds(t->GetRect(r));
  EXPECT_LT(bounds.Height(), 3);
  for (int y = bounds.top - 3; y < bounds.bottom + 3; ++y)
    for (int x = bounds.left - 3; x < bounds.right + 3; ++x)
      EXPECT_EQ(t->HitTest(x, y, nullptr) == GRhit, bounds.PtInRect(CPoint(x, y))) << x << "," << y;
}

// --- Polygons, free hand, angles -----------------------------------------------------------

TEST_F(Shapes, PolygonsEndByDoubleClickOrRightButton) {
  for (bool rightButton : {false, true}) {
    Observer observer;
    mgr->SelectMeasureTool(GRshapePolygon, &observer, FALSE);
    down(20, 20);
    up(20, 20);
    move(60, 20);
    down(60, 20);
    up(60, 20);
    move(60, 60);
    if (rightButton) {
      mgr->OnRButtonUp(&wnd, 0, 60, 60);
    } else {
      down(60, 60);
      up(60, 60);
      EXPECT_TRUE(observer.events.empty());  // nothing heard before completion
      dblclk(60, 60);
    }
    CGRcore *poly = shapes().back();
    EXPECT_EQ(poly->GetType(), GRshapePolygon);
    std::vector<GRpoint> want{{10, 10}, {30, 10}, {30, 30}};
    if (!rightButton) want.push_back({30, 30});  // the double click's press
    auto got = points(poly);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) expectPoint(got[i], want[i].x, want[i].y);
    EXPECT_TRUE(static_cast<CGRcorePoly *>(poly)->IsComplete());
    EXPECT_FALSE(observer.events.empty());
    EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
    mgr->RemoveShape(poly);
  }
}

TEST_F(Shapes, AnglesTakeThreePointsAndTheThirdClickEnds) {
  mgr->SelectTool(GRshapeAngle, FALSE);
  down(20, 60);
  move(40, 20);
  up(40, 20);
  down(40, 20);
  up(40, 20);
  move(90, 60);
  EXPECT_EQ(mgr->GetDragState(), GRdragCreate);
  down(100, 60);
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  up(100, 60);
  CGRcore *angle = shapes().back();
  EXPECT_EQ(angle->GetType(), GRshapeAngle);
  auto got = points(angle);
  ASSERT_EQ(got.size(), 3u);
  expectPoint(got[0], 10, 30);
  expectPoint(got[1], 20, 10);
  expectPoint(got[2], 50, 30);
  EXPECT_FALSE(angle->AddPoint({5, 5}));
  GRpoint anchor;
  angle->GetLabelAnchor(anchor);
  expectPoint(anchor, 20, 10);
  EXPECT_EQ(twin(angle, a)->GetHandleCount(), 3);
  auto *model = static_cast<CGRcoreAngle *>(angle);
  EXPECT_FALSE(model->SetFilled(TRUE));
  // The copy owns its points.
  CGRcoreAngle copy;
  ASSERT_TRUE(copy.CopyFrom(angle));
  model->m_points[0] = {1, 1};
  expectPoint(copy.m_points[0], 10, 30);
}

TEST_F(Shapes, FreeHandFollowsTheHeldButtonAndContinuesAfterARelease) {
  mgr->SelectTool(GRshapeFreeHandLine, FALSE);
  down(20, 20);
  for (int x = 22; x <= 40; x += 2) move(x, 20);
  auto *model = static_cast<CGRcorePoly *>(shapes().back());
  EXPECT_EQ(model->GetPointCount(), 12);  // one per move, on top of the two first
  EXPECT_FALSE(model->IsComplete());
  up(40, 20);
  // Released: a rubber band follows the pointer and the curve is complete.
  move(60, 40, 0);
  EXPECT_TRUE(model->IsComplete());
  EXPECT_EQ(model->GetPointCount(), 12);
  expectPoint(point(model, 11), 30, 20);
  // Pressed again, it goes on from there.
  down(60, 40);
  move(62, 42);
  move(64, 44);
  up(64, 44);
  dblclk(64, 44);
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  EXPECT_EQ(model->GetPointCount(), 15);
  expectPoint(point(model, 14), 32, 22);
  EXPECT_EQ(model->GetType(), GRshapeFreeHandLine);
  // Ended by the right button too.
  mgr->SelectTool(GRshapeFreeHand, FALSE);
  down(100, 20);
  move(120, 30);
  move(120, 50);
  up(120, 50);
  mgr->OnRButtonUp(&wnd, 0, 100, 50);
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  EXPECT_EQ(shapes().back()->GetPointCount(), 4);
}

TEST_F(Shapes, PolygonGeometryEdgeCases) {
  auto *poly =
      static_cast<CGRcorePoly *>(make(GRshapePolygon, {{10, 10}, {30, 20}, {20, 30}, {40, 10}}));
  GRpoint anchor;
  poly->GetLabelAnchor(anchor);
  expectPoint(anchor, 30, 20);  // x + y = 50 twice: the earlier wins
  struct Row {
    int index;
    GRpoint to;
    int changed;  // -1: nothing
  } rows[] = {{-1, {1, 1}, -1}, {2, {5, 6}, 2}, {99, {7, 8}, 3}};
  for (const Row &row : rows) {
    auto before = points(poly);
    GRpoint p = row.to;
    poly->SetPoint(row.index, p);
    auto after = points(poly);
    for (int i = 0; i < 4; ++i)
      if (i == row.changed)
        expectPoint(after[i], row.to.x, row.to.y);
      else
        expectPoint(after[i], before[i].x, before[i].y);
  }
  GRpoint untouched{-7, -7};
  int w = 0, h = 0;
  poly->GetPoint(4, untouched, w, h);
  expectPoint(untouched, -7, -7);
  CGRcorePoly empty;
  GRpoint p{1, 1};
  EXPECT_EQ(empty.SetPoint(0, p), 0);
  // Scaling below 0 clamps that axis only.
  poly->Scale({20, 0}, 3, 1);
  for (const GRpoint &q : points(poly)) EXPECT_GE(q.x, 0);
  expectPoint(point(poly, 0), 0, 10);
  // Closed polygons fill, open ones do not.
  EXPECT_TRUE(poly->SetFilled(TRUE));
  EXPECT_EQ(poly->m_brush.lbStyle, BS_SOLID);
  auto *open = static_cast<CGRcorePoly *>(make(GRshapePolyline, {{10, 10}, {30, 20}}));
  EXPECT_FALSE(open->SetFilled(TRUE));
  EXPECT_FALSE(open->IsFilled());
  EXPECT_EQ(open->m_brush.lbStyle, BS_HOLLOW);
  // Moves push every point back by the largest overshoot.
  GRpoint d{80, 0};
  open->MoveBy(d);
  expectPoint(point(open, 1), 100, 20);
  expectPoint(point(open, 0), 80, 10);
}

// --- Double and parallel lines -------------------------------------------------------------

TEST_F(Shapes, DoubleLinesDrawSegmentByDragsAndMoveByTheirMiddles) {
  mgr->SelectTool(GRshapeDoubleLine, FALSE);
  down(20, 20);
  move(60, 20);
  auto *lines = static_cast<CGRcoreDoubleLine *>(shapes().back());
  // During the first drag both segments coincide.
  expectPoint(lines->m_p[1], 30, 10);
  expectPoint(lines->m_p[3], 30, 10);
  expectPoint(lines->m_p[2], 10, 10);
  up(60, 20);
  move(40, 60, 0);  // between the segments moves do nothing
  expectPoint(lines->m_p[3], 30, 10);
  down(40, 60);
  expectPoint(lines->m_p[2], 20, 30);
  expectPoint(lines->m_p[3], 20, 30);
  move(100, 80);
  up(100, 80);
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  expectPoint(lines->m_p[3], 50, 40);
  expectPoint(lines->m_p[4], 20, 10);  // the middles
  expectPoint(lines->m_p[5], 35, 35);
  GRpoint anchor;
  lines->GetSecondLabelAnchor(anchor);
  expectPoint(anchor, 50, 40);
  // The first segment's middle handle moves it whole, pushed back inside.
  CGRui *t = twin(lines, a);
  POINT mid;
  t->GetHandlePoint(mid, 4);
  EXPECT_EQ(mid.x, 40);
  down(40, 20);
  EXPECT_EQ(mgr->GetDragState(), GRdragPoint);
  move(20, 6);
  up(20, 6);
  expectPoint(lines->m_p[0], 0, 3);
  expectPoint(lines->m_p[1], 20, 3);
  expectPoint(lines->m_p[2], 20, 30);
  EXPECT_EQ(t->GetHandleCount(), 6);
}

TEST_F(Shapes, ParallelLinesKeepTheirConstraints) {
  mgr->SelectTool(GRshapeParallelLines, FALSE);
  down(20, 20);
  move(100, 20);
  up(100, 20);
  auto *lines = static_cast<CGRcoreParallelLines *>(shapes().back());
  // The first segment (10,10)-(50,10) gets a tick of 100/4 on each side.
  expectPoint(lines->m_p[6], 50, 35);
  expectPoint(lines->m_p[7], 50, 0);  // pushed back along the tick
  EXPECT_DOUBLE_EQ(lines->m_tick[0], 25);
  EXPECT_DOUBLE_EQ(lines->m_tick[1], 10);
  down(40, 60);  // the second segment starts at (20, 30)
  move(160, 90);
  up(160, 90);
  // Its end stays on the parallel through its start; the tick reaches the
  // first line (20 pixels away) on both sides.
  expectPoint(lines->m_p[2], 20, 30);
  expectPoint(lines->m_p[3], 80, 30);
  EXPECT_DOUBLE_EQ(lines->m_tick[2], 20);
  expectPoint(lines->m_p[8], 80, 50);
  expectPoint(lines->m_p[9], 80, 10);
  // Handle 3 dragged across the lines only lengthens or shortens.
  CGRui *t = twin(lines, a);
  down(160, 60);
  move(140, 10);
  up(140, 10);
  expectPoint(lines->m_p[3], 70, 30);
  // A tick end dragged across its segment stops at the segment's end.
  down(100, 70);  // P6 at (50, 35)
  move(100, 0);
  up(100, 0);
  expectPoint(lines->m_p[6], 50, 10);
  EXPECT_DOUBLE_EQ(lines->m_tick[0], 0);
  // The first middle moves the first segment with its tick; the second stays.
  POINT mid;
  t->GetHandlePoint(mid, 4);
  down(mid.x, mid.y);
  move(mid.x + 10, mid.y + 20);
  up(mid.x + 10, mid.y + 20);
  expectPoint(lines->m_p[0], 15, 20);
  expectPoint(lines->m_p[7], 55, 10);
  expectPoint(lines->m_p[2], 20, 30);
  // Turning turns the ticks with the segments.
  GRpoint before[10];
  std::copy(lines->m_p, lines->m_p + 10, before);
  lines->Rotate90(GRrotateRight, 50, 25);
  for (int i = 0; i < 10; ++i)
    expectPoint(lines->m_p[i], 50 - (before[i].y - 25), 25 + (before[i].x - 50));
}

TEST_F(Shapes, ParallelLinesFromAClickWithoutDrag) {
  mgr->SelectTool(GRshapeParallelLines, FALSE);
  down(20, 20);
  up(20, 20);
  down(60, 50);
  move(80, 70);
  up(80, 70);
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  auto *lines = static_cast<CGRcoreParallelLines *>(shapes().back());
  // No direction to keep: plain moves, the tick as far as the first point.
  expectPoint(lines->m_p[3], 40, 35);
  EXPECT_DOUBLE_EQ(lines->m_tick[2], std::hypot(20, 15));
  for (const GRpoint &p : lines->m_p) EXPECT_TRUE(GRfinite(p));
  // Tick moves without a direction are plain clamped moves.
  GRpoint end = lines->m_p[1];
  lines->SetPoint(0, end);
  GRpoint far{500, -3};
  lines->MoveTickPoint(9, far);
  expectPoint(lines->m_p[9], 100, 0);
}

// Every family under random mouse sequences: every stored point stays in
// the image, and nothing crashes or leaks under the sanitizers.
TEST_F(Shapes, RandomMouseSequencesKeepEveryPointInTheImage) {
  const std::vector<int> tools{
      GRshapePoint, GRshapeRect,     GRshapeEllipse,      GRshapePolygon,    GRshapePolyline,
      GRshapeAngle, GRshapeFreeHand, GRshapeFreeHandLine, GRshapeDoubleLine, GRshapeParallelLines};
  std::set<int> made;
  randomMouse(3636, 3000, tools, [&](int round) {
    for (CGRcore *s : shapes()) made.insert(s->GetType());
    for (CGRcore *s : shapes())
      for (GRpoint p : points(s))
        ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x <= 100 && p.y <= 50)
            << round << " type " << s->GetType() << ": " << p.x << "," << p.y;
  });
  EXPECT_EQ(made.size(), tools.size());
}

// Copies into another view are faithful for every family.
TEST_F(Shapes, ClonesForAViewCopyEveryFamilyFaithfully) {
  std::vector<CGRcore *> made{
      make(GRshapePoint, {{20, 10}}),
      make(GRshapeRect, {{5, 4}, {33, 16}}),
      make(GRshapeEllipse, {{5, 4}, {33, 16}}),
      make(GRshapePolygon, {{4, 4}, {36, 6}, {20, 17}, {8, 12}}),
      make(GRshapeFreeHandLine, {{4, 10}, {10, 3}, {20, 8}, {30, 2}, {36, 12}}),
      make(GRshapeAngle, {{6, 16}, {20, 4}, {34, 16}}),
      make(GRshapeDoubleLine, {{4, 4}, {30, 4}, {8, 15}, {36, 15}}),
      make(GRshapeParallelLines, {{4, 4}, {30, 4}, {8, 15}, {36, 15}}),
  };
  static_cast<CGRcoreRect *>(made[1])->SetFilled(TRUE);
  const double axis[8] = {20, 10, 40, 30, 25, 25, 35, 15};
  static_cast<CGRcoreEllipse *>(made[2])->SetAxisPoints(axis);
  static_cast<CGRcorePoly *>(made[3])->SetFilled(TRUE);
  static_cast<CGRcoreParallelLines *>(made[7])->m_tick[2] = 7;
  auto *clone = new CGRmanager;
  ASSERT_EQ(clone->CloneForView(mgr, keyOf(a), nullptr), 1);
  ASSERT_EQ(clone->m_shapes.GetCount(), static_cast<INT_PTR>(made.size()));
  POSITION pos = clone->m_shapes.GetHeadPosition();
  for (CGRcore *from : made) {
    auto *copy = static_cast<CGRcore *>(clone->m_shapes.GetNext(pos));
    SCOPED_TRACE(from->GetType());
    EXPECT_EQ(copy->GetType(), from->GetType());
    EXPECT_EQ(copy->m_brush.lbStyle, from->m_brush.lbStyle);
    auto want = points(from), got = points(copy);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) expectPoint(got[i], want[i].x, want[i].y);
  }
  pos = clone->m_shapes.FindIndex(1);
  EXPECT_TRUE(static_cast<CGRcoreRect *>(clone->m_shapes.GetAt(pos))->IsFilled());
  pos = clone->m_shapes.FindIndex(2);
  EXPECT_NE(static_cast<CGRcoreEllipse *>(clone->m_shapes.GetAt(pos))->GetAxisPoints(), nullptr);
  pos = clone->m_shapes.FindIndex(3);
  auto *poly = static_cast<CGRcorePoly *>(clone->m_shapes.GetAt(pos));
  EXPECT_TRUE(poly->IsFilled());
  EXPECT_TRUE(poly->IsComplete());
  pos = clone->m_shapes.FindIndex(7);
  EXPECT_EQ(static_cast<CGRcoreParallelLines *>(clone->m_shapes.GetAt(pos))->m_tick[2], 7);
  clone->Release();
}

}  // namespace

// --- Picking ------------------------------------------------------------------------------

// A press up to three window pixels off an outline or a handle still takes
// the shape, at any zoom; further off it misses. Exact hits come first: a
// press on a shape's body is never taken by a neighbour's near handle.
TEST_F(Shapes, PressesNearAShapeTakeIt) {
  struct Case {
    const char *name;
    RECT image;  // where the 100 x 50 image shows (its zoom)
    int tool;
    POINT from, to;  // drawn, window pixels
    POINT press;
    int drag;  // the drag state the press starts
  };
  // Zoom 2: the rectangle covers x 40..79, y 20..49 (its right and bottom
  // edges outside); the line's band reaches 3 pixels either side.
  const Case cases[] = {
      {"rectangle, on its edge", {0, 0, 200, 100}, GRshapeRect, {40, 20}, {80, 50}, {40, 35},
       GRdragMove},
      {"rectangle, 3 off", {0, 0, 200, 100}, GRshapeRect, {40, 20}, {80, 50}, {37, 35},
       GRdragMove},
      {"rectangle, 3 off the right", {0, 0, 200, 100}, GRshapeRect, {40, 20}, {80, 50}, {82, 35},
       GRdragMove},
      {"rectangle, 4 off", {0, 0, 200, 100}, GRshapeRect, {40, 20}, {80, 50}, {36, 35},
       GRdragIdle},
      {"line, 6 off", {0, 0, 200, 100}, GRshapeLine, {40, 20}, {120, 20}, {80, 26}, GRdragMove},
      {"line, 7 off", {0, 0, 200, 100}, GRshapeLine, {40, 20}, {120, 20}, {80, 27}, GRdragIdle},
      // Zoom 1 (the image in the left half): the same window distances.
      {"zoom 1, rectangle 3 off", {0, 0, 100, 50}, GRshapeRect, {40, 20}, {80, 40}, {37, 30},
       GRdragMove},
      {"zoom 1, rectangle 4 off", {0, 0, 100, 50}, GRshapeRect, {40, 20}, {80, 40}, {36, 30},
       GRdragIdle},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    place(a, {0, 0, 200, 100}, c.image);
    ASSERT_TRUE(layout());
    CGRcore *shape = draw(c.tool, c.from, c.to);
    ASSERT_NE(shape, nullptr);
    mgr->SelectTool(GRshapeNone, FALSE);
    // Nothing selected: the press must find the shape itself.
    down(190, 95);
    up(190, 95);
    ASSERT_EQ(mgr->GetSelectionCount(), 0);
    down(c.press.x, c.press.y);
    EXPECT_EQ(mgr->GetDragState(), c.drag);
    up(c.press.x, c.press.y);
    // Selected, its handles are taken from 3 pixels off their squares too.
    if (c.drag == GRdragMove) {
      down(c.from.x - 6, c.from.y);
      EXPECT_NE(mgr->GetDragState(), GRdragIdle);
      EXPECT_NE(mgr->GetDragState(), GRdragMove);
      up(c.from.x - 6, c.from.y);
    }
    mgr->RemoveAllShapes(nullptr);
  }
}
