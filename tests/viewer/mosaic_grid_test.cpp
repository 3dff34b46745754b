// The mosaic tile grid: arrangement under the sort keys, tile numbers,
// the cursor, phases, shared parts, and a randomised run that checks the
// grid's invariants after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "viewer/model/MMframe.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMmosaicGrid.h"
#include "grid_fakes.h"

namespace {

using gridfakes::GridFrame;
using gridfakes::GridImage;

// One image and its tiles, released in order at the end.
class MosaicGrid : public ::testing::Test {
 protected:
  void SetUp() override { image = new GridImage; }
  void TearDown() override {
    for (CIrc *t : tiles) t->Release();
    if (grid) grid->Release();
    image->Release();
  }
  CIrc *tile(GridFrame *f) {
    tiles.push_back(new CIrc(f));
    return tiles.back();
  }
  // Adds a tile of each frame; the placed count.
  int addAll(const std::vector<GridFrame *> &frames) {
    int placed = 0;
    for (GridFrame *f : frames) {
      POSITION c = nullptr, p = nullptr;
      grid->AddTile(tile(f), &c, &p, nullptr, nullptr);
      placed += c && p;
    }
    return placed;
  }
  // Columns of frames as the grid holds them.
  std::vector<std::vector<CMMframe *>> columns() const {
    std::vector<std::vector<CMMframe *>> out;
    for (POSITION p = grid->GetHeadPosition(); p;) {
      auto *column = static_cast<CMMircList *>(grid->GetNext(p));
      out.emplace_back();
      for (POSITION t = column->GetHeadPosition(); t;)
        if (CIrc *tile = column->GetNextIrc(t)) out.back().push_back(tile->GetFrame());
    }
    return out;
  }
  void cursor(int32_t *ci, int32_t *ri) const { grid->GetCursor(nullptr, nullptr, ci, ri); }

  // Every invariant a grid keeps after any call.
  void checkInvariants(const std::vector<CMMframe *> &added, const char *after) {
    SCOPED_TRACE(after);
    int32_t columnKey, rowKey;
    grid->GetLayout(&columnKey, &rowKey);
    // Every frame once.
    std::map<CMMframe *, int> seen;
    const auto cols = columns();
    for (const auto &c : cols)
      for (CMMframe *f : c) ++seen[f];
    ASSERT_EQ(seen.size(), added.size());
    for (CMMframe *f : added) ASSERT_EQ(seen[f], 1);
    // Columns follow the keys.
    if (rowKey == -1) {
      ASSERT_LE(cols.size(), 1u);
    }
    for (size_t c = 0; c < cols.size(); ++c) {
      ASSERT_FALSE(cols[c].empty());
      const int32_t inner = rowKey == -1 ? columnKey : rowKey;
      for (size_t r = 1; r < cols[c].size(); ++r)
        ASSERT_LE(MMcompareFrames(cols[c][r - 1], cols[c][r], inner), 0) << c << "," << r;
      if (rowKey == -1) continue;
      for (CMMframe *f : cols[c]) ASSERT_EQ(MMcompareFrames(f, cols[c][0], columnKey), 0);
      if (c > 0) {
        ASSERT_LT(MMcompareFrames(cols[c - 1][0], cols[c][0], columnKey), 0);
      }
    }
    // Tile numbers match places.
    int32_t c = 1;
    for (POSITION p = grid->GetHeadPosition(); p; ++c) {
      auto *column = static_cast<CMMircList *>(grid->GetNext(p));
      int32_t r = 1;
      for (POSITION t = column->GetHeadPosition(); t; ++r) {
        CIrc *tile = column->GetNextIrc(t);
        if (cols.size() < 2) {
          ASSERT_EQ(tile->m_imageNumber, r);
        } else if (rowKey >= 6) {
          ASSERT_EQ(tile->m_columnNumber, r);
          ASSERT_EQ(tile->m_imageNumber, c);
        } else {
          ASSERT_EQ(tile->m_columnNumber, c);
          ASSERT_EQ(tile->m_imageNumber, r);
        }
      }
    }
    // The frame index names each tile the columns hold.
    for (const auto &col : cols)
      for (CMMframe *f : col) {
        CIrc *indexed = grid->FindTileOfFrame(f);
        ASSERT_NE(indexed, nullptr);
        ASSERT_EQ(indexed->GetFrame(), f);
      }
    // The cursor is on a tile or unset.
    POSITION cc, ct;
    int32_t ci, ri;
    grid->GetCursor(&cc, &ct, &ci, &ri);
    if (!cc) {
      ASSERT_EQ(ct, nullptr);
      ASSERT_EQ(ci, -1);
      ASSERT_EQ(ri, -1);
    } else {
      int32_t gi, gr;
      grid->GetIndices(cc, ct, &gi, &gr);
      ASSERT_EQ(gi, ci);
      ASSERT_EQ(gr, ri);
      ASSERT_NE(grid->GetTileAt(cc, ct), nullptr);
    }
  }

  GridImage *image = nullptr;
  CMMmosaicGrid *grid = new CMMmosaicGrid;
  std::vector<CIrc *> tiles;
};

TEST_F(MosaicGrid, RowKeyMinusOneKeepsOneColumn) {
  std::vector<GridFrame *> frames = {image->Add(3, 1, 30), image->Add(1, 2, 10),
                                     image->Add(1, 3, 20), image->Add(2, 4, 0)};
  int32_t changed = -1;
  grid->SetLayout(MM_SORT_SLICE_POSITION, -1, &changed);
  EXPECT_EQ(changed, 1);  // keys changed, nothing to arrange yet
  EXPECT_EQ(addAll(frames), 4);
  auto cols = columns();
  ASSERT_EQ(cols.size(), 1u);
  // Sorted by position; equal positions in the order they came.
  EXPECT_EQ(cols[0], (std::vector<CMMframe *>{frames[1], frames[2], frames[3], frames[0]}));
  // A single column writes only image numbers.
  for (CIrc *t : tiles) EXPECT_EQ(t->m_columnNumber, 0);
  // Switching a multi-column layout back to row key -1 gathers every tile.
  grid->SetLayout(MM_SORT_SLICE_POSITION, MM_SORT_NUMBER, &changed);
  EXPECT_EQ(columns().size(), 3u);
  grid->SetLayout(MM_SORT_NUMBER, -1, &changed);
  cols = columns();
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0], (std::vector<CMMframe *>{frames[3], frames[1], frames[2], frames[0]}));
  // The same tile or frame again is refused.
  POSITION c = nullptr, p = nullptr;
  grid->AddTile(tiles[0], &c, &p, nullptr, nullptr);
  EXPECT_EQ(p, nullptr);
  grid->AddTile(tile(frames[0]), &c, &p, nullptr, nullptr);
  EXPECT_EQ(p, nullptr);
  grid->AddTile(nullptr, &c, &p, nullptr, nullptr);
  EXPECT_EQ(grid->GetTileCount(), 4);
}

TEST_F(MosaicGrid, ColumnsByPositionAndNumbers) {
  // Two positions within the tolerance share a column.
  std::vector<GridFrame *> frames = {image->Add(5, 2, 0), image->Add(5.00005f, 1, 0),
                                     image->Add(1, 3, 0), image->Add(9, 4, 0), image->Add(3, 5, 0)};
  grid->SetLayout(MM_SORT_SLICE_POSITION, MM_SORT_IMAGE_NUMBER, nullptr);
  std::vector<CMMframe *> added;
  for (GridFrame *f : frames) {
    int32_t ci = -9, ri = -9;
    POSITION c = nullptr, p = nullptr;
    grid->AddTile(tile(f), &c, &p, &ci, &ri);
    ASSERT_NE(p, nullptr);
    int32_t gi, gr;
    grid->GetIndices(c, p, &gi, &gr);
    EXPECT_EQ(gi, ci);
    EXPECT_EQ(gr, ri);
    added.push_back(f);
    checkInvariants(added, "add");
  }
  const auto cols = columns();
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[2], (std::vector<CMMframe *>{frames[1], frames[0]}));
  // Row key 6 or 7 swaps the two numbers.
  grid->SetLayout(MM_SORT_IMAGE_NUMBER, MM_SORT_SEQUENCE, nullptr);
  checkInvariants(added, "swapped");
  EXPECT_EQ(grid->GetFirstTile()->m_columnNumber, 1);
  EXPECT_EQ(grid->GetLastTile()->m_imageNumber, 5);
  CMMircList *flat = grid->Flatten();
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->GetCount(), 5);
  flat->Release();
  int32_t ci, ri;
  grid->FindTileIndices(tiles[4], &ci, &ri);
  EXPECT_EQ(ci * 10 + ri, 40);
  grid->FindTileIndices(nullptr, &ci, &ri);
  EXPECT_EQ(ci, -1);
}

// Places past 65,535 keep their numbers ("Im n", the reference lines'
// labels): one column, one row of columns, and the swapped one.
TEST_F(MosaicGrid, NumbersPastSixteenBits) {
  constexpr int32_t kTiles = 100000;
  const int32_t places[] = {65535, 65536, kTiles};
  using Number = int64_t (*)(const CIrc *);
  const Number imageNumber = [](const CIrc *t) { return int64_t(t->m_imageNumber); };
  const Number columnNumber = [](const CIrc *t) { return int64_t(t->m_columnNumber); };
  struct Case {
    const char *what;
    int32_t columnKey, rowKey;
    Number place;  // the number that counts the place
    Number other;  // the other one, and its value
    int64_t otherValue;
  };
  const Case cases[] = {
      {"one column", MM_SORT_NUMBER, -1, imageNumber, columnNumber, 0},
      {"one row", MM_SORT_IMAGE_NUMBER, MM_SORT_NUMBER, columnNumber, imageNumber, 1},
      {"swapped", MM_SORT_IMAGE_NUMBER, MM_SORT_SEQUENCE, imageNumber, columnNumber, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CMMmosaicGrid *cased = new CMMmosaicGrid;
    cased->SetLayout(c.columnKey, c.rowKey, nullptr);
    std::vector<CIrc *> placed;
    for (int32_t k = 1; k <= kTiles; ++k) {
      CIrc *t = tile(image->Add(0, uint32_t(k), uint32_t(k)));
      cased->AddTile(t, nullptr, nullptr, nullptr, nullptr);
      placed.push_back(t);
    }
    ASSERT_EQ(cased->GetTileCount(), kTiles);
    for (int32_t place : places) {
      const CIrc *t = placed[size_t(place - 1)];
      EXPECT_EQ(c.place(t), place);
      EXPECT_EQ(c.other(t), c.otherValue);
    }
    cased->Release();
  }
}

TEST_F(MosaicGrid, PositionChainsWithinTheToleranceLoseNoFrame) {
  // Each position is within 0.0001 of its neighbours but not of the next
  // but one: "equal" is not transitive, yet every frame keeps one tile.
  std::vector<GridFrame *> frames;
  for (int i = 0; i < 40; ++i)
    frames.push_back(image->Add(float(i) * 0.00006f, uint32_t(i % 3), 0));
  std::shuffle(frames.begin(), frames.end(), std::mt19937(3));
  for (int32_t key : {-1, int(MM_SORT_IMAGE_NUMBER)}) {
    SCOPED_TRACE(key);
    grid->Release();
    grid = new CMMmosaicGrid;
    grid->SetLayout(MM_SORT_SLICE_POSITION, key, nullptr);
    EXPECT_EQ(addAll(frames), 40);
    EXPECT_EQ(grid->GetTileCount(), 40);
    grid->SetLayout(MM_SORT_IMAGE_NUMBER, MM_SORT_SLICE_POSITION, nullptr);
    grid->SetLayout(MM_SORT_SLICE_POSITION, key, nullptr);
    std::map<CMMframe *, int> seen;
    for (const auto &c : columns())
      for (CMMframe *f : c) ++seen[f];
    EXPECT_EQ(seen.size(), 40u);
  }
}

TEST_F(MosaicGrid, Cursor) {
  std::vector<GridFrame *> frames;
  for (int i = 0; i < 6; ++i) frames.push_back(image->Add(float(i % 2), uint32_t(i), 0));
  // Before any tile the cursor cannot move: it stays unset.
  grid->FindTile(0, 0);
  int32_t ci, ri;
  cursor(&ci, &ri);
  EXPECT_EQ(ci, -1);
  grid->SetLayout(MM_SORT_SLICE_POSITION, MM_SORT_IMAGE_NUMBER, nullptr);
  addAll(frames);
  ASSERT_EQ(columns().size(), 2u);
  // Each move, then where the cursor is (column * 10 + row).
  const struct {
    int32_t column, row, at;
  } kMoves[] = {
      {0, 7, -11},                          // no such tile: still unset
      {1, 2, 12},  {1, 0, 10}, {1, 3, 10},  // off the column: unchanged
      {2, 0, 10},                           // off the grid: unchanged
      {0, 5, 10},  {0, 1, 1},
  };
  for (const auto &m : kMoves) {
    grid->FindTile(m.column, m.row);
    cursor(&ci, &ri);
    EXPECT_EQ(ci * 10 + ri, m.at) << m.column << "," << m.row;
  }
  // Same keys: no change, the cursor stays.
  int32_t changed = -1;
  grid->SetLayout(MM_SORT_SLICE_POSITION, MM_SORT_IMAGE_NUMBER, &changed);
  EXPECT_EQ(changed, 0);
  cursor(&ci, &ri);
  EXPECT_EQ(ci * 10 + ri, 1);
  // Adding before the cursor moves its indices, not its tile.
  POSITION before, beforeTile;
  grid->GetCursor(&before, &beforeTile, nullptr, nullptr);
  grid->AddTile(tile(image->Add(0, 0, 0)), nullptr, nullptr, nullptr, nullptr);
  POSITION after, afterTile;
  grid->GetCursor(&after, &afterTile, &ci, &ri);
  EXPECT_EQ(afterTile, beforeTile);
  EXPECT_EQ(ci * 10 + ri, 2);
  // SetCursor answers the row and moves there.
  POSITION c, t;
  grid->GetStartPosition(&c, &t);
  grid->GetNextTile(&c, &t);
  EXPECT_EQ(grid->SetCursor(c, t, FALSE), 1);
  cursor(&ci, &ri);
  EXPECT_EQ(ci * 10 + ri, 1);
  EXPECT_EQ(grid->SetCursor(nullptr, t, TRUE), -1);
  cursor(&ci, &ri);
  EXPECT_EQ(ci * 10 + ri, 1);
  // A re-arrangement puts it on the first tile.
  grid->SetLayout(MM_SORT_NUMBER, MM_SORT_IMAGE_NUMBER, &changed);
  cursor(&ci, &ri);
  EXPECT_EQ(ci * 10 + ri, 0);
}

TEST_F(MosaicGrid, PhasesOfAThreePhaseSeries) {
  // Four positions, three phases each; image numbers run phase by phase.
  std::vector<GridFrame *> frames;
  for (int phase = 0; phase < 3; ++phase)
    for (int z = 0; z < 4; ++z)
      frames.push_back(image->Add(float(z), uint32_t(phase * 4 + z + 1), 0));
  std::shuffle(frames.begin(), frames.end(), std::mt19937(7));
  // Equal positions under row key 4 stay: every frame keeps its tile.
  grid->SetLayout(-1, MM_SORT_SLICE_POSITION, nullptr);
  EXPECT_EQ(addAll(frames), 12);
  ASSERT_EQ(columns().size(), 1u);
  EXPECT_EQ(grid->GetTileCount(), 12);

  EXPECT_EQ(grid->ArrangeByPhase(), 1);
  int32_t columnKey, rowKey;
  grid->GetLayout(&columnKey, &rowKey);
  EXPECT_EQ(columnKey, MM_SORT_SEQUENCE);
  EXPECT_EQ(rowKey, MM_SORT_SLICE_POSITION);
  const auto cols = columns();
  ASSERT_EQ(cols.size(), 3u);
  for (size_t phase = 0; phase < 3; ++phase) {
    ASSERT_EQ(cols[phase].size(), 4u);
    for (size_t z = 0; z < 4; ++z) {
      EXPECT_EQ(cols[phase][z]->GetSequenceIndex(), phase + 1);
      EXPECT_EQ(cols[phase][z]->GetImageNumber(), phase * 4 + z + 1);
    }
  }
}

TEST_F(MosaicGrid, UnevenPhasesRestoreTheKeys) {
  std::vector<GridFrame *> frames;
  for (int z = 0; z < 3; ++z)
    for (int phase = 0; phase < 2; ++phase)
      frames.push_back(image->Add(float(z), uint32_t(z * 2 + phase), 0));
  frames.push_back(image->Add(0, 9, 0));  // a third image at one position
  for (GridFrame *f : frames) f->SetIndex(77);
  grid->SetLayout(MM_SORT_NUMBER, MM_SORT_IMAGE_NUMBER, nullptr);
  addAll(frames);
  EXPECT_EQ(grid->ArrangeByPhase(), 0);
  int32_t columnKey, rowKey;
  grid->GetLayout(&columnKey, &rowKey);
  EXPECT_EQ(columnKey * 10 + rowKey, MM_SORT_NUMBER * 10 + MM_SORT_IMAGE_NUMBER);
  for (GridFrame *f : frames) EXPECT_EQ(f->GetSequenceIndex(), 77u);
  CMMmosaicGrid empty;
  EXPECT_EQ(empty.ArrangeByPhase(), 0);
  EXPECT_EQ(empty.Relayout(), 0);
}

TEST_F(MosaicGrid, BuildFromImageSharesTheFirstTilesParts) {
  std::vector<GridFrame *> frames = {image->Add(0, 1, 0), image->Add(1, 2, 0), image->Add(2, 3, 0)};
  EXPECT_EQ(grid->BuildFromImage(nullptr, image, 0, nullptr), 0);
  CIrc *templ = tile(frames[1]);
  auto *geometry = new CMMviewGeometry;
  geometry->m_orientation.Set(3);
  templ->SetGeometry(geometry);
  geometry->Release();
  auto *luts = new CMMlutSet;  // a tile copies its window with its LUTs
  templ->SetLutSet(luts);
  luts->Release();
  auto *window = new CMMwindowLevel;
  window->SetType(CMMwindowLevel::TypeFullRange);
  templ->SetWindowLevel(window, nullptr, 0);
  window->Release();

  ASSERT_EQ(grid->BuildFromImage(templ, nullptr, 1, nullptr), 1);
  ASSERT_EQ(grid->GetTileCount(), 3);
  checkInvariants({frames.begin(), frames.end()}, "built");
  POSITION c, t;
  grid->GetStartPosition(&c, &t);
  CIrc *first = grid->GetNextTile(&c, &t);
  EXPECT_NE(first->PeekGeometry(), geometry);  // a copy of the template's
  EXPECT_EQ(first->PeekGeometry()->m_orientation.Get(), 0);
  EXPECT_EQ(geometry->m_orientation.Get(), 3);
  float lo, hi;
  first->GetWindowLevel()->GetDataRange(lo, hi);
  EXPECT_EQ(lo, -50);
  EXPECT_EQ(hi, 250);
  while (c) {
    CIrc *other = grid->GetNextTile(&c, &t);
    EXPECT_EQ(other->PeekGeometry(), first->PeekGeometry());
    EXPECT_EQ(other->GetWindowLevel(), first->GetWindowLevel());
  }
  int32_t ci, ri;
  cursor(&ci, &ri);
  EXPECT_EQ(ci * 10 + ri, 0);

  // Own geometries, then shared again: every tile takes the given one.
  EXPECT_FALSE(grid->SetIndependent(TRUE, nullptr));
  EXPECT_TRUE(grid->SetIndependent(TRUE, first->PeekGeometry()));
  EXPECT_TRUE(grid->IsIndependent());
  EXPECT_NE(grid->GetLastTile()->PeekGeometry(), first->PeekGeometry());
  EXPECT_FALSE(grid->SetIndependent(TRUE, first->PeekGeometry()));
  CMMviewGeometry *shared = grid->GetLastTile()->PeekGeometry();
  EXPECT_TRUE(grid->SetIndependent(FALSE, shared));
  EXPECT_EQ(first->PeekGeometry(), shared);

  // Own window/level states, then shared: every tile shows the current one.
  EXPECT_TRUE(grid->SetLinked(TRUE, nullptr));
  EXPECT_TRUE(grid->IsLinked());
  CMMwindowLevel *current = grid->GetLastTile()->GetWindowLevel();
  EXPECT_NE(first->GetWindowLevel(), current);
  EXPECT_FALSE(grid->SetLinked(FALSE, nullptr));
  EXPECT_TRUE(grid->SetLinked(FALSE, current));
  EXPECT_FALSE(grid->IsLinked());
  grid->GetStartPosition(&c, &t);
  while (c) EXPECT_EQ(grid->GetNextTile(&c, &t)->GetWindowLevel(), current);
}

TEST_F(MosaicGrid, RandomCallsKeepEveryInvariant) {
  std::mt19937 rng(51);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Positions in groups a whole unit apart, each within 0.00004 of its
  // group: near-equal yet grouped the same way from any frame.
  std::vector<GridFrame *> pool;
  for (int i = 0; i < 400; ++i) {
    GridFrame *f = image->Add(float(pick(0, 9)) + float(pick(0, 4)) * 0.00001f,
                              uint32_t(pick(1, 6)), uint32_t(pick(0, 30)));
    f->SetIndex(uint32_t(pick(0, 3)));
    pool.push_back(f);
  }
  std::vector<CMMframe *> added;
  size_t next = 0;
  for (int call = 0; call < 2500; ++call) {
    const int op = pick(0, 9);
    const char *name = "";
    if (op <= 4 && next < pool.size()) {
      name = "AddTile";
      POSITION c, p;
      int32_t ci, ri;
      grid->AddTile(tile(pool[next]), &c, &p, &ci, &ri);
      ASSERT_NE(p, nullptr);
      added.push_back(pool[next++]);
    } else if (op == 5) {
      name = "SetLayout";
      grid->SetLayout(pick(-1, 7), pick(-1, 7), nullptr);
    } else if (op == 6) {
      name = "FindTile";
      grid->FindTile(pick(-1, 12), pick(-1, 40));
    } else if (op == 7) {
      name = "SetCursor";
      POSITION c, t;
      grid->GetStartPosition(&c, &t);
      for (int skip = pick(0, 50); skip > 0 && c; --skip) grid->GetNextTile(&c, &t);
      grid->SetCursor(c, t, pick(0, 1));
    } else if (op == 8 && pick(0, 9) == 0) {
      name = "ArrangeByPhase";
      grid->ArrangeByPhase();
    } else if (op == 9 && pick(0, 49) == 0 && !added.empty()) {
      // Start over now and then so both small and large grids are seen.
      name = "new grid";
      grid->Release();
      grid = new CMMmosaicGrid;
      added.clear();
      if (next >= pool.size()) next = 0;
      for (CIrc *t : tiles) t->Release();
      tiles.clear();
    } else {
      name = "Relayout";
      grid->Relayout();
    }
    checkInvariants(added, name);
    if (HasFatalFailure()) return;
    // Frames not added have no tile, in a new grid too.
    for (size_t k = next; k < pool.size(); k += 37)
      ASSERT_EQ(grid->FindTileOfFrame(pool[k]), nullptr);
  }
}

// A series read in order adds each tile behind the others: the tile steps
// one addition takes (frame lookup, place, numbers, cursor) must not grow
// with the tiles already there, under every strict sort key and wherever
// the cursor stands; else a long read slows as it goes.
TEST_F(MosaicGrid, AddingATileInOrderCostsTheSameAtAnySize) {
  constexpr int kTiles = 2000;
  struct Layout {
    int32_t columnKey, rowKey;
  };
  const Layout layouts[] = {{-1, MM_SORT_NUMBER}, {-1, MM_SORT_IMAGE_NUMBER}, {MM_SORT_NUMBER, -1}};
  std::vector<GridFrame *> frames;
  for (uint32_t k = 1; k <= 2 * kTiles; ++k) frames.push_back(image->Add(0, k, k));
  for (const Layout &layout : layouts)
    for (int32_t cursorRow : {0, kTiles / 2}) {
      SCOPED_TRACE(testing::Message()
                   << layout.columnKey << "/" << layout.rowKey << " cursor " << cursorRow);
      grid->Release();
      grid = new CMMmosaicGrid;
      grid->SetLayout(layout.columnKey, layout.rowKey, nullptr);
      std::vector<int64_t> cost;
      for (GridFrame *f : frames) {
        if (cost.size() == size_t(cursorRow) + 1) grid->FindTile(0, cursorRow);
        const int64_t before = MMtileSteps();
        POSITION c = nullptr, p = nullptr;
        grid->AddTile(tile(f), &c, &p, nullptr, nullptr);
        cost.push_back(MMtileSteps() - before);
        ASSERT_NE(p, nullptr);
      }
      EXPECT_LE(cost[2 * kTiles - 1], cost[kTiles - 1]);
      EXPECT_LE(cost[2 * kTiles - 1], 4);
      // Numbers and cursor as a whole walk finds them.
      checkInvariants({frames.begin(), frames.end()}, "in order");
      int32_t ci = -1, ri = -1;
      cursor(&ci, &ri);
      EXPECT_EQ(ci, 0);
      EXPECT_EQ(ri, cursorRow);
    }
}

// A view showing a late tile shows from the cursor again, forced, after each
// arriving frame: that costs the same at any size, and the row it answers
// stays right whether the frames arrive after the cursor or before it.
TEST_F(MosaicGrid, ShowingFromTheCursorAgainCostsTheSameAtAnySize) {
  constexpr uint32_t kTiles = 2000;
  const struct {
    const char *what;
    uint32_t first;  // the number of the first arriving frame; each next is 2 more
  } kArrivals[] = {{"after the cursor", 2 * kTiles + 2}, {"before the cursor", 1}};
  for (const auto &arrival : kArrivals) {
    SCOPED_TRACE(arrival.what);
    grid->Release();
    grid = new CMMmosaicGrid;
    grid->SetLayout(-1, MM_SORT_NUMBER, nullptr);
    for (uint32_t k = 1; k <= kTiles; ++k)
      grid->AddTile(tile(image->Add(0, 2 * k, 2 * k)), nullptr, nullptr, nullptr, nullptr);
    grid->FindTile(0, int32_t(kTiles) - 1);
    std::vector<int64_t> cost;
    for (uint32_t k = 0; k < 2 * kTiles; ++k) {
      const uint32_t number = arrival.first + 2 * k;
      grid->AddTile(tile(image->Add(0, number, number)), nullptr, nullptr, nullptr, nullptr);
      POSITION c, t;
      grid->GetCursor(&c, &t, nullptr, nullptr);
      const int64_t before = MMtileSteps();
      const int32_t row = grid->SetCursor(c, t, TRUE);
      cost.push_back(MMtileSteps() - before);
      int32_t ci = -1, ri = -1;
      grid->GetIndices(c, t, &ci, &ri);
      ASSERT_EQ(row, ri) << k;
      cursor(&ci, &ri);
      ASSERT_EQ(ci, 0) << k;
      ASSERT_EQ(ri, row) << k;
    }
    EXPECT_LE(cost[2 * kTiles - 1], cost[kTiles - 1]);
    EXPECT_LE(cost[2 * kTiles - 1], 1);
  }
}

}  // namespace
