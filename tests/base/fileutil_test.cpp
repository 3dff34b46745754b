#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/BAfileUtil.h"
#include "platform/win/kernel/codepage.h"
#include "support/files.h"

namespace {

using support::readFile;
using support::writeFile;

class BAfileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bafileutilXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST_F(BAfileUtilTest, CopyNoReplaceAndDelete) {
  std::string a = dir + "/a", b = dir + "/b";
  writeFile(a, "first");
  EXPECT_EQ(BAcopyFileNoReplace(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(readFile(b), "first");

  writeFile(a, "second");
  EXPECT_EQ(BAcopyFileNoReplace(a.c_str(), b.c_str()), -1);
  EXPECT_EQ(readFile(b), "first");
  EXPECT_EQ(BAcopyFileNoReplace((dir + "/missing").c_str(), (dir + "/c").c_str()), -1);

  EXPECT_EQ(BAdeleteFile(b.c_str()), 0);
  EXPECT_NE(access(b.c_str(), F_OK), 0);
  EXPECT_EQ(BAdeleteFile(b.c_str()), 1);
}

// What opening the name for writing would have touched is what is replaced:
// a link's target (the link stays), an old file's mode, a new file's usual
// mode; a file the user may not write is refused.
TEST_F(BAfileUtilTest, ReplaceFileKeepsWhatTheNameStandsFor) {
  const std::string file = dir + "/image.bmp", link = dir + "/link.bmp";
  writeFile(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(BAreplaceFile(file.c_str(), "new bytes", 9), 0);
  EXPECT_EQ(readFile(file), "new bytes");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(symlink("image.bmp", link.c_str()), 0);
  ASSERT_EQ(BAreplaceFile(link.c_str(), "via link", 8), 0);
  EXPECT_EQ(readFile(file), "via link");
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  const std::string dangling = dir + "/dangling", made = dir + "/made.bmp";
  ASSERT_EQ(symlink("made.bmp", dangling.c_str()), 0);
  ASSERT_EQ(BAreplaceFile(dangling.c_str(), "made", 4), 0);
  EXPECT_EQ(readFile(made), "made");
  const mode_t mask = umask(022);
  const std::string fresh = dir + "/fresh.bmp";
  ASSERT_EQ(BAreplaceFile(fresh.c_str(), "", 0), 0);
  umask(mask);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  if (geteuid() != 0) {  // root writes any file
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(BAreplaceFile(file.c_str(), "x", 1), -1);
    EXPECT_EQ(readFile(file), "via link");
  }
  EXPECT_EQ(BAreplaceFile((dir + "/missing/x").c_str(), "x", 1), -1);
  EXPECT_EQ(errno, ENOENT);
  size_t entries = 0;
  for (DIR *d = opendir(dir.c_str()); d;) {
    dirent *e = readdir(d);
    if (!e) {
      closedir(d);
      break;
    }
    // Temporaries are dot-names: only the folder's own two are left out.
    entries += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
  }
  EXPECT_EQ(entries, 5u);  // image, link, dangling, made, fresh: no temporary
}

TEST_F(BAfileUtilTest, TempFileNames) {
  char *first = BAtempFileName(dir.c_str(), "DCD");
  char *second = BAtempFileName(dir.c_str(), "DCD");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(std::string(first).rfind(dir + "/DCD", 0), 0u) << first;
  EXPECT_EQ(access(first, F_OK), 0);  // created, empty
  EXPECT_EQ(readFile(first), "");
  free(first);
  free(second);

  // Either separator ends the folder; the file lands inside it.
  char *backslash = BAtempFileName((dir + "\\").c_str(), "x");
  ASSERT_NE(backslash, nullptr);
  EXPECT_EQ(std::string(backslash).rfind(dir + "/x", 0), 0u) << backslash;
  EXPECT_EQ(access(backslash, F_OK), 0);
  free(backslash);

  // In code page 932, 0x95 0x5C is one character: its second byte is no
  // separator, so the file goes inside that folder.
  SetACP(932);
  std::string dbcs = dir + "/\x95\x5C";
  ASSERT_EQ(mkdir(dbcs.c_str(), 0700), 0);
  char *inside = BAtempFileName(dbcs.c_str(), "y");
  SetACP(CP_UTF8);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(std::string(inside).rfind(dbcs + "/y", 0), 0u) << inside;
  free(inside);

  EXPECT_EQ(BAtempFileName((dir + "/missing").c_str(), "x"), nullptr);
  // A path that cannot fit is an error, not a cut name.
  std::string longFolder = dir + "/" + std::string(300, 'd');
  EXPECT_EQ(BAtempFileName(longFolder.c_str(), "x"), nullptr);
}

TEST_F(BAfileUtilTest, RunAndWait) {
  const char *missing[] = {"qy-no-such-program-anywhere", nullptr};
  EXPECT_EQ(BArunAndWait(missing), -1);
  const char *exit3[] = {"sh", "-c", "exit 3", nullptr};
  EXPECT_EQ(BArunAndWait(exit3), 3);
  const char *ok[] = {"true", nullptr};
  EXPECT_EQ(BArunAndWait(ok), 0);
  EXPECT_EQ(BArunAndWait(nullptr), -1);

  // Arguments reach the program as given: no shell splits or runs them.
  std::string marker = dir + "/ran";
  std::string arg = "a b; touch " + marker;
  const char *check[] = {"sh",        "-c",   "test \"$1\" = \"$2\"", "sh", arg.c_str(),
                         arg.c_str(), nullptr};
  EXPECT_EQ(BArunAndWait(check), 0);
  const char *echo[] = {"echo", arg.c_str(), nullptr};
  EXPECT_EQ(BArunAndWait(echo), 0);
  EXPECT_NE(access(marker.c_str(), F_OK), 0);

  const char *killed[] = {"sh", "-c", "kill -9 $$", nullptr};
  EXPECT_EQ(BArunAndWait(killed), 128 + 9);
}

}  // namespace
