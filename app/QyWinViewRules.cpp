#include "app/QyWinViewRules.h"

#include <algorithm>
#include <cstdlib>

#include "dicom/BAorientation.h"

namespace {

enum : int32_t { kPlaneTransaxial = 1, kPlaneCoronal = 3 };

// Per plane (transaxial, sagittal, coronal) and patient axis (head-foot,
// right-left, anterior-posterior): the two sides the axis runs between;
// -1 for the axis across the plane.
constexpr int32_t kAxisSides[3][3][2] = {
    {{-1, -1}, {1, 3}, {2, 0}},
    {{0, 2}, {-1, -1}, {1, 3}},
    {{0, 2}, {1, 3}, {-1, -1}},
};

// The session's direction codes 1..6 as signed axis codes.
constexpr int32_t kSessionToAxis[7] = {0, -1, 1, 2, -2, 3, -3};

// The sides (from, to) a signed axis code runs between in plane; false
// for code 0 or an axis across the plane.
bool axisSides(int32_t plane, int32_t code, int32_t *from, int32_t *to) {
  const int32_t axis = std::abs(code);
  if (code == 0 || axis > 3) return false;
  const int32_t *sides = kAxisSides[plane - 1][axis - 1];
  if (sides[0] < 0) return false;
  *from = code < 0 ? sides[0] : sides[1];
  *to = code < 0 ? sides[1] : sides[0];
  return true;
}

int32_t sessionAxis(int32_t code) { return code >= 1 && code <= 6 ? kSessionToAxis[code] : 0; }

}  // namespace

int32_t QyTileOrientation(int32_t plane, int32_t frameVertical, int32_t frameHorizontal,
                          int32_t wantVertical, int32_t wantHorizontal) {
  if (plane < kPlaneTransaxial || plane > kPlaneCoronal) return 0;
  int32_t va, vb, ha, hb, wa, wb, xa, xb;
  if (!axisSides(plane, frameVertical, &va, &vb) || !axisSides(plane, frameHorizontal, &ha, &hb) ||
      !axisSides(plane, sessionAxis(wantVertical), &wa, &wb) ||
      !axisSides(plane, sessionAxis(wantHorizontal), &xa, &xb))
    return 0;
  // Sides listed top, right, bottom, left: where the vertical axis starts,
  // where the horizontal one ends, and so on.
  CImageOrientation frame;
  frame.SetFromCorners(va, hb, vb, ha);
  return frame.MapCorners(wa, xb, wb, xa);
}

int32_t QyGridRowKey(int32_t mainAxis, int32_t layoutCode, bool connectionKind3) {
  if (mainAxis == 0) return 0;
  if (mainAxis < kPlaneTransaxial || mainAxis > kPlaneCoronal || layoutCode == 0)
    return connectionKind3 ? 2 : 0;
  switch (layoutCode) {
    case 2:
    case 3:
    case 5:
      return 4;
    case 1:
    case 4:
    case 6:
      return 5;
    default:
      return 0;
  }
}

QyFitSize QyFitClientSize(int32_t columns, int32_t rows, SIZE image, SIZE imageAtZoomOne,
                          SIZE limit) {
  // Each tile's image has a 2-pixel margin on every side.
  constexpr int32_t kTileBorder = 4;
  constexpr int32_t kMinLimit = 8;
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  limit.cx = std::max<int32_t>(limit.cx, kMinLimit);
  limit.cy = std::max<int32_t>(limit.cy, kMinLimit);
  const int64_t width = int64_t(columns) * (image.cx + kTileBorder);
  const int64_t height = int64_t(rows) * (image.cy + kTileBorder);
  QyFitSize out;
  if (width <= 0 || height <= 0) {
    out.size = limit;
    return out;
  }
  const double ratio = double(width) / double(height);
  const double limitRatio = double(limit.cx) / double(limit.cy);
  if (limitRatio > ratio && height > limit.cy) {
    out.size = SIZE{int32_t(limit.cy * ratio), limit.cy};
  } else if (limitRatio <= ratio && width > limit.cx) {
    out.size = SIZE{limit.cx, int32_t(limit.cx / ratio)};
  } else {
    out.zoomOne = true;
    out.size = SIZE{
        int32_t(std::min<int64_t>(int64_t(columns) * (imageAtZoomOne.cx + kTileBorder), INT32_MAX)),
        int32_t(std::min<int64_t>(int64_t(rows) * (imageAtZoomOne.cy + kTileBorder), INT32_MAX))};
  }
  return out;
}

std::vector<QyPagePosition> QyPagePriorityPositions(QyPagePosition current, int32_t pageSize,
                                                    int32_t limit, const QyPageStepper &step) {
  std::vector<QyPagePosition> out;
  if (limit < 1) return out;
  out.push_back(current);
  if (pageSize < 1) return out;
  QyPagePosition ahead = current;
  const bool hasAhead = step(pageSize, &ahead);
  if (hasAhead && int32_t(out.size()) < limit) out.push_back(ahead);
  QyPagePosition back = current;
  if (step(-pageSize, &back) && int32_t(out.size()) < limit) out.push_back(back);
  if (!hasAhead) return out;
  QyPagePosition further = ahead;
  while (int32_t(out.size()) < limit && step(pageSize, &further)) out.push_back(further);
  return out;
}
