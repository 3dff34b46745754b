// Shared by the resize tests: operands that are sub-rectangles of larger
// arrays, element access by (x, y), typed patterns and the stores of the
// resize kernels written out for the references.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gp_test_util.h"

namespace gpr {

using namespace gpt;

// A w x h view at (x0, y0) of a (w + padW) x (h + padH) array.
struct Framed {
  GParray* big = nullptr;
  GParray* view = nullptr;
  int x0 = 0, y0 = 0, w = 0, h = 0;
  Framed(int type, int w_, int h_, int x0_ = 2, int y0_ = 1, int padW = 3, int padH = 2)
      : x0(x0_), y0(y0_), w(w_), h(h_) {
    big = make(type, {w + padW, h + padH});
    view = gpt::view(big, x0, y0, w, h);
  }
  ~Framed() {
    delete view;
    delete big;
  }
  Framed(const Framed&) = delete;
  Framed& operator=(const Framed&) = delete;
  int64_t index(int x, int y) const { return int64_t(y0 + y) * big->dims[0] + x0 + x; }
  double at(int x, int y) const { return get(big, index(x, y)); }
  double im(int x, int y) const { return getIm(big, index(x, y)); }
  void set(int x, int y, double v, double imv = 0.0) { put(big, index(x, y), v, imv); }
  bool inside(int64_t i) const {
    const int64_t x = i % big->dims[0], y = i / big->dims[0];
    return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
  }
  // Every element of the large array outside the view still holds v.
  bool outsideIs(double v) const {
    for (int64_t i = 0; i < big->ElementCount(); ++i)
      if (!inside(i) && get(big, i) != v) return false;
    return true;
  }
  std::vector<double> values() const {
    std::vector<double> v;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) v.push_back(at(x, y));
    return v;
  }
};

// A deterministic pattern in the range of each type, with steep edges.
inline double pattern(int type, int x, int y) {
  const int v = (x * 37 + y * 91 + 13 + (x * y) % 7) % 256;
  switch (type) {
    case GP_C: return v;
    case GP_c: return v - 128;
    case GP_S: return v * 257;
    case GP_s: return (v - 128) * 256;
    case GP_L: case GP_I: return double(v) * 16777216.0 + 12345;
    case GP_l: case GP_i: return double(v - 128) * 16777216.0 + 12345;
    case GP_f: return (v - 100) * 1.25;
    default: return (v - 100) * 1.25 + 0.001 * x;
  }
}

inline void fillPattern(Framed& f, int type) {
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) f.set(x, y, pattern(type, x, y), 0.5 * y - x);
}

inline void fillAll(GParray* a, double v) {
  for (int64_t i = 0; i < a->ElementCount(); ++i) put(a, i, v);
}

inline bool isUnsigned(int t) { return t == GP_C || t == GP_S || t == GP_L || t == GP_I; }

// Low bits of an integer as the element type keeps them, read back.
inline double wrapTo(int type, int64_t v) {
  switch (type) {
    case GP_C: return uint8_t(uint64_t(v));
    case GP_c: return int8_t(uint8_t(uint64_t(v)));
    case GP_S: return uint16_t(uint64_t(v));
    case GP_s: return int16_t(uint16_t(uint64_t(v)));
    case GP_L: case GP_I: return uint32_t(uint64_t(v));
    case GP_l: case GP_i: return int32_t(uint32_t(uint64_t(v)));
    default: return double(v);
  }
}

// Truncation toward zero through 64 bits (inputs in range in these tests).
inline int64_t trunc64(double v) { return int64_t(v); }

// The store of the floating bilinear resizers.
inline double storePlain(int type, double v) {
  if (type == GP_f) return double(float(v));
  if (type == GP_d || type == GP_x) return v;
  return wrapTo(type, trunc64(v));
}

// The store of the cubic and spline resizers: saturated at the limits.
inline double storeSaturated(int type, double v) {
  double lo, hi;
  switch (type) {
    case GP_C: lo = 0; hi = 255; break;
    case GP_c: lo = -128; hi = 127; break;
    case GP_S: lo = 0; hi = 65535; break;
    case GP_s: lo = -32768; hi = 32767; break;
    case GP_L: case GP_I: lo = 0; hi = 4294967295.0; break;
    case GP_l: case GP_i: lo = -2147483648.0; hi = 2147483647.0; break;
    default: return storePlain(type, v);
  }
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return double(trunc64(v));
}

inline int status(GParray* dst, GPdataNode* root) { return evalInto(dst, root); }

}  // namespace gpr
