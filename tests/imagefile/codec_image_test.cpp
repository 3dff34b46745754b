/*
 * Checks CodecImage on hand-made descriptions: its memory stream (seek, tell, read, write), the
 * conversions to grey and to a packed DIB, and the minimum and maximum of the pixels. An image
 * holds a source and a result description plus a shared palette, and the conversions take a number
 * that picks one of the two, 0 for the source and 1 for the result. The global memory functions
 * that carry the DIBs are tested on their own as well. The last test writes DIBs of many shapes to
 * files and has Pillow read them back, so row padding and row order are judged by a reader that
 * shares no code with the writer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imagefile/CodecImage.h"
#include "platform/win/kernel/globalmem.h"

namespace {

// Frees the image at the end of the scope, also when an ASSERT leaves the test early. Pixels and
// palettes attached to it are therefore allocated with malloc or calloc; tests on stack or vector
// memory use a bare descriptor and don't call CodecImageFree.
struct Record {
  CodecImage img;
  Record() { CodecImageInit(&img); }
  ~Record() { CodecImageFree(&img); }
};

}  // namespace

TEST(IFcodec, InitMarksDescriptionUnset) {
  Record r;
  for (CodecImageDescriptor *d : {&r.img.source, &r.img.result}) {
    // The layout fields start at -1, so a field that was not set can be told from a real 0.
    EXPECT_EQ(d->samplesPerPixel, -1);
    EXPECT_EQ(d->bitsAllocated, -1);
    EXPECT_EQ(d->bitsStored, -1);
    EXPECT_EQ(d->highBit, -1);
    EXPECT_EQ(d->planarConfiguration, -1);
    EXPECT_EQ(d->width, 0);
  }
  EXPECT_EQ(CodecImageInit(nullptr), CODEC_ERR_ARGUMENT);
  EXPECT_EQ(CodecImageFree(nullptr), CODEC_ERR_ARGUMENT);
}

TEST(IFcodec, MemorySeekStaysInsideBlock) {
  std::vector<uint8_t> block(100);
  CodecImageDescriptor d;
  std::memset(&d, 0, sizeof d);
  CodecImageSetMemory(&d, block.data(), 100, 0);
  EXPECT_EQ(CodecImageSeek(&d, 99, 0), 0);
  // Positions run from 0 to 99; one past the end is refused and leaves the position alone.
  EXPECT_EQ(CodecImageSeek(&d, 100, 0), -1);
  EXPECT_EQ(CodecImageTell(&d), 99);  // unchanged by the failed seek
  // From the end, offset 0 means the last byte, position 99, and not one past it as with fseek.
  EXPECT_EQ(CodecImageSeek(&d, 0, 2), 0);
  EXPECT_EQ(CodecImageTell(&d), 99);
  EXPECT_EQ(CodecImageSeek(&d, -10, 1), 0);
  EXPECT_EQ(CodecImageTell(&d), 89);
  // The position is 89 here, so moving back 90 would end at -1.
  EXPECT_EQ(CodecImageSeek(&d, -90, 1), -1);
  EXPECT_EQ(CodecImageSeek(&d, 0, 3), -1);
}

TEST(IFcodec, MemoryReadCopiesWholeItemsThatRemain) {
  uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CodecImageDescriptor d;
  std::memset(&d, 0, sizeof d);
  CodecImageSetMemory(&d, block, 10, 3);
  uint8_t out[8] = {0};
  // Item size and count are ordered as in fread. Reading starts at 3 and takes 3 * 2 = 6 bytes,
  // which leaves the position at 9 and the odd last byte unread.
  EXPECT_EQ(CodecImageRead(out, 2, 4, &d), 3u);  // 7 bytes left: three pairs
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[5], 8);
  EXPECT_EQ(CodecImageTell(&d), 9);
}

TEST(IFcodec, GrowableResultGrowsLentBlockDoesNot) {
  std::vector<uint8_t> bytes(5000, 0x5A);
  struct Row {
    size_t write;
    int32_t size;
  } rows[] = {{10, 2048}, {5000, 5000}};
  // A null block makes the description own a growing buffer. The 10-byte write gets a buffer of
  // 2,048, while the 5,000-byte write gets exactly what it needs.
  for (const Row &row : rows) {
    Record r;
    CodecImageSetMemory(&r.img.result, nullptr, 0, 0);
    EXPECT_EQ(CodecImageWrite(bytes.data(), 1, row.write, &r.img.result), row.write);
    EXPECT_EQ(r.img.result.memorySize, row.size);
    EXPECT_EQ(r.img.result.memoryPosition, (int32_t)row.write);
  }
  uint8_t lent[8] = {0};
  CodecImageDescriptor d;
  std::memset(&d, 0, sizeof d);
  CodecImageSetMemory(&d, lent, 8, 4);
  // Five bytes don't fit in the four that remain, and the write is refused whole, not cut short.
  // The position must not move, since the next write of four still ends at lent[7].
  EXPECT_EQ(CodecImageWrite(bytes.data(), 1, 5, &d), 0u);
  EXPECT_EQ(d.memorySize, 8);
  EXPECT_EQ(CodecImageWrite(bytes.data(), 1, 4, &d), 4u);
  EXPECT_EQ(lent[7], 0x5A);
}

TEST(IFcodec, FrameSizeOfDescription) {
  Record r;
  r.img.source.width = 3;
  r.img.source.height = 2;
  // 12 bits occupy two bytes, so the frame is 3 * 2 * 2 = 12 bytes. With three 8-bit samples it is
  // 3 * 2 * 3 = 18.
  r.img.source.bitsAllocated = 12;
  r.img.source.samplesPerPixel = 0;  // counts as 1
  EXPECT_EQ(CodecImageFrameSize(&r.img), 12);
  r.img.source.samplesPerPixel = 3;
  r.img.source.bitsAllocated = 8;
  EXPECT_EQ(CodecImageFrameSize(&r.img), 18);
  // A negative dimension gives 0, not a negative size that a caller could pass on to an
  // allocation.
  r.img.source.width = -3;
  EXPECT_EQ(CodecImageFrameSize(&r.img), 0);
}

TEST(IFcodec, ToGreyAveragesColourAndPalette) {
  Record r;
  uint8_t *rgb = static_cast<uint8_t *>(malloc(6));
  const uint8_t px[6] = {255, 0, 1, 30, 60, 90};
  memcpy(rgb, px, 6);
  CodecImageDescriptor &d = r.img.result;
  d.width = 2;
  d.height = 1;
  d.photometric = 4;
  d.samplesPerPixel = 3;
  d.planarConfiguration = 0;
  d.data = rgb;
  d.memorySize = 6;
  EXPECT_EQ(CodecImageToGrey(&r.img, 1), CODEC_OK);
  // A plain average with the fraction dropped: (255 + 0 + 1) / 3 = 85. The grey values are written
  // into the same block, so rgb still points at the result.
  EXPECT_EQ(rgb[0], 85);
  EXPECT_EQ(rgb[1], 60);
  EXPECT_EQ(d.photometric, 2);
  EXPECT_EQ(d.samplesPerPixel, 1);

  Record p;
  uint8_t *idx = static_cast<uint8_t *>(malloc(3));
  idx[0] = 0, idx[1] = 1, idx[2] = 200;  // 200 lies past the table
  p.img.source.width = 3;
  p.img.source.height = 1;
  p.img.source.photometric = 3;
  p.img.source.data = idx;
  p.img.source.memorySize = 3;
  p.img.paletteEntries = 2;
  p.img.red = static_cast<uint16_t *>(calloc(2, 2));
  p.img.green = static_cast<uint16_t *>(calloc(2, 2));
  p.img.blue = static_cast<uint16_t *>(calloc(2, 2));
  // Index 1 becomes (90 + 30 + 0) / 3 = 40. Index 200 has no entry among the two and becomes black
  // instead of being read past the arrays.
  p.img.red[1] = 90, p.img.green[1] = 30, p.img.blue[1] = 0;
  EXPECT_EQ(CodecImageToGrey(&p.img, 0), CODEC_OK);
  EXPECT_EQ(idx[1], 40);
  EXPECT_EQ(idx[2], 0);
  // Once the pixels are grey levels the palette has no meaning, so the conversion releases it and
  // clears the pointer.
  EXPECT_EQ(p.img.red, nullptr);
  EXPECT_EQ(CodecImageToGrey(&p.img, 2), CODEC_ERR_ARGUMENT);
}

TEST(IFcodec, GreyToDibPadsRowsAndFlips) {
  Record r;
  CodecImageDescriptor &d = r.img.source;
  d.width = 10;
  d.height = 2;
  d.photometric = 2;
  d.data = static_cast<uint8_t *>(malloc(20));
  d.memorySize = 20;
  for (int i = 0; i < 20; i++) d.data[i] = (uint8_t)(i + 1);
  int32_t header = -1;
  // Reads the source and asks for bottom-up rows. The header size it returns covers the 40 bytes
  // and a table of 256 entries, so pixels start at that offset.
  HGLOBAL h = CodecImageToDib(&r.img, 0, 1, &header);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(header, 40 + 1024);
  const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(h));
  EXPECT_EQ(BAload32(p, false), 40u);
  EXPECT_EQ(BAload32(p + 4, false), 10u);  // the image's width; rows padded to 12
  EXPECT_EQ(BAload32(p + 8, false), 2u);
  EXPECT_EQ(p[14], 8);
  // Two rows of 10 pixels, each padded to 12 bytes.
  EXPECT_EQ(BAload32(p + 20, false), 24u);
  EXPECT_EQ(p[40 + 4 * 77], 77);  // grey table
  const uint8_t *bits = p + header;
  // The second image row begins with 11 and is stored first; its padding must be 0, and the row
  // that starts with 1 follows at byte 12.
  EXPECT_EQ(bits[0], 11);  // bottom-up: the last image row first
  EXPECT_EQ(bits[10], 0);
  EXPECT_EQ(bits[11], 0);
  EXPECT_EQ(bits[12], 1);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(IFcodec, RgbAndPaletteDibs) {
  Record r;
  CodecImageDescriptor &d = r.img.result;
  d.width = 2;
  d.height = 1;
  d.photometric = 4;
  // Stored plane by plane: reds 1 2, greens 3 4, blues 5 6. The DIB interleaves them as blue,
  // green, red, giving 5 3 1 and 6 4 2.
  d.planarConfiguration = 1;  // planes
  d.data = static_cast<uint8_t *>(malloc(6));
  d.memorySize = 6;
  const uint8_t planes[6] = {1, 2, 3, 4, 5, 6};
  memcpy(d.data, planes, 6);
  int32_t header = 0;
  HGLOBAL h = CodecImageToDib(&r.img, 1, 0, &header);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(header, 40);
  const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(h));
  EXPECT_EQ(p[14], 24);
  EXPECT_EQ(BAload32(p + 4, false), 2u);
  EXPECT_EQ(BAload32(p + 20, false), 8u);  // 6 bytes of pixels padded to 8
  EXPECT_EQ(GlobalSize(h), 48u);
  const uint8_t expect[8] = {5, 3, 1, 6, 4, 2, 0, 0};
  EXPECT_EQ(memcmp(p + 40, expect, 8), 0);
  GlobalUnlock(h);
  GlobalFree(h);

  d.photometric = 3;
  // More than 256 entries can't be addressed by 8-bit pixels, so no DIB is made. The arrays stay
  // large enough when the count is lowered to 2 below.
  r.img.paletteEntries = 300;
  r.img.red = static_cast<uint16_t *>(calloc(300, 2));
  r.img.green = static_cast<uint16_t *>(calloc(300, 2));
  r.img.blue = static_cast<uint16_t *>(calloc(300, 2));
  EXPECT_EQ(CodecImageToDib(&r.img, 1, 0, nullptr), nullptr);
  r.img.paletteEntries = 2;
  // The palette is 16 bits wide and a DIB entry takes the low byte, so 0x1FF becomes 0xFF; the
  // high byte would have given 1.
  r.img.red[1] = 0x1FF;
  h = CodecImageToDib(&r.img, 1, 0, &header);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(header, 48);
  p = static_cast<const uint8_t *>(GlobalLock(h));
  EXPECT_EQ(BAload32(p + 32, false), 2u);
  EXPECT_EQ(p[40 + 4 + 2], 0xFF);  // low byte of red[1]
  GlobalUnlock(h);
  GlobalFree(h);
  d.photometric = 7;
  EXPECT_EQ(CodecImageToDib(&r.img, 1, 0, nullptr), nullptr);
}

TEST(IFcodec, MinMaxBySignedness) {
  // The same two bytes give different limits: signed they are -128 and 127, unsigned 128 and 127.
  uint8_t px[2] = {0x80, 0x7F};
  CodecImageDescriptor d;
  memset(&d, 0, sizeof d);
  d.width = 2;
  d.height = 1;
  d.bitsAllocated = 8;
  d.data = px;
  d.memorySize = 2;
  int32_t lo, hi;
  d.pixelRepresentation = 1;
  EXPECT_EQ(CodecImageMinMax(&d, &lo, &hi), CODEC_OK);
  EXPECT_EQ(lo, -128);
  EXPECT_EQ(hi, 127);
  d.pixelRepresentation = 0;
  EXPECT_EQ(CodecImageMinMax(&d, &lo, &hi), CODEC_OK);
  EXPECT_EQ(lo, 127);
  EXPECT_EQ(hi, 128);
  d.bitsAllocated = 12;
  // On an unsupported depth both outputs are set to 0, so the values of the previous call don't
  // linger.
  EXPECT_EQ(CodecImageMinMax(&d, &lo, &hi), CODEC_ERR_LAYOUT);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
}

TEST(IFcodec, DibRowsToRgbFlipsAndDropsPadding) {
  // 2x2, 24-bit rows padded to 8 bytes, bottom-up.
  const uint8_t bits[16] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
  uint8_t out[12];
  // The last argument asks for flipped rows, so the second stored row comes out first. The 0xEE
  // padding must not appear in the output.
  CodecDibRowsToRgb(bits, out, 2, 2, 0, 1);
  const uint8_t expect[12] = {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4};
  EXPECT_EQ(memcmp(out, expect, 12), 0);
  const uint8_t table[8] = {10, 20, 30, 0, 40, 50, 60, 0};
  const uint8_t idx[8] = {1, 0, 0xEE, 0xEE, 0, 1, 0xEE, 0xEE};
  // Here the rows keep their stored order: the first row, indices 1 and 0, also comes out first,
  // as 60 50 40 and 30 20 10 after the swap from blue, green, red.
  CodecPaletteRowsToRgb(table, idx, out, 2, 2, 0);
  const uint8_t expectPal[12] = {60, 50, 40, 30, 20, 10, 30, 20, 10, 60, 50, 40};
  EXPECT_EQ(memcmp(out, expectPal, 12), 0);
}

TEST(IFcodec, GlobalMemoryHandles) {
  HGLOBAL fixed = GlobalAlloc(GPTR, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its address
  EXPECT_EQ(GlobalSize(fixed), 16u);
  // A movable block of size 0 is still a valid handle and can be locked.
  HGLOBAL movable = GlobalAlloc(GHND, 0);
  ASSERT_NE(movable, nullptr);
  void *p = GlobalLock(movable);
  EXPECT_NE(p, nullptr);
  EXPECT_NE(p, movable);
  EXPECT_EQ(GlobalHandle(p), movable);
  EXPECT_EQ(GlobalLock(movable), p);
  // Locks are counted. After two locks the first unlock returns true because one remains, and the
  // second returns false because the block is now free to move.
  EXPECT_TRUE(GlobalUnlock(movable));
  EXPECT_FALSE(GlobalUnlock(movable));
  int bogus;
  EXPECT_EQ(GlobalLock(&bogus), nullptr);
  EXPECT_EQ(GlobalSize(&bogus), 0u);
  // GlobalFree returns null on success and hands the handle back on failure.
  EXPECT_EQ(GlobalFree(&bogus), (HGLOBAL)&bogus);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
  EXPECT_EQ(GlobalFree(movable), nullptr);
  EXPECT_EQ(GlobalLock(movable), nullptr);  // stale handles are refused
}

namespace {

// Pillow's reading of BMP files: "width height rgbhex" per path.
std::map<std::string, std::string> pillowPictures(const std::vector<std::string> &paths) {
  std::string command = "/usr/bin/python3 " QY_SOURCE_DIR "/tests/ui/bmp_pixels.py";
  // One command line carries all paths, so Python starts once for the whole set.
  for (const std::string &p : paths) command += " '" + p + "'";
  std::map<std::string, std::string> seen;
  FILE *out = popen((command + " 2>/dev/null").c_str(), "r");
  if (!out) return seen;
  char line[8192];
  while (fgets(line, sizeof line, out)) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    // The path ends at the first space, so the paths themselves may contain none.
    const size_t space = l.find(' ');
    if (space != std::string::npos) seen[l.substr(0, space)] = l.substr(space + 1);
  }
  pclose(out);
  return seen;
}

}  // namespace

// A packed DIB is as wide as its image at every width, whatever the rows'
// padding, and upright in either row order (top-down rows under a negative
// height): Pillow reads back exactly the image's pixels, no extra columns.
TEST(IFcodec, DibWidthIsTheImagesAtEveryWidth) {
  if (!run("/usr/bin/python3 -c 'import PIL'"))
    GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  const std::string dir = ::testing::TempDir() + "qy_dib_" + std::to_string(getpid());
  ASSERT_TRUE(run("mkdir -p '" + dir + "'"));
  struct Case {
    std::string path, expected;
  };
  std::vector<Case> cases;
  const int32_t height = 3;
  for (int32_t bottomUp : {1, 0}) {
    for (int32_t photometric : {2, 3, 4}) {
      // Widths 1 to 9 meet every possible row remainder at both 8 and 24 bits per pixel. With
      // three kinds of picture and two row orders this makes 54 files.
      for (int32_t width = 1; width <= 9; ++width) {
        SCOPED_TRACE(std::to_string(photometric) + " width " + std::to_string(width) +
                     " bottom-up " + std::to_string(bottomUp));
        Record r;
        CodecImageDescriptor &d = r.img.result;
        const int32_t samples = photometric == 4 ? 3 : 1;
        const size_t bytes = (size_t)samples * width * height;
        d.width = width;
        d.height = height;
        d.photometric = photometric;
        d.planarConfiguration = 0;
        d.data = static_cast<uint8_t *>(malloc(bytes));
        d.memorySize = (int32_t)bytes;
        // The factor 37 is odd and there are at most 81 bytes, so all values differ and a shifted
        // or swapped pixel can't go unnoticed.
        for (size_t i = 0; i < bytes; ++i) d.data[i] = (uint8_t)(37 * i + 11);
        if (photometric == 3) {
          r.img.paletteEntries = 256;
          r.img.red = static_cast<uint16_t *>(calloc(256, 2));
          r.img.green = static_cast<uint16_t *>(calloc(256, 2));
          r.img.blue = static_cast<uint16_t *>(calloc(256, 2));
          for (int i = 0; i < 256; ++i) {
            r.img.red[i] = (uint16_t)i;
            r.img.green[i] = (uint16_t)(255 - i);
            r.img.blue[i] = (uint16_t)(i / 2);
          }
        }
        // The picture as top-down RGB bytes.
        std::string hex;
        char b[3];
        for (int32_t i = 0; i < width * height; ++i) {
          uint8_t rgb[3];
          if (photometric == 4) {
            memcpy(rgb, d.data + 3 * i, 3);
          } else if (photometric == 3) {
            const uint8_t v = d.data[i];
            rgb[0] = (uint8_t)r.img.red[v];
            rgb[1] = (uint8_t)r.img.green[v];
            rgb[2] = (uint8_t)r.img.blue[v];
          } else {
            rgb[0] = rgb[1] = rgb[2] = d.data[i];
          }
          for (uint8_t c : rgb) {
            snprintf(b, sizeof b, "%02x", c);
            hex += b;
          }
        }
        int32_t header = 0;
        HGLOBAL h = CodecImageToDib(&r.img, 1, bottomUp, &header);
        ASSERT_NE(h, nullptr);
        const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(h));
        const uint32_t bpp = p[14];
        // Five pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes.
        const uint32_t stride = (width * bpp + 31) / 32 * 4;
        EXPECT_EQ(BAload32(p + 4, false), (uint32_t)width);
        EXPECT_EQ((int32_t)BAload32(p + 8, false), bottomUp ? height : -height);
        EXPECT_EQ(BAload32(p + 20, false), stride * height);
        // The block must end right after the last row; its size is also used as the length of the
        // file below.
        EXPECT_EQ(GlobalSize(h), header + (size_t)stride * height);
        // A BMP file: the 14-byte file header before the packed DIB.
        const size_t size = GlobalSize(h);
        std::vector<uint8_t> file = {'B', 'M'};
        // After "BM" come the file size, a reserved 0 and the pixel offset, each in four bytes,
        // low byte first: 2 + 12 = 14 bytes.
        for (uint32_t v : {(uint32_t)(14 + size), 0u, (uint32_t)(14 + header)})
          for (int k = 0; k < 4; ++k) file.push_back((uint8_t)(v >> (8 * k)));
        file.insert(file.end(), p, p + size);
        GlobalUnlock(h);
        GlobalFree(h);
        const std::string path = dir + "/p" + std::to_string(photometric) + "_w" +
                                 std::to_string(width) + "_b" + std::to_string(bottomUp) + ".bmp";
        ASSERT_TRUE(writeFile(path, file));
        cases.push_back({path, std::to_string(width) + " " + std::to_string(height) + " " + hex});
      }
    }
  }
  std::vector<std::string> paths;
  for (const Case &c : cases) paths.push_back(c.path);
  const std::map<std::string, std::string> seen = pillowPictures(paths);
  int equal = 0;
  for (const Case &c : cases) {
    // A file that Pillow couldn't read has no entry, so this stops the test before at() would
    // throw.
    ASSERT_EQ(seen.count(c.path), 1u) << c.path;
    EXPECT_EQ(seen.at(c.path), c.expected) << c.path;
    equal += seen.at(c.path) == c.expected;
  }
  printf("DIBs equal to Pillow's reading: %d/%zu\n", equal, cases.size());
  run("rm -rf '" + dir + "'");
}
