// Pens, brushes and fonts; selecting, describing and deleting objects.
#include <cstring>

#include "platform/win/gdi/dc.h"
#include "platform/win/gdi/palette.h"
#include "platform/win/kernel/error.h"

using namespace gdi;

namespace {

constexpr DWORD kMaxUserStyles = 16;
constexpr int kHatchStyles = 6;

// The object is registered last, when its fields are complete. If no slot is left the handle is
// null and the object dies with the local reference.
HPEN newPen(const LOGPEN &log, bool extended, std::vector<uint32_t> dashes) {
  auto p = std::make_shared<PenObject>();
  p->log = log;
  p->extended = extended;
  p->dashes = std::move(dashes);
  return static_cast<HPEN>(insert(p));
}

HBRUSH newBrush(const LOGBRUSH &log, BitmapPtr pattern) {
  auto b = std::make_shared<BrushObject>();
  b->log = log;
  b->pattern = std::move(pattern);
  return static_cast<HBRUSH>(insert(b));
}

void invalid() { SetLastError(ERROR_INVALID_PARAMETER); }

}  // namespace

// DEFAULT_PALETTE is tested before the font range because its number, 15, lies between
// OEM_FIXED_FONT (10) and DEFAULT_GUI_FONT (17). A number in no group gives null, and no error is
// set here.
HGDIOBJ GetStockObject(INT which) {
  std::shared_ptr<Object> o;
  if (which >= WHITE_BRUSH && which <= NULL_BRUSH)
    o = stockBrush(which);
  else if (which >= WHITE_PEN && which <= NULL_PEN)
    o = stockPen(which);
  else if (which == DEFAULT_PALETTE)
    o = stockPalette();
  else if (which >= OEM_FIXED_FONT && which <= DEFAULT_GUI_FONT)
    o = stockFont(which);
  return o ? o->handle : nullptr;
}

// Swaps one attribute of the device context and returns the handle of the object it replaces, so
// the caller can put it back. Both handles are resolved before anything changes, so a bad one
// leaves the context as it was. A palette is refused here.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  auto dc = dcOf(h);
  ObjectPtr o = lookup(object, Kind::Count);
  if (!dc || !o) return nullptr;
  DcObject::Attrs &a = dc->attrs;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Pen:
      old = a.pen->handle;
      a.pen = std::static_pointer_cast<PenObject>(o);
      dc->applyPen();
      return old;
    case Kind::Brush:
      old = a.brush->handle;
      a.brush = std::static_pointer_cast<BrushObject>(o);
      dc->applyBrush();
      return old;
    case Kind::Font:
      old = a.font->handle;
      a.font = std::static_pointer_cast<FontObject>(o);
      dc->painter.state().font.reset();
      return old;
    case Kind::Bitmap: {
      auto b = std::static_pointer_cast<BitmapObject>(o);
      if (dc->type != DcObject::Type::Memory) return nullptr;
      // The stock bitmap is exempt, so many memory contexts can hold it at once; its selectedIn
      // stays null.
      if (!b->stock && b->selectedIn && b->selectedIn != dc.get())
        return nullptr;  // one device context at a time
      std::shared_ptr<BitmapObject> previous = a.bitmap;
      old = previous->handle;
      a.bitmap = b;
      if (!b->stock) b->selectedIn = dc.get();
      // Tested after a.bitmap has changed, so the answer reflects the new selection. While
      // holdsBitmap still reports the old bitmap, it keeps its mark and stays barred from other
      // contexts.
      if (previous->selectedIn == dc.get() && !dc->holdsBitmap(previous.get()))
        previous->selectedIn = nullptr;
      dc->targetBitmap(b);
      return old;
    }
    case Kind::Region: {
      // A region has no previous handle to return: the result is the clip region's complexity code
      // cast to a handle, so it must not be selected back.
      INT kind = SelectClipRgn(h, static_cast<HRGN>(object));
      return kind == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
  }
}

// Contexts and icons are refused, and a stock object gives TRUE without being deleted. For a
// selected object only the handle dies; the context goes on using it.
BOOL DeleteObject(HGDIOBJ object) {
  ObjectPtr o = lookup(object, Kind::Count);
  if (!o || o->kind == Kind::DC || o->kind == Kind::Icon) return FALSE;
  return remove(object) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ object) {
  ObjectPtr o = lookup(object, Kind::Count);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen:
      return static_cast<PenObject &>(*o).extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::Brush:
      return OBJ_BRUSH;
    case Kind::Font:
      return OBJ_FONT;
    case Kind::Bitmap:
      return OBJ_BITMAP;
    case Kind::Palette:
      return OBJ_PAL;
    case Kind::Region:
      return OBJ_REGION;
    case Kind::DC:
      return static_cast<DcObject &>(*o).type == DcObject::Type::Memory ? OBJ_MEMDC : OBJ_DC;
    default:
      return 0;
  }
}

INT GetObjectA(HGDIOBJ object, INT size, LPVOID buffer) {
  ObjectPtr o = lookup(object, Kind::Count);
  if (!o) return 0;
  // A null buffer gives the size needed; a short one gets the leading bytes, and the return value
  // is the number copied.
  auto give = [&](const void *data, size_t n) -> INT {
    if (!buffer) return static_cast<INT>(n);
    if (size <= 0) return 0;
    size_t k = std::min(n, static_cast<size_t>(size));
    std::memcpy(buffer, data, k);
    return static_cast<INT>(k);
  };
  switch (o->kind) {
    case Kind::Pen:
      return give(&static_cast<PenObject &>(*o).log, sizeof(LOGPEN));
    case Kind::Brush:
      return give(&static_cast<BrushObject &>(*o).log, sizeof(LOGBRUSH));
    case Kind::Font:
      return give(&static_cast<FontObject &>(*o).log, sizeof(LOGFONTA));
    case Kind::Palette: {
      WORD n = static_cast<WORD>(static_cast<PaletteObject &>(*o).entries.size());
      return give(&n, sizeof n);
    }
    case Kind::Bitmap: {
      auto &b = static_cast<BitmapObject &>(*o);
      const Bitmap &pic = *b.bitmap;
      DIBSECTION ds{};
      ds.dsBm.bmWidth = pic.width();
      ds.dsBm.bmHeight = pic.height();
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(pic.bpp());
      // For an ordinary bitmap the row size is worked out as padded to 16 bits, whatever the real
      // stride: 10 pixels of 24 bits are 240 bits, so 15 words or 30 bytes.
      ds.dsBm.bmWidthBytes =
          b.dibSection ? pic.stride() : ((pic.width() * pic.bpp() + 15) / 16) * 2;
      if (!b.dibSection) return give(&ds.dsBm, sizeof(BITMAP));
      ds.dsBm.bmBits = pic.bits();
      ds.dsBmih = b.header;
      std::memcpy(ds.dsBitfields, pic.masks(), sizeof ds.dsBitfields);
      // A buffer too small for the full DIBSECTION gets the plain BITMAP, here with bmBits set; a
      // null buffer is told the full size.
      if (buffer && size < static_cast<INT>(sizeof(DIBSECTION)))
        return give(&ds.dsBm, sizeof(BITMAP));
      return give(&ds, sizeof ds);
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  auto dc = dcOf(h);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
      return dc->attrs.pen->handle;
    case OBJ_BRUSH:
      return dc->attrs.brush->handle;
    case OBJ_FONT:
      return dc->attrs.font->handle;
    case OBJ_PAL:
      return dc->attrs.palette->handle;
    case OBJ_BITMAP:
      return dc->attrs.bitmap ? dc->attrs.bitmap->handle : nullptr;
    default:
      return nullptr;
  }
}

BOOL UnrealizeObject(HGDIOBJ object) { return lookup(object, Kind::Count) ? TRUE : FALSE; }

HPEN CreatePen(INT style, INT width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    invalid();
    return nullptr;
  }
  LOGPEN log{static_cast<UINT>(style), POINT{width < 0 ? 0 : width, 0}, color};
  return newPen(log, false, {});
}

HPEN CreatePenIndirect(const LOGPEN *pen) {
  if (!pen) {
    invalid();
    return nullptr;
  }
  return CreatePen(static_cast<INT>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

// Accepts solid brushes only. A cosmetic pen must have width 1, PS_ALTERNATE needs a cosmetic pen,
// and a dash list must come with PS_USERSTYLE and with no other style.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount,
                  const DWORD *styles) {
  DWORD kind = style & PS_STYLE_MASK, type = style & PS_TYPE_MASK;
  bool cosmetic = type == PS_COSMETIC;
  if (!brush || brush->lbStyle != BS_SOLID || (type != PS_COSMETIC && type != PS_GEOMETRIC) ||
      (cosmetic && width != 1) || kind > PS_ALTERNATE || (kind == PS_ALTERNATE && !cosmetic)) {
    invalid();
    return nullptr;
  }
  std::vector<uint32_t> dashes;
  if (kind == PS_USERSTYLE) {
    if (!styles || styleCount == 0 || styleCount > kMaxUserStyles) {
      invalid();
      return nullptr;
    }
    // Summed in 64 bits so that large entries cannot wrap to zero: two of 0x80000000 would add up
    // to 0 in 32 bits. Single zero entries pass; only an all-zero list is refused.
    uint64_t total = 0;
    for (DWORD i = 0; i < styleCount; ++i) {
      dashes.push_back(styles[i]);
      total += styles[i];
    }
    if (total == 0) {
      invalid();
      return nullptr;
    }
  } else if (styleCount != 0) {
    invalid();
    return nullptr;
  }
  // The whole style is kept, with its type and any cap and join bits, not just the masked kind.
  LOGPEN log{style, POINT{static_cast<LONG>(width), 0}, brush->lbColor};
  return newPen(log, true, std::move(dashes));
}

HBRUSH CreateSolidBrush(COLORREF color) { return newBrush(LOGBRUSH{BS_SOLID, color, 0}, nullptr); }

HBRUSH CreateHatchBrush(INT hatch, COLORREF color) {
  if (hatch < 0 || hatch >= kHatchStyles) {
    invalid();
    return nullptr;
  }
  return newBrush(LOGBRUSH{BS_HATCHED, color, static_cast<ULONG_PTR>(hatch)}, nullptr);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto b = lookupAs<BitmapObject>(bitmap, Kind::Bitmap);
  if (!b) return nullptr;
  // Later drawing on the bitmap, or deleting it, leaves the brush unchanged. The record still
  // carries the caller's handle, which may go stale.
  BitmapPtr copy = b->bitmap->copy();  // pattern brushes keep their own
  if (!copy) return nullptr;
  return newBrush(LOGBRUSH{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)}, copy);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH *lb) {
  if (!lb) {
    invalid();
    return nullptr;
  }
  // Delegates to the single creators so that both routes apply the same checks; lbHatch is a hatch
  // number for BS_HATCHED but a bitmap handle for BS_PATTERN.
  switch (lb->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(lb->lbColor);
    case BS_NULL:
      return newBrush(LOGBRUSH{BS_NULL, lb->lbColor, 0}, nullptr);
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<INT>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default:
      invalid();
      return nullptr;
  }
}

HFONT CreateFontIndirectA(const LOGFONTA *font) {
  if (!font) {
    invalid();
    return nullptr;
  }
  auto f = std::make_shared<FontObject>();
  f->log = *font;
  // Guarantees a terminated name, cutting one that fills the array to LF_FACESIZE - 1 characters.
  f->log.lfFaceName[LF_FACESIZE - 1] = '\0';
  return static_cast<HFONT>(insert(f));
}

HFONT CreateFontA(INT height, INT width, INT escapement, INT orientation, INT weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Compared with zero before narrowing: 256 cast straight to a byte would turn into 0, that is,
  // not italic.
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

// Both pen types share one count, as do memory and other contexts. An object deleted while
// selected is still counted, since the count falls in its destructor.
LONG GdiLiveObjects(DWORD kind) {
  switch (kind) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
      return liveObjects(Kind::Pen);
    case OBJ_BRUSH:
      return liveObjects(Kind::Brush);
    case OBJ_FONT:
      return liveObjects(Kind::Font);
    case OBJ_BITMAP:
      return liveObjects(Kind::Bitmap);
    case OBJ_PAL:
      return liveObjects(Kind::Palette);
    case OBJ_REGION:
      return liveObjects(Kind::Region);
    case OBJ_DC:
    case OBJ_MEMDC:
      return liveObjects(Kind::DC);
    default:
      return 0;
  }
}
