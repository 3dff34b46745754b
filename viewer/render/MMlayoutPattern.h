// The mosaic layout pattern: how many tiles a view's mosaic has and where
// they lie inside the view's bitmap. Reference counted (created with one
// reference; the last release deletes it). UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

class CMMlayoutPattern {
 public:
  // Pattern kinds: a regular grid (the only kind the viewer makes), one
  // group per column with its own row count, one group per row with its own
  // column count.
  enum : uint8_t { KindGrid = 0, KindColumns = 1, KindRows = 2 };
  // Grid bounds, and the smallest tile side ComputeTileRects accepts.
  static constexpr int32_t kMaxCells = 254;
  static constexpr int32_t kMinTileSide = 16;

  CMMlayoutPattern() = default;
  virtual ~CMMlayoutPattern();
  CMMlayoutPattern(const CMMlayoutPattern &) = delete;
  CMMlayoutPattern &operator=(const CMMlayoutPattern &) = delete;

  virtual int32_t AddRef() { return ++m_refCount; }
  virtual int32_t Release();

  // 0, pattern unchanged, unless both are 1..254; else a grid of them.
  int32_t SetGrid(int32_t columns, int32_t rows);
  // Grid: rows x columns; the other kinds: the sum of the counts (0
  // without them or for an unknown kind).
  int32_t GetTileCount() const;
  // Every setting of other (counts copied, not shared). 0 when the counts
  // cannot be copied (this pattern unchanged).
  int32_t CopyFrom(const CMMlayoutPattern &other);
  // One rectangle per tile inside (left, top, right, bottom) with gap pixels
  // around and between tiles; rects holds GetTileCount entries. Leftover
  // pixels widen the first gaps by one each. 0, rects untouched, when a
  // tile would be narrower or lower than kMinTileSide, the gap is negative,
  // or the pattern is not a grid (the viewer makes no other kind).
  int32_t ComputeTileRects(int32_t left, int32_t top, int32_t right, int32_t bottom, RECT *rects,
                           int32_t gap) const;

  int32_t GetColumns() const { return m_columns; }
  int32_t GetRows() const { return m_rows; }
  uint8_t GetKind() const { return m_kind; }
  int32_t GetGroupCount() const { return m_groupCount; }
  const uint8_t *GetCounts() const { return m_counts; }

  uint8_t m_flag = 0;  // copied with the pattern, not otherwise used
  std::string m_name;

 private:
  void freeCounts();

  uint8_t *m_counts = nullptr;  // owned; null in a grid
  uint8_t m_kind = KindGrid;
  uint8_t m_groupCount = 1;
  uint8_t m_rows = 1;
  uint8_t m_columns = 1;
  int32_t m_refCount = 1;
};
