/*
 * Drives the kernel file, memory-status and module calls against the real system, checking both
 * their results and, for many refusals, the GetLastError code. The file tests work inside a
 * TempDir made for that test and removed with it, and they fill and read files with put and get,
 * which use plain stdio instead of the calls under test. Steps within a test build on each other:
 * a file moved or an error raised by one call is what the next line looks at.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/kernel/files.h"
#include "platform/win/kernel/memstatus.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/regularfile.h"

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a string literal.
    char buf[] = "/tmp/qy_kfiles_XXXXXX";
    path = mkdtemp(buf);
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path + "'";
    // A failed removal is ignored and leaves the test result as it was.
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string operator/(const char *name) const { return path + "/" + name; }
};

// ASSERT_NE needs a function returning void. On failure it leaves only put, and the calling test
// runs on.
void put(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// The "<missing>" result lets a test tell an absent file from an empty one, which gives "".
std::string get(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  // An int keeps EOF distinct from a 0xFF byte in the data.
  int c;
  while ((c = fgetc(f)) != EOF) out += static_cast<char>(c);
  fclose(f);
  return out;
}

}  // namespace

TEST(KernelFiles, CopyMoveDelete) {
  TempDir d;
  std::string a = d / "a", b = d / "b", c = d / "c";
  // One odd byte far inside a large file: a copy that stops early or shifts the data cannot
  // compare equal.
  std::string big(200000, 'x');
  big[123456] = 'y';
  put(a, big);
  EXPECT_TRUE(CopyFile(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(get(b), big);
  EXPECT_FALSE(CopyFile(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  // The short content makes sure that the next comparison sees a real replacement, not the result
  // of the first copy.
  put(b, "old");
  EXPECT_TRUE(CopyFile(a.c_str(), b.c_str(), FALSE));
  EXPECT_EQ(get(b), big);
  // Onto itself: refused, and the source keeps its bytes.
  EXPECT_FALSE(CopyFile(a.c_str(), a.c_str(), FALSE));
  EXPECT_EQ(get(a), big);
  EXPECT_FALSE(CopyFile((d / "none").c_str(), c.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // MoveFile never replaces; MoveFileEx does when asked.
  put(c, "c");
  EXPECT_FALSE(MoveFile(a.c_str(), c.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileEx(a.c_str(), c.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(get(c), big);
  EXPECT_EQ(get(a), "<missing>");
  // Moves the content back to a, which the delete below needs, and shows that a move to a free
  // name works.
  EXPECT_TRUE(MoveFile(c.c_str(), a.c_str()));

  EXPECT_TRUE(DeleteFile(a.c_str()));
  EXPECT_FALSE(DeleteFile(a.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  std::string sub = d / "sub";
  EXPECT_TRUE(CreateDirectory(sub.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectory(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // DeleteFile refuses a folder and leaves it in place, so RemoveDirectory still finds it.
  EXPECT_FALSE(DeleteFile(sub.c_str()));
  EXPECT_TRUE(RemoveDirectory(sub.c_str()));
}

TEST(KernelFiles, AttributesAndDiskSpace) {
  TempDir d;
  std::string f = d / "f";
  put(f, "x");
  EXPECT_EQ(GetFileAttributes(f.c_str()), FILE_ATTRIBUTE_NORMAL);
  // Masked, since a folder may carry further attribute bits; the plain file above must match
  // exactly.
  EXPECT_EQ(GetFileAttributes(d.path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributes(f.c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes(f.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributes("/dev/null") & FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM);
  EXPECT_EQ(GetFileAttributes((d / "none").c_str()), INVALID_FILE_ATTRIBUTES);

  ULARGE_INTEGER avail, total, freeBytes;
  ASSERT_TRUE(GetDiskFreeSpaceEx(d.path.c_str(), &avail, &total, &freeBytes));
  EXPECT_GT(total.QuadPart, 0u);
  // The caller's share can be smaller than the free space, as file systems may hold back blocks or
  // apply quotas.
  EXPECT_LE(avail.QuadPart, freeBytes.QuadPart);
  EXPECT_LE(freeBytes.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceEx((d / "none").c_str(), &avail, &total, &freeBytes));
}

TEST(KernelFiles, TempPathAndNames) {
  char buf[MAX_PATH];
  DWORD n = GetTempPath(sizeof buf, buf);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(n, strlen(buf));
  EXPECT_EQ(buf[n - 1], '/');
  // On success the length excludes the terminator, but the size needed includes it, hence n + 1.
  EXPECT_EQ(GetTempPath(2, buf), n + 1);  // too small: the size needed

  TempDir d;
  char name[MAX_PATH];
  UINT u = GetTempFileName(d.path.c_str(), "qyview", 0, name);
  ASSERT_NE(u, 0u);
  EXPECT_EQ(access(name, F_OK), 0);  // created
  // Only the first three letters of the prefix are used: "qyview" gives a name starting with
  // "qyv".
  EXPECT_EQ(strncmp(name + d.path.size(), "/qyv", 4), 0);
  UINT u2 = GetTempFileName(d.path.c_str(), "qyv", 0, name);
  // Both prefixes come down to "qyv" and the first file still exists, so the second call has to
  // pick another number.
  EXPECT_NE(u2, u);
  // The number is written in hex, 0x1F as "1F", and the slash already ending the folder is not
  // doubled. The folder need not exist.
  EXPECT_EQ(GetTempFileName("/x/", "ab", 0x1F, name), 0x1Fu);
  EXPECT_STREQ(name, "/x/ab1F.tmp");
  EXPECT_EQ(access(name, F_OK), -1);  // with a given number only the name is formed
  // A name longer than MAX_PATH is an error, not a cut.
  std::string longDir(300, 'd');
  EXPECT_EQ(GetTempFileName(longDir.c_str(), "ab", 1, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
}

// A regular file opens with the status of its descriptor given back; a
// folder is refused, the status untouched.
TEST(KernelFiles, RegularFileOpensWithItsStatus) {
  TempDir dir;
  put(dir / "a.bin", "12345");
  struct stat opened {};
  kernel::RegularFileStatus status;
  const int fd = kernel::OpenRegularFile((dir / "a.bin").c_str(), &status, &opened);
  ASSERT_GE(fd, 0);
  struct stat now;
  ASSERT_EQ(fstat(fd, &now), 0);
  close(fd);
  EXPECT_EQ(status, kernel::RegularFileStatus::Ok);
  // Equal inode numbers show that the status handed back belongs to the very file the descriptor
  // refers to.
  EXPECT_EQ(opened.st_ino, now.st_ino);
  EXPECT_EQ(opened.st_size, 5);
  struct stat untouched {};
  EXPECT_LT(kernel::OpenRegularFile(dir.path.c_str(), &status, &untouched), 0);
  EXPECT_EQ(status, kernel::RegularFileStatus::NotRegular);
  EXPECT_EQ(untouched.st_ino, 0u);
}

TEST(KernelMemory, MeminfoParsing) {
  MEMORYSTATUSEX ms{};
  ASSERT_TRUE(KernelParseMeminfo("MemTotal:        1000 kB\nMemFree:  100 kB\nMemAvailable:     250 kB\n"
                                 "Buffers: 10 kB\nCached: 20 kB\nSwapTotal: 64 kB\nSwapFree: 32 kB\n",
                                 &ms));
  // Sizes in kB become bytes: 1000 * 1024 = 1024000 and 250 * 1024 = 256000. The load is the share
  // not available, (1000 - 250) * 100 / 1000 = 75. The page file total is physical memory plus
  // swap.
  EXPECT_EQ(ms.ullTotalPhys, 1024000u);
  EXPECT_EQ(ms.ullAvailPhys, 256000u);
  EXPECT_EQ(ms.dwMemoryLoad, 75u);
  EXPECT_EQ(ms.ullTotalPageFile, (1000u + 64u) * 1024u);
  // Without MemAvailable: free + buffers + cache.
  ASSERT_TRUE(KernelParseMeminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 10 kB\nCached: 20 kB\n", &ms));
  // 100 + 10 + 20 = 130 kB. The structure is reused, so this also shows that the earlier 256000
  // was overwritten.
  EXPECT_EQ(ms.ullAvailPhys, 130u * 1024u);
  // MemTotal is required; without it the parse fails.
  EXPECT_FALSE(KernelParseMeminfo("MemFree: 1 kB\n", &ms));
}

TEST(KernelMemory, StatusFromTheKernel) {
  MEMORYSTATUSEX ms{};
  EXPECT_FALSE(GlobalMemoryStatusEx(&ms));  // length not set
  ms.dwLength = sizeof ms;
  // Two 32-bit fields and seven 64-bit ones: 8 + 56 = 64 bytes.
  EXPECT_EQ(sizeof ms, 64u);
  ASSERT_TRUE(GlobalMemoryStatusEx(&ms));
  EXPECT_GT(ms.ullTotalPhys, 0u);
  EXPECT_LE(ms.ullAvailPhys, ms.ullTotalPhys);
  EXPECT_LE(ms.dwMemoryLoad, 100u);
  MEMORYSTATUS old{};
  GlobalMemoryStatus(&old);
  EXPECT_EQ(old.dwLength, sizeof old);
  EXPECT_LE(old.dwTotalPhys, 0xFFFFFFFFu);
  EXPECT_LE(old.dwAvailPhys, old.dwTotalPhys);
}

TEST(KernelModule, Kernel32IsBuiltIn) {
  HMODULE k = LoadLibrary("kernel32.dll");
  ASSERT_NE(k, nullptr);
  // Folder, letter case and a left-out extension make no difference: the same handle comes back.
  // This is the second load, matched by the second FreeLibrary below.
  EXPECT_EQ(LoadLibrary("C:\\WINNT\\System32\\KERNEL32"), k);
  auto fn = reinterpret_cast<BOOL (*)(LPMEMORYSTATUSEX)>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(k, "GlobalMemoryStatusEx")));
  ASSERT_NE(fn, nullptr);
  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof ms;
  EXPECT_TRUE(fn(&ms));
  EXPECT_EQ(GetProcAddress(k, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetModuleHandle("kernel32.dll"), k);
  EXPECT_TRUE(FreeLibrary(k));
  EXPECT_TRUE(FreeLibrary(k));

  EXPECT_EQ(LoadLibrary("nosuchlib.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(KernelModule, RegisteredAndSharedObjects) {
  // The table is static, so it outlives the test, as does the registration, which is not taken
  // back here.
  static const KERNEL_EXPORT exports[] = {{"Answer", KERNEL_PROC(GetLastError)}};
  ASSERT_TRUE(KernelRegisterModule("TestRes.DLL", exports, 1));
  HMODULE m = LoadLibrary("testres.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetProcAddress(m, "Answer"), exports[0].proc);
  FreeLibrary(m);

  HMODULE libm = LoadLibrary("libm.so.6");
  ASSERT_NE(libm, nullptr);
  auto cosFn = reinterpret_cast<double (*)(double)>(reinterpret_cast<void (*)(void)>(GetProcAddress(libm, "cos")));
  ASSERT_NE(cosFn, nullptr);
  EXPECT_EQ(cosFn(0.0), 1.0);
  char path[MAX_PATH];
  EXPECT_GT(GetModuleFileName(libm, path, sizeof path), 0u);
  EXPECT_NE(strstr(path, "libm"), nullptr);
  EXPECT_TRUE(FreeLibrary(libm));
  // One load allows one release, so the second call finds a handle that is no longer valid.
  EXPECT_FALSE(FreeLibrary(libm));  // gone
}

TEST(KernelModule, ProgramFileName) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(n, strlen(path));
  EXPECT_NE(strstr(path, "test_platform"), nullptr);
  // A caller's buffer that is too small gets the cut, terminated text.
  char small[5];
  // Five bytes hold four characters and the terminator. A cut is reported by returning the full
  // buffer size, 5, not the text length, 4.
  EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(strlen(small), 4u);
  KernelSetModuleFileName("/opt/viewer/bin/viewer");
  EXPECT_EQ(GetModuleFileName(nullptr, path, sizeof path), 22u);
  EXPECT_STREQ(path, "/opt/viewer/bin/viewer");
  KernelSetModuleFileName(nullptr);
}
