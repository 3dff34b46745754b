// Input: mouse messages and their flags, double clicks, the wheel, capture,
// mouse leave, the window under a point, keys and the menu keys, focus and
// activation, cursors, the move and size loops.
#include "harness.h"
#include "platform/win/display/metrics.h"

using namespace harness;
using display::MouseButton;

namespace {

using Lines = std::vector<std::string>;

// Gives each test a visible popup "F" of 200 by 200 at screen (100, 100). It has no border or
// caption, so client coordinates are screen coordinates less 100: a click at (150, 150) arrives as
// (50, 50). The base SetUp goes first because it installs the display, and the log is cleared last
// so that creation messages do not count.
class InputTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    frame = make("F", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    pump();
    log().clear();
  }
  HWND frame = nullptr;
};

TEST_F(InputTest, DoubleClicksNeedTheClassStyleTheTimeAndFourPixels) {
  HWND nodbl = make("N", WS_CHILD | WS_VISIBLE, 100, 0, 100, 100, frame, 0, "RecorderNoDbl");
  pump();
  struct Case {
    int x2, y2;
    uint32_t gap;
    bool dblclk;
    // Where the first click lands, relative to F. The default 50 is on F itself; 150 is on N,
    // which covers 100 to 200.
    int x1 = 50;
  } cases[] = {
      {50, 50, 100, true},        // same place, quickly
      {52, 48, 100, true},        // within half of four pixels
      {53, 50, 100, false},       // three pixels off
      {50, 50, 500, true},        // at the double-click time
      {50, 50, 501, false},       // past it
      {50, 50, 100, false, 150},  // a class without CS_DBLCLKS
  };
  for (const Case &c : cases) {
    // Puts the first click beyond the double-click time of the case before, so it cannot pair with
    // that one.
    advance(1000);
    click(100 + c.x1, 150);
    advance(c.gap);
    // The term c.x1 - 50 shifts the second press along with the first. With x1 150 and x2 50 both
    // presses are at screen x 250, inside N.
    down(100 + c.x2 + (c.x1 - 50), 150);
    up(100 + c.x2 + (c.x1 - 50), 150);
    // Both clicks are still queued here, so clearing drops none of their messages. It also means
    // the gap has to be measured between the times of injection, as pump takes everything at one
    // clock value.
    log().clear();
    pump();
    Lines l = log().only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    ASSERT_EQ(l.size(), 2u) << testing::PrintToString(log().lines);
    // substr(2) cuts off "F:" or "N:", so one expectation serves both windows.
    EXPECT_EQ(l[1].substr(2), c.dblclk ? "WM_LBUTTONDBLCLK" : "WM_LBUTTONDOWN")
        << c.x2 << " " << c.gap;
  }
  (void)nodbl;
  // A third click after a double click starts again.
  advance(1000);
  click(150, 150);
  click(150, 150);
  click(150, 150);
  log().clear();
  pump();
  EXPECT_EQ(log().only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (Lines{"F:WM_LBUTTONDOWN", "F:WM_LBUTTONDBLCLK", "F:WM_LBUTTONDOWN"}));
}

// Takes messages by hand instead of calling pump, so that the flags and the key state can be
// checked at the moment each message is retrieved.
TEST_F(InputTest, MouseFlagsCoordinatesAndKeyState) {
  keyDown(VK_RSHIFT);
  down(110, 120, MouseButton::Right);
  down(110, 120, MouseButton::Left);
  move(115, 125);
  up(115, 125, MouseButton::Left);
  keyUp(VK_RSHIFT);
  up(115, 125, MouseButton::Right);
  std::vector<std::pair<UINT, WPARAM>> got;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
      got.push_back({m.message, m.wParam});
    if (m.message == WM_LBUTTONDOWN) {
      // The press at screen (110, 120) less F's origin (100, 100).
      EXPECT_EQ(GET_X_LPARAM(m.lParam), 10);
      EXPECT_EQ(GET_Y_LPARAM(m.lParam), 20);
      // GetKeyState follows the messages retrieved so far. Shift was already released by the
      // injected input, yet it still reads as down here because that release is further back in
      // the queue.
      EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
      EXPECT_TRUE(GetKeyState(VK_RSHIFT) & 0x8000);
      EXPECT_FALSE(GetKeyState(VK_LSHIFT) & 0x8000);
      EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);
    }
    DispatchMessageA(&m);
  }
  const WPARAM S = MK_SHIFT, L = MK_LBUTTON, R = MK_RBUTTON;
  // Each down() brings a move carrying the flags from before the press. A press includes its own
  // button and a release leaves its own out. Shift comes up before the right button does, so the
  // last entry is 0.
  std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_MOUSEMOVE, S},         {WM_RBUTTONDOWN, S | R},
      {WM_MOUSEMOVE, S | R},     {WM_LBUTTONDOWN, S | R | L},
      {WM_MOUSEMOVE, S | R | L}, {WM_LBUTTONUP, S | R},
      {WM_RBUTTONUP, 0}};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

// The wheel goes to the window under the pointer, then up its parents; the
// focus takes it where the pointer is over none of ours.
TEST_F(InputTest, WheelGoesToTheWindowUnderThePointerThenUpTheParents) {
  HWND child = make("C", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame);
  HWND other = make("O", WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, frame);
  // With the focus on C, the rows can tell delivery by pointer from delivery by focus.
  SetFocus(child);
  struct Row {
    POINT at;
    bool disableOther;
    Lines want;
  } rows[] = {
      {{220, 220}, false, {"O:WM_MOUSEWHEEL", "F:WM_MOUSEWHEEL"}},  // not the focus
      {{120, 120}, false, {"C:WM_MOUSEWHEEL", "F:WM_MOUSEWHEEL"}},  // the focus itself
      {{250, 150}, false, {"F:WM_MOUSEWHEEL"}},
      {{500, 500}, false, {"C:WM_MOUSEWHEEL", "F:WM_MOUSEWHEEL"}},  // outside: the focus
      {{220, 220}, true, {"F:WM_MOUSEWHEEL"}},                      // a disabled child: its parent
  };
  for (const Row &r : rows) {
    // Set on each row in both directions, so a row does not depend on what the row before left
    // behind.
    EnableWindow(other, !r.disableOther);
    log().clear();
    wheel(r.at.x, r.at.y, -2 * WHEEL_DELTA);
    pump();
    // The second line in a row comes from DefWindowProcA, which hands an unanswered wheel message
    // to the parent.
    EXPECT_EQ(log().only({WM_MOUSEWHEEL}), r.want) << r.at.x << "," << r.at.y;
    const auto first = std::find_if(log().msgs.begin(), log().msgs.end(),
                                    [](const MSG &m) { return m.message == WM_MOUSEWHEEL; });
    // Has to stop the test on failure, since first is dereferenced next.
    ASSERT_NE(first, log().msgs.end());
    // Two notches towards the user, 2 times 120, read back as a signed value.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(first->wParam), -240);
    EXPECT_EQ(GET_X_LPARAM(first->lParam), r.at.x);  // screen coordinates
  }
}

// The popup holds the capture, lends it to its button during a press and takes it back on the
// release, as a drop-down list does. P covers 400 to 500 on screen and B covers 410 to 440.
TEST_F(InputTest, CaptureHandOffBetweenAPopupAndItsChild) {
  HWND popup = make("P", WS_POPUP | WS_VISIBLE, 400, 400, 100, 100, frame);
  HWND button = make("B", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, popup);
  pump();
  SetCapture(popup);
  handle(popup, WM_LBUTTONDOWN, [&](HWND, UINT, WPARAM, LPARAM lp, bool &) -> LRESULT {
    // Mouse positions come in the client coordinates of the capturing window, which is also what
    // ChildWindowFromPoint expects. The press at (420, 420) gives (20, 20), inside B.
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (ChildWindowFromPoint(popup, p) == button) SetCapture(button);
    return 0;
  });
  handle(button, WM_LBUTTONUP, [&](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    SetCapture(popup);  // back to the popup when the button is done
    return 0;
  });
  log().clear();
  move(600, 600);  // outside: still the popup's, in its client coordinates
  click(420, 420);
  move(700, 10);
  pump();
  // Two moves come before the press: the one to (600, 600) and the one that down() adds. Each
  // WM_CAPTURECHANGED goes to the window that loses the capture, sent from within the other's
  // handler, and the last move is P's again.
  EXPECT_EQ(log().essential(),
            (Lines{"P:WM_MOUSEMOVE", "P:WM_MOUSEMOVE", "P:WM_LBUTTONDOWN", "P:WM_CAPTURECHANGED",
                   "B:WM_LBUTTONUP", "B:WM_CAPTURECHANGED", "P:WM_MOUSEMOVE"}));
  const MSG &last = log().msgs.back();
  // 700 less 400, and below 10 less 400. The negative value needs the signed GET_Y_LPARAM; LOWORD
  // or HIWORD would give 65146.
  EXPECT_EQ(GET_X_LPARAM(last.lParam), 300);
  EXPECT_EQ(GET_Y_LPARAM(last.lParam), -390);
  // WM_CANCELMODE lets it go.
  SendMessageA(popup, WM_CANCELMODE, 0, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, OneMouseLeavePerArming) {
  HWND a = make("A", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame);
  // The pointer has to be inside A before arming; armed from outside, the leave message would come
  // at once, as the end of the test shows.
  move(110, 110);
  pump();
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, a, HOVER_DEFAULT};
  EXPECT_TRUE(TrackMouseEvent(&t));
  log().clear();
  // A covers 100 to 150 on screen. The pointer leaves it twice below, but the first leave uses up
  // the request, so one message is expected.
  move(120, 120);  // still inside
  move(170, 170);  // out to the frame
  move(110, 110);  // back in: not armed any more
  move(170, 170);
  pump();
  EXPECT_EQ(log().only({WM_MOUSELEAVE}), (Lines{"A:WM_MOUSELEAVE"}));
  // Armed while already outside: at once.
  log().clear();
  // The pointer still stands at (170, 170), outside A, from the last move.
  TrackMouseEvent(&t);
  pump();
  EXPECT_EQ(log().only({WM_MOUSELEAVE}), (Lines{"A:WM_MOUSELEAVE"}));
}

TEST_F(InputTest, WindowFromPointTakesTheDeepestVisibleEnabledWindow) {
  HWND a = make("A", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, frame);
  HWND aa = make("AA", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, a);
  HWND hidden = make("H", WS_CHILD, 50, 50, 20, 20, a);
  HWND off = make("D", WS_CHILD | WS_VISIBLE | WS_DISABLED, 70, 70, 20, 20, a);
  HWND glass = make("G", WS_CHILD | WS_VISIBLE, 120, 0, 50, 50, frame);
  // HTTRANSPARENT makes the search go on behind G, as if it were not there.
  handle(glass, WM_NCHITTEST,
         [](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT { return HTTRANSPARENT; });
  struct {
    int x, y;
    // On screen A covers 100 to 200, AA 110 to 130, H 150 to 170 and D 170 to 190. So (155, 155)
    // falls on the hidden H and (175, 175) on the disabled D, and both give A. (230, 110) is on G
    // and gives the frame; (99, 99) is one pixel outside the frame.
    HWND want;
  } cases[] = {{115, 115, aa},    {105, 105, a},     {155, 155, a},      {175, 175, a},
               {230, 110, frame}, {99, 99, nullptr}, {500, 500, nullptr}};
  for (auto &c : cases) EXPECT_EQ(WindowFromPoint(POINT{c.x, c.y}), c.want) << c.x << "," << c.y;
  (void)hidden;
  (void)off;
}

TEST_F(InputTest, ClipCursorHoldsThePointer) {
  RECT r{100, 100, 200, 150};
  ClipCursor(&r);
  move(500, 20);
  POINT p;
  GetCursorPos(&p);
  // The right edge of a clip rectangle is exclusive, so 500 is held at 200 - 1. The top edge is
  // inclusive, so 20 is raised to 100.
  EXPECT_EQ(p.x, 199);
  EXPECT_EQ(p.y, 100);
  ClipCursor(nullptr);
  move(500, 20);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 500);
  pump();
}

// A drag clips the cursor until its button comes up: input that arrived
// behind that release, before the program took it, goes where it was sent.
TEST_F(InputTest, InputQueuedBehindTheReleaseThatEndsAClipIsNotClipped) {
  HWND inside = make("In", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, frame);
  HWND outside = make("Out", WS_CHILD | WS_VISIBLE, 100, 100, 100, 100, frame);
  POINT origin{0, 0};
  ClientToScreen(inside, &origin);
  RECT clip{origin.x, origin.y, origin.x + 100, origin.y + 100};
  std::vector<std::string> presses;
  auto record = [&](HWND h, UINT msg, WPARAM, LPARAM, bool &handled) -> LRESULT {
    // Lets DefWindowProcA still run: this handler watches both windows and answers nothing itself.
    handled = false;
    // The clip is lifted when the release is processed, not when it is injected. That leaves a
    // stretch in which later input is already queued.
    if (msg == WM_LBUTTONUP && h == inside) ClipCursor(nullptr);
    if (msg == WM_LBUTTONDOWN) presses.push_back(nameOf(h));
    return 0;
  };
  handle(inside, 0, record);
  handle(outside, 0, record);
  // This press is taken before the clip is set and puts "In" in the list first.
  down(origin.x + 10, origin.y + 10);
  pump();
  SetCapture(inside);
  ClipCursor(&clip);
  // The release and a click elsewhere, all queued before any is taken.
  up(origin.x + 20, origin.y + 20);
  ReleaseCapture();
  // Goes to screen (250, 250), inside Out, while the clip to 100 to 200 still holds. If the clip
  // were applied to it, the press would land at (199, 199), still on In, and the list would read
  // In, In.
  click(origin.x + 150, origin.y + 150);
  pump();
  EXPECT_EQ(presses, (std::vector<std::string>{"In", "Out"}));
  RECT now;
  GetClipCursor(&now);
  // The clip's right edge is no longer 200, so the handler did lift it on the release.
  EXPECT_NE(now.right, clip.right);
}

TEST_F(InputTest, MenuKeysAndContextMenuKeys) {
  HWND child = make("C", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame);
  SetFocus(child);
  std::vector<std::pair<std::string, LPARAM>> sys;
  auto record = [&](HWND h, UINT msg, WPARAM wp, LPARAM lp, bool &handled) -> LRESULT {
    // The low four bits of a WM_SYSCOMMAND wParam are reserved for the system, so they are masked
    // off before comparing.
    if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_KEYMENU) {
      sys.push_back({nameOf(h) + ":SC_KEYMENU", lp});
      // handled is still true here, so DefWindowProcA does not see the command and no menu loop
      // starts in the middle of the test.
      return 0;
    }
    if (msg == WM_CONTEXTMENU) sys.push_back({nameOf(h) + ":WM_CONTEXTMENU", lp});
    // WM_CONTEXTMENU goes on to DefWindowProcA as well, which passes it from C to F. That is why
    // the rows below list it twice.
    handled = false;
    return 0;
  };
  handle(frame, 0, record);
  handle(child, 0, record);
  struct Case {
    std::function<void()> keys;
    Lines msgs;  // key and character messages of the child
    // The commands and context menu requests expected, with their lParam. Keys go to C, which has
    // the focus, but the menu command goes to F as the top-level window.
    std::vector<std::pair<std::string, LPARAM>> effects;
  } cases[] = {
      {[] { key(VK_MENU); }, {"C:WM_SYSKEYDOWN", "C:WM_SYSKEYUP"}, {{"F:SC_KEYMENU", 0}}},
      {[] { key(VK_F10); }, {"C:WM_SYSKEYDOWN", "C:WM_SYSKEYUP"}, {{"F:SC_KEYMENU", 0}}},
      {[] {
         // Another key between the press and the release of Alt: the release no longer opens the
         // menu, so no effect is expected.
         keyDown(VK_MENU);
         key(VK_RETURN);
         keyUp(VK_MENU);
       },
       {"C:WM_SYSKEYDOWN", "C:WM_SYSKEYDOWN", "C:WM_SYSCHAR", "C:WM_SYSKEYUP", "C:WM_SYSKEYUP"},
       {}},
      {[] {
         // Shift turns F10 from the menu key into a request for a context menu. A position of (-1,
         // -1) says that it came from the keyboard.
         keyDown(VK_SHIFT);
         key(VK_F10);
         keyUp(VK_SHIFT);
       },
       {"C:WM_KEYDOWN", "C:WM_SYSKEYDOWN", "C:WM_SYSKEYUP", "C:WM_KEYUP"},
       {{"C:WM_CONTEXTMENU", MAKELPARAM(-1, -1)}, {"F:WM_CONTEXTMENU", MAKELPARAM(-1, -1)}}},
      {[] { key(VK_APPS); },
       {"C:WM_KEYDOWN", "C:WM_KEYUP"},
       {{"C:WM_CONTEXTMENU", MAKELPARAM(-1, -1)}, {"F:WM_CONTEXTMENU", MAKELPARAM(-1, -1)}}},
      {[] {
         // Alt with a letter opens the menu by its character, passed in lParam. It is a lower-case
         // x because Shift is up.
         keyDown(VK_MENU);
         key('X');
         keyUp(VK_MENU);
       },
       {"C:WM_SYSKEYDOWN", "C:WM_SYSKEYDOWN", "C:WM_SYSCHAR", "C:WM_SYSKEYUP", "C:WM_SYSKEYUP"},
       {{"F:SC_KEYMENU", 'x'}}},
  };
  for (Case &c : cases) {
    sys.clear();
    log().clear();
    c.keys();
    pump();
    EXPECT_EQ(log().only({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR, WM_SYSCHAR}),
              c.msgs);
    EXPECT_EQ(sys, c.effects);
  }
  // Alt+Enter: the context bit (29) on the character; a held key repeats.
  log().clear();
  keyDown(VK_MENU);
  key(VK_RETURN);
  keyUp(VK_MENU);
  keyDown('A');
  // A second press without a release between them counts as the key repeating, which sets bit 30
  // on both the key and its character.
  keyDown('A');
  keyUp('A');
  pump();
  std::vector<std::pair<UINT, LPARAM>> bits;
  for (const MSG &m : log().msgs)
    if (m.message == WM_SYSCHAR || m.message == WM_KEYDOWN || m.message == WM_CHAR)
      bits.push_back({m.message, m.lParam & ((1 << 29) | (1 << 30))});
  EXPECT_EQ(bits, (std::vector<std::pair<UINT, LPARAM>>{{WM_SYSCHAR, 1 << 29},
                                                        {WM_KEYDOWN, 0},
                                                        {WM_CHAR, 0},
                                                        {WM_KEYDOWN, 1 << 30},
                                                        {WM_CHAR, 1 << 30}}));
}

TEST_F(InputTest, KeyStateTellsSidesAndLocks) {
  keyDown(VK_RMENU);
  keyDown(VK_LCONTROL);
  key(VK_CAPITAL);
  pump();
  // 0x8000 is the pressed bit. The generic VK_MENU reads as down when either side is, while
  // VK_LMENU and VK_RMENU tell the sides apart.
  EXPECT_TRUE(GetKeyState(VK_RMENU) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_LMENU) & 0x8000);
  EXPECT_TRUE(GetKeyState(VK_MENU) & 0x8000);
  EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
  // Bit 0 is the toggle: Caps Lock stays on after its key has come up again.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  keyUp(VK_RMENU);
  keyUp(VK_LCONTROL);
  key(VK_CAPITAL);
  EXPECT_TRUE(GetKeyState(VK_MENU) & 0x8000);  // not yet retrieved
  // GetAsyncKeyState reflects the input as injected, without waiting for a message to be
  // retrieved.
  EXPECT_FALSE(GetAsyncKeyState(VK_MENU) & 0x8000);
  pump();
  EXPECT_FALSE(GetKeyState(VK_MENU) & 0x8000);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  // The low byte is the virtual key and the high byte the modifiers needed, 1 being Shift. So '+'
  // is Shift with VK_OEM_PLUS, while '-' needs no modifier and compares equal as a whole.
  EXPECT_EQ(VkKeyScanA('+') & 0xFF, VK_OEM_PLUS);
  EXPECT_EQ(VkKeyScanA('+') >> 8, 1);
  EXPECT_EQ(VkKeyScanA('-'), VK_OEM_MINUS);
  EXPECT_EQ(VkKeyScanA('a'), 'A');
  EXPECT_EQ(VkKeyScanA('A'), 0x100 | 'A');
  // Caps Lock and Shift decide the case of a typed letter.
  SetFocus(frame);
  log().clear();
  // With Caps Lock on, the first letter is typed as Q; Shift reverses that, so the second is q.
  // The lock is switched off again before the raw bytes.
  key(VK_CAPITAL);
  key('Q');
  keyDown(VK_SHIFT);
  key('Q');
  keyUp(VK_SHIFT);
  key(VK_CAPITAL);
  text("\xc3\xa9");  // bytes of UTF-8 arrive one by one
  pump();
  std::string typed;
  for (const MSG &m : log().msgs)
    if (m.message == WM_CHAR) typed.push_back(static_cast<char>(m.wParam));
  EXPECT_EQ(typed, "Qq\xc3\xa9");
}

TEST_F(InputTest, FocusAndActivationNameTheOtherWindow) {
  HWND a = make("A", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame);
  HWND b = make("B", WS_CHILD | WS_VISIBLE, 50, 0, 50, 50, frame);
  HWND other = make("O", WS_POPUP | WS_VISIBLE | WS_CAPTION, 500, 500, 100, 100);
  pump();
  SetFocus(a);
  log().clear();
  SetFocus(b);
  EXPECT_EQ(log().essential(), (Lines{"A:WM_KILLFOCUS", "B:WM_SETFOCUS"}));
  // WM_KILLFOCUS names the window that gains the focus and WM_SETFOCUS the one that lost it.
  // Indexes 0 and 1 work because SetFocus sends both directly into a log that was just cleared.
  EXPECT_EQ(log().msgs[0].wParam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(log().msgs[1].wParam, reinterpret_cast<WPARAM>(a));
  log().clear();
  SetActiveWindow(other);
  // O becomes active before the focus moves. WM_ACTIVATEAPP is absent because both windows belong
  // to the same program.
  EXPECT_EQ(log().essential(), (Lines{"F:WM_NCACTIVATE", "F:WM_ACTIVATE", "O:WM_NCACTIVATE",
                                      "O:WM_ACTIVATE", "B:WM_KILLFOCUS", "O:WM_SETFOCUS"}));
  for (const MSG &m : log().msgs) {
    if (m.message == WM_ACTIVATE) {
      // lParam names the other side: F's message names O and O's names F.
      EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(m.hwnd == frame ? other : frame));
    }
  }
  // Coming back gives the focus back to B.
  log().clear();
  // Client (50, 50) is on F itself, just below B, whose bottom edge at 50 is exclusive. So the
  // focus returns to B without B being clicked.
  click(150, 150);
  pump();
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(log().only({WM_SETFOCUS}), (Lines{"B:WM_SETFOCUS"}));
  // A click outside every window: the program has no focus.
  log().clear();
  click(5, 5);
  pump();
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  // Now the whole program loses activation, so both top-level windows get WM_ACTIVATEAPP, although
  // F alone was active.
  EXPECT_EQ(log().essential(), (Lines{"F:WM_NCACTIVATE", "F:WM_ACTIVATE", "F:WM_ACTIVATEAPP",
                                      "O:WM_ACTIVATEAPP", "B:WM_KILLFOCUS"}));
}

TEST_F(InputTest, ClickOutsideAnActivePopupDeactivatesIt) {
  HWND popup = make("P", WS_POPUP | WS_VISIBLE, 400, 400, 60, 60, frame);
  pump();
  EXPECT_EQ(GetActiveWindow(), popup);
  EXPECT_EQ(GetFocus(), popup);
  handle(popup, WM_ACTIVATE, [&](HWND h, UINT, WPARAM wp, LPARAM, bool &) -> LRESULT {
    // Posted rather than sent, so that the activation and focus changes finish first. The expected
    // list shows WM_CLOSE after F has the focus.
    if (LOWORD(wp) == WA_INACTIVE) PostMessageA(h, WM_CLOSE, 0, 0);
    return 0;
  });
  log().clear();
  click(150, 150);
  pump();
  // No handler answers WM_CLOSE, so DefWindowProcA destroys the popup.
  EXPECT_FALSE(IsWindow(popup));
  Lines l = log().only({WM_ACTIVATE, WM_KILLFOCUS, WM_CLOSE, WM_SETFOCUS});
  EXPECT_EQ(l, (Lines{"P:WM_ACTIVATE", "F:WM_ACTIVATE", "P:WM_KILLFOCUS", "F:WM_SETFOCUS",
                      "P:WM_CLOSE"}));
}

TEST_F(InputTest, DisablingCancelsModesAndDisabledWindowsTakeNoInput) {
  HWND child = make("C", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame);
  SetFocus(child);
  SetCapture(child);
  log().clear();
  // EnableWindow returns whether the window was disabled before: false here, and true when it is
  // enabled again below.
  EXPECT_FALSE(EnableWindow(frame, FALSE));  // it was enabled
  // F is disabled, but C holds the capture and the focus, so the cancelling messages go to C and
  // WM_ENABLE alone to F.
  EXPECT_EQ(log().only({WM_CANCELMODE, WM_CAPTURECHANGED, WM_KILLFOCUS, WM_ENABLE}),
            (Lines{"C:WM_CANCELMODE", "C:WM_CAPTURECHANGED", "C:WM_KILLFOCUS", "F:WM_ENABLE"}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  log().clear();
  // The point is inside C, which is itself still enabled; with F disabled it gets no click either.
  click(120, 120);
  pump();
  EXPECT_TRUE(log().only({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
  EXPECT_TRUE(EnableWindow(frame, TRUE));
  // A disabled child passes clicks to its parent.
  EnableWindow(child, FALSE);
  log().clear();
  click(120, 120);
  pump();
  EXPECT_EQ(log().only({WM_LBUTTONDOWN}), (Lines{"F:WM_LBUTTONDOWN"}));
}

// DefWindowProcA of C asks F first. If F answers TRUE, the cursor it set stays; otherwise the
// class cursor is set, which is the arrow seen before F has a handler.
TEST_F(InputTest, SetCursorAsksTheParentFirstThenTheClassCursor) {
  HWND child = make("C", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame);
  HCURSOR cross = UserStandardCursor(IDC_CROSS);
  move(120, 120);
  pump();
  EXPECT_EQ(GetCursor(), UserStandardCursor(IDC_ARROW));
  EXPECT_EQ(display::headless()->cursorShape(), 32512u);
  handle(frame, WM_SETCURSOR, [&](HWND, UINT, WPARAM wp, LPARAM, bool &) -> LRESULT {
    // wParam names the window under the pointer, so F can tell a request passed up from C from one
    // of its own.
    if (reinterpret_cast<HWND>(wp) != child) return FALSE;
    SetCursor(cross);
    return TRUE;
  });
  log().clear();
  // One pixel further on gives a new mouse message, and with it a new cursor request.
  move(121, 121);
  pump();
  EXPECT_EQ(log().only({WM_SETCURSOR}), (Lines{"C:WM_SETCURSOR", "F:WM_SETCURSOR"}));
  EXPECT_EQ(GetCursor(), cross);
  EXPECT_EQ(display::headless()->cursorShape(), 32515u);
}

TEST_F(InputTest, RightButtonUpGivesAContextMenuThatClimbsToTheParent) {
  HWND child = make("C", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame);
  log().clear();
  click(120, 130, MouseButton::Right);
  pump();
  EXPECT_EQ(log().only({WM_CONTEXTMENU}), (Lines{"C:WM_CONTEXTMENU", "F:WM_CONTEXTMENU"}));
  const MSG &m = *std::find_if(log().msgs.begin(), log().msgs.end(),
                               [](const MSG &x) { return x.message == WM_CONTEXTMENU; });
  EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(child));
  // The position is in screen coordinates, unlike that of mouse messages, where it would be (20,
  // 30) in C.
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 120);
  EXPECT_EQ(GET_Y_LPARAM(m.lParam), 130);
}

TEST_F(InputTest, CaptionButtonsActOnAReleaseOverThemselves) {
  // Finds a point on a caption button by asking the window: it walks left from the right edge
  // along the middle of the caption until the hit test answers the wanted code. The test therefore
  // does not depend on the width or spacing of the buttons.
  auto at = [](HWND w, LRESULT want) {
    RECT r;
    GetWindowRect(w, &r);
    LONG y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    for (LONG x = r.right - 1; x > r.left; --x)
      if (SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == want) return POINT{x, y};
    // A lambda with a return value cannot use a fatal assertion, so the failure is recorded and a
    // fallback point returned.
    ADD_FAILURE() << "no hit " << want;
    return POINT{r.left, r.top};
  };
  struct Case {
    LRESULT hit;
    bool releaseAway;
    WPARAM command;  // 0: none
  } cases[] = {
      {HTMINBUTTON, false, SC_MINIMIZE},
      {HTMAXBUTTON, false, SC_MAXIMIZE},
      {HTCLOSE, true, 0},  // pressed, then released off the button
      {HTCLOSE, false, SC_CLOSE},
  };
  for (const Case &c : cases) {
    HWND w = make("W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 300, 200);
    pump();
    std::vector<WPARAM> cmds;
    handle(w, WM_SYSCOMMAND, [&](HWND, UINT, WPARAM wp, LPARAM, bool &handled) -> LRESULT {
      cmds.push_back(wp & 0xFFF0);
      // Only watches: the command still reaches DefWindowProcA, which carries it out, and the
      // checks below look at the outcome.
      handled = false;
      return 0;
    });
    POINT p = at(w, c.hit);
    down(p.x, p.y);
    // 100 left and 100 down is well off the caption, so the release gives no command.
    if (c.releaseAway) move(p.x - 100, p.y + 100);
    up(c.releaseAway ? p.x - 100 : p.x, c.releaseAway ? p.y + 100 : p.y);
    pump();
    EXPECT_EQ(cmds, c.command ? std::vector<WPARAM>{c.command} : std::vector<WPARAM>{})
        << "hit " << c.hit;
    if (c.command == SC_MINIMIZE) {
      EXPECT_TRUE(IsIconic(w));
    }
    if (c.command == SC_MAXIMIZE) {
      EXPECT_TRUE(IsZoomed(w));
    }
    EXPECT_EQ(IsWindow(w) != FALSE, c.command != SC_CLOSE);
    // Destroyed within the round because the window's handler refers to cmds, which ends with it.
    // WM_NCDESTROY also removes the handler.
    if (IsWindow(w)) DestroyWindow(w);
  }
}

TEST_F(InputTest, CaptionDragsMoveWindowsAndSizingMayBeRewritten) {
  HWND f = make("W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 300, 200);
  pump();
  // A press on the caption runs the move loop until the release.
  down(400, 310);
  move(450, 330);
  up(450, 330);
  pump();
  RECT r;
  GetWindowRect(f, &r);
  // The drag went 50 right and 20 down, so the corner moves from (300, 300) to (350, 320).
  EXPECT_EQ(r.left, 350);
  EXPECT_EQ(r.top, 320);
  EXPECT_FALSE(log().only({WM_ENTERSIZEMOVE}).empty());
  // A child whose client area answers HTCAPTION is dragged too.
  HWND glass = make("G", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 40, 40, frame);
  handle(glass, WM_NCHITTEST, [](HWND h, UINT m, WPARAM wp, LPARAM lp, bool &) -> LRESULT {
    LRESULT hit = DefWindowProcA(h, m, wp, lp);
    // Just the client area is turned into a caption; the border keeps its own code.
    return hit == HTCLIENT ? HTCAPTION : hit;
  });
  pump();
  down(125, 125);
  move(135, 140);
  up(135, 140);
  pump();
  GetWindowRect(glass, &r);
  // G starts at screen (110, 110), from F's origin plus 10, and is dragged by 10 and 15.
  // GetWindowRect gives screen coordinates for a child as well.
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 125);
  // Sizing from the right edge; WM_SIZING holds the width to 250.
  handle(f, WM_SIZING, [](HWND, UINT, WPARAM edge, LPARAM lp, bool &) -> LRESULT {
    EXPECT_EQ(edge, static_cast<WPARAM>(WMSZ_RIGHT));
    auto *rc = reinterpret_cast<RECT *>(lp);
    // lParam points at the proposed rectangle, and changes made in it are applied when the handler
    // returns TRUE. The right edge is the one being dragged, so it gives way and the left stays.
    if (rc->right - rc->left > 250) rc->right = rc->left + 250;
    return TRUE;
  });
  GetWindowRect(f, &r);
  // Two pixels inside the right edge is on the sizing border. The move goes 42 further right,
  // which would widen the window if WM_SIZING did not hold it.
  down(r.right - 2, r.top + 100);
  move(r.right + 40, r.top + 100);
  up(r.right + 40, r.top + 100);
  pump();
  GetWindowRect(f, &r);
  EXPECT_EQ(r.right - r.left, 250);
  // A caption double click maximises with HTCAPTION in the low bits.
  std::vector<WPARAM> cmds;
  handle(f, WM_SYSCOMMAND, [&](HWND, UINT, WPARAM wp, LPARAM, bool &handled) -> LRESULT {
    // Kept unmasked, as the low bits are what the check below is about.
    cmds.push_back(wp);
    handled = false;
    return 0;
  });
  GetWindowRect(f, &r);
  // Keeps the first caption click from pairing with an earlier press.
  advance(1000);
  click(r.left + 60, r.top + 10);
  click(r.left + 60, r.top + 10);
  pump();
  // Stops the test on failure, since back() on an empty vector is undefined.
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back(), static_cast<WPARAM>(SC_MAXIMIZE | HTCAPTION));
  EXPECT_TRUE(IsZoomed(f));
}

}  // namespace
