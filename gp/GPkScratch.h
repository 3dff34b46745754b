// Work memory a kernel keeps on its thread from call to call: a steady run
// of calls of one size allocates nothing. Each use site has its own
// thread_local instance; what one call takes stays its own until the call
// on that thread returns (kernels do not nest).
#pragma once

#include <cstddef>
#include <memory>
#include <new>

// Room for n elements of T, kept and grown, never shrunk below what was
// asked; null when memory runs out. Earlier contents are not kept.
template <class T> struct GPkScratch {
  std::unique_ptr<T[]> buf;
  size_t cap = 0;
  T* get(size_t n) {
    if (n > cap) {
      buf.reset(new (std::nothrow) T[n]);
      cap = buf ? n : 0;
    }
    return buf.get();
  }
};
