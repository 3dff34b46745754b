/*
 * Keeps each rectangle or ellipse as a model with two unordered image corners, plus window twins
 * that show it. An edit starts in a twin: MoveHandle turns the pointer into image coordinates,
 * writes the corners with SetPoint, then SyncFromCore derives the window box again and the other
 * twins are redrawn. A handle map translates between window handles and image sides for rotated
 * and mirrored views. Axis points, when present, switch an ellipse's drawing to a computed
 * outline.
 */
#include "graphics/GRrect.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "graphics/GRgeometry.h"
#include "graphics/GRmanager.h"

IMPLEMENT_DYNCREATE(CGRcoreRect, CGRcore)
IMPLEMENT_DYNCREATE(CGRcoreEllipse, CGRcoreRect)
IMPLEMENT_DYNCREATE(CGRuiRect, CGRui)
IMPLEMENT_DYNCREATE(CGRuiEllipse, CGRuiRect)

namespace {

const double kDegree = 0.017453292519943295;

// A handle's side of the box: -1 minimum, 0 middle, +1 maximum, per axis.
struct Side {
  int x, y;
};
// Clockwise from the top left, so even entries are corners and odd ones side middles.
// SetRectFromCorners stores 0, 2, 4 or 6 in this numbering; keep the two in step.
const Side kHandleSides[CGRtracker::HandleCount] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                                    {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};

int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Window handles to image handles (numbered alike, y downwards) by the
// directions the window's unit steps take in the image.
class HandleMap {
 public:
  // Asks the frame where one pixel right and one pixel down lead in the image and keeps only the
  // signs, so zoom drops out. If right is image +y and down is image -x, window handle 2 {1, -1}
  // becomes {1, 1}, image handle 4.
  explicit HandleMap(CGRui &twin) {
    int w = 0, h = 0;
    if (twin.m_core) twin.m_core->GetImageSize(w, h);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (twin.m_frame) {
      twin.m_frame->ViewDeltaToImage(POINT{1, 0}, w, h, x0, y0);
      twin.m_frame->ViewDeltaToImage(POINT{0, 1}, w, h, x1, y1);
    }
    m_alongX = {sign(x0), sign(y0)};
    m_alongY = {sign(x1), sign(y1)};
    if (m_alongX.x == 0 && m_alongX.y == 0) m_alongX = {1, 0};  // no frame: unrotated
    if (m_alongY.x == 0 && m_alongY.y == 0) m_alongY = {0, 1};
  }
  Side ImageSide(int windowHandle) const {
    Side w = kHandleSides[windowHandle];
    return {w.x * m_alongX.x + w.y * m_alongY.x, w.x * m_alongX.y + w.y * m_alongY.y};
  }
  int WindowHandle(Side image) const {
    for (int i = 0; i < CGRtracker::HandleCount; ++i) {
      Side s = ImageSide(i);
      if (s.x == image.x && s.y == image.y) return i;
    }
    return 0;
  }

 private:
  Side m_alongX{1, 0}, m_alongY{0, 1};
};

}  // namespace

// --- CGRcoreRect --------------------------------------------------------------------

CGRcoreRect::CGRcoreRect(COLORREF color, int width) : CGRcore(color) {
  m_pen.lopnWidth.x = width;
  m_brush.lbStyle = BS_HOLLOW;
}

CGRui *CGRcoreRect::CreateUI(CGRframe *frame) {
  return GRmakeTwin<CGRuiRect>(this, frame, &m_pen, &m_brush);
}

BOOL CGRcoreRect::Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
                         const GRviewKeyList &keys) {
  if (!CGRcore::Attach(id, manager, x, y, key, keys)) return FALSE;
  // A new shape is an empty box at the start point until its second corner is moved.
  m_points[0] = m_points[1] = {x, y};
  return TRUE;
}

void CGRcoreRect::anchorCorner(int &sx, int &sy) {
  int o = m_manager ? m_manager->GetActiveOrientation() : 0;
  switch (o) {
    case 1:
    case 5:
      sx = -1, sy = 1;
      break;
    case 2:
    case 3:
      sx = 1, sy = -1;
      break;
    case 4:
    case 7:
      sx = -1, sy = -1;
      break;
    default:
      sx = 1, sy = 1;
      break;
  }
}

BOOL CGRcoreRect::GetLabelAnchor(GRpoint &anchor) {
  int sx = 1, sy = 1;
  anchorCorner(sx, sy);
  GRpoint lo{0, 0}, hi{0, 0};
  GetBounds(lo, hi);
  anchor = {sx < 0 ? lo.x : hi.x, sy < 0 ? lo.y : hi.y};
  return TRUE;
}

namespace {

CRect nearestPixelBox(const GRpoint (&corners)[2]) {
  CRect r(GRnearestPixel(corners[0].x), GRnearestPixel(corners[0].y), GRnearestPixel(corners[1].x),
          GRnearestPixel(corners[1].y));
  // The corners may be stored in any order. (10.6, 4.2) and (3.1, 9.7) become the box 3, 4, 11,
  // 10.
  r.NormalizeRect();
  return r;
}

// A region can be created and still be empty, for example when both corners round to the same
// column. The result is then true while hasArea is false.
BOOL reportArea(CRgn &region, BOOL made, BOOL &hasArea) {
  RECT box;
  hasArea = made && region.GetRgnBox(&box) != NULLREGION;
  return made;
}

}  // namespace

BOOL CGRcoreRect::GetRegion(CRgn &region, BOOL &hasArea) {
  CRect box = nearestPixelBox(m_points);
  // A CRgn must hold no handle when a Create call attaches a new one.
  region.DeleteObject();
  return reportArea(region, region.CreateRectRgnIndirect(&box), hasArea);
}

void CGRcoreRect::GetPoint(int index, GRpoint &point, int &width, int &height) {
  GRgetArrayPoint(*this, m_points, 2, index, point, width, height);
}

int CGRcoreRect::SetPoint(int index, GRpoint &point) {
  return GRsetArrayPoint(*this, m_points, 2, index, point);
}

BOOL CGRcoreRect::AddPoint(const GRpoint &point) {
  // SetPoint takes a non-const reference, so it gets a copy. The second corner is replaced; the
  // shape never grows past two points.
  GRpoint p = point;
  SetPoint(1, p);
  return TRUE;
}

int CGRcoreRect::MoveBy(GRpoint &delta) { return GRmoveArray(*this, m_points, 2, delta); }

int CGRcoreRect::Scale(const GRpoint &origin, double fx, double fy) {
  return GRscaleArray(*this, m_points, 2, origin, fx, fy);
}

int CGRcoreRect::ResizeByHandle(const GRpoint &a, const GRpoint &old, const GRpoint &now) {
  return GRresizeArray(*this, m_points, 2, a, old, now);
}

void CGRcoreRect::Rotate90(int direction, double cx, double cy) {
  GRrotatePoints(m_points, 2, direction, cx, cy);
}

void CGRcoreRect::Mirror(int direction, double axis) {
  GRmirrorPoints(m_points, 2, direction, axis);
}

void CGRcoreRect::GetBounds(GRpoint &min, GRpoint &max) { GRpointBounds(m_points, 2, min, max); }

BOOL CGRcoreRect::CopyFrom(CGRcore *other) {
  CGRcoreRect *rect = DYNAMIC_DOWNCAST(CGRcoreRect, other);
  if (!rect || !CGRcore::CopyFrom(other)) return FALSE;
  m_points[0] = rect->m_points[0];
  m_points[1] = rect->m_points[1];
  m_filled = rect->m_filled;
  return TRUE;
}

void CGRcoreRect::SetLineWidth(int width) { GRsetPenWidth(*this, width); }

void CGRcoreRect::SetFilled(BOOL filled) {
  m_filled = filled ? 1 : 0;
  m_brush.lbStyle = filled ? BS_SOLID : BS_HOLLOW;
}

// --- CGRcoreEllipse -----------------------------------------------------------------

CGRui *CGRcoreEllipse::CreateUI(CGRframe *frame) {
  return GRmakeTwin<CGRuiEllipse>(this, frame, &m_pen, &m_brush);
}

BOOL CGRcoreEllipse::GetLabelAnchor(GRpoint &anchor) {
  int sx = 1, sy = 1;
  anchorCorner(sx, sy);
  const GRpoint &a = m_points[0], &b = m_points[1];
  // At 45 degrees the outline is sqrt(2)/2 of each half-axis from the centre, hence sqrt(2)/4 of
  // the full width. A box from 0 to 100 gives u = 35.36 and, on the maximum side, x = 85.36.
  double u = std::fabs(a.x - b.x) * std::sqrt(2.0) / 4,
         v = std::fabs(a.y - b.y) * std::sqrt(2.0) / 4;
  anchor = {(a.x + b.x) / 2 + sx * u, (a.y + b.y) / 2 + sy * v};
  return TRUE;
}

BOOL CGRcoreEllipse::GetRegion(CRgn &region, BOOL &hasArea) {
  CRect box = nearestPixelBox(m_points);
  region.DeleteObject();
  return reportArea(region, region.CreateEllipticRgnIndirect(&box), hasArea);
}

BOOL CGRcoreEllipse::CopyFrom(CGRcore *other) {
  if (!CGRcoreRect::CopyFrom(other)) return FALSE;
  CGRcoreEllipse *ellipse = DYNAMIC_DOWNCAST(CGRcoreEllipse, other);
  // The points are copied into an array of this shape's own. A source without them, a plain
  // rectangle included, removes those held here.
  if (ellipse && ellipse->m_axis) {
    if (!m_axis) m_axis.reset(new GRpoint[AxisPoints]);
    std::copy(ellipse->m_axis.get(), ellipse->m_axis.get() + AxisPoints, m_axis.get());
  } else {
    m_axis.reset();
  }
  return TRUE;
}

BOOL CGRcoreEllipse::SetAxisPoints(const double values[2 * AxisPoints]) {
  if (!values) return FALSE;
  // Every value is checked before anything is written, so a refused call changes nothing.
  for (int i = 0; i < 2 * AxisPoints; ++i)
    if (!std::isfinite(values[i])) return FALSE;
  if (!m_axis) m_axis.reset(new GRpoint[AxisPoints]);
  for (int i = 0; i < AxisPoints; ++i) m_axis[i] = {values[2 * i], values[2 * i + 1]};
  const GRpoint *p = m_axis.get();
  GRpoint c{(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2};
  double a = std::hypot(p[0].x - p[1].x, p[0].y - p[1].y) / 2;
  double b = std::hypot(p[2].x - p[3].x, p[2].y - p[3].y) / 2;
  // A major axis of zero length has no direction: taken along x.
  double cosT = a > 0 ? (p[0].x - p[1].x) / (2 * a) : 1,
         sinT = a > 0 ? (p[0].y - p[1].y) / (2 * a) : 0;
  // Half the width and height of the rotated ellipse's box. Major ends (8, 6) and (-8, -6) give a
  // = 10, cosine 0.8 and sine 0.6; with b = 5, X = sqrt(64 + 9) = 8.54 and Y = sqrt(36 + 16) =
  // 7.21.
  double X = std::sqrt(a * a * cosT * cosT + b * b * sinT * sinT);
  double Y = std::sqrt(a * a * sinT * sinT + b * b * cosT * cosT);
  m_points[0] = {c.x - X, c.y - Y};
  m_points[1] = {c.x + X, c.y + Y};
  return TRUE;
}

// --- CGRuiRect ----------------------------------------------------------------------

POINT &CGRuiRect::GetHandlePoint(POINT &out, int index) {
  return m_tracker.GetHandlePoint(out, index);
}

BOOL CGRuiRect::HitTestHandle(int x, int y, int *index, int *kind) {
  return m_tracker.HitTestHandle(x, y, index, kind);
}

BOOL CGRuiRect::Draw(CDC *dc) {
  if (!m_core || !m_core->IsVisible()) return FALSE;
  CGRui::Draw(dc);
  CPen *oldPen = dc->SelectObject(&m_pen);
  CBrush *oldBrush = dc->SelectObject(&m_brush);
  dc->Rectangle(&m_tracker.m_rect);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  return TRUE;
}

int CGRuiRect::HitTest(int x, int y, int *inside) {
  return GRuserHit(*this, m_tracker.m_rect.PtInRect(CPoint(x, y)), inside);
}

// Here m is the image side the first corner holds and t the side being dragged. Unrotated at scale
// 1, with corners (10, 10) and (50, 50), dragging handle 4 to (5, 60) makes that the second
// corner. The first corner is now the maximum in x, so t turns from {1, 1} to {-1, 1} and 6 is
// returned. An index out of range comes back unchanged.
int CGRuiRect::MoveHandle(int index, int x, int y) {
  CGRcoreRect *rect = DYNAMIC_DOWNCAST(CGRcoreRect, m_core);
  if (!rect || index < 0 || index >= CGRtracker::HandleCount) return index;
  HandleMap map(*this);
  Side m = map.ImageSide(m_firstCorner), t = map.ImageSide(index);
  GRpoint q = ToImage(x, y);
  GRpoint p0 = rect->m_points[0], p1 = rect->m_points[1];
  // The first corner holds the extremes on corner m's sides.
  if (t.x != 0) (t.x == m.x ? p0.x : p1.x) = q.x;
  // A side-middle handle has 0 on one axis and leaves that axis alone.
  if (t.y != 0) (t.y == m.y ? p0.y : p1.y) = q.y;
  rect->SetPoint(0, p0);
  rect->SetPoint(1, p1);
  auto swapped = [](int side, double first, double second) {
    return (side < 0 && first > second) || (side > 0 && first < second);
  };
  if (swapped(m.x, p0.x, p1.x)) t.x = -t.x;
  if (swapped(m.y, p0.y, p1.y)) t.y = -t.y;
  // Also renews m_firstCorner, which the next move starts from.
  SyncFromCore(FALSE);
  m_core->RedrawOtherTwins(this);
  return map.WindowHandle(t);
}

BOOL CGRuiRect::DragTo(CWnd *, int x, int y, int phase, UINT) {
  // The handle returned can be ignored: m_firstCorner is current again at each call, so the
  // opposite corner stays under the pointer even after crossing a side.
  MoveHandle(CGRtracker::Opposite(m_firstCorner), x, y);
  return phase != GRphaseUp;
}

void CGRuiRect::SyncFromCore(BOOL redraw) {
  CGRcoreRect *rect = DYNAMIC_DOWNCAST(CGRcoreRect, m_core);
  if (!rect) return;
  // Invalidated before and after the change, so both the old place and the new one are repainted.
  if (redraw && m_frame) m_frame->InvalidateObject(this);
  SetRectFromCorners(ToView(rect->m_points[0]), ToView(rect->m_points[1]));
  if (redraw && m_frame) m_frame->InvalidateObject(this);
}

BOOL CGRuiRect::SetRectFromCorners(POINT p0, POINT p1) {
  // Corners (50, 10) and (10, 40) give the box 10, 10, 50, 40 and first corner 2. In a flat box
  // several tests can match and the first one wins.
  CRect r(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y));
  if (p0.x == r.left && p0.y == r.top)
    m_firstCorner = 0;
  else if (p0.x == r.right && p0.y == r.bottom)
    m_firstCorner = 4;
  else if (p0.x == r.right && p0.y == r.top)
    m_firstCorner = 2;
  else
    m_firstCorner = 6;
  // The first corner is recorded before this test, as the corners can trade places within
  // unchanged bounds.
  if (r == m_tracker.m_rect) return FALSE;
  m_tracker.m_rect = r;
  return TRUE;
}

BOOL CGRuiRect::FixDegenerate() {
  const CRect r = m_tracker.m_rect;
  if (!r.IsRectEmpty() || !m_frame) return FALSE;
  const CRect &tile = m_frame->m_tile;
  int left = r.left, top = r.top;
  // Only a collapsed axis moves, towards the minimum unless the tile's edge is too near. With the
  // tile at 0, a flat box at 100 goes to 98, one at 1 goes to 3.
  if (r.Width() == 0) left = r.left > tile.left + 1 ? r.left - 2 : r.left + 2;
  if (r.Height() == 0) top = r.top > tile.top + 1 ? r.top - 2 : r.top + 2;
  MoveHandle(0, left, top);
  return TRUE;
}

// --- CGRuiEllipse -------------------------------------------------------------------

void CGRuiEllipse::RotatedOutline(POINT out[OutlineSteps + 1]) const {
  const POINT *q = m_axis.get();
  int64_t cx = (static_cast<int64_t>(q[0].x) + q[1].x) / 2;
  int64_t cy = (static_cast<int64_t>(q[0].y) + q[1].y) / 2;
  double dx = static_cast<double>(q[0].x) - q[1].x, dy = static_cast<double>(q[0].y) - q[1].y;
  double a = std::hypot(dx, dy) / 2;
  double b =
      std::hypot(static_cast<double>(q[2].x) - q[3].x, static_cast<double>(q[2].y) - q[3].y) / 2;
  // A major axis collapsed to one window point: taken along x.
  double cosT = a > 0 ? dx / (2 * a) : 1, sinT = a > 0 ? dy / (2 * a) : 0;
  out[0] = q[0];
  // With a = 100 along x and b = 50, d = 90 gives the centre plus (0, 50). The last step, 360,
  // meets step 0, so the line closes itself.
  for (int d = 0; d < OutlineSteps; ++d) {
    double phi = d * kDegree;
    double ox = a * std::cos(phi) * cosT - b * std::sin(phi) * sinT;
    double oy = a * std::cos(phi) * sinT + b * std::sin(phi) * cosT;
    out[d + 1] = {GRwindowInt(static_cast<double>(cx) + std::trunc(ox + 0.5)),
                  GRwindowInt(static_cast<double>(cy) + std::trunc(oy + 0.5))};
  }
}

BOOL CGRuiEllipse::Draw(CDC *dc) {
  if (!m_core || !m_core->IsVisible()) return FALSE;
  CGRui::Draw(dc);
  CPen *oldPen = dc->SelectObject(&m_pen);
  CBrush *oldBrush = dc->SelectObject(&m_brush);
  if (m_axis) {
    POINT outline[OutlineSteps + 1];
    RotatedOutline(outline);
    // Filled as the polygon of the outline, with no flood fill that could
    // run out into the image.
    if (static_cast<CGRcoreRect *>(m_core)->IsFilled()) {
      // Without a pen the polygon only fills; the outline is then drawn once, on top. Passing
      // outline + 1 skips the leading axis end.
      dc->SelectStockObject(NULL_PEN);
      dc->Polygon(outline + 1, OutlineSteps);
      dc->SelectObject(&m_pen);
    }
    dc->Polyline(outline, OutlineSteps + 1);
  } else {
    dc->Ellipse(&m_tracker.m_rect);
  }
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  return TRUE;
}

int CGRuiEllipse::HitTest(int x, int y, int *inside) {
  return GRuserHit(*this, GRregionHas(m_region, x, y), inside);
}

void CGRuiEllipse::SyncFromCore(BOOL redraw) {
  CGRcoreEllipse *ellipse = DYNAMIC_DOWNCAST(CGRcoreEllipse, m_core);
  if (!ellipse) return;
  // Draw chooses its path by the window copy, so the copy must come and go with the model's axis
  // points.
  if (ellipse->m_axis) {
    if (!m_axis) m_axis.reset(new POINT[CGRcoreEllipse::AxisPoints]);
    for (int i = 0; i < CGRcoreEllipse::AxisPoints; ++i) m_axis[i] = ToView(ellipse->m_axis[i]);
  } else {
    m_axis.reset();
  }
  CGRuiRect::SyncFromCore(redraw);
}

BOOL CGRuiEllipse::SetRectFromCorners(POINT p0, POINT p1) {
  BOOL changed = CGRuiRect::SetRectFromCorners(p0, p1);
  // Hits are tested against the region, so it has to follow each new box.
  BuildRegion();
  return changed;
}

BOOL CGRuiEllipse::BuildRegion() {
  m_region.DeleteObject();
  return m_region.CreateEllipticRgnIndirect(&m_tracker.m_rect);
}
