// Handles and device contexts: checked handles, object lifetime across
// selection and deletion, saved states, origins and device capabilities.
#include "canvas.h"
#include "platform/win/display/display.h"
#include "platform/win/kernel/error.h"

TEST(Handles, StaleWrongKindAndBogusHandlesFailCleanly) {
  LiveCounts before;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  ASSERT_TRUE(pen);
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The slot is used again, but never under the old handle.
  HPEN again = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  EXPECT_NE(again, pen);
  {
    Canvas c(4, 4);
    EXPECT_EQ(SelectObject(c.dc(), pen), nullptr);
    // A handle of another kind where a brush is asked for.
    RECT r{0, 0, 4, 4};
    EXPECT_EQ(FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(again)), 0);
    EXPECT_EQ(c.count(RGB(255, 255, 255)), 16);
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(again), GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(again)));
    // Values that were never handles.
    for (uintptr_t bogus :
         {uintptr_t(0), uintptr_t(1), uintptr_t(0xDEADBEEF), ~uintptr_t(0), uintptr_t(&r)}) {
      HGDIOBJ h = reinterpret_cast<HGDIOBJ>(bogus);
      EXPECT_EQ(GetObjectType(h), 0u);
      EXPECT_FALSE(DeleteObject(h));
      EXPECT_EQ(SelectObject(c.dc(), h), nullptr);
      EXPECT_FALSE(Rectangle(reinterpret_cast<HDC>(h), 0, 0, 2, 2));
    }
  }
  DeleteObject(again);
  EXPECT_TRUE(before == LiveCounts{});
}

TEST(Handles, StockObjectsStayAndSelectionReturnsThePrevious) {
  Canvas c(4, 4);
  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  EXPECT_EQ(GetObjectType(black), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_TRUE(DeleteObject(black));  // accepted, and nothing happens
  EXPECT_EQ(GetObjectType(black), static_cast<DWORD>(OBJ_BRUSH));
  HGDIOBJ first = SelectObject(c.dc(), black);
  EXPECT_EQ(first, GetStockObject(WHITE_BRUSH));  // what a new device context starts with
  EXPECT_EQ(SelectObject(c.dc(), first), black);
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_BRUSH), first);
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_FONT), GetStockObject(SYSTEM_FONT));
  LOGBRUSH lb;
  EXPECT_EQ(GetObjectA(black, sizeof lb, &lb), static_cast<INT>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(0, 0, 0));
  LOGFONTA lf;
  EXPECT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf), 60);
  EXPECT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), 0, nullptr), 60);
  WORD entries = 0;
  EXPECT_EQ(GetObjectA(GetStockObject(DEFAULT_PALETTE), sizeof entries, &entries), 2);
  EXPECT_EQ(entries, 20);
}

TEST(Handles, DeletedObjectsStillSelectedLiveUntilDeselected) {
  LiveCounts before;
  {
    Canvas c(6, 2);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc(), red);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(GetObjectType(red), 0u);  // the handle is gone at once
    MoveToEx(c.dc(), 0, 0, nullptr);
    LineTo(c.dc(), 6, 0);  // the pen itself is still there
    EXPECT_EQ(c.count(RGB(255, 0, 0)), 6);
    EXPECT_EQ(GdiLiveObjects(OBJ_PEN), before.pens + 1);
    SelectObject(c.dc(), old);
    EXPECT_EQ(GdiLiveObjects(OBJ_PEN), before.pens);

    // A DIB section deleted while selected: its pixels stay drawable until
    // the device context lets it go.
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, dib);
    EXPECT_TRUE(DeleteObject(dib));
    PatBlt(dc, 0, 0, 8, 8, WHITENESS);
    EXPECT_EQ(static_cast<uint32_t *>(bits)[63], 0xFFFFFFu);
    EXPECT_EQ(SelectObject(dc, dib), nullptr);
    EXPECT_EQ(GdiLiveObjects(OBJ_BITMAP), before.bitmaps + 2);  // the canvas's and this one
    SelectObject(dc, oldBitmap);
    EXPECT_EQ(GdiLiveObjects(OBJ_BITMAP), before.bitmaps + 1);
    // One deleted with its device context still holding it goes with the device context.
    HBITMAP second = CreateCompatibleBitmap(c.dc(), 4, 4);
    SelectObject(dc, second);
    DeleteObject(second);
    DeleteDC(dc);
  }
  EXPECT_TRUE(before == LiveCounts{});
}

TEST(Handles, ABitmapIsSelectedIntoOneDeviceContextAtATime) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ oa = SelectObject(a, bmp);
  ASSERT_TRUE(oa);
  EXPECT_EQ(SelectObject(b, bmp), nullptr);
  SelectObject(a, oa);
  HGDIOBJ ob = SelectObject(b, bmp);
  EXPECT_TRUE(ob);
  // A fresh memory device context holds a one-bit bitmap, so a bitmap made
  // compatible with it is one-bit too.
  HBITMAP mono = CreateCompatibleBitmap(a, 4, 4);
  BITMAP bm;
  GetObjectA(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HBITMAP colour = CreateCompatibleBitmap(b, 4, 4);
  GetObjectA(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  SelectObject(b, ob);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteObject(bmp);
  DeleteDC(a);
  DeleteDC(b);
  // Window and screen device contexts are released, not deleted.
  HDC screen = GetDC(nullptr);
  EXPECT_FALSE(DeleteDC(screen));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
}

TEST(DeviceContext, SaveAndRestoreBringBackObjectsAttributesAndClip) {
  Canvas c(8, 4);
  HDC dc = c.dc();
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  EXPECT_EQ(SaveDC(dc), 1);
  SelectObject(dc, red);
  SetBkColor(dc, RGB(1, 2, 3));
  SetWindowOrgEx(dc, 1, 0, nullptr);
  IntersectClipRect(dc, 1, 0, 3, 4);
  EXPECT_EQ(SaveDC(dc), 2);
  SetROP2(dc, R2_NOT);
  EXPECT_EQ(SaveDC(dc), 3);
  EXPECT_FALSE(RestoreDC(dc, 4));
  EXPECT_FALSE(RestoreDC(dc, 0));
  EXPECT_TRUE(RestoreDC(dc, -1));  // to level 2
  EXPECT_EQ(GetROP2(dc), R2_NOT);
  EXPECT_TRUE(RestoreDC(dc, 1));  // to the start, past level 2
  EXPECT_FALSE(RestoreDC(dc, -1));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  POINT org;
  GetWindowOrgEx(dc, &org);
  EXPECT_EQ(org.x, 0);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 8);
  DeleteObject(red);
}

TEST(DeviceContext, OriginsMoveLogicalCoordinates) {
  Canvas c(10, 4);
  HDC dc = c.dc();
  SetViewportOrgEx(dc, 5, 1, nullptr);
  SetWindowOrgEx(dc, 2, 0, nullptr);
  POINT p[2] = {{2, 0}, {4, 2}};
  LPtoDP(dc, p, 2);
  EXPECT_EQ(p[0].x, 5);
  EXPECT_EQ(p[0].y, 1);
  EXPECT_EQ(p[1].x, 7);
  EXPECT_EQ(p[1].y, 3);
  DPtoLP(dc, p, 2);
  EXPECT_EQ(p[1].x, 4);
  SetPixelV(dc, 2, 0, RGB(0, 0, 0));
  EXPECT_EQ(c.at(5, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, -100, 0), CLR_INVALID);
  OffsetViewportOrgEx(dc, -5, -1, nullptr);
  OffsetWindowOrgEx(dc, -2, 0, nullptr);
  EXPECT_EQ(GetPixel(dc, 5, 1), RGB(0, 0, 0));
  // The world transform needs advanced mode; leaving it needs the identity.
  XFORM turn{0, 1, -1, 0, 9, 0};
  EXPECT_FALSE(SetWorldTransform(dc, &turn));
  SetGraphicsMode(dc, GM_ADVANCED);
  EXPECT_TRUE(SetWorldTransform(dc, &turn));
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0);
  EXPECT_EQ(GetPixel(dc, 1, 4), RGB(0, 0, 0));  // (1, 4) turns onto (5, 1)
  XFORM flat{0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(SetWorldTransform(dc, &flat));
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
}

TEST(DeviceContext, ScreenCapabilities) {
  HDC screen = GetDC(nullptr);
  DISPLAY_CONFIG cfg;
  DisplayGetConfig(&cfg);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), cfg.width);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), cfg.height);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), -1);
  HDC mem = CreateCompatibleDC(screen);
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 32);  // the device's, whatever bitmap is selected
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 0);
}

TEST(Handles, HostileSizesAreRefusedOrHeldBack) {
  LiveCounts before;
  {
    Canvas c(64, 32);
    EXPECT_EQ(CreateCompatibleBitmap(c.dc(), 100000, 100000), nullptr);
    EXPECT_EQ(CreateBitmap(-1, 4, 1, 32, nullptr), nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, 1 << 20, 1 << 20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = reinterpret_cast<void *>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    bi.bmiHeader.biSize = 12;  // an old header layout is not read as a new one
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // A font of an absurd height is held to a sane size, and still draws.
    Selected f(c.dc(),
               CreateFontA(INT32_MIN, INT32_MIN, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(c.dc(), &tm));
    EXPECT_LE(tm.tmHeight, 4096);
    EXPECT_TRUE(TextOutA(c.dc(), -1000, -1000, "W", 1));
  }
  EXPECT_TRUE(before == LiveCounts{});
}

// A pen's width is in logical units and follows the mapping to the device,
// as a geometric pen does on Windows; a width of 0 and an extended cosmetic
// pen stay one device pixel. The pen is selected before the mapping is set:
// the width follows a later mapping too.
TEST(DeviceContext, PenWidthsFollowTheMapping) {
  constexpr int kScale = 4;  // device pixels a logical unit under MM_ISOTROPIC
  const LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
  struct Case {
    const char *pen;
    int mode;
    int devicePixels;  // thickness of a horizontal line
  } cases[] = {
      {"classic 0", MM_TEXT, 1},       {"classic 1", MM_TEXT, 1},
      {"classic 3", MM_TEXT, 3},       {"cosmetic 1", MM_TEXT, 1},
      {"geometric 3", MM_TEXT, 3},     {"classic 0", MM_ISOTROPIC, 1},
      {"classic 1", MM_ISOTROPIC, 4},  {"classic 3", MM_ISOTROPIC, 12},
      {"cosmetic 1", MM_ISOTROPIC, 1}, {"geometric 3", MM_ISOTROPIC, 12},
  };
  for (const Case &k : cases) {
    const std::string name = k.pen;
    HPEN pen = name == "classic 0"   ? CreatePen(PS_SOLID, 0, RGB(0, 0, 0))
               : name == "classic 1" ? CreatePen(PS_SOLID, 1, RGB(0, 0, 0))
               : name == "classic 3" ? CreatePen(PS_SOLID, 3, RGB(0, 0, 0))
               : name == "cosmetic 1"
                   ? ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &black, 0, nullptr)
                   : ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &black, 0, nullptr);
    ASSERT_TRUE(pen) << name;
    Canvas c(64, 64);
    HGDIOBJ old = SelectObject(c.dc(), pen);
    const int scale = k.mode == MM_ISOTROPIC ? kScale : 1;
    SetMapMode(c.dc(), k.mode);
    SetWindowExtEx(c.dc(), 1, 1, nullptr);
    SetViewportExtEx(c.dc(), kScale, kScale, nullptr);
    MoveToEx(c.dc(), 2, 7, nullptr);
    LineTo(c.dc(), 12, 7);
    // The black rows of the column under the line's middle.
    int thickness = 0;
    for (int y = 0; y < c.height(); ++y) thickness += c.at(7 * scale, y) == RGB(0, 0, 0);
    EXPECT_EQ(thickness, k.devicePixels)
        << name << (k.mode == MM_TEXT ? " MM_TEXT" : " MM_ISOTROPIC");
    SelectObject(c.dc(), old);
    DeleteObject(pen);
  }
}
