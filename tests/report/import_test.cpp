// Importing a document: the dialog's filter lists formats 0..17, the last
// filter and folder are offered again, and the choice is kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/shell/commdlg.h"
#include "report_fixture.h"

using namespace rptest;
using namespace harness;

namespace {

// Runs the import path from format table to file dialog and back to the stored settings. The first
// test builds the filter string straight from loaded settings. The second seeds the user store,
// starts the manager and lets the modal dialog be driven from its owner's WM_ENTERIDLE, because
// ImportDocument() does not return until the dialog closes.
TEST_F(ReportTest, TheImportFilterListsTheFormatsInOrder) {
  configure(1, {{"HTML", "htm html", ""}});
  CRPmanager *m = start();
  int32_t formats[RP_MAX_FORMATS] = {};
  const CString filter = RPbuildImportFilter(*m->GetSettings(), formats, RP_MAX_FORMATS);
  // Each entry is a label and its patterns, so "htm html" becomes "(.htm;.html)" and
  // "*.htm;*.html".
  EXPECT_STREQ(filter,
               "ASCII (.txt)|*.txt|POSTSCRIPT (.ps;.eps)|*.ps;*.eps|PDF (.pdf)|*.pdf|"
               "APPLIX (.aw)|*.aw|RTF (.rtf)|*.rtf|MSWORD (.doc)|*.doc|"
               "MSPOWERPOINT (.ppt)|*.ppt|WAVE (.wav)|*.wav|HTML (.htm;.html)|*.htm;*.html|");
  EXPECT_EQ(formats[8], 8);
}

TEST_F(ReportTest, ImportOffersTheLastFilterAndKeepsTheChoice) {
  const std::string folder = dir + "/imports";
  fs::create_directories(folder);
  std::ofstream(folder + "/letter.rtf") << "{\\rtf1}";
  setUser("General", "Imp Filter Fmt", "rtf");
  setUser("General", "Imp Folder", folder.c_str());
  CRPmanager *m = start(ownerWnd());
  std::string shownFolder, shownFilter;
  size_t next = 0;
  std::vector<std::function<void(HWND)>> steps = {[&](HWND dlg) {
    char buf[1024] = "";
    GetDlgItemTextA(dlg, FILEDLG_FOLDER, buf, sizeof buf);
    shownFolder = buf;
    GetDlgItemTextA(dlg, FILEDLG_TYPES, buf, sizeof buf);
    shownFilter = buf;
    HWND edit = GetDlgItem(dlg, FILEDLG_NAME);
    SetWindowTextA(edit, "letter.rtf");
    // Puts the focus on the name field, so that the Return key goes to the dialog.
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    key(VK_RETURN);
  }};
  handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
    handled = true;
    HWND dlg = reinterpret_cast<HWND>(l);
    // Each idle message runs one step; with none left the dialog is cancelled, so a refused name
    // cannot hang the test.
    if (next < steps.size())
      steps[next++](dlg);
    else
      PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    return 0;
  });
  m->ImportDocument();
  // The handler refers to locals of this test, while the owner window lives on into TearDown().
  handle(owner, WM_ENTERIDLE, nullptr);
  EXPECT_EQ(next, steps.size());
  EXPECT_NE(shownFolder.find(folder), std::string::npos) << shownFolder;
  EXPECT_EQ(shownFilter, "RTF (.rtf)");
  EXPECT_STREQ(m->GetSettings()->GetImportFilterFormat(), "RTF");
  EXPECT_STREQ(m->GetSettings()->GetImportFolder(), folder.c_str());
  // Stored as "rtf" before, so the capitals show that the choice was written back.
  EXPECT_EQ(getUser("General", "Imp Filter Fmt"), "RTF");
  EXPECT_EQ(getUser("General", "Imp Folder"), folder);
}

}  // namespace
