/*
 * Runs pixel blocks through CodecRleEncode and CodecRleDecode in memory and checks packet bytes,
 * sample order and status codes. encode and decode each wrap one codec call in a CodecImage; the
 * tests hand the bytes of one to the other, or build or damage a frame in between. A frame is a
 * 64-byte header of little-endian 32-bit words (segment count, then start offsets) followed by the
 * segments. The last test brings in DCMTK through a Python script and is skipped where the tools
 * are absent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "imagefile/CodecRle.h"

namespace {

// Low byte first whatever the host's byte order: 4000 becomes A0 0F 00 00. The four bytes must
// already exist, as v is not grown.
void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = (uint8_t)(x >> (8 * i));
}

// Encodes one 8-bit grey plane; returns the RLE frame bytes.
std::vector<uint8_t> encode(const std::vector<uint8_t> &pixels, int width, int height, int samples, int bits,
                            int planar, int32_t *status = nullptr) {
  CodecImage img;
  CodecImageInit(&img);
  img.source.width = width;
  img.source.height = height;
  // Samples and bits come from the caller, so colour and samples of 16 or 32 bits pass through
  // here as well.
  img.source.samplesPerPixel = samples;
  img.source.bitsAllocated = bits;
  img.source.bitsStored = bits;
  img.source.planarConfiguration = planar;
  img.source.byteOrder = BA_BYTE_ORDER_LITTLE;
  img.source.encoding = CODEC_ENCODING_PIXELS;
  CodecImageSetMemory(&img.source, const_cast<uint8_t *>(pixels.data()), (int32_t)pixels.size(), 0);
  // No block is lent for the result, unlike in decode; the frame is read from result.data after
  // the call.
  CodecImageSetMemory(&img.result, nullptr, 0, 0);
  int32_t s = CodecRleEncode(&img);
  if (status) *status = s;
  std::vector<uint8_t> out;
  // memoryPosition is the length of the frame. The bytes are copied before img is freed, and a
  // failed encode returns an empty vector.
  if (s == CODEC_OK) out.assign(img.result.data, img.result.data + img.result.memoryPosition);
  // The source still points into the caller's vector, so it is detached before img is freed.
  CodecImageResetIo(&img.source);
  CodecImageFree(&img);
  return out;
}

// Decodes an RLE frame held in memory into a lent block of exactly the frame size.
int32_t decode(const std::vector<uint8_t> &frame, int width, int height, int samples, int bits,
               std::vector<uint8_t> &out, int32_t *planar = nullptr, size_t lentSize = 0) {
  CodecImage img;
  CodecImageInit(&img);
  img.source.width = width;
  img.source.height = height;
  img.source.samplesPerPixel = samples;
  img.source.bitsAllocated = bits;
  img.source.planarConfiguration = 0;
  img.source.byteOrder = BA_BYTE_ORDER_LITTLE;
  img.source.encoding = CODEC_ENCODING_COMPRESSED;
  CodecImageSetMemory(&img.source, const_cast<uint8_t *>(frame.data()), (int32_t)frame.size(), 0);
  // For example 2 x 1 pixels of one 16-bit sample need 4 bytes. A nonzero lentSize replaces this,
  // to lend a block of the wrong size.
  size_t size = lentSize ? lentSize : (size_t)width * height * samples * (bits / 8);
  // Eight guard bytes follow the size the codec is told; any of them changed after the call means
  // it wrote too far.
  out.assign(size + 8, 0xCD);
  CodecImageSetMemory(&img.result, out.data(), (int32_t)size, 0);
  int32_t s = CodecRleDecode(&img);
  for (size_t i = size; i < out.size(); i++) EXPECT_EQ(out[i], 0xCD) << "written past the lent block";
  // Drops the guard bytes, so callers can compare out as a whole.
  out.resize(size);
  if (planar) *planar = img.result.planarConfiguration;
  CodecImageResetIo(&img.source);
  CodecImageResetIo(&img.result);
  CodecImageFree(&img);
  return s;
}

// k counts from 1, because header word 0 is the segment count. Three bytes of each offset are
// read, enough for frames below 16 MiB, and the last segment ends with the frame.
std::vector<uint8_t> segmentOf(const std::vector<uint8_t> &frame, int k) {
  uint32_t n = frame[0];
  uint32_t start = frame[4 * k] | (frame[4 * k + 1] << 8) | (frame[4 * k + 2] << 16);
  uint32_t end = (uint32_t)k < n ? (frame[4 * k + 4] | (frame[4 * k + 5] << 8) | (frame[4 * k + 6] << 16))
                                 : (uint32_t)frame.size();
  return std::vector<uint8_t>(frame.begin() + start, frame.begin() + end);
}

}  // namespace

TEST(IFrle, PackBitsRunsAndLiterals) {
  // 130 equal bytes: a run of 128 and a run of 2.
  std::vector<uint8_t> same(130, 9);
  std::vector<uint8_t> f = encode(same, 130, 1, 1, 8, 0);
  ASSERT_EQ(f.size(), 64u + 4u);
  EXPECT_EQ(f[0], 1);
  EXPECT_EQ(f[4], 64);
  // A control byte c above 128 repeats the next byte 257 - c times: 0x81 (129) gives 128, 0xFF
  // (255) gives 2.
  EXPECT_EQ(segmentOf(f, 1), (std::vector<uint8_t>{0x81, 9, 0xFF, 9}));
  // 200 distinct bytes: a literal of 128 and one of 72.
  std::vector<uint8_t> ramp(200);
  for (int i = 0; i < 200; i++) ramp[i] = (uint8_t)i;
  std::vector<uint8_t> seg = segmentOf(encode(ramp, 200, 1, 1, 8, 0), 1);
  ASSERT_EQ(seg.size(), 1u + 128 + 1 + 72);
  // A literal's control byte is its length less one: 127 for 128 bytes, 71 for the other 72.
  EXPECT_EQ(seg[0], 127);
  EXPECT_EQ(seg[129], 71);
  // A byte repeating its predecessor ends the literal and starts the next packet;
  // an odd segment gets one zero byte.
  std::vector<uint8_t> mixed = {1, 2, 2};
  // Control 1 copies the bytes 1 and 2, control 0 copies the second 2; that makes 5 bytes, so a
  // zero brings the segment to 6.
  EXPECT_EQ(segmentOf(encode(mixed, 3, 1, 1, 8, 0), 1), (std::vector<uint8_t>{1, 1, 2, 0, 2, 0}));
}

TEST(IFrle, SixteenBitPlanesDecodeToLittleEndianSamples) {
  // The frame is built by hand, so an error shared by encoder and decoder cannot hide here.
  std::vector<uint8_t> f(64, 0);
  put32(f, 0, 2);
  put32(f, 4, 64);
  put32(f, 8, 68);
  // plane 1 (high bytes): 0x12 0x34 ; plane 2 (low bytes): 0x56 0x78
  const uint8_t segs[] = {1, 0x12, 0x34, 0, 1, 0x56, 0x78, 0};
  f.insert(f.end(), segs, segs + 8);
  std::vector<uint8_t> out;
  ASSERT_EQ(decode(f, 2, 1, 1, 16, out), CODEC_OK);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x56, 0x12, 0x78, 0x34}));
}

TEST(IFrle, RoundTripEveryLayout) {
  struct Row {
    int width, height, samples, bits, planar;
  } rows[] = {{33, 7, 1, 8, 0}, {16, 5, 3, 8, 0}, {16, 5, 3, 8, 1}, {9, 4, 1, 16, 0}, {6, 3, 1, 32, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.samples) + "x" + std::to_string(r.bits) + " planar " + std::to_string(r.planar));
    std::vector<uint8_t> px((size_t)r.width * r.height * r.samples * (r.bits / 8));
    // Three neighbouring bytes share one choice, which mixes runs with literals: bytes 0 to 8 are
    // 7, then come 117, 130, 143.
    for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)((i / 3) * 37 % 251 < 100 ? 7 : i * 13);
    std::vector<uint8_t> f = encode(px, r.width, r.height, r.samples, r.bits, r.planar);
    ASSERT_FALSE(f.empty());
    std::vector<uint8_t> out;
    int32_t planar = -1;
    ASSERT_EQ(decode(f, r.width, r.height, r.samples, r.bits, out, &planar), CODEC_OK);
    // Colour comes back as planes.
    std::vector<uint8_t> expect = px;
    if (r.samples > 1 && r.planar == 0) {
      size_t n = (size_t)r.width * r.height;
      // With 16 x 5 pixels n is 80, so sample 1 of pixel 1 moves from byte 4 to byte 81.
      for (size_t p = 0; p < n; p++)
        for (int s = 0; s < r.samples; s++) expect[s * n + p] = px[p * r.samples + s];
    }
    EXPECT_EQ(planar, r.samples > 1 ? 1 : 0);
    EXPECT_EQ(out, expect);
  }
}

TEST(IFrle, MalformedFramesFailWithoutOverrun) {
  std::vector<uint8_t> px(12 * 4);
  // Neighbours always differ, so the 48 pixels form one literal: control byte, 48 bytes and a pad,
  // 114 bytes with the header.
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 7);
  std::vector<uint8_t> good = encode(px, 12, 4, 1, 8, 0);
  struct Row {
    const char *what;
    int samples, bits;
    size_t cut;  // bytes kept (0: all)
    // Byte offset of the header word to overwrite: 0 is the segment count, 4 the first segment's
    // start, -1 leaves the header as encoded.
    int patchAt;
    uint32_t patch;
    int32_t status;
  } rows[] = {
      {"no segments", 1, 8, 0, 0, 0, CODEC_ERR_READ},
      {"16 segments", 1, 8, 0, 0, 16, CODEC_ERR_READ},
      {"offset inside header", 1, 8, 0, 4, 8, CODEC_ERR_READ},
      {"offset past fragment", 1, 8, 0, 4, 4000, CODEC_ERR_READ},
      {"segment count against samples", 1, 8, 0, 0, 2, CODEC_ERR_LAYOUT},
      {"colour of 16 bits", 3, 16, 0, -1, 0, CODEC_ERR_LAYOUT},
      {"truncated segment", 1, 8, 66, -1, 0, CODEC_ERR_READ},
      {"header cut", 1, 8, 40, -1, 0, CODEC_ERR_READ},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> f = good;
    // Patched before the cut, while the whole header is still there. Cutting to 66 bytes then
    // leaves the control byte and one of its 48 pixels.
    if (r.patchAt >= 0) put32(f, (size_t)r.patchAt, r.patch);
    if (r.cut) f.resize(r.cut);
    std::vector<uint8_t> out;
    EXPECT_EQ(decode(f, 12, 4, r.samples, r.bits, out), r.status);
  }
  std::vector<uint8_t> out;
  // The image needs 12 * 4 = 48 bytes; one fewer must be refused.
  EXPECT_EQ(decode(good, 12, 4, 1, 8, out, nullptr, 47), CODEC_ERR_LAYOUT);  // lent block too small
  // Fifteen segments are the most a frame has.
  std::vector<uint8_t> many(15 * 2 * 1, 0);
  for (size_t i = 0; i < many.size(); i++) many[i] = (uint8_t)(i * 3);
  // Planar input, so the decoded planes equal it without reordering. The count and 15 offsets fill
  // the 64-byte header exactly.
  std::vector<uint8_t> f = encode(many, 2, 1, 15, 8, 1);
  ASSERT_FALSE(f.empty());
  ASSERT_EQ(decode(f, 2, 1, 15, 8, out), CODEC_OK);
  EXPECT_EQ(out, many);
}

// Our encoder's frames read back by DCMTK's RLE decoder, and public RLE and
// JPEG samples decoded as DCMTK decodes them (or refused where the codec has
// no layout for them).
TEST(IFrle, IndependentDecoderAgrees) {
  if (!haveTool("dcmdrle") || !haveTool("dcmdjpeg") || !run("/usr/bin/python3 -c 'import pydicom' 2>/dev/null"))
    GTEST_SKIP() << "dcmtk or pydicom missing";
  const std::string oracle = std::string(QY_SOURCE_DIR) + "/tests/imagefile/codec_oracle.py";
  const std::string dir = ::testing::TempDir() + "qy_rle_" + std::to_string(getpid());
  run("rm -rf " + dir + " && mkdir -p " + dir);
  struct Mine {
    int width, height, samples, bits;
    const char *photometric;
  } mine[] = {{31, 9, 1, 8, "MONOCHROME2"}, {10, 6, 3, 8, "RGB"}, {13, 5, 1, 16, "MONOCHROME2"},
              {7, 3, 1, 32, "MONOCHROME2"}};
  std::string list;
  std::vector<std::vector<uint8_t>> originals;
  int k = 0;
  for (const Mine &m : mine) {
    std::vector<uint8_t> px((size_t)m.width * m.height * m.samples * (m.bits / 8));
    for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i % 5 == 0 ? 200 : i * 29);
    originals.push_back(px);
    std::vector<uint8_t> f = encode(px, m.width, m.height, m.samples, m.bits, 0);
    std::string name = "mine" + std::to_string(k++);
    writeFile(dir + "/" + name + ".rle", f);
    // Height goes before width here, the reverse of encode's arguments.
    list += dir + "/" + name + ".rle " + dir + "/" + name + ".dcm 1.2.840.10008.1.2.5 " + std::to_string(m.height) +
            " " + std::to_string(m.width) + " " + std::to_string(m.samples) + " " + std::to_string(m.bits) + " " +
            std::to_string(m.bits) + " " + m.photometric + " " + name + "\n";
  }
  const std::string samples = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
  const char *publicFiles[] = {"MR_small_RLE",     "SC_rgb_rle",        "SC_rgb_rle_2frame", "SC_rgb_rle_16bit",
                               "SC_rgb_rle_32bit", "rtdose_rle",        "JPEG-lossy",        "JPGExtended",
                               "SC_rgb_jpeg_dcmtk", "SC_jpeg_no_color_transform", "SC_rgb_jpeg_gdcm",
                               "SC_rgb_small_odd_jpeg"};
  for (const char *p : publicFiles)
    if (access((samples + p + ".dcm").c_str(), R_OK) == 0) list += samples + p + ".dcm " + p + "\n";
  std::vector<uint8_t> listBytes(list.begin(), list.end());
  writeFile(dir + "/list.txt", listBytes);
  ASSERT_TRUE(run("/usr/bin/python3 " + oracle + " --batch " + dir + "/list.txt " + dir + " 2>/dev/null"));
  int checked = 0;
  for (const FrameCase &c : readManifest(dir)) {
    SCOPED_TRACE(c.frame);
    std::vector<uint8_t> ours;
    int32_t status = decodeFrame(c, dir, ours);
    // RLE colour of more than 8 bits has no layout here: a defined failure.
    if (c.kind == "rle" && c.samples > 1 && c.bitsAllocated > 8) {
      EXPECT_EQ(status, CODEC_ERR_LAYOUT);
      continue;
    }
    ASSERT_EQ(status, CODEC_OK);
    // No tolerance, for the lossy JPEG files either.
    EXPECT_EQ(maxDifference(c, ours, readFile(dir + "/" + c.ref)), 0);
    if (c.frame.rfind("mine", 0) == 0) {
      // The digit after "mine" indexes originals, which works while there are at most ten such
      // frames.
      int index = c.frame[4] - '0';
      EXPECT_EQ(readFile(dir + "/" + c.ref).size(), originals[(size_t)index].size());
    }
    checked++;
  }
  // Refused colour frames are not counted, so skipping alone cannot satisfy this.
  EXPECT_GE(checked, 4 + 15);
  run("rm -rf " + dir);
}
