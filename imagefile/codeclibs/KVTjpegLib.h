// Operation table of the four run-time codec libraries ("jpeg8.dll",
// "jpeg12.dll", "jpegls8.dll", "jpegls16.dll"). Each library exports one
// function, <name>_kvt_get_instance, returning its instance; every operation
// takes the instance as its first argument. The two JPEG libraries share one
// layout; the two lossless ones insert SetSimpleLossless at entry 9, so every
// later entry sits one place further. Plain C so that any compiler can build
// a library against it.
#pragma once

#include <setjmp.h>
#include <stdint.h>

#include "base/BAstream.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KVTjpegInstance KVTjpegInstance;

// Fatal-error routine of a driver: never returns to the library.
typedef void (*KVTjpegExitRoutine)(void *handle);

// Room for a library's error manager, followed by the driver's recovery
// context. Each library checks at build time that its manager fits.
#define KVT_JPEG_ERROR_MANAGER_BYTES 1024
#ifdef __cplusplus
#define KVT_ALIGN16 alignas(16)
#else
#define KVT_ALIGN16 _Alignas(16)
#endif
typedef struct KVTjpegErrorStorage {
  KVT_ALIGN16 unsigned char manager[KVT_JPEG_ERROR_MANAGER_BYTES];
  jmp_buf recovery;
} KVTjpegErrorStorage;

// Colour handling of a decompression (entry SetColorTransform).
#define KVT_JPEG_COLOR_DEFAULT 0  // what the stream's markers suggest
#define KVT_JPEG_COLOR_KEEP 1     // samples as stored, never converted
#define KVT_JPEG_COLOR_YBR 2      // three components are YCbCr: convert to RGB

typedef void *(*KVTnewHandle)(KVTjpegInstance *self);
typedef void (*KVThandleOp)(KVTjpegInstance *self, void *handle);
typedef void (*KVThandleIntOp)(KVTjpegInstance *self, void *handle, int32_t value);
typedef void (*KVThandleInt2Op)(KVTjpegInstance *self, void *handle, int32_t a, int32_t b);
typedef void (*KVThandlePtrOp)(KVTjpegInstance *self, void *handle, void *ptr);
typedef int32_t (*KVThandleGetInt)(KVTjpegInstance *self, void *handle);
typedef void *(*KVThandleGetPtr)(KVTjpegInstance *self, void *handle);
typedef void (*KVTsetErrorExit)(KVTjpegInstance *self, void *errorManager, KVTjpegExitRoutine exitRoutine);
typedef void *(*KVTinitStdError)(KVTjpegInstance *self, void *storage);
typedef int32_t (*KVTreadHeader)(KVTjpegInstance *self, void *handle, int32_t requireImage);
typedef int32_t (*KVTscanlines8)(KVTjpegInstance *self, void *handle, uint8_t **rows, int32_t count);
typedef int32_t (*KVTscanlines16)(KVTjpegInstance *self, void *handle, uint16_t **rows, int32_t count);
typedef void (*KVTsetStream)(KVTjpegInstance *self, void *handle, BAstream *stream);
typedef void (*KVTreserved)(void);

// Entries shared by both layouts, up to entry 8.
#define KVT_JPEG_OPS_HEAD                       \
  KVTnewHandle NewCompress;                     \
  KVThandleOp FreeCompress;                     \
  KVThandlePtrOp SetCompressErrorManager;       \
  KVThandleIntOp SetImageWidth;                 \
  KVThandleIntOp SetImageHeight;                \
  KVThandleIntOp SetInputComponents;            \
  KVThandleIntOp SetInColorSpace;               \
  KVTreserved reserved7;                        \
  KVThandleIntOp SetDataPrecision;

// Entries 9 and later of the JPEG layout (one later in the lossless one).
#define KVT_JPEG_OPS_TAIL                       \
  KVTreserved reserved9[5];                     \
  KVThandleGetInt GetNextScanline;              \
  KVTreserved reserved15[2];                    \
  KVTnewHandle NewDecompress;                   \
  KVThandleOp FreeDecompress;                   \
  KVThandlePtrOp SetDecompressErrorManager;     \
  KVTreserved reserved20;                       \
  KVThandleIntOp SetColorTransform;             \
  KVThandleIntOp SetDecompressOption;           \
  KVTreserved reserved23;                       \
  KVThandleGetPtr GetErrorManager;              \
  KVThandleGetInt GetOutputWidth;               \
  KVThandleGetInt GetOutputHeight;              \
  KVThandleGetInt GetColorComponents;           \
  KVThandleGetInt GetOutputComponents;          \
  KVThandleGetInt GetOutputScanline;            \
  KVTreserved reserved30[5];                    \
  KVTsetErrorExit SetErrorExit;                 \
  KVTinitStdError InitStdError;                 \
  KVThandleOp CreateDecompress;                 \
  KVThandleOp DestroyDecompress;                \
  KVThandleOp StartDecompress;                  \
  KVThandleOp FinishDecompress;                 \
  KVTreadHeader ReadHeader;                     \
  KVTscanlines8 ReadScanlines;                  \
  KVTscanlines16 ReadScanlinesWide;             \
  KVTsetStream SetSourceStream;                 \
  KVTsetStream SetDestinationStream;            \
  KVThandleOp CreateCompress;                   \
  KVThandleOp DestroyCompress;                  \
  KVThandleIntOp StartCompress;                 \
  KVThandleOp FinishCompress;                   \
  KVTscanlines8 WriteScanlines;                 \
  KVTscanlines16 WriteScanlinesWide;            \
  KVThandleOp SetDefaults;                      \
  KVThandleInt2Op SetQuality;

// "jpeg8.dll", "jpeg12.dll": entries 0 to 53.
typedef struct KVTjpegOps {
  KVT_JPEG_OPS_HEAD
  KVT_JPEG_OPS_TAIL
} KVTjpegOps;

// "jpegls8.dll", "jpegls16.dll": entries 0 to 54.
typedef struct KVTjpeglsOps {
  KVT_JPEG_OPS_HEAD
  KVThandleInt2Op SetSimpleLossless;  // predictor, point transform
  KVT_JPEG_OPS_TAIL
} KVTjpeglsOps;

// The instance: its first field is the operation table (a KVTjpegOps or a
// KVTjpeglsOps, by library).
struct KVTjpegInstance {
  const void *ops;
};

typedef KVTjpegInstance *(*KVTgetInstance)(void);

#ifdef __cplusplus
}
#endif
