// What the viewer's shared objects have in common: a count that starts at 1
// and deletes the object at 0, and lists that hold one reference per element.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

// Drops one reference; deletes the object when none is left. The count left.
template <class T>
int32_t MMreleaseRef(T *object, int32_t &count) {
  const int32_t left = --count;
  if (left == 0) delete object;
  return left;
}

// Puts item into list before index (appending for -1 or past the end),
// taking the caller's reference; when memory runs out the reference is
// dropped with release and the result is false.
template <class T, class Release>
bool MMinsertRef(std::vector<T *> &list, int index, T *item, Release release) {
  if (!item) return false;
  try {
    if (index < 0 || index >= int(list.size()))
      list.push_back(item);
    else
      list.insert(list.begin() + index, item);
  } catch (const std::bad_alloc &) {
    release(item);
    return false;
  }
  return true;
}

// The same for reference-counted items.
template <class T>
bool MMinsertRef(std::vector<T *> &list, int index, T *item) {
  return MMinsertRef(list, index, item, [](T *t) { t->Release(); });
}
