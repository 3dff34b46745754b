#include "platform/win/display/display.h"

#include <atomic>
#include <mutex>

#include "platform/win/display/metrics.h"
#include "platform/win/display/png.h"
#include "platform/win/kernel/module.h"

namespace display {

namespace {

constexpr int32_t kMaxSide = 16384;

bool valid(const DISPLAY_CONFIG &c) {
  bool depth =
      c.bitsPerPixel == 32 || c.bitsPerPixel == 16 || c.bitsPerPixel == 8 || c.bitsPerPixel == 4;
  return depth && c.width > 0 && c.height > 0 && c.width <= kMaxSide && c.height <= kMaxSide;
}

uint32_t toPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class Headless : public Presenter {
 public:
  explicit Headless(const DISPLAY_CONFIG &c) : config_(c) {}
  const DISPLAY_CONFIG &config() const override { return config_; }
  bool configure(const DISPLAY_CONFIG &c) override {
    if (!valid(c)) return false;
    config_ = c;
    screen_.reset();
    return true;
  }
  std::shared_ptr<ScreenBuffer> compose() override {
    // A new picture when the size changed or a holder still reads the old
    // one; the desktop is painted, then (as windows come) their surfaces.
    if (!screen_ || screen_->width != config_.width || screen_->height != config_.height) {
      screen_ = std::make_shared<ScreenBuffer>();
      screen_->width = config_.width;
      screen_->height = config_.height;
      screen_->pixels.assign(static_cast<size_t>(config_.width) * config_.height,
                             toPixel(config_.desktopColor));
    }
    return screen_;
  }

 private:
  DISPLAY_CONFIG config_;
  std::shared_ptr<ScreenBuffer> screen_;
};

std::mutex &presenterLock() {
  static auto *m = new std::mutex();
  return *m;
}

std::unique_ptr<Presenter> &slot() {
  static auto *p = new std::unique_ptr<Presenter>();
  return *p;
}

}  // namespace

std::unique_ptr<Presenter> makeHeadless(const DISPLAY_CONFIG &config) {
  return std::make_unique<Headless>(valid(config) ? config : DISPLAY_CONFIG{});
}

Presenter &current() {
  std::lock_guard<std::mutex> g(presenterLock());
  auto &p = slot();
  if (!p) p = makeHeadless(DISPLAY_CONFIG{});
  return *p;
}

void install(std::unique_ptr<Presenter> presenter) {
  {
    std::lock_guard<std::mutex> g(presenterLock());
    slot() = std::move(presenter);
  }
  DisplayInit();
}

}  // namespace display

// --- built-in modules: "comctl32.dll" and, when themed, "UxTheme.dll" --------

namespace {

constexpr HRESULT kOk = 0;
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);

HRESULT ComctlDllGetVersion(DLLVERSIONINFO *info) {
  if (!info || info->cbSize < sizeof(DLLVERSIONINFO)) return kInvalidArg;
  DISPLAY_CONFIG c;
  DisplayGetConfig(&c);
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
  if (done.exchange(true)) return;
  syncModules();
}

BOOL DisplayConfigure(const DISPLAY_CONFIG *config) {
  if (!config || !display::current().configure(*config)) return FALSE;
  syncModules();
  return TRUE;
}

void DisplayGetConfig(DISPLAY_CONFIG *config) {
  DisplayInit();
  if (config) *config = display::current().config();
}

BOOL DisplayWriteScreenPng(LPCSTR path) {
  auto screen = display::current().compose();
  return PngWriteBgra(path, reinterpret_cast<const uint8_t *>(screen->pixels.data()), screen->width,
                      screen->height, static_cast<size_t>(screen->width) * 4)
             ? TRUE
             : FALSE;
}
