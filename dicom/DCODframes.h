// Pixel data frames: references into the file instead of loaded bytes,
// encapsulated fragments, and the codec hooks that decode and encode them.
#pragma once
#include <stdint.h>

#include "dicom/DCODfragments.h"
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

// Reading.
int32_t DCODreadFrames(BAstream* stream, DCelement* pixelData);
void* DCODreadRawFrame(DCdata* root, BAstream* source, int32_t frameNumber, uint32_t size, int64_t dataOffset);
void* DCODreadRawBytes(DCdata* root, BAstream* source, int32_t frameNumber, uint32_t size, int64_t dataOffset);
uint32_t DCODframeSizeCallback(DCdata* root, BAstream* source, int32_t frameNumber, int64_t dataOffset);
void DCODfreeBuffer(void* buffer);
// Delivers the frame of a processed value: the buffer and its size; the
// caller releases it with the value's release callback (free when there is
// none). Null when it cannot be delivered, also when the frame the header
// describes is not what its codec produces.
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
