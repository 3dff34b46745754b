// The display: one presenter shows the program's top-level surfaces on a
// screen. This layer holds the presenter interface, its headless
// implementation (a virtual screen of a configured size whose composed
// picture can be read back and written as PNG), and the screen's fixed
// properties that tests may switch: size, work area, depth (true colour by
// default; 16 bits, a 256-colour palette device or a 16-colour device on
// request), the common controls' version and whether a visual theme is on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/types.h"

struct DISPLAY_CONFIG {
  int32_t width = 1280;
  int32_t height = 1024;
  RECT workArea = {0, 0, 1280, 994};  // above a 30-pixel task bar
  int32_t bitsPerPixel = 32;          // 32, 16, 8 (palette device) or 4
  int32_t comctlVersion = 600;        // major * 100 + minor: 600, 471, 470
  BOOL themed = FALSE;                // "UxTheme.dll" present and IsAppThemed TRUE
  COLORREF desktopColor = RGB(58, 110, 165);
};

// Registers the layer's built-in modules ("comctl32.dll", and "UxTheme.dll"
// when themed). The program calls it at start-up; reading the configuration
// (every metric, every device context) makes sure it ran.
void DisplayInit(void);
// Replaces the configuration (tests; the screen is composed anew). FALSE for
// an unsupported depth or a size outside 1..16384.
BOOL DisplayConfigure(const DISPLAY_CONFIG *config);
void DisplayGetConfig(DISPLAY_CONFIG *config);
// The composed screen written as a PNG file.
BOOL DisplayWriteScreenPng(LPCSTR path);

namespace display {

// The composed screen: 32-bit pixels (blue, green, red, 0), rows top-down.
struct ScreenBuffer {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual const DISPLAY_CONFIG &config() const = 0;
  virtual bool configure(const DISPLAY_CONFIG &config) = 0;
  // Composes the screen now (the program's windows over a plain desktop) and
  // hands out its picture, which stays valid while it is held.
  virtual std::shared_ptr<ScreenBuffer> compose() = 0;
};

// The presenter in use; a headless one with the default configuration when
// none was installed.
Presenter &current();
// Installs a presenter (start-up, or a test); the previous one is dropped.
void install(std::unique_ptr<Presenter> presenter);
std::unique_ptr<Presenter> makeHeadless(const DISPLAY_CONFIG &config);

}  // namespace display
