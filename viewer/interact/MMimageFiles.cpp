/*
 * Reads a packed bitmap into a checked, borrowed description of its pixels and writes that as BMP,
 * PNG or JPEG. Parsing bounds the header, colour table, masks and rows against the block size, and
 * the writers rely on those bounds without repeating them. Pixels that need converting go through
 * one routine that hides the palette and mask differences. Each writer builds the complete file in
 * memory before replacing the target, so an encoding failure never touches the disk.
 */
#include "viewer/interact/MMimageFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/BAfileUtil.h"
#include "base/BAstream.h"
#include "imagefile/CodecJpeg.h"
#include "platform/win/display/png.h"
#include "platform/win/kernel/globalmem.h"

namespace {

constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kMaskBytes = 3 * 4;
constexpr size_t kColorBytes = 4;
constexpr uint32_t kTableEntries8 = 256;
constexpr uint32_t kRedMask = 0x00FF0000u, kGreenMask = 0x0000FF00u, kBlueMask = 0x000000FFu;
constexpr WORD kBmpMagic = 0x4D42;  // "BM"

uint32_t readU32(const uint8_t *p) {
  // Assembling the bytes one by one gives little-endian values at any alignment; widening before
  // the shift keeps the top byte out of the sign bit of an int.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t readU16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

void putU16(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void putU32(std::vector<uint8_t> &out, uint32_t v) {
  putU16(out, v & 0xFFFF);
  putU16(out, v >> 16);
}

// Bytes of one row of `width` pixels at `bits` per pixel, padded to 4.
uint64_t strideOf(int32_t width, int32_t bits) {
  // Five pixels at 24 bits are 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes, one of them
  // padding. The 64-bit arithmetic keeps large widths from overflowing.
  return ((uint64_t(width) * uint64_t(bits) + 31) / 32) * 4;
}

// One channel of a 32-bit pixel through its mask, scaled to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask) {
  // Counting the trailing zeros of 0 is undefined, so an absent channel must leave here.
  if (mask == 0) return 0;
  int shift = __builtin_ctz(mask);
  const uint32_t m = mask >> shift;
  const int width = 32 - __builtin_clz(m);
  const uint32_t v = (pixel & mask) >> shift;
  if (width >= 8) return uint8_t(v >> (width - 8));
  // Narrow channels are stretched so that their maximum becomes 255. With mask 0x7C00, shift is 10
  // and m is 31: a value of 16 gives 16 * 255 / 31 = 131, and 31 gives 255.
  return uint8_t(v * 255u / m);
}

// Blue, green, red of the pixel at column x of a row.
void pixelBgr(const MMdibPixels &dib, const uint8_t *row, int32_t x, uint8_t bgr[3]) {
  if (dib.bitCount == 8) {
    const uint8_t index = row[x];
    if (index < dib.colorCount) {
      std::memcpy(bgr, dib.colors + size_t(index) * kColorBytes, 3);
    } else {
      // An index beyond a short colour table becomes black instead of reading past the table.
      bgr[0] = bgr[1] = bgr[2] = 0;
    }
  } else if (dib.bitCount == 24) {
    std::memcpy(bgr, row + size_t(x) * 3, 3);
  } else {
    const uint32_t pixel = readU32(row + size_t(x) * 4);
    bgr[0] = channel(pixel, dib.masks[2]);
    bgr[1] = channel(pixel, dib.masks[1]);
    bgr[2] = channel(pixel, dib.masks[0]);
  }
}

// Writes the whole file; a failure leaves an old file of that name as it was.
bool writeWholeFile(const char *path, const uint8_t *bytes, size_t size) {
  return path && *path && BAreplaceFile(path, bytes, size) == 0;
}

}  // namespace

bool MMdibFromPacked(const void *block, size_t size, MMdibPixels *out) {
  if (!block || !out || size < kInfoHeaderBytes) return false;
  const uint8_t *p = static_cast<const uint8_t *>(block);
  const uint32_t headerSize = readU32(p);
  if (headerSize < kInfoHeaderBytes || headerSize > size) return false;
  // Filled locally and copied out only once every check has passed, so a false return leaves *out
  // unchanged.
  MMdibPixels d;
  const int32_t width = int32_t(readU32(p + 4));
  const int32_t height = int32_t(readU32(p + 8));
  d.bitCount = readU16(p + 14);
  const uint32_t compression = readU32(p + 16);
  d.xPelsPerMeter = LONG(readU32(p + 24));
  d.yPelsPerMeter = LONG(readU32(p + 28));
  uint32_t clrUsed = readU32(p + 32);
  // INT32_MIN has no positive counterpart, so negating it below would overflow.
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  d.width = width;
  d.topDown = height < 0;
  d.height = height < 0 ? -height : height;

  size_t offset = headerSize;
  if (d.bitCount == 8) {
    if (compression != BI_RGB || clrUsed > kTableEntries8) return false;
    // A count of 0 stands for the full table of 256 entries.
    d.colorCount = clrUsed ? clrUsed : kTableEntries8;
    // Each advance of offset is checked first, so offset never exceeds size and this unsigned
    // subtraction cannot wrap.
    if (size - offset < d.colorCount * kColorBytes) return false;
    d.colors = p + offset;
    offset += d.colorCount * kColorBytes;
  } else if (d.bitCount == 24 || d.bitCount == 32) {
    if (compression == BI_BITFIELDS && d.bitCount == 32) {
      // The masks follow a 40-byte header; larger headers hold them.
      const uint8_t *masks = p + kInfoHeaderBytes;
      if (headerSize == kInfoHeaderBytes) {
        if (size - offset < kMaskBytes) return false;
        offset += kMaskBytes;
      } else if (headerSize < kInfoHeaderBytes + kMaskBytes) {
        // A header of 41 to 51 bytes is too short to contain the masks that end at byte 52.
        return false;
      }
      for (int i = 0; i < 3; ++i) d.masks[i] = readU32(masks + 4 * i);
    } else if (compression == BI_RGB) {
      // Giving plain 32-bit pixels explicit masks lets pixelBgr treat both compressions alike.
      d.masks[0] = kRedMask;
      d.masks[1] = kGreenMask;
      d.masks[2] = kBlueMask;
    } else {
      return false;
    }
    // An optional colour table of a true-colour bitmap is skipped.
    if (clrUsed > kTableEntries8) return false;
    if (size - offset < clrUsed * kColorBytes) return false;
    offset += clrUsed * kColorBytes;
  } else {
    return false;
  }
  const uint64_t stride = strideOf(d.width, d.bitCount);
  // Dividing avoids forming stride times height. With 100 bytes left and 3 rows, up to 33 bytes a
  // row fit, so a stride of 36 is refused.
  if (stride > (size - offset) / uint64_t(d.height)) return false;
  d.stride = size_t(stride);
  d.bits = p + offset;
  *out = d;
  return true;
}

bool MMdibFromGlobal(HGLOBAL dib, MMdibPixels *out) {
  if (!dib) return false;
  const void *block = GlobalLock(dib);
  if (!block) return false;
  // Success leaves the block locked because *out points into it; only the failure path unlocks
  // here.
  if (MMdibFromPacked(block, GlobalSize(dib), out)) return true;
  GlobalUnlock(dib);
  return false;
}

void MMdibToRgb(const MMdibPixels &dib, uint8_t *rgb) {
  uint8_t bgr[3];
  for (int32_t y = 0; y < dib.height; ++y) {
    const uint8_t *row = dib.Row(y);
    for (int32_t x = 0; x < dib.width; ++x, rgb += 3) {
      pixelBgr(dib, row, x, bgr);
      rgb[0] = bgr[2];
      rgb[1] = bgr[1];
      rgb[2] = bgr[0];
    }
  }
}

bool MMwriteBmpFile(const char *path, const MMdibPixels &dib) {
  if (!dib.bits) return false;
  const bool paletted = dib.bitCount == 8;
  const int32_t outBits = dib.bitCount;
  const uint64_t stride = strideOf(dib.width, outBits);
  const uint64_t imageBytes = stride * uint64_t(dib.height);
  const uint64_t headerBytes = kInfoHeaderBytes + (paletted ? kTableEntries8 * kColorBytes : 0);
  const uint64_t fileBytes = kFileHeaderBytes + headerBytes + imageBytes;
  // The size fields of a BMP hold 32 bits, so a larger file cannot be described.
  if (fileBytes > UINT32_MAX) return false;

  std::vector<uint8_t> out;
  out.reserve(size_t(fileBytes));
  putU16(out, kBmpMagic);
  putU32(out, uint32_t(fileBytes));
  putU16(out, 0);
  putU16(out, 0);
  // Offset of the first row: 14 + 40 = 54 bytes, or 1078 with the 1024-byte colour table.
  putU32(out, uint32_t(kFileHeaderBytes + headerBytes));
  putU32(out, kInfoHeaderBytes);
  putU32(out, uint32_t(dib.width));
  putU32(out, uint32_t(dib.height));  // bottom-up
  putU16(out, 1);
  putU16(out, uint32_t(outBits));
  putU32(out, BI_RGB);
  putU32(out, uint32_t(imageBytes));
  putU32(out, uint32_t(dib.xPelsPerMeter));
  putU32(out, uint32_t(dib.yPelsPerMeter));
  putU32(out, paletted ? kTableEntries8 : 0);
  putU32(out, 0);
  if (paletted) {
    const size_t known = size_t(dib.colorCount) * kColorBytes;
    out.insert(out.end(), dib.colors, dib.colors + known);
    // The header announces 256 entries, so a shorter table is filled up with black: 16 colours
    // supply 64 bytes and 960 zeros follow.
    out.resize(out.size() + kTableEntries8 * kColorBytes - known, 0);
  }
  for (int32_t y = dib.height - 1; y >= 0; --y) {
    const uint8_t *row = dib.Row(y);
    const size_t start = out.size();
    // The BI_RGB header written above carries no masks, so 32-bit pixels are rearranged into blue,
    // green, red and a zero byte.
    if (dib.bitCount == 32) {
      uint8_t bgr[3];
      for (int32_t x = 0; x < dib.width; ++x) {
        pixelBgr(dib, row, x, bgr);
        out.insert(out.end(), bgr, bgr + 3);
        out.push_back(0);
      }
    } else {
      // Only the pixel bytes are copied; the resize below adds zeros as padding, so the source's
      // padding never reaches the file.
      out.insert(out.end(), row, row + size_t(dib.width) * size_t(dib.bitCount / 8));
    }
    out.resize(start + size_t(stride), 0);
  }
  return writeWholeFile(path, out.data(), out.size());
}

bool MMwritePngFile(const char *path, const MMdibPixels &dib) {
  if (!dib.bits) return false;
  const size_t stride = size_t(dib.width) * 4;
  std::vector<uint8_t> bgra;
  bgra.resize(stride * size_t(dib.height));
  uint8_t *q = bgra.data();
  for (int32_t y = 0; y < dib.height; ++y) {
    const uint8_t *row = dib.Row(y);
    // pixelBgr fills three of the four bytes, so the fourth keeps the zero from the resize.
    for (int32_t x = 0; x < dib.width; ++x, q += 4) pixelBgr(dib, row, x, q);
  }
  std::vector<uint8_t> png;
  if (!PngEncodeBgra(bgra.data(), dib.width, dib.height, stride, png)) return false;
  return writeWholeFile(path, png.data(), png.size());
}

bool MMwriteJpegFile(const char *path, const MMdibPixels &dib, int32_t quality) {
  if (!dib.bits || quality < kMMjpegQualityMin || quality > kMMjpegQualityMax) return false;
  std::vector<uint8_t> rgb(size_t(dib.width) * size_t(dib.height) * 3);
  MMdibToRgb(dib, rgb.data());
  char *buffer = nullptr;
  size_t size = 0;
  // Encoding into memory means that a failed compression leaves nothing to remove on disk.
  FILE *mem = open_memstream(&buffer, &size);
  BAstream *s = mem ? BAstreamFromFile(mem) : nullptr;
  const int32_t ok =
      s ? CodecJpegCompressExport(s, dib.width, dib.height, quality, 0, rgb.data()) : 0;
  if (s) {
    s->close(s);  // publishes buffer and size
  } else if (mem) {
    // Without a stream wrapper nothing else closes mem, so it is closed directly.
    std::fclose(mem);
  }
  const bool written = ok && buffer && writeWholeFile(path, (const uint8_t *)buffer, size);
  // The memory stream's buffer belongs to the caller even after closing; freeing null is harmless
  // when none was made.
  std::free(buffer);
  return written;
}

// Only JPEG looks at quality, so an out-of-range value does not stop the other two formats.
bool MMwriteImageFile(const char *path, const MMdibPixels &dib, int32_t format, int32_t quality) {
  switch (format) {
    case kMMfileBmp:
      return MMwriteBmpFile(path, dib);
    case kMMfilePng:
      return MMwritePngFile(path, dib);
    case kMMfileJpeg:
      return MMwriteJpegFile(path, dib, quality);
    default:
      return false;
  }
}
