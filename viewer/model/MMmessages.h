// The viewer's registered window messages. Each id is registered by name the
// first time anyone asks for it (or at viewer start-up), so every module gets
// the same id in any order; the variables are what message maps read
// (ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgViewSetInfo], ...)) and stay 0
// until registered, which no dispatch ever matches.
#pragma once

#include "platform/win/types.h"

enum MMviewerMessage : int {
  kMMmsgPseudoColorChanged,    // (0, 0) to the main window, then to every view
  kMMmsgShowActiveSeries,      // (0, series node serial number) to the main window
  kMMmsgViewMosaicCustomSet,   // (columns | rows << 16, -) to a mosaic view
  kMMmsgTileModeCustomSet,     // (columns | rows << 16, screen point) to the main window
  kMMmsgTileModeDlgCustomSet,  // (columns | rows << 16, -) to the tile-mode dialog
  kMMmsgCloseOtherPatients,    // (remove from the study list, patient node) to the main window
  kMMmsgNewWindow,             // posted (view to copy or 0, 0) to the main window
  kMMmsgOrganizeMultiScreen,   // posted (0, 0) to a view of the document
  kMMmsgPixelRead,             // posted (result, request) by the reader thread
  kMMmsgPixelReadState,        // posted (1 busy / 0 idle, 0) by the reader thread
  kMMmsgFrameSizeChanged,      // (0, 0) from the MDI client to the child frames
  kMMmsgDropDownToolbar,       // caption toolbar: (button | drag << 16, point)
  kMMmsgViewSetInfo,           // (code, by code) to a viewer view, codes below
  kMMmsgDispFrameChanged,      // (0, 0) to the view
  kMMmsgLocalizerDecoded,      // (image node, 0) to the view
  kMMmsgNavigate,              // (0, navigation record) from the navigation bar
  kMMmsgMosaic,                // (0, CMMmosaicNavState *) from the mosaic synchroniser
  kMMmsgWLChanged,             // (0, 0) from a mosaic view to itself
  kMMmsgNotifyActivateView,    // (view activated, view deactivated) to the parent frame
  kMMmsgCount
};

// Codes of kMMmsgViewSetInfo (wParam).
enum : WPARAM {
  kMMsetInfoWindowLevel = 1,       // lParam 0: refresh and synchronise window/level
  kMMsetInfoLutSet = 3,            // lParam 0: redraw with the tile's LUT set
  kMMsetInfoLutCorrection = 4,     // lParam 0: no receiver
  kMMsetInfoLinkedTiles = 5,       // lParam 1 or 0
  kMMsetInfoPseudoColor = 7,       // lParam the 1-based LUT index, 0 none
  kMMsetInfoPresentationState = 8  // lParam the presentation state or 0
};

// The message-map variables, indexed by MMviewerMessage.
extern UINT g_MMmessages[kMMmsgCount];

// The id of a message, registering its name on first use; 0 out of range.
UINT MMgetMessage(int which);
// Its registered name; null out of range.
const char *MMmessageName(int which);
// Registers every name (viewer start-up).
void MMregisterViewerMessages(void);
