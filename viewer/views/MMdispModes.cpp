/*
 * Turns mouse drags into live changes of a view's current tile: window/level, paging through a
 * stack, zoom and roaming. A press records the tile's state and the start point through begin().
 * Each move works out the new state from that start and draws it at once. Finish makes the result
 * the view's own, while Stop ends the drag early: zoom and roaming go back to the start,
 * window/level and stack keep what was reached. Both leave through end(). The settings are shared
 * by every view, and a synchronizer, when one is set, passes the results on.
 */
#include "viewer/views/MMdispModes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/mfc/afxdll.h"
#include "platform/win/kernel/resource.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/views/MMview.h"

namespace {

// Acceleration 4 is the neutral middle: window/level then has factor 2^0 = 1, the stack pages
// every 9 - 4 = 5 pixels and zoom steps every pixel. The upper limit of 7 also keeps the stack's
// divisor positive, at 9 - 7 = 2 pixels.
constexpr int32_t kDefaultAcceleration = 4;
constexpr int32_t kMinAcceleration = 1;
constexpr int32_t kMaxAcceleration = 7;
// The window keeps this many value steps of overlap with the data.
constexpr double kOverlapSteps = 5.0;
// The narrowest window, in rescale slopes.
constexpr double kMinWidthSlopes = 0.1;
// The window's top is one below centre + width / 2 from this width on.
constexpr double kIntegerWidth = 16.0;
// One window/level step: 256 pixels span the data at acceleration 4.
constexpr double kPixelsPerRange = 256.0;
// A data range below this counts as empty; OnButtonDown then leaves the range out of the unit
// instead of dividing by nearly zero.
constexpr double kEmptyRange = 1e-10;
// Stack: pixels per image are this minus the acceleration.
constexpr int32_t kStackPixelBase = 9;
// Zoom: factor e^(kZoomPerStep) per step; at least kMinTilePixels image
// pixels across the tile and kMinDrawn screen pixels across the image
// (kDrawnWidth when it would be fewer).
constexpr double kZoomPerStep = 0.05;
constexpr double kMinTilePixels = 2.0;
constexpr int32_t kMinDrawn = 8;
constexpr double kDrawnWidth = 9.0;
// Ratios of near-diagonal moves, as fractions num/den: window/level 3/2,
// stack and zoom 5/2.
constexpr int64_t kDiagonalMin = 3;

// Flags and the stack and zoom accelerations are read again on every move, so a change during a
// drag acts at once. The window/level acceleration is read at the press only, where it goes into
// m_unit.
struct Settings {
  uint8_t wlFlags = CMMdispModeDWL::kDefaultFlags;
  int32_t wlSize = CMMdispModeDWL::kDefaultSize;
  int32_t wlAcceleration = kDefaultAcceleration;
  int32_t stackFlags = 1;
  int32_t stackAcceleration = kDefaultAcceleration;
  int32_t zoomFlags = 1;
  int32_t zoomAcceleration = kDefaultAcceleration;
  int32_t roamingFlags = 1;
};
Settings g_settings;
// Not owned. Null means no synchronization and is tested before every use; the owner must set null
// before destroying the object.
CMMdispModeSync *g_sync = nullptr;

// A value out of range becomes the default, not the nearest limit: 0 and 9 both give 4.
int32_t acceleration(int32_t value) {
  return value >= kMinAcceleration && value <= kMaxAcceleration ? value : kDefaultAcceleration;
}

// Falls back to the system arrow when no module holds the cursor or it fails to load, so a missing
// resource does not stop a drag.
HCURSOR modeCursor(int id) {
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(id), RT_GROUP_CURSOR);
  HCURSOR cursor = module ? LoadCursorA(module, MAKEINTRESOURCEA(id)) : nullptr;
  return cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW);
}

// A stored value through the frame's modality LUT, in double: 2^32 must not
// wrap.
double modalityValue(const CMMmodalityLut *lut, double v) {
  // Without a LUT the stored value already is the modality value.
  if (!lut) return v;
  // A table is indexed by a 32-bit integer, so the value is clamped before the cast; 2^32 looks up
  // INT_MAX. Casting an out-of-range double would be undefined.
  if (lut->HasTable()) return lut->Apply(int32_t(std::clamp(v, double(INT_MIN), double(INT_MAX))));
  return double(lut->GetSlope()) * v + lut->GetIntercept();
}

template <class T>
void replaceRef(T *&slot, T *value) {
  // The new reference is taken before the old one is dropped, so that assigning the object the
  // slot already holds cannot free it in between. A null value just empties the slot.
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

// Moves a rectangle from layout to window coordinates; the layout may sit at an offset within the
// view.
RECT offsetBy(RECT r, POINT offset) {
  ::OffsetRect(&r, offset.x, offset.y);
  return r;
}

// The maker handed to the mode registry, one instantiation per mode. It gives null without memory
// rather than throwing.
template <class M>
CMMdispMode *make(CMMview *view) {
  return new (std::nothrow) M(view);
}

}  // namespace

void MMsetDispModeSync(CMMdispModeSync *sync) { g_sync = sync; }
CMMdispModeSync *MMgetDispModeSync(void) { return g_sync; }

// ---- shared ------------------------------------------------------------------------------

CMMdragMode::~CMMdragMode() {
  // These two are the references the base holds; the stack mode releases its list in its own
  // destructor.
  releaseImage();
  forgetTile();
}

// Looks the current tile up once and holds a reference, so a drag keeps working on the tile it
// began with even if the view's current tile changes. OnButtonDown must therefore call
// forgetTile() first, or a new drag would act on the old tile.
CIrc *CMMdragMode::cachedTile() {
  if (!m_tile && m_view) replaceRef(m_tile, m_view->GetCurrentTile());
  return m_tile;
}

void CMMdragMode::forgetTile() { replaceRef<CIrc>(m_tile, nullptr); }

// The common ending of zoom and roaming. The local tile pointer is valid only through the
// reference in m_tile, so forgetTile() has to stay the last step, after the synchronizer has read
// the visible rectangle.
void CMMdragMode::finishView(bool factorMode) {
  CMMwaitCursor wait;
  releaseImage();
  CIrc *tile = cachedTile();
  // The mode is switched before the redraw, so that the redraw already uses the zoom factor
  // reached.
  if (factorMode) m_view->SetZoomMode(MM_ZOOM_FACTOR);
  m_view->SetOverlaysShown(TRUE);
  if (CDIBlayout *layout = m_view->GetLayout()) layout->InvalidateBackground();
  m_view->Redraw(1);
  if (tile) tile->SetVisibleRect(nullptr);
  m_view->SetDisplayChanged(TRUE);
  m_view->UpdateDisplay(0);
  end();
  // Runs after end(), so the drag is already inactive when other views react.
  if (g_sync && tile) g_sync->RoamZoom(m_view, tile->GetVisibleRect());
  forgetTile();
}

// Starts the drag once the mode has saved its own start state. The overlays hidden here stay
// hidden until Finish or Stop shows them, so every way out of a drag has to do that.
bool CMMdragMode::begin(CPoint point, int cursor, bool takeImage, bool announce) {
  if (!m_view) return false;
  m_start = m_last = point;
  m_ignoredX = m_ignoredY = 0;
  m_view->SetOverlaysShown(FALSE);
  releaseImage();
  if (takeImage) {
    // The reference keeps the image data alive for the drag; releaseImage() gives it back in
    // Finish or Stop.
    m_image = m_view->GetDataObject();
    if (m_image) m_image->AddRef();
  }
  m_active = 1;
  ::SetCursor(modeCursor(cursor));
  if (announce && hasWindow()) m_view->SendMessage(MMgetMessage(kMMmsgDispFrameChanged), 0, 0);
  return true;
}

void CMMdragMode::end() {
  // Inactive first: losing the capture stops the running mode.
  m_active = 0;
  // Capture is released only while this view's window still has it; if another window has taken it
  // since, that window keeps it.
  if (hasWindow() && ::GetCapture() == m_view->m_hWnd) ::ReleaseCapture();
}

void CMMdragMode::releaseImage() {
  if (m_image) m_image->Release();
  m_image = nullptr;
}

// The handle is checked with the system as well, because the window may be destroyed while the
// mode still exists.
bool CMMdragMode::hasWindow() const {
  return m_view && m_view->m_hWnd && ::IsWindow(m_view->m_hWnd);
}

// Gives the total steps from the anchor, right and down positive, not the steps since the last
// move. Each move counts only along its main axis; the other part goes to the ignored sums, and
// near-diagonal moves are ignored whole. Example with 5 pixels per step: from (100,100) to
// (110,103) ignores the 3 and gives 10 / 5 = 2 steps. Going on to (120,113) is diagonal, adds 10
// to both ignored sums and leaves the result at 2.
int32_t CMMdragMode::computeSteps(CPoint point, double pixelsPerStep) {
  const int64_t dx = int64_t(point.x) - m_last.x, dy = int64_t(point.y) - m_last.y;
  const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  // Products, not quotients: a move along one axis has a zero component.
  if (2 * ax <= 5 * ay && 2 * ay <= 5 * ax) {
    m_ignoredX += dx;
    m_ignoredY += dy;
  } else if (ax >= ay) {
    m_ignoredY += dy;
  } else {
    m_ignoredX += dx;
  }
  m_last = point;
  const double sum = double(int64_t(point.x) - m_start.x - m_ignoredX) +
                     double(int64_t(point.y) - m_start.y - m_ignoredY);
  // Rounded half up, so that backward strokes page like forward ones.
  const double steps = std::floor(sum / pixelsPerStep + 0.5);
  // The lower limit is INT_MIN + 1, so that the result can be negated without overflow.
  return int32_t(std::clamp(steps, double(INT_MIN + 1), double(INT_MAX)));
}

// The ignored sums must be cleared with the anchor, since they were collected from the old start
// point; computeSteps then gives 0 at this point.
void CMMdragMode::resetAnchor(CPoint point) {
  m_start = m_last = point;
  m_ignoredX = m_ignoredY = 0;
}

// region carries the drawn area from one move to the next, and callers empty it at the press. An
// empty region therefore marks the first draw, where the whole tile is cleared of its former
// picture.
void MMrenderDraggedTile(CMMview *view, CIrc *tile, int32_t index, RECT *region, int32_t fast) {
  CDIBlayout *layout = view ? view->GetLayout() : nullptr;
  if (!layout || !tile || !region) return;
  if (::IsRectEmpty(region)) {
    const RECT t = layout->GetTileRect(index);
    layout->ClearRect(t.left, t.top, t.right, t.bottom);
  }
  // Kept because RenderTile may change region. The union of both is invalidated, so that the strip
  // the image has just left is repainted too.
  const RECT before = *region;
  layout->RenderTile(tile, index, region, fast, 1, MM_RENDER_NO_SHUTTER_OVERLAY);
  RECT both;
  ::UnionRect(&both, &before, region);
  if (view->m_hWnd) {
    const RECT r = offsetBy(both, view->GetLayoutOffset());
    view->InvalidateRect(&r, TRUE);
    view->UpdateWindow();
  }
}

// ---- window/level ---------------------------------------------------------------------------

void CMMdispModeDWL::SetFlags(uint8_t flags) { g_settings.wlFlags = flags; }
uint8_t CMMdispModeDWL::GetFlags() { return g_settings.wlFlags; }
void CMMdispModeDWL::SetSizeValue(int32_t size) {
  // kDefaultSize is the lower limit as well as the fallback, so a size that is too large drops to
  // the smallest one.
  g_settings.wlSize = size >= kDefaultSize && size <= kMaxSize ? size : kDefaultSize;
}
int32_t CMMdispModeDWL::GetSizeValue() { return g_settings.wlSize; }
void CMMdispModeDWL::SetAcceleration(int32_t value) {
  g_settings.wlAcceleration = acceleration(value);
}
int32_t CMMdispModeDWL::GetAcceleration() { return g_settings.wlAcceleration; }

int CMMdispModeDWL::GetName() { return CMMdispMode::FindName(kMMdispModeDWL); }
int CMMdispModeDWL::GetActionIndex() { return kMMmouseWindowLevel; }
// A drag that redraws only a square touches the active tile alone, so the region flag implies
// single-tile drawing.
int CMMdispModeDWL::GetDragFlag() { return (GetFlags() & (FlagRegion | FlagSingleTile)) != 0; }

CIrc *CMMdispModeDWL::GetTile() { return cachedTile(); }

// Refuses the drag with 0 when there is no tile or it has no window/level state, before anything
// in the view has changed.
int CMMdispModeDWL::OnButtonDown(CPoint point) {
  if (!m_view) return 0;
  forgetTile();
  CIrc *tile = GetTile();
  CMMwindowLevel *state = tile ? tile->GetWindowLevel() : nullptr;
  if (!state) return 0;
  float low, high;
  state->GetDataRange(low, high);
  const double range = double(high) - low;
  const double c = std::ldexp(1.0, 4 - GetAcceleration());
  // Value units per pixel, range / (256 * c). For a range of 4096, acceleration 4 gives 16 units
  // per pixel, 7 gives 128 and 1 gives 2.
  m_unit = 1.0 / ((range < kEmptyRange ? c : c / range) * kPixelsPerRange);
  m_width = m_startWidth = state->GetWidth();
  m_center = m_startCenter = state->GetCenter();
  m_min = state->GetWindowMin();
  m_max = state->GetWindowMax();
  begin(point, kMMcursorWindowLevel, true, false);
  return 1;
}

// Turns centre and width into the window's ends and keeps them in touch with the data. Only min
// and max are corrected; m_center and m_width stay as dragged.
void CMMdispModeDWL::windowOf(double center, double width, double &min, double &max) {
  min = center - width / 2;
  max = center + width / 2;
  // Centre 40 and width 400 give -160 to 239, which is 400 whole values with both ends included.
  if (width >= kIntegerWidth) max -= 1;
  CMMframe *frame = m_tile ? m_tile->GetFrame() : nullptr;
  if (!frame) return;
  const CMMmodalityLut *lut = frame->GetModalityLut();
  const int32_t bits = std::clamp(frame->GetBitsAllocated(), 0, 64);
  // The data is taken from 0, or from the stored minimum if that is negative, up to 2^bits. With
  // 16 bits, slope 1 and intercept -1024 this is -1024 to 64512.
  double lo = modalityValue(lut, std::min(0, frame->GetStoredMin()));
  double hi = modalityValue(lut, std::ldexp(1.0, bits));
  // A negative slope turns the two ends round.
  if (lo > hi) std::swap(lo, hi);
  // With a unit of 16 the overlap is 80 values: for data from -1024 to 64512, min stays at or
  // below 64432 and max at or above -944.
  const double overlap = kOverlapSteps * m_unit;
  if (min > hi - overlap) min = hi - overlap;
  if (max < lo + overlap) max = lo + overlap;
}

int CMMdispModeDWL::OnMouseMove(CPoint point) {
  if (!m_view || !m_active) return 0;
  const int64_t mx = int64_t(m_last.x) - point.x, my = int64_t(m_last.y) - point.y;
  const int64_t ax = std::llabs(mx), ay = std::llabs(my);
  const uint8_t flags = GetFlags();
  const bool swap = flags & FlagSwapAxes;
  // The distance is measured from the press, so rounding does not build up over many moves. Start
  // minus point is negative for a drag to the right, so without the plus flag the value rises to
  // the right, and with it the value falls.
  const double h =
      double(int64_t(m_start.x) - point.x) * m_unit * (flags & FlagHorizontalPlus ? 1 : -1);
  const double v =
      double(int64_t(m_start.y) - point.y) * m_unit * (flags & FlagVerticalPlus ? 1 : -1);
  double &byH = swap ? m_width : m_center;
  double &byV = swap ? m_center : m_width;
  const double startH = swap ? m_startWidth : m_startCenter;
  const double startV = swap ? m_startCenter : m_startWidth;
  // Products: 1.5 as 3/2.
  const bool diagonal =
      mx && my && std::max(ax, ay) >= kDiagonalMin && 2 * ax <= 3 * ay && 2 * ay <= 3 * ax;
  // Both values follow only a move of at least 3 pixels whose sides differ by no more than 3:2. A
  // move of (6,4) passes with 12 <= 12; (7,4) fails with 14 <= 12 and changes the horizontal value
  // alone. The value not chosen keeps what it had.
  if (diagonal) {
    byH = startH + h;
    byV = startV + v;
  } else if (ax >= ay) {
    byH = startH + h;
  } else {
    byV = startV + v;
  }
  CMMframe *frame = m_tile ? m_tile->GetFrame() : nullptr;
  const CMMmodalityLut *lut = frame ? frame->GetModalityLut() : nullptr;
  const double slope = lut ? std::fabs(double(lut->GetSlope())) : 1.0;
  // The limit follows the rescale slope, because widths are in rescaled values. Without it a long
  // drag would carry the width below zero.
  m_width = std::max(m_width, kMinWidthSlopes * slope);
  double min, max;
  windowOf(m_center, m_width, min, max);
  const int region = (flags & FlagRegion) != 0;
  if (!SetWindow(min, max, !(flags & FlagFullQuality), region, GetDragFlag() || m_singleTile)) {
    Stop();
    return 0;
  }
  if (hasWindow()) {
    // With a region SetWindow has already invalidated its square, so the rest of the view need not
    // be repainted.
    if (!region) m_view->Invalidate(FALSE);
    m_view->UpdateWindow();
  }
  m_last = point;
  return 1;
}

// Stores the window in the tile's state and redraws as much as the flags ask for. It returns 0
// only without a layout or window/level state; OnMouseMove then stops the drag.
int CMMdispModeDWL::SetWindow(double min, double max, int fast, int regionOnly, int singleTile) {
  CDIBlayout *layout = m_view ? m_view->GetLayout() : nullptr;
  CIrc *tile = GetTile();
  CMMwindowLevel *state = tile ? tile->GetWindowLevel() : nullptr;
  if (!layout || !state) return 0;
  state->SetWindowMax(float(max));
  state->SetWindowMin(float(min));
  tile->GetWindowLevelModified();
  // Remembered so that Stop can draw the same window again in full quality.
  m_min = min;
  m_max = max;
  const int32_t active = layout->GetActiveTile();
  RECT clip{0, 0, 0, 0};
  if (regionOnly) {
    const int32_t side = GetSizeValue(), half = side / 2;
    const POINT offset = m_view->GetLayoutOffset();
    // The square lies around the press point, not the mouse, so the same patch of the image shows
    // every change of the drag. The offset is taken off because the layout draws in its own
    // coordinates.
    const RECT square{m_start.x - half - offset.x, m_start.y - half - offset.y,
                      m_start.x - half - offset.x + side - 1,
                      m_start.y - half - offset.y + side - 1};
    // The square never reaches into the neighbouring tiles.
    const RECT t = layout->GetTileRect(active);
    // Nothing is visible to draw, but the new window has been stored, so this counts as success.
    if (!::IntersectRect(&clip, &square, &t)) return 1;
  }
  const RECT *region = regionOnly ? &clip : nullptr;
  if (singleTile)
    layout->RefitAndRenderTile(active, region, fast, 0, 0, MM_RENDER_NO_SHUTTER_OVERLAY);
  else
    layout->RenderAllTiles(region, fast, 0, 0, MM_RENDER_NO_SHUTTER_OVERLAY);
  if (regionOnly && hasWindow()) {
    const RECT r = offsetBy(clip, m_view->GetLayoutOffset());
    m_view->InvalidateRect(&r, FALSE);
  }
  return 1;
}

int CMMdispModeDWL::Finish(CPoint) {
  if (!m_view || !m_active) return 0;
  releaseImage();
  CIrc *tile = GetTile();
  const uint8_t flags = GetFlags();
  // A fast or partial drag has left the tile short of a full-quality picture, so it is marked
  // modified before the refresh below.
  if (tile && (!(flags & FlagFullQuality) || (flags & FlagRegion))) {
    tile->GetWindowLevelModified();
    tile->SetModified(1);
  }
  if (g_sync && tile && tile->GetWindowLevel()) g_sync->WindowLevel(m_view, tile->GetWindowLevel());
  end();
  m_view->SetOverlaysShown(TRUE);
  if (hasWindow()) m_view->Refresh();
  return 1;
}

// Keeps the window reached instead of returning to the start. The image is released before the
// active test, so calling this on an idle mode does no harm.
int CMMdispModeDWL::Stop() {
  releaseImage();
  if (!m_active) return 1;
  // The window as dragged so far, in full quality on every tile.
  if (hasWindow()) SetWindow(m_min, m_max, 0, 0, 0);
  end();
  if (m_view) m_view->SetOverlaysShown(TRUE);
  if (hasWindow()) m_view->Refresh();
  return 1;
}

void CMMdispModeDWL::DrawOverlay(CDC *dc, const RECT *rect, CPalette *palette) {
  if (!m_view) return;
  MMwindowLevelFeedback record;
  record.center = m_center;
  record.width = m_width;
  record.min = m_min;
  record.max = m_max;
  record.display = !(GetFlags() & FlagNoDisplay);
  m_view->DrawModeFeedback(GetName(), &record, dc, rect, palette);
}

// ---- stack ----------------------------------------------------------------------------------

void CMMdispModeStack::SetFlags(int32_t on) { g_settings.stackFlags = on != 0; }
int32_t CMMdispModeStack::GetFlags() { return g_settings.stackFlags; }
void CMMdispModeStack::SetAcceleration(int32_t value) {
  g_settings.stackAcceleration = acceleration(value);
}
int32_t CMMdispModeStack::GetAcceleration() { return g_settings.stackAcceleration; }

int CMMdispModeStack::GetName() { return CMMdispMode::FindName(kMMdispModeStack); }
int CMMdispModeStack::GetActionIndex() { return kMMmouseStackNavigation; }
// The stored flag is the reverse of what is returned: with the setting on, the drag draws with
// fast = 0. Zoom and roaming do the same.
int CMMdispModeStack::GetDragFlag() { return GetFlags() == 0; }

CMMdispModeStack::~CMMdispModeStack() { replaceRef<CMMircList>(m_list, nullptr); }

// Finds the current tile's place in the list of the grid's cursor column. Paging then moves from
// this position, so without a match the drag is refused.
int CMMdispModeStack::OnButtonDown(CPoint point) {
  if (!m_view) return 0;
  CMMmosaicGrid *grid = m_view->GetGrid();
  CDIBlayout *layout = m_view->GetLayout();
  CIrc *tile = m_view->GetCurrentTile();
  if (!grid || !layout || !tile) return 0;
  POSITION column = nullptr;
  grid->GetCursor(&column, nullptr, nullptr, nullptr);
  auto *list = column ? static_cast<CMMircList *>(grid->GetAt(column)) : nullptr;
  if (!list) return 0;
  int32_t index = 0;
  POSITION found = nullptr;
  for (POSITION p = list->GetHeadPosition(); p; ++index) {
    // GetNext moves p on, so the position of the tile itself has to be saved first.
    const POSITION here = p;
    if (list->GetNext(p) == tile) {
      found = here;
      break;
    }
  }
  if (!found) return 0;
  // The reference keeps the list, and with it m_position, usable during the drag; it is held until
  // the next press replaces it or the mode is destroyed.
  replaceRef(m_list, list);
  m_position = found;
  m_index = m_startIndex = index;
  m_activeTile = layout->GetActiveTile();
  m_paged = nullptr;
  m_startTile = tile;
  begin(point, kMMcursorStack, false, true);
  return 1;
}

int32_t CMMdispModeStack::ComputeSteps(CPoint point, int32_t pixelsPerStep) {
  return computeSteps(point, pixelsPerStep);
}

void CMMdispModeStack::reanchor(int32_t index, CPoint point) {
  m_startIndex = index;
  resetAnchor(point);
}

// Limits paging to the last image. With 20 images at index 17, a delta of 5 becomes 2 and the
// anchor moves to the mouse at index 19. Since the anchor follows while the mouse pushes on past
// the end, turning back pages at once instead of first covering the overshoot.
int32_t CMMdispModeStack::ClampUpper(int32_t delta, CPoint point) {
  const int64_t count = m_list ? m_list->GetCount() : 0;
  if (int64_t(m_index) + delta < count) return delta;
  reanchor(int32_t(count - 1), point);
  return int32_t(count - 1 - m_index);
}

// The same at the front: with active tile 3, paging stops at list index 2.
int32_t CMMdispModeStack::ClampLower(int32_t delta, CPoint point) {
  // The tiles in front of the active one keep images.
  const int32_t lower = m_activeTile - 1;
  if (int64_t(m_index) + delta >= lower) return delta;
  reanchor(lower, point);
  return lower - m_index;
}

// Shows the image in the active tile only; the view itself is scrolled to it in takeOver() when
// the drag ends.
int CMMdispModeStack::OnMouseMove(CPoint point) {
  if (!m_view || !m_active || !m_list) return 0;
  const int32_t steps = ComputeSteps(point, kStackPixelBase - GetAcceleration());
  // Steps count from the anchor, so the images already paged are taken off: started at 10, now at
  // 12 and 5 steps give a delta of 3.
  int32_t delta =
      int32_t(std::clamp<int64_t>(int64_t(steps) - (m_index - m_startIndex), INT_MIN + 1, INT_MAX));
  delta = ClampUpper(delta, point);
  delta = ClampLower(delta, point);
  if (delta == 0) return 0;
  POSITION p = m_position;
  for (int32_t n = std::abs(delta); n > 0 && p; --n) {
    if (delta > 0)
      m_list->GetNext(p);
    else
      m_list->GetPrev(p);
  }
  CDIBlayout *layout = m_view->GetLayout();
  // The list ended before the steps did. The shown image stays, and counting starts again from
  // here.
  if (!p || !layout) {
    reanchor(m_index, point);
    return 0;
  }
  m_index += delta;
  m_position = p;
  m_paged = static_cast<CIrc *>(m_list->GetAt(p));
  RECT r = layout->GetTileRect(m_activeTile);
  // The list's image takes over the active tile's rectangle before it is drawn there.
  m_paged->SetRect(r);
  layout->ClearRect(r.left, r.top, r.right, r.bottom);
  layout->RenderTile(m_paged, m_activeTile, nullptr, GetDragFlag(), 0,
                     MM_RENDER_NO_SHUTTER_OVERLAY);
  if (hasWindow()) {
    r = offsetBy(r, m_view->GetLayoutOffset());
    m_view->InvalidateRect(&r, TRUE);
    m_view->UpdateWindow();
  }
  // During the drag other views follow only when this layout shows a single tile; takeOver()
  // informs them without that condition.
  if (g_sync && g_sync->IsStackSynchronized() && layout->GetTileCount() == 1)
    g_sync->Stack(m_view, m_paged, m_activeTile, 0, GetDragFlag(), m_index);
  m_view->NotifyFocus(m_paged);
  return 1;
}

// Makes the paged image the view's own. Stop passes false, so that a drag broken off leaves the
// other views alone. m_paged is needed up to the last call and is cleared only after end().
void CMMdispModeStack::takeOver(bool synchronize) {
  CMMwaitCursor wait;
  m_view->SetOverlaysShown(TRUE);
  if (m_paged) {
    m_view->ScrollToImage(m_activeTile, m_paged);
    m_view->NotifyDisplayChanged();
    CDIBlayout *layout = m_view->GetLayout();
    if (synchronize && layout) layout->InvalidateBackground();
    m_paged->SetModified(1);
    m_view->UpdateDisplay(0);
  }
  if (synchronize && g_sync && g_sync->IsStackSynchronized())
    g_sync->Stack(m_view, m_paged, m_activeTile, 1, GetDragFlag(), m_index);
  m_view->NotifyFocus(m_paged);
  MMgetDisplayHost()->InvalidateSeriesViews(nullptr);
  end();
  m_paged = nullptr;
}

int CMMdispModeStack::Finish(CPoint) {
  if (!m_view || !m_active) return 0;
  takeOver(true);
  return 1;
}

int CMMdispModeStack::Stop() {
  if (!m_active) return 1;
  if (hasWindow()) {
    // The paged image is kept, not the one the drag began with. Without a window there is no
    // display left to bring up to date, so the other branch only ends the drag.
    takeOver(false);
  } else {
    end();
    m_paged = nullptr;
  }
  return 1;
}

void CMMdispModeStack::DrawOverlay(CDC *dc, const RECT *rect, CPalette *palette) {
  if (!m_view) return;
  MMtileFeedback record;
  // Until the first image is paged, the feedback describes the tile that was pressed.
  record.tile = m_paged ? m_paged : m_startTile;
  record.listIndex = m_index;
  m_view->DrawModeFeedback(GetName(), &record, dc, rect, palette);
}

// ---- zoom -----------------------------------------------------------------------------------

void CMMdispModeZoom::SetFlags(int32_t on) { g_settings.zoomFlags = on != 0; }
int32_t CMMdispModeZoom::GetFlags() { return g_settings.zoomFlags; }
void CMMdispModeZoom::SetAcceleration(int32_t value) {
  g_settings.zoomAcceleration = acceleration(value);
}
int32_t CMMdispModeZoom::GetAcceleration() { return g_settings.zoomAcceleration; }

int CMMdispModeZoom::GetName() { return CMMdispMode::FindName(kMMdispModeZoom); }
int CMMdispModeZoom::GetActionIndex() { return kMMmouseZoom; }
int CMMdispModeZoom::GetDragFlag() { return GetFlags() == 0; }

CIrc *CMMdispModeZoom::GetTile() { return cachedTile(); }

int CMMdispModeZoom::OnButtonDown(CPoint point) {
  if (!m_view) return 0;
  forgetTile();
  CDIBlayout *layout = m_view->GetLayout();
  CIrc *tile = GetTile();
  // Written as a negated comparison so that a zoom that is not a number is refused along with
  // zero; it is the divisor of the ratio in OnMouseMove.
  if (!layout || !tile || !(tile->GetZoom() > 0)) return 0;
  m_activeTile = layout->GetActiveTile();
  m_zoom = m_startZoom = m_lastZoom = tile->GetZoom();
  m_startOrigin = tile->GetImageOrigin();
  m_startPan = tile->GetPanOffset();
  const RECT r = tile->GetRect();
  const POINT offset = m_view->GetLayoutOffset();
  // The press point relative to the tile's corner, the fixed point of the zoom.
  m_anchor = POINT{point.x - offset.x - r.left, point.y - offset.y - r.top};
  ::SetRectEmpty(&m_region);
  begin(point, kMMcursorZoom, true, true);
  return 1;
}

int CMMdispModeZoom::OnMouseMove(CPoint point) {
  if (!m_view || !m_active) return 0;
  CIrc *tile = GetTile();
  if (!tile || !m_view->GetLayout()) return 0;
  const int32_t imageWidth = tile->GetImageWidth(), imageHeight = tile->GetImageHeight();
  if (imageWidth <= 0 || imageHeight <= 0) return 0;
  const int32_t a = GetAcceleration();
  // Pixels per step: acceleration 1 gives 4, 3 gives 2, 4 gives 1 and 7 gives a quarter.
  const double perStep = a >= 4 ? 1.0 / (a - 3) : double(5 - a);
  const int32_t steps = ComputeSteps(point, perStep);
  // Steps multiply, so equal strokes change the size by equal ratios: 20 steps enlarge by e^1,
  // about 2.7, and 20 steps back undo it.
  double zoom = m_startZoom * std::exp(kZoomPerStep * steps);
  const RECT r = tile->GetRect();
  const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
  // The upper limit: a tile 512 pixels wide allows a zoom of at most 256, which leaves two image
  // pixels across it.
  if (w / zoom < kMinTilePixels) zoom = w / kMinTilePixels;
  if (h / zoom < kMinTilePixels) zoom = h / kMinTilePixels;
  // The lower limit comes last and so wins over the upper one. An image 512 pixels wide stops at 9
  // / 512; aiming at 9 keeps the result clear of the limit of 8 after rounding.
  if (std::trunc(imageWidth * zoom + 0.5) < kMinDrawn) zoom = kDrawnWidth / imageWidth;
  if (std::trunc(imageHeight * zoom + 0.5) < kMinDrawn) zoom = kDrawnWidth / imageHeight;
  tile->SetZoom(float(zoom));
  // Read back from the tile, which was given a float, so that the origin below is worked out with
  // the zoom really in use.
  m_zoom = tile->GetZoom();
  // The point under the anchor stays where it is.
  const double ratio = m_zoom / m_startZoom;
  // Example: anchor 100, origin 60 and ratio 2 give 100 - 40 * 2 = 20. The image point 40 pixels
  // from the origin is now 80 from it, still at 100.
  const double ox = std::trunc(m_anchor.x + (m_startOrigin.x - m_anchor.x) * ratio + 0.5);
  const double oy = std::trunc(m_anchor.y + (m_startOrigin.y - m_anchor.y) * ratio + 0.5);
  // The pan is the tile's middle measured from the image origin: a width of 512 and an origin of
  // 20 give 236.
  POINT pan{LONG(std::clamp(w / 2 - ox, double(INT_MIN), double(INT_MAX))),
            LONG(std::clamp(h / 2 - oy, double(INT_MIN), double(INT_MAX)))};
  tile->ClampPan(pan, int32_t(w), int32_t(h));
  tile->SetPanCenter(pan.x, pan.y);
  MMrenderDraggedTile(m_view, tile, m_activeTile, &m_region, GetDragFlag());
  m_lastZoom = m_zoom;
  return 1;
}

void CMMdispModeZoom::InvalidateTileRect(const RECT &rect) {
  if (!hasWindow()) return;
  const RECT r = offsetBy(rect, m_view->GetLayoutOffset());
  m_view->InvalidateRect(&r, TRUE);
}

int CMMdispModeZoom::Finish(CPoint) {
  if (!m_view || !m_active) return 0;
  finishView(true);
  return 1;
}

// Unlike Finish this puts back the zoom and pan saved at the press, then redraws. Other views are
// not told, as nothing has changed for them.
int CMMdispModeZoom::Stop() {
  releaseImage();
  if (!m_active) return 1;
  if (CIrc *tile = GetTile()) {
    tile->SetZoom(float(m_startZoom));
    tile->SetPanCenter(m_startPan.x, m_startPan.y);
    tile->SetVisibleRect(nullptr);
  }
  if (m_view) {
    m_view->SetOverlaysShown(TRUE);
    m_view->Redraw(1);
    m_view->SetDisplayChanged(TRUE);
    if (hasWindow()) m_view->UpdateDisplay(0);
  }
  end();
  return 1;
}

void CMMdispModeZoom::DrawOverlay(CDC *dc, const RECT *rect, CPalette *palette) {
  if (!m_view) return;
  MMtileFeedback record;
  record.tile = m_tile;
  record.zoom = m_zoom;
  m_view->DrawModeFeedback(GetName(), &record, dc, rect, palette);
}

// ---- roaming --------------------------------------------------------------------------------

void CMMdispModeRoaming::SetFlags(int32_t on) { g_settings.roamingFlags = on != 0; }
int32_t CMMdispModeRoaming::GetFlags() { return g_settings.roamingFlags; }

int CMMdispModeRoaming::GetName() { return CMMdispMode::FindName(kMMdispModeRoaming); }
int CMMdispModeRoaming::GetActionIndex() { return kMMmouseRoaming; }
int CMMdispModeRoaming::GetDragFlag() { return GetFlags() == 0; }

CIrc *CMMdispModeRoaming::GetTile() { return cachedTile(); }

int CMMdispModeRoaming::OnButtonDown(CPoint point) {
  if (!m_view) return 0;
  forgetTile();
  CDIBlayout *layout = m_view->GetLayout();
  CIrc *tile = GetTile();
  if (!layout || !tile) return 0;
  m_activeTile = layout->GetActiveTile();
  // Saved both as the base of every move and for Stop to restore.
  m_startPan = tile->GetPanOffset();
  ::SetRectEmpty(&m_region);
  begin(point, kMMcursorRoaming, true, true);
  return 1;
}

// Each pan is worked out from the press, never from the last one, so a pan held at the limit picks
// up no error. Dragging 30 pixels to the right lowers pan.x by 30, and the image follows the
// mouse.
int CMMdispModeRoaming::OnMouseMove(CPoint point) {
  if (!m_view || !m_active) return 0;
  CIrc *tile = GetTile();
  CDIBlayout *layout = m_view->GetLayout();
  if (!tile || !layout) return 0;
  const RECT t = layout->GetTileRect(m_activeTile);
  // Pixel for pixel with the mouse, in zoomed-image pixels.
  POINT pan{
      LONG(std::clamp<int64_t>(int64_t(m_startPan.x) + m_start.x - point.x, INT_MIN, INT_MAX)),
      LONG(std::clamp<int64_t>(int64_t(m_startPan.y) + m_start.y - point.y, INT_MIN, INT_MAX))};
  tile->ClampPan(pan, t.right - t.left, t.bottom - t.top);
  tile->SetPanCenter(pan.x, pan.y);
  MMrenderDraggedTile(m_view, tile, m_activeTile, &m_region, GetDragFlag());
  m_last = point;
  return 1;
}

int CMMdispModeRoaming::Finish(CPoint) {
  if (!m_view || !m_active) return 0;
  CIrc *tile = GetTile();
  // A fitted tile is switched to factor mode; a tile in another zoom mode keeps that mode.
  finishView(tile && tile->GetZoomMode() == MM_ZOOM_FIT);
  return 1;
}

// Puts back the pan only, since roaming does not change the zoom factor.
int CMMdispModeRoaming::Stop() {
  releaseImage();
  if (!m_active) return 1;
  if (CIrc *tile = GetTile()) {
    tile->SetPanCenter(m_startPan.x, m_startPan.y);
    tile->SetVisibleRect(nullptr);
  }
  if (m_view) {
    m_view->SetOverlaysShown(TRUE);
    m_view->Redraw(1);
    if (hasWindow()) m_view->UpdateDisplay(0);
  }
  end();
  return 1;
}

// ---- registration ---------------------------------------------------------------------------

bool MMregisterDispModes(void) {
  // Registration stops at the first mode that fails, so after false the later ones have not been
  // registered.
  return MMsetDispModeMaker(kMMdispModeDWL, make<CMMdispModeDWL>) &&
         MMsetDispModeMaker(kMMdispModeZoom, make<CMMdispModeZoom>) &&
         MMsetDispModeMaker(kMMdispModeRoaming, make<CMMdispModeRoaming>) &&
         MMsetDispModeMaker(kMMdispModeStack, make<CMMdispModeStack>);
}

// Restores the settings of all four modes; the synchronizer is not part of them and stays set.
void MMresetDispModeSettings(void) { g_settings = Settings(); }
