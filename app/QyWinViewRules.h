// The series view's pure layout rules: tile orientation and grid keys from
// a display session's plane codes, the child frame's size for the first
// image, and the order in which pages are read while a series loads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win/types.h"

// The orientation state (0..8) that turns a frame of plane (1 transaxial,
// 2 sagittal, 3 coronal) whose vertical and horizontal directions follow the
// signed patient-axis codes frameVertical and frameHorizontal (1 head-foot,
// 2 right-left, 3 anterior-posterior) so that they point as the session's
// codes wantVertical and wantHorizontal (1..6) ask. 0 when it cannot be
// derived: another plane, a frame code 0, a session code outside 1..6, or
// an axis outside the frame's plane.
int32_t QyTileOrientation(int32_t plane, int32_t frameVertical, int32_t frameHorizontal,
                          int32_t wantVertical, int32_t wantHorizontal);

// The grid's row key for a frame of main axis whose session plane has
// layout code (the triple's third code); connectionKind3: the frame's
// connection is of kind 3. The column key is always -1.
int32_t QyGridRowKey(int32_t mainAxis, int32_t layoutCode, bool connectionKind3);

// The view's client size for the first image: columns x rows images of
// image size (each with a 4-pixel border) scaled into limit, keeping their
// ratio. zoomOne, when the wanted size fits: the tiles show the images at
// zoom 1 and the size is columns x rows of imageAtZoomOne. Columns and rows
// count at least 1, the limit at least 8 pixels each way.
struct QyFitSize {
  SIZE size = {0, 0};
  bool zoomOne = false;
};
QyFitSize QyFitClientSize(int32_t columns, int32_t rows, SIZE image, SIZE imageAtZoomOne,
                          SIZE limit);

// A grid position (column index, index in the column).
struct QyPagePosition {
  int32_t column = 0;
  int32_t row = 0;
  bool operator==(const QyPagePosition &o) const { return column == o.column && row == o.row; }
};
// Steps a position by delta images without wrapping; false at an end.
using QyPageStepper = std::function<bool(int32_t delta, QyPagePosition *position)>;

// Positions whose reads go first, most urgent first: the current one, one
// page (pageSize images) ahead, one page back, then the pages after the
// one ahead while stepping succeeds; at most limit positions in all.
std::vector<QyPagePosition> QyPagePriorityPositions(QyPagePosition current, int32_t pageSize,
                                                    int32_t limit, const QyPageStepper &step);
