// The report manager: formats after loading (built-in, configured, the
// user's), format look-ups, kind and status texts, temporary names, error
// texts, the temporary folder's clean-up and the start-up checks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "report/RPresource.h"
#include "report_fixture.h"

using namespace rptest;

namespace {

// Checks the manager and its settings through their public calls. Tests that depend on
// configuration first write AppConfig or user entries, then call the fixture's start(), which
// loads them; files meant to outlast start-up are made after it, because start-up cleans the
// temporary folder. Format indices link the tests: 0 to 7 are built in, 8 to 17 configured, 18 is
// DEFAULT and 19 UNKNOWN, and a FormatRow states what one index should hold. Expected message
// boxes are scripted before the call and taken afterwards.
struct FormatRow {
  int32_t index;
  const char *name;
  const char *extensions;
  const char *viewer;
};

// A row with a null name expects no format at that index. The ASSERT leaves only this helper: the
// remaining rows go unchecked, but the calling test carries on.
void expectFormats(CRPsettings *s, const std::vector<FormatRow> &rows) {
  for (const FormatRow &r : rows) {
    const CRPformat *f = s->GetFormat(r.index);
    if (!r.name) {
      EXPECT_EQ(f, nullptr) << r.index;
      continue;
    }
    ASSERT_NE(f, nullptr) << r.index;
    EXPECT_STREQ(f->GetName(), r.name) << r.index;
    EXPECT_STREQ(f->GetExtensionText(), r.extensions) << r.index;
    EXPECT_STREQ(f->GetViewer(), r.viewer) << r.index;
  }
}

TEST_F(ReportTest, LoadMakesTheBuiltInFormatsAndTheConfiguredOnes) {
  // Sub-index 2 has no extensions and 4 no name: both are skipped.
  configure(5, {{"HTML", "htm html", "/opt/browser"},
                {"EMPTY", "", ""},
                {"MARKDOWN", "md", ""},
                {"", "x", ""},
                {"ODT", " odt  fodt ", ""}});
  CRPsettings *s = start()->GetSettings();
  // Skipped entries use up no index: MARKDOWN, sub-index 3, lands on 9 and ODT, sub-index 5, on
  // 10. The extension text keeps its blanks as configured.
  expectFormats(s, {{0, "ASCII", "txt", ""},
                    {1, "POSTSCRIPT", "ps eps", ""},
                    {2, "PDF", "pdf", ""},
                    {3, "APPLIX", "aw", ""},
                    {4, "RTF", "rtf", ""},
                    {5, "MSWORD", "doc", ""},
                    {6, "MSPOWERPOINT", "ppt", ""},
                    {7, "WAVE", "wav", ""},
                    {8, "HTML", "htm html", "/opt/browser"},
                    {9, "MARKDOWN", "md", ""},
                    {10, "ODT", " odt  fodt ", ""},
                    {11, nullptr, nullptr, nullptr},
                    {17, nullptr, nullptr, nullptr},
                    {18, "DEFAULT", "txt", ""},
                    {19, "UNKNOWN", "txt", ""}});
  // Splitting drops the surrounding and doubled blanks, so " odt  fodt " gives two extensions. An
  // extension index past the end gives "" and not null, unlike a format index outside 0 to 19.
  EXPECT_EQ(s->GetExtensionCount(10), 2);
  EXPECT_STREQ(s->GetExtension(10, 0), "odt");
  EXPECT_STREQ(s->GetExtension(10, 1), "fodt");
  EXPECT_STREQ(s->GetExtension(10, 2), "");
  EXPECT_EQ(s->GetFormat(20), nullptr);
  EXPECT_EQ(s->GetFormat(-1), nullptr);
}

TEST_F(ReportTest, AtMostTenConfiguredFormatsFromAnyCount) {
  // A count far beyond the entries: the loop stops at 100 sub-indices and at
  // ten formats.
  configure(2000000000, {{"F1", "a1", ""},
                         {"F2", "a2", ""},
                         {"F3", "a3", ""},
                         {"F4", "a4", ""},
                         {"F5", "a5", ""},
                         {"F6", "a6", ""},
                         {"F7", "a7", ""},
                         {"F8", "a8", ""},
                         {"F9", "a9", ""},
                         {"F10", "a10", ""},
                         {"F11", "a11", ""}});
  CRPsettings *s = start()->GetSettings();
  // F1 sits at 8, so the tenth, F10, fills 17, the last configured index. F11 must be dropped: one
  // more would run into DEFAULT at 18.
  ASSERT_NE(s->GetFormat(17), nullptr);
  EXPECT_STREQ(s->GetFormat(17)->GetName(), "F10");
  EXPECT_STREQ(s->GetFormat(18)->GetName(), "DEFAULT");
  EXPECT_EQ(s->FindFormatByExtension("a11"), RP_FORMAT_UNKNOWN);
}

TEST_F(ReportTest, TheUsersViewersAndExtensionsOverrideAndTwentyExtensionsKeepSixteen) {
  std::string twenty;
  // Gives "e0 e1 ... e19 ", of which the first sixteen, e0 to e15, are kept.
  for (int i = 0; i < 20; ++i) twenty += "e" + std::to_string(i) + " ";
  setUser("Text Extension", "MSWORD", twenty.c_str());
  setUser("Text Viewer", "PDF", "/usr/bin/my viewer");
  // No format bears this name, so loading has to get past an entry that belongs to nothing.
  setUser("Text Viewer", "NOSUCH", "/bin/false");
  setUser("General", "Imp Folder", "/imports");
  setUser("General", "Imp Filter Fmt", "RTF");
  setUser("General", "TemplatePath", "/t/report.dot");
  CRPsettings *s = start()->GetSettings();
  EXPECT_EQ(s->GetExtensionCount(5), 16);
  EXPECT_STREQ(s->GetExtension(5, 15), "e15");
  EXPECT_STREQ(s->GetExtension(5, 16), "");
  EXPECT_EQ(s->FindFormatByExtension("e15"), 5);
  EXPECT_EQ(s->FindFormatByExtension("e16"), RP_FORMAT_UNKNOWN);
  EXPECT_STREQ(s->GetViewer(2), "/usr/bin/my viewer");
  EXPECT_STREQ(s->GetTmpFolder(), tmp.c_str());
  EXPECT_STREQ(s->GetImportFolder(), "/imports");
  EXPECT_STREQ(s->GetImportFilterFormat(), "RTF");
  EXPECT_STREQ(s->GetTemplatePath(), "/t/report.dot");

  // Saving writes the folder and every format's viewer and extensions.
  s->SetViewer(0, "gedit");
  s->SetTmpFolder("/elsewhere");
  s->Save();
  EXPECT_EQ(getUser("Text Viewer", "ASCII"), "gedit");
  EXPECT_EQ(getUser("Text Extension", "POSTSCRIPT"), "ps eps");
  EXPECT_EQ(getUser("General", "Tmp Folder"), "/elsewhere");
  // The template path is trimmed and written only when it changes.
  s->SetTemplatePath("  /t/other.dot ");
  EXPECT_STREQ(s->GetTemplatePath(), "/t/other.dot");
  // No Save() comes between, so SetTemplatePath() has to store the trimmed path itself.
  EXPECT_EQ(getUser("General", "TemplatePath"), "/t/other.dot");
}

TEST_F(ReportTest, TheTemporaryFolderDefaultsToTheHomeFolder) {
  // SetUp() has stored a "Tmp Folder", which would hide the default.
  clearUserSettings();
  // The settings are loaded on their own, since start() would also make the folder.
  CRPsettings s;
  s.Load();
  EXPECT_EQ(std::string(s.GetTmpFolder()), std::string(getenv("HOME")) + "/QyReport");
}

TEST_F(ReportTest, FormatsAreFoundByNameAndByExtension) {
  configure(1, {{"HTML", "htm html", ""}});
  CRPmanager *m = start();
  const struct {
    const char *name;
    int32_t index;
  } byName[] = {{"vi", 0},   {" VI ", 0},     {"ascii", 0},    {" Pdf", 2}, {"html", 8},
                {"WAVE", 7}, {"unknown", 18}, {"UNKNOWN", 18}, {"", 18},    {"DEFAULT", 18}};
  // Names match without regard to case or surrounding blanks, and "vi" is another name for ASCII.
  // Anything unmatched gives DEFAULT, 18; even "UNKNOWN" does, although format 19 is called that.
  for (const auto &c : byName) EXPECT_EQ(m->FindFormat(c.name), c.index) << c.name;
  EXPECT_EQ(m->FindFormat(nullptr), RP_FORMAT_DEFAULT);
  const struct {
    const char *ext;
    int32_t index;
  } byExt[] = {{"txt", 0}, {"EPS", 1}, {"Html", 8}, {"wav", 7}, {"xyz", 19}, {"", 19}};
  // A failed look-up by extension gives UNKNOWN, 19, where a failed one by name gives 18. Callers
  // cannot test both for the same value.
  for (const auto &c : byExt)
    EXPECT_EQ(m->GetSettings()->FindFormatByExtension(c.ext), c.index) << c.ext;
  EXPECT_STREQ(m->GetFormatName(1), "POSTSCRIPT");
  // For an index without a format the name is null but the extension is "", so only the name needs
  // a null check.
  EXPECT_EQ(m->GetFormatName(12), nullptr);
  EXPECT_STREQ(m->GetFormatExtension(1), "ps");
  EXPECT_STREQ(m->GetFormatExtension(12), "");
}

TEST_F(ReportTest, KindAndStatusTextsTranslateBothWays) {
  CRPmanager *m = start();
  const struct {
    const char *word;
    UINT text;
  } kinds[] = {{"REPORT", IDS_RP_KIND_REPORT},
               {"AMENDMENT", IDS_RP_KIND_AMENDMENT},
               {"amendment", IDS_RP_KIND_REPORT},
               {"", IDS_RP_KIND_REPORT}},
    statuses[] = {{"CREATED", IDS_RP_STATUS_CREATED},
                  {"RECORDED", IDS_RP_STATUS_RECORDED},
                  {"TRANSCRIBED", IDS_RP_STATUS_TRANSCRIBED},
                  {"APPROVED", IDS_RP_STATUS_APPROVED},
                  {"APPROVED ", IDS_RP_STATUS_CREATED}};
  // Stored words must match exactly. A kind in small letters falls back to REPORT, and a status
  // with a trailing blank to CREATED.
  for (const auto &k : kinds) EXPECT_EQ(std::string(m->GetKindText(k.word)), loadText(k.text));
  for (const auto &k : statuses)
    EXPECT_EQ(std::string(m->GetStatusText(k.word)), loadText(k.text)) << k.word;
  EXPECT_STREQ(m->GetKindText(nullptr), loadText(IDS_RP_KIND_REPORT).c_str());
  EXPECT_STREQ(m->GetKindFromText(loadText(IDS_RP_KIND_AMENDMENT).c_str()), "AMENDMENT");
  EXPECT_STREQ(m->GetKindFromText("Amendment "), "REPORT");
  EXPECT_STREQ(m->GetKindFromText(nullptr), "REPORT");
  // CREATED is left to the line below: as the fallback it would come back from this round trip
  // even if it were never matched.
  for (const char *w : {"RECORDED", "TRANSCRIBED", "APPROVED"})
    EXPECT_STREQ(m->GetStatusFromText(m->GetStatusText(w)), w);
  EXPECT_STREQ(m->GetStatusFromText("approved"), "CREATED");
}

TEST_F(ReportTest, TemporaryNamesSkipTakenNumbersAndRunOut) {
  CRPmanager *m = start();
  // With 0 and 1 taken, the search for a .doc name has to end at 2.
  for (int n : {0, 1}) std::ofstream(tmp + "/~qyreport" + std::to_string(n) + ".doc") << "x";
  CString path;
  ASSERT_EQ(m->MakeTempFileName(path, "doc"), 0);
  EXPECT_EQ(std::string(path), tmp + "/~qyreport2.doc");
  EXPECT_TRUE(fs::is_regular_file(std::string(path)));  // taken at once
  // The file left by the first call is what moves this one on to 3; a name is reserved by making
  // its file, not by a counter.
  ASSERT_EQ(m->MakeTempFileName(path, "doc"), 0);
  EXPECT_EQ(std::string(path), tmp + "/~qyreport3.doc");
  // A link under a free number is taken too: it is never followed.
  fs::create_symlink(dir + "/target", tmp + "/~qyreport0.pdf");
  // Numbers are taken per extension: the .doc files at 0 to 3 do not matter here. The link's
  // target does not exist, so a test that followed the link would find 0 free, and creating the
  // file could then make the target outside the folder.
  ASSERT_EQ(m->MakeTempFileName(path, "pdf"), 0);
  EXPECT_EQ(std::string(path), tmp + "/~qyreport1.pdf");
  EXPECT_FALSE(fs::exists(dir + "/target"));

  // Every number taken: -3, and the box names the folder.
  for (int n = 0; n <= 9997; ++n) std::ofstream(tmp + "/~qyreport" + std::to_string(n) + ".rtf");
  // 0 to 9997 are all in use now, so the search must give up without trying 9998.
  EXPECT_EQ(m->MakeTempFileName(path, "rtf"), RP_ERR_NO_TEMP_NAME);
  // The path still held the last .pdf name; a failure clears it so that a caller cannot use an old
  // name.
  EXPECT_TRUE(path.IsEmpty());
  // A folder too long for a name, or no folder at all: -3.
  m->GetSettings()->SetTmpFolder((dir + "/" + std::string(300, 'd')).c_str());
  EXPECT_EQ(m->MakeTempFileName(path, "txt"), RP_ERR_NO_TEMP_NAME);
  m->GetSettings()->SetTmpFolder("");
  EXPECT_EQ(m->MakeTempFileName(path, "txt"), RP_ERR_NO_TEMP_NAME);
  // The folder setting is still empty, so the clean-up has nowhere to look and just has to return.
  // The calls below run in the same state: a bad extension must be refused before the folder is
  // considered, or they would answer -3 instead of -2.
  m->DeleteTempFiles();
  // Extensions that are not letters and digits: -2.
  for (const char *bad : {"", "d/oc", "..", "a b", "txt\n"})
    EXPECT_EQ(m->MakeTempFileName(path, bad), RP_ERR_NO_EXTENSION) << bad;
}

TEST_F(ReportTest, ErrorsShowTheirOwnMessageOnce) {
  const struct {
    int32_t code;
    UINT string;
  } rows[] = {{-1, 11003},  {-2, 11005},  {-3, 11006}, {-4, 11007}, {-5, 11008},
              {-6, 11021},  {-7, 11022},  {-8, 11023}, {-9, 11024}, {-10, 11025},
              {-11, 11027}, {-12, 11003}, {0, 11003},  {5, 11003}};
  // Codes outside -1 to -11, such as -12, 0 and 5, share the text of -1.
  for (const auto &r : rows) EXPECT_EQ(RPerrorStringId(r.code), r.string) << r.code;
  // Each text formats with its argument; no stray conversion reads beyond it.
  EXPECT_STREQ(RPformatError(-2, "ODT"), "The document format ODT has no file extension.");
  EXPECT_STREQ(RPformatError(-3, "/x"), "No new report document can be made in the folder /x.");
  // The argument is a user's path and may hold conversions of its own; it has to be inserted as
  // plain text and never serve as the format.
  EXPECT_STREQ(RPformatError(-5, "%s%n%d"), "The viewer %s%n%d cannot be started.");
  // A null argument counts as empty, which leaves the two blanks side by side.
  EXPECT_STREQ(RPformatError(-5, nullptr), "The viewer  cannot be started.");
  // Long results are cut to 1023 characters.
  EXPECT_EQ(RPformatError(-5, std::string(3000, 'v').c_str()).GetLength(), 1023);
  for (const auto &r : rows) {
    const std::string text = static_cast<const char *>(RPformatError(r.code, "ARG"));
    std::string want = loadText(r.string);
    // Texts without "%s" must come out unchanged, ignoring the argument.
    const size_t at = want.find("%s");
    if (at != std::string::npos) want.replace(at, 2, "ARG");
    EXPECT_EQ(text, want) << r.code;
    // After the one replacement no percent sign may be left, so a resource text can hold a single
    // "%s" and no other conversion.
    EXPECT_EQ(want.find('%'), std::string::npos) << r.code;
  }

  // Over a window: one task-modal error box with the report caption.
  UserResetPrompts();
  UserScriptMessageBox(IDOK);
  // The code is handed back unchanged, which lets a caller show an error and return it in one
  // statement.
  EXPECT_EQ(RPshowError(ownerWnd(), -11), -11);
  std::vector<USER_PROMPT> p = UserTakePrompts();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].owner, owner);
  EXPECT_EQ(p[0].text, loadText(IDS_RP_ERR_NO_SERVER));
  EXPECT_EQ(p[0].caption, loadText(IDS_RP_ERROR_CAPTION));
  EXPECT_EQ(p[0].type & (MB_ICONERROR | MB_TASKMODAL), UINT(MB_ICONERROR | MB_TASKMODAL));
  // Without one nothing is shown.
  EXPECT_EQ(RPshowError(nullptr, -3, "x"), -3);
  EXPECT_TRUE(UserTakePrompts().empty());
}

TEST_F(ReportTest, CleaningTheTemporaryFolderSparesLinksFoldersAndOtherNames) {
  // The manager starts before the files are made, because its own start-up clean-up would delete
  // the matching ones too early.
  CRPmanager *m = start();
  const std::string outside = dir + "/outside.txt";
  std::ofstream(outside) << "keep";
  // A name qualifies when it is "~qyreport", digits, a dot and an extension of letters or digits
  // in either case.
  for (const char *name : {"~qyreport0.txt", "~qyreport12.doc", "~qyreport7.PDF"})
    std::ofstream(tmp + "/" + name) << "x";
  // Each name breaks the pattern in one place: no number, a letter for the number, a dash in the
  // extension, no extension, another prefix, something before the prefix, a second dot.
  const std::vector<std::string> spared = {"~qyreport.txt",     "~qyreportA.txt", "~qyreport3.t-t",
                                           "~qyreport4",        "other.txt",      "x~qyreport5.txt",
                                           "~qyreport6.txt.bak"};
  for (const std::string &name : spared) std::ofstream(tmp + "/" + name) << "x";
  // This name fits the pattern, so only the check for a regular file spares the folder.
  fs::create_directory(tmp + "/~qyreport8.txt");
  fs::create_directory(tmp + "/sub");
  std::ofstream(tmp + "/sub/~qyreport9.txt") << "x";
  // Both links have fitting names too. They must stay, and neither the file nor the folder they
  // lead to may be touched.
  fs::create_symlink(outside, tmp + "/~qyreport10.txt");
  fs::create_symlink(dir, tmp + "/~qyreport11.txt");

  m->DeleteTempFiles();
  for (const char *name : {"~qyreport0.txt", "~qyreport12.doc", "~qyreport7.PDF"})
    EXPECT_FALSE(fs::exists(tmp + "/" + name)) << name;
  for (const std::string &name : spared) EXPECT_TRUE(fs::exists(tmp + "/" + name)) << name;
  EXPECT_TRUE(fs::is_directory(tmp + "/~qyreport8.txt"));
  // The name fits, but the clean-up does not go into subfolders.
  EXPECT_TRUE(fs::exists(tmp + "/sub/~qyreport9.txt"));
  EXPECT_TRUE(fs::is_symlink(tmp + "/~qyreport10.txt"));
  EXPECT_TRUE(fs::is_symlink(tmp + "/~qyreport11.txt"));
  EXPECT_EQ(readAll(outside), "keep");
}

TEST_F(ReportTest, StartUpMakesTheFolderAndDeletesOldDocuments) {
  // SetUp() only names this folder; it is made here so that an old document can lie in it before
  // start-up.
  fs::create_directories(tmp);
  std::ofstream(tmp + "/~qyreport0.txt") << "old";
  UserResetPrompts();
  start(ownerWnd());
  EXPECT_FALSE(fs::exists(tmp + "/~qyreport0.txt"));
  EXPECT_TRUE(UserTakePrompts().empty());

  // A folder that cannot be made: one box with the folder named, a beep,
  // and the manager still answers 1.
  manager->Release();
  // The old instance must be gone first, since GetInstance() returns the same one while it is
  // referenced. The null keeps TearDown() from releasing it again.
  manager = nullptr;
  // A plain file stands where a parent folder is needed, so making "plain/docs" fails whatever
  // rights the user has.
  std::ofstream(dir + "/plain") << "x";
  const std::string bad = dir + "/plain/docs";
  setUser("General", "Tmp Folder", bad.c_str());
  UserResetPrompts();
  UserScriptBeep();
  UserScriptMessageBox(IDOK);
  start(ownerWnd());
  std::vector<USER_PROMPT> p = UserTakePrompts();
  // The order counts: first the beep, then the box.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].kind, USER_PROMPT::Kind::Beep);
  EXPECT_EQ(p[1].kind, USER_PROMPT::Kind::Box);
  std::string want = loadText(IDS_RP_NO_TMP_FOLDER);
  want.replace(want.find("%s"), 2, bad);
  // The box text is the resource text with the folder put in, plus a closing newline.
  EXPECT_EQ(p[1].text, want + "\n");
  EXPECT_EQ(p[1].caption, loadText(IDS_RP_START_CAPTION));
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
}

TEST_F(ReportTest, TheSingletonLivesWhileReferenced) {
  CRPmanager *a = CRPmanager::GetInstance();
  CRPmanager *b = CRPmanager::GetInstance();
  EXPECT_EQ(a, b);
  // The count goes 2, 3, then 1 after two releases. The GetInstance() call below raises it to 2,
  // and the last two releases end the object, leaving both pointers dangling.
  a->AddRef();
  a->Release();
  a->Release();
  EXPECT_EQ(CRPmanager::GetInstance(), b);  // still the same: one reference left
  b->Release();
  b->Release();
  // Kept in the fixture's member so that TearDown() releases it. Its address proves nothing, as
  // the allocator may reuse the old one; the empty job list is checked instead.
  manager = CRPmanager::GetInstance();  // a new one after the last release
  EXPECT_EQ(manager->GetJobCount(), 0);
}

TEST_F(ReportTest, StudyReportsNeedASelectedStudyAndStoreNothing) {
  CRPmanager *m = start();
  EXPECT_EQ(m->GetSelectedStudy(), nullptr);
  // With no study selected these calls answer 0 for nothing done, whereas MakeTempFileName()
  // answers 0 for success.
  EXPECT_EQ(m->CreateStudyReport(0, "/x/y.txt"), 0);
  EXPECT_EQ(m->CreateReportFromFile("/x/y.doc"), 0);
  EXPECT_EQ(m->StoreReport(0, "/x", nullptr, 1, nullptr), 0);
  // Null has to be accepted, as there is no text to free.
  m->FreeText(nullptr);
}

}  // namespace
