/*
 * Computes where one image plane cuts another and draws that cut as a line, optionally with a
 * frame number, over the tile that shows the cut image. DrawLocalizerLines reads the settings and
 * bounding planes from the tile's CMMlocalizerState, aims a MMlocalizerLine at the source frame
 * and passes it to MMdrawLocalizerLine, which goes from millimetres to image pixels to view
 * pixels. A tile state owns its settings and planes, while CMMlocalizerManager keeps current,
 * first, last and listed planes with the view each belongs to. Planes are reference counted and
 * hold a reference on their frame.
 */
#include "viewer/render/MMlocalizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/MMutil.h"
#include "gp/GPobject.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"
#include "ui/QyUIdibSection.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMrefCount.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMlocalizerSettings.h"
#include "viewer/render/MMscaleRuler.h"

namespace {

// sin² 20°: planes closer to parallel draw no line.
constexpr double kSinSquared20 = 0.11697777844051098;
// Crossings closer than this (mm) are one point (a line through a corner).
constexpr double kSamePoint = 1e-6;
// Coordinate at which the second point of the crossing line is solved; the first is solved at 0,
// so the two points are distinct.
constexpr double kSecondPoint = 10.0;
// A COLORREF keeps red in its lowest byte, so this is red and not blue.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
// Stands in for dy / dx when dx is 0; its square is above 1, so a vertical line is labelled like a
// steep one.
constexpr double kVerticalSlope = 1000.0;
constexpr int32_t kLabelGap = 2;
// A negative lfHeight asks GDI for a character height instead of a cell height.
constexpr LONG kLabelHeight = -14;
constexpr LONG kMediumWeight = 500;
constexpr BYTE kSwiss = 0x20;
const char kLabelFace[] = "Arial";

struct Vec {
  double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec vec(const MMvec3 &v) { return {v.x, v.y, v.z}; }

// A point p lies in the plane when dot(p, normal) + d is 0. The normal is not scaled to length 1,
// so comparisons between planes must allow for its length.
struct Plane {
  Vec origin, row, column, normal;
  double d;
};

// Fails without a frame, orientation or position, and also when row and column are parallel or
// zero, because their cross product then has no length and defines no plane.
bool planeOf(const CMMimagePlane *p, Plane &out) {
  CMMframe *f = p ? p->GetFrame() : nullptr;
  if (!f || !f->GetOrientation() || !f->GetPosition()) return false;
  out.origin = vec(*f->GetPosition());
  out.row = vec(f->GetOrientation()->m_row);
  out.column = vec(f->GetOrientation()->m_column);
  out.normal = cross(out.row, out.column);
  out.d = -dot(out.origin, out.normal);
  return dot(out.normal, out.normal) > 0;
}

// A point of both planes with coordinate k fixed at v.
bool solve(const Plane &a, const Plane &b, int k, double v, Vec &p) {
  auto comp = [](const Vec &w, int i) { return i == 0 ? w.x : i == 1 ? w.y : w.z; };
  // Fixing coordinate k leaves two equations in i and j, solved by Cramer's rule. For the planes z
  // = 5 and y = 3 with k = 0, det is -1 and the result is y = 3, z = 5. det equals component k of
  // the cross product of the normals, so k should be an axis along which the line really runs.
  const int i = (k + 1) % 3, j = (k + 2) % 3;
  const double a1 = comp(a.normal, i), b1 = comp(a.normal, j), c1 = -(a.d + comp(a.normal, k) * v);
  const double a2 = comp(b.normal, i), b2 = comp(b.normal, j), c2 = -(b.d + comp(b.normal, k) * v);
  const double det = a1 * b2 - a2 * b1;
  if (det == 0) return false;
  double r[3];
  r[k] = v;
  r[i] = (c1 * b2 - c2 * b1) / det;
  r[j] = (a1 * c2 - a2 * c1) / det;
  p = {r[0], r[1], r[2]};
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The pens of one line, deleted with it.
struct Pens {
  HPEN dashed, solid, black;
  Pens(COLORREF colour, int32_t n, const DWORD dashes[2]) {
    LOGBRUSH brush{BS_SOLID, colour, 0};
    // An extended cosmetic pen has to be 1 wide, so thickness comes from drawing the line several
    // times. A gap of 0 means no dashes and gets a plain solid pen.
    dashed = dashes[1] ? ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &brush, 2, dashes)
                       : CreatePen(PS_SOLID, 1, colour);
    solid = CreatePen(PS_SOLID, n, colour);
    black = CreatePen(PS_SOLID, n, kBlack);
  }
  // The pens must be out of the device context by now; MMdrawLocalizerLine selects the old object
  // back before its block ends.
  ~Pens() {
    DeleteObject(dashed);
    DeleteObject(solid);
    DeleteObject(black);
  }
  Pens(const Pens &) = delete;
  Pens &operator=(const Pens &) = delete;
};

void line(HDC dc, POINT a, POINT b, int32_t shift) {
  MoveToEx(dc, a.x + shift, a.y + shift, nullptr);
  LineTo(dc, b.x + shift, b.y + shift);
}

}  // namespace

// ---- planes ----------------------------------------------------------------------

CMMimagePlane::~CMMimagePlane() { SetFrame(nullptr); }

int32_t CMMimagePlane::Release() { return MMreleaseRef(this, m_refCount); }

// The new frame gains its reference before the old one loses its own. Null empties the plane,
// which is also how the destructor gives the frame back.
void CMMimagePlane::SetFrame(CMMframe *frame) {
  if (frame == m_frame) return;
  if (frame) frame->AddRef();
  if (m_frame) m_frame->Release();
  m_frame = frame;
}

std::string CMMimagePlane::GetLabel() const {
  return m_frame ? std::to_string(m_frameNumber) : std::string();
}

// Both planes then share the frame, each with its own reference. The view handle is not copied.
int32_t CMMimagePlane::CopyFrom(const CMMimagePlane *other) {
  if (!other) return 0;
  SetFrame(other->m_frame);
  m_frameNumber = other->m_frameNumber;
  m_width = other->m_width;
  m_height = other->m_height;
  return 1;
}

CMMimagePlane *CMMimagePlane::Clone() const {
  auto *p = new (std::nothrow) CMMimagePlane;
  if (p) p->CopyFrom(this);
  return p;
}

// Gives the ends of the cut in millimetres from the target's origin, x along its row and y along
// its column. The outputs are written only when 1 is returned.
int32_t MMintersectPlanes(const CMMimagePlane *target, const CMMimagePlane *other, double *x1,
                          double *y1, double *x2, double *y2) {
  Plane t, o;
  if (!planeOf(target, t) || !planeOf(other, o)) return 0;
  const Vec l = cross(t.normal, o.normal);
  // The squared length of the cross product is sin² of the angle times both squared lengths, so
  // neither a root nor unit normals are needed. Unit normals 10° apart give about 0.03 and are
  // refused; perpendicular ones give 1.
  if (dot(l, l) < kSinSquared20 * dot(t.normal, t.normal) * dot(o.normal, o.normal)) return 0;
  const double ax = std::fabs(l.x), ay = std::fabs(l.y), az = std::fabs(l.z);
  // Takes the axis where the line's direction is largest, which keeps the determinant in solve
  // farthest from zero. A direction of (0.1, 0.9, 0.2) gives k = 1.
  const int k = ax > ay && ax > az ? 0 : ay > az ? 1 : 2;
  Vec p0, p1;
  if (!solve(t, o, k, 0.0, p0) || !solve(t, o, k, kSecondPoint, p1)) return 0;
  // Projecting on row and column turns the points into the target's own two coordinates; these are
  // millimetres as long as both vectors have length 1.
  const double u0 = dot(p0 - t.origin, t.row), v0 = dot(p0 - t.origin, t.column);
  const double u1 = dot(p1 - t.origin, t.row), v1 = dot(p1 - t.origin, t.column);
  const double w = target->m_width, h = target->m_height;
  const double edges[4][4] = {{0, 0, w, 0}, {0, 0, 0, h}, {w, 0, w, h}, {0, h, w, h}};
  double xs[4], ys[4];
  int found = 0;
  // A line through a corner meets two edges at the same point, so repeats are dropped. The
  // diagonal of a 100 by 100 image has its two corners reported twice and still ends with two
  // points.
  for (const auto &e : edges) {
    double x, y, s;
    if (!MMintersectSegmentLine(e[0], e[1], e[2], e[3], u0, v0, u1, v1, &x, &y, &s)) continue;
    bool seen = false;
    for (int i = 0; i < found && !seen; ++i)
      seen = std::fabs(xs[i] - x) < kSamePoint && std::fabs(ys[i] - y) < kSamePoint;
    if (seen) continue;
    xs[found] = x;
    ys[found] = y;
    ++found;
  }
  // A line that misses the image, or merely touches one corner, does not have two distinct ends
  // and is not drawn.
  if (found != 2) return 0;
  *x1 = xs[0], *y1 = ys[0], *x2 = xs[1], *y2 = ys[1];
  return 1;
}

// ---- drawing ---------------------------------------------------------------------

void MMlocalizerDashes(int32_t kind, int32_t n, DWORD dashes[2]) {
  // Dash and gap are equal and grow with the pen width: the current kind with n = 2 gives 12 on
  // and 12 off. The default case sets the gap to 0, which Pens takes as a solid line.
  const DWORD u = DWORD(n);
  switch (kind) {
    case MM_LOCALIZER_CURRENT:
      dashes[0] = dashes[1] = 6 * u;
      break;
    case MM_LOCALIZER_BOUND:
      dashes[0] = dashes[1] = 3 * u;
      break;
    case MM_LOCALIZER_FURTHER:
      dashes[0] = dashes[1] = u;
      break;
    default:
      dashes[0] = u, dashes[1] = 0;
      break;
  }
}

// The line keeps a pointer to plane, so plane must outlive it, and frame must not be null. The
// extent is pixels times spacing: 512 columns at 0.5 mm make 256 mm.
void MMaimLocalizerLine(MMlocalizerLine &line, CMMimagePlane &plane, CMMframe *frame) {
  const int32_t w = frame->GetColumns(), h = frame->GetRows();
  const float sx = frame->GetSpacingX(), sy = frame->GetSpacingY();
  plane.SetFrame(frame);
  plane.SetExtent(double(w) * sx, double(h) * sy);
  line.width = w;
  line.height = h;
  line.columnSpacing = sx;
  line.rowSpacing = sy;
  line.target = &plane;
}

// Draws nothing when the planes give no cut. labelAnchor is written only when a label is drawn, so
// the caller should set it beforehand.
void MMdrawLocalizerLine(const MMlocalizerLine &in, POINT *labelAnchor) {
  if (!in.tile || !in.dc) return;
  const bool whiteMode = MMgetDisplayHost()->GetWorkspaceColor() || in.white;
  const COLORREF colour = whiteMode ? kWhite : kRed;
  double mm[4];
  if (!MMintersectPlanes(in.target, in.other, &mm[0], &mm[1], &mm[2], &mm[3])) return;
  // Written as a negation so that NaN is refused along with zero and negative spacing before the
  // divisions below.
  if (!(in.columnSpacing > 0) || !(in.rowSpacing > 0)) return;
  const CImageOrientation orientation = MMbuildIrcOrientation(in.tile);
  POINT end[2];
  for (int i = 0; i < 2; ++i) {
    // Millimetres over spacing give an image pixel: 128 mm at 0.5 mm is pixel 256. The tile's
    // orientation and view mapping follow, and the clip's top left corner is added last to reach
    // device context coordinates.
    int32_t x = MMtrunc(mm[2 * i] / in.columnSpacing), y = MMtrunc(mm[2 * i + 1] / in.rowSpacing);
    orientation.MapCoordinates(x, y, in.width, in.height, true);
    POINT p{x, y};
    in.tile->ImageToView(p);
    end[i] = {p.x + in.clip.left, p.y + in.clip.top};
  }
  // From here on every path must reach RestoreDC, which undoes the clip, background and text
  // colour changes.
  const int saved = SaveDC(in.dc);
  // Drops the caller's clip region first; otherwise the new clip would be the overlap of the two.
  SelectClipRgn(in.dc, nullptr);
  IntersectClipRect(in.dc, in.clip.left, in.clip.top, in.clip.right, in.clip.bottom);
  const int32_t n = MMpenWidthFor(in.sizeA, in.sizeB);
  DWORD dashes[2];
  MMlocalizerDashes(in.kind, n, dashes);
  {
    Pens pens(colour, n, dashes);
    // Opaque mode with a black background puts a black box behind the label text.
    SetBkMode(in.dc, OPAQUE);
    SetBkColor(in.dc, kBlack);
    HGDIOBJ old = SelectObject(in.dc, pens.black);
    // The black line goes down first so that the coloured one is drawn over it.
    line(in.dc, end[0], end[1], 0);
    // In red mode the current line is solid and so stands out from the dashed bounds. In white
    // mode all kinds use the dashed pen and are told apart by dash length.
    SelectObject(in.dc, in.kind == MM_LOCALIZER_CURRENT && !whiteMode ? pens.solid : pens.dashed);
    // Each pass is moved one pixel right and down, which makes the one pixel dashed pen look n
    // wide.
    for (int32_t i = 0; i < n; ++i) line(in.dc, end[0], end[1], i);
    SelectObject(in.dc, old);
  }
  if (in.label && in.other) {
    // Only a font made here is deleted at the end; one passed in stays the caller's.
    HFONT own = nullptr, font = in.font;
    if (!font) {
      LOGFONTA f{};
      f.lfHeight = kLabelHeight;
      f.lfWeight = kMediumWeight;
      f.lfCharSet = ANSI_CHARSET;
      f.lfPitchAndFamily = kSwiss;
      std::strncpy(f.lfFaceName, kLabelFace, LF_FACESIZE - 1);
      font = own = CreateFontIndirectA(&f);
    }
    HGDIOBJ oldFont = SelectObject(in.dc, font);
    const std::string text = std::to_string(in.other->GetFrameNumber());
    SIZE extent{0, 0};
    GetTextExtentPoint32A(in.dc, text.c_str(), int(text.size()), &extent);
    const double dx = end[1].x - end[0].x, dy = end[1].y - end[0].y;
    // Steep lines are labelled where they cross the clip's bottom edge, flat ones where they cross
    // its left edge. From (10, 10) to (30, 90) the slope is 4, so the bottom edge is tried. If the
    // line stops short of that edge, its lower or left end is used.
    const double slope = dx == 0 ? kVerticalSlope : dy / dx;
    double x, y, t;
    POINT at;
    if (slope * slope >= 1) {
      if (MMintersectSegmentLine(end[0].x, end[0].y, end[1].x, end[1].y, in.clip.left,
                                 in.clip.bottom, in.clip.right, in.clip.bottom, &x, &y, &t))
        at = {LONG(x), LONG(y)};
      else
        at = end[0].y > end[1].y ? end[0] : end[1];
    } else {
      if (MMintersectSegmentLine(end[0].x, end[0].y, end[1].x, end[1].y, in.clip.left, in.clip.top,
                                 in.clip.left, in.clip.bottom, &x, &y, &t))
        at = {LONG(x), LONG(y)};
      else
        at = end[0].x < end[1].x ? end[0] : end[1];
    }
    // Puts the text just right of the point and above it: a point at (50, 200) with text 16 high
    // gives a top left corner of (52, 184). That corner is what labelAnchor receives.
    at = {at.x + kLabelGap, at.y - extent.cy};
    RECT r = {at.x, at.y, at.x + extent.cx, at.y + extent.cy};
    SetTextColor(in.dc, colour);
    DrawTextA(in.dc, text.c_str(), -1, &r, DT_CENTER | DT_NOPREFIX);
    SelectObject(in.dc, oldFont);
    if (own) DeleteObject(own);
    if (labelAnchor) *labelAnchor = at;
  }
  RestoreDC(in.dc, saved);
}

// ---- tile state ------------------------------------------------------------------

CMMlocalizerSettings *MMcloneLocalizerSettings(const CMMlocalizerSettings *s) {
  // Fields are copied one by one, so a setting added to the class must be added here too or tiles
  // will lose it. The caller owns the returned reference; null comes back for null input or when
  // memory runs out.
  if (!s) return nullptr;
  auto *c = new (std::nothrow) CMMlocalizerSettings;
  if (!c) return nullptr;
  c->m_visible = s->m_visible;
  c->m_showBounds = s->m_showBounds;
  c->m_showFrameNumber = s->m_showFrameNumber;
  c->m_showOrientation = s->m_showOrientation;
  c->m_percentView = s->m_percentView;
  return c;
}

CMMlocalizerState::~CMMlocalizerState() {
  ResetInset();
  if (m_first) m_first->Release();
  if (m_last) m_last->Release();
  if (m_settings) m_settings->Release();
}

int32_t CMMlocalizerState::Release() { return MMreleaseRef(this, m_refCount); }

// The copy is made before the old settings are released, so the state's own settings may be passed
// in. Null, or a failed copy, leaves the state without settings, and DrawLocalizerLines then draws
// nothing.
void CMMlocalizerState::SetSettings(const CMMlocalizerSettings *settings) {
  CMMlocalizerSettings *clone = MMcloneLocalizerSettings(settings);
  if (m_settings) m_settings->Release();
  m_settings = clone;
}

// Clears the pointers and the rectangle as well, so it can run repeatedly, as it does from
// CopyFrom and the destructor.
void CMMlocalizerState::ResetInset() {
  if (m_insetImage) GPfreeObject(m_insetImage);
  m_insetImage = nullptr;
  delete m_insetBitmap;
  m_insetBitmap = nullptr;
  m_insetRect = RECT{0, 0, 0, 0};
}

// Settings and planes are cloned, so later changes to one tile's bounds do not reach the other,
// though the frames are shared. The inset is dropped here and not taken from other.
void CMMlocalizerState::CopyFrom(const CMMlocalizerState &other) {
  SetSettings(other.m_settings);
  ResetInset();
  for (auto [mine, theirs] :
       {std::pair{&m_first, other.m_first}, std::pair{&m_last, other.m_last}}) {
    if (*mine) (*mine)->Release();
    *mine = theirs ? theirs->Clone() : nullptr;
  }
}

CMMlocalizerState *CMMlocalizerState::Clone() const {
  auto *s = new (std::nothrow) CMMlocalizerState;
  if (s) s->CopyFrom(*this);
  return s;
}

CMMlocalizerState *CIrc::GetLocalizerState() const {
  return m_settings ? m_settings->GetLocalizerState() : nullptr;
}

// Null removes the whole state, bounds included. Otherwise a missing state is created first, and
// an existing one keeps its planes and inset.
void CIrc::SetLocalizerSettings(const CMMlocalizerSettings *settings) {
  if (!settings) {
    if (m_settings) m_settings->SetLocalizerState(nullptr);
    return;
  }
  EnsureDisplaySettings();
  if (!m_settings) return;
  CMMlocalizerState *state = m_settings->GetLocalizerState();
  if (!state) {
    state = new (std::nothrow) CMMlocalizerState;
    if (!state) return;
    m_settings->SetLocalizerState(state);
    // Gives up the creating reference; state is used again below, so this counts on the display
    // settings holding their own.
    state->Release();
  }
  state->SetSettings(settings);
}

// Does nothing unless lines and bounds are both switched on. The two planes are created once and
// then reused; a null tile empties its plane, after which DrawLocalizerLines draws neither bound.
void CIrc::UpdateLocalizer(CIrc *first, CIrc *last) {
  CMMlocalizerState *state = GetLocalizerState();
  CMMlocalizerSettings *s = state ? state->GetSettings() : nullptr;
  if (!s || !s->m_visible || !s->m_showBounds) return;
  for (auto [slot, tile] : {std::pair{&state->m_first, first}, std::pair{&state->m_last, last}}) {
    if (!*slot) *slot = new (std::nothrow) CMMimagePlane;
    if (!*slot) continue;
    (*slot)->SetFrame(tile ? tile->GetFrame() : nullptr);
    (*slot)->SetFrameNumber(tile ? tile->m_imageNumber : 0);
  }
}

// The longer side keeps 1 and the other shrinks to match the source's shape: 512 columns by 256
// rows with equal aspects give x = 1 and y = 0.5. Both stay 1 when there is no source frame or
// settings.
void CIrc::GetLocalizerInsetRatio(float &x, float &y) {
  x = y = 1.0f;
  CIrc *source = GetLocalizerSource();
  CMMlocalizerState *state = GetLocalizerState();
  if (!source || !source->GetFrame() || !state || !state->GetSettings()) return;
  const double a = double(GetAspectX()) * source->GetFrame()->GetColumns();
  const double b = double(GetAspectY()) * source->GetFrame()->GetRows();
  if (!(a > 0) || !(b > 0)) return;
  if (a > b)
    y = float(b / a);
  else
    x = float(a / b);
}

// Draws on the source tile's image, not on this tile's own: the source frame is the target and
// this tile's frame is the plane that cuts it.
void CIrc::DrawLocalizerLines(HDC dc, HFONT font, const RECT &clip, int32_t highlight,
                              int32_t white, int32_t sizeA, int32_t sizeB) {
  CIrc *source = GetLocalizerSource();
  CMMlocalizerState *state = GetLocalizerState();
  CMMlocalizerSettings *s = state ? state->GetSettings() : nullptr;
  if (!source || !s || !s->m_visible) return;
  CMMframe *sourceFrame = source->GetFrame();
  if (!sourceFrame) return;
  CMMimagePlane scout;
  MMlocalizerLine line;
  MMaimLocalizerLine(line, scout, sourceFrame);
  line.dc = dc;
  line.tile = source;
  line.font = font;
  line.clip = clip;
  line.white = white;
  line.sizeA = sizeA;
  line.sizeB = sizeB;
  // Both bounds need a frame; with just one of them set, neither is drawn.
  if (s->m_showBounds && state->m_first && state->m_first->GetFrame() && state->m_last &&
      state->m_last->GetFrame()) {
    line.kind = MM_LOCALIZER_BOUND;
    for (const CMMimagePlane *bound : {state->m_first, state->m_last}) {
      line.other = bound;
      MMdrawLocalizerLine(line);
    }
  }
  // Drawn after the bounds so that the current line lies on top. If this tile has no frame, the
  // plane is empty and no line results.
  CMMimagePlane own;
  own.SetFrame(GetFrame());
  own.SetFrameNumber(m_imageNumber);
  line.kind = MM_LOCALIZER_CURRENT;
  line.other = &own;
  line.label = s->m_showFrameNumber && highlight;
  MMdrawLocalizerLine(line);
}

// ---- coordinator -----------------------------------------------------------------

CMMlocalizerManager::CMMlocalizerManager()
    : m_current(new CMMimagePlane), m_first(new CMMimagePlane), m_last(new CMMimagePlane) {}

CMMlocalizerManager::~CMMlocalizerManager() {
  for (CMMimagePlane *p : m_planes) p->Release();
  m_current->Release();
  m_first->Release();
  m_last->Release();
}

// The three fixed planes exist for the manager's whole life, so a plane without a frame is what
// counts as not set and is reported as null.
CMMimagePlane *CMMlocalizerManager::GetCurrentPlane() const {
  return m_current->GetFrame() ? m_current : nullptr;
}
CMMimagePlane *CMMlocalizerManager::GetFirstPlane() const {
  return m_first->GetFrame() ? m_first : nullptr;
}
CMMimagePlane *CMMlocalizerManager::GetLastPlane() const {
  return m_last->GetFrame() ? m_last : nullptr;
}

// The old view is read before it is overwritten, so that the redraw takes account of both the view
// the plane leaves and the one it enters.
void CMMlocalizerManager::setPlane(CMMimagePlane *plane, CIrc *tile, HWND view, bool redraw) {
  HWND previous = plane->m_view;
  plane->m_view = view;
  plane->SetFrame(tile ? tile->GetFrame() : nullptr);
  plane->SetFrameNumber(tile ? tile->m_imageNumber : 0);
  if (redraw) InvalidateViews(view, previous);
}

// Unlike the current and last planes, this one offers no redraw, so showing the change is left to
// another call.
void CMMlocalizerManager::SetFirstPlane(CIrc *tile, HWND view) {
  setPlane(m_first, tile, view, false);
}
void CMMlocalizerManager::SetCurrentPlane(CIrc *tile, HWND view, bool redraw) {
  setPlane(m_current, tile, view, redraw);
}
void CMMlocalizerManager::SetLastPlane(CIrc *tile, HWND view, bool redraw) {
  setPlane(m_last, tile, view, redraw);
}

void CMMlocalizerManager::AddPlane(CIrc *tile, HWND view, bool redraw) {
  auto *p = new (std::nothrow) CMMimagePlane;
  if (!p) return;
  p->m_view = view;
  p->SetFrame(tile ? tile->GetFrame() : nullptr);
  m_planes.push_back(p);
  if (redraw) {
    // The new plane is compared with the list's first one. If the list was empty they are the same
    // plane, so a tile with a frame redraws just its own view.
    CMMimagePlane *head = m_planes.front();
    InvalidateViews(view, head->GetFrame() ? head->m_view : nullptr);
  }
}

void CMMlocalizerManager::ClearPlanes(bool redraw) {
  HWND lastView = nullptr;
  while (!m_planes.empty()) {
    lastView = m_planes.back()->m_view;
    m_planes.back()->Release();
    m_planes.pop_back();
  }
  // The last one removed is the list's first.
  if (redraw) InvalidateViews(nullptr, lastView);
}

// Start with position 0 and go on until it becomes -1; two planes give 0, 1, -1. Null alone does
// not mean the end, because a listed plane without a frame also returns null.
CMMimagePlane *CMMlocalizerManager::GetNextPlane(int &position) const {
  if (position < 0 || position >= GetPlaneCount()) {
    position = -1;
    return nullptr;
  }
  CMMimagePlane *p = m_planes[size_t(position)];
  position = position + 1 < GetPlaneCount() ? position + 1 : -1;
  return p->GetFrame() ? p : nullptr;
}

int32_t CMMlocalizerManager::RemoveViewPlanes(HWND view) {
  // Planes emptied below carry a null view, so a null argument would match them and count them
  // again.
  if (!view) return 0;
  int32_t removed = 0;
  // The fixed planes are emptied and kept, since the getters use them without a null check; listed
  // planes are released and erased.
  for (CMMimagePlane *plane : {m_current, m_first, m_last}) {
    if (plane->m_view != view) continue;
    plane->m_view = nullptr;
    plane->SetFrame(nullptr);
    plane->SetFrameNumber(0);
    ++removed;
  }
  for (auto it = m_planes.begin(); it != m_planes.end();) {
    if ((*it)->m_view != view) {
      ++it;
      continue;
    }
    (*it)->Release();
    // erase returns the element after the removed one, so the iterator is not advanced here as
    // well.
    it = m_planes.erase(it);
    ++removed;
  }
  if (removed) InvalidateViews(nullptr, nullptr);
  return removed;
}

// Names a single view only when the change began and ended in that same view. A move from one view
// to another, or a null view, passes null.
void CMMlocalizerManager::InvalidateViews(HWND view, HWND previous) {
  MMgetDisplayHost()->InvalidateSeriesViews(view && view == previous ? view : nullptr);
}
