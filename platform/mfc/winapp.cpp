// The thread and application objects: the message loop with idle
// processing, translation before dispatch, and the wait cursor.
#include "platform/mfc/afxwin.h"
#include "platform/win/kernel/globalmem.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

bool AfxInsideHandler();               // wnd.cpp
void AfxIdleUpdateFrames(CWnd *main);  // frame.cpp

namespace {
CWinApp *theApp = nullptr;
}  // namespace

CWinApp *AfxGetApp() { return theApp; }

CWnd *AfxGetMainWnd() { return theApp ? theApp->GetMainWnd() : nullptr; }

void AfxPostQuitMessage(int nExitCode) { ::PostQuitMessage(nExitCode); }

int CWinThread::Run() {
  BOOL idle = TRUE;
  LONG idleCount = 0;
  MSG peek;
  for (;;) {
    while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idle = FALSE;
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = TRUE;
        idleCount = 0;
      }
    } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinThread::PumpMessage() {
  if (::GetMessageA(&m_msgCur, nullptr, 0, 0) <= 0) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG *pMsg) {
  if (!pMsg->hwnd) return FALSE;  // thread messages have no window to walk
  CWnd *main = GetMainWnd();
  if (CWnd::WalkPreTranslateTree(AfxHwnd(main), pMsg)) return TRUE;
  // A window outside the main window (a modeless box) still lets the main
  // window translate its keys.
  if (main && main->m_hWnd) {
    CWnd *w = CWnd::FromHandle(pMsg->hwnd);
    CWnd *top = w ? w->GetTopLevelParent() : nullptr;
    if (AfxHwnd(top) != main->m_hWnd) return main->PreTranslateMessage(pMsg);
  }
  return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG *pMsg) {
  if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
    bool same = pMsg->pt.x == m_ptCursorLast.x && pMsg->pt.y == m_ptCursorLast.y &&
                pMsg->message == m_nMsgLast;
    m_ptCursorLast = pMsg->pt;
    m_nMsgLast = pMsg->message;
    return same ? FALSE : TRUE;
  }
  return pMsg->message != WM_PAINT;
}

BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount <= 0) {
    CWnd *main = GetMainWnd();
    if (main && main->m_hWnd && main->IsWindowVisible()) {
      AfxCallWndProc(main, main->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
      main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
    return TRUE;
  }
  // Temporary objects handed to a handler that is still running (idle
  // processing called from inside one) must stay.
  if (!AfxInsideHandler()) {
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    CDC::DeleteTempMap();
  }
  return FALSE;
}

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(lpszAppName) { theApp = this; }

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp::~CWinApp() {
  while (!m_templateList.IsEmpty()) delete static_cast<CDocTemplate *>(m_templateList.RemoveHead());
  if (m_hDevMode) GlobalFree(m_hDevMode);
  if (m_hDevNames) GlobalFree(m_hDevNames);
  if (theApp == this) theApp = nullptr;
}

BOOL CWinApp::OnIdle(LONG lCount) {
  BOOL more = CWinThread::OnIdle(lCount);
  // Frames outside the main window (floating ones) update too.
  if (lCount <= 0) AfxIdleUpdateFrames(GetMainWnd());
  return more;
}

int CWinApp::Run() {
  // FALSE when another instance serves the class: this one runs unfound.
  if (m_pMainWnd && m_pMainWnd->m_hWnd) ::UserPublishWindow(m_pMainWnd->m_hWnd);
  return CWinThread::Run();
}

void CWinApp::DoWaitCursor(int nCode) {
  m_nWaitCursorCount += nCode;
  if (m_nWaitCursorCount > 0) {
    HCURSOR previous = ::SetCursor(UserStandardCursor(IDC_WAIT));
    if (nCode > 0 && m_nWaitCursorCount == 1) m_hcurWaitCursorRestore = previous;
  } else {
    m_nWaitCursorCount = 0;
    ::SetCursor(m_hcurWaitCursorRestore);
  }
}
