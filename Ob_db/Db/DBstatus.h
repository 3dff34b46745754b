// Status codes of the database layer, and its rules.
//
// Out of memory: records, texts and cache entries are checked allocations
// (malloc, new (std::nothrow)); a failure is reported as DB_ERR_FAILED or
// DB_ERR_NO_MEMORY, or as a null record. Small fixed objects and the
// standard containers of working texts are not checked: their failure ends
// the process.
#pragma once

#include <stdint.h>

enum : int32_t {
  DB_OK = 0,
  DB_ERR_FAILED = -10002,      // no memory, null argument, exhausted band, nothing found
  DB_ERR_NO_MEMORY = -10005,   // no memory for a deferred copy
  DB_ERR_NO_PACKAGE = -10007,  // table without a second-archive-media package
  DB_ERR_NO_TABLE = -10015,    // type number that is no table's
  DB_ERR_NULL_RECORD = -10017,
  DB_ERR_TIMEOUT = -10018,
  DB_ERR_INTERRUPTED = -10020,
  DB_ERR_FETCH_REGISTER = -10037,  // fetch service cannot be registered
  DB_FETCH_STATE_0 = -10038,
  DB_FETCH_STATE_3_4 = -10039,
  DB_FETCH_STATE_1 = -10040,
  DB_FETCH_STATE_2 = -10041,
  DB_FETCH_STATE_6 = -10042,
  DB_FETCH_STATE_OTHER = -10043,
};

// The database's own codes.
enum : int32_t {
  DB_SQL_NO_ROWS = 1403,
  DB_SQL_NOT_LOGGED_ON = -1012,
};
