#include "platform/win/kernel/filewrite.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace kernel {
namespace {

// Room left in a temporary's name for the dot and the suffix.
constexpr size_t kTempNameKeep = NAME_MAX - 48;
constexpr const char kTempSuffix[] = ".part";
constexpr const char kTempFolder[] = "/tmp";
// Links followed before giving up, as the kernel does.
constexpr int kMaxLinkHops = 40;
constexpr size_t kCopyChunk = size_t(1) << 16;
constexpr mode_t kStickyShared = S_ISVTX | S_IWOTH;

constexpr const char kPlantedLink[] = "it is a link another user made in a shared folder";
constexpr const char kOthersFile[] = "it is another user's file in a shared folder";
constexpr const char kNotRegular[] = "it is not a regular file";
constexpr const char kWouldWait[] = "it is a device that would wait for a reader";
constexpr const char kBecameLink[] = "it became a link while it was being opened";
constexpr const char kSecurityAttributes[] = "security.";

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
// owns it. Checked at every link the name passes through, its folders'
// links too, as the kernel resolves them. lastIsLink tells whether the
// name itself was a link when looked at, so that the open may refuse one
// put there after this check.
bool mayFollow(const std::string &path, bool *lastIsLink) {
  *lastIsLink = false;
  bool lastSeen = false;
  std::string rest = path;                     // still to resolve
  std::string at = path[0] == '/' ? "" : ".";  // resolved, no link in it; "" the root
  for (int hops = 0; !rest.empty();) {
    const size_t start = rest.find_first_not_of('/');
    if (start == std::string::npos) break;
    const size_t end = rest.find('/', start);
    const std::string name = rest.substr(start, end - start);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
    const std::string next = at + "/" + name;
    struct stat link, folder;
    const bool isLink = name != "." && lstat(next.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    // The first name taken with nothing after it is the named one.
    if (rest.empty() && !lastSeen) {
      *lastIsLink = isLink;
      lastSeen = true;
    }
    if (!isLink) {
      at = next;  // a missing name: the open reports it
      continue;
    }
    if (++hops > kMaxLinkHops) return true;  // the open reports the loop
    const std::string dir = at.empty() ? "/" : at;
    if (stat(dir.c_str(), &folder) == 0 && stickyShared(folder) && link.st_uid != geteuid() &&
        link.st_uid != folder.st_uid)
      return false;
    std::vector<char> to(PATH_MAX);
    const ssize_t n = readlink(next.c_str(), to.data(), to.size() - 1);
    if (n <= 0) return true;  // the open reports it
    to[size_t(n)] = '\0';
    if (to[0] == '/') at.clear();
    rest = std::string(to.data()) + "/" + rest;
  }
  return true;
}

// Extended attributes (an access list, a user's tags) belong to the file,
// not its name, so a file that has any is written in place. The security
// labels every file may carry are left to the new file's defaults.
bool hasOwnAttributes(int fd) {
  const ssize_t size = flistxattr(fd, nullptr, 0);
  if (size <= 0) return false;
  std::vector<char> names(size_t(size) + 1, '\0');
  const ssize_t n = flistxattr(fd, names.data(), names.size() - 1);
  if (n < 0) return true;  // they changed meanwhile: keep them
  for (const char *p = names.data(); p < names.data() + n; p += strlen(p) + 1)
    if (strncmp(p, kSecurityAttributes, strlen(kSecurityAttributes)) != 0) return true;
  return false;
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

// A nameless read-write file in folder, or -1.
int anonymousFileIn(const std::string &folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string pattern = folder + "/.write-XXXXXX";
  fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

// A nameless read-write file in the temporary folder, or in /tmp where that
// is gone or closed to the user (it has nothing to do with the file
// written), or -1.
int anonymousFile() {
  const char *dir = getenv("TMPDIR");
  if (dir && *dir) {
    const int fd = anonymousFileIn(dir);
    if (fd >= 0) return fd;
  }
  return anonymousFileIn(kTempFolder);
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
  bool link = false;
  if (!mayFollow(path_, &link)) return fail(EACCES, kPlantedLink);
  // Opened as the kernel resolves it, not truncated, never waiting for a
  // FIFO's reader; a link that another user put in place since the check
  // is not followed.
  target_ = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
  if (target_ < 0) {
    if (errno == ENXIO) return fail(EINVAL, kNotRegular);
    if (errno == ELOOP && !link) return fail(EACCES, kBecameLink);
    if (errno != ENOENT) return fail(errno);
    // A link to nothing is written through where the kernel makes its file.
    inPlace_ = createAtCommit_ = link;
  } else {
    if (fstat(target_, &old_) != 0) return fail(errno);
    if (S_ISCHR(old_.st_mode) && kind == Kind::RegularOrDevice) {
      inPlace_ = true;  // still without waiting: a terminal nobody reads fails the write
    } else if (!S_ISREG(old_.st_mode)) {
      return fail(EINVAL, kNotRegular);
    } else if (!link && othersFileInSharedFolder(path_, old_)) {
      return fail(EACCES, kOthersFile);
    } else {
      existed_ = true;
      inPlace_ = link || old_.st_uid != geteuid() || old_.st_nlink != 1 ||
                 (old_.st_mode & (S_ISUID | S_ISGID)) != 0 || hasOwnAttributes(target_);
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
      // Its group is the folder's in a set-group-id folder, not the user's.
      struct stat made;
      const bool same =
          fstat(temp_, &made) == 0 &&
          (made.st_gid == old_.st_gid || fchown(temp_, uid_t(-1), old_.st_gid) == 0) &&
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
    if (!writeAllAt(target_, chunk.data(), size_t(n), regular ? &to : nullptr))
      return errno == EAGAIN ? fail(EAGAIN, kWouldWait) : fail(errno);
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
  // Built by appends: GCC 12 warns (-Wrestrict) on a literal plus a temporary.
  std::string prefix(1, '.');
  prefix.append(fileName, 0, kTempNameKeep).push_back('.');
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
