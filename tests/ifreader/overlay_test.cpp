/*
 * Checks overlay planes from their imported records to the bits they leave for each pixel. Small
 * builders make image and overlay records, IFoverlayPlaneFill accepts or refuses a plane against
 * its image, and IFoverlayPlaneReadBits then puts the plane's bits into memory held by the frame
 * set. The order matters: add a plane to a set, fill it, read a frame, then ask the set for that
 * frame's bits. Frames count from 1, and each pixel has one element in which every plane has its
 * own bit. The later tests take the same path through IFreadMultiFrames, on fixtures and on a file
 * written here.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "imagefile/IFoverlay.h"
#include "ifreader_util.h"
#include "owned_by.h"
#include "dicom/DCODtags.h"

using namespace iftest;

namespace {

// The second overlay group (6002) above the first.
constexpr uint32_t kSecondOverlay = 2u << 16;

// One bit allocated means the overlay has data of its own, at offset 0 and rounded up to whole
// bytes: 7 x 7 gives (49 + 7) / 8 = 7. Any other width means bits embedded in the pixels, recorded
// as offset -1 and length 0. The frame count stays 0, which still gives one frame of bits.
overlayMultipleOB overlayRecord(int rows, int cols, int bits, int position) {
  overlayMultipleOB o{};
  o.lines = rows;
  o.columns = cols;
  o.originRow = o.originColumn = 1;
  o.bitsAllocated = bits;
  o.bitPosition = position;
  o.dataOffset = bits == 1 ? 0 : -1;
  o.dataLength = bits == 1 ? int32_t((int64_t(rows) * cols + 7) / 8) : 0;
  memcpy(o.dataVR, "OB", 3);
  return o;
}

// Fields not set here stay zero, so a test that needs several frames or a byte order sets
// numberOfFrames or importInfo itself.
imageOB imageRecord(int rows, int cols, int bits, int samples = 1) {
  imageOB i{};
  i.lines = rows;
  i.columns = cols;
  i.bitsAllocated = bits;
  i.samplesPerPixel = samples;
  return i;
}

TEST(IFoverlaySet, PlanesCountsAndElementSizes) {
  IFframeSet *set = IFframeSetNew();
  ASSERT_NE(set, nullptr);
  OwnedBy<IFframeSet, IFframeSetRelease> owner(set);
  imageOB image = imageRecord(4, 4, 16);
  overlayMultipleOB ov = overlayRecord(4, 4, 1, 0);
  for (int i = 0; i < 16; ++i) {
    IFoverlayPlane *p = IFframeSetAddPlane(set);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(IFoverlayPlaneFill(p, &image, &ov), 0);
    // Eight planes still fit one byte per pixel; the ninth needs a second. The element size is
    // checked after a slice is asked for, here and again after the loop.
    if (i == 7) {
      ASSERT_NE(IFframeSetSlice(set, 1), nullptr);
      EXPECT_EQ(set->elementSize, 1);
    }
  }
  EXPECT_EQ(IFframeSetAddPlane(set), nullptr) << "a 17th plane is refused";
  EXPECT_EQ(IFframeSetCount(set), 16);
  ASSERT_NE(IFframeSetSlice(set, 1), nullptr);
  EXPECT_EQ(set->elementSize, 2) << "more than 8 planes: 2-byte elements";
  // Slices count from 1 and this image has a single frame, so both neighbours of 1 are refused.
  EXPECT_EQ(IFframeSetSlice(set, 0), nullptr);
  EXPECT_EQ(IFframeSetSlice(set, 2), nullptr);
  int n = 0;
  for (IFoverlayPlane *p = IFframeSetFirst(set); p; p = IFframeSetNext(set, p)) ++n;
  EXPECT_EQ(n, 16);
  // A removed plane no longer belongs to the set, so it needs its own release.
  OwnedBy<IFoverlayPlane, IFoverlayPlaneRelease> last(IFframeSetRemoveLast(set));
  ASSERT_NE(last, nullptr);
  last.reset();
  EXPECT_EQ(IFframeSetCount(set), 15);
  owner.reset();
  // The calls accept a null set: it counts as empty and takes no plane.
  EXPECT_EQ(IFframeSetCount(nullptr), 0);
  EXPECT_EQ(IFframeSetAddPlane(nullptr), nullptr);
}

TEST(IFoverlaySet, RefusedOverlays) {
  struct Case {
    const char *name;
    imageOB image;
    overlayMultipleOB overlay;
    int32_t status;
  };
  overlayMultipleOB moved = overlayRecord(512, 512, 1, 0);
  moved.originColumn = 2;
  // Offset -1 and length 0 are refused here because the overlay has 1 bit allocated; the embedded
  // case below has the same two values and is accepted.
  overlayMultipleOB lost = overlayRecord(512, 512, 1, 0);
  lost.dataOffset = -1;
  lost.dataLength = 0;
  // 7 x 7 bits need 7 bytes (OB) or 4 words (OW); two frames 13 bytes.
  overlayMultipleOB shortOB = overlayRecord(7, 7, 1, 0);
  shortOB.dataLength = 6;
  overlayMultipleOB exactOB = overlayRecord(7, 7, 1, 0);
  exactOB.dataLength = 7;
  overlayMultipleOB shortOW = overlayRecord(7, 7, 1, 0);
  memcpy(shortOW.dataVR, "OW", 3);
  shortOW.dataLength = 7;
  // Copied from shortOW to keep the OW type; 8 bytes are the 4 whole words that 49 bits need,
  // while 7 bytes would do as OB.
  overlayMultipleOB exactOW = shortOW;
  exactOW.dataLength = 8;
  // Frames follow each other without padding: 2 x 49 = 98 bits, so 12 bytes (96 bits) lack the
  // last two and 13 hold them all.
  overlayMultipleOB shortFrames = exactOB;
  shortFrames.numberOfFrames = 2;
  shortFrames.dataLength = 12;
  overlayMultipleOB exactFrames = shortFrames;
  exactFrames.dataLength = 13;
  // The bit count, 65535 x 65535 x 0x7FFFFFFF, is just below 2^63: it fits a signed 64-bit integer
  // but not a 32-bit one, where a wrapped product could look small enough to pass.
  overlayMultipleOB endless = overlayRecord(65535, 65535, 1, 0);
  endless.numberOfFrames = 0x7FFFFFFF;
  endless.dataLength = 0x7FFFFFFF;
  overlayMultipleOB embedded = overlayRecord(7, 7, 16, 12);
  embedded.dataLength = 0;
  Case cases[] = {
      {"same rectangle", imageRecord(512, 512, 16), overlayRecord(512, 512, 1, 0), IF_OVERLAY_OK},
      {"embedded in 16-bit pixels", imageRecord(512, 512, 16), overlayRecord(512, 512, 16, 12), IF_OVERLAY_OK},
      {"smaller than the image", imageRecord(512, 512, 16), overlayRecord(256, 256, 1, 0), IF_OVERLAY_REFUSED},
      {"origin (1, 2)", imageRecord(512, 512, 16), moved, IF_OVERLAY_REFUSED},
      {"embedded bits unlike the image's", imageRecord(512, 512, 16), overlayRecord(512, 512, 8, 7), IF_OVERLAY_REFUSED},
      {"embedded in colour pixels", imageRecord(512, 512, 8, 3), overlayRecord(512, 512, 8, 7), IF_OVERLAY_REFUSED},
      {"4 bits allocated", imageRecord(512, 512, 4), overlayRecord(512, 512, 4, 0), IF_OVERLAY_REFUSED},
      {"data without a location", imageRecord(512, 512, 16), lost, IF_OVERLAY_REFUSED},
      {"OB data one byte short", imageRecord(7, 7, 16), shortOB, IF_OVERLAY_REFUSED},
      {"OB data that holds every bit", imageRecord(7, 7, 16), exactOB, IF_OVERLAY_OK},
      {"OW data short of its last word", imageRecord(7, 7, 16), shortOW, IF_OVERLAY_REFUSED},
      {"OW data that holds every bit", imageRecord(7, 7, 16), exactOW, IF_OVERLAY_OK},
      {"two frames, data short of the second", imageRecord(7, 7, 16), shortFrames, IF_OVERLAY_REFUSED},
      {"two frames, data for both", imageRecord(7, 7, 16), exactFrames, IF_OVERLAY_OK},
      {"more frames than any data holds", imageRecord(65535, 65535, 16), endless, IF_OVERLAY_REFUSED},
      {"embedded: no data of its own", imageRecord(7, 7, 16), embedded, IF_OVERLAY_OK},
  };
  // Each case gets a fresh set, so a refused plane cannot affect the next one.
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    IFframeSet *set = IFframeSetNew();
    IFoverlayPlane *p = IFframeSetAddPlane(set);
    EXPECT_EQ(IFoverlayPlaneFill(p, &c.image, &c.overlay), c.status);
    IFframeSetRelease(set);
  }
}

// mkstemp writes the real name over the X's in place, so p is the path to return. The caller
// unlinks the file; an empty string means that the write fell short.
std::string tempBytes(const std::vector<uint8_t> &b) {
  char p[] = "/tmp/ifoverlayXXXXXX";
  int fd = mkstemp(p);
  if (write(fd, b.data(), b.size()) != (ssize_t)b.size()) return "";
  close(fd);
  return p;
}

// 7 x 7 OB overlay of 2 frames: frame 2 starts at bit 1 of the seventh byte.
TEST(IFoverlayBits, SeparateDataFramesAndByteOrder) {
  // Pixel i of frame n is bit (n - 1) * 49 + i, least significant bit first in each byte. Frame 2
  // pixel 48 is thus bit 97: byte 12, bit 1, value 0x02.
  std::vector<uint8_t> data(13, 0);
  data[0] = 0x01;              // frame 1, pixel 0
  data[6] = 0x02 | 0x01;       // bit 48: frame 1 pixel 48; bit 49: frame 2 pixel 0
  data[12] = 0x02;             // bit 97: frame 2 pixel 48
  std::string path = tempBytes(data);
  BAstream *s = BAstreamOpen(path.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  imageOB image = imageRecord(7, 7, 8);
  // One frame more than the overlay has, so that frame 3 exists in the image but has no overlay
  // bits.
  image.numberOfFrames = 3;
  overlayMultipleOB ov = overlayRecord(7, 7, 1, 0);
  ov.numberOfFrames = 2;
  ov.dataLength = 13;
  OwnedBy<IFframeSet, IFframeSetRelease> set(IFframeSetNew());
  IFoverlayPlane *p = IFframeSetAddPlane(set.get());
  ASSERT_EQ(IFoverlayPlaneFill(p, &image, &ov), 0);
  // These pixels stay zero, so any bit found below must have come from the stream.
  std::vector<uint8_t> pixels(49, 0);
  for (int n = 1; n <= 2; ++n) ASSERT_EQ(IFoverlayPlaneReadBits(p, 0, n, s, pixels.data()), 0);
  EXPECT_EQ(IFoverlayPlaneReadBits(p, 0, 3, s, pixels.data()), 0) << "no slice: nothing to do";
  uint8_t *f1 = static_cast<uint8_t *>(IFframeSetFrameBits(set.get(), 1));
  uint8_t *f2 = static_cast<uint8_t *>(IFframeSetFrameBits(set.get(), 2));
  ASSERT_TRUE(f1 && f2);
  EXPECT_EQ(IFframeSetFrameBits(set.get(), 3), nullptr);
  int set1 = 0, set2 = 0;
  for (int i = 0; i < 49; ++i) {
    set1 += f1[i];
    set2 += f2[i];
  }
  // A sum of 2 with both end pixels at 1 leaves nothing for the other 47, so a bit that strayed
  // from the neighbouring frame would show.
  EXPECT_EQ(set1, 2);
  EXPECT_EQ(f1[0], 1);
  EXPECT_EQ(f1[48], 1);
  EXPECT_EQ(set2, 2);
  EXPECT_EQ(f2[0], 1);
  EXPECT_EQ(f2[48], 1);
  set.reset();

  // A big-endian image's OW words are swapped before the bits are taken.
  importInfoOB ii{};
  strcpy(ii.byteOrdering, "BIG_ENDIAN");
  // The plane learns the byte order through this pointer when it is filled, so it must be set
  // before IFoverlayPlaneFill.
  image.importInfo = &ii;
  overlayMultipleOB ow = overlayRecord(7, 7, 1, 0);
  memcpy(ow.dataVR, "OW", 3);
  ow.dataLength = 8;
  set.reset(IFframeSetNew());
  p = IFframeSetAddPlane(set.get());
  ASSERT_EQ(IFoverlayPlaneFill(p, &image, &ow), 0);
  EXPECT_EQ(set->byteOrder, BA_BYTE_ORDER_BIG);
  // Bytes 0x01 0x00 as a big-endian word: 0x0100, bit 8 (not bit 0); the
  // bits of bytes 6 and 7 land past pixel 48.
  ASSERT_EQ(IFoverlayPlaneReadBits(p, 0, 1, s, pixels.data()), 0);
  f1 = static_cast<uint8_t *>(IFframeSetFrameBits(set.get(), 1));
  ASSERT_NE(f1, nullptr);
  std::vector<int> on;
  for (int i = 0; i < 49; ++i)
    if (f1[i]) on.push_back(i);
  // Bytes 6 and 7 (0x03 0x00) make the word 0x0300, whose bits are 56 and 57 of the data, so only
  // pixel 8 is left.
  EXPECT_EQ(on, (std::vector<int>{8}));
  // Multi-frame image, one-frame overlay: only frame 1 has bits.
  EXPECT_EQ(IFframeSetFrameBits(set.get(), 2), nullptr);
  // Frees the bits alone; the set itself stays usable and is released afterwards.
  IFframeSetFreeBits(set.get());
  EXPECT_EQ(set->frameBits, nullptr);
  set.reset();
  s->close(s);
  unlink(path.c_str());
}

// Data that stops short of the frame sets no bit at all: neither a recorded
// length below the frame's bits nor a file that ends before them.
TEST(IFoverlayBits, ShortDataSetsNothing) {
  // Every bit in the file is 1, so even a partly read frame would leave marks.
  std::string path = tempBytes(std::vector<uint8_t>(7, 0xFF));
  BAstream *s = BAstreamOpen(path.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  imageOB image = imageRecord(7, 7, 8);
  std::vector<uint8_t> pixels(49, 0);
  struct Case {
    const char *what;
    int32_t offset, length;
  } cases[] = {{"recorded length short of bit 48", 0, 6}, {"the file ends 3 bytes early", 3, 7}};
  // Six bytes hold bits 0 to 47 and miss bit 48. In the second case the length is enough, but from
  // offset 3 only 4 of the 7 bytes are left in the file.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    overlayMultipleOB ov = overlayRecord(7, 7, 1, 0);
    OwnedBy<IFframeSet, IFframeSetRelease> set(IFframeSetNew());
    IFoverlayPlane *p = IFframeSetAddPlane(set.get());
    ASSERT_EQ(IFoverlayPlaneFill(p, &image, &ov), IF_OVERLAY_OK);
    // IFoverlayPlaneFill would itself refuse a length of 6, so a good overlay is filled first and
    // the plane changed afterwards. That way the check inside IFoverlayPlaneReadBits is the one
    // tested.
    p->dataOffset = c.offset;
    p->dataLength = c.length;
    EXPECT_EQ(IFoverlayPlaneReadBits(p, 0, 1, s, pixels.data()), IF_OVERLAY_REFUSED);
    const uint8_t *bits = static_cast<const uint8_t *>(IFframeSetFrameBits(set.get(), 1));
    // A refused read still leaves a slice for the frame, which is why the test looks for zeros and
    // not for a null pointer.
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(std::count(bits, bits + 49, 0), 49);
  }
  s->close(s);
  unlink(path.c_str());
}

// A 64 x 64 overlay with 100 bytes of data where 512 are needed
// (tests/data/edges/make_edges.py): the plane is refused, as DCMTK drops it,
// and the image reads in full.
TEST(IFoverlayBits, ShortOverlayIsDroppedAndTheImageReads) {
  Opened f(fixture("edges", "overlay_short.dcm"), false);
  ASSERT_NE(f.info, nullptr);
  overlayMultipleOB *ov = f.image()->overlays;
  ASSERT_NE(ov, nullptr) << "the import records the overlay as it stands";
  EXPECT_EQ(ov->dataLength, 100);
  EXPECT_EQ(IFframeSetCount(f.info->overlays), 0);
  OwnedBy<IFframeSet, IFframeSetRelease> set(IFframeSetNew());
  // Filling a plane from the same record by hand shows that the record's content is what gets
  // refused: 64 x 64 bits need 512 bytes.
  EXPECT_EQ(IFoverlayPlaneFill(IFframeSetAddPlane(set.get()), f.image(), ov), IF_OVERLAY_REFUSED);
  std::vector<uint8_t> buf = f.buffer();
  ASSERT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), 0);
  // Pixels are 16-bit, low byte first, and follow a pattern cut to 12 bits: pixel 111 is 4107 &
  // 0xFFF = 11.
  for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(buf[2 * i] | buf[2 * i + 1] << 8, (i * 37) & 0xFFF) << i;
  EXPECT_EQ(IFframeSetFrameBits(f.info->overlays, 1), nullptr);
}

// Three planes of their own patterns (pydicom reads the same ones back when
// the fixture is made): each keeps its own bit in the frame bits.
TEST(IFoverlayBits, EveryPlaneKeepsItsOwnBit) {
  constexpr int kColumns = 16, kRows = 8, kPlanes = 3;
  // This must match the pattern stored in the fixture. At pixel 0 the three planes give 0, 1 and
  // 2, so planes 0 and 1 are set, plane 2 is not, and the expected value is 3.
  auto planeSet = [](int k, int i) { return (i * (k + 3) + k) % 7 < 2; };
  Opened f(fixture("edges", "overlay_planes.dcm"), false);
  ASSERT_NE(f.info, nullptr);
  ASSERT_EQ(IFframeSetCount(f.info->overlays), kPlanes);
  std::vector<uint8_t> buf = f.buffer();
  ASSERT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), 0);
  const auto *bits = static_cast<const uint8_t *>(IFframeSetFrameBits(f.info->overlays, 1));
  ASSERT_NE(bits, nullptr);
  int wrong = 0, shared = 0;
  for (int i = 0; i < kColumns * kRows; ++i) {
    int want = 0;
    for (int k = 0; k < kPlanes; ++k) want |= planeSet(k, i) ? 1 << k : 0;
    wrong += bits[i] != want;
    // Clearing the lowest set bit leaves something only if two or more planes share the pixel: 3 &
    // 2 is 2, but 2 & 1 is 0. Without shared pixels the test could not tell a plane that
    // overwrites another from one that adds its bit.
    shared += (want & (want - 1)) != 0;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(shared, 0) << "some pixels are in more than one plane";
}

// Through the reader: an overlay embedded in the unused high bits and one
// with its own data, read as the frame is read, before masking.
TEST(IFoverlayBits, ReaderFillsFrameBitsBeforeMasking) {
  // Samples use bits 0 to 11 of 16, which leaves bit 12 free for the embedded overlay.
  Layout l;
  l.rows = 2;
  l.columns = 4;
  l.bitsAllocated = 16;
  l.bitsStored = 12;
  l.highBit = 11;
  Writer g;
  g.us(DCM_OverlayRows, 2);
  g.us(DCM_OverlayColumns, 4);
  g.text(DCM_OverlayType, "CS", "G");
  g.ss(DCM_OverlayOrigin, {1, 1});
  g.us(DCM_OverlayBitsAllocated, 1);
  g.us(DCM_OverlayBitPosition, 0);
  g.words(DCM_OverlayData, {0x0081});  // pixels 0 and 7
  g.us(DCM_OverlayRows + kSecondOverlay, 2);
  g.us(DCM_OverlayColumns + kSecondOverlay, 4);
  g.text(DCM_OverlayType + kSecondOverlay, "CS", "G");
  g.ss(DCM_OverlayOrigin + kSecondOverlay, {1, 1});
  g.us(DCM_OverlayBitsAllocated + kSecondOverlay, 16);
  // No overlay data is written for this group, since its bits are bit 12 of the pixels themselves.
  g.us(DCM_OverlayBitPosition + kSecondOverlay, 12);
  std::vector<uint8_t> px;
  // Bit 12 is set in pixels 0 and 2 only. Pixel 0 has no sample value beneath it and pixel 2 has
  // the full 0xFFF, so masking can be checked at both ends.
  for (uint16_t v : {0x1000, 0x0005, 0x1FFF, 0, 0, 0, 0, 0x0007}) {
    px.push_back(v & 0xFF);
    px.push_back(v >> 8);
  }
  Opened f(writeFile(l, {}, g.b, nativePixels(px)), true);
  ASSERT_NE(f.info, nullptr);
  ASSERT_EQ(IFframeSetCount(f.info->overlays), 2);
  std::vector<uint8_t> buf = f.buffer();
  ASSERT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), 0);
  uint8_t *bits = static_cast<uint8_t *>(IFframeSetFrameBits(f.info->overlays, 1));
  ASSERT_NE(bits, nullptr);
  // Each plane keeps its own bit: the first (6000) bit 0, the second (6002)
  // bit 1; pixel 0 is in both.
  std::vector<uint8_t> want = {3, 0, 2, 0, 0, 0, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bits[i], want[i]) << i;
  EXPECT_EQ(buf[0] | (buf[1] << 8), 0) << "the overlay bit is masked off the pixel";
  EXPECT_EQ(buf[4] | (buf[5] << 8), 0xFFF);
  // Reading again sets the same bits again.
  ASSERT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), 0);
  // The first read left the overlay bit masked off in buf, so the embedded bit has to be taken
  // from the file's pixels again. The old pointer is used on purpose or not at all: it holds only
  // while a second read keeps the frame's memory in place.
  EXPECT_EQ(bits[0], 3);
}

}  // namespace
