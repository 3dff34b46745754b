// What the UI framework's popups share: registering their named window
// classes and placing them at an anchor.
#pragma once

#include "platform/win/user/winuser.h"

// Registers a class of this name with the class library's window procedure
// and the arrow cursor (one that exists already counts as success).
bool QyUIRegisterWndClass(LPCSTR name, UINT style, HBRUSH background);

// A popup's rectangle: `size` at the anchor enlarged by the frame of the
// style (no menu), its top-left corner at the anchor; when the anchor lies
// in the desktop's work area the rectangle is moved into it (top before
// bottom, left before right). An anchor outside (another screen) is kept.
RECT QyUIPopupRect(POINT anchor, SIZE size, DWORD style, DWORD exStyle);
