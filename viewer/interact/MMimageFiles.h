// Image files (BMP, PNG, JPEG) written from a device-independent bitmap:
// the print targets, the snapshot and the frames' export all write through
// these. A bitmap is first read into an MMdibPixels view, which checks that
// the block holds everything its header announces; the writers then only
// read within it.
//
// Files are written whole: a writer that fails removes what it created, so
// a failed page never leaves a half-written file behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/types.h"

// The file formats, numbered as the save dialog's filter offers them.
enum MMimageFileFormat : int32_t { kMMfileBmp = 1, kMMfilePng = 2, kMMfileJpeg = 3 };

// The JPEG quality range the writers accept.
constexpr int32_t kMMjpegQualityMin = 1;
constexpr int32_t kMMjpegQualityMax = 99;

// A checked view of a bitmap's pixels: 8-bit (through its colour table),
// 24-bit (blue, green, red) or 32-bit (three channel masks) rows padded to
// 4 bytes. Borrowed: the view lives no longer than the block it reads.
struct MMdibPixels {
  int32_t width = 0;
  int32_t height = 0;  // rows, always positive
  bool topDown = false;
  int32_t bitCount = 0;
  size_t stride = 0;
  const uint8_t *colors = nullptr;  // 8-bit: blue, green, red, unused per entry
  uint32_t colorCount = 0;
  uint32_t masks[3] = {0, 0, 0};  // 32-bit: red, green, blue
  const uint8_t *bits = nullptr;
  LONG xPelsPerMeter = 0;
  LONG yPelsPerMeter = 0;

  // The row shown at `row` (0 at the top).
  const uint8_t *Row(int32_t row) const {
    const int32_t stored = topDown ? row : height - 1 - row;
    return bits + static_cast<size_t>(stored) * stride;
  }
};

// A packed DIB (header, colour table or masks, rows) of `size` bytes.
// False for a header or depth the writers do not take, or a block shorter
// than what the header announces.
bool MMdibFromPacked(const void *block, size_t size, MMdibPixels *out);
// The same from a global-memory block (locked while `out` is used: the
// caller unlocks it with GlobalUnlock).
bool MMdibFromGlobal(HGLOBAL dib, MMdibPixels *out);

// Top-down 8-bit red, green, blue triples of every pixel (width x height x 3
// bytes into `rgb`).
void MMdibToRgb(const MMdibPixels &dib, uint8_t *rgb);

// BMP: a 14-byte file header, a 40-byte BI_RGB header (8-bit images with a
// 256-entry colour table), rows bottom-up.
bool MMwriteBmpFile(const char *path, const MMdibPixels &dib);
// PNG: 8-bit RGB.
bool MMwritePngFile(const char *path, const MMdibPixels &dib);
// JPEG at quality 1..99 (baseline, RGB).
bool MMwriteJpegFile(const char *path, const MMdibPixels &dib, int32_t quality);
// One of the three by format; false for another format.
bool MMwriteImageFile(const char *path, const MMdibPixels &dib, int32_t format, int32_t quality);
