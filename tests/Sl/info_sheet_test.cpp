// The information sheets driven headless by injected input: view mode and
// captions, edit and new-record modes over a scripted connection, length
// limits, the sex table, the age label, units, statuses, read-only controls
// of DICOM sources, the details mode, and the field dump of records imported
// from real files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Sl/SLconnectionRegistry.h"
#include "Sl/SLdate.h"
#include "Sl/SLinfoIds.h"
#include "Sl/SLinfoSheet.h"
#include "Sl/SLmanager.h"
#include "Sl/SLresources.h"
#include "base/MMunits.h"
#include "connection_fixture.h"
#include "import/import_util.h"
#include "objects/OBimport.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxres.h"
#include "platform/win/display/display.h"
#include "platform/win/kernel/module.h"
#include "support/golden.h"

using namespace harness;

namespace {

// Folder that FieldDumpTest::import puts in front of each sample's file name. The dump test skips
// itself when MR_small.dcm is not found here, so a machine without the samples still passes.
const char kPydicom[] = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";
// Stands for a source backed by the database, where kSource stands for a DICOM one. The sheets
// behave differently for the two: the medical page, the id of a new patient and the read-only
// address controls all depend on it.
constexpr int16_t kDatabaseSource = 0;

// A scripted connection whose display name a test can change at run time. The name is read on each
// call, so a new value takes effect for sheets opened afterwards without registering the
// connection again.
class NamedConnection : public sltest::FakeConnection {
 public:
  using FakeConnection::FakeConnection;
  std::string name = "DICOMDIR in /media/cd";
  CString GetDisplayName() override { return name.c_str(); }
};

// Makes a source id current while it lives.
struct Scope {
  // The id that was current before, as returned by DBsetCurrentDatabase. The destructor puts it
  // back, so scopes may be nested and an early return cannot leave the wrong source current for
  // the next test.
  int16_t previous;
  explicit Scope(int16_t id) : previous(DBsetCurrentDatabase(id)) {}
  ~Scope() { DBsetCurrentDatabase(previous); }
};

// Records are made in the DICOM source (a database source would ask the
// database for keys) and then moved to `source`; free() moves them back.
patientOB *makePatient(int16_t source, const char *id = "P1", const char *name = "DOE") {
  // The scope lasts until the return, so the key and the fields are also set with the DICOM source
  // current, even though sourceId already names the final source by then.
  Scope s(sltest::kSource);
  patientOB *p = DBcreatePatient();
  p->sourceId = source;
  sltest::key(p, 1);
  OBpatientVaSet(p, IoNpatientID, id, IoNfamilyName, name, IoNfirstName, "JOHN",
                 IoNpatientBirthDate, "10-APR-2007", IoNsex, "M", 0);
  return p;
}

studyOB *makeStudy(patientOB *patient, int16_t source) {
  Scope s(sltest::kSource);
  studyOB *st = DBcreateStudy();
  st->sourceId = source;
  sltest::key(st, 2);
  OBstudyVaSet(st, IoNstudyInstanceUID, "1.2.3", IoNstudyDate, "05-MAR-2008", IoNstudyTime,
               "10:20:30", IoNstudyStatusID, "COMPLETED", OB_FIELD(21, 52), 70000, OB_FIELD(2, 0),
               175, 0);
  // No reference is taken, so the patient has to stay alive as long as the study is in use. The
  // tests free the study first and the patient after it.
  st->patient = patient;  // the parent link, uncounted
  return st;
}

// The source id has to be put back before the free, not after it: the record was created under
// kSource and only relabelled later.
void freeRecord(DBobject *r) {
  r->sourceId = sltest::kSource;
  OBobjectFree(r);
}
void OBpatientFreeAny(patientOB *p) { freeRecord(p); }
void OBstudyFreeAny(studyOB *s) { freeRecord(s); }

// The buffer starts empty, so a window without text gives an empty string. Anything beyond 511
// bytes is cut off, which is ample for the captions and fields compared here.
std::string text(HWND h) {
  char b[512] = "";
  GetWindowTextA(h, b, sizeof b);
  return b;
}

// Common ground for the sheet tests: a registry with one DICOM and one database connection, an
// owner window, and run(), which opens a real modal sheet and feeds it scripted steps. Tests
// change the connections through the dicom and database pointers, for example to refuse an insert.
class InfoSheetTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    InitCommonControls();
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    // Adds the resource module to the ones MFC searches, so that the sheets find their dialog
    // templates. It has to live until the last sheet of the test is gone, which is why TearDown
    // deletes it.
    resources_ = new CDynLinkLibrary(SLgetResourceModule(), SLgetResourceModule());
    // A value inherited from the environment could turn the details mode on, add the field dump
    // page to each sheet and upset the page counts expected below.
    unsetenv(SL_DETAILS_VARIABLE);
    registry = SLgetConnectionRegistry();
    registry->AddUser();
    dicom = new NamedConnection(sltest::kSource);
    database = new NamedConnection(kDatabaseSource, 1);
    registry->AddConnection(dicom);
    registry->AddConnection(database);
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 700, 500);
    pump();
    // The chosen units outlive a sheet, so without this reset a test that picks pounds or feet
    // would change what a later test sees.
    MMresetUnits();
  }
  void TearDown() override {
    registry->Release();
    delete resources_;
    KernelSetModuleFileName(nullptr);
    UserTest::TearDown();
  }

  // Runs the sheet; each step runs once the sheet waits for input.
  INT_PTR run(CPropertySheet &sheet, std::vector<std::function<void(HWND)>> steps) {
    // Index of the next step. DoModal blocks, so the steps run from inside it: the owner of a
    // modal window gets WM_ENTERIDLE whenever that window's message queue runs empty. With two
    // steps, the first idle runs step 0, the second runs step 1 and a third cancels the sheet,
    // unless a step has already closed it.
    size_t next = 0;
    handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      HWND box = reinterpret_cast<HWND>(l);
      if (box != sheet.m_hWnd) return 0;  // a nested sheet's own script
      if (next < steps.size()) {
        // The index moves on before the step's body runs. If the step itself lets the sheet go
        // idle again, the following step is taken and the same one is not repeated.
        steps[next++](box);
        // The loop idles again only after a message: a step that sent none
        // still hands over to the next one.
        if (IsWindow(box)) PostMessageA(box, WM_NULL, 0, 0);
      } else {
        // Posted, not sent, so this handler returns before the sheet starts to close. Tests that
        // never close the sheet themselves therefore see IDCANCEL as the result.
        sheet.PostMessage(WM_COMMAND, IDCANCEL);
      }
      return 0;
    });
    INT_PTR r = sheet.DoModal();
    // The handler refers to locals of this function, so it must be removed before they go out of
    // scope. The check after it catches a sheet that closed before all its steps had run.
    handle(owner, WM_ENTERIDLE, nullptr);
    EXPECT_EQ(next, steps.size());
    return r;
  }
  static HWND item(CWnd &page, int id) { return ::GetDlgItem(page.m_hWnd, id); }
  static bool readOnly(CWnd &page, int id) {
    return (GetWindowLongA(item(page, id), GWL_STYLE) & ES_READONLY) != 0;
  }
  static void setText(CWnd &page, int id, const char *t) { SetWindowTextA(item(page, id), t); }
  // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
  // user's choice would cause is sent by hand. Without it the page would never convert the number
  // it shows.
  static void pickUnit(CWnd &page, int comboId, int index) {
    HWND c = item(page, comboId);
    SendMessageA(c, CB_SETCURSEL, index, 0);
    SendMessageA(page.m_hWnd, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(c));
  }

  SLconnectionRegistry *registry = nullptr;
  NamedConnection *dicom = nullptr, *database = nullptr;
  HWND owner = nullptr;

 private:
  CDynLinkLibrary *resources_ = nullptr;
};

// --- view mode and captions --------------------------------------------------------------

TEST_F(InfoSheetTest, ViewModeHidesOkAndHelpAndShowsReadOnlyPages) {
  patientOB *p = makePatient(sltest::kSource);
  // No birth date: the picture shows no age, which would change with time.
  OBpatientVaSet(p, IoNpatientBirthDate, "", 0);
  {
    // The sheet lives in its own block, so that its destructor has run by the time the reference
    // count is checked below.
    CSLpatientInfoSheet sheet(p, false, CWnd::FromHandle(owner));
    INT_PTR r =
        run(sheet, {[&](HWND box) {
              EXPECT_EQ(text(box), "Patient (DICOMDIR in /media/cd)");
              EXPECT_FALSE(IsWindowVisible(GetDlgItem(box, IDOK)));
              EXPECT_FALSE(IsWindowVisible(GetDlgItem(box, IDHELP)));
              EXPECT_EQ(text(GetDlgItem(box, IDCANCEL)), "Close");
              EXPECT_EQ(GetDlgItem(box, IDC_SL_NEW_STUDY_BUTTON), nullptr);
              EXPECT_EQ(sheet.GetPageCount(), 1);  // a DICOM source: no medical page
              CSLpatientIdentification &id = sheet.m_identification;
              for (int e : {IDC_SL_PATIENT_NAME, IDC_SL_PATIENT_ID, IDC_SL_PATIENT_ADDRESS,
                            IDC_SL_PATIENT_PHONE2})
                EXPECT_TRUE(readOnly(id, e)) << e;
              EXPECT_FALSE(IsWindowEnabled(item(id, IDC_SL_PATIENT_BIRTH_DATE)));
              EXPECT_FALSE(IsWindowEnabled(item(id, IDC_SL_PATIENT_MALE)));
              EXPECT_EQ(text(item(id, IDC_SL_PATIENT_NAME)), "DOE");
              EXPECT_EQ(IsDlgButtonChecked(id.m_hWnd, IDC_SL_PATIENT_MALE), BST_CHECKED);
              // A cleared picker shows its last date greyed: a fixed one here.
              HWND picker = item(id, IDC_SL_PATIENT_BIRTH_DATE);
              // Saturday, 1 January 2000: the third member is the day of the week, counted from
              // Sunday as 0. The date is first set as valid, so that the picker remembers it, and
              // then cleared with GDT_NONE.
              SYSTEMTIME fixed{2000, 1, 6, 1, 0, 0, 0, 0};
              DateTime_SetSystemtime(picker, GDT_VALID, &fixed);
              DateTime_SetSystemtime(picker, GDT_NONE, nullptr);
              // Paints the picker at once. Otherwise its change could still be waiting for a
              // WM_PAINT when the screen is composed, and the picture would show the old state.
              UpdateWindow(picker);
              RECT sheetRect;
              GetWindowRect(box, &sheetRect);
              // The sheet's picture, in its own place on the screen.
              auto screen = display::current().compose();
              int w = sheetRect.right - sheetRect.left, h = sheetRect.bottom - sheetRect.top;
              // Receives the sheet's part of the screen, row by row. Pixel (x, y) comes from index
              // (y + top) * screen width + x + left: on a screen 1000 wide with the sheet at left
              // 100, top 50, the first pixel is number 50100. There is no clipping, so the sheet
              // must lie wholly on the screen.
              std::vector<uint32_t> crop(static_cast<size_t>(w) * h);
              for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                  crop[static_cast<size_t>(y) * w + x] =
                      screen->pixels[static_cast<size_t>(y + sheetRect.top) * screen->width + x +
                                     sheetRect.left];
              testsupport::expectGolden(crop.data(), w, h,
                                        std::string(QY_TEST_DATA) + "/Sl/patient_sheet_view.png",
                                        "patient_sheet_view.png");
              // Escape closes the sheet as Cancel does, through the injected keyboard and not by a
              // posted command, so the IDCANCEL checked below comes from this key.
              key(VK_ESCAPE);
            }});
    EXPECT_EQ(r, IDCANCEL);
  }
  EXPECT_EQ(DBgetReferenceCount(p), 1);  // the sheet's reference released
  OBpatientFreeAny(p);
}

TEST_F(InfoSheetTest, CaptionsFollowTheConnectionAndATemporaryDicomDirLosesItsBrackets) {
  patientOB *p = makePatient(sltest::kSource);
  studyOB *s = makeStudy(p, sltest::kSource);
  // Its source id has no connection to ask for a name. The sheet must still open, and its caption
  // keeps the brackets with nothing between them.
  patientOB *orphan = makePatient(-1999);  // no connection registered
  // Each row gives a connection name and the two captions it must lead to. The row with the
  // percent signs shows that the name is inserted as plain text: used as a format string, its %s
  // would read an argument that does not exist.
  struct Row {
    const char *name;
    const char *patient, *study;
  } rows[] = {
      {"DICOMDIR in /media/cd", "Patient (DICOMDIR in /media/cd)", "Study (DICOMDIR in /media/cd)"},
      {"{DicomDir Temp}", "Patient", "Study"},
      {"100% <odd> %s", "Patient (100% <odd> %s)", "Study (100% <odd> %s)"}};
  for (const Row &row : rows) {
    // Set before the two sheets are made, so both are built with this row's name.
    dicom->name = row.name;
    CSLpatientInfoSheet ps(p, false, CWnd::FromHandle(owner));
    CSLstudyInfoSheet ss(s, false, CWnd::FromHandle(owner));
    EXPECT_EQ(run(ps, {[&](HWND box) { EXPECT_EQ(text(box), row.patient); }}), IDCANCEL);
    EXPECT_EQ(run(ss, {[&](HWND box) { EXPECT_EQ(text(box), row.study); }}), IDCANCEL);
  }
  CSLpatientInfoSheet none(orphan, false, CWnd::FromHandle(owner));
  EXPECT_EQ(run(none, {[&](HWND box) { EXPECT_EQ(text(box), "Patient ()"); }}), IDCANCEL);
  // A study without patient: -1, the sheet still opens, its patient button off.
  studyOB *lone = makeStudy(nullptr, sltest::kSource);
  CSLstudyInfoSheet loneSheet(lone, false, CWnd::FromHandle(owner));
  // GetStudy gives null here although the sheet was given a study, so code that opens a study's
  // sheet cannot rely on it for a study without patient.
  EXPECT_EQ(loneSheet.GetStudy(), nullptr);
  EXPECT_EQ(run(loneSheet, {[&](HWND) {
                  EXPECT_FALSE(IsWindowEnabled(
                      item(loneSheet.m_identification, IDC_SL_STUDY_PATIENT_BUTTON)));
                }}),
            IDCANCEL);
  OBstudyFreeAny(lone);
  OBstudyFreeAny(s);
  OBpatientFreeAny(p);
  OBpatientFreeAny(orphan);
}

TEST_F(InfoSheetTest, MedicalPageOnlyForADatabaseSource) {
  patientOB *p = makePatient(kDatabaseSource);
  CSLpatientInfoSheet sheet(p, false, CWnd::FromHandle(owner));
  // Set after the sheet completed the record from the (absent) database.
  OBpatientVaSet(p, OB_FIELD(20, 35), 2, 0);
  // A field with several texts takes two arguments, the array and its length. Field (20, 35) is
  // set to the same number, 2, and the page then shows one text per line, separated by CR LF.
  const char *allergies[] = {"iodine", "latex"};
  OBpatientVaSet(p, OB_FIELD(20, 36), allergies, 2, 0);
  run(sheet, {[&](HWND) {
        EXPECT_EQ(sheet.GetPageCount(), 2);
        // A property page gets its window only when it is first activated, so the controls of the
        // medical page cannot be read before this call.
        sheet.SetActivePage(1);
        EXPECT_EQ(text(item(sheet.m_medical, IDC_SL_PATIENT_ALLERGIES)), "iodine\r\nlatex");
        EXPECT_TRUE(readOnly(sheet.m_medical, IDC_SL_PATIENT_ALLERGIES));
      }});
  OBpatientFreeAny(p);
}

// --- edit and new-record modes ------------------------------------------------------------

TEST_F(InfoSheetTest, EditModeAsksAndAppliesOnlyOnYes) {
  // Saving is permitted for all rows, so a name that stays DOE is due to the user's answer and not
  // to a refused update.
  database->allowed[DB_Patient] = true;
  // The three ways to press OK. With nothing changed there is no question; No closes the sheet and
  // drops the change; Yes stores SMITH and updates the database. The sheet returns IDOK in all
  // three, so the result alone does not tell whether anything was saved.
  struct Row {
    bool type;   // the user changes the name
    INT answer;  // to the question, 0 when none is expected
    const char *stored;
    bool updated;
  } rows[] = {{false, 0, "DOE", false}, {true, IDNO, "DOE", false}, {true, IDYES, "SMITH", true}};
  for (const Row &row : rows) {
    patientOB *p = makePatient(kDatabaseSource);
    // The connection serves all three rows. Without clearing its call list, an update made in one
    // row would still be found in the next.
    database->calls.clear();
    UserResetPrompts();
    if (row.answer) UserScriptMessageBox(row.answer);
    CSLpatientInfoSheet sheet(p, false, CWnd::FromHandle(owner));
    sheet.SetMode(CSLobjectInfoSheet::kModeEdit);
    INT_PTR r = run(sheet, {[&](HWND box) {
                              EXPECT_TRUE(IsWindowVisible(GetDlgItem(box, IDOK)));
                              EXPECT_EQ(text(GetDlgItem(box, IDOK)), "OK");
                              RECT ok, cancel;
                              GetWindowRect(GetDlgItem(box, IDOK), &ok);
                              GetWindowRect(GetDlgItem(box, IDCANCEL), &cancel);
                              EXPECT_LT(ok.right, cancel.left);  // OK left of Cancel
                              if (row.type) {
                                // Selects the whole old name first, so that the typed letters
                                // replace DOE and are not inserted into it. The text goes in as
                                // keyboard input, as a user would enter it.
                                SetFocus(item(sheet.m_identification, IDC_SL_PATIENT_NAME));
                                SendMessageA(item(sheet.m_identification, IDC_SL_PATIENT_NAME),
                                             EM_SETSEL, 0, -1);
                                harness::text("SMITH");
                              }
                            },
                            [&](HWND box) { SendMessageA(box, WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(SLgetTextField(p, IoNfamilyName), row.stored);
    EXPECT_EQ(database->called("DoUpdatePatient"), row.updated);
    std::vector<USER_PROMPT> prompts = UserTakePrompts();
    EXPECT_EQ(prompts.size(), row.answer ? 1u : 0u);
    if (!prompts.empty()) {
      EXPECT_EQ(prompts[0].caption, "Patient information");
      EXPECT_EQ(prompts[0].type & MB_YESNO, static_cast<UINT>(MB_YESNO));
    }
    OBpatientFreeAny(p);
  }
}

// Two steps on one sheet. The first presses OK while the insert is refused, which must leave the
// sheet open with an apply result of 0. The second permits the insert and presses the new-study
// button, which saves as OK does, closes the sheet with IDOK and records that a study was asked
// for.
TEST_F(InfoSheetTest, NewRecordInsertsARefusalKeepsTheSheetOpenAndCancelLosesNothing) {
  patientOB *p = makePatient(kDatabaseSource, "");
  EXPECT_EQ(SLgetTextField(p, IoNpatientID), "");
  database->allowed[DB_Patient] = false;  // the insert is refused and reported
  database->allowed[DB_Study] = true;
  UserScriptMessageBox(IDOK);
  CSLpatientInfoSheet sheet(p, true, CWnd::FromHandle(owner));
  sheet.SetMode(CSLobjectInfoSheet::kModeNew);
  INT_PTR r = run(sheet, {[&](HWND box) {
                            // The new-study button left of OK, OK left of Cancel.
                            HWND added = GetDlgItem(box, IDC_SL_NEW_STUDY_BUTTON);
                            // A failed ASSERT inside a step leaves only that lambda, not the whole
                            // test; run() then goes on with the next step.
                            ASSERT_NE(added, nullptr);
                            RECT a, ok;
                            GetWindowRect(added, &a);
                            GetWindowRect(GetDlgItem(box, IDOK), &ok);
                            EXPECT_LT(a.right, ok.left);
                            EXPECT_EQ(a.top, ok.top);
                            setText(sheet.m_identification, IDC_SL_PATIENT_NAME, "NEW");
                            SendMessageA(box, WM_COMMAND, IDOK, 0);
                          },
                          [&](HWND box) {
                            EXPECT_TRUE(IsWindow(box));  // still open
                            EXPECT_EQ(sheet.GetLastApplyResult(), 0);
                            database->allowed[DB_Patient] = true;
                            SendMessageA(
                                box, WM_COMMAND, MAKEWPARAM(IDC_SL_NEW_STUDY_BUTTON, BN_CLICKED),
                                reinterpret_cast<LPARAM>(GetDlgItem(box, IDC_SL_NEW_STUDY_BUTTON)));
                          }});
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(sheet.GetNewStudyRequested(), 1);
  EXPECT_TRUE(database->called("DoInsertPatient"));
  EXPECT_EQ(SLgetTextField(p, IoNfamilyName), "NEW");
  // A database source gets its id from the database, which makes none here.
  EXPECT_EQ(SLgetTextField(p, IoNpatientID), "");
  // A DICOM source's new patient gets the local time as its id.
  patientOB *q = makePatient(sltest::kSource, "");
  {
    // This sheet is never run: the constructor alone gives the patient its id. The checks below
    // expect six digits, a hyphen at index 6 and six more digits, 13 characters in all.
    CSLpatientInfoSheet fresh(q, true, CWnd::FromHandle(owner));
    CString id = SLgetTextField(q, IoNpatientID);
    ASSERT_EQ(id.GetLength(), 13);
    EXPECT_EQ(id[6], '-');
    for (int i : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}) EXPECT_TRUE(isdigit(id[i]));
  }
  OBpatientFreeAny(q);
  OBpatientFreeAny(p);
}

TEST_F(InfoSheetTest, TextOverItsByteLimitFailsTheExchange) {
  patientOB *p = makePatient(kDatabaseSource);
  database->allowed[DB_Patient] = true;
  UserScriptMessageBox(IDOK);  // the limit's message
  // Each accented letter takes two bytes in UTF-8. The 33 letters would fit a limit of 64 if
  // characters were counted, but their 66 bytes do not, so the test tells the two ways of counting
  // apart.
  std::string accents;
  for (int i = 0; i < 33; ++i) accents += "\xc3\xa9";  // 33 characters, 66 bytes
  CSLpatientInfoSheet sheet(p, false, CWnd::FromHandle(owner));
  sheet.SetMode(CSLobjectInfoSheet::kModeEdit);
  INT_PTR r = run(sheet, {[&](HWND box) {
                            setText(sheet.m_identification, IDC_SL_PATIENT_NAME, accents.c_str());
                            SendMessageA(box, WM_COMMAND, IDOK, 0);
                          },
                          [&](HWND box) {
                            // Read in a second step, because the message box has been answered by
                            // then. The failed exchange must leave the sheet open and the stored
                            // name as it was, which the checks after run() confirm.
                            std::vector<USER_PROMPT> prompts = UserTakePrompts();
                            ASSERT_EQ(prompts.size(), 1u);
                            EXPECT_NE(prompts[0].text.find("64"), std::string::npos);
                            EXPECT_TRUE(IsWindow(box));
                            key(VK_ESCAPE);
                          }});
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(SLgetTextField(p, IoNfamilyName), "DOE");
  EXPECT_FALSE(database->called("DoUpdatePatient"));
  OBpatientFreeAny(p);
}

TEST_F(InfoSheetTest, SexTableAgeLabelAndDicomSourceReadOnlyControls) {
  // What is stored and which boxes it checks. Only M and F check one; O, an empty value and an
  // unknown letter all leave both clear.
  struct Row {
    const char *stored;
    bool male, female;
  } loads[] = {{"M", true, false},
               {"F", false, true},
               {"O", false, false},
               {"", false, false},
               {"X", false, false}};
  for (const Row &row : loads) {
    patientOB *p = makePatient(sltest::kSource);
    OBpatientVaSet(p, IoNsex, row.stored, 0);
    dicom->allowed[DB_Patient] = true;
    CSLpatientInfoSheet sheet(p, false, CWnd::FromHandle(owner));
    sheet.SetMode(CSLobjectInfoSheet::kModeEdit);
    run(sheet, {[&](HWND box) {
          CSLpatientIdentification &id = sheet.m_identification;
          EXPECT_EQ(IsDlgButtonChecked(id.m_hWnd, IDC_SL_PATIENT_MALE) == BST_CHECKED, row.male);
          EXPECT_EQ(IsDlgButtonChecked(id.m_hWnd, IDC_SL_PATIENT_FEMALE) == BST_CHECKED,
                    row.female);
          // A DICOM source in edit mode: these stay read-only, the names do not.
          for (int e :
               {IDC_SL_PATIENT_MAIDEN_NAME, IDC_SL_PATIENT_INSURANCE, IDC_SL_PATIENT_ADDRESS,
                IDC_SL_PATIENT_COUNTRY, IDC_SL_PATIENT_PHONE1, IDC_SL_PATIENT_PHONE2})
            EXPECT_TRUE(readOnly(id, e)) << e;
          EXPECT_FALSE(readOnly(id, IDC_SL_PATIENT_NAME));
          // CheckDlgButton sets the state without a click notification, so both boxes can be
          // checked at once whatever the page does when one is clicked. UpdateData(TRUE) then
          // copies the controls into the page's members.
          CheckDlgButton(id.m_hWnd, IDC_SL_PATIENT_MALE, BST_CHECKED);
          CheckDlgButton(id.m_hWnd, IDC_SL_PATIENT_FEMALE, BST_CHECKED);
          EXPECT_TRUE(id.UpdateData(TRUE));
          EXPECT_EQ(id.m_sex, "O");  // both checked
          // The age label: the birth date's age, its own text when cleared.
          HWND label = item(id, IDC_SL_PATIENT_AGE);
          // The expected age is worked out by the same function on the same date, 10 April 2007,
          // and not written as a number, which would become wrong at the next birthday.
          std::string withAge = text(label);
          EXPECT_EQ(withAge, std::string("Age: ") +
                                 SLformatAgeToday(COleDateTime(2007, 4, 10, 0, 0, 0)).GetString());
          RECT r;
          GetWindowRect(item(id, IDC_SL_PATIENT_BIRTH_DATE), &r);
          // Six pixels in from the left edge lies the picker's check box. The first click clears
          // the date and the label loses its age; the second click, on the same spot, brings back
          // the same date and so the same label.
          click(r.left + 6, (r.top + r.bottom) / 2);  // the none check box
          pump();
          EXPECT_EQ(text(label), "Age: ");
          EXPECT_EQ(id.m_modified, 1);
          click(r.left + 6, (r.top + r.bottom) / 2);
          pump();
          EXPECT_EQ(text(label), withAge);
          key(VK_ESCAPE);
          (void)box;
        }});
    OBpatientFreeAny(p);
  }
}

// --- the study's page -----------------------------------------------------------------------

TEST_F(InfoSheetTest, StudyUnitsConvertWhatIsShownAndTheChoiceOutlivesTheSheet) {
  patientOB *p = makePatient(kDatabaseSource);
  studyOB *s = makeStudy(p, kDatabaseSource);
  // Fixes the starting units, so that the first two texts, 70.0 and 1.75, do not depend on the
  // defaults.
  MMsetWeightUnit(MM_KILOGRAMS);
  MMsetHeightUnit(MM_METERS);
  CSLstudyInfoSheet sheet(s, false, CWnd::FromHandle(owner));
  sheet.SetMode(CSLobjectInfoSheet::kModeEdit);
  CSLstudyIdentification &id = sheet.m_identification;
  run(sheet, {[&](HWND) {
        EXPECT_EQ(text(item(id, IDC_SL_STUDY_WEIGHT)), "70.0");
        EXPECT_EQ(text(item(id, IDC_SL_STUDY_HEIGHT)), "1.75");
        EXPECT_EQ(SendMessageA(item(id, IDC_SL_STUDY_STATUS), CB_GETCURSEL, 0, 0), 5);  // COMPLETED
        // Disabled although the sheet is in edit mode: the status is shown but cannot be chosen
        // here.
        EXPECT_FALSE(IsWindowEnabled(item(id, IDC_SL_STUDY_STATUS)));
        EXPECT_EQ(text(item(id, IDC_SL_STUDY_PATIENT_NAME)), "DOE");
        pickUnit(id, IDC_SL_STUDY_WEIGHT_UNIT, MM_GRAMS);
        EXPECT_EQ(text(item(id, IDC_SL_STUDY_WEIGHT)), "70000");
        // Goes back through kilograms before pounds, so the weight has been converted several
        // times by now. 70000 g is 154.32 lb, shown with one decimal as 154.3.
        pickUnit(id, IDC_SL_STUDY_WEIGHT_UNIT, MM_KILOGRAMS);
        pickUnit(id, IDC_SL_STUDY_WEIGHT_UNIT, MM_POUNDS);
        EXPECT_EQ(text(item(id, IDC_SL_STUDY_WEIGHT)), "154.3");
        EXPECT_TRUE(id.UpdateData(TRUE));
        EXPECT_EQ(id.m_weightGrams, 69988);  // 154.3 lb, truncated
        // The grams shown next are neither the stored 70000 nor the truncated 69988. Converting to
        // pounds for display has already lost the original digits, so switching units back and
        // forth may shift a weight slightly.
        pickUnit(id, IDC_SL_STUDY_WEIGHT_UNIT, MM_GRAMS);
        EXPECT_EQ(text(item(id, IDC_SL_STUDY_WEIGHT)), "69989");
        // 175 cm divided by 30.48 cm per foot is 5.7415, shown with two decimals.
        pickUnit(id, IDC_SL_STUDY_HEIGHT_UNIT, MM_FEET);
        EXPECT_EQ(text(item(id, IDC_SL_STUDY_HEIGHT)), "5.74");
        // Huge numbers are clamped before they become integers.
        setText(id, IDC_SL_STUDY_WEIGHT, "1e300");
        setText(id, IDC_SL_STUDY_HEIGHT, "not a number");
        EXPECT_TRUE(id.UpdateData(TRUE));
        // Converting a double beyond the range of an int is undefined in C++, so the clamp has to
        // come first. Text that is no number gives 0 and does not make the exchange fail.
        EXPECT_EQ(id.m_weightGrams, INT32_MAX);
        EXPECT_EQ(id.m_heightCentimeters, 0);
        EXPECT_EQ(id.m_studyTimeText, "10:20:30");
        key(VK_ESCAPE);
      }});
  EXPECT_EQ(MMgetWeightUnit(), MM_GRAMS);  // the next sheet starts with it
  EXPECT_EQ(MMgetHeightUnit(), MM_FEET);
  // Statuses: unknown and empty select the first; a bad time saves as midnight.
  for (const char *status : {"bogus", ""}) {
    // Changes the same study for each round. Neither the unknown status nor the impossible time
    // may keep the sheet from opening or make UpdateData fail.
    OBstudyVaSet(s, IoNstudyStatusID, status, IoNstudyTime, "25:99", 0);
    CSLstudyInfoSheet again(s, false, CWnd::FromHandle(owner));
    again.SetMode(CSLobjectInfoSheet::kModeEdit);
    run(again, {[&](HWND) {
          CSLstudyIdentification &page = again.m_identification;
          EXPECT_EQ(SendMessageA(item(page, IDC_SL_STUDY_STATUS), CB_GETCURSEL, 0, 0), 0);
          EXPECT_TRUE(page.UpdateData(TRUE));
          EXPECT_EQ(page.m_studyTimeText, "00:00:00");
        }});
  }
  OBstudyFreeAny(s);
  OBpatientFreeAny(p);
}

// --- details mode ---------------------------------------------------------------------------

TEST_F(InfoSheetTest, DetailsModeByVariableOrRecentMarkerFile) {
  char tmpl[] = "/tmp/qyslinfoXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // The test moves into a new, empty folder, so that no marker file left elsewhere can count and
  // the one made below disappears with the folder.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(tmpl);
  // The variable is compared exactly: a trailing space or different case leaves the mode off, and
  // so does an empty value, even though the variable is then set.
  struct {
    const char *value;
    bool on;
  } vars[] = {
      {"7319", true}, {"VaduZudid", true}, {"7319 ", false}, {"vaduzudid", false}, {"", false}};
  for (auto &v : vars) {
    setenv(SL_DETAILS_VARIABLE, v.value, 1);
    EXPECT_EQ(SLisDetailsMode(), v.on) << "'" << v.value << "'";
  }
  unsetenv(SL_DETAILS_VARIABLE);
  EXPECT_FALSE(SLisDetailsMode());  // no marker file
  std::ofstream(SL_DETAILS_MARKER) << "";
  // The marker counts for less than a day: at 86399 seconds the mode is on, at 86400 (24 * 60 *
  // 60) it is off. The age of 0 comes last on purpose, since it leaves a fresh marker for the
  // sheets opened below.
  for (auto [age, on] : {std::pair{86399, true}, {86400, false}, {0, true}}) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= age;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, SL_DETAILS_MARKER, times, 0), 0);
    EXPECT_EQ(SLisDetailsMode(), on) << age;
  }
  // The marker turns the field dump page on in both sheets.
  patientOB *p = makePatient(sltest::kSource);
  studyOB *s = makeStudy(p, sltest::kSource);
  {
    CSLpatientInfoSheet ps(p, false, CWnd::FromHandle(owner));
    CSLstudyInfoSheet ss(s, false, CWnd::FromHandle(owner));
    // A patient from a DICOM source has a single page in normal mode, so the second one can only
    // be the field dump.
    run(ps, {[&](HWND) { EXPECT_EQ(ps.GetPageCount(), 2); }});
    run(ss, {[&](HWND) { EXPECT_EQ(ss.GetPageCount(), 2); }});
  }
  OBstudyFreeAny(s);
  OBpatientFreeAny(p);
  // Leaves the temporary folder before it is removed, so the process does not stay in a directory
  // that no longer exists.
  std::filesystem::current_path(before);
  std::filesystem::remove_all(tmpl);
}

// --- field dump -------------------------------------------------------------------------------

class FieldDumpTest : public InfoSheetTest {
 protected:
  // The rows of a record's dump, as name=value.
  std::vector<std::string> dump(DBobject *record) {
    // The page is declared before the sheet and so is destroyed after it; the sheet holds only a
    // pointer to it.
    CSLsecret page;
    page.m_record = record;
    CPropertySheet sheet("Fields", CWnd::FromHandle(owner));
    sheet.AddPage(&page);
    std::vector<std::string> rows;
    // The list control exists only while the sheet is open, so its rows are copied into strings
    // here. With no further step, run() then cancels the sheet.
    run(sheet, {[&](HWND) {
          for (int i = 0; i < page.m_list.GetItemCount(); ++i)
            rows.push_back(std::string(page.m_list.GetItemText(i, 0)) + "=" +
                           page.m_list.GetItemText(i, 1).GetString());
        }});
    return rows;
  }
  // Counts the rows that begin with the prefix. With position 0 given, rfind tests only the start
  // of the string, so a match further along does not count.
  static int count(const std::vector<std::string> &rows, const std::string &prefix) {
    int n = 0;
    for (const std::string &r : rows) n += r.rfind(prefix, 0) == 0;
    return n;
  }
  static bool has(const std::vector<std::string> &rows, const std::string &row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }
  static int import(const std::string &name, DBobject **record) {
    return importtest::importPath(std::string(kPydicom) + name, record);
  }
};

// Name column of a row that opens a section; the value column holds the section's title, as in
// "=IMAGE MR".
const std::string kHeading = "----------------------------------------------";

TEST_F(FieldDumpTest, RowsOfEveryKindFromImportedFiles) {
  if (!std::filesystem::exists(std::string(kPydicom) + "MR_small.dcm"))
    GTEST_SKIP() << "python3-pydicom sample files not installed";
  DBobject *ct = nullptr, *mr = nullptr;
  ASSERT_NE(import("CT_small.dcm", &ct), OB_IMPORT_FAILED);
  ASSERT_NE(import("MR_small.dcm", &mr), OB_IMPORT_FAILED);
  auto *ctImage = static_cast<imageOB *>(ct);
  auto *mrImage = static_cast<imageOB *>(mr);
  ASSERT_TRUE(ctImage && ctImage->series && ctImage->series->study);
  ASSERT_TRUE(mrImage && mrImage->series && mrImage->series->study);
  std::vector<std::string> rows = dump(mr);
  EXPECT_EQ(rows[0], "objectType=48");
  EXPECT_TRUE(has(rows, kHeading + "=IMAGE MR"));
  EXPECT_TRUE(has(rows, "DicomInstanceUID=" + std::string(mrImage->instanceUid)));
  EXPECT_EQ(count(rows, "AcquisitionMatrix[i]="), 4);
  // The MR section needs the modality text "MR" exactly.
  for (const char *modality : {"MR ", "mr"}) {
    // Changes the imported series itself, and the MR image's dump reads it from there. The first
    // dump, taken with the file's own modality, has to come before this.
    OBseriesVaSet(mrImage->series, IoNseriesModality, modality, 0);
    EXPECT_FALSE(has(dump(mr), kHeading + "=IMAGE MR")) << modality;
  }
  // Reals as "%f", a 16-bit 0xFFFF as -1.
  mrImage->pixelSpacingRow = 1.5f;
  mrImage->sourceId = static_cast<int16_t>(0xFFFF);
  rows = dump(mr);
  EXPECT_TRUE(has(rows, "PixelSpacingRow=1.500000"));
  EXPECT_TRUE(has(rows, "connexion=-1"));
  // Undoes the 0xFFFF of the check above, so that the image has its real source again when its
  // chain is released at the end.
  mrImage->sourceId = sltest::kSource;
  // Series, study and patient of the CT.
  rows = dump(ctImage->series);
  EXPECT_EQ(rows[0], "objectType=5");
  EXPECT_TRUE(has(rows, "Modality=CT"));
  rows = dump(ctImage->series->study);
  EXPECT_EQ(rows[0], "objectType=9");
  EXPECT_EQ(rows[4], "SystemID=" + std::string(ctImage->series->study->systemId));  // no objectID
  patientOB *patient = ctImage->series->study->patient;
  ASSERT_NE(patient, nullptr);
  const char *alerts[] = {"a1", "a2"};
  // Two alerts give two PatientMultiple sections, numbered from 0, each with a heading of its own.
  OBpatientVaSet(patient, OB_FIELD(20, 33), 2, OB_FIELD(20, 34), alerts, 2, 0);
  rows = dump(patient);
  EXPECT_TRUE(has(rows, "PatientID=" + std::string(patient->patientId)));
  EXPECT_TRUE(has(rows, kHeading + "=PatientMultiple 0"));
  EXPECT_TRUE(has(rows, kHeading + "=PatientMultiple 1"));
  // 7 header and own rows before the names, then 56 own rows; each multiple
  // adds a heading of 3 and 15 rows.
  EXPECT_EQ(rows.size(), 6u + 57u + 2u * (3u + 15u));
  // A text made here, a key image note, another kind, no record.
  textOB *text;
  {
    // As in makePatient, the record is made with the DICOM source current so that no database is
    // asked for a key. The block ends before the dump, which runs with the previous source
    // restored.
    Scope scope(sltest::kSource);
    text = static_cast<textOB *>(DBcreateObject(DB_Text));
  }
  std::snprintf(text->format, sizeof text->format, "SR");
  rows = dump(text);
  EXPECT_EQ(rows[0], "objectType=7");
  EXPECT_TRUE(has(rows, "TextType=SR"));
  EXPECT_TRUE(dump(nullptr).empty());
  OBobjectFree(text);
  importtest::releaseImageChain(ctImage);
  importtest::releaseImageChain(mrImage);
}

}  // namespace
