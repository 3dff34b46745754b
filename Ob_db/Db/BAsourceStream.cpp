// Stored-file source stream.
#include "Ob_db/Db/BAsourceStream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBfiles.h"
#include "base/BAnetFile.h"

namespace {

// Wraps a network file stream so that a file opened through the database layer and one opened by
// path look the same to callers. The open function gets a file handle, build fills the operation
// table, and each forwarding call then looks up the inner stream and passes the work on. The cast
// here works because the BAstream is the first member of BAsourceStream. Once the inner stream is
// gone, forwarding calls set EINVAL and return their failure value.
BAsourceStream *self(BAstream *s) { return reinterpret_cast<BAsourceStream *>(s); }

BAstream *innerOf(BAstream *s) {
  BAstream *inner = self(s)->inner;
  if (!inner) errno = EINVAL;
  return inner;
}

// Forgets the file and the inner stream without closing either, so a later close frees just the
// wrapper.
BAstream *ssDetach(BAstream *s) {
  self(s)->dbFile = nullptr;
  self(s)->inner = nullptr;
  return s;
}

int32_t ssClose(BAstream *s) {
  if (!s) return 0;
  // Earlier closes just drop a reference; the one that brings the count to zero does the teardown.
  if (--s->refCount > 0) return 0;
  BAsourceStream *ss = self(s);
  if (ss->dbFile) {
    // The database layer closes its own file.
    if (ss->inner) ss->inner->detach(ss->inner);
    DBcloseFile(ss->dbFile);
    ss->dbFile = nullptr;
  }
  // After the detach above, this close is left with the inner stream alone. Without a database
  // file it ends the inner stream opened by path.
  if (ss->inner) {
    ss->inner->close(ss->inner);
    ss->inner = nullptr;
  }
  std::free(ss);
  return 0;
}

int32_t ssFlush(BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->flush(i) : -1;
}
int32_t ssSeek(BAstream *s, int64_t offset, int32_t origin) {
  BAstream *i = innerOf(s);
  return i ? i->seek(i, offset, origin) : -1;
}
int64_t ssTell(BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->tell(i) : -1;
}
void ssRewind(BAstream *s) {
  if (BAstream *i = innerOf(s)) i->rewind(i);
}
size_t ssRead(void *dst, size_t size, size_t count, BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->read(dst, size, count, i) : 0;
}
size_t ssWrite(const void *src, size_t size, size_t count, BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->write(src, size, count, i) : 0;
}
char *ssGets(char *dst, int32_t capacity, BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->gets(dst, capacity, i) : nullptr;
}
int32_t ssPuts(const char *text, BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->puts(text, i) : -1;
}
int32_t ssGetc(BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->getc(i) : -1;
}
int32_t ssUngetc(int32_t c, BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->ungetc(c, i) : -1;
}
int32_t ssError(BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->error(i) : -1;
}
int32_t ssEof(BAstream *s) {
  BAstream *i = innerOf(s);
  return i ? i->eof(i) : -1;
}

// Takes over the open file: on failure it is closed here, so callers must not close it again.
BAstream *build(IMFILE *dbFile, NETFILE *file) {
  BAsourceStream *ss = (BAsourceStream *)std::calloc(1, sizeof(BAsourceStream));
  BAstream *inner = ss ? BAstreamFromNetFile(file) : nullptr;
  if (!ss || !inner) {
    std::free(ss);
    // A database file goes back through its own handle, which also covers the NETFILE inside it.
    if (dbFile)
      DBcloseFile(dbFile);
    else
      netfclose(file);
    return nullptr;
  }
  BAstream *s = &ss->s;
  s->kindTag = BA_STREAM_DBFILE;
  s->refCount = 1;
  s->detach = ssDetach;
  s->close = ssClose;
  s->flush = ssFlush;
  s->seek = ssSeek;
  s->tell = ssTell;
  s->rewind = ssRewind;
  s->read = ssRead;
  s->write = ssWrite;
  s->gets = ssGets;
  s->puts = ssPuts;
  s->getc = ssGetc;
  s->ungetc = ssUngetc;
  s->error = ssError;
  s->eof = ssEof;
  ss->dbFile = dbFile;
  ss->inner = inner;
  return s;
}

}  // namespace

BAstream *BAstreamOpenSourceFile(DBobject *record, const char *path, const char *mode) {
  if (!mode) return nullptr;
  // A null record, or one whose source is not SQL, falls through to the path.
  if (record && DBgetSourceKind(record->sourceId) == DB_SOURCE_SQL) {
    DBenterCriticalSection();
    int16_t saved = DBsetCurrentDatabase(record->sourceId);
    IMFILE *handle = DBopenFileLocked(record, mode);
    // The previous database is restored before the section is left, even when the open failed.
    DBsetCurrentDatabase(saved);
    DBleaveCriticalSection();
    if (!handle || !handle->file) {
      DBcloseFile(handle);
      return nullptr;
    }
    return build(handle, handle->file);
  }
  if (!path) return nullptr;
  NETFILE *file = netfopen(path, mode);
  if (!file) return nullptr;
  return build(nullptr, file);
}

size_t BAsourceStreamReadAt(BAstream *s, int64_t position, void *dst, size_t n) {
  if (!s || !dst || position < 0) return 0;
  // Streams of another kind are accepted too and are examined directly.
  BAstream *inner = s->kindTag == BA_STREAM_DBFILE ? self(s)->inner : s;
  const NETFILE *f = BAstreamGetNetFile(inner);
  if (!f || f->fileKind != NET_LOCAL_FILE || f->fd < 0) {
    if (s->seek(s, position, 0) != 0) return 0;
    return s->read(dst, 1, n, s);
  }
  // Bytes the stream still holds for writing go to the file first.
  if (f->file && fflush(f->file) != 0) return 0;
  uint8_t *out = static_cast<uint8_t *>(dst);
  size_t done = 0;
  while (done < n) {
    // pread takes its offset as an argument and leaves the descriptor's position alone. After a
    // short read the loop goes on: with position 100 and n 10, a first read of 4 bytes is followed
    // by one for 6 bytes at 104.
    const ssize_t got = pread(f->fd, out + done, n - done, (off_t)(position + (int64_t)done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means end of file; on an error the bytes read so far still count.
    if (got <= 0) break;
    done += (size_t)got;
  }
  return done;
}
