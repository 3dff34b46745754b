// Stored-file source stream: opens the file of an object-model record, through
// the database layer for records of an SQL source, otherwise by its path
// through the remote-file layer. The result forwards every operation to a
// network file stream underneath.
#pragma once

#include "Ob_db/Db/DBrecords.h"
#include "base/BAstream.h"

struct IMFILE;

struct BAsourceStream {
  BAstream s;
  IMFILE *dbFile;   // the database file handle, or null when opened by path
  BAstream *inner;  // network file stream over the open file
};

// The stream (kind 2000080801), or null.
BAstream *BAstreamOpenSourceFile(DBobject *record, const char *path, const char *mode);

// Reads up to n bytes at a file position into dst; the stream's own position
// and buffer stay as they were. A local file is read straight from its
// descriptor (no seek, no fill of the stream's buffer first: large frames in
// one call); anything else by seek and read. Bytes read; fewer at the end of
// the file or on an error.
size_t BAsourceStreamReadAt(BAstream *s, int64_t position, void *dst, size_t n);
