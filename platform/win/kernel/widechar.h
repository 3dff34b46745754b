// Conversions between the narrow code pages and UTF-16, as the Win32 calls
// of the same names do them. Supported pages: UTF-8 (65001), ISO 8859-1
// (28591), and every page glibc's iconv knows as "CP<n>" (932, 1252 ...).
#pragma once

#include "platform/win/types.h"

#ifndef MB_PRECOMPOSED
#define MB_PRECOMPOSED 0x00000001
#endif
#ifndef MB_ERR_INVALID_CHARS
#define MB_ERR_INVALID_CHARS 0x00000008
#endif
#ifndef WC_NO_BEST_FIT_CHARS
#define WC_NO_BEST_FIT_CHARS 0x00000400
#endif
#ifndef WC_ERR_INVALID_CHARS
#define WC_ERR_INVALID_CHARS 0x00000080
#endif

// Both return the number of units written (or needed when the output size is
// 0), including the terminator when the input length is -1; 0 on failure
// (bad arguments, unknown code page, output too small, or an invalid
// sequence when the *_ERR_INVALID_CHARS flag asks for strictness).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar,
                        int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar);
