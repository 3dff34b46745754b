// Opening a file of a medium without leaving the medium's folder.
#include "dicom/DCDbeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;
// A rename elsewhere on the system makes the one-step resolution ask to be
// tried again; after these it resolves part by part.
constexpr int kRetries = 8;

// Descriptors of the folders walked through, the medium's folder first.
class FolderStack {
 public:
  explicit FolderStack(int root) { fds_.push_back(root); }
  ~FolderStack() {
    for (int fd : fds_) close(fd);
  }
  FolderStack(const FolderStack &) = delete;
  FolderStack &operator=(const FolderStack &) = delete;
  int top() const { return fds_.back(); }
  bool atRoot() const { return fds_.size() == 1; }
  void push(int fd) { fds_.push_back(fd); }
  void pop() {
    close(fds_.back());
    fds_.pop_back();
  }
  void toRoot() {
    while (!atRoot()) pop();
  }

 private:
  std::vector<int> fds_;
};

int failWith(int err) {
  errno = err;
  return -1;
}

void pushParts(std::deque<std::string> &todo, const std::string &path) {
  std::deque<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (i > start) parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  todo.insert(todo.begin(), parts.begin(), parts.end());
}

// The real path of the folder open as fd, or "" when it cannot be told.
std::string folderRealPath(int fd) {
  char proc[64], real[PATH_MAX];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(proc, real, sizeof real - 1);
  if (n <= 0 || real[0] != '/') return std::string();
  return std::string(real, size_t(n));
}

// The part of an absolute link target below the folder's real path, or
// false when the target lies elsewhere.
bool belowFolder(const std::string &target, const std::string &folderReal, std::string *rest) {
  if (folderReal.empty()) return false;
  if (folderReal == "/") {
    *rest = target;
    return true;
  }
  const size_t n = folderReal.size();
  if (target.compare(0, n, folderReal) != 0 || (target.size() > n && target[n] != '/'))
    return false;
  *rest = target.substr(n);
  return true;
}

int viaOpenat2(int folderFd, const char *rel, int flags) {
  struct open_how how;
  memset(&how, 0, sizeof how);
  how.flags = uint64_t(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int i = 0; i < kRetries; ++i) {
    const long fd = syscall(SYS_openat2, folderFd, rel, &how, sizeof how);
    if (fd >= 0) return int(fd);
    if (errno != EAGAIN && errno != EINTR) return -1;
  }
  return -1;
}

}  // namespace

bool DCDleadsOut(int err) { return err == EXDEV || err == ELOOP; }

int DCDopenBeneathWalk(int folderFd, const char *rel, int flags) {
  if (!rel) return failWith(EINVAL);
  const int root = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (root < 0) return -1;
  FolderStack folders(root);
  std::deque<std::string> todo;
  pushParts(todo, rel);
  if (rel[0] == '/') return failWith(EXDEV);
  std::string folderReal;
  int links = 0;
  while (!todo.empty()) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (folders.atRoot()) return failWith(EXDEV);
      folders.pop();
      continue;
    }
    const bool last = todo.empty();
    // Never followed by the system: a link turned meanwhile is read below.
    const int fd = openat(folders.top(), part.c_str(),
                          (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) != 0) {
        err = errno;
        close(fd);
        return failWith(err);
      }
      if (!S_ISLNK(st.st_mode)) {
        if (last) return fd;
        folders.push(fd);
        continue;
      }
      close(fd);
    } else if (err != ELOOP && err != ENOTDIR) {
      return -1;
    }
    char target[PATH_MAX];
    const ssize_t n = readlinkat(folders.top(), part.c_str(), target, sizeof target - 1);
    if (n < 0) return failWith(errno == EINVAL ? err : errno);  // no link: the open's fault
    if (++links > kMaxLinks) return failWith(ELOOP);
    std::string followed(target, size_t(n));
    if (followed.empty()) return failWith(ENOENT);
    if (followed[0] == '/') {
      if (folderReal.empty()) folderReal = folderRealPath(folderFd);
      std::string rest;
      if (!belowFolder(followed, folderReal, &rest)) return failWith(EXDEV);
      folders.toRoot();
      followed = rest;
    }
    pushParts(todo, followed);
  }
  // Nothing left to open but the folder reached.
  return openat(folders.top(), ".", flags | O_CLOEXEC);
}

int DCDopenBeneath(int folderFd, const char *rel, int flags) {
  if (!rel) return failWith(EINVAL);
  const int fd = viaOpenat2(folderFd, rel, flags);
  if (fd >= 0) return fd;
  // Refused by a filter or not there; an absolute link back into the
  // folder is refused in one step and taken part by part.
  if (errno == ENOSYS || errno == EPERM || errno == EAGAIN || errno == EXDEV || errno == E2BIG)
    return DCDopenBeneathWalk(folderFd, rel, flags);
  return -1;
}

const char *DCDpathBelow(const char *folder, const char *path) {
  if (!folder || !path) return nullptr;
  size_t n = strlen(folder);
  while (n > 1 && folder[n - 1] == '/') --n;
  if (n == 0 || (n == 1 && folder[0] == '.')) return *path ? path : ".";
  if (n == 1 && folder[0] == '/') return path[0] != '/' ? nullptr : path[1] ? path + 1 : ".";
  if (strncmp(path, folder, n) != 0) return nullptr;
  const char *after = path + n;
  if (*after == 0) return ".";
  if (*after != '/') return nullptr;
  return after[1] ? after + 1 : ".";
}

int DCDopenPathBeneathFolder(int folderFd, const char *folder, const char *path, int flags) {
  const char *rel = DCDpathBelow(folder, path);
  if (!rel) return failWith(folder && path ? EXDEV : EINVAL);
  return DCDopenBeneath(folderFd, rel, flags);
}

int DCDopenPathBeneath(const char *folder, const char *path, int flags) {
  if (!folder || !path) return failWith(EINVAL);
  if (!DCDpathBelow(folder, path)) return failWith(EXDEV);
  const int dir = open(*folder ? folder : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const int fd = DCDopenPathBeneathFolder(dir, folder, path, flags);
  const int err = errno;
  close(dir);
  errno = err;
  return fd;
}

int DCDkeepRegular(int fd, int openFlags, struct stat *opened) {
  if (fd < 0) return -1;
  struct stat st;
  const bool stated = fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    const int why = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    close(fd);
    return failWith(why);
  }
  // The flags it was opened with say its status flags: one call, not a
  // read of them and a write (two calls for every file of a series).
  fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK);
  if (opened) *opened = st;
  return fd;
}
