/*
 * Lays out pictures in memory and converts between colours and the pixel values stored there.
 * Depth and size are checked before memory is allocated or borrowed, and only memory allocated
 * here is freed. Colours pass through a colour table up to 8 bits a pixel and through channel
 * masks above that. Changing the table empties the cache of nearest entries, and changing the
 * masks recomputes the shifts and field widths, so both must go through the setters. Pixel access
 * does not check coordinates; callers must stay inside the picture.
 */
#include "platform/win/gdi/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gdi {

namespace {

constexpr int64_t kMaxSide = int64_t(1) << 30;
constexpr int64_t kMaxBytes = int64_t(1) << 31;

bool supportedDepth(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

int lowestBit(uint32_t m) { return m ? __builtin_ctz(m) : 0; }
int bitCount(uint32_t m) { return __builtin_popcount(m); }

// The field of a channel from its 8-bit value, keeping the high bits.
uint32_t toField(int c, int bits) {
  if (bits <= 0) return 0;
  if (bits <= 8) return static_cast<uint32_t>(c) >> (8 - bits);
  // The byte goes to the top of the field and its high bits fill the rest: with 10 bits, 0xFF
  // gives 0x3FC | 0x03 = 0x3FF, so full intensity sets the whole field.
  return (static_cast<uint32_t>(c) << (bits - 8)) | (static_cast<uint32_t>(c) >> (16 - bits));
}
// The 8-bit value of a field, its high bits repeated into the low ones.
int fromField(uint32_t f, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return static_cast<int>(f >> (bits - 8)) & 0xFF;
  uint32_t v = f << (8 - bits);
  // With 5 bits, 0x10 shifts to 0x80 and one pass gives 0x80 | 0x04 = 0x84; 0x1F gives 0xF8 | 0x07
  // = 0xFF. Narrow fields need more passes, a one-bit field seven.
  for (int filled = bits; filled < 8; filled += bits) v |= v >> bits;
  return static_cast<int>(v & 0xFF);
}

}  // namespace

int64_t paddedRowBytes(int64_t width, int bpp) {
  if (width < 0 || bpp <= 0) return 0;
  // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
  // 16 bytes.
  int64_t r = (width * bpp + 31) / 32 * 4;
  return r > INT32_MAX ? 0 : r;
}

std::shared_ptr<Bitmap> Bitmap::create(int width, int height, int bpp, bool bottomUp) {
  std::shared_ptr<Bitmap> b(new (std::nothrow) Bitmap());
  if (!b || !b->init(width, height, bpp, bottomUp)) return nullptr;
  b->bits_ = static_cast<uint8_t *>(std::calloc(1, b->byteSize()));
  if (!b->bits_) return nullptr;
  b->owned_ = true;
  // Stays at the allocated size when reshape() shrinks the picture, so a later call can grow it
  // again in the same memory.
  b->capacity_ = b->byteSize();
  return b;
}

bool Bitmap::reshape(int width, int height) {
  // Below this share of the memory a fresh picture is cheaper to hold.
  constexpr size_t kLeastUseNum = 3, kLeastUseDen = 4;
  if (!owned_ || bottomUp_ || bpp_ % 8 != 0 || width < 1 || height < 1 || width > kMaxSide ||
      height > kMaxSide)
    return false;
  const int64_t stride = paddedRowBytes(width, bpp_);
  if (stride == 0) return false;
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  // With a capacity of 4000 bytes, new sizes from 3000 to 4000 bytes are taken.
  if (bytes > capacity_ || bytes * kLeastUseDen < capacity_ * kLeastUseNum) return false;
  const size_t oldStride = static_cast<size_t>(stride_), newStride = static_cast<size_t>(stride);
  const int rows = std::min(height, height_);
  const size_t keep = static_cast<size_t>(std::min(width, width_)) * static_cast<size_t>(bpp_ / 8);
  // Rows move towards the start when they get shorter and towards the end
  // when longer: each is moved before the one it would overwrite.
  auto moveRow = [&](int y) {
    uint8_t *to = bits_ + static_cast<size_t>(y) * newStride;
    // A row's old and new places can overlap, which memcpy does not allow.
    std::memmove(to, bits_ + static_cast<size_t>(y) * oldStride, keep);
    // Clears the added pixels and the row padding, where bytes of other old rows may still lie.
    std::memset(to + keep, 0, newStride - keep);
  };
  if (newStride <= oldStride) {
    for (int y = 0; y < rows; ++y) moveRow(y);
  } else {
    for (int y = rows - 1; y >= 0; --y) moveRow(y);
  }
  std::memset(bits_ + static_cast<size_t>(rows) * newStride, 0,
              static_cast<size_t>(height - rows) * newStride);
  width_ = width;
  height_ = height;
  stride_ = static_cast<int>(stride);
  return true;
}

std::shared_ptr<Bitmap> Bitmap::wrap(uint8_t *bits, int width, int height, int bpp, bool bottomUp) {
  if (!bits) return nullptr;
  std::shared_ptr<Bitmap> b(new (std::nothrow) Bitmap());
  if (!b || !b->init(width, height, bpp, bottomUp)) return nullptr;
  // owned_ stays false, so the destructor leaves this memory alone and reshape() refuses the
  // picture.
  b->bits_ = bits;
  return b;
}

std::shared_ptr<Bitmap> Bitmap::copy() const {
  std::shared_ptr<Bitmap> b = create(width_, height_, bpp_, bottomUp_);
  if (!b) return nullptr;
  std::memcpy(b->bits_, bits_, byteSize());
  b->colors_ = colors_;
  // Goes through the setter so that the shifts, field widths and value mask follow the masks.
  b->setMasks(masks_[0], masks_[1], masks_[2]);
  b->monochrome_ = monochrome_;
  return b;
}

Bitmap::~Bitmap() {
  if (owned_) std::free(bits_);
}

bool Bitmap::init(int width, int height, int bpp, bool bottomUp) {
  if (!supportedDepth(bpp) || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return false;
  int64_t stride = paddedRowBytes(width, bpp);
  if (stride == 0 || stride * height > kMaxBytes) return false;
  width_ = width;
  height_ = height;
  bpp_ = bpp;
  stride_ = static_cast<int>(stride);
  bottomUp_ = bottomUp;
  // Shifting a 32-bit value by 32 is undefined, so that depth is handled apart; setMasks() below
  // then narrows its mask to the channel bits.
  valueMask_ = bpp == 32 ? 0xFFFFFFFFu : (1u << (bpp == 24 ? 24 : bpp)) - 1u;
  if (bpp <= 8) colors_.assign(size_t(1) << bpp, 0);
  if (bpp == 16) setMasks(0x7C00, 0x03E0, 0x001F);
  if (bpp == 24 || bpp == 32) setMasks(0xFF0000, 0x00FF00, 0x0000FF);
  return true;
}

void Bitmap::setColors(const Rgb *table, size_t count) {
  if (bpp_ > 8) return;
  // Entries past count turn black. The cached matches are dropped because they may name entries
  // whose colours have just changed.
  for (size_t i = 0; i < colors_.size(); ++i) colors_[i] = i < count ? table[i] & 0xFFFFFF : 0;
  nearest_.clear();
}

void Bitmap::setColor(size_t index, Rgb c) {
  if (index >= colors_.size()) return;
  colors_[index] = c & 0xFFFFFF;
  nearest_.clear();
}

void Bitmap::setMasks(uint32_t red, uint32_t green, uint32_t blue) {
  masks_[0] = red;
  masks_[1] = green;
  masks_[2] = blue;
  for (int i = 0; i < 3; ++i) {
    shift_[i] = lowestBit(masks_[i]);
    fieldBits_[i] = bitCount(masks_[i]);
  }
  if (bpp_ == 32) valueMask_ = red | green | blue;
}

bool Bitmap::standardMasks() const {
  return masks_[0] == 0xFF0000 && masks_[1] == 0xFF00 && masks_[2] == 0xFF;
}

// Below 8 bits the leftmost pixel sits in the high bits: at 4 bits, x = 5 is the low half of byte
// 2; at 1 bit, x = 10 is bit 5 of byte 1.
uint32_t Bitmap::get(int x, int y) const {
  const uint8_t *r = row(y);
  switch (bpp_) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, r + 4 * x, 4);
      return v;
    }
    case 24:
      return r[3 * x] | (r[3 * x + 1] << 8) | (static_cast<uint32_t>(r[3 * x + 2]) << 16);
    case 16:
      return r[2 * x] | (r[2 * x + 1] << 8);
    case 8:
      return r[x];
    case 4:
      return (x & 1) ? r[x >> 1] & 0x0F : r[x >> 1] >> 4;
    default:
      return (r[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

void Bitmap::set(int x, int y, uint32_t v) {
  uint8_t *r = row(y);
  switch (bpp_) {
    case 32:
      std::memcpy(r + 4 * x, &v, 4);
      break;
    case 24:
      r[3 * x] = v & 0xFF;
      r[3 * x + 1] = (v >> 8) & 0xFF;
      r[3 * x + 2] = (v >> 16) & 0xFF;
      break;
    case 16:
      r[2 * x] = v & 0xFF;
      r[2 * x + 1] = (v >> 8) & 0xFF;
      break;
    case 8:
      r[x] = static_cast<uint8_t>(v);
      break;
    case 4: {
      uint8_t &b = r[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                  : static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
      break;
    }
    default: {
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      r[x >> 3] = (v & 1) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit);
    }
  }
}

uint32_t Bitmap::encode(Rgb c) const {
  c &= 0xFFFFFF;
  if (bpp_ <= 8) {
    // Each colour searches the table once, by squared RGB distance, and is then answered from the
    // cache until the table changes.
    auto it = nearest_.find(c);
    if (it != nearest_.end()) return it->second;
    uint32_t best = 0;
    int64_t bestDist = INT64_MAX;
    for (size_t i = 0; i < colors_.size(); ++i) {
      int64_t dr = rgbRed(c) - rgbRed(colors_[i]), dg = rgbGreen(c) - rgbGreen(colors_[i]),
              db = rgbBlue(c) - rgbBlue(colors_[i]);
      int64_t d = dr * dr + dg * dg + db * db;
      if (d < bestDist) {
        bestDist = d;
        best = static_cast<uint32_t>(i);
        if (d == 0) break;
      }
    }
    nearest_.emplace(c, best);
    return best;
  }
  if ((bpp_ == 24) || (bpp_ == 32 && standardMasks())) return c;
  // With masks 7C00, 03E0 and 001F, 0xFF8000 becomes 31 << 10 | 16 << 5 = 0x7E00; decode() returns
  // 0xFF8400, as the low green bits are lost.
  return (toField(rgbRed(c), fieldBits_[0]) << shift_[0]) |
         (toField(rgbGreen(c), fieldBits_[1]) << shift_[1]) |
         (toField(rgbBlue(c), fieldBits_[2]) << shift_[2]);
}

Rgb Bitmap::decode(uint32_t v) const {
  if (bpp_ <= 8) return v < colors_.size() ? colors_[v] : 0;
  if (bpp_ == 24 || (bpp_ == 32 && standardMasks())) return v & 0xFFFFFF;
  return makeRgb(fromField((v & masks_[0]) >> shift_[0], fieldBits_[0]),
                 fromField((v & masks_[1]) >> shift_[1], fieldBits_[1]),
                 fromField((v & masks_[2]) >> shift_[2], fieldBits_[2]));
}

void Bitmap::fillSpan(int y, int x0, int x1, uint32_t v) {
  // Also keeps a reversed span from turning into a huge size_t length in memset.
  if (x0 >= x1) return;
  uint8_t *r = row(y);
  switch (bpp_) {
    case 32: {
      uint32_t *p = reinterpret_cast<uint32_t *>(r) + x0;
      std::fill(p, p + (x1 - x0), v);
      return;
    }
    case 8:
      std::memset(r + x0, static_cast<int>(v & 0xFF), static_cast<size_t>(x1 - x0));
      return;
    default:
      for (int x = x0; x < x1; ++x) set(x, y, v);
  }
}

}  // namespace gdi
