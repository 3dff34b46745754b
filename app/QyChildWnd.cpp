#include "app/QyChildWnd.h"

const UINT QYWM_GETDISPLAYEDOBJECT = kMMmsgDisplayedObject;
const UINT QYWM_FITFRAMETOLAYOUT = WM_APP + 1;
bool g_bDragFullWindows = true;

namespace {
QyFrameDestroyedHandler g_frameDestroyed = nullptr;
}  // namespace

void QySetFrameDestroyedHandler(QyFrameDestroyedHandler handler) { g_frameDestroyed = handler; }

IMPLEMENT_DYNCREATE(CQyChildWnd, CMMchildWnd)

BEGIN_MESSAGE_MAP(CQyChildWnd, CMMchildWnd)
ON_WM_SYSCOMMAND()
ON_WM_SIZING()
ON_WM_NCACTIVATE()
END_MESSAGE_MAP()

CQyChildWnd::~CQyChildWnd() = default;

void CQyChildWnd::SetDisplayedObject(SLnode *node, const char *title) {
  m_pDisplayedObject = node;
  if (title && m_hWnd) SetWindowText(title);
}

void CQyChildWnd::Activate() {
  if (m_hWnd) MDIActivate();
}

void CQyChildWnd::PostClose() {
  if (m_hWnd) PostMessage(WM_CLOSE);
}

BOOL CQyChildWnd::BindDocument(CDocument *, CDocTemplate *) { return TRUE; }
CView *CQyChildWnd::GetActiveWinView() { return nullptr; }
void CQyChildWnd::MoveFrame(const RECT &, BOOL) {}
void CQyChildWnd::FitFrameToLayout(bool) {}

LRESULT CQyChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CMMchildWnd::DefWindowProc(message, wParam, lParam);
}
void CQyChildWnd::ActivateFrame(int nCmdShow) { CMMchildWnd::ActivateFrame(nCmdShow); }
void CQyChildWnd::OnUpdateFrameMenu(BOOL bActive, CWnd *pActivateWnd, HMENU hMenuAlt) {
  CMMchildWnd::OnUpdateFrameMenu(bActive, pActivateWnd, hMenuAlt);
}
void CQyChildWnd::GetPatientNodes(CPtrList &) {}
void CQyChildWnd::GetStudyNodes(CPtrList &) {}
int32_t CQyChildWnd::NextFrameInCell(int32_t) { return 0; }
int32_t CQyChildWnd::PrevFrameInCell(int32_t) { return 0; }
int32_t CQyChildWnd::ScreenMaximize(int32_t mode) { return CMMchildWnd::ScreenMaximize(mode); }
void CQyChildWnd::OnSysCommand(UINT nID, LPARAM lParam) { CMMchildWnd::OnSysCommand(nID, lParam); }
void CQyChildWnd::OnSizing(UINT, LPRECT) {}
BOOL CQyChildWnd::OnNcActivate(BOOL bActive) { return CMMchildWnd::OnNcActivate(bActive); }
void CQyChildWnd::OnDestroyFrame() {}
CQyChildView *CQyChildWnd::GetChildView() { return nullptr; }
