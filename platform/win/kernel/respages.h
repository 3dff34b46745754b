// Giving back the memory pages of a resource that was read and copied.
#pragma once

#include "platform/win/types.h"

// The whole pages of the resource's bytes leave the process's resident set
// until they are read again (the bytes stay the same: pages of the program
// file come back from it). For large resources read once, such as the
// splash picture built into the program. Nothing for a bad handle.
void KernelReleaseResourcePages(HMODULE module, HRSRC resource);
