// The parameter records that the resize operations hand to
// their windowed kernels: GPreSize's to "reSizeFrameNN", GPreSizeLut's to
// the "reSizeLutOffset" operators. Each record has one writer (its
// operation) and one reader (its kernels); the slot layout lives in
// GPresizeParams.cpp alone.
#pragma once

#include <cstdint>

class GParray;

// Elements of a record; GPreSize's leaves the last one unused.
constexpr int GP_PARAMS_SLOTS = 8;
constexpr int GP_FRAME_PARAMS_USED = 7;

// The window a windowed resize writes: a source rectangle (corner form) or
// a window of the source zoomed to fullW x fullH (size form).
struct GPresizeWindow {
  int32_t x = 0, y = 0;          // upper-left: first source column and row, or
                                 // the window's origin in the zoomed image
  int32_t x2 = 0, y2 = 0;        // corner form: last source column and row
  bool sized = false;            // the size form
  int32_t fullW = 0, fullH = 0;  // size form: the zoomed image
};

// GPreSizeLut's record.
struct GPlutResizeParams {
  int32_t offset = 0;  // added to every source value before the look-up
  GPresizeWindow window;
};

// The calling thread's record array ('l' vector of GP_PARAMS_SLOTS) holding
// the record; null when it cannot be made. It stays the thread's: valid
// until the thread's next call of either, never freed by the caller, no
// engine object. A graph takes it as a kept (not temporary) operand.
GParray *GPframeParams(const GPresizeWindow &window);
GParray *GPlutParams(const GPlutResizeParams &params);

// The records read back from the first GP_FRAME_PARAMS_USED or
// GP_PARAMS_SLOTS elements of a record's data (the caller checks that it
// holds them).
GPresizeWindow GPreadFrameParams(const int32_t *q);
GPlutResizeParams GPreadLutParams(const int32_t *q);
