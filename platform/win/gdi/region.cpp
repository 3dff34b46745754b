/*
 * Builds, combines and queries pixel sets held as sorted bands of sorted spans. Shapes pass
 * through a Builder, whose addBand puts each band into one canonical form before finish hands the
 * arrays over and computes the bounds. combine walks two regions from top to bottom, has
 * mergeSpans sweep each slice of rows, and feeds the result to a Builder. The queries rely on that
 * order for binary search and early exit, so code that changes bands or spans must keep them
 * sorted and merged.
 */
#include "platform/win/gdi/region.h"

#include <algorithm>

namespace gdi {

namespace {

constexpr int64_t kMin = INT32_MIN;
constexpr int64_t kMax = INT32_MAX;

// A rectangle wholly beyond the range collapses to zero width or height: left 3000000000 and right
// 4000000000 both become 2147483647.
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp(v, kMin, kMax)); }

// Each operation gives false for (false, false). The sweep therefore closes its last span once
// both lists end, and combine can skip rows that neither region covers.
bool apply(Region::Op op, bool a, bool b) {
  switch (op) {
    case Region::Op::And:
      return a && b;
    case Region::Op::Or:
      return a || b;
    case Region::Op::Xor:
      return a != b;
    default:
      return a && !b;
  }
}

// Boolean combination of two sorted span lists by a sweep over their edges.
void mergeSpans(const Region::Span *a, size_t na, const Region::Span *b, size_t nb, Region::Op op,
                std::vector<Region::Span> &out) {
  out.clear();
  size_t pa = 0, pb = 0;  // edge counters: span i has edges 2i (left) and 2i+1 (right)
  bool inA = false, inB = false, in = false;
  int32_t start = 0;
  auto edge = [](const Region::Span *s, size_t p) {
    return (p & 1) ? s[p >> 1].right : s[p >> 1].left;
  };
  while (pa < 2 * na || pb < 2 * nb) {
    int64_t xa = pa < 2 * na ? edge(a, pa) : INT64_MAX;
    int64_t xb = pb < 2 * nb ? edge(b, pb) : INT64_MAX;
    int64_t x = std::min(xa, xb);
    // Both lists toggle at a shared x before the result is tested. Or of [0,5) and [5,9) stays
    // true at 5 and yields the single span [0,9), so output spans do not touch.
    if (xa == x) {
      inA = !inA;
      ++pa;
    }
    if (xb == x) {
      inB = !inB;
      ++pb;
    }
    bool now = apply(op, inA, inB);
    // A span opens or closes only where the result changes. Xor of [0,10) and [5,15) opens at 0,
    // closes at 5, reopens at 10 and closes at 15.
    if (now != in) {
      if (now)
        start = static_cast<int32_t>(x);
      else
        out.push_back({start, static_cast<int32_t>(x)});
      in = now;
    }
  }
}

}  // namespace

void Region::Builder::addBand(int32_t top, int32_t bottom, const Span *spans, size_t count) {
  if (top >= bottom) return;
  merged_.clear();
  for (size_t i = 0; i < count; ++i) {
    if (spans[i].left >= spans[i].right) continue;
    // The test includes equality, so [0,4) and [4,7) become [0,7). It looks only at the last span,
    // which is why the input must be sorted by left.
    if (!merged_.empty() && spans[i].left <= merged_.back().right)
      merged_.back().right = std::max(merged_.back().right, spans[i].right);
    else
      merged_.push_back(spans[i]);
  }
  if (merged_.empty()) return;
  if (!bands_.empty()) {
    Band &last = bands_.back();
    if (last.bottom == top && last.count == merged_.size() &&
        std::equal(merged_.begin(), merged_.end(), spans_.begin() + last.first)) {
      last.bottom = bottom;
      return;
    }
  }
  // The band records the current size of spans_ as its first index, so it must be pushed before
  // the spans are appended.
  bands_.push_back(
      {top, bottom, static_cast<uint32_t>(spans_.size()), static_cast<uint32_t>(merged_.size())});
  spans_.insert(spans_.end(), merged_.begin(), merged_.end());
}

Region Region::Builder::finish() {
  Region r;
  r.bands_ = std::move(bands_);
  r.spans_ = std::move(spans_);
  // A moved-from vector has an unspecified state; clearing makes the builder ready for another
  // region.
  bands_.clear();
  spans_.clear();
  if (!r.bands_.empty()) {
    int64_t left = INT64_MAX, right = INT64_MIN;
    for (const Band &b : r.bands_) {
      // Spans are sorted and disjoint, so a band's first span holds its left extreme and its last
      // span the right one.
      left = std::min<int64_t>(left, r.spans_[b.first].left);
      right = std::max<int64_t>(right, r.spans_[b.first + b.count - 1].right);
    }
    r.bounds_ = IntRect{left, r.bands_.front().top, right, r.bands_.back().bottom};
  }
  return r;
}

Region Region::fromRect(const IntRect &rect) {
  IntRect c{clamp32(rect.left), clamp32(rect.top), clamp32(rect.right), clamp32(rect.bottom)};
  Builder b;
  if (!c.empty()) {
    Span s{static_cast<int32_t>(c.left), static_cast<int32_t>(c.right)};
    b.addBand(static_cast<int32_t>(c.top), static_cast<int32_t>(c.bottom), &s, 1);
  }
  return b.finish();
}

Region Region::combine(const Region &a, const Region &b, Op op) {
  Builder out;
  std::vector<Span> spans;
  size_t ia = 0, ib = 0;
  const size_t na = a.bands_.size(), nb = b.bands_.size();
  int64_t y = INT64_MIN;
  while (ia < na || ib < nb) {
    while (ia < na && a.bands_[ia].bottom <= y) ++ia;
    while (ib < nb && b.bands_[ib].bottom <= y) ++ib;
    if (ia >= na && ib >= nb) break;
    bool inA = ia < na && a.bands_[ia].top <= y;
    bool inB = ib < nb && b.bands_[ib].top <= y;
    if (!inA && !inB) {
      // In a gap y jumps straight to the nearest top. This also replaces the INT64_MIN start value
      // before any narrowing to 32 bits.
      y = std::min(ia < na ? a.bands_[ia].top : INT64_MAX, ib < nb ? b.bands_[ib].top : INT64_MAX);
      continue;
    }
    // The slice ends at the nearest band edge of either region, so within it both span lists are
    // constant.
    int64_t next = std::min(inA ? a.bands_[ia].bottom : (ia < na ? a.bands_[ia].top : INT64_MAX),
                            inB ? b.bands_[ib].bottom : (ib < nb ? b.bands_[ib].top : INT64_MAX));
    const Span *sa = inA ? &a.spans_[a.bands_[ia].first] : nullptr;
    const Span *sb = inB ? &b.spans_[b.bands_[ib].first] : nullptr;
    mergeSpans(sa, inA ? a.bands_[ia].count : 0, sb, inB ? b.bands_[ib].count : 0, op, spans);
    out.addBand(static_cast<int32_t>(y), static_cast<int32_t>(next), spans.data(), spans.size());
    y = next;
  }
  return out.finish();
}

int64_t Region::bandAt(int64_t y) const {
  auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                             [](int64_t v, const Band &b) { return v < b.top; });
  // The search finds the first band starting below y; the one before it is the only candidate.
  // With bands [0,10) and [20,30), row 15 leads to the first band and fails the bottom test.
  if (it == bands_.begin()) return -1;
  --it;
  return y < it->bottom ? it - bands_.begin() : -1;
}

bool Region::contains(int64_t x, int64_t y) const {
  int64_t bi = bandAt(y);
  if (bi < 0) return false;
  const Band &b = bands_[static_cast<size_t>(bi)];
  const Span *first = &spans_[b.first], *last = first + b.count;
  auto it = std::upper_bound(first, last, x, [](int64_t v, const Span &s) { return v < s.left; });
  if (it == first) return false;
  --it;
  return x < it->right;
}

bool Region::intersects(const IntRect &r) const {
  if (r.empty() || bounds_.intersected(r).empty()) return false;
  for (const Band &b : bands_) {
    if (b.bottom <= r.top) continue;
    // Bands are sorted, so later ones lie below the rectangle too.
    if (b.top >= r.bottom) break;
    for (uint32_t i = 0; i < b.count; ++i) {
      const Span &s = spans_[b.first + i];
      if (s.right > r.left && s.left < r.right) return true;
    }
  }
  return false;
}

bool Region::offset(int64_t dx, int64_t dy) {
  if (empty()) return true;
  // The bounds enclose each band and span, so this one test covers all coordinates and runs before
  // anything is changed.
  if (bounds_.left + dx < kMin || bounds_.right + dx > kMax || bounds_.top + dy < kMin ||
      bounds_.bottom + dy > kMax)
    return false;
  for (Band &b : bands_) {
    b.top = static_cast<int32_t>(b.top + dy);
    b.bottom = static_cast<int32_t>(b.bottom + dy);
  }
  for (Span &s : spans_) {
    s.left = static_cast<int32_t>(s.left + dx);
    s.right = static_cast<int32_t>(s.right + dx);
  }
  bounds_ = bounds_.translated(dx, dy);
  return true;
}

}  // namespace gdi
