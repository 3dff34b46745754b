// The folder browser wrapper driven from its owner's idle turns: cancel, the
// default title, an initial folder deeper than MAX_PATH, a root folder (and
// a one-character one, ignored), a root that cannot be parsed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/shell/shlobj.h"
#include "ui/QyUIFolderDialog.h"

namespace fs = std::filesystem;
using namespace harness;

namespace {

// CQyUIFolderDialog::DoModal blocks, so the tests act from inside it: the owner gets WM_ENTERIDLE
// with the dialog's handle in lParam, and the handler runs one scripted step per message. Once the
// script is used up it presses Escape, so a dialog that a step failed to close still ends instead
// of hanging the run.
class FolderDialog : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InitCommonControls();
    root = fs::temp_directory_path() / ("qyui_folders_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "alpha");
    fs::create_directories(root / "beta");
    deep = root;
    // Three nested names of 100 characters add 303 with their separators, past MAX_PATH (260),
    // while a single name stays short enough for the file system.
    for (int i = 0; i < 3; i++) deep /= std::string(100, static_cast<char>('a' + i));
    fs::create_directories(deep);
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    handle(owner, WM_ENTERIDLE, [this](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      HWND dlg = reinterpret_cast<HWND>(l);
      if (next < steps.size())
        steps[next++](dlg);
      else
        key(VK_ESCAPE);
      return 0;
    });
    pump();
  }
  void TearDown() override {
    // The handler captures this fixture, so it comes off the window before the fixture goes.
    handle(owner, WM_ENTERIDLE, nullptr);
    fs::remove_all(root);
    UiTest::TearDown();
  }
  // Returns DoModal's result, which the tests expect to be 0 after OK, 1 after Escape and -1 when
  // no browser opens.
  int run(CQyUIFolderDialog &dialog, std::vector<std::function<void(HWND)>> script,
          UINT flags = 0) {
    steps = std::move(script);
    next = 0;
    int r = dialog.DoModal(CWnd::FromHandle(owner), flags);
    // The Escape fallback does not advance next, so a dialog that closed before its script was
    // finished shows up here.
    EXPECT_EQ(next, steps.size());
    return r;
  }
  static std::string text(HWND dlg, int id) {
    // Sized well beyond MAX_PATH, since the deep folder's path is read through it.
    char buf[8192];
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
  }
  static void select(HWND dlg, const fs::path &p) {
    std::string s = p.string();
    // TRUE says that lParam is a path string, not an item list. The send is synchronous, so s
    // outlives its use.
    SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(s.c_str()));
  }
  static void ok(HWND dlg) { SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0); }

  fs::path root, deep;
  HWND owner = nullptr;
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;
};

TEST_F(FolderDialog, CancelWritesNoPathAndTheTitleDefaultsToOpen) {
  CQyUIFolderDialog dialog;
  dialog.m_path = "unchanged";
  std::string title;
  EXPECT_EQ(run(dialog, {[&](HWND dlg) {
                  // Read while the dialog is still up; after the Escape there is no control to
                  // ask.
                  title = text(dlg, SHELL_BROWSE_TITLE);
                  key(VK_ESCAPE);
                }}),
            1);
  EXPECT_EQ(title, "Open");
  EXPECT_EQ(dialog.m_path, "unchanged");
}

TEST_F(FolderDialog, InitialFolderDeeperThanMaxPathComesBackWhole) {
  CQyUIFolderDialog dialog;
  dialog.m_title = "Reports";
  dialog.m_initialFolder = deep.string().c_str();
  // Without this the test could pass on a short path and prove nothing.
  ASSERT_GT(deep.string().size(), static_cast<size_t>(MAX_PATH));
  std::string selected, title;
  EXPECT_EQ(run(dialog, {[&](HWND dlg) {
                  selected = text(dlg, SHELL_BROWSE_SELECTED);
                  title = text(dlg, SHELL_BROWSE_TITLE);
                  ok(dlg);
                }},
                11),
            0);
  EXPECT_EQ(title, "Reports");
  EXPECT_EQ(selected, deep.string());
  EXPECT_EQ(std::string(dialog.m_path), deep.string());
  EXPECT_EQ(dialog.m_imageIndex, SHELL_FOLDER_IMAGE);
}

TEST_F(FolderDialog, RootFolderBoundsTheTree) {
  CQyUIFolderDialog dialog;
  dialog.m_rootFolder = root.string().c_str();
  dialog.m_initialFolder = "/";  // outside the root: ignored
  EXPECT_EQ(run(dialog, {[&](HWND dlg) {
                  select(dlg, root / "beta");
                  ok(dlg);
                }}),
            0);
  EXPECT_EQ(std::string(dialog.m_path), (root / "beta").string());

  // One character is no root: the whole file system, the initial folder kept.
  CQyUIFolderDialog whole;
  whole.m_rootFolder = "x";
  whole.m_initialFolder = "/";
  EXPECT_EQ(run(whole, {[&](HWND dlg) { ok(dlg); }}), 0);
  EXPECT_EQ(whole.m_path, "/");

  // A root that cannot be parsed: no browser at all.
  CQyUIFolderDialog missing;
  missing.m_rootFolder = (root / "missing").string().c_str();
  // With an empty script a browser that did open would be escaped and give 1, so -1 tells the two
  // cases apart.
  EXPECT_EQ(run(missing, {}), -1);
}

}  // namespace
