// Read-only mapping of a whole file, with the Windows error codes that
// CreateFile, CreateFileMapping and MapViewOfFile would report.
#pragma once

#include "platform/win/types.h"

#define ERROR_LOCK_VIOLATION 33u
#define ERROR_FILE_INVALID 1006u

typedef struct KERNEL_FILE_VIEW {
  HANDLE file;     // the open file
  HANDLE mapping;  // the mapped view (its address)
  const BYTE *data;
  ULONGLONG size;
} KERNEL_FILE_VIEW;

// ERROR_SUCCESS (0) with the view filled in; otherwise ERROR_PATH_NOT_FOUND
// (a folder of the path is missing), ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_SHARING_VIOLATION, ERROR_FILE_INVALID (the mapping fails, e.g. an
// empty file) or another open error, and the view cleared.
DWORD KernelMapFileReadOnly(LPCSTR path, KERNEL_FILE_VIEW *view);
// Unmaps the view and closes the file; a cleared view is left alone.
void KernelUnmapFile(KERNEL_FILE_VIEW *view);
