/*
 * Opens regular files and reads them whole under a size cap. ReadRegularFile gets its descriptor
 * from OpenRegularFile, refuses by the reported size, then lets ReadOpenFile read to the end.
 * OpenRegularFile's caller owns the descriptor and must close it; ReadOpenFile leaves it open.
 */
#include "platform/win/kernel/regularfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kernel {

int OpenRegularFile(const char *path, RegularFileStatus *status, struct stat *opened) {
  RegularFileStatus ignored;
  RegularFileStatus &st = status ? *status : ignored;
  struct stat before;
  if (!path || !*path || stat(path, &before) != 0) {
    st = RegularFileStatus::NotFound;
    return -1;
  }
  if (!S_ISREG(before.st_mode)) {
    st = RegularFileStatus::NotRegular;
    return -1;
  }
  // Non-blocking, in case the path was swapped for a FIFO in between.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    st = errno == ENOENT ? RegularFileStatus::NotFound : RegularFileStatus::ReadError;
    return -1;
  }
  struct stat now;
  if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
    close(fd);
    st = RegularFileStatus::NotRegular;
    return -1;
  }
  // Non-blocking mode was only for the open; callers get an ordinary blocking descriptor.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  st = RegularFileStatus::Ok;
  if (opened) *opened = now;
  return fd;
}

RegularFileStatus ReadRegularFile(const char *path, size_t maxBytes, std::string &out) {
  out.clear();
  RegularFileStatus status;
  int fd = OpenRegularFile(path, &status);
  if (fd < 0) return status;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return RegularFileStatus::ReadError;
  }
  // Refusing here keeps the reserve below from asking for more than maxBytes.
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    close(fd);
    return RegularFileStatus::TooLarge;
  }
  out.reserve(static_cast<size_t>(st.st_size));
  RegularFileStatus read = ReadOpenFile(fd, maxBytes, out);
  close(fd);
  return read;
}

// The cap covers the whole of out, including bytes there before the call. After a failure, out
// keeps what was read so far.
RegularFileStatus ReadOpenFile(int fd, size_t maxBytes, std::string &out) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      // An interrupted read delivered nothing, so trying again loses no bytes.
      if (errno == EINTR) continue;
      return RegularFileStatus::ReadError;
    }
    if (n == 0) return RegularFileStatus::Ok;
    // A file that grows while it is read is still held to the cap.
    if (out.size() + static_cast<size_t>(n) > maxBytes) return RegularFileStatus::TooLarge;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace kernel
