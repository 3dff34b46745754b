// SHFileOperation's delete: regular files and links only, a wildcard only in
// the last part of a name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/kernel/error.h"
#include "platform/win/shell/shellapi.h"
#include "platform/win/shell/shellpath.h"

namespace {

constexpr char kAnyExtension[] = ".*";  // "x*.*" also matches names without a dot

struct DirCloser {
  void operator()(DIR *d) const { closedir(d); }
};

INT errorOf(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

bool hasWildcard(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

// A pattern ending in ".*" gets a second try without those two characters: "data*.*" is retried as
// "data*", which finds "data1". The pattern must be longer than the suffix, so a bare ".*" is not
// cut down to nothing.
bool matches(const std::string &pattern, const char *name) {
  if (shell::wildcardMatch(pattern.c_str(), name)) return true;
  const size_t n = sizeof kAnyExtension - 1;
  return pattern.size() > n && pattern.compare(pattern.size() - n, n, kAnyExtension) == 0 &&
         shell::wildcardMatch(pattern.substr(0, pattern.size() - n).c_str(), name);
}

// Removes one entry of an open folder when it is a file or a link.
INT removeEntry(int dir, const char *leaf, bool named) {
  struct stat st {};
  // The entry itself is examined, not a link's target, so a link to a folder counts as a link and
  // only the link goes.
  if (fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return errorOf(errno);
  // A folder is an error when named outright but passed over when a wildcard happened to match it.
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return named ? ERROR_ACCESS_DENIED : 0;
  return unlinkat(dir, leaf, 0) == 0 ? 0 : errorOf(errno);
}

INT deleteName(std::string name) {
  for (char &c : name)
    if (c == '\\') c = '/';
  const size_t slash = name.rfind('/');
  // The folder keeps its slash: "a\b\*.txt" splits into "a/b/" and "*.txt", and "/x" into "/" and
  // "x" instead of an empty folder.
  std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == ".." || hasWildcard(folder)) return ERROR_INVALID_NAME;
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  // ENOENT here means the folder is missing, which errorOf would report as a missing file.
  if (!dir) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorOf(errno);
  const int fd = dirfd(dir.get());
  if (!hasWildcard(leaf)) return removeEntry(fd, leaf.c_str(), true);
  // Names first, then removal: the folder is not read while it changes.
  std::vector<std::string> found;
  while (dirent *e = readdir(dir.get())) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (matches(leaf, e->d_name)) found.emplace_back(e->d_name);
  }
  // One failure does not stop the rest; the first error is the one returned.
  INT first = 0;
  for (const std::string &f : found) {
    INT r = removeEntry(fd, f.c_str(), false);
    if (r == ERROR_FILE_NOT_FOUND) r = 0;  // gone meanwhile
    if (r && !first) first = r;
  }
  return first;
}

}  // namespace

INT SHFileOperationA(LPSHFILEOPSTRUCTA op) {
  if (!op || !op->pFrom) return ERROR_INVALID_PARAMETER;
  op->fAnyOperationsAborted = FALSE;
  if (op->wFunc != FO_DELETE) return ERROR_NOT_SUPPORTED;
  INT first = 0;
  // Names lie end to end and an empty one closes the list: "a\0b\0\0" gives two calls. Without the
  // second terminator the walk would run past the end.
  for (const char *p = op->pFrom; *p; p += std::strlen(p) + 1) {
    INT r = deleteName(p);
    if (r && !first) first = r;
  }
  return first;
}
