// The manager driven through its mouse entry points with a recording owner
// window and observers: creation, selection, moves, resizes, cancelling,
// tools, layouts and clones.
#include <cmath>

#include "grfixture.h"

using namespace grtest;

namespace {

// Drives the manager with view coordinates through its mouse entry points, so a result can be
// checked right after the call. Tile a shows the 100 x 50 image at zoom 2 from the origin unless a
// test lays out its own: a press at (20, 20) is image point (10, 10). Models keep image
// coordinates while their twins keep the pixels of one tile, and tests compare the two. Notices
// pile up until takeNotices() empties them, so they are emptied before a step that is watched.
// Library-wide settings are put back by the test that changes them.
class Manager : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // Image 100 x 50 shown at zoom 2 in tile a.
    place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
    ASSERT_TRUE(layout());
  }
  static void expectPoint(GRpoint p, double x, double y) {
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
  }
};

TEST_F(Manager, LineDrawnByDragIsCreatedSelectedAndAnnounced) {
  mgr->SelectTool(GRshapeLine, FALSE);
  EXPECT_EQ(down(20, 20), 1);
  EXPECT_EQ(GetCapture(), view);
  EXPECT_EQ(mgr->GetDragState(), GRdragCreate);
  move(40, 30);
  move(60, 40);
  up(60, 40);
  ASSERT_EQ(shapes().size(), 1u);
  CGRcore *line = shapes()[0];
  EXPECT_EQ(line->GetType(), GRshapeLine);
  expectPoint(point(line, 0), 10, 10);
  expectPoint(point(line, 1), 30, 20);
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{GRchangeCreated, line}}));
  EXPECT_EQ(mgr->GetSelectionCount(), 1);
  EXPECT_EQ(mgr->GetTool(), GRshapeNone);  // dropped after one shape
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(line->m_pen.lopnWidth.x, 1);
  EXPECT_EQ(line->m_pen.lopnColor, RGB(255, 0, 0));
  EXPECT_GT(line->m_id, 0);
}

// A click would give two equal points, so the first is set one screen pixel, 0.5 in the image, to
// the left: a press at 20 gives 9.5 and 10. At x = 0 there is no room on the left, so it goes
// right, to 0.5.
TEST_F(Manager, ClickWithoutDragLeavesAOnePixelLine) {
  struct Row {
    int x;
    double firstX;
  } rows[] = {{20, 9.5}, {0, 0.5}};  // left unless on the tile's left edge
  for (const Row &r : rows) {
    mgr->SelectTool(GRshapeLine, FALSE);
    down(r.x, 20);
    up(r.x, 20);
    CGRcore *line = shapes().back();
    expectPoint(point(line, 0), r.firstX, 10);
    expectPoint(point(line, 1), r.x / 2.0, 10);
  }
}

TEST_F(Manager, ArrowsKeepTheirStyleHandlesAndAnchors) {
  for (int style : {0, 1, 7}) {
    GRsetArrowStyle(style);
    CGRcore *arrow = draw(GRshapeArrow, {20, 20}, {100, 60});
    auto *core = static_cast<CGRcoreArrow *>(arrow);
    // Only 1 is kept as such; 0 and the unknown 7 both end up as style 0.
    EXPECT_EQ(core->m_style, style == 1 ? 1 : 0);
    auto *t = static_cast<CGRuiArrow *>(twin(arrow, a));
    POINT h0, h1;
    t->GetHandlePoint(h0, 0);
    t->GetHandlePoint(h1, 1);
    EXPECT_EQ(h0.x, 20);
    EXPECT_EQ(h1.x, 100);
    EXPECT_EQ(h1.y, 60);
    // Handles are in view pixels, the label anchor in image points. The arrow is labelled at its
    // first point, (20, 20) / 2 = (10, 10), the plain line below at its last, (100, 60) / 2 = (50,
    // 30).
    GRpoint anchor;
    ASSERT_TRUE(arrow->GetLabelAnchor(anchor));
    expectPoint(anchor, 10, 10);
    // Changing the style moves the head and swaps the polygon slot.
    core->SetArrowStyle(1 - core->m_style);
    t->GetHandlePoint(h1, 1);
    EXPECT_EQ(h1.x, 100);
    // The handle number stays 1 while the polygon slot behind it depends on the style, 5 for style
    // 1 and 1 for style 0, so a slot must be asked for again after a style change.
    EXPECT_EQ(t->HandleSlot(1), core->m_style == 1 ? 5 : 1);
  }
  GRsetArrowStyle(0);
  GRpoint anchor;
  CGRcore *line = draw(GRshapeLine, {20, 20}, {100, 60});
  line->GetLabelAnchor(anchor);
  expectPoint(anchor, 50, 30);
}

TEST_F(Manager, ShiftAddsToTheSelectionAndAPressOnNothingClearsIt) {
  CGRcore *first = draw(GRshapeLine, {20, 20}, {60, 20});
  CGRcore *second = draw(GRshapeLine, {20, 70}, {60, 70});
  takeNotices();
  EXPECT_EQ(mgr->GetSelectionCount(), 1);
  down(40, 20);
  up(40, 20);
  down(40, 70, MK_SHIFT);
  up(40, 70, MK_SHIFT);
  CObList selected;
  mgr->GetSelectedShapes(selected);
  ASSERT_EQ(selected.GetCount(), 2);
  // Newly selected shapes go to the head of the list.
  EXPECT_EQ(selected.GetHead(), second);
  EXPECT_EQ(selected.GetTail(), first);
  // A press on a handle of one keeps both.
  down(20, 20);
  EXPECT_EQ(mgr->GetDragState(), GRdragPoint);
  up(20, 20);
  EXPECT_EQ(mgr->GetSelectionCount(), 2);
  // Nothing lies at (150, 50), so the press is not consumed, yet it still clears the selection.
  EXPECT_EQ(down(150, 50), 0);
  EXPECT_EQ(mgr->GetSelectionCount(), 0);
}

TEST_F(Manager, MovesStopOnePixelInsideTheImage) {
  CGRcore *line = draw(GRshapeLine, {20, 20}, {60, 40});
  takeNotices();
  down(40, 30);
  EXPECT_EQ(mgr->GetDragState(), GRdragMove);
  move(400, 30);
  up(400, 30);
  RECT r;
  twin(line, a)->GetRect(r);
  // The image covers pixels 0 to 199, so the shape's last pixel may sit on 199 and not on 200.
  EXPECT_EQ(r.right, 199);
  GRpoint lo, hi;
  line->GetBounds(lo, hi);
  EXPECT_LE(hi.x, 100);
  // (60 - 20) / 2 = 20: stopping at the border must shift both ends alike and not squeeze the
  // line.
  EXPECT_DOUBLE_EQ(hi.x - lo.x, 20);  // length kept
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{GRchangeChanged, line}}));
  // Left and top.
  down((r.left + r.right) / 2, 30);
  move(-500, -500);
  up(-500, -500);
  twin(line, a)->GetRect(r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
}

// At zoom 7/3 one view pixel is 3/7 of an image pixel, so rounding each shape on its own would
// change the distances between them. The rightmost line ends at 170 + 39 = 209, short of the image
// border at 220, so no clamping interferes.
TEST_F(Manager, ThreeShapesMovedAtSevenThirdsKeepTheirOffsets) {
  mgr->SetOwner(&wnd, 90, 90);
  place(a, {0, 0, 300, 300}, {10, 10, 220, 220});  // 90 pixels in 210: zoom 7/3
  ASSERT_TRUE(layout());
  std::vector<CGRcore *> made;
  for (int i = 0; i < 3; ++i)
    made.push_back(draw(GRshapeLine, {20 + 60 * i, 20 + 7 * i}, {50 + 60 * i, 80}));
  for (int i = 0; i < 3; ++i) {
    // Midpoints: inside each line's band, away from its handles.
    UINT shift = i ? MK_SHIFT : 0;
    down(35 + 60 * i, 50 + 7 * i / 2, shift);
    up(35 + 60 * i, 50 + 7 * i / 2, shift);
  }
  ASSERT_EQ(mgr->GetSelectionCount(), 3);
  std::vector<GRpoint> before;
  for (CGRcore *s : made) before.push_back(point(s, 0));
  POINT grab{35, 50};
  down(grab.x, grab.y);
  // Thirteen small steps rather than one jump, so that errors adding up from step to step would
  // show in the offsets.
  for (int step = 1; step <= 13; ++step) move(grab.x + step * 3, grab.y + step);
  up(grab.x + 39, grab.y + 13);
  for (int i = 1; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(point(made[i], 0).x - point(made[0], 0).x, before[i].x - before[0].x);
    EXPECT_DOUBLE_EQ(point(made[i], 0).y - point(made[0], 0).y, before[i].y - before[0].y);
  }
  EXPECT_NE(point(made[0], 0).x, before[0].x);
  // Every twin sits where its model is.
  for (CGRcore *s : made) {
    auto *t = static_cast<CGRuiLine *>(twin(s, a));
    for (int i = 0; i < 2; ++i) {
      // Projecting the model again must give the stored pixels exactly; a twin shifted on its own
      // would drift from its model here.
      POINT v = t->ToView(point(s, i));
      EXPECT_EQ(v.x, t->m_ends[i].x);
      EXPECT_EQ(v.y, t->m_ends[i].y);
    }
  }
}

TEST_F(Manager, EscapeInEveryDragState) {
  // Creating: the unfinished shape is deleted.
  mgr->SelectTool(GRshapeLine, FALSE);
  down(20, 20);
  move(50, 50);
  CGRcore *unfinished = shapes().back();
  EXPECT_EQ(mgr->CancelOperation(&wnd), 1);
  EXPECT_TRUE(shapes().empty());
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{GRchangeDeleted, unfinished}}));
  EXPECT_EQ(GetCapture(), nullptr);
  // Moving: back to the press point, "changed" sent.
  CGRcore *line = draw(GRshapeLine, {20, 20}, {60, 40});
  takeNotices();
  down(40, 30);
  move(90, 60);
  EXPECT_EQ(mgr->CancelOperation(&wnd), 1);
  expectPoint(point(line, 0), 10, 10);
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{GRchangeChanged, line}}));
  EXPECT_EQ(GetCapture(), nullptr);
  // Dragging a point handle: back as well.
  down(60, 40);
  EXPECT_EQ(mgr->GetDragState(), GRdragPoint);
  move(150, 90);
  // (150, 90) / 2: the model follows the mouse during the drag, so cancelling has to restore the
  // old point (30, 20).
  expectPoint(point(line, 1), 75, 45);
  mgr->CancelOperation(&wnd);
  expectPoint(point(line, 1), 30, 20);
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  // Idle: the selection is cleared; then nothing is left to cancel.
  EXPECT_EQ(mgr->CancelOperation(&wnd), 1);
  EXPECT_EQ(mgr->CancelOperation(&wnd), 0);
}

TEST_F(Manager, AShapeRemovedDuringItsDragEndsTheDragOnly) {
  CGRcore *line = draw(GRshapeLine, {20, 20}, {60, 40});
  CGRcore *other = draw(GRshapeLine, {120, 20}, {160, 40});
  down(40, 30);
  move(50, 35);
  ASSERT_EQ(mgr->GetDragState(), GRdragMove);
  takeNotices();
  mgr->RemoveShape(line);
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{GRchangeDeleted, line}}));
  // The button comes up with no drag left; the other line must stay at (120, 20) / 2 = (60, 10).
  up(50, 35);
  expectPoint(point(other, 0), 60, 10);  // nothing else moved
  EXPECT_EQ(shapes().size(), 1u);
}

TEST_F(Manager, DeleteKeyDeletesTheSelection) {
  CGRcore *line = draw(GRshapeLine, {20, 20}, {60, 40});
  takeNotices();
  EXPECT_EQ(mgr->DeleteSelection(&wnd), 1);
  EXPECT_TRUE(shapes().empty());
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{GRchangeDeleted, line}}));
  EXPECT_EQ(mgr->DeleteSelection(&wnd), 0);
}

TEST_F(Manager, DoubleClickAndRightButton) {
  draw(GRshapeLine, {20, 20}, {60, 40});
  // Lines have no editor.
  EXPECT_EQ(mgr->OnLButtonDblClk(&wnd, 0, 40, 30), 1);  // the one selected twin is offered it
  // With no drag running, cancelling clears the selection, so the next double click finds no twin
  // to take it.
  mgr->CancelOperation(&wnd);
  EXPECT_EQ(mgr->OnLButtonDblClk(&wnd, 0, 40, 30), 0);
  EXPECT_EQ(mgr->OnRButtonUp(&wnd, 0, 40, 30), 0);
  // During creation the right button is swallowed; a line goes on until the
  // left button comes up.
  mgr->SelectTool(GRshapeLine, FALSE);
  down(100, 20);
  EXPECT_EQ(mgr->OnRButtonUp(&wnd, MK_LBUTTON, 120, 30), 1);
  EXPECT_EQ(mgr->OnRButtonUp(&wnd, 0, 120, 30), 1);
  EXPECT_EQ(mgr->GetDragState(), GRdragCreate);
  up(120, 30);
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
}

TEST_F(Manager, ToolsToggleAndSwitchMouseEditingBackOn) {
  mgr->SelectTool(GRshapeLine, FALSE);
  GRsetMouseDisabled(TRUE);
  // TRUE makes a second choice of the same tool drop it, and dropping leaves mouse editing off;
  // choosing the arrow afterwards switches it back on.
  mgr->SelectTool(GRshapeLine, TRUE);
  EXPECT_EQ(mgr->GetTool(), GRshapeNone);
  EXPECT_TRUE(GRgetMouseDisabled());
  mgr->SelectTool(GRshapeArrow, TRUE);
  EXPECT_EQ(mgr->GetTool(), GRshapeArrow);
  EXPECT_FALSE(GRgetMouseDisabled());
  // Mouse editing off: nothing is consumed and no frame stays active.
  GRsetMouseDisabled(TRUE);
  EXPECT_EQ(down(20, 20), 0);
  EXPECT_EQ(mgr->GetActiveFrame(), nullptr);
  GRsetMouseDisabled(FALSE);
  // The drop-tool flag off keeps the tool.
  GRsetDropToolAfterShape(FALSE);
  draw(GRshapeArrow, {20, 20}, {60, 40});
  EXPECT_EQ(mgr->GetTool(), GRshapeArrow);
  GRsetDropToolAfterShape(TRUE);
  // Unknown tools and presses outside the image make nothing.
  mgr->SelectTool(GRshapeNoShape, FALSE);
  EXPECT_EQ(down(20, 20), 0);
  EXPECT_EQ(shapes().size(), 1u);
}

TEST_F(Manager, MeasurementToolsAndCreationForAllImages) {
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  place(b, {200, 0, 400, 100}, {200, 0, 400, 100});
  ASSERT_TRUE(layout());
  // A plain tool follows the global setting, a measuring tool its own argument: in the third row
  // the global TRUE is ignored, and in the fourth measureAll alone puts a twin into b.
  struct Row {
    BOOL forAll;
    bool measure;
    BOOL measureAll;
    bool inB;
  } rows[] = {
      {FALSE, false, FALSE, false},
      {TRUE, false, FALSE, true},
      {TRUE, true, FALSE, false},
      {FALSE, true, TRUE, true},
  };
  for (const Row &r : rows) {
    GRsetCreateForAllImages(r.forAll);
    // Lives for one row, so a measured line is removed below before its observer goes out of
    // scope.
    Observer observer;
    observer.kind = 4;
    if (r.measure) {
      mgr->SelectMeasureTool(GRshapeLine, &observer, r.measureAll);
      EXPECT_EQ(mgr->GetPendingMeasureKind(), 4);
    } else {
      mgr->SelectTool(GRshapeLine, FALSE);
    }
    drag({20, 20}, {60, 40});
    CGRcore *line = shapes().back();
    EXPECT_NE(twin(line, a), nullptr);
    EXPECT_EQ(twin(line, b) != nullptr, r.inB) << r.forAll << r.measure;
    EXPECT_EQ(mgr->GetTool(), GRshapeNone);
    EXPECT_EQ(mgr->GetPendingMeasureKind(), 0);
    if (r.measure) {
      EXPECT_EQ(observer.attached, 1);
      EXPECT_EQ(line->GetObserver(), &observer);
      EXPECT_EQ(mgr->CountShapesWithMeasureKind(4), 1);
      // Selected, then geometry steps, then "created".
      ASSERT_FALSE(observer.events.empty());
      EXPECT_EQ(observer.events.back(), GReventCreated);
      mgr->RemoveShape(line);
      EXPECT_EQ(observer.gone, std::vector<CGRcore *>{line});
    }
  }
  GRsetCreateForAllImages(FALSE);
  // A waiting observer is released by the next tool selection.
  Observer waiting;
  mgr->SelectMeasureTool(GRshapeLine, &waiting, FALSE);
  mgr->SelectTool(GRshapeArrow, FALSE);
  EXPECT_EQ(waiting.released, 1);
  auto *dropped = new Observer;
  mgr->SelectMeasureTool(GRshapeLine, dropped, FALSE);
  mgr->DropPendingMeasure(TRUE);
  EXPECT_EQ(mgr->GetTool(), GRshapeNone);
}

TEST_F(Manager, AllImagesShapesFollowTheViewKeys) {
  GRsetCreateForAllImages(TRUE);
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  ASSERT_TRUE(layout());
  CGRcore *line = draw(GRshapeLine, {20, 20}, {60, 40});
  Observer observer;
  line->SetObserver(&observer);
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  place(b, {200, 0, 400, 100}, {200, 0, 400, 100});
  ASSERT_TRUE(layout());
  EXPECT_EQ(twin(line, b), nullptr);  // an observed shape is not free
  line->ClearObserver();
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  place(b, {200, 0, 400, 100}, {200, 0, 400, 100});
  ASSERT_TRUE(layout());
  CGRui *inB = twin(line, b);
  ASSERT_NE(inB, nullptr);
  EXPECT_EQ(static_cast<CGRuiLine *>(inB)->m_ends[0].x, 220);
  EXPECT_EQ(line->SetAllImages(FALSE), TRUE);
  GRsetCreateForAllImages(FALSE);
}

TEST_F(Manager, LayoutUpdatesTurnFramesAndEndCreations) {
  CGRcore *line = draw(GRshapeLine, {20, 20}, {60, 40});
  Observer observer;
  // Set after drawing, so that the recorded events come from the layout alone.
  line->SetObserver(&observer);
  a.orientation = 1;  // mirrored left-right
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  ASSERT_TRUE(layout());
  // The drawn line was still selected; it is deselected before its new geometry is reported.
  EXPECT_EQ(observer.events, (std::vector<int>{GReventDeselected, GReventGeometry}));
  EXPECT_EQ(mgr->GetActiveFrame(), nullptr);
  auto *t = static_cast<CGRuiLine *>(twin(line, a));
  RECT update{0, 0, 400, 300};
  CClientDC dc(&wnd);
  mgr->DrawFrames(&dc, update);  // re-syncs the turned frame
  EXPECT_EQ(t->m_ends[0].x, 180);
  EXPECT_EQ(t->m_ends[1].x, 140);
  // A layout change in the middle of a creation deletes the unfinished shape.
  takeNotices();
  mgr->SelectTool(GRshapeLine, FALSE);
  down(100, 20);
  move(120, 30);
  CGRcore *unfinished = shapes().back();
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  ASSERT_TRUE(layout());
  EXPECT_EQ(shapes().size(), 1u);
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{GRchangeDeleted, unfinished}}));
  EXPECT_EQ(GetCapture(), nullptr);
  // The line outlives this function's observer, so the pointer to it is dropped first.
  line->ClearObserver();
}

TEST_F(Manager, ClonesForAViewKeepOnlyThatImagesShapes) {
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  place(b, {200, 0, 400, 100}, {200, 0, 400, 100});
  ASSERT_TRUE(layout());
  GRsetArrowStyle(1);
  CGRcore *arrow = draw(GRshapeArrow, {20, 20}, {60, 40});
  // Put back before cloning, so the copy can only have style 1 from the arrow itself and not from
  // the current setting.
  GRsetArrowStyle(0);
  draw(GRshapeLine, {220, 20}, {260, 40});
  auto *clone = new CGRmanager;
  EXPECT_EQ(clone->CloneForView(mgr, keyOf(a), nullptr), 1);
  ASSERT_EQ(clone->m_shapes.GetCount(), 1);
  auto *copy = static_cast<CGRcoreArrow *>(clone->m_shapes.GetHead());
  EXPECT_EQ(copy->GetType(), GRshapeArrow);
  EXPECT_EQ(copy->m_style, 1);
  EXPECT_NE(copy->m_id, arrow->m_id);
  expectPoint(copy->m_points[1], 30, 20);
  EXPECT_EQ(clone->GetOwner(), view);
  EXPECT_EQ(clone->m_imageWidth, 100);
  clone->Release();
  auto *empty = new CGRmanager;
  empty->CloneForView(mgr, keyOf(c), nullptr);
  EXPECT_TRUE(empty->m_shapes.IsEmpty());
  empty->Release();
}

TEST_F(Manager, ProgramShapesAndGuards) {
  GRviewKeyList none;
  // Creation refuses an empty key list, a coordinate that is not a number and an unknown shape
  // type, each with a null result.
  EXPECT_EQ(mgr->CreateShape(GRshapeLine, none, TRUE, FALSE, 1, 1), nullptr);
  GRviewKeyList own;
  own.AddTail(keyOf(a));
  EXPECT_EQ(mgr->CreateShape(GRshapeLine, own, TRUE, FALSE, std::nan(""), 1), nullptr);
  EXPECT_EQ(mgr->CreateShape(GRshapeNoShape, own, TRUE, FALSE, 1, 1), nullptr);
  CGRcore *placed = mgr->CreateShape(GRshapeLine, own, FALSE, FALSE, 10, 10);
  ASSERT_NE(placed, nullptr);
  GRpoint end{30, 20};
  placed->SetPoint(1, end);
  EXPECT_TRUE(placed->IsProgrammatic());
  EXPECT_TRUE(takeNotices().empty());
  // Never picked by the mouse.
  EXPECT_EQ(down(40, 30), 0);
  EXPECT_EQ(mgr->GetSelectionCount(), 0);
  // Setters refuse non-finite values and negative indices.
  GRpoint bad{std::nan(""), 1};
  placed->SetPoint(0, bad);
  placed->MoveBy(bad);
  GRpoint negative{5, 5};
  placed->SetPoint(-1, negative);
  expectPoint(point(placed, 0), 10, 10);
  GRpoint untouched{-7, -7};
  int w = -1, h = -1;
  placed->GetPoint(2, untouched, w, h);
  expectPoint(untouched, -7, -7);
  // Removing a shape that is not listed does nothing.
  CGRcoreLine stray;
  // stray lives on the stack, so the manager has to find a shape in its own list before it deletes
  // anything.
  mgr->RemoveShape(&stray);
  EXPECT_TRUE(takeNotices().empty());
  // Without an image size the frames make nothing and consume nothing.
  auto *bare = new CGRmanager;
  GRplacementMap p;
  p[keyOf(a)] = GRframeGeometry{{0, 0, 200, 100}, {0, 0, 200, 100}};
  bare->UpdateFrames(p);
  bare->SelectTool(GRshapeLine, FALSE);
  EXPECT_EQ(bare->OnLButtonDown(&wnd, MK_LBUTTON, 20, 20), 0);
  EXPECT_TRUE(bare->m_shapes.IsEmpty());
  bare->Release();
}

TEST_F(Manager, LineGeometryClampsMovesScalesAndTurns) {
  GRviewKeyList own;
  own.AddTail(keyOf(a));
  auto *line = static_cast<CGRcoreLine *>(mgr->CreateShape(GRshapeLine, own, FALSE, TRUE, 90, 10));
  GRpoint far{150, -4};
  line->SetPoint(1, far);
  expectPoint(far, 100, 0);  // clamped and written back
  line->m_points[1] = {95, 20};
  GRpoint d{10, -15};
  // From (90, 10) and (95, 20): x may grow only by 5 before 95 reaches 100, and y may fall only by
  // 10 before 10 reaches 0. Both points shift by that, and d hands the real shift back to the
  // caller.
  line->MoveBy(d);  // pushed back: outermost point on the border
  expectPoint(line->m_points[0], 95, 0);
  expectPoint(line->m_points[1], 100, 10);
  expectPoint(d, 5, -10);
  // Factor 0 leaves x alone; factor 2 about the origin takes y from 10 to 20.
  line->Scale({0, 0}, 0, 2);
  expectPoint(line->m_points[0], 95, 0);
  expectPoint(line->m_points[1], 100, 20);
  line->m_points[0] = {40, 20};
  line->m_points[1] = {60, 30};
  // Rotating about the centre (50, 25): fits.
  EXPECT_TRUE(line->RotateAboutCentre(GRrotateLeft));
  expectPoint(line->m_points[0], 45, 35);
  expectPoint(line->m_points[1], 55, 15);
  EXPECT_TRUE(line->MirrorAboutCentre(GRmirrorLeftRight));
  expectPoint(line->m_points[0], 55, 35);
  // Too long to stand upright in a 50-pixel-high image.
  line->m_points[0] = {10, 20};
  line->m_points[1] = {90, 20};
  // Upright, the line of length 80 would need more than the height of 50; the turn is refused and
  // the points stay as they were.
  EXPECT_FALSE(line->RotateAboutCentre(GRrotateRight));
  expectPoint(line->m_points[0], 10, 20);
  // A line has just two points, so adding one replaces the last and the count stays 2.
  EXPECT_TRUE(line->AddPoint({70, 5}));
  expectPoint(line->m_points[1], 70, 5);
  EXPECT_EQ(line->GetPointCount(), 2);
}

// Handles run clockwise from the top-left corner: even numbers are corners, odd ones edges, with 1
// on top, 3 right, 5 at the bottom and 7 left. A handle dragged past the opposite edge takes the
// number of the one it now stands for: top-left 0 at (35, 15) has crossed only the right edge at
// 30 and becomes top-right 2.
TEST(Tracker, HandlesCrossingTheOppositeEdgeSwitch) {
  struct Row {
    int handle, x, y, expect;
  } rows[] = {
      {0, 35, 15, 2},  // rect (10,10)-(30,20): past the right edge, above the bottom
      {0, 35, 25, 4}, {0, 15, 25, 6}, {0, 30, 20, 0},  // on the opposite lines: kept
      {2, 5, 15, 0},  {2, 5, 25, 6},  {2, 25, 25, 4}, {4, 5, 25, 6}, {4, 25, 5, 2}, {4, 5, 5, 0},
      {6, 35, 15, 4}, {6, 15, 5, 0},  {1, 20, 25, 5}, {5, 20, 5, 1}, {3, 5, 15, 7}, {7, 35, 15, 3},
  };
  for (const Row &r : rows) {
    CGRtracker t;
    t.m_rect.SetRect(10, 10, 30, 20);
    EXPECT_EQ(t.MoveHandle(r.handle, r.x, r.y), r.expect) << r.handle << " " << r.x << "," << r.y;
    // Whatever was crossed, the rectangle stays ordered, so callers need not normalize it.
    EXPECT_LE(t.m_rect.left, t.m_rect.right);
    EXPECT_LE(t.m_rect.top, t.m_rect.bottom);
  }
  CGRtracker t;
  t.m_rect.SetRect(10, 10, 30, 20);
  int kind = -1;
  EXPECT_EQ(t.HitTest(10, 15, &kind), GRhit);
  EXPECT_EQ(kind, GRkindHorizontal);
  EXPECT_EQ(t.HitTest(20, 15, &kind), 0);
}

// A base twin resizing through its bounds handles.
class BoxCore : public CGRcoreLine {};
// A minimal twin that relies on the base class for resizing through the tracker and adds only the
// projection of its model.
class BoxTwin : public CGRui {
 public:
  void SyncFromCore(BOOL) override {
    auto *line = static_cast<CGRcoreLine *>(m_core);
    POINT p = ToView(line->m_points[0]), q = ToView(line->m_points[1]);
    m_tracker.m_rect.SetRect(p.x, p.y, q.x, q.y);
    // A mirrored or turned tile can swap left with right or top with bottom.
    m_tracker.m_rect.NormalizeRect();
  }
};

TEST_F(Manager, BoundsHandleResizesAcrossTheOppositeHandle) {
  for (int orientation : {0, 3}) {
    a.orientation = orientation;
    place(a, {0, 0, 200, 200}, {0, 0, 200, 200});
    ASSERT_TRUE(layout());
    mgr->SetOwner(&wnd, 100, 100);
    BoxCore core;
    core.m_manager = mgr;
    core.m_points[0] = {20, 20};
    core.m_points[1] = {40, 30};
    // Declared after the core and so destroyed before it; the twin points to the core and to its
    // pen.
    BoxTwin t;
    CGRframe *f = frame(a);
    ASSERT_TRUE(t.Attach(&core, f, &core.m_pen, nullptr));
    RECT before = t.m_tracker.m_rect;
    // The top edge handle dragged below the bottom: continues as the bottom one.
    POINT top;
    t.m_tracker.GetHandlePoint(top, 1);
    // Top handle 1 passes the bottom edge and comes back as bottom handle 5; the old bottom
    // becomes the new top.
    EXPECT_EQ(t.MoveHandle(1, top.x, before.bottom + 20), 5) << orientation;
    EXPECT_EQ(t.m_tracker.m_rect.left, before.left) << orientation;  // width untouched
    EXPECT_EQ(t.m_tracker.m_rect.right, before.right) << orientation;
    EXPECT_EQ(t.m_tracker.m_rect.top, before.bottom) << orientation;
    EXPECT_EQ(t.m_tracker.m_rect.bottom, before.bottom + 20) << orientation;
    // These objects live on the stack; the links are cut so that their destruction does not reach
    // the frame or the manager.
    t.m_frame = nullptr;
    t.m_core = nullptr;
    core.m_manager = nullptr;
    a.orientation = 0;
  }
}

// An observer that removes another shape when its own goes.
TEST_F(Manager, ShapeRemovingObserversThroughEveryDeletingPath) {
  enum Path { RemoveOne, RemoveAll, DeleteSelected, CancelCreation, Destruction, ClearedClipboard };
  // Each path deletes the watched shape, and its observer then removes a second one from inside
  // that call, so a deleting loop that kept a pointer to the next shape would read a freed one.
  for (Path path : {RemoveOne, RemoveAll, DeleteSelected, CancelCreation, Destruction}) {
    CGRcore *victim = draw(GRshapeLine, {100, 20}, {150, 40});
    CGRcore *third = draw(GRshapeLine, {100, 60}, {150, 80});
    Observer observer;
    CGRmanager *m = mgr;
    // In the Destruction path this calls back into a manager that is already being torn down.
    observer.onGone = [m, victim](CGRcore *) { m->RemoveShape(victim); };
    CGRcore *watched = nullptr;
    if (path == CancelCreation) {
      mgr->SelectMeasureTool(GRshapeLine, &observer, FALSE);
      down(20, 20);
      move(40, 40);
      watched = shapes().back();
    } else {
      watched = draw(GRshapeLine, {20, 20}, {60, 40});
      watched->SetObserver(&observer);
    }
    switch (path) {
      case RemoveOne:
        mgr->RemoveShape(watched);
        break;
      case RemoveAll:
        mgr->RemoveAllShapes(&wnd);
        break;
      case DeleteSelected:
        // The watched line is still selected from its drawing; shift adds the other two, each
        // pressed at its middle.
        down(125, 30, MK_SHIFT);
        up(125, 30, MK_SHIFT);
        down(125, 70, MK_SHIFT);
        up(125, 70, MK_SHIFT);
        EXPECT_EQ(mgr->GetSelectionCount(), 3);
        mgr->DeleteSelection(&wnd);
        break;
      case CancelCreation:
        mgr->CancelOperation(&wnd);
        break;
      case Destruction:
        mgr->Release();
        mgr = new CGRmanager;
        mgr->SetOwner(&wnd, 100, 50);
        place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
        layout();
        break;
      default:
        break;
    }
    EXPECT_EQ(observer.gone.size(), 1u) << path;
    for (CGRcore *s : shapes()) EXPECT_TRUE(s != victim && s != watched) << path;
    // In the other paths the third line must survive; these three delete it as well.
    if (path != RemoveAll && path != DeleteSelected && path != Destruction) {
      EXPECT_EQ(shapes().size(), 1u) << path;
      mgr->RemoveShape(third);
    }
    mgr->RemoveAllShapes(nullptr);
    takeNotices();
  }
  // The clipboard too.
  auto *copy = new CGRcoreLine;
  Observer observer;
  auto *other = new CGRcoreLine;
  // The list is searched first, so other is deleted by whichever side reaches it first and not
  // twice.
  observer.onGone = [other](CGRcore *) {
    CObList &clip = GRshapeClipboard();
    if (POSITION p = clip.Find(other)) {
      clip.RemoveAt(p);
      delete other;
    }
  };
  copy->SetObserver(&observer);
  // copy sits ahead of other, so a clearing loop that starts at the head would find its next entry
  // gone after the first deletion.
  GRshapeClipboard().AddTail(copy);
  GRshapeClipboard().AddTail(other);
  GRclearClipboard();
  EXPECT_TRUE(GRshapeClipboard().IsEmpty());
}

TEST_F(Manager, RandomMouseSequencesKeepModelsInTheImage) {
  randomMouse(3535, 1500, {GRshapeLine, GRshapeArrow}, [&](int round) {
    // A failed ASSERT leaves only this callback, not randomMouse(); the message carries the round
    // and the bounds.
    for (CGRcore *s : shapes()) {
      GRpoint lo, hi;
      s->GetBounds(lo, hi);
      ASSERT_TRUE(lo.x >= 0 && lo.y >= 0 && hi.x <= 100 && hi.y <= 50)
          << round << ": " << lo.x << "," << lo.y << " " << hi.x << "," << hi.y;
    }
  });
}

}  // namespace
