/*
 * Tests the registry calls on keys and values, and the hive file that keeps them between runs. The
 * helpers setRaw, setDword and get open and close a key for every call, so tests can mix them
 * freely with handles of their own. Calling restart points the root at the same file again; what
 * is read after it has to come from disk, which is how tests tell saved state from state in
 * memory. The later tests work on the file itself: two processes writing it, a writer dying in
 * mid-save, damaged, oversized or write-protected files, and the choice of line ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/win/registry/hive.h"
#include "platform/win/registry/registry.h"
#include "tempdir.h"
#include "support/cpu_seconds.h"

namespace {

// Gives both roots their own hive files and detaches them in TearDown, before the directory member
// is destroyed. Tests that write user.reg directly must call restart afterwards, so that the new
// content is what gets read.
class RegistryTest : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    RegSetHiveFileA(HKEY_CURRENT_USER, dir.file("user.reg").c_str());
    RegSetHiveFileA(HKEY_LOCAL_MACHINE, dir.file("machine.reg").c_str());
  }
  void TearDown() override {
    RegSetHiveFileA(HKEY_CURRENT_USER, nullptr);
    RegSetHiveFileA(HKEY_LOCAL_MACHINE, nullptr);
  }
  // Forget what is in memory, as a new process would.
  void restart() { RegSetHiveFileA(HKEY_CURRENT_USER, dir.file("user.reg").c_str()); }
};

// Creates any missing keys on the path and returns the first error instead of asserting, so tests
// can also expect a refusal. The bytes are stored as given, without an added terminator.
LONG setRaw(const char *path, const char *name, DWORD type, const std::string &data) {
  HKEY k;
  LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
  if (r != ERROR_SUCCESS) return r;
  r = RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE *>(data.data()),
                     static_cast<DWORD>(data.size()));
  RegCloseKey(k);
  return r;
}

LONG setDword(const char *path, const char *name, DWORD v) {
  // Passes the number's four bytes as they lie in memory; dw builds the same bytes for comparison.
  return setRaw(path, name, REG_DWORD, std::string(reinterpret_cast<const char *>(&v), 4));
}

// Type and bytes of a value, or "missing".
std::string get(const char *path, const char *name, DWORD *type = nullptr) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return "missing";
  // Two queries: the first, without a buffer, yields the size, and the second fetches the data. An
  // empty value comes back as "", distinct from "missing". If the key itself can't be opened,
  // *type is left untouched, so check it only after a successful read.
  DWORD size = 0, t = 0;
  std::string out = "missing";
  if (RegQueryValueExA(k, name, nullptr, &t, nullptr, &size) == ERROR_SUCCESS) {
    out.assign(size, '\0');
    if (RegQueryValueExA(k, name, nullptr, &t, reinterpret_cast<BYTE *>(out.data()), &size) !=
        ERROR_SUCCESS)
      out = "missing";
  }
  if (type) *type = t;
  RegCloseKey(k);
  return out;
}

std::string dw(DWORD v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

}  // namespace

TEST_F(RegistryTest, CreateSetAndReadIgnoringCase) {
  HKEY k;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\General", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(k, "MultInst", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4),
            ERROR_SUCCESS);
  // A null name addresses the default value, the same one that an empty name reads back below. The
  // size 5 counts the terminator of "dflt".
  ASSERT_EQ(RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>("dflt"), 5),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // The create call must find the existing key despite the different letter case; a second key
  // beside it would show up as REG_CREATED_NEW_KEY.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\korvent", 0, nullptr, 0, KEY_READ,
                            nullptr, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  RegCloseKey(k);

  DWORD type = 0;
  EXPECT_EQ(get("SOFTWARE\\korvent\\qyvu\\GENERAL", "multinst", &type), dw(1));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(get("Software\\KORVENT\\Qyvu\\General", "", &type),
            std::string("dflt\0", 5));  // default value
  EXPECT_EQ(get("Software\\KORVENT\\Qyvu\\General", nullptr), std::string("dflt\0", 5));
  EXPECT_EQ(get("Software\\KORVENT\\Qyvu\\Nope", "MultInst"), "missing");

  // Names keep the case they were created with.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software", 0, KEY_READ, &k), ERROR_SUCCESS);
  char name[64];
  DWORD len = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "KORVENT");
  // The returned length leaves out the terminator, although the buffer needs room for it.
  EXPECT_EQ(len, 7u);
  RegCloseKey(k);
}

TEST_F(RegistryTest, ValuesSurviveRestartWithTheirTypes) {
  // A NUL, a byte that isn't valid UTF-8, a line break, a quote and a backslash: bytes that a
  // line-based text file can't hold as they are.
  std::string binary("\x00\x01\xFF\n\"\\", 6);
  ASSERT_EQ(setRaw("A\\B", "text", REG_SZ, std::string("h\xC3\xA9llo \"q\" \\\0", 13)),
            ERROR_SUCCESS);
  ASSERT_EQ(setRaw("A\\B", "multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)), ERROR_SUCCESS);
  ASSERT_EQ(setDword("A\\B", "dw", 0xDEADBEEF), ERROR_SUCCESS);
  ASSERT_EQ(setRaw("A\\B", "bin", REG_BINARY, binary), ERROR_SUCCESS);
  // Three bytes without a NUL; reading them back must not add one.
  ASSERT_EQ(setRaw("A\\B", "unterminated", REG_SZ, "abc"), ERROR_SUCCESS);
  ASSERT_EQ(setRaw("A\\B", "lines", REG_SZ, std::string("a\nb\0", 4)), ERROR_SUCCESS);
  ASSERT_EQ(setRaw("A\\B", "we\"ird\\name", REG_EXPAND_SZ, std::string("%HOME%\0", 7)),
            ERROR_SUCCESS);
  ASSERT_EQ(setRaw("A\\Empty", "", REG_BINARY, ""), ERROR_SUCCESS);
  HKEY k;
  // A key without values has no value line to imply it, so the hive has to record the key itself.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A\\NoValues", 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // From here on the values must come from the file. Without this the checks could pass on memory
  // alone.
  restart();
  DWORD t;
  EXPECT_EQ(get("A\\B", "text", &t), std::string("h\xC3\xA9llo \"q\" \\\0", 13));
  EXPECT_EQ(t, REG_SZ);
  EXPECT_EQ(get("A\\B", "multi", &t), std::string("one\0two\0\0", 9));
  EXPECT_EQ(t, REG_MULTI_SZ);
  EXPECT_EQ(get("A\\B", "dw", &t), dw(0xDEADBEEF));
  EXPECT_EQ(t, REG_DWORD);
  EXPECT_EQ(get("A\\B", "bin", &t), binary);
  EXPECT_EQ(t, REG_BINARY);
  EXPECT_EQ(get("A\\B", "unterminated"), "abc");
  EXPECT_EQ(get("A\\B", "lines"), std::string("a\nb\0", 4));
  EXPECT_EQ(get("A\\B", "WE\"IRD\\NAME", &t), std::string("%HOME%\0", 7));
  EXPECT_EQ(t, REG_EXPAND_SZ);
  // Empty data must read as "", which get keeps apart from "missing".
  EXPECT_EQ(get("A\\Empty", "", &t), "");
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\NoValues", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST_F(RegistryTest, QuerySizesEnumerationAndInfo) {
  ASSERT_EQ(setRaw("E\\b", "v", REG_SZ, std::string("x\0", 2)), ERROR_SUCCESS);
  ASSERT_EQ(setRaw("E\\A", "v", REG_SZ, std::string("x\0", 2)), ERROR_SUCCESS);
  ASSERT_EQ(setRaw("E\\c", "v", REG_SZ, std::string("x\0", 2)), ERROR_SUCCESS);
  ASSERT_EQ(setRaw("E", "zeta", REG_BINARY, std::string(10, 'z')), ERROR_SUCCESS);
  ASSERT_EQ(setDword("E", "alpha", 5), ERROR_SUCCESS);
  ASSERT_EQ(setDword("E", "ZETA", 6), ERROR_SUCCESS);  // replaces in place

  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "E", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD subKeys, maxSub, values, maxName, maxData;
  // The maxima describe the present state: zeta shrank from 10 bytes to 4 when it was replaced, so
  // maxData is 4. maxName is 5, from "alpha", without the terminator.
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                             &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSub, 1u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 4u);

  std::string keys;
  char name[16];
  for (DWORD i = 0;; i++) {
    // The call overwrites len with the name's length, so it has to be reset for each index.
    DWORD len = sizeof name;
    LONG r = RegEnumKeyExA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    keys += name;
  }
  EXPECT_EQ(keys, "Abc");  // name order, letter case ignored
  // One byte is too little even for the name "A", which needs a second one for its terminator.
  DWORD tiny = 1;
  EXPECT_EQ(RegEnumKeyExA(k, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  DWORD len = sizeof name, type, size = 0;
  // A null data pointer with a size asks how large the data is, and succeeds.
  ASSERT_EQ(RegEnumValueA(k, 0, name, &len, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, "zeta");  // first set first, with its first spelling
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  BYTE small[2];
  size = sizeof small;
  len = sizeof name;
  // Two bytes can't take the DWORD, so the call fails but still reports the 4 bytes it needs, and
  // the caller can retry with a larger buffer.
  EXPECT_EQ(RegEnumValueA(k, 1, name, &len, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  // Too short for "alpha", so the call fails on the name alone, with no data requested.
  len = 3;
  EXPECT_EQ(RegEnumValueA(k, 1, name, &len, nullptr, &type, nullptr, nullptr), ERROR_MORE_DATA);
  len = sizeof name;
  EXPECT_EQ(RegEnumValueA(k, 2, name, &len, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  size = 3;
  EXPECT_EQ(RegQueryValueExA(k, "alpha", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExA(k, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A buffer without a size can't be filled within bounds, so the call is rejected as a bad
  // parameter.
  EXPECT_EQ(RegQueryValueExA(k, "alpha", nullptr, &type, small, nullptr), ERROR_INVALID_PARAMETER);

  DWORD v = 1;
  // The handle was opened with KEY_READ; access is checked on the handle, not just on the file.
  EXPECT_EQ(RegSetValueExA(k, "x", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4),
            ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  // A closed handle must be recognised as such and refused.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "E\\Nope", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  // The hive is read line by line, so a line break in a key or value name would spoil its
  // structure. Both CR and LF are refused.
  EXPECT_EQ(setRaw("E\\bad\nname", "v", REG_BINARY, "x"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(setRaw("E", "bad\rname", REG_BINARY, "x"), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeleteKeysAndValues) {
  ASSERT_EQ(setDword("D\\L1\\L2", "v", 1), ERROR_SUCCESS);
  ASSERT_EQ(setDword("D\\L1", "v", 1), ERROR_SUCCESS);
  ASSERT_EQ(setDword("D", "keep", 1), ERROR_SUCCESS);
  HKEY deep;
  // Kept open across the deletion below, to see what a handle does once its key is gone.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "D\\L1\\L2", 0, KEY_READ, &deep), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "D\\L1"), ERROR_ACCESS_DENIED);  // has sub-keys
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "D\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "d\\l1"), ERROR_SUCCESS);
  EXPECT_EQ(get("D\\L1", "v"), "missing");
  EXPECT_EQ(get("D", "keep"), dw(1));
  DWORD size = 0;
  // The open handle must notice the deletion and say so, rather than serve the old value or claim
  // that only the value is missing.
  EXPECT_EQ(RegQueryValueExA(deep, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(deep);

  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "D", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(k, "KEEP"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(k, "keep"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  // Works now because the tree deletion above took away the last sub-key; RegDeleteKeyA refuses a
  // key that still has some.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "D"), ERROR_SUCCESS);
  restart();
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "D", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TwoProcessesWritingKeepBothValues) {
  // Set before the fork, so both children start from the same loaded state. A child that saved
  // just its own copy would wipe out what the other had written.
  ASSERT_EQ(setDword("P", "start", 1), ERROR_SUCCESS);
  std::vector<pid_t> kids;
  for (int p = 0; p < 2; p++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < 25; i++) {
        // The names differ by process, p0_0 to p0_24 and p1_0 to p1_24, so all 50 values must be
        // there at the end and none may overwrite another.
        std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
        ok = ok && setDword("P", name.c_str(), static_cast<DWORD>(i)) == ERROR_SUCCESS;
      }
      // _exit skips destructors and exit handlers, so the child can't run the fixture's clean-up
      // on files the parent still uses.
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code means something only after a normal exit, hence the order of the two checks.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // This process never reloaded by hand: it must see the other writers.
  for (int p = 0; p < 2; p++)
    for (int i = 0; i < 25; i++) {
      std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
      EXPECT_EQ(get("P", name.c_str()), dw(static_cast<DWORD>(i))) << name;
    }
  EXPECT_EQ(get("P", "start"), dw(1));
}

TEST_F(RegistryTest, WriterKilledBeforeReplacingLeavesHiveIntact) {
  ASSERT_EQ(setDword("K", "before", 1), ERROR_SUCCESS);
  std::string saved = readBytes(dir.file("user.reg"));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Ends the child inside the save, at the point where the hook runs. If the hook never ran,
    // "lost" would reach the file and the comparison with saved would fail.
    qyreg::g_beforeReplaceHook = [] { _exit(0); };
    setDword("K", "lost", 2);
    _exit(3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(readBytes(dir.file("user.reg")), saved);
  restart();
  EXPECT_EQ(get("K", "before"), dw(1));
  EXPECT_EQ(get("K", "lost"), "missing");
  EXPECT_EQ(setDword("K", "after", 3), ERROR_SUCCESS);  // the stale temporary file is no obstacle
  restart();
  EXPECT_EQ(get("K", "after"), dw(3));
}

TEST_F(RegistryTest, DamagedHiveStaysReadableAndIsNotOverwritten) {
  // One good value followed by one that can't be parsed. The good one must stay readable, but
  // saving is refused with ERROR_BADDB, because a rewrite would drop the line that wasn't
  // understood.
  std::string damaged =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:00000007\n\"y\"=dword:zz\n";
  writeBytes(dir.file("user.reg"), damaged);
  restart();
  EXPECT_EQ(get("A", "x"), dw(7));
  EXPECT_EQ(setDword("A", "z", 1), ERROR_BADDB);
  EXPECT_EQ(readBytes(dir.file("user.reg")), damaged);
}

// A hive of a gigabyte (sparse) is not read at the start: one line names it,
// and it is kept from being overwritten by an empty one.
TEST_F(RegistryTest, HiveBeyondASaneSizeIsRefusedWithOneLine) {
  const std::string path = dir.file("user.reg");
  writeBytes(path, "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:00000007\n");
  // Extends the file with a hole that takes up hardly any disk space. The valid text at the front
  // would give x = 7 if the file were read.
  ASSERT_EQ(truncate(path.c_str(), 1ll << 30), 0);
  restart();
  testing::internal::CaptureStderr();
  // CPU time rather than clock time, so a busy machine doesn't make the limit fail.
  const double start = support::cpuSeconds();
  EXPECT_EQ(get("A", "x"), "missing");
  // A second read, to show that the message isn't repeated; the exact comparison below allows for
  // a single line.
  EXPECT_EQ(get("A", "y"), "missing");
  EXPECT_LT(support::cpuSeconds() - start, 1.0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "RegOpenKeyEx: " + path + " is larger than 64 MB: the settings in it are not read\n");
  // Nothing was loaded, so a save would replace the user's settings with almost nothing; it has to
  // be refused.
  EXPECT_EQ(setDword("A", "z", 1), ERROR_BADDB);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1ll << 30);
  unlink(path.c_str());
}

namespace {

// Bytes alone can't reveal a needless save. Replacing the file with an identical one changes the
// inode, and rewriting it in place changes the time.
struct FileState {
  std::string bytes;
  ino_t ino = 0;
  timespec mtime{};
};

FileState stateOf(const std::string &path) {
  FileState f;
  f.bytes = readBytes(path);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    f.ino = st.st_ino;
    f.mtime = st.st_mtim;
  }
  return f;
}

// Uses EXPECT throughout, so one failure shows all the differences and not just the first.
void expectSameFile(const FileState &a, const FileState &b) {
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_EQ(a.ino, b.ino);
  EXPECT_EQ(a.mtime.tv_sec, b.mtime.tv_sec);
  EXPECT_EQ(a.mtime.tv_nsec, b.mtime.tv_nsec);
}

}  // namespace

// A value set to what it already holds writes nothing: the file keeps its
// bytes and time, and a file that may not be written is no error.
TEST_F(RegistryTest, SettingAValueItAlreadyHoldsLeavesTheFileAlone) {
  ASSERT_EQ(setDword("Software\\S", "CompanyInfo", 105), ERROR_SUCCESS);
  ASSERT_EQ(setRaw("Software\\S", "text", REG_SZ, std::string("abc\0", 4)), ERROR_SUCCESS);
  const std::string path = dir.file("user.reg");
  const FileState before = stateOf(path);
  // With the file read-only, an attempt to save shows up as ERROR_ACCESS_DENIED, which the changes
  // further down rely on.
  ASSERT_EQ(chmod(path.c_str(), 0400), 0);
  // Covers both sources of the old value: the one this process set itself, and the one just parsed
  // from the file.
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "after a restart" : "in the same process");
    if (fresh) restart();
    EXPECT_EQ(setDword("software\\s", "companyinfo", 105), ERROR_SUCCESS);
    EXPECT_EQ(setRaw("Software\\S", "text", REG_SZ, std::string("abc\0", 4)), ERROR_SUCCESS);
    expectSameFile(stateOf(path), before);
  }
  // Another value, or the same bytes of another type, is a change.
  EXPECT_EQ(setDword("Software\\S", "CompanyInfo", 106), ERROR_ACCESS_DENIED);
  // The same four bytes under another type: the comparison has to include the type as well as the
  // data.
  EXPECT_EQ(setRaw("Software\\S", "CompanyInfo", REG_BINARY, dw(105)), ERROR_ACCESS_DENIED);
  expectSameFile(stateOf(path), before);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // This also checks that the refused set above left nothing in memory. Had 106 stayed there, this
  // call would count as no change, and the read after the restart would still find 105.
  EXPECT_EQ(setDword("Software\\S", "CompanyInfo", 106), ERROR_SUCCESS);
  restart();
  EXPECT_EQ(get("Software\\S", "CompanyInfo"), dw(106));
  EXPECT_EQ(get("Software\\S", "text"), std::string("abc\0", 4));
}

// A save writes the file with the line ends it had: a hive or an earlier
// version's .reg file edited with CR LF keeps them, one with LF keeps those.
TEST_F(RegistryTest, ASaveKeepsTheFilesLineEnds) {
  const std::string binary(40, '\x5A');  // long enough to continue on further lines
  // Covers both formats a hive file may start out in, the numbered REGHIVE2 layout and REGEDIT4,
  // which must be loaded and then saved with the same kind of line end.
  const struct {
    const char *what;
    std::string text;
    bool crlf;
  } rows[] = {
      {"hive, CR LF", "REGHIVE2\r\n\r\n[0:HKEY_CURRENT_USER]\r\n[1:A]\r\n\"x\"=dword:00000007\r\n",
       true},
      {"hive, LF", "REGHIVE2\n\n[0:HKEY_CURRENT_USER]\n[1:A]\n\"x\"=dword:00000007\n", false},
      {".reg, CR LF", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:00000007\r\n", true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = dir.file("user.reg");
    writeBytes(path, row.text);
    restart();
    ASSERT_EQ(get("A", "x"), dw(7));
    // Adding a value forces a save; setting x to 7 again would leave the file alone.
    ASSERT_EQ(setRaw("A", "bin", REG_BINARY, binary), ERROR_SUCCESS);
    const std::string saved = readBytes(path);
    size_t ends = 0, crlf = 0;
    for (size_t i = 0; i < saved.size(); i++)
      if (saved[i] == '\n') {
        ends++;
        // Counts the LFs that have a CR in front of them. The index check keeps the first byte
        // from looking at position -1.
        crlf += i > 0 && saved[i - 1] == '\r';
      }
    // The hive samples begin with five line ends, and the new value must add at least one.
    EXPECT_GE(ends, 6u) << saved;
    // All or none: a file with mixed line ends fails in either case.
    EXPECT_EQ(crlf, row.crlf ? ends : 0u) << saved;
    // The saved file must also load again, with the continued binary value joined back to its 40
    // bytes.
    restart();
    EXPECT_EQ(get("A", "x"), dw(7));
    EXPECT_EQ(get("A", "bin"), binary);
  }
}
