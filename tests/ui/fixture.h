// What the UI suites share: a clean headless screen per test (the window
// manager's fixture) and a switch of the display's depth that also forgets
// the cached palette-device answer.
#pragma once

#include "platform-user/harness.h"
#include "support/pump_translated.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/display.h"
#include "platform/win/gdi/wingdi.h"
#include "ui/MMpalette.h"

namespace uitest {

using support::pumpTranslated;

class UiTest : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    DisplayGetConfig(&saved_);
    MMresetPaletteDeviceAnswer();
  }
  void TearDown() override {
    DisplayConfigure(&saved_);
    GdiResetSystemPalette();
    MMresetPaletteDeviceAnswer();
    harness::UserTest::TearDown();
  }
  // 32 true colour, 8 the 256-colour palette device, 4 a 16-colour device.
  void setDepth(int bitsPerPixel) {
    DISPLAY_CONFIG c = saved_;
    c.bitsPerPixel = bitsPerPixel;
    ASSERT_TRUE(DisplayConfigure(&c));
    GdiResetSystemPalette();
    MMresetPaletteDeviceAnswer();
  }
  DISPLAY_CONFIG saved_{};
};

}  // namespace uitest
