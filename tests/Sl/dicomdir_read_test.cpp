// The DICOMDIR read on its own thread while the program answers the user:
// a generated DICOMDIR large enough to last is read in steps inside a loop
// opened in the read's first pause; every entry of the connection called
// during the read is told that the medium is still being read; a read
// stopped ends at once with nothing loaded; a read's end, and what follows
// it, runs inside the loop open then; a listing asked for during a Refresh's
// read waits for that read and lists the medium; a read begun before its
// connection is taken by the first read of its folder only.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Ob_db/Db/DBcontext.h"
#include "Sl/SLconnectionDCD.h"
#include "Sl/SLrecords.h"
#include "dicom/DCDdicomdir.h"
#include "dicomdir/dcd_fixture.h"
#include "platform-user/harness.h"

namespace slreadtest {
namespace {

// 40,400 records: a read of many steps, stopped after a few.
constexpr int kPatients = 200;
constexpr char kShape[] = "tree 200 1 1 200";
// The step at which a stopped read stops (the read is far from done then).
constexpr int kStopAtStep = 3;
// The user's loop, opened in the read's first pause.
constexpr UINT kOpenLoop = WM_APP + 11;
// The loop's own deadline: a read whose end waits for the loop to close
// ends the loop there instead of hanging the test.
constexpr UINT kLoopDeadlineMs = 60000;

class ReadTest : public harness::UserTest {
 protected:
  static void SetUpTestSuite() {
    medium = new dcdtest::TempDir();
    int rc = -1;
    dcdtest::run("/usr/bin/python3 '" QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py' '" +
                     medium->path + "/DICOMDIR" + "' " + kShape + " >/dev/null 2>&1",
                 &rc);
    ASSERT_EQ(rc, 0);
  }
  static void TearDownTestSuite() {
    delete medium;
    medium = nullptr;
  }
  void SetUp() override {
    harness::UserTest::SetUp();
    int16_t id = 0;
    ASSERT_EQ(DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &id), 0);
    conn = std::make_unique<SLconnectionDCD>(SL_CONNECTION_DICOMDIR, id, SL_CONFIG_DICOMDIR_PATH,
                                             medium->path.c_str());
    main = harness::make("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
    // The user's loop: it waits for input (its waits run the read's steps)
    // until the read's end has run, or its deadline.
    harness::handle(main, kOpenLoop, [this](HWND, UINT, WPARAM, LPARAM, bool &handled) {
      handled = true;
      if (inLoop) inLoop();
      const UINT_PTR deadline = SetTimer(nullptr, 0, kLoopDeadlineMs, nullptr);
      ++loopDepth;
      MSG msg;
      while (!ended && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.wParam == deadline) break;
        DispatchMessageA(&msg);
      }
      --loopDepth;
      KillTimer(nullptr, deadline);
      return LRESULT{0};
    });
  }
  void TearDown() override {
    conn.reset();
    DestroyWindow(main);
    harness::UserTest::TearDown();
  }
  // Marks the read's end (inside the user's loop or not), and wakes the loop.
  void end() {
    ended = true;
    endedInLoop = loopDepth > 0;
    PostMessageA(main, WM_NULL, 0, 0);
  }
  int32_t patientsListed() {
    DBobject *list = nullptr;
    int32_t count = 0;
    EXPECT_EQ(conn->SearchFirstPatients(0, &list, &count, nullptr), 0);
    SLfreeRecordList(&list);
    return count;
  }

  static dcdtest::TempDir *medium;
  std::unique_ptr<SLconnectionDCD> conn;
  HWND main = nullptr;
  std::function<void()> inLoop;  // runs as the user's loop opens
  int loopDepth = 0;
  bool ended = false, endedInLoop = false;
};
dcdtest::TempDir *ReadTest::medium = nullptr;

// Each entry of the connection, as the user's commands reach it: the code
// it answers, and whether it handed out anything (a record, an object).
struct Entry {
  const char *name;
  std::function<int(SLconnectionDCD &, bool *handed)> call;
};

// The patient, study and series records a command would name, from a
// listing of the medium read whole.
struct Listed {
  DBobject *patients = nullptr, *studies = nullptr, *series = nullptr;
  Listed() = default;
  Listed(const Listed &) = delete;
  Listed &operator=(const Listed &) = delete;
  ~Listed() {
    SLfreeRecordList(&series);
    SLfreeRecordList(&studies);
    SLfreeRecordList(&patients);
  }
};

std::vector<Entry> entries(Listed &listed) {
  auto list = [](auto fetch) {
    return [fetch](SLconnectionDCD &c, bool *handed) {
      DBobject *list = nullptr;
      int32_t count = 0;
      const int code = fetch(c, &list, &count);
      *handed = list != nullptr || count != 0;
      SLfreeRecordList(&list);
      return code;
    };
  };
  auto lookup = [](auto find) {
    return [find](SLconnectionDCD &c, bool *handed) {
      patientOB *patient = nullptr;
      const int code = find(c, &patient);
      *handed = patient != nullptr;
      SLfreeLookupChain(patient);
      return code;
    };
  };
  auto byKey = [](auto find) {
    return [find](SLconnectionDCD &c, bool *handed) {
      DBobject *record = nullptr;
      const int code = find(c, &record);
      *handed = record != nullptr;
      SLfreeRecordList(&record);
      return code;
    };
  };
  auto *patient = reinterpret_cast<patientOB *>(listed.patients);
  auto *study = reinterpret_cast<studyOB *>(listed.studies);
  auto *series = reinterpret_cast<seriesOB *>(listed.series);
  constexpr char kUid[] = "1.2.826.0.1.3680043.10.511.94.5.1";
  return {
      {"SearchFirstPatients",
       list([](auto &c, auto l, auto n) { return c.SearchFirstPatients(0, l, n, nullptr); })},
      {"SearchPatients",
       list([](auto &c, auto l, auto n) { return c.SearchPatients(nullptr, l, n, nullptr); })},
      {"SearchStudies",
       list([](auto &c, auto l, auto n) { return c.SearchStudies(nullptr, l, n, nullptr); })},
      {"GetStudies", list([=](auto &c, auto l, auto n) {
         return c.GetStudies(reinterpret_cast<DBobject *>(patient), l, n, nullptr);
       })},
      {"GetSeries", list([=](auto &c, auto l, auto n) {
         return c.GetSeries(reinterpret_cast<DBobject *>(study), l, n, nullptr);
       })},
      {"GetTexts", list([=](auto &c, auto l, auto n) {
         return c.GetTexts(reinterpret_cast<DBobject *>(study), l, n, nullptr);
       })},
      {"GetImages", list([=](auto &c, auto l, auto n) {
         return c.GetImages(reinterpret_cast<DBobject *>(series), l, n, nullptr);
       })},
      {"GetStudyByKey",
       byKey([=](auto &c, auto r) { return c.GetStudyByKey(patient, "x", r, nullptr); })},
      {"GetSeriesByKey",
       byKey([=](auto &c, auto r) { return c.GetSeriesByKey(study, "x", r, nullptr); })},
      {"GetTextByKey",
       byKey([=](auto &c, auto r) { return c.GetTextByKey(study, "x/y", r, nullptr); })},
      {"FindStudyByUid",
       lookup([=](auto &c, patientOB **p) { return c.FindStudyByUid(kUid, p, nullptr); })},
      {"FindSeriesByUid",
       lookup([=](auto &c, patientOB **p) { return c.FindSeriesByUid(kUid, p, nullptr); })},
      {"FindImageByUid",
       lookup([=](auto &c, patientOB **p) { return c.FindImageByUid(kUid, p, nullptr); })},
      {"Reopen",
       [](SLconnectionDCD &c, bool *handed) {
         *handed = false;
         return c.Reopen(nullptr);
       }},
      {"EnsureLoaded",
       [](SLconnectionDCD &c, bool *handed) {
         *handed = false;
         return c.EnsureLoaded(nullptr);
       }},
      {"GetDicomDir",
       [](SLconnectionDCD &c, bool *handed) {
         *handed = c.GetDicomDir(nullptr, false) != nullptr;
         return c.GetLastErrorCode();
       }},
      {"GetDicomDir loaded",
       [](SLconnectionDCD &c, bool *handed) {
         *handed = c.GetDicomDir(nullptr, true) != nullptr;
         return c.GetLastErrorCode();
       }},
      {"FindPatientRecord",
       [=](SLconnectionDCD &c, bool *handed) {
         *handed = c.FindPatientRecord(patient, nullptr) != nullptr;
         return c.GetLastErrorCode();
       }},
  };
}

// Reads the medium whole and keeps the first patient, its study and series.
void listFirst(SLconnectionDCD &conn, Listed &listed) {
  int32_t count = 0;
  ASSERT_EQ(conn.SearchFirstPatients(1, &listed.patients, &count, nullptr), 0);
  ASSERT_NE(listed.patients, nullptr);
  ASSERT_EQ(conn.GetStudies(listed.patients, &listed.studies, &count, nullptr), 0);
  ASSERT_NE(listed.studies, nullptr);
  ASSERT_EQ(conn.GetSeries(listed.studies, &listed.series, &count, nullptr), 0);
  ASSERT_NE(listed.series, nullptr);
}

// A listing's read in steps (BeginLoad, StepLoad, EndLoad), stepped inside
// the user's loop: between steps every entry is told that the medium is
// still being read and hands out nothing; a second listing joins the read;
// a read stopped ends at once with nothing loaded and says so to every
// caller that joined it; a read let run lists the whole medium.
TEST_F(ReadTest, AListingsReadInStepsTellsEveryEntryAndStopsWhenTold) {
  ASSERT_NE(conn->GetDicomDir(nullptr, true), nullptr);
  Listed listed;
  listFirst(*conn, listed);
  const std::vector<Entry> calls = entries(listed);
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "let run");
    conn->Close();  // the next listing reads the medium again
    ended = endedInLoop = false;
    int steps = 0, stepsInLoop = 0, stepsReading = 0;
    int code = -1, joinedCode = -1;
    ASSERT_TRUE(conn->BeginLoad(nullptr));
    EXPECT_TRUE(conn->BeginLoad(nullptr)) << "a second listing does not join the read";
    PostMessageA(main, kOpenLoop, 0, 0);
    SLrunInSteps(
        [&] {
          ++steps;
          stepsInLoop += loopDepth > 0;
          const bool reading = conn->StepLoad();
          stepsReading += reading;
          if (steps == 2) {
            // A second start is told at once that this instance reads.
            EXPECT_TRUE(SLanyDicomDirBeingRead());
            for (const Entry &e : calls) {
              SCOPED_TRACE(e.name);
              bool handed = true;
              EXPECT_EQ(e.call(*conn, &handed), SL_ERR_DICOMDIR_READING);
              EXPECT_FALSE(handed);
            }
          }
          return reading && !(stop && steps == kStopAtStep);
        },
        [&](bool) {
          code = conn->EndLoad(nullptr);
          joinedCode = conn->EndLoad(nullptr);  // the listing that joined it
          end();
        });
    EXPECT_FALSE(SLanyDicomDirBeingRead());
    EXPECT_GE(stepsReading, kStopAtStep) << "the read did not outlast its first steps";
    EXPECT_GT(stepsInLoop, 0) << "the user's loop did not run the read's steps";
    EXPECT_TRUE(endedInLoop) << "the read's end waited for the user's loop";
    if (stop) {
      EXPECT_EQ(code, SL_ERR_DICOMDIR_STOPPED) << "the read went on after its stop";
      EXPECT_EQ(joinedCode, SL_ERR_DICOMDIR_STOPPED);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(joinedCode, 0);
      EXPECT_EQ(patientsListed(), kPatients);
    }
  }
}

// A Refresh's read (Reopen) ends, its wait box goes and what the caller does
// next runs, inside the loop the user opened during it. A listing asked for
// in that loop (Close All's Refresh) waits for the read, lists the medium,
// and the Refresh's own end then finds the medium read.
TEST_F(ReadTest, ARefreshsReadEndsInsideTheLoopAndAListingMeanwhileWaitsForIt) {
  ASSERT_NE(conn->GetDicomDir(nullptr, true), nullptr);
  for (bool listing : {false, true}) {
    SCOPED_TRACE(listing ? "a listing in the loop" : "the loop alone");
    ended = endedInLoop = false;
    int listingCode = -1;
    int32_t listed = -1;
    inLoop = [&] {
      EXPECT_EQ(conn->Reopen(nullptr), SL_ERR_DICOMDIR_READING);
      EXPECT_EQ(conn->GetDicomDir(nullptr, true), nullptr);
      EXPECT_EQ(conn->GetLastErrorCode(), SL_ERR_DICOMDIR_READING);
      if (!listing) return;
      // As CSLmanager::ShowConnectionPatients reads before it searches.
      ASSERT_TRUE(conn->BeginLoad(nullptr)) << "the listing did not join the read";
      SLrunInSteps([&] { return conn->StepLoad(); },
                   [&](bool) {
                     listingCode = conn->EndLoad(nullptr);
                     if (listingCode == 0) listed = patientsListed();
                   });
    };
    PostMessageA(main, kOpenLoop, 0, 0);
    int code = -1;
    int32_t afterRead = -1;
    EXPECT_EQ(conn->Reopen(nullptr,
                           [&](int read) {
                             code = read;
                             if (read == 0) afterRead = patientsListed();
                             end();
                           }),
              0);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(endedInLoop) << "the Refresh's end waited for the user's loop";
    EXPECT_EQ(afterRead, kPatients);
    if (listing) {
      EXPECT_EQ(listingCode, 0);
      EXPECT_EQ(listed, kPatients);
    }
  }
  inLoop = nullptr;
}

// The patients a new connection to folder lists (-1: its DICOMDIR unread).
int32_t patientsListedIn(const std::string &folder) {
  int16_t id = 0;
  if (DBnewPseudoDatabase(DB_SOURCE_DICOMDIR, &id) != 0) return -1;
  SLconnectionDCD connection(SL_CONNECTION_DICOMDIR, id, SL_CONFIG_DICOMDIR_PATH, folder.c_str());
  if (!connection.GetDicomDir(nullptr, true)) return -1;
  DBobject *list = nullptr;
  int32_t count = 0;
  EXPECT_EQ(connection.SearchFirstPatients(0, &list, &count, nullptr), 0);
  SLfreeRecordList(&list);
  return count;
}

// A read of the medium named at the start, begun before its connection: the
// first read of that folder takes it (its object, read by then or still
// being read, stopped when the listing stops); the first read of another
// folder lets it go and lists its own medium, never the other one's.
TEST_F(ReadTest, AnEarlyReadIsTakenByTheFirstReadOfItsFolderAlone) {
  dcdtest::TempDir other;
  int rc = -1;
  dcdtest::run("/usr/bin/python3 '" QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py' '" +
                   other.path + "/DICOMDIR' tree 3 1 1 1 >/dev/null 2>&1",
               &rc);
  ASSERT_EQ(rc, 0);
  struct Row {
    const char *what;
    std::string earlyFolder;
    bool stop;         // the listing stops at kStopAtStep
    bool taken;        // the connection's object is the early read's
    int code;          // the listing's end
    int32_t patients;  // listed after it (-1: not asked)
  };
  const Row rows[] = {
      {"the same folder", medium->path, false, true, 0, kPatients},
      {"the same folder, stopped", medium->path, true, true, SL_ERR_DICOMDIR_STOPPED, -1},
      {"another folder", other.path, false, false, 0, kPatients},
      {"the same folder by another name", medium->path + "/.", false, false, 0, kPatients},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    conn->Close();
    SLbeginEarlyDicomDirRead(row.earlyFolder.c_str());
    DCDdicomdir *before = conn->GetDicomDir(nullptr, false);
    ASSERT_NE(before, nullptr);
    int steps = 0, code = -1;
    ASSERT_TRUE(conn->BeginLoad(nullptr));
    SLrunInSteps([&] { return conn->StepLoad() && !(row.stop && ++steps == kStopAtStep); },
                 [&](bool) { code = conn->EndLoad(nullptr); });
    EXPECT_EQ(code, row.code);
    if (row.patients >= 0) EXPECT_EQ(patientsListed(), row.patients);
    if (code == 0) EXPECT_EQ(conn->GetDicomDir(nullptr, false) != before, row.taken);
    SLdropEarlyDicomDirRead();  // nothing is left to drop: the read took or let it go
  }
  // The other medium's connection reads its own even after an early read of
  // this one that nobody took.
  SLbeginEarlyDicomDirRead(medium->path.c_str());
  SLdropEarlyDicomDirRead();
  EXPECT_EQ(patientsListedIn(other.path), 3);
}

// A medium changed after its early read began and before its listing's read
// (a box the start showed meanwhile, say): the listing lists the medium as
// it stands then, as a read begun then would, never the file read before.
TEST_F(ReadTest, AnEarlyReadOfAMediumChangedSinceIsReadAgain) {
  struct Row {
    const char *what;
    const char *change;  // shell command run in the medium's folder
  };
  const Row rows[] = {
      {"replaced by another medium's", "mv next DICOMDIR"},
      {"rewritten in place", "cat next > DICOMDIR && rm next"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    dcdtest::TempDir here;
    const std::string maker =
        "/usr/bin/python3 '" QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py' '";
    int rc = -1;
    dcdtest::run(maker + here.path + "/DICOMDIR' tree 5 1 1 1 >/dev/null 2>&1 && " + maker +
                     here.path + "/next' tree 3 1 1 1 >/dev/null 2>&1",
                 &rc);
    ASSERT_EQ(rc, 0);
    SLbeginEarlyDicomDirRead(here.path.c_str());
    // A read of five records is over long before this.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dcdtest::run("cd '" + here.path + "' && " + row.change, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(patientsListedIn(here.path), 3);
    SLdropEarlyDicomDirRead();
  }
}

}  // namespace
}  // namespace slreadtest
