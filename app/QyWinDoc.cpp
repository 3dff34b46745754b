#include "app/QyWinDoc.h"

IMPLEMENT_DYNCREATE(CQyWinDoc, CMMdoc)

BEGIN_MESSAGE_MAP(CQyWinDoc, CMMdoc)
ON_COMMAND(CQyWinDoc::kCmdToggleLightBox, &CQyWinDoc::OnToggleLightBox)
ON_UPDATE_COMMAND_UI(CQyWinDoc::kCmdToggleLightBox, &CQyWinDoc::OnUpdateToggleLightBox)
END_MESSAGE_MAP()

CQyWinDoc::~CQyWinDoc() = default;

bool CQyWinDoc::LoadSeries(CMMseriesNode *) { return false; }
bool CQyWinDoc::AddImage(CMMframe *, bool, bool) { return false; }
void CQyWinDoc::RefreshAfterLoad() {}
int32_t CQyWinDoc::ApplyToImageViews(SLnode *) { return 0; }
int32_t CQyWinDoc::MoveFramesToScreen(int32_t) { return 0; }
POSITION CQyWinDoc::ActivateFirstViewFrame() { return nullptr; }
bool CQyWinDoc::SpreadOverScreens(CView *) { return false; }
void CQyWinDoc::LoadSettings() {}
void CQyWinDoc::SaveSettings() {}
bool CQyWinDoc::GetFreeMemoryOnClose() { return true; }
void CQyWinDoc::SetFreeMemoryOnClose(bool) {}
bool CQyWinDoc::GetLightBoxMode() { return false; }
void CQyWinDoc::SetLightBoxMode(bool) {}
int32_t CQyWinDoc::AddImage(CMMframe *frame, bool counting, int32_t mode) {
  return AddImage(frame, counting, mode != 0) ? 1 : 0;
}
void CQyWinDoc::RefreshAfterLoad(bool, bool) { RefreshAfterLoad(); }
void CQyWinDoc::ActivateView() {}
void CQyWinDoc::CloseViewFrames() {}
void CQyWinDoc::OnCloseDocument() { CMMdoc::OnCloseDocument(); }
void CQyWinDoc::OnToggleLightBox() {}
void CQyWinDoc::OnUpdateToggleLightBox(CCmdUI *) {}
