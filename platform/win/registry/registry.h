// The registry: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE as file-backed
// hives behind the Win32 Reg* calls. Key and value names match without
// regard to ASCII case and keep the case they were created with; the empty
// (or null) value name is the default value; sub-keys enumerate in name
// order, values in the order they were first set. Data is kept as the bytes
// given, with the size given: a string is not assumed to be terminated.
//
// Every change is saved at once: the writer takes the hive's lock, reloads
// the file when another process changed it, applies the change and replaces
// the file atomically (temporary file, then rename; temporary files that a
// killed writer left are removed by the next writer). Readers reload when
// the file changed. A hive file without write permission is never replaced:
// changes fail with ERROR_ACCESS_DENIED. All calls are thread-safe.
//
// Keys lie at most 512 levels below their root, as on Windows: a deeper
// path is refused with ERROR_INVALID_PARAMETER. Names and values are found
// in logarithmic time, so neither a wide nor a deep key makes a call slow.
//
// Out of memory: a call that cannot allocate what it needs returns
// ERROR_OUTOFMEMORY and changes nothing; no exception leaves these calls.
#pragma once

#include "platform/win/kernel/error.h"
#include "platform/win/types.h"

struct HKEY__;
typedef HKEY__ *HKEY;
typedef HKEY *PHKEY;
typedef DWORD REGSAM;
struct _FILETIME;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 0x1u
#define REG_OPENED_EXISTING_KEY 0x2u

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13u
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234u
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259u
#endif
#ifndef ERROR_BADDB
#define ERROR_BADDB 1009u
#endif
#ifndef ERROR_CANTREAD
#define ERROR_CANTREAD 1012u
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013u
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018u
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#endif

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                     void *securityAttributes, PHKEY result, LPDWORD disposition);
LONG RegCloseKey(HKEY key);
// Class names and last-write times are not kept: the class comes back
// empty and the time is left untouched.
LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                      LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                      LPDWORD maxValueLength, LPDWORD securityDescriptor, _FILETIME *lastWriteTime);
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD dataSize);
LONG RegDeleteValueA(HKEY key, LPCSTR name);
// Fails with ERROR_ACCESS_DENIED when the key has sub-keys.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes the sub-key and everything below it in one change; a null or
// empty sub-key empties the key itself (its values and sub-keys).
LONG RegDeleteTreeA(HKEY key, LPCSTR subKey);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPSTR keyClass,
                   LPDWORD classLength, _FILETIME *lastWriteTime);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize);

// Where a hive lives. By default HKEY_CURRENT_USER is
// "$XDG_CONFIG_HOME/korvent/HKEY_CURRENT_USER.reg" (~/.config when unset)
// and HKEY_LOCAL_MACHINE "HKEY_LOCAL_MACHINE.reg" in the same folder until
// the installation names its own file. A null path restores the default.
LONG RegSetHiveFileA(HKEY root, LPCSTR path);
// The hive's file path, cut to size - 1; the number of characters needed.
DWORD RegGetHiveFileA(HKEY root, LPSTR buffer, DWORD size);

// .reg files, as the registry editor's export (/e) and silent import (/s).
// Export writes "Windows Registry Editor Version 5.00" in UTF-16LE with a
// byte-order mark: the key root\subKey (the whole root when null or empty)
// and everything below it. The file is written beside the old one and
// renamed over it only when complete, so a failed export (ERROR_DISK_FULL,
// ERROR_CANTWRITE, ERROR_ACCESS_DENIED for a file without write permission)
// leaves the old file as it was. Export then import gives back the same
// bytes: text that is not valid in the ANSI code page travels as lone
// surrogates U+DC00 + byte; an export that could not be exact fails with
// ERROR_NO_UNICODE_TRANSLATION.
// Import reads that format and REGEDIT4 (ANSI or UTF-16LE with a byte-order
// mark), from a regular file of at most 64 MiB (ERROR_CANTREAD otherwise).
// An import is one change: the whole file is parsed first, and a file that
// fails to parse (ERROR_INVALID_DATA) changes nothing. A file cut short
// fails: an entry not ended by a line end, a hex list ending in a comma or a
// continuation; so does a NUL in a key or value name. A file naming any key
// outside root\subKey is refused (ERROR_ACCESS_DENIED). REG_IMPORT_REPLACE
// empties root\subKey before the file is applied, in the same change.
#define REG_IMPORT_REPLACE 0x1u
LONG RegExportFileA(HKEY root, LPCSTR subKey, LPCSTR fileName);
LONG RegImportFileA(HKEY root, LPCSTR subKey, LPCSTR fileName, DWORD flags);
