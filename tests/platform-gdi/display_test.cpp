// The headless display: metrics and parameters of the classic look, system
// colours, the built-in common-controls and theme modules, the screen's
// device context over the composed screen, and the depths a test may switch
// to (16 bits, a 256-colour palette device, a 16-colour device).
#include <cstring>

#include "canvas.h"
#include "platform/win/display/display.h"
#include "platform/win/display/metrics.h"
#include "platform/win/display/png.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/muldiv.h"
#include "oracle.h"

namespace {

// Switches the display for one test and puts it back.
class DisplayTest : public testing::Test {
 protected:
  // Every test starts by recording the configuration it finds; configure() and TearDown both build
  // on this copy.
  void SetUp() override { DisplayGetConfig(&saved_); }
  // Runs after a failed ASSERT as well, so a changed depth does not reach the next test. The
  // system palette is reset separately, after the configuration is back.
  void TearDown() override {
    DisplayConfigure(&saved_);
    GdiResetSystemPalette();
  }
  // Starts from the saved configuration, not the current one, so each call drops what an earlier
  // call changed: configure(32) after a themed call turns the theme off again. The ASSERT leaves
  // only this helper; the calling test goes on.
  void configure(int bpp, int comctl = 600, BOOL themed = FALSE) {
    DISPLAY_CONFIG c = saved_;
    c.bitsPerPixel = bpp;
    c.comctlVersion = comctl;
    c.themed = themed;
    ASSERT_TRUE(DisplayConfigure(&c));
    GdiResetSystemPalette();
  }
  DISPLAY_CONFIG saved_;
};

using DllGetVersionProc = HRESULT (*)(DLLVERSIONINFO *);
using IsAppThemedProc = BOOL (*)();

// An export as the function it is (through the generic function type).
template <class F>
F procAs(FARPROC p) {
  // The step through void (*)() avoids the compiler's warning about casting between unlike
  // function types. Nothing checks the signature, so F has to match the export; a null pointer
  // stays null for the caller to test.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

}  // namespace

TEST_F(DisplayTest, ClassicMetricsAgreeWithTheNonClientRecord) {
  DISPLAY_CONFIG c = saved_;
  c.width = 1600;
  c.height = 1200;
  // Thirty rows at the bottom are left out, so the work area cannot be mistaken for the whole
  // screen.
  c.workArea = RECT{0, 0, 1600, 1170};
  ASSERT_TRUE(DisplayConfigure(&c));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1200);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_TRUE(EqualRect(&work, &c.workArea));
  NONCLIENTMETRICSA ncm{};
  // The size is a literal, not sizeof, because the call accepts exactly this record length, as the
  // refusal of 344 further down shows.
  ncm.cbSize = 340;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 340, &ncm, 0));
  // The system metric counts one pixel more than the record does: a menu height of 18 in the
  // record is 19 here.
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), ncm.iMenuHeight + 1);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), ncm.iCaptionHeight + 1);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), ncm.iScrollWidth);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 19);
  // A negative height is the character height without internal leading. Eight points at 96 dots an
  // inch is 8 * 96 / 72 = 10.67, rounded to 11.
  EXPECT_EQ(ncm.lfMenuFont.lfHeight, -11);
  EXPECT_STREQ(ncm.lfMenuFont.lfFaceName, "Tahoma");
  EXPECT_EQ(ncm.lfCaptionFont.lfWeight, 700);
  ncm.cbSize = 344;  // only the 340-byte record
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 344, &ncm, 0));
  LOGFONTA icon{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof icon, &icon, 0));
  EXPECT_EQ(icon.lfHeight, -11);
  // An unknown action fails, and an unknown metric below reads as 0.
  EXPECT_FALSE(SystemParametersInfoA(0x1234, 0, &icon, 0));
  EXPECT_EQ(GetSystemMetrics(12345), 0);
}

TEST_F(DisplayTest, SystemColoursAndTheirBrushes) {
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(10, 36, 106));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  // An index outside the table gives 0, the same value as black, so the result alone does not tell
  // the two apart.
  EXPECT_EQ(GetSysColor(99), 0u);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  // Asking twice gives the same handle: the brush is shared and belongs to the system. Deleting it
  // reports success, as with a stock object, and leaves it usable.
  EXPECT_EQ(face, GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_TRUE(DeleteObject(face));
  LOGBRUSH lb;
  ASSERT_EQ(GetObjectA(face, sizeof lb, &lb), static_cast<INT>(sizeof lb));  // still there
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
  Canvas c(2, 1);
  RECT r{0, 0, 2, 1};
  FillRect(c.dc(), &r,
           reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));  // a colour index in place of a brush
  // The 1 added to the index keeps colour 0 apart from a null brush; FillRect has to take it off
  // again to find the highlight colour.
  EXPECT_EQ(c.at(1, 0), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(DisplayTest, CommonControlsVersionAndTheThemeModule) {
  DisplayInit();
  struct Row {
    int version;
    DWORD major, minor;
  } rows[] = {{600, 6, 0}, {471, 4, 71}, {470, 4, 70}};
  for (const Row &r : rows) {
    // The version is set before the module is loaded, so each round asks a library that should
    // report the row's numbers.
    configure(32, r.version);
    HMODULE comctl = LoadLibraryA("COMCTL32.DLL");
    ASSERT_TRUE(comctl);
    auto get = procAs<DllGetVersionProc>(GetProcAddress(comctl, "DllGetVersion"));
    ASSERT_TRUE(get);
    DLLVERSIONINFO info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(get(&info), 0);
    EXPECT_EQ(info.dwMajorVersion, r.major);
    EXPECT_EQ(info.dwMinorVersion, r.minor);
    // A record size too small for the version fields has to be refused with a failing HRESULT.
    info.cbSize = 4;
    EXPECT_NE(get(&info), 0);
    FreeLibrary(comctl);
  }
  configure(32);
  // Without a theme the module cannot be loaded at all, which is how a program finds out that it
  // must draw the classic look.
  EXPECT_EQ(LoadLibraryA("UxTheme.dll"), nullptr);
  configure(32, 600, TRUE);
  // Lower case and no extension here, against the full name in the other calls: both forms find
  // the module.
  HMODULE theme = LoadLibraryA("uxtheme");
  ASSERT_TRUE(theme);
  auto themed = procAs<IsAppThemedProc>(GetProcAddress(theme, "IsAppThemed"));
  ASSERT_TRUE(themed);
  EXPECT_TRUE(themed());
  EXPECT_TRUE(GetProcAddress(theme, "EnableThemeDialogTexture"));
  // Turns the theme off while the handle from above is still held, to see what that handle does
  // afterwards.
  configure(32);
  EXPECT_EQ(LoadLibraryA("UxTheme.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(theme, "IsAppThemed"), nullptr);  // an old handle resolves nothing
}

TEST_F(DisplayTest, TheScreensDeviceContextReadsTheComposedScreen) {
  HDC screen = GetDC(nullptr);
  // Reads a point outside the rectangle filled next, so it shows the bare desktop.
  EXPECT_EQ(GetPixel(screen, 10, 10), saved_.desktopColor);
  RECT r{0, 0, 3, 2};
  FillRect(screen, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // A second device context must see what was drawn through the first. (2, 1) is the last pixel
  // inside the 3 by 2 rectangle, since right and bottom are exclusive.
  HDC again = GetDC(nullptr);
  EXPECT_EQ(GetPixel(again, 2, 1), RGB(0, 0, 0));
  ReleaseDC(nullptr, again);
  TempFile png("screen.png");
  ASSERT_TRUE(DisplayWriteScreenPng(png.path().c_str()));
  std::vector<uint8_t> pixels;
  int w, h;
  ASSERT_TRUE(PngReadBgra(png.path().c_str(), pixels, w, h));
  EXPECT_EQ(w, saved_.width);
  EXPECT_EQ(h, saved_.height);
  // The OR of the three bytes is 0 only when all are 0, so the first pixel is black in the file
  // too.
  EXPECT_EQ(pixels[0] | pixels[1] | pixels[2], 0);
  // Byte offset of pixel (10, 10): ten full rows and ten pixels, four bytes each. At a width of
  // 800 that is 8010 * 4 = 32040. The order is blue, green, red, so red is read at offset 2.
  size_t at = (static_cast<size_t>(w) * 10 + 10) * 4;
  EXPECT_EQ(RGB(pixels[at + 2], pixels[at + 1], pixels[at]), saved_.desktopColor);
  PatBlt(screen, 0, 0, 3, 2, PATCOPY);  // the desktop's white brush: the test leaves nothing black
  ReleaseDC(nullptr, screen);
}

// The screen's device context composes the screen only when its pixels are
// first used; after measuring text its pixels are still the composed screen's.
TEST_F(DisplayTest, TheScreensDeviceContextComposedOnFirstUseEqualsTheScreen) {
  HDC paint = GetDC(nullptr);
  // Covers x 5 to 8 and y 4 to 6, inside the 12 by 12 corner compared below. It is drawn and
  // released first, so the next device context has to pick it up from the screen.
  RECT mark{5, 4, 9, 7};
  FillRect(paint, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(nullptr, paint);
  constexpr int kSide = 12;
  HDC screen = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
  // Measuring needs the font but no pixels, so it must not leave the device context with a blank
  // or outdated surface.
  SIZE extent{};
  EXPECT_TRUE(GetTextExtentPoint32A(screen, "Patient", 7, &extent));
  EXPECT_GT(extent.cx, 0);
  SelectObject(screen, oldFont);
  HDC copy = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
  HGDIOBJ oldBitmap = SelectObject(copy, bitmap);
  // The first use of the screen's pixels through this device context.
  EXPECT_TRUE(BitBlt(copy, 0, 0, kSide, kSide, screen, 0, 0, SRCCOPY));
  // The plain path: the screen as composed now.
  std::shared_ptr<display::ScreenBuffer> composed = display::current().compose();
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Composed pixels hold red in bits 16 to 23 and blue in the low byte, the reverse of a
      // COLORREF, hence the shifts.
      const uint32_t p = composed->pixels[static_cast<size_t>(y) * composed->width + x];
      EXPECT_EQ(GetPixel(copy, x, y), RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
          << x << "," << y;
    }
  // Makes sure the mark is really in the copy; the loop alone would also pass if it were absent
  // from both sides.
  EXPECT_EQ(GetPixel(copy, 5, 4), RGB(0, 0, 0));
  SelectObject(copy, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(copy);
  // Paints over the mark, so later tests find the desktop as it was.
  PatBlt(screen, 0, 0, kSide, kSide, PATCOPY);  // the desktop's white brush
  ReleaseDC(nullptr, screen);
}

TEST_F(DisplayTest, DepthsATestMaySwitchTo) {
  struct Row {
    int bpp;
    bool palette;
    DWORD compression;
  } rows[] = {{16, false, BI_BITFIELDS}, {8, true, BI_RGB}, {4, false, BI_RGB}};
  for (const Row &r : rows) {
    // Comes before GetDC, so the device context and the bitmap made from it belong to the new
    // depth.
    configure(r.bpp);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), r.bpp);
    EXPECT_EQ((GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0, r.palette);
    // Bitmaps compatible with the screen have its depth, as GetDIBits reports it.
    HBITMAP b = CreateCompatibleBitmap(screen, 4, 4);
    // Room for 256 entries after the header, because the format query may write a colour table or
    // masks there.
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colors[256];
    } info{};
    info.h.biSize = 40;
    // No buffer and a zero bit count: the call fills in the header and still returns the four
    // lines.
    EXPECT_EQ(
        GetDIBits(screen, b, 0, 4, nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS),
        4);
    EXPECT_EQ(info.h.biBitCount, r.bpp);
    EXPECT_EQ(info.h.biCompression, r.compression);
    if (r.bpp == 16) {
      // The masks start where the colours would. This is the red one of the 5-6-5 layout: the top
      // five of 16 bits.
      EXPECT_EQ(reinterpret_cast<DWORD *>(info.colors)[0], 0xF800u);
    }
    DeleteObject(b);
    ReleaseDC(nullptr, screen);
  }
}

TEST_F(DisplayTest, PaletteDeviceRealisesIntoTheSystemPalette) {
  HDC screen = GetDC(nullptr);
  PALETTEENTRY sys[256];
  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, sys),
            0u);  // true colour: callers use their own tables
  EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_ERROR));
  ReleaseDC(nullptr, screen);
  configure(8);
  // A new device context for the new depth; the true-colour one was released before the switch.
  screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
  EXPECT_EQ(GetDeviceCaps(screen, NUMRESERVED), 20);
  EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), 20);
  ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, sys), 256u);
  // A count of zero with no buffer asks for the size of the palette.
  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 0, nullptr), 256u);
  // A sum of 0 means all three parts are 0, black; the AND below is 255 only if all three are 255,
  // white.
  EXPECT_EQ(sys[0].peRed + sys[0].peGreen + sys[0].peBlue, 0);
  EXPECT_EQ(sys[255].peRed & sys[255].peGreen & sys[255].peBlue, 255);
  EXPECT_EQ(sys[249].peRed, 255);  // red among the last ten
  // A grey ramp realised in the foreground takes free entries.
  struct {
    // Laid out as a LOGPALETTE, which declares just one entry, with room for 64; the cast passed
    // to CreatePalette depends on the order of these fields.
    WORD version, count;
    PALETTEENTRY e[64];
  } lp{0x300, 64, {}};
  // Greys 1, 5, 9 up to 253. PC_NOCOLLAPSE asks for an entry of its own for each, instead of a
  // match with a colour already in the system palette.
  for (int i = 0; i < 64; ++i)
    lp.e[i] = PALETTEENTRY{BYTE(i * 4 + 1), BYTE(i * 4 + 1), BYTE(i * 4 + 1), PC_NOCOLLAPSE};
  HPALETTE grey = CreatePalette(reinterpret_cast<LOGPALETTE *>(&lp));
  // FALSE selects it as a foreground palette, which may claim free entries when realised.
  HPALETTE old = SelectPalette(screen, grey, FALSE);
  EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(screen), 64u);
  GetSystemPaletteEntries(screen, 0, 256, sys);
  // Ten static colours sit at each end, so the free entries start at 10. The last grey, number 63,
  // lands in 10 + 63 = 73 with the value 63 * 4 + 1 = 253.
  EXPECT_EQ(sys[10].peRed, 1);
  EXPECT_EQ(sys[73].peRed, 253);
  EXPECT_EQ(sys[9].peRed, 166);  // static colours stay
  // Without the static colours, entries 1..254 are free, and back.
  EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_STATIC));
  EXPECT_EQ(GetSystemPaletteUse(screen), static_cast<UINT>(SYSPAL_NOSTATIC));
  // Realised again under the new use, the ramp moves down to start at entry 1, where a static
  // colour was.
  EXPECT_EQ(RealizePalette(screen), 64u);
  GetSystemPaletteEntries(screen, 0, 256, sys);
  EXPECT_EQ(sys[1].peRed, 1);
  // Going back restores the static colours at once: entry 1 reads 128 again with no RealizePalette
  // in between.
  EXPECT_EQ(SetSystemPaletteUse(screen, SYSPAL_STATIC), static_cast<UINT>(SYSPAL_NOSTATIC));
  GetSystemPaletteEntries(screen, 0, 256, sys);
  EXPECT_EQ(sys[1].peRed, 128);
  // The old palette goes back first, so the grey one is no longer selected when it is deleted.
  SelectPalette(screen, old, FALSE);
  DeleteObject(grey);
  ReleaseDC(nullptr, screen);
}

TEST(Palettes, LogicalPalettesHalftoneAndPaletteRelativeColours) {
  LiveCounts before;
  HPALETTE half = CreateHalftonePalette(nullptr);
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(half, 0, 256, e), 256u);
  EXPECT_EQ(GetPaletteEntries(half, 0, 0, nullptr), 256u);
  EXPECT_EQ(e[0].peRed + e[0].peGreen + e[0].peBlue, 0);
  EXPECT_EQ(e[255].peRed & e[255].peGreen & e[255].peBlue, 255);
  // The colour cube follows ten leading entries, in steps of 51 with red slowest: 51, 102, 153 are
  // steps 1, 2, 3, so the index is 10 + 36 + 12 + 3 = 61.
  EXPECT_EQ(GetNearestPaletteIndex(half, RGB(51, 102, 153)), 10u + 1 * 36 + 2 * 6 + 3);
  // Only 250 to 255 exist, so ten asked for give six; a start at 256 gives none.
  EXPECT_EQ(GetPaletteEntries(half, 250, 10, e), 6u);
  EXPECT_EQ(GetPaletteEntries(half, 256, 1, e), 0u);
  struct {
    WORD version, count;
    PALETTEENTRY e[2];
  } lp{0x300, 2, {{10, 20, 30, 0}, {200, 100, 50, 0}}};
  HPALETTE two = CreatePalette(reinterpret_cast<LOGPALETTE *>(&lp));
  // The version has to be 0x300; anything else in this test's reach, here 0x200, makes no palette.
  lp.version = 0x200;
  EXPECT_EQ(CreatePalette(reinterpret_cast<LOGPALETTE *>(&lp)), nullptr);
  PALETTEENTRY blue{0, 0, 255, 0};
  // Five entries are asked for but just one is left after index 1. The count must be cut before
  // reading, since blue is a single entry.
  EXPECT_EQ(SetPaletteEntries(two, 1, 5, &blue), 1u);
  {
    // The inner scope matters: the canvas has to release the palette before the live counts are
    // compared at the end.
    Canvas c(2, 1);
    SelectPalette(c.dc(), two, FALSE);
    DeleteObject(two);  // selected: it stays until the canvas lets it go
    SetPixelV(c.dc(), 0, 0, PALETTEINDEX(0));
    SetPixelV(c.dc(), 1, 0, PALETTEINDEX(1));
    // Index 0 still has its first colour, and index 1 has the blue set above, so the drawing uses
    // the palette's current entries.
    EXPECT_EQ(c.at(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(c.at(1, 0), RGB(0, 0, 255));
  }
  DeleteObject(half);
  EXPECT_TRUE(before == LiveCounts{});
}

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesOverflow) {
  struct Row {
    INT a, b, c, want;
  } rows[] = {{12, 96, 72, 16},
              {9, 96, 72, 12},
              {10, 96, 72, 13},
              {7, 1, 2, 4},
              {-7, 1, 2, -4},
              {7, -1, 2, -4},
              {-7, -1, -2, -4},
              {5, 3, 0, -1},
              {INT32_MAX, 2, 1, -1},
              {INT32_MAX, 2, 2, INT32_MAX},
              {INT32_MIN, 1, 1, INT32_MIN},
              {0, 5, 7, 0}};
  for (const Row &r : rows)
    EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.want) << r.a << "*" << r.b << "/" << r.c;
}
