/*
 * Shows one image series as a mosaic of tiles and turns menu commands, document hints and
 * registered window messages into layout, redraw and synchronisation steps. The document's
 * refreshes arrive in OnUpdate, which lays out again, renders again or takes in the progress of
 * the read. Commands reach the series through the document's image list and the picture through
 * the current tile. The light box makes a round trip: OnLightBox asks the document, the document
 * posts a message back, and OrganizeOverScreens then puts a page of images on each screen. Series,
 * tile, grid and shell may each be missing, so the handlers test for them before use.
 */
#include "app/QyWinView.h"

#include <algorithm>
#include <new>
#include <vector>

#include "Sl/SLentry.h"
#include "Sl/SLnode.h"
#include "app/QyMainFrame.h"
#include "graphics/GRmanager.h"
#include "Ob_db/Db/DBrecords.h"
#include "viewer/interact/MMcalibration.h"
#include "ui/MultiMon.h"
#include "viewer/interact/MMcontextMenuIds.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/interact/MMmeasureIds.h"
#include "viewer/interact/MMmagnifier.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/model/MMmessages.h"
#include "viewer/interact/MMpixelInfo.h"
#include "viewer/interact/MMprogressBar.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/sync/MMsynchro.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewIds.h"

// MFC creates the view through its runtime class, so the constructor has to stay callable without
// arguments.
IMPLEMENT_DYNCREATE(CQyWinView, CMMviewMosaic)

BEGIN_MESSAGE_MAP(CQyWinView, CMMviewMosaic)
ON_WM_SETFOCUS()
ON_WM_DESTROY()
ON_COMMAND(ID_QY_RESET_DISPLAY, &CQyWinView::OnResetDisplay)
ON_UPDATE_COMMAND_UI(ID_QY_RESET_DISPLAY, &CQyWinView::OnUpdateResetDisplay)
ON_COMMAND(ID_QY_STORE_OWN_WINDOWS, &CQyWinView::OnStoreOwnWindows)
ON_UPDATE_COMMAND_UI(ID_QY_STORE_OWN_WINDOWS, &CQyWinView::OnUpdateStoreOwnWindows)
ON_COMMAND(ID_QY_DELETE_SERIES, &CQyWinView::OnDeleteSeries)
ON_UPDATE_COMMAND_UI(ID_QY_DELETE_SERIES, &CQyWinView::OnUpdateDeleteSeries)
ON_COMMAND(ID_QY_SILENCED_1, &CQyWinView::OnSilenced)
ON_COMMAND(ID_QY_SILENCED_2, &CQyWinView::OnSilenced)
ON_COMMAND(ID_QY_SILENCED_3, &CQyWinView::OnSilenced)
ON_COMMAND(ID_MM_VIEW_IGNORED, &CQyWinView::OnSilenced)
ON_COMMAND(ID_MM_REGION_STATISTICS, &CQyWinView::OnRegionStatisticsLoaded)
ON_UPDATE_COMMAND_UI(ID_MM_REGION_STATISTICS, &CQyWinView::OnUpdateRegionStatistics)
ON_COMMAND(ID_QY_CALIBRATION, &CQyWinView::OnCalibration)
ON_UPDATE_COMMAND_UI(ID_QY_CALIBRATION, &CQyWinView::OnUpdateCalibration)
ON_COMMAND(ID_QY_RELOAD_IMAGES, &CQyWinView::OnReloadImages)
ON_UPDATE_COMMAND_UI(ID_QY_RELOAD_IMAGES, &CQyWinView::OnUpdateReloadImages)
// Each id alone: the ids between them are other commands.
ON_COMMAND_RANGE(ID_MM_LOCALIZER_OPTION1, ID_MM_LOCALIZER_OPTION1, &CQyWinView::OnLocalizerOption)
ON_COMMAND_RANGE(ID_MM_LOCALIZER_OPTION2, ID_MM_LOCALIZER_OPTION2, &CQyWinView::OnLocalizerOption)
ON_COMMAND_RANGE(ID_MM_LOCALIZER_OPTION3, ID_MM_LOCALIZER_OPTION3, &CQyWinView::OnLocalizerOption)
ON_COMMAND_RANGE(ID_MM_LOCALIZER_OPTION4, ID_MM_LOCALIZER_OPTION4, &CQyWinView::OnLocalizerOption)
ON_COMMAND_RANGE(ID_QY_FIRST_IMAGE, ID_QY_LAST_IMAGE, &CQyWinView::OnFirstOrLastImage)
// Enabled as the steps are.
ON_UPDATE_COMMAND_UI_RANGE(ID_QY_FIRST_IMAGE, ID_QY_LAST_IMAGE, &CQyWinView::OnUpdateStep)
ON_COMMAND(ID_QY_LIGHT_BOX, &CQyWinView::OnLightBox)
ON_UPDATE_COMMAND_UI(ID_QY_LIGHT_BOX, &CQyWinView::OnUpdateLightBox)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgDispFrameChanged], &CQyWinView::OnDisplayFrameChanged)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgViewSetInfo], &CQyWinView::OnViewSetInfoMessage)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgLocalizerDecoded], &CQyWinView::OnLocalizerDecoded)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgOrganizeMultiScreen], &CQyWinView::OnOrganizeSeries)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgWLChanged], &CQyWinView::OnWindowLevelChanged)
END_MESSAGE_MAP()

namespace {

// Calibration lines a view may hold (each counted once, its label aside).
constexpr int kMaxCalibrations = 1;
// The annotation library's line tool.
constexpr int kLineTool = 2;
// The light box wants more screens than this.
constexpr int32_t kSingleScreen = 1;
// The synchronisation family of the mosaic.
constexpr int32_t kMosaicFamily = 0;
// ScreenMaximize's mode that fills the frame's screen.
constexpr int32_t kMaximizeOverScreen = 1;
// The study list's object type of a series.
constexpr int32_t kSeriesType = 5;

// Without a shell the text is dropped silently, so no caller may rely on the user having seen it.
void showStatus(UINT id) {
  if (MMshell *shell = MMgetShell()) shell->SetStatusMessage(id, true);
}

// Null as soon as one link is missing (no image list, no series node); the two update handlers
// hand that result straight to the permission checks.
SLconnection *seriesConnection(CQyOriginalImage *images) {
  SLnode *series = images ? images->GetSeriesNode() : nullptr;
  return series ? series->GetConnection() : nullptr;
}

// The series record of a series node; null for another record.
seriesOB *seriesRecord(SLnode *series) {
  // The object type is compared before the static_cast: a node's record can be of another type,
  // and the cast itself would not notice.
  DBobject *record = series ? series->GetRecord() : nullptr;
  return record && record->objectType == kSeriesType ? static_cast<seriesOB *>(record) : nullptr;
}

}  // namespace

CQyWinView::CQyWinView() = default;

CQyWinView::~CQyWinView() {
  // The view holds one counted reference on the reference tile, but owns the progress bar and the
  // display session outright; hence Release for the one and delete for the others.
  if (m_pReferenceTile) m_pReferenceTile->Release();
  delete m_pProgress;
  delete m_pDisplaySession;
}

// Null when no document is attached or it is of another class, so callers test the result.
CQyWinDoc *CQyWinView::GetQyDocument() const { return dynamic_cast<CQyWinDoc *>(m_pDocument); }

CQyOriginalImage *CQyWinView::GetImageList() const {
  CQyWinDoc *document = GetQyDocument();
  return document ? document->GetImageList() : nullptr;
}

// --- overrides -------------------------------------------------------------------------------

void CQyWinView::OnInitialUpdate() {
  // Child windows are cut out of the view's own painting, so drawing the mosaic does not paint
  // over them.
  ModifyStyle(0, WS_CLIPCHILDREN);
  if (auto *frame = dynamic_cast<MMseriesFrame *>(GetParentFrame()))
    frame->SetDisplayedObject(nullptr, nullptr);
  // The base makes the layout bitmap; the view activates itself once the
  // frame is up.
  CWnd *active = GetActiveWindow();
  PostMessage(WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(active ? active->m_hWnd : nullptr));
  CMMviewMosaic::OnInitialUpdate();
}

// The main window learns the serial of the activated series by SendMessage, so it has finished
// with it before the base activation runs. Deactivation is not announced here.
void CQyWinView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
  if (bActivate)
    if (auto *images = dynamic_cast<CQyOriginalImage *>(GetDataObject()))
      if (SLnode *series = images->GetSeriesNode())
        if (CWnd *main = AfxGetMainWnd(); main && main->m_hWnd)
          main->SendMessage(g_MMmessages[kMMmsgShowActiveSeries], 0, series->GetSerial());
  CMMviewMosaic::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CQyWinView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) {
  // The document's RefreshAfterLoad may send two hints in a row, the loading progress first and
  // then the full layout, so the cases must work one after the other. An unknown hint does nothing
  // of its own.
  switch (lHint) {
    case HintRelayout: {
      CMMwaitCursor wait;
      Redraw(1);
      RecalcLayout(clientSize());
      UpdateDisplay(0);
      break;
    }
    case HintRerender:
      Redraw(1);
      SetDisplayChanged(TRUE);
      UpdateDisplay(0);
      if (m_hWnd) Invalidate(FALSE);
      break;
    case HintLoading:
      onLoadingProgressed();
      break;
    default:
      break;
  }
  // Every hint ends here, and the call goes directly to CView, past the mosaic base class.
  CView::OnUpdate(pSender, lHint, pHint);
}

// Runs at each paced refresh while frames are still being read as well as at the end, so it must
// cope with an empty grid and a partly read series.
void CQyWinView::onLoadingProgressed() {
  if (auto *main = dynamic_cast<CQyMainFrame *>(MMgetShell()))
    main->StopAnimation(GetParentFrame());
  PublishLocalizerPlanes(nullptr);
  CMMmosaicGrid *grid = GetGrid();
  CIrc *first = grid ? grid->GetFirstTile() : nullptr;
  if (first && first->GetWindowLevel()) {
    CMMwindowLevel *w = first->GetWindowLevel();
    // The tile is handed the very window level it already holds; the extra reference keeps the
    // object alive through that exchange and the range check, until the Release below.
    w->AddRef();
    first->SetWindowLevel(w, nullptr, 1);
    // Only a full-range window follows the pixel range of the series. When newly read frames widen
    // it, the tiles are marked for rendering again; a window of another type stays as it is.
    if (w->GetType() == CMMwindowLevel::TypeFullRange && w->RefreshFullRange()) {
      Redraw(1);
      first->SetModified(1);
    }
    w->Release();
  }
  CMMdispMode *mode = GetDisplayMode();
  // A drag in progress keeps its tiles until it ends.
  if (!mode || !mode->IsActive()) {
    // The tiles get their frames before the layout is recalculated, and the window is invalidated
    // only if that recalculation reports a change.
    showFromPosition();
    if (RecalcLayout(clientSize()) && m_hWnd) Invalidate(FALSE);
  }
  // The count is kept because the texts need a repaint of their own only when no tile was
  // rendered. DrawTextOverlays stands first in the condition below so that it runs in either case.
  const int32_t rendered = UpdateDisplay(0);
  // The texts count the series' images ("Im 1/N"): the frames read since
  // they were laid out change that count, whatever tile was rendered.
  if (DrawTextOverlays(nullptr) && !rendered && m_hWnd) Invalidate(FALSE);
}

void CQyWinView::OnDraw(CDC *pDC) {
  // The read's progress is the screen's alone: a printed page (or its
  // preview) shows the images whole, without it.
  const bool screen = pDC && !pDC->IsPrinting() && m_pProgress;
  // While the bar is not done its rectangle is taken out of the clip region, so the images drawn
  // by the base do not paint over it.
  if (screen && !m_pProgress->IsDone()) {
    const CRect r = m_pProgress->GetRect();
    pDC->ExcludeClipRect(&r);
  }
  CMMviewMosaic::OnDraw(pDC);
  if (screen) m_pProgress->Draw(pDC);
}

void CQyWinView::Refresh() {
  // The relinking waits for a current tile, whose window level it needs: without one the flag
  // stays set and a later Refresh tries again. Once a tile exists the flag is cleared, so this
  // happens once per request.
  if ((m_qyFlags & FlagRelinkPending) && GetCurrentTile()) {
    m_qyFlags &= uint8_t(~FlagRelinkPending);
    if (CMMmosaicGrid *grid = GetGrid()) grid->SetLinked(FALSE, GetCurrentTile()->GetWindowLevel());
  }
  CMMviewMosaic::Refresh();
}

void CQyWinView::StoreFrameWindows() {
  if (CQyOriginalImage *images = GetImageList()) images->StoreFrameWindows();
}

void CQyWinView::DrawOverlays(CDC *dc, const RECT *rect, BOOL drawExtras, BOOL drawSelection,
                              CPalette *palette) {
  // The localizer lines are drawn before the base's overlays, which therefore lie on top of them.
  if ((m_mosaicState & StateShownFrame) && ShowsLocalizerLines()) DrawLocalizerLines(dc);
  CMMviewMosaic::DrawOverlays(dc, rect, drawExtras, drawSelection, palette);
}

// Returns the value CacheSlicePosition stored last; it does not follow the current tile by itself.
double CQyWinView::GetSlicePosition() { return m_fSlicePosition; }

void CQyWinView::FillTileModeFlag(int32_t *tileMode) {
  if (tileMode) *tileMode = MMhasTileMode(0) ? 1 : 0;
}

void CQyWinView::NotifyLoadingStep() {
  if (auto *main = dynamic_cast<CQyMainFrame *>(MMgetShell()))
    main->SetAnimatedFrame(GetParentFrame(), false);
}

BOOL CQyWinView::HasImageList() { return GetImageList() != nullptr; }

// --- the child frame's questions ---------------------------------------------------------------

bool CQyWinView::IsPlayingCine() { return IsCineRunning() != FALSE; }

bool CQyWinView::IsMagnifierOpen() { return GetMagnifier() != nullptr; }

// What surrounds the view's client area within its frame, borders and caption included. A frame of
// 820 x 640 around a client area of 800 x 600 gives 20 x 40. Without a frame or window it is 0 x
// 0.
SIZE CQyWinView::GetNonClientExtra() {
  CWnd *frame = GetParentFrame();
  if (!frame || !m_hWnd) return SIZE{0, 0};
  CRect outer, own;
  frame->GetWindowRect(&outer);
  GetClientRect(&own);
  return SIZE{outer.Width() - own.Width(), outer.Height() - own.Height()};
}

// On false the caller's size is left untouched.
bool CQyWinView::GetLayoutSize(SIZE *size) {
  CDIBlayout *layout = GetLayout();
  if (!layout || !size) return false;
  *size = layout->GetSize();
  return true;
}

// Only the size counts; the other arguments of the interface are ignored.
bool CQyWinView::ResizeLayout(SIZE size, int32_t, int32_t, int32_t, const SIZE *) {
  return RecalcLayout(size) != 0;
}

int32_t CQyWinView::RefreshLayout(int32_t) { return RecalcLayout(clientSize()); }

void CQyWinView::CenterLayoutInClient() { CenterLayout(); }

// Goes by the view's data object, not by the document as GetImageList does, so it can answer while
// the document has no image list, and the other way round.
SLnode *CQyWinView::GetViewSeriesNode() {
  auto *images = dynamic_cast<CQyOriginalImage *>(GetDataObject());
  return images ? images->GetSeriesNode() : nullptr;
}

// --- operations ------------------------------------------------------------------------------

void CQyWinView::SetProgressActive(int32_t flag) {
  // A bar that is done is deleted at the next call, whatever the flag says, and the pointer is
  // cleared because OnDraw and the destructor test it. Before that, 1 makes it active and any
  // other value inactive.
  if (!m_pProgress) return;
  if (m_pProgress->IsDone()) {
    delete m_pProgress;
    m_pProgress = nullptr;
    if (m_hWnd) Invalidate(FALSE);
    return;
  }
  m_pProgress->SetState(flag == 1 ? CMMprogressBar::LoadingActive
                                  : CMMprogressBar::LoadingInactive);
}

int32_t CQyWinView::RetileScreenOfView(CMMview *view, int32_t screen) {
  if (!view) return 1;
  // The child windows are tiled again only if the view's frame really held a tile cell. The result
  // is 1 in every case and says nothing about that.
  const int32_t had = view->ClearFrameTileCell();
  if (had)
    if (MMshell *shell = MMgetShell()) shell->TileChildWindows(screen, -1);
  return 1;
}

int32_t CQyWinView::GetDisplaySessionItem() {
  return m_pDisplaySession ? m_pDisplaySession->GetIgnorePState() : 0;
}

// The name is ignored: each item gives the same answer as the call without one.
int32_t CQyWinView::GetDisplaySessionItem(const char *) { return GetDisplaySessionItem(); }

int32_t CQyWinView::GetTemplateId() {
  auto *series = dynamic_cast<CMMseriesNode *>(GetViewSeriesNode());
  return series ? series->GetDocTemplateId() : 0;
}

// FALSE resets the position to 0 and counts as success. With TRUE, 0 is returned when there is no
// frame or it has no main axis, and the position stored earlier then stays.
int32_t CQyWinView::CacheSlicePosition(BOOL flag) {
  if (!flag) {
    m_fSlicePosition = 0;
    return 1;
  }
  CIrc *tile = GetCurrentTile();
  CMMframe *frame = tile ? tile->GetFrame() : nullptr;
  if (!frame || frame->GetMainAxis() == MM_AXIS_NONE) return 0;
  m_fSlicePosition = frame->GetSlicePosition();
  return 1;
}

BOOL CQyWinView::OrganizeOverScreens() {
  CMMwaitCursor wait;
  const int32_t screens = MultiMonGetScreenCount();
  CMMimage *images = GetDataObject();
  CDocument *document = GetDocument();
  // One screen or one image leaves nothing to spread. These tests come before the synchronisation
  // scope is touched, so leaving here needs no clean-up.
  if (screens <= 1 || !images || images->GetCount() <= 1 || !document) return FALSE;
  // No synchronisation while the pages are spread.
  const int32_t savedScope = CSynchroBase::GetScope(kMosaicFamily);
  // The scope is shared by all views and is put back only at the end of this method; a return
  // added in between would leave synchronisation off.
  CSynchroBase::SetScope(kMosaicFamily, kSynchroScopeOff);
  // This view comes first and so gets screen 0; the others follow in document order. Views beyond
  // the number of screens are left where they are.
  std::vector<CQyWinView *> views{this};
  for (POSITION p = document->GetFirstViewPosition(); p;)
    if (auto *v = dynamic_cast<CQyWinView *>(document->GetNextView(p)); v && v != this)
      views.push_back(v);
  CDIBlayout *layout = GetLayout();
  const CMMlayoutPattern *pattern = layout ? layout->GetLayoutPattern() : nullptr;
  // Each view takes over this view's tile pattern, so that all pages have the same size; without a
  // pattern a page is a single tile.
  const int32_t columns = pattern ? pattern->GetColumns() : 1;
  const int32_t rows = pattern ? pattern->GetRows() : 1;
  int32_t placed = 0;
  for (int32_t i = 0; i < int32_t(views.size()) && i < screens; ++i) {
    CQyWinView *view = views[size_t(i)];
    RetileScreenOfView(view, i);
    view->SetLayout(columns, rows);
    if (i == 0) {
      view->ShowImagesAt(0, 0, FALSE);
    } else {
      // Sent, not posted: this view's m_bDisplayFrameChanged is set before its cursor is read
      // below.
      SendMessage(g_MMmessages[kMMmsgDispFrameChanged], 0, 0);
      int32_t column = 0, row = 0;
      if (CMMmosaicGrid *grid = GetGrid()) grid->GetCursor(nullptr, nullptr, &column, &row);
      // Each further view starts at this view's cursor, with a negative column or row raised to 0,
      // and is then stepped forward to its own page.
      view->ShowImagesAt(std::max(column, 0), std::max(row, 0), FALSE);
      // Whole pages are skipped, one per screen already filled. With 3 columns and 2 rows the view
      // on screen 1 moves on 6 images and the one on screen 2 moves on 12.
      view->StepImage(columns * rows * i);
      view->RecalcLayout(view->clientSize());
    }
    if (CMMviewFrameLink *frame = view->GetFrameLink()) frame->ScreenMaximize(kMaximizeOverScreen);
    view->Invalidate(FALSE);
    ++placed;
  }
  RetileScreenOfView(this, 0);
  // The views lay themselves out while synchronisation is still off; only then does the saved
  // scope return.
  document->UpdateAllViews(nullptr, HintRelayout, nullptr);
  CSynchroBase::SetScope(kMosaicFamily, savedScope);
  // TRUE needs at least two views placed. With a single view the result is FALSE, although that
  // view has been laid out and maximised.
  return placed > 1;
}

// --- commands --------------------------------------------------------------------------------

void CQyWinView::OnSetFocus(CWnd *) {}

void CQyWinView::OnResetDisplay() {
  CMMwaitCursor wait;
  SynchroCommand(ID_QY_RESET_DISPLAY, 0);
  // The user's turns and flips go with the zoom; the session's own
  // orientation is applied again below.
  OnOrientation(ID_MM_ORIENT_IDENTITY);
  // The image as it first opened: fitted to its tile and centred (the
  // session, and a presentation state's size mode, are applied again below).
  if (CIrc *tile = GetCurrentTile()) {
    // The mode is set before the fit, and PropagateTileView comes after both, so what it passes on
    // is the finished state of the tile.
    tile->SetZoomMode(MM_ZOOM_FIT);
    FitImageToRect(tile, tile->GetRect(), TRUE);
    PropagateTileView(tile);
  }
  ReloadDisplaySession();
}

void CQyWinView::OnUpdateResetDisplay(CCmdUI *pCmdUI) {
  pCmdUI->Enable(!IsFrameMinimized() && !GetMagnifier() && !IsCineRunning());
}

void CQyWinView::OnStoreOwnWindows() {
  CQyOriginalImage *images = GetImageList();
  if (!images) return;
  images->StoreFrameWindows();
  // Question 6205 is not asked: the study-list operations behind its
  // answers do nothing in this system.
}

void CQyWinView::OnUpdateStoreOwnWindows(CCmdUI *pCmdUI) {
  // Without a series the connection is null, and the permission check decides on that alone.
  pCmdUI->Enable(SLconnectionCanEditContent(seriesConnection(GetImageList()), kSeriesType));
}

void CQyWinView::OnDeleteSeries() {
  CQyOriginalImage *images = GetImageList();
  SLnode *series = images ? images->GetSeriesNode() : nullptr;
  MMshell *shell = MMgetShell();
  if (!series || !shell) return;
  // seriesRecord gives null for a node whose record is not a series, and that null is passed on to
  // the delete call.
  SLmanagerDeleteSeries(shell->GetStudyListManager(), seriesRecord(series));
}

void CQyWinView::OnUpdateDeleteSeries(CCmdUI *pCmdUI) {
  pCmdUI->Enable(SLconnectionCanDelete(seriesConnection(GetImageList()), kSeriesType));
}

// Being handled here ends MFC's routing, so these commands do not travel on to the frame or the
// application.
void CQyWinView::OnSilenced() {}

void CQyWinView::OnRegionStatisticsLoaded() {
  CIrc *tile = GetCurrentTile();
  CMMframe *frame = tile ? tile->GetFrame() : nullptr;
  // The statistics need the pixels of the current frame. A missing tile or frame is answered with
  // the same loading message as a frame still being read.
  if (frame && frame->IsFrameLoaded())
    StartRegionStatistics();
  else
    showStatus(IDS_MM_CINE_LOADING);
}

// No menu offers the statistics: the toolbar's button is their one way in,
// so it is enabled while one closed shape without measurement is selected.
void CQyWinView::OnUpdateRegionStatistics(CCmdUI *pCmdUI) {
  pCmdUI->Enable(!IsFrameMinimized() && MMcanStartAreaMeasurement(GetAnnotationTool()));
}

void CQyWinView::OnCalibration() {
  // The tool is started first because the manager is asked for right after it.
  StartAnnotationTool();
  CGRmanager *manager = GetAnnotationTool();
  if (!manager) return;
  const int pending = manager->GetPendingMeasureKind();
  // The command also works as a switch. A pending calibration is dropped and the command ends
  // there; any other pending measure is dropped and the calibration takes its place.
  if (pending != 0) {
    manager->DropPendingMeasure(TRUE);
    if (pending == MM_MEASURE_CALIBRATION) return;
  }
  // The lines already drawn are counted after the pending measure is gone. With a limit of 1, one
  // existing calibration is enough to refuse another.
  if (MMcountCalibrations(manager) >= kMaxCalibrations) {
    showStatus(IDS_MM_CAL_ONLY_ONE);
    return;
  }
  CIrc *tile = GetCurrentTile();
  if (!tile) return;
  auto *calibration =
      new (std::nothrow) CMMmeasureCalibration(tile, MMframeRecord(tile->GetFrame()));
  // If the allocation failed, no tool is selected and the command ends without a message.
  if (calibration) manager->SelectMeasureTool(kLineTool, calibration, FALSE);
}

void CQyWinView::OnUpdateCalibration(CCmdUI *pCmdUI) {
  CGRmanager *manager = GetAnnotationTool();
  // The check mark shows only while a calibration waits to be drawn, not once the line exists.
  pCmdUI->SetCheck(manager && manager->GetPendingMeasureKind() == MM_MEASURE_CALIBRATION);
  pCmdUI->Enable(TRUE);
}

void CQyWinView::OnReloadImages() {
  if (!HasImageList()) return;
  // A series still being read is refused with a message, so the reload never runs alongside the
  // first read.
  if (IsSeriesLoading()) {
    showStatus(IDS_MM_CINE_LOADING);
    return;
  }
  CMMwaitCursor wait;
  // The flag goes up before the reload starts: the document's next refresh after loading then
  // sends the full layout hint too, and clears the flag.
  if (CQyWinDoc *document = GetQyDocument()) document->SetFullRefreshPending();
  if (CQyOriginalImage *images = GetImageList()) reloadImageInfo(images);
}

void CQyWinView::reloadImageInfo(CQyOriginalImage *images) {
  bool ok = true;
  for (POSITION p = images->GetHeadPosition(); p;) {
    auto *frame = dynamic_cast<CQyOriginalFrame *>(images->GetNext(p));
    CMMimageNode *node = frame ? frame->GetNode() : nullptr;
    // A failure does not stop the loop, so the remaining nodes are still reloaded. Nodes whose
    // file is not open are skipped and do not count as failures.
    if (node && node->IsFileOpen() && !node->LoadImageInfo()) ok = false;
  }
  if (!ok) {
    // Closed from a posted message, never inside this handler.
    if (auto *frame = dynamic_cast<MMseriesFrame *>(GetParentFrame())) frame->PostClose();
    return;
  }
  CDIBlayout *layout = GetLayout();
  CMMircList *tiles = new (std::nothrow) CMMircList;
  // Either one may be missing; a list that was made is released before leaving.
  if (!tiles || !layout) {
    if (tiles) tiles->Release();
    return;
  }
  // Tile numbers start at 1, so the last one equals the count. Places without a tile are left out
  // of the list.
  for (int32_t i = 1; i <= layout->GetTileCount(); ++i)
    if (CIrc *tile = layout->GetTileIrc(i)) tiles->AddTailRef(tile);
  RaisePageReads(tiles);
  // Gives up this method's own reference on the list, now that the page's reads have been raised.
  tiles->Release();
}

void CQyWinView::OnUpdateReloadImages(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }

void CQyWinView::OnFirstOrLastImage(UINT nID) {
  CMMmosaicGrid *grid = GetGrid();
  // An empty grid leaves before any message is sent.
  const int32_t columns = grid ? grid->GetCount() : 0;
  if (columns <= 0) return;
  int32_t column = 0, row = 0;
  if (nID == ID_QY_LAST_IMAGE) {
    // The last image sits at the end of the last column: with 4 columns, the last holding 10
    // frames, the target is column 3, row 9. An empty or missing column gives row 0. The first
    // image keeps 0, 0.
    column = columns - 1;
    POSITION at = grid->FindIndex(column);
    auto *frames = at ? static_cast<CMMircList *>(grid->GetAt(at)) : nullptr;
    row = frames ? std::max<int32_t>(static_cast<int32_t>(frames->GetCount()) - 1, 0) : 0;
  }
  // As a step does: the view's frame position changed.
  SendMessage(MMgetMessage(kMMmsgDispFrameChanged), 0, 0);
  // If the position cannot be shown, nothing is announced to others, though the changed-position
  // flag is already set.
  if (!ShowImagesAt(column, row, FALSE)) return;
  NotifyDisplayChanged();
  {
    // The inner block limits the wait cursor to the rendering. UpdateWindow paints at once, so
    // this view shows its new image before BroadcastJump is called.
    CMMwaitCursor wait;
    UpdateDisplay(0);
    UpdateWindow();
  }
  BroadcastJump();
}

void CQyWinView::OnLightBox() {
  CMMwaitCursor wait;
  CQyWinDoc *document = GetQyDocument();
  // The document only posts its requests, so the two settings below are in place before
  // OrganizeOverScreens runs. It then saves and restores the scope that SetLightBoxMode may have
  // switched on.
  if (!document || !document->SpreadOverScreens(this)) return;
  CSynchroBase::SetEnabled(TRUE);
  CQyWinDoc::SetLightBoxMode(true);
}

void CQyWinView::OnUpdateLightBox(CCmdUI *pCmdUI) {
  // Tests the screens alone. The command can still end without effect, for example when all images
  // fit on one page and SpreadOverScreens returns false.
  pCmdUI->Enable(MultiMonGetScreenCount() > kSingleScreen);
}

LRESULT CQyWinView::OnDisplayFrameChanged(WPARAM, LPARAM) {
  // Only records the change; nothing is rendered or repainted here.
  m_bDisplayFrameChanged = TRUE;
  return 0;
}

LRESULT CQyWinView::OnViewSetInfoMessage(WPARAM wParam, LPARAM lParam) {
  // The message carries a pointer, so what it points to must stay alive until this handler has
  // run.
  return HandleViewSetInfo(int32_t(wParam), reinterpret_cast<void *>(lParam));
}

// The target of the message SpreadOverScreens posts. It arrives after the requests for new
// windows, which are posted earlier to the main window.
LRESULT CQyWinView::OnOrganizeSeries(WPARAM, LPARAM) { return OrganizeOverScreens(); }

LRESULT CQyWinView::OnWindowLevelChanged(WPARAM wParam, LPARAM lParam) {
  m_bWindowLevelChanged = TRUE;
  // The base handler is called as a plain method and its result is dropped: the sender gets 0 in
  // any case.
  CMMviewMosaic::OnWLChanged(wParam, lParam);
  return 0;
}

void CQyWinView::OnDestroy() {
  ReleaseLocalizer();
  // The contrast bars are released by window handle, so this comes before the base handles the
  // destruction.
  if (auto *main = dynamic_cast<CQyMainFrame *>(MMgetShell())) main->ReleaseContrastBars(m_hWnd);
  CMMviewMosaic::OnDestroy();
}
