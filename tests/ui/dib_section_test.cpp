// The DIB section: creation and its refusals, sizes and signs, flips, grey
// conversion, drawing through a palette, packed DIBs read back (also by an
// independent reader, Pillow) and captures of the composed screen on the
// true-colour and the 256-colour device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fixture.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/globalmem.h"
#include "ui/QyUIdibSection.h"

namespace {

using uitest::UiTest;

// The section's fields, for checking pixels and header.
class TestDib : public CQyUIdibSection {
 public:
  // Read afresh at each call, because Create and ConvertToGrey8 can put another section behind the
  // object and leave an older pointer stale.
  BYTE *bits() const { return m_bits; }
  BITMAPINFO *header() const { return m_header; }
  HBITMAP bitmap() const { return m_bitmap; }
  // True only when pixels, bitmap and header are all gone, so a refusal that clears just one or
  // two of them still fails the tests.
  bool empty() const { return !m_bits && !m_bitmap && !m_header; }
  // Bytes per row, rounded up to a multiple of four: width 3 at 24 bits is 72 bits, (72 + 31) / 32
  // = 3 words, so 12 bytes. It reads the header, so a section must exist.
  int stride() const {
    const BITMAPINFOHEADER &h = m_header->bmiHeader;
    return (h.biWidth * h.biBitCount + 31) / 32 * 4;
  }
  int rows() const { return std::abs(m_header->bmiHeader.biHeight); }
  // Counts rows in memory order, not picture order: with a positive height row 0 is the bottom
  // line of the picture.
  BYTE *row(int k) const { return m_bits + static_cast<size_t>(k) * stride(); }
  // Every byte of the padded rows, from a seed.
  void fill(int seed) {
    // The padding gets values too, so a flip that moved only the visible pixels would show up when
    // whole rows are compared. Neighbouring rows differ by 101 at every byte, modulo 256.
    for (int k = 0; k < rows(); ++k)
      for (int i = 0; i < stride(); ++i) row(k)[i] = static_cast<BYTE>(k * 101 + i * 37 + seed);
  }
  // Returns a copy, so a snapshot taken before a flip or a refused conversion stays valid whatever
  // happens to the section.
  std::vector<BYTE> bytes() const {
    return std::vector<BYTE>(m_bits, m_bits + static_cast<size_t>(stride()) * rows());
  }
};

// A 256-entry palette whose entry i is colour(i).
template <class F>
void makePalette(CPalette &palette, F colour) {
  // LOGPALETTE already contains one PALETTEENTRY, hence room for 255 more.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto *lp = reinterpret_cast<LOGPALETTE *>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  PALETTEENTRY *e = lp->palPalEntry;
  for (int i = 0; i < 256; ++i) e[i] = colour(i);
  // A failed ASSERT leaves only this helper; the calling test goes on with a palette that was not
  // created.
  ASSERT_TRUE(palette.CreatePalette(lp));
}

// Red and blue wrap modulo 256 while green runs down without repeating, so no two entries are
// equal and a shifted index is noticed. Entry 7 is red 21, green 248, blue 49.
PALETTEENTRY rampEntry(int i) {
  return PALETTEENTRY{static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i),
                      static_cast<BYTE>(i * 7), 0};
}

// --- packed DIBs built by hand ---------------------------------------------------

void put16(std::vector<BYTE> &b, size_t at, uint16_t v) {
  // Low byte first, as the DIB header stores its fields. The caller makes sure that at + 1 lies
  // inside the vector.
  b[at] = static_cast<BYTE>(v);
  b[at + 1] = static_cast<BYTE>(v >> 8);
}
void put32(std::vector<BYTE> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// The member order matters: the refusal cases initialise this as {width, height, depth,
// compression, clrUsed, headerSize}. The defaults describe a valid 4x2 bottom-up picture of 24
// bits.
struct DibLayout {
  int32_t width = 4, height = 2;
  uint16_t depth = 24;
  uint32_t compression = BI_RGB;
  uint32_t clrUsed = 0;
  uint32_t headerSize = 40;
};

// Same rounding as TestDib::stride, but from plain numbers, for blocks that are not sections.
// Width 5 at 8 bits gives (40 + 31) / 32 = 2 words, so 8 bytes.
int strideOf(int width, int depth) { return (width * depth + 31) / 32 * 4; }

// Header, table (clrUsed, or 256 for 8 bits when 0), masks for
// BI_BITFIELDS after a 40-byte header, then rows filled from a pattern.
std::vector<BYTE> packedDib(const DibLayout &s) {
  // A zero clrUsed means a full table up to 8 bits: 2 entries at 1 bit, 16 at 4 bits, 256 at 8
  // bits. Otherwise the count is taken as given, even 257, so that the refusal test can ask for
  // it.
  const size_t entries = s.depth <= 8 && s.clrUsed == 0 ? (1u << s.depth) : s.clrUsed;
  // Only the 40-byte header is followed by separate masks, three of 4 bytes. Longer headers hold
  // them inside, at the same offset 40.
  const size_t masks = s.compression == BI_BITFIELDS && s.headerSize == 40 ? 12 : 0;
  // The absolute values give a negative width or height its full set of rows, so such a block is
  // not refused merely for being short.
  const size_t image =
      static_cast<size_t>(strideOf(std::abs(s.width), s.depth)) * std::abs(s.height);
  // The writes below reach offset 35 whatever headerSize says. The 12-byte header case still fits:
  // 12 bytes plus two rows of 12 make 36.
  std::vector<BYTE> b(s.headerSize + masks + entries * 4 + image);
  put32(b, 0, s.headerSize);
  put32(b, 4, static_cast<uint32_t>(s.width));
  put32(b, 8, static_cast<uint32_t>(s.height));
  put16(b, 12, 1);
  put16(b, 14, s.depth);
  put32(b, 16, s.compression);
  put32(b, 20, static_cast<uint32_t>(image));
  put32(b, 32, s.clrUsed);
  // Offset 40 serves both layouts: it is the first byte after a 40-byte header and the mask fields
  // inside a 108-byte one. Red is the highest of the three bytes, so pixels lie in memory as blue,
  // green, red.
  if (s.compression == BI_BITFIELDS) {
    put32(b, 40, 0x00FF0000u);
    put32(b, 44, 0x0000FF00u);
    put32(b, 48, 0x000000FFu);
  }
  // Entries are stored blue, green, red, reserved. Entry 5 becomes 5, 10, 250, and its reserved
  // byte stays zero.
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = s.headerSize + masks + 4 * i;
    b[at] = static_cast<BYTE>(i);
    b[at + 1] = static_cast<BYTE>(i * 2);
    b[at + 2] = static_cast<BYTE>(255 - i);
  }
  const size_t pixels = s.headerSize + masks + entries * 4;
  // The pattern repeats only after 251 bytes, so pixels read from a wrong offset or with a wrong
  // stride are unlikely to match. It also fills the row padding.
  for (size_t i = pixels; i < b.size(); ++i) b[i] = static_cast<BYTE>(i * 13 % 251);
  return b;
}

// The caller owns the handle and frees it with GlobalFree. An empty vector is not meant to come
// here; the refusal test allocates its zero-sized block directly.
HGLOBAL toGlobal(const std::vector<BYTE> &bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// Copies the whole block as GlobalSize reports it and leaves the handle to the caller, who still
// has to free it.
std::vector<BYTE> fromGlobal(HGLOBAL h) {
  const auto *p = static_cast<const BYTE *>(GlobalLock(h));
  std::vector<BYTE> out(p, p + GlobalSize(h));
  GlobalUnlock(h);
  return out;
}

// The packed DIB of a section: header, table for 8 bits, rows.
std::vector<BYTE> packSection(const TestDib &dib) {
  // The header block of a deeper section has one colour entry after its 40 bytes. It is left out
  // here, because in a packed DIB with biClrUsed 0 the rows start straight at offset 40.
  const size_t header = dib.GetBitsPerPixel() == 8 ? CQyUIdibSection::kHeaderBytes8 : 40;
  std::vector<BYTE> out(reinterpret_cast<const BYTE *>(dib.header()),
                        reinterpret_cast<const BYTE *>(dib.header()) + header);
  std::vector<BYTE> px = dib.bytes();
  out.insert(out.end(), px.begin(), px.end());
  return out;
}

// A section's picture as RGB bytes, rows top-down (24-bit sections).
std::string topDownRgbHex(const TestDib &dib) {
  std::string hex;
  char buf[8];
  // A positive height means the last row in memory is the top of the picture: with two rows, y = 0
  // reads row 1. Both orientations therefore give the same text for the same picture.
  const bool bottomUp = dib.header()->bmiHeader.biHeight > 0;
  for (int y = 0; y < dib.rows(); ++y) {
    const BYTE *r = dib.row(bottomUp ? dib.rows() - 1 - y : y);
    for (int x = 0; x < dib.GetSize().cx; ++x) {
      // Memory holds blue, green, red, so the offsets are read backwards to give red first. Six
      // digits and the terminator fit in the 8 bytes.
      std::snprintf(buf, sizeof buf, "%02x%02x%02x", r[3 * x + 2], r[3 * x + 1], r[3 * x]);
      hex += buf;
    }
  }
  return hex;
}

bool writeBmp(const std::string &path, const std::vector<BYTE> &packed, size_t headerBytes) {
  // The 14-byte file header that a packed DIB lacks. The four bytes at offset 6 are reserved and
  // stay zero.
  std::vector<BYTE> file(14);
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 2, static_cast<uint32_t>(14 + packed.size()));
  // Where the pixels begin, counted from the start of the file: 14 + 40 = 54 for 24 bits, 14 + 52
  // = 66 for 32 bits with masks.
  put32(file, 10, static_cast<uint32_t>(14 + headerBytes));
  file.insert(file.end(), packed.begin(), packed.end());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

// Bytes of a packed DIB's header, table and masks.
size_t headerBytesOf(const std::vector<BYTE> &packed) {
  const uint16_t depth = static_cast<uint16_t>(packed[14] | packed[15] << 8);
  // The low byte is enough to tell BI_RGB (0) from BI_BITFIELDS (3).
  const uint32_t compression = packed[16];
  // Takes a full table of 256 entries for granted, which holds for packed sections and captures
  // but not for a packedDib block with a short table.
  if (depth == 8) return CQyUIdibSection::kHeaderBytes8;
  return compression == BI_BITFIELDS ? 52 : 40;
}

constexpr BYTE kDepths[] = {8, 16, 24, 32};

}  // namespace

// --- creation ----------------------------------------------------------------------

TEST_F(UiTest, SizesSignsAndHeadersOfNewSections) {
  // An object without a section must answer every query with zero and refuse the operations.
  TestDib empty;
  EXPECT_TRUE(empty.IsKindOf(RUNTIME_CLASS(CQyUIdibSection)));
  EXPECT_TRUE(empty.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_EQ(empty.GetSize(), CSize(0, 0));
  EXPECT_EQ(empty.GetBitsPerPixel(), 0);
  EXPECT_FALSE(empty.FlipVertical());
  EXPECT_FALSE(empty.ConvertToGrey8());

  // Heights keep their sign here. sizeImage counts padded rows: width 7 at 24 bits is 168 bits,
  // (168 + 31) / 32 = 6 words, so 24 bytes. headerBytes is 40 plus one 4-byte entry, or 40 + 256 *
  // 4 = 1064 at 8 bits.
  struct Case {
    int width, height;
    BYTE depth;
    size_t headerBytes;
    DWORD sizeImage;
  } cases[] = {
      {400, -300, 24, 44, 1200u * 300},
      {400, 300, 32, 44, 1600u * 300},
      {3, 2, 8, 1064, 4u * 2},
      {5, -3, 16, 44, 12u * 3},
      {1, 1, 24, 44, 4},
      {7, 1, 24, 44, 24},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << int(c.depth));
    TestDib dib;
    ASSERT_TRUE(dib.Create(c.width, c.height, c.depth, nullptr, nullptr));
    // GetSize gives the height without its sign; the orientation is only in biHeight, checked
    // below.
    EXPECT_EQ(dib.GetSize(), CSize(c.width, std::abs(c.height)));
    EXPECT_EQ(dib.GetBitsPerPixel(), c.depth);
    const BITMAPINFOHEADER &h = dib.header()->bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biHeight, c.height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biSizeImage, c.sizeImage);
    EXPECT_EQ(h.biClrUsed, 0u);
    // Without a palette every table entry is zero.
    const BYTE *block = reinterpret_cast<const BYTE *>(dib.header());
    // Everything after the 40-byte header is compared, which is 1024 bytes at 8 bits and one entry
    // otherwise.
    EXPECT_EQ(std::vector<BYTE>(block + 40, block + c.headerBytes),
              std::vector<BYTE>(c.headerBytes - 40, 0));
  }
}

TEST_F(UiTest, APaletteFillsTheColourTableOfAnEightBitSection) {
  CPalette palette;
  makePalette(palette, rampEntry);
  TestDib dib;
  ASSERT_TRUE(dib.Create(8, 2, 8, &palette, nullptr));
  // The count is 256 only when a palette was given; without one the section above reported 0.
  EXPECT_EQ(dib.header()->bmiHeader.biClrUsed, 256u);
  const RGBQUAD *table = dib.header()->bmiColors;
  const PALETTEENTRY e = rampEntry(7);
  EXPECT_EQ(table[7].rgbRed, e.peRed);
  EXPECT_EQ(table[7].rgbGreen, e.peGreen);
  EXPECT_EQ(table[7].rgbBlue, e.peBlue);
  EXPECT_EQ(table[7].rgbReserved, 0);
  // Deeper sections ignore the palette.
  ASSERT_TRUE(dib.Create(8, 2, 24, &palette, nullptr));
  // Creating again on the same object replaces the 8-bit section, and the old count must not
  // survive in the new header.
  EXPECT_EQ(dib.header()->bmiHeader.biClrUsed, 0u);
}

TEST_F(UiTest, CreateRefusesWhatNoSectionCanHoldAndLeavesTheObjectEmpty) {
  // INT32_MIN has no positive counterpart. 65536 x 8192 at 32 bits needs 2^31 bytes, one more than
  // a signed 32-bit size can hold. 46341 rows of 46344 bytes also pass that limit, and INT32_MAX
  // pixels of 32 bits overflow within a single row.
  struct Case {
    int width, height, depth;
  } cases[] = {
      {0, 10, 24},       {-5, 10, 24},       {10, 0, 24},        {10, 10, 1},
      {10, 10, 4},       {10, 10, 15},       {10, 10, 0},        {10, INT32_MIN, 24},
      {65536, 8192, 32}, {46341, -46341, 8}, {INT32_MAX, 1, 32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.depth);
    TestDib dib;
    // Start from a live section, so the refusal has to drop the old one as well and not just
    // decline the new one.
    ASSERT_TRUE(dib.Create(4, 4, 24, nullptr, nullptr));
    EXPECT_FALSE(dib.Create(c.width, c.height, static_cast<BYTE>(c.depth), nullptr, nullptr));
    EXPECT_TRUE(dib.empty());
    // Non-null markers, never dereferenced. They prove that CreateSection writes null to all three
    // outputs when it refuses, rather than leaving them as they were.
    BITMAPINFO *header = reinterpret_cast<BITMAPINFO *>(1);
    BYTE *bits = reinterpret_cast<BYTE *>(1);
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    EXPECT_FALSE(CQyUIdibSection::CreateSection(&header, &bits, &bitmap, c.width, c.height,
                                                static_cast<BYTE>(c.depth), nullptr, nullptr));
    EXPECT_EQ(header, nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(bitmap, nullptr);
  }
}

// --- flips and grey ----------------------------------------------------------------

TEST_F(UiTest, FlipsReverseThePaddedRowsAndTwoRestoreThem) {
  // Widths 1 to 8 cover rows with and without padding at the depths below 32 bits. Odd heights
  // have a middle row that must stay where it is, and height 1 has nothing to swap.
  for (BYTE depth : kDepths)
    for (int width = 1; width <= 8; ++width)
      for (int height : {1, 2, 3, 4, 7, -1, -2, -3, -4, -7}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << "@" << int(depth));
        TestDib dib;
        ASSERT_TRUE(dib.Create(width, height, depth, nullptr, nullptr));
        dib.fill(width + height);
        const std::vector<BYTE> before = dib.bytes();
        ASSERT_TRUE(dib.FlipVertical());
        // The sign changes along with the row order, so the picture stays the same and only its
        // orientation in memory differs.
        EXPECT_EQ(dib.header()->bmiHeader.biHeight, -height);
        const int n = std::abs(height);
        // Row k must equal old row n - 1 - k over the full stride: with three rows, row 0 is the
        // old row 2 and row 1 is unchanged.
        for (int k = 0; k < n; ++k)
          ASSERT_EQ(0, std::memcmp(dib.row(k),
                                   before.data() + static_cast<size_t>(n - 1 - k) * dib.stride(),
                                   static_cast<size_t>(dib.stride())));
        ASSERT_TRUE(dib.FlipVertical());
        EXPECT_EQ(dib.header()->bmiHeader.biHeight, height);
        EXPECT_EQ(dib.bytes(), before);
      }
}

TEST_F(UiTest, GreyIsTheTruncatedMeanOfTheThreeChannels) {
  // The sum is divided once and rounded down: 10 + 20 + 31 = 61 gives 20, 255 + 255 + 254 = 764
  // gives 254, and 0 + 0 + 2 gives 0. Rounding to nearest, or dividing each channel first, would
  // miss some of these.
  struct Case {
    BYTE b, g, r, grey;
  } cases[] = {
      {10, 20, 31, 20}, {255, 255, 254, 254}, {0, 0, 2, 0}, {255, 255, 255, 255}, {1, 1, 1, 1}};
  // Width 3: 9 bytes of pixels and 3 of padding in every source row.
  for (int height : {2, -2}) {
    TestDib dib;
    ASSERT_TRUE(dib.Create(3, height, 24, nullptr, nullptr));
    // Puts values in the padding first, so a conversion that read it as pixels would give wrong
    // greys in the second row.
    dib.fill(99);
    // Five cases are spread over six pixels, so the last pixel takes the first case again. The
    // check below must walk them in the same order.
    const Case *c = cases;
    for (int k = 0; k < 2; ++k)
      for (int x = 0; x < 3; ++x, c = c == std::end(cases) - 1 ? cases : c + 1) {
        dib.row(k)[3 * x] = c->b;
        dib.row(k)[3 * x + 1] = c->g;
        dib.row(k)[3 * x + 2] = c->r;
      }
    ASSERT_TRUE(dib.ConvertToGrey8());
    EXPECT_EQ(dib.GetBitsPerPixel(), 8);
    // The conversion keeps the orientation of the source.
    EXPECT_EQ(dib.header()->bmiHeader.biHeight, height);
    EXPECT_EQ(dib.header()->bmiHeader.biClrUsed, 256u);
    // Start over, since the loop above left c on the second case. row() now uses the 8-bit stride,
    // 4 bytes instead of 12.
    c = cases;
    for (int k = 0; k < 2; ++k)
      for (int x = 0; x < 3; ++x, c = c == std::end(cases) - 1 ? cases : c + 1)
        EXPECT_EQ(dib.row(k)[x], c->grey) << "row " << k << " x " << x;
    // The table must be the identity, entry i being grey i, so that a pixel's index is also its
    // brightness.
    for (int i : {0, 7, 128, 255}) {
      const RGBQUAD q = dib.header()->bmiColors[i];
      EXPECT_EQ(q.rgbRed, i);
      EXPECT_EQ(q.rgbGreen, i);
      EXPECT_EQ(q.rgbBlue, i);
    }
  }
  // A refused conversion leaves the section untouched, down to the same pixel address, unlike a
  // refused Create, which empties the object.
  for (BYTE depth : {BYTE{8}, BYTE{16}, BYTE{32}}) {
    TestDib dib;
    ASSERT_TRUE(dib.Create(4, 4, depth, nullptr, nullptr));
    dib.fill(3);
    const std::vector<BYTE> before = dib.bytes();
    BYTE *bits = dib.bits();
    EXPECT_FALSE(dib.ConvertToGrey8());
    EXPECT_EQ(dib.bits(), bits);
    EXPECT_EQ(dib.GetBitsPerPixel(), depth);
    EXPECT_EQ(dib.bytes(), before);
  }
}

// --- drawing -----------------------------------------------------------------------

namespace {

// Written as 0xRRGGBB, the form that Canvas::at returns. A pixel that still has this value was not
// drawn on.
constexpr uint32_t kBackground = 0x123456;

// A memory device context over a 32-bit top-down section.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t *pixels = nullptr;
  int width = 0;
  CDC cdc;
  Canvas(int w, int h) : width(w) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = w;
    // Negative for top-down, so pixels[y * width + x] is the pixel at x, y. Rows of 32 bits never
    // need padding.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<uint32_t *>(bits);
    // The bitmap selected before is kept, because ours must be taken out of the device context
    // again before it can be deleted.
    old = SelectObject(dc, bitmap);
    for (int i = 0; i < w * h; ++i) pixels[i] = kBackground;
    cdc.Attach(dc);
  }
  ~Canvas() {
    // Detach first, or the CDC's own destructor would delete the device context a second time.
    // Then the old bitmap goes back in, and only after that are ours and the context deleted.
    cdc.Detach();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The fourth byte of a 32-bit pixel carries no colour, so it is masked off before comparing.
  uint32_t at(int x, int y) const { return pixels[y * width + x] & 0xFFFFFFu; }
};

// Red in the high byte, to match Canvas::at. A COLORREF has red in the low byte and would not
// compare equal.
uint32_t rgbOf(const PALETTEENTRY &e) {
  return static_cast<uint32_t>(e.peRed) << 16 | e.peGreen << 8 | e.peBlue;
}

}  // namespace

TEST_F(UiTest, EightBitDrawTakesThePalettesEntriesAtEveryDraw) {
  for (int depth : {32, 8}) {
    SCOPED_TRACE(testing::Message() << "display depth " << depth);
    setDepth(depth);
    TestDib dib;
    ASSERT_TRUE(dib.Create(4, -2, 8, nullptr, nullptr));
    // The pixels are indices 5 to 12, so neighbours take different palette entries and a misplaced
    // row or column shows.
    for (int k = 0; k < 2; ++k)
      for (int x = 0; x < 4; ++x) dib.row(k)[x] = static_cast<BYTE>(k * 4 + x + 5);
    Canvas canvas(6, 4);
    // Without a palette the (zero) table is kept.
    ASSERT_TRUE(dib.Draw(&canvas.cdc, 1, 1, 4, 2, 0, 0, nullptr));
    // Index 5 finds a zero entry and comes out black. The canvas was kBackground before, so this
    // also shows that the draw took place.
    EXPECT_EQ(canvas.at(1, 1), 0u);
    EXPECT_EQ(dib.header()->bmiHeader.biClrUsed, 0u);

    CPalette first, second;
    makePalette(first, rampEntry);
    // Differs from the first palette at the indices drawn: entry 5 is 250, 5, 9 here and 15, 250,
    // 35 there. A table kept from the previous draw would be noticed.
    makePalette(second, [](int i) {
      return PALETTEENTRY{static_cast<BYTE>(255 - i), static_cast<BYTE>(i), 9, 0};
    });
    for (CPalette *palette : {&first, &second}) {
      ASSERT_TRUE(dib.Draw(&canvas.cdc, 1, 1, 4, 2, 0, 0, palette));
      PALETTEENTRY entries[256];
      // The expected colours are read back from the palette itself, not computed again from the
      // function that filled it.
      ASSERT_EQ(palette->GetPaletteEntries(0, 256, entries), 256u);
      for (int k = 0; k < 2; ++k)
        for (int x = 0; x < 4; ++x)
          EXPECT_EQ(canvas.at(1 + x, 1 + k), rgbOf(entries[k * 4 + x + 5])) << x << "," << k;
      // The draw also stores the palette in the section's own table, which is what the later draw
      // without a palette relies on.
      EXPECT_EQ(dib.header()->bmiColors[7].rgbRed, entries[7].peRed);
      EXPECT_EQ(canvas.at(0, 0), kBackground);  // outside the destination
    }
    // Drawn again without a palette: the last palette's table stays.
    ASSERT_TRUE(dib.Draw(&canvas.cdc, 0, 0, 4, 2, 0, 0, nullptr));
    PALETTEENTRY e[256];
    second.GetPaletteEntries(0, 256, e);
    // The picture now starts at 0, 0, so this is column 2 of row 1 with index 4 + 2 + 5 = 11. The
    // second palette gives 244, 11, 9 for it.
    EXPECT_EQ(canvas.at(2, 1), rgbOf(e[4 + 2 + 5]));
  }
  TestDib empty;
  Canvas canvas(2, 2);
  EXPECT_FALSE(empty.Draw(&canvas.cdc, 0, 0, 2, 2, 0, 0, nullptr));
}

// --- packed DIBs -------------------------------------------------------------------

TEST_F(UiTest, PackedDibsOfEveryAcceptedLayoutBecomeTwentyFourBitCopies) {
  // 8 bits: every pixel of index 7 takes table entry 7 (blue 1, green 2, red 3).
  {
    DibLayout s;
    s.width = 5;
    s.height = -3;
    s.depth = 8;
    std::vector<BYTE> b = packedDib(s);
    // Table entry 7 starts at 40 + 28 = 68, in the order blue, green, red.
    b[40 + 7 * 4] = 1;
    b[40 + 7 * 4 + 1] = 2;
    b[40 + 7 * 4 + 2] = 3;
    const size_t px = 40 + 1024;
    for (size_t i = px; i < b.size(); ++i) b[i] = 7;
    HGLOBAL h = toGlobal(b);
    TestDib dib;
    ASSERT_TRUE(dib.CreateFromPackedDib(h, nullptr));
    // Freed before the pixels are looked at: the section must hold its own copy and not point into
    // the block.
    GlobalFree(h);
    EXPECT_EQ(dib.GetBitsPerPixel(), 24);
    // The source was top-down and the copy stays so; only the depth changes.
    EXPECT_EQ(dib.header()->bmiHeader.biHeight, -3);
    for (int k = 0; k < 3; ++k)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(std::vector<BYTE>(dib.row(k) + 3 * x, dib.row(k) + 3 * x + 3),
                  (std::vector<BYTE>{1, 2, 3}));
  }
  // 24 bits: the padded rows unchanged.
  for (int width : {1, 2, 3, 4, 5}) {
    DibLayout s;
    s.width = width;
    s.height = 3;
    const std::vector<BYTE> b = packedDib(s);
    HGLOBAL h = toGlobal(b);
    TestDib dib;
    ASSERT_TRUE(dib.CreateFromPackedDib(h, nullptr));
    GlobalFree(h);
    const size_t stride = static_cast<size_t>(strideOf(width, 24));
    // Only the 3 * width pixel bytes of each row are compared, so the contents of the copy's
    // padding are left open.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(
          0, std::memcmp(dib.row(k), b.data() + 40 + k * stride, 3 * static_cast<size_t>(width)));
  }
  // A short table (biClrUsed 16), masks after the header, and a 32-bit
  // source without masks: the pixels are where the header says.
  struct Case {
    uint16_t depth;
    uint32_t compression, clrUsed, headerSize;
  } cases[] = {{8, BI_RGB, 16, 40}, {8, BI_RGB, 256, 40},       {32, BI_BITFIELDS, 0, 40},
               {32, BI_RGB, 0, 40}, {32, BI_BITFIELDS, 0, 108}, {24, BI_RGB, 0, 124}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, compression " << c.compression << ", "
                                    << c.clrUsed << " entries, header " << c.headerSize);
    DibLayout s;
    s.width = 3;
    s.height = 2;
    s.depth = c.depth;
    s.compression = c.compression;
    s.clrUsed = c.clrUsed;
    s.headerSize = c.headerSize;
    std::vector<BYTE> b = packedDib(s);
    const size_t entries = c.depth == 8 ? (c.clrUsed ? c.clrUsed : 256) : 0;
    const size_t masks = c.compression == BI_BITFIELDS && c.headerSize == 40 ? 12 : 0;
    // First pixel byte: 40 + 64 = 104 with 16 entries, 1064 with 256, 52 with separate masks, and
    // the header size itself for the 108- and 124-byte headers.
    const size_t px = c.headerSize + masks + entries * 4;
    // The indices 0 to 5 stay inside even the short table; the fill pattern of packedDib would go
    // beyond its 16 entries. Three pixels of 8 bits take a padded row of 4 bytes, hence k * 4.
    if (c.depth == 8)
      for (int k = 0; k < 2; ++k)
        for (int x = 0; x < 3; ++x) b[px + k * 4 + x] = static_cast<BYTE>((k * 3 + x) % entries);
    HGLOBAL h = toGlobal(b);
    TestDib dib;
    ASSERT_TRUE(dib.CreateFromPackedDib(h, nullptr));
    GlobalFree(h);
    const size_t stride = static_cast<size_t>(strideOf(3, c.depth));
    for (int k = 0; k < 2; ++k)
      for (int x = 0; x < 3; ++x) {
        const BYTE *d = dib.row(k) + 3 * x;
        // At 8 bits the expected colour is the table entry that the index names, otherwise the
        // pixel's own bytes. Of a 32-bit pixel the first three are blue, green, red and the fourth
        // is dropped.
        const BYTE *expect = c.depth == 8 ? b.data() + c.headerSize + 4 * b[px + k * stride + x]
                                          : b.data() + px + k * stride + x * (c.depth / 8);
        EXPECT_EQ(std::vector<BYTE>(d, d + 3), std::vector<BYTE>(expect, expect + 3))
            << "row " << k << " x " << x;
      }
  }
}

TEST_F(UiTest, PackedDibsThatDoNotHoldWhatTheyAnnounceAreRefused) {
  // Gives true when the block is refused. The object holds a section beforehand, so the check for
  // emptiness also covers the release of the old one.
  auto bad = [](std::vector<BYTE> b) {
    HGLOBAL h = b.empty() ? GlobalAlloc(GMEM_MOVEABLE, 0) : toGlobal(b);
    TestDib dib;
    EXPECT_TRUE(dib.Create(2, 2, 24, nullptr, nullptr));
    const BOOL made = dib.CreateFromPackedDib(h, nullptr);
    EXPECT_TRUE(dib.empty());
    GlobalFree(h);
    return !made;
  };
  DibLayout eight;
  eight.depth = 8;
  DibLayout masked;
  masked.depth = 32;
  masked.compression = BI_BITFIELDS;
  for (const DibLayout &s : {DibLayout{}, eight, masked}) {
    const std::vector<BYTE> whole = packedDib(s);
    // Cuts inside the size field, one byte before the end of the header, just after it (in pixels,
    // table or masks), and one byte short of the last row. The whole blocks are 64, 1072 and 84
    // bytes.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{39}, size_t{45}, whole.size() - 1}) {
      SCOPED_TRACE(testing::Message() << s.depth << " bits cut to " << cut);
      EXPECT_TRUE(bad(std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<long>(cut))));
    }
  }
  // These blocks are as long as their layout asks for, so it is the named property that has to
  // cause the refusal and not missing bytes.
  struct Case {
    const char *what;
    DibLayout layout;
  } cases[] = {
      {"257 table entries", {4, 2, 8, BI_RGB, 257, 40}},
      {"1 bit", {4, 2, 1, BI_RGB, 0, 40}},
      {"4 bits", {4, 2, 4, BI_RGB, 0, 40}},
      {"16 bits", {4, 2, 16, BI_RGB, 0, 40}},
      {"16 bits with masks", {4, 2, 16, BI_BITFIELDS, 0, 40}},
      {"24 bits with masks", {4, 2, 24, BI_BITFIELDS, 0, 40}},
      {"run-length 8 bits", {4, 2, 8, 1, 0, 40}},
      {"width 0", {0, 2, 24, BI_RGB, 0, 40}},
      {"negative width", {-4, 2, 24, BI_RGB, 0, 40}},
      {"height 0", {4, 0, 24, BI_RGB, 0, 40}},
      {"header below 40", {4, 2, 24, BI_RGB, 0, 12}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(bad(packedDib(c.layout)));
  }
  // Header size past the block, huge dimensions with few bytes, masks of 0.
  std::vector<BYTE> b = packedDib(DibLayout{});
  put32(b, 0, 4000);
  EXPECT_TRUE(bad(b));
  b = packedDib(DibLayout{});
  // The row size and the total must be computed without wrapping, or a small product could seem to
  // fit into the 64 bytes.
  put32(b, 4, 0x7FFFFFFF);
  put32(b, 8, 0x7FFFFFFF);
  EXPECT_TRUE(bad(b));
  b = packedDib(DibLayout{});
  // Rows of 210000 bytes times 70000 need more than 32 bits. The negative height checks that the
  // size is taken from the absolute value.
  put32(b, 4, 70000);
  put32(b, 8, static_cast<uint32_t>(-70000));
  EXPECT_TRUE(bad(b));
  b = packedDib(DibLayout{});
  // The height is now INT32_MIN, whose absolute value does not fit in an int32_t.
  put32(b, 8, 0x80000000u);
  EXPECT_TRUE(bad(b));
  b = packedDib(masked);
  // Clears only the green mask; red and blue stay valid, so each mask has to be looked at.
  put32(b, 44, 0);
  EXPECT_TRUE(bad(b));
  EXPECT_TRUE(bad({}));
  TestDib dib;
  // A null handle is refused like a bad block.
  EXPECT_FALSE(dib.CreateFromPackedDib(nullptr, nullptr));
}

// --- captures ------------------------------------------------------------------------

namespace {

// In the order top left, top right, bottom left, bottom right: q % 2 picks the right half and q /
// 2 the lower one.
const COLORREF kQuadrants[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};

// A popup whose client area shows four coloured quadrants.
HWND paintedWindow(int x, int y, int w, int h) {
  HWND wnd = harness::make("Painted", WS_POPUP | WS_VISIBLE, x, y, w, h);
  harness::handle(wnd, WM_PAINT, [](HWND hwnd, UINT, WPARAM, LPARAM, bool &handled) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT c;
    GetClientRect(hwnd, &c);
    for (int q = 0; q < 4; ++q) {
      // For a 40x20 client area, q = 2 gives left 0, top 10, right 20, bottom 20. The right and
      // bottom edges are exclusive, so the quadrants meet without overlapping.
      RECT r = {q % 2 ? c.right / 2 : 0, q / 2 ? c.bottom / 2 : 0, q % 2 ? c.right : c.right / 2,
                q / 2 ? c.bottom : c.bottom / 2};
      HBRUSH b = CreateSolidBrush(kQuadrants[q]);
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    EndPaint(hwnd, &ps);
    handled = true;
    return LRESULT{0};
  });
  // Has WM_PAINT handled at once, so the quadrants are drawn before a test captures them. The
  // caller destroys the window.
  UpdateWindow(wnd);
  harness::pump();
  return wnd;
}

// A captured block with its header fields decoded. When the capture failed the block is empty, and
// rowFromTop and at must not be called.
struct Capture {
  std::vector<BYTE> block;
  uint32_t headerBytes = 0;
  int32_t width = 0, height = 0;
  uint16_t depth = 0;
  uint32_t compression = 0;
  int stride() const { return strideOf(width, depth); }
  // Row k counted from the top.
  const BYTE *rowFromTop(int k) const {
    const int row = height > 0 ? height - 1 - k : k;
    return block.data() + headerBytes + static_cast<size_t>(row) * stride();
  }
  COLORREF at(int x, int y) const {
    const BYTE *p = rowFromTop(y);
    // At 8 bits the pixel is an index into the table at offset 40. Any other depth is read as 4
    // bytes per pixel, so at() is only for the 8- and 32-bit captures.
    if (depth == 8) {
      const BYTE *q = block.data() + 40 + 4 * p[x];
      return RGB(q[2], q[1], q[0]);
    }
    p += 4 * x;
    return RGB(p[2], p[1], p[0]);
  }
};

Capture take(HWND wnd, const RECT *rect) {
  Capture c;
  HGLOBAL h = CQyUIdibSection::CaptureWindow(wnd, rect);
  // A failed capture comes back with an empty block, which the tests check before they use the
  // other fields.
  if (!h) return c;
  c.block = fromGlobal(h);
  GlobalFree(h);
  const BYTE *b = c.block.data();
  // The fields are put together byte by byte from their offsets in the header: width at 4, height
  // at 8, depth at 14, compression at 16. The height may be negative, for a top-down block.
  c.width = static_cast<int32_t>(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24);
  c.height =
      static_cast<int32_t>(b[8] | b[9] << 8 | b[10] << 16 | static_cast<uint32_t>(b[11]) << 24);
  c.depth = static_cast<uint16_t>(b[14] | b[15] << 8);
  c.compression = b[16];
  c.headerBytes = static_cast<uint32_t>(headerBytesOf(c.block));
  return c;
}

}  // namespace

TEST_F(UiTest, CapturesShowTheComposedScreenWholeAndByRectangle) {
  HWND wnd = paintedWindow(100, 60, 40, 20);
  // The window's client area, through its own device context.
  RECT client = {0, 0, 40, 20};
  Capture c = take(wnd, &client);
  ASSERT_FALSE(c.block.empty());
  EXPECT_EQ(c.depth, 32);
  EXPECT_EQ(c.compression, BI_BITFIELDS);
  EXPECT_EQ(c.headerBytes, 52u);
  // Header and masks, then 20 rows of 160 bytes: 52 + 3200 = 3252, with nothing after them.
  EXPECT_EQ(c.block.size(), 52u + 40 * 4 * 20);
  EXPECT_EQ(c.width, 40);
  EXPECT_EQ(std::abs(c.height), 20);
  for (int q = 0; q < 4; ++q) {
    // Points well inside each quadrant, away from the edges at x = 20 and y = 10.
    const int x = q % 2 ? 30 : 5, y = q / 2 ? 15 : 5;
    EXPECT_EQ(c.at(x, y), kQuadrants[q]) << "quadrant " << q;
  }
  // A part of the screen, and the whole screen.
  RECT part = {110, 62, 150, 72};
  Capture p = take(nullptr, &part);
  ASSERT_FALSE(p.block.empty());
  EXPECT_EQ(p.width, 40);
  EXPECT_EQ(p.at(0, 0), kQuadrants[0]);
  // Screen 129, 69 is client 29, 9: the right half, and the last line before the lower quadrants.
  // One row or column of error upward in y would change the colour.
  EXPECT_EQ(p.at(19, 7), kQuadrants[1]);
  // Screen 149, 62 lies outside the window, so the desktop colour shows.
  EXPECT_EQ(p.at(39, 0), saved_.desktopColor);
  Capture whole = take(nullptr, nullptr);
  ASSERT_FALSE(whole.block.empty());
  EXPECT_EQ(whole.width, saved_.width);
  EXPECT_EQ(std::abs(whole.height), saved_.height);
  // Without window and rectangle the capture is in screen coordinates: 135, 75 is client 35, 15,
  // in the bottom right quadrant.
  EXPECT_EQ(whole.at(135, 75), kQuadrants[3]);
  EXPECT_EQ(whole.at(0, 0), saved_.desktopColor);
  // Empty, inverted and impossibly large rectangles give nothing.
  for (RECT r : {RECT{10, 10, 10, 20}, RECT{10, 10, 20, 10}, RECT{20, 10, 10, 20},
                 RECT{0, 30, 5, 2}, RECT{0, 0, 100000, 100000}, RECT{INT32_MIN, 0, INT32_MAX, 10}})
    EXPECT_EQ(CQyUIdibSection::CaptureWindow(wnd, &r), nullptr);
  DestroyWindow(wnd);
}

TEST_F(UiTest, CapturesOnThePaletteDeviceAreEightBitWithTheSystemPalette) {
  // Switched before the window is made, so the window is painted on the 256-colour device.
  setDepth(8);
  HWND wnd = paintedWindow(20, 20, 40, 20);
  RECT client = {0, 0, 40, 20};
  Capture c = take(wnd, &client);
  ASSERT_FALSE(c.block.empty());
  EXPECT_EQ(c.depth, 8);
  EXPECT_EQ(c.headerBytes, 1064u);
  HDC screen = GetDC(nullptr);
  PALETTEENTRY system[256];
  ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, system), 256u);
  ReleaseDC(nullptr, screen);
  for (int i = 0; i < 256; ++i) {
    const BYTE *q = c.block.data() + 40 + 4 * i;
    // The table of the capture stores blue first and PALETTEENTRY red first; both are brought to a
    // COLORREF before comparing.
    ASSERT_EQ(RGB(q[2], q[1], q[0]), RGB(system[i].peRed, system[i].peGreen, system[i].peBlue))
        << i;
  }
  for (int q = 0; q < 4; ++q) EXPECT_EQ(c.at(q % 2 ? 30 : 5, q / 2 ? 15 : 5), kQuadrants[q]);
  DestroyWindow(wnd);

  // A 16-colour display is neither of the two supported kinds, and the capture gives null.
  setDepth(4);
  EXPECT_EQ(CQyUIdibSection::CaptureWindow(nullptr, nullptr), nullptr);
}

// --- an independent reader ---------------------------------------------------------

TEST_F(UiTest, PackedDibsReadBackInPillowWithThePixelsCreateFromPackedDibGives) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  // The process id keeps test runs that go on at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qy_ui_bmp_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::map<std::string, std::string> expected;  // path -> "w h rgbhex"

  // The same bytes take two ways: through CreateFromPackedDib into the expected text, and
  // unchanged into a .bmp file for Pillow. Both readers must arrive at the same pixels.
  auto add = [&](const std::string &name, const std::vector<BYTE> &packed) {
    HGLOBAL h = toGlobal(packed);
    TestDib copy;
    ASSERT_TRUE(copy.CreateFromPackedDib(h, nullptr)) << name;
    GlobalFree(h);
    const std::string path = (dir / (name + ".bmp")).string();
    ASSERT_TRUE(writeBmp(path, packed, headerBytesOf(packed)));
    expected[path] = std::to_string(copy.GetSize().cx) + " " + std::to_string(copy.GetSize().cy) +
                     " " + topDownRgbHex(copy);
  };
  CPalette palette;
  makePalette(palette, rampEntry);
  // 16 bits is left out because CreateFromPackedDib refuses that depth.
  for (BYTE depth : {BYTE{8}, BYTE{24}, BYTE{32}})
    for (int width = 1; width <= 8; ++width)
      for (int height : {3, -3}) {
        TestDib dib;
        ASSERT_TRUE(dib.Create(width, height, depth, &palette, nullptr));
        dib.fill(width * 7 + depth);
        add("s" + std::to_string(depth) + "_" + std::to_string(width) + "_" +
                (height < 0 ? "td" : "bu"),
            packSection(dib));
      }
  HWND wnd = paintedWindow(30, 40, 24, 10);
  RECT client = {0, 0, 24, 10};
  add("capture_window", take(wnd, &client).block);
  // Reaches past the window on all sides except the bottom, so desktop and window pixels are both
  // in the picture: 35x12 from 25, 35, with the window at 30, 40.
  RECT part = {25, 35, 60, 47};
  add("capture_screen", take(nullptr, &part).block);
  DestroyWindow(wnd);

  std::string command = "/usr/bin/python3 " QY_SOURCE_DIR "/tests/ui/bmp_pixels.py";
  for (const auto &[path, _] : expected) command += " " + path;
  FILE *out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  // The output is read to its end before this, so the script is not cut off while writing. Its
  // exit status must be 0.
  EXPECT_EQ(pclose(out), 0);
  std::istringstream lines(text);
  std::string path, size, line;
  size_t seen = 0;
  while (std::getline(lines, line)) {
    // Each line is the path, a space, and then width, height and pixels in the form stored in the
    // map, so only the first space splits.
    const size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos);
    path = line.substr(0, space);
    // Checked before expected[path] is used, because the index operator would add an unknown path
    // and change the size compared at the end.
    ASSERT_TRUE(expected.count(path)) << path;
    EXPECT_EQ(line.substr(space + 1), expected[path]) << path;
    ++seen;
  }
  // Catches a script that leaves out a file without reporting an error.
  EXPECT_EQ(seen, expected.size());
  std::filesystem::remove_all(dir);
}

// Sections are made without the screen's device context (getting it copies
// the whole screen); they must be those made with it: same header, same
// pixels drawn, on the true-colour and the 256-colour device.
TEST_F(UiTest, SectionsMadeWithoutADeviceEqualThoseMadeOnTheScreensDevice) {
  CPalette palette;
  makePalette(palette, rampEntry);
  for (int display : {32, 8}) {
    setDepth(display);
    for (BYTE depth : {BYTE(8), BYTE(16), BYTE(24), BYTE(32)}) {
      SCOPED_TRACE(testing::Message() << "display " << display << ", section " << int(depth));
      HDC screen = GetDC(nullptr);
      ASSERT_NE(screen, nullptr);
      CDC screenDc;
      screenDc.Attach(screen);
      TestDib onScreen, plain;
      ASSERT_TRUE(onScreen.Create(5, -3, depth, &palette, &screenDc));
      // Detached before the release, since the CDC's destructor would otherwise delete a context
      // that has to be given back with ReleaseDC. The section must go on working after that.
      screenDc.Detach();
      ReleaseDC(nullptr, screen);
      ASSERT_TRUE(plain.Create(5, -3, depth, &palette, nullptr));
      // The whole header block with its table at 8 bits, otherwise the 40 bytes and one colour
      // entry.
      const size_t headerBytes = depth == 8 ? 1064 : 44;
      EXPECT_EQ(std::memcmp(onScreen.header(), plain.header(), headerBytes), 0);
      ASSERT_EQ(onScreen.stride(), plain.stride());
      for (int k = 0; k < 3; ++k)
        for (int x = 0; x < onScreen.stride(); ++x)
          onScreen.row(k)[x] = plain.row(k)[x] = static_cast<BYTE>(k * 37 + x * 11);
      // The 5x3 picture is drawn at 1, 1 on a 7x5 canvas, which leaves a border of one pixel.
      // Comparing all 35 pixels also catches drawing outside the destination on one of the two.
      Canvas a(7, 5), b(7, 5);
      ASSERT_TRUE(onScreen.Draw(&a.cdc, 1, 1, 5, 3, 0, 0, &palette));
      ASSERT_TRUE(plain.Draw(&b.cdc, 1, 1, 5, 3, 0, 0, &palette));
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
    }
  }
}
