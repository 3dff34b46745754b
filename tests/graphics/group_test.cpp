// Groups and the selection editing commands: moving, resizing, recolouring
// and deleting groups, grouping rules, drawing and hitting, rotation and
// mirroring against screen-space references in every orientation, drawing
// order, the shape clipboard, single-image restriction, clones for a view,
// and group/ungroup cycles over every family with twins in several frames.
#include <climits>
#include <cmath>
#include <map>
#include <random>

#include "grfixture.h"
#include "graphics/GRgroup.h"
#include "graphics/GRpoly.h"
#include "graphics/GRrect.h"
#include "graphics/GRtext.h"

using namespace grtest;

namespace {

using Points = std::vector<GRpoint>;

// Each family with points that lie inside a 100 x 50 image.
const std::vector<std::pair<int, Points>> &families() {
  // The largest coordinates are x = 70 and y = 45, which leaves room for the three moves by {1, 1}
  // that the regrouping test makes. Without that room a move would be cut short at the image edge.
  static const std::vector<std::pair<int, Points>> all{
      {GRshapePoint, {{20, 10}}},
      {GRshapeLine, {{5, 5}, {30, 20}}},
      {GRshapeArrow, {{8, 30}, {40, 12}}},
      {GRshapeRect, {{5, 4}, {33, 16}}},
      {GRshapeEllipse, {{5, 4}, {33, 16}}},
      {GRshapePolygon, {{4, 4}, {36, 6}, {20, 17}, {8, 12}}},
      {GRshapePolyline, {{4, 20}, {30, 25}, {16, 40}}},
      {GRshapeAngle, {{6, 16}, {20, 4}, {34, 16}}},
      {GRshapeFreeHand, {{50, 10}, {60, 5}, {70, 12}, {62, 20}}},
      {GRshapeFreeHandLine, {{4, 10}, {10, 3}, {20, 8}, {30, 2}, {36, 12}}},
      {GRshapeDoubleLine, {{4, 4}, {30, 4}, {8, 15}, {36, 15}}},
      {GRshapeParallelLines, {{4, 4}, {30, 4}, {8, 15}, {36, 15}}},
      {GRshapeText, {{12, 26}}},
      // Caption: corner A (twice), corner B, anchor.
      {GRshapeCaptionText, {{10, 30}, {10, 30}, {40, 42}, {46, 45}}},
  };
  return all;
}

// Works in tile a, which is laid out and active before each test body starts. Shapes are made
// through make(), selected by their twins in tile a, and grouped through the manager's selection
// command, so the tests go through the same frame and selection state as the editing commands.
class Groups : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    show(0);
  }
  // Tile a (image 100 x 50 at zoom 2) in the given orientation; with
  // `others`, tiles b and c beside it.
  void show(int orientation, bool others = false) {
    a.orientation = orientation;
    bool swap = GRorientationSwapsAxes(orientation);
    // At zoom 2 the image covers 200 x 100 pixels, or 100 x 200 when the orientation swaps the
    // axes. In orientation 0 the image point {40, 10} is shown at (100, 40).
    place(a, {0, 0, 300, 300}, {20, 20, 20 + (swap ? 100 : 200), 20 + (swap ? 200 : 100)});
    // When b and c are not placed, the layout drops the frames they had.
    if (others) {
      place(b, {300, 0, 600, 300}, {320, 20, 520, 120});
      place(c, {600, 0, 900, 300}, {620, 20, 820, 120});
    }
    ASSERT_TRUE(layout());
    // The point (1, 1) lies in tile a. The selection commands work on the active frame, so it is
    // set again after every layout.
    mgr->ActivateFrameAt(&wnd, 1, 1);
  }
  CGRcore *make(int type, const Points &points, std::initializer_list<Display *> on = {},
                BOOL allImages = FALSE) {
    // An empty `on` stands for tile a alone.
    std::vector<Display *> displays(on);
    if (displays.empty()) displays.push_back(&a);
    return makeShape(type, points, displays, allImages);
  }
  // Selects the shapes in tile a in this order (the last on top).
  void select(std::initializer_list<CGRcore *> list) {
    frame(a)->ClearSelection();
    // The last argument is TRUE so that each shape joins those already selected.
    // GetFirstSelected() then gives the one selected last.
    for (CGRcore *s : list) frame(a)->Select(twin(s, a), FALSE, TRUE);
  }
  // Reads the new group back from the selection, where the command leaves it as the first selected
  // shape. Returns null when the manager refuses to group.
  CGRcoreGroup *group(std::initializer_list<CGRcore *> list) {
    select(list);
    if (!mgr->GroupSelection()) return nullptr;
    return DYNAMIC_DOWNCAST(CGRcoreGroup, frame(a)->GetFirstSelected()->m_core);
  }
  // Every shape the manager owns, members included.
  static int count(CObList &list) {
    // Goes down into nested groups: a group of two plain shapes counts as three.
    int n = 0;
    for (POSITION p = list.GetHeadPosition(); p;) {
      CObject *s = list.GetNext(p);
      ++n;
      if (auto *g = DYNAMIC_DOWNCAST(CGRcoreGroup, s)) n += count(g->m_members);
    }
    return n;
  }
  // The same count for a single shape: itself plus, for a group, everything below it.
  static int count1(CGRcore *s) {
    auto *g = DYNAMIC_DOWNCAST(CGRcoreGroup, s);
    return 1 + (g ? count(g->m_members) : 0);
  }
  int shapeCount() { return count(mgr->m_shapes); }
  // Counts top-level twins only, since a group's members have no entry of their own in the frame's
  // list. The value -1 tells a missing frame from an empty one.
  int twinsIn(Display &d) {
    CGRframe *f = frame(d);
    return f ? static_cast<int>(f->m_objects.GetCount()) : -1;
  }
  // Index 0 is the frontmost twin. An index past the end gives null.
  static CGRui *at(CObList &list, int i) {
    POSITION p = list.FindIndex(i);
    return p ? static_cast<CGRui *>(list.GetAt(p)) : nullptr;
  }
};

// --- Group geometry and style --------------------------------------------------------

TEST_F(Groups, MovedAgainstTheRightEdgeTheMembersStopTogether) {
  CGRcore *rect = make(GRshapeRect, {{10, 10}, {30, 20}});
  CGRcore *ellipse = make(GRshapeEllipse, {{50, 10}, {80, 30}});
  CGRcoreGroup *g = group({rect, ellipse});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetMemberCount(), 2);
  // By the model: the corrected delta comes back.
  GRpoint delta{50, -3};
  // The ellipse ends at x = 80 in an image 100 wide, so only 20 of the 50 asked for are possible,
  // and the rectangle stops with it. The vertical -3 fits and is kept.
  g->MoveBy(delta);
  EXPECT_DOUBLE_EQ(delta.x, 20);
  EXPECT_DOUBLE_EQ(point(ellipse, 1).x, 100);
  EXPECT_DOUBLE_EQ(point(rect, 0).x, 30);
  EXPECT_DOUBLE_EQ(point(rect, 0).y, 7);
  g->RedrawOtherTwins(nullptr);
  // By the mouse, in the rectangle, to the far left of the tile.
  POINT in = twin(rect, a)->ToView({40, 10});
  // The drag starts at view x = 100 and ends at 2, which is 49 image units at zoom 2. The
  // rectangle's left side is at 30, so both members move by 30 only.
  drag(in, {2, in.y});
  EXPECT_DOUBLE_EQ(point(rect, 0).x, 0);
  EXPECT_DOUBLE_EQ(point(ellipse, 0).x, 40);
  EXPECT_DOUBLE_EQ(point(ellipse, 1).x, 70);
}

// The group spans {20, 10} to {50, 30}, so it can grow by 8 units to any side without reaching the
// edge of the image, whichever side the orientation puts on the right.
TEST_F(Groups, AnEdgeHandleScalesAlongOneScreenAxisInEveryOrientation) {
  for (int o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    show(o);
    CGRcore *rect = make(GRshapeRect, {{20, 10}, {40, 20}});
    CGRcore *line = make(GRshapeLine, {{30, 25}, {50, 30}});
    CGRcoreGroup *g = group({rect, line});
    ASSERT_NE(g, nullptr);
    Points before = points(g);
    CGRui *t = twin(g, a);
    POINT h;
    t->GetHandlePoint(h, 3);  // the right edge's middle on the screen
    // Sixteen screen pixels are 8 image units at zoom 2. Keeping the handle's y means that only
    // the horizontal screen axis is asked to change.
    t->MoveHandle(3, h.x + 16, h.y);
    Points after = points(g);
    // The image axis shown across the screen changed, the other did not.
    bool swap = GRorientationSwapsAxes(o);
    // Points at the opposite edge stay where they are, so one point that moved by more than a unit
    // is enough.
    bool changed = false;
    for (size_t i = 0; i < before.size(); ++i) {
      double across = swap ? after[i].y - before[i].y : after[i].x - before[i].x;
      double along = swap ? after[i].x - before[i].x : after[i].y - before[i].y;
      EXPECT_NEAR(along, 0, 1e-9) << i;
      if (std::fabs(across) > 1) changed = true;
    }
    EXPECT_TRUE(changed);
    // Each orientation starts with no shapes; otherwise those of the previous round would stay in
    // the tile.
    mgr->RemoveAllShapes(nullptr);
  }
}

TEST_F(Groups, RecolouringTellsEveryMemberAndTheGroupAndKeepsWidthsAndFills) {
  // The width index is changed between the two shapes so that they get different pens. Equal
  // widths would make the later width checks pass without proving anything.
  GRsetLineWidthIndex(2);
  CGRcore *rect = make(GRshapeRect, {{10, 10}, {30, 20}});
  static_cast<CGRcoreRect *>(rect)->SetFilled(TRUE);
  rect->ApplyStyleToTwins(nullptr, FALSE);
  GRsetLineWidthIndex(0);
  CGRcore *line = make(GRshapeLine, {{40, 10}, {80, 40}});
  int wide = rect->m_pen.lopnWidth.x, thin = line->m_pen.lopnWidth.x;
  ASSERT_NE(wide, thin);
  CGRcoreGroup *g = group({rect, line});
  ASSERT_NE(g, nullptr);
  // Throws away the notices sent so far, so that the next call returns those of the recolouring
  // alone.
  takeNotices();
  GRsetCurrentColor(RGB(0, 0, 255));
  mgr->ApplyColorToSelection();
  // Members in selection order, most recent first.
  EXPECT_EQ(takeNotices(),
            (std::vector<Notice>{
                {GRchangeChanged, line}, {GRchangeChanged, rect}, {GRchangeChanged, g}}));
  CGRuiGroup *gt = static_cast<CGRuiGroup *>(twin(g, a));
  ASSERT_EQ(gt->GetMemberCount(), 2);
  // Unselected, the group's area (what is repainted) covers its members' pens.
  frame(a)->ClearSelection();
  for (CGRcore *s : {rect, line}) {
    RECT pen;
    CRect area = frame(a)->AreaOf(gt), both;
    // The intersection equals the pen bounds only if the area contains them completely.
    both.IntersectRect(&area, &twin(s, a)->GetBoundsWithPen(pen));
    EXPECT_EQ(both, CRect(pen));
  }
  for (auto [shape, width] : {std::pair{rect, wide}, std::pair{line, thin}}) {
    LOGPEN pen{};
    ASSERT_NE(twin(shape, a)->m_pen.GetLogPen(&pen), 0);
    EXPECT_EQ(pen.lopnColor, RGB(0, 0, 255));
    EXPECT_EQ(pen.lopnWidth.x, width);
  }
  // The filled rectangle is painted blue inside.
  auto pixels = renderFrames(*mgr, 300, 300);
  POINT inside = twin(rect, a)->ToView({20, 15});
  // The point {20, 15} is shown at (60, 50), which is element 50 * 300 + 60 = 15060. Pixels read
  // as 0xRRGGBB, the reverse of a COLORREF's byte order, so blue is 0x0000FF here; the mask drops
  // the unused top byte.
  EXPECT_EQ(pixels[inside.y * 300 + inside.x] & 0xFFFFFF, 0x0000FFu);
  // Widths, arrow styles and text sizes are not the group's.
  mgr->ApplyLineWidthToSelection();
  mgr->ApplyArrowStyleToSelection();
  mgr->ApplyTextSizeToSelection();
  EXPECT_EQ(rect->m_pen.lopnWidth.x, wide);
}

TEST_F(Groups, TheCurrentSettingsReachEverySelectedShape) {
  CGRcore *line = make(GRshapeLine, {{5, 5}, {30, 20}});
  CGRcore *arrow = make(GRshapeArrow, {{8, 30}, {40, 12}});
  CGRcore *rect = make(GRshapeRect, {{50, 10}, {60, 20}});
  CGRcore *unselected = make(GRshapeLine, {{70, 5}, {90, 10}});
  Observer watcher;
  // A text size has no field to look at on a line, so the observer records the size that reaches
  // the shape.
  line->SetObserver(&watcher);
  select({line, arrow, rect});
  GRsetLineWidthIndex(2);
  GRsetArrowStyle(1);
  GRsetTextSizeIndex(1);
  mgr->ApplyLineWidthToSelection();
  mgr->ApplyArrowStyleToSelection();
  mgr->ApplyTextSizeToSelection();
  const GRdrawingSettings &now = GRsettings();
  for (CGRcore *s : {line, arrow, rect}) EXPECT_EQ(s->m_pen.lopnWidth.x, now.CurrentLineWidth());
  EXPECT_NE(unselected->m_pen.lopnWidth.x, now.CurrentLineWidth());
  EXPECT_EQ(static_cast<CGRcoreArrow *>(arrow)->m_style, GRarrowHeadAtFirst);
  EXPECT_EQ(watcher.textSize, now.CurrentTextSize());
  // The shape lives until the manager is released, longer than the local observer, so the link has
  // to be cut here.
  line->ClearObserver();
  // Without an active frame nothing changes.
  mgr->ActivateFrameAt(&wnd, -5, -5);
  GRsetCurrentColor(RGB(0, 0, 255));
  mgr->ApplyColorToSelection();
  EXPECT_NE(line->m_pen.lopnColor, RGB(0, 0, 255));
}

// Compares the group's answer with a search over the four spots by their screen positions, once
// for each orientation.
TEST_F(Groups, TheLabelAnchorIsTheMemberAnchorShownFurthestDownRight) {
  const Points spots{{10, 10}, {40, 30}, {70, 5}, {20, 45}};
  for (int o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    show(o);
    std::vector<CGRcore *> made;
    for (GRpoint p : spots) made.push_back(make(GRshapePoint, {p}));
    CGRcoreGroup *g = group({made[0], made[1], made[2], made[3]});
    ASSERT_NE(g, nullptr);
    GRpoint got{-1, -1};
    // Asked before the reference may lay out the tile again, so the answer belongs to orientation
    // `o`.
    ASSERT_TRUE(g->GetLabelAnchor(got));
    // Reference: the largest screen x + y. Orientations 6 and 7 take the
    // anchors of 0 and 4, as every family does.
    if (o >= 6) show(o == 6 ? 0 : 4);
    GRpoint want = spots[0];
    long best = LONG_MIN;
    for (GRpoint p : spots) {
      POINT w = twin(g, a)->ToView(p);
      // In orientation 0 the four sums are 80, 180, 190 and 170, so {70, 5} is wanted although
      // {20, 45} is lower and {40, 30} lies between them.
      if (w.x + w.y > best) best = w.x + w.y, want = p;
    }
    EXPECT_DOUBLE_EQ(got.x, want.x);
    EXPECT_DOUBLE_EQ(got.y, want.y);
    mgr->RemoveAllShapes(nullptr);
  }
}

TEST_F(Groups, DeletingASelectedGroupDeletesItsMembersWithOneNotice) {
  CGRcore *rect = make(GRshapeRect, {{10, 10}, {30, 20}});
  CGRcore *pt = make(GRshapePoint, {{60, 30}});
  CGRcore *other = make(GRshapeLine, {{70, 5}, {90, 10}});
  CGRcoreGroup *g = group({rect, pt});
  ASSERT_NE(g, nullptr);
  // The total is the two members, the group and the line. In the frame the members are covered by
  // the group's twin, which leaves two.
  EXPECT_EQ(shapeCount(), 4);
  EXPECT_EQ(twinsIn(a), 2);
  takeNotices();
  mgr->DeleteSelection(&wnd);
  // The members go with the group and send no notices of their own.
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{GRchangeDeleted, g}}));
  EXPECT_EQ(shapes(), (std::vector<CGRcore *>{other}));
  EXPECT_EQ(twinsIn(a), 1);
}

TEST_F(Groups, GroupingKeepsShapesLikeTheFirstAndFreeOfObservers) {
  // One case: the all-images flag and the presence of an observer for each of the three shapes,
  // then whether grouping succeeds and how many members the group gets.
  struct Row {
    const char *name;
    BOOL allImages[3];
    bool observed[3];
    bool grouped;
    int members;
  };
  // Observed shapes are passed over, and the first one left sets the all-images flag the others
  // must share. With {TRUE, FALSE, FALSE} only the first qualifies, which still gives a group of
  // one.
  const Row rows[] = {
      {"all alike", {FALSE, FALSE, FALSE}, {false, false, false}, true, 3},
      {"one shown in all images", {FALSE, TRUE, FALSE}, {false, false, false}, true, 2},
      {"first in all images", {TRUE, FALSE, FALSE}, {false, false, false}, true, 1},
      {"an observed one", {FALSE, FALSE, FALSE}, {false, true, false}, true, 2},
      {"observed first", {FALSE, FALSE, FALSE}, {true, false, false}, true, 2},
      {"all observed", {FALSE, FALSE, FALSE}, {true, true, true}, false, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Observer watchers[3];
    std::vector<CGRcore *> made;
    for (int i = 0; i < 3; ++i) {
      CGRcore *s =
          make(GRshapeRect, {{10.0 + 20 * i, 10}, {20.0 + 20 * i, 20}}, {&a}, row.allImages[i]);
      if (row.observed[i]) s->SetObserver(&watchers[i]);
      made.push_back(s);
    }
    // Selected first to last: the first is the most recently selected.
    select({made[2], made[1], made[0]});
    EXPECT_EQ(mgr->GroupSelection(), row.grouped ? TRUE : FALSE);
    if (row.grouped) {
      auto *g = DYNAMIC_DOWNCAST(CGRcoreGroup, frame(a)->GetFirstSelected()->m_core);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->GetMemberCount(), row.members);
      EXPECT_EQ(frame(a)->GetSelectionCount(), 1);
      for (int i = 0; i < g->GetMemberCount(); ++i) EXPECT_EQ(g->GetMember(i)->m_observer, nullptr);
      // Members leave the manager's top level and the group joins it: with two members of three, 3
      // - 2 + 1 = 2 shapes remain there.
      EXPECT_EQ(static_cast<int>(shapes().size()), 3 - row.members + 1);
    }
    // Nothing is lost by grouping: the three shapes are still owned, plus the group if one was
    // made.
    EXPECT_EQ(shapeCount(), row.grouped ? 4 : 3);
    // The observers end with this pass of the loop, so no shape may keep a pointer to one when the
    // shapes are removed.
    for (CGRcore *s : made) s->ClearObserver();
    mgr->RemoveAllShapes(nullptr);
  }
}

TEST_F(Groups, RectanglesPointsLinesAndTextsAreDrawnHitAndSelectedAgain) {
  GRsetCurrentColor(RGB(0, 128, 0));
  CGRcore *rect = make(GRshapeRect, {{10, 10}, {30, 20}});
  CGRcore *pt = make(GRshapePoint, {{60, 30}});
  CGRcore *line = make(GRshapeLine, {{70, 5}, {90, 10}});
  auto *text = static_cast<CGRcoreText *>(make(GRshapeText, {{10, 36}}));
  text->SetText("Note");
  CGRcoreGroup *g = group({rect, pt, line, text});
  ASSERT_NE(g, nullptr);
  // Drawing and hits are checked on the unselected group, so selection marks play no part in them.
  frame(a)->ClearSelection();
  auto pixels = renderFrames(*mgr, 300, 300);
  for (CGRcore *s : {rect, pt, line, static_cast<CGRcore *>(text)}) {
    RECT r;
    CRect box(twin(s, a)->GetRect(r));
    int green = 0;
    // Both bounds are inclusive, so a box without width or height is still searched.
    for (int y = box.top; y <= box.bottom; ++y)
      for (int x = box.left; x <= box.right; ++x)
        if ((pixels[y * 300 + x] & 0xFFFFFF) == 0x008000u) ++green;
    EXPECT_GT(green, 0) << s->GetType();
  }
  // Hit inside the rectangle, on the point and on the line after deselection.
  for (GRpoint p : {GRpoint{20, 15}, GRpoint{60, 30}, GRpoint{80, 7.5}}) {
    // {80, 7.5} is the middle of the line from {70, 5} to {90, 10} and is shown at (180, 35).
    POINT w = twin(g, a)->ToView(p);
    CGRui *hit = nullptr;
    EXPECT_EQ(frame(a)->HitTestObjects(w.x, w.y, hit), GRhit);
    // A hit on a member is reported as a hit on the group's twin, not on the member's.
    EXPECT_EQ(hit, twin(g, a));
    down(w.x, w.y);
    up(w.x, w.y);
    EXPECT_EQ(frame(a)->GetFirstSelected(), twin(g, a));
    frame(a)->ClearSelection();
  }
  // Inside the text's box.
  RECT r;
  CRect box(twin(text, a)->GetRect(r));
  CGRui *inText = nullptr;
  EXPECT_EQ(frame(a)->HitTestObjects(box.CenterPoint().x, box.CenterPoint().y, inText), GRhit);
  EXPECT_EQ(inText, twin(g, a));
  // Between the members nothing is hit.
  POINT gap = twin(g, a)->ToView({45, 40});
  CGRui *hit = nullptr;
  EXPECT_EQ(frame(a)->HitTestObjects(gap.x, gap.y, hit), 0);
}

// --- Rotation and mirroring ------------------------------------------------------------

// The screen positions of a shape's points.
std::vector<POINT> onScreen(CGRui *t, const Points &points) {
  std::vector<POINT> all;
  for (GRpoint p : points) all.push_back(t->ToView(p));
  return all;
}

// The expected screen positions: the command's meaning applied on the
// screen about the centre of the points' screen bounds.
std::vector<POINT> turnedOnScreen(const std::vector<POINT> &before, bool rotate, int direction) {
  // The bounds start from the first point, so the list must not be empty.
  double x0 = before[0].x, x1 = x0, y0 = before[0].y, y1 = y0;
  for (POINT p : before) {
    x0 = std::min<double>(x0, p.x), x1 = std::max<double>(x1, p.x);
    y0 = std::min<double>(y0, p.y), y1 = std::max<double>(y1, p.y);
  }
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  std::vector<POINT> out;
  for (POINT p : before) {
    double dx = p.x - cx, dy = p.y - cy, x = p.x, y = p.y;
    // Screen y grows downwards, so a point 10 to the right of the centre has to land 10 above it,
    // at cy - 10.
    if (rotate && direction == 1) {  // counter-clockwise as seen
      x = cx + dy;
      y = cy - dx;
    } else if (rotate) {  // clockwise as seen
      x = cx - dy;
      y = cy + dx;
    } else if (direction == 1) {  // top and bottom exchanged
      y = cy - dy;
    } else {  // left and right exchanged
      x = cx - dx;
    }
    // Rounded to whole pixels, like the positions that ToView() gives.
    out.push_back({static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))});
  }
  return out;
}

// Runs 64 cases: eight orientations, rotating and mirroring, two directions, single shape and
// group. The reference is worked out on the screen, so it does not depend on how the model maps a
// screen turn to image axes.
TEST_F(Groups, RotationAndMirroringTurnTheSelectionAsSeenInEveryOrientation) {
  for (int o = 0; o < 8; ++o) {
    show(o);
    for (bool rotate : {true, false})
      for (int direction : {1, 2})
        for (bool grouped : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << "orientation " << o << (rotate ? " rotate " : " mirror ") << direction
                       << (grouped ? " group" : " polyline"));
          // An asymmetric polyline; grouped with a rectangle beside it.
          CGRcore *poly = make(GRshapePolyline, {{30, 20}, {44, 20}, {30, 26}});
          CGRcore *turned = poly;
          if (grouped) {
            // Together the shapes span 30 x 16 around {45, 22}. Turned a quarter they reach from y
            // = 7 to 37, still inside the image, so no rotation is refused.
            CGRcore *rect = make(GRshapeRect, {{50, 14}, {60, 30}});
            turned = group({poly, rect});
            ASSERT_NE(turned, nullptr);
          } else {
            select({poly});
          }
          CGRui *t = twin(turned, a);
          auto before = onScreen(t, points(turned));
          BOOL ok = rotate ? mgr->RotateSelection(direction) : mgr->MirrorSelection(direction);
          EXPECT_TRUE(ok);
          // All points are turned about one common centre, so a group has to turn as one body. In
          // orientation 0 the lone polyline's first point is at (80, 60) and the centre at (94,
          // 66); counter-clockwise it goes to (88, 80).
          auto want = turnedOnScreen(before, rotate, direction);
          auto got = onScreen(t, points(turned));
          ASSERT_EQ(got.size(), want.size());
          for (size_t i = 0; i < got.size(); ++i) {
            // Image points become whole pixels both before and after the command, which can shift
            // a position by one.
            EXPECT_NEAR(got[i].x, want[i].x, 1) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1) << i;
          }
          mgr->RemoveAllShapes(nullptr);
        }
  }
}

TEST_F(Groups, ARotationLeavingTheImageIsRefusedForThatShapeOnly) {
  CGRcore *tall = make(GRshapeLine, {{95, 2}, {95, 48}});
  CGRcore *small = make(GRshapeLine, {{20, 20}, {30, 20}});
  select({tall, small});
  // The tall line is 46 long around {95, 25}, so turned it would reach x = 118 in an image 100
  // wide. The call returns false because one shape was refused, although the other was turned.
  EXPECT_FALSE(mgr->RotateSelection(1));
  EXPECT_DOUBLE_EQ(point(tall, 0).x, 95);
  EXPECT_DOUBLE_EQ(point(tall, 0).y, 2);
  // The small line turns about its middle {25, 20}, which takes its left end to {25, 25}.
  EXPECT_DOUBLE_EQ(point(small, 0).x, 25);
  EXPECT_DOUBLE_EQ(point(small, 0).y, 25);
  // Nothing selected: false; no active frame: true.
  frame(a)->ClearSelection();
  EXPECT_FALSE(mgr->RotateSelection(1));
  EXPECT_FALSE(mgr->MirrorSelection(1));
  mgr->ActivateFrameAt(&wnd, -5, -5);
  EXPECT_TRUE(mgr->RotateSelection(1));
  EXPECT_TRUE(mgr->MirrorSelection(2));
}

// --- Order, clipboard ------------------------------------------------------------------

TEST_F(Groups, FrontAndBackFollowTheSelectionOrderInEveryFrame) {
  show(0, true);
  std::vector<CGRcore *> s;
  for (int i = 0; i < 4; ++i)
    s.push_back(make(GRshapeRect, {{10.0 + 10 * i, 10}, {15.0 + 10 * i, 15}}, {&a, &b, &c}, TRUE));
  // The order matters: the shape selected last is expected in front of the other after both
  // commands.
  select({s[1], s[3]});  // s[3] selected last
  mgr->BringSelectionToFront();
  for (Display *d : {&a, &b, &c}) {
    // Each frame keeps its own list of twins, so the order is checked in b and c too, although the
    // selection was made in a.
    CObList &objects = frame(*d)->m_objects;
    EXPECT_EQ(at(objects, 0), twin(s[3], *d));
    EXPECT_EQ(at(objects, 1), twin(s[1], *d));
  }
  mgr->SendSelectionToBack();
  for (Display *d : {&a, &b, &c}) {
    CObList &objects = frame(*d)->m_objects;
    // The pair goes to the back in its own order: of four twins, s[3] is at index 2 and s[1]
    // behind it at 3.
    EXPECT_EQ(at(objects, 3), twin(s[1], *d));
    EXPECT_EQ(at(objects, 2), twin(s[3], *d));
  }
}

TEST_F(Groups, CopyFillsTheShapeClipboardAndNothingSelectedEmptiesIt) {
  CGRcore *rect = make(GRshapeRect, {{10, 10}, {30, 20}});
  CGRcore *line = make(GRshapeLine, {{40, 10}, {80, 40}});
  select({rect, line});
  EXPECT_TRUE(mgr->CopySelection());
  EXPECT_EQ(GRgetClipboardCount(), 2);
  CObList &clip = GRshapeClipboard();
  auto *first = static_cast<CGRcore *>(clip.GetHead());
  EXPECT_EQ(first->GetType(), GRshapeLine);  // most recently selected first
  // A copy belongs to no manager and carries no id, so it does not depend on the shape it was
  // taken from.
  EXPECT_EQ(first->m_manager, nullptr);
  EXPECT_EQ(first->m_id, 0);
  frame(a)->ClearSelection();
  // A copy with nothing selected reports failure but still replaces what the clipboard held.
  EXPECT_FALSE(mgr->CopySelection());
  EXPECT_EQ(GRgetClipboardCount(), 0);
  // A group is copied without members; clearing deletes the copies.
  CGRcoreGroup *g = group({rect, line});
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(mgr->CopySelection());
  ASSERT_EQ(GRgetClipboardCount(), 1);
  auto *copy = DYNAMIC_DOWNCAST(CGRcoreGroup, GRshapeClipboard().GetHead());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetMemberCount(), 0);
  GRclearClipboard();
  EXPECT_EQ(GRgetClipboardCount(), 0);
  // Deleting the copy leaves the original group and its members as they were.
  EXPECT_EQ(g->GetMemberCount(), 2);
}

// --- Single image, clones ----------------------------------------------------------------

TEST_F(Groups, RestrictingAndSpreadingMoveTwinsBetweenFrames) {
  show(0, true);
  Observer watcher;
  CGRcore *free = make(GRshapeRect, {{10, 10}, {30, 20}}, {&a, &b, &c}, TRUE);
  CGRcore *rect = make(GRshapeRect, {{40, 10}, {50, 20}}, {&a, &b, &c}, TRUE);
  CGRcore *line = make(GRshapeLine, {{60, 10}, {80, 20}}, {&a, &b, &c}, TRUE);
  CGRcore *measured = make(GRshapeLine, {{5, 40}, {20, 45}}, {&a, &b, &c}, TRUE);
  measured->SetObserver(&watcher);
  CGRcoreGroup *g = group({rect, line});
  ASSERT_NE(g, nullptr);
  // The three twins are those of the free rectangle, the group and the measured line; the two
  // members are not listed.
  for (Display *d : {&a, &b, &c}) EXPECT_EQ(twinsIn(*d), 3);
  select({free, g, measured});
  takeNotices();
  // The measured line was selected last and would come first, but it has an observer and is passed
  // over. The group and the free rectangle follow, in that order.
  mgr->SetSelectionSingleImage(TRUE);
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{GRchangeChanged, g}, {GRchangeChanged, free}}));
  EXPECT_EQ(twinsIn(a), 3);
  for (Display *d : {&b, &c}) {
    EXPECT_EQ(twinsIn(*d), 1);
    EXPECT_EQ(at(frame(*d)->m_objects, 0), twin(measured, *d));
    // The member's twin must be gone as well, not merely missing from the frame's list.
    EXPECT_EQ(twin(rect, *d), nullptr);
  }
  EXPECT_FALSE(free->IsAllImages());
  EXPECT_FALSE(g->IsAllImages());
  // The flag is handed down from the group to its members.
  EXPECT_FALSE(rect->IsAllImages());
  EXPECT_TRUE(measured->IsAllImages());
  // The last processed shape is the selected one.
  EXPECT_EQ(frame(a)->GetSelectionCount(), 1);
  EXPECT_EQ(frame(a)->GetFirstSelected(), twin(free, a));
  // Spread again.
  select({free, g});
  mgr->SetSelectionSingleImage(FALSE);
  for (Display *d : {&a, &b, &c}) {
    EXPECT_EQ(twinsIn(*d), 3);
    ASSERT_NE(twin(g, *d), nullptr);
    // The frames get complete group twins back, with a twin for each member.
    EXPECT_EQ(static_cast<CGRuiGroup *>(twin(g, *d))->GetMemberCount(), 2);
  }
  EXPECT_TRUE(g->IsAllImages());
  EXPECT_TRUE(line->IsAllImages());
  measured->ClearObserver();
}

TEST_F(Groups, ClonesForAViewCopyGroupsOnceAndMatchKeysShapeByShape) {
  show(0, true);
  CGRcore *rect = make(GRshapeRect, {{10, 10}, {30, 20}}, {&a});
  CGRcore *pt = make(GRshapePoint, {{60, 30}}, {&a});
  CGRcoreGroup *g = group({rect, pt});
  ASSERT_NE(g, nullptr);
  // After it, a group shown in b only: matched by its own keys, not by the
  // ones listed before it.
  CObList onB;
  onB.AddTail(make(GRshapeLine, {{5, 40}, {20, 45}}, {&b}));
  onB.AddTail(make(GRshapeLine, {{25, 40}, {40, 45}}, {&b}));
  // Groups shapes straight from a list, without a selection, since these lines are not shown in
  // tile a.
  ASSERT_NE(mgr->MakeGroup(onB), nullptr);
  ASSERT_EQ(mgr->m_shapes.GetCount(), 2);
  auto *clone = new CGRmanager;
  // One top-level shape is copied: the group in a. The one shown only in b is left out.
  ASSERT_EQ(clone->CloneForView(mgr, keyOf(a), nullptr), 1);
  ASSERT_EQ(clone->m_shapes.GetCount(), 1);
  auto *copy = DYNAMIC_DOWNCAST(CGRcoreGroup, clone->m_shapes.GetHead());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetMemberCount(), 2);
  // The group and its two members, each copied once. Had the members also been copied as shapes of
  // their own, the count would be higher.
  EXPECT_EQ(count(clone->m_shapes), 3);
  // Members stand in selection order, most recent first, so the point comes before the rectangle.
  EXPECT_EQ(copy->GetMember(0)->GetType(), GRshapePoint);
  EXPECT_EQ(copy->GetMember(1)->GetType(), GRshapeRect);
  for (int i = 0; i < 2; ++i) {
    GRpoint p = point(copy, i), q = point(g, i);
    EXPECT_DOUBLE_EQ(p.x, q.x);
    EXPECT_DOUBLE_EQ(p.y, q.y);
  }
  // Shown in the new owner's frame, members drawn.
  GRplacementMap layout;
  layout[keyOf(a)] = GRframeGeometry{{0, 0, 300, 300}, {20, 20, 220, 120}};
  clone->UpdateFrames(layout);
  CGRframe *f = clone->GetFrame(keyOf(a));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->m_objects.GetCount(), 1);
  auto *gt = static_cast<CGRuiGroup *>(f->m_objects.GetHead());
  EXPECT_EQ(gt->GetMemberCount(), 2);
  auto pixels = renderFrames(*clone, 300, 300);
  POINT edge = gt->ToView({10, 15});
  // {10, 15} lies on the rectangle's left side and is shown at (40, 50). No colour was set in this
  // test, so the outline has the red of the starting settings, 0xFF0000 in pixel order.
  EXPECT_EQ(pixels[edge.y * 300 + edge.x] & 0xFFFFFF, 0xFF0000u);
  // The fixture releases only its own manager, so the test has to release the clone itself.
  clone->Release();
}

// --- Ownership ---------------------------------------------------------------------------

TEST_F(Groups, GroupUngroupAndRegroupEveryFamilyWithTwinsInSeveralFrames) {
  show(0, true);
  std::vector<CGRcore *> made;
  for (auto &[type, pts] : families()) {
    CGRcore *s = make(type, pts, {&a, &b, &c}, TRUE);
    ASSERT_NE(s, nullptr) << type;
    made.push_back(s);
  }
  const int n = static_cast<int>(made.size());
  // Stays out of the group, to show that grouping and ungrouping leave other shapes alone and
  // where the members return relative to it.
  CGRcore *outsider = make(GRshapeRect, {{80, 30}, {90, 40}}, {&a, &b, &c}, TRUE);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    frame(a)->ClearSelection();
    for (CGRcore *s : made) frame(a)->Select(twin(s, a), FALSE, TRUE);
    ASSERT_TRUE(mgr->GroupSelection());
    auto *g = DYNAMIC_DOWNCAST(CGRcoreGroup, frame(a)->GetFirstSelected()->m_core);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetMemberCount(), n);
    // With 14 families this makes 16 shapes: the members, the group and the outsider. Each frame
    // lists only two twins, the group's and the outsider's.
    EXPECT_EQ(shapeCount(), n + 2);
    for (Display *d : {&a, &b, &c}) {
      EXPECT_EQ(twinsIn(*d), 2);
      EXPECT_EQ(static_cast<CGRuiGroup *>(twin(g, *d))->GetMemberCount(), n);
    }
    // A layout change while the group is selected, then a move.
    place(a, {0, 0, 300, 300}, {10, 10, 210, 110});
    place(b, {300, 0, 600, 300}, {320, 20, 520, 120});
    place(c, {600, 0, 900, 300}, {620, 20, 820, 120});
    ASSERT_TRUE(layout());
    mgr->ActivateFrameAt(&wnd, 1, 1);
    // Makes the group the only selected shape after the layout, so that the ungroup command below
    // acts on it.
    frame(a)->Select(twin(g, a), FALSE, FALSE);
    GRpoint step{1, 1};
    g->MoveBy(step);
    g->RedrawOtherTwins(nullptr);
    std::vector<CGRcore *> members;
    // Collected first, because the group no longer exists after it is ungrouped.
    for (int i = 0; i < n; ++i) members.push_back(g->GetMember(i));
    // Ungroup: members back in every frame, at the bottom, unselected.
    takeNotices();
    mgr->UngroupSelection();
    EXPECT_TRUE(takeNotices().empty());
    EXPECT_EQ(shapeCount(), n + 1);
    EXPECT_EQ(frame(a)->GetSelectionCount(), 0);
    for (Display *d : {&a, &b, &c}) {
      EXPECT_EQ(twinsIn(*d), n + 1);
      // The outsider is in front in every frame, since the members come back behind it.
      EXPECT_EQ(at(frame(*d)->m_objects, 0), twin(outsider, *d));
      for (CGRcore *s : made) EXPECT_NE(frame(*d)->m_objects.Find(twin(s, *d)), nullptr);
    }
    // The manager's list: the outsider, then the members last first.
    auto list = shapes();
    ASSERT_EQ(static_cast<int>(list.size()), n + 1);
    EXPECT_EQ(list[0], outsider);
    // The member list is reversed on its way into the manager's list: the last member comes right
    // after the outsider, the first one at the end.
    EXPECT_EQ(list[1], members.back());
    EXPECT_EQ(list.back(), members.front());
  }
  // Nested: a group within a group, deleted by the manager at the end.
  frame(a)->ClearSelection();
  frame(a)->Select(twin(made[0], a), FALSE, TRUE);
  frame(a)->Select(twin(made[1], a), FALSE, TRUE);
  ASSERT_TRUE(mgr->GroupSelection());
  CGRui *inner = frame(a)->GetFirstSelected();
  // The inner group is still selected after it was made, so adding the outsider and grouping again
  // nests it.
  frame(a)->Select(twin(outsider, a), FALSE, TRUE);
  ASSERT_TRUE(mgr->GroupSelection());
  // The 14 shapes, the outsider and two groups make 17. Tile b lists 13 twins: twelve ungrouped
  // shapes and the outer group.
  EXPECT_EQ(shapeCount(), n + 3);
  EXPECT_EQ(twinsIn(b), n - 2 + 1);
  (void)inner;
  // Removing a frame while grouped, then everything.
  place(a, {0, 0, 300, 300}, {20, 20, 220, 120});
  ASSERT_TRUE(layout());
  // Only a was placed for this layout, so the frame of b is gone while the nested group was still
  // shown in it.
  EXPECT_EQ(mgr->GetFrame(keyOf(b)), nullptr);
  mgr->RemoveAllShapes(nullptr);
  EXPECT_EQ(twinsIn(a), 0);
}

// Mixes 600 random commands and checks the ownership rules after each of them. The seed is fixed,
// so a failing round can be run again.
TEST_F(Groups, RandomGroupingDeletingAndLayoutsKeepOwnershipSound) {
  show(0, true);
  std::mt19937 rng(38);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Counts groups that became members of another group. The check at the end makes sure that
  // nesting really took place.
  int nested = 0;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    switch (pick(0, 10)) {
      case 0:
      case 1: {
        auto &[type, pts] = families()[pick(0, static_cast<int>(families().size()) - 1)];
        make(type, pts, {&a, &b, &c}, pick(0, 3) != 0);
        break;
      }
      case 2:
      case 3: {
        frame(a)->ClearSelection();
        for (POSITION p = frame(a)->m_objects.GetHeadPosition(); p;) {
          CGRui *t = static_cast<CGRui *>(frame(a)->m_objects.GetNext(p));
          // GetNext() has already moved `p` on, so the walk does not depend on where `t` stands
          // after it is selected.
          if (pick(0, 1)) frame(a)->Select(t, FALSE, TRUE);
        }
        // Half of the rounds ungroup the random selection and the others group it, so groups of
        // groups build up and come apart again.
        if (!pick(0, 1)) {
          mgr->UngroupSelection();
        } else if (mgr->GroupSelection()) {
          auto *g = static_cast<CGRcoreGroup *>(frame(a)->GetFirstSelected()->m_core);
          for (int i = 0; i < g->GetMemberCount(); ++i)
            if (g->GetMember(i)->GetType() == GRshapeGroup) ++nested;
        }
        break;
      }
      case 4:
        mgr->DeleteSelection(&wnd);
        break;
      case 5:
        mgr->SetSelectionSingleImage(pick(0, 1));
        break;
      case 6:
        pick(0, 1) ? mgr->RotateSelection(pick(1, 2)) : mgr->MirrorSelection(pick(1, 2));
        break;
      case 7:
        if (pick(0, 1)) {
          mgr->CopySelection();
          break;
        }
        {
          // A clone for image a holds every shape shown there, members and
          // nested groups included.
          int shown = 0;
          for (CGRcore *s : shapes()) {
            GRviewKeyList listed;
            s->GetKeys(listed);
            // A shape counts with everything below it, because a group is cloned together with its
            // members.
            if (GRlistHasKey(listed, keyOf(a))) shown += count1(s);
          }
          auto *clone = new CGRmanager;
          clone->CloneForView(mgr, keyOf(a), nullptr);
          EXPECT_EQ(count(clone->m_shapes), shown);
          clone->Release();
        }
        break;
      case 8:
        // Select, move or resize by the mouse in tile a.
        drag({pick(0, 299), pick(0, 299)}, {pick(0, 299), pick(0, 299)}, pick(0, 2) ? 0 : MK_SHIFT);
        break;
      default: {
        a.orientation = pick(0, 7);
        // The image area is square whatever the orientation, so the two image axes have different
        // zooms: 200 pixels for 100 units, and 200 for 50.
        place(a, {0, 0, 300, 300}, {20, 20, 220, 220});
        // Half of the time b loses its frame, and it gets one again in a later layout.
        if (pick(0, 1)) place(b, {300, 0, 600, 300}, {320, 20, 520, 120});
        place(c, {600, 0, 900, 300}, {620, 20, 820, 120});
        layout();
        mgr->ActivateFrameAt(&wnd, 1, 1);
        break;
      }
    }
    // Every twin in a frame list belongs to a shape of the manager's list,
    // and every shape in the list is shown in a's frame at most once.
    std::map<CGRcore *, int> listed;
    for (CGRcore *s : shapes()) {
      listed[s] = 0;
      for (GRpoint p : points(s)) {
        // Whatever the moves, resizes and rotations did, each point must still lie in the 100 x 50
        // image.
        ASSERT_TRUE(p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 50) << s->GetType();
      }
    }
    for (Display *d : {&a, &b, &c}) {
      CGRframe *f = frame(*d);
      // A display left out of the last layout has no frame to check.
      if (!f) continue;
      for (POSITION p = f->m_objects.GetHeadPosition(); p;) {
        CGRui *t = static_cast<CGRui *>(f->m_objects.GetNext(p));
        ASSERT_TRUE(listed.count(t->m_core)) << "a member's twin left in a frame";
        // Getting the same twin back shows that the shape has no second one in this frame.
        EXPECT_EQ(t->m_core->FindTwinInFrame(f), t);
      }
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(nested, 3);
  // The copies belong to no manager, so releasing the manager would leave them in the clipboard.
  GRclearClipboard();
}

}  // namespace
