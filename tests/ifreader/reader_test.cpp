#include <gtest/gtest.h>

#include <thread>

#include "imagefile/IFoverlay.h"
#include "ifreader_util.h"

using namespace iftest;

namespace {

// Every frame of real files matches the independent reader.
TEST(IFreaderOracle, RealFilesDecodeToSamePixels) {
  const std::vector<std::string> files = {
      publicFile("CT_small.dcm"),
      publicFile("MR_small.dcm"),
      publicFile("MR_small_bigendian.dcm"),
      publicFile("MR_small_RLE.dcm"),
      publicFile("MR_small_padded.dcm"),

      publicFile("SC_rgb_rle.dcm"),
      publicFile("SC_rgb_rle_2frame.dcm"),
      publicFile("SC_rgb_rle_16bit.dcm"),
      publicFile("SC_rgb_jpeg_dcmtk.dcm"),
      publicFile("SC_rgb_small_odd.dcm"),
      publicFile("SC_ybr_full_422_uncompressed.dcm"),
      publicFile("SC_rgb_dcmtk_+eb+cy+np.dcm"),
      publicFile("SC_rgb_rle_32bit.dcm"),
      publicFile("JPGExtended.dcm"),
      publicFile("SC_rgb_jpeg_gdcm.dcm"),
      publicFile("SC_rgb_small_odd_jpeg.dcm"),
      publicFile("SC_jpeg_no_color_transform.dcm"),
      fixture("imagefile", "jpeg8_grey_2frames.dcm"),
      fixture("imagefile", "jpeg12_grey.dcm"),
      fixture("imagefile", "ls16_grey.dcm"),
      fixture("imagefile", "rle16_grey_2frames.dcm"),
      fixture("imagefile", "rle8_rgb.dcm"),
      fixture("imagefile", "jpeg8_rgb.dcm"),
  };
  std::vector<std::string> present;
  for (const std::string &path : files)
    if (exists(path)) present.push_back(path);
  std::vector<OracleImage> oracles = oracle(present);
  int compared = 0;
  for (size_t k = 0; k < present.size(); ++k) {
    const std::string &path = present[k];
    const OracleImage &o = oracles[k];
    SCOPED_TRACE(path);
    if (!o.ok) continue;
    Opened f(path, false);
    ASSERT_TRUE(f.record && f.record->objectType == DB_Image);
    if (o.samples == 3 && o.bitsAllocated != 8) {
      // Colour above 8 bits has no result element type.
      EXPECT_EQ(f.info, nullptr);
      ++compared;
      continue;
    }
    ASSERT_NE(f.info, nullptr);
    if (o.samples == 1 && o.bitsAllocated > 16) {
      // Nothing narrows 32-bit grey samples: refused, the frame zeroed.
      std::vector<uint8_t> buf = f.buffer();
      EXPECT_EQ(IFreadMultiFrames(f.info, 1, buf.data()), IF_ERR_READ);
      EXPECT_EQ(buf[0], 0);
      ++compared;
      continue;
    }
    for (int n = 1; n <= o.frames; ++n) {
      SCOPED_TRACE(n);
      std::vector<uint8_t> buf = f.buffer();
      ASSERT_EQ(IFreadMultiFrames(f.info, n, buf.data()), 0);
      std::vector<uint8_t> want = expectedFrame(o, n);
      // YBR by the formula: within 1 of the raw values; all else exact.
      int tolerance = o.photometric == "YBR_FULL_422" ? 1 : 0;
      int worst = 0;
      for (size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::abs((int)buf[i] - (int)want[i]));
      ASSERT_LE(worst, tolerance);
    }
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "independent reader or public files absent";
  EXPECT_EQ(compared, (int)present.size())
      << "every file present is read by the independent reader";
}

}  // namespace
