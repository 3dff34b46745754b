// Measurements: lengths and angles against a double-precision reference,
// their label texts with and without pixel spacing, and the labels following
// their shapes through a view's manager under injected mouse gestures.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/BAappConfig.h"
#include "graphics/GRdoubleLine.h"
#include "measure_fixture.h"

using namespace measuretest;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr char kRatioKey[] = "DISPLAY.RatioDecimals";

// The reference: |angle| between the two directions in degrees, from the
// cross and dot products of the vectors scaled to vertical pixel units.
double referenceDegrees(GRpoint a0, GRpoint a1, GRpoint b0, GRpoint b1, double aspect) {
  const double ux = (a1.x - a0.x) * aspect, uy = a1.y - a0.y;
  const double vx = (b1.x - b0.x) * aspect, vy = b1.y - b0.y;
  return std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy) * 180.0 / M_PI;
}

void setRatioDecimals(int n) {
  GetAppConfig()->intCache.SetAt(kRatioKey, reinterpret_cast<void *>(intptr_t(n)));
}
void forgetRatioDecimals() { GetAppConfig()->intCache.RemoveKey(kRatioKey); }

TEST(MeasureFormulas, LengthsAndAnglesAgainstTheReference) {
  struct Length {
    GRpoint a, b;
    double x, y;
  } lengths[] = {
      {{0, 0}, {100, 0}, 0.25, 0.5}, {{0, 0}, {0, 100}, 0.25, 0.5},   {{3, 4}, {3, 4}, 2, 2},
      {{10, 10}, {13, 14}, 1, 1},    {{5, 7}, {-20, 33.5}, 0.7, 1.4}, {{0, 0}, {1e6, 1e6}, 1e3, 1},
  };
  for (const Length &c : lengths)
    EXPECT_DOUBLE_EQ(MMsegmentLength(c.a, c.b, c.x, c.y),
                     std::hypot((c.b.x - c.a.x) * c.x, (c.b.y - c.a.y) * c.y))
        << c.b.x << "," << c.b.y;

  const GRpoint o{50, 50};
  struct Angle {
    GRpoint p0, p2;
    double aspect;
  } angles[] = {
      {{50, 60}, {60, 60}, 1}, {{50, 60}, {60, 60}, 2}, {{50, 60}, {60, 60}, 0.5},
      {{40, 50}, {60, 50}, 1}, {{40, 51}, {40, 49}, 2}, {{10, 90}, {90, 10}, 0.5},
      {{51, 40}, {49, 40}, 1}, {{60, 50}, {50, 40}, 2},
  };
  for (const Angle &c : angles) {
    const double a = MMdirectionAngle(o, c.p0, o, c.p2, c.aspect);
    EXPECT_LE(std::fabs(a), M_PI);
    EXPECT_NEAR(std::fabs(a) * 180 / M_PI, referenceDegrees(o, c.p0, o, c.p2, c.aspect), 1e-9)
        << c.p0.x << "," << c.p0.y << " " << c.p2.x << "," << c.p2.y << " r " << c.aspect;
  }
  // The edge case by hand: atan2(20, 10) at aspect 2 is 63.43 degrees, not 45.
  EXPECT_EQ(MMformatDegrees(MMdirectionAngle(o, {50, 60}, o, {60, 60}, 2)), "63");
  EXPECT_EQ(MMformatDegrees(MMdirectionAngle(o, {50, 60}, o, {60, 60}, 1)), "45");
  // A difference of 359.6 degrees wraps to -0.4 and shows 0.
  const double from = -179.8 * M_PI / 180, to = 179.8 * M_PI / 180;
  const GRpoint a1{o.x + 100 * std::sin(from), o.y + 100 * std::cos(from)};
  const GRpoint b1{o.x + 100 * std::sin(to), o.y + 100 * std::cos(to)};
  EXPECT_NEAR(MMdirectionAngle(o, a1, o, b1, 1), -0.4 * M_PI / 180, 1e-12);
  EXPECT_EQ(MMformatDegrees(MMdirectionAngle(o, a1, o, b1, 1)), "0");
  EXPECT_NEAR(MMdirectionAngle(o, b1, o, a1, 1), 0.4 * M_PI / 180, 1e-12);
  // Degenerate directions give a finite angle, never NaN.
  EXPECT_EQ(MMdirectionAngle(o, o, o, o, 1), 0);
  EXPECT_TRUE(std::isfinite(MMdirectionAngle(o, o, o, {60, 60}, 2)));
}

TEST(MeasureFormulas, NumbersOfTheLabels) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {MMformatTruncated(99.99), "99"},
      {MMformatTruncated(-0.7), "0"},
      {MMformatTruncated(1e12), "2147483647"},
      {MMformatTruncated(-1e12), "-2147483648"},
      {MMformatTruncated(kNan), "---"},
      {MMformatTruncated(kInf), "---"},
      {MMformatDegrees(0.5 * M_PI / 180), "1"},     // half rounded up
      {MMformatDegrees(-90.4 * M_PI / 180), "90"},  // always positive
      {MMformatDegrees(kNan), "---"},
      {MMformatFixed(24.96, 1), "25.0"},
      {MMformatFixed(kInf, 1), "---"},
      {MMformatFixed(1e300, 1), "---"},  // wider than any label
      {MMformatFixed(50, 2), "50.00"},
      {MMformatFixed(-0.04, 1), "0.0"},  // rounds to zero: no sign
      {MMformatFixed(-0.4, 0), "0"},
      {MMformatFixed(-0.0, 2), "0.00"},
      {MMformatFixed(-0.05001, 1), "-0.1"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want);
}

class MeasureLabels : public MeasureTest {};

TEST_F(MeasureLabels, LengthAndRatioTexts) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {MMlengthLabel(25, true), "25.0 mm"},
      {MMlengthLabel(100.9, false), "101 px"},  // whole pixels rounded, not cut
      {MMlengthLabel(99.98, false), "100 px"},
      {MMlengthLabel(99.49, false), "99 px"},
      {MMlengthLabel(1e12, false), "1000000000000 px"},
      {MMlengthLabel(0, true), "0.0 mm"},
      {MMlengthLabel(kNan, false), "--- px"},
      {MMratioLabel(0, 40, false, 0), "40 px"},
      {MMratioLabel(0, 12.5, true, 2), "12.5 mm"},
      {MMratioLabel(100, 50, false, 0), "50 px / 50%"},
      {MMratioLabel(3, 1, false, 0), "1 px / 33%"},
      {MMratioLabel(3, 2, false, 0), "2 px / 67%"},
      {MMratioLabel(3, 2.7, false, 0), "3 px / 90%"},
      {MMratioLabel(25, 12.5, true, 2), "12.5 mm\n50.00%"},
      {MMratioLabel(25, 12.5, true, 0), "12.5 mm\n50%"},
      {MMratioLabel(1e-320, 5, false, 0), "5 px / ---%"},  // a ratio beyond the doubles
      {MMratioLabel(1e-9, 5, false, 0), "5 px / 2147483647%"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(MeasureLabels, RatioDecimalsAreClampedIntegers) {
  struct Case {
    int configured, used;
  } cases[] = {{0, 0}, {2, 2}, {6, 6}, {7, 6}, {-5, 0}, {INT_MAX, 6}, {INT_MIN, 0}};
  for (const Case &c : cases) {
    setRatioDecimals(c.configured);
    EXPECT_EQ(MMgetRatioDecimals(), c.used) << c.configured;
  }
  forgetRatioDecimals();
  EXPECT_EQ(MMgetRatioDecimals(), 0);  // no AppConfig entry
}

// Horizontal and vertical lines of 100 pixels on an image of each spacing.
TEST_F(MeasureLabels, DistancesWithAndWithoutSpacing) {
  struct Case {
    float row, column;  // Pixel Spacing row \ column; 0 none
    const char *horizontal, *vertical;
  } cases[] = {
      {0.5f, 0.25f, "25.0 mm", "50.0 mm"},
      {0, 0, "100 px", "100 px"},
      {0.7f, 0.7f, "70.0 mm", "70.0 mm"},
      {NAN, 0.5f, "100 px", "100 px"},
      {-0.5f, -0.5f, "100 px", "100 px"},
      {0.5f, 600, "100 px", "100 px"},  // the ratio is implausible
  };
  View &v = newView();
  Series series(int(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    if (c.row != 0) series.setSpacing(int(i), c.row, c.column);
    CIrc *tile = show(v, series.frame(int(i)));
    auto *h = new CMMmeasureLine(tile);
    makeMeasured(v, tile, GRshapeLine, {{100, 100}, {200, 100}}, h);
    auto *w = new CMMmeasureLine(tile);
    makeMeasured(v, tile, GRshapeLine, {{100, 100}, {100, 200}}, w);
    EXPECT_EQ(textOf(h->GetLabel()), c.horizontal) << i;
    EXPECT_EQ(textOf(w->GetLabel()), c.vertical) << i;
    EXPECT_EQ(h->GetPixelSize().calibrated != 0,
              std::string(c.horizontal).find("mm") != std::string::npos)
        << i;
    // Not editable, kept inside, fitted, placed by the program, at the anchor.
    CGRcoreText *label = h->GetLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetTextFlags(), GRtextKeepInside | GRtextFit);
    EXPECT_TRUE(label->IsProgrammatic());
    EXPECT_EQ(label->GetObserver(), h);
    GRpoint anchor{};
    ASSERT_TRUE(h->GetShape()->GetLabelAnchor(anchor));
    EXPECT_EQ(pointOf(label, 0).x, anchor.x);
    EXPECT_EQ(pointOf(label, 0).y, anchor.y);
    v.mgr->RemoveAllShapes(nullptr);
  }
  // Each measurement counts twice: shape and label.
  EXPECT_EQ(CMMmeasureObserver::GetLiveCount(), 0);
}

TEST_F(MeasureLabels, KindsAndTheirPointCounts) {
  View &v = newView();
  Series series(2);
  series.setSpacing(0, 0.25f, 0.5f);  // x twice y: aspect ratio 2
  CIrc *tile = show(v, series.frame(0));
  auto *angle = new CMMmeasureAngle(tile);
  makeMeasured(v, tile, GRshapeAngle, {{50, 60}, {50, 50}, {60, 60}}, angle);
  EXPECT_EQ(textOf(angle->GetLabel()), "63 °");
  EXPECT_EQ(v.mgr->CountShapesWithMeasureKind(MM_MEASURE_ANGLE), 2);

  // An open polygon: no closing segment.
  auto *poly = new CMMmeasurePolyline(tile);
  const std::vector<GRpoint> pts{{10, 10}, {40, 50}, {40, 110}, {100, 110}};
  makeMeasured(v, tile, GRshapePolyline, pts, poly);
  double want = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    want += std::hypot((pts[i + 1].x - pts[i].x) * 0.5, (pts[i + 1].y - pts[i].y) * 0.25);
  EXPECT_DOUBLE_EQ(poly->GetLength(), want);
  EXPECT_EQ(textOf(poly->GetLabel()), MMformatFixed(want, 1) + " mm");

  // The line angle from P0->P1 to P2->P3.
  auto *lines = new CMMmeasureLineAngle(tile);
  CGRcore *dl = makeMeasured(v, tile, GRshapeDoubleLine,
                             {{100, 100}, {100, 200}, {150, 100}, {250, 100}}, lines);
  ASSERT_EQ(dl->GetPointCount(), 6);
  EXPECT_NEAR(std::fabs(lines->GetAngle()) * 180 / M_PI,
              referenceDegrees(pointOf(dl, 0), pointOf(dl, 1), pointOf(dl, 2), pointOf(dl, 3), 2),
              1e-9);
  EXPECT_EQ(textOf(lines->GetLabel()), MMformatDegrees(lines->GetAngle()) + " °");

  // Wrong point counts give 0 with the unit.
  struct Wrong {
    GRshapeObserver *observer;
    int type;
    std::vector<GRpoint> points;
    const char *label;
  } wrong[] = {
      {new CMMmeasureLine(tile), GRshapePolyline, {{0, 0}, {10, 0}, {10, 10}}, "0.0 mm"},
      {new CMMmeasureAngle(tile), GRshapeLine, {{0, 0}, {10, 0}}, "0 °"},
      {new CMMmeasureLineAngle(tile), GRshapeAngle, {{0, 0}, {10, 0}, {10, 10}}, "0 °"},
      {new CMMmeasureParallel(tile),
       GRshapeDoubleLine,
       {{0, 0}, {10, 0}, {0, 5}, {10, 5}},
       "0.0 mm"},
      {new CMMmeasurePolyline(tile), GRshapePolyline, {{5, 5}}, "0.0 mm"},
  };
  for (Wrong &w : wrong) {
    makeMeasured(v, tile, w.type, w.points, w.observer);
    EXPECT_EQ(textOf(static_cast<CMMmeasureObserver *>(w.observer)->GetLabel()), w.label) << w.type;
  }
}

TEST_F(MeasureLabels, ParallelLinesAndTheirRatio) {
  View &v = newView();
  Series series(2);
  series.setSpacing(1, 0.25f, 0.25f);
  struct Case {
    int image, decimals;
    std::vector<GRpoint> points;
    const char *first, *second;
  } cases[] = {
      {0, 0, {{100, 100}, {200, 100}, {100, 150}, {150, 150}}, "100 px", "50 px / 50%"},
      {1, 2, {{100, 100}, {200, 100}, {100, 150}, {150, 150}}, "25.0 mm", "12.5 mm\n50.00%"},
      {1, 0, {{100, 100}, {200, 100}, {100, 150}, {133, 150}}, "25.0 mm", "8.2 mm\n33%"},
      {0, 0, {{100, 100}, {100, 100}, {100, 150}, {140, 150}}, "0 px", "40 px"},
      {1, 2, {{100, 100}, {100, 100}, {100, 150}, {140, 150}}, "0.0 mm", "10.0 mm"},
  };
  for (const Case &c : cases) {
    setRatioDecimals(c.decimals);
    CIrc *tile = show(v, series.frame(c.image));
    auto *p = new CMMmeasureParallel(tile);
    CGRcore *s = makeMeasured(v, tile, GRshapeParallelLines, c.points, p);
    ASSERT_EQ(s->GetPointCount(), 10);
    EXPECT_EQ(textOf(p->GetLabel()), c.first);
    EXPECT_EQ(textOf(p->GetSecondLabel()), c.second);
    // Both labels share the measurement: four shapes of kind 8.
    EXPECT_EQ(v.mgr->CountShapesWithMeasureKind(MM_MEASURE_PARALLEL), 3);
    // Colour goes to both labels.
    s->SetColor(RGB(0, 200, 0));
    s->Notify(GReventStyle);
    EXPECT_EQ(p->GetLabel()->m_textColor, RGB(0, 200, 0));
    EXPECT_EQ(p->GetSecondLabel()->m_textColor, RGB(0, 200, 0));
    // One label's death takes the shape and the other label.
    v.mgr->RemoveShape(p->GetSecondLabel());
    EXPECT_TRUE(shapes(v).empty());
  }
  forgetRatioDecimals();
}

// Parallel lines drawn with the mouse: both labels from the drawn points.
TEST_F(MeasureLabels, ParallelLinesDrawnWithTheMouse) {
  setRatioDecimals(1);
  View &v = newView();
  Series series(1);
  series.setSpacing(0, 0.5f, 0.5f);
  CIrc *tile = show(v, series.frame(0));
  auto *p = new CMMmeasureParallel(tile);
  CGRcore *s = draw(v, GRshapeParallelLines, p, {100, 100}, {300, 140});
  ASSERT_NE(s, nullptr);
  ASSERT_NE(p->GetSecondLabel(), nullptr);
  auto check = [&] {
    const double first = MMsegmentLength(pointOf(s, 0), pointOf(s, 1), 0.5, 0.5);
    const double second = MMsegmentLength(pointOf(s, 2), pointOf(s, 3), 0.5, 0.5);
    EXPECT_GT(first, 0);
    EXPECT_EQ(textOf(p->GetLabel()), MMlengthLabel(first, true));
    EXPECT_EQ(textOf(p->GetSecondLabel()), MMratioLabel(first, second, true, 1));
    GRpoint anchor{};
    ASSERT_TRUE(static_cast<CGRcoreDoubleLine *>(s)->GetSecondLabelAnchor(anchor));
    // At its anchor, or straight below it when the first label covered it.
    EXPECT_EQ(pointOf(p->GetSecondLabel(), 0).x, anchor.x);
    EXPECT_GE(pointOf(p->GetSecondLabel(), 0).y, anchor.y);
    CGRframe *frame = v.mgr->GetFrame(keyOf(tile));
    RECT a{}, b{}, both{};
    p->GetLabel()->FindTwinInFrame(frame)->GetRect(a);
    p->GetSecondLabel()->FindTwinInFrame(frame)->GetRect(b);
    EXPECT_FALSE(IntersectRect(&both, &a, &b));
  };
  check();
  GRpoint delta{-40, 30};
  s->MoveBy(delta);
  s->Notify(GReventMoved);
  check();
  // Deleting the shape takes both labels.
  v.mgr->RemoveShape(s);
  EXPECT_TRUE(shapes(v).empty());
  forgetRatioDecimals();
}

// The distance through the view's manager: drawn, dragged by an end, moved,
// its label deleted, and the line deleted.
TEST_F(MeasureLabels, DistanceFollowsTheMouse) {
  View &v = newView();
  Series series(1);
  series.setSpacing(0, 0.5f, 0.25f);
  CIrc *tile = show(v, series.frame(0));
  auto *m = new CMMmeasureLine(tile);
  int steps = 0;
  auto labelMatches = [&] {
    CGRcore *line = m->GetShape();
    ASSERT_NE(line, nullptr);
    const GRpoint a = pointOf(line, 0), b = pointOf(line, 1);
    EXPECT_EQ(textOf(m->GetLabel()),
              MMformatFixed(std::hypot((b.x - a.x) * 0.25, (b.y - a.y) * 0.5), 1) + " mm");
    GRpoint anchor{};
    ASSERT_TRUE(line->GetLabelAnchor(anchor));
    EXPECT_EQ(pointOf(m->GetLabel(), 0).x, anchor.x);
    EXPECT_EQ(pointOf(m->GetLabel(), 0).y, anchor.y);
    ++steps;
  };
  std::vector<std::string> seen;
  CGRcore *line = draw(v, GRshapeLine, m, {100, 100}, {300, 100}, [&] {
    if (m->GetShape()) {
      labelMatches();
      seen.push_back(textOf(m->GetLabel()));
    }
  });
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(v.mgr->GetPendingMeasureKind(), 0);
  EXPECT_GE(seen.size(), 3u);
  EXPECT_NE(seen.front(), seen.back());  // every step relabelled
  labelMatches();
  const std::string drawn = textOf(m->GetLabel());

  // An end dragged: the label follows every step.
  const GRpoint end = pointOf(line, 1);
  seen.clear();
  down(v, int(end.x), int(end.y));
  for (int dy = 10; dy <= 40; dy += 10) {
    move(v, int(end.x), int(end.y) + dy);
    labelMatches();
    seen.push_back(textOf(m->GetLabel()));
  }
  up(v, int(end.x), int(end.y) + 40);
  EXPECT_NE(pointOf(line, 1).y, end.y);
  EXPECT_NE(seen.back(), drawn);
  // The end-of-drag codes change nothing.
  const std::string before = textOf(m->GetLabel());
  line->Notify(GReventMoveEnded);
  line->Notify(GReventResizeEnded);
  EXPECT_EQ(textOf(m->GetLabel()), before);

  // The whole line moved (code 0): same length, label at the new anchor.
  GRpoint delta{15, 20};
  line->MoveBy(delta);
  line->Notify(GReventMoved);
  labelMatches();
  EXPECT_EQ(textOf(m->GetLabel()), before);

  // Deleting the label deletes the line.
  v.mgr->RemoveShape(m->GetLabel());
  EXPECT_TRUE(shapes(v).empty());
  EXPECT_EQ(CMMmeasureObserver::GetLiveCount(), 0);

  // And deleting a line deletes its label.
  auto *again = new CMMmeasureLine(tile);
  CGRcore *second = draw(v, GRshapeLine, again, {50, 50}, {150, 150});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(shapes(v).size(), 2u);
  v.mgr->RemoveShape(second);
  EXPECT_TRUE(shapes(v).empty());
  EXPECT_GT(steps, 8);
}

// A zero-length click with the tool leaves either nothing or a line of 0.
TEST_F(MeasureLabels, CarelessGestures) {
  View &v = newView();
  Series series(1);
  CIrc *tile = show(v, series.frame(0));
  auto *m = new CMMmeasureLine(tile);
  v.mgr->SelectMeasureTool(GRshapeLine, m, FALSE);
  down(v, 80, 80);
  up(v, 80, 80);
  if (shapes(v).empty()) {
    EXPECT_EQ(CMMmeasureObserver::GetLiveCount(), 0);
  } else {
    for (CGRcore *s : shapes(v)) {
      if (s->GetType() != GRshapeLine) continue;
      EXPECT_EQ(textOf(static_cast<CMMmeasureObserver *>(s->GetObserver())->GetLabel()),
                MMlengthLabel(MMsegmentLength(pointOf(s, 0), pointOf(s, 1), 1, 1), false));
    }
  }
  // Cancelled while being drawn: the line and its label go together.
  v.mgr->RemoveAllShapes(nullptr);
  auto *cancelled = new CMMmeasureLine(tile);
  v.mgr->SelectMeasureTool(GRshapeLine, cancelled, FALSE);
  down(v, 100, 100);
  move(v, 150, 120);
  move(v, 200, 140);
  ASSERT_EQ(shapes(v).size(), 2u);
  v.mgr->CancelOperation(&v.wnd);
  up(v, 200, 140);
  for (CGRcore *s : shapes(v)) {
    // Whatever stays is a whole measurement.
    auto *o = static_cast<CMMmeasureObserver *>(s->GetObserver());
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(s == o->GetShape() || s == o->GetLabel());
  }
  EXPECT_NE(shapes(v).size(), 1u);
  // A tool dropped before drawing deletes its waiting measurement.
  v.mgr->SelectMeasureTool(GRshapeLine, new CMMmeasureAngle(tile), FALSE);
  v.mgr->SelectTool(GRshapeNone, FALSE);
  v.mgr->RemoveAllShapes(nullptr);
  EXPECT_EQ(CMMmeasureObserver::GetLiveCount(), 0);
}

// The tile pages to an image of another spacing and back: a measurement
// keeps the frame it was drawn on.
TEST_F(MeasureLabels, PagingAwayAndBackKeepsTheLabels) {
  View &v = newView();
  Series series(2);
  series.setSpacing(0, 0.5f, 0.5f);
  series.setSpacing(1, 2.0f, 2.0f);
  CIrc *tile = show(v, series.frame(0));
  auto *m = new CMMmeasureLine(tile);
  draw(v, GRshapeLine, m, {100, 100}, {200, 100});
  const std::string drawn = textOf(m->GetLabel());
  EXPECT_EQ(drawn, MMlengthLabel(m->GetLength(), true));
  page(v, tile, series.frame(1));
  EXPECT_EQ(textOf(m->GetLabel()), drawn);
  EXPECT_EQ(m->GetFrame(), series.frame(0));
  page(v, tile, series.frame(0));
  EXPECT_EQ(textOf(m->GetLabel()), drawn);
  // A distance on the second image reads its own spacing.
  page(v, tile, series.frame(1));
  auto *other = new CMMmeasureLine(tile);
  draw(v, GRshapeLine, other, {100, 100}, {200, 100});
  EXPECT_DOUBLE_EQ(other->GetLength(), 4 * m->GetLength());
}

TEST_F(MeasureLabels, LabelFollowerKeepsItsTextAtTheAnchor) {
  View &v = newView();
  Series series(1);
  CIrc *tile = show(v, series.frame(0));
  auto *f = new CMMlabelFollower(v.mgr);
  GRviewKeyList keys;
  keys.AddTail(keyOf(tile));
  CGRcore *arrow = v.mgr->CreateShape(GRshapeArrow, keys, FALSE, TRUE, 20, 20);
  ASSERT_NE(arrow, nullptr);
  GRpoint end{120, 80};
  arrow->SetPoint(1, end);
  f->Attach(arrow);
  arrow->SetObserver(f);
  ASSERT_NE(f->GetLabel(), nullptr);
  EXPECT_EQ(f->GetLabel()->m_font.lfHeight, GRtextHeight(kMMfollowerTextPoints));
  EXPECT_EQ(f->MeasureKind(), MM_MEASURE_LABEL);
  f->SetText("Lesion 1");
  auto atAnchor = [&] {
    GRpoint anchor{};
    ASSERT_TRUE(arrow->GetLabelAnchor(anchor));
    EXPECT_EQ(pointOf(f->GetLabel(), 0).x, anchor.x);
    EXPECT_EQ(pointOf(f->GetLabel(), 0).y, anchor.y);
    EXPECT_TRUE(f->GetLabel()->IsFitted());
  };
  atAnchor();
  EXPECT_EQ(textOf(f->GetLabel()), "Lesion 1");
  GRpoint delta{30, 40};
  arrow->MoveBy(delta);
  arrow->Notify(GReventMoved);
  atAnchor();
  GRpoint p{200, 10};
  arrow->SetPoint(0, p);
  arrow->Notify(GReventGeometry);
  atAnchor();
  // A text size reaches the label; colour both.
  f->TextSize(20);
  EXPECT_EQ(f->GetLabel()->m_font.lfHeight, GRtextHeight(20));
  f->SetColor(RGB(1, 2, 3));
  EXPECT_EQ(f->GetLabel()->m_textColor, RGB(1, 2, 3));
  EXPECT_EQ(arrow->m_pen.lopnColor, RGB(1, 2, 3));
  EXPECT_EQ(textOf(f->GetLabel()), "Lesion 1");
  v.mgr->RemoveShape(arrow);
  EXPECT_TRUE(shapes(v).empty());
}

TEST_F(MeasureLabels, LabelsTakeTheShapesColourAndTextSize) {
  View &v = newView();
  Series series(1);
  CIrc *tile = show(v, series.frame(0));
  auto *m = new CMMmeasureAngle(tile);
  CGRcore *s = makeMeasured(v, tile, GRshapeAngle, {{50, 60}, {50, 50}, {60, 50}}, m);
  EXPECT_EQ(textOf(m->GetLabel()), "90 °");
  s->SetColor(RGB(0, 0, 255));
  s->Notify(GReventStyle);
  EXPECT_EQ(m->GetLabel()->m_textColor, RGB(0, 0, 255));
  m->TextSize(14);
  EXPECT_EQ(m->GetLabel()->m_font.lfHeight, GRtextHeight(14));
  // The label follows the shape's views.
  CIrc *second = show(v, series.frame(0), {0, 0, 200, 150});
  (void)second;
  m->SyncLabelViews();
  GRviewKeyList shapeKeys, labelKeys;
  s->GetKeys(shapeKeys);
  m->GetLabel()->GetKeys(labelKeys);
  EXPECT_EQ(shapeKeys.GetCount(), labelKeys.GetCount());
}

// Random gestures over measurements of every kind: presses, drags,
// cancels and deletes never leave half a measurement or a dangling label.
TEST_F(MeasureLabels, RandomGesturesKeepMeasurementsWhole) {
  View &v = newView();
  Series series(2);
  series.setSpacing(1, 0.3f, 0.6f);
  CIrc *a = show(v, series.frame(0), {0, 0, 200, 300});
  CIrc *b = show(v, series.frame(1), {200, 0, 400, 300});
  std::mt19937 rng(54);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const int tools[] = {GRshapeLine, GRshapePolyline, GRshapeAngle, GRshapeDoubleLine,
                       GRshapeParallelLines};
  size_t most = 0;
  for (int round = 0; round < 400; ++round) {
    const int x = pick(kImageWidth), y = pick(kImageHeight);
    CIrc *tile = x < 200 ? a : b;
    switch (pick(8)) {
      case 0: {
        const int tool = tools[pick(5)];
        GRshapeObserver *o = nullptr;
        switch (tool) {
          case GRshapeLine:
            o = new CMMmeasureLine(tile);
            break;
          case GRshapePolyline:
            o = new CMMmeasurePolyline(tile);
            break;
          case GRshapeAngle:
            o = new CMMmeasureAngle(tile);
            break;
          case GRshapeDoubleLine:
            o = new CMMmeasureLineAngle(tile);
            break;
          default:
            o = new CMMmeasureParallel(tile);
            break;
        }
        v.mgr->SelectMeasureTool(tool, o, FALSE);
        break;
      }
      case 1:
        down(v, x, y);
        break;
      case 2:
      case 3:
        move(v, x, y);
        break;
      case 4:
        up(v, x, y);
        break;
      case 5:
        v.mgr->OnLButtonDblClk(&v.wnd, MK_LBUTTON, x, y);
        break;
      case 6:
        v.mgr->CancelOperation(&v.wnd);
        break;
      case 7:
        v.mgr->DeleteSelection(&v.wnd);
        break;
    }
    most = std::max(most, shapes(v).size());
    for (CGRcore *s : shapes(v)) {
      GRshapeObserver *o = s->GetObserver();
      ASSERT_NE(o, nullptr) << round;
      auto *m = dynamic_cast<CMMmeasureObserver *>(o);
      ASSERT_NE(m, nullptr) << round;
      CGRcoreText *second = nullptr;
      if (auto *p = dynamic_cast<CMMmeasureParallel *>(m)) second = p->GetSecondLabel();
      ASSERT_TRUE(s == m->GetShape() || s == m->GetLabel() || s == second) << round;
      // The measured shape is in the manager while its label is.
      const auto all = shapes(v);
      ASSERT_NE(std::find(all.begin(), all.end(), m->GetShape()), all.end()) << round;
    }
  }
  EXPECT_GE(most, 4u);  // measurements were made
  v.mgr->RemoveAllShapes(nullptr);
  v.mgr->DropPendingMeasure(TRUE);
  EXPECT_EQ(CMMmeasureObserver::GetLiveCount(), 0);
}

// A view that closes without removing its shapes: its tiles and its manager
// let go, and the measurement (holding the tile it was drawn in, the tile
// its manager) goes with them rather than keeping all three alive.
TEST_F(MeasureLabels, AViewClosedWithItsShapesLeavesNoMeasurementBehind) {
  View &v = newView();
  Series series(2);
  CIrc *tile = show(v, series.frame(0));
  auto *line = new CMMmeasureLine(tile);
  makeMeasured(v, tile, GRshapeLine, {{100, 100}, {200, 100}}, line);
  auto *angle = new CMMmeasureAngle(tile);
  makeMeasured(v, tile, GRshapeAngle, {{100, 100}, {150, 150}, {200, 100}}, angle);
  ASSERT_EQ(CMMmeasureObserver::GetLiveCount(), 2);
  // The tile shows another frame meanwhile; the measurements keep theirs.
  page(v, tile, series.frame(1));
  EXPECT_EQ(line->GetFrame(), series.frame(0));
  // The view goes as a view without shape removal does.
  for (CIrc *t : v.tiles) t->Release();
  v.tiles.clear();
  v.mgr->Release();
  // LeakSanitizer: the cycle stayed.
  EXPECT_EQ(CMMmeasureObserver::GetLiveCount(), 0);
  v.mgr = new CGRmanager;  // what the fixture's tear-down releases
}

}  // namespace

// Two measurements sharing a point: the later label moves down clear of
// the earlier one, in its view, and stays clear when its shape changes.
TEST_F(MeasureLabels, LabelsOfMeasurementsSharingAPointStayApart) {
  View &v = newView();
  Series series(1);
  series.setSpacing(0, 0.5f, 0.5f);
  CIrc *tile = show(v, series.frame(0));
  auto *first = new CMMmeasureLine(tile);
  makeMeasured(v, tile, GRshapeLine, {{100, 100}, {200, 150}}, first);
  auto *second = new CMMmeasureLine(tile);
  CGRcore *line = makeMeasured(v, tile, GRshapeLine, {{300, 50}, {200, 150}}, second);
  auto *angle = new CMMmeasureAngle(tile);
  makeMeasured(v, tile, GRshapeAngle, {{100, 200}, {200, 150}, {300, 200}}, angle);
  CGRframe *frame = v.mgr->GetFrame(keyOf(tile));
  ASSERT_NE(frame, nullptr);
  auto box = [&](CMMmeasureObserver *m) {
    CGRui *t = m->GetLabel() ? m->GetLabel()->FindTwinInFrame(frame) : nullptr;
    RECT r{0, 0, 0, 0};
    if (t) t->GetRect(r);
    return r;
  };
  auto apart = [&](CMMmeasureObserver *a, CMMmeasureObserver *b) {
    const RECT ra = box(a), rb = box(b);
    RECT both;
    EXPECT_FALSE(IsRectEmpty(&ra));
    EXPECT_FALSE(IsRectEmpty(&rb));
    return !IntersectRect(&both, &ra, &rb);
  };
  EXPECT_TRUE(apart(first, second));
  EXPECT_TRUE(apart(first, angle));
  EXPECT_TRUE(apart(second, angle));
  // The earlier label stays at its anchor; the later ones moved below it.
  EXPECT_EQ(pointOf(first->GetLabel(), 0).y, 150);
  EXPECT_GE(box(second).top, box(first).bottom);
  // A change of the second line relabels it: still clear.
  GRpoint end{200, 150};
  line->SetPoint(1, end);
  EXPECT_TRUE(apart(first, second));
  v.mgr->RemoveAllShapes(nullptr);
}
