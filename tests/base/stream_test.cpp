#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/BAstream.h"
#include "support/files.h"

namespace {

std::string tempPath(const char *tag) {
  char buf[256];
  snprintf(buf, sizeof buf, "/tmp/qy_stream_%d_%s", static_cast<int>(getpid()), tag);
  return buf;
}

using support::readFile;
using support::writeFile;

// In-memory inner stream that counts the calls made on it.
struct MemStream {
  BAstream s;
  std::vector<uint8_t> data;
  int64_t pos = 0;
  int reads = 0, writes = 0, seeks = 0, closes = 0;
  std::vector<size_t> writeSizes;
  bool failWrites = false;
  bool atEof = false;
};

MemStream *mem(BAstream *s) { return reinterpret_cast<MemStream *>(s); }

// The test owns the stream record; the streams under test only borrow it.
std::unique_ptr<MemStream> newMem(const std::string &content = "") {
  auto m = std::make_unique<MemStream>();
  m->data.assign(content.begin(), content.end());
  BAstream *s = &m->s;
  s->kindTag = 1;
  s->refCount = 1;
  s->detach = [](BAstream *x) { return x; };
  s->close = [](BAstream *x) -> int32_t {
    mem(x)->closes++;
    --x->refCount;
    return 0;
  };
  s->flush = [](BAstream *) -> int32_t { return 0; };
  s->seek = [](BAstream *x, int64_t off, int32_t origin) -> int32_t {
    MemStream *m = mem(x);
    m->seeks++;
    int64_t t = origin == 0   ? off
                : origin == 1 ? m->pos + off
                              : static_cast<int64_t>(m->data.size()) + off;
    if (t < 0) return -1;
    m->pos = t;
    m->atEof = false;
    return 0;
  };
  s->tell = [](BAstream *x) -> int64_t { return mem(x)->pos; };
  s->rewind = [](BAstream *x) { mem(x)->pos = 0; };
  s->read = [](void *d, size_t size, size_t count, BAstream *x) -> size_t {
    MemStream *m = mem(x);
    m->reads++;
    size_t want = size * count;
    size_t have = m->pos < static_cast<int64_t>(m->data.size()) ? m->data.size() - m->pos : 0;
    size_t n = want < have ? want : have;
    if (n) memcpy(d, m->data.data() + m->pos, n);
    m->pos += n;
    if (n < want) m->atEof = true;
    return n / size;
  };
  s->write = [](const void *src, size_t size, size_t count, BAstream *x) -> size_t {
    MemStream *m = mem(x);
    m->writes++;
    m->writeSizes.push_back(size * count);
    if (m->failWrites) return 0;
    size_t n = size * count;
    if (m->data.size() < m->pos + n) m->data.resize(m->pos + n);
    memcpy(m->data.data() + m->pos, src, n);
    m->pos += n;
    return count;
  };
  s->gets = [](char *, int32_t, BAstream *) -> char * { return nullptr; };
  s->puts = [](const char *, BAstream *) -> int32_t { return -1; };
  s->getc = [](BAstream *) -> int32_t { return -1; };
  s->ungetc = [](int32_t, BAstream *) -> int32_t { return -1; };
  s->error = [](BAstream *) -> int32_t { return 0; };
  s->eof = [](BAstream *x) -> int32_t { return mem(x)->atEof ? 1 : 0; };
  return m;
}

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- file stream

TEST(BAstreamFile, OperationsMapOntoStdio) {
  std::string path = tempPath("ops");
  BAstream *s = BAstreamOpen(path.c_str(), "w+b");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kindTag, BA_STREAM_FILE);
  EXPECT_EQ(s->refCount, 1);
  EXPECT_GE(s->puts("line one\nline two\n", s), 0);
  EXPECT_EQ(s->write("XYZ", 1, 3, s), 3u);
  EXPECT_EQ(s->flush(s), 0);
  EXPECT_EQ(s->tell(s), 21);
  s->rewind(s);
  char line[64];
  EXPECT_EQ(s->gets(line, sizeof line, s), line);
  EXPECT_STREQ(line, "line one\n");
  EXPECT_EQ(s->gets(line, 5, s), line);  // cut at capacity - 1
  EXPECT_STREQ(line, "line");
  EXPECT_EQ(s->seek(s, -3, 2), 0);
  EXPECT_EQ(s->getc(s), 'X');
  EXPECT_EQ(s->ungetc('Q', s), 'Q');
  EXPECT_EQ(s->getc(s), 'Q');
  char rest[8] = {};
  EXPECT_EQ(s->read(rest, 1, 8, s), 2u);
  EXPECT_STREQ(rest, "YZ");
  EXPECT_NE(s->eof(s), 0);
  EXPECT_EQ(s->getc(s), -1);
  EXPECT_EQ(s->gets(line, sizeof line, s), nullptr);
  EXPECT_EQ(s->error(s), 0);
  EXPECT_EQ(s->close(s), 0);
  unlink(path.c_str());
}

TEST(BAstreamFile, ReferenceCountingAndDetach) {
  EXPECT_EQ(BAstreamOpen(nullptr, "rb"), nullptr);
  std::string path = tempPath("refs");
  ASSERT_TRUE(writeFile(path, "hello"));

  BAstream *s = BAstreamFromFile(stdin);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->close(nullptr), 0);  // null close is a no-op
  s->detach(s);
  EXPECT_EQ(s->close(s), 0);

  s = BAstreamOpen(path.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  s->refCount++;  // a second holder
  EXPECT_EQ(s->close(s), 0);
  EXPECT_EQ(s->getc(s), 'h');  // still open for the other holder
  EXPECT_EQ(s->close(s), 0);

  s = BAstreamOpen(path.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  FILE *f = reinterpret_cast<BAfileStream *>(s)->file;
  EXPECT_EQ(s->detach(s), s);
  EXPECT_EQ(s->getc(s), -1);  // no FILE any more: fails, no crash
  EXPECT_EQ(s->close(s), 0);
  EXPECT_EQ(fgetc(f), 'h');  // the FILE survived and belongs to us
  fclose(f);

  EXPECT_EQ(BAstreamOpen((path + ".missing").c_str(), "rb"), nullptr);
  unlink(path.c_str());
}

TEST(BAstreamFile, ErrorIndicatorIsNonZero) {
  std::string path = tempPath("err");
  ASSERT_TRUE(writeFile(path, "abc"));
  BAstream *s = BAstreamOpen(path.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->write("x", 1, 1, s), 0u);  // read-only FILE
  EXPECT_NE(s->error(s), 0);
  s->rewind(s);
  EXPECT_EQ(s->error(s), 0);
  EXPECT_EQ(s->close(s), 0);
  unlink(path.c_str());
}

// Offsets beyond 2 GB must survive seek and tell, also through a buffer.
TEST(BAstreamFile, SparseFileBeyond2GBReadAtItsEnd) {
  std::string path = tempPath("sparse");
  int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  const int64_t size = 3LL * 1024 * 1024 * 1024 + 17;
  if (ftruncate(fd, size - 8) != 0 || pwrite(fd, "ENDMARK!", 8, size - 8) != 8) {
    close(fd);
    unlink(path.c_str());
    GTEST_SKIP() << "file system does not take a 3 GB sparse file";
  }
  close(fd);

  BAstream *s = BAstreamOpen(path.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->seek(s, 0, 2), 0);
  EXPECT_EQ(s->tell(s), size);
  ASSERT_EQ(s->seek(s, size - 8, 0), 0);
  char buf[9] = {};
  EXPECT_EQ(s->read(buf, 1, 8, s), 8u);
  EXPECT_STREQ(buf, "ENDMARK!");

  s->rewind(s);
  BAstream *b = BAstreamNewBufferedDefault(s);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->seek(b, size - 8, 0), 0);
  EXPECT_EQ(b->tell(b), size - 8);
  memset(buf, 0, sizeof buf);
  EXPECT_EQ(b->read(buf, 4, 2, b), 2u);
  EXPECT_STREQ(buf, "ENDMARK!");
  EXPECT_EQ(b->tell(b), size);
  ASSERT_EQ(b->seek(b, -4, 1), 0);
  EXPECT_EQ(b->read(buf, 1, 4, b), 4u);
  EXPECT_EQ(std::string(buf, 4), "ARK!");
  EXPECT_EQ(b->close(b), 0);
  EXPECT_EQ(s->close(s), 0);
  unlink(path.c_str());
}

// ------------------------------------------------------------ buffered stream

TEST(BAbuffered, ReadsFromTheBufferWithoutTouchingInner) {
  std::unique_ptr<MemStream> m = newMem(pattern(100));
  BAstream *b = BAstreamNewBuffered(&m->s, 16);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kindTag, BA_STREAM_BUFFERED);
  EXPECT_EQ(m->s.refCount, 2);

  char buf[64] = {};
  EXPECT_EQ(b->read(buf, 1, 4, b), 4u);  // first refill
  EXPECT_EQ(m->reads, 1);
  EXPECT_EQ(b->read(buf, 1, 12, b), 12u);  // exactly what the buffer still holds
  EXPECT_EQ(m->reads, 1);
  EXPECT_EQ(std::string(buf, 12), pattern(16).substr(4));
  EXPECT_EQ(b->tell(b), 16);

  // Seeks inside the window need no inner call; one past it does.
  ASSERT_EQ(b->read(buf, 1, 1, b), 1u);
  EXPECT_EQ(m->reads, 2);
  ASSERT_EQ(b->seek(b, 20, 0), 0);
  EXPECT_EQ(b->tell(b), 20);
  ASSERT_EQ(b->seek(b, -4, 1), 0);
  EXPECT_EQ(b->tell(b), 16);
  EXPECT_EQ(m->seeks, 0);
  ASSERT_EQ(b->seek(b, 31, 0), 0);
  EXPECT_EQ(m->seeks, 0);
  ASSERT_EQ(b->seek(b, 32, 0), 0);
  EXPECT_EQ(m->seeks, 1);
  EXPECT_EQ(b->tell(b), 32);
  EXPECT_EQ(b->read(buf, 1, 2, b), 2u);
  EXPECT_EQ(std::string(buf, 2), pattern(34).substr(32));

  // From the end always goes to the inner stream and empties the buffer.
  ASSERT_EQ(b->seek(b, -5, 2), 0);
  EXPECT_EQ(m->seeks, 2);
  EXPECT_EQ(b->tell(b), 95);
  EXPECT_EQ(b->seek(b, 0, 7), -1);
  EXPECT_EQ(b->tell(b), 95);

  // Past the end: whole elements only, then end of file.
  EXPECT_EQ(b->read(buf, 2, 4, b), 2u);
  EXPECT_NE(b->eof(b), 0);
  EXPECT_EQ(b->read(buf, 1, 1, b), 0u);
  EXPECT_EQ(b->read(buf, 0, 5, b), 0u);

  EXPECT_EQ(b->close(b), 0);
  EXPECT_EQ(m->closes, 1);
  EXPECT_EQ(m->s.refCount, 1);
}

TEST(BAbuffered, LongReadsGoToInnerInOneCall) {
  std::unique_ptr<MemStream> m = newMem(pattern(1000));
  BAstream *b = BAstreamNewBuffered(&m->s, 64);
  ASSERT_NE(b, nullptr);
  std::vector<char> buf(1000);
  EXPECT_EQ(b->read(buf.data(), 1, 10, b), 10u);
  EXPECT_EQ(m->reads, 1);
  // What the buffer holds, then the rest straight from inner.
  EXPECT_EQ(b->read(buf.data() + 10, 10, 99, b), 99u);
  EXPECT_EQ(m->reads, 2);
  EXPECT_EQ(std::string(buf.data(), 1000), pattern(1000));
  EXPECT_EQ(b->tell(b), 1000);
  // Reading and seeking go on from there.
  ASSERT_EQ(b->seek(b, 500, 0), 0);
  EXPECT_EQ(b->read(buf.data(), 1, 70, b), 70u);
  EXPECT_EQ(std::string(buf.data(), 70), pattern(570).substr(500));
  EXPECT_EQ(b->read(buf.data(), 1, 5, b), 5u);
  EXPECT_EQ(std::string(buf.data(), 5), pattern(575).substr(570));
  EXPECT_EQ(b->tell(b), 575);
  b->rewind(b);
  EXPECT_EQ(b->tell(b), 0);
  EXPECT_EQ(b->read(buf.data(), 1, 3, b), 3u);
  EXPECT_EQ(std::string(buf.data(), 3), "abc");
  EXPECT_EQ(b->close(b), 0);
}

TEST(BAbuffered, SmallBufferWritesOutWholeBuffers) {
  std::unique_ptr<MemStream> m = newMem();
  BAstream *b = BAstreamNewBuffered(&m->s, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->write("0123456789", 1, 10, b), 10u);
  EXPECT_EQ(m->writeSizes, (std::vector<size_t>{4, 4}));
  EXPECT_EQ(b->tell(b), 10);
  EXPECT_EQ(b->write("ab", 1, 2, b), 2u);  // exactly fills the buffer: no write-out yet
  EXPECT_EQ(m->writeSizes.size(), 2u);
  EXPECT_EQ(b->close(b), 0);
  EXPECT_EQ(m->writeSizes, (std::vector<size_t>{4, 4, 4}));
  EXPECT_EQ(std::string(m->data.begin(), m->data.end()), "0123456789ab");
}

TEST(BAbuffered, SeekBackWhileWritingPatchesInPlace) {
  std::string path = tempPath("patch");
  BAstream *f = BAstreamOpen(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  BAstream *b = BAstreamNewBufferedDefault(f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(f->close(f), 0);  // the buffered stream now holds the only reference
  std::string body = pattern(20000);
  EXPECT_EQ(b->write(body.data(), 1, body.size(), b), body.size());
  ASSERT_EQ(b->seek(b, 19990, 0), 0);  // inside the window
  EXPECT_EQ(b->write("PATCH", 1, 5, b), 5u);
  ASSERT_EQ(b->seek(b, 2, 0), 0);  // long since written out
  EXPECT_EQ(b->write("XY", 1, 2, b), 2u);
  ASSERT_EQ(b->seek(b, 0, 2), 0);
  EXPECT_EQ(b->tell(b), 20000);
  EXPECT_EQ(b->write("!", 1, 1, b), 1u);
  EXPECT_EQ(b->close(b), 0);
  body.replace(19990, 5, "PATCH");
  body.replace(2, 2, "XY");
  EXPECT_EQ(readFile(path), body + "!");
  unlink(path.c_str());
}

TEST(BAbuffered, StartsItsWindowWhereInnerStands) {
  std::unique_ptr<MemStream> m = newMem(pattern(200));
  m->pos = 100;
  BAstream *b = BAstreamNewBuffered(&m->s, 32);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->tell(b), 100);
  char c = 0;
  ASSERT_EQ(b->read(&c, 1, 1, b), 1u);
  EXPECT_EQ(c, pattern(200)[100]);
  ASSERT_EQ(b->seek(b, 110, 0), 0);  // inside the window that starts at 100
  ASSERT_EQ(b->read(&c, 1, 1, b), 1u);
  EXPECT_EQ(c, pattern(200)[110]);
  EXPECT_EQ(b->close(b), 0);
}

// A file smaller than the buffer is read once: a seek to where the empty
// buffer stands, or back to the start after its end was met, needs no
// inner call; a write after the end goes on at the end.
TEST(BAbuffered, ASmallFileIsReadOnce) {
  std::unique_ptr<MemStream> m = newMem(pattern(20));
  BAstream *b = BAstreamNewBuffered(&m->s, 64);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->seek(b, 0, 0), 0);
  EXPECT_EQ(m->seeks, 0);
  char buf[32] = {};
  EXPECT_EQ(b->read(buf, 1, 32, b), 20u);  // meets the end
  EXPECT_EQ(b->tell(b), 20);
  EXPECT_EQ(b->read(buf, 1, 1, b), 0u);
  EXPECT_NE(b->eof(b), 0);
  ASSERT_EQ(b->seek(b, 3, 0), 0);
  EXPECT_EQ(b->tell(b), 3);
  EXPECT_EQ(b->read(buf, 1, 4, b), 4u);
  EXPECT_EQ(std::string(buf, 4), pattern(7).substr(3));
  EXPECT_EQ(b->read(buf, 1, 32, b), 13u);
  EXPECT_EQ(m->seeks, 0);
  EXPECT_EQ(b->write("XY", 1, 2, b), 2u);
  EXPECT_EQ(b->close(b), 0);
  EXPECT_EQ(std::string(m->data.begin(), m->data.end()), pattern(20) + "XY");
}

// Streams opened one after another on a thread take the buffer the one
// before let go: what a stream reads is its own bytes only, however long
// the one before was, and at a short file's end and a seek back into it.
TEST(BAbuffered, AStreamReadsOnlyItsOwnBytesInABufferHandedOn) {
  const std::string longer = std::string(3000, 'L');
  const std::string shorter = pattern(40);
  for (const uint32_t size : {64u, BA_STREAM_DEFAULT_BUFFER}) {
    SCOPED_TRACE(size);
    std::unique_ptr<MemStream> first = newMem(longer);
    BAstream *a = BAstreamNewBuffered(&first->s, size);
    ASSERT_NE(a, nullptr);
    std::vector<char> all(longer.size());
    EXPECT_EQ(a->read(all.data(), 1, all.size(), a), longer.size());
    EXPECT_EQ(a->close(a), 0);

    std::unique_ptr<MemStream> second = newMem(shorter);
    BAstream *b = BAstreamNewBuffered(&second->s, size);
    ASSERT_NE(b, nullptr);
    char buf[100];
    std::memset(buf, '?', sizeof buf);
    EXPECT_EQ(b->read(buf, 1, sizeof buf, b), shorter.size());
    EXPECT_EQ(std::string(buf, shorter.size()), shorter);
    EXPECT_EQ(b->read(buf, 1, 1, b), 0u);  // nothing past its end
    ASSERT_EQ(b->seek(b, 30, 0), 0);
    EXPECT_EQ(b->read(buf, 1, sizeof buf, b), 10u);
    EXPECT_EQ(std::string(buf, 10), shorter.substr(30));
    EXPECT_EQ(b->close(b), 0);
  }
}

TEST(BAbuffered, UnsupportedOperationsAndMixingFail) {
  std::unique_ptr<MemStream> m = newMem("abcdef");
  BAstream *b = BAstreamNewBuffered(&m->s, 16);
  ASSERT_NE(b, nullptr);
  char line[8] = "keep";
  EXPECT_EQ(b->gets(line, sizeof line, b), nullptr);
  EXPECT_STREQ(line, "keep");
  EXPECT_EQ(b->puts("x", b), -1);
  EXPECT_EQ(b->getc(b), -1);
  EXPECT_EQ(b->ungetc('a', b), -1);
  // Writing over bytes read into the buffer would misplace them.
  ASSERT_EQ(b->read(line, 1, 2, b), 2u);
  EXPECT_EQ(b->write("zz", 1, 2, b), 0u);
  EXPECT_EQ(b->close(b), 0);
  EXPECT_EQ(std::string(m->data.begin(), m->data.end()), "abcdef");

  m = newMem();
  b = BAstreamNewBuffered(&m->s, 16);
  ASSERT_EQ(b->write("ab", 1, 2, b), 2u);
  EXPECT_EQ(b->read(line, 1, 1, b), 0u);  // would drop the pending bytes
  EXPECT_EQ(b->close(b), 0);
  EXPECT_EQ(std::string(m->data.begin(), m->data.end()), "ab");

  EXPECT_EQ(BAstreamNewBuffered(nullptr, 16), nullptr);
  m = newMem();
  EXPECT_EQ(BAstreamNewBuffered(&m->s, 0), nullptr);
  EXPECT_EQ(m->s.refCount, 1);
}

TEST(BAbuffered, DetachWritesOutAndForgetsInner) {
  std::unique_ptr<MemStream> m = newMem();
  BAstream *b = BAstreamNewBuffered(&m->s, 16);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->write("abc", 1, 3, b), 3u);
  EXPECT_EQ(b->detach(b), b);
  EXPECT_EQ(std::string(m->data.begin(), m->data.end()), "abc");
  EXPECT_EQ(b->close(b), 0);
  EXPECT_EQ(m->closes, 0);
  EXPECT_EQ(m->s.refCount, 2);  // the detacher took over the buffered stream's reference
}

// A lost write-out must not be reported as success.
TEST(BAbuffered, WriteFailuresAreReported) {
  std::unique_ptr<MemStream> m = newMem();
  m->failWrites = true;
  BAstream *b = BAstreamNewBuffered(&m->s, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->write("0123456789", 1, 10, b), 4u);  // short count
  EXPECT_EQ(b->write("ab", 1, 2, b), 2u);           // sits in the buffer
  EXPECT_EQ(b->flush(b), -1);
  EXPECT_NE(b->error(b), 0);
  EXPECT_EQ(b->close(b), -1);

  m = newMem();
  m->failWrites = true;
  b = BAstreamNewBuffered(&m->s, 16);
  ASSERT_EQ(b->write("ab", 1, 2, b), 2u);
  EXPECT_EQ(b->detach(b), nullptr);
  EXPECT_EQ(b->close(b), -1);
}

TEST(BAbuffered, DevFullReportsFailureOnClose) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (size_t n : {size_t{100}, size_t{100000}}) {
    BAstream *f = BAstreamOpen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    BAstream *b = BAstreamNewBufferedDefault(f);
    ASSERT_NE(b, nullptr);
    f->close(f);
    std::string data = pattern(n);
    b->write(data.data(), 1, data.size(), b);
    EXPECT_EQ(b->close(b), -1) << n << " bytes";
  }
}

// Element counts whose byte total would wrap are refused or bounded by the data.
TEST(BAbuffered, HugeCountsDoNotWrap) {
  std::unique_ptr<MemStream> m = newMem("0123456789");
  BAstream *b = BAstreamNewBuffered(&m->s, 16);
  ASSERT_NE(b, nullptr);
  char buf[32] = {};
  ASSERT_EQ(b->read(buf, 1, 4, b), 4u);
  EXPECT_EQ(b->read(buf, 2, SIZE_MAX / 2 + 1, b), 0u);
  EXPECT_EQ(b->read(buf, 1, SIZE_MAX, b), 6u);  // bounded by what the stream holds
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(b->close(b), 0);

  m = newMem();
  b = BAstreamNewBuffered(&m->s, 16);
  EXPECT_EQ(b->write(buf, 4, SIZE_MAX / 4 + 1, b), 0u);
  EXPECT_EQ(b->close(b), 0);
  EXPECT_TRUE(m->data.empty());
}

namespace {

// Files opened for reading come from outside: a FIFO (which would block the
// reader for good), a device or a folder is refused at once, with a reason.
TEST(BAstreamFile, ReadingOpensOnlyRegularFiles) {
  char folder[] = "/tmp/qy_regular_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/fifo", plain = std::string(folder) + "/plain";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A writer of the FIFO is there: a reader that opened it anyway would not
  // hang here but get a stream.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  FILE *w = fopen(plain.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  fputs("DICM", w);
  fclose(w);
  struct Case {
    std::string path;
    int error;  // 0: opened
  } const kCases[] = {{fifo, ENXIO},
                      {"/dev/zero", ENXIO},
                      {folder, EISDIR},
                      {plain, 0},
                      {std::string(folder) + "/none", ENOENT}};
  for (const Case &c : kCases) {
    errno = 0;
    BAstream *s = BAstreamOpen(c.path.c_str(), "rb");
    EXPECT_EQ(s != nullptr, c.error == 0) << c.path;
    if (s) {
      char buf[4];
      if (c.error == 0) {
        EXPECT_EQ(s->read(buf, 1, 4, s), 4u);
      }
      s->close(s);
    } else {
      EXPECT_EQ(errno, c.error) << c.path;
    }
  }
  // Writing and updating keep the plain open.
  BAstream *s = BAstreamOpen(plain.c_str(), "r+b");
  ASSERT_NE(s, nullptr);
  s->close(s);
  close(writer);
  unlink(fifo.c_str());
  unlink(plain.c_str());
  rmdir(folder);
}

}  // namespace
