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
#include "platform/win/kernel/filewrite.h"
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

extern "C" int32_t BAreplaceFile(const char *path, const void *bytes, size_t size) {
  return kernel::WriteWholeFile(path, bytes, size);
}

extern "C" const char *BAwriteFailure(void) { return kernel::LastWriteFailure(); }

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
