// Resources: the program's own (built in) and those of its resource
// libraries, bundles of our own format (platform/win/kernel/resbundle.h)
// that LoadLibrary opens from the program's folder. Resources are named by
// number (MAKEINTRESOURCE, or the text "#123"); types likewise. The bytes
// stay valid while the module is loaded; the program's own always.
#pragma once

#include "platform/win/kernel/error.h"
#include "platform/win/types.h"

QY_DECLARE_HANDLE(HRSRC);

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// Resource types. Bitmaps are packed DIBs, icons and cursors group
// directories over single pictures, toolbars version 1, image width and
// height, button count and 16-bit command ids (0 a separator) beside a
// bitmap of the same id, version blocks the Windows layout: all as on
// Windows. String tables, menus, dialogs and accelerators are read through
// LoadString and the decoders of restemplate.h.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_TOOLBAR MAKEINTRESOURCE(241)
#define RESOURCE_TYPE_VERSION 16

// The number a name or type stands for ("#123" included); 0 for any other
// text, which names no resource here.
WORD ResourceOrdinal(LPCSTR nameOrType);

// Module null: the program. Null with ERROR_RESOURCE_TYPE_NOT_FOUND or
// ERROR_RESOURCE_NAME_NOT_FOUND when there is no such resource.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
#define FindResource FindResourceA
// The resource's bytes; null when the handle is not one of the module's.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
// Its size in bytes; 0 when the handle is not one of the module's.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Nothing to free: resources live with their module. Always FALSE.
BOOL FreeResource(HGLOBAL data);

// A string of the module's string tables (UTF-8) into buffer, cut to
// size - 1 bytes at a character boundary and terminated; its length in
// bytes, 0 when there is no such string (buffer then holds "").
INT LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, INT size);
#define LoadString LoadStringA

// The bytes of one string of the module's string tables without copying,
// or null (size 0) when there is none. For callers that keep whole strings
// of any length (CString::LoadString).
const char *KernelFindString(HINSTANCE module, UINT id, size_t *size);

// The program's own resources (the C++ source that tools/rescomp.py makes
// with --register-program calls this as the program starts). The bytes are
// copied and checked; false when they fail.
bool KernelSetProgramResources(const void *bundle, size_t size);
// The same for bytes built into the program, which stay where they are for
// the process's life: not copied, and checked when a resource is first
// asked for (bytes that fail then give a program without resources); false
// only for null bytes.
bool KernelSetBuiltInProgramResources(const void *bundle, size_t size);
// A module that holds only resources, built into a library (the class
// library's own); it lives as long as the process and is found by no name.
// Its bytes stay in place for the process's life (not copied). Null when
// the bytes fail the checks.
HMODULE KernelCreateResourceModule(const void *bundle, size_t size);
