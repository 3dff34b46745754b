// Every shape family drawn in two orientations against a golden PNG, and
// the filled rotated ellipse of presentation states staying inside its
// outline.
#include <cmath>

#include "grfixture.h"
#include "graphics/GRdoubleLine.h"
#include "graphics/GRpoly.h"
#include "graphics/GRrect.h"
#include "support/golden.h"

using namespace grtest;

namespace {

// Draws shapes through the manager, renders the frames into 32-bit pixel buffers and checks the
// pixels. One test fills a grid, with a column for each table entry and a row for each
// orientation, and compares it with a stored picture. The other two put a single shape in one
// display over mid-grey and work out which pixels may differ. Each follows the same order: change
// the core shape, pass the change to its window twins, then render.
struct Item {
  int type;
  std::vector<GRpoint> points;
  bool filled;
  bool selected;
};

// The position of an entry is its column in the golden picture. Two-line shapes list first start,
// first end, second start, second end, and build() relies on that order.
const Item kItems[] = {
    {GRshapePoint, {{20, 10}}, false, true},
    {GRshapeRect, {{5, 4}, {33, 16}}, true, false},
    {GRshapeEllipse, {{5, 4}, {33, 16}}, false, true},
    {GRshapePolygon, {{4, 4}, {36, 6}, {20, 17}, {8, 12}}, true, true},
    {GRshapePolyline, {{4, 4}, {36, 6}, {20, 17}, {8, 12}}, false, false},
    {GRshapeFreeHand, {{4, 10}, {10, 3}, {20, 8}, {30, 2}, {36, 12}, {18, 18}}, false, true},
    {GRshapeAngle, {{6, 16}, {20, 4}, {34, 16}}, false, false},
    {GRshapeDoubleLine, {{4, 4}, {30, 4}, {8, 15}, {36, 15}}, false, true},
    {GRshapeParallelLines, {{4, 4}, {30, 4}, {8, 15}, {36, 15}}, false, false},
};
const int kColumns = sizeof kItems / sizeof kItems[0];
const int kOrientations[] = {0, 3};
// One row for each entry of kOrientations; the two must be changed together.
const int kRows = 2;

class Pictures : public GraphicsTest {
 protected:
  void build() {
    ASSERT_TRUE(placeGrid(displays, kRows, kColumns, 2000, kOrientations));
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < kColumns; ++col) {
        const Item &it = kItems[col];
        // Displays are stored row by row: with 9 columns, row 1 and column 2 give index 11.
        Display &d = displays[row * kColumns + col];
        GRviewKeyList own;
        own.AddTail(keyOf(d));
        CGRcore *s = mgr->CreateShape(it.type, own, FALSE, TRUE, it.points[0].x, it.points[0].y);
        ASSERT_NE(s, nullptr);
        if (auto *poly = DYNAMIC_DOWNCAST(CGRcorePoly, s)) {
          // SetPoint on such a shape moves an existing point, an index past the end moving the
          // last one, so it cannot add points. The whole list is stored instead and then marked
          // complete.
          poly->m_points = it.points;
          poly->MarkComplete();
          poly->SetFilled(it.filled);
        } else if (auto *parallel = DYNAMIC_DOWNCAST(CGRcoreParallelLines, s)) {
          GRpoint p1 = it.points[1], p3 = it.points[3];
          GRpoint p2 = it.points[2];
          // The second start goes first because it fixes the line on which the second end is kept.
          // Here that line is y = 15, parallel to the first segment at y = 4, so the end (36, 15)
          // needs no correction.
          parallel->SetPoint(GRsecondStart, p2);
          parallel->SetTickLengths(CGRcoreParallelLines::TickFromWidth);
          parallel->MoveTickPoint(GRfirstEnd, p1);
          parallel->SetTickLengths(CGRcoreParallelLines::TickToFirstLine);
          parallel->MoveTickPoint(GRsecondEnd, p3);
        } else {
          for (size_t i = 0; i < it.points.size(); ++i) {
            GRpoint p = it.points[i];
            s->SetPoint(static_cast<int>(i), p);
          }
          if (auto *rect = DYNAMIC_DOWNCAST(CGRcoreRect, s)) rect->SetFilled(it.filled);
        }
        s->SetColor(RGB(30, 60, 200));
        s->RedrawOtherTwins(nullptr);
        if (it.selected) frame(d)->Select(twin(s, d), FALSE, FALSE);
      }
  }
  std::vector<Display> displays;
};

TEST_F(Pictures, EveryFamilyInTwoOrientations) {
  build();
  std::vector<uint32_t> pixels = renderFrames(*mgr, kColumns * kCell, kRows * kCell);
  testsupport::expectGolden(pixels.data(), kColumns * kCell, kRows * kCell,
                            std::string(QY_TEST_DATA) + "/graphics/shapes.png",
                            "graphics-shapes.png");
}

// Counts the edges crossed to the right of the point; an odd count means inside. In a square from
// 0 to 10, the point (5, 5) crosses only the edge at x = 10. Comparing with > at both ends counts
// a shared vertex once and skips horizontal edges, so the division never meets a zero height.
bool evenOdd(const POINT *poly, int n, double x, double y) {
  bool in = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const POINT &p = poly[i], &q = poly[j];
    if ((p.y > y) != (q.y > y) && x < double(q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
  }
  return in;
}

TEST_F(Pictures, AFilledRotatedEllipseChangesNothingOutsideItsOutline) {
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  ASSERT_TRUE(layout());
  GRviewKeyList own;
  own.AddTail(keyOf(a));
  auto *ellipse =
      static_cast<CGRcoreEllipse *>(mgr->CreateShape(GRshapeEllipse, own, FALSE, FALSE, 50, 25));
  ASSERT_NE(ellipse, nullptr);
  // 30 degrees, a = 30, b = 12, about (50, 25).
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  // Both ends of the long axis, then both of the short one, as x, y pairs. The short direction
  // (-s, c) is perpendicular to (c, s). The first end is about (75.98, 40).
  const double axis[8] = {50 + 30 * c, 25 + 30 * s, 50 - 30 * c, 25 - 30 * s,
                          50 - 12 * s, 25 + 12 * c, 50 + 12 * s, 25 - 12 * c};
  ASSERT_TRUE(ellipse->SetAxisPoints(axis));
  ellipse->SetColor(RGB(255, 255, 0));  // brighter than the image, never white
  ellipse->RedrawOtherTwins(nullptr);
  const COLORREF grey = RGB(128, 128, 128);
  const uint32_t greyPixel = 0x808080;
  // The hollow ellipse is rendered before filling, to record which pixels the outline alone
  // touches.
  std::vector<uint32_t> outline = renderFrames(*mgr, 200, 100, 0, grey);
  ellipse->SetFilled(TRUE);
  ellipse->ApplyStyleToTwins(nullptr, TRUE);
  std::vector<uint32_t> filled = renderFrames(*mgr, 200, 100, 0, grey);

  auto *t = static_cast<CGRuiEllipse *>(twin(ellipse, a));
  POINT shape[CGRuiEllipse::OutlineSteps + 1];
  t->RotatedOutline(shape);
  EXPECT_EQ(shape[0].x, t->m_axis[0].x);  // 361 segments from the first axis end
  int inside = 0, painted = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      bool onOutline = (outline[y * 200 + x] & 0xFFFFFF) != greyPixel;
      // The first element is skipped because evenOdd joins the last vertex to the first itself.
      // Pixels are tested at their centres.
      bool in = evenOdd(shape + 1, CGRuiEllipse::OutlineSteps, x + 0.5, y + 0.5);
      bool changed = (filled[y * 200 + x] & 0xFFFFFF) != greyPixel;
      if (changed) {
        EXPECT_TRUE(onOutline || in) << x << "," << y;
      }
      inside += in;
      painted += in && changed;
    }
  // At zoom 2 the half axes are 60 and 24 pixels, an area of about 4524. Without this check a
  // collapsed outline would pass the next line with 0 of 0.
  EXPECT_GT(inside, 1500);
  // The 5 percent allowance is for pixels along the edge, where the fill and the centre test may
  // round differently.
  EXPECT_GE(painted, inside * 95 / 100);
}

TEST_F(Pictures, ASelectedPointShowsAWhiteDoubleSquareUnderItsRing) {
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  ASSERT_TRUE(layout());
  GRviewKeyList own;
  own.AddTail(keyOf(a));
  CGRcore *point = mgr->CreateShape(GRshapePoint, own, FALSE, TRUE, 20, 10);
  ASSERT_NE(point, nullptr);
  point->SetColor(RGB(0, 0, 255));
  frame(a)->Select(twin(point, a), FALSE, FALSE);
  // Rendered pixels hold red in the high byte, the reverse of COLORREF, so RGB(0, 0, 255) is read
  // back as 0x0000FF.
  const uint32_t grey = 0x808080, white = 0xFFFFFF, blue = 0x0000FF;
  std::vector<uint32_t> px = renderFrames(*mgr, 200, 100, 0, RGB(128, 128, 128));
  auto at = [&](int x, int y) { return px[y * 200 + x] & 0xFFFFFF; };
  // Window point (40, 20): the square (37, 17)-(44, 24) and another one
  // pixel inside it in white (the outer corners outside the ring); the ring in
  // the pen over them, hollow inside.
  for (POINT corner : {POINT{37, 17}, POINT{43, 17}, POINT{37, 23}, POINT{43, 23}})
    EXPECT_EQ(at(corner.x, corner.y), white) << corner.x << "," << corner.y;
  // These four pixels lie on the sides of the outer square, so blue here shows that the ring is
  // drawn after the white.
  for (POINT ring : {POINT{40, 17}, POINT{37, 20}, POINT{43, 20}, POINT{40, 23}})
    EXPECT_EQ(at(ring.x, ring.y), blue) << ring.x << "," << ring.y;
  EXPECT_EQ(at(40, 20), grey);
  EXPECT_EQ(at(36, 20), grey);
  // The right and bottom edges are exclusive: 43 and 23 are the last pixels of the square, and
  // (44, 24) keeps the background.
  EXPECT_EQ(at(44, 24), grey);
}

}  // namespace
