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

// The screen configuration, read once by the application at start-up from
// the key "Software\KORVENT\Qyvu\MultiMon" of the machine hive, else of the
// user's (straight from the registry, not through the settings store):
// "DualScreen" (present: 2 screens when not 0, else 1), then
// "NumberOfScreens" (1..16, which wins; the tile tables hold 8 screens, so
// 9..16 give 8), then "HighDef". Absent values and a missing key leave the
// configuration as it was (one screen, no high definition).
void MultiMonLoadSettings(void);

// The screen setting HighDef (larger default fonts, a fixed palette layout).
// Off until the configuration is read (or a test sets it).
BOOL MultiMonIsHighDef(void);
void MultiMonSetHighDef(BOOL highDef);

// The configured screens: equal vertical slices of the primary screen.
// One until the configuration is read (or a test sets a count).
int MultiMonGetScreenCount(void);
// Counts 9..16 give 8; counts outside 1..16 keep the current count.
void MultiMonSetScreenCount(int count);
BOOL MultiMonIsMultiScreen(void);
// Screen n's slice in screen coordinates; FALSE (rect untouched) when n is
// not a configured screen.
BOOL MultiMonGetScreenRect(int screen, RECT *rect);
BOOL MultiMonGetMonitorRect(int screen, RECT *rect);
// The last screen whose slice holds the point, edges inclusive (a point on
// a border belongs to the higher screen); 0 when none does.
int MultiMonScreenFromPoint(int x, int y);

class CWnd;
// Centres a window on screen `screen` (negative: screen 0; at or above the
// screen count: nothing). A top-level window is centred and repainted; one
// inside an MDI frame, or any window with `force`, is centred without
// repainting; any other window is centred on its parent.
void MultiMonCenterWindow(CWnd *wnd, int screen, BOOL force);
