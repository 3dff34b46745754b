// The engine objects the renders into one destination reuse: a sub-image
// view per destination rectangle with its two corner vectors, the
// resampling corner and size vectors, the band image of turned regions and
// the background value. A layout owns one and makes it current while its
// tiles render, so a steady render registers no engine object; renders
// without a current context (or with the caches off) make their own.
//
// Ownership: the context owns every object it made and frees them with
// itself. Views follow the destination: a destination laid out anew (other
// array, data or size) drops them all. UI thread only, like the engine's
// registry.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/types.h"

struct GPobject;

class CMMrenderContext {
 public:
  CMMrenderContext() = default;
  ~CMMrenderContext();
  CMMrenderContext(const CMMrenderContext &) = delete;
  CMMrenderContext &operator=(const CMMrenderContext &) = delete;

  // The view of destination's pixels in r (bitmap coordinates, right and
  // bottom exclusive, inside the destination), kept for the next call with
  // the same destination and rectangle; null when it cannot be made.
  GPobject *SubImage(GPobject *destination, const RECT &r);
  // Two-element 'l' vectors rewritten by each render: the resampling
  // corner and the zoomed size. Null when they cannot be made.
  GPobject *Corner();
  GPobject *Size();
  // An image over memory (w x h of type) for a band of a turned region;
  // kept while the three stay the same.
  GPobject *BandImage(int32_t w, int32_t h, char type, void *memory);
  // Frees every object.
  void Clear();

 private:
  struct View {
    RECT rect{};
    GPobject *upperLeft = nullptr, *lowerRight = nullptr, *sub = nullptr;
    uint64_t used = 0;
  };
  // What identifies the destination's layout.
  struct Shape {
    GPobject *object = nullptr;
    const void *array = nullptr, *data = nullptr;
    int32_t width = 0, height = 0;
    char type = 0;
    bool operator==(const Shape &o) const {
      return object == o.object && array == o.array && data == o.data && width == o.width &&
             height == o.height && type == o.type;
    }
  };
  void dropViews();

  Shape m_shape;
  std::vector<View> m_views;
  uint64_t m_clock = 0;
  GPobject *m_corner = nullptr, *m_size = nullptr, *m_band = nullptr;
};

// Makes context the current one of the renders (null: none) and returns
// the one current before.
CMMrenderContext *MMsetRenderContext(CMMrenderContext *context);
// The current context when the caches are on; null otherwise.
CMMrenderContext *MMactiveRenderContext();

// Makes a context current for one scope.
class CMMrenderContextScope {
 public:
  explicit CMMrenderContextScope(CMMrenderContext *context)
      : m_previous(MMsetRenderContext(context)) {}
  ~CMMrenderContextScope() { MMsetRenderContext(m_previous); }
  CMMrenderContextScope(const CMMrenderContextScope &) = delete;
  CMMrenderContextScope &operator=(const CMMrenderContextScope &) = delete;

 private:
  CMMrenderContext *m_previous;
};
