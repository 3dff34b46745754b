// The report settings sheet and the viewer dialog, driven by injected input
// from their owner's idle turns: the rows, editing and clearing a viewer,
// the folder typed or browsed, OK and Cancel (both apply the page's edits),
// a folder changed only in letter case.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/mfc/afxdlgs.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/shell/commdlg.h"
#include "platform/win/shell/shlobj.h"
#include "report/RPreportCfg.h"
#include "report/RPresource.h"
#include "report_fixture.h"

using namespace rptest;
using namespace harness;

namespace {

// The sheet is owned by the test's window; the dialogs over it are owned by
// the sheet or by each other: every dialog hands the idle turns of those it
// owns on to the test's window.
HWND g_idleTarget = nullptr;
// The window procedure each dialog had before forwardIdle took its place. forwardIdle needs it to
// pass on the messages it does not handle itself.
std::map<HWND, WNDPROC> g_procs;

// WM_ENTERIDLE goes to the owner of the waiting dialog, which for a nested dialog is another
// dialog and not the test's window. Sending it on with lParam unchanged lets the one handler in
// runSettings learn which dialog waits. The old procedure is looked up before the entry is erased,
// because WM_NCDESTROY still has to reach it; erasing lets a later window with the same handle
// value be hooked afresh.
LRESULT CALLBACK forwardIdle(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENTERIDLE) return SendMessageA(g_idleTarget, msg, wp, lp);
  const WNDPROC proc = g_procs[wnd];
  if (msg == WM_NCDESTROY) g_procs.erase(wnd);
  return CallWindowProcA(proc, wnd, msg, wp, lp);
}

std::string itemText(HWND dlg, int id) {
  char buf[4096] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// Drives the modal sheet from inside its own message loop. runSettings supplies the steps, and the
// helpers below it read or operate the sheet that the first idle turn recorded.
class SettingsPageTest : public ReportTest {
 protected:
  // Runs ShowSettings; each step runs once a dialog waits for input, with
  // that dialog. When the steps run out the dialog is cancelled.
  void runSettings(std::vector<std::function<void(HWND)>> steps) {
    // Index of the step to run next. It moves on before the step is called, so an idle turn
    // arising within a step takes the following one.
    size_t next = 0;
    bool first = true;
    g_idleTarget = owner;
    g_procs.clear();
    handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      HWND dlg = reinterpret_cast<HWND>(l);
      // The first dialog to wait for input is the sheet itself. page(), list(), rowCount() and
      // cell() depend on this handle, so they work from the first step on.
      if (first) {
        first = false;
        sheet = dlg;
      }
      // Each dialog is hooked once. A second hook would store forwardIdle as its own predecessor,
      // and CallWindowProcA would then call it without end.
      if (!g_procs.count(dlg))
        g_procs[dlg] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(forwardIdle)));
      // The null message gives the dialog's loop something to fetch, so it runs empty again and
      // reports another idle turn even if the step posted nothing. A step may have destroyed the
      // dialog, hence the IsWindow test.
      if (next < steps.size()) {
        steps[next++](dlg);
        if (IsWindow(dlg)) PostMessageA(dlg, WM_NULL, 0, 0);
      } else {
        // With no steps left, whichever dialog waits is cancelled. Nested dialogs close one after
        // the other in this way, until ShowSettings returns.
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
      }
      return 0;
    });
    manager->ShowSettings();
    // The handler holds references to locals of this function, so it has to go before they do.
    handle(owner, WM_ENTERIDLE, nullptr);
    // A smaller count means the sheet closed before the script was through.
    EXPECT_EQ(next, steps.size());
  }
  // The page inside the sheet.
  HWND page() const {
    HWND list = nullptr;
    // The page is the direct child of the sheet that contains the format list. The result is null
    // when no child has one.
    for (HWND c = GetWindow(sheet, GW_CHILD); c && !list; c = GetWindow(c, GW_HWNDNEXT))
      if (GetDlgItem(c, IDC_RP_FORMAT_LIST)) list = c;
    return list;
  }
  HWND list() const { return GetDlgItem(page(), IDC_RP_FORMAT_LIST); }
  int rowCount() const { return static_cast<int>(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0)); }
  std::string cell(int row, int column) const {
    char buf[1024] = "";
    LVITEMA item{};
    // The column travels in the item structure, the row in wParam of the message.
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessageA(list(), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return buf;
  }
  // An injected click on the row (twice: a double click).
  void clickRow(int row, bool twice = false) const {
    RECT r{};
    // LVM_GETITEMRECT reads the wanted part of the row from left and then overwrites the whole
    // rectangle with the answer.
    r.left = LVIR_BOUNDS;
    SendMessageA(list(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    // Four pixels in from the left edge and halfway down: a row from 20 to 36 is clicked at 28.
    POINT p{r.left + 4, (r.top + r.bottom) / 2};
    ClientToScreen(list(), &p);
    click(p.x, p.y);
    if (twice) click(p.x, p.y);
  }
  // Posted and not sent, so the step returns before the click takes effect. Sent, a button that
  // opens a modal dialog would run that dialog inside the step.
  void press(HWND dlg, int id) const { PostMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }
  // Replaces the whole text of the field; nothing is appended to what it held.
  void type(HWND dlg, int id, const char *t) const { SetDlgItemTextA(dlg, id, t); }

  HWND sheet = nullptr;
};

TEST_F(SettingsPageTest, NineRowsAndTheNinthEditsDefaultThenOkKeepsTheEdits) {
  setUser("Text Viewer", "ASCII", "gedit");
  start(ownerWnd());
  fs::create_directories(tmp);
  // Stands for a report document left in the folder in use, to show what a change of folder does
  // with it.
  std::ofstream(tmp + "/~qyreport0.txt") << "old";
  const std::string newFolder = dir + "/new docs";
  const std::string none = loadText(IDS_RP_NO_VIEWER);
  std::vector<std::string> names;
  std::string title, shownViewer, shownExtensions;
  runSettings({
      [&](HWND) {
        for (int r = 0; r < rowCount(); ++r) names.push_back(cell(r, 0));
        EXPECT_EQ(cell(0, 2), "gedit");
        EXPECT_EQ(cell(1, 1), "ps eps");
        EXPECT_EQ(cell(8, 2), none);
        EXPECT_EQ(itemText(page(), IDC_RP_TMP_FOLDER), tmp);
        clickRow(8, true);  // a double click edits the row
      },
      [&](HWND dlg) {
        char buf[256] = "";
        GetWindowTextA(dlg, buf, sizeof buf);
        title = buf;
        shownViewer = itemText(dlg, IDC_RP_VIEWER_PATH);
        shownExtensions = itemText(dlg, IDC_RP_EXTENSIONS);
        // The blanks and the tab around the path are expected to go, while the blank inside it
        // stays.
        type(dlg, IDC_RP_VIEWER_PATH, "  /opt/my viewer\t");
        type(dlg, IDC_RP_EXTENSIONS, " txt text ");
        press(dlg, IDOK);
      },
      [&](HWND) {
        EXPECT_EQ(cell(8, 2), "/opt/my viewer");
        EXPECT_EQ(cell(8, 1), "txt text");
        // Selecting the row and pressing the button are separate steps, so that the injected click
        // has been handled before the button acts on the selection.
        clickRow(0);
      },
      [&](HWND) { press(page(), IDC_RP_CLEAR_VIEWER); },
      [&](HWND) {
        // The list shows the placeholder text for a row without a viewer; the setting itself is an
        // empty string, as checked after the sheet closes.
        EXPECT_EQ(cell(0, 2), none);
        type(page(), IDC_RP_TMP_FOLDER, newFolder.c_str());
        press(sheet, IDOK);
      },
  });
  EXPECT_EQ(names, (std::vector<std::string>{"ASCII", "POSTSCRIPT", "PDF", "APPLIX", "RTF",
                                             "MSWORD", "MSPOWERPOINT", "WAVE", "DEFAULT"}));
  EXPECT_EQ(title, "Viewer of DEFAULT");
  EXPECT_EQ(shownViewer, "");
  EXPECT_EQ(shownExtensions, "txt");
  CRPsettings *s = manager->GetSettings();
  EXPECT_STREQ(s->GetViewer(RP_FORMAT_DEFAULT), "/opt/my viewer");
  EXPECT_EQ(s->GetExtensionCount(RP_FORMAT_DEFAULT), 2);
  EXPECT_STREQ(s->GetViewer(0), "");
  EXPECT_STREQ(s->GetTmpFolder(), newFolder.c_str());
  // Written back, and the old folder's documents deleted.
  EXPECT_EQ(getUser("Text Viewer", "DEFAULT"), "/opt/my viewer");
  EXPECT_EQ(getUser("Text Viewer", "ASCII"), "");
  EXPECT_EQ(getUser("General", "Tmp Folder"), newFolder);
  EXPECT_FALSE(fs::exists(tmp + "/~qyreport0.txt"));
}

// Clearing a viewer survives Cancel and is written back. The typed folder is dropped, and since
// the folder in use stays the same, its document stays too.
TEST_F(SettingsPageTest, CancelAppliesThePageButNotATypedFolder) {
  setUser("Text Viewer", "PDF", "evince");
  start(ownerWnd());
  fs::create_directories(tmp);
  std::ofstream(tmp + "/~qyreport0.txt") << "old";
  runSettings({
      [&](HWND) { clickRow(2); },
      [&](HWND) { press(page(), IDC_RP_CLEAR_VIEWER); },
      [&](HWND) {
        type(page(), IDC_RP_TMP_FOLDER, (dir + "/typed").c_str());
        press(sheet, IDCANCEL);
      },
  });
  CRPsettings *s = manager->GetSettings();
  EXPECT_STREQ(s->GetViewer(2), "");
  EXPECT_EQ(getUser("Text Viewer", "PDF"), "");
  EXPECT_STREQ(s->GetTmpFolder(), tmp.c_str());
  EXPECT_TRUE(fs::exists(tmp + "/~qyreport0.txt"));
}

TEST_F(SettingsPageTest, AFolderChangedOnlyInLetterCaseDeletesNothing) {
  start(ownerWnd());
  fs::create_directories(tmp);
  std::ofstream(tmp + "/~qyreport0.txt") << "old";
  std::string upper = tmp;
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Without a letter to change in the path, the test would compare a folder with itself and prove
  // nothing.
  ASSERT_NE(upper, tmp);
  runSettings({[&](HWND) {
    type(page(), IDC_RP_TMP_FOLDER, upper.c_str());
    press(sheet, IDOK);
  }});
  EXPECT_STREQ(manager->GetSettings()->GetTmpFolder(), upper.c_str());
  // Checked under the old spelling, since the new one may name a different place on a file system
  // that respects case.
  EXPECT_TRUE(fs::exists(tmp + "/~qyreport0.txt"));
}

TEST_F(SettingsPageTest, BrowsedFolderAndViewerAndAnEmptyExtensionField) {
  start(ownerWnd());
  const std::string chosen = dir + "/chosen";
  fs::create_directories(chosen);
  const std::string program = dir + "/viewer prog";
  std::ofstream(program) << "x";
  runSettings({
      [&](HWND) { press(page(), IDC_RP_BROWSE); },
      [&](HWND browser) {
        // TRUE says that lParam is a path; with FALSE it would be taken as an item identifier
        // list.
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(chosen.c_str()));
        press(browser, IDOK);
      },
      [&](HWND) {
        EXPECT_EQ(itemText(page(), IDC_RP_TMP_FOLDER), chosen);
        clickRow(5);
      },
      [&](HWND) { press(page(), IDC_RP_EDIT_VIEWER); },
      [&](HWND viewer) {
        // An extension field of blanks leaves the row's extensions as they were: row 5 still shows
        // "doc" afterwards.
        type(viewer, IDC_RP_EXTENSIONS, "   ");
        press(viewer, IDC_RP_BROWSE);
      },
      [&](HWND files) {
        HWND edit = GetDlgItem(files, FILEDLG_NAME);
        SetWindowTextA(edit, program.c_str());
        // With TRUE in lParam, wParam names the control to receive the focus, so the Return key
        // below arrives in the name field.
        SendMessageA(files, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
        key(VK_RETURN);
      },
      [&](HWND viewer) {
        EXPECT_EQ(itemText(viewer, IDC_RP_VIEWER_PATH), program);
        press(viewer, IDOK);
      },
      [&](HWND) {
        EXPECT_EQ(cell(5, 1), "doc");
        press(sheet, IDCANCEL);  // a browsed folder is taken at once
      },
  });
  CRPsettings *s = manager->GetSettings();
  EXPECT_STREQ(s->GetTmpFolder(), chosen.c_str());
  EXPECT_STREQ(s->GetViewer(5), program.c_str());
  EXPECT_STREQ(s->GetExtensionText(5), "doc");
}

}  // namespace
