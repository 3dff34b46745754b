#include <gtest/gtest.h>

#include "fixtures.h"
#include "imagefile/CodecJpeg.h"

// Every committed frame decodes to the pixels of DCMTK's decoders: lossless
// and RLE exactly, lossy JPEG too (same IDCT, same colour conversion).
TEST(IFjpeg, FixturesMatchIndependentDecoder) {
  auto cases = readManifest(fixtureDir());
  ASSERT_GE(cases.size(), 10u);
  for (const FrameCase &c : cases) {
    SCOPED_TRACE(c.frame);
    std::vector<uint8_t> pixels;
    CodecImageDescriptor r;
    ASSERT_EQ(decodeFrame(c, fixtureDir(), pixels, &r), CODEC_OK);
    EXPECT_EQ(maxDifference(c, pixels, readFile(fixtureDir() + "/" + c.ref)), 0);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.samplesPerPixel, c.samples);
    EXPECT_EQ(r.encoding, CODEC_ENCODING_PIXELS);
  }
}
