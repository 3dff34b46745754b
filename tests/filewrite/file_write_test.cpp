// Every kind of file the program writes (an exported image, a printed page,
// a settings export, a movie, a copy) against one table of what a user may
// find under the name: each row is run as an unprivileged user (root's child
// drops to nobody), and a row that writes is held to what a plain write in
// place ("sh >") does to the same fixture: the same owner, group, mode, links
// and names in the folder, dot-names included.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/BAfileUtil.h"
#include "base/BAnetFile.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/files.h"
#include "platform/win/registry/registry.h"
#include "platform/win/vfw/vfw.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildResult;
using testsupport::runInChild;

constexpr uid_t kOtherUser = 1;  // "daemon": another local user
constexpr gid_t kOtherGroup = 1;
constexpr unsigned kChildSeconds = 30;
constexpr size_t kContentBytes = 16 * 1024;  // more than a page of a full tmpfs
constexpr rlim_t kFileSizeLimit = 1024;      // the full disk where no tmpfs can be mounted
constexpr char kOld[] = "old:";              // every fixture file's content starts so
constexpr int kPageDpi = 150;
constexpr LONG kFrameSide = 64;

// The user the rows run as, and whether another user's files can be made.
struct Actor {
  uid_t uid;
  gid_t gid;
  bool root;  // the parent may make other users' files and mount
};

Actor actor() {
  if (geteuid() != 0) return {geteuid(), getegid(), false};
  const passwd *nobody = getpwnam("nobody");
  return {nobody ? nobody->pw_uid : 65534, nobody ? nobody->pw_gid : 65534, true};
}

bool dropTo(const Actor &a) {
  if (!a.root) return true;
  return setgroups(0, nullptr) == 0 && setgid(a.gid) == 0 && setuid(a.uid) == 0;
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string &path, const std::string &text, uid_t uid, gid_t gid, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void folder(const std::string &path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void plantLink(const std::string &to, const std::string &link, uid_t owner) {
  ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0) << link;
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0) << link;
}

constexpr char kUserAttribute[] = "user.qy-tag";

// Terminals a row made (both ends), open until the row is done.
std::vector<int> g_terminals;

// A terminal whose buffer nobody reads and that is already full, so that
// one more byte would wait; its name, the user's.
std::string fullTerminal(const Actor &user) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master, 0);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "/nonexistent";
  g_terminals.push_back(master);
  const std::string name = ptsname(master);
  const int end = open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(end, 0) << name;
  g_terminals.push_back(end);
  const std::string block(1024, 't');
  while (write(end, block.data(), block.size()) > 0) {
  }
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(chown(name.c_str(), user.uid, user.gid), 0);
  return name;
}

// Everything under a folder as a user would compare it: names (dot-names
// too), kinds, owners, modes, links, a file's own attribute, and its
// content when it is a fixture's ("old:...") or else just "new".
std::string snapshot(const std::string &root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::ostringstream e;
    e << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid << " x"
      << st.st_nlink;
    if (S_ISLNK(st.st_mode)) e << " -> " << fs::read_symlink(it->path()).string();
    if (S_ISREG(st.st_mode)) {
      char tag[16] = {};
      if (lgetxattr(path.c_str(), kUserAttribute, tag, sizeof tag - 1) > 0) e << " tag=" << tag;
      const std::string text = slurp(path);
      e << " " << (text.rfind(kOld, 0) == 0 ? text : std::string("new"));
    }
    entries[path.substr(root.size())] = e.str();
  }
  std::string out;
  for (const auto &[name, what] : entries) out += name + " " + what + "\n";
  return out;
}

// --- The writers, as the program calls them; each true when it wrote. ----------

std::string content(char fill) { return std::string(kContentBytes, fill); }

bool exportImage(const std::string &path, const std::string &) {
  const std::string bytes = "BM" + content('e');
  return BAreplaceFile(path.c_str(), bytes.data(), bytes.size()) == 0;
}

bool printPage(const std::string &path, const std::string &) {
  DEVMODEA d{};
  PrinterDefaultDevMode(PRINTER_FILE_NAME, &d);
  d.dmPrintQuality = d.dmYResolution = kPageDpi;
  HDC dc = CreateDCA(nullptr, PRINTER_FILE_NAME, nullptr, &d);
  if (!dc) return false;
  DOCINFOA di{sizeof(DOCINFOA), "Page", path.c_str(), nullptr, 0};
  const bool ok = StartDocA(dc, &di) > 0 && StartPage(dc) > 0 && EndPage(dc) > 0 && EndDoc(dc) > 0;
  DeleteDC(dc);
  return ok;
}

// The settings with a value to export, made before any limit is set.
void prepareSettings(const std::string &state) {
  RegSetHiveFileA(HKEY_CURRENT_USER, (state + "/user.reg").c_str());
  HKEY k;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QyWrite", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &k, nullptr) != ERROR_SUCCESS)
    return;
  const std::string blob = content('r');
  RegSetValueExA(k, "blob", 0, REG_BINARY, reinterpret_cast<const BYTE *>(blob.data()),
                 DWORD(blob.size()));
  RegCloseKey(k);
}

bool exportSettings(const std::string &path, const std::string &) {
  return RegExportFileA(HKEY_CURRENT_USER, "Software\\QyWrite", path.c_str()) == ERROR_SUCCESS;
}

bool writeMovie(const std::string &path, const std::string &) {
  AVIFileInit();
  PAVIFILE file = nullptr;
  bool ok = AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr) == AVIERR_OK;
  if (ok) {
    std::vector<BYTE> frame(size_t(kFrameSide * kFrameSide * 3), 0x5A);
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = info.dwRate = 1;
    info.dwSuggestedBufferSize = DWORD(frame.size());
    PAVISTREAM stream = nullptr;
    BITMAPINFOHEADER format{};
    format.biSize = sizeof format;
    format.biWidth = format.biHeight = kFrameSide;
    format.biPlanes = 1;
    format.biBitCount = 24;
    format.biCompression = BI_RGB;
    format.biSizeImage = DWORD(frame.size());
    ok = AVIFileCreateStreamA(file, &stream, &info) == AVIERR_OK &&
         AVIStreamSetFormat(stream, 0, &format, sizeof format) == AVIERR_OK &&
         AVIStreamWrite(stream, 0, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr,
                        nullptr) == AVIERR_OK;
    if (stream) AVIStreamRelease(stream);
    ok = AVIFileEndWrite(file) == AVIERR_OK && ok;
    AVIFileRelease(file);
  }
  AVIFileExit();
  return ok;
}

void prepareSource(const std::string &state) {
  std::ofstream(state + "/source", std::ios::binary) << "copy" << content('c');
}

bool copyFile(const std::string &path, const std::string &state) {
  return BAcopyFile((state + "/source").c_str(), path.c_str()) == 0;
}

bool copyLocalFile(const std::string &path, const std::string &state) {
  return CopyFileA((state + "/source").c_str(), path.c_str(), FALSE) != FALSE;
}

struct Writer {
  const char *name;
  void (*prepare)(const std::string &state);  // in the user's own folder, before any limit
  bool (*write)(const std::string &path, const std::string &state);
  std::string magic;  // how the written file starts
};

const Writer kWriters[] = {
    {"export", nullptr, exportImage, "BM"},
    {"printed page", nullptr, printPage, "%PDF"},
    {"settings", prepareSettings, exportSettings, std::string("\xFF\xFE", 2)},
    {"movie", nullptr, writeMovie, "RIFF"},
    {"copy", prepareSource, copyFile, "copy"},
    {"local copy", prepareSource, copyLocalFile, "copy"},
};

// The oracle: the name opened as a shell's ">" opens it, the bytes written.
bool writeInPlace(const std::string &path, const std::string &) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = write(fd, "new", 3) == 3;
  return close(fd) == 0 && ok;
}

const Writer kOracle = {"in place", nullptr, writeInPlace, "new"};

// --- The rows ------------------------------------------------------------------

enum class Expect { Written, Refused };
// Full: a small tmpfs filled up where one can be mounted, else a file size
// limit; Limit: the file size limit alone.
enum class Disk { Enough, Full, Limit };

struct Fixture {
  Actor user;
  std::string root;  // the row's folder; the child's TMPDIR is root + "/tmp"
};

struct Row {
  const char *name;
  Expect expect;
  bool otherUser;  // needs files of another user (root only)
  Disk disk;
  // Makes the row under f.root; the name the user writes.
  std::function<std::string(const Fixture &f)> build;
};

std::string home(const Fixture &f, mode_t mode = 0755) {
  const std::string h = f.root + "/home";
  folder(h, f.user.uid, f.user.gid, mode);
  return h;
}

// The user's file in the home with a second name beside it; the first name.
std::string withSecondName(const Fixture &f) {
  const std::string h = home(f);
  put(h + "/a.x", "old:linked", f.user.uid, f.user.gid, 0644);
  EXPECT_EQ(link((h + "/a.x").c_str(), (h + "/b.x").c_str()), 0);
  return h + "/a.x";
}

// A link another user planted in a sticky shared folder, named name, to
// what under the user's private folder (in a private home); its name.
std::string plantedToPrivate(const Fixture &f, const std::string &what, const std::string &name) {
  const std::string h = home(f, 0700), shared = f.root + "/shared";
  folder(h + "/private", f.user.uid, f.user.gid, 0700);
  folder(shared, 0, 0, 01777);
  plantLink(h + "/private" + what, shared + "/" + name, kOtherUser);
  return shared + "/" + name;
}

// The user's file in the home that make() set up for a full disk or a size
// limit, with a second name (in place) or without (replaced).
std::string diskFile(const Fixture &f, bool secondName) {
  const std::string h = f.root + "/home";
  put(h + "/a.x", "old:disk", f.user.uid, f.user.gid, 0644);
  if (secondName) {
    EXPECT_EQ(link((h + "/a.x").c_str(), (h + "/b.x").c_str()), 0);
  }
  return h + "/a.x";
}

const Row kRows[] = {
    {"a new file", Expect::Written, false, Disk::Enough,
     [](const Fixture &f) { return home(f) + "/new.x"; }},
    {"the user's own file", Expect::Written, false, Disk::Enough,
     [](const Fixture &f) {
       const std::string p = home(f) + "/own.x";
       put(p, "old:own", f.user.uid, f.user.gid, 0640);
       return p;
     }},
    {"a file the user may not write", Expect::Refused, false, Disk::Enough,
     [](const Fixture &f) {
       const std::string p = home(f) + "/readonly.x";
       put(p, "old:readonly", f.user.uid, f.user.gid, 0444);
       return p;
     }},
    {"another user's file in a group-shared folder", Expect::Written, true, Disk::Enough,
     [](const Fixture &f) {
       const std::string shared = f.root + "/shared", p = shared + "/theirs.x";
       folder(shared, 0, 0, 0777);
       put(p, "old:theirs", kOtherUser, f.user.gid, 0664);
       return p;
     }},
    {"another user's file in a sticky shared folder", Expect::Refused, true, Disk::Enough,
     [](const Fixture &f) {
       const std::string shared = f.root + "/shared", p = shared + "/theirs.x";
       folder(shared, 0, 0, 01777);
       put(p, "old:theirs", kOtherUser, kOtherGroup, 0666);
       return p;
     }},
    {"a link another user planted in a sticky folder", Expect::Refused, true, Disk::Enough,
     [](const Fixture &f) {
       const std::string h = home(f, 0700), shared = f.root + "/shared";
       put(h + "/secret", "old:secret", f.user.uid, f.user.gid, 0600);
       folder(shared, 0, 0, 01777);
       plantLink(h + "/secret", shared + "/x.x", kOtherUser);
       return shared + "/x.x";
     }},
    {"a dangling link another user planted in a sticky folder", Expect::Refused, true, Disk::Enough,
     [](const Fixture &f) { return plantedToPrivate(f, "/made.x", "y.x"); }},
    {"a folder link another user planted in a sticky folder", Expect::Refused, true, Disk::Enough,
     [](const Fixture &f) { return plantedToPrivate(f, "", "dir") + "/made.x"; }},
    {"the user's file in a set-group-id folder of another group", Expect::Written, true,
     Disk::Enough,
     [](const Fixture &f) {
       const std::string shared = f.root + "/shared", p = shared + "/own.x";
       folder(shared, f.user.uid, kOtherGroup, 02775);
       put(p, "old:own", f.user.uid, f.user.gid, 0644);
       return p;
     }},
    {"the user's file with an attribute of its own", Expect::Written, false, Disk::Enough,
     [](const Fixture &f) {
       const std::string p = home(f) + "/tagged.x";
       put(p, "old:tagged", f.user.uid, f.user.gid, 0644);
       EXPECT_EQ(setxattr(p.c_str(), kUserAttribute, "kept", 4, 0), 0) << strerror(errno);
       return p;
     }},
    {"a file with a second name", Expect::Written, false, Disk::Enough,
     [](const Fixture &f) { return withSecondName(f); }},
    {"a FIFO", Expect::Refused, false, Disk::Enough,
     [](const Fixture &f) {
       const std::string p = home(f) + "/pipe.x";
       EXPECT_EQ(mkfifo(p.c_str(), 0644), 0);
       EXPECT_EQ(chown(p.c_str(), f.user.uid, f.user.gid), 0);
       return p;
     }},
    {"a device", Expect::Written, false, Disk::Enough,
     [](const Fixture &) { return std::string("/dev/null"); }},
    {"a terminal nobody reads", Expect::Refused, false, Disk::Enough,
     [](const Fixture &f) { return fullTerminal(f.user); }},
    {"a full disk", Expect::Refused, false, Disk::Full,
     [](const Fixture &f) { return diskFile(f, false); }},
    {"a file with a second name on a full disk", Expect::Refused, false, Disk::Full,
     [](const Fixture &f) { return diskFile(f, true); }},
    {"a file size limit", Expect::Refused, false, Disk::Limit,
     [](const Fixture &f) { return diskFile(f, false); }},
    {"a file with a second name past a file size limit", Expect::Refused, false, Disk::Limit,
     [](const Fixture &f) { return diskFile(f, true); }},
    {"a file with a second name while the temporary folder is closed", Expect::Written, false,
     Disk::Enough,
     [](const Fixture &f) {
       EXPECT_EQ(chmod((f.root + "/tmp").c_str(), 0500), 0);
       return withSecondName(f);
     }},
    {"a writable file in a folder the user may not write", Expect::Written, false, Disk::Enough,
     [](const Fixture &f) {
       const std::string h = f.root + "/home";
       folder(h, f.user.uid, f.user.gid, 0755);
       put(h + "/open.x", "old:open", f.user.uid, f.user.gid, 0666);
       EXPECT_EQ(chmod(h.c_str(), 0555), 0);
       return h + "/open.x";
     }},
    {"a set-id file", Expect::Written, false, Disk::Enough,
     [](const Fixture &f) {
       const std::string p = home(f) + "/setid.x";
       put(p, "old:setid", f.user.uid, f.user.gid, 04755);
       return p;
     }},
};

class FileWriteTable : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/filewriteXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    scratch = tmpl;
    ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
  }
  void TearDown() override {
    for (const std::string &m : mounts) umount(m.c_str());
    for (int fd : g_terminals) close(fd);
    g_terminals.clear();
    // A folder the row made unwritable is opened again for the removal.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(scratch, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    fs::remove_all(scratch, ec);
  }

  // A fresh row folder with the child's state and temporary folders; a full
  // disk's home is a small tmpfs filled up where one can be mounted.
  Fixture make(const std::string &name, const Actor &user, const Row &row, bool *mounted) {
    Fixture f{user, scratch + "/" + name};
    folder(f.root, geteuid(), getegid(), 0755);
    folder(f.root + "/tmp", user.uid, user.gid, 0700);
    *mounted = false;
    if (row.disk != Disk::Enough) folder(f.root + "/home", user.uid, user.gid, 0755);
    if (row.disk == Disk::Full) {
      const std::string options =
          "size=64k,mode=0755,uid=" + std::to_string(user.uid) + ",gid=" + std::to_string(user.gid);
      if (user.root &&
          mount("tmpfs", (f.root + "/home").c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounts.push_back(f.root + "/home");
        *mounted = true;
      }
    }
    return f;
  }

  static void fill(const std::string &h, const Actor &user) {
    const std::string filler = h + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    std::string head = kOld;
    ASSERT_EQ(write(fd, head.data(), head.size()), ssize_t(head.size()));
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
    ASSERT_EQ(chown(filler.c_str(), user.uid, user.gid), 0);
  }

  // Runs one writer (or the oracle) on the row as the user; whether it wrote.
  ChildResult run(const Row &row, const Fixture &f, const std::string &target, bool mounted,
                  const Writer &writer, bool *wrote) {
    const std::string state = scratch + "/state";
    fs::remove_all(state);
    folder(state, f.user.uid, f.user.gid, 0700);
    const ChildResult r = runInChild(kChildSeconds, [&] {
      signal(SIGXFSZ, SIG_IGN);
      setenv("TMPDIR", (f.root + "/tmp").c_str(), 1);
      if (!dropTo(f.user)) return false;
      if (writer.prepare) writer.prepare(state);
      if (row.disk != Disk::Enough && !mounted) {
        const rlimit limit{kFileSizeLimit, RLIM_INFINITY};  // the soft one: raised again below
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      const bool ok = writer.write(target, state);
      // The verdict goes to the user's own folder, past the size limit.
      const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &none);
      std::ofstream(state + "/verdict") << (ok ? "wrote" : "refused");
      return true;
    });
    *wrote = slurp(state + "/verdict") == "wrote";
    return r;
  }

  std::string scratch;
  std::vector<std::string> mounts;
};

TEST_F(FileWriteTable, EveryWriterKeepsWhatTheNameStandsFor) {
  const Actor user = actor();
  const bool ci = std::getenv("CI") != nullptr;
  int rowIndex = 0;
  for (const Row &row : kRows) {
    ++rowIndex;
    if (row.otherUser && !user.root) {
      if (ci) ADD_FAILURE() << row.name << ": needs root to make another user's files";
      std::printf("row left out (not root): %s\n", row.name);
      continue;
    }
    for (const Writer &writer : kWriters) {
      SCOPED_TRACE(std::string(row.name) + ", " + writer.name);
      const std::string id = std::to_string(rowIndex) + "-" + writer.name;
      bool mounted = false, oracleMounted = false;
      const Fixture mine = make("w" + id, user, row, &mounted);
      const Fixture oracle = make("o" + id, user, row, &oracleMounted);
      const std::string target = row.build(mine), oracleTarget = row.build(oracle);
      if (row.disk == Disk::Full && mounted) fill(mine.root + "/home", user);
      const std::string before = snapshot(mine.root);

      bool wrote = false, oracleWrote = false;
      ASSERT_EQ(run(row, mine, target, mounted, writer, &wrote), ChildResult::Passed);
      if (row.expect == Expect::Refused) {
        EXPECT_FALSE(wrote);
        EXPECT_EQ(snapshot(mine.root), before);  // nothing touched, no temporary left
        continue;
      }
      ASSERT_EQ(run(row, oracle, oracleTarget, oracleMounted, kOracle, &oracleWrote),
                ChildResult::Passed);
      ASSERT_TRUE(oracleWrote);
      EXPECT_TRUE(wrote);
      EXPECT_EQ(snapshot(mine.root), snapshot(oracle.root));
      struct stat st;
      ASSERT_EQ(stat(target.c_str(), &st), 0);
      if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(slurp(target).substr(0, writer.magic.size()), writer.magic);
      } else {
        EXPECT_TRUE(S_ISCHR(st.st_mode));
      }
    }
  }
}

}  // namespace
