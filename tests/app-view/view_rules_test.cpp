// The series view's pure rules as tables: tile orientation per plane and
// code, grid keys per plane and layout code, the client size for the first
// image, and the order of the page reads while a series loads.
#include <gtest/gtest.h>

#include <vector>

#include "app/QyWinViewRules.h"
#include "dicom/BAorientation.h"

namespace {

enum { kTransaxial = 1, kSagittal = 2, kCoronal = 3 };
// Signed patient-axis codes of a frame direction.
enum { kFoot = 1, kHead = -1, kLeft = 2, kRight = -2, kPosterior = 3, kAnterior = -3 };
// Session direction codes naming the same directions.
enum { sHead = 1, sFoot = 2, sLeft = 3, sRight = 4, sPosterior = 5, sAnterior = 6 };

// Where the displayed image puts the stored image's top-left pixel of a
// 4 x 2 image: the orientation's effect, independent of state numbers.
CImagePoint topLeftGoesTo(int32_t state) {
  CImageOrientation o;
  o.Set(state);
  CImagePoint p{0, 0};
  o.MapPoint(p, 4, 2, true);
  return p;
}

TEST(SeriesViewRules, TileOrientationPerPlaneAndCode) {
  const struct {
    int plane, frameV, frameH, wantV, wantH, state;
  } kCases[] = {
      // The session asks for what the frame already shows: no turn.
      {kTransaxial, kPosterior, kLeft, sPosterior, sLeft, 0},
      {kSagittal, kFoot, kPosterior, sFoot, sPosterior, 0},
      {kCoronal, kFoot, kLeft, sFoot, sLeft, 0},
      // Anterior at the top wanted, posterior shown there: a vertical flip.
      {kTransaxial, kAnterior, kLeft, sPosterior, sLeft, 2},
      // Left-right swapped: a horizontal mirror.
      {kTransaxial, kPosterior, kRight, sPosterior, sLeft, 1},
      {kCoronal, kFoot, kRight, sFoot, sLeft, 1},
      // Both swapped: half a turn.
      {kSagittal, kHead, kAnterior, sFoot, sPosterior, 4},
      // The frame's rows run down the column axis of the session: a quarter
      // turn or a transpose.
      {kTransaxial, kLeft, kPosterior, sPosterior, sLeft, 7},
      // Nothing derivable: an axis across the plane, code 0, a session code
      // outside 1..6, an unknown plane.
      {kTransaxial, kFoot, kLeft, sPosterior, sLeft, 0},
      {kTransaxial, kPosterior, kLeft, sHead, sLeft, 0},
      {kSagittal, kFoot, kPosterior, sFoot, sLeft, 0},
      {kCoronal, kFoot, kLeft, sFoot, sAnterior, 0},
      {kTransaxial, 0, kLeft, sPosterior, sLeft, 0},
      {kTransaxial, kPosterior, kLeft, 7, sLeft, 0},
      {kTransaxial, kPosterior, kLeft, 0, sLeft, 0},
      {0, kPosterior, kLeft, sPosterior, sLeft, 0},
      {4, kPosterior, kLeft, sPosterior, sLeft, 0},
  };
  for (const auto &c : kCases)
    EXPECT_EQ(QyTileOrientation(c.plane, c.frameV, c.frameH, c.wantV, c.wantH), c.state)
        << c.plane << " " << c.frameV << " " << c.frameH << " " << c.wantV << " " << c.wantH;

  // What the states do: the vertical flip keeps the column and moves the
  // row, the mirror the reverse.
  EXPECT_EQ(topLeftGoesTo(2).x, 0);
  EXPECT_EQ(topLeftGoesTo(2).y, 1);
  EXPECT_EQ(topLeftGoesTo(1).x, 3);
  EXPECT_EQ(topLeftGoesTo(1).y, 0);
}

TEST(SeriesViewRules, GridRowKeyPerPlaneAndLayoutCode) {
  const struct {
    int axis, code;
    bool kind3;
    int key;
  } kCases[] = {
      {0, 2, false, 0}, {0, 2, true, 0},  // no geometry: 0 whatever the connection
      {1, 2, false, 4}, {1, 3, false, 4},  {1, 5, false, 4}, {2, 1, false, 5},
      {2, 4, false, 5}, {3, 6, false, 5},  {3, 7, false, 0}, {3, 15, true, 0},
      {1, 0, false, 0}, {1, 0, true, 2},  // no layout code: by the connection
      {4, 2, true, 2},  {-1, 5, false, 0},
  };
  for (const auto &c : kCases)
    EXPECT_EQ(QyGridRowKey(c.axis, c.code, c.kind3), c.key) << c.axis << " " << c.code;
}

TEST(SeriesViewRules, ClientSizeForTheFirstImage) {
  const struct {
    int columns, rows;
    SIZE image, limit;
    SIZE size;
    bool zoomOne;
  } kCases[] = {
      // 3 x 2 tiles of 256: 780 x 520 fits 1024 x 768 (ratio 1.5 over 1.33).
      {3, 2, {256, 256}, {1024, 768}, {780, 520}, true},
      // Too wide for the limit: the width is the limit's.
      {4, 1, {512, 512}, {1024, 768}, {1024, 256}, false},
      // Too tall for a wide limit: the height is the limit's.
      {1, 3, {512, 512}, {1600, 900}, {300, 900}, false},
      // No columns or rows count as one; a limit below 8 counts as 8.
      {0, 0, {256, 256}, {1024, 768}, {260, 260}, true},
      {-3, 1, {4, 4}, {0, -5}, {8, 8}, true},
      {1, 1, {100, 100}, {0, 0}, {8, 8}, false},
  };
  for (const auto &c : kCases) {
    const QyFitSize fit = QyFitClientSize(c.columns, c.rows, c.image, c.image, c.limit);
    EXPECT_EQ(fit.size.cx, c.size.cx) << c.columns << "x" << c.rows;
    EXPECT_EQ(fit.size.cy, c.size.cy) << c.columns << "x" << c.rows;
    EXPECT_EQ(fit.zoomOne, c.zoomOne) << c.columns << "x" << c.rows;
  }
  // Fitting at zoom 1: the images' own size, not the zoomed one.
  const QyFitSize fit = QyFitClientSize(3, 2, {128, 128}, {256, 256}, {1024, 768});
  EXPECT_TRUE(fit.zoomOne);
  EXPECT_EQ(fit.size.cx, 780);
  EXPECT_EQ(fit.size.cy, 520);
}

// One column of n images, stepped as the view steps (clamped to the last
// image, false at an end).
QyPageStepper column(int32_t n) {
  return [n](int32_t delta, QyPagePosition *p) {
    if (delta > 0 && p->row >= n - 1) return false;
    if (delta < 0 && p->row <= 0) return false;
    p->row = std::max(0, std::min(n - 1, p->row + delta));
    return true;
  };
}

std::vector<int32_t> rows(const std::vector<QyPagePosition> &positions) {
  std::vector<int32_t> out;
  for (const auto &p : positions) out.push_back(p.row);
  return out;
}

TEST(SeriesViewRules, PagePriorityOrder) {
  // Current page first, then ahead, back, and the further pages.
  EXPECT_EQ(rows(QyPagePriorityPositions({0, 8}, 4, 512, column(20))),
            (std::vector<int32_t>{8, 12, 4, 16, 19}));
  // At the start there is no page back.
  EXPECT_EQ(rows(QyPagePriorityPositions({0, 0}, 4, 512, column(10))),
            (std::vector<int32_t>{0, 4, 8, 9}));
  // At the end only the page back.
  EXPECT_EQ(rows(QyPagePriorityPositions({0, 9}, 4, 512, column(10))),
            (std::vector<int32_t>{9, 5}));
  // A page size of 0 or a limit of 1 keeps the current page alone; 0 none.
  EXPECT_EQ(rows(QyPagePriorityPositions({0, 3}, 0, 512, column(10))), (std::vector<int32_t>{3}));
  EXPECT_EQ(rows(QyPagePriorityPositions({0, 3}, 1, 1, column(10))), (std::vector<int32_t>{3}));
  EXPECT_TRUE(QyPagePriorityPositions({0, 3}, 1, 0, column(10)).empty());
  // Never more than the limit, the current one included.
  EXPECT_EQ(QyPagePriorityPositions({0, 0}, 1, 512, column(100000)).size(), 512u);
  EXPECT_EQ(QyPagePriorityPositions({0, 50}, 1, 3, column(100)).size(), 3u);
}

}  // namespace
