// The MDI frame over the window manager's MDI client, and MDI child
// frames: creation through the client, activation switching the frame's
// menu, accelerators and titles, the Window commands.
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/metrics.h"

// Puts an MDICLIENT window in the frame's left-over pane and creates, activates and destroys child
// frames by messages to that client. Whichever child the client reports as active comes first for
// commands and supplies the frame's accelerators, title and menu. A child is therefore two levels
// below its frame: frame, client, child. When the last child goes or is hidden, the frame's own
// m_hMenuDefault comes back. A hidden child the client still holds as active is marked
// m_bPseudoInactive, and MDIGetActive then reports none.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

namespace {

// The Window menu's own commands mark its popup.
constexpr UINT kWindowCommandFirst = ID_WINDOW_NEW, kWindowCommandLast = 0xE13F;
// MDIS_ALLCHILDSTYLES lets a child keep the styles it was given instead of the client's standard
// set.
constexpr DWORD kClientStyle =
    WS_VISIBLE | WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | MDIS_ALLCHILDSTYLES;

// Asks the client directly, so a hidden child still counts here, unlike in MDIGetActive. With no
// client or no child the maximised flag is FALSE.
HWND activeChild(HWND client, BOOL *maximized) {
  BOOL max = FALSE;
  HWND h = client ? reinterpret_cast<HWND>(
                        ::SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max)))
                  : nullptr;
  if (maximized) *maximized = h ? max : FALSE;
  return h;
}

}  // namespace

// --- CMDIFrameWnd ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_SIZE()
ON_UPDATE_COMMAND_UI_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT,
                           &CMDIFrameWnd::OnUpdateMDIWindowCmd)
ON_COMMAND_EX_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnMDIWindowCmd)
END_MESSAGE_MAP()

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                             CCreateContext *pContext) {
  if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
  // The menu shown while no child is active.
  m_hMenuDefault = ::GetMenu(m_hWnd);
  return TRUE;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *) {
  // During creation LoadFrame has not yet stored m_hMenuDefault, so the menu is taken from the
  // window.
  HMENU bar = m_hMenuDefault ? m_hMenuDefault : ::GetMenu(m_hWnd);
  return CreateClient(lpcs, CMenu::FromHandle(GetWindowMenuPopup(bar)));
}

// The client gets the id AFX_IDW_PANE_FIRST, so RecalcLayout sizes it like any view; its size of 0
// here is only a start. It needs the Window popup to list the children in, with item ids counting
// up from AFX_IDM_FIRST_MDICHILD.
BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu *pWindowMenu) {
  CLIENTCREATESTRUCT ccs{};
  ccs.hWindowMenu = pWindowMenu ? pWindowMenu->GetSafeHmenu() : nullptr;
  ccs.idFirstChild = AFX_IDM_FIRST_MDICHILD;
  m_hWndMDIClient = ::CreateWindowExA(
      WS_EX_CLIENTEDGE, "MDICLIENT", nullptr, kClientStyle, 0, 0, 0, 0, m_hWnd,
      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)), nullptr, &ccs);
  if (!m_hWndMDIClient) return FALSE;
  ::BringWindowToTop(m_hWndMDIClient);
  return TRUE;
}

HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar) {
  if (!hMenuBar) return nullptr;
  // Searched from the right, where the Window menu usually stands; the first popup holding one of
  // its commands is taken. Nested popups are not entered: their item id reads as 0xFFFFFFFF, above
  // the range.
  for (int item = ::GetMenuItemCount(hMenuBar) - 1; item >= 0; --item) {
    HMENU popup = ::GetSubMenu(hMenuBar, item);
    if (!popup) continue;
    int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
      UINT id = ::GetMenuItemID(popup, i);
      if (id >= kWindowCommandFirst && id <= kWindowCommandLast) return popup;
    }
  }
  return nullptr;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The frame's default procedure needs the client to serve the child list and a maximised child.
  // Before the client exists the handle is passed as it stands.
  return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

void CMDIFrameWnd::OnSize(UINT nType, int, int) {
  // Not the default: it would stretch the client over the bars.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CMDIFrameWnd::RecalcLayout(BOOL bNotify) { CFrameWnd::RecalcLayout(bNotify); }

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  // The active child (its view, document, template, itself) first.
  CMDIChildWnd *child = MDIGetActive();
  // A child stops after its view and itself, so the frame's own handlers and the application get
  // their turn in the call below.
  if (child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The first table found serves alone: the active document's, then the one the child shares from
// its template, then the frame's. With no active child only the frame's is left.
HACCEL CMDIFrameWnd::GetDefaultAccelerator() {
  CMDIChildWnd *child = MDIGetActive();
  if (child) {
    if (CDocument *doc = child->GetActiveDocument())
      if (HACCEL own = doc->GetDefaultAccelerator()) return own;
    if (child->m_hAccelShared) return child->m_hAccelShared;
  }
  return m_hAccelTable;
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG *pMsg) {
  if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
  HACCEL table = GetDefaultAccelerator();
  // The command goes to the frame window even when the table is a child's; OnCmdMsg brings it back
  // to that child.
  if (table && ::TranslateAcceleratorA(m_hWnd, table, pMsg)) return TRUE;
  // Ctrl+F4 and Ctrl+F6 of the children, last.
  if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) && m_hWndMDIClient)
    return ::TranslateMDISysAccel(m_hWndMDIClient, pMsg);
  return FALSE;
}

CFrameWnd *CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd *child = MDIGetActive();
  // Does not return null: without an active child the frame is its own active frame.
  return child ? static_cast<CFrameWnd *>(child) : this;
}

// Builds the frame's title from the active child's document or, without one, from the child's own
// title. With no child, a maximised one or a false bAddToTitle, only the frame's title is set.
void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (!(GetStyle() & FWS_ADDTOTITLE)) return;
  CMDIChildWnd *child = MDIGetActive();
  // A maximised child's title is shown by the window manager beside ours.
  if (bAddToTitle && child && !(child->GetStyle() & WS_MAXIMIZE)) {
    if (CDocument *doc = child->GetActiveDocument()) {
      UpdateFrameTitleForDocument(doc->GetTitle());
      return;
    }
    CString title = child->GetTitle();
    UpdateFrameTitleForDocument(title.IsEmpty() ? nullptr : static_cast<LPCTSTR>(title));
    return;
  }
  UpdateFrameTitleForDocument(nullptr);
}

void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
  // An active child decides on the menu, since its document or template may have one.
  if (CMDIChildWnd *child = MDIGetActive()) {
    child->OnUpdateFrameMenu(TRUE, child, hMenuAlt);
    return;
  }
  // The client must get the bar together with its Window popup, or it would go on listing children
  // in the old menu.
  if (!hMenuAlt) hMenuAlt = m_hMenuDefault;
  ::SendMessageA(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(hMenuAlt),
                 reinterpret_cast<LPARAM>(GetWindowMenuPopup(hMenuAlt)));
}

CMDIChildWnd *CMDIFrameWnd::MDIGetActive(BOOL *pbMaximized) const {
  // An active window that is not a CMDIChildWnd object gives null as well, so callers must be
  // ready for that.
  auto *child =
      dynamic_cast<CMDIChildWnd *>(FromHandlePermanent(activeChild(m_hWndMDIClient, pbMaximized)));
  // A hidden last child counts as no active child.
  if (child && child->m_bPseudoInactive) {
    if (pbMaximized) *pbMaximized = FALSE;
    return nullptr;
  }
  return child;
}

void CMDIFrameWnd::MDIActivate(CWnd *pWndActivate) {
  ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(AfxHwnd(pWndActivate)),
                 0);
}

// No child is named, so the client starts from the active one; lParam 0 goes forward and 1 back.
void CMDIFrameWnd::MDINext() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
void CMDIFrameWnd::MDIPrev() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 1); }

void CMDIFrameWnd::MDIMaximize(CWnd *pWnd) {
  ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(AfxHwnd(pWnd)), 0);
}

void CMDIFrameWnd::MDIRestore(CWnd *pWnd) {
  ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(AfxHwnd(pWnd)), 0);
}

void CMDIFrameWnd::MDITile() { ::SendMessageA(m_hWndMDIClient, WM_MDITILE, 0, 0); }

void CMDIFrameWnd::MDITile(int nType) {
  ::SendMessageA(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(nType), 0);
}

void CMDIFrameWnd::MDICascade() { ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }

void CMDIFrameWnd::MDIIconArrange() { ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }

// The result wraps the former menu without owning it. The bar is not redrawn here: call
// DrawMenuBar after a change, as OnMDIActivate does.
CMenu *CMDIFrameWnd::MDISetMenu(CMenu *pFrameMenu, CMenu *pWindowMenu) {
  auto old = reinterpret_cast<HMENU>(
      ::SendMessageA(m_hWndMDIClient, WM_MDISETMENU,
                     reinterpret_cast<WPARAM>(pFrameMenu ? pFrameMenu->m_hMenu : nullptr),
                     reinterpret_cast<LPARAM>(pWindowMenu ? pWindowMenu->m_hMenu : nullptr)));
  return CMenu::FromHandle(old);
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI *pCmdUI) {
  // Arranging needs a child; the items are grey when there is none, or only a hidden one.
  pCmdUI->Enable(MDIGetActive() != nullptr);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID) {
  switch (nID) {
    case ID_WINDOW_ARRANGE:
      MDIIconArrange();
      return TRUE;
    case ID_WINDOW_CASCADE:
      MDICascade();
      return TRUE;
    case ID_WINDOW_TILE_HORZ:
      MDITile(MDITILE_HORIZONTAL);
      return TRUE;
    case ID_WINDOW_TILE_VERT:
      MDITile(MDITILE_VERTICAL);
      return TRUE;
    default:
      // An id inside the mapped range but not known here goes on along the command route.
      return FALSE;
  }
}

// --- CMDIChildWnd -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_MDIACTIVATE()
ON_WM_MOUSEACTIVATE()
ON_WM_NCACTIVATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMDIFrameWnd *CMDIChildWnd::GetMDIFrame() const {
  // The parent is the client window, and the client's parent is the frame. Null while the child
  // has no such parents.
  HWND client = ::GetParent(m_hWnd);
  return client ? dynamic_cast<CMDIFrameWnd *>(FromHandlePermanent(::GetParent(client))) : nullptr;
}

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT &cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // The client can hold only child windows, so the style is forced whatever the caller asked.
  cs.style |= WS_CHILD;
  cs.style &= ~WS_POPUP;
  return TRUE;
}

// Creation goes through WM_MDICREATE, not CreateEx, so the steps of CreateEx are done by hand:
// PreCreateWindow, the creation hook, and PostNcDestroy on failure. After FALSE the child has been
// deleted and must not be used.
BOOL CMDIChildWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          const RECT &rect, CMDIFrameWnd *pParentWnd, CCreateContext *pContext) {
  // Without a parent the application's main window is tried, and it must be an MDI frame whose
  // client exists.
  if (!pParentWnd) pParentWnd = dynamic_cast<CMDIFrameWnd *>(AfxGetMainWnd());
  if (!pParentWnd || !pParentWnd->m_hWndMDIClient) {
    PostNcDestroy();
    return FALSE;
  }
  // The client's place must be known before the child takes its own.
  pParentWnd->RecalcLayout();
  m_strTitle = lpszWindowName ? lpszWindowName : "";
  CREATESTRUCT cs{};
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  if (rect.left == CW_USEDEFAULT) {
    cs.x = cs.y = cs.cx = cs.cy = CW_USEDEFAULT;
  } else {
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
  }
  cs.hwndParent = pParentWnd->m_hWnd;
  cs.lpCreateParams = pContext;
  // Works on cs, so a derived class can still change class, place and style before they are copied
  // to the client's record.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  MDICREATESTRUCTA mcs{};
  mcs.szClass = cs.lpszClass;
  mcs.szTitle = cs.lpszName;
  mcs.x = cs.x;
  mcs.y = cs.y;
  mcs.cx = cs.cx;
  mcs.cy = cs.cy;
  // Made hidden: showing it below activates it.
  mcs.style = static_cast<DWORD>(cs.style) & ~(WS_MAXIMIZE | WS_VISIBLE);
  // The client passes its own record to the new window; the context rides in lParam, and OnCreate
  // takes it out there.
  mcs.lParam = reinterpret_cast<LPARAM>(cs.lpCreateParams);
  // Ties the next window created to this object, so that the messages sent during creation already
  // reach it. It must be undone straight after the call, or a later window would be caught.
  AfxHookWindowCreate(this);
  auto h = reinterpret_cast<HWND>(
      ::SendMessageA(pParentWnd->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  // The hook was never used, so no window will run PostNcDestroy for this object. From here on
  // only h is tested, since the object may be gone.
  if (!AfxUnhookWindowCreate()) PostNcDestroy();
  if (!h) return FALSE;
  // cs still holds the styles removed from the record, so the wanted state is applied now. A child
  // without WS_VISIBLE stays hidden until ActivateFrame.
  if (cs.style & WS_VISIBLE) {
    ::BringWindowToTop(h);
    if (cs.style & WS_MINIMIZE)
      ShowWindow(SW_SHOWMINIMIZED);
    else if (cs.style & WS_MAXIMIZE)
      ShowWindow(SW_SHOWMAXIMIZED);
    else
      ShowWindow(SW_SHOWNORMAL);
    // Showing a child by itself need not make it the client's active one.
    pParentWnd->MDIActivate(this);
    ::SendMessageA(pParentWnd->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
  }
  return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                             CCreateContext *pContext) {
  m_nIDHelp = nIDResource;
  dwDefaultStyle = (dwDefaultStyle | WS_CHILD) & ~WS_POPUP;
  // The menu and accelerators are the template's, shown while active.
  if (pContext)
    if (auto *templ = dynamic_cast<CMultiDocTemplate *>(pContext->m_pNewDocTemplate)) {
      // Held in separate fields because the template owns both; the base destructor would destroy
      // m_hMenuDefault or m_hAccelTable.
      m_hMenuShared = templ->m_hMenuShared;
      m_hAccelShared = templ->m_hAccelTable;
    }
  CString full, title;
  if (full.LoadString(nIDResource)) AfxExtractSubString(title, full, 0);
  auto *frame = dynamic_cast<CMDIFrameWnd *>(pParentWnd);
  // A parent of the wrong kind is refused, while no parent at all leaves the choice to Create.
  if (pParentWnd && !frame) {
    PostNcDestroy();
    return FALSE;
  }
  if (!Create(nullptr, title, dwDefaultStyle, rectDefault, frame, pContext)) return FALSE;
  LPCTSTR name = MAKEINTRESOURCE(nIDResource);
  if (HICON icon = ::LoadIconA(AfxFindResourceHandle(name, RT_GROUP_ICON), name)) {
    // The new icon is set before the old one is destroyed, so the window does not hold a dead
    // handle. The destructor frees the last one.
    SetIcon(icon, FALSE);
    if (m_hLoadedIcon) ::DestroyIcon(m_hLoadedIcon);
    m_hLoadedIcon = icon;
  }
  return TRUE;
}

CMDIChildWnd::~CMDIChildWnd() {
  if (m_hLoadedIcon) ::DestroyIcon(m_hLoadedIcon);
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT lpcs) {
  // Made through the client, the creation data is the client's record.
  auto *mcs = static_cast<MDICREATESTRUCTA *>(lpcs->lpCreateParams);
  return OnCreateHelper(lpcs, mcs ? reinterpret_cast<CCreateContext *>(mcs->lParam) : nullptr);
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  // The MDI frame and the application come after this frame, from there.
  return RouteToViewAndFrame(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG *) {
  // The MDI frame translates accelerators: a child has no menu of its own.
  return FALSE;
}

// The frame loses FWS_ADDTOTITLE for the time being, so OnUpdateFrameTitle returns at once during
// the destruction. The style is then restored and the title set once, from whichever child is
// active by then.
BOOL CMDIChildWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  CMDIFrameWnd *frame = GetMDIFrame();
  if (!frame) return CFrameWnd::DestroyWindow();
  // The frame's title stays while the child goes.
  HWND h = frame->m_hWnd;
  LONG style = ::GetWindowLongA(h, GWL_STYLE);
  ::SetWindowLongA(h, GWL_STYLE, style & ~static_cast<LONG>(FWS_ADDTOTITLE));
  // This usually deletes the child, so only the locals h, style and frame are used below.
  MDIDestroy();
  if (::IsWindow(h)) {
    ::SetWindowLongA(h, GWL_STYLE, style);
    frame->OnUpdateFrameTitle(TRUE);
  }
  return TRUE;
}

void CMDIChildWnd::MDIDestroy() {
  // The client must do the destroying, since it keeps the list of children and chooses the next
  // active one.
  if (CMDIFrameWnd *frame = GetMDIFrame())
    ::SendMessageA(frame->m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd *frame = GetMDIFrame()) frame->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() {
  if (CMDIFrameWnd *frame = GetMDIFrame()) frame->MDIMaximize(this);
}

void CMDIChildWnd::MDIRestore() {
  if (CMDIFrameWnd *frame = GetMDIFrame()) frame->MDIRestore(this);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
  // Compared after showing: only a real change of visibility needs the hidden-child handling at
  // the end.
  BOOL visibleBefore = (GetStyle() & WS_VISIBLE) != 0;
  CMDIFrameWnd *frame = GetMDIFrame();
  if (!frame) {
    CFrameWnd::ActivateFrame(nCmdShow);
    return;
  }
  if (nCmdShow == -1) {
    // A maximised active child passes its state on.
    BOOL maximized = FALSE;
    frame->MDIGetActive(&maximized);
    DWORD style = GetStyle();
    // A new child opens maximised when the active one is; otherwise its own style decides, and a
    // normal child keeps -1 for the base to resolve.
    if (maximized || (style & WS_MAXIMIZE))
      nCmdShow = SW_SHOWMAXIMIZED;
    else if (style & WS_MINIMIZE)
      nCmdShow = SW_SHOWMINIMIZED;
  }
  CFrameWnd::ActivateFrame(nCmdShow);
  BOOL visibleNow = (GetStyle() & WS_VISIBLE) != 0;
  // Shown with activation, the child becomes the client's active one.
  bool activating = nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE &&
                    nCmdShow != SW_SHOWMINNOACTIVE && nCmdShow != SW_SHOWNA &&
                    nCmdShow != SW_SHOWNOACTIVATE;
  // A command still at -1 also activates. The check against the client avoids a second activation
  // message.
  if (visibleNow && activating && activeChild(frame->m_hWndMDIClient, nullptr) != m_hWnd)
    frame->MDIActivate(this);
  ::SendMessageA(frame->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
  if (visibleNow == visibleBefore) return;
  if (!visibleNow) {
    // Hiding the active child: the next one takes over, else this one is
    // deactivated in name only (the client cannot activate none).
    if (activeChild(frame->m_hWndMDIClient, nullptr) != m_hWnd) return;
    frame->MDINext();
    // Still active after MDINext means there was no other child to take over. OnMDIActivate clears
    // the mark, so it is set after the call.
    if (activeChild(frame->m_hWndMDIClient, nullptr) == m_hWnd) {
      OnMDIActivate(FALSE, nullptr, this);
      m_bPseudoInactive = TRUE;
    }
  } else if (m_bPseudoInactive) {
    // The client held this child as active all along and sends no message now, so the activation
    // is played by hand.
    OnMDIActivate(TRUE, this, nullptr);
  }
}

// Switches view, title and menu when the client changes its active child. The mark is cleared
// first, so that MDIGetActive finds this child during the updates.
void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd *pActivateWnd, CWnd *) {
  m_bPseudoInactive = FALSE;
  CMDIFrameWnd *frame = GetMDIFrame();
  CView *view = GetActiveView();
  if (!bActivate && view) view->OnActivateView(FALSE, view, view);
  // The frame's title adds ours while a child stays active.
  OnUpdateFrameTitle(bActivate || pActivateWnd != nullptr);
  // The view is told only when the frame is the active window, so a background application does
  // not take the focus.
  if (bActivate && view && frame && ::GetActiveWindow() == frame->m_hWnd)
    view->OnActivateView(TRUE, view, view);
  OnUpdateFrameMenu(bActivate, pActivateWnd, nullptr);
  if (frame) frame->DrawMenuBar();
}

// Three outcomes: an active child with a menu installs it; the last child going, with no
// successor, puts the frame's menu back; otherwise only the Window list is refreshed. When child A
// yields to B, A merely refreshes and B installs its menu.
void CMDIChildWnd::OnUpdateFrameMenu(BOOL bActive, CWnd *pActivateWnd, HMENU hMenuAlt) {
  CMDIFrameWnd *frame = GetMDIFrame();
  if (!frame) return;
  if (!hMenuAlt && bActive)
    if (CDocument *doc = GetActiveDocument()) hMenuAlt = doc->GetDefaultMenu();
  if (!hMenuAlt) hMenuAlt = m_hMenuShared;
  if (hMenuAlt && bActive) {
    ::SendMessageA(frame->m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(hMenuAlt),
                   reinterpret_cast<LPARAM>(frame->GetWindowMenuPopup(hMenuAlt)));
  } else if (hMenuAlt && !bActive && !pActivateWnd) {
    // The last child going: the frame's own menu again.
    ::SendMessageA(frame->m_hWndMDIClient, WM_MDISETMENU,
                   reinterpret_cast<WPARAM>(frame->m_hMenuDefault),
                   reinterpret_cast<LPARAM>(frame->GetWindowMenuPopup(frame->m_hMenuDefault)));
  } else {
    ::SendMessageA(frame->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
  }
}

void CMDIChildWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
  CMDIFrameWnd *frame = GetMDIFrame();
  // Only the active child may change the bar, which all children share.
  if (frame && frame->MDIGetActive() == this) OnUpdateFrameMenu(TRUE, this, hMenuAlt);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  // Both captions are kept: the frame's first, then this window's, such as "notes:2". The flag
  // affects only the frame's.
  if (CMDIFrameWnd *frame = GetMDIFrame()) frame->OnUpdateFrameTitle(bAddToTitle);
  if (!(GetStyle() & FWS_ADDTOTITLE)) return;
  CDocument *doc = GetActiveDocument();
  CString text = doc ? doc->GetTitle() : m_strTitle;
  if (m_nWindow > 0) text.AppendFormat(":%d", m_nWindow);
  CString now;
  GetWindowText(now);
  if (now.Compare(text) != 0) SetWindowText(text);
}

int CMDIChildWnd::OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message) {
  int result = CFrameWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
  // A refusal to activate is passed on before the child is brought forward.
  if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT) return result;
  CMDIFrameWnd *frame = GetMDIFrame();
  // Without the test each click in the active child would send another activation.
  if (frame && frame->MDIGetActive() != this) MDIActivate();
  return result;
}

void CMDIChildWnd::OnDestroy() {
  CMDIFrameWnd *frame = GetMDIFrame();
  // Asked before the base handler, while the window is still the client's child. A true answer
  // also proves frame is not null for the code below.
  bool wasActive = frame && activeChild(frame->m_hWndMDIClient, nullptr) == m_hWnd;
  CFrameWnd::OnDestroy();
  // The client activates the next child; when none is left, this one
  // hands the bar back to the frame's own menu.
  if (wasActive && !activeChild(frame->m_hWndMDIClient, nullptr)) {
    // FALSE with no successor is the case that gives the frame's own menu back; the bar then needs
    // an explicit redraw.
    OnUpdateFrameMenu(FALSE, nullptr, nullptr);
    frame->DrawMenuBar();
  }
}

BOOL CMDIChildWnd::OnNcActivate(BOOL bActive) { return CWnd::OnNcActivate(bActive); }
