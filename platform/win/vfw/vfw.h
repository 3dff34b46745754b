// AVIFile stand-in: writes RIFF AVI 1.0 files with one video stream of DIB
// frames (uncompressed, or through a compressor registered by its handler
// code, such as motion JPEG). The compression-options dialog is scripted.
#pragma once

#include <stddef.h>

#include "platform/win/types.h"

#define mmioFOURCC(a, b, c, d) \
  ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')

#ifndef OF_WRITE
#define OF_WRITE 0x00000001u
#endif
#ifndef OF_CREATE
#define OF_CREATE 0x00001000u
#endif
#define AVIIF_KEYFRAME 0x00000010u

#define MAKE_AVIERR(e) ((HRESULT)(0x80044000u | (e)))
#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_BADPARAM MAKE_AVIERR(106)
#define AVIERR_FILEWRITE MAKE_AVIERR(109)
#define AVIERR_FILEOPEN MAKE_AVIERR(111)
#define AVIERR_NOCOMPRESSOR MAKE_AVIERR(113)
#define AVIERR_USERABORT MAKE_AVIERR(198)
#define AVIERR_ERROR MAKE_AVIERR(199)

typedef struct AviFileObject *PAVIFILE;
typedef struct AviStreamObject *PAVISTREAM;

typedef struct AVISTREAMINFOA {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  char szName[64];
} AVISTREAMINFOA, *PAVISTREAMINFOA;

typedef struct AVICOMPRESSOPTIONS {
  DWORD fccType;
  DWORD fccHandler;  // 0 or "DIB ": full frames
  DWORD dwKeyFrameEvery;
  DWORD dwQuality;   // 0..10000
  DWORD dwBytesPerSecond;
  DWORD dwFlags;
  LPVOID lpFormat;
  DWORD cbFormat;
  LPVOID lpParms;
  DWORD cbParms;
  DWORD dwInterleaveEvery;
} AVICOMPRESSOPTIONS, *LPAVICOMPRESSOPTIONS;

void AVIFileInit(void);
void AVIFileExit(void);
HRESULT AVIFileOpenA(PAVIFILE *file, LPCSTR path, UINT mode, LPVOID handler);
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM *stream, AVISTREAMINFOA *info);
// TRUE when the user accepted the options, FALSE when cancelled.
INT_PTR AVISaveOptions(HWND owner, UINT flags, int streamCount, PAVISTREAM *streams, LPAVICOMPRESSOPTIONS *options);
HRESULT AVIMakeCompressedStream(PAVISTREAM *compressed, PAVISTREAM source, AVICOMPRESSOPTIONS *options,
                                LPVOID handler);
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG formatSize);
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bufferSize, DWORD flags,
                       LONG *samplesWritten, LONG *bytesWritten);
ULONG AVIStreamRelease(PAVISTREAM stream);
// The file is completed (index, sizes) when its last reference goes.
ULONG AVIFileRelease(PAVIFILE file);
// The file is written under a temporary name in its folder. This completes
// it now (index, sizes, write-out to the disk) and moves it to its name:
// AVIERR_OK when that worked or there was nothing to keep (no frame
// written; nothing is left then); AVIERR_FILEWRITE when any write failed,
// and the partial file is removed. Releasing completes the same way, without
// the answer; after this call releases write nothing more.
HRESULT AVIFileEndWrite(PAVIFILE file);
// The library's version, high word 0x010A for 1.10.
DWORD VideoForWindowsVersion(void);

// A frame compressor: one DIB frame (header and bits as the stream's format
// describes them) to newly allocated bytes (malloc) and their size; FALSE on
// failure. outFormat receives the compressed stream's BITMAPINFOHEADER.
typedef BOOL (*AVICOMPRESSFRAME)(const BITMAPINFOHEADER *format, const void *bits, DWORD quality, void **out,
                                 size_t *outSize);
BOOL AVIRegisterCompressor(DWORD fccHandler, AVICOMPRESSFRAME compress);

// Script of the compression-options dialog: accept (with this handler and
// quality) or cancel. The default accepts full frames.
void AVISetSaveOptionsAnswer(BOOL accept, DWORD fccHandler, DWORD quality);
// Tests: largest file size the writer lets a file reach (default the RIFF limit).
void AVISetFileSizeLimit(ULONGLONG bytes);
