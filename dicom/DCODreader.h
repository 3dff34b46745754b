// Reading DICOM files (with or without the 128-byte preamble and File Meta
// Information) into a dataset tree.
#pragma once
#include <stdint.h>

#include "dicom/DCODtree.h"

#ifdef __cplusplus
extern "C" {
#endif

// Nesting of sequences and items the reader accepts; deeper files give 23.
#define DCOD_MAX_NESTING 128

int32_t DCODreadStream(DCdata* root);
int32_t DCODreadFile(DCdata* root);
// Reads the whole file open as file (seekable; the caller's, left open) into
// root when it holds at most maxBytes: DCOD_READERR when it holds more.
int32_t DCODreadBounded(DCdata* root, BAstream* file, int64_t maxBytes);
int32_t DCODtestDICM(BAstream* stream);
int32_t DCODreadPreambleVersion(DCdata* root);
int32_t DCODparse(void* container, BAstream* stream);
// Calls fn(root, element, userData) after each element with the tag is read;
// a result other than 1 ends the read with it. fn null removes the hook.
int32_t DCODsetElementHook(DCdata* root, uint32_t tag, DCODelementHookFn fn, void* userData);
// Calls fn(root, stream, itemOffset, length, userData) for each Item of
// defined length that lies whole in the top-level sequence with the tag,
// the stream at the item's value and itemOffset where its tag is. fn
// answers 1 when it read exactly the item's bytes (no element is made),
// DCOD_NOTFOUND to leave the item to the reader (which puts the stream back
// and reads it as any other), anything else to end the read with it. fn
// null removes the hook.
int32_t DCODsetItemHook(DCdata *root, uint32_t sequenceTag, DCODitemHookFn fn, void *userData);

#ifdef __cplusplus
}
#endif
