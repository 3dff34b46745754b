// CDialog from a compiled template operated by injected input: the modal
// loop with its parent disabled and idle messages, data exchange in both
// directions, a failed check keeping the dialog open, modeless navigation
// through PreTranslateMessage.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/platform-dialog/dialog_ids.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxdlg.h"

using namespace harness;

namespace {

class ValuesDialog : public CDialog {
 public:
  explicit ValuesDialog(CWnd *parent) : CDialog(IDD_DDX, parent) {}
  CString name = "Ann";
  int count = 3;
  double scale = 1.5;
  COleDateTime when{2005, 3, 7, 10, 15, 30};
  int check = 1;
  int colour = 1;
  int maxName = 20;
  CEdit nameEdit;
  int kicks = 0;
  bool parentDisabledAtInit = false;

  void DoDataExchange(CDataExchange *pDX) override {
    DDX_Control(pDX, IDC_NAME, nameEdit);
    DDX_Text(pDX, IDC_NAME, name);
    DDV_MaxChars(pDX, name, maxName);
    DDX_Text(pDX, IDC_COUNT, count);
    DDX_Text(pDX, IDC_SCALE, scale);
    DDX_Text(pDX, IDC_WHEN, when);
    DDX_Check(pDX, IDC_CHECK, check);
    DDX_Radio(pDX, IDC_RED, colour);
  }
  BOOL OnInitDialog() override {
    parentDisabledAtInit = m_pParentWnd && !m_pParentWnd->IsWindowEnabled();
    return CDialog::OnInitDialog();
  }
  LRESULT OnKickIdle(WPARAM, LPARAM) {
    ++kicks;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ValuesDialog, CDialog)
ON_MESSAGE(WM_KICKIDLE, &ValuesDialog::OnKickIdle)
END_MESSAGE_MAP()

class MfcDialogTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    InitCommonControls();
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    pump();
    log().clear();
  }

  // Runs the dialog; each time its queue runs dry the parent is told, and
  // the next step runs (ending the dialog when the steps run out).
  INT_PTR run(ValuesDialog &dlg, std::vector<std::function<void(HWND)>> steps) {
    size_t next = 0;
    handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      HWND box = reinterpret_cast<HWND>(l);
      EXPECT_FALSE(IsWindowEnabled(owner));
      EXPECT_TRUE(IsWindowVisible(box));
      if (next < steps.size())
        steps[next++](box);
      else
        ::EndDialog(box, -2), dlg.EndDialog(-2);
      return 0;
    });
    INT_PTR r = dlg.DoModal();
    handle(owner, WM_ENTERIDLE, nullptr);
    EXPECT_EQ(next, steps.size());
    return r;
  }

  static std::string itemText(HWND dlg, int id) {
    char buf[128];
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
  }

  HWND owner = nullptr;
};

TEST_F(MfcDialogTest, AFailedCheckKeepsTheDialogOpenUntilTheValueIsRight) {
  ValuesDialog dlg(CWnd::FromHandle(owner));
  UserScriptMessageBox(IDOK);  // the prompt of the failed check
  HWND shown = nullptr;
  INT_PTR r = run(dlg, {
                           [&](HWND box) {
                             shown = box;
                             // The members went into the controls.
                             EXPECT_EQ(itemText(box, IDC_NAME), "Ann");
                             EXPECT_EQ(itemText(box, IDC_COUNT), "3");
                             EXPECT_EQ(itemText(box, IDC_SCALE), "1.5");
                             EXPECT_EQ(itemText(box, IDC_WHEN), "2005-03-07 10:15:30");
                             EXPECT_EQ(IsDlgButtonChecked(box, IDC_CHECK), BST_CHECKED);
                             EXPECT_EQ(IsDlgButtonChecked(box, IDC_GREEN), BST_CHECKED);
                             EXPECT_EQ(GetFocus(), GetDlgItem(box, IDC_NAME));
                             text("Bob");  // replaces the selected text
                             key(VK_TAB);
                             text("abc");
                             key(VK_TAB);
                             text("2.25");
                             key(VK_RETURN);
                           },
                           [&](HWND box) {
                             // Still open, the count focused, nothing saved
                             // from the check on.
                             EXPECT_TRUE(IsWindowVisible(box));
                             EXPECT_EQ(GetFocus(), GetDlgItem(box, IDC_COUNT));
                             EXPECT_EQ(dlg.count, 3);
                             EXPECT_EQ(dlg.scale, 1.5);
                             text("12");
                             key(VK_TAB);
                             key(VK_TAB);
                             key(VK_TAB);
                             key(VK_SPACE);  // the check box off
                             key(VK_TAB);
                             key(VK_UP);  // from Red round to Blue
                             key(VK_RETURN);
                           },
                       });
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(dlg.parentDisabledAtInit);
  EXPECT_GT(dlg.kicks, 0);
  EXPECT_STREQ(dlg.name, "Bob");
  EXPECT_EQ(dlg.count, 12);
  EXPECT_EQ(dlg.scale, 2.25);
  EXPECT_EQ(dlg.check, 0);
  EXPECT_EQ(dlg.colour, 2);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.nameEdit.m_hWnd, nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  auto prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, "Please enter a whole number.");
  EXPECT_EQ(prompts[0].owner, shown);  // over the dialog
}

TEST_F(MfcDialogTest, EscapeAndTheCaptionCloseCancelWithoutSaving) {
  for (int way = 0; way < 2; ++way) {
    ValuesDialog dlg(CWnd::FromHandle(owner));
    INT_PTR r = run(dlg, {[&](HWND box) {
                      text("Zed");
                      if (way == 0)
                        key(VK_ESCAPE);
                      else
                        PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
                    }});
    EXPECT_EQ(r, IDCANCEL) << way;
    EXPECT_STREQ(dlg.name, "Ann");
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
}

TEST_F(MfcDialogTest, ChecksOfLengthAndDateShowTheirPrompts) {
  struct Case {
    int field;
    const char *typed;
    const char *prompt;
  } cases[] = {
      {IDC_NAME, "abcdef", "Please enter no more than 5 characters."},
      {IDC_WHEN, "2023-02-29", "Please enter a date and time."},
      {IDC_SCALE, "nan", "Please enter a number."},
      {IDC_SCALE, "1e999", "Please enter a number."},
      {IDC_COUNT, "99999999999", "Please enter a whole number."},
  };
  for (const Case &c : cases) {
    ValuesDialog dlg(CWnd::FromHandle(owner));
    dlg.maxName = 5;
    UserScriptMessageBox(IDOK);
    INT_PTR r = run(dlg, {[&](HWND box) {
                            SetDlgItemTextA(box, c.field, c.typed);
                            key(VK_RETURN);
                          },
                          [&](HWND box) {
                            EXPECT_EQ(GetFocus(), GetDlgItem(box, c.field)) << c.typed;
                            key(VK_ESCAPE);
                          }});
    EXPECT_EQ(r, IDCANCEL);
    auto prompts = UserTakePrompts();
    ASSERT_EQ(prompts.size(), 1u) << c.typed;
    EXPECT_EQ(prompts[0].text, c.prompt);
  }
  // Five characters of two bytes each are five characters.
  ValuesDialog dlg(CWnd::FromHandle(owner));
  dlg.maxName = 5;
  dlg.name = "";
  INT_PTR r = run(dlg, {[&](HWND box) {
                    SetDlgItemTextA(box, IDC_NAME, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
                    SetDlgItemTextA(box, IDC_WHEN, " 07.03.2005 ");
                    key(VK_RETURN);
                  }});
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(dlg.name.GetLength(), 10);
  EXPECT_EQ(dlg.when.GetHour(), 0);
  EXPECT_EQ(dlg.when.GetDay(), 7);
}

TEST_F(MfcDialogTest, EndedDuringInitialisationTheLoopNeverRuns) {
  struct Quick : ValuesDialog {
    using ValuesDialog::ValuesDialog;
    BOOL OnInitDialog() override {
      ValuesDialog::OnInitDialog();
      EndDialog(42);
      return TRUE;
    }
  } dlg(CWnd::FromHandle(owner));
  int idles = 0;
  handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
    handled = true;
    ++idles;
    return 0;
  });
  EXPECT_EQ(dlg.DoModal(), 42);
  EXPECT_EQ(idles, 0);
  EXPECT_TRUE(IsWindowEnabled(owner));
  handle(owner, WM_ENTERIDLE, nullptr);
  // A template that does not exist: -1, the parent untouched.
  CDialog missing(4242, CWnd::FromHandle(owner));
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(MfcDialogTest, ModelessDialogNavigatesThroughPreTranslateMessage) {
  ValuesDialog dlg(CWnd::FromHandle(owner));
  ASSERT_TRUE(dlg.Create(IDD_DDX, CWnd::FromHandle(owner)));
  EXPECT_FALSE(dlg.IsWindowVisible());  // the template has no WS_VISIBLE
  dlg.ShowWindow(SW_SHOW);
  EXPECT_EQ(dlg.nameEdit.m_hWnd, dlg.GetDlgItem(IDC_NAME)->m_hWnd);
  dlg.GotoDlgCtrl(dlg.GetDlgItem(IDC_NAME));
  key(VK_TAB);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (CWnd::WalkPreTranslateTree(nullptr, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_COUNT);
  EXPECT_EQ(dlg.GetDefID(), static_cast<DWORD>(MAKELONG(IDOK, DC_HASDEFID)));
  dlg.NextDlgCtrl();
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_SCALE);
  dlg.PrevDlgCtrl();
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_COUNT);
  dlg.CheckRadioButton(IDC_RED, IDC_BLUE, IDC_BLUE);
  EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_RED, IDC_BLUE), IDC_BLUE);
  CString s;
  dlg.SetDlgItemInt(IDC_COUNT, static_cast<UINT>(-5));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_COUNT, s), 2);
  EXPECT_STREQ(s, "-5");
  // A modeless dialog's OK only hides it; the object still holds the window.
  key(VK_RETURN);
  pump();
  dlg.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_EQ(dlg.count, -5);
  dlg.DestroyWindow();
}

// Under a box, whichever modal path runs it (the dialog manager's, as a
// message box's, or the frame's): a window of the owner's shown while the box
// is up (a task's end opens one inside the box's loop) is disabled as it
// shows, one the box owns is not, and the first is enabled again when the box
// ends. A desktop's close request for the disabled owner (its close key
// pressed there) is dropped: the box keeps the keys, and its end closes
// nothing.
TEST_F(MfcDialogTest, UnderABoxAWindowShownIsDisabledAndACloseOfTheOwnerIsDropped) {
  UserShowMessageBoxes(TRUE);
  HWND later = make("Later", WS_POPUP | WS_CAPTION, 300, 200, 100, 100, owner);
  const struct Path {
    const char *name;
    std::function<void()> run;
  } paths[] = {
      {"dialog manager", [&] { MessageBoxA(owner, "Listed.", "Box", MB_OKCANCEL); }},
      {"frame",
       [&] {
         ValuesDialog dlg(CWnd::FromHandle(owner));
         dlg.DoModal();
       }},
  };
  for (const Path &path : paths) {
    SCOPED_TRACE(path.name);
    ShowWindow(later, SW_HIDE);
    pump();
    bool laterDisabled = false, ownedEnabled = false, boxActive = false, asked = false;
    handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      HWND box = reinterpret_cast<HWND>(l);
      if (asked) {
        ::EndDialog(box, -2);  // the script ran out: never hang
        return 0;
      }
      asked = true;
      ShowWindow(later, SW_SHOWNOACTIVATE);
      laterDisabled = !IsWindowEnabled(later);
      HWND owned = make("Owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 50, 50, box);
      ownedEnabled = IsWindowEnabled(owned) != FALSE;
      DestroyWindow(owned);
      SetActiveWindow(box);
      PostMessageA(owner, WM_SYSCOMMAND, SC_CLOSE, 0);
      pump();
      boxActive = GetActiveWindow() == box;
      key(VK_ESCAPE);
      return 0;
    });
    log().clear();
    path.run();
    pump();
    handle(owner, WM_ENTERIDLE, nullptr);
    EXPECT_TRUE(laterDisabled);
    EXPECT_TRUE(ownedEnabled);
    EXPECT_TRUE(boxActive);
    EXPECT_TRUE(IsWindowEnabled(later));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindow(owner));
    EXPECT_TRUE(log().only({WM_CLOSE}).empty());
  }
  UserTakePrompts();
}

}  // namespace
