// Version information: the version block (resource RT_VERSION, id 1) of the
// program or of a resource library, in the Windows layout: a tree of blocks
// (length, value length, type, UTF-16 key, value, children), the root
// "VS_VERSION_INFO" holding the fixed file information, "StringFileInfo"
// the texts by language, "VarFileInfo\Translation" the language list.
#pragma once

#include <cstddef>

#include "platform/win/types.h"

typedef UINT *PUINT;

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;  // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

#define VS_VERSION_INFO 1
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FF_DEBUG 0x00000001u
#define VS_FF_PRERELEASE 0x00000002u
#define VS_FF_PATCHED 0x00000004u
#define VS_FF_PRIVATEBUILD 0x00000008u
#define VS_FF_SPECIALBUILD 0x00000020u

// The size of the buffer GetFileVersionInfoA fills for a file: the program
// (by its own path) or a resource library; 0 (ERROR_FILE_NOT_FOUND,
// ERROR_RESOURCE_DATA_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND) when it has
// none. handle is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle);
#define GetFileVersionInfoSize GetFileVersionInfoSizeA
// The version block, its texts in UTF-8 (the narrow layout: no type field,
// 8-bit keys and texts), into data; FALSE (ERROR_INSUFFICIENT_BUFFER) when
// size is too small.
BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
#define GetFileVersionInfo GetFileVersionInfoA
// A value of a version block by path, keys without regard to case: "\" the
// fixed file information, "\VarFileInfo\Translation" the language list,
// "\StringFileInfo\040904B0\CompanyName" a text. The block is one that
// GetFileVersionInfoA filled, or the raw resource (LockResource), from which
// texts cannot be had narrow. length is in bytes (texts: with the
// terminator). FALSE when there is no such value.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID *buffer, PUINT length);
#define VerQueryValue VerQueryValueA

namespace kernel {
// Whether a raw version resource of size bytes is well-formed: every block
// inside its parent, keys terminated, the root "VS_VERSION_INFO" with fixed
// file information (or none) and no longer than the resource.
bool VersionBlockWellFormed(const BYTE *data, size_t size);
}  // namespace kernel
