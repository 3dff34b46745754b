// Input: the raw queue the presenter fills, cooked into messages when they
// are retrieved (so capture and focus set by earlier handlers steer later
// input), key state, capture, focus and activation, mouse tracking, the
// cursor and the US keyboard layout.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <optional>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/error.h"
#include "platform/win/kernel/thread.h"
#include "platform/win/user/window.h"

namespace user {

namespace {

// Every key state table here uses this byte layout: the high bit says the key is held, the low bit
// flips with each fresh press.
constexpr BYTE kDown = 0x80, kToggled = 0x01;
// Key message lParam fields.
constexpr LPARAM kExtendedBit = 1 << 24, kContextBit = 1 << 29, kPreviousBit = 1 << 30;
// The shift is done unsigned, so bit 31 arrives in a 64-bit LPARAM as 0x80000000 without sign
// extension into the upper half.
constexpr LPARAM kTransitionBit = static_cast<LPARAM>(1u << 31);

// --- the raw side: filled by any thread ---
struct Raw {
  // Guards the other fields. It is not recursive, so it must be released before window code runs:
  // a handler that calls GetCursorPos or GetAsyncKeyState takes it again on the same thread.
  std::mutex lock;
  std::deque<display::InputEvent> events;
  // Key state as of the newest queued event. The thread's own table in myQueue().keys lags behind
  // it until the matching message is retrieved.
  BYTE async[256] = {};
  POINT cursor{0, 0};
  bool clipped = false;
  RECT clip{};
};

// Created on first use and never deleted, so threads that still queue input while the program
// exits find a live object.
Raw &raw() {
  static auto *r = new Raw();
  return *r;
}

// Holds a point in the cursor's clip, if one is set (lock held).
void clipPoint(const Raw &r, POINT &p) {
  if (!r.clipped) return;
  // The right and bottom edges are exclusive: with a clip from 100 to 200, x = 250 becomes 199.
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires; an empty clip from 100 to 100 yields 100.
  p.x = std::clamp<LONG>(p.x, r.clip.left, std::max(r.clip.left, r.clip.right - 1));
  p.y = std::clamp<LONG>(p.y, r.clip.top, std::max(r.clip.top, r.clip.bottom - 1));
}

// --- the cooked side: user-interface thread ---
struct KeyChange {
  // The key or button change that belongs to a cooked message. It travels with the message because
  // the thread's key table must not move until that message is taken off the queue.
  int vk = 0;  // 0: none
  bool down = false;
};

struct Cooked {
  MSG msg{};
  KeyChange change;
};

// Used without a lock, so it belongs to the user-interface thread alone. The handles in it may
// outlive their windows; activeWindow, focusWindow and captureWindow clear dead ones when asked,
// and direct readers check with get.
struct State {
  // Holds at most one message. Raw events behind it stay uncooked, so the handlers of this one can
  // still change where they go.
  std::optional<Cooked> cooked;
  HWND focus = nullptr, active = nullptr, capture = nullptr;
  bool appActive = false;
  // Double clicks: the last press.
  UINT lastButtonMsg = 0;
  HWND lastClickWnd = nullptr;
  uint32_t lastClickTime = 0;
  POINT lastClickPt{};
  // TrackMouseEvent.
  HWND tracking = nullptr;
  // The last key pressed, for Alt and F10 alone.
  int lastKeyDown = 0;
  HCURSOR cursor = nullptr;
};

State &state() {
  static auto *s = new State();
  return *s;
}

// The generic key of a left or right one.
int genericKey(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

// A generic key injected stands for its left key.
int sidedKey(int vk) {
  switch (vk) {
    case VK_SHIFT:
      return VK_LSHIFT;
    case VK_CONTROL:
      return VK_LCONTROL;
    case VK_MENU:
      return VK_LMENU;
    default:
      return vk;
  }
}

// Updates one of the 256-byte tables. The toggle flips only on the change from up to down, so
// auto-repeat leaves it alone: a key at 0x00 goes to 0x81 on the press, stays 0x81 on repeats,
// drops to 0x01 on release and reaches 0x80 on the next press.
void applyKey(BYTE *keys, int vk, bool down) {
  vk = sidedKey(vk);
  if (vk <= 0 || vk > 255) return;
  if (down) {
    if (!(keys[vk] & kDown)) keys[vk] ^= kToggled;
    keys[vk] |= kDown;
  } else {
    keys[vk] &= static_cast<BYTE>(~kDown);
  }
  // The generic key counts as held while either side is. With both Shifts down, letting go of the
  // left one keeps VK_SHIFT down because the right one still has its bit.
  auto pair = [&](int generic, int l, int r) {
    keys[generic] = static_cast<BYTE>((keys[generic] & kToggled) | ((keys[l] | keys[r]) & kDown));
  };
  pair(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  pair(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  pair(VK_MENU, VK_LMENU, VK_RMENU);
}

// The keyboard's own lock state wins over the toggles counted from presses:
// a lock key pressed while another program had the keyboard never reached us.
// True when a toggle changed.
bool applyLocks(BYTE *keys, uint32_t locks) {
  static constexpr struct {
    int vk;
    uint32_t bit;
  } kLocks[] = {{VK_CAPITAL, display::kCapsLockOn},
                {VK_NUMLOCK, display::kNumLockOn},
                {VK_SCROLL, display::kScrollLockOn}};
  bool changed = false;
  for (const auto &l : kLocks) {
    const BYTE was = keys[l.vk];
    // Only the toggle bit is replaced; the held bit survives, so a lock key pressed at this moment
    // still reads as down.
    keys[l.vk] = static_cast<BYTE>((keys[l.vk] & ~kToggled) | ((locks & l.bit) ? kToggled : 0));
    changed = changed || keys[l.vk] != was;
  }
  return changed;
}

int buttonKey(display::MouseButton b) {
  switch (b) {
    case display::MouseButton::Right:
      return VK_RBUTTON;
    case display::MouseButton::Middle:
      return VK_MBUTTON;
    default:
      return VK_LBUTTON;
  }
}

// Callers pass the table after the event's own change is applied, so a left press carries
// MK_LBUTTON and its release does not.
WPARAM mouseFlags(const BYTE *keys) {
  WPARAM f = 0;
  if (keys[VK_LBUTTON] & kDown) f |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & kDown) f |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & kDown) f |= MK_MBUTTON;
  if (keys[VK_SHIFT] & kDown) f |= MK_SHIFT;
  if (keys[VK_CONTROL] & kDown) f |= MK_CONTROL;
  return f;
}

// Set-1 scan codes of the keys the layer knows; 0 for others.
UINT scanCode(int vk) {
  // The index in a row string is the offset from that row's first scan code: 'W' is at index 1 of
  // the first row and gives 0x11, 'S' at index 1 of the second gives 0x1F.
  static const char *row1 = "QWERTYUIOP", *row2 = "ASDFGHJKL", *row3 = "ZXCVBNM";
  if (vk >= 'A' && vk <= 'Z') {
    for (int i = 0; row1[i]; ++i)
      if (row1[i] == vk) return 0x10 + i;
    for (int i = 0; row2[i]; ++i)
      if (row2[i] == vk) return 0x1E + i;
    for (int i = 0; row3[i]; ++i)
      if (row3[i] == vk) return 0x2C + i;
  }
  // The digit row runs from 1 to 9 and then 0, so '5' gives 0x06 while '0' needs its own line
  // after '9'.
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  if (vk == '0') return 0x0B;
  if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
  switch (vk) {
    case VK_ESCAPE:
      return 0x01;
    case VK_BACK:
      return 0x0E;
    case VK_TAB:
      return 0x0F;
    case VK_RETURN:
      return 0x1C;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      return 0x1D;
    case VK_SHIFT:
    case VK_LSHIFT:
      return 0x2A;
    case VK_RSHIFT:
      return 0x36;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
      return 0x38;
    case VK_SPACE:
      return 0x39;
    case VK_CAPITAL:
      return 0x3A;
    case VK_F11:
      return 0x57;
    case VK_F12:
      return 0x58;
    case VK_OEM_MINUS:
      return 0x0C;
    case VK_OEM_PLUS:
      return 0x0D;
    case VK_ADD:
      return 0x4E;
    case VK_SUBTRACT:
      return 0x4A;
    case VK_APPS:
      return 0x5D;
    case VK_HOME:
      return 0x47;
    case VK_UP:
      return 0x48;
    case VK_PRIOR:
      return 0x49;
    case VK_LEFT:
      return 0x4B;
    case VK_RIGHT:
      return 0x4D;
    case VK_END:
      return 0x4F;
    case VK_DOWN:
      return 0x50;
    case VK_NEXT:
      return 0x51;
    case VK_INSERT:
      return 0x52;
    case VK_DELETE:
      return 0x53;
    default:
      return 0;
  }
}

// Picks the keys whose messages carry the extended bit even when the event did not say so. It
// tells the arrow and editing keys from the numeric pad keys that share their scan codes.
bool extendedKey(int vk) {
  switch (vk) {
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_DIVIDE:
    case VK_APPS:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// Finds the innermost window of the siblings that takes the point, testing them in list order and
// going into children before asking the window itself. The result's hit code is left in hit. Null
// means that none took it, and at an inner level the caller then tries the parent.
HWND deepest(const std::vector<Window *> &sibs, POINT p, LRESULT &hit) {
  std::vector<HWND> list;
  // Handles are copied first because WM_NCHITTEST runs window code, which may destroy or reorder
  // the siblings while the loop goes on; each handle is looked up again before use.
  for (Window *c : sibs) list.push_back(c->handle);
  for (HWND h : list) {
    WindowPtr c = get(h);
    if (!c || !c->visible()) continue;
    RECT wr = screenRect(c.get()), cr = screenClientRect(c.get());
    if (!PtInRect(&wr, p)) continue;
    if (c->style & WS_DISABLED) {
      if (c->isChild()) return nullptr;  // its parent takes the input
      // A disabled top-level window is still returned, marked HTERROR, so that callers can tell it
      // from empty desktop and do not fall through to what lies behind it.
      hit = HTERROR;
      return h;
    }
    // Children are searched only inside the client area, so a point on the frame goes straight to
    // the window's own hit test. A minimized window's children are skipped.
    if (PtInRect(&cr, p) && !(c->style & WS_MINIMIZE)) {
      HWND inner = deepest(c->children, p, hit);
      if (inner) return inner;
    }
    hit = send(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    // A transparent window passes the point on to the next sibling. If no sibling takes it, the
    // null return hands it to the parent.
    if (hit == HTTRANSPARENT) continue;
    return h;
  }
  return nullptr;
}

}  // namespace

// Searches just the calling thread's top-level windows. It sends WM_NCHITTEST along the way, so
// callers must expect handlers to have run and should check their handles again.
HWND windowAt(POINT p, LRESULT &hit) {
  std::vector<Window *> tops;
  DWORD me = GetCurrentThreadId();
  for (Window *t : topLevels())
    if (t->thread == me) tops.push_back(t);
  hit = HTNOWHERE;
  return deepest(tops, p, hit);
}

namespace {

// Tracking is good for one message: it is cleared before WM_MOUSELEAVE is posted, and the window
// has to ask again through TrackMouseEvent. Moving from the client area to the same window's frame
// counts as leaving.
void leaveCheck(HWND target, LRESULT hit) {
  State &s = state();
  if (!s.tracking) return;
  if (target == s.tracking && hit == HTCLIENT) return;
  HWND t = s.tracking;
  s.tracking = nullptr;
  PostMessageA(t, WM_MOUSELEAVE, 0, 0);
}

// The top-level window a presenter window stands for; null when it is gone.
Window *presentedWindow(uint64_t id) {
  if (!id) return nullptr;
  for (Window *t : topLevels())
    if (t->presented == id && t->thread == GetCurrentThreadId()) return t;
  return nullptr;
}

// A child window gives the id of its top-level window, since that is what the presenter knows. A
// handle that no longer resolves gives 0.
display::WindowId presentedOf(HWND wnd) {
  WindowPtr w = get(wnd);
  return w ? topLevelOf(w.get())->presented : 0;
}

// Changes the capture here and in the presenter together, so the two stay in step. It sends no
// message; SetCapture and ReleaseCapture send WM_CAPTURECHANGED after it.
void setCaptureHolder(HWND wnd) {
  state().capture = wnd;
  display::current().capture(presentedOf(wnd));
}

// A desktop shared with other programs moved, closed or focused one of our
// windows: the window manager follows, as if the user had done it here.
void windowEvent(const display::InputEvent &e) {
  Window *top = presentedWindow(e.window);
  if (!top) return;
  HWND h = top->handle;
  switch (e.kind) {
    case display::InputKind::Configure: {
      const RECT &r = e.rect;
      // A rectangle the window already has ends here, so a report of a position already in force
      // does not start another round of move and size messages.
      if (EqualRect(&r, &top->rect)) return;
      SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    }
    case display::InputKind::Close: {
      // The manager names the window that was active when the user asked
      // (its close key, pressed while the program was busy); one the
      // program hid since then is no longer what the user sees, so the
      // request goes to the window active now, as a key read now would.
      HWND target = h;
      if (!top->visible()) {
        HWND active = GetActiveWindow();
        if (active && active != h && IsWindowVisible(active)) target = GetAncestor(active, GA_ROOT);
      }
      PostMessageA(target, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    }
    case display::InputKind::Activate:
      if (!display::current().activationCurrent(e) || !top->visible()) return;
      if (top->style & WS_DISABLED) {
        // The desktop gave the keys to a window a box disables: the box
        // takes them back, as a press there would have it.
        bringModalForward();
        return;
      }
      // The raise argument is false: the activation is followed without changing the window order.
      activateWindow(h, WA_ACTIVE, false);
      return;
    default:
      return;
  }
}

UINT clientButtonMsg(display::MouseButton b, bool down) {
  switch (b) {
    case display::MouseButton::Right:
      return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case display::MouseButton::Middle:
      return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
      return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  }
}

// Cooks one raw event; false when nothing was waiting. An event that makes
// no message (eaten, or over nothing) leaves the slot empty.
bool cookNext() {
  State &s = state();
  display::InputEvent e;
  {
    // The lock covers just taking the event and reading the clip. What follows sends messages, and
    // a handler may call back into functions that take the same lock.
    Raw &r = raw();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.events.empty()) return false;
    e = r.events.front();
    r.events.pop_front();
    if (e.kind == display::InputKind::MouseMove || e.kind == display::InputKind::ButtonDown ||
        e.kind == display::InputKind::ButtonUp || e.kind == display::InputKind::Wheel) {
      POINT at{e.x, e.y};
      clipPoint(r, at);
      e.x = at.x;
      e.y = at.y;
    }
  }
  if (e.kind == display::InputKind::Configure || e.kind == display::InputKind::Close ||
      e.kind == display::InputKind::Activate) {
    windowEvent(e);
    return true;
  }
  ThreadQueue &q = myQueue();
  if (e.kind == display::InputKind::KeysTaken) {
    // A key went to another program: the key pressed before it was not
    // pressed alone (Alt let go after the desktop's Alt+F4 opens no menu).
    forgetKeyDown();
    return true;
  }
  if (e.kind == display::InputKind::Locks) {
    // Another client may set an indicator with no key of ours: a message
    // lets the thread's idle work (the lock panes) see the new state.
    const bool changed = applyLocks(q.keys, e.locks);
    if (changed) PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
    return true;
  }
  BYTE keys[256];
  // Work on a copy: the message needs the flags as they stand after this event, but GetKeyState
  // must not show the change before the message is retrieved. The change waits in c.change, and
  // peekInput applies it to the real table.
  std::copy(std::begin(q.keys), std::end(q.keys), keys);
  POINT pt{e.x, e.y};
  Cooked c;
  c.msg.time = e.time;

  if (e.kind == display::InputKind::KeyDown || e.kind == display::InputKind::KeyUp ||
      e.kind == display::InputKind::Char) {
    GetCursorPos(&pt);
    c.msg.pt = pt;
    // Without a focus window the keys go to the active window, and noFocus below turns them into
    // system key messages.
    HWND target = s.focus ? s.focus : s.active;
    if (!target || !get(target)) return true;  // nobody listens
    bool noFocus = !s.focus;
    if (e.kind == display::InputKind::Char) {
      // Alt together with Ctrl is AltGr, which types ordinary characters, so only Alt alone makes
      // WM_SYSCHAR.
      bool alt = (keys[VK_MENU] & kDown) && !(keys[VK_CONTROL] & kDown);
      c.msg = MSG{target,      alt ? static_cast<UINT>(WM_SYSCHAR) : static_cast<UINT>(WM_CHAR),
                  e.ch & 0xFF, 1 | (alt ? kContextBit : 0),
                  e.time,      pt};
      s.cooked = c;
      return true;
    }
    const bool down = e.kind == display::InputKind::KeyDown;
    int vk = static_cast<int>(e.vk & 0xFF);
    // Read before applyKey, which would make a first press look like a repeat. It becomes the
    // previous-state bit of the message.
    bool wasDown = (keys[sidedKey(vk)] & kDown) != 0;
    c.change = KeyChange{vk, down};
    applyKey(keys, vk, down);
    // The table already shows Alt as up when its own release is cooked, so that release is tested
    // for separately; it still has to be a WM_SYSKEYUP with the context bit.
    bool altHeld = (keys[VK_MENU] & kDown) != 0 || (!down && genericKey(vk) == VK_MENU);
    bool ctrlHeld = (keys[VK_CONTROL] & kDown) != 0;
    bool sys = noFocus || genericKey(vk) == VK_MENU || vk == VK_F10 || (altHeld && !ctrlHeld);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    UINT scan = e.scan ? e.scan : scanCode(vk);
    // Bits 0 to 15 hold a repeat count of 1 and bits 16 to 23 the scan code. Without an event scan
    // code, pressing A gives 0x001E0001 and releasing it 0xC01E0001; pressing Alt gives 0x20380001
    // and releasing it 0xE0380001.
    LPARAM lp = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    if (e.extended || extendedKey(vk)) lp |= kExtendedBit;
    if (altHeld && !ctrlHeld) lp |= kContextBit;
    if (wasDown) lp |= kPreviousBit;
    if (!down) lp |= kTransitionBit | kPreviousBit;
    // The message names the generic key: a right Shift arrives as VK_SHIFT and is told from the
    // left by its scan code, while c.change keeps the side for the key table.
    c.msg = MSG{target, msg, static_cast<WPARAM>(genericKey(vk)), lp, e.time, pt};
    s.cooked = c;
    return true;
  }

  c.msg.pt = pt;
  if (e.kind == display::InputKind::Wheel) {
    // As desktops do now: the window under the pointer scrolls (the one
    // holding the capture keeps it); over none of ours, or over a disabled
    // one, the focus.
    LRESULT hit = HTCLIENT;
    HWND target = s.capture && get(s.capture) ? s.capture : windowAt(pt, hit);
    if (!target || !get(target) || hit == HTERROR) target = s.focus ? s.focus : s.active;
    if (!target || !get(target)) return true;
    // The signed delta goes through SHORT into the high word, so -120 is stored as 0xFF88 and a
    // handler reads it back as negative. The position in lParam is in screen coordinates, unlike
    // that of button messages.
    WPARAM wp = MAKEWPARAM(static_cast<WORD>(mouseFlags(keys)),
                           static_cast<WORD>(static_cast<SHORT>(e.wheelDelta)));
    c.msg = MSG{target, WM_MOUSEWHEEL, wp, MAKELPARAM(pt.x, pt.y), e.time, pt};
    s.cooked = c;
    return true;
  }

  const bool button = e.kind != display::InputKind::MouseMove;
  const bool down = e.kind == display::InputKind::ButtonDown;
  if (button) {
    c.change = KeyChange{buttonKey(e.button), down};
    applyKey(keys, buttonKey(e.button), down);
  }
  // Stays HTCLIENT when a window holds the capture: no hit test is made then, and the captured
  // window gets client messages wherever the pointer is.
  LRESULT hit = HTCLIENT;
  HWND target = nullptr;
  if (s.capture && get(s.capture)) {
    target = s.capture;
  } else {
    target = windowAt(pt, hit);
  }
  UINT clientMsg = button ? clientButtonMsg(e.button, down) : WM_MOUSEMOVE;
  if (!target) {
    leaveCheck(nullptr, HTNOWHERE);
    // A press outside the program's windows deactivates it.
    if (down && s.active) activateWindow(nullptr, WA_INACTIVE, false);
    // The button state still changes.
    s.cooked = c;
    // WM_NULL marks a message that peekInput drops. The slot is filled all the same, because
    // peekInput applies the button change in it on the way.
    s.cooked->msg.message = WM_NULL;
    return true;
  }
  WindowPtr w = get(target);
  leaveCheck(target, hit);
  if (hit == HTERROR) {
    // A disabled window: the cursor is asked for, the press goes nowhere.
    send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTERROR, clientMsg));
    s.cooked = c;
    s.cooked->msg.message = WM_NULL;
    return true;
  }
  if (down && !s.capture) {
    Window *top = topLevelOf(w.get());
    // Every press but one on the active window itself asks first, a child
    // of the active window too (a view takes the focus from its answer);
    // only an inactive top-level window is activated.
    if (target != s.active && !(top->exStyle & WS_EX_NOACTIVATE)) {
      // The answer decides two things separately: whether the top-level window is activated, and
      // whether the press is delivered. An answer of 0 counts as MA_ACTIVATE.
      LRESULT ma = send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle),
                        MAKELPARAM(static_cast<WORD>(hit), clientMsg));
      if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) && get(top->handle) &&
          top->handle != s.active)
        activateWindow(top->handle, WA_CLICKACTIVE, true);
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) {
        // An eaten press reaches no window, but the button is down all the same, so its change
        // goes through the WM_NULL route.
        s.cooked = c;
        s.cooked->msg.message = WM_NULL;
        return true;
      }
    }
  }
  // The capture is tested again because the activation handlers above may have taken it in the
  // meantime.
  if (down && !s.capture) {
    // A press inside an MDI child makes it the active child.
    for (WindowPtr p = get(target); p && p->isChild(); p = get(p->parent->handle))
      if (p->exStyle & WS_EX_MDICHILD) {
        send(p->handle, WM_CHILDACTIVATE, 0, 0);
        break;
      }
  }
  if (!s.capture && get(target))
    send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
         MAKELPARAM(static_cast<WORD>(hit), clientMsg));
  // The handlers called above may have destroyed the target. Its press is dropped, though the key
  // state still moves on.
  if (!get(target)) {
    s.cooked = c;
    s.cooked->msg.message = WM_NULL;
    return true;
  }
  bool client = s.capture || hit == HTCLIENT;
  UINT msg = clientMsg;
  if (down) {
    DISPLAY_CONFIG cfg;
    DisplayGetConfig(&cfg);
    // A second press counts as double when it is the same button on the same window, soon enough
    // and close enough. The size is a full width, so half of it is allowed each way: with 4, up to
    // 2 pixels from the first press.
    bool dbl = s.lastButtonMsg == clientMsg && s.lastClickWnd == target &&
               e.time - s.lastClickTime <= cfg.doubleClickTime &&
               std::abs(pt.x - s.lastClickPt.x) <= cfg.doubleClickSize / 2 &&
               std::abs(pt.y - s.lastClickPt.y) <= cfg.doubleClickSize / 2;
    // A client area gets double clicks only if its class has CS_DBLCLKS, while the frame needs no
    // such style. Otherwise the press stays a plain one and becomes the first of a possible new
    // pair.
    if (dbl && (!client || (w->cls->style & CS_DBLCLKS))) {
      // The same offset of 2 serves the three buttons: 0x201 becomes 0x203, 0x204 becomes 0x206
      // and 0x207 becomes 0x209.
      msg = clientMsg + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
      // Forgets the pair, so a third quick press is a single click again and not a second double
      // one.
      s.lastButtonMsg = 0;
    } else {
      s.lastButtonMsg = clientMsg;
      s.lastClickWnd = target;
      s.lastClickTime = e.time;
      s.lastClickPt = pt;
    }
  }
  if (client) {
    // Client messages carry client coordinates. They can be negative under capture, and MAKELPARAM
    // keeps their low 16 bits, so handlers must read them as signed.
    POINT cp = pt;
    ScreenToClient(target, &cp);
    c.msg = MSG{target, msg, mouseFlags(keys), MAKELPARAM(cp.x, cp.y), e.time, pt};
  } else {
    // Non-client messages sit at a fixed distance from the client ones, so WM_LBUTTONDOWN (0x201)
    // turns into WM_NCLBUTTONDOWN (0xA1). They carry the hit code in wParam and screen coordinates
    // in lParam.
    c.msg = MSG{target,
                msg + (WM_NCMOUSEMOVE - WM_MOUSEMOVE),
                static_cast<WPARAM>(hit),
                MAKELPARAM(pt.x, pt.y),
                e.time,
                pt};
  }
  s.cooked = c;
  return true;
}

// Applies the filters of a message retrieval: a window also lets its children's messages through,
// and a range of 0 to 0 means no limit.
bool matches(const MSG &m, HWND filter, UINT first, UINT last) {
  if (filter && filter != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && m.hwnd != filter &&
      !IsChild(filter, m.hwnd))
    return false;
  // A filter of -1 asks for messages that belong to no window, and input does belong to one, so
  // nothing here matches.
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace

// May be called from any thread: it touches just the raw side under its lock, and leaves the
// cooking to the thread that retrieves messages.
void queueRawInput(const display::InputEvent &ev) {
  display::InputEvent e = ev;
  Raw &r = raw();
  {
    std::lock_guard<std::mutex> g(r.lock);
    bool mouse = e.kind == display::InputKind::MouseMove ||
                 e.kind == display::InputKind::ButtonDown ||
                 e.kind == display::InputKind::ButtonUp || e.kind == display::InputKind::Wheel;
    if (mouse) {
      DISPLAY_CONFIG cfg = display::current().config();
      // Keeps the position on the screen: with a width of 1024, x = 1100 becomes 1023.
      e.x = std::clamp<int32_t>(e.x, 0, cfg.width - 1);
      e.y = std::clamp<int32_t>(e.y, 0, cfg.height - 1);
      // The cursor is held in the clip at once; the event itself is held
      // in the clip in force when it is taken (clipPoint at cookNext), so that
      // input queued behind the release that ends a clip is not pulled
      // into the clipped rectangle.
      POINT at{e.x, e.y};
      clipPoint(r, at);
      r.cursor = at;
    }
    // The asynchronous table changes as soon as the event is queued, so GetAsyncKeyState sees a
    // key before its message has been retrieved.
    if (e.kind == display::InputKind::ButtonDown || e.kind == display::InputKind::ButtonUp)
      applyKey(r.async, buttonKey(e.button), e.kind == display::InputKind::ButtonDown);
    if (e.kind == display::InputKind::KeyDown || e.kind == display::InputKind::KeyUp)
      applyKey(r.async, static_cast<int>(e.vk & 0xFF), e.kind == display::InputKind::KeyDown);
    if (e.kind == display::InputKind::Locks) applyLocks(r.async, e.locks);
    r.events.push_back(e);
  }
  // Called after the lock is released, so a woken thread can take the queue at once.
  wakeAll();
}

// Picks the close requests out of the raw queue ahead of the input before them and handles them at
// once; the other events keep their order. They are handled after the lock is released, in the
// order they came.
void cookCloseRequests() {
  std::vector<display::InputEvent> closes;
  {
    Raw &r = raw();
    std::lock_guard<std::mutex> g(r.lock);
    auto isClose = [](const display::InputEvent &e) { return e.kind == display::InputKind::Close; };
    std::copy_if(r.events.begin(), r.events.end(), std::back_inserter(closes), isClose);
    r.events.erase(std::remove_if(r.events.begin(), r.events.end(), isClose), r.events.end());
  }
  for (const display::InputEvent &e : closes) windowEvent(e);
}

// True promises only that there is something to look at. A raw event may cook into nothing, so
// peekInput can still return false afterwards.
bool inputWaiting() {
  if (state().cooked) return true;
  Raw &r = raw();
  std::lock_guard<std::mutex> g(r.lock);
  return !r.events.empty();
}

// Cooks raw events until one yields a message or the queue is empty. With remove false the message
// stays in the slot and the key state does not move, so a later call finds the same message with
// the target it was cooked for.
bool peekInput(MSG *out, HWND filter, UINT first, UINT last, bool remove) {
  State &s = state();
  for (;;) {
    if (!s.cooked) {
      if (!cookNext()) return false;
      continue;
    }
    Cooked &c = *s.cooked;
    // The window may have been destroyed between the cooking and this call, as when a message was
    // peeked first and removed later.
    if (c.msg.message == WM_NULL || !get(c.msg.hwnd)) {
      // Nothing to deliver; the key state still moves on.
      if (c.change.vk) applyKey(myQueue().keys, c.change.vk, c.change.down);
      s.cooked.reset();
      continue;
    }
    // A message that fails the filter stays in the slot and holds back the input behind it, which
    // keeps the input in order.
    if (!matches(c.msg, filter, first, last)) return false;
    *out = c.msg;
    if (remove) {
      if (c.change.vk) {
        applyKey(myQueue().keys, c.change.vk, c.change.down);
        // Mouse buttons come through here too, so a click delivered while Alt is held means that
        // Alt was not pressed alone.
        if (c.change.down) s.lastKeyDown = genericKey(c.change.vk);
      }
      noteRetrieved(*out);
      s.cooked.reset();
    }
    return true;
  }
}

void noteRetrieved(const MSG &msg) { myQueue().last = msg; }

int lastKeyDown() { return state().lastKeyDown; }

void forgetKeyDown() { state().lastKeyDown = 0; }

HWND activeWindow() {
  State &s = state();
  if (s.active && !get(s.active)) s.active = nullptr;
  return s.active;
}

HWND focusWindow() {
  State &s = state();
  if (s.focus && !get(s.focus)) s.focus = nullptr;
  return s.focus;
}

HWND captureWindow() {
  State &s = state();
  if (s.capture && !get(s.capture)) s.capture = nullptr;
  return s.capture;
}

// Tries the capture window and then the focus window, and sends WM_CANCELMODE to the first that is
// w or lies inside it. At most one message is sent.
void cancelModeFor(Window *w) {
  State &s = state();
  for (HWND h : {captureWindow(), focusWindow()}) {
    WindowPtr t = get(h);
    if (t && (t.get() == w || isDescendant(w, t.get()))) {
      send(h, WM_CANCELMODE, 0, 0);
      return;
    }
  }
  (void)s;
}

// Moves the activation to a top-level window, or to none when wnd is null. Each message sent may
// destroy windows or activate another one, so the handles are checked again between the steps. A
// child or a dead handle is refused.
void activateWindow(HWND wnd, UINT how, bool raise) {
  State &s = state();
  HWND old = activeWindow();
  if (wnd == old) return;
  WindowPtr w = get(wnd);
  if (wnd && (!w || w->parent)) return;
  if (raise && w) {
    // SWP_NOACTIVATE keeps this call from activating the window itself, which is the job of the
    // steps below.
    SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!get(wnd)) return;
  }
  if (old) {
    WindowPtr o = get(old);
    HWND f = focusWindow();
    WindowPtr fw = get(f);
    // Remembered while the focus is still in the old window, before the handlers below can move
    // it.
    if (fw && (fw.get() == o.get() || isDescendant(o.get(), fw.get()))) o->lastFocus = f;
    // Cleared before the messages go out, so a handler that asks for the active window is not told
    // the one that is losing it.
    s.active = nullptr;
    send(old, WM_NCACTIVATE, FALSE, 0);
    if (get(old))
      send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, (o->style & WS_MINIMIZE) ? 1 : 0),
           reinterpret_cast<LPARAM>(wnd));
  }
  // Handles are collected up front because WM_ACTIVATEAPP handlers may create or destroy top-level
  // windows during the loops below.
  std::vector<HWND> tops;
  for (Window *t : topLevels())
    if (t->thread == GetCurrentThreadId()) tops.push_back(t->handle);
  if (!wnd || !get(wnd)) {
    s.active = nullptr;
    display::current().activate(0);
    // WM_ACTIVATEAPP marks the program as a whole gaining or losing the activation. Going from one
    // of its windows to another leaves appActive true and sends none.
    if (s.appActive) {
      s.appActive = false;
      for (HWND t : tops) send(t, WM_ACTIVATEAPP, FALSE, 0);
    }
    if (HWND f = focusWindow()) {
      s.focus = nullptr;
      send(f, WM_KILLFOCUS, 0, 0);
    }
    return;
  }
  s.active = wnd;
  // Each owner up the chain records this window as its last active popup.
  for (Window *o = w->owner; o; o = o->owner) o->lastPopup = wnd;
  display::current().activate(w->presented);
  if (!s.appActive) {
    s.appActive = true;
    for (HWND t : tops) send(t, WM_ACTIVATEAPP, TRUE, 0);
    if (!get(wnd)) return;
  }
  send(wnd, WM_NCACTIVATE, TRUE, 0);
  if (!get(wnd)) return;
  send(wnd, WM_ACTIVATE, MAKEWPARAM(how, (w->style & WS_MINIMIZE) ? 1 : 0),
       reinterpret_cast<LPARAM>(old));
  // A WM_ACTIVATE handler may have activated another window; that nested call has settled the
  // focus already, and going on would undo it.
  if (!get(wnd) || activeWindow() != wnd) return;
  // Focus left behind in another window goes.
  HWND f = focusWindow();
  WindowPtr fw = get(f);
  if (fw && topLevelOf(fw.get()) != w.get()) {
    s.focus = nullptr;
    send(f, WM_KILLFOCUS, 0, 0);
  }
}

namespace {

// The window that takes the activation from w when w goes: its owner first,
// then the next visible window in front-to-back order; null for none.
Window *nextActive(Window *w) {
  // The owner comes first even when other windows lie above it, so closing a dialog returns to the
  // window that opened it. A disabled owner is passed over.
  if (w->owner && w->owner->visible() && !(w->owner->style & WS_DISABLED)) return w->owner;
  for (Window *t : topLevels())
    if (t != w && t->visible() && !(t->style & (WS_DISABLED | WS_MINIMIZE)) && !t->destroying)
      return t;
  return nullptr;
}

}  // namespace

// Hands the desktop's keyboard to the next window ahead of time. Only the presenter is told:
// s.active stays as it is and no messages are sent, which is left to inputWindowGone.
void keyboardLeaving(Window *w) {
  State &s = state();
  if (w->parent || s.active != w->handle || !w->presented) return;
  Window *next = nextActive(w);
  if (next && next->presented) display::current().activate(next->presented);
}

// Clears the input state that points at w or its descendants. The activation moves before the
// focus, since activateWindow may already take the focus away; the focus is then looked at afresh.
void inputWindowGone(Window *w) {
  State &s = state();
  auto within = [w](HWND h) {
    WindowPtr t = get(h);
    return t && (t.get() == w || isDescendant(w, t.get()));
  };
  if (within(s.tracking)) s.tracking = nullptr;
  if (within(s.lastClickWnd)) s.lastClickWnd = nullptr;
  // The capture is dropped only when the window is being destroyed, and without WM_CAPTURECHANGED.
  if (w->destroying && within(s.capture)) setCaptureHolder(nullptr);
  if (!w->parent && s.active == w->handle) {
    Window *next = nextActive(w);
    activateWindow(next ? next->handle : nullptr, WA_ACTIVE, false);
  }
  if (within(s.focus)) {
    // A child gives the focus to its parent, unless the parent is being destroyed as well; then
    // nobody gets it.
    if (w->isChild() && !w->parent->destroying)
      SetFocus(w->parent->handle);
    else
      SetFocus(nullptr);
  }
}

HCURSOR cursorForHit(INT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      return UserStandardCursor(IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
      return UserStandardCursor(IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return UserStandardCursor(IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return UserStandardCursor(IDC_SIZENESW);
    default:
      return UserStandardCursor(IDC_ARROW);
  }
}

}  // namespace user

using namespace user;

SHORT GetKeyState(INT vk) {
  if (vk <= 0 || vk > 255) return 0;
  BYTE k = myQueue().keys[vk];
  // A held key sets the sign bit, so callers can test for a negative result: held and toggled
  // gives 0xFF81, held alone 0xFF80, toggled alone 1.
  return static_cast<SHORT>(((k & kDown) ? 0xFF80 : 0) | (k & kToggled));
}

// Reports the raw side, so a loop that retrieves no messages still sees a key go down or up. The
// toggle bit is not reported.
SHORT GetAsyncKeyState(INT vk) {
  if (vk <= 0 || vk > 255) return 0;
  Raw &r = raw();
  std::lock_guard<std::mutex> g(r.lock);
  return static_cast<SHORT>((r.async[vk] & kDown) ? 0x8000 : 0);
}

BOOL GetKeyboardState(LPBYTE keys) {
  if (!keys) return FALSE;
  // Copies all 256 bytes, so the caller's buffer must hold that many.
  std::copy(std::begin(myQueue().keys), std::end(myQueue().keys), keys);
  return TRUE;
}

// The low byte is the key and 0x100 means that Shift is needed: 'a' gives 0x41, 'A' 0x141, '!'
// 0x131. A character with no key gives -1. typedChar searches this mapping backwards, so a change
// here also changes what keys type.
SHORT VkKeyScanA(CHAR ch) {
  constexpr SHORT kShift = 0x100;
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<SHORT>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<SHORT>(kShift | c);
  if (c >= '0' && c <= '9') return static_cast<SHORT>(c);
  static const struct {
    char plain, shifted;
    SHORT vk;
  } kOem[] = {{';', ':', VK_OEM_1},     {'=', '+', VK_OEM_PLUS},   {',', '<', VK_OEM_COMMA},
              {'-', '_', VK_OEM_MINUS}, {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2},
              {'`', '~', VK_OEM_3},     {'[', '{', VK_OEM_4},      {'\\', '|', VK_OEM_5},
              {']', '}', VK_OEM_6},     {'\'', '"', VK_OEM_7}};
  for (const auto &k : kOem) {
    if (c == static_cast<unsigned char>(k.plain)) return k.vk;
    if (c == static_cast<unsigned char>(k.shifted)) return static_cast<SHORT>(kShift | k.vk);
  }
  // The index is the digit that types the character with Shift: '@' is at index 2 and gives 0x132.
  static const char kDigitShift[] = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i)
    if (c == static_cast<unsigned char>(kDigitShift[i]))
      return static_cast<SHORT>(kShift | ('0' + i));
  switch (c) {
    case ' ':
      return VK_SPACE;
    case '\r':
      return VK_RETURN;
    case '\t':
      return VK_TAB;
    case 8:
      return VK_BACK;
    case 27:
      return VK_ESCAPE;
    default:
      return -1;
  }
}

namespace {

// The character a key types on the US layout with the given key state; 0
// for none.
int typedChar(int vk, const BYTE *keys) {
  bool shift = (keys[VK_SHIFT] & kDown) != 0;
  bool ctrl = (keys[VK_CONTROL] & kDown) != 0;
  bool caps = (keys[VK_CAPITAL] & kToggled) != 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter makes control codes 1 to 26, whatever Shift and Caps Lock say: Ctrl+C
    // gives 3.
    if (ctrl) return vk - 'A' + 1;
    // Shift and Caps Lock cancel each other out, so both together type a lower-case letter.
    return (shift != caps) ? vk : vk - 'A' + 'a';
  }
  if (ctrl) {
    switch (vk) {
      case VK_OEM_4:
        return 27;
      case VK_OEM_5:
        return 28;
      case VK_OEM_6:
        return 29;
      case VK_RETURN:
        return 10;
      case VK_BACK:
        return 127;
      default:
        return 0;
    }
  }
  // Finds the printable character for which VkKeyScanA names this key with this Shift state: '1'
  // with Shift finds '!'. The space is left to the switch below, so that it is typed with Shift
  // held as well.
  for (int c = 32; c < 127; ++c) {
    SHORT s = VkKeyScanA(static_cast<CHAR>(c));
    if (s != -1 && (s & 0xFF) == vk && ((s & 0x100) != 0) == shift && c != ' ') return c;
  }
  bool numLock = (keys[VK_NUMLOCK] & kToggled) != 0;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return numLock ? '0' + (vk - VK_NUMPAD0) : 0;
  switch (vk) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return '\r';
    case VK_TAB:
      return '\t';
    case VK_BACK:
      return 8;
    case VK_ESCAPE:
      return 27;
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_DIVIDE:
      return '/';
    case VK_DECIMAL:
      return numLock ? '.' : 0;
    default:
      return 0;
  }
}

}  // namespace

// Relies on the key state already including this key press, which holds once peekInput has removed
// the message. The character is posted, so it is handled after the key message itself, and carries
// the same lParam.
BOOL TranslateMessage(const MSG *msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
    return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP ? TRUE : FALSE;
  }
  int c = typedChar(static_cast<int>(msg->wParam & 0xFF), myQueue().keys);
  if (c) {
    // Alt with Ctrl (AltGr) types plain characters; Alt alone makes WM_SYSCHAR.
    UINT m =
        msg->message == WM_SYSKEYDOWN && !(GetKeyState(VK_CONTROL) & 0x8000) ? WM_SYSCHAR : WM_CHAR;
    PostMessageA(msg->hwnd, m, static_cast<WPARAM>(c), msg->lParam);
  }
  return TRUE;
}

// Returns the window that had the focus before; null can mean either that there was none or that
// the request was refused.
HWND SetFocus(HWND wnd) {
  State &s = state();
  HWND old = focusWindow();
  if (!wnd) {
    if (old) {
      s.focus = nullptr;
      send(old, WM_KILLFOCUS, 0, 0);
    }
    return old;
  }
  WindowPtr w = mine(wnd);
  if (!w || (w->style & WS_DISABLED)) return nullptr;
  if (wnd == old) return old;
  Window *top = topLevelOf(w.get());
  if (top->handle != activeWindow()) {
    activateWindow(top->handle, WA_ACTIVE, true);
    if (!get(wnd)) return nullptr;
    // The activation runs handlers that may themselves have set or dropped the focus, so the
    // previous holder is read again.
    old = focusWindow();
    if (wnd == old) return old;
  }
  // Set before the messages go out, so the WM_KILLFOCUS handler already sees the new holder.
  s.focus = wnd;
  top->lastFocus = wnd;
  if (old) send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed the window, and then it must
  // not be told that it has the focus.
  if (s.focus == wnd && get(wnd)) send(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus(void) { return focusWindow(); }

HWND SetActiveWindow(HWND wnd) {
  HWND old = activeWindow();
  WindowPtr w = mine(wnd);
  if (!w) return nullptr;
  // A child may be passed; its top-level window is what gets activated and raised.
  activateWindow(topLevelOf(w.get())->handle, WA_ACTIVE, true);
  return old;
}

HWND GetActiveWindow(void) { return activeWindow(); }
BOOL SetForegroundWindow(HWND wnd) {
  if (isRemote(wnd)) return remoteSetForeground(wnd);
  // SetActiveWindow returns the previous window, which is null when none was active, so the second
  // test recognizes success in that case.
  return SetActiveWindow(wnd) || activeWindow() == wnd ? TRUE : FALSE;
}
HWND GetForegroundWindow(void) { return activeWindow(); }

// The new holder is in place before the old one hears WM_CAPTURECHANGED. Setting the capture to
// its present holder sends nothing, and a null window releases it.
HWND SetCapture(HWND wnd) {
  HWND old = captureWindow();
  if (wnd && !mine(wnd)) return nullptr;
  setCaptureHolder(wnd);
  if (old && old != wnd) send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd));
  return old;
}

BOOL ReleaseCapture(void) {
  HWND old = captureWindow();
  setCaptureHolder(nullptr);
  if (old) send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture(void) { return captureWindow(); }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT t) {
  if (!t || t->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State &s = state();
  if (t->dwFlags & TME_QUERY) {
    // A query answers through the caller's own structure, with a null window and no flags when
    // nothing is tracked.
    t->dwFlags = s.tracking ? TME_LEAVE : 0;
    t->hwndTrack = s.tracking;
    t->dwHoverTime = 0;
    return TRUE;
  }
  if (!mine(t->hwndTrack)) return FALSE;
  if (t->dwFlags & TME_CANCEL) {
    if ((t->dwFlags & TME_LEAVE) && s.tracking == t->hwndTrack) s.tracking = nullptr;
    return TRUE;
  }
  if (t->dwFlags & TME_LEAVE) {
    POINT p;
    GetCursorPos(&p);
    LRESULT hit = HTNOWHERE;
    // A window that holds the capture counts as having the pointer in its client area wherever it
    // is, and no hit test is sent.
    HWND under = captureWindow() == t->hwndTrack ? t->hwndTrack : windowAt(p, hit);
    if (captureWindow() == t->hwndTrack) hit = HTCLIENT;
    if (under != t->hwndTrack || hit != HTCLIENT) {
      // Already outside: the message comes at once.
      PostMessageA(t->hwndTrack, WM_MOUSELEAVE, 0, 0);
      if (s.tracking == t->hwndTrack) s.tracking = nullptr;
    } else {
      // There is one tracked window at a time; a new request replaces the earlier one without a
      // message.
      s.tracking = t->hwndTrack;
    }
  }
  return TRUE;
}

// Gives the newest position queued, which can be ahead of the pt in the message being handled.
BOOL GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  Raw &r = raw();
  std::lock_guard<std::mutex> g(r.lock);
  *p = r.cursor;
  return TRUE;
}

// Goes through the raw queue like a real move, so the position is held to the screen and the clip,
// and a WM_MOUSEMOVE can follow. GetCursorPos shows the new place as soon as this returns.
BOOL SetCursorPos(INT x, INT y) {
  display::InputEvent e;
  e.kind = display::InputKind::MouseMove;
  e.x = x;
  e.y = y;
  e.time = now();
  queueRawInput(e);
  return TRUE;
}

BOOL ClipCursor(const RECT *rect) {
  Raw &r = raw();
  {
    std::lock_guard<std::mutex> g(r.lock);
    r.clipped = rect != nullptr;
    if (rect) {
      r.clip = *rect;
      // The cursor is pulled into the new clip at once, without queueing a move event.
      clipPoint(r, r.cursor);
    }
  }
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  Raw &r = raw();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.clipped) {
    *rect = r.clip;
  } else {
    DISPLAY_CONFIG c = display::current().config();
    *rect = RECT{0, 0, c.width, c.height};
  }
  return TRUE;
}

UINT GetDoubleClickTime(void) {
  DISPLAY_CONFIG c;
  DisplayGetConfig(&c);
  return c.doubleClickTime;
}

BOOL SetDoubleClickTime(UINT ms) {
  DISPLAY_CONFIG c;
  DisplayGetConfig(&c);
  // Zero restores the default of 500 milliseconds.
  c.doubleClickTime = ms ? ms : 500;
  return DisplayConfigure(&c);
}

HCURSOR SetCursor(HCURSOR cursor) {
  State &s = state();
  HCURSOR old = s.cursor;
  s.cursor = cursor;
  // The presenter is told just when the cursor changes, so handlers can set the same one on each
  // WM_SETCURSOR at little cost.
  if (cursor != old) {
    UINT id = UserCursorId(cursor);
    display::CursorPicture picture;
    // A cursor with no standard id is shown by its picture. If it has none, or the cursor is null,
    // the shape is set with the id as it stands.
    if (!id && cursor && cursorPicture(cursor, &picture))
      display::current().setCursorPicture(picture);
    else
      display::current().setCursorShape(id);
  }
  return old;
}

HCURSOR GetCursor(void) { return state().cursor; }

// Drops waiting input, both key tables, the clip, and the click and tracking state. Focus,
// activation, capture and the cursor position stay as they are. The raw lock is released before
// the thread's own state is cleared, since that needs no lock.
void UserResetInput(void) {
  {
    Raw &r = raw();
    std::lock_guard<std::mutex> g(r.lock);
    r.events.clear();
    std::fill(std::begin(r.async), std::end(r.async), 0);
    r.clipped = false;
  }
  State &s = state();
  s.cooked.reset();
  s.lastButtonMsg = 0;
  s.lastClickWnd = nullptr;
  s.tracking = nullptr;
  s.lastKeyDown = 0;
  s.cursor = nullptr;
  std::fill(std::begin(myQueue().keys), std::end(myQueue().keys), 0);
}
