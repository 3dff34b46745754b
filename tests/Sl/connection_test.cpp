// The connection base over a connection whose do-operations are scripted:
// ownership and refusal checks, busy windows, errors, child and search
// lists, key lookups, imports, selection lists; the thread's current
// database after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "Ob_db/Db/DBmemory.h"
#include "Sl/SLchangeSummary.h"
#include "Sl/SLconnection.h"
#include "Sl/SLfields.h"
#include "Sl/SLfileReader.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "Sl/SLselectionList.h"
#include "Sl/SLwindowIds.h"
#include "connection_fixture.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "dicom/DCODwriter.h"
#include "objects/OBaccess.h"
#include "objects/OBdocument.h"
#include "objects/OBfullName.h"
#include "objects/OBhub.h"
#include "objects/OBimport.h"
#include "objects/OBlink.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxframe.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/thread.h"
#include "ui/QyUIresIds.h"
#include "support/pydicom_names.h"

using namespace sltest;

namespace {

// The caller's own current database, which every call must leave as it was.
constexpr int16_t kCallerDatabase = 3;
constexpr int16_t kForeignSource = -1030;

using testsupport::kTestFilesDir;

template <typename T>
T *foreign(T *record) {
  record->sourceId = kForeignSource;
  return record;
}

textOB *newText(const char *title = "") {
  SourceScope s;
  auto *t = static_cast<textOB *>(DBcreateObject(DB_Text));
  key(t, 7);
  if (*title) OBtextVaSet(t, IoNtextTitle, title, 0);
  return t;
}

DBobject *newRecord(int32_t type) {
  switch (type) {
    case DB_Patient:
      return patient("P1");
    case DB_Study:
      return study("1.2");
    case DB_Series:
      return series("1.2.3");
    case DB_Image:
      return image("1.2.3.4");
    case DB_Text:
      return newText();
  }
  return nullptr;
}

class ConnectionTest : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    window = harness::make("Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
    previous = DBsetCurrentDatabase(kCallerDatabase);
  }
  void TearDown() override {
    EXPECT_EQ(DBgetCurrentDatabase(), kCallerDatabase);
    DBsetCurrentDatabase(previous);
    DestroyWindow(window);
    harness::UserTest::TearDown();
  }
  // Every call leaves the caller's database; every do-operation ran in the
  // connection's.
  void expectBracket() {
    EXPECT_EQ(DBgetCurrentDatabase(), kCallerDatabase);
    for (const Call &c : conn.calls) EXPECT_EQ(c.database, kSource) << c.name;
  }
  HWND window = nullptr;
  int16_t previous = 0;
  FakeConnection conn;
};

// --- insert, update, delete, status, tags -----------------------------------------------

struct ChangeCase {
  const char *name;
  int32_t type;
  const char *capability;
  int refusal;
  const char *doOperation;
  int baseCode;  // what the base do-operation reports
  std::function<int(SLconnection &, DBobject *, HWND)> run;
};

const ChangeCase kChanges[] = {
    {"InsertText", DB_Text, "CanInsert", -67, "DoInsertText", -68,
     [](SLconnection &c, DBobject *r, HWND w) {
       return c.InsertText(static_cast<textOB *>(r), "/x", w);
     }},
    {"InsertImage", DB_Image, "CanInsert", -38, "DoInsertImage", -47,
     [](SLconnection &c, DBobject *r, HWND w) { return c.InsertImage((imageOB *)r, w); }},
    {"InsertSeries", DB_Series, "CanInsert", -37, "DoInsertSeries", -34,
     [](SLconnection &c, DBobject *r, HWND w) { return c.InsertSeries((seriesOB *)r, w); }},
    {"InsertStudy", DB_Study, "CanInsert", -36, "DoInsertStudy", -28,
     [](SLconnection &c, DBobject *r, HWND w) { return c.InsertStudy((studyOB *)r, w); }},
    {"InsertPatient", DB_Patient, "CanInsert", -35, "DoInsertPatient", -27,
     [](SLconnection &c, DBobject *r, HWND w) { return c.InsertPatient((patientOB *)r, w); }},
    {"UpdateText", DB_Text, "CanUpdate", -67, "DoUpdateText", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.UpdateText((textOB *)r, w); }},
    {"UpdateImage", DB_Image, "CanUpdate", -40, "DoUpdateImage", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.UpdateImage((imageOB *)r, w); }},
    {"UpdateStudy", DB_Study, "CanUpdate", -40, "DoUpdateStudy", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.UpdateStudy((studyOB *)r, w); }},
    {"UpdatePatient", DB_Patient, "CanUpdate", -39, "DoUpdatePatient", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.UpdatePatient((patientOB *)r, w); }},
    {"DeleteText", DB_Text, "CanDelete", -61, "DoDeleteText", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.DeleteText((textOB *)r, w); }},
    {"DeleteImage", DB_Image, "CanDelete", -46, "DoDeleteImage", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.DeleteImage((imageOB *)r, w); }},
    {"DeleteSeries", DB_Series, "CanDelete", -45, "DoDeleteSeries", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.DeleteSeries((seriesOB *)r, w); }},
    {"DeleteStudy", DB_Study, "CanDelete", -44, "DoDeleteStudy", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.DeleteStudy((studyOB *)r, w); }},
    {"DeletePatient", DB_Patient, "CanDelete", -43, "DoDeletePatient", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.DeletePatient((patientOB *)r, w); }},
};

// Status and tags: no busy window.
const ChangeCase kStatusChanges[] = {
    {"ChangeReportStatus", DB_Text, "CanChangeStatus", -83, "DoChangeReportStatus", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.ChangeReportStatus((textOB *)r, w); }},
    {"ChangeStudyStatus", DB_Study, "CanChangeStatus", -81, "DoChangeStudyStatus", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.ChangeStudyStatus((studyOB *)r, w); }},
    {"TagImage", DB_Image, "CanTag", -85, "DoTagImage", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.TagImage(1, (imageOB *)r, w, 2, 3); }},
    {"UntagImage", DB_Image, "CanTag", -85, "DoUntagImage", -13,
     [](SLconnection &c, DBobject *r, HWND w) { return c.UntagImage((imageOB *)r, w); }},
};

void runChangeCases(const ChangeCase *cases, size_t n, bool busyExpected, HWND window) {
  for (size_t i = 0; i < n; ++i) {
    const ChangeCase &c = cases[i];
    SCOPED_TRACE(c.name);
    DBobject *record = newRecord(c.type);
    RefCheck counts;
    counts.add(record);
    {
      // Another connection's record: -15, nothing asked, nothing shown.
      FakeConnection conn;
      DBobject *other = foreign(newRecord(c.type));
      UserScriptMessageBox(IDOK);
      EXPECT_EQ(c.run(conn, other, window), SL_ERR_FOREIGN_RECORD);
      EXPECT_EQ(UserTakePrompts().size(), 1u);
      EXPECT_TRUE(conn.calls.empty());
      EXPECT_EQ(conn.GetLastErrorCode(), SL_ERR_FOREIGN_RECORD);
      EXPECT_NE(conn.GetLastErrorText().Find("Sl\\SLconnection"), -1)
          << conn.GetLastErrorText().GetString();
      OBobjectFree(other);
    }
    {
      // Refused: the capability is asked, the refusal reported, no busy window.
      FakeConnection conn;
      EXPECT_EQ(c.run(conn, record, nullptr), c.refusal);
      EXPECT_EQ(conn.names(), std::vector<std::string>{c.capability});
      EXPECT_EQ(conn.GetLastErrorCode(), c.refusal);
    }
    for (HWND w : {window, HWND{nullptr}}) {
      // Allowed: the do-operation's code, with a busy window over a window.
      FakeConnection conn;
      conn.allowed[c.type] = true;
      conn.codes[c.doOperation] = -77;
      EXPECT_EQ(c.run(conn, record, w), -77);
      ASSERT_EQ(conn.names(), (std::vector<std::string>{c.capability, c.doOperation}));
      EXPECT_EQ(conn.calls[1].busy, busyExpected && w != nullptr);
      EXPECT_EQ(conn.calls[1].database, kSource);
      EXPECT_FALSE(CQyUIWaitDialog::IsAnyOpen());
    }
    {
      // The base do-operation's report, stored without a box.
      FakeConnection conn;
      conn.allowed[c.type] = true;
      conn.codes[c.doOperation] = 1;
      EXPECT_EQ(c.run(conn, record, nullptr), c.baseCode);
      EXPECT_EQ(conn.GetLastErrorCode(), c.baseCode);
    }
    counts.check();
    OBobjectFree(record);
  }
}

TEST_F(ConnectionTest, ChangesCheckOwnerCapabilityThenRunInsideABusyWindow) {
  runChangeCases(kChanges, std::size(kChanges), true, window);
  runChangeCases(kStatusChanges, std::size(kStatusChanges), false, window);
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
  EXPECT_EQ(DBgetCurrentDatabase(), kCallerDatabase);
}

// The wait dialogs shown over a window, with their texts.
std::vector<std::string> busyTexts(HWND over) {
  struct Found {
    HWND over;
    std::vector<std::string> texts;
  } found{over, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        auto *f = reinterpret_cast<Found *>(p);
        char text[256] = "";
        if (GetWindow(w, GW_OWNER) == f->over && IsWindowVisible(w) &&
            GetDlgItem(w, IDC_QYUI_WAIT_TEXT)) {
          GetDlgItemTextA(w, IDC_QYUI_WAIT_TEXT, text, sizeof text);
          f->texts.push_back(text);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.texts;
}

// One busy window over another on the same window shows its text in the
// open dialog, as a second dialog on the same spot would; each end brings
// back what shows beneath, in any order of ending.
TEST_F(ConnectionTest, BusyWindowsOverOneWindowShareItsDialog) {
  // The wait dialog's template.
  KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
  HMODULE ui = LoadLibraryA("QyUIres.DLL");
  ASSERT_NE(ui, nullptr);
  auto *uiLibrary = new CDynLinkLibrary(ui, ui);
  InitCommonControls();
  const std::string a = SLloadString(IDS_SL_LISTING_PATIENTS).GetString();
  const std::string b = SLloadString(IDS_SL_WINDOW_CAPTION).GetString();
  const std::string c = SLloadString(IDS_SL_PICK_STUDY).GetString();
  using Texts = std::vector<std::string>;
  {
    SLbusyWindow outer(window, IDS_SL_LISTING_PATIENTS);
    EXPECT_EQ(busyTexts(window), Texts{a});
    {
      SLbusyWindow inner(window, IDS_SL_WINDOW_CAPTION);
      EXPECT_EQ(busyTexts(window), Texts{b});
      {
        SLbusyWindow innermost(window, IDS_SL_PICK_STUDY);
        EXPECT_EQ(busyTexts(window), Texts{c});
      }
      EXPECT_EQ(busyTexts(window), Texts{b});
    }
    EXPECT_EQ(busyTexts(window), Texts{a});
    // Ended out of order: the later one's text stays until it ends.
    auto *first = new SLbusyWindow(window, IDS_SL_WINDOW_CAPTION);
    auto *second = new SLbusyWindow(window, IDS_SL_PICK_STUDY);
    delete first;
    EXPECT_EQ(busyTexts(window), Texts{c});
    delete second;
    EXPECT_EQ(busyTexts(window), Texts{a});
    // Over another window: a dialog of its own.
    HWND other = harness::make("Other", WS_POPUP | WS_VISIBLE, 400, 0, 300, 200);
    {
      SLbusyWindow there(other, IDS_SL_PICK_STUDY);
      EXPECT_EQ(busyTexts(other), Texts{c});
      EXPECT_EQ(busyTexts(window), Texts{a});
    }
    EXPECT_TRUE(busyTexts(other).empty());
    DestroyWindow(other);
    // The dialog's owner ended first: the ones over it keep it.
    auto *late = new SLbusyWindow(window, IDS_SL_WINDOW_CAPTION);
    auto *later = new SLbusyWindow(window, IDS_SL_PICK_STUDY);
    outer.EndBusy();
    EXPECT_EQ(busyTexts(window), Texts{c});
    delete later;
    EXPECT_EQ(busyTexts(window), Texts{b});
    delete late;
    EXPECT_TRUE(busyTexts(window).empty());
    // One that keeps its text: the reads over it leave it as it is.
    {
      SLbusyWindow listing(window, IDS_SL_LISTING_PATIENTS, true);
      {
        SLbusyWindow read(window, IDS_SL_PICK_STUDY);
        EXPECT_EQ(busyTexts(window), Texts{a});
      }
      EXPECT_EQ(busyTexts(window), Texts{a});
    }
    EXPECT_TRUE(busyTexts(window).empty());
  }
  EXPECT_TRUE(busyTexts(window).empty());
  EXPECT_FALSE(CQyUIWaitDialog::IsAnyOpen());
  delete uiLibrary;
  FreeLibrary(ui);
  KernelSetModuleFileName(nullptr);
}

TEST_F(ConnectionTest, ErrorsAreStoredAndShownOnlyOverAWindow) {
  conn.ReportError(nullptr, -8);
  EXPECT_TRUE(UserTakePrompts().empty());
  EXPECT_EQ(conn.GetLastErrorCode(), -8);
  EXPECT_FALSE(conn.GetLastErrorText().IsEmpty());

  UserScriptMessageBox(IDOK);
  EXPECT_EQ(conn.ReportError(window, -999), -999);  // outside the table: string 3081
  std::vector<USER_PROMPT> boxes = UserTakePrompts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, window);
  EXPECT_EQ(boxes[0].caption, std::string(SLloadString(IDS_SL_ERROR_CAPTION)));
  EXPECT_EQ(boxes[0].text, std::string(conn.GetLastErrorText()));
  char expected[SL_ERROR_TEXT_SIZE];
  SLformatError(expected, -1);  // -1 and a code missing from the table share 3081
  EXPECT_EQ(boxes[0].text, std::string(expected));
  EXPECT_TRUE(UserTakePrompts().empty());

  // The too-many warning: only over a window, the count in its text.
  conn.ShowTooManyWarning(nullptr, 5);
  EXPECT_TRUE(UserTakePrompts().empty());
  UserScriptMessageBox(IDOK);
  conn.ShowTooManyWarning(window, 12345);
  boxes = UserTakePrompts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("12345"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, std::string(SLloadString(3046)));

  // A record description as the argument; an open failure of the base.
  patientOB *p = patient("ID7", "SMITH");
  conn.ReportObjectError(nullptr, -27, p);
  EXPECT_NE(conn.GetLastErrorText().Find("SMITH"), -1);
  OBobjectFree(p);
  SLconnection base(2, kSource);
  EXPECT_EQ(base.Open(0, nullptr), SL_ERR_OPEN_FAILED);
  conn.SetLastError(5, nullptr);
  EXPECT_EQ(conn.GetLastErrorCode(), 5);
  EXPECT_TRUE(conn.GetLastErrorText().IsEmpty());
}

TEST_F(ConnectionTest, StateQueriesAndFixedAnswers) {
  EXPECT_TRUE(conn.IsActive());
  EXPECT_TRUE(conn.SetActive(false));
  EXPECT_FALSE(conn.IsActive());
  conn.SetConnected();
  EXPECT_FALSE(conn.SetActive(true));  // connected: nothing changes
  EXPECT_FALSE(conn.IsActive());
  conn.Close();
  EXPECT_FALSE(conn.IsConnected());
  for (const char *m : {"KO", "KO_OLD", "PR", "SR"}) EXPECT_FALSE(conn.IsDisplayableModality(m));
  for (const char *m : {"CT", "ko", "", "SR "}) EXPECT_TRUE(conn.IsDisplayableModality(m));
  EXPECT_EQ(conn.GetStatusFlags(nullptr), 1024);
  EXPECT_TRUE(conn.ListsSeriesImagesAtOnce());
  EXPECT_FALSE(conn.LoadsStudiesAtOnce());
  EXPECT_TRUE(conn.IsDicomFormat("DICOM"));
  EXPECT_FALSE(conn.IsDicomFormat("dicom"));
  EXPECT_EQ(conn.ImportFileOfFormat("dicom", "/tmp/x.dcm", false, nullptr),
            SL_ERR_UNSUPPORTED_FORMAT);
  EXPECT_NE(conn.GetLastErrorText().Find("/tmp/x.dcm"), -1);
  SLconnectionNotifier *notifier = conn.CreateNotifier();
  delete notifier;
  // The update bracket.
  EXPECT_EQ(conn.EndUpdate(nullptr), 0);
  EXPECT_EQ(conn.BeginUpdate(nullptr), 0);
  EXPECT_EQ(conn.EndUpdate(nullptr), 0);
}

// --- children ---------------------------------------------------------------------------

TEST_F(ConnectionTest, ChildListsCachedHandedOverOnceThenAskedFor) {
  patientOB *p = patient("P");
  studyOB *a = study("1.1", "01-JAN-2001");
  studyOB *b = study("1.2", "01-JAN-2005");
  RefCheck counts;
  counts.add(p);
  // The patient's cached list: b then a (the list holds their references).
  p->studies = a;
  SLmakeRecordList(reinterpret_cast<DBobject **>(&p->studies), std::vector<DBobject *>{b, a}.data(),
                   2);
  DBobject *list = nullptr;
  int32_t count = -1;
  ASSERT_EQ(conn.GetStudies(p, &list, &count, nullptr), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(p->studies, nullptr);
  EXPECT_TRUE(conn.calls.empty());
  EXPECT_EQ(a->patient, p);  // linked to the parent
  EXPECT_EQ(b->patient, p);
  SLfreeRecordList(&list);
  // The next call asks the do-operation.
  ASSERT_EQ(conn.GetStudies(p, &list, &count, nullptr), 0);
  EXPECT_EQ(conn.names(), std::vector<std::string>{"DoGetStudies"});
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  // A failure frees what was delivered.
  conn.delivered = {study("1.3")};
  conn.codes["DoGetStudies"] = -12;
  EXPECT_EQ(conn.GetStudies(p, &list, &count, nullptr), -12);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  // No parent, another connection's parent.
  EXPECT_EQ(conn.GetStudies(nullptr, &list, &count, nullptr), SL_ERR_FOREIGN_RECORD);
  patientOB *other = foreign(patient("X"));
  conn.calls.clear();
  EXPECT_EQ(conn.GetStudies(other, &list, &count, nullptr), SL_ERR_FOREIGN_RECORD);
  EXPECT_TRUE(conn.calls.empty());
  OBobjectFree(other);
  expectBracket();
  counts.check();
  OBobjectFree(p);
}

TEST_F(ConnectionTest, SeriesOfHiddenModalitiesAreDropped) {
  studyOB *st = study("1");
  // Rows: the modalities delivered, the ones kept (in order).
  struct Row {
    std::vector<const char *> delivered;
    std::vector<std::string> kept;
  };
  const Row rows[] = {
      {{"KO", "CT", "PR", "SR", "MR", "KO_OLD"}, {"CT", "MR"}},
      {{"KO"}, {}},
      {{"PR", "US"}, {"US"}},
      {{"CT", "SR"}, {"CT"}},
  };
  for (const Row &row : rows) {
    int n = 0;
    for (const char *m : row.delivered) {
      seriesOB *se = series(("1." + std::to_string(++n)).c_str(), m);
      OBseriesVaSet(se, IoNseriesNumber, n, 0);
      conn.delivered.push_back(se);
    }
    conn.keepsOrder = true;
    DBobject *list = nullptr;
    int32_t count = -1;
    ASSERT_EQ(conn.GetSeries(st, &list, &count, nullptr), 0);
    std::vector<std::string> kept;
    for (DBobject *r = list; r; r = r->next)
      kept.push_back(std::string(SLgetTextField(r, IoNseriesModality)));
    EXPECT_EQ(kept, row.kept);
    EXPECT_EQ(count, static_cast<int32_t>(row.kept.size()));
    if (list) {
      EXPECT_EQ(list->previous, nullptr);
    }
    SLfreeRecordList(&list);
  }
  OBobjectFree(st);
}

TEST_F(ConnectionTest, TextsAreCompleted) {
  studyOB *st = study("1");
  textOB *empty = newText("A");
  textOB *given = newText("B");
  OBtextVaSet(given, IoNtextFormat, "HTML", IoNtextStatus, "VERIFIED", 0);
  conn.delivered = {empty, given};
  DBobject *list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(conn.GetTexts(st, &list, &count, nullptr), 0);
  ASSERT_EQ(count, 2);
  constexpr int32_t kTextType = OB_FIELD(48, 4);
  EXPECT_EQ(SLgetTextField(empty, IoNtextFormat), "ASCII");
  EXPECT_EQ(SLgetTextField(empty, kTextType), "REPORT");
  EXPECT_EQ(SLgetTextField(empty, IoNtextStatus), "CREATED");
  EXPECT_EQ(SLgetTextField(given, IoNtextFormat), "HTML");
  EXPECT_EQ(SLgetTextField(given, kTextType), "REPORT");
  EXPECT_EQ(SLgetTextField(given, IoNtextStatus), "VERIFIED");
  EXPECT_EQ(empty->parent, st);
  SLfreeRecordList(&list);
  OBobjectFree(st);
  expectBracket();
}

// --- searches ---------------------------------------------------------------------------

std::vector<std::string> uids(DBobject *list, int32_t field) {
  std::vector<std::string> out;
  for (DBobject *r = list; r; r = r->next) out.push_back(std::string(SLgetTextField(r, field)));
  return out;
}

TEST_F(ConnectionTest, SearchesSortStablyStudiesByPatientNewestFirst) {
  DBobject *list = nullptr;
  int32_t count = -1;
  ASSERT_EQ(conn.SearchPatients(nullptr, &list, &count, nullptr), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);

  // Patients: by name; two equal records keep the delivered order.
  patientOB *b = patient("B", "BAKER"), *a1 = patient("A1", "ADAMS"), *c = patient("C", "COOK");
  patientOB *twin1 = patient("T", "TWIN"), *twin2 = patient("T", "TWIN");
  conn.delivered = {twin1, b, c, twin2, a1};
  ASSERT_EQ(conn.SearchPatients(nullptr, &list, &count, nullptr), 0);
  ASSERT_EQ(count, 5);
  std::vector<DBobject *> order;
  for (DBobject *r = list; r; r = r->next) order.push_back(r);
  EXPECT_EQ(order, (std::vector<DBobject *>{a1, b, c, twin1, twin2}));
  EXPECT_EQ(list->previous, nullptr);
  EXPECT_EQ(order.back()->next, nullptr);
  EXPECT_EQ(order[2]->previous, order[1]);

  // Studies: by their patients, then newest first whatever the order flag.
  for (bool newestFirst : {false, true}) {
    SLsetRecordOrder(newestFirst, 0);
    studyOB *old1 = study("1.1", "01-JAN-1999"), *new1 = study("1.2", "01-JAN-2010");
    studyOB *mid2 = study("2.1", "01-JAN-2005");
    old1->patient = new1->patient = b;
    mid2->patient = a1;
    conn.delivered = {old1, mid2, new1};
    ASSERT_EQ(conn.SearchStudies(nullptr, &list, &count, nullptr), 0);
    EXPECT_EQ(uids(list, IoNstudyInstanceUID), (std::vector<std::string>{"2.1", "1.2", "1.1"}));
    SLfreeRecordList(&list);
  }
  SLsetRecordOrder(true, 0);
  for (DBobject *r : order) OBobjectFree(r);

  // A failed study search frees each study's patient and the list.
  studyOB *s = study("9");
  s->patient = patient("Z");
  conn.delivered = {s};
  conn.codes["DoSearchStudies"] = -12;
  EXPECT_EQ(conn.SearchStudies(nullptr, &list, &count, nullptr), -12);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  expectBracket();
}

// The first patients of a search are those the whole search lists first,
// in its order (equal ones as delivered), and the count is the whole
// search's; in the connection's own order when it keeps it.
TEST_F(ConnectionTest, FirstPatientsAreThoseTheSearchListsFirst) {
  const char *const names[][2] = {{"T", "TWIN"},  {"B", "BAKER"}, {"C", "COOK"}, {"T", "TWIN"},
                                  {"A", "adams"}, {"Z", "ZED"},   {"A", "ADAMS"}};
  const int32_t n = int32_t(std::size(names));
  for (bool keepsOrder : {false, true}) {
    conn.keepsOrder = keepsOrder;
    for (int32_t most : {0, 1, 2, 4, n, n + 3}) {
      SCOPED_TRACE(testing::Message() << "keeps order " << keepsOrder << ", most " << most);
      // Two equal sets of records, by their place in names.
      std::map<DBobject *, size_t> place;
      std::vector<DBobject *> sets[2];
      for (std::vector<DBobject *> &set : sets)
        for (const auto &name : names) {
          set.push_back(patient(name[0], name[1]));
          place[set.back()] = set.size() - 1;
        }
      DBobject *all = nullptr, *first = nullptr;
      int32_t count = -1, allCount = -1;
      conn.delivered = sets[0];
      ASSERT_EQ(conn.SearchPatients(nullptr, &all, &allCount, nullptr), 0);
      conn.delivered = sets[1];
      ASSERT_EQ(conn.SearchFirstPatients(most, &first, &count, nullptr), 0);
      EXPECT_EQ(count, n);
      std::vector<size_t> expected, got;
      for (DBobject *r = all; r && (most == 0 || int32_t(expected.size()) < most); r = r->next)
        expected.push_back(place[r]);
      for (DBobject *r = first; r; r = r->next) got.push_back(place[r]);
      EXPECT_EQ(got, expected);
      SLfreeRecordList(&first);
      SLfreeRecordList(&all);
    }
  }
  conn.keepsOrder = false;
  expectBracket();
}

namespace {
int64_t g_patientsReleased = 0;
void countPatientRelease(DBobject *record) {
  g_patientsReleased += record->objectType == DB_Patient;
}
}  // namespace

// A selection of the first patients frees each one that is not among them
// as it is offered: it never holds more than it keeps and the one offered.
TEST(SLfirstPatients, HoldsNoMoreThanItKeeps) {
  constexpr int32_t kMost = 3, kOffered = 40;
  g_patientsReleased = 0;
  const DBmemoryReleaseHook previous = DBmemorySetReleaseHook(&countPatientRelease);
  {
    SLfirstPatients first(kMost, false);
    for (int32_t i = 0; i < kOffered; ++i) {
      // Every fourth one comes before all kept so far and ousts the last.
      const std::string family =
          i % 4 == 0 ? "A" + std::to_string(2000 - i) : "M" + std::to_string(i);
      first.Offer(patient("ID", family.c_str()));
      EXPECT_EQ(g_patientsReleased, std::max<int64_t>(0, i + 1 - kMost)) << i;
    }
    DBobject *list = nullptr;
    EXPECT_EQ(first.Deliver(&list), kOffered);
    std::vector<std::string> families;
    for (DBobject *r = list; r; r = r->next)
      families.push_back(std::string(SLgetTextField(r, IoNfamilyName)));
    EXPECT_EQ(families, (std::vector<std::string>{"A1964", "A1968", "A1972"}));
    SLfreeRecordList(&list);
  }
  DBmemorySetReleaseHook(previous);
  EXPECT_EQ(g_patientsReleased, kOffered);
}

// --- key lookups ------------------------------------------------------------------------

TEST_F(ConnectionTest, KeyLookupsDeliverExactlyOneRecord) {
  patientOB *p = patient("P");
  studyOB *st = study("1");
  st->patient = p;
  seriesOB *se = series("1.1");
  se->study = st;
  RefCheck counts;
  counts.add(p);
  counts.add(st);
  counts.add(se);
  struct Lookup {
    const char *name;
    int notFound;
    std::function<DBobject *()> make;
    std::function<int(DBobject **)> run;
    DBobject *parent;
  };
  const Lookup lookups[] = {
      {"patient", SL_ERR_NO_PATIENT, [] { return (DBobject *)patient("K"); },
       [&](DBobject **out) { return conn.GetPatientByKey("K", out, nullptr); }, nullptr},
      {"study", SL_ERR_NO_STUDY, [] { return (DBobject *)study("K"); },
       [&](DBobject **out) { return conn.GetStudyByKey(p, "K", out, nullptr); }, p},
      {"series", SL_ERR_NO_SERIES, [] { return (DBobject *)series("K"); },
       [&](DBobject **out) { return conn.GetSeriesByKey(st, "K", out, nullptr); }, st},
      {"image", SL_ERR_NO_IMAGE, [] { return (DBobject *)image("K"); },
       [&](DBobject **out) { return conn.GetImageByKey(se, "K", out, nullptr); }, se},
      {"text", SL_ERR_NO_TEXT, [] { return (DBobject *)newText(); },
       [&](DBobject **out) { return conn.GetTextByKey(st, "K", out, nullptr); }, st},
  };
  for (const Lookup &l : lookups) {
    SCOPED_TRACE(l.name);
    for (int delivered : {0, 1, 2}) {
      for (int i = 0; i < delivered; ++i) conn.delivered.push_back(l.make());
      DBobject *out = reinterpret_cast<DBobject *>(1);
      int code = l.run(&out);
      if (delivered == 1) {
        ASSERT_EQ(code, 0);
        ASSERT_NE(out, nullptr);
        if (l.parent && out->objectType == DB_Study) {
          EXPECT_EQ(((studyOB *)out)->patient, p);
        }
        if (l.parent && out->objectType == DB_Image) {
          EXPECT_EQ(((imageOB *)out)->series, se);
        }
        if (l.parent && out->objectType == DB_Text) {
          EXPECT_EQ(((textOB *)out)->parent, st);
        }
        OBobjectFree(out);
      } else {
        EXPECT_EQ(code, l.notFound);
        EXPECT_EQ(out, nullptr);
      }
    }
  }
  // The base's own lookup reports -14 with the key.
  SLconnection base(2, kSource);
  DBobject *out = nullptr;
  EXPECT_EQ(base.GetPatientByKey("THE-KEY", &out, nullptr), SL_ERR_KEY_NOT_FOUND);
  EXPECT_NE(base.GetLastErrorText().Find("THE-KEY"), -1);
  // Missing parents: -15 before any do-operation.
  conn.calls.clear();
  studyOB *lone = study("2");
  seriesOB *loneSeries = series("2.1");
  EXPECT_EQ(conn.GetStudyByKey(nullptr, "K", &out, nullptr), SL_ERR_FOREIGN_RECORD);
  EXPECT_EQ(conn.GetSeriesByKey(nullptr, "K", &out, nullptr), SL_ERR_FOREIGN_RECORD);
  EXPECT_EQ(conn.GetImageByKey(nullptr, "K", &out, nullptr), SL_ERR_FOREIGN_RECORD);
  EXPECT_EQ(conn.GetImageByKey(loneSeries, "K", &out, nullptr), SL_ERR_FOREIGN_RECORD);
  EXPECT_EQ(conn.GetTextByKey(nullptr, "K", &out, nullptr), SL_ERR_FOREIGN_RECORD);
  EXPECT_EQ(conn.GetTextByKey(lone, "K", &out, nullptr), SL_ERR_FOREIGN_RECORD);
  EXPECT_TRUE(conn.calls.empty());
  OBobjectFree(lone);
  OBobjectFree(loneSeries);
  expectBracket();
  counts.check();
  se->study = nullptr;
  st->patient = nullptr;
  OBobjectFree(se);
  OBobjectFree(st);
  OBobjectFree(p);
}

// --- imports ----------------------------------------------------------------------------

TEST_F(ConnectionTest, ImportImageNeedsTheWholeChain) {
  conn.allowed[DB_Image] = true;
  struct Row {
    const char *name;
    int cut;  // 0 none, 1 no series, 2 no study, 3 no patient
    int expected;
  };
  const Row rows[] = {{"complete", 0, 0},
                      {"no series", 1, SL_ERR_FOREIGN_RECORD},
                      {"no study", 2, SL_ERR_FOREIGN_RECORD},
                      {"no patient", 3, SL_ERR_FOREIGN_RECORD}};
  std::vector<std::string> texts;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    imageOB *im = chain("P", "1", "1.1", "1.1.1");
    DBobject *saved[4] = {im, im->series, im->series->study, im->series->study->patient};
    if (row.cut == 1) im->series = nullptr;
    if (row.cut == 2) im->series->study = nullptr;
    if (row.cut == 3) im->series->study->patient = nullptr;
    conn.calls.clear();
    EXPECT_EQ(conn.ImportImage(im, "/nonexistent/file.dcm", true, nullptr), row.expected);
    EXPECT_EQ(conn.called("DoAddFile"), row.expected == 0);
    if (row.expected) texts.push_back(std::string(conn.GetLastErrorText()));
    for (DBobject *r : saved) OBobjectFree(r);
  }
  // Each missing link has its own number.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0], texts[1]);
  EXPECT_NE(texts[1], texts[2]);
  // Not allowed: -38.
  conn.allowed[DB_Image] = false;
  imageOB *im = chain("P", "1", "1.1", "1.1.1");
  EXPECT_EQ(conn.ImportImage(im, "/x", false, nullptr), -38);
  SLreleaseImageChain(im);
  expectBracket();
}

// A small CT image written by our own DICOM writer; 0 on success.
int writeImage(const std::string &path, const char *patientId, const char *sopClass) {
  DCdata *d = nullptr;
  if (DCODnewData(&d) != DCOD_OK) return -1;
  DCODset(d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.1", 0);
  DCODputText(d, DCM_SOPClassUID, sopClass);
  DCODputText(d, DCM_SOPInstanceUID, "1.2.826.0.1.3680043.2.1.4.1");
  DCODputText(d, DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1.2");
  DCODputText(d, DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1.3");
  DCODputText(d, DCM_Modality, "CT");
  DCODputText(d, DCM_PatientName, "GENERATED^ONE");
  DCODputText(d, DCM_PatientID, patientId);
  DCODputInt(d, DCM_SamplesPerPixel, 1);
  DCODputText(d, DCM_PhotometricInterpretation, "MONOCHROME2");
  DCODputInt(d, DCM_Rows, 2);
  DCODputInt(d, DCM_Columns, 2);
  DCODputInt(d, DCM_BitsAllocated, 16);
  DCODputInt(d, DCM_BitsStored, 12);
  DCODputInt(d, DCM_HighBit, 11);
  DCODputInt(d, DCM_PixelRepresentation, 0);
  const uint16_t pixels[4] = {1, 2, 3, 4};
  DCODputBinary(d, DCM_PixelData, pixels, sizeof pixels);
  DCODprepareMeta(d);
  DCODsetPath(d, path.c_str());
  int32_t written = DCODwriteFile(d);
  DCODdeleteData(&d);
  return written == DCOD_OK ? 0 : -1;
}

class ImportFileTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    char tmpl[] = "/tmp/qyslimportXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ConnectionTest::TearDown();
  }
  std::string copy(const char *name) {
    std::string to = folder + "/" + name;
    std::filesystem::copy_file(std::string(kTestFilesDir) + name, to);
    return to;
  }
  std::string folder;
};

TEST_F(ImportFileTest, FilesAreReadAddedAndDeletedOnlyAfterSuccess) {
  if (!std::filesystem::exists(std::string(kTestFilesDir) + "CT_small.dcm"))
    GTEST_SKIP() << "python3-pydicom sample files not installed";
  conn.allowed[DB_Image] = true;
  std::string ct = copy("CT_small.dcm");
  ASSERT_EQ(conn.ImportFile(ct.c_str(), true, nullptr), 0);
  EXPECT_EQ(conn.addedPath, ct);
  EXPECT_EQ(conn.addedPatient, "1CT1");
  EXPECT_FALSE(std::filesystem::exists(ct));
  for (const Call &c : conn.calls) EXPECT_EQ(c.database, kSource);

  // Files of our own writer: an image, and a presentation state (no image).
  std::string made = folder + "/made.dcm";
  ASSERT_EQ(writeImage(made, "GEN-7", "1.2.840.10008.5.1.4.1.1.2"), 0);
  ASSERT_EQ(conn.ImportFile(made.c_str(), false, nullptr), 0);
  EXPECT_EQ(conn.addedPatient, "GEN-7");
  EXPECT_TRUE(std::filesystem::exists(made));
  std::string state = folder + "/state.dcm";
  ASSERT_EQ(writeImage(state, "GEN-8", "1.2.840.10008.5.1.4.1.1.11.1"), 0);
  conn.calls.clear();
  EXPECT_EQ(conn.ImportFile(state.c_str(), true, nullptr), -56);
  EXPECT_FALSE(conn.called("DoAddFile"));
  EXPECT_TRUE(std::filesystem::exists(state));

  // A failing add keeps the file.
  std::string again = copy("CT_small.dcm");
  conn.codes["DoAddFile"] = -33;
  EXPECT_EQ(conn.ImportFile(again.c_str(), true, nullptr), -33);
  EXPECT_TRUE(std::filesystem::exists(again));

  // Not an image, not there, broken: the reader's code, stored here.
  std::string text = folder + "/note.txt";
  std::ofstream(text) << "not a DICOM file at all";
  conn.calls.clear();
  EXPECT_EQ(conn.ImportFile(text.c_str(), false, nullptr), -56);
  EXPECT_EQ(conn.GetLastErrorCode(), -56);
  EXPECT_EQ(conn.ImportFile((folder + "/missing.dcm").c_str(), false, nullptr), -6);
  EXPECT_EQ(conn.ImportFile(nullptr, false, nullptr), -6);
  std::string half = folder + "/half.dcm";
  std::filesystem::resize_file(again, 300);
  std::filesystem::rename(again, half);
  EXPECT_NE(conn.ImportFile(half.c_str(), true, nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(half));
  EXPECT_FALSE(conn.called("DoAddFile"));
  expectBracket();
}

// --- selection lists --------------------------------------------------------------------

// Releases what it is given as soon as it is told.
struct ReleasingCallback : SLlistCallback {
  SLselectionList *list = nullptr;
  std::vector<SLselectionEntry *> *entries = nullptr;
  std::vector<int> results;
  void OnEntryDone(SLselectionEntry *entry) override {
    results.push_back(entry->GetResult());
    EXPECT_TRUE(entry->IsDone());
    if (list) {
      list->Release();  // the caller's reference
      list = nullptr;
    }
    for (SLselectionEntry *&e : *entries)
      if (e == entry) {
        e->Release();  // the caller's extra reference
        e = nullptr;
      }
  }
};

TEST_F(ConnectionTest, ApplyToListSurvivesACallbackThatReleasesListAndEntries) {
  imageOB *im1 = chain("P", "1", "1.1", "1.1.1");
  imageOB *im2 = chain("P", "2", "2.1", "2.1.1");
  RefCheck counts;
  counts.addChain(im1);
  counts.addChain(im2);
  {
    auto *list = new SLselectionList(im1->series);
    std::vector<SLselectionEntry *> held;
    for (imageOB *im : {im1, im2}) {
      auto *e = new SLselectionEntry(im);
      e->AddRef();  // one for the test, released by the callback
      held.push_back(e);
      list->Append(e);
    }
    conn.codes["DoReadImageFile"] = -56;
    ReleasingCallback callback;
    callback.list = list;
    callback.entries = &held;
    EXPECT_EQ(conn.ApplyToList(&callback, list, nullptr), 0);
    EXPECT_EQ(callback.results, (std::vector<int>{-56, -56}));
    EXPECT_EQ(conn.names(), (std::vector<std::string>{"DoPrepareEntry", "DoReadImageFile",
                                                      "DoPrepareEntry", "DoReadImageFile"}));
    for (SLselectionEntry *e : held) EXPECT_EQ(e, nullptr);
  }
  // A callback that empties the list: the running entry stays alive, the
  // rest are not run.
  {
    auto *list = new SLselectionList(im1->series);
    list->Append(new SLselectionEntry(im1));
    list->Append(new SLselectionEntry(im2));
    struct Emptying : SLlistCallback {
      SLselectionList *list;
      int runs = 0;
      void OnEntryDone(SLselectionEntry *entry) override {
        ++runs;
        list->RemoveAll();
        EXPECT_TRUE(entry->IsDone());
      }
    } emptying;
    emptying.list = list;
    EXPECT_EQ(conn.ApplyToList(&emptying, list, nullptr), 0);
    EXPECT_EQ(emptying.runs, 1);
    list->Release();
  }
  // Complete entries are not read; entries that need no read are not read.
  {
    auto *list = new SLselectionList(im1->series);
    list->Append(new SLselectionEntry(im1));
    conn.calls.clear();
    conn.prepareComplete = 1;
    EXPECT_EQ(conn.ApplyToList(nullptr, list, nullptr), 0);
    EXPECT_EQ(conn.names(), std::vector<std::string>{"DoPrepareEntry"});
    EXPECT_TRUE(list->IsAllProcessed());
    EXPECT_TRUE(list->GetAt(0)->IsComplete());
    conn.prepareComplete = 0;
    conn.prepareNeedsRead = 0;
    conn.calls.clear();
    SLselectionEntry *e = list->GetAt(0);
    EXPECT_EQ(conn.Execute(nullptr, e, nullptr), 0);
    EXPECT_EQ(conn.names(), std::vector<std::string>{"DoPrepareEntry"});
    EXPECT_FALSE(e->NeedsRead());
    list->Release();
  }
  expectBracket();
  counts.check();
  SLreleaseImageChain(im1);
  SLreleaseImageChain(im2);
}

// A long list over a window is read in steps under a wait dialog; the
// callback is paused around each answer to the user between them;
// a close held meanwhile ends the read at once: the rest are done unread,
// no box holds the closing program up, and the status line says how much
// was read.
TEST_F(ConnectionTest, ALongListIsReadInStepsAndAHeldCloseStopsIt) {
  constexpr int kEntries = 300;
  imageOB *im = chain("P", "1", "1.1", "1.1.1");
  HWND main = harness::make("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  CWinApp app;
  auto *status = new StatusLineWindow;
  ASSERT_TRUE(status->Create(nullptr, "Program", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 100)));
  app.m_pMainWnd = status;
  struct Stepping : SLlistCallback {
    HWND main = nullptr;
    int done = 0, unread = 0;
    std::vector<bool> pauses;
    bool waiting = true;
    void OnEntryDone(SLselectionEntry *entry) override {
      ++done;
      if (entry->IsComplete()) ++unread;
      if (done == 5) PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a file read takes time
    }
    void OnListPause(bool paused) override {
      pauses.push_back(paused);
      waiting = waiting && CQyUIWaitDialog::IsAnyOpen();
    }
  } stepping;
  stepping.main = main;
  auto *list = new SLselectionList(im->series);
  for (int i = 0; i < kEntries; ++i) list->Append(new SLselectionEntry(im));
  conn.readImage = [&](imageOB *, imageOB **, DCdata **) {
    conn.SetLastError(-56, "unreadable");  // every read fails: a box, were it not stopped
    return -56;
  };
  UserTakePrompts();
  EXPECT_EQ(conn.ApplyToList(&stepping, list, window), 0);
  EXPECT_TRUE(list->IsAllProcessed());
  list->Release();
  const int read = int(std::count_if(conn.calls.begin(), conn.calls.end(),
                                     [](const Call &c) { return c.name == "DoReadImageFile"; }));
  EXPECT_EQ(stepping.done, kEntries);
  EXPECT_GT(read, 0);
  EXPECT_LT(read, kEntries);
  EXPECT_EQ(stepping.unread, kEntries - read);
  EXPECT_EQ(stepping.pauses, (std::vector<bool>{true, false}));  // one answer, then stopped
  EXPECT_TRUE(stepping.waiting);
  EXPECT_TRUE(UserTakePrompts().empty());
  EXPECT_FALSE(CQyUIWaitDialog::IsAnyOpen());
  EXPECT_EQ(status->messages, 1);
  EXPECT_EQ(status->text, "The read of the series was stopped: " + std::to_string(read) + " of " +
                              std::to_string(kEntries) + " images were read.");
  // A short list goes in one go, without a wait dialog or a pause.
  auto *shortList = new SLselectionList(im->series);
  shortList->Append(new SLselectionEntry(im));
  stepping = Stepping{};
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(conn.ApplyToList(&stepping, shortList, window), 0);
  shortList->Release();
  EXPECT_TRUE(stepping.pauses.empty());
  EXPECT_EQ(UserTakePrompts().size(), 1u);
  EXPECT_EQ(status->messages, 1);  // a read not cut short adds no word
  status->DestroyWindow();
  app.m_pMainWnd = nullptr;
  DestroyWindow(main);
  SLreleaseImageChain(im);
}

// A list its owner stops (the window it was read for went) ends at once,
// long or short: the callback hears of no entry after the stop, no box
// tells of the files that failed, no wait dialog stays. An entry done
// before the list ran is handed over without a read.
TEST_F(ConnectionTest, AListItsOwnerStopsEndsAtOnceAndTellsNoMore) {
  imageOB *im = chain("P", "1", "1.1", "1.1.1");
  constexpr int kStopAt = 5;
  for (int entries : {300, 8}) {
    SCOPED_TRACE(entries);
    auto *list = new SLselectionList(im->series);
    for (int i = 0; i < entries; ++i) list->Append(new SLselectionEntry(im));
    list->GetAt(1)->SetDone(true);
    struct Stopping : SLlistCallback {
      SLselectionList *list = nullptr;
      int done = 0;
      void OnEntryDone(SLselectionEntry *) override {
        if (++done == kStopAt) list->Stop();
      }
    } stopping;
    stopping.list = list;
    conn.calls.clear();
    conn.readImage = [&](imageOB *, imageOB **, DCdata **) {
      conn.SetLastError(-56, "unreadable");
      return -56;
    };
    UserTakePrompts();
    EXPECT_EQ(conn.ApplyToList(&stopping, list, window), 0);
    EXPECT_EQ(stopping.done, kStopAt);
    EXPECT_EQ(list->GetProcessed(), kStopAt);
    const std::vector<std::string> names = conn.names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "DoReadImageFile"), kStopAt - 1);
    EXPECT_TRUE(UserTakePrompts().empty());
    EXPECT_FALSE(CQyUIWaitDialog::IsAnyOpen());
    list->Release();
  }
  SLreleaseImageChain(im);
}

// What a long read does at its end happens at its end, inside whatever loop
// the user opened in one of its pauses (a menu, its bar, a box, a drag):
// the wait dialog goes, the box of what could not be read shows and the
// caller's end runs while that loop still waits for input, not once it
// returns.
TEST_F(ConnectionTest, ALongReadEndsInsideALoopOpenedInItsPause) {
  constexpr int kEntries = 300;
  constexpr UINT kLoopDeadlineMs = 10000;
  imageOB *im = chain("P", "1", "1.1", "1.1.1");
  HWND main = harness::make("Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  bool ended = false, endedInLoop = false, waitingAtEnd = true;
  size_t boxesAtEnd = 0;
  // The user's click that opens the loop comes in the read's first pause.
  constexpr UINT kOpenLoop = WM_APP + 7;
  struct Pausing : SLlistCallback {
    HWND main = nullptr;
    bool clicked = false;
    void OnEntryDone(SLselectionEntry *) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a file read takes time
    }
    void OnListPause(bool paused) override {
      if (!paused || clicked) return;
      clicked = true;
      PostMessageA(main, kOpenLoop, 0, 0);
    }
  } pausing;
  pausing.main = main;
  bool opened = false;
  // The user's loop: it waits for input (its steps run the read) until
  // the read has ended, or a deadline.
  harness::handle(main, kOpenLoop, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
    handled = true;
    opened = true;
    const UINT_PTR deadline = SetTimer(nullptr, 0, kLoopDeadlineMs, nullptr);
    MSG msg;
    while (!ended && GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_TIMER && msg.wParam == deadline) break;
      DispatchMessageA(&msg);
    }
    KillTimer(nullptr, deadline);
    endedInLoop = ended;
    return 0;
  });
  auto *list = new SLselectionList(im->series);
  for (int i = 0; i < kEntries; ++i) list->Append(new SLselectionEntry(im));
  conn.readImage = [&](imageOB *, imageOB **, DCdata **) {
    conn.SetLastError(-56, "unreadable");
    return -56;
  };
  UserTakePrompts();
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(conn.ApplyToList(&pausing, list, window,
                             [&] {
                               ended = true;
                               waitingAtEnd = CQyUIWaitDialog::IsAnyOpen();
                               boxesAtEnd = UserTakePrompts().size();
                               PostMessageA(main, WM_NULL, 0, 0);  // the loop looks again
                             }),
            0);
  list->Release();
  EXPECT_TRUE(opened) << "no pause opened the loop";
  EXPECT_TRUE(endedInLoop) << "the read's end waited for the user's loop";
  EXPECT_FALSE(waitingAtEnd);
  EXPECT_EQ(boxesAtEnd, 1u);
  DestroyWindow(main);
  SLreleaseImageChain(im);
}

// A listed image's file is read into records of its own and compared with
// the listing first: a failed read and another patient's file write nothing
// into the listed records (an empty value stays empty) and hand nothing on;
// the listed patient's own file fills none of the patient's values either:
// the listing's stay, empty ones too. Where the file's birth date or sex differs from one
// listed, it is told. An image read keeps its file's records to show.
namespace {

// A read of an image file of the patient (ID P's study 1, series 1.1) born
// 1911-11-11, sex F (or as given; empty: the file has none): the file's own
// records and its dataset, as the DICOM connection's read gives them.
int readFileOf(const char *patientId, const char *instanceUid, imageOB **file, DCdata **dataset,
               const char *birth = "19111111", const char *sex = "F") {
  constexpr char kCtImage[] = "1.2.840.10008.5.1.4.1.1.2";
  DCODnewData(dataset);
  const std::pair<uint32_t, const char *> values[] = {
      {DCM_SOPClassUID, kCtImage}, {DCM_SOPInstanceUID, instanceUid},
      {DCM_StudyInstanceUID, "1"}, {DCM_SeriesInstanceUID, "1.1"},
      {DCM_Modality, "CT"},        {DCM_PatientName, "LISTED"},
      {DCM_PatientID, patientId},  {DCM_PatientBirthDate, birth},
      {DCM_PatientSex, sex}};
  for (const auto &[tag, text] : values)
    if (*text) DCODputText(*dataset, tag, text);
  DBobject *own = nullptr;
  const int result = DCODimportData(*dataset, &own);
  *file = static_cast<imageOB *>(own);
  return result == OB_IMPORT_FAILED ? -4 : 0;
}

}  // namespace

TEST_F(ConnectionTest, LoadEntryWritesOnlyAnAgreeingFile) {
  struct Case {
    const char *name;
    int readCode;             // of the read itself
    const char *fileId;       // the file's patient ID
    const char *listedBirth;  // the listing's birth date ("" none)
    int result;
    const char *birthAfter, *sexAfter;  // the listed values after the read
    bool told, ownShown;                // the notice, the file's records kept for the image
  };
  const Case cases[] = {
      {"failed read", -56, "P", "", -56, "", "", false, false},
      {"another patient", 0, "Q", "", SL_ERR_NOT_IMAGE_FILE, "", "", false, false},
      {"own file", 0, "P", "", 0, "", "", false, true},
      {"own file, other birth date", 0, "P", "01-JAN-1900", 0, "01-JAN-1900", "", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    imageOB *im = chain("P", "1", "1.1", "1.1.1");
    patientOB *p = im->series->study->patient;
    OBpatientVaSet(p, IoNfamilyName, "LISTED", IoNpatientBirthDate, c.listedBirth, 0);
    RefCheck counts;
    counts.addChain(im);
    auto *entry = new SLselectionEntry(im);
    conn.readImage = [&](imageOB *, imageOB **file, DCdata **dataset) {
      return c.readCode ? c.readCode : readFileOf(c.fileId, "1.1.1", file, dataset);
    };
    conn.SetLastNotice(nullptr);
    EXPECT_EQ(conn.Execute(nullptr, entry, nullptr), c.result);
    EXPECT_EQ(entry->GetResult(), c.result);
    EXPECT_EQ(SLgetTextField(p, IoNfamilyName), "LISTED");
    EXPECT_EQ(SLgetTextField(p, IoNpatientID), "P");
    EXPECT_EQ(SLgetTextField(p, IoNpatientBirthDate), c.birthAfter);
    EXPECT_EQ(SLgetTextField(p, IoNsex), c.sexAfter);
    EXPECT_EQ(entry->GetDataset() != nullptr, c.result == 0);
    EXPECT_EQ(conn.GetLastNotice().IsEmpty(), !c.told) << conn.GetLastNotice().GetString();
    if (c.told) {
      EXPECT_EQ(conn.GetLastNotice(),
                "LISTED (ID P) is listed as born 1900-01-01, sex none, and the image's file says "
                "born 1911-11-11, sex F: the image shows what its file says.");
    }
    imageOB *own = entry->GetFileRecords();
    ASSERT_EQ(own != nullptr, c.ownShown);
    if (own) {
      EXPECT_EQ(SLgetTextField(own->series->study->patient, IoNpatientBirthDate), "11-NOV-1911");
    }
    // Status flags above 1024 stop the read.
    conn.statusFlags[im] = 1025;
    conn.calls.clear();
    EXPECT_EQ(conn.Execute(nullptr, entry, nullptr), 0);
    EXPECT_FALSE(conn.called("DoReadImageFile"));
    conn.statusFlags.clear();
    entry->Release();
    counts.check();
    SLreleaseImageChain(im);
  }
  expectBracket();
}

// Images of a series listed under another birth date than their files':
// told once for the series (one box, one line), and the images that show
// alike share one chain of their files' records.
TEST_F(ConnectionTest, ImagesAtOddsWithTheirListingAreToldOnceAndShareRecords) {
  constexpr int kImages = 3;
  std::vector<imageOB *> listed;
  RefCheck counts;
  auto *list = new SLselectionList(nullptr);
  for (int i = 0; i < kImages; ++i) {
    const std::string uid = "1.1." + std::to_string(i + 1);
    imageOB *im = chain("P", "1", "1.1", uid.c_str());
    OBpatientVaSet(im->series->study->patient, IoNfamilyName, "LISTED", IoNpatientBirthDate,
                   "01-JAN-1900", IoNsex, "F", 0);
    counts.addChain(im);
    listed.push_back(im);
    list->Append(new SLselectionEntry(im));
  }
  conn.readImage = [&](imageOB *image, imageOB **file, DCdata **dataset) {
    return readFileOf("P", SLgetTextField(image, IoNimageInstanceUID), file, dataset);
  };
  struct Shown : SLlistCallback {
    std::vector<imageOB *> records;
    void OnEntryDone(SLselectionEntry *entry) override {
      records.push_back(entry->TakeFileRecords());
    }
  } shown;
  UserTakePrompts();
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(conn.ApplyToList(&shown, list, window), 0);
  list->Release();
  const std::vector<USER_PROMPT> boxes = UserTakePrompts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "LISTED (ID P) is listed as born 1900-01-01, sex F, and the image's file says born "
            "1911-11-11, sex F: the image shows what its file says.");
  ASSERT_EQ(shown.records.size(), size_t(kImages));
  ASSERT_NE(shown.records[0], nullptr);
  for (imageOB *own : shown.records) {
    EXPECT_EQ(own, shown.records[0]);
    SLreleaseImageChain(own);
  }
  counts.check();
  for (imageOB *im : listed) SLreleaseImageChain(im);
  expectBracket();
}

// An image shows what its own file says, also where its file and the
// listing both leave a value empty and a file read after it has it: the
// first file of a series has no birth date or sex, the second has them; the
// first image's records still have none, and the row none either.
TEST_F(ConnectionTest, AnImageShowsNoValueOfAFileReadAfterIt) {
  imageOB *first = chain("P", "1", "1.1", "1.1.1");
  imageOB *second = sltest::image("1.1.2");
  second->series = first->series;
  SLretainImageChain(second);
  DBfreeObject(second);  // the chain's references, the image's own once
  patientOB *p = first->series->study->patient;
  OBpatientVaSet(p, IoNfamilyName, "LISTED", 0);
  RefCheck counts;
  counts.addChain(first);
  counts.add(second);
  auto *list = new SLselectionList(nullptr);
  list->Append(new SLselectionEntry(first));
  list->Append(new SLselectionEntry(second));
  conn.readImage = [&](imageOB *image, imageOB **file, DCdata **dataset) {
    return image == first ? readFileOf("P", "1.1.1", file, dataset, "", "")
                          : readFileOf("P", "1.1.2", file, dataset);
  };
  struct Shown : SLlistCallback {
    std::vector<imageOB *> records;
    void OnEntryDone(SLselectionEntry *entry) override {
      records.push_back(entry->TakeFileRecords());
    }
  } shown;
  EXPECT_EQ(conn.ApplyToList(&shown, list, window), 0);
  list->Release();
  EXPECT_TRUE(UserTakePrompts().empty());
  // The row as listed: no file fills the patient's values.
  EXPECT_EQ(SLgetTextField(p, IoNpatientBirthDate), "");
  EXPECT_EQ(SLgetTextField(p, IoNsex), "");
  ASSERT_EQ(shown.records.size(), 2u);
  ASSERT_NE(shown.records[0], nullptr);
  patientOB *firstShows = shown.records[0]->series->study->patient;
  EXPECT_EQ(SLgetTextField(firstShows, IoNpatientBirthDate), "");
  EXPECT_EQ(SLgetTextField(firstShows, IoNsex), "");
  ASSERT_NE(shown.records[1], nullptr);
  EXPECT_EQ(SLgetTextField(shown.records[1]->series->study->patient, IoNpatientBirthDate),
            "11-NOV-1911");
  for (imageOB *own : shown.records) SLreleaseImageChain(own);
  counts.check();
  SLreleaseImageChain(second);
  SLreleaseImageChain(first);
  expectBracket();
}

// A series read fills the listed chain above its images from the first
// file that reaches it and each image's own record from its file: the
// listed records end as reading every file alone leaves them (the entries
// one by one, each read on its own filling every level), field by field.
namespace {

// What every record holds of itself (its number, key and type) and of the
// records it refers to (their numbers): each listing numbers its own.
constexpr int32_t kRecordGroup = 1, kReferenceGroup = 5;
constexpr int32_t kManufacturerField = OB_FIELD(24, 0);

// Every field a record's getter gives that a value of its own holds (texts,
// integers and reals), named by level and field.
void addFields(std::map<std::string, std::string> &out, const std::string &level, DBobject *r,
               const OBrecordLayout &layout) {
  if (!r) return;
  std::vector<char> buffer(SL_FIELD_BUFFER);
  for (size_t i = 0; i < layout.count; ++i) {
    const OBfieldDef &f = layout.fields[i];
    if (!(f.access & OB_GET) || (f.flags & (OB_F_BYVALUE | OB_F_KEYTEXT)) ||
        OB_FIELD_GROUP(f.id) == kRecordGroup || OB_FIELD_GROUP(f.id) == kReferenceGroup)
      continue;
    if (f.kind != OB_K_INT && f.kind != OB_K_SHORT && f.kind != OB_K_FLOAT && f.kind != OB_K_TEXT)
      continue;
    std::fill(buffer.begin(), buffer.end(), 0);
    OBvalue v;
    v.p = buffer.data();
    v.n = 0;
    if (OBapplyOne(layout, r, false, f.id, v) != OB_OK) continue;
    std::string value;
    if (f.kind == OB_K_TEXT)
      value = buffer.data();
    else if (f.kind == OB_K_FLOAT)
      value = std::to_string(*reinterpret_cast<float *>(buffer.data()));
    else
      value = std::to_string(*reinterpret_cast<int32_t *>(buffer.data()));
    out[level + " " + std::to_string(OB_FIELD_GROUP(f.id)) + "." +
        std::to_string(OB_FIELD_INDEX(f.id))] = value;
  }
}

int32_t countOf(DBobject *list) {
  int32_t n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

// A file's elements as tag and text: what over says replaces or adds to values.
using ElementTexts = std::vector<std::pair<uint32_t, std::string>>;
void overlay(ElementTexts &values, const ElementTexts &over) {
  for (const auto &[tag, text] : over) {
    auto at = std::find_if(values.begin(), values.end(),
                           [tag = tag](const auto &v) { return v.first == tag; });
    if (at != values.end())
      at->second = text;
    else
      values.emplace_back(tag, text);
  }
}

// The listed records of the images, the chains above them once each.
std::map<std::string, std::string> listedFields(const std::vector<imageOB *> &images) {
  std::map<std::string, std::string> out;
  std::vector<seriesOB *> series;  // in the order the images reach them
  for (size_t i = 0; i < images.size(); ++i) {
    imageOB *im = images[i];
    const std::string n = std::to_string(i);
    addFields(out, "image " + n, im, OBlayoutImage);
    addFields(out, "import " + n, im->importInfo, OBlayoutImportInfo);
    // What the modality's own fields took (an MR image's echo time).
    if (im->modalityRecord && im->modalityRecord->objectType == DB_ImageMR)
      addFields(out, "MR " + n, im->modalityRecord, OBlayoutImageMR);
    else if (im->modalityRecord && im->modalityRecord->objectType == DB_ImageCT)
      addFields(out, "CT " + n, im->modalityRecord, OBlayoutImageCT);
    out["image " + n + " windows"] = std::to_string(countOf(im->voiLuts));
    seriesOB *se = im->series;
    if (std::find(series.begin(), series.end(), se) == series.end()) series.push_back(se);
    const std::string s =
        std::to_string(std::find(series.begin(), series.end(), se) - series.begin());
    addFields(out, "series " + s, se, OBlayoutSeries);
    out["series " + s + " localizers"] = std::to_string(countOf(se->localizers));
    addFields(out, "study", se->study, OBlayoutStudy);
    addFields(out, "patient", se->study->patient, OBlayoutPatient);
  }
  return out;
}

}  // namespace

TEST_F(ConnectionTest, ASeriesReadListsWhatEachFileReadAloneWould) {
  using Values = std::vector<std::pair<uint32_t, std::string>>;
  struct Row {
    const char *name;
    int images;
    // The listing: name, birth date, sex, modality, series description.
    const char *name_, *birth, *sex, *modality, *seriesText;
    bool twoSeries;  // the images alternate between two listed records of the series
    int editAfter;   // the listing is edited after this image (-1 none)
    bool readAgain;  // the list is read again after another tool changed the listed series
    std::function<Values(int)> file;  // what image i's file says besides the common values
  };
  auto plain = [](int) { return Values{}; };
  static constexpr char kRenamed[] = "the listed patient renamed between images";
  const Row rows[] = {
      {"empty listed values filled", 3, "LISTED", "", "", "", "", false, -1, true, plain},
      {"listed values kept", 3, "LISTED", "01-JAN-1900", "M", "CT", "LISTED SERIES", false, -1,
       false, plain},
      {"another birth and sex", 3, "LISTED", "01-JAN-1900", "M", "", "", false, -1, false,
       [](int) {
         return Values{{DCM_PatientBirthDate, "19111111"}, {DCM_PatientSex, "F"}};
       }},
      {"a file of another patient refused", 3, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i == 1 ? Values{{DCM_PatientID, "Q"}} : Values{};
       }},
      {"two values in a name", 3,
       "DOE^JOHN=\xE3\x83\x89\xE3\x82\xA6^\xE3\x82\xB8\xE3\x83\xA7\xE3\x83\xB3", "", "", "", "",
       false, -1, false,
       [](int) {
         return Values{{DCM_PatientName, "DOE^JOHN"}};
       }},
      {"multi-frame", 3, "LISTED", "", "", "MR", "", false, -1, false,
       [](int i) {
         return Values{{DCM_Modality, "MR"},
                       {DCM_NumberOfFrames, std::to_string(i + 2)},
                       {DCM_EchoTime, std::to_string(10 + i)}};
       }},
      {"the files' modality not the listing's", 3, "LISTED", "", "", "CT", "", false, -1, false,
       [](int i) {
         return Values{{DCM_Modality, "MR"}, {DCM_EchoTime, std::to_string(10 + i)}};
       }},
      {"the series listed twice", 4, "LISTED", "", "", "CT", "LISTED SERIES", true, -1, false,
       plain},
      {"the listing edited between images", 3, "LISTED", "", "", "", "LISTED SERIES", false, 0,
       false, plain},
      {kRenamed, 3, "LISTED", "", "", "", "", false, 0, false, plain},
      {"images after the first reference others", 3, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i ? Values{{DCM_ReferencedSOPInstanceUID, "9.9." + std::to_string(i)}} : Values{};
       }},
      // Files that are not the listed image's, wherever in the series they
      // come: each is refused as it would be read alone.
      {"another patient's file first", 3, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i == 0 ? Values{{DCM_PatientID, "Q"}} : Values{};
       }},
      {"another patient's file last", 3, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i == 2 ? Values{{DCM_PatientID, "Q"}} : Values{};
       }},
      {"another study's file midway", 3, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i == 1 ? Values{{DCM_StudyInstanceUID, "9"}} : Values{};
       }},
      {"another series' file midway", 3, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i == 1 ? Values{{DCM_SeriesInstanceUID, "9.9"}} : Values{};
       }},
      {"names alternating between two patients", 6, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i % 2 ? Values{{DCM_PatientName, "OTHER^ONE"}} : Values{};
       }},
      {"a name in another case and padded", 3, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i == 1 ? Values{{DCM_PatientName, "listed "}} : Values{};
       }},
      {"the first file names no one", 3, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i == 0 ? Values{{DCM_PatientName, ""}, {DCM_PatientID, ""}} : Values{};
       }},
      {"CT then MR midway", 4, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i >= 2 ? Values{{DCM_Modality, "MR"}, {DCM_EchoTime, std::to_string(10 + i)}}
                       : Values{};
       }},
      {"the first file without a frame of reference", 3, "LISTED", "", "", "", "", false, -1, false,
       [](int i) {
         return i ? Values{{DCM_FrameOfReferenceUID, "7.7"}} : Values{};
       }},
      {"the first file without an accession number or institution", 3, "LISTED", "", "", "", "",
       false, -1, false,
       [](int i) {
         return i ? Values{{DCM_AccessionNumber, "A7"}, {DCM_InstitutionName, "H"}} : Values{};
       }},
      {"CT, MR, CT", 3, "LISTED", "", "", "CT", "", false, -1, false,
       [](int i) {
         return i == 1 ? Values{{DCM_Modality, "MR"}, {DCM_EchoTime, "12"}} : Values{};
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // One listing per way of reading, made alike.
    auto makeListing = [&](std::vector<imageOB *> &images) {
      imageOB *first = chain("P", "1", "1.1", "1.1.1");
      patientOB *p = first->series->study->patient;
      OBpatientFullNameSet(p, row.name_, "%FAM^%FIR^%MID^%PRE^%SUF");
      OBpatientVaSet(p, IoNpatientBirthDate, row.birth, IoNsex, row.sex, 0);
      seriesOB *other = nullptr;
      for (int i = 0; i < row.images; ++i) {
        imageOB *im = i == 0 ? first : sltest::image(("1.1." + std::to_string(i + 1)).c_str());
        seriesOB *se = first->series;
        if (row.twoSeries && i % 2) {
          if (!other) {
            other = sltest::series("1.1");  // the series listed twice
            other->study = first->series->study;
          }
          se = other;
        }
        if (i) {
          im->series = se;
          SLretainImageChain(im);
          DBfreeObject(im);
        }
        images.push_back(im);
      }
      for (seriesOB *se : {first->series, other})
        if (se)
          OBseriesVaSet(se, IoNseriesModality, row.modality, IoNseriesDescription, row.seriesText,
                        IoNseriesNumber, 1, 0);
      if (other) DBfreeObject(other);
    };
    std::vector<imageOB *> alone, inSeries;
    makeListing(alone);
    makeListing(inSeries);
    std::vector<DCdata *> datasets;
    conn.readImage = [&](imageOB *image, imageOB **file, DCdata **dataset) {
      const CString uid = SLgetTextField(image, IoNimageInstanceUID);
      int i = 0;
      for (; i < row.images && (alone[i] != image && inSeries[i] != image); ++i) {
      }
      Values values = {
          {DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.2"},
          {DCM_SOPInstanceUID, uid.GetString()},
          {DCM_StudyInstanceUID, "1"},
          {DCM_SeriesInstanceUID, SLgetTextField(image->series, IoNseriesInstanceUID).GetString()},
          {DCM_Modality, "CT"},
          {DCM_PatientName, "LISTED"},
          {DCM_PatientID, "P"},
          {DCM_InstanceNumber, std::to_string(i + 1)},
          {DCM_StudyDescription, "FILE STUDY"},
          {DCM_SeriesDescription, "FILE SERIES"},
          {DCM_ProtocolName, "FILE PROTOCOL"},
          {DCM_Manufacturer, "ACME"}};
      overlay(values, row.file(i));
      DCODnewData(dataset);
      for (const auto &[tag, text] : values) {
        // A referenced image's UID goes into an item of the sequence that
        // names the images referenced.
        if (tag == DCM_ReferencedSOPInstanceUID)
          DCODputText(DCODnewItem(DCODnewElement(*dataset, DCM_ReferencedImageSequence)), tag,
                      text.c_str());
        else
          DCODputText(*dataset, tag, text.c_str());
      }
      DBobject *own = nullptr;
      const int result = DCODimportData(*dataset, &own);
      *file = static_cast<imageOB *>(own);
      return result == OB_IMPORT_FAILED ? -4 : 0;
    };
    struct Done : SLlistCallback {
      std::function<void(SLselectionEntry *)> each;
      void OnEntryDone(SLselectionEntry *entry) override { each(entry); }
    } done;
    int doneCount = 0;
    std::vector<imageOB *> *editing = nullptr;
    // Per entry of each way: refused (and why) or shown, and whose name it shows.
    std::vector<std::string> *outcomes = nullptr;
    std::vector<std::string> outcomesAlone, outcomesInSeries;
    done.each = [&](SLselectionEntry *entry) {
      imageOB *shown = entry->GetFileRecords();
      outcomes->push_back(
          shown ? "shown " +
                      std::string(
                          SLgetTextField(shown->series->study->patient, IoNfamilyName).GetString())
                : "refused " + std::to_string(entry->GetResult()) + " " +
                      std::string(conn.GetLastErrorText().GetString()));
      SLreleaseImageChain(entry->TakeFileRecords());
      if (doneCount++ == row.editAfter) {
        // The series' description emptied, or (its own row) the patient's ID
        // changed: the images after it are another patient's.
        imageOB *first = (*editing)[0];
        if (row.name == std::string(kRenamed))
          OBpatientVaSet(first->series->study->patient, IoNpatientID, "Q", 0);
        else
          OBseriesVaSet(first->series, IoNseriesDescription, "", 0);
      }
    };
    auto readBothWays = [&] {
      doneCount = 0;
      editing = &inSeries;
      outcomes = &outcomesInSeries;
      auto *list = new SLselectionList(nullptr);
      for (imageOB *im : inSeries) list->Append(new SLselectionEntry(im));
      EXPECT_EQ(conn.ApplyToList(&done, list, nullptr), 0);
      list->Release();
      // Each entry read on its own, as no list read.
      doneCount = 0;
      editing = &alone;
      outcomes = &outcomesAlone;
      for (imageOB *im : alone) {
        auto *entry = new SLselectionEntry(im);
        conn.Execute(&done, entry, nullptr);
        entry->Release();
      }
    };
    readBothWays();
    if (row.readAgain) {
      // Another tool empties a value no listing keeps; the next read fills
      // it again, whatever the read before knew.
      for (auto *images : {&inSeries, &alone})
        OBseriesVaSet((*images)[0]->series, kManufacturerField, "", 0);
      readBothWays();
      EXPECT_EQ(SLgetTextField(inSeries[0]->series, kManufacturerField), "ACME");
    }
    EXPECT_EQ(outcomesInSeries, outcomesAlone);
    const auto expected = listedFields(alone), got = listedFields(inSeries);
    ASSERT_EQ(expected.size(), got.size());
    for (const auto &[field, value] : expected) EXPECT_EQ(got.at(field), value) << field;
    // The files reached the listed records at all.
    if (outcomesInSeries.back().rfind("shown", 0) == 0)
      EXPECT_EQ(SLgetIntField(inSeries.back(), IoNimageNumber),
                row.name == std::string(kRenamed) ? 1 : row.images);
    EXPECT_EQ(got.at("series 0 22.39"),
              row.seriesText[0] && row.editAfter < 0 ? row.seriesText : "FILE SERIES");
    for (auto *images : {&alone, &inSeries})
      for (imageOB *im : *images) SLreleaseImageChain(im);
  }
  UserTakePrompts();
}

// A series read fills the listed records without the patient when the
// restore after it writes every field of the patient back: they end as a
// fill of every level leaves them, whatever the listing and the file say.
TEST_F(ConnectionTest, AFillThatKeepsThePatientEndsAsAFullOne) {
  using Values = std::vector<std::pair<uint32_t, std::string>>;
  struct Row {
    const char *name;
    bool listedPatient;  // the listing's chain reaches a patient
    const char *listedName, *listedBirth, *listedSex;
    Values file;  // what the file says besides the common values
  } rows[] = {
      {"the file names another",
       true,
       "LISTED^ONE",
       "19500101",
       "M",
       {{DCM_PatientName, "FILE^TWO"},
        {DCM_PatientID, "Q"},
        {DCM_PatientBirthDate, "19600202"},
        {DCM_PatientSex, "F"}}},
      {"the listing empty, the file full",
       true,
       "",
       "",
       "",
       {{DCM_PatientName, "FILE^TWO=\xE3\x83\x89^\xE3\x82\xB8"},
        {DCM_PatientBirthDate, "19600202"},
        {DCM_PatientSex, "X"}}},
      {"the file names no one",
       true,
       "LISTED",
       "19500101",
       "F",
       {{DCM_PatientName, ""}, {DCM_PatientID, ""}}},
      // A patient element an import may come to take is one the restore
      // must write back too.
      {"every patient element a file may carry",
       true,
       "LISTED",
       "",
       "",
       {{DCM_OtherPatientIDs, "O1"},
        {DCM_OtherPatientNames, "OTHER^NAME"},
        {DCM_PatientAddress, "STREET 1"},
        {DCM_PatientBirthTime, "101010"},
        {DCM_PatientMotherBirthName, "MOTHER"},
        {DCM_IssuerOfPatientID, "ISSUER"},
        {DCM_EthnicGroup, "GROUP"},
        {DCM_PatientAge, "050Y"},
        {DCM_PatientSize, "1.8"},
        {DCM_PatientWeight, "80"},
        {DCM_PatientTelephoneNumbers, "555"},
        {DCM_MedicalRecordLocator, "LOC"},
        {DCM_MilitaryRank, "RANK"},
        {DCM_BranchOfService, "BRANCH"},
        {DCM_SmokingStatus, "NO"},
        {DCM_PregnancyStatus, "1"},
        {DCM_CountryOfResidence, "COUNTRY"},
        {DCM_RegionOfResidence, "REGION"},
        {DCM_PatientComments, "COMMENT"}}},
      // Nothing is kept: the fill makes the patient and fills it.
      {"no patient listed", false, "", "", "", {{DCM_PatientName, "FILE^TWO"}}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SourceScope source;  // records are made as a read of the connection makes them
    Values values = {{DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.2"},
                     {DCM_SOPInstanceUID, "1.1.1"},
                     {DCM_StudyInstanceUID, "1"},
                     {DCM_SeriesInstanceUID, "1.1"},
                     {DCM_Modality, "CT"},
                     {DCM_PatientName, "LISTED"},
                     {DCM_PatientID, "P"}};
    overlay(values, row.file);
    DCdata *dataset = nullptr;
    DCODnewData(&dataset);
    for (const auto &[tag, text] : values) DCODputText(dataset, tag, text.c_str());
    DBobject *own = nullptr;
    ASSERT_NE(DCODimportData(dataset, &own), OB_IMPORT_FAILED);
    imageOB *file = static_cast<imageOB *>(own);
    ASSERT_EQ(SLsetImageFilePath(file, "/data/IM1"), 0);
    auto fill = [&](bool keeping) {
      imageOB *listed = chain("P", "1", "1.1", "1.1.1");
      studyOB *study = listed->series->study;
      if (row.listedPatient) {
        OBpatientFullNameSet(study->patient, row.listedName, "%FAM^%FIR^%MID^%PRE^%SUF");
        OBpatientVaSet(study->patient, IoNpatientBirthDate, row.listedBirth, IoNsex, row.listedSex,
                       0);
      } else {
        DBfreeObject(study->patient);
        study->patient = nullptr;
      }
      SLchangeSummary kept;
      kept.Snapshot(listed);
      EXPECT_EQ(kept.KeepsPatient(), row.listedPatient);
      EXPECT_EQ(SLfillListedImage(listed, file, dataset, keeping && kept.KeepsPatient()), 0);
      kept.Restore(listed);
      auto out = listedFields({listed});
      SLreleaseImageChain(listed);
      return out;
    };
    auto expected = fill(false), got = fill(true);
    if (!row.listedPatient)
      for (auto *fields : {&expected, &got})
        fields->erase("study 6.0");  // the key of the patient each fill makes anew
    ASSERT_EQ(expected.size(), got.size());
    for (const auto &[field, value] : expected) EXPECT_EQ(got.at(field), value) << field;
    if (!row.listedPatient) EXPECT_EQ(got.at("patient 20.1"), "FILE");
    SLreleaseImageChain(file);
    DCODdeleteData(&dataset);
  }
}

TEST_F(ConnectionTest, RecordFileAndKeyTexts) {
  imageOB *im = chain("P", "1", "1.1", "1.1.1");
  ASSERT_EQ(SLsetImageFilePath(im, "/data/IM1"), 0);
  char buffer[260];
  EXPECT_STREQ(conn.GetObjectKeyText(im, buffer, sizeof buffer), "/data/IM1");
  char small[5];
  EXPECT_STREQ(conn.GetObjectKeyText(im, small, sizeof small), "/dat");
  imageOB *other = foreign(image("9"));
  strcpy(buffer, "old");
  EXPECT_STREQ(conn.GetObjectKeyText(other, buffer, sizeof buffer), "");
  EXPECT_EQ(conn.GetLastErrorCode(), SL_ERR_FOREIGN_RECORD);
  OBobjectFree(other);
  CString path = "x";
  EXPECT_EQ(conn.GetRecordFile(im, path, nullptr), 0);
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_EQ(conn.LoadKeyImageNote(im, nullptr), -1);
  SLreleaseImageChain(im);
  expectBracket();
}

}  // namespace

// --- link lines of a read ---------------------------------------------------------------

// The lines a read's relinking writes (an image read again) reach stderr
// when that read ends, not when some other read it ran inside of ends: a
// read inside a box that a short read's callback opened is told at its own
// end; and a program that ends at once meanwhile (the display gone) has
// told them.
struct Relinking {
  seriesOB *series = sltest::series("9.9");
  imageOB *image = sltest::image("9.9.9");
  Relinking() { OBcreateLink(5, series, image); }
  ~Relinking() {
    DBfreeImage(image);
    DBfreeSeries(series);
  }
  int operator()() { return OBcreateLink(5, series, image) == OB_ERR_ASSIGNED ? 0 : -1; }
};

constexpr char kAssignedLine[] = "OBcreateLink : WARNING : Foreign key already assigned\n";

TEST_F(ConnectionTest, AReadsLinkLinesGoOutWhenThatReadEnds) {
  constexpr int kEntries = 300;
  imageOB *im = chain("P", "1", "1.1", "1.1.1");
  Relinking relink;
  std::fflush(stderr);
  const int saved = dup(2);
  FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  dup2(fileno(file), 2);
  auto written = [&] {
    struct stat st {};
    fstat(fileno(file), &st);
    return static_cast<long>(st.st_size);
  };
  FakeConnection other;
  other.readImage = [&](imageOB *, imageOB **, DCdata **) { return relink(); };
  long atInnerEnd = -1;
  struct Opening : SLlistCallback {
    std::function<void()> box;
    void OnEntryDone(SLselectionEntry *) override {
      if (box) std::exchange(box, nullptr)();
    }
  } opening;
  struct Quiet : SLlistCallback {
    void OnEntryDone(SLselectionEntry *) override {}
  } quiet;
  // The short read's callback opens a box; the long read runs while it waits.
  opening.box = [&] {
    auto *list = new SLselectionList(im->series);
    for (int i = 0; i < kEntries; ++i) list->Append(new SLselectionEntry(im));
    other.ApplyToList(&quiet, list, window, [&] { atInnerEnd = written(); });
    list->Release();
  };
  auto *shortList = new SLselectionList(im->series);
  shortList->Append(new SLselectionEntry(im));
  EXPECT_EQ(conn.ApplyToList(&opening, shortList, window), 0);
  shortList->Release();
  std::fflush(stderr);
  const long atOuterEnd = written();
  dup2(saved, 2);
  close(saved);
  std::fclose(file);
  const long lines = long(kEntries) * long(sizeof kAssignedLine - 1);
  EXPECT_EQ(atOuterEnd, lines);
  EXPECT_EQ(atInnerEnd, lines) << "the long read's lines waited for the box of another read";
  SLreleaseImageChain(im);
}

TEST_F(ConnectionTest, AReadsLinkLinesAreToldWhenTheProgramEndsAtOnceMeanwhile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  imageOB *im = chain("P", "1", "1.1", "1.1.1");
  Relinking relink;
  struct Ending : SLlistCallback {
    int done = 0;
    void OnEntryDone(SLselectionEntry *) override {
      // The display's connection is lost: the program ends at once.
      if (++done == 2) {
        std::fputs("display: the connection to the X server was lost\n", stderr);
        _exit(EXIT_FAILURE);
      }
    }
  } ending;
  conn.readImage = [&](imageOB *, imageOB **, DCdata **) { return relink(); };
  auto *list = new SLselectionList(im->series);
  for (int i = 0; i < 3; ++i) list->Append(new SLselectionEntry(im));
  EXPECT_EXIT(conn.ApplyToList(&ending, list, nullptr), testing::ExitedWithCode(EXIT_FAILURE),
              "Foreign key already assigned\n(.|\n)*connection to the X server was lost");
  list->Release();
  SLreleaseImageChain(im);
}
