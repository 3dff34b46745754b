/*
 * Checks how records are allocated by type, counted by reference, kept in lists, numbered on
 * creation and released. A record comes from an alloc or create call with one reference; a release
 * takes one away, and the last one also frees what the record owns. The current database belongs
 * to the thread: a CurrentDb on the stack sets it, and records made while it lives carry that
 * number as their sourceId. It also decides how a create call numbers a study: within the thread
 * for -1025, through an SQL sequence for 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBstatus.h"
#include "support/current_db.h"

namespace {

using support::CurrentDb;

// Compares byte by byte, so padding and pointers count as well; with n at 0 the answer is true.
bool allZero(const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

}  // namespace

// Every table: allocation by type sets the header and nothing else, release frees.
TEST(DBalloc, EveryTableAllocatesAZeroRecordWithItsHeader) {
  CurrentDb db(-1030);
  int tables = 0;
  // The range is wider than the set of tables: its gaps show that a type without table info gets
  // no record either.
  for (int32_t type = 0; type <= 100; ++type) {
    const DBtableInfo *info = DBgetTableInfo(type);
    DBobject *r = DBallocObject(type);
    if (!info) {
      EXPECT_EQ(r, nullptr) << type;
      continue;
    }
    ++tables;
    ASSERT_NE(r, nullptr) << type;
    EXPECT_EQ(r->objectType, type);
    EXPECT_EQ(r->sourceId, -1030);
    EXPECT_EQ(r->layoutNumber, DB_LAYOUT_NUMBER);
    EXPECT_EQ(r->next, nullptr);
    EXPECT_EQ(r->previous, nullptr);
    EXPECT_EQ(DBgetReferenceCount(r), 1);
    EXPECT_EQ(DBgetObjectSize(r), info->size);
    // The header ends where keyText begins, so everything from there to the size given in the
    // table info must be zero.
    EXPECT_TRUE(allZero(r->keyText, info->size - offsetof(DBobject, keyText))) << info->name;
    EXPECT_EQ(DBgetTableInfoByCode(info->code), info) << info->code;
    EXPECT_EQ(DBfreeObject(r), DB_OK);
  }
  // Types without table info are skipped above, so it takes this count to notice a table that
  // dropped out.
  EXPECT_EQ(tables, 62);
  DBobject *localizer = DBallocObject(94);
  ASSERT_NE(localizer, nullptr);
  EXPECT_EQ(DBgetTableInfo(localizer->objectType)->name, std::string("SeriesLocalizer"));
  DBfreeObject(localizer);
}

TEST(DBalloc, ReferencesAndReleaseByType) {
  studyOB *s = DBallocStudy();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(DBaddReference(s), DB_OK);
  EXPECT_EQ(DBgetReferenceCount(s), 2);
  // The typed and the generic release work on the same count: 2 falls to 1 here, and DBfreeObject
  // takes the last one.
  EXPECT_EQ(DBfreeStudy(s), DB_OK);
  EXPECT_EQ(DBgetReferenceCount(s), 1);
  EXPECT_EQ(DBfreeObject(s), DB_OK);  // frees it (ASan would see any leak or reuse)

  EXPECT_EQ(DBaddReference(nullptr), DB_ERR_FAILED);
  EXPECT_EQ(DBfreeObject(nullptr), DB_OK);
  EXPECT_EQ(DBfreeStudy(nullptr), DB_OK);

  // A type number that is no table's: refused, record untouched.
  DBobject fake = {};
  fake.objectType = 51;
  fake.refCount = 1;
  // The record lives on the stack, so a release that went through would hand the allocator memory
  // it never gave out.
  EXPECT_EQ(DBfreeObject(&fake), DB_ERR_NO_TABLE);
  EXPECT_EQ(fake.refCount, 1);
  EXPECT_EQ(DBhasGeneratedID(DB_MultDir), DB_ERR_FAILED);
  EXPECT_EQ(DBhasGeneratedID(DB_Study), DB_OK);
}

TEST(DBalloc, ResizeListGrowsShrinksAndEmpties) {
  DBobject *list = nullptr;
  ASSERT_EQ(DBresizeObjectList(DB_StudyMultiple, &list, 3), DB_OK);
  int n = 0;
  for (DBobject *r = list; r; r = r->next, ++n) EXPECT_EQ(r->objectType, DB_StudyMultiple);
  EXPECT_EQ(n, 3);
  DBobject *first = list, *second = list->next;
  ASSERT_EQ(DBresizeObjectList(DB_StudyMultiple, &list, 3), DB_OK);
  EXPECT_EQ(list, first);
  EXPECT_EQ(list->next, second);
  // Shrinking cuts from the tail, so the head keeps its address and pointers to the records that
  // stay remain valid.
  ASSERT_EQ(DBresizeObjectList(DB_StudyMultiple, &list, 1), DB_OK);
  EXPECT_EQ(list, first);
  EXPECT_EQ(list->next, nullptr);
  ASSERT_EQ(DBresizeObjectList(DB_StudyMultiple, &list, 0), DB_OK);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(DBresizeObjectList(DB_StudyMultiple, &list, 2), DB_OK);
  // A negative count acts like 0: the records are freed and the head pointer is set to null.
  ASSERT_EQ(DBresizeObjectList(DB_StudyMultiple, &list, -4), DB_OK);
  EXPECT_EQ(list, nullptr);
}

TEST(DBalloc, FreeListCutsItOffItsPredecessor) {
  DBobject *list = nullptr;
  ASSERT_EQ(DBresizeObjectList(DB_PatientMultiple, &list, 3), DB_OK);
  DBobject *second = list->next;
  // The back link is set by hand because the release finds the predecessor through it and clears
  // that record's next. Without this, list->next would point at freed memory and the release of
  // list would run into it.
  second->previous = list;
  EXPECT_EQ(DBfreeObjectList(second), DB_OK);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(DBfreeObjectList(list), DB_OK);
  EXPECT_EQ(DBfreeObjectList(nullptr), DB_OK);
}

TEST(DBalloc, NotSqlNumberingIsPerThreadAndTable) {
  auto run = [](std::string *out) {
    // Set inside the lambda because the current database of the starting thread does not carry
    // over to a new one.
    CurrentDb db(-1025);
    studyOB *a = DBcreateStudy();
    studyOB *b = DBcreateStudy();
    seriesOB *c = DBcreateSeries();
    char expect[32];
    // The system id holds the thread id in hexadecimal, so thread 500 gives NotSql1f4.
    std::snprintf(expect, sizeof expect, "NotSql%x", (unsigned)gettid());
    bool ok = a && b && c && std::string(a->systemId) == expect && std::string(a->creationDate) == "NULL" &&
              a->number == 0 && b->number == 1 && c->number == 0 && a->keyText[0] == 0 && a->sourceId == -1025;
    *out = ok ? "ok" : "bad";
    DBfreeStudy(a);
    DBfreeStudy(b);
    DBfreeSeries(c);
  };
  std::string r1, r2;
  std::thread t1(run, &r1), t2(run, &r2);
  t1.join();
  t2.join();
  // Both threads expect studies 0 and 1 and series 0. A counter shared by the threads would give
  // one of them higher numbers, and one shared by the tables would number the series 2.
  EXPECT_EQ(r1, "ok");
  EXPECT_EQ(r2, "ok");
  EXPECT_EQ(DBcreateObject(DB_Sound), nullptr);  // no create operation
}

TEST(DBalloc, CreationWithAnSqlDatabaseFails) {
  CurrentDb db(0);
  testing::internal::CaptureStderr();
  // Database 0 sends the create to an SQL sequence; that fails here, and the caller gets null
  // while the attempted query goes to stderr.
  EXPECT_EQ(DBcreateStudy(), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("DBcreateOracleID: clause=\n"), std::string::npos);
  EXPECT_NE(err.find("SEQ_STUDY.NEXTVAL FROM System\n"), std::string::npos);
}

TEST(DBalloc, LastReleaseFreesOwnedBufferAndDeletesOraFile) {
  imageNMOB *nm = DBallocImageNM();
  ASSERT_NE(nm, nullptr);
  nm->buffer = std::malloc(64);  // LeakSanitizer checks it goes with the record
  DBfreeImageNM(nm);

  std::string path = testing::TempDir() + "db_orafile_" + std::to_string(getpid());
  FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  oraFileOB *ora = DBallocOraFile();
  std::snprintf(ora->localPath, sizeof ora->localPath, "%s", path.c_str());
  DBaddReference(ora);
  // The count goes from 2 to 1, so the file must stay; the next release reaches 0 and deletes it.
  DBfreeOraFile(ora);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);  // still referenced
  DBfreeOraFile(ora);
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  oraFileOB *missing = DBallocOraFile();
  std::snprintf(missing->localPath, sizeof missing->localPath, "%s", path.c_str());
  // The path was deleted just above, and a file that is already gone does not make the release
  // fail.
  EXPECT_EQ(DBfreeOraFile(missing), DB_OK);
}

// A patient's name parts are held at the length of their texts: the record
// costs what it did before names were kept whole (2,480 bytes), whatever
// the longest name; a part is replaced, emptied and freed with the record
// on its last release (LeakSanitizer sees any text left behind), by each
// release path.
TEST(DBalloc, PatientNamePartsAreOwnedTextsOfTheirLength) {
  constexpr size_t kBeforeWholeNames = 2480;
  EXPECT_LE(sizeof(patientOB), kBeforeWholeNames);
  const std::string longest(DB_PERSON_NAME_PART_SIZE - 2, 'x');
  // Pass 0 ends with the typed release and pass 1 with the generic one, as both must free the
  // texts.
  for (int path = 0; path < 2; ++path) {
    patientOB *p = DBallocPatient();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(DBownedText(p->familyName), "");
    ASSERT_TRUE(DBsetOwnedText(&p->familyName, longest.c_str(), longest.size()));
    EXPECT_EQ(std::string(DBownedText(p->familyName)), longest);
    // The length counts bytes and needs no terminator at that place. The long text set before is
    // replaced, so it has to be freed here.
    ASSERT_TRUE(DBsetOwnedText(&p->familyName, "Yamada=山田", 3));  // the first bytes only
    EXPECT_STREQ(DBownedText(p->familyName), "Yam");
    ASSERT_TRUE(DBsetOwnedText(&p->firstName, "Tarou", 5));
    ASSERT_TRUE(DBsetOwnedText(&p->suffixName, "Jr", 2));
    // A length of 0 frees the text and leaves a null pointer, which DBownedText reads as an empty
    // string.
    ASSERT_TRUE(DBsetOwnedText(&p->suffixName, "", 0));
    EXPECT_EQ(p->suffixName, nullptr);
    EXPECT_EQ(DBaddReference(p), DB_OK);
    EXPECT_EQ(DBfreePatient(p), DB_OK);  // a reference left: the texts stay
    EXPECT_STREQ(DBownedText(p->firstName), "Tarou");
    EXPECT_EQ(path == 0 ? DBfreePatient(p) : DBfreeObject(p), DB_OK);
  }
}
