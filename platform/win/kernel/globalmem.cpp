#include "platform/win/kernel/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
  void *data;
  SIZE_T size;
  UINT flags;
  LONG locks;
};

// Handles are checked against the live set, so a stale or bogus handle is
// refused instead of dereferenced. The set outlives every static object: an
// object made before the first block (an application holding its printer's
// blocks) frees them from its destructor while the program ends.
std::mutex &lock() {
  static auto *m = new std::mutex();
  return *m;
}
std::unordered_map<HGLOBAL, Block> &blocks() {
  static auto *b = new std::unordered_map<HGLOBAL, Block>();
  return *b;
}

Block *find(HGLOBAL h) {
  auto it = blocks().find(h);
  return it == blocks().end() ? nullptr : &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  // Zero-byte blocks still get an address so every handle is distinct.
  void *data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!data) return nullptr;
  HGLOBAL h = data;
  if (flags & GMEM_MOVEABLE) {
    h = std::malloc(1);  // a distinct token for the handle
    if (!h) {
      std::free(data);
      return nullptr;
    }
  }
  std::lock_guard<std::mutex> g(lock());
  blocks()[h] = Block{data, bytes, flags, 0};
  return h;
}

LPVOID GlobalLock(HGLOBAL mem) {
  std::lock_guard<std::mutex> g(lock());
  Block *b = find(mem);
  if (!b) return nullptr;
  if (b->flags & GMEM_MOVEABLE) b->locks++;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  std::lock_guard<std::mutex> g(lock());
  Block *b = find(mem);
  if (!b || b->locks <= 0) return FALSE;
  return --b->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  std::lock_guard<std::mutex> g(lock());
  Block *b = find(mem);
  return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  Block b;
  {
    std::lock_guard<std::mutex> g(lock());
    Block *p = find(mem);
    if (!p) return mem;
    b = *p;
    blocks().erase(mem);
  }
  if (b.flags & GMEM_MOVEABLE) std::free(mem);
  std::free(b.data);
  return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID mem) {
  std::lock_guard<std::mutex> g(lock());
  for (auto &kv : blocks())
    if (kv.first == mem || kv.second.data == mem) return kv.first;
  return nullptr;
}
