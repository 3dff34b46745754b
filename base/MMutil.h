// Small shared utilities of the viewer and the study list: the intersection
// of a segment with a line, the log check, the font character set of the
// installation, and three menu helpers (a DLL version query, a command
// search in a menu tree, appending one menu to another).
#pragma once

#include <stdint.h>

#include "platform/win/display/metrics.h"
#include "platform/win/types.h"
#include "platform/win/user/winuser.h"

// Intersection of the segment (x1,y1)-(x2,y2) with the unbounded line through
// (x3,y3) and (x4,y4). The outputs are zeroed first; 1 with the segment
// parameter t in [0, 1] and the point, 0 when parallel or outside the segment.
int32_t MMintersectSegmentLine(double x1, double y1, double x2, double y2, double x3, double y3,
                               double x4, double y4, double *x, double *y, double *t);

// Whether a log line of the facility (0..31) and level (0..8) is written. No
// log context is installed in this system: always 0.
int32_t LGisLogged(int32_t facility, int32_t level);

// AppConfig FontCharacterSet, read once with the given default and kept.
BYTE MMgetFontCharacterSet(BYTE defaultValue);
// Forgets the kept value (tests).
void MMresetFontCharacterSet(void);

// Loads the library (it stays loaded) and calls its "DllGetVersion" with a
// zeroed record whose size field is set; 1 when the call succeeds, 0 when the
// library or the function is missing or the call fails.
int32_t ComCtlGetDllVersion(LPCSTR libraryName, DLLVERSIONINFO *version);

// Searches the menu tree from the last item to the first, descending into
// sub-menus, for a command: 1 with its menu and position; 0 (menu null,
// position -1) when not found, for a null menu or an item whose state
// cannot be read.
int32_t FindMenuItemById(HMENU menu, UINT id, HMENU *foundMenu, int32_t *position);

// Appends every item of source to target (a separator first when both have
// items); sub-menus are copied as new popups. mergeByName is not used and
// must be 0. 1, or 0 when an append or insertion fails.
int32_t MergeMenu(HMENU target, HMENU source, int32_t mergeByName);
