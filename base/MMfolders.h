// Installation folders, the user's home folder, folder creation, disk space
// and small path helpers. Paths are kept with '/'; every function that splits
// or joins paths also accepts '\'. Returned paths are heap texts the caller
// frees with free(), unless stated otherwise.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// $KORVENT_MM_ROOT_FOLDER unchanged when set; otherwise the program's folder
// with its trailing '/', or its parent when that folder is bin, debug or
// release (any case).
char *MMgetRootFolder(void);
// folder without trailing separators and blanks (its first character always
// stays), '/', name. Null when an argument is null or memory runs out.
char *MMjoinPath(const char *folder, const char *name);
// root/name when that is an existing folder, else null.
char *MMgetRootSubFolder(const char *name);
// root/bin/, else root/debug/, else root/release/ (the first that exists), else null.
char *MMgetBinFolder(void);
// Folder of the codec libraries: the bin folder.
char *MMgetLibraryFolder(void);
// root/etc/ when it exists, else the bin folder.
char *MMgetEtcFolder(void);
// root/config/ when it exists, else the etc folder.
char *MMgetConfigFolder(void);
// folder/name when that exists and is not a folder, else null.
char *MMfindFileInFolder(const char *folder, const char *name);
// name in the config folder, then in the etc folder; null when in neither.
char *MMfindConfigFile(const char *name);

// The user's home folder ($HOME, else the password database's, else the
// temporary folder) joined with relativePath into output (cut to size - 1
// and terminated, as MMappendPath). Non-zero when the whole path fitted;
// output is empty when no home folder can be found.
int32_t MMgetHomeFolder(char *output, uint32_t size, const char *relativePath);

// folder, a '/' unless it ends with a separator, then relativePath without
// its leading separators, copied into output (at most size - 1 bytes and
// terminated). Non-zero when the whole text fitted.
int32_t MMappendPath(const char *folder, const char *relativePath, uint32_t size, char *output);
// Offset of the '.' that starts the extension of the last path component,
// with the extension (dot included) copied into output when given (cut to
// size - 1). -1, and an empty output, when there is none or the name ends
// with the dot.
int32_t MMfindExtension(const char *path, char *output, uint32_t size);
// Non-zero when path exists and is a plain file (no folder, device, pipe or
// socket).
int32_t MMisRegularFile(const char *path);
// Creates every folder of path ('/' or '\'); non-zero when the last can be
// read and written. Paths longer than 259 characters fail.
int32_t MMmakeDirectories(const char *path);
// Free kilobytes available to the caller and total kilobytes of the volume
// holding path (0 when the query fails; capped at 0xFFFFFFFF). Result: the
// class of the free space (see MMdiskSpaceClass), 0 when the query fails.
int32_t MMgetDiskSpace(const char *path, uint32_t *freeKilobytes, uint32_t *totalKilobytes);
// 255 below 1024 KB free, 3 below 5120 KB, 2 below 10240 KB, else 1.
int32_t MMdiskSpaceClass(uint64_t freeBytes);

#ifdef __cplusplus
}

// Path object of MAX_PATH bytes. A path that does not fit is refused (the
// object is left empty) instead of being cut.
class CFilePath {
 public:
  CFilePath();
  explicit CFilePath(const char *path);
  CFilePath(const char *folder, const char *relativePath);
  virtual ~CFilePath();

  // Non-zero when the path was taken.
  int32_t SetPath(const char *path);
  int32_t SetPathInFolder(const char *folder, const char *relativePath);

  int32_t IsFile() const;
  int32_t Exists() const;
  int32_t IsWritable() const;

  // With a null buffer each allocates 261 bytes (the caller frees them) and
  // uses the size 260. Results are cut to size - 1 characters.
  // The last component, trailing separators ignored.
  char *GetFileName(char *buffer, int32_t size) const;
  // The path without its last component and the separators before it; empty
  // without a separator, "/" for a component right below the root.
  char *GetFolder(char *buffer, int32_t size) const;
  // The characters after the last '.' of the last component; empty without one.
  char *GetExtension(char *buffer, int32_t size) const;

  char path[260];
  char *last;  // start of the last character of path, null when empty
};
#endif
