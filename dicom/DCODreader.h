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
int32_t DCODtestDICM(BAstream* stream);
int32_t DCODreadPreambleVersion(DCdata* root);
int32_t DCODparse(void* container, BAstream* stream);
// Calls fn(root, element, userData) after each element with the tag is read;
// a result other than 1 ends the read with it. fn null removes the hook.
int32_t DCODsetElementHook(DCdata* root, uint32_t tag, DCODelementHookFn fn, void* userData);

#ifdef __cplusplus
}
#endif
