// Documents and views: the view list, updates with hints, the close life
// cycle, titles; a view's painting, activation and first update.
#include <algorithm>

#include "platform/mfc/afxres.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/metrics.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)

// --- CDocument -------------------------------------------------------------------------

CDocument::~CDocument() {
  // Views outliving their document must not reach back into it.
  for (POSITION pos = GetFirstViewPosition(); pos;) GetNextView(pos)->m_pDocument = nullptr;
  m_viewList.RemoveAll();
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
  m_strTitle = lpszTitle ? lpszTitle : "";
  UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL) {
  m_strPathName = lpszPathName ? lpszPathName : "";
  // The title is the file's name without its folder.
  CString name = m_strPathName;
  int cut = name.ReverseFind('/');
  int back = name.ReverseFind('\\');
  if (back > cut) cut = back;
  SetTitle(name.Mid(cut + 1));
}

void CDocument::AddView(CView *pView) {
  if (!pView || pView->m_pDocument == this) return;
  if (pView->m_pDocument) pView->m_pDocument->RemoveView(pView);
  m_viewList.AddTail(pView);
  pView->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView *pView) {
  if (!pView || pView->m_pDocument != this) return;
  if (POSITION pos = m_viewList.Find(pView)) m_viewList.RemoveAt(pos);
  pView->m_pDocument = nullptr;
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  // The last view gone, a document that deletes itself closes.
  if (m_viewList.IsEmpty() && m_bAutoDelete) {
    OnCloseDocument();
    return;
  }
  UpdateFrameCounts();
}

void CDocument::UpdateAllViews(CView *pSender, LPARAM lHint, CObject *pHint) {
  // A view may remove itself while it updates: walk a copy.
  std::vector<CView *> views;
  for (POSITION pos = GetFirstViewPosition(); pos;) views.push_back(GetNextView(pos));
  for (CView *view : views)
    if (view != pSender && m_viewList.Find(view)) view->OnUpdate(pSender, lHint, pHint);
}

void CDocument::UpdateFrameCounts() {
  // Each frame showing the document once, in view order.
  std::vector<CFrameWnd *> frames;
  for (POSITION pos = GetFirstViewPosition(); pos;) {
    CView *view = GetNextView(pos);
    if (!view->m_hWnd || !view->IsWindowVisible()) continue;
    CFrameWnd *frame = view->GetParentFrame();
    if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
      frames.push_back(frame);
  }
  int n = 0;
  for (CFrameWnd *frame : frames) {
    frame->m_nWindow = frames.size() > 1 ? ++n : 0;
    frame->OnUpdateFrameTitle(TRUE);
  }
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR) {
  // Documents of this system read their content themselves; the base only
  // starts afresh.
  DeleteContents();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR) {
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // The frames go first; the document must stay while its views go.
  BOOL autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;
  while (!m_viewList.IsEmpty()) {
    auto *view = static_cast<CView *>(m_viewList.GetHead());
    CFrameWnd *frame = view->GetParentFrame();
    if (frame) {
      PreCloseFrame(frame);
      frame->DestroyWindow();
    } else if (view->m_hWnd) {
      view->DestroyWindow();
    }
    // A view without a window (or one that stayed) leaves the list here.
    if (!m_viewList.IsEmpty() && m_viewList.GetHead() == view) RemoveView(view);
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  if (m_bAutoDelete) delete this;
}

BOOL CDocument::SaveModified() { return TRUE; }

BOOL CDocument::CanCloseFrame(CFrameWnd *pFrame) {
  // Another frame still shows the document: nothing is lost.
  for (POSITION pos = GetFirstViewPosition(); pos;)
    if (GetNextView(pos)->GetParentFrame() != pFrame) return TRUE;
  return SaveModified();
}

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, &CDocument::OnFileClose)
END_MESSAGE_MAP()

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// --- CView -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

void CView::PostNcDestroy() { delete this; }

CFrameWnd *CView::GetParentFrame() const { return CWnd::GetParentFrame(); }

BOOL CView::PreCreateWindow(CREATESTRUCT &cs) {
  if (!cs.lpszClass)
    cs.lpszClass =
        AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, UserStandardCursor(IDC_ARROW),
                            reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
  // The border a frame asks for is drawn as the sunken edge.
  if (cs.style & WS_BORDER) {
    cs.style &= ~WS_BORDER;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
  }
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  auto *context = static_cast<CCreateContext *>(lpcs->lpCreateParams);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  EndPreviewOf(this);  // a preview never outlives the view it shows
  CFrameWnd *frame = GetParentFrame();
  if (frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
  CWnd::OnDestroy();
}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc, nullptr);
  OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message) {
  int result = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
  if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT) return result;
  if (CFrameWnd *frame = GetParentFrame()) {
    HWND focus = ::GetFocus();
    if (frame->GetActiveView() == this) {
      if (focus != m_hWnd && !::IsChild(m_hWnd, focus)) OnActivateView(TRUE, this, this);
    } else {
      frame->SetActiveView(this);
    }
  }
  return result;
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  // One first update, however often the frame's set-up asks.
  if (!m_bInitialUpdateDone) {
    m_bInitialUpdateDone = TRUE;
    OnInitialUpdate();
  }
  return 0;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView *, LPARAM, CObject *) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *) {
  if (!bActivate || pActivateView != this) return;
  // Take the focus when our frame is the active window's.
  CFrameWnd *top = GetTopLevelFrame();
  if (!top || ::GetActiveWindow() != top->m_hWnd) return;
  HWND focus = ::GetFocus();
  if (focus != m_hWnd && !::IsChild(m_hWnd, focus)) SetFocus();
}

void CView::OnActivateFrame(UINT, CFrameWnd *) {}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

