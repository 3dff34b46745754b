// What the mosaic view's commands share with the synchronisers, the bars
// and the tests: the one place where a command hands a change to the other
// viewer windows, the navigation arithmetic of the grid keys, and the main
// frame's operations the commands call. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "viewer/interact/MMbarRecords.h"
#include "viewer/interact/MMcmdUI.h"
#include "viewer/interact/MMmagnifier.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMresIds.h"
#include "viewer/views/MMviewIds.h"

class CIrc;
class CMMframe;
class CMMlutCorrection;
class CMMmosaicNavState;
class CMMviewMosaic;
class CMMwindowLevel;

// A change the other views should mirror, as a command hands it on.
enum MMsyncKind : int32_t {
  kMMsyncMosaic,         // "MOSAIC_SYNCHRO": value the move code, mosaic the record
  kMMsyncStack,          // "STACK_SYNCHRO": tile and its index
  kMMsyncWindowLevel,    // "WL_SYNCHRO": what, and value or state or correction
  kMMsyncCommand,        // "CMD_SYNCHRO": value the command id
  kMMsyncInterpolation,  // "INTERPOLATION_SYNCHRO": value the dialog's code
};
// What a window/level synchroniser carries.
enum MMsyncWindowLevel : int32_t {
  kMMsyncWLInverse = 1,    // toggle the inverse display
  kMMsyncWLFullRange = 2,  // window to the full data range
  kMMsyncWLState,          // state: copy this window/level
  kMMsyncWLCorrection,     // correction: copy this LUT correction
  kMMsyncWLLutIndex,       // value: pseudo-colour LUT index
};
// Synchroniser families.
enum : int32_t { kMMfamilyMosaic = 0, kMMfamilyCine = 1, kMMfamilyLevel = 2 };

struct MMviewSync {
  MMsyncKind kind = kMMsyncCommand;
  int32_t family = kMMfamilyMosaic;
  int32_t what = 0;  // MMsyncWindowLevel for kMMsyncWindowLevel
  int32_t value = 0;
  CMMwindowLevel *state = nullptr;
  CMMlutCorrection *correction = nullptr;
  const CMMmosaicNavState *mosaic = nullptr;
  CIrc *tile = nullptr;
  int32_t tileIndex = 0;
};

// The synchronisers behind the commands: broadcast makes, fills and runs
// the synchroniser of a request; stackSyncOn says whether stepping is
// synchronised by slice position. Without hooks nothing is broadcast.
struct MMviewSyncHooks {
  void (*broadcast)(CMMviewMosaic *view, const MMviewSync &request) = nullptr;
  bool (*stackSyncOn)() = nullptr;
};
// Installs hooks (not owned; null removes them).
void MMsetViewSyncHooks(const MMviewSyncHooks *hooks);
// The one call site: hands request to the installed hooks.
void MMviewSynchronise(CMMviewMosaic *view, const MMviewSync &request);

// The navigation bar's (position, count) pairs, 1-based.
struct MMnavigationPairs {
  int32_t first = 1;
  int32_t firstCount = 1;
  int32_t second = 1;
  int32_t secondCount = 1;
};
// The pairs of a grid cursor in column k (0-based) of K columns at row j of
// a column of J tiles, under the grid's keys.
MMnavigationPairs MMnavigationPairsFor(int32_t columnKey, int32_t rowKey, int32_t k, int32_t K,
                                       int32_t j, int32_t J);
// Where positions (first, second) lead: the grid indices to show from.
// *column is left as it is when the keys move the row only; false when the
// keys move nothing.
bool MMnavigationTarget(int32_t columnKey, int32_t rowKey, int32_t first, int32_t second,
                        int32_t *column, int32_t *row);
// The keys with the sort direction reversed (rows, else columns); false
// when neither can be reversed or the row key is 6.
bool MMreverseSortKeys(int32_t *columnKey, int32_t *rowKey);

// Histogram of the bars: at most this many bins.
constexpr int32_t kMMhistogramBins = 1024;
// Counts of values (count of them) over [low, high]: min(1024, integers in
// the range) bins when the range holds integers, else 1024; values outside
// are left out. Empty for a range that is not finite or not increasing.
void MMhistogram(const double *values, int64_t count, double low, double high,
                 std::vector<float> *out);

// The main frame's operations the commands call; the application's main
// frame installs its own.
class MMviewCommandHost {
 public:
  virtual ~MMviewCommandHost() = default;
  // The grid-size picker for view (command 38160).
  virtual void ShowLayoutPickerForView(CMMviewMosaic *view) { (void)view; }
  virtual void ShowDrawingBar() {}
  // The size-mode button shows zoom mode mode.
  virtual void SetSizeModeButtonIcon(int32_t mode) { (void)mode; }
  // String stringId on the status bar (the caller beeps).
  virtual void ShowStatusMessage(UINT stringId) { (void)stringId; }
};
// Installs host (not owned; null restores the default that does nothing).
void MMsetViewCommandHost(MMviewCommandHost *host);
MMviewCommandHost *MMgetViewCommandHost();
// String stringId on the status bar, with the status beep.
void MMviewStatusMessage(UINT stringId);

// The histogram of frame's pixels in the modality units of a LUT option
// over [low, high], as MMhistogram; false (out empty) without pixels, for
// colour pixels or without a linear rescale.
bool MMframeHistogram(CMMframe *frame, int32_t lutOption, double low, double high,
                      std::vector<float> *out);

// The command entries of the mosaic view's message map.
#define MM_VIEW_MOSAIC_COMMAND_MAP                                                                 \
  ON_COMMAND_RANGE(ID_MM_LAYOUT_2X1, ID_MM_LAYOUT_2X1, &CMMviewMosaic::OnLayoutCommand)            \
  ON_COMMAND_RANGE(ID_MM_LAYOUT_2X4, ID_MM_LAYOUT_MORE, &CMMviewMosaic::OnLayoutCommand)           \
  ON_COMMAND_RANGE(ID_MM_LAYOUT_1X4, ID_MM_LAYOUT_1X4, &CMMviewMosaic::OnLayoutCommand)            \
  ON_COMMAND_RANGE(ID_MM_LAYOUT_1X1, ID_MM_LAYOUT_FEWER, &CMMviewMosaic::OnLayoutCommand)          \
  ON_UPDATE_COMMAND_UI(ID_MM_LAYOUT_2X1, &CMMviewMosaic::OnUpdateLayoutCommand)                    \
  ON_UPDATE_COMMAND_UI_RANGE(ID_MM_LAYOUT_2X4, ID_MM_LAYOUT_MORE,                                  \
                             &CMMviewMosaic::OnUpdateLayoutCommand)                                \
  ON_UPDATE_COMMAND_UI(ID_MM_LAYOUT_1X4, &CMMviewMosaic::OnUpdateLayoutCommand)                    \
  ON_UPDATE_COMMAND_UI_RANGE(ID_MM_LAYOUT_1X1, ID_MM_LAYOUT_FEWER,                                 \
                             &CMMviewMosaic::OnUpdateLayoutCommand)                                \
  ON_COMMAND(ID_MM_LAYOUT_PICKER, &CMMviewMosaic::OnLayoutPicker)                                  \
  ON_UPDATE_COMMAND_UI(ID_MM_LAYOUT_PICKER, &CMMviewMosaic::OnUpdateLayoutPicker)                  \
  ON_COMMAND_RANGE(ID_MM_IMAGE_NEXT, ID_MM_IMAGE_PREV, &CMMviewMosaic::OnStepCommand)              \
  ON_COMMAND_RANGE(ID_MM_PAGE_PREV, ID_MM_PAGE_PREV, &CMMviewMosaic::OnStepCommand)                \
  ON_COMMAND(ID_MM_WINDOW_RESET, &CMMviewMosaic::OnResetWindow)                                    \
  ON_UPDATE_COMMAND_UI(ID_MM_WINDOW_RESET, &CMMviewMosaic::OnUpdateResetWindow)                    \
  ON_COMMAND(ID_MM_INVERSE, &CMMviewMosaic::OnInverse)                                             \
  ON_UPDATE_COMMAND_UI(ID_MM_INVERSE, &CMMviewMosaic::OnUpdateInverse)                             \
  ON_COMMAND(ID_MM_GREYSCALE, &CMMviewMosaic::OnGreyscale)                                         \
  ON_UPDATE_COMMAND_UI(ID_MM_GREYSCALE, &CMMviewMosaic::OnUpdateGreyscale)                         \
  ON_COMMAND(ID_MM_SIDE_BAR, &CMMviewMosaic::OnSideBar)                                            \
  ON_UPDATE_COMMAND_UI(ID_MM_SIDE_BAR, &CMMviewMosaic::OnUpdateSideBar)                            \
  ON_COMMAND(ID_MM_INDEPENDENT_GEOMETRY, &CMMviewMosaic::OnIndependentGeometry)                    \
  ON_UPDATE_COMMAND_UI(ID_MM_INDEPENDENT_GEOMETRY, &CMMviewMosaic::OnUpdateIndependentGeometry)    \
  ON_COMMAND(ID_MM_SEPARATE_WINDOWS, &CMMviewMosaic::OnSeparateWindows)                            \
  ON_UPDATE_COMMAND_UI(ID_MM_SEPARATE_WINDOWS, &CMMviewMosaic::OnUpdateSeparateWindows)            \
  ON_COMMAND(ID_MM_SORT_DIRECTION, &CMMviewMosaic::OnSortDirection)                                \
  ON_UPDATE_COMMAND_UI(ID_MM_SORT_DIRECTION, &CMMviewMosaic::OnUpdateSortDirection)                \
  ON_COMMAND_RANGE(ID_MM_UNIT_3, ID_MM_UNIT_5, &CMMviewMosaic::OnValueUnit)                        \
  ON_COMMAND_RANGE(ID_MM_UNIT_6, ID_MM_UNIT_6, &CMMviewMosaic::OnValueUnit)                        \
  ON_COMMAND(ID_MM_SIZE_MODE, &CMMviewMosaic::OnSizeMode)                                          \
  ON_UPDATE_COMMAND_UI(ID_MM_SIZE_MODE, &CMMviewMosaic::OnUpdateSizeMode)                          \
  ON_COMMAND(ID_MM_INTERPOLATION, &CMMviewMosaic::OnInterpolation)                                 \
  ON_UPDATE_COMMAND_UI(ID_MM_INTERPOLATION, &CMMviewMosaic::OnUpdateMinimizedOnly)                 \
  ON_COMMAND_RANGE(ID_MM_ORIENT_MIRROR_1, ID_MM_ORIENT_IDENTITY, &CMMviewMosaic::OnOrientation)    \
  ON_UPDATE_COMMAND_UI_RANGE(ID_MM_ORIENT_MIRROR_1, ID_MM_ORIENT_IDENTITY,                         \
                             &CMMviewMosaic::OnUpdateOrientation)                                  \
  ON_COMMAND_RANGE(ID_MM_DRAW_TEXT, ID_MM_DRAW_ARROW, &CMMviewMosaic::OnDrawingTool)               \
  ON_UPDATE_COMMAND_UI_RANGE(ID_MM_DRAW_TEXT, ID_MM_DRAW_ARROW,                                    \
                             &CMMviewMosaic::OnUpdateDrawingTool)                                  \
  ON_COMMAND_RANGE(ID_MM_DRAW_FREELINE, ID_MM_DRAW_FREELINE, &CMMviewMosaic::OnDrawingTool)        \
  ON_UPDATE_COMMAND_UI(ID_MM_DRAW_FREELINE, &CMMviewMosaic::OnUpdateDrawingTool)                   \
  ON_COMMAND_RANGE(ID_MM_DRAW_POLYLINE, ID_MM_DRAW_POLYLINE, &CMMviewMosaic::OnDrawingTool)        \
  ON_UPDATE_COMMAND_UI(ID_MM_DRAW_POLYLINE, &CMMviewMosaic::OnUpdateDrawingTool)                   \
  ON_COMMAND_RANGE(ID_MM_MEASURE_LINE, ID_MM_MEASURE_POINT, &CMMviewMosaic::OnMeasurement)         \
  ON_UPDATE_COMMAND_UI_RANGE(ID_MM_MEASURE_LINE, ID_MM_MEASURE_POINT,                              \
                             &CMMviewMosaic::OnUpdateMeasurement)                                  \
  ON_COMMAND_RANGE(ID_MM_MEASURE_PARALLEL, ID_MM_MEASURE_PARALLEL, &CMMviewMosaic::OnMeasurement)  \
  ON_UPDATE_COMMAND_UI(ID_MM_MEASURE_PARALLEL, &CMMviewMosaic::OnUpdateMeasurement)                \
  ON_COMMAND_RANGE(ID_MM_MEASURE_LINE_ANGLE, ID_MM_MEASURE_LINE_ANGLE,                             \
                   &CMMviewMosaic::OnMeasurement)                                                  \
  ON_UPDATE_COMMAND_UI(ID_MM_MEASURE_LINE_ANGLE, &CMMviewMosaic::OnUpdateMeasurement)              \
  ON_COMMAND_RANGE(ID_MM_MEASURE_POLYLINE, ID_MM_MEASURE_POLYLINE, &CMMviewMosaic::OnMeasurement)  \
  ON_UPDATE_COMMAND_UI(ID_MM_MEASURE_POLYLINE, &CMMviewMosaic::OnUpdateMeasurement)                \
  ON_COMMAND(ID_MM_ANNOTATION_MODE, &CMMviewMosaic::OnAnnotationMode)                              \
  ON_UPDATE_COMMAND_UI(ID_MM_ANNOTATION_MODE, &CMMviewMosaic::OnUpdateAnnotationMode)              \
  ON_COMMAND(ID_MM_CREATE_FOR_ALL, &CMMviewMosaic::OnCreateForAllImages)                           \
  ON_UPDATE_COMMAND_UI(ID_MM_CREATE_FOR_ALL, &CMMviewMosaic::OnUpdateCreateForAllImages)           \
  ON_COMMAND(ID_MM_DELETE_SHAPES, &CMMviewMosaic::OnDeleteShapes)                                  \
  ON_UPDATE_COMMAND_UI(ID_MM_DELETE_SHAPES, &CMMviewMosaic::OnUpdateHasManager)                    \
  ON_COMMAND(ID_MM_REMOVE_ALL_SHAPES, &CMMviewMosaic::OnRemoveAllShapes)                           \
  ON_UPDATE_COMMAND_UI(ID_MM_REMOVE_ALL_SHAPES, &CMMviewMosaic::OnUpdateHasManager)                \
  ON_COMMAND_RANGE(ID_MM_APPLY_COLOUR, ID_MM_APPLY_COLOUR, &CMMviewMosaic::OnApplyToSelection)     \
  ON_COMMAND_RANGE(ID_MM_APPLY_TEXT_SIZE, ID_MM_APPLY_TEXT_SIZE,                                   \
                   &CMMviewMosaic::OnApplyToSelection)                                             \
  ON_COMMAND_RANGE(ID_MM_APPLY_ARROW_STYLE, ID_MM_APPLY_ARROW_STYLE,                               \
                   &CMMviewMosaic::OnApplyToSelection)                                             \
  ON_COMMAND_RANGE(ID_MM_APPLY_LINE_WIDTH, ID_MM_APPLY_LINE_WIDTH,                                 \
                   &CMMviewMosaic::OnApplyToSelection)                                             \
  ON_UPDATE_COMMAND_UI(ID_MM_APPLY_COLOUR, &CMMviewMosaic::OnUpdateEnabled)                        \
  ON_UPDATE_COMMAND_UI(ID_MM_APPLY_TEXT_SIZE, &CMMviewMosaic::OnUpdateEnabled)                     \
  ON_UPDATE_COMMAND_UI(ID_MM_APPLY_ARROW_STYLE, &CMMviewMosaic::OnUpdateEnabled)                   \
  ON_UPDATE_COMMAND_UI(ID_MM_APPLY_LINE_WIDTH, &CMMviewMosaic::OnUpdateEnabled)                    \
  ON_COMMAND_RANGE(ID_MM_BRING_TO_FRONT, ID_MM_UNGROUP, &CMMviewMosaic::OnSelectionCommand)        \
  ON_UPDATE_COMMAND_UI_RANGE(ID_MM_BRING_TO_FRONT, ID_MM_UNGROUP,                                  \
                             &CMMviewMosaic::OnUpdateHasSelection)                                 \
  ON_COMMAND_RANGE(ID_MM_MIRROR_SHAPES_1, ID_MM_ROTATE_SHAPES_2,                                   \
                   &CMMviewMosaic::OnSelectionCommand)                                             \
  ON_UPDATE_COMMAND_UI_RANGE(ID_MM_MIRROR_SHAPES_1, ID_MM_ROTATE_SHAPES_2,                         \
                             &CMMviewMosaic::OnUpdateHasSelection)                                 \
  ON_COMMAND(ID_MM_REGION_STATISTICS, &CMMviewMosaic::OnRegionStatistics)                          \
  ON_UPDATE_COMMAND_UI(ID_MM_REGION_STATISTICS, &CMMviewMosaic::OnUpdateDisabled)                  \
  ON_COMMAND(ID_MM_EDIT_CUT, &CMMviewMosaic::OnNothing)                                            \
  ON_UPDATE_COMMAND_UI(ID_MM_EDIT_CUT, &CMMviewMosaic::OnUpdateHasSelection)                       \
  ON_COMMAND(ID_MM_EDIT_PASTE, &CMMviewMosaic::OnNothing)                                          \
  ON_UPDATE_COMMAND_UI(ID_MM_EDIT_PASTE, &CMMviewMosaic::OnUpdatePaste)                            \
  ON_COMMAND(ID_EDIT_COPY, &CMMviewMosaic::OnCopy)                                                 \
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CMMviewMosaic::OnUpdateCopy)                                 \
  ON_UPDATE_COMMAND_UI(ID_MM_MAGNIFIER_TOGGLE, &CMMviewMosaic::OnUpdateMagnifier)                  \
  ON_COMMAND_RANGE(ID_MM_STORE_SERIES_WINDOWS, ID_MM_CLEAR_SERIES_WINDOWS,                         \
                   &CMMviewMosaic::OnSeriesStoredWindows)                                          \
  ON_COMMAND(ID_MM_STORED_WINDOW, &CMMviewMosaic::OnStoredWindow)                                  \
  ON_COMMAND_RANGE(ID_MM_RESERVED_1, ID_MM_RESERVED_2, &CMMviewMosaic::OnReservedOperation)        \
  ON_UPDATE_COMMAND_UI_RANGE(ID_MM_RESERVED_1, ID_MM_RESERVED_2, &CMMviewMosaic::OnUpdateDisabled) \
  ON_COMMAND_RANGE(ID_MM_UNUSED_1, ID_MM_UNUSED_1, &CMMviewMosaic::OnNothingRange)                 \
  ON_COMMAND_RANGE(ID_MM_UNUSED_2, ID_MM_UNUSED_3, &CMMviewMosaic::OnNothingRange)                 \
  ON_COMMAND_RANGE(ID_MM_UNUSED_4, ID_MM_UNUSED_4, &CMMviewMosaic::OnNothingRange)                 \
  ON_COMMAND_RANGE(ID_MM_UNUSED_5, ID_MM_UNUSED_5, &CMMviewMosaic::OnNothingRange)                 \
  ON_UPDATE_COMMAND_UI(ID_MM_UNUSED_1, &CMMviewMosaic::OnUpdateDisabled)                           \
  ON_UPDATE_COMMAND_UI_RANGE(ID_MM_UNUSED_2, ID_MM_UNUSED_3, &CMMviewMosaic::OnUpdateDisabled)     \
  ON_UPDATE_COMMAND_UI(ID_MM_UNUSED_4, &CMMviewMosaic::OnUpdateDisabled)                           \
  ON_UPDATE_COMMAND_UI(ID_MM_UNUSED_5, &CMMviewMosaic::OnUpdateDisabled)                           \
  ON_UPDATE_COMMAND_UI(kMMcmdMosaicState, &CMMviewMosaic::OnUpdateMosaicState)                     \
  ON_UPDATE_COMMAND_UI(kMMcmdNavigation, &CMMviewMosaic::OnUpdateNavigation)                       \
  ON_UPDATE_COMMAND_UI(kMMcmdWindowLevelBar, &CMMviewMosaic::OnUpdateWindowLevelBar)               \
  ON_UPDATE_COMMAND_UI(kMMcmdLutCorrectionBar, &CMMviewMosaic::OnUpdateLutCorrectionBar)           \
  ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgViewSetInfo], &CMMviewMosaic::OnViewSetInfo)            \
  ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgViewMosaicCustomSet],                                   \
                        &CMMviewMosaic::OnViewMosaicCustomSet)                                     \
  ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgMosaic], &CMMviewMosaic::OnMosaicMessage)               \
  ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgNavigate], &CMMviewMosaic::OnNavigate)
