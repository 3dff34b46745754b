#include "base/BAspareBuffers.h"

#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QY_SPARES_ASAN 1
#endif
#endif
#if !defined(QY_SPARES_ASAN) && defined(__SANITIZE_ADDRESS__)
#define QY_SPARES_ASAN 1
#endif
#ifdef QY_SPARES_ASAN
#include <sanitizer/asan_interface.h>
#define QY_HIDE(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QY_SHOW(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QY_HIDE(p, n) ((void)(p), (void)(n))
#define QY_SHOW(p, n) ((void)(p), (void)(n))
#endif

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
  // The slot a block goes to when all hold one: the oldest let go, so that
  // sizes no longer asked for (a medium of another block size) do not hold
  // every slot for the thread's life.
  int next = 0;
  ~Spares() {
    for (Spare &s : kept) {
      if (s.block) QY_SHOW(s.block, s.size);
      std::free(s.block);
    }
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
        // A kept block is out of reach (the sanitizer reports a reader that
        // kept a pointer into it) until taken again.
        QY_SHOW(block, size);
        return block;
      }
  return std::malloc(size);
}

extern "C" void BAgiveBuffer(void *buffer, size_t size) {
  if (!buffer) return;
  Spares *kept = size > 0 && size <= kMostKept ? spares() : nullptr;
  if (!kept) {
    std::free(buffer);
    return;
  }
  Spare *slot = nullptr;
  for (Spare &s : kept->kept)
    if (!s.block) {
      slot = &s;
      break;
    }
  if (!slot) {
    slot = &kept->kept[kept->next];
    kept->next = (kept->next + 1) % kKept;
    QY_SHOW(slot->block, slot->size);
    std::free(slot->block);
  }
  slot->block = buffer;
  slot->size = size;
  QY_HIDE(buffer, size);
}
