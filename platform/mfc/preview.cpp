// Print preview inside the frame: the preview view takes the place of the
// frame's client window, the control bars are hidden, and the page the
// printing view draws into a printer device context is shown scaled.
#include <algorithm>

#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxext.h"

namespace {

// The button row along the top and the page's surroundings, in pixels.
constexpr int kButtonWidth = 90, kButtonHeight = 24, kButtonGap = 4;
// One gap above the buttons and one below: 24 + 2 * 4 = 32 pixels, which GetPageRect keeps free of
// the page.
constexpr int kButtonRow = kButtonHeight + 2 * kButtonGap;
constexpr int kPageMargin = 8;
constexpr int kShadow = 3;
const COLORREF kFieldColor = RGB(128, 128, 128);

struct PreviewButton {
  UINT id, text;
};
constexpr PreviewButton kButtons[] = {
    {AFX_ID_PREVIEW_PRINT, AFX_IDS_PREVIEW_PRINT},
    {AFX_ID_PREVIEW_NEXT, AFX_IDS_PREVIEW_NEXT},
    {AFX_ID_PREVIEW_PREV, AFX_IDS_PREVIEW_PREV},
    {AFX_ID_PREVIEW_CLOSE, AFX_IDS_PREVIEW_CLOSE},
};

// The preview a frame shows in place of its client, if any.
CPreviewView *previewOf(CFrameWnd *frame) {
  // While a preview runs it holds the first pane's ID, so that ID alone tells the two states
  // apart: an ordinary client view fails the cast and gives null.
  return dynamic_cast<CPreviewView *>(
      CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, AFX_IDW_PANE_FIRST)));
}

}  // namespace

// --- starting and ending ---------------------------------------------------------------

void CView::OnFilePrintPreview() {
  CFrameWnd *frame = GetTopLevelFrame();
  if (frame && previewOf(frame)) return;  // already previewing
  // DoPrintPreview takes the state over only when it succeeds; from then on the preview view's
  // destructor deletes it. After a failure it is still ours to delete.
  auto *state = new CPrintPreviewState;
  if (!DoPrintPreview(0, this, RUNTIME_CLASS(CPreviewView), state)) {
    delete state;
    AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
  }
}

// Swaps the preview in for the client pane. The pane's ID is moved aside before the preview is
// created, because the frame lays out whichever window carries AFX_IDW_PANE_FIRST, and it is given
// back if the preview can't start. OnEndPrintPreview undoes these steps from what is recorded in
// pState.
BOOL CView::DoPrintPreview(UINT, CView *pPrintView, CRuntimeClass *pPreviewViewClass,
                           CPrintPreviewState *pState) {
  CFrameWnd *frame = GetTopLevelFrame();
  if (!frame || !pPrintView || !pPreviewViewClass || !pState) return FALSE;
  if (previewOf(frame)) return FALSE;  // one preview at a time
  CFrameWnd *viewFrame = pPrintView->GetParentFrame();
  // The printing view's own frame may be a child of the top-level frame, so the view to reactivate
  // is looked up there and not in frame.
  pState->pViewActiveOld = viewFrame ? viewFrame->GetActiveView() : nullptr;

  CCreateContext context;
  context.m_pNewViewClass = pPreviewViewClass;
  context.m_pCurrentFrame = frame;
  CWnd *pane = frame->GetDlgItem(AFX_IDW_PANE_FIRST);
  if (pane) pane->SetDlgCtrlID(AFX_IDW_PANE_SAVE);  // the preview takes its place
  auto *preview = dynamic_cast<CPreviewView *>(frame->CreateView(&context, AFX_IDW_PANE_FIRST));
  auto *info = new CPrintInfo;
  info->m_bPreview = TRUE;
  if (!preview || !preview->SetPrintView(pPrintView, info)) {
    delete info;
    if (preview) preview->DestroyWindow();
    if (pane) pane->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
    return FALSE;
  }
  preview->m_pPreviewState = pState;

  // Bars hidden, the client out of sight, the preview in front and active.
  for (POSITION pos = frame->m_listControlBars.GetHeadPosition(); pos;) {
    auto *bar = static_cast<CControlBar *>(frame->m_listControlBars.GetNext(pos));
    // Bars the user had already hidden are not recorded, or closing the preview would bring them
    // up. The style bit is tested as well because IsWindowVisible is also false for a shown bar
    // whose parent is hidden.
    if (!bar->IsWindowVisible() && !(bar->GetStyle() & WS_VISIBLE)) continue;
    pState->barsHidden.push_back(bar);
  }
  for (CControlBar *bar : pState->barsHidden) frame->ShowControlBar(bar, FALSE, TRUE);
  if (pane) {
    pState->hWndPane = pane->m_hWnd;
    pane->ShowWindow(SW_HIDE);
  }
  // Run after the bars are gone and before the preview is shown, so that it appears at its final
  // size, with the room the bars gave up.
  frame->RecalcLayout();
  preview->ShowWindow(SW_SHOW);
  frame->SetActiveView(preview);
  preview->SetFocus();
  return TRUE;
}

// Called by ClosePreview. OnEndPrinting comes first, while the printer device context is still
// attached and the state still alive; both last until the preview view is destroyed.
void CView::OnEndPrintPreview(CDC *pDC, CPrintInfo *pInfo, POINT, CPreviewView *pView) {
  OnEndPrinting(pDC, pInfo);
  CFrameWnd *frame = pView->GetTopLevelFrame();
  CPrintPreviewState *state = pView->m_pPreviewState;
  if (!frame || !state) return;
  // The preview leaves the client's place; it is destroyed once its own
  // message is over (its buttons may be the ones asking).
  pView->ShowWindow(SW_HIDE);
  // Gives up the pane ID before the client takes it back, so that two children never share it and
  // previewOf no longer finds this view while its WM_CLOSE is waiting.
  pView->SetDlgCtrlID(0);
  // The frame must not keep a pointer to a view that is about to be destroyed.
  if (frame->GetActiveView() == pView) frame->SetActiveView(nullptr, FALSE);
  if (CWnd *pane = CWnd::FromHandle(state->hWndPane)) {
    pane->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
    pane->ShowWindow(SW_SHOW);
  }
  for (CControlBar *bar : state->barsHidden) frame->ShowControlBar(bar, TRUE, TRUE);
  frame->RecalcLayout();
  if (state->pViewActiveOld) {
    if (CFrameWnd *viewFrame = state->pViewActiveOld->GetParentFrame())
      viewFrame->SetActiveView(state->pViewActiveOld);
  }
  pView->PostMessage(WM_CLOSE);
}

// Ends the preview only if it shows this very view; a preview of another view in the same frame
// stays open.
void EndPreviewOf(CView *pPrintView) {
  CFrameWnd *frame = pPrintView->GetTopLevelFrame();
  CPreviewView *preview = frame ? previewOf(frame) : nullptr;
  if (preview && preview->m_pPrintView == pPrintView) preview->ClosePreview();
}

// --- the preview view -------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CPreviewView, CView)
BEGIN_MESSAGE_MAP(CPreviewView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_KEYDOWN()
ON_COMMAND(AFX_ID_PREVIEW_CLOSE, &CPreviewView::OnPreviewClose)
ON_COMMAND(AFX_ID_PREVIEW_PRINT, &CPreviewView::OnPreviewPrint)
ON_COMMAND(AFX_ID_PREVIEW_NEXT, &CPreviewView::OnNextPage)
ON_COMMAND(AFX_ID_PREVIEW_PREV, &CPreviewView::OnPrevPage)
END_MESSAGE_MAP()

CPreviewView::CPreviewView() = default;

CPreviewView::~CPreviewView() {
  // Must happen before the info is deleted: that deletes the print dialog, whose destructor calls
  // DeleteDC on this same handle. Left attached, the handle would be deleted a second time by
  // m_dcPrint's own destructor.
  m_dcPrint.Detach();  // the print dialog's
  delete m_pPreviewInfo;
  delete m_pPreviewState;
}

int CPreviewView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CView::OnCreate(lpcs) == -1) return -1;
  // A button's control ID is also its command ID, so a click arrives as WM_COMMAND and is routed
  // by the message map. The buttons are created on top of each other; layoutButtons spreads them
  // out.
  for (const PreviewButton &b : kButtons) {
    CString text;
    text.LoadString(b.text);
    ::CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, kButtonWidth,
                      kButtonHeight, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(b.id)),
                      nullptr, nullptr);
  }
  layoutButtons();
  return 0;
}

// Does the opening half of a print run: prepare, attach the device context, begin. pInfo must
// already have m_bPreview set, since DoPreparePrinting then takes the application's printer
// without a dialog.
BOOL CPreviewView::SetPrintView(CView *pPrintView, CPrintInfo *pInfo) {
  m_pPrintView = pPrintView;
  m_pPreviewInfo = pInfo;
  if (!pPrintView->OnPreparePrinting(pInfo)) return FALSE;
  m_dcPrint.Attach(pInfo->m_pPD->GetPrinterDC());
  m_dcPrint.m_bPrinting = TRUE;
  // Set before OnBeginPrinting so that the view sees a valid page there; a lowest page of 0 gives
  // page 1, one of 3 gives page 3. The buttons are updated afterwards, so limits the view changes
  // in OnBeginPrinting count.
  pInfo->m_nCurPage = std::max<UINT>(pInfo->GetMinPage(), 1);
  pPrintView->OnBeginPrinting(&m_dcPrint, pInfo);
  updateButtons();
  return TRUE;
}

void CPreviewView::layoutButtons() {
  int x = kButtonGap;
  for (const PreviewButton &b : kButtons) {
    if (HWND h = ::GetDlgItem(m_hWnd, static_cast<int>(b.id)))
      ::MoveWindow(h, x, kButtonGap, kButtonWidth, kButtonHeight, TRUE);
    // Steps of 90 + 4 put the buttons at x = 4, 98, 192 and 286.
    x += kButtonWidth + kButtonGap;
  }
}

void CPreviewView::updateButtons() {
  if (!m_hWnd || !m_pPreviewInfo) return;
  const UINT page = m_pPreviewInfo->m_nCurPage;
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_ID_PREVIEW_NEXT), page < m_pPreviewInfo->GetMaxPage());
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_ID_PREVIEW_PREV), page > m_pPreviewInfo->GetMinPage());
}

void CPreviewView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  // The page is scaled and centred to the window, so a new size moves all of it, not just the
  // uncovered strip. The rendered page itself stays valid and is only stretched anew.
  Invalidate(TRUE);
}

BOOL CPreviewView::OnEraseBkgnd(CDC *) { return TRUE; }  // OnDraw paints everything

// Where the page goes in the client area; empty when there is no printer or no room left. For an
// 819 x 851 client, 800 x 800 is available. A 600 x 800 page fitted to the width would be 1066
// high, so it is fitted to the height instead: 600 x 800, at left 109 and top 40.
CRect CPreviewView::GetPageRect() const {
  CRect client;
  GetClientRect(&client);
  if (!m_dcPrint.GetSafeHdc()) return CRect();
  const int pw = m_dcPrint.GetDeviceCaps(HORZRES), ph = m_dcPrint.GetDeviceCaps(VERTRES);
  const int aw = client.Width() - 2 * kPageMargin - kShadow;
  const int ah = client.Height() - kButtonRow - 2 * kPageMargin - kShadow;
  if (pw <= 0 || ph <= 0 || aw <= 0 || ah <= 0) return CRect();
  // The whole page, its proportions kept, centred.
  int w = aw, h = static_cast<int>(int64_t{aw} * ph / pw);
  if (h > ah) {
    h = ah;
    w = static_cast<int>(int64_t{ah} * pw / ph);
  }
  const int left = (client.Width() - w) / 2;
  const int top = kButtonRow + kPageMargin + (ah - h) / 2;
  return CRect(left, top, left + w, top + h);
}

void CPreviewView::renderPage() {
  // The page is drawn into the printer device context once and reused by later repaints until the
  // page number changes. After ClosePreview there is no printing view left to ask.
  if (m_bRendered || !m_dcPrint.GetSafeHdc() || !m_pPrintView) return;
  CPrintInfo &info = *m_pPreviewInfo;
  const int width = m_dcPrint.GetDeviceCaps(HORZRES), height = m_dcPrint.GetDeviceCaps(VERTRES);
  ::PatBlt(m_dcPrint, 0, 0, width, height, WHITENESS);
  // The view may change the mapping mode, origin or clipping. RestoreDC takes that back, so that
  // OnDraw can copy from 0, 0 in device pixels.
  const int saved = m_dcPrint.SaveDC();
  m_pPrintView->OnPrepareDC(&m_dcPrint, &info);
  info.m_rectDraw.SetRect(0, 0, width, height);
  // Converted after OnPrepareDC, because the view expects the rectangle in the logical units it
  // has just set up.
  m_dcPrint.DPtoLP(&info.m_rectDraw);
  m_pPrintView->OnPrint(&m_dcPrint, &info);
  m_dcPrint.RestoreDC(saved);
  m_bRendered = TRUE;
}

void CPreviewView::OnDraw(CDC *pDC) {
  CRect client;
  GetClientRect(&client);
  CBrush field(kFieldColor);
  pDC->FillRect(&client, &field);
  CRect page = GetPageRect();
  if (page.IsRectEmpty()) return;
  renderPage();
  // Painted before the page, which then covers all but a 3-pixel edge at the right and bottom.
  CRect shadow = page;
  shadow.OffsetRect(kShadow, kShadow);
  CBrush black(RGB(0, 0, 0));
  pDC->FillRect(&shadow, &black);
  // HALFTONE averages the source pixels, which keeps thin lines and small text from dropping out
  // when a printer-sized page is shrunk to the window.
  const int mode = ::SetStretchBltMode(*pDC, HALFTONE);
  ::StretchBlt(*pDC, page.left, page.top, page.Width(), page.Height(), m_dcPrint, 0, 0,
               m_dcPrint.GetDeviceCaps(HORZRES), m_dcPrint.GetDeviceCaps(VERTRES), SRCCOPY);
  ::SetStretchBltMode(*pDC, mode);
}

void CPreviewView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_ESCAPE) {
    ClosePreview();
    return;
  }
  CView::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Catches Escape while one of the buttons has the focus; the key message then goes to the button
// and would not reach OnKeyDown.
BOOL CPreviewView::PreTranslateMessage(MSG *pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE &&
      (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
    ClosePreview();
    return TRUE;
  }
  return CView::PreTranslateMessage(pMsg);
}

void CPreviewView::ClosePreview() {
  if (!m_pPrintView) return;
  CView *view = m_pPrintView;
  // Cleared before the call, so that a second request arriving during or after the closing does
  // nothing.
  m_pPrintView = nullptr;  // once
  view->OnEndPrintPreview(&m_dcPrint, m_pPreviewInfo, CPoint(0, 0), this);
}

void CPreviewView::OnPreviewClose() { ClosePreview(); }

void CPreviewView::OnPreviewPrint() {
  CFrameWnd *frame = GetTopLevelFrame();
  // Posts the preview's WM_CLOSE ahead of the print command below. Posted messages keep their
  // order, so the view is destroyed before printing starts.
  ClosePreview();
  // Printed once the preview is gone, through the frame's command route.
  if (frame) frame->PostMessage(WM_COMMAND, ID_FILE_PRINT);
}

void CPreviewView::OnNextPage() {
  if (m_pPreviewInfo->m_nCurPage >= m_pPreviewInfo->GetMaxPage()) return;
  ++m_pPreviewInfo->m_nCurPage;
  // Makes the next OnDraw render the new page instead of stretching the old one.
  m_bRendered = FALSE;
  updateButtons();
  Invalidate(FALSE);
  // Takes the focus back from the clicked button, which updateButtons may just have disabled.
  SetFocus();
}

void CPreviewView::OnPrevPage() {
  // Also keeps the unsigned page number from wrapping round below zero.
  if (m_pPreviewInfo->m_nCurPage <= m_pPreviewInfo->GetMinPage()) return;
  --m_pPreviewInfo->m_nCurPage;
  m_bRendered = FALSE;
  updateButtons();
  Invalidate(FALSE);
  SetFocus();
}
