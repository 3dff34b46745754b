// File helpers over the platform's file calls, and run-and-wait.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Copies source to target unless target exists: 0, or -1 on failure.
int32_t BAcopyFileNoReplace(const char *source, const char *target);
// 0 when the file was deleted, 1 on failure.
int32_t BAdeleteFile(const char *path);
// Creates a new empty file named from the folder, the prefix and a free
// number, and returns a heap copy of its path; null on failure (also when the
// path would not fit).
char *BAtempFileName(const char *folder, const char *prefix);
// Replaces the file at path (or creates it) with size bytes, so that nothing
// is lost on failure: they go to a new file beside it (made exclusively, mode
// 0666 less the umask, an old file's mode kept), flushed to disk and renamed
// over it only when all is written and closed. On any failure the old file is
// as it was and no temporary is left. A symbolic link is followed: its target
// is replaced. A name that is no regular file (a device) is written in place
// and never removed. An old file without write permission is refused. 0, or
// -1 with errno set to the cause.
int32_t BAreplaceFile(const char *path, const void *bytes, size_t size);
// Starts argv[0] (looked up in PATH) with the arguments argv[0..] as given,
// no shell involved, and waits for it. Result: its exit code, 128 + the signal
// number when a signal ended it, or -1 when it cannot be started.
int32_t BArunAndWait(const char *const *argv);

#ifdef __cplusplus
}
#endif
