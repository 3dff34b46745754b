// Screen helpers of the multi-screen support that the drawing and layout
// classes need: the whole screen's device context and the work area.
#pragma once

#include "platform/win/gdi/wingdi.h"

// The whole screen's device context (GetDC of no window), or null.
HDC MultiMonGetDC(void);
// Releases a device context from MultiMonGetDC.
void MultiMonReleaseDC(HDC dc);
// With wholeScreen the primary screen (0, 0, width, height), else the
// desktop's work area (the screen less the task bar). Always TRUE.
BOOL MultiMonGetWorkArea(RECT *rect, BOOL wholeScreen);

// The screen setting HighDef (larger default fonts, a fixed palette layout).
// The application shell hands it in from its screen configuration; off
// until it does.
BOOL MultiMonIsHighDef(void);
void MultiMonSetHighDef(BOOL highDef);
