// Pictures from resources: bitmaps of every depth as device bitmaps and DIB
// sections, icons at their sizes with their masks and centred hot spots,
// cursors with their own hot spots; checked pixel by pixel against the
// formulas the fixture was drawn with, and the fixture's files against an
// independent decoder (Pillow).
#include <functional>

#include "data/platform-res/fixture_ids.h"
#include "platform-gdi/canvas.h"
#include "platform-gdi/oracle.h"
#include "platform-res/fixture.h"
#include "platform-res/pictures.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/resimage.h"

using fixture::Library;

namespace {

// A std::function, so that plain functions from pictures.h and lambdas that capture a size both
// fit.
typedef std::function<COLORREF(int, int)> Formula;

// One row per bitmap of the fixture. The colour depth and row order describe the stored file, so
// they are compared only on the DIB section; the device bitmap takes the screen's depth.
struct BitmapCase {
  UINT id;
  const char *file;
  int width, height, bpp;
  // Whether the rows are stored top first, which a bitmap header marks by a negative height.
  bool topDown;
  Formula pixel;
};

const BitmapCase kBitmaps[] = {
    {IDB_ONE, "bitmap1.bmp", 19, 5, 1, false, pictures::bitmap1},
    {IDB_EIGHT, "bitmap8.bmp", 13, 7, 8, false, pictures::bitmap8},
    {IDB_TWENTYFOUR, "bitmap24.bmp", 10, 6, 24, true, pictures::bitmap24},
    {IDB_THIRTYTWO, "bitmap32.bmp", 5, 4, 32, false, pictures::bitmap32},
    {IDR_TOOLBAR, "toolbar.bmp", 48, 15, 4, false, pictures::toolbar},
};

// The bitmap's pixels drawn 1:1 onto a canvas.
void drawBitmap(Canvas &c, HBITMAP b) {
  // A bitmap can be a blit source only while it is selected into a memory DC. The old object goes
  // back before DeleteDC, so the caller can delete the bitmap afterwards.
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(c.dc(), 0, 0, c.width(), c.height(), mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Counts every differing pixel instead of stopping at the first, so a failure shows how far off
// the picture is. Zero means an exact match.
int mismatches(const Canvas &c, const Formula &f) {
  int n = 0;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) n += c.at(x, y) != f(x, y);
  return n;
}

// No icon or cursor pixel has this colour: the palette's reds are multiples of 16, the 48-wide
// picture has blue 128 throughout, and the cursor is pure black and white. A pixel wrongly left
// transparent is therefore counted as a mismatch.
constexpr COLORREF kBackground = RGB(1, 2, 3);

// The icon drawn at its own size over the background: transparent pixels
// show the background.
Formula iconFormula(int w) {
  // The width is captured by value, because the returned function outlives this call.
  return [w](int x, int y) {
    return pictures::iconTransparent(x, y, w) ? kBackground : pictures::icon(x, y, w);
  };
}

struct IconShape {
  int width = 0, height = 0;
  DWORD hotX = 0, hotY = 0;
  BOOL isIcon = FALSE;
};

IconShape shapeOf(HICON icon) {
  IconShape s;
  ICONINFO ii{};
  // The shape stays all zero on failure, so the callers' size checks fail.
  if (!GetIconInfo(icon, &ii)) return s;
  BITMAP bm{};
  GetObjectA(ii.hbmColor, sizeof bm, &bm);
  s = IconShape{bm.bmWidth, bm.bmHeight, ii.xHotspot, ii.yHotspot, ii.fIcon};
  // GetIconInfo hands out new bitmaps that belong to the caller. Without these two deletions the
  // live bitmap count at the end of SizesMasksAndHotSpots would not return to its start.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  return s;
}

}  // namespace

TEST(ResourceBitmap, EveryDepthAsDeviceBitmapAndDibSection) {
  Library lib("Fixture.DLL");
  ASSERT_NE(lib.get(), nullptr);
  // Taken before the loop; each pass deletes both of its bitmaps, so the count must be the same
  // afterwards.
  LONG liveBefore = GdiLiveObjects(OBJ_BITMAP);
  for (const BitmapCase &c : kBitmaps) {
    HBITMAP ddb = LoadBitmapA(lib, MAKEINTRESOURCE(c.id));
    ASSERT_NE(ddb, nullptr) << c.file;
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(ddb, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, c.width) << c.file;
    EXPECT_EQ(bm.bmHeight, c.height) << c.file;
    EXPECT_EQ(bm.bmBitsPixel, 32) << c.file;  // the screen's depth
    Canvas canvas(c.width, c.height);
    drawBitmap(canvas, ddb);
    EXPECT_EQ(mismatches(canvas, c.pixel), 0) << c.file;
    DeleteObject(ddb);

    HBITMAP dib = static_cast<HBITMAP>(
        LoadImageA(lib, MAKEINTRESOURCE(c.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(dib, nullptr) << c.file;
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section. A device bitmap would give the
    // smaller BITMAP, so the returned size also proves the kind.
    ASSERT_EQ(GetObjectA(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biBitCount, c.bpp) << c.file;
    EXPECT_EQ(ds.dsBmih.biHeight < 0, c.topDown) << c.file;
    Canvas canvas2(c.width, c.height);
    drawBitmap(canvas2, dib);
    EXPECT_EQ(mismatches(canvas2, c.pixel), 0) << c.file;
    DeleteObject(dib);
  }
  EXPECT_EQ(GdiLiveObjects(OBJ_BITMAP), liveBefore);
}

TEST(ResourceBitmap, StretchedToTheSizeAskedFor) {
  Library lib("Fixture.DLL");
  for (UINT flags : {0u, LR_CREATEDIBSECTION}) {
    HBITMAP b = static_cast<HBITMAP>(
        LoadImageA(lib, MAKEINTRESOURCE(IDB_EIGHT), IMAGE_BITMAP, 26, 14, flags));
    ASSERT_NE(b, nullptr);
    Canvas c(26, 14);
    drawBitmap(c, b);
    // 26 x 14 is exactly twice 13 x 7, so each source pixel becomes a 2 x 2 block: target (25, 13)
    // must show source (12, 6).
    EXPECT_EQ(mismatches(c, [](int x, int y) { return pictures::bitmap8(x / 2, y / 2); }), 0)
        << flags;
    DeleteObject(b);
  }
}

TEST(ResourceBitmap, FixtureFilesAgreeWithPillow) {
  if (!pillowAvailable()) GTEST_SKIP() << "python3-pil is not installed";
  std::vector<std::string> paths;
  for (const BitmapCase &c : kBitmaps)
    paths.push_back(std::string(QY_TEST_DATA) + "/platform-res/" + c.file);
  // Added last, so that d[i] still belongs to kBitmaps[i] and d.back() is the icon.
  paths.push_back(std::string(QY_TEST_DATA) + "/platform-res/icon.ico");  // its largest picture
  std::vector<Decoded> d = pillowDecode(paths);
  for (size_t i = 0; i < std::size(kBitmaps); ++i) {
    const BitmapCase &c = kBitmaps[i];
    ASSERT_EQ(d[i].width, c.width) << c.file;
    ASSERT_EQ(d[i].height, c.height) << c.file;
    int bad = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        bad += d[i].pixels[static_cast<size_t>(y * c.width + x)] != c.pixel(x, y);
    EXPECT_EQ(bad, 0) << c.file;
  }
  const Decoded &icon = d.back();
  ASSERT_EQ(icon.width, 48);
  int bad = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      // Nothing is drawn over a background here, so the transparent corner is compared by its
      // stored colour, black.
      COLORREF want = pictures::iconTransparent(x, y, 48) ? RGB(0, 0, 0) : pictures::icon(x, y, 48);
      bad += icon.pixels[static_cast<size_t>(y * 48 + x)] != want;
    }
  EXPECT_EQ(bad, 0);
}

TEST(ResourceIcon, SizesMasksAndHotSpots) {
  Library lib("Fixture.DLL");
  LONG iconsBefore = GdiLiveIcons(), bitmapsBefore = GdiLiveObjects(OBJ_BITMAP);
  // Also used as the picture number of the default-size row, which therefore needs the group to
  // hold a picture of that size.
  const int system = GetSystemMetrics(SM_CXICON);
  struct Case {
    int cx, cy;
    UINT flags;
    int width;    // of the icon made
    int picture;  // the group's picture it comes from (0: stretched, not compared)
  };
  const Case cases[] = {
      {0, 0, 0, 16, 16},  // the resource's own: its first picture
      {0, 0, LR_DEFAULTSIZE, system, system},
      {16, 16, 0, 16, 16},
      {32, 32, 0, 32, 32},
      {48, 48, 0, 48, 48},
      {20, 20, 0, 20, 0},  // nearest is 16, stretched
      {40, 40, 0, 40, 0},  // 32 and 48 are as near: the larger, shrunk
  };
  for (const Case &c : cases) {
    HICON icon = static_cast<HICON>(
        LoadImageA(lib, MAKEINTRESOURCE(IDI_PICTURE), IMAGE_ICON, c.cx, c.cy, c.flags));
    ASSERT_NE(icon, nullptr) << c.cx;
    IconShape s = shapeOf(icon);
    EXPECT_TRUE(s.isIcon);
    EXPECT_EQ(s.width, c.width) << c.cx;
    EXPECT_EQ(s.height, c.width) << c.cx;
    // Icons have no hot spot of their own in the file, so the centre follows the size made: 10 for
    // the 20-wide icon, even though it was stretched.
    EXPECT_EQ(s.hotX, static_cast<DWORD>(c.width / 2)) << c.cx;  // the centre
    EXPECT_EQ(s.hotY, static_cast<DWORD>(c.width / 2)) << c.cx;
    if (c.picture) {
      Canvas canvas(c.width, c.width, kBackground);
      // Zero width and height without DI_DEFAULTSIZE draw the icon at its actual size, so nothing
      // is scaled before the comparison.
      DrawIconEx(canvas.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
      EXPECT_EQ(mismatches(canvas, iconFormula(c.picture)), 0) << c.cx;
    }
    EXPECT_TRUE(DestroyIcon(icon));
  }
  HICON icon = LoadModuleIconA(lib, MAKEINTRESOURCE(IDI_PICTURE));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(shapeOf(icon).width, system);
  DestroyIcon(icon);
  // Every icon made above has been destroyed, so both counts must be back where they started,
  // including the bitmaps an icon holds.
  EXPECT_EQ(GdiLiveIcons(), iconsBefore);
  EXPECT_EQ(GdiLiveObjects(OBJ_BITMAP), bitmapsBefore);
}

TEST(ResourceCursor, OwnHotSpot) {
  Library lib("Fixture.DLL");
  HCURSOR cur = LoadModuleCursorA(lib, MAKEINTRESOURCE(IDCUR_CROSS));
  ASSERT_NE(cur, nullptr);
  IconShape s = shapeOf(cur);
  EXPECT_FALSE(s.isIcon);
  // The unscaled hot spot and the 32 x 32 canvas below rely on the system cursor size being the
  // picture's own 32.
  EXPECT_EQ(s.width, GetSystemMetrics(SM_CXCURSOR));
  EXPECT_EQ(s.hotX, static_cast<DWORD>(pictures::kCursorHotX));
  EXPECT_EQ(s.hotY, static_cast<DWORD>(pictures::kCursorHotY));
  Canvas canvas(32, 32, kBackground);
  DrawIconEx(canvas.dc(), 0, 0, cur, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(mismatches(canvas,
                       [](int x, int y) {
                         return pictures::iconTransparent(x, y, 32) ? kBackground
                                                                    : pictures::cursor(x, y);
                       }),
            0);
  // DestroyIcon takes cursors as well as icons.
  DestroyIcon(cur);
  // Stretched, the hot spot keeps its place in the picture.
  cur =
      static_cast<HCURSOR>(LoadImageA(lib, MAKEINTRESOURCE(IDCUR_CROSS), IMAGE_CURSOR, 64, 64, 0));
  s = shapeOf(cur);
  EXPECT_EQ(s.width, 64);
  // From 32 to 64 is a factor of two, so the hot spot (5, 9) moves to (10, 18).
  EXPECT_EQ(s.hotX, 2u * pictures::kCursorHotX);
  EXPECT_EQ(s.hotY, 2u * pictures::kCursorHotY);
  DestroyIcon(cur);
}

TEST(ResourceImage, WhatDoesNotLoad) {
  Library lib("Fixture.DLL");
  LONG icons = GdiLiveIcons(), bitmaps = GdiLiveObjects(OBJ_BITMAP);
  EXPECT_EQ(LoadBitmapA(lib, MAKEINTRESOURCE(999)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(LoadModuleIconA(lib, MAKEINTRESOURCE(IDB_EIGHT)), nullptr);  // a bitmap, not an icon
  // The id exists, but as an icon; the lookup must not accept it as a cursor.
  EXPECT_EQ(LoadModuleCursorA(lib, MAKEINTRESOURCE(IDI_PICTURE)), nullptr);
  EXPECT_EQ(LoadImageA(lib, MAKEINTRESOURCE(IDI_PICTURE), IMAGE_ICON, -1, 16, 0), nullptr);
  // 7 is none of IMAGE_BITMAP, IMAGE_ICON and IMAGE_CURSOR, which are 0, 1 and 2.
  EXPECT_EQ(LoadImageA(lib, MAKEINTRESOURCE(IDI_PICTURE), 7, 16, 16, 0), nullptr);
  // Refused loads must leave no half-made icon or bitmap behind.
  EXPECT_EQ(GdiLiveIcons(), icons);
  EXPECT_EQ(GdiLiveObjects(OBJ_BITMAP), bitmaps);
}
