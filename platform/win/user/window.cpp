/*
 * Keeps one table of windows, classes and thread queues, and builds the window calls on it:
 * registering classes, creating and destroying windows, walking the tree, and reading or setting
 * their values. A handle is only a key into the table, and get turns it into a counted reference.
 * Creation enters the record first and then sends the opening messages; destruction sends the
 * closing ones and takes the record out last. Handlers may destroy windows at each message, so
 * code that sends one looks the handle up again before it goes on.
 */
#include "platform/win/user/window.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <unistd.h>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/dc.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/asciitext.h"
#include "platform/win/kernel/error.h"
#include "platform/win/kernel/thread.h"

namespace user {

namespace {

// Handles start above the small values that name positions (HWND_BOTTOM ...)
// and step by four so that none is ever mistaken for another.
constexpr uintptr_t kFirstHandle = 0x10000, kHandleStep = 4;
// Atoms have 16 bits, so they stay below 0x10000, which is how IS_INTRESOURCE tells an atom from a
// pointer to a name.
constexpr ATOM kFirstAtom = 0xC000;

// The windows map owns the records, while order and topLevels hold plain pointers into it and must
// lose a window before its record is freed. The lock covers windows, order, next and queues.
struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, WindowPtr> windows;
  std::vector<Window *> order;  // creation order
  uintptr_t next = kFirstHandle;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::vector<Window *> topLevels;  // front to back (user-interface thread)
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = kFirstAtom;
};

Table &table() {
  static auto *t = new Table();  // outlives every static destructor
  return *t;
}

// A null string gives an empty one.
std::string folded(LPCSTR s) {
  std::string out(s ? s : "");
  for (char &c : out) c = ascii::fold(c);
  return out;
}

// Takes an atom or a name, compared without case. It sets no error, so each caller reports the
// failure in its own way.
std::shared_ptr<WindowClass> findClass(LPCSTR name) {
  if (!name) return nullptr;
  Table &t = table();
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto &c : t.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  for (auto &c : t.classes)
    if (ascii::equalNoCase(c->name, name)) return c;
  return nullptr;
}

class Sink : public display::InputSink {
 public:
  void input(const display::InputEvent &) override;
};

}  // namespace

std::mutex &tableLock() { return table().lock; }

// The reference keeps the record from being freed, but not the window from being destroyed. After
// sending a message, callers ask again with the handle: null means that the window is gone, though
// the old reference can still be read.
WindowPtr get(HWND wnd) {
  Table &t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.windows.find(reinterpret_cast<uintptr_t>(wnd));
  return it == t.windows.end() ? nullptr : it->second;
}

// For calls that only the window's own thread may make. An unknown handle sets the last error; a
// window of another thread gives null and leaves the error as it was.
WindowPtr mine(HWND wnd) {
  WindowPtr w = get(wnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->thread != GetCurrentThreadId()) return nullptr;
  return w;
}

// Makes the queue on first request, whichever thread asks, so it can exist before its own thread
// has used it.
std::shared_ptr<ThreadQueue> queueOf(DWORD thread) {
  Table &t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.queues.find(thread);
  if (it != t.queues.end()) return it->second;
  auto q = std::make_shared<ThreadQueue>();
  q->thread = thread;
  t.queues[thread] = q;
  return q;
}

std::shared_ptr<ThreadQueue> myQueuePtr() {
  // Cached per thread, so only the first call takes the table lock.
  thread_local std::shared_ptr<ThreadQueue> q = queueOf(GetCurrentThreadId());
  return q;
}

ThreadQueue &myQueue() { return *myQueuePtr(); }

// The queues are copied under the table lock and woken after it is released, so the two kinds of
// lock are not held together here.
void wakeAll() {
  Table &t = table();
  std::vector<std::shared_ptr<ThreadQueue>> qs;
  {
    std::lock_guard<std::mutex> g(t.lock);
    for (auto &q : t.queues) qs.push_back(q.second);
  }
  for (auto &q : qs) {
    // Notifying under the queue's lock keeps the wake from falling between a waiter's test of its
    // condition and its wait.
    std::lock_guard<std::mutex> g(q->lock);
    q->wake.notify_all();
  }
}

// A snapshot in creation order that holds references, so a loop over it may destroy windows as it
// goes.
std::vector<WindowPtr> allWindows() {
  Table &t = table();
  std::lock_guard<std::mutex> g(t.lock);
  std::vector<WindowPtr> out;
  for (Window *w : t.order) out.push_back(t.windows[reinterpret_cast<uintptr_t>(w->handle)]);
  return out;
}

std::vector<Window *> &topLevels() { return table().topLevels; }

// Copies handles, not pointers: a handler may destroy a sibling during the loop, and a handle can
// be looked up again where a pointer would dangle.
std::vector<HWND> childHandles(const Window *w) {
  std::vector<HWND> kids;
  for (const Window *c : w->children) kids.push_back(c->handle);
  return kids;
}

HWND addWindow(const WindowPtr &w) {
  // Outlives every static destructor: the X11 presenter's reader keeps
  // delivering input while the program ends.
  static auto *sink = new Sink();
  static bool installed = false;
  // Input and DC hooks are connected with the first window.
  if (!installed) {
    installed = true;
    display::setInputSink(sink);
    installDcHooks();
  }
  Table &t = table();
  std::lock_guard<std::mutex> g(t.lock);
  // The counter only grows, so the handle of a destroyed window isn't given to a later one. The
  // first handles are 0x10000, 0x10004 and 0x10008.
  uintptr_t h = t.next;
  t.next += kHandleStep;
  w->handle = reinterpret_cast<HWND>(h);
  t.windows[h] = w;
  t.order.push_back(w.get());
  return w->handle;
}

// A second call for the same window finds no entry and does nothing.
void removeWindow(Window *w) {
  Table &t = table();
  WindowPtr keep;  // freed after the lock is dropped
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(reinterpret_cast<uintptr_t>(w->handle));
    if (it == t.windows.end()) return;
    keep = it->second;
    t.windows.erase(it);
    t.order.erase(std::remove(t.order.begin(), t.order.end(), w), t.order.end());
    // Tells holders of a reference that the window is no longer in the table.
    w->destroyed = true;
    // Under the table lock, so that no post slips in after the purge.
    purgeWindow(w);
  }
}

uint32_t now() { return display::current().now(); }

// --- input arrives from the presenter: queued raw, cooked when retrieved ---

void queueRawInput(const display::InputEvent &e);  // input.cpp

void Sink::input(const display::InputEvent &e) { queueRawInput(e); }

}  // namespace user

using namespace user;

// --- window classes ------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA *wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || !wc->lpfnWndProc ||
      wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 40 || wc->cbWndExtra > 40 ||
      (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (IS_INTRESOURCE(wc->lpszClassName) || findClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSm = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // Kept as a number because it may be a resource id instead of a pointer. The menu's name itself
  // isn't copied.
  c->menuName = reinterpret_cast<ULONG_PTR>(wc->lpszMenuName);
  c->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  Table &t = table();
  c->atom = t.nextAtom++;
  t.classes.push_back(c);
  return c->atom;
}

// Passes everything to the extended call. The cleared structure leaves the small icon null.
ATOM RegisterClassA(const WNDCLASSA *wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

// The count of windows goes up in CreateWindowExA and down in freeWindow, so a class can go only
// after its last window has been freed. The instance is ignored.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  auto c = findClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto &cs = table().classes;
  cs.erase(std::remove(cs.begin(), cs.end(), c), cs.end());
  return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR className, LPWNDCLASSEXA wc) {
  auto c = findClass(className);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hIconSm = c->iconSm;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = reinterpret_cast<LPCSTR>(c->menuName);
  // Hands back the caller's own name or atom, not the registered spelling.
  wc->lpszClassName = className;
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc) {
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof ex;
  if (!wc || !GetClassInfoExA(instance, className, &ex)) return FALSE;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = ex.lpszMenuName;
  wc->lpszClassName = ex.lpszClassName;
  return TRUE;
}

INT GetClassNameA(HWND wnd, LPSTR name, INT size) {
  WindowPtr w = get(wnd);
  if (!w || !name || size <= 0) return 0;
  // Leaves room for the closing zero: with size 4, "Button" gives "But" and the result 3.
  size_t n = std::min(w->cls->name.size(), static_cast<size_t>(size - 1));
  std::memcpy(name, w->cls->name.data(), n);
  name[n] = '\0';
  return static_cast<INT>(n);
}

ULONG_PTR GetClassLongPtrA(HWND wnd, INT index) {
  WindowPtr w = get(wnd);
  if (!w) return 0;
  WindowClass &c = *w->cls;
  if (index >= 0) {
    // The whole value must fit: with 16 extra bytes and 8-byte values, index 8 is the last that
    // works. It is read with memcpy because the index need not be aligned.
    if (static_cast<size_t>(index) + sizeof(ULONG_PTR) > c.extra.size()) return 0;
    ULONG_PTR v;
    std::memcpy(&v, c.extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GCLP_MENUNAME:
      return c.menuName;
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
      return reinterpret_cast<ULONG_PTR>(c.iconSm);
    case GCLP_HMODULE:
      return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
      return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA:
      return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
      return c.style;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// The change is made in the record that all windows of the class share. Returns the value from
// before it.
ULONG_PTR SetClassLongPtrA(HWND wnd, INT index, LONG_PTR value) {
  WindowPtr w = get(wnd);
  if (!w) return 0;
  WindowClass &c = *w->cls;
  ULONG_PTR old = GetClassLongPtrA(wnd, index);
  auto u = static_cast<ULONG_PTR>(value);
  if (index >= 0) {
    if (static_cast<size_t>(index) + sizeof(ULONG_PTR) > c.extra.size()) return 0;
    std::memcpy(c.extra.data() + index, &u, sizeof u);
    return old;
  }
  switch (index) {
    case GCLP_HBRBACKGROUND:
      c.background = reinterpret_cast<HBRUSH>(u);
      break;
    case GCLP_HCURSOR:
      c.cursor = reinterpret_cast<HCURSOR>(u);
      break;
    case GCLP_HICON:
      c.icon = reinterpret_cast<HICON>(u);
      break;
    case GCLP_HICONSM:
      c.iconSm = reinterpret_cast<HICON>(u);
      break;
    case GCLP_WNDPROC:
      // Reaches only windows made later, as each window took its own copy of the procedure when it
      // was created.
      c.proc = reinterpret_cast<WNDPROC>(u);
      break;
    case GCL_STYLE:
      c.style = static_cast<UINT>(u);
      break;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}

// --- creation --------------------------------------------------------------------

namespace user {

// The window manager's hook for the class library: called with every new
// window before its first message (null: none).
thread_local void (*creationHook)(HWND) = nullptr;

namespace {

// Where an overlapped window goes when the caller leaves it to us: cascaded
// down the work area.
void defaultPlacement(INT &x, INT &y, INT &cx, INT &cy, bool child, bool popup) {
  // The default value in x decides for y as well, and the one in cx for cy: whatever was given
  // there is overwritten.
  if (x == CW_USEDEFAULT) {
    if (child || popup) {
      x = y = 0;
    } else {
      static int cascade = 0;
      RECT work;
      SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
      int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
      // Eight places, each one step further right and down, and then the first again: with a step
      // of 30 the offsets run from 0 to 210.
      x = work.left + (cascade % 8) * step;
      y = work.top + (cascade % 8) * step;
      ++cascade;
    }
  }
  if (cx == CW_USEDEFAULT) {
    if (child || popup) {
      cx = cy = 0;
    } else {
      RECT work;
      SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
      // Three quarters of the work area: 1440 by 780 on one of 1920 by 1040.
      cx = (work.right - work.left) * 3 / 4;
      cy = (work.bottom - work.top) * 3 / 4;
    }
  }
}

}  // namespace

}  // namespace user

// The record is entered and linked before the first message, so handlers can use the handle. Then
// come the size limits, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE and the parents'
// notice, and the window is shown last. Null is returned if a handler destroys the window or
// refuses it on the way.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, INT x, INT y,
                     INT cx, INT cy, HWND parentWnd, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto cls = findClass(className);
  // The window manager's own classes are registered on first use.
  if (!cls && registerMdiClientClass(className)) cls = findClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  WindowPtr parent;
  // A parent or owner must belong to the calling thread.
  if (parentWnd) {
    parent = get(parentWnd);
    if (!parent || parent->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  const bool child = (style & WS_CHILD) != 0;
  if (child && !parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // An overlapped window always has a caption and a border.
  if (!child && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  if (child) exStyle &= ~WS_EX_TOPMOST;
  if ((exStyle & WS_EX_DLGMODALFRAME) || ((style & WS_DLGFRAME) && !(style & WS_THICKFRAME)))
    exStyle |= WS_EX_WINDOWEDGE;
  if (style & WS_THICKFRAME) exStyle |= WS_EX_WINDOWEDGE;

  auto w = std::make_shared<Window>();
  w->cls = cls;
  w->thread = GetCurrentThreadId();
  w->queue = myQueuePtr();
  w->proc = cls->proc;
  // These three bits are held back, so that ShowWindow at the end makes the change itself and
  // finds the window still hidden and at its normal size.
  w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  w->exStyle = exStyle;
  w->instance = instance;
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  if (child) {
    w->parent = parent.get();
    // For a child the menu argument carries the control's id.
    w->id = reinterpret_cast<UINT_PTR>(menu);
  } else if (parent) {
    // A window that is not a child gets the given parent as its owner, raised to the top-level
    // window if a child was named.
    w->owner = topLevelOf(parent.get());
    if (menu) w->menu = menu;
  } else if (menu) {
    w->menu = menu;
  }
  defaultPlacement(x, y, cx, cy, child, (style & WS_POPUP) != 0);
  HWND h = addWindow(w);
  ++cls->windows;
  // A new child goes behind its siblings (so the first made is the first in
  // tab order); a new top-level window goes in front.
  linkWindow(w.get(), w->parent, w->parent != nullptr);
  if (creationHook) {
    // Cleared before the call, so the hook serves one window only and a window made inside it
    // doesn't call it again.
    auto hook = creationHook;
    creationHook = nullptr;
    hook(h);
  }

  // Sizes held to the tracking limits for resizable windows.
  if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
    MINMAXINFO mmi;
    getMinMaxInfo(h, &mmi);
    if (!get(h)) return nullptr;
    // The inner max keeps the upper bound from falling below the lower one when a handler answers
    // with such limits; std::clamp is undefined for them.
    cx = std::clamp<INT>(cx, mmi.ptMinTrackSize.x,
                         std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    cy = std::clamp<INT>(cy, mmi.ptMinTrackSize.y,
                         std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
  }
  x = clampCoord(x);
  y = clampCoord(y);
  cx = clampSize(cx);
  cy = clampSize(cy);
  w->rect = RECT{x, y, x + cx, y + cy};
  // Until WM_NCCALCSIZE has been answered, the client area counts as the whole window.
  w->client = w->rect;
  w->normal = w->rect;
  // Only a window without a parent is given a surface here.
  if (!w->parent) ensureSurface(w.get());

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parentWnd;
  cs.cx = cx;
  cs.cy = cy;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A zero answer refuses the window. The handler may already have destroyed it, hence the test
  // before DestroyWindow.
  if (!send(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (get(h)) DestroyWindow(h);
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (!get(h)) return nullptr;
  w->created = true;
  // The first rectangle goes in as the window's and comes back as its client area.
  RECT rects[3] = {w->rect, {}, {}};
  send(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(rects));
  if (!get(h)) return nullptr;
  w->client = rects[0];
  // Here -1 is the refusal, and any other answer lets creation go on.
  if (send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (get(h)) DestroyWindow(h);
    return nullptr;
  }
  if (!get(h)) return nullptr;
  send(h, WM_SIZE, SIZE_RESTORED,
       MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
  send(h, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
  if (!get(h)) return nullptr;
  if (child && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
    // Climbs from parent to parent and stops after the first that is not a child or that has
    // WS_EX_NOPARENTNOTIFY.
    for (Window *p = w->parent; p; p = (p->exStyle & WS_EX_NOPARENTNOTIFY) ? nullptr : p->parent) {
      send(p->handle, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id), reinterpret_cast<LPARAM>(h));
      if (!(p->style & WS_CHILD)) break;
    }
    if (!get(h)) return nullptr;
  }
  if (style & (WS_MINIMIZE | WS_MAXIMIZE)) {
    ShowWindow(h, (style & WS_MINIMIZE) ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED);
    // Started minimized or maximized but not visible: the state is set first and the window then
    // hidden, so a later show can find it.
    if (!(style & WS_VISIBLE) && get(h)) ShowWindow(h, SW_HIDE);
  } else if (style & WS_VISIBLE) {
    ShowWindow(h, SW_SHOW);
  }
  // Showing runs handlers too, so the handle is tested once more.
  return get(h) ? h : nullptr;
}

// --- destruction ---------------------------------------------------------------

namespace user {
namespace {

// The parent hears WM_DESTROY before its children. They are listed only afterwards, so those its
// handler has destroyed itself are not visited.
void sendDestroy(HWND h) {
  WindowPtr w = get(h);
  if (!w) return;
  send(h, WM_DESTROY, 0, 0);
  w = get(h);
  if (!w) return;
  for (HWND k : childHandles(w.get())) sendDestroy(k);
}

// The other way round from sendDestroy: children are freed first, as their records point to the
// parent. WM_NCDESTROY is the last message sent here, and after it the window leaves the timers,
// the input state, the menus, the tree and the table. The reference in w keeps the record alive
// through all these steps.
void freeWindow(HWND h) {
  WindowPtr w = get(h);
  if (!w) return;
  for (HWND k : childHandles(w.get())) freeWindow(k);
  send(h, WM_NCDESTROY, 0, 0);
  withdrawPublished(h);
  killTimers(h);
  // DestroyWindow has called this once already, but handlers that ran since may have given the
  // window the focus or the capture again.
  inputWindowGone(w.get());
  destroyWindowMenus(w.get());
  unlinkWindow(w.get());
  if (w->presented) {
    display::current().destroyWindow(w->presented);
    w->presented = 0;
  }
  // Owned windows that outlived us (destroyed by a handler) lose their owner.
  for (WindowPtr &o : allWindows())
    if (o->owner == w.get()) o->owner = nullptr;
  // Balances the count taken in CreateWindowExA, without which the class could never be
  // unregistered.
  --w->cls->windows;
  removeWindow(w.get());
}

}  // namespace
}  // namespace user

// Tells the parents, destroys owned windows, hides the window, takes activation away, and then
// sends WM_DESTROY down the tree and frees it from the leaves up. If a handler finishes the job
// earlier, the rest is skipped and the result is still TRUE.
BOOL DestroyWindow(HWND wnd) {
  WindowPtr w = mine(wnd);
  if (!w) return FALSE;
  // A handler may call this for a window already on its way out, and the flag stops it from
  // starting over.
  if (w->destroying) return TRUE;
  w->destroying = true;
  if (w->isChild() && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) {
    for (Window *p = w->parent; p; p = (p->exStyle & WS_EX_NOPARENTNOTIFY) ? nullptr : p->parent) {
      send(p->handle, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id),
           reinterpret_cast<LPARAM>(wnd));
      if (!(p->style & WS_CHILD)) break;
    }
    if (!get(wnd)) return TRUE;
  }
  // Owned windows go first.
  if (!w->parent) {
    // The snapshot may hold windows that a handler has destroyed in the meantime; the destroying
    // flag passes over them.
    for (WindowPtr &o : allWindows())
      if (o->owner == w.get() && !o->destroying) DestroyWindow(o->handle);
  }
  if (!get(wnd)) return TRUE;
  // Hidden while it still exists, before WM_DESTROY goes out.
  if (w->visible())
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  if (!get(wnd)) return TRUE;
  // Activation and focus leave it (and its children) before WM_DESTROY.
  inputWindowGone(w.get());
  sendDestroy(wnd);
  freeWindow(wnd);
  return TRUE;
}

BOOL IsWindow(HWND wnd) { return get(wnd) ? TRUE : FALSE; }

// --- tree ------------------------------------------------------------------------

BOOL IsChild(HWND parent, HWND wnd) {
  WindowPtr p = get(parent), w = get(wnd);
  if (!p || !w) return FALSE;
  // Follows parents only, never owners, and starts above the window, so a window is not its own
  // child.
  for (Window *a = w->isChild() ? w->parent : nullptr; a; a = a->isChild() ? a->parent : nullptr)
    if (a == p.get()) return TRUE;
  return FALSE;
}

HWND GetParent(HWND wnd) {
  WindowPtr w = get(wnd);
  if (!w) return nullptr;
  if (w->isChild()) return w->parent->handle;
  // The owner counts as parent for popups only: an overlapped window with an owner gives null.
  if ((w->style & WS_POPUP) && w->owner) return w->owner->handle;
  return nullptr;
}

HWND GetAncestor(HWND wnd, UINT flags) {
  WindowPtr w = get(wnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      // Never gives an owner: a window without a parent has the desktop here, where GetParent
      // gives null or the owner.
      return w->parent ? w->parent->handle : GetDesktopWindow();
    case GA_ROOT:
      return topLevelOf(w.get())->handle;
    case GA_ROOTOWNER: {
      Window *r = topLevelOf(w.get());
      while (r->owner) r = r->owner;
      return r->handle;
    }
    default:
      return nullptr;
  }
}

HWND GetDesktopWindow(void) {
  // The desktop is implicit: a fixed handle that names no window record.
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10));
}

// Takes the window out of one list and puts it into another while hidden, then shows it again if
// it was visible. Returns the old parent, which is the desktop's handle for a top-level window.
HWND SetParent(HWND wnd, HWND parentWnd) {
  WindowPtr w = mine(wnd);
  if (!w) return nullptr;
  WindowPtr p;
  if (parentWnd && parentWnd != GetDesktopWindow()) {
    p = mine(parentWnd);
    // A window can't go under itself or one of its descendants, as the tree would then contain a
    // loop.
    if (!p || p == w || isDescendant(w.get(), p.get())) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  HWND old = w->parent ? w->parent->handle : GetDesktopWindow();
  bool wasVisible = w->visible();
  if (wasVisible)
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  if (!get(wnd)) return nullptr;
  // The window keeps its place on the screen's terms of its new parent: its
  // coordinates are kept as numbers, as the system does.
  bool wasTop = w->parent == nullptr;
  unlinkWindow(w.get());
  // A top-level window that moves gives up its presenter window and its surface; ensureSurface
  // below provides for one that ends without a parent.
  if (wasTop && w->presented) {
    display::current().destroyWindow(w->presented);
    w->presented = 0;
    w->surface.reset();
  }
  w->parent = p ? p.get() : nullptr;
  // Brings style, parent and owner into step: only a child keeps a parent, and a child has no
  // owner.
  if (!p) w->style &= ~WS_CHILD;
  if (p && !(w->style & WS_POPUP)) w->style |= WS_CHILD;
  if (!w->isChild()) w->parent = nullptr;
  if (w->isChild()) w->owner = nullptr;
  linkWindow(w.get(), w->parent, false);
  if (!w->parent) ensureSurface(w.get());
  if (wasVisible)
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  return old;
}

HWND GetWindow(HWND wnd, UINT cmd) {
  WindowPtr w = get(wnd);
  if (!w) return nullptr;
  // Siblings are the parent's children or, for a window without a parent, all top-level windows,
  // front to back. Next therefore means further back.
  const std::vector<Window *> &sibs = w->parent ? w->parent->children : topLevels();
  auto pos = std::find(sibs.begin(), sibs.end(), w.get());
  switch (cmd) {
    case GW_HWNDFIRST:
      return sibs.empty() ? nullptr : sibs.front()->handle;
    case GW_HWNDLAST:
      return sibs.empty() ? nullptr : sibs.back()->handle;
    case GW_HWNDNEXT:
      return (pos == sibs.end() || pos + 1 == sibs.end()) ? nullptr : (*(pos + 1))->handle;
    case GW_HWNDPREV:
      return (pos == sibs.end() || pos == sibs.begin()) ? nullptr : (*(pos - 1))->handle;
    case GW_OWNER:
      return w->owner ? w->owner->handle : nullptr;
    case GW_CHILD:
      return w->children.empty() ? nullptr : w->children.front()->handle;
    case GW_ENABLEDPOPUP:
      // The frontmost owned window that is visible and enabled, or null if there is none.
      for (Window *t : topLevels())
        if (t->owner == w.get() && t->visible() && !(t->style & WS_DISABLED)) return t->handle;
      return nullptr;
    default:
      return nullptr;
  }
}

HWND GetTopWindow(HWND wnd) {
  if (!wnd || wnd == GetDesktopWindow())
    return topLevels().empty() ? nullptr : topLevels().front()->handle;
  return GetWindow(wnd, GW_CHILD);
}

namespace {

// Visits each child and then its descendants before the next sibling. Each handle is looked up
// before the callback and after it, as the callback may destroy windows. A false answer ends the
// walk at all levels.
bool enumChildren(Window *parent, WNDENUMPROC proc, LPARAM param) {
  for (HWND k : childHandles(parent)) {
    WindowPtr c = get(k);
    if (!c) continue;
    if (!proc(k, param)) return false;
    c = get(k);
    if (c && !enumChildren(c.get(), proc, param)) return false;
  }
  return true;
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  WindowPtr p = get(parent);
  if (!p || !proc) return FALSE;
  return enumChildren(p.get(), proc, param) ? TRUE : FALSE;
}

// The callback may create or destroy windows, so it runs over a copy of the handles and those that
// have died are skipped.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  std::vector<HWND> tops;
  for (Window *t : topLevels()) tops.push_back(t->handle);
  for (HWND t : tops)
    if (get(t) && !proc(t, param)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  std::vector<HWND> tops;
  for (Window *t : topLevels())
    if (t->thread == thread) tops.push_back(t->handle);
  for (HWND t : tops)
    if (get(t) && !proc(t, param)) return FALSE;
  return TRUE;
}

// This process is searched first, front to back. Without a class only the title counts, and with
// neither the result is null. Other instances are asked only when a class name was given.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  auto cls = className ? findClass(className) : nullptr;
  if (cls)
    for (Window *t : topLevels()) {
      if (t->cls != cls) continue;
      if (windowName && t->text != windowName) continue;
      return t->handle;
    }
  if (!className)
    for (Window *t : topLevels())
      if (windowName && t->text == windowName) return t->handle;
  // Another instance of the program may serve the class.
  return className ? remoteFind(className, windowName) : nullptr;
}

DWORD GetWindowThreadProcessId(HWND wnd, LPDWORD processId) {
  WindowPtr w = get(wnd);
  if (!w) return 0;
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->thread;
}

// --- window values -----------------------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND wnd, INT index) {
  WindowPtr w = get(wnd);
  if (!w) return 0;
  if (index >= 0) {
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->isChild() ? w->parent->handle
                                                     : (w->owner ? w->owner->handle : nullptr));
    case GWLP_ID:
      return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE:
      // The 32-bit style is widened with its sign: in 64 bits WS_POPUP, 0x80000000, reads as
      // 0xFFFFFFFF80000000.
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
      return w->userData;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// The old value is read before the change and returned. As it can itself be 0, a result of 0
// doesn't prove a failure.
LONG_PTR SetWindowLongPtrA(HWND wnd, INT index, LONG_PTR value) {
  WindowPtr w = mine(wnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(wnd, index);
  if (index >= 0) {
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) return 0;
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      // Changes the owner of a window that is not a child, raised to its top-level window. A null
      // or dead handle clears it. For a child nothing is changed; SetParent does that.
      if (!w->isChild()) {
        WindowPtr o = get(reinterpret_cast<HWND>(value));
        w->owner = o ? topLevelOf(o.get()) : nullptr;
      }
      break;
    case GWLP_ID:
      w->id = static_cast<UINT_PTR>(value);
      break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // The handler of WM_STYLECHANGING may alter styleNew, and what it leaves there is stored.
      // The frame isn't worked out again here; that takes a SetWindowPos with SWP_FRAMECHANGED.
      STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
      send(wnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      if (!get(wnd)) return 0;
      DWORD &field = index == GWL_STYLE ? w->style : w->exStyle;
      // WS_VISIBLE follows ShowWindow, not this call... unless it changes.
      field = ss.styleNew;
      send(wnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      break;
    }
    case GWLP_USERDATA:
      w->userData = value;
      break;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}

// Cuts the value to 32 bits, so pointers and handles need the Ptr form.
LONG GetWindowLongA(HWND wnd, INT index) {
  return static_cast<LONG>(GetWindowLongPtrA(wnd, index));
}
LONG SetWindowLongA(HWND wnd, INT index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(wnd, index, value));
}

INT GetDlgCtrlID(HWND wnd) {
  WindowPtr w = get(wnd);
  return w && w->isChild() ? static_cast<INT>(w->id) : 0;
}

HWND GetDlgItem(HWND dialog, INT id) {
  WindowPtr d = get(dialog);
  if (!d) return nullptr;
  // Looks at direct children only. If several share the id, the frontmost is found.
  for (Window *c : d->children)
    if (static_cast<INT>(c->id) == id) return c->handle;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// Text is set and read by messages, so a window procedure that keeps its own text can answer for
// itself.
BOOL SetWindowTextA(HWND wnd, LPCSTR text) {
  if (!get(wnd)) return FALSE;
  return send(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

INT GetWindowTextA(HWND wnd, LPSTR text, INT size) {
  // The buffer is emptied before the handle is tested, so the caller gets an empty string for a
  // dead window too.
  if (!text || size <= 0) return 0;
  *text = '\0';
  if (!get(wnd)) return 0;
  return static_cast<INT>(
      send(wnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

INT GetWindowTextLengthA(HWND wnd) {
  if (!get(wnd)) return 0;
  return static_cast<INT>(send(wnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace {

// A property's key: an atom as "#" and its number, a name without case.
std::string propKey(LPCSTR name) {
  // Atom 0xC001 becomes "#49153".
  return IS_INTRESOURCE(name) ? '#' + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                              : folded(name);
}

}  // namespace

BOOL SetPropA(HWND wnd, LPCSTR name, HANDLE data) {
  WindowPtr w = get(wnd);
  if (!w || !name) return FALSE;
  // Replaces a value already held under the same name.
  w->props[propKey(name)] = data;
  return TRUE;
}

HANDLE GetPropA(HWND wnd, LPCSTR name) {
  WindowPtr w = get(wnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(propKey(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND wnd, LPCSTR name) {
  WindowPtr w = get(wnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(propKey(name));
  if (it == w->props.end()) return nullptr;
  // The value goes back to the caller. Nothing is freed here, as the list holds the handle without
  // owning what it names.
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

// Holds for the next window made on the calling thread only, so it must be set again for each
// window.
void UserSetCreationHook(void (*hook)(HWND)) { creationHook = hook; }

// Counts the windows of all threads. A window being destroyed counts until the end of freeWindow.
LONG UserLiveWindows(void) {
  Table &t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return static_cast<LONG>(t.windows.size());
}
