// File-system calls: copy, delete, move, folders, temporary names,
// attributes and free disk space. Paths are native Linux paths.
#pragma once

#include "platform/win/kernel/error.h"
#include "platform/win/kernel/sync.h"
#include "platform/win/types.h"

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_OFFLINE 0x00001000u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u

// Copies the contents and permissions; with failIfExists an existing target
// is an error. A partly written target is removed.
BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists);
#define CopyFile CopyFileA
BOOL DeleteFileA(LPCSTR name);
#define DeleteFile DeleteFileA
// Never replaces an existing target; moves across file systems by copying.
BOOL MoveFileA(LPCSTR existingName, LPCSTR newName);
#define MoveFile MoveFileA
BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags);
#define MoveFileEx MoveFileExA
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa);
#define CreateDirectory CreateDirectoryA
BOOL RemoveDirectoryA(LPCSTR path);
#define RemoveDirectory RemoveDirectoryA

// $TMPDIR (when it names a folder) or /tmp, with a trailing '/'. Result: the
// length copied without the terminator, or the size needed with it when the
// buffer is too small (nothing copied then).
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
#define GetTempPath GetTempPathA
// folder + '/' + up to three characters of prefix + hex number + ".tmp" into
// tempFileName (MAX_PATH bytes). With unique 0 a new empty file of a free
// number is created; otherwise the name is only formed. Result: the number
// used, 0 on failure (also when the name does not fit MAX_PATH).
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);
#define GetTempFileName GetTempFileNameA

// Directory, read-only (no owner write permission) and, for anything that is
// neither a regular file nor a folder (devices, pipes, sockets), system.
DWORD GetFileAttributesA(LPCSTR name);
#define GetFileAttributes GetFileAttributesA
// Only the read-only attribute has a Linux meaning; the others are accepted.
BOOL SetFileAttributesA(LPCSTR name, DWORD attributes);
#define SetFileAttributes SetFileAttributesA

// Bytes of the file system holding path: available to the caller, total, free.
BOOL GetDiskFreeSpaceExA(LPCSTR path, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes);
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExA
