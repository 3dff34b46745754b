// Text boxes: resizing by every handle, fitting into the tile, the hit codes,
// fitted boxes measured back the way they are drawn, and the zoom-independent
// box size.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/GRtext.h"
#include "grfixture.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/gdi/userdraw.h"

using namespace grtest;

namespace {

// Image 100 x 50 shown at zoom 2 filling the tile (0, 0, 200, 100).
class TextBoxes : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    InitCommonControls();  // the edit control's class
    place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
    ASSERT_TRUE(layout());
  }
  void TearDown() override {
    harness::pump();
    GraphicsTest::TearDown();
  }
  // A text box at window (x, y) of w x h window pixels.
  CGRcoreText *box(int x, int y, int w, int h, BOOL byUser = TRUE, const char *text = "") {
    GRviewKeyList k;
    k.AddTail(keyOf(a));
    auto *t = static_cast<CGRcoreText *>(
        mgr->CreateShape(GRshapeText, k, FALSE, byUser, x / 2.0, y / 2.0));
    t->m_boxWidth = w;
    t->m_boxHeight = h;
    t->SetText(text);
    t->RedrawOtherTwins(nullptr);
    return t;
  }
  CGRuiText *twinOf(CGRcore *s) { return static_cast<CGRuiText *>(twin(s, a)); }
  // The frame's shapes drawn on the screen, as a paint draws them.
  void paint() {
    HDC dc = GetDC(nullptr);
    CDC cdc;
    cdc.Attach(dc);
    frame(a)->DrawObjects(&cdc, CRect(0, 0, 0, 0));
    cdc.Detach();
    ReleaseDC(nullptr, dc);
  }
  CRect bounds(CGRcore *s) { return twinOf(s)->m_tracker.m_rect; }
  // The size the screen gives the text's lines in the twin's font.
  CSize screenExtent(CGRuiText *t, const char *line) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, t->m_font.m_hObject);
    SIZE s{};
    GetTextExtentPoint32A(dc, line, static_cast<int>(strlen(line)), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s;
  }
};

TEST_F(TextBoxes, EveryHandleResizesTheBoxAndCrossesToTheMirroredHandle) {
  // Bounds (40, 20, 80, 40): box 40 x 20 at the anchor (40, 20).
  struct Row {
    int handle, x, y;
    RECT expected;
    int next;
  };
  const Row rows[] = {
      {0, 30, 10, {30, 10, 80, 40}, 0},   {0, 90, 30, {80, 30, 90, 40}, 2},
      {0, 60, 50, {60, 40, 80, 50}, 6},   {0, 90, 50, {80, 40, 90, 50}, 4},
      {1, 60, 10, {40, 10, 80, 40}, 1},   {1, 60, 50, {40, 40, 80, 50}, 5},
      {2, 90, 10, {40, 10, 90, 40}, 2},   {2, 30, 10, {30, 10, 40, 40}, 0},
      {2, 90, 50, {40, 40, 90, 50}, 4},   {2, 30, 50, {30, 40, 40, 50}, 6},
      {3, 100, 0, {40, 20, 100, 40}, 3},  {3, 20, 0, {20, 20, 40, 40}, 7},
      {4, 100, 60, {40, 20, 100, 60}, 4}, {4, 20, 60, {20, 20, 40, 60}, 6},
      {4, 100, 10, {40, 10, 100, 20}, 2}, {4, 20, 10, {20, 10, 40, 20}, 0},
      {5, 0, 60, {40, 20, 80, 60}, 5},    {5, 0, 10, {40, 10, 80, 20}, 1},
      {6, 20, 60, {20, 20, 80, 60}, 6},   {6, 100, 60, {80, 20, 100, 60}, 4},
      {6, 20, 10, {20, 10, 80, 20}, 0},   {6, 100, 10, {80, 10, 100, 20}, 2},
      {7, 20, 0, {20, 20, 80, 40}, 7},    {7, 100, 0, {80, 20, 100, 40}, 3},
      {9, 50, 30, {50, 30, 90, 50}, 9},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "handle " << r.handle << " to " << r.x << "," << r.y);
    CGRcoreText *t = box(40, 20, 40, 20);
    ASSERT_EQ(bounds(t), CRect(40, 20, 80, 40));
    EXPECT_EQ(twinOf(t)->MoveHandle(r.handle, r.x, r.y), r.next);
    EXPECT_EQ(bounds(t), CRect(r.expected));
    // The model holds the new anchor (image pixels) and the window size.
    EXPECT_DOUBLE_EQ(t->m_point.x, r.expected.left / 2.0);
    EXPECT_DOUBLE_EQ(t->m_point.y, r.expected.top / 2.0);
    EXPECT_EQ(t->m_boxWidth, r.expected.right - r.expected.left);
    EXPECT_EQ(t->m_boxHeight, r.expected.bottom - r.expected.top);
    mgr->RemoveShape(t);
  }
}

TEST_F(TextBoxes, ABoxHandleDraggedWithTheMouseResizesIt) {
  CGRcoreText *t = box(40, 20, 40, 20);
  down(60, 30);  // selects it
  up(60, 30);
  takeNotices();
  down(80, 40);  // bottom-right handle
  EXPECT_EQ(mgr->GetDragState(), GRdragDiagonalDown);
  move(100, 60);
  up(100, 60);
  EXPECT_EQ(bounds(t), CRect(40, 20, 100, 60));
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{2, t}}));
}

TEST_F(TextBoxes, FitBoxOpensPullsBackAndEnlarges) {
  const int fh = std::abs(GRtextHeight(GRsettings().CurrentTextSize()));
  struct Row {
    const char *what;
    RECT start;  // window, anchor and size
    BOOL result;
    RECT expected;
  };
  const Row rows[] = {
      {"inside: left alone", {40, 20, 80, 40}, FALSE, {40, 20, 80, 40}},
      {"zero width opened leftwards", {60, 40, 60, 60}, TRUE, {60 - 3 * fh, 40, 60, 60}},
      {"zero width at the tile's left opened rightwards",
       {10, 40, 10, 60},
       TRUE,
       {10, 40, 10 + 3 * fh, 60}},
      {"zero height opened upwards", {40, 60, 80, 60}, TRUE, {40, 60 - fh, 80, 60}},
      {"zero height at the tile's top opened downwards", {40, 4, 80, 4}, TRUE, {40, 4, 80, 4 + fh}},
      {"past the bottom-right corner pulled back", {150, 80, 250, 120}, TRUE, {150, 80, 199, 99}},
      {"pulled back below 10 x 6, enlarged", {196, 96, 216, 106}, TRUE, {184, 88, 199, 99}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    CRect s(r.start);
    CGRcoreText *t = box(s.left, s.top, s.Width(), s.Height());
    EXPECT_EQ(twinOf(t)->FitBox(), r.result);
    EXPECT_EQ(bounds(t), CRect(r.expected));
    EXPECT_EQ(t->m_boxWidth, bounds(t).Width());
    mgr->RemoveShape(t);
  }
}

TEST_F(TextBoxes, FittedBoxesAreKeptInsideTheTile) {
  struct Row {
    POINT anchor;
    bool keep;
  };
  for (const Row &r : {Row{{20, 20}, true}, Row{{190, 90}, true}, Row{{190, 90}, false}}) {
    SCOPED_TRACE(testing::Message() << r.anchor.x << "," << r.anchor.y << " keep " << r.keep);
    CGRcoreText *t = box(r.anchor.x, r.anchor.y, 0, 0, FALSE);
    t->SetTextFlags(GRtextFit | (r.keep ? GRtextKeepInside : 0));
    t->SetText("Mean 12.5");
    t->RedrawOtherTwins(nullptr);
    CSize size = screenExtent(twinOf(t), "Mean 12.5");
    EXPECT_EQ(t->m_boxWidth, size.cx);
    EXPECT_EQ(t->m_boxHeight, size.cy);
    CRect b = bounds(t);
    EXPECT_EQ(b.Size(), size);
    if (!r.keep) {
      EXPECT_EQ(b.TopLeft(), CPoint(r.anchor));
    } else if (r.anchor.x == 20) {  // half a handle right and down of the anchor
      EXPECT_EQ(b.TopLeft(), CPoint(r.anchor.x + 3, r.anchor.y + 3));
    } else {  // its bottom-right corner on the tile's last pixel
      EXPECT_EQ(b.BottomRight(), CPoint(199, 99));
    }
    mgr->RemoveShape(t);
  }
}

// Labels of the program that would overprint one another, or the view's
// calliper, move to free places inside the tile; boxes drawn by the user
// and labels without the keep-inside flag are left where they are put.
TEST_F(TextBoxes, LabelsKeepClearOfEachOtherAndOfTheCalliper) {
  const char kText[] = "Mean: -149.0";
  auto label = [&](int x, int y) {
    CGRcoreText *t = box(x, y, 0, 0, FALSE, kText);
    t->SetTextFlags(GRtextFit | GRtextKeepInside);
    t->RedrawOtherTwins(nullptr);
    return t;
  };
  const CRect tile(0, 0, 200, 100);
  auto expectApartInside = [&](const std::vector<CGRcoreText *> &labels, const CRect &calliper) {
    for (size_t i = 0; i < labels.size(); ++i) {
      const CRect r = bounds(labels[i]);
      CRect meet;
      EXPECT_EQ(meet.IntersectRect(&tile, &r) ? meet : CRect(), r) << "label " << i;
      EXPECT_FALSE(meet.IntersectRect(&r, &calliper)) << "label " << i << " on the calliper";
      for (size_t j = i + 1; j < labels.size(); ++j) {
        const CRect o = bounds(labels[j]);
        EXPECT_FALSE(meet.IntersectRect(&r, &o)) << "labels " << i << " and " << j;
      }
    }
  };
  // Two at one anchor, one near the tile's corner: each where none other is.
  std::vector<CGRcoreText *> labels = {label(60, 20), label(60, 20), label(190, 90)};
  expectApartInside(labels, CRect());
  // The first keeps its place: the others moved for it.
  EXPECT_EQ(bounds(labels[0]).TopLeft(), CPoint(60 + 3, 20 + 3));
  // The calliper along the right edge: the frame lays its labels out again.
  const CRect calliper(176, 0, 200, 100);
  frame(a)->SetKeepClear({calliper});
  paint();
  expectApartInside(labels, calliper);
  // A user's box is not a label: it stays on the others.
  CGRcoreText *user = box(63, 23, 40, 20);
  EXPECT_EQ(bounds(user), CRect(63, 23, 103, 43));
  for (CGRcoreText *t : labels) mgr->RemoveShape(t);
  mgr->RemoveShape(user);
}

// A label keeps clear of what another shape draws, its outline and its
// handle squares, not of the area it encloses, also of a shape the user
// draws across it later; the shape a label belongs to (the same observer)
// is the one it is placed beside.
TEST_F(TextBoxes, LabelsKeepClearOfOtherShapesOutlinesAndHandles) {
  const CRect tile(0, 0, 200, 100);
  // The ellipse's outline, sampled, and its eight handle squares.
  auto drawnBy = [&](CGRcore *ellipse) {
    const CRect outer = twin(ellipse, a)->m_tracker.m_rect;
    std::vector<CRect> drawn;
    const double cx = (outer.left + outer.right - 1) / 2.0,
                 cy = (outer.top + outer.bottom - 1) / 2.0;
    const double rx = (outer.Width() - 1) / 2.0, ry = (outer.Height() - 1) / 2.0;
    constexpr int kSteps = 720;
    for (int k = 0; k < kSteps; ++k) {
      const double t = 2 * M_PI * k / kSteps;
      const int x = int(std::lround(cx + rx * std::cos(t))),
                y = int(std::lround(cy + ry * std::sin(t)));
      drawn.emplace_back(x, y, x + 1, y + 1);
    }
    for (int i = 0; i < CGRtracker::HandleCount; ++i) {
      POINT p;
      drawn.push_back(GRhandleRect(twin(ellipse, a)->GetHandlePoint(p, i)));
    }
    return drawn;
  };
  Observer own;
  enum Order { kShapeFirst, kOwnShapeFirst, kLabelFirst };
  for (Order order : {kShapeFirst, kOwnShapeFirst, kLabelFirst}) {
    SCOPED_TRACE(order);
    // Window (20, 20)-(80, 80): the label's first place, inside it, crosses
    // its right edge.
    CGRcore *ellipse = nullptr;
    if (order != kLabelFirst) {
      ellipse = makeShape(GRshapeEllipse, {{10, 10}, {40, 40}}, {&a});
      ellipse->SetObserver(order == kOwnShapeFirst ? &own : nullptr);
    }
    CGRcoreText *t = box(50, 50, 0, 0, FALSE, "Mean: -149.0");
    t->SetObserver(&own);
    t->SetTextFlags(GRtextFit | GRtextKeepInside);
    t->RedrawOtherTwins(nullptr);
    if (order == kLabelFirst) {
      EXPECT_EQ(bounds(t).TopLeft(), CPoint(50 + 3, 50 + 3));
      ellipse = draw(GRshapeEllipse, {20, 20}, {80, 80});
      paint();
    }
    ASSERT_NE(ellipse, nullptr);
    EXPECT_EQ(twin(ellipse, a)->m_tracker.m_rect, CRect(20, 20, 80, 80));
    const CRect b = bounds(t);
    CRect meet;
    EXPECT_EQ(meet.IntersectRect(&tile, &b) ? meet : CRect(), b);
    if (order == kOwnShapeFirst) {
      EXPECT_EQ(b.TopLeft(), CPoint(50 + 3, 50 + 3));
    } else {
      const std::vector<CRect> drawn = drawnBy(ellipse);
      const bool across = std::any_of(drawn.begin(), drawn.end(), [&](const CRect &d) {
        CRect on;
        return on.IntersectRect(&b, &d) != FALSE;
      });
      EXPECT_FALSE(across) << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    }
    t->ClearObserver();
    ellipse->ClearObserver();
    mgr->RemoveShape(t);
    mgr->RemoveShape(ellipse);
  }
}

// A label whose neighbourhood is crowded (other shapes' outlines across
// the columns beside and around its place) finds the free room elsewhere
// in its tile; in a tile with no place clear of every shape it still keeps
// clear of the other labels.
TEST_F(TextBoxes, ACrowdedLabelFindsTheFreeRoomOfItsTile) {
  const char kText[] = "Mean: -149.0";
  // The rectangles' edges and handle squares, as they are drawn.
  auto drawnBy = [&](CGRcore *rectangle) {
    const CRect r = twin(rectangle, a)->m_tracker.m_rect;
    std::vector<CRect> drawn = {{r.left, r.top, r.right, r.top + 1},
                                {r.left, r.bottom - 1, r.right, r.bottom},
                                {r.left, r.top, r.left + 1, r.bottom},
                                {r.right - 1, r.top, r.right, r.bottom}};
    for (int i = 0; i < CGRtracker::HandleCount; ++i) {
      POINT p;
      drawn.push_back(GRhandleRect(twin(rectangle, a)->GetHandlePoint(p, i)));
    }
    return drawn;
  };
  auto label = [&](int x, int y) {
    CGRcoreText *t = box(x, y, 0, 0, FALSE, kText);
    t->SetTextFlags(GRtextFit | GRtextKeepInside);
    t->RedrawOtherTwins(nullptr);
    return t;
  };
  struct Row {
    const char *what;
    CRect tile, image;
    std::vector<std::pair<GRpoint, GRpoint>> rectangles;  // image corners
    bool free;                                            // a place clear of every rectangle exists
  };
  const Row rows[] = {
      // The image on the right half of a wide tile, two tall rectangles
      // (window x 240-250 and 340-350) across the label's place and the
      // places beside it; the room is on the left.
      {"room on the left",
       {0, 0, 400, 100},
       {200, 0, 400, 100},
       {{{20, 1}, {25, 49}}, {{70, 1}, {75, 49}}},
       true},
      // Rectangles every 30 pixels over the whole tile: no place misses them.
      {"no room",
       {0, 0, 200, 100},
       {0, 0, 200, 100},
       {{{0, 1}, {15, 49}},
        {{15, 1}, {30, 49}},
        {{30, 1}, {45, 49}},
        {{45, 1}, {60, 49}},
        {{60, 1}, {75, 49}},
        {{75, 1}, {90, 49}},
        {{90, 1}, {100, 49}}},
       false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    place(a, row.tile, row.image);
    ASSERT_TRUE(layout());
    std::vector<CGRcore *> rectangles;
    for (const auto &corners : row.rectangles)
      rectangles.push_back(makeShape(GRshapeRect, {corners.first, corners.second}, {&a}));
    const int x = row.image.left + row.image.Width() / 2, y = row.image.top + 40;
    std::vector<CGRcoreText *> labels = {label(x, y), label(x, y)};
    for (size_t i = 0; i < labels.size(); ++i) {
      const CRect b = bounds(labels[i]);
      CRect meet;
      EXPECT_EQ(meet.IntersectRect(&row.tile, &b) ? meet : CRect(), b) << "label " << i;
      for (size_t j = 0; j < i; ++j) {
        const CRect o = bounds(labels[j]);
        EXPECT_FALSE(meet.IntersectRect(&b, &o)) << "labels " << j << " and " << i;
      }
      if (!row.free) continue;
      for (CGRcore *r : rectangles)
        for (const CRect &d : drawnBy(r))
          EXPECT_FALSE(meet.IntersectRect(&b, &d))
              << "label " << i << " at " << b.left << "," << b.top << " across " << d.left << ","
              << d.top << "," << d.right << "," << d.bottom;
    }
    for (CGRcoreText *t : labels) mgr->RemoveShape(t);
    for (CGRcore *r : rectangles) mgr->RemoveShape(r);
  }
}

TEST_F(TextBoxes, HitCodesOfUserProgramEditableAndFixedBoxes) {
  CGRcoreText *user = box(10, 10, 40, 20);
  CGRcoreText *editable = box(60, 10, 40, 20, FALSE);
  CGRcoreText *fixed = box(110, 10, 40, 20, FALSE);
  fixed->SetTextFlags(0);
  struct Row {
    CGRcoreText *shape;
    int x, y, code, inside;
  };
  const Row rows[] = {
      {user, 20, 20, GRhit, 1}, {user, 5, 5, 0, 0},     {editable, 70, 20, 4, 1},
      {editable, 55, 5, 0, 0},  {fixed, 120, 20, 0, 0},
  };
  for (const Row &r : rows) {
    int inside = -1;
    EXPECT_EQ(twinOf(r.shape)->HitTest(r.x, r.y, &inside), r.code) << r.x;
    EXPECT_EQ(inside, r.inside) << r.x;
  }
  // A press selects only the user's box; a double click opens the editable
  // one, never the fixed one.
  down(70, 20);
  up(70, 20);
  EXPECT_EQ(mgr->GetSelectionCount(), 0);
  EXPECT_FALSE(mgr->OnLButtonDblClk(&wnd, 0, 120, 20));
  EXPECT_EQ(twinOf(fixed)->GetEditor(), nullptr);
  EXPECT_TRUE(mgr->OnLButtonDblClk(&wnd, 0, 70, 20));
  EXPECT_NE(twinOf(editable)->GetEditor(), nullptr);
  EXPECT_TRUE(twinOf(editable)->IsEditing());
  twinOf(editable)->GetEditor()->EndEdit(FALSE);
  EXPECT_FALSE(twinOf(editable)->IsEditing());
}

TEST_F(TextBoxes, EditorControlIdsCountTheOpenEditors) {
  CGRcoreText *first = box(10, 10, 40, 20);
  CGRcoreText *second = box(60, 10, 40, 20);
  EXPECT_EQ(CGRtextEdit::NextControlId(), 1);
  ASSERT_TRUE(twinOf(first)->OpenEditor(&wnd));
  CGRtextEdit *one = twinOf(first)->GetEditor();
  EXPECT_EQ(one->GetDlgCtrlID(), 1);
  EXPECT_EQ(CGRtextEdit::NextControlId(), 2);
  // The second takes the focus, so the first ends (and keeps its text).
  ASSERT_TRUE(twinOf(second)->OpenEditor(&wnd));
  EXPECT_EQ(twinOf(second)->GetEditor()->GetDlgCtrlID(), 2);
  EXPECT_EQ(twinOf(first)->GetEditor(), nullptr);
  EXPECT_EQ(CGRtextEdit::NextControlId(), 2);
  ASSERT_TRUE(twinOf(first)->OpenEditor(&wnd));
  EXPECT_EQ(twinOf(first)->GetEditor()->GetDlgCtrlID(), 2);
  twinOf(first)->GetEditor()->EndEdit(TRUE);
  harness::pump();
  EXPECT_EQ(CGRtextEdit::NextControlId(), 1);
}

TEST_F(TextBoxes, EditorsOpenInsideTheView) {
  struct Row {
    RECT bounds;
    RECT editor;  // view client coordinates
  };
  // The view's client area is 400 x 300.
  const Row rows[] = {
      {{40, 20, 80, 40}, {40, 20, 80, 40}},
      {{40, 20, 40, 20}, {28, 12, 52, 28}},  // empty: 24 x 16 around its corner
      {{-10, -5, 30, 15}, {0, 0, 40, 20}},
      {{380, 290, 420, 310}, {360, 280, 400, 300}},
  };
  CGRcoreText *t = box(10, 10, 40, 20);
  for (const Row &r : rows) {
    twinOf(t)->SetBounds(r.bounds);
    ASSERT_TRUE(twinOf(t)->OpenEditor(&wnd));
    CRect got;
    twinOf(t)->GetEditor()->GetWindowRect(&got);
    wnd.ScreenToClient(&got);
    EXPECT_EQ(got, CRect(r.editor));
    twinOf(t)->GetEditor()->EndEdit(FALSE);
    harness::pump();
  }
  // No view window, no editor.
  CWnd none;
  EXPECT_FALSE(twinOf(t)->OpenEditor(&none));
  EXPECT_FALSE(twinOf(t)->IsEditing());
}

TEST_F(TextBoxes, ALongerTextGrowsAFittedBoxWhichKeepsItsWindowSizeAtEveryZoom) {
  CGRcoreText *t = box(20, 20, 0, 0, FALSE, "12 mm");
  t->SetTextFlags(GRtextFit);
  t->RedrawOtherTwins(nullptr);
  const CSize small = bounds(t).Size();
  t->SetText("12 mm\nArea 153.2 mm\xC2\xB2");
  t->RedrawOtherTwins(nullptr);
  const CSize big = bounds(t).Size();
  EXPECT_GT(big.cx, small.cx);
  EXPECT_EQ(big.cy, 2 * small.cy);
  // A user's box keeps its window size too.
  CGRcoreText *user = box(100, 20, 40, 20);
  for (int zoom : {1, 3, 4}) {
    place(a, {0, 0, 400, 300}, {0, 0, 100 * zoom, 50 * zoom});
    ASSERT_TRUE(layout());
    renderFrames(*mgr, 400, 300);
    EXPECT_EQ(bounds(t).Size(), big) << zoom;
    EXPECT_EQ(bounds(t).TopLeft(), CPoint(10 * zoom, 10 * zoom)) << zoom;
    EXPECT_EQ(bounds(user).Size(), CSize(40, 20)) << zoom;
    EXPECT_EQ(bounds(user).TopLeft(), CPoint(50 * zoom, 10 * zoom)) << zoom;
  }
}

TEST_F(TextBoxes, AWholeLayoutPaintMeasuresAtTheTileScale) {
  CGRcoreText *t = box(20, 20, 0, 0, FALSE, "Scaled 12.5 mm");
  t->SetTextFlags(GRtextFit);
  t->RedrawOtherTwins(nullptr);
  const CSize normal = bounds(t).Size();
  // Extent 100 with the 12-point font (16 pixels): trunc(100 * 16 / 12) / 10
  // = 13 points, 17 pixels.
  mgr->m_paintExtent = 100;
  t->RedrawOtherTwins(nullptr);
  LOGFONTA lf;
  twinOf(t)->m_font.GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, -::MulDiv(13, 96, 72));
  EXPECT_GT(bounds(t).Width(), normal.cx);
  mgr->m_paintExtent = 0;
  t->RedrawOtherTwins(nullptr);
  EXPECT_EQ(bounds(t).Size(), normal);
}

TEST_F(TextBoxes, FittedLabelsHoldExactlyWhatIsDrawn) {
  const char *labels[] = {
      "12.5 mm",
      "Area 153.2 mm\xC2\xB2\nMean 42.1 HU",
      "A 1.2 cm\xC2\xB2\r\nMean 0.0\r\nSD 3.25",
      "Length 1024.75 mm\nAngle 37.5\xC2\xB0\nMin -1000\nMax 3071",
      "1\n22\n333\n4444\n55555 HU",
  };
  for (const char *label : labels) {
    SCOPED_TRACE(label);
    CGRcoreText *t = box(20, 20, 0, 0, FALSE, label);
    t->SetTextFlags(GRtextFit | GRtextKeepInside);
    t->RedrawOtherTwins(nullptr);
    CRect b = bounds(t);
    int lines = 1 + static_cast<int>(std::count(label, label + strlen(label), '\n'));
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, twinOf(t)->m_font.m_hObject);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    RECT r{0, 0, b.Width(), 0};
    DrawTextA(dc, label, -1, &r, GRtextFormat | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(r.bottom / tm.tmHeight, lines);
    EXPECT_EQ(r.bottom, b.Height());
    EXPECT_LE(r.right, b.Width());
    mgr->RemoveShape(t);
  }
}

// A label fitted on the screen, printed on a page as the view prints (the
// window's units mapped isotropically onto the printer's), reads whole: its
// ink covers what the same text drawn unwrapped and unclipped covers.
TEST_F(TextBoxes, FittedLabelsReadWholeOnAPrintedPage) {
  const char *labels[] = {"56.0 mm", "100.0 mm", "Area 153.2 mm\xC2\xB2\nMean 42.1 HU"};
  constexpr int kWindow = 400;  // window units across the mapped picture
  for (int dpi : {150, 600}) {
    DEVMODEA mode{};
    PrinterDefaultDevMode(PRINTER_FILE_NAME, &mode);
    mode.dmFields |= DM_PRINTQUALITY;
    mode.dmPrintQuality = SHORT(dpi);
    HDC dc = CreateDCA(nullptr, PRINTER_FILE_NAME, nullptr, &mode);
    ASSERT_TRUE(dc);
    const std::string out = (std::filesystem::temp_directory_path() / "qy-label-page.png").string();
    DOCINFOA doc{sizeof(DOCINFOA), "Label", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    const int page = GetDeviceCaps(dc, HORZRES);
    auto mapped = [&] {
      SetMapMode(dc, MM_ISOTROPIC);
      SetWindowExtEx(dc, kWindow, kWindow, nullptr);
      SetViewportExtEx(dc, page, page, nullptr);
    };
    // The ink's box on the page (device pixels) inside logical rectangle r
    // and a margin past it.
    auto ink = [&](const RECT &r) {
      POINT c[2] = {{r.left, r.top}, {r.right + 40, r.bottom + 40}};
      LPtoDP(dc, c, 2);
      SetMapMode(dc, MM_TEXT);
      CRect box(0, 0, 0, 0);
      for (int y = c[0].y; y < c[1].y; ++y)
        for (int x = c[0].x; x < c[1].x; ++x)
          if (GetPixel(dc, x, y) == RGB(255, 0, 0)) box |= CRect(x, y, x + 1, y + 1);
      mapped();
      return box;
    };
    mapped();
    for (const char *label : labels) {
      SCOPED_TRACE(testing::Message() << label << " at " << dpi << " dpi");
      CGRcoreText *t = box(20, 20, 0, 0, FALSE, label);
      t->SetTextFlags(GRtextFit | GRtextKeepInside);
      t->SetColor(RGB(255, 0, 0));
      t->RedrawOtherTwins(nullptr);
      CGRuiText *twin = twinOf(t);
      const CRect b = bounds(t);
      PatBlt(dc, 0, 0, kWindow, kWindow, WHITENESS);
      CDC cdc;
      cdc.Attach(dc);
      twin->Draw(&cdc);
      const CRect printed = ink(b);
      // The whole text, its lines as they are, at the same place.
      PatBlt(dc, 0, 0, kWindow, kWindow, WHITENESS);
      HGDIOBJ old = SelectObject(dc, twin->m_font.m_hObject);
      SetTextColor(dc, RGB(255, 0, 0));
      SetBkMode(dc, TRANSPARENT);
      RECT r = b;
      DrawTextA(dc, label, -1, &r, DT_NOCLIP | DT_EXPANDTABS | DT_NOPREFIX);
      SelectObject(dc, old);
      cdc.Detach();
      const CRect whole = ink(b);
      EXPECT_FALSE(whole.IsRectEmpty());
      EXPECT_EQ(printed, whole) << "printed ink " << printed.left << "," << printed.top << " - "
                                << printed.right << "," << printed.bottom << ", whole text "
                                << whole.left << "," << whole.top << " - " << whole.right << ","
                                << whole.bottom;
      mgr->RemoveShape(t);
    }
    AbortDoc(dc);
    DeleteDC(dc);
  }
}

TEST_F(TextBoxes, ASecondPaintChangesNothing) {
  Observer seen;
  CGRcoreText *label = box(190, 90, 0, 0, FALSE, "Mean 42.1\nSD 3.0");
  label->SetTextFlags(GRtextFit | GRtextKeepInside);
  label->SetObserver(&seen);
  CGRcoreText *user = box(180, 80, 60, 40, TRUE, "note");  // past the tile: pulled back
  CGRcoreText *empty = box(20, 20, 0, 0, FALSE);           // fitted, no text
  empty->SetTextFlags(GRtextFit);
  renderFrames(*mgr, 400, 300);
  harness::pump();
  ValidateRect(view, nullptr);
  seen.events.clear();
  struct State {
    GRpoint p;
    int w, h;
    CRect b;
  };
  auto state = [&](CGRcoreText *t) {
    return State{t->m_point, t->m_boxWidth, t->m_boxHeight, bounds(t)};
  };
  std::vector<State> before{state(label), state(user), state(empty)};
  renderFrames(*mgr, 400, 300);
  std::vector<State> after{state(label), state(user), state(empty)};
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].p.x, after[i].p.x) << i;
    EXPECT_EQ(before[i].p.y, after[i].p.y) << i;
    EXPECT_EQ(before[i].w, after[i].w) << i;
    EXPECT_EQ(before[i].h, after[i].h) << i;
    EXPECT_EQ(before[i].b, after[i].b) << i;
  }
  EXPECT_TRUE(seen.events.empty());
  RECT update;
  EXPECT_FALSE(GetUpdateRect(view, &update, FALSE));
  label->ClearObserver();
}

TEST_F(TextBoxes, StyleCopyAndFactory) {
  GRsetTextSizeIndex(1);
  CGRcoreText *t = box(20, 20, 40, 20, TRUE, "copied");
  LOGFONTA lf;
  t->GetLogFont(lf);
  EXPECT_EQ(lf.lfHeight, GRtextHeight(GRsettings().CurrentTextSize()));
  EXPECT_EQ(lf.lfHeight, -::MulDiv(GRsettings().CurrentTextSize(), 96, 72));
  takeNotices();
  t->SetTextSize(36);
  t->GetLogFont(lf);
  EXPECT_EQ(lf.lfHeight, -48);
  LOGFONTA twinFont;
  twinOf(t)->m_font.GetLogFont(&twinFont);
  EXPECT_EQ(twinFont.lfHeight, -48);
  t->SetColor(RGB(0, 0, 255));
  EXPECT_EQ(t->m_textColor, RGB(0, 0, 255));
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{2, t}, {2, t}}));
  CGRcoreText copy;
  ASSERT_TRUE(copy.CopyFrom(t));
  EXPECT_EQ(copy.GetText(), "copied");
  EXPECT_EQ(copy.m_boxWidth, 40);
  EXPECT_EQ(copy.m_textColor, RGB(0, 0, 255));
  EXPECT_EQ(copy.m_font.lfHeight, -48);
  EXPECT_EQ(copy.GetType(), GRshapeText);
  CGRcore *made = mgr->NewShape(GRshapeText);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetType(), GRshapeText);
  delete made;
}

}  // namespace

namespace {

TEST_F(TextBoxes, EditorsRefuseWithoutAFrameOrATwin) {
  CGRcoreText *t = box(10, 10, 40, 20);
  CGRuiManager plain;
  CGRtextEdit bare;
  EXPECT_FALSE(bare.Create(twinOf(t), CRect(0, 0, 10, 10), "x", &wnd, &plain, nullptr));
  EXPECT_FALSE(bare.Create(nullptr, CRect(0, 0, 10, 10), "x", &wnd, frame(a), nullptr));
  EXPECT_EQ(bare.m_hWnd, nullptr);
  EXPECT_EQ(CGRtextEdit::NextControlId(), 1);
}

TEST_F(TextBoxes, RandomMouseLayoutAndDeletionWithEditorsOpen) {
  // Text boxes and lines drawn, moved, resized, deleted and laid out anew
  // while their editors open and close: every open editor belongs to a box
  // being edited, and every anchor stays in the image.
  int rounds = 0;
  randomMouse(3737, 1200, {GRshapeText, GRshapeLine}, [&](int round) {
    int editing = 0;
    for (CGRcore *s : shapes()) {
      auto *t = DYNAMIC_DOWNCAST(CGRcoreText, s);
      if (!t) continue;
      ASSERT_TRUE(t->m_point.x >= 0 && t->m_point.x <= 100 && t->m_point.y >= 0 &&
                  t->m_point.y <= 50)
          << round;
      for (Display *d : {&a, &b})
        if (CGRframe *f = frame(*d))
          if (auto *tw = static_cast<CGRuiText *>(t->FindTwinInFrame(f)))
            if (tw->IsEditing()) {
              ++editing;
              ASSERT_NE(tw->GetEditor(), nullptr) << round;
            }
    }
    ASSERT_EQ(editing, CGRtextEdit::NextControlId() - 1) << round;
    rounds += editing;
    if (round % 97 == 0) {
      harness::text("typed");
      harness::key(round % 2 ? VK_RETURN : VK_ESCAPE);
      harness::pump();
    }
  });
  EXPECT_GT(rounds, 100);  // rounds spent with an editor open
}

}  // namespace

namespace {

TEST_F(TextBoxes, AHugeZoomKeepsWindowCoordinatesInRange) {
  CGRcoreText *t = box(20, 20, 1000, 20, TRUE, "far");
  CGRcoreText *fitted = box(40, 40, 0, 0, FALSE, "fitted far");
  fitted->SetTextFlags(GRtextFit | GRtextKeepInside);
  place(a, {0, 0, 200, 100}, {0, 0, 2147483000, 2147483000});
  ASSERT_TRUE(layout());
  GRpoint corner{100, 50};  // the image's far corner
  t->SetPoint(0, corner);
  t->RedrawOtherTwins(nullptr);
  renderFrames(*mgr, 200, 100);
  EXPECT_LE(bounds(t).left, bounds(t).right);
  EXPECT_LE(bounds(fitted).top, bounds(fitted).bottom);
}

}  // namespace
