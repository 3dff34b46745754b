// Codec hooks of the DICOM pixel-data frames: decoders that deliver an
// encapsulated frame as plain pixels, and compressors that write a frame
// for an encapsulated transfer syntax.
#pragma once

#include <stdint.h>

#include "base/BAstream.h"
#include "dicom/DCODtree.h"

#ifdef __cplusplus
extern "C" {
#endif

// Read callbacks: a newly allocated buffer of the decoded frame (freed with
// free), or null when the frame cannot be decoded.
void *DCODdecodeJpegFrame(DCdata *root, BAstream *source, int32_t frameNumber, uint32_t size, int64_t dataOffset);
void *DCODdecodeLosslessFrame(DCdata *root, BAstream *source, int32_t frameNumber, uint32_t size,
                              int64_t dataOffset);
void *DCODdecodeRleFrame(DCdata *root, BAstream *source, int32_t frameNumber, uint32_t size, int64_t dataOffset);
// Write callbacks: 1, 31 when the codec fails, 10 for missing arguments.
int32_t DCODcompressJpegFrame(DCdata *root, void *buffer, BAstream *out);
int32_t DCODcompressLosslessFrame(DCdata *root, void *buffer, BAstream *out);
int32_t DCODcompressRleFrame(DCdata *root, void *buffer, BAstream *out);

// Registers the six callbacks with the DICOM frames code. Done when the
// program starts; callers need not call it.
void IFregisterDicomCodecs(void);

#ifdef __cplusplus
}
#endif
