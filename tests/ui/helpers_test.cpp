// The palette and screen helpers and the start-up values: the palette-device
// answer and its cache, the two fixed palettes, the work area with either
// flag, the common controls' version through the display's switch, and the
// separator marker.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "platform/win/display/metrics.h"
#include "ui/MMpalette.h"
#include "ui/MultiMon.h"
#include "ui/QyUIstartValues.h"

using uitest::UiTest;

TEST_F(UiTest, ThePaletteDeviceAnswerIsAskedOnceAndCached) {
  EXPECT_FALSE(MMisPaletteDevice());
  // The depth is changed by hand here because setDepth would also forget the cached answer, and
  // the stale FALSE below could not be seen.
  DISPLAY_CONFIG c = saved_;
  c.bitsPerPixel = 8;
  ASSERT_TRUE(DisplayConfigure(&c));
  EXPECT_FALSE(MMisPaletteDevice());  // the cached answer
  MMresetPaletteDeviceAnswer();
  EXPECT_TRUE(MMisPaletteDevice());
  // Back through the helper, which drops the cached TRUE, so the next question reaches the display
  // again.
  setDepth(32);
  EXPECT_FALSE(MMisPaletteDevice());
}

TEST_F(UiTest, GreyAndSystemIndexPalettesReplaceWhatThePaletteHeld) {
  CPalette palette;
  ASSERT_TRUE(palette.CreateHalftonePalette(nullptr));
  HGDIOBJ halftone = palette.GetSafeHandle();
  struct Case {
    bool (*build)(CPalette &);
    PALETTEENTRY (*entry)(int);
  } cases[] = {
      {MMcreateGrayPalette,
       [](int i) {
         return PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
       }},
      {MMcreateSystemIndexPalette,
       [](int i) {
         // With PC_EXPLICIT the entry's low word is an index into the hardware palette, not a
         // colour: entry 7 is {7, 0, 0}, peRed being the low byte.
         return PALETTEENTRY{BYTE(i), 0, 0, PC_EXPLICIT};
       }},
  };
  for (const Case &c : cases) {
    // Counted while the palette still holds its previous object: one made and one deleted leaves
    // the number unchanged, whereas a leak would raise it by one.
    const LONG before = GdiLiveObjects(OBJ_PAL);
    ASSERT_TRUE(c.build(palette));
    EXPECT_NE(palette.GetSafeHandle(), halftone);
    EXPECT_EQ(GdiLiveObjects(OBJ_PAL), before);  // the old one was deleted
    EXPECT_EQ(palette.GetEntryCount(), 256);
    PALETTEENTRY e[256];
    ASSERT_EQ(palette.GetPaletteEntries(0, 256, e), 256u);
    for (int i : {0, 1, 7, 128, 255}) {
      const PALETTEENTRY want = c.entry(i);
      EXPECT_EQ(e[i].peRed, want.peRed) << i;
      EXPECT_EQ(e[i].peGreen, want.peGreen) << i;
      EXPECT_EQ(e[i].peBlue, want.peBlue) << i;
      EXPECT_EQ(e[i].peFlags, want.peFlags) << i;
    }
    // The second builder has to be compared with the grey palette it replaces, not with the first
    // halftone one.
    halftone = palette.GetSafeHandle();
  }
}

TEST_F(UiTest, WorkAreaIsTheScreenOrTheDesktopLessTheTaskBar) {
  DISPLAY_CONFIG c = saved_;
  c.width = 1600;
  c.height = 1200;
  // The task bar takes the top 40 rows, so both the origin and the height of the work area differ
  // from the screen's.
  c.workArea = RECT{0, 40, 1600, 1200};
  ASSERT_TRUE(DisplayConfigure(&c));
  struct Case {
    BOOL wholeScreen;
    RECT want;
  } cases[] = {{TRUE, {0, 0, 1600, 1200}}, {FALSE, {0, 40, 1600, 1200}}};
  for (const Case &k : cases) {
    // Starts from values that neither case expects, so a call that returns TRUE without filling
    // the rectangle fails.
    RECT r = {-1, -1, -1, -1};
    EXPECT_TRUE(MultiMonGetWorkArea(&r, k.wholeScreen));
    EXPECT_TRUE(EqualRect(&r, &k.want)) << k.wholeScreen;
  }
  HDC dc = MultiMonGetDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1600);
  MultiMonReleaseDC(dc);
  EXPECT_EQ(GdiLiveObjects(OBJ_DC), 0);
}

// Rows are measured on a memory device context: its font metrics are the
// screen's.
TEST_F(UiTest, AMemoryDeviceContextMeasuresFontsAsTheScreen) {
  // A negative height asks for a character height of 17 rather than a cell height.
  HFONT made =
      CreateFontA(-17, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
  for (HGDIOBJ font : {GetStockObject(DEFAULT_GUI_FONT), GetStockObject(SYSTEM_FONT),
                       static_cast<HGDIOBJ>(made)}) {
    // Both start from zero, so a field the call left alone would not upset the byte comparison
    // below.
    TEXTMETRICA screen{}, memory{};
    HDC dc = MultiMonGetDC();
    HGDIOBJ old = SelectObject(dc, font);
    ASSERT_TRUE(GetTextMetricsA(dc, &screen));
    // The font is selected out before the context goes, so that made is free to be deleted after
    // the loop.
    SelectObject(dc, old);
    MultiMonReleaseDC(dc);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, font);
    ASSERT_TRUE(GetTextMetricsA(dc, &memory));
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(std::memcmp(&screen, &memory, sizeof screen), 0) << screen.tmHeight;
  }
  DeleteObject(made);
  EXPECT_EQ(GdiLiveObjects(OBJ_DC), 0);
}

TEST_F(UiTest, StartValuesRecordTheCommonControlsVersionAndTheMarker) {
  QyUIinitStartValues();
  EXPECT_EQ(ComCtlVersion, 600);
  EXPECT_STREQ(ToolbarSeparatorMarker.GetString(), "<<SEPARATOR>>");
  // Each round calls QyUIinitStartValues again, which has to overwrite the version left by the
  // round before. Ending on 600 leaves the global at the value checked first.
  for (int version : {470, 471, 600}) {
    DISPLAY_CONFIG c = saved_;
    c.comctlVersion = version;
    ASSERT_TRUE(DisplayConfigure(&c));
    QyUIinitStartValues();
    EXPECT_EQ(ComCtlVersion, version);
  }
}
