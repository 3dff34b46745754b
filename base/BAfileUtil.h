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
// Replaces the file at path (or creates it) with size bytes, the one way
// every file the program writes is written (platform/win/kernel/filewrite.h):
// the name is opened as the kernel resolves it (a link another user planted
// in a sticky shared folder, or another user's file there, is refused);
// only a regular file or a character device is written, never a FIFO; the
// old file is replaced through a temporary only where that keeps its owner,
// group, mode and links, else written in place after its room is reserved.
// On any failure the old file is whole and no temporary is left. 0, or -1
// with errno set and the reason in BAwriteFailure.
int32_t BAreplaceFile(const char *path, const void *bytes, size_t size);
// Why the calling thread's last write was refused or failed, for the user.
const char *BAwriteFailure(void);
// Starts argv[0] (looked up in PATH) with the arguments argv[0..] as given,
// no shell involved, and waits for it. Result: its exit code, 128 + the signal
// number when a signal ended it, or -1 when it cannot be started.
int32_t BArunAndWait(const char *const *argv);

#ifdef __cplusplus
}
#endif
