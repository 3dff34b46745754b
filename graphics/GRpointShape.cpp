/*
 * Keeps a one-position shape as a core holding image pixels and, per frame, a twin holding the
 * same position in view pixels. A drag enters at the twin, goes through ToImage into the core, and
 * returns through ToView, so the twin shows the position the core accepted. The core's editing
 * calls end in Notify, while a sync runs the other way, from core to twin. The twin's drawing and
 * hit testing both read m_tracker.m_rect, so UpdateBounds has to follow each change of its
 * m_point.
 */
#include "graphics/GRpointShape.h"

#include <cmath>

#include "graphics/GRgeometry.h"
#include "graphics/GRmanager.h"

IMPLEMENT_DYNCREATE(CGRcorePoint, CGRcore)
IMPLEMENT_DYNCREATE(CGRuiPoint, CGRui)

namespace {
// The corner ellipse that rounds the 7 x 7 square into a ring.
const int kRingCorner = 16;
}  // namespace

// --- CGRcorePoint -------------------------------------------------------------------

CGRcorePoint::CGRcorePoint(COLORREF color, int width) : CGRcore(color) {
  m_pen.lopnWidth.x = width;
  // A hollow brush leaves the image visible inside the ring.
  m_brush.lbStyle = BS_HOLLOW;
}

CGRui *CGRcorePoint::CreateUI(CGRframe *frame) {
  return GRmakeTwin<CGRuiPoint>(this, frame, &m_pen, &m_brush);
}

BOOL CGRcorePoint::Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
                          const GRviewKeyList &keys) {
  // The base has to accept the shape first; if it refuses, the position keeps its old value.
  if (!CGRcore::Attach(id, manager, x, y, key, keys)) return FALSE;
  m_point = {x, y};
  return TRUE;
}

BOOL CGRcorePoint::GetLabelAnchor(GRpoint &anchor) {
  anchor = m_point;
  return TRUE;
}

// A negative index leaves all outputs untouched; any other index yields the single point.
void CGRcorePoint::GetPoint(int index, GRpoint &point, int &width, int &height) {
  if (index < 0) return;
  point = m_point;
  GetImageSize(width, height);
}

// Writes the clamped position back through the reference, which CGRuiPoint::MoveHandle relies on
// to place its twin. A negative index or a non-finite point returns 0 and changes nothing.
int CGRcorePoint::SetPoint(int index, GRpoint &point) {
  if (index < 0 || !GRfinite(point)) return 0;
  int w = 0, h = 0;
  GetImageSize(w, h);
  m_point = point = GRclampPoint(point, w, h);
  return Notify(GReventMoved);
}

BOOL CGRcorePoint::AddPoint(const GRpoint &point) {
  // SetPoint modifies its argument, so the const input is copied. The position is replaced,
  // because this shape has room for just one.
  GRpoint p = point;
  SetPoint(0, p);
  return TRUE;
}

int CGRcorePoint::MoveBy(GRpoint &delta) {
  if (!GRfinite(delta)) return 0;
  int w = 0, h = 0;
  GetImageSize(w, h);
  // The clamp may shorten the move; delta itself is left as the caller passed it.
  m_point = GRclampPoint({m_point.x + delta.x, m_point.y + delta.y}, w, h);
  return Notify(GReventMoved);
}

int CGRcorePoint::Scale(const GRpoint &origin, double fx, double fy) {
  if (!GRfinite(origin) || !std::isfinite(fx) || !std::isfinite(fy)) return 0;
  int w = 0, h = 0;
  GetImageSize(w, h);
  GRscalePoints(&m_point, 1, origin, fx, fy, w, h);
  return Notify(GReventMoved);
}

int CGRcorePoint::ResizeByHandle(const GRpoint &anchor, const GRpoint &old, const GRpoint &now) {
  if (!GRfinite(anchor) || !GRfinite(old) || !GRfinite(now)) return 0;
  GRresizePoints(&m_point, 1, anchor, old, now);
  return Notify(GReventMoved);
}

// Changes the position without a Notify, as does Mirror, unlike the editing calls above.
void CGRcorePoint::Rotate90(int direction, double cx, double cy) {
  GRrotatePoints(&m_point, 1, direction, cx, cy);
}

void CGRcorePoint::Mirror(int direction, double axis) {
  GRmirrorPoints(&m_point, 1, direction, axis);
}

void CGRcorePoint::GetBounds(GRpoint &min, GRpoint &max) { min = max = m_point; }

BOOL CGRcorePoint::CopyFrom(CGRcore *other) {
  // The type is checked before the base copies anything, so a shape of another kind leaves this
  // one unchanged.
  CGRcorePoint *point = DYNAMIC_DOWNCAST(CGRcorePoint, other);
  if (!point || !CGRcore::CopyFrom(other)) return FALSE;
  m_point = point->m_point;
  return TRUE;
}

// --- CGRuiPoint ---------------------------------------------------------------------

POINT &CGRuiPoint::GetHandlePoint(POINT &out, int) {
  out = m_point;
  return out;
}

BOOL CGRuiPoint::Draw(CDC *dc) {
  if (!m_core || !m_core->IsVisible()) return FALSE;
  CGRui::Draw(dc);
  CBrush *oldBrush = dc->SelectObject(&m_brush);
  CPen *oldPen = dc->SelectObject(&m_pen);
  const CRect &r = m_tracker.m_rect;
  dc->RoundRect(r.left, r.top, r.right, r.bottom, kRingCorner, kRingCorner);
  // The old objects go back before returning, because GDI objects must not be deleted while
  // selected into a device context.
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
  return TRUE;
}

int CGRuiPoint::DrawHandles(CDC *dc) {
  CGdiObject *oldPen = dc->SelectStockObject(WHITE_PEN);
  CBrush *oldBrush = dc->SelectObject(&m_brush);
  // Works on a copy, since deflating the tracker's own rectangle would shrink the hit area.
  CRect r = m_tracker.m_rect;
  dc->Rectangle(&r);
  r.DeflateRect(1, 1);
  dc->Rectangle(&r);
  dc->SelectObject(oldBrush);
  if (oldPen) dc->SelectObject(oldPen);
  Draw(dc);
  return 1;
}

int CGRuiPoint::HitTest(int x, int y, int *inside) {
  return GRuserHit(*this, m_tracker.m_rect.PtInRect(CPoint(x, y)), inside);
}

BOOL CGRuiPoint::HitTestHandle(int x, int y, int *index, int *kind) {
  if (x == m_point.x && y == m_point.y) {
    if (index) *index = 0;
    if (kind) *kind = GRkindPoint;
    return TRUE;
  }
  if (kind) *kind = GRkindNone;
  return FALSE;
}

int CGRuiPoint::MoveHandle(int index, int x, int y) {
  if (!m_core) return index;
  GRpoint p = ToImage(x, y);
  m_core->SetPoint(0, p);
  // Must come after SetPoint, which may have clamped p to the image.
  m_point = ToView(p);
  UpdateBounds();
  m_core->RedrawOtherTwins(this);
  return index;
}

BOOL CGRuiPoint::DragTo(CWnd *, int x, int y, int phase, UINT) {
  MoveHandle(0, x, y);
  return phase != GRphaseUp;
}

void CGRuiPoint::SyncFromCore(BOOL redraw) {
  CGRcorePoint *point = DYNAMIC_DOWNCAST(CGRcorePoint, m_core);
  if (!point) return;
  // Invalidated before and after the change, so both the old and the new place are repainted.
  if (redraw && m_frame) m_frame->InvalidateObject(this);
  m_point = ToView(point->m_point);
  UpdateBounds();
  if (redraw && m_frame) m_frame->InvalidateObject(this);
}

BOOL CGRuiPoint::UpdateBounds() {
  // The extra 1 makes up for the exclusive right and bottom edges. With GRhandleBefore at 3 and x
  // at 10, the box runs from 7 to 14 and covers the 7 pixels 7 to 13.
  CRect box(m_point.x - GRhandleBefore, m_point.y - GRhandleBefore, m_point.x + GRhandleBefore + 1,
            m_point.y + GRhandleBefore + 1);
  if (box == m_tracker.m_rect) return FALSE;
  m_tracker.m_rect = box;
  return TRUE;
}
