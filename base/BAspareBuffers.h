// Stream buffers kept for the next stream of the same thread. A series
// opens and closes a file per image, each with a stdio buffer and a read
// buffer of a few kilobytes: handed to malloc and back each time, such
// sizes make it sweep its small free chunks at every request. The last few
// let go on a thread are kept there instead, and freed when it ends.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// A block of size bytes, contents undefined: one kept on this thread, or
// malloc's. Null when none can be had.
void *BAtakeBuffer(size_t size);
// Lets go of buffer, of the size it was taken with: kept for this thread's
// next BAtakeBuffer of that size, or freed. Null is nothing.
void BAgiveBuffer(void *buffer, size_t size);

#ifdef __cplusplus
}
#endif
