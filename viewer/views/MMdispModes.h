// The four display modes a drag over a view's current tile runs: drag
// window/level, paging a tile through its column (stack), interactive zoom
// and roaming (panning). While the button is held a mode renders only what
// it changes straight into the view's layout bitmap; on release it applies
// the final state in full quality and hands the change to the synchronised
// views.
//
// Ownership: a mode points at its view (not owned) and holds one reference
// on the current tile's image between OnButtonDown and Finish or Stop. The
// view owns the mode. The settings below are process-wide; the main frame
// reads and writes them. UI thread only.
#pragma once

#include <cstdint>

#include "viewer/interact/MMdispMode.h"

class CIrc;
class CMMimage;
class CMMircList;
class CMMwindowLevel;

// Cursors the modes show (group cursors of the viewer's resource library).
enum : int {
  kMMcursorWindowLevel = 6029,
  kMMcursorStack = 6293,
  kMMcursorZoom = 6001,
  kMMcursorRoaming = 6000,
};

// What a finished drag tells the other views. The synchronisation module
// installs the real one; without it nothing follows.
class CMMdispModeSync {
 public:
  virtual ~CMMdispModeSync() = default;
  // Stack synchronisation strict or free.
  virtual bool IsStackSynchronized() = 0;
  // "WL_SYNCHRO" of family 2 carrying state.
  virtual void WindowLevel(CMMview *source, CMMwindowLevel *state) = 0;
  // "STACK_SYNCHRO" (tile, layout tile index, relayout, rendering value,
  // list index of the tile).
  virtual void Stack(CMMview *source, CIrc *tile, int32_t tileIndex, int32_t relayout,
                     int32_t renderValue, int32_t listIndex) = 0;
  // "ROAMZOOM_SYNCHRO" carrying the tile's visible image rectangle.
  virtual void RoamZoom(CMMview *source, const RECT &visible) = 0;
};
// Not owned; null: nothing follows.
void MMsetDispModeSync(CMMdispModeSync *sync);
CMMdispModeSync *MMgetDispModeSync(void);

// What the window/level mode hands the view's DrawModeFeedback.
struct MMwindowLevelFeedback {
  double center = 0;
  double width = 0;
  double min = 0;
  double max = 0;
  int32_t display = 0;  // flag bit 3 clear
};

// What the zoom and stack modes hand the view's DrawModeFeedback.
struct MMtileFeedback {
  CIrc *tile = nullptr;  // the tile being zoomed or the paged one (null: none yet)
  double zoom = 1.0;
  int32_t listIndex = 0;  // the stack's list index (image number - 1)
};

// State the modes share: view, activity, start and last points, the image
// reference, the capture and the cursor.
class CMMdragMode : public CMMdispMode {
 public:
  explicit CMMdragMode(CMMview *view) : m_view(view) {}
  ~CMMdragMode() override;
  int IsActive() override { return m_active; }
  CMMview *GetView() const { return m_view; }

 protected:
  // Start bookkeeping common to all modes; false without a view.
  bool begin(CPoint point, int cursor, bool takeImage, bool announce);
  // Inactive, capture released.
  void end();
  void releaseImage();
  bool hasWindow() const;
  // Steps for a move: the ratio rule of stack and zoom (the weaker axis
  // ignored, near-diagonal moves ignored), rounded half up.
  int32_t computeSteps(CPoint point, double pixelsPerStep);
  void resetAnchor(CPoint point);

  CMMview *m_view;
  int m_active = 0;
  CPoint m_start{0, 0};
  CPoint m_last{0, 0};
  int64_t m_ignoredX = 0;
  int64_t m_ignoredY = 0;
  CMMimage *m_image = nullptr;  // one reference while active
};

class CMMdispModeDWL : public CMMdragMode {
 public:
  // Flag byte bits.
  enum : uint8_t {
    FlagSwapAxes = 1,        // horizontal drives the width, vertical the centre
    FlagHorizontalPlus = 2,  // horizontal sign +1
    FlagVerticalPlus = 4,    // vertical sign +1
    FlagNoDisplay = 8,       // clear: the feedback record's display flag
    FlagFullQuality = 16,    // render interpolated while dragging
    FlagRegion = 32,         // render a square around the start point only
    FlagSingleTile = 64,     // report a single-tile preview
  };
  static constexpr uint8_t kDefaultFlags = 30;
  static constexpr int32_t kDefaultSize = 256;
  static constexpr int32_t kMaxSize = 1024;

  explicit CMMdispModeDWL(CMMview *view) : CMMdragMode(view) {}
  ~CMMdispModeDWL() override;
  int OnButtonDown(CPoint point) override;
  int OnMouseMove(CPoint point) override;
  int Finish(CPoint point) override;
  int Stop() override;
  int GetDragFlag() override;
  int GetName() override;
  int GetActionIndex() override;
  void DrawOverlay(CDC *dc, const RECT *rect, CPalette *palette) override;

  // Sets the tile's window and renders; 0 without layout, tile or state.
  int SetWindow(double min, double max, int fast, int regionOnly, int singleTile);
  CIrc *GetTile();
  void SetSingleTile(int on) { m_singleTile = on; }
  int GetSingleTile() const { return m_singleTile; }
  double GetCurrentCenter() const { return m_center; }
  double GetCurrentWidth() const { return m_width; }

  // Process-wide settings: "WL" "flags", "size value" (256..1024, else
  // 256), "mouse acceleration" (1..7, else 4).
  static void SetFlags(uint8_t flags);
  static uint8_t GetFlags();
  static void SetSizeValue(int32_t size);
  static int32_t GetSizeValue();
  static void SetAcceleration(int32_t acceleration);
  static int32_t GetAcceleration();

 private:
  // The window of (centre, width) kept inside the data by five value steps.
  void windowOf(double center, double width, double &min, double &max);

  int m_singleTile = 0;
  CIrc *m_tile = nullptr;
  double m_width = 0, m_center = 0;
  double m_startWidth = 0, m_startCenter = 0;
  double m_unit = 1;  // value per pixel
  double m_min = 0, m_max = 0;
};

class CMMdispModeStack : public CMMdragMode {
 public:
  explicit CMMdispModeStack(CMMview *view) : CMMdragMode(view) {}
  ~CMMdispModeStack() override;
  int OnButtonDown(CPoint point) override;
  int OnMouseMove(CPoint point) override;
  int Finish(CPoint point) override;
  int Stop() override;
  int GetDragFlag() override;
  int GetName() override;
  int GetActionIndex() override;
  void DrawOverlay(CDC *dc, const RECT *rect, CPalette *palette) override;

  CIrc *GetPagedTile() const { return m_paged; }
  int32_t GetCurrentIndex() const { return m_index; }
  int32_t ComputeSteps(CPoint point, int32_t pixelsPerStep);
  int32_t ClampUpper(int32_t delta, CPoint point);
  int32_t ClampLower(int32_t delta, CPoint point);

  // "Stack Navigation": "flags" (full quality), "mouse acceleration".
  static void SetFlags(int32_t on);
  static int32_t GetFlags();
  static void SetAcceleration(int32_t acceleration);
  static int32_t GetAcceleration();

 private:
  void reanchor(int32_t index, CPoint point);
  void takeOver(bool synchronize);

  CMMircList *m_list = nullptr;  // the current grid column, not owned
  POSITION m_position = nullptr;
  int32_t m_activeTile = 0;
  int32_t m_index = 0;
  int32_t m_startIndex = 0;
  CIrc *m_paged = nullptr;
  CIrc *m_startTile = nullptr;
};

class CMMdispModeZoom : public CMMdragMode {
 public:
  explicit CMMdispModeZoom(CMMview *view) : CMMdragMode(view) {}
  ~CMMdispModeZoom() override;
  int OnButtonDown(CPoint point) override;
  int OnMouseMove(CPoint point) override;
  int Finish(CPoint point) override;
  int Stop() override;
  int GetDragFlag() override;
  int GetName() override;
  int GetActionIndex() override;
  void DrawOverlay(CDC *dc, const RECT *rect, CPalette *palette) override;

  int32_t ComputeSteps(CPoint point, double pixelsPerStep) {
    return computeSteps(point, pixelsPerStep);
  }
  void InvalidateTileRect(const RECT &rect);
  CIrc *GetTile();
  double GetZoom() const { return m_zoom; }

  // "Zoom": "flags" (full quality), "mouse acceleration".
  static void SetFlags(int32_t on);
  static int32_t GetFlags();
  static void SetAcceleration(int32_t acceleration);
  static int32_t GetAcceleration();

 private:
  int32_t m_activeTile = 0;
  double m_zoom = 1, m_startZoom = 1, m_lastZoom = 1;
  POINT m_startOrigin{0, 0};
  POINT m_startPan{0, 0};
  POINT m_anchor{0, 0};
  RECT m_region{0, 0, 0, 0};
  CIrc *m_tile = nullptr;
};

class CMMdispModeRoaming : public CMMdragMode {
 public:
  explicit CMMdispModeRoaming(CMMview *view) : CMMdragMode(view) {}
  ~CMMdispModeRoaming() override;
  int OnButtonDown(CPoint point) override;
  int OnMouseMove(CPoint point) override;
  int Finish(CPoint point) override;
  int Stop() override;
  int GetDragFlag() override;
  int GetName() override;
  int GetActionIndex() override;
  void DrawOverlay(CDC *, const RECT *, CPalette *) override {}

  CIrc *GetTile();

  // "Roaming": "flags" (full quality).
  static void SetFlags(int32_t on);
  static int32_t GetFlags();

 private:
  int32_t m_activeTile = 0;
  POINT m_startPan{0, 0};
  RECT m_region{0, 0, 0, 0};
  CIrc *m_tile = nullptr;
};

// Renders a tile moved or zoomed in its layout slot and invalidates the
// union of the old and the new region (zoom and roaming).
void MMrenderDraggedTile(CMMview *view, CIrc *tile, int32_t index, RECT *region, int32_t fast);

// Registers the four modes' makers with the display-mode factory (viewer
// start-up).
bool MMregisterDispModes(void);
// The settings back to their defaults (tests, a new run).
void MMresetDispModeSettings(void);
