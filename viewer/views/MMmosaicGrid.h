// The tile grid of a mosaic view: every tile of the series it shows, in
// columns. Two frame sort keys arrange it: the column key groups frames that
// compare equal into one column and orders the columns, the row key orders
// the tiles in a column; a row key of -1 puts every tile into one column in
// column-key order. The view shows consecutive tiles of one column from the
// grid's cursor.
//
// Ownership: the grid is reference counted (count 1 at creation) and holds
// one reference on each column; each column (CMMircList) holds one on each
// tile. UI thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/mfc/afxcoll.h"

class CIrc;
class CMMframe;
class CMMimage;
class CMMircList;
class CMMviewGeometry;
class CMMwindowLevel;
struct CIrcCopyOptions;

class CMMmosaicGrid : public CPtrList {
 public:
  // Flag bits.
  enum : uint8_t { FlagIndependent = 1, FlagLinked = 2 };

  // One column in display order (column key -1, row key 0), cursor unset.
  CMMmosaicGrid();
  ~CMMmosaicGrid() override;
  CMMmosaicGrid(const CMMmosaicGrid &) = delete;
  CMMmosaicGrid &operator=(const CMMmosaicGrid &) = delete;

  int32_t AddRef() { return ++m_refCount; }
  int32_t Release();

  // Keys.
  void GetLayout(int32_t *columnKey, int32_t *rowKey) const;
  // Stores the keys and re-arranges when either differs; *changed says so.
  void SetLayout(int32_t columnKey, int32_t rowKey, int32_t *changed);

  // Bit 0: each tile holds its own view geometry.
  BOOL IsIndependent() const { return (m_flags & FlagIndependent) != 0; }
  // Clearing shares geometry (the current tile's) with every tile; setting
  // gives every tile a copy of it. 0 for a null geometry on a filled grid or
  // when the flag is already so.
  BOOL SetIndependent(BOOL flag, CMMviewGeometry *geometry);
  // Bit 1: each tile holds its own window/level state.
  BOOL IsLinked() const { return (m_flags & FlagLinked) != 0; }
  // Clearing shares state (the current tile's, its data range reset) with
  // every tile; setting gives every tile its own copy, of state (data range
  // reset) or, without state, of the tile's own. 0 when refused.
  BOOL SetLinked(BOOL flag, CMMwindowLevel *state);

  // Iteration: an iterator is a column position and a tile position.
  void GetStartPosition(POSITION *column, POSITION *tile) const;
  // The tile at the iterator (null for a null entry); the iterator moves
  // on, to (null, null) after the last tile.
  CIrc *GetNextTile(POSITION *column, POSITION *tile) const;
  CIrc *GetTileAt(POSITION column, POSITION tile) const;
  CMMircList *GetFirstColumn() const;
  CIrc *GetFirstTile() const;
  CIrc *GetLastTile() const;
  int32_t GetTileCount() const;
  // (-1, -1) when the column is not in the grid or the tile not in it.
  void GetIndices(POSITION column, POSITION tile, int32_t *columnIndex, int32_t *rowIndex) const;
  void FindTileIndices(CIrc *tile, int32_t *columnIndex, int32_t *rowIndex) const;
  // The one tile that shows frame, or null; without a walk over the tiles.
  CIrc *FindTileOfFrame(const CMMframe *frame) const;

  // Fills the grid with one tile per frame of image (the template's image
  // when null), all sharing the first tile's parts; 0 without template or
  // image.
  int32_t BuildFromImage(CIrc *templ, CMMimage *image, int32_t resetOrientation,
                         const CIrcCopyOptions *options);
  // Inserts tile (the grid takes its own reference) where the keys put it;
  // out its positions and indices. Null positions when the tile is null or
  // its frame is already in the grid.
  void AddTile(CIrc *tile, POSITION *column, POSITION *position, int32_t *columnIndex,
               int32_t *rowIndex);
  // Re-arranges every tile under the keys; cursor to (0, 0). 0 when empty.
  int32_t Relayout();
  // One column per phase when every slice position holds as many images;
  // else 0 and the keys as they were.
  int32_t ArrangeByPhase();
  // A new list (count 1, the caller releases it) of every tile, column
  // after column; null when memory runs out.
  CMMircList *Flatten() const;

  // Cursor.
  void FindTile(int32_t columnIndex, int32_t rowIndex);
  // The tile's row index; the cursor moves there when both indices are
  // valid. The cursor's own tile answers its kept indices; without force,
  // so does the cursor's column.
  int32_t SetCursor(POSITION column, POSITION tile, BOOL force);
  void GetCursor(POSITION *column, POSITION *tile, int32_t *columnIndex, int32_t *rowIndex) const;

 private:
  CMMircList *columnAt(POSITION column) const {
    return static_cast<CMMircList *>(const_cast<CMMmosaicGrid *>(this)->GetAt(column));
  }
  // Releases and removes every column; the cursor becomes unset.
  void releaseColumns();
  void unsetCursor();
  void placeCursor(POSITION column, POSITION tile, int32_t columnIndex, int32_t rowIndex);
  // A new column holding tile, before (or at the tail for null) before.
  POSITION insertColumn(CIrc *tile, POSITION before, POSITION *tilePosition);
  // Writes the tile numbers of one column (1-based place c), from the tile
  // at `from` (row fromRow) on, or from its head for null; or of all.
  void numberColumn(CMMircList *column, int32_t c, int32_t columnCount, POSITION from = nullptr,
                    int32_t fromRow = 0);
  void numberAll();
  // The cursor indices after one tile went in at (columnIndex, rowIndex),
  // into a new column when fresh.
  void shiftCursor(POSITION column, int32_t columnIndex, int32_t rowIndex, bool fresh);
  bool containsFrame(CIrc *tile) const;
  // Indexes a tile just placed in a column.
  void indexTile(CIrc *tile);

  int32_t m_refCount = 1;
  int32_t m_columnKey = -1;
  int32_t m_rowKey = 0;
  POSITION m_cursorColumn = nullptr;
  POSITION m_cursorTile = nullptr;
  int32_t m_cursorColumnIndex = -1;
  int32_t m_cursorRowIndex = -1;
  uint8_t m_flags = 0;
  // The tile of each frame the grid holds: every path that puts tiles into
  // the columns or takes them out keeps it.
  std::unordered_map<const CMMframe *, CIrc *> m_tileOfFrame;
};

// Sorts tiles by a frame sort key, stably, and safely for comparisons that
// are not a strict weak order (slice positions equal within a tolerance).
void MMsortTiles(CIrc **tiles, int64_t count, int32_t key);
