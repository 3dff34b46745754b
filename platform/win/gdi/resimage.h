// Pictures from resources: bitmaps (packed DIBs), icons and cursors (group
// directories over single pictures with their AND masks) of a module's
// resources. A resource that fails its checks loads as nothing
// (ERROR_RESOURCE_DATA_NOT_FOUND). Module null names the program's own
// resources here; the system's standard pictures are the window manager's
// (LoadIconA and LoadCursorA in winuser.h).
#pragma once

#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/resource.h"

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x00000000u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_SHARED 0x00008000u

// A device bitmap compatible with the screen.
HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);
#define LoadBitmap LoadBitmapA
// An icon of a module's resources at the system's icon size (SM_CXICON x
// SM_CYICON), its hot spot at its centre. The caller destroys it.
HICON LoadModuleIconA(HINSTANCE module, LPCSTR name);
// A bitmap (a DIB section with LR_CREATEDIBSECTION), icon or cursor at
// cx x cy; 0 for both means the resource's own size (the first picture of
// a group), or with LR_DEFAULTSIZE the system's size. A group's picture
// nearest in size is taken, then stretched when it differs. LR_SHARED is
// accepted and changes nothing: every call makes a new object.
HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, INT cx, INT cy, UINT flags);
#define LoadImage LoadImageA
// A cursor of a module's resources at the system's cursor size, with its
// own hot spot.
HCURSOR LoadModuleCursorA(HINSTANCE module, LPCSTR name);
// Where a packed DIB's pixels start once its header, masks and colour table
// and its pixel rows are checked against `size`; 0 for a malformed DIB.
size_t PackedDibBitsOffset(const void *dib, size_t size);
