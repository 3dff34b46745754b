// Frame windows: creation from a resource id, the client and its views,
// bar layout, command routing, accelerators, prompts and tool tips, titles;
// mini frames.
#include <cstring>
#include <set>

#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/display/metrics.h"

// Runs frame windows from creation to self-deletion: Create or LoadFrame makes the window,
// OnCreate builds the client view and lays it out, and PostNcDestroy deletes the object. Layout
// asks each bar to take its strip and gives the rest to the AFX_IDW_PANE_FIRST child. Commands go
// to the active view, then the frame, then the application. Work put off in m_nIdleFlags is done
// when WM_IDLEUPDATECMDUI arrives. Mini frames follow their owner's activation through
// WM_FLOATSTATUS, which repaints captions only.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace {

// A view's default window: a child with a border.
constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
constexpr DWORD kFrameClassStyle = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
// The last "\n" part of a prompt is the tip.
constexpr int kPromptPart = 0, kTipPart = 1;

// Every frame of the thread, for idle updates of those outside the main window.
std::set<CFrameWnd *> &frames() {
  // One set for each thread: a frame must be destroyed on the thread that constructed it, or its
  // pointer stays behind in the other set.
  thread_local std::set<CFrameWnd *> all;
  return all;
}

LPCTSTR frameClass() {
  // A class brush may be a system colour index plus one; the one keeps index 0 from reading as no
  // brush.
  return AfxRegisterWndClass(kFrameClassStyle, UserStandardCursor(IDC_ARROW),
                             reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
}

// Creation coordinates of a rectangle; the default rectangle asks the
// window manager for a place and size.
void creationPlace(const RECT &rect, int &x, int &y, int &cx, int &cy) {
  // Only the left edge is tested, so CW_USEDEFAULT there makes the other three values irrelevant.
  if (rect.left == CW_USEDEFAULT) {
    x = y = cx = cy = CW_USEDEFAULT;
    return;
  }
  x = rect.left;
  y = rect.top;
  cx = rect.right - rect.left;
  cy = rect.bottom - rect.top;
}

// A window of that id below the parent, at any depth; objects first.
HWND findDescendant(HWND parent, int id) {
  // Two passes, so a direct child with the id wins over one nested in an earlier sibling.
  for (HWND c = ::GetTopWindow(parent); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (::GetDlgCtrlID(c) == id) return c;
  for (HWND c = ::GetTopWindow(parent); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (HWND found = findDescendant(c, id)) return found;
  return nullptr;
}

HMENU loadMenu(LPCTSTR name) {
  CMenu menu;
  if (!menu.LoadMenu(name)) return nullptr;
  // Detached so that the CMenu's destructor does not destroy it; the caller now owns the handle.
  return menu.Detach();
}

// The command's string from the resource chain; empty when none.
CString commandString(UINT nID) {
  CString full;
  if (nID == 0 || !full.LoadString(nID)) return CString();
  return full;
}

}  // namespace

// Counts separators up to the wanted part and copies to the next separator or the end. From "Open
// a file\nOpen", part 0 is "Open a file", part 1 is "Open", and part 2 returns FALSE. An empty
// part, as after a trailing separator, still returns TRUE. The result is emptied first, so the
// source must not be the result's own buffer.
BOOL AfxExtractSubString(CString &rString, LPCTSTR lpszFullString, int iSubString, char chSep) {
  rString.Empty();
  if (!lpszFullString || iSubString < 0) return FALSE;
  const char *p = lpszFullString;
  for (; iSubString > 0; --iSubString) {
    p = std::strchr(p, chSep);
    if (!p) return FALSE;
    ++p;
  }
  const char *end = std::strchr(p, chSep);
  rString = end ? CString(p, static_cast<int>(end - p)) : CString(p);
  return TRUE;
}

void AfxIdleUpdateFrames(CWnd *main) {
  // A copy, because the messages sent below may create or destroy frames and so change the set
  // under the loop.
  std::vector<CFrameWnd *> all(frames().begin(), frames().end());
  for (CFrameWnd *frame : all) {
    // An update may destroy frames: only those still here are asked.
    if (!frames().count(frame) || !frame->m_hWnd || frame == main) continue;
    if (!frame->IsWindowVisible() || (main && main->IsChild(frame))) continue;
    AfxCallWndProc(frame, frame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
    // The frame's own handler may have destroyed it, so it is looked up again before it is used.
    if (frames().count(frame) && frame->m_hWnd)
      frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  }
}

// --- CWnd's frame helpers ---------------------------------------------------------------

CFrameWnd *CWnd::GetParentFrame() const {
  if (!m_hWnd) return nullptr;
  // The walk starts above this window, so a frame asking for its parent frame does not get itself.
  // For an owned popup ::GetParent gives the owner, and the walk goes on from there.
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h))
    if (auto *f = dynamic_cast<CFrameWnd *>(FromHandlePermanent(h))) return f;
  return nullptr;
}

CFrameWnd *CWnd::GetTopLevelFrame() const {
  if (!m_hWnd) return nullptr;
  // Unlike GetParentFrame, this window counts too: a frame with no frame above it returns itself.
  auto *frame = dynamic_cast<CFrameWnd *>(FromHandlePermanent(m_hWnd));
  if (!frame) frame = GetParentFrame();
  while (frame) {
    CFrameWnd *up = frame->GetParentFrame();
    if (!up) break;
    frame = up;
  }
  return frame;
}

// One layout record goes to each bar in z-order; a bar cuts its strip from layout.rect and the
// next sees what is left. With an 800 by 600 client, a bar 30 high at the top and one 20 high at
// the bottom, the left-over window gets (0, 30, 800, 580). Changing the z-order of bars on the
// same edge therefore changes their places.
void CWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag,
                          LPRECT lpRectParam, LPCRECT lpRectClient, BOOL bStretch) {
  AFX_SIZEPARENTPARAMS layout{};
  if (lpRectClient)
    layout.rect = *lpRectClient;
  else
    ::GetClientRect(m_hWnd, &layout.rect);
  layout.bStretch = bStretch;
  HWND leftOver = nullptr;
  std::vector<HWND> bars;
  for (HWND c = ::GetTopWindow(m_hWnd); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    // The left-over id is tested first, as it usually lies inside the bar range. Children without
    // a permanent CWnd object are not asked, so plain controls keep their places.
    UINT id = static_cast<UINT>(::GetDlgCtrlID(c));
    if (id == nIDLeftOver)
      leftOver = c;
    else if (id >= nIDFirst && id <= nIDLast && FromHandlePermanent(c))
      bars.push_back(c);
  }
  // A bar may change the list while it answers (a bar hiding another).
  for (HWND bar : bars)
    if (::IsWindow(bar)) ::SendMessageA(bar, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
  // A query ends before the left-over window is touched. It writes the remaining rectangle when
  // stretching, otherwise the total size with its origin at 0, 0.
  if (nFlag == reposQuery) {
    if (!lpRectParam) return;
    if (bStretch)
      *lpRectParam = layout.rect;
    else
      *lpRectParam = RECT{0, 0, layout.sizeTotal.cx, layout.sizeTotal.cy};
    return;
  }
  RECT rest = layout.rect;
  // Here the parameter is read as four margins, not as a rectangle: a left of 5 moves the left
  // edge 5 to the right, a right of 5 moves the right edge 5 to the left.
  if (nFlag == reposExtra && lpRectParam) {
    rest.left += lpRectParam->left;
    rest.top += lpRectParam->top;
    rest.right -= lpRectParam->right;
    rest.bottom -= lpRectParam->bottom;
  }
  // In a small window the bars can take more than there is; the rest then shrinks to nothing
  // instead of turning negative.
  if (rest.right < rest.left) rest.right = rest.left;
  if (rest.bottom < rest.top) rest.bottom = rest.top;
  if (!leftOver) return;
  RECT now;
  ::GetWindowRect(leftOver, &now);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&now), 2);
  // An unchanged place is left alone, which saves a needless move and repaint on every pass.
  if (::EqualRect(&now, &rest)) return;
  ::SetWindowPos(leftOver, nullptr, rest.left, rest.top, rest.right - rest.left,
                 rest.bottom - rest.top, SWP_NOACTIVATE | SWP_NOZORDER);
}

void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType) {
  DWORD style = GetStyle();
  DWORD exStyle = GetExStyle();
  // A bar of a child has no menu; a top-level window's menu takes a line.
  BOOL menu = !(style & WS_CHILD) && ::GetMenu(m_hWnd) != nullptr;
  ::AdjustWindowRectEx(lpClientRect, style, menu, exStyle);
  // AdjustWindowRectEx leaves scroll bars out, so their width and height are added by hand.
  if (nAdjustType == adjustOutside) {
    if (style & WS_VSCROLL) lpClientRect->right += ::GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) lpClientRect->bottom += ::GetSystemMetrics(SM_CYHSCROLL);
  }
}

// --- CFrameWnd --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_ACTIVATE()
ON_WM_ERASEBKGND()
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
ON_WM_ENTERIDLE()
ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
ON_NOTIFY_EX_RANGE(TTN_GETDISPINFO, 0, 0xFFFF, &CFrameWnd::OnToolTipText)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() { frames().insert(this); }

CFrameWnd::~CFrameWnd() {
  // Out of the set first, so that AfxIdleUpdateFrames cannot find a half-destroyed frame.
  frames().erase(this);
  if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
  // A default menu no window holds any more is ours to free.
  if (m_hMenuDefault && ::IsMenu(m_hMenuDefault) &&
      (!m_hWnd || ::GetMenu(m_hWnd) != m_hMenuDefault))
    ::DestroyMenu(m_hMenuDefault);
}

// Last call of a frame's life, also made by hand when creation fails before a window exists. It
// deletes the object, so frames must come from new and callers must not touch the object
// afterwards. The main frame also ends the message loop, and the cleared m_pMainWnd is what
// OnClose tests after closing the documents.
void CFrameWnd::PostNcDestroy() {
  CWinApp *app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    AfxPostQuitMessage(0);
  }
  delete this;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
  if (!cs.lpszClass) cs.lpszClass = frameClass();
  // A frame that adds the document to its title also puts it first, as in "notes - Editor".
  if (cs.style & FWS_ADDTOTITLE) cs.style |= FWS_PREFIXTITLE;
  return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                       const RECT &rect, CWnd *pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle,
                       CCreateContext *pContext) {
  HMENU menu = nullptr;
  if (lpszMenuName) {
    menu = loadMenu(lpszMenuName);
    if (!menu) {
      PostNcDestroy();  // the frame owns itself: nothing more to do with it
      return FALSE;
    }
  }
  // Set before CreateEx: handlers running during creation can already read it, and after a failure
  // the object may be gone.
  m_strTitle = lpszWindowName ? lpszWindowName : "";
  int x, y, cx, cy;
  creationPlace(rect, x, y, cx, cy);
  if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, cx, cy,
                AfxHwnd(pParentWnd), menu, pContext)) {
    // Only locals are used here, because a failed creation may already have deleted the frame.
    if (menu) ::DestroyMenu(menu);
    return FALSE;
  }
  return TRUE;
}

// One resource id names the title string, menu, accelerators and icon. Only a missing menu or a
// failed window makes the load fail; a missing string, table or icon is passed over. After FALSE
// the frame must not be used.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                          CCreateContext *pContext) {
  m_nIDHelp = nIDResource;
  CString title;
  AfxExtractSubString(title, commandString(nIDResource), kPromptPart);
  if (!Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd, MAKEINTRESOURCE(nIDResource),
              0, pContext))
    return FALSE;  // the frame is gone
  // Remembered as the menu to fall back on when the document has none, and the one OnDestroy puts
  // back.
  m_hMenuDefault = ::GetMenu(m_hWnd);
  LPCTSTR name = MAKEINTRESOURCE(nIDResource);
  m_hAccelTable = ::LoadAcceleratorsA(AfxFindResourceHandle(name, RT_ACCELERATOR), name);
  if (HICON icon = ::LoadIconA(AfxFindResourceHandle(name, RT_GROUP_ICON), name)) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  // Without a context nothing else sends the views their first update.
  if (!pContext) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  // The context travels as the window's creation parameter; MDI children find theirs elsewhere and
  // so override this, sharing OnCreateHelper.
  return OnCreateHelper(lpcs, static_cast<CCreateContext *>(lpcs->lpCreateParams));
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext *pContext) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // Returning -1 from WM_CREATE makes the window manager destroy the window, so a view that fails
  // takes the frame's creation with it.
  if (!OnCreateClient(lpcs, pContext)) return -1;
  // Bars made by a derived OnCreate lay themselves out later (idle).
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext *pContext) {
  // A context without a view class is no error: the frame simply starts with an empty client.
  if (pContext && pContext->m_pNewViewClass) return CreateView(pContext) != nullptr;
  return TRUE;
}

CWnd *CFrameWnd::CreateView(CCreateContext *pContext, UINT nID) {
  // The class is created by its run-time class, and a class that is not a CWnd gives null. The
  // view starts with an empty rectangle and gets its real size from the RecalcLayout that follows
  // in OnCreateHelper.
  auto *view = pContext ? AfxCreateObjectAs<CWnd>(pContext->m_pNewViewClass) : nullptr;
  if (!view) return nullptr;
  // A view that fails is deleted by its own PostNcDestroy.
  if (!view->Create(nullptr, nullptr, kViewStyle, CRect(0, 0, 0, 0), this, nID, pContext))
    return nullptr;
  return view;
}

void CFrameWnd::SetActiveView(CView *pViewNew, BOOL bNotify) {
  CView *old = m_pViewActive;
  if (old == pViewNew) return;
  // No routing to either while they hear of the change.
  m_pViewActive = nullptr;
  // The old view hears first, then the new one is set and told. A null new view leaves the frame
  // with no active view.
  if (bNotify && old) old->OnActivateView(FALSE, pViewNew, old);
  m_pViewActive = pViewNew;
  if (bNotify && pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument *CFrameWnd::GetActiveDocument() {
  CView *view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

// Brings a new frame up in a fixed order: choose a view, send the initial updates, show the frame,
// then activate the view. The views thus have their contents before they are first seen.
void CFrameWnd::InitialUpdateFrame(CDocument *pDoc, BOOL bMakeVisible) {
  CView *view = nullptr;
  if (!GetActiveView()) {
    view = dynamic_cast<CView *>(FromHandlePermanent(findDescendant(m_hWnd, AFX_IDW_PANE_FIRST)));
    // Not notified here: the view is told at the end, once the frame is shown.
    if (view) SetActiveView(view, FALSE);
  }
  if (bMakeVisible) {
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    if (view) view->OnActivateFrame(WA_INACTIVE, this);
    int show = -1;
    CWinApp *app = AfxGetApp();
    // The first frame, made before there is a main window, takes the application's start-up show
    // command. It is then set to -1 so that later frames do not reuse it.
    if (app && !app->m_pMainWnd) {
      show = app->m_nCmdShow;
      app->m_nCmdShow = -1;
    }
    ActivateFrame(show);
    if (view) view->OnActivateView(TRUE, view, view);
  }
  // Counting comes before the title, which reads m_nWindow for its ":2".
  if (pDoc) pDoc->UpdateFrameCounts();
  OnUpdateFrameTitle(TRUE);
}

// Raises the frame's last active popup, so an open dialog stays above its frame. Commands that
// hide, minimise or show without activating must not change the z-order.
void CFrameWnd::BringToTop(int nCmdShow) {
  if (nCmdShow == SW_HIDE || nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINNOACTIVE ||
      nCmdShow == SW_SHOWNA || nCmdShow == SW_SHOWNOACTIVATE)
    return;
  ::BringWindowToTop(::GetLastActivePopup(m_hWnd));
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  // With -1 the frame chooses: hidden becomes normal, minimised is restored, and a visible one
  // keeps -1, so it is only raised and not shown anew.
  if (nCmdShow == -1) {
    if (!IsWindowVisible())
      nCmdShow = SW_SHOWNORMAL;
    else if (IsIconic())
      nCmdShow = SW_RESTORE;
  }
  BringToTop(nCmdShow);
  if (nCmdShow != -1) {
    ShowWindow(nCmdShow);
    BringToTop(nCmdShow);
  }
}

// --- layout -----------------------------------------------------------------------------

void CFrameWnd::RecalcLayout(BOOL) {
  // A bar laying itself out may ask again: the running pass covers it.
  if (m_bInRecalcLayout) return;
  m_bInRecalcLayout = TRUE;
  // This pass answers the delayed requests, so their flags go.
  m_nIdleFlags &= ~(idleLayout | idleNotify);
  // The id range covers every child id, so any child with a permanent object is asked for a strip,
  // except the pane, which gets the rest.
  RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposDefault);
  m_bInRecalcLayout = FALSE;
}

void CFrameWnd::DelayRecalcLayout(BOOL bNotify) {
  // Only marks the work: several requests before the next idle update cost one layout.
  m_nIdleFlags |= idleLayout | (bNotify ? idleNotify : 0);
}

void CFrameWnd::GetClientRectWithoutBars(LPRECT lpRect) {
  RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, lpRect);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // A minimised frame has no client area worth dividing; restoring it sends another size.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC *pDC) {
  // The view covers the client: erasing under it only flickers.
  if (m_pViewActive) return TRUE;
  return CWnd::OnEraseBkgnd(pDC);
}

// --- activation and closing -------------------------------------------------------------

void CFrameWnd::OnSetFocus(CWnd *pOldWnd) {
  if (m_pViewActive && m_pViewActive->m_hWnd)
    m_pViewActive->SetFocus();
  else
    CWnd::OnSetFocus(pOldWnd);
}

// Keeps the captions of an owner and its synchronised mini frames alike. Say owner O has mini
// frames A and B. Activation going from O to A keeps O active; from A to B or back to O leaves O
// alone; from A to a stranger turns O and its other mini frames inactive.
void CFrameWnd::OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized) {
  CWnd::OnActivate(nState, pWndOther, bMinimized);
  if (nState != WA_INACTIVE) {
    NotifyFloatingWindows(FS_ACTIVATE);
    if (m_pViewActive) m_pViewActive->OnActivateFrame(nState, this);
    return;
  }
  if (m_pViewActive) m_pViewActive->OnActivateFrame(nState, this);
  HWND other = AfxHwnd(pWndOther);
  // Activation moving into one of our synchronised mini frames keeps our
  // caption and theirs active.
  if (other && ::GetWindow(other, GW_OWNER) == m_hWnd &&
      (::GetWindowLongA(other, GWL_STYLE) & MFS_SYNCACTIVE)) {
    // Repaints the caption as active without activating the window.
    DefWindowProc(WM_NCACTIVATE, TRUE, 0);
    return;
  }
  // One of our mini frames losing activation to a stranger takes us along.
  DWORD style = GetStyle();
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  // Reached in a mini frame: the new window is neither the owner nor another window of the same
  // owner, or there is none.
  if ((style & MFS_SYNCACTIVE) && owner && other != owner &&
      (!other || ::GetWindow(other, GW_OWNER) != owner)) {
    ::DefWindowProcA(owner, WM_NCACTIVATE, FALSE, 0);
    if (auto *ownerFrame = dynamic_cast<CFrameWnd *>(FromHandlePermanent(owner)))
      ownerFrame->NotifyFloatingWindows(FS_DEACTIVATE);
    return;
  }
  NotifyFloatingWindows(FS_DEACTIVATE);
}

void CFrameWnd::NotifyFloatingWindows(DWORD dwFlags) {
  struct Walk {
    HWND owner;
    std::vector<HWND> found;
  } walk{m_hWnd, {}};
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        // The callback captures nothing, so its state comes through the LPARAM. Windows are
        // collected first and told later, since a handler may create or destroy windows during the
        // enumeration.
        auto *w = reinterpret_cast<Walk *>(p);
        if (::GetWindow(h, GW_OWNER) == w->owner) w->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
  for (HWND h : walk.found)
    if (::IsWindow(h)) ::SendMessageA(h, WM_FLOATSTATUS, dwFlags, 0);
}

// The document may refuse first. Closing the main frame then closes all documents, which can
// destroy this frame, so the members are used again only after m_pMainWnd proves still set.
void CFrameWnd::OnClose() {
  CDocument *doc = GetActiveDocument();
  if (doc && !doc->CanCloseFrame(this)) return;
  CWinApp *app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    if (!doc && !app->SaveAllModified()) return;
    app->CloseAllDocuments(FALSE);
    // Closing the documents may have closed this frame too.
    if (!app->m_pMainWnd) return;
    // Read again, because the earlier document may have been closed and deleted by now.
    doc = GetActiveDocument();
  }
  if (doc && doc->m_bAutoDelete) {
    bool otherFrame = false;
    // One view in another frame is enough to keep the document open: closing "notes:2" while
    // "notes:1" is open destroys only this frame.
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
      if (doc->GetNextView(pos)->GetParentFrame() != this) otherFrame = true;
    if (!otherFrame) {
      // The last frame of the document: closing it closes the document.
      doc->OnCloseDocument();
      return;
    }
    doc->PreCloseFrame(this);
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  // The window frees the menu it holds: give it back its own, so that a
  // shared menu (a template's) survives.
  if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault) ::SetMenu(m_hWnd, m_hMenuDefault);
  CWnd::OnDestroy();
}

// --- commands ---------------------------------------------------------------------------

BOOL CFrameWnd::RouteToViewAndFrame(UINT nID, int nCode, void *pExtra,
                                    AFX_CMDHANDLERINFO *pHandlerInfo) {
  // Kept apart from OnCmdMsg so that an MDI child can route to its view and itself without
  // reaching the application, which its MDI frame tries later.
  CView *view = GetActiveView();
  if (view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  if (RouteToViewAndFrame(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp *app = AfxGetApp();
  // The qualified call runs CCmdTarget's lookup on the application, not a virtual override.
  return app && app->CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

HACCEL CFrameWnd::GetDefaultAccelerator() {
  CDocument *doc = GetActiveDocument();
  // A document's own table replaces the frame's; the two are not merged.
  if (doc)
    if (HACCEL own = doc->GetDefaultAccelerator()) return own;
  return m_hAccelTable;
}

BOOL CFrameWnd::PreTranslateMessage(MSG *pMsg) {
  // The focused window and its parents have had the message first (the
  // thread walks up from it to here).
  if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
  HACCEL table = GetDefaultAccelerator();
  return table && ::TranslateAcceleratorA(m_hWnd, table, pMsg);
}

void CFrameWnd::OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  CWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
  // The system menu's items are the window manager's and are not updated as commands.
  if (bSysMenu || !m_bAutoMenuEnable || !pPopupMenu) return;
  AfxUpdateMenuPopup(pPopupMenu, this);
}

// --- prompts and tips -------------------------------------------------------------------

void CFrameWnd::GetMessageString(UINT nID, CString &rMessage) const {
  AfxExtractSubString(rMessage, commandString(nID), kPromptPart);
}

CWnd *CFrameWnd::GetMessageBar() {
  // An MDI child's prompts go to its MDI frame's bar.
  for (CFrameWnd *frame = this; frame; frame = frame->GetParentFrame())
    if (HWND bar = ::GetDlgItem(frame->m_hWnd, AFX_IDW_STATUS_BAR)) return FromHandle(bar);
  return nullptr;
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText) {
  // The text is passed by pointer, which is sound because SendMessage returns only after the
  // handler has copied it.
  SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText));
}

void CFrameWnd::SetMessageText(UINT nID) { SendMessage(WM_SETMESSAGESTRING, nID); }

// A text in lParam wins over an id in wParam; with both zero the pane is cleared. Returns the id
// shown before, so a caller can put it back. A plain text records id 0.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  UINT last = m_nIDLastMessage;
  if (CWnd *bar = GetMessageBar()) {
    CString text;
    if (lParam)
      text = reinterpret_cast<LPCTSTR>(lParam);
    else if (wParam)
      GetMessageString(static_cast<UINT>(wParam), text);
    // The status bar shows its window text in pane 0.
    bar->SetWindowText(text);
  }
  m_nIDLastMessage = static_cast<UINT>(wParam);
  m_nIDTracking = static_cast<UINT>(wParam);
  return last;
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
  constexpr UINT kMenuClosed = 0xFFFF;
  CFrameWnd *top = GetTopLevelFrame();
  if (!top) top = this;
  UINT prompt;
  // Flags of 0xFFFF with no menu handle mean the menu has closed, so the idle prompt returns.
  if (nFlags == kMenuClosed && !hSysMenu)
    prompt = AFX_IDS_IDLEMESSAGE;
  else if (nItemID == 0 || (nFlags & (MF_SEPARATOR | MF_POPUP | MF_SYSMENU)) ||
           nItemID >= AFX_IDM_FIRST_MDICHILD)
    prompt = 0;  // no prompt of its own: an empty pane
  else
    prompt = nItemID;
  top->SetMessageText(prompt);
}

void CFrameWnd::OnEnterIdle(UINT nWhy, CWnd *) {
  // While a modal dialog runs its own loop, the status bar is refreshed from here.
  if (nWhy != MSGF_DIALOGBOX) return;
  if (CWnd *bar = GetMessageBar()) bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
}

BOOL CFrameWnd::OnToolTipText(UINT, NMHDR *pNMHDR, LRESULT *pResult) {
  auto *info = reinterpret_cast<NMTTDISPINFOA *>(pNMHDR);
  UINT_PTR id = pNMHDR->idFrom;
  // The tip may be registered by window instead of by number; idFrom is then a window handle, and
  // its control id is the command.
  if (info->uFlags & TTF_IDISHWND)
    id = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(id)));
  // FALSE lets another handler answer; string ids fit in 16 bits and 0 is none.
  if (id == 0 || id > 0xFFFF) return FALSE;
  // "Open a file\nOpen" tips "Open". A string with no second part gives an empty tip, and the
  // request still counts as handled.
  AfxExtractSubString(m_strTipText, commandString(static_cast<UINT>(id)), kTipPart);
  // The text outlives the answer: it is the frame's until the next tip.
  info->lpszText = const_cast<LPSTR>(static_cast<LPCTSTR>(m_strTipText));
  info->hinst = nullptr;
  *pResult = 0;
  return TRUE;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  // Layout comes first, then title and menu, each only if marked.
  if (m_nIdleFlags & idleLayout) RecalcLayout((m_nIdleFlags & idleNotify) != 0);
  if (m_nIdleFlags & idleTitle) OnUpdateFrameTitle(TRUE);
  if (m_nIdleFlags & idleMenu) OnUpdateFrameMenu(nullptr);
  m_nIdleFlags = 0;
  return 0;
}

// --- titles and menus -------------------------------------------------------------------

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (!(GetStyle() & FWS_ADDTOTITLE)) return;
  CDocument *doc = GetActiveDocument();
  UpdateFrameTitleForDocument(bAddToTitle && doc ? static_cast<LPCTSTR>(doc->GetTitle()) : nullptr);
}

// With m_strTitle "Editor", document "notes" and m_nWindow 2, the caption is "notes:2 - Editor"
// with FWS_PREFIXTITLE and "Editor - notes:2" without. A null or empty name leaves "Editor".
void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName) {
  CString doc;
  if (lpszDocName && *lpszDocName) {
    doc = lpszDocName;
    if (m_nWindow > 0) doc.AppendFormat(":%d", m_nWindow);
  }
  CString text;
  if (doc.IsEmpty())
    text = m_strTitle;
  else if (GetStyle() & FWS_PREFIXTITLE)
    text = doc + " - " + m_strTitle;
  else
    text = m_strTitle + " - " + doc;
  CString now;
  GetWindowText(now);
  // Setting an equal text would still repaint the caption.
  if (now.Compare(text) != 0) SetWindowText(text);
}

void CFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
  // The given menu wins, then the document's, then the frame's own. SetMenu does not destroy the
  // menu it replaces, so a shared one can come and go.
  if (!hMenuAlt) {
    CDocument *doc = GetActiveDocument();
    if (doc) hMenuAlt = doc->GetDefaultMenu();
    if (!hMenuAlt) hMenuAlt = m_hMenuDefault;
  }
  if (hMenuAlt && ::GetMenu(m_hWnd) != hMenuAlt) ::SetMenu(m_hWnd, hMenuAlt);
}

// --- CMiniFrameWnd ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMiniFrameWnd, CFrameWnd)
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_FLOATSTATUS, &CMiniFrameWnd::OnFloatStatus)
END_MESSAGE_MAP()

BOOL CMiniFrameWnd::Create(LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle,
                           const RECT &rect, CWnd *pParentWnd, UINT nID) {
  return CreateEx(0, lpClassName, lpWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CMiniFrameWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpClassName, LPCTSTR lpWindowName,
                             DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID,
                             LPVOID lpParam) {
  m_strTitle = lpWindowName ? lpWindowName : "";
  return CWnd::CreateEx(dwExStyle, lpClassName, lpWindowName, dwStyle, rect, pParentWnd, nID,
                        lpParam);
}

BOOL CMiniFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
  // The small caption is the tool window's.
  cs.dwExStyle |= WS_EX_TOOLWINDOW;
  // The mini frame's own thick-frame styles mean nothing to the window manager, so they are turned
  // into the style that gives a sizing border.
  if (cs.style & (MFS_THICKFRAME | MFS_4THICKFRAME)) cs.style |= WS_THICKFRAME;
  // A popup's id slot holds no menu.
  if (!(cs.style & WS_CHILD)) cs.hMenu = nullptr;
  return CFrameWnd::PreCreateWindow(cs);
}

void CMiniFrameWnd::OnSysCommand(UINT nID, LPARAM lParam) {
  // The system uses the low four bits of the command itself: 0xF093 is SC_MOUSEMENU, 0xF090, with
  // a hit code. Without the mask the comparison would miss it.
  UINT command = nID & 0xFFF0;
  if ((GetStyle() & MFS_BLOCKSYSMENU) && (command == SC_KEYMENU || command == SC_MOUSEMENU)) return;
  CFrameWnd::OnSysCommand(nID, lParam);
}

// Answers the owner's NotifyFloatingWindows by repainting the caption only. A deactivation is
// ignored while this window is itself the active one.
LRESULT CMiniFrameWnd::OnFloatStatus(WPARAM wParam, LPARAM) {
  if (!(GetStyle() & MFS_SYNCACTIVE)) return 0;
  if (wParam & FS_ACTIVATE)
    DefWindowProc(WM_NCACTIVATE, TRUE, 0);
  else if ((wParam & FS_DEACTIVATE) && ::GetActiveWindow() != m_hWnd)
    DefWindowProc(WM_NCACTIVATE, FALSE, 0);
  return 0;
}
