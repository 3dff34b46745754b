// Measurements drawn with the mouse on a real mosaic view, on square and
// non-square pixels, in every turn and mirror of the tile: the shapes'
// image points land on the pixels under the pointer and the labels show the
// exact physical values (rows scaled by the row spacing, columns by the
// column spacing). Screen positions come from the tile's placement and the
// orientation's own pixel mapping, not from the annotation library.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "graphics/GRcore.h"
#include "graphics/GRmanager.h"
#include "graphics/GRsettings.h"
#include "graphics/GRtext.h"
#include "interact_fixture.h"
#include "mosaic_view_fixture.h"
#include "platform-user/harness.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/model/MMmessages.h"
#include "viewer/render/MMpaletteCache.h"
#include "viewer/views/MMviewIds.h"
#include "viewer/views/MMviewMosaicCmds.h"

using namespace mosaictest;

namespace {

// The image of the reported case: 300 columns, 200 rows.
constexpr int32_t kColumns = 300, kRows = 200;

// A calibrated frame with its own row and column spacing.
class SpacedFrame : public irctest::IrcFrame {
 public:
  SpacedFrame(float rowSpacing, float columnSpacing, CMMlistFrame *owner)
      : IrcFrame(kColumns, kRows, values(), 'S', owner), row_(rowSpacing), column_(columnSpacing) {
    aspect = columnSpacing / rowSpacing;
  }
  float GetSpacingX() override { return column_; }
  float GetSpacingY() override { return row_; }
  int32_t HasCalibratedSpacing() override { return 1; }

 private:
  static std::vector<int32_t> values() {
    std::vector<int32_t> v(size_t(kColumns) * kRows, 300);
    v.front() = 0;
    v.back() = kStoredMax;
    return v;
  }
  float row_, column_;
};

class MeasureView : public viewertest::WindowTest {
 protected:
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    MMregisterViewerMessages();
    CMMview::SetLoopMode(CMMview::LoopStop);
    GRinitLibrary();
    GRsetViewKeyCallback(&MMviewKeyCallback);
    GRsetMouseDisabled(FALSE);
    GRsetCreateForAllImages(FALSE);
  }
  void TearDown() override {
    GRclearClipboard();
    GRsetViewKeyCallback(nullptr);
    GRexitLibrary();
    MMfreePaletteCache();
    harness::pump();
    viewertest::WindowTest::TearDown();
  }
};

using mosaictest::command;

// Where the continuous image point (x, y) shows in the view's client area:
// the orientation's mapping of pixel indices (an affine map) carried over
// to pixel centres, then scaled into the tile's displayed image.
POINT screenOf(CMMviewMosaic *view, CIrc *tile, GRpoint p) {
  const CImageOrientation o = MMbuildIrcOrientation(tile);
  auto map = [&](int32_t x, int32_t y) {
    o.MapCoordinates(x, y, kColumns, kRows, true);
    return GRpoint{double(x), double(y)};
  };
  const GRpoint m0 = map(0, 0), mx = map(1, 0), my = map(0, 1);
  const double ix = p.x - 0.5, iy = p.y - 0.5;
  const double u = m0.x + (mx.x - m0.x) * ix + (my.x - m0.x) * iy + 0.5;
  const double v = m0.y + (mx.y - m0.y) * ix + (my.y - m0.y) * iy + 0.5;
  const bool t = o.IsTransposed();
  const double shownW = t ? kRows : kColumns, shownH = t ? kColumns : kRows;
  const RECT r = view->GetLayout()->GetTileRect(1);
  const SIZE dib = view->GetLayout()->GetSize();
  CRect client;
  view->GetClientRect(&client);
  const POINT origin = tile->GetImageOrigin();
  const SIZE zoomed = tile->GetZoomedSize();
  const double sx = (client.Width() - dib.cx) / 2 + r.left + origin.x + u * zoomed.cx / shownW;
  const double sy = (client.Height() - dib.cy) / 2 + r.top + origin.y + v * zoomed.cy / shownH;
  // The cases are chosen so that their points fall on whole screen pixels.
  EXPECT_EQ(sx, std::floor(sx));
  EXPECT_EQ(sy, std::floor(sy));
  return POINT{LONG(sx), LONG(sy)};
}

using mosaictest::shapesOf;

// The newest shape of that type.
CGRcore *newest(CGRmanager *m, int type) {
  CGRcore *found = nullptr;
  for (CGRcore *s : shapesOf(m))
    if (s->GetType() == type) found = s;
  return found;
}

std::string labelOf(CGRcore *shape) {
  auto *observer = shape ? dynamic_cast<CMMmeasureObserver *>(shape->GetObserver()) : nullptr;
  return observer && observer->GetLabel() ? observer->GetLabel()->GetText() : "<none>";
}

struct Spacing {
  float row, column, zoom;
};

// One measurement: the command, the shape it draws, its points (image
// pixels) and the labels for the two spacings.
struct Case {
  const char *name;
  UINT command;  // 0: a rectangle with region statistics
  int shape;
  std::vector<GRpoint> points;
  std::string nonSquare, square;
  // Parallel lines: the second label.
  std::string nonSquare2 = {}, square2 = {};
};

}  // namespace

TEST_F(MeasureView, LabelsHoldThePhysicalValuesInEveryTurnAndMirror) {
  const std::string mm = " " + MMlengthUnit(), deg = " " + MMangleUnit();
  // Exact values for row\column spacing 0.5\1.0 and 0.5\0.5:
  // horizontal 200 columns: 200.0 and 100.0; vertical 100 rows: 50.0 both;
  // the diagonal (200, 100): sqrt(200^2 + 50^2) = 206.155 and 111.803;
  // the angle between (200, 0) and (200, -100): atan(50 / 200) = 14.04
  // degrees and atan(100 / 200) = 26.57; the open polygon 200 + 50 and
  // 100 + 50; the 40 x 20 rectangle 800 pixels of 0.5 and 0.25 mm^2.
  const Case cases[] = {
      {"horizontal",
       ID_MM_MEASURE_LINE,
       GRshapeLine,
       {{50, 50}, {250, 50}},
       "200.0" + mm,
       "100.0" + mm},
      {"vertical",
       ID_MM_MEASURE_LINE,
       GRshapeLine,
       {{50, 50}, {50, 150}},
       "50.0" + mm,
       "50.0" + mm},
      {"diagonal",
       ID_MM_MEASURE_LINE,
       GRshapeLine,
       {{50, 50}, {250, 150}},
       "206.2" + mm,
       "111.8" + mm},
      {"angle",
       ID_MM_MEASURE_ANGLE,
       GRshapeAngle,
       {{250, 150}, {50, 150}, {250, 50}},
       "14" + deg,
       "27" + deg},
      {"double line",
       ID_MM_MEASURE_LINE_ANGLE,
       GRshapeDoubleLine,
       {{50, 150}, {250, 150}, {50, 150}, {250, 50}},
       "14" + deg,
       "27" + deg},
      {"open polygon",
       ID_MM_MEASURE_POLYLINE,
       GRshapePolyline,
       {{50, 50}, {250, 50}, {250, 150}},
       "250.0" + mm,
       "150.0" + mm},
      {"parallel lines",
       ID_MM_MEASURE_PARALLEL,
       GRshapeParallelLines,
       {{50, 50}, {250, 50}, {50, 150}, {150, 150}},
       "200.0" + mm,
       "100.0" + mm,
       "100.0" + mm + "\n50%",
       "50.0" + mm + "\n50%"},
      {"rectangle area", 0, GRshapeRect, {{50, 50}, {90, 70}}, "400.0" + mm, "200.0" + mm},
  };
  // Turns and mirrors by the view's commands; together the eight states.
  const std::vector<std::vector<UINT>> turns = {
      {},
      {ID_MM_ORIENT_MIRROR_1},
      {ID_MM_ORIENT_MIRROR_2},
      {ID_MM_ORIENT_ROTATE_90},
      {ID_MM_ORIENT_ROTATE_90, ID_MM_ORIENT_ROTATE_90},
      {ID_MM_ORIENT_ROTATE_270},
      {ID_MM_ORIENT_ROTATE_90, ID_MM_ORIENT_MIRROR_1},
      {ID_MM_ORIENT_ROTATE_90, ID_MM_ORIENT_MIRROR_2},
  };
  for (const Spacing spacing : {Spacing{0.5f, 1.0f, 1.0f}, Spacing{0.5f, 0.5f, 2.0f}}) {
    const bool square = spacing.row == spacing.column;
    MosaicWindow w(0, 0, RECT{0, 0, 700, 700}, 1, 1);
    auto *frame = new SpacedFrame(spacing.row, spacing.column, w.series);
    frame->imageNumber = frame->sortNumber = 1;
    w.series->AddTail(frame);
    w.attach();
    CMMviewMosaic *view = w.view;
    view->SetZoomMode(MM_ZOOM_FREE);
    CIrc *tile = view->GetCurrentTile();
    ASSERT_NE(tile, nullptr);
    std::set<int32_t> states;
    for (const std::vector<UINT> &turn : turns) {
      command(view, ID_MM_ORIENT_IDENTITY);
      for (UINT id : turn) command(view, id);
      tile->SetZoom(spacing.zoom);
      command(view, ID_MM_ANNOTATION_MODE);
      CGRmanager *m = view->GetAnnotationTool();
      ASSERT_NE(m, nullptr);
      view->UpdateAnnotationFrames(FALSE);
      const int32_t state = MMbuildIrcOrientation(tile).Get();
      states.insert(state);
      // Non-square pixels are shown stretched along the columns.
      const bool transposed = MMbuildIrcOrientation(tile).IsTransposed();
      const SIZE shown = tile->GetZoomedSize();
      const double across = kColumns * spacing.column / spacing.row * spacing.zoom;
      EXPECT_EQ(transposed ? shown.cy : shown.cx, LONG(across));
      for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " state " + std::to_string(state) +
                     (square ? " square" : " non-square"));
        std::vector<POINT> s;
        for (const GRpoint &p : c.points) s.push_back(screenOf(view, tile, p));
        auto down = [&](POINT p) { m->OnLButtonDown(view, MK_LBUTTON, p.x, p.y); };
        auto move = [&](POINT p, UINT keys = MK_LBUTTON) { m->OnMouseMove(view, keys, p.x, p.y); };
        auto up = [&](POINT p) { m->OnLButtonUp(view, 0, p.x, p.y); };
        if (c.command)
          command(view, c.command);
        else
          m->SelectTool(c.shape, FALSE);
        switch (c.shape) {
          case GRshapeLine:
          case GRshapeRect:
            down(s[0]), move(s[1]), up(s[1]);
            break;
          case GRshapeAngle:
            down(s[0]), move(s[1]), up(s[1]), down(s[1]), up(s[1]), move(s[2]), down(s[2]),
                up(s[2]);
            break;
          case GRshapeDoubleLine:
          case GRshapeParallelLines:
            down(s[0]), move(s[1]), up(s[1]), move(s[2], 0), down(s[2]), move(s[3]), up(s[3]);
            break;
          case GRshapePolyline:
            for (const POINT &p : s) move(p, 0), down(p), up(p);
            m->OnRButtonUp(view, 0, s.back().x, s.back().y);
            break;
        }
        CGRcore *shape = newest(m, c.shape);
        ASSERT_NE(shape, nullptr);
        if (!c.command) view->StartRegionStatistics();
        // The points under the pointer, exactly.
        for (size_t i = 0; i < c.points.size(); ++i) {
          GRpoint p{-1, -1};
          int iw = 0, ih = 0;
          shape->GetPoint(int(i), p, iw, ih);
          EXPECT_EQ(iw, kColumns);
          EXPECT_EQ(ih, kRows);
          EXPECT_DOUBLE_EQ(p.x, c.points[i].x) << i;
          EXPECT_DOUBLE_EQ(p.y, c.points[i].y) << i;
        }
        const std::string label = labelOf(shape);
        const std::string &want = square ? c.square : c.nonSquare;
        if (c.shape == GRshapeParallelLines) {
          auto *lines = dynamic_cast<CMMmeasureParallel *>(shape->GetObserver());
          ASSERT_NE(lines, nullptr);
          ASSERT_NE(lines->GetSecondLabel(), nullptr);
          EXPECT_EQ(lines->GetSecondLabel()->GetText(), square ? c.square2 : c.nonSquare2);
        }
        if (c.command)
          EXPECT_EQ(label, want);
        else
          EXPECT_NE(label.find(want), std::string::npos) << label;
      }
      m->RemoveAllShapes(nullptr);
    }
    EXPECT_EQ(states.size(), 8u);
  }
}

// After every mouse-up the view shows what a fresh full repaint shows: no
// rubber-band pieces or handle boxes of the drag are left, and the finished
// shape is there without another repaint.
TEST_F(MeasureView, AfterEveryReleaseTheViewEqualsAFreshRepaint) {
  MosaicWindow w(0, 0, RECT{0, 0, 700, 500}, 1, 1);
  auto *frame = new SpacedFrame(0.5f, 0.5f, w.series);
  frame->imageNumber = frame->sortNumber = 1;
  w.series->AddTail(frame);
  w.attach();
  CMMviewMosaic *view = w.view;
  view->SetZoomMode(MM_ZOOM_FREE);
  CIrc *tile = view->GetCurrentTile();
  ASSERT_NE(tile, nullptr);
  tile->SetZoom(2.0f);
  command(view, ID_MM_ANNOTATION_MODE);
  CGRmanager *m = view->GetAnnotationTool();
  ASSERT_NE(m, nullptr);
  view->UpdateAnnotationFrames(FALSE);
  const SIZE size = w.client();
  auto settle = [&] {
    harness::pump();
    view->UpdateWindow();
    harness::pump();
  };
  auto fresh = [&] {
    view->Invalidate(TRUE);
    view->UpdateWindow();
    harness::pump();
    return capture(view->m_hWnd, size.cx, size.cy);
  };
  settle();
  fresh();
  struct Gesture {
    const char *name;
    int tool;  // 0: no tool, the selected shape's handle or body
    std::vector<GRpoint> path;  // press, moves, release (image pixels)
    UINT command = 0;           // a measurement's command instead of the tool
  };
  const Gesture gestures[] = {
      {"line", GRshapeLine, {{40, 40}, {90, 60}, {160, 120}, {200, 130}}},
      {"rectangle", GRshapeRect, {{60, 150}, {120, 170}, {180, 190}, {150, 180}}},
      {"resize by a corner", 0, {{150, 180}, {200, 185}, {240, 190}, {220, 195}}},
      {"move", 0, {{100, 165}, {120, 140}, {90, 120}, {80, 110}}},
      {"ellipse", GRshapeEllipse, {{200, 20}, {230, 40}, {260, 70}, {250, 60}}},
      {"measured line", 0, {{20, 180}, {60, 170}, {120, 150}, {110, 160}}, ID_MM_MEASURE_LINE},
      {"measured line's end", 0, {{110, 160}, {150, 150}, {180, 120}, {170, 110}}},
  };
  for (const Gesture &g : gestures) {
    SCOPED_TRACE(g.name);
    if (g.command)
      command(view, g.command);
    else
      m->SelectTool(g.tool, FALSE);
    std::vector<POINT> s;
    for (const GRpoint &p : g.path) s.push_back(screenOf(view, tile, p));
    m->OnLButtonDown(view, MK_LBUTTON, s.front().x, s.front().y);
    settle();
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      m->OnMouseMove(view, MK_LBUTTON, s[i].x, s[i].y);
      settle();
    }
    m->OnLButtonUp(view, 0, s.back().x, s.back().y);
    settle();
    const std::vector<uint32_t> shown = capture(view->m_hWnd, size.cx, size.cy);
    const std::vector<uint32_t> repainted = fresh();
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != repainted[i];
    EXPECT_EQ(differing, 0u);
  }
  // Deleting the selected line (its label goes with it), then everything.
  for (UINT id : {UINT(ID_MM_DELETE_SHAPES), UINT(ID_MM_REMOVE_ALL_SHAPES)}) {
    SCOPED_TRACE(id);
    command(view, id);
    settle();
    EXPECT_EQ(capture(view->m_hWnd, size.cx, size.cy), fresh());
  }
}
