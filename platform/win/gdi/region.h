// Regions: sets of pixels held as bands of rows (sorted top to bottom, never
// overlapping), each band a sorted list of disjoint spans that do not touch.
// Two equal sets always have the same bands, so equality is a comparison of
// the arrays. Coordinates are 32-bit as regions are in the Windows layer; the
// rasteriser builds a region only inside its clip box.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/gdi/geometry.h"

namespace gdi {

class Region {
 public:
  struct Span {
    int32_t left, right;  // right excluded
    friend bool operator==(const Span &, const Span &) = default;
  };
  struct Band {
    int32_t top, bottom;    // bottom excluded
    uint32_t first, count;  // its spans in spans()
    friend bool operator==(const Band &, const Band &) = default;
  };
  enum class Op { And, Or, Xor, Diff };

  // Adds bands in top-to-bottom order; equal neighbouring bands merge.
  class Builder {
   public:
    // spans sorted by left; overlapping or touching spans are merged here.
    void addBand(int32_t top, int32_t bottom, const Span *spans, size_t count);
    void addRow(int32_t y, const Span *spans, size_t count) { addBand(y, y + 1, spans, count); }
    void addRow(int32_t y, const std::vector<Span> &spans) {
      addRow(y, spans.data(), spans.size());
    }
    Region finish();

   private:
    std::vector<Band> bands_;
    std::vector<Span> spans_;
    std::vector<Span> merged_;
  };

  Region() = default;
  // The rectangle clamped to 32-bit coordinates; empty when it is empty.
  static Region fromRect(const IntRect &r);
  static Region combine(const Region &a, const Region &b, Op op);

  bool empty() const { return bands_.empty(); }
  IntRect bounds() const { return bounds_; }
  // Number of rectangles (a span of a band is one).
  size_t rectCount() const { return spans_.size(); }
  bool isRect() const { return bands_.size() == 1 && spans_.size() == 1; }
  bool contains(int64_t x, int64_t y) const;
  bool intersects(const IntRect &r) const;
  // False, leaving the region as it was, when a coordinate would leave the
  // 32-bit range.
  bool offset(int64_t dx, int64_t dy);
  Region intersected(const IntRect &r) const { return combine(*this, fromRect(r), Op::And); }

  const std::vector<Band> &bands() const { return bands_; }
  const std::vector<Span> &spans() const { return spans_; }
  // Index of the band holding row y, or -1.
  int64_t bandAt(int64_t y) const;

  template <class F>
  void forEachRect(F f) const {
    for (const Band &b : bands_)
      for (uint32_t i = 0; i < b.count; ++i) {
        const Span &s = spans_[b.first + i];
        f(IntRect{s.left, b.top, s.right, b.bottom});
      }
  }

  friend bool operator==(const Region &a, const Region &b) {
    return a.bands_ == b.bands_ && a.spans_ == b.spans_;
  }

 private:
  std::vector<Band> bands_;
  std::vector<Span> spans_;
  IntRect bounds_;
};

}  // namespace gdi
