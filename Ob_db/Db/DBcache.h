// Object cache: records that describe the same real object share one record.
#pragma once

#include "Ob_db/Db/DBrecords.h"

// The record to use from now on: the given record when it was entered, the
// cached record (with one more reference; the given record is released) when
// an equal key was cached, or null when the record has no cache key.
DBobject *DBcacheObject(DBobject *record);
// The record's cache key (caller frees), or null when it has none.
char *DBgetObjectCacheKey(const DBobject *record);
// Patient keys of file sources: 1 keys by patient ID only, else ID and name.
void DBsetPatientCacheKeyMode(int value);
// True when the record itself is cached (not merely one of its key).
bool DBisCachedRecord(const DBobject *record);
// Number of cached entries.
long DBcacheCount(void);

// The cache lock (recursive). Record release takes it around the last release.
void DBcacheEnter(void);
void DBcacheLeave(void);
