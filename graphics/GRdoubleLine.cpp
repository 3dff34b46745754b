/*
 * Models two line segments, and in the parallel variant a tick across the end of each, as image
 * points in m_p; the twins draw, hit-test and drag them as view points in m_q. A handle move goes
 * to the model, which corrects it to fit the image, then takeModelPoints fetches the result,
 * UpdateBounds renews middles and region, and the other twins are redrawn. While drawing, m_state
 * leads from the first segment through a pause to the second. The parallel variant plugs into this
 * path by overriding segmentGroup, segments, moveModelPoint and the two hooks that run before a
 * segment moves.
 */
#include "graphics/GRdoubleLine.h"

#include <algorithm>
#include <cmath>

#include "graphics/GRgeometry.h"
#include "graphics/GRmanager.h"

IMPLEMENT_DYNCREATE(CGRcoreDoubleLine, CGRcore)
IMPLEMENT_DYNCREATE(CGRcoreParallelLines, CGRcoreDoubleLine)
IMPLEMENT_DYNCREATE(CGRuiDoubleLine, CGRui)
IMPLEMENT_DYNCREATE(CGRuiParallelLines, CGRuiDoubleLine)

namespace {

// Slots the segments span, for the bounds.
const int kSegmentSlots = 4;

GRpoint minus(const GRpoint &a, const GRpoint &b) { return {a.x - b.x, a.y - b.y}; }
GRpoint plus(const GRpoint &a, const GRpoint &b) { return {a.x + b.x, a.y + b.y}; }
GRpoint times(double k, const GRpoint &a) { return {k * a.x, k * a.y}; }
double dot(const GRpoint &a, const GRpoint &b) { return a.x * b.x + a.y * b.y; }
double length(const GRpoint &a) { return std::hypot(a.x, a.y); }

// q (on the line through `base` along `dir`) moved along that line to the
// nearest position inside [0, width] x [0, height]; plainly clamped when the
// line misses the image.
GRpoint pushAlong(const GRpoint &base, const GRpoint &dir, const GRpoint &q, int width,
                  int height) {
  if (q.x >= 0 && q.x <= width && q.y >= 0 && q.y <= height) return q;
  // Points on the line are base + t * dir, and lo to hi is the range of t inside the image. For
  // base (90,50), dir (1,0) and q (120,50) in a 100 x 100 image, x allows t from -90 to 10 and y
  // sets no limit; q lies at t = 30, is cut back to 10 and ends at (100,50).
  double lo = -HUGE_VAL, hi = HUGE_VAL;
  auto clip = [&](double b, double d, double limit) {
    // A line parallel to this pair of edges either lies between them, which sets no limit, or
    // misses the image; then the raised lo empties the range. A dir of zero length is caught by
    // the test on dd.
    if (d == 0) {
      if (b < 0 || b > limit) lo = HUGE_VAL;
      return;
    }
    double t1 = -b / d, t2 = (limit - b) / d;
    lo = std::max(lo, std::min(t1, t2));
    hi = std::min(hi, std::max(t1, t2));
  };
  clip(base.x, dir.x, width);
  clip(base.y, dir.y, height);
  double dd = dot(dir, dir);
  if (lo > hi || dd == 0) return GRclampPoint(q, width, height);
  // Dividing by dd lets dir have any length other than zero. The clamp in the next line takes care
  // of rounding at the edges.
  double t = std::clamp(dot(minus(q, base), dir) / dd, lo, hi);
  return GRclampPoint(plus(base, times(t, dir)), width, height);
}

}  // namespace

// --- CGRcoreDoubleLine --------------------------------------------------------------

CGRcoreDoubleLine::CGRcoreDoubleLine(COLORREF color, int width) : CGRcore(color) {
  m_pen.lopnWidth.x = width;
  m_brush.lbStyle = BS_HOLLOW;
}

CGRui *CGRcoreDoubleLine::CreateUI(CGRframe *frame) {
  return GRmakeTwin<CGRuiDoubleLine>(this, frame, &m_pen, nullptr);
}

BOOL CGRcoreDoubleLine::ApplyStyleToUI(CGRui *twin, BOOL redraw) {
  return twin->SetStyle(&m_pen, nullptr, redraw);
}

BOOL CGRcoreDoubleLine::Attach(int32_t id, CGRmanager *manager, double x, double y,
                               const GRviewKey &key, const GRviewKeyList &keys) {
  if (!CGRcore::Attach(id, manager, x, y, key, keys)) return FALSE;
  // All slots start on one spot, so both segments have no length until a drag pulls their ends
  // away.
  std::fill(m_p, m_p + GetPointCount(), GRpoint{x, y});
  return TRUE;
}

BOOL CGRcoreDoubleLine::GetLabelAnchor(GRpoint &anchor) {
  anchor = m_p[GRfirstEnd];
  return TRUE;
}

BOOL CGRcoreDoubleLine::GetSecondLabelAnchor(GRpoint &anchor) {
  anchor = m_p[GRsecondEnd];
  return TRUE;
}

void CGRcoreDoubleLine::GetPoint(int index, GRpoint &point, int &width, int &height) {
  GRgetArrayPoint(*this, m_p, GetPointCount(), index, point, width, height);
}

// The array needs room for GetPointCount() entries; a null pointer asks for the image size alone.
void CGRcoreDoubleLine::GetAllPoints(GRpoint *points, int &width, int &height) {
  if (points) std::copy(m_p, m_p + GetPointCount(), points);
  GetImageSize(width, height);
}

// Lists the slots that travel together when a segment is dragged by its middle. The array has five
// places because the parallel variant adds two tick ends; entries beyond the returned count are
// not set.
int CGRcoreDoubleLine::segmentGroup(int segment, int group[5]) {
  group[0] = segment == 0 ? GRfirstStart : GRsecondStart;
  group[1] = segment == 0 ? GRfirstEnd : GRsecondEnd;
  group[2] = segment == 0 ? GRfirstMiddle : GRsecondMiddle;
  return 3;
}

// The two middle slots act as handles for a whole segment. Kinds from GetPointCount() upwards
// store a middle by itself, which UpdateBounds relies on. The point passed in comes back with the
// position really taken.
int CGRcoreDoubleLine::SetPoint(int kind, GRpoint &point) {
  if (kind < 0 || !GRfinite(point)) return 0;
  int w = 0, h = 0;
  GetImageSize(w, h);
  const int slots = GetPointCount();
  if (kind == GRfirstMiddle || kind == GRsecondMiddle) {
    int group[5];
    int n = segmentGroup(kind - GRfirstMiddle, group);
    GRpoint moved[5];
    for (int i = 0; i < n; ++i) moved[i] = m_p[group[i]];
    // The group's slots are not contiguous, so the move works on a copy. With the middle at
    // (50,50) and (60,50) requested, start, end and middle are all asked to move by (10,0).
    GRmovePoints(moved, n, minus(point, m_p[kind]), w, h);
    for (int i = 0; i < n; ++i) m_p[group[i]] = moved[i];
    point = m_p[kind];
  } else {
    // A kind equal to the slot count means the first middle and a higher one the second; lower
    // kinds are slots themselves.
    int slot = kind < slots ? kind : (kind == slots ? GRfirstMiddle : GRsecondMiddle);
    m_p[slot] = point = GRclampPoint(point, w, h);
  }
  return CGRcore::SetPoint(kind, point);
}

BOOL CGRcoreDoubleLine::AddPoint(const GRpoint &point) {
  GRpoint p = point;
  SetPoint(GRfirstEnd, p);
  return TRUE;
}

int CGRcoreDoubleLine::MoveBy(GRpoint &delta) {
  return GRmoveArray(*this, m_p, GetPointCount(), delta);
}

int CGRcoreDoubleLine::Scale(const GRpoint &origin, double fx, double fy) {
  return GRscaleArray(*this, m_p, GetPointCount(), origin, fx, fy);
}

int CGRcoreDoubleLine::ResizeByHandle(const GRpoint &a, const GRpoint &old, const GRpoint &now) {
  return GRresizeArray(*this, m_p, GetPointCount(), a, old, now);
}

void CGRcoreDoubleLine::Rotate90(int direction, double cx, double cy) {
  GRrotatePoints(m_p, GetPointCount(), direction, cx, cy);
}

void CGRcoreDoubleLine::Mirror(int direction, double axis) {
  GRmirrorPoints(m_p, GetPointCount(), direction, axis);
}

void CGRcoreDoubleLine::GetBounds(GRpoint &min, GRpoint &max) {
  // The segment ends alone make up the bounds; ticks do not widen them.
  GRpointBounds(m_p, kSegmentSlots, min, max);
}

BOOL CGRcoreDoubleLine::CopyFrom(CGRcore *other) {
  CGRcoreDoubleLine *lines = DYNAMIC_DOWNCAST(CGRcoreDoubleLine, other);
  // The base check comes before any point is copied, so a refused copy leaves the points as they
  // were.
  if (!lines || !CGRcore::CopyFrom(other)) return FALSE;
  std::copy(lines->m_p, lines->m_p + GRdoubleLineSlots, m_p);
  return TRUE;
}

void CGRcoreDoubleLine::SetLineWidth(int width) { GRsetPenWidth(*this, width); }

// --- CGRcoreParallelLines -----------------------------------------------------------

CGRcoreParallelLines::CGRcoreParallelLines(COLORREF color, int width)
    : CGRcoreDoubleLine(color, width) {}

CGRui *CGRcoreParallelLines::CreateUI(CGRframe *frame) {
  return GRmakeTwin<CGRuiParallelLines>(this, frame, &m_pen, nullptr);
}

int CGRcoreParallelLines::segmentGroup(int segment, int group[5]) {
  CGRcoreDoubleLine::segmentGroup(segment, group);
  // The tick travels with its segment; the middle stays last.
  group[3] = segment == 0 ? GRtickFirstLeft : GRtickSecondLeft;
  group[4] = group[2];
  group[2] = segment == 0 ? GRtickFirstRight : GRtickSecondRight;
  return 5;
}

BOOL CGRcoreParallelLines::CopyFrom(CGRcore *other) {
  if (!CGRcoreDoubleLine::CopyFrom(other)) return FALSE;
  // The source may be a plain double line without tick lengths; this shape then keeps its own.
  if (CGRcoreParallelLines *lines = DYNAMIC_DOWNCAST(CGRcoreParallelLines, other))
    std::copy(lines->m_tick, lines->m_tick + 4, m_tick);
  return TRUE;
}

// Sets one segment's pair of lengths and leaves the other pair alone. TickFromWidth is a
// whole-number division: an image 510 wide gives 127.
void CGRcoreParallelLines::SetTickLengths(int kind) {
  if (kind == TickFromWidth) {
    int w = 0, h = 0;
    GetImageSize(w, h);
    m_tick[0] = m_tick[1] = w / 4;
  } else if (kind == TickToFirstLine) {
    // The cross product over the length is the distance of the second start from the first line.
    // With the first segment from (0,0) to (10,0) and the second start at (4,3) that is |10 * 3 -
    // 0 * 4| / 10 = 3, so a tick of this length spans the gap between the lines.
    GRpoint d = minus(m_p[GRfirstEnd], m_p[GRfirstStart]);
    GRpoint r = minus(m_p[GRsecondStart], m_p[GRfirstStart]);
    double len = length(d);
    // Without a first line, the distance to its one point.
    m_tick[2] = m_tick[3] = len > 0 ? std::fabs(d.x * r.y - d.y * r.x) / len : length(r);
  }
}

// Places both tick ends at right angles to the segment through its end. The lengths are input and
// output: a tick that meets the image edge is shortened and its new length written back.
void CGRcoreParallelLines::buildTick(int start, int end, int left, int right, double &leftLength,
                                     double &rightLength) {
  int w = 0, h = 0;
  GetImageSize(w, h);
  GRpoint d = minus(m_p[end], m_p[start]);
  double len = length(d);
  // Without a direction both tick ends collapse onto the segment's end. The lengths are kept for
  // the moment the segment has an extent again.
  if (len == 0) {
    m_p[left] = m_p[right] = m_p[end];
    return;
  }
  // For a segment running along (1,0), sideLeft is (0,1), which points down the image, and
  // sideRight is (0,-1).
  GRpoint u = times(1 / len, d), sideLeft{-u.y, u.x}, sideRight{u.y, -u.x};
  const GRpoint &e = m_p[end];
  m_p[left] = pushAlong(e, sideLeft, plus(e, times(leftLength, sideLeft)), w, h);
  m_p[right] = pushAlong(e, sideRight, plus(e, times(rightLength, sideRight)), w, h);
  leftLength = length(minus(m_p[left], e));
  rightLength = length(minus(m_p[right], e));
}

// Moves one point under the parallel variant's constraints: the first end is free and takes its
// tick along, the second segment's ends slide along the first one's direction, and tick ends slide
// along the normal. Other kinds fall back to SetPoint.
int CGRcoreParallelLines::MoveTickPoint(int kind, GRpoint &point) {
  if (!GRfinite(point)) return 0;
  int w = 0, h = 0;
  GetImageSize(w, h);
  GRpoint d = minus(m_p[GRfirstEnd], m_p[GRfirstStart]);
  double len = length(d);
  if (kind == GRfirstEnd) {
    m_p[GRfirstEnd] = point = GRclampPoint(point, w, h);
    buildTick(GRfirstStart, GRfirstEnd, GRtickFirstLeft, GRtickFirstRight, m_tick[0], m_tick[1]);
    // The base version is called directly because the point is already stored; it just sends the
    // event.
    return CGRcore::SetPoint(kind, point);
  }
  bool constrained = kind == GRsecondStart || kind == GRsecondEnd ||
                     (kind >= GRtickFirstLeft && kind <= GRtickSecondRight);
  // Without a first segment there is no direction to keep.
  if (!constrained || len == 0) return SetPoint(kind, point);
  GRpoint u = times(1 / len, d);
  if (kind == GRsecondStart || kind == GRsecondEnd) {
    // The opposite end of the second segment stays put and the requested point is projected onto
    // the line through it. For u = (1,0), through = (20,40) and point (50,47) the offset along u
    // is 30, giving (50,40).
    const GRpoint &through = m_p[kind == GRsecondStart ? GRsecondEnd : GRsecondStart];
    GRpoint q = plus(through, times(dot(minus(point, through), u), u));
    m_p[kind] = point = pushAlong(through, u, q, w, h);
    // The tick hangs on the end, so a moved start leaves it where it is.
    if (kind == GRsecondEnd)
      buildTick(GRsecondStart, GRsecondEnd, GRtickSecondLeft, GRtickSecondRight, m_tick[2],
                m_tick[3]);
    return CGRcore::SetPoint(kind, point);
  }
  // A tick end: along its own side of the normal, stopping at the segment.
  bool first = kind <= GRtickFirstRight;
  int end = first ? GRfirstEnd : GRsecondEnd;
  GRpoint along = u;
  // The first end may have moved since the second segment was laid, so the second tick follows its
  // own segment. The first one's direction serves if the second has no length.
  if (!first) {
    GRpoint d2 = minus(m_p[GRsecondEnd], m_p[GRsecondStart]);
    double len2 = length(d2);
    if (len2 > 0) along = times(1 / len2, d2);
  }
  bool left = kind == GRtickFirstLeft || kind == GRtickSecondLeft;
  GRpoint side = left ? GRpoint{-along.y, along.x} : GRpoint{along.y, -along.x};
  const GRpoint &e = m_p[end];
  // Zero is the lower limit, so a tick end cannot cross to the other side. With e at (50,50), side
  // (0,1) and the pointer at (58,45) the product is -5, and the end stays on e.
  double t = std::max(0.0, dot(minus(point, e), side));
  m_p[kind] = point = pushAlong(e, side, plus(e, times(t, side)), w, h);
  // Relies on the four tick kinds being consecutive and in the order of m_tick. The two halves of
  // a tick can differ in length.
  m_tick[kind - GRtickFirstLeft] = length(minus(point, e));
  return CGRcore::SetPoint(kind, point);
}

// --- CGRuiDoubleLine ----------------------------------------------------------------

POINT &CGRuiDoubleLine::GetHandlePoint(POINT &out, int index) {
  out = m_q[std::clamp(index, 0, GetPointCount() - 1)];
  return out;
}

int CGRuiDoubleLine::segments(int pairs[4][2]) {
  pairs[0][0] = GRfirstStart, pairs[0][1] = GRfirstEnd;
  pairs[1][0] = GRsecondStart, pairs[1][1] = GRsecondEnd;
  return 2;
}

int CGRuiParallelLines::segments(int pairs[4][2]) {
  CGRuiDoubleLine::segments(pairs);
  pairs[2][0] = GRtickFirstLeft, pairs[2][1] = GRtickFirstRight;
  pairs[3][0] = GRtickSecondLeft, pairs[3][1] = GRtickSecondRight;
  return 4;
}

BOOL CGRuiDoubleLine::Draw(CDC *dc) {
  if (!m_core || !m_core->IsVisible()) return FALSE;
  CGRui::Draw(dc);
  CPen *old = dc->SelectObject(&m_pen);
  int pairs[4][2];
  for (int i = 0, n = segments(pairs); i < n; ++i) {
    dc->MoveTo(m_q[pairs[i][0]]);
    dc->LineTo(m_q[pairs[i][1]]);
  }
  // The old pen goes back in before returning, so the device context does not hold on to m_pen.
  dc->SelectObject(old);
  return TRUE;
}

int CGRuiDoubleLine::HitTest(int x, int y, int *inside) {
  return GRuserHit(*this, GRregionHas(m_region, x, y), inside);
}

BOOL CGRuiDoubleLine::IntersectsRect(const RECT &r) { return GRregionMeets(this, m_region, r); }

// Fetches the slots that segments() names. The middles are not among them; UpdateBounds computes
// those, so it has to follow this call.
void CGRuiDoubleLine::takeModelPoints() {
  CGRcoreDoubleLine *model = DYNAMIC_DOWNCAST(CGRcoreDoubleLine, m_core);
  if (!model) return;
  int pairs[4][2];
  for (int i = 0, n = segments(pairs); i < n; ++i)
    for (int slot : pairs[i]) m_q[slot] = ToView(model->m_p[slot]);
}

void CGRuiDoubleLine::moveModelPoint(int index, GRpoint &p) { m_core->SetPoint(index, p); }

void CGRuiParallelLines::moveModelPoint(int index, GRpoint &p) {
  auto *model = static_cast<CGRcoreParallelLines *>(m_core);
  // Until the second segment has had its own press, its points move freely, so it can run with the
  // first and then jump to the pointer. From StateSecond on they are constrained.
  bool second = m_state >= StateSecond;
  switch (index) {
    case GRfirstEnd:
      model->MoveTickPoint(index, p);
      return;
    case GRsecondStart:
    case GRsecondEnd:
    case GRtickFirstLeft:
    case GRtickFirstRight:
    case GRtickSecondLeft:
    case GRtickSecondRight:
      if (second) {
        model->MoveTickPoint(index, p);
        return;
      }
      break;
    default:
      break;
  }
  model->SetPoint(index, p);
}

int CGRuiDoubleLine::MoveHandle(int index, int x, int y) {
  if (!DYNAMIC_DOWNCAST(CGRcoreDoubleLine, m_core) || index < 0) return index;
  index = std::min(index, GetPointCount() - 1);
  GRpoint p = ToImage(x, y);
  moveModelPoint(index, p);
  // All slots are read again because one move can shift several points, such as a tick or a whole
  // segment, and the model may have corrected the requested position.
  takeModelPoints();
  UpdateBounds();
  m_core->RedrawOtherTwins(this);
  return index;
}

// Repeated before each step of the drag because buildTick writes shortened lengths back. Otherwise
// a tick once cut at the image edge would stay short after moving away from it.
void CGRuiParallelLines::beforeFirstSegmentMove() {
  static_cast<CGRcoreParallelLines *>(m_core)->SetTickLengths(CGRcoreParallelLines::TickFromWidth);
}

void CGRuiParallelLines::beforeSecondSegmentMove() {
  static_cast<CGRcoreParallelLines *>(m_core)->SetTickLengths(
      CGRcoreParallelLines::TickToFirstLine);
}

// TRUE means the drawing goes on; releasing the second segment ends it with FALSE. The usual run
// is drag and release for the first segment, a press that puts both ends of the second under the
// pointer, then another drag and release for its end.
BOOL CGRuiDoubleLine::DragTo(CWnd *, int x, int y, int phase, UINT) {
  if (!m_core) return FALSE;
  bool moves = phase == GRphaseMove || phase == GRphaseUp;
  switch (m_state) {
    case StateFirst:
      if (moves) {
        // The second segment runs with the first until it gets its own press.
        beforeFirstSegmentMove();
        MoveHandle(GRfirstEnd, x, y);
        MoveHandle(GRsecondEnd, x, y);
        if (phase == GRphaseUp) m_state = StateBetween;
      }
      return TRUE;
    case StateBetween:
      if (phase == GRphasePress) {
        MoveHandle(GRsecondStart, x, y);
        MoveHandle(GRsecondEnd, x, y);
        m_state = StateSecond;
      }
      return TRUE;
    case StateSecond:
      if (moves) {
        beforeSecondSegmentMove();
        MoveHandle(GRsecondEnd, x, y);
        if (phase == GRphaseUp) {
          m_state = StateDone;
          return FALSE;
        }
      }
      return TRUE;
    default:
      return TRUE;
  }
}

void CGRuiDoubleLine::SyncFromCore(BOOL redraw) {
  if (!DYNAMIC_DOWNCAST(CGRcoreDoubleLine, m_core)) return;
  // Invalidated twice: here for the area the twin is about to leave, and after the update for the
  // area it then covers.
  if (redraw && m_frame) m_frame->InvalidateObject(this);
  takeModelPoints();
  UpdateBounds();
  if (redraw && m_frame) m_frame->InvalidateObject(this);
}

BOOL CGRuiDoubleLine::UpdateBounds() {
  if (!m_core) return FALSE;
  // The middles, kept on the model as image points.
  for (int segment = 0; segment < 2; ++segment) {
    const POINT &a = m_q[2 * segment], &b = m_q[2 * segment + 1];
    // The sum is formed in 64 bits because two large view coordinates could overflow an int. Ends
    // at 3 and 8 give 11 / 2 = 5.
    POINT mid{static_cast<int>((static_cast<int64_t>(a.x) + b.x) / 2),
              static_cast<int>((static_cast<int64_t>(a.y) + b.y) / 2)};
    GRpoint p = ToImage(mid.x, mid.y);
    // Uses the kind that stores a middle alone, as the ordinary middle kind would drag the segment
    // along. SetPoint writes the accepted position back to p, and the observer hears a geometry
    // event for each segment.
    m_core->SetPoint(middleOnlyKind() + segment, p);
    m_q[GRfirstMiddle + segment] = ToView(p);
  }
  CRect box(0, 0, 0, 0);
  if (BuildRegion()) m_region.GetRgnBox(&box);
  // TRUE means the box has changed. If no region could be built, the box is empty.
  if (box == m_tracker.m_rect) return FALSE;
  m_tracker.m_rect = box;
  return TRUE;
}

BOOL CGRuiDoubleLine::BuildRegion() {
  int pairs[4][2];
  int n = segments(pairs);
  // The first band creates m_region, which CombineRgn needs as an existing target before the
  // others can be merged in.
  if (!GRsegmentBand(m_region, m_q[pairs[0][0]], m_q[pairs[0][1]])) return FALSE;
  for (int i = 1; i < n; ++i) {
    CRgn band;
    if (!GRsegmentBand(band, m_q[pairs[i][0]], m_q[pairs[i][1]])) return FALSE;
    m_region.CombineRgn(&m_region, &band, RGN_OR);
  }
  return TRUE;
}

BOOL CGRuiDoubleLine::FixDegenerate() {
  if (!m_frame) return FALSE;
  BOOL moved = FALSE;
  for (int start : {GRfirstStart, GRsecondStart}) {
    // Copies, because MoveHandle rewrites m_q. This also relies on each end slot following its
    // start slot directly.
    const POINT a = m_q[start], b = m_q[start + 1];
    if (a.x != b.x || a.y != b.y) continue;
    // The start moves one pixel left, or right when it is at the tile's left edge: with the edge
    // at 0, x = 5 becomes 4 and x = 0 becomes 1.
    MoveHandle(start, a.x > m_frame->m_tile.left ? a.x - 1 : a.x + 1, a.y);
    moved = TRUE;
  }
  return moved;
}
