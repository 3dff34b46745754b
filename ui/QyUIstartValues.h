// Process-wide values that start-up records before anything else runs and
// the toolbars read: the common controls' version and the marker that
// stands for a separator among toolbar button names.
#pragma once

#include <stdint.h>

#include "platform/mfc/afxstr.h"

// "comctl32.dll"'s DllGetVersion as major * 100 + minor (4.70 gives 470,
// 6.0 gives 600); 0 when it cannot be had or before QyUIinitStartValues.
extern int32_t ComCtlVersion;
// "<<SEPARATOR>>" once QyUIinitStartValues ran; empty before.
extern CString ToolbarSeparatorMarker;

// Records both values; start-up calls it first (again after a test switched
// the common controls' version).
void QyUIinitStartValues(void);
