// Pixels of the composed screen, as 0xRRGGBB, for tests that look at what
// was painted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/display/display.h"
#include "platform/win/types.h"

namespace support {

// A pixel of a composed screen; 0xFFFFFFFF outside it (no colour is).
inline uint32_t pixelOf(const display::ScreenBuffer &s, int x, int y) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0xFFFFFFFF;
  return s.pixels[static_cast<size_t>(y) * s.width + x] & 0xFFFFFF;
}

// A pixel of the screen as it is composed now.
inline uint32_t screenPixel(int x, int y) {
  auto s = display::current().compose();
  return s ? pixelOf(*s, x, y) : 0xFFFFFFFF;
}

// A colour reference in the screen's 0xRRGGBB order.
inline uint32_t rgbOf(COLORREF c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace support
