// Files that the program reads whole (registry files, settings, INI files)
// come from outside: only a regular file is opened, never a FIFO, device,
// socket or folder, which could block the reader or never end.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kernel {

enum class RegularFileStatus { Ok, NotFound, NotRegular, TooLarge, ReadError };

// A read-only, close-on-exec descriptor of the regular file at path, or -1.
// The kind is checked before the file is opened (a FIFO is never opened for
// reading) and again on the open descriptor, whose status goes to opened
// when given.
int OpenRegularFile(const char *path, RegularFileStatus *status = nullptr,
                    struct stat *opened = nullptr);
// The whole file into out when it is a regular file of at most maxBytes.
RegularFileStatus ReadRegularFile(const char *path, size_t maxBytes, std::string &out);
// The rest of an open file into out (appended), while it stays within
// maxBytes: Ok, TooLarge or ReadError.
RegularFileStatus ReadOpenFile(int fd, size_t maxBytes, std::string &out);

}  // namespace kernel
