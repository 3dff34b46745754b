// The lossless libraries' own decoder of the common stream: process 14 with
// first-order prediction (selection value 1), no point transform, every
// component in one interleaved scan, no subsampling, restarts at row ends.
// Anything else is left to the IJG decoder. The samples are those IJG gives.
#pragma once

#include <cstdint>
#include <vector>

#include "base/BAstream.h"

namespace kvtls {

struct Image {
  int32_t width = 0, height = 0, components = 0, precision = 0;
  // width x components samples per row, rows top down.
  std::vector<uint16_t> *samples = nullptr;
};

// Decodes the stream from where it stands. True with the image filled; false
// when the stream is of another kind or cannot be decoded here: the stream
// is then back where it stood. maxPrecision: the library's sample bits.
bool decode(BAstream *stream, int32_t maxPrecision, Image *out);
// Gives back the samples' memory when it is large.
void release(std::vector<uint16_t> *samples);

}  // namespace kvtls
