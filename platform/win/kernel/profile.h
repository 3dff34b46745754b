// Reading INI files with the Win32 private-profile calls. Section and key
// names match without regard to ASCII case; names and values are trimmed;
// a value enclosed in matching quotes loses them; lines starting with ';'
// are comments; the first of duplicate sections or keys wins.
#pragma once

#include "platform/win/types.h"

// Copies the value (or the default, trailing blanks removed) into the
// buffer, cut to size - 1 characters. A null section lists the section
// names, a null key the key names of the section, each terminated, with a
// final extra zero. Returns the characters copied without the terminator
// (size - 1 when a value was cut, size - 2 when a list was cut).
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
// The value read as a decimal integer with optional sign (digits up to the
// first other character); the default when the key is missing.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
