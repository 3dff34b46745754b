// The value slider and the ordered check-list dialog from their templates,
// operated by injected input inside their modal loops; the reference-counted
// base; the unit combo boxes.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/MMunits.h"
#include "fixture.h"
#include "platform/mfc/afxctrls.h"
#include "platform/win/controls/commctrl.h"
#include "support/modal_script.h"
#include "platform/win/display/metrics.h"
#include "resources.h"
#include "ui/QyUICheckListDialog.h"
#include "ui/QyUIRefCounted.h"
#include "ui/QyUIValueSliderDialog.h"

using namespace harness;

namespace {

// Fixture for the tests that need real windows. The resource library is shared by the whole suite,
// while the owner window is made anew for each test, so no test sees another's dialog state.
class SmallDialogs : public uitest::UiTest {
 protected:
  // Runs once before the suite's first test, so the dialog templates and strings can be found by
  // each test in it. The matching teardown clears the pointer after deleting, which lets a
  // repeated run of the suite set it up again.
  static void SetUpTestSuite() { resources = new uitest::UiResources; }
  static void TearDownTestSuite() {
    delete resources;
    resources = nullptr;
  }
  void SetUp() override {
    UiTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no dialog is opened when the
    // library could not be loaded.
    ASSERT_TRUE(resources->loaded());
    InitCommonControls();
    // Modal dialogs run over this window, and the unit combo box is created as its child.
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    pump();
  }

  // Runs the dialog over the owner by a script of steps.
  INT_PTR run(CDialog &dlg, std::vector<std::function<void(HWND)>> steps) {
    // Injected keys and pointer moves take effect only when messages are pumped, so a step usually
    // ends with its input and the next step checks the result. Messages sent with SendMessageA act
    // at once and can be checked in the same step.
    return testsupport::runModal(owner, dlg, std::move(steps));
  }
  static std::string itemText(HWND dlg, int id) {
    char buf[256];
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
  }
  static uitest::UiResources *resources;
  HWND owner = nullptr;
};

uitest::UiResources *SmallDialogs::resources = nullptr;

TEST_F(SmallDialogs, SliderThumbDraggedByThePointer) {
  CQyUIValueSliderDialog dlg("JPEG", "Quality:", 1, 99, 1, CWnd::FromHandle(owner));
  INT_PTR r = run(dlg, {
                           [&](HWND box) {
                             RECT bar;
                             GetWindowRect(GetDlgItem(box, IDC_QYUI_SLIDER_BAR), &bar);
                             // Width of the arrow at the end of a horizontal scroll bar. The press
                             // lands two pixels beyond it, on the thumb and not on the arrow,
                             // which would scroll by a line instead.
                             const int arrow = GetSystemMetrics(SM_CXHSCROLL);
                             const int y = (bar.top + bar.bottom) / 2;
                             // The thumb sits next to the left arrow at the minimum.
                             down(bar.left + arrow + 2, y);
                             move((bar.left + bar.right) / 2, y);
                             move(bar.right + 40, y);  // past the end: the maximum
                             up(bar.right + 40, y);
                           },
                           [&](HWND box) {
                             // The drag was released beyond the bar, and the value still stops at
                             // the range's end.
                             EXPECT_EQ(dlg.m_value, 99);
                             EXPECT_EQ(itemText(box, IDC_QYUI_SLIDER_LABEL), "Quality: 99");
                             key(VK_RETURN);
                           },
                       });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(dlg.m_value, 99);
}

TEST(ValueSlider, StartValuesOutsideTheRangeTakeTheMiddle) {
  struct Case {
    int minimum, maximum, start, value;
  } cases[] = {{1, 99, 0, 50},          {1, 99, 100, 50},  {1, 99, 99, 99},
               {1, 99, 1, 1},           {-10, 3, -11, -3}, {1, INT_MAX, 0, 1073741824},
               {INT_MIN, INT_MAX, 0, 0}};
  for (const Case &c : cases) {
    // The dialog is never run: the value is already settled by the constructor, and no parent is
    // needed for that.
    CQyUIValueSliderDialog dlg("t", "l", c.minimum, c.maximum, c.start, nullptr);
    EXPECT_EQ(dlg.m_value, c.value) << c.start;
  }
}

TEST_F(SmallDialogs, SliderKeysPageClampAndTrack) {
  CQyUIValueSliderDialog dlg("JPEG", "Quality:", 1, 99, 5, CWnd::FromHandle(owner));
  auto bar = [](HWND box) { return GetDlgItem(box, IDC_QYUI_SLIDER_BAR); };
  // Sends the scroll message a bar would send to its parent: the code in the low word, the
  // position in the high word, and the bar's handle as lParam. It bypasses the queue, so the value
  // can be checked on the next line.
  auto thumb = [&](HWND box, int code, int pos) {
    SendMessageA(box, WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar(box)));
  };
  INT_PTR r = run(dlg, {
                           [&](HWND box) {
                             char caption[64];
                             GetWindowTextA(box, caption, sizeof caption);
                             EXPECT_STREQ(caption, "JPEG");
                             EXPECT_EQ(itemText(box, IDC_QYUI_SLIDER_LABEL), "Quality: 5");
                             int lo = -1, hi = -1;
                             GetScrollRange(bar(box), SB_CTL, &lo, &hi);
                             EXPECT_EQ(lo, 1);
                             EXPECT_EQ(hi, 99);
                             EXPECT_EQ(GetScrollPos(bar(box), SB_CTL), 5);
                             // The keys go to whichever window has the focus, so the bar must have
                             // it from the start. A failed ASSERT here leaves only this step, not
                             // the whole test.
                             ASSERT_EQ(GetFocus(), bar(box));
                             key(VK_PRIOR);  // 5 - 9, clamped
                           },
                           [&](HWND box) {
                             EXPECT_EQ(dlg.m_value, 1);
                             EXPECT_EQ(itemText(box, IDC_QYUI_SLIDER_LABEL), "Quality: 1");
                             // A page is 9 and a line is 1 for this range: 1 + 9 + 9 + 1 = 20.
                             key(VK_NEXT);
                             key(VK_NEXT);
                             key(VK_RIGHT);
                           },
                           [&](HWND box) {
                             EXPECT_EQ(dlg.m_value, 20);
                             EXPECT_EQ(GetScrollPos(bar(box), SB_CTL), 20);
                             key(VK_END);  // one step only
                           },
                           [&](HWND) {
                             EXPECT_EQ(dlg.m_value, 21);
                             // Home also moves by a single step and does not jump to the minimum:
                             // 21 - 1 - 1 - 1 = 18.
                             key(VK_HOME);
                             key(VK_HOME);
                             key(VK_LEFT);
                           },
                           [&](HWND box) {
                             EXPECT_EQ(dlg.m_value, 18);
                             thumb(box, SB_THUMBTRACK, 70);
                             EXPECT_EQ(dlg.m_value, 70);
                             EXPECT_EQ(itemText(box, IDC_QYUI_SLIDER_LABEL), "Quality: 70");
                             EXPECT_EQ(GetScrollPos(bar(box), SB_CTL), 70);
                             thumb(box, SB_THUMBPOSITION, 120);  // clamped
                             EXPECT_EQ(dlg.m_value, 99);
                             thumb(box, SB_ENDSCROLL, 3);  // unchanged
                             EXPECT_EQ(dlg.m_value, 99);
                             // Already at 99, so each further page must stay clamped there.
                             for (int i = 0; i < 12; i++) key(VK_NEXT);
                           },
                           [&](HWND box) {
                             EXPECT_EQ(dlg.m_value, 99);
                             EXPECT_EQ(itemText(box, IDC_QYUI_SLIDER_LABEL), "Quality: 99");
                             key(VK_ESCAPE);  // the value stays, whichever button ended it
                           },
                       });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(dlg.m_value, 99);
}

// Three entries E1 (checked, left), E2 (unchecked, right), E3 (checked,
// centre) in a dialog over the owner.
struct Entries {
  explicit Entries(HWND owner) : dlg(CWnd::FromHandle(owner)) {
    // The arguments are identifier, label, choice and checked state. EXPECT is used because
    // gtest's ASSERT macros cannot appear in a constructor.
    EXPECT_EQ(dlg.AddEntry(101, "E1", 0, 1), 1);
    EXPECT_EQ(dlg.AddEntry(102, "E2", 1, 0), 1);
    EXPECT_EQ(dlg.AddEntry(103, "E3", 2, 1), 1);
  }
  // The checked entries in order as (identifier, choice).
  std::vector<std::pair<uint32_t, int32_t>> checked() const {
    std::vector<std::pair<uint32_t, int32_t>> out;
    uint32_t id = 0;
    int32_t choice = -1;
    // Each call searches after the index it is given, so -1 starts at the first entry and the
    // returned index continues the walk. Index 0 is a valid hit; only a negative result ends the
    // loop.
    for (int32_t i = dlg.GetNextChecked(-1, &id, &choice); i >= 0;
         i = dlg.GetNextChecked(i, &id, &choice))
      out.emplace_back(id, choice);
    return out;
  }
  CQyUICheckListDialog dlg;
};

using Checked = std::vector<std::pair<uint32_t, int32_t>>;

// Returns the identifier of the one checked radio button. With none checked it gives 0 and with
// two it gives -2, so a broken group can never compare equal to a button's identifier.
int radio(HWND box) {
  int on = -1, count = 0;
  for (int id : {IDC_QYUI_CHOICE_0, IDC_QYUI_CHOICE_1, IDC_QYUI_CHOICE_2})
    if (IsDlgButtonChecked(box, id) == BST_CHECKED) on = id, count++;
  return count == 1 ? on : -count;
}

// Sends the dialog the click notification directly, without input or a change of focus. The button
// itself takes no part, so this suits the command buttons but not the radio buttons, whose own
// check state has to change.
void press(HWND box, int id) {
  SendMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

// A click in the middle of the dialog's control.
void click_radio(HWND box, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(box, id), &r);
  click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The click is queued input; handling it here makes sure the new choice is in place before the
  // caller moves the focus or the selection.
  pump();
}

// Lists the rows as shown, top to bottom, each label followed by "+" if checked and "-" if not, so
// order and check marks are compared together.
std::vector<std::string> rows(HWND box) {
  HWND list = GetDlgItem(box, IDC_QYUI_CHECK_LIST);
  std::vector<std::string> out;
  int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; i++) {
    char buf[64];
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    out.push_back(std::string(buf) +
                  (SendMessageA(list, LBX_GETCHECK, i, 0) == BST_CHECKED ? "+" : "-"));
  }
  return out;
}

TEST(CheckList, NextCheckedWithoutRunning) {
  CQyUICheckListDialog dlg(nullptr);
  // With no entries the search fails at once, and null outputs are accepted.
  EXPECT_EQ(dlg.GetNextChecked(-1, nullptr, nullptr), -1);
  dlg.AddEntry(1, "a", 0, 1);
  dlg.AddEntry(2, "b", 1, 0);
  dlg.AddEntry(3, "c", 2, 1);
  uint32_t id = 0;
  int32_t choice = -1;
  EXPECT_EQ(dlg.GetNextChecked(-1, &id, &choice), 0);
  EXPECT_EQ(id, 1u);
  // Entry 1 is unchecked and is passed over, so the search from 0 lands on 2.
  EXPECT_EQ(dlg.GetNextChecked(0, &id, &choice), 2);
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(dlg.GetNextChecked(2, &id, &choice), -1);
  // Any start below zero, not just -1, begins at the first entry.
  EXPECT_EQ(dlg.GetNextChecked(-7, &id, &choice), 0);
}

TEST_F(SmallDialogs, CheckListMovesChoicesAndOk) {
  Entries e(owner);
  HWND list = nullptr;
  INT_PTR r =
      run(e.dlg, {
                     [&](HWND box) {
                       list = GetDlgItem(box, IDC_QYUI_CHECK_LIST);
                       EXPECT_EQ(rows(box), (std::vector<std::string>{"E1+", "E2-", "E3+"}));
                       EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
                       EXPECT_EQ(radio(box), IDC_QYUI_CHOICE_0);
                       // Arrow keys move the row only while the list has the focus; a click on a
                       // radio button takes it away, hence the same call before later keys.
                       SetFocus(list);
                       key(VK_DOWN);  // E2: choice 1 is radio 10065
                     },
                     [&](HWND box) {
                       EXPECT_EQ(radio(box), IDC_QYUI_CHOICE_1);
                       click_radio(box, IDC_QYUI_CHOICE_2);
                       SetFocus(list);
                       key(VK_DOWN);  // E3: E2's choice 2 stored
                     },
                     [&](HWND box) {
                       EXPECT_EQ(radio(box), IDC_QYUI_CHOICE_2);
                       EXPECT_EQ(e.dlg.m_entries.GetCount(), 3);
                       // E3 climbs from row 2 to row 0, one row per press: E1 E2 E3, then E1 E3
                       // E2, then E3 E1 E2. The selection travels with it.
                       press(box, IDC_QYUI_CHECK_UP);
                       press(box, IDC_QYUI_CHECK_UP);
                       EXPECT_EQ(rows(box), (std::vector<std::string>{"E3+", "E1+", "E2-"}));
                       EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
                       press(box, IDC_QYUI_CHECK_UP);  // row 0: nothing
                       EXPECT_EQ(rows(box), (std::vector<std::string>{"E3+", "E1+", "E2-"}));
                       // The moved row is current: a choice made now is E3's.
                       click_radio(box, IDC_QYUI_CHOICE_1);
                       SetFocus(list);
                       key(VK_END);  // E2, last row
                     },
                     [&](HWND box) {
                       EXPECT_EQ(radio(box), IDC_QYUI_CHOICE_2);  // E2's stored choice
                       press(box, IDC_QYUI_CHECK_DOWN);           // last row: nothing
                       EXPECT_EQ(rows(box), (std::vector<std::string>{"E3+", "E1+", "E2-"}));
                       press(box, IDC_QYUI_CHECK_ON);
                       EXPECT_EQ(rows(box), (std::vector<std::string>{"E3+", "E1+", "E2+"}));
                       key(VK_RETURN);
                     },
                 });
  EXPECT_EQ(r, IDOK);
  // The result follows the rearranged rows, not the order of adding. E2 reports choice 2, picked
  // while it was still unchecked, so a choice is stored regardless of the check mark.
  EXPECT_EQ(e.checked(), (Checked{{103, 1}, {101, 0}, {102, 2}}));
}

TEST_F(SmallDialogs, CheckListOkWithNothingCheckedStaysOpen) {
  Entries e(owner);
  // The reply has to be scripted before the modal loop starts, since the refused OK happens inside
  // it.
  UserScriptMessageBox(IDOK);
  INT_PTR r =
      run(e.dlg, {
                     [&](HWND box) {
                       HWND list = GetDlgItem(box, IDC_QYUI_CHECK_LIST);
                       // The first row is current when the dialog opens, so this unchecks E1.
                       press(box, IDC_QYUI_CHECK_OFF);  // E1 by button
                       SetFocus(list);
                       key(VK_END);
                       key(VK_SPACE);  // E3 by its own check box
                       key(VK_RETURN);
                     },
                     [&](HWND box) {
                       EXPECT_TRUE(IsWindowVisible(box));  // still open
                       EXPECT_EQ(rows(box), (std::vector<std::string>{"E1-", "E2-", "E3-"}));
                       // A check by the row's box, then a move: kept.
                       HWND list = GetDlgItem(box, IDC_QYUI_CHECK_LIST);
                       SetFocus(list);
                       key(VK_HOME);
                       key(VK_DOWN);
                       key(VK_SPACE);  // E2 on
                       // The keys are queued but press acts at once. Without this the move would
                       // hit the row still current, E3, before E2 was selected and checked.
                       pump();
                       press(box, IDC_QYUI_CHECK_UP);
                       EXPECT_EQ(rows(box), (std::vector<std::string>{"E2+", "E1-", "E3-"}));
                       key(VK_RETURN);
                     },
                 });
  EXPECT_EQ(r, IDOK);
  // E2 keeps choice 1, the one it was added with, as no radio button was touched.
  EXPECT_EQ(e.checked(), (Checked{{102, 1}}));
}

TEST(RefCounted, ReleasesToZeroOnce) {
  // A local struct cannot have a static data member or use the function's automatic variables, so
  // the count lives in a static local. It is reset below because it survives a repeated run of the
  // test.
  static int deleted = 0;
  struct Counted : CQyUIRefCounted {
    ~Counted() override { deleted++; }
  };
  deleted = 0;
  auto *c = new Counted;
  // A new object starts at a count of zero: creating it does not count as a reference.
  EXPECT_EQ(c->AddRef(), 1);
  EXPECT_EQ(c->AddRef(), 2);
  EXPECT_EQ(c->Release(), 1);
  EXPECT_EQ(deleted, 0);
  // The last release deletes the object, so c must not be used after this line.
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(deleted, 1);
}

TEST_F(SmallDialogs, UnitCombosFromTheResourceStrings) {
  CComboBox combo;
  ASSERT_TRUE(
      combo.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 200), CWnd::FromHandle(owner), 1));
  // An entry left from before; its absence from the lists below shows that filling replaces the
  // contents.
  combo.AddString("stale");
  auto items = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < combo.GetCount(); i++) {
      CString t;
      combo.GetLBText(i, t);
      out.emplace_back(t);
    }
    return out;
  };
  MMfillWeightUnitCombo(&combo);
  EXPECT_EQ(items(), (std::vector<std::string>{"Kilograms", "Grams", "Pounds"}));
  MMfillHeightUnitCombo(&combo);
  EXPECT_EQ(items(), (std::vector<std::string>{"Meters", "Centimeters", "Feet"}));
  // A null combo box must be tolerated.
  MMfillHeightUnitCombo(nullptr);
  combo.DestroyWindow();
}

}  // namespace
