// Database context: per-thread current database, record sources, the
// DICOMDIR patient-key mode, start-up and the database critical section.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"

// Per-thread state of the database layer. Every thread starts with the
// initial values (current database -1, fetch time-out 3600 s, counters 0).
struct DBthreadContext {
  int32_t currentDatabase;             // written sign-extended, read as 16 bits
  char dicomUid[72];                   // receives DBcreateDicomUID's UIDs
  DBobject *openingRecord;             // record whose file is being opened
  char cacheDirectory[260];
  char *automountDirectory;            // allocated on first use, owned
  char archiveMedia[36];               // archive media of the last look-up
  DBobject *associatedRecord;          // associated record of the last look-up
  int32_t fetchTimeout;                // seconds
  int (*fetchCancel)(void);            // non-zero cancels a fetch
  int32_t counters[DB_MAX_OBJECT_TYPE + 1];  // NotSql numbering per table
  const void *ioConversionTable;       // null: the information-variable layer's default
};

// Source kinds of a database number.
enum {
  DB_SOURCE_NONE = -1,
  DB_SOURCE_SQL = 0,
  DB_SOURCE_DICOM = 1,
  DB_SOURCE_DICOMDIR = 2,
  DB_SOURCE_FILEOPEN = 3,
  DB_SOURCE_HPSONOS = 4,
  DB_SOURCE_ATL = 5,
  DB_SOURCE_SRA = 6,
};

DBthreadContext *DBgetThreadContext(void);

int16_t DBsetCurrentDatabase(int16_t database);
int16_t DBgetCurrentDatabase(void);
int DBgetSourceKind(int16_t database);
// Kind name as used in cache keys ("DICOM", "DICOMDIR" ...), null for kinds 0 and -1.
const char *DBgetSourceKindName(int kind);
int DBnewPseudoDatabase(int kind, int16_t *database);

int DBgetDicomDirPatientPK(void);
void DBsetDicomDirPatientPK(int mode);

// Start-up: volume serial number, allocation tracking, locks. Returns 1, or 0
// when allocation tracking could not start (the layer works on without it).
int DBinitSystem(void);
uint32_t DBgetVolumeSerialNumber(void);

// The recursive critical section that serialises the layer's public calls.
void DBenterCriticalSection(void);
void DBleaveCriticalSection(void);

// Last error of the remote-file layer's copy and compare on this thread.
int DBgetLastError(void);
