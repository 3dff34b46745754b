/*
 * Keeps engine objects alive between renders so that they can be re-aimed instead of made anew.
 * SubImage first checks that the destination is unchanged, then looks for the rectangle, and
 * otherwise fills a new slot or the least recently used one. The corner, size and band objects are
 * made on demand. A per-thread pointer names the context in use, and setting it returns the
 * previous one so that nested scopes can restore it.
 */
#include "viewer/render/MMrenderContext.h"

#include <new>

#include "gp/GParray.h"
#include "gp/GPobject.h"
#include "viewer/render/MMirc.h"

namespace {

// Views kept per destination: a mosaic of 8 x 8 tiles with their cleared
// strips stays within it; beyond, the least recently used view is remade.
constexpr size_t kMMmaxViews = 96;

// Per thread: a render on another thread never takes a layout's context.
thread_local CMMrenderContext *current = nullptr;

// Nulls the caller's pointer, so that freeing twice does nothing and the on-demand makers see it
// as missing.
void freeObject(GPobject *&o) {
  if (o) GPfreeObject(o);
  o = nullptr;
}

// A two-element 'l' vector named name, or null.
GPobject *newPair(const char *name) { return MMnewPointVector(name, 0, 0); }

void setPair(GPobject *o, int32_t x, int32_t y) {
  int32_t *d = static_cast<int32_t *>(GPgetData(o));
  d[0] = x;
  d[1] = y;
}

}  // namespace

CMMrenderContext::~CMMrenderContext() { Clear(); }

void CMMrenderContext::dropViews() {
  for (View &v : m_views) {
    freeObject(v.sub);
    freeObject(v.lowerRight);
    freeObject(v.upperLeft);
  }
  m_views.clear();
}

void CMMrenderContext::Clear() {
  dropViews();
  m_shape = Shape{};
  freeObject(m_band);
  freeObject(m_size);
  freeObject(m_corner);
}

GPobject *CMMrenderContext::SubImage(GPobject *destination, const RECT &r) {
  GParray *a = destination ? GPgetArray(destination) : nullptr;
  if (!a) return nullptr;
  const Shape shape{destination,
                    a,
                    GPgetData(destination),
                    GPgetWidth(destination),
                    GPgetHeight(destination),
                    GPgetElementType(destination)};
  // Must come before the search: a view of an earlier array or buffer could match by rectangle and
  // still address the old pixels.
  if (!(shape == m_shape)) {
    dropViews();
    m_shape = shape;
  }
  ++m_clock;
  View *slot = nullptr;
  for (View &v : m_views) {
    if (v.rect.left == r.left && v.rect.top == r.top && v.rect.right == r.right &&
        v.rect.bottom == r.bottom && v.sub) {
      v.used = m_clock;
      return v.sub;
    }
    // Tracks the least recently used view, which is taken over once 96 are held.
    if (!slot || v.used < slot->used) slot = &v;
  }
  if (m_views.size() < kMMmaxViews) {
    try {
      m_views.emplace_back();
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
    slot = &m_views.back();
  }
  View &v = *slot;
  if (!v.upperLeft) v.upperLeft = newPair("Mosaic_ULC");
  if (!v.lowerRight) v.lowerRight = newPair("Mosaic_LRC");
  if (!v.sub) v.sub = GPnewObject(GP_KIND_IMAGE, "subImage");
  v.used = m_clock;
  // Emptied until the view is complete, so a slot whose remake fails is not found under its former
  // rectangle.
  v.rect = RECT{};
  if (!v.upperLeft || !v.lowerRight || !v.sub) return nullptr;
  // The engine's corners count from 1 and include the lower right.
  setPair(v.upperLeft, r.left + 1, r.top + 1);
  // For r = {10, 20, 110, 70} the corners are (11, 21) and (110, 70): the exclusive right and
  // bottom equal the inclusive ones counted from 1.
  setPair(v.lowerRight, r.right, r.bottom);
  // The object is reused, so a pointer returned earlier for this slot now shows the new rectangle.
  GPfreeObjectData(v.sub);
  if (GPsubImage(v.upperLeft, v.lowerRight, destination, v.sub) != 0) return nullptr;
  v.rect = r;
  return v.sub;
}

GPobject *CMMrenderContext::Corner() {
  if (!m_corner) m_corner = newPair("Destination_ULC");
  return m_corner;
}

GPobject *CMMrenderContext::Size() {
  if (!m_size) m_size = newPair("Destination_Size");
  return m_size;
}

GPobject *CMMrenderContext::BandImage(int32_t w, int32_t h, char type, void *memory) {
  if (m_band && GPgetWidth(m_band) == w && GPgetHeight(m_band) == h &&
      GPgetElementType(m_band) == type && GPgetData(m_band) == memory)
    return m_band;
  freeObject(m_band);
  m_band = GPnewObject(GP_KIND_IMAGE, "interImage");
  // A failure at any step leaves the band null, and null is returned.
  if (!m_band || GPallocObject(m_band, w, h, 0, 1, type, 0.0) != 0 ||
      !GPattachFrameData(m_band, 1, memory))
    freeObject(m_band);
  return m_band;
}

CMMrenderContext *MMsetRenderContext(CMMrenderContext *context) {
  CMMrenderContext *previous = current;
  current = context;
  return previous;
}

CMMrenderContext *MMactiveRenderContext() { return MMrenderCachesOn() ? current : nullptr; }
