// Windows: creation and destruction with their messages, classes, geometry
// and non-client sizes, z-order, parents and owners, styles.
#include "harness.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"

using namespace harness;

namespace {

using Lines = std::vector<std::string>;

// Checks windows by comparing return values, rectangles and logged messages with exact
// expectations. make creates a window, by default of the class Recorder, whose messages are logged
// under the name given; handle replaces the answer to one message of one window. Tests build small
// groups of parents, children and owned windows, change them through Win32 calls, then read back
// their geometry, order and styles. Where a later step is examined by its messages, the log is
// cleared first, since creating and showing windows fills it too.
class WindowTest : public UserTest {};

TEST_F(WindowTest, CreateShowActivateDestroyInDocumentedOrder) {
  HWND f = make("F", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  ASSERT_TRUE(f);
  // The window is made without WS_VISIBLE, so creation alone brings no show, activation or focus
  // message.
  EXPECT_EQ(log().lines, (Lines{"F:WM_GETMINMAXINFO", "F:WM_NCCREATE", "F:WM_NCCALCSIZE",
                                "F:WM_CREATE", "F:WM_SIZE", "F:WM_MOVE"}));
  log().clear();
  ShowWindow(f, SW_SHOW);
  // Activation runs from the outside in: the application, the title bar, the window, and the
  // keyboard focus last.
  EXPECT_EQ(log().essential(), (Lines{"F:WM_SHOWWINDOW", "F:WM_ACTIVATEAPP", "F:WM_NCACTIVATE",
                                      "F:WM_ACTIVATE", "F:WM_SETFOCUS"}));
  EXPECT_EQ(GetActiveWindow(), f);
  EXPECT_EQ(GetFocus(), f);
  log().clear();
  pump();
  // WM_PAINT stands first because it is logged on arrival; the frame and background messages are
  // sent while it is being handled.
  EXPECT_EQ(log().only({WM_NCPAINT, WM_ERASEBKGND, WM_PAINT}),
            (Lines{"F:WM_PAINT", "F:WM_NCPAINT", "F:WM_ERASEBKGND"}));
  log().clear();
  DestroyWindow(f);
  // The window loses activation and focus while it still exists. WM_NCDESTROY is the last message
  // it gets.
  EXPECT_EQ(log().essential(), (Lines{"F:WM_NCACTIVATE", "F:WM_ACTIVATE", "F:WM_ACTIVATEAPP",
                                      "F:WM_KILLFOCUS", "F:WM_DESTROY", "F:WM_NCDESTROY"}));
  EXPECT_FALSE(IsWindow(f));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

}  // namespace

namespace {

using Lines = std::vector<std::string>;

class WindowsTest : public UserTest {};

TEST_F(WindowsTest, CreateAnswerMinusOneFailsAndDestructionRunsParentsThenChildren) {
  registerClasses();
  HWND refused = nullptr;
  {
    // A handler that refuses creation.
    HWND probe = make("X", WS_POPUP, 0, 0, 1, 1);
    DestroyWindow(probe);
  }
  log().clear();
  // Static so that the window procedure below can read it without a capture; a lambda with
  // captures does not convert to a WNDPROC.
  static bool refuse = true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // An answer of -1 to WM_CREATE makes CreateWindowExA destroy the window again and return null.
    if (m == WM_CREATE && refuse) return -1;
    return DefWindowProcA(h, m, w, l);
  };
  wc.lpszClassName = "Refuser";
  RegisterClassA(&wc);
  refused =
      CreateWindowExA(0, "Refuser", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(refused, nullptr);
  // The probe was destroyed and the refused window must not linger half made, so none may be
  // counted. The class can be unregistered below for the same reason.
  EXPECT_EQ(UserLiveWindows(), 0);
  EXPECT_FALSE(UnregisterClassA("Nothing", nullptr));
  EXPECT_TRUE(UnregisterClassA("Refuser", nullptr));

  HWND p = make("P", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND a = make("A", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, p);
  make("AA", WS_CHILD, 0, 0, 5, 5, a);
  make("B", WS_CHILD, 20, 0, 10, 10, p);
  // Without WS_CHILD the window passed as parent becomes the owner: O is a top-level window that
  // goes away with P but is not one of its children.
  HWND owned = make("O", WS_POPUP, 0, 0, 10, 10, p);
  EXPECT_EQ(GetParent(owned), p);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), p);
  EXPECT_FALSE(UnregisterClassA("Recorder", nullptr));  // windows of it live
  log().clear();
  DestroyWindow(p);
  // O, being owned, is destroyed completely before P begins. Then WM_DESTROY runs downwards, P, A,
  // AA, B, while WM_NCDESTROY runs upwards, AA, A, B, P, so a parent still exists while its
  // children end.
  EXPECT_EQ(log().only({WM_DESTROY, WM_NCDESTROY}),
            (Lines{"O:WM_DESTROY", "O:WM_NCDESTROY", "P:WM_DESTROY", "A:WM_DESTROY",
                   "AA:WM_DESTROY", "B:WM_DESTROY", "AA:WM_NCDESTROY", "A:WM_NCDESTROY",
                   "B:WM_NCDESTROY", "P:WM_NCDESTROY"}));
  EXPECT_EQ(UserLiveWindows(), 0);
}

TEST_F(WindowsTest, AdjustWindowRectEqualsTheRealFrame) {
  struct Case {
    DWORD style, ex;
  } cases[] = {{WS_OVERLAPPEDWINDOW, 0},
               {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME},
               {WS_POPUP | WS_BORDER, 0},
               {WS_POPUP | WS_THICKFRAME, WS_EX_CLIENTEDGE},
               {WS_POPUP | WS_CAPTION | WS_THICKFRAME, WS_EX_TOOLWINDOW},
               {WS_POPUP, WS_EX_STATICEDGE},
               {WS_POPUP | WS_CAPTION | WS_VSCROLL | WS_HSCROLL, 0}};
  for (const Case &c : cases) {
    RECT want{0, 0, 200, 100};
    // Grows a wanted client area of 200 by 100 to the size of the whole window. A window made in
    // that size must give the same client area back, whatever frame its style draws.
    ASSERT_TRUE(AdjustWindowRectEx(&want, c.style, FALSE, c.ex));
    HWND w =
        make("W", c.style, 50, 50, want.right - want.left, want.bottom - want.top, nullptr, c.ex);
    RECT client;
    GetClientRect(w, &client);
    // AdjustWindowRectEx leaves no room for scroll bars, so they take their width and height out
    // of the client area; both are added back before comparing.
    int sb = (c.style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    int sbh = (c.style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    EXPECT_EQ(client.right + sb, 200) << std::hex << c.style;
    EXPECT_EQ(client.bottom + sbh, 100) << std::hex << c.style;
    DestroyWindow(w);
  }
  RECT r{0, 0, 100, 100};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(r.left, -4);
  // The frame reaches 4 pixels out on the left, and the caption adds another 19 at the top.
  EXPECT_EQ(r.top, -23);
}

TEST_F(WindowsTest, WindowPosRewrittenInChangingIsObeyedAndMinMaxHolds) {
  HWND w = make("W", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
  handle(w, WM_WINDOWPOSCHANGING, [](HWND h, UINT m, WPARAM wp, LPARAM lp, bool &) -> LRESULT {
    auto *pos = reinterpret_cast<WINDOWPOS *>(lp);
    // Integer division drops the remainder: 57 / 10 * 10 = 50. Without the test for a positive x,
    // a maximised window at -4 would be moved to 0, because the division rounds towards zero.
    if (!(pos->flags & SWP_NOMOVE) && pos->x > 0) pos->x = (pos->x / 10) * 10;  // a snapping grid
    // The default handling of this message asks for WM_GETMINMAXINFO on a window with a sizing
    // frame, so the minimum size depends on passing the message on.
    return DefWindowProcA(h, m, wp, lp);
  });
  handle(w, WM_GETMINMAXINFO, [](HWND, UINT, WPARAM, LPARAM lp, bool &) -> LRESULT {
    reinterpret_cast<MINMAXINFO *>(lp)->ptMinTrackSize = POINT{150, 120};
    return 0;
  });
  // Asks for 100 by 100 at 57, 33: x is snapped to 50, y stays 33, and the size is raised to the
  // minimum of 150 by 120.
  SetWindowPos(w, nullptr, 57, 33, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 33);
  EXPECT_EQ(r.right - r.left, 150);
  EXPECT_EQ(r.bottom - r.top, 120);
  // Maximised: the work area with the borders hanging over; restored: back.
  ShowWindow(w, SW_MAXIMIZE);
  GetWindowRect(w, &r);
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(r.left, work.left - 4);
  EXPECT_EQ(r.right, work.right + 4);
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_RESTORE);  // back to maximised, as it was
  EXPECT_TRUE(IsZoomed(w));
  // The first restore only undid the minimising. This one leaves the maximised state and must
  // bring back the position and width set before it.
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right - r.left, 150);
  WINDOWPLACEMENT wp{};
  EXPECT_TRUE(GetWindowPlacement(w, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
}

TEST_F(WindowsTest, ExtremeCoordinatesAreHeldToSaneNumbers) {
  // As a stored placement edited by hand might ask: nothing overflows, and
  // the window stays usable.
  constexpr LONG kLimit = 1 << 20;
  HWND w = make("W", WS_POPUP | WS_VISIBLE, INT32_MAX - 5, INT32_MIN, INT32_MAX, INT32_MAX);
  // A negative height is held at 0.
  HWND c = make("C", WS_CHILD | WS_VISIBLE, INT32_MAX, INT32_MAX, INT32_MAX, -5, w);
  pump();
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, kLimit);
  EXPECT_EQ(r.top, -kLimit);
  EXPECT_EQ(r.right - r.left, kLimit);
  GetWindowRect(c, &r);
  // The child's own offset is held to kLimit and counts from its parent, which already stands at
  // kLimit, so on the screen it lies at 2 * 1048576 = 2097152.
  EXPECT_EQ(r.left, 2 * kLimit);
  EXPECT_EQ(r.bottom - r.top, 0);
  MoveWindow(w, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, TRUE);
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  wp.flags = WPF_SETMINPOSITION;
  wp.showCmd = SW_SHOWNORMAL;
  wp.ptMinPosition = {INT32_MIN, INT32_MAX};
  wp.ptMaxPosition = {INT32_MAX, INT32_MIN};
  // The width of this rectangle would be 2^32 - 1, more than a LONG holds, so it must be limited
  // without first being computed in 32 bits.
  wp.rcNormalPosition = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  for (HWND h : {w, c}) {
    EXPECT_TRUE(SetWindowPlacement(h, &wp));
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, kLimit);
    // Runs each change of state with the extreme placement stored, for the top-level window and
    // the child alike.
    ShowWindow(h, SW_MAXIMIZE);
    ShowWindow(h, SW_MINIMIZE);
    ShowWindow(h, SW_RESTORE);
    pump();
  }
  click(5, 5);
  pump();
}

TEST_F(WindowsTest, ZOrderRunsFrontToBackWithTopmostAndOwnedWindowsInFront) {
  HWND p = make("P", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND a = make("A", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, p);
  HWND b = make("B", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, p);
  HWND c = make("C", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, p);
  // Walks the children from the front: GW_CHILD gives the foremost one and GW_HWNDNEXT the one
  // behind it, ending at null.
  auto kids = [&] {
    std::vector<HWND> out;
    for (HWND h = GetWindow(p, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
  };
  EXPECT_EQ(kids(), (std::vector<HWND>{a, b, c}));  // the last made is at the bottom
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The second argument is the window to stand behind, so a goes directly after b and the order
  // becomes b, a, c.
  SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(kids(), (std::vector<HWND>{b, a, c}));
  EXPECT_EQ(GetWindow(c, GW_HWNDFIRST), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
  HWND top = make("T", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, WS_EX_TOPMOST);
  HWND q = make("Q", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  HWND owned = make("O", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, p);
  auto tops = [] {
    std::vector<HWND> out;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
  };
  // A new window goes in front of the others of its kind, so O lies before Q and Q before P. T
  // stays ahead of them, although made earlier, because it is topmost.
  EXPECT_EQ(tops(), (std::vector<HWND>{top, owned, q, p}));
  BringWindowToTop(p);  // its owned window comes along, in front of it
  EXPECT_EQ(tops(), (std::vector<HWND>{top, owned, p, q}));
  // Topmost windows form a group of their own in front. Q enters it ahead of T and must gain the
  // style bit as well.
  SetWindowPos(q, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(tops()[0], q);
  EXPECT_TRUE(GetWindowLongA(q, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(WindowsTest, SetParentMovesWindowsBetweenTopLevelWindowsAndBack) {
  HWND frame = make("F", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND dialog = make("D", WS_POPUP | WS_VISIBLE | WS_CAPTION, 300, 300, 100, 80);
  HWND box = make("X", WS_CHILD | WS_VISIBLE, 5, 5, 40, 30, dialog);
  // SetParent returns the parent the window had before, or null when it fails.
  EXPECT_EQ(SetParent(box, frame), dialog);
  EXPECT_EQ(GetParent(box), frame);
  EXPECT_TRUE(IsChild(frame, box));
  EXPECT_FALSE(IsChild(dialog, box));
  RECT r;
  GetWindowRect(box, &r);
  // The box keeps its offset of 5, now counted from the frame at 0, 0. Under the dialog at 300 it
  // stood beyond 300 on the screen.
  EXPECT_EQ(r.left, 5);
  // Docked back out: a top-level window of its own with its own surface.
  EXPECT_EQ(SetParent(box, nullptr), frame);
  EXPECT_EQ(GetWindowLongA(box, GWL_STYLE) & WS_CHILD, 0);
  // A window cannot go under its own descendant.
  HWND inner = make("I", WS_CHILD, 0, 0, 5, 5, frame);
  // Accepting this would close the parent chain into a ring, on which a walk up to the top would
  // not end.
  EXPECT_EQ(SetParent(frame, inner), nullptr);
  DestroyWindow(box);
}

TEST_F(WindowsTest, TheDesktopWindowIsThePrimaryScreen) {
  const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  ASSERT_GT(screen.right, 0);
  // Filled with other numbers beforehand, so that a call which reports success but writes nothing
  // still fails the comparison.
  RECT window = {1, 2, 3, 4}, client = {1, 2, 3, 4};
  EXPECT_TRUE(GetWindowRect(GetDesktopWindow(), &window));
  EXPECT_TRUE(GetClientRect(GetDesktopWindow(), &client));
  EXPECT_TRUE(EqualRect(&window, &screen));
  EXPECT_TRUE(EqualRect(&client, &screen));
}

TEST_F(WindowsTest, TitlesIconsPropertiesAndExtraBytes) {
  HWND w = make("W", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  char buf[8];
  EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "W");
  SetWindowTextA(w, "A longer title");
  EXPECT_EQ(GetWindowTextLengthA(w), 14);
  // Eight bytes hold seven characters and the terminating zero; the returned count leaves the zero
  // out.
  EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 7);  // cut to the buffer
  EXPECT_STREQ(buf, "A longe");
  EXPECT_EQ(FindWindowA("Recorder", "A longer title"), w);
  HICON icon = UserStandardIcon(IDI_APPLICATION);
  // WM_SETICON answers with the icon it replaces, and there was none yet.
  EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(w, WM_GETICON, ICON_SMALL, 0)), icon);
  EXPECT_TRUE(SetPropA(w, "Thing", reinterpret_cast<HANDLE>(7)));
  // Property names are matched without regard to case, here and in the removal below, which
  // returns the value it takes out.
  EXPECT_EQ(GetPropA(w, "THING"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(RemovePropA(w, "thing"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(GetPropA(w, "Thing"), nullptr);
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 99), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 99);
  EXPECT_EQ(GetWindowLongPtrA(w, 0), 0);  // no extra bytes in this class
  UINT_PTR id = 1234;
  HWND child = make("C", WS_CHILD, 0, 0, 5, 5, w, 0, "Recorder", id);
  EXPECT_EQ(GetDlgCtrlID(child), 1234);
  EXPECT_EQ(GetDlgItem(w, 1234), child);
}

}  // namespace
