#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcache.h"
#include "Ob_db/Db/DBcontext.h"
#include "support/current_db.h"

namespace {

using support::CurrentDb;

studyOB *study(int16_t source, const char *uid) {
  CurrentDb db(source);
  studyOB *s = DBallocStudy();
  std::snprintf(s->studyInstanceUid, sizeof s->studyInstanceUid, "%s", uid);
  return s;
}

patientOB *patient(int16_t source, const char *id, const char *family, const char *first = "") {
  CurrentDb db(source);
  patientOB *p = DBallocPatient();
  std::snprintf(p->patientId, sizeof p->patientId, "%s", id);
  DBsetOwnedText(&p->familyName, family, std::strlen(family));
  DBsetOwnedText(&p->firstName, first, std::strlen(first));
  return p;
}

std::string keyOf(const DBobject *r) {
  char *k = DBgetObjectCacheKey(r);
  std::string s = k ? k : "<none>";
  std::free(k);
  return s;
}

}  // namespace

TEST(DBcache, KeysBySourceAndType) {
  studyOB *st = study(-1025, "1.2.3");
  seriesOB *se;
  {
    CurrentDb db(-3);
    se = DBallocSeries();
    std::strcpy(se->seriesInstanceUid, "1.2.3.4");
    std::strcpy(se->instanceUid, "not the series UID");
  }
  studyOB *sql = study(3, "1.2.3");
  std::strcpy(sql->systemId, "SYS");
  std::strcpy(sql->creationDate, "NULL");
  sql->number = 9;
  EXPECT_EQ(keyOf(st), "DICOMDIR.1025.ST.1.2.3");
  EXPECT_EQ(keyOf(se), "DICOM.3.SE.1.2.3.4");
  EXPECT_EQ(keyOf(sql), "SQL.3.ST.SYS.NULL.9");
  studyOB *none = study(10, "1.2.3");
  EXPECT_EQ(keyOf(none), "<none>");
  EXPECT_EQ(DBcacheObject(none), nullptr);
  EXPECT_EQ(DBgetReferenceCount(none), 1);
  DBfreeStudy(st);
  DBfreeSeries(se);
  DBfreeStudy(sql);
  DBfreeStudy(none);
}

TEST(DBcache, EqualKeysShareOneRecord) {
  studyOB *a = study(-1025, "9.8.7");
  studyOB *b = study(-1025, "9.8.7");
  studyOB *other = study(-1026, "9.8.7");
  ASSERT_EQ(DBcacheObject(a), a);
  EXPECT_EQ(DBcacheObject(b), a);  // b is released
  EXPECT_EQ(DBgetReferenceCount(a), 2);
  EXPECT_EQ(DBcacheObject(other), other);
  EXPECT_EQ(keyOf(other).rfind("DICOMDIR.1026.", 0), 0u);
  // The same record twice: one more reference.
  EXPECT_EQ(DBcacheObject(a), a);
  EXPECT_EQ(DBgetReferenceCount(a), 3);

  // Without a UID nothing is cached and the record keeps its reference.
  studyOB *empty = study(-1025, "");
  EXPECT_EQ(DBcacheObject(empty), nullptr);
  EXPECT_EQ(DBgetReferenceCount(empty), 1);
  DBfreeStudy(empty);

  // Once the cached record is gone, the key is free for a new record.
  DBfreeStudy(a);
  DBfreeStudy(a);
  DBfreeStudy(a);
  studyOB *c = study(-1025, "9.8.7");
  EXPECT_EQ(DBcacheObject(c), c);
  EXPECT_EQ(DBgetReferenceCount(c), 1);
  DBfreeStudy(c);
  DBfreeStudy(other);
}

// A caller that changes a cached record's UID and caches it again: the
// record is listed once, under the key it has now; the old key is free for
// the record that really carries it.
TEST(DBcache, ARecordCachedAgainUnderANewKeyLeavesItsOldOne) {
  const long before = DBcacheCount();
  studyOB *a = study(-1027, "4.4.1");
  ASSERT_EQ(DBcacheObject(a), a);
  std::snprintf(a->studyInstanceUid, sizeof a->studyInstanceUid, "%s", "4.4.2");
  EXPECT_EQ(DBcacheObject(a), a);  // entered anew: no reference added
  EXPECT_EQ(DBgetReferenceCount(a), 1);
  EXPECT_EQ(DBcacheCount(), before + 1);
  studyOB *old = study(-1027, "4.4.1");
  EXPECT_EQ(DBcacheObject(old), old);  // not a, which is 4.4.2 now
  studyOB *same = study(-1027, "4.4.2");
  EXPECT_EQ(DBcacheObject(same), a);  // same is released
  EXPECT_EQ(DBgetReferenceCount(a), 2);
  EXPECT_EQ(DBcacheCount(), before + 2);
  for (int i = 0; i < 2; ++i) DBfreeStudy(a);
  DBfreeStudy(old);
  EXPECT_EQ(DBcacheCount(), before);
}

TEST(DBcache, PatientKeyModes) {
  // DICOMDIR mode 1 merges by patient ID, mode 2 also needs the family name.
  DBsetDicomDirPatientPK(1);
  patientOB *a = patient(-1100, "P1", "DOE");
  patientOB *b = patient(-1100, "P1", "ROE");
  EXPECT_EQ(keyOf(a), "DICOMDIR.1100.PA.P1");
  ASSERT_EQ(DBcacheObject(a), a);
  EXPECT_EQ(DBcacheObject(b), a);
  DBsetDicomDirPatientPK(2);
  patientOB *c = patient(-1100, "P1", "ROE");
  EXPECT_EQ(keyOf(c), "DICOMDIR.1100.PA.P1.ROE");
  EXPECT_EQ(DBcacheObject(c), c);
  DBsetDicomDirPatientPK(3);
  patientOB *d = patient(-1100, "P1", "ROE", "JO");
  EXPECT_EQ(keyOf(d), "DICOMDIR.1100.PA.P1.ROE.JO");
  DBfreePatient(d);
  DBsetDicomDirPatientPK(2);

  patientOB *f = patient(-2050, "P1", "DOE");
  EXPECT_EQ(keyOf(f), "FILEOPEN.2050.PA.P1.DOE");
  DBsetPatientCacheKeyMode(1);
  EXPECT_EQ(keyOf(f), "FILEOPEN.2050.PA.P1");
  DBsetPatientCacheKeyMode(7);
  EXPECT_EQ(keyOf(f), "FILEOPEN.2050.PA.P1.DOE");
  patientOB *dicom = patient(-5, "P1", "DOE");
  EXPECT_EQ(keyOf(dicom), "DICOM.5.PA.P1@@.@@DOE");
  DBfreePatient(dicom);
  patientOB *sonos = patient(-3100, "P1", "DOE");
  std::strcpy(sonos->stationId, "HP SONOS 5500");
  EXPECT_EQ(keyOf(sonos), "HPSONOS.3100.PA.HP SONOS 5500");
  DBfreePatient(a);
  DBfreePatient(a);
  DBfreePatient(c);
  DBfreePatient(f);
  DBfreePatient(sonos);
}

// Key parts are joined so that different parts never give the same key.
TEST(DBcache, DottedAndEmptyPatientsNeverMerge) {
  struct {
    int16_t source;
    const char *id1, *name1, *id2, *name2;
  } cases[] = {{-1100, "1.2", "3", "1", "2.3"},
               {-1100, "A\\", ".B", "A\\.", "B"},
               {-7, "X@@", "", "X", "@@"},
               {-7, "#1", "", "", ""},
               {-1100, "", "", "", ""},
               {-7, "", "", "", ""}};
  for (const auto &c : cases) {
    patientOB *p1 = patient(c.source, c.id1, c.name1);
    patientOB *p2 = patient(c.source, c.id2, c.name2);
    EXPECT_NE(keyOf(p1), keyOf(p2)) << keyOf(p1);
    ASSERT_EQ(DBcacheObject(p1), p1);
    EXPECT_EQ(DBcacheObject(p2), p2) << keyOf(p1);
    EXPECT_EQ(DBgetReferenceCount(p1), 1);
    DBfreePatient(p1);
    DBfreePatient(p2);
  }
}

// Keys arriving in sorted order must not degrade the cache into a list.
TEST(DBcache, HundredThousandKeysInSortedOrder) {
  const int n = 100000;
  long before = DBcacheCount();
  std::vector<resultsOB *> records;
  records.reserve(n);
  CurrentDb db(-1200);
  char uid[32];
  for (int i = 0; i < n; ++i) {
    resultsOB *r = DBallocResults();
    std::snprintf(r->instanceUid, sizeof r->instanceUid, "1.2.%08d", i);
    ASSERT_EQ(DBcacheObject(r), r);
    records.push_back(r);
  }
  EXPECT_EQ(DBcacheCount(), before + n);
  resultsOB *again = DBallocResults();
  std::snprintf(uid, sizeof uid, "1.2.%08d", 50000);
  std::strcpy(again->instanceUid, uid);
  EXPECT_EQ(DBcacheObject(again), records[50000]);
  DBfreeResults(records[50000]);
  for (resultsOB *r : records) DBfreeResults(r);
  EXPECT_EQ(DBcacheCount(), before);
}

// The last release on one thread races cache hits on another: a hit must never
// hand out a record that is being freed (AddressSanitizer would report it).
TEST(DBcache, ReleaseOnAnotherThread) {
  std::atomic<bool> failed{false};
  auto worker = [&] {
    for (int i = 0; i < 3000; ++i) {
      studyOB *s = study(-1300, "7.7.7");
      DBobject *c = DBcacheObject(s);
      if (!c || DBgetReferenceCount(c) < 1) failed = true;
      if (c) DBfreeObject(c);
    }
  };
  std::thread t1(worker), t2(worker), t3(worker);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_FALSE(failed);
  studyOB *s = study(-1300, "7.7.7");
  EXPECT_EQ(DBcacheObject(s), s);  // nothing of the old entries is left
  DBfreeStudy(s);
}

// A released record leaves the cache whatever its history, and a record the
// cache never held carries no mark (its release asks the cache nothing).
// After each row the cache is as before and every UID it used is free: a
// fresh record with it is entered as itself, not handed a freed one.
TEST(DBcache, ReleasedRecordsLeaveNothingBehind) {
  const int16_t source = -1400;
  struct Row {
    const char *name;
    void (*steps)(int16_t source);
    const char *uids[2];
  } rows[] = {
      {"cached record released",
       [](int16_t src) {
         studyOB *a = study(src, "5.1");
         ASSERT_EQ(DBcacheObject(a), a);
         EXPECT_TRUE(a->cacheEntered);
         DBfreeStudy(a);
       },
       {"5.1"}},
      {"record with a key never given to the cache",
       [](int16_t src) {
         studyOB *a = study(src, "5.2");
         EXPECT_FALSE(a->cacheEntered);
         EXPECT_FALSE(DBisCachedRecord(a));
         DBfreeStudy(a);
       },
       {"5.2"}},
      {"record without a key",
       [](int16_t src) {
         studyOB *a = study(src, "");
         EXPECT_EQ(DBcacheObject(a), nullptr);
         EXPECT_FALSE(a->cacheEntered);
         DBfreeStudy(a);
       },
       {}},
      {"equal record released by the cache, then the cached one",
       [](int16_t src) {
         studyOB *a = study(src, "5.3");
         ASSERT_EQ(DBcacheObject(a), a);
         studyOB *b = study(src, "5.3");
         EXPECT_FALSE(b->cacheEntered);
         EXPECT_EQ(DBcacheObject(b), a);  // b is released
         DBfreeStudy(a);
         DBfreeStudy(a);
       },
       {"5.3"}},
      {"record freed, a new one made (maybe at its address) and cached",
       [](int16_t src) {
         for (int i = 0; i < 4; ++i) {
           studyOB *a = study(src, "5.4");
           EXPECT_FALSE(a->cacheEntered) << i;
           ASSERT_EQ(DBcacheObject(a), a);
           DBfreeStudy(a);
         }
       },
       {"5.4"}},
      {"record cached under two keys in turn",
       [](int16_t src) {
         studyOB *a = study(src, "5.5");
         ASSERT_EQ(DBcacheObject(a), a);
         std::snprintf(a->studyInstanceUid, sizeof a->studyInstanceUid, "%s", "5.6");
         ASSERT_EQ(DBcacheObject(a), a);
         DBfreeStudy(a);
       },
       {"5.5", "5.6"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const long before = DBcacheCount();
    row.steps(source);
    EXPECT_EQ(DBcacheCount(), before);
    for (const char *uid : row.uids) {
      if (!uid) continue;
      studyOB *fresh = study(source, uid);
      EXPECT_EQ(DBcacheObject(fresh), fresh) << uid;
      EXPECT_EQ(DBgetReferenceCount(fresh), 1) << uid;
      DBfreeStudy(fresh);
    }
    EXPECT_EQ(DBcacheCount(), before);
  }
}
