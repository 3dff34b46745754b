#include "gp/GPresizeParams.h"

#include "gp/GParray.h"

namespace {

// Slots of GPreSizeLut's record; GPreSize's is the same without the offset,
// every field one place earlier.
enum : int {
  kOffset = 0,
  kX = 1,
  kY = 2,
  kX2 = 3,
  kY2 = 4,
  kSized = 5,
  kFullW = 6,
  kFullH = 7,
  kFrameShift = 1
};

void writeWindow(const GPresizeWindow &w, int32_t *q) {
  q[kX] = w.x;
  q[kY] = w.y;
  q[kX2] = w.sized ? 0 : w.x2;
  q[kY2] = w.sized ? 0 : w.y2;
  q[kSized] = w.sized ? 1 : 0;
  q[kFullW] = w.sized ? w.fullW : 0;
  q[kFullH] = w.sized ? w.fullH : 0;
}

GPresizeWindow readWindow(const int32_t *q) {
  GPresizeWindow w;
  w.x = q[kX];
  w.y = q[kY];
  w.sized = q[kSized] != 0;
  if (w.sized) {
    w.fullW = q[kFullW];
    w.fullH = q[kFullH];
  } else {
    w.x2 = q[kX2];
    w.y2 = q[kY2];
  }
  return w;
}

// The record array of the calling thread, every slot 0, filled by fill;
// null when it cannot be made. Made once per thread: a call's kernel reads it
// only while the call runs, and a record made per call would be an engine
// object per rendered tile.
template <class Fill>
GParray *threadRecord(Fill fill) {
  struct Record {
    GParray array;
    int32_t *slots = nullptr;
    Record() {
      array.InitVector(GP_PARAMS_SLOTS);
      array.type = GP_l;
      slots = reinterpret_cast<int32_t *>(array.GetInts());
    }
  };
  thread_local Record record;
  if (!record.slots) return nullptr;
  for (int i = 0; i < GP_PARAMS_SLOTS; ++i) record.slots[i] = 0;
  // Every graph that reads it takes a reference and, the array being no
  // temporary (state 1), leaves it: the count is restarted instead.
  record.array.refCount = 0;
  fill(record.slots);
  return &record.array;
}

}  // namespace

GParray *GPframeParams(const GPresizeWindow &window) {
  return threadRecord([&](int32_t *q) {
    int32_t r[GP_PARAMS_SLOTS + kFrameShift] = {};
    writeWindow(window, r);
    for (int i = 0; i < GP_PARAMS_SLOTS; ++i) q[i] = r[i + kFrameShift];
  });
}

GParray *GPlutParams(const GPlutResizeParams &params) {
  return threadRecord([&](int32_t *q) {
    q[kOffset] = params.offset;
    writeWindow(params.window, q);
  });
}

GPresizeWindow GPreadFrameParams(const int32_t *q) {
  int32_t r[GP_PARAMS_SLOTS] = {};
  for (int i = 0; i < GP_FRAME_PARAMS_USED; ++i) r[i + kFrameShift] = q[i];
  return readWindow(r);
}

GPlutResizeParams GPreadLutParams(const int32_t *q) {
  GPlutResizeParams p;
  p.offset = q[kOffset];
  p.window = readWindow(q);
  return p;
}
