/*
 * Keeps a window's shapes and the frames that show them, and turns tool choices and mouse events
 * into work on both. Shapes are in an ordered list, frames in a map by view key; a shape appears
 * in a frame through a twin, so a new shape is offered to the frames and a new frame to the
 * shapes. Mouse events pass through route, which picks the frame under the point or, during a
 * capture, the active one. Selection queries read the active frame, and forgetActive clears its
 * selection before dropping it. The manager deletes its shapes and frames and releases a pending
 * observer.
 */
#include "graphics/GRmanager.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "graphics/GRcaption.h"
#include "graphics/GRdoubleLine.h"
#include "graphics/GRgroup.h"
#include "graphics/GRline.h"
#include "graphics/GRpointShape.h"
#include "graphics/GRpoly.h"
#include "graphics/GRrect.h"
#include "graphics/GRtext.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/user/winuser.h"

IMPLEMENT_DYNCREATE(CGRmanager, CObject)

namespace {

const UINT kFrameBuckets = 17;

// Walks the list from its head at each call and gives null past the end, which stops the callers'
// loops. An index stays usable when a callee changes the list, whereas a stored POSITION could
// refer to a removed node.
template <class T>
T *entryAt(CObList &list, int i) {
  POSITION p = list.FindIndex(i);
  return p ? static_cast<T *>(list.GetAt(p)) : nullptr;
}

}  // namespace

CGRmanager::CGRmanager() {
  m_frames.InitHashTable(kFrameBuckets);
  GRreloadTables();
}

// The order counts: the selection is cleared while its frame exists, and ReleaseMouse needs
// m_owner, which is cleared last.
CGRmanager::~CGRmanager() {
  releaseObserver();
  forgetActive();
  ReleaseMouse();
  deleteFrames([](const GRviewKey &) { return true; });
  RemoveAllShapes(nullptr);
  m_owner = nullptr;
}

int CGRmanager::Release() {
  int left = --m_refs;
  // After a result of 0 the object is gone and the caller must not touch it.
  if (left == 0) delete this;
  return left;
}

int CGRmanager::SetOwner(CWnd *owner, int imageWidth, int imageHeight) {
  // Keeps the window handle, not the CWnd, which may be a temporary wrapper. LiveOwner can then
  // test whether the window still exists.
  m_owner = owner ? owner->m_hWnd : nullptr;
  m_imageWidth = std::max(0, imageWidth);
  m_imageHeight = std::max(0, imageHeight);
  return 1;
}

HWND CGRmanager::LiveOwner() const { return m_owner && IsWindow(m_owner) ? m_owner : nullptr; }

void CGRmanager::InvalidateWindow(const RECT *r, BOOL erase) {
  if (HWND owner = LiveOwner()) ::InvalidateRect(owner, r, erase);
}

// --- tools ---------------------------------------------------------------------

void CGRmanager::releaseObserver() {
  GRshapeObserver *observer = m_observer;
  // Emptied before Release, so code that Release sets off finds no pending observer.
  m_observer = nullptr;
  if (observer) observer->Release();
}

// Choosing the current tool again with toggle switches it off; other choices also enable the
// mouse. Either way a pending observer is released.
void CGRmanager::SelectTool(int code, BOOL toggle) {
  if (code == m_tool && toggle) {
    m_tool = GRshapeNone;
  } else {
    GRsetMouseDisabled(FALSE);
    m_tool = code;
  }
  releaseObserver();
}

void CGRmanager::SelectMeasureTool(int code, GRshapeObserver *observer, BOOL allImages) {
  m_flags =
      allImages ? (m_flags | GRmanagerObserverAllImages) : (m_flags & ~GRmanagerObserverAllImages);
  GRsetMouseDisabled(FALSE);
  m_tool = code;
  // An observer that is already held must not be released, as it is stored again right below. No
  // reference is added: the manager takes over the caller's.
  if (observer != m_observer) releaseObserver();
  m_observer = observer;
}

int CGRmanager::GetPendingMeasureKind() { return m_observer ? m_observer->MeasureKind() : 0; }

// With deleteIt FALSE the observer is only forgotten, neither released nor deleted, so it stays
// the caller's concern.
void CGRmanager::DropPendingMeasure(BOOL deleteIt) {
  GRshapeObserver *observer = m_observer;
  m_observer = nullptr;
  if (deleteIt) delete observer;
  m_tool = GRshapeNone;
}

// --- shapes --------------------------------------------------------------------

CGRcore *CGRmanager::NewShape(int code) {
  const GRdrawingSettings &s = GRsettings();
  switch (code) {
    case GRshapeLine:
      return new CGRcoreLine(s.color, s.CurrentLineWidth());
    case GRshapeArrow:
      return new CGRcoreArrow(s.color, s.CurrentLineWidth(), s.arrowStyle);
    case GRshapePoint:
      return new CGRcorePoint(s.color, s.CurrentLineWidth());
    case GRshapeDoubleLine:
      return new CGRcoreDoubleLine(s.color, s.CurrentLineWidth());
    case GRshapeParallelLines:
      return new CGRcoreParallelLines(s.color, s.CurrentLineWidth());
    case GRshapeRect:
      return new CGRcoreRect(s.color, s.CurrentLineWidth());
    case GRshapeEllipse:
      return new CGRcoreEllipse(s.color, s.CurrentLineWidth());
    case GRshapePolygon:
    case GRshapePolyline:
      return new CGRcorePoly(s.color, code == GRshapePolyline, s.CurrentLineWidth());
    case GRshapeAngle:
      return new CGRcoreAngle(s.color, s.CurrentLineWidth());
    case GRshapeFreeHand:
    case GRshapeFreeHandLine:
      return new CGRcoreFreeHand(s.color, code == GRshapeFreeHandLine, s.CurrentLineWidth());
    case GRshapeGroup:
      return new CGRcoreGroup;
    case GRshapeText:
      return new CGRcoreText(s.color, s.CurrentTextSize());
    case GRshapeCaptionText:
      return new CGRcoreCaptionText(s.color, s.CurrentTextSize());
    default:
      return nullptr;
  }
}

CGRcore *CGRmanager::CreateShape(int code, const GRviewKeyList &keys, BOOL allImages, BOOL byUser,
                                 double x, double y) {
  // GetHead below needs a non-empty list, and NaN or infinite coordinates are refused before a
  // shape exists.
  if (keys.IsEmpty() || !std::isfinite(x) || !std::isfinite(y)) return nullptr;
  CGRcore *shape = NewShape(code);
  if (!shape) return nullptr;
  if (!shape->Attach(GRnextShapeId(), this, x, y, keys.GetHead(), keys)) {
    delete shape;
    return nullptr;
  }
  shape->SetProgrammatic(!byUser);
  shape->SetAllImages(allImages);
  m_shapes.AddTail(shape);
  AddShapeToOtherFrames(shape, nullptr);
  return shape;
}

CGRui *CGRmanager::CreateShapeAtMouse(CGRframe *frame, int x, int y) {
  if (!frame) return nullptr;
  double ix = 0, iy = 0;
  frame->ViewToImage(x, y, m_imageWidth, m_imageHeight, ix, iy);
  CGRcore *shape = NewShape(m_tool);
  if (!shape) return nullptr;
  BOOL forAll = GRgetCreateForAllImages();
  bool observerAll = (m_flags & GRmanagerObserverAllImages) != 0;
  GRviewKeyList own;
  own.AddTail(frame->m_key);
  // A pending observer's own flag overrides the general setting: with an observer and no flag the
  // shape gets this frame's key alone, even if forAll is on. Without an observer forAll decides.
  const GRviewKeyList &keys = (m_observer && observerAll) || (forAll && !m_observer) ? m_keys : own;
  if (keys.IsEmpty() || !shape->Attach(GRnextShapeId(), this, ix, iy, frame->m_key, keys)) {
    delete shape;
    return nullptr;
  }
  if (!forAll || (m_observer && !observerAll)) shape->SetAllImages(FALSE);
  m_shapes.AddTail(shape);
  if (GRgetDropToolAfterShape()) m_tool = GRshapeNone;
  // This frame's twin is handed to the caller; the other frames get theirs only if it could be
  // made.
  CGRui *twin = shape->GetOrCreateTwin(frame);
  if (twin) AddShapeToOtherFrames(shape, frame);
  if (GRshapeObserver *observer = m_observer) {
    // An observer serves one shape. The field is emptied first, so the manager will not release
    // what the shape now holds.
    m_observer = nullptr;
    observer->Attach(shape);
    shape->SetObserver(observer);
    m_tool = GRshapeNone;
  }
  return twin;
}

// A shape outside the list, such as a group member, is left alone. Unlisting comes before
// TellOwner, so a listener no longer finds the shape in the list, and TellOwner comes before
// delete, while the object still exists.
void CGRmanager::RemoveShape(CGRcore *shape) {
  POSITION p = shape ? m_shapes.Find(shape) : nullptr;
  if (!p) return;
  m_shapes.RemoveAt(p);
  shape->TellOwner(GRchangeDeleted);
  delete shape;
}

void CGRmanager::RemoveAllShapes(CWnd *toInvalidate) {
  // A shape's death may remove others: take one at a time from the end.
  while (!m_shapes.IsEmpty()) {
    CGRcore *shape = static_cast<CGRcore *>(m_shapes.RemoveTail());
    shape->TellOwner(GRchangeDeleted);
    delete shape;
  }
  if (toInvalidate && IsWindow(toInvalidate->m_hWnd))
    ::InvalidateRect(toInvalidate->m_hWnd, nullptr, FALSE);
}

// Only unlists the shape and deletes nothing, so the caller is responsible for it until
// AppendShape takes it back.
void CGRmanager::RemoveFromShapeList(CGRcore *shape) {
  if (POSITION p = m_shapes.Find(shape)) m_shapes.RemoveAt(p);
}

void CGRmanager::AppendShape(CGRcore *shape) { m_shapes.AddTail(shape); }

// Without shapes the caller's list stays as it was. Otherwise it receives pointers only; the
// shapes still belong to the manager.
BOOL CGRmanager::GetShapes(CObList &list) {
  if (m_shapes.IsEmpty()) return FALSE;
  list.RemoveAll();
  list.AddTail(&m_shapes);
  return TRUE;
}

void CGRmanager::NotifyAllShapes(int code) {
  for (int i = 0; CGRcore *shape = entryAt<CGRcore>(m_shapes, i); ++i) shape->Notify(code);
}

int CGRmanager::CountShapesWithMeasureKind(int kind) {
  int n = 0;
  for (POSITION p = m_shapes.GetHeadPosition(); p;) {
    CGRcore *shape = static_cast<CGRcore *>(m_shapes.GetNext(p));
    if (shape->m_observer && shape->m_observer->MeasureKind() == kind) ++n;
  }
  return n;
}

// --- frames --------------------------------------------------------------------

void CGRmanager::SetViewKeys(const GRviewKeyList &keys) {
  // With the same list on both sides, RemoveAll would empty the source before it is copied.
  if (&keys == &m_keys) return;
  m_keys.RemoveAll();
  m_keys.AddTail(&keys);
}

void CGRmanager::SetViewKeysAndSync(const GRviewKeyList &keys) {
  SetViewKeys(keys);
  for (int i = 0; CGRcore *shape = entryAt<CGRcore>(m_shapes, i); ++i)
    if (shape->IsAllImagesFree()) {
      shape->SyncTwins(m_keys, FALSE);
      // Frames that already exist show the shape at once.
      AddShapeToOtherFrames(shape, nullptr);
    }
}

// The search restarts after each deletion, because the map has changed by then. m_active is
// cleared with its frame so that it does not dangle.
void CGRmanager::deleteFrames(const std::function<bool(const GRviewKey &)> &which) {
  // Each frame leaves the map before it dies (its twins' deaths may reach
  // the manager).
  GRviewKey key;
  CGRframe *frame;
  while (GRfindEntry(
      m_frames, [&which](const GRviewKey &k, CGRframe *) { return which(k); }, key, frame)) {
    if (frame == m_active) m_active = nullptr;
    m_frames.RemoveKey(key);
    delete frame;
  }
}

void CGRmanager::forgetActive() {
  if (m_active) m_active->ClearSelection();
  m_active = nullptr;
}

BOOL CGRmanager::UpdateFrames(const GRplacementMap &placements) {
  // Cancelling acts on the active frame, so it must come before forgetActive. Both precede the
  // deletions and new geometry, so no drag carries on with old coordinates.
  CancelOperation(nullptr);
  forgetActive();
  ReleaseMouse();
  deleteFrames([&placements](const GRviewKey &key) {
    GRframeGeometry g;
    return !placements.Lookup(key, g);
  });
  BOOL result = TRUE;
  BOOL turned = FALSE;
  POSITION p = placements.GetStartPosition();
  while (p) {
    GRviewKey key;
    GRframeGeometry g;
    placements.GetNextAssoc(p, key, g);
    CGRframe *frame = nullptr;
    if (m_frames.Lookup(key, frame) && frame) {
      int orientation = key.GetOrientation();
      if (orientation != frame->m_orientation) turned = TRUE;
      // Keys that match in the map can still differ in orientation, so a reused frame takes the
      // new key as well as the new geometry.
      frame->m_key = key;
      frame->SetGeometry(g.tile, g.image, orientation);
    } else if (!CreateFrame(key, g.tile, g.image)) {
      result = FALSE;
    }
  }
  RefreshAllShapes(turned);
  return result;
}

void CGRmanager::RefreshAllShapes(BOOL orientationChanged) {
  for (int i = 0; CGRcore *shape = entryAt<CGRcore>(m_shapes, i); ++i) {
    if (orientationChanged) shape->Notify(GReventGeometry);
    shape->RedrawOtherTwins(nullptr);
  }
}

BOOL CGRmanager::CreateFrame(const GRviewKey &key, const RECT &tile, const RECT &image) {
  CGRframe *frame = new CGRframe;
  // The new frame is initialised before the old one is touched, so a failure leaves the old frame
  // in place.
  if (!frame->Init(this, tile, image, key)) {
    delete frame;
    return FALSE;
  }
  CGRframe *old = nullptr;
  if (m_frames.Lookup(key, old) && old) {
    if (m_active == old) forgetActive();
    m_frames.RemoveKey(key);
    delete old;
  }
  m_frames[key] = frame;
  AddAllShapesToFrame(frame);
  return TRUE;
}

namespace {

// Adds a shape's twin at the bottom of a frame, unselected, once.
bool addTwinTo(CGRcore *shape, CGRframe *frame) {
  CGRui *twin = shape->GetOrCreateTwin(frame);
  if (!twin) return false;
  // The twin may be listed already, and a second entry would make the frame handle it twice.
  if (!frame->m_objects.Find(twin)) frame->AppendObject(twin);
  return true;
}

}  // namespace

BOOL CGRmanager::AddAllShapesToFrame(CGRframe *frame) {
  BOOL added = FALSE;
  for (int i = 0; CGRcore *shape = entryAt<CGRcore>(m_shapes, i); ++i)
    if (addTwinTo(shape, frame)) added = TRUE;
  return added;
}

// With except null every frame takes part. TRUE means that at least one frame has a twin of the
// shape, new or not.
BOOL CGRmanager::AddShapeToOtherFrames(CGRcore *shape, CGRframe *except) {
  BOOL added = FALSE;
  POSITION p = m_frames.GetStartPosition();
  while (p) {
    GRviewKey key;
    CGRframe *frame;
    m_frames.GetNextAssoc(p, key, frame);
    if (frame != except && addTwinTo(shape, frame)) added = TRUE;
  }
  return added;
}

void CGRmanager::SetLabelKeepClear(const std::vector<RECT> &areas) {
  POSITION p = m_frames.GetStartPosition();
  while (p) {
    GRviewKey key;
    CGRframe *frame;
    m_frames.GetNextAssoc(p, key, frame);
    std::vector<CRect> own;
    for (const RECT &a : areas) {
      CRect meet;
      // The intersection serves only as a test and the whole area is passed on: in a tile from 0
      // to 100, an area from 90 to 150 keeps its full width. Frames that meet no area are still
      // called, with an empty list.
      if (meet.IntersectRect(&frame->m_tile, &a)) own.emplace_back(a);
    }
    frame->SetKeepClear(own);
  }
}

void CGRmanager::DrawFrames(CDC *dc, const RECT &update) {
  POSITION p = m_frames.GetStartPosition();
  while (p) {
    GRviewKey key;
    CGRframe *frame;
    m_frames.GetNextAssoc(p, key, frame);
    if (!frame->IntersectsTile(update)) continue;
    // Clip rectangles accumulate. Without this reset the second tile would be cut down to its
    // overlap with the first.
    dc->SelectClipRgn(nullptr);
    dc->IntersectClipRect(&frame->m_tile);
    frame->DrawObjects(dc, update);
  }
  dc->SelectClipRgn(nullptr);
  if (m_paintPenWidth == 0 && !dc->IsPrinting()) return;
  // Twins drew with the paint's or the page's pen width: give them their
  // own pens back.
  p = m_frames.GetStartPosition();
  while (p) {
    GRviewKey key;
    CGRframe *frame;
    m_frames.GetNextAssoc(p, key, frame);
    for (POSITION q = frame->m_objects.GetHeadPosition(); q;) {
      CGRui *twin = static_cast<CGRui *>(frame->m_objects.GetNext(q));
      if (twin->m_core) twin->m_core->ApplyStyleToUI(twin, FALSE);
    }
  }
}

int CGRmanager::GetActiveOrientation() { return m_active ? m_active->m_orientation : 0; }
int CGRmanager::GetSelectionCount() { return m_active ? m_active->GetSelectionCount() : 0; }

void CGRmanager::GetSelectedShapes(CObList &list) {
  list.RemoveAll();
  if (m_active) m_active->GetSelectedShapes(list);
}

// Refills this manager with copies of the source's shapes that belong to one view key. Its own
// frames and shapes are deleted first; a null source returns before that. No frames are created
// here.
int CGRmanager::CloneForView(CGRmanager *source, const GRviewKey &key, CWnd *owner) {
  forgetActive();
  releaseObserver();
  if (!source) return 1;
  m_flags = source->m_flags & GRmanagerObserverAllImages;
  m_imageWidth = source->m_imageWidth;
  m_imageHeight = source->m_imageHeight;
  m_tool = source->m_tool;
  m_owner = owner ? owner->m_hWnd : source->m_owner;
  GRviewKeyList single;
  single.AddTail(key);
  SetViewKeys(single);
  deleteFrames([](const GRviewKey &) { return true; });
  RemoveAllShapes(nullptr);
  GRviewKeyList keys;
  for (POSITION p = source->m_shapes.GetHeadPosition(); p;) {
    CGRcore *from = static_cast<CGRcore *>(source->m_shapes.GetNext(p));
    // A group appends its members' keys.
    keys.RemoveAll();
    from->GetKeys(keys);
    if (!GRlistHasKey(keys, key)) continue;
    CGRcore *copy = NewShape(from->GetType());
    if (!copy) continue;
    // Attach comes first because it passes the manager, and a group copies its members only when
    // it has one. The position 0, 0 is provisional.
    if (copy->Attach(GRnextShapeId(), this, 0.0, 0.0, key, single) && copy->CopyFrom(from)) {
      copy->SyncTwins(single, TRUE);
      m_shapes.AddTail(copy);
    } else {
      delete copy;
    }
  }
  return 1;
}

// --- mouse ---------------------------------------------------------------------

CGRframe *CGRmanager::frameAt(int x, int y) const {
  // Where tiles overlap, the active frame wins over the map's order.
  if (m_active && m_active->TileContains(x, y)) return m_active;
  POSITION p = m_frames.GetStartPosition();
  while (p) {
    GRviewKey key;
    CGRframe *frame;
    m_frames.GetNextAssoc(p, key, frame);
    if (frame->TileContains(x, y)) return frame;
  }
  return nullptr;
}

CGRframe *CGRmanager::GetFrame(const GRviewKey &key) const {
  CGRframe *frame = nullptr;
  m_frames.Lookup(key, frame);
  return frame;
}

int CGRmanager::GetDragState() const { return m_active ? m_active->m_drag : GRdragIdle; }

void CGRmanager::SetDragState(int state) {
  // Without an active frame only GRdragIdle has an effect: it frees the mouse.
  if (m_active)
    m_active->SetDragState(state);
  else if (state == GRdragIdle)
    ReleaseMouse();
}

void CGRmanager::CaptureMouse(const RECT &image) {
  HWND owner = LiveOwner();
  if (!owner) return;
  if (GetCapture() != owner) SetCapture(owner);
  m_captured = true;
  // The image is given in client coordinates, while ClipCursor expects screen coordinates. With
  // the client area at (200, 100), an image from (10, 20) to (110, 220) confines the cursor to
  // (210, 120) through (310, 320). The flag is set only on success, so ReleaseMouse lifts just a
  // clip made here.
  POINT corners[2] = {{image.left, image.top}, {image.right, image.bottom}};
  ClientToScreen(owner, &corners[0]);
  ClientToScreen(owner, &corners[1]);
  RECT screen = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  if (ClipCursor(&screen)) m_flags |= GRmanagerClipped;
}

void CGRmanager::ReleaseMouse() {
  if (m_flags & GRmanagerClipped) {
    ClipCursor(nullptr);
    m_flags &= ~GRmanagerClipped;
  }
  if (m_captured) {
    // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns. A capture
    // that another window has taken meanwhile is left to it.
    m_captured = false;
    if (m_owner && GetCapture() == m_owner) ReleaseCapture();
  }
}

int CGRmanager::route(Route kind, CWnd *wnd, UINT flags, int x, int y) {
  // A capture taken away since the last event ends the drag it served.
  if (m_captured && GetCapture() != m_owner) {
    if (m_active && m_active->m_drag != GRdragIdle)
      m_active->AbandonDrag();
    else
      ReleaseMouse();
  }
  auto pass = [&](CGRframe *frame) -> int {
    switch (kind) {
      case RouteSelect:
        return frame->OnButtonPress(flags, x, y);
      case RouteDown:
        return frame->OnLButtonDown(flags, x, y);
      case RouteDblClk:
        return frame->OnLButtonDblClk(wnd, flags, x, y);
      case RouteUp:
        return frame->OnLButtonUp(flags, x, y);
      case RouteMove:
        return frame->OnMouseMove(flags, x, y);
      case RouteRUp:
        return frame->OnRButtonUp(flags, x, y);
    }
    return 0;
  };
  // During a capture the active frame gets the event wherever the point lies, so a drag continues
  // outside its tile. This precedes the test for a disabled mouse, so a running drag can still
  // end.
  if (m_owner && GetCapture() == m_owner && m_active) return pass(m_active);
  if (GRgetMouseDisabled()) {
    forgetActive();
    return 0;
  }
  CGRframe *frame = frameAt(x, y);
  if (!frame) return 0;
  // Only presses change the active frame; moves and button releases reach the frame under the
  // point without clearing a selection elsewhere. forgetActive must precede the assignment, since
  // it clears the selection of the frame in m_active.
  if (kind == RouteSelect || kind == RouteDown || kind == RouteDblClk) {
    if (frame != m_active) {
      forgetActive();
      m_active = frame;
    }
  }
  return pass(frame);
}

int CGRmanager::SelectAtPoint(CWnd *wnd, UINT flags, int x, int y) {
  return route(RouteSelect, wnd, flags, x, y);
}
int CGRmanager::OnRButtonUp(CWnd *wnd, UINT flags, int x, int y) {
  return route(RouteRUp, wnd, flags, x, y);
}
int CGRmanager::OnLButtonDown(CWnd *wnd, UINT flags, int x, int y) {
  return route(RouteDown, wnd, flags, x, y);
}
int CGRmanager::OnLButtonUp(CWnd *wnd, UINT flags, int x, int y) {
  return route(RouteUp, wnd, flags, x, y);
}
int CGRmanager::OnLButtonDblClk(CWnd *wnd, UINT flags, int x, int y) {
  return route(RouteDblClk, wnd, flags, x, y);
}
int CGRmanager::OnMouseMove(CWnd *wnd, UINT flags, int x, int y) {
  return route(RouteMove, wnd, flags, x, y);
}

// Unlike a press in route, a point outside the tiles deactivates the current frame, since frameAt
// gives null there. A point in the active tile keeps the selection.
int CGRmanager::ActivateFrameAt(CWnd *, int x, int y) {
  if (GRgetMouseDisabled()) {
    forgetActive();
    return 1;
  }
  CGRframe *frame = frameAt(x, y);
  if (frame != m_active) {
    forgetActive();
    m_active = frame;
  }
  return 1;
}

int CGRmanager::CancelOperation(CWnd *) { return m_active ? m_active->Cancel() : 0; }
int CGRmanager::DeleteSelection(CWnd *) { return m_active ? m_active->CancelOrDelete() : 0; }

// The tool's cursor takes precedence over the frame's drag cursor. With neither a tool cursor nor
// an active frame the result is 0 and no cursor is set.
int CGRmanager::OnSetCursor(CWnd *) {
  if (GRtoolHasCursor(m_tool)) {
    SetCursor(GRloadCursor(GRcursorTool));
    return 1;
  }
  return m_active ? m_active->SetDragCursor() : 0;
}
