/*
 * Runs an MDI child frame that shows a series: it binds a document and view to the frame, sizes
 * frame and layout together, switches the menus and cleans up when the frame goes. The frame holds
 * one reference on its displayed object and reports that object, or else its view's series, when
 * asked by window message. In OnSizing the dragged frame drives the layout; in FitFrameToLayout
 * the layout drives the frame. Teardown runs once, from WM_DESTROY or the destructor, whichever
 * comes first.
 */
#include "app/QyChildWnd.h"

#include <algorithm>

#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/registry/registry.h"
#include "Sl/SLnode.h"
#include "ui/MultiMon.h"
#include "ui/QyUIcustomToolBar.h"
#include "ui/QyUITreeListItem.h"
#include "viewer/model/MMseriesNode.h"

const UINT QYWM_GETDISPLAYEDOBJECT = kMMmsgDisplayedObject;
const UINT QYWM_FITFRAMETOLAYOUT = WM_APP + 1;
bool g_bDragFullWindows = true;

namespace {

QyFrameDestroyedHandler g_frameDestroyed = nullptr;

// Kinds of the base's cell cycling.
constexpr int32_t kCycleNext = 1, kCyclePrev = 2;

// The smallest client a sized frame keeps, each way.
constexpr LONG kMinClient = 8;

// ResizeLayout's flags while the frame is sized or fitted.
constexpr int32_t kResizeFlag1 = 0, kResizeFlag2 = 0, kResizeFlag3 = 1;

// Where the toolbar context menus copy their commands from: the child's
// menu while one is active, the main frame's own menu without one. The
// position and count differ with one screen (its menus have one more
// popup in front).
struct ToolbarMenuSource {
  int submenuMulti, submenuSingle, dropCount, lastKept, countMulti, countSingle;
};
constexpr ToolbarMenuSource kChildMenuSource{1, 2, 19, 999, 5, 6};
constexpr ToolbarMenuSource kMainMenuSource{0, 1, 4, 999, 2, 3};

void setToolbarMenuSource(CFrameWnd *frame, const ToolbarMenuSource &s) {
  const bool multi = MultiMonIsMultiScreen() != FALSE;
  SetToolbarMenuSource(frame, multi ? s.submenuMulti : s.submenuSingle, s.dropCount, s.lastKept,
                       multi ? s.countMulti : s.countSingle);
}

constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kDragFullWindowsValue[] = "DragFullWindows";

// "DragFullWindows": on unless the value is there and does not start
// with '1' (windows move with their contents when the desktop says nothing).
bool readDragFullWindows() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return true;
  char value[16] = {};
  // One byte less than the buffer is offered, so the text stays terminated. A longer value fails
  // to read and counts as on, as does one that is not a string; an empty string counts as off.
  DWORD size = sizeof(value) - 1, type = 0;
  const LONG status = RegQueryValueExA(key, kDragFullWindowsValue, nullptr, &type,
                                       reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return true;
  return value[0] == '1';
}

LONG width(const RECT &r) { return r.right - r.left; }
LONG height(const RECT &r) { return r.bottom - r.top; }

SLnode *parentNode(SLnode *node) {
  return node ? static_cast<SLnode *>(node->GetParent()) : nullptr;
}

// The rectangle of size outer that keeps the edges of proposed that the
// drag of side does not move.
RECT anchorSizedRect(const RECT &proposed, UINT side, SIZE outer) {
  // A left drag to {100, 100, 500, 400} with an outer size of 300 by 200 gives {200, 100, 500,
  // 300}. Both dimensions are set, whichever edge is dragged.
  RECT r = proposed;
  switch (side) {
    case WMSZ_LEFT:
    case WMSZ_BOTTOMLEFT:  // right and top stay
      r.left = r.right - outer.cx;
      r.bottom = r.top + outer.cy;
      break;
    case WMSZ_RIGHT:
    case WMSZ_BOTTOM:
    case WMSZ_BOTTOMRIGHT:  // left and top stay
      r.right = r.left + outer.cx;
      r.bottom = r.top + outer.cy;
      break;
    case WMSZ_TOP:
    case WMSZ_TOPRIGHT:  // left and bottom stay
      r.right = r.left + outer.cx;
      r.top = r.bottom - outer.cy;
      break;
    default:  // top-left and anything else: right and bottom stay
      r.left = r.right - outer.cx;
      r.top = r.bottom - outer.cy;
      break;
  }
  return r;
}

int countViews(CDocument *doc) {
  int n = 0;
  if (doc)
    for (POSITION pos = doc->GetFirstViewPosition(); pos; doc->GetNextView(pos)) ++n;
  return n;
}

// Whether doc is still one of docTemplate's documents.
bool isOpenDocument(CDocTemplate *docTemplate, CDocument *doc) {
  // doc is only compared, not dereferenced, so the pointer may belong to a document that has since
  // been deleted.
  if (!docTemplate || !doc) return false;
  for (POSITION pos = docTemplate->GetFirstDocPosition(); pos;)
    if (docTemplate->GetNextDoc(pos) == doc) return true;
  return false;
}

}  // namespace

void QySetFrameDestroyedHandler(QyFrameDestroyedHandler handler) { g_frameDestroyed = handler; }

IMPLEMENT_DYNCREATE(CQyChildWnd, CMMchildWnd)

BEGIN_MESSAGE_MAP(CQyChildWnd, CMMchildWnd)
ON_WM_SIZING()
ON_WM_NCACTIVATE()
END_MESSAGE_MAP()

CQyChildWnd::~CQyChildWnd() {
  OnDestroyFrame();
  SetDisplayedObject(nullptr, nullptr);
  if (m_boundIcon) ::DestroyIcon(m_boundIcon);
}

// --- the series node's side ---------------------------------------------------------------

void CQyChildWnd::SetDisplayedObject(SLnode *node, const char *title) {
  if (node && title) {
    // Kept as the frame's title too: the frame's own title updates show it
    // while no document does.
    SetTitle(title);
    if (m_hWnd) SetWindowText(title);
  }
  // The title above is set even for the same node. The new node is referenced before the old one
  // is released, and the member is switched in between, so whatever the release sets off sees the
  // new object.
  if (node == m_pDisplayedObject) return;
  if (node) node->AddReference();
  SLnode *old = m_pDisplayedObject;
  m_pDisplayedObject = node;
  if (old) old->Release();
}

void CQyChildWnd::Activate() {
  if (m_hWnd) MDIActivate();
}

void CQyChildWnd::PostClose() {
  // Posted, not sent, so a caller inside one of the frame's own handlers returns before the frame
  // goes.
  if (m_hWnd) PostMessage(WM_CLOSE);
}

// --- documents and views ------------------------------------------------------------------

BOOL CQyChildWnd::BindDocument(CDocument *document, CDocTemplate *docTemplate) {
  const UINT id = docTemplate ? docTemplate->GetResourceID() : 0;
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_GROUP_ICON);
  HICON icon = module ? ::LoadIcon(module, MAKEINTRESOURCE(id)) : nullptr;
  // The view does not depend on the icon: a library without it still
  // gives a working window.
  if (docTemplate && docTemplate->m_pViewClass) {
    CCreateContext context;
    context.m_pNewViewClass = docTemplate->m_pViewClass;
    context.m_pCurrentDoc = document;
    context.m_pNewDocTemplate = docTemplate;
    OnCreateClient(nullptr, &context);
  }
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  // Each binding loads a copy of the icon: the one before goes (it was the
  // frame's only while shown), this one with the frame.
  if (m_boundIcon) ::DestroyIcon(m_boundIcon);
  m_boundIcon = icon;
  m_pBoundDocument = document;
  m_pBoundTemplate = docTemplate;
  return TRUE;
}

CQyChildView *CQyChildWnd::GetChildView() { return dynamic_cast<CQyChildView *>(GetActiveView()); }

CView *CQyChildWnd::GetActiveWinView() { return GetChildView() ? GetActiveView() : nullptr; }

void CQyChildWnd::MoveFrame(const RECT &rect, BOOL repaint) {
  CQyChildView *view = GetChildView();
  if (view && view->IsPlayingCine()) return;
  MoveWindow(rect.left, rect.top, width(rect), height(rect), repaint);
}

void CQyChildWnd::GetPatientNodes(CPtrList &list) {
  list.RemoveAll();
  CQyChildView *view = GetChildView();
  if (SLnode *patient = parentNode(parentNode(view ? view->GetViewSeriesNode() : nullptr)))
    list.AddTail(patient);
}

void CQyChildWnd::GetStudyNodes(CPtrList &list) {
  list.RemoveAll();
  CQyChildView *view = GetChildView();
  if (SLnode *study = parentNode(view ? view->GetViewSeriesNode() : nullptr)) list.AddTail(study);
}

int32_t CQyChildWnd::NextFrameInCell(int32_t sameClassOnly) {
  return CycleCellFrames(kCycleNext, IsScreenMaximized(), GetTileScreen(), GetTileCell(),
                         sameClassOnly ? RUNTIME_CLASS(CQyChildWnd) : nullptr);
}

int32_t CQyChildWnd::PrevFrameInCell(int32_t sameClassOnly) {
  return CycleCellFrames(kCyclePrev, IsScreenMaximized(), GetTileScreen(), GetTileCell(),
                         sameClassOnly ? RUNTIME_CLASS(CQyChildWnd) : nullptr);
}

int32_t CQyChildWnd::ScreenMaximize(int32_t mode) {
  CQyChildView *view = GetChildView();
  if (view && view->IsMagnifierOpen()) return 0;
  return CMMchildWnd::ScreenMaximize(mode);
}

// --- sizing and fitting -------------------------------------------------------------------

void CQyChildWnd::OnSizing(UINT fwSide, LPRECT pRect) {
  // Comes before the returns below, so a sizing drag ends the maximized state even when the size
  // is then refused.
  SetScreenMaximized(false);
  CQyChildView *view = GetChildView();
  if (!view || view->IsMagnifierOpen() || !pRect) return;
  RECT proposed = *pRect;
  if (proposed.left > proposed.right) std::swap(proposed.left, proposed.right);
  if (proposed.top > proposed.bottom) std::swap(proposed.top, proposed.bottom);
  RECT current;
  GetWindowRect(&current);
  if (view->IsPlayingCine()) {
    *pRect = current;
    return;
  }
  RECT work;
  GetScreenWorkRect(&work);
  const SIZE extra = view->GetNonClientExtra();
  // With an extra of 16 by 39, a proposed 416 by 300 asks for a client of 400 by 261. A proposed
  // width of 10 would give -6 and is raised to 8, so the frame ends 24 wide.
  const SIZE client{std::max(width(proposed) - extra.cx, kMinClient),
                    std::max(height(proposed) - extra.cy, kMinClient)};
  const SIZE available{width(work) - extra.cx, height(work) - extra.cy};
  // The layout may refuse the size; the current rectangle is then written back and this step of
  // the drag has no effect. Otherwise the outer size differs from the proposed one only where the
  // minimum raised it, and the anchoring keeps the undragged edges in place.
  if (!view->ResizeLayout(client, kResizeFlag1, kResizeFlag2, kResizeFlag3, &available)) {
    *pRect = current;
    return;
  }
  *pRect = anchorSizedRect(proposed, fwSide, SIZE{client.cx + extra.cx, client.cy + extra.cy});
}

// Gives the frame the size at which the view's client area holds the layout, within the work area.
// A screen-maximized frame stays as it is and its layout is refreshed instead. retry is true only
// for the second pass and keeps the method from calling itself again.
void CQyChildWnd::FitFrameToLayout(bool retry) {
  CQyChildView *view = GetChildView();
  if (!view) return;
  CView *winView = GetActiveView();
  if (!IsScreenMaximized()) {
    SIZE bitmap;
    if (!view->GetLayoutSize(&bitmap)) return;
    // MoveWindow places a child in its parent's client coordinates, so the work area and the frame
    // are both converted from screen coordinates first.
    HWND mdiClient = ::GetParent(m_hWnd);
    RECT work, frame, viewClient;
    GetScreenWorkRect(&work);
    ::MapWindowPoints(nullptr, mdiClient, reinterpret_cast<POINT *>(&work), 2);
    GetWindowRect(&frame);
    ::MapWindowPoints(nullptr, mdiClient, reinterpret_cast<POINT *>(&frame), 2);
    winView->GetClientRect(&viewClient);
    // A frame 520 wide with a view client of 500 has 20 for borders, so a layout of 512 makes it
    // 532, or the work area's width if that is less. Because of this cap, moving back from the
    // right or bottom edge can't push the frame past the left or top one.
    const LONG wanted_cx = std::min(width(frame) - width(viewClient) + bitmap.cx, width(work));
    const LONG wanted_cy = std::min(height(frame) - height(viewClient) + bitmap.cy, height(work));
    RECT target{frame.left, frame.top, frame.left + wanted_cx, frame.top + wanted_cy};
    // Past the screen's right or bottom edge it moves back to end there.
    if (target.right > work.right) ::OffsetRect(&target, work.right - target.right, 0);
    if (target.bottom > work.bottom) ::OffsetRect(&target, 0, work.bottom - target.bottom);
    MoveFrame(target, TRUE);
    winView->GetClientRect(&viewClient);
    // The cap, or a move that MoveFrame refused during cine, can leave the client smaller than the
    // layout. The layout is then resized to the client and the frame fitted once more.
    if (!retry && (width(viewClient) < bitmap.cx || height(viewClient) < bitmap.cy)) {
      view->ResizeLayout(SIZE{width(viewClient), height(viewClient)}, kResizeFlag1, kResizeFlag2,
                         kResizeFlag3, nullptr);
      FitFrameToLayout(true);
    }
    Invalidate();
  } else {
    view->RefreshLayout(0);
  }
  view->CenterLayoutInClient();
}

// --- activation and menus -----------------------------------------------------------------

BOOL CQyChildWnd::OnNcActivate(BOOL bActive) {
  // Only the change from inactive to active raises the reads, so a repeated activation message
  // does not. The comparison comes before the base class handles the message.
  if ((bActive != FALSE) != IsNcActive() && bActive) {
    auto *shown = reinterpret_cast<SLnode *>(SendMessage(QYWM_GETDISPLAYEDOBJECT));
    if (auto *series = dynamic_cast<CMMseriesNode *>(shown)) series->RaiseReadPriority();
    if (CQyChildView *view = GetChildView()) view->PrioritizePageReads(-1);
  }
  return CMMchildWnd::OnNcActivate(bActive);
}

void CQyChildWnd::ActivateFrame(int nCmdShow) {
  CMDIFrameWnd *frame = GetMDIFrame();
  if (!frame) {
    CMMchildWnd::ActivateFrame(nCmdShow);
    return;
  }
  HWND mdiClient = frame->m_hWndMDIClient;
  auto activeChild = [mdiClient] {
    return reinterpret_cast<HWND>(::SendMessageA(mdiClient, WM_MDIGETACTIVE, 0, 0));
  };
  const BOOL visibleBefore = (GetStyle() & WS_VISIBLE) != 0;
  // -1 means that no particular state was asked for. A visible frame that is neither maximized nor
  // minimized, with no maximized active child, keeps -1, and ShowWindow is then skipped.
  if (nCmdShow == -1) {
    BOOL maximized = FALSE;
    frame->MDIGetActive(&maximized);
    const DWORD style = GetStyle();
    if (maximized || (style & WS_MAXIMIZE))
      nCmdShow = SW_SHOWMAXIMIZED;
    else if (style & WS_MINIMIZE)
      nCmdShow = SW_SHOWMINIMIZED;
    else if (!visibleBefore)
      nCmdShow = SW_SHOWNORMAL;
  }
  // Over other children it keeps its place in the z-order.
  const bool toTop = activeChild() == nullptr;
  if (nCmdShow != -1) ShowWindow(nCmdShow);
  if (toTop) BringToTop(nCmdShow);
  const BOOL visibleNow = (GetStyle() & WS_VISIBLE) != 0;
  const bool activating = nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE &&
                          nCmdShow != SW_SHOWMINNOACTIVE && nCmdShow != SW_SHOWNA &&
                          nCmdShow != SW_SHOWNOACTIVATE;
  if (visibleNow && activating && activeChild() != m_hWnd) frame->MDIActivate(this);
  ::SendMessageA(mdiClient, WM_MDIREFRESHMENU, 0, 0);
  if (visibleNow == visibleBefore) return;
  if (!visibleNow) {
    if (activeChild() != m_hWnd) return;
    // Hidden while active, the frame hands over to the next child. If it is still the active one
    // afterwards, no other took over, and it is told by hand that it is inactive.
    frame->MDINext();
    if (activeChild() == m_hWnd) {
      OnMDIActivate(FALSE, nullptr, this);
      // Set after OnMDIActivate, which clears the flag. When the frame is shown again, the flag
      // makes the branch below call OnMDIActivate by hand, since MDI already counts the frame as
      // active.
      m_bPseudoInactive = TRUE;
    }
  } else if (m_bPseudoInactive) {
    OnMDIActivate(TRUE, this, nullptr);
  }
}

void CQyChildWnd::OnUpdateFrameMenu(BOOL bActive, CWnd *pActivateWnd, HMENU hMenuAlt) {
  CMDIFrameWnd *frame = GetMDIFrame();
  if (!frame) return;
  // The menu passed in goes first, then the document's default menu while activating, then the
  // shared one. On deactivation the main frame's menu returns only when no other child takes over;
  // otherwise the menu is merely refreshed here.
  HMENU menu = hMenuAlt;
  if (!menu && bActive)
    if (CDocument *doc = GetActiveDocument()) menu = doc->GetDefaultMenu();
  if (!menu) menu = m_hMenuShared;
  if (menu && bActive) {
    ::SendMessageA(frame->m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu),
                   reinterpret_cast<LPARAM>(frame->GetWindowMenuPopup(menu)));
    setToolbarMenuSource(frame, kChildMenuSource);
  } else if (menu && !bActive && !pActivateWnd) {
    ::SendMessageA(frame->m_hWndMDIClient, WM_MDISETMENU,
                   reinterpret_cast<WPARAM>(frame->m_hMenuDefault), 0);
    setToolbarMenuSource(frame, kMainMenuSource);
  } else {
    ::SendMessageA(frame->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
  }
}

// --- messages -----------------------------------------------------------------------------

LRESULT CQyChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == QYWM_GETDISPLAYEDOBJECT) {
    // An object set explicitly goes before the view's series. The pointer comes without a
    // reference for the caller.
    if (m_pDisplayedObject) return reinterpret_cast<LRESULT>(m_pDisplayedObject);
    CQyChildView *view = GetChildView();
    return reinterpret_cast<LRESULT>(view ? view->GetViewSeriesNode() : nullptr);
  }
  if (message == QYWM_FITFRAMETOLAYOUT) {
    FitFrameToLayout(false);
    return 1;
  }
  switch (message) {
    case WM_DESTROY:
      // A window gets WM_DESTROY before its children do, so the view's window still exists when
      // OnDestroyFrame looks for a view.
      OnDestroyFrame();
      break;
    case WM_QUERYOPEN:
      return 1;
    case WM_ERASEBKGND:
      if (!GetActiveView()) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Without a view nothing covers the client area, so it is painted black here; returning 1
        // reports the background as erased.
        RECT box{};
        ::GetClipBox(dc, &box);
        ::PatBlt(dc, box.left, box.top, width(box), height(box), BLACKNESS);
        return 1;
      }
      break;
    case WM_MOUSEACTIVATE:
      if (CView *view = GetActiveView()) view->SetFocus();
      break;
    case WM_ENTERSIZEMOVE:
      g_bDragFullWindows = readDragFullWindows();
      break;
    case WM_EXITSIZEMOVE:
      // Dragged as an outline: the tiles follow once, at the end.
      if (CQyChildView *view = GetChildView(); view && !g_bDragFullWindows) view->RefreshLayout(0);
      break;
    default:
      break;
  }
  return CMMchildWnd::DefWindowProc(message, wParam, lParam);
}

// --- going away ---------------------------------------------------------------------------

void CQyChildWnd::OnDestroyFrame() {
  if (m_destroyed) return;
  m_destroyed = true;
  // A document bound without a view (the empty window's) has nothing else
  // that would close it.
  if (isOpenDocument(m_pBoundTemplate, m_pBoundDocument) && countViews(m_pBoundDocument) == 0) {
    // The member is cleared first, so that anything OnCloseDocument sets off no longer finds the
    // document bound here.
    CDocument *doc = m_pBoundDocument;
    m_pBoundDocument = nullptr;
    doc->OnCloseDocument();
  }
  m_pBoundDocument = nullptr;
  if (!GetActiveView() && m_pDisplayedObject) {
    CQyUITreeListItemHold hold(m_pDisplayedObject);
    auto *series = dynamic_cast<CMMseriesNode *>(m_pDisplayedObject);
    CDocument *doc = series ? dynamic_cast<CDocument *>(series->GetDocument()) : nullptr;
    // The images stay loaded while a view elsewhere still shows the document. A node that is no
    // series, or a series without a document, counts as having no views.
    if (countViews(doc) == 0) {
      if (series) {
        series->CancelPendingReads();
        series->UnloadImages();
      }
      SetDisplayedObject(nullptr, nullptr);
    }
  }
  // Called last, and possibly from the destructor, so the handler must not count on the frame
  // still having a window.
  if (g_frameDestroyed) g_frameDestroyed(this);
}
