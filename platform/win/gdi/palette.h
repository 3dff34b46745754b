// Internal: palettes. On a true-colour display (the default) palettes are
// tables of colours that indexed pictures and palette-relative colours use.
// On the emulated 256-colour device there is one system palette: 20 static
// colours that stay (10 at each end) and 236 entries that realising a
// logical palette fills.
#pragma once

#include <memory>
#include <vector>

#include "platform/win/gdi/object.h"

namespace gdi {

constexpr int kStaticColors = 20;
constexpr int kSystemPaletteSize = 256;

// The 20 static colours: the first 10 and the last 10 entries of the
// system palette.
const PALETTEENTRY *staticColorEntries();
// 256 entries: the static colours at both ends, a 6 x 6 x 6 cube and greys.
std::vector<PALETTEENTRY> halftoneEntries();
// The colour table of device bitmaps of an indexed depth: the system
// palette (8 bits), the 16 standard colours (4 bits).
std::vector<Rgb> devicePaletteColors(int bpp);
// The default palette (the static colours), selected into new device contexts.
std::shared_ptr<PaletteObject> stockPalette();

}  // namespace gdi
