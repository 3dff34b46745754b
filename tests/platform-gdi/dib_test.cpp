// DIB sections of every depth and orientation, and GetDIBits: what the
// layer writes must decode, with a BMP file header in front, to the pixels
// drawn (Pillow is the independent reader).
#include <memory>

#include "canvas.h"
#include "oracle.h"

namespace {

// The order matters twice: the colour tables below list these colours by index, and a one-bit
// bitmap uses only the first two, black and white.
const COLORREF kColors[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)};

// With n = 4, pixel (3, 1) gives (3 + 2) % 4 = 1, white. n must not exceed the four colours, and
// it must be 2 where the bitmap has only two.
COLORREF patternAt(int x, int y, int n) { return kColors[(x + 2 * y) % n]; }

// A header block: the 40-byte header, then colour table or masks.
struct Info {
  // The header must come first with extra directly behind it: get() passes the whole struct as a
  // BITMAPINFO, and the tests write its first bytes() bytes to the file.
  BITMAPINFOHEADER h;
  uint32_t extra[256];
  BITMAPINFO *get() { return reinterpret_cast<BITMAPINFO *>(this); }
  // How much of the block belongs in the file. A 4-bit header with biClrUsed 4 gives 40 + 16 = 56,
  // an 8-bit one with biClrUsed 0 gives 40 + 1024 = 1064, and bit fields give 40 + 12 = 52.
  size_t bytes() const {
    if (h.biBitCount <= 8) return 40 + 4 * (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount));
    return 40 + (h.biCompression == BI_BITFIELDS ? 12 : 0);
  }
};

// Goes through SetPixelV rather than the bits, so the layer itself has to turn each colour into
// the bitmap's depth and find the row for its orientation.
void draw(HDC dc, int w, int h, int n) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixelV(dc, x, y, patternAt(x, y, n));
}

// Files written by a test, decoded by Pillow at its end.
struct Written {
  // The four vectors run in parallel: index i is the same file in each, and expectPattern relies
  // on it. The TempFile objects are kept here until the decode has read the paths.
  std::vector<std::unique_ptr<TempFile>> files;
  std::vector<std::string> paths, what;
  std::vector<int> colors;
  // The number in the name is the count before this file is added, so the first is dib0.bmp. n is
  // kept because the expected pattern depends on it.
  std::string next(const std::string &description, int n) {
    files.push_back(std::make_unique<TempFile>("dib" + std::to_string(files.size()) + ".bmp"));
    paths.push_back(files.back()->path());
    what.push_back(description);
    colors.push_back(n);
    return paths.back();
  }
  // One call decodes all files, and the results are matched to descriptions and colour counts by
  // index.
  void expectPattern(int w, int h) {
    std::vector<Decoded> got = pillowDecode(paths);
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].width, w) << what[i];
      ASSERT_EQ(got[i].height, h) << what[i];
      // Checked before the loops, which index pixels up to w * h - 1.
      ASSERT_EQ(got[i].pixels.size(), static_cast<size_t>(w * h)) << what[i];
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(got[i].pixels[y * w + x], patternAt(x, y, colors[i]))
              << what[i] << " at " << x << "," << y;
    }
  }
};

}  // namespace

TEST(DibSection, EveryDepthAndOrientationDecodesInPillow) {
  if (!pillowAvailable()) GTEST_SKIP() << "python3 with Pillow is not installed";
  const int w = 5, h = 3;  // odd width: every depth pads its rows
  struct Format {
    WORD bpp;
    DWORD compression;
    uint32_t masks[3];
  } formats[] = {{1, BI_RGB, {}},
                 {4, BI_RGB, {}},
                 {8, BI_RGB, {}},
                 {16, BI_RGB, {}},
                 {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
                 {24, BI_RGB, {}},
                 {32, BI_RGB, {}},
                 {32, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}}};
  LiveCounts before;
  Written files;
  for (const Format &f : formats)
    for (int sign : {1, -1}) {
      Info info{};
      info.h = BITMAPINFOHEADER{40, w, sign * h, 1, f.bpp, f.compression, 0, 0, 0, 0, 0};
      // One bit can tell only two colours apart, so the pattern drops to black and white there.
      int n = f.bpp == 1 ? 2 : 4;
      if (f.bpp <= 8) {
        // A short table: bytes() then counts n entries instead of the full 1 << bpp, and the
        // file's header says the same.
        info.h.biClrUsed = static_cast<DWORD>(n);
        // A table entry has blue in its low byte while a COLORREF has red there, so red and blue
        // change places: red, 0x0000FF as a COLORREF, is stored as 0xFF0000.
        for (int i = 0; i < n; ++i)
          info.extra[i] =
              (GetRValue(kColors[i]) << 16) | (GetGValue(kColors[i]) << 8) | GetBValue(kColors[i]);
      }
      // With bit fields the three masks stand where a colour table would, right after the header.
      if (f.compression == BI_BITFIELDS) std::memcpy(info.extra, f.masks, sizeof f.masks);
      void *bits = nullptr;
      HBITMAP dib = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_TRUE(dib && bits) << f.bpp;
      DIBSECTION ds;
      ASSERT_EQ(GetObjectA(dib, sizeof ds, &ds), static_cast<INT>(sizeof ds));
      EXPECT_EQ(ds.dsBm.bmBits, bits);
      // Rows are rounded up to four bytes: 24 bits at width 5 is 120 bits, or 15 bytes, and (120 +
      // 31) / 32 * 4 gives 16.
      EXPECT_EQ(ds.dsBm.bmWidthBytes, ((w * f.bpp + 31) / 32) * 4);
      EXPECT_EQ(ds.dsBmih.biHeight, sign * h);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, dib);
      draw(dc, w, h, n);
      SelectObject(dc, old);
      DeleteDC(dc);
      std::string what = std::to_string(f.bpp) +
                         (f.compression == BI_BITFIELDS ? " bitfields" : "") +
                         (sign > 0 ? " bottom-up" : " top-down");
      // The bits belong to the section, so the file has to be written before DeleteObject below.
      ASSERT_TRUE(writeBmp(files.next(what, n), &info, info.bytes(), bits,
                           static_cast<size_t>(ds.dsBm.bmWidthBytes) * h));
      DeleteObject(dib);
    }
  EXPECT_TRUE(before == LiveCounts{});
  files.expectPattern(w, h);
}

TEST(GetDIBits, DeviceBitmapFormatQueryAndConversionsDecodeInPillow) {
  if (!pillowAvailable()) GTEST_SKIP() << "python3 with Pillow is not installed";
  const int w = 5, h = 3;
  HDC screen = GetDC(nullptr);
  HBITMAP ddb = CreateCompatibleBitmap(screen, w, h);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, ddb);
  draw(dc, w, h, 4);
  // The format: a 32-bit device bitmap reports bit fields, masks after the header.
  Info info{};
  // Only the size is filled in: a bit count of zero with no buffer asks GetDIBits to describe the
  // bitmap instead of copying it.
  info.h.biSize = 40;
  EXPECT_EQ(GetDIBits(dc, ddb, 0, h, nullptr, info.get(), DIB_RGB_COLORS), h);
  EXPECT_EQ(info.h.biBitCount, 32);
  EXPECT_EQ(info.h.biCompression, BI_BITFIELDS);
  EXPECT_EQ(info.h.biWidth, w);
  EXPECT_EQ(info.h.biHeight, h);
  EXPECT_EQ(info.h.biSizeImage, static_cast<DWORD>(w * 4 * h));
  EXPECT_EQ(info.extra[0], 0xFF0000u);
  EXPECT_EQ(info.extra[1], 0x00FF00u);
  EXPECT_EQ(info.extra[2], 0x0000FFu);
  Written files;
  for (int bpp : {32, 24, 8})
    for (int sign : {1, -1}) {
      Info want{};
      want.h = BITMAPINFOHEADER{40, w, sign * h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
      // Three padded rows: 60 bytes at 32 bits, 48 at 24 and 24 at 8.
      std::vector<BYTE> bits(static_cast<size_t>(((w * bpp + 31) / 32) * 4 * h));
      ASSERT_EQ(GetDIBits(dc, ddb, 0, h, bits.data(), want.get(), DIB_RGB_COLORS), h);
      // Set after the call, for the file only; bytes() would reach the same 1064 from zero.
      if (bpp == 8) want.h.biClrUsed = 256;
      std::string what = std::to_string(bpp) + (sign > 0 ? " bottom-up" : " top-down");
      ASSERT_TRUE(writeBmp(files.next(what, 4), &want, want.bytes(), bits.data(), bits.size()));
    }
  files.expectPattern(w, h);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(ddb);
  ReleaseDC(nullptr, screen);
}

TEST(GetDIBits, CopiesOnlyTheLinesAskedFor) {
  Canvas c(3, 4);
  // Marks the first pixel of row y with y + 1 in its blue byte, which is also the first byte of a
  // 24-bit row, so the first byte copied tells which row it came from.
  for (int y = 0; y < 4; ++y) c.bits()[y * 3] = static_cast<uint32_t>(y + 1);
  Info info{};
  info.h = BITMAPINFOHEADER{40, 3, -4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> bits(12 * 4, 0xAB);  // 12-byte rows; only two rows may be written
  EXPECT_EQ(GetDIBits(c.dc(), c.bitmap(), 1, 2, bits.data(), info.get(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(bits[0], 2);  // scan line 1 of a top-down request is row 1
  EXPECT_EQ(bits[12], 3);
  for (size_t i = 24; i < bits.size(); ++i) ASSERT_EQ(bits[i], 0xAB) << i;
  EXPECT_EQ(GetDIBits(c.dc(), c.bitmap(), 3, 10, bits.data(), info.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(GetDIBits(c.dc(), c.bitmap(), 4, 1, bits.data(), info.get(), DIB_RGB_COLORS), 0);
  info.h.biHeight = 4;  // bottom-up: scan line 0 is the lowest row
  EXPECT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 1, bits.data(), info.get(), DIB_RGB_COLORS), 1);
  // The lowest row is row 3, marked 4.
  EXPECT_EQ(bits[0], 4);
  // No DIB has 12 bits a pixel, so nothing is copied; the call after it passes a pen where a
  // bitmap belongs.
  info.h.biBitCount = 12;
  EXPECT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 1, bits.data(), info.get(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(c.dc(), reinterpret_cast<HBITMAP>(GetStockObject(BLACK_PEN)), 0, 1,
                      bits.data(), info.get(), DIB_RGB_COLORS),
            0);
}
