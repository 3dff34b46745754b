// Allocation tracking is switched by the environment and read once per
// process, so the switched cases run in a fresh child process each.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBmemory.h"

namespace {

class DBallocTracking : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs in the child: checks that end the child with a status.
void trackedChecks() {
  studyOB *s = DBallocStudy();
  if (DBmemoryIsAllocated(s) != 1) std::exit(2);
  // A record of the same table made by other means is not known.
  studyOB *foreign = static_cast<studyOB *>(std::calloc(1, sizeof(studyOB)));
  foreign->objectType = DB_Study;
  foreign->refCount = 1;
  if (DBmemoryIsAllocated(foreign) != 0) std::exit(3);
  DBfreeStudy(foreign);  // message, and without an abort level it goes on
  std::free(foreign);
  DBobject odd = {};
  odd.objectType = 95;
  if (DBmemoryIsAllocated(&odd) != 0) std::exit(4);
  odd.objectType = 0;
  if (DBmemoryIsAllocated(&odd) != 0) std::exit(5);
  // A second release of a freed record stops before touching it.
  DBfreeStudy(s);
  DBfreeStudy(s);
  seriesLocalizerOB *l = DBallocSeriesLocalizer();
  if (DBmemoryIsAllocated(l) != 1) std::exit(6);
  DBfreeSeriesLocalizer(l);
  std::exit(0);
}

}  // namespace

TEST_F(DBallocTracking, OffByDefault) {
  if (std::getenv("MM_LEVEL_MEMORY_CHECK")) GTEST_SKIP() << "tracking switched on in this environment";
  EXPECT_EQ(DBmemoryIsAllocated(nullptr), 1);
  DBobject odd = {};
  odd.objectType = 200;
  EXPECT_EQ(DBmemoryIsAllocated(&odd), 1);
}

TEST_F(DBallocTracking, CheckLevelRegistersAndReportsForeignRecords) {
  setenv("MM_LEVEL_MEMORY_CHECK", "1", 1);
  unsetenv("MM_LEVEL_MEMORY_ABORT");
  EXPECT_EXIT(trackedChecks(), testing::ExitedWithCode(0),
              "MM_LEVEL_MEMORY_CHECK=1\nMM_LEVEL_MEMORY_ABORT=0\nMM_LEVEL_MEMORY_STATS=0\nMM_LEVEL_MEMORY_FREE=0"
              "(.|\n)*DBfreeStudy: object [0-9]+ is already released or has never been allocated by DBallocStudy"
              "(.|\n)*DBmemoryIsAllocated: bad object type: 95(.|\n)*bad object type: 0"
              "(.|\n)*DBfreeStudy: object [0-9]+ is already released");
  unsetenv("MM_LEVEL_MEMORY_CHECK");
}

TEST_F(DBallocTracking, AbortLevelEndsTheProcessOnAForeignRelease) {
  setenv("MM_LEVEL_MEMORY_CHECK", "1", 1);
  setenv("MM_LEVEL_MEMORY_ABORT", "1", 1);
  EXPECT_DEATH(
      {
        DBobject *foreign = static_cast<DBobject *>(std::calloc(1, sizeof(studyOB)));
        foreign->objectType = DB_Study;
        foreign->refCount = 1;
        DBfreeObject(foreign);
      },
      "already released or has never been allocated");
  unsetenv("MM_LEVEL_MEMORY_CHECK");
  unsetenv("MM_LEVEL_MEMORY_ABORT");
}

TEST_F(DBallocTracking, LevelLinesOnlyWhenCheckingButMutexLineAlways) {
  unsetenv("MM_LEVEL_MEMORY_CHECK");
  EXPECT_EXIT(
      {
        MemoryMutex();
        std::exit(DBmemoryGetLevels().check);
      },
      testing::ExitedWithCode(0), "^MemoryMutex: [0-9a-f]+\n$");
  setenv("MM_LEVEL_MEMORY_CHECK", "x", 1);  // not a number: 0
  EXPECT_EXIT(
      {
        MemoryMutex();
        std::exit(DBmemoryGetLevels().check);
      },
      testing::ExitedWithCode(0), "^MemoryMutex: [0-9a-f]+\n$");
  setenv("MM_LEVEL_MEMORY_CHECK", "2", 1);
  setenv("MM_LEVEL_MEMORY_FREE", "1", 1);
  // With the free level a registered record always counts as allocated.
  EXPECT_EXIT(
      {
        DBobject *r = DBallocObject(DB_Image);
        std::exit(DBmemoryIsAllocated(r) == 1 && DBmemoryGetLevels().free == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "MM_LEVEL_MEMORY_CHECK=2\n(.|\n)*MM_LEVEL_MEMORY_FREE=1\n");
  unsetenv("MM_LEVEL_MEMORY_CHECK");
  unsetenv("MM_LEVEL_MEMORY_FREE");
}
