// CWnd: handle maps, creation and subclassing, the window procedure with
// message-map dispatch, commands, notifications and their reflection.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/win/display/metrics.h"

// Binds window and menu handles to C++ objects and turns window messages into calls on those
// objects. A creation hook or SubclassWindow attaches an object and installs AfxWndProc, which
// looks up the object and goes through AfxCallWndProc to WindowProc and OnWndMsg. What no handler
// takes ends in DefWindowProc, which calls the saved previous procedure or the system default. The
// per-thread WindowMaps holds the handle maps and the stack of messages in progress; Default and
// ReflectLastMsg read the top of that stack, so they belong inside a running handler. Commands,
// notifications and colour requests from controls can be reflected to the control's own object
// before the parent handles them.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

namespace {

// Permanent entries are objects bound by Attach; temporary ones are wrappers made by FromHandle
// and owned by the map, which deletes them in DeleteTempMap.
struct WindowMaps {
  std::map<HWND, CWnd *> permanent;
  std::map<HWND, CWnd *> temporary;
  std::map<HMENU, CMenu *> menus, menusTemp;
  // The messages being handled, innermost last.
  std::vector<MSG> current;
  // Set only between AfxHookWindowCreate and the first window creation that follows, naming the
  // object that will receive the new handle.
  CWnd *creating = nullptr;
  ~WindowMaps() {
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
  }
};

// The maps are per thread: a window attached on one thread has no object when looked up on
// another, and AfxWndProc there would fall through to the default procedure.
WindowMaps &maps() {
  thread_local WindowMaps m;
  return m;
}

HWND specialHandle(LONG_PTR v) { return reinterpret_cast<HWND>(v); }

}  // namespace

// These four wrap the special insert-after values 0, 1, -1 and -2 for SetWindowPos. They are not
// real windows and are entered in no map.
const CWnd CWnd::wndTop(specialHandle(0));
const CWnd CWnd::wndBottom(specialHandle(1));
const CWnd CWnd::wndTopMost(specialHandle(-1));
const CWnd CWnd::wndNoTopMost(specialHandle(-2));

// Outside any handler this yields an all-zero message rather than null. The pointer goes into a
// vector that grows with nested dispatch, so copy the fields needed before calling anything that
// may send a message.
const MSG *AfxGetCurrentMessage() {
  static const MSG none{};
  auto &c = maps().current;
  return c.empty() ? &none : &c.back();
}

bool AfxInsideHandler() { return !maps().current.empty(); }

// --- handle maps -------------------------------------------------------------------

CWnd::~CWnd() {
  if (m_hWnd && ::IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this) {
    // The object goes, so does its window (without calling back into us).
    HWND h = m_hWnd;
    // By now the derived parts of the object are gone, so it leaves the map and the window gets
    // its former procedure back before DestroyWindow sends its final messages. The procedure is
    // replaced only if AfxWndProc is still the outermost one.
    Detach();
    if (::GetWindowLongPtrA(h, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(AfxWndProc))
      ::SetWindowLongPtrA(h, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(m_pfnSuper ? m_pfnSuper : ::DefWindowProcA));
    ::DestroyWindow(h);
  }
}

CWnd *CWnd::FromHandlePermanent(HWND h) {
  if (!h) return nullptr;
  auto &p = maps().permanent;
  auto it = p.find(h);
  return it == p.end() ? nullptr : it->second;
}

// Yields null only for a null handle. A handle without a permanent object gets a temporary
// wrapper, which idle processing deletes once no handler is running, so callers must not keep the
// pointer.
CWnd *CWnd::FromHandle(HWND h) {
  if (!h) return nullptr;
  if (CWnd *w = FromHandlePermanent(h)) return w;
  auto &t = maps().temporary;
  auto it = t.find(h);
  if (it != t.end()) return it->second;
  CWnd *w = new CWnd;
  w->m_hWnd = h;
  t[h] = w;
  return w;
}

void CWnd::DeleteTempMap() {
  auto &t = maps().temporary;
  for (auto &[h, w] : t) {
    // The wrapper only borrows its handle; clearing it first keeps the destructor away from the
    // window.
    w->m_hWnd = nullptr;
    delete w;
  }
  t.clear();
}

// Keeps a one-to-one binding: it fails for a null handle, for an object that already has a window
// and for a window that already has a permanent object. On success, earlier FromHandle pointers to
// the temporary wrapper become invalid, because that wrapper is deleted here.
BOOL CWnd::Attach(HWND h) {
  if (!h || m_hWnd || FromHandlePermanent(h)) return FALSE;
  m_hWnd = h;
  maps().permanent[h] = this;
  // A temporary object of the window is no longer needed.
  auto &t = maps().temporary;
  auto it = t.find(h);
  if (it != t.end()) {
    it->second->m_hWnd = nullptr;
    delete it->second;
    t.erase(it);
  }
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto &p = maps().permanent;
    auto it = p.find(h);
    // The entry is removed only if it names this object, so a wrapper with a borrowed handle
    // cannot unbind the real owner.
    if (it != p.end() && it->second == this) p.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND h) {
  // Attaching comes before the procedure is swapped, since AfxWndProc can route a message only
  // when it finds the handle in the permanent map.
  if (!::IsWindow(h) || !Attach(h)) return FALSE;
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  // A window of a class registered with AfxWndProc already has it. Saving it as the previous
  // procedure would make DefWindowProc call back into AfxWndProc without end, so m_pfnSuper is
  // left alone and the system default is used.
  if (old != AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd *pParent) {
  HWND h = pParent ? ::GetDlgItem(pParent->m_hWnd, static_cast<INT>(nID)) : nullptr;
  return h && SubclassWindow(h);
}

// Puts the saved procedure back, if there is one, while m_hWnd is still set, then unbinds. The
// window lives on and its handle is returned to the caller.
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// --- creation --------------------------------------------------------------------------

void AfxCreationHook(HWND hWnd) {
  WindowMaps &m = maps();
  CWnd *w = m.creating;
  // Cleared before anything else runs, so that windows created from within this one's creation are
  // not bound to the same object. The null also tells AfxUnhookWindowCreate that the hook was
  // reached.
  m.creating = nullptr;
  if (!w || !w->Attach(hWnd)) return;
  w->PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  if (old != AfxWndProc) w->m_pfnSuper = old;
}

// Must be paired with AfxUnhookWindowCreate around a single creation call. Binding in the hook
// rather than after CreateWindowExA returns lets the object receive messages sent during creation.
void AfxHookWindowCreate(CWnd *pWnd) {
  maps().creating = pWnd;
  UserSetCreationHook(AfxCreationHook);
}

// TRUE means the hook consumed the pending object; FALSE means no window got as far as the hook,
// so no window teardown will reach that object.
BOOL AfxUnhookWindowCreate() {
  WindowMaps &m = maps();
  bool hooked = m.creating == nullptr;
  m.creating = nullptr;
  UserSetCreationHook(nullptr);
  return hooked;
}

// The class name is built from the style and the three handles, so equal arguments share one
// class. The returned pointer belongs to a map node, which later insertions do not move, and stays
// valid until the thread ends. Null means registration failed.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  thread_local std::map<std::string, std::string> names;
  char buf[96];
  std::snprintf(buf, sizeof buf, "Afx:%x:%p:%p:%p", nClassStyle, static_cast<void *>(hCursor),
                static_cast<void *>(hbrBackground), static_cast<void *>(hIcon));
  auto it = names.find(buf);
  if (it != names.end()) return it->second.c_str();
  WNDCLASSA wc{};
  // The class may be registered already although this thread's name cache lacks it; then only the
  // name is cached.
  if (!::GetClassInfoA(nullptr, buf, &wc)) {
    wc.style = nClassStyle;
    wc.lpfnWndProc = AfxWndProc;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = buf;
    if (!::RegisterClassA(&wc)) return nullptr;
  }
  return names.emplace(buf, buf).first->second.c_str();
}

// An override may change any field of cs before creation, or return FALSE to cancel it. This base
// version only fills in a missing class name, registering the default class on first use.
BOOL CWnd::PreCreateWindow(CREATESTRUCT &cs) {
  if (!cs.lpszClass) {
    static const char *kDefault = "AfxWnd";
    WNDCLASSA wc{};
    if (!::GetClassInfoA(nullptr, kDefault, &wc)) {
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = AfxWndProc;
      wc.hCursor = UserStandardCursor(IDC_ARROW);
      wc.lpszClassName = kDefault;
      ::RegisterClassA(&wc);
    }
    cs.lpszClass = kDefault;
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam) {
  CREATESTRUCT cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.lpCreateParams = lpParam;
  if (!PreCreateWindow(cs)) {
    // With no window there will be no WM_NCDESTROY, so the final notification is given here,
    // letting objects that clean up in PostNcDestroy do so.
    PostNcDestroy();
    return FALSE;
  }
  AfxHookWindowCreate(this);
  HWND h = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style),
                             cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance,
                             cs.lpCreateParams);
  // If the hook did run, PostNcDestroy is left to OnNcDestroy, which avoids a second call. An
  // override may delete the object in PostNcDestroy, so only the local h is used after this.
  if (!AfxUnhookWindowCreate()) PostNcDestroy();  // no window was ever made for us
  return h != nullptr;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam) {
  // Converts edges to a size: left 10 and right 110 give a width of 100. For a child window the
  // menu parameter carries the control ID.
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, AfxHwnd(pParentWnd),
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                  CWnd *pParentWnd, UINT nID, void *pContext) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID,
                  pContext);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// --- the window procedure ---------------------------------------------------------------

LRESULT AfxCallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  WindowMaps &m = maps();
  // The untouched message is stacked so that Default and ReflectLastMsg can recover it; nested
  // sends push their own entry and pop it before returning here.
  m.current.push_back(MSG{hWnd, nMsg, wParam, lParam, 0, {}});
  LRESULT r;
  CWinApp *app = AfxGetApp();
  if (nMsg == WM_SETCURSOR && app && app->m_nWaitCursorCount > 0) {
    // A wait under way keeps its cursor whatever the window would show; a
    // press on a window disabled under a box still brings the box forward.
    if (static_cast<SHORT>(LOWORD(lParam)) == HTERROR) ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    // A code of 0 leaves the wait count unchanged and just sets the wait cursor again. HTERROR is
    // negative, which is why the hit-test word above is compared as a signed SHORT.
    app->DoWaitCursor(0);
    r = TRUE;
  } else {
    r = pWnd->WindowProc(nMsg, wParam, lParam);
  }
  // The handler may have deleted pWnd, for instance through PostNcDestroy, so nothing after the
  // call touches the object.
  maps().current.pop_back();
  return r;
}

LRESULT AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CWnd *w = CWnd::FromHandlePermanent(hWnd);
  if (!w) return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
  return AfxCallWndProc(w, hWnd, nMsg, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

// A subclassed window continues with the procedure it had before, which keeps a standard control's
// own behaviour; otherwise the system default runs.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Replays the innermost message with its original parameters. Changing a by-value argument in a
// handler therefore has no effect here, while changes made through a pointer the message carries
// are seen.
LRESULT CWnd::Default() {
  const MSG *m = AfxGetCurrentMessage();
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

// Returns whether the message was handled; FALSE makes WindowProc go on to DefWindowProc. Commands
// and notifications have their own routes, and the rest are looked up in the class's message map.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  LRESULT local = 0;
  if (!pResult) pResult = &local;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    auto *n = reinterpret_cast<NMHDR *>(lParam);
    LRESULT r = 0;
    if (!n || !n->hwndFrom || !OnNotify(wParam, lParam, &r)) return FALSE;
    *pResult = r;
    return TRUE;
  }
  // Declared outside the block because lParam points to it until the handler returns.
  AFX_CTLCOLOR ctl;
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    // The colour messages of every control kind go to one handler.
    ctl.hWnd = reinterpret_cast<HWND>(lParam);
    ctl.hDC = reinterpret_cast<HDC>(wParam);
    // The offset within the message range is the control type: WM_CTLCOLORMSGBOX gives 0 and
    // WM_CTLCOLORSTATIC gives 6. Only the local message and lParam are rewritten, so Default still
    // replays the original colour message.
    ctl.nCtlType = message - WM_CTLCOLORMSGBOX;
    message = WM_CTLCOLOR;
    lParam = reinterpret_cast<LPARAM>(&ctl);
  }
  const AFX_MSGMAP_ENTRY *e = FindMessageEntry(GetMessageMap(), message);
  if (!e) return FALSE;
  AFX_DISPATCH d;
  d.message = message;
  d.wParam = wParam;
  d.lParam = lParam;
  d.pResult = pResult;
  *pResult = 0;
  // The entry's function unpacks the parameters and may still decline the message by returning
  // FALSE.
  return e->pfn(this, d);
}

BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

// Offers the message to the target window first, then to each ancestor with a permanent object.
// The stop test comes after the call, so hWndStop itself gets its turn; if it is null or not on
// the path, the walk runs until there is no parent.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG *pMsg) {
  for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
    CWnd *w = FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(pMsg)) return TRUE;
    if (h == hWndStop) break;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT nID = LOWORD(wParam);
  HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
  int nCode = HIWORD(wParam);
  if (!hWndCtrl) {
    // A menu or accelerator command runs only while its update handler
    // leaves it enabled.
    if (nID == 0) return FALSE;
    // Asks the update handler for the enabled state only. The other overrides are empty because
    // there is no menu item or button to alter, and enabled starts as TRUE so a command without an
    // update handler still runs.
    struct Probe : CCmdUI {
      BOOL enabled = TRUE;
      void Enable(BOOL bOn) override {
        enabled = bOn;
        m_bEnableChanged = TRUE;
      }
      void SetCheck(int) override {}
      void SetRadio(BOOL) override {}
      void SetText(LPCTSTR) override {}
    } probe;
    probe.m_nID = nID;
    OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &probe, nullptr);
    // TRUE reports a disabled command as handled, which stops it without running its handler.
    if (!probe.enabled) return TRUE;
    nCode = CN_COMMAND;
  } else if (ReflectLastMsg(hWndCtrl)) {
    return TRUE;  // the control took it
  }
  return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT *pResult) {
  auto *n = reinterpret_cast<NMHDR *>(lParam);
  if (ReflectLastMsg(n->hwndFrom, pResult)) return TRUE;
  AFX_NOTIFY notify{pResult, n};
  UINT nID = static_cast<UINT>(::GetDlgCtrlID(n->hwndFrom));
  // The control ID is taken from the window, with the ID in the header as fallback when the window
  // reports 0.
  if (!nID) nID = static_cast<UINT>(n->idFrom);
  // Packs the code and message into one int so that notifications cannot match plain command
  // codes. A code of -2 keeps its low word 0xFFFE and, with WM_NOTIFY (0x004E) above it, becomes
  // 0x004EFFFE.
  return OnCmdMsg(nID, static_cast<int>(MAKELONG(n->code, WM_NOTIFY)), &notify, nullptr);
}

// Passes on the message now being handled, not one given by the caller, so it works only from
// inside a handler. Children without a permanent object are skipped and the parent handles the
// message itself.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT *pResult) {
  CWnd *child = FromHandlePermanent(hWndChild);
  if (!child) return FALSE;
  const MSG *m = AfxGetCurrentMessage();
  return child->OnChildNotify(m->message, m->wParam, m->lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Looks for a handler in the control's own message map under codes shifted by WM_REFLECT_BASE,
// which keeps reflected messages apart from those the control gets directly. The class-qualified
// calls bypass overrides of OnCmdMsg and OnWndMsg in derived classes.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  LRESULT local = 0;
  if (!pResult) pResult = &local;
  switch (message) {
    case WM_COMMAND: {
      int code = HIWORD(wParam);
      // The ID is 0 because the control is answering for itself and needs no ID to tell it from
      // its siblings.
      return CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(code, WM_REFLECT_BASE + WM_COMMAND)),
                                  nullptr, nullptr);
    }
    case WM_NOTIFY: {
      auto *n = reinterpret_cast<NMHDR *>(lParam);
      AFX_NOTIFY notify{pResult, n};
      return CCmdTarget::OnCmdMsg(
          0, static_cast<int>(MAKELONG(n->code, WM_REFLECT_BASE + WM_NOTIFY)), &notify, nullptr);
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      // The structure carries the control's own handle and the device context; the type is the
      // same offset that OnWndMsg computes.
      AFX_CTLCOLOR ctl{m_hWnd, reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
      if (!CWnd::OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl),
                          pResult))
        return FALSE;
      return *pResult != 0;  // a null brush lets the parent choose
    }
    default:
      return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
  }
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                    BOOL bOnlyPerm) {
  // The children are collected first because a handler may create, destroy or reorder windows,
  // which would upset a walk along live sibling links. Each handle is tested again before use.
  std::vector<HWND> kids;
  for (HWND c = ::GetTopWindow(m_hWnd); c; c = ::GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
  for (HWND c : kids) {
    if (!::IsWindow(c)) continue;
    if (bOnlyPerm) {
      if (CWnd *w = FromHandlePermanent(c)) AfxCallWndProc(w, c, message, wParam, lParam);
    } else {
      ::SendMessageA(c, message, wParam, lParam);
    }
    // Tested once more, as the message just sent may have destroyed the child.
    if (bDeep && ::IsWindow(c)) {
      // A stack object borrows the handle for the recursion, which avoids filling the temporary
      // map with wrappers. The handle is cleared before the destructor runs.
      CWnd tmp;
      tmp.m_hWnd = c;
      tmp.SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
      tmp.m_hWnd = nullptr;
    }
  }
}

// --- tree, styles, geometry ---------------------------------------------------------------

CWnd *CWnd::GetOwner() const { return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent(); }

// A window without a parent yields itself, and a null handle yields null. The result may be a
// temporary wrapper, so do not store it.
CWnd *CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd, up;
  while ((up = ::GetParent(h)) != nullptr) h = up;
  return FromHandle(h);
}

// Bits are removed before others are added, so a bit in both masks ends up set: style 5 with
// remove 4 and add 2 becomes 3. FALSE means the style was already as asked, and then no
// SetWindowPos follows even if nFlags is given.
BOOL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongA(hWnd, GWL_STYLE));
  DWORD fresh = (style & ~dwRemove) | dwAdd;
  if (style == fresh) return FALSE;
  ::SetWindowLongA(hWnd, GWL_STYLE, static_cast<LONG>(fresh));
  // Lets the caller have the change take visible effect, for example with SWP_FRAMECHANGED;
  // position, size, order and activation stay as they are.
  if (nFlags)
    ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

// Follows the same rules as ModifyStyle, applied to the extended style.
BOOL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongA(hWnd, GWL_EXSTYLE));
  DWORD fresh = (style & ~dwRemove) | dwAdd;
  if (style == fresh) return FALSE;
  ::SetWindowLongA(hWnd, GWL_EXSTYLE, static_cast<LONG>(fresh));
  if (nFlags)
    ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ModifyStyle(m_hWnd, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ModifyStyleEx(m_hWnd, dwRemove, dwAdd, nFlags);
}

void CWnd::GetWindowText(CString &rString) const {
  int n = ::GetWindowTextLengthA(m_hWnd);
  // One extra byte holds the terminator, so an empty title still gives a valid one-byte buffer.
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  ::GetWindowTextA(m_hWnd, buf.data(), n + 1);
  rString = buf.data();
}

void CWnd::SetFont(CFont *pFont, BOOL bRedraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(HandleOf<HFONT>(pFont)), bRedraw);
}

CFont *CWnd::GetFont() const {
  // Null when the window reports no font of its own; otherwise the object may be a temporary
  // wrapper.
  return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL));
}

CMenu *CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu *pMenu) { return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr); }
CMenu *CWnd::GetSystemMenu(BOOL bRevert) const {
  return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}

// Treats the rectangle as two consecutive points, left/top and right/bottom, and converts each in
// place.
void CWnd::ClientToScreen(LPRECT r) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
}

void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
}

BOOL CWnd::SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  return ::SetWindowPos(m_hWnd, AfxHwnd(pWndInsertAfter), x, y, cx, cy, nFlags);
}

// Centres a child within the client area, since child positions are relative to it. Other windows
// are centred over a visible, non-minimised owner, or else in the work area.
void CWnd::CenterWindow(CWnd *pAlternateOwner) {
  RECT work;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  HWND center = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
  bool child = (GetStyle() & WS_CHILD) != 0;
  RECT around = work;
  if (child) {
    ::GetClientRect(center, &around);
  } else if (center && ::IsWindowVisible(center) && !::IsIconic(center)) {
    ::GetWindowRect(center, &around);
  }
  RECT me;
  ::GetWindowRect(m_hWnd, &me);
  int w = me.right - me.left, h = me.bottom - me.top;
  // With edges at 100 and 500 and a width of 200, x is (100 + 500 - 200) / 2 = 200.
  int x = (around.left + around.right - w) / 2, y = (around.top + around.bottom - h) / 2;
  if (!child) {
    // The lower bound is applied last, so a window larger than the work area keeps its left and
    // top edges visible: a work area of 0 to 1000 and a width of 1200 give min(x, -200), then 0.
    x = std::max<LONG>(work.left, std::min<LONG>(x, work.right - w));
    y = std::max<LONG>(work.top, std::min<LONG>(y, work.bottom - h));
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::ReleaseDC(CDC *pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }

// --- default handlers -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void CWnd::OnNcDestroy() {
  // Destroying the main window ends the application's message loop, and clearing the pointer keeps
  // the application from using a dead window.
  if (CWinApp *app = AfxGetApp())
    if (app->m_pMainWnd == this) {
      AfxPostQuitMessage(0);
      app->m_pMainWnd = nullptr;
    }
  // Read before Default, while the window still has its procedure, to learn whether AfxWndProc is
  // the outermost one. If something else was installed over it, the procedure is left in place.
  WNDPROC mine = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC));
  Default();
  if (mine == AfxWndProc && m_pfnSuper)
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  Detach();
  // Must stay last: an override may delete the object here.
  PostNcDestroy();
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  // For a menu item, hwndItem holds the menu handle rather than a window, so it is looked up among
  // the menus. Only permanent menu objects draw their items; the rest go to the default.
  if (lpDrawItemStruct->CtlType == ODT_MENU) {
    if (CMenu *menu =
            CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem))) {
      menu->DrawItem(lpDrawItemStruct);
      return;
    }
  } else if (ReflectLastMsg(lpDrawItemStruct->hwndItem)) {
    return;
  }
  Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  if (lpMeasureItemStruct->CtlType == ODT_MENU) {
    // The record names no menu: the tracker says which it measures.
    if (CMenu *menu = CMenu::FromHandlePermanent(::UserMenuBeingMeasured())) {
      menu->MeasureItem(lpMeasureItemStruct);
      return;
    }
  } else {
    // The measure record carries a control ID but no window handle, so the child has to be found
    // by ID before the message can be reflected.
    HWND child = ::GetDlgItem(m_hWnd, static_cast<INT>(lpMeasureItemStruct->CtlID));
    if (child && ReflectLastMsg(child)) return;
  }
  Default();
}

HBRUSH CWnd::OnCtlColor(CDC *, CWnd *pWnd, UINT) {
  LRESULT r = 0;
  // A window can be asked for its own background colour; the handle comparison stops it from
  // reflecting that message to itself. A reflected result is used only if the child supplied a
  // non-null brush.
  if (pWnd && pWnd->m_hWnd != m_hWnd && ReflectLastMsg(pWnd->m_hWnd, &r))
    return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}

// The generated handlers ignore their arguments and replay the current message through Default, so
// an override that calls its base version gets the window's standard behaviour.
#define QY_DEFAULT_VOID(sig) \
  void CWnd::sig { Default(); }
// As above, with the default procedure's result narrowed to the handler's return type.
#define QY_DEFAULT_RET(type, sig) \
  type CWnd::sig { return static_cast<type>(Default()); }

QY_DEFAULT_RET(int, OnCreate(LPCREATESTRUCT))
QY_DEFAULT_RET(BOOL, OnNcCreate(LPCREATESTRUCT))
QY_DEFAULT_VOID(OnDestroy())
QY_DEFAULT_VOID(OnClose())
QY_DEFAULT_VOID(OnPaint())
QY_DEFAULT_VOID(OnNcPaint())
QY_DEFAULT_RET(BOOL, OnEraseBkgnd(CDC *))
QY_DEFAULT_VOID(OnSize(UINT, int, int))
QY_DEFAULT_VOID(OnSizing(UINT, LPRECT))
QY_DEFAULT_VOID(OnMove(int, int))
QY_DEFAULT_VOID(OnMoving(UINT, LPRECT))
QY_DEFAULT_VOID(OnWindowPosChanging(WINDOWPOS *))
QY_DEFAULT_VOID(OnWindowPosChanged(WINDOWPOS *))
QY_DEFAULT_VOID(OnGetMinMaxInfo(MINMAXINFO *))
QY_DEFAULT_VOID(OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS *))
QY_DEFAULT_RET(LRESULT, OnNcHitTest(CPoint))
QY_DEFAULT_RET(BOOL, OnNcActivate(BOOL))
QY_DEFAULT_VOID(OnActivate(UINT, CWnd *, BOOL))
QY_DEFAULT_VOID(OnActivateApp(BOOL, DWORD))
QY_DEFAULT_RET(int, OnMouseActivate(CWnd *, UINT, UINT))
QY_DEFAULT_VOID(OnSetFocus(CWnd *))
QY_DEFAULT_VOID(OnKillFocus(CWnd *))
QY_DEFAULT_VOID(OnEnable(BOOL))
QY_DEFAULT_VOID(OnShowWindow(BOOL, UINT))
QY_DEFAULT_RET(BOOL, OnSetCursor(CWnd *, UINT, UINT))
QY_DEFAULT_VOID(OnMouseMove(UINT, CPoint))
QY_DEFAULT_VOID(OnLButtonDown(UINT, CPoint))
QY_DEFAULT_VOID(OnLButtonUp(UINT, CPoint))
QY_DEFAULT_VOID(OnLButtonDblClk(UINT, CPoint))
QY_DEFAULT_VOID(OnRButtonDown(UINT, CPoint))
QY_DEFAULT_VOID(OnRButtonUp(UINT, CPoint))
QY_DEFAULT_VOID(OnRButtonDblClk(UINT, CPoint))
QY_DEFAULT_VOID(OnMButtonDown(UINT, CPoint))
QY_DEFAULT_VOID(OnMButtonUp(UINT, CPoint))
QY_DEFAULT_VOID(OnMButtonDblClk(UINT, CPoint))
QY_DEFAULT_RET(BOOL, OnMouseWheel(UINT, short, CPoint))
QY_DEFAULT_VOID(OnMouseLeave())
QY_DEFAULT_VOID(OnNcMouseMove(UINT, CPoint))
QY_DEFAULT_VOID(OnNcLButtonDown(UINT, CPoint))
QY_DEFAULT_VOID(OnNcLButtonUp(UINT, CPoint))
QY_DEFAULT_VOID(OnNcLButtonDblClk(UINT, CPoint))
QY_DEFAULT_VOID(OnNcRButtonDown(UINT, CPoint))
QY_DEFAULT_VOID(OnNcRButtonUp(UINT, CPoint))
QY_DEFAULT_VOID(OnNcMButtonDown(UINT, CPoint))
QY_DEFAULT_VOID(OnCaptureChanged(CWnd *))
QY_DEFAULT_VOID(OnCancelMode())
QY_DEFAULT_VOID(OnContextMenu(CWnd *, CPoint))
QY_DEFAULT_VOID(OnKeyDown(UINT, UINT, UINT))
QY_DEFAULT_VOID(OnKeyUp(UINT, UINT, UINT))
QY_DEFAULT_VOID(OnChar(UINT, UINT, UINT))
QY_DEFAULT_VOID(OnSysKeyDown(UINT, UINT, UINT))
QY_DEFAULT_VOID(OnSysKeyUp(UINT, UINT, UINT))
QY_DEFAULT_VOID(OnSysChar(UINT, UINT, UINT))
QY_DEFAULT_VOID(OnSysCommand(UINT, LPARAM))
QY_DEFAULT_VOID(OnTimer(UINT_PTR))
QY_DEFAULT_VOID(OnHScroll(UINT, UINT, CScrollBar *))
QY_DEFAULT_VOID(OnVScroll(UINT, UINT, CScrollBar *))
QY_DEFAULT_RET(LRESULT, OnMenuChar(UINT, UINT, CMenu *))
QY_DEFAULT_VOID(OnInitMenuPopup(CMenu *, UINT, BOOL))
QY_DEFAULT_VOID(OnSysColorChange())
QY_DEFAULT_VOID(OnSettingChange(UINT, LPCTSTR))
QY_DEFAULT_VOID(OnEnterSizeMove())
QY_DEFAULT_VOID(OnExitSizeMove())
QY_DEFAULT_VOID(OnParentNotify(UINT, LPARAM))
QY_DEFAULT_RET(BOOL, OnDeviceChange(UINT, DWORD_PTR))
QY_DEFAULT_RET(BOOL, OnQueryNewPalette())
QY_DEFAULT_VOID(OnPaletteChanged(CWnd *))
QY_DEFAULT_RET(UINT, OnGetDlgCode())
QY_DEFAULT_RET(BOOL, OnQueryOpen())
QY_DEFAULT_VOID(OnStyleChanged(int, LPSTYLESTRUCT))

// --- menus ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu() { DestroyMenu(); }

CMenu *CMenu::FromHandlePermanent(HMENU h) {
  if (!h) return nullptr;
  auto &p = maps().menus;
  auto it = p.find(h);
  return it == p.end() ? nullptr : it->second;
}

// Works like CWnd::FromHandle: the permanent object comes first, then a cached or new temporary
// wrapper that lasts until the next purge.
CMenu *CMenu::FromHandle(HMENU h) {
  if (!h) return nullptr;
  if (CMenu *m = FromHandlePermanent(h)) return m;
  auto &t = maps().menusTemp;
  auto it = t.find(h);
  if (it != t.end()) return it->second;
  CMenu *m = new CMenu;
  m->m_hMenu = h;
  t[h] = m;
  return m;
}

void CMenu::DeleteTempMap() {
  auto &t = maps().menusTemp;
  for (auto &[h, m] : t) {
    // Essential here: the destructor calls DestroyMenu, so a wrapper deleted with its handle still
    // set would destroy a menu it only borrowed.
    m->m_hMenu = nullptr;
    delete m;
  }
  t.clear();
}

// Takes ownership, since the destructor will destroy the menu; call Detach first if the menu must
// outlive the object. A null or already bound handle is refused, as is an object that has a menu.
BOOL CMenu::Attach(HMENU h) {
  if (!h || m_hMenu || FromHandlePermanent(h)) return FALSE;
  m_hMenu = h;
  maps().menus[h] = this;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  if (h) {
    auto &p = maps().menus;
    auto it = p.find(h);
    if (it != p.end() && it->second == this) p.erase(it);
  }
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detach empties the object and the map before the menu is destroyed, so a reused handle value
  // cannot find this object and a second call just returns FALSE.
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT nIDItem, CString &rString, UINT nFlags) const {
  // The call without a buffer only measures. A length of 4 leads to a 5-byte buffer, and the
  // returned length leaves out the terminator.
  int n = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  ::GetMenuStringA(m_hMenu, nIDItem, buf.data(), n + 1, nFlags);
  rString = buf.data();
  return n;
}
