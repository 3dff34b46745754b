// Remote-file layer: one set of file functions for local paths and for remote
// paths of the form host[:port]&path on a file server. The transport is not
// part of this system (SOCKopen always fails), so remote paths fail at their
// first step and local files work.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "base/BAstream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NET_LOCAL_FILE 1
#define NET_REMOTE_FILE 2
#define NET_DEFAULT_PORT 23666

// Handle of an open file.
typedef struct NETFILE {
  int32_t fileKind;    // 1 local, 2 remote
  FILE *file;          // local file
  int32_t fd;          // its descriptor
  int32_t connection;  // socket of a remote file
  // The status taken at open (statusTaken 1, netfdopenStated): the size,
  // kind and identity (device, inode, times) later asked of this handle
  // come from it, with no fstat of their own. A change made to the file
  // after its open is not in it: who must see one asks fstat.
  int32_t statusTaken;
  struct stat status;
  char *buffer;  // stdio's buffer, sized from the status; given back at close
  size_t bufferSize;
} NETFILE;

// File status in the layout of the server's reply (52 bytes).
typedef struct NETstat {
  uint32_t device;
  uint32_t inode;      // zero-extended from 16 bits locally
  uint16_t zero1;
  uint16_t mode;       // 0x4000 directory
  uint16_t zero2;
  uint16_t links;
  int32_t uid;
  int32_t gid;
  uint32_t rdev;
  uint32_t size;
  uint32_t atime;
  uint32_t mtime;
  uint32_t ctime;      // status change time
  uint32_t zero3[2];
} NETstat;

// Connection to the file server: always -1 here.
int SOCKopen(const char *host, const char *service, int defaultPort, int port);

// True when the path names a file on a server: a non-empty host name (letters,
// digits, "-", "_", "."), optionally ":" and a decimal port, then "&". Any other
// path, "&" or not, is local.
int netisRemotePath(const char *path);
// Joins folder and name into out (size bytes): "/" for local folders and
// remote folders that contain "/", "\" for other remote folders. Returns 0, or
// -1 when the result does not fit (out is then empty).
int netmakePath(const char *folder, const char *name, char *out, size_t size);
// Splits a path into heap copies: remote gives host, port (-1 without one) and
// server path, result 1; local gives host null, port -1 and a copy of the whole
// path, result 0. -1 when memory runs out.
int netparsePath(const char *path, char **host, int *port, char **remotePath);
int netfreeAll(void);
void netSetTimeout(const struct timeval *timeout);
// The ping time-out in force (null when none).
const struct timeval *netGetTimeout(void);

// A local file as BAfopen opens it (read only: regular files alone).
NETFILE *netfopen(const char *path, const char *mode);
// A handle over a regular file already open for reading as fd (one opened
// beneath a folder); the handle owns fd from then on, also when it fails
// (null, fd closed).
NETFILE *netfdopen(int fd);
// netfdopen, keeping opened, the status its opener took of fd right after
// the open (null: none kept, as netfdopen).
NETFILE *netfdopenStated(int fd, const struct stat *opened);
int netfclose(NETFILE *f);
int64_t netread(NETFILE *f, void *buffer, int64_t count);
int64_t netwrite(NETFILE *f, const void *data, int64_t count);
// Whole elements read or written; -1 on a read or write error.
int64_t netfread(void *buffer, size_t size, size_t count, NETFILE *f);
int64_t netfwrite(const void *data, size_t size, size_t count, NETFILE *f);
char *netfgets(char *buffer, int capacity, NETFILE *f);
int netfputs(const char *text, NETFILE *f);
int netfflush(NETFILE *f);
int netffstat(NETFILE *f, NETstat *st);
int netfstat(const char *path, NETstat *st);
int netping(const char *path);
int netremove(const char *path);
// times: access and modification time, or null for the current time.
int netutime(const char *path, const uint32_t *times);

// Stream of kind 2000071102 over a handle; close at the last reference closes it.
BAstream *BAstreamFromNetFile(NETFILE *f);
NETFILE *BAstreamGetNetFile(BAstream *s);
BAstream *netfopenStream(const char *path, const char *mode);

// Copy and compare. Each sets and returns the calling thread's last error.
int BAcopyPath(const char *source, const char *target);
int BAcopyFile(const char *source, const char *target);
int BAcopyStream(BAstream *source, BAstream *target);
int BAdiffFile(const char *path1, const char *path2, int *differ);
int BAgetLastError(void);

#ifdef __cplusplus
}
#endif
