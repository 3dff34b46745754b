// Overlay plane set: planes from the image's overlay records and the overlay
// bits of its frames, filled as the frames are read.
#include "imagefile/IFoverlay.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

IFframeSet::~IFframeSet() {
  IFoverlayPlane *p = first;
  while (p) {
    IFoverlayPlane *next = p->next;
    p->set = nullptr;
    p->next = nullptr;
    IFoverlayPlaneRelease(p);
    p = next;
  }
  std::free(frameBits);
}

IFframeSet *IFframeSetNew() { return new (std::nothrow) IFframeSet(); }
void IFframeSetAddRef(IFframeSet *set) {
  if (set) set->refCount.fetch_add(1);
}
void IFframeSetRelease(IFframeSet *set) {
  if (set && set->refCount.fetch_sub(1) == 1) delete set;
}
void IFoverlayPlaneAddRef(IFoverlayPlane *plane) {
  if (plane) plane->refCount.fetch_add(1);
}
void IFoverlayPlaneRelease(IFoverlayPlane *plane) {
  if (plane && plane->refCount.fetch_sub(1) == 1) delete plane;
}

int32_t IFframeSetCount(IFframeSet *set) { return set ? set->planeCount : 0; }
IFoverlayPlane *IFframeSetFirst(IFframeSet *set) { return set ? set->first : nullptr; }
IFoverlayPlane *IFframeSetNext(IFframeSet *set, IFoverlayPlane *plane) {
  return set && plane ? plane->next : nullptr;
}

namespace {

// One bit per pixel in data of its own; otherwise the bits sit in the pixels.
bool separateData(int32_t bitsAllocated, int32_t bitPosition) { return bitsAllocated == 1 && bitPosition == 0; }

// OB data is taken in bytes, any other value representation in 16-bit words.
int32_t unitBits(const char *valueRepresentation) {
  return strncmp(valueRepresentation, "OB", 3) == 0 ? 8 : 16;
}

// Bytes of whole units that hold this many bits.
int64_t dataBytes(int64_t bits, int32_t unit) { return (bits + unit - 1) / unit * (unit / 8); }

// Bits held by this many bytes of whole units.
int64_t capacityBits(int64_t bytes, int32_t unit) { return bytes < 0 ? 0 : bytes / (unit / 8) * unit; }

}  // namespace

IFoverlayPlane *IFframeSetAddPlane(IFframeSet *set) {
  if (!set || set->planeCount >= 16) return nullptr;
  IFoverlayPlane *p = new (std::nothrow) IFoverlayPlane();
  if (!p) return nullptr;
  std::lock_guard<std::recursive_mutex> g(set->lock);
  p->set = set;
  if (set->last)
    set->last->next = p;
  else
    set->first = p;
  set->last = p;
  set->planeCount++;
  // Bits allocated for 1-byte elements cannot hold a ninth plane.
  if (set->planeCount == 9 && set->frameBits) {
    std::free(set->frameBits);
    set->frameBits = nullptr;
  }
  return p;
}

IFoverlayPlane *IFframeSetRemoveLast(IFframeSet *set) {
  if (!set || !set->first) return nullptr;
  std::lock_guard<std::recursive_mutex> g(set->lock);
  IFoverlayPlane *prev = nullptr, *p = set->first;
  while (p->next) {
    prev = p;
    p = p->next;
  }
  if (prev)
    prev->next = nullptr;
  else
    set->first = nullptr;
  set->last = prev;
  set->planeCount--;
  p->set = nullptr;
  return p;
}

int32_t IFoverlayPlaneFill(IFoverlayPlane *plane, imageOB *image, overlayMultipleOB *ov) {
  if (!plane || !image || !ov || !plane->set) return IF_OVERLAY_REFUSED;
  int32_t b = ov->bitsAllocated;
  if (b >= 2 && b != image->bitsAllocated) return IF_OVERLAY_REFUSED;
  if ((b == 8 || b == 16) && image->samplesPerPixel > 1) return IF_OVERLAY_REFUSED;
  if (b != 1 && b != 8 && b != 16) return IF_OVERLAY_REFUSED;
  if (ov->columns != image->columns || ov->lines != image->lines || ov->originRow != 1 || ov->originColumn != 1)
    return IF_OVERLAY_REFUSED;
  if (ov->columns <= 0 || ov->lines <= 0) return IF_OVERLAY_REFUSED;
  const int32_t frames = ov->numberOfFrames > 0 ? ov->numberOfFrames : 1;
  if (separateData(b, ov->bitPosition)) {
    // Data whose location the import could not establish, or that holds
    // fewer bits than the planes it describes.
    if (ov->dataOffset < 0 || ov->dataLength <= 0) return IF_OVERLAY_REFUSED;
    // Compared frame by frame, so no product of recorded sizes can overflow.
    const int64_t frameBits = int64_t(ov->columns) * ov->lines;
    if (frames > capacityBits(ov->dataLength, unitBits(ov->dataVR)) / frameBits) return IF_OVERLAY_REFUSED;
  }
  plane->columns = ov->columns;
  plane->rows = ov->lines;
  plane->originColumn = ov->originColumn;
  plane->originRow = ov->originRow;
  plane->bitsAllocated = b;
  plane->bitPosition = ov->bitPosition;
  plane->frames = frames;
  plane->imageFrameOrigin = ov->imageFrameOrigin > 0 ? ov->imageFrameOrigin : 1;
  plane->dataOffset = ov->dataOffset;
  plane->dataLength = ov->dataLength;
  memcpy(plane->valueRepresentation, ov->dataVR, 3);
  plane->valueRepresentation[3] = 0;
  plane->label.assign(ov->label, strnlen(ov->label, sizeof ov->label));
  IFframeSet *set = plane->set;
  std::lock_guard<std::recursive_mutex> g(set->lock);
  if (set->originX == -9999 && set->originY == -9999) {
    set->originX = plane->originColumn;
    set->originY = plane->originRow;
    set->width = plane->columns;
    set->height = plane->rows;
    set->frameCount = plane->frames;
    set->firstFrame = plane->imageFrameOrigin;
    importInfoOB *ii = image->importInfo;
    if (ii && strcmp(ii->byteOrdering, "BIG_ENDIAN") == 0) set->byteOrder = BA_BYTE_ORDER_BIG;
  } else {
    int32_t end = set->firstFrame + set->frameCount;
    if (plane->imageFrameOrigin < set->firstFrame) set->firstFrame = plane->imageFrameOrigin;
    int32_t planeEnd = plane->imageFrameOrigin + plane->frames;
    if (planeEnd > end) end = planeEnd;
    int32_t count = end - set->firstFrame;
    if (count != set->frameCount) {
      // The slices move: start the bits over.
      std::free(set->frameBits);
      set->frameBits = nullptr;
      set->frameCount = count;
    }
  }
  return IF_OVERLAY_OK;
}

void *IFframeSetSlice(IFframeSet *set, int32_t k) {
  if (!set || k <= 0 || k > set->frameCount) return nullptr;
  std::lock_guard<std::recursive_mutex> g(set->lock);
  int64_t n = (int64_t)set->width * set->height;
  if (n <= 0) return nullptr;
  if (!set->frameBits) {
    int32_t element = set->planeCount > 8 ? 2 : 1;
    set->frameBits = std::calloc((size_t)(n * set->frameCount), (size_t)element);
    if (!set->frameBits) return nullptr;
    set->elementSize = element;
  }
  return static_cast<uint8_t *>(set->frameBits) + (size_t)((k - 1) * n * set->elementSize);
}

void *IFframeSetFrameBits(IFframeSet *set, int32_t n) {
  if (!set) return nullptr;
  if (set->frameCount == 1) return n == 1 ? IFframeSetSlice(set, 1) : nullptr;
  if (n < set->firstFrame || n > set->firstFrame + set->frameCount - 1) return nullptr;
  return IFframeSetSlice(set, n - set->firstFrame + 1);
}

void IFframeSetFreeBits(IFframeSet *set) {
  if (!set) return;
  std::lock_guard<std::recursive_mutex> g(set->lock);
  std::free(set->frameBits);
  set->frameBits = nullptr;
}

int32_t IFoverlayPlaneColumns(IFoverlayPlane *p) { return p ? p->columns : 0; }
int32_t IFoverlayPlaneRows(IFoverlayPlane *p) { return p ? p->rows : 0; }
int32_t IFoverlayPlaneFrames(IFoverlayPlane *p) { return p ? p->frames : 0; }

namespace {

inline void orBit(void *q, int32_t element, int64_t i, uint32_t m) {
  if (element == 2)
    static_cast<uint16_t *>(q)[i] |= (uint16_t)m;
  else
    static_cast<uint8_t *>(q)[i] |= (uint8_t)m;
}

}  // namespace

int32_t IFoverlayPlaneReadBits(IFoverlayPlane *p, int32_t k, int32_t n, BAstream *s, const void *pixels) {
  if (!p || !p->set || !s || !pixels || k < 0 || k > 15) return IF_OVERLAY_REFUSED;
  IFframeSet *set = p->set;
  std::lock_guard<std::recursive_mutex> g(set->lock);
  void *q = IFframeSetFrameBits(set, n);
  if (!q) return IF_OVERLAY_OK;
  int64_t count = (int64_t)set->width * set->height;
  uint32_t m = 1u << k;
  int32_t element = set->elementSize;
  if (!separateData(p->bitsAllocated, p->bitPosition)) {
    if (p->bitPosition < 0 || p->bitPosition >= p->bitsAllocated) return IF_OVERLAY_OK;
    if (p->bitsAllocated == 16) {
      const uint8_t *x = static_cast<const uint8_t *>(pixels);
      for (int64_t i = 0; i < count; ++i) {
        uint16_t v = (uint16_t)(x[2 * i] | (x[2 * i + 1] << 8));
        if (v & (1u << p->bitPosition)) orBit(q, element, i, m);
      }
    } else if (p->bitsAllocated == 8) {
      const uint8_t *x = static_cast<const uint8_t *>(pixels);
      for (int64_t i = 0; i < count; ++i)
        if (x[i] & (1u << p->bitPosition)) orBit(q, element, i, m);
    }
    return IF_OVERLAY_OK;
  }
  int64_t b = (int64_t)(n - set->firstFrame) * count;
  if (b < 0) return IF_OVERLAY_OK;
  int32_t unit = unitBits(p->valueRepresentation);
  int64_t r = b % unit;
  int64_t start = b / unit * (unit / 8);
  // The frame's bits, from the unit that holds its first bit to the unit that
  // holds its last. Data that stops short sets nothing: a partial plane would
  // show as an overlay with a blank part.
  if (r + count > capacityBits((int64_t)p->dataLength - start, unit)) return IF_OVERLAY_REFUSED;
  int64_t bytes = dataBytes(r + count, unit);
  std::vector<uint8_t> data;
  try {
    data.assign((size_t)bytes, 0);
  } catch (...) {
    return IF_OVERLAY_REFUSED;
  }
  if (s->seek(s, (int64_t)p->dataOffset + start, 0) != 0) return IF_OVERLAY_REFUSED;
  if (s->read(data.data(), 1, (size_t)bytes, s) != (size_t)bytes) return IF_OVERLAY_REFUSED;
  if (unit == 16 && set->byteOrder != BA_BYTE_ORDER_LITTLE)
    for (size_t i = 0; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
  // Bit j of the frame: bit r + j of the data, least significant bit first
  // (little-endian words give the same order as bytes).
  for (int64_t j = 0; j < count; ++j) {
    int64_t bit = r + j;
    if (data[(size_t)(bit >> 3)] & (1u << (bit & 7))) orBit(q, element, j, m);
  }
  return IF_OVERLAY_OK;
}
