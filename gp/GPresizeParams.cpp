#include "gp/GPresizeParams.h"

#include "gp/GPobject.h"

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

// A new record object with every slot 0, filled by fill.
template <class Fill>
GPobject *newRecord(Fill fill) {
  GPobject *p = GPnewObject(GP_KIND_VECTOR, "ParametersGP");
  if (!p) return nullptr;
  int32_t *q = nullptr;
  if (GPallocObject(p, GP_PARAMS_SLOTS, 0, 0, 1, 'l', 0.0) ||
      !(q = static_cast<int32_t *>(GPgetData(p)))) {
    GPfreeObject(p);
    return nullptr;
  }
  fill(q);
  return p;
}

}  // namespace

GPobject *GPnewFrameParams(const GPresizeWindow &window) {
  return newRecord([&](int32_t *q) {
    int32_t r[GP_PARAMS_SLOTS + kFrameShift] = {};
    writeWindow(window, r);
    for (int i = 0; i < GP_PARAMS_SLOTS; ++i) q[i] = r[i + kFrameShift];
  });
}

GPobject *GPnewLutParams(const GPlutResizeParams &params) {
  return newRecord([&](int32_t *q) {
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
