/*
 * Checks how database numbers fall into kinds, how pseudo databases are handed out, and what state
 * is kept per thread. The handed-out numbers and the patient key mode outlast a test, so a test
 * must restore what it changes or use a band of its own.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Ob_db/Db/DBcontext.h"
#include "Ob_db/Db/DBfiles.h"
#include "Ob_db/Db/DBstatus.h"

TEST(DBcontext, SourceKindBands) {
  struct {
    int16_t db;
    int kind;
  } cases[] = {{0, 0},     {9, 0},     {10, -1},   {-1, 1},    {-1024, 1}, {-1025, 2},
               {-2048, 2}, {-2049, 3}, {-4096, 4}, {-5120, 5}, {-6144, 6}, {-6145, -1},
               {32767, -1}, {-32768, -1}};
  // The cases sit on the band edges: -1024 is still kind 1 and -1025 already kind 2, while -1
  // means no kind.
  for (const auto &c : cases) EXPECT_EQ(DBgetSourceKind(c.db), c.kind) << c.db;
}

// Kind 2 is used by this test only, so its band starts fresh in any run order.
TEST(DBcontext, PseudoDatabaseBandIsHandedOutOnceAndThenFails) {
  int16_t db = 0;
  ASSERT_EQ(DBnewPseudoDatabase(2, &db), DB_OK);
  EXPECT_EQ(db, -1025);
  // One number is already taken, so 1023 more calls lead from -1025 down to -2048.
  for (int i = 2; i <= 1024; ++i) ASSERT_EQ(DBnewPseudoDatabase(2, &db), DB_OK);
  EXPECT_EQ(db, -2048);
  // A marker value: a failed call must leave the output alone.
  db = 77;
  EXPECT_EQ(DBnewPseudoDatabase(2, &db), DB_ERR_FAILED);
  EXPECT_EQ(db, 77);
  EXPECT_EQ(DBnewPseudoDatabase(2, &db), DB_ERR_FAILED);

  for (int kind : {0, 7, -1}) {
    EXPECT_EQ(DBnewPseudoDatabase(kind, &db), DB_ERR_FAILED) << kind;
    EXPECT_EQ(db, 77);
  }
}

TEST(DBcontext, PatientKeyModeKeepsOnlyValidModes) {
  EXPECT_EQ(DBgetDicomDirPatientPK(), 2);
  for (int bad : {0, 4, -1}) {
    DBsetDicomDirPatientPK(bad);
    EXPECT_EQ(DBgetDicomDirPatientPK(), 2);
  }
  DBsetDicomDirPatientPK(3);
  EXPECT_EQ(DBgetDicomDirPatientPK(), 3);
  DBsetDicomDirPatientPK(2);
}

TEST(DBcontext, CurrentDatabaseIsPerThreadAndRestorable) {
  int16_t before = DBsetCurrentDatabase(-1030);
  EXPECT_EQ(DBgetCurrentDatabase(), -1030);
  int16_t seen = 0;
  int32_t timeout = 0;
  std::thread([&] {
    seen = DBgetCurrentDatabase();
    timeout = DBgetThreadContext()->fetchTimeout;
    // This 5 must stay in the new thread; the caller still sees -1030 afterwards.
    DBsetCurrentDatabase(5);
  }).join();
  EXPECT_EQ(seen, -1);
  EXPECT_EQ(timeout, 3600);
  EXPECT_EQ(DBgetCurrentDatabase(), -1030);
  EXPECT_EQ(DBsetCurrentDatabase(before), -1030);
  EXPECT_EQ(DBgetCurrentDatabase(), before);
}

TEST(DBcontext, InitSystemSucceedsAndLocksAreRecursive) {
  EXPECT_EQ(DBinitSystem(), 1);
  EXPECT_NE(DBgetVolumeSerialNumber(), 0u);
  DBenterCriticalSection();
  DBenterCriticalSection();
  DBleaveCriticalSection();
  DBleaveCriticalSection();
  EXPECT_EQ(DBfreeDirectoryCache(), DB_OK);
}
