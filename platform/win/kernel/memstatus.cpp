/*
 * Turns the text of /proc/meminfo and the process's own mapped size into the two memory status
 * structures. GlobalMemoryStatusEx reads the file, lets KernelParseMeminfo fill the physical, swap
 * and load figures, then adds the address-space ones. GlobalMemoryStatus calls it and narrows the
 * result. Nothing is cached between calls.
 */
#include "platform/win/kernel/memstatus.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/win/kernel/error.h"

namespace {

// Value in bytes of "Key:   1234 kB"; false when the key is absent.
bool field(const char *text, const char *key, ULONGLONG *out) {
  size_t klen = strlen(key);
  for (const char *p = text; p && *p;) {
    // Tested only at the start of a line and with the colon right after the key, so "Cached"
    // cannot match the "SwapCached" line.
    if (strncmp(p, key, klen) == 0 && p[klen] == ':') {
      char *end;
      unsigned long long v = strtoull(p + klen + 1, &end, 10);
      while (*end == ' ') ++end;
      *out = (end[0] == 'k' && end[1] == 'B') ? v * 1024ull : v;
      return true;
    }
    p = strchr(p, '\n');
    if (p) ++p;
  }
  return false;
}

// The user part of the address space of a 64-bit process (47 bits).
const ULONGLONG kUserSpace = (1ull << 47) - 0x10000ull;

ULONGLONG usedVirtual() {
  FILE *f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  // The first number in statm is the process's total mapped size in pages; when it cannot be read,
  // 0 makes the whole user space count as available.
  unsigned long long pages = 0;
  if (fscanf(f, "%llu", &pages) != 1) pages = 0;
  fclose(f);
  return pages * 4096ull;
}

}  // namespace

BOOL KernelParseMeminfo(const char *text, LPMEMORYSTATUSEX out) {
  if (!text || !out) return FALSE;
  ULONGLONG total = 0, avail = 0, swapTotal = 0, swapFree = 0;
  if (!field(text, "MemTotal", &total)) return FALSE;
  if (!field(text, "MemAvailable", &avail)) {
    // Kernels before 3.14: free plus page cache is the nearest figure.
    ULONGLONG memFree = 0, buffers = 0, cached = 0;
    field(text, "MemFree", &memFree);
    field(text, "Buffers", &buffers);
    field(text, "Cached", &cached);
    avail = memFree + buffers + cached;
  }
  // The load below is computed unsigned, so an available figure above the total would wrap it
  // round to a huge value.
  if (avail > total) avail = total;
  field(text, "SwapTotal", &swapTotal);
  field(text, "SwapFree", &swapFree);
  out->ullTotalPhys = total;
  out->ullAvailPhys = avail;
  out->ullTotalPageFile = total + swapTotal;
  out->ullAvailPageFile = avail + swapFree;
  // The division rounds the available share down, so the load rounds up: 335 available of 1000
  // gives 100 - 33 = 67.
  out->dwMemoryLoad = total ? static_cast<DWORD>(100 - avail * 100 / total) : 0;
  return TRUE;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX buffer) {
  if (!buffer || buffer->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char text[8192];
  FILE *f = fopen("/proc/meminfo", "r");
  if (!f) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = '\0';
  if (!KernelParseMeminfo(text, buffer)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  ULONGLONG used = usedVirtual();
  buffer->ullTotalVirtual = kUserSpace;
  buffer->ullAvailVirtual = used < kUserSpace ? kUserSpace - used : 0;
  buffer->ullAvailExtendedVirtual = 0;
  return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS buffer) {
  if (!buffer) return;
  MEMORYSTATUSEX ex;
  memset(&ex, 0, sizeof ex);
  ex.dwLength = sizeof ex;
  // On failure the caller's structure stays as it was; with no return value, the last error is the
  // only report.
  if (!GlobalMemoryStatusEx(&ex)) return;
  auto cap = [](ULONGLONG v) { return static_cast<SIZE_T>(v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v); };
  buffer->dwLength = sizeof(MEMORYSTATUS);
  buffer->dwMemoryLoad = ex.dwMemoryLoad;
  buffer->dwTotalPhys = cap(ex.ullTotalPhys);
  buffer->dwAvailPhys = cap(ex.ullAvailPhys);
  buffer->dwTotalPageFile = cap(ex.ullTotalPageFile);
  buffer->dwAvailPageFile = cap(ex.ullAvailPageFile);
  buffer->dwTotalVirtual = cap(ex.ullTotalVirtual);
  buffer->dwAvailVirtual = cap(ex.ullAvailVirtual);
}
