// Helpers shared by the writer and the frame writer; not for other modules.
#pragma once
#include <stdint.h>

#include "dicom/DCODtree.h"

// Writes an element header (tag, VR in explicit mode, length) at the current
// position; *lengthPos receives where the length field starts.
int32_t DCODwriteHeader(DCdata* root, BAstream* out, uint32_t tag, int32_t vr, uint32_t length, int64_t* lengthPos);
// Writes a 32-bit number at pos with the byte-order rule of group, then
// returns to the end of the stream.
int32_t DCODpatch32(DCdata* root, BAstream* out, int64_t pos, uint16_t group, uint32_t value);
// Tag and length of an item-like header, swapped when the dataset is big endian.
int32_t DCODwriteItemHeader(DCdata* root, BAstream* out, uint32_t tag, uint32_t length);
