// The view base of every image view of the viewer. CMMview owns the view's
// mosaic DIB and the running display mode, paints double-buffered (one
// memory bitmap the size of the invalid region, one BitBlt, no erase), keeps
// the cine, click-timer and stepping state, answers the commands all image
// views share, renders itself into a packed DIB for copy, drag and export,
// and takes drops of views and study-list items. The mosaic view supplies
// what is left abstract here.
//
// Ownership: the view owns its layout (made by the derived view's initial
// update) and its running display mode; the mouse-binding table is the one
// process-wide table. The parent child frame is reached through
// CMMviewFrameLink, the main frame through MMshell and CMMdisplayHost. UI
// thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/mfc/afxwin.h"
#include "viewer/interact/MMdragLinks.h"
#include "viewer/views/MMviewLinks.h"

class CDIBlayout;
class CIrc;
class CMMdispMode;
class CMMmosaicGrid;
class CMMmouseSettings;
class CMMimage;
class CMMframe;
class CQyUIIconMenu;
class CGRmanager;
class CMMwindowLevel;
class CMMtextInfoConfigPair;
class CSynchroBase;
class CMMviewDropTarget;
class CMMsnapshotDlg;
struct MMaviRecording;

// What CreatePackedDib renders: the current image alone (with or without
// its window and frame texts) or the whole view.
struct MMexportOptions {
  int32_t currentImageOnly = 0;
  int32_t windowInfo = 0;
  int32_t frameInfo = 0;
};

// The view state PrepareExportLayout saves and RestoreExportLayout puts
// back; maxWidth/maxHeight are input (-1: the "COPY" settings).
struct MMexportState {
  int16_t rows = 0;
  int16_t columns = 0;
  double zoom = 1.0;
  POSITION cursorColumn = nullptr;
  POSITION cursorTile = nullptr;
  int32_t currentTile = 0;
  RECT rect = {0, 0, 0, 0};
  int32_t panX = 0;
  int32_t panY = 0;
  int32_t maxWidth = -1;
  int32_t maxHeight = -1;
};

// The size and view of an export of the current image.
struct MMexportSize {
  int32_t width = 0;  // a multiple of 4
  int32_t height = 0;
  double zoom = 1.0;  // the tile's zoom for the export
  int32_t panX = 0;   // pan centre in the zoomed image
  int32_t panY = 0;
};

// Bounds of "CopyMaxWidth"/"CopyMaxHeight"; values outside count as the
// default.
constexpr int32_t kMMcopyMaxMin = 16;
constexpr int32_t kMMcopyMaxLimit = 8192;
constexpr int32_t kMMcopyMaxDefault = 1024;

// "CopyMaxWidth" and "CopyMaxHeight" of section "COPY", each checked
// against 16..8192.
void MMreadCopyMaxSize(int32_t *maxWidth, int32_t *maxHeight);

// The export size of a tile's image. image is the zoomed image rectangle in
// tile coordinates (the tile at (0, 0), tileWidth x tileHeight); zoom the
// tile's current zoom. An image overflowing the tile by more than one pixel
// exports its visible part at its zoom, else the whole image at zoom 1; both
// scaled down (never up) to fit maxWidth x maxHeight. 0 when the source has
// no pixels or the limits are not positive. natural, when positive, is the
// image's own size for the whole-image case (the zoomed rectangle is rounded).
int32_t MMcomputeExportSize(const RECT &image, int32_t tileWidth, int32_t tileHeight, double zoom,
                            int32_t maxWidth, int32_t maxHeight, MMexportSize *out,
                            SIZE natural = SIZE{0, 0});

// The thin CView base of all viewer views: no border; activation is told to
// the parent frame ("WM_MM_NOTIFYACTIVATEVIEW", wParam the view activated,
// lParam the one deactivated).
class CBaseView : public CView {
  DECLARE_DYNAMIC(CBaseView)
 public:
  CBaseView() = default;
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;

 protected:
  void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) override;
};

class CMMview : public CBaseView, public CMMframeView, public CMMdropView, public CMMdragView {
  DECLARE_DYNAMIC(CMMview)
 public:
  // View flag bits.
  enum : uint8_t {
    FlagOverlays = 1,
    FlagContextMenu = 2,
    FlagCaptionToolbar = 4,
    FlagDisplayChanged = 8,
    FlagsInitial = FlagOverlays | FlagContextMenu | FlagCaptionToolbar,
  };
  // Cine states.
  enum : uint8_t { CineStopped = 0, CinePlaying = 1, CinePaused = 2 };
  // Loop modes of image stepping.
  enum : int32_t { LoopStop = 0, LoopWrap = 1, LoopNextWindow = 2 };

  CMMview();
  ~CMMview() override;
  CMMview(const CMMview &) = delete;
  CMMview &operator=(const CMMview &) = delete;

  void OnInitialUpdate() override;
  void OnDraw(CDC *pDC) override;

  // --- overridable operations --------------------------------------------------------
  virtual CDIBlayout *GetLayout();
  virtual POINT GetLayoutOffset();
  // The renderer of the layout's active tile; null without layout.
  virtual CIrc *GetCurrentTile();
  virtual CIrc *GetCurrentGridEntry() = 0;
  virtual CMMmosaicGrid *GetGrid() = 0;
  // The image of the current tile; null without one.
  virtual CMMimage *GetDataObject();
  // The parent frame's minimum size for a 200 x 200 client area.
  virtual SIZE GetMinTrackSize();
  virtual CGRmanager *GetAnnotationTool() = 0;
  // Whether the window under the client point is this view.
  BOOL IsPointInView(POINT point) override;
  // A drop of format with data (a global block the caller keeps and frees)
  // at the client point; 1 when handled.
  int32_t OnDropData(HGLOBAL data, uint32_t format, int32_t x, int32_t y) override;
  int32_t SelectTileAt(int32_t x, int32_t y) override;
  virtual int32_t SelectTile(int32_t index);
  virtual int32_t ScrollToImage(int32_t row, CIrc *image) = 0;
  virtual CSynchroBase *CreateSynchro(int32_t kind, int32_t flag);
  virtual int32_t BroadcastSynchro(CSynchroBase *synchro);
  virtual void OnAnnotationsChanged();
  virtual void PropagateTileView(CIrc *tile) = 0;
  virtual void NotifyDisplayChanged() = 0;
  virtual void Refresh() = 0;
  virtual int32_t AcceptsImage(CMMimage *image);
  virtual void SetZoomMode(int32_t mode);
  virtual int32_t SetTextInfoConfig(CMMtextInfoConfigPair *config) = 0;
  virtual int32_t HasMagnifier();
  virtual void StoreFrameWindows();
  virtual int32_t IsColorBarShown();
  // 1 marks the layout for recomputation, 0 clears the mark.
  virtual void Redraw(int32_t recompute);
  virtual int32_t UpdateDisplay(int32_t flag);
  virtual void NotifyFocus(void *context);
  // Centres the layout DIB in the client area (offsets may be negative).
  virtual void CenterLayout();
  virtual int32_t RecalcLayout(SIZE size);
  virtual void SetOverlaysShown(BOOL on);
  virtual BOOL AreOverlaysShown();
  virtual void DrawModeFeedback(int32_t modeIndex, void *record, CDC *dc, const RECT *rect,
                                CPalette *palette);
  virtual int32_t CineStep(int32_t reverse) = 0;
  // The view rendered into a packed DIB (BITMAPINFOHEADER, colour table for
  // 8 bits, pixels) in a movable global block the caller frees; null on
  // failure. headerSize, when given, receives the bytes in front of the
  // pixels. options null: the main frame's "Copy Settings".
  virtual HGLOBAL CreatePackedDib(int32_t *headerSize, const MMexportOptions *options);
  // The drag source's picture: as copied with the main frame's settings.
  HGLOBAL CreatePackedDib(int32_t *headerSize) override {
    return CreatePackedDib(headerSize, nullptr);
  }
  virtual BOOL IsCineRunning();
  virtual int32_t GetCineState();
  virtual void SetCineState(int32_t state);
  virtual BOOL IsCaptionToolbarEnabled();
  virtual void EnableCaptionToolbar(BOOL on);
  virtual int32_t QueryFrameMenuState(int32_t n, int32_t *out1, int32_t *out2);
  virtual int32_t IsFrameFlagSet();
  // Overlays over the layout DIB in client coordinates; the base draws the
  // selection frame when drawSelection is set.
  virtual void DrawOverlays(CDC *dc, const RECT *rect, BOOL drawExtras, BOOL drawSelection,
                            CPalette *palette);
  virtual void PaintUnbuffered(CDC *dc, const RECT *rect);
  virtual void DrawSelectionFrame(CDC *dc, const RECT *rect);
  // The view's part in clip: straight into a window's device context, through
  // a memory bitmap into any other.
  virtual void PaintBuffered(CDC *dc, const RECT *clip, CPalette *palette, BOOL flag);
  virtual void PaintForPrinter(CDC *dc, const RECT *ignored, CPalette *palette, BOOL flag);
  virtual int32_t StepPage(int32_t forward) = 0;
  virtual int32_t StepImage(int32_t delta) = 0;
  // Makes tile index (1-based) current; invalidates the old and new frames.
  virtual int32_t SetCurrentTile(int32_t index);
  virtual int32_t UseBufferedPaint();
  virtual void EndDisplayMode(POINT point);
  // Returns the timer id set (or the one already pending), 0 on failure.
  virtual UINT_PTR StartClickTimer(UINT_PTR id, BOOL useDoubleClickTime);
  virtual void StopClickTimer();
  virtual void ToggleStoredWindows();
  virtual void ToggleStoredWindow(CIrc *tile);
  virtual void ToggleSeriesStoredWindows(int32_t flag);
  // Shows the current image alone at export size (state keeps what it
  // replaced, state->rect the area to capture); 0 when it cannot.
  virtual int32_t PrepareExportLayout(MMexportState *state, const MMexportOptions *options) = 0;
  virtual int32_t RestoreExportLayout(MMexportState *state) = 0;
  virtual int32_t DrawTextOverlays(const MMexportOptions *record) = 0;

  // --- other operations ---------------------------------------------------------------
  // Moves (*imageIndex, *frameIndex) over the grid by delta frames under
  // loopMode; 1 when the position was set.
  int32_t StepImagePosition(CMMmosaicGrid *grid, int32_t delta, int32_t loopMode,
                            int32_t *imageIndex, int32_t *frameIndex);
  // Fills the layout's tile list from one grid column: tileCount tiles (at
  // most the layout's) from the tile at (column, tile) on, empty slots for
  // the rest, one slot per layout tile; *changed when any slot differs (the
  // caller then re-indexes the layout). 0 without layout or grid.
  int32_t ShowTileImages(CMMmosaicGrid *grid, POSITION column, POSITION tile, int32_t tileCount,
                         BOOL *changed);
  void SetDisplayChanged(BOOL on);
  BOOL IsDisplayChanged() const { return (m_flags & FlagDisplayChanged) != 0; }
  BOOL IsContextMenuAllowed() const { return (m_flags & FlagContextMenu) != 0; }
  void SetContextMenuAllowed(BOOL on);

  // The parent child frame's cell operations (no-frame values without one).
  CMMviewFrameLink *GetFrameLink() const;
  int32_t ClearFrameTileCell();
  int32_t GetFrameTileCell();
  int32_t GetFrameTileScreen();
  int32_t GetFrameScreenIndex();
  BOOL IsFrameScreenMaximized();
  void RestoreFrameFromScreenMaximize();
  void RealignFrameInCell();

  // Mouse buttons, called by the derived view's handlers: run the
  // click-type bindings (maximise view, drag and drop); 1 when one ran.
  int32_t OnButtonClick(UINT keyFlags, UINT buttonFlag, BOOL doubleClick, POINT point);

  int32_t GetSerial() const { return m_serial; }
  int32_t GetViewSerial() const override { return m_serial; }
  bool HasCurrentTile() override { return GetCurrentTile() != nullptr; }
  CMMmouseSettings *GetMouseSettings() const { return m_mouse; }
  uint8_t GetViewFlags() const { return m_flags; }
  CMMdispMode *GetDisplayMode() const { return m_dispMode; }
  // Ends and deletes the running mode, then owns mode (null: none).
  void SetDisplayMode(CMMdispMode *mode);
  UINT_PTR GetClickTimer() const { return m_clickTimer; }
  // The icon menu being shown (not owned; null when none).
  void SetPopupMenu(CQyUIIconMenu *menu) { m_popupMenu = menu; }
  CQyUIIconMenu *GetPopupMenu() const { return m_popupMenu; }
  BOOL IsPrintPreview() const { return m_printPreview != 0; }
  // The platform's print dialog and pages, the client rectangle mapped onto
  // the page (the print command's route without other targets).
  void PrintStandard();

  // Printing: one page, the view's picture fitted and centred.
  BOOL OnPreparePrinting(CPrintInfo *pInfo) override;
  void OnPrint(CDC *pDC, CPrintInfo *pInfo) override;
  void OnEndPrintPreview(CDC *pDC, CPrintInfo *pInfo, POINT point, CPreviewView *pView) override;
  BOOL IsAviRecording() const;

  // Process-wide stepping state.
  static int32_t GetLoopMode();
  static void SetLoopMode(int32_t mode);  // and stores it
  static BOOL GetCineBounce();
  // The stored "Loop Mode" is read again by the next view constructed
  // (tests, a new run).
  static void ResetLoopMode();

 protected:
  // The layout is owned; the derived view creates it before the base
  // initial update.
  void SetLayoutObject(CDIBlayout *layout);
  void SetLayoutOffset(int32_t x, int32_t y) {
    m_offsetX = x;
    m_offsetY = y;
  }

  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  afx_msg LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu *pMenu);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnSetFocus(CWnd *pOldWnd);
  afx_msg LRESULT OnGraphicsChanged(WPARAM wParam, LPARAM lParam);

  afx_msg void OnStepImageNext();
  afx_msg void OnStepImagePrev();
  afx_msg void OnStepPageNext();
  afx_msg void OnStepPagePrev();
  afx_msg void OnUpdateStep(CCmdUI *pCmdUI);
  afx_msg void OnLoopMode();
  afx_msg void OnUpdateLoopMode(CCmdUI *pCmdUI);
  afx_msg void OnLoopNextWindow();
  afx_msg void OnUpdateLoopNextWindow(CCmdUI *pCmdUI);
  afx_msg void OnCineBounce();
  afx_msg void OnUpdateCineBounce(CCmdUI *pCmdUI);
  afx_msg void OnZoomMode(UINT nID);
  afx_msg void OnUpdateZoomMode(CCmdUI *pCmdUI);
  afx_msg void OnLeftTool(UINT nID);
  afx_msg void OnUpdateLeftTool(CCmdUI *pCmdUI);
  afx_msg void OnCloseWindow();
  afx_msg void OnIgnored();
  afx_msg void OnReport();
  afx_msg void OnFilePrint();
  afx_msg void OnUpdateFilePrint(CCmdUI *pCmdUI);
  afx_msg void OnFilePrintPreview();
  afx_msg void OnFilePageSetup();
  afx_msg void OnSnapshot();
  afx_msg void OnUpdateReport(CCmdUI *pCmdUI);
  DECLARE_MESSAGE_MAP()

  int32_t m_serial = 0;
  // Registered on the window at the first initial update.
  std::unique_ptr<CMMviewDropTarget> m_dropTarget;
  CMMmouseSettings *m_mouse = nullptr;
  uint8_t m_mosaicState = 0;
  int32_t m_offsetX = 0;
  int32_t m_offsetY = 0;
  CDIBlayout *m_layout = nullptr;
  uint8_t m_flags = FlagsInitial;
  uint8_t m_cineState = CineStopped;
  UINT_PTR m_clickTimer = 0;
  // Whether the click timer took the mouse capture (it hands back only that:
  // a shape being drawn may hold the capture already).
  bool m_timerCaptured = false;
  CMMdispMode *m_dispMode = nullptr;
  CQyUIIconMenu *m_popupMenu = nullptr;
  MMaviRecording *m_avi = nullptr;
  int32_t m_savedShowCmd = 0;
  RECT m_printRect = {0, 0, 0, 0};
  int32_t m_printPreview = 0;

 private:
  // Black beside the layout, the layout and the overlays over clip, in dc's
  // client coordinates.
  void PaintLayers(CDC *dc, const RECT *clip, CPalette *palette, BOOL flag, BOOL drawSelection);
  // A stepping command that moved: wait cursor, UpdateDisplay, paint now.
  void afterStep(int32_t moved);
  // Preview over: flag cleared, the frame's placement and size back.
  void endPreview();
  // Snapshots: a packed DIB of the chosen area in global memory (the
  // caller's), null when nothing was captured; the user's rectangle runs a
  // nested loop while the view holds the mouse.
  HGLOBAL CaptureSnapshotArea(const CMMsnapshotDlg &settings);
  HGLOBAL CaptureUserRectangle();
  void SaveSnapshotFile(HGLOBAL packed);
  // Stores (1, width, centre) of the tile's window in its frame, or clears it.
  static void storeTileWindow(CIrc *tile, bool store);
};

// Installs (and removes) the image drag source's makers for the viewer's
// views: a frame's drag of a CMMview gets a data source holding the view's
// serial number and current tile, and the source finds views by serial
// number through the shell.
void MMregisterViewDragging();
void MMunregisterViewDragging();
