// A tile's display context: the window a session gives it (the image's own
// window, presets, full range) and its sharing with a reference tile, the
// inverse flag with MONOCHROME1 and presentation LUTs, the LUT name on a
// palette without colours, and a presentation state's size modes, modality
// LUT and VOI.
#include <gtest/gtest.h>

#include <memory>

#include "dicom/DCODpresentationState.h"
#include "irc_fixture.h"
#include "ui/MMpalette.h"
#include "ui/fixture.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwlPresets.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer_env.h"

using namespace irctest;

namespace {

// The frame's own stored window as its first preset.
void giveStoredWindow(IrcFrame &f, float center, float width) {
  CMMwlPresetList *list = new CMMwlPresetList;
  CMMwindowLevel *w = new CMMwindowLevel;
  w->SetDataRange(float(f.GetMinValue()), float(f.GetMaxValue()));
  // SetCenterWidth takes the width first, in spite of its name; the centre of 100 expected in the
  // test below confirms this order.
  w->SetCenterWidth(width, center);
  w->SetType(CMMwindowLevel::TypeStored);
  list->Add(w);
  f.SetWindowPresets(list);
  // Gives up the local reference; the frame keeps the list from here on.
  list->Release();
}

class IrcContext : public viewerenv::SettingsTest {};

TEST_F(IrcContext, WindowsFromTheSessionAndTheirSharing) {
  // The ramps start at 0 and 10, so sharing below rests on equal windows and not on equal pixels.
  IrcFrame a(16, 16, ramp(16, 16, 0)), b(16, 16, ramp(16, 16, 10));
  Session s;
  s.prescale = MMloadText(kMMstrDefaultPreset);
  // No stored window: full range.
  Tile plain(tileOn(&a, 16, 16));
  plain->ApplyDisplaySession(&s, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(plain->GetWindowLevel()->GetType(), CMMwindowLevel::TypeFullRange);

  giveStoredWindow(a, 100, 50);
  giveStoredWindow(b, 100, 50);
  Tile first(tileOn(&a, 16, 16)), second(tileOn(&b, 16, 16));
  // -1 is neither answer, so a 0 or 1 afterwards shows that the call wrote its result.
  int32_t shared = -1, stateShared = -1;
  // Without a reference tile there is no window to share, and the tile takes its frame's stored
  // one.
  first->ApplyDisplaySession(&s, nullptr, nullptr, &shared, &stateShared, 0);
  EXPECT_EQ(shared, 0);
  EXPECT_EQ(stateShared, 1);
  EXPECT_FLOAT_EQ(first->GetWindowLevel()->GetCenter(), 100);
  second->ApplyDisplaySession(&s, first.get(), nullptr, &shared, nullptr, 0);
  EXPECT_EQ(shared, 1);
  // Sharing means the same object, not equal values: a change through one tile shows in the other.
  EXPECT_EQ(second->GetWindowLevel(), first->GetWindowLevel());

  // Different windows: shared only with "WLmode" 2.
  IrcFrame c(16, 16, ramp(16, 16, 0));
  giveStoredWindow(c, 300, 80);
  Tile third(tileOn(&c, 16, 16));
  third->ApplyDisplaySession(&s, first.get(), nullptr, &shared, nullptr, 0);
  EXPECT_EQ(shared, 0);
  EXPECT_NE(third->GetWindowLevel(), first->GetWindowLevel());
  s.wlMode = 2;
  // Applied again to a tile that already has its own 300/80 window, which gives way to the
  // reference tile's.
  third->ApplyDisplaySession(&s, first.get(), nullptr, &shared, nullptr, 0);
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(third->GetWindowLevel(), first->GetWindowLevel());

  // An unknown preset name falls back to the full range; interpolation and
  // the overlay flag follow the session.
  s.prescale = "no such preset";
  s.wlMode = 0;
  s.interpolation = 3;
  s.ignoreOverlays = 1;
  Tile fourth(tileOn(&c, 16, 16));
  // Cleared so that the flag found below must come from applying the session.
  fourth->SetModified(0);
  fourth->ApplyDisplaySession(&s, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(fourth->GetWindowLevel()->GetType(), CMMwindowLevel::TypeFullRange);
  EXPECT_EQ(fourth->GetInterpolation(), 3);
  EXPECT_TRUE(fourth->IsModified());
  EXPECT_TRUE(fourth->GetFlags() & CIrc::FlagHideOverlays);
}

TEST_F(IrcContext, InverseFromTheSessionThePhotometricAndThePresentationLut) {
  IrcFrame f(8, 8, ramp(8, 8, 0));
  // The session's flag flips what the photometric asks for: MONOCHROME1 alone is inverse, and
  // MONOCHROME1 with the flag is back to normal.
  struct Case {
    int32_t photometric, inverse;
    bool expected;
  } cases[] = {{MM_PHOTOMETRIC_MONOCHROME1, 0, true},
               {MM_PHOTOMETRIC_MONOCHROME1, 1, false},
               {MM_PHOTOMETRIC_MONOCHROME2, 1, true},
               {MM_PHOTOMETRIC_MONOCHROME2, 0, false}};
  for (const Case &c : cases) {
    f.photometric = c.photometric;
    Tile t(tileOn(&f, 8, 8));
    Session s;
    s.inverse = c.inverse;
    t->GetLutSet()->ApplyDisplaySession(&s, nullptr, &f);
    EXPECT_EQ(t->GetInverseVideo(), c.expected ? 1 : 0) << c.photometric << " " << c.inverse;
  }
  // A presentation LUT table: never inverse, whatever the session says.
  DCODpresentationState *ps = new DCODpresentationState;
  ps->presentationLut = new DCODpresentationLut;
  ps->presentationLut->lut = new DCODlut;
  DCODlut &lut = *ps->presentationLut->lut;
  lut.entryCount = 256;
  lut.entries = static_cast<uint16_t *>(malloc(256 * sizeof(uint16_t)));
  // A falling table, with entry 0 at 255 and entry 255 at 0, so the inversion is already part of
  // the LUT itself.
  for (int i = 0; i < 256; ++i) lut.entries[i] = uint16_t(255 - i);
  f.photometric = MM_PHOTOMETRIC_MONOCHROME1;
  Tile t(tileOn(&f, 8, 8));
  Session s;
  s.inverse = 1;
  t->GetLutSet()->ApplyDisplaySession(&s, ps, &f);
  EXPECT_EQ(t->GetInverseVideo(), 0);
  // The table is taken over as a custom correction, which is what replaces the inverse flag.
  EXPECT_EQ(t->GetLutCorrection()->GetMode(), CMMlutCorrection::ModeCustom);
  RefObjectRelease(ps);
}

TEST_F(IrcContext, PresentationStateSizeModesModalityAndVoi) {
  IrcFrame f(20, 10, ramp(20, 10, 0));
  DCODpresentationState *ps = new DCODpresentationState;
  DCODdisplayedArea *area = new DCODdisplayedArea;
  area->sizeMode = 2;  // TRUE SIZE
  area->pixelSpacingColumn = area->pixelSpacingRow = 0.5f;
  area->bottomRightX = 20;
  area->bottomRightY = 10;
  ps->displayedAreas = new DCODnamedObjectMap;
  ps->displayedAreas->Add("all", area);
  // The map holds its own reference after Add, so the local one can go; the VOI window below is
  // handled the same way.
  RefObjectRelease(area);
  ps->modality = new DCODmodalityTransform;
  ps->modality->slope = 2;
  ps->modality->intercept = -10;
  DCODvoiWindow *voi = new DCODvoiWindow;
  voi->center = 150;
  voi->width = 100;
  ps->voiWindows = new DCODnamedObjectMap;
  // Filed under the frame's own uid, by which the window is found for this image.
  ps->voiWindows->Add(f.uid.c_str(), voi);
  RefObjectRelease(voi);
  f.presentationState = ps;

  Tile t(tileOn(&f, 20, 10));
  // 3 is neither the default nor the expected 2, so both a kept and a changed zoom can be
  // recognised.
  ASSERT_TRUE(t->SetZoom(3));
  Session s;
  // Screen pixel size unknown: the zoom stays.
  t->ApplyDisplaySession(&s, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_FLOAT_EQ(t->GetZoom(), 3.0f);
  ASSERT_NE(f.GetModalityLut(), nullptr);
  // Slope 2 and intercept -10 turn 100 into 2 * 100 - 10 = 190.
  EXPECT_FLOAT_EQ(f.GetModalityLut()->Apply(100), 190.0f);
  EXPECT_EQ(t->GetWindowLevel()->GetType(), CMMwindowLevel::TypeImage);
  EXPECT_FLOAT_EQ(t->GetWindowLevel()->GetCenter(), 150.0f);
  // A screen of 0.25 mm pixels shows 0.5 mm pixels at zoom 2.
  struct Screen : CMMdisplayHost {
    // The zoom is the image's pixel spacing over the screen's: 0.5 / 0.25 = 2.
    float GetScreenPixelSizeY() override { return 0.25f; }
  } screen;
  MMsetDisplayHost(&screen);
  t->ApplyDisplaySession(&s, nullptr, nullptr, nullptr, nullptr, 0);
  // The host is a global pointer to a local object, so it is cleared before that object goes out
  // of scope.
  MMsetDisplayHost(nullptr);
  EXPECT_FLOAT_EQ(t->GetZoom(), 2.0f);
  EXPECT_EQ(t->GetZoomMode(), MM_ZOOM_FACTOR);
  // "IgnorePState" leaves the state alone.
  Tile u(tileOn(&f, 20, 10));
  s.ignoreState = 1;
  u->ApplyDisplaySession(&s, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(u->GetPresentationState(), nullptr);
  // The frame's pointer is cleared and the tile that uses the state destroyed before the last
  // local reference is released.
  f.presentationState = nullptr;
  t.reset();
  RefObjectRelease(ps);
}

TEST_F(IrcContext, TextInformationByName) {
  CMMtextInfoConfigPairList *list = MMgetTextInfoConfigs();
  ASSERT_NE(list, nullptr);
  // The list is shared by the process; entries from elsewhere could match the names used here.
  list->RemoveAll();
  auto add = [&](const char *name) {
    CMMtextInfoConfigPair *p = new CMMtextInfoConfigPair;
    p->SetName(name);
    CMMtextInfoConfig *c = new CMMtextInfoConfig;
    p->SetConfig(2, c);
    // The pair keeps the config, so the local reference is dropped. The returned pair is owned by
    // the list and valid as long as it stays there.
    c->Release();
    list->Add(p);
    return p;
  };
  const std::string fallback = MMloadText(kMMstrDefaultPreset);
  // Two pairs carry the default name on purpose: the fallback for an unknown name picks the one
  // added last, d2.
  CMMtextInfoConfigPair *a = add("CT"), *d1 = add(fallback.c_str()), *d2 = add(fallback.c_str());
  (void)d1;
  IrcFrame f(8, 8, {});
  Tile t(tileOn(&f, 8, 8));
  t->SelectTextInfoConfig("CT");
  EXPECT_EQ(t->GetTextInfoConfig(), a);
  t->SelectTextInfoConfig("unknown");
  EXPECT_EQ(t->GetTextInfoConfig(), d2);
  // A copy gets a copy of the pair, not the pair.
  CIrcCopyOptions copy;
  Tile u(t->Clone(nullptr, 0, copy));
  ASSERT_NE(u->GetTextInfoConfig(), nullptr);
  EXPECT_NE(u->GetTextInfoConfig(), d2);
  EXPECT_EQ(u->GetTextInfoConfig()->GetName(), fallback);
  // The copy goes down to the configs, so editing one tile's text does not alter the other's.
  EXPECT_NE(u->GetTextInfoConfig()->GetConfig(2), d2->GetConfig(2));
  // This reserved text stands for no information at all and clears the selection instead of
  // falling back.
  t->SelectTextInfoConfig(MMloadText(kMMstrNoTextInfo));
  EXPECT_EQ(t->GetTextInfoConfig(), nullptr);
  // Through the session.
  Session s;
  s.prescale = "x";
  s.imInformation = "CT";
  t->ApplyDisplaySession(&s, nullptr, nullptr, nullptr, nullptr, 1);
  EXPECT_EQ(t->GetTextInfoConfig(), a);
  // The tiles point to pairs in the list, so they go before the list is freed.
  t.reset();
  u.reset();
  MMfreeTextInfoConfigs();
}

class IrcContextPalette : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    // The settings are set up after the user interface and removed before it, in reverse order.
    viewerenv::freshSettings(user);
  }
  void TearDown() override {
    viewerenv::leaveSettings();
    uitest::UiTest::TearDown();
  }
  CSettingsKeyPtr user;
};

TEST_F(IrcContextPalette, NoColourLutWithoutColourEntries) {
  // The test needs a display with a palette, which 8 bits per pixel gives.
  setDepth(8);
  // The layout is a global, so it is saved here and put back at the end for later tests.
  const MMpaletteLayout saved = MMdisplayPaletteLayout;
  MMdisplayPaletteLayout.colorCount = 0;
  IrcFrame f(8, 8, ramp(8, 8, 0));
  Tile t(tileOn(&f, 8, 8));
  Session s;
  s.lutName = "anything";
  t->GetLutSet()->ApplyDisplaySession(&s, nullptr, &f);
  // Index 0 means no colour LUT: the name in the session has no effect while the palette has no
  // colour entries.
  EXPECT_EQ(t->GetLutSet()->GetLutIndex(), 0);
  MMdisplayPaletteLayout = saved;
}

}  // namespace
