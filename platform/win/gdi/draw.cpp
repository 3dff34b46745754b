// Lines, shapes, pixels, fills and blits: the calls translated onto the
// device context's painter.
#include <vector>

#include "platform/win/gdi/dc.h"
#include "platform/win/kernel/error.h"

using namespace gdi;

namespace {

// Widens the caller's points into the painter's own type. The count must already be checked by the
// caller: a negative INT cast to size_t would ask for an enormous vector.
std::vector<IntPoint> points(const POINT *pts, size_t n) {
  std::vector<IntPoint> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = IntPoint{pts[i].x, pts[i].y};
  return v;
}

// The operation sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC. The low word and any flags
// in the top byte are dropped.
uint8_t ropCode(DWORD rop) { return static_cast<uint8_t>((rop >> 16) & 0xFF); }

// When ok comes back false the description is only a default one and must not be painted. Colours
// are resolved against this device context, so the result is not to be reused with another.
BrushDesc brushOf(DcObject &dc, HBRUSH h, bool &ok) {
  auto b = lookupAs<BrushObject>(h, Kind::Brush);
  ok = b != nullptr;
  return ok ? dc.brushDesc(*b) : BrushDesc{};
}

}  // namespace

BOOL MoveToEx(HDC h, INT x, INT y, LPPOINT previous) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  // The old position has to be read before moveTo replaces it.
  if (previous) {
    IntPoint c = dc->painter.state().current;
    *previous = POINT{static_cast<LONG>(c.x), static_cast<LONG>(c.y)};
  }
  dc->painter.moveTo(x, y);
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC h, LPPOINT p) {
  auto dc = dcOf(h);
  if (!dc || !p) return FALSE;
  IntPoint c = dc->painter.state().current;
  *p = POINT{static_cast<LONG>(c.x), static_cast<LONG>(c.y)};
  return TRUE;
}

BOOL LineTo(HDC h, INT x, INT y) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  dc->painter.lineTo(x, y);
  return TRUE;
}

BOOL Polyline(HDC h, const POINT *pts, INT n) {
  auto dc = dcOf(h);
  if (!dc || !pts || n < 2) return FALSE;
  auto v = points(pts, static_cast<size_t>(n));
  dc->painter.polyline(v.data(), v.size());
  return TRUE;
}

BOOL Polygon(HDC h, const POINT *pts, INT n) {
  auto dc = dcOf(h);
  if (!dc || !pts || n < 2) return FALSE;
  auto v = points(pts, static_cast<size_t>(n));
  // The painter takes a list of counts, so a single polygon is a list of one.
  int32_t count = n;
  dc->painter.polygons(v.data(), &count, 1);
  return TRUE;
}

// The polygons lie back to back in pts, so counts of 3 and 4 read seven points. Every count is
// checked before anything is drawn: one below 2 refuses the whole call.
BOOL PolyPolygon(HDC h, const POINT *pts, const INT *counts, INT polys) {
  auto dc = dcOf(h);
  if (!dc || !pts || !counts || polys <= 0) return FALSE;
  size_t total = 0;
  std::vector<int32_t> c(static_cast<size_t>(polys));
  for (INT i = 0; i < polys; ++i) {
    if (counts[i] < 2) return FALSE;
    c[static_cast<size_t>(i)] = counts[i];
    total += static_cast<size_t>(counts[i]);
  }
  auto v = points(pts, total);
  dc->painter.polygons(v.data(), c.data(), c.size());
  return TRUE;
}

BOOL Rectangle(HDC h, INT l, INT t, INT r, INT b) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  dc->painter.rectangle(IntRect{l, t, r, b});
  return TRUE;
}

BOOL Ellipse(HDC h, INT l, INT t, INT r, INT b) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  dc->painter.ellipse(IntRect{l, t, r, b});
  return TRUE;
}

BOOL RoundRect(HDC h, INT l, INT t, INT r, INT b, INT w, INT hh) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  dc->painter.roundRect(IntRect{l, t, r, b}, w, hh);
  return TRUE;
}

COLORREF SetPixel(HDC h, INT x, INT y, COLORREF c) {
  auto dc = dcOf(h);
  if (!dc) return CLR_INVALID;
  dc->painter.setPixel(x, y, dc->resolve(c));
  Rgb out;
  // The answer is the colour read back from the target, which may differ from the one asked for; a
  // pixel that cannot be read gives CLR_INVALID.
  return dc->painter.getPixel(x, y, out) ? toColorRef(out) : CLR_INVALID;
}

BOOL SetPixelV(HDC h, INT x, INT y, COLORREF c) {
  return SetPixel(h, x, y, c) != CLR_INVALID ? TRUE : FALSE;
}

COLORREF GetPixel(HDC h, INT x, INT y) {
  auto dc = dcOf(h);
  Rgb out;
  if (!dc || !dc->painter.getPixel(x, y, out)) return CLR_INVALID;
  return toColorRef(out);
}

BOOL ExtFloodFill(HDC h, INT x, INT y, COLORREF c, UINT type) {
  auto dc = dcOf(h);
  if (!dc || (type != FLOODFILLBORDER && type != FLOODFILLSURFACE)) return FALSE;
  // The flag tells the painter how to take the colour: as the surface to be replaced, or as the
  // border that stops the fill.
  return dc->painter.floodFill(x, y, dc->resolve(c), type == FLOODFILLSURFACE) ? TRUE : FALSE;
}

BOOL FloodFill(HDC h, INT x, INT y, COLORREF border) {
  return ExtFloodFill(h, x, y, border, FLOODFILLBORDER);
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
  auto dc = dcOf(h);
  auto r = lookupAs<RegionObject>(rgn, Kind::Region);
  if (!dc || !r) return FALSE;
  bool ok;
  BrushDesc b = brushOf(*dc, brush, ok);
  if (!ok) return FALSE;
  dc->painter.fillRegion(r->region, b);
  return TRUE;
}

BOOL FrameRgn(HDC h, HRGN rgn, HBRUSH brush, INT w, INT hh) {
  auto dc = dcOf(h);
  auto r = lookupAs<RegionObject>(rgn, Kind::Region);
  if (!dc || !r || w < 0 || hh < 0) return FALSE;
  bool ok;
  BrushDesc b = brushOf(*dc, brush, ok);
  if (!ok) return FALSE;
  // The frame: the region minus the region shrunk by moving it in from all
  // four sides.
  Region inner = r->region;
  // With w = 2 and hh = 1, a 10 by 10 square at the origin is cut to x 2..8 and y 1..9, leaving
  // sides 2 wide and edges 1 high. With both zero nothing is cut and the frame is empty.
  for (auto [dx, dy] : {std::pair<int, int>{w, 0}, {-w, 0}, {0, hh}, {0, -hh}}) {
    Region moved = r->region;
    if (moved.offset(dx, dy)) inner = Region::combine(inner, moved, Region::Op::And);
  }
  dc->painter.fillRegion(Region::combine(r->region, inner, Region::Op::Diff), b);
  return TRUE;
}

BOOL InvertRgn(HDC h, HRGN rgn) {
  auto dc = dcOf(h);
  auto r = lookupAs<RegionObject>(rgn, Kind::Region);
  if (!dc || !r) return FALSE;
  // Unlike fillRegion, which gets the region as stored, invertRegion is handed one already mapped
  // through the target transform.
  dc->painter.invertRegion(transformRegion(r->region, dc->painter.targetTransform()));
  return TRUE;
}

BOOL PatBlt(HDC h, INT x, INT y, INT w, INT hh, DWORD rop) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  // The far edges are summed in 64 bits, so they cannot overflow. A negative size is turned round:
  // x = 10 with w = -4 covers 6..10.
  dc->painter.patBlt(
      IntRect{x, y, static_cast<int64_t>(x) + w, static_cast<int64_t>(y) + hh}.normalized(),
      ropCode(rop));
  return TRUE;
}

namespace {

// A blit of 64-bit rectangles (sizes may run back from their origins).
BOOL blit(HDC dst, const IntRect &to, HDC src, const IntRect &from, DWORD rop) {
  auto d = dcOf(dst);
  if (!d) return FALSE;
  uint8_t code = ropCode(rop);
  // This test comes before the source is looked up, so an operation such as PATCOPY works with a
  // null source handle.
  if (!Painter::ropUsesSource(code)) {
    d->painter.patBlt(to.normalized(), code);
    return TRUE;
  }
  auto s = dcOf(src);
  if (!s) return FALSE;
  // Both rectangles go on unnormalised, because their directions tell the painter whether to
  // mirror.
  return d->painter.blit(to, s->painter, from, code) ? TRUE : FALSE;
}

}  // namespace

BOOL StretchBlt(HDC dst, INT x, INT y, INT w, INT hh, HDC src, INT sx, INT sy, INT sw, INT sh,
                DWORD rop) {
  // Signs are kept here: x = 10 with w = -4 runs from 10 back to 6.
  return blit(dst, IntRect{x, y, static_cast<int64_t>(x) + w, static_cast<int64_t>(y) + hh}, src,
              IntRect{sx, sy, static_cast<int64_t>(sx) + sw, static_cast<int64_t>(sy) + sh}, rop);
}

BOOL BitBlt(HDC dst, INT x, INT y, INT w, INT hh, HDC src, INT sx, INT sy, DWORD rop) {
  // A negative size takes the rectangle the other way round: the same
  // pixels, not a mirror.
  int64_t x0 = x, y0 = y, sx0 = sx, sy0 = sy, w0 = w, h0 = hh;
  // The source moves along with the destination so pixels stay paired: x = 10, sx = 5, w = -4
  // copies 1..5 onto 6..10. In 64 bits even the lowest INT can be negated.
  if (w0 < 0) {
    x0 += w0;
    sx0 += w0;
    w0 = -w0;
  }
  if (h0 < 0) {
    y0 += h0;
    sy0 += h0;
    h0 = -h0;
  }
  return blit(dst, IntRect{x0, y0, x0 + w0, y0 + h0}, src, IntRect{sx0, sy0, sx0 + w0, sy0 + h0},
              rop);
}
