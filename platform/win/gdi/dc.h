// Internal: device contexts. A device context is a painter plus the objects
// selected into it and the attributes the layer keeps in Windows terms
// (colours as COLORREF, origins, the world transform); SaveDC saves both.
// Memory device contexts draw into their selected bitmap, the screen's into
// the composed screen (composed on first use), window device contexts (made
// by the window manager through createSurfaceDC) into their top-level
// surface, clipped to what is visible of the window.
#pragma once

#include <memory>
#include <optional>

#include "platform/win/display/display.h"
#include "platform/win/gdi/object.h"

namespace gdi {

struct PrintJob;

struct DcObject : Object {
  enum class Type { Memory, Screen, Window };
  DcObject() : Object(Kind::DC) {}
  ~DcObject() override;

  struct Attrs {
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<BitmapObject> bitmap;  // memory device contexts
    std::shared_ptr<PaletteObject> palette;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    INT graphicsMode = GM_COMPATIBLE;
    INT stretchMode = BLACKONWHITE;
    INT mapMode = MM_TEXT;
    POINT windowOrg{0, 0}, viewportOrg{0, 0};
    SIZE windowExt{1, 1}, viewportExt{1, 1};  // as set; MM_ISOTROPIC only
    XFORM world{1, 0, 0, 1, 0, 0};
  };

  Type type = Type::Memory;
  HWND window = nullptr;
  Painter painter;
  Attrs attrs;
  std::vector<Attrs> saved;                       // parallel to the painter's saved states
  std::shared_ptr<display::ScreenBuffer> screen;  // keeps the screen picture alive
  std::shared_ptr<PrintJob> printer;              // printer device contexts: page and document

  // The painter follows the attributes.
  void applyTransform();
  void applyPen();
  void applyBrush();
  void applyColors();
  void applyAll();
  // A COLORREF (also palette-relative) as a colour.
  Rgb resolve(COLORREF c) const;
  // A brush as the core paints it, its colours resolved here.
  BrushDesc brushDesc(const BrushObject &b) const;
  // Makes a bitmap the target of a memory device context.
  void targetBitmap(const std::shared_ptr<BitmapObject> &bitmap);
  // The realised font, realised on first use, for drawing: under a scaling
  // mapping it is realised at the device size (see fontScale).
  FontPtr font();
  // Device pixels a logical unit for text (1 when the mapping does not scale).
  double fontScale() const { return painter.state().fontScale; }
  bool holdsBitmap(const BitmapObject *b) const;
};

std::shared_ptr<DcObject> dcOf(HDC dc);
// A device context drawing into a surface: device (0, 0) lands on origin,
// and only the visible region (surface coordinates) is ever drawn.
HDC createSurfaceDC(const BitmapPtr &surface, IntPoint origin, std::optional<Region> visible,
                    HWND window);
// The window manager's device contexts: GetDC and GetWindowDC of a window
// ask it; ReleaseDC of one tells it (the window's pixels changed, at most in
// `drawable`, the part of the surface the context could draw into; null:
// anywhere).
using WindowDcGet = HDC (*)(HWND wnd, bool wholeWindow);
using WindowDcReleased = void (*)(HWND wnd, const Region *drawable);
void setWindowDcProvider(WindowDcGet get, WindowDcReleased released);
// The device's format for new compatible bitmaps (the screen's depth).
BitmapPtr createDeviceBitmap(int width, int height, int bpp);
int screenDepth();
// A printer device context's answer to GetDeviceCaps; none where it draws
// as the screen does.
std::optional<INT> printerCaps(const PrintJob &job, INT index);

}  // namespace gdi
