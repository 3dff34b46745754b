// Allocation tracking of database records, switched on by the environment
// ("MM_LEVEL_MEMORY_CHECK" and friends), and the one place record memory is freed.
#pragma once

#include "Ob_db/Db/DBrecords.h"

typedef void (*DBmemoryReleaseHook)(DBobject *record);

// Reads the levels the first time; 0, or -10002 when tracking cannot start.
int MemoryMutex(void);
int DBmemoryTrackObject(DBobject *record);
int DBmemoryIsAllocated(const DBobject *record);
// The same check for a record expected to be of the given type; it does not
// read the record, so it is safe on a record that was already freed.
int DBmemoryIsAllocatedAs(const DBobject *record, int32_t type);
void DBmemoryAbortCheck(int severity);
int DBmemoryRelease(DBobject *record);
DBmemoryReleaseHook DBmemorySetReleaseHook(DBmemoryReleaseHook hook);

// Tracking levels as read at the first MemoryMutex call.
struct DBmemoryLevels {
  int check;
  int abort;
  int stats;
  int free;
};
DBmemoryLevels DBmemoryGetLevels(void);
