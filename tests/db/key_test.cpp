/*
 * Checks the text keys of records, the comparison of dates and the creation of DICOM UIDs. A key
 * is a table code followed by the record's columns, joined by dots; the tests parse keys into
 * records, build them back and compare the texts. Parsed records belong to the caller and are
 * released like allocated ones. For UIDs, fixed inputs pin down the form and the greatest length,
 * then threads and a forked process create them side by side to show that none repeats.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBkeys.h"
#include "support/taken_text.h"

namespace {

using support::take;

// Root, then serial, date, time, process and sequence, each led by "1".
bool wellFormedUid(const std::string &u) {
  const std::string root = "1.2.999.7.51.2.1.2.";
  if (u.compare(0, root.size(), root) != 0) return false;
  std::vector<std::string> parts;
  size_t pos = root.size();
  for (size_t dot; (dot = u.find('.', pos)) != std::string::npos; pos = dot + 1) parts.push_back(u.substr(pos, dot - pos));
  // The loop stops at the last dot, so the part behind it is added separately.
  parts.push_back(u.substr(pos));
  // The date is 1 and eight digits, the time 1 and six: 120080305 and 1140709. The leading 1 keeps
  // a part from starting with 0, which a UID does not allow, while the width stays fixed.
  if (parts.size() != 5 || parts[1].size() != 9 || parts[2].size() != 7) return false;
  for (const std::string &p : parts)
    if (p.size() < 2 || p[0] != '1' || p.find_first_not_of("0123456789") != std::string::npos) return false;
  return true;
}

}  // namespace

// The code before the first dot selects the table, and its case matters: ST is known, st is not.
// Unknown, empty and null keys give no record.
TEST(DBkey, ParseAndBuildRoundTripsByCode) {
  DBobject *r = DBparseObjectID("ST.A.B.3");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->objectType, DB_Study);
  EXPECT_STREQ(r->systemId, "A");
  EXPECT_STREQ(r->creationDate, "B");
  EXPECT_EQ(r->number, 3);
  EXPECT_STREQ(r->keyText, "ST.A.B.3");
  EXPECT_EQ(take(DBgetObjectFilename(r)), "ST.A.B.3");
  EXPECT_EQ(DBgetReferenceCount(r), 1);
  DBfreeObject(r);

  EXPECT_EQ(DBparseObjectID("XY.1.2.3"), nullptr);
  EXPECT_EQ(DBparseObjectID("st.A.B.3"), nullptr);
  EXPECT_EQ(DBparseObjectID(""), nullptr);
  EXPECT_EQ(DBparseObjectID(nullptr), nullptr);
}

// Each key form: the key text parses into its columns and builds back.
TEST(DBkey, EveryKeyFormRoundTrips) {
  const char *keys[] = {"SY.SYS1.NET.3",           "RE.Printer",         "XX.F00012",
                        "MT.CACHE.srv.d:\\data.WinNT", "FA.48.SYS.01-JAN-08.7", "PE.9.S.NULL.2",
                        "FB.48.S.D.7.FMD1",        "Ia.S.D.-5",          "S3.NotSql1f4.NULL.0"};
  for (const char *key : keys) {
    DBobject *r = DBparseObjectID(key);
    ASSERT_NE(r, nullptr) << key;
    EXPECT_EQ(take(DBgetObjectFilename(r)), key);
    DBfreeObject(r);
  }
  multDirOB *mt = static_cast<multDirOB *>(DBparseObjectID("MT.CACHE.srv.d:\\data.WinNT"));
  EXPECT_STREQ(mt->mountPoint, "d:\\data");
  EXPECT_STREQ(mt->link, "WinNT");
  // A mount point holding a dot does not survive a parse of its own key.
  std::strcpy(mt->mountPoint, "d:\\my.data");
  // The key is now MT.CACHE.srv.d:\my.data.WinNT, and the parser ends the mount point at its first
  // dot.
  char *key = DBgetMultDirID(mt);
  multDirOB *back = DBparseMultDirID(key);
  EXPECT_STREQ(back->mountPoint, "d:\\my");
  std::free(key);
  DBfreeMultDir(mt);
  DBfreeMultDir(back);

  fileBackupOB *fb = DBparseFileBackupID("FB.48.S.D.7.FMD1");
  // A backup key describes another record: 48 is that record's type and 7 its number, with the
  // archive media last.
  EXPECT_EQ(fb->describedType, 48);
  EXPECT_EQ(fb->describedRef.number, 7);
  EXPECT_STREQ(fb->archiveMedia, "FMD1");
  DBfreeFileBackup(fb);
}

// A key with fewer parts still gives its record: the missing columns stay zero,
// and the scan stops at the first part that does not match.
TEST(DBkey, FewerPartsLeaveColumnsEmpty) {
  struct {
    const char *key;
    const char *systemId;
    const char *date;
    int number;
  } cases[] = {{"ST.A.B", "A", "B", 0},   {"ST.A", "A", "", 0},     {"ST", "", "", 0},
               {"ST..B.3", "", "", 0},     {"ST.A.B.x", "A", "B", 0}, {"ST.A.B.12z", "A", "B", 12},
               {"ST.A.B.-7", "A", "B", -7}};
  // In ST..B.3 the empty part ends the scan, so B and 3 are not read either. In ST.A.B.12z the
  // number ends at the z and 12 is kept.
  for (const auto &c : cases) {
    studyOB *s = DBparseStudyID(c.key);
    ASSERT_NE(s, nullptr) << c.key;
    EXPECT_STREQ(s->systemId, c.systemId) << c.key;
    EXPECT_STREQ(s->creationDate, c.date) << c.key;
    EXPECT_EQ(s->number, c.number) << c.key;
    EXPECT_STREQ(s->keyText, c.key);
    DBfreeStudy(s);
  }
}

// The key text holds 96 characters: longer keys are refused, never cut.
TEST(DBkey, KeysAboveNinetySixCharactersFail) {
  // "ST." + 64 + "." + 18 + "." + number: 87 characters and the number's digits.
  struct {
    int length;
    int32_t number;
  } cases[] = {{95, 10000000}, {96, 100000000}, {97, 1000000000}, {98, INT32_MIN}};
  for (const auto &c : cases) {
    studyOB *s = DBallocStudy();
    // No terminator is written: the allocated record is all zero, so the byte behind the 64
    // characters ends the text.
    std::memset(s->systemId, 'S', 64);
    std::memset(s->creationDate, 'D', 18);
    s->number = c.number;
    std::string expect = "ST." + std::string(64, 'S') + "." + std::string(18, 'D') + "." + std::to_string(c.number);
    ASSERT_EQ((int)expect.size(), c.length);
    char *key = DBgetStudyID(s);
    // DBgetStudyID returns a text of its own, while DBformatStudyID writes into the record's
    // keyText and returns the length, or 0 when the key does not fit.
    int written = DBformatStudyID(s);
    if (c.length <= 96) {
      EXPECT_EQ(take(key), expect);
      EXPECT_EQ(written, c.length);
      EXPECT_EQ(std::string(s->keyText), expect);
      studyOB *back = DBparseStudyID(expect.c_str());
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(std::string(back->keyText), expect);
      EXPECT_EQ(back->number, c.number);
      DBfreeStudy(back);
    } else {
      EXPECT_EQ(key, nullptr) << c.length;
      EXPECT_EQ(written, 0);
      EXPECT_STREQ(s->keyText, "");
      EXPECT_EQ(DBparseStudyID(expect.c_str()), nullptr);
    }
    DBfreeStudy(s);
  }
  // A part longer than its column is refused as well.
  std::string longId = "ST." + std::string(65, 'x') + ".D.1";
  // This key has only 72 characters, so it is refused for the 65 in a column that takes 64, not
  // for its whole length.
  EXPECT_EQ(DBparseStudyID(longId.c_str()), nullptr);
  EXPECT_EQ(DBformatObjectID(nullptr), 0);
}

// Two-digit years up to 49 belong to 2000 and those from 50 to 1900, so 31-DEC-49 is 2049 and
// comes after 01-JAN-50. Months compare by their place in the year and in either case.
TEST(DBkey, CompareDates) {
  struct {
    const char *a, *b;
    int sign;
  } cases[] = {{"05-MAR-08", "05-MAR-2008", 0},  {"31-DEC-49", "01-JAN-50", 1},
               {"01-JAN-50", "31-DEC-49", -1},   {"01-feb-08", "15-JAN-08", -1},
               {"02-MAR-08", "01-MAR-08", 1},    {"01-APR-08", "30-MAR-08", 1}};
  for (const auto &c : cases) {
    int r = DBcompareDates(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because just its sign is compared.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
  int d = -1, m = -1, y = -1;
  DBparseDate("07-NOV-1999", &d, &m, &y);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(m, 11);
  EXPECT_EQ(y, 1999);
}

TEST(DBuid, FormatAndLengthAtMaximumValues) {
  struct tm t = {};
  t.tm_year = 2008 - 1900;
  // Months count from 0 in struct tm, so 2 is March, and years count from 1900.
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  char uid[80];
  ASSERT_GT(DBformatDicomUID(uid, sizeof uid, 708787, &t, 1234, 0), 0);
  EXPECT_STREQ(uid, "1.2.999.7.51.2.1.2.1708787.120080305.1140709.11234.10");
  // Largest serial, a date of five-digit width impossible, largest pid and sequence.
  t.tm_year = 9999 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  int n = DBformatDicomUID(uid, sizeof uid, 4294967295u, &t, 4194304u, 99999u);
  // The root takes 19 characters, the parts 11, 9, 7, 8 and 6, and the dots between them 4:
  // together 64, the longest UID DICOM allows. A wider part or a longer root would break that
  // limit.
  EXPECT_EQ(n, 64);
  EXPECT_EQ(std::strlen(uid), 64u);
}

TEST(DBuid, CreatedUidsHaveTheFormAndAreUniqueAcrossThreads) {
  std::set<std::string> all;
  std::mutex m;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      std::vector<std::string> mine;
      // Collected without the lock, so that the creation calls of the four threads really overlap;
      // the lock guards the merge alone.
      for (int i = 0; i < 600; ++i) mine.push_back(DBcreateDicomUID());
      std::lock_guard<std::mutex> lock(m);
      all.insert(mine.begin(), mine.end());
    });
  for (auto &t : threads) t.join();
  // The set drops duplicates, so a single repeat among the 4 times 600 UIDs makes it smaller.
  EXPECT_EQ(all.size(), 2400u);
  for (const std::string &u : all) {
    EXPECT_TRUE(wellFormedUid(u)) << u;
    EXPECT_LE(u.size(), 64u);
  }
}

TEST(DBuid, TwoProcessesInTheSameSecondNeverRepeat) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child starts with a copy of the parent's memory, including any sequence state, so the
  // process part has to keep the UIDs apart.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    for (int i = 0; i < 300; ++i) {
      std::string u = std::string(DBcreateDicomUID()) + "\n";
      if (write(fds[1], u.data(), u.size()) != (ssize_t)u.size()) _exit(1);
    }
    // _exit skips the exit handlers and buffered output the child inherited from the test program.
    _exit(0);
  }
  // The parent must close its own write end, or the read loop below would never see the end of the
  // pipe.
  close(fds[1]);
  std::set<std::string> mine;
  for (int i = 0; i < 300; ++i) mine.insert(DBcreateDicomUID());
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
  close(fds[0]);
  int status = 0;
  // Waits only after the pipe is drained; a child blocked on a full pipe would otherwise never
  // finish.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  size_t theirs = 0;
  // Split only once all text has arrived, since a read may end in the middle of a UID.
  for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1, ++theirs)
    EXPECT_EQ(mine.count(text.substr(pos, nl - pos)), 0u);
  // Without this count, missing output from the child would pass as having no repeats.
  EXPECT_EQ(theirs, 300u);
}
