/*
 * Places MDI child frames in the cells of a tile grid kept per screen. Tile is the main path: it
 * sets the captions, takes a fresh snapshot in m_screens, registers the frames already tiled,
 * settles the target screen and moves frames there. ChooseScreen and FirstFreeCell rely on that
 * snapshot, so BuildScreenState and RegisterFrame must run before them. A screen in full tile mode
 * gets a grid computed from the number of frames; another keeps its fixed grid, where frames may
 * share cells.
 */
#include "viewer/views/MMtileManager.h"

#include <algorithm>

#include "Sl/SLnode.h"
#include "ui/MultiMon.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMopenOptions.h"
#include "viewer/views/MMdisplaySession.h"

namespace {

CRuntimeClass *g_seriesFrameClass = nullptr;

// A cell count that has cells: both counts at least 1.
int32_t cellsOf(int32_t columns, int32_t rows) {
  return columns >= 1 && rows >= 1 ? columns * rows : 0;
}

}  // namespace

void MMsetSeriesFrameClass(CRuntimeClass *frameClass) { g_seriesFrameClass = frameClass; }

bool MMisSeriesFrame(CMMchildWnd *frame) {
  // Until a frame class is set, every non-null frame counts as a series frame.
  return frame && (!g_seriesFrameClass || frame->IsKindOf(g_seriesFrameClass));
}

CMMtileManager::CMMtileManager(CWnd * /*mainFrame*/, CWnd *mdiClient) : m_client(mdiClient) {}

int32_t CMMtileManager::ShowCaptions(bool show, bool restoreFirst) {
  int32_t count = 0;
  CMMchildWnd *active = nullptr;
  for (CMMchildWnd *f = MMnextChildFrame(m_client, nullptr); f; f = MMnextChildFrame(m_client, f)) {
    ++count;
    // Posted, not sent: the restore waits in the message queue and does not run inside this call.
    if (restoreFirst) f->PostMessage(WM_SYSCOMMAND, SC_RESTORE);
    if (f->IsNcActive() && !active) {
      active = f;
      continue;
    }
    f->ShowCaption(show);
  }
  // Changing the active frame's caption last keeps the others from
  // repainting over it.
  if (active) active->ShowCaption(show);
  return count;
}

void CMMtileManager::BuildScreenState() {
  // Replaces the former snapshot whole, so counts do not add up from one pass to the next.
  m_screens.assign(static_cast<size_t>(std::max(MultiMonGetScreenCount(), 0)), ScreenState{});
  for (size_t i = 0; i < m_screens.size(); ++i) {
    int32_t columns = 0, rows = 0;
    MMgetTileMode(&columns, &rows, static_cast<int32_t>(i));
    m_screens[i].cellCount = cellsOf(columns, rows);
    m_screens[i].occupancy.assign(static_cast<size_t>(m_screens[i].cellCount), 0);
  }
}

void CMMtileManager::RegisterFrame(CMMchildWnd *frame) {
  const int32_t s = frame->GetTileScreen(), c = frame->GetTileCell();
  if (s < 0 || s >= static_cast<int32_t>(m_screens.size())) return;
  ScreenState &state = m_screens[static_cast<size_t>(s)];
  ++state.tiled;
  SLnode *study = nullptr, *patient = nullptr;
  GetFrameStudy(frame, &study, &patient);
  state.entries.emplace_back(study, patient);
  // A frame whose cell lies outside the present grid still counts as tiled on its screen but
  // occupies no cell.
  if (c >= 0 && c < state.cellCount) ++state.occupancy[static_cast<size_t>(c)];
}

void CMMtileManager::GetFrameStudy(CMMchildWnd *frame, SLnode **study, SLnode **patient) {
  *study = *patient = nullptr;
  if (!MMisSeriesFrame(frame)) return;
  // The frame answers with its series node as the message result. Study and patient are the parent
  // and grandparent; where the chain breaks, the rest stays null.
  auto *series = reinterpret_cast<SLnode *>(frame->SendMessage(kMMmsgDisplayedObject));
  if (!series) return;
  *study = static_cast<SLnode *>(series->GetParent());
  if (*study) *patient = static_cast<SLnode *>((*study)->GetParent());
}

int32_t CMMtileManager::FirstFreeCell(int32_t screen) {
  if (screen < 0 || screen >= static_cast<int32_t>(m_screens.size())) return 0;
  const std::vector<int32_t> &cells = m_screens[static_cast<size_t>(screen)].occupancy;
  const auto free = std::find(cells.begin(), cells.end(), 0);
  // Cell 0 also stands for a full grid, so a caller that needs a truly free cell must check its
  // occupancy, as Tile does.
  return free == cells.end() ? 0 : static_cast<int32_t>(free - cells.begin());
}

// Prefers the first screen that already shows the frame's study, then the first that shows no
// other study of the same patient, then screen 0. If screen 0 holds study A of a patient and study
// B of that patient arrives, screen 0 is marked and screen 1 is chosen.
int32_t CMMtileManager::ChooseScreen(CMMchildWnd *frame) {
  const int32_t count = static_cast<int32_t>(m_screens.size());
  const int32_t protocol = MMgetOpenOptions()->GetProtocolScreen();
  // The option counts screens from 1, the result from 0; a value outside the range falls through
  // to the search below.
  if (!MMisSeriesFrame(frame) && protocol >= 1 && protocol <= count) return protocol - 1;
  SLnode *study = nullptr, *patient = nullptr;
  GetFrameStudy(frame, &study, &patient);
  std::vector<bool> otherStudy(static_cast<size_t>(count), false);
  for (int32_t i = 0; i < count; ++i) {
    const auto &entries = m_screens[static_cast<size_t>(i)].entries;
    const bool samePatient = std::any_of(entries.begin(), entries.end(),
                                         [patient](const auto &e) { return e.second == patient; });
    if (!samePatient) continue;
    if (std::any_of(entries.begin(), entries.end(),
                    [study](const auto &e) { return e.first == study; }))
      return i;
    otherStudy[static_cast<size_t>(i)] = true;
  }
  const auto free = std::find(otherStudy.begin(), otherStudy.end(), false);
  return free == otherStudy.end() ? 0 : static_cast<int32_t>(free - otherStudy.begin());
}

// Adds columns and rows in turn, rows first on a portrait screen, until every frame has a cell.
// Five frames on a landscape screen go from 1 x 1 to 2 columns, 2 rows, then 3 columns: six cells.
// No frames still gives 1 x 1, so Tile's remainder by the cell count cannot divide by zero.
void CMMtileManager::ComputeAutoGrid(int32_t screen, int32_t frameCount, int32_t *rows,
                                     int32_t *columns) {
  int32_t r = 1, c = 1;
  RECT slice{0, 0, 1, 0};
  MultiMonGetScreenRect(screen, &slice);
  const bool portrait = slice.right - slice.left < slice.bottom - slice.top;
  bool rowNext = portrait;
  while (r * c < frameCount) {
    if (rowNext)
      ++r;
    else
      ++c;
    rowNext = !rowNext;
  }
  // Stores the result as the screen's tile mode; columns come first here, unlike in this method's
  // own parameters.
  MMsetTileMode(c, r, screen);
  *rows = r;
  *columns = c;
}

void CMMtileManager::Tile(int32_t columns, int32_t rows, int32_t screen, int32_t cell) {
  const int32_t n = ShowCaptions(columns == -1 && rows == -1, true);
  BuildScreenState();
  std::vector<CMMchildWnd *> frames;
  frames.reserve(static_cast<size_t>(n));
  int32_t untiled = 0;
  CMMchildWnd *lastUntiled = nullptr, *active = nullptr;
  for (CMMchildWnd *f = MMnextChildFrame(m_client, nullptr);
       f && static_cast<int32_t>(frames.size()) < n; f = MMnextChildFrame(m_client, f)) {
    frames.push_back(f);
    if (f->IsTiled()) {
      RegisterFrame(f);
    } else {
      ++untiled;
      lastUntiled = f;
    }
    if (f->IsNcActive()) active = f;
  }

  int32_t target = screen;
  // With -1 the last untiled frame picks the screen; if all are tiled, the active frame's screen
  // is taken, else screen 0.
  if (target == -1)
    target = lastUntiled ? ChooseScreen(lastUntiled) : active ? active->GetTileScreen() : 0;
  const bool full = MMisFullTileMode(target);
  int32_t gridRows = 0, gridColumns = 0, k = 0;
  if (full) {
    const int32_t tiledOnTarget = target >= 0 && target < static_cast<int32_t>(m_screens.size())
                                      ? m_screens[static_cast<size_t>(target)].tiled
                                      : 0;
    // Every untiled frame will land on the target, while frames tiled on other screens stay there
    // and are not counted.
    ComputeAutoGrid(target, tiledOnTarget + untiled, &gridRows, &gridColumns);
  }

  // Cells given to a frame in this pass, on the fixed grid of the target.
  std::vector<bool> claimed;
  for (CMMchildWnd *f : frames) {
    int32_t place;
    const bool tiled = f->IsTiled();
    if (tiled) {
      if (f->GetTileScreen() != target) continue;
      place = full ? k++ % (gridRows * gridColumns) : f->GetTileCell();
    } else {
      place = full ? k++ % (gridRows * gridColumns) : cell;
    }
    if (full) {
      f->MoveToTileCell(place, target, gridRows, gridColumns);
      continue;
    }
    if (place == -1) place = FirstFreeCell(target);
    const int32_t s = target >= 0 && target < MultiMonGetScreenCount() ? target : 0;
    int32_t c = 0, r = 0;
    MMgetTileMode(&c, &r, s);
    // A screen whose grid has no cell places nothing.
    const int32_t cells = cellsOf(c, r);
    if (cells == 0) continue;
    // Counted by the screen state: a tiled frame's own cell of this grid.
    const bool counted = tiled && place >= 0 && place < cells;
    // Wraps a cell from outside into the grid: of 6 cells, 7 becomes 1 and -2 becomes 4. The flag
    // above has to be taken first, since RegisterFrame gave no occupancy to a cell outside the
    // grid.
    if (place < 0 || place >= cells) place = ((place % cells) + cells) % cells;
    // The cell indexes the snapshot's occupancy, so the counts are touched only when the snapshot
    // has this same number of cells.
    if (s == target && static_cast<size_t>(s) < m_screens.size() &&
        m_screens[static_cast<size_t>(s)].cellCount == cells) {
      // A tiled frame stacked in a cell that an earlier one of this pass
      // holds (all frames were in the one cell of a smaller grid) takes a
      // free cell while there is one, and every frame placed counts: the
      // frames of a pass show side by side as far as the grid allows.
      std::vector<int32_t> &occupancy = m_screens[static_cast<size_t>(s)].occupancy;
      claimed.resize(static_cast<size_t>(cells), false);
      const int32_t free = FirstFreeCell(s);
      // Three frames stacked in cell 0 of a grid grown to four cells start with counts 3, 0, 0, 0.
      // The first keeps cell 0 and claims it, the second moves to cell 1, leaving 2, 1, 0, 0, and
      // the third moves to cell 2.
      if (counted && claimed[static_cast<size_t>(place)] &&
          occupancy[static_cast<size_t>(free)] == 0) {
        --occupancy[static_cast<size_t>(place)];
        place = free;
        ++occupancy[static_cast<size_t>(place)];
      } else if (!counted) {
        // An untiled or wrapped frame was not in the snapshot; counting it now keeps the next
        // free-cell search from offering its cell again.
        ++occupancy[static_cast<size_t>(place)];
      }
      // A frame put into a chosen cell (a drop) shares it and moves nobody.
      if (counted) claimed[static_cast<size_t>(place)] = true;
    }
    f->MoveToTileCell(place, s, r, c);
  }
}
