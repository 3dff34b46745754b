// Shared by the render benchmark and its DCMTK counterpart: the test
// frame's values and the hook that registers the DCMTK steps.
#pragma once

#include <cstdint>

namespace renderbench {

// A CT-like frame element: -1024 .. 3071, noise-like so no branch or cache
// pattern flatters a kernel.
inline int16_t ctValue(int64_t i) {
  return int16_t(int32_t((uint32_t(i) * 2654435761u) >> 20) - 1024);
}

// The 8-bit table of the benchmark maps ct + 1024 linearly onto 0 .. 255:
// a window of this centre and width in DCMTK's terms.
constexpr double kWindowCentre = 1024.0;
constexpr double kWindowWidth = 4096.0;

// Registers DCMTK's window/level of the 512 x 512 frame and its
// interpolated scaling to 1024 x 1024 plus window/level; each run stores
// its seconds per iteration in *windowLevel and *scaled.
void registerDcmtk(double* windowLevel, double* scaled);
// The scaling turned by 90 degrees before window/level.
void registerDcmtkTurned(double* turned);

}  // namespace renderbench
