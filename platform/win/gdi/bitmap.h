// Pixel storage of the drawing core: one picture in one of the device-
// independent formats (1, 4, 8, 16, 24 or 32 bits a pixel, rows padded to
// four bytes, stored top-down or bottom-up). Colours inside the core are
// 0x00RRGGBB ("Rgb"); a pixel value is what the memory holds (an index for
// the indexed formats, packed fields for 16 and 32 bits).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/win/gdi/geometry.h"

namespace gdi {

using Rgb = uint32_t;  // 0x00RRGGBB

constexpr Rgb makeRgb(int r, int g, int b) {
  return (static_cast<Rgb>(r & 0xFF) << 16) | (static_cast<Rgb>(g & 0xFF) << 8) |
         static_cast<Rgb>(b & 0xFF);
}
constexpr int rgbRed(Rgb c) { return (c >> 16) & 0xFF; }
constexpr int rgbGreen(Rgb c) { return (c >> 8) & 0xFF; }
constexpr int rgbBlue(Rgb c) { return c & 0xFF; }

// Bytes of one row of a picture width pixels wide, padded to four bytes; 0
// when that does not fit in 31 bits.
int64_t paddedRowBytes(int64_t width, int bpp);

class Bitmap {
 public:
  // A zeroed picture owning its memory; null for an unsupported depth, a
  // size outside 1..2^30 per side, or when the memory cannot be had.
  static std::shared_ptr<Bitmap> create(int width, int height, int bpp, bool bottomUp = false);
  // A picture over memory owned by someone else (packed DIBs handed to a
  // blit); the memory must hold height padded rows and outlive the object.
  static std::shared_ptr<Bitmap> wrap(uint8_t *bits, int width, int height, int bpp, bool bottomUp);

  // A copy owning its memory (colour table, masks and kind included); null
  // when the memory cannot be had.
  std::shared_ptr<Bitmap> copy() const;

  // Gives a top-down picture of whole bytes a pixel that owns its memory a new size in that same
  // memory, when the new size needs no more of it and not much less (a
  // window's surface resized by a few pixels: no fresh pages to fault in).
  // Pixels where the two sizes overlap stay, the rest is zero: the same
  // picture as a fresh one with the overlap copied in. False, and nothing
  // changed, otherwise.
  bool reshape(int width, int height);

  ~Bitmap();
  Bitmap(const Bitmap &) = delete;
  Bitmap &operator=(const Bitmap &) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int bpp() const { return bpp_; }
  int stride() const { return stride_; }
  bool bottomUp() const { return bottomUp_; }
  uint8_t *bits() const { return bits_; }
  size_t byteSize() const { return static_cast<size_t>(stride_) * static_cast<size_t>(height_); }
  IntRect bounds() const { return IntRect{0, 0, width_, height_}; }
  // Row y of the picture, counted from the top.
  uint8_t *row(int y) const {
    return bits_ + static_cast<ptrdiff_t>(bottomUp_ ? height_ - 1 - y : y) * stride_;
  }

  // Colour table of the indexed formats (1 << bpp entries at most).
  const std::vector<Rgb> &colors() const { return colors_; }
  void setColors(const Rgb *table, size_t count);
  void setColor(size_t index, Rgb c);
  // Channel masks of the 16- and 32-bit formats (red, green, blue).
  void setMasks(uint32_t red, uint32_t green, uint32_t blue);
  const uint32_t *masks() const { return masks_; }
  bool standardMasks() const;
  // A one-bit device bitmap: blits to and from it use the text and background
  // colours of the device contexts instead of its colour table.
  bool monochrome() const { return monochrome_; }
  void setMonochrome(bool on) { monochrome_ = on; }

  uint32_t valueMask() const { return valueMask_; }
  uint32_t get(int x, int y) const;
  void set(int x, int y, uint32_t value);
  // Pixel value nearest to a colour (the first of equally near table entries).
  uint32_t encode(Rgb c) const;
  Rgb decode(uint32_t value) const;
  Rgb getRgb(int x, int y) const { return decode(get(x, y)); }

  // Sets pixels x0..x1-1 of row y (inside the picture) to one value.
  void fillSpan(int y, int x0, int x1, uint32_t value);

 private:
  Bitmap() = default;
  bool init(int width, int height, int bpp, bool bottomUp);

  int width_ = 0, height_ = 0, bpp_ = 0, stride_ = 0;
  bool bottomUp_ = false;
  bool owned_ = false;
  bool monochrome_ = false;
  size_t capacity_ = 0;  // bytes of owned memory
  uint8_t *bits_ = nullptr;
  uint32_t valueMask_ = 0;
  std::vector<Rgb> colors_;
  uint32_t masks_[3] = {0, 0, 0};
  int shift_[3] = {0, 0, 0};
  int fieldBits_[3] = {0, 0, 0};
  mutable std::unordered_map<Rgb, uint32_t> nearest_;
};

using BitmapPtr = std::shared_ptr<Bitmap>;

}  // namespace gdi
