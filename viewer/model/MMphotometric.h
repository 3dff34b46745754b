// The photometric codes of the frames, shared by the model and the tiles.
#pragma once

#include <cstdint>

// Photometric codes of a frame (from its image's photometric
// interpretation); codes from PALETTE to LAST_COLOUR are colour.
enum : int32_t {
  MM_PHOTOMETRIC_OTHER = 0,  // none, or a text outside the list
  MM_PHOTOMETRIC_MONOCHROME1 = 1,
  MM_PHOTOMETRIC_MONOCHROME2 = 2,
  MM_PHOTOMETRIC_PALETTE = 3,
  MM_PHOTOMETRIC_RGB = 4,
  MM_PHOTOMETRIC_HSV = 5,
  MM_PHOTOMETRIC_ARGB = 6,
  MM_PHOTOMETRIC_CMYK = 7,
  MM_PHOTOMETRIC_YBR_FULL = 8,
  MM_PHOTOMETRIC_YBR_FULL_422 = 9,
  MM_PHOTOMETRIC_YBR_PARTIAL_422 = 10,
  MM_PHOTOMETRIC_LAST_COLOUR = MM_PHOTOMETRIC_YBR_PARTIAL_422
};
