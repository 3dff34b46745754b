// Blits: the ternary operations, conversions between formats (colour
// tables, packed fields, one-bit device bitmaps and the device context's
// colours), stretching, overlap and sources that run off their bitmap.
#include "canvas.h"

namespace {

using Table = std::vector<std::string>;

uint32_t px(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

TEST(Blit, TernaryOperationsAgainstTheirTruthTables) {
  const uint32_t p = 0x00F0CC0F, s = 0x00CCAA33, d = 0x00AA5A55;
  struct Row {
    DWORD rop;
    uint32_t want;
  } rows[] = {
      {SRCCOPY, s},         {SRCAND, s & d},        {SRCPAINT, s | d},       {SRCINVERT, s ^ d},
      {PATCOPY, p},         {BLACKNESS, 0},         {WHITENESS, 0xFFFFFF},   {DSTINVERT, ~d},
      {PATINVERT, p ^ d},   {MERGECOPY, p & s},     {NOTSRCCOPY, ~s},        {SRCERASE, s & ~d},
      {MERGEPAINT, ~s | d}, {PATPAINT, p | ~s | d}, {NOTSRCERASE, ~(s | d)},
  };
  Canvas src(1, 1), dst(1, 1);
  src.bits()[0] = s;
  Selected brush(dst.dc(), CreateSolidBrush(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)));
  for (const Row &r : rows) {
    dst.bits()[0] = d;
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, r.rop));
    EXPECT_EQ(dst.bits()[0], r.want & 0xFFFFFF) << std::hex << r.rop;
  }
}

TEST(Blit, MonochromeBitmapsTakeTheDeviceContextsColours) {
  // One-bit to colour: 0 bits in the target's text colour, 1 bits in its background colour.
  const BYTE bits[2 * 2] = {0xA0, 0, 0x50, 0};  // rows 1010 and 0101
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, mono);
  Canvas c(4, 2);
  SetTextColor(c.dc(), RGB(255, 0, 0));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  BitBlt(c.dc(), 0, 0, 4, 2, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(c.rows(), (Table{"brbr", "rbrb"}));
  // Colour to one bit: the source's background colour gives 1, the rest 0.
  c.clear(RGB(0, 255, 0));
  c.bits()[1] = px(RGB(9, 9, 9));
  SetBkColor(c.dc(), RGB(0, 255, 0));
  BitBlt(mem, 0, 0, 4, 2, c.dc(), 0, 0, SRCCOPY);
  SetTextColor(c.dc(), RGB(0, 0, 0));
  SetBkColor(c.dc(), RGB(255, 255, 255));
  BitBlt(c.dc(), 0, 0, 4, 2, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(c.rows(), (Table{".#..", "...."}));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(mono);
}

TEST(Blit, IndexedAndPackedFormatsConvertThroughColours) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[4];
  } info{{40, 4, -1, 1, 8, BI_RGB, 0, 0, 0, 4, 0},
         {{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}}};
  BYTE *idx = nullptr;
  HBITMAP dib8 = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS,
                                  reinterpret_cast<void **>(&idx), nullptr, 0);
  ASSERT_TRUE(dib8);
  idx[0] = 3, idx[1] = 1, idx[2] = 2, idx[3] = 0;
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, dib8);
  Canvas c(4, 1);
  BitBlt(c.dc(), 0, 0, 4, 1, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(c.rows(), (Table{".rb#"}));
  // Into the 8-bit picture: the nearest entry of its table.
  c.bits()[0] = px(RGB(200, 10, 10)), c.bits()[1] = px(RGB(30, 30, 30)),
  c.bits()[2] = px(RGB(240, 240, 200)), c.bits()[3] = px(RGB(20, 20, 220));
  BitBlt(mem, 0, 0, 4, 1, c.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(std::vector<int>(idx, idx + 4), (std::vector<int>{1, 0, 3, 2}));
  // Colours drawn into it take the nearest entry too (filling a region with white gives 3).
  HRGN r = CreateRectRgn(1, 0, 3, 1);
  FillRgn(mem, r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DeleteObject(r);
  EXPECT_EQ(std::vector<int>(idx, idx + 4), (std::vector<int>{1, 3, 3, 2}));
  SelectObject(mem, old);
  DeleteObject(dib8);
  // 16 bits with 5-6-5 fields and back.
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } info16{{40, 2, 1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0xF800, 0x07E0, 0x001F}};
  WORD *w16 = nullptr;
  HBITMAP dib16 = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info16), DIB_RGB_COLORS,
                                   reinterpret_cast<void **>(&w16), nullptr, 0);
  SelectObject(mem, dib16);
  c.bits()[0] = px(RGB(255, 128, 8)), c.bits()[1] = px(RGB(8, 4, 255));
  BitBlt(mem, 0, 0, 2, 1, c.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(w16[0], (31 << 11) | (32 << 5) | 1);
  EXPECT_EQ(w16[1], (1 << 11) | (1 << 5) | 31);
  BitBlt(c.dc(), 0, 0, 2, 1, mem, 0, 0, SRCCOPY);  // fields widened by repeating their high bits
  EXPECT_EQ(c.at(0, 0), RGB(255, 130, 8));
  EXPECT_EQ(c.at(1, 0), RGB(8, 4, 255));
  SelectObject(mem, old);
  DeleteObject(dib16);
  DeleteDC(mem);
}

TEST(Blit, StretchMirrorOverlapAndSourcesOffTheirBitmap) {
  Canvas src(2, 2);
  src.bits()[0] = px(RGB(255, 0, 0)), src.bits()[1] = px(RGB(0, 255, 0)),
  src.bits()[2] = px(RGB(0, 0, 255)), src.bits()[3] = px(RGB(0, 0, 0));
  Canvas c(6, 4);
  StretchBlt(c.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY);
  StretchBlt(c.dc(), 5, 0, -2, 2, src.dc(), 0, 0, 2, 2, SRCCOPY);  // mirrored: runs left from x = 5
  EXPECT_EQ(c.rows(), (Table{"rrgggr", "rrgg#b", "bb##..", "bb##.."}));
  // Scrolling inside one bitmap reads the source before it is overwritten.
  BitBlt(c.dc(), 1, 0, 5, 4, c.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(c.rows(), (Table{"rrrggg", "rrrgg#", "bbb##.", "bbb##."}));
  // Source pixels that do not exist leave the target as it was.
  c.clear(RGB(255, 255, 255));
  BitBlt(c.dc(), 0, 0, 4, 4, src.dc(), -1, 1, SRCCOPY);
  EXPECT_EQ(c.rows(), (Table{".b#...", "......", "......", "......"}));
}

TEST(Blit, PackedPicturesToADevice) {
  // A bottom-up 24-bit picture of 2 x 3 (rows padded to 8 bytes), lowest row first.
  const BYTE bits[3 * 8] = {0,   0,   255, 0, 255, 0,   0, 0,   // bottom row: red, green
                            255, 0,   0,   0, 0,   0,   0, 0,   // middle: blue, black
                            255, 255, 255, 0, 0,   255, 0, 0};  // top: white, red
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{40, 2, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  Canvas c(4, 3);
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 2, 3, 0, 0, 0, 3, bits, &bi, DIB_RGB_COLORS), 3);
  EXPECT_EQ(c.rows(), (Table{".r..", "b#..", "rg.."}));
  // Only the band of the two lowest scan lines, placed by its own origin.
  c.clear(RGB(255, 255, 255));
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 2, 0, 2, 3, 0, 0, 0, 2, bits, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(c.rows(), (Table{"....", "..b#", "..rg"}));
  c.clear(RGB(255, 255, 255));
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 3, 0, 0, 2, 3, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 3);
  EXPECT_EQ(c.rows(), (Table{"..rr", "bb##", "rrgg"}));
  // A header that does not hold up is refused before anything is read.
  bi.bmiHeader.biBitCount = 7;
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 2, 3, 0, 0, 0, 3, bits, &bi, DIB_RGB_COLORS), 0);
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RLE8;
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 3, 0, 0, 2, 3, bits, &bi, DIB_RGB_COLORS, SRCCOPY),
            static_cast<INT>(GDI_ERROR));
}

TEST(Blit, TwentyFourBitPicturesOntoThirtyTwoBitsTakeEachSourcePixel) {
  // A bottom-up 24-bit picture 7 wide (rows padded), every pixel its own colour.
  const int w = 7, h = 5, stride = (w * 3 + 3) & ~3;
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  BYTE *bits = nullptr;
  HBITMAP dib =
      CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
  ASSERT_TRUE(dib);
  for (int i = 0; i < stride * h; ++i) bits[i] = static_cast<BYTE>(i * 37 + 11);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, dib);
  // Into two clipped bands, from a column left of the picture and running
  // off its right edge: only source pixels that exist land, inside the clip.
  Canvas c(12, 8);
  HRGN clip = CreateRectRgn(0, 0, 12, 3), lower = CreateRectRgn(5, 4, 12, 8);
  CombineRgn(clip, clip, lower, RGN_OR);
  SelectClipRgn(c.dc(), clip);
  const int dx = 3, dy = 1, cx = 9, cy = 6, sx0 = -1, sy0 = 0;
  ASSERT_TRUE(BitBlt(c.dc(), dx, dy, cx, cy, mem, sx0, sy0, SRCCOPY));
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const int sx = x - dx + sx0, sy = y - dy + sy0;
      const bool lands = x >= dx && x < dx + cx && y >= dy && y < dy + cy && sx >= 0 && sx < w &&
                         sy >= 0 && sy < h && PtInRegion(clip, x, y);
      EXPECT_EQ(c.at(x, y), lands ? GetPixel(mem, sx, sy) : RGB(255, 255, 255)) << x << "," << y;
    }
  DeleteObject(clip);
  DeleteObject(lower);
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
}
