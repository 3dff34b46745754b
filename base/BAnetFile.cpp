// Remote-file layer and the network file stream. The transport is absent, so
// every remote branch fails at SOCKopen; local files go through stdio.
#include "base/BAnetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/BAspareBuffers.h"
#include "base/BAstream.h"
#include "platform/win/kernel/filewrite.h"
#include "platform/win/kernel/files.h"

namespace {

thread_local int tlsLastError = 0;

// Returns its argument so that a caller can record and return a code in one statement.
int setLastError(int e) {
  tlsLastError = e;
  return e;
}

// Holds a meaningful value only while gTimeoutSet is true.
struct timeval gTimeout;
bool gTimeoutSet = false;

// The remote layer's trace log writes nothing in this system.
void netTrace(const char *, const char * = nullptr) {}

const size_t kCopyBuffer = 1745000;
// Twice kCopyBuffer, because BAdiffFile splits it into one half for each file.
const size_t kDiffBuffer = 3490000;

// Tries *size bytes, then half of that, and so on down to 1: 1745000, 872500, 436250. On success
// *size is the amount obtained, which callers must use instead of their request; on failure it is
// unchanged.
void *allocHalving(size_t *size) {
  for (size_t s = *size; s >= 1; s /= 2) {
    if (void *p = std::malloc(s)) {
      *size = s;
      return p;
    }
    if (s == 1) break;
  }
  return nullptr;
}

bool validHostChar(char c) {
  // The cast matters: isalnum is undefined for a negative char, which a non-ASCII path byte can
  // be.
  return std::isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.';
}

// Length of the host part (before "&") when the path has the remote form, else 0.
size_t remoteHostLength(const char *path) {
  if (!path) return 0;
  // The host part may include a port: "srv1:8021&data/a" gives 9. "dir/a&b" gives 0 because '/' is
  // no host character, and "srv1:&a" gives 0 because a colon needs at least one digit after it.
  const char *amp = std::strchr(path, '&');
  if (!amp || amp == path) return 0;
  const char *p = path;
  while (p < amp && validHostChar(*p)) ++p;
  if (p == path) return 0;
  if (p < amp) {
    if (*p != ':') return 0;
    const char *digits = ++p;
    while (p < amp && std::isdigit((unsigned char)*p)) ++p;
    if (p == digits || p != amp) return 0;
  }
  return (size_t)(amp - path);
}

// Guard run before a handle's file or descriptor is used. True means the call must fail, with
// errno already set; false means f is a local handle.
bool badHandle(NETFILE *f) {
  if (!f || (f->fileKind != NET_LOCAL_FILE && f->fileKind != NET_REMOTE_FILE)) {
    errno = EINVAL;
    return true;
  }
  if (f->fileKind == NET_REMOTE_FILE) {
    // No transport: a remote handle cannot exchange anything.
    errno = ENOTCONN;
    return true;
  }
  return false;
}

void fillStat(const struct stat &st, NETstat *out) {
  std::memset(out, 0, sizeof *out);
  out->device = (uint32_t)st.st_dev;
  // Only the low 16 bits of the inode are kept, so different files can show the same number;
  // BAcopyFile compares the system's own stat values for that reason.
  out->inode = (uint32_t)(st.st_ino & 0xFFFF);
  // Only directories and regular files get a type bit; other kinds have none. A regular file with
  // permissions 0644 becomes 0x81A4.
  out->mode = (uint16_t)((S_ISDIR(st.st_mode) ? 0x4000 : (S_ISREG(st.st_mode) ? 0x8000 : 0)) |
                         (st.st_mode & 0777));
  out->links = (uint16_t)st.st_nlink;
  out->uid = (int32_t)st.st_uid;
  out->gid = (int32_t)st.st_gid;
  out->rdev = (uint32_t)st.st_rdev;
  // Keeps the low 32 bits: a file of 4 GiB plus 5 bytes shows a size of 5.
  out->size = (uint32_t)st.st_size;
  out->atime = (uint32_t)st.st_atime;
  out->mtime = (uint32_t)st.st_mtime;
  out->ctime = (uint32_t)st.st_ctime;
}

// --- network file stream --------------------------------------------------

struct NetStream {
  // Must stay the first member: the callbacks receive a BAstream pointer and cast it to NetStream,
  // and nsClose frees the whole block through it.
  BAstream s;
  NETFILE *file;
};

NETFILE *handleOf(BAstream *s) { return reinterpret_cast<NetStream *>(s)->file; }

// Null when the stream has been detached or its handle is unusable; each callback then returns its
// own failure value.
FILE *localFileOf(BAstream *s) {
  NETFILE *f = handleOf(s);
  if (badHandle(f)) return nullptr;
  return f->file;
}

// Gives up the handle without closing it, so a later close frees only the stream. Fetch the handle
// with BAstreamGetNetFile first, as it cannot be reached through the stream afterwards.
BAstream *nsDetach(BAstream *s) {
  reinterpret_cast<NetStream *>(s)->file = nullptr;
  return s;
}

// Drops one reference. Only the last one closes the handle and frees the stream, and only that
// call can return a close error.
int32_t nsClose(BAstream *s) {
  if (!s) return 0;
  if (--s->refCount > 0) return 0;
  int32_t rc = 0;
  if (NETFILE *f = handleOf(s)) rc = netfclose(f);
  std::free(s);
  return rc;
}

int32_t nsFlush(BAstream *s) {
  FILE *f = localFileOf(s);
  return f ? std::fflush(f) : -1;
}

int32_t nsSeek(BAstream *s, int64_t offset, int32_t origin) {
  FILE *f = localFileOf(s);
  return f ? fseeko(f, (off_t)offset, origin) : -1;
}

int64_t nsTell(BAstream *s) {
  FILE *f = localFileOf(s);
  return f ? (int64_t)ftello(f) : -1;
}

void nsRewind(BAstream *s) {
  if (FILE *f = localFileOf(s)) std::rewind(f);
}

size_t nsRead(void *dst, size_t size, size_t count, BAstream *s) {
  FILE *f = localFileOf(s);
  // A bad handle reads as 0 bytes, just like the end of the file; nsError tells them apart by
  // returning nonzero for it.
  return f ? std::fread(dst, size, count, f) : 0;
}

size_t nsWrite(const void *src, size_t size, size_t count, BAstream *s) {
  FILE *f = localFileOf(s);
  return f ? std::fwrite(src, size, count, f) : 0;
}

char *nsGets(char *dst, int32_t capacity, BAstream *s) {
  FILE *f = localFileOf(s);
  if (!f || !dst || capacity <= 0) return nullptr;
  return std::fgets(dst, capacity, f);
}

int32_t nsPuts(const char *text, BAstream *s) {
  FILE *f = localFileOf(s);
  if (!f || !text) return -1;
  // fputs may return any non-negative value on success; callers get just 0 or -1.
  return std::fputs(text, f) < 0 ? -1 : 0;
}

int32_t nsGetc(BAstream *s) {
  FILE *f = localFileOf(s);
  return f ? std::getc(f) : -1;
}

int32_t nsUngetc(int32_t c, BAstream *s) {
  FILE *f = localFileOf(s);
  return f ? std::ungetc(c, f) : -1;
}

int32_t nsError(BAstream *s) {
  FILE *f = localFileOf(s);
  return f ? std::ferror(f) : -1;
}

int32_t nsEof(BAstream *s) {
  FILE *f = localFileOf(s);
  return f ? std::feof(f) : -1;
}

}  // namespace

extern "C" {

int SOCKopen(const char *, const char *, int, int) { return -1; }

int netisRemotePath(const char *path) { return remoteHostLength(path) > 0; }

int netmakePath(const char *folder, const char *name, char *out, size_t size) {
  if (!out || size == 0) return -1;
  // Set first so that out is a valid empty string on every later failure.
  out[0] = 0;
  if (!folder || !name) return -1;
  const char *sep = "/";
  // A remote folder without any '/' is joined with a backslash: "srv&docs" and "a.txt" give
  // "srv&docs\a.txt", while "srv&docs/x" is joined with '/'.
  if (netisRemotePath(folder) && !std::strchr(folder, '/')) sep = "\\";
  size_t len = std::strlen(folder);
  // No doubled separator when the folder already ends with one.
  if (len > 0 && (folder[len - 1] == '/' || folder[len - 1] == '\\')) sep = "";
  int n = std::snprintf(out, size, "%s%s%s", folder, sep, name);
  // snprintf returns the length it needed, so n >= size means the path was cut; it is cleared so
  // that no caller uses a shortened name.
  if (n < 0 || (size_t)n >= size) {
    out[0] = 0;
    return -1;
  }
  return 0;
}

// Returns 1 for a remote path, 0 for a local one and -1 on failure. Every output is optional, and
// the strings are heap copies the caller frees. "srv1:8021&data/a" gives "srv1", 8021 and
// "data/a"; without a port, port stays -1. A local path goes whole into remotePath.
int netparsePath(const char *path, char **host, int *port, char **remotePath) {
  if (host) *host = nullptr;
  if (port) *port = -1;
  if (remotePath) *remotePath = nullptr;
  if (!path) return -1;
  size_t hostLen = remoteHostLength(path);
  if (hostLen == 0) {
    if (remotePath && !(*remotePath = strdup(path))) return -1;
    return 0;
  }
  std::string h(path, hostLen);
  size_t colon = h.find(':');
  int p = -1;
  if (colon != std::string::npos) {
    p = std::atoi(h.c_str() + colon + 1);
    h.resize(colon);
  }
  if (port) *port = p;
  if (host && !(*host = strdup(h.c_str()))) return -1;
  if (remotePath && !(*remotePath = strdup(path + hostLen + 1))) {
    // Releases the host again, so a result of -1 leaves the caller nothing to free.
    if (host) {
      std::free(*host);
      *host = nullptr;
    }
    return -1;
  }
  return 1;
}

int netfreeAll(void) { return 1; }

void netSetTimeout(const struct timeval *timeout) {
  if (timeout) {
    gTimeout = *timeout;
    gTimeoutSet = true;
  } else {
    gTimeoutSet = false;
  }
}

// The pointer refers to the shared value, so a later netSetTimeout changes what it shows.
const struct timeval *netGetTimeout(void) { return gTimeoutSet ? &gTimeout : nullptr; }

namespace {

// The handle over an open local file (owned from then on), or null.
NETFILE *localHandle(FILE *file) {
  // A failed open passes straight through, keeping the errno its opener set.
  if (!file) return nullptr;
  // Zeroed memory leaves buffer null and bufferSize 0, which is what netfclose hands on when the
  // handle has no buffer of its own.
  NETFILE *f = (NETFILE *)std::calloc(1, sizeof(NETFILE));
  if (!f) {
    // The file is owned here even on failure, so it is closed; errno is set afterwards because
    // fclose may change it.
    std::fclose(file);
    errno = ENOMEM;
    return nullptr;
  }
  f->fileKind = NET_LOCAL_FILE;
  f->file = file;
  f->fd = fileno(file);
  f->connection = -1;
  return f;
}

}  // namespace

NETFILE *netfopen(const char *path, const char *mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  if (netisRemotePath(path)) {
    char *host = nullptr;
    int port = -1;
    // The result is not checked: host stays null if the copy fails, and freeing null is harmless.
    netparsePath(path, &host, &port, nullptr);
    int sock = SOCKopen(host, "qyfile", NET_DEFAULT_PORT, port);
    std::free(host);
    if (sock < 0) {
      netTrace("netfopen: SOCKopen failed on file %s", path);
      errno = ENOTCONN;
      return nullptr;
    }
    return nullptr;
  }
  // Text and binary modes are the same on this system: drop "t".
  char m[16];
  // "rt" becomes "r" and "wt+" becomes "w+". At most 15 characters are kept, leaving room for the
  // terminator.
  size_t j = 0;
  for (const char *p = mode; *p && j + 1 < sizeof m; ++p)
    if (*p != 't') m[j++] = *p;
  m[j] = 0;
  return localHandle(BAfopen(path, m));
}

// Takes ownership of fd: if the stream or the handle cannot be made, the descriptor is closed, so
// the caller must not close it again.
NETFILE *netfdopen(int fd) {
  if (fd < 0) {
    errno = EBADF;
    return nullptr;
  }
  FILE *file = fdopen(fd, "rb");
  if (!file) {
    // close may overwrite errno, so the reason fdopen failed is kept across it.
    const int why = errno;
    close(fd);
    errno = why;
  }
  return localHandle(file);
}

NETFILE *netfdopenStated(int fd, const struct stat *opened) {
  NETFILE *f = netfdopen(fd);
  if (!f || !opened) return f;
  f->status = *opened;
  f->statusTaken = 1;
  // stdio would ask fstat for its buffer's size at the first read: given
  // here the buffer it would make.
  const size_t size = opened->st_blksize > 0 && opened->st_blksize < BUFSIZ
                          ? size_t(opened->st_blksize)
                          : size_t(BUFSIZ);
  // With a BUFSIZ of 8192, a block size of 4096 gives 4096, while 0 or 65536 gives 8192. setvbuf
  // is only allowed before the first operation on the stream, so this has to happen here.
  f->buffer = static_cast<char *>(BAtakeBuffer(size));
  if (f->buffer && setvbuf(f->file, f->buffer, _IOFBF, size) != 0) {
    // The buffer was not accepted, so it goes back and stdio falls back on its own.
    BAgiveBuffer(f->buffer, size);
    f->buffer = nullptr;
  }
  // Must match the size the buffer was taken with, since netfclose returns it with this value.
  f->bufferSize = f->buffer ? size : 0;
  return f;
}

int netfclose(NETFILE *f) {
  // badHandle is not used here because it rejects remote handles, which must be freed too.
  if (!f || (f->fileKind != NET_LOCAL_FILE && f->fileKind != NET_REMOTE_FILE)) {
    errno = EINVAL;
    return -1;
  }
  int rc = 0;
  // fclose writes out pending data, so a failed write may show only in this result. The handle is
  // freed either way and must not be used again.
  if (f->fileKind == NET_LOCAL_FILE && f->file) rc = std::fclose(f->file);
  BAgiveBuffer(f->buffer, f->bufferSize);  // stdio no longer uses it
  std::memset(f, 0, sizeof *f);
  std::free(f);
  return rc;
}

// Reads the descriptor directly, past the stdio buffer. Mixing it with netfread on one handle
// would skip bytes stdio has already read ahead. One read is made, so the result may be less than
// count.
int64_t netread(NETFILE *f, void *buffer, int64_t count) {
  if (count <= 0) return count;
  if (badHandle(f)) return -1;
  return (int64_t)::read(f->fd, buffer, (size_t)count);
}

int64_t netwrite(NETFILE *f, const void *data, int64_t count) {
  if (count <= 0) return count;
  if (badHandle(f)) return -1;
  int64_t done = 0;
  const char *p = (const char *)data;
  // Repeats until all is written, since write may take only part. If an error comes after 60 of
  // 100 bytes the result is 60, not -1, so callers must compare it with count.
  while (done < count) {
    ssize_t w = ::write(f->fd, p + done, (size_t)(count - done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (w == 0) break;
    done += w;
  }
  return done;
}

int64_t netfread(void *buffer, size_t size, size_t count, NETFILE *f) {
  if (badHandle(f)) return -1;
  size_t n = std::fread(buffer, size, count, f->file);
  // A read error is not the end of the file.
  if (n < count && std::ferror(f->file)) {
    // Guarantees a nonzero errno with -1, even if the error flag was left by an earlier read.
    if (errno == 0) errno = EIO;
    return -1;
  }
  return (int64_t)n;
}

int64_t netfwrite(const void *data, size_t size, size_t count, NETFILE *f) {
  if (badHandle(f)) return -1;
  size_t n = std::fwrite(data, size, count, f->file);
  if (n < count && std::ferror(f->file)) return -1;
  return (int64_t)n;
}

char *netfgets(char *buffer, int capacity, NETFILE *f) {
  if (badHandle(f) || !buffer || capacity <= 0) return nullptr;
  return std::fgets(buffer, capacity, f->file);
}

int netfputs(const char *text, NETFILE *f) {
  if (badHandle(f) || !text) return -1;
  return std::fputs(text, f->file) < 0 ? -1 : 0;
}

int netfflush(NETFILE *f) {
  if (badHandle(f)) return -1;
  return std::fflush(f->file);
}

int netffstat(NETFILE *f, NETstat *st) {
  if (badHandle(f) || !st) return -1;
  struct stat s;
  // Asks the system afresh instead of using f->status. Data still in the stdio buffer is not yet
  // part of the size.
  if (fstat(f->fd, &s) != 0) return -1;
  fillStat(s, st);
  return 0;
}

int netfstat(const char *path, NETstat *st) {
  if (!path || !st) {
    errno = EINVAL;
    return -1;
  }
  if (netisRemotePath(path)) {
    errno = ENOTCONN;
    return -1;  // SOCKopen with "qystat" fails
  }
  struct stat s;
  if (stat(path, &s) != 0) return -1;
  fillStat(s, st);
  return 0;
}

int netping(const char *path) {
  int seconds = 2;
  // If the variable holds no number, sscanf stores nothing and the 2 seconds stay.
  if (const char *v = std::getenv("KVT_NETPING_TIMEOUT")) std::sscanf(v, "%d", &seconds);
  struct timeval tv = {seconds, 0};
  netSetTimeout(&tv);
  char *host = nullptr;
  int port = -1;
  netparsePath(path, &host, &port, nullptr);
  int sock = SOCKopen(host, "qystat", NET_DEFAULT_PORT, port);
  if (sock < 0) netTrace("netping: SOCKopen failed for hostname %s", host ? host : "");
  std::free(host);
  // Clears the timeout rather than restoring it: after this call none is set, even if the caller
  // had set one.
  netSetTimeout(nullptr);
  return -1;
}

int netremove(const char *path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  if (netisRemotePath(path)) {
    errno = ENOTCONN;
    return -1;
  }
  struct stat s;
  // lstat looks at a link itself, so the link is removed and not what it points to.
  if (lstat(path, &s) != 0) return -1;
  // chmod follows links and would alter the target, hence the test. Its result is ignored because
  // the removal below decides the outcome.
  if (!S_ISLNK(s.st_mode)) chmod(path, s.st_mode | S_IWUSR);
  // rmdir removes only an empty directory; one with contents fails and stays.
  return S_ISDIR(s.st_mode) ? rmdir(path) : unlink(path);
}

int netutime(const char *path, const uint32_t *times) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  if (netisRemotePath(path)) {
    errno = ENOTCONN;
    return -1;
  }
  // Null sets both times to now; otherwise times[0] is the access time and times[1] the
  // modification time, in seconds.
  if (!times) return utime(path, nullptr);
  struct utimbuf t;
  t.actime = (time_t)times[0];
  t.modtime = (time_t)times[1];
  return utime(path, &t);
}

// On success the stream owns f and closes it with its last reference. On failure f still belongs
// to the caller, which is why netfopenStream closes it.
BAstream *BAstreamFromNetFile(NETFILE *f) {
  NetStream *ns = (NetStream *)std::calloc(1, sizeof(NetStream));
  if (!ns) return nullptr;
  BAstream *s = &ns->s;
  s->kindTag = BA_STREAM_NETFILE;
  s->refCount = 1;
  s->detach = nsDetach;
  s->close = nsClose;
  s->flush = nsFlush;
  s->seek = nsSeek;
  s->tell = nsTell;
  s->rewind = nsRewind;
  s->read = nsRead;
  s->write = nsWrite;
  s->gets = nsGets;
  s->puts = nsPuts;
  s->getc = nsGetc;
  s->ungetc = nsUngetc;
  s->error = nsError;
  s->eof = nsEof;
  ns->file = f;
  return s;
}

NETFILE *BAstreamGetNetFile(BAstream *s) {
  // The tag check is what makes the cast in handleOf valid; other kinds of stream have a different
  // layout. The stream keeps ownership of the handle.
  if (!s || s->kindTag != BA_STREAM_NETFILE) return nullptr;
  return handleOf(s);
}

BAstream *netfopenStream(const char *path, const char *mode) {
  NETFILE *f = netfopen(path, mode);
  if (!f) return nullptr;
  BAstream *s = BAstreamFromNetFile(f);
  if (!s) netfclose(f);
  return s;
}

int BAcopyPath(const char *source, const char *target) {
  setLastError(0);
  // FALSE lets CopyFileA overwrite the target, and any failure of it is reported as 28 whatever
  // the cause. Null or remote paths go to BAcopyFile, which turns them into an error code.
  if (source && target && !netisRemotePath(source) && !netisRemotePath(target))
    return setLastError(CopyFileA(source, target, FALSE) ? 0 : 28);
  return BAcopyFile(source, target);
}

int BAcopyFile(const char *source, const char *target) {
  setLastError(0);
  if (!source || !target) return setLastError(EINVAL);
  struct stat srcSt, dstSt;
  bool dstExists = !netisRemotePath(target) && stat(target, &dstSt) == 0;
  // The same file under another name (a link, "dir/./file") counts as the same:
  // copying it onto itself would truncate it.
  if (std::strcmp(source, target) == 0 ||
      (dstExists && !netisRemotePath(source) && stat(source, &srcSt) == 0 &&
       srcSt.st_dev == dstSt.st_dev && srcSt.st_ino == dstSt.st_ino)) {
    std::fprintf(stderr, "BAcopyFile: cannot copy the same file %s\n", source);
    return setLastError(EINVAL);
  }
  NETstat info;
  // Taken before the copy. Failure here does not stop it; the target's times are then left alone.
  bool haveInfo = netfstat(source, &info) == 0;
  size_t size = kCopyBuffer;
  void *buffer = allocHalving(&size);
  if (!buffer) {
    std::fprintf(stderr, "BAcopyFile: cannot allocate memory\n");
    return setLastError(ENOMEM);
  }
  NETFILE *in = netfopen(source, "r");
  if (!in) {
    // Recorded before the message and the cleanup, which may change errno.
    setLastError(errno ? errno : EIO);
    std::fprintf(stderr, "BAcopyFile: cannot open file %s\n", source);
    std::free(buffer);
    return tlsLastError;
  }
  // The copy is written the program's one way: the old target stays whole
  // until the copy is complete.
  kernel::FileWrite out;
  if (netisRemotePath(target) || !out.Open(target)) {
    setLastError(netisRemotePath(target) ? ENOTCONN : (errno ? errno : EIO));
    std::fprintf(stderr, "BAcopyFile: cannot open file %s\n", target);
    netfclose(in);
    std::free(buffer);
    return tlsLastError;
  }
  int status = 0;
  for (;;) {
    // Cleared so that a value left by earlier calls is not reported as the cause of this failure.
    errno = 0;
    int64_t n = netfread(buffer, 1, size, in);
    if (n < 0) {
      status = errno ? errno : EIO;
      break;
    }
    if (n == 0) break;
    if (!out.Write(buffer, size_t(n))) {
      status = errno ? errno : EIO;
      break;
    }
  }
  netfclose(in);
  std::free(buffer);
  // Commit runs only when every read and write succeeded, so a partial copy never replaces the
  // target.
  if (status == 0 && !out.Commit()) status = errno ? errno : EIO;
  if (status != 0) return setLastError(status);
  // Must follow Commit, as writing the file sets new times. The result is ignored: the copy counts
  // as done even if its times cannot be set.
  if (haveInfo) {
    uint32_t times[2] = {info.ctime, info.mtime};
    netutime(target, times);
  }
  return setLastError(0);
}

// Copies from the current position of source to its end. Neither stream is closed or flushed, so
// the caller must still do that and check for late write errors.
int BAcopyStream(BAstream *source, BAstream *target) {
  setLastError(0);
  if (!source || !target) return setLastError(-1);
  size_t size = kCopyBuffer;
  void *buffer = allocHalving(&size);
  if (!buffer) return setLastError(ENOMEM);
  int status = 0;
  for (;;) {
    size_t n = source->read(buffer, 1, size, source);
    if (n > 0 && target->write(buffer, 1, n, target) != n) {
      status = -1;
      break;
    }
    if (n < size) {
      // A short read is the end of the source only when no error occurred.
      if (source->error(source)) status = -1;
      // A short read that is neither the end nor an error only means less was available, so the
      // loop goes on: 100 bytes with eof 0 leads to another read.
      if (n == 0 || status != 0 || source->eof(source)) break;
    }
  }
  std::free(buffer);
  return setLastError(status);
}

// The return value is an error code and *differ the answer, so two different files give 0 with
// *differ 1. *differ starts at 1, so a failed comparison never reports equal files.
int BAdiffFile(const char *path1, const char *path2, int *differ) {
  int dummy;
  if (!differ) differ = &dummy;
  *differ = 1;
  setLastError(0);
  if (!path1 || !path2) return setLastError(EINVAL);
  if (std::strcmp(path1, path2) == 0) {
    std::fprintf(stderr, "BAdiffFile: cannot diff the same file %s\n", path1);
    return setLastError(EINVAL);
  }
  NETstat s1, s2;
  if (netfstat(path1, &s1) != 0) {
    std::fprintf(stderr, "BAdiffFile: cannot stat %s\n", path1);
    return setLastError(EINVAL);
  }
  if (netfstat(path2, &s2) != 0) {
    setLastError(errno ? errno : EIO);
    std::fprintf(stderr, "BAdiffFile: cannot stat %s\n", path2);
    return tlsLastError;
  }
  // Different sizes settle it without reading. Equal ones prove nothing, since contents may differ
  // and sizes are cut to 32 bits.
  if (s1.size != s2.size) return setLastError(0);
  size_t size = kDiffBuffer;
  char *buffer = (char *)allocHalving(&size);
  // Each file needs at least one byte of the buffer. The free also covers an allocation of a
  // single byte.
  if (!buffer || size < 2) {
    std::free(buffer);
    std::fprintf(stderr, "BAdiffFile: cannot allocate memory\n");
    return setLastError(ENOMEM);
  }
  size_t half = size / 2;
  NETFILE *f1 = netfopen(path1, "r");
  // The second file is opened only if the first was, so f1 alone tells which path the message must
  // name.
  NETFILE *f2 = f1 ? netfopen(path2, "r") : nullptr;
  if (!f1 || !f2) {
    setLastError(errno ? errno : EIO);
    std::fprintf(stderr, "BAdiffFile: cannot open %s file\n", f1 ? path2 : path1);
    if (f1) netfclose(f1);
    std::free(buffer);
    return tlsLastError;
  }
  *differ = 0;
  for (;;) {
    errno = 0;
    int64_t n1 = netfread(buffer, 1, half, f1);
    // Skipped after a failed first read, so that errno still holds that read's reason.
    int64_t n2 = n1 < 0 ? 0 : netfread(buffer + half, 1, half, f2);
    if (n1 < 0 || n2 < 0) {
      setLastError(errno ? errno : EIO);
      *differ = 1;
      break;
    }
    // fread comes up short only at the end or on an error, and errors were handled above, so
    // unequal counts mean unequal lengths.
    if (n1 != n2) {
      *differ = 1;
      break;
    }
    if (n1 == 0) break;
    if (std::memcmp(buffer, buffer + half, (size_t)n1) != 0) {
      std::fprintf(stderr, "memcmp: les tableaux sont differents\n");
      *differ = 1;
      break;
    }
  }
  netfclose(f1);
  netfclose(f2);
  std::free(buffer);
  // Still 0 from the start of the call unless a read failed; a difference between the files is not
  // an error.
  return tlsLastError;
}

// Holds the last code set on the calling thread by the copy and diff functions only; the net
// functions report through errno.
int BAgetLastError(void) { return tlsLastError; }

}  // extern "C"
