/*
 * Maps a regular file whole and read-only, and hands back its descriptor, address and size in one
 * view that owns them. KernelMapFileReadOnly clears the view first and fills it only after every
 * step has worked, so KernelUnmapFile can also be called after a failure. Errors are returned, not
 * put in the last-error code.
 */
#include "platform/win/kernel/filemap.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/win/kernel/error.h"

namespace {

// ENOENT names the file when its folder exists, else the path.
DWORD missingError(const char *path) {
  std::string p(path);
  size_t cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return ERROR_FILE_NOT_FOUND;
  std::string folder = cut == 0 ? "/" : p.substr(0, cut);
  struct stat st;
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

}  // namespace

DWORD KernelMapFileReadOnly(LPCSTR path, KERNEL_FILE_VIEW *view) {
  if (!view) return ERROR_INVALID_PARAMETER;
  std::memset(view, 0, sizeof *view);
  if (!path || !*path) return ERROR_PATH_NOT_FOUND;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) return missingError(path);
    if (e == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    if (e == EACCES || e == EPERM || e == EISDIR) return ERROR_ACCESS_DENIED;
    if (e == ETXTBSY || e == EBUSY) return ERROR_SHARING_VIOLATION;
    return ERROR_FILE_NOT_FOUND;
  }
  struct stat st;
  // An empty file is refused here because mmap takes no zero length; a folder, which opens
  // read-only without an error, is refused by S_ISREG.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    return ERROR_FILE_INVALID;
  }
  void *p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return ERROR_FILE_INVALID;
  }
  // Descriptor 0 is valid, so it is stored as 1, and KernelUnmapFile subtracts the 1 again.
  view->file = (HANDLE)(intptr_t)(fd + 1);  // never null
  view->mapping = p;
  view->data = static_cast<const BYTE *>(p);
  view->size = (ULONGLONG)st.st_size;
  return ERROR_SUCCESS;
}

void KernelUnmapFile(KERNEL_FILE_VIEW *view) {
  if (!view) return;
  if (view->mapping) munmap(view->mapping, (size_t)view->size);
  if (view->file) close((int)((intptr_t)view->file - 1));
  std::memset(view, 0, sizeof *view);
}
