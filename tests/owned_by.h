// Owners for what a test makes, so that a failed ASSERT leaks nothing: a
// unique_ptr that releases with the module's own function, whether that
// takes the object (OBstudyFree, free) or the place that points to it
// (DCODdeleteData).
#pragma once

#include <cstdlib>
#include <memory>
#include <type_traits>

template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T *p) const {
    if constexpr (std::is_invocable_v<decltype(Release), T *>) {
      Release(p);
    } else {
      T *place = p;
      Release(&place);
    }
  }
};

template <typename T, auto Release>
using OwnedBy = std::unique_ptr<T, ReleaseWith<Release>>;

inline void releaseMemory(void *p) { std::free(p); }

// Memory from malloc (the texts and arrays the modules hand out).
template <typename T>
using Malloced = OwnedBy<T, releaseMemory>;
