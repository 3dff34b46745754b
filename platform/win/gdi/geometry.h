// Value types of the drawing core. Device coordinates are 64-bit so that any
// 32-bit logical coordinate, moved by any origin or transform, stays exact
// until it is clipped; rectangles are half-open (right and bottom excluded).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gdi {

// Rounded divisions of exact 128-bit products by a positive divisor.
inline int64_t floorDiv(__int128 n, __int128 d) {
  __int128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return static_cast<int64_t>(q);
}
inline int64_t ceilDiv(__int128 n, __int128 d) { return -floorDiv(-n, d); }

struct IntPoint {
  int64_t x = 0;
  int64_t y = 0;
  friend bool operator==(const IntPoint &, const IntPoint &) = default;
};

struct IntRect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;

  bool empty() const { return left >= right || top >= bottom; }
  int64_t width() const { return right - left; }
  int64_t height() const { return bottom - top; }
  bool contains(int64_t x, int64_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  IntRect intersected(const IntRect &o) const {
    IntRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
              std::min(bottom, o.bottom)};
    if (r.empty()) return IntRect{};
    return r;
  }
  IntRect normalized() const {
    return IntRect{std::min(left, right), std::min(top, bottom), std::max(left, right),
                   std::max(top, bottom)};
  }
  IntRect translated(int64_t dx, int64_t dy) const {
    return IntRect{left + dx, top + dy, right + dx, bottom + dy};
  }
  friend bool operator==(const IntRect &, const IntRect &) = default;
};

// Affine map from logical to device coordinates: device = (m11 x + m21 y + dx,
// m12 x + m22 y + dy), rounded to the nearest integer (halves upwards).
struct Transform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

  bool isTranslation() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1; }
  // True for right-angle rotations and mirrors (with any scale): axis-aligned
  // rectangles stay axis-aligned.
  bool keepsAxes() const { return (m12 == 0 && m21 == 0) || (m11 == 0 && m22 == 0); }

  static int64_t round(double v) {
    constexpr double kLimit =
        1099511627776.0;  // 2^40: far outside any surface, products stay in 128 bits
    if (!(v > -kLimit)) return static_cast<int64_t>(-kLimit);
    if (v > kLimit) return static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(std::floor(v + 0.5));
  }
  IntPoint map(int64_t x, int64_t y) const {
    double fx = static_cast<double>(x), fy = static_cast<double>(y);
    return IntPoint{round(m11 * fx + m21 * fy + dx), round(m12 * fx + m22 * fy + dy)};
  }
  // A direction (no translation), for text baselines.
  void mapVector(double x, double y, double &ox, double &oy) const {
    ox = m11 * x + m21 * y;
    oy = m12 * x + m22 * y;
  }
  // Corners mapped and normalised; exact for transforms that keep the axes.
  IntRect mapRect(const IntRect &r) const {
    IntPoint a = map(r.left, r.top), b = map(r.right, r.bottom);
    return IntRect{a.x, a.y, b.x, b.y}.normalized();
  }
  bool invert(Transform &out) const {
    double det = m11 * m22 - m12 * m21;
    if (det == 0 || !std::isfinite(det)) return false;
    out.m11 = m22 / det;
    out.m12 = -m12 / det;
    out.m21 = -m21 / det;
    out.m22 = m11 / det;
    out.dx = -(dx * out.m11 + dy * out.m21);
    out.dy = -(dx * out.m12 + dy * out.m22);
    return true;
  }
  // this then next.
  Transform then(const Transform &n) const {
    Transform r;
    r.m11 = m11 * n.m11 + m12 * n.m21;
    r.m12 = m11 * n.m12 + m12 * n.m22;
    r.m21 = m21 * n.m11 + m22 * n.m21;
    r.m22 = m21 * n.m12 + m22 * n.m22;
    r.dx = dx * n.m11 + dy * n.m21 + n.dx;
    r.dy = dx * n.m12 + dy * n.m22 + n.dy;
    return r;
  }
};

}  // namespace gdi
