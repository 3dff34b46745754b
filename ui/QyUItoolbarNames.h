// The main frame's six toolbars: their name tables (the names a "button"
// element of "toolbars.xml" may give, with their commands) and what the
// frame makes each toolbar from.
#pragma once

#include "ui/QyUItoolbarLayout.h"

extern const QYUI_TOOLBAR_NAME QyUIstandardToolbarNames[];
extern const QYUI_TOOLBAR_NAME QyUIgraphicToolbarNames[];
extern const QYUI_TOOLBAR_NAME QyUIprocessingToolbarNames[];
extern const QYUI_TOOLBAR_NAME QyUImosaicToolbarNames[];
extern const QYUI_TOOLBAR_NAME QyUImouseToolbarNames[];
extern const QYUI_TOOLBAR_NAME QyUIadvancedToolbarNames[];

struct QYUI_MAIN_TOOLBAR {
  const char *name;    // its definition's name in the file
  UINT barId;          // control id of the bar
  UINT largeResource;  // toolbar resource with "Big Toolbars" set
  UINT smallResource;
  const char *valueName;  // its layout value under the application's key
  UINT titleString;       // caption shown while it floats
  const QYUI_TOOLBAR_NAME *names;
};

// The six, in the order the frame makes them.
constexpr int kQyUImainToolbarCount = 6;
extern const QYUI_MAIN_TOOLBAR QyUImainToolbars[kQyUImainToolbarCount];
// Layout version of the main frame's toolbars.
constexpr BYTE kQyUImainToolbarVersion = 2;
// The registry key under HKEY_CURRENT_USER where they keep their layouts.
#define QYUI_TOOLBAR_SUBKEY "Software\\KORVENT\\Qyvu"
