// Mouse bindings and slideshow settings: event codes, which action a code
// runs with and without a current action, the delay flags, and the stored
// codes and slideshow values, hostile ones included.
#include <gtest/gtest.h>

#include "platform/win/display/display.h"
#include "platform/win/user/winuser.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer_env.h"

namespace {

class MouseSettings : public viewerenv::SettingsTest {
 protected:
  void TearDown() override {
    setButtons(3);
    MMresetSlideshowSettings();
    SettingsTest::TearDown();
  }
  static void setButtons(int32_t n) {
    DISPLAY_CONFIG c;
    DisplayGetConfig(&c);
    c.mouseButtons = n;
    DisplayConfigure(&c);
  }
  void store(int action, DWORD code) {
    user->SetDWORD(kMMmouseSettingsPath, kMMmouseActionNames[action], code);
  }
};

TEST(MouseCodes, EventsEncode) {
  const struct {
    UINT flags;
    BOOL doubleClick, wheel;
    uint8_t code;
  } kEvents[] = {
      {MK_LBUTTON | MK_SHIFT | MK_CONTROL, FALSE, FALSE, 6},  // pick max
      {MK_LBUTTON | MK_SHIFT, TRUE, FALSE, 3},                // maximise view
      {0, FALSE, TRUE, 56},                                   // wheel alone
      {MK_CONTROL, FALSE, TRUE, 60},
      {MK_SHIFT, FALSE, TRUE, 58},  // paging by default
      {MK_LBUTTON, FALSE, TRUE, 8},
      {MK_MBUTTON | MK_CONTROL, FALSE, FALSE, 20},
      {MK_RBUTTON | MK_CONTROL, FALSE, FALSE, 36},
      {MK_LBUTTON | MK_RBUTTON, FALSE, FALSE, 255},
      {MK_MBUTTON | MK_RBUTTON | MK_SHIFT, TRUE, TRUE, 255},
      {0, FALSE, FALSE, 0},
  };
  for (const auto &e : kEvents)
    EXPECT_EQ(CMMmouseSettings::EncodeEvent(e.flags, e.doubleClick, e.wheel), e.code) << e.flags;
}

TEST(MouseCodes, CurrentActionTakesThePlainLeftButton) {
  CMMmouseSettings s;
  const uint8_t left = 0, controlLeft = 4, right = 32;
  EXPECT_TRUE(s.IsBound(kMMmouseWindowLevel, left));
  EXPECT_TRUE(s.IsBound(kMMmouseSelectFrame, left));
  EXPECT_FALSE(s.IsBound(kMMmouseRoaming, left));
  EXPECT_TRUE(s.IsBound(kMMmouseRoaming, controlLeft));
  EXPECT_FALSE(s.IsBound(kMMmouseWindowLevel, kMMmouseChord));

  EXPECT_EQ(s.SetCurrentAction(kMMmouseRoaming), 1);
  EXPECT_TRUE(s.IsBound(kMMmouseRoaming, left));
  EXPECT_FALSE(s.IsBound(kMMmouseWindowLevel, left));
  EXPECT_FALSE(s.IsBound(kMMmouseSelectFrame, left));
  EXPECT_TRUE(s.IsBound(kMMmouseRoaming, controlLeft));  // other gestures unchanged
  EXPECT_TRUE(s.IsBound(kMMmouseStackNavigation, right));
  EXPECT_TRUE(s.GetDelayFlag(kMMmouseRoaming, left));

  // Indices outside the table are refused and bind nothing.
  EXPECT_EQ(s.SetCurrentAction(-2), 0);
  EXPECT_EQ(s.SetCurrentAction(12), 0);
  EXPECT_EQ(s.GetCurrentAction(), kMMmouseRoaming);
  EXPECT_FALSE(s.IsBound(-1, left));
  EXPECT_FALSE(s.IsBound(12, 20));
  EXPECT_FALSE(s.GetDelayFlag(12, 4));
  EXPECT_EQ(s.SetCurrentAction(-1), 1);
  EXPECT_TRUE(s.IsBound(kMMmouseWindowLevel, left));
}

TEST_F(MouseSettings, DelayFlagsOfTheDefaults) {
  CMMmouseSettings s;
  s.Load();  // nothing stored
  // Roaming (Control + left) is no click gesture: it starts at once.
  EXPECT_FALSE(s.GetDelayFlag(kMMmouseRoaming, 4));
  // Window/level shares the plain left button with "Select Active Frame";
  // the right-button actions may end in the context menu.
  EXPECT_TRUE(s.GetDelayFlag(kMMmouseWindowLevel, 0));
  EXPECT_TRUE(s.GetDelayFlag(kMMmouseStackNavigation, 32));
  EXPECT_TRUE(s.GetDelayFlag(kMMmouseZoom, 36));
  EXPECT_TRUE(s.GetDelayFlag(kMMmouseToggleMosaic, 1));  // not a drag action
}

TEST_F(MouseSettings, StoredCodes) {
  store(kMMmouseRoaming, 2 << 4 | 2);   // Shift + right: waits (right button)
  store(kMMmouseZoom, 6);               // Control+Shift+left: also "Pick Max"'s click
  store(kMMmouseWindowLevel, 16);       // middle button ...
  store(kMMmouseNextPrevFrame, 24);     // ... while the wheel pages on the middle button
  store(kMMmouseStackNavigation, 64);   // bit 6: missing
  store(kMMmouseToggleMosaic, 255);     // would bind to chords: missing
  store(kMMmousePhotocomposer, 0x114);  // beyond a byte: missing
  user->SetString(kMMmouseSettingsPath, kMMmouseActionNames[kMMmouseDragAndDrop], "7");
  CMMmouseSettings s;
  s.Load();
  EXPECT_EQ(s.GetCode(kMMmouseRoaming), 34);
  EXPECT_EQ(s.GetCode(kMMmouseZoom), 6);
  EXPECT_EQ(s.GetCode(kMMmouseWindowLevel), 16);
  EXPECT_EQ(s.GetCode(kMMmouseStackNavigation), 32);
  EXPECT_EQ(s.GetCode(kMMmouseToggleMosaic), 1);
  EXPECT_EQ(s.GetCode(kMMmousePhotocomposer), 20);
  EXPECT_EQ(s.GetCode(kMMmouseDragAndDrop), 2);
  EXPECT_EQ(s.GetCode(kMMmouseNextPrevPage), 58);
  EXPECT_TRUE(s.GetDelayFlag(kMMmouseRoaming, 34));
  EXPECT_TRUE(s.GetDelayFlag(kMMmouseZoom, 6));
  EXPECT_TRUE(s.GetDelayFlag(kMMmouseWindowLevel, 16));
  EXPECT_FALSE(s.IsBound(kMMmouseStackNavigation, 64));

  // Saved codes come back.
  ASSERT_TRUE(s.Save());
  CMMmouseSettings again;
  again.Load();
  for (int a = 0; a < kMMmouseActionCount; ++a) EXPECT_EQ(again.GetCode(a), s.GetCode(a)) << a;
}

TEST_F(MouseSettings, MiddleButtonOnATwoButtonMouseBringsBackTheDefaults) {
  store(kMMmouseRoaming, 34);
  store(kMMmousePhotocomposer, 16);
  setButtons(2);
  CMMmouseSettings s;
  s.SetCurrentAction(kMMmouseZoom);
  s.Load();
  CMMmouseSettings defaults;
  for (int a = 0; a < kMMmouseActionCount; ++a) EXPECT_EQ(s.GetCode(a), defaults.GetCode(a)) << a;
  EXPECT_EQ(s.GetCurrentAction(), -1);
  EXPECT_FALSE(s.GetDelayFlag(kMMmouseRoaming, 4));
  setButtons(3);
  s.Load();
  EXPECT_EQ(s.GetCode(kMMmouseRoaming), 34);
  EXPECT_EQ(s.GetCode(kMMmousePhotocomposer), 16);
}

TEST_F(MouseSettings, Slideshow) {
  MMloadSlideshowSettings();
  EXPECT_EQ(MMgetSlideshowEnabled(), 0);
  EXPECT_EQ(MMgetSlideshowDelay(), 5u);
  const struct {
    DWORD enabled, delay;
    int32_t wantEnabled;
    uint32_t wantDelay;
  } kRows[] = {
      {1, 12, 1, 12},        {0, 1, 0, 1}, {2, 3600, 1, 3600}, {1, 0, 1, 5},  // no pause: ignored
      {1, 3601, 1, 5},  // beyond an hour: ignored
      {1, 0xFFFFFFFF, 1, 5},
  };
  for (const auto &r : kRows) {
    MMresetSlideshowSettings();
    user->SetDWORD(kMMslideshowPath, "Enabled", r.enabled);
    user->SetDWORD(kMMslideshowPath, "Delay", r.delay);
    MMloadSlideshowSettings();
    EXPECT_EQ(MMgetSlideshowEnabled(), r.wantEnabled) << r.enabled;
    EXPECT_EQ(MMgetSlideshowDelay(), r.wantDelay) << r.delay;
  }
}

}  // namespace
