// Turns a tile into pixels of a destination image: the visible part of the
// frame is resampled through one table (window/level composed with the
// display LUT) straight into the covered region of the destination,
// re-oriented there, then overlay planes and display shutters are written.
// Every engine object of a call is freed on every way out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "dicom/DCODpresentationState.h"
#include "gp/GPobject.h"
#include "gp/GPresize.h"
#include "gp/GPresizeLut.h"
#include "ui/MMpalette.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMlutTable.h"
#include "viewer/render/MMdisplayHost.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMlutCorrection.h"
#include "viewer/render/MMwindowLevel.h"

namespace {

// Covered regions this thin draw nothing.
constexpr int32_t kMMminRegionSide = 2;
// Largest DICOM presentation value (16 bits).
constexpr double kMMmaxPValue = 65535.0;
// The grey of a level in the three colour bytes of a 32-bit pixel.
constexpr uint32_t kMMgreyBytes = 0x10101;
// Mask values: what a destination pixel of the covered region receives.
enum : uint8_t { MaskNone = 0, MaskShutter = 1, MaskOverlay = 2 };

class CMMhostDefault : public CMMdisplayHost {};
CMMhostDefault defaultHost;
CMMdisplayHost *currentHost = nullptr;

void freeObject(GPobject *&o) {
  if (o) GPfreeObject(o);
  o = nullptr;
}

// Is DICOM pixel (column c, row r), both from 1, hidden by the shutter?
bool shuttered(const DCODshutter &s, int64_t c, int64_t r) {
  switch (s.shutterShape) {
    case 1:
      return c < s.leftEdge || c > s.rightEdge || r < s.upperEdge || r > s.lowerEdge;
    case 2: {
      const int64_t dx = c - s.centerX, dy = r - s.centerY;
      return dx * dx + dy * dy > int64_t(s.radius) * s.radius;
    }
    case 3: {
      if (s.vertexCount < 3 || !s.vertices) return false;
      // Crossings of a ray to the right of the pixel centre (even-odd).
      const double px = double(c), py = double(r);
      bool inside = false;
      for (int32_t i = 0, j = s.vertexCount - 1; i < s.vertexCount; j = i++) {
        const double yi = s.vertices[2 * i], xi = s.vertices[2 * i + 1];
        const double yj = s.vertices[2 * j], xj = s.vertices[2 * j + 1];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
      }
      return !inside;
    }
    default:
      return false;
  }
}

// Whether the resampler of mode only ever produces values between its
// neighbours' (nearest and bilinear); cubic and spline overshoot.
bool staysInRange(int mode) {
  const int working = mode & (GP_MODE_SHRINK_BLI - 1);
  return working < GP_MODE_CUBIC || working > GP_MODE_SPLINE + 1;
}

// The engine's region of interest of the pixels where marks equal which:
// 0 with *roi null when there are none, else 0 with it made, or a status.
int roiWhere(GPobject *mask, uint8_t which, const std::vector<uint8_t> &marks, GPobject **roi) {
  *roi = nullptr;
  uint8_t *m = static_cast<uint8_t *>(GPgetData(mask));
  if (!m) return GP_E_NOMEM;
  bool any = false;
  for (size_t i = 0; i < marks.size(); ++i) {
    m[i] = marks[i] == which ? 1 : 0;
    any = any || m[i];
  }
  if (!any) return 0;
  *roi = GPnewObject(GP_KIND_ROI, "RoiGP");
  if (!*roi) return GP_E_NOMEM;
  const int st = GProiFromMask(mask, *roi);
  if (st) freeObject(*roi);
  return st;
}

// Writes value into the destination pixels of roi (element type and row
// stride are the destination's own). 0 or an engine status.
int fillRoi(GPobject *sub, GPobject *roi, char type, double value) {
  if (!roi) return 0;
  GPobject *zero = GPnewObject(GP_KIND_SCALAR, "zero");
  GPobject *pixels = nullptr;
  int st = zero ? GPallocObject(zero, 1, 0, 0, 1, type, value) : GP_E_NOMEM;
  if (!st) {
    pixels = GPgetRoiPixels(sub, roi);
    st = pixels ? GPfillConstant(zero, pixels) : (GPlastError ? GPlastError : GP_E_NOMEM);
  }
  freeObject(pixels);
  freeObject(zero);
  return st;
}

}  // namespace

// The regions of interest of a tile's overlay and shutter pixels and what
// they were made from: the covered region's geometry, the shutters' shapes
// and the overlay plane's bytes.
struct CMMmaskCache {
  std::vector<int64_t> key;
  std::vector<uint8_t> overlay;
  GPobject *overlayRoi = nullptr, *shutterRoi = nullptr;
  ~CMMmaskCache() {
    freeObject(shutterRoi);
    freeObject(overlayRoi);
  }
};

void MMfreeMaskCache(CMMmaskCache *cache) { delete cache; }

GPobject *MMnewPointVector(const char *name, int64_t x, int64_t y) {
  GPobject *o = GPnewObject(GP_KIND_VECTOR, name);
  if (!o) return nullptr;
  int32_t *d = nullptr;
  if (GPallocObject(o, 2, 0, 0, 1, 'l', 0.0) == 0) d = static_cast<int32_t *>(GPgetData(o));
  if (!d) {
    GPfreeObject(o);
    return nullptr;
  }
  d[0] = int32_t(x);
  d[1] = int32_t(y);
  return o;
}

RECT MMircCoveredRegion(CIrc *tile, const RECT &region, int32_t x, int32_t y, int64_t width,
                        int64_t height) {
  const SIZE zoomed = tile->GetZoomedSize();
  const POINT origin = tile->GetImageOrigin();
  const int64_t rw = int64_t(region.right) - region.left, rh = int64_t(region.bottom) - region.top;
  // The destination bounds the region as well: nothing is written outside it.
  const int64_t dx = int64_t(region.left) - x, dy = int64_t(region.top) - y;
  const int64_t left = std::max<int64_t>({x, origin.x, -dx});
  const int64_t top = std::max<int64_t>({y, origin.y, -dy});
  const int64_t right = std::min<int64_t>({x + rw, int64_t(origin.x) + zoomed.cx, width - dx});
  const int64_t bottom = std::min<int64_t>({y + rh, int64_t(origin.y) + zoomed.cy, height - dy});
  if (right <= left || bottom <= top) return RECT{region.left, region.top, region.left, region.top};
  return RECT{int32_t(left + dx), int32_t(top + dy), int32_t(right + dx), int32_t(bottom + dy)};
}

CMMdisplayHost *MMgetDisplayHost(void) { return currentHost ? currentHost : &defaultHost; }
void MMsetDisplayHost(CMMdisplayHost *host) { currentHost = host; }

// The objects of one call; the destructor frees them and unlocks the frame.
struct MMircRenderCall {
  CMMframe *frame = nullptr;
  GPobject *pixels = nullptr, *overlay = nullptr;
  GPobject *ulc = nullptr, *size = nullptr, *mosaicUlc = nullptr, *mosaicLrc = nullptr;
  GPobject *sub = nullptr, *inter = nullptr;
  // Geometry of the call.
  CImageOrientation orientation;
  RECT visible{};  // V: the covered part in tile coordinates
  POINT origin{};
  SIZE zoomed{};  // view orientation
  int32_t width = 0, height = 0;

  ~MMircRenderCall() {
    freeObject(inter);
    freeObject(sub);
    freeObject(mosaicLrc);
    freeObject(mosaicUlc);
    freeObject(size);
    freeObject(ulc);
    if (overlay) frame->FreeOverlayImage();
    if (pixels) frame->FreePixelImage();
  }

  // The common set-up after the pixels are locked: clips the region and
  // makes the corner vectors and the sub-image. A render status to return,
  // or 1 to go on.
  int32_t prepare(CIrc *tile, GPobject *destination, RECT &region, int32_t x, int32_t y) {
    orientation = tile->GetOrientationState();
    zoomed = tile->GetZoomedSize();
    origin = tile->GetImageOrigin();
    const RECT covered =
        MMircCoveredRegion(tile, region, x, y, GPgetWidth(destination), GPgetHeight(destination));
    if (covered.right <= covered.left || covered.bottom <= covered.top) {
      region = covered;
      return MM_RENDER_NOTHING;
    }
    const int64_t dx = int64_t(region.left) - x, dy = int64_t(region.top) - y;
    const int64_t left = covered.left - dx, top = covered.top - dy;
    const int64_t right = covered.right - dx, bottom = covered.bottom - dy;
    visible = RECT{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    region = covered;
    width = int32_t(right - left);
    height = int32_t(bottom - top);
    if (width <= kMMminRegionSide || height <= kMMminRegionSide) return MM_RENDER_NOTHING;

    mosaicUlc = MMnewPointVector("Mosaic_ULC", region.left + 1, region.top + 1);
    mosaicLrc = MMnewPointVector("Mosaic_LRC", region.right, region.bottom);
    // The visible part in the stored orientation of the zoomed image.
    CImageOrientation inverse = orientation;
    inverse.Invert();
    int32_t x1 = int32_t(left - origin.x), y1 = int32_t(top - origin.y);
    int32_t x2 = x1 + width - 1, y2 = y1 + height - 1;
    inverse.MapCoordinates(x1, y1, zoomed.cx, zoomed.cy, true);
    inverse.MapCoordinates(x2, y2, zoomed.cx, zoomed.cy, true);
    CImageSize stored{zoomed.cx, zoomed.cy};
    orientation.TransformSize(stored);
    ulc = MMnewPointVector("Destination_ULC", std::min(x1, x2), std::min(y1, y2));
    size = MMnewPointVector("Destination_Size", stored.cx, stored.cy);
    sub = GPnewObject(GP_KIND_IMAGE, "subImage");
    if (!mosaicUlc || !mosaicLrc || !ulc || !size || !sub) return MM_RENDER_NOTHING;
    if (GPsubImage(mosaicUlc, mosaicLrc, destination, sub) != 0) return MM_RENDER_NOTHING;
    return 1;
  }

  bool transposesNonSquare() const { return orientation.IsTransposed() && width != height; }

  // The target of the resampling: "interImage" for a turned or mirrored
  // region, turned into the sub-image afterwards (with the caches off only
  // for a transposing orientation of a non-square region, the rest turned
  // in place), else the sub-image itself. The intermediate's memory is kept
  // between renders.
  GPobject *resampleTarget() {
    const bool cached = MMrenderCachesOn();
    if (cached ? orientation.Get() == 0 : !transposesNonSquare()) return sub;
    const bool transposed = orientation.IsTransposed();
    const int32_t iw = transposed ? height : width, ih = transposed ? width : height;
    const char type = GPgetElementType(sub);
    inter = GPnewObject(GP_KIND_IMAGE, "interImage");
    if (!inter || GPallocObject(inter, iw, ih, 0, 1, type, 0.0) != 0) return nullptr;
    const size_t element = type == 'C' || type == 'c' ? 1 : type == 'S' || type == 's' ? 2 : 4;
    if (!cached) return inter;
    static std::vector<uint32_t> memory;  // UI thread only
    try {
      const size_t words = (size_t(iw) * size_t(ih) * element + 3) / 4;
      if (memory.size() < words) memory.resize(words);
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
    return GPattachFrameData(inter, 1, memory.data()) ? inter : nullptr;
  }

  int32_t orient() {
    return orientation.ApplyToImage(inter ? inter : sub, sub) ? MM_RENDER_DRAWN : MM_RENDER_NOTHING;
  }
};

int32_t CIrc::drawMasks(GPobject *sub, const RECT &visible, POINT origin, SIZE zoomed,
                        GPobject *overlay, bool shutter, bool paletteDestination) {
  DCODpresentationState *ps = shutter ? GetPresentationState() : nullptr;
  const bool shutters = ps && ps->shutters && ps->shutterCount > 0;
  const char overlayType = overlay ? GPgetElementType(overlay) : 0;
  const bool overlays =
      overlay && (overlayType == 'C' || overlayType == 'S') && MMgetDisplayHost()->GetShowOverlay();
  if (!shutters && !overlays) return 0;
  const int64_t w = int64_t(visible.right) - visible.left,
                h = int64_t(visible.bottom) - visible.top;
  const CImageOrientation o = GetOrientationState();
  CImageOrientation inverse = o;
  inverse.Invert();
  CImageSize stored{zoomed.cx, zoomed.cy};
  o.TransformSize(stored);
  const int64_t cols = m_frame->GetColumns(), rows = m_frame->GetRows();
  const int64_t ow = overlays ? GPgetWidth(overlay) : 0, oh = overlays ? GPgetHeight(overlay) : 0;
  const uint8_t *o8 =
      overlays && overlayType == 'C' ? static_cast<uint8_t *>(GPgetData(overlay)) : nullptr;
  const uint16_t *o16 =
      overlays && overlayType == 'S' ? static_cast<uint16_t *>(GPgetData(overlay)) : nullptr;
  if (stored.cx <= 0 || stored.cy <= 0) return 0;

  // What the masks depend on: the region's geometry, the shutters' shapes
  // and the overlay plane's bytes.
  const uint8_t *overlayBytes = o8 ? o8 : reinterpret_cast<const uint8_t *>(o16);
  const size_t overlayLength = overlays ? size_t(ow * oh) * (o8 ? 1 : 2) : 0;
  std::vector<int64_t> key;
  try {
    key = {visible.left, visible.top, visible.right, visible.bottom, origin.x, origin.y, zoomed.cx,
           zoomed.cy,    o.Get(),     cols,          rows,           shutters, overlays, ow,
           oh,           overlayType};
    for (int32_t k = 0; shutters && k < ps->shutterCount; ++k) {
      const DCODshutter &z = ps->shutters[k];
      key.insert(key.end(), {z.shutterShape, z.leftEdge, z.upperEdge, z.rightEdge, z.lowerEdge,
                             z.radius, z.centerX, z.centerY, z.vertexCount});
      for (int64_t v = 0; z.vertices && v < 2 * int64_t(z.vertexCount); ++v)
        key.push_back(z.vertices[v]);
    }
  } catch (const std::bad_alloc &) {
    return GP_E_NOMEM;
  }
  const bool cached = MMrenderCachesOn();
  const bool hit =
      cached && m_masks && m_masks->key == key && m_masks->overlay.size() == overlayLength &&
      (!overlayLength || std::memcmp(m_masks->overlay.data(), overlayBytes, overlayLength) == 0);
  CMMmaskCache once;  // the regions of this render alone, with the caches off
  CMMmaskCache *masks = cached ? m_masks : &once;
  int st = 0;
  if (!hit) {
    if (cached) {
      delete m_masks;
      m_masks = masks = new (std::nothrow) CMMmaskCache;
      if (!masks) return GP_E_NOMEM;
    }
    std::vector<uint8_t> marks;
    // Each destination pixel takes the stored pixel the resampler anchors it
    // on (upper-left, rounding down), so masks cover exactly the display
    // pixels of the image pixels they name.
    auto mark = [&](uint8_t &m, int64_t c, int64_t r, int64_t oc, int64_t orr) {
      if (shutters)
        for (int32_t k = 0; k < ps->shutterCount && m == MaskNone; ++k)
          if (shuttered(ps->shutters[k], c, r)) m = MaskShutter;
      if (m == MaskNone && overlays && oc >= 0 && oc < ow && orr >= 0 && orr < oh) {
        const int64_t k = orr * ow + oc;
        if (o8 ? o8[k] != 0 : o16 && o16[k] != 0) m = MaskOverlay;
      }
    };
    const int32_t x0 = int32_t(visible.left - origin.x), y0 = int32_t(visible.top - origin.y);
    try {
      marks.assign(size_t(w * h), MaskNone);
      if (!MMrenderCachesOn()) {
        // The reference: every pixel mapped on its own.
        for (int64_t j = 0; j < h; ++j)
          for (int64_t i = 0; i < w; ++i) {
            int32_t sx = int32_t(x0 + i), sy = int32_t(y0 + j);
            inverse.MapCoordinates(sx, sy, zoomed.cx, zoomed.cy, true);
            mark(marks[size_t(j * w + i)], int64_t(sx) * cols / stored.cx + 1,
                 int64_t(sy) * rows / stored.cy + 1, int64_t(sx) * ow / stored.cx,
                 int64_t(sy) * oh / stored.cy);
          }
      } else {
        // The mapping is a rigid transform, so a pixel's stored coordinates
        // are its column's part plus its row's; the divisions go in tables
        // over the few stored coordinates the region reaches.
        int32_t bx = x0, by = y0;
        inverse.MapCoordinates(bx, by, zoomed.cx, zoomed.cy, true);
        std::vector<int32_t> ix(static_cast<size_t>(w)), iy(ix.size()), jx(static_cast<size_t>(h)),
            jy(jx.size());
        for (int64_t i = 0; i < w; ++i) {
          int32_t a = int32_t(x0 + i), b = y0;
          inverse.MapCoordinates(a, b, zoomed.cx, zoomed.cy, true);
          ix[size_t(i)] = a - bx;
          iy[size_t(i)] = b - by;
        }
        for (int64_t j = 0; j < h; ++j) {
          int32_t a = x0, b = int32_t(y0 + j);
          inverse.MapCoordinates(a, b, zoomed.cx, zoomed.cy, true);
          jx[size_t(j)] = a;
          jy[size_t(j)] = b;
        }
        auto span = [](const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
          const auto [a0, a1] = std::minmax_element(a.begin(), a.end());
          const auto [b0, b1] = std::minmax_element(b.begin(), b.end());
          return std::pair<int64_t, int64_t>(int64_t(*a0) + *b0, int64_t(*a1) + *b1);
        };
        const auto [sxMin, sxMax] = span(ix, jx);
        const auto [syMin, syMax] = span(iy, jy);
        std::vector<int64_t> col(size_t(sxMax - sxMin + 1)), ocol(col.size());
        std::vector<int64_t> row(size_t(syMax - syMin + 1)), orow(row.size());
        for (size_t k = 0; k < col.size(); ++k) {
          const int64_t sx = sxMin + int64_t(k);
          col[k] = sx * cols / stored.cx + 1;
          ocol[k] = sx * ow / stored.cx;
        }
        for (size_t k = 0; k < row.size(); ++k) {
          const int64_t sy = syMin + int64_t(k);
          row[k] = sy * rows / stored.cy + 1;
          orow[k] = sy * oh / stored.cy;
        }
        for (int64_t j = 0; j < h; ++j) {
          uint8_t *line = marks.data() + j * w;
          const int64_t jxj = jx[size_t(j)] - sxMin, jyj = jy[size_t(j)] - syMin;
          for (int64_t i = 0; i < w; ++i) {
            const size_t cx = size_t(ix[size_t(i)] + jxj), cy = size_t(iy[size_t(i)] + jyj);
            mark(line[i], col[cx], row[cy], ocol[cx], orow[cy]);
          }
        }
      }
    } catch (const std::bad_alloc &) {
      return GP_E_NOMEM;
    }

    GPobject *mask = GPnewObject(GP_KIND_IMAGE, "shutterMask");
    st = mask ? GPallocObject(mask, int(w), int(h), 0, 1, 'C', 0.0) : GP_E_NOMEM;
    if (!st && overlays) st = roiWhere(mask, MaskOverlay, marks, &masks->overlayRoi);
    if (!st && shutters) st = roiWhere(mask, MaskShutter, marks, &masks->shutterRoi);
    freeObject(mask);
    if (!st && cached) {
      try {
        masks->key = std::move(key);
        masks->overlay.assign(overlayBytes, overlayBytes + overlayLength);
      } catch (const std::bad_alloc &) {
        masks->key.clear();  // never matches
      }
    }
    if (st) {
      if (cached) {
        delete m_masks;
        m_masks = nullptr;
      }
      return st;
    }
  }

  const char type = GPgetElementType(sub);
  const bool wide = type == 'L' || type == 'l';
  GPobject *dispLut = GetDisplayLut();
  const uint8_t *palette = paletteDestination && dispLut && GPgetElementType(dispLut) == 'C'
                               ? static_cast<uint8_t *>(GPgetData(dispLut))
                               : nullptr;
  auto level = [&](int32_t v) -> double {
    v = std::clamp(v, 0, kMMtopDisplayLevel);
    if (wide) return double(uint32_t(v) * kMMgreyBytes);
    return palette ? palette[v] : v;
  };
  if (overlays)
    st = fillRoi(sub, masks->overlayRoi, type,
                 wide ? double(kMMoverlayColour) : level(kMMtopDisplayLevel));
  if (!st && shutters) {
    // Every shutter of the state shares its one presentation value.
    const uint16_t p = uint16_t(ps->shutters[0].presentationValue);
    const int32_t v8 = MMrnd(p * double(kMMtopDisplayLevel) / kMMmaxPValue);
    st = fillRoi(sub, masks->shutterRoi, type, level(v8));
  }
  return st;
}

int32_t CIrc::RenderWithLut(GPobject *destination, RECT &region, int32_t x, int32_t y, int32_t fast,
                            int32_t flags) {
  if (!m_frame || !destination || !m_lutSet) return MM_RENDER_NOTHING;
  if (!m_frame->IsFrameValid())
    return m_frame->IsFrameLoaded() ? MM_RENDER_INVALID : MM_RENDER_NOT_READ;
  MMircRenderCall call;
  call.frame = m_frame;
  if (!(flags & MM_RENDER_NO_SHUTTER_OVERLAY) && !(m_flags & FlagHideOverlays))
    call.overlay = m_frame->GetOverlayImage(GetPresentationState());

  // The table covers the frame's stored range before every render.
  CMMwlLutCache *cache = m_lutSet->GetCache();
  if (!cache || !m_window || !coverStoredRange()) return MM_RENDER_NOTHING;
  // Frames without rescale map stored values as they are.
  static CMMmodalityLut *const identity = new CMMmodalityLut;
  CMMmodalityLut *modality = m_frame->GetModalityLut() ? m_frame->GetModalityLut() : identity;
  const int mode = fast ? static_cast<int>(GP_MODE_NEAREST) : GetInterpolation();
  GPobject *lut = cache->Build(m_window, m_lutSet->GetCorrection(), modality,
                               m_frame->GetStoredMin(), m_frame->GetStoredMax(), staysInRange(mode),
                               m_frame->GetMinValue(), m_frame->GetMaxValue());
  if (!lut) return MM_RENDER_NOTHING;
  // The table is indexed from its own first stored value.
  const int32_t minStored = cache->GetMinStored();

  call.pixels = m_frame->GetPixelImage();
  if (!call.pixels) return MM_RENDER_NOTHING;
  const int32_t go = call.prepare(this, destination, region, x, y);
  if (go != 1) return go;

  const bool palette = MMisPaletteDevice();
  const char type = GPgetElementType(destination);
  GPobject *table = lut;
  if (palette || type == 'l' || type == 'L') {
    if (!m_lutSet->GetDisplayLut() && !m_lutSet->FillDisplayLut()) return MM_RENDER_NOTHING;
    table = m_lutSet->Compose(lut, cache->GetSerial());
    if (!table) return MM_RENDER_NOTHING;
  }
  GPobject *target = call.resampleTarget();
  if (!target) return MM_RENDER_NOTHING;
  if (GPreSizeLut(table, call.pixels, target, call.ulc, nullptr, call.size, mode, -minStored) != 0)
    return MM_RENDER_NOTHING;
  const int32_t result = call.orient();
  if (result != MM_RENDER_DRAWN) return result;
  const bool shutter = !(flags & MM_RENDER_NO_SHUTTER_OVERLAY);
  if (drawMasks(call.sub, call.visible, call.origin, call.zoomed, call.overlay, shutter,
                palette && type == 'C') != 0)
    return MM_RENDER_NOTHING;
  return MM_RENDER_DRAWN;
}

int32_t CIrc::RenderNoLut(GPobject *destination, RECT &region, int32_t x, int32_t y, int32_t,
                          int32_t flags) {
  if (!m_frame || !destination) return MM_RENDER_NOTHING;
  if (!m_frame->IsFrameValid())
    return m_frame->IsFrameLoaded() ? MM_RENDER_INVALID : MM_RENDER_NOT_READ;
  MMircRenderCall call;
  call.frame = m_frame;
  if (!(flags & MM_RENDER_NO_SHUTTER_OVERLAY) && !(m_flags & FlagHideOverlays))
    call.overlay = m_frame->GetOverlayImage(nullptr);
  call.pixels = m_frame->GetPixelImage();
  if (!call.pixels) return MM_RENDER_NOTHING;
  // Only 8-bit and packed 32-bit colour is resampled; anything else would
  // leave the destination's stale contents to be turned.
  const char pixelType = GPgetElementType(call.pixels);
  if (pixelType != 'C' && pixelType != 'L') return MM_RENDER_NOTHING;
  const int32_t go = call.prepare(this, destination, region, x, y);
  if (go != 1) return go;
  GPobject *target = call.resampleTarget();
  if (!target || GPreSize(call.pixels, target, call.ulc, nullptr, call.size, 0) != 0)
    return MM_RENDER_NOTHING;
  const int32_t result = call.orient();
  if (result != MM_RENDER_DRAWN) return result;
  if (drawMasks(call.sub, call.visible, call.origin, call.zoomed, call.overlay, false,
                MMisPaletteDevice() && GPgetElementType(destination) == 'C') != 0)
    return MM_RENDER_NOTHING;
  return MM_RENDER_DRAWN;
}
