// Internal: the window manager's records. Windows form a tree (children kept
// front to back) under an implicit desktop; every top-level window owns a
// 32-bit surface that it and its children paint into, shown by the
// presenter. Handles are serial numbers that are never reused, looked up in
// one table under one lock, so a stale handle always fails and another
// thread's PostMessage cannot race a destruction.
//
// The tree, focus, capture and activation are touched by the user-interface
// thread only; the table and the posted queues may be read from any thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/display/display.h"
#include "platform/win/gdi/bitmap.h"
#include "platform/win/gdi/region.h"
#include "platform/win/user/winuser.h"

namespace user {

// Window positions and sizes are held to this many pixels either way (far
// past any screen, and past the -32000 of a minimised window), so that sums
// of nested positions and sizes stay well inside 32 bits whatever a caller
// or a stored placement asks for.
constexpr LONG kCoordLimit = 1 << 20;
inline LONG clampCoord(LONG v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }
inline LONG clampSize(LONG v) { return std::clamp(v, LONG{0}, kCoordLimit); }
inline POINT clampPoint(POINT p) { return POINT{clampCoord(p.x), clampCoord(p.y)}; }
inline RECT clampRect(const RECT &r) {
  return RECT{clampCoord(r.left), clampCoord(r.top), clampCoord(r.right), clampCoord(r.bottom)};
}

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  INT clsExtra = 0, wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr, iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ULONG_PTR menuName = 0;  // as given (a resource id or a pointer)
  std::vector<uint8_t> extra;
  LONG windows = 0;  // live windows of the class
};

struct ThreadQueue;

// One scroll bar's numbers (a window's own two, or a scroll-bar control's).
struct ScrollBarState {
  INT min = 0, max = 100;
  UINT page = 0;
  INT pos = 0;
  INT trackPos = 0;       // the thumb's place while it is dragged
  bool tracking = false;  // the thumb is being dragged
  UINT arrows = 0;        // ESB_ flags: disabled arrows
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  DWORD thread = 0;
  std::shared_ptr<ThreadQueue> queue;
  WNDPROC proc = nullptr;
  DWORD style = 0, exStyle = 0;
  std::string text;
  Window *parent = nullptr;        // null: a top-level window
  Window *owner = nullptr;         // top-level windows only
  std::vector<Window *> children;  // front to back
  RECT rect{};    // window rectangle: parent client coordinates (screen for top-level)
  RECT client{};  // client rectangle in the same coordinates
  UINT_PTR id = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;
  std::map<std::string, HANDLE> props;
  HMENU menu = nullptr;
  HMENU sysMenu = nullptr;
  HICON iconBig = nullptr, iconSmall = nullptr;
  HFONT font = nullptr;          // nothing of the layer's own reads it
  ScrollBarState scrollBars[3];  // by SB_HORZ, SB_VERT, SB_CTL

  // Painting: the update region in window coordinates (frame included).
  gdi::Region update;
  bool erase = false;
  bool ncPaint = false;
  bool internalPaint = false;
  bool redraw = true;     // WM_SETREDRAW
  bool ncActive = false;  // the frame is drawn active (WM_NCACTIVATE)

  // Life cycle.
  bool created = false;     // WM_NCCREATE answered
  bool destroying = false;  // DestroyWindow under way
  bool destroyed = false;   // gone from the table

  RECT normal{};  // where it goes back to when restored
  POINT maxPosition{-1, -1}, minPosition{-1, -1};
  bool restoreToMaximized = false;
  HWND lastFocus = nullptr;  // top-level: focus to give back on activation
  HWND lastPopup = nullptr;  // the owned window last active (GetLastActivePopup)

  // Top-level windows: the surface and the presenter's window. A hidden
  // window's surface is a one-pixel stand-in (surfaceReleased) until shown.
  gdi::BitmapPtr surface;
  bool surfaceReleased = false;
  display::WindowId presented = 0;
  // A device context that could draw was made on the surface: it may hold
  // more than zeros.
  bool surfaceDrawn = false;

  bool isChild() const { return (style & WS_CHILD) && parent; }
  bool visible() const { return (style & WS_VISIBLE) != 0; }
};

using WindowPtr = std::shared_ptr<Window>;

struct Timer {
  HWND wnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint32_t due = 0;  // presenter clock
};

// A thread's queue: the posted messages (any thread), the rest (its own).
struct ThreadQueue {
  DWORD thread = 0;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<MSG> posted;  // guarded by lock
  // Work handed over by another thread, run inside the next retrieval of
  // messages; guarded by lock.
  std::deque<std::function<void()>> calls;
  bool quit = false;  // guarded by lock
  INT quitCode = 0;

  std::vector<Timer> timers;
  MSG last{};           // the last message retrieved
  BYTE keys[256] = {};  // key state as of the last input message retrieved

  std::vector<HWND> modal;              // windows whose modal loops run, innermost last
  std::vector<HWND> heldCloses;         // close requests held until the last loop ends
  std::vector<UserModal *> modalTimes;  // modal windows' records not yet ended, innermost last

  // Long tasks done in steps while the thread waits, innermost last.
  struct StepWork {
    USERSTEPPROC step = nullptr;
    void *context = nullptr;
    bool running = false;
    bool done = false;
  };
  std::vector<StepWork> stepWork;
};

// A close request (SC_CLOSE) for a window outside the running modal loops is
// held until the outermost loop ends, then posted again: the loop's callers
// still use what closing the window would free. True when held.
bool holdCloseWhileModal(HWND wnd);
// The innermost modal window that can take the keys comes forward with them
// (a press on, or a desktop's focus given to, a window a box disables).
void bringModalForward();
// Posts the close requests held while loops ran, once none runs.
void releaseHeldCloses();
// Handles now the desktop's close requests that wait among the raw input
// (each is posted as the window's SC_CLOSE); the other input keeps its order.
void cookCloseRequests();

// The one lock of the handle table and the posted queues.
std::mutex &tableLock();
// The live window of a handle; null for anything else. Safe from any thread.
WindowPtr get(HWND wnd);
// Same, and only when the window belongs to the calling thread.
WindowPtr mine(HWND wnd);
// The calling thread's queue (made on first use) and any thread's.
ThreadQueue &myQueue();
std::shared_ptr<ThreadQueue> myQueuePtr();
std::shared_ptr<ThreadQueue> queueOf(DWORD thread);
// Every live window in creation order (for enumeration and destruction).
std::vector<WindowPtr> allWindows();
// Top-level windows front to back.
std::vector<Window *> &topLevels();
// The handles of a window's children front to back: a copy, so that the
// procedures they are handed to may create and destroy windows.
std::vector<HWND> childHandles(const Window *w);
// Registers and unregisters a window in the table.
HWND addWindow(const WindowPtr &w);
void removeWindow(Window *w);
// Wakes every thread that waits for messages (input arrived).
void wakeAll();

// Clock of the presenter (milliseconds).
uint32_t now();

// --- messages (queue.cpp) ---
// Sends on the calling thread (procedure, then WH_CALLWNDPROCRET hooks);
// 0 for a window of another thread or a window that is gone.
LRESULT send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT callProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Drops the posted messages and the timers of a window being destroyed.
void purgeWindow(Window *w);
void killTimers(HWND wnd);
// The next message of a loop run inside a handler (move and size loops,
// caption buttons): like GetMessage; false on WM_QUIT, which is posted again
// for the outer loop.
bool loopMessage(MSG *msg);

// --- geometry (winpos.cpp) ---
POINT clientOrigin(const Window *w);  // of its client area, screen coordinates
POINT windowOrigin(const Window *w);  // of its window rectangle, screen coordinates
Window *topLevelOf(Window *w);
RECT screenRect(const Window *w);        // window rectangle on the screen
RECT screenClientRect(const Window *w);  // client rectangle on the screen
bool reallyVisible(const Window *w);     // it and its ancestors
bool isDescendant(const Window *ancestor, const Window *w);
// Links a window into its sibling list (front or back) or out of it.
void linkWindow(Window *w, Window *parent, bool atBottom);
void unlinkWindow(Window *w);
void restackPresenter();
void syncPresenter(Window *top);
// Creates or resizes a top-level window's surface, keeping what it held;
// a released surface stays released while the window is hidden.
void ensureSurface(Window *top);
// A hidden top-level window gives up its pixels (the whole window is painted
// again when shown): one pixel stands in, so device contexts still open.
void releaseSurface(Window *top);
// The full position change with its messages.
bool setWindowPos(HWND wnd, HWND after, INT x, INT y, INT cx, INT cy, UINT flags);
// Minimised/maximised/normal rectangle rules of ShowWindow.
void getMinMaxInfo(HWND wnd, MINMAXINFO *mmi);

// --- non-client areas (nonclient.cpp) ---
// Non-client sizes of a style: the rectangle grows from client to window.
void adjustRect(RECT *r, DWORD style, DWORD exStyle, bool menu);
// The width of the frame on each side (sizing, dialog or thin border).
LONG borderSize(DWORD style, DWORD exStyle);
bool hasMenuBar(const Window *w);
LRESULT ncCalcSize(Window *w, BOOL validRects, RECT *rects);
LRESULT ncHitTest(Window *w, POINT screen);
void ncPaint(Window *w, HRGN region);
void ncActivate(Window *w, bool active);
// The move and size loops (SC_MOVE, SC_SIZE) and the caption buttons.
void moveSizeLoop(HWND wnd, WPARAM command, POINT start);
bool trackCaptionButton(HWND wnd, INT hit);
bool isActiveFrame(const Window *w);
// The menu bar's strip in window coordinates; empty without one.
RECT ncMenuBarRect(const Window *w);
// A maximised MDI child's button in the frame's bar (HBMMENU_MBAR_...).
void drawMenuBarButton(HDC dc, const RECT &r, HBITMAP which, bool pushed);
HICON ncSmallIcon(const Window *w);
// A window's own bar (SB_HORZ, SB_VERT) in window coordinates; empty when
// it has none.
RECT ncScrollBarRect(const Window *w, INT bar);

// --- scroll bars (scrollbar.cpp) ---
// Draws one bar of the window into dc at r (dc's coordinates).
void drawScrollBar(Window *w, INT bar, HDC dc, const RECT &r);
// The press on a window's own bar (SC_VSCROLL, SC_HSCROLL).
void trackScrollBar(HWND wnd, INT bar, POINT screen);

// --- painting (paint.cpp) ---
// Adds to (or takes from) update regions: region in window coordinates.
void invalidate(Window *w, const gdi::Region &region, UINT flags);
// The same for the visible children under a region of the window's client area.
void invalidateChildren(Window *w, const gdi::Region &region, UINT flags);
void invalidateWhole(Window *w, UINT flags);
// The visible part of a window in its top-level surface's coordinates
// (client or whole window), clipped as its styles ask.
gdi::Region visibleRegion(Window *w, bool wholeWindow, bool clipChildren);
bool needsPaint(const Window *w);
Window *findPaintWindow(DWORD thread, HWND filter);
void paintNow(HWND wnd, bool children);
// Sends the presents held back while windows paint (see paint.cpp).
void flushPresents();
void eraseNow(HWND wnd, bool children);
HDC windowDC(HWND wnd, bool wholeWindow);
void installDcHooks();
void exposeUnder(const RECT &screen, Window *except);
// A top-level window whose class saves the bits under it (menus, tooltips,
// drop-downs, dialogs) neither clips the windows under it nor has them
// painted again when it goes: each keeps drawing into its own surface.
bool savesBitsUnder(const Window *top);
bool isLocked(const Window *w);

// --- input (input.cpp) ---
void inputWindowGone(Window *w);
// The active top-level window w is about to be hidden or destroyed: the
// desktop's keyboard goes to the window that will be active after it before
// w leaves the screen, so no key pressed meanwhile finds no window of ours
// (a window manager's Alt+F4 then has no window to close).
void keyboardLeaving(Window *w);
// The deepest visible, enabled window of the calling thread under a screen
// point and its hit test (HTERROR for a disabled top-level window).
HWND windowAt(POINT p, LRESULT &hit);
void activateWindow(HWND wnd, UINT how, bool raise);
HWND activeWindow();
HWND focusWindow();
HWND captureWindow();
void cancelModeFor(Window *w);
// Cooks the head of the raw input into a message for the calling thread;
// false when nothing is waiting.
bool peekInput(MSG *out, HWND filter, UINT first, UINT last, bool remove);
bool inputWaiting();
void noteRetrieved(const MSG &msg);
// The key that closed a menu is let go without opening the bar again.
void forgetKeyDown();
// The cursor shown for a hit test code (non-client areas).
HCURSOR cursorForHit(INT hit);
void setShownCursor(HCURSOR cursor);
// The picture of a cursor made from bitmaps (cursor.cpp); false for none.
bool cursorPicture(HCURSOR cursor, display::CursorPicture *out);

// Runs `fn` on `thread` inside its next retrieval of messages (any message
// loop, modal ones included). Safe from any thread.
void runOnThread(DWORD thread, std::function<void()> fn);

// --- dialogs (dialog.cpp) ---
// A font's dialog base units: the average width of the 52 letters, rounded
// to nearest, and the height.
void fontBaseUnits(HFONT font, LONG *unitX, LONG *unitY);

// --- windows of another process (instance.cpp) ---
// Handles that stand for a window of another instance of the program, found
// by FindWindow; the calls below act there.
bool isRemote(HWND wnd);
HWND remoteFind(LPCSTR className, LPCSTR windowName);
BOOL remoteIsIconic(HWND wnd);
BOOL remoteShowWindow(HWND wnd, INT cmd);
BOOL remoteSetForeground(HWND wnd);
HWND remoteLastActivePopup(HWND wnd);
// WM_DDE_EXECUTE to a window of another instance (its command block copied
// over), WM_DDE_ACK back to the instance that sent one.
BOOL remotePost(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A published window that goes stops being served: later starts find no
// instance, and requests still waiting for its thread are let go at once.
void withdrawPublished(HWND wnd);

// --- menus (menu.cpp) ---
void destroyWindowMenus(Window *w);
// The size the menu tracker found for an item, kept until the item changes;
// false when it has none yet.
bool itemSize(HMENU menu, UINT position, SIZE *size);
void setItemSize(HMENU menu, UINT position, SIZE size);

// --- the menu bar (menubar.cpp) ---
// Draws a window's bar into its strip (dc: window coordinates).
void drawMenuBar(Window *w, HDC dc, const RECT &strip);
// SC_MOUSEMENU|HTMENU at a screen point, and SC_KEYMENU (0: Alt or F10
// alone, else the typed character).
void trackMenuBarMouse(HWND wnd, POINT screen);
void trackMenuBarKey(HWND wnd, UINT ch);
// EndMenu: the bar leaves at its next step.
void endMenuBar();

// --- multiple-document interface (mdi.cpp) ---
// Registers "MDICLIENT" when that is the class asked for; false otherwise.
bool registerMdiClientClass(LPCSTR className);

// --- menu tracking (menutrack.cpp) ---
// The "&x" mnemonic of a label, lower case; 0 for none ("&&" is a plain "&").
int mnemonic(const std::string &text);
// An item's text by position; empty for none.
std::string menuItemText(HMENU menu, UINT position);
// Tracks a popup menu; the chosen command, 0 when none. A system menu says
// so in WM_INITMENUPOPUP, WM_MENUSELECT and WM_MENUCHAR.
UINT trackMenu(HMENU menu, UINT flags, POINT at, HWND owner, bool systemMenu);
// A popup of the menu bar: the bar's items (screen rectangles) let the
// pointer and the arrows move to a neighbour, which ends the popup with
// `switchTo` set; Escape on the popup itself sets `escaped`.
struct BarLink {
  std::vector<RECT> items;   // screen coordinates
  std::vector<bool> popups;  // which items open a popup
  int index = 0;             // the item that opened this popup
  bool selectFirst = false;  // opened or switched by the keyboard
  bool systemMenu = false;   // a window's system menu (a maximised MDI child's)
  int switchTo = -1;
  bool escaped = false;
};
UINT trackBarPopup(HMENU menu, POINT at, HWND owner, BarLink *bar);
// With QY_MENU_TRACE set, says on standard error that no menu is open any
// more: a driver from outside clicks the bar again only after it.
void traceMenusClosed();

}  // namespace user
