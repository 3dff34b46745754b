// A two-level owner-drawn popup menu operated on a real X server (Xvfb) by
// xdotool: the pointer hovers the sub-menu's entry until it opens after the
// delay, the server shows each level as drawn, and a click on the sub-menu's
// second item is the command returned. Skipped without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/display/metrics.h"
#include "platform/win/display/x11/x11.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/thread.h"
#include "platform/win/user/window.h"
#include "platform/win/user/winuser.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Drives a popup menu from inside its own modal loop. TrackPopupMenu blocks the test body, so the
// owner's timer keeps waking the loop, WM_ENTERIDLE reaches ownerProc, and that calls onIdle,
// which tries one stage per call. Pointer moves come from xdotool, a separate process, while the
// fixture's second connection reads the menu windows back for comparison with their surfaces.
constexpr UINT kFirst = 101, kSecond = 102, kInner1 = 201, kInner2 = 202;
constexpr UINT_PTR kTick = 9;  // keeps the menu's loop waking while a step waits
constexpr UINT kTickMs = 50;
constexpr auto kGiveUp = std::chrono::seconds(10);

// Set only around TrackPopupMenu: the lambda stored here captures the test's locals by reference,
// so it must be cleared before they go out of scope.
std::function<void()> onIdle;

LRESULT CALLBACK ownerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ENTERIDLE:
      if (onIdle) onIdle();
      return 0;
    case WM_TIMER:
      return 0;
    case WM_MEASUREITEM: {
      auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
      mis->itemWidth = 70;
      mis->itemHeight = 22;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto *dis = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
      FillRect(dis->hDC, &dis->rcItem,
               GetSysColorBrush((dis->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      RECT mark = dis->rcItem;
      // The bar's length tells items apart: data 1 gives 16 pixels, 10 after the inset of 3 on
      // each side; data 5 gives 40, then 34.
      mark.right = mark.left + 10 + static_cast<LONG>(dis->itemData) * 6;
      InflateRect(&mark, -3, -5);
      FillRect(dis->hDC, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
      return TRUE;
    }
    default:
      return DefWindowProcA(wnd, msg, wp, lp);
  }
}

int run(const std::string &cmd) { return std::system(cmd.c_str()); }

class X11Menu : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    if (getenv("DISPLAY") && display::startX11(&why)) started_ = true;
    if (started_) other_ = XOpenDisplay(nullptr);
  }
  static void TearDownTestSuite() {
    if (other_) XCloseDisplay(other_);
    other_ = nullptr;
    // Installing the headless presenter replaces the X11 one, so whatever runs next in this
    // process does not draw to the server.
    if (started_) display::install(display::makeHeadless(DISPLAY_CONFIG{}));
    started_ = false;
  }
  void SetUp() override {
    if (!started_ || !other_) GTEST_SKIP() << "no X display (run under xvfb-run)";
    if (run("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool missing";
    // A class name can be registered only once per process, so the flag outlives the fixture
    // object; a failed registration leaves it false and the next SetUp tries again.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = ownerProc;
      wc.lpszClassName = "X11MenuOwner";
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.hCursor = UserStandardCursor(IDC_ARROW);
      registered = RegisterClassA(&wc) != 0;
    }
  }

  // Every level's pixels as the server holds them equal its surface.
  void expectServerShows(HWND level) {
    user::WindowPtr p = user::get(level);
    ASSERT_TRUE(p && p->surface);
    // The server handles each connection separately, so the presenter's drawing has to be through
    // before the second connection asks for the picture.
    display::x11()->sync();
    XSync(other_, False);
    unsigned long xid = display::x11()->xWindow(p->presented);
    const int w = p->surface->width(), h = p->surface->height();
    XImage *img = XGetImage(other_, xid, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    ASSERT_TRUE(img);
    const bool d16 = DefaultDepth(other_, DefaultScreen(other_)) == 16;
    int differing = 0;
    for (int y = 0; y < h; ++y) {
      const auto *row = reinterpret_cast<const uint32_t *>(p->surface->row(y));
      for (int x = 0; x < w; ++x) {
        auto server = static_cast<uint32_t>(XGetPixel(img, x, y));
        uint32_t mine = row[x] & 0xFFFFFF;
        // Packs 8-8-8 into the server's 5-6-5 by dropping low bits: 0xC81E28 gives red 25, green
        // 7, blue 5, hence 0xC8E5.
        if (d16)
          mine = ((mine >> 19 & 0x1F) << 11) | ((mine >> 10 & 0x3F) << 5) | (mine >> 3 & 0x1F);
        else
          server &= 0xFFFFFF;
        // Adds 0 or 1 per pixel, so a bad level reports one failure instead of thousands.
        differing += server != mine;
      }
    }
    XDestroyImage(img);
    EXPECT_EQ(differing, 0) << "pixels of a level differ on the server";
  }

  static bool started_;
  static Display *other_;
};

bool X11Menu::started_ = false;
Display *X11Menu::other_ = nullptr;

TEST_F(X11Menu, TwoLevelOwnerDrawnPopupOperatedByThePointer) {
  HWND owner = CreateWindowExA(0, "X11MenuOwner", "Menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 50,
                               320, 240, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  UpdateWindow(owner);
  SetActiveWindow(owner);
  HMENU menu = CreatePopupMenu(), sub = CreatePopupMenu();
  // With MF_OWNERDRAW the text argument is passed on as itemData, never read as a string;
  // ownerProc turns it into the bar length.
  auto data = [](ULONG_PTR v) { return reinterpret_cast<LPCSTR>(v); };
  AppendMenuA(sub, MF_OWNERDRAW, kInner1, data(1));
  AppendMenuA(sub, MF_OWNERDRAW, kInner2, data(2));
  AppendMenuA(menu, MF_OWNERDRAW, kFirst, data(3));
  AppendMenuA(menu, MF_OWNERDRAW, kSecond, data(4));
  // With MF_POPUP the id argument carries the sub-menu's handle, which also makes the parent menu
  // its owner.
  AppendMenuA(menu, MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), data(5));

  // The steps, chosen by what is open: hover the entry until the sub-menu
  // opens, hover its second item, look at the server, click.
  enum class Stage { Hover, WaitOpen, HoverInner, Click, Clicked } stage = Stage::Hover;
  auto deadline = std::chrono::steady_clock::now() + kGiveUp;
  auto moveTo = [](HMENU m, UINT item, const char *then) {
    RECT r{};
    // Fails while the menu is not open; the stage then stays as it is and the next idle call tries
    // again.
    if (!GetMenuItemRect(nullptr, m, item, &r)) return false;
    char cmd[128];
    std::snprintf(cmd, sizeof cmd, "xdotool mousemove %d %d %s",
                  static_cast<int>((r.left + r.right) / 2),
                  static_cast<int>((r.top + r.bottom) / 2), then);
    return run(cmd) == 0;
  };
  SetTimer(owner, kTick, kTickMs, nullptr);
  onIdle = [&] {
    RECT r;
    // One deadline covers the whole sequence. Ending the menu lets TrackPopupMenu return, so a
    // stuck stage fails the test instead of hanging it.
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "gave up at stage " << static_cast<int>(stage);
      EndMenu();
      return;
    }
    switch (stage) {
      case Stage::Hover:
        // Items are addressed by zero-based position: 2 is the third entry, the one holding the
        // sub-menu.
        if (moveTo(menu, 2, "")) stage = Stage::WaitOpen;
        break;
      case Stage::WaitOpen:
        if (GetMenuItemRect(nullptr, sub, 1, &r)) stage = Stage::HoverInner;
        break;
      case Stage::HoverInner:
        if (moveTo(sub, 1, "")) stage = Stage::Click;
        break;
      case Stage::Click: {
        // Both levels as the server shows them, then the click.
        std::vector<HWND> levels;
        // The callback must convert to a plain function pointer, so it captures nothing and
        // receives the vector through the LPARAM. "#32768" is the window class of menus.
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND h, LPARAM p) {
              char cls[16] = {};
              GetClassNameA(h, cls, sizeof cls);
              if (std::string(cls) == "#32768")
                reinterpret_cast<std::vector<HWND> *>(p)->push_back(h);
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&levels));
        EXPECT_EQ(levels.size(), 2u);
        for (HWND l : levels) expectServerShows(l);
        // The click comes after the comparison because it closes both levels.
        if (moveTo(sub, 1, "click 1")) stage = Stage::Clicked;
        break;
      }
      case Stage::Clicked:
        break;
    }
  };
  // TPM_RETURNCMD makes the chosen id the return value instead of a WM_COMMAND to the owner.
  UINT got = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 80, 90, 0, owner, nullptr));
  onIdle = nullptr;
  KillTimer(owner, kTick);
  EXPECT_EQ(got, kInner2);
  EXPECT_EQ(GetCapture(), nullptr);
  // Destroys the attached sub-menu too, so sub needs no call of its own.
  DestroyMenu(menu);
  DestroyWindow(owner);
}

}  // namespace
