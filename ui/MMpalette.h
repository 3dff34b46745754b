// Palette helpers of the image model, kept below the viewer because the
// drawing classes need them: whether the screen is a palette device, the
// palette layout of 256-colour screens and its settings, and the palette
// builders (grey, system indices, halftone, pseudo-colour, the shared
// display palette). The viewer caches the palettes per LUT index.
#pragma once

#include <cstdint>

#include "platform/mfc/afxgdi.h"

// Entries of the palettes built here.
constexpr int kMMpaletteSize = 256;

// True when the screen's device context has the palette raster capability;
// asked once, then cached for the run.
bool MMisPaletteDevice(void);
// Forgets the cached answer (tests that switch the display's depth).
void MMresetPaletteDeviceAnswer(void);

// Each builder deletes the palette the object holds first; true when the new
// palette was created and attached.
// Entry i = (i, i, i), flags 0.
bool MMcreateGrayPalette(CPalette &palette);
// Entry i names system palette index i: red i, flags PC_EXPLICIT.
bool MMcreateSystemIndexPalette(CPalette &palette);

// The halftone palette of the screen; false without a screen context.
bool MMcreateHalftonePalette(CPalette &palette);
// 256 entries interpolated from count colours (blue, green, red, 0); false
// for no colours.
bool MMcreateLutPalette(CPalette &palette, const RGBQUAD *colours, int count);
// A new palette with palette's entries and every flags byte 0 (clipboard
// copies); null on failure.
CPalette *MMcopyPaletteNoFlags(const CPalette &palette);
// bytes[i] = trunc(start + (span - 1) * i / (count - 1)); one byte is start.
void MMfillRamp(int start, int span, int count, BYTE *bytes);

// Where the grey and colour ranges of the shared palette of a 256-colour
// screen lie.
struct MMpaletteLayout {
  int32_t grayStart;
  int32_t grayCount;
  int32_t colorStart;
  int32_t colorCount;
};
// Defaults of the settings, and the ceiling of the two counts together.
constexpr int32_t kMMpaletteGrayStart = 10;
constexpr int32_t kMMpaletteGrayDefault = 128;
constexpr int32_t kMMpaletteColorDefault = 72;
constexpr int32_t kMMpaletteUsable = 236;
constexpr int32_t kMMpaletteMinimumUsed = 5;
// The process-wide layout (the main frame reads it at start-up).
extern MMpaletteLayout MMdisplayPaletteLayout;

// Reads "bwcount" and "colorscount" (defaults for an invalid pair); on a
// HighDef screen the fixed layout, nothing read.
void MMreadPaletteSettings(MMpaletteLayout &layout);
// Writes both counts (not on a HighDef screen).
void MMwritePaletteSettings(const MMpaletteLayout &layout);
// Fills count entries from start (see the .cpp); false for count < 2 or no
// entries. With colours, entry k takes colour base + (span - 1) k/(count - 1).
bool MMfillPaletteRange(int start, int count, int base, int span, PALETTEENTRY *entries,
                        const RGBQUAD *colours, int colourCount, BYTE flags);
// The shared palette of a 256-colour screen: system colours, grey ramp,
// colours of the LUT (or none), grey again; realised on the screen when asked.
bool MMcreateDisplayPalette(CPalette &palette, const RGBQUAD *colours, int colourCount,
                            const MMpaletteLayout &layout, bool realise);
