/*
 * Keeps the on-screen twins of measurement shapes in two lists, one in stacking order and one of
 * the selection, and turns mouse input into changes of them. The manager part selects, hit-tests,
 * restacks and paints; the frame part adds the conversion between window and image pixels and a
 * drag state machine. A press picks a tool, handle or body and sets m_drag, moves feed the
 * selected twins, and the release returns to idle and notifies their cores. Both lists run front
 * to back, so hit tests start at the head and painting at the tail. Placement and a usable image
 * must be set before mouse input has any effect.
 */
#include "graphics/GRframe.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <algorithm>

#include "graphics/GRmanager.h"
#include "graphics/GRtext.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/user/winuser.h"

IMPLEMENT_DYNCREATE(CGRuiManager, CObject)
IMPLEMENT_DYNCREATE(CGRframe, CGRuiManager)

namespace {

// How image axes come from the window's: swapped takes image x from the
// window's y; a reversed axis counts from the far side.
struct Orientation {
  bool swap;
  // The reversals belong to the image axes and apply after the swap: with swap and reverseY, image
  // y is counted from the right edge of the window rectangle.
  bool reverseX;
  bool reverseY;
};

// Indexed by the orientation number of the view key. The eight entries are the eight possible
// combinations, each once, so their order is part of the meaning and must match what
// GetOrientation returns.
const Orientation kOrientations[8] = {
    {false, false, false}, {false, true, false}, {false, false, true}, {true, false, true},
    {false, true, true},   {true, true, false},  {true, true, true},   {true, false, false},
};

// An index outside 0 to 7 falls back to the plain orientation, so the transforms can use the
// result without a check of their own.
const Orientation &orientationOf(int index) {
  return kOrientations[index >= 0 && index < 8 ? index : 0];
}

// Tolerance for floating-point noise: a result such as 59.9999999 stands for pixel 60 and must not
// be cut down to 59.
const double kSnap = 1e-6;

// How far a press may miss an outline or a handle and still take it, in
// window pixels whatever the zoom: a hand cannot hit a one-pixel outline.
constexpr int kPickSlop = 3;

// hit (x', y') at the point, then on the square rings around it out to the
// slop, nearest first; true at the first point that hits.
template <class Hit>
bool pickNear(int x, int y, Hit hit) {
  // A miss costs 49 calls of hit, the full 7 by 7 square, so hit should stay cheap. The distance
  // is that of the square, not a circle: a corner 3 across and 3 down still counts.
  if (hit(x, y)) return true;
  for (int d = 1; d <= kPickSlop; ++d)
    for (int dy = -d; dy <= d; ++dy)
      for (int dx = -d; dx <= d; ++dx)
        if ((dx == -d || dx == d || dy == -d || dy == d) && hit(x + dx, y + dy)) return true;
  return false;
}

// The n-th entry of a list, re-read on each call: callbacks may change it.
template <class T>
T *entryAt(CObList &list, int i) {
  // FindIndex gives null past the end, which is how the index loops below stop. It walks from the
  // head each time, in exchange for holding no POSITION while a callback runs.
  POSITION p = list.FindIndex(i);
  return p ? static_cast<T *>(list.GetAt(p)) : nullptr;
}

void removeFrom(CObList &list, CObject *object) {
  if (POSITION p = list.Find(object)) list.RemoveAt(p);
}

}  // namespace

int GRtoWindow(double v) {
  if (!std::isfinite(v)) return 0;
  double r = std::round(v);
  if (std::fabs(v - r) < kSnap) v = r;
  v = std::trunc(v);
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

bool GRorientationSwapsAxes(int orientation) { return orientationOf(orientation).swap; }

// --- CGRuiManager ----------------------------------------------------------------

CGRuiManager::~CGRuiManager() { RemoveAll(); }

// The base has no view, so these do nothing and leave the output arguments as the caller set them.
// The frame supplies the working versions.
void CGRuiManager::ImageToView(double, double, int, int, POINT &) {}
void CGRuiManager::ImageDeltaToView(double, double, int, int, POINT &) {}
void CGRuiManager::ViewToImage(int, int, int, int, double &, double &) {}
void CGRuiManager::ViewDeltaToImage(POINT, int, int, double &, double &) {}
void CGRuiManager::InvalidateObject(CGRui *) {}
void CGRuiManager::InvalidateRect(const RECT &) {}

// Takes the twin out of both lists without deleting it, detaching it or telling it that it lost
// the selection.
void CGRuiManager::RemoveObject(CGRui *twin) {
  InvalidateObject(twin);
  if (POSITION p = m_selection.Find(twin)) {
    InvalidateObject(twin);  // with its handles
    m_selection.RemoveAt(p);
  }
  removeFrom(m_objects, twin);
}

// Unlike SetGeometry, this leaves m_geometryChanged alone, so the twins are not recomputed from
// their cores at the next paint on its account.
BOOL CGRuiManager::SetPlacement(const RECT &tile, const RECT &image, const GRviewKey &key) {
  m_tile = tile;
  m_image = image;
  m_key = key;
  m_orientation = key.GetOrientation();
  return TRUE;
}

void CGRuiManager::SetGeometry(const RECT &tile, const RECT &image, int orientation) {
  m_tile = tile;
  m_image = image;
  m_orientation = orientation >= 0 && orientation < 8 ? orientation : 0;
  // The twins still hold window points of the old geometry. The flag makes DrawObjects recompute
  // them from the cores before it paints.
  m_geometryChanged = TRUE;
}

void CGRuiManager::SetKeepClear(const std::vector<CRect> &areas) {
  // Equal areas return early; otherwise each call would force a full resynchronization of the
  // twins at the next paint.
  if (areas == m_keepClear) return;
  m_keepClear = areas;
  m_geometryChanged = TRUE;
}

BOOL CGRuiManager::TileContains(int x, int y) const { return m_tile.PtInRect(CPoint(x, y)); }

BOOL CGRuiManager::IntersectsTile(const RECT &r) const {
  CRect both;
  return both.IntersectRect(&m_tile, &r);
}

// The tail is the bottom of the stack. Nothing is repainted or selected here, which leaves that to
// the caller.
void CGRuiManager::AppendObject(CGRui *twin) { m_objects.AddTail(twin); }

void CGRuiManager::AddObject(CGRui *twin, BOOL select) {
  m_objects.AddTail(twin);
  if (!select) {
    InvalidateObject(twin);
    return;
  }
  if (IsSelected(twin)) {
    twin->NotifyReselected();
    return;
  }
  Select(twin, TRUE, FALSE);
}

// Moves the twin to the front of the stack as well as into the selection. One that is already
// selected keeps its place, and the others stay selected even without extend; this lets a press on
// one member of a group drag the whole group.
void CGRuiManager::Select(CGRui *twin, BOOL notify, BOOL extend) {
  if (IsSelected(twin)) {
    if (notify) twin->NotifyReselected();
    return;
  }
  removeFrom(m_objects, twin);
  m_objects.AddHead(twin);
  // Must come before the twin is added, or it would be cleared along with the old selection.
  if (!extend) ClearSelection();
  m_selection.AddHead(twin);
  if (notify) twin->NotifySelected(TRUE);
  InvalidateObject(twin);
}

BOOL CGRuiManager::ClearSelection() {
  if (m_selection.IsEmpty()) return FALSE;
  while (!m_selection.IsEmpty()) {
    // Painted again while still selected: the area with its handle boxes.
    InvalidateObject(static_cast<CGRui *>(m_selection.GetHead()));
    // Removed before it is told, so a callback that looks at the selection finds the twin already
    // gone, and the loop reads the new head afterwards.
    CGRui *twin = static_cast<CGRui *>(m_selection.RemoveHead());
    twin->NotifySelected(FALSE);
  }
  return TRUE;
}

BOOL CGRuiManager::DeleteSelection() {
  if (m_selection.IsEmpty()) return FALSE;
  // Deleting one shape may delete others (observers): re-read each time.
  while (!m_selection.IsEmpty()) RemoveAndDelete(static_cast<CGRui *>(m_selection.GetHead()));
  return TRUE;
}

// Both lists let go of the twin before its teardown begins, since it may be destroyed by the calls
// below. The route depends on who holds the shape: a core with a manager is removed through that
// manager, a core without one drops just this twin, and a twin with no core is deleted directly.
void CGRuiManager::RemoveAndDelete(CGRui *twin) {
  if (POSITION p = m_selection.Find(twin)) {
    InvalidateObject(twin);  // with its handles
    m_selection.RemoveAt(p);
  }
  removeFrom(m_objects, twin);
  // Cleared after the repaint request above, so the twin no longer points at this frame while it
  // is being torn down.
  twin->m_frame = nullptr;
  if (twin->m_core && twin->m_core->m_manager) {
    twin->RemoveShapeFromManager();
  } else if (twin->m_core) {
    twin->m_core->RemoveTwin(twin);
  } else {
    delete twin;
  }
}

void CGRuiManager::Deselect(CGRui *twin) {
  if (POSITION p = m_selection.Find(twin)) {
    InvalidateObject(twin);  // with its handles
    m_selection.RemoveAt(p);
  }
}

BOOL CGRuiManager::IsSelected(CGRui *twin) const { return m_selection.Find(twin) != nullptr; }

CGRui *CGRuiManager::GetFirstSelected() const {
  return m_selection.IsEmpty() ? nullptr : static_cast<CGRui *>(m_selection.GetHead());
}

// Detaches the twins and does not remove their shapes from the manager, in contrast to
// RemoveAndDelete. Each twin leaves both lists before Detach, so no list entry refers to it
// afterwards.
void CGRuiManager::RemoveAll() {
  while (!m_objects.IsEmpty()) {
    CGRui *twin = static_cast<CGRui *>(m_objects.RemoveTail());
    InvalidateObject(twin);  // with its handles when selected
    removeFrom(m_selection, twin);
    twin->Detach();
  }
  m_selection.RemoveAll();
}

// Searches from the front, so the topmost shape wins where several overlap. The code is that
// twin's own HitTest result, or 0 when nothing was hit.
CGRui *CGRuiManager::objectAt(int x, int y, int &code) {
  for (POSITION p = m_objects.GetHeadPosition(); p;) {
    CGRui *t = static_cast<CGRui *>(m_objects.GetNext(p));
    if ((code = t->HitTest(x, y, nullptr)) != 0) return t;
  }
  code = 0;
  return nullptr;
}

// Asks selected twins alone, as handles are drawn just for them; the most recently selected one is
// asked first.
CGRui *CGRuiManager::handleAt(int x, int y, int *index, int *kind) {
  for (POSITION p = m_selection.GetHeadPosition(); p;) {
    CGRui *t = static_cast<CGRui *>(m_selection.GetNext(p));
    if (t->HitTestHandle(x, y, index, kind)) return t;
  }
  return nullptr;
}

int CGRuiManager::HitTestObjects(int x, int y, CGRui *&twin) {
  int code = 0;
  twin = nullptr;
  // An exact hit on any shape before a near one on the shape in front.
  pickNear(x, y, [&](int px, int py) { return (twin = objectAt(px, py, code)) != nullptr; });
  return code;
}

// Returns the twin and sets *kind to a handle kind, to GRkindInside for a body, or to GRkindNone
// with a null result. The index has a meaning for handle kinds only. A handle 2 pixels away loses
// to a body directly under the pointer, because distance is compared before the handle's
// precedence.
CGRui *CGRuiManager::PickHandleOrObject(int x, int y, int *index, int *kind) {
  CGRui *found = nullptr;
  // At each distance a handle of the selection before a shape's body.
  pickNear(x, y, [&](int px, int py) {
    int k = GRkindNone, code = 0;
    if ((found = handleAt(px, py, index, &k)) != nullptr) {
      *kind = k;
      return true;
    }
    CGRui *t = objectAt(px, py, code);
    // Only GRhit counts as a body here. If the front shape answers another nonzero code, this
    // probe fails without looking at the shapes beneath it.
    if (code != GRhit) return false;
    found = t;
    *kind = GRkindInside;
    return true;
  });
  if (!found) *kind = GRkindNone;
  return found;
}

CGRui *CGRuiManager::FindHandleOrObject(int x, int y, int &kind) {
  int index = 0;
  return PickHandleOrObject(x, y, &index, &kind);
}

// The list receives the cores, not the twins, and holds null for a twin that has no core. Its
// former content is dropped.
void CGRuiManager::GetSelectedShapes(CObList &list) const {
  list.RemoveAll();
  for (POSITION p = m_selection.GetHeadPosition(); p;)
    list.AddTail(static_cast<CGRui *>(m_selection.GetNext(p))->m_core);
}

CGRui *CGRuiManager::FindTwinOfShape(CGRcore *core) const {
  for (POSITION p = m_objects.GetHeadPosition(); p;) {
    CGRui *t = static_cast<CGRui *>(m_objects.GetNext(p));
    if (t->m_core == core) return t;
  }
  return nullptr;
}

void CGRuiManager::BringToFront(const CObList &cores) {
  // Walked backwards because each AddHead goes above the one before: for cores A, B, first B and
  // then A is put in front, leaving A above B as in the list.
  for (POSITION p = cores.GetTailPosition(); p;)
    if (CGRui *t = FindTwinOfShape(static_cast<CGRcore *>(cores.GetPrev(p)))) {
      removeFrom(m_objects, t);
      m_objects.AddHead(t);
      InvalidateObject(t);
    }
}

void CGRuiManager::SendToBack(const CObList &cores) {
  // Walked forwards for the same reason: A goes to the bottom, then B below it, so the given order
  // again reads front to back.
  for (POSITION p = cores.GetHeadPosition(); p;)
    if (CGRui *t = FindTwinOfShape(static_cast<CGRcore *>(cores.GetNext(p)))) {
      removeFrom(m_objects, t);
      m_objects.AddTail(t);
      InvalidateObject(t);
    }
}

namespace {

template <class Step>
void eachSelectedCore(CObList &selection, Step step) {
  // Goes by index and looks the entry up anew each time, because changing a core can run callbacks
  // that alter the selection. Twins without a core are passed over.
  for (int i = 0;; ++i) {
    CGRui *t = entryAt<CGRui>(selection, i);
    if (!t) return;
    if (t->m_core) step(t->m_core);
  }
}

}  // namespace

void CGRuiManager::SetSelectionColor(COLORREF color) {
  eachSelectedCore(m_selection, [&](CGRcore *c) { c->SetColor(color); });
}
void CGRuiManager::SetSelectionLineWidth(int width) {
  eachSelectedCore(m_selection, [&](CGRcore *c) { c->SetLineWidth(width); });
}
void CGRuiManager::SetSelectionTextSize(int points) {
  eachSelectedCore(m_selection, [&](CGRcore *c) { c->SetTextSize(points); });
}
void CGRuiManager::SetSelectionArrowStyle(int style) {
  eachSelectedCore(m_selection, [&](CGRcore *c) { c->SetArrowStyle(style); });
}

// The area to repaint: a selected twin includes its handle boxes, an unselected one just its
// outline with the pen width. Callers that deselect must therefore ask for it first, or the
// handles would stay on screen.
CRect CGRuiManager::AreaOf(CGRui *twin) {
  RECT r;
  return CRect(IsSelected(twin) ? twin->GetRectWithHandles(r) : twin->GetBoundsWithPen(r));
}

namespace {

// With QY_MEASURE_TRACE set, a shape's box (its tracker rectangle) goes to
// standard error when it is painted at a new place: a driver from outside
// sees what the program's labels keep clear of ("qyvu-shape: id type left
// top right bottom", window coordinates). Text boxes trace themselves.
void traceShapeBox(CGRui *twin) {
  // Read once at the first call; changing the variable later in the run has no effect.
  static const bool trace = std::getenv("QY_MEASURE_TRACE") != nullptr;
  if (!trace || !twin->m_core || DYNAMIC_DOWNCAST(CGRuiText, twin)) return;
  CRect box = twin->m_tracker.m_rect;
  box.NormalizeRect();
  if (::EqualRect(&box, &twin->m_tracedBox)) return;
  twin->m_tracedBox = box;
  std::fprintf(stderr, "qyvu-shape: %d %d %ld %ld %ld %ld\n", int(twin->m_core->m_id),
               twin->m_core->GetType(), long(box.left), long(box.top), long(box.right),
               long(box.bottom));
  std::fflush(stderr);
}

}  // namespace

// Brings twins up to date if the geometry changed, then paints from the back of the stack to the
// front, so what is drawn last is what objectAt finds first. Handles are drawn with their own
// shape, which means a shape further forward can cover them.
void CGRuiManager::DrawObjects(CDC *dc, const RECT &update) {
  if (m_geometryChanged) {
    for (POSITION p = m_objects.GetTailPosition(); p;) {
      CGRui *t = static_cast<CGRui *>(m_objects.GetPrev(p));
      // Taken before SyncFromCore overwrites the twin's points; afterwards the place it used to
      // cover could not be found, and its old picture would remain.
      CRect old = AreaOf(t);
      t->SyncFromCore(TRUE);
      InvalidateRect(old);
      InvalidateRect(AreaOf(t));
    }
    m_geometryChanged = FALSE;
  }
  // Handles are for the pointer: a printed page shows the shapes alone.
  const bool handles = !dc->IsPrinting();
  for (POSITION p = m_objects.GetTailPosition(); p;) {
    CGRui *t = static_cast<CGRui *>(m_objects.GetPrev(p));
    if (t->IntersectsRect(update) && t->Draw(dc) && handles) traceShapeBox(t);
    RECT r;
    CRect both;
    if (handles && IsSelected(t) && both.IntersectRect(&t->GetRectWithHandles(r), &update))
      t->DrawHandles(dc);
  }
}

// --- CGRframe: transforms -------------------------------------------------------

CGRframe::~CGRframe() {
  // Releases the mouse first, without telling any core. The twins are removed here and not left to
  // the base destructor, where the frame's own InvalidateObject can no longer be reached.
  if (m_drag != GRdragIdle) AbandonDrag();
  RemoveAll();
}

BOOL CGRframe::Init(CGRmanager *manager, const RECT &tile, const RECT &image,
                    const GRviewKey &key) {
  m_manager = manager;
  return SetPlacement(tile, image, key);
}

// Guards the mouse handlers: with a zero image size or an empty window rectangle the transforms
// have nothing to divide by and return fixed values.
BOOL CGRframe::IsUsable() const {
  return m_manager && m_manager->m_imageWidth > 0 && m_manager->m_imageHeight > 0 &&
         m_image.Width() != 0 && m_image.Height() != 0;
}

// Scales the distance from the rectangle's corner to image pixels, then applies the reversal.
// Example with swap and reverseY, a window rectangle from (10,20) to (210,120) and an image 50
// wide and 100 high: the point (60,70) is 50 along both axes, so x = 50*50/100 = 25 and y = 100 -
// 50*100/200 = 75.
void CGRframe::ViewToImage(int x, int y, int width, int height, double &outX, double &outY) {
  const Orientation &o = orientationOf(m_orientation);
  int64_t spanX = m_image.Width(), spanY = m_image.Height();
  int64_t du = static_cast<int64_t>(x) - m_image.left, dv = static_cast<int64_t>(y) - m_image.top;
  int64_t alongX = o.swap ? dv : du, extentX = o.swap ? spanY : spanX;
  int64_t alongY = o.swap ? du : dv, extentY = o.swap ? spanX : spanY;
  if (extentX == 0 || extentY == 0) {
    outX = outY = 0;
    return;
  }
  // Multiplied in 64 bits before dividing, so the product of two large pixel counts does not
  // overflow an int and no fraction is lost early.
  double X = static_cast<double>(alongX * width) / static_cast<double>(extentX);
  double Y = static_cast<double>(alongY * height) / static_cast<double>(extentY);
  outX = o.reverseX ? width - X : X;
  outY = o.reverseY ? height - Y : Y;
}

// The inverse of ViewToImage: undo the reversal in image axes first, then the swap. In the example
// given there, (25,75) becomes the fractions 0.5 and 0.25, which swap to u = 0.25 and v = 0.5 and
// lead back to (60,70). GRtoWindow absorbs the rounding noise of the division.
void CGRframe::ImageToView(double x, double y, int width, int height, POINT &out) {
  if (width == 0 || height == 0) {
    out = {m_image.left, m_image.top};
    return;
  }
  const Orientation &o = orientationOf(m_orientation);
  double rx = (o.reverseX ? width - x : x) / width;
  double ry = (o.reverseY ? height - y : y) / height;
  double u = o.swap ? ry : rx, v = o.swap ? rx : ry;
  out.x = GRtoWindow(m_image.left + static_cast<double>(m_image.Width()) * u);
  out.y = GRtoWindow(m_image.top + static_cast<double>(m_image.Height()) * v);
}

// For distances, not places: the rectangle's corner does not enter, and a reversed axis changes
// the sign where ViewToImage subtracts from the far side. With 400 image pixels across 200 window
// pixels, a step of 10 gives 20, or -20 when reversed.
void CGRframe::ViewDeltaToImage(POINT delta, int width, int height, double &outX, double &outY) {
  const Orientation &o = orientationOf(m_orientation);
  int64_t spanX = m_image.Width(), spanY = m_image.Height();
  int64_t alongX = o.swap ? delta.y : delta.x, extentX = o.swap ? spanY : spanX;
  int64_t alongY = o.swap ? delta.x : delta.y, extentY = o.swap ? spanX : spanY;
  if (extentX == 0 || extentY == 0) {
    outX = outY = 0;
    return;
  }
  double X = static_cast<double>(alongX * width) / static_cast<double>(extentX);
  double Y = static_cast<double>(alongY * height) / static_cast<double>(extentY);
  outX = o.reverseX ? -X : X;
  outY = o.reverseY ? -Y : Y;
}

// Whole window pixels are returned and fractions cut toward zero, so an image step smaller than
// one window pixel comes out as 0. Adding up many small converted steps would lose motion.
void CGRframe::ImageDeltaToView(double dx, double dy, int width, int height, POINT &out) {
  if (width == 0 || height == 0) {
    out = {0, 0};
    return;
  }
  const Orientation &o = orientationOf(m_orientation);
  double rx = (o.reverseX ? -dx : dx) / width;
  double ry = (o.reverseY ? -dy : dy) / height;
  double u = o.swap ? ry : rx, v = o.swap ? rx : ry;
  out.x = GRtoWindow(static_cast<double>(m_image.Width()) * u);
  out.y = GRtoWindow(static_cast<double>(m_image.Height()) * v);
}

void CGRframe::InvalidateObject(CGRui *twin) { InvalidateRect(AreaOf(twin)); }

void CGRframe::InvalidateRect(const RECT &r) {
  if (m_manager) m_manager->InvalidateWindow(&r, TRUE);
}

void CGRframe::RemoveObject(CGRui *twin) {
  // A drag ends before one of its twins goes; it moves and deletes nothing.
  if (m_drag != GRdragIdle) AbandonDrag();
  CGRuiManager::RemoveObject(twin);
}

// --- CGRframe: mouse -----------------------------------------------------------

CPoint CGRframe::clampToTile(int x, int y) const {
  // The right and bottom edges of a RECT lie outside it, hence the minus one: in a tile from 0 to
  // 200, x = 250 becomes 199.
  return CPoint(std::max(m_tile.left, std::min(x, m_tile.right - 1)),
                std::max(m_tile.top, std::min(y, m_tile.bottom - 1)));
}

namespace {

template <class Step>
void eachSelected(CObList &selection, Step step) {
  for (int i = 0;; ++i) {
    CGRui *t = entryAt<CGRui>(selection, i);
    if (!t) return;
    step(t);
  }
}

int dragStateOfKind(int kind) {
  switch (kind) {
    case GRkindVertical:
      return GRdragVertical;
    case GRkindHorizontal:
      return GRdragHorizontal;
    case GRkindDiagonalDown:
      return GRdragDiagonalDown;
    case GRkindDiagonalUp:
      return GRdragDiagonalUp;
    case GRkindSpecial:
      return GRdragSpecial;
    default:
      // Point handles and any kind not listed are dragged as a plain point.
      return GRdragPoint;
  }
}

// Drag states that end with "changed".
bool changesShape(int state) { return state >= GRdragMove && state <= GRdragDiagonalUp; }
// Both tests rely on the numeric order of the drag states; a new state must be placed with these
// ranges in mind.
bool isDragging(int state) { return state >= GRdragCreate && state <= GRdragSpecial; }

}  // namespace

// From idle, a chosen tool starts a new shape; otherwise the press selects and starts a move or a
// handle drag. While a shape is being created, further presses go to it as GRphasePress, which
// lets shapes be built from several clicks. Returns 0 when the press was not used.
int CGRframe::OnLButtonDown(UINT flags, int x, int y) {
  if (!IsUsable()) return 0;
  m_press.SetPoint(x, y);
  switch (m_drag) {
    case GRdragIdle: {
      m_changed = FALSE;
      if (m_manager->m_tool != GRshapeNone) {
        CPoint c = clampToTile(x, y);
        if (!CreateShapeAt(c.x, c.y)) return 0;
        SetDragState(GRdragCreate);
        return 1;
      }
      if (!SelectAt(x, y, (flags & MK_SHIFT) != 0)) return 0;
      if (m_handle < 0) {
        // The start of the travel that MoveSelectionTo measures; without it the first step would
        // be taken from an earlier drag's position.
        m_last.SetPoint(x, y);
        SetDragState(GRdragMove);
      } else {
        SetDragState(dragStateOfKind(m_kind));
      }
      return 1;
    }
    case GRdragCreate: {
      CPoint c = clampToTile(x, y);
      bool goesOn = true;
      eachSelected(m_selection, [&](CGRui *t) {
        if (!dragTwin(t, nullptr, c.x, c.y, GRphasePress, flags)) goesOn = false;
      });
      // A creation finished by a press sends no event to Notify; the owner still hears of it
      // through SetDragState.
      if (!goesOn) endDrag(-1, FALSE);
      return 1;
    }
    default:
      return 1;
  }
}

BOOL CGRframe::CreateShapeAt(int x, int y) {
  if (!m_image.PtInRect(CPoint(x, y)) || !IsUsable()) return FALSE;
  CGRui *twin = m_manager->CreateShapeAtMouse(this, x, y);
  if (!twin) return FALSE;
  // Appended at the bottom, then selected alone (which brings it to the top).
  m_objects.AddTail(twin);
  Select(twin, TRUE, FALSE);
  return TRUE;
}

// Leaves m_handle at -1 for a body or a miss and at the handle's index otherwise, which is how
// OnLButtonDown tells a move from a resize. Taking a handle leaves the selection as it is; a press
// on empty space clears it, even with extend.
BOOL CGRframe::SelectAt(int x, int y, BOOL extend) {
  bool hadSelection = !m_selection.IsEmpty();
  int index = 0, kind = GRkindNone;
  CGRui *hit = PickHandleOrObject(x, y, &index, &kind);
  if (hit && kind != GRkindInside) {
    m_handle = index;
    m_kind = kind;
    return TRUE;
  }
  m_handle = -1;
  if (hit) {
    Select(hit, TRUE, extend);
    return TRUE;
  }
  if (hadSelection) ClearSelection();
  return FALSE;
}

int CGRframe::OnMouseMove(UINT flags, int x, int y) {
  if (!IsUsable()) return 0;
  CPoint c = clampToTile(x, y);
  switch (m_drag) {
    case GRdragIdle:
      return UpdateHoverCursor(c.x, c.y);
    case GRdragCreate:
      eachSelected(m_selection,
                   [&](CGRui *t) { dragTwin(t, nullptr, c.x, c.y, GRphaseMove, flags); });
      return 1;
    case GRdragMove:
      if (MoveSelectionTo(c.x, c.y)) m_changed = TRUE;
      return 1;
    default:
      if (ResizeStep(c.x, c.y)) m_changed = TRUE;
      return 1;
  }
}

// Moves the selection as one block and keeps its common box inside the image. Example across:
// image 0 to 200, box 150 to 190, m_last 170, pointer 199. The travel of 29 would put the right
// edge at 219, dx = 200 - 219 - 1 = -20, so the step is 9 and the box ends at 159 to 199.
BOOL CGRframe::MoveSelectionTo(int x, int y) {
  if (m_selection.IsEmpty() || CPoint(x, y) == m_last) return FALSE;
  CRect u(0, 0, 0, 0);
  bool first = true;
  for (POSITION p = m_selection.GetHeadPosition(); p;) {
    RECT r;
    static_cast<CGRui *>(m_selection.GetNext(p))->GetRect(r);
    if (first)
      u = r;
    else
      u.UnionRect(&u, &r);
    first = false;
  }
  CPoint travel(x - m_last.x, y - m_last.y);
  u.OffsetRect(travel);
  const CRect &im = m_image;
  int dy = u.top < im.top ? im.top - u.top : (u.bottom < im.bottom ? 0 : im.bottom - u.bottom - 1);
  int dx = u.right < im.right ? (u.left >= im.left ? 0 : im.left - u.left) : im.right - u.right - 1;
  POINT step{travel.x + dx, travel.y + dy};
  eachSelected(m_selection, [&](CGRui *t) {
    InvalidateObject(t);
    t->Offset(step);
    InvalidateObject(t);
  });
  // Stores where the pointer would be had it stayed with the shapes, 179 in the example above, and
  // not where it is. The grip point is thus kept, and the shapes start back only once the pointer
  // has returned to it.
  m_last.SetPoint(x + dx, y + dy);
  return TRUE;
}

BOOL CGRframe::ResizeStep(int x, int y) {
  if (CPoint(x, y) == m_last || m_selection.GetCount() != 1) return FALSE;
  CGRui *t = GetFirstSelected();
  InvalidateObject(t);
  // MoveHandle answers with the handle to go on with, which may differ from the one passed in, so
  // the result must be kept for the next step.
  m_handle = t->MoveHandle(m_handle, x, y);
  InvalidateObject(t);
  m_last.SetPoint(x, y);
  return TRUE;
}

BOOL CGRframe::dragTwin(CGRui *twin, CWnd *owner, int x, int y, int phase, UINT flags) {
  // The twin draws itself only at the view's paint: what it covered before
  // the step and what it covers after are painted again.
  InvalidateObject(twin);
  const BOOL goesOn = twin->DragTo(owner, x, y, phase, flags);
  InvalidateObject(twin);
  return goesOn;
}

// A negative event sends none. The drag is idle before the twins are repaired and notified, so a
// handler that removes a shape finds no drag to abandon. FixDegenerate runs before Notify, so that
// listeners see the final shape.
void CGRframe::endDrag(int event, BOOL onlyWhenChanged) {
  SetDragState(GRdragIdle);
  eachSelected(m_selection, [&](CGRui *t) {
    InvalidateObject(t);
    if (t->FixDegenerate()) InvalidateObject(t);
    if (event >= 0 && (!onlyWhenChanged || m_changed) && t->m_core) {
      shapeChanged(t);
      t->m_core->Notify(event);
    }
  });
}

void CGRframe::shapeChanged(CGRui *twin) {
  // The program's labels find their places again at the next paint, clear
  // of the shape where it now is (a label that moves is placed anyway).
  if (!DYNAMIC_DOWNCAST(CGRuiText, twin)) m_geometryChanged = TRUE;
}

int CGRframe::OnLButtonUp(UINT flags, int x, int y) {
  if (!IsUsable() || !isDragging(m_drag)) return 0;
  CPoint c = clampToTile(x, y);
  switch (m_drag) {
    case GRdragCreate: {
      bool goesOn = true;
      eachSelected(m_selection, [&](CGRui *t) {
        if (!dragTwin(t, nullptr, c.x, c.y, GRphaseUp, flags)) goesOn = false;
      });
      // If the twin wants to go on after the release, the state stays GRdragCreate and later moves
      // and presses continue the same shape.
      if (!goesOn) endDrag(GReventCreated, FALSE);
      return 1;
    }
    case GRdragMove:
      if (MoveSelectionTo(c.x, c.y)) m_changed = TRUE;
      SetDragState(GRdragIdle);
      if (m_changed)
        eachSelected(m_selection, [&](CGRui *t) {
          shapeChanged(t);
          if (t->m_core) t->m_core->Notify(GReventMoveEnded);
        });
      return 1;
    case GRdragSpecial:
      if (ResizeStep(c.x, c.y)) m_changed = TRUE;
      endDrag(GReventSpecialEnded, TRUE);
      return 1;
    default:
      if (ResizeStep(c.x, c.y)) m_changed = TRUE;
      endDrag(GReventResizeEnded, TRUE);
      return 1;
  }
}

// When idle, a single selected shape is edited wherever the double click falls; with several
// selected nothing happens, and with none the shape under the pointer is tried. During creation it
// sends GRphaseEnd, the signal to finish a shape made of many clicks.
int CGRframe::OnLButtonDblClk(CWnd *view, UINT flags, int x, int y) {
  if (!IsUsable()) return 0;
  CPoint c = clampToTile(x, y);
  switch (m_drag) {
    case GRdragIdle: {
      INT_PTR n = m_selection.GetCount();
      if (n == 1) {
        GetFirstSelected()->BeginEdit(view, flags, c.x, c.y);
        return 1;
      }
      if (n > 1) return 0;
      CGRui *hit = nullptr;
      if (!HitTestObjects(c.x, c.y, hit)) return 0;
      return hit->BeginEdit(view, flags, c.x, c.y) ? 1 : 0;
    }
    case GRdragCreate: {
      bool goesOn = true;
      eachSelected(m_selection, [&](CGRui *t) {
        if (!dragTwin(t, view, c.x, c.y, GRphaseEnd, flags)) goesOn = false;
      });
      if (!goesOn) endDrag(-1, FALSE);
      return 1;
    }
    default:
      return 1;
  }
}

int CGRframe::OnRButtonUp(UINT flags, int x, int y) {
  if (!IsUsable()) return 0;
  if (m_drag == GRdragCreate) {
    // With the left button still held, the right button must not finish the shape; otherwise its
    // release acts like a double click.
    if (flags & MK_LBUTTON) return 1;
    return OnLButtonDblClk(CWnd::FromHandle(m_manager->LiveOwner()), flags, x, y);
  }
  return isDragging(m_drag) ? 1 : 0;
}

// Selects as a left press does but starts no drag.
int CGRframe::OnButtonPress(UINT flags, int x, int y) {
  if (!IsUsable()) return 0;
  if (m_drag == GRdragIdle) return SelectAt(x, y, (flags & MK_SHIFT) != 0);
  return 1;
}

// Leaving a drag tells the owner while m_drag still holds the old state, since the kind of change
// is derived from it. This happens for a move or resize even if nothing changed; Notify is the
// call that depends on m_changed. Entering a drag captures the mouse, and leaving it releases the
// capture.
void CGRframe::SetDragState(int state) {
  if (state == GRdragIdle) {
    int change =
        m_drag == GRdragCreate ? GRchangeCreated : (changesShape(m_drag) ? GRchangeChanged : 0);
    if (change)
      eachSelected(m_selection, [&](CGRui *t) {
        if (t->m_core) t->m_core->TellOwner(change);
      });
  }
  m_drag = state;
  if (!m_manager) return;
  if (isDragging(state)) {
    m_manager->CaptureMouse(m_image);
    SetStateCursor(state);
  } else {
    m_manager->ReleaseMouse();
  }
}

// Sets the state directly, not through SetDragState, so no core is told of a change. This makes it
// usable while twins are being removed.
void CGRframe::AbandonDrag() {
  m_drag = GRdragIdle;
  if (m_manager) m_manager->ReleaseMouse();
}

int CGRframe::Cancel() {
  switch (m_drag) {
    case GRdragIdle:
      return ClearSelection();
    case GRdragCreate:
      // The unfinished shape goes; the drag is already over when it does.
      AbandonDrag();
      DeleteSelection();
      return 1;
    case GRdragMove:
      // Because m_last includes the corrections at the image edge, one step back to the press
      // point undoes the whole travel: in the example at MoveSelectionTo, 170 - 179 = -9 returns
      // the box to 150.
      MoveSelectionTo(m_press.x, m_press.y);
      SetDragState(GRdragIdle);
      return 1;
    default:
      // Without exactly one selected shape there is no handle to move back, so the drag is just
      // dropped.
      if (!CancelResize()) AbandonDrag();
      return 1;
  }
}

BOOL CGRframe::CancelResize() {
  if (m_selection.GetCount() != 1) return FALSE;
  ResizeStep(m_press.x, m_press.y);
  GetFirstSelected()->FixDegenerate();
  SetDragState(GRdragIdle);
  return TRUE;
}

int CGRframe::CancelOrDelete() { return m_drag == GRdragIdle ? DeleteSelection() : Cancel(); }

void CGRframe::SetStateCursor(int state) {
  // While a tool is chosen its own cursor stays, so nothing is set here.
  if (!m_manager || m_manager->m_tool != GRshapeNone) return;
  LPCSTR standard = nullptr;
  switch (state) {
    case GRdragCreate:
    case GRdragPoint:
      standard = IDC_CROSS;
      break;
    case GRdragMove:
      standard = IDC_SIZEALL;
      break;
    case GRdragHorizontal:
      standard = IDC_SIZEWE;
      break;
    case GRdragVertical:
      standard = IDC_SIZENS;
      break;
    case GRdragDiagonalDown:
      standard = IDC_SIZENWSE;
      break;
    case GRdragDiagonalUp:
      standard = IDC_SIZENESW;
      break;
    case GRdragSpecial:
      SetCursor(GRloadCursor(GRcursorSpecialHandle));
      return;
    default:
      return;
  }
  SetCursor(LoadCursorA(nullptr, standard));
}

BOOL CGRframe::SetDragCursor() {
  if (!isDragging(m_drag)) return FALSE;
  SetStateCursor(m_drag);
  return TRUE;
}

BOOL GRtoolHasCursor(int tool) {
  // Relies on the numeric order of the shape types from GRshapePoint to GRshapeFreeHandLine.
  return tool >= GRshapePoint && tool <= GRshapeFreeHandLine && tool != GRshapeCaptionText;
}

// Maps what lies under the pointer to the drag state a press would start and shows that state's
// cursor. It uses the same search as SelectAt, slop included, so the cursor announces what the
// press will take. FALSE means that no cursor was chosen here.
BOOL CGRframe::UpdateHoverCursor(int x, int y) {
  int tool = m_manager->m_tool;
  if (tool != GRshapeNone && TileContains(x, y) && GRtoolHasCursor(tool)) {
    SetCursor(GRloadCursor(GRcursorTool));
    return TRUE;
  }
  int kind = GRkindNone;
  if (!FindHandleOrObject(x, y, kind)) return FALSE;
  switch (kind) {
    case GRkindInside:
      SetStateCursor(GRdragMove);
      return TRUE;
    case GRkindPoint:
      SetStateCursor(GRdragPoint);
      return TRUE;
    case GRkindVertical:
      SetStateCursor(GRdragVertical);
      return TRUE;
    case GRkindHorizontal:
      SetStateCursor(GRdragHorizontal);
      return TRUE;
    case GRkindDiagonalDown:
      SetStateCursor(GRdragDiagonalDown);
      return TRUE;
    case GRkindDiagonalUp:
      SetStateCursor(GRdragDiagonalUp);
      return TRUE;
    case GRkindSpecial:
      SetStateCursor(GRdragSpecial);
      return TRUE;
    default:
      return FALSE;
  }
}
