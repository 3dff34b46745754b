/*
 * Keeps the records that carry an image into and out of a codec, gives file-like access to a
 * descriptor's stream or memory block, and converts pixels between palette, RGB, grey and DIB
 * layouts. A record starts at CodecImageInit, has its bytes attached by CodecImageSetStream or
 * CodecImageSetMemory, and ends at CodecImageFree, which frees attached blocks and closes attached
 * streams. A lender must therefore detach them first with CodecImageResetIo. Memory reads, writes
 * and seeks share memoryPosition, while the conversions start at the block's first byte.
 */
#include "imagefile/CodecImage.h"

#include <cstdlib>
#include <cstring>

#include "platform/win/kernel/globalmem.h"

namespace {

// -1 marks fields where 0 could be a real value, such as planarConfiguration 0 for interleaved.
// The zeroed rest gives CODEC_IO_NONE and null pointers, so a fresh descriptor can be freed.
void initDescriptor(CodecImageDescriptor *d) {
  std::memset(d, 0, sizeof *d);
  d->samplesPerPixel = -1;
  d->bitsAllocated = -1;
  d->bitsStored = -1;
  d->highBit = -1;
  d->planarConfiguration = -1;
}

// The block is freed whatever ioKind says, so one left over from before a switch to a stream goes
// too; it must come from malloc, calloc or realloc. The stream is closed only while the kind is
// CODEC_IO_STREAM.
void freeDescriptor(CodecImageDescriptor *d) {
  std::free(d->data);
  d->data = nullptr;
  if (d->ioKind == CODEC_IO_STREAM && d->stream) d->stream->close(d->stream);
  d->stream = nullptr;
}

// Bytes the block holds from its start, for bounds checks of conversions.
bool blockHolds(const CodecImageDescriptor *d, int64_t bytes) {
  return d->data && bytes >= 0 && (int64_t)d->memorySize >= bytes;
}

CodecImageDescriptor *pick(CodecImage *img, int32_t which) {
  if (!img) return nullptr;
  if (which == 0) return &img->source;
  if (which == 1) return &img->result;
  return nullptr;
}

}  // namespace

int32_t CodecImageInit(CodecImage *img) {
  if (!img) return CODEC_ERR_ARGUMENT;
  std::memset(img, 0, sizeof *img);
  initDescriptor(&img->source);
  initDescriptor(&img->result);
  return CODEC_OK;
}

// Needs a record that has been through CodecImageInit, since pointers are freed as they stand. The
// closing CodecImageInit nulls them, so a second call finds nothing to free.
int32_t CodecImageFree(CodecImage *img) {
  if (!img) return CODEC_ERR_ARGUMENT;
  freeDescriptor(&img->source);
  freeDescriptor(&img->result);
  std::free(img->red);
  std::free(img->green);
  std::free(img->blue);
  return CodecImageInit(img);
}

// Takes the description only: the target keeps its own block, stream, position and quality.
int32_t CodecImageCopyDescriptor(CodecImageDescriptor *target, const CodecImage *img) {
  if (!target || !img) return CODEC_ERR_ARGUMENT;
  const CodecImageDescriptor *s = &img->source;
  if (target == s) return CODEC_OK;
  target->width = s->width;
  target->height = s->height;
  target->byteOrder = s->byteOrder;
  target->samplesPerPixel = s->samplesPerPixel;
  target->bitsAllocated = s->bitsAllocated;
  target->bitsStored = s->bitsStored;
  target->highBit = s->highBit;
  target->pixelRepresentation = s->pixelRepresentation;
  target->encoding = s->encoding;
  target->photometric = s->photometric;
  target->planarConfiguration = s->planarConfiguration;
  target->plane = s->plane;
  return CODEC_OK;
}

// Rounds samples up to whole bytes: 512 x 512 pixels of 12 bits take 2 * 512 * 512 = 524288 bytes.
// An unset bitsAllocated gives 0, but an unset samplesPerPixel counts as 1.
int64_t CodecImageFrameSize(const CodecImage *img) {
  if (!img) return 0;
  const CodecImageDescriptor *s = &img->source;
  if (s->width <= 0 || s->height <= 0 || s->bitsAllocated <= 0) return 0;
  int64_t samples = s->samplesPerPixel < 1 ? 1 : s->samplesPerPixel;
  return (int64_t)((s->bitsAllocated + 7) / 8) * s->height * s->width * samples;
}

int32_t CodecImageSetStream(CodecImageDescriptor *d, BAstream *stream) {
  if (!d) return CODEC_ERR_ARGUMENT;
  d->ioKind = CODEC_IO_STREAM;
  d->stream = stream;
  d->memoryPosition = 0;
  return CODEC_OK;
}

// Replaces the previous block without freeing it. A null block also zeroes size and position, so
// the first CodecImageWrite allocates.
int32_t CodecImageSetMemory(CodecImageDescriptor *d, void *block, int32_t size, int32_t position) {
  if (!d || size < 0 || position < 0) return CODEC_ERR_ARGUMENT;
  d->ioKind = CODEC_IO_MEMORY;
  d->data = static_cast<uint8_t *>(block);
  d->memorySize = block ? size : 0;
  d->memoryPosition = block ? position : 0;
  d->fixedSize = block ? 1 : 0;
  return CODEC_OK;
}

// Shares pointers instead of duplicating bytes: both descriptors then refer to the same block or
// stream, and only one may still hold it when records are freed.
int32_t CodecImageCopyIo(CodecImageDescriptor *target, const CodecImageDescriptor *source) {
  if (!target || !source) return CODEC_ERR_ARGUMENT;
  target->ioKind = source->ioKind;
  if (source->ioKind == CODEC_IO_STREAM) {
    target->stream = source->stream;
  } else if (source->ioKind == CODEC_IO_MEMORY) {
    target->data = source->data;
    target->memorySize = source->memorySize;
    target->memoryPosition = source->memoryPosition;
    target->fixedSize = source->fixedSize;
  }
  return CODEC_OK;
}

// Detaches without freeing or closing. The kind becomes memory rather than none, so that a later
// CodecImageWrite can start a new block.
int32_t CodecImageResetIo(CodecImageDescriptor *d) {
  if (!d) return CODEC_ERR_ARGUMENT;
  d->ioKind = CODEC_IO_MEMORY;
  d->stream = nullptr;
  d->data = nullptr;
  d->memorySize = 0;
  d->memoryPosition = 0;
  d->fixedSize = 0;
  return CODEC_OK;
}

// Memory reads deliver whole items only: with 10 bytes left and items of 4, two items are copied
// and the position moves by 8.
size_t CodecImageRead(void *buffer, size_t itemSize, size_t count, CodecImageDescriptor *d) {
  if (!d || !buffer || itemSize == 0) return 0;
  if (d->ioKind == CODEC_IO_STREAM)
    return d->stream ? d->stream->read(buffer, itemSize, count, d->stream) : 0;
  if (d->ioKind != CODEC_IO_MEMORY || !d->data) return 0;
  int64_t remain = (int64_t)d->memorySize - d->memoryPosition;
  if (remain <= 0) return 0;
  size_t items = (size_t)remain / itemSize;
  if (items > count) items = count;
  std::memcpy(buffer, d->data + d->memoryPosition, items * itemSize);
  d->memoryPosition += (int32_t)(items * itemSize);
  return items;
}

// A memory write stores everything or nothing. In a growable block memorySize is the capacity, not
// the amount written: after 10 bytes into an empty one it is 2048, and memoryPosition, 10, tells
// where the data ends.
size_t CodecImageWrite(const void *buffer, size_t itemSize, size_t count, CodecImageDescriptor *d) {
  if (!d || !buffer || itemSize == 0 || count == 0) return 0;
  if (d->ioKind == CODEC_IO_STREAM)
    return d->stream ? d->stream->write(buffer, itemSize, count, d->stream) : 0;
  if (d->ioKind != CODEC_IO_MEMORY) return 0;
  if (count > (size_t)INT32_MAX / itemSize) return 0;
  int64_t bytes = (int64_t)(itemSize * count);
  int64_t end = (int64_t)d->memoryPosition + bytes;
  if (end > d->memorySize) {
    if (d->fixedSize) return 0;  // a lent block is never grown
    // Grows by at least 2048 bytes, which spares small writes a realloc each; 5000 bytes added to
    // a full 2048-byte block make 7048. The next line covers a position that lies beyond the
    // block's size.
    int64_t grown = (int64_t)d->memorySize + (bytes > 2048 ? bytes : 2048);
    if (grown < end) grown = end;
    if (grown > INT32_MAX) return 0;
    // A failed realloc leaves the old block valid, so data is replaced only after the null check.
    // After success, pointers taken from data earlier may be stale.
    void *p = std::realloc(d->data, (size_t)grown);
    if (!p) return 0;
    d->data = static_cast<uint8_t *>(p);
    d->memorySize = (int32_t)grown;
  }
  std::memcpy(d->data + d->memoryPosition, buffer, (size_t)bytes);
  d->memoryPosition = (int32_t)end;
  return count;
}

int64_t CodecImageTell(CodecImageDescriptor *d) {
  if (!d) return -1;
  if (d->ioKind == CODEC_IO_STREAM) return d->stream ? d->stream->tell(d->stream) : -1;
  return d->memoryPosition;
}

// Memory positions run from 0 to memorySize - 1, and a refused seek leaves the old one. Origin 2
// counts backwards from the last byte: in a block of 100, offset 0 gives 99 and offset 9 gives 90.
int32_t CodecImageSeek(CodecImageDescriptor *d, int64_t offset, int32_t origin) {
  if (!d) return -1;
  if (d->ioKind == CODEC_IO_STREAM)
    return d->stream ? d->stream->seek(d->stream, offset, origin) : -1;
  int64_t pos;
  switch (origin) {
    case 0:
      pos = offset;
      break;
    case 1:
      pos = (int64_t)d->memoryPosition + offset;
      break;
    case 2:
      pos = (int64_t)d->memorySize - offset - 1;
      break;
    default:
      return -1;
  }
  if (pos < 0 || pos >= d->memorySize) return -1;
  d->memoryPosition = (int32_t)pos;
  return 0;
}

void CodecSwap16(void *value) {
  uint8_t *p = static_cast<uint8_t *>(value);
  uint8_t t = p[0];
  p[0] = p[1];
  p[1] = t;
}

void CodecSwap32(void *value) {
  uint8_t *p = static_cast<uint8_t *>(value);
  uint8_t t = p[0];
  p[0] = p[3];
  p[3] = t;
  t = p[1];
  p[1] = p[2];
  p[2] = t;
}

// Works in place on 8-bit samples without shrinking the block, so the grey values of an RGB image
// fill its first third. Other photometric codes, and palette images without tables, keep their
// bytes and are only relabelled.
int32_t CodecImageToGrey(CodecImage *img, int32_t which) {
  CodecImageDescriptor *d = pick(img, which);
  if (!d) return CODEC_ERR_ARGUMENT;
  int64_t n = (int64_t)(d->width > 0 ? d->width : 0) * (d->height > 0 ? d->height : 0);
  if (d->photometric == 4) {
    if (!blockHolds(d, 3 * n)) return CODEC_ERR_ARGUMENT;
    uint8_t *p = d->data;
    for (int64_t i = 0; i < n; i++) {
      int r, g, b;
      // With n = 4, pixel 1 is read from bytes 1, 5 and 9 of planar data, but from bytes 3, 4 and
      // 5 of interleaved data.
      if (d->planarConfiguration > 0) {
        r = p[i];
        g = p[n + i];
        b = p[2 * n + i];
      } else {
        r = p[3 * i];
        g = p[3 * i + 1];
        b = p[3 * i + 2];
      }
      p[i] = (uint8_t)((r + g + b) / 3);  // i <= 3i: never overwrites unread samples
    }
  } else if (d->photometric == 3) {
    if (img->paletteEntries > 0 && img->red && img->green && img->blue) {
      if (!blockHolds(d, n)) return CODEC_ERR_ARGUMENT;
      // Indexes past the table read as black rather than past its end.
      uint16_t grey[256] = {0};
      int32_t entries = img->paletteEntries < 256 ? img->paletteEntries : 256;
      for (int32_t i = 0; i < entries; i++)
        grey[i] = (uint16_t)(((uint32_t)img->red[i] + img->green[i] + img->blue[i]) / 3);
      for (int64_t i = 0; i < n; i++) d->data[i] = (uint8_t)grey[d->data[i]];
      // The pixels are no longer indexes. Nulling the pointers keeps CodecImageFree from freeing
      // the tables again.
      std::free(img->red);
      std::free(img->green);
      std::free(img->blue);
      img->red = img->green = img->blue = nullptr;
    }
  }
  d->photometric = 2;
  d->samplesPerPixel = 1;
  d->planarConfiguration = 0;
  return CODEC_OK;
}

// Builds header, colour table and rows in one movable block whose handle belongs to the caller.
// headerSize receives the offset of the pixels, 40 + 4 * 256 = 1064 for grey and 40 for RGB, or 0
// on failure.
HGLOBAL CodecImageToDib(CodecImage *img, int32_t which, int32_t bottomUp, int32_t *headerSize) {
  if (headerSize) *headerSize = 0;
  CodecImageDescriptor *d = pick(img, which);
  if (!d || d->width <= 0 || d->height <= 0) return nullptr;
  const int64_t w = d->width, h = d->height;
  int32_t colors = 0;
  int32_t bpp = 8;
  UINT flags = GMEM_MOVEABLE | GMEM_ZEROINIT;
  if (d->photometric == 2) {
    if (!blockHolds(d, w * h)) return nullptr;
    colors = 256;
  } else if (d->photometric == 3) {
    if (!img->red || !img->green || !img->blue || img->paletteEntries <= 0 ||
        img->paletteEntries > 256)
      return nullptr;
    if (!blockHolds(d, w * h)) return nullptr;
    colors = img->paletteEntries;
  } else if (d->photometric == 4) {
    if (!blockHolds(d, 3 * w * h)) return nullptr;
    bpp = 24;
    flags |= GMEM_SHARE;
  } else {
    return nullptr;
  }
  // The bitmap is as wide as the image; only its rows are padded to whole
  // 32-bit words, the stride every DIB reader derives from the width.
  const int64_t stride = (w * bpp + 31) / 32 * 4;
  // Five RGB pixels take 15 bytes and a stride of (120 + 31) / 32 * 4 = 16; GMEM_ZEROINIT leaves
  // the padding zero.
  const int64_t imageBytes = stride * h;
  const int64_t header = 40 + 4 * (int64_t)colors;
  if (header + imageBytes > INT32_MAX) return nullptr;
  HGLOBAL mem = GlobalAlloc(flags, (SIZE_T)(header + imageBytes));
  if (!mem) return nullptr;
  uint8_t *p = static_cast<uint8_t *>(GlobalLock(mem));
  BAstore32(p, 40, false);
  BAstore32(p + 4, (uint32_t)w, false);
  // Top-down rows are told by a negative height, as every DIB reader expects.
  BAstore32(p + 8, (uint32_t)(int32_t)(bottomUp ? h : -h), false);
  BAstore16(p + 12, 1, false);
  BAstore16(p + 14, (uint32_t)bpp, false);
  BAstore32(p + 16, 0, false);
  BAstore32(p + 20, (uint32_t)imageBytes, false);
  BAstore32(p + 32, d->photometric == 3 ? (uint32_t)colors : 0, false);
  uint8_t *table = p + 40;
  for (int32_t i = 0; i < colors; i++) {
    uint8_t *e = table + 4 * i;
    if (d->photometric == 2) {
      e[0] = e[1] = e[2] = (uint8_t)i;
    } else {
      e[0] = (uint8_t)img->blue[i];
      e[1] = (uint8_t)img->green[i];
      e[2] = (uint8_t)img->red[i];
    }
  }
  uint8_t *bits = p + header;
  for (int64_t i = 0; i < h; i++) {
    // Image rows are stored top first, so a bottom-up bitmap of 3 rows gets image row 0 as its row
    // 2.
    int64_t row = bottomUp ? h - 1 - i : i;
    if (bpp == 8) {
      std::memcpy(bits + row * stride, d->data + i * w, (size_t)w);
    } else {
      uint8_t *out = bits + row * stride;
      for (int64_t x = 0; x < w; x++) {
        int64_t k = i * w + x;
        const uint8_t *s = d->data;
        uint8_t r, g, b;
        if (d->planarConfiguration > 0) {
          r = s[k];
          g = s[w * h + k];
          b = s[2 * w * h + k];
        } else {
          r = s[3 * k];
          g = s[3 * k + 1];
          b = s[3 * k + 2];
        }
        out[3 * x] = b;
        out[3 * x + 1] = g;
        out[3 * x + 2] = r;
      }
    }
  }
  GlobalUnlock(mem);
  if (headerSize) *headerSize = (int32_t)header;
  return mem;
}

int32_t CodecImageMinMax(const CodecImageDescriptor *d, int32_t *minimum, int32_t *maximum) {
  if (minimum) *minimum = 0;
  if (maximum) *maximum = 0;
  if (!d || (d->bitsAllocated != 8 && d->bitsAllocated != 16)) return CODEC_ERR_LAYOUT;
  int64_t n = (int64_t)(d->width > 0 ? d->width : 0) * (d->height > 0 ? d->height : 0);
  int64_t bytes = n * (d->bitsAllocated / 8);
  if (!blockHolds(d, bytes)) return CODEC_ERR_LAYOUT;
  // Both lie outside the range of signed and unsigned 16-bit samples, so the first sample replaces
  // them.
  int32_t lo = 65536, hi = -65536;
  for (int64_t i = 0; i < n; i++) {
    int32_t v;
    if (d->bitsAllocated == 8) {
      v = d->pixelRepresentation == 1 ? (int32_t)(int8_t)d->data[i] : (int32_t)d->data[i];
    } else {
      uint16_t u;
      std::memcpy(&u, d->data + 2 * i, 2);
      v = d->pixelRepresentation == 1 ? (int32_t)(int16_t)u : (int32_t)u;
    }
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  return CODEC_OK;
}

// Reorders blue-green-red pixels to packed RGB and drops the fourth byte of 32-bit ones. The
// caller must supply padded input rows, 16 bytes for five 3-byte pixels, and room for width *
// height * 3 bytes of output.
void CodecDibRowsToRgb(const uint8_t *bits, uint8_t *out, int32_t width, int32_t height,
                       int32_t fourBytePixels, int32_t flip) {
  if (!bits || !out || width <= 0 || height <= 0) return;
  const int64_t px = fourBytePixels ? 4 : 3;
  const int64_t stride = (width * px + 3) & ~(int64_t)3;
  for (int64_t i = 0; i < height; i++) {
    const uint8_t *s = bits + i * stride;
    uint8_t *o = out + (flip ? height - 1 - i : i) * (int64_t)width * 3;
    for (int64_t x = 0; x < width; x++) {
      o[3 * x] = s[px * x + 2];
      o[3 * x + 1] = s[px * x + 1];
      o[3 * x + 2] = s[px * x];
    }
  }
}

// Table entries are 4 bytes, stored blue, green, red. Indexes are not compared with the table's
// length, so it must reach the highest index in use: 1024 bytes cover all 256.
void CodecPaletteRowsToRgb(const uint8_t *colorTable, const uint8_t *bits, uint8_t *out,
                           int32_t width, int32_t height, int32_t flip) {
  if (!colorTable || !bits || !out || width <= 0 || height <= 0) return;
  const int64_t stride = (width + 3) & ~(int64_t)3;
  for (int64_t i = 0; i < height; i++) {
    const uint8_t *s = bits + i * stride;
    uint8_t *o = out + (flip ? height - 1 - i : i) * (int64_t)width * 3;
    for (int64_t x = 0; x < width; x++) {
      const uint8_t *e = colorTable + 4 * s[x];
      o[3 * x] = e[2];
      o[3 * x + 1] = e[1];
      o[3 * x + 2] = e[0];
    }
  }
}

namespace {

// The destructor runs when the thread ends and releases its blocks, so callers must not free the
// pointers they get.
struct WorkBlocks {
  uint8_t *block[CODEC_WORK_SLOTS] = {};
  size_t size[CODEC_WORK_SLOTS] = {};
  ~WorkBlocks() {
    for (uint8_t *b : block) std::free(b);
  }
};

thread_local WorkBlocks t_work;

}  // namespace

// A slot only grows: asking for 100 bytes after 1000 returns the same block. If realloc fails, the
// slot keeps its old block and size.
uint8_t *CodecWorkBlock(int32_t slot, size_t size) {
  if (slot < 0 || slot >= CODEC_WORK_SLOTS) return nullptr;
  if (size > t_work.size[slot]) {
    uint8_t *grown = static_cast<uint8_t *>(std::realloc(t_work.block[slot], size));
    if (!grown) return nullptr;
    t_work.block[slot] = grown;
    t_work.size[slot] = size;
  }
  return t_work.block[slot];
}
