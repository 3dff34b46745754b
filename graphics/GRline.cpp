/*
 * Implements two-point shapes, a plain segment and an arrow, each as a model in image coordinates
 * and one twin per frame in window coordinates. An edit at a twin goes through the model, which
 * may correct the point; the twin stores the accepted position and the other twins are redrawn.
 * SyncFromCore works the other way and rereads the model. Whenever a twin's ends change,
 * UpdateBounds must follow, because it rebuilds the region that hit tests read and, for arrows,
 * the head polygon.
 */
#include "graphics/GRline.h"

#include <algorithm>
#include <cmath>

#include "graphics/GRgeometry.h"
#include "graphics/GRmanager.h"

IMPLEMENT_DYNCREATE(CGRcoreLine, CGRcore)
IMPLEMENT_DYNCREATE(CGRcoreArrow, CGRcoreLine)
IMPLEMENT_DYNCREATE(CGRuiLine, CGRui)
IMPLEMENT_DYNCREATE(CGRuiArrow, CGRui)

namespace {

// Moves one end through the model (which clamps it) and back; the window
// point of the end written to `end`.
void moveEnd(CGRui *twin, int index, int x, int y, POINT &end) {
  // m_core is not tested here, so callers check it first.
  GRpoint p = twin->ToImage(x, y);
  twin->m_core->SetPoint(index, p);
  end = twin->ToView(p);
}

// Drops the fraction toward zero: 87.9 gives 87 and -87.9 gives -87.
int truncated(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

// --- CGRcoreLine -------------------------------------------------------------------

CGRcoreLine::CGRcoreLine(COLORREF color, int width) : CGRcore(color) {
  m_pen.lopnWidth.x = width;
  m_brush.lbStyle = BS_HOLLOW;
}

CGRui *CGRcoreLine::CreateUI(CGRframe *frame) {
  return GRmakeTwin<CGRuiLine>(this, frame, &m_pen, nullptr);
}

BOOL CGRcoreLine::ApplyStyleToUI(CGRui *twin, BOOL redraw) {
  return twin->SetStyle(&m_pen, nullptr, redraw);
}

BOOL CGRcoreLine::Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
                         const GRviewKeyList &keys) {
  if (!CGRcore::Attach(id, manager, x, y, key, keys)) return FALSE;
  // Both ends start at the same place, so the segment has no length until AddPoint or a drag moves
  // point 1.
  m_points[0] = m_points[1] = {x, y};
  return TRUE;
}

BOOL CGRcoreLine::GetLabelAnchor(GRpoint &anchor) {
  anchor = m_points[1];
  return TRUE;
}

void CGRcoreLine::GetPoint(int index, GRpoint &point, int &width, int &height) {
  GRgetArrayPoint(*this, m_points, 2, index, point, width, height);
}

int CGRcoreLine::SetPoint(int index, GRpoint &point) {
  return GRsetArrayPoint(*this, m_points, 2, index, point);
}

// SetPoint may write a corrected position into its argument, so it gets a copy. Calling this again
// moves the same end; no third point arises.
BOOL CGRcoreLine::AddPoint(const GRpoint &point) {
  GRpoint p = point;
  SetPoint(1, p);
  return TRUE;
}

int CGRcoreLine::MoveBy(GRpoint &delta) { return GRmoveArray(*this, m_points, 2, delta); }

int CGRcoreLine::Scale(const GRpoint &origin, double fx, double fy) {
  return GRscaleArray(*this, m_points, 2, origin, fx, fy);
}

int CGRcoreLine::ResizeByHandle(const GRpoint &a, const GRpoint &old, const GRpoint &now) {
  return GRresizeArray(*this, m_points, 2, a, old, now);
}

void CGRcoreLine::Rotate90(int direction, double cx, double cy) {
  GRrotatePoints(m_points, 2, direction, cx, cy);
}

void CGRcoreLine::Mirror(int direction, double axis) {
  GRmirrorPoints(m_points, 2, direction, axis);
}

void CGRcoreLine::GetBounds(GRpoint &min, GRpoint &max) { GRpointBounds(m_points, 2, min, max); }

BOOL CGRcoreLine::CopyFrom(CGRcore *other) {
  // The downcast also accepts derived classes, so a line can be copied from an arrow. Other kinds
  // fail before anything is changed.
  CGRcoreLine *line = DYNAMIC_DOWNCAST(CGRcoreLine, other);
  if (!line || !CGRcore::CopyFrom(other)) return FALSE;
  m_points[0] = line->m_points[0];
  m_points[1] = line->m_points[1];
  return TRUE;
}

void CGRcoreLine::SetLineWidth(int width) { GRsetPenWidth(*this, width); }

// --- CGRcoreArrow ------------------------------------------------------------------

CGRcoreArrow::CGRcoreArrow(COLORREF color, int width, int style) : CGRcoreLine(color, width) {
  // The base constructor has just set a hollow brush; the filled head needs a solid one.
  m_brush.lbStyle = BS_SOLID;
  m_brush.lbHatch = 0;
  m_style = style == GRarrowHeadAtFirst ? GRarrowHeadAtFirst : GRarrowHeadAtSecond;
}

CGRui *CGRcoreArrow::CreateUI(CGRframe *frame) {
  return GRmakeTwin<CGRuiArrow>(this, frame, &m_pen, &m_brush);
}

BOOL CGRcoreArrow::ApplyStyleToUI(CGRui *twin, BOOL redraw) {
  // Goes past CGRcoreLine's version, which passes no brush; the head needs one for its fill.
  return CGRcore::ApplyStyleToUI(twin, redraw);
}

BOOL CGRcoreArrow::GetLabelAnchor(GRpoint &anchor) {
  anchor = m_points[0];
  return TRUE;
}

BOOL CGRcoreArrow::CopyFrom(CGRcore *other) {
  if (!CGRcoreLine::CopyFrom(other)) return FALSE;
  // A plain line is accepted as a source too; the arrow then keeps the head end it had.
  if (CGRcoreArrow *arrow = DYNAMIC_DOWNCAST(CGRcoreArrow, other)) m_style = arrow->m_style;
  return TRUE;
}

void CGRcoreArrow::SetArrowStyle(int style) {
  m_style = style == GRarrowHeadAtFirst ? GRarrowHeadAtFirst : GRarrowHeadAtSecond;
  Notify(GReventStyle);
  ApplyStyleToTwins(nullptr, TRUE);
}

// --- CGRuiLine -----------------------------------------------------------------------

POINT &CGRuiLine::GetHandlePoint(POINT &out, int index) {
  out = m_ends[index != 0 ? 1 : 0];
  return out;
}

BOOL CGRuiLine::Draw(CDC *dc) {
  if (!m_core || !m_core->IsVisible()) return FALSE;
  CGRui::Draw(dc);
  // The old pen goes back before returning, since GDI cannot delete a pen that is still selected
  // into a device context.
  CPen *old = dc->SelectObject(&m_pen);
  dc->MoveTo(m_ends[0]);
  dc->LineTo(m_ends[1]);
  dc->SelectObject(old);
  return TRUE;
}

int CGRuiLine::HitTest(int x, int y, int *inside) {
  return GRuserHit(*this, GRregionHas(m_region, x, y), inside);
}

BOOL CGRuiLine::HitTestHandle(int x, int y, int *index, int *kind) {
  return CGRuiObject::HitTestHandle(x, y, index, kind);  // the two ends only
}

BOOL CGRuiLine::IntersectsRect(const RECT &r) { return GRregionMeets(this, m_region, r); }

int CGRuiLine::MoveHandle(int index, int x, int y) {
  if (index < 0 || !m_core) return index;
  moveEnd(this, index, x, y, m_ends[std::min(index, 1)]);
  UpdateBounds();
  m_core->RedrawOtherTwins(this);
  return index;
}

BOOL CGRuiLine::DragTo(CWnd *, int x, int y, int phase, UINT) {
  // The move comes before the phase test, so the release position counts too.
  MoveHandle(1, x, y);
  return phase != GRphaseUp;
}

void CGRuiLine::SyncFromCore(BOOL redraw) {
  if (!m_core) return;
  // Invalidated before and after the change: the first call covers the area the segment leaves,
  // the second the area it enters.
  if (redraw && m_frame) m_frame->InvalidateObject(this);
  CGRcoreLine *line = static_cast<CGRcoreLine *>(m_core);
  m_ends[0] = ToView(line->m_points[0]);
  m_ends[1] = ToView(line->m_points[1]);
  UpdateBounds();
  if (redraw && m_frame) m_frame->InvalidateObject(this);
}

BOOL CGRuiLine::FixDegenerate() {
  if (m_ends[0].x != m_ends[1].x || m_ends[0].y != m_ends[1].y || !m_frame) return FALSE;
  // With both ends at (40, 30) and a tile starting at x = 10, end 0 is sent to (39, 30). At x = 10
  // it steps right to 11 instead, so it stays inside the tile.
  int x = m_ends[0].x > m_frame->m_tile.left ? m_ends[0].x - 1 : m_ends[0].x + 1;
  MoveHandle(0, x, m_ends[0].y);
  return TRUE;
}

BOOL CGRuiLine::UpdateBounds() {
  // A failed region build leaves an empty box. The result tells whether the box changed, not
  // whether the build worked.
  CRect box(0, 0, 0, 0);
  if (BuildRegion()) m_region.GetRgnBox(&box);
  if (box == m_tracker.m_rect) return FALSE;
  m_tracker.m_rect = box;
  return TRUE;
}

BOOL CGRuiLine::BuildRegion() { return GRsegmentBand(m_region, m_ends[0], m_ends[1]); }

// --- CGRuiArrow ----------------------------------------------------------------------

int CGRuiArrow::Style() const {
  // A missing core or one of another class gives null here and counts as a head at the second end.
  CGRcoreArrow *arrow = DYNAMIC_DOWNCAST(CGRcoreArrow, m_core);
  return arrow && arrow->m_style == GRarrowHeadAtFirst ? GRarrowHeadAtFirst : GRarrowHeadAtSecond;
}

// Handle 0 is slot 0 in both styles. Handle 1 is slot 1 with the head at the second end (4 * 0 +
// 1) and slot 5 with the head at the first (4 * 1 + 1), because the slots between then hold the
// head.
int CGRuiArrow::HandleSlot(int index) const { return (index != 0 ? 1 : 0) * (4 * Style() + 1); }

POINT &CGRuiArrow::GetHandlePoint(POINT &out, int index) {
  out = m_points[HandleSlot(index)];
  return out;
}

BOOL CGRuiArrow::Draw(CDC *dc) {
  if (!m_core || !m_core->IsVisible()) return FALSE;
  CGRui::Draw(dc);
  CPen *oldPen = dc->SelectObject(&m_pen);
  CBrush *oldBrush = dc->SelectObject(&m_brush);
  dc->Polygon(m_points, PolygonPoints);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  return TRUE;
}

int CGRuiArrow::HitTest(int x, int y, int *inside) {
  return GRhitAnswer(GRregionHas(m_region, x, y), inside);
}

BOOL CGRuiArrow::HitTestHandle(int x, int y, int *index, int *kind) {
  return CGRuiObject::HitTestHandle(x, y, index, kind);  // the two ends only
}

BOOL CGRuiArrow::IntersectsRect(const RECT &r) { return GRregionMeets(this, m_region, r); }

int CGRuiArrow::MoveHandle(int index, int x, int y) {
  if (index < 0 || !m_core) return index;
  index = std::min(index, 1);
  moveEnd(this, index, x, y, m_points[HandleSlot(index)]);
  UpdateBounds();
  m_core->RedrawOtherTwins(this);
  return index;
}

BOOL CGRuiArrow::DragTo(CWnd *, int x, int y, int phase, UINT) {
  MoveHandle(1, x, y);
  return phase != GRphaseUp;
}

void CGRuiArrow::SyncFromCore(BOOL redraw) {
  if (!m_core) return;
  if (redraw && m_frame) m_frame->InvalidateObject(this);
  CGRcoreLine *line = static_cast<CGRcoreLine *>(m_core);
  m_points[0] = ToView(line->m_points[0]);
  // After a style change slot 1 may still hold a corner of the former head, so the end is read
  // from the model again before UpdateBounds builds the new one.
  m_points[HandleSlot(1)] = ToView(line->m_points[1]);
  UpdateBounds();
  if (redraw && m_frame) m_frame->InvalidateObject(this);
}

BOOL CGRuiArrow::FixDegenerate() {
  if (!m_tracker.m_rect.IsRectEmpty() || !m_frame) return FALSE;
  POINT p = m_points[0];
  MoveHandle(0, p.x > m_frame->m_tile.left ? p.x - 1 : p.x + 1, p.y);
  return TRUE;
}

BOOL CGRuiArrow::SetStyle(const LOGPEN *pen, const LOGBRUSH *brush, BOOL redraw) {
  BOOL made = MakeGdiObjects(pen, brush);
  if (redraw) {
    // The slots depend on the style and the box on the pen width, so both are recomputed here.
    // Without redraw they stay as they are until the next sync.
    SyncFromCore(TRUE);
    if (m_frame) m_frame->InvalidateObject(this);
  }
  return made;
}

// Expects both ends in their slots and fills in the rest. The polygon runs along the shaft, round
// the head and back, so the tip is stored twice. With the tail at (0, 50), the tip at (100, 50),
// length 14 and 30 degrees, the notch q[3] is (93, 50) and the corners q[2] and q[4] are (87, 43)
// and (87, 57).
void CGRuiArrow::buildHead() {
  const double L = m_headLength, t = m_headAngle;
  POINT *q = m_points;
  if (Style() == GRarrowHeadAtSecond) {
    q[5] = q[1];
    // The squares need 64 bits: a difference of 46341 squared already exceeds a signed 32-bit
    // integer.
    int64_t dx = static_cast<int64_t>(q[0].x) - q[1].x, dy = static_cast<int64_t>(q[0].y) - q[1].y;
    double len = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    if (len == 0) {
      // No direction: the head points along +x.
      q[1].x += 1;
      q[5] = q[1];
      len = 1;
    }
    // Rounding could push the quotient just past 1, where acos yields NaN, hence the clamp. acos
    // covers 0 to pi only, so the sign of the y difference selects the half plane.
    double a = std::acos(std::clamp((static_cast<double>(q[1].x) - q[0].x) / len, -1.0, 1.0));
    if (q[1].y - q[0].y < 0) a = -a;
    q[3] = {truncated(q[1].x - L * std::cos(a) * 0.5), truncated(q[1].y - L * std::sin(a) * 0.5)};
    q[2] = {truncated(q[1].x - L * std::cos(a + t)), truncated(q[1].y - L * std::sin(a + t))};
    q[4] = {truncated(q[1].x - L * std::cos(a - t)), truncated(q[1].y - L * std::sin(a - t))};
  } else {
    // Here q[0] is the tip and q[5] the tail. The angle runs from tip to tail, so the head offsets
    // are added instead of subtracted.
    q[4] = q[0];
    int64_t dx = static_cast<int64_t>(q[5].x) - q[0].x, dy = static_cast<int64_t>(q[5].y) - q[0].y;
    double len = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    // No direction: as if the tail lay a pixel right of the tip.
    double a = 0;
    if (len != 0) {
      a = std::acos(std::clamp(static_cast<double>(dx) / len, -1.0, 1.0));
      if (dy < 0) a = -a;
    }
    q[2] = {truncated(q[0].x + L * std::cos(a) * 0.5), truncated(q[0].y + L * std::sin(a) * 0.5)};
    q[1] = {truncated(q[0].x + L * std::cos(a + t)), truncated(q[0].y + L * std::sin(a + t))};
    q[3] = {truncated(q[0].x + L * std::cos(a - t)), truncated(q[0].y + L * std::sin(a - t))};
  }
}

BOOL CGRuiArrow::BuildRegion() {
  // Both orders describe a kite through the tip, the two head corners and the tail. It takes in
  // the space beside the shaft, so a click close to a thin shaft still hits.
  static const int kSecond[4] = {0, 2, 1, 4}, kFirst[4] = {0, 1, 5, 3};
  const int *order = Style() == GRarrowHeadAtSecond ? kSecond : kFirst;
  POINT quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = m_points[order[i]];
  // A CRgn that still holds a region cannot take a new one, so the former region is deleted first.
  m_region.DeleteObject();
  return m_region.CreatePolygonRgn(quad, 4, ALTERNATE);
}

BOOL CGRuiArrow::UpdateBounds() {
  // buildHead must run first, since the region uses the corners it computes.
  buildHead();
  BuildRegion();
  CRect box = GRpixelBox(m_points, PolygonPoints);  // handle 0 is the first point
  int w = m_core ? m_core->m_pen.lopnWidth.x : 0;
  box.InflateRect(w / 2, w / 2);
  if (box == m_tracker.m_rect) return FALSE;
  m_tracker.m_rect = box;
  return TRUE;
}
