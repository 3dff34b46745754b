// The mosaic view: one series as a mosaic of tiles. It owns what turns the
// series into tiles on the screen: the tile grid, the layout pattern of its
// bitmap (columns x rows, gap 3), the annotation manager, the text overlay,
// the grey-scale side bar and the magnifier. Its base paints the bitmap;
// this view draws the overlays over it.
//
// Ownership: the view holds one reference on its grid and on its annotation
// manager and owns its text overlay, display-mode factory, side bar and
// magnifier; the layout is the base's. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "viewer/interact/MMmagnifier.h"
#include "viewer/views/MMview.h"

class CMMcolorBarDib;
class CMMdispModeFactory;
class CMMimageOrientation;
class CMMlutCorrection;
class CMMtextOverlay;
class CMMtextInfoBlock;
class CMMtextLayoutSource;
struct CIrcCopyOptions;
struct GRviewKey;
// commands
struct MMnavigationPairs;
class CMMnavigationRecord;
class CMMmosaicNavState;

// What SelectTextInfoConfig is asked for: a pair, or the name of one (null:
// string 6181) made from the block tables (null: the built-in defaults)
// when the settings have none of that name.
struct MMtextInfoRequest {
  CMMtextInfoConfigPair *pair = nullptr;
  const std::vector<CMMtextInfoBlock *> *windowBlocks = nullptr;
  const std::vector<CMMtextInfoBlock *> *imageBlocks = nullptr;
  const char *name = nullptr;
};

class CMMviewMosaic : public CMMview, public CMMmagnifierSource {
  DECLARE_DYNCREATE(CMMviewMosaic)
 public:
  // View-state bits.
  enum : uint8_t { StateCineForward = 1, StateCollapsed = 2, StateAnnotating = 4 };
  // Width of the grey-scale side bar.
  static constexpr int32_t kSideBarWidth = 16;
  // Gap between the tiles of the mosaic (the export layout has none).
  static constexpr int32_t kMosaicGap = 3;

  CMMviewMosaic();
  ~CMMviewMosaic() override;

  void OnInitialUpdate() override;
  void OnDraw(CDC *pDC) override;

  // --- the base's operations ------------------------------------------------------------
  CDIBlayout *GetLayout() override;
  // Where the layout bitmap lies in the client area (it is centred there):
  // what tile rectangles are offset by on the screen.
  POINT GetLayoutOffset() override { return POINT{m_offsetX, m_offsetY}; }
  CIrc *GetCurrentGridEntry() override;
  CMMmosaicGrid *GetGrid() override;
  CGRmanager *GetAnnotationTool() override;
  int32_t SelectTile(int32_t index) override;
  int32_t ScrollToImage(int32_t row, CIrc *image) override;
  CSynchroBase *CreateSynchro(int32_t kind, int32_t family) override;
  void OnAnnotationsChanged() override;
  void PropagateTileView(CIrc *tile) override;
  void NotifyDisplayChanged() override;
  void Refresh() override;
  void SetZoomMode(int32_t mode) override;
  int32_t SetTextInfoConfig(CMMtextInfoConfigPair *pair) override;
  int32_t HasMagnifier() override;
  int32_t IsColorBarShown() override;
  int32_t UpdateDisplay(int32_t flag) override;
  int32_t RecalcLayout(SIZE size) override;
  // The same after one tile joined the grid: while the layout keeps the
  // rectangle every tile was fitted to, only that tile is fitted, so a tile
  // that arrives costs the same however many came before it.
  int32_t RecalcLayoutAfterAdding(SIZE size, CIrc *added);
  int32_t CineStep(int32_t reverse) override;
  void DrawOverlays(CDC *dc, const RECT *rect, BOOL drawExtras, BOOL drawSelection,
                    CPalette *palette) override;
  // current: the current tile shows pseudo-colour LUT n + 1; colours: the
  // shared palette has room for colours. The result is current.
  int32_t QueryFrameMenuState(int32_t n, int32_t *colours, int32_t *current) override;
  int32_t StepPage(int32_t forward) override;
  int32_t StepImage(int32_t delta) override;
  int32_t SetCurrentTile(int32_t index) override;
  int32_t PrepareExportLayout(MMexportState *state, const MMexportOptions *options) override;
  int32_t RestoreExportLayout(MMexportState *state) override;
  int32_t DrawTextOverlays(const MMexportOptions *record) override;

  // --- own operations ---------------------------------------------------------------------
  // A new empty grid (shared geometry, separate window/level states).
  int32_t CreateGrid();
  // A new grid of one tile per frame of image, all like templ.
  void AttachSeries(CIrc *templ, CMMimage *image, int32_t resetOrientation,
                    const CIrcCopyOptions *options);
  void ReleaseGrid();
  // Gives tile the rectangle and, in fit mode, the zoom that fits it; true
  // when anything changed (always with force).
  BOOL FitImageToRect(CIrc *tile, const RECT &rect, BOOL force);
  // A pattern of columns x rows shown from the grid cursor on; 0 (old
  // layout kept) when its tiles would be below 16 pixels.
  int32_t SetLayout(int32_t columns, int32_t rows);
  int32_t SetCustomLayout(int32_t columns, int32_t rows);
  // The pattern of the initial update; false (kept) outside 1..254.
  BOOL SetLayoutCounts(int32_t columns, int32_t rows);
  void SelectTextInfoConfig(const MMtextInfoRequest &request);
  void ReleaseAnnotationTool();
  BOOL IsGreyscaleImage();
  void FitCurrentTile();
  void ResetZoom();
  void SetIndependentTiles(BOOL flag);
  void SetLinkedTiles(BOOL flag);
  virtual double GetSlicePosition();
  // Shows consecutive tiles of one grid column (one when single); the
  // result is whether anything changed.
  int32_t ShowImagesFrom(POSITION column, POSITION tile, BOOL single);
  int32_t ShowImagesAt(int32_t column, int32_t row, BOOL single);
  BOOL CreateDispModeFactory();
  CGRmanager *CreateAnnotationTool();
  void UpdateAnnotationFrames(BOOL withKeys);
  // Annotation mode starts (a drawing or measuring tool is chosen): the
  // manager is made when missing, every tile keeps its own graphics and the
  // frames are placed. Null without memory.
  CGRmanager *StartAnnotationMode();
  // Collapses the mosaic to the current tile's image, or back.
  void ToggleMosaicMode();
  void RefreshSideBar(BOOL force);

  // --- operations of synchronisers on a target view ---------------------------------------
  void ApplyWindowLevel(CMMwindowLevel *state);
  void ApplyLutCorrection(CMMlutCorrection *settings);
  // Moves the iterator to the tile of its column nearest to slice (same
  // main axis, within the angle tolerance); *far says whether the nearest
  // lies further than the frame's slice spacing.
  BOOL FindNearestTile(POSITION *column, POSITION *tile, double slice,
                       const CMMimageOrientation *reference, BOOL *far);
  BOOL HasMultiTileColumns();
  BOOL SetGridKeys(int32_t columnKey, int32_t rowKey);

  // Opens the glass over the middle half of the client area, or closes it
  // (command 38006; the glass posts it to close itself).
  void ToggleMagnifier();
  CMMmagnifierWnd *GetMagnifier() const { return m_magnifier.get(); }
  // What the glass reads of the view.
  CDIBlayout *GetMagnifierLayout() override { return m_layout; }
  POINT GetMagnifierLayoutOffset() override { return POINT{m_offsetX, m_offsetY}; }
  CMMtextOverlay *GetTextOverlay() const { return m_textOverlay; }
  CMMcolorBarDib *GetSideBar() const { return m_sideBar.get(); }
  // The width of the side bar over the layout's right edge; 0 while none shows.
  int32_t GetShownSideBarWidth();
  uint8_t GetViewState() const { return m_viewState; }
  int32_t GetDefaultColumns() const { return m_defaultColumns; }
  int32_t GetDefaultRows() const { return m_defaultRows; }
  CMMdispModeFactory *GetDispModeFactory() const { return m_modeFactory; }

  // --- synchronisation and cine (sync/MMviewMosaicSynchro.cpp, MMviewMosaicCine.cpp) ---
  // The stack kind with scope 4, the others by their scope; the number of
  // views applied to (scope 0: -1).
  int32_t BroadcastSynchro(CSynchroBase *synchro) override;
  // Makes, gives its value and executes one synchroniser of each kind.
  void SynchroMosaic(int32_t moveCode);
  void SynchroCommand(UINT command, int32_t family);
  void SynchroWindowLevel(int32_t kind, CMMwindowLevel *state, CMMlutCorrection *correction,
                          int32_t lutIndex);
  void SynchroTextInfo(CMMtextInfoConfigPair *pair);
  // value: an interpolation mode, plus 32 for the variant.
  void SynchroInterpolation(int32_t value);
  // visible: the source tile's visible image rectangle.
  void SynchroRoamZoom(const RECT &visible);
  void SynchroStack(CIrc *tile, int32_t tileIndex, int32_t relayout, int32_t renderValue);
  // Takes the recording (owned; null ends it): while its flag is set every
  // cine step adds a frame.
  void SetAviRecording(MMaviRecording *recording);
  MMaviRecording *GetAviRecording() const { return m_avi; }
  afx_msg void OnCinePlay();
  afx_msg void OnCineSlower();
  afx_msg void OnCineStop();
  afx_msg void OnCinePause();
  afx_msg void OnUpdateCinePlay(CCmdUI *pCmdUI);
  afx_msg void OnUpdateCineSlower(CCmdUI *pCmdUI);
  afx_msg void OnUpdateCineStop(CCmdUI *pCmdUI);
  afx_msg void OnUpdateCinePause(CCmdUI *pCmdUI);
  // The submenu of menu (searched depth first) that holds the pause
  // command 38013; null when none does.
  static HMENU FindCineMenu(HMENU menu);
  // While cine runs, the right-click menu: the main menu's cine submenu,
  // tracked at the screen point and owned by the main window; the
  // tracking's result, false at once without main window, menu bar or cine
  // submenu.
  BOOL ShowCineMenu(POINT screen);
  // --- end of synchronisation and cine ---
  // commands: the menu and toolbar commands and the bars' records
  // (MMviewMosaicCmds.cpp).
  // Contrast-bar refresh bits: the window/level bar, the LUT-correction
  // bar, and that bar's frame check.
  enum : uint8_t { RefreshWindowBar = 1, RefreshCorrectionBar = 2, RefreshCorrectionFrame = 4 };
  void RequestContrastRefresh(uint8_t bits) { m_contrastRefresh |= bits; }
  uint8_t GetContrastRefresh() const { return m_contrastRefresh; }
  // Annotation mode with every tile drawing the manager's shapes and the
  // drawing bar shown; the frame activation's result (0 without manager).
  int32_t StartAnnotationTool();
  // Pseudo-colour LUT n for the current tile, synchronised; the notifying
  // form also renders and tells the glass.
  void SetLutIndex(int32_t n);
  void SetLutIndexNotify(int32_t n);
  // The navigation bar's (position, count) pairs of the grid cursor, and a
  // move to such positions (1-based).
  void GetNavigationState(MMnavigationPairs *pairs);
  void MoveToNavigationState(int32_t first, int32_t second);
  // The parent child frame is iconic.
  BOOL IsFrameMinimized();
  // Grid keys with the sort direction of the rows (or, when the rows have
  // none, of the columns) reversed; 1 when the grid changed.
  int32_t ReverseSortDirection();
  // The interpolation dialog's code (method, variant flag 32) for the
  // current tile, synchronised (command 38137 after OK).
  void ApplyInterpolation(int32_t code);
  // Region statistics of the one selected shape (command 38004, reached
  // by direct calls); a beep without a suitable shape.
  void StartRegionStatistics();
  // Moves to another view's mosaic state (layout, position, current tile).
  int32_t ApplyMosaicState(const CMMmosaicNavState *record);
  // Moves to the navigation bar's positions and keys; 1, or 0 without
  // record.
  int32_t ApplyNavigation(const CMMnavigationRecord *record);
  // After a jump to another position (the first or last image): the other
  // views follow by slice position under stack synchronisation, else to the
  // same column and row.
  void BroadcastJump();

 protected:
  afx_msg void OnLayoutCommand(UINT nID);
  afx_msg void OnUpdateLayoutCommand(CCmdUI *pCmdUI);
  afx_msg void OnLayoutPicker();
  afx_msg void OnUpdateLayoutPicker(CCmdUI *pCmdUI);
  afx_msg void OnStepCommand(UINT nID);
  afx_msg void OnResetWindow();
  afx_msg void OnUpdateResetWindow(CCmdUI *pCmdUI);
  afx_msg void OnInverse();
  afx_msg void OnUpdateInverse(CCmdUI *pCmdUI);
  afx_msg void OnGreyscale();
  afx_msg void OnUpdateGreyscale(CCmdUI *pCmdUI);
  afx_msg void OnSideBar();
  afx_msg void OnUpdateSideBar(CCmdUI *pCmdUI);
  afx_msg void OnIndependentGeometry();
  afx_msg void OnUpdateIndependentGeometry(CCmdUI *pCmdUI);
  afx_msg void OnSeparateWindows();
  afx_msg void OnUpdateSeparateWindows(CCmdUI *pCmdUI);
  afx_msg void OnSortDirection();
  afx_msg void OnUpdateSortDirection(CCmdUI *pCmdUI);
  afx_msg void OnValueUnit(UINT nID);
  afx_msg void OnSizeMode();
  afx_msg void OnUpdateSizeMode(CCmdUI *pCmdUI);
  afx_msg void OnInterpolation();
  afx_msg void OnUpdateMinimizedOnly(CCmdUI *pCmdUI);
  afx_msg void OnOrientation(UINT nID);
  afx_msg void OnUpdateOrientation(CCmdUI *pCmdUI);
  afx_msg void OnDrawingTool(UINT nID);
  afx_msg void OnUpdateDrawingTool(CCmdUI *pCmdUI);
  afx_msg void OnMeasurement(UINT nID);
  afx_msg void OnUpdateMeasurement(CCmdUI *pCmdUI);
  afx_msg void OnAnnotationMode();
  afx_msg void OnUpdateAnnotationMode(CCmdUI *pCmdUI);
  afx_msg void OnCreateForAllImages();
  afx_msg void OnUpdateCreateForAllImages(CCmdUI *pCmdUI);
  afx_msg void OnDeleteShapes();
  afx_msg void OnRemoveAllShapes();
  afx_msg void OnUpdateHasManager(CCmdUI *pCmdUI);
  afx_msg void OnApplyToSelection(UINT nID);
  afx_msg void OnUpdateEnabled(CCmdUI *pCmdUI);
  afx_msg void OnSelectionCommand(UINT nID);
  afx_msg void OnUpdateHasSelection(CCmdUI *pCmdUI);
  afx_msg void OnRegionStatistics();
  afx_msg void OnUpdateDisabled(CCmdUI *pCmdUI);
  afx_msg void OnNothing();
  afx_msg void OnNothingRange(UINT nID);
  afx_msg void OnUpdatePaste(CCmdUI *pCmdUI);
  afx_msg void OnCopy();
  afx_msg void OnUpdateCopy(CCmdUI *pCmdUI);
  afx_msg void OnUpdateMagnifier(CCmdUI *pCmdUI);
  afx_msg void OnSeriesStoredWindows(UINT nID);
  afx_msg void OnStoredWindow();
  afx_msg void OnReservedOperation(UINT nID);
  afx_msg void OnUpdateMosaicState(CCmdUI *pCmdUI);
  afx_msg void OnUpdateNavigation(CCmdUI *pCmdUI);
  afx_msg void OnUpdateWindowLevelBar(CCmdUI *pCmdUI);
  afx_msg void OnUpdateLutCorrectionBar(CCmdUI *pCmdUI);
  afx_msg LRESULT OnViewSetInfo(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnViewMosaicCustomSet(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMosaicMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnNavigate(WPARAM wParam, LPARAM lParam);

 private:
  // Rules of the update handlers.
  BOOL isIdle();       // no cine, not minimised, no glass
  BOOL isNotHidden();  // not minimised, no glass
  void stepped(int32_t moved, int32_t moveCode);
  void broadcastStep(int32_t moveCode, const CMMmosaicNavState &record);
  void applyOrientation(int32_t transform, UINT command);
  uint8_t m_contrastRefresh = 0;
  BOOL m_histogramRequested = FALSE;
  // end commands
  // input
  // Click timers are this plus the registered index of the mode to start.
  static constexpr UINT_PTR kClickTimerBase = 20;
  // The binding actions of an encoded event; true when the code was used.
  virtual BOOL RunBoundAction(uint8_t code, int32_t x, int32_t y);
  // Arms the window/level mode; false when the current tile has no state.
  virtual BOOL StartWindowLevelMode(uint8_t code);
  // The wheel's bindings (image or page stepping) for whole notches.
  virtual BOOL OnWheelAction(uint8_t code, int32_t notches);
  // The function-key window/level preset of F2..F12 on the current tile.
  void ApplyShortcutPreset(UINT key);
  // The click timer and a running drag ended (capture lost, cancel mode).
  void CancelInput();
  // A running mode's feedback over the tiles: the window's ends, the zoom
  // factor or the paged image's number.
  void DrawModeFeedback(int32_t modeIndex, void *record, CDC *dc, const RECT *rect,
                        CPalette *palette) override;
  // end input

 protected:
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnWLChanged(WPARAM, LPARAM);
  afx_msg void OnToggleMagnifier();
  // context menu
  afx_msg void OnContextMenu(CWnd *pWnd, CPoint pos);
  // input
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnCancelMode();
  afx_msg void OnCaptureChanged(CWnd *pWnd);
  // end input
  DECLARE_MESSAGE_MAP()

 private:
  // The client size.
  SIZE clientSize();
  // Lays out the texts as DrawTextOverlays does, measured with measureWith
  // (a page's device context) or, null, as the screen measures.
  int32_t layoutTexts(const MMexportOptions *record, HDC measureWith);
  // Builds the mosaic state record and hands it to the mosaic synchroniser.
  void broadcastMosaic(int32_t moveCode);
  // The size of the monitor that shows the view's frame.
  SIZE monitorSize();
  // Replaces the layout's pattern by columns x rows and resizes it to size
  // with gap; 0, layout untouched, when the pattern cannot be laid out.
  int32_t applyPattern(int32_t columns, int32_t rows, SIZE size, int32_t gap);
  // cine: adds the view's picture to the AVI recording, which a wrap ends.
  void recordFrame(bool wrapped);
  // The grid's tiles in order.
  template <class F>
  void forEachGridTile(F f);
  // input
  // The filled tile under a client point, 0 when none.
  int32_t filledTileAt(CPoint point);
  void buttonDown(UINT flags, CPoint point, UINT button);
  void doubleClick(UINT flags, CPoint point, UINT button);
  BOOL armMode(const char *name, int32_t action, uint8_t code);
  // end input

  CMMmosaicGrid *m_grid = nullptr;
  // The rectangle every tile of m_grid was last fitted to, when it was.
  RECT m_fittedRect = {};
  bool m_allFitted = false;
  CGRmanager *m_annotations = nullptr;
  CMMtextOverlay *m_textOverlay = nullptr;
  uint8_t m_defaultColumns = 1;
  uint8_t m_defaultRows = 1;
  CMMdispModeFactory *m_modeFactory = nullptr;
  uint8_t m_viewState = StateCineForward;
  uint8_t m_savedColumns = 0;
  uint8_t m_savedRows = 0;
  int32_t m_savedTile = 0;
  int32_t m_savedColumn = 0;
  int32_t m_savedRow = 0;
  std::unique_ptr<CMMcolorBarDib> m_sideBar;
  std::unique_ptr<CMMmagnifierWnd> m_magnifier;
  std::unique_ptr<CMMtextLayoutSource> m_textSource;
};

// The annotation library's view-key callback: code 1 the frame shown by the
// key's tile, 2 that frame's serial number, 3 the tile's orientation (0..7);
// a key without tile answers for the active view's current tile.
void MMviewKeyCallback(GRviewKey *key, int code, void *out, int end);
