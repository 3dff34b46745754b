// A reference-counted base: the object deletes itself when the last
// reference is released. Made with new; the count starts at 0, so the first
// owner calls AddRef. Not thread-safe: UI thread only.
#pragma once

#include <stdint.h>

class CQyUIRefCounted {
 public:
  CQyUIRefCounted() = default;
  CQyUIRefCounted(const CQyUIRefCounted &) = delete;
  CQyUIRefCounted &operator=(const CQyUIRefCounted &) = delete;
  virtual ~CQyUIRefCounted() = default;

  int32_t AddRef() { return ++m_refCount; }
  // The new count; at 0 the object is deleted.
  int32_t Release() {
    int32_t count = --m_refCount;
    if (count == 0) delete this;
    return count;
  }

  int32_t m_refCount = 0;
};
