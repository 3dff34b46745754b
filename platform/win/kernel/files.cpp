/*
 * Carries out Windows-style file calls with Linux system calls, and turns errno into the
 * last-error code through failErrno when one fails. MoveFileA goes through MoveFileExA, which
 * falls back on CopyFileA when a rename cannot cross file systems. The copy leaves its writing to
 * kernel::FileWrite, which needs Open, Write and Commit in that order.
 */
#include "platform/win/kernel/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/win/kernel/filewrite.h"

namespace {

// Reads errno as it stands, so nothing that may change it, such as close, can come between the
// failed call and this one.
BOOL failErrno() {
  SetLastError(KernelErrorFromErrno(errno));
  return FALSE;
}

bool badName(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  return false;
}

}  // namespace

BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists) {
  if (badName(existingName) || badName(newName)) return FALSE;
  int in = open(existingName, O_RDONLY | O_CLOEXEC);
  if (in < 0) return failErrno();
  struct stat st;
  if (fstat(in, &st) != 0) {
    int e = errno;
    close(in);
    errno = e;
    return failErrno();
  }
  if (S_ISDIR(st.st_mode)) {
    close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Copying a file onto itself would truncate it before reading it.
  struct stat dst;
  // stat follows links, so a symbolic or hard link to the source is recognised as the same file
  // too.
  if (stat(newName, &dst) == 0 && dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) {
    close(in);
    SetLastError(failIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  struct stat there;
  // lstat counts a link whose target is missing as an existing name.
  if (failIfExists && lstat(newName, &there) == 0) {
    close(in);
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  // Written the program's one way: an old file stays whole until the copy is.
  kernel::FileWrite out;
  if (!out.Open(newName, st.st_mode & 07777)) {
    int e = errno;
    close(in);
    SetLastError(KernelErrorFromErrno(e));
    return FALSE;
  }
  static const size_t kChunk = 1 << 16;
  char *buf = static_cast<char *>(malloc(kChunk));
  bool ok = buf != nullptr;
  int err = ok ? 0 : ENOMEM;
  while (ok) {
    ssize_t r = read(in, buf, kChunk);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      err = errno;
      ok = false;
      break;
    }
    if (!out.Write(buf, static_cast<size_t>(r))) {
      err = errno;
      ok = false;
    }
  }
  free(buf);
  close(in);
  if (ok && !out.Commit()) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    // For a new name, Commit can refuse with EEXIST when another file took the name during the
    // copy.
    SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : KernelErrorFromErrno(err));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  if (badName(name)) return FALSE;
  struct stat st;
  // lstat does not follow a link to a folder, so the link itself is deleted and the folder stays.
  if (lstat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return unlink(name) == 0 ? TRUE : failErrno();
}

BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags) {
  if (badName(existingName) || badName(newName)) return FALSE;
  struct stat src;
  if (lstat(existingName, &src) != 0) return failErrno();
  struct stat dst;
  bool targetExists = lstat(newName, &dst) == 0;
  // Two names of one file are no conflict, so moving a file to its own name passes without the
  // replace flag.
  if (targetExists && !(src.st_dev == dst.st_dev && src.st_ino == dst.st_ino)) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(dst.st_mode)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
  }
  if (rename(existingName, newName) == 0) return TRUE;
  if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(src.st_mode))
    return failErrno();
  // The replace flag is turned round: without it the copy must fail if a target has appeared since
  // the lstat above.
  if (!CopyFileA(existingName, newName, !(flags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
  if (unlink(existingName) != 0) {
    // errno is kept across the removal of the copy, so the caller learns why the source could not
    // be deleted.
    int e = errno;
    unlink(newName);
    errno = e;
    return failErrno();
  }
  return TRUE;
}

BOOL MoveFileA(LPCSTR existingName, LPCSTR newName) {
  return MoveFileExA(existingName, newName, MOVEFILE_COPY_ALLOWED);
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (badName(path)) return FALSE;
  return mkdir(path, 0777) == 0 ? TRUE : failErrno();
}

BOOL RemoveDirectoryA(LPCSTR path) {
  if (badName(path)) return FALSE;
  return rmdir(path) == 0 ? TRUE : failErrno();
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  const char *dir = getenv("TMPDIR");
  struct stat st;
  if (!dir || !*dir || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) dir = "/tmp";
  size_t len = strlen(dir);
  bool slash = dir[len - 1] == '/';
  size_t need = len + (slash ? 0 : 1);
  // With /tmp, len is 4 and need is 5, so a bufferLength of 6 is enough, while 5 copies nothing
  // and returns 6.
  if (!buffer || need + 1 > bufferLength) return static_cast<DWORD>(need + 1);
  memcpy(buffer, dir, len);
  if (!slash) buffer[len] = '/';
  buffer[need] = '\0';
  return static_cast<DWORD>(need);
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName) {
  if (!pathName || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char prefix[4] = {};
  // At most three characters go into four zeroed bytes, so prefix stays terminated.
  if (prefixString) strncpy(prefix, prefixString, 3);
  size_t len = strlen(pathName);
  const char *sep = (len > 0 && pathName[len - 1] != '/' && pathName[len - 1] != '\\') ? "/" : "";
  auto form = [&](UINT n) {
    // snprintf returns the length it wanted to write, so a result of MAX_PATH or more means the
    // name was cut.
    int w = snprintf(tempFileName, MAX_PATH, "%s%s%s%X.tmp", pathName, sep, prefix, n);
    return w > 0 && w < MAX_PATH;
  };
  if (unique != 0) {
    if (!form(unique)) {
      tempFileName[0] = '\0';
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    return unique;
  }
  UINT start = (static_cast<UINT>(getpid()) ^ GetTickCount()) & 0xFFFFu;
  if (start == 0) start = 1;
  UINT n = start;
  do {
    if (!form(n)) {
      tempFileName[0] = '\0';
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    // O_EXCL makes the test and the creation one step, so two processes cannot both create the
    // same name.
    int fd = open(tempFileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return n;
    }
    if (errno != EEXIST) {
      failErrno();
      tempFileName[0] = '\0';
      return 0;
    }
    // Numbers run from 1 to FFFF and skip 0, which means failure: FFFF becomes 10000, then 1. The
    // loop gives up once start comes round again.
    n = (n & 0xFFFFu) + 1;
    if (n > 0xFFFFu) n = 1;
  } while (n != start);
  tempFileName[0] = '\0';
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetFileAttributesA(LPCSTR name) {
  if (badName(name)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(name, &st) != 0) {
    failErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD a = 0;
  if (S_ISDIR(st.st_mode))
    a |= FILE_ATTRIBUTE_DIRECTORY;
  else if (!S_ISREG(st.st_mode))
    a |= FILE_ATTRIBUTE_SYSTEM;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
  if (badName(name)) return FALSE;
  struct stat st;
  if (stat(name, &st) != 0) return failErrno();
  mode_t mode = st.st_mode & 07777;
  // Setting the attribute takes write permission from everyone, clearing it returns it to the
  // owner alone: 0664 becomes 0444, then 0644.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return chmod(name, mode) == 0 ? TRUE : failErrno();
}

BOOL GetDiskFreeSpaceExA(LPCSTR path, PULARGE_INTEGER freeBytesAvailable,
                         PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes) {
  struct statvfs vfs;
  if (statvfs(path && *path ? path : ".", &vfs) != 0) return failErrno();
  // Block counts are in units of f_frsize; f_bavail leaves out the blocks reserved for privileged
  // users, which f_bfree includes.
  const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (freeBytesAvailable) freeBytesAvailable->QuadPart = unit * vfs.f_bavail;
  if (totalBytes) totalBytes->QuadPart = unit * vfs.f_blocks;
  if (totalFreeBytes) totalFreeBytes->QuadPart = unit * vfs.f_bfree;
  return TRUE;
}
