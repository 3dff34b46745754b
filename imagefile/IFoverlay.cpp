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
  if (!plane || !image || !ov || !plane->set) return -1;
  int32_t b = ov->bitsAllocated;
  if (b >= 2 && b != image->bitsAllocated) return -1;
  if ((b == 8 || b == 16) && image->samplesPerPixel > 1) return -1;
  if (b != 1 && b != 8 && b != 16) return -1;
  if (ov->columns != image->columns || ov->lines != image->lines || ov->originRow != 1 || ov->originColumn != 1)
    return -1;
  if (ov->columns <= 0 || ov->lines <= 0) return -1;
  // Separate overlay data whose location the import could not establish.
  if (b == 1 && ov->bitPosition == 0 && (ov->dataOffset < 0 || ov->dataLength <= 0)) return -1;
  plane->columns = ov->columns;
  plane->rows = ov->lines;
  plane->originColumn = ov->originColumn;
  plane->originRow = ov->originRow;
  plane->bitsAllocated = b;
  plane->bitPosition = ov->bitPosition;
  plane->frames = ov->numberOfFrames > 0 ? ov->numberOfFrames : 1;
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
  return 0;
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
  if (!p || !p->set || !s || !pixels || k < 0 || k > 15) return -1;
  IFframeSet *set = p->set;
  std::lock_guard<std::recursive_mutex> g(set->lock);
  void *q = IFframeSetFrameBits(set, n);
  if (!q) return 0;
  int64_t count = (int64_t)set->width * set->height;
  uint32_t m = 1u << k;
  int32_t element = set->elementSize;
  if (p->bitsAllocated != 1 || p->bitPosition != 0) {
    if (p->bitPosition < 0 || p->bitPosition >= p->bitsAllocated) return 0;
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
    return 0;
  }
  int64_t b = (int64_t)(n - set->firstFrame) * count;
  if (b < 0) return 0;
  bool ob = strcmp(p->valueRepresentation, "OB") == 0;
  int32_t unit = ob ? 8 : 16;
  int64_t r = b % unit;
  int64_t start = ob ? b / 8 : 2 * (b / 16);
  int64_t units = (count + unit - 1) / unit + (r != 0 ? 1 : 0);
  int64_t bytes = units * (unit / 8);
  // Only what lies inside the recorded overlay data is read.
  int64_t available = (int64_t)p->dataLength - start;
  if (available <= 0) return -1;
  int64_t want = bytes < available ? bytes : available;
  std::vector<uint8_t> data;
  try {
    data.assign((size_t)bytes, 0);
  } catch (...) {
    return -1;
  }
  if (s->seek(s, (int64_t)p->dataOffset + start, 0) != 0) return -1;
  if (s->read(data.data(), 1, (size_t)want, s) != (size_t)want) return -1;
  if (!ob && set->byteOrder != BA_BYTE_ORDER_LITTLE)
    for (size_t i = 0; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
  // Bit j of the frame: bit r + j of the data, least significant bit first
  // (little-endian words give the same order as bytes).
  for (int64_t j = 0; j < count; ++j) {
    int64_t bit = r + j;
    if (data[(size_t)(bit >> 3)] & (1u << (bit & 7))) orBit(q, element, j, m);
  }
  return 0;
}
