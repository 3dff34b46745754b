#include "platform/win/kernel/filewrite.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace kernel {
namespace {

// Room left in a temporary's name for the dot and the suffix.
constexpr size_t kTempNameKeep = NAME_MAX - 48;
constexpr const char kTempSuffix[] = ".part";
// Links followed before giving up, as the kernel does.
constexpr int kMaxLinkHops = 40;
constexpr size_t kCopyChunk = size_t(1) << 16;
constexpr mode_t kStickyShared = S_ISVTX | S_IWOTH;

constexpr const char kPlantedLink[] = "it is a link another user made in a shared folder";
constexpr const char kOthersFile[] = "it is another user's file in a shared folder";
constexpr const char kNotRegular[] = "it is not a regular file";

thread_local std::string t_lastFailure;

std::string folderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastNameOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A sticky folder that others may write, where the kernel protects its
// users from what another user left there.
bool stickyShared(const struct stat &folder) {
  return (folder.st_mode & kStickyShared) == kStickyShared;
}

// The kernel's rule for such folders: a link there is followed, and a file
// there opened to be written, only when the user or the folder's owner
// owns it. Checked at every link of the chain.
bool mayFollow(const std::string &path) {
  std::string at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat link, folder;
    if (lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    const std::string dir = folderOf(at);
    if (stat(dir.c_str(), &folder) == 0 && stickyShared(folder) && link.st_uid != geteuid() &&
        link.st_uid != folder.st_uid)
      return false;
    std::vector<char> to(PATH_MAX);
    const ssize_t n = readlink(at.c_str(), to.data(), to.size() - 1);
    if (n < 0) return true;  // the open reports it
    to[size_t(n)] = '\0';
    at = to[0] == '/' ? std::string(to.data()) : dir + "/" + to.data();
  }
  return true;
}

bool othersFileInSharedFolder(const std::string &path, const struct stat &file) {
  struct stat folder;
  return stat(folderOf(path).c_str(), &folder) == 0 && stickyShared(folder) &&
         file.st_uid != geteuid() && file.st_uid != folder.st_uid;
}

bool writeAllAt(int fd, const char *bytes, size_t size, off_t *at) {
  while (size > 0) {
    const ssize_t n = at ? pwrite(fd, bytes, size, *at) : write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    size -= size_t(n);
    if (at) *at += n;
  }
  return true;
}

// A nameless read-write file in the temporary folder, or -1.
int anonymousFile() {
  const char *dir = getenv("TMPDIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string pattern = folder + "/.write-XXXXXX";
  fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

void closeFd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

bool FileWrite::fail(int err, const char *why) {
  t_lastFailure = why ? why : strerror(err);
  Abort();
  errno = err;
  return false;
}

void FileWrite::Abort() {
  const int keep = errno;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
  closeFd(temp_);
  closeFd(target_);
  errno = keep;
}

bool FileWrite::Open(const char *path, mode_t newMode, Kind kind) {
  Abort();
  inPlace_ = existed_ = createAtCommit_ = false;
  if (!path || !*path) return fail(EINVAL);
  path_ = path;
  newMode_ = newMode;
  struct stat name;
  const bool link = lstat(path, &name) == 0 && S_ISLNK(name.st_mode);
  if (link && !mayFollow(path_)) return fail(EACCES, kPlantedLink);
  // Opened as the kernel resolves it, not truncated, never waiting for a
  // FIFO's reader.
  target_ = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (target_ < 0) {
    if (errno == ENXIO) return fail(EINVAL, kNotRegular);
    if (errno != ENOENT) return fail(errno);
    // A link to nothing is written through where the kernel makes its file.
    inPlace_ = createAtCommit_ = link;
  } else {
    if (fstat(target_, &old_) != 0) return fail(errno);
    if (S_ISCHR(old_.st_mode) && kind == Kind::RegularOrDevice) {
      inPlace_ = true;
      (void)fcntl(target_, F_SETFL, fcntl(target_, F_GETFL) & ~O_NONBLOCK);
    } else if (!S_ISREG(old_.st_mode)) {
      return fail(EINVAL, kNotRegular);
    } else if (!link && othersFileInSharedFolder(path_, old_)) {
      return fail(EACCES, kOthersFile);
    } else {
      existed_ = true;
      inPlace_ = link || old_.st_uid != geteuid() || old_.st_nlink != 1 ||
                 (old_.st_mode & (S_ISUID | S_ISGID)) != 0;
    }
  }
  if (!inPlace_) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(path_);
    const std::string base = lastNameOf(path_).substr(0, kTempNameKeep);
    for (int attempt = 0; attempt < 100 && temp_ < 0; ++attempt) {
      char suffix[48];
      std::snprintf(suffix, sizeof suffix, ".%x.%x%s", unsigned(getpid()), counter++, kTempSuffix);
      tempPath_ = folder + "/." + base + suffix;
      temp_ =
          open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, existed_ ? 0600 : newMode);
      if (temp_ < 0 && errno != EEXIST) break;
    }
    if (temp_ < 0) {
      tempPath_.clear();
      if (!existed_) return fail(errno);
      inPlace_ = true;  // a folder the user may not write: the file still may be
    } else if (existed_) {
      // The new file must be what the old one was, or the old one is kept.
      const bool same = (old_.st_gid == getegid() || fchown(temp_, uid_t(-1), old_.st_gid) == 0) &&
                        fchmod(temp_, old_.st_mode & 07777) == 0;
      if (!same) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
        closeFd(temp_);
        inPlace_ = true;
      }
    }
    if (!inPlace_) closeFd(target_);
  }
  if (inPlace_ && temp_ < 0) {
    temp_ = anonymousFile();
    if (temp_ < 0) return fail(errno);
  }
  return true;
}

bool FileWrite::Write(const void *bytes, size_t size) {
  if (temp_ < 0) return fail(EBADF);
  if (!writeAllAt(temp_, static_cast<const char *>(bytes), size, nullptr)) return fail(errno);
  return true;
}

bool FileWrite::Commit(struct stat *written) {
  if (temp_ < 0) return fail(EBADF);
  return inPlace_ ? commitInPlace(written) : commitRename(written);
}

bool FileWrite::commitRename(struct stat *written) {
  // The writes may have cleared bits the mode took at Open.
  if (existed_ && fchmod(temp_, old_.st_mode & 07777) != 0) return fail(errno);
  struct stat st;
  if (fsync(temp_) != 0 || fstat(temp_, &st) != 0) return fail(errno);
  // A new name must still be free: what appeared there meanwhile is kept.
  int r = renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, path_.c_str(),
                    existed_ ? 0 : RENAME_NOREPLACE);
  if (r != 0 && !existed_ && (errno == EINVAL || errno == ENOSYS))
    r = rename(tempPath_.c_str(), path_.c_str());
  if (r != 0) return fail(errno);
  tempPath_.clear();
  closeFd(temp_);
  // The rename itself reaches the disk with its folder.
  const int dir = open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  if (written) *written = st;
  return true;
}

bool FileWrite::commitInPlace(struct stat *written) {
  struct stat content;
  if (fstat(temp_, &content) != 0) return fail(errno);
  if (createAtCommit_) {
    target_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, newMode_);
    if (target_ < 0) {
      const int err = errno;
      return err == ENXIO ? fail(EINVAL, kNotRegular) : fail(err);
    }
    if (fstat(target_, &old_) != 0) return fail(errno);
    if (!S_ISREG(old_.st_mode)) return fail(EINVAL, kNotRegular);
  }
  const bool regular = S_ISREG(old_.st_mode);
  const off_t size = content.st_size;
  if (regular) {
    // The room first: a refusal here changes nothing. (A file size limit
    // already stopped the content on its way to the temporary.)
    if (size > 0 && fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL)
      return fail(errno);
  }
  std::vector<char> chunk(kCopyChunk);
  off_t from = 0, to = 0;
  while (from < size) {
    const ssize_t n = pread(temp_, chunk.data(), chunk.size(), from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n == 0 ? EIO : errno);
    from += n;
    if (!writeAllAt(target_, chunk.data(), size_t(n), regular ? &to : nullptr)) return fail(errno);
  }
  if (regular && (ftruncate(target_, size) != 0 || fsync(target_) != 0)) return fail(errno);
  struct stat st;
  if (fstat(target_, &st) != 0) return fail(errno);
  closeFd(target_);
  closeFd(temp_);
  if (written) *written = st;
  return true;
}

int WriteWholeFile(const char *path, const void *bytes, size_t size, mode_t newMode,
                   struct stat *written) {
  if (!bytes && size) {
    t_lastFailure = strerror(EINVAL);
    errno = EINVAL;
    return -1;
  }
  FileWrite w;
  return w.Open(path, newMode) && w.Write(bytes, size) && w.Commit(written) ? 0 : -1;
}

const char *LastWriteFailure() { return t_lastFailure.c_str(); }

bool IsTemporaryOf(const char *entry, const std::string &fileName) {
  // ".<name>.<pid>.<count>.part", both numbers in hex, as Open names them.
  const std::string prefix = "." + fileName.substr(0, kTempNameKeep) + ".";
  if (strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
  const char *p = entry + prefix.size();
  for (int number = 0; number < 2; ++number) {
    const char *digits = p;
    while (isxdigit(static_cast<unsigned char>(*p))) ++p;
    if (p == digits || (number == 0 && *p++ != '.')) return false;
  }
  return strcmp(p, kTempSuffix) == 0;
}

}  // namespace kernel
