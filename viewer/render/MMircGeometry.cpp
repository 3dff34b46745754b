// Where a tile's image lies and how view points map to image pixels: pixel
// aspect, orientation, zoom and pan. Every caller (rendering, hit tests,
// annotations, synchronised zoom) goes through these, so they agree.
#include <algorithm>
#include <cmath>

#include "dicom/DCODpresentationState.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMirc.h"

namespace {

// Spacings and ratios beyond these are not believed.
constexpr double kMMmaxSpacing = 1000000.0;
constexpr double kMMminAspect = 0.001;
constexpr double kMMmaxAspect = 1000.0;
// The least part of an image that panning keeps in view.
constexpr int32_t kMMminVisiblePart = 8;

// first / second when both are believable, else 0.
double believableRatio(double first, double second) {
  // Written as a negated range test so that NaN fails as well as zero, negative and oversized
  // values.
  if (!(first > 0 && first <= kMMmaxSpacing && second > 0 && second <= kMMmaxSpacing)) return 0;
  const double r = first / second;
  return r >= kMMminAspect && r <= kMMmaxAspect ? r : 0;
}

bool isEmpty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

void normalise(RECT &r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
}

}  // namespace

// The base orientation comes from the presentation state if there is one, else from the display
// settings. The tile's own turn is composed on top, so it acts on the already oriented image.
CImageOrientation MMbuildIrcOrientation(CIrc *tile) {
  CImageOrientation o;
  if (!tile) return o;
  if (DCODpresentationState *ps = tile->GetPresentationState())
    o.Set(ps->orientation);
  else if (CMMdisplaySettings *s = tile->GetDisplaySettings())
    o = s->m_orientation;
  if (CMMviewGeometry *g = tile->PeekGeometry()) o.Compose(g->m_orientation.Get());
  return o;
}

CImageOrientation CIrc::GetOrientationState() { return MMbuildIrcOrientation(this); }

// Gives the stretch of stored columns (x) and rows (y). With a displayed area the ratio goes
// entirely into x, from the spacings first and the aspect pair second, so x may be below 1.
// Without one, the frame's ratio enlarges one axis: 2 gives x = 2, while 0.5 gives y = 2.
void CIrc::GetPixelAspect(float &x, float &y) {
  x = y = 1.0f;
  if (m_area) {
    double r = believableRatio(m_area->pixelSpacingColumn, m_area->pixelSpacingRow);
    if (r == 0) r = believableRatio(m_area->aspectHorizontal, m_area->aspectVertical);
    x = r == 0 ? 1.0f : float(r);
    return;
  }
  if (!m_frame) return;
  const float r = m_frame->GetAspectRatio();
  if (!(r > 0)) return;
  if (r > 1)
    x = r;
  else
    y = 1.0f / r;
}

void CIrc::storedAspect(float &x, float &y) {
  if (m_area) {
    // Zero marks the cached factors as not yet computed. Computed ones cannot be zero, since a
    // believable ratio is at least 0.001.
    if (m_areaAspectX == 0 || m_areaAspectY == 0) GetPixelAspect(m_areaAspectX, m_areaAspectY);
    x = m_areaAspectX;
    y = m_areaAspectY;
    return;
  }
  x = m_settings ? m_settings->m_aspectX : 1.0f;
  y = m_settings ? m_settings->m_aspectY : 1.0f;
}

float CIrc::GetAspectX() {
  // The stored factors belong to columns and rows. In a transposed view the rows run horizontally,
  // so the two change places.
  float x, y;
  storedAspect(x, y);
  return GetOrientationState().IsTransposed() ? y : x;
}

float CIrc::GetAspectY() {
  float x, y;
  storedAspect(x, y);
  return GetOrientationState().IsTransposed() ? x : y;
}

int32_t CIrc::GetScaledWidth() {
  float x, y;
  storedAspect(x, y);
  return m_frame ? MMrnd(double(m_frame->GetColumns()) * x) : 0;
}

int32_t CIrc::GetScaledHeight() {
  float x, y;
  storedAspect(x, y);
  return m_frame ? MMrnd(double(m_frame->GetRows()) * y) : 0;
}

int32_t CIrc::GetImageWidth() {
  return GetOrientationState().IsTransposed() ? GetScaledHeight() : GetScaledWidth();
}

int32_t CIrc::GetImageHeight() {
  return GetOrientationState().IsTransposed() ? GetScaledWidth() : GetScaledHeight();
}

SIZE CIrc::GetZoomedSize() {
  const double z = GetZoom();
  return SIZE{MMrnd(GetImageWidth() * z), MMrnd(GetImageHeight() * z)};
}

// Pan is kept as a fraction of the zoomed size and names the image point at the view centre, so it
// holds its place when the zoom changes. Without geometry the image is centred.
POINT CIrc::GetPanOffset() {
  const SIZE s = GetZoomedSize();
  const double px = m_geometry ? m_geometry->m_panX : 0.5,
               py = m_geometry ? m_geometry->m_panY : 0.5;
  return POINT{MMrnd(px * s.cx), MMrnd(py * s.cy)};
}

// The image's upper-left corner relative to the tile's. In a tile 400 wide, an image zoomed to
// 1000 with pan 0.5 starts at 200 - 500 = -300.
POINT CIrc::GetImageOrigin() {
  const POINT pan = GetPanOffset();
  const int64_t w = int64_t(m_rect.right) - m_rect.left, h = int64_t(m_rect.bottom) - m_rect.top;
  return POINT{int32_t(w / 2 - pan.x), int32_t(h / 2 - pan.y)};
}

void CIrc::SetPanCenter(int32_t x, int32_t y) {
  if (!GetGeometry()) return;
  const SIZE s = GetZoomedSize();
  if (s.cx > 0) m_geometry->m_panX = float(double(x) / s.cx);
  if (s.cy > 0) m_geometry->m_panY = float(double(y) / s.cy);
}

void CIrc::ClampPan(POINT &point, int32_t viewWidth, int32_t viewHeight) {
  const SIZE s = GetZoomedSize();
  auto clampAxis = [](LONG &v, int32_t zoomed, int32_t view) {
    // Half the image or half the view must stay visible, whichever is smaller, but at least the
    // minimum. An image zoomed to 100 in a view of 400 gives e = 50 and a pan of -150 to 250; at
    // -150 the origin is 350, leaving 50 pixels in view.
    int32_t e = zoomed < view ? zoomed / 2 : view / 2;
    e = std::max(e, kMMminVisiblePart);
    const int64_t lower = int64_t(e) - view / 2;
    const int64_t upper = int64_t(view / 2) + zoomed - e;
    if (v < lower)
      v = LONG(lower);
    else if (v >= upper)
      v = LONG(upper);
  };
  clampAxis(point.x, s.cx, viewWidth);
  clampAxis(point.y, s.cy, viewHeight);
}

// The zoomed sizes of a zoom must lie in 1 .. kMMmaxZoomedSize; without a
// frame any positive finite zoom passes.
static bool zoomAcceptable(CIrc *tile, double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return false;
  const int64_t w = tile->GetImageWidth(), h = tile->GetImageHeight();
  if (w <= 0 || h <= 0) return true;
  // Adding a half mirrors the rounding of the zoomed size: 0.5 pixels still count as 1, while 0.4
  // is refused.
  const double zw = w * factor + 0.5, zh = h * factor + 0.5;
  return zw >= 1 && zh >= 1 && zw < double(kMMmaxZoomedSize) + 1 &&
         zh < double(kMMmaxZoomedSize) + 1;
}

// A refused factor changes nothing and returns 0. The zoom mode is left to the caller, which sets
// it after success.
int32_t CIrc::SetZoom(float factor) {
  if (!zoomAcceptable(this, factor) || !GetGeometry()) return 0;
  m_geometry->m_zoom = factor;
  SetModified(1);
  return 1;
}

int32_t CIrc::ZoomToRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                         int32_t viewWidth, int32_t viewHeight, int32_t clamp) {
  if (!m_frame || !GetGeometry()) return 0;
  if (clamp) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, GetImageWidth());
    bottom = std::min(bottom, GetImageHeight());
  }
  if (right <= left || bottom <= top || viewWidth <= 0 || viewHeight <= 0) return 0;
  // The smaller ratio keeps the whole rectangle in view: 200 x 100 pixels in a view of 400 x 400
  // gives min(2, 4) = 2.
  const double zoom = std::min(double(viewWidth) / (double(right) - left),
                               double(viewHeight) / (double(bottom) - top));
  if (!zoomAcceptable(this, float(zoom))) return 0;
  if (m_geometry->m_zoomMode == MM_ZOOM_FREE && float(zoom) != 1.0f)
    m_geometry->m_zoomMode = MM_ZOOM_FACTOR;
  // The zoom is stored before centring because SetPanCenter turns its point into a fraction of the
  // zoomed size.
  m_geometry->m_zoom = float(zoom);
  SetPanCenter(MMrnd(zoom * (double(left) + right) / 2), MMrnd(zoom * (double(top) + bottom) / 2));
  return 1;
}

// Returns the state's displayed area in view orientation, in pixels before aspect scaling, as a
// half-open rectangle from 0. Corners 1 and 512 become 0 and 512. Without an area or frame the
// result is empty, which callers test for.
RECT CIrc::GetDisplayedArea() {
  RECT r{0, 0, 0, 0};
  if (!m_area || !m_frame) return r;
  r = RECT{m_area->topLeftX, m_area->topLeftY, m_area->bottomRightX, m_area->bottomRightY};
  normalise(r);
  const CImageOrientation o = GetOrientationState();
  const int32_t w = m_frame->GetColumns(), h = m_frame->GetRows();
  int32_t x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom;
  o.MapCoordinates(x1, y1, w, h, false);
  o.MapCoordinates(x2, y2, w, h, false);
  r = RECT{x1, y1, x2, y2};
  // Turning or mirroring can swap the corners, so they are put in order again before the first one
  // is lowered.
  normalise(r);
  // The corners name the first and the last pixel shown (from 1): the area
  // is BRHC - TLHC + 1 pixels across, from pixel TLHC - 1 (from 0).
  --r.left;
  --r.top;
  return r;
}

float CIrc::ComputeFitZoom(int32_t viewWidth, int32_t viewHeight) {
  if (viewWidth <= 0 || viewHeight <= 0) return 0;
  if (!m_area) {
    const int32_t iw = GetImageWidth(), ih = GetImageHeight();
    if (iw <= 0 || ih <= 0) return 0;
    // The relatively wider side limits the zoom. A square image of 512 in a view of 1000 x 500 is
    // limited by height: 500 / 512, about 0.98.
    if (double(viewWidth) / viewHeight < double(iw) / ih) return float(double(viewWidth) / iw);
    return float(double(viewHeight) / ih);
  }
  const RECT a = GetDisplayedArea();
  const double x = GetAspectX(), y = GetAspectY();
  // Both edges are scaled and rounded before subtracting, so the extent is a whole number of
  // scaled pixels between them.
  const int64_t w = int64_t(MMrnd(a.right * x)) - MMrnd(a.left * x);
  const int64_t h = int64_t(MMrnd(a.bottom * y)) - MMrnd(a.top * y);
  if (w <= 0 || h <= 0) return 0;
  return float(std::min(double(viewWidth) / w, double(viewHeight) / h));
}

void CIrc::CenterOnVisibleRect() {
  if (!GetGeometry()) return;
  const RECT a = GetDisplayedArea();
  if (isEmpty(a) || !m_frame) {
    m_geometry->m_panX = m_geometry->m_panY = 0.5f;
    return;
  }
  const bool t = GetOrientationState().IsTransposed();
  const int32_t w = t ? m_frame->GetRows() : m_frame->GetColumns();
  const int32_t h = t ? m_frame->GetColumns() : m_frame->GetRows();
  // The centre becomes a fraction of the unscaled image size in view orientation. Aspect and zoom
  // would scale both terms alike, so neither is needed.
  const int64_t cx = (int64_t(a.left) + a.right) / 2, cy = (int64_t(a.top) + a.bottom) / 2;
  if (w > 0) m_geometry->m_panX = float(double(cx) / w);
  if (h > 0) m_geometry->m_panY = float(double(cy) / h);
}

void CIrc::ComputeVisibleRect(RECT &out) {
  const RECT a = GetDisplayedArea();
  if (!isEmpty(a)) {
    out = a;
    return;
  }
  const POINT o = GetImageOrigin();
  const double z = GetZoom();
  const int32_t rw = m_rect.right - m_rect.left, rh = m_rect.bottom - m_rect.top;
  RECT r;
  r.left = MMrnd(-o.x / z);
  r.top = MMrnd(-o.y / z);
  r.right = MMrnd(double(r.left) + MMrnd(rw / z));
  r.bottom = MMrnd(double(r.top) + MMrnd(rh / z));
  normalise(r);
  // An image panned out of the view still answers one pixel at its edge.
  const LONG w = std::max(GetImageWidth(), 1), h = std::max(GetImageHeight(), 1);
  // Left is limited first so that left + 1 never exceeds w, which keeps the next clamp's bounds in
  // order. With w = 500 and left at 700, the result is 499 to 500.
  r.left = std::clamp<LONG>(r.left, 0, w - 1);
  r.top = std::clamp<LONG>(r.top, 0, h - 1);
  r.right = std::clamp<LONG>(r.right, r.left + 1, w);
  r.bottom = std::clamp<LONG>(r.bottom, r.top + 1, h);
  out = r;
}

// Converts in two steps, from zoomed to aspect-scaled and then to unscaled pixels, still in view
// orientation. With origin -100, zoom 2 and aspect 1, view x 100 gives 200 / 2 = 100. Points
// outside are converted too and return false; an empty image leaves the point untouched.
bool CIrc::ViewToImage(POINT &point) {
  const POINT o = GetImageOrigin();
  const SIZE z = GetZoomedSize();
  const double x = double(point.x) - o.x, y = double(point.y) - o.y;
  const bool inside = x >= 0 && x < z.cx && y >= 0 && y < z.cy;
  if (z.cx <= 0 || z.cy <= 0) return false;
  const int32_t sx = MMrnd(GetImageWidth() * x / z.cx), sy = MMrnd(GetImageHeight() * y / z.cy);
  point.x = MMtrunc(sx / double(GetAspectX()));
  point.y = MMtrunc(sy / double(GetAspectY()));
  return inside;
}

bool CIrc::ImageToView(POINT &point) {
  const int32_t iw = GetImageWidth(), ih = GetImageHeight();
  const bool inside = point.x >= 0 && point.x < iw && point.y >= 0 && point.y < ih;
  if (iw <= 0 || ih <= 0) return false;
  const SIZE z = GetZoomedSize();
  // The aspect is applied before the zoom, the reverse of ViewToImage, and the origin is added
  // last.
  const int32_t sx = MMtrunc(point.x * double(GetAspectX())),
                sy = MMtrunc(point.y * double(GetAspectY()));
  const POINT o = GetImageOrigin();
  point.x = MMrnd(double(sx) * z.cx / iw) + o.x;
  point.y = MMrnd(double(sy) * z.cy / ih) + o.y;
  return inside;
}
