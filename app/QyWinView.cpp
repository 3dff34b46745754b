#include "app/QyWinView.h"

#include "viewer/interact/MMcontextMenuIds.h"
#include "viewer/interact/MMmessages.h"
#include "viewer/interact/MMprogressBar.h"
#include "viewer/sync/MMdisplaySession.h"
#include "viewer/views/MMviewIds.h"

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
ON_COMMAND(ID_QY_CALIBRATION, &CQyWinView::OnCalibration)
ON_UPDATE_COMMAND_UI(ID_QY_CALIBRATION, &CQyWinView::OnUpdateCalibration)
ON_COMMAND(ID_QY_RELOAD_IMAGES, &CQyWinView::OnReloadImages)
ON_UPDATE_COMMAND_UI(ID_QY_RELOAD_IMAGES, &CQyWinView::OnUpdateReloadImages)
// Each id alone: the ids between them are other commands.
ON_COMMAND_RANGE(ID_MM_LOCALIZER_OPTION1, ID_MM_LOCALIZER_OPTION1, &CQyWinView::OnLocalizerOption)
ON_COMMAND_RANGE(ID_MM_LOCALIZER_OPTION2, ID_MM_LOCALIZER_OPTION2, &CQyWinView::OnLocalizerOption)
ON_COMMAND_RANGE(ID_MM_LOCALIZER_OPTION3, ID_MM_LOCALIZER_OPTION3, &CQyWinView::OnLocalizerOption)
ON_COMMAND_RANGE(ID_MM_LOCALIZER_OPTION4, ID_MM_LOCALIZER_OPTION4, &CQyWinView::OnLocalizerOption)
ON_COMMAND(ID_QY_LIGHT_BOX, &CQyWinView::OnLightBox)
ON_UPDATE_COMMAND_UI(ID_QY_LIGHT_BOX, &CQyWinView::OnUpdateLightBox)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgDispFrameChanged], &CQyWinView::OnDisplayFrameChanged)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgViewSetInfo], &CQyWinView::OnViewSetInfoMessage)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgLocalizerDecoded], &CQyWinView::OnLocalizerDecoded)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgOrganizeMultiScreen], &CQyWinView::OnOrganizeSeries)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgWLChanged], &CQyWinView::OnWindowLevelChanged)
END_MESSAGE_MAP()

CQyWinView::CQyWinView() = default;

CQyWinView::~CQyWinView() {
  delete m_pProgress;
  delete m_pDisplaySession;
}

CQyWinDoc *CQyWinView::GetQyDocument() const { return nullptr; }
CQyOriginalImage *CQyWinView::GetImageList() const { return nullptr; }

void CQyWinView::OnInitialUpdate() { CMMviewMosaic::OnInitialUpdate(); }
void CQyWinView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
  CMMviewMosaic::OnActivateView(bActivate, pActivateView, pDeactiveView);
}
void CQyWinView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) {
  CMMviewMosaic::OnUpdate(pSender, lHint, pHint);
}
void CQyWinView::OnDraw(CDC *pDC) { CMMviewMosaic::OnDraw(pDC); }
void CQyWinView::Refresh() { CMMviewMosaic::Refresh(); }
void CQyWinView::StoreFrameWindows() {}
void CQyWinView::DrawOverlays(CDC *dc, const RECT *rect, BOOL drawExtras, BOOL drawSelection,
                              CPalette *palette) {
  CMMviewMosaic::DrawOverlays(dc, rect, drawExtras, drawSelection, palette);
}
double CQyWinView::GetSlicePosition() { return m_fSlicePosition; }
void CQyWinView::FillTileModeFlag(int32_t *tileMode) {
  if (tileMode) *tileMode = MMhasTileMode(0) ? 1 : 0;
}
void CQyWinView::SetProgressActive(int32_t) {}
int32_t CQyWinView::RetileScreenOfView(CMMview *, int32_t) { return 1; }
int32_t CQyWinView::GetDisplaySessionItem() {
  return m_pDisplaySession ? m_pDisplaySession->GetIgnorePState() : 0;
}
int32_t CQyWinView::CacheSlicePosition(BOOL) { return 1; }
BOOL CQyWinView::OrganizeOverScreens() { return FALSE; }

void CQyWinView::OnSetFocus(CWnd *) {}
void CQyWinView::OnResetDisplay() {}
void CQyWinView::OnUpdateResetDisplay(CCmdUI *) {}
void CQyWinView::OnStoreOwnWindows() {}
void CQyWinView::OnUpdateStoreOwnWindows(CCmdUI *) {}
void CQyWinView::OnDeleteSeries() {}
void CQyWinView::OnUpdateDeleteSeries(CCmdUI *) {}
void CQyWinView::OnSilenced() {}
void CQyWinView::OnRegionStatisticsLoaded() {}
void CQyWinView::OnCalibration() {}
void CQyWinView::OnUpdateCalibration(CCmdUI *) {}
void CQyWinView::OnReloadImages() {}
void CQyWinView::OnUpdateReloadImages(CCmdUI *) {}
void CQyWinView::OnLightBox() {}
void CQyWinView::OnUpdateLightBox(CCmdUI *) {}
LRESULT CQyWinView::OnDisplayFrameChanged(WPARAM, LPARAM) {
  m_bDisplayFrameChanged = TRUE;
  return 0;
}
LRESULT CQyWinView::OnViewSetInfoMessage(WPARAM wParam, LPARAM lParam) {
  return HandleViewSetInfo(int32_t(wParam), reinterpret_cast<void *>(lParam));
}
LRESULT CQyWinView::OnOrganizeSeries(WPARAM, LPARAM) { return OrganizeOverScreens(); }
LRESULT CQyWinView::OnWindowLevelChanged(WPARAM, LPARAM) {
  m_bWindowLevelChanged = TRUE;
  return 0;
}
void CQyWinView::OnDestroy() { CMMviewMosaic::OnDestroy(); }
