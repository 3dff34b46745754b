// Overlay plane set of one image: its planes and, for every overlay frame, one
// element per pixel whose bits say which planes are set there.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Ob_db/Db/DBrecords.h"
#include "base/BAbyteOrder.h"
#include "base/BAstream.h"

struct IFframeSet;

// Statuses of IFoverlayPlaneFill and IFoverlayPlaneReadBits.
enum : int32_t {
  IF_OVERLAY_OK = 0,
  // Fill: the overlay is not shown (the caller drops the plane; the image
  // still reads). Read: nothing was set for the frame.
  IF_OVERLAY_REFUSED = -1,
};

struct IFoverlayPlane {
  std::atomic<int32_t> refCount{1};
  IFframeSet *set = nullptr;
  IFoverlayPlane *next = nullptr;
  int32_t columns = 0, rows = 0;
  int32_t originColumn = 0, originRow = 0;
  int32_t bitsAllocated = 0;
  int32_t bitPosition = 0;
  int32_t frames = 1;
  int32_t imageFrameOrigin = 1;
  int32_t dataOffset = -1;
  int32_t dataLength = 0;
  char valueRepresentation[4] = {'O', 'W', 0, 0};
  std::string label;
  virtual ~IFoverlayPlane() = default;
};

struct IFframeSet {
  std::atomic<int32_t> refCount{1};
  int32_t planeCount = 0;
  IFoverlayPlane *first = nullptr, *last = nullptr;
  int32_t width = 0, height = 0;
  int32_t originX = -9999, originY = -9999;
  int32_t frameCount = 0;
  int32_t firstFrame = 0;
  int32_t byteOrder = BA_BYTE_ORDER_LITTLE;
  void *frameBits = nullptr;
  // Element size of the allocated frame bits (1 or 2 bytes).
  int32_t elementSize = 0;
  // Frame bits are allocated, filled and freed under this lock, so that a
  // free never happens while a read is filling them.
  std::recursive_mutex lock;
  virtual ~IFframeSet();
};

IFframeSet *IFframeSetNew();
void IFframeSetAddRef(IFframeSet *set);
void IFframeSetRelease(IFframeSet *set);
void IFoverlayPlaneAddRef(IFoverlayPlane *plane);
void IFoverlayPlaneRelease(IFoverlayPlane *plane);

int32_t IFframeSetCount(IFframeSet *set);
IFoverlayPlane *IFframeSetFirst(IFframeSet *set);
IFoverlayPlane *IFframeSetNext(IFframeSet *set, IFoverlayPlane *plane);
IFoverlayPlane *IFframeSetAddPlane(IFframeSet *set);
IFoverlayPlane *IFframeSetRemoveLast(IFframeSet *set);
// Refuses, among others, separate overlay data that holds fewer bits than the
// plane's frames x rows x columns: a partial plane is never shown.
int32_t IFoverlayPlaneFill(IFoverlayPlane *plane, imageOB *image, overlayMultipleOB *overlay);
// Element pointer of overlay frame k (1-based): 1-byte elements up to 8
// planes, 2-byte elements above.
void *IFframeSetSlice(IFframeSet *set, int32_t k);
void *IFframeSetFrameBits(IFframeSet *set, int32_t n);
void IFframeSetFreeBits(IFframeSet *set);
int32_t IFoverlayPlaneColumns(IFoverlayPlane *plane);
int32_t IFoverlayPlaneRows(IFoverlayPlane *plane);
int32_t IFoverlayPlaneFrames(IFoverlayPlane *plane);
// Pixels: the frame as read, before masking (bytes or 16-bit words). Separate
// data that does not hold the whole frame sets nothing (IF_OVERLAY_REFUSED).
int32_t IFoverlayPlaneReadBits(IFoverlayPlane *plane, int32_t planeBit, int32_t n, BAstream *stream,
                               const void *pixels);
