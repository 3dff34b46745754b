// The X11 presenter on a real X server (Xvfb): pictures read back from a
// second connection and from an xwd screenshot, input typed by xdotool,
// window kinds as other clients see them. The suites skip without a
// display; CTest runs them under xvfb-run at depth 24 and at depth 16.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/display/metrics.h"
#include "platform/win/display/png.h"
#include "platform/win/display/x11/x11.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/thread.h"
#include "platform/win/user/window.h"
#include "platform/win/user/winuser.h"
#include "data/platform-dialog/dialog_ids.h"
#include "platform-x11/x11_suite.h"
#include "platform/win/controls/commctrl.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others declare.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

constexpr LPARAM kContextBit = 1 << 29, kPreviousBit = 1 << 30;
constexpr int kWaitMs = 5000;

// A 16-bit display keeps 5-6-5 of each pixel; read back, the bits are
// repeated into the low ones.
uint32_t expand565(uint32_t p) {
  uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}
uint32_t reduce565(uint32_t p) {
  return ((p >> 19 & 0x1F) << 11) | ((p >> 10 & 0x3F) << 5) | (p >> 3 & 0x1F);
}

std::vector<MSG> &messages() {
  static std::vector<MSG> m;
  return m;
}

// The frame's picture: a gradient DIB section over the client area.
constexpr int kDibWidth = 120, kDibHeight = 90;

void paintDib(HDC dc) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = kDibWidth;
  bi.bmiHeader.biHeight = -kDibHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib);
  auto *px = static_cast<uint32_t *>(bits);
  for (int y = 0; y < kDibHeight; ++y)
    for (int x = 0; x < kDibWidth; ++x)
      px[y * kDibWidth + x] =
          static_cast<uint32_t>((x * 2) << 16 | (y * 2) << 8 | ((x + y) & 0xFF));
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(dc, 5, 5, kDibWidth, kDibHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
}

LRESULT CALLBACK recordProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_SYSCOMMAND:
      messages().push_back(MSG{wnd, msg, wp, lp, 0, {}});
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      if (GetParent(wnd)) {
        RECT r;
        GetClientRect(wnd, &r);
        HBRUSH b = CreateSolidBrush(RGB(200, 30, 40));
        FillRect(dc, &r, b);
        DeleteObject(b);
      } else {
        paintDib(dc);
      }
      EndPaint(wnd, &ps);
      return 0;
    }
    default:
      break;
  }
  // Alt+Enter and F10 would open the system menu: nothing here wants that.
  if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR) return 0;
  return DefWindowProcA(wnd, msg, wp, lp);
}

void registerClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = recordProc;
  wc.lpszClassName = "X11Test";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.hCursor = UserStandardCursor(IDC_ARROW);
  ASSERT_TRUE(RegisterClassA(&wc));
}

// Runs messages until `done` holds or the wait runs out.
bool pumpUntil(const std::function<bool()> &done, int ms = kWaitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void pumpFor(int ms) {
  pumpUntil([] { return false; }, ms);
}

int run(const std::string &cmd) { return std::system(cmd.c_str()); }

std::vector<MSG> keyMessages() {
  std::vector<MSG> out;
  for (const MSG &m : messages())
    if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
        m.message == WM_SYSKEYUP || m.message == WM_CHAR || m.message == WM_SYSCHAR)
      out.push_back(m);
  return out;
}

LRESULT CALLBACK menuOwnerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

class X11Screen : public X11Suite {
 protected:
  void SetUp() override {
    if (!onServer() && !unreached().empty()) FAIL() << "the X display: " << unreached();
    if (!onServer()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    registerClass();
    messages().clear();
    display::x11()->setSharedMemory(true);
  }
  void TearDown() override {
    for (HWND w : made_)
      if (IsWindow(w)) DestroyWindow(w);
    made_.clear();
    pumpFor(20);
  }

  HWND make(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, DWORD ex = 0) {
    HWND w = CreateWindowExA(ex, "X11Test", "Fenêtre", style, x, y, cx, cy, parent, nullptr,
                             nullptr, nullptr);
    EXPECT_TRUE(w);
    if (!parent || (style & WS_CHILD) == 0) made_.push_back(w);
    return w;
  }

  // A frame with a painted DIB section and a child window, shown and active.
  HWND frameWithChild(HWND *child = nullptr, int x = 40, int y = 50) {
    HWND f = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 320, 240);
    HWND c = make(WS_CHILD | WS_VISIBLE, 150, 100, 80, 60, f);
    if (child) *child = c;
    UpdateWindow(f);
    SetActiveWindow(f);
    settle();
    return f;
  }

  static unsigned long xOf(HWND w) {
    user::WindowPtr p = user::get(w);
    return p ? display::x11()->xWindow(p->presented) : 0;
  }

  // Lets the server and the reader catch up.
  void settle() {
    display::x11()->sync();
    XSync(other_, False);
    pumpFor(60);
  }

  static bool depth16() { return DefaultDepth(other_, DefaultScreen(other_)) == 16; }

  // The top-level surface's pixels as the display shows them.
  static std::vector<uint32_t> surfacePixels(HWND w, int *width, int *height) {
    user::WindowPtr p = user::get(w);
    std::vector<uint32_t> out;
    *width = p->surface->width();
    *height = p->surface->height();
    for (int y = 0; y < *height; ++y) {
      const auto *row = reinterpret_cast<const uint32_t *>(p->surface->row(y));
      for (int x = 0; x < *width; ++x)
        out.push_back(depth16() ? expand565(reduce565(row[x])) : row[x] & 0xFFFFFF);
    }
    return out;
  }

  // What the server holds in the window, read by another client.
  std::vector<uint32_t> serverPixels(unsigned long xid, int width, int height) {
    std::vector<uint32_t> out;
    XImage *img = XGetImage(other_, xid, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    EXPECT_TRUE(img);
    if (!img) return out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        auto p = static_cast<uint32_t>(XGetPixel(img, x, y));
        out.push_back(depth16() ? expand565(p) : p & 0xFFFFFF);
      }
    XDestroyImage(img);
    return out;
  }

  // A shown, active window of the menu-owner class (registered once).
  HWND menuOwner(const char *title, HMENU bar) {
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, "X11MenuOwner", &wc)) {
      wc.lpfnWndProc = menuOwnerProc;
      wc.lpszClassName = "X11MenuOwner";
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.hCursor = UserStandardCursor(IDC_ARROW);
      if (!RegisterClassA(&wc)) return nullptr;
    }
    HWND owner = CreateWindowExA(0, "X11MenuOwner", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 50,
                                 320, 240, nullptr, bar, nullptr, nullptr);
    if (!owner) return nullptr;
    made_.push_back(owner);
    UpdateWindow(owner);
    SetActiveWindow(owner);
    settle();
    return owner;
  }

  std::vector<HWND> made_;
};

TEST_F(X11Screen, ReportsItselfAndTheScreen) {
  EXPECT_STREQ(display::presenterName(), "x11");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), DisplayWidth(other_, DefaultScreen(other_)));
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), DisplayHeight(other_, DefaultScreen(other_)));
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  // No window manager publishes a work area on Xvfb: the whole root.
  EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(work.bottom, GetSystemMetrics(SM_CYSCREEN));
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), depth16() ? 16 : 32);
  ReleaseDC(nullptr, dc);
}

TEST_F(X11Screen, ServerHoldsTheSurfaceWithAndWithoutSharedMemory) {
  for (bool shm : {true, false}) {
    SCOPED_TRACE(shm ? "MIT-SHM" : "XPutImage");
    display::x11()->setSharedMemory(shm);
    HWND f = frameWithChild();
    InvalidateRect(f, nullptr, TRUE);
    UpdateWindow(f);
    settle();
    int w = 0, h = 0;
    std::vector<uint32_t> want = surfacePixels(f, &w, &h);
    // The child's red and the DIB's gradient are both there.
    RECT cr;
    GetWindowRect(GetWindow(f, GW_CHILD), &cr);
    RECT fr;
    GetWindowRect(f, &fr);
    uint32_t red = depth16() ? expand565(reduce565(0xC81E28u)) : 0xC81E28u;
    EXPECT_EQ(want[static_cast<size_t>(cr.top - fr.top + 3) * w + (cr.left - fr.left + 3)], red);
    EXPECT_EQ(serverPixels(xOf(f), w, h), want);
    DestroyWindow(f);
    made_.clear();
  }
}

// Presents held back while a frame and its child paint reach the server by
// the time UpdateWindow returns, without any message taken.
TEST_F(X11Screen, UpdateWindowShowsTheFrameAndItsChildOnReturn) {
  HWND child = nullptr;
  HWND f = frameWithChild(&child);
  HDC dc = GetWindowDC(f);
  RECT whole{0, 0, 320, 240};
  FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(f, dc);  // the server shows black
  RedrawWindow(f, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  UpdateWindow(f);
  int w = 0, h = 0;
  std::vector<uint32_t> want = surfacePixels(f, &w, &h);
  RECT cr, fr;
  GetWindowRect(child, &cr);
  GetWindowRect(f, &fr);
  uint32_t red = depth16() ? expand565(reduce565(0xC81E28u)) : 0xC81E28u;
  EXPECT_EQ(want[static_cast<size_t>(cr.top - fr.top + 3) * w + (cr.left - fr.left + 3)], red);
  EXPECT_EQ(serverPixels(xOf(f), w, h), want);
}

TEST_F(X11Screen, TheScreenDeviceContextReadsWhatTheServerShows) {
  for (bool shm : {true, false}) {
    SCOPED_TRACE(shm ? "MIT-SHM" : "XGetImage");
    display::x11()->setSharedMemory(shm);
    HWND f = frameWithChild();
    InvalidateRect(f, nullptr, TRUE);
    UpdateWindow(f);
    settle();
    int w = 0, h = 0;
    std::vector<uint32_t> want = surfacePixels(f, &w, &h);
    RECT fr;
    GetWindowRect(f, &fr);
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(screen);
    // Every pixel of the window read back through the screen's device context.
    std::vector<uint32_t> got;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        COLORREF c = GetPixel(screen, fr.left + x, fr.top + y);
        got.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
      }
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(got, want);
    DestroyWindow(f);
    made_.clear();
  }
}

// A window taller than the shared strip goes to the server in bands: whole
// and in a part that starts off the window's corner and crosses a band.
TEST_F(X11Screen, LargeWindowReachesTheServerWholeAndInParts) {
  constexpr int kWidth = 1100, kHeight = 900;
  auto paint = [](HWND w, const RECT &r, uint32_t seed) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = r.right - r.left;
    bi.bmiHeader.biHeight = -(r.bottom - r.top);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> px(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top));
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        px[static_cast<size_t>(y - r.top) * (r.right - r.left) + (x - r.left)] =
            static_cast<uint32_t>((x * 7 + seed) & 0xFF) << 16 |
            static_cast<uint32_t>((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF);
    HDC dc = GetDC(w);
    SetDIBitsToDevice(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, 0,
                      r.bottom - r.top, px.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(w, dc);
  };
  for (bool shm : {true, false}) {
    SCOPED_TRACE(shm ? "MIT-SHM" : "XPutImage");
    display::x11()->setSharedMemory(shm);
    HWND f = make(WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight);
    UpdateWindow(f);
    settle();
    paint(f, RECT{0, 0, kWidth, kHeight}, 0);
    settle();
    int w = 0, h = 0;
    std::vector<uint32_t> want = surfacePixels(f, &w, &h);
    ASSERT_EQ(w, kWidth);
    EXPECT_EQ(serverPixels(xOf(f), w, h), want);
    paint(f, RECT{37, 101, 1033, 877}, 91);
    settle();
    want = surfacePixels(f, &w, &h);
    EXPECT_NE(want[static_cast<size_t>(101) * w + 37], want[0]);
    EXPECT_EQ(serverPixels(xOf(f), w, h), want);
    DestroyWindow(f);
    made_.clear();
  }
}

TEST_F(X11Screen, SurfaceResizedInItsMemoryAndExposuresWithoutPixelsReachTheServer) {
  HWND f = make(WS_POPUP | WS_VISIBLE, 30, 40, 300, 200);
  UpdateWindow(f);
  HDC dc = GetDC(f);
  for (int y = 0; y < 200; y += 10)
    for (int x = 0; x < 300; x += 10) {
      RECT r{x, y, x + 10, y + 10};
      HBRUSH b = CreateSolidBrush(RGB(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
  ReleaseDC(f, dc);
  settle();
  int w = 0, h = 0;
  const std::vector<uint32_t> before = surfacePixels(f, &w, &h);
  user::WindowPtr p = user::get(f);
  const uint8_t *memory = p->surface->bits();
  // A few pixels smaller, nothing redrawn: the same memory keeps the pixels.
  SetWindowPos(f, nullptr, 0, 0, 292, 194,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  settle();
  std::vector<uint32_t> want = surfacePixels(f, &w, &h);
  ASSERT_EQ(w, 292);
  ASSERT_EQ(h, 194);
  EXPECT_EQ(p->surface->bits(), memory);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(want[static_cast<size_t>(y) * w + x], before[static_cast<size_t>(y) * 300 + x])
          << x << "," << y;
  EXPECT_EQ(serverPixels(xOf(f), w, h), want);
  // Another client blackens the window and asks it to be drawn again while
  // the presenter holds no pixels for it (a surface being resized): the
  // pixels go out when the surface comes back.
  const display::WindowId id = p->presented;
  display::x11()->setSurface(id, display::SurfaceView{});
  GC gc = XCreateGC(other_, xOf(f), 0, nullptr);
  XSetForeground(other_, gc, BlackPixel(other_, DefaultScreen(other_)));
  XFillRectangle(other_, xOf(f), gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(other_, gc);
  XClearArea(other_, xOf(f), 0, 0, 0, 0, True);
  settle();
  display::SurfaceView v;
  v.pixels = reinterpret_cast<const uint32_t *>(p->surface->bits());
  v.width = p->surface->width();
  v.height = p->surface->height();
  v.stride = static_cast<size_t>(p->surface->stride());
  display::x11()->setSurface(id, v);
  settle();
  EXPECT_EQ(serverPixels(xOf(f), w, h), want);
}

TEST_F(X11Screen, WholeWindowDrawingAroundChildrenReachesTheServer) {
  // A frame whose children cover most of it: its window device context
  // draws only around them, and what it could draw is what goes out.
  HWND child = nullptr;
  HWND f = frameWithChild(&child);
  HWND low = make(WS_CHILD | WS_VISIBLE, 10, 150, 60, 40, f);
  SetWindowLongPtrA(f, GWL_STYLE, GetWindowLongPtrA(f, GWL_STYLE) | WS_CLIPCHILDREN);
  UpdateWindow(f);
  settle();
  for (COLORREF c : {RGB(200, 30, 60), RGB(10, 220, 90)}) {
    HDC dc = GetWindowDC(f);
    RECT all{0, 0, 320, 240};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &all, b);
    DeleteObject(b);
    ReleaseDC(f, dc);
    HDC lowDc = GetDC(low);
    RECT part{5, 5, 30, 20};
    FillRect(lowDc, &part, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(low, lowDc);
    settle();
    int w = 0, h = 0;
    const std::vector<uint32_t> want = surfacePixels(f, &w, &h);
    EXPECT_EQ(serverPixels(xOf(f), w, h), want);
  }
}

TEST_F(X11Screen, XwdScreenshotDecodedByPillowEqualsTheSurface) {
  if (run("command -v xwd >/dev/null && /usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "xwd or Pillow missing (scripts/setup.sh installs them)";
  HWND f = frameWithChild();
  int w = 0, h = 0;
  std::vector<uint32_t> px = surfacePixels(f, &w, &h);
  std::string dir = testing::TempDir();
  std::string png = dir + "x11_surface.png";
  ASSERT_TRUE(PngWriteBgra(png.c_str(), reinterpret_cast<const uint8_t *>(px.data()), w, h,
                           static_cast<size_t>(w) * 4));
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd,
                "xwd -silent -id %lu | /usr/bin/python3 %s/tests/platform-x11/xwd_equals.py %s",
                xOf(f), QY_SOURCE_DIR, png.c_str());
  EXPECT_EQ(run(cmd), 0) << cmd;
}

TEST_F(X11Screen, ClicksAndWheelArriveWithClientCoordinates) {
  HWND child = nullptr;
  HWND f = frameWithChild(&child);
  POINT origin{0, 0};
  ClientToScreen(child, &origin);
  char cmd[256];
  std::snprintf(cmd, sizeof cmd, "xdotool mousemove %d %d click 1 click 3 click 4 click 5",
                origin.x + 7, origin.y + 11);
  ASSERT_EQ(run(cmd), 0);
  auto count = [](UINT kind) {
    int n = 0;
    for (const MSG &m : messages()) n += m.message == kind;
    return n;
  };
  // The wheel goes to the window under the pointer, which passes it up to
  // its parent: two notches, each seen by the child and the frame.
  ASSERT_TRUE(pumpUntil([&] { return count(WM_MOUSEWHEEL) == 4; }));
  std::vector<MSG> clicks;
  for (const MSG &m : messages())
    if (m.message != WM_MOUSEWHEEL) clicks.push_back(m);
  ASSERT_EQ(clicks.size(), 4u);
  const UINT want[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(clicks[i].message, want[i]);
    EXPECT_EQ(clicks[i].hwnd, child);
    EXPECT_EQ(GET_X_LPARAM(clicks[i].lParam), 7);
    EXPECT_EQ(GET_Y_LPARAM(clicks[i].lParam), 11);
  }
  EXPECT_EQ(clicks[0].wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
  std::vector<int> deltas;
  for (const MSG &m : messages())
    if (m.message == WM_MOUSEWHEEL && m.hwnd == child) {
      deltas.push_back(GET_WHEEL_DELTA_WPARAM(m.wParam));
      EXPECT_EQ(GET_X_LPARAM(m.lParam), origin.x + 7);  // screen coordinates
    }
  EXPECT_EQ(count(WM_MOUSEWHEEL), 4);
  (void)f;
  EXPECT_EQ(deltas, (std::vector<int>{120, -120}));
}

TEST_F(X11Screen, KeysArriveAsVirtualKeysAndCharacters) {
  HWND f = frameWithChild();
  struct Case {
    const char *keys;  // xdotool key arguments
    std::vector<std::pair<UINT, WPARAM>> want;
    LPARAM bitsOnFirst = 0;  // lParam bits the first message carries
  };
  const Case cases[] = {
      {"a", {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
      // xdotool lets go of the modifiers first.
      {"shift+1",
       {{WM_KEYDOWN, VK_SHIFT},
        {WM_KEYDOWN, '1'},
        {WM_CHAR, '!'},
        {WM_KEYUP, VK_SHIFT},
        {WM_KEYUP, '1'}}},
      {"F10", {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}},
      {"alt+Return",
       {{WM_SYSKEYDOWN, VK_MENU},
        {WM_SYSKEYDOWN, VK_RETURN},
        {WM_SYSCHAR, '\r'},
        {WM_SYSKEYUP, VK_MENU},
        {WM_KEYUP, VK_RETURN}},
       kContextBit},
      {"KP_Add", {{WM_KEYDOWN, VK_ADD}, {WM_CHAR, '+'}, {WM_KEYUP, VK_ADD}}},
      {"Escape Tab BackSpace",
       {{WM_KEYDOWN, VK_ESCAPE},
        {WM_CHAR, 27},
        {WM_KEYUP, VK_ESCAPE},
        {WM_KEYDOWN, VK_TAB},
        {WM_CHAR, '\t'},
        {WM_KEYUP, VK_TAB},
        {WM_KEYDOWN, VK_BACK},
        {WM_CHAR, 8},
        {WM_KEYUP, VK_BACK}}},
      {"Left Next F1 semicolon",
       {{WM_KEYDOWN, VK_LEFT},
        {WM_KEYUP, VK_LEFT},
        {WM_KEYDOWN, VK_NEXT},
        {WM_KEYUP, VK_NEXT},
        {WM_KEYDOWN, VK_F1},
        {WM_KEYUP, VK_F1},
        {WM_KEYDOWN, VK_OEM_1},
        {WM_CHAR, ';'},
        {WM_KEYUP, VK_OEM_1}}},
      // An accented letter: its UTF-8 bytes, one WM_CHAR each.
      {"eacute", {{WM_CHAR, 0xC3}, {WM_CHAR, 0xA9}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    messages().clear();
    ASSERT_EQ(run(std::string("xdotool key --delay 20 ") + c.keys), 0);
    ASSERT_TRUE(pumpUntil([&] { return keyMessages().size() >= c.want.size(); }));
    pumpFor(50);
    std::vector<MSG> got = keyMessages();
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const MSG &m : got) {
      seen.emplace_back(m.message, m.wParam);
      EXPECT_EQ(m.hwnd, f);
    }
    EXPECT_EQ(seen, c.want);
    if (got.size() > 1 && c.bitsOnFirst) {
      EXPECT_EQ(got[1].lParam & c.bitsOnFirst, c.bitsOnFirst);
    }
  }
}

TEST_F(X11Screen, HeldKeyRepeatsWithThePreviousStateBit) {
  frameWithChild();
  // Held until the program has seen the server repeat it, however slowly
  // a loaded machine runs the server's repeat timer.
  ASSERT_EQ(run("xdotool keydown b"), 0);
  const bool repeated = pumpUntil([] {
    int downs = 0;
    for (const MSG &m : keyMessages()) downs += m.message == WM_KEYDOWN;
    return downs >= 2;
  });
  ASSERT_EQ(run("xdotool keyup b"), 0);
  ASSERT_TRUE(pumpUntil([] {
    for (const MSG &m : messages())
      if (m.message == WM_KEYUP) return true;
    return false;
  }));
  std::vector<MSG> downs;
  int ups = 0;
  for (const MSG &m : keyMessages()) {
    if (m.message == WM_KEYDOWN) downs.push_back(m);
    if (m.message == WM_KEYUP) ++ups;
  }
  // One release only: no release and press pairs while the key is held.
  EXPECT_EQ(ups, 1);
  ASSERT_TRUE(repeated) << "the server did not repeat the held key";
  ASSERT_GE(downs.size(), 2u);
  EXPECT_EQ(downs[0].lParam & kPreviousBit, 0);
  for (size_t i = 1; i < downs.size(); ++i) EXPECT_EQ(downs[i].lParam & kPreviousBit, kPreviousBit);
}

TEST_F(X11Screen, LockTogglesFollowTheKeyboardsIndicators) {
  frameWithChild();
  auto capsOn = [] { return (GetKeyState(VK_CAPITAL) & 1) != 0; };
  const bool before = capsOn();
  // Caps Lock pressed while no window has the keyboard: no key event reaches
  // us, only the server's indicator changes.
  XSetInputFocus(other_, None, RevertToNone, CurrentTime);
  XSync(other_, False);
  pumpFor(60);
  EXPECT_TRUE(keyMessages().empty());
  ASSERT_EQ(run("xdotool key Caps_Lock"), 0);
  EXPECT_TRUE(pumpUntil([&] { return capsOn() != before; }));
  EXPECT_TRUE(keyMessages().empty());
  // Back as it was, for the tests that follow.
  ASSERT_EQ(run("xdotool key Caps_Lock"), 0);
  EXPECT_TRUE(pumpUntil([&] { return capsOn() == before; }));
}

TEST_F(X11Screen, PopupsAndOwnedDialogsAsOtherClientsSeeThem) {
  HWND f = frameWithChild();
  HWND popup = make(WS_POPUP | WS_BORDER | WS_VISIBLE, 60, 70, 100, 80, f, WS_EX_TOOLWINDOW);
  HWND dlg = make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 80, 90, 200, 150, f);
  SetWindowTextA(dlg, "Réglages");
  settle();
  unsigned long xf = xOf(f), xp = xOf(popup), xd = xOf(dlg);
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(other_, xp, &a));
  EXPECT_TRUE(a.override_redirect);
  ASSERT_TRUE(XGetWindowAttributes(other_, xd, &a));
  EXPECT_FALSE(a.override_redirect);
  // Stacking, bottom to top: the popup above its owner.
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(other_, DefaultRootWindow(other_), &root, &parent, &kids, &n));
  int posFrame = -1, posPopup = -1;
  for (unsigned i = 0; i < n; ++i) {
    if (kids[i] == xf) posFrame = static_cast<int>(i);
    if (kids[i] == xp) posPopup = static_cast<int>(i);
  }
  XFree(kids);
  EXPECT_GT(posPopup, posFrame);
  EXPECT_GE(posFrame, 0);
  // xprop: the dialog is transient for the frame, undecorated, titled in UTF-8.
  char cmd[256];
  std::snprintf(cmd, sizeof cmd, "xprop -id %lu WM_TRANSIENT_FOR | grep -q 'window id # 0x%lx'", xd,
                xf);
  EXPECT_EQ(run(cmd), 0) << cmd;
  std::snprintf(cmd, sizeof cmd, "xprop -id %lu _MOTIF_WM_HINTS | grep -q '= 0x2, 0x0, 0x0'", xd);
  EXPECT_EQ(run(cmd), 0) << cmd;
  std::snprintf(cmd, sizeof cmd, "xprop -id %lu _NET_WM_NAME | grep -q 'Réglages'", xd);
  EXPECT_EQ(run(cmd), 0) << cmd;
  // The kind a desktop reads: an owned window that is no box (the study
  // list) says none, so a manager takes it as its owner's and keeps it in
  // the owner's layer (a full-screen owner under metacity); a box is a
  // dialog, a wait box a utility window.
  HWND box = make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 110, 200, 150, f,
                  WS_EX_DLGMODALFRAME);
  HWND wait = make(WS_POPUP | WS_BORDER | WS_VISIBLE, 120, 130, 200, 60, f, WS_EX_NOACTIVATE);
  settle();
  const struct {
    HWND window;
    const char *kind;
  } kinds[] = {{dlg, "not found"},
               {box, "= _NET_WM_WINDOW_TYPE_DIALOG$"},
               {wait, "= _NET_WM_WINDOW_TYPE_UTILITY$"}};
  for (const auto &row : kinds) {
    std::snprintf(cmd, sizeof cmd, "xprop -id %lu _NET_WM_WINDOW_TYPE | grep -q '%s'",
                  xOf(row.window), row.kind);
    EXPECT_EQ(run(cmd), 0) << cmd;
  }
}

TEST_F(X11Screen, ConfigureFromOutsideUpdatesTheRectangles) {
  HWND f = frameWithChild();
  RECT before;
  GetClientRect(f, &before);
  XMoveResizeWindow(other_, xOf(f), 200, 150, 420, 330);
  XSync(other_, False);
  ASSERT_TRUE(pumpUntil([&] {
    RECT r;
    GetWindowRect(f, &r);
    return r.left == 200 && r.top == 150 && r.right == 620 && r.bottom == 480;
  }));
  RECT after;
  GetClientRect(f, &after);
  EXPECT_EQ(after.right - before.right, 100);
  EXPECT_EQ(after.bottom - before.bottom, 90);
  // The surface follows, and the server shows it.
  settle();
  int w = 0, h = 0;
  std::vector<uint32_t> want = surfacePixels(f, &w, &h);
  EXPECT_EQ(w, 420);
  EXPECT_EQ(serverPixels(xOf(f), w, h), want);
}

// What the program draws under a menu while it is open reaches the window's
// surface, and the server shows it once the menu is gone.
TEST_F(X11Screen, WhatIsDrawnUnderAMenuShowsWhenItCloses) {
  HWND f = frameWithChild();
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, "X11SavesBits", &wc)) {
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "X11SavesBits";
    ASSERT_TRUE(RegisterClassA(&wc));
  }
  POINT at{10, 10};
  ClientToScreen(f, &at);
  HWND menu = CreateWindowExA(WS_EX_TOPMOST, "X11SavesBits", "", WS_POPUP | WS_VISIBLE, at.x, at.y,
                              150, 120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(menu);
  settle();
  constexpr COLORREF kDrawn = RGB(16, 120, 200);
  HDC dc = GetDC(f);
  RECT client;
  GetClientRect(f, &client);
  HBRUSH brush = CreateSolidBrush(kDrawn);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  ReleaseDC(f, dc);
  DestroyWindow(menu);
  settle();
  int w = 0, h = 0;
  std::vector<uint32_t> want = surfacePixels(f, &w, &h);
  RECT frame;
  GetWindowRect(f, &frame);
  const size_t under = static_cast<size_t>(at.y + 20 - frame.top) * static_cast<size_t>(w) +
                       static_cast<size_t>(at.x + 20 - frame.left);
  const uint32_t drawn = 16u << 16 | 120u << 8 | 200u;
  EXPECT_EQ(want[under], depth16() ? expand565(reduce565(drawn)) : drawn);
  EXPECT_EQ(serverPixels(xOf(f), w, h), want);
}

// A window manager answers each placement with a report of its own (a
// synthetic ConfigureNotify), which may come after the program has placed
// the window again: a report of an earlier placement is history, one of a
// place the program never asked for moves the window.
TEST_F(X11Screen, AWindowManagersLateAnswerDoesNotUndoALaterPlacement) {
  HWND f = frameWithChild();
  auto report = [&](int x, int y, int cx, int cy) {
    XEvent ev{};
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.event = ev.xconfigure.window = xOf(f);
    ev.xconfigure.x = x;
    ev.xconfigure.y = y;
    ev.xconfigure.width = cx;
    ev.xconfigure.height = cy;
    XSendEvent(other_, xOf(f), False, StructureNotifyMask, &ev);
    XSync(other_, False);
  };
  auto at = [&](int x, int y, int cx, int cy) {
    RECT r;
    GetWindowRect(f, &r);
    return r.left == x && r.top == y && r.right - r.left == cx && r.bottom - r.top == cy;
  };
  SetWindowPos(f, nullptr, 100, 80, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(f, nullptr, 300, 200, 360, 260, SWP_NOZORDER | SWP_NOACTIVATE);
  settle();
  report(40, 50, 320, 240);  // where it was made
  report(100, 80, 300, 200);
  pumpFor(200);
  EXPECT_TRUE(at(300, 200, 360, 260));
  report(300, 200, 360, 260);
  // A report of a place the manager chose for a placement that has not
  // settled yet: where the window is counts once it settled.
  SetWindowPos(f, nullptr, 200, 120, 360, 260, SWP_NOZORDER | SWP_NOACTIVATE);
  settle();
  report(0, 0, 360, 260);
  pumpFor(100);
  EXPECT_TRUE(at(200, 120, 360, 260));
  pumpFor(600);
  EXPECT_TRUE(at(200, 120, 360, 260));
  // The manager moves it: the window follows.
  XMoveResizeWindow(other_, xOf(f), 250, 150, 360, 260);
  report(250, 150, 360, 260);
  EXPECT_TRUE(pumpUntil([&] { return at(250, 150, 360, 260); }));
}

TEST_F(X11Screen, ClickActivatesAndMovesTheFocus) {
  HWND a = frameWithChild(nullptr, 40, 50);
  HWND b = frameWithChild(nullptr, 500, 400);
  SetActiveWindow(a);
  settle();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(other_, &focus, &revert);
  EXPECT_EQ(focus, xOf(a));
  RECT rb;
  GetWindowRect(b, &rb);
  char cmd[128];
  std::snprintf(cmd, sizeof cmd, "xdotool mousemove %d %d click 1", rb.left + 30, rb.bottom - 20);
  ASSERT_EQ(run(cmd), 0);
  ASSERT_TRUE(pumpUntil([&] { return GetActiveWindow() == b; }));
  settle();
  XGetInputFocus(other_, &focus, &revert);
  EXPECT_EQ(focus, xOf(b));
}

// The server's report of the focus the program gave one window arrives
// after the program has given it to another: the later request stands.
TEST_F(X11Screen, AFocusReportOvertakenByTheProgramIsNotActedOn) {
  HWND a = frameWithChild(nullptr, 40, 50);
  HWND b = frameWithChild(nullptr, 500, 400);
  settle();
  SetActiveWindow(a);
  // Unpumped: the server's report of a's focus waits in the queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SetActiveWindow(b);
  bool backToA = false;
  pumpUntil(
      [&] {
        backToA = backToA || GetActiveWindow() == a;
        return false;
      },
      300);
  EXPECT_FALSE(backToA);
  EXPECT_EQ(GetActiveWindow(), b);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(other_, &focus, &revert);
  EXPECT_EQ(focus, xOf(b));
}

// The active window hidden or destroyed hands the keyboard to the window
// that takes over before it leaves the screen: a key pressed in between (a
// window manager's Alt+F4 as a series opens and the study list goes) finds
// a window of the program, never the focus reverted to nothing.
TEST_F(X11Screen, TheKeyboardMovesOnBeforeTheActiveWindowLeaves) {
  struct Case {
    const char *name;
    void (*leave)(HWND);
  };
  const Case cases[] = {
      {"ShowWindow SW_HIDE", [](HWND w) { ShowWindow(w, SW_HIDE); }},
      {"SetWindowPos SWP_HIDEWINDOW",
       [](HWND w) {
         SetWindowPos(w, nullptr, 0, 0, 0, 0,
                      SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       }},
      {"DestroyWindow", [](HWND w) { DestroyWindow(w); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HWND b = frameWithChild(nullptr, 500, 400);
    HWND a = frameWithChild(nullptr, 40, 50);
    ASSERT_EQ(GetActiveWindow(), a);
    const Window xa = xOf(a), xb = xOf(b);
    const long mask = StructureNotifyMask | FocusChangeMask;
    XSelectInput(other_, xa, mask);
    XSync(other_, False);
    c.leave(a);
    display::x11()->sync();
    XSync(other_, False);
    // a's events in the server's order: the focus leaves it for b (a
    // window beside it, not its parent the root) before it is unmapped.
    bool unmapped = false;
    int focusOutBeforeUnmap = -1;
    XEvent ev;
    while (XCheckWindowEvent(other_, xa, mask, &ev)) {
      if (ev.type == UnmapNotify) unmapped = true;
      if (ev.type == FocusOut && !unmapped && focusOutBeforeUnmap < 0)
        focusOutBeforeUnmap = ev.xfocus.detail;
    }
    EXPECT_TRUE(unmapped);
    EXPECT_EQ(focusOutBeforeUnmap, NotifyNonlinear);
    settle();
    EXPECT_EQ(GetActiveWindow(), b);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(other_, &focus, &revert);
    EXPECT_EQ(focus, xb);
    if (IsWindow(a)) DestroyWindow(a);
    DestroyWindow(b);
    settle();
  }
}

TEST_F(X11Screen, CaptureGrabsThePointer) {
  HWND child = nullptr;
  frameWithChild(&child);
  SetCapture(child);
  settle();
  // Another client cannot grab while we hold the pointer.
  EXPECT_EQ(XGrabPointer(other_, DefaultRootWindow(other_), False, ButtonPressMask, GrabModeAsync,
                         GrabModeAsync, None, None, CurrentTime),
            AlreadyGrabbed);
  // A press far outside still goes to the capture, in its client coordinates.
  ASSERT_EQ(run("xdotool mousemove 1000 900 click 1"), 0);
  ASSERT_TRUE(pumpUntil([] {
    for (const MSG &m : messages())
      if (m.message == WM_LBUTTONUP) return true;
    return false;
  }));
  POINT origin{0, 0};
  ClientToScreen(child, &origin);
  EXPECT_EQ(messages()[0].hwnd, child);
  EXPECT_EQ(GET_X_LPARAM(messages()[0].lParam), 1000 - origin.x);
  ReleaseCapture();
  settle();
  EXPECT_EQ(XGrabPointer(other_, DefaultRootWindow(other_), False, ButtonPressMask, GrabModeAsync,
                         GrabModeAsync, None, None, CurrentTime),
            GrabSuccess);
  XUngrabPointer(other_, CurrentTime);
  XSync(other_, False);
}

// A desktop's own key (its Alt+F4 or Alt+Tab, grabbed at the root) takes
// the keyboard while Alt is held: Alt let go then opens no menu, as Alt let
// go after any other key opens none.
LRESULT CALLBACK systemKeysProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCOMMAND)
    messages().push_back(MSG{wnd, msg, wp, lp, 0, {}});
  return DefWindowProcA(wnd, msg, wp, lp);
}

TEST_F(X11Screen, AltLetGoAfterTheDesktopTookAKeyOpensNoMenu) {
  HWND child = nullptr;
  HWND f = frameWithChild(&child);
  // The system keys do here what they do in every window (the record's
  // procedure keeps them from the system menu).
  for (HWND w : {f, child})
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&systemKeysProc));
  const struct Case {
    const char *name;
    bool taken;  // the keyboard grabbed by another client while Alt is down
    bool menu;   // the Alt release asks for the menu bar
  } cases[] = {{"alt alone", false, true}, {"alt with a key taken by the desktop", true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    messages().clear();
    ASSERT_EQ(run("xdotool keydown alt"), 0);
    ASSERT_TRUE(pumpUntil([] { return !keyMessages().empty(); }));
    if (c.taken) {
      ASSERT_EQ(XGrabKeyboard(other_, DefaultRootWindow(other_), False, GrabModeAsync,
                              GrabModeAsync, CurrentTime),
                GrabSuccess);
      XUngrabKeyboard(other_, CurrentTime);
      XSync(other_, False);
    }
    ASSERT_EQ(run("xdotool keyup alt"), 0);
    ASSERT_TRUE(pumpUntil([] { return keyMessages().size() >= 2; }));
    pumpFor(50);
    bool menu = false;
    for (const MSG &m : messages())
      menu |= m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_KEYMENU;
    EXPECT_EQ(menu, c.menu);
  }
}

TEST_F(X11Screen, DeleteWindowBecomesSysCommandClose) {
  HWND f = frameWithChild();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = xOf(f);
  ev.xclient.message_type = XInternAtom(other_, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(other_, "WM_DELETE_WINDOW", False));
  XSendEvent(other_, xOf(f), False, NoEventMask, &ev);
  XSync(other_, False);
  ASSERT_TRUE(pumpUntil([&] {
    for (const MSG &m : messages())
      if (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE) return true;
    return false;
  }));
}

}  // namespace

namespace {

// Asks for the CLIPBOARD in one type from another client; the bytes and the
// property's type, or false when the owner refused.
bool readClipboard(Display *d, const char *type, std::vector<uint8_t> *data, Atom *gotType) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom prop = XInternAtom(d, "QY_TEST_CLIP", False);
  XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, type, False), prop, w,
                    CurrentTime);
  XFlush(d);
  bool ok = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < end) {
    XEvent ev;
    if (!XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (ev.xselection.property == None) break;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *bytes = nullptr;
    XGetWindowProperty(d, w, prop, 0, 1 << 20, True, AnyPropertyType, gotType, &format, &count,
                       &after, &bytes);
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    data->assign(bytes, bytes + count * unit);
    if (bytes) XFree(bytes);
    ok = true;
    break;
  }
  XDestroyWindow(d, w);
  return ok;
}

TEST_F(X11Screen, ClipboardOfferAnswersOtherPrograms) {
  const std::string text = "Zoom 200 % — Fenêtre";
  display::current().offerClipboard(
      {"UTF8_STRING", "text/plain;charset=utf-8"},
      [&](const std::string &type, std::vector<uint8_t> *out) {
        if (type != "UTF8_STRING" && type != "text/plain;charset=utf-8") return false;
        out->assign(text.begin(), text.end());
        return true;
      });
  std::vector<uint8_t> data;
  Atom type = None;
  ASSERT_TRUE(readClipboard(other_, "UTF8_STRING", &data, &type));
  EXPECT_EQ(std::string(data.begin(), data.end()), text);
  ASSERT_TRUE(readClipboard(other_, "TARGETS", &data, &type));
  EXPECT_EQ(type, XA_ATOM);
  EXPECT_EQ(data.size(), 3 * sizeof(long));  // TARGETS and the two offered
  EXPECT_FALSE(readClipboard(other_, "image/png", &data, &type));
  // Withdrawn: nobody owns the clipboard any more.
  display::current().offerClipboard({}, nullptr);
  display::x11()->sync();
  EXPECT_EQ(XGetSelectionOwner(other_, XInternAtom(other_, "CLIPBOARD", False)),
            static_cast<Window>(None));
}

}  // namespace

namespace {

// The server takes a cursor drawn from a picture and the standard shapes
// after it; windows made and shown afterwards still work.
TEST_F(X11Screen, CursorPicturesAndStandardShapes) {
  HWND f = frameWithChild();
  display::CursorPicture pic;
  pic.width = pic.height = 16;
  pic.hotX = pic.hotY = 8;
  pic.argb.assign(16 * 16, 0xFF000000u);
  display::current().setCursorPicture(pic);
  display::current().setCursorShape(32513);  // the I-beam
  display::current().setCursorPicture(pic);
  HWND g = frameWithChild(nullptr, 400, 300);
  settle();
  EXPECT_TRUE(IsWindowVisible(g));
  int w = 0, h = 0;
  std::vector<uint32_t> want = surfacePixels(f, &w, &h);
  EXPECT_EQ(serverPixels(xOf(f), w, h), want);
}

constexpr UINT kFirst = 101, kSecond = 102, kInner1 = 201, kInner2 = 202;
constexpr UINT_PTR kMenuTick = 9;  // keeps the menu's loop waking while a step waits
constexpr UINT kMenuTickMs = 50;
constexpr auto kMenuGiveUp = std::chrono::seconds(10);

std::function<void()> onMenuIdle;
UINT menuCommand = 0;  // the last WM_COMMAND the owner got

LRESULT CALLBACK menuOwnerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      menuCommand = LOWORD(wp);
      return 0;
    case WM_ENTERIDLE:
      if (onMenuIdle) onMenuIdle();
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
      mark.right = mark.left + 10 + static_cast<LONG>(dis->itemData) * 6;
      InflateRect(&mark, -3, -5);
      FillRect(dis->hDC, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
      return TRUE;
    }
    default:
      return DefWindowProcA(wnd, msg, wp, lp);
  }
}

// A two-level owner-drawn popup menu operated by the pointer: hovered until
// the sub-menu opens after the delay, each level on the server as drawn, and
// a click on the sub-menu's second item is the command returned.
TEST_F(X11Screen, TwoLevelOwnerDrawnPopupOperatedByThePointer) {
  if (run("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool missing";
  HWND owner = menuOwner("Menu", nullptr);
  ASSERT_TRUE(owner);
  HMENU menu = CreatePopupMenu(), sub = CreatePopupMenu();
  auto data = [](ULONG_PTR v) { return reinterpret_cast<LPCSTR>(v); };
  AppendMenuA(sub, MF_OWNERDRAW, kInner1, data(1));
  AppendMenuA(sub, MF_OWNERDRAW, kInner2, data(2));
  AppendMenuA(menu, MF_OWNERDRAW, kFirst, data(3));
  AppendMenuA(menu, MF_OWNERDRAW, kSecond, data(4));
  AppendMenuA(menu, MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), data(5));

  // The steps, chosen by what is open: hover the entry until the sub-menu
  // opens, hover its second item, look at the server, click.
  enum class Stage { Hover, WaitOpen, HoverInner, Click, Clicked } stage = Stage::Hover;
  auto deadline = std::chrono::steady_clock::now() + kMenuGiveUp;
  auto moveTo = [](HMENU m, UINT item, const char *then) {
    RECT r{};
    if (!GetMenuItemRect(nullptr, m, item, &r)) return false;
    char cmd[128];
    std::snprintf(cmd, sizeof cmd, "xdotool mousemove %d %d %s",
                  static_cast<int>((r.left + r.right) / 2),
                  static_cast<int>((r.top + r.bottom) / 2), then);
    return run(cmd) == 0;
  };
  SetTimer(owner, kMenuTick, kMenuTickMs, nullptr);
  onMenuIdle = [&] {
    RECT r;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "gave up at stage " << static_cast<int>(stage);
      EndMenu();
      return;
    }
    switch (stage) {
      case Stage::Hover:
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
        for (HWND l : levels) {
          int w = 0, h = 0;
          std::vector<uint32_t> want = surfacePixels(l, &w, &h);
          EXPECT_EQ(serverPixels(xOf(l), w, h), want) << "a level as the server shows it";
        }
        if (moveTo(sub, 1, "click 1")) stage = Stage::Clicked;
        break;
      }
      case Stage::Clicked:
        break;
    }
  };
  UINT got = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 80, 90, 0, owner, nullptr));
  onMenuIdle = nullptr;
  KillTimer(owner, kMenuTick);
  EXPECT_EQ(got, kInner2);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyMenu(menu);
}

// The menu bar operated by the pointer: a click on its first item opens the
// popup below it, the bar shows the item pressed on the server (sampled
// pixels), and a click on the popup's item is the window's command.
TEST_F(X11Screen, MenuBarOpenedAndChosenByThePointer) {
  if (run("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool missing";
  HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kFirst, "&Open");
  AppendMenuA(file, MF_STRING, kSecond, "&Close");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  HWND owner = menuOwner("Bar", bar);
  ASSERT_TRUE(owner);
  const LONG border = GetSystemMetrics(SM_CXFRAME);
  const LONG stripTop = border + GetSystemMetrics(SM_CYCAPTION);
  const LONG stripMiddle = stripTop + GetSystemMetrics(SM_CYMENU) / 2;
  auto shown = [](INT index) {
    COLORREF c = GetSysColor(index);
    uint32_t v = static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
    return depth16() ? expand565(reduce565(v)) : v;
  };
  RECT wr{};
  GetWindowRect(owner, &wr);
  const int width = wr.right - wr.left, height = wr.bottom - wr.top;
  // At rest: the band in the menu colour, the item's text in the text colour.
  std::vector<uint32_t> rest = serverPixels(xOf(owner), width, height);
  ASSERT_EQ(rest.size(), static_cast<size_t>(width * height));
  auto at = [&](const std::vector<uint32_t> &px, LONG x, LONG y) {
    return px[static_cast<size_t>(y) * width + x];
  };
  EXPECT_EQ(at(rest, width - border - 20, stripMiddle), shown(COLOR_MENU));
  bool ink = false;
  for (LONG x = border; x < border + 40; ++x)
    ink |= at(rest, x, stripMiddle) == shown(COLOR_MENUTEXT);
  EXPECT_TRUE(ink) << "no text drawn in the bar's first item";

  enum class Stage { WaitOpen, Clicked } stage = Stage::WaitOpen;
  auto deadline = std::chrono::steady_clock::now() + kMenuGiveUp;
  SetTimer(owner, kMenuTick, kMenuTickMs, nullptr);
  onMenuIdle = [&] {
    RECT r{};
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "gave up at stage " << static_cast<int>(stage);
      EndMenu();
      return;
    }
    if (stage != Stage::WaitOpen || !GetMenuItemRect(nullptr, file, 1, &r)) return;
    display::x11()->sync();
    XSync(other_, False);
    // The item shows pressed: its top-left corner in the shadow colour.
    std::vector<uint32_t> open = serverPixels(xOf(owner), width, height);
    EXPECT_EQ(at(open, border, stripTop), shown(COLOR_BTNSHADOW));
    char cmd[128];
    std::snprintf(cmd, sizeof cmd, "xdotool mousemove %d %d click 1",
                  static_cast<int>((r.left + r.right) / 2),
                  static_cast<int>((r.top + r.bottom) / 2));
    if (run(cmd) == 0) stage = Stage::Clicked;
  };
  menuCommand = 0;
  char cmd[128];
  std::snprintf(cmd, sizeof cmd, "xdotool mousemove %d %d click 1",
                static_cast<int>(wr.left + border + 10), static_cast<int>(wr.top + stripMiddle));
  ASSERT_EQ(run(cmd), 0);
  EXPECT_TRUE(pumpUntil([] { return menuCommand != 0; }, 10000));
  onMenuIdle = nullptr;
  KillTimer(owner, kMenuTick);
  EXPECT_EQ(menuCommand, kSecond);
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace

namespace {

std::function<void()> onDialogIdle;

LRESULT CALLBACK dialogOwnerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ENTERIDLE:
      if (wp == MSGF_DIALOGBOX && onDialogIdle) onDialogIdle();
      return 0;
    case WM_TIMER:
      return 0;
    default:
      return DefWindowProcA(wnd, msg, wp, lp);
  }
}

struct DialogOutcome {
  HWND dlg = nullptr;
  std::string name;
  bool green = false;
};
DialogOutcome *dialogOutcome = nullptr;

INT_PTR orderDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      dialogOutcome->dlg = dlg;
      SetDlgItemTextA(dlg, IDC_NAME, "first");
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        char buf[32] = "";
        GetDlgItemTextA(dlg, IDC_NAME, buf, sizeof buf);
        dialogOutcome->name = buf;
        dialogOutcome->green = IsDlgButtonChecked(dlg, IDC_GREEN) == BST_CHECKED;
        EndDialog(dlg, LOWORD(wp) == IDOK ? 7 : 8);
      }
      return TRUE;
  }
  return FALSE;
}

// A modal dialog from a compiled template, operated through the server: typed
// text replaces the selected field, Tab and an arrow check a radio button,
// the dialog on the server is as drawn, and a click on OK ends it.
TEST_F(X11Screen, ModalDialogFromATemplateOperatedThroughTheServer) {
  if (run("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool missing";
  InitCommonControls();
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = dialogOwnerProc;
    wc.lpszClassName = "X11DialogOwner";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.hCursor = UserStandardCursor(IDC_ARROW);
    registered = RegisterClassA(&wc) != 0;
  }
  HWND owner = CreateWindowExA(0, "X11DialogOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                               50, 420, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  made_.push_back(owner);
  UpdateWindow(owner);
  SetActiveWindow(owner);
  settle();

  DialogOutcome outcome;
  dialogOutcome = &outcome;
  enum class Stage { Type, WaitTyped, Radio, WaitGreen, Look, Clicked } stage = Stage::Type;
  auto deadline = std::chrono::steady_clock::now() + kMenuGiveUp;
  bool ownerDisabled = false;
  SetTimer(owner, kMenuTick, kMenuTickMs, nullptr);
  onDialogIdle = [&] {
    HWND dlg = outcome.dlg;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "gave up at stage " << static_cast<int>(stage);
      EndDialog(dlg, -2);
      return;
    }
    if (!IsWindowVisible(dlg)) return;
    char text[32] = "";
    switch (stage) {
      case Stage::Type:
        ownerDisabled = !IsWindowEnabled(owner);
        if (run("xdotool type --delay 20 typed") == 0) stage = Stage::WaitTyped;
        break;
      case Stage::WaitTyped:
        GetDlgItemTextA(dlg, IDC_NAME, text, sizeof text);
        if (std::string(text) == "typed") stage = Stage::Radio;
        break;
      case Stage::Radio:
        if (run("xdotool key --delay 20 Tab Down") == 0) stage = Stage::WaitGreen;
        break;
      case Stage::WaitGreen:
        if (IsDlgButtonChecked(dlg, IDC_GREEN) == BST_CHECKED) stage = Stage::Look;
        break;
      case Stage::Look: {
        display::x11()->sync();
        XSync(other_, False);
        int w = 0, h = 0;
        std::vector<uint32_t> want = surfacePixels(dlg, &w, &h);
        EXPECT_EQ(serverPixels(xOf(dlg), w, h), want) << "the dialog as the server shows it";
        RECT ok{};
        GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
        char cmd[128];
        std::snprintf(cmd, sizeof cmd, "xdotool mousemove %d %d click 1",
                      static_cast<int>((ok.left + ok.right) / 2),
                      static_cast<int>((ok.top + ok.bottom) / 2));
        if (run(cmd) == 0) stage = Stage::Clicked;
        break;
      }
      case Stage::Clicked:
        break;
    }
  };
  INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_ORDER), owner, orderDialogProc, 0);
  onDialogIdle = nullptr;
  dialogOutcome = nullptr;
  KillTimer(owner, kMenuTick);
  EXPECT_EQ(r, 7);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(outcome.name, "typed");
  EXPECT_TRUE(outcome.green);
  EXPECT_FALSE(IsWindow(outcome.dlg));
}

}  // namespace
