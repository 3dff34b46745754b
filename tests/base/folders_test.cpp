/*
 * Runs the folder and path functions and the CFilePath class against real directories under /tmp
 * and compares the text they give back. TempDir, EnvVar and ExePath are scope guards: the
 * environment and the program path belong to the whole process, so a guard must live across the
 * calls it is meant to influence. The code page has no guard and is set back by hand. Results pass
 * through take, which shows a null pointer as the text "<null>", so found and not found compare
 * the same way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/MMfolders.h"
#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/module.h"
#include "support/taken_text.h"

namespace {

using support::take;

struct TempDir {
  std::string path;
  TempDir() {
    char buf[] = "/tmp/qy_folders_XXXXXX";
    // mkdtemp fills in the X's inside buf and returns that buffer, so path has to copy the text
    // before buf goes out of scope.
    path = mkdtemp(buf);
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path + "'";
    // A failed removal is passed over: the folder stays behind, but the test result does not
    // change.
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string sub(const std::string &name) const { return path + "/" + name; }
};

// ASSERT_NE leaves just this function, not the calling test, so after a failed open the caller
// runs on without the file.
void touch(const std::string &path) {
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

// Sets or clears an environment variable for one test and restores it.
struct EnvVar {
  std::string name, old;
  // Tells a variable that was unset from one set to empty text; old is empty in both cases.
  bool had;
  EnvVar(const char *n, const char *value) : name(n) {
    const char *o = getenv(n);
    had = o != nullptr;
    // The value is copied now because the setenv below may invalidate the pointer getenv returned.
    if (had) old = o;
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  ~EnvVar() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// Sets the program path for one scope. In the loop below each case gets its own object, so one
// path is withdrawn before the next is set.
struct ExePath {
  explicit ExePath(const char *p) { KernelSetModuleFileName(p); }
  ~ExePath() { KernelSetModuleFileName(nullptr); }
};

}  // namespace

TEST(BAfolders, RootFolderFromEnvironmentOrProgram) {
  {
    EnvVar env("KORVENT_MM_ROOT_FOLDER", "/data/viewer");
    EXPECT_EQ(take(MMgetRootFolder()), "/data/viewer");
    // MMjoinPath leaves its folder argument to the caller, so root is still freed here.
    char *root = MMgetRootFolder();
    EXPECT_EQ(take(MMjoinPath(root, "etc")), "/data/viewer/etc");
    free(root);
  }
  // With the variable cleared, the root comes from the program path and ends in a slash, unlike
  // the value taken from the environment. A last folder named bin, Release or DEBUG is dropped, so
  // /opt/qy/bin/viewer gives /opt/qy/, while binary is not a match and stays.
  EnvVar env("KORVENT_MM_ROOT_FOLDER", nullptr);
  struct {
    const char *exe, *root;
  } cases[] = {
      {"/opt/qy/bin/viewer", "/opt/qy/"},
      {"/opt/qy/viewer", "/opt/qy/"},
      {"/opt/qy/Release/viewer", "/opt/qy/"},
      {"/opt/qy/DEBUG/viewer", "/opt/qy/"},
      {"/opt/qy/binary/viewer", "/opt/qy/binary/"},
      {"/viewer", "/"},
  };
  for (const auto &c : cases) {
    ExePath exe(c.exe);
    EXPECT_EQ(take(MMgetRootFolder()), c.root) << c.exe;
  }
}

// The steps build on one another: each new folder changes what the next look-ups find, so their
// order matters.
TEST(BAfolders, SubFoldersFallBackInOrder) {
  TempDir d;
  EnvVar env("KORVENT_MM_ROOT_FOLDER", d.path.c_str());
  EXPECT_EQ(take(MMgetBinFolder()), "<null>");
  EXPECT_EQ(take(MMgetConfigFolder()), "<null>");
  EXPECT_EQ(take(MMfindConfigFile("AppConfig.ini")), "<null>");

  // With no bin yet, the release folder serves as the bin folder.
  mkdir(d.sub("release").c_str(), 0755);
  EXPECT_EQ(take(MMgetBinFolder()), d.sub("release/"));
  mkdir(d.sub("bin").c_str(), 0755);
  touch(d.sub("bin/AppConfig.ini"));
  // No config and no etc folder: both fall-backs end in bin.
  EXPECT_EQ(take(MMgetLibraryFolder()), d.sub("bin/"));
  EXPECT_EQ(take(MMgetEtcFolder()), d.sub("bin/"));
  EXPECT_EQ(take(MMgetConfigFolder()), d.sub("bin/"));
  EXPECT_EQ(take(MMfindConfigFile("AppConfig.ini")), d.sub("bin/AppConfig.ini"));

  mkdir(d.sub("etc").c_str(), 0755);
  touch(d.sub("etc/codepages.xml"));
  // Once config exists, the config folder is no longer bin. The file search still goes on to etc,
  // which is how codepages.xml is found although config is empty.
  mkdir(d.sub("config").c_str(), 0755);
  EXPECT_EQ(take(MMgetConfigFolder()), d.sub("config/"));
  EXPECT_EQ(take(MMfindConfigFile("codepages.xml")), d.sub("etc/codepages.xml"));
  EXPECT_EQ(take(MMfindConfigFile("AppConfig.ini")), "<null>");  // bin is no longer a fall-back
  // Here the name comes back without the trailing slash that the other folder getters add.
  EXPECT_EQ(take(MMgetRootSubFolder("etc")), d.sub("etc"));
  EXPECT_EQ(take(MMgetRootSubFolder("none")), "<null>");
  EXPECT_EQ(take(MMfindFileInFolder(d.path.c_str(), "etc")), "<null>");  // a folder is no file
}

TEST(BAfolders, JoinAndAppend) {
  struct {
    const char *folder, *name, *joined;
  } joins[] = {
      {"/a/", "b", "/a/b"},
      {"/a", "b", "/a/b"},
      {"/a\\ \\ ", "b", "/a/b"},
      {"C:\\x\\", "y", "C:\\x/y"},
      {"/", "b", "//b"},
  };
  // The whole run of separators and blanks at the folder's end is cut before one slash is added,
  // but a lone "/" is kept, which gives "//b".
  for (const auto &j : joins) EXPECT_EQ(take(MMjoinPath(j.folder, j.name)), j.joined) << j.folder;
  EXPECT_EQ(MMjoinPath(nullptr, "b"), nullptr);
  EXPECT_EQ(MMjoinPath("/a", nullptr), nullptr);

  char out[16];
  struct {
    const char *folder, *rel;
    uint32_t size;
    int32_t fits;
    const char *result;
  } appends[] = {
      {"/home/u", "doc", 16, 1, "/home/u/doc"},
      {"/home/u/", "\\\\doc", 16, 1, "/home/u/doc"},
      {"/home/u\\", "/doc", 16, 1, "/home/u\\doc"},
      {"/home/user", "documents", 16, 0, "/home/user/docu"},
      {"/home/u", "doc", 12, 1, "/home/u/doc"},
      {"/home/u", "doc", 11, 0, "/home/u/do"},
  };
  // The size includes the terminator: "/home/u/doc" has 11 characters, so 12 bytes hold it and 11
  // bytes cut it to "/home/u/do" and return 0. A separator already ending the folder is kept as it
  // is, even a backslash.
  for (const auto &a : appends) {
    EXPECT_EQ(MMappendPath(a.folder, a.rel, a.size, out), a.fits) << a.folder << " " << a.rel;
    EXPECT_STREQ(out, a.result);
  }
}

TEST(BAfolders, FindExtension) {
  char ext[8];
  struct {
    const char *path;
    int32_t pos;
    const char *ext;
  } cases[] = {
      {"x.dcm", 1, ".dcm"},           {"/data/img.v2/file", -1, ""}, {"C:\\a.b\\file", -1, ""},
      {"name.", -1, ""},              {"a/b.tar.gz", 7, ".gz"},      {"noext", -1, ""},
      {"f.verylongext", 1, ".verylo"},
  };
  for (const auto &c : cases) {
    // The old text shows that a path without an extension empties the buffer instead of leaving it
    // alone.
    strcpy(ext, "junk");
    EXPECT_EQ(MMfindExtension(c.path, ext, sizeof ext), c.pos) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  EXPECT_EQ(MMfindExtension("x.dcm", nullptr, 0), 1);

  // In code page 932, 0x95 0x5C is one character: its trail byte is no separator.
  const char *sjis = "a.b\x95\x5c" "c";
  EXPECT_EQ(MMfindExtension(sjis, nullptr, 0), -1);  // UTF-8: a stray byte, then '\'
  // The code page stays in force until it is set back below. The checks between use EXPECT, which
  // does not leave the test, so a failure cannot carry 932 into later tests.
  SetACP(932);
  EXPECT_EQ(MMfindExtension(sjis, nullptr, 0), 1);
  CFilePath p(sjis);
  char name[32];
  EXPECT_STREQ(p.GetFileName(name, sizeof name), sjis);
  SetACP(CP_UTF8);
}

TEST(BAfolders, MakeDirectoriesAndRegularFiles) {
  TempDir d;
  std::string deep = d.path + "/one/two/three";
  EXPECT_EQ(MMmakeDirectories(deep.c_str()), 1);
  struct stat st;
  EXPECT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Backslashes separate folders too, and one at the end adds no further level.
  std::string back = d.path + "\\x\\y\\";
  EXPECT_EQ(MMmakeDirectories(back.c_str()), 1);
  EXPECT_EQ(stat((d.path + "/x/y").c_str(), &st), 0);
  EXPECT_EQ(MMmakeDirectories(deep.c_str()), 1);  // existing folders are fine
  EXPECT_EQ(MMmakeDirectories(""), 0);
  std::string tooLong = d.path + "/" + std::string(260, 'z');
  EXPECT_EQ(MMmakeDirectories(tooLong.c_str()), 0);
  std::string file = d.path + "/file";
  touch(file);
  // The parent is a plain file, so no folder can be made beneath it.
  EXPECT_EQ(MMmakeDirectories((file + "/sub").c_str()), 0);

  EXPECT_EQ(MMisRegularFile(file.c_str()), 1);
  EXPECT_EQ(MMisRegularFile(deep.c_str()), 0);
  EXPECT_EQ(MMisRegularFile("/dev/null"), 0);
  EXPECT_EQ(MMisRegularFile((d.path + "/none").c_str()), 0);
}

TEST(BAfolders, DiskSpace) {
  struct {
    uint64_t freeBytes;
    int32_t cls;
  } classes[] = {
      {0, 255},           {1023 * 1024ull, 255}, {1024 * 1024ull, 3},     {3000 * 1024ull, 3},
      {5119 * 1024ull, 3}, {5120 * 1024ull, 2},  {10239 * 1024ull, 2},    {10240 * 1024ull, 1},
      {20ull << 20, 1},   {5ull << 40, 1},
  };
  // Each limit belongs to the better class: 5119 KB is still 3, 5120 KB is 2. The last case, 5 TB,
  // is 5368709120 KB, more than 32 bits hold, so a narrowed count would show up here.
  for (const auto &c : classes) EXPECT_EQ(MMdiskSpaceClass(c.freeBytes), c.cls) << c.freeBytes;

  uint32_t freeKb = 7, totalKb = 7;
  int32_t cls = MMgetDiskSpace("/tmp", &freeKb, &totalKb);
  EXPECT_NE(cls, 0);
  EXPECT_GT(totalKb, 0u);
  EXPECT_LE(freeKb, totalKb);
  // The outputs still hold the figures for /tmp, so the zeros show that a failure clears them.
  EXPECT_EQ(MMgetDiskSpace("/no/such/folder", &freeKb, &totalKb), 0);
  EXPECT_EQ(freeKb, 0u);
  EXPECT_EQ(totalKb, 0u);
}

TEST(BAfolders, HomeFolder) {
  TempDir d;
  char out[300];
  {
    EnvVar home("HOME", d.path.c_str());
    EXPECT_EQ(MMgetHomeFolder(out, sizeof out, "\\qy\\settings.xml"), 1);
    // Only the leading backslash gives way to a slash; the inner one is left as written.
    EXPECT_EQ(std::string(out), d.path + "/qy\\settings.xml");
    EXPECT_EQ(MMgetHomeFolder(out, 8, "x"), 0);  // the caller's buffer keeps the cut
    EXPECT_EQ(strlen(out), 7u);
  }
  {
    // An unusable $HOME falls through to the password database or the temporary folder.
    EnvVar home("HOME", "/no/such/home");
    EXPECT_EQ(MMgetHomeFolder(out, sizeof out, "f"), 1);
    // Which folder is chosen depends on the machine, so just the joined name and the absence of
    // the bad home are checked.
    EXPECT_NE(std::string(out).rfind("/f"), std::string::npos);
    EXPECT_EQ(std::string(out).find("/no/such/home"), std::string::npos);
  }
}

TEST(BAfolders, FilePathParts) {
  struct {
    const char *path, *name, *folder, *ext;
  } cases[] = {
      {"/data/study/IM0001.dcm", "IM0001.dcm", "/data/study", "dcm"},
      {"C:\\dicom\\IMG.", "IMG.", "C:\\dicom", ""},
      {"/data/study//", "study", "/data", ""},
      {"/file.tar.gz", "file.tar.gz", "/", "gz"},
      {"plain", "plain", "", ""},
      {"a.b/c", "c", "a.b", ""},
      {"", "", "", ""},
  };
  // Trailing separators go before the split, so "/data/study//" yields study in /data. The
  // extension comes without its dot, unlike that of MMfindExtension.
  for (const auto &c : cases) {
    CFilePath p(c.path);
    char buf[64];
    EXPECT_STREQ(p.GetFileName(buf, sizeof buf), c.name) << c.path;
    EXPECT_STREQ(p.GetFolder(buf, sizeof buf), c.folder) << c.path;
    EXPECT_STREQ(p.GetExtension(buf, sizeof buf), c.ext) << c.path;
  }
  CFilePath p("/data/study/IM0001.dcm");
  EXPECT_EQ(*p.last, 'm');
  char *name = p.GetFileName(nullptr, 0);  // allocated for the caller
  EXPECT_STREQ(name, "IM0001.dcm");
  free(name);
  char small[4];
  EXPECT_STREQ(p.GetFileName(small, sizeof small), "IM0");
  EXPECT_EQ(CFilePath().last, nullptr);
}

TEST(BAfolders, FilePathRefusesOverLongPaths) {
  std::string longPath = "/" + std::string(300, 'p');
  // A constructor cannot return a failure, so a refused path shows as empty text and a null last.
  CFilePath p(longPath.c_str());
  EXPECT_STREQ(p.path, "");
  EXPECT_EQ(p.last, nullptr);
  EXPECT_EQ(p.SetPath(std::string(259, 'q').c_str()), 1);
  // The limit is 259 characters, and a refusal also clears the path accepted just before.
  EXPECT_EQ(p.SetPath(std::string(260, 'q').c_str()), 0);
  EXPECT_STREQ(p.path, "");
  EXPECT_EQ(p.SetPathInFolder(std::string(250, 'f').c_str(), "12345678"), 0);
  EXPECT_EQ(p.SetPathInFolder("/tmp", "x.dcm"), 1);
  EXPECT_STREQ(p.path, "/tmp/x.dcm");
  CFilePath q("/tmp", "\\y.dcm");
  EXPECT_STREQ(q.path, "/tmp/y.dcm");
}

TEST(BAfolders, FilePathChecks) {
  TempDir d;
  std::string f = d.sub("f.dcm");
  touch(f);
  CFilePath file(f.c_str()), dir(d.path.c_str()), none(d.sub("none").c_str());
  // A folder exists without being a file. The missing name is not writable although its folder is,
  // so IsWritable does not tell whether a file could be created.
  EXPECT_TRUE(file.IsFile());
  EXPECT_TRUE(file.Exists());
  EXPECT_TRUE(file.IsWritable());
  EXPECT_FALSE(dir.IsFile());
  EXPECT_TRUE(dir.Exists());
  EXPECT_FALSE(none.Exists());
  EXPECT_FALSE(none.IsWritable());
  EXPECT_FALSE(CFilePath().Exists());
}
