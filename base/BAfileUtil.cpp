#include "base/BAfileUtil.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/files.h"

extern char **environ;

extern "C" int32_t BAcopyFileNoReplace(const char *source, const char *target) {
  return CopyFileA(source, target, TRUE) ? 0 : -1;
}

extern "C" int32_t BAdeleteFile(const char *path) { return DeleteFileA(path) ? 0 : 1; }

namespace {

// True when the folder's last character is a lone '\' (not the trail byte of
// a double-byte character).
bool endsWithBackslash(const char *folder, size_t len) {
  bool last = false;
  for (size_t i = 0; i < len;) {
    int n = IsDBCSLeadByte((BYTE)folder[i]) && i + 1 < len ? 2 : 1;
    last = n == 1 && folder[i] == '\\';
    i += (size_t)n;
  }
  return last;
}

}  // namespace

extern "C" char *BAtempFileName(const char *folder, const char *prefix) {
  if (!folder) return nullptr;
  // Either separator may end the folder; the name is joined with '/'.
  // The separator is added here so that a double-byte character ending in a
  // 0x5C byte is never taken for one.
  char dir[MAX_PATH];
  size_t len = strlen(folder);
  if (len + 1 >= sizeof dir) return nullptr;
  memcpy(dir, folder, len + 1);
  if (len > 0 && endsWithBackslash(dir, len))
    dir[len - 1] = '/';
  else if (len > 0 && dir[len - 1] != '/')
    memcpy(dir + len, "/", 2);
  char name[MAX_PATH];
  if (GetTempFileNameA(dir, prefix, 0, name) == 0) return nullptr;
  return strdup(name);
}

namespace {

// Room left in a temporary's name for the dot and the suffix.
constexpr size_t kTempNameKeep = NAME_MAX - 48;
// Links followed before giving up, as the kernel does.
constexpr int kMaxLinkHops = 40;

// Writes every byte; false with errno set (ENOSPC for a write that takes none).
bool writeAll(int fd, const uint8_t *bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

// The file a path names once its symbolic links are followed: a dangling
// link names the file it would create.
std::string followLinks(const char *path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (char *real = realpath(path, nullptr)) {
    std::string out = real;
    std::free(real);
    return out;
  }
  std::string target = path;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    char link[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    if (n < 0) break;
    link[n] = '\0';
    const size_t slash = target.rfind('/');
    target = link[0] == '/' || slash == std::string::npos ? std::string(link)
                                                          : target.substr(0, slash + 1) + link;
  }
  return target;
}

// A device or pipe chosen as the name takes the bytes itself.
int32_t writeInPlace(const char *path, const uint8_t *bytes, size_t size) {
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return -1;
  bool ok = writeAll(fd, bytes, size);
  const int why = errno;
  if (::close(fd) != 0 && ok) return -1;
  errno = why;
  return ok ? 0 : -1;
}

}  // namespace

extern "C" int32_t BAreplaceFile(const char *path, const void *data, size_t size) {
  if (!path || !*path || (!data && size)) {
    errno = EINVAL;
    return -1;
  }
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  const std::string target = followLinks(path);
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return writeInPlace(target.c_str(), bytes, size);
  // As opening it for writing would: a file the user may not write stays.
  if (exists && access(target.c_str(), W_OK) != 0) return -1;

  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = target.substr(folder.size()).substr(0, kTempNameKeep);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%x.%x.part", unsigned(getpid()), counter++);
    temp = folder + "." + name + suffix;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  bool ok = true;
  if (exists) {
    // The replaced file keeps its owner where we may, and its mode.
    if (old.st_uid != geteuid() || old.st_gid != getegid())
      (void)!fchown(fd, old.st_uid, old.st_gid);
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && writeAll(fd, bytes, size) && fsync(fd) == 0;
  int why = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = why;
    return -1;
  }
  // The rename itself reaches the disk with its folder.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    ::close(dir);
  }
  return 0;
}

extern "C" int32_t BArunAndWait(const char *const *argv) {
  if (!argv || !argv[0] || !argv[0][0]) return -1;
  pid_t pid;
  // posix_spawnp takes char *const[] for historical reasons; it does not
  // write to the strings.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0)
    return -1;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) break;
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
