// Record allocation, reference counts and the per-table families.
#include "Ob_db/Db/DBalloc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Ob_db/Db/DBcache.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBkeys.h"
#include "Ob_db/Db/DBmemory.h"
#include "Ob_db/Db/DBsql.h"
#include "Ob_db/Db/DBstatus.h"

namespace {

// Makes, counts and releases database records of every table listed in DB_TABLES. That list is
// expanded into a static description table, an index by object type and the typed functions for
// each table, which hand over to a few shared helpers. Allocation zero-fills a record, stamps it
// with the current database and registers it with the memory tracker; release checks that
// registration, drops one reference and destroys the record with the last one. Creation also gives
// the record an identity, from the database or, without one, from the thread.
#define DB_TABLE_INFO(Name, T, type, code, create, form) {type, #Name, code, sizeof(T), create, form},
const DBtableInfo kTables[] = {DB_TABLES(DB_TABLE_INFO)};
#undef DB_TABLE_INFO

// Index from object type to table description. Numbers without a table stay null: Lut is 2 and
// Series is 5, so entries 3 and 4 are empty. A new table's type must not exceed
// DB_MAX_OBJECT_TYPE, or the constructor writes past the array.
struct TypeIndex {
  const DBtableInfo *byType[DB_MAX_OBJECT_TYPE + 1] = {};
  TypeIndex() {
    for (const DBtableInfo &t : kTables) byType[t.type] = &t;
  }
};
const TypeIndex kIndex;

std::atomic_ref<int32_t> refOf(DBobject *record) { return std::atomic_ref<int32_t>(record->refCount); }

DBobject *allocRecord(const DBtableInfo *table) {
  // The zero fill matters beyond tidiness: owned pointers start null, so releaseOwned can free
  // them unconditionally, and cacheEntered starts clear, so the cache's release hook skips records
  // that were never cached.
  DBobject *record = (DBobject *)std::calloc(1, table->size);
  if (!record) return nullptr;
  record->objectType = table->type;
  record->sourceId = DBgetCurrentDatabase();
  record->layoutNumber = DB_LAYOUT_NUMBER;
  record->next = nullptr;
  record->previous = nullptr;
  record->refCount = 1;
  // Registration is what lets releaseRecord accept this record later.
  DBmemoryTrackObject(record);
  return record;
}

// What a record owns outside itself, given back with its memory.
void releaseOwned(DBobject *record) {
  if (record->objectType == DB_Patient) {
    patientOB *p = static_cast<patientOB *>(record);
    for (char **part :
         {&p->familyName, &p->firstName, &p->middleName, &p->prefixName, &p->suffixName}) {
      std::free(*part);
      *part = nullptr;
    }
  } else if (record->objectType == DB_ImageNM) {
    imageNMOB *nm = static_cast<imageNMOB *>(record);
    std::free(nm->buffer);
    nm->buffer = nullptr;
  } else if (record->objectType == DB_OraFile) {
    oraFileOB *ora = static_cast<oraFileOB *>(record);
    struct stat st;
    // The local file goes with its record, but just when the path is set and names a regular file.
    if (ora->localPath[0] && stat(ora->localPath, &st) == 0 && S_ISREG(st.st_mode)) unlink(ora->localPath);
  }
}

int releaseRecord(DBobject *record, const DBtableInfo *table) {
  if (!record) return DB_OK;
  if (!DBmemoryIsAllocatedAs(record, table->type)) {
    std::fprintf(stderr,
                 "DBfree%s: object %lld is already released or has never been allocated by DBalloc%s\n",
                 table->name, (long long)(intptr_t)record, table->name);
    DBmemoryAbortCheck(1);
    // Releasing it anyway would touch memory that is not a live record.
    return DB_OK;
  }
  // The last release and the removal from the object cache happen under the
  // cache lock, so that a cache hit never hands out a dying record.
  DBcacheEnter();
  // fetch_sub returns the count before the subtraction: from 2, left is 1 and the record stays;
  // from 1, left is 0 and it is destroyed.
  int32_t left = refOf(record).fetch_sub(1) - 1;
  if (left > 0) {
    DBcacheLeave();
    return DB_OK;
  }
  // Must come before DBmemoryRelease, since it reads the pointers to free from the record itself.
  releaseOwned(record);
  DBmemoryRelease(record);
  DBcacheLeave();
  return DB_OK;
}

// The calling thread's "NotSql" identifier, made once a thread: a listing
// makes a record per image, and each asked the system for the thread.
const char *threadNotSqlId() {
  thread_local char id[DB_SYSTEM_ID_SIZE] = {};
  // Thread 4660, for example, gives "NotSql1234", as the number is written in hexadecimal.
  if (!id[0]) std::snprintf(id, sizeof id, "NotSql%x", (unsigned)gettid());
  return id;
}

// "NotSql" followed by the thread identifier: unique per thread and table.
DBobject *allocNotSql(const DBtableInfo *table) {
  DBobject *record = allocRecord(table);
  if (!record) return nullptr;
  static_assert(sizeof record->systemId == DB_SYSTEM_ID_SIZE);
  // Copies the whole fixed-size field, terminator and zero padding included; the assertion above
  // keeps both sizes equal.
  std::memcpy(record->systemId, threadNotSqlId(), sizeof record->systemId);
  std::strcpy(record->creationDate, "NULL");
  DBthreadContext *ctx = DBgetThreadContext();
  // The thread's counter for this type tells apart records that share the same systemId.
  record->number = ctx->counters[table->type]++;
  return record;
}

DBobject *createRecord(const DBtableInfo *table) {
  // A negative current database means there is none to issue a key, so the record is numbered
  // locally.
  if (DBgetCurrentDatabase() < 0) return allocNotSql(table);
  DBobject *record = allocRecord(table);
  if (!record) return nullptr;
  if (DBcreateOracleIDLocked(table->type, record->systemId, record->creationDate, &record->number) != DB_OK) {
    // The record is still unshared, uncached and without owned texts, so it can go straight back
    // without releaseRecord.
    DBmemoryRelease(record);
    return nullptr;
  }
  // Here 0 is the failure value, unlike the status codes around it.
  if (DBformatObjectID(record) == 0) {
    DBmemoryRelease(record);
    return nullptr;
  }
  return record;
}

}  // namespace

const DBtableInfo *DBgetTableInfo(int32_t type) {
  if (type < 0 || type > DB_MAX_OBJECT_TYPE) return nullptr;
  return kIndex.byType[type];
}

const DBtableInfo *DBgetTableInfoByCode(const char *keyText) {
  // Both characters are tested first, so a text shorter than a code is never read past its end.
  // Only these two are compared, with case: "ST.1" finds Study, "st.1" finds nothing.
  if (!keyText || !keyText[0] || !keyText[1]) return nullptr;
  for (const DBtableInfo &t : kTables)
    if (t.code[0] == keyText[0] && t.code[1] == keyText[1]) return &t;
  return nullptr;
}

// The typed functions index kIndex without a null check, which holds because each one is generated
// from a row that also filled its entry.
#define DB_DEFINE_TABLE(Name, T, type, code, create, form)                                      \
  T *DBalloc##Name(void) { return static_cast<T *>(allocRecord(kIndex.byType[type])); }         \
  int DBfree##Name(T *record) { return releaseRecord(record, kIndex.byType[type]); }            \
  char *DBget##Name##ID(const T *record) { return DBbuildKeyOfTable(record, type); }            \
  int DBformat##Name##ID(T *record) { return DBformatKeyOfTable(record, type); }                \
  T *DBparse##Name##ID(const char *keyText) { return static_cast<T *>(DBparseKeyOfTable(keyText, type)); }
DB_TABLES(DB_DEFINE_TABLE)
#undef DB_DEFINE_TABLE

#define DB_DEFINE_CREATE(Name, T)                                                              \
  T *DBallocNotSql##Name(void) { return static_cast<T *>(DBallocNotSqlObject(DB_##Name)); }    \
  T *DBcreate##Name(void) { return static_cast<T *>(DBcreateObject(DB_##Name)); }
DB_DEFINE_CREATE(Lut, lutOB)
DB_DEFINE_CREATE(Series, seriesOB)
DB_DEFINE_CREATE(Text, textOB)
DB_DEFINE_CREATE(Patient, patientOB)
DB_DEFINE_CREATE(Study, studyOB)
DB_DEFINE_CREATE(CamProtocol, camProtocolOB)
DB_DEFINE_CREATE(AcqProtocol, acqProtocolOB)
DB_DEFINE_CREATE(Datalist, datalistOB)
DB_DEFINE_CREATE(PrivateData, privateDataOB)
DB_DEFINE_CREATE(Equipment, equipmentOB)
DB_DEFINE_CREATE(FrameOfRef, frameOfRefOB)
DB_DEFINE_CREATE(Image, imageOB)
DB_DEFINE_CREATE(ModalityLut, modalityLutOB)
DB_DEFINE_CREATE(VoiLut, voiLutOB)
DB_DEFINE_CREATE(ImportInfo, importInfoOB)
DB_DEFINE_CREATE(OverlayMultiple, overlayMultipleOB)
DB_DEFINE_CREATE(Results, resultsOB)
DB_DEFINE_CREATE(Interpretation, interpretationOB)
DB_DEFINE_CREATE(SeriesLocalizer, seriesLocalizerOB)
#undef DB_DEFINE_CREATE

DBobject *DBallocObject(int32_t type) {
  const DBtableInfo *table = DBgetTableInfo(type);
  return table ? allocRecord(table) : nullptr;
}

DBobject *DBallocNotSqlObject(int32_t type) {
  const DBtableInfo *table = DBgetTableInfo(type);
  // Tables not marked create give null here even though DBallocObject can allocate them.
  return table && table->create ? allocNotSql(table) : nullptr;
}

DBobject *DBcreateObject(int32_t type) {
  const DBtableInfo *table = DBgetTableInfo(type);
  return table && table->create ? createRecord(table) : nullptr;
}

int DBfreeObject(DBobject *record) {
  if (!record) return DB_OK;
  // The table comes from the record's own objectType; an unknown type releases nothing and is
  // reported.
  const DBtableInfo *table = DBgetTableInfo(record->objectType);
  if (!table) return DB_ERR_NO_TABLE;
  return releaseRecord(record, table);
}

int DBaddReference(DBobject *record) {
  if (!record) return DB_ERR_FAILED;
  // The caller must already hold a reference or the cache lock, as DBcacheObject does; otherwise
  // the last release could run first.
  refOf(record).fetch_add(1);
  return DB_OK;
}

int32_t DBgetReferenceCount(const DBobject *record) {
  if (!record) return 0;
  return std::atomic_ref<int32_t>(const_cast<DBobject *>(record)->refCount).load();
}

int DBfreeObjectList(DBobject *first) {
  if (!first) return DB_OK;
  // Freeing from the middle cuts the list: with A, B, C and first at B, A ends the remaining list
  // while B and C each lose a reference.
  if (first->previous) first->previous->next = nullptr;
  for (DBobject *r = first; r;) {
    // Read before the release, which may free r.
    DBobject *next = r->next;
    DBfreeObject(r);
    r = next;
  }
  return DB_OK;
}

int DBresizeObjectList(int32_t type, DBobject **list, int32_t n) {
  if (!list) return DB_ERR_FAILED;
  // link points at the pointer to fill next, first the caller's head and then each record's next,
  // so an empty list needs no special case. With two records and n = 3 one is appended; with n = 1
  // the second is released.
  DBobject **link = list;
  DBobject *prev = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    DBobject *r = *link;
    if (!r) {
      r = DBallocObject(type);
      if (!r) return DB_ERR_FAILED;  // the list stays well formed, just shorter
      *link = r;
    }
    prev = r;
    link = &r->next;
  }
  // Release what follows the n-th record; n <= 0 releases the whole list.
  DBobject *rest = *link;
  *link = nullptr;
  if (rest) {
    // The link was already cut above, so DBfreeObjectList must not follow it back.
    rest->previous = nullptr;
    DBfreeObjectList(rest);
  }
  (void)prev;
  return DB_OK;
}

size_t DBgetObjectSize(const DBobject *record) {
  if (!record) return 0;
  const DBtableInfo *table = DBgetTableInfo(record->objectType);
  return table ? table->size : 0;
}

bool DBsetOwnedText(char **slot, const char *text, size_t length) {
  if (!slot) return false;
  char *copy = nullptr;
  if (text && length > 0) {
    // The copy is made before the old text is freed, so text may point into the old one and a
    // failed allocation changes nothing.
    copy = static_cast<char *>(std::malloc(length + 1));
    if (!copy) return false;
    std::memcpy(copy, text, length);
    copy[length] = 0;
  }
  std::free(*slot);
  *slot = copy;
  return true;
}

// Returns a status, not a truth value: DB_OK means the key is generated, and types not listed,
// unknown numbers included, get DB_OK.
int DBhasGeneratedID(int32_t type) {
  switch (type) {
    case DB_Resources:
    case DB_System:
    case DB_LastQualityControl:
    case DB_MultDir:
    case DB_OraFile:
    case DB_Persistence:
    case DB_FileAttributes:
    case DB_FileBackup:
      return DB_ERR_FAILED;
    default:
      return DB_OK;
  }
}
