/*
 * Exercises file access through NETFILE handles and BAstream wrappers, and the copy and compare
 * calls that work on paths or streams. Paths such as "server&/data/im1" are recognised as remote
 * and then refused, while local files must really open, read, seek, stat and delete. A stream is a
 * C-style object: its operations are function pointers that take the stream itself as an argument,
 * and close gives it up. The tests put their files in a TempFolder, which removes the whole tree
 * when it goes out of scope. Expected error messages are checked by capturing stderr around a
 * call.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Ob_db/Db/BAsourceStream.h"
#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "base/BAnetFile.h"

namespace {

// Owns a fresh folder for one test. An empty path_ means that creation failed, and the destructor
// then removes nothing. Files that the tested code adds to the folder go with it.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = testing::TempDir() + "netf_XXXXXX";
    // mkdtemp replaces the six X characters in place, so on success tmpl itself holds the real
    // folder name.
    path_ = mkdtemp(tmpl.data()) ? tmpl : "";
  }
  ~TempFolder() {
    std::string cmd = "rm -rf '" + path_ + "'";
    // The removal is recursive, because tests leave files and a link behind. The single quotes
    // keep a path with spaces one shell word.
    if (!path_.empty()) (void)std::system(cmd.c_str());
  }
  // Writes content byte for byte and returns the full path. The unnamed ofstream is destroyed at
  // the end of its statement, so the data is flushed before the caller opens the file. An existing
  // file of that name is replaced.
  std::string file(const std::string &name, const std::string &content) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Returns the whole file as raw bytes. A missing file and an empty one both give "", so compare
// with known contents where that matters.
std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Parsed {
  int result;
  std::string host;
  int port;
  std::string remote;
};

// Copies what netparsePath hands back and frees the two heap strings. A null pointer becomes
// "<null>", which keeps "no host" apart from an empty host in the expectations.
Parsed parse(const char *path) {
  char *host, *remote;
  Parsed p;
  p.result = netparsePath(path, &host, &p.port, &remote);
  p.host = host ? host : "<null>";
  p.remote = remote ? remote : "<null>";
  std::free(host);
  std::free(remote);
  return p;
}

}  // namespace

// A result of 1 means remote, 0 local. "server:4000&/data/im1" gives host "server", port 4000 and
// the rest as the remote path; without a port the answer is -1. An empty host, an empty port or a
// port with a letter in it, such as "12a", makes the whole text a local path, returned unchanged.
TEST(Netf, PathSyntax) {
  struct {
    const char *path;
    int result;
    const char *host;
    int port;
    const char *remote;
  } cases[] = {{"server:4000&/data/im1", 1, "server", 4000, "/data/im1"},
               {"server&d:\\data\\im1", 1, "server", -1, "d:\\data\\im1"},
               {"/data/im1", 0, "<null>", -1, "/data/im1"},
               // "&" where the remote form cannot apply: a local path.
               {"/data/a&b/im1", 0, "<null>", -1, "/data/a&b/im1"},
               {"&x", 0, "<null>", -1, "&x"},
               {"srv:&x", 0, "<null>", -1, "srv:&x"},
               {"srv:12a&x", 0, "<null>", -1, "srv:12a&x"}};
  for (const auto &c : cases) {
    Parsed p = parse(c.path);
    EXPECT_EQ(p.result, c.result) << c.path;
    EXPECT_EQ(p.host, c.host) << c.path;
    EXPECT_EQ(p.port, c.port) << c.path;
    EXPECT_EQ(p.remote, c.remote) << c.path;
  }

  // The separator follows the style of the folder: a remote "d:\data" is joined with a backslash,
  // the others with a slash. A slash already at the end is not doubled.
  struct {
    const char *folder, *name, *joined;
  } joins[] = {{"srv&/data", "f", "srv&/data/f"}, {"srv&d:\\data", "f", "srv&d:\\data\\f"}, {"/data", "f", "/data/f"},
               {"/data/", "f", "/data/f"}};
  char out[64];
  for (const auto &j : joins) {
    EXPECT_EQ(netmakePath(j.folder, j.name, out, sizeof out), 0);
    EXPECT_STREQ(out, j.joined);
  }
  // "/data/longname" needs 14 characters and a terminator, which 8 bytes cannot hold. The output
  // must then be empty, not a shortened path that might name another file.
  char small[8];
  EXPECT_EQ(netmakePath("/data", "longname", small, sizeof small), -1);
  EXPECT_STREQ(small, "");
}

TEST(Netf, RemotePathsFailLocalFilesWork) {
  TempFolder dir;
  std::string crlf = dir.file("crlf.txt", "a\r\nb\r\n");
  // The "&" stands after a slash, so the name must be taken as local in every call below.
  std::string amp = dir.file("x&y.dcm", "AMP");
  NETstat st;
  EXPECT_EQ(netfopen("server:4000&/data/im1", "rb"), nullptr);
  EXPECT_EQ(netfopenStream("server&/data/im1", "rb"), nullptr);
  EXPECT_EQ(netfstat("server&/data/im1", &st), -1);
  EXPECT_EQ(netremove("server&/data/im1"), -1);
  EXPECT_EQ(netutime("server&/data/im1", nullptr), -1);

  NETFILE *f = netfopen(crlf.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  // Sixteen bytes are asked for and the file has six; a short count is the normal answer at the
  // end of the file.
  EXPECT_EQ(netfread(buf, 1, sizeof buf, f), 6);
  EXPECT_EQ(std::string(buf, 6), "a\r\nb\r\n");  // binary: CR LF kept
  EXPECT_EQ(netfclose(f), 0);
  // Even an explicit text mode must leave the CR in the line.
  f = netfopen(crlf.c_str(), "rt");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(netfgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "a\r\n");
  netfclose(f);

  BAstream *s = netfopenStream(amp.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kindTag, BA_STREAM_NETFILE);
  EXPECT_EQ(s->read(buf, 1, 3, s), 3u);
  EXPECT_EQ(std::string(buf, 3), "AMP");
  EXPECT_EQ(s->close(s), 0);

  EXPECT_EQ(netfstat(amp.c_str(), &st), 0);
  EXPECT_EQ(st.size, 3u);
  EXPECT_EQ(netremove(amp.c_str()), 0);
  EXPECT_NE(access(amp.c_str(), F_OK), 0);

  // Cleared first, so that EINVAL can only come from the close of a null handle. The calls after
  // it pin what a null handle gives: null for a line, -1 for a read, and 0 for a raw read of zero
  // bytes.
  errno = 0;
  EXPECT_EQ(netfclose(nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(netfgets(buf, sizeof buf, nullptr), nullptr);
  EXPECT_EQ(netfread(buf, 1, 1, nullptr), -1);
  EXPECT_EQ(netread(nullptr, buf, 0), 0);
  EXPECT_EQ(netfreeAll(), 1);
}

// A handle over a descriptor whose opener took its status keeps that
// status (the file grown since is not in it) and reads, seeks and reads by
// line through the buffer it was given as stdio's own would.
TEST(Netf, HandleKeepsTheStatusTakenAtOpen) {
  TempFolder dir;
  std::string content;
  // More than three stdio buffers of text, so that reading and seeking have to cross buffer
  // boundaries.
  for (int i = 0; content.size() < 3 * BUFSIZ; ++i) content += "line " + std::to_string(i) + "\n";
  for (const bool stated : {false, true}) {
    SCOPED_TRACE(stated ? "status taken at open" : "no status");
    // Written anew in each pass, which drops the "grown" that the previous pass appended.
    const std::string path = dir.file("lines.txt", content);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat opened;
    ASSERT_EQ(fstat(fd, &opened), 0);
    NETFILE *f = netfdopenStated(fd, stated ? &opened : nullptr);
    ASSERT_NE(f, nullptr);
    // Makes the file five bytes longer than the status says. The read below must still return
    // those bytes, so the size taken at open may not serve as the end of the file.
    std::ofstream(path, std::ios::binary | std::ios::app) << "grown";
    EXPECT_EQ(f->statusTaken, stated ? 1 : 0);
    if (stated) {
      EXPECT_EQ(f->status.st_ino, opened.st_ino);
      EXPECT_EQ(f->status.st_size, off_t(content.size()));
    }
    BAstream *s = BAstreamFromNetFile(f);
    ASSERT_NE(s, nullptr);
    std::string all(content.size() + 5, '\0');
    EXPECT_EQ(s->read(all.data(), 1, all.size(), s), all.size());
    EXPECT_EQ(all, content + "grown");
    // One byte past the first BUFSIZ bytes, so the target lies outside the first buffer load.
    ASSERT_EQ(s->seek(s, BUFSIZ + 1, 0), 0);
    char line[64] = {};
    ASSERT_NE(s->gets(line, sizeof line, s), nullptr);
    // The line read starts at the seek offset and includes its newline. With the newline at BUFSIZ
    // + 6, for example, six bytes are expected. The getc that follows must give the first byte of
    // the next line, which shows that gets consumed nothing beyond the newline.
    const size_t eol = content.find('\n', BUFSIZ + 1);
    EXPECT_EQ(std::string(line), content.substr(BUFSIZ + 1, eol + 1 - (BUFSIZ + 1)));
    EXPECT_EQ(s->getc(s), content[eol + 1]);
    EXPECT_EQ(s->close(s), 0);
  }
}

TEST(Netf, PingAlwaysFailsAndClearsItsTimeout) {
  // The variable is process-wide, so it is unset again at the end. A ping must leave no timeout
  // behind even though one is configured here, and a local path fails just like a remote one.
  setenv("KVT_NETPING_TIMEOUT", "7", 1);
  EXPECT_EQ(netping("server&/x"), -1);
  EXPECT_EQ(netping("/local/path"), -1);
  EXPECT_EQ(netGetTimeout(), nullptr);
  unsetenv("KVT_NETPING_TIMEOUT");
}

// The stored-file source stream opens records of DICOM sources by their path.
TEST(Netf, SourceStreamOpensByPathOutsideSqlSources) {
  TempFolder dir;
  std::string path = dir.file("im.dcm", "PIXELS");
  // The database is switched only around the allocation. The previous one is put back at once and
  // compared again near the end of the test.
  int16_t saved = DBsetCurrentDatabase(-1025);
  imageOB *image = DBallocImage();
  DBsetCurrentDatabase(saved);

  BAstream *s = BAstreamOpenSourceFile(image, path.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kindTag, BA_STREAM_DBFILE);
  // No database file behind the stream shows that it was opened by path. The cast relies on the
  // BAstream part standing at the start of BAsourceStream.
  EXPECT_EQ(reinterpret_cast<BAsourceStream *>(s)->dbFile, nullptr);
  char buf[8] = {};
  EXPECT_EQ(s->seek(s, 2, 0), 0);
  EXPECT_EQ(s->tell(s), 2);
  // From offset 2, "PIXELS" has four bytes left, so a request for eight comes back short and sets
  // the end-of-file state.
  EXPECT_EQ(s->read(buf, 1, 8, s), 4u);
  EXPECT_NE(s->eof(s), 0);
  // Two holders: the first close leaves it readable, the second closes it.
  s->refCount++;
  EXPECT_EQ(s->close(s), 0);
  // Must work after the first close, since one holder remains. It also leaves the end reached
  // above, so the next byte is the first of the file.
  s->rewind(s);
  EXPECT_EQ(s->getc(s), 'P');
  EXPECT_EQ(s->close(s), 0);

  BAstream *byPath = BAstreamOpenSourceFile(nullptr, path.c_str(), "rb");
  ASSERT_NE(byPath, nullptr);
  byPath->close(byPath);
  EXPECT_EQ(BAstreamOpenSourceFile(nullptr, nullptr, "rb"), nullptr);
  EXPECT_EQ(BAstreamOpenSourceFile(image, (dir.path() + "/missing").c_str(), "rb"), nullptr);

  // A record of an SQL source is opened only through the database, which
  // finds nothing here; its path is not tried.
  imageOB *sql = DBallocImage();
  // Makes this a record of an SQL source. The same path was opened successfully above, so a null
  // result here cannot be blamed on the file.
  sql->sourceId = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(BAstreamOpenSourceFile(sql, path.c_str(), "rb"), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(DBgetCurrentDatabase(), saved);
  DBfreeImage(sql);
  DBfreeImage(image);
}

// BAcopyFile answers 0 or an errno value. The blocks build on each other: the last ones expect dst
// to hold the first copy still and the folder to hold exactly the files made on the way.
TEST(BAcopy, CopyFileCases) {
  TempFolder dir;
  std::string src = dir.file("src.bin", std::string(300000, 'S') + "end");
  std::string dst = dir.file("dst.bin", "OLD");

  // Success: contents and the source's modification time.
  EXPECT_EQ(BAcopyFile(src.c_str(), dst.c_str()), 0);
  EXPECT_EQ(readAll(dst), readAll(src));
  struct stat a, b;
  stat(src.c_str(), &a);
  stat(dst.c_str(), &b);
  EXPECT_EQ(a.st_mtime, b.st_mtime);

  // Read error (a folder reads with EISDIR): reported, the old target is kept.
  std::string keep = dir.file("keep.bin", "KEEP");
  testing::internal::CaptureStderr();
  int rc = BAcopyFile(dir.path().c_str(), keep.c_str());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, EISDIR);
  EXPECT_EQ(BAgetLastError(), EISDIR);
  EXPECT_EQ(readAll(keep), "KEEP");

  // The same file by identity, through another spelling or a link.
  struct {
    std::string target;
  } same[] = {{dir.path() + "/./src.bin"}, {dir.path() + "/link.bin"}, {src}};
  // The link must exist before the loop runs; the table above holds only its name.
  ASSERT_EQ(symlink(src.c_str(), (dir.path() + "/link.bin").c_str()), 0);
  for (const auto &c : same) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(BAcopyFile(src.c_str(), c.target.c_str()), EINVAL) << c.target;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("BAcopyFile: cannot copy the same file"), std::string::npos);
    // 300000 bytes and "end" make 300003. The full size shows that the refused copy did not
    // truncate its own source.
    EXPECT_EQ(readAll(src).size(), 300003u);
  }

  // Missing source, remote target: open failures.
  testing::internal::CaptureStderr();
  EXPECT_EQ(BAcopyFile((dir.path() + "/none").c_str(), dst.c_str()), ENOENT);
  EXPECT_NE(BAcopyFile(src.c_str(), "server&/x"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("BAcopyFile: cannot open file " + dir.path() + "/none\n"), std::string::npos);
  EXPECT_NE(err.find("BAcopyFile: cannot open file server&/x\n"), std::string::npos);
  EXPECT_EQ(readAll(dst), readAll(src));

  // No temporary files left behind.
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  // A temporary file left by a failed or refused copy would show up here as a fifth entry.
  EXPECT_EQ(names.size(), 4u) << testing::PrintToString(names);  // src, dst, keep, link
}

TEST(BAcopy, StreamCopyToAFullDeviceFails) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // /dev/full cannot hold a temporary file; write through a stream instead.
  TempFolder dir;
  std::string src = dir.file("s.bin", "DATA");
  BAstream *in = netfopenStream(src.c_str(), "rb");
  BAstream *out = netfopenStream("/dev/full", "wb");
  ASSERT_TRUE(in && out);
  int rc = BAcopyStream(in, out);
  int flushed = out->flush(out);
  // Four bytes may fit in the stream's buffer, so the device's error can appear in the copy itself
  // or only at the flush. Either one counts.
  EXPECT_TRUE(rc == -1 || flushed != 0);
  in->close(in);
  out->close(out);
  EXPECT_EQ(BAcopyStream(nullptr, nullptr), -1);
}

TEST(BAcopy, StreamCopyReportsReadErrors) {
  TempFolder dir;
  std::string dst = dir.path() + "/out.bin";
  // A folder never opens for reading (it would fail at the first read).
  errno = 0;
  EXPECT_EQ(netfopenStream(dir.path().c_str(), "rb"), nullptr);
  EXPECT_EQ(errno, EISDIR);
  BAstream *out = netfopenStream(dst.c_str(), "wb");
  ASSERT_TRUE(out);
  EXPECT_EQ(BAcopyStream(nullptr, out), -1);
  out->close(out);

  std::string src = dir.file("in.bin", "0123456789");
  BAstream *in = netfopenStream(src.c_str(), "rb");
  out = netfopenStream(dst.c_str(), "wb");
  EXPECT_EQ(BAcopyStream(in, out), 0);
  in->close(in);
  // The output has to be closed before it is read back, since written bytes may still be in its
  // buffer.
  out->close(out);
  EXPECT_EQ(readAll(dst), "0123456789");
}

// The return value says whether the comparison could be made, and differ holds the answer. Unequal
// files therefore return 0 with differ 1, while the same file twice or a missing one returns
// EINVAL. Here a and b differ only in their last byte, and d differs in length.
TEST(BAcopy, CopyPathAndDiff) {
  TempFolder dir;
  std::string a = dir.file("a", "same bytes!");
  std::string b = dir.file("b", "same bytes?");
  std::string c = dir.file("c", "same bytes!");
  std::string d = dir.file("d", "short");
  int differ = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(BAdiffFile(a.c_str(), b.c_str(), &differ), 0);
  EXPECT_EQ(differ, 1);
  EXPECT_EQ(BAdiffFile(a.c_str(), c.c_str(), &differ), 0);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(BAdiffFile(a.c_str(), d.c_str(), &differ), 0);
  EXPECT_EQ(differ, 1);
  EXPECT_EQ(BAdiffFile(a.c_str(), a.c_str(), &differ), EINVAL);
  EXPECT_EQ(BAdiffFile((dir.path() + "/none").c_str(), a.c_str(), &differ), EINVAL);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("memcmp: les tableaux sont differents\n"), std::string::npos);
  EXPECT_NE(err.find("BAdiffFile: cannot diff the same file"), std::string::npos);
  EXPECT_NE(err.find("BAdiffFile: cannot stat"), std::string::npos);

  EXPECT_EQ(BAcopyPath(a.c_str(), d.c_str()), 0);
  EXPECT_EQ(readAll(d), "same bytes!");
  testing::internal::CaptureStderr();
  EXPECT_NE(BAcopyPath("srv&/remote", d.c_str()), 0);
  testing::internal::GetCapturedStderr();
}
