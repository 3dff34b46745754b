// SQL statement execution and the runtime entry.
#include "Ob_db/Db/DBsql.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBstatus.h"

// Runs SQL statements against the current database and turns their outcome into the layer's status
// codes. Statements go through DBsqlRun, which fills a descriptor, calls the runtime entry and
// reads the status back from the shared DBsqlca, all inside the critical section. The entry stores
// -1012 each time, so callers end in their error branch. The Locked variants hold the section
// across a whole sequence of statements; the plain ones release it between statements, so another
// thread's statement can then change DBsqlca.
DBsqlCommArea DBsqlca = {0, 0};

namespace {

// Per-database connection table (databases 0 to 9); nothing fills it here.
struct Connection {
  // Measured with strlen, so the terminator must lie inside the array: at most 63 characters.
  char name[64];
  void *runtimeContext;
};
Connection gConnections[10];

// Shared host variable carrying the connection name of every statement.
struct {
  // The text is copied without its terminator, so this length alone tells where the name ends.
  uint16_t length;
  char text[64];
} gConnectionName;

// Appends to what `out` already holds. O'Neil becomes O''Neil, which SQL reads as one literal with
// a single quote in it; null adds nothing.
void appendEscaped(std::string &out, const char *text) {
  for (const char *p = text ? text : ""; *p; ++p) {
    if (*p == '\'') out += '\'';
    out += *p;
  }
}

}  // namespace

void DBsqlRuntimeExecute(void *, void *, DBsqlStatement *statement, const char *) {
  // A missing statement or area falls back to the shared area, so the status always has somewhere
  // to go.
  DBsqlCommArea *area = statement && statement->commArea ? statement->commArea : &DBsqlca;
  area->status = DB_SQL_NOT_LOGGED_ON;
}

int32_t DBsqlRun(const char *unitName, int32_t index, const char *text, DBsqlHostVariable *hosts,
                 int32_t hostCount) {
  // The communication area and the connection-name host variable are shared:
  // one statement at a time, whoever the caller (the section is recursive).
  DBenterCriticalSection();
  // Read inside the section, because DBloadObject switches the current database for the length of
  // one statement.
  int16_t db = DBgetCurrentDatabase();
  void *runtime = nullptr;
  if (db >= 0 && db <= 9) {
    size_t n = std::strlen(gConnections[db].name);
    gConnectionName.length = (uint16_t)n;
    std::memcpy(gConnectionName.text, gConnections[db].name, n);
    runtime = gConnections[db].runtimeContext;
  } else {
    // A database number outside 0 to 9 still runs the statement, with an empty connection name and
    // a null runtime context.
    gConnectionName.length = 0;
  }
  DBsqlStatement st = {};
  st.version = 10;
  st.hostCount = hostCount;
  st.iterations = 1;
  st.index = index;
  st.commArea = &DBsqlca;
  st.text = text ? text : "";
  st.hosts = hosts;
  DBsqlRuntimeExecute(runtime, nullptr, &st, unitName);
  // Copied before the section is left; afterwards another thread's statement may overwrite the
  // shared area.
  int32_t status = DBsqlca.status;
  DBleaveCriticalSection();
  return status;
}

int DBsqlError(const char *, int) { return DB_SQL_NOT_LOGGED_ON; }

char *DBsqlEscape(const char *text) {
  std::string out;
  appendEscaped(out, text);
  return strdup(out.c_str());
}

// Arguments are taken in the order of the specifiers, so their types must match exactly. The
// format's own text is copied unchanged and only %s arguments are escaped: "N='%s' AND K=%d" with
// O'Neil and 5 gives N='O''Neil' AND K=5. The quotes around a literal belong in the format.
char *DBsqlFormat(const char *format, ...) {
  if (!format) return nullptr;
  std::string out;
  va_list ap;
  va_start(ap, format);
  for (const char *p = format; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    ++p;
    // Room enough for the longest number: a 64-bit long takes at most 20 characters and a
    // terminator.
    char num[32];
    switch (*p) {
      case 's':
        appendEscaped(out, va_arg(ap, const char *));
        break;
      case 'd':
        std::snprintf(num, sizeof num, "%d", va_arg(ap, int));
        out += num;
        break;
      case 'u':
        std::snprintf(num, sizeof num, "%u", va_arg(ap, unsigned));
        out += num;
        break;
      case 'l':
        if (p[1] == 'd') {
          ++p;
          std::snprintf(num, sizeof num, "%ld", va_arg(ap, long));
          out += num;
        }
        break;
      case '%':
        out += '%';
        break;
      case 0:
        // A lone % at the end is dropped. Stepping back lets the loop's ++p land on the terminator
        // again instead of running past it.
        --p;
        break;
      default:
        // An unknown specifier is copied as it stands and consumes no argument, so %x stays %x.
        out += '%';
        out += *p;
        break;
    }
  }
  va_end(ap);
  return strdup(out.c_str());
}

char *DBselectValue(const char *statement) {
  if (!statement || !*statement) {
    std::fprintf(stderr, "DBselectValue: statement is NULL\n");
    return nullptr;
  }
  // PREPARE, OPEN, FETCH the first column; the first failure ends it.
  if (DBsqlRun("DBexecSqlCommand", 1, statement, nullptr, 0) < 0) {
    DBsqlError("DBexecSqlCommand", 0);
    std::fprintf(stderr, "DBselectValue: clause=\n%s\n", statement);
    DBsqlRun("DBexecSqlCommand", 4, nullptr, nullptr, 0);  // CLOSE
    return nullptr;
  }
  return nullptr;
}

char *DBselectValueLocked(const char *statement) {
  DBenterCriticalSection();
  char *v = DBselectValue(statement);
  DBleaveCriticalSection();
  return v;
}

// A type without a sequence of its own draws its numbers from SEQ_MM.
static const char *sequenceOf(int32_t type) {
  switch (type) {
    case DB_Series: return "SEQ_SERIES.NEXTVAL";
    case DB_Sound: return "SEQ_SOUND.NEXTVAL";
    case DB_Text: return "SEQ_TEXT.NEXTVAL";
    case DB_Patient: return "SEQ_PATIENT.NEXTVAL";
    case DB_Study: return "SEQ_STUDY.NEXTVAL";
    case DB_Curve: return "SEQ_CURVE.NEXTVAL";
    case DB_Image: return "SEQ_IMAGE.NEXTVAL";
    case DB_ModalityLut: return "SEQ_MODALITYLUT.NEXTVAL";
    case DB_Overlay: return "SEQ_OVERLAY.NEXTVAL";
    case DB_VoiLut: return "SEQ_VOILUT.NEXTVAL";
    default: return "SEQ_MM.NEXTVAL";
  }
}

int DBcreateOracleID(int32_t type, char *systemId, char *creationDate, int32_t *number) {
  std::string statement =
      "SELECT SystemID, TO_CHAR (SysDate, 'DD-MON-YY','NLS_CALENDAR=Gregorian "
      "NLS_DATE_LANGUAGE=American'),";
  statement += sequenceOf(type);
  statement += " FROM System";
  // The entries follow the select list: SystemID, date, sequence number. Both text buffers must
  // have at least the sizes given here, and `number` must point to 32 bits.
  DBsqlHostVariable hosts[3] = {{systemId, DB_SYSTEM_ID_SIZE, 0, nullptr, 0, 0},
                                {creationDate, DB_CREATION_DATE_SIZE, 0, nullptr, 0, 0},
                                {number, 4, 0, nullptr, 0, 0}};
  int32_t status = DBsqlRun("DBconnect", 1, statement.c_str(), hosts, 3);
  if (status < 0) {
    int s = DBsqlError("DBconnect", 0);
    std::fprintf(stderr, "DBcreateOracleID: clause=\n%s\n", statement.c_str());
    DBsqlRun("DBconnect", 2, nullptr, nullptr, 0);
    return s;
  }
  return DB_OK;
}

int DBcreateOracleIDLocked(int32_t type, char *systemId, char *creationDate, int32_t *number) {
  DBenterCriticalSection();
  int s = DBcreateOracleID(type, systemId, creationDate, number);
  DBleaveCriticalSection();
  return s;
}

int DBcount(const char *clause, int32_t *count) {
  std::string statement = "SELECT COUNT(*) ";
  statement += clause ? clause : "";
  int32_t status = DBsqlRun("DBcount", 1, statement.c_str(), nullptr, 0);  // PREPARE, OPEN
  if (status < 0) {
    int s = DBsqlError("DBcount", 0);
    DBsqlRun("DBcount", 3, nullptr, nullptr, 0);  // CLOSE
    return s;
  }
  // Taken before the FETCH as the mark against which a fetched row shows up.
  int32_t rowsBefore = DBsqlca.rowsProcessed;
  int32_t value = 0;
  DBsqlHostVariable host = {&value, 4, 0, nullptr, 0, 0};
  status = DBsqlRun("DBcount", 2, nullptr, &host, 1);  // FETCH
  if (status < 0) {
    int s = DBsqlError("DBcount", 0);
    DBsqlRun("DBcount", 3, nullptr, nullptr, 0);
    return s;
  }
  DBsqlRun("DBcount", 3, nullptr, nullptr, 0);
  // A row count that has not moved means no row arrived, even though no status was negative (1403
  // is positive). The count is then 0 and the call fails.
  if (DBsqlca.rowsProcessed == rowsBefore) {
    if (count) *count = 0;
    return DB_ERR_FAILED;
  }
  if (count) *count = value;
  return DB_OK;
}

// Holding the recursive section over all the statements keeps the row counts that DBcount compares
// free of other threads' work.
int DBcountLocked(const char *clause, int32_t *count) {
  DBenterCriticalSection();
  int s = DBcount(clause, count);
  DBleaveCriticalSection();
  return s;
}

int DBgetDicomUID(char *uid) {
  DBenterCriticalSection();
  if (uid) uid[0] = 0;
  DBleaveCriticalSection();
  return DB_SQL_NOT_LOGGED_ON;
}

int DBloadObject(DBobject *record) {
  if (!record) return DB_ERR_FAILED;
  if (!DBgetTableInfo(record->objectType)) return DB_ERR_NO_TABLE;
  DBenterCriticalSection();
  // The record is loaded from the database it came from. Switching, running and restoring share
  // one section, so no other holder of it sees the temporary database number.
  int16_t saved = DBsetCurrentDatabase(record->sourceId);
  int32_t status = DBsqlRun("DBload", 1, nullptr, nullptr, 0);
  DBsetCurrentDatabase(saved);
  DBleaveCriticalSection();
  return status < 0 ? DBsqlError("DBload", 0) : DB_OK;
}

int DBselectObjects(int32_t type, int32_t *count, DBobject **first, const char *where) {
  // The type is checked before the outputs are touched: with DB_ERR_NO_TABLE they keep their old
  // values, while past this point they are cleared.
  if (!DBgetTableInfo(type)) return DB_ERR_NO_TABLE;
  if (count) *count = 0;
  if (first) *first = nullptr;
  (void)where;
  // No statement runs without a connection: no records.
  return DB_SQL_NOT_LOGGED_ON;
}

int DBselectMultiple(int32_t type, int32_t *count, DBobject **list, const char *where) {
  // Only these combined types are accepted; a plain table type such as DB_Study gets
  // DB_ERR_NO_TABLE and leaves the outputs alone.
  switch (type) {
    case DB_EquipMultiple:
    case DB_EquipSCMultiple:
    case DB_ImageUSCMultiple:
    case DB_ImageUSMultiple:
    case DB_PatientMultiple:
    case DB_SeriesMultiple:
    case DB_StudyMultiple:
    case DB_VisitMultiple:
    case DB_VoiLutMultiple:
    case DB_OverlayMultiple:
    case DB_CurveMultiple:
      break;
    default:
      return DB_ERR_NO_TABLE;
  }
  if (count) *count = 0;
  if (list) *list = nullptr;
  (void)where;
  return DB_SQL_NOT_LOGGED_ON;
}
