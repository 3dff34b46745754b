/*
 * Rectangle arithmetic, and drawing built on a device context's painter: fills, frames, 3-D edges,
 * icons and images in a disabled or one-colour state. Drawing calls look up their handles first
 * and return failure when one is missing, then turn a brush or system colour into a BrushDesc for
 * the painter. An icon is a one-bit mask with an optional colour picture; without one, the mask is
 * twice the icon's height and its lower half is the picture, a rule that creating, measuring and
 * drawing icons all share. DrawStateA builds on the rest, rendering into a scratch picture when it
 * needs the image's shape.
 */
#include "platform/win/gdi/userdraw.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/dc.h"
#include "platform/win/kernel/error.h"

using namespace gdi;

// --- rectangles ----------------------------------------------------------------

BOOL SetRect(LPRECT r, INT l, INT t, INT rr, INT b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rr, b};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT d, const RECT *s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
// Negative amounts shrink the rectangle and may turn it inside out: {0, 0, 10, 10} by -6 becomes
// {6, 6, 4, 4}, which IsRectEmpty reports as empty.
BOOL InflateRect(LPRECT r, INT dx, INT dy) {
  if (!r) return FALSE;
  *r = RECT{SubWrapped(r->left, dx), SubWrapped(r->top, dy), AddWrapped(r->right, dx),
            AddWrapped(r->bottom, dy)};
  return TRUE;
}
BOOL OffsetRect(LPRECT r, INT dx, INT dy) {
  if (!r) return FALSE;
  *r = RECT{AddWrapped(r->left, dx), AddWrapped(r->top, dy), AddWrapped(r->right, dx),
            AddWrapped(r->bottom, dy)};
  return TRUE;
}
// Right and bottom are exclusive, so equal edges already mean empty. Null counts as empty too.
BOOL IsRectEmpty(const RECT *r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL IntersectRect(LPRECT d, const RECT *a, const RECT *b) {
  if (!d || !a || !b) return FALSE;
  // Worked out in a local first, so the destination may be one of the sources. Rectangles that
  // only touch, such as {0, 0, 10, 10} and {10, 0, 20, 10}, give an empty result, stored as all
  // zeros.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL UnionRect(LPRECT d, const RECT *a, const RECT *b) {
  if (!d || !a || !b) return FALSE;
  if (IsRectEmpty(a) && IsRectEmpty(b)) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  // An empty rectangle is left out entirely; its coordinates would otherwise stretch the union
  // towards a place that covers nothing.
  if (IsRectEmpty(a)) {
    *d = *b;
  } else if (IsRectEmpty(b)) {
    *d = *a;
  } else {
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  }
  return TRUE;
}
// The result must stay one rectangle, so a is cut only where b covers its full width or height
// from one side. {0, 0, 100, 50} minus {60, -5, 120, 60} overlaps in {60, 0, 100, 50} and leaves
// {0, 0, 60, 50}. An overlap in a corner or the middle leaves a as it was.
BOOL SubtractRect(LPRECT d, const RECT *a, const RECT *b) {
  if (!d || !a || !b) return FALSE;
  RECT r = *a, i;
  if (IntersectRect(&i, a, b)) {
    bool fullW = i.left == a->left && i.right == a->right,
         fullH = i.top == a->top && i.bottom == a->bottom;
    if (fullW && fullH) {
      *d = RECT{0, 0, 0, 0};
      return FALSE;
    }
    if (fullW && i.top == a->top)
      r.top = i.bottom;
    else if (fullW && i.bottom == a->bottom)
      r.bottom = i.top;
    else if (fullH && i.left == a->left)
      r.left = i.right;
    else if (fullH && i.right == a->right)
      r.right = i.left;
  }
  *d = r;
  return !IsRectEmpty(d);
}
// Compares coordinates, not areas: two empty rectangles at different places are not equal, and
// null equals nothing.
BOOL EqualRect(const RECT *a, const RECT *b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}
// Left and top are inside, right and bottom outside, so a point on the shared edge of two
// adjoining rectangles belongs to just one of them.
BOOL PtInRect(const RECT *r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

// --- brushes and fills -----------------------------------------------------------

HBRUSH GetSysColorBrush(INT index) {
  static std::mutex lock;
  static std::shared_ptr<BrushObject> brushes[SYSCOLOR_COUNT];
  if (index < 0 || index >= SYSCOLOR_COUNT) return nullptr;
  std::lock_guard<std::mutex> g(lock);
  // Made on first request and then kept, so later calls for the same index return the same handle.
  // The lock covers both the test and the creation, or two threads could each make a brush.
  if (!brushes[index]) {
    auto b = std::make_shared<BrushObject>();
    b->log = LOGBRUSH{BS_SOLID, GetSysColor(index), 0};
    makeStock(b);
    brushes[index] = b;
  }
  return static_cast<HBRUSH>(brushes[index]->handle);
}

namespace {

// A brush handle, or a system colour index plus one in its place.
HBRUSH brushHandle(HBRUSH b) {
  // The index is offset by one because colour 0 would otherwise look like a null handle.
  // COLOR_WINDOW is 5, so the value 6 selects it.
  uintptr_t v = reinterpret_cast<uintptr_t>(b);
  if (v >= 1 && v <= SYSCOLOR_COUNT) return GetSysColorBrush(static_cast<INT>(v - 1));
  return b;
}

// The device context takes part because the description is made for it; out is left alone when the
// handle is not a brush.
bool brushDescOf(DcObject &dc, HBRUSH h, BrushDesc &out) {
  auto b = lookupAs<BrushObject>(brushHandle(h), Kind::Brush);
  if (!b) return false;
  out = dc.brushDesc(*b);
  return true;
}

IntRect toRect(const RECT &r) { return IntRect{r.left, r.top, r.right, r.bottom}; }

void fillSolid(DcObject &dc, const IntRect &r, COLORREF c) {
  BrushDesc b;
  b.color = dc.resolve(c);
  dc.painter.fillRect(r, b);
}

}  // namespace

INT FillRect(HDC h, const RECT *r, HBRUSH brush) {
  auto dc = dcOf(h);
  BrushDesc b;
  if (!dc || !r || !brushDescOf(*dc, brush, b)) return 0;
  // An empty rectangle draws nothing but still counts as success; 0 is kept for a missing context,
  // rectangle or brush.
  if (r->right > r->left && r->bottom > r->top) dc->painter.fillRect(toRect(*r), b);
  return 1;
}

INT FrameRect(HDC h, const RECT *r, HBRUSH brush) {
  auto dc = dcOf(h);
  BrushDesc b;
  if (!dc || !r || !brushDescOf(*dc, brush, b)) return 0;
  if (r->right <= r->left || r->bottom <= r->top) return 1;
  // The border lies inside the rectangle, one logical unit thick, in 64-bit coordinates so that
  // the additions cannot overflow. The sides leave out the top and bottom rows: for {0, 0, 10, 5}
  // the rows are 0 and 4, and the sides cover 1 to 3.
  const int64_t l = r->left, t = r->top, rr = r->right, bb = r->bottom;
  dc->painter.fillRect(IntRect{l, t, rr, t + 1}, b);
  if (bb - t > 1) dc->painter.fillRect(IntRect{l, bb - 1, rr, bb}, b);
  dc->painter.fillRect(IntRect{l, t + 1, l + 1, bb - 1}, b);
  if (rr - l > 1) dc->painter.fillRect(IntRect{rr - 1, t + 1, rr, bb - 1}, b);
  return 1;
}

BOOL InvertRect(HDC h, const RECT *r) {
  auto dc = dcOf(h);
  if (!dc || !r) return FALSE;
  dc->painter.invertRegion(Region::fromRect(dc->painter.toTarget(toRect(*r))));
  return TRUE;
}

// Pixels are inverted rather than painted, so a second call with the same rectangle and clip
// removes the first one's dots.
BOOL DrawFocusRect(HDC h, const RECT *r) {
  auto dc = dcOf(h);
  if (!dc || !r) return FALSE;
  Painter &p = dc->painter;
  IntRect t = p.toTarget(toRect(*r));
  if (t.empty() || !p.target()) return TRUE;
  Bitmap &pic = *p.target();
  const Region &clip = p.effectiveClip();
  // Limits the inverted value to the bits a pixel of this picture has.
  const uint32_t mask = pic.valueMask();
  const IntPoint o = p.origin();
  // Every other pixel of the edge, on a checkerboard fixed to the device.
  auto dot = [&](int64_t x, int64_t y) {
    if (((x - o.x + y - o.y) & 1) != 0 || !clip.contains(x, y)) return;
    pic.set(static_cast<int>(x), static_cast<int>(y),
            ~pic.get(static_cast<int>(x), static_cast<int>(y)) & mask);
  };
  // The rows own the corners, and a rectangle one pixel high or wide skips its second edge. A dot
  // visited twice would be inverted back and vanish.
  for (int64_t x = t.left; x < t.right; ++x) {
    dot(x, t.top);
    if (t.bottom - 1 > t.top) dot(x, t.bottom - 1);
  }
  for (int64_t y = t.top + 1; y < t.bottom - 1; ++y) {
    dot(t.left, y);
    if (t.right - 1 > t.left) dot(t.right - 1, y);
  }
  return TRUE;
}

// --- 3-D edges -------------------------------------------------------------------

BOOL DrawEdge(HDC h, LPRECT rect, UINT edge, UINT flags) {
  auto dc = dcOf(h);
  if (!dc || !rect) return FALSE;
  const bool soft = flags & BF_SOFT;
  // lt and rb are system colour indexes for the top and left and for the bottom and right sides;
  // on tells whether the ring is drawn at all.
  struct Border {
    INT lt, rb;
    bool on;
  };
  Border outer{0, 0, false}, inner{0, 0, false};
  if (flags & BF_MONO) {
    outer = {COLOR_WINDOWFRAME, COLOR_WINDOWFRAME, (edge & BDR_OUTER) != 0};
    inner = {COLOR_WINDOW, COLOR_WINDOW, (edge & BDR_INNER) != 0};
  } else if (flags & BF_FLAT) {
    outer = {COLOR_BTNSHADOW, COLOR_BTNSHADOW, (edge & BDR_OUTER) != 0};
    inner = {COLOR_BTNFACE, COLOR_BTNFACE, (edge & BDR_INNER) != 0};
  } else {
    // When both the raised and the sunken bit of a ring are set, raised wins. The two rings are
    // chosen independently, which allows mixed edges such as a sunken outer ring around a raised
    // inner one.
    if (edge & BDR_RAISEDOUTER)
      outer = {soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW, true};
    else if (edge & BDR_SUNKENOUTER)
      outer = {soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, true};
    if (edge & BDR_RAISEDINNER)
      inner = {soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, true};
    else if (edge & BDR_SUNKENINNER)
      inner = {soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT, true};
  }
  RECT r = *rect;
  // The outer ring must come first, since each ring shrinks r by the sides it drew. With all four
  // sides and both rings, {0, 0, 20, 20} ends as {2, 2, 18, 18}; a ring that is off takes no
  // space.
  for (const Border &b : {outer, inner}) {
    if (!b.on || r.right <= r.left || r.bottom <= r.top) continue;
    // Top and left first; the bottom and right edges take the corners they share.
    if (flags & BF_TOP)
      fillSolid(*dc, IntRect{r.left, r.top, r.right, r.top + 1}, GetSysColor(b.lt));
    if (flags & BF_LEFT)
      fillSolid(*dc, IntRect{r.left, r.top, r.left + 1, r.bottom}, GetSysColor(b.lt));
    if (flags & BF_BOTTOM)
      fillSolid(*dc, IntRect{r.left, r.bottom - 1, r.right, r.bottom}, GetSysColor(b.rb));
    if (flags & BF_RIGHT)
      fillSolid(*dc, IntRect{r.right - 1, r.top, r.right, r.bottom}, GetSysColor(b.rb));
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  }
  if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top)
    fillSolid(*dc, toRect(r), GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  // Hands the caller the area left inside the edges, for drawing the content.
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

// --- icons -----------------------------------------------------------------------

namespace {

// A one-bit mask from any picture: white (or a set bit) is 1.
BitmapPtr maskPicture(const Bitmap &src) {
  BitmapPtr b = Bitmap::create(src.width(), src.height(), 1);
  if (!b) return nullptr;
  const Rgb mono[2] = {0x000000, 0xFFFFFF};
  b->setColors(mono, 2);
  b->setMonochrome(true);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) b->set(x, y, src.getRgb(x, y) == 0xFFFFFF ? 1 : 0);
  return b;
}

// A null picture gives a null handle, so a failed copy passes straight through. The new bitmap
// object takes over the picture.
HBITMAP bitmapHandle(BitmapPtr pic) {
  if (!pic) return nullptr;
  auto b = std::make_shared<BitmapObject>();
  b->bitmap = std::move(pic);
  return static_cast<HBITMAP>(insert(b));
}

}  // namespace

HICON CreateIconIndirect(const ICONINFO *info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto mask = lookupAs<BitmapObject>(info->hbmMask, Kind::Bitmap);
  auto color = info->hbmColor ? lookupAs<BitmapObject>(info->hbmColor, Kind::Bitmap) : nullptr;
  if (!mask || (info->hbmColor && !color)) return nullptr;
  auto icon = std::make_shared<IconObject>();
  icon->isIcon = info->fIcon;
  // The icon gets its own copies, so the caller still owns both bitmaps and may delete them
  // afterwards.
  icon->mask = maskPicture(*mask->bitmap);
  if (color) icon->color = color->bitmap->copy();
  if (!icon->mask || (color && !icon->color)) return nullptr;
  // Without a colour picture only half the mask counts as height: a 32 x 64 mask makes a 32 x 32
  // icon, with its centre at (16, 16).
  int w = icon->mask->width(), hgt = color ? icon->color->height() : icon->mask->height() / 2;
  icon->hotX =
      info->fIcon ? static_cast<DWORD>(w / 2) : info->xHotspot;  // an icon's hot spot is its centre
  icon->hotY = info->fIcon ? static_cast<DWORD>(hgt / 2) : info->yHotspot;
  return static_cast<HICON>(insert(icon));
}

BOOL GetIconInfo(HICON h, PICONINFO info) {
  auto icon = lookupAs<IconObject>(h, Kind::Icon);
  if (!icon || !info) return FALSE;
  info->fIcon = icon->isIcon;
  info->xHotspot = icon->hotX;
  info->yHotspot = icon->hotY;
  // Both bitmaps are fresh copies that the caller must delete; changing them does not affect the
  // icon.
  info->hbmMask = bitmapHandle(icon->mask->copy());
  info->hbmColor = icon->color ? bitmapHandle(icon->color->copy()) : nullptr;
  return info->hbmMask ? TRUE : FALSE;
}

BOOL DestroyIcon(HICON h) {
  // Checks the kind first, so that a handle to some other object is not removed through this call.
  if (!lookupAs<IconObject>(h, Kind::Icon)) return FALSE;
  return remove(h) ? TRUE : FALSE;
}

LONG GdiLiveIcons(void) { return liveObjects(Kind::Icon); }

BOOL DrawIconEx(HDC h, INT x, INT y, HICON hi, INT cx, INT cy, UINT, HBRUSH background,
                UINT flags) {
  auto dc = dcOf(h);
  auto icon = lookupAs<IconObject>(hi, Kind::Icon);
  if (!dc || !icon) return FALSE;
  const int w = icon->mask->width(),
            hgt = icon->color ? icon->color->height() : icon->mask->height() / 2;
  // Each axis is defaulted by itself, so giving only a width keeps the icon's own or the system's
  // height.
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : w;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : hgt;
  Painter &p = dc->painter;
  const IntRect dst{x, y, static_cast<int64_t>(x) + cx, static_cast<int64_t>(y) + cy};
  if (background) {
    BrushDesc b;
    // An invalid background brush fails here, before a pixel is drawn or the painter's colours are
    // changed.
    if (!brushDescOf(*dc, background, b)) return FALSE;
    p.fillRect(dst, b);
  }
  // The mask ANDs, the picture XORs; one-bit pictures in black and white.
  const Rgb text = p.state().textColor, bk = p.state().bkColor;
  // Blits of one-bit pictures take their two colours from the painter's state, so black and white
  // are set for the AND and XOR to work on pure bits. The caller's colours are put back at the
  // end.
  p.state().textColor = 0x000000;
  p.state().bkColor = 0xFFFFFF;
  const IntRect top{0, 0, w, hgt}, bottom{0, hgt, w, 2 * hgt};
  const uint8_t kAnd = 0x88, kXor = 0x66, kCopy = 0xCC;
  if ((flags & DI_NORMAL) == DI_NORMAL) {
    // The AND must come before the XOR. Where the mask is 0 the target turns black and the XOR
    // then leaves the picture's colour; where it is 1 and the picture is black, the target stays
    // as it was.
    p.blitBitmap(dst, *icon->mask, top, kAnd, 0xFFFFFF);
    if (icon->color)
      p.blitBitmap(dst, *icon->color, top, kXor, 0xFFFFFF);
    else
      p.blitBitmap(dst, *icon->mask, bottom, kXor, 0xFFFFFF);
  } else if (flags & DI_MASK) {
    p.blitBitmap(dst, *icon->mask, top, kCopy, 0xFFFFFF);
  } else if (flags & DI_IMAGE) {
    if (icon->color)
      p.blitBitmap(dst, *icon->color, top, kCopy, 0xFFFFFF);
    else
      p.blitBitmap(dst, *icon->mask, bottom, kCopy, 0xFFFFFF);
  }
  p.state().textColor = text;
  p.state().bkColor = bk;
  return TRUE;
}

BOOL DrawIcon(HDC h, INT x, INT y, HICON icon) {
  // Zero sizes together with DI_DEFAULTSIZE select the system's icon size, not the icon's own.
  return DrawIconEx(h, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

// --- images in a state -------------------------------------------------------------

namespace {

// Draws the image at (0, 0) of a scratch device context: the icon, the
// bitmap or the text of a state call.
bool renderImage(HDC scratch, HDC source, UINT type, DRAWSTATEPROC proc, LPARAM data, WPARAM wData,
                 INT cx, INT cy) {
  switch (type) {
    case DST_ICON:
      return DrawIconEx(scratch, 0, 0, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr,
                        DI_NORMAL);
    case DST_BITMAP: {
      HDC mem = CreateCompatibleDC(scratch);
      // The bitmap needs a context of its own to be copied from. It is selected out again before
      // that context is deleted, since it belongs to the caller.
      HGDIOBJ old = SelectObject(mem, reinterpret_cast<HBITMAP>(data));
      BOOL ok = old && BitBlt(scratch, 0, 0, cx, cy, mem, 0, 0, SRCCOPY);
      if (old) SelectObject(mem, old);
      DeleteDC(mem);
      return ok;
    }
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      // The scratch context starts with its own font, so the source's is borrowed; black on the
      // white picture makes the glyphs count as shape.
      HGDIOBJ font = SelectObject(scratch, GetCurrentObject(source, OBJ_FONT));
      SetBkMode(scratch, TRANSPARENT);
      SetTextColor(scratch, RGB(0, 0, 0));
      RECT r{0, 0, cx, cy};
      const char *text = reinterpret_cast<const char *>(data);
      INT n = wData ? static_cast<INT>(wData) : static_cast<INT>(std::strlen(text));
      DrawTextA(scratch, text, n, &r, DT_SINGLELINE | (type == DST_TEXT ? DT_NOPREFIX : 0));
      SelectObject(scratch, font);
      return true;
    }
    default:
      return proc && proc(scratch, data, wData, cx, cy);
  }
}

// Fills in only the dimensions that are 0. With both given it succeeds without looking at the
// data.
bool imageSize(HDC dc, UINT type, LPARAM data, WPARAM wData, INT &cx, INT &cy) {
  if (cx && cy) return true;
  switch (type) {
    case DST_ICON: {
      auto icon = lookupAs<IconObject>(reinterpret_cast<HICON>(data), Kind::Icon);
      if (!icon) return false;
      if (!cx) cx = icon->mask->width();
      if (!cy) cy = icon->color ? icon->color->height() : icon->mask->height() / 2;
      return true;
    }
    case DST_BITMAP: {
      auto b = lookupAs<BitmapObject>(reinterpret_cast<HBITMAP>(data), Kind::Bitmap);
      if (!b) return false;
      if (!cx) cx = b->bitmap->width();
      if (!cy) cy = b->bitmap->height();
      return true;
    }
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      const char *text = reinterpret_cast<const char *>(data);
      if (!text) return false;
      SIZE s;
      INT n = wData ? static_cast<INT>(wData) : static_cast<INT>(std::strlen(text));
      // Measured in the target context, because renderImage later draws with that context's font.
      if (!GetTextExtentPoint32A(dc, text, n, &s)) return false;
      if (!cx) cx = s.cx;
      if (!cy) cy = s.cy;
      return true;
    }
    default:
      // A callback's image cannot be measured, so its caller must give both dimensions.
      return cx > 0 && cy > 0;
  }
}

}  // namespace

BOOL DrawStateA(HDC h, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, INT x, INT y,
                INT cx, INT cy, UINT flags) {
  auto dc = dcOf(h);
  const UINT type = flags & 0x000F;
  if (!dc || !imageSize(h, type, data, wData, cx, cy) || cx <= 0 || cy <= 0) return FALSE;
  const UINT state = flags & (DSS_DISABLED | DSS_MONO);
  // In the normal state, icons and text go straight to the target and keep its colours and
  // background. Bitmaps and callbacks take the scratch picture below and are copied from it whole,
  // white included.
  if (!state) {
    if (type == DST_ICON)
      return DrawIconEx(h, x, y, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
    if (type == DST_TEXT || type == DST_PREFIXTEXT) {
      RECT r{x, y, x + cx, y + cy};
      const char *text = reinterpret_cast<const char *>(data);
      INT n = wData ? static_cast<INT>(wData) : static_cast<INT>(std::strlen(text));
      return DrawTextA(h, text, n, &r,
                       DT_SINGLELINE | DT_NOCLIP | (type == DST_TEXT ? DT_NOPREFIX : 0))
                 ? TRUE
                 : FALSE;
    }
  }
  // The image on white in a scratch picture; its shape is every pixel
  // that is not white.
  BITMAPINFO bi{};
  // The negative height makes the rows run from the top down, so row yy of the bits is row yy of
  // the image. At 32 bits a row has no padding, and cx * cy * 4 is the whole size.
  bi.bmiHeader = BITMAPINFOHEADER{40, cx, -cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP pic = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!pic) return FALSE;
  HDC scratch = CreateCompatibleDC(h);
  HGDIOBJ old = SelectObject(scratch, pic);
  // Must come before rendering: whatever stays white is later taken as background.
  std::memset(bits, 0xFF, static_cast<size_t>(cx) * static_cast<size_t>(cy) * 4);
  bool ok = renderImage(scratch, h, type, proc, data, wData, cx, cy);
  SelectObject(scratch, old);
  DeleteDC(scratch);
  if (ok && !state) {
    HDC src = CreateCompatibleDC(h);
    HGDIOBJ prev = SelectObject(src, pic);
    BitBlt(h, x, y, cx, cy, src, 0, 0, SRCCOPY);
    SelectObject(src, prev);
    DeleteDC(src);
  } else if (ok) {
    Region::Builder shape;
    const auto *px = static_cast<const uint32_t *>(bits);
    std::vector<Region::Span> spans;
    for (int yy = 0; yy < cy; ++yy) {
      spans.clear();
      // The top byte is masked off because it carries no colour. White parts of the image itself
      // therefore drop out of the shape as well.
      for (int xx = 0; xx < cx; ++xx)
        if ((px[static_cast<size_t>(yy) * cx + xx] & 0xFFFFFF) != 0xFFFFFF)
          spans.push_back({xx, xx + 1});
      shape.addRow(yy, spans);
    }
    Region s = shape.finish();
    auto paint = [&](int64_t dx, int64_t dy, COLORREF c) {
      // The offset changes the region in place, so a copy is moved and the shape stays usable for
      // the second pass.
      Region moved = s;
      if (!moved.offset(dx, dy)) return;
      BrushDesc b;
      b.color = dc->resolve(c);
      dc->painter.fillRegion(moved, b);
    };
    if (flags & DSS_DISABLED) {
      // The highlight goes first, one pixel right and down, so that the shadow covers all but its
      // lower right rim and the image looks engraved.
      paint(x + 1, y + 1, GetSysColor(COLOR_3DHILIGHT));
      paint(x, y, GetSysColor(COLOR_3DSHADOW));
    } else {
      BrushDesc b;
      // Without a brush the shape is filled in the window text colour.
      if (brushDescOf(*dc, brush ? brush : GetSysColorBrush(COLOR_WINDOWTEXT), b)) {
        Region moved = s;
        if (moved.offset(x, y)) dc->painter.fillRegion(moved, b);
      }
    }
  }
  // By now the picture is selected out of every context that used it, which DeleteObject needs.
  DeleteObject(pic);
  return ok ? TRUE : FALSE;
}
