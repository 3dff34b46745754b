#include "dicom/DCODindex.h"

#include <algorithm>

namespace {

constexpr uint64_t kTopBit = 1;
constexpr int kPositionShift = 1;
constexpr int kTagShift = 32;
// Positions fit the 31 bits between the tag and the top bit.
constexpr size_t kMaxElements = size_t(1) << 31;
// Buffers kept for the thread's next index stay below this many entries: a
// DICOMDIR's tree must not stay behind in every thread that read one.
constexpr size_t kKeptCapacity = 4096;

// The vectors of the thread's last index, handed on to its next one.
thread_local std::vector<uint64_t> tSpareKeys;
thread_local std::vector<DCelement *> tSpareElements;

uint32_t tagOf(uint64_t key) { return uint32_t(key >> kTagShift); }

// The next element after e in pre-order that stays beneath limit (e's own
// children first, then its siblings and its owners' siblings).
DCelement *nextBeneath(DCelement *e, const DCnode *limit) {
  if (e->children.head) return reinterpret_cast<DCelement *>(e->children.head);
  for (DCnode *n = &e->hdr; n && n != limit && n->kind == DCOD_KIND_ELEMENT; n = n->owner)
    if (n->link.next) return reinterpret_cast<DCelement *>(n->link.next);
  return nullptr;
}

}  // namespace

DCODtagIndex::DCODtagIndex(DCdata *root) : root_(root) {
  keys_.swap(tSpareKeys);
  elements_.swap(tSpareElements);
  keys_.clear();
  elements_.clear();
  // The dataset's own elements are walked one by one, each one's subtree
  // beneath it: what lies in the dataset itself is known by the walk, not by
  // an owner pointer.
  for (DCelement *top = DCODfirstChild(root); top; top = DCODnextSibling(top)) {
    for (DCelement *e = top; e; e = nextBeneath(e, &top->hdr)) {
      if (elements_.size() >= kMaxElements) {
        complete_ = false;
        return;
      }
      const uint64_t position = elements_.size();
      keys_.push_back(uint64_t(e->tag) << kTagShift | position << kPositionShift |
                      (e == top ? kTopBit : 0));
      elements_.push_back(e);
    }
  }
  // A dataset without sequences is mostly read in order already.
  if (!std::is_sorted(keys_.begin(), keys_.end())) std::sort(keys_.begin(), keys_.end());
}

DCODtagIndex::~DCODtagIndex() {
  if (keys_.capacity() <= kKeptCapacity && keys_.capacity() > tSpareKeys.capacity())
    keys_.swap(tSpareKeys);
  if (elements_.capacity() <= kKeptCapacity && elements_.capacity() > tSpareElements.capacity())
    elements_.swap(tSpareElements);
}

const uint64_t *DCODtagIndex::FirstOf(uint32_t tag) const {
  const uint64_t *it =
      std::lower_bound(keys_.data(), keys_.data() + keys_.size(), uint64_t(tag) << kTagShift);
  return it != keys_.data() + keys_.size() && tagOf(*it) == tag ? it : nullptr;
}

DCelement *DCODtagIndex::Anywhere(uint32_t tag) const {
  if (!complete_) return DCODfindElement(root_, nullptr, tag, 1);
  const uint64_t *it = FirstOf(tag);
  return it ? elements_[size_t(*it >> kPositionShift) & (kMaxElements - 1)] : nullptr;
}

DCelement *DCODtagIndex::Top(uint32_t tag) const {
  if (!complete_) return DCODfindElement(root_, nullptr, tag, 0);
  const uint64_t *end = keys_.data() + keys_.size();
  for (const uint64_t *it = FirstOf(tag); it && it != end && tagOf(*it) == tag; ++it)
    if (*it & kTopBit) return elements_[size_t(*it >> kPositionShift) & (kMaxElements - 1)];
  return nullptr;
}
