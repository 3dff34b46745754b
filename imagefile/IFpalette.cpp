// Palette colour tables: reading them from the image file, expanding
// segmented table data, and turning palette frames into 32-bit colour.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dicom/DCODaccess.h"
#include "imagefile/IFimageInfo.h"

namespace {

const int32_t kSegmentWorkBytes = 131072;
const int32_t kMaxEntries = 65536;

bool readAt(BAstream *s, int32_t offset, int32_t length, uint8_t *out) {
  if (!s || offset < 0 || length <= 0) return false;
  if (s->seek(s, offset, 0) != 0) return false;
  return s->read(out, 1, (size_t)length, s) == (size_t)length;
}

// Whether a table's bytes lie inside the file: a descriptor's length is no
// size to allocate or read.
bool inFile(int32_t offset, int32_t length, int64_t fileSize) {
  return offset >= 0 && length > 0 && (int64_t)offset + length <= fileSize;
}

void swapWords(uint8_t *p, int32_t length) {
  for (int32_t i = 0; i + 1 < length; i += 2) std::swap(p[i], p[i + 1]);
}

bool wideEntries(char type) { return type == 'S' || type == 's'; }

// Appends the discrete or linear segment at words[at]; false when invalid.
bool expandSimple(const uint16_t *w, int32_t n, int32_t at, uint16_t *out, int32_t &count, uint16_t &y0,
                  int32_t &used) {
  if (at + 1 >= n) return false;
  uint16_t op = w[at];
  if (op == 0) {
    int32_t len = w[at + 1];
    if (at + 2 + len > n) return false;
    for (int32_t j = 0; j < len && count < kMaxEntries; ++j) out[count++] = w[at + 2 + j];
    if (len > 0) y0 = w[at + 1 + len];
    used = len + 2;
    return true;
  }
  if (op == 1) {
    if (at + 2 >= n) return false;
    int32_t len = w[at + 1] ? w[at + 1] : 1;
    uint16_t y1 = w[at + 2];
    float step = (float)((int32_t)y1 - (int32_t)y0) / (float)len;
    for (int32_t j = 1; j < len && count < kMaxEntries; ++j) out[count++] = (uint16_t)(int32_t)(y0 + j * step + 0.5f);
    if (count < kMaxEntries) out[count++] = y1;
    y0 = y1;
    used = 3;
    return true;
  }
  return false;
}

}  // namespace

int32_t IFexpandSegmentedLut(const uint16_t *w, uint16_t *out, int32_t n, int32_t wordBits) {
  if (!w || !out || n <= 0 || (wordBits != 8 && wordBits != 16)) return 0;
  // An indirect segment's byte offset: two 16-bit words, or four bytes.
  const int32_t offsetWords = wordBits == 8 ? 4 : 2;
  int32_t count = 0, consumed = 0;
  uint16_t y0 = 0;
  while (consumed < n) {
    if (count >= kMaxEntries) break;
    uint16_t op = w[consumed];
    if (op == 2) {
      if (consumed + 1 + offsetWords >= n) return 0;
      int32_t segments = w[consumed + 1];
      int64_t offset = 0;
      for (int32_t k = offsetWords - 1; k >= 0; --k) offset = (offset << (wordBits)) | w[consumed + 2 + k];
      int64_t at = offset / (wordBits / 8);
      int32_t before = count;
      for (int32_t k = 0; k < segments && count < kMaxEntries; ++k) {
        int32_t used = 0;
        if (at >= n || (w[at] != 0 && w[at] != 1)) return 0;
        if (!expandSimple(w, n, (int32_t)at, out, count, y0, used)) return 0;
        at += used;
      }
      if (segments != 0 && count == before) return 0;
      if (count > 0) y0 = out[count - 1];
      consumed += 2 + offsetWords;
      continue;
    }
    int32_t used = 0;
    if (!expandSimple(w, n, consumed, out, count, y0, used)) return 0;
    consumed += used;
  }
  return count;
}

int32_t IFGetImageLutInformation(IMAGEINFO *info, imageOB *image) {
  if (!info || !image) return IF_ERR_PALETTE_INFO;
  if (strcmp(info->photometric, "PALETTE COLOR") != 0) return 0;
  lutOB *lut = image->lut;
  if (!lut) return IF_ERR_PALETTE_INFO;
  // Gray entries have no field of their own: a palette record carries none.
  if (lut->red.bits != lut->green.bits || lut->red.bits != lut->blue.bits) return IF_ERR_PALETTE_INFO;
  // A table whose location the import could not establish is not read.
  for (const DBlutTable *t : {&lut->red, &lut->green, &lut->blue})
    if (t->dataOffset < 0 || t->dataLength <= 0) return IF_ERR_PALETTE_INFO;
  IFpaletteInfo &p = info->palette;
  p.byteOrder = info->bigEndian;
  p.pixelRepresentation = info->pixelRepresentation;
  p.entries = lut->red.entries == 0 ? kMaxEntries : lut->red.entries;
  if (p.entries < 0 || p.entries > kMaxEntries) return IF_ERR_PALETTE_INFO;
  bool signedImage = info->pixelRepresentation != 0;
  if (lut->red.bits == 8)
    p.entryType = signedImage ? 'c' : 'C';
  else
    p.entryType = signedImage ? 's' : 'S';
  p.redOffset = lut->red.dataOffset;
  p.redLength = lut->red.dataLength;
  p.greenOffset = lut->green.dataOffset;
  p.greenLength = lut->green.dataLength;
  p.blueOffset = lut->blue.dataOffset;
  p.blueLength = lut->blue.dataLength;
  p.segmented = strcmp(lut->paletteForm, "SEGMENTED DATA") == 0;
  // The descriptor's second value is SS for signed pixels: the record keeps
  // its 16 bits.
  p.firstMapped = signedImage ? (int16_t)(uint16_t)lut->red.firstMapped : (uint16_t)lut->red.firstMapped;
  return 0;
}

int32_t IFreadSegmentedPalette(BAstream *stream, IFpaletteInfo *p) {
  if (!stream || !p) return IF_PALETTE_ERR_TABLE;
  // Callers outside the frame reader catch nothing: no exception leaves.
  try {
    const bool wide = wideEntries(p->entryType);
    const int32_t expected = wide ? kMaxEntries : 256;
    void *tables[3] = {p->red, p->green, p->blue};
    int32_t offsets[3] = {p->redOffset, p->greenOffset, p->blueOffset};
    int32_t lengths[3] = {p->redLength, p->greenLength, p->blueLength};
    // Only data the file holds is read, and the work space is sized by it.
    const int64_t fileSize = DCODstreamSize(stream);
    bool readable[3];
    int32_t largest = 0;
    for (int t = 0; t < 3; ++t) {
      // Longer data than the work space is refused.
      readable[t] = tables[t] && lengths[t] <= kSegmentWorkBytes && inFile(offsets[t], lengths[t], fileSize);
      if (readable[t] && lengths[t] > largest) largest = lengths[t];
    }
    std::vector<uint8_t> bytes((size_t)largest);
    std::vector<uint16_t> words((size_t)largest), expanded(largest > 0 ? kMaxEntries : 0);
    int32_t status = 0;
    for (int t = 0; t < 3; ++t) {
      if (!readable[t] || !readAt(stream, offsets[t], lengths[t], bytes.data())) {
        status = IF_PALETTE_ERR_TABLE;
        continue;
      }
      // OW in a big-endian file: 8-bit segment words too are swapped in pairs.
      if (p->byteOrder) swapWords(bytes.data(), lengths[t]);
      // Segment words have the entries' size.
      int32_t n;
      if (wide) {
        n = lengths[t] / 2;
        for (int32_t i = 0; i < n; ++i) words[i] = (uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      } else {
        n = lengths[t];
        for (int32_t i = 0; i < n; ++i) words[i] = bytes[i];
      }
      int32_t got = n > 0 ? IFexpandSegmentedLut(words.data(), expanded.data(), n, wide ? 16 : 8) : 0;
      if (got != expected) {
        status = IF_PALETTE_ERR_TABLE;
        continue;
      }
      int32_t keep = got < p->entries ? got : p->entries;
      uint8_t *out = static_cast<uint8_t *>(tables[t]);
      if (wide) {
        for (int32_t j = 0; j < keep; ++j) {
          out[2 * j] = (uint8_t)(expanded[j] & 0xFF);
          out[2 * j + 1] = (uint8_t)(expanded[j] >> 8);
        }
      } else {
        for (int32_t j = 0; j < keep; ++j) out[j] = (uint8_t)(expanded[j] & 0xFF);
      }
    }
    return status;
  } catch (...) {
    return IF_PALETTE_ERR_SEGMENTS;
  }
}

int32_t IFreadPaletteData(BAstream *stream, IFpaletteInfo *p) {
  if (!stream || !p) return IF_PALETTE_ERR_TABLE;
  if (p->segmented) return IFreadSegmentedPalette(stream, p);
  int32_t lengths[3] = {p->redLength, p->greenLength, p->blueLength};
  int32_t offsets[3] = {p->redOffset, p->greenOffset, p->blueOffset};
  // The work buffer holds the largest table the file really has.
  const int64_t fileSize = DCODstreamSize(stream);
  int32_t largest = 0;
  for (int t = 0; t < 3; ++t)
    if (inFile(offsets[t], lengths[t], fileSize) && lengths[t] > largest) largest = lengths[t];
  if (largest <= 0) return IF_PALETTE_ERR_TABLE;
  uint8_t *work = static_cast<uint8_t *>(std::malloc((size_t)largest));
  if (!work) return IF_PALETTE_ERR_MEMORY;
  int32_t status = 0;
  void *tables[3] = {p->red, p->green, p->blue};
  for (int t = 0; t < 3; ++t) {
    int32_t length = lengths[t];
    if (!tables[t] || !inFile(offsets[t], length, fileSize) || !readAt(stream, offsets[t], length, work)) {
      status = IF_PALETTE_ERR_TABLE;
      continue;
    }
    // Table data is OW: in a big-endian file every form, packed 8-bit
    // entries included, was written swapped in pairs.
    if (p->byteOrder) swapWords(work, length);
    uint8_t *out = static_cast<uint8_t *>(tables[t]);
    if (wideEntries(p->entryType)) {
      // Bounded by the table.
      int32_t bytes = length < 2 * p->entries ? length : 2 * p->entries;
      memcpy(out, work, (size_t)bytes);
    } else if (length == p->entries) {
      // Packed bytes.
      memcpy(out, work, (size_t)length);
    } else {
      // One entry per word: its low byte.
      int32_t n = length / 2 < p->entries ? length / 2 : p->entries;
      for (int32_t j = 0; j < n; ++j) out[j] = work[2 * j];
    }
  }
  std::free(work);
  return status;
}

namespace {

// Table index of a pixel value: first mapped value subtracted, clamped.
inline int32_t lutIndex(int32_t v, const IFpaletteInfo &p) {
  int32_t i = v - p.firstMapped;
  if (i < 0) return 0;
  if (i >= p.entries) return p.entries - 1;
  return i;
}

inline uint8_t entryHigh(const IFpaletteInfo &p, const void *table, int32_t i) {
  const uint8_t *t = static_cast<const uint8_t *>(table);
  return wideEntries(p.entryType) ? t[2 * i + 1] : t[i];
}

int32_t convert(IMAGEINFO *info, int32_t bits) {
  if (!info || !info->frameBuffer || info->bitsAllocated != bits || strcmp(info->photometric, "PALETTE COLOR") != 0)
    return IF_ERR_PALETTE_CONVERT;
  const IFpaletteInfo &p = info->palette;
  char t = p.entryType;
  if (t != 'C' && t != 'c' && t != 'S' && t != 's') return IF_ERR_PALETTE_CONVERT;
  // 8-bit entries are used as they are, whatever the pixel width: reading
  // them as 16-bit entries would run past the table.
  if (p.entries <= 0 || !p.red || !p.green || !p.blue) return IF_ERR_PALETTE_CONVERT;
  uint8_t *buf = static_cast<uint8_t *>(info->frameBuffer);
  int64_t count = (int64_t)info->rows * info->columns;
  bool signedPixels = info->pixelRepresentation != 0;
  // Last pixel first: the 4-byte output overwrites the narrower input.
  for (int64_t i = count - 1; i >= 0; --i) {
    int32_t v;
    if (bits == 16) {
      uint16_t raw = (uint16_t)(buf[2 * i] | (buf[2 * i + 1] << 8));
      v = signedPixels ? (int16_t)raw : raw;
    } else {
      v = signedPixels ? (int8_t)buf[i] : buf[i];
    }
    int32_t k = lutIndex(v, p);
    uint8_t *o = buf + 4 * i;
    uint8_t b = entryHigh(p, p.blue, k), g = entryHigh(p, p.green, k), r = entryHigh(p, p.red, k);
    o[0] = b;
    o[1] = g;
    o[2] = r;
    o[3] = 0;
  }
  return 0;
}

}  // namespace

int32_t IFconvert16bLutImageToRGBImage(IMAGEINFO *info) { return convert(info, 16); }
int32_t IFconvert8bLutImageToRGBImage(IMAGEINFO *info) { return convert(info, 8); }
