/*
 * Keeps the device contexts behind HDC handles and the calls that create, query and change them. A
 * call looks up the context, records the setting in attrs as the caller gave it, and an apply
 * method turns that into the device values of the painter's state. Some settings, such as the
 * background mode and the clip, live in the painter's state alone. SaveDC and RestoreDC therefore
 * keep two stacks, one of attrs and one in the painter, which must stay level with each other.
 * Pens and fonts depend on the mapping, so they are worked out after the transform.
 */
#include "platform/win/gdi/dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/win/gdi/palette.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/error.h"

namespace gdi {

namespace {

// Also turns the screen's pixels into millimetres for GetDeviceCaps: 1920 pixels are 20 inches,
// reported as 508 mm.
constexpr int kDpi = 96;
constexpr double kMmPerInch = 25.4;

// A pen's width in device pixels. A cosmetic pen (a classic pen of width 0,
// an extended cosmetic pen) is one pixel whatever the mapping; any other
// width is in logical units and scales with the mapping to the device, as
// on Windows: 1 under a page mapped 4:1 is 4 pixels.
int penDeviceWidth(const PenObject &p, const Transform &toDevice) {
  const bool geometric = (p.log.lopnStyle & PS_TYPE_MASK) == PS_GEOMETRIC;
  const LONG logical = p.log.lopnWidth.x;
  if ((p.extended && !geometric) || logical <= 0) return 1;
  constexpr double kWidestPen = 1 << 16;  // pixels: far past any surface
  // The length of a logical horizontal unit after mapping, so a rotation alone leaves the width as
  // it was: m11 = 0 and m12 = 1 still give a factor of 1. The vertical scale plays no part.
  const double device = std::hypot(toDevice.m11, toDevice.m12) * double(logical);
  // Written as a negated comparison so that a NaN from a degenerate transform also lands here, and
  // so that lround and the cast to int see a value in range.
  if (!(device < kWidestPen)) return int(kWidestPen);
  return std::max(1, int(std::lround(device)));
}

// Reads the transform from the painter's state, so that must be up to date first; applyTransform
// stores it before it calls applyPen for this reason.
PenDesc penDesc(const PenObject &p, const DcObject &dc) {
  PenDesc s;
  UINT style = p.log.lopnStyle & PS_STYLE_MASK;
  s.width = penDeviceWidth(p, dc.painter.state().transform);
  s.color = dc.resolve(p.log.lopnColor);
  switch (style) {
    case PS_NULL:
      s.style = PenDesc::Style::Null;
      break;
    case PS_INSIDEFRAME:
      s.style = PenDesc::Style::InsideFrame;
      break;
    case PS_DASH:
      s.style = PenDesc::Style::Dash;
      break;
    case PS_DOT:
      s.style = PenDesc::Style::Dot;
      break;
    case PS_DASHDOT:
      s.style = PenDesc::Style::DashDot;
      break;
    case PS_DASHDOTDOT:
      s.style = PenDesc::Style::DashDotDot;
      break;
    case PS_ALTERNATE:
      s.style = PenDesc::Style::Alternate;
      break;
    case PS_USERSTYLE:
      s.style = PenDesc::Style::User;
      s.dashes = p.dashes;
      break;
    default:
      s.style = PenDesc::Style::Solid;
      break;
  }
  // Wide pens draw solid, as classic pens do.
  if (s.width > 1 && s.style != PenDesc::Style::Null && s.style != PenDesc::Style::InsideFrame)
    s.style = PenDesc::Style::Solid;
  return s;
}

}  // namespace

// A bitmap points back to the context it is selected in, and that link must not outlive the
// context. The saved levels are searched too, because a bitmap replaced after SaveDC is still held
// there. A link that names another context is left alone.
DcObject::~DcObject() {
  if (attrs.bitmap && attrs.bitmap->selectedIn == this) attrs.bitmap->selectedIn = nullptr;
  for (Attrs &a : saved)
    if (a.bitmap && a.bitmap->selectedIn == this) a.bitmap->selectedIn = nullptr;
}

// The top byte tells how to read the colour. 0x01000003 is entry 3 of the selected palette, or of
// the stock palette when none is selected, and an index past the end gives black. With another top
// byte the low 24 bits are taken as the colour itself, so 0x020000FF reads as 0x0000FF.
Rgb DcObject::resolve(COLORREF c) const {
  if ((c >> 24) == 0x01) {  // an index of the selected palette
    WORD i = static_cast<WORD>(c & 0xFFFF);
    const auto &e = attrs.palette ? attrs.palette->entries : stockPalette()->entries;
    if (i < e.size()) return makeRgb(e[i].peRed, e[i].peGreen, e[i].peBlue);
    return 0;
  }
  return toRgb(c & 0xFFFFFF);
}

void DcObject::applyTransform() {
  Transform world;
  // Outside the advanced mode the stored world transform is ignored but not erased, and the world
  // step stays at its default.
  if (attrs.graphicsMode == GM_ADVANCED) {
    const XFORM &x = attrs.world;
    world = Transform{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
  }
  double sx = 1, sy = 1;
  // Extents count in the isotropic mode alone; otherwise a logical unit is one device unit. The
  // window extents are divisors here and cannot be 0, since SetMapMode starts them at 1 and
  // setExtent refuses 0.
  if (attrs.mapMode == MM_ISOTROPIC) {
    sx = static_cast<double>(attrs.viewportExt.cx) / attrs.windowExt.cx;
    sy = static_cast<double>(attrs.viewportExt.cy) / attrs.windowExt.cy;
  }
  // The offsets make the window origin land on the viewport origin. With a scale of 4, window
  // origin 10 and viewport origin 100, the offset is 100 - 10 * 4 = 60, so logical 12 maps to 12 *
  // 4 + 60 = 108, which is 2 units of 4 pixels past 100.
  Transform page{sx,
                 0,
                 0,
                 sy,
                 attrs.viewportOrg.x - attrs.windowOrg.x * sx,
                 attrs.viewportOrg.y - attrs.windowOrg.y * sy};
  painter.state().transform = world.then(page);
  // Pen widths follow the mapping.
  if (attrs.pen) applyPen();
}

void DcObject::applyPen() { painter.state().pen = penDesc(*attrs.pen, *this); }

void DcObject::applyBrush() { painter.state().brush = brushDesc(*attrs.brush); }

// Colours are resolved against the palette selected at this moment, so the result is a snapshot: a
// palette selected later has no effect on it until applyBrush runs again. Styles without a case of
// their own paint solid.
BrushDesc DcObject::brushDesc(const BrushObject &b) const {
  BrushDesc s;
  switch (b.log.lbStyle) {
    case BS_NULL:
      s.kind = BrushDesc::Kind::Null;
      break;
    case BS_HATCHED:
      s.kind = BrushDesc::Kind::Hatch;
      s.hatch = static_cast<int>(b.log.lbHatch);
      s.color = resolve(b.log.lbColor);
      break;
    case BS_PATTERN:
      s.kind = BrushDesc::Kind::Pattern;
      s.pattern = b.pattern;
      break;
    default:
      s.kind = BrushDesc::Kind::Solid;
      s.color = resolve(b.log.lbColor);
      break;
  }
  return s;
}

// The attributes keep the COLORREF as it was given, palette index included, so that GetTextColor
// and GetBkColor can hand it back unchanged. The painter gets the resolved colour.
void DcObject::applyColors() {
  painter.state().textColor = resolve(attrs.textColor);
  painter.state().bkColor = resolve(attrs.bkColor);
}

// Brings the painter into line with attrs as a whole. A pen and a brush must be selected by now,
// as both are dereferenced without a test. The font is dropped here and chosen again by the next
// call to font().
void DcObject::applyAll() {
  applyTransform();
  applyPen();
  applyBrush();
  applyColors();
  painter.state().font.reset();
  painter.stateChanged();
}

namespace {

// How much the logical-to-device mapping scales lengths (the square root of
// its area factor); 1 when it does not.
double mappingScale(const Transform &t) {
  // A mapping of 2 across and 8 down has the area factor 16 and so scales text by 4. The tolerance
  // below lets a pure rotation, whose factor misses 1 by rounding alone, keep the unscaled font.
  double s = std::sqrt(std::fabs(t.m11 * t.m22 - t.m12 * t.m21));
  constexpr double kSame = 1e-9;
  if (!std::isfinite(s) || s <= 0 || std::fabs(s - 1) < kSame) return 1;
  return s;
}

// A logical size in device pixels, never collapsing to 0 (the default size).
int32_t scaledSize(int32_t logical, double s) {
  double v = std::round(static_cast<double>(logical) * s);
  // Converting a double outside the range of int32_t is undefined, so the clamp comes before the
  // cast. The lower bound is -INT32_MAX, which can still be negated.
  v = std::clamp(v, static_cast<double>(-INT32_MAX), static_cast<double>(INT32_MAX));
  if (v == 0) v = logical < 0 ? -1 : 1;
  return static_cast<int32_t>(v);
}

}  // namespace

// Picks the font for the current mapping and hands it to the painter together with its scale. The
// font object caches the unscaled font and one scaled size, so contexts that share it under
// different mappings replace each other's scaled font. A height of -12 under a 4:1 mapping asks
// for -48.
FontPtr DcObject::font() {
  FontObject &f = *attrs.font;
  if (!f.realized) f.realized = Font::realize(fontRequest(f.log));
  FontPtr use = f.realized;
  double s = mappingScale(painter.state().transform);
  if (s != 1 && f.realized) {
    FontRequest rq = fontRequest(f.log);
    // Height 0 asks for the default size, which cannot be multiplied, so the height the unscaled
    // font really got is scaled in its place. Width 0 has to stay 0, because scaledSize would turn
    // it into 1.
    rq.height = scaledSize(rq.height ? rq.height : f.realized->metrics().height, s);
    rq.width = rq.width ? scaledSize(rq.width, s) : 0;
    if (!f.scaled || f.scaledHeight != rq.height || f.scaledWidth != rq.width) {
      f.scaled = Font::realize(rq);
      f.scaledHeight = rq.height;
      f.scaledWidth = rq.width;
    }
    if (f.scaled) use = f.scaled;
  }
  // If the scaled font could not be made, the unscaled one is in use, and the painter must then be
  // given a scale of 1 to match it.
  if (use == f.realized) s = 1;
  if (painter.state().font != use) painter.state().font = use;
  painter.state().fontScale = s;
  return use;
}

// A bitmap selected into a memory context starts at origin 0, so device and target coordinates are
// the same there.
void DcObject::targetBitmap(const std::shared_ptr<BitmapObject> &bitmap) {
  painter.setTarget(bitmap->bitmap, IntPoint{0, 0});
}

// Saved levels count as holding a bitmap, since RestoreDC can bring it back. RestoreDC asks this
// before it clears the bitmap's link to the context.
bool DcObject::holdsBitmap(const BitmapObject *b) const {
  if (attrs.bitmap.get() == b) return true;
  for (const Attrs &a : saved)
    if (a.bitmap.get() == b) return true;
  return false;
}

std::shared_ptr<DcObject> dcOf(HDC dc) { return lookupAs<DcObject>(dc, Kind::DC); }

int screenDepth() {
  DISPLAY_CONFIG c;
  DisplayGetConfig(&c);
  return c.bitsPerPixel;
}

// Gives a new bitmap the colour layout of its depth, or returns null when it cannot be created.
// The monochrome flag matters beyond the two colours set here: a blit from such a bitmap to a
// colour target replaces value 0 with the text colour and value 1 with the background colour.
BitmapPtr createDeviceBitmap(int width, int height, int bpp) {
  BitmapPtr b = Bitmap::create(width, height, bpp);
  if (!b) return nullptr;
  if (bpp == 1) {
    const Rgb mono[2] = {0x000000, 0xFFFFFF};
    b->setColors(mono, 2);
    b->setMonochrome(true);
  } else if (bpp == 16) {
    b->setMasks(0xF800, 0x07E0, 0x001F);
  } else if (bpp <= 8) {
    std::vector<Rgb> table = devicePaletteColors(bpp);
    b->setColors(table.data(), table.size());
  }
  return b;
}

namespace {

// Selects the stock objects that applyAll relies on. The bitmap stays unset; CreateCompatibleDC
// fills it in for memory contexts.
std::shared_ptr<DcObject> newDc(DcObject::Type type) {
  auto dc = std::make_shared<DcObject>();
  dc->type = type;
  dc->attrs.pen = stockPen(BLACK_PEN);
  dc->attrs.brush = stockBrush(WHITE_BRUSH);
  dc->attrs.font = stockFont(SYSTEM_FONT);
  dc->attrs.palette = stockPalette();
  return dc;
}

// The painter's state is complete before the handle exists, so whoever looks the handle up finds a
// context that is ready to draw.
HDC registerDc(const std::shared_ptr<DcObject> &dc) {
  dc->applyAll();
  return static_cast<HDC>(insert(dc));
}

}  // namespace

HDC createSurfaceDC(const BitmapPtr &surface, IntPoint origin, std::optional<Region> visible,
                    HWND window) {
  if (!surface) return nullptr;
  auto dc = newDc(DcObject::Type::Window);
  // Remembered so that ReleaseDC can tell the window's owner which window was drawn on.
  dc->window = window;
  dc->painter.setTarget(surface, origin);
  dc->painter.setVisible(std::move(visible));
  return registerDc(dc);
}

namespace {
// Both stay null until setWindowDcProvider is called. Without the first, GetDC for a window fails
// with ERROR_INVALID_HANDLE; without the second, ReleaseDC skips the notice.
WindowDcGet windowDcGet = nullptr;
WindowDcReleased windowDcReleased = nullptr;
}  // namespace

void setWindowDcProvider(WindowDcGet get, WindowDcReleased released) {
  windowDcGet = get;
  windowDcReleased = released;
}

}  // namespace gdi

using namespace gdi;

// The given context is checked for being valid and otherwise not used: the new one starts on the
// stock bitmap whatever the other draws on.
HDC CreateCompatibleDC(HDC like) {
  if (like && !dcOf(like)) return nullptr;
  DisplayInit();
  auto dc = newDc(DcObject::Type::Memory);
  dc->attrs.bitmap = stockBitmap();
  dc->targetBitmap(dc->attrs.bitmap);
  return registerDc(dc);
}

BOOL DeleteDC(HDC h) {
  auto dc = dcOf(h);
  if (!dc || dc->type != DcObject::Type::Memory) return FALSE;  // the others are released
  return remove(h) ? TRUE : FALSE;
}

HDC GetDC(HWND wnd) {
  if (wnd) {
    if (windowDcGet) return windowDcGet(wnd, false);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DisplayInit();
  auto dc = newDc(DcObject::Type::Screen);
  // The screen is read when its pixels are first used: most callers only
  // measure text. The painter lives in the device context, so the context
  // outlives the call.
  DcObject *self = dc.get();
  dc->painter.makeTargetOnFirstUse([self]() -> BitmapPtr {
    // The callback holds a plain pointer because it is stored in the painter, inside the context
    // itself; a shared pointer would form a cycle and keep the context alive for good. The
    // composed picture is stored in the context so that it lasts as long as the painter that draws
    // on it.
    self->screen = display::current().compose();
    return Bitmap::wrap(reinterpret_cast<uint8_t *>(self->screen->pixels.data()),
                        self->screen->width, self->screen->height, 32, false);
  });
  return registerDc(dc);
}

HDC GetWindowDC(HWND wnd) {
  if (wnd && windowDcGet) return windowDcGet(wnd, true);
  return GetDC(wnd);
}

INT ReleaseDC(HWND, HDC h) {
  auto dc = dcOf(h);
  if (!dc || dc->type == DcObject::Type::Memory) return 0;
  // The window comes from the context, not from the caller's argument, which is ignored.
  HWND window = dc->type == DcObject::Type::Window ? dc->window : nullptr;
  if (!remove(h)) return 0;
  // The handle is gone by now, but the local shared pointer still keeps the context alive, so its
  // visible region can be read. The callback gets null when no visible region was set.
  const std::optional<Region> &drawable = dc->painter.visible();
  if (window && windowDcReleased) windowDcReleased(window, drawable ? &*drawable : nullptr);
  return 1;
}

INT GetDeviceCaps(HDC h, INT index) {
  auto dc = dcOf(h);
  if (!dc) return 0;
  // A printer context answers first; an index it has no value for falls through to the screen's
  // values below.
  if (dc->printer)
    if (std::optional<INT> v = printerCaps(*dc->printer, index)) return *v;
  DISPLAY_CONFIG c;
  DisplayGetConfig(&c);
  const int bpp = c.bitsPerPixel;
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      return static_cast<INT>(std::lround(c.width * kMmPerInch / kDpi));
    case VERTSIZE:
      return static_cast<INT>(std::lround(c.height * kMmPerInch / kDpi));
    case HORZRES:
    case DESKTOPHORZRES:
      return c.width;
    case VERTRES:
    case DESKTOPVERTRES:
      return c.height;
    case BITSPIXEL:
      return bpp;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
      return -1;
    case NUMFONTS:
      return 0;
    case NUMCOLORS:
      return bpp == 8 ? kStaticColors : bpp == 4 ? 16 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_FLOODFILL |
             RC_STRETCHDIB | (bpp == 8 ? RC_PALETTE : 0);
    case ASPECTX:
    case ASPECTY:
      return 36;
    // The diagonal of the 36 by 36 pixel above: 36 times the square root of 2 is 50.9, rounded to
    // 51.
    case ASPECTXY:
      return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return kDpi;
    case SIZEPALETTE:
      return bpp == 8 ? 256 : 0;
    case NUMRESERVED:
      return bpp == 8 ? kStaticColors : 0;
    case COLORRES:
      return bpp == 8 ? 18 : bpp == 16 ? 16 : 24;
    case VREFRESH:
      return 60;
    case CURVECAPS:
    case LINECAPS:
    case POLYGONALCAPS:
    case TEXTCAPS:
      return 0xFF;
    case CLIPCAPS:
      return 1;
    default:
      return 0;
  }
}

INT SaveDC(HDC h) {
  auto dc = dcOf(h);
  if (!dc) return 0;
  // One copy of attrs goes with each level the painter saves. RestoreDC uses the painter's depth
  // to index this list, so neither stack may be pushed or cut without the other.
  dc->saved.push_back(dc->attrs);
  return dc->painter.save();
}

BOOL RestoreDC(HDC h, INT level) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  int depth = dc->painter.depth();
  // Levels count from 1, and negative ones count back from the newest. At depth 3, -1 gives 3 and
  // -3 gives 1; 0 and -4 give 0 or less and are refused, as is a level above the depth.
  int target = level < 0 ? depth + level + 1 : level;
  if (target < 1 || target > depth) return FALSE;
  // Holds on to the bitmap, because overwriting attrs may drop the last other reference while its
  // link still has to be cleared.
  std::shared_ptr<BitmapObject> previous = dc->attrs.bitmap;
  dc->painter.restore(target);
  // Copied out before the list is cut, as the cut destroys this entry. Restoring level 2 of 3
  // takes entry 1 and leaves one entry, so the level restored is used up along with those above
  // it.
  dc->attrs = dc->saved[static_cast<size_t>(target - 1)];
  dc->saved.resize(static_cast<size_t>(target - 1));
  if (dc->type == DcObject::Type::Memory && dc->attrs.bitmap != previous) {
    if (previous && previous->selectedIn == dc.get() && !dc->holdsBitmap(previous.get()))
      previous->selectedIn = nullptr;
    dc->targetBitmap(dc->attrs.bitmap);
  }
  return TRUE;
}

// --- attributes ------------------------------------------------------------

namespace {

// Reads the old value before setting the new one, as the Windows setters return it. An invalid
// handle returns the caller's fail value and changes nothing.
template <class T, class Get, class Set>
T swapAttr(HDC h, T fail, Get get, Set set) {
  auto dc = dcOf(h);
  if (!dc) return fail;
  T old = get(*dc);
  set(*dc);
  return old;
}

}  // namespace

COLORREF SetBkColor(HDC h, COLORREF c) {
  return swapAttr<COLORREF>(
      h, CLR_INVALID, [](DcObject &d) { return d.attrs.bkColor; },
      [c](DcObject &d) {
        d.attrs.bkColor = c;
        d.applyColors();
      });
}
COLORREF GetBkColor(HDC h) {
  auto dc = dcOf(h);
  return dc ? dc->attrs.bkColor : CLR_INVALID;
}
INT SetBkMode(HDC h, INT mode) {
  // The value crosses into the painter's enum by a plain cast and comes back the same way, so the
  // enum's numbers must match the Windows constants. This test keeps other numbers out. The fill
  // mode works alike.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return swapAttr<INT>(
      h, 0, [](DcObject &d) { return static_cast<INT>(d.painter.state().bkMode); },
      [mode](DcObject &d) { d.painter.state().bkMode = static_cast<BkMode>(mode); });
}
INT GetBkMode(HDC h) {
  auto dc = dcOf(h);
  return dc ? static_cast<INT>(dc->painter.state().bkMode) : 0;
}
COLORREF SetTextColor(HDC h, COLORREF c) {
  return swapAttr<COLORREF>(
      h, CLR_INVALID, [](DcObject &d) { return d.attrs.textColor; },
      [c](DcObject &d) {
        d.attrs.textColor = c;
        d.applyColors();
      });
}
COLORREF GetTextColor(HDC h) {
  auto dc = dcOf(h);
  return dc ? dc->attrs.textColor : CLR_INVALID;
}
INT SetROP2(HDC h, INT rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return swapAttr<INT>(
      h, 0, [](DcObject &d) { return d.painter.state().rop2; },
      [rop2](DcObject &d) { d.painter.state().rop2 = rop2; });
}
INT GetROP2(HDC h) {
  auto dc = dcOf(h);
  return dc ? dc->painter.state().rop2 : 0;
}
INT SetPolyFillMode(HDC h, INT mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return swapAttr<INT>(
      h, 0, [](DcObject &d) { return static_cast<INT>(d.painter.state().fillMode); },
      [mode](DcObject &d) { d.painter.state().fillMode = static_cast<FillMode>(mode); });
}
INT GetPolyFillMode(HDC h) {
  auto dc = dcOf(h);
  return dc ? static_cast<INT>(dc->painter.state().fillMode) : 0;
}
UINT SetTextAlign(HDC h, UINT align) {
  return swapAttr<UINT>(
      h, GDI_ERROR, [](DcObject &d) { return static_cast<UINT>(d.painter.state().textAlign); },
      [align](DcObject &d) { d.painter.state().textAlign = static_cast<int>(align); });
}
UINT GetTextAlign(HDC h) {
  auto dc = dcOf(h);
  return dc ? static_cast<UINT>(dc->painter.state().textAlign) : GDI_ERROR;
}
INT SetStretchBltMode(HDC h, INT mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return swapAttr<INT>(
      h, 0, [](DcObject &d) { return d.attrs.stretchMode; },
      [mode](DcObject &d) { d.attrs.stretchMode = mode; });
}
INT GetStretchBltMode(HDC h) {
  auto dc = dcOf(h);
  return dc ? dc->attrs.stretchMode : 0;
}
BOOL SetBrushOrgEx(HDC h, INT x, INT y, LPPOINT previous) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  IntPoint &o = dc->painter.state().brushOrigin;
  if (previous) *previous = POINT{static_cast<LONG>(o.x), static_cast<LONG>(o.y)};
  o = IntPoint{x, y};
  return TRUE;
}
BOOL GetBrushOrgEx(HDC h, LPPOINT origin) {
  auto dc = dcOf(h);
  if (!dc || !origin) return FALSE;
  const IntPoint &o = dc->painter.state().brushOrigin;
  *origin = POINT{static_cast<LONG>(o.x), static_cast<LONG>(o.y)};
  return TRUE;
}
INT SetMapMode(HDC h, INT mode) {
  auto dc = dcOf(h);
  if (!dc || (mode != MM_TEXT && mode != MM_ISOTROPIC)) return 0;
  INT old = dc->attrs.mapMode;
  // Setting the mode already in force keeps its extents. A real change starts again at 1:1, so
  // extents from an earlier isotropic spell do not return.
  if (mode != old) {
    dc->attrs.mapMode = mode;
    dc->attrs.windowExt = SIZE{1, 1};
    dc->attrs.viewportExt = SIZE{1, 1};
    dc->applyTransform();
  }
  return old;
}
INT GetMapMode(HDC h) {
  auto dc = dcOf(h);
  return dc ? dc->attrs.mapMode : 0;
}

// --- coordinates -----------------------------------------------------------

namespace {

// Narrows the viewport extent on the axis that scales more, so both scale
// alike; each keeps its sign.
void makeIsotropic(DcObject::Attrs &a) {
  // The products of two 32-bit extents need 64 bits. With a window of 100 by 100 and a viewport of
  // 200 by 300, 200 * 100 is less than 300 * 100, so the height becomes (200 * 100 + 50) / 100 =
  // 200. Adding half the divisor rounds to nearest.
  const int64_t wx = std::llabs(a.windowExt.cx), wy = std::llabs(a.windowExt.cy);
  const int64_t vx = std::llabs(a.viewportExt.cx), vy = std::llabs(a.viewportExt.cy);
  // vx / wx against vy / wy without division.
  if (vx * wy > vy * wx) {
    const int64_t n = (vy * wx + wy / 2) / wy;
    a.viewportExt.cx = static_cast<LONG>(a.viewportExt.cx < 0 ? -n : n);
  } else if (vx * wy < vy * wx) {
    const int64_t n = (vx * wy + wx / 2) / wx;
    a.viewportExt.cy = static_cast<LONG>(a.viewportExt.cy < 0 ? -n : n);
  }
}

BOOL setExtent(HDC h, bool viewport, INT x, INT y, LPSIZE previous) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  SIZE &e = viewport ? dc->attrs.viewportExt : dc->attrs.windowExt;
  // Written before the checks below, so the caller gets the current extent even when the call then
  // changes nothing or fails.
  if (previous) *previous = e;
  if (dc->attrs.mapMode != MM_ISOTROPIC) return TRUE;  // fixed in the other modes
  if (x == 0 || y == 0) return FALSE;
  e = SIZE{x, y};
  // Runs for window extents too, and narrows the viewport for good. With a viewport of 200 by 200,
  // a window of 100 by 50 cuts it to 200 by 100, and a later window of 100 by 100 then gives 100
  // by 100, not the first size. Callers should set the window extent first.
  makeIsotropic(dc->attrs);
  dc->applyTransform();
  return TRUE;
}

BOOL setOrigin(HDC h, bool viewport, bool relative, INT x, INT y, LPPOINT previous) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  POINT &o = viewport ? dc->attrs.viewportOrg : dc->attrs.windowOrg;
  if (previous) *previous = o;
  o = relative ? POINT{AddWrapped(o.x, x), AddWrapped(o.y, y)} : POINT{x, y};
  dc->applyTransform();
  return TRUE;
}

BOOL getOrigin(HDC h, bool viewport, LPPOINT out) {
  auto dc = dcOf(h);
  if (!dc || !out) return FALSE;
  *out = viewport ? dc->attrs.viewportOrg : dc->attrs.windowOrg;
  return TRUE;
}

XFORM multiply(const XFORM &a, const XFORM &b) {  // a then b
  XFORM r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  // The shift of a passes through b, so order matters: shifting by 10 and then doubling gives 20,
  // while doubling and then shifting by 10 gives 10.
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

// A world transform must have an inverse, since DPtoLP and GetClipBox map backwards. The finite
// test also turns away NaN, which would pass the comparison with 0.
bool invertible(const XFORM &x) {
  float det = x.eM11 * x.eM22 - x.eM12 * x.eM21;
  return det != 0 && std::isfinite(det);
}

}  // namespace

BOOL SetWindowOrgEx(HDC h, INT x, INT y, LPPOINT previous) {
  return setOrigin(h, false, false, x, y, previous);
}
BOOL GetWindowOrgEx(HDC h, LPPOINT origin) { return getOrigin(h, false, origin); }
BOOL OffsetWindowOrgEx(HDC h, INT dx, INT dy, LPPOINT previous) {
  return setOrigin(h, false, true, dx, dy, previous);
}
BOOL SetViewportOrgEx(HDC h, INT x, INT y, LPPOINT previous) {
  return setOrigin(h, true, false, x, y, previous);
}
BOOL GetViewportOrgEx(HDC h, LPPOINT origin) { return getOrigin(h, true, origin); }
BOOL OffsetViewportOrgEx(HDC h, INT dx, INT dy, LPPOINT previous) {
  return setOrigin(h, true, true, dx, dy, previous);
}

INT SetGraphicsMode(HDC h, INT mode) {
  auto dc = dcOf(h);
  if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  // Back to compatible only with an identity transform, as the layer requires.
  if (mode == GM_COMPATIBLE && dc->attrs.graphicsMode == GM_ADVANCED) {
    // Compared exactly, so a world transform that returned to identity with a rounding error is
    // still refused. MWT_IDENTITY sets the exact values.
    const XFORM &x = dc->attrs.world;
    if (x.eM11 != 1 || x.eM12 != 0 || x.eM21 != 0 || x.eM22 != 1 || x.eDx != 0 || x.eDy != 0)
      return 0;
  }
  INT old = dc->attrs.graphicsMode;
  dc->attrs.graphicsMode = mode;
  dc->applyTransform();
  return old;
}
INT GetGraphicsMode(HDC h) {
  auto dc = dcOf(h);
  return dc ? dc->attrs.graphicsMode : 0;
}
BOOL SetWorldTransform(HDC h, const XFORM *x) {
  auto dc = dcOf(h);
  if (!dc || !x || dc->attrs.graphicsMode != GM_ADVANCED || !invertible(*x)) return FALSE;
  dc->attrs.world = *x;
  dc->applyTransform();
  return TRUE;
}
BOOL GetWorldTransform(HDC h, LPXFORM x) {
  auto dc = dcOf(h);
  if (!dc || !x) return FALSE;
  *x = dc->attrs.world;
  return TRUE;
}
BOOL ModifyWorldTransform(HDC h, const XFORM *x, DWORD mode) {
  auto dc = dcOf(h);
  if (!dc || dc->attrs.graphicsMode != GM_ADVANCED) return FALSE;
  XFORM r;
  switch (mode) {
    case MWT_IDENTITY:
      r = XFORM{1, 0, 0, 1, 0, 0};
      break;
    case MWT_LEFTMULTIPLY:
      if (!x) return FALSE;
      // Left multiplication applies the new transform before the present world transform, right
      // multiplication after it.
      r = multiply(*x, dc->attrs.world);
      break;
    case MWT_RIGHTMULTIPLY:
      if (!x) return FALSE;
      r = multiply(dc->attrs.world, *x);
      break;
    default:
      return FALSE;
  }
  // Checked on the product before it is stored, so a failed call leaves the old transform in
  // force.
  if (!invertible(r)) return FALSE;
  dc->attrs.world = r;
  dc->applyTransform();
  return TRUE;
}

BOOL SetWindowExtEx(HDC h, INT x, INT y, LPSIZE previous) {
  return setExtent(h, false, x, y, previous);
}
BOOL SetViewportExtEx(HDC h, INT x, INT y, LPSIZE previous) {
  return setExtent(h, true, x, y, previous);
}
BOOL GetWindowExtEx(HDC h, LPSIZE extent) {
  auto dc = dcOf(h);
  if (!dc || !extent) return FALSE;
  *extent = dc->attrs.mapMode == MM_ISOTROPIC ? dc->attrs.windowExt : SIZE{1, 1};
  return TRUE;
}
BOOL GetViewportExtEx(HDC h, LPSIZE extent) {
  auto dc = dcOf(h);
  if (!dc || !extent) return FALSE;
  *extent = dc->attrs.mapMode == MM_ISOTROPIC ? dc->attrs.viewportExt : SIZE{1, 1};
  return TRUE;
}

BOOL LPtoDP(HDC h, LPPOINT pts, INT count) {
  auto dc = dcOf(h);
  if (!dc || (!pts && count > 0)) return FALSE;
  // This transform leaves out the painter's origin on its surface, so the results are relative to
  // the context. Clipping goes through toTarget and targetTransform instead, because clips are
  // kept in target coordinates.
  const Transform &t = dc->painter.state().transform;
  for (INT i = 0; i < count; ++i) {
    IntPoint p = t.map(pts[i].x, pts[i].y);
    pts[i] = POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
  }
  return TRUE;
}

BOOL DPtoLP(HDC h, LPPOINT pts, INT count) {
  auto dc = dcOf(h);
  Transform inv;
  // The inverse is found before the loop, so a mapping without one fails with the points
  // untouched.
  if (!dc || (!pts && count > 0) || !dc->painter.state().transform.invert(inv)) return FALSE;
  for (INT i = 0; i < count; ++i) {
    IntPoint p = inv.map(pts[i].x, pts[i].y);
    pts[i] = POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
  }
  return TRUE;
}

// --- clipping --------------------------------------------------------------

namespace {

INT regionKind(const Region &r) {
  return r.empty() ? NULLREGION : r.isRect() ? SIMPLEREGION : COMPLEXREGION;
}

// The device's whole area in target coordinates (the clip when none is set).
Region wholeDevice(DcObject &dc) {
  const BitmapPtr &t = dc.painter.target();
  return t ? Region::fromRect(t->bounds()) : Region();
}

// No clip and an empty clip differ: nullopt lifts the restriction, while an empty region shuts out
// all drawing. The kind returned describes the effective clip, not the region passed in, and is
// read after the painter has been told of the change.
INT setClip(DcObject &dc, std::optional<Region> clip) {
  dc.painter.state().clip = std::move(clip);
  dc.painter.stateChanged();
  return regionKind(dc.painter.effectiveClip());
}

// Regions from the caller are relative to the context, while the stored clip is relative to the
// surface: with the origin at x = 30, a left edge of 5 becomes 35. If the shift fails the result
// is empty.
Region deviceToTarget(const Region &r, const DcObject &dc) {
  Region t = r;
  if (!t.offset(dc.painter.origin().x, dc.painter.origin().y)) return Region();
  return t;
}

}  // namespace

INT ExtSelectClipRgn(HDC h, HRGN rgn, INT mode) {
  auto dc = dcOf(h);
  if (!dc) return ERROR;
  if (!rgn) {
    if (mode != RGN_COPY) return ERROR;
    return setClip(*dc, std::nullopt);
  }
  auto r = lookupAs<RegionObject>(rgn, Kind::Region);
  if (!r || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  Region given = deviceToTarget(r->region, *dc);
  if (mode == RGN_COPY) return setClip(*dc, given);
  // With no clip set, combining starts from the whole surface, so that RGN_DIFF, for one, has
  // something to subtract from.
  Region current = dc->painter.state().clip ? *dc->painter.state().clip : wholeDevice(*dc);
  // In the order of RGN_AND, RGN_OR, RGN_XOR and RGN_DIFF, which are consecutive numbers. RGN_COPY
  // has returned above, so the index stays within 0 to 3.
  static const Region::Op kOps[] = {Region::Op::And, Region::Op::Or, Region::Op::Xor,
                                    Region::Op::Diff};
  return setClip(*dc, Region::combine(current, given, kOps[mode - RGN_AND]));
}

INT SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

INT IntersectClipRect(HDC h, INT l, INT t, INT r, INT b) {
  auto dc = dcOf(h);
  if (!dc) return ERROR;
  // The rectangle is in logical units and goes through the mapping, unlike the region given to
  // ExtSelectClipRgn, which is only shifted by the origin.
  Region rect = Region::fromRect(dc->painter.toTarget(IntRect{l, t, r, b}));
  Region current = dc->painter.state().clip ? *dc->painter.state().clip : wholeDevice(*dc);
  return setClip(*dc, Region::combine(current, rect, Region::Op::And));
}

INT ExcludeClipRect(HDC h, INT l, INT t, INT r, INT b) {
  auto dc = dcOf(h);
  if (!dc) return ERROR;
  Region rect = Region::fromRect(dc->painter.toTarget(IntRect{l, t, r, b}));
  Region current = dc->painter.state().clip ? *dc->painter.state().clip : wholeDevice(*dc);
  return setClip(*dc, Region::combine(current, rect, Region::Op::Diff));
}

INT GetClipRgn(HDC h, HRGN rgn) {
  auto dc = dcOf(h);
  auto r = lookupAs<RegionObject>(rgn, Kind::Region);
  if (!dc || !r) return -1;
  // Returning 0 says that no clip is set, and the caller's region keeps its old contents. This
  // looks at the clip set by the program, not at the effective clip.
  if (!dc->painter.state().clip) return 0;
  Region c = *dc->painter.state().clip;
  // Undoes the shift made by deviceToTarget, on a copy, so the painter's own clip stays in target
  // coordinates.
  c.offset(-dc->painter.origin().x, -dc->painter.origin().y);
  r->region = std::move(c);
  return 1;
}

INT GetClipBox(HDC h, LPRECT rect) {
  auto dc = dcOf(h);
  if (!dc || !rect) return ERROR;
  const Region &clip = dc->painter.effectiveClip();
  IntRect b = clip.bounds();
  Transform inv;
  // A mapping that cannot be inverted has no logical box to report, so it is answered like an
  // empty clip.
  if (clip.empty() || !dc->painter.targetTransform().invert(inv)) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  IntRect l = inv.mapRect(b);
  *rect = RECT{static_cast<LONG>(l.left), static_cast<LONG>(l.top), static_cast<LONG>(l.right),
               static_cast<LONG>(l.bottom)};
  return regionKind(clip);
}

BOOL PtVisible(HDC h, INT x, INT y) {
  auto dc = dcOf(h);
  if (!dc) return FALSE;
  IntPoint p = dc->painter.toTarget(x, y);
  return dc->painter.effectiveClip().contains(p.x, p.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC h, const RECT *r) {
  auto dc = dcOf(h);
  if (!dc || !r) return FALSE;
  // True as soon as part of the rectangle meets the effective clip; it need not lie wholly inside.
  return dc->painter.effectiveClip().intersects(
             dc->painter.toTarget(IntRect{r->left, r->top, r->right, r->bottom}))
             ? TRUE
             : FALSE;
}
