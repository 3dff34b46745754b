// JPEG and lossless JPEG codecs over a codec image record, through the
// run-time codec libraries ("jpeg8.dll", "jpeg12.dll", "jpegls8.dll",
// "jpegls16.dll"). Every function returns 0 on success or a CODEC_ERR_*
// status (CodecImage.h).
#pragma once

#include <stdint.h>

#include "base/BAstream.h"
#include "imagefile/CodecImage.h"
#include "platform/win/types.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t CodecJpegDecompress(CodecImage *img);
int32_t CodecJpegCompress(CodecImage *img);
int32_t CodecLosslessDecompress(CodecImage *img);
int32_t CodecLosslessCompress(CodecImage *img);
// A top-down 8-bit image (grey, or red, green, blue) to a JPEG stream: 1 on
// success, 0 on failure.
int32_t CodecJpegCompressExport(BAstream *stream, int32_t width, int32_t height, int32_t quality, int32_t grey,
                                const uint8_t *pixels);

// The eight drivers behind the selections above.
int32_t CodecJpeg8Decompress(CodecImage *img);
int32_t CodecJpeg12Decompress(CodecImage *img);
int32_t CodecLossless8Decompress(CodecImage *img);
int32_t CodecLossless16Decompress(CodecImage *img);
int32_t CodecJpeg8Compress(CodecImage *img);
int32_t CodecJpeg12Compress(CodecImage *img);
int32_t CodecLossless8Compress(CodecImage *img);
int32_t CodecLossless16Compress(CodecImage *img);

// Colour-space code for SetInColorSpace from a photometric code.
int32_t CodecJpegColorSpace(int32_t photometric);

// A codec library by its Windows name ("jpeg8.dll" ...): the system's search
// first, then the program's library folder. Null when not found.
HMODULE CodecLoadLibrary(const char *fileName);

// Tests: look for the codec libraries only in folder ("" or null: the usual
// places) and forget the instances obtained so far.
void CodecSetLibraryFolderForTest(const char *folder);

#ifdef __cplusplus
}
#endif
