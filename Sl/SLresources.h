// The study list's resource library, "SLres.DLL" beside the program.
#pragma once

#include "platform/mfc/afxstr.h"
#include "platform/win/types.h"

// Loaded on first use and kept; null when the library is missing.
HMODULE SLgetResourceModule();
// A string of the library; empty when the library or the string is missing.
CString SLloadString(unsigned id);
