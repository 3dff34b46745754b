// Buffers of closed streams kept for the thread's next stream: what a closed
// stream let go must stay out of reach, and what a thread keeps must go
// when the thread or the process ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/BAnetFile.h"
#include "base/BAspareBuffers.h"
#include "base/BAstream.h"
#include "support/files.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QY_TEST_ASAN 1
#endif
#endif
#if !defined(QY_TEST_ASAN) && defined(__SANITIZE_ADDRESS__)
#define QY_TEST_ASAN 1
#endif
#ifdef QY_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

std::string spareFilePath(const char *tag, size_t size) {
  char buf[256];
  snprintf(buf, sizeof buf, "/tmp/qy_spare_%d_%s", static_cast<int>(getpid()), tag);
  support::writeFile(buf, std::string(size, 'D'));
  return buf;
}

// A file as a medium's reader opens it: its status taken, stdio's buffer
// set, a read buffer in front.
struct Opened {
  BAstream *buffered = nullptr;
  char *stdioBuffer = nullptr;
  uint8_t *readBuffer = nullptr;
};

Opened openLikeASeries(const std::string &path) {
  Opened o;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return o;
  NETFILE *f = netfdopenStated(fd, &st);
  if (!f) return o;
  BAstream *inner = BAstreamFromNetFile(f);
  if (!inner) {
    netfclose(f);
    return o;
  }
  o.buffered = BAstreamNewBufferedDefault(inner);
  inner->close(inner);  // the buffered stream holds it
  if (!o.buffered) return o;
  o.stdioBuffer = f->buffer;
  o.readBuffer = reinterpret_cast<BAbufferedStream *>(o.buffered)->buffer;
  char c[16];
  o.buffered->read(c, 1, sizeof c, o.buffered);
  return o;
}

#ifdef QY_TEST_ASAN
// A closed stream's buffers are out of reach until a stream takes them
// again: a reader that kept a pointer into them is caught, as it was when
// they went back to malloc, instead of reading the next file's bytes.
TEST(BAspareBuffers, ABufferLetGoIsOutOfReachUntilTakenAgain) {
  const std::string path = spareFilePath("reach", 20000);
  Opened o = openLikeASeries(path);
  ASSERT_NE(o.buffered, nullptr);
  ASSERT_NE(o.stdioBuffer, nullptr);
  ASSERT_EQ(o.buffered->close(o.buffered), 0);
  EXPECT_TRUE(__asan_address_is_poisoned(o.stdioBuffer));
  EXPECT_TRUE(__asan_address_is_poisoned(o.readBuffer));

  // The next file takes them again, whole.
  Opened next = openLikeASeries(path);
  ASSERT_NE(next.buffered, nullptr);
  EXPECT_EQ(__asan_region_is_poisoned(next.readBuffer, BA_STREAM_DEFAULT_BUFFER), nullptr);
  EXPECT_EQ(next.buffered->close(next.buffered), 0);
  unlink(path.c_str());
}
#endif

// A block taken again is the size it is taken for: a smaller kept block is
// never handed out for a larger request, however they were let go.
TEST(BAspareBuffers, ABlockTakenIsTheSizeAsked) {
  struct Case {
    size_t kept, asked;
  };
  for (const Case c : {Case{4096, 8192}, Case{100, 101}, Case{65536, 65537}, Case{8192, 8192}}) {
    SCOPED_TRACE(std::to_string(c.kept) + " -> " + std::to_string(c.asked));
    BAgiveBuffer(BAtakeBuffer(c.kept), c.kept);
    auto *p = static_cast<volatile char *>(BAtakeBuffer(c.asked));
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    p[c.asked - 1] = 1;  // ASan: past a smaller block
    BAgiveBuffer(const_cast<char *>(p), c.asked);
  }
}

// Blocks of sizes no longer asked for (the stdio buffers of media of other
// block sizes, read earlier on the thread) do not hold every slot: the
// thread's next file still takes the buffers its last one let go.
TEST(BAspareBuffers, SizesNoLongerAskedForDoNotHoldEverySlot) {
  std::thread([] {
    for (const size_t size : {512u, 1024u, 2048u, 4096u, 16384u})
      BAgiveBuffer(BAtakeBuffer(size), size);
    void *last = BAtakeBuffer(BA_STREAM_DEFAULT_BUFFER);
    ASSERT_NE(last, nullptr);
    BAgiveBuffer(last, BA_STREAM_DEFAULT_BUFFER);
    void *next = BAtakeBuffer(BA_STREAM_DEFAULT_BUFFER);
    EXPECT_EQ(next, last);
    BAgiveBuffer(next, BA_STREAM_DEFAULT_BUFFER);
  }).join();
}

// Files opened on one thread and closed on another (a reader thread's
// image closed by the window): every buffer goes back once, and each
// thread's spares go when it ends (LeakSanitizer at exit).
TEST(BAspareBuffers, StreamsCrossThreadsAndThreadsEnd) {
  const std::string path = spareFilePath("threads", 3000);
  for (int round = 0; round < 3; ++round) {
    std::vector<Opened> made;
    std::thread opener([&] {
      for (int i = 0; i < 12; ++i) made.push_back(openLikeASeries(path));
    });
    opener.join();
    std::thread closer([&] {
      for (Opened &o : made) {
        ASSERT_NE(o.buffered, nullptr);
        EXPECT_EQ(o.buffered->close(o.buffered), 0);
      }
    });
    closer.join();
  }
  unlink(path.c_str());
}

// A stream closed by a static object at exit, on the main thread, after the
// thread's spares went; and one first opened at exit. Nothing leaks and
// nothing is freed twice (the child exits through exit()).
struct AtExitHolder {
  std::string path;
  bool openAtExit;
  Opened o;
  ~AtExitHolder() {
    if (openAtExit) o = openLikeASeries(path);
    if (o.buffered) o.buffered->close(o.buffered);
  }
};

void exitWithAStreamOpen(const std::string &path, bool openAtExit) {
  static AtExitHolder h{path, openAtExit, {}};
  if (!openAtExit) {
    h.o = openLikeASeries(path);
    Opened other = openLikeASeries(path);
    other.buffered->close(other.buffered);
  }
  std::exit(0);
}

TEST(BAspareBuffersDeathTest, StreamsClosedAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = spareFilePath("exit", 3000);
  for (const bool openAtExit : {false, true}) {
    SCOPED_TRACE(openAtExit);
    EXPECT_EXIT(exitWithAStreamOpen(path, openAtExit), testing::ExitedWithCode(0), "");
  }
  unlink(path.c_str());
}

}  // namespace
