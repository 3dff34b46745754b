// Record keys, DICOM UIDs and the database's date texts.
#include "Ob_db/Db/DBkeys.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBsql.h"
#include "Ob_db/Db/DBstatus.h"

namespace {

// The key columns of a record, by its table's key form, as a list of slots
// (string column with its capacity, or integer column).
struct Slot {
  char *text;
  size_t size;
  int32_t *number;
};

int slotsOf(DBobject *r, DBkeyForm form, Slot *s) {
  switch (form) {
    case DB_KEY_STANDARD:
      s[0] = {r->systemId, sizeof r->systemId, nullptr};
      s[1] = {r->creationDate, sizeof r->creationDate, nullptr};
      s[2] = {nullptr, 0, &r->number};
      return 3;
    case DB_KEY_SYSTEM: {
      systemOB *sy = static_cast<systemOB *>(r);
      s[0] = {sy->systemId, sizeof sy->systemId, nullptr};
      s[1] = {sy->networkId, sizeof sy->networkId, nullptr};
      s[2] = {nullptr, 0, &sy->release};
      return 3;
    }
    case DB_KEY_RESOURCES: {
      resourcesOB *re = static_cast<resourcesOB *>(r);
      s[0] = {re->resourceName, sizeof re->resourceName, nullptr};
      return 1;
    }
    case DB_KEY_ORAFILE: {
      oraFileOB *xx = static_cast<oraFileOB *>(r);
      s[0] = {xx->fileNameId, sizeof xx->fileNameId, nullptr};
      return 1;
    }
    case DB_KEY_MULTDIR: {
      multDirOB *mt = static_cast<multDirOB *>(r);
      s[0] = {mt->mediaType, sizeof mt->mediaType, nullptr};
      s[1] = {mt->machine, sizeof mt->machine, nullptr};
      s[2] = {mt->mountPoint, sizeof mt->mountPoint, nullptr};
      s[3] = {mt->link, sizeof mt->link, nullptr};
      return 4;
    }
    case DB_KEY_DESCRIBED:
    case DB_KEY_FILEBACKUP: {
      // FileAttributes, Persistence and FileBackup share the described key.
      int32_t *type;
      DBrecordRef *ref;
      if (r->objectType == DB_FileAttributes) {
        type = &static_cast<fileAttributesOB *>(r)->describedType;
        ref = &static_cast<fileAttributesOB *>(r)->describedRef;
      } else if (r->objectType == DB_Persistence) {
        type = &static_cast<persistenceOB *>(r)->describedType;
        ref = &static_cast<persistenceOB *>(r)->describedRef;
      } else {
        type = &static_cast<fileBackupOB *>(r)->describedType;
        ref = &static_cast<fileBackupOB *>(r)->describedRef;
      }
      s[0] = {nullptr, 0, type};
      s[1] = {ref->systemId, sizeof ref->systemId, nullptr};
      s[2] = {ref->creationDate, sizeof ref->creationDate, nullptr};
      s[3] = {nullptr, 0, &ref->number};
      if (form == DB_KEY_DESCRIBED) return 4;
      fileBackupOB *fb = static_cast<fileBackupOB *>(r);
      s[4] = {fb->archiveMedia, sizeof fb->archiveMedia, nullptr};
      return 5;
    }
  }
  return 0;
}

// Writes the key text of a record of the given table into out (at least
// DB_KEY_TEXT_SIZE bytes). Returns its length, or -1 when the record is not of
// a layout the table's form can read or the key would exceed 96 characters.
int buildKey(const DBobject *record, const DBtableInfo *table, char *out) {
  if (!record || !table) return -1;
  DBkeyForm form = table->keyForm;
  // Special forms read table-specific fields: the record must be of that table.
  if (form != DB_KEY_STANDARD && record->objectType != table->type) return -1;
  Slot s[5];
  int n = slotsOf(const_cast<DBobject *>(record), form, s);
  char buf[1024];
  size_t len = (size_t)std::snprintf(buf, sizeof buf, "%s", table->code);
  for (int i = 0; i < n; ++i) {
    int w;
    if (s[i].text)
      w = std::snprintf(buf + len, sizeof buf - len, ".%.*s", (int)s[i].size, s[i].text);
    else
      w = std::snprintf(buf + len, sizeof buf - len, ".%d", *s[i].number);
    if (w < 0 || (size_t)w >= sizeof buf - len) return -1;
    len += (size_t)w;
  }
  if (len > DB_KEY_TEXT_MAX) return -1;
  std::memcpy(out, buf, len + 1);
  return (int)len;
}

// Reads the parts of a key text into the record's key columns, like the
// "%[^.]" / "%d" scan formats: a text part takes one or more characters up to
// the next "."; the scan stops at the first part that does not match, leaving
// the remaining columns zero. A part too long for its column fails the parse.
bool parseKey(const char *key, DBobject *record, DBkeyForm form) {
  Slot s[5];
  int n = slotsOf(record, form, s);
  const char *p = key;
  // The code: read and dropped.
  const char *dot = std::strchr(p, '.');
  if (p[0] == '.' || p[0] == 0) return true;
  if (!dot) return true;
  p = dot + 1;
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      if (*p != '.') return true;
      ++p;
    }
    if (s[i].text) {
      size_t len = std::strcspn(p, ".");
      if (len == 0) return true;
      if (len + 2 > s[i].size) return false;
      std::memcpy(s[i].text, p, len);
      s[i].text[len] = 0;
      p += len;
    } else {
      errno = 0;
      char *end;
      long long v = std::strtoll(p, &end, 10);
      if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return true;
      *s[i].number = (int32_t)v;
      p = end;
    }
  }
  return true;
}

const char *const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

}  // namespace

char *DBbuildKeyOfTable(const DBobject *record, int32_t type) {
  char key[DB_KEY_TEXT_SIZE];
  if (buildKey(record, DBgetTableInfo(type), key) < 0) return nullptr;
  return strdup(key);
}

int DBformatKeyOfTable(DBobject *record, int32_t type) {
  if (!record) return 0;
  char key[DB_KEY_TEXT_SIZE];
  int len = buildKey(record, DBgetTableInfo(type), key);
  if (len < 0) {
    // A stale key would name another record.
    record->keyText[0] = 0;
    return 0;
  }
  std::memcpy(record->keyText, key, (size_t)len + 1);
  return len;
}

DBobject *DBparseKeyOfTable(const char *keyText, int32_t type) {
  const DBtableInfo *table = DBgetTableInfo(type);
  if (!keyText || !table) return nullptr;
  size_t len = std::strlen(keyText);
  if (len > DB_KEY_TEXT_MAX) return nullptr;
  DBobject *record = DBallocObject(type);
  if (!record) return nullptr;
  if (!parseKey(keyText, record, table->keyForm)) {
    DBfreeObject(record);
    return nullptr;
  }
  std::memcpy(record->keyText, keyText, len + 1);
  return record;
}

char *DBgetObjectFilename(const DBobject *record) {
  if (!record) return nullptr;
  return DBbuildKeyOfTable(record, record->objectType);
}

int DBformatObjectID(DBobject *record) {
  if (!record || !DBgetTableInfo(record->objectType)) return 0;
  return DBformatKeyOfTable(record, record->objectType);
}

DBobject *DBparseObjectID(const char *keyText) {
  const DBtableInfo *table = DBgetTableInfoByCode(keyText);
  return table ? DBparseKeyOfTable(keyText, table->type) : nullptr;
}

int DBparseDate(const char *text, int *day, int *month, int *year) {
  if (!text || !day || !month || !year) return DB_OK;
  char mon[3];
  int d = 0, y = 0;
  if (std::sscanf(text, "%d-%3c-00%d", &d, mon, &y) != 3) {
    if (std::sscanf(text, "%d-%3c-%d", &d, mon, &y) != 3) return DB_OK;
    if (y >= 0 && y < 100) y += y < 50 ? 2000 : 1900;
  }
  *day = d;
  *year = y;
  *month = 0;
  for (int i = 0; i < 12; ++i)
    if (std::memcmp(mon, kMonths[i], 3) == 0) *month = i + 1;
  return DB_OK;
}

int DBcompareDates(const char *a, const char *b) {
  int da = 0, ma = 0, ya = 0, db = 0, mb = 0, yb = 0;
  DBparseDate(a, &da, &ma, &ya);
  DBparseDate(b, &db, &mb, &yb);
  if (ya != yb) return ya - yb;
  if (ma != mb) return ma - mb;
  return da - db;
}

int DBformatDicomUID(char *out, size_t size, uint32_t serial, const struct tm *utc, uint32_t pid,
                     uint32_t sequence) {
  if (!out || !utc) return -1;
  int n = std::snprintf(out, size, "1.2.999.7.51.2.1.2.1%u.1%.4u%.2u%.2u.1%.2u%.2u%.2u.1%u.1%u", serial,
                        (unsigned)(utc->tm_year + 1900), (unsigned)(utc->tm_mon + 1), (unsigned)utc->tm_mday,
                        (unsigned)utc->tm_hour, (unsigned)utc->tm_min, (unsigned)utc->tm_sec, pid, sequence);
  if (n < 0 || (size_t)n >= size) {
    if (size) out[0] = 0;
    return -1;
  }
  return n;
}

// Uniqueness: the volume serial and the process id tell machines and processes
// apart; within a process the sequence restarts every second and never repeats
// within one (when it runs out, the next UID waits for the next second).
char *DBcreateDicomUID(void) {
  static std::mutex uidMutex;
  static time_t lastSecond = 0;
  static uint32_t sequence = 0;
  const uint32_t kSequenceLimit = 100000;  // keeps the UID within 64 characters

  DBthreadContext *ctx = DBgetThreadContext();
  int16_t saved = DBsetCurrentDatabase(-1);  // UIDs come from no SQL database
  uint32_t serial = DBgetVolumeSerialNumber();
  time_t now;
  uint32_t seq;
  {
    std::unique_lock<std::mutex> lock(uidMutex);
    for (;;) {
      now = std::time(nullptr);
      if (now < lastSecond) now = lastSecond;  // clock stepped back: stay on the last second
      if (now != lastSecond) {
        lastSecond = now;
        sequence = 0;
      }
      if (sequence < kSequenceLimit) break;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      lock.lock();
    }
    seq = sequence++;
  }
  struct tm t;
  gmtime_r(&now, &t);
  DBformatDicomUID(ctx->dicomUid, sizeof ctx->dicomUid, serial, &t, (uint32_t)getpid(), seq);
  DBsetCurrentDatabase(saved);
  return ctx->dicomUid;
}
