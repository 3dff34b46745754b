// The frame's settings: the mouse modes' values clamped to their ranges,
// the copy settings, and the old hot-spot numbering of the text blocks
// rewritten once.
#include <string>

#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "frame_fixture.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMdispModes.h"

namespace {

using apptest::FrameTest;

// Both paths are relative to the user root that user() opens. The block key lies two levels below
// TextInfoConfig, so the renumbering has to descend that far to find the value.
constexpr char kRoot[] = "Software\\KORVENT\\Qyvu";
constexpr char kBlock[] = "Software\\KORVENT\\Qyvu\\TextInfoConfig\\Pair\\Window";

// Asks the settings manager for a new key object on each call, so a case can hold its own while
// clear() opens another.
CSettingsKeyPtr user() {
  CSettingsKeyPtr key;
  GetSettingsManager()->OpenUserRoot(key);
  return key;
}

// Deletes by the cross product of subkeys and value names, so many of the pairs were never written
// and the results are ignored. A case that stores a value under a new name or subkey must add it
// here, or the value can still be there when the next case starts.
void clear() {
  CSettingsKeyPtr u = user();
  for (const char *sub : {"WL", "Zoom", "Stack Navigation", "Roaming", "Copy Settings"})
    for (const char *name :
         {"flags", "size value", "mouse acceleration", "All frames", "Frame info", "Window info"})
      u->Delete((std::string(kRoot) + "\\" + sub).c_str(), name);
  for (const char *name : {"Hotspot", "hotspot", "Other"}) u->Delete(kBlock, name);
  // This value must be gone at the start: while it is present, LoadSettings leaves the hot spots
  // alone.
  u->Delete("Software\\KORVENT\\Selection Window", "KinColW");
  u->Delete(kRoot, "Marker");
  // The tile layouts the viewer writes back as it ends.
  for (const char *name : {"TileModeRows", "TileModeColumns", "FullTileMode"})
    for (int screen = 0; screen < kMMtileModeScreens; ++screen)
      u->Delete(kMMdisplaySessionPath, (std::string(name) + "_" + std::to_string(screen)).c_str());
}

class FrameSettings : public FrameTest {
 protected:
  // The base SetUp makes the store read-only, so the switch back has to follow it, and clear() has
  // to follow the switch because a read-only store drops writes.
  void SetUp() override {
    FrameTest::SetUp();
    // These cases look at what the frame writes back.
    GetSettingsManager()->SetReadOnly(FALSE);
    clear();
  }
  // The store goes back to read-only first: the viewer's end writes
  // nothing that a later case would start from.
  void TearDown() override {
    // Runs while the store is still writable; after the next line the deletions would be dropped.
    clear();
    GetSettingsManager()->SetReadOnly(TRUE);
    FrameTest::TearDown();
  }
};

// Sizes from 256 to 1024 and accelerations from 1 to 7 are kept. Anything else becomes the
// default, 256 or 4, and not the nearest limit: a size of 1025 gives 256 rather than 1024, and an
// acceleration of 8 gives 4 rather than 7.
TEST_F(FrameSettings, ModeValuesOutsideTheirRangesTakeTheDefaults) {
  ASSERT_TRUE(create());
  struct Case {
    DWORD size, wlAccel, zoomAccel;
    int32_t wantSize, wantWlAccel, wantZoomAccel;
  } cases[] = {{200, 0, 8, 256, 4, 4}, {2000, 8, 0, 256, 4, 4}, {1024, 7, 1, 1024, 7, 1},
               {256, 1, 7, 256, 1, 7}, {255, 3, 5, 256, 3, 5},  {1025, 0xFFFFFFFF, 6, 256, 4, 6}};
  CSettingsKeyPtr u = user();
  for (const Case &c : cases) {
    ASSERT_TRUE(u->SetDWORD("Software\\KORVENT\\Qyvu\\WL", "size value", c.size));
    ASSERT_TRUE(u->SetDWORD("Software\\KORVENT\\Qyvu\\WL", "mouse acceleration", c.wlAccel));
    ASSERT_TRUE(u->SetDWORD("Software\\KORVENT\\Qyvu\\Zoom", "mouse acceleration", c.zoomAccel));
    // One frame serves all the rows, since a load replaces what the previous one left and each row
    // writes all three values.
    frame->LoadSettings();
    EXPECT_EQ(frame->m_modes.wlSizeValue, c.wantSize) << c.size;
    EXPECT_EQ(frame->m_modes.wlAcceleration, c.wantWlAccel) << c.wlAccel;
    EXPECT_EQ(frame->m_modes.zoomAcceleration, c.wantZoomAccel) << c.zoomAccel;
  }
  // Absent values: the defaults.
  clear();
  // The last row left a zoom acceleration of 6 in the store and the frame; with the values
  // deleted, this load must fall back to defaults and not keep old members.
  frame->LoadSettings();
  EXPECT_EQ(frame->m_modes.wlFlags, 30u);
  EXPECT_EQ(frame->m_modes.stackAcceleration, 4);
  EXPECT_EQ(frame->m_bCopyAllFrames, 1);
  ASSERT_TRUE(u->SetDWORD("Software\\KORVENT\\Qyvu\\Copy Settings", "Frame info", 0));
  frame->LoadSettings();
  EXPECT_EQ(frame->m_bCopyFrameInfo, 0);
  // Starting at -1 shows that the getter really stored the 0, which an initial zero would hide.
  int32_t all = -1, window = -1, info = -1;
  frame->GetCopySettings(&all, &window, &info);
  EXPECT_EQ(info, 0);
}

// The modes work with what was loaded, and what they hold is saved.
TEST_F(FrameSettings, ModeSettingsReachTheModesAndComeBack) {
  ASSERT_TRUE(create());
  CSettingsKeyPtr u = user();
  const std::string wl = std::string(kRoot) + "\\WL", zoom = std::string(kRoot) + "\\Zoom",
                    stack = std::string(kRoot) + "\\Stack Navigation",
                    roaming = std::string(kRoot) + "\\Roaming";
  ASSERT_TRUE(u->SetDWORD(wl.c_str(), "flags", 6));
  ASSERT_TRUE(u->SetDWORD(wl.c_str(), "size value", 512));
  ASSERT_TRUE(u->SetDWORD(wl.c_str(), "mouse acceleration", 2));
  ASSERT_TRUE(u->SetDWORD(zoom.c_str(), "mouse acceleration", 7));
  // Zero is a stored value like any other here and must reach the mode as 0, not be taken for an
  // absent one.
  ASSERT_TRUE(u->SetDWORD(stack.c_str(), "flags", 0));
  ASSERT_TRUE(u->SetDWORD(roaming.c_str(), "flags", 0));
  frame->LoadSettings();
  EXPECT_EQ(CMMdispModeDWL::GetFlags(), 6);
  EXPECT_EQ(CMMdispModeDWL::GetSizeValue(), 512);
  EXPECT_EQ(CMMdispModeDWL::GetAcceleration(), 2);
  EXPECT_EQ(CMMdispModeZoom::GetAcceleration(), 7);
  EXPECT_EQ(CMMdispModeStack::GetFlags(), 0);
  EXPECT_EQ(CMMdispModeRoaming::GetFlags(), 0);

  // The changes go to the modes' static setters and not to the frame's members, so SaveSettings
  // has to collect them from the modes. The size replaces the stored 512, the stack acceleration
  // had no stored value, and the zoom value must stay at the 7 that was loaded.
  CMMdispModeDWL::SetSizeValue(1024);
  CMMdispModeStack::SetAcceleration(3);
  frame->SaveSettings();
  DWORD v = 0;
  ASSERT_TRUE(u->GetDWORD(wl.c_str(), "size value", v));
  EXPECT_EQ(v, 1024u);
  ASSERT_TRUE(u->GetDWORD(stack.c_str(), "mouse acceleration", v));
  EXPECT_EQ(v, 3u);
  ASSERT_TRUE(u->GetDWORD(zoom.c_str(), "mouse acceleration", v));
  EXPECT_EQ(v, 7u);
  // The modes' settings are static and outlive the frame, so they are reset for the cases that
  // follow.
  MMresetDispModeSettings();
}

TEST_F(FrameSettings, OldHotSpotsAreRenumberedOnlyWithoutColumnLayouts) {
  ASSERT_TRUE(create());
  CSettingsKeyPtr u = user();
  ASSERT_TRUE(u->SetDWORD(kRoot, "Marker", 1));  // the root holds a value
  ASSERT_TRUE(u->SetDWORD(kBlock, "Hotspot", 2));
  // Holds 2, which would turn into 1 if the renumbering went by value and ignored the name.
  ASSERT_TRUE(u->SetDWORD(kBlock, "Other", 2));
  DWORD v = 0;
  // Column layouts present: settings of this version, left alone.
  CStringList columns;
  columns.AddTail("1");
  ASSERT_TRUE(u->SetMultiString("Software\\KORVENT\\Selection Window", "KinColW", columns));
  frame->LoadSettings();
  ASSERT_TRUE(u->GetDWORD(kBlock, "Hotspot", v));
  EXPECT_EQ(v, 2u);
  u->Delete("Software\\KORVENT\\Selection Window", "KinColW");
  // Without them: every old number in the new order, others untouched.
  struct Case {
    // The numbers 1 to 8 are permuted, while 0 and 9 stay. The mapping is not idempotent: 2
    // becomes 1, and a further load without column layouts would make that 4. The loop therefore
    // stores the old number afresh before each load.
    DWORD old, renumbered;
  } cases[] = {{0, 0}, {1, 4}, {2, 1}, {3, 5}, {4, 6}, {5, 7}, {6, 2}, {7, 8}, {8, 3}, {9, 9}};
  for (const Case &c : cases) {
    ASSERT_TRUE(u->SetDWORD(kBlock, "Hotspot", c.old));
    frame->LoadSettings();
    ASSERT_TRUE(u->GetDWORD(kBlock, "Hotspot", v));
    EXPECT_EQ(v, c.renumbered) << c.old;
  }
  // By now this value has been through all the loads above, with and without column layouts.
  ASSERT_TRUE(u->GetDWORD(kBlock, "Other", v));
  EXPECT_EQ(v, 2u);
}

}  // namespace
