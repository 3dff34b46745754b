// The registry under hostile sizes and files: deep and wide keys, FIFOs
// and devices, read-only and abandoned hive files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/win/registry/hive.h"
#include "platform/win/registry/registry.h"
#include "support/child_process.h"
#include "tempdir.h"

using testsupport::ChildResult;
using testsupport::runInChild;

namespace {

class HiveLimits : public ::testing::Test {
 protected:
  TempDir dir;
  std::string hive() const { return dir.file("user.reg"); }
  void SetUp() override { RegSetHiveFileA(HKEY_CURRENT_USER, hive().c_str()); }
  void TearDown() override { RegSetHiveFileA(HKEY_CURRENT_USER, nullptr); }
  // Forget what is in memory, as a new process would.
  void restart() { RegSetHiveFileA(HKEY_CURRENT_USER, hive().c_str()); }
};

LONG setDword(const std::string &path, const char *name, DWORD v) {
  HKEY k;
  LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                           nullptr);
  if (r != ERROR_SUCCESS) return r;
  r = RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4);
  RegCloseKey(k);
  return r;
}

bool hasDword(const std::string &path, const char *name, DWORD expected) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
    return false;
  DWORD v = 0, size = 4, type = 0;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE *>(&v), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS && type == REG_DWORD && v == expected;
}

// A backslash-joined path of `levels` copies of `name`.
std::string deepPath(size_t levels, const std::string &name) {
  std::string path;
  for (size_t i = 0; i < levels; i++) path += (i ? "\\" : "") + name;
  return path;
}

std::string regFile(const std::string &body) { return "REGEDIT4\n\n" + body; }

std::vector<std::string> tempFilesIn(const std::string &folder) {
  std::vector<std::string> found;
  for (const auto &e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string()[0] == '.')  // temporaries are dot-names
      found.push_back(e.path().filename().string());
  return found;
}

// Whether someone waits for a lock of the file at path: a "->" line of
// /proc/locks naming its inode.
bool lockWaitedFor(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
      return true;
  return false;
}

}  // namespace

TEST_F(HiveLimits, KeysDeeperThanTheLimitAreRefused) {
  const std::string limit = deepPath(qyreg::kMaxKeyDepth, "k");
  ASSERT_EQ(setDword(limit, "v", 1), ERROR_SUCCESS);
  EXPECT_EQ(setDword(limit + "\\k", "v", 1), ERROR_INVALID_PARAMETER);
  HKEY k, below;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, limit.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyExA(k, "one", 0, nullptr, 0, KEY_WRITE, nullptr, &below, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExA(k, "one", 0, KEY_READ, &below), ERROR_INVALID_PARAMETER);
  RegCloseKey(k);

  // In .reg files too, however deep: refused with a status, never a crash.
  std::string file = dir.file("deep.reg");
  for (size_t levels : {qyreg::kMaxKeyDepth + 1, size_t{20000}}) {
    writeBytes(file,
               regFile("[HKEY_CURRENT_USER\\" + deepPath(levels, "d") + "]\n\"v\"=dword:1\n"));
    EXPECT_EQ(RegImportFileA(HKEY_CURRENT_USER, nullptr, file.c_str(), 0), ERROR_INVALID_DATA)
        << levels;
  }
  restart();
  EXPECT_TRUE(hasDword(limit, "v", 1));
  // Export spells every key's full path, as .reg files do, and reads back.
  ASSERT_EQ(RegExportFileA(HKEY_CURRENT_USER, "k", file.c_str()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "k"), ERROR_SUCCESS);
  ASSERT_EQ(RegImportFileA(HKEY_CURRENT_USER, "k", file.c_str(), 0), ERROR_SUCCESS);
  EXPECT_TRUE(hasDword(limit, "v", 1));
}

TEST_F(HiveLimits, DeepKeysDoNotRepeatTheirPathInTheHive) {
  // Long names at every level: a hive that spelled each key's full path
  // would grow with the square of the depth.
  const std::string name(100, 'n');
  const std::string path = deepPath(qyreg::kMaxKeyDepth, name);
  std::string file = dir.file("deep.reg");
  writeBytes(file, regFile("[HKEY_CURRENT_USER\\" + path + "]\n\"v\"=dword:7\n"));
  ASSERT_EQ(RegImportFileA(HKEY_CURRENT_USER, nullptr, file.c_str(), 0), ERROR_SUCCESS);
  size_t regSize = readBytes(file).size();
  EXPECT_LT(readBytes(hive()).size(), 2 * regSize);
  restart();
  EXPECT_TRUE(hasDword(path, "v", 7));
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, name.c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(hasDword(path, "v", 7));
}

TEST_F(HiveLimits, WideKeysImportAndReadInLinearTime) {
  // Quadratic look-ups take minutes at this size; linear ones a second.
  constexpr int kValues = 50000, kKeys = 20000;
  std::string body = "[HKEY_CURRENT_USER\\Wide]\n";
  for (int i = 0; i < kValues; i++)
    body += "\"value" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
  for (int i = kKeys; i-- > 0;)  // the worst order for a sorted list
    body += "[HKEY_CURRENT_USER\\Wide\\key" + std::to_string(100000 + i) + "]\n";
  std::string file = dir.file("wide.reg");
  writeBytes(file, regFile(body));
  ChildResult r = runInChild(60, [&] {
    if (RegImportFileA(HKEY_CURRENT_USER, nullptr, file.c_str(), 0) != ERROR_SUCCESS) return false;
    restart();
    HKEY k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Wide", 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    DWORD subKeys = 0, values = 0;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    bool ok = subKeys == kKeys && values == kValues;
    char name[32];
    for (DWORD i = 0; ok && i < static_cast<DWORD>(kKeys); i++) {
      DWORD len = sizeof name;
      ok = RegEnumKeyExA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           name == "key" + std::to_string(100000 + i);
    }
    for (DWORD i = 0; ok && i < static_cast<DWORD>(kValues); i++) {
      DWORD len = sizeof name;
      ok = RegEnumValueA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           name == "value" + std::to_string(i);
    }
    RegCloseKey(k);
    return ok && hasDword("Wide", "VALUE49999", 9);
  });
  EXPECT_EQ(r, ChildResult::Passed);
}

TEST_F(HiveLimits, OnlyRegularFilesAreRead) {
  std::string fifo = dir.file("pipe.reg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ChildResult r = runInChild(20, [&] {
    bool ok = RegImportFileA(HKEY_CURRENT_USER, nullptr, fifo.c_str(), 0) == ERROR_CANTREAD &&
              RegImportFileA(HKEY_CURRENT_USER, nullptr, "/dev/zero", 0) == ERROR_CANTREAD &&
              RegImportFileA(HKEY_CURRENT_USER, nullptr, dir.path.c_str(), 0) == ERROR_CANTREAD;
    // A hive that is no regular file is neither read nor replaced.
    RegSetHiveFileA(HKEY_CURRENT_USER, fifo.c_str());
    HKEY k;
    ok = ok && RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &k) == ERROR_FILE_NOT_FOUND &&
         setDword("A", "v", 1) == ERROR_BADDB;
    return ok;
  });
  EXPECT_EQ(r, ChildResult::Passed);
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(HiveLimits, AbandonedTemporaryFilesAreRemovedByTheNextWriter) {
  ASSERT_EQ(setDword("K", "before", 1), ERROR_SUCCESS);
  for (int i = 0; i < 2; i++) {
    ChildResult r = runInChild(20, [] {
      qyreg::g_beforeReplaceHook = [] { _exit(0); };
      setDword("K", "lost", 2);
      return false;
    });
    ASSERT_EQ(r, ChildResult::Passed);  // the hook ended the writer
  }
  // The second writer already took the first one's file away.
  ASSERT_EQ(tempFilesIn(dir.path).size(), 1u);
  // An export beside the hive is not the hive's.
  writeBytes(dir.file(".user.reg.export.1.part"), "keep");
  ASSERT_EQ(setDword("K", "after", 3), ERROR_SUCCESS);
  EXPECT_EQ(tempFilesIn(dir.path), std::vector<std::string>{".user.reg.export.1.part"});
  restart();
  EXPECT_TRUE(hasDword("K", "after", 3));
  EXPECT_FALSE(hasDword("K", "lost", 2));
}

TEST_F(HiveLimits, ReadOnlyHiveStaysReadOnly) {
  ASSERT_EQ(setDword("R", "v", 1), ERROR_SUCCESS);
  ASSERT_EQ(chmod(hive().c_str(), 0640), 0);
  ASSERT_EQ(setDword("R", "w", 2), ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat(hive().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // a replaced hive keeps its permissions

  ASSERT_EQ(chmod(hive().c_str(), 0444), 0);
  std::string saved = readBytes(hive());
  EXPECT_EQ(setDword("R", "v", 5), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "R"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readBytes(hive()), saved);
  ASSERT_EQ(stat(hive().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  restart();
  EXPECT_TRUE(hasDword("R", "v", 1));
  EXPECT_TRUE(tempFilesIn(dir.path).empty());
}

TEST_F(HiveLimits, FailedWriteLeavesHiveAndMemoryAsBefore) {
  ASSERT_EQ(setDword("F", "v", 1), ERROR_SUCCESS);
  std::string saved = readBytes(hive());
  // A full disk: the file-size limit stops the hive's temporary file.
  ChildResult r = runInChild(20, [] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    HKEY k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "F", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return false;
    std::string big(100000, 'b');
    LONG w = RegSetValueExA(k, "big", 0, REG_BINARY, reinterpret_cast<const BYTE *>(big.data()),
                            static_cast<DWORD>(big.size()));
    DWORD size = 0;
    LONG q = RegQueryValueExA(k, "big", nullptr, nullptr, nullptr, &size);
    RegCloseKey(k);
    return w == ERROR_DISK_FULL && q == ERROR_FILE_NOT_FOUND && hasDword("F", "v", 1);
  });
  EXPECT_EQ(r, ChildResult::Passed);
  EXPECT_EQ(readBytes(hive()), saved);
  EXPECT_TRUE(tempFilesIn(dir.path).empty());
}

TEST_F(HiveLimits, AHiveWrittenInPlaceIsReadOnlyWhole) {
  // A hive that is a link is saved in place, so a reader must not see a
  // save of another instance half done: it waits for the hive's lock.
  const std::string real = dir.file("kept.reg");
  writeBytes(real, "");
  ASSERT_EQ(symlink(real.c_str(), hive().c_str()), 0);
  ASSERT_EQ(setDword("P", "v", 2), ERROR_SUCCESS);
  const std::string saved = readBytes(real);
  const size_t value = saved.find("\"v\"");
  ASSERT_NE(value, std::string::npos) << saved;
  ASSERT_EQ(setDword("P", "v", 1), ERROR_SUCCESS);

  const int lock = open((hive() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  writeBytes(real, saved.substr(0, value));  // the other save, up to the value
  std::atomic<bool> done{false};
  bool read = false;
  std::thread reader([&] {
    read = hasDword("P", "v", 2);
    done = true;
  });
  while (!done && !lockWaitedFor(hive() + ".lock")) std::this_thread::yield();
  writeBytes(real, saved);
  flock(lock, LOCK_UN);
  close(lock);
  reader.join();
  EXPECT_TRUE(read);
  EXPECT_TRUE(std::filesystem::is_symlink(hive()));
}
