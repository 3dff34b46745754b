// What the viewer's drags and drops share: its private clipboard formats
// (they never leave the process) and the two small interfaces through which
// the image drag source and the view drop target reach a view (the view
// base implements both).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/win/kernel/globalmem.h"
#include "platform/win/types.h"

enum : uint16_t {
  // A global block holding the address of a copy of the view's current tile
  // renderer; the receiver owns the block and the copy.
  kMMformatTile = 513,
  // A global block holding the view's 32-bit serial number.
  kMMformatView = 514,
  // A pointer-sized global block holding the study-list window whose
  // selection is dropped (the alternate and the ordinary open).
  kMMformatSlAlternate = 524,
  kMMformatSlItems = 525,
};

// A dropped block's first bytes as a value of T (a serial number or an
// address); false when the block is missing or shorter.
template <class T>
bool MMreadDropBlock(HGLOBAL data, T *out) {
  if (!data || ::GlobalSize(data) < sizeof(T)) return false;
  const void *bytes = ::GlobalLock(data);
  if (!bytes) return false;
  std::memcpy(out, bytes, sizeof(T));
  ::GlobalUnlock(data);
  return true;
}

// What the drop target needs of its view.
class CMMdropView {
 public:
  // A client point where a drop may land.
  virtual BOOL IsPointInView(POINT point) = 0;
  // Reads the block (the drop target frees it); 1 when handled.
  virtual int32_t OnDropData(HGLOBAL data, uint32_t format, int32_t x, int32_t y) = 0;

 protected:
  ~CMMdropView() = default;
};

// What the data source needs of the dragged view.
class CMMdragView {
 public:
  // A packed DIB of what the view shows, in global memory the caller owns;
  // null when it cannot be rendered.
  virtual HGLOBAL CreatePackedDib(int32_t *headerSize) = 0;

 protected:
  ~CMMdragView() = default;
};
