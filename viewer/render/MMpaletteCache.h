// The palettes of the pseudo-colour LUT indices (0 grey, n >= 1 catalogue
// LUT n, -1 halftone), made on first use and kept until exit. A 256-colour
// screen shares one display palette between every LUT index from 0 up.
#pragma once

#include "ui/MMpalette.h"

// The palette of a LUT index; null out of range or when it cannot be made
// (a later call tries again).
CPalette *MMgetLutPalette(int index);
// On a 256-colour screen: makes catalogue LUT index - 1 current and marks
// the shared palette for a rebuild.
void MMsetCurrentLut(int index);
// Deletes every cached palette (tests: a new run, or a changed screen).
void MMfreePaletteCache(void);
