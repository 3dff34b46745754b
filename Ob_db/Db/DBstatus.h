// Status codes of the database layer.
#pragma once

#define DB_OK 0
#define DB_ERR_FAILED -10002         // no memory, null argument, exhausted band, nothing found
#define DB_ERR_NO_MEMORY -10005      // no memory for a deferred copy
#define DB_ERR_NO_PACKAGE -10007     // table without a second-archive-media package
#define DB_ERR_NO_TABLE -10015       // type number that is no table's
#define DB_ERR_NULL_RECORD -10017
#define DB_ERR_TIMEOUT -10018
#define DB_ERR_INTERRUPTED -10020
#define DB_ERR_FETCH_REGISTER -10037 // fetch service cannot be registered
#define DB_FETCH_STATE_0 -10038
#define DB_FETCH_STATE_3_4 -10039
#define DB_FETCH_STATE_1 -10040
#define DB_FETCH_STATE_2 -10041
#define DB_FETCH_STATE_6 -10042
#define DB_FETCH_STATE_OTHER -10043

// The database's own codes.
#define DB_SQL_NO_ROWS 1403
#define DB_SQL_NOT_LOGGED_ON -1012
