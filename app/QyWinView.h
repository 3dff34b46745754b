// The view of a viewer series window: a mosaic view bound to a CQyWinDoc in
// a CQyChildWnd. It links the mosaic to the document's series and its
// display session, shows the loading progress, answers the commands on the
// series, spreads a series over several screens, draws the other windows'
// localizer lines and turns presentation-state graphics into annotations.
//
// Files: QyWinView.cpp (class, commands, messages), QyWinViewAttach.cpp
// (series attachment, frame arrival, page priority, session layout),
// QyWinViewPresentation.cpp (presentation graphics), QyWinViewLocalizer.cpp
// (localizer planes, lines and image).
//
// Ownership: the view owns its progress bar and its display session and
// holds a reference on its reference tile (one of the grid's). UI thread
// only.
#pragma once

#include <cstdint>

#include <vector>

#include "app/QyChildWnd.h"
#include "app/QyWinDoc.h"
#include "app/QyWinViewRules.h"
#include "viewer/views/MMcontextMenu.h"
#include "viewer/views/MMviewMosaic.h"

class CMMdisplaySession;
class CMMframe;
class CMMimage;
class CMMircList;
class CMMimageNode;
class CMMlocalizerState;
class CMMprogressBar;
class CQyOriginalImage;
class CQyWinDoc;
class SLnode;
struct CIrcCopyOptions;

// The commands the view answers itself (the resource library's ids).
enum : UINT {
  ID_QY_RESET_DISPLAY = 38136,
  ID_QY_STORE_OWN_WINDOWS = 38133,
  ID_QY_DELETE_SERIES = 38134,
  ID_QY_CALIBRATION = 38091,
  ID_QY_RELOAD_IMAGES = 38117,
  ID_QY_LIGHT_BOX = 38053,
  // The series' first and last image (the Home and End keys).
  ID_QY_FIRST_IMAGE = 38199,
  ID_QY_LAST_IMAGE = 38200,
  // Base commands this view silences.
  ID_QY_SILENCED_1 = 38066,
  ID_QY_SILENCED_2 = 38067,
  ID_QY_SILENCED_3 = 38068,
};

// Status and question strings of the view.
enum : UINT {
  IDS_QY_STORE_OWN_WINDOWS_ASK = 6205,
};

// Page positions PrioritizePageReads raises at most, the current one
// included.
constexpr int32_t kQyMaxPriorityPages = 512;

// The orientation triple of a display session's plane: wanted vertical
// direction, wanted horizontal direction, grid layout code.
struct QyPlaneCodes {
  int32_t vertical = 0;
  int32_t horizontal = 0;
  int32_t layout = 0;
};

class CQyWinView : public CMMviewMosaic,
                   public CQyChildView,
                   public CQySeriesViewLink,
                   public CMMappViewLink {
  DECLARE_DYNCREATE(CQyWinView)
 public:
  // Bits of m_qyFlags.
  enum : uint8_t { FlagRelinkPending = 1 };
  // Bits of the view's state byte (the base's m_mosaicState): a frame was
  // shown, the layout changed.
  enum : uint8_t { StateShownFrame = 1, StateLayoutChanged = 4 };
  // m_nLocalizerImageState. Failed: the scout's pixels did not read; it is
  // not tried again (each try of a synchronous open shows its error).
  enum : uint8_t {
    LocalizerNotTried = 0,
    LocalizerAttached = 1,
    LocalizerFailed = 2,
    LocalizerReading = 3
  };
  // OnUpdate hints.
  enum : int32_t { HintRelayout = 1, HintRerender = 3, HintLoading = 4 };

  CQyWinView();
  ~CQyWinView() override;

  CQyWinDoc *GetQyDocument() const;
  // The document's image list; null without document or list.
  CQyOriginalImage *GetImageList() const;

  // --- overrides ----------------------------------------------------------------------------
  void OnInitialUpdate() override;
  void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) override;
  void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
  void OnDraw(CDC *pDC) override;
  void Refresh() override;
  void StoreFrameWindows() override;
  void DrawOverlays(CDC *dc, const RECT *rect, BOOL drawExtras, BOOL drawSelection,
                    CPalette *palette) override;
  // The cached slice position (CacheSlicePosition).
  double GetSlicePosition() override;

  // --- the view's own slots (overridable) ---------------------------------------------------
  // While the series loads: the queued reads of the current page first,
  // then the page ahead, the page back and the further pages (at most
  // kQyMaxPriorityPages positions).
  void PrioritizePageReads(int32_t value) override;
  // Every frame the document adds (counted: one of several in a row, the
  // last one re-lays out). 1.
  int32_t OnFrameArrived(CMMframe *frame, bool counted) override;
  // The loading progress expects frames fewer frames.
  void LowerProgressTotal(int32_t frames) override;
  // The current tile's localizer state; null without current tile.
  virtual CMMlocalizerState *GetLocalizerState();
  // The planes this view shows into the main frame's localizer manager
  // (when it is the active view) and the tile's inset (tile null: the
  // current tile).
  virtual void PublishLocalizerPlanes(CIrc *tile);
  // The base's focus notice (a tile made current, an image or a page
  // stepped, the stack drag's paged tile) publishes the planes again:
  // context is that tile, or null for the current one.
  void NotifyFocus(void *context) override;
  // *tileMode = whether screen 0 has a child-window tile mode.
  virtual void FillTileModeFlag(int32_t *tileMode);
  // One of the main frame's three localizer switches is on.
  virtual BOOL ShowsLocalizerLines();
  // The other views' planes over this view's tiles.
  virtual void DrawLocalizerLines(CDC *dc);

  // --- what the child frame asks of its view ----------------------------------------------------
  bool IsPlayingCine() override;
  bool IsMagnifierOpen() override;
  // The width and height the view's and the frame's non-client areas add.
  SIZE GetNonClientExtra() override;
  // The layout bitmap's size; false without a layout.
  bool GetLayoutSize(SIZE *size) override;
  // Tiles laid out for a client of size; false when the view refuses.
  bool ResizeLayout(SIZE size, int32_t flag1, int32_t flag2, int32_t flag3,
                    const SIZE *available) override;
  // Tiles laid out for the current client; non-zero when it changed.
  int32_t RefreshLayout(int32_t flag) override;
  void CenterLayoutInClient() override;
  // The series node of the view's series image; null without one.
  SLnode *GetViewSeriesNode() override;

  // --- what the context menu asks (the full menu of a series window) -----------------------------
  SLnode *GetSeriesNode() override { return GetViewSeriesNode(); }
  // The series node's template; 0 without series.
  int32_t GetTemplateId() override;
  // The session's "IgnorePState" (the one value the menus ask for).
  int32_t GetDisplaySessionItem(const char *name) override;
  // The presentation states of the tile's frame (QyWinViewPresentation.cpp).
  DCODpresentationStateList *GetPresentationStates(CIrc *tile) override;

  // --- operations -----------------------------------------------------------------------------
  // The main frame's loading animation: on (1) or off (2) the bar's
  // active state; a finished bar is deleted.
  void SetProgressActive(int32_t flag);
  // Drops view's frame from its tile cell and re-tiles screen. 1.
  static int32_t RetileScreenOfView(CMMview *view, int32_t screen);
  // The session's "IgnorePState", 0 without session.
  int32_t GetDisplaySessionItem();
  // flag: the current frame's slice position is kept (0 when it has no main
  // axis); else 0 is kept. 1, or 0 when the frame has no main axis.
  int32_t CacheSlicePosition(BOOL flag);

  // Series attachment (QyWinViewAttach.cpp).
  // Tiles for the frames of images after start (null: from the head), one
  // per frame the grid does not show yet; options 0: the session's
  // light-box distribution may run. 1.
  int32_t AttachSeries(CQyOriginalImage *images, POSITION start, int32_t options) override;
  // The child frame sized to the first image; the layout resize's result.
  int32_t FitFrameToImage();
  // The session's layout, tile orientation and "WLmode" again (command
  // 38136).
  void ReloadDisplaySession();
  // Layout counts, "CloneSynchro" and "WLmode" of the session.
  void ApplySessionLayout(int32_t options);
  // The orientation state (0..8) that turns frame as the session asks for
  // its plane; 0 when none can be derived.
  int32_t GetTileOrientation(CMMframe *frame);
  // The grid's (column key, row key) for frame's plane.
  void GetGridLayoutForFrame(CMMframe *frame, int32_t *columnKey, int32_t *rowKey);
  // The grid positions the page reads are raised for, most urgent first.
  std::vector<QyPagePosition> GetPagePriorityPositions();
  // Spreads the series' pages over one view per screen; true when more
  // than one view was placed.
  BOOL OrganizeOverScreens();

  // Presentation graphics (QyWinViewPresentation.cpp).
  // The tile's presentation-state texts and graphics as programmatic
  // shapes keyed to it; the previous conversion for the tile goes first.
  void ApplyPresentationGraphics(CIrc *tile);
  // A point in display fractions (0..1 of the displayed area) to image
  // pixels; false when the tile has no usable displayed area.
  BOOL DisplayToImagePoint(CIrc *tile, double *x, double *y);

  // Localizer image (QyWinViewLocalizer.cpp).
  // Finds and attaches the series' scout image; true once attached.
  BOOL LoadLocalizerImage();

  // State, for the shell and tests.
  CMMdisplaySession *GetDisplaySession() const { return m_pDisplaySession; }
  CMMprogressBar *GetProgress() const { return m_pProgress; }
  CIrc *GetReferenceTile() const { return m_pReferenceTile; }
  BOOL IsDisplayFrameChanged() const { return m_bDisplayFrameChanged; }
  BOOL IsWindowLevelChanged() const { return m_bWindowLevelChanged; }
  BOOL IsRelinkPending() const { return (m_qyFlags & FlagRelinkPending) != 0; }
  uint8_t GetLocalizerImageState() const { return m_nLocalizerImageState; }

 protected:
  afx_msg void OnSetFocus(CWnd *pOldWnd);
  afx_msg void OnResetDisplay();
  afx_msg void OnUpdateResetDisplay(CCmdUI *pCmdUI);
  afx_msg void OnStoreOwnWindows();
  afx_msg void OnUpdateStoreOwnWindows(CCmdUI *pCmdUI);
  afx_msg void OnDeleteSeries();
  afx_msg void OnUpdateDeleteSeries(CCmdUI *pCmdUI);
  afx_msg void OnSilenced();
  afx_msg void OnRegionStatisticsLoaded();
  afx_msg void OnUpdateRegionStatistics(CCmdUI *pCmdUI);
  afx_msg void OnCalibration();
  afx_msg void OnUpdateCalibration(CCmdUI *pCmdUI);
  afx_msg void OnReloadImages();
  afx_msg void OnUpdateReloadImages(CCmdUI *pCmdUI);
  afx_msg void OnLocalizerOption(UINT nID);
  afx_msg void OnFirstOrLastImage(UINT nID);
  afx_msg void OnLightBox();
  afx_msg void OnUpdateLightBox(CCmdUI *pCmdUI);
  afx_msg LRESULT OnDisplayFrameChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnViewSetInfoMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLocalizerDecoded(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnOrganizeSeries(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnWindowLevelChanged(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  // code 8: tiles whose presentation state is object convert again; every
  // code then goes to the base.
  LRESULT HandleViewSetInfo(int32_t code, void *object);
  // AttachSeries over any series image (the tests' too).
  int32_t AttachImage(CMMimage *images, POSITION start, int32_t options);
  // Seams to the series and its reader, overridden by tests.
  // The view has a series image list.
  virtual BOOL HasImageList();
  // The series still loads (a file of it is open).
  virtual BOOL IsSeriesLoading();
  // The queued reads of the tiles' frames to the head of the reader's queue.
  virtual void RaisePageReads(CMMircList *tiles);
  // The session rule that fits images into session.
  virtual void MatchSession(CMMimage *images, CMMdisplaySession *session);
  // The largest client the view can have on its screen.
  virtual SIZE GetFitLimit();
  // Nodes of the series still being read by the study list, and their
  // frames (at least 1 each).
  virtual int32_t CountPendingFrames(CMMimage *images);
  // Each arrived frame while loading: the main frame's loading animation
  // on this view's frame.
  virtual void NotifyLoadingStep();
  // The session applied to tile as the first tile (presentation-state LUT
  // configuration included).
  void ApplySessionAsFirst(CIrc *tile);
  // The session applied to a later tile after the reference tile's rules.
  void ApplySessionToTile(CIrc *tile, CIrc *reference);
  // (vertical, horizontal, layout) codes the session names for a plane
  // (1 transaxial, 2 sagittal, 3 coronal); zeros for any other.
  QyPlaneCodes GetPlaneCodes(int32_t plane) const;

  // Hint 4: loading went on.
  void onLoadingProgressed();
  // Command 38117 once the series is loaded: every open image's
  // information again, then the current page first in the queue; a failed
  // re-read closes the window.
  void reloadImageInfo(CQyOriginalImage *images);
  // The grid's first tile, for frame: display context matched (once) and
  // applied, grid keys and orientation set; null when it cannot be made.
  CIrc *makeFirstTile(CMMframe *frame, CMMimage *images, int32_t options);
  // The grid's tile that shows frame; null when none does.
  CIrc *findTileOfFrame(CMMframe *frame);
  SIZE clientSize();
  // The tiles from the grid's cursor when the user moved, else from the
  // start.
  void showFromPosition();

  float m_fSlicePosition = 0;
  BOOL m_bDisplayFrameChanged = FALSE;
  BOOL m_bWindowLevelChanged = FALSE;
  CMMprogressBar *m_pProgress = nullptr;
  CIrc *m_pReferenceTile = nullptr;
  CMMdisplaySession *m_pDisplaySession = nullptr;
  uint8_t m_nLocalizerImageState = LocalizerNotTried;
  uint8_t m_qyFlags = 0;
  // presentation
  // end presentation
  // localizer
 public:
  // The view goes: its planes leave the main frame's localizer manager and
  // it stops waiting for the scout image (OnDestroy calls it first).
  void ReleaseLocalizer();

 protected:
  // The scout image node this view waits for (a listener and one pixel
  // reference held), null when none.
  CMMimageNode *m_pLocalizerNode = nullptr;
  // end localizer
};
