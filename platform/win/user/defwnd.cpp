// The default answers of a window procedure.
#include <algorithm>
#include <cstring>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/user/window.h"

namespace user {
int lastKeyDown();  // input.cpp

// As with a disabled owner: the innermost modal window that can take the
// keys comes forward and takes them. One that has them in the program's
// eyes asks the desktop again: its manager may have given them elsewhere.
void bringModalForward() {
  const ThreadQueue &q = myQueue();
  for (auto m = q.modal.rbegin(); m != q.modal.rend(); ++m) {
    if (!IsWindowVisible(*m) || !IsWindowEnabled(*m)) continue;
    const HWND modal = *m;
    if (GetActiveWindow() != modal) {
      SetActiveWindow(modal);
      return;
    }
    WindowPtr w = get(modal);
    if (w && !w->parent && w->presented) display::current().activate(w->presented);
    return;
  }
}

bool holdCloseWhileModal(HWND wnd) {
  ThreadQueue &q = myQueue();
  if (q.modal.empty()) return false;
  // A modal window itself closes (a box's close button answers it).
  const HWND root = GetAncestor(wnd, GA_ROOT);
  for (HWND m : q.modal)
    if (m == wnd || m == root) return false;
  if (!IsWindowEnabled(root)) {
    // Asked of a window a box disables (a desktop's close key, given to
    // the window under the box): dropped, as its close button is, and the
    // box comes forward to be answered first.
    bringModalForward();
    return true;
  }
  if (std::find(q.heldCloses.begin(), q.heldCloses.end(), wnd) == q.heldCloses.end())
    q.heldCloses.push_back(wnd);
  bringModalForward();
  return true;
}

void releaseHeldCloses() {
  std::vector<HWND> held;
  held.swap(myQueue().heldCloses);
  for (HWND h : held)
    if (IsWindow(h)) PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace user

void UserEnterModalLoop(HWND window) { user::myQueue().modal.push_back(window); }

BOOL UserCloseHeld(void) { return user::myQueue().heldCloses.empty() ? FALSE : TRUE; }

BOOL UserTakeCloseRequests(void) {
  user::cookCloseRequests();
  user::ThreadQueue &q = user::myQueue();
  // Only this thread removes from its queue, so an index stays good while
  // the lock is dropped (holding activates the box: messages are sent).
  for (size_t i = 0;;) {
    MSG m;
    {
      std::lock_guard<std::mutex> g(q.lock);
      if (i >= q.posted.size()) break;
      m = q.posted[i];
    }
    const bool close = m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE && m.hwnd;
    if (!close || !user::holdCloseWhileModal(m.hwnd)) {
      ++i;
      continue;
    }
    // Found again: what holding sent may have taken messages out.
    std::lock_guard<std::mutex> g(q.lock);
    auto at = std::find_if(q.posted.begin(), q.posted.end(), [&m](const MSG &p) {
      return p.hwnd == m.hwnd && p.message == m.message && p.wParam == m.wParam &&
             p.lParam == m.lParam && p.time == m.time;
    });
    if (at != q.posted.end()) {
      i = static_cast<size_t>(at - q.posted.begin());
      q.posted.erase(at);
    }
  }
  return UserCloseHeld();
}

UserModal::UserModal(HWND owner, HWND modal) : m_owner(owner) {
  // A close that came before the box is held for the end of the loops,
  // the box's own among them: handled in the box's loop, it would find its
  // window disabled. No loop runs yet when the box opens from the main one:
  // a stand-in for the box's holds it all the same.
  user::ThreadQueue &q = user::myQueue();
  const bool loopless = q.modal.empty();
  if (loopless) q.modal.push_back(nullptr);
  UserTakeCloseRequests();
  if (loopless) q.modal.erase(std::find(q.modal.begin(), q.modal.end(), nullptr));
  SetModal(modal);
  // Whoever holds the capture lets go first.
  if (HWND c = GetCapture()) SendMessageA(c, WM_CANCELMODE, 0, 0);
  for (HWND w = owner; w; w = GetWindow(w, GW_OWNER)) {
    Disable(w);
    m_root = w;
  }
  user::myQueue().modalTimes.push_back(this);
  if (!m_root) return;
  // The top owner's other windows on show (a list beside the main window,
  // a floating bar) take no input under the box either.
  struct Walk {
    UserModal *self;
    std::vector<HWND> found;
  } walk{this, {}};
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto *walk = reinterpret_cast<Walk *>(p);
        if (IsWindowVisible(h) && walk->self->Covers(h)) walk->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
  for (HWND h : walk.found)
    if (IsWindow(h)) Disable(h);
}

UserModal::~UserModal() { End(); }

// Whether the modal window keeps `window` disabled: owned by the top owner,
// and neither the modal window nor one of its own.
bool UserModal::Covers(HWND window) const {
  if (!m_root || window == m_modal) return false;
  for (HWND o = GetWindow(window, GW_OWNER); o; o = GetWindow(o, GW_OWNER)) {
    if (o == m_modal) return false;
    if (o == m_root) return true;
  }
  return false;
}

void UserModal::Disable(HWND window) {
  if (window == m_modal || !IsWindowEnabled(window)) return;
  EnableWindow(window, FALSE);
  m_disabled.push_back(window);
}

void UserModal::WindowShown(HWND window) {
  // A copy: disabling sends messages, and their handlers may open or end a box.
  const std::vector<UserModal *> times = user::myQueue().modalTimes;
  // A modal window itself and what a modal window owns take input.
  for (const UserModal *m : times) {
    if (m->m_modal == window) return;
    for (HWND o = GetWindow(window, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
      if (o == m->m_modal) return;
  }
  for (UserModal *m : times)
    if (!m->m_ended && m->m_modal && m->Covers(window)) m->Disable(window);
}

void UserModal::SetModal(HWND modal) {
  m_modal = modal;
  if (!modal) return;
  // A box opened inside another's loop (shown as it was made, before it was
  // known as modal) takes input all the same.
  for (UserModal *m : user::myQueue().modalTimes) {
    auto at = std::find(m->m_disabled.begin(), m->m_disabled.end(), modal);
    if (m == this || at == m->m_disabled.end()) continue;
    m->m_disabled.erase(at);
    EnableWindow(modal, TRUE);
  }
}

void UserModal::End() {
  if (m_ended) return;
  m_ended = true;
  auto &times = user::myQueue().modalTimes;
  times.erase(std::remove(times.begin(), times.end(), this), times.end());
  for (auto w = m_disabled.rbegin(); w != m_disabled.rend(); ++w)
    if (IsWindow(*w)) EnableWindow(*w, TRUE);
  m_disabled.clear();
  // A box whose loop never ran leaves no close held behind it.
  if (user::myQueue().modal.empty()) user::releaseHeldCloses();
  const HWND active = GetActiveWindow();
  if (!m_owner || !IsWindow(m_owner) || (active && active != m_modal)) return;
  if (!IsWindowEnabled(m_owner)) {
    const user::ThreadQueue &q = user::myQueue();
    for (auto m = q.modal.rbegin(); m != q.modal.rend(); ++m)
      if (*m != m_modal && IsWindowVisible(*m) && IsWindowEnabled(*m)) {
        SetActiveWindow(*m);
        return;
      }
  }
  SetActiveWindow(m_owner);
}

void UserLeaveModalLoop(HWND window) {
  user::ThreadQueue &q = user::myQueue();
  auto at = std::find(q.modal.rbegin(), q.modal.rend(), window);
  if (at != q.modal.rend()) q.modal.erase(std::next(at).base());
  if (!q.modal.empty()) return;
  user::releaseHeldCloses();
}

using namespace user;

namespace {

HBRUSH backgroundBrush(HBRUSH b) {
  // A system colour index plus one stands for that colour's brush.
  auto v = reinterpret_cast<uintptr_t>(b);
  if (v > 0 && v <= SYSCOLOR_COUNT) return GetSysColorBrush(static_cast<INT>(v - 1));
  return b;
}

UINT sizingEdge(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
      return WMSZ_LEFT;
    case HTRIGHT:
      return WMSZ_RIGHT;
    case HTTOP:
      return WMSZ_TOP;
    case HTTOPLEFT:
      return WMSZ_TOPLEFT;
    case HTTOPRIGHT:
      return WMSZ_TOPRIGHT;
    case HTBOTTOM:
      return WMSZ_BOTTOM;
    case HTBOTTOMLEFT:
      return WMSZ_BOTTOMLEFT;
    case HTBOTTOMRIGHT:
      return WMSZ_BOTTOMRIGHT;
    default:
      return 0;
  }
}

// The system menu below the window's system icon, its commands enabled as
// the window's state allows; the choice is posted as WM_SYSCOMMAND.
void trackSystemMenu(HWND wnd, Window *w) {
  HMENU menu = GetSystemMenu(wnd, FALSE);
  if (!menu) return;
  const bool maximized = (w->style & WS_MAXIMIZE) != 0, minimized = (w->style & WS_MINIMIZE) != 0;
  auto enable = [menu](UINT command, bool on) {
    EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  enable(SC_RESTORE, maximized || minimized);
  enable(SC_MOVE, !maximized);
  enable(SC_SIZE, !maximized && !minimized && (w->style & WS_THICKFRAME));
  enable(SC_MINIMIZE, !minimized && (w->style & WS_MINIMIZEBOX));
  enable(SC_MAXIMIZE, !maximized && (w->style & WS_MAXIMIZEBOX));
  RECT r = screenRect(w);
  LONG border = borderSize(w->style, w->exStyle);
  POINT at{r.left + border, r.top + border + GetSystemMetrics(SM_CYCAPTION)};
  UINT id = trackMenu(menu, TPM_RETURNCMD, at, wnd, true);
  if (id) PostMessageA(wnd, WM_SYSCOMMAND, id, MAKELPARAM(at.x, at.y));
}

LRESULT sysCommand(HWND wnd, Window *w, WPARAM wParam, LPARAM lParam) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (wParam & 0xFFF0) {
    case SC_CLOSE:
      if (w->cls->style & CS_NOCLOSE) return 0;
      if (holdCloseWhileModal(wnd)) return 0;
      SendMessageA(wnd, WM_CLOSE, 0, 0);
      return 0;
    case SC_MINIMIZE:
      ShowWindow(wnd, SW_MINIMIZE);
      return 0;
    case SC_MAXIMIZE:
      ShowWindow(wnd, SW_MAXIMIZE);
      return 0;
    case SC_RESTORE:
      ShowWindow(wnd, SW_RESTORE);
      return 0;
    case SC_VSCROLL:
    case SC_HSCROLL:
      trackScrollBar(wnd, (wParam & 0xFFF0) == SC_VSCROLL ? SB_VERT : SB_HORZ, pt);
      return 0;
    case SC_MOVE:
    case SC_SIZE:
      if (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) return 0;
      moveSizeLoop(wnd, wParam, pt);
      return 0;
    case SC_MOUSEMENU:
    case SC_KEYMENU:
      // The system icon, or Alt+Space, opens the system menu; the rest is
      // the menu bar's.
      if ((w->style & WS_SYSMENU) &&
          ((wParam & 0xFFF0) == SC_MOUSEMENU ? (wParam & 0x000F) == HTSYSMENU : lParam == ' '))
        trackSystemMenu(wnd, w);
      else if ((wParam & 0xFFF0) == SC_MOUSEMENU && (wParam & 0x000F) == HTMENU)
        trackMenuBarMouse(wnd, pt);
      else if ((wParam & 0xFFF0) == SC_KEYMENU && lParam != ' ')
        trackMenuBarKey(wnd, static_cast<UINT>(lParam));
      return 0;
    default:
      return 0;
  }
}

}  // namespace

LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = mine(wnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      if (w->presented) syncPresenter(w.get());
      return TRUE;
    }
    case WM_NCCALCSIZE:
      return ncCalcSize(w.get(), static_cast<BOOL>(wParam), reinterpret_cast<RECT *>(lParam));
    case WM_NCHITTEST:
      return ncHitTest(w.get(), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
      ncPaint(w.get(), reinterpret_cast<HRGN>(wParam));
      return 0;
    case WM_NCACTIVATE:
      ncActivate(w.get(), wParam != FALSE);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (BeginPaint(wnd, &ps)) EndPaint(wnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH b = backgroundBrush(w->cls->background);
      if (!b) return 0;
      RECT r;
      GetClientRect(wnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, b);
      return 1;
    }
    case WM_SETREDRAW:
      w->redraw = wParam != FALSE;
      return 0;
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      if (!w->parent) syncPresenter(w.get());
      if ((w->style & WS_CAPTION) == WS_CAPTION && reallyVisible(w.get()))
        ncPaint(w.get(), nullptr);
      return TRUE;
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(reinterpret_cast<char *>(lParam), w->text.data(), n);
      reinterpret_cast<char *>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETICON: {
      HICON &slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lParam);
      if ((w->style & WS_CAPTION) == WS_CAPTION && reallyVisible(w.get()))
        ncPaint(w.get(), nullptr);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_CLOSE:
      DestroyWindow(wnd);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto *wp = reinterpret_cast<WINDOWPOS *>(lParam);
      if (wp && !(wp->flags & SWP_NOSIZE) &&
          ((w->style & WS_THICKFRAME) || !(w->style & (WS_POPUP | WS_CHILD))) &&
          !(w->style & WS_MINIMIZE)) {
        MINMAXINFO mmi;
        getMinMaxInfo(wnd, &mmi);
        wp->cx = std::clamp<INT>(wp->cx, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
        wp->cy = std::clamp<INT>(wp->cy, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto *wp = reinterpret_cast<const WINDOWPOS *>(lParam);
      if (!wp) return 0;
      constexpr UINT kNoClientSize = 0x0800, kNoClientMove = 0x1000;
      if (!(wp->flags & kNoClientMove))
        SendMessageA(wnd, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
      if (!(wp->flags & kNoClientSize)) {
        WPARAM kind = (w->style & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                      : (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                 : SIZE_RESTORED;
        SendMessageA(
            wnd, WM_SIZE, kind,
            MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
      }
      return 0;
    }
    case WM_GETMINMAXINFO:
      return 0;
    case WM_MOUSEACTIVATE:
      if (w->isChild()) {
        LRESULT r = SendMessageA(w->parent->handle, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
        // The focus goes back to where it was when the window was left.
        WindowPtr last = get(w->lastFocus);
        if (last && (last.get() == w.get() || isDescendant(w.get(), last.get())) &&
            reallyVisible(last.get()) && !(last->style & WS_DISABLED))
          SetFocus(w->lastFocus);
        else
          SetFocus(wnd);
      }
      return 0;
    case WM_SETCURSOR: {
      if (w->isChild() && SendMessageA(w->parent->handle, WM_SETCURSOR, wParam, lParam))
        return TRUE;
      if (reinterpret_cast<HWND>(wParam) != wnd)
        return FALSE;  // only the window under the pointer sets one
      INT hit = static_cast<SHORT>(LOWORD(lParam));
      if (hit == HTCLIENT) {
        if (w->cls->cursor) SetCursor(w->cls->cursor);
        return TRUE;
      }
      if (hit == HTERROR) {
        // A press on a window disabled under a box gives the box the keys.
        const UINT message = HIWORD(lParam);
        if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN)
          bringModalForward();
        return FALSE;
      }
      if (sizingEdge(hit) && !(w->style & WS_THICKFRAME)) hit = HTBORDER;
      SetCursor(cursorForHit(hit));
      return TRUE;
    }
    case WM_CANCELMODE:
      if (captureWindow() == wnd) ReleaseCapture();
      return 0;
    case WM_NCLBUTTONDOWN: {
      LRESULT hit = static_cast<LRESULT>(wParam);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (hit == HTCAPTION) {
        SendMessageA(wnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      } else if (UINT edge = sizingEdge(hit); edge && (w->style & WS_THICKFRAME)) {
        SendMessageA(wnd, WM_SYSCOMMAND, SC_SIZE | edge, lParam);
      } else if (hit == HTCLOSE || hit == HTMAXBUTTON || hit == HTMINBUTTON) {
        bool enabled = hit == HTCLOSE       ? !(w->cls->style & CS_NOCLOSE)
                       : hit == HTMAXBUTTON ? (w->style & WS_MAXIMIZEBOX) != 0
                                            : (w->style & WS_MINIMIZEBOX) != 0;
        if (enabled && trackCaptionButton(wnd, static_cast<INT>(hit))) {
          WPARAM cmd = hit == HTCLOSE       ? SC_CLOSE
                       : hit == HTMINBUTTON ? ((w->style & WS_MINIMIZE) ? SC_RESTORE : SC_MINIMIZE)
                                            : ((w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE);
          SendMessageA(wnd, WM_SYSCOMMAND, cmd, lParam);
        }
      } else if (hit == HTSYSMENU) {
        SendMessageA(wnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, lParam);
      } else if (hit == HTMENU) {
        SendMessageA(wnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, lParam);
      } else if (hit == HTVSCROLL || hit == HTHSCROLL) {
        SendMessageA(wnd, WM_SYSCOMMAND, (hit == HTVSCROLL ? SC_VSCROLL : SC_HSCROLL) | hit,
                     lParam);
      }
      (void)pt;
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      // A bar takes a fast second press as a press: a menu title pressed
      // again right after its menu closed opens it again.
      if (wParam == HTVSCROLL || wParam == HTHSCROLL || wParam == HTMENU)
        return DefWindowProcA(wnd, WM_NCLBUTTONDOWN, wParam, lParam);
      if (wParam == HTCAPTION) {
        if (w->style & (WS_MAXIMIZE | WS_MINIMIZE))
          SendMessageA(wnd, WM_SYSCOMMAND, SC_RESTORE | HTCAPTION, lParam);
        else if (w->style & WS_MAXIMIZEBOX)
          SendMessageA(wnd, WM_SYSCOMMAND, SC_MAXIMIZE | HTCAPTION, lParam);
      } else if (wParam == HTSYSMENU && !(w->cls->style & CS_NOCLOSE)) {
        SendMessageA(wnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      }
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(wnd, &p);
      SendMessageA(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_NCRBUTTONUP:
      SendMessageA(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), lParam);
      return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      if (w->isChild()) return SendMessageA(w->parent->handle, msg, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      return sysCommand(wnd, w.get(), wParam, lParam);
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        Window *top = topLevelOf(w.get());
        SendMessageA(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
        SendMessageA(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(-1, -1));
      }
      return 0;
    case WM_SYSKEYUP:
      // Alt or F10 pressed and let go alone opens the menu bar.
      if ((wParam == VK_MENU || (wParam == VK_F10 && !(GetKeyState(VK_SHIFT) & 0x8000))) &&
          lastKeyDown() == static_cast<int>(wParam)) {
        Window *top = topLevelOf(w.get());
        SendMessageA(top->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_APPS)
        SendMessageA(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(-1, -1));
      return 0;
    case WM_SYSCHAR:
      // Alt with a character looks for a mnemonic in the menu bar.
      if (wParam != VK_RETURN && wParam != VK_ESCAPE && wParam != VK_TAB) {
        Window *top = topLevelOf(w.get());
        SendMessageA(top->handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      }
      return 0;
    case WM_SHOWWINDOW:
    case WM_QUERYOPEN:
      return msg == WM_QUERYOPEN ? TRUE : 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    default:
      return 0;
  }
}
