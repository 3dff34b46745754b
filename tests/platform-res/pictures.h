// The fixture's pictures, pixel by pixel: the formulas that
// tests/platform-res/make_fixture.py drew them with.
#pragma once

#include "platform/win/types.h"

namespace pictures {

inline COLORREF palette16(int i) { return RGB(i * 16, 255 - i * 16, (i * 37) % 256); }
inline int index8(int x, int y) { return (x + 2 * y) % 16; }
inline COLORREF bitmap1(int x, int y) { return (x ^ y) & 1 ? RGB(255, 255, 0) : RGB(0, 0, 128); }
inline COLORREF bitmap8(int x, int y) { return palette16(index8(x, y)); }
inline COLORREF bitmap24(int x, int y) {
  return RGB(x * 20 % 256, y * 30 % 256, (x + y) * 7 % 256);
}
inline COLORREF bitmap32(int x, int y) { return RGB(x * 9 % 256, y * 11 % 256, 200); }
inline COLORREF toolbar(int x, int y) { return palette16((x / 16 * 5 + y / 5) % 16); }

// Icon pictures: 16 x 16 at 4 bits, 32 x 32 at 8 bits (both from the
// 16-colour palette with black first), 48 x 48 at 32 bits; the top-left
// corner transparent (mask set, colour black).
inline bool iconTransparent(int x, int y, int w) { return x + y < w / 4; }
inline COLORREF icon(int x, int y, int w) {
  if (w == 48) return RGB(x * 255 / (w - 1), y * 255 / (w - 1), 128);
  return palette16(1 + (x * 3 + y) % 15);
}
// The cursor: 32 x 32 at 1 bit, black and white checks, the same corner
// transparent, hot spot (5, 9).
inline COLORREF cursor(int x, int y) { return (x + y) & 1 ? RGB(255, 255, 255) : RGB(0, 0, 0); }
constexpr int kCursorHotX = 5, kCursorHotY = 9;

}  // namespace pictures
