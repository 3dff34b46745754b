// "libiconv2.dll": a built-in module over glibc's iconv with the three entry
// points the code-page mapping looks up ("libiconv_open", "libiconv",
// "libiconv_close", with iconv's published meaning).
#pragma once

#include "platform/win/types.h"

// Registers the module with the module table (again after a switch change).
void KernelRegisterIconvModule(void);
// Test switch: TRUE makes the module export nothing, as if the library
// were missing; FALSE restores it.
void KernelSetIconvMissing(BOOL missing);
