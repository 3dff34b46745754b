// Palette helpers of the image model that the drawing classes need below
// the viewer: whether the screen is a palette device, and the two fixed
// 256-entry palettes (grey ramp, system-palette indices).
#pragma once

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
