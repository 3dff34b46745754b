// Database files and archive media: finding and opening the file that holds a
// record's data, and how available it is. Every operation needs an SQL
// database as the calling thread's current database; without one each writes
// its "no current database" message and fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "base/BAnetFile.h"

#define DB_PATH_SIZE 1024

// Database file handle ("IMFILE" in messages).
struct IMFILE {
  NETFILE *file;
  fileAttributesOB *attributes;  // FileSize updated on close; none attached here
};

// One archive device (a MultDir row).
struct DBdevice {
  char mediaType[10];
  char mountPath[DB_PATH_SIZE];  // machine&path for a device of another machine
  char machine[66];              // empty for a local device
  int32_t minimumSpace;
};

// File states.
enum { DB_FILE_FOUND = 1, DB_FILE_ARCHIVED = 3, DB_FILE_LOST = 4 };

IMFILE *DBopenFile(DBobject *record, const char *mode);
IMFILE *DBopenFileLocked(DBobject *record, const char *mode);
int DBcloseFile(IMFILE *handle);
int DBgetFileState(DBobject *record);

// Searches write the full path into path (size bytes): 0, or -10002.
int DBsearchFile(const char *fileName, char *path, size_t size);
int DBsearchFileFromCache(const char *fileName, char *path, size_t size);
int _DBsearchFileFromMediaType(const DBdevice *devices, const char *fileName, int count,
                               const char *mediaWord, char *path, size_t size);
int DBsearchFileFromArchiveMedia(const char *fileName, const char *archiveMedia, char *path, size_t size);
const char *_DBgetArchiveMedia(const char *fileName);
char *DBgetObjectArchiveMedia(const DBobject *record);
DBobject *DBassociatedObjectFile(DBobject *record);

const char *DBgetCacheDirectory(void);
const char *DBgetAutomountDirectory(void);
int DBfetchDeviceOnlyOne(void);
int DBcheckMachine(const DBdevice *device);
int DBmakeDirectory(const char *path);
int DBstoreFileAttributes(fileAttributesOB *record);

// Frees the machine list (DBfreeDirectoryCache).
void DBfreeMachineList(void);
// Frees the directory caches (the machine list): DB_OK.
int DBfreeDirectoryCache(void);
