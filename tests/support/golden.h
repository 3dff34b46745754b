// Whole pictures against committed golden PNGs. Set QY_REGENERATE_GOLDEN to
// write the pictures anew (on purpose only); on a difference the drawn
// picture is left in the temporary folder to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/display/png.h"

namespace testsupport {

// pixels: 32-bit (blue, green, red, unused), rows top-down, no padding.
inline void expectGolden(const uint32_t *pixels, int width, int height, const std::string &path,
                         const std::string &name) {
  const auto *bytes = reinterpret_cast<const uint8_t *>(pixels);
  const size_t stride = static_cast<size_t>(width) * 4;
  if (std::getenv("QY_REGENERATE_GOLDEN")) {
    ASSERT_TRUE(PngWriteBgra(path.c_str(), bytes, width, height, stride));
    GTEST_SKIP() << "wrote " << path;
  }
  std::vector<uint8_t> want;
  int w = 0, h = 0;
  ASSERT_TRUE(PngReadBgra(path.c_str(), want, w, h)) << path;
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  int differing = 0;
  for (int i = 0; i < w * h; ++i)
    if ((pixels[i] & 0xFFFFFF) != (static_cast<uint32_t>(want[4 * i]) | (want[4 * i + 1] << 8) |
                                   (static_cast<uint32_t>(want[4 * i + 2]) << 16)))
      ++differing;
  if (differing) {
    std::string drawn = testing::TempDir() + name;
    PngWriteBgra(drawn.c_str(), bytes, w, h, stride);
    ADD_FAILURE() << differing << " pixels differ from " << path << "; the drawing is in " << drawn;
  }
}

}  // namespace testsupport
