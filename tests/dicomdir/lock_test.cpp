/*
 * The first three tests fork processes over one temporary folder; the last uses two DCDdicomdir
 * objects in a single process. Each side opens its own object on the folder, so they meet through
 * the files and the lock and share no memory. A child reports through its exit status, because a
 * gtest failure recorded in a child would not reach the parent. Afterwards the parent reads the
 * index again and checks what the others left there.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "dcd_fixture.h"

using namespace dcdtest;

namespace {

OwnedDicomdir open(const std::string &folder) {
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(folder.c_str());
  return dd;
}

// The number n goes into the UID, the instance number and the file name, so different n give
// different images and the same n writes the same file again.
std::string addImage(const TempDir &src, int n) {
  ImageAttributes s;
  s.sopUid = "1.2.3.4.1.1." + std::to_string(n);
  s.instanceNumber = n;
  const std::string p = src / ("f" + std::to_string(n) + ".dcm");
  writeImage(p, s);
  return p;
}

}  // namespace

// One process holds the lock: another gives up cleanly after its wait, and
// succeeds once the lock is free.
TEST(DCDlock, SecondProcessWaitsOrFailsCleanly) {
  TempDir t, src;
  ASSERT_EQ(makeEmptyDicomdir(t.path), DCOD_OK);
  const std::string f1 = addImage(src, 1);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OwnedDicomdir dd = open(t.path);
    const bool locked = dd->Lock() == DCOD_OK;
    // The byte goes out after Lock returns, so the parent's read blocks until the lock is held. It
    // is sent even if Lock failed, so the parent does not hang; the exit status then tells of the
    // failure.
    if (write(ready[1], "x", 1) != 1) _exit(2);
    usleep(700 * 1000);
    dd->Unlock();
    _exit(locked ? 0 : 1);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const std::vector<char> before = readAll(t / "DICOMDIR");
  OwnedDicomdir dd = open(t.path);
  // The child holds the lock for about 700 ms: 100 ms runs out before that, and the 10000 ms set
  // below outlasts it.
  dd->SetLockTimeout(100);
  EXPECT_EQ(dd->AddFile(f1.c_str()), DCD_LOCKED);
  EXPECT_EQ(readAll(t / "DICOMDIR"), before);
  EXPECT_FALSE(exists(t / "CT000001"));
  EXPECT_EQ(dd->GetLockDepth(), 0);
  dd->SetLockTimeout(10000);
  EXPECT_EQ(dd->AddFile(f1.c_str()), DCOD_OK);  // waits for the other process
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(dd->Refresh(), DCOD_OK);
  EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_IMAGE), 1);
  dd.reset();
}

// Two processes adding files to one medium: every file of both is listed.
TEST(DCDlock, ConcurrentUpdatesKeepEveryChange) {
  TempDir t, src;
  ASSERT_EQ(makeEmptyDicomdir(t.path), DCOD_OK);
  std::vector<std::string> files;
  for (int n = 1; n <= 8; ++n) files.push_back(addImage(src, n));
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      OwnedDicomdir dd = open(t.path);
      int failures = 0;
      // Child 0 takes indexes 0, 2, 4, 6 and child 1 takes 1, 3, 5, 7; the count of failed adds
      // becomes the exit status.
      for (int n = k; n < 8; n += 2) failures += dd->AddFile(files[size_t(n)].c_str()) != DCOD_OK;
      // _exit runs no destructors, so the object is destroyed by hand first.
      dd.reset();
      _exit(failures);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    waitpid(kid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  OwnedDicomdir dd = open(t.path);
  ASSERT_EQ(dd->Load(), DCOD_OK);
  EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_PATIENT), 1);
  EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_IMAGE), 8);
  for (DCDrecord *r = dd->FindFirst(DCD_LEVEL_IMAGE, 4); r; r = r->FindNext(DCD_LEVEL_IMAGE, dd.get())) {
    char *p = dd->GetReferencedPath(r);
    EXPECT_TRUE(p && exists(p));
    free(p);
  }
  dd.reset();
}

// A process killed at any moment of its saves leaves a DICOMDIR that loads.
TEST(DCDlock, KilledSaveLeavesTheOldIndex) {
  TempDir t, src;
  ASSERT_EQ(makeEmptyDicomdir(t.path), DCOD_OK);
  for (int round = 0; round < 6; ++round) {
    const std::string f = addImage(src, round + 1);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      OwnedDicomdir dd = open(t.path);
      dd->AddFile(f.c_str());
      for (;;) {
        dd->Lock();
        dd->Save();
        dd->Unlock();
      }
    }
    // The delay grows from 20 ms in round 0 to 205 ms in round 5, so the kill lands at different
    // points of the add and the saves.
    usleep(useconds_t(20000 + 37000 * round));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    OwnedDicomdir dd = open(t.path);
    EXPECT_EQ(dd->Load(), DCOD_OK) << "round " << round;
    // An upper bound, since a child killed before its add was saved leaves no record for that
    // round.
    EXPECT_LE(countLevel(dd.get(), DCD_LEVEL_IMAGE), round + 1);
    dd.reset();
  }
}

// A batch of adds holds the lock from its first file to its commit.
TEST(DCDlock, BatchHoldsTheLockUntilCommit) {
  TempDir t, src;
  ASSERT_EQ(makeEmptyDicomdir(t.path), DCOD_OK);
  OwnedDicomdir dd = open(t.path);
  ASSERT_EQ(dd->AddFileToSet(addImage(src, 1).c_str(), false, nullptr, nullptr), DCOD_OK);
  ASSERT_EQ(dd->AddFileToSet(addImage(src, 2).c_str(), false, nullptr, "SUB"), DCOD_OK);
  EXPECT_GT(dd->GetLockDepth(), 0);
  EXPECT_TRUE(exists(t / "SUB/CT000002"));

  OwnedDicomdir other = open(t.path);
  other->SetLockTimeout(50);
  EXPECT_EQ(other->AddFile(addImage(src, 3).c_str()), DCD_LOCKED);
  EXPECT_EQ(dd->Commit(), DCOD_OK);
  EXPECT_EQ(dd->GetLockDepth(), 0);
  EXPECT_EQ(other->AddFile(addImage(src, 3).c_str()), DCOD_OK);
  ASSERT_EQ(other->Refresh(), DCOD_OK);
  // The third image may be CT000002 in the root although SUB holds a file of that name, because
  // the folder is part of the file ID.
  EXPECT_EQ(listing(other.get()),
            "PATIENT P1\n  STUDY 1.2.3.4.1\n    SERIES 1.2.3.4.1.1\n      IMAGE CT000001\n      IMAGE "
            "SUB\\CT000002\n      IMAGE CT000002\n");
  other.reset();
  dd.reset();
}
