// Global memory blocks: the handles that packed DIBs and clipboard data
// travel in. A fixed block's handle is its address; a movable block's handle
// is distinct and its address is obtained with GlobalLock.
#pragma once

#include "platform/win/types.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE GMEM_SHARE
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// Null when the block cannot be allocated.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address, null for an unknown handle; counts one lock.
LPVOID GlobalLock(HGLOBAL mem);
// TRUE while the block stays locked.
BOOL GlobalUnlock(HGLOBAL mem);
// The size asked for; 0 for an unknown handle.
SIZE_T GlobalSize(HGLOBAL mem);
// Null on success, the handle when it is unknown.
HGLOBAL GlobalFree(HGLOBAL mem);
// The handle of a block address (or a handle itself); null when unknown.
HGLOBAL GlobalHandle(LPCVOID mem);
