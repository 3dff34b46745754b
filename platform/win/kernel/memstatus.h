// Physical and virtual memory figures from the kernel (/proc/meminfo; the
// available figure is MemAvailable, the memory that can be had without
// swapping).
#pragma once

#include "platform/win/types.h"

// Counts are pointer-sized as on a 64-bit system, but each is capped at
// 0xFFFFFFFF, as the older call reports to programs that expect 32-bit counts.
typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

typedef struct _MEMORYSTATUSEX {
  DWORD dwLength;  // must be sizeof(MEMORYSTATUSEX), 64
  DWORD dwMemoryLoad;
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

void GlobalMemoryStatus(LPMEMORYSTATUS buffer);
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX buffer);

// Fills the figures from the text of /proc/meminfo (all but dwLength and the
// virtual-address figures); false when MemTotal is missing.
BOOL KernelParseMeminfo(const char *text, LPMEMORYSTATUSEX out);
