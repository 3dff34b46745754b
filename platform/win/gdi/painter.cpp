/*
 * Turns drawing calls in logical coordinates into pixel writes on one target bitmap. Coordinates
 * pass through targetTransform(), the result becomes a region of covered pixels, and paintSolid()
 * or paintBrush() cuts that region to effectiveClip() before writing; thin lines and single pixels
 * test the clip themselves. Pen, brush, mix mode and clip come from state_, while the combined
 * clip is cached in clipCache_ until clipValid_ is cleared. A target may be created lazily, so
 * makeTarget() has to run before target_ is tested or used.
 */
#include "platform/win/gdi/painter.h"

#include <algorithm>
#include <cstdlib>

namespace gdi {

namespace {

using i128 = __int128;

// Dash runs of the cosmetic styles, in pixels (on, off, on, ...).
const std::vector<uint32_t> &styleRuns(PenDesc::Style s) {
  static const std::vector<uint32_t> kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6},
      kDashDotDot{9, 3, 3, 3, 3, 3}, kAlternate{1, 1}, kNone{};
  switch (s) {
    case PenDesc::Style::Dash:
      return kDash;
    case PenDesc::Style::Dot:
      return kDot;
    case PenDesc::Style::DashDot:
      return kDashDot;
    case PenDesc::Style::DashDotDot:
      return kDashDotDot;
    case PenDesc::Style::Alternate:
      return kAlternate;
    // Solid, InsideFrame, Null and User all end here; the empty list adds up to zero, which Dashes
    // reads as a solid line.
    default:
      return kNone;
  }
}

// Answers whether a position along a line falls on a dash or in a gap. The runs repeat with period
// total_; a zero total, from an empty list or from all-zero user runs, means solid.
class Dashes {
 public:
  explicit Dashes(const PenDesc &pen) {
    const std::vector<uint32_t> &runs =
        pen.style == PenDesc::Style::User ? pen.dashes : styleRuns(pen.style);
    for (uint32_t r : runs) total_ += r;
    if (total_ == 0) return;
    runs_ = runs;
    if (runs_.size() & 1) runs_.push_back(0);  // an odd list ends with an empty gap
  }
  bool solid() const { return total_ == 0; }
  // Must not be called when solid() is true, because the remainder would divide by zero. Runs with
  // an even index are lit: with runs 18, 6, position 20 leaves 2 after the first run, falls in run
  // 1 and is a gap, while position 24 wraps to 0 and is lit.
  bool on(int64_t pos) const {
    uint64_t p = static_cast<uint64_t>(pos) % total_;
    for (size_t i = 0; i < runs_.size(); ++i) {
      if (p < runs_[i]) return (i & 1) == 0;
      p -= runs_[i];
    }
    return false;
  }

 private:
  std::vector<uint32_t> runs_;
  uint64_t total_ = 0;
};

// Calls f(y, left, right) with half-open spans. The rows of a band share one span list, so the
// list is walked again for each row from top up to, but not including, bottom.
template <class F>
void forEachSpan(const Region &r, F f) {
  const auto &spans = r.spans();
  for (const Region::Band &b : r.bands())
    for (int32_t y = b.top; y < b.bottom; ++y)
      for (uint32_t i = 0; i < b.count; ++i)
        f(y, spans[b.first + i].left, spans[b.first + i].right);
}

// Remainder in 0..m-1 for a positive m. The built-in % keeps the sign of a, so -3 % 8 gives -3 and
// is lifted to 5; this lets patterns run on evenly to the left of and above their origin.
int64_t posMod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// The hatch styles as 8 x 8 bit rows (set bits draw in the brush colour).
bool hatchBit(int hatch, int x, int y) {
  switch (hatch) {
    case 0:
      return y == 7;  // horizontal
    case 1:
      return x == 7;  // vertical
    case 2:
      return x == y;  // forward diagonal
    case 3:
      return x + y == 7;  // backward diagonal
    case 4:
      return x == 7 || y == 7;  // cross
    default:
      return x == y || x + y == 7;  // diagonal cross
  }
}

}  // namespace

// Mixes bitwise, so bits above the target's pixel depth may come out set; callers mask the result
// with valueMask().
uint32_t applyRop2(int rop2, uint32_t s, uint32_t d) {
  switch (rop2) {
    case kRop2Copy:
      return s;
    case kRop2Xor:
      return s ^ d;
    case kRop2Not:
      return ~d;
    case kRop2Nop:
      return d;
    case kRop2Black:
      return 0;
    case kRop2White:
      return ~0u;
    default:
      break;
  }
  // The number minus one is a four-bit truth table, where bit i gives the result for source bit i
  // >> 1 and target bit i & 1. Operation 9 gives t = 8, so only i = 3 contributes and the result
  // is s & d. The & 15 wraps numbers outside 1..16 into the table.
  unsigned t = static_cast<unsigned>(rop2 - 1) & 15u;
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i)
    if ((t >> i) & 1) r |= ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

uint32_t applyRop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0xCC:
      return s;
    case 0xF0:
      return p;
    case 0x00:
      return 0;
    case 0xFF:
      return ~0u;
    case 0x55:
      return ~d;
    case 0x88:
      return s & d;
    case 0xEE:
      return s | d;
    case 0x66:
      return s ^ d;
    case 0x5A:
      return p ^ d;
    default:
      break;
  }
  // The code is an eight-entry truth table indexed by pattern (4), source (2) and target (1). For
  // 0xC0 bits 6 and 7 are set, giving p & s & ~d together with p & s & d, which is p & s. The
  // cases above are shortcuts for the same table.
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

void Painter::setTarget(BitmapPtr target, IntPoint origin) {
  target_ = std::move(target);
  // Drops a pending factory, otherwise the next makeTarget() would replace the bitmap just set.
  make_ = nullptr;
  origin_ = origin;
  // The target's bounds are part of the cached clip, so it has to be rebuilt.
  clipValid_ = false;
}

void Painter::setVisible(std::optional<Region> visible) {
  visible_ = std::move(visible);
  clipValid_ = false;
}

int Painter::save() {
  saved_.push_back(state_);
  return depth();
}

// Returns to the state stored by the save that returned this level, and discards that entry and
// the later ones. At depth 3, level -1 becomes 3 (the latest save) and -3 becomes 1; 0, or
// anything outside 1..3 after the conversion, fails and changes nothing.
bool Painter::restore(int level) {
  int d = depth();
  if (level < 0) level = d + level + 1;
  if (level < 1 || level > d) return false;
  state_ = saved_[static_cast<size_t>(level - 1)];
  saved_.resize(static_cast<size_t>(level - 1));
  clipValid_ = false;
  return true;
}

// Rebuilds the intersection only when clipValid_ is false. state() hands out a mutable state, so
// code that changes the clip through it must call stateChanged() or the old region stays in use.
// Without a target the result is empty, and nothing is drawn. The reference points at the cache,
// so its contents change with the next rebuild.
const Region &Painter::effectiveClip() {
  if (!clipValid_) {
    makeTarget();
    Region r = target_ ? Region::fromRect(target_->bounds()) : Region();
    if (visible_) r = Region::combine(r, *visible_, Region::Op::And);
    if (state_.clip) r = Region::combine(r, *state_.clip, Region::Op::And);
    clipCache_ = std::move(r);
    clipValid_ = true;
  }
  return clipCache_;
}

IntRect Painter::clipBox() { return effectiveClip().bounds(); }

// The origin is added to the translation after the state's transform, so it counts in target
// pixels and is not scaled.
Transform Painter::targetTransform() const {
  Transform t = state_.transform;
  t.dx += static_cast<double>(origin_.x);
  t.dy += static_cast<double>(origin_.y);
  return t;
}

IntPoint Painter::toTarget(int64_t x, int64_t y) const { return targetTransform().map(x, y); }

IntRect Painter::toTarget(const IntRect &r) const { return targetTransform().mapRect(r); }

// --- fills ---------------------------------------------------------------

void Painter::paintSolid(const Region &cover, Rgb color, int rop2) {
  makeTarget();
  // Operation 11 leaves the target as it is, so the region work is skipped.
  if (!target_ || rop2 == kRop2Nop) return;
  Region vis = Region::combine(cover, effectiveClip(), Region::Op::And);
  Bitmap &t = *target_;
  uint32_t v = t.encode(color), mask = t.valueMask();
  // A plain copy needs no read of the old pixels and can fill whole spans; the other operations go
  // pixel by pixel.
  if (rop2 == kRop2Copy) {
    forEachSpan(vis, [&](int32_t y, int32_t x0, int32_t x1) { t.fillSpan(y, x0, x1, v); });
    return;
  }
  forEachSpan(vis, [&](int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; ++x) t.set(x, y, applyRop2(rop2, v, t.get(x, y)) & mask);
  });
}

// Expands the brush into a table of pw_ x ph_ pixel values already encoded for the target, so at()
// only has to look up an index. A solid brush is a 1 x 1 table. A null brush leaves the table
// empty, and none_ keeps at() away from it.
BrushSampler::BrushSampler(const BrushDesc &brush, const PainterState &state, IntPoint origin,
                           const Bitmap &t) {
  // The brush origin is in device coordinates; adding the painter's origin moves it to target
  // coordinates, which is what at() receives.
  ox_ = state.brushOrigin.x + origin.x;
  oy_ = state.brushOrigin.y + origin.y;
  switch (brush.kind) {
    case BrushDesc::Kind::Null:
      none_ = true;
      return;
    case BrushDesc::Kind::Solid:
      values_.assign(1, t.encode(brush.color));
      skip_.assign(1, 0);
      return;
    case BrushDesc::Kind::Hatch: {
      pw_ = ph_ = 8;
      values_.resize(64);
      skip_.resize(64);
      uint32_t fg = t.encode(brush.color), bg = t.encode(state.bkColor);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          bool on = hatchBit(brush.hatch, x, y);
          values_[y * 8 + x] = on ? fg : bg;
          // Hatch gaps are left untouched in transparent mode and painted in the background colour
          // in opaque mode.
          skip_[y * 8 + x] = !on && state.bkMode == BkMode::Transparent;
        }
      return;
    }
    case BrushDesc::Kind::Pattern: {
      const Bitmap &p = *brush.pattern;
      pw_ = p.width();
      ph_ = p.height();
      values_.resize(static_cast<size_t>(pw_) * ph_);
      skip_.assign(values_.size(), 0);
      // A monochrome pattern has no colours of its own: its set bits take the background colour
      // and its clear bits the text colour. Other patterns are converted pixel by pixel from their
      // RGB values.
      uint32_t fg = t.encode(state.textColor), bg = t.encode(state.bkColor);
      for (int y = 0; y < ph_; ++y)
        for (int x = 0; x < pw_; ++x)
          values_[static_cast<size_t>(y) * pw_ + x] =
              p.monochrome() ? (p.get(x, y) ? bg : fg) : t.encode(p.getRgb(x, y));
      return;
    }
  }
}

// Returns false, leaving value unchanged, where the brush paints nothing. With an 8-pixel pattern
// and its origin at 0, x = -1 reads column 7.
bool BrushSampler::at(int64_t x, int64_t y, uint32_t &value) const {
  if (none_) return false;
  size_t i =
      static_cast<size_t>(posMod(y - oy_, ph_)) * pw_ + static_cast<size_t>(posMod(x - ox_, pw_));
  if (skip_[i]) return false;
  value = values_[i];
  return true;
}

// Takes coverage in target coordinates and clips it here, so callers need not clip exactly. Pixels
// the sampler skips keep their old value whatever the mix mode.
void Painter::paintBrush(const Region &cover, const BrushDesc &brush, int rop2) {
  makeTarget();
  if (!target_ || brush.null()) return;
  if (brush.kind == BrushDesc::Kind::Solid) {
    paintSolid(cover, brush.color, rop2);
    return;
  }
  Region vis = Region::combine(cover, effectiveClip(), Region::Op::And);
  Bitmap &t = *target_;
  const uint32_t mask = t.valueMask();
  BrushSampler sample(brush, state_, origin_, t);
  forEachSpan(vis, [&](int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; ++x) {
      uint32_t v;
      if (sample.at(x, y, v)) t.set(x, y, applyRop2(rop2, v, t.get(x, y)) & mask);
    }
  });
}

void Painter::fillRect(const IntRect &logical, const BrushDesc &brush) {
  // Cutting to the clip box first keeps the region no larger than what can be drawn; paintBrush()
  // then applies the exact clip shape.
  IntRect r = toTarget(logical).intersected(clipBox());
  if (r.empty()) return;
  paintBrush(Region::fromRect(r), brush, kRop2Copy);
}

Region transformRegion(const Region &r, const Transform &t) {
  // A shift by whole pixels moves the region as it is. If offset() reports failure, the result is
  // an empty region.
  if (t.isTranslation() && t.dx == std::floor(t.dx) && t.dy == std::floor(t.dy)) {
    Region c = r;
    if (!c.offset(static_cast<int64_t>(t.dx), static_cast<int64_t>(t.dy))) return Region();
    return c;
  }
  std::vector<Region> parts;
  r.forEachRect([&](const IntRect &rc) { parts.push_back(Region::fromRect(t.mapRect(rc))); });
  // Merges neighbours in rounds, so five parts become three, then two, then one. This avoids
  // adding each small rectangle to an ever larger region; an odd part left at the end moves on to
  // the next round.
  while (parts.size() > 1) {
    std::vector<Region> next;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
      next.push_back(Region::combine(parts[i], parts[i + 1], Region::Op::Or));
    if (parts.size() & 1) next.push_back(std::move(parts.back()));
    parts.swap(next);
  }
  return parts.empty() ? Region() : std::move(parts.front());
}

void Painter::fillRegion(const Region &logical, const BrushDesc &brush) {
  paintBrush(transformRegion(logical, targetTransform()), brush, kRop2Copy);
}

void Painter::invertRegion(const Region &cover) {
  makeTarget();
  if (!target_) return;
  Region vis = Region::combine(cover, effectiveClip(), Region::Op::And);
  Bitmap &t = *target_;
  uint32_t mask = t.valueMask();
  forEachSpan(vis, [&](int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; ++x) t.set(x, y, ~t.get(x, y) & mask);
  });
}

void Painter::patBlt(const IntRect &logical, uint8_t rop3) {
  patBltTarget(toTarget(logical), rop3);
}

// The common codes go to the direct painters, and the rest are computed per pixel. For 0x00 and
// 0xFF black and white pass through encode() as colours instead of being written as raw zero or
// one bits.
void Painter::patBltTarget(const IntRect &target, uint8_t rop3) {
  IntRect r = target.intersected(clipBox());
  makeTarget();
  if (r.empty() || !target_) return;
  Region cover = Region::fromRect(r);
  const bool usesPattern = ropUsesPattern(rop3);
  switch (rop3) {
    case 0xF0:
      paintBrush(cover, state_.brush, kRop2Copy);
      return;
    case 0x00:
      paintSolid(cover, 0x000000, kRop2Copy);
      return;
    case 0xFF:
      paintSolid(cover, 0xFFFFFF, kRop2Copy);
      return;
    case 0x55:
      invertRegion(cover);
      return;
    case 0xAA:
      return;
    default:
      break;
  }
  BrushSampler sample(state_.brush, state_, origin_, *target_);
  // Without a brush an operation that needs the pattern draws nothing, while one that ignores it
  // still runs.
  if (usesPattern && sample.none()) return;
  // Any other operation: pattern and target through the ternary function
  // (there is no source: zero).
  Bitmap &t = *target_;
  Region vis = Region::combine(cover, effectiveClip(), Region::Op::And);
  uint32_t mask = t.valueMask();
  forEachSpan(vis, [&](int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; ++x) {
      uint32_t p = 0;
      // When at() reports a skipped position, p stays 0. The pixel is passed over only if the
      // operation reads the pattern; otherwise p has no influence and the target is still updated.
      if (!sample.at(x, y, p) && usesPattern) continue;
      t.set(x, y, applyRop3(rop3, p, 0, t.get(x, y)) & mask);
    }
  });
}

// --- lines ---------------------------------------------------------------

void Painter::cosmeticLine(IntPoint a, IntPoint b, const PenDesc &pen, int64_t &stylePos) {
  const int64_t dx = b.x - a.x, dy = b.y - a.y;
  makeTarget();
  if ((dx == 0 && dy == 0) || !target_) return;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  const int64_t a0 = xMajor ? a.x : a.y, m0 = xMajor ? a.y : a.x;
  const int64_t step = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const int64_t dm = xMajor ? dy : dx;  // change of the minor coordinate over the line
  // Minor coordinate of step i: the line's value rounded, halves upwards.
  auto minorAt = [&](int64_t i) {
    // Computes floor(i * dm / n + 1/2) in integers, with 128 bits because the product can exceed
    // 64. From (0,0) to (4,2), n is 4 and dm is 2, so steps 0 to 3 give y = 0, 1, 1, 2. Working
    // from i alone gives the same pixels whichever clip rectangle is being drawn.
    return m0 + floorDiv(2 * static_cast<i128>(i) * dm + n, 2 * static_cast<i128>(n));
  };

  Bitmap &t = *target_;
  const Dashes dashes(pen);
  const uint32_t on = t.encode(pen.color), off = t.encode(state_.bkColor), mask = t.valueMask();
  const bool drawGaps = state_.bkMode == BkMode::Opaque;
  const int rop2 = state_.rop2;
  // The dash phase is counted from the line's start, not from the first visible pixel, so clipping
  // does not shift the pattern.
  const int64_t pos0 = stylePos;
  IntRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
              std::max(a.y, b.y) + 1};

  effectiveClip().forEachRect([&](const IntRect &rc) {
    if (rc.intersected(box).empty()) return;
    int64_t majLo = xMajor ? rc.left : rc.top, majHi = (xMajor ? rc.right : rc.bottom) - 1;
    int64_t minLo = xMajor ? rc.top : rc.left, minHi = (xMajor ? rc.bottom : rc.right) - 1;
    // Converts the rectangle's extent on the longer axis into step numbers. Going left from a0 =
    // 10, columns 3 to 6 are steps 4 to 7. The clamp to n - 1 below is what excludes b.
    int64_t lo = step > 0 ? majLo - a0 : a0 - majHi, hi = step > 0 ? majHi - a0 : a0 - majLo;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, n - 1);
    if (lo > hi) return;
    // The minor coordinate is monotonic in i: bisect for the steps inside.
    auto firstWhere = [&](auto pred) {  // first i in [lo, hi + 1) with pred true (pred monotonic)
      int64_t l = lo, h = hi + 1;
      while (l < h) {
        int64_t mid = l + (h - l) / 2;
        if (pred(mid))
          h = mid;
        else
          l = mid + 1;
      }
      return l;
    };
    // If the line never reaches the rectangle's minor range, first becomes hi + 1, or last becomes
    // lo - 1, and the drawing loop does not run.
    int64_t first, last;
    if (dm >= 0) {
      first = firstWhere([&](int64_t i) { return minorAt(i) >= minLo; });
      last = firstWhere([&](int64_t i) { return minorAt(i) > minHi; }) - 1;
    } else {
      first = firstWhere([&](int64_t i) { return minorAt(i) <= minHi; });
      last = firstWhere([&](int64_t i) { return minorAt(i) < minLo; }) - 1;
    }
    for (int64_t i = first; i <= last; ++i) {
      bool lit = dashes.solid() || dashes.on(pos0 + i);
      // Gaps are drawn in the background colour, with the same mix, only when the background mode
      // is opaque.
      if (!lit && !drawGaps) continue;
      int64_t maj = a0 + i * step, mnr = minorAt(i);
      int x = static_cast<int>(xMajor ? maj : mnr), y = static_cast<int>(xMajor ? mnr : maj);
      uint32_t src = lit ? on : off;
      t.set(x, y, rop2 == kRop2Copy ? src : applyRop2(rop2, src, t.get(x, y)) & mask);
    }
  });
  // The phase advances by the full length even where the line was clipped, so the next segment
  // continues the pattern correctly.
  stylePos = pos0 + n;
}

// Takes points in target coordinates. A wide pen paints one region for the whole path, so
// overlapping joints are mixed only once, and its dash style has no effect. Thin segments share
// pos, so dashes run on around corners. Since each segment omits its end point, a closed path does
// not draw its corners twice, which would cancel under XOR.
void Painter::strokePath(const IntPoint *pts, size_t n, bool closed) {
  const PenDesc &pen = state_.pen;
  if (pen.null() || n == 0) return;
  if (pen.wide()) {
    paintSolid(wideLineCoverage(pts, n, closed, pen.width, clipBox()), pen.color, state_.rop2);
    return;
  }
  int64_t pos = 0;
  for (size_t i = 0; i + 1 < n; ++i) cosmeticLine(pts[i], pts[i + 1], pen, pos);
  if (closed && n > 1) cosmeticLine(pts[n - 1], pts[0], pen, pos);
}

void Painter::moveTo(int64_t x, int64_t y) {
  state_.current = IntPoint{x, y};
  // A new starting point restarts the dash pattern; successive lineTo() calls carry it on through
  // stylePos.
  state_.stylePos = 0;
}

void Painter::lineTo(int64_t x, int64_t y) {
  IntPoint a = toTarget(state_.current.x, state_.current.y), b = toTarget(x, y);
  const PenDesc &pen = state_.pen;
  if (!pen.null()) {
    if (pen.wide()) {
      IntPoint seg[2] = {a, b};
      if (!(a == b))
        paintSolid(wideLineCoverage(seg, 2, false, pen.width, clipBox()), pen.color, state_.rop2);
    } else {
      cosmeticLine(a, b, pen, state_.stylePos);
    }
  }
  // The position moves even with a null pen. It is kept in logical units, so a transform changed
  // between two calls applies to both ends of the next line.
  state_.current = IntPoint{x, y};
}

// Neither reads nor moves the current position, and the dash phase starts at 0 in strokePath()
// instead of coming from the state.
void Painter::polyline(const IntPoint *pts, size_t n) {
  std::vector<IntPoint> t(n);
  for (size_t i = 0; i < n; ++i) t[i] = toTarget(pts[i].x, pts[i].y);
  strokePath(t.data(), n, false);
}

// The counts split pts into consecutive polygons, and a negative count is taken as zero. All
// polygons are filled in one coverage, so the fill mode decides how overlaps and holes come out;
// the outlines follow on top.
void Painter::polygons(const IntPoint *pts, const int32_t *counts, size_t polys) {
  size_t total = 0;
  for (size_t p = 0; p < polys; ++p) total += static_cast<size_t>(std::max(counts[p], 0));
  std::vector<IntPoint> t(total);
  for (size_t i = 0; i < total; ++i) t[i] = toTarget(pts[i].x, pts[i].y);
  if (!state_.brush.null())
    paintBrush(polygonCoverage(t.data(), counts, polys, state_.fillMode, clipBox()), state_.brush,
               state_.rop2);
  size_t at = 0;
  for (size_t p = 0; p < polys; ++p) {
    size_t c = static_cast<size_t>(std::max(counts[p], 0));
    if (c >= 2) strokePath(&t[at], c, true);
    // Advances past polygons too short for an outline as well, or the later ones would start at
    // the wrong point.
    at += c;
  }
}

// --- shapes --------------------------------------------------------------

namespace {
enum ShapeKind { kRect, kEllipse, kRoundRect };
IntRect grow(const IntRect &r, int64_t g) {
  return IntRect{r.left - g, r.top - g, r.right + g, r.bottom + g};
}
}  // namespace

// Shared by the rectangle, ellipse and rounded rectangle. Brush and pen are given separate pixels,
// so a mix such as XOR is applied once per pixel and not twice along the edge.
void Painter::drawShape(const IntRect &logical, int kind, int64_t ew, int64_t eh) {
  IntRect r = toTarget(logical);
  if (kind == kRoundRect) {
    double vx, vy, wx, wy;
    // The corner sizes are mapped as vectors, so translation does not affect them. Summing
    // absolute values keeps them positive under mirroring and swaps them under a quarter turn:
    // (ew, 0) then contributes only to the height and (0, eh) only to the width.
    targetTransform().mapVector(static_cast<double>(ew), 0, vx, vy);
    targetTransform().mapVector(0, static_cast<double>(eh), wx, wy);
    ew = Transform::round(std::abs(vx) + std::abs(wx));
    eh = Transform::round(std::abs(vy) + std::abs(wy));
  }
  const IntRect box = clipBox();
  auto cover = [&](const IntRect &rc, int64_t grown) -> Region {
    if (rc.empty()) return Region();
    if (kind == kEllipse) return ellipseCoverage(rc, box);
    // Moving the box out by grown on each side changes a corner's width and height by twice that,
    // which keeps the inner and outer arcs centred on the same point.
    if (kind == kRoundRect) return roundRectCoverage(rc, ew + 2 * grown, eh + 2 * grown, box);
    return Region::fromRect(rc.intersected(box));
  };
  const PenDesc &pen = state_.pen;
  const BrushDesc &brush = state_.brush;
  const int rop2 = state_.rop2;
  if (pen.null()) {  // without an outline the shape is one pixel smaller
    paintBrush(cover(IntRect{r.left, r.top, r.right - 1, r.bottom - 1}, 0), brush, rop2);
    return;
  }
  const int w = std::max(1, pen.width);
  const bool inside = pen.style == PenDesc::Style::InsideFrame;
  if (kind == kRect) {
    IntRect path{r.left, r.top, r.right - 1, r.bottom - 1};  // through the outline's pixel centres
    if (inside && w > 1)
      path = IntRect{r.left + w / 2, r.top + w / 2, r.right - 1 - (w - 1) / 2,
                     r.bottom - 1 - (w - 1) / 2};
    if (path.right < path.left || path.bottom < path.top) return;
    // A rectangle one or two pixels across has no interior. At one pixel the closed path would
    // also run back over itself, and XOR would erase part of it, so the whole area is painted once
    // in the pen colour.
    if (w == 1 && (path.right - path.left < 2 || path.bottom - path.top < 2)) {
      paintSolid(Region::fromRect(r.intersected(box)), pen.color, rop2);
      return;
    }
    IntPoint corners[4] = {{path.left, path.top},
                           {path.right, path.top},
                           {path.right, path.bottom},
                           {path.left, path.bottom}};
    Region interior = Region::fromRect(
        IntRect{path.left + 1, path.top + 1, path.right, path.bottom}.intersected(box));
    if (w > 1) {
      Region outline = wideLineCoverage(corners, 4, true, w, box);
      // The wide outline reaches into the interior, so its pixels are taken away from the brush
      // area first.
      paintBrush(Region::combine(interior, outline, Region::Op::Diff), brush, rop2);
      paintSolid(outline, pen.color, rop2);
    } else {
      paintBrush(interior, brush, rop2);
      strokePath(corners, 4, true);
    }
    return;
  }
  // Ellipses and rounded rectangles: a ring w pixels wide around the shape's
  // outline and the inside filled with the brush.
  const int64_t g1 = inside ? 0 : w / 2, g2 = inside ? w : w - w / 2;
  IntRect innerBox{r.left + g2, r.top + g2, r.right - g2, r.bottom - g2};
  Region outer = cover(grow(r, g1), g1);
  // When the ring leaves no room inside, inner is empty and the pen colour covers the whole outer
  // shape.
  Region inner = innerBox.empty() ? Region() : cover(innerBox, -g2);
  paintBrush(inner, brush, rop2);
  paintSolid(Region::combine(outer, inner, Region::Op::Diff), pen.color, rop2);
}

void Painter::rectangle(const IntRect &r) { drawShape(r, kRect, 0, 0); }
void Painter::ellipse(const IntRect &r) { drawShape(r, kEllipse, 0, 0); }
void Painter::roundRect(const IntRect &r, int64_t ew, int64_t eh) {
  drawShape(r, kRoundRect, ew, eh);
}

void Painter::setPixel(int64_t x, int64_t y, Rgb c) {
  makeTarget();
  IntPoint p = toTarget(x, y);
  // The effective clip lies within the target's bounds, so a point that passes also fits the int
  // coordinates below. The state's mix mode is not applied here.
  if (!target_ || !effectiveClip().contains(p.x, p.y)) return;
  target_->set(static_cast<int>(p.x), static_cast<int>(p.y), target_->encode(c));
}

bool Painter::getPixel(int64_t x, int64_t y, Rgb &out) {
  makeTarget();
  IntPoint p = toTarget(x, y);
  if (!target_ || !effectiveClip().contains(p.x, p.y)) return false;
  out = target_->getRgb(static_cast<int>(p.x), static_cast<int>(p.y));
  return true;
}

// --- flood fill ----------------------------------------------------------

bool Painter::floodFill(int64_t x, int64_t y, Rgb color, bool surface) {
  makeTarget();
  IntPoint seed = toTarget(x, y);
  const Region &clip = effectiveClip();
  if (!target_ || !clip.contains(seed.x, seed.y)) return false;
  Bitmap &t = *target_;
  // Compares encoded pixel values, so the colour matches whatever the target's format maps it to.
  const uint32_t key = t.encode(color);
  const IntRect box = clip.bounds();
  const int64_t bw = box.width(), bh = box.height();
  const bool direct = t.bpp() == 32;  // most targets: read the pixel in place
  auto fillable = [&](int64_t px, int64_t py) {
    uint32_t v = direct ? reinterpret_cast<const uint32_t *>(t.row(static_cast<int>(py)))[px]
                        : t.get(static_cast<int>(px), static_cast<int>(py));
    return surface ? v == key : v != key;
  };
  if (!fillable(seed.x, seed.y)) return false;
  // One bit per pixel of the clip box, rounded up to whole words: 100 x 50 pixels need 79. Nothing
  // is painted during the search, so these bits are what stops a pixel from being visited again.
  std::vector<uint64_t> seen(static_cast<size_t>((bw * bh + 63) / 64), 0);
  auto mark = [&](int64_t px, int64_t py) {
    uint64_t i = static_cast<uint64_t>((py - box.top) * bw + (px - box.left));
    seen[i >> 6] |= uint64_t(1) << (i & 63);
  };
  auto marked = [&](int64_t px, int64_t py) {
    uint64_t i = static_cast<uint64_t>((py - box.top) * bw + (px - box.left));
    return (seen[i >> 6] >> (i & 63)) & 1;
  };
  const bool simple = clip.isRect();
  auto ok = [&](int64_t px, int64_t py) {
    // The order matters: the clip test comes first, so that no pixel outside the target is read.
    // If the clip is a single rectangle, the callers' box checks already do this.
    return (simple || clip.contains(px, py)) && !marked(px, py) && fillable(px, py);
  };

  std::vector<std::vector<Region::Span>> rows(static_cast<size_t>(bh));
  std::vector<IntPoint> stack{seed};  // explicit: a large area never deepens the call stack
  while (!stack.empty()) {
    IntPoint p = stack.back();
    stack.pop_back();
    // A run taken since this seed was pushed may already have covered it.
    if (!ok(p.x, p.y)) continue;
    int64_t l = p.x, r = p.x;
    while (l - 1 >= box.left && ok(l - 1, p.y)) --l;
    while (r + 1 < box.right && ok(r + 1, p.y)) ++r;
    for (int64_t i = l; i <= r; ++i) mark(i, p.y);
    rows[static_cast<size_t>(p.y - box.top)].push_back(
        {static_cast<int32_t>(l), static_cast<int32_t>(r + 1)});
    for (int64_t ny : {p.y - 1, p.y + 1}) {
      if (ny < box.top || ny >= box.bottom) continue;
      bool inRun = false;
      for (int64_t i = l; i <= r; ++i) {
        bool can = ok(i, ny);
        // Pushes one seed for each stretch of fillable pixels, since the run is widened both ways
        // when popped. If the row below is open at 2 to 4 and 7 to 9, only 2 and 7 are pushed.
        if (can && !inRun) stack.push_back({i, ny});
        inRun = can;
      }
    }
  }
  Region::Builder b;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto &spans = rows[i];
    if (spans.empty()) continue;
    // Runs arrive in stack order. They are as wide as possible and so never overlap, which makes
    // sorting by left edge enough to put a row in order for the builder.
    std::sort(spans.begin(), spans.end(),
              [](const Region::Span &a, const Region::Span &c) { return a.left < c.left; });
    b.addRow(static_cast<int32_t>(box.top + static_cast<int64_t>(i)), spans);
  }
  paintBrush(b.finish(), state_.brush, kRop2Copy);
  return true;
}

}  // namespace gdi
