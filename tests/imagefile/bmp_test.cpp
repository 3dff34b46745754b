/*
 * Builds bitmaps byte by byte and checks what BmpDecoder makes of them. A Dib describes the
 * picture, packed turns it into bytes, toGlobal puts these in a global memory block, and
 * CodecImageDecodeDib decodes that block into a CodecImage or returns a status. Two tests go below
 * this path, to DecodeToBitmap and DecodeFileToBitmap, to see the exceptions and the bitmap lines
 * directly. The expected values are worked out by hand from the bytes, and the refusal tests
 * change a well-formed bitmap in one respect at a time where they can.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imagefile/BmpDecoder.h"
#include "platform/win/kernel/globalmem.h"

namespace {

// The fields are written out as they stand and nothing checks that they agree, which lets a test
// claim a 108-byte header or a huge width over a few bytes. The defaults describe a valid 2 x 2
// picture at 24 bits once bits is filled.
struct Dib {
  int32_t width = 2, height = 2;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t biSize = 40;
  uint32_t clrUsed = 0;
  std::vector<uint32_t> colors;  // 0x00RRGGBB
  std::vector<uint32_t> masks;   // red, green, blue (compression 3)
  std::vector<uint8_t> bits;
};

// Low byte first, with everything above bit 15 dropped, so 0x4D42 becomes 42 4D, the letters "BM".
void add16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}
void add32(std::vector<uint8_t> &v, uint32_t x) {
  add16(v, x & 0xFFFF);
  add16(v, x >> 16);
}

// The header is 40 bytes long whatever biSize says. Masks come before the colour table, and a
// colour 0x00RRGGBB written low byte first gives the blue, green, red, 0 order of a bitmap table.
// A negative height survives the cast as two's complement.
std::vector<uint8_t> packed(const Dib &d) {
  std::vector<uint8_t> v;
  add32(v, d.biSize);
  add32(v, (uint32_t)d.width);
  add32(v, (uint32_t)d.height);
  add16(v, 1);
  add16(v, d.bitCount);
  add32(v, d.compression);
  // The image size is the real number of pixel bytes, also when it doesn't match the width and
  // height above.
  add32(v, (uint32_t)d.bits.size());
  add32(v, 0);
  add32(v, 0);
  add32(v, d.clrUsed);
  add32(v, 0);
  for (uint32_t m : d.masks) add32(v, m);
  for (uint32_t c : d.colors) add32(v, c);
  v.insert(v.end(), d.bits.begin(), d.bits.end());
  return v;
}

// The handle is returned unlocked, and the caller frees it.
HGLOBAL toGlobal(const std::vector<uint8_t> &bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// Initialises img without freeing what it held, so a test that reuses an image must call
// CodecImageFree before loading again. The global block is already freed on return, and the tests
// read the pixels after that.
int32_t load(const Dib &d, CodecImage &img) {
  CodecImageInit(&img);
  HGLOBAL h = toGlobal(packed(d));
  BmpDecoder decoder;
  int32_t status = CodecImageDecodeDib(&decoder, h, &img);
  GlobalFree(h);
  return status;
}

std::vector<uint32_t> greyTable(int n, int step) {
  std::vector<uint32_t> t;
  // The product with 0x010101 copies one level into red, green and blue. The level wraps at 256:
  // with step 2, entry 200 is 400 % 256 = 144.
  for (int i = 0; i < n; i++) t.push_back((uint32_t)(i * step % 256) * 0x010101u);
  return t;
}

}  // namespace

TEST(IFbmp, TwentyFourBitsBecomeTopDownRgb) {
  Dib d;
  // bottom row first: (B,G,R) pixels, rows padded to 8 bytes
  d.bits = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  CodecImage img;
  ASSERT_EQ(load(d, img), CODEC_OK);
  const CodecImageDescriptor &r = img.result;
  EXPECT_EQ(r.photometric, 4);
  EXPECT_EQ(r.samplesPerPixel, 3);
  EXPECT_EQ(r.bitsAllocated, 8);
  EXPECT_EQ(r.highBit, 7);
  // The second stored row, 7 to 12, comes out first because the file is bottom-up; each triple is
  // reversed from blue, green, red, and the two padding bytes per row are gone.
  const uint8_t expect[12] = {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4};
  EXPECT_EQ(memcmp(r.data, expect, 12), 0);
  CodecImageFree(&img);
}

TEST(IFbmp, EightBitGreyTableGivesGreyLevels) {
  Dib d;
  d.bitCount = 8;
  d.colors = greyTable(256, 2);
  // The bottom row holds indices 0 and 1, the top row 2 and 200. With only greys in the table, the
  // decoder stores the levels themselves: 4 and 144, then 0 and 2.
  d.bits = {0, 1, 0, 0, 2, 200, 0, 0};
  CodecImage img;
  ASSERT_EQ(load(d, img), CODEC_OK);
  EXPECT_EQ(img.result.photometric, 2);
  const uint8_t expect[4] = {4, 144, 0, 2};
  EXPECT_EQ(memcmp(img.result.data, expect, 4), 0);
  CodecImageFree(&img);
}

TEST(IFbmp, OneUsedColourMakesAPaletteImage) {
  Dib d;
  d.bitCount = 8;
  d.colors = greyTable(256, 1);
  // A single coloured entry that a pixel really uses is enough to keep the palette. The pixels
  // then remain indices, so the bottom row's 7 is found at data[2].
  d.colors[7] = 0xFF0000;  // red
  d.bits = {7, 1, 0, 0, 2, 3, 0, 0};
  CodecImage img;
  ASSERT_EQ(load(d, img), CODEC_OK);
  EXPECT_EQ(img.result.photometric, 3);
  EXPECT_EQ(img.paletteEntries, 256);
  ASSERT_NE(img.red, nullptr);
  EXPECT_EQ(img.red[7], 255);
  EXPECT_EQ(img.green[7], 0);
  EXPECT_EQ(img.red[1], 1);
  // The table holds grey 200 at this entry, but no pixel refers to it, so it isn't carried over.
  EXPECT_EQ(img.red[200], 0);  // unused entries are black
  EXPECT_EQ(img.result.data[2], 7);
  CodecImageFree(&img);
}

TEST(IFbmp, SixteenBitGreyBitsStoredFollowMaximum) {
  // The largest pixel decides the stored bits: 1000 fits in 10 bits and 3000 in 12, while 5000,
  // which needs 13, is given the full 16.
  for (auto [maximum, stored] : {std::pair<int, int>{1000, 10}, {3000, 12}, {5000, 16}}) {
    Dib d;
    d.bitCount = 16;
    d.width = 1;
    d.height = 1;
    add16(d.bits, (uint32_t)maximum);
    // One 2-byte pixel is padded to a 4-byte row. The filler is larger than each tested maximum,
    // so reading it as a pixel would change the stored bits.
    add16(d.bits, 0xBEEF);  // row padding
    CodecImage img;
    ASSERT_EQ(load(d, img), CODEC_OK);
    EXPECT_EQ(img.result.photometric, 2);
    EXPECT_EQ(img.result.bitsAllocated, 16);
    EXPECT_EQ(img.result.bitsStored, stored);
    EXPECT_EQ(img.result.highBit, stored - 1);
    uint16_t v;
    memcpy(&v, img.result.data, 2);
    EXPECT_EQ(v, maximum);
    CodecImageFree(&img);
  }
}

TEST(IFbmp, SixteenBitColourMasks) {
  Dib d;
  d.bitCount = 16;
  d.compression = 3;
  d.width = 1;
  d.height = 1;
  // Five bits of red, six of green, five of blue. Fields are moved to the top of the byte without
  // filling the low bits, so all ones give 0xF8 for red and 0xFC for green, not 0xFF.
  d.masks = {0xF800, 0x07E0, 0x001F};
  add16(d.bits, 0xFFFF);
  add16(d.bits, 0);
  CodecImage img;
  ASSERT_EQ(load(d, img), CODEC_OK);
  EXPECT_EQ(img.result.photometric, 4);
  EXPECT_EQ(img.result.data[0], 0xF8);
  EXPECT_EQ(img.result.data[1], 0xFC);
  CodecImageFree(&img);
  // The blue mask 0x0F00 shares bits with both other masks, and such a layout is refused.
  d.masks = {0x7C00, 0x03E0, 0x0F00};
  EXPECT_EQ(load(d, img), CODEC_ERR_LAYOUT);
  CodecImageFree(&img);
}

TEST(IFbmp, RunLengthForms) {
  // RLE8: a run, an absolute run of 3 (padded), end of line, end of bitmap.
  Dib d;
  d.bitCount = 8;
  d.compression = 1;
  d.width = 5;
  d.height = 2;
  d.colors = greyTable(256, 1);
  // Read in pairs: two 9s; 0 3 and the literal pixels 1 2 3 with a pad byte to keep the length
  // even; 0 0 ends the line; seven 4s; 0 1 ends the bitmap. The first line is the bottom row, so
  // it forms the second half of the result.
  d.bits = {2, 9, 0, 3, 1, 2, 3, 0, 0, 0, 7, 4, 0, 1};
  CodecImage img;
  ASSERT_EQ(load(d, img), CODEC_OK);
  const uint8_t expect8[10] = {4, 4, 4, 4, 4, 9, 9, 1, 2, 3};  // 7 pixels of row 2 cut to 5
  EXPECT_EQ(memcmp(img.result.data, expect8, 10), 0);
  CodecImageFree(&img);

  // RLE4: absolute runs of 3 nibbles (2 bytes) and of 5 nibbles (3 bytes and a pad).
  Dib f;
  f.bitCount = 4;
  f.compression = 2;
  f.width = 8;
  f.height = 1;
  f.colors = greyTable(16, 16);
  // Literal pixels take a nibble each: 0x12 0x30 gives 1 2 3, and 0x45 0x67 0x80 gives 4 to 8,
  // each with an unused last nibble. The second run has 3 data bytes and so needs the pad byte.
  // Table step 16 turns index 1 into level 16 and index 8 into 128.
  f.bits = {0, 3, 0x12, 0x30, 0, 5, 0x45, 0x67, 0x80, 0, 0, 1};
  ASSERT_EQ(load(f, img), CODEC_OK);
  const uint8_t expect4[8] = {16, 32, 48, 64, 80, 96, 112, 128};
  EXPECT_EQ(memcmp(img.result.data, expect4, 8), 0);
  CodecImageFree(&img);
}

TEST(IFbmp, DeltaEscapeRaisesCodeSix) {
  Dib d;
  d.bitCount = 8;
  d.compression = 1;
  d.colors = greyTable(256, 1);
  // The escape 0 2 would move the write position by the next two bytes, here one right and one up.
  d.bits = {0, 2, 1, 1, 0, 1};
  HGLOBAL h = toGlobal(packed(d));
  GlobalMemDataSource source;
  ASSERT_EQ(source.OpenGlobal(h), 0);
  BmpDecoder decoder;
  DecoderBitmap bitmap;
  try {
    // Called directly, because CodecImageDecodeDib returns only a status and this test is about
    // the code and text of the exception.
    decoder.DecodeToBitmap(&source, &bitmap, 0);
    ADD_FAILURE() << "no exception";
  } catch (const CTextException &e) {
    EXPECT_EQ(e.GetCode(), 6);
    EXPECT_STREQ(e.GetText(), "Decoder error: Encountered delta escape.\n");
  }
  // The source is attached to the block, so it has to let go before the handle is freed.
  source.Detach();
  GlobalFree(h);
}

TEST(IFbmp, MalformedHeadersAreRefused) {
  struct Row {
    const char *what;
    Dib dib;
    size_t cut;  // bytes kept, 0 for all
    int32_t status;
  };
  // Starts from a valid 2 x 2 picture with 256 greys, rows padded to 4 bytes, and applies one
  // change, so a refusal can be put down to that change.
  auto dib = [](auto change) {
    Dib d;
    d.bitCount = 8;
    d.colors = greyTable(256, 1);
    d.bits.assign(8, 1);
    change(d);
    return d;
  };
  // The uncut block is 40 + 1024 + 8 bytes. The cuts leave 100 bytes of the table, 5 of the 8
  // pixel bytes, or half the header. The first run-length row holds three lines for a picture of
  // two. Only the odd bit depth is reported as a layout error.
  std::vector<Row> rows = {
      {"info header of 108 bytes", dib([](Dib &d) { d.biSize = 108; }), 0, CODEC_ERR_EXCEPTION},
      {"zero width", dib([](Dib &d) { d.width = 0; }), 0, CODEC_ERR_EXCEPTION},
      {"negative height", dib([](Dib &d) { d.height = -2; }), 0, CODEC_ERR_EXCEPTION},
      {"huge size", dib([](Dib &d) { d.width = 0x40000000; d.height = 0x40000000; }), 0, CODEC_ERR_EXCEPTION},
      {"colour table over 256", dib([](Dib &d) { d.clrUsed = 300; }), 0, CODEC_ERR_EXCEPTION},
      {"colour table cut", dib([](Dib &) {}), 40 + 100, CODEC_ERR_EXCEPTION},
      {"pixels cut", dib([](Dib &) {}), 40 + 1024 + 5, CODEC_ERR_EXCEPTION},
      {"header cut", dib([](Dib &) {}), 20, CODEC_ERR_EXCEPTION},
      {"RLE past the last row", dib([](Dib &d) { d.compression = 1; d.bits = {2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 1}; }),
       0, CODEC_ERR_EXCEPTION},
      {"RLE without end", dib([](Dib &d) { d.compression = 1; d.bits = {2, 1}; }), 0, CODEC_ERR_EXCEPTION},
      {"7 bits per pixel", dib([](Dib &d) { d.bitCount = 7; d.colors.clear(); d.clrUsed = 1; d.colors.push_back(0); }),
       0, CODEC_ERR_LAYOUT},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> bytes = packed(r.dib);
    if (r.cut) bytes.resize(r.cut);
    HGLOBAL h = toGlobal(bytes);
    CodecImage img;
    CodecImageInit(&img);
    BmpDecoder decoder;
    EXPECT_EQ(CodecImageDecodeDib(&decoder, h, &img), r.status);
    // A failed decode must leave no pixel block behind, so a caller can't show half a picture.
    EXPECT_EQ(img.result.data, nullptr);
    // The same block goes through the second entry point, which answers every one of these rows
    // with a plain 1 and not with a CODEC status.
    EXPECT_EQ(CodecImageLoadBmp(h, &img), 1);
    CodecImageFree(&img);
    GlobalFree(h);
  }
  CodecImage img;
  CodecImageInit(&img);
  BmpDecoder decoder;
  EXPECT_EQ(CodecImageDecodeDib(&decoder, nullptr, &img), CODEC_ERR_HANDLE);
  // The address of a local variable was not returned by GlobalAlloc; it must be refused just as
  // null is.
  int bogus = 0;
  EXPECT_EQ(CodecImageDecodeDib(&decoder, &bogus, &img), CODEC_ERR_HANDLE);
}

TEST(IFbmp, FilesThroughReadOnlyMapping) {
  const std::string dir = ::testing::TempDir() + "qy_bmp_" + std::to_string(getpid());
  run("mkdir -p " + dir);
  Dib d;
  d.bits = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  std::vector<uint8_t> info = packed(d);
  std::vector<uint8_t> file;
  add16(file, 0x4D42);
  add32(file, (uint32_t)(14 + 2 + info.size()));
  add32(file, 0);
  // The pixel offset is 56. Pixels taken straight after the header would start with the two 0xAA
  // bytes, so this proves that the decoder follows the offset field.
  add32(file, 14 + 40 + 2);  // two filler bytes before the pixels
  file.insert(file.end(), info.begin(), info.begin() + 40);
  file.push_back(0xAA);
  file.push_back(0xAA);
  file.insert(file.end(), info.begin() + 40, info.end());
  writeFile(dir + "/a.bmp", file);
  BmpDecoder decoder;
  DecoderBitmap bitmap;
  EXPECT_EQ(decoder.DecodeFileToBitmap((dir + "/a.bmp").c_str(), &bitmap, 0), 0);
  ASSERT_EQ(bitmap.bitsPerPixel, 24);
  // Bitmap lines are ordered top-down but keep the file's blue, green, red order: 7 is the blue of
  // the top left pixel, and 6 the red of the last one.
  EXPECT_EQ(bitmap.lines[0][0], 7);  // top line is the file's last row
  EXPECT_EQ(bitmap.lines[1][5], 6);
  // Spoils the "BM" signature only; the file still opens, so the error has to come from the
  // decoder, with code 1.
  file[0] = 'X';
  writeFile(dir + "/b.bmp", file);
  writeFile(dir + "/empty.bmp", {});
  // The codes tell a missing folder (3), a missing file (4) and something that can't be mapped (5,
  // an empty file or a folder) apart. The decoder must throw the same number that OpenFile
  // returns.
  struct Row {
    std::string path;
    int open;
  } rows[] = {{dir + "/missing/a.bmp", 3}, {dir + "/none.bmp", 4}, {dir + "/empty.bmp", 5}, {dir, 5}};
  for (const Row &r : rows) {
    FileMapDataSource source;
    EXPECT_EQ(source.OpenFile(r.path.c_str()), r.open) << r.path;
    try {
      decoder.DecodeFileToBitmap(r.path.c_str(), &bitmap, 0);
      ADD_FAILURE() << r.path;
    } catch (const CTextException &e) {
      EXPECT_EQ(e.GetCode(), r.open);
    }
  }
  try {
    decoder.DecodeFileToBitmap((dir + "/b.bmp").c_str(), &bitmap, 0);
    ADD_FAILURE() << "not a bitmap";
  } catch (const CTextException &e) {
    EXPECT_EQ(e.GetCode(), 1);
  }
  run("rm -rf " + dir);
}

namespace {

// For tests that need only the status: the image is freed whether or not decoding worked.
int32_t decodeStatus(const std::vector<uint8_t> &bytes) {
  HGLOBAL h = toGlobal(bytes);
  CodecImage img;
  CodecImageInit(&img);
  BmpDecoder decoder;
  int32_t status = CodecImageDecodeDib(&decoder, h, &img);
  CodecImageFree(&img);
  GlobalFree(h);
  return status;
}

}  // namespace

// Compressions the decoder does not decode, or that do not fit the bit
// depth, are refused: their bytes are never shown as raw pixels.
TEST(IFbmp, UndecodedCompressionsAreRefused) {
  struct Row {
    const char *what;
    uint16_t bitCount;
    uint32_t compression;
    std::vector<uint32_t> masks;
  } rows[] = {
      {"JPEG", 24, 4, {}},
      {"PNG", 24, 5, {}},
      {"alpha bit fields", 32, 6, {}},
      {"unknown value", 32, 0x12345678, {}},
      {"RLE8 at 4 bits", 4, 1, {}},
      {"RLE4 at 8 bits", 8, 2, {}},
      {"RLE8 at 24 bits", 24, 1, {}},
      {"RLE4 at 1 bit", 1, 2, {}},
      {"bit fields at 8 bits", 8, 3, {0xE0, 0x1C, 0x03}},
      {"bit fields at 24 bits", 24, 3, {0xFF0000, 0xFF00, 0xFF}},
      {"32-bit mask with a gap", 32, 3, {0xF0F000, 0xFF00, 0xFF}},
      {"32-bit empty mask", 32, 3, {0xFF0000, 0, 0xFF}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Dib d;
    d.bitCount = r.bitCount;
    d.compression = r.compression;
    d.masks = r.masks;
    // Depths up to 8 bits get a full table, 2, 16 or 256 entries, so a missing table can't be the
    // reason for the refusal.
    if (r.bitCount <= 8) d.colors = greyTable(1 << r.bitCount, 1);
    // Even at 32 bits the picture takes only 16 bytes, so the data can't be found too short
    // either.
    d.bits.assign(64, 0x5A);  // enough for any plain reading of 2 x 2 pixels
    EXPECT_EQ(decodeStatus(packed(d)), CODEC_ERR_LAYOUT);
  }
}

// 32-bit pixels with bit-field masks: each colour comes from its own mask,
// wider fields keep their top eight bits.
TEST(IFbmp, ThirtyTwoBitMasksAreHonoured) {
  // Each row gives the masks in red, green, blue order. In the ten-bit row green is 0x201, whose
  // top eight bits are 0x201 >> 2 = 0x80, and blue is 0x07F >> 2 = 0x1F. In the five-bit row a
  // green of 1 moves up to 0x08.
  struct Row {
    const char *what;
    std::vector<uint32_t> masks;
    uint32_t pixel;
    uint8_t r, g, b;
  } rows[] = {
      {"blue green red", {0x00FF0000, 0x0000FF00, 0x000000FF}, 0x00112233, 0x11, 0x22, 0x33},
      {"red green blue", {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x11223344, 0x44, 0x33, 0x22},
      {"top bytes", {0xFF000000, 0x00FF0000, 0x0000FF00}, 0x11223344, 0x11, 0x22, 0x33},
      {"ten bits each", {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF00000 | (0x201u << 10) | 0x07F, 0xFF,
       0x80, 0x1F},
      {"five bits each", {0x7C00, 0x03E0, 0x001F}, (0x1Fu << 10) | (0x01u << 5) | 0x10, 0xF8, 0x08, 0x80},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Dib d;
    d.bitCount = 32;
    d.compression = 3;
    d.width = 1;
    d.height = 1;
    d.masks = r.masks;
    add32(d.bits, r.pixel);
    CodecImage img;
    ASSERT_EQ(load(d, img), CODEC_OK);
    EXPECT_EQ(img.result.photometric, 4);
    EXPECT_EQ(img.result.data[0], r.r);
    EXPECT_EQ(img.result.data[1], r.g);
    EXPECT_EQ(img.result.data[2], r.b);
    CodecImageFree(&img);
  }
}

// A run-length bitmap cannot be larger than its data can describe: a few
// hundred bytes never ask for gigabytes.
TEST(IFbmp, RunLengthSizesAreBoundedByTheirData) {
  auto rle = [](uint16_t bitCount, int32_t width, int32_t height, std::vector<uint8_t> bits) {
    Dib d;
    d.bitCount = bitCount;
    d.compression = bitCount == 8 ? 1 : 2;
    d.width = width;
    d.height = height;
    d.colors = greyTable(1 << bitCount, 1);
    d.bits = std::move(bits);
    return packed(d);
  };
  // 1,080 bytes of end-of-line escapes under a tall, thin bitmap.
  std::vector<uint8_t> escapes(1080 - 40 - 1024 - 2, 0);
  escapes.push_back(0);
  escapes.push_back(1);
  std::vector<uint8_t> tall = rle(8, 1, 1 << 22, escapes);
  EXPECT_EQ(tall.size(), 1080u);
  EXPECT_EQ(decodeStatus(tall), CODEC_ERR_EXCEPTION);
  // One run describes at most 255 pixels, while this header claims 268,435,456.
  EXPECT_EQ(decodeStatus(rle(8, 16384, 16384, {255, 1, 0, 1})), CODEC_ERR_EXCEPTION);
  EXPECT_EQ(decodeStatus(rle(4, 8192, 4096, {255, 0x12, 0, 1})), CODEC_ERR_EXCEPTION);

  // Full-length runs, the densest data there is, are still accepted.
  std::vector<uint8_t> dense;
  // A row is one full run and an end of line: 4 bytes for 255 pixels. The 402 bytes describe all
  // 25,500 pixels, so a bound that is too strict would refuse a legitimate picture.
  for (int row = 0; row < 100; row++) dense.insert(dense.end(), {255, 7, 0, 0});
  dense.insert(dense.end(), {0, 1});
  CodecImage img;
  CodecImageInit(&img);
  HGLOBAL h = toGlobal(rle(8, 255, 100, dense));
  BmpDecoder decoder;
  ASSERT_EQ(CodecImageDecodeDib(&decoder, h, &img), CODEC_OK);
  EXPECT_EQ(img.result.width, 255);
  EXPECT_EQ(img.result.data[255 * 100 - 1], 7);
  CodecImageFree(&img);
  GlobalFree(h);
}
