// Frames that DCMTK's compressors cut into several fragments, and headers
// that describe another frame than the codec makes, through both paths: the
// dataset's frames (DCODfetchFrame) and the image-file reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dicom/DCOD.h"
#include "dicom/DCODtags.h"
#include "ifreader_util.h"
#include "imagefile/IFdicomCodecs.h"
#include "owned_by.h"

using namespace iftest;

namespace {

using Dataset = OwnedBy<DCdata, DCODdeleteData>;

Dataset readDataset(const std::string &path) {
  DCdata *d = nullptr;
  DCODnewData(&d);
  Dataset owned(d);
  DCODsetPath(d, path.c_str());
  EXPECT_EQ(DCODreadFile(d), 1);
  return owned;
}

// Number of items after the offset table.
int fragmentCount(const std::string &path) {
  Dataset d = readDataset(path);
  DCelement *px = DCODfindElement(d.get(), nullptr, DCM_PixelData, 0);
  BAstream *s = BAstreamOpen(path.c_str(), "rb");
  if (!px || !s) return 0;
  DCODframeGroups g;
  DCODgroupFragments(s, px->hdr.fileOffset + 12, 1 << 30, 0, 1, DCOD_BOUNDARY_NONE, nullptr, 0, &g);
  const int n = g.fragmentCount;
  DCODfreeFrameGroups(&g);
  s->close(s);
  return n;
}

std::vector<uint8_t> smoothFrames(int rows, int columns, int frames) {
  std::vector<uint8_t> px;
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) {
        const uint16_t v = uint16_t((x * 977 + y * 131 + f * 5003 + ((x * y) % 17) * 29) & 0xFFFF);
        px.push_back(uint8_t(v));
        px.push_back(uint8_t(v >> 8));
      }
  return px;
}

// Every frame of the file equals the frames given, through both paths.
void expectFrames(const std::string &path, const std::vector<uint8_t> &native, int frames) {
  const size_t frameSize = native.size() / frames;
  {
    Dataset d = readDataset(path);
    DCelement *px = DCODfindElement(d.get(), nullptr, DCM_PixelData, 0);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(DCODcountValues(px), frames);
    for (int k = 0; k < frames; ++k) {
      uint32_t size = 0;
      Malloced<uint8_t> buf(static_cast<uint8_t *>(DCODfetchFrame(DCODvalueAt(px, k), &size)));
      ASSERT_NE(buf, nullptr) << "frame " << k + 1;
      ASSERT_EQ(size, frameSize);
      EXPECT_EQ(memcmp(buf.get(), native.data() + k * frameSize, frameSize), 0)
          << "dataset frame " << k + 1;
    }
  }
  Opened f(path, false);
  ASSERT_NE(f.info, nullptr);
  for (int n = 1; n <= frames; ++n) {
    std::vector<uint8_t> buf = f.buffer();
    ASSERT_EQ(IFreadMultiFrames(f.info, n, buf.data()), 0) << n;
    EXPECT_EQ(memcmp(buf.data(), native.data() + (n - 1) * frameSize, frameSize), 0)
        << "reader frame " << n;
  }
}

TEST(IFfragments, FramesOfSeveralFragmentsAreExact) {
  if (!haveTools({"dcmcjpeg", "dcmcrle"}))
    GTEST_SKIP() << "dcmcjpeg and dcmcrle (Debian package dcmtk) are missing";
  IFregisterDicomCodecs();
  TempDir dir;
  const int rows = 64, columns = 48, frames = 3;
  Layout l;
  l.rows = rows;
  l.columns = columns;
  l.frames = frames;
  const std::vector<uint8_t> native = smoothFrames(rows, columns, frames);
  const std::string source = writeFile(l, {}, {}, nativePixels(native));
  struct Case {
    const char *name, *tool;
  } cases[] = {
      {"jpeg_table.dcm", "dcmcjpeg +e1 +fs 1"},         // offset table
      {"jpeg_no_table.dcm", "dcmcjpeg +e1 +fs 1 -ot"},  // end-of-image markers
      {"rle_table.dcm", "dcmcrle +fs 1"},
      {"rle_no_table.dcm", "dcmcrle +fs 1 -ot"},  // segment headers
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / c.name;
    ASSERT_TRUE(run(std::string(c.tool) + " '" + source + "' '" + out + "'"));
    ASSERT_GT(fragmentCount(out), 2 * frames);
    expectFrames(out, native, frames);
  }
  unlink(source.c_str());

  // One frame cut into several fragments takes them all.
  const std::string ct = publicFile("CT_small.dcm");
  if (!exists(ct)) GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  const std::string single = dir / "ct_fragments.dcm";
  ASSERT_TRUE(run("dcmcjpeg +e1 +fs 4 '" + ct + "' '" + single + "'"));
  ASSERT_GE(fragmentCount(single), 4);
  Dataset d = readDataset(ct);
  uint32_t size = 0;
  Malloced<uint8_t> pixels(static_cast<uint8_t *>(
      DCODfetchFrame(DCODvalueAt(DCODfindElement(d.get(), nullptr, DCM_PixelData, 0), 0), &size)));
  ASSERT_NE(pixels, nullptr);
  // CT_small stores 16 bits: the reader's frame equals the stored samples.
  expectFrames(single, std::vector<uint8_t>(pixels.get(), pixels.get() + size), 1);
}

// A header whose samples per pixel lies outside 1 to 4 describes a frame
// larger than the codec makes: the frame is refused, never read past.
TEST(IFfragments, HeaderThatIsNotTheCodecsFrameIsRefused) {
  if (!haveTools({"dcmcjpeg", "dcmodify"}))
    GTEST_SKIP() << "dcmcjpeg and dcmodify (Debian package dcmtk) are missing";
  const std::string dose = publicFile("rtdose_rle_1frame.dcm"), ct = publicFile("CT_small.dcm");
  if (!exists(dose) || !exists(ct))
    GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  IFregisterDicomCodecs();
  TempDir dir;
  const std::string ls = dir / "ct_ls.dcm", doseCopy = dir / "dose.dcm";
  ASSERT_TRUE(run("dcmcjpeg +e1 '" + ct + "' '" + ls + "'"));
  ASSERT_TRUE(run("cp '" + dose + "' '" + doseCopy + "'"));
  for (const std::string &file : {ls, doseCopy}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(run("dcmodify -nb -i '(0028,0002)=5' '" + file + "'"));
    Dataset d = readDataset(file);
    DCelement *px = DCODfindElement(d.get(), nullptr, DCM_PixelData, 0);
    ASSERT_NE(px, nullptr);
    uint32_t size = 0;
    EXPECT_EQ(DCODfetchFrame(DCODvalueAt(px, 0), &size), nullptr);
    EXPECT_EQ(size, 0u);
    // Decoding to a native syntax reports the frame that cannot be delivered.
    ASSERT_EQ(DCODset(d.get(), DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.1", 0), 1);
    ASSERT_EQ(DCODpreparePixelData(d.get(), 0, 0), 1);
    const std::string out = file + ".native";
    BAstream *s = BAstreamOpen(out.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    DCODsetStream(d.get(), s);
    s->close(s);
    EXPECT_EQ(DCODwriteStream(d.get()), DCOD_NOFRAME);
    DCODsetStream(d.get(), nullptr);
  }
  // The image reader refuses the samples per pixel with its value kept for
  // the message, never guessing another layout.
  Opened modified(ls, false);
  ASSERT_TRUE(modified.record && modified.record->objectType == DB_Image);
  EXPECT_EQ(modified.image()->samplesPerPixel, 5);
  EXPECT_EQ(IFcheckImageLayout(modified.image()).fault, IF_LAYOUT_SAMPLES);
  EXPECT_EQ(modified.info, nullptr);
  EXPECT_EQ(modified.initStatus, IF_ERR_LAYOUT);
}

// Flat stretches (decoded as runs of differences of 0, cut at row ends, of
// every length up to past a look-up's worth) between noise of every size of
// difference (entropy-coded bytes 0xFF, stuffed), 8 and 16 bits, odd width:
// exact through both paths.
TEST(IFfragments, LosslessRunsAndStuffedBytesAreExact) {
  if (!haveTools({"dcmcjpeg"})) GTEST_SKIP() << "dcmcjpeg (Debian package dcmtk) is missing";
  IFregisterDicomCodecs();
  TempDir dir;
  const int rows = 48, columns = 67;
  for (const int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    Layout l;
    l.rows = rows;
    l.columns = columns;
    l.bitsAllocated = l.bitsStored = bits;
    l.highBit = bits - 1;
    const uint32_t top = (1u << bits) - 1;
    std::vector<uint8_t> native;
    uint32_t seed = 12345;
    uint32_t flat = 0, left = 0, stretch = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) {
        seed = seed * 1664525u + 1013904223u;
        uint32_t v;
        if (y < 8) {
          v = 5;  // whole flat rows: runs go on across row ends
        } else if (y < 24) {
          // Flat stretches of 1 to 17 samples.
          if (left == 0) {
            left = 1 + stretch++ % 17;
            flat = seed >> 20 & top;
          }
          --left;
          v = flat;
        } else if (y < 36) {
          v = (seed >> 8) & top;  // noise of the full range
        } else {
          v = x < 30 || x % 9 == 0 ? 7 : (seed >> 16) & top;  // flat, then noise
        }
        native.push_back(uint8_t(v));
        if (bits == 16) native.push_back(uint8_t(v >> 8));
      }
    const std::string source =
        writeFile(l, {}, {}, nativePixels(native, false, bits == 8 ? "OB" : "OW"));
    const std::string coded = dir / "coded.dcm";
    ASSERT_TRUE(run("dcmcjpeg +e1 '" + source + "' '" + coded + "'"));
    expectFrames(coded, native, 1);
    unlink(source.c_str());
  }
}

// Lossless JPEG of every kind decodes as DCMTK decodes it: the first-order
// predictor without point transform by the libraries' own decoder, the
// others by IJG; grey 16-bit and colour 8-bit.
TEST(IFfragments, LosslessStreamsDecodeAsDcmtk) {
  if (!haveTools({"dcmcjpeg", "dcmdjpeg"}))
    GTEST_SKIP() << "dcmcjpeg and dcmdjpeg (Debian package dcmtk) are missing";
  const std::string ct = publicFile("CT_small.dcm"), rgb = publicFile("SC_rgb_small_odd.dcm");
  if (!exists(ct) || !exists(rgb))
    GTEST_SKIP() << "public test files (python3-pydicom) are not installed";
  IFregisterDicomCodecs();
  TempDir dir;
  const char *const options[] = {"+e1",       "+el +sv 1",       "+el +sv 6",
                                 "+el +sv 7", "+el +sv 1 +pt 3", "+e1 +fs 1"};
  for (const std::string &source : {ct, rgb}) {
    for (const char *o : options) {
      SCOPED_TRACE(source + " " + o);
      const std::string coded = dir / "coded.dcm", decoded = dir / "decoded.dcm";
      ASSERT_TRUE(run(std::string("dcmcjpeg ") + o + " '" + source + "' '" + coded + "'"));
      ASSERT_TRUE(run("dcmdjpeg '" + coded + "' '" + decoded + "'"));
      Dataset theirs = readDataset(decoded);
      uint32_t size = 0;
      Malloced<uint8_t> want(static_cast<uint8_t *>(DCODfetchFrame(
          DCODvalueAt(DCODfindElement(theirs.get(), nullptr, DCM_PixelData, 0), 0), &size)));
      ASSERT_NE(want, nullptr);
      Dataset ours = readDataset(coded);
      uint32_t got = 0;
      Malloced<uint8_t> frame(static_cast<uint8_t *>(DCODfetchFrame(
          DCODvalueAt(DCODfindElement(ours.get(), nullptr, DCM_PixelData, 0), 0), &got)));
      ASSERT_NE(frame, nullptr);
      ASSERT_EQ(got, size);
      EXPECT_EQ(memcmp(frame.get(), want.get(), size), 0);
    }
  }
}

}  // namespace
