// The lossless libraries' own decoder of the common stream (first-order
// prediction, no point transform), on streams of our lossless compressor,
// which writes that kind: it must take them itself and give the samples
// exactly, and leave a stream it cannot finish where it stood.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/BAstream.h"
#include "fixtures.h"
#include "imagefile/CodecImage.h"
#include "imagefile/codeclibs/KVTlosslessFast.h"

namespace {

// Flat stretches of every length from 1 to past a look-up's worth (runs of
// differences of 0, also across row ends) between noise of every size of
// difference, which puts bytes 0xFF (stuffed) into the entropy-coded data.
std::vector<uint16_t> testImage(int width, int height, int bits) {
  const uint32_t top = (1u << bits) - 1;
  std::vector<uint16_t> px;
  uint32_t seed = 99, left = 0, stretch = 0, flat = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      uint32_t v;
      if (y < height / 4) {
        v = 3;
      } else if (y < height / 2) {
        if (left == 0) {
          left = 1 + stretch++ % 23;
          flat = (seed >> 20) & top;
        }
        --left;
        v = flat;
      } else if (y < 3 * height / 4) {
        v = (seed >> 8) & top;
      } else {
        v = x < width / 2 ? 9 : (seed >> 12) & top;
      }
      px.push_back(uint16_t(v));
    }
  return px;
}

// The image compressed by our lossless codec into the file at path.
bool compress(const std::string &path, const std::vector<uint16_t> &px, int width, int height,
              int bits) {
  std::vector<uint8_t> bytes;
  for (uint16_t v : px) {
    bytes.push_back(uint8_t(v));
    if (bits > 8) bytes.push_back(uint8_t(v >> 8));
  }
  return compressTo(path, "ls", width, height, 1, bits > 8 ? 16 : 8, bits, 2, bytes, 0) == CODEC_OK;
}

bool hasStuffedByte(const std::vector<uint8_t> &b) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0x00) return true;
  return false;
}

TEST(IFlosslessFast, DecodesItsStreamsExactly) {
  const std::string path = "/tmp/qy_lossless_fast_" + std::to_string(getpid()) + ".jpg";
  const struct {
    int width, height, bits;
  } rows[] = {{67, 40, 8}, {67, 40, 16}, {256, 24, 12}, {1, 9, 16}, {13, 1, 8}};
  for (const auto &r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height) + " " +
                 std::to_string(r.bits) + " bits");
    const std::vector<uint16_t> px = testImage(r.width, r.height, r.bits);
    ASSERT_TRUE(compress(path, px, r.width, r.height, r.bits));
    const std::vector<uint8_t> coded = readFile(path);
    if (r.width * r.height > 1000) {
      EXPECT_TRUE(hasStuffedByte(coded));
    }
    BAstream *in = BAstreamOpen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::vector<uint16_t> samples;
    kvtls::Image image;
    image.samples = &samples;
    ASSERT_TRUE(kvtls::decode(in, r.bits > 8 ? 16 : 8, &image));
    in->close(in);
    EXPECT_EQ(image.width, r.width);
    EXPECT_EQ(image.height, r.height);
    EXPECT_EQ(image.components, 1);
    EXPECT_EQ(image.precision, r.bits > 8 ? 16 : 8);  // the libraries' sample bits
    samples.resize(px.size());
    EXPECT_TRUE(samples == px);

    // Cut short anywhere in the scan: refused, the stream back where it stood.
    for (const size_t keep : {coded.size() / 3, coded.size() / 2, coded.size() - 3}) {
      SCOPED_TRACE(keep);
      std::vector<uint8_t> cut(coded.begin(), coded.begin() + long(keep));
      cut.insert(cut.begin(), {'x', 'y'});
      ASSERT_TRUE(writeFile(path, cut));
      BAstream *s = BAstreamOpen(path.c_str(), "rb");
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(s->seek(s, 2, 0), 0);
      std::vector<uint16_t> none;
      kvtls::Image partial;
      partial.samples = &none;
      EXPECT_FALSE(kvtls::decode(s, 16, &partial));
      EXPECT_EQ(s->tell(s), 2);
      s->close(s);
    }
  }
  unlink(path.c_str());
}

}  // namespace
