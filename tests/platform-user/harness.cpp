/*
 * Runs test windows whose shared procedure logs each message and then offers it to per-window
 * handlers before DefWindowProcA. Log, names and handlers sit in one state object that the
 * procedure, the naming functions and the fixture all reach. The input helpers inject events into
 * the headless display and pump retrieves and dispatches them, so a test injects, pumps and then
 * reads the log. SetUp installs a new display before it resets input and the log; TearDown
 * destroys windows before it counts what is left.
 */
#include "harness.h"

#include <cstdio>

#include "platform/win/gdi/userdraw.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/thread.h"

namespace harness {

namespace {

struct State {
  Log log;
  std::map<HWND, std::string> names;
  // Keyed by window and message. Message 0 is the catch-all entry, tried after the exact one.
  std::map<std::pair<HWND, UINT>, Handler> handlers;
};

State &state() {
  static State s;
  return s;
}

// The message is logged before any handler runs, so messages that a handler sends from inside
// itself come later in the log. Both vectors grow by one entry here, and the filters in Log rely
// on their equal indexes.
LRESULT recorderProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  State &s = state();
  s.log.lines.push_back(nameOf(wnd) + ":" + messageName(msg));
  s.log.msgs.push_back(MSG{wnd, msg, wParam, lParam, 0, {}});
  for (UINT key : {msg, 0u}) {
    auto it = s.handlers.find({wnd, key});
    if (it != s.handlers.end()) {
      // A handler that never touches the flag swallows the message. One that sets it to false
      // passes the message on, to the catch-all entry and then to DefWindowProcA.
      bool handled = true;
      Handler h = it->second;  // the handler may replace itself
      LRESULT r = h(wnd, msg, wParam, lParam, handled);
      if (handled) return r;
    }
  }
  if (msg == WM_NCDESTROY) {
    LRESULT r = DefWindowProcA(wnd, msg, wParam, lParam);
    // The handlers go with the window, so a later window given the same handle value does not
    // inherit them. erase returns the next iterator because the erased one is no longer valid.
    for (auto it = s.handlers.begin(); it != s.handlers.end();)
      it = it->first.first == wnd ? s.handlers.erase(it) : std::next(it);
    return r;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

const std::map<UINT, const char *> &names() {
  // The # operator takes its argument unexpanded, so the text is the constant's name and not its
  // number.
  static const std::map<UINT, const char *> n = {
#define N(x) {x, #x}
      N(WM_NULL),
      N(WM_CREATE),
      N(WM_DESTROY),
      N(WM_MOVE),
      N(WM_SIZE),
      N(WM_ACTIVATE),
      N(WM_SETFOCUS),
      N(WM_KILLFOCUS),
      N(WM_ENABLE),
      N(WM_SETREDRAW),
      N(WM_SETTEXT),
      N(WM_GETTEXT),
      N(WM_GETTEXTLENGTH),
      N(WM_PAINT),
      N(WM_CLOSE),
      N(WM_QUIT),
      N(WM_ERASEBKGND),
      N(WM_SHOWWINDOW),
      N(WM_ACTIVATEAPP),
      N(WM_CANCELMODE),
      N(WM_SETCURSOR),
      N(WM_MOUSEACTIVATE),
      N(WM_GETMINMAXINFO),
      N(WM_WINDOWPOSCHANGING),
      N(WM_WINDOWPOSCHANGED),
      N(WM_NOTIFY),
      N(WM_CONTEXTMENU),
      N(WM_STYLECHANGING),
      N(WM_STYLECHANGED),
      N(WM_GETICON),
      N(WM_SETICON),
      N(WM_NCCREATE),
      N(WM_NCDESTROY),
      N(WM_NCCALCSIZE),
      N(WM_NCHITTEST),
      N(WM_NCPAINT),
      N(WM_NCACTIVATE),
      N(WM_NCMOUSEMOVE),
      N(WM_NCLBUTTONDOWN),
      N(WM_NCLBUTTONUP),
      N(WM_NCLBUTTONDBLCLK),
      N(WM_NCRBUTTONDOWN),
      N(WM_NCRBUTTONUP),
      N(WM_KEYDOWN),
      N(WM_KEYUP),
      N(WM_CHAR),
      N(WM_SYSKEYDOWN),
      N(WM_SYSKEYUP),
      N(WM_SYSCHAR),
      N(WM_INITDIALOG),
      N(WM_COMMAND),
      N(WM_SYSCOMMAND),
      N(WM_TIMER),
      N(WM_MOUSEMOVE),
      N(WM_LBUTTONDOWN),
      N(WM_LBUTTONUP),
      N(WM_LBUTTONDBLCLK),
      N(WM_RBUTTONDOWN),
      N(WM_RBUTTONUP),
      N(WM_RBUTTONDBLCLK),
      N(WM_MBUTTONDOWN),
      N(WM_MBUTTONUP),
      N(WM_MOUSEWHEEL),
      N(WM_PARENTNOTIFY),
      N(WM_SIZING),
      N(WM_MOVING),
      N(WM_CAPTURECHANGED),
      N(WM_ENTERSIZEMOVE),
      N(WM_EXITSIZEMOVE),
      N(WM_MOUSELEAVE),
      N(WM_SETFONT),
      N(WM_ENTERIDLE),
      N(WM_INITMENUPOPUP),
      N(WM_MENUSELECT),
      N(WM_MENUCHAR),
      N(WM_MEASUREITEM),
      N(WM_DRAWITEM),
      N(WM_GETFONT),
      N(WM_USER),
      N(WM_APP)
#undef N
  };
  return n;
}

constexpr HWND kNoWindow = nullptr;

}  // namespace

std::string messageName(UINT msg) {
  auto it = names().find(msg);
  if (it != names().end()) return it->second;
  char buf[16];
  // Pads to four digits: WM_USER + 1 gives "0x0401". Even eight digits with prefix and terminator
  // need 11 bytes.
  std::snprintf(buf, sizeof buf, "0x%04X", msg);
  return buf;
}

// The result keeps the order of the log, whatever the order of kinds.
std::vector<std::string> Log::only(std::initializer_list<UINT> kinds) const {
  std::vector<std::string> out;
  for (size_t i = 0; i < msgs.size(); ++i)
    for (UINT k : kinds)
      if (msgs[i].message == k) out.push_back(lines[i]);
  return out;
}

std::vector<std::string> Log::essential() const {
  static const UINT chatter[] = {
      WM_NCHITTEST,        WM_SETCURSOR,   WM_NCPAINT,       WM_GETTEXT,    WM_GETTEXTLENGTH,
      WM_GETICON,          WM_NCMOUSEMOVE, WM_GETMINMAXINFO, WM_NCCALCSIZE, WM_WINDOWPOSCHANGING,
      WM_WINDOWPOSCHANGED, WM_MOVE,        WM_SIZE,          WM_ERASEBKGND, WM_PAINT};
  std::vector<std::string> out;
  for (size_t i = 0; i < msgs.size(); ++i)
    if (std::find(std::begin(chatter), std::end(chatter), msgs[i].message) == std::end(chatter))
      out.push_back(lines[i]);
  return out;
}

void registerClasses() {
  // One flag for the whole process: the classes are registered once, and a second RegisterClassA
  // with the same name would fail.
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = recorderProc;
  wc.hCursor = UserStandardCursor(IDC_ARROW);
  // A class background may be a system colour index plus one in place of a real brush handle.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = "Recorder";
  RegisterClassA(&wc);
  wc.style = 0;
  wc.lpszClassName = "RecorderNoDbl";
  RegisterClassA(&wc);
}

Log &log() { return state().log; }

void name(HWND wnd, const std::string &n) { state().names[wnd] = n; }

// "-" stands for no window and "?" for one without a name yet; make() looks for the latter.
std::string nameOf(HWND wnd) {
  if (wnd == kNoWindow) return "-";
  auto it = state().names.find(wnd);
  return it == state().names.end() ? "?" : it->second;
}

void handle(HWND wnd, UINT msg, Handler h) { state().handlers[{wnd, msg}] = std::move(h); }

namespace {
// Names given before the window exists (its first messages come during
// creation) wait here.
std::string pendingName;
}  // namespace

HWND make(const std::string &n, DWORD style, int x, int y, int cx, int cy, HWND parent,
          DWORD exStyle, const char *cls, UINT_PTR id) {
  registerClasses();
  // The window's first messages come before CreateWindowEx returns: the
  // name is given to any unnamed window that speaks first.
  HWND h = CreateWindowExA(exStyle, cls, n.c_str(), style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(id), nullptr, nullptr);
  if (h) {
    name(h, n);
    // Lines logged during creation start with "?:", as the handle had no name then. For a window
    // "F", "?:WM_CREATE" becomes "F:WM_CREATE"; substr(1) keeps the colon.
    for (std::string &line : state().log.lines)
      if (line.rfind("?:", 0) == 0) line = n + line.substr(1);
  }
  return h;
}

void pump() {
  MSG m;
  // The limit ends the loop when a window keeps producing messages, so a test cannot hang here.
  for (int guard = 0; guard < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (m.message == WM_QUIT) {
      // Retrieving WM_QUIT used it up, so it is posted again with the same exit code for an outer
      // loop to see.
      PostQuitMessage(static_cast<INT>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void advance(uint32_t ms) { display::current().advanceClock(ms); }

namespace {
void inject(display::InputEvent e) { display::headless()->inject(e); }
display::InputEvent mouse(display::InputKind k, int x, int y, display::MouseButton b) {
  display::InputEvent e;
  e.kind = k;
  e.x = x;
  e.y = y;
  e.button = b;
  return e;
}
}  // namespace

void move(int x, int y) { inject(mouse(display::InputKind::MouseMove, x, y, {})); }
// The pointer moves first, so a WM_MOUSEMOVE precedes the press in the logs. up() adds no such
// move.
void down(int x, int y, display::MouseButton b) {
  inject(mouse(display::InputKind::MouseMove, x, y, b));
  inject(mouse(display::InputKind::ButtonDown, x, y, b));
}
void up(int x, int y, display::MouseButton b) {
  inject(mouse(display::InputKind::ButtonUp, x, y, b));
}
void click(int x, int y, display::MouseButton b) {
  down(x, y, b);
  up(x, y, b);
}
void wheel(int x, int y, int delta) {
  auto e = mouse(display::InputKind::Wheel, x, y, {});
  e.wheelDelta = delta;
  inject(e);
}
void keyDown(UINT vk) {
  display::InputEvent e;
  e.kind = display::InputKind::KeyDown;
  e.vk = vk;
  inject(e);
}
void keyUp(UINT vk) {
  display::InputEvent e;
  e.kind = display::InputKind::KeyUp;
  e.vk = vk;
  inject(e);
}
void key(UINT vk) {
  keyDown(vk);
  keyUp(vk);
}
void text(const char *utf8) {
  for (const char *p = utf8; *p; ++p) {
    display::InputEvent e;
    e.kind = display::InputKind::Char;
    // Without the cast a byte such as 0xC3 would be negative where char is signed.
    e.ch = static_cast<unsigned char>(*p);
    inject(e);
  }
}

void UserTest::SetUp() {
  DISPLAY_CONFIG c;
  display::install(display::makeHeadless(c));
  UserResetInput();
  UserResetPrompts();
  log().clear();
  registerClasses();
  menusAtStart = UserLiveMenus();
}

void destroyTopLevelWindows() {
  std::vector<HWND> tops;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND> *>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tops));
  // Handles are collected first because destroying windows changes the list being enumerated.
  // Destroying an owner also destroys the windows it owns, so a later handle may already be gone.
  for (HWND h : tops)
    if (IsWindow(h)) DestroyWindow(h);
}

void UserTest::TearDown() {
  destroyTopLevelWindows();
  for (UINT_PTR id = 0; id < 4; ++id) KillTimer(nullptr, id);
  pump();
  MSG m;
  // pump stops at WM_QUIT and posts it again; this loop discards it, so the next test does not
  // find it.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ(UserLiveWindows(), 0) << "windows left behind";
  EXPECT_EQ(UserLiveMenus(), menusAtStart) << "menus left behind";
  // The count has to be read before UserResetPrompts. These checks use EXPECT, so the clean-up
  // below runs even when one fails.
  EXPECT_EQ(UserUnscriptedPrompts(), 0u) << "a message box or beep nobody scripted";
  UserResetPrompts();
  UserResetInput();
  ReleaseCapture();
  state().names.clear();
  state().handlers.clear();
}

}  // namespace harness
