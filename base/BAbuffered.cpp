// Buffered stream: turns the DICOM codec's element-sized reads and writes
// into buffer-sized calls on the stream beneath, and answers seeks inside the
// buffered window without touching it.
#include "base/BAstream.h"

#include <cstdlib>
#include <cstring>

#include "base/BAspareBuffers.h"

namespace {

BAbufferedStream *bs(BAstream *s) { return reinterpret_cast<BAbufferedStream *>(s); }

// Writes pending bytes to the inner stream. -1 when bytes were lost; the loss
// is remembered so that close and error still report it.
int32_t writeOut(BAbufferedStream *b) {
  if (!b->dirty) return 0;
  int32_t rc = 0;
  if (b->fill > 0) {
    size_t written = b->inner ? b->inner->write(b->buffer, 1, b->fill, b->inner) : 0;
    b->base += static_cast<int64_t>(written);
    if (written != b->fill) {
      rc = -1;
      b->writeFailed = 1;
    }
  }
  b->fill = b->pos = 0;
  return rc;
}

BAstream *bufDetach(BAstream *s) {
  BAbufferedStream *b = bs(s);
  if (!b->inner) return s;
  int32_t rc = writeOut(b);
  b->inner = nullptr;
  return rc == 0 ? s : nullptr;
}

int32_t bufClose(BAstream *s) {
  if (!s) return 0;
  if (--s->refCount > 0) return 0;
  BAbufferedStream *b = bs(s);
  int32_t rc = writeOut(b);
  if (b->writeFailed) rc = -1;
  if (b->inner && b->inner->close(b->inner) != 0) rc = -1;
  BAgiveBuffer(b->buffer, b->bufferSize);
  free(b);
  return rc;
}

int32_t bufFlush(BAstream *s) { return writeOut(bs(s)); }

int32_t bufSeek(BAstream *s, int64_t offset, int32_t origin) {
  BAbufferedStream *b = bs(s);
  if (!b->inner) return -1;
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = b->base + b->pos + offset;
      break;
    case 2: {
      int32_t wr = writeOut(b);
      int32_t rc = b->inner->seek(b->inner, offset, 2);
      b->base = b->inner->tell(b->inner);
      b->fill = b->pos = 0;
      return rc != 0 ? rc : wr;
    }
    default:
      return -1;
  }
  if (target >= b->base && target < b->base + static_cast<int64_t>(b->fill)) {
    b->pos = static_cast<uint32_t>(target - b->base);
    return 0;
  }
  // An empty buffer already stands where inner does.
  if (b->fill == 0 && target == b->base) return writeOut(b);
  int32_t wr = writeOut(b);
  int32_t rc = b->inner->seek(b->inner, target, 0);
  b->base = b->inner->tell(b->inner);
  b->fill = b->pos = 0;
  return rc != 0 ? rc : wr;
}

int64_t bufTell(BAstream *s) { return bs(s)->base + bs(s)->pos; }

void bufRewind(BAstream *s) {
  BAbufferedStream *b = bs(s);
  writeOut(b);
  b->fill = b->pos = 0;
  b->base = 0;
  if (b->inner) b->inner->rewind(b->inner);
}

size_t bufRead(void *dst, size_t size, size_t count, BAstream *s) {
  BAbufferedStream *b = bs(s);
  if (size == 0 || count == 0 || !dst || !b->inner) return 0;
  if (count > SIZE_MAX / size) return 0;
  // Pending written bytes would be overwritten by a refill: reading after
  // writing is refused rather than losing them.
  if (b->dirty) return 0;
  const size_t total = size * count;
  auto *out = static_cast<uint8_t *>(dst);
  if (total < b->fill - b->pos) {  // pos <= fill; no sum that could wrap
    memcpy(out, b->buffer + b->pos, total);
    b->pos += static_cast<uint32_t>(total);
    return count;
  }
  size_t done = b->fill - b->pos;
  if (done > 0) memcpy(out, b->buffer + b->pos, done);
  b->pos = b->fill;
  // What the buffer could not hold goes straight to the caller: one large
  // read instead of a copy per buffer.
  if (total - done >= b->bufferSize) {
    b->base += b->fill;
    b->pos = b->fill = 0;
    const size_t got = b->inner->read(out + done, 1, total - done, b->inner);
    b->base += static_cast<int64_t>(got);
    return (done + got) / size;
  }
  while (done < total) {
    const uint32_t last = b->fill;
    b->base += b->fill;
    b->pos = 0;
    b->fill = static_cast<uint32_t>(b->inner->read(b->buffer, 1, b->bufferSize, b->inner));
    if (b->fill == 0) {
      // At the end the last window stays (a read of nothing left it
      // intact): a seek back into it, as the frame reader makes to the
      // start of a small file, needs no inner call.
      b->base -= last;
      b->fill = b->pos = last;
      break;
    }
    size_t n = total - done < b->fill ? total - done : b->fill;
    memcpy(out + done, b->buffer, n);
    b->pos = static_cast<uint32_t>(n);
    done += n;
  }
  return done / size;
}

size_t bufWrite(const void *src, size_t size, size_t count, BAstream *s) {
  BAbufferedStream *b = bs(s);
  if (!b->inner) return 0;
  // The buffer holds bytes read from the inner stream; writing them out at
  // the inner position would put them in the wrong place.
  if (!b->dirty && b->fill > 0) {
    if (b->pos < b->fill) return 0;
    // Read to the window's end: inner stands there.
    b->base += b->fill;
    b->fill = b->pos = 0;
  }
  b->dirty = 1;
  if (size == 0 || count == 0 || !src) return 0;
  if (count > SIZE_MAX / size) return 0;
  const size_t total = size * count;
  auto *in = static_cast<const uint8_t *>(src);
  if (total < b->bufferSize - b->pos) {
    memcpy(b->buffer + b->pos, in, total);
    b->pos += static_cast<uint32_t>(total);
    if (b->pos > b->fill) b->fill = b->pos;
    return count;
  }
  size_t taken = b->bufferSize - b->pos;
  memcpy(b->buffer + b->pos, in, taken);
  b->pos = b->fill = b->bufferSize;
  while (taken < total) {
    if (writeOut(b) == -1) break;
    size_t n = total - taken < b->bufferSize ? total - taken : b->bufferSize;
    memcpy(b->buffer, in + taken, n);
    b->pos = b->fill = static_cast<uint32_t>(n);
    taken += n;
  }
  return taken / size;
}

// Line and character access is not offered by the buffered stream.
char *bufGets(char *, int32_t, BAstream *) { return nullptr; }
int32_t bufPuts(const char *, BAstream *) { return -1; }
int32_t bufGetc(BAstream *) { return -1; }
int32_t bufUngetc(int32_t, BAstream *) { return -1; }

int32_t bufError(BAstream *s) {
  BAbufferedStream *b = bs(s);
  if (b->writeFailed) return 1;
  return b->inner ? b->inner->error(b->inner) : 1;
}

int32_t bufEof(BAstream *s) {
  BAbufferedStream *b = bs(s);
  if (b->pos < b->fill) return 0;
  return b->inner ? b->inner->eof(b->inner) : 1;
}

}  // namespace

extern "C" BAstream *BAstreamNewBuffered(BAstream *inner, uint32_t size) {
  // A zero-sized buffer could never make progress on a write.
  if (!inner || size == 0) return nullptr;
  auto *b = static_cast<BAbufferedStream *>(calloc(1, sizeof(BAbufferedStream)));
  if (!b) return nullptr;
  if (size < BA_STREAM_DEFAULT_BUFFER) {
    b->buffer = static_cast<uint8_t *>(BAtakeBuffer(size));
  } else {
    for (;;) {
      b->buffer = static_cast<uint8_t *>(BAtakeBuffer(size));
      if (b->buffer || size / 2 < BA_STREAM_DEFAULT_BUFFER) break;
      size /= 2;
    }
  }
  if (!b->buffer) {
    free(b);
    return nullptr;
  }
  BAstream *s = &b->s;
  s->kindTag = BA_STREAM_BUFFERED;
  s->refCount = 1;
  s->detach = bufDetach;
  s->close = bufClose;
  s->flush = bufFlush;
  s->seek = bufSeek;
  s->tell = bufTell;
  s->rewind = bufRewind;
  s->read = bufRead;
  s->write = bufWrite;
  s->gets = bufGets;
  s->puts = bufPuts;
  s->getc = bufGetc;
  s->ungetc = bufUngetc;
  s->error = bufError;
  s->eof = bufEof;
  b->bufferSize = size;
  b->inner = inner;
  // The window starts where the inner stream stands, so that positions and
  // in-window seeks are right when the inner stream was not at its start.
  int64_t at = inner->tell(inner);
  b->base = at > 0 ? at : 0;
  inner->refCount++;
  return s;
}

extern "C" BAstream *BAstreamNewBufferedDefault(BAstream *inner) {
  return BAstreamNewBuffered(inner, BA_STREAM_DEFAULT_BUFFER);
}
