// The predefined text information dialog run modally, headless, and played
// by a script inside its loop: title, hidden switches, the check list,
// "selected only", confirming and cancelling.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "interact_fixture.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/controls/dlgctl.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextInfoManager.h"
#include "viewer/textinfo/MMtextPredefDialog.h"
#include "viewer_env.h"

namespace {

using viewerenv::kFullTextInfoChoices;

// The image part has a localizer block but no calliper, which decides the switches the dialog
// shows. No element states a selection, and the tests expect all three to start checked.
const char kFile[] = R"(<configs>
 <config><name>Full</name>
  <elt id="pn">Patient name</elt><elt id="wl">Window</elt><elt id="zm">Zoom</elt>
  <window/>
  <image><block type="localizer"/><block><line><token id="wl">$VarWindowLevels$</token></line></block></image>
 </config>
</configs>
)";

using Step = std::function<void(HWND)>;

class PredefDialog : public viewertest::WindowTest {
 protected:
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    viewerenv::freshSettings(user);
    InitCommonControls();
    main = harness::make("Main", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480);
    // Drops any manager left from before, so that the list set below belongs to a new one.
    MMfreeTextInfoManager();
    list = new CMMtextInfoConfigPairList(false);
    MMgetTextInfoManager()->SetPairList(list);
    viewerenv::writeFile(viewerenv::configFile("image_infos.xml"), kFile);
    // Load fills the list given to the manager, so SetPairList has to come first. A fatal failure
    // here keeps the test body from running.
    ASSERT_TRUE(MMgetTextInfoManager()->Load());
    ASSERT_EQ(list->GetCount(), 1);
  }
  void TearDown() override {
    // The manager still points at the list, so it is freed before the list is deleted.
    MMfreeTextInfoManager();
    delete list;
    std::remove(viewerenv::configFile("image_infos.xml").c_str());
    viewerenv::leaveSettings();
    viewertest::WindowTest::TearDown();
  }
  // Runs the dialog and plays one step each time it goes idle. A modal dialog with an empty queue
  // sends WM_ENTERIDLE to its owner with its own handle in lParam, which is how a step gets the
  // box.
  INT_PTR play(std::vector<Step> steps) {
    size_t next = 0;
    harness::handle(main, WM_ENTERIDLE,
                    [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
                      handled = true;
                      HWND box = reinterpret_cast<HWND>(l);
                      // Once the steps are used up the dialog is cancelled, as the modal loop
                      // would otherwise not end.
                      if (next < steps.size())
                        steps[next++](box);
                      else
                        SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
                      return 0;
                    });
    CMMtextInfoPredefDialog dialog(CWnd::FromHandle(main));
    dialog.SetPair(list->GetAt(0));
    const INT_PTR result = dialog.DoModal();
    // The handler captures locals of this function by reference, so it must be removed before
    // returning.
    harness::handle(main, WM_ENTERIDLE, nullptr);
    // Fails when the dialog closed before the script was finished.
    EXPECT_EQ(next, steps.size());
    return result;
  }
  static std::string text(HWND w) {
    char buffer[256] = {};
    GetWindowTextA(w, buffer, sizeof buffer);
    return buffer;
  }
  // Gives the rows in display order, "+" for checked and "-" for unchecked, so one comparison
  // covers order, text and marks.
  static std::vector<std::string> rows(HWND box) {
    HWND l = GetDlgItem(box, IDC_MM_PREDEF_ELEMENTS);
    std::vector<std::string> out;
    const LRESULT n = SendMessageA(l, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      // LB_GETTEXT takes no buffer size, so row texts have to stay below 64 characters.
      char buffer[64] = {};
      SendMessageA(l, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
      const bool on = SendMessageA(l, LBX_GETCHECK, WPARAM(i), 0) == BST_CHECKED;
      out.push_back(std::string(on ? "+" : "-") + buffer);
    }
    return out;
  }
  static void mark(HWND box, int row, bool on) {
    SendMessageA(GetDlgItem(box, IDC_MM_PREDEF_ELEMENTS), LBX_SETCHECK, WPARAM(row),
                 on ? BST_CHECKED : BST_UNCHECKED);
  }
  // BM_SETCHECK sends no notification, so the command is sent by hand; a zero high word in wParam
  // means BN_CLICKED.
  static void click(HWND box, int id, bool check) {
    SendMessageA(GetDlgItem(box, id), BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageA(box, WM_COMMAND, WPARAM(id), 0);
  }
  HWND main = nullptr;
  CMMtextInfoConfigPairList *list = nullptr;
  CSettingsKeyPtr user;
};

TEST_F(PredefDialog, ConfirmingAppliesTheMarks) {
  std::string title;
  // Both start as the opposite of what is expected, so a step that did not run cannot pass.
  bool calliper = true, localizer = false;
  std::vector<std::string> before, hidden, restored;
  const INT_PTR result = play({[&](HWND box) {
    title = text(box);
    calliper = IsWindowVisible(GetDlgItem(box, IDC_MM_PREDEF_CALLIPER)) != FALSE;
    localizer = IsWindowVisible(GetDlgItem(box, IDC_MM_PREDEF_LOCALIZER)) != FALSE;
    before = rows(box);
    // Rows are addressed by their current position. Unchecking row 0 and showing only the selected
    // rows removes "Patient name"; showing everything again puts it back as row 2.
    mark(box, 0, false);
    click(box, IDC_MM_PREDEF_ONLY_SELECTED, true);
    hidden = rows(box);
    click(box, IDC_MM_PREDEF_ONLY_SELECTED, false);
    restored = rows(box);
    mark(box, 2, true);  // "Patient name", back at the end
    // Row 1 is now "Zoom". It is unchecked and then hidden, to see that confirming also stores
    // rows that are out of sight.
    mark(box, 1, false);
    click(box, IDC_MM_PREDEF_ONLY_SELECTED, true);
    SendMessageA(box, WM_COMMAND, IDOK, 0);
  }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(title, "Text information  Full");
  EXPECT_FALSE(calliper);
  EXPECT_TRUE(localizer);
  EXPECT_EQ(before, (std::vector<std::string>{"+Patient name", "+Window", "+Zoom"}));
  EXPECT_EQ(hidden, (std::vector<std::string>{"+Window", "+Zoom"}));
  EXPECT_EQ(restored, (std::vector<std::string>{"+Window", "+Zoom", "-Patient name"}));
  CMMxmlConfig *c = MMgetTextInfoManager()->FindConfig("Full");
  EXPECT_EQ(c->FindElement("pn")->select, 1);
  EXPECT_EQ(c->FindElement("wl")->select, 1);
  EXPECT_EQ(c->FindElement("zm")->select, 0);  // hidden when confirmed
  // Starts at a value that is neither mark, so the 0 below must have come from the store.
  DWORD v = 9;
  EXPECT_TRUE(user->GetDWORD((std::string(kFullTextInfoChoices) + "\\Element").c_str(), "zm", v));
  EXPECT_EQ(v, 0u);
}

TEST_F(PredefDialog, CancelChangesNothing) {
  const INT_PTR result = play({[&](HWND box) {
    SendMessageA(box, WM_COMMAND, IDC_MM_PREDEF_UNCHECK_ALL, 0);
    // The rows change at once, while the element itself must still be selected after the dialog is
    // cancelled.
    EXPECT_EQ(rows(box), (std::vector<std::string>{"-Patient name", "-Window", "-Zoom"}));
    SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
  }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(MMgetTextInfoManager()->FindConfig("Full")->FindElement("wl")->select, 1);
  int subKeys = 0, values = 0;
  // Cancelling must not even create the key of stored choices.
  EXPECT_FALSE(user->HasContent(kFullTextInfoChoices, subKeys, values));
}

}  // namespace
