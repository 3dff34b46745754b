// Line and arrow pixels in four display orientations against a golden PNG,
// and hit regions as pixel sets.
#include <cmath>

#include "graphics/GRprintPen.h"
#include "grfixture.h"
#include "support/golden.h"

using namespace grtest;

namespace {

// One shape of the picture: a line or an arrow between two image points.
struct Item {
  int type;
  GRpoint from, to;
  int width;
  int style;
  bool selected;
};

const Item kItems[] = {
    {GRshapeLine, {5, 5}, {35, 15}, 1, 0, false},
    {GRshapeLine, {5, 15}, {35, 5}, 6, 0, false},
    {GRshapeArrow, {5, 5}, {35, 15}, 1, 0, false},
    {GRshapeArrow, {5, 15}, {35, 5}, 6, 1, false},
    {GRshapeArrow, {20, 10}, {20, 10}, 1, 0, false},
    {GRshapeArrow, {20, 10}, {20, 10}, 1, 1, false},
    {GRshapeLine, {8, 4}, {30, 16}, 1, 0, true},
    {GRshapeArrow, {8, 16}, {30, 4}, 1, 0, true},
};
const int kColumns = sizeof kItems / sizeof kItems[0];
const int kOrientations[] = {0, 1, 3, 6};

class Drawing : public GraphicsTest {
 protected:
  // Every item in its own cell, one row per orientation.
  void build() {
    ASSERT_TRUE(placeGrid(displays, 4, kColumns, 1000, kOrientations));
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < kColumns; ++col) {
        const Item &it = kItems[col];
        Display &d = displays[row * kColumns + col];
        GRviewKeyList own;
        own.AddTail(keyOf(d));
        CGRcore *s = mgr->CreateShape(it.type, own, FALSE, TRUE, it.from.x, it.from.y);
        ASSERT_NE(s, nullptr);
        GRpoint to = it.to;
        s->SetPoint(1, to);
        s->SetLineWidth(it.width);
        s->SetArrowStyle(it.style);
        s->SetColor(RGB(200, 30, 30));
        s->RedrawOtherTwins(nullptr);  // model setters leave the twins to their callers
        if (it.selected) frame(d)->Select(twin(s, d), FALSE, FALSE);
        cells.push_back(s);
      }
  }
  // The manager's drawing on white, top-down 32-bit pixels.
  std::vector<uint32_t> render(int paintPenWidth = 0) {
    return renderFrames(*mgr, kColumns * kCell, 4 * kCell, paintPenWidth);
  }
  std::vector<Display> displays;
  std::vector<CGRcore *> cells;
};

TEST_F(Drawing, LinesAndArrowsInFourOrientations) {
  build();
  std::vector<uint32_t> pixels = render();
  testsupport::expectGolden(pixels.data(), kColumns * kCell, 4 * kCell,
                            std::string(QY_TEST_DATA) + "/graphics/lines.png",
                            "graphics-lines.png");
}

TEST_F(Drawing, ThePaintPenWidthOverridesOnlyForOnePaint) {
  build();
  std::vector<uint32_t> plain = render();
  std::vector<uint32_t> wide = render(4);
  auto inked = [](const std::vector<uint32_t> &p) {
    size_t n = 0;
    for (uint32_t v : p) n += (v & 0xFFFFFF) != 0xFFFFFF;
    return n;
  };
  EXPECT_GT(inked(wide), inked(plain));
  // The twins' own pens are back afterwards.
  EXPECT_EQ(render(), plain);
}

// On paper a line is at least GRprintedLineMm wide in whole dots (the
// device rounds a pen to its pixels), and never thinner than its own width
// mapped to the page. At 300 dpi that is 3 dots.
TEST(PrintedPen, WidthReachesTheNarrowestPrintedLine) {
  struct Row {
    int width;
    double dotsPerUnit;
    int dpi;
    int expected;
  } rows[] = {
      {1, 1.29, 300, 2},  // a 1920 x 1080 view on portrait A4: 2.6 dots round to 3, not 1
      {0, 1.29, 300, 2},  // a one-dot pen alike
      {1, 1.9, 300, 2},   // a smaller screen: 3.8 dots
      {1, 2.77, 300, 1},  // 2.77 dots round to 3 already
      {6, 1.29, 300, 6},  // wide already: its own width
      {1, 4.0, 300, 1},   // 4 dots already
      {1, 2.58, 600, 3},  // 6 dots at 600 dpi: 7.7
      {1, 0.0, 300, 1},   // no mapping: as it is
      {1, 1.29, 0, 1},    // no resolution: as it is
      {1, 1e-9, 300, 1},  // a degenerate mapping asks for no giant pen
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.width << " at " << r.dotsPerUnit << " dots, " << r.dpi);
    const int got = GRprintedPenWidth(r.width, r.dotsPerUnit, r.dpi);
    EXPECT_EQ(got, r.expected);
    if (r.dotsPerUnit > 0.1 && r.dpi > 0)
      EXPECT_GE(std::lround(got * r.dotsPerUnit), std::ceil(GRprintedLineMm * r.dpi / 25.4));
  }
}

// A printed page shows the selected shapes without their handles: the
// same pixels as with nothing selected.
TEST_F(Drawing, PrintingDrawsNoHandles) {
  build();
  const int W = kColumns * kCell, H = 4 * kCell;
  const std::vector<uint32_t> shown = renderFrames(*mgr, W, H);
  const std::vector<uint32_t> printed = renderFrames(*mgr, W, H, 0, RGB(255, 255, 255), true);
  EXPECT_NE(printed, shown);  // the screen shows handles
  for (Display &d : displays) frame(d)->ClearSelection();
  EXPECT_EQ(printed, renderFrames(*mgr, W, H));
}

TEST_F(Drawing, HitRegionsCoverTheLineAndStayNearIt) {
  build();
  std::vector<uint32_t> pixels = render();
  const int W = kColumns * kCell;
  for (int row = 0; row < 4; ++row) {
    for (int col : {0, 2}) {  // one-pixel line and arrow
      Display &d = displays[row * kColumns + col];
      CGRui *t = twin(cells[row * kColumns + col], d);
      POINT p0, p1;
      t->GetHandlePoint(p0, 0);
      t->GetHandlePoint(p1, 1);
      int hits = 0;
      for (int y = row * kCell; y < (row + 1) * kCell; ++y)
        for (int x = col * kCell; x < (col + 1) * kCell; ++x) {
          bool hit = t->HitTest(x, y, nullptr) == GRhit;
          hits += hit;
          bool ink = (pixels[y * W + x] & 0xFFFFFF) != 0xFFFFFF;
          // Distance from the segment.
          double vx = p1.x - p0.x, vy = p1.y - p0.y, len2 = vx * vx + vy * vy;
          double k = len2 ? std::clamp(((x - p0.x) * vx + (y - p0.y) * vy) / len2, 0.0, 1.0) : 0;
          double dist = std::hypot(x - (p0.x + k * vx), y - (p0.y + k * vy));
          if (col == 0) {
            if (ink) {
              EXPECT_TRUE(hit) << row << " " << x << "," << y;
            }
            if (hit) {
              EXPECT_LE(dist, 5.0) << row << " " << x << "," << y;
            }
          } else if (hit) {
            EXPECT_LE(dist, 15.0) << row << " " << x << "," << y;  // the head's barbs
          }
        }
      EXPECT_GT(hits, 20) << row << " " << col;
    }
  }
}

}  // namespace
