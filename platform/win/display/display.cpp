/*
 * Holds the presenter in use, implements the headless one, and keeps the built-in modules in step
 * with the display configuration. Window calls on the headless presenter only record state and
 * mark the screen dirty; the pixels are drawn when compose is called. Injected input is stamped
 * with the presenter's clock and handed to the installed sink. The presenter slot and the sink
 * each have their own lock, and a default headless presenter is made the first time one is needed.
 * Reading the configuration also registers the modules, so the two paths call each other.
 */
#include "platform/win/display/display.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win/display/metrics.h"
#include "platform/win/display/png.h"
#include "platform/win/kernel/module.h"

namespace display {

namespace {

// At this limit a screen takes 16384 x 16384 x 4 bytes, which is 1 GiB.
constexpr int32_t kMaxSide = 16384;

bool valid(const DISPLAY_CONFIG &c) {
  bool depth =
      c.bitsPerPixel == 32 || c.bitsPerPixel == 16 || c.bitsPerPixel == 8 || c.bitsPerPixel == 4;
  return depth && c.width > 0 && c.height > 0 && c.width <= kMaxSide && c.height <= kMaxSide;
}

// A COLORREF has red in its lowest byte, a screen pixel has blue there: RGB(58, 110, 165) is
// 0xA56E3A as a COLORREF and becomes 0x3A6EA5.
uint32_t toPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Only the clock fields are atomic. The window map, the order and the screen have no lock, so
// calls that touch them must not overlap.
class Headless : public HeadlessPresenter {
 public:
  explicit Headless(const DISPLAY_CONFIG &c)
      : config_(c), start_(std::chrono::steady_clock::now()) {}
  const DISPLAY_CONFIG &config() const override { return config_; }
  bool configure(const DISPLAY_CONFIG &c) override {
    if (!valid(c)) return false;
    config_ = c;
    // Whoever still holds the old picture keeps it; the next compose allocates another.
    screen_.reset();
    dirty_ = true;
    return true;
  }
  std::shared_ptr<ScreenBuffer> compose() override {
    // Composed again when a window changed: the desktop, then the visible
    // windows from the back to the front. Until then what was drawn on the
    // screen's own device context stays, as on a real screen.
    if (!screen_ || screen_->width != config_.width || screen_->height != config_.height) {
      screen_ = std::make_shared<ScreenBuffer>();
      screen_->width = config_.width;
      screen_->height = config_.height;
      screen_->pixels.resize(static_cast<size_t>(config_.width) * config_.height);
      dirty_ = true;
    }
    // The same buffer is handed out while the size stays and configure is not called, so a caller
    // that holds it sees later compositions drawn into it.
    if (!dirty_) return screen_;
    dirty_ = false;
    std::fill(screen_->pixels.begin(), screen_->pixels.end(), toPixel(config_.desktopColor));
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      // restack takes its list unchecked, so an id with no window behind it is skipped here.
      auto w = windows_.find(*it);
      if (w != windows_.end() && w->second.desc.visible) paint(w->second);
    }
    return screen_;
  }

  WindowId createWindow(const WindowDesc &desc) override {
    // Ids start at 1 because 0 stands for no window. A new window goes to the front of the order.
    WindowId id = ++lastId_;
    windows_[id].desc = desc;
    order_.insert(order_.begin(), id);
    dirty_ = true;
    return id;
  }
  void updateWindow(WindowId id, const WindowDesc &desc) override {
    auto w = windows_.find(id);
    if (w != windows_.end()) w->second.desc = desc;
    dirty_ = true;
  }
  void destroyWindow(WindowId id) override {
    windows_.erase(id);
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    dirty_ = true;
  }
  void restack(const std::vector<WindowId> &frontToBack) override {
    // The list replaces the whole order, so a window left out of it is not painted until a later
    // restack names it.
    order_ = frontToBack;
    dirty_ = true;
  }
  void setSurface(WindowId id, const SurfaceView &surface) override {
    auto w = windows_.find(id);
    // Copies the view, not the pixels: compose reads through this pointer later, so the pixels
    // must live until the surface is replaced or the window destroyed.
    if (w != windows_.end()) w->second.surface = surface;
    dirty_ = true;
  }
  void present(WindowId, const RECT &) override { dirty_ = true; }  // composed when asked
  void setCursorShape(uint32_t standardId) override { cursor_ = standardId; }
  uint32_t cursorShape() const override { return cursor_; }
  const char *name() const override { return "headless"; }

  uint32_t now() override {
    if (virtualClock_) return clock_;
    auto d = std::chrono::steady_clock::now() - start_;
    // The 32-bit count wraps after about 49.7 days, so times should be compared by unsigned
    // difference.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  bool clockIsVirtual() const override { return virtualClock_; }
  void advanceClock(uint32_t ms) override {
    if (virtualClock_) clock_ += ms;
  }
  // Switching back to the virtual clock resumes at the value where it was left, not at the real
  // elapsed time.
  void setVirtualClock(bool on) override { virtualClock_ = on; }
  void inject(const InputEvent &event) override {
    InputEvent e = event;
    e.time = now();
    deliverInput(e);
  }

 private:
  struct Window {
    WindowDesc desc;
    SurfaceView surface;
  };

  void paint(const Window &w) {
    const SurfaceView &s = w.surface;
    // A window that has no surface yet leaves what lies behind it showing.
    if (!s.pixels) return;
    const RECT &r = w.desc.rect;
    // Clips to the surface, the window and the screen, in 64 bits so that left + width cannot
    // overflow. A window 100 wide at left -10 gives x0 = 0 and x1 = 90, and its first pixel is
    // read from column 10. If nothing overlaps, the loops do not run.
    int64_t x0 = std::max<int64_t>(r.left, 0), y0 = std::max<int64_t>(r.top, 0);
    int64_t x1 =
        std::min<int64_t>({static_cast<int64_t>(r.left) + s.width, r.right, screen_->width});
    int64_t y1 =
        std::min<int64_t>({static_cast<int64_t>(r.top) + s.height, r.bottom, screen_->height});
    for (int64_t y = y0; y < y1; ++y) {
      // stride counts bytes, so the row is found through a byte pointer before going back to
      // pixels.
      const auto *src = reinterpret_cast<const uint32_t *>(
          reinterpret_cast<const uint8_t *>(s.pixels) + (y - r.top) * s.stride);
      uint32_t *dst = screen_->pixels.data() + y * screen_->width;
      for (int64_t x = x0; x < x1; ++x) dst[x] = src[x - r.left];
    }
  }

  DISPLAY_CONFIG config_;
  std::shared_ptr<ScreenBuffer> screen_;
  std::map<WindowId, Window> windows_;
  std::vector<WindowId> order_;  // front to back
  WindowId lastId_ = 0;
  uint32_t cursor_ = 0;
  bool dirty_ = true;  // a window changed since the last composition
  // Read by threads that post messages.
  std::atomic<bool> virtualClock_{true};
  std::atomic<uint32_t> clock_{0};
  std::chrono::steady_clock::time_point start_;
};

std::mutex &presenterLock() {
  // Never deleted, so threads still running while static objects are destroyed at exit can use it.
  static auto *m = new std::mutex();
  return *m;
}

// Both users, current and install, hold presenterLock while they touch the slot.
std::unique_ptr<Presenter> &slot() {
  static auto *p = new std::unique_ptr<Presenter>();
  return *p;
}

}  // namespace

std::unique_ptr<Presenter> makeHeadless(const DISPLAY_CONFIG &config) {
  // An invalid configuration is replaced whole by the defaults, not repaired field by field.
  return std::make_unique<Headless>(valid(config) ? config : DISPLAY_CONFIG{});
}

HeadlessPresenter *headless() { return dynamic_cast<HeadlessPresenter *>(&current()); }

const char *presenterName() { return current().name(); }

namespace {

std::mutex &sinkLock() {
  static auto *m = new std::mutex();
  return *m;
}
InputSink *sink = nullptr;

}  // namespace

InputSink *setInputSink(InputSink *s) {
  std::lock_guard<std::mutex> g(sinkLock());
  return std::exchange(sink, s);
}

void deliverInput(const InputEvent &event) {
  // The lock is held while the sink runs, so once setInputSink returns the old sink gets no more
  // calls. For the same reason a sink must not call deliverInput or setInputSink from input: the
  // mutex is not recursive.
  std::lock_guard<std::mutex> g(sinkLock());
  if (sink) sink->input(event);
}

// The reference outlives the lock, so it must not be kept across an install, which destroys the
// presenter. Installing null empties the slot, and the next call here fills it with a default one.
Presenter &current() {
  std::lock_guard<std::mutex> g(presenterLock());
  auto &p = slot();
  if (!p) p = makeHeadless(DISPLAY_CONFIG{});
  return *p;
}

void install(std::unique_ptr<Presenter> presenter) {
  std::unique_ptr<Presenter> old;
  {
    std::lock_guard<std::mutex> g(presenterLock());
    old = std::move(slot());
    slot() = std::move(presenter);
  }
  // Dropped outside the lock: a presenter's own thread may be asking for the
  // current one while it stops.
  old.reset();
  DisplayInit();
}

}  // namespace display

// --- built-in modules: "comctl32.dll" and, when themed, "UxTheme.dll" --------

namespace {

constexpr HRESULT kOk = 0;
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);

HRESULT ComctlDllGetVersion(DLLVERSIONINFO *info) {
  // A larger structure is accepted; only the fields of DLLVERSIONINFO are filled.
  if (!info || info->cbSize < sizeof(DLLVERSIONINFO)) return kInvalidArg;
  DISPLAY_CONFIG c;
  DisplayGetConfig(&c);
  // The version is major * 100 + minor: 471 splits into 4 and 71 and gets build 1712.
  info->dwMajorVersion = static_cast<DWORD>(c.comctlVersion / 100);
  info->dwMinorVersion = static_cast<DWORD>(c.comctlVersion % 100);
  info->dwBuildNumber = c.comctlVersion >= 600 ? 2900 : c.comctlVersion >= 471 ? 1712 : 1115;
  info->dwPlatformID = DLLVER_PLATFORM_NT;
  return kOk;
}

BOOL ThemeIsAppThemed() {
  DISPLAY_CONFIG c;
  DisplayGetConfig(&c);
  return c.themed ? TRUE : FALSE;
}

HRESULT ThemeEnableDialogTexture(HWND, DWORD) { return kOk; }

const KERNEL_EXPORT kComctl32[] = {
    {"DllGetVersion", KERNEL_PROC(ComctlDllGetVersion)},
};
const KERNEL_EXPORT kUxTheme[] = {
    {"IsAppThemed", KERNEL_PROC(ThemeIsAppThemed)},
    {"IsThemeActive", KERNEL_PROC(ThemeIsAppThemed)},
    {"EnableThemeDialogTexture", KERNEL_PROC(ThemeEnableDialogTexture)},
};

// comctl32.dll is registered once, while UxTheme.dll comes and goes with the themed flag on each
// call. The literal 1 is the length of kComctl32 and must grow with that table.
void syncModules() {
  static std::once_flag once;
  std::call_once(once, [] { KernelRegisterModule("comctl32.dll", kComctl32, 1); });
  DISPLAY_CONFIG c;
  DisplayGetConfig(&c);
  if (c.themed)
    KernelRegisterModule("UxTheme.dll", kUxTheme, sizeof kUxTheme / sizeof kUxTheme[0]);
  else
    KernelUnregisterModule("UxTheme.dll");
}

}  // namespace

void DisplayInit(void) {
  // A flag rather than a once: registering asks the configuration, which
  // comes back here.
  static std::atomic<bool> done{false};
  // The flag is set before syncModules runs, so the nested call through DisplayGetConfig returns
  // at once instead of recursing.
  if (done.exchange(true)) return;
  syncModules();
}

BOOL DisplayConfigure(const DISPLAY_CONFIG *config) {
  // A refused configuration returns before the modules are touched.
  if (!config || !display::current().configure(*config)) return FALSE;
  syncModules();
  return TRUE;
}

void DisplayGetConfig(DISPLAY_CONFIG *config) {
  DisplayInit();
  if (config) *config = display::current().config();
}

BOOL DisplayWriteScreenPng(LPCSTR path) {
  // Composing first brings pending window changes into the file. Rows are packed, so 1280 pixels
  // take 5120 bytes.
  auto screen = display::current().compose();
  return PngWriteBgra(path, reinterpret_cast<const uint8_t *>(screen->pixels.data()), screen->width,
                      screen->height, static_cast<size_t>(screen->width) * 4)
             ? TRUE
             : FALSE;
}
