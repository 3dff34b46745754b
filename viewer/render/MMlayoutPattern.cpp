/*
 * Holds a mosaic's cell counts and turns a bitmap rectangle into tile rectangles, splitting the
 * horizontal and the vertical axis with the same helper. SetGrid fixes the columns and rows that
 * ComputeTileRects later divides by. Coordinates are worked out in 64 bits and narrowed when a
 * rectangle is written.
 */
#include "viewer/render/MMlayoutPattern.h"

#include <cstring>
#include <new>

#include "viewer/model/MMrefCount.h"

namespace {

// One axis of a grid: n cells of equal size in [start, end) with gap pixels
// around and between them; the leftover pixels widen the first gaps. False
// when a cell would be below the smallest side.
struct Axis {
  int64_t start = 0, size = 0, remainder = 0, gap = 0;
  bool Split(int64_t from, int64_t to, int64_t n, int64_t g) {
    // From 0 to 100 with n 3 and g 2, four gaps take 8 pixels and leave 92: size 30, remainder 2,
    // start 2.
    const int64_t available = to - from - g * (n + 1);
    size = available / n;
    if (available < 0 || size < CMMlayoutPattern::kMinTileSide) return false;
    remainder = available - size * n;
    start = from + g;
    gap = g;
    return true;
  }
  // The start of the next cell after one at position.
  int64_t Next(int64_t position, int64_t &left) const {
    // Continuing that example, the cells start at 2, 35 and 68: both leftover pixels are used up,
    // and the last cell ends at 98, one gap before 100.
    int64_t next = position + size + gap;
    if (left > 0) {
      ++next;
      --left;
    }
    return next;
  }
};

}  // namespace

CMMlayoutPattern::~CMMlayoutPattern() { freeCounts(); }

int32_t CMMlayoutPattern::Release() { return MMreleaseRef(this, m_refCount); }

void CMMlayoutPattern::freeCounts() {
  delete[] m_counts;
  m_counts = nullptr;
}

int32_t CMMlayoutPattern::SetGrid(int32_t columns, int32_t rows) {
  if (columns < 1 || columns > kMaxCells || rows < 1 || rows > kMaxCells) return 0;
  freeCounts();
  m_columns = uint8_t(columns);
  m_rows = uint8_t(rows);
  m_kind = KindGrid;
  return 1;
}

int32_t CMMlayoutPattern::GetTileCount() const {
  if (m_kind == KindGrid) return int32_t(m_rows) * m_columns;
  if (!m_counts || (m_kind != KindColumns && m_kind != KindRows)) return 0;
  int32_t sum = 0;
  for (int32_t i = 0; i < m_groupCount; ++i) sum += m_counts[i];
  return sum;
}

int32_t CMMlayoutPattern::CopyFrom(const CMMlayoutPattern &other) {
  if (&other == this) return 1;
  uint8_t *counts = nullptr;
  if (other.m_counts) {
    // A group count of 0 still allocates one byte. The copy is made before any member changes, so
    // a failed allocation leaves this pattern as it was.
    counts = new (std::nothrow) uint8_t[other.m_groupCount ? other.m_groupCount : 1];
    if (!counts) return 0;
    std::memcpy(counts, other.m_counts, other.m_groupCount);
  }
  if (counts) {
    freeCounts();
    m_counts = counts;
  }
  m_columns = other.m_columns;
  m_rows = other.m_rows;
  m_groupCount = other.m_groupCount;
  m_kind = other.m_kind;
  m_name = other.m_name;
  m_flag = other.m_flag;
  return 1;
}

int32_t CMMlayoutPattern::ComputeTileRects(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                           RECT *rects, int32_t gap) const {
  if (!rects || gap < 0 || m_kind != KindGrid) return 0;
  Axis h, v;
  if (!h.Split(left, right, m_columns, gap) || !v.Split(top, bottom, m_rows, gap)) return 0;
  int64_t y = v.start, rowsLeft = v.remainder;
  RECT *out = rects;
  for (int32_t r = 0; r < m_rows; ++r) {
    // The leftover count starts afresh in each row, so the columns line up from row to row.
    int64_t x = h.start, columnsLeft = h.remainder;
    for (int32_t c = 0; c < m_columns; ++c) {
      *out++ = RECT{int32_t(x), int32_t(y), int32_t(x + h.size), int32_t(y + v.size)};
      x = h.Next(x, columnsLeft);
    }
    y = v.Next(y, rowsLeft);
  }
  return 1;
}
