// Region handles over the core's regions; the shapes cover the same pixels
// as the drawing calls fill.
#include <vector>

#include "platform/win/gdi/dc.h"
#include "platform/win/kernel/error.h"

using namespace gdi;

namespace {

// Regions are built for every row of the shape; a shape taller than this
// (a region of that many bands) is refused rather than exhausting memory.
constexpr int64_t kMaxRows = int64_t(1) << 24;
// Passed as the clip box of the coverage functions, so a shape is limited by the coordinate range
// and not by a surface.
const IntRect kEverything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// One band with two spans is already COMPLEXREGION; SIMPLEREGION needs exactly one rectangle.
INT kindOf(const Region &r) {
  return r.empty() ? NULLREGION : r.isRect() ? SIMPLEREGION : COMPLEXREGION;
}

HRGN newRegion(Region r) {
  auto o = std::make_shared<RegionObject>();
  o->region = std::move(r);
  return static_cast<HRGN>(insert(o));
}

// Both differences are tested because the edges may come in either order. The 64-bit parameters
// keep the subtraction of two INT values from overflowing. A height of 16777216 passes and
// 16777217 is refused.
bool tooTall(int64_t top, int64_t bottom) {
  if (bottom - top > kMaxRows || top - bottom > kMaxRows) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return true;
  }
  return false;
}

}  // namespace

// A rectangle is a single band whatever its height, so it needs no tooTall check.
HRGN CreateRectRgn(INT l, INT t, INT r, INT b) {
  return newRegion(Region::fromRect(IntRect{l, t, r, b}.normalized()));
}

HRGN CreateRectRgnIndirect(const RECT *r) {
  if (!r) return nullptr;
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateEllipticRgn(INT l, INT t, INT r, INT b) {
  if (tooTall(t, b)) return nullptr;
  return newRegion(Painter::ellipseCoverage(IntRect{l, t, r, b}, kEverything));
}

HRGN CreateEllipticRgnIndirect(const RECT *r) {
  if (!r) return nullptr;
  return CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateRoundRectRgn(INT l, INT t, INT r, INT b, INT w, INT h) {
  if (tooTall(t, b)) return nullptr;
  return newRegion(Painter::roundRectCoverage(IntRect{l, t, r, b}, w, h, kEverything));
}

HRGN CreatePolyPolygonRgn(const POINT *pts, const INT *counts, INT polys, INT mode) {
  if (!pts || !counts || polys <= 0 || (mode != ALTERNATE && mode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<int32_t> c;
  size_t total = 0;
  for (INT i = 0; i < polys; ++i) {
    // This must come before the cast to size_t, which would turn a negative count into a huge
    // total.
    if (counts[i] < 0) return nullptr;
    c.push_back(counts[i]);
    total += static_cast<size_t>(counts[i]);
  }
  std::vector<IntPoint> v(total);
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (size_t i = 0; i < total; ++i) {
    v[i] = IntPoint{pts[i].x, pts[i].y};
    top = std::min(top, v[i].y);
    bottom = std::max(bottom, v[i].y);
  }
  // With no points, top and bottom still hold their start values, whose difference would overflow,
  // so total is tested first.
  if (total && tooTall(top, bottom)) return nullptr;
  return newRegion(Painter::polygonCoverage(
      v.data(), c.data(), c.size(), mode == WINDING ? FillMode::Winding : FillMode::Alternate,
      kEverything));
}

// The count is this function's own parameter, so its address serves as a one-element array during
// the call.
HRGN CreatePolygonRgn(const POINT *pts, INT count, INT mode) {
  return CreatePolyPolygonRgn(pts, &count, 1, mode);
}

// The result is built as a separate region before it is assigned, so dst may be the same handle as
// a or b. The destination must already exist, as its contents are replaced and no new handle is
// made.
INT CombineRgn(HRGN dst, HRGN a, HRGN b, INT mode) {
  auto d = lookupAs<RegionObject>(dst, Kind::Region);
  auto ra = lookupAs<RegionObject>(a, Kind::Region);
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  // A copy is settled before b is looked up, so b may be any value in this mode.
  if (mode == RGN_COPY) {
    d->region = ra->region;
    return kindOf(d->region);
  }
  auto rb = lookupAs<RegionObject>(b, Kind::Region);
  if (!rb) return ERROR;
  static const Region::Op kOps[] = {Region::Op::And, Region::Op::Or, Region::Op::Xor,
                                    Region::Op::Diff};
  // The table follows the order of the RGN_ constants: RGN_DIFF is 4 and RGN_AND is 1, giving
  // index 3. RGN_COPY has returned by now, so the index stays within the table.
  d->region = Region::combine(ra->region, rb->region, kOps[mode - RGN_AND]);
  return kindOf(d->region);
}

INT OffsetRgn(HRGN rgn, INT dx, INT dy) {
  auto r = lookupAs<RegionObject>(rgn, Kind::Region);
  // A move out of the 32-bit range reports ERROR and leaves the region where it was.
  if (!r || !r->region.offset(dx, dy)) return ERROR;
  return kindOf(r->region);
}

BOOL SetRectRgn(HRGN rgn, INT l, INT t, INT r, INT b) {
  auto o = lookupAs<RegionObject>(rgn, Kind::Region);
  if (!o) return FALSE;
  // Only the contents change; the handle keeps naming the same object.
  o->region = Region::fromRect(IntRect{l, t, r, b}.normalized());
  return TRUE;
}

BOOL PtInRegion(HRGN rgn, INT x, INT y) {
  auto r = lookupAs<RegionObject>(rgn, Kind::Region);
  return r && r->region.contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT *rect) {
  auto r = lookupAs<RegionObject>(rgn, Kind::Region);
  if (!r || !rect) return FALSE;
  // Right and bottom edges are excluded, so a rectangle that merely touches the region does not
  // count.
  return r->region.intersects(
             IntRect{rect->left, rect->top, rect->right, rect->bottom}.normalized())
             ? TRUE
             : FALSE;
}

INT GetRgnBox(HRGN rgn, LPRECT rect) {
  auto r = lookupAs<RegionObject>(rgn, Kind::Region);
  if (!r || !rect) return ERROR;
  // Bounds of a region stay within 32 bits, so the casts to LONG lose nothing. On ERROR the
  // caller's rectangle is not written.
  IntRect b = r->region.bounds();
  *rect = RECT{static_cast<LONG>(b.left), static_cast<LONG>(b.top), static_cast<LONG>(b.right),
               static_cast<LONG>(b.bottom)};
  return kindOf(r->region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = lookupAs<RegionObject>(a, Kind::Region);
  auto rb = lookupAs<RegionObject>(b, Kind::Region);
  // Equal pixel sets have equal arrays, so no geometric comparison is needed. Two handles that
  // both fail the lookup are not equal.
  return ra && rb && ra->region == rb->region ? TRUE : FALSE;
}
