// The mosaic view's menu and toolbar commands, their update handlers, the
// update-only records the bars and synchronisers read, and the registered
// messages that move the view.
#include "viewer/views/MMviewMosaicCmds.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "graphics/GRcore.h"
#include "graphics/GRmanager.h"
#include "gp/GPobject.h"
#include "graphics/GRsettings.h"
#include "ui/MMpalette.h"
#include "viewer/interact/MMbarRecords.h"
#include "viewer/interact/MMcmdUI.h"
#include "viewer/interact/MMcolorBarDib.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/interact/MMinterpolationDlg.h"
#include "viewer/render/MMlayoutPattern.h"
#include "dicom/BAorientation.h"
#include "viewer/interact/MMmagnifier.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/model/MMmessages.h"
#include "viewer/interact/MMpixelInfo.h"
#include "viewer/interact/MMregionStats.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/render/MMpaletteCache.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewIds.h"
#include "viewer/views/MMviewMosaic.h"

// ---- hooks -------------------------------------------------------------------------------

namespace {

// Hooks and host are plain pointers set by the two setters below. They are stored without a copy,
// so the objects must outlive their registration. Null hooks mean no synchronisation, while a null
// host means the built-in g_defaultHost.
const MMviewSyncHooks *g_syncHooks = nullptr;
MMviewCommandHost g_defaultHost;
MMviewCommandHost *g_host = nullptr;

// Status-bar messages come with this beep.
constexpr DWORD kStatusBeepHz = 500;
constexpr DWORD kStatusBeepMs = 100;
// The largest layout 38022 grows to.
constexpr int32_t kMaxGrownCells = 16;

}  // namespace

// Shows the text through the current host, then beeps. Beep waits until the tone has ended, so
// each call holds the UI thread for about 100 ms. Keep it for refusals and failures, not for
// anything called in a loop.
void MMviewStatusMessage(UINT stringId) {
  MMgetViewCommandHost()->ShowStatusMessage(stringId);
  Beep(kStatusBeepHz, kStatusBeepMs);
}

void MMsetViewSyncHooks(const MMviewSyncHooks *hooks) { g_syncHooks = hooks; }

// The one way out to the other views for the commands here. Without hooks, or with hooks that have
// no broadcast function, the request is dropped and the command still works on this view alone.
void MMviewSynchronise(CMMviewMosaic *view, const MMviewSync &request) {
  if (g_syncHooks && g_syncHooks->broadcast) g_syncHooks->broadcast(view, request);
}

void MMsetViewCommandHost(MMviewCommandHost *host) { g_host = host; }
// Never returns null: with no host registered the default one answers, which is why callers use
// the result unchecked.
MMviewCommandHost *MMgetViewCommandHost() { return g_host ? g_host : &g_defaultHost; }

// ---- navigation arithmetic ----------------------------------------------------------------

namespace {

// Key classes: S sorts within a column by number or position, N by image
// number, T swaps columns and rows (sequence index).
enum KeyClass { ClassNone, ClassS, ClassN, ClassT, ClassOther };

// Reduces a sort key to its class, so that the two functions below can reason about five cases and
// not about key pairs. Ascending and descending forms of a key (0 and 1, 2 and 3) fall into the
// same class, so reversing a direction does not change how positions are shown.
KeyClass keyClass(int32_t key) {
  switch (key) {
    case -1:
      return ClassNone;
    case 0:
    case 1:
    case 4:
    case 5:
      return ClassS;
    case 2:
    case 3:
      return ClassN;
    case 6:
    case 7:
      return ClassT;
    default:
      return ClassOther;
  }
}

// Whether the table has a row for these keys.
bool pairsDefined(KeyClass column, KeyClass row) {
  // Table membership is symmetric for unknown keys and for equal classes, but not for -1: a row
  // key of -1 with a column key of class S has no row, while the swapped pair has one.
  if (row == ClassOther || column == ClassOther) return false;
  if (row == column) return false;  // both in one class (-1, -1 has a row)
  if (row == ClassNone && column == ClassS) return false;
  return !(row == ClassS && column == ClassS);
}

}  // namespace

// Turns the 0-based cursor, column k of K and row j of J, into the bar's 1-based pairs. The
// classes decide which index comes first. With column key 0, row key 6, k = 2, K = 5, j = 7 and J
// = 20 the result is 3 of 5, then 8 of 20; with the keys swapped it is 8 of 20, then 3 of 5.
MMnavigationPairs MMnavigationPairsFor(int32_t columnKey, int32_t rowKey, int32_t k, int32_t K,
                                       int32_t j, int32_t J) {
  const KeyClass c = keyClass(columnKey), r = keyClass(rowKey);
  const MMnavigationPairs columnFirst{k + 1, K, j + 1, J};
  const MMnavigationPairs rowFirst{j + 1, J, k + 1, K};
  const MMnavigationPairs rowOnly{j + 1, J, 1, 1};
  if (c == ClassNone && r == ClassNone) return rowOnly;
  if (!pairsDefined(c, r)) return rowOnly;
  switch (r) {
    case ClassN:
      if (c == ClassS) return columnFirst;
      if (c == ClassT) return rowFirst;
      return rowOnly;  // column key -1
    case ClassT:
      // With no column key there is one fixed first position, and the row is carried by the second
      // pair. MMnavigationTarget mirrors this by setting column 0 and reading the row from second.
      if (c == ClassNone) return MMnavigationPairs{1, 1, j + 1, J};
      return columnFirst;
    default:  // S or -1
      if (c == ClassNone) return rowOnly;
      return rowFirst;
  }
}

// Maps the bar's 1-based positions back to a 0-based column and row. For column key 0 and row key
// 6, positions 3 and 8 give column 2 and row 7. False leaves both outputs as they were, so the
// caller must not move. Positions of zero or below become index 0, but nothing here limits the
// upper end, because the counts are not known.
bool MMnavigationTarget(int32_t columnKey, int32_t rowKey, int32_t first, int32_t second,
                        int32_t *column, int32_t *row) {
  const KeyClass c = keyClass(columnKey), r = keyClass(rowKey);
  // 0-based indices of the 1-based positions; the bar's values are not
  // trusted to be in range.
  auto index = [](int32_t position) { return position > 0 ? position - 1 : 0; };
  // In this branch *column is not written, so it must already hold a usable value.
  // MoveToNavigationState fills it from the cursor before the call.
  if (!(c == ClassNone && r == ClassNone) && !pairsDefined(c, r)) {
    // Keys the table leaves out show one column: the row moves alone.
    *row = index(first);
    return true;
  }
  if (r == ClassT) {
    if (c == ClassT) return false;
    *column = (c == ClassS || c == ClassN) ? index(first) : 0;
    *row = index(second);
    return true;
  }
  if (r == ClassS || r == ClassN) {
    if (c == ClassS || c == ClassN) return false;
    *column = c == ClassT ? index(second) : 0;
    *row = index(first);
    return true;
  }
  return false;  // row key -1
}

// Flips the direction of the rows if they have one, else that of the columns, and changes at most
// one of the two keys. Row key 2 becomes 3 and 3 becomes 2. With row key -1 and column key 4, the
// column key becomes 5. False means that both keys are unchanged.
bool MMreverseSortKeys(int32_t *columnKey, int32_t *rowKey) {
  constexpr int32_t kLastDirectedKey = 5;
  auto directed = [](int32_t key) { return key >= 0 && key <= kLastDirectedKey; };
  constexpr int32_t kFrozenRowKey = 6;
  // Row key 6 stops the whole operation, so the column key is not tried as a substitute even if it
  // has a direction.
  if (*rowKey == kFrozenRowKey) return false;
  // Keys come in pairs: even ascending, odd descending.
  if (directed(*rowKey)) {
    *rowKey ^= 1;
    return true;
  }
  if (directed(*columnKey)) {
    *columnKey ^= 1;
    return true;
  }
  return false;
}

namespace {

// Counts values into the bins of [low, high].
class HistogramBins {
 public:
  // False (out empty) for a range that is not finite or not increasing.
  bool Begin(double low, double high, std::vector<float> *out) {
    // The output pointer is kept for Add, so the vector must live as long as the bins are being
    // filled, and Add may be called only after Begin has returned true.
    m_out = out;
    out->clear();
    // Writing the test as !(high > low) also rejects an empty range, so the division for m_scale
    // below never has a zero divisor.
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) return false;
    // One bin per integer when the range holds fewer than the bins.
    const double integers = std::floor(high) - std::ceil(low) + 1;
    // A range of 0 to 10 holds 11 integers and gets 11 bins, provided that is below
    // kMMhistogramBins. A range that holds no integer, such as 0.2 to 0.8, gets the full number of
    // bins, as does one with too many integers.
    m_bins = integers >= 1 && integers < kMMhistogramBins ? int32_t(integers) : kMMhistogramBins;
    out->assign(size_t(m_bins), 0.0f);
    m_low = low;
    m_high = high;
    m_scale = m_bins / (high - low);
    return true;
  }
  void Add(double v) {
    // Values outside the range are dropped, not counted into the edge bins. The negated form drops
    // a NaN too, which must not reach the integer conversion below.
    if (!(v >= m_low && v <= m_high)) return;
    // The upper limit itself would land one past the end. For 0 to 10 in 11 bins the scale is 1.1,
    // so 5 goes to bin 5, while 10 gives 11 and is pulled back to bin 10.
    const int64_t b = std::min<int64_t>(int64_t((v - m_low) * m_scale), m_bins - 1);
    (*m_out)[size_t(b)] += 1.0f;
  }

 private:
  std::vector<float> *m_out = nullptr;
  int32_t m_bins = 0;
  double m_low = 0, m_high = 0, m_scale = 0;
};

}  // namespace

void MMhistogram(const double *values, int64_t count, double low, double high,
                 std::vector<float> *out) {
  // An unusable range leaves the output empty, not filled with zeros, so a reader can tell "no
  // histogram" from "no value in range".
  HistogramBins bins;
  if (!bins.Begin(low, high, out)) return;
  for (int64_t i = 0; i < count; ++i) bins.Add(values[i]);
}

// Builds the histogram in rescaled units: each stored pixel v is counted as a * v + b, with a and
// b from MMreadRescale for the given LUT option. low and high must therefore be in those same
// units. The output is cleared first and is filled only when the result is true.
bool MMframeHistogram(CMMframe *frame, int32_t lutOption, double low, double high,
                      std::vector<float> *out) {
  out->clear();
  double a = 1, b = 0;
  if (!frame || !MMreadRescale(frame, lutOption, a, b)) return false;
  GPobject *pixels = frame->GetPixelImage();
  // This return comes before the release below, since there is no pixel image to give back. Any
  // exit added after this point has to pass through FreePixelImage.
  if (!pixels) return false;
  const char type = GPgetElementType(pixels);
  const void *data = GPgetData(pixels);
  const int64_t count = int64_t(GPgetWidth(pixels)) * GPgetHeight(pixels);
  HistogramBins bins;
  bool ok = data && count > 0 && bins.Begin(low, high, out);
  // The first pixel that cannot be read ends the loop, and the bins counted so far are thrown away
  // afterwards. A histogram is either complete or empty.
  for (int64_t i = 0; ok && i < count; ++i) {
    double v = 0;
    ok = MMstoredPixelValue(data, type, i, v);
    if (ok) bins.Add(a * v + b);
  }
  frame->FreePixelImage();
  if (!ok) out->clear();
  return ok;
}

// ---- the view's commands ------------------------------------------------------------------

namespace {

// A fixed layout command. clear says whether the layout's background is invalidated after the
// change; in the table below only 1 x 1 asks for it.
struct LayoutCommand {
  UINT id;
  int32_t columns;
  int32_t rows;
  bool clear;
};
constexpr LayoutCommand kLayouts[] = {
    {ID_MM_LAYOUT_1X1, 1, 1, true},  {ID_MM_LAYOUT_1X2, 1, 2, false},
    {ID_MM_LAYOUT_2X1, 2, 1, false}, {ID_MM_LAYOUT_2X2, 2, 2, false},
    {ID_MM_LAYOUT_2X4, 2, 4, false}, {ID_MM_LAYOUT_3X4, 3, 4, false},
    {ID_MM_LAYOUT_4X4, 4, 4, false}, {ID_MM_LAYOUT_1X4, 1, 4, false},
};

// Move codes of the mosaic synchroniser for the stepping commands.
struct StepCommand {
  // The command identifies the step locally, and moveCode is what the other views receive when
  // they are to repeat it.
  UINT id;
  int32_t moveCode;
};
constexpr StepCommand kSteps[] = {
    {ID_MM_IMAGE_NEXT, 1}, {ID_MM_IMAGE_PREV, 2}, {ID_MM_PAGE_NEXT, 3}, {ID_MM_PAGE_PREV, 4}};

// Orientation transforms of the image (mirrors, rotations, identity).
struct OrientationCommand {
  UINT id;
  int32_t transform;
};
constexpr OrientationCommand kOrientations[] = {
    {ID_MM_ORIENT_MIRROR_1, 1},  {ID_MM_ORIENT_MIRROR_2, 2}, {ID_MM_ORIENT_ROTATE_270, 3},
    {ID_MM_ORIENT_ROTATE_90, 5}, {ID_MM_ORIENT_IDENTITY, 8},
};

// Pairs a drawing command with the shape it selects. The click handler and the update handler both
// read the table, so a button's check mark follows the same pairing as its action.
struct ToolCommand {
  UINT id;
  int shape;
};
constexpr ToolCommand kTools[] = {
    {ID_MM_DRAW_POINT, GRshapePoint},       {ID_MM_DRAW_LINE, GRshapeLine},
    {ID_MM_DRAW_ARROW, GRshapeArrow},       {ID_MM_DRAW_RECTANGLE, GRshapeRect},
    {ID_MM_DRAW_ELLIPSE, GRshapeEllipse},   {ID_MM_DRAW_TEXT, GRshapeText},
    {ID_MM_DRAW_POLYGON, GRshapePolygon},   {ID_MM_DRAW_POLYLINE, GRshapePolyline},
    {ID_MM_DRAW_FREEHAND, GRshapeFreeHand}, {ID_MM_DRAW_FREELINE, GRshapeFreeHandLine},
};

// Describes one measuring command. kind is compared with the manager's pending measurement, to
// switch it off and to set the check mark; shape is what the user draws; make builds the observer
// for a tile.
struct MeasureCommand {
  UINT id;
  int32_t kind;
  int shape;
  CMMmeasureObserver *(*make)(CIrc *tile);
};
template <class T>
CMMmeasureObserver *makeObserver(CIrc *tile) {
  // Gives null when memory runs out. OnMeasurement tests for that and then leaves the tool
  // unselected.
  return new (std::nothrow) T(tile);
}
const MeasureCommand kMeasures[] = {
    {ID_MM_MEASURE_POINT, MM_MEASURE_POINT, GRshapePoint, makeObserver<CMMmeasurePoint>},
    {ID_MM_MEASURE_ANGLE, MM_MEASURE_ANGLE, GRshapeAngle, makeObserver<CMMmeasureAngle>},
    {ID_MM_MEASURE_LINE, MM_MEASURE_DISTANCE, GRshapeLine, makeObserver<CMMmeasureLine>},
    {ID_MM_MEASURE_LINE_ANGLE, MM_MEASURE_LINE_ANGLE, GRshapeDoubleLine,
     makeObserver<CMMmeasureLineAngle>},
    {ID_MM_MEASURE_PARALLEL, MM_MEASURE_PARALLEL, GRshapeParallelLines,
     makeObserver<CMMmeasureParallel>},
    {ID_MM_MEASURE_POLYLINE, MM_MEASURE_POLYLINE, GRshapePolyline,
     makeObserver<CMMmeasurePolyline>},
};

template <class T, size_t N>
const T *findCommand(const T (&table)[N], UINT id) {
  // A linear search that returns a pointer into the constant table, valid for the life of the
  // program. Null means an ID the table lacks, and the handlers treat that as nothing to do.
  for (const T &row : table)
    if (row.id == id) return &row;
  return nullptr;
}

// Value units of the LUT set (the SUV conversions read them).
struct UnitCommand {
  UINT id;
  int32_t option;
};
constexpr UnitCommand kUnits[] = {{ID_MM_UNIT_3, 3}, {ID_MM_UNIT_5, 5}, {ID_MM_UNIT_6, 6}};

// Zoom modes and the command each is synchronised as.
UINT sizeModeCommand(int32_t mode) {
  // Any mode other than free and fit is sent as true size, so callers must check the range first,
  // as SetZoomMode does.
  if (mode == MM_ZOOM_FREE) return ID_MM_ZOOM_NATIVE;
  if (mode == MM_ZOOM_FIT) return ID_MM_ZOOM_FIT;
  return ID_MM_ZOOM_TRUE_SIZE;
}

// Every tile of a grid.
template <class F>
void eachTile(CMMmosaicGrid *grid, F f) {
  if (!grid) return;
  // The walk goes on while either position is left, because a column can end before the grid does.
  // GetNextTile may yield null on the way, and f is not called for that. A null grid calls f for
  // no tile.
  POSITION column, tile;
  grid->GetStartPosition(&column, &tile);
  while (column || tile)
    if (CIrc *t = grid->GetNextTile(&column, &tile)) f(t);
}

// The tile count of the grid's first column.
int32_t firstColumnCount(CMMmosaicGrid *grid) {
  CMMircList *column = grid ? grid->GetFirstColumn() : nullptr;
  return column ? int32_t(column->GetCount()) : 0;
}

// A copy of a palette for the clipboard (which deletes it); null without.
HPALETTE copyPalette(CPalette *palette) {
  // Null covers a missing palette, one without a GDI object and one without entries. The new
  // palette belongs to the caller until the clipboard accepts it.
  if (!palette || !palette->m_hObject) return nullptr;
  const UINT count = palette->GetEntryCount();
  if (count == 0) return nullptr;
  // LOGPALETTE already contains one entry, so the block is one entry larger than needed. The
  // version 0x300 is the value Windows expects in this structure.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto *log = reinterpret_cast<LOGPALETTE *>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = WORD(count);
  palette->GetPaletteEntries(0, count, log->palPalEntry);
  return CreatePalette(log);
}

}  // namespace

// ---- rules ---------------------------------------------------------------------------------

BOOL CMMviewMosaic::IsFrameMinimized() {
  // A view without a window counts as not minimised. The handle is tested first, because the
  // parent frame is looked up through the window.
  CFrameWnd *frame = m_hWnd ? GetParentFrame() : nullptr;
  return frame && frame->IsIconic();
}

// The update handlers build on two rules. This weaker one allows a running cine and serves
// commands such as the layout picker and the orientations. isIdle adds that no cine runs and
// guards what would disturb playback, such as the layout commands.
BOOL CMMviewMosaic::isNotHidden() { return !IsFrameMinimized() && !HasMagnifier(); }

BOOL CMMviewMosaic::isIdle() { return !IsCineRunning() && isNotHidden(); }

void CMMviewMosaic::OnUpdateEnabled(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }
void CMMviewMosaic::OnUpdateDisabled(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
// Despite its name, this enables the command while the frame is not minimised.
void CMMviewMosaic::OnUpdateMinimizedOnly(CCmdUI *pCmdUI) { pCmdUI->Enable(!IsFrameMinimized()); }
void CMMviewMosaic::OnNothing() {}
void CMMviewMosaic::OnNothingRange(UINT) {}

// ---- layouts ------------------------------------------------------------------------------

void CMMviewMosaic::OnLayoutCommand(UINT nID) {
  if (!m_layout) return;
  CMMwaitCursor wait;
  // The current counts are the starting point for growing and shrinking. A layout without a
  // pattern counts as 1 x 1, so growing it gives 2 x 2.
  const CMMlayoutPattern *pattern = m_layout->GetLayoutPattern();
  const int32_t columns = pattern ? pattern->GetColumns() : 1;
  const int32_t rows = pattern ? pattern->GetRows() : 1;
  bool clear = false;
  if (nID == ID_MM_LAYOUT_MORE) {
    // Growing adds a column and a row together and stops as soon as either has reached the limit:
    // 2 x 4 becomes 3 x 5, but 16 x 2 stays as it is. Shrinking holds each count at 1 or more, so
    // 1 x 4 becomes 1 x 3.
    if (columns >= kMaxGrownCells || rows >= kMaxGrownCells) return;
    SetLayout(columns + 1, rows + 1);
  } else if (nID == ID_MM_LAYOUT_FEWER) {
    SetLayout(std::max(columns - 1, 1), std::max(rows - 1, 1));
    clear = true;
  } else if (const LayoutCommand *row = findCommand(kLayouts, nID)) {
    SetLayout(row->columns, row->rows);
    clear = row->clear;
  } else {
    return;
  }
  if (clear) m_layout->InvalidateBackground();
  UpdateDisplay(0);
}

void CMMviewMosaic::OnUpdateLayoutCommand(CCmdUI *pCmdUI) { pCmdUI->Enable(isIdle()); }

void CMMviewMosaic::OnLayoutPicker() { MMgetViewCommandHost()->ShowLayoutPickerForView(this); }

void CMMviewMosaic::OnUpdateLayoutPicker(CCmdUI *pCmdUI) { pCmdUI->Enable(isNotHidden()); }

LRESULT CMMviewMosaic::OnViewMosaicCustomSet(WPARAM wParam, LPARAM) {
  // The low word holds the columns and the next 16 bits the rows: 0x00030002 asks for 2 columns
  // and 3 rows. The result is 0 whether or not the layout was changed.
  const int32_t columns = int32_t(wParam & 0xFFFF);
  const int32_t rows = int32_t((wParam >> 16) & 0xFFFF);
  // Both counts are needed.
  if (columns == 0 || rows == 0) return 0;
  CMMwaitCursor wait;
  SetLayout(columns, rows);
  if (m_layout) m_layout->InvalidateBackground();
  UpdateDisplay(0);
  return 0;
}

// ---- stepping -----------------------------------------------------------------------------

void CMMviewMosaic::OnStepCommand(UINT nID) {
  const StepCommand *step = findCommand(kSteps, nID);
  if (!step) return;
  int32_t moved = 0;
  switch (nID) {
    case ID_MM_IMAGE_NEXT:
      moved = StepImage(1);
      break;
    case ID_MM_IMAGE_PREV:
      moved = StepImage(-1);
      break;
    case ID_MM_PAGE_NEXT:
      moved = StepPage(1);
      break;
    // Reached only for the previous page, because IDs that are not in kSteps have already returned
    // above.
    default:
      moved = StepPage(0);
      break;
  }
  stepped(moved, step->moveCode);
}

void CMMviewMosaic::stepped(int32_t moved, int32_t moveCode) {
  // At the end of the series a step reports no movement. Stopping here avoids a useless repaint
  // and keeps the other views from moving on while this one stands still.
  if (!moved) return;
  {
    // The block ends the wait cursor before the broadcast. UpdateWindow paints at once, so this
    // view shows its new image before the other views start their work.
    CMMwaitCursor wait;
    if (m_layout) m_layout->InvalidateBackground();
    UpdateDisplay(0);
    if (m_hWnd) UpdateWindow();
  }
  // The other views make the same move from where they are.
  broadcastStep(moveCode, CMMmosaicNavState());
}

void CMMviewMosaic::BroadcastJump() {
  // The indices stay at -1 without a grid. ApplyMosaicState skips the position for a negative row,
  // and the three zeros make it skip the layout and the active tile as well.
  int32_t column = -1, row = -1;
  if (m_grid) m_grid->GetCursor(nullptr, nullptr, &column, &row);
  // Move code 0 carries the position; no layout and no tile change.
  broadcastStep(0, CMMmosaicNavState(column, row, 0, 0, 0));
}

void CMMviewMosaic::broadcastStep(int32_t moveCode, const CMMmosaicNavState &record) {
  MMviewSync request;
  // With stack synchronisation on, the current tile is sent and moveCode and record are ignored,
  // so targets follow the tile and not the step. Otherwise the mosaic form carries both.
  if (g_syncHooks && g_syncHooks->stackSyncOn && g_syncHooks->stackSyncOn()) {
    request.kind = kMMsyncStack;
    request.tile = GetCurrentTile();
    request.tileIndex = m_layout ? m_layout->GetActiveTile() : 0;
    MMviewSynchronise(this, request);
    return;
  }
  request.kind = kMMsyncMosaic;
  request.value = moveCode;
  // The request holds only a pointer, and the callers pass temporaries that end with the call. A
  // hook that needs the record later has to copy it.
  request.mosaic = &record;
  MMviewSynchronise(this, request);
}

// ---- window/level, LUTs and display ---------------------------------------------------------

void CMMviewMosaic::OnResetWindow() {
  // Window/level commands have no meaning for colour images, so nothing is changed or broadcast
  // for them.
  if (!IsGreyscaleImage()) return;
  if (CIrc *tile = GetCurrentTile()) {
    if (CMMwindowLevel *state = tile->GetWindowLevel())
      state->SetType(CMMwindowLevel::TypeFullRange);
    tile->SetModified(1);
    tile->GetWindowLevelModified();
  }
  // The request goes out even when there is no current tile, and it names the operation and not a
  // window: each target applies the full range to its own data.
  MMviewSync request;
  request.kind = kMMsyncWindowLevel;
  request.family = kMMfamilyLevel;
  request.what = kMMsyncWLFullRange;
  MMviewSynchronise(this, request);
  Refresh();
}

void CMMviewMosaic::OnUpdateResetWindow(CCmdUI *pCmdUI) {
  pCmdUI->Enable(IsGreyscaleImage() && !IsFrameMinimized());
}

void CMMviewMosaic::OnInverse() {
  if (!IsGreyscaleImage()) return;
  CIrc *tile = GetCurrentTile();
  if (tile) {
    // The request carries no new value, just the inverse operation. It is sent before this view's
    // own tile is toggled.
    MMviewSync request;
    request.kind = kMMsyncWindowLevel;
    request.family = kMMfamilyLevel;
    request.what = kMMsyncWLInverse;
    MMviewSynchronise(this, request);
    tile->SetInverseVideo(!tile->GetInverseVideo());
    tile->GetWindowLevelModified();
    if (m_hWnd) SendMessage(MMgetMessage(kMMmsgWLChanged), 0, 0);
  }
  Redraw(1);
  RequestContrastRefresh(RefreshWindowBar | RefreshCorrectionBar);
  UpdateDisplay(0);
}

void CMMviewMosaic::OnUpdateInverse(CCmdUI *pCmdUI) {
  CIrc *tile = GetCurrentTile();
  CMMlutCorrection *correction = tile ? tile->GetLutCorrection() : nullptr;
  // A custom LUT disables the command, but the check mark still shows the correction's inverse
  // flag.
  const bool custom = correction && correction->GetCustomLut();
  pCmdUI->Enable(IsGreyscaleImage() && !IsFrameMinimized() && !custom);
  pCmdUI->SetCheck(correction && correction->GetInverse());
}

void CMMviewMosaic::OnGreyscale() {
  CMMwaitCursor wait;
  SetLutIndex(0);
  UpdateDisplay(0);
  if (m_hWnd) SendMessage(MMgetMessage(kMMmsgWLChanged), 0, 0);
}

void CMMviewMosaic::OnUpdateGreyscale(CCmdUI *pCmdUI) {
  CIrc *tile = GetCurrentTile();
  pCmdUI->Enable(IsGreyscaleImage() && !IsFrameMinimized());
  pCmdUI->SetCheck(tile && tile->GetLutIndex() == 0);
}

void CMMviewMosaic::SetLutIndex(int32_t n) {
  // The refresh bit is set before the early returns, so the correction bar reads its values again
  // even when the index turns out to be unchanged or there is no tile.
  RequestContrastRefresh(RefreshCorrectionBar);
  CIrc *tile = GetCurrentTile();
  if (!tile) return;
  const int32_t old = tile->GetLutIndex();
  if (old == n) return;
  MMviewSync request;
  request.kind = kMMsyncWindowLevel;
  request.family = kMMfamilyLevel;
  request.what = kMMsyncWLLutIndex;
  request.value = n;
  MMviewSynchronise(this, request);
  tile->SetLutIndex(n);
  constexpr int32_t kPaletteDepth = 8;
  // Pixels are rendered again only where the bitmap depends on the LUT. On a palette device that
  // is a change between index 0 and a colour LUT: 0 to 3 renders, 3 to 5 just swaps palettes.
  // Elsewhere it is any change while the layout is not 8 bits deep.
  const bool recompute = MMisPaletteDevice()
                             ? (old == 0 || n == 0)
                             : (m_layout && m_layout->GetBitsPerPixel() != kPaletteDepth);
  if (recompute) Redraw(1);
  RefreshSideBar(TRUE);
  // The main window is told by a sent message, so its handler has finished before this view is
  // invalidated.
  if (HWND main = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr)
    ::SendMessage(main, MMgetMessage(kMMmsgPseudoColorChanged), 0, 0);
  if (m_hWnd) Invalidate(TRUE);
}

void CMMviewMosaic::SetLutIndexNotify(int32_t n) {
  CMMwaitCursor wait;
  SetLutIndex(n);
  UpdateDisplay(0);
  if (m_hWnd) SendMessage(MMgetMessage(kMMmsgWLChanged), 0, 0);
}

void CMMviewMosaic::OnSideBar() {
  CIrc *tile = GetCurrentTile();
  if (!tile) return;
  // What the view shows decides the direction, not whether the object exists. A bar left from
  // before is used again, and without memory for a new one the tile's flag stays unset.
  if (!IsColorBarShown()) {
    if (!m_sideBar) {
      m_sideBar.reset(new (std::nothrow) CMMcolorBarDib);
      if (!m_sideBar) return;
      m_sideBar->SetOrientation(1);
    }
    tile->SetViewFlag(1);
    RefreshSideBar(FALSE);
  } else {
    // The bar object goes first and the tile's flag last. Hiding deletes the bar, so m_sideBar can
    // be null at any time and has to be tested before use.
    m_sideBar.reset();
    if (m_hWnd) Invalidate(FALSE);
    tile->SetViewFlag(0);
  }
  // The texts of the right-hand tiles make room for the bar or take it back.
  DrawTextOverlays(nullptr);
}

void CMMviewMosaic::OnUpdateSideBar(CCmdUI *pCmdUI) {
  pCmdUI->Enable(IsGreyscaleImage() && !IsCineRunning() && !HasMagnifier());
  pCmdUI->SetCheck(IsColorBarShown() != 0);
}

void CMMviewMosaic::OnIndependentGeometry() {
  // A missing grid reads as off, so the request is then to switch on. The same holds for the
  // separate windows below.
  SetIndependentTiles(!(m_grid && m_grid->IsIndependent()));
  if (m_layout) m_layout->InvalidateBackground();
  SetDisplayChanged(TRUE);
  UpdateDisplay(0);
  if (m_hWnd) Invalidate(TRUE);
}

void CMMviewMosaic::OnUpdateIndependentGeometry(CCmdUI *pCmdUI) {
  pCmdUI->Enable(isIdle());
  pCmdUI->SetCheck(m_grid && m_grid->IsIndependent());
}

void CMMviewMosaic::OnSeparateWindows() { SetLinkedTiles(!(m_grid && m_grid->IsLinked())); }

void CMMviewMosaic::OnUpdateSeparateWindows(CCmdUI *pCmdUI) {
  pCmdUI->Enable(isIdle());
  pCmdUI->SetCheck(m_grid && m_grid->IsLinked());
}

// Shared by the menu command and by direct callers. The cursor is read before the grid is sorted
// again, because the same column and row indices are shown afterwards. The view therefore keeps
// its position in the order, not the image it was showing.
int32_t CMMviewMosaic::ReverseSortDirection() {
  if (!m_grid) return 0;
  int32_t columnKey = -1, rowKey = 0;
  m_grid->GetLayout(&columnKey, &rowKey);
  if (!MMreverseSortKeys(&columnKey, &rowKey)) return 0;
  int32_t column = 0, row = 0;
  m_grid->GetCursor(nullptr, nullptr, &column, &row);
  int32_t changed = 0;
  m_grid->SetLayout(columnKey, rowKey, &changed);
  // Without a change in the grid there is no repaint and no broadcast, and 0 tells the caller so.
  if (!changed) return 0;
  // A cursor that is not set reports negative indices, which are raised to the first column and
  // row.
  ShowImagesAt(std::max(column, 0), std::max(row, 0), FALSE);
  NotifyDisplayChanged();
  if (m_layout) m_layout->InvalidateBackground();
  Redraw(1);
  UpdateDisplay(0);
  if (m_hWnd) Invalidate(TRUE);
  MMviewSync request;
  request.value = ID_MM_SORT_DIRECTION;
  MMviewSynchronise(this, request);
  return 1;
}

void CMMviewMosaic::OnSortDirection() { ReverseSortDirection(); }

void CMMviewMosaic::OnUpdateSortDirection(CCmdUI *pCmdUI) {
  constexpr int32_t kLastReversibleRowKey = 5;
  int32_t columnKey = -1, rowKey = 0;
  if (m_grid) m_grid->GetLayout(&columnKey, &rowKey);
  pCmdUI->Enable(isNotHidden() && rowKey <= kLastReversibleRowKey);
}

void CMMviewMosaic::OnValueUnit(UINT nID) {
  const UnitCommand *unit = findCommand(kUnits, nID);
  CIrc *tile = GetCurrentTile();
  // An unknown command, a missing tile or a missing layout ends the handler before the LUT option
  // is touched, so option and picture stay in step.
  if (!unit || !tile || !m_layout) return;
  tile->SetLutOption(unit->option);
  m_layout->InvalidateBackground();
  Redraw(1);
  UpdateDisplay(0);
  if (m_hWnd) Invalidate(TRUE);
  // Comes last, after the tile has its new unit, so that whatever the annotations derive from
  // pixel values is worked out with the new option.
  OnAnnotationsChanged();
}

void CMMviewMosaic::OnSizeMode() {
  CIrc *tile = GetCurrentTile();
  if (!tile) return;
  // Applies the tile's present mode again. This repeats the reset or the fit and sends the mode to
  // the synchronised views, even though the mode itself stays the same.
  SetZoomMode(tile->GetZoomMode());
  UpdateDisplay(0);
}

void CMMviewMosaic::OnUpdateSizeMode(CCmdUI *pCmdUI) {
  if (!isNotHidden()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  if (CIrc *tile = GetCurrentTile())
    MMgetViewCommandHost()->SetSizeModeButtonIcon(tile->GetZoomMode());
  pCmdUI->Enable(TRUE);
}

void CMMviewMosaic::SetZoomMode(int32_t mode) {
  CIrc *tile = GetCurrentTile();
  // A mode out of range is ignored here, which sizeModeCommand relies on. The order below matters
  // too: the tile gets its mode first, then reset or fit works under it, then the tiles are
  // rendered, and the other views are told last.
  if (!tile || mode < MM_ZOOM_FREE || mode > MM_ZOOM_FIT) return;
  // A new zoom mode: the next layout fits every tile again.
  m_allFitted = false;
  tile->SetZoomMode(mode);
  if (mode == MM_ZOOM_FREE) ResetZoom();
  if (mode == MM_ZOOM_FIT) FitCurrentTile();
  Redraw(1);
  MMviewSync request;
  request.value = int32_t(sizeModeCommand(mode));
  MMviewSynchronise(this, request);
}

void CMMviewMosaic::OnInterpolation() {
  CIrc *tile = GetCurrentTile();
  if (!tile) return;
  CMMinterpolationDlg dialog(nullptr);
  dialog.m_value = tile->GetInterpolation();
  // The dialog starts from the tile's present method, and leaving it by anything but OK changes
  // nothing.
  if (dialog.DoModal() != IDOK) return;
  ApplyInterpolation(dialog.m_value);
}

void CMMviewMosaic::ApplyInterpolation(int32_t code) {
  CIrc *tile = GetCurrentTile();
  if (!tile) return;
  CMMwaitCursor wait;
  MMviewSync request;
  request.kind = kMMsyncInterpolation;
  request.value = code;
  MMviewSynchronise(this, request);
  // One number carries both method and variant. Code 2 is method 2; with the flag of 32 added,
  // code 34 gives method 2 with the variant on. The targets receive the combined code, so they
  // must split it in the same way.
  const bool variant = code > kMMinterpolationCodeMask;
  tile->SetInterpolation(variant ? code - kMMinterpolationVariantFlag : code, variant);
  Redraw(1);
  UpdateDisplay(0);
  if (m_hWnd) Invalidate(TRUE);
}

// ---- orientation ----------------------------------------------------------------------------

void CMMviewMosaic::OnOrientation(UINT nID) {
  if (const OrientationCommand *row = findCommand(kOrientations, nID))
    applyOrientation(row->transform, nID);
}

void CMMviewMosaic::applyOrientation(int32_t transform, UINT command) {
  CIrc *tile = GetCurrentTile();
  if (!tile) return;
  CMMwaitCursor wait;
  CImageOrientation orientation;
  // The tile's present flags are combined with the transform, so commands add up: a turn applied
  // to a mirrored image starts from the mirrored one. Working on a local copy lets the result be
  // compared before the tile is touched.
  orientation.Set(tile->GetFlipFlags());
  const int32_t old = orientation.Get();
  orientation.Compose(transform);
  // A transform that leads back to the same orientation skips the rendering here, but is still
  // broadcast below, because another view may stand in a different orientation.
  if (orientation.Get() != old) {
    tile->SetFlipFlags(orientation.Get());
    if (m_layout) m_layout->InvalidateBackground();
    SetDisplayChanged(TRUE);
    Redraw(1);
    // A turn can exchange width and height, so a fitted tile needs its zoom worked out again.
    // Other zoom modes keep their factor.
    if (tile->GetZoomMode() == MM_ZOOM_FIT) FitCurrentTile();
  }
  MMviewSync request;
  request.value = int32_t(command);
  MMviewSynchronise(this, request);
  UpdateDisplay(0);
}

void CMMviewMosaic::OnUpdateOrientation(CCmdUI *pCmdUI) { pCmdUI->Enable(isNotHidden()); }

// ---- annotations ----------------------------------------------------------------------------

int32_t CMMviewMosaic::StartAnnotationTool() {
  // The drawing and measuring commands and the annotation mode go through here before they choose
  // a tool. It starts the mode, gives each tile the manager, shows the drawing bar and activates
  // the frame under the centre of the active tile.
  CGRmanager *manager = StartAnnotationMode();
  if (!manager || !m_layout) return 0;
  eachTile(m_grid, [&](CIrc *t) { t->SetGraphics(manager); });
  MMgetViewCommandHost()->ShowDrawingBar();
  const RECT r = m_layout->GetTileRect(m_layout->GetActiveTile());
  // The tile rectangle is relative to the layout bitmap, so the layout's offset in the client area
  // is added. A tile from 100 to 300 with an offset of 20 is activated at 20 + 200 = 220.
  return manager->ActivateFrameAt(this, m_offsetX + (r.left + r.right) / 2,
                                  m_offsetY + (r.top + r.bottom) / 2);
}

void CMMviewMosaic::OnDrawingTool(UINT nID) {
  const ToolCommand *tool = findCommand(kTools, nID);
  if (!tool) return;
  // The result is not used, because 0 can also mean that no frame was activated. Whether a tool
  // can be selected depends on the manager alone, which is tested next.
  StartAnnotationTool();
  if (m_annotations) m_annotations->SelectTool(tool->shape, TRUE);
}

void CMMviewMosaic::OnUpdateDrawingTool(CCmdUI *pCmdUI) {
  const ToolCommand *tool = findCommand(kTools, pCmdUI->m_nID);
  // A measurement uses the same shapes as the drawing tools. Without the test for a pending
  // measurement, measuring a distance would also check the plain line button.
  const bool on = tool && (m_viewState & StateAnnotating) && m_annotations &&
                  m_annotations->GetTool() == tool->shape &&
                  m_annotations->GetPendingMeasureKind() == 0;
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(on);
}

void CMMviewMosaic::OnMeasurement(UINT nID) {
  const MeasureCommand *measure = findCommand(kMeasures, nID);
  if (!measure) return;
  StartAnnotationTool();
  if (!m_annotations) return;
  // Must be read before the pending measurement is dropped, since it decides between switching off
  // and switching over. Choosing the angle while a distance is pending drops the distance and
  // starts the angle; choosing the distance again just drops it.
  const int32_t pending = m_annotations->GetPendingMeasureKind();
  if (pending) {
    m_annotations->DropPendingMeasure(TRUE);
    // The same command again turns the measurement off.
    if (pending == measure->kind) return;
  }
  CMMmeasureObserver *observer = measure->make(GetCurrentTile());
  if (observer) m_annotations->SelectMeasureTool(measure->shape, observer, FALSE);
}

void CMMviewMosaic::OnUpdateMeasurement(CCmdUI *pCmdUI) {
  const MeasureCommand *measure = findCommand(kMeasures, pCmdUI->m_nID);
  const bool on = measure && (m_viewState & StateAnnotating) && m_annotations &&
                  m_annotations->GetPendingMeasureKind() == measure->kind;
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(on);
}

void CMMviewMosaic::OnAnnotationMode() {
  // Works as a switch: outside annotation mode it starts the mode, inside it takes the mode down.
  if (!(m_viewState & StateAnnotating)) {
    StartAnnotationTool();
    return;
  }
  if (m_annotations) {
    // An empty placement map leaves the manager without frames on the tiles. The manager and its
    // shapes are kept, so starting the mode again can bring them back.
    const GRplacementMap none;
    m_annotations->UpdateFrames(none);
  }
  eachTile(m_grid, [](CIrc *t) { t->SetOwnGraphics(0); });
  m_viewState &= uint8_t(~StateAnnotating);
  if (m_hWnd) Invalidate(FALSE);
}

void CMMviewMosaic::OnUpdateAnnotationMode(CCmdUI *pCmdUI) {
  pCmdUI->Enable(!IsFrameMinimized());
  pCmdUI->SetCheck((m_viewState & StateAnnotating) != 0);
}

void CMMviewMosaic::OnCreateForAllImages() {
  // The setting belongs to the graphics library, not to this view. The manager's selection takes
  // the opposite value, as it asks for a single image.
  const BOOL flag = !GRgetCreateForAllImages();
  GRsetCreateForAllImages(flag);
  if (m_annotations) m_annotations->SetSelectionSingleImage(!flag);
}

void CMMviewMosaic::OnUpdateCreateForAllImages(CCmdUI *pCmdUI) {
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(GRgetCreateForAllImages() != 0);
}

void CMMviewMosaic::OnDeleteShapes() {
  if (m_annotations) m_annotations->DeleteSelection(this);
}

void CMMviewMosaic::OnRemoveAllShapes() {
  if (m_annotations) m_annotations->RemoveAllShapes(this);
}

void CMMviewMosaic::OnUpdateHasManager(CCmdUI *pCmdUI) { pCmdUI->Enable(m_annotations != nullptr); }

void CMMviewMosaic::OnApplyToSelection(UINT nID) {
  if (!m_annotations) return;
  switch (nID) {
    case ID_MM_APPLY_COLOUR:
      m_annotations->ApplyColorToSelection();
      break;
    case ID_MM_APPLY_TEXT_SIZE:
      m_annotations->ApplyTextSizeToSelection();
      break;
    case ID_MM_APPLY_ARROW_STYLE:
      m_annotations->ApplyArrowStyleToSelection();
      break;
    case ID_MM_APPLY_LINE_WIDTH:
      m_annotations->ApplyLineWidthToSelection();
      break;
    default:
      break;
  }
}

void CMMviewMosaic::OnSelectionCommand(UINT nID) {
  if (!m_annotations) return;
  switch (nID) {
    case ID_MM_BRING_TO_FRONT:
      m_annotations->BringSelectionToFront();
      break;
    case ID_MM_SEND_TO_BACK:
      m_annotations->SendSelectionToBack();
      break;
    case ID_MM_GROUP:
      m_annotations->GroupSelection();
      break;
    case ID_MM_UNGROUP:
      m_annotations->UngroupSelection();
      break;
    case ID_MM_MIRROR_SHAPES_1:
    case ID_MM_MIRROR_SHAPES_2:
      m_annotations->MirrorSelection(nID == ID_MM_MIRROR_SHAPES_1 ? 1 : 2);
      break;
    case ID_MM_ROTATE_SHAPES_1:
    case ID_MM_ROTATE_SHAPES_2:
      // Rotation is the one command here whose failure is reported, because a shape may refuse it
      // and the user would otherwise see no reaction.
      if (!m_annotations->RotateSelection(nID == ID_MM_ROTATE_SHAPES_1 ? 1 : 2))
        MMviewStatusMessage(IDS_MM_SHAPES_NOT_ROTATED);
      break;
    default:
      break;
  }
}

void CMMviewMosaic::OnUpdateHasSelection(CCmdUI *pCmdUI) {
  pCmdUI->Enable(m_annotations && m_annotations->GetSelectionCount() >= 1);
}

void CMMviewMosaic::OnRegionStatistics() { StartRegionStatistics(); }

void CMMviewMosaic::StartRegionStatistics() {
  if (!m_annotations) return;
  CObList selected;
  m_annotations->GetSelectedShapes(selected);
  // Exactly one shape must be selected. With none or several the command ends silently, without
  // the beep that an unsuitable shape gives.
  if (selected.GetCount() != 1) return;
  // The area measurement checks the shape (observer, region) and beeps.
  MMstartAreaMeasurement(m_annotations, GetCurrentTile(), this);
}

void CMMviewMosaic::OnUpdatePaste(CCmdUI *pCmdUI) {
  pCmdUI->Enable(GRgetClipboardCount() > 0 && !IsFrameMinimized());
}

// ---- clipboard, magnifier, stored windows -----------------------------------------------------

void CMMviewMosaic::OnCopy() {
  // Selected shapes take precedence: once the manager has copied them, the picture is left out.
  // Otherwise the view's picture goes to the clipboard as a packed DIB.
  if (m_annotations && m_annotations->CopySelection()) return;
  CMMwaitCursor wait;
  HGLOBAL dib = CreatePackedDib(nullptr, nullptr);
  if (!dib) {
    MMviewStatusMessage(IDS_MM_LOAD_FAILED);
    return;
  }
  CIrc *tile = GetCurrentTile();
  // Until the clipboard accepts it, the DIB is owned here, so each failing exit below frees it.
  // Once opened, the clipboard must also be closed on each way out, or other programs could not
  // use it.
  if (!::OpenClipboard(m_hWnd)) {
    GlobalFree(dib);
    MMviewStatusMessage(IDS_MM_CLIPBOARD_REFUSED);
    return;
  }
  if (!EmptyClipboard()) {
    GlobalFree(dib);
    CloseClipboard();
    MMviewStatusMessage(IDS_MM_CLIPBOARD_REFUSED);
    return;
  }
  // The palette is an extra. If it cannot be made or is refused, the DIB is still offered; a
  // refused palette is deleted here because it was not taken over.
  if (HPALETTE palette = copyPalette(tile ? MMgetLutPalette(tile->GetLutIndex()) : nullptr))
    if (!SetClipboardData(CF_PALETTE, palette)) DeleteObject(palette);
  // Once taken, the DIB is the clipboard's; else it is freed here, once.
  const bool placed = SetClipboardData(CF_DIB, dib) != nullptr;
  if (!placed) GlobalFree(dib);
  CloseClipboard();
  if (!placed) MMviewStatusMessage(IDS_MM_CLIPBOARD_REFUSED);
}

void CMMviewMosaic::OnUpdateCopy(CCmdUI *pCmdUI) {
  pCmdUI->Enable(!IsCineRunning() && !IsFrameMinimized());
}

void CMMviewMosaic::OnUpdateMagnifier(CCmdUI *pCmdUI) {
  pCmdUI->Enable(!(m_hWnd && IsIconic()) && !IsCineRunning());
  pCmdUI->SetCheck(HasMagnifier() != 0);
}

void CMMviewMosaic::OnSeriesStoredWindows(UINT nID) {
  ToggleSeriesStoredWindows(nID == ID_MM_STORE_SERIES_WINDOWS ? 1 : 0);
}

void CMMviewMosaic::OnStoredWindow() {
  // The stack mode shows one tile of its own; else the current one.
  CIrc *tile = nullptr;
  const bool stacking = m_dispMode && m_dispMode->IsActive() &&
                        m_dispMode->GetActionIndex() == CMMdispMode::FindName("MM_DISPMODE_STACK");
  // In stack mode the active tile of the layout may differ from the current one, and the current
  // tile is the fallback when the layout has none.
  if (stacking && m_layout) tile = m_layout->GetActiveIrc();
  if (!tile) tile = GetCurrentTile();
  if (!tile) return;
  ToggleStoredWindow(tile);
  if (stacking) {
    UpdateDisplay(0);
    if (m_hWnd) UpdateWindow();
  }
}

void CMMviewMosaic::OnReservedOperation(UINT) {
  // Operations the application's own view may fill; nothing here.
}

// ---- records --------------------------------------------------------------------------------

void CMMviewMosaic::OnUpdateMosaicState(CCmdUI *pCmdUI) {
  // The bars pass their records through the update mechanism as CCmdUI objects. An ordinary menu
  // update arrives here as well, and the cast then gives null and is ignored.
  auto *record = dynamic_cast<CMMmosaicNavState *>(pCmdUI);
  if (!record) return;
  int32_t column = -1, row = -1;
  if (m_grid) m_grid->GetCursor(nullptr, nullptr, &column, &row);
  const CMMlayoutPattern *pattern = m_layout ? m_layout->GetLayoutPattern() : nullptr;
  // Counts and tile of 0 stand for "not known", and ApplyMosaicState skips them when the record is
  // handed to another view.
  record->Set(this, column, row, m_layout ? m_layout->GetActiveTile() : 0,
              pattern ? pattern->GetColumns() : 0, pattern ? pattern->GetRows() : 0);
  record->Enable(isIdle());
}

void CMMviewMosaic::GetNavigationState(MMnavigationPairs *pairs) {
  if (!pairs) return;
  *pairs = MMnavigationPairs{};
  if (!m_grid) return;
  int32_t columnKey = -1, rowKey = 0, k = 0, j = 0;
  POSITION column = nullptr;
  m_grid->GetLayout(&columnKey, &rowKey);
  m_grid->GetCursor(&column, nullptr, &k, &j);
  // The row count is that of the cursor's own column, since columns may differ in length. Without
  // a cursor column it is 0, and the indices are raised to 0 before they become positions.
  const auto *tiles = column ? static_cast<CMMircList *>(m_grid->GetAt(column)) : nullptr;
  *pairs = MMnavigationPairsFor(columnKey, rowKey, std::max(k, 0), int32_t(m_grid->GetCount()),
                                std::max(j, 0), tiles ? int32_t(tiles->GetCount()) : 0);
}

// The counterpart of GetNavigationState: it decodes the positions with the grid's present keys. It
// scrolls but does not repaint, so the caller has to update the display, as ApplyNavigation does.
void CMMviewMosaic::MoveToNavigationState(int32_t first, int32_t second) {
  if (!m_grid) return;
  int32_t columnKey = -1, rowKey = 0, column = 0, row = 0;
  m_grid->GetLayout(&columnKey, &rowKey);
  m_grid->GetCursor(nullptr, nullptr, &column, &row);
  column = std::max(column, 0);
  if (!MMnavigationTarget(columnKey, rowKey, first, second, &column, &row)) return;
  ShowImagesAt(column, row, FALSE);
}

void CMMviewMosaic::OnUpdateNavigation(CCmdUI *pCmdUI) {
  auto *record = dynamic_cast<CMMnavigationRecord *>(pCmdUI);
  // Without a grid the record is left as the bar handed it over, including its enabled state.
  if (!record || !m_grid) return;
  MMnavigationPairs pairs;
  GetNavigationState(&pairs);
  record->m_firstPosition = pairs.first;
  record->m_firstCount = pairs.firstCount;
  record->m_secondPosition = pairs.second;
  record->m_secondCount = pairs.secondCount;
  m_grid->GetLayout(&record->m_columnKey, &record->m_rowKey);
  record->m_view = this;
  record->Enable(isIdle());
}

void CMMviewMosaic::OnUpdateWindowLevelBar(CCmdUI *pCmdUI) {
  auto *record = dynamic_cast<CMMwlBarRecord *>(pCmdUI);
  if (!record || !m_layout || !m_grid) return;
  CIrc *tile = GetCurrentTile();
  // While cine runs the tile changes with each step, so the bar is disabled and the refresh bit is
  // kept for the first update after it stops.
  if (IsCineRunning() || !tile || !tile->GetLutSet()) {
    record->Enable(FALSE);
    return;
  }
  // The request is passed on once and then cleared, so one command leads to one refresh of the
  // bar.
  record->m_refresh = (m_contrastRefresh & RefreshWindowBar) != 0;
  m_contrastRefresh &= uint8_t(~RefreshWindowBar);
  const BOOL separate = m_grid->IsLinked();
  // The record keeps what the bar last showed, and its fields are written only when the frame, the
  // window/level state or the separate flag differs, or a refresh was asked for. Update handlers
  // run often, and this keeps an idle pass cheap.
  if (tile->GetFrame() != record->m_frame || tile->GetWindowLevel() != record->m_state ||
      separate != record->m_separateStates || record->m_refresh) {
    record->m_view = this;
    record->m_frame = tile->GetFrame();
    record->m_state = tile->GetWindowLevel();
    record->m_separateStates = separate;
  }
  record->Enable(!IsFrameMinimized());
}

void CMMviewMosaic::OnUpdateLutCorrectionBar(CCmdUI *pCmdUI) {
  auto *record = dynamic_cast<CMMlutBarRecord *>(pCmdUI);
  CIrc *tile = GetCurrentTile();
  CMMframe *frame = tile ? tile->GetFrame() : nullptr;
  if (!record || !m_layout || !m_grid || !tile || !frame) return;
  if (IsCineRunning() || !tile->GetLutSet()) {
    record->Enable(FALSE);
    return;
  }
  CMMlutCorrection *correction = tile->GetLutCorrection();
  // first means that the bar shows another view, state or correction, or that a refresh is
  // pending. second covers a new frame under the same correction; it counts only if the bar
  // requested it and the image uses one LUT throughout.
  const bool first = record->m_view != this || record->m_state != tile->GetWindowLevel() ||
                     record->m_correction != correction ||
                     (m_contrastRefresh & RefreshCorrectionBar) != 0;
  CMMimage *image = tile->GetImage();
  const bool sameLut = image && image->GetSameLut();
  const bool second = record->m_request && sameLut &&
                      ((record->m_frame != frame && m_grid->IsLinked()) ||
                       (m_contrastRefresh & RefreshCorrectionFrame) != 0);
  // Both bits are cleared whether or not they led to a change. The returns above leave them set,
  // so a request made during cine is not lost.
  m_contrastRefresh &= uint8_t(~(RefreshCorrectionBar | RefreshCorrectionFrame));
  if (first || second || record->m_wantHistogram || record->m_showHistogram) {
    record->m_view = this;
    record->m_frame = frame;
    record->m_palette = tile->GetPalette();
    record->m_displayDepth = m_layout->GetBitsPerPixel();
    record->m_correction = correction;
    record->m_state = tile->GetWindowLevel();
    record->m_changed = first || record->m_request;
  } else {
    record->m_changed = FALSE;
  }
  // A request from the registered message or from the bar itself is served once. The limits come
  // from the window/level state's data range; without a state they stay 0 and 0, which yields an
  // empty histogram.
  if (m_histogramRequested || record->m_wantHistogram) {
    m_histogramRequested = FALSE;
    float low = 0, high = 0;
    if (CMMwindowLevel *state = tile->GetWindowLevel()) state->GetDataRange(low, high);
    MMframeHistogram(frame, tile->GetLutOption(), low, high, &record->m_histogram);
  }
  record->Enable(!IsFrameMinimized());
}

// ---- registered messages ----------------------------------------------------------------------

LRESULT CMMviewMosaic::OnViewSetInfo(WPARAM wParam, LPARAM lParam) {
  CIrc *tile = GetCurrentTile();
  MMviewSync request;
  request.kind = kMMsyncWindowLevel;
  request.family = kMMfamilyLevel;
  // The value that wParam holds selects what was changed by the bar. For the window and the
  // correction the tile already has its new values, so this view redraws and passes the tile's
  // state on to the others. Unknown values are ignored.
  switch (wParam) {
    case kMMsetInfoWindowLevel:
      Refresh();
      request.what = kMMsyncWLState;
      request.state = tile ? tile->GetWindowLevel() : nullptr;
      MMviewSynchronise(this, request);
      break;
    case kMMsetInfoLutSet:
      Redraw(1);
      Refresh();
      request.what = kMMsyncWLCorrection;
      request.correction = tile ? tile->GetLutCorrection() : nullptr;
      MMviewSynchronise(this, request);
      break;
    case kMMsetInfoLutCorrection:
      // The histogram request: answered at the bar's next update.
      m_histogramRequested = TRUE;
      break;
    case kMMsetInfoLinkedTiles:
      SetLinkedTiles(lParam != 0);
      break;
    case kMMsetInfoPseudoColor:
      SetLutIndexNotify(int32_t(lParam));
      break;
    default:
      break;
  }
  return 0;
}

int32_t CMMviewMosaic::ApplyMosaicState(const CMMmosaicNavState *record) {
  // Brings this view to another view's state in three independent steps: layout, position, active
  // tile. Each is skipped when the record leaves it out (count or tile 0, row negative) or when
  // the view already agrees, so two views that follow each other come to rest.
  if (!record || !m_layout) return 0;
  CMMwaitCursor wait;
  bool changed = false;
  const CMMlayoutPattern *pattern = m_layout->GetLayoutPattern();
  const int32_t columns = pattern ? pattern->GetColumns() : 0;
  const int32_t rows = pattern ? pattern->GetRows() : 0;
  if ((record->m_rows > 0 && record->m_rows != rows) ||
      (record->m_columns > 0 && record->m_columns != columns)) {
    SetLayout(record->m_columns, record->m_rows);
    m_layout->InvalidateBackground();
    changed = true;
  }
  if (record->m_row >= 0 && m_grid) {
    int32_t column = -1, row = -1;
    m_grid->GetCursor(nullptr, nullptr, &column, &row);
    if (record->m_column != column || record->m_row != row) {
      ShowImagesAt(record->m_column, record->m_row, FALSE);
      NotifyDisplayChanged();
      changed = true;
    }
  }
  if (record->m_tile > 0 && record->m_tile != m_layout->GetActiveTile()) {
    m_layout->SetActiveTile(record->m_tile);
    // If the active tile is the sole difference, the images stay as they are and an invalidation
    // is enough. After a layout or position change the full update below is needed anyway.
    if (!changed) {
      if (m_hWnd) Invalidate(FALSE);
      return 1;
    }
  }
  if (changed) {
    m_layout->InvalidateBackground();
    UpdateDisplay(0);
    SetDisplayChanged(TRUE);
    if (m_hWnd) Invalidate(FALSE);
  }
  return changed ? 1 : 0;
}

LRESULT CMMviewMosaic::OnMosaicMessage(WPARAM, LPARAM lParam) {
  // lParam carries a pointer, so the record must belong to this process and stay alive during the
  // call. The message therefore has to be sent, not posted with a temporary.
  ApplyMosaicState(reinterpret_cast<const CMMmosaicNavState *>(lParam));
  return 0;
}

int32_t CMMviewMosaic::ApplyNavigation(const CMMnavigationRecord *record) {
  // Moves to the bar's positions first and changes the sort keys second, because the positions are
  // decoded with the keys the grid has at that moment. The result is 1 even when nothing had to
  // change; 0 means that record, grid or layout is missing.
  if (!record || !m_grid || !m_layout) return 0;
  CMMwaitCursor wait;
  bool changed = false;
  MMnavigationPairs own;
  GetNavigationState(&own);
  if (record->m_firstPosition != own.first || record->m_secondPosition != own.second) {
    MoveToNavigationState(record->m_firstPosition, record->m_secondPosition);
    changed = true;
  }
  int32_t columnKey = -1, rowKey = 0;
  m_grid->GetLayout(&columnKey, &rowKey);
  int32_t select = 0;
  if (record->m_columnKey != columnKey || record->m_rowKey != rowKey) {
    // The current tile keeps its place on the screen where the new
    // arrangement allows.
    const int32_t t = std::max(m_layout->GetActiveTile(), 1);
    // The tile is remembered before the grid is rearranged, since its indices are different
    // afterwards. It is looked up again by pointer below, and an unknown tile falls back to column
    // 0, row 0.
    CIrc *kept = GetCurrentTile();
    int32_t unused = 0;
    m_grid->SetLayout(record->m_columnKey, record->m_rowKey, &unused);
    int32_t c = 0, k = 0;
    m_grid->FindTileIndices(kept, &c, &k);
    c = std::max(c, 0);
    k = std::max(k, 0);
    const int32_t n = m_layout->GetTileCount();
    // n tiles are visible, so e is the last start row that still fills the screen: 20 tiles in a
    // 4-tile layout give 16. With fewer tiles than places it is 0.
    const int32_t e = std::max(0, firstColumnCount(m_grid) - n);
    // f is the start row that puts tile k back on place t: k = 5 and t = 2 give 4. A start below 0
    // or beyond e is clamped and the selection moves with the tile. With k = 1 and t = 4 the start
    // is 0 and place 2 is selected; with k = 18, t = 1 and e = 16 it is place 3.
    int32_t f = k - t + 1;
    select = t;
    if (f < 0) {
      select = k + 1;
      f = 0;
    } else if (f > e) {
      select = k - e + 1;
      f = e;
    }
    ShowImagesAt(c, f, FALSE);
    changed = true;
  } else if (!changed) {
    return 1;
  }
  SetDisplayChanged(TRUE);
  UpdateDisplay(0);
  if (m_hWnd) Invalidate(TRUE);
  // The selection waits until the new tiles are in the layout, because the index refers to places
  // on the screen. It stays 0, and is skipped, when just the position was changed.
  if (select > 0) SetCurrentTile(select);
  return 1;
}

LRESULT CMMviewMosaic::OnNavigate(WPARAM, LPARAM lParam) {
  ApplyNavigation(reinterpret_cast<const CMMnavigationRecord *>(lParam));
  return 0;
}
