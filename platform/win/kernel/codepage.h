// The process's "ANSI" code page. Narrow strings are UTF-8 (65001) unless a
// test or the configuration chooses another; multibyte-aware path and text
// code asks here instead of the C locale, which cannot know code page 932.
#pragma once

#include "platform/win/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

UINT GetACP(void);
UINT GetOEMCP(void);
// Stand-in for the system setting: sets the process's ANSI code page (tests).
void SetACP(UINT codePage);
// Lead byte of a double-byte character in the given code page (932, 936, 949, 950).
// Code page 65001 and single-byte pages have no lead bytes, as on Windows.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
BOOL IsDBCSLeadByte(BYTE testChar);
// Length in bytes of the character starting at s (at most n bytes available) in
// the process's code page; 0 at the terminator, -1 for an invalid or cut character.
int CharLengthACP(const char *s, size_t n);
