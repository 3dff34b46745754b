// What an update must never do to a medium's index, and the statuses that
// say why an update did not happen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "dcd_fixture.h"

using namespace dcdtest;

namespace {

// A medium of three images added through the API, and files to add.
struct SafetyMedium {
  TempDir dir, src;
  std::string index;  // path of the DICOMDIR
  SafetyMedium() {
    index = dir / "DICOMDIR";
    EXPECT_EQ(makeEmptyDicomdir(dir.path), DCOD_OK);
    OwnedDicomdir dd = open();
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(dd->AddFile(image(n).c_str()), DCOD_OK);
  }
  OwnedDicomdir open() const {
    OwnedDicomdir dd(new DCDdicomdir());
    dd->SetDirectory(dir.path.c_str());
    return dd;
  }
  std::string image(int n, int rows = 8) const {
    ImageAttributes a;
    a.sopUid = "1.2.3.4.1.1." + std::to_string(n);
    a.instanceNumber = n;
    a.rows = a.columns = rows;
    const std::string p = src / ("f" + std::to_string(n) + ".dcm");
    if (!exists(p)) {
      EXPECT_TRUE(writeImage(p, a));
    }
    return p;
  }
  int images() const {
    OwnedDicomdir dd = open();
    return dd->Load() == DCOD_OK ? countLevel(dd.get(), DCD_LEVEL_IMAGE) : -1;
  }
};

bool mentions(const DCDdicomdir *dd, const std::string &what) {
  return std::string(dd->GetLastMessage()).find(what) != std::string::npos;
}

}  // namespace

// A commit writes only a tree that came from a successful load of the file
// it replaces, with the changes made since: a batch whose adds all failed,
// an object that never loaded, or a file replaced since the load leave the
// index as it is.
TEST(DCDsafety, CommitNeverShrinksTheIndex) {
  SafetyMedium m;
  const std::vector<char> whole = readAll(m.index);
  ASSERT_EQ(m.images(), 3);

  {
    SCOPED_TRACE("never loaded");
    OwnedDicomdir dd = m.open();
    EXPECT_EQ(dd->Commit(), DCD_NOT_LOADED);
    EXPECT_TRUE(mentions(dd.get(), m.index));
    EXPECT_EQ(readAll(m.index), whole);
  }
  {
    SCOPED_TRACE("a batch on a truncated index");
    std::vector<char> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
    writeAll(m.index, cut);
    OwnedDicomdir dd = m.open();
    EXPECT_NE(dd->AddFileToSet(m.image(4).c_str(), false, nullptr, nullptr), DCOD_OK);
    EXPECT_NE(dd->AddFileToSet(m.image(5).c_str(), false, nullptr, nullptr), DCOD_OK);
    // The half that was read is read only.
    EXPECT_EQ(dd->Commit(), DCD_READONLY);
    EXPECT_EQ(readAll(m.index), cut);
    EXPECT_FALSE(exists(m.dir / "CT000004"));
    EXPECT_EQ(dd->GetLockDepth(), 0);
    writeAll(m.index, whole);
  }
  {
    SCOPED_TRACE("a batch that could not take the lock");
    OwnedDicomdir holder = m.open();
    ASSERT_EQ(holder->Lock(), DCOD_OK);
    OwnedDicomdir dd = m.open();
    dd->SetLockTimeout(50);
    EXPECT_EQ(dd->AddFileToSet(m.image(4).c_str(), false, nullptr, nullptr), DCD_LOCKED);
    holder->Unlock();
    EXPECT_EQ(dd->Commit(), DCD_NOT_LOADED);
    EXPECT_EQ(readAll(m.index), whole);
    EXPECT_FALSE(exists(m.dir / "CT000004"));
  }
  {
    SCOPED_TRACE("replaced by another writer since the load");
    OwnedDicomdir dd = m.open();
    ASSERT_EQ(dd->Load(), DCOD_OK);
    OwnedDicomdir other = m.open();
    ASSERT_EQ(other->AddFile(m.image(4).c_str()), DCOD_OK);
    const std::vector<char> four = readAll(m.index);
    EXPECT_EQ(dd->Commit(), DCD_NOT_LOADED);
    EXPECT_EQ(readAll(m.index), four);
    // Loaded again, it commits.
    ASSERT_EQ(dd->Refresh(), DCOD_OK);
    EXPECT_EQ(dd->Commit(), DCOD_OK);
    EXPECT_EQ(m.images(), 4);
  }
  {
    SCOPED_TRACE("a stale digest: the batch loads, adds and commits");
    std::vector<char> stale = readAll(m.index);
    stale[110] ^= 0x5A;
    writeAll(m.index, stale);
    OwnedDicomdir dd = m.open();
    EXPECT_EQ(dd->AddFileToSet(m.image(5).c_str(), false, nullptr, nullptr), DCOD_OK);
    EXPECT_TRUE(dd->DigestMismatched());
    EXPECT_EQ(dd->Commit(), DCOD_OK);
    EXPECT_EQ(dd->Load(), DCOD_OK);
    EXPECT_FALSE(dd->DigestMismatched());
    EXPECT_EQ(countLevel(dd.get(), DCD_LEVEL_IMAGE), 5);
  }
}

// A lock held past the wait, a folder that cannot be written, a missing
// DICOMDIR and a copy that fails each have their own status, and the
// message names the file or folder.
TEST(DCDsafety, StatusesNameTheirCause) {
  SafetyMedium m;
  const std::vector<char> whole = readAll(m.index);
  {
    SCOPED_TRACE("lock");
    OwnedDicomdir holder = m.open();
    ASSERT_EQ(holder->Lock(), DCOD_OK);
    OwnedDicomdir dd = m.open();
    dd->SetLockTimeout(50);
    EXPECT_EQ(dd->AddFile(m.image(4).c_str()), DCD_LOCKED);
    EXPECT_TRUE(mentions(dd.get(), m.dir.path));
    holder->Unlock();
  }
  {
    SCOPED_TRACE("no DICOMDIR");
    TempDir empty;
    OwnedDicomdir dd(new DCDdicomdir());
    dd->SetDirectory(empty.path.c_str());
    EXPECT_EQ(dd->AddFile(m.image(4).c_str()), DCD_NO_DICOMDIR);
    EXPECT_TRUE(mentions(dd.get(), empty / "DICOMDIR"));
    EXPECT_FALSE(exists(empty / "CT000001"));
  }
  {
    SCOPED_TRACE("read-only folder");
    chmod(m.dir.path.c_str(), 0555);
    chmod(m.src.path.c_str(), 0755);
    const std::string file = m.image(4);
    const int status = inChild([&] {
      if (!dropPrivileges()) return 255;
      OwnedDicomdir dd = m.open();
      const int32_t s = dd->AddFile(file.c_str());
      return s == DCD_READONLY && mentions(dd.get(), m.dir.path) ? int(s) : 254;
    });
    chmod(m.dir.path.c_str(), 0700);
    EXPECT_EQ(status, DCD_READONLY);
    EXPECT_EQ(readAll(m.index), whole);
  }
  {
    SCOPED_TRACE("copy stopped by a full disk");
    const std::string big = m.image(5, 512);  // 256 KiB of pixels
    const int status = inChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {64 * 1024, 64 * 1024};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 255;
      OwnedDicomdir dd = m.open();
      const int32_t s = dd->AddFile(big.c_str());
      return s == DCD_COPY_FAILED && mentions(dd.get(), big) ? int(s) : 254;
    });
    EXPECT_EQ(status, DCD_COPY_FAILED);
    EXPECT_EQ(readAll(m.index), whole);
    EXPECT_FALSE(exists(m.dir / "CT000004"));
    EXPECT_EQ(m.images(), 3);
  }
}
