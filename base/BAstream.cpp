// File stream: the fourteen operations map one to one onto stdio.
#include "base/BAstream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/win/kernel/regularfile.h"

namespace {

// The cast holds because the BAstream record is the first member of BAfileStream; it is valid only
// for streams made by BAstreamFromFile.
FILE *fileOf(BAstream *s) { return reinterpret_cast<BAfileStream *>(s)->file; }

// A detached stream has no FILE; its operations fail like stdio on a bad
// stream instead of crashing.
BAstream *fsDetach(BAstream *s) {
  // The FILE is neither flushed nor closed here; whoever detaches must still have the pointer to
  // close it. The reference count stays as it was, so the record still needs its close.
  reinterpret_cast<BAfileStream *>(s)->file = nullptr;
  return s;
}

// With two holders, the first close takes refCount from 2 to 1 and returns 0 with the FILE still
// open; the second closes it and frees the record. Only that last call can report a failed final
// flush, through fclose's result.
int32_t fsClose(BAstream *s) {
  if (!s) return 0;
  if (--s->refCount > 0) return 0;
  int32_t rc = 0;
  if (FILE *f = fileOf(s)) rc = fclose(f);
  free(s);
  return rc;
}

int32_t fsFlush(BAstream *s) {
  FILE *f = fileOf(s);
  return f ? fflush(f) : EOF;
}

int32_t fsSeek(BAstream *s, int64_t offset, int32_t origin) {
  FILE *f = fileOf(s);
  if (!f) return -1;
  return fseeko(f, static_cast<off_t>(offset), origin);
}

int64_t fsTell(BAstream *s) {
  FILE *f = fileOf(s);
  return f ? static_cast<int64_t>(ftello(f)) : -1;
}

void fsRewind(BAstream *s) {
  if (FILE *f = fileOf(s)) rewind(f);
}

// Counts whole items as fread does, so a partial item at the end is not reported; callers that
// need bytes pass size 1, as BAreadExact does.
size_t fsRead(void *dst, size_t size, size_t count, BAstream *s) {
  FILE *f = fileOf(s);
  return f ? fread(dst, size, count, f) : 0;
}

size_t fsWrite(const void *src, size_t size, size_t count, BAstream *s) {
  FILE *f = fileOf(s);
  return f ? fwrite(src, size, count, f) : 0;
}

char *fsGets(char *dst, int32_t capacity, BAstream *s) {
  FILE *f = fileOf(s);
  if (!f || !dst || capacity <= 0) return nullptr;
  return fgets(dst, capacity, f);
}

int32_t fsPuts(const char *text, BAstream *s) {
  FILE *f = fileOf(s);
  if (!f || !text) return EOF;
  return fputs(text, f);
}

int32_t fsGetc(BAstream *s) {
  FILE *f = fileOf(s);
  return f ? getc(f) : EOF;
}

int32_t fsUngetc(int32_t c, BAstream *s) {
  FILE *f = fileOf(s);
  return f ? ungetc(c, f) : EOF;
}

// A detached stream reports both an error and end of file, so a loop testing either one stops.
int32_t fsError(BAstream *s) {
  FILE *f = fileOf(s);
  return f ? ferror(f) : 1;
}

int32_t fsEof(BAstream *s) {
  FILE *f = fileOf(s);
  return f ? feof(f) : 1;
}

}  // namespace

extern "C" BAstream *BAstreamFromFile(FILE *file) {
  auto *fs = static_cast<BAfileStream *>(calloc(1, sizeof(BAfileStream)));
  if (!fs) return nullptr;
  BAstream *s = &fs->s;
  s->kindTag = BA_STREAM_FILE;
  s->refCount = 1;
  s->detach = fsDetach;
  s->close = fsClose;
  s->flush = fsFlush;
  s->seek = fsSeek;
  s->tell = fsTell;
  s->rewind = fsRewind;
  s->read = fsRead;
  s->write = fsWrite;
  s->gets = fsGets;
  s->puts = fsPuts;
  s->getc = fsGetc;
  s->ungetc = fsUngetc;
  s->error = fsError;
  s->eof = fsEof;
  fs->file = file;
  return s;
}

extern "C" FILE *BAfopen(const char *path, const char *mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  // "w", "a" and "r+" go straight to fopen; "r" and "rb" take the regular-file check below.
  if (mode[0] != 'r' || strchr(mode, '+')) return fopen(path, mode);
  kernel::RegularFileStatus status;
  const int fd = kernel::OpenRegularFile(path, &status);
  if (fd < 0) {
    if (status == kernel::RegularFileStatus::NotRegular) {
      // The path is looked at again only to choose the error code: EISDIR for a folder, ENXIO for
      // anything else.
      struct stat st;
      errno = stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    }
    return nullptr;
  }
  FILE *f = fdopen(fd, "rb");
  if (!f) {
    // fdopen leaves the descriptor open when it fails, and close may overwrite errno, so the cause
    // is saved around it.
    const int why = errno;
    close(fd);
    errno = why;
  }
  return f;
}

extern "C" BAstream *BAstreamOpen(const char *path, const char *mode) {
  FILE *f = BAfopen(path, mode);
  if (!f) return nullptr;
  BAstream *s = BAstreamFromFile(f);
  // On failure BAstreamFromFile leaves the FILE with its caller, which is this function.
  if (!s) fclose(f);
  return s;
}
