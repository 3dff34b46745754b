// Packed DIBs made by hand for the image-file and print tests, with the
// top-down RGB bytes an independent reader must see, and that reader
// (Pillow) over a set of files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace imagefiles {

struct TestDib {
  std::vector<uint8_t> packed;
  std::vector<uint8_t> rgb;  // top-down red, green, blue
  int32_t width = 0;
  int32_t height = 0;  // rows
};

// An image of width x |height| at 8 (grey-ramp palette with `colors`
// entries, 0: 256), 24 or 32 bits; negative height: rows top-down. 32-bit
// with bit fields stores red, green, blue in the low 30 bits (10 each) so
// that the masks matter. Pixels vary with x, y and `seed`.
TestDib makeDib(int32_t bits, int32_t width, int32_t height, bool bitFields = false,
                uint32_t colors = 0, int seed = 0);

// HGLOBAL copy of bytes (the caller frees it).
HGLOBAL toGlobal(const std::vector<uint8_t> &bytes);

// Whether /usr/bin/python3 with Pillow is here.
bool havePillow();
// Path -> "width height rgbhex" as Pillow reads each file.
std::map<std::string, std::string> pillowRead(const std::vector<std::string> &paths);
// "width height rgbhex" of the expected picture.
std::string expectedLine(const TestDib &dib);
// Mean absolute difference of two hex byte strings of equal length (-1 when
// the lengths differ).
double meanHexError(const std::string &a, const std::string &b);

std::vector<uint8_t> readFile(const std::string &path);
void writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);

}  // namespace imagefiles
