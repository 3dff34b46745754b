// Codec image record: what goes into an image codec (source descriptor),
// what comes out (result descriptor), and a palette. Each descriptor says
// what its pixels look like and where its bytes are: a stream or a block of
// memory. Plain C interface; statuses as listed below.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base/BAbyteOrder.h"
#include "base/BAstream.h"
#include "platform/win/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Codec statuses.
enum : int32_t {
  CODEC_OK = 0,
  CODEC_ERR_OUTPUT = 1,  // output of the library not supported
  CODEC_ERR_LAYOUT = 2,  // unsupported layout (also geometry mismatch)
  CODEC_ERR_ARGUMENT = 3,  // bad argument or input/output kind
  CODEC_ERR_FATAL = 4,  // the library reported a fatal error
  CODEC_ERR_READ = 6,  // read error or invalid data
  CODEC_ERR_MEMORY = 7,  // no memory or no library
  CODEC_ERR_HANDLE = 10,  // null or unlockable memory handle
  CODEC_ERR_WRITE = 11,  // write error
  CODEC_ERR_EXCEPTION = 13,  // a decoder exception was caught
};

#define CODEC_ENCODING_NONE 0
#define CODEC_ENCODING_PIXELS 1
#define CODEC_ENCODING_COMPRESSED 9

#define CODEC_IO_NONE 0
#define CODEC_IO_STREAM 1
#define CODEC_IO_MEMORY 2

typedef struct CodecImageDescriptor {
  // description
  int32_t width;
  int32_t height;
  int32_t byteOrder;             // BA_BYTE_ORDER_LITTLE: the machine's order
  int32_t samplesPerPixel;       // -1 until set
  int32_t bitsAllocated;         // -1 until set
  int32_t bitsStored;            // -1 until set
  int32_t highBit;               // -1 until set
  int32_t pixelRepresentation;   // 0 unsigned, 1 signed
  int32_t encoding;              // CODEC_ENCODING_*
  int32_t photometric;           // 2 grey, 3 palette, 4 RGB ... 0 not set
  int32_t planarConfiguration;   // 0 interleaved, 1 planes; -1 until set
  int32_t plane;                 // 0 all planes, k > 0 only plane k
  // input and output state
  int32_t ioKind;                // CODEC_IO_*
  int32_t memorySize;            // bytes of the block; for a stream source, bytes available
  uint8_t *data;                 // owned by the record once freed with it attached
  int32_t memoryPosition;
  BAstream *stream;
  int32_t quality;               // JPEG quality 1..100
  // A block lent by the caller through CodecImageSetMemory is never grown:
  // writing past its end fails.
  int32_t fixedSize;
} CodecImageDescriptor;

typedef struct CodecImage {
  CodecImageDescriptor source;
  CodecImageDescriptor result;
  int32_t paletteEntries;
  uint16_t *red;
  uint16_t *green;
  uint16_t *blue;
} CodecImage;

// Record management: 0, or 3 for a null record.
int32_t CodecImageInit(CodecImage *img);
int32_t CodecImageFree(CodecImage *img);
int32_t CodecImageCopyDescriptor(CodecImageDescriptor *target, const CodecImage *img);
// Bytes of one frame of the source description; 0 for an empty or invalid one.
int64_t CodecImageFrameSize(const CodecImage *img);

// Input and output on one descriptor.
int32_t CodecImageSetStream(CodecImageDescriptor *d, BAstream *stream);
// Lends a block: it is never grown. A null block starts an empty growable one.
int32_t CodecImageSetMemory(CodecImageDescriptor *d, void *block, int32_t size, int32_t position);
int32_t CodecImageCopyIo(CodecImageDescriptor *target, const CodecImageDescriptor *source);
int32_t CodecImageResetIo(CodecImageDescriptor *d);
size_t CodecImageRead(void *buffer, size_t itemSize, size_t count, CodecImageDescriptor *d);
size_t CodecImageWrite(const void *buffer, size_t itemSize, size_t count, CodecImageDescriptor *d);
int64_t CodecImageTell(CodecImageDescriptor *d);
int32_t CodecImageSeek(CodecImageDescriptor *d, int64_t offset, int32_t origin);
void CodecSwap16(void *value);
void CodecSwap32(void *value);

// Working memory kept per thread from one frame to the next: frames of one
// size reuse pages already in place instead of faulting in fresh ones. Not
// zero-filled; valid until the same thread asks for the same slot again.
// Null when memory runs out.
enum { CODEC_WORK_PLANES = 0, CODEC_WORK_SOURCE = 1, CODEC_WORK_FRAGMENTS = 2, CODEC_WORK_SLOTS = 3 };
uint8_t *CodecWorkBlock(int32_t slot, size_t size);

// Conversions.
int32_t CodecImageToGrey(CodecImage *img, int32_t which);
HGLOBAL CodecImageToDib(CodecImage *img, int32_t which, int32_t bottomUp, int32_t *headerSize);
int32_t CodecImageMinMax(const CodecImageDescriptor *d, int32_t *minimum, int32_t *maximum);
void CodecDibRowsToRgb(const uint8_t *bits, uint8_t *out, int32_t width, int32_t height, int32_t fourBytePixels,
                       int32_t flip);
void CodecPaletteRowsToRgb(const uint8_t *colorTable, const uint8_t *bits, uint8_t *out, int32_t width,
                           int32_t height, int32_t flip);

#ifdef __cplusplus
}
#endif
