// Files re-encoded by DCMTK and GDCM: syntaxes the reader does not decode are
// refused, never read as pixels; 8-bit data held as big-endian words is read
// as DCMTK reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ifreader_util.h"
#include "imagefile/IFdicomCodecs.h"

using namespace iftest;

namespace {

std::vector<uint8_t> noise(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> out(bytes);
  for (uint8_t &b : out) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return out;
}

// JPEG-LS and JPEG 2000 of a noise image, lossless and lossy, 8 and 16 bits:
// the compressed bytes are no image. Refused at IFInitIMAGEINFO, by name.
TEST(IFreencoded, SyntaxesNotDecodedAreRefused) {
  if (!haveTools({"dcmcjpls", "gdcmconv"}))
    GTEST_SKIP() << "dcmcjpls (dcmtk) or gdcmconv (libgdcm-tools) is missing";
  IFregisterDicomCodecs();
  TempDir dir;
  struct Case {
    const char *name, *tool, *syntax;
  } cases[] = {
      {"jls.dcm", "dcmcjpls", "1.2.840.10008.1.2.4.80"},
      {"jls_near.dcm", "dcmcjpls +en", "1.2.840.10008.1.2.4.81"},
      {"j2k.dcm", "gdcmconv --j2k", "1.2.840.10008.1.2.4.90"},
      {"j2k_lossy.dcm", "gdcmconv --j2k --lossy -q 50", "1.2.840.10008.1.2.4.91"},
  };
  for (int bits : {8, 16}) {
    Layout l;
    l.rows = l.columns = 64;
    l.bitsAllocated = l.bitsStored = bits;
    l.highBit = bits - 1;
    const std::string source = writeFile(
        l, {}, {}, nativePixels(noise(64 * 64 * bits / 8, 67), false, bits == 8 ? "OB" : "OW"));
    ASSERT_FALSE(source.empty());
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(bits));
      const std::string out = dir / c.name;
      ASSERT_TRUE(run(std::string(c.tool) + " '" + source + "' '" + out + "'"));
      Opened f(out, false);
      ASSERT_EQ(f.importResult, 0);
      ASSERT_NE(f.record, nullptr);
      EXPECT_STREQ(f.image()->importInfo->transferSyntax, c.syntax);
      EXPECT_EQ(f.info, nullptr);
      int32_t status = 0;
      EXPECT_EQ(IFInitIMAGEINFO(f.image(), out.c_str(), &status), nullptr);
      EXPECT_EQ(status, IF_ERR_SYNTAX);
    }
    unlink(source.c_str());
  }
}

// 8-bit frames of odd size held as OW in big endian (DCMTK's +ti then +tb):
// the words count from the value's first byte, so every other frame starts
// and ends inside a word. Grey and colour, each frame as written.
TEST(IFreencoded, BigEndianWordsOf8BitFrames) {
  if (!haveTools({"dcmconv", "dcmdump"})) GTEST_SKIP() << "dcmconv (dcmtk) is missing";
  TempDir dir;
  struct Case {
    const char *name;
    int samples, planar;
    const char *photometric;
  } cases[] = {
      {"grey", 1, 0, "MONOCHROME2"},
      {"rgb", 3, 0, "RGB"},
      {"rgb_planes", 3, 1, "RGB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Layout l;
    l.rows = 3;
    l.columns = 5;
    l.frames = 3;
    l.bitsAllocated = l.bitsStored = 8;
    l.highBit = 7;
    l.samples = c.samples;
    l.planar = c.planar;
    l.photometric = c.photometric;
    const size_t frameBytes = (size_t)l.rows * l.columns * l.samples;
    std::vector<uint8_t> frames = noise(frameBytes * l.frames, 4321);
    std::vector<uint8_t> value = frames;
    value.push_back(0);  // even length
    const std::string source = writeFile(l, {}, {}, nativePixels(value, false, "OB"));
    const std::string implicitVR = dir / "implicit.dcm",
                      big = dir / (std::string(c.name) + "_big.dcm");
    ASSERT_TRUE(run("dcmconv +ti '" + source + "' '" + implicitVR + "'"));
    ASSERT_TRUE(run("dcmconv +tb '" + implicitVR + "' '" + big + "'"));
    ASSERT_TRUE(run("dcmdump '" + big + "' | grep -q '(7fe0,0010) OW'")) << "DCMTK wrote OW";
    unlink(source.c_str());
    Opened f(big, false);
    ASSERT_NE(f.info, nullptr);
    EXPECT_EQ(f.info->bigEndian, 1);
    for (int n = 1; n <= l.frames; ++n) {
      SCOPED_TRACE(n);
      std::vector<uint8_t> buf = f.buffer();
      ASSERT_EQ(IFreadMultiFrames(f.info, n, buf.data()), 0);
      const uint8_t *want = frames.data() + (n - 1) * frameBytes;
      const size_t pixels = (size_t)l.rows * l.columns;
      for (size_t i = 0; i < pixels; ++i) {
        if (c.samples == 1) {
          ASSERT_EQ(buf[i], want[i]) << i;
          continue;
        }
        for (int s = 0; s < 3; ++s) {
          const uint8_t sample = c.planar ? want[s * pixels + i] : want[3 * i + s];
          ASSERT_EQ(buf[4 * i + 2 - s], sample) << i << " sample " << s;
        }
      }
    }
  }
}

}  // namespace
