/*
 * Works on plain arrays of image points and on window points. The GRxxxPoints functions change an
 * array in place and know nothing of shapes; the GRxxxArray functions wrap them for a shape,
 * rejecting non-finite input, fetching the image size where a limit is needed, changing the array
 * and then calling the base operation of CGRcore. The window half turns segments into regions that
 * twins test against a mouse position or an update rectangle, and converts doubles to pixels
 * without overflow.
 */
#include "graphics/GRgeometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// NaN fails both comparisons and comes back unchanged, so a caller has to reject non-finite values
// first, as GRsetArrayPoint does.
double GRclamp(double v, double high) { return v > high ? high : (v < 0 ? 0 : v); }

GRpoint GRclampPoint(const GRpoint &p, int width, int height) {
  return {GRclamp(p.x, width), GRclamp(p.y, height)};
}

namespace {

// The value to subtract from every coordinate to bring them into [0, limit].
double overshoot(const GRpoint *points, int count, double GRpoint::*axis, double limit) {
  // 0 means that no point lies outside. With limit 100, the values 90 and 120 give 20, and 40 and
  // -5 give -5; subtracting that moves the set back inside. A set no wider than the limit can
  // stick out on one side only.
  double o = 0;
  for (int i = 0; i < count; ++i) {
    double v = points[i].*axis;
    if (v > limit) {
      if (v - limit > o) o = v - limit;
    } else if (v < 0 && v < o) {
      o = v;
    }
  }
  return o;
}

}  // namespace

// Moves first and corrects afterwards, with one correction per axis for the whole set, so the
// shape keeps its form at the edge. With width 100, x values 80 and 95 and delta 10 become 90 and
// 105, are pulled back by 5 to 85 and 100, and the returned x is 5.
GRpoint GRmovePoints(GRpoint *points, int count, const GRpoint &delta, int width, int height) {
  for (int i = 0; i < count; ++i) points[i] = {points[i].x + delta.x, points[i].y + delta.y};
  double ox = overshoot(points, count, &GRpoint::x, width);
  double oy = overshoot(points, count, &GRpoint::y, height);
  for (int i = 0; i < count; ++i) points[i] = {points[i].x - ox, points[i].y - oy};
  return {delta.x - ox, delta.y - oy};
}

// Each point is clamped on its own, so unlike a move this can flatten a shape against the image
// edge. With origin 10 and factor 2, x = 30 becomes 50.
void GRscalePoints(GRpoint *points, int count, const GRpoint &o, double fx, double fy, int width,
                   int height) {
  for (int i = 0; i < count; ++i) {
    GRpoint &p = points[i];
    if (fx != 0) p.x = GRclamp(o.x + fx * (p.x - o.x), width);
    if (fy != 0) p.y = GRclamp(o.y + fy * (p.y - o.y), height);
  }
}

void GRresizePoints(GRpoint *points, int count, const GRpoint &a, const GRpoint &old,
                    const GRpoint &now) {
  // An anchor equal to old would divide by zero, and one equal to now would give k = 0 and
  // collapse the points onto the anchor for good. Otherwise, with anchor 10, old 30 and now 50, k
  // is 2 and a point at 20 goes to 30. Nothing is clamped here.
  if (a.x != old.x && a.x != now.x) {
    double k = (now.x - a.x) / (old.x - a.x);
    for (int i = 0; i < count; ++i) points[i].x = a.x + k * (points[i].x - a.x);
  }
  if (a.y != old.y && a.y != now.y) {
    double k = (now.y - a.y) / (old.y - a.y);
    for (int i = 0; i < count; ++i) points[i].y = a.y + k * (points[i].y - a.y);
  }
}

void GRrotatePoints(GRpoint *points, int count, int direction, double cx, double cy) {
  for (int i = 0; i < count; ++i) {
    // Both new coordinates are computed from the old ones before p is assigned. With y pointing
    // down, a left turn takes the point 10 to the right of the centre to 10 above it. Other
    // directions leave the points alone.
    GRpoint &p = points[i];
    if (direction == GRrotateLeft)
      p = {cx + (p.y - cy), cy - (p.x - cx)};
    else if (direction == GRrotateRight)
      p = {cx - (p.y - cy), cy + (p.x - cx)};
  }
}

// The axis is a y value for top-bottom and an x value for left-right: about 50, a coordinate of 30
// becomes 70.
void GRmirrorPoints(GRpoint *points, int count, int direction, double axis) {
  for (int i = 0; i < count; ++i) {
    if (direction == GRmirrorTopBottom)
      points[i].y = 2 * axis - points[i].y;
    else if (direction == GRmirrorLeftRight)
      points[i].x = 2 * axis - points[i].x;
  }
}

void GRpointBounds(const GRpoint *points, int count, GRpoint &min, GRpoint &max) {
  if (count <= 0) return;
  min = max = points[0];
  for (int i = 1; i < count; ++i) {
    min = {std::min(min.x, points[i].x), std::min(min.y, points[i].y)};
    max = {std::max(max.x, points[i].x), std::max(max.y, points[i].y)};
  }
}

CRect GRpixelBox(const POINT *points, int count) {
  CRect box(0, 0, 0, 0);
  // Starts as a zero-size box at the first point, so the origin is not drawn in. Right and bottom
  // are exclusive: points (3,4) and (6,4) give left 3, top 4, right 7, bottom 5.
  if (count > 0) box.SetRect(points[0].x, points[0].y, points[0].x, points[0].y);
  for (int i = 0; i < count; ++i) {
    const POINT &p = points[i];
    if (p.x < box.left) box.left = p.x;
    if (p.x >= box.right) box.right = p.x + 1;
    if (p.y < box.top) box.top = p.y;
    if (p.y >= box.bottom) box.bottom = p.y + 1;
  }
  if (box.IsRectEmpty()) box.InflateRect(1, 1);
  return box;
}

BOOL GRsegmentBand(CRgn &region, POINT a, POINT b) {
  // Three corners of each end's handle square, chosen by the direction.
  auto corner = [](const POINT &p, bool right, bool bottom) {
    return POINT{p.x - GRhandleBefore + (right ? GRhandleSize : 0),
                 p.y - GRhandleBefore + (bottom ? GRhandleSize : 0)};
  };
  // Of the eight corners, the two that fall inside the hull are left out, and which two depends on
  // the direction. Equal coordinates count as rightward or downward; for a == b the six points
  // shrink to the plain handle square, so a segment of no length can still be hit.
  bool rightward = b.x >= a.x, downward = b.y >= a.y;
  POINT hull[6];
  if (rightward && downward) {
    POINT h[6] = {corner(a, 0, 0), corner(a, 1, 0), corner(b, 1, 0),
                  corner(b, 1, 1), corner(b, 0, 1), corner(a, 0, 1)};
    std::copy(std::begin(h), std::end(h), hull);
  } else if (rightward) {
    POINT h[6] = {corner(a, 0, 0), corner(b, 0, 0), corner(b, 1, 0),
                  corner(b, 1, 1), corner(a, 1, 1), corner(a, 0, 1)};
    std::copy(std::begin(h), std::end(h), hull);
  } else if (downward) {
    POINT h[6] = {corner(a, 0, 0), corner(a, 1, 0), corner(a, 1, 1),
                  corner(b, 1, 1), corner(b, 0, 1), corner(b, 0, 0)};
    std::copy(std::begin(h), std::end(h), hull);
  } else {
    POINT h[6] = {corner(a, 1, 0), corner(a, 1, 1), corner(a, 0, 1),
                  corner(b, 0, 1), corner(b, 0, 0), corner(b, 1, 0)};
    std::copy(std::begin(h), std::end(h), hull);
  }
  // A CRgn must not hold a region when a new one is created in it.
  region.DeleteObject();
  return region.CreatePolygonRgn(hull, 6, ALTERNATE);
}

BOOL GRpolylineBands(CRgn &region, const POINT *points, int count) {
  region.DeleteObject();
  // The old region is already gone here, so too few points leave no handle and GRregionHas then
  // answers no.
  if (count < 2) return FALSE;
  if (!GRsegmentBand(region, points[0], points[1])) return FALSE;
  for (int i = 1; i + 1 < count; ++i) {
    CRgn band;
    if (!GRsegmentBand(band, points[i], points[i + 1])) return FALSE;
    region.CombineRgn(&region, &band, RGN_OR);
  }
  return TRUE;
}

BOOL GRregionHas(CRgn &region, int x, int y) {
  return region.GetSafeHandle() && region.PtInRegion(x, y);
}

BOOL GRregionMeets(CGRui *twin, CRgn &region, const RECT &r) {
  if (region.GetSafeHandle() && region.RectInRegion(&r)) return TRUE;
  RECT bounds;
  CRect both;
  return both.IntersectRect(&twin->GetBoundsWithPen(bounds), &r);
}

int GRsetArrayPoint(CGRcore &shape, GRpoint *points, int count, int index, GRpoint &point) {
  // Has to come before the clamp, which lets NaN through. An index past the end is accepted and
  // edits the last point: index 5 of 2 points writes points[1].
  if (index < 0 || count <= 0 || !GRfinite(point)) return 0;
  int w = 0, h = 0;
  shape.GetImageSize(w, h);
  point = GRclampPoint(point, w, h);
  points[std::min(index, count - 1)] = point;
  // The qualified call runs the base version directly; a virtual call would come back to an
  // override that uses this helper.
  return shape.CGRcore::SetPoint(index, point);
}

void GRgetArrayPoint(CGRcore &shape, const GRpoint *points, int count, int index, GRpoint &point,
                     int &width, int &height) {
  if (index < 0 || index >= count) return;
  point = points[index];
  shape.GetImageSize(width, height);
}

int GRmoveArray(CGRcore &shape, GRpoint *points, int count, GRpoint &delta) {
  if (!GRfinite(delta)) return 0;
  int w = 0, h = 0;
  shape.GetImageSize(w, h);
  // delta is overwritten with the part that fitted, so the base operation and the caller both see
  // the real movement.
  delta = GRmovePoints(points, count, delta, w, h);
  return shape.CGRcore::MoveBy(delta);
}

int GRscaleArray(CGRcore &shape, GRpoint *points, int count, const GRpoint &origin, double fx,
                 double fy) {
  if (!GRfinite(origin) || !std::isfinite(fx) || !std::isfinite(fy)) return 0;
  int w = 0, h = 0;
  shape.GetImageSize(w, h);
  GRscalePoints(points, count, origin, fx, fy, w, h);
  return shape.CGRcore::Scale(origin, fx, fy);
}

int GRresizeArray(CGRcore &shape, GRpoint *points, int count, const GRpoint &anchor,
                  const GRpoint &old, const GRpoint &now) {
  if (!GRfinite(anchor) || !GRfinite(old) || !GRfinite(now)) return 0;
  GRresizePoints(points, count, anchor, old, now);
  return shape.CGRcore::ResizeByHandle(anchor, old, now);
}

void GRsetPenWidth(CGRcore &shape, int width) {
  shape.m_pen.lopnWidth.x = width;
  shape.Notify(GReventStyle);
  shape.ApplyStyleToTwins(nullptr, TRUE);
}

int GRwindowInt(double v) {
  // Far beyond any screen, small enough for sums of two in 32 bits.
  const double limit = 1 << 28;
  // Only NaN differs from itself. It has to leave before the cast, since converting NaN or an
  // out-of-range double to int is undefined; infinities are caught by the clamp.
  if (!(v == v)) return 0;
  return static_cast<int>(std::trunc(std::clamp(v, -limit, limit)));
}

// 2.4 gives 2 and 2.5 gives 3.
int GRnearestPixel(double v) { return GRwindowInt(v + 0.5); }

int GRhitAnswer(BOOL in, int *inside) {
  if (inside) *inside = in ? 1 : 0;
  return in ? GRhit : 0;
}

int GRuserHit(CGRui &twin, BOOL in, int *inside) {
  return GRhitAnswer(in && twin.m_core && !twin.m_core->IsProgrammatic(), inside);
}

// Higher is nearer to the bottom right. In orientation 4 both axes run backwards: (10,10) scores
// -20 and beats (50,50) with -100.
double GRanchorScore(int o, const GRpoint &p) {
  switch (o) {
    case 1:
    case 5:
      return p.y - p.x;
    case 2:
    case 3:
      return p.x - p.y;
    case 4:
    case 7:
      return -(p.x + p.y);
    default:
      return p.x + p.y;
  }
}
