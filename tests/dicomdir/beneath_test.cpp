#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "dcd_fixture.h"
#include "dicom/DCDbeneath.h"

using namespace dcdtest;

namespace {

using Resolver = int (*)(int, const char *, int);

struct NamedResolver {
  const char *name;
  Resolver open;
};
// The one-step resolution and the part-by-part one it falls back to.
const NamedResolver kResolvers[] = {{"one step", DCDopenBeneath},
                                    {"part by part", DCDopenBeneathWalk}};

bool sameFile(int fd, const std::string &path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

// Links are followed while they stay in the folder; whatever leads out is
// refused, whichever way it is written.
TEST(DCDbeneath, FollowsLinksOnlyWhileTheyStayInside) {
  TempDir outside, t;
  writeAll(outside / "SECRET", {'s'});
  writeAll(t / "GOOD", {'g'});
  mkdir((t / "DIR").c_str(), 0755);
  writeAll(t / "DIR/IMG", {'i'});
  struct Link {
    const char *name;
    std::string target;
  } const links[] = {
      {"SAME", t / "GOOD"},  // absolute, inside
      {"DIR/BACK", "../GOOD"},
      {"DIRLINK", "DIR"},
      {"ALIAS", outside / "SECRET"},
      {"UP", "../" + outside.path.substr(outside.path.rfind('/') + 1) + "/SECRET"},
      {"AWAY", outside.path},
      {"LOOP", "LOOP"},
      {"DANGLE", "NOPE"},
  };
  for (const Link &l : links) ASSERT_EQ(symlink(l.target.c_str(), (t / l.name).c_str()), 0);
  struct Case {
    const char *rel;
    std::string opens;  // the file reached, or "" when refused with err
    int err;
  } const cases[] = {
      {"GOOD", t / "GOOD", 0},
      {"DIR/IMG", t / "DIR/IMG", 0},
      {"SAME", t / "GOOD", 0},
      {"DIR/BACK", t / "GOOD", 0},
      {"DIRLINK/IMG", t / "DIR/IMG", 0},
      {"DIR/../GOOD", t / "GOOD", 0},
      {"../x", "", EXDEV},
      {"/etc/passwd", "", EXDEV},
      {"ALIAS", "", EXDEV},
      {"UP", "", EXDEV},
      {"AWAY/SECRET", "", EXDEV},
      {"DIR/../../x", "", EXDEV},
      {"LOOP", "", ELOOP},
      {"DANGLE", "", ENOENT},
      {"MISSING", "", ENOENT},
  };
  const int folder = open(t.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const NamedResolver &r : kResolvers) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.rel);
      errno = 0;
      const int fd = r.open(folder, c.rel, O_RDONLY);
      if (c.opens.empty()) {
        EXPECT_LT(fd, 0);
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(DCDleadsOut(errno), c.err != ENOENT);
      } else {
        ASSERT_GE(fd, 0) << strerror(errno);
        EXPECT_TRUE(sameFile(fd, c.opens));
      }
      if (fd >= 0) close(fd);
    }
  }
  close(folder);
  // A path given whole resolves beneath the folder it begins with.
  const int fd = DCDopenPathBeneath(t.path.c_str(), (t / "SAME").c_str(), O_RDONLY);
  EXPECT_TRUE(fd >= 0 && sameFile(fd, t / "GOOD"));
  if (fd >= 0) close(fd);
  EXPECT_LT(DCDopenPathBeneath(t.path.c_str(), (outside / "SECRET").c_str(), O_RDONLY), 0);
  EXPECT_EQ(errno, EXDEV);
}

// Another local user turns a link between a file inside and one outside as
// fast as it can, the file's own link and a folder link on its way: no
// open ever returns the file outside.
TEST(DCDbeneath, ALinkTurnedDuringTheOpenNeverLeadsOut) {
  TempDir outside, t;
  writeAll(outside / "OUT", {'o'});
  mkdir((outside / "D").c_str(), 0755);
  writeAll(outside / "D/F", {'o'});
  writeAll(t / "IN", {'i'});
  mkdir((t / "D").c_str(), 0755);
  writeAll(t / "D/F", {'i'});
  struct Flip {
    const char *link, *opened;
    std::string inside, out, outsideFile;
  } const flips[] = {
      {"R", "R", "IN", outside / "OUT", outside / "OUT"},
      {"L", "L/F", t / "D", outside / "D", outside / "D/F"},
  };
  constexpr int kOpens = 3000;
  const int folder = open(t.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const NamedResolver &r : kResolvers) {
    for (const Flip &f : flips) {
      SCOPED_TRACE(std::string(r.name) + ": " + f.opened);
      const std::string link = t / f.link, next = link + ".next";
      ASSERT_EQ(symlink(f.inside.c_str(), link.c_str()), 0);
      std::atomic<bool> stop{false};
      std::thread flipper([&] {
        for (bool out = true; !stop; out = !out) {
          unlink(next.c_str());
          if (symlink((out ? f.out : f.inside).c_str(), next.c_str()) == 0)
            rename(next.c_str(), link.c_str());
        }
      });
      int outsideOpens = 0, insideOpens = 0;
      for (int i = 0; i < kOpens; ++i) {
        const int fd = r.open(folder, f.opened, O_RDONLY);
        if (fd < 0) continue;
        if (sameFile(fd, f.outsideFile))
          ++outsideOpens;
        else
          ++insideOpens;
        close(fd);
      }
      stop = true;
      flipper.join();
      EXPECT_EQ(outsideOpens, 0);
      EXPECT_GT(insideOpens, 0);  // the race ran against opens that succeed
      unlink(link.c_str());
      unlink(next.c_str());
    }
  }
  close(folder);
}

// Only a regular file is kept, and it is then read with blocking calls with
// the rest of its status flags as opened.
TEST(DCDbeneath, KeepsOnlyARegularFileAndReadsItBlocking) {
  TempDir t;
  writeAll(t / "FILE", {'f'});
  ASSERT_EQ(mkfifo((t / "FIFO").c_str(), 0600), 0);
  mkdir((t / "DIR").c_str(), 0755);
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  struct Case {
    const char *name;
    int flags;
    int err;  // 0 when kept
  } const cases[] = {
      {"FILE", kFlags, 0},
      {"FILE", kFlags | O_NOATIME, 0},
      {"FIFO", kFlags, ENXIO},
      {"DIR", kFlags, EISDIR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = DCDkeepRegular(open((t / c.name).c_str(), c.flags), c.flags);
    if (c.err) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.err);
      continue;
    }
    ASSERT_GE(fd, 0);
    const int status = fcntl(fd, F_GETFL);
    EXPECT_EQ(status & O_NONBLOCK, 0);
    EXPECT_EQ(status & O_NOATIME, c.flags & O_NOATIME);
    close(fd);
  }
  errno = EBADF;
  EXPECT_EQ(DCDkeepRegular(-1, kFlags), -1);
  EXPECT_EQ(errno, EBADF);
}
