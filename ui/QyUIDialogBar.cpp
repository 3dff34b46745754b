/*
 * Delays the first filling of the bar's controls with a message posted to itself during creation,
 * and dispatches keyboard messages directly.
 */
#include "ui/QyUIDialogBar.h"

namespace {

// Registered by the first bar made, then kept for the run.
UINT g_initDialogBar = 0;

}  // namespace

IMPLEMENT_DYNAMIC(CQyUIDialogBar, CDialogBar)

BEGIN_MESSAGE_MAP(CQyUIDialogBar, CDialogBar)
ON_WM_CREATE()
ON_REGISTERED_MESSAGE(g_initDialogBar, &CQyUIDialogBar::OnInitDialogBarMessage)
END_MESSAGE_MAP()

CQyUIDialogBar::CQyUIDialogBar() { InitMessage(); }

// The message map holds the address of g_initDialogBar, so the constructor can fill it in before
// the window exists.
UINT CQyUIDialogBar::InitMessage() {
  if (!g_initDialogBar) g_initDialogBar = RegisterWindowMessageA("WM_INITDIALOGBAR");
  return g_initDialogBar;
}

int CQyUIDialogBar::OnCreate(LPCREATESTRUCT) {
  if (Default() == -1) return -1;
  // The controls are created after WM_CREATE; a posted message arrives once they exist.
  PostMessage(g_initDialogBar, 0, 0);
  return 0;
}

LRESULT CQyUIDialogBar::OnInitDialogBarMessage(WPARAM, LPARAM) {
  UpdateData(FALSE);
  OnInitDialogBar();
  return 0;
}

void CQyUIDialogBar::OnInitDialogBar() {}

BOOL CQyUIDialogBar::PreTranslateMessage(MSG *pMsg) {
  if (pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSDEADCHAR) {
    ::TranslateMessage(pMsg);
    ::DispatchMessageA(pMsg);
    return TRUE;
  }
  return CControlBar::PreTranslateMessage(pMsg);
}
