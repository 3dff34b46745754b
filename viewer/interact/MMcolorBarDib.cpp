#include "viewer/interact/MMcolorBarDib.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t colourIndex(const uint8_t *lut, int lutLength, uint16_t value) {
  if (!lut || lutLength < 1) return static_cast<uint8_t>(value & 0xFF);
  return lut[std::min<int>(value, lutLength - 1)];
}

}  // namespace

int CMMcolorBarDib::Fill(const uint8_t *lut, int lutLength, const uint16_t *values, int count) {
  if (!m_bits || !m_header || GetBitsPerPixel() != 8 || !values || count < 1) return 0;
  const CSize size = GetSize();
  const size_t stride = (static_cast<size_t>(size.cx) + 3) & ~size_t(3);
  // Rows in memory order: in a bottom-up section row 0 is the bottom line, so
  // the first values of a vertical bar are at its foot.
  auto row = [&](int j) { return m_bits + stride * size_t(j); };
  if (m_orientation == 0) {
    const int n = std::min<int>(count, size.cx);
    for (int y = 0; y < size.cy; y++) {
      uint8_t *line = row(y);
      for (int j = 0; j < n; j++) line[j] = colourIndex(lut, lutLength, values[j]);
    }
    return n;
  }
  const int n = std::min<int>(count, size.cy);
  for (int j = 0; j < n; j++)
    std::memset(row(j), colourIndex(lut, lutLength, values[j]), size_t(size.cx));
  return n;
}
