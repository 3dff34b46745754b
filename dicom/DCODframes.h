// Pixel data frames: references into the file instead of loaded bytes,
// encapsulated fragments, and the codec hooks that decode and encode them.
#pragma once
#include <stdint.h>

#include "dicom/DCODtree.h"

#ifdef __cplusplus
extern "C" {
#endif

// Codecs live above this library; they register here. A missing hook makes
// the frame undeliverable (read) or gives status 31 (write).
typedef struct DCODcodecHooks {
  DCODframeReadFn decodeJpeg;
  DCODframeReadFn decodeLossless;
  DCODframeReadFn decodeRle;
  DCODframeWriteFn compressJpeg;
  DCODframeWriteFn compressLossless;
  DCODframeWriteFn compressRle;
} DCODcodecHooks;

void DCODsetCodecHooks(const DCODcodecHooks* hooks);
void DCODgetCodecHooks(DCODcodecHooks* out);

// Items of encapsulated pixel data: the basic offset table, the fragments,
// and the delimiter that ends them.
typedef struct DCODitem {
  int64_t position;  // of the item's tag; the value follows the 8 header bytes
  uint32_t tag;      // DCM_Item for the offset table and each fragment
  uint32_t length;   // the recorded value length
} DCODitem;

// Reads the item header at position (-1: where the stream stands); bigEndian
// for a swapped stream. DCOD_OK, DCOD_SEEKERR, or DCOD_READERR when the
// position is unknown or fewer than 8 bytes remain. The stream is left after
// the header.
int32_t DCODreadItem(BAstream* s, int64_t position, int32_t bigEndian, DCODitem* item);
// The first count offsets of a basic offset table whose value of length bytes
// starts where the stream stands; the stream is left after the whole value.
// DCOD_OK, DCOD_NOMEM or DCOD_READERR (the value is cut short).
int32_t DCODreadOffsetTable(BAstream* s, uint32_t length, int32_t bigEndian, uint32_t* offsets,
                            uint32_t count);

// Reading.
int32_t DCODreadFrames(BAstream* stream, DCelement* pixelData);
void* DCODreadRawFrame(DCdata* root, BAstream* source, int32_t frameNumber, uint32_t size, int64_t dataOffset);
void* DCODreadRawBytes(DCdata* root, BAstream* source, int32_t frameNumber, uint32_t size, int64_t dataOffset);
uint32_t DCODframeSizeCallback(DCdata* root, BAstream* source, int32_t frameNumber, int64_t dataOffset);
void DCODfreeBuffer(void* buffer);
// Delivers frame n (1-based) of a processed value list: the buffer, its size
// and byte order; the caller releases it with the value's release callback
// (free when there is none). Null when it cannot be delivered.
void* DCODfetchFrame(DCvalue* frame, uint32_t* size);

// Writing.
int32_t DCODsetFrameWriters(DCelement* pixelData, int32_t copy);
int32_t DCODpreparePixelData(void* node, int32_t copy, int32_t rgb);
int32_t DCODwriteFrames(DCdata* root, DCelement* pixelData, BAstream* out);
int32_t DCODwriteOffsetTable(DCdata* root, BAstream* out);
int32_t DCODwriteFragmentItem(DCdata* root, BAstream* out, int32_t last);
int32_t DCODwriteSequenceEnd(DCdata* root, BAstream* out);

#ifdef __cplusplus
}
#endif
