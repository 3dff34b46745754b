// Reference-counted byte stream: a plain record with a table of fourteen
// operations shaped like the runtime's buffered file functions. Everything
// that reads or writes files in bulk takes a BAstream, whatever lies beneath
// it (a FILE, a remote path, a stored file, or a buffer over another stream).
//
// Ownership: the creator holds one reference; a component that keeps a stream
// it was given increments refCount itself; every holder gives its reference
// back with close, and only the last close really closes.
//
// Out of memory, for the whole base library: streams, buffers and texts
// handed to callers are checked allocations, reported as a null result or
// the function's failure status (-1 unless it lists others). Small fixed
// objects and the standard containers of working texts are not checked:
// their failure ends the process.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Kind tags written at construction.
#define BA_STREAM_FILE 2000071101u
#define BA_STREAM_NETFILE 2000071102u
#define BA_STREAM_DBFILE 2000080801u
#define BA_STREAM_BUFFERED 2000082301u

#define BA_STREAM_DEFAULT_BUFFER 8192u

typedef struct BAstream BAstream;

struct BAstream {
  uint32_t kindTag;
  int32_t refCount;
  // The stream itself; it forgets what lies under it, so that a later close
  // releases only the record. Null when pending bytes could not be written.
  BAstream *(*detach)(BAstream *s);
  int32_t (*close)(BAstream *s);
  int32_t (*flush)(BAstream *s);                                 // 0 or non-zero
  int32_t (*seek)(BAstream *s, int64_t offset, int32_t origin);  // origin 0 set, 1 cur, 2 end
  int64_t (*tell)(BAstream *s);                                  // -1 on failure
  void (*rewind)(BAstream *s);
  size_t (*read)(void *dst, size_t size, size_t count, BAstream *s);
  size_t (*write)(const void *src, size_t size, size_t count, BAstream *s);
  char *(*gets)(char *dst, int32_t capacity, BAstream *s);
  int32_t (*puts)(const char *text, BAstream *s);
  int32_t (*getc)(BAstream *s);                 // 0..255, -1 at end or on error
  int32_t (*ungetc)(int32_t c, BAstream *s);
  int32_t (*error)(BAstream *s);                // non-zero on error
  int32_t (*eof)(BAstream *s);                  // non-zero at end of file
};

// File stream over a runtime FILE.
typedef struct BAfileStream {
  BAstream s;
  FILE *file;  // null after detach
} BAfileStream;

// Buffered stream in front of another stream; serves either reading or
// writing for its whole life.
typedef struct BAbufferedStream {
  BAstream s;
  int32_t dirty;        // set by the first write
  BAstream *inner;      // one reference held
  uint8_t *buffer;
  uint32_t bufferSize;
  uint32_t fill;        // valid bytes in buffer
  uint32_t pos;         // position inside buffer
  int64_t base;         // position in inner of buffer[0]
  int32_t writeFailed;  // a write-out lost bytes; close reports it
} BAbufferedStream;

// Wraps an open FILE; null when the record cannot be allocated (the FILE then
// stays open and belongs to the caller).
BAstream *BAstreamFromFile(FILE *file);
// fopen(path, mode), but a file opened only for reading comes from outside
// and must be a regular file: a FIFO, device or socket could block the reader
// for good and is never opened (errno ENXIO; a folder: EISDIR).
FILE *BAfopen(const char *path, const char *mode);
// BAfopen(path, mode) wrapped as a stream; null when the file cannot be opened.
BAstream *BAstreamOpen(const char *path, const char *mode);

// Buffered stream over inner with a buffer of size bytes (sizes of 8192 and
// more are halved down to 8192 until an allocation succeeds); it takes one
// reference on inner. Null on failure, inner untouched.
BAstream *BAstreamNewBuffered(BAstream *inner, uint32_t size);
BAstream *BAstreamNewBufferedDefault(BAstream *inner);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
// Reads exactly n bytes: true when all of them came (always for 0).
inline bool BAreadExact(BAstream *s, void *dst, size_t n) {
  return n == 0 || s->read(dst, 1, n, s) == n;
}
#endif
