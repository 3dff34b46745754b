// The open and save dialogs driven by injected input from their owner's
// WM_ENTERIDLE: typed names, the filter box, the default extension, the
// overwrite and missing-file prompts, folders, and whole long paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform-shell/dialog_script.h"
#include "platform/mfc/afxdlgs.h"
#include "platform/win/controls/commctrl.h"

namespace fs = std::filesystem;
using namespace harness;

namespace {

class FileDialogTest : public DialogScriptTest {
 protected:
  // Replaces the script and rewinds it. Tests that open several dialogs call it before each one,
  // since `next` otherwise still points past the steps already run.
  void run(std::vector<std::function<void(HWND)>> s) {
    steps = std::move(s);
    next = 0;
  }
};

// Label and pattern alternate between bars, and a double bar ends the list. Filter indices count
// these pairs from 1, so PNG is 2.
constexpr char kPictures[] =
    "Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|Dicom (*.dcm)|*.dcm||";
constexpr DWORD kExportFlags =
    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_LONGNAMES;

void typeName(HWND dlg, const char *name) {
  // Into the name box, over what it holds.
  HWND edit = GetDlgItem(dlg, FILEDLG_NAME);
  // With TRUE the first parameter is the window to focus, not a direction. The range 0 to -1 then
  // selects the whole text, so that typing replaces it.
  SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  text(name);
  key(VK_RETURN);
}

TEST_F(FileDialogTest, SaveTakesTheChosenFilterAndItsExtensionInTheInitialFolder) {
  std::ofstream(root / "beta" / "old.png") << "x";
  std::ofstream(root / "beta" / "old.bmp") << "x";
  CFileDialog dlg(FALSE, "bmp", nullptr, kExportFlags, kPictures, CWnd::FromHandle(owner));
  // The record keeps only a pointer to the folder, so the string has to outlive DoModal.
  std::string folder = (root / "beta").string();
  dlg.m_ofn.lpstrInitialDir = folder.c_str();
  dlg.m_ofn.nFilterIndex = 1;
  std::vector<std::string> bmpRows, pngRows, types;
  std::string caption, shownFolder;
  run({
      [&](HWND d) {
        char c[64] = "";
        GetWindowTextA(d, c, sizeof c);
        caption = c;
        shownFolder = itemText(d, FILEDLG_FOLDER);
        bmpRows = rows(GetDlgItem(d, FILEDLG_LIST));
        types = rows(GetDlgItem(d, FILEDLG_TYPES));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, FILEDLG_NAME));
        // The filtered list is read in the next step, when the dialog has worked off these keys
        // and is idle again.
        key(VK_TAB);  // to the type box
        key(VK_DOWN);
      },
      [&](HWND d) {
        pngRows = rows(GetDlgItem(d, FILEDLG_LIST));
        keyDown(VK_SHIFT);
        key(VK_TAB);
        keyUp(VK_SHIFT);
        text("picture \xC3\xA9");
        key(VK_RETURN);
      },
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(caption, "Save As");
  EXPECT_EQ(shownFolder, folder);
  EXPECT_EQ(types, (std::vector<std::string>{"Bitmap (*.bmp)", "PNG (*.png)", "JPEG (*.jpg)",
                                             "Dicom (*.dcm)"}));
  EXPECT_EQ(bmpRows, (std::vector<std::string>{"..", "inner \xE2\x98\x85/", "old.bmp"}));
  EXPECT_EQ(pngRows, (std::vector<std::string>{"..", "inner \xE2\x98\x85/", "old.png"}));
  // The PNG filter's own extension, not the default "bmp".
  EXPECT_EQ(std::string(dlg.GetPathName()), folder + "/picture \xC3\xA9.png");
  EXPECT_EQ(std::string(dlg.GetFileName()), "picture \xC3\xA9.png");
  EXPECT_EQ(std::string(dlg.GetFileExt()), "png");
  EXPECT_EQ(std::string(dlg.GetFileTitle()), "picture \xC3\xA9");
  EXPECT_EQ(std::string(dlg.GetFolderPath()), folder);
  // The user's choice comes back in the record: it went in as 1 and Down moved it to 2.
  EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(FileDialogTest, DefaultExtensionOnlyWithoutOneAndTheOverwritePromptDecides) {
  std::ofstream(root / "shot.bmp") << "x";
  std::string folder = root.string();
  struct Case {
    std::string typed;
    std::vector<INT> answers;  // of the overwrite prompts
    std::string chosen;        // under root; empty: cancelled
  } cases[] = {
      {"new", {}, "new.bmp"},
      {"archive.tar", {}, "archive.tar"},  // has an extension: kept
      {"shot", {IDYES}, "shot.bmp"},       // exists: asked, replaced
      {"alpha/deeper", {}, "alpha/deeper.bmp"},
      {(root / "abs").string(), {}, "abs.bmp"},
  };
  // Names are taken relative to the folder shown, unless absolute: "alpha/deeper" gives
  // root/alpha/deeper.bmp, while the full path of "abs" gives root/abs.bmp.
  for (const Case &c : cases) {
    // The answers are set before the dialog opens, because the prompt comes up inside DoModal.
    for (INT a : c.answers) UserScriptMessageBox(a);
    CFileDialog dlg(FALSE, "bmp", nullptr, kExportFlags, kPictures, CWnd::FromHandle(owner));
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    run({[&](HWND d) { typeName(d, c.typed.c_str()); }});
    ASSERT_EQ(dlg.DoModal(), IDOK) << c.typed;
    EXPECT_EQ(std::string(dlg.GetPathName()), (root / c.chosen).string());
    std::vector<USER_PROMPT> prompts = UserTakePrompts();
    // As many prompts as answers: none for "new", one for "shot", so an unexpected question fails
    // the case too.
    ASSERT_EQ(prompts.size(), c.answers.size()) << c.typed;
    for (const USER_PROMPT &p : prompts)
      EXPECT_NE(p.text.find("shot.bmp already exists"), std::string::npos) << p.text;
  }
  // Refusing to replace keeps the dialog open; Escape then cancels.
  UserScriptMessageBox(IDNO);
  CFileDialog dlg(FALSE, "bmp", nullptr, kExportFlags, kPictures, CWnd::FromHandle(owner));
  dlg.m_ofn.lpstrInitialDir = folder.c_str();
  bool stillOpen = false;
  // The second step is reached only if the dialog is idle again after the refusal, so `stillOpen`
  // also shows that the loop went on.
  run({[&](HWND d) { typeName(d, "shot"); },
       [&](HWND d) {
         stillOpen = IsWindowVisible(d);
         key(VK_ESCAPE);
       }});
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(UserTakePrompts().size(), 1u);
}

// No folder given: the user's home, never the folder the program was
// started in.
TEST_F(FileDialogTest, WithoutAFolderTheHomeIsShownNotTheWorkingFolder) {
  // Home and working folder are two different folders of the tree, so the text shown tells which
  // one was used.
  const std::string home = (root / "beta").string();
  const char *oldHome = getenv("HOME");
  // Copied, because setenv may invalidate what getenv returned.
  const std::string keptHome = oldHome ? oldHome : "";
  const fs::path keptFolder = fs::current_path();
  setenv("HOME", home.c_str(), 1);
  fs::current_path(root / "alpha");
  CFileDialog dlg(FALSE, "bmp", nullptr, kExportFlags, kPictures, CWnd::FromHandle(owner));
  std::string shown;
  run({[&](HWND d) {
    shown = itemText(d, FILEDLG_FOLDER);
    key(VK_ESCAPE);
  }});
  // EXPECT rather than ASSERT: an early return would leave the process in a folder that TearDown
  // deletes, with HOME changed for later tests.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  fs::current_path(keptFolder);
  setenv("HOME", keptHome.c_str(), 1);
  EXPECT_EQ(shown, home);
}

TEST_F(FileDialogTest, OpenWalksFoldersAndRefusesMissingFiles) {
  std::ofstream(root / "alpha" / "notes.txt") << "x";
  std::ofstream(root / "alpha" / "photo.JPG") << "x";
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_LONGNAMES,
                  "Text (*.txt)|*.txt|Pictures (*.jpg;*.png)|*.jpg;*.png|All files|*.*||",
                  CWnd::FromHandle(owner));
  std::string folder = root.string();
  dlg.m_ofn.lpstrInitialDir = folder.c_str();
  dlg.m_ofn.nFilterIndex = 2;
  UserScriptMessageBox(IDOK);  // the missing file's warning
  std::vector<std::string> atRoot, inAlpha;
  std::string afterMissing;
  // The path through the steps: into alpha by double click, a missing name refused, up by typing
  // "..", into alpha again, then a row picked and confirmed with Return.
  run({
      [&](HWND d) {
        atRoot = rows(GetDlgItem(d, FILEDLG_LIST));
        doubleClickRow(d, FILEDLG_LIST, "alpha/");
      },
      [&](HWND d) {
        inAlpha = rows(GetDlgItem(d, FILEDLG_LIST));
        typeName(d, "gone.jpg");
      },
      [&](HWND d) {
        // The warning has been answered by now, and the dialog must still show alpha.
        afterMissing = itemText(d, FILEDLG_FOLDER);
        typeName(d, "..");  // a folder's name opens it
      },
      [&](HWND d) { doubleClickRow(d, FILEDLG_LIST, "alpha/"); },
      [&](HWND d) { clickRow(d, FILEDLG_LIST, "photo.JPG"); },
      [&](HWND) { key(VK_RETURN); },
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // Patterns compare without regard to case; other files are not listed.
  EXPECT_EQ(atRoot, (std::vector<std::string>{"..", "alpha/", "beta/"}));
  EXPECT_EQ(inAlpha, (std::vector<std::string>{"..", "photo.JPG"}));
  EXPECT_EQ(afterMissing, (root / "alpha").string());
  std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].text.find("gone.jpg\nFile not found."), std::string::npos);
  EXPECT_EQ(std::string(dlg.GetPathName()), (root / "alpha" / "photo.JPG").string());
  EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
}

TEST_F(FileDialogTest, LongPathsStayWholeAndTheSizedBufferFailsRatherThanCut) {
  fs::path deep = root;
  // Three names of 120 characters add 363 with their separators, which passes MAX_PATH (260)
  // although each name alone is short enough for common file systems.
  for (int i = 0; i < 3; ++i) deep /= std::string(120, static_cast<char>('k' + i));
  fs::create_directories(deep);
  std::string chosen = (deep / "report.txt").string();
  std::ofstream(chosen) << "x";
  ASSERT_GT(chosen.size(), static_cast<size_t>(MAX_PATH));

  // A whole path given as the file name is split: its folder is opened and only the last part goes
  // into the name box.
  CFileDialog dlg(TRUE, nullptr, chosen.c_str(), OFN_FILEMUSTEXIST, nullptr,
                  CWnd::FromHandle(owner));
  std::string shownFolder;
  run({[&](HWND d) {
    shownFolder = itemText(d, FILEDLG_FOLDER);
    EXPECT_EQ(itemText(d, FILEDLG_NAME), "report.txt");
    key(VK_RETURN);
  }});
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shownFolder, deep.string());
  EXPECT_EQ(std::string(dlg.GetPathName()), chosen);

  // The caller's buffer: too small fails with its code, never a cut path.
  char file[MAX_PATH] = "";
  char title[MAX_PATH] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.lpstrInitialDir = deep.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST;
  run({[&](HWND d) { typeName(d, "report.txt"); }});
  // The user's choice is valid here, but its path is longer than the 260 bytes of `file`, so the
  // call returns FALSE and the buffer stays an empty string.
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(file[0], '\0');
  // A short one fits: offsets of the name and of its extension. A filter
  // index past the list is the first filter.
  ofn.lpstrInitialDir = root.c_str();
  // In this form NULs take the place of the bars, and an empty string ends the list.
  ofn.lpstrFilter = "Text\0*.txt\0\0";
  ofn.nFilterIndex = 99;
  run({[&](HWND d) { typeName(d, "file.txt"); }});
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::string(file), (root / "file.txt").string());
  // The offsets count characters from the start of `file`: the first is just past the last slash,
  // the second just past the dot.
  EXPECT_EQ(std::string(file + ofn.nFileOffset), "file.txt");
  EXPECT_EQ(std::string(file + ofn.nFileExtension), "txt");
  EXPECT_EQ(std::string(title), "file.txt");
  EXPECT_EQ(ofn.nFilterIndex, 1u);
  // Cancelled: FALSE without a failure code; a wrong record size fails.
  run({[](HWND) { key(VK_ESCAPE); }});
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  // Zero tells a cancel apart from a failure, as both return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ofn.lStructSize = 12;
  // The script is used up, so a dialog that opened here would fail the test through the owner's
  // handler.
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  EXPECT_FALSE(GetOpenFileNameA(nullptr));
}

}  // namespace
