/*
 * Hosts a modeless dialog inside a mini frame and takes the pair apart from either side.
 * CreateFloating makes the frame, links the two objects, creates the dialog as the frame's child
 * and fits the frame around it. OK, Cancel and deletion of the box go through DockBack, which
 * moves the dialog out before destroying the frame, while closing the frame destroys the dialog
 * along with it.
 */
#include "ui/QyUIfloatingDialog.h"

#include <new>

IMPLEMENT_DYNCREATE(CQyUIFloatingDialogBox, CDialog)
IMPLEMENT_DYNCREATE(CQyUIFloatingDialogFrame, CMiniFrameWnd)

namespace {

// A popup with a small caption, active with its owner, opening no system menu.
constexpr DWORD kFrameStyle = WS_POPUP | WS_CAPTION | MFS_SYNCACTIVE | MFS_BLOCKSYSMENU;

}  // namespace

// --- the box ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQyUIFloatingDialogBox, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CQyUIFloatingDialogBox::~CQyUIFloatingDialogBox() { DockBack(); }

BOOL CQyUIFloatingDialogBox::CreateFloating(UINT nIDTemplate, CWnd *pParentWnd, CPoint point,
                                            DWORD dwStyle, DWORD dwExStyle) {
  // An existing frame is reused as it stands, so point, the styles and pParentWnd count only on
  // the call that makes it. If the dialog then fails, the frame stays linked for the next attempt
  // or for DockBack.
  if (!m_pFrame) {
    m_pFrame = CQyUIFloatingDialogFrame::CreateFloatingFrame(point.x, point.y, dwStyle, dwExStyle,
                                                             pParentWnd);
    if (m_pFrame) m_pFrame->SetDialog(this);
  }
  if (!m_pFrame) return FALSE;
  if (!CDialog::Create(nIDTemplate, m_pFrame)) return FALSE;
  FitFrame();
  return TRUE;
}

BOOL CQyUIFloatingDialogBox::ShowWindow(int nCmdShow) {
  if (m_pFrame && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->ShowWindow(nCmdShow);
  return CDialog::ShowWindow(nCmdShow);
}

void CQyUIFloatingDialogBox::SetTitle(LPCTSTR lpszTitle) {
  if (m_pFrame && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->SetWindowText(lpszTitle);
}

void CQyUIFloatingDialogBox::OnOK() {
  DockBack();
  CDialog::OnOK();
  // The base handler's EndDialog only hides a modeless dialog, so the window is destroyed
  // explicitly.
  DestroyWindow();
}

void CQyUIFloatingDialogBox::OnCancel() {
  DockBack();
  CDialog::OnCancel();
  DestroyWindow();
}

BOOL CQyUIFloatingDialogBox::Close(BOOL bForce) {
  if (!bForce) return TRUE;
  // Cleared first, so that any DockBack reached through WM_CLOSE returns at once.
  m_pFrame = nullptr;
  if (m_hWnd && ::IsWindow(m_hWnd)) SendMessage(WM_CLOSE);
  return TRUE;
}

void CQyUIFloatingDialogBox::OnFrameSize(UINT, int, int) {}

void CQyUIFloatingDialogBox::DockBack() {
  CQyUIFloatingDialogFrame *frame = m_pFrame;
  if (!frame) return;
  // Unlinked first: the frame's destruction must not call back into the box.
  m_pFrame = nullptr;
  frame->m_pBox = nullptr;
  if (!::IsWindow(frame->m_hWnd) || frame->m_bDestroying) return;
  HWND owner = ::GetWindow(frame->m_hWnd, GW_OWNER);
  // The dialog is a child of the frame's window and would be destroyed with it, so it moves to the
  // owner first.
  if (m_hWnd && ::IsWindow(m_hWnd)) ::SetParent(m_hWnd, owner);
  frame->DestroyWindow();
}

void CQyUIFloatingDialogBox::FitFrame() {
  if (!m_pFrame || !::IsWindow(m_pFrame->m_hWnd) || !m_hWnd) return;
  CRect r;
  GetClientRect(&r);
  ClientToScreen(&r);
  // Grows the client rectangle by the frame's borders and caption: with 3-pixel borders and a
  // 20-pixel caption, (100, 200, 400, 350) becomes (97, 177, 403, 353).
  m_pFrame->CalcWindowRect(&r);
  m_pFrame->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

void CQyUIFloatingDialogBox::OnDestroy() {
  // Inside the frame's own destruction only the links go (DockBack sees
  // the frame going); otherwise the frame goes first.
  DockBack();
  CDialog::OnDestroy();
}

// --- the frame ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQyUIFloatingDialogFrame, CMiniFrameWnd)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CQyUIFloatingDialogFrame::~CQyUIFloatingDialogFrame() {
  // Still linked when no dialog window was there to unlink it, for instance after CDialog::Create
  // failed; Close(TRUE) makes the box forget this object.
  if (CQyUIFloatingDialogBox *box = m_pBox) {
    m_pBox = nullptr;
    box->Close(TRUE);
  }
}

CQyUIFloatingDialogFrame *CQyUIFloatingDialogFrame::CreateFloatingFrame(int x, int y, DWORD dwStyle,
                                                                        DWORD dwExStyle,
                                                                        CWnd *pOwner) {
  CObject *made = nullptr;
  try {
    made = RUNTIME_CLASS(CQyUIFloatingDialogFrame)->CreateObject();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  auto *frame = dynamic_cast<CQyUIFloatingDialogFrame *>(made);
  if (!frame) {
    delete made;
    return nullptr;
  }
  BOOL ok = frame->CreateEx(dwExStyle, nullptr, nullptr, dwStyle | kFrameStyle,
                            CRect(x, y, x + 1, y + 1), pOwner, 0);
  if (!ok || !::IsWindow(frame->m_hWnd)) {
    // Not deleted by its window (see PostNcDestroy): ours to delete.
    if (frame->m_hWnd && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    delete frame;
    return nullptr;
  }
  // Set last: from here on the window's destruction deletes the object.
  frame->m_bDeleteWithWindow = TRUE;
  return frame;
}

void CQyUIFloatingDialogFrame::PostNcDestroy() {
  // Until CreateFloatingFrame has handed the frame out, a failed creation
  // leaves the object to it.
  if (m_bDeleteWithWindow) delete this;
}

void CQyUIFloatingDialogFrame::OnSize(UINT nType, int cx, int cy) {
  if (m_pBox) m_pBox->OnFrameSize(nType, cx, cy);
  CMiniFrameWnd::OnSize(nType, cx, cy);
}

void CQyUIFloatingDialogFrame::OnClose() {
  if (!m_pBox || m_pBox->Close(FALSE)) CMiniFrameWnd::OnClose();
}

void CQyUIFloatingDialogFrame::OnDestroy() {
  // WM_DESTROY reaches a parent before its children, so the flag is already up when the box's
  // OnDestroy calls DockBack.
  m_bDestroying = TRUE;
  CMiniFrameWnd::OnDestroy();
}
