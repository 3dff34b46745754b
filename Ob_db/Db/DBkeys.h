// Record keys, DICOM UIDs and the database's date texts.
//
// A key text names a record: its table's two-character code followed by the
// record's key columns, joined by "." ("ST.NotSql1f4.NULL.7"). It holds at most
// 96 characters; a key that would be longer is not built (never truncated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "Ob_db/Db/DBrecords.h"

#define DB_KEY_TEXT_MAX 96

// Key operations of the table of an object type (the per-table functions
// DBgetStudyID, DBformatStudyID, DBparseStudyID ... of DBalloc.h call these).
// Build: new text (caller frees) or null. Format: characters written into the
// record's key text, 0 when none. Parse: a new record of the table, or null.
char *DBbuildKeyOfTable(const DBobject *record, int32_t type);
int DBformatKeyOfTable(DBobject *record, int32_t type);
DBobject *DBparseKeyOfTable(const char *keyText, int32_t type);

// By the record's own object type / by the key's code.
char *DBgetObjectFilename(const DBobject *record);
int DBformatObjectID(DBobject *record);
DBobject *DBparseObjectID(const char *keyText);

// Date texts "DD-MON-YY" (or with the year after "-00").
int DBcompareDates(const char *a, const char *b);
int DBparseDate(const char *text, int *day, int *month, int *year);

// A new DICOM UID in the calling thread's buffer, valid until the thread's next
// UID; never null in this system (UIDs are made locally).
char *DBcreateDicomUID(void);
// The UID text of the given parts (at most 64 characters for any values of
// them); returns its length, or -1 when it does not fit.
int DBformatDicomUID(char *out, size_t size, uint32_t serial, const struct tm *utc, uint32_t pid,
                     uint32_t sequence);
