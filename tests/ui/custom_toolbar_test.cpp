// Customisable toolbars: layout from the file's entry, labels, the customise
// dialog's notifications and the dialog itself, the context menu (built,
// tracked, Shift+F10), persistence through the settings store (restart,
// read-only, foreign and truncated records, versions), the state keys, and
// a main frame made from the default "toolbars.xml" with floating,
// re-docking and the floating frame's merged menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/BAsettingsManager.h"
#include "platform/win/registry/registry.h"
#include "toolbar_fixture.h"
#include "ui/QyUIcustomToolBar.h"
#include "ui/QyUIresIds.h"
#include "ui/QyUIstartValues.h"
#include "ui/QyUItoolbarNames.h"

using namespace harness;
using uitest::CHookFrame;
using uitest::ScratchDir;
using uitest::ToolbarTest;

namespace {

// The resource id that make() gives CreateCustomToolBar for the bar under test.
constexpr UINT kStandardSmall = 154;
// Commands the tests look for on the bar and in its menus. kOpen is the code the name table gives
// for "ID_FILE_OPEN"; kTile and kFit also stand in the frame menu's popup.
constexpr UINT kOpen = 57601, kClose = 38025, kTile = 38183, kFit = 38159;
constexpr UINT kFrameMenu = 128;
// Two more commands of the frame menu. TheContextMenu expects kHidden to be absent when the range
// of items stops before it, and kNotHandled to be greyed, because the test leaves it out of the
// frame's handled commands.
constexpr UINT kHidden = 38300, kNotHandled = 38301;

// A bar whose tracked menus run the test's steps (WM_ENTERIDLE) and record
// where they opened.
class CTestBar : public CCustomToolBar {
 public:
  // One step runs for each WM_ENTERIDLE, and next is the index of the one to come. A test that
  // tracks a second menu on the same bar sets next back to 0 with the new steps.
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  CRect menuRect;
  // A tracked menu runs a modal loop of its own, so the test cannot inject keys after opening it.
  // The loop sends its owner WM_ENTERIDLE when it has nothing left to do, with the menu window in
  // lParam, and the keys are fed from there.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ENTERIDLE) {
      ::GetWindowRect(reinterpret_cast<HWND>(lParam), &menuRect);
      // The index moves on before the step runs, so an idle message that arrives during a step
      // gets the following one. When the steps are used up the menu is ended, or the modal loop
      // would wait for ever.
      if (next < steps.size())
        steps[next++]();
      else
        ::EndMenu();
      return 0;
    }
    return CCustomToolBar::WindowProc(message, wParam, lParam);
  }
};

// Asks the control for its buttons instead of reading m_buttons, which also lists resource buttons
// that are not on the bar. A separator is given as -1, so layouts can be compared as plain lists.
std::vector<int> commandsOn(CToolBar *bar) {
  std::vector<int> out;
  int n = static_cast<int>(bar->SendMessage(TB_BUTTONCOUNT));
  for (int i = 0; i < n; ++i) {
    TBBUTTON b{};
    bar->SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
    out.push_back((b.fsStyle & TBSTYLE_SEP) ? -1 : b.idCommand);
  }
  return out;
}

// The item texts by position, with "-" for a separator. The type is read first, as a separator has
// no text to compare.
std::vector<std::string> menuTexts(HMENU menu) {
  std::vector<std::string> out;
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    char buf[128] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    if (info.fType & MFT_SEPARATOR) {
      out.emplace_back("-");
      continue;
    }
    GetMenuStringA(menu, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
    out.emplace_back(buf);
  }
  return out;
}

// Fixture for one bar on one frame, with the user registry kept in a file of the scratch folder.
// make() creates the bar and loads any stored state, restart() destroys it and so saves it, and
// store() and storedDword() reach the same key from outside in between.
class CustomToolBarTest : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    QyUIinitStartValues();
    RegSetHiveFileA(HKEY_CURRENT_USER, dir.file("user.reg").c_str());
    // The settings manager and the menu source are shared by the whole process, so both are reset
    // here and again in TearDown; a test that changes them does not affect the next.
    GetSettingsManager()->SetReadOnly(FALSE);
    SetToolbarMenuSource(nullptr, 0, 0, 0, 0);
    // Without WS_VISIBLE in the entry the bar would be created hidden.
    entry.m_style |= WS_VISIBLE;
    // Six names that give five buttons: ID_NOT_A_NAME is not in the name table and is dropped.
    // ID_FILE_OPEN is there twice to show that a command may repeat.
    for (const char *n : {"ID_FILE_OPEN", "<<SEPARATOR>>", "ID_FILE_OPEN", "ID_NOT_A_NAME",
                          "ID_CLOSESELECTION", "ID_MM_TILE"})
      entry.m_buttons.AddTail(n);
  }
  void TearDown() override {
    // The source may hold a pointer to the frame, so it is cleared before the base class takes the
    // frame down.
    SetToolbarMenuSource(nullptr, 0, 0, 0, 0);
    ToolbarTest::TearDown();
    // The object goes after the base teardown, in the order restart() uses: first the windows,
    // then the bar they belong to.
    delete bar;
    bar = nullptr;
    GetSettingsManager()->SetReadOnly(FALSE);
    // Let go last, since a bar saves its state as it is destroyed and that write must still land
    // in the scratch file.
    RegSetHiveFileA(HKEY_CURRENT_USER, nullptr);
  }
  // Creates and docks a bar, with a frame if there is none. A null or empty sub-key means that no
  // state is kept. The pointer is overwritten, so restart() must come before a second call.
  CTestBar *make(const char *subKey = "Software\\Test", BYTE version = 2) {
    if (!frame) makeFrame(kFrameMenu);
    bar = new CTestBar;
    // Set before creation, because creating the bar loads the stored state and compares its
    // version with this one.
    bar->m_nLayoutVersion = version;
    EXPECT_TRUE(CreateCustomToolBar(bar, frame, AFX_IDW_TOOLBAR, kStandardSmall, subKey, "tbstd",
                                    &entry, QyUIstandardToolbarNames));
    frame->DockControlBar(bar, AFX_IDW_DOCKBAR_TOP);
    return bar;
  }
  // The frame and bar go as at the end of a run; a new frame is made next.
  void restart() {
    // Destroying the frame takes the bar's window with it, which is when the bar saves. The
    // cleared pointer makes the next make() build a new frame.
    frame->DestroyWindow();
    frame = nullptr;
    pump();
    delete bar;
    bar = nullptr;
  }
  // 0xFFFF stands for a missing key and for a missing value alike: a query that finds nothing
  // leaves v as it was set.
  static DWORD storedDword(const char *name) {
    DWORD v = 0xFFFF, size = sizeof v;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &key) != ERROR_SUCCESS)
      return 0xFFFF;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(&v), &size);
    RegCloseKey(key);
    return v;
  }
  // Writes a raw value of any type, so a test can plant records the bar would not write itself.
  // The key is created when it is missing. A failed assertion leaves this function but not the
  // calling test.
  static void store(const char *name, DWORD type, const void *data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
  }
  static void storeDword(const char *name, DWORD v) { store(name, REG_DWORD, &v, sizeof v); }
  ScratchDir dir;
  CToolbarLayoutEntry entry;
  CTestBar *bar = nullptr;
};

}  // namespace

TEST_F(CustomToolBarTest, TheEntryChoosesTheButtonsAndTheTableKeepsThemAll) {
  make(nullptr);
  // The button, the resource's first separator, the button again; unknown
  // names and commands the resource lacks add nothing.
  EXPECT_EQ(commandsOn(bar),
            (std::vector<int>{int(kOpen), -1, int(kOpen), int(kClose), int(kTile)}));
  // The table holds all eight of the resource's buttons though the bar shows five. The size is
  // asserted because the checks below index into the table.
  ASSERT_EQ(bar->m_buttons.size(), 8u);
  struct Label {
    size_t index;
    const char *text;
  } labels[] = {{0, "Open"}, {1, ""}, {2, "Select"}, {3, "Close"}, {5, ""}};
  for (const Label &l : labels) EXPECT_STREQ(bar->m_buttons[l.index].label, l.text) << l.index;
  EXPECT_EQ(bar->m_sizeResourceImage, CSize(16, 15));
  // The plain button is 7 larger than its picture each way: 16 + 7 = 23 and 15 + 7 = 22.
  EXPECT_EQ(bar->m_sizePlainButton, CSize(23, 22));
  EXPECT_TRUE(bar->GetBarStyle() & CBRS_GRIPPER);
  EXPECT_TRUE(bar->GetBarStyle() & CBRS_SIZE_DYNAMIC);
  EXPECT_EQ(bar->m_dwDockStyle, static_cast<DWORD>(CBRS_ALIGN_ANY));
  EXPECT_TRUE(bar->GetStyle() & WS_VISIBLE);
  // Names are exact.
  EXPECT_EQ(FindCodeByName("ID_FILE_OPEN", QyUIstandardToolbarNames), kOpen);
  // A different case finds nothing. 0 is the answer for an unknown name and for a null one.
  EXPECT_EQ(FindCodeByName("id_file_open", QyUIstandardToolbarNames), 0u);
  EXPECT_EQ(FindCodeByName(nullptr, QyUIstandardToolbarNames), 0u);
  EXPECT_FALSE(bar->ApplyLayout(nullptr, QyUIstandardToolbarNames));
  EXPECT_FALSE(bar->ApplyLayout(&entry, nullptr));
  // A hidden entry makes a hidden bar; a missing entry or resource no bar.
  CToolbarLayoutEntry hidden;
  CCustomToolBar other, third;
  EXPECT_TRUE(CreateCustomToolBar(&other, frame, AFX_IDW_TOOLBAR + 1, kStandardSmall, "", "x",
                                  &hidden, QyUIstandardToolbarNames));
  EXPECT_FALSE(other.GetStyle() & WS_VISIBLE);
  EXPECT_TRUE(other.SendMessage(TB_BUTTONCOUNT) == 0);
  EXPECT_FALSE(CreateCustomToolBar(&third, frame, AFX_IDW_TOOLBAR + 2, 999, "", "x", &entry,
                                   QyUIstandardToolbarNames));
  // Both bars are locals, so their windows go before the objects leave scope, while the frame
  // still exists.
  other.DestroyWindow();
  third.DestroyWindow();
}

TEST_F(CustomToolBarTest, DropDownsReachTheRecords) {
  make(nullptr);
  bar->SetDropDownButton(kTile);
  EXPECT_TRUE(bar->GetButtonStyle(bar->CommandToIndex(kTile)) & TBSTYLE_DROPDOWN);
  // The record is indexed by its place in the resource: kTile is record 6 although it is button 4
  // on the bar.
  EXPECT_TRUE(bar->m_buttons[6].button.fsStyle & TBSTYLE_DROPDOWN);
  EXPECT_FALSE(bar->m_buttons[7].button.fsStyle & TBSTYLE_DROPDOWN);
}

TEST_F(CustomToolBarTest, LabelsShowAndHide) {
  make(nullptr);
  CRect plain;
  // Measured before the labels come, as the size that hiding them must bring back.
  bar->GetItemRect(0, &plain);
  bar->ShowTextLabels();
  EXPECT_TRUE(bar->TextLabelsShown());
  EXPECT_STREQ(bar->GetButtonText(0), "Open");
  CRect labelled;
  bar->GetItemRect(0, &labelled);
  EXPECT_GT(labelled.Height(), plain.Height());
  EXPECT_EQ(bar->m_sizeLabelButton, labelled.Size());
  bar->ShowTextLabels();  // again: the texts are added anew
  EXPECT_STREQ(bar->GetButtonText(bar->CommandToIndex(kClose)), "Close");
  bar->HideTextLabels();
  EXPECT_FALSE(bar->TextLabelsShown());
  // (-1, -1) marks that no labelled size applies.
  EXPECT_EQ(bar->m_sizeLabelButton, CSize(-1, -1));
  EXPECT_STREQ(bar->GetButtonText(0), "");
  CRect again;
  bar->GetItemRect(0, &again);
  EXPECT_EQ(again.Size(), plain.Size());
}

TEST_F(CustomToolBarTest, TheCustomiseDialogsNotifications) {
  make(nullptr);
  // Sends to the frame with hwndFrom naming the bar, so the answer depends on the frame passing
  // the notification on as well as on the bar's handler.
  auto notify = [&](UINT code, NMTOOLBARA *nm) {
    nm->hdr.hwndFrom = bar->m_hWnd;
    nm->hdr.idFrom = AFX_IDW_TOOLBAR;
    nm->hdr.code = code;
    return frame->SendMessage(WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(nm));
  };
  char text[64];
  NMTOOLBARA nm{};
  nm.pszText = text;
  nm.cchText = sizeof text;
  nm.iItem = 0;
  EXPECT_TRUE(notify(TBN_GETBUTTONINFO, &nm));
  EXPECT_EQ(nm.tbButton.idCommand, int(kOpen));
  EXPECT_STREQ(text, "Open");
  // The label is cut to the buffer, terminator included.
  nm.iItem = 6;
  nm.cchText = 5;
  // Filled with 'x' so that a write past the five bytes allowed shows: "A la" and its terminator
  // take bytes 0 to 4, and byte 5 must be untouched.
  std::memset(text, 'x', sizeof text);
  EXPECT_TRUE(notify(TBN_GETBUTTONINFO, &nm));
  EXPECT_STREQ(text, "A la");
  EXPECT_EQ(text[5], 'x');
  // With eight records 8 is the first index past the end. The customise dialog asks for index
  // after index until it is refused, so a false answer here is what ends its list.
  for (int past : {8, -1, 1000}) {
    nm.iItem = past;
    EXPECT_FALSE(notify(TBN_GETBUTTONINFO, &nm)) << past;
  }
  NMTOOLBARA q{};
  EXPECT_TRUE(notify(TBN_QUERYINSERT, &q));
  EXPECT_TRUE(notify(TBN_QUERYDELETE, &q));
  bar->m_bCustomizable = 0;
  EXPECT_FALSE(notify(TBN_QUERYINSERT, &q));
  EXPECT_FALSE(notify(TBN_QUERYDELETE, &q));
}

TEST_F(CustomToolBarTest, TheCustomiseDialogByInjectedInputSavesAtItsEnd) {
  make();
  std::vector<std::string> available;
  int step = 0;
  // The dialog is modal, so ExecuteContextCommand does not return until it closes. Each idle call
  // does one step, which leaves the dialog time to handle the injected clicks before the next.
  frame->onIdle = [&](HWND dlg) {
    HWND list = GetDlgItem(dlg, IDC_TBCUST_AVAILABLE);
    HWND current = GetDlgItem(dlg, IDC_TBCUST_CURRENT);
    // Takes a rectangle in the window's client coordinates, as LB_GETITEMRECT gives it, and clicks
    // its centre on the screen.
    auto clickOn = [](HWND w, RECT r) {
      POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ClientToScreen(w, &p);
      click(p.x, p.y);
    };
    if (step == 0) {
      // The offered buttons are read before the removal changes the dialog's lists.
      int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        char buf[256] = {};
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
        available.emplace_back(buf);
      }
      // The first button of the bar goes.
      RECT r{};
      SendMessageA(current, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
      clickOn(current, r);
    } else if (step == 1) {
      RECT r;
      GetWindowRect(GetDlgItem(dlg, IDC_TBCUST_REMOVE), &r);
      click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    } else if (step == 2) {
      // Ended by IDCANCEL, and the removal still stands: the dialog changes the bar as it goes,
      // not at its end.
      SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }
    ++step;
  };
  bar->ExecuteContextCommand(CCustomToolBar::kCustomizeCommand, FALSE);
  // The handler refers to locals of this test, so it is taken off before they go.
  frame->onIdle = nullptr;
  // Idle calls may go on after the third; they count but do nothing.
  EXPECT_GE(step, 3);
  // The first kOpen was removed, so the bar now starts with the separator and keeps the second.
  EXPECT_EQ(commandsOn(bar), (std::vector<int>{-1, int(kOpen), int(kClose), int(kTile)}));
  // The resource's buttons are offered with their labels.
  EXPECT_NE(std::find(available.begin(), available.end(), "Select"), available.end());
  // Saved when the dialog ended.
  EXPECT_EQ(storedDword("tbstd-ver"), 2u);
  EXPECT_EQ(storedDword("tbstd-txt"), 0u);
}

TEST_F(CustomToolBarTest, LayoutLabelsAndVersionSurviveARestart) {
  make();
  bar->SendMessage(TB_DELETEBUTTON, 0);
  bar->ExecuteContextCommand(CCustomToolBar::kTextLabelsCommand, FALSE);
  EXPECT_TRUE(bar->TextLabelsShown());
  // Kept to compare with the bar made after the restart.
  const std::vector<int> changed = commandsOn(bar);
  restart();  // saved as the bar is destroyed
  EXPECT_EQ(storedDword("tbstd-txt"), 1u);
  EXPECT_EQ(storedDword("tbstd-ver"), 2u);
  make();
  EXPECT_EQ(commandsOn(bar), changed);
  EXPECT_TRUE(bar->TextLabelsShown());
  // A stored version of 1 for a bar of version 2: the file's layout, but the labels.
  restart();
  // Written after the restart, whose save would put version 2 back, and before make() reads it.
  storeDword("tbstd-ver", 1);
  make();
  EXPECT_EQ(commandsOn(bar),
            (std::vector<int>{int(kOpen), -1, int(kOpen), int(kClose), int(kTile)}));
  EXPECT_TRUE(bar->TextLabelsShown());
  // Without a sub-key nothing is kept.
  restart();
  // The labels flag is still stored as 1 under the other key, so hidden labels show that a bar
  // without a sub-key does not read it.
  make("");
  bar->SaveState();
  EXPECT_FALSE(bar->TextLabelsShown());
}

TEST_F(CustomToolBarTest, AReadOnlyStoreWritesNothing) {
  GetSettingsManager()->SetReadOnly(TRUE);
  make();
  bar->SendMessage(TB_DELETEBUTTON, 0);
  bar->ShowTextLabels();
  bar->SaveState();
  restart();
  HKEY key;
  // Not even the key may exist: a read-only store must not create it on the way to a refused
  // write.
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  make();
  // Five buttons again, so the deletion was lost with the old bar.
  EXPECT_EQ(commandsOn(bar).size(), 5u);
  EXPECT_FALSE(bar->TextLabelsShown());
}

TEST_F(CustomToolBarTest, TruncatedOrForeignRecordsLeaveTheResourceLayout) {
  make();
  // One button fewer than the file's layout, so a restored record (four buttons) can be told from
  // a rejected one (five).
  bar->SendMessage(TB_DELETEBUTTON, 0);
  std::vector<uint8_t> good = ToolbarSaveBytes(bar->m_hWnd);
  restart();
  const std::vector<int> fromFile{int(kOpen), -1, int(kOpen), int(kClose), int(kTile)};
  std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
  std::vector<uint8_t> foreign = good;
  // The second entry (the first button) names command 9999.
  foreign[28] = 0x0F;
  // The low byte comes first: 0x0F and 0x27 make 0x270F, which is 9999.
  foreign[29] = 0x27;
  // Each case spoils one thing. The string holds the good bytes unchanged, so its type alone must
  // cause the refusal.
  struct Case {
    const char *what;
    DWORD type;
    std::vector<uint8_t> bytes;
  } cases[] = {{"truncated", REG_BINARY, truncated},
               {"foreign command", REG_BINARY, foreign},
               {"a string", REG_SZ, good},
               {"empty", REG_BINARY, {}}};
  // The version matches the bar's, so the record itself is what gets refused and not its age.
  storeDword("tbstd-ver", 2);
  for (const Case &c : cases) {
    store("tbstd", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    make();
    EXPECT_EQ(commandsOn(bar), fromFile) << c.what;
    bar->m_bKeepState = 0;  // not saved over at the end
    restart();
  }
  // The unspoilt record through the same path restores four buttons, which shows that the refusals
  // above came from the damage.
  store("tbstd", REG_BINARY, good.data(), static_cast<DWORD>(good.size()));
  make();
  EXPECT_EQ(commandsOn(bar).size(), 4u);
}

TEST_F(CustomToolBarTest, StateKeysGoUpToTheFirstGap) {
  CSettingsKeyPtr root;
  GetSettingsManager()->OpenUserRoot(root);
  // Bar2 is missing on purpose. Deletion counts up from Bar0 and stops at that gap, so Bar3 stays,
  // while the Summary key goes whatever the numbering.
  for (const char *k : {"Base\\tbs-Bar0", "Base\\tbs-Bar1", "Base\\tbs-Bar3", "Base\\tbs-Summary"})
    ASSERT_TRUE(root->SetDWORD(k, "v", 1)) << k;
  // A nested key, so that deleting Bar0 has to take a whole subtree.
  ASSERT_TRUE(root->SetDWORD("Base\\tbs-Bar0\\Inner", "w", 2));
  DeleteToolbarStateKeys("Base", nullptr);  // nothing without a key
  DeleteToolbarStateKeys("Base", root.Get());
  int subKeys = 0, values = 0;
  EXPECT_FALSE(root->HasContent("Base\\tbs-Bar0", subKeys, values));
  EXPECT_FALSE(root->HasContent("Base\\tbs-Bar1", subKeys, values));
  EXPECT_TRUE(root->HasContent("Base\\tbs-Bar3", subKeys, values));
  EXPECT_FALSE(root->HasContent("Base\\tbs-Summary", subKeys, values));
  // Registry mode: copying to the user root changes nothing.
  CopyToolbarStateToUser("Base");
  EXPECT_TRUE(root->HasContent("Base\\tbs-Bar3", subKeys, values));
}

TEST_F(CustomToolBarTest, TheContextMenu) {
  make(nullptr);
  CMenu menu;
  bar->BuildContextMenu(&menu);
  EXPECT_EQ(menuTexts(menu.m_hMenu),
            (std::vector<std::string>{"&Float", "-", "&Customize...", "-", "&Text labels"}));
  menu.DestroyMenu();
  // From the View popup: the first item dropped, nothing after position 3;
  // an item without a handler disabled.
  frame->handled = {kTile, kFit};
  // Submenu 1, items 1 to 3, for a menu bar of 2 popups. Item 0 is dropped, Tile, Fit and Not
  // handled are copied, and the hidden tail lies beyond the range.
  SetToolbarMenuSource(frame, 1, 1, 3, 2);
  bar->ShowTextLabels();
  bar->m_bCustomizable = 0;
  bar->BuildContextMenu(&menu);
  EXPECT_EQ(menuTexts(menu.m_hMenu), (std::vector<std::string>{"&Float", "-", "&Text labels", "-",
                                                               "&Tile", "&Fit", "&Not handled"}));
  EXPECT_TRUE(GetMenuState(menu.m_hMenu, CCustomToolBar::kTextLabelsCommand, MF_BYCOMMAND) &
              MF_CHECKED);
  EXPECT_TRUE(GetMenuState(menu.m_hMenu, kNotHandled, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(menu.m_hMenu, kTile, MF_BYCOMMAND) & MF_GRAYED);
  // GetMenuState gives 0xFFFFFFFF for a command that is not in the menu.
  EXPECT_EQ(GetMenuState(menu.m_hMenu, kHidden, MF_BYCOMMAND), 0xFFFFFFFFu);
  menu.DestroyMenu();
  // The menu bar grew by one (a maximised child's system menu): one further.
  SetToolbarMenuSource(frame, 0, 0, 10, 1);
  // The source was set for one popup and the bar has two, so index 0 moves by 2 - 1 to popup 1,
  // the same one as before. The range up to 10 now takes in the tail.
  bar->BuildContextMenu(&menu);
  EXPECT_EQ(menuTexts(menu.m_hMenu).back(), "&Hidden tail");
  menu.DestroyMenu();
  // A submenu that is not there: the bar's own items.
  SetToolbarMenuSource(frame, 7, 0, 10, 2);
  bar->BuildContextMenu(&menu);
  // Float, a separator and Text labels; Customize is missing because m_bCustomizable is still 0.
  EXPECT_EQ(menuTexts(menu.m_hMenu).size(), 3u);
  menu.DestroyMenu();
  // Ordinary commands: posted only when asked.
  EXPECT_FALSE(bar->ExecuteContextCommand(kFit, FALSE));
  // The result tells whether the command was dealt with: a command that is not the bar's own
  // counts as such when posting is allowed.
  EXPECT_TRUE(bar->ExecuteContextCommand(kFit, TRUE));
}

TEST_F(CustomToolBarTest, ShiftF10OpensTheMenuAtTheCornerAndAChoiceRuns) {
  make(nullptr);
  pump();
  // The injected keys go to the window with the focus.
  bar->SetFocus();
  // Down, Down, Down, Enter: float, customise, text labels.
  bar->steps = {[] { key(VK_DOWN); }, [] { key(VK_DOWN); }, [] { key(VK_DOWN); },
                [] { key(VK_RETURN); }};
  keyDown(VK_SHIFT);
  keyDown(VK_F10);
  MSG m;
  // Offers each message to PreTranslateMessage before dispatching it. The menu's modal loop runs
  // inside one of these rounds, and the bound keeps a steady flow of messages from hanging the
  // test.
  for (int guard = 0; guard < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (CWnd::WalkPreTranslateTree(nullptr, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  keyUp(VK_F10);
  keyUp(VK_SHIFT);
  pump();
  EXPECT_EQ(bar->next, 4u);
  CPoint corner(0, 0);
  bar->ClientToScreen(&corner);
  // A menu opened from the keyboard has no mouse position to use, so it opens 5 pixels in from the
  // corner of the bar's client area.
  EXPECT_EQ(bar->menuRect.TopLeft(), corner + CPoint(5, 5));
  EXPECT_TRUE(bar->TextLabelsShown());
  // Not customisable: no menu of its own.
  bar->m_bCustomizable = 0;
  bar->steps.clear();
  bar->next = 0;
  // Cleared so that the rectangle of the first menu cannot be taken for a second one.
  bar->menuRect = CRect();
  bar->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(bar->m_hWnd), MAKELPARAM(50, 50));
  EXPECT_TRUE(bar->menuRect.IsRectNull());
}

// --- the main frame's toolbars ---------------------------------------------------------

namespace {

// What the main frame does with the file: its six toolbars, drop-downs,
// docking, the floating frame class.
class MainToolbars : public CustomToolBarTest {
 protected:
  // Creates the bars from the file's entries, then enables docking, then docks them. The
  // assertions leave this function but not the test that called it.
  void build() {
    makeFrame(kFrameMenu);
    ASSERT_EQ(layout.ReadFile(QY_SOURCE_DIR "/res/toolbars.xml"), 1);
    for (int i = 0; i < kQyUImainToolbarCount; ++i) {
      const QYUI_MAIN_TOOLBAR &t = QyUImainToolbars[i];
      auto &b = bars[i];
      b.m_nLayoutVersion = kQyUImainToolbarVersion;
      CToolbarLayoutEntry *e = layout.Find(t.name);
      // A missing entry would make no bar, so a name the file lacks is reported here first.
      ASSERT_NE(e, nullptr);
      ASSERT_TRUE(CreateCustomToolBar(&b, frame, t.barId, t.smallResource, QYUI_TOOLBAR_SUBKEY,
                                      t.valueName, e, t.names))
          << t.name;
      CString title;
      title.LoadString(t.titleString);
      b.SetWindowText(title);
      // DockToolbar is given this map to get from the names in the layout to the bars.
      map.SetAt(t.name, &b);
    }
    // Set after creation, since the buttons must be on the bar to be changed.
    bars[0].SetDropDownButton(kTile);
    bars[0].SetDropDownButton(kFit);
    frame->EnableDocking(CBRS_ALIGN_ANY);
    // Set before a bar floats: the frame makes its floating windows from this class, and the casts
    // in the float test rely on it.
    frame->m_pFloatingFrameClass = RUNTIME_CLASS(CQyUIMenuMiniDockFrameWnd);
    layout.DockToolbar(frame, map);
    frame->RecalcLayout();
    pump();
  }
  void TearDown() override {
    // Cleared before the base teardown destroys the windows, so these bars save nothing as they
    // go.
    for (auto &b : bars) b.m_bKeepState = 0;
    CustomToolBarTest::TearDown();
  }
  CToolbarLayout layout;
  CTestBar bars[kQyUImainToolbarCount];
  CMapStringToOb map;
};

}  // namespace

TEST_F(MainToolbars, DockedAsTheOrderSays) {
  build();
  CDockBar *top = bars[0].m_pDockBar;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetDlgCtrlID(), AFX_IDW_DOCKBAR_TOP);
  // One inner list for each docked row, from the top down; the six bars split as 1, 2 and 3.
  auto rows = top->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<CControlBar *>{&bars[0]}));
  EXPECT_EQ(rows[1], (std::vector<CControlBar *>{&bars[1], &bars[2]}));
  EXPECT_EQ(rows[2], (std::vector<CControlBar *>{&bars[3], &bars[4], &bars[5]}));
  EXPECT_TRUE(bars[0].GetButtonStyle(bars[0].CommandToIndex(kTile)) & TBSTYLE_DROPDOWN);
  CRect a, b;
  bars[0].GetWindowRect(&a);
  bars[3].GetWindowRect(&b);
  // The rows are also apart on the screen: the third starts no higher than the first one ends.
  EXPECT_GE(b.top, a.bottom);
}

TEST_F(MainToolbars, FloatRedockAndTheFloatingFramesMenu) {
  build();
  CTestBar &standard = bars[0];
  CRect docked;
  // Taken while docked, because a bar floated by command must appear at the same corner.
  standard.GetWindowRect(&docked);
  ASSERT_TRUE(standard.ExecuteContextCommand(CCustomToolBar::kFloatCommand, FALSE));
  ASSERT_TRUE(standard.IsFloating());
  auto *mini = dynamic_cast<CQyUIMenuMiniDockFrameWnd *>(standard.GetParentFrame());
  ASSERT_NE(mini, nullptr);
  CRect at;
  mini->GetWindowRect(&at);
  EXPECT_EQ(at.TopLeft(), docked.TopLeft());
  CString title;
  mini->GetWindowText(title);
  EXPECT_STREQ(title, "Standard");
  // The trimmed system menu.
  HMENU system = ::GetSystemMenu(mini->m_hWnd, FALSE);
  EXPECT_EQ(menuTexts(system), (std::vector<std::string>{"&Dock", "&Move", "-", "&Hide"}));
  // The floating bar's own menu has no float item.
  CMenu own;
  standard.BuildContextMenu(&own);
  EXPECT_EQ(menuTexts(own.m_hMenu).front(), "&Customize...");
  own.DestroyMenu();
  // The merged menu: system items, a separator, the bar's items.
  CMenu joined;
  // Returns the bar whose items were joined on.
  EXPECT_EQ(mini->BuildMenu(&joined), &standard);
  EXPECT_EQ(menuTexts(joined.m_hMenu),
            (std::vector<std::string>{"&Dock", "&Move", "-", "&Hide", "-", "&Customize...", "-",
                                      "&Text labels"}));
  joined.DestroyMenu();
  // Tracked: "Text labels" chosen.
  standard.steps = {[] { key(VK_DOWN); }, [] { key(VK_DOWN); }, [] { key(VK_DOWN); },
                    [] { key(VK_DOWN); }, [] { key(VK_DOWN); }, [] { key(VK_RETURN); }};
  // Down skips separators, so five of them pass Dock, Move, Hide and Customize and stop on Text
  // labels for Enter to choose.
  standard.next = 0;
  // The send returns after the menu has closed, so the results can be checked at once.
  mini->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(mini->m_hWnd), MAKELPARAM(300, 300));
  EXPECT_EQ(standard.next, 6u);
  EXPECT_TRUE(standard.TextLabelsShown());
  // "Dock" from the merged menu: posted as a system command; docked where it was.
  standard.steps = {[] { key(VK_DOWN); }, [] { key(VK_RETURN); }};
  standard.next = 0;
  mini->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(mini->m_hWnd), MAKELPARAM(300, 300));
  // Dock is posted, not sent, so nothing has moved until the queue is run.
  pump();
  EXPECT_FALSE(standard.IsFloating());
  ASSERT_NE(standard.m_pDockBar, nullptr);
  EXPECT_EQ(standard.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_TOP);
  // Floated again, docked by the restore command directly.
  standard.ExecuteContextCommand(CCustomToolBar::kFloatCommand, FALSE);
  // Fetched again, as the earlier pointer belongs to the first float, which ended when the bar was
  // docked.
  mini = dynamic_cast<CQyUIMenuMiniDockFrameWnd *>(standard.GetParentFrame());
  ASSERT_NE(mini, nullptr);
  mini->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  pump();
  EXPECT_FALSE(standard.IsFloating());
  // A bar that is not customisable still shows the frame's menu, with the labels item only.
  bars[4].m_bCustomizable = 0;
  bars[4].ExecuteContextCommand(CCustomToolBar::kFloatCommand, FALSE);
  CMenu mouseMenu;
  bars[4].BuildContextMenu(&mouseMenu);
  // Floating takes the Float item away and m_bCustomizable the Customize item, and no separator is
  // left over.
  EXPECT_EQ(menuTexts(mouseMenu.m_hMenu), std::vector<std::string>{"&Text labels"});
  mouseMenu.DestroyMenu();
}
