// The MDI client and the menu bar, driven by messages and injected input:
// recorded message sequences for activation, maximising, restoring, the
// next child and the Window menu; the maximised child's items in the bar;
// the bar's keyboard and mouse tracking; accelerators; and the composed
// frame against a committed golden PNG.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "support/golden.h"
#include "support/screen_pixels.h"

using namespace harness;

namespace {

using Lines = std::vector<std::string>;

enum : UINT { kNew = 1, kOpen = 2, kUndo = 3, kCopy = 4, kAbout = 9, kTile = 10 };
constexpr UINT kFirstChild = 100;

// What the test's frame and children record: "Name:WM_X detail".
Lines menuTrace;
HWND theClient = nullptr;
std::deque<std::function<void()>> steps;  // one per WM_ENTERIDLE of a menu
bool ranOut = false;

std::string title(HWND wnd) {
  char buf[64] = {};
  GetWindowTextA(wnd, buf, sizeof buf);
  return buf;
}

std::string nameOr(HWND wnd) { return wnd ? title(wnd) : std::string("0"); }

LRESULT CALLBACK kidProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto n = [wnd] { return title(wnd); };
  switch (msg) {
    case WM_NCACTIVATE:
      menuTrace.push_back(n() + ":WM_NCACTIVATE " + std::to_string(wp));
      break;
    case WM_MDIACTIVATE:
      menuTrace.push_back(n() + ":WM_MDIACTIVATE " + nameOr(reinterpret_cast<HWND>(wp)) + ">" +
                      nameOr(reinterpret_cast<HWND>(lp)));
      break;
    case WM_SIZE:
      if (wp == SIZE_MAXIMIZED) menuTrace.push_back(n() + ":maximised");
      if (wp == SIZE_MINIMIZED) menuTrace.push_back(n() + ":minimised");
      break;
    default:
      break;
  }
  return DefMDIChildProcA(wnd, msg, wp, lp);
}

LRESULT CALLBACK frameProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      menuTrace.push_back("Frame:WM_COMMAND " + std::to_string(LOWORD(wp)));
      break;
    case WM_INITMENU:
      menuTrace.push_back("Frame:WM_INITMENU");
      break;
    case WM_INITMENUPOPUP:
      menuTrace.push_back("Frame:WM_INITMENUPOPUP " + std::to_string(LOWORD(lp)) +
                      (HIWORD(lp) ? " system" : ""));
      break;
    case WM_ENTERIDLE:
      if (steps.empty()) {
        ranOut = true;
        EndMenu();
      } else {
        auto s = steps.front();
        steps.pop_front();
        s();
      }
      return 0;
    default:
      break;
  }
  return DefFrameProcA(wnd, theClient, msg, wp, lp);
}

void registerTestClasses() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = kidProc;
  wc.hCursor = UserStandardCursor(IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = "TestKid";
  RegisterClassA(&wc);
  wc.lpfnWndProc = frameProc;
  wc.style = CS_DBLCLKS;  // as the class library's frames
  wc.lpszClassName = "TestFrame";
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  RegisterClassA(&wc);
}

class MdiTest : public UserTest {
 protected:
  HWND frame = nullptr, client = nullptr;
  HMENU bar = nullptr, file = nullptr, window = nullptr;

  void SetUp() override {
    UserTest::SetUp();
    DISPLAY_CONFIG c;
    c.width = 320;
    c.height = 240;
    c.workArea = RECT{0, 0, 320, 240};
    ASSERT_TRUE(DisplayConfigure(&c));
    registerTestClasses();
    menuTrace.clear();
    steps.clear();
    ranOut = false;
    bar = CreateMenu();
    file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, kNew, "&New");
    AppendMenuA(file, MF_STRING, kOpen, "&Open");
    window = CreatePopupMenu();
    AppendMenuA(window, MF_STRING, kTile, "&Tile");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(window), "&Window");
    frame = CreateWindowExA(0, "TestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 10, 10,
                            300, 220, nullptr, bar, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    CLIENTCREATESTRUCT ccs{window, kFirstChild};
    RECT r{};
    GetClientRect(frame, &r);
    client = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                             WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, r.right, r.bottom,
                             frame, nullptr, nullptr, &ccs);
    ASSERT_NE(client, nullptr);
    theClient = client;
    ShowWindow(frame, SW_SHOW);
    pump();
  }

  void TearDown() override {
    theClient = nullptr;
    UserTest::TearDown();
  }

  HWND kid(const char *name, DWORD style = WS_VISIBLE) {
    MDICREATESTRUCTA mcs{"TestKid", name,  nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 160,
                         100,       style, 0};
    HWND h = reinterpret_cast<HWND>(
        SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    EXPECT_NE(h, nullptr);
    pump();
    return h;
  }

  HWND active(BOOL *maximised = nullptr) {
    return reinterpret_cast<HWND>(
        SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximised)));
  }

  // The Window menu's items after its own: their texts, the checked one
  // marked with "*".
  Lines listed() {
    Lines out;
    for (INT i = 1; i < GetMenuItemCount(window); ++i) {
      char buf[64] = {};
      GetMenuStringA(window, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
      UINT state = GetMenuState(window, static_cast<UINT>(i), MF_BYPOSITION);
      if (state & MF_SEPARATOR) {
        out.push_back("-");
        continue;
      }
      out.push_back(std::string(buf) + ((state & MF_CHECKED) ? "*" : "") + "=" +
                    std::to_string(GetMenuItemID(window, i)));
    }
    return out;
  }

  // Where a bar item lies: its middle on the screen. Items are laid out
  // from the left with the menu font; the tests aim at the first letters.
  POINT barPoint(int x) {
    RECT wr{};
    GetWindowRect(frame, &wr);
    LONG border = GetSystemMetrics(SM_CXFRAME);
    return POINT{wr.left + border + x, wr.top + border + GetSystemMetrics(SM_CYCAPTION) +
                                           GetSystemMetrics(SM_CYMENU) / 2};
  }
  // The bar item at the right edge, counted from the right (0: the last).
  POINT barButton(int fromRight) {
    RECT wr{};
    GetWindowRect(frame, &wr);
    LONG border = GetSystemMetrics(SM_CXFRAME), w = GetSystemMetrics(SM_CXMENUSIZE);
    POINT p = barPoint(0);
    p.x = wr.right - border - w * fromRight - w / 2;
    return p;
  }

  void runSteps(std::vector<std::function<void()>> script) {
    steps.assign(script.begin(), script.end());
    ranOut = false;
  }
  void expectScriptUsed() {
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps left";
    EXPECT_FALSE(ranOut) << "the menu was still open after the last step";
    EXPECT_EQ(GetCapture(), nullptr);
  }
};

Lines activations() {
  Lines out;
  for (const auto &l : menuTrace)
    if (l.find("ACTIVATE") != std::string::npos || l.find("imised") != std::string::npos)
      out.push_back(l);
  return out;
}

TEST_F(MdiTest, ActivationNextAndTheWindowMenu) {
  HWND a = kid("A"), b = kid("B"), c = kid("C");
  EXPECT_EQ(active(), c);
  EXPECT_EQ(GetFocus(), c);
  EXPECT_EQ(listed(), (Lines{"-", "&1 A=100", "&2 B=101", "&3 C*=102"}));
  EXPECT_EQ(GetDlgCtrlID(b), 101);

  // Both children hear of it: the old one first.
  menuTrace.clear();
  SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(activations(), (Lines{"C:WM_NCACTIVATE 0", "C:WM_MDIACTIVATE C>A", "A:WM_NCACTIVATE 1",
                                  "A:WM_MDIACTIVATE C>A"}));
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(listed(), (Lines{"-", "&1 A*=100", "&2 B=101", "&3 C=102"}));

  // The Window menu's command activates its child.
  SendMessageA(frame, WM_COMMAND, kFirstChild + 1, 0);
  EXPECT_EQ(active(), b);

  // Next: the one behind comes forward, the active one goes to the back;
  // previous: the one at the back.
  SendMessageA(client, WM_MDINEXT, 0, 0);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(GetWindow(client, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), b);
  SendMessageA(client, WM_MDINEXT, 0, 1);
  EXPECT_EQ(active(), b);

  // A press in an inactive child activates it.
  RECT cr{};
  GetWindowRect(c, &cr);
  SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  click(cr.left + 40, cr.bottom - 10);
  pump();
  EXPECT_EQ(active(), c);

  // A child that goes: the next in z-order is active, the ids close up.
  SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
  EXPECT_FALSE(IsWindow(c));
  EXPECT_EQ(active(), a);
  EXPECT_EQ(GetDlgCtrlID(b), 101);
  EXPECT_EQ(listed(), (Lines{"-", "&1 A*=100", "&2 B=101"}));
  SetWindowTextA(b, "Bee");
  EXPECT_EQ(listed(), (Lines{"-", "&1 A*=100", "&2 Bee=101"}));
  DestroyWindow(a);
  DestroyWindow(b);
  EXPECT_EQ(active(), nullptr);
  EXPECT_EQ(GetMenuItemCount(window), 1) << "the list and its separator are gone";
}

TEST_F(MdiTest, MaximisedChildLendsItsMenuAndButtonsToTheBar) {
  HWND a = kid("A"), b = kid("B");
  menuTrace.clear();
  SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
  EXPECT_EQ(activations(), (Lines{"B:maximised"}));
  BOOL maxed = FALSE;
  EXPECT_EQ(active(&maxed), b);
  EXPECT_TRUE(maxed);
  // Its client area fills the MDI client; frame and caption lie outside.
  RECT kc{}, mc{};
  GetClientRect(b, &kc);
  GetClientRect(client, &mc);
  EXPECT_EQ(kc.right, mc.right);
  EXPECT_EQ(kc.bottom, mc.bottom);
  POINT origin{0, 0};
  MapWindowPoints(b, client, &origin, 1);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  // Its system menu at position 0, its buttons at the right.
  ASSERT_EQ(GetMenuItemCount(bar), 6);
  EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(b, FALSE));
  EXPECT_EQ(GetMenuItemID(bar, 3), SC_MINIMIZE);
  EXPECT_EQ(GetMenuItemID(bar, 4), SC_RESTORE);
  EXPECT_EQ(GetMenuItemID(bar, 5), SC_CLOSE);

  // Activating the other child hands the state over: it is maximised, the
  // bar shows its menu.
  menuTrace.clear();
  SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(activations(), (Lines{"B:WM_NCACTIVATE 0", "B:WM_MDIACTIVATE B>A", "A:maximised",
                                  "A:WM_NCACTIVATE 1", "A:WM_MDIACTIVATE B>A"}));
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_FALSE(IsZoomed(b));
  EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(a, FALSE));
  EXPECT_EQ(GetMenuItemCount(bar), 6);

  // Switching the frame's menu carries the items and the list over.
  HMENU bar2 = CreateMenu(), window2 = CreatePopupMenu();
  AppendMenuA(window2, MF_STRING, kTile, "&Tile");
  AppendMenuA(bar2, MF_POPUP, reinterpret_cast<UINT_PTR>(window2), "&Window");
  HMENU old = reinterpret_cast<HMENU>(SendMessageA(
      client, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar2), reinterpret_cast<LPARAM>(window2)));
  EXPECT_EQ(old, bar);
  EXPECT_EQ(GetMenu(frame), bar2);
  EXPECT_EQ(GetMenuItemCount(bar), 2) << "the old bar is as it was";
  EXPECT_EQ(GetMenuItemCount(window), 1);
  ASSERT_EQ(GetMenuItemCount(bar2), 5);
  EXPECT_EQ(GetSubMenu(bar2, 0), GetSystemMenu(a, FALSE));
  EXPECT_EQ(GetMenuItemCount(window2), 4);
  EXPECT_EQ(GetMenuItemID(window2, 3), kFirstChild + 1);
  SendMessageA(client, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar),
               reinterpret_cast<LPARAM>(window));
  DestroyMenu(bar2);
  EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(a, FALSE));

  // The maximised child destroyed: the next one is maximised.
  menuTrace.clear();
  DestroyWindow(a);
  pump();
  EXPECT_EQ(active(&maxed), b);
  EXPECT_TRUE(maxed);
  EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(b, FALSE));

  // Restored: the bar is the frame's own again.
  SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(b), 0);
  EXPECT_FALSE(IsZoomed(b));
  EXPECT_EQ(GetMenuItemCount(bar), 2);
}

TEST_F(MdiTest, TheBarsButtonsAndTheChildsSystemMenuWork) {
  HWND a = kid("A"), b = kid("B");
  SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
  pump();
  // Restore (the middle button).
  POINT p = barButton(1);
  click(p.x, p.y);
  pump();
  EXPECT_FALSE(IsZoomed(b));
  EXPECT_EQ(GetMenuItemCount(bar), 2);

  // Minimise: a title bar at the client's bottom; the other child is active.
  SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
  pump();
  p = barButton(2);
  click(p.x, p.y);
  pump();
  EXPECT_TRUE(IsIconic(b));
  RECT ir{}, mc{};
  GetWindowRect(b, &ir);
  MapWindowPoints(nullptr, client, reinterpret_cast<POINT *>(&ir), 2);
  GetClientRect(client, &mc);
  EXPECT_EQ(ir.left, 0);
  EXPECT_EQ(ir.bottom, mc.bottom);
  EXPECT_EQ(active(), a);

  // The system menu item opens the child's menu; Next chosen by its letter.
  SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);
  pump();
  menuTrace.clear();
  runSteps({[] { text("t"); }});
  p = barPoint(GetSystemMetrics(SM_CXMENUSIZE) / 2);
  click(p.x, p.y);
  pump();
  expectScriptUsed();
  EXPECT_EQ(menuTrace[0], "Frame:WM_INITMENU");
  EXPECT_EQ(menuTrace[1], "Frame:WM_INITMENUPOPUP 0 system") << "the class library leaves it alone";
  EXPECT_NE(
      std::find(menuTrace.begin(), menuTrace.end(), "Frame:WM_COMMAND " + std::to_string(SC_NEXTWINDOW)),
      menuTrace.end());

  // As a maximised window's: no move, size or maximise.
  HMENU sys = GetSubMenu(bar, 0);
  EXPECT_EQ(sys, GetSystemMenu(active(), FALSE));
  EXPECT_TRUE(GetMenuState(sys, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED);

  // Alt+minus opens it too (the frame answers WM_MENUCHAR with the item).
  menuTrace.clear();
  runSteps({[] { key(VK_ESCAPE); }, [] { key(VK_ESCAPE); }});
  PostMessageA(frame, WM_SYSCOMMAND, SC_KEYMENU, '-');
  pump();
  expectScriptUsed();
  EXPECT_EQ(menuTrace, (Lines{"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 0 system"}));

  // Close (the last button) closes the active child.
  HWND was = active();
  p = barButton(0);
  click(p.x, p.y);
  pump();
  EXPECT_FALSE(IsWindow(was));
}

TEST_F(MdiTest, TileCascadeAndIconsArrangeTheChildren) {
  HWND a = kid("A"), b = kid("B"), c = kid("C");
  RECT mc{};
  GetClientRect(client, &mc);
  SendMessageA(client, WM_MDITILE, MDITILE_VERTICAL, 0);
  // A grid of two columns, the active child first: C above B, A beside.
  auto rectIn = [&](HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, client, reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  RECT rc = rectIn(c), ra = rectIn(a), rb = rectIn(b);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rb.left, 0);
  EXPECT_EQ(rb.bottom, mc.bottom);
  EXPECT_EQ(ra.right, mc.right);
  EXPECT_EQ(ra.top, 0);
  SendMessageA(client, WM_MDICASCADE, 0, 0);
  rc = rectIn(c), ra = rectIn(a), rb = rectIn(b);
  EXPECT_LT(ra.left, rb.left);
  EXPECT_LT(rb.left, rc.left) << "the active child ends on top, last";
  EXPECT_EQ(GetWindow(client, GW_CHILD), c);
  ShowWindow(a, SW_MINIMIZE);
  ShowWindow(b, SW_MINIMIZE);
  SendMessageA(client, WM_MDIICONARRANGE, 0, 0);
  ra = rectIn(a), rb = rectIn(b);
  // One title bar fits the row here: the second goes above the first.
  ASSERT_LT(mc.right, 2 * GetSystemMetrics(SM_CXMINIMIZED));
  EXPECT_EQ(ra.left, 0);
  EXPECT_EQ(ra.bottom, mc.bottom);
  EXPECT_EQ(rb.left, 0);
  EXPECT_EQ(rb.bottom, ra.top);
  // Tiling leaves the minimised ones their rows.
  SendMessageA(client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  rc = rectIn(c);
  EXPECT_EQ(rc.bottom, mc.bottom - 2 * GetSystemMetrics(SM_CYMINIMIZED));
}

TEST_F(MdiTest, AcceleratorsAndTheChildKeys) {
  HWND a = kid("A"), b = kid("B");
  ACCEL table[] = {{FVIRTKEY | FCONTROL, 'N', kNew}, {FVIRTKEY | FSHIFT, VK_F2, kAbout}};
  HACCEL acc = CreateAcceleratorTableA(table, 2);
  auto loop = [&] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (TranslateMDISysAccel(client, &m) || TranslateAcceleratorA(frame, acc, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  };
  menuTrace.clear();
  keyDown(VK_CONTROL);
  key('N');
  keyUp(VK_CONTROL);
  key('N');  // without Ctrl: no command
  keyDown(VK_SHIFT);
  key(VK_F2);  // not in the menu: sent as it is
  keyUp(VK_SHIFT);
  loop();
  EXPECT_EQ(menuTrace, (Lines{"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 0", "Frame:WM_COMMAND 1",
                          "Frame:WM_COMMAND 9"}));
  // A greyed item takes the key without a command.
  EnableMenuItem(bar, kNew, MF_BYCOMMAND | MF_GRAYED);
  menuTrace.clear();
  keyDown(VK_CONTROL);
  key('N');
  keyUp(VK_CONTROL);
  loop();
  EXPECT_EQ(menuTrace, (Lines{"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 0"}));

  // Ctrl+F6 the next child, Ctrl+F4 closes the active one.
  EXPECT_EQ(active(), b);
  keyDown(VK_CONTROL);
  key(VK_F6);
  keyUp(VK_CONTROL);
  loop();
  EXPECT_EQ(active(), a);
  keyDown(VK_CONTROL);
  key(VK_F4);
  keyUp(VK_CONTROL);
  loop();
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(active(), b);
  DestroyAcceleratorTable(acc);
}

TEST_F(MdiTest, BadArgumentsAndAFrameDestroyedFromAHandler) {
  HWND a = kid("A");
  EXPECT_EQ(SendMessageA(client, WM_MDICREATE, 0, 0), 0);
  SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(frame), 0);
  SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frame), 0);
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(active(), a);
  EXPECT_EQ(SendMessageA(client, WM_MDISETMENU, 0x1234, 0), 0);
  EXPECT_EQ(GetMenu(frame), bar);
  MDICREATESTRUCTA bad{"NoSuchClass", "X", nullptr, 0, 0, 10, 10, WS_VISIBLE, 0};
  EXPECT_EQ(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&bad)), 0);
  EXPECT_EQ(listed(), (Lines{"-", "&1 A*=100"}));

  // A child that takes the whole frame down when it loses activation.
  HWND b = kid("B");
  SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
  HWND f = frame;
  SetWindowTextA(b, "Doomed");
  struct Hook {
    static LRESULT CALLBACK proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
      if (msg == WM_MDIACTIVATE && reinterpret_cast<HWND>(wp) == wnd)
        DestroyWindow(GetAncestor(wnd, GA_ROOT));
      return kidProc(wnd, msg, wp, lp);
    }
  };
  SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Hook::proc));
  SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_FALSE(IsWindow(f));
}

// --- the menu bar of a plain window ---

class MenuBarTest : public MdiTest {};

Lines menuLines() {
  Lines out;
  for (const auto &l : menuTrace)
    if (l.rfind("Frame:", 0) == 0) out.push_back(l);
  return out;
}

TEST_F(MenuBarTest, KeyboardOpensMovesAndChooses) {
  HMENU edit = CreatePopupMenu();
  AppendMenuA(edit, MF_STRING, kUndo, "&Undo");
  AppendMenuA(edit, MF_STRING, kCopy, "&Copy");
  InsertMenuA(bar, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
  AppendMenuA(bar, MF_STRING, kAbout, "&About");
  DrawMenuBar(frame);
  struct Case {
    const char *what;
    std::function<void()> start;
    std::vector<std::function<void()>> script;
    Lines want;
  };
  auto keys = [](std::initializer_list<UINT> list) {
    return [vks = std::vector<UINT>(list)] {
      for (UINT vk : vks) key(vk);
    };
  };
  const Case cases[] = {
      {"F10, Right, Down, Down, Enter",
       [] { key(VK_F10); },
       {keys({VK_RIGHT}), keys({VK_DOWN}), keys({VK_DOWN}), keys({VK_RETURN})},
       {"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 1", "Frame:WM_COMMAND 4"}},
      {"Alt alone, then Escape", [] { key(VK_MENU); }, {keys({VK_ESCAPE})}, {"Frame:WM_INITMENU"}},
      {"Alt+E opens at Undo",
       [] {
         keyDown(VK_MENU);
         key('E');
         keyUp(VK_MENU);
       },
       {keys({VK_RETURN})},
       {"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 1", "Frame:WM_COMMAND 3"}},
      {"Alt+F, Left goes round to Window, Escape, Escape",
       [] {
         keyDown(VK_MENU);
         key('F');
         keyUp(VK_MENU);
       },
       {keys({VK_LEFT}), keys({VK_ESCAPE}), keys({VK_ESCAPE})},
       {"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 0", "Frame:WM_INITMENUPOPUP 2"}},
      {"F10 then a letter of a command on the bar",
       [] { key(VK_F10); },
       {[] { text("a"); }},
       {"Frame:WM_INITMENU", "Frame:WM_COMMAND 9"}},
      {"Alt+W, Right wraps past the command to File, choose New by letter",
       [] {
         keyDown(VK_MENU);
         key('W');
         keyUp(VK_MENU);
       },
       {keys({VK_RIGHT}), [] { text("n"); }},
       {"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 2", "Frame:WM_INITMENUPOPUP 0",
        "Frame:WM_COMMAND 1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    menuTrace.clear();
    runSteps(c.script);
    c.start();
    pump();
    expectScriptUsed();
    EXPECT_EQ(menuLines(), c.want);
  }
}

TEST_F(MenuBarTest, MouseOpensSwitchesAndChooses) {
  HMENU edit = CreatePopupMenu();
  AppendMenuA(edit, MF_STRING, kUndo, "&Undo");
  InsertMenuA(bar, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
  DrawMenuBar(frame);
  // "File" starts at the left; "Edit" follows it.
  const POINT onFile = barPoint(10);
  HDC dc = GetDC(nullptr);
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  HFONT font = CreateFontIndirectA(&ncm.lfMenuFont);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, "&File", -1, &r, DT_SINGLELINE | DT_CALCRECT);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  const POINT onEdit = barPoint(r.right + 12 + 10);
  menuTrace.clear();
  runSteps({[=] { move(onFile.x, onFile.y); },
            [this] {
              RECT item{};
              ASSERT_TRUE(GetMenuItemRect(frame, file, 1, &item));
              click((item.left + item.right) / 2, (item.top + item.bottom) / 2);
            }});
  click(onEdit.x, onEdit.y);
  pump();
  expectScriptUsed();
  EXPECT_EQ(menuLines(), (Lines{"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 1",
                                "Frame:WM_INITMENUPOPUP 0", "Frame:WM_COMMAND 2"}));
  // A second press on the open item closes it.
  menuTrace.clear();
  runSteps({[=] { click(onFile.x, onFile.y); }});
  click(onFile.x, onFile.y);
  pump();
  expectScriptUsed();
  EXPECT_EQ(menuLines(), (Lines{"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 0"}));
  // The title pressed again at once, where the input sees a double click,
  // once the menu closed and in the bar's keyboard state: it opens again.
  struct Again {
    const char *what;
    std::vector<std::function<void()>> script;
    Lines want;
  };
  const auto leave = [] {
    key(VK_ESCAPE);
    key(VK_ESCAPE);
  };
  const Again again[] = {
      {"Escape twice, then a press",
       {[=] {
         key(VK_ESCAPE);
         key(VK_ESCAPE);
         click(onFile.x, onFile.y);
       },
        leave},
       {"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 0", "Frame:WM_INITMENU",
        "Frame:WM_INITMENUPOPUP 0"}},
      {"Escape once, then a press",
       {[=] {
         key(VK_ESCAPE);
         click(onFile.x, onFile.y);
       },
        leave},
       {"Frame:WM_INITMENU", "Frame:WM_INITMENUPOPUP 0", "Frame:WM_INITMENUPOPUP 0"}},
  };
  for (const Again &c : again) {
    SCOPED_TRACE(c.what);
    menuTrace.clear();
    runSteps(c.script);
    click(onFile.x, onFile.y);
    pump();
    expectScriptUsed();
    EXPECT_EQ(menuLines(), c.want);
  }
}

TEST_F(MenuBarTest, TheBandFollowsTheMenu) {
  RECT withBar{};
  GetClientRect(frame, &withBar);
  RECT want{0, 0, 100, 100}, got = want;
  AdjustWindowRect(&got, WS_OVERLAPPEDWINDOW, TRUE);
  RECT noMenu = want;
  AdjustWindowRect(&noMenu, WS_OVERLAPPEDWINDOW, FALSE);
  EXPECT_EQ(noMenu.top - got.top, GetSystemMetrics(SM_CYMENU));
  RECT wr{};
  GetWindowRect(frame, &wr);
  POINT p = barPoint(5);
  EXPECT_EQ(SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTMENU);
  // A menu without items shows no bar.
  HMENU empty = CreateMenu();
  SetMenu(frame, empty);
  RECT without{};
  GetClientRect(frame, &without);
  EXPECT_EQ(without.bottom - withBar.bottom, GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(GetMenu(frame), empty);
  key(VK_F10);
  pump();  // nothing to track: returns at once
  SetMenu(frame, bar);
  DestroyMenu(empty);
  RECT back{};
  GetClientRect(frame, &back);
  EXPECT_EQ(back.bottom, withBar.bottom);
}

using support::pixelOf;

TEST_F(MdiTest, FrameWithAMaximisedChildMatchesTheGolden) {
  HWND a = kid("Series 1");
  kid("Series 2");
  SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);
  UpdateWindow(frame);
  pump();
  auto screen = display::current().compose();
  testsupport::expectGolden(screen->pixels.data(), screen->width, screen->height,
                            std::string(QY_TEST_DATA) + "/platform-user/mdi-frame.png",
                            "mdi-frame.png");
  // The bar's background, and the child's white client under it.
  POINT p = barPoint(GetSystemMetrics(SM_CXMENUSIZE) + 2);
  RECT wr{};
  GetWindowRect(frame, &wr);
  COLORREF menu = GetSysColor(COLOR_MENU);
  EXPECT_EQ(pixelOf(*screen, wr.left + 150, p.y),
            static_cast<uint32_t>(GetRValue(menu) << 16 | GetGValue(menu) << 8 | GetBValue(menu)));
  RECT cr{};
  GetClientRect(a, &cr);
  POINT mid{cr.right / 2, cr.bottom / 2};
  ClientToScreen(a, &mid);
  EXPECT_EQ(pixelOf(*screen, mid.x, mid.y), 0xFFFFFFu);
}

}  // namespace
