#pragma once

#include <cstdint>

// Where a W x H picture goes on a printer page: fitted into the printable
// area (HORZRES, VERTRES less 20 device units each side), centred, keeping
// its shape in the device's pixels per inch. 64-bit arithmetic with a
// 128-bit fit test; false for an empty picture, no printable area or a
// resolution below 1.
struct MMprintMapping {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

constexpr int32_t kMMprintMargin = 20;

bool MMmapPrintPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t horzRes,
                       int32_t vertRes, int32_t logPixelsX, int32_t logPixelsY,
                       MMprintMapping *out);
