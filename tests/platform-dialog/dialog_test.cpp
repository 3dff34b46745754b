// The dialog manager driven by injected input: tab order, radio groups, the
// default look over an owner-drawn button, Enter and Escape after
// WM_GETDLGCODE, dialog units, and the modal loop with its owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "data/platform-dialog/dialog_ids.h"
#include "platform-user/harness.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/muldiv.h"
#include "platform/win/user/window.h"

using namespace harness;

namespace {

class DialogTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    InitCommonControls();
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    pump();
    commands.clear();
    log().clear();
  }

  // Runs what is waiting through the dialog's navigation.
  void dialogPump(HWND dlg) {
    MSG m;
    for (int guard = 0; guard < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
      if (IsWindow(dlg) && IsDialogMessageA(dlg, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

  static INT_PTR recordingProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
      commands.push_back(LOWORD(wp));
      return TRUE;
    }
    if (msg == WM_DESTROY) log().lines.push_back("Dialog:WM_DESTROY");
    (void)dlg;
    return FALSE;
  }

  static inline std::vector<int> commands;
  HWND owner = nullptr;
};

UINT buttonType(HWND dlg, int id) {
  return static_cast<UINT>(GetWindowLongA(GetDlgItem(dlg, id), GWL_STYLE)) & BS_TYPEMASK;
}

TEST_F(DialogTest, TabArrowsEnterAndEscapeFollowTheTemplateOrderAndTheDefaultLook) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ORDER), owner, recordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  dialogPump(dlg);
  EXPECT_TRUE(IsWindowVisible(dlg));  // the template's WS_VISIBLE
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
  EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));

  auto focusId = [&] { return GetDlgCtrlID(GetFocus()); };
  // Tab: the WS_TABSTOP controls in template order, round again.
  std::vector<int> forward;
  for (int i = 0; i < 5; ++i) {
    key(VK_TAB);
    dialogPump(dlg);
    forward.push_back(focusId());
  }
  EXPECT_EQ(forward, (std::vector<int>{IDC_RED, IDC_DRAWN, IDOK, IDCANCEL, IDC_NAME}));
  keyDown(VK_SHIFT);
  key(VK_TAB);
  keyUp(VK_SHIFT);
  dialogPump(dlg);
  EXPECT_EQ(focusId(), IDCANCEL);
  // Focus on Cancel: it looks default, OK does not; Enter presses Cancel.
  EXPECT_EQ(buttonType(dlg, IDCANCEL), BS_DEFPUSHBUTTON);
  EXPECT_EQ(buttonType(dlg, IDOK), BS_PUSHBUTTON);
  key(VK_RETURN);
  dialogPump(dlg);
  EXPECT_EQ(commands, (std::vector<int>{IDCANCEL}));

  // Onto the owner-drawn button: the default look leaves OK and Cancel, the
  // button stays owner-drawn, and Enter presses it.
  keyDown(VK_SHIFT);
  key(VK_TAB);
  key(VK_TAB);
  keyUp(VK_SHIFT);
  dialogPump(dlg);
  EXPECT_EQ(focusId(), IDC_DRAWN);
  EXPECT_EQ(buttonType(dlg, IDC_DRAWN), BS_OWNERDRAW);
  EXPECT_EQ(buttonType(dlg, IDOK), BS_PUSHBUTTON);
  EXPECT_EQ(buttonType(dlg, IDCANCEL), BS_PUSHBUTTON);
  commands.clear();
  key(VK_RETURN);
  dialogPump(dlg);
  EXPECT_EQ(commands, (std::vector<int>{IDC_DRAWN}));

  // Back to the radio group: arrows move within it (round at its ends) and
  // check the automatic radio buttons; the default look is OK's again.
  keyDown(VK_SHIFT);
  key(VK_TAB);
  keyUp(VK_SHIFT);
  dialogPump(dlg);
  EXPECT_EQ(focusId(), IDC_RED);
  EXPECT_EQ(buttonType(dlg, IDOK), BS_DEFPUSHBUTTON);
  key(VK_DOWN);
  dialogPump(dlg);
  EXPECT_EQ(focusId(), IDC_GREEN);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_GREEN), BST_CHECKED);
  key(VK_UP);
  key(VK_UP);
  dialogPump(dlg);
  EXPECT_EQ(focusId(), IDC_BLUE);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_BLUE), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_GREEN), BST_UNCHECKED);

  // Enter on a control that is no button: the default button; Escape: Cancel.
  commands.clear();
  key(VK_RETURN);
  key(VK_ESCAPE);
  dialogPump(dlg);
  EXPECT_EQ(commands, (std::vector<int>{IDOK, IDCANCEL}));

  // A new default: DM_SETDEFID moves the look and Enter's target.
  SendMessageA(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(buttonType(dlg, IDCANCEL), BS_DEFPUSHBUTTON);
  EXPECT_EQ(buttonType(dlg, IDOK), BS_PUSHBUTTON);
  commands.clear();
  key(VK_RETURN);
  dialogPump(dlg);
  EXPECT_EQ(commands, (std::vector<int>{IDCANCEL}));

  // The caption's close button sends Cancel.
  commands.clear();
  SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  dialogPump(dlg);
  EXPECT_EQ(commands, (std::vector<int>{IDCANCEL}));
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDC_NAME), TRUE), GetDlgItem(dlg, IDCANCEL));
  EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, IDC_BLUE), FALSE), GetDlgItem(dlg, IDC_RED));
  DestroyWindow(dlg);
}

// A control that answers WM_GETDLGCODE for itself gets the keys it asks for.
LRESULT wantingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto super = reinterpret_cast<WNDPROC>(GetPropA(h, "super"));
  if (m == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  if (m == WM_KEYDOWN) log().lines.push_back("Name:key " + std::to_string(w));
  return CallWindowProcA(super, h, m, w, l);
}

TEST_F(DialogTest, AControlAskingForKeysGetsThem) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ORDER), owner, recordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND name = GetDlgItem(dlg, IDC_NAME);
  SetPropA(name, "super", reinterpret_cast<HANDLE>(GetWindowLongPtrA(name, GWLP_WNDPROC)));
  SetWindowLongPtrA(name, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wantingProc));
  dialogPump(dlg);
  log().clear();
  key(VK_TAB);
  key(VK_RETURN);
  key(VK_ESCAPE);
  dialogPump(dlg);
  EXPECT_EQ(GetFocus(), name);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(log().lines, (std::vector<std::string>{"Name:key 9", "Name:key 13", "Name:key 27"}));
  SetWindowLongPtrA(name, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropA(name, "super")));
  RemovePropA(name, "super");
  DestroyWindow(dlg);
}

// A dialog inside a dialog (DS_CONTROL) is one of its parent's controls:
// keys asked of it through the dialog manager act on the parent dialog.
std::vector<int> innerCommands;
INT_PTR innerProc(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    innerCommands.push_back(LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogTest, KeysInAnInnerControlDialogActOnTheOuterDialog) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ORDER), owner, recordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND inner = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_INNER), dlg, innerProc, 0);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(GetParent(inner), dlg);
  HWND count = GetDlgItem(inner, IDC_COUNT);
  SetFocus(count);
  innerCommands.clear();
  // The inner dialog asked first, as a walk from the focus upwards does.
  key(VK_ESCAPE);
  dialogPump(inner);
  key(VK_RETURN);
  dialogPump(inner);
  EXPECT_TRUE(innerCommands.empty());
  EXPECT_EQ(commands, (std::vector<int>{IDCANCEL, IDOK}));
  // Tab goes on in the outer dialog's order, which holds the inner controls.
  key(VK_TAB);
  dialogPump(inner);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
  DestroyWindow(dlg);
  EXPECT_FALSE(IsWindow(inner));
}

TEST_F(DialogTest, DialogUnitsComeFromTheAverageWidthOfTheFiftyTwoLetters) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ORDER), owner, recordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE s;
  TEXTMETRICA tm;
  GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  LONG ux = (s.cx / 26 + 1) / 2, uy = tm.tmHeight;
  RECT r{4, 8, 200, 100};
  ASSERT_TRUE(MapDialogRect(dlg, &r));
  EXPECT_EQ(r.left, ux);
  EXPECT_EQ(r.top, uy);
  EXPECT_EQ(r.right, MulDiv(200, ux, 4));
  EXPECT_EQ(r.bottom, MulDiv(100, uy, 8));
  // The client area is the template's size; the controls sit where it says.
  RECT c;
  GetClientRect(dlg, &c);
  EXPECT_EQ(c.right, r.right);
  EXPECT_EQ(c.bottom, r.bottom);
  RECT ok;
  GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&ok), 2);
  EXPECT_EQ(ok.left, MulDiv(90, ux, 4));
  EXPECT_EQ(ok.top, MulDiv(80, uy, 8));
  EXPECT_EQ(MapDialogRect(owner, &r), FALSE);  // not a dialog
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ItemHelpersReadAndWriteControlsById) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ORDER), owner, recordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  struct Case {
    const char *text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  } cases[] = {
      {"42", FALSE, 42, TRUE},         {"  -7 ", TRUE, static_cast<UINT>(-7), TRUE},
      {"-7", FALSE, 0, FALSE},         {"4294967295", FALSE, 4294967295u, TRUE},
      {"4294967296", FALSE, 0, FALSE}, {"2147483648", TRUE, 0, FALSE},
      {"12a", TRUE, 0, FALSE},         {"", TRUE, 0, FALSE},
      {"+", TRUE, 0, FALSE},           {"99999999999999999999999", FALSE, 0, FALSE},
  };
  for (const Case &c : cases) {
    SetDlgItemTextA(dlg, IDC_NAME, c.text);
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(dlg, IDC_NAME, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemInt(dlg, IDC_NAME, static_cast<UINT>(-12), TRUE);
  char buf[16];
  EXPECT_EQ(GetDlgItemTextA(dlg, IDC_NAME, buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "-12");
  EXPECT_EQ(GetDlgItemTextA(dlg, 4242, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  CheckRadioButton(dlg, IDC_RED, IDC_BLUE, IDC_GREEN);
  EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_GREEN, BM_GETCHECK, 0, 0), BST_CHECKED);
  DestroyWindow(dlg);
}

// The modal loop: the owner is disabled while it runs and told when the
// queue is empty; Enter ends it; the owner is enabled and active again
// before the dialog is destroyed.
struct Script {
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  HWND dlg = nullptr;
  bool ownerDisabledDuring = false;
};
Script *script = nullptr;

INT_PTR modalProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      script->dlg = dlg;
      SetDlgItemTextA(dlg, IDC_NAME, "first");
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        char buf[32];
        GetDlgItemTextA(dlg, IDC_NAME, buf, sizeof buf);
        log().lines.push_back(std::string("Dialog:end ") + buf);
        EndDialog(dlg, LOWORD(wp) == IDOK ? 7 : 8);
      }
      return TRUE;
    case WM_DESTROY:
      log().lines.push_back("Dialog:WM_DESTROY");
      return FALSE;
  }
  return FALSE;
}

TEST_F(DialogTest, ModalDialogDisablesItsOwnerAndReturnsTheEndResult) {
  Script s;
  script = &s;
  s.steps = {
      [] { text("typed"); },  // the edit has the focus, its text selected
      [] { key(VK_RETURN); },
  };
  handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM w, LPARAM l, bool &handled) -> LRESULT {
    handled = true;
    EXPECT_EQ(w, static_cast<WPARAM>(MSGF_DIALOGBOX));
    EXPECT_EQ(reinterpret_cast<HWND>(l), s.dlg);
    s.ownerDisabledDuring = !IsWindowEnabled(owner);
    if (s.next < s.steps.size())
      s.steps[s.next++]();
    else
      EndDialog(s.dlg, -2);  // the script ran out: never hang
    return 0;
  });
  INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_ORDER), owner, modalProc, 0);
  EXPECT_EQ(r, 7);
  EXPECT_TRUE(s.ownerDisabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_FALSE(IsWindow(s.dlg));
  std::vector<std::string> order;
  for (const std::string &l : log().lines)
    if (l == "Owner:WM_ENABLE" || l == "Owner:WM_ACTIVATE" || l.rfind("Dialog:", 0) == 0)
      order.push_back(l);
  // Deactivated as the dialog takes the focus, then disabled.
  EXPECT_EQ(order, (std::vector<std::string>{"Owner:WM_ACTIVATE", "Owner:WM_ENABLE",
                                             "Dialog:end typed", "Owner:WM_ENABLE",
                                             "Owner:WM_ACTIVATE", "Dialog:WM_DESTROY"}));
  // Ended during its initialisation: no loop, the result as given.
  s = Script{};
  handle(owner, WM_ENTERIDLE, nullptr);
  EXPECT_EQ(DialogBoxParamA(nullptr, "no such dialog", owner, modalProc, 0), -1);
  script = nullptr;
}

}  // namespace

namespace {

TEST_F(DialogTest, MessageBoxesAreModalDialogsUnlessScripted) {
  UserShowMessageBoxes(TRUE);
  struct Case {
    UINT type;
    std::vector<UINT> keys;
    INT answer;
    std::vector<int> buttons;
  } cases[] = {
      {MB_YESNO | MB_DEFBUTTON2, {VK_ESCAPE, VK_RETURN}, IDNO, {IDYES, IDNO}},  // no Escape
      {MB_OK, {VK_ESCAPE}, IDOK, {IDOK}},
      {MB_YESNOCANCEL, {VK_ESCAPE}, IDCANCEL, {IDYES, IDNO, IDCANCEL}},
      {MB_OKCANCEL, {VK_TAB, VK_RETURN}, IDCANCEL, {IDOK, IDCANCEL}},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {VK_RETURN}, IDIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
  };
  for (const Case &c : cases) {
    size_t step = 0;
    std::vector<int> seen;
    std::string label;
    handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      HWND box = reinterpret_cast<HWND>(l);
      if (step == 0) {
        for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
          if (GetDlgItem(box, id)) seen.push_back(id);
        char buf[64];
        GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);
        label = buf;
        EXPECT_FALSE(IsWindowEnabled(owner));
      }
      if (step < c.keys.size())
        key(c.keys[step++]);
      else
        EndDialog(box, -2);
      return 0;
    });
    EXPECT_EQ(MessageBoxA(owner, "Save & close?", "Box", c.type), c.answer) << c.type;
    std::sort(seen.begin(), seen.end());
    std::vector<int> want = c.buttons;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
    EXPECT_EQ(label, "Save & close?");
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
  handle(owner, WM_ENTERIDLE, nullptr);
  auto prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), std::size(cases));
  EXPECT_TRUE(prompts[0].shown);
  EXPECT_EQ(prompts[0].answer, IDNO);
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
  // A scripted box answers at once, without a window.
  UserScriptMessageBox(IDYES);
  EXPECT_EQ(MessageBoxA(owner, "Sure?", "Box", MB_YESNO), IDYES);
  prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_FALSE(prompts[0].shown);
}

// A box over an owned window (a list over the main window) disables every
// owner up to the top and the top one's other windows on show, so nothing
// of the program takes input under it; a press on a window it disabled gives
// the box the keys again. An owner disabled before the box stays so after it.
TEST_F(DialogTest, ABoxDisablesEveryOwnerAboveItAndAPressThereBringsItForward) {
  UserShowMessageBoxes(TRUE);
  const POINT kOutside{1000, 700}, kOnOwner{500, 300};
  HWND list = make("List", WS_POPUP | WS_VISIBLE | WS_CAPTION, 50, 50, 200, 150, owner);
  HWND palette = make("Palette", WS_POPUP | WS_VISIBLE | WS_CAPTION, 300, 50, 100, 100, owner);
  HWND hidden = make("Hidden", WS_POPUP | WS_CAPTION, 300, 200, 100, 100, owner);
  for (const bool ownerDisabledBefore : {false, true}) {
    SCOPED_TRACE(ownerDisabledBefore);
    EnableWindow(owner, !ownerDisabledBefore);
    SetActiveWindow(list);
    pump();
    bool allDisabled = false, deactivated = false;
    HWND forward = nullptr;
    bool asked = false;
    handle(list, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      if (asked) {
        EndDialog(reinterpret_cast<HWND>(l), -2);  // the script ran out: never hang
        return 0;
      }
      asked = true;
      // Each press is taken in as the queue is looked at; neither leaves a
      // message behind.
      MSG m;
      allDisabled = !IsWindowEnabled(list) && !IsWindowEnabled(owner) &&
                    !IsWindowEnabled(palette) && IsWindowEnabled(hidden);
      click(kOutside.x, kOutside.y);  // the user leaves the program
      PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
      deactivated = GetActiveWindow() == nullptr;
      click(kOnOwner.x, kOnOwner.y);
      PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
      forward = GetActiveWindow();
      if (forward == reinterpret_cast<HWND>(l))
        key(VK_RETURN);
      else
        EndDialog(reinterpret_cast<HWND>(l), -2);  // the keys would go nowhere
      return 0;
    });
    EXPECT_EQ(MessageBoxA(list, "Listed.", "Box", MB_OK), IDOK);
    EXPECT_TRUE(allDisabled);
    EXPECT_TRUE(deactivated);
    EXPECT_NE(forward, nullptr);
    EXPECT_TRUE(IsWindowEnabled(list));
    EXPECT_TRUE(IsWindowEnabled(palette));
    EXPECT_EQ(IsWindowEnabled(owner) != FALSE, !ownerDisabledBefore);
    EXPECT_EQ(GetActiveWindow(), list);
    handle(list, WM_ENTERIDLE, nullptr);
  }
  EnableWindow(owner, TRUE);
  UserTakePrompts();
}

// A box that comes over another box (the listing's box, owned by the list,
// over About, which disabled the list) gives the keys back to that box when
// it ends: Escape then answers it. The list stays disabled until it ends.
TEST_F(DialogTest, ABoxOverABoxGivesTheKeysBackToIt) {
  UserShowMessageBoxes(TRUE);
  HWND list = make("List", WS_POPUP | WS_VISIBLE | WS_CAPTION, 50, 50, 200, 150, owner);
  SetActiveWindow(owner);
  pump();
  HWND outer = nullptr, activeAfterInner = nullptr;
  bool listDisabledAfterInner = false;
  int outerIdles = 0;
  handle(list, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
    handled = true;
    const HWND inner = reinterpret_cast<HWND>(l);
    if (GetActiveWindow() == inner)
      key(VK_RETURN);
    else
      EndDialog(inner, -2);  // the keys would go nowhere: never hang
    return 0;
  });
  handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
    handled = true;
    if (outerIdles++ > 0) {
      EndDialog(reinterpret_cast<HWND>(l), -2);  // Escape went elsewhere
      return 0;
    }
    outer = reinterpret_cast<HWND>(l);
    EXPECT_EQ(MessageBoxA(list, "Listed.", "Box", MB_OK), IDOK);
    activeAfterInner = GetActiveWindow();
    listDisabledAfterInner = !IsWindowEnabled(list);
    key(VK_ESCAPE);
    return 0;
  });
  EXPECT_EQ(MessageBoxA(owner, "About", "Box", MB_OKCANCEL), IDCANCEL);
  EXPECT_NE(outer, nullptr);
  EXPECT_EQ(activeAfterInner, outer);
  EXPECT_TRUE(listDisabledAfterInner);
  EXPECT_TRUE(IsWindowEnabled(list));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  handle(owner, WM_ENTERIDLE, nullptr);
  handle(list, WM_ENTERIDLE, nullptr);
  UserTakePrompts();
}

}  // namespace

namespace {

DIALOG_TEMPLATE_ITEM item(const char *cls, INT id, DWORD style, SHORT x, SHORT y) {
  DIALOG_TEMPLATE_ITEM i;
  i.className.name = cls;
  i.id = id;
  i.style = style | WS_VISIBLE;
  i.x = x;
  i.y = y;
  i.cx = 40;
  i.cy = 12;
  return i;
}

INT_PTR destroyingProc(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG && lp == 1) {
    DestroyWindow(dlg);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(lp) == 0) DestroyWindow(dlg);
  return msg == WM_INITDIALOG;
}

TEST_F(DialogTest, HostileTemplatesAndCallsFailCleanly) {
  DIALOG_TEMPLATE t;
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 100;
  t.cy = 50;
  t.items.push_back(item("Edit", 10, WS_TABSTOP, 5, 5));
  t.items.push_back(item("NoSuchClass", 11, 0, 5, 20));
  LONG before = UserLiveWindows();
  // A control that cannot be made fails the dialog, unless it may.
  EXPECT_EQ(CreateDialogIndirectParamA(nullptr, &t, owner, recordingProc, 0), nullptr);
  EXPECT_EQ(UserLiveWindows(), before);
  t.style |= DS_NOFAILCREATE;
  HWND dlg = CreateDialogIndirectParamA(nullptr, &t, owner, recordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_NE(GetDlgItem(dlg, 10), nullptr);
  EXPECT_EQ(GetDlgItem(dlg, 11), nullptr);
  DestroyWindow(dlg);
  // Extreme sizes and many controls.
  t.items.clear();
  t.x = -32768;
  t.y = 32767;
  t.cx = 32767;
  t.cy = -32768;
  t.style |= WS_VISIBLE;
  for (int i = 0; i < 500; ++i)
    t.items.push_back(item("Button", 100 + i, WS_TABSTOP | BS_AUTORADIOBUTTON, -32768, 32767));
  dlg = CreateDialogIndirectParamA(nullptr, &t, owner, recordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, 599), FALSE), GetDlgItem(dlg, 100));
  EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, 100), TRUE), GetDlgItem(dlg, 599));
  DestroyWindow(dlg);
  // Destroyed during its initialisation, and while running modally.
  t = DIALOG_TEMPLATE{};
  t.style = WS_POPUP;
  t.cx = t.cy = 20;
  EXPECT_EQ(CreateDialogIndirectParamA(nullptr, &t, owner, destroyingProc, 1), nullptr);
  handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
    handled = true;
    PostMessageA(reinterpret_cast<HWND>(l), WM_COMMAND, 0, 0);
    return 0;
  });
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, owner, destroyingProc, 0), -1);
  handle(owner, WM_ENTERIDLE, nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(UserLiveWindows(), before);
  // Calls that need a dialog refuse other windows and nothing.
  RECT r{1, 1, 1, 1};
  MSG m{};
  m.hwnd = owner;
  m.message = WM_KEYDOWN;
  m.wParam = VK_TAB;
  EXPECT_FALSE(EndDialog(owner, 1));
  EXPECT_FALSE(EndDialog(nullptr, 1));
  EXPECT_FALSE(MapDialogRect(nullptr, &r));
  EXPECT_FALSE(IsDialogMessageA(owner, &m));
  EXPECT_FALSE(IsDialogMessageA(nullptr, nullptr));
  EXPECT_EQ(GetNextDlgTabItem(nullptr, nullptr, FALSE), nullptr);
  EXPECT_EQ(GetNextDlgTabItem(owner, nullptr, FALSE), nullptr);  // no children
  EXPECT_EQ(CreateDialogIndirectParamA(nullptr, nullptr, owner, recordingProc, 0), nullptr);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, nullptr, owner, recordingProc, 0), -1);
  EXPECT_EQ(GetDlgItemInt(nullptr, 1, nullptr, TRUE), 0u);
}

}  // namespace

namespace {

// Closing a window while a modal loop runs: its close request waits for the
// loop's end (the loop's caller still uses what closing frees); the box's own
// close request answers the box at once.
TEST_F(DialogTest, CloseRequestsWaitForTheModalLoopsEnd) {
  UserShowMessageBoxes(TRUE);
  HWND main = make("Main", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 10, 10, 300, 200);
  int closes = 0, closesDuringBox = 0;
  bool inBox = false;
  handle(main, WM_CLOSE, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
    handled = true;
    ++closes;
    if (inBox) ++closesDuringBox;
    return 0;
  });
  int step = 0;
  handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
    handled = true;
    HWND box = reinterpret_cast<HWND>(l);
    if (step++ == 0) {
      // The window manager's close request, twice: held once.
      PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
      PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
      PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return 0;
  });
  inBox = true;
  EXPECT_EQ(MessageBoxA(owner, "The file cannot be opened.", "Box", MB_OK), IDOK);
  inBox = false;
  EXPECT_GE(step, 2);
  EXPECT_EQ(closesDuringBox, 0);
  pump();
  EXPECT_EQ(closes, 1);
  handle(owner, WM_ENTERIDLE, nullptr);
  UserTakePrompts();
  DestroyWindow(main);
}

}  // namespace

namespace {

// A close the user asked before a box opened, waiting in the queue (posted,
// or still the desktop's request among the input) while a long task's loop
// runs: held for the loop's end, as its dispatch before the box would have
// it, not dropped in the box's loop for finding its window under the box.
// One asked under the box is dropped: the box is answered first.
TEST_F(DialogTest, ACloseAskedBeforeABoxIsHeldOneAskedUnderItDropped) {
  UserShowMessageBoxes(TRUE);
  enum class Way { kPosted, kDesktop };
  const struct {
    const char *name;
    Way way;
    bool beforeBox;
    bool underLoop;  // a task's loop runs around the box
    int closes;
  } rows[] = {
      {"posted before the box", Way::kPosted, true, true, 1},
      {"the desktop's, before the box", Way::kDesktop, true, true, 1},
      {"posted under the box", Way::kPosted, false, true, 0},
      {"the desktop's, under the box", Way::kDesktop, false, true, 0},
      {"posted before the box, no loop", Way::kPosted, true, false, 1},
      {"the desktop's, before the box, no loop", Way::kDesktop, true, false, 1},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    HWND main = make("Main", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 10, 10, 300, 200);
    HWND list = make("List", WS_POPUP | WS_VISIBLE, 20, 20, 100, 100);
    int closes = 0;
    handle(main, WM_CLOSE, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
      handled = true;
      ++closes;
      return 0;
    });
    auto askClose = [&] {
      if (row.way == Way::kPosted) {
        PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
      }
      display::InputEvent e;
      e.kind = display::InputKind::Close;
      e.window = user::get(main)->presented;
      display::headless()->inject(e);
    };
    int idles = 0;
    handle(main, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      if (idles++ == 0 && !row.beforeBox)
        askClose();
      else
        PostMessageA(reinterpret_cast<HWND>(l), WM_COMMAND, IDOK, 0);
      return 0;
    });
    if (row.underLoop)
      UserEnterModalLoop(list);  // the task's loop, as the study list's listing runs
    if (row.beforeBox) askClose();
    EXPECT_EQ(MessageBoxA(main, "The DICOMDIR is opened read only.", "Box", MB_OK), IDOK);
    EXPECT_EQ(closes, 0) << "closed under the box";
    if (row.underLoop) UserLeaveModalLoop(list);
    pump();
    EXPECT_EQ(closes, row.closes);
    EXPECT_FALSE(UserCloseHeld());
    handle(main, WM_ENTERIDLE, nullptr);
    UserTakePrompts();
    DestroyWindow(list);
    DestroyWindow(main);
  }
}

// A box that ends in its WM_INITDIALOG runs no loop: a close it held as it
// began still goes out, and nothing stays held to stop the next task.
INT_PTR CALLBACK endsAtOnceProc(HWND box, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  EndDialog(box, IDOK);
  return TRUE;
}

TEST_F(DialogTest, ACloseHeldByABoxThatRunsNoLoopGoesOut) {
  HWND main = make("Main", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 10, 10, 300, 200);
  int closes = 0;
  handle(main, WM_CLOSE, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
    handled = true;
    ++closes;
    return 0;
  });
  PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  DIALOG_TEMPLATE t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  t.cx = 100;
  t.cy = 50;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, main, endsAtOnceProc, 0), IDOK);
  EXPECT_FALSE(UserCloseHeld());
  pump();
  EXPECT_EQ(closes, 1);
  DestroyWindow(main);
}

}  // namespace
