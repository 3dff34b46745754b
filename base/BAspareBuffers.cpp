#include "base/BAspareBuffers.h"

#include <cstdlib>

namespace {

// A stdio buffer and a read buffer per open file, two files at once (the
// list's read and the viewer's): a handful, a few tens of kilobytes.
constexpr int kKept = 4;
// Larger blocks are malloc's own to map and unmap.
constexpr size_t kMostKept = 64 * 1024;

struct Spare {
  void *block = nullptr;
  size_t size = 0;
};

// Set once the thread's spares are gone: a stream closed later on the
// thread (by a static object at exit) goes to malloc itself.
thread_local bool tGone = false;

struct Spares {
  Spare kept[kKept];
  ~Spares() {
    for (Spare &s : kept) std::free(s.block);
    tGone = true;
  }
};

Spares *spares() {
  if (tGone) return nullptr;
  thread_local Spares s;
  return &s;
}

}  // namespace

extern "C" void *BAtakeBuffer(size_t size) {
  Spares *kept = size > 0 && size <= kMostKept ? spares() : nullptr;
  if (kept)
    for (Spare &s : kept->kept)
      if (s.block && s.size == size) {
        void *block = s.block;
        s.block = nullptr;
        return block;
      }
  return std::malloc(size);
}

extern "C" void BAgiveBuffer(void *buffer, size_t size) {
  if (!buffer) return;
  Spares *kept = size > 0 && size <= kMostKept ? spares() : nullptr;
  if (kept)
    for (Spare &s : kept->kept)
      if (!s.block) {
        s.block = buffer;
        s.size = size;
        return;
      }
  std::free(buffer);
}
