// Series attachment, frame arrival, page priority and the display
// session's layout rules of the series view.
#include "app/QyWinView.h"

int32_t CQyWinView::AttachSeries(CQyOriginalImage *, POSITION, const int32_t *) { return 1; }
int32_t CQyWinView::OnFrameArrived(CMMframe *, BOOL) { return 1; }
int32_t CQyWinView::FitFrameToImage() { return 0; }
int32_t CQyWinView::PrioritizePageReads(int32_t) { return 0; }
void CQyWinView::ReloadDisplaySession() {}
void CQyWinView::ApplySessionLayout(const int32_t *) {}
int32_t CQyWinView::GetTileOrientation(CMMframe *) { return 0; }
void CQyWinView::GetGridLayoutForFrame(CMMframe *, int32_t *columnKey, int32_t *rowKey) {
  if (columnKey) *columnKey = -1;
  if (rowKey) *rowKey = 0;
}
LRESULT CQyWinView::HandleViewSetInfo(int32_t code, void *object) {
  return CMMviewMosaic::OnViewSetInfo(WPARAM(code), reinterpret_cast<LPARAM>(object));
}
void CQyWinView::ApplySessionAsFirst(CIrc *) {}
void CQyWinView::ApplySessionToTile(CIrc *) {}
QyPlaneCodes CQyWinView::GetPlaneCodes(int32_t) const { return QyPlaneCodes{}; }
