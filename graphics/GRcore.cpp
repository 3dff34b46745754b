/*
 * Keeps a model shape and its twins in step. The twin map holds an entry for each image the shape
 * belongs to, and the entry stays null until a frame asks for its twin through GetOrCreateTwin.
 * The geometry setters here merely send an event, so a subclass stores its points first and then
 * calls the base. Changes reach the observer through Notify, the owner window through TellOwner
 * and the twins through the walks over the map. Outside code runs during these calls and may alter
 * the map or delete the shape, which is why the walks work on a snapshot and Notify keeps a life
 * watch.
 */
#include "graphics/GRcore.h"

#include <cmath>

#include "graphics/GRmanager.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/user/winuser.h"

IMPLEMENT_DYNCREATE(CGRcore, CObject)

bool GRfinite(const GRpoint &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

CGRcore::CGRcore(COLORREF color) {
  m_pen.lopnStyle = PS_SOLID;
  m_pen.lopnWidth = {1, 1};
  m_pen.lopnColor = color;
  m_brush.lbStyle = BS_SOLID;
  m_brush.lbColor = color;
  m_brush.lbHatch = 0;
  // The table size has to be set while the map is still empty.
  m_twins.InitHashTable(17);
}

CGRcore::~CGRcore() {
  // The order matters: the life ends first, so a watch already reports the shape as gone while
  // ShapeGone runs, and the observer is told while the twins still exist. The derived part is
  // destroyed by now, so virtual calls made from here reach the base versions.
  m_life.End();
  if (m_observer) m_observer->ShapeGone(this);
  DeleteTwins(TRUE);
}

CGRui *CGRcore::CreateUI(CGRframe *) { return nullptr; }

BOOL CGRcore::ApplyStyleToUI(CGRui *twin, BOOL redraw) {
  return twin->SetStyle(&m_pen, &m_brush, redraw);
}

int CGRcore::Notify(int code) {
  GRlifeWatch watch(m_life);
  if (code == GReventStyle) TellOwner(GRchangeChanged);
  // SendMessageA returns after the owner's handler has run, and that handler may have deleted this
  // shape. From then on no member may be read, not even m_observer.
  if (watch.Gone()) return 1;
  if (m_observer) m_observer->ShapeEvent(this, code);
  return 1;
}

void CGRcore::TellOwner(int change) {
  if (!m_manager) return;
  if (HWND owner = m_manager->LiveOwner())
    SendMessageA(owner, GRchangedMessage(), static_cast<WPARAM>(change),
                 reinterpret_cast<LPARAM>(this));
}

void CGRcore::Rotate90(int, double, double) {}
void CGRcore::Mirror(int, double) {}
void CGRcore::GetBounds(GRpoint &, GRpoint &) {}

// Turns the bounding box first and refuses before anything has changed if it would leave the
// image. Box (10,20)-(30,60) has its centre at (20,40); a left turn sends the corners to (0,50)
// and (40,30), so the box becomes (0,30)-(40,50). Starting 5 pixels further left it would reach x
// = -5 and be refused.
BOOL CGRcore::RotateAboutCentre(int direction) {
  if (direction != GRrotateLeft && direction != GRrotateRight) return FALSE;
  GRpoint lo{0, 0}, hi{0, 0};
  GetBounds(lo, hi);
  double cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
  auto turn = [&](GRpoint p) {
    return direction == GRrotateLeft ? GRpoint{cx + (p.y - cy), cy - (p.x - cx)}
                                     : GRpoint{cx - (p.y - cy), cy + (p.x - cx)};
  };
  GRpoint a = turn(lo), b = turn(hi);
  // A turn swaps which corner is the smaller one in x or y, so the box is sorted again before the
  // check.
  GRpoint rlo{std::fmin(a.x, b.x), std::fmin(a.y, b.y)};
  GRpoint rhi{std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
  int w = 0, h = 0;
  GetImageSize(w, h);
  if (rhi.x > w || rhi.y > h || rlo.x < 0 || rlo.y < 0) return FALSE;
  // Has to precede the change, while the twins still cover the old position; AfterTurn brings them
  // to the new one.
  InvalidateTwins();
  Rotate90(direction, cx, cy);
  AfterTurn();
  return TRUE;
}

// No range check is needed, since a box mirrored about its own centre covers the same area. An
// unknown direction mirrors nothing, yet the events still go out and the result is TRUE.
BOOL CGRcore::MirrorAboutCentre(int direction) {
  GRpoint lo{0, 0}, hi{0, 0};
  GetBounds(lo, hi);
  InvalidateTwins();
  if (direction == GRmirrorTopBottom)
    Mirror(GRmirrorTopBottom, (lo.y + hi.y) / 2);
  else if (direction == GRmirrorLeftRight)
    Mirror(GRmirrorLeftRight, (lo.x + hi.x) / 2);
  AfterTurn();
  return TRUE;
}

void CGRcore::AfterTurn() {
  Notify(GReventMoved);
  Notify(GReventMoveEnded);
  TellOwner(GRchangeChanged);
  RedrawOtherTwins(nullptr);
}

// Takes over flags, brush and pen; id, keys, twins, observer and manager stay this shape's own. A
// shape with a manager accepts a source only if its bounds fit that manager's image.
BOOL CGRcore::CopyFrom(CGRcore *other) {
  if (!other) return FALSE;
  if (m_manager) {
    GRpoint lo{0, 0}, hi{0, 0};
    other->GetBounds(lo, hi);
    int w = 0, h = 0;
    GetImageSize(w, h);
    // The finite test is needed because comparisons with NaN are false and would let such bounds
    // through.
    if (!GRfinite(lo) || !GRfinite(hi) || lo.x < 0 || lo.y < 0 || hi.x > w || hi.y > h)
      return FALSE;
  }
  m_flags = other->m_flags;
  m_brush = other->m_brush;
  m_pen = other->m_pen;
  return TRUE;
}

int CGRcore::GetType() { return GRshapeNone; }

BOOL CGRcore::Attach(int32_t id, CGRmanager *manager, double, double, const GRviewKey &key,
                     const GRviewKeyList &keys) {
  m_id = id;
  m_manager = manager;
  // Forced, so that the keys are taken over whatever the flag and the observer say.
  SyncTwins(keys, TRUE);
  m_key = key;
  return TRUE;
}

BOOL CGRcore::GetLabelAnchor(GRpoint &) { return FALSE; }

BOOL CGRcore::IsAllImagesFree() { return IsAllImages() && !m_observer; }

BOOL CGRcore::GetRegion(CRgn &, BOOL &hasArea) {
  hasArea = FALSE;
  return FALSE;
}

BOOL CGRcore::RemoveTwin(CGRui *twin) {
  GRviewKey key;
  CGRui *found;
  if (!GRfindEntry(
          m_twins, [twin](const GRviewKey &, CGRui *t) { return t == twin; }, key, found))
    return FALSE;
  // The entry is cleared before the twin's destructor runs, and the key remains: the shape still
  // belongs to this image and GetOrCreateTwin can build a new twin.
  m_twins[key] = nullptr;
  delete twin;
  return TRUE;
}

void CGRcore::RemoveTwinForKey(const GRviewKey &key) {
  CGRui *twin = nullptr;
  if (m_twins.Lookup(key, twin) && twin) {
    m_twins[key] = nullptr;
    delete twin;
  }
}

CGRui *CGRcore::GetOrCreateTwin(CGRframe *frame) {
  CGRui *twin = nullptr;
  // A missing key means the shape is not shown in this image, so no twin is made. A key with a
  // null twin gets one now.
  if (!frame || !m_twins.Lookup(frame->m_key, twin)) return nullptr;
  if (twin) return twin;
  twin = CreateUI(frame);
  m_twins[frame->m_key] = twin;
  return twin;
}

// Makes the map's keys equal to the given list. With A and B in the map and B and C wanted, A goes
// together with its twin, B keeps its twin and C is entered with null. Without force, a shape that
// has an observer or is not shown in all images is left as it is and the result is 0.
int CGRcore::SyncTwins(const GRviewKeyList &keys, BOOL force) {
  if (!IsAllImagesFree() && !force) return 0;
  GRviewKey key;
  CGRui *twin;
  while (GRfindEntry(
      m_twins, [&keys](const GRviewKey &k, CGRui *) { return !GRlistHasKey(keys, k); }, key,
      twin)) {
    m_twins.RemoveKey(key);
    delete twin;
  }
  for (POSITION p = keys.GetHeadPosition(); p;) {
    const GRviewKey &key = keys.GetNext(p);
    CGRui *twin;
    if (!m_twins.Lookup(key, twin)) m_twins[key] = nullptr;
  }
  return Notify(GReventTwinsSynced);
}

void CGRcore::GetKeys(GRviewKeyList &keys) {
  keys.RemoveAll();
  POSITION p = m_twins.GetStartPosition();
  while (p) {
    GRviewKey key;
    CGRui *twin;
    m_twins.GetNextAssoc(p, key, twin);
    keys.AddTail(key);
  }
}

BOOL CGRcore::SetAllImages(BOOL all) {
  BOOL old = IsAllImages();
  setFlag(GRflagAllImages, all);
  return old;
}

BOOL CGRcore::SetColor(COLORREF color) {
  m_pen.lopnColor = color;
  m_brush.lbColor = color;
  Notify(GReventStyle);
  ApplyStyleToTwins(nullptr, TRUE);
  return TRUE;
}

void CGRcore::SetLineWidth(int) {}

void CGRcore::SetTextSize(int points) {
  if (m_observer) m_observer->TextSize(points);
}

void CGRcore::SetArrowStyle(int) {}
int CGRcore::SetPoint(int, GRpoint &) { return Notify(GReventGeometry); }
int CGRcore::MoveBy(GRpoint &) { return Notify(GReventMoved); }
int CGRcore::Scale(const GRpoint &, double, double) { return Notify(GReventGeometry); }
int CGRcore::ResizeByHandle(const GRpoint &, const GRpoint &, const GRpoint &) {
  return Notify(GReventGeometry);
}
BOOL CGRcore::AddPoint(const GRpoint &) { return FALSE; }
int CGRcore::GetPointCount() { return 0; }
void CGRcore::GetPoint(int, GRpoint &, int &, int &) {}

void CGRcore::GetImageSize(int &width, int &height) const {
  // Without a manager the image counts as 0 x 0, so a shape needs its manager before range checks
  // mean anything.
  width = m_manager ? m_manager->m_imageWidth : 0;
  height = m_manager ? m_manager->m_imageHeight : 0;
}

namespace {

// The twins of a shape, taken out of the map first so that a callback that
// changes the map cannot leave the walk on a freed entry.
template <class Step>
void eachTwin(GRtwinMap &twins, Step step) {
  CList<CGRui *, CGRui *> all;
  POSITION p = twins.GetStartPosition();
  while (p) {
    GRviewKey key;
    CGRui *twin;
    twins.GetNextAssoc(p, key, twin);
    if (twin) all.AddTail(twin);
  }
  for (POSITION q = all.GetHeadPosition(); q;) {
    CGRui *twin = all.GetNext(q);
    // Still this shape's?
    GRviewKey key;
    CGRui *found;
    // Compares pointers without following them, because an earlier step may have deleted this
    // twin.
    bool present = GRfindEntry(
        twins, [twin](const GRviewKey &, CGRui *t) { return t == twin; }, key, found);
    if (present) step(twin);
  }
}

}  // namespace

// A twin that has just moved itself passes itself as the exception; nullptr reaches all twins.
void CGRcore::RedrawOtherTwins(CGRui *except) {
  eachTwin(m_twins, [&](CGRui *twin) {
    if (twin != except) twin->SyncFromCore(TRUE);
  });
}

void CGRcore::ApplyStyleToTwins(CGRui *except, BOOL redraw) {
  eachTwin(m_twins, [&](CGRui *twin) {
    if (twin != except) ApplyStyleToUI(twin, redraw);
  });
}

void CGRcore::InvalidateTwins() {
  eachTwin(m_twins, [&](CGRui *twin) {
    if (twin->m_frame) twin->m_frame->InvalidateRect(twin->m_frame->AreaOf(twin));
  });
}

void CGRcore::DeleteTwins(BOOL removeKeys) {
  GRviewKey key;
  CGRui *twin;
  // Searches afresh after each deletion, since a twin's destructor may change the map. Cleared
  // entries no longer match, so the loop ends.
  while (GRfindEntry(
      m_twins, [](const GRviewKey &, CGRui *t) { return t != nullptr; }, key, twin)) {
    m_twins[key] = nullptr;
    delete twin;
  }
  if (removeKeys) m_twins.RemoveAll();
}

CGRui *CGRcore::FindTwinInFrame(CGRframe *frame) {
  CGRui *twin = nullptr;
  if (frame) m_twins.Lookup(frame->m_key, twin);
  return twin;
}

void CGRcore::RemoveFromManager() {
  if (m_manager) m_manager->RemoveShape(this);
}
