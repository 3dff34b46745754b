// Decoders of the resource kinds whose layout is our own (menus, dialog
// templates) and of toolbars and accelerator tables, which keep the Windows
// layout; accelerator tables as handles. Every decoder checks every length
// against the resource's size and answers false for a damaged one; texts
// are UTF-8. The layouts are written by tools/rescomp.py:
//   menu:        version (16 bits, 1), reserved (16); then items in order,
//                a popup's items right after it: flags (16, MF_ values,
//                MF_END on the last of a level), command id (16, not for
//                popups), text (16-bit byte length, bytes)
//   dialog:      version (16, 1), reserved (16), style, extended style,
//                help id (32 each), x, y, cx, cy (16 each, dialog units),
//                menu, class (names or ordinals), caption (text), font
//                point size, weight (16 each), italic, charset (8 each),
//                face (text), control count (16); per control help id,
//                extended style, style, id (32 each, the id signed), x, y,
//                cx, cy (16 each), class and text (names or ordinals)
//   name or ordinal: 0xFFFF and a 16-bit ordinal, or a text
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win/kernel/error.h"
#include "platform/win/types.h"

QY_DECLARE_HANDLE(HMENU);
QY_DECLARE_HANDLE(HACCEL);

// Menu item flags and accelerator flags, as the window manager spells them.
#ifndef MF_GRAYED
#define MF_GRAYED 0x00000001u
#endif
#ifndef MF_DISABLED
#define MF_DISABLED 0x00000002u
#endif
#ifndef MF_CHECKED
#define MF_CHECKED 0x00000008u
#endif
#ifndef MF_POPUP
#define MF_POPUP 0x00000010u
#endif
#ifndef MF_MENUBARBREAK
#define MF_MENUBARBREAK 0x00000020u
#endif
#ifndef MF_MENUBREAK
#define MF_MENUBREAK 0x00000040u
#endif
#ifndef MF_END
#define MF_END 0x00000080u
#endif
#ifndef MF_SEPARATOR
#define MF_SEPARATOR 0x00000800u
#endif
#ifndef MF_HELP
#define MF_HELP 0x00004000u
#endif
#ifndef FVIRTKEY
#define FVIRTKEY 0x01
#endif
#ifndef FNOINVERT
#define FNOINVERT 0x02
#endif
#ifndef FSHIFT
#define FSHIFT 0x04
#endif
#ifndef FCONTROL
#define FCONTROL 0x08
#endif
#ifndef FALT
#define FALT 0x10
#endif

// A name given by ordinal or by text; neither (ordinal 0, empty name) when
// the template names none.
struct RESOURCE_REF {
  WORD ordinal = 0;
  std::string name;
};

struct MENU_TEMPLATE_ITEM {
  UINT flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED ... (MF_END is not kept)
  UINT id = 0;     // command; 0 for popups and separators
  std::string text;
  std::vector<MENU_TEMPLATE_ITEM> items;  // a popup's
};
typedef std::vector<MENU_TEMPLATE_ITEM> MENU_TEMPLATE;

struct DIALOG_TEMPLATE_ITEM {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  INT id = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  RESOURCE_REF className;
  RESOURCE_REF text;  // an ordinal names an icon or bitmap (static controls)
};

struct DIALOG_TEMPLATE {
  DWORD style = 0;
  DWORD exStyle = 0;
  DWORD helpId = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  RESOURCE_REF menu;
  RESOURCE_REF className;
  std::string caption;
  WORD pointSize = 0;  // 0: no font of its own
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charSet = 0;
  std::string faceName;
  std::vector<DIALOG_TEMPLATE_ITEM> items;
};

struct TOOLBAR_TEMPLATE {
  WORD width = 0, height = 0;  // of one button's image
  std::vector<WORD> ids;       // command ids in order; 0 a separator
};

typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;

bool DecodeMenuTemplate(const void *data, size_t size, MENU_TEMPLATE *menu);
bool DecodeDialogTemplate(const void *data, size_t size, DIALOG_TEMPLATE *dialog);
bool DecodeToolbarTemplate(const void *data, size_t size, TOOLBAR_TEMPLATE *toolbar);
// Entries until the one marked last; false when the mark is missing.
bool DecodeAccelerators(const void *data, size_t size, std::vector<ACCEL> *table);

// The same from a module's resources (null: the program); false when it has
// no such resource (ERROR_RESOURCE_NAME_NOT_FOUND ...) or the resource is
// damaged (ERROR_RESOURCE_DATA_NOT_FOUND).
bool LoadMenuTemplate(HINSTANCE module, LPCSTR name, MENU_TEMPLATE *menu);
bool LoadDialogTemplate(HINSTANCE module, LPCSTR name, DIALOG_TEMPLATE *dialog);
bool LoadToolbarTemplate(HINSTANCE module, LPCSTR name, TOOLBAR_TEMPLATE *toolbar);

// Accelerator tables: copies of the entries behind a handle that never
// names a later table once destroyed.
HACCEL CreateAcceleratorTableA(LPACCEL entries, INT count);
#define CreateAcceleratorTable CreateAcceleratorTableA
BOOL DestroyAcceleratorTable(HACCEL table);
// With null entries: the count; else up to count entries copied, their
// number returned. 0 for a bad handle.
INT CopyAcceleratorTableA(HACCEL table, LPACCEL entries, INT count);
#define CopyAcceleratorTable CopyAcceleratorTableA
HACCEL LoadAcceleratorsA(HINSTANCE module, LPCSTR name);
#define LoadAccelerators LoadAcceleratorsA
// Live tables, for leak tests.
LONG KernelLiveAcceleratorTables(void);
