// Object cache.
#include "Ob_db/Db/DBcache.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBkeys.h"
#include "Ob_db/Db/DBmemory.h"

namespace {

// Keys compare byte by byte as unsigned characters (std::string's order). The
// map is balanced whatever the insertion order; the reverse index finds the
// entries of a record by identity when it is released.
typedef std::map<std::string, DBobject *> KeyMap;
struct Cache {
  KeyMap byKey;
  std::unordered_multimap<const DBobject *, KeyMap::iterator> byRecord;
};

std::recursive_mutex &cacheSection() {
  static std::recursive_mutex section;
  return section;
}
Cache *gCache = nullptr;
int gPatientKeyMode = 0;

// Wipes a key text before its memory goes back.
void wipe(std::string &s) {
  volatile char *p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// The mark adds no byte: the header's size is what its last field ends at,
// rounded to its alignment, as without the mark.
constexpr size_t kHeaderEnd = offsetof(DBobject, stationId) + DB_STATION_ID_SIZE;
static_assert(sizeof(DBobject) ==
              (kHeaderEnd + alignof(DBobject) - 1) / alignof(DBobject) * alignof(DBobject));

void releaseHook(DBobject *record) {
  std::lock_guard<std::recursive_mutex> lock(cacheSection());
  // Most records freed were never cached (a file's own chain, identity
  // temporaries): the mark, read under the lock that sets it, spares them
  // the look-up. A cached record always carries it.
  if (!gCache || !record->cacheEntered) return;
  // Every entry of the record goes: a record cached under two keys (its UID
  // changed in between) must not leave a dangling entry behind.
  auto range = gCache->byRecord.equal_range(record);
  for (auto it = range.first; it != range.second; ++it) {
    std::string key = it->second->first;
    gCache->byKey.erase(it->second);
    wipe(key);
  }
  gCache->byRecord.erase(range.first, range.second);
}

// A record is cached under the key it has now: the entries it left under
// keys it no longer has (its UID changed since) would merge the records that
// do carry them into it.
void forgetOtherKeys(const DBobject *record, const std::string &key) {
  auto range = gCache->byRecord.equal_range(record);
  for (auto it = range.first; it != range.second;) {
    if (it->second->first == key) {
      ++it;
      continue;
    }
    std::string old = it->second->first;
    gCache->byKey.erase(it->second);
    wipe(old);
    it = gCache->byRecord.erase(it);
  }
}

// Patient key parts are escaped so that the joins cannot be ambiguous: "\"
// escapes ".", "#" and itself; "#" only appears unescaped in the key of a
// patient without identification.
void appendPart(std::string &out, const char *text, size_t size) {
  size_t n = strnlen(text, size);
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '.' || c == '#' || c == '\\') out += '\\';
    out += c;
  }
}

bool emptyText(const char *text, size_t size) { return strnlen(text, size) == 0; }

bool patientPart(const patientOB *p, int kind, std::string &out) {
  out += "PA";
  bool identified;
  if (kind == DB_SOURCE_DICOMDIR || kind == DB_SOURCE_FILEOPEN) {
    int fields;  // 1: ID, 2: ID and family name, 3: ID, family and first name
    if (kind == DB_SOURCE_DICOMDIR)
      fields = DBgetDicomDirPatientPK();
    else
      fields = gPatientKeyMode == 1 ? 1 : 2;
    identified =
        !emptyText(p->patientId, sizeof p->patientId) ||
        (fields >= 2 && !emptyText(DBownedText(p->familyName), DB_PERSON_NAME_PART_SIZE)) ||
        (fields >= 3 && !emptyText(DBownedText(p->firstName), DB_PERSON_NAME_PART_SIZE));
    if (identified) {
      out += '.';
      appendPart(out, p->patientId, sizeof p->patientId);
      if (fields >= 2) {
        out += '.';
        appendPart(out, DBownedText(p->familyName), DB_PERSON_NAME_PART_SIZE);
      }
      if (fields >= 3) {
        out += '.';
        appendPart(out, DBownedText(p->firstName), DB_PERSON_NAME_PART_SIZE);
      }
    }
  } else if (kind == DB_SOURCE_HPSONOS || kind == DB_SOURCE_ATL) {
    identified = !emptyText(p->stationId, sizeof p->stationId);
    if (identified) {
      out += '.';
      appendPart(out, p->stationId, sizeof p->stationId);
    }
  } else {
    identified = !emptyText(p->patientId, sizeof p->patientId) ||
                 !emptyText(DBownedText(p->familyName), DB_PERSON_NAME_PART_SIZE);
    if (identified) {
      out += '.';
      appendPart(out, p->patientId, sizeof p->patientId);
      out += "@@.@@";
      appendPart(out, DBownedText(p->familyName), DB_PERSON_NAME_PART_SIZE);
    }
  }
  if (!identified) {
    // Patients without identification never merge: the record's own address
    // names it while it lives (its entry leaves the cache when it is freed).
    char own[32];
    std::snprintf(own, sizeof own, ".#%llx", (unsigned long long)(uintptr_t)p);
    out += own;
  }
  return true;
}

// The instance UID that names an object of the given type, or null.
const char *uidOf(const DBobject *r, const char **code, size_t *size) {
  switch (r->objectType) {
    case DB_Series: *code = "SE"; *size = 66; return static_cast<const seriesOB *>(r)->seriesInstanceUid;
    case DB_Sound: *code = "SO"; *size = 66; return static_cast<const textOB *>(r)->instanceUid;
    case DB_Text: *code = "TE"; *size = 66; return static_cast<const textOB *>(r)->instanceUid;
    case DB_Study: *code = "ST"; *size = 66; return static_cast<const studyOB *>(r)->studyInstanceUid;
    case DB_Image: *code = "IM"; *size = 66; return static_cast<const imageOB *>(r)->instanceUid;
    case DB_Results: *code = "RT"; *size = 66; return static_cast<const resultsOB *>(r)->instanceUid;
    case DB_Interpretation: *code = "IN"; *size = 66; return static_cast<const interpretationOB *>(r)->instanceUid;
    case DB_KeyImageNote: *code = "KI"; *size = 66; return static_cast<const keyImageNoteOB *>(r)->instanceUid;
    default: return nullptr;
  }
}

bool cacheKey(const DBobject *r, std::string &out) {
  int kind = DBgetSourceKind(r->sourceId);
  if (kind == DB_SOURCE_NONE) return false;
  char prefix[32];
  if (kind == DB_SOURCE_SQL) {
    std::snprintf(prefix, sizeof prefix, "SQL.%d.", r->sourceId);
    char *name = DBgetObjectFilename(r);
    if (!name) return false;
    out = prefix;
    out += name;
    std::free(name);
    if (r->objectType == DB_Series) {
      const seriesOB *s = static_cast<const seriesOB *>(r);
      if (!emptyText(s->partitionId, sizeof s->partitionId)) {
        out += '.';
        out.append(s->partitionId, strnlen(s->partitionId, sizeof s->partitionId));
      }
    }
    return true;
  }
  std::snprintf(prefix, sizeof prefix, "%s.%d.", DBgetSourceKindName(kind), -(int)r->sourceId);
  out = prefix;
  if (r->objectType == DB_Patient) return patientPart(static_cast<const patientOB *>(r), kind, out);
  const char *code;
  size_t size;
  const char *uid = uidOf(r, &code, &size);
  if (!uid || emptyText(uid, size)) return false;
  out += code;
  out += '.';
  out.append(uid, strnlen(uid, size));
  return true;
}

}  // namespace

void DBcacheEnter(void) { cacheSection().lock(); }
void DBcacheLeave(void) { cacheSection().unlock(); }

char *DBgetObjectCacheKey(const DBobject *record) {
  if (!record) return nullptr;
  std::string key;
  if (!cacheKey(record, key)) return nullptr;
  return strdup(key.c_str());
}

void DBsetPatientCacheKeyMode(int value) { gPatientKeyMode = value == 1 ? 1 : 0; }

bool DBisCachedRecord(const DBobject *record) {
  std::lock_guard<std::recursive_mutex> lock(cacheSection());
  return gCache && gCache->byRecord.count(record) > 0;
}

long DBcacheCount(void) {
  std::lock_guard<std::recursive_mutex> lock(cacheSection());
  return gCache ? (long)gCache->byKey.size() : 0;
}

DBobject *DBcacheObject(DBobject *record) {
  if (!record) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(cacheSection());
  if (!gCache) {
    gCache = new (std::nothrow) Cache;
    if (!gCache) return nullptr;
    DBmemorySetReleaseHook(releaseHook);
  }
  std::string key;
  if (!cacheKey(record, key)) return nullptr;
  forgetOtherKeys(record, key);
  auto found = gCache->byKey.find(key);
  if (found == gCache->byKey.end()) {
    auto it = gCache->byKey.emplace(std::move(key), record).first;
    gCache->byRecord.emplace(record, it);
    record->cacheEntered = 1;
    return record;
  }
  DBobject *cached = found->second;
  if (cached != record) DBfreeObject(record);
  DBaddReference(cached);
  wipe(key);
  return cached;
}
