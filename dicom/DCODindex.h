// The look-ups of one dataset's elements by tag, answered from one pass over
// its tree instead of a walk per look-up (an import asks a hundred of them).
//
// Ownership: the index refers to the tree's elements and owns none. It holds
// only while the tree keeps its shape: adding, removing or moving an element
// of the dataset makes its answers stale, so it lives no longer than a
// read-only pass over the dataset (an import).
#pragma once

#include <cstdint>
#include <vector>

#include "dicom/DCODtree.h"

class DCODtagIndex {
 public:
  // Indexes every element of root, items and their elements included.
  explicit DCODtagIndex(DCdata *root);
  DCODtagIndex(const DCODtagIndex &) = delete;
  DCODtagIndex &operator=(const DCODtagIndex &) = delete;
  ~DCODtagIndex();

  DCdata *Root() const { return root_; }
  // The first element of the dataset itself with this tag, as
  // DCODfindElement(root, nullptr, tag, 0).
  DCelement *Top(uint32_t tag) const;
  // The first element with this tag in the tree's pre-order, nested items
  // included, as DCODfindElement(root, nullptr, tag, 1).
  DCelement *Anywhere(uint32_t tag) const;

 private:
  // tag << 32 | pre-order position << 1 | 1 for an element of the dataset
  // itself: sorted, the elements of one tag follow each other in pre-order.
  const uint64_t *FirstOf(uint32_t tag) const;

  DCdata *root_;
  bool complete_ = true;  // false: too many elements, every answer walks the tree
  std::vector<uint64_t> keys_;
  std::vector<DCelement *> elements_;  // by pre-order position
};
