/*
 * Implements shapes made of a vertex list: closed and open polygons, freehand curves, and an angle
 * with a capped number of points. The core holds the vertices in image pixels and each twin holds
 * them in view pixels under the same indices, so both lists must stay equally long. While drawing,
 * DragTo passes presses and moves to the core, then copies the accepted positions back and redraws
 * the other twins. The core's Notify stays silent until the shape is marked complete. Hit testing
 * uses a region derived from the twin's vertices, so UpdateBounds must follow a vertex change.
 */
#include "graphics/GRpoly.h"

#include <algorithm>
#include <new>

#include "graphics/GRgeometry.h"
#include "graphics/GRmanager.h"
#include "platform/win/user/winuser.h"

IMPLEMENT_DYNCREATE(CGRcorePoly, CGRcore)
IMPLEMENT_DYNCREATE(CGRcoreFreeHand, CGRcorePoly)
IMPLEMENT_DYNCREATE(CGRcoreAngle, CGRcorePoly)
IMPLEMENT_DYNCREATE(CGRuiPoly, CGRui)
IMPLEMENT_DYNCREATE(CGRuiPolyLine, CGRuiPoly)
IMPLEMENT_DYNCREATE(CGRuiFreeHand, CGRuiPoly)
IMPLEMENT_DYNCREATE(CGRuiFreeHandLine, CGRuiFreeHand)
IMPLEMENT_DYNCREATE(CGRuiAngle, CGRuiPolyLine)

namespace {

// Smaller bounds than this are hit anywhere inside.
const int kMinRegionSide = 3;

// Appends to a vector grown `step` elements at a time; false when it
// cannot grow.
template <class T>
bool appendGrowing(std::vector<T> &v, const T &item, size_t step) {
  try {
    // Grows by a fixed amount instead of by a factor: with a step of 10, a full vector of 20 gets
    // room for at least 30. If memory runs out, the vector keeps its old contents.
    if (v.size() == v.capacity()) v.reserve(v.capacity() + step);
    v.push_back(item);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

}  // namespace

// --- CGRcorePoly --------------------------------------------------------------------

CGRcorePoly::CGRcorePoly(COLORREF color, int open, int width) : CGRcore(color) {
  m_pen.lopnWidth.x = width;
  m_brush.lbStyle = BS_HOLLOW;
  // Stored as 0 or 1. It selects the twin class, decides whether a brush is passed on, and rules
  // out filling.
  m_open = open ? 1 : 0;
}

CGRui *CGRcorePoly::CreateUI(CGRframe *frame) {
  return m_open ? GRmakeTwin<CGRuiPolyLine>(this, frame, &m_pen, nullptr)
                : GRmakeTwin<CGRuiPoly>(this, frame, &m_pen, &m_brush);
}

BOOL CGRcorePoly::ApplyStyleToUI(CGRui *twin, BOOL redraw) {
  // The brush choice must match CreateUI: an open shape has no interior to paint.
  return twin->SetStyle(&m_pen, m_open ? nullptr : &m_brush, redraw);
}

// Observers hear nothing of the intermediate vertices while the shape is being drawn; the result
// is then 0.
int CGRcorePoly::Notify(int code) { return m_complete ? CGRcore::Notify(code) : 0; }

BOOL CGRcorePoly::Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
                         const GRviewKeyList &keys) {
  if (!CGRcore::Attach(id, manager, x, y, key, keys)) return FALSE;
  // The start is stored twice: the first copy stays as the start, and AddPointAt overwrites the
  // second at the next press.
  AddPoint({x, y});
  AddPoint({x, y});
  return TRUE;
}

// Shared by the AddPoint overrides, which add their own limits. Non-finite points are refused and
// others are clamped to the image before storing.
BOOL CGRcorePoly::append(const GRpoint &point) {
  if (!GRfinite(point)) return FALSE;
  int w = 0, h = 0;
  GetImageSize(w, h);
  return appendGrowing(m_points, GRclampPoint(point, w, h), Growth);
}

BOOL CGRcorePoly::AddPoint(const GRpoint &point) { return append(point); }

int CGRcorePoly::SetPoint(int index, GRpoint &point) {
  return GRsetArrayPoint(*this, m_points.data(), GetPointCount(), index, point);
}

void CGRcorePoly::GetPoint(int index, GRpoint &point, int &width, int &height) {
  GRgetArrayPoint(*this, m_points.data(), GetPointCount(), index, point, width, height);
}

// Picks the vertex with the highest score for the orientation the active frame shows. The strict
// comparison keeps the earliest vertex on a tie, and a shape without a manager uses orientation 0.
BOOL CGRcorePoly::GetLabelAnchor(GRpoint &anchor) {
  if (m_points.empty()) return FALSE;
  int o = m_manager ? m_manager->GetActiveOrientation() : 0;
  anchor = m_points[0];
  double best = GRanchorScore(o, anchor);
  for (size_t i = 1; i < m_points.size(); ++i) {
    double s = GRanchorScore(o, m_points[i]);
    if (s > best) {
      best = s;
      anchor = m_points[i];
    }
  }
  return TRUE;
}

// Builds the region in whole image pixels. The result says whether a region exists, hasArea
// whether it covers anything: vertices that enclose no pixels can give TRUE with hasArea FALSE.
BOOL CGRcorePoly::GetRegion(CRgn &region, BOOL &hasArea) {
  hasArea = FALSE;
  if (m_open || m_points.empty()) return FALSE;
  std::vector<POINT> pixels;
  try {
    pixels.reserve(m_points.size());
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  for (const GRpoint &p : m_points) pixels.push_back({GRnearestPixel(p.x), GRnearestPixel(p.y)});
  // A CRgn that still holds a handle cannot take a new one, so the old region is released first.
  region.DeleteObject();
  if (!region.CreatePolygonRgn(pixels.data(), static_cast<int>(pixels.size()), ALTERNATE))
    return FALSE;
  RECT box;
  hasArea = region.GetRgnBox(&box) != NULLREGION;
  return TRUE;
}

void CGRcorePoly::GetBounds(GRpoint &min, GRpoint &max) {
  GRpointBounds(m_points.data(), GetPointCount(), min, max);
}

int CGRcorePoly::MoveBy(GRpoint &delta) {
  return GRmoveArray(*this, m_points.data(), GetPointCount(), delta);
}

int CGRcorePoly::Scale(const GRpoint &origin, double fx, double fy) {
  return GRscaleArray(*this, m_points.data(), GetPointCount(), origin, fx, fy);
}

int CGRcorePoly::ResizeByHandle(const GRpoint &a, const GRpoint &old, const GRpoint &now) {
  return GRresizeArray(*this, m_points.data(), GetPointCount(), a, old, now);
}

void CGRcorePoly::Rotate90(int direction, double cx, double cy) {
  GRrotatePoints(m_points.data(), GetPointCount(), direction, cx, cy);
}

void CGRcorePoly::Mirror(int direction, double axis) {
  GRmirrorPoints(m_points.data(), GetPointCount(), direction, axis);
}

BOOL CGRcorePoly::CopyFrom(CGRcore *other) {
  CGRcorePoly *poly = DYNAMIC_DOWNCAST(CGRcorePoly, other);
  if (!poly || !CGRcore::CopyFrom(other)) return FALSE;
  try {
    std::vector<GRpoint> points;
    // Reserving the source's capacity first keeps its spare room, which a plain copy need not do.
    // The swap then replaces the old vertices only once the copy is whole.
    points.reserve(poly->m_points.capacity());
    points = poly->m_points;
    m_points.swap(points);
  } catch (const std::bad_alloc &) {
    // The base part is already copied at this point, so the old vertices are dropped instead of
    // being mixed with it.
    m_points.clear();
    return FALSE;
  }
  m_open = poly->m_open;
  m_filled = poly->m_filled;
  // A copy is never in the middle of being drawn, so its notifications must pass Notify.
  m_complete = 1;
  return TRUE;
}

void CGRcorePoly::SetLineWidth(int width) { GRsetPenWidth(*this, width); }

// Filling applies only to closed shapes, and the result tells whether it took effect. Only the
// core's brush changes here; ApplyStyleToUI hands it to a twin.
BOOL CGRcorePoly::SetFilled(BOOL filled) {
  m_filled = filled && !m_open ? 1 : 0;
  m_brush.lbStyle = m_filled ? BS_SOLID : BS_HOLLOW;
  return m_filled;
}

void CGRcorePoly::MarkComplete() {
  // Must be set before the call below, or Notify would swallow the very event that announces the
  // finished shape.
  m_complete = 1;
  Notify(GReventGeometry);
}

// --- CGRcoreFreeHand ----------------------------------------------------------------

CGRui *CGRcoreFreeHand::CreateUI(CGRframe *frame) {
  return m_open ? GRmakeTwin<CGRuiFreeHandLine>(this, frame, &m_pen, nullptr)
                : GRmakeTwin<CGRuiFreeHand>(this, frame, &m_pen, &m_brush);
}

// --- CGRcoreAngle -------------------------------------------------------------------

CGRcoreAngle::CGRcoreAngle(COLORREF color, int width) : CGRcorePoly(color, 1, width) {
  // Room for the full set up front, since AddPoint never goes beyond Points.
  m_points.reserve(Points);
}

CGRui *CGRcoreAngle::CreateUI(CGRframe *frame) {
  return GRmakeTwin<CGRuiAngle>(this, frame, &m_pen, nullptr);
}

BOOL CGRcoreAngle::ApplyStyleToUI(CGRui *twin, BOOL redraw) {
  return twin->SetStyle(&m_pen, nullptr, redraw);
}

BOOL CGRcoreAngle::AddPoint(const GRpoint &point) {
  // FALSE at the limit also keeps AddPointAt from extending the twin.
  return GetPointCount() < Points ? append(point) : FALSE;
}

BOOL CGRcoreAngle::GetLabelAnchor(GRpoint &anchor) {
  if (m_points.empty()) return FALSE;
  // The label sits at the second point, or at the first while there is only one: a count of 1
  // gives index 0, a count of 3 gives index 1.
  anchor = m_points[std::min(1, GetPointCount() - 1)];
  return TRUE;
}

BOOL CGRcoreAngle::GetRegion(CRgn &, BOOL &hasArea) {
  hasArea = FALSE;
  return FALSE;
}

// Accepts any polygon kind and keeps at most its first Points vertices. It calls the CGRcore copy
// directly, because the CGRcorePoly version would take over the source's full list and its open
// and filled state.
BOOL CGRcoreAngle::CopyFrom(CGRcore *other) {
  CGRcorePoly *poly = DYNAMIC_DOWNCAST(CGRcorePoly, other);
  if (!poly || !CGRcore::CopyFrom(other)) return FALSE;
  size_t n = std::min<size_t>(poly->m_points.size(), Points);
  m_points.assign(poly->m_points.begin(), poly->m_points.begin() + n);
  m_open = 1;
  m_filled = 0;
  m_complete = 1;
  return TRUE;
}

BOOL CGRcoreAngle::SetFilled(BOOL) {
  m_filled = 0;
  m_brush.lbStyle = BS_HOLLOW;
  return FALSE;
}

// --- CGRuiPoly ----------------------------------------------------------------------

POINT &CGRuiPoly::GetHandlePoint(POINT &out, int index) {
  int n = GetPointCount();
  if (index >= 0 && index < n)
    out = m_points[index];
  else
    m_tracker.GetHandlePoint(out, index - n);
  return out;
}

BOOL CGRuiPoly::Draw(CDC *dc) {
  if (!m_core || !m_core->IsVisible() || m_points.empty()) return FALSE;
  CGRui::Draw(dc);
  CPen *oldPen = dc->SelectObject(&m_pen);
  int n = GetPointCount();
  if (IsOpenShape()) {
    dc->Polyline(m_points.data(), n);
  } else {
    CBrush *oldBrush = dc->SelectObject(&m_brush);
    dc->Polygon(m_points.data(), n);
    dc->SelectObject(oldBrush);
  }
  dc->SelectObject(oldPen);
  return TRUE;
}

int CGRuiPoly::HitTest(int x, int y, int *inside) {
  return GRuserHit(*this, GRregionHas(m_region, x, y), inside);
}

BOOL CGRuiPoly::IntersectsRect(const RECT &r) { return GRregionMeets(this, m_region, r); }

int CGRuiPoly::moveVertex(int index, int x, int y) {
  if (!m_core || index < 0 || index >= GetPointCount()) return index;
  GRpoint p = ToImage(x, y);
  m_core->SetPoint(index, p);
  // Converted back from p after SetPoint, so a position the core adjusted is also what the twin
  // shows.
  m_points[index] = ToView(p);
  UpdateBounds();
  m_core->RedrawOtherTwins(this);
  return index;
}

int CGRuiPoly::MoveHandle(int index, int x, int y) {
  int n = GetPointCount();
  if (index < n) return moveVertex(index, x, y);
  // The base may answer with a different box handle, so its result is shifted back into the
  // combined numbering.
  return CGRui::MoveHandle(index - n, x, y) + n;
}

// Fixes the floating last vertex at p and adds a copy of it as the new floating end: from A, A a
// press at B gives A, B, B. If the core refuses the extra vertex, the twin does not add one
// either, and the lists stay equally long.
BOOL CGRuiPoly::AddPointAt(POINT p) {
  CGRcorePoly *model = poly();
  if (!model || model->m_points.empty() || m_points.empty()) return FALSE;
  GRpoint q = ToImage(p.x, p.y);
  model->SetPoint(model->GetPointCount() - 1, q);
  BOOL added = model->AddPoint(q);
  POINT w = ToView(q);
  m_points.back() = w;
  if (added) AppendPoint(w);
  UpdateBounds();
  model->RedrawOtherTwins(this);
  return added;
}

void CGRuiPoly::markComplete() {
  if (CGRcorePoly *model = poly()) model->MarkComplete();
}

// A press fixes a vertex, the end phase completes the shape, and any other phase only drags the
// last vertex along. FALSE is returned once the shape is finished.
BOOL CGRuiPoly::DragTo(CWnd *, int x, int y, int phase, UINT) {
  switch (phase) {
    case GRphasePress:
      AddPointAt({x, y});
      return TRUE;
    case GRphaseEnd:
      markComplete();
      return FALSE;
    default:
      moveLastVertex(x, y);
      return TRUE;
  }
}

void CGRuiPoly::SyncFromCore(BOOL redraw) {
  CGRcorePoly *model = DYNAMIC_DOWNCAST(CGRcorePoly, m_core);
  if (!model) return;
  // Marks the old outline for repainting before the vertices change; the second call below covers
  // the new one.
  if (redraw && m_frame) m_frame->InvalidateObject(this);
  try {
    m_points.resize(model->m_points.size());
  } catch (const std::bad_alloc &) {
    return;
  }
  for (size_t i = 0; i < m_points.size(); ++i) m_points[i] = ToView(model->m_points[i]);
  UpdateBounds();
  if (redraw && m_frame) m_frame->InvalidateObject(this);
}

// Rebuilds the hit region by shape: a plain rectangle for tiny or flat boxes, a band along the
// segment for two vertices, otherwise BuildRegion. A box 200 wide and 2 high, for example, takes
// the rectangle. The result tells only whether the box changed.
BOOL CGRuiPoly::UpdateBounds() {
  int n = GetPointCount();
  CRect box = GRpixelBox(m_points.data(), n);
  if (n < 2 || box.Width() < kMinRegionSide || box.Height() < kMinRegionSide)
    SetRectRegion(box);
  else if (n == 2)
    GRsegmentBand(m_region, m_points[0], m_points[1]);
  else
    BuildRegion();
  // Tested after the region is rebuilt, because an inner vertex can move without changing the box.
  if (box == m_tracker.m_rect) return FALSE;
  m_tracker.m_rect = box;
  return TRUE;
}

BOOL CGRuiPoly::BuildRegion() {
  int n = GetPointCount();
  // An open shape is hit along its lines, a closed one anywhere the polygon covers.
  if (IsOpenShape()) return GRpolylineBands(m_region, m_points.data(), n);
  m_region.DeleteObject();
  return n > 0 && m_region.CreatePolygonRgn(m_points.data(), n, ALTERNATE);
}

// Gives a shape with an empty box some extent by moving its first vertex one pixel left, or right
// when it is at the tile's left edge: with the edge at 0, x 40 becomes 39 and x 0 becomes 1. Going
// through MoveHandle updates the core as well.
BOOL CGRuiPoly::FixDegenerate() {
  if (!m_tracker.m_rect.IsRectEmpty() || !m_frame || m_points.empty()) return FALSE;
  POINT p = m_points[0];
  MoveHandle(0, p.x > m_frame->m_tile.left ? p.x - 1 : p.x + 1, p.y);
  return TRUE;
}

BOOL CGRuiPoly::AppendPoint(POINT p) { return appendGrowing(m_points, p, CGRcorePoly::Growth); }

void CGRuiPoly::SetRectRegion(const RECT &r) {
  m_region.DeleteObject();
  m_region.CreateRectRgnIndirect(&r);
}

// Shifts vertices, tracker and region together so they stay consistent without rebuilding the
// region. The core is not touched.
void CGRuiPoly::OffsetBy(POINT delta) {
  for (POINT &p : m_points) p = {p.x + delta.x, p.y + delta.y};
  m_tracker.Offset(delta);
  if (m_region.GetSafeHandle()) m_region.OffsetRgn(delta);
}

// --- CGRuiFreeHand ------------------------------------------------------------------

int CGRuiFreeHand::DrawHandles(CDC *dc) {
  m_tracker.Draw(dc);
  return 1;
}

BOOL CGRuiFreeHand::DragTo(CWnd *, int x, int y, int phase, UINT flags) {
  switch (phase) {
    case GRphasePress:
      AddPointAt({x, y});
      return TRUE;
    case GRphaseEnd:
      markComplete();
      return FALSE;
    case GRphaseMove:
      // With the button held, each move becomes a permanent vertex, which is what traces the
      // curve.
      if (flags & MK_LBUTTON) {
        AddPointAt({x, y});
      } else {
        // Released: a rubber band to the pointer, and the curve is complete.
        moveLastVertex(x, y);
        markComplete();
      }
      return TRUE;
    default:
      moveLastVertex(x, y);
      return TRUE;
  }
}

// Does not ask IsOpenShape as the base does: the polygon region joins the last vertex to the
// first, so the enclosed area counts as a hit.
BOOL CGRuiFreeHand::BuildRegion() {
  m_region.DeleteObject();
  int n = GetPointCount();
  return n > 0 && m_region.CreatePolygonRgn(m_points.data(), n, ALTERNATE);
}

// --- CGRuiAngle ---------------------------------------------------------------------

POINT &CGRuiAngle::GetHandlePoint(POINT &out, int index) {
  int n = GetPointCount();
  // There are no box handles to fall back on, so an index out of range is pulled to the nearest
  // vertex; with 3 vertices, index 7 gives vertex 2.
  out = n > 0 ? m_points[std::clamp(index, 0, n - 1)] : POINT{0, 0};
  return out;
}

BOOL CGRuiAngle::HitTestHandle(int x, int y, int *index, int *kind) {
  return CGRuiObject::HitTestHandle(x, y, index, kind);  // no bounding-box handles
}

int CGRuiAngle::MoveHandle(int index, int x, int y) {
  // Goes straight to moveVertex, because the base would treat higher indices as box handles.
  return moveVertex(std::min(index, CGRcoreAngle::Points - 1), x, y);
}

BOOL CGRuiAngle::DragTo(CWnd *, int x, int y, int phase, UINT) {
  switch (phase) {
    case GRphasePress:
      // Presses add vertices until the cap is reached. The next press then places the last vertex
      // for good and completes the angle, without a separate end phase.
      if (GetPointCount() < CGRcoreAngle::Points) {
        AddPointAt({x, y});
        return TRUE;
      }
      moveVertex(CGRcoreAngle::Points - 1, x, y);
      markComplete();
      return FALSE;
    case GRphaseEnd:
      markComplete();
      return FALSE;
    default:
      moveLastVertex(x, y);
      return TRUE;
  }
}

// Nudges the second point, the one that also carries the label, and therefore needs at least two
// vertices.
BOOL CGRuiAngle::FixDegenerate() {
  if (!m_tracker.m_rect.IsRectEmpty() || !m_frame || GetPointCount() < 2) return FALSE;
  POINT p = m_points[1];
  MoveHandle(1, p.x > m_frame->m_tile.left ? p.x - 1 : p.x + 1, p.y);
  return TRUE;
}

// Holds the twin to the same cap as CGRcoreAngle::AddPoint. A point beyond it is dropped, and the
// result is still TRUE.
BOOL CGRuiAngle::AppendPoint(POINT p) {
  if (GetPointCount() < CGRcoreAngle::Points) m_points.push_back(p);
  return TRUE;
}

void CGRuiAngle::OffsetBy(POINT) { UpdateBounds(); }
