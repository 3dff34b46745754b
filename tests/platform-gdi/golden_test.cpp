// Whole pictures against committed golden PNGs: a 2 x 2 mosaic of windowed
// images with the viewer's overlays (dotted localizer line, scale ruler,
// shadowed and turned corner texts, the selection frame), drawn into a DIB
// section, and a sheet of turned and laid-out texts. Set QY_REGENERATE_GOLDEN
// to write the pictures anew (on purpose only).
#include <cmath>
#include <cstdlib>
#include <string>

#include "canvas.h"
#include "oracle.h"
#include "platform/win/display/png.h"
#include "support/golden.h"

namespace {

std::string goldenPath(const char *name) {
  return std::string(QY_TEST_DATA) + "/platform-gdi/" + name;
}

void expectGolden(const Canvas &c, const char *name) {
  testsupport::expectGolden(c.bits(), c.width(), c.height(), goldenPath(name), name);
}

// A 64 x 64 16-bit test image: a ramp, a disc and a bar of distinct values.
std::vector<int> testImage(int variant) {
  std::vector<int> v(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      int value = x * 16 + y * 4 + variant * 100;
      if ((x - 32) * (x - 32) + (y - 30) * (y - 30) < 15 * 15) value += 600;
      if (y > 50 && x > 8 && x < 56) value = 1800 - variant * 300;
      v[y * 64 + x] = value;
    }
  return v;
}

// Window and level into 8-bit grey levels.
std::vector<BYTE> windowed(const std::vector<int> &image, int width, int centre) {
  std::vector<BYTE> out(image.size());
  for (size_t i = 0; i < image.size(); ++i) {
    double g = (image[i] - (centre - width / 2.0)) * 255.0 / width;
    out[i] = static_cast<BYTE>(std::lround(std::fmin(255.0, std::fmax(0.0, g))));
  }
  return out;
}

void shadowText(HDC dc, int x, int y, const char *text, COLORREF color) {
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutA(dc, x + 1, y + 1, text, static_cast<int>(std::strlen(text)));
  SetTextColor(dc, color);
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

TEST(Golden, MosaicWithOverlays) {
  const int tile = 126, gap = 3, size = 2 * tile + 3 * gap;
  Canvas c(size, size, RGB(0, 0, 0));
  HDC dc = c.dc();
  // Tiles: each image through its own window, zoomed by nearest pixels.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD grey[256];
  } info{};
  info.h = BITMAPINFOHEADER{40, 64, 64, 1, 8, BI_RGB, 0, 0, 0, 256, 0};  // bottom-up
  for (int i = 0; i < 256; ++i) info.grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  const int windows[4][2] = {{2000, 1000}, {800, 700}, {3000, 1500}, {400, 1100}};
  RECT tiles[4];
  for (int t = 0; t < 4; ++t) {
    tiles[t] = RECT{gap + (t % 2) * (tile + gap), gap + (t / 2) * (tile + gap), 0, 0};
    tiles[t].right = tiles[t].left + tile;
    tiles[t].bottom = tiles[t].top + tile;
    std::vector<BYTE> grey = windowed(testImage(t), windows[t][0], windows[t][1]);
    std::vector<BYTE> rows(64 * 64);  // bottom-up rows
    for (int y = 0; y < 64; ++y) std::memcpy(&rows[(63 - y) * 64], &grey[y * 64], 64);
    StretchDIBits(dc, tiles[t].left, tiles[t].top, tile, tile, 0, 0, 64, 64, rows.data(),
                  reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, SRCCOPY);
  }
  // The localizer line of tile 1 on the scout (tile 0): black first, then
  // the dashed colour with opaque black gaps, clipped to the tile.
  SaveDC(dc);
  IntersectClipRect(dc, tiles[0].left, tiles[0].top, tiles[0].right, tiles[0].bottom);
  {
    Selected black(dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    MoveToEx(dc, tiles[0].left - 20, tiles[0].top + 30, nullptr);
    LineTo(dc, tiles[0].right + 20, tiles[0].top + 95);
  }
  {
    LOGBRUSH lb{BS_SOLID, RGB(255, 0, 0), 0};
    DWORD dash[] = {3, 3};
    Selected dashed(dc, ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &lb, 2, dash));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 0));
    MoveToEx(dc, tiles[0].left - 20, tiles[0].top + 30, nullptr);
    LineTo(dc, tiles[0].right + 20, tiles[0].top + 95);
  }
  RestoreDC(dc, -1);
  // A scale ruler along the bottom of tile 1: shadowed ticks and label.
  {
    const RECT &r = tiles[1];
    int y = r.bottom - 24, x0 = r.left + 10;
    for (int pass = 0; pass < 2; ++pass) {
      Selected pen(dc, CreatePen(PS_SOLID, 1, pass ? RGB(255, 255, 255) : RGB(0, 0, 0)));
      int d = pass ? 0 : 1;
      MoveToEx(dc, x0 + d, y + d, nullptr);
      LineTo(dc, x0 + 80 + d, y + d);
      for (int k = 0; k <= 4; ++k) {
        MoveToEx(dc, x0 + k * 20 + d, y + d, nullptr);
        LineTo(dc, x0 + k * 20 + d, y - 6 + d);
      }
    }
    Selected pen(dc, CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
    for (int k = 0; k < 20; ++k) {
      MoveToEx(dc, x0 + k * 4, y, nullptr);
      LineTo(dc, x0 + k * 4, y - 3);
    }
    Selected font(dc, CreateFontA(-11, 0, 0, 0, FW_MEDIUM, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS,
                                  "Arial"));
    SetBkMode(dc, TRANSPARENT);
    RECT label{x0 + 82, y - 10, x0 + 112, y + 4};
    SetTextColor(dc, RGB(0, 0, 0));
    OffsetRect(&label, 1, 1);
    DrawTextA(dc, "4cm", -1, &label, DT_CENTER | DT_NOPREFIX | DT_SINGLELINE);
    OffsetRect(&label, -1, -1);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextA(dc, "4cm", -1, &label, DT_CENTER | DT_NOPREFIX | DT_SINGLELINE);
  }
  // Corner texts with a black shadow, and one turned along the left edge.
  SetBkMode(dc, TRANSPARENT);
  {
    Selected font(
        dc, CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma"));
    for (int t = 0; t < 4; ++t) {
      char line[32];
      std::snprintf(line, sizeof line, "Im %d/4", t + 1);
      shadowText(dc, tiles[t].left + 3, tiles[t].top + 2, line, RGB(255, 255, 0));
      std::snprintf(line, sizeof line, "W %d L %d", windows[t][0], windows[t][1]);
      SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
      shadowText(dc, tiles[t].right - 3, tiles[t].bottom - 2, line, RGB(255, 255, 255));
      SetTextAlign(dc, TA_LEFT | TA_TOP);
    }
  }
  {
    Selected turned(
        dc, CreateFontA(-12, 0, 900, 900, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial"));
    shadowText(dc, tiles[2].left + 2, tiles[2].bottom - 20, "HEAD 12.5 mm", RGB(0, 255, 255));
  }
  {
    Selected letters(dc, CreateFontA(-13, 0, 0, 0, FW_MEDIUM, 0, 0, 0, 0, 0, 0, 0, 0x20, "Arial"));
    shadowText(dc, tiles[3].left + tile / 2 - 4, tiles[3].top + 2, "A", RGB(255, 255, 255));
    shadowText(dc, tiles[3].right - 12, tiles[3].top + tile / 2 - 6, "L", RGB(255, 255, 255));
  }
  // The selection frame around the active tile: the checked pattern brush.
  {
    const BYTE rows[16] = {0xC3, 0, 0xC3, 0, 0x3C, 0, 0x3C, 0, 0x3C, 0, 0x3C, 0, 0xC3, 0, 0xC3, 0};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    DeleteObject(pattern);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    RECT frame = tiles[3];
    InflateRect(&frame, 2, 2);
    FrameRect(dc, &frame, brush);
    DeleteObject(brush);
  }
  expectGolden(c, "mosaic.png");
}

TEST(Golden, TurnedTextAndLayout) {
  Canvas c(96, 96);
  HDC dc = c.dc();
  SetBkColor(dc, RGB(255, 255, 192));
  for (int q = 0; q < 4; ++q) {
    Selected f(dc, CreateFontA(-11, 0, q * 900, q * 900, FW_NORMAL, q == 2, q == 3, 0, 0, 0, 0, 0,
                               0, "Tahoma"));
    TextOutA(dc, 48, 48, "Quad", 4);
  }
  Selected f(dc, CreateFontA(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Courier New"));
  SetBkMode(dc, TRANSPARENT);
  RECT r{2, 62, 94, 94};
  DrawTextA(dc, "&Wrap this\ttext in the box", -1, &r, DT_WORDBREAK | DT_EXPANDTABS | DT_CENTER);
  expectGolden(c, "text.png");
}
