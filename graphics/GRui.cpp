/*
 * Links a shape held in image coordinates to its handles, bounds and pen in one frame's window. A
 * twin keeps its bounds in a tracker rectangle with eight handles, and a handle hit test tries the
 * twin's own points before the tracker's. Moves and resizes go one way: window pixels become image
 * units, the core is changed, then the twin syncs from the core and the core redraws its other
 * twins. Attach sets the core and frame links that this path needs, so it comes before any
 * dragging.
 */
#include "graphics/GRui.h"

#include <algorithm>

#include "graphics/GRmanager.h"
#include "graphics/GRprintPen.h"

IMPLEMENT_DYNCREATE(CGRuiObject, CObject)
IMPLEMENT_DYNAMIC(CGRtracker, CGRuiObject)
IMPLEMENT_DYNCREATE(CGRui, CGRuiObject)

CRect GRhandleRect(POINT p) {
  return CRect(p.x - GRhandleBefore, p.y - GRhandleBefore, p.x + GRhandleAfter,
               p.y + GRhandleAfter);
}

CRect GRgrowByHandle(const RECT &r) {
  return CRect(r.left - GRhandleBefore, r.top - GRhandleBefore, r.right + GRhandleAfter,
               r.bottom + GRhandleAfter);
}

namespace {

// A handle count of -1, the base class answer, makes the loop run zero times. The pen and brush
// are shared objects, so the previous ones are selected back before returning and the dc does not
// keep hold of them.
void drawHandleSquares(CDC *dc, CGRuiObject *object) {
  CPen *oldPen = dc->SelectObject(&GRdefaultPen());
  CBrush *oldBrush = dc->SelectObject(&GRdefaultBrush());
  POINT p;
  for (int i = 0, n = object->GetHandleCount(); i < n; ++i)
    dc->Rectangle(GRhandleRect(object->GetHandlePoint(p, i)));
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

}  // namespace

// --- CGRuiObject ---------------------------------------------------------------

BOOL CGRuiObject::Create(const LOGPEN *pen, const LOGBRUSH *brush) {
  return MakeGdiObjects(pen, brush);
}
int CGRuiObject::GetHandleCount() { return -1; }

POINT &CGRuiObject::GetHandlePoint(POINT &out, int) {
  out = {0, 0};
  return out;
}

BOOL CGRuiObject::Draw(CDC *) { return FALSE; }
int CGRuiObject::DrawHandles(CDC *) { return 0; }

RECT &CGRuiObject::GetRect(RECT &out) {
  out = {0, 0, 1, 1};
  return out;
}

RECT &CGRuiObject::GetRectWithHandles(RECT &out) {
  RECT r;
  out = GRgrowByHandle(GetRect(r));
  return out;
}

void CGRuiObject::Offset(POINT &) {}

// PtInRect leaves out the right and bottom edges, so a point on r.right is outside. The inside
// pointer may be null.
int CGRuiObject::HitTest(int x, int y, int *inside) {
  RECT r;
  BOOL in = CRect(GetRect(r)).PtInRect(CPoint(x, y));
  if (inside) *inside = in ? 1 : 0;
  return in ? GRhit : 0;
}

BOOL CGRuiObject::HitTestHandle(int x, int y, int *index, int *kind) {
  POINT p;
  for (int i = 0, n = GetHandleCount(); i < n; ++i)
    if (GRhandleRect(GetHandlePoint(p, i)).PtInRect(CPoint(x, y))) {
      if (index) *index = i;
      if (kind) *kind = GRkindPoint;
      return TRUE;
    }
  if (kind) *kind = GRkindNone;
  return FALSE;
}

// IntersectRect yields an empty result for rectangles that only share an edge, so touching does
// not count as intersecting.
BOOL CGRuiObject::IntersectsRect(const RECT &r) {
  RECT mine;
  CRect both;
  return both.IntersectRect(&GetRect(mine), &r);
}

// A pen is required: with a null pen the old one is deleted and the result is FALSE. A null brush
// leaves the present brush alone and the result rests on the pen. Each old object is deleted first
// because a wrapper must be empty before it can take a new handle.
BOOL CGRuiObject::MakeGdiObjects(const LOGPEN *pen, const LOGBRUSH *brush) {
  m_pen.DeleteObject();
  BOOL made = pen && m_pen.CreatePenIndirect(const_cast<LOGPEN *>(pen));
  if (brush && made) {
    m_brush.DeleteObject();
    made = m_brush.CreateBrushIndirect(brush);
  }
  return made;
}

// --- CGRtracker ----------------------------------------------------------------

int CGRtracker::KindOf(int index) {
  static const int kinds[HandleCount] = {GRkindDiagonalDown, GRkindVertical,     GRkindDiagonalUp,
                                         GRkindHorizontal,   GRkindDiagonalDown, GRkindVertical,
                                         GRkindDiagonalUp,   GRkindHorizontal};
  return index >= 0 && index < HandleCount ? kinds[index] : GRkindNone;
}

// Handles run clockwise from the top-left corner: even indices are corners, odd ones edge middles.
// Opposite() depends on this order, as adding 4 modulo 8 turns 0 (top-left) into 4 (bottom-right)
// and 3 (right) into 7 (left). An index out of range gives the point 0, 0.
POINT &CGRtracker::GetHandlePoint(POINT &out, int index) {
  const CRect &r = m_rect;
  int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  switch (index) {
    case 0:
      out = {r.left, r.top};
      break;
    case 1:
      out = {mx, r.top};
      break;
    case 2:
      out = {r.right, r.top};
      break;
    case 3:
      out = {r.right, my};
      break;
    case 4:
      out = {r.right, r.bottom};
      break;
    case 5:
      out = {mx, r.bottom};
      break;
    case 6:
      out = {r.left, r.bottom};
      break;
    case 7:
      out = {r.left, my};
      break;
    default:
      out = {0, 0};
      break;
  }
  return out;
}

BOOL CGRtracker::Draw(CDC *dc) {
  drawHandleSquares(dc, this);
  return TRUE;
}

int CGRtracker::DrawHandles(CDC *dc) {
  CPen *oldPen = dc->SelectObject(&GRtrackerDotPen());
  CBrush *oldBrush = dc->SelectObject(&GRtrackerBrush());
  dc->Rectangle(m_rect);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  return Draw(dc);
}

RECT &CGRtracker::GetRect(RECT &out) {
  out = m_rect;
  return out;
}

void CGRtracker::Offset(POINT &delta) { m_rect.OffsetRect(delta.x, delta.y); }

// The grown rectangle rejects distant points before the eight squares are tried. In that case kind
// is not written, so it has meaning only after HitTestHandle has run.
int CGRtracker::HitTest(int x, int y, int *kind) {
  int index;
  if (GRgrowByHandle(m_rect).PtInRect(CPoint(x, y)) && HitTestHandle(x, y, &index, kind))
    return GRhit;
  return 0;
}

BOOL CGRtracker::HitTestHandle(int x, int y, int *index, int *kind) {
  POINT p;
  for (int i = 0; i < HandleCount; ++i)
    if (GRhandleRect(GetHandlePoint(p, i)).PtInRect(CPoint(x, y))) {
      if (index) *index = i;
      if (kind) *kind = KindOf(i);
      return TRUE;
    }
  if (kind) *kind = GRkindNone;
  return FALSE;
}

int CGRtracker::MoveHandle(int index, int x, int y) {
  CRect &r = m_rect;
  bool leftEdge = index == 0 || index == 6 || index == 7;
  bool rightEdge = index == 2 || index == 3 || index == 4;
  bool topEdge = index == 0 || index == 1 || index == 2;
  bool bottomEdge = index == 4 || index == 5 || index == 6;
  // Passing the opposite edge (a point on its line keeps the index).
  bool flipX = (leftEdge && x > r.right) || (rightEdge && x < r.left);
  bool flipY = (topEdge && y > r.bottom) || (bottomEdge && y < r.top);
  if (leftEdge) r.left = x;
  if (rightEdge) r.right = x;
  if (topEdge) r.top = y;
  if (bottomEdge) r.bottom = y;
  static const int mirrorX[HandleCount] = {2, 1, 0, 7, 6, 5, 4, 3};
  static const int mirrorY[HandleCount] = {6, 5, 4, 3, 2, 1, 0, 7};
  int result = index;
  if (index >= 0 && index < HandleCount) {
    if (flipX) result = mirrorX[result];
    if (flipY) result = mirrorY[result];
  }
  r.NormalizeRect();
  return result;
}

// The dot pen is shared by the trackers, so it is created only when no handle exists yet; later
// trackers just reset their rectangle.
BOOL CGRtracker::Init() {
  m_rect.SetRect(0, 0, 1, 1);
  if (!GRtrackerDotPen().GetSafeHandle()) return GRsetTrackerColor(GRtrackerColor());
  return TRUE;
}

// --- CGRui ---------------------------------------------------------------------

CGRui::~CGRui() {
  // The frame must drop its pointer to this twin before the memory goes. Detach and
  // RemoveShapeFromManager clear m_frame beforehand, which skips this call.
  if (m_frame) m_frame->RemoveObject(this);
  m_frame = nullptr;
}

int CGRui::GetHandleCount() { return GetPointCount() + CGRtracker::HandleCount; }

POINT &CGRui::GetHandlePoint(POINT &out, int index) { return m_tracker.GetHandlePoint(out, index); }

// Draws no line itself: it prepares m_pen for the subclasses. The manager's paint width, when not
// 0, replaces the shape's own. FALSE means that no new pen was made, either because the present
// one already fits or because creation failed.
BOOL CGRui::Draw(CDC *dc) {
  if (!m_core || !m_core->m_manager) return FALSE;
  const int paint = m_core->m_manager->m_paintPenWidth;
  const int own = paint ? paint : int(m_core->m_pen.lopnWidth.x);
  // A line too thin to survive on paper is widened there.
  const int width = dc ? GRprintedPenWidth(dc->GetSafeHdc(), own) : own;
  if (paint == 0 && width == own) return FALSE;
  LOGPEN pen = m_core->m_pen;
  pen.lopnWidth = {width, width};
  m_pen.DeleteObject();
  return m_pen.CreatePenIndirect(&pen);
}

int CGRui::DrawHandles(CDC *dc) {
  drawHandleSquares(dc, this);
  return 1;
}

RECT &CGRui::GetRect(RECT &out) { return m_tracker.GetRect(out); }

RECT &CGRui::GetRectWithHandles(RECT &out) {
  RECT r;
  out = GRgrowByHandle(GetRect(r));
  return out;
}

// delta is both input and output: after the move it is written back from the image delta, so the
// caller gets the step as the image units express it in the view.
void CGRui::Offset(POINT &delta) {
  if (!m_frame || !m_core) return;
  int w = 0, h = 0;
  m_core->GetImageSize(w, h);
  GRpoint d{0, 0};
  m_frame->ViewDeltaToImage(delta, w, h, d.x, d.y);
  m_core->MoveBy(d);
  m_frame->ImageDeltaToView(d.x, d.y, w, h, delta);
  SyncFromCore(FALSE);
  m_core->RedrawOtherTwins(this);
}

int CGRui::HitTest(int x, int y, int *inside) {
  RECT r;
  BOOL in = m_core && !m_core->IsProgrammatic() && CRect(GetRect(r)).PtInRect(CPoint(x, y));
  if (inside) *inside = in ? 1 : 0;
  return in ? GRhit : 0;
}

// The twin's own points win over tracker handles at the same place. A tracker handle is reported
// after them: with 2 points, tracker handle 4 comes back as index 6.
BOOL CGRui::HitTestHandle(int x, int y, int *index, int *kind) {
  POINT p;
  int points = GetPointCount();
  for (int i = 0; i < points; ++i)
    if (GRhandleRect(GetHandlePoint(p, i)).PtInRect(CPoint(x, y))) {
      if (index) *index = i;
      if (kind) *kind = GRkindPoint;
      return TRUE;
    }
  int t = 0;
  if (m_tracker.HitTestHandle(x, y, &t, kind)) {
    if (index) *index = points + t;
    return TRUE;
  }
  return FALSE;
}

GRpoint CGRui::ToImage(int x, int y) {
  GRpoint p{0, 0};
  int w = 0, h = 0;
  if (m_core) m_core->GetImageSize(w, h);
  if (m_frame) m_frame->ViewToImage(x, y, w, h, p.x, p.y);
  return p;
}

POINT CGRui::ToView(const GRpoint &p) {
  POINT out{0, 0};
  int w = 0, h = 0;
  if (m_core) m_core->GetImageSize(w, h);
  if (m_frame) m_frame->ImageToView(p.x, p.y, w, h, out);
  return out;
}

int CGRui::MoveHandle(int index, int x, int y) {
  if (!m_core || index < 0 || index >= CGRtracker::HandleCount) return index;
  GRpoint now = ToImage(x, y);
  // Both points are read from the tracker before the resize, since syncing afterwards may change
  // its rectangle. The opposite handle is the fixed point of the scaling.
  POINT a, o;
  m_tracker.GetHandlePoint(a, CGRtracker::Opposite(index));
  m_tracker.GetHandlePoint(o, index);
  GRpoint anchor = ToImage(a.x, a.y), old = ToImage(o.x, o.y);
  bool edgeY = index == 1 || index == 5, edgeX = index == 3 || index == 7;
  // An edge handle scales one window axis only: the image axis shown along
  // the other window axis is left alone (axes swap in orientations 3, 5, 6
  // and 7).
  bool swapped = m_frame && GRorientationSwapsAxes(m_frame->m_orientation);
  if ((edgeY && !swapped) || (edgeX && swapped)) anchor.x = old.x = 0;
  if ((edgeX && !swapped) || (edgeY && swapped)) anchor.y = old.y = 0;
  // Crossings, from window coordinates; a degenerate side has none.
  auto ratio = [](int p, int anchorV, int oldV) {
    return oldV == anchorV ? 1.0 : static_cast<double>(p - anchorV) / (oldV - anchorV);
  };
  double rx = ratio(x, a.x, o.x), ry = ratio(y, a.y, o.y);
  static const int mirrorX[CGRtracker::HandleCount] = {2, 1, 0, 7, 6, 5, 4, 3};
  static const int mirrorY[CGRtracker::HandleCount] = {6, 5, 4, 3, 2, 1, 0, 7};
  int result = index;
  if (edgeY) {
    if (ry < 0) result = mirrorY[result];
  } else if (edgeX) {
    if (rx < 0) result = mirrorX[result];
  } else if (rx < 0 && ry > 0) {
    result = mirrorX[result];
  } else if (rx > 0 && ry < 0) {
    result = mirrorY[result];
  } else if (rx < 0 && ry < 0) {
    result = mirrorY[mirrorX[result]];
  }
  ResizeCore(anchor, old, now);
  SyncFromCore(TRUE);
  m_core->RedrawOtherTwins(this);
  return result;
}

BOOL CGRui::GetRegion(CRgn &region) {
  region.DeleteObject();
  if (BuildRegion()) {
    // CopyRgn needs an existing destination region, hence the empty one. The caller gets its own
    // copy and m_region stays with the twin.
    region.CreateRectRgn(0, 0, 0, 0);
    return region.CopyRgn(&m_region) != ERROR;
  }
  CRect r = m_tracker.m_rect;
  r.NormalizeRect();
  return region.CreateRectRgnIndirect(&r);
}

BOOL CGRui::BeginEdit(CWnd *, UINT, int, int) { return FALSE; }

BOOL CGRui::Attach(CGRcore *core, CGRframe *frame, const LOGPEN *pen, const LOGBRUSH *brush) {
  // The links are set only once the GDI objects and tracker are ready. After a failure m_frame is
  // still null, so deleting the twin does not call into the frame. The sync comes last because it
  // may use both links.
  if (!MakeGdiObjects(pen, brush)) return FALSE;
  if (!m_tracker.Init()) return FALSE;
  m_core = core;
  m_frame = frame;
  SyncFromCore(FALSE);
  return TRUE;
}

BOOL CGRui::DragTo(CWnd *, int x, int y, int phase, UINT) {
  // Plain moves are refused; the other phases put the bottom-right handle at the pointer.
  if (phase == GRphaseMove) return FALSE;
  MoveHandle(4, x, y);
  return TRUE;
}

void CGRui::SyncFromCore(BOOL) {}
BOOL CGRui::FixDegenerate() { return FALSE; }

BOOL CGRui::SetStyle(const LOGPEN *pen, const LOGBRUSH *brush, BOOL redraw) {
  BOOL made = MakeGdiObjects(pen, brush);
  if (redraw && m_frame) m_frame->InvalidateObject(this);
  return made;
}

// With no core the twin deletes itself, so it must come from new and must not be touched after
// this call.
int CGRui::Detach() {
  m_frame = nullptr;
  if (m_core) return m_core->RemoveTwin(this);
  delete this;
  return 1;
}

RECT &CGRui::GetBoundsWithPen(RECT &out) {
  RECT r;
  GetRect(r);
  int w = m_core ? m_core->m_pen.lopnWidth.x : 0;
  // An odd width puts the extra pixel on the right and bottom: width 5 adds 2 on the left and top
  // and 3 on the other sides.
  out = {r.left - w / 2, r.top - w / 2, r.right + (w - w / 2), r.bottom + (w - w / 2)};
  return out;
}

int CGRui::ResizeCore(const GRpoint &anchor, const GRpoint &old, const GRpoint &now) {
  return m_core ? m_core->ResizeByHandle(anchor, old, now) : 0;
}

// Takes the box of the region if there is one, otherwise the box around the twin's points. TRUE
// means the tracker rectangle changed.
BOOL CGRui::UpdateBounds() {
  CRect box;
  if (BuildRegion()) {
    m_region.GetRgnBox(&box);
  } else {
    POINT p;
    GetHandlePoint(p, 0);
    box.SetRect(p.x, p.y, p.x, p.y);
    for (int i = 1, n = GetPointCount(); i < n; ++i) {
      GetHandlePoint(p, i);
      box.left = std::min(box.left, p.x);
      box.top = std::min(box.top, p.y);
      box.right = std::max(box.right, p.x);
      box.bottom = std::max(box.bottom, p.y);
    }
  }
  // A straight horizontal or vertical shape has no area and could not be hit. A line from 10, 20
  // to 50, 20 gets the bounds 9, 19, 51, 21.
  if (box.IsRectEmpty()) box.InflateRect(1, 1);
  if (box == m_tracker.m_rect) return FALSE;
  m_tracker.m_rect = box;
  return TRUE;
}

BOOL CGRui::BuildRegion() { return FALSE; }
int CGRui::GetPointCount() { return 0; }

void CGRui::NotifySelected(BOOL selected) {
  if (m_core) m_core->NotifySelection(selected);
}

void CGRui::NotifyReselected() {
  if (m_core) m_core->Notify(GReventReselected);
}

BOOL CGRui::SyncAndReport() {
  SyncFromCore(TRUE);
  return TRUE;
}

BOOL CGRui::IsSelected() { return m_frame && m_frame->IsSelected(this); }

void CGRui::RemoveShapeFromManager() {
  // Cleared first, so that if the removal destroys this twin, its destructor does not call back
  // into the frame.
  m_frame = nullptr;
  if (m_core) m_core->RemoveFromManager();
}

// The style setters change the core rather than this twin's own pen, so the change belongs to the
// shape; without a core they do nothing.
void CGRui::SetColor(COLORREF color) {
  if (m_core) m_core->SetColor(color);
}
void CGRui::SetLineWidth(int width) {
  if (m_core) m_core->SetLineWidth(width);
}
void CGRui::SetTextSize(int points) {
  if (m_core) m_core->SetTextSize(points);
}
void CGRui::SetArrowStyle(int style) {
  if (m_core) m_core->SetArrowStyle(style);
}
