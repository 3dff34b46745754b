// Public resizing operations on objects: plain resize with any interpolation
// mode, the windowed nearest-neighbour resize, volumes by two passes over
// slices, and the slice extractor.
#pragma once

#include <cstdint>

class GParray;
struct GPdataNode;
struct GPobject;

// Interpolation modes of GPreSize, GPreSizeVolume, GPreSizeLut and GPcopy.
// Any value outside 1 .. 7 is nearest neighbour. GP_MODE_SHRINK_BLI added
// (any bit above the lowest five set) makes a resize that shrinks both axes
// take integer-weight bilinear; without it such a resize takes nearest
// neighbour, whatever the mode.
enum : int32_t {
  GP_MODE_NEAREST = 0,
  GP_MODE_BILINEAR = 1,      // 2 too
  GP_MODE_BILINEAR_INT = 3,  // bilinear with integer weights
  GP_MODE_CUBIC = 4,         // 5 too
  GP_MODE_SPLINE = 6,        // 7 too: cubic spline
  GP_MODE_SHRINK_BLI = 32
};

enum class GPresizer { nearest, bilinear, bilinearInt, cubic, spline };

// A mode as passed, decoded for one call: the working mode (the mode
// without GP_MODE_SHRINK_BLI, replaced when shrinking) and its resizer.
struct GPmodeChoice {
  int32_t mode;
  GPresizer resizer;
};
// shrinking: the source is larger than the destination along both axes.
GPmodeChoice GPdecodeMode(int mode, bool shrinking);

// The resize operator of a resizer over the whole of source (nearest
// neighbour: "reSizeNN"); null when out of memory.
GPdataNode* GPmakeResizeNode(GPresizer resizer, GParray* source);

int GPreSize(GPobject* source, GPobject* destination, GPobject* upperLeft,
             GPobject* lowerRight, GPobject* size, int mode);
int GPreSizeVolume(GPobject* source, GPobject* destination, int mode);
// Views of slices first..last (1-based; 0 and 0 for all) along a dimension
// (1-based) become the destination's frames.
int GPslices(GPobject* source, GPobject* destination, int dimension, int first, int last);
