// SQL statement execution and the runtime entry.
//
// The SQL runtime is not part of this system: its entry stores -1012 (session
// not logged on) for every statement and opens no connection, so every
// operation here takes its error path.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBrecords.h"

// Communication area written by the runtime after every statement.
struct DBsqlCommArea {
  int32_t status;         // 0 success, 1403 no rows, below 0 an error
  int32_t rowsProcessed;
};
extern DBsqlCommArea DBsqlca;

// One host variable of a statement.
struct DBsqlHostVariable {
  void *address;
  int32_t length;
  int32_t skip;
  int16_t *indicator;     // -1: NULL
  int32_t indicatorSkip;
  int32_t flags;
};

// Statement descriptor, filled before each call of the runtime.
struct DBsqlStatement {
  int32_t version;        // 10
  int32_t hostCount;
  int32_t iterations;     // 1
  int32_t index;          // statement index in its unit
  int32_t selectError;
  int32_t typeFlags;
  const void *unitTable;
  DBsqlCommArea *commArea;
  const char *text;       // PL/SQL block text, empty for precompiled statements
  DBsqlHostVariable *hosts;
};

// The runtime entry (platform interface): executes a statement for a
// connection's runtime context. Here it stores -1012 and does nothing else.
void DBsqlRuntimeExecute(void *runtimeContext, void *unitContext, DBsqlStatement *statement,
                         const char *unitName);
// Runs one statement of a unit on the current database's connection and
// returns the status the runtime left.
int32_t DBsqlRun(const char *unitName, int32_t index, const char *text, DBsqlHostVariable *hosts,
                 int32_t hostCount);
// Reports a failing statement; returns the status to give the caller.
int DBsqlError(const char *unitName, int line);

// A statement text from a format whose %s arguments are quoted literals'
// contents: every single quote is doubled, so record texts cannot change what
// the statement does. Supports %s, %d, %u, %ld and %%. Caller frees; null when
// out of memory.
char *DBsqlFormat(const char *format, ...);
// The text with single quotes doubled (caller frees).
char *DBsqlEscape(const char *text);

char *DBselectValue(const char *statement);
char *DBselectValueLocked(const char *statement);
int DBcreateOracleID(int32_t type, char *systemId, char *creationDate, int32_t *number);
int DBcreateOracleIDLocked(int32_t type, char *systemId, char *creationDate, int32_t *number);
int DBcount(const char *clause, int32_t *count);
int DBcountLocked(const char *clause, int32_t *count);
int DBgetDicomUID(char *uid);
int DBloadObject(DBobject *record);
int DBselectObjects(int32_t type, int32_t *count, DBobject **first, const char *where);
int DBselectMultiple(int32_t type, int32_t *count, DBobject **list, const char *where);
