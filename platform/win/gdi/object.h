// Internal: the objects behind GDI handles and the handle table. A handle
// encodes its slot, a generation and its kind, so a stale handle (its slot
// reused) or a handle of another kind is refused without touching memory.
// Objects are shared: the table holds one reference, and every device
// context that selects an object (or saved a state holding it) another, so
// deleting a selected object only drops the table's reference.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/gdi/bitmap.h"
#include "platform/win/gdi/painter.h"
#include "platform/win/gdi/region.h"
#include "platform/win/gdi/wingdi.h"

namespace gdi {

enum class Kind : uint8_t { Pen = 1, Brush, Font, Bitmap, Palette, Region, DC, Icon, Count };

struct Object {
  explicit Object(Kind k);
  virtual ~Object();
  Object(const Object &) = delete;
  Object &operator=(const Object &) = delete;
  const Kind kind;
  bool stock = false;
  HGDIOBJ handle = nullptr;
};

struct PenObject : Object {
  PenObject() : Object(Kind::Pen) {}
  LOGPEN log{};
  bool extended = false;
  std::vector<uint32_t> dashes;
};

struct BrushObject : Object {
  BrushObject() : Object(Kind::Brush) {}
  LOGBRUSH log{};
  BitmapPtr pattern;
};

struct FontObject : Object {
  FontObject() : Object(Kind::Font) {}
  LOGFONTA log{};
  FontPtr realized;  // on first use
  FontPtr scaled;    // the last realisation for a scaled mapping, and its request
  int32_t scaledHeight = 0, scaledWidth = 0;
};

struct DcObject;

struct BitmapObject : Object {
  BitmapObject() : Object(Kind::Bitmap) {}
  BitmapPtr bitmap;
  bool dibSection = false;
  BITMAPINFOHEADER header{};  // DIB sections: as created
  DcObject *selectedIn = nullptr;
};

struct PaletteObject : Object {
  PaletteObject() : Object(Kind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct RegionObject : Object {
  RegionObject() : Object(Kind::Region) {}
  Region region;
};

struct IconObject : Object {
  IconObject() : Object(Kind::Icon) {}
  BOOL isIcon = TRUE;
  DWORD hotX = 0, hotY = 0;
  BitmapPtr mask;   // one bit; twice the height without a colour picture
  BitmapPtr color;  // may be null
};

using ObjectPtr = std::shared_ptr<Object>;

// Registers an object and hands out its handle (null when out of slots).
HGDIOBJ insert(const ObjectPtr &object);
// The live object of a handle when it is of that kind (any kind for
// Kind::Count); null with ERROR_INVALID_HANDLE otherwise.
ObjectPtr lookup(HGDIOBJ handle, Kind kind);
template <class T>
std::shared_ptr<T> lookupAs(HGDIOBJ handle, Kind kind) {
  return std::static_pointer_cast<T>(lookup(handle, kind));
}
// Drops the table's reference; false for a bad handle.
bool remove(HGDIOBJ handle);
// A stock object: registered once, never deleted, not counted as live.
void makeStock(const ObjectPtr &object);
LONG liveObjects(Kind kind);

// The stock objects (created on first use).
std::shared_ptr<PenObject> stockPen(int which);
std::shared_ptr<BrushObject> stockBrush(int which);
std::shared_ptr<FontObject> stockFont(int which);
std::shared_ptr<PaletteObject> stockPalette();
std::shared_ptr<BitmapObject> stockBitmap();  // the 1 x 1 monochrome bitmap of new memory DCs

// Conversions between the layer's records and the core's.
inline Rgb toRgb(COLORREF c) { return makeRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF toColorRef(Rgb c) { return RGB(rgbRed(c), rgbGreen(c), rgbBlue(c)); }
FontRequest fontRequest(const LOGFONTA &lf);

}  // namespace gdi
