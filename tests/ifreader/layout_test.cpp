/*
 * Tests the image-file reader on small DICOM files built byte by byte, so the right samples are
 * known in advance. A typical test fills a Layout, builds the pixel data element, writes both to a
 * temporary file and lets Opened import it and set up the reader; IFreadMultiFrames then fills a
 * buffer whose samples and status are compared. Where the import might refuse a broken file, the
 * record comes from a good file and the reader gets the path of another. The info is used only
 * while the Opened that owns it, or whose record it was made from, is alive.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ifreader_util.h"

using namespace iftest;

namespace {

// Gives the words as little-endian file bytes, because nativePixels copies what it gets without
// swapping.
std::vector<uint8_t> words(std::initializer_list<uint16_t> v) {
  std::vector<uint8_t> b;
  for (uint16_t w : v) {
    b.push_back(w & 0xFF);
    b.push_back(w >> 8);
  }
  return b;
}

// Joins the bytes itself, so the result does not depend on the byte order or alignment rules of
// the host.
uint16_t sample16(const std::vector<uint8_t> &b, size_t i) { return (uint16_t)(b[2 * i] | (b[2 * i + 1] << 8)); }

// Stored values masked to bits stored and sign-extended, for layouts the
// toolkits agree on.
TEST(IFreaderLayout, StoredValuesMaskedAndSignExtended) {
  // In the signed 12-bit case 0xF7FF loses its upper four bits and leaves 0x7FF with the sign bit
  // clear, so 2047; 0x0800 has only the sign bit set, so -2048. With high bit 15 the value sits
  // four bits up, and 0x0010 reads as 1.
  struct Case {
    const char *name;
    int ba, bs, hb, pr;
    std::vector<uint8_t> pixels;  // 2 x 2
    // Two packed samples share three bytes: 21 43 65 gives 0x321, with the low half of the middle
    // byte on top, then 0x654, with its high half at the bottom.
    std::vector<int32_t> want;
    char type;
  } cases[] = {
      {"signed 12 in 16", 16, 12, 11, 1, words({0x0800, 0x0FFF, 0xF7FF, 0x0001}), {-2048, -1, 2047, 1}, 's'},
      {"unsigned 12 in 16, high bits dropped", 16, 12, 11, 0, words({0xF800, 0x0FFF, 0x1000, 7}), {2048, 4095, 0, 7}, 'S'},
      {"high bit 15 of 12 stored", 16, 12, 15, 0, words({0xFFF0, 0x0010, 0x8000, 0}), {4095, 1, 2048, 0}, 'S'},
      {"signed 8 of 6 stored", 8, 6, 5, 1, {0x20, 0x1F, 0xFF, 0xC1}, {-32, 31, -1, 1}, 'c'},
      // 12 allocated: packed, unpacked to 16-bit samples.
      {"packed 12", 12, 12, 11, 0, {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB}, {0x321, 0x654, 0x987, 0xCBA}, 'S'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Layout l;
    l.rows = 2;
    l.columns = 2;
    l.bitsAllocated = c.ba;
    l.bitsStored = c.bs;
    l.highBit = c.hb;
    l.pixelRepresentation = c.pr;
    Opened f(writeFile(l, {}, {}, nativePixels(c.pixels, false, "OB")), true);
    ASSERT_NE(f.info, nullptr);
    EXPECT_EQ(f.info->resElementType, c.type);
    // The frame size counts bytes in the file, rounded up to even. The packed case expects 6,
    // although its samples unpack to 8 bytes.
    EXPECT_EQ(f.info->frameSize, (int32_t)((c.pixels.size() + 1) & ~1u));
    std::vector<uint8_t> buf = f.buffer();
    ASSERT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), 0);
    // Collected from the samples as read, to be compared with the minimum and maximum the reader
    // leaves in the info.
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (size_t i = 0; i < 4; ++i) {
      // Samples of 8 bits are read as bytes; the rest, the packed 12-bit case included, as 16-bit
      // words. The casts bring back the sign where the pixel representation is 1.
      int32_t v = c.ba <= 8 ? (c.pr ? (int8_t)buf[i] : buf[i]) : (c.pr ? (int16_t)sample16(buf, i) : sample16(buf, i));
      EXPECT_EQ(v, c.want[i]) << i;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_EQ(f.info->minimum, lo);
    EXPECT_EQ(f.info->maximum, hi);
    // The long frame is built from whole 16-bit words, so the 8-bit and packed cases stop here.
    if (c.ba != 16) continue;
    // A frame of several thousand samples (vector blocks, some all in range,
    // and a tail): the case's words at the end of the first block and in the
    // tail, its last word everywhere else.
    const int rows = 47, columns = 49, count = rows * columns;
    std::vector<uint8_t> big;
    for (int i = 0; i < count; ++i) {
      // Of the 47 * 49 = 2303 samples, 1020 to 1023 and the last four, 2299 to 2302, take the
      // case's words 0 to 3; the others take word 3.
      const int k = i >= 1020 && i < 1024 ? i - 1020 : i >= count - 4 ? i - (count - 4) : 3;
      big.push_back(c.pixels[2 * k]);
      big.push_back(c.pixels[2 * k + 1]);
    }
    l.rows = rows;
    l.columns = columns;
    Opened g(writeFile(l, {}, {}, nativePixels(big, false, "OB")), true);
    ASSERT_NE(g.info, nullptr);
    std::vector<uint8_t> frame = g.buffer();
    ASSERT_EQ(IFreadMultiFrames(g.info, 1, frame.data()), 0);
    for (int i = 0; i < count; ++i) {
      // Must stay the same choice as in the loop that filled the frame.
      const int k = i >= 1020 && i < 1024 ? i - 1020 : i >= count - 4 ? i - (count - 4) : 3;
      const int32_t v = c.pr ? (int16_t)sample16(frame, (size_t)i) : sample16(frame, (size_t)i);
      // An assertion that stops the test, so a broken read does not report thousands of samples.
      ASSERT_EQ(v, c.want[(size_t)k]) << "sample " << i;
    }
    // The long frame holds the same four words, so the limits found in the small one still apply.
    EXPECT_EQ(g.info->minimum, lo);
    EXPECT_EQ(g.info->maximum, hi);
  }
}

// The first part checks which layouts the reader opens; the second checks that bad frame numbers
// and a null buffer are turned down without spoiling the info for a later read.
TEST(IFreaderLayout, RefusedLayoutsAndFrameIndexes) {
  struct Case {
    const char *name;
    int ba, bs, hb, pr, samples;
    bool opens;
  } cases[] = {
      {"signed 32", 32, 32, 31, 1, 1, false},
      {"colour at 16 bits", 16, 16, 15, 0, 3, false},
      {"high bit beyond allocation", 16, 12, 16, 0, 1, false},
      {"bits stored beyond allocation", 8, 12, 11, 0, 1, false},
      {"high bit below bits stored", 16, 12, 10, 0, 1, false},
      {"unsigned 32", 32, 32, 31, 0, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Layout l;
    l.bitsAllocated = c.ba;
    l.bitsStored = c.bs;
    l.highBit = c.hb;
    l.pixelRepresentation = c.pr;
    l.samples = c.samples;
    if (c.samples == 3) l.photometric = "RGB";
    // Rounds the bits up to whole bytes, so the data fits the layout: a 4 x 4 frame of 32-bit
    // samples gets 64 bytes. Refusal then comes from the layout and not from short data.
    std::vector<uint8_t> px((size_t)16 * c.samples * ((c.ba + 7) / 8), 1);
    Opened f(writeFile(l, {}, {}, nativePixels(px, false, "OB")), true);
    // The import must accept the file in each case, which makes the null info below the reader's
    // own refusal.
    ASSERT_NE(f.record, nullptr);
    EXPECT_EQ(f.info != nullptr, c.opens);
    if (f.info) {
      // Nothing narrows 32-bit grey samples.
      EXPECT_EQ(f.info->resElementType, 'S');
      std::vector<uint8_t> buf = f.buffer();
      EXPECT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), IF_ERR_READ);
      // The buffer starts as 0xAB and the file holds ones, so a 0 shows that the failed read
      // cleared it.
      EXPECT_EQ(buf[0], 0);
    }
  }
  Layout l;
  Opened f(writeFile(l, {}, {}, nativePixels(std::vector<uint8_t>(32, 5))), true);
  ASSERT_NE(f.info, nullptr);
  std::vector<uint8_t> buf = f.buffer();
  // Frames count from 1, so with a single frame both 0 and 2 are out of range.
  for (int n : {0, -1, 2}) EXPECT_EQ(IFreadMultiFrames(f.info, n, buf.data()), IF_ERR_FRAME_INDEX) << n;
  EXPECT_EQ(IFreadMultiFrames(f.info, 1, nullptr), IF_ERR_FRAME_INDEX);
  EXPECT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), 0);
  EXPECT_EQ(buf[0], 5);
}

// Native frames of an odd size follow each other without padding.
TEST(IFreaderNative, MultiFrameOddFramesAndShortLastFrame) {
  Layout l;
  l.rows = 3;
  l.columns = 3;
  l.bitsAllocated = l.bitsStored = 8;
  l.highBit = 7;
  l.frames = 3;
  std::vector<uint8_t> px(27);
  // The tens tell the frame and the units the place in it: byte 20 is the third byte of the third
  // frame and holds 22.
  for (size_t i = 0; i < px.size(); ++i) px[i] = (uint8_t)(10 * (i / 9) + i % 9);
  std::vector<uint8_t> element = nativePixels(px, false, "OB");
  // The recorded length covers 2 frames and 7 of the third frame's 9 bytes
  // (the frame size is 10, rounded to even): 70 % reads with a zeroed tail.
  element.erase(element.end() - 2, element.end());
  uint32_t len = 25;
  // The 32-bit length lies at offset 8, after the tag, the VR and two reserved bytes. The copy
  // takes the host's byte order, so it suits a little-endian host.
  memcpy(&element[8], &len, 4);
  Opened f(writeFile(l, {}, {}, element), true);
  ASSERT_NE(f.info, nullptr);
  for (int n = 1; n <= 3; ++n) {
    std::vector<uint8_t> buf = f.buffer();
    ASSERT_EQ(IFreadMultiFrames(f.info, n, buf.data()), 0) << n;
    for (int i = 0; i < 9; ++i) {
      // Frame n starts at byte 9 * (n - 1), not at a multiple of the rounded size 10. For the
      // third frame only bytes 18 to 24 exist.
      uint8_t want = (n == 3 && i >= 7) ? 0 : (uint8_t)(10 * (n - 1) + i);
      EXPECT_EQ(buf[i], want) << n << " " << i;
    }
    // The rounded size has a tenth byte; in frame 1 it must not pick up the first byte of frame 2.
    EXPECT_EQ(buf[9], 0) << "tail past the data is zeroed";
  }
}

// Counterpart of the short last frame above: 7 bytes of 10 were enough there, while 16 of 32 are
// not.
TEST(IFreaderNative, FrameMostlyMissingIsAnErrorWithTheBufferZeroed) {
  Layout l;
  l.rows = 4;
  l.columns = 4;
  std::vector<uint8_t> element = nativePixels(std::vector<uint8_t>(32, 7));
  uint32_t len = 16;  // half the frame
  memcpy(&element[8], &len, 4);
  element.erase(element.end() - 16, element.end());
  Opened f(writeFile(l, {}, {}, element), true);
  ASSERT_NE(f.info, nullptr);
  std::vector<uint8_t> buf = f.buffer();
  EXPECT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), IF_ERR_READ);
  // Even the 16 bytes that are in the file must not be left in the buffer.
  for (int i = 0; i < f.info->frameSize; ++i) ASSERT_EQ(buf[i], 0) << i;
}

TEST(IFreaderNative, BigEndianWordsAndYbrFull422) {
  Layout l;
  l.rows = 1;
  l.columns = 2;
  l.syntax = "1.2.840.10008.1.2.2";
  // The values are given high byte first, as they lie in the file, and have to arrive low byte
  // first in the buffer.
  Opened be(writeFile(l, {}, {}, nativePixels({0x12, 0x34, 0xAB, 0xCD}, true, "OW")), true);
  ASSERT_NE(be.info, nullptr);
  EXPECT_EQ(be.info->bigEndian, 1);
  std::vector<uint8_t> buf = be.buffer();
  ASSERT_EQ(IFreadMultiFrames(be.info, 1, buf.data()), 0);
  EXPECT_EQ(sample16(buf, 0), 0x1234);
  EXPECT_EQ(sample16(buf, 1), 0xABCD);

  // Two pixels Y Y Cb Cr: two bytes per pixel; out-of-range colours clamp.
  Layout y;
  y.rows = 1;
  y.columns = 4;
  y.bitsAllocated = y.bitsStored = 8;
  y.highBit = 7;
  y.samples = 3;
  y.photometric = "YBR_FULL_422";
  // The first pair has neutral chroma and stays grey. The second, with Cb 255 and Cr 0, drives
  // blue above and red below the range.
  std::vector<uint8_t> ybr = {100, 200, 128, 128, 250, 10, 255, 0};
  Opened f(writeFile(y, {}, {}, nativePixels(ybr, false, "OB")), true);
  ASSERT_NE(f.info, nullptr);
  // Four pixels at two bytes each, since a pair shares its Cb and Cr; three samples a pixel would
  // give 12.
  EXPECT_EQ(f.info->frameSize, 8);
  EXPECT_EQ(f.info->resElementType, 'L');
  std::vector<uint8_t> out = f.buffer();
  ASSERT_EQ(IFreadMultiFrames(f.info, 1, out.data()), 0);
  // Reference conversion with k as 0 for blue, 1 for green and 2 for red, the order of the output
  // bytes.
  auto conv = [](int yv, int cb, int cr, int k) {
    double v[3] = {yv + 1.772 * (cb - 128), yv - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
                   yv + 1.402 * (cr - 128)};
    return std::min(255, std::max(0, (int)v[k]));
  };
  // The chroma of each pair is written out for both of its pixels.
  int ys[4] = {100, 200, 250, 10}, cbs[4] = {128, 128, 255, 255}, crs[4] = {128, 128, 0, 0};
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[4 * p + k], conv(ys[p], cbs[p], crs[p], k), 1) << p << k;
  // Pixel 2 has blue 250 + 1.772 * 127, about 475, and must stop at 255; pixel 3 has red 10 -
  // 1.402 * 128, about -169, and must stop at 0.
  EXPECT_EQ(out[4 * 2 + 0], 255) << "blue clamps";
  EXPECT_EQ(out[4 * 3 + 2], 0) << "red clamps";
}

// Hand-made RLE fragment of one 8-bit plane: a literal run of the bytes.
std::vector<uint8_t> rleFrame(const std::vector<uint8_t> &bytes) {
  // An RLE frame starts with a header of 64 bytes: the number of segments, here 1, then the offset
  // of each, here 64, just behind the header.
  std::vector<uint8_t> f(64, 0);
  f[0] = 1;
  f[4] = 64;
  // A control byte n announces n + 1 literal bytes, so four bytes need a 3. This works for 1 to
  // 128 bytes.
  f.push_back((uint8_t)(bytes.size() - 1));
  f.insert(f.end(), bytes.begin(), bytes.end());
  // Four pixels make 64 + 1 + 4 = 69 bytes, padded to 70 because encapsulated does not pad.
  if (f.size() & 1) f.push_back(0);
  return f;
}

Layout rleLayout(int frames) {
  Layout l;
  l.rows = 2;
  l.columns = 2;
  l.bitsAllocated = l.bitsStored = 8;
  l.highBit = 7;
  l.frames = frames;
  l.syntax = "1.2.840.10008.1.2.5";
  return l;
}

TEST(IFreaderEncapsulated, OffsetTablesItemsAndSplitFrames) {
  std::vector<uint8_t> f1 = rleFrame({1, 2, 3, 4}), f2 = rleFrame({5, 6, 7, 8}), f3 = rleFrame({9, 10, 11, 12});
  // Frame 2 split over two items: joined without the item header.
  std::vector<uint8_t> f2a(f2.begin(), f2.begin() + 30), f2b(f2.begin() + 30, f2.end());
  // Offsets count from the first fragment's item header, and each item adds 8 bytes of its own.
  // With frames of 70 bytes, o2 is 78 and o3 is 78 + 8 + 30 + 8 + 40 = 164.
  uint32_t o2 = (uint32_t)(8 + f1.size()), o3 = o2 + 8 + 30 + 8 + (uint32_t)f2b.size();
  struct Case {
    const char *name;
    std::vector<uint8_t> element;
    int frames;
    std::vector<int> statuses;
  };
  // An offset table that cannot group the frames (a length that is no
  // multiple of 4, offsets that do not increase or lie past the data) gives
  // way to the frames' own boundaries: every RLE frame starts with its header.
  std::vector<uint8_t> ragged = encapsulated({0}, {f1, f2, f3});
  // The one offset fills bytes 20 to 23, so two more bytes behind it, with the length at byte 16
  // raised from 4 to 6, make the ragged table.
  ragged.insert(ragged.begin() + 24, {0, 0});
  ragged[16] = 6;
  Case cases[] = {
      {"offset table of 6 bytes", ragged, 3, {0, 0, 0}},
      {"offset table, split frame", encapsulated({0, o2, o3}, {f1, f2a, f2b, f3}), 3, {0, 0, 0}},
      {"empty table, one item per frame", encapsulated({}, {f1, f2, f3}), 3, {0, 0, 0}},
      // The record holds the frames that have fragments: there is no third.
      {"empty table, fewer items than frames",
       encapsulated({}, {f1, f2}),
       3,
       {0, 0, IF_ERR_FRAME_INDEX}},
      {"no delimiter", encapsulated({}, {f1, f2, f3}, false), 3, {0, 0, 0}},
      {"offsets not increasing", encapsulated({0, o2, o2}, {f1, f2a, f2b, f3}), 3, {0, 0, 0}},
      {"offset past the data", encapsulated({0, 100000, o3}, {f1, f2a, f2b, f3}), 3, {0, 0, 0}},
      {"empty table, split frame", encapsulated({}, {f1, f2a, f2b, f3}), 3, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened f(writeFile(rleLayout(c.frames), {}, {}, c.element), true);
    ASSERT_NE(f.info, nullptr);
    EXPECT_EQ(f.info->compression, IF_COMPRESSION_RLE);
    for (int n = 1; n <= c.frames; ++n) {
      std::vector<uint8_t> buf = f.buffer();
      int32_t s = IFreadMultiFrames(f.info, n, buf.data());
      EXPECT_EQ(s, c.statuses[n - 1]) << n;
      // The frames hold 1 to 12 in sequence, so frame 2 must give 5 to 8; a frame that fails must
      // leave zeros.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], s == 0 ? 4 * (n - 1) + i + 1 : 0) << n << " " << i;
    }
  }
  // A single frame whose first item is the frame itself.
  std::vector<uint8_t> single;
  {
    // Written out by hand because encapsulated puts an offset table item in front even when it has
    // no offsets.
    Writer w;
    w.le16(0x7FE0);
    w.le16(0x0010);
    w.b.insert(w.b.end(), {'O', 'B', 0, 0});
    w.le32(0xFFFFFFFF);
    w.le16(0xFFFE);
    w.le16(0xE000);
    w.le32((uint32_t)f3.size());
    w.b.insert(w.b.end(), f3.begin(), f3.end());
    w.le16(0xFFFE);
    w.le16(0xE0DD);
    w.le32(0);
    single = w.b;
  }
  // The import wants an offset table item first: the record comes from a
  // file with one, the reader reads the file without.
  Opened s(writeFile(rleLayout(1), {}, {}, encapsulated({}, {f3})), true);
  ASSERT_NE(s.info, nullptr);
  std::string bare = writeFile(rleLayout(1), {}, {}, single);
  imageOB *image = s.image();
  // The bare file lacks the empty table item, a tag and a length of four bytes each, so the
  // record's length is cut by 8 to match.
  image->dataLength -= 8;
  IMAGEINFO *info = IFInitIMAGEINFO(image, bare.c_str());
  ASSERT_NE(info, nullptr);
  std::vector<uint8_t> out = s.buffer();
  EXPECT_EQ(IFreadMultiFrames(info, 1, out.data()), 0);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[3], 12);
  IFfreeIMAGEINFO(info);
  unlink(bare.c_str());
  // Put back before the reader set up on the first file is used again; that info must still work
  // after the other was freed.
  image->dataLength += 8;
  std::vector<uint8_t> buf = s.buffer();
  ASSERT_EQ(IFreadMultiFrames(s.info, 1, buf.data()), 0);
  EXPECT_EQ(buf[0], 9);
  EXPECT_EQ(buf[3], 12);
}

TEST(IFreaderEncapsulated, MalformedDataGivesFailureCodes) {
  std::vector<uint8_t> f1 = rleFrame({1, 2, 3, 4});
  std::vector<uint8_t> good = encapsulated({}, {f1});
  struct Case {
    const char *name;
    // Position in the element: the table item has its tag at 12 and its length at 16, the
    // fragment's item its tag at 20 and its length at 24, and the RLE header starts at 28 with the
    // first segment offset at 32.
    size_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"first item tag wrong", 12, {0x00, 0x00}},
      {"fragment length past the data", 16 + 8 + 4, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"RLE segment offset past the fragment", 16 + 8 + 4 + 4, {0xF0, 0xFF, 0, 0}},
      {"RLE segment count zero", 16 + 8, {0, 0, 0, 0}},
  };
  // The records come from the good file; the reader reads the broken one
  // (the import may refuse it).
  Opened g(writeFile(rleLayout(1), {}, {}, good), true);
  ASSERT_NE(g.info, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that only one place is damaged at a time.
    std::vector<uint8_t> e = good;
    std::copy(c.bytes.begin(), c.bytes.end(), e.begin() + c.at);
    std::string path = writeFile(rleLayout(1), {}, {}, e);
    IMAGEINFO *info = IFInitIMAGEINFO(g.image(), path.c_str());
    // Setting up must still succeed; the damage is to show in the read. Any failure code will do
    // there, as long as the buffer is cleared.
    ASSERT_NE(info, nullptr);
    std::vector<uint8_t> buf = g.buffer();
    EXPECT_NE(IFreadMultiFrames(info, 1, buf.data()), 0);
    EXPECT_EQ(buf[0], 0);
    IFfreeIMAGEINFO(info);
    unlink(path.c_str());
  }
  // A record's frame count far beyond the items the data can hold sizes
  // nothing: the file's own count is taken.
  g.image()->numberOfFrames = INT32_MAX;
  IMAGEINFO *info = IFInitIMAGEINFO(g.image(), g.path.c_str());
  ASSERT_NE(info, nullptr);
  std::vector<uint8_t> buf = g.buffer();
  EXPECT_EQ(IFreadMultiFrames(info, 1, buf.data()), 0);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(info->numberOfFrames, 1);
  // This number is within the record's claim of INT32_MAX, so the refusal shows that the file's
  // count sets the limit.
  EXPECT_EQ(IFreadMultiFrames(info, 1000000, buf.data()), IF_ERR_FRAME_INDEX);
  IFfreeIMAGEINFO(info);
}

TEST(IFreaderConcurrency, TwoThreadsReadOneImage) {
  Layout l;
  l.rows = 64;
  l.columns = 64;
  l.frames = 6;
  std::vector<uint8_t> px((size_t)64 * 64 * 2 * 6);
  for (size_t i = 0; i < px.size() / 2; ++i) {
    // Frames differ by 1000, so a read from the wrong frame shows: sample 4096, the first of frame
    // 2, is 1000 + 4096 % 977 = 1188. The largest value stays below 6000 and fits 16 bits.
    uint16_t v = (uint16_t)(i / (64 * 64) * 1000 + i % 977);
    px[2 * i] = v & 0xFF;
    px[2 * i + 1] = v >> 8;
  }
  Opened f(writeFile(l, {}, {}, nativePixels(px)), true);
  ASSERT_NE(f.info, nullptr);
  // Both threads count their errors here; the check waits until they have been joined.
  std::atomic<int> bad{0};
  auto reader = [&](int start) {
    // Each thread fills a buffer of its own, so only the info and the open file behind it are
    // shared.
    std::vector<uint8_t> buf = f.buffer();
    for (int round = 0; round < 20; ++round) {
      // Starts of 0 and 3 put the threads at frames 1 and 4, from where each goes round all six,
      // mostly on different frames.
      int n = (start + round) % 6 + 1;
      if (IFreadMultiFrames(f.info, n, buf.data()) != 0) {
        bad++;
        continue;
      }
      for (size_t i = 0; i < 64 * 64; i += 97)
        if (sample16(buf, i) != (uint16_t)((n - 1) * 1000 + ((n - 1) * 64 * 64 + i) % 977)) bad++;
      // Closes the shared info while the other thread may be reading. The rounds after it must
      // still succeed, so a read has to work on a closed info.
      if (round == 10) IFcloseIMAGEINFO(f.info);
    }
  };
  std::thread a(reader, 0), b(reader, 3);
  // Both must end before f goes away, since the threads use it by reference.
  a.join();
  b.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace

namespace {

TEST(IFreaderLayout, TransferSyntaxCodes) {
  struct Case {
    const char *uid;
    // In the four rows with plain numbers the code is the last part of the UID less 47: 50 gives 3
    // and 66 gives 19.
    int32_t code;
  } cases[] = {
      {"1.2.840.10008.1.2", IF_COMPRESSION_NONE},
      {"1.2.840.10008.1.2.2", IF_COMPRESSION_NONE},
      {"1.2.840.10008.1.2.4.50", 3},
      {"1.2.840.10008.1.2.4.56", 9},
      {"1.2.840.10008.1.2.4.57", IF_COMPRESSION_LOSSLESS},
      {"1.2.840.10008.1.2.4.70", IF_COMPRESSION_LOSSLESS},
      {"1.2.840.10008.1.2.4.59", 12},
      {"1.2.840.10008.1.2.4.66", 19},
      {"1.2.840.10008.1.2.5", IF_COMPRESSION_RLE},
      {"1.2.999.7.51.1.4.1", IF_COMPRESSION_LOSSLESS16},
      {"1.2.840.10008.1.2.1", IF_COMPRESSION_NONE},
      {"", IF_COMPRESSION_NONE},
      // Every syntax the reader does not decode.
      {"1.2.840.10008.1.2.4.80", IF_COMPRESSION_UNDECODED},   // JPEG-LS
      {"1.2.840.10008.1.2.4.81", IF_COMPRESSION_UNDECODED},
      {"1.2.840.10008.1.2.4.90", IF_COMPRESSION_UNDECODED},   // JPEG 2000
      {"1.2.840.10008.1.2.4.91", IF_COMPRESSION_UNDECODED},
      {"1.2.840.10008.1.2.4.100", IF_COMPRESSION_UNDECODED},  // MPEG-2
      {"1.2.840.10008.1.2.4.102", IF_COMPRESSION_UNDECODED},  // MPEG-4
      {"1.2.840.10008.1.2.1.99", IF_COMPRESSION_UNDECODED},   // deflate
      {"1.2.840.10008.1.2.4.5", IF_COMPRESSION_UNDECODED},
      {"1.2.840.10008.1.2.4.500", IF_COMPRESSION_UNDECODED},
      {"1.2.840.10008.1.2.4.", IF_COMPRESSION_UNDECODED},
      {"1.2.840.10008.1.2.4.-50", IF_COMPRESSION_UNDECODED},
      {"1.2.840.10008.1.2.10", IF_COMPRESSION_UNDECODED},
      {"1.2.3.4", IF_COMPRESSION_UNDECODED},
  };
  // The odd endings 5, 500, -50 and none at all make sure that the last part is checked as a whole
  // and not by its first digits or its value without the sign.
  for (const Case &c : cases) EXPECT_EQ(IFcompressionFromSyntax(c.uid), c.code) << c.uid;
}

// A series-level image has no pixel file: its layout comes from the record.
TEST(IFreaderLayout, SeriesLevelImage) {
  Layout l;
  Opened f(writeFile(l, {}, {}, nativePixels(std::vector<uint8_t>(32, 0))), true);
  ASSERT_NE(f.record, nullptr);
  imageOB *image = f.image();
  EXPECT_EQ(IFisSeriesLevelImage(image), 0);
  // The fields are saved whole, since the image is turned into a series-level one in place and has
  // to be a file image again further down.
  char systemId[sizeof image->systemId], date[sizeof image->creationDate];
  memcpy(systemId, image->systemId, sizeof systemId);
  memcpy(date, image->creationDate, sizeof date);
  strcpy(image->systemId, "SERIES");
  strcpy(image->creationDate, "NULL");
  image->samplesPerPixel = 0;
  EXPECT_EQ(IFisSeriesLevelImage(image), 1);
  // The path leads nowhere, so success here shows that no file is needed.
  IMAGEINFO *info = IFInitIMAGEINFO(image, "/nonexistent/file");
  ASSERT_NE(info, nullptr);
  // The record says 0 samples per pixel at this point; the info must still report one grey sample.
  EXPECT_EQ(info->resSamplesPerPixel, 1);
  EXPECT_EQ(info->resElementType, 'S');
  EXPECT_STREQ(info->resPhotometric, "MONOCHROME2");
  IFfreeIMAGEINFO(info);
  memcpy(image->systemId, systemId, sizeof systemId);
  memcpy(image->creationDate, date, sizeof date);
  // A file image whose file is gone cannot be opened.
  info = IFInitIMAGEINFO(image, "/nonexistent/file");
  // Setting up does not report the missing file; the first read does, with IF_ERR_OPEN.
  ASSERT_NE(info, nullptr);
  std::vector<uint8_t> buf(64, 1);
  EXPECT_EQ(IFreadMultiFrames(info, 1, buf.data()), IF_ERR_OPEN);
  // The buffer was filled with ones, so a 0 shows that it is cleared even when the file cannot be
  // opened.
  EXPECT_EQ(buf[0], 0);
  IFfreeIMAGEINFO(info);
}

}  // namespace
