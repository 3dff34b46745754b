/*
 * Keeps the tiles of a series as a list of columns, grouped by one sort key and ordered within
 * each column by another. BuildFromImage fills a single column, AddTile puts late tiles where the
 * keys want them, and Relayout takes everything apart and regroups it when the keys change. Three
 * things must stay in step with the columns: the frame-to-tile index, the numbers written into the
 * tiles, and a cursor that remembers a position together with its indices. Insertions adjust them
 * in place, while rebuilding clears them through releaseColumns and sets them again. The last
 * methods switch the tiles between shared and separate geometry or window-level objects.
 */
#include "viewer/views/MMmosaicGrid.h"

#include <algorithm>
#include <cfloat>
#include <new>
#include <vector>

#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMrefCount.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMwindowLevel.h"

namespace {

// Keys of a fresh grid: everything in one column in display order.
constexpr int32_t kNoKey = -1;
constexpr int32_t kDisplayOrder = MM_SORT_NUMBER;
// The phase arrangement: first by position and image number, then one
// column per phase (sequence index), each a stack by position.
constexpr int32_t kPhaseGroupColumn = MM_SORT_SLICE_POSITION;
constexpr int32_t kPhaseGroupRow = MM_SORT_IMAGE_NUMBER;
constexpr int32_t kPhaseColumn = MM_SORT_SEQUENCE;
constexpr int32_t kPhaseRow = MM_SORT_SLICE_POSITION;
// Row keys from here on swap column and image numbers.
constexpr int32_t kFirstSwappedRowKey = MM_SORT_SEQUENCE;

CMMframe *frameOf(const CIrc *tile) { return tile ? tile->GetFrame() : nullptr; }

// Whether b sorts strictly before a.
bool before(const CIrc *b, const CIrc *a, int32_t key) {
  return MMcompareFrames(frameOf(b), frameOf(a), key) < 0;
}

}  // namespace

// The two arrays swap roles after each pass, so after an odd number of passes the result lies in
// the buffer and is copied back. Five tiles take widths 1, 2 and 4, three passes, hence a copy;
// four tiles take two passes and end in place. Runs past the end are clamped to count, so a
// leftover run is simply carried over.
void MMsortTiles(CIrc **tiles, int64_t count, int32_t key) {
  if (count < 2) return;
  // Bottom-up merge sort: each pass reads only inside the two runs it
  // merges, whatever the comparison answers, and takes the left element on
  // ties, so equal tiles keep their order.
  std::vector<CIrc *> buffer(size_t(count), nullptr);
  CIrc **from = tiles, **to = buffer.data();
  for (int64_t width = 1; width < count; width *= 2) {
    for (int64_t lo = 0; lo < count; lo += 2 * width) {
      const int64_t mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
      int64_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) to[k++] = before(from[j], from[i], key) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != tiles) std::copy(from, from + count, tiles);
}

CMMmosaicGrid::CMMmosaicGrid() : CPtrList(10), m_columnKey(kNoKey), m_rowKey(kDisplayOrder) {}

CMMmosaicGrid::~CMMmosaicGrid() { releaseColumns(); }

int32_t CMMmosaicGrid::Release() { return MMreleaseRef(this, m_refCount); }

// Index and cursor refer to tiles and positions inside the columns, so they are cleared together
// with them. A caller that still needs the tiles must take its own references first, as Relayout
// does.
void CMMmosaicGrid::releaseColumns() {
  for (POSITION p = GetHeadPosition(); p;)
    if (auto *column = static_cast<CMMircList *>(GetNext(p))) column->Release();
  RemoveAll();
  m_tileOfFrame.clear();
  unsetCursor();
}

void CMMmosaicGrid::unsetCursor() { placeCursor(nullptr, nullptr, -1, -1); }

void CMMmosaicGrid::placeCursor(POSITION column, POSITION tile, int32_t columnIndex,
                                int32_t rowIndex) {
  m_cursorColumn = column;
  m_cursorTile = tile;
  m_cursorColumnIndex = columnIndex;
  m_cursorRowIndex = rowIndex;
}

void CMMmosaicGrid::GetLayout(int32_t *columnKey, int32_t *rowKey) const {
  if (columnKey) *columnKey = m_columnKey;
  if (rowKey) *rowKey = m_rowKey;
}

// Unchanged keys return before Relayout, so the cursor and the columns stay as they are. On an
// empty grid the keys are just stored and take effect as tiles are added.
void CMMmosaicGrid::SetLayout(int32_t columnKey, int32_t rowKey, int32_t *changed) {
  const bool change = columnKey != m_columnKey || rowKey != m_rowKey;
  if (changed) *changed = change ? 1 : 0;
  if (!change) return;
  m_columnKey = columnKey;
  m_rowKey = rowKey;
  Relayout();
}

// ---- iteration ---------------------------------------------------------------

void CMMmosaicGrid::GetStartPosition(POSITION *column, POSITION *tile) const {
  *column = GetHeadPosition();
  *tile = *column ? columnAt(*column)->GetHeadPosition() : nullptr;
  // Empty columns hold nothing to visit.
  while (*column && !*tile) {
    GetNext(*column);
    *tile = *column ? columnAt(*column)->GetHeadPosition() : nullptr;
  }
}

// Returns the tile at the pair and moves the pair on, passing over empty columns. After the last
// tile both positions are null, which is what ends the callers' "while (c)" loops. A null result
// does not by itself mean the end, since a column may hold a null entry; callers therefore test
// the tile and the position separately.
CIrc *CMMmosaicGrid::GetNextTile(POSITION *column, POSITION *tile) const {
  if (!*column || !*tile) {
    *column = *tile = nullptr;
    return nullptr;
  }
  CIrc *result = columnAt(*column)->GetNextIrc(*tile);
  while (!*tile) {
    GetNext(*column);
    if (!*column) break;
    *tile = columnAt(*column)->GetHeadPosition();
  }
  if (!*tile) *column = nullptr;
  return result;
}

CIrc *CMMmosaicGrid::GetTileAt(POSITION column, POSITION tile) const {
  if (!column || !tile) return nullptr;
  return static_cast<CIrc *>(columnAt(column)->GetAt(tile));
}

CMMircList *CMMmosaicGrid::GetFirstColumn() const {
  return IsEmpty() ? nullptr : static_cast<CMMircList *>(GetHead());
}

CIrc *CMMmosaicGrid::GetFirstTile() const {
  CMMircList *column = GetFirstColumn();
  // Looks at the head column alone: an empty head column gives null even if later columns hold
  // tiles, unlike GetStartPosition, which skips ahead.
  return column && !column->IsEmpty() ? static_cast<CIrc *>(column->GetHead()) : nullptr;
}

CIrc *CMMmosaicGrid::GetLastTile() const {
  if (IsEmpty()) return nullptr;
  auto *column = static_cast<CMMircList *>(GetTail());
  return column && !column->IsEmpty() ? static_cast<CIrc *>(column->GetTail()) : nullptr;
}

int32_t CMMmosaicGrid::GetTileCount() const {
  int32_t n = 0;
  POSITION c, t;
  GetStartPosition(&c, &t);
  while (c)
    if (GetNextTile(&c, &t)) ++n;
  return n;
}

// Both indices count from 0 and are valid together or -1 together: a column that is found but does
// not contain the tile position still gives -1 for both.
void CMMmosaicGrid::GetIndices(POSITION column, POSITION tile, int32_t *columnIndex,
                               int32_t *rowIndex) const {
  int32_t ci = -1, ri = -1;
  int32_t i = 0;
  for (POSITION p = GetHeadPosition(); p && column; ++i) {
    if (p == column) {
      ri = columnAt(p)->IndexOfPosition(tile);
      if (ri >= 0) ci = i;
      break;
    }
    GetNext(p);
  }
  if (columnIndex) *columnIndex = ri >= 0 ? ci : -1;
  if (rowIndex) *rowIndex = ri;
}

void CMMmosaicGrid::FindTileIndices(CIrc *tile, int32_t *columnIndex, int32_t *rowIndex) const {
  int32_t ci = 0;
  // A null tile never enters the loop and so reports -1 for both, even if a column holds a null
  // entry.
  for (POSITION p = GetHeadPosition(); p && tile; ++ci) {
    CMMircList *column = static_cast<CMMircList *>(GetNext(p));
    int32_t ri = 0;
    for (POSITION t = column->GetHeadPosition(); t; ++ri) {
      if (column->GetNext(t) == tile) {
        if (columnIndex) *columnIndex = ci;
        if (rowIndex) *rowIndex = ri;
        return;
      }
    }
  }
  if (columnIndex) *columnIndex = -1;
  if (rowIndex) *rowIndex = -1;
}

CIrc *CMMmosaicGrid::FindTileOfFrame(const CMMframe *frame) const {
  if (!frame) return nullptr;
  auto it = m_tileOfFrame.find(frame);
  return it == m_tileOfFrame.end() ? nullptr : it->second;
}

void CMMmosaicGrid::indexTile(CIrc *tile) {
  // emplace keeps an existing entry, so if two tiles show the same frame, the one indexed first
  // remains the answer of FindTileOfFrame. Tiles without a frame are not indexed, which is why
  // containsFrame searches for them by pointer.
  if (CMMframe *frame = frameOf(tile)) m_tileOfFrame.emplace(frame, tile);
}

bool CMMmosaicGrid::containsFrame(CIrc *tile) const {
  if (CMMframe *frame = tile->GetFrame()) return FindTileOfFrame(frame) != nullptr;
  // A tile without a frame is found only by itself.
  POSITION c, t;
  GetStartPosition(&c, &t);
  while (c)
    if (GetNextTile(&c, &t) == tile) return true;
  return false;
}

// ---- numbering and cursor ------------------------------------------------------

void CMMmosaicGrid::numberColumn(CMMircList *column, int32_t c, int32_t columnCount, POSITION from,
                                 int32_t fromRow) {
  // fromRow counts from 0 and the written numbers from 1: renumbering from a tile inserted at row
  // 3 starts with 4. Without a start position the whole column is numbered from 1.
  int32_t r = from ? fromRow + 1 : 1;
  for (POSITION p = from ? from : column->GetHeadPosition(); p; ++r) {
    CIrc *tile = column->GetNextIrc(p);
    // A null entry still uses up a number, so a tile's number stays its row plus one.
    if (!tile) continue;
    // A single column leaves m_columnNumber untouched. That is why a second column makes AddTile
    // renumber the first one too.
    if (columnCount < 2) {
      tile->m_imageNumber = r;
    } else if (m_rowKey >= kFirstSwappedRowKey) {
      // For the fifth tile of the second column, this branch writes column 5 and image 2; the
      // branch below writes column 2 and image 5.
      tile->m_columnNumber = r;
      tile->m_imageNumber = c;
    } else {
      tile->m_columnNumber = c;
      tile->m_imageNumber = r;
    }
  }
}

void CMMmosaicGrid::numberAll() {
  const int32_t count = int32_t(GetCount());
  int32_t c = 1;
  for (POSITION p = GetHeadPosition(); p; ++c)
    numberColumn(static_cast<CMMircList *>(GetNext(p)), c, count);
}

// Moves the cursor to a pair of indices, stepping from where it stands rather than from the head,
// so a move from row 40 to row 42 takes two steps. A target that does not exist leaves the cursor
// unchanged.
void CMMmosaicGrid::FindTile(int32_t columnIndex, int32_t rowIndex) {
  if (!m_cursorColumn) {
    // Only a tile that exists takes the cursor.
    if (columnIndex < 0 || rowIndex < 0) return;
    POSITION column = FindIndex(columnIndex);
    if (!column) return;
    POSITION tile = columnAt(column)->FindIndex(rowIndex);
    if (!tile) return;
    placeCursor(column, tile, columnIndex, rowIndex);
    return;
  }
  if (columnIndex == m_cursorColumnIndex) {
    if (rowIndex == m_cursorRowIndex) return;
    CMMircList *column = columnAt(m_cursorColumn);
    POSITION tile = m_cursorTile;
    // Running off either end makes the position null and stops the walk. For row -1 the step back
    // from row 0 gives null just as the count matches, so the null check below is still needed.
    for (int32_t r = m_cursorRowIndex; r != rowIndex && tile;) {
      if (rowIndex > r) {
        column->GetNext(tile);
        ++r;
      } else {
        column->GetPrev(tile);
        --r;
      }
    }
    if (!tile) return;
    m_cursorTile = tile;
    m_cursorRowIndex = rowIndex;
    return;
  }
  POSITION column = m_cursorColumn;
  for (int32_t c = m_cursorColumnIndex; c != columnIndex && column;) {
    if (columnIndex > c) {
      GetNext(column);
      ++c;
    } else {
      GetPrev(column);
      --c;
    }
  }
  if (!column || rowIndex < 0) return;
  // Rows of different columns are not connected, so after changing column the row is looked up
  // from that column's head.
  POSITION tile = columnAt(column)->FindIndex(rowIndex);
  if (!tile) return;
  placeCursor(column, tile, columnIndex, rowIndex);
}

int32_t CMMmosaicGrid::SetCursor(POSITION column, POSITION tile, BOOL force) {
  // The cursor's own indices stay right through every insertion
  // (shiftCursor) and every re-arrangement resets them: even under force,
  // showing from the cursor again needs no walk, or a view that shows a
  // late tile would walk the column once per arriving frame.
  if (column && tile && column == m_cursorColumn && tile == m_cursorTile) return m_cursorRowIndex;
  int32_t ci = -1, ri = -1;
  // Under force even the cursor's own column index is not relied on; both indices are found again
  // by walking the grid.
  if (!force && column && column == m_cursorColumn) {
    // The column's index is known; only the row is looked up.
    ci = m_cursorColumnIndex;
    ri = tile == m_cursorTile ? m_cursorRowIndex : columnAt(column)->IndexOfPosition(tile);
  } else {
    GetIndices(column, tile, &ci, &ri);
  }
  // A pair that is not in the grid leaves the cursor where it was, and the caller gets -1.
  if (ci >= 0 && ri >= 0) placeCursor(column, tile, ci, ri);
  return ri;
}

void CMMmosaicGrid::GetCursor(POSITION *column, POSITION *tile, int32_t *columnIndex,
                              int32_t *rowIndex) const {
  if (column) *column = m_cursorColumn;
  if (tile) *tile = m_cursorTile;
  if (columnIndex) *columnIndex = m_cursorColumnIndex;
  if (rowIndex) *rowIndex = m_cursorRowIndex;
}

// ---- building ------------------------------------------------------------------

POSITION CMMmosaicGrid::insertColumn(CIrc *tile, POSITION before, POSITION *tilePosition) {
  auto *column = new CMMircList;
  *tilePosition = column->AddTailRef(tile);
  indexTile(tile);
  // CPtrList::AddTail also has an overload that takes a list; the cast to void * selects the one
  // that stores the column itself as a single element. The reference from new stays with the grid
  // until releaseColumns drops it.
  return before ? InsertBefore(before, column) : AddTail(static_cast<void *>(column));
}

int32_t CMMmosaicGrid::BuildFromImage(CIrc *templ, CMMimage *image, int32_t resetOrientation,
                                      const CIrcCopyOptions *options) {
  if (!templ) return 0;
  // Template and image are settled before the old columns go, so a call that returns 0 leaves the
  // grid as it was. After that, the tiles form one column in the image's own order; the layout
  // keys are not consulted.
  if (!image) image = templ->GetImage();
  if (!image) return 0;
  releaseColumns();
  auto *column = new CMMircList;
  AddTail(static_cast<void *>(column));

  CIrcCopyOptions first;
  if (options) {
    first = *options;
  } else {
    first.Clear();
    first.skipRangeCheck = 1;
  }
  CIrcCopyOptions share;
  share.shareGeometry = share.shareTextInfo = share.shareDisplaySettings = share.shareLutSet =
      share.shareWindowLevel = share.skipRangeCheck = share.noLocalizer = 1;

  CIrc *previous = nullptr;
  for (POSITION p = image->GetHeadPosition(); p;) {
    auto *frame = static_cast<CMMframe *>(image->GetNext(p));
    if (!frame) continue;
    // The first tile is cloned from the template with the caller's options, and each later one
    // from the tile before it with the sharing options. If a clone fails, its frame is skipped and
    // the chain continues from the last tile that succeeded, or from the template if there is none
    // yet.
    CIrc *tile = previous ? previous->Clone(frame, 0, share) : templ->Clone(frame, 0, first);
    if (!tile) continue;
    // Data range and orientation are set on the first tile before any other is cloned, because the
    // later tiles are asked to share its window level, geometry and display settings.
    if (!previous) {
      if (CMMwindowLevel *window = tile->GetWindowLevel()) {
        window->SetDataRange(float(image->GetMinValue()), float(image->GetMaxValue()));
        if (window->GetType() == CMMwindowLevel::TypeFullRange)
          window->SetType(CMMwindowLevel::TypeFullRange);
      }
      if (resetOrientation) {
        if (CMMdisplaySettings *settings = tile->GetDisplaySettings())
          settings->m_orientation.Reset();
        if (CMMviewGeometry *geometry = tile->PeekGeometry()) geometry->m_orientation.Reset();
      }
    }
    column->AddTailRef(tile);
    indexTile(tile);
    // The column holds its own reference, so the one from Clone can go and the tile remains valid
    // as the next clone's source.
    tile->Release();
    previous = tile;
  }
  // releaseColumns has unset the cursor, so this looks up the first tile directly; if no tile was
  // made, the cursor stays unset.
  FindTile(0, 0);
  numberAll();
  return 1;
}

// Places one tile without re-sorting the grid and reports where it went. The outputs are null and
// -1 when nothing was inserted: for a null tile, for a frame already shown, or when the column
// refuses the tile. Each column is represented by the frame of its first non-null tile, compared
// by the column key: equal means join that column, otherwise a new column is opened in order.
void CMMmosaicGrid::AddTile(CIrc *tile, POSITION *column, POSITION *position, int32_t *columnIndex,
                            int32_t *rowIndex) {
  POSITION col = nullptr, pos = nullptr;
  int32_t ci = -1, ri = -1;
  auto done = [&] {
    if (column) *column = col;
    if (position) *position = pos;
    if (columnIndex) *columnIndex = ci;
    if (rowIndex) *rowIndex = ri;
  };
  if (!tile || containsFrame(tile)) return done();

  // Into an existing column by its sort key; only the tiles from the new
  // one on move down a row.
  auto into = [&](POSITION where, int32_t index, int32_t key) {
    CMMircList *list = columnAt(where);
    int32_t place = -1;
    pos = list->InsertSortedAbsent(tile, key, &place);
    // Returning before col and the indices are set keeps all four outputs at "not inserted", with
    // index, numbers and cursor untouched.
    if (!pos) return;
    indexTile(tile);
    col = where;
    ci = index;
    ri = place;
    numberColumn(list, index + 1, int32_t(GetCount()), pos, place);
    shiftCursor(col, ci, ri, false);
  };
  // A new column before another (at the tail for null).
  auto fresh = [&](POSITION before, int32_t index) {
    col = insertColumn(tile, before, &pos);
    ci = index;
    ri = 0;
    // A last column of three or more leaves the others' numbers as they were.
    const int32_t count = int32_t(GetCount());
    // With exactly two columns everything is renumbered, because the first column was numbered as
    // a single one and its tiles have no column number from that.
    if (!before && count > 2)
      numberColumn(columnAt(col), count, count);
    else
      numberAll();
    shiftCursor(col, ci, ri, true);
  };

  if (IsEmpty()) {
    fresh(nullptr, 0);
  } else if (m_rowKey == kNoKey) {
    // Without a row key there is one column, and the column key orders the tiles inside it.
    into(GetHeadPosition(), 0, m_columnKey);
  } else {
    CMMframe *frame = tile->GetFrame();
    auto firstFrame = [&](POSITION where) { return frameOf(columnAt(where)->GetFirstNonNull()); };
    // Head and tail are tried before the columns between them, so tiles arriving in sorted order
    // find their place without a walk.
    const int32_t head = MMcompareFrames(frame, firstFrame(GetHeadPosition()), m_columnKey);
    if (head < 0) {
      fresh(GetHeadPosition(), 0);
    } else if (head == 0) {
      into(GetHeadPosition(), 0, m_rowKey);
    } else {
      const int32_t last = int32_t(GetCount()) - 1;
      const int32_t tail = MMcompareFrames(frame, firstFrame(GetTailPosition()), m_columnKey);
      if (tail == 0) {
        into(GetTailPosition(), last, m_rowKey);
      } else if (tail > 0) {
        fresh(nullptr, last + 1);
      } else {
        // The head is already known to sort before the tile, so the walk starts at the second
        // column. With three columns and a tile belonging between the second and third, it passes
        // index 1 and opens a new column at index 2, in front of the old third one.
        POSITION p = GetHeadPosition();
        GetNext(p);
        int32_t i = 1;
        for (; p; ++i) {
          const int32_t order = MMcompareFrames(frame, firstFrame(p), m_columnKey);
          if (order == 0) {
            into(p, i, m_rowKey);
            break;
          }
          if (order < 0) {
            fresh(p, i);
            break;
          }
          GetNext(p);
        }
        // Positions equal within the tolerance are not transitive: a tile
        // that fits nowhere takes a new last column rather than being lost.
        if (!p) fresh(nullptr, i);
      }
    }
  }
  done();
}

// Inserting into a CPtrList leaves existing positions valid, so only the remembered indices need
// correcting. With the cursor at column 2, row 5, a new column at index 2 moves it to column 3,
// and a tile inserted at row 5 of its column moves it to row 6; insertions behind it change
// nothing.
void CMMmosaicGrid::shiftCursor(POSITION column, int32_t columnIndex, int32_t rowIndex,
                                bool fresh) {
  if (!m_cursorColumn || !column) return;
  if (fresh) {
    if (columnIndex <= m_cursorColumnIndex) ++m_cursorColumnIndex;
  } else if (column == m_cursorColumn && rowIndex <= m_cursorRowIndex) {
    ++m_cursorRowIndex;
  }
}

int32_t CMMmosaicGrid::Relayout() {
  if (IsEmpty()) return 0;
  std::vector<CIrc *> tiles;
  POSITION c, t;
  GetStartPosition(&c, &t);
  while (c)
    if (CIrc *tile = GetNextTile(&c, &t)) {
      // These references keep the tiles alive while releaseColumns gives up the columns; each is
      // returned once the tile is in its new column. Null entries are not collected and so
      // disappear here.
      tile->AddRef();
      tiles.push_back(tile);
    }
  releaseColumns();
  const int64_t n = int64_t(tiles.size());
  if (m_rowKey == kNoKey) {
    MMsortTiles(tiles.data(), n, m_columnKey);
  } else {
    // The order of the two sorts matters: the second is stable, so tiles equal in the column key
    // keep the row order of the first.
    MMsortTiles(tiles.data(), n, m_rowKey);
    MMsortTiles(tiles.data(), n, m_columnKey);
  }
  CMMircList *column = nullptr;
  CIrc *columnHead = nullptr;
  for (CIrc *tile : tiles) {
    // A tile is compared with the first tile of the column, not with its neighbour, so small
    // differences cannot add up along a column. With a tolerance of 1, positions 0, 0.8 and 1.6
    // would give one column for 0 and 0.8 and another for 1.6.
    if (!column || (m_rowKey != kNoKey &&
                    MMcompareFrames(frameOf(tile), frameOf(columnHead), m_columnKey) != 0)) {
      column = new CMMircList;
      AddTail(static_cast<void *>(column));
      columnHead = tile;
    }
    column->AddTailRef(tile);
    indexTile(tile);
    tile->Release();
  }
  numberAll();
  FindTile(0, 0);
  return 1;
}

// Groups the tiles by position first, numbers each group's frames from 1, then regroups by that
// number. Three positions with four images each become three columns of four, numbered 1 to 4, and
// end as four columns of three.
int32_t CMMmosaicGrid::ArrangeByPhase() {
  CMMwaitCursor wait;
  const int32_t oldColumn = m_columnKey, oldRow = m_rowKey;
  SetLayout(kPhaseGroupColumn, kPhaseGroupRow, nullptr);
  bool even = !IsEmpty();
  const INT_PTR perColumn = even ? GetFirstColumn()->GetCount() : 0;
  for (POSITION p = GetHeadPosition(); p && even;)
    even = static_cast<CMMircList *>(GetNext(p))->GetCount() == perColumn;
  // Columns of unequal length have no common set of phases. The old keys are put back before any
  // frame index is written, but if they differed from the grouping keys, the cursor ends on the
  // first tile.
  if (!even) {
    SetLayout(oldColumn, oldRow, nullptr);
    return 0;
  }
  for (POSITION p = GetHeadPosition(); p;) {
    CMMircList *column = static_cast<CMMircList *>(GetNext(p));
    uint32_t phase = 1;
    // The indices must be written before the final SetLayout, whose sort by sequence depends on
    // them.
    for (POSITION t = column->GetHeadPosition(); t; ++phase)
      if (CMMframe *frame = frameOf(column->GetNextIrc(t))) frame->SetIndex(phase);
  }
  SetLayout(kPhaseColumn, kPhaseRow, nullptr);
  return 1;
}

// The caller gets a separate list that it must release. It holds its own references to the tiles,
// so it stays usable after the grid is rearranged. Null means the list could not be allocated.
CMMircList *CMMmosaicGrid::Flatten() const {
  auto *list = new (std::nothrow) CMMircList;
  if (!list) return nullptr;
  POSITION c, t;
  GetStartPosition(&c, &t);
  while (c)
    if (CIrc *tile = GetNextTile(&c, &t)) list->AddTailRef(tile);
  return list;
}

// ---- shared parts ----------------------------------------------------------------

BOOL CMMmosaicGrid::SetIndependent(BOOL flag, CMMviewGeometry *geometry) {
  // With no tiles to change, the flag alone is recorded and no geometry is needed. Otherwise a
  // null geometry is refused, and asking for the state already in force returns FALSE.
  if (IsEmpty()) {
    m_flags = flag ? uint8_t(m_flags | FlagIndependent) : uint8_t(m_flags & ~FlagIndependent);
    return TRUE;
  }
  if (!geometry) return FALSE;
  // The geometry may be held by the very tiles whose geometry is replaced below; this reference
  // keeps it alive until the loops are done.
  geometry->AddRef();
  BOOL result = FALSE;
  POSITION c, t;
  if (IsIndependent() && !flag) {
    GetStartPosition(&c, &t);
    while (c)
      if (CIrc *tile = GetNextTile(&c, &t))
        if (tile->PeekGeometry() != geometry) tile->SetGeometry(geometry);
    m_flags &= uint8_t(~FlagIndependent);
    result = TRUE;
  } else if (flag && !IsIndependent()) {
    GetStartPosition(&c, &t);
    while (c)
      if (CIrc *tile = GetNextTile(&c, &t))
        if (auto *copy = new (std::nothrow) CMMviewGeometry) {
          // Each tile gets its own copy, starting from the same values, so later changes to one do
          // not reach the others.
          copy->CopyFrom(*geometry);
          tile->SetGeometry(copy);
          copy->Release();
        }
    m_flags |= FlagIndependent;
    result = TRUE;
  }
  geometry->Release();
  return result;
}

// Setting the flag gives the tiles separate window-level objects; clearing it puts them all on the
// one passed in, which is then required. Clearing a flag that is not set returns FALSE, whereas
// setting it again runs through and creates new objects.
BOOL CMMmosaicGrid::SetLinked(BOOL flag, CMMwindowLevel *state) {
  if (IsEmpty()) {
    m_flags = flag ? uint8_t(m_flags | FlagLinked) : uint8_t(m_flags & ~FlagLinked);
    return TRUE;
  }
  POSITION c, t;
  if (IsLinked() && !flag) {
    if (!state) return FALSE;
    state->AddRef();
    // Minimum above maximum marks an empty range: in a merge by min and max, the first real value
    // replaces both ends.
    state->SetDataRange(FLT_MAX, -FLT_MAX);
    CIrc *first = nullptr;
    GetStartPosition(&c, &t);
    while (c)
      if (CIrc *tile = GetNextTile(&c, &t)) {
        // The first tile is passed null as its second argument, and the tiles after it are passed
        // that first tile.
        tile->SetWindowLevel(state, first, 1);
        if (!first) first = tile;
      }
    m_flags &= uint8_t(~FlagLinked);
    state->Release();
    return TRUE;
  }
  if (!flag) return FALSE;
  GetStartPosition(&c, &t);
  while (c) {
    CIrc *tile = GetNextTile(&c, &t);
    if (!tile) continue;
    CMMwindowLevel *own = nullptr;
    // A given state serves as the source for every tile, with the data range reset; without one,
    // each tile's own window level is duplicated along with its range. A tile with neither source
    // is left alone.
    if (state)
      own = state->Create(CMMwindowLevel::ResetDataRange);
    else if (tile->GetWindowLevel())
      own = tile->GetWindowLevel()->Create(CMMwindowLevel::CopyDataRange);
    if (!own) continue;
    tile->SetWindowLevel(own, tile, 1);
    own->Release();
  }
  m_flags |= FlagLinked;
  return TRUE;
}
