/*
 * Lets several shapes behave as one. The group's core owns the member cores and answers for
 * points, bounds, moves and scaling by asking or telling each of them; its twin in a frame holds
 * the member twins and draws and hit tests through them. While grouped, members are out of the
 * manager's shape list and their twins out of the frame's object list. Dissolving gives both back,
 * whereas destroying the core deletes the members. Member twins are released before the member
 * cores are handed over or deleted.
 */
#include "graphics/GRgroup.h"

#include <algorithm>

#include "graphics/GRframe.h"
#include "graphics/GRgeometry.h"
#include "graphics/GRmanager.h"
#include "platform/mfc/afxwin.h"

IMPLEMENT_DYNCREATE(CGRcoreGroup, CGRcore)
IMPLEMENT_DYNCREATE(CGRuiGroup, CGRui)

namespace {

const COLORREF kNewGroupColor = RGB(255, 255, 255);

// GetNext advances the position before step runs, so step may remove the element it was given. The
// cast is unchecked: the list must hold nothing but T.
template <class T, class Step>
void eachIn(CObList &list, Step step) {
  for (POSITION p = list.GetHeadPosition(); p;) step(static_cast<T *>(list.GetNext(p)));
}

}  // namespace

// --- CGRcoreGroup ------------------------------------------------------------------

template <class Step>
void CGRcoreGroup::eachMember(Step step) {
  eachIn<CGRcore>(m_members, step);
}

CGRcoreGroup::CGRcoreGroup() : CGRcore(kNewGroupColor) {}

// Members still held die with the group; to keep them, Dissolve has to run first while a manager
// is set.
CGRcoreGroup::~CGRcoreGroup() { DeleteMembers(); }

CGRcore *CGRcoreGroup::GetMember(int index) const {
  POSITION p = index >= 0 ? m_members.FindIndex(index) : nullptr;
  return p ? static_cast<CGRcore *>(m_members.GetAt(p)) : nullptr;
}

// The new twin has no members yet; GetOrCreateTwin fills it.
CGRui *CGRcoreGroup::CreateUI(CGRframe *frame) {
  CGRuiGroup *twin = new CGRuiGroup;
  if (!twin->Init(this, frame)) {
    delete twin;
    return nullptr;
  }
  return twin;
}

// CGRuiGroup::SetStyle ignores the pen passed here and lets each member core apply its own style
// again.
BOOL CGRcoreGroup::ApplyStyleToUI(CGRui *twin, BOOL redraw) {
  return twin->SetStyle(&m_pen, nullptr, redraw);
}

// All members turn about the same centre, so their arrangement to each other is kept.
void CGRcoreGroup::Rotate90(int direction, double cx, double cy) {
  eachMember([&](CGRcore *m) { m->Rotate90(direction, cx, cy); });
}

void CGRcoreGroup::Mirror(int direction, double axis) {
  eachMember([&](CGRcore *m) { m->Mirror(direction, axis); });
}

void CGRcoreGroup::GetBounds(GRpoint &min, GRpoint &max) {
  // The outputs are written only once a member has supplied usable bounds; with an empty group the
  // caller's values stay.
  bool any = false;
  GRpoint lo{0, 0}, hi{0, 0};
  eachMember([&](CGRcore *m) {
    // A member that leaves its outputs has no bounds to add.
    GRpoint a{1, 1}, b{0, 0};
    m->GetBounds(a, b);
    if (!GRfinite(a) || !GRfinite(b) || a.x > b.x || a.y > b.y) return;
    if (!any) {
      lo = a;
      hi = b;
      any = true;
      return;
    }
    lo = {std::min(lo.x, a.x), std::min(lo.y, a.y)};
    hi = {std::max(hi.x, b.x), std::max(hi.y, b.y)};
  });
  if (!any) return;
  min = lo;
  max = hi;
}

BOOL CGRcoreGroup::CopyFrom(CGRcore *other) {
  BOOL copied = CGRcore::CopyFrom(other);
  CGRcoreGroup *from = DYNAMIC_DOWNCAST(CGRcoreGroup, other);
  if (!copied || !m_manager || !from || from == this) return copied;
  CObList copies;
  // The copies are matched to the source members by position, so this relies on CloneShapes giving
  // one copy per member in the same order.
  m_manager->CloneShapes(from->m_members, copies);
  int index = 0;
  while (!copies.IsEmpty()) {
    CGRcore *copy = static_cast<CGRcore *>(copies.RemoveHead());
    CGRcore *source = from->GetMember(index++);
    // Has to precede the nested copy, because CopyFrom on a group without a manager returns before
    // it copies members.
    if (!copy->m_manager) copy->m_manager = m_manager;
    // A group copied without a manager got no members: copy it again now.
    if (copy->GetType() == GRshapeGroup && copy->m_manager == m_manager && source)
      copy->CopyFrom(source);
    // Nobody else owns a copy that the group refuses, so it is deleted here.
    if (!AddMember(copy, TRUE)) delete copy;
  }
  return copied;
}

BOOL CGRcoreGroup::GetLabelAnchor(GRpoint &anchor) {
  int orientation = m_manager ? m_manager->GetActiveOrientation() : 0;
  BOOL all = TRUE;
  bool any = false;
  eachMember([&](CGRcore *m) {
    GRpoint p{0, 0};
    if (!m->GetLabelAnchor(p)) {
      all = FALSE;
      return;
    }
    // The caller's anchor value is not compared, as the first member's point replaces it outright.
    // In orientation 0, (10,20) scores 30 and (40,5) scores 45, so the second wins. The anchor may
    // be written even when another member has none and the result is FALSE.
    if (!any || GRanchorScore(orientation, p) > GRanchorScore(orientation, anchor)) anchor = p;
    any = true;
  });
  return all && any;
}

BOOL CGRcoreGroup::IsAllImagesFree() {
  if (!CGRcore::IsAllImagesFree()) return FALSE;
  BOOL free = TRUE;
  eachMember([&](CGRcore *m) {
    if (!m->IsAllImagesFree()) free = FALSE;
  });
  return free;
}

BOOL CGRcoreGroup::GetRegion(CRgn &region, BOOL &hasArea) {
  region.DeleteObject();
  // CombineRgn needs an existing region as its target, so the union starts from an empty one.
  region.CreateRectRgn(0, 0, 0, 0);
  hasArea = FALSE;
  BOOL last = FALSE;
  eachMember([&](CGRcore *m) {
    CRgn own;
    BOOL area = FALSE;
    last = m->GetRegion(own, area);
    if (own.GetSafeHandle()) region.CombineRgn(&region, &own, RGN_OR);
    if (area) hasArea = TRUE;
  });
  // Without any area, the answer of the last member stands, or FALSE for an empty group.
  return hasArea ? TRUE : last;
}

CGRui *CGRcoreGroup::GetOrCreateTwin(CGRframe *frame) {
  CGRui *twin = nullptr;
  // The key must already be in the map: a null entry means a view whose twin is still to be made,
  // a missing one a view the group does not belong to.
  if (!frame || !m_twins.Lookup(frame->m_key, twin)) return nullptr;
  if (twin) return twin;
  CGRuiGroup *group = static_cast<CGRuiGroup *>(CreateUI(frame));
  if (!group) return nullptr;
  // Bounds and region once for all members (each rebuild unites them all).
  eachMember([&](CGRcore *m) {
    if (CGRui *own = m->GetOrCreateTwin(frame)) {
      // From here on the group twin draws and hit tests this twin; ReleaseMembers puts it back
      // into the frame.
      frame->RemoveObject(own);
      group->m_members.AddTail(own);
    }
  });
  group->UpdateBounds();
  m_twins[frame->m_key] = group;
  return group;
}

int CGRcoreGroup::SyncTwins(const GRviewKeyList &keys, BOOL force) {
  if (!IsAllImagesFree() && !force) return 0;
  // The group's twins go first: their deaths hand the member twins back.
  int result = CGRcore::SyncTwins(keys, force);
  eachMember([&](CGRcore *m) { m->SyncTwins(keys, force); });
  return result;
}

void CGRcoreGroup::GetKeys(GRviewKeyList &keys) {
  // An empty group can only report its own keys. Otherwise the members' keys are added to the list
  // without duplicates: {A, B} and {B, C} give A, B, C.
  if (m_members.IsEmpty()) {
    CGRcore::GetKeys(keys);
    return;
  }
  eachMember([&](CGRcore *m) {
    GRviewKeyList own;
    m->GetKeys(own);
    for (POSITION p = own.GetHeadPosition(); p;) {
      const GRviewKey &key = own.GetNext(p);
      if (!GRlistHasKey(keys, key)) keys.AddTail(key);
    }
  });
}

// Members follow the group's flag, which CanHold also demands of a newcomer.
BOOL CGRcoreGroup::SetAllImages(BOOL all) {
  eachMember([&](CGRcore *m) { m->SetAllImages(all); });
  return CGRcore::SetAllImages(all);
}

BOOL CGRcoreGroup::SetColor(COLORREF color) {
  eachMember([&](CGRcore *m) { m->SetColor(color); });
  return CGRcore::SetColor(color);
}

// Runs in two passes so that the group moves as a rigid whole. The first measures how far any
// point of any member would leave the image, the second moves all by the corrected delta. With
// width 100, one member at x = 80, another at 95 and delta 10, the correction is 5 and both move
// by 5.
int CGRcoreGroup::MoveBy(GRpoint &delta) {
  if (!GRfinite(delta)) return 0;
  int w = 0, h = 0;
  GetImageSize(w, h);
  // Per axis the overshoot that pulls every member point back inside.
  auto correct = [](double v, int high, double &correction) {
    if (v > high)
      correction = std::max(correction, v - high);
    else if (v < 0 && v < correction)
      correction = v;
  };
  GRpoint correction{0, 0};
  eachMember([&](CGRcore *m) {
    for (int i = 0, n = m->GetPointCount(); i < n; ++i) {
      GRpoint p{0, 0};
      int pw = 0, ph = 0;
      m->GetPoint(i, p, pw, ph);
      correct(p.x + delta.x, w, correction.x);
      correct(p.y + delta.y, h, correction.y);
    }
  });
  delta.x -= correction.x;
  delta.y -= correction.y;
  eachMember([&](CGRcore *m) {
    // A member may rewrite the delta it is given, as GRmoveArray does, so each gets its own copy.
    GRpoint d = delta;
    m->MoveBy(d);
  });
  return Notify(GReventMoved);
}

int CGRcoreGroup::Scale(const GRpoint &origin, double fx, double fy) {
  // The members clamp for themselves; the group adds one notification of its own after all have
  // changed.
  eachMember([&](CGRcore *m) { m->Scale(origin, fx, fy); });
  return Notify(GReventGeometry);
}

// Turns the handle's movement into scale factors about the anchor: anchor 10, old 30 and now 50
// give 2. An axis that would divide by zero or collapse gets 0, and when both do, nothing changes
// and no event is sent.
int CGRcoreGroup::ResizeByHandle(const GRpoint &anchor, const GRpoint &old, const GRpoint &now) {
  if (!GRfinite(anchor) || !GRfinite(old) || !GRfinite(now)) return 0;
  // 0 leaves the axis as it is.
  auto factor = [](double a, double o, double n) {
    return a == o || a == n ? 0.0 : (n - a) / (o - a);
  };
  double fx = factor(anchor.x, old.x, now.x), fy = factor(anchor.y, old.y, now.y);
  if (fx == 0 && fy == 0) return 0;
  return Scale(anchor, fx, fy);
}

int CGRcoreGroup::GetPointCount() {
  int n = 0;
  eachMember([&](CGRcore *m) { n += m->GetPointCount(); });
  return n;
}

// The index runs through the points of all members in list order. With members of 2 and 3 points,
// index 3 is point 1 of the second. An index past the end leaves the outputs alone.
void CGRcoreGroup::GetPoint(int index, GRpoint &point, int &width, int &height) {
  if (index < 0) return;
  for (POSITION p = m_members.GetHeadPosition(); p;) {
    CGRcore *m = static_cast<CGRcore *>(m_members.GetNext(p));
    int n = m->GetPointCount();
    if (index < n) {
      m->GetPoint(index, point, width, height);
      return;
    }
    index -= n;
  }
}

BOOL CGRcoreGroup::InitFromFirst(int32_t id, CGRmanager *manager, CGRcore *first) {
  // A shape that already has an observer cannot be grouped; AddMember applies the same rule
  // through CanHold.
  if (!first || first == this || first->m_observer) return FALSE;
  SetProgrammatic(FALSE);
  GRviewKeyList keys;
  first->GetKeys(keys);
  Attach(id, manager, 0.0, 0.0, first->m_key, keys);
  m_pen.lopnColor = first->m_pen.lopnColor;
  m_brush.lbColor = first->m_pen.lopnColor;
  // Must come before AddMember, since CanHold refuses a shape whose flag differs from the group's.
  // The base version is enough while there are no members.
  CGRcore::SetAllImages(first->IsAllImages());
  return AddMember(first, FALSE);
}

BOOL CGRcoreGroup::CanHold(CGRcore *shape) {
  if (!shape || shape == this || shape->m_observer || m_members.Find(shape)) return FALSE;
  // The negations reduce each BOOL to true or false, so two different non-zero values count as
  // equal.
  if (!shape->IsAllImages() != !IsAllImages()) return FALSE;
  GRviewKeyList theirs;
  shape->GetKeys(theirs);
  if (m_twins.IsEmpty() || theirs.IsEmpty()) return TRUE;
  for (POSITION p = theirs.GetHeadPosition(); p;) {
    CGRui *twin;
    // Only the presence of the key counts, so a view whose twin is still null is accepted. One key
    // unknown to the group rules the shape out.
    if (!m_twins.Lookup(theirs.GetNext(p), twin)) return FALSE;
  }
  return TRUE;
}

BOOL CGRcoreGroup::AddMember(CGRcore *shape, BOOL redraw) {
  // A refused shape stays with the caller, who remains its owner.
  if (!CanHold(shape)) return FALSE;
  m_members.AddTail(shape);
  // Ownership passes to the group here; the shape must not stay in the manager's list as well.
  if (m_manager) m_manager->RemoveFromShapeList(shape);
  if (redraw && !m_twins.IsEmpty()) RedrawOtherTwins(nullptr);
  shape->SetAllImages(IsAllImages());
  return TRUE;
}

// Collects the group twins first and releases them afterwards, so that the map walk is over before
// any call reaches a frame. The group twins themselves stay in the map, only without members.
void CGRcoreGroup::ReleaseMemberTwins() {
  CList<CGRuiGroup *, CGRuiGroup *> twins;
  POSITION p = m_twins.GetStartPosition();
  while (p) {
    GRviewKey key;
    CGRui *twin;
    m_twins.GetNextAssoc(p, key, twin);
    if (CGRuiGroup *group = DYNAMIC_DOWNCAST(CGRuiGroup, twin)) twins.AddTail(group);
  }
  for (POSITION q = twins.GetHeadPosition(); q;) twins.GetNext(q)->ReleaseMembers();
}

void CGRcoreGroup::Dissolve() {
  if (GRshapeObserver *observer = m_observer) {
    // Cleared before the call, so the observer is told once even if ShapeGone leads back here.
    m_observer = nullptr;
    observer->ShapeGone(this);
  }
  ReleaseMemberTwins();
  // Without a manager there is nobody to take the members, so the group keeps them and its
  // destructor deletes them.
  if (!m_manager) return;
  while (!m_members.IsEmpty())
    m_manager->AppendShape(static_cast<CGRcore *>(m_members.RemoveTail()));
}

void CGRcoreGroup::DeleteMembers() {
  // Comes first so that no group twin is left pointing at twins of deleted members.
  ReleaseMemberTwins();
  while (!m_members.IsEmpty()) delete m_members.RemoveTail();
}

// --- CGRuiGroup ----------------------------------------------------------------------

CGRuiGroup::~CGRuiGroup() { ReleaseMembers(); }

// The dotted pen belongs to the group twin alone; members keep their own pens.
BOOL CGRuiGroup::Init(CGRcore *core, CGRframe *frame) {
  LOGPEN pen;
  pen.lopnStyle = PS_DOT;
  pen.lopnWidth = {1, 1};
  pen.lopnColor = GRtrackerColor();
  return Attach(core, frame, &pen, nullptr);
}

void CGRuiGroup::AddMember(CGRui *twin) {
  m_members.AddTail(twin);
  UpdateBounds();
}

void CGRuiGroup::ReleaseMembers() {
  while (!m_members.IsEmpty()) {
    CGRui *twin = static_cast<CGRui *>(m_members.RemoveTail());
    // Without a frame the twin is only dropped from the list. The list ends up empty either way,
    // so a second call, such as the one from the destructor, does nothing.
    if (!m_frame) continue;
    // Avoids a second entry for a twin the frame already lists.
    if (!m_frame->m_objects.Find(twin)) m_frame->AppendObject(twin);
    m_frame->InvalidateObject(twin);
  }
}

BOOL CGRuiGroup::Draw(CDC *dc) {
  eachIn<CGRui>(m_members, [&](CGRui *t) { t->Draw(dc); });
  return TRUE;
}

int CGRuiGroup::HitTest(int x, int y, int *inside) {
  if (!m_region.GetSafeHandle()) {
    if (inside) *inside = 0;
    return 0;
  }
  // The region is the union of the members' own regions, so a click in the gap between two members
  // misses the group.
  return GRuserHit(*this, GRregionHas(m_region, x, y), inside);
}

BOOL CGRuiGroup::IntersectsRect(const RECT &r) {
  if (!m_region.GetSafeHandle()) return CGRui::IntersectsRect(r);
  if (m_region.RectInRegion(&r)) return TRUE;
  // Pens reach past the members' regions.
  BOOL meets = FALSE;
  eachIn<CGRui>(m_members, [&](CGRui *t) {
    if (!meets) meets = t->IntersectsRect(r);
  });
  return meets;
}

void CGRuiGroup::SyncFromCore(BOOL redraw) {
  // Members go first, because UpdateBounds reads the rectangles they have just recomputed.
  eachIn<CGRui>(m_members, [&](CGRui *t) { t->SyncFromCore(redraw); });
  UpdateBounds();
  if (redraw && m_frame) m_frame->InvalidateObject(this);
}

BOOL CGRuiGroup::FixDegenerate() {
  BOOL any = FALSE;
  eachIn<CGRui>(m_members, [&](CGRui *t) {
    // Carries on after the first fix, so every degenerate member is corrected in one call.
    if (t->FixDegenerate()) any = TRUE;
  });
  return any;
}

BOOL CGRuiGroup::SetStyle(const LOGPEN *, const LOGBRUSH *, BOOL redraw) {
  BOOL all = TRUE;
  eachIn<CGRui>(m_members, [&](CGRui *t) {
    // Sends each member back to its own core for its style; the pen and brush arguments are
    // unused. One member that fails makes the result FALSE, but the rest are still styled.
    if (t->m_core && !t->m_core->ApplyStyleToUI(t, redraw)) all = FALSE;
  });
  if (redraw && m_frame) m_frame->InvalidateObject(this);
  return all;
}

int CGRuiGroup::Detach() {
  while (!m_members.IsEmpty()) static_cast<CGRui *>(m_members.RemoveHead())->Detach();
  return CGRui::Detach();
}

RECT &CGRuiGroup::GetBoundsWithPen(RECT &out) {
  // Has to fill out first, since the union below starts from its values.
  CGRui::GetBoundsWithPen(out);
  eachIn<CGRui>(m_members, [&](CGRui *t) {
    RECT r;
    t->GetBoundsWithPen(r);
    out = {std::min(out.left, r.left), std::min(out.top, r.top), std::max(out.right, r.right),
           std::max(out.bottom, r.bottom)};
  });
  return out;
}

BOOL CGRuiGroup::UpdateBounds() {
  bool any = false;
  CRect box;
  eachIn<CGRui>(m_members, [&](CGRui *t) {
    RECT r;
    CRect own(t->GetRect(r));
    // A member's rectangle may have its sides swapped, which would spoil the minimum and maximum
    // below.
    own.NormalizeRect();
    if (!any) {
      box = own;
      any = true;
      return;
    }
    box.SetRect(std::min(box.left, own.left), std::min(box.top, own.top),
                std::max(box.right, own.right), std::max(box.bottom, own.bottom));
  });
  // Runs before the early return, so a group that has lost its members also loses its old hit
  // region, while the tracker keeps its last rectangle.
  BuildRegion();
  if (!any) return TRUE;
  if (m_frame) {
    // Strictly inside the tile, so that every handle can be reached.
    const CRect &tile = m_frame->m_tile;
    if (box.top <= tile.top) {
      box.top = tile.top + 1;
      if (box.bottom <= box.top) box.bottom = box.top + 1;
    }
    if (box.bottom >= tile.bottom) {
      box.bottom = tile.bottom - 1;
      if (box.top >= box.bottom) box.top = box.bottom - 1;
    }
    // For a tile from 0 to 100, a box from -20 to 40 becomes 1 to 40, and one from -20 to -5
    // becomes 1 to 2, so a width of at least 1 remains. Only the tracker's rectangle is pulled in;
    // the region stays as built.
    if (box.left <= tile.left) {
      box.left = tile.left + 1;
      if (box.right <= box.left) box.right = box.left + 1;
    }
    if (box.right >= tile.right) {
      box.right = tile.right - 1;
      if (box.left >= box.right) box.left = box.right - 1;
    }
  }
  m_tracker.m_rect = box;
  return TRUE;
}

BOOL CGRuiGroup::BuildRegion() {
  m_region.DeleteObject();
  // Leaves a valid, empty region even without members, so HitTest and IntersectsRect work from it
  // rather than taking their branch for a missing one.
  m_region.CreateRectRgn(0, 0, 0, 0);
  eachIn<CGRui>(m_members, [&](CGRui *t) {
    CRgn own;
    if (t->GetRegion(own) && own.GetSafeHandle()) m_region.CombineRgn(&m_region, &own, RGN_OR);
  });
  return TRUE;
}
