#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagefile/CodecImage.h"
#include "platform/win/kernel/globalmem.h"

namespace {

struct Record {
  CodecImage img;
  Record() { CodecImageInit(&img); }
  ~Record() { CodecImageFree(&img); }
};


}  // namespace

TEST(IFcodec, InitMarksDescriptionUnset) {
  Record r;
  for (CodecImageDescriptor *d : {&r.img.source, &r.img.result}) {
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
  EXPECT_EQ(CodecImageSeek(&d, 100, 0), -1);
  EXPECT_EQ(CodecImageTell(&d), 99);  // unchanged by the failed seek
  EXPECT_EQ(CodecImageSeek(&d, 0, 2), 0);
  EXPECT_EQ(CodecImageTell(&d), 99);
  EXPECT_EQ(CodecImageSeek(&d, -10, 1), 0);
  EXPECT_EQ(CodecImageTell(&d), 89);
  EXPECT_EQ(CodecImageSeek(&d, -90, 1), -1);
  EXPECT_EQ(CodecImageSeek(&d, 0, 3), -1);
}

TEST(IFcodec, MemoryReadCopiesWholeItemsThatRemain) {
  uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CodecImageDescriptor d;
  std::memset(&d, 0, sizeof d);
  CodecImageSetMemory(&d, block, 10, 3);
  uint8_t out[8] = {0};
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
  EXPECT_EQ(CodecImageWrite(bytes.data(), 1, 5, &d), 0u);
  EXPECT_EQ(d.memorySize, 8);
  EXPECT_EQ(CodecImageWrite(bytes.data(), 1, 4, &d), 4u);
  EXPECT_EQ(lent[7], 0x5A);
}

TEST(IFcodec, FrameSizeOfDescription) {
  Record r;
  r.img.source.width = 3;
  r.img.source.height = 2;
  r.img.source.bitsAllocated = 12;
  r.img.source.samplesPerPixel = 0;  // counts as 1
  EXPECT_EQ(CodecImageFrameSize(&r.img), 12);
  r.img.source.samplesPerPixel = 3;
  r.img.source.bitsAllocated = 8;
  EXPECT_EQ(CodecImageFrameSize(&r.img), 18);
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
  p.img.red[1] = 90, p.img.green[1] = 30, p.img.blue[1] = 0;
  EXPECT_EQ(CodecImageToGrey(&p.img, 0), CODEC_OK);
  EXPECT_EQ(idx[1], 40);
  EXPECT_EQ(idx[2], 0);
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
  HGLOBAL h = CodecImageToDib(&r.img, 0, 1, &header);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(header, 40 + 1024);
  const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(h));
  EXPECT_EQ(BAload32(p, false), 40u);
  EXPECT_EQ(BAload32(p + 4, false), 12u);  // the padded width
  EXPECT_EQ(BAload32(p + 8, false), 2u);
  EXPECT_EQ(p[14], 8);
  EXPECT_EQ(BAload32(p + 20, false), 24u);
  EXPECT_EQ(p[40 + 4 * 77], 77);  // grey table
  const uint8_t *bits = p + header;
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
  EXPECT_EQ(BAload32(p + 4, false), 4u);
  const uint8_t expect[12] = {5, 3, 1, 6, 4, 2, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(p + 40, expect, 12), 0);
  GlobalUnlock(h);
  GlobalFree(h);

  d.photometric = 3;
  r.img.paletteEntries = 300;
  r.img.red = static_cast<uint16_t *>(calloc(300, 2));
  r.img.green = static_cast<uint16_t *>(calloc(300, 2));
  r.img.blue = static_cast<uint16_t *>(calloc(300, 2));
  EXPECT_EQ(CodecImageToDib(&r.img, 1, 0, nullptr), nullptr);
  r.img.paletteEntries = 2;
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
  EXPECT_EQ(CodecImageMinMax(&d, &lo, &hi), CODEC_ERR_LAYOUT);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
}

TEST(IFcodec, DibRowsToRgbFlipsAndDropsPadding) {
  // 2x2, 24-bit rows padded to 8 bytes, bottom-up.
  const uint8_t bits[16] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
  uint8_t out[12];
  CodecDibRowsToRgb(bits, out, 2, 2, 0, 1);
  const uint8_t expect[12] = {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4};
  EXPECT_EQ(memcmp(out, expect, 12), 0);
  const uint8_t table[8] = {10, 20, 30, 0, 40, 50, 60, 0};
  const uint8_t idx[8] = {1, 0, 0xEE, 0xEE, 0, 1, 0xEE, 0xEE};
  CodecPaletteRowsToRgb(table, idx, out, 2, 2, 0);
  const uint8_t expectPal[12] = {60, 50, 40, 30, 20, 10, 30, 20, 10, 60, 50, 40};
  EXPECT_EQ(memcmp(out, expectPal, 12), 0);
}

TEST(IFcodec, GlobalMemoryHandles) {
  HGLOBAL fixed = GlobalAlloc(GPTR, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its address
  EXPECT_EQ(GlobalSize(fixed), 16u);
  HGLOBAL movable = GlobalAlloc(GHND, 0);
  ASSERT_NE(movable, nullptr);
  void *p = GlobalLock(movable);
  EXPECT_NE(p, nullptr);
  EXPECT_NE(p, movable);
  EXPECT_EQ(GlobalHandle(p), movable);
  EXPECT_EQ(GlobalLock(movable), p);
  EXPECT_TRUE(GlobalUnlock(movable));
  EXPECT_FALSE(GlobalUnlock(movable));
  int bogus;
  EXPECT_EQ(GlobalLock(&bogus), nullptr);
  EXPECT_EQ(GlobalSize(&bogus), 0u);
  EXPECT_EQ(GlobalFree(&bogus), (HGLOBAL)&bogus);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
  EXPECT_EQ(GlobalFree(movable), nullptr);
  EXPECT_EQ(GlobalLock(movable), nullptr);  // stale handles are refused
}
