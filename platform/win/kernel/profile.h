// Reading INI files with the Win32 private-profile calls. Section and key
// names match without regard to ASCII case; names and values are trimmed;
// a value enclosed in matching quotes loses them; lines starting with ';'
// are comments; the first of duplicate sections or keys wins.
//
// Only a regular file of at most 16 MiB is read (a FIFO, device or folder
// counts as missing), and a file is parsed again only when it changed (its
// inode, size or times). Out of memory, a call answers as for a missing file.
#pragma once

#include <atomic>

#include "platform/win/types.h"

// Copies the value (or the default, trailing blanks removed) into the
// buffer, cut to size - 1 characters. A null section lists the section
// names, a null key the key names of the section, each terminated, with a
// final extra zero. Returns the characters copied without the terminator
// (size - 1 when a value was cut, size - 2 when a list was cut).
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
// The value read as a decimal integer with optional sign (digits up to the
// first other character), clamped to the 32-bit signed range; the default
// when the key is missing.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);

namespace kernel {
// Test hook: how many times an INI file was read from disk.
extern std::atomic<unsigned long> g_profileFileReads;
}  // namespace kernel
