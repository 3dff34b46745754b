// File helpers over the platform's file calls, and run-and-wait.
#pragma once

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
// Starts argv[0] (looked up in PATH) with the arguments argv[0..] as given,
// no shell involved, and waits for it. Result: its exit code, 128 + the signal
// number when a signal ended it, or -1 when it cannot be started.
int32_t BArunAndWait(const char *const *argv);

#ifdef __cplusplus
}
#endif
