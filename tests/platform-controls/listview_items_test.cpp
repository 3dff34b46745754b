// The list view's labels and items by injected input: label editing
// (Enter keeps, Escape drops, the focus leaving keeps, the parent's answers).
#include <algorithm>
#include <functional>
#include <string>

#include "fixture.h"
#include "platform/mfc/afxcmn.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

using Lines = std::vector<std::string>;

// Drives a report list view by messages, keys and clicks, and checks what its parent is told and
// which text the rows keep. The parent's handler logs label-edit and deletion notices in seen,
// runs an optional hook and answers from refuseBegin or acceptEnd. A test calls makeList first,
// which leaves seen empty, then acts, pumps and compares the log, the labels and the child
// windows. Answers and hooks stay set from one list to the next within a test.
class ListItemsTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    handle(parent, WM_NOTIFY, [this](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
      handled = true;
      auto *nm = reinterpret_cast<NMHDR *>(lp);
      // While child() creates a list, the member still has its former value, so notices sent
      // during creation are not logged.
      if (nm->hwndFrom != list) return 0;
      // Both views start with the same NMHDR; the code decides which one may be read further.
      auto *di = reinterpret_cast<NMLVDISPINFOA *>(lp);
      auto *lvn = reinterpret_cast<NMLISTVIEW *>(lp);
      switch (nm->code) {
        case LVN_BEGINLABELEDIT:
          seen.push_back("BEGIN " + std::to_string(di->item.iItem) + " " + di->item.pszText +
                         " data" + std::to_string(di->item.lParam));
          // Runs before refuseBegin is read, so a hook can still change the answer.
          if (onBegin) onBegin();
          return refuseBegin;
        case LVN_ENDLABELEDIT:
          // A dropped edit arrives with a null text pointer, which must not be appended to a
          // string.
          seen.push_back("END " + std::to_string(di->item.iItem) + " " +
                         (di->item.pszText ? di->item.pszText : "(null)"));
          // The line is logged first, so it survives a hook that destroys the list.
          if (onEnd) onEnd();
          return acceptEnd;
        case LVN_DELETEITEM:
          seen.push_back("DELETE " + std::to_string(lvn->iItem));
          return 0;
        case LVN_DELETEALLITEMS:
          seen.push_back("DELETEALL");
          // Answering 0 asks for an LVN_DELETEITEM for each row as well.
          return 0;
      }
      return 0;
    });
  }

  HWND makeList(DWORD style, const std::vector<std::string> &labels) {
    list = child(WC_LISTVIEW, "", LVS_REPORT | style, 0, 0, 240, 150, 3);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<LPSTR>("Name");
    col.cx = 120;
    SendMessageA(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
    col.pszText = const_cast<LPSTR>("Detail");
    SendMessageA(list, LVM_INSERTCOLUMN, 1, reinterpret_cast<LPARAM>(&col));
    // Row i carries 100 + i, so row 1 is logged with data101 however the rows move later.
    for (size_t i = 0; i < labels.size(); ++i) insert(static_cast<int>(i), labels[i], 100 + i);
    pump();
    seen.clear();
    return list;
  }
  int insert(int at, const std::string &label, size_t data) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = at;
    it.pszText = const_cast<LPSTR>(label.c_str());
    it.lParam = static_cast<LPARAM>(data);
    return static_cast<int>(SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)));
  }
  std::string label(int i, int sub = 0) {
    // Zeroed, so a read that fills nothing gives an empty label.
    char buf[400] = {};
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    return buf;
  }
  Lines labels() {
    Lines out;
    int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) out.push_back(label(i));
    return out;
  }
  HWND editor() { return reinterpret_cast<HWND>(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0)); }
  HWND editLabel(int i) {
    HWND ed = reinterpret_cast<HWND>(SendMessageA(list, LVM_EDITLABEL, static_cast<WPARAM>(i), 0));
    pump();
    return ed;
  }
  POINT labelPoint(int i) {
    // LVM_GETITEMRECT reads the wanted part from left, then overwrites it with the rectangle.
    RECT r{LVIR_LABEL, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + 10, (r.top + r.bottom) / 2};
  }
  int children() {
    int n = 0;
    // Counts direct children: the header gives 1, and an open editor would add another.
    for (HWND c = GetWindow(list, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
    return n;
  }

  HWND list = nullptr;
  Lines seen;
  // The two answers have opposite senses: TRUE here forbids the edit, while TRUE in acceptEnd
  // keeps the new text.
  LRESULT refuseBegin = FALSE;
  LRESULT acceptEnd = TRUE;
  std::function<void()> onBegin, onEnd;
};

TEST_F(ListItemsTest, EditingEndsByKeysAndFocusAndKeepsTheTextOnlyWhenTheParentAgrees) {
  enum class End { Enter, Escape, FocusAway, ClickOtherRow, CancelMessage };
  struct Case {
    const char *name;
    End end;
    // Matters only when a text is offered: the Escape case answers TRUE and row 1 still reads "Row
    // 1".
    LRESULT answer;
    const char *told;   // the text LVN_ENDLABELEDIT carries
    const char *after;  // row 1's label afterwards
  };
  const Case cases[] = {
      {"enter, accepted", End::Enter, TRUE, "Renamed", "Renamed"},
      {"enter, refused", End::Enter, FALSE, "Renamed", "Row 1"},
      {"escape", End::Escape, TRUE, "(null)", "Row 1"},
      {"focus to another window", End::FocusAway, TRUE, "Renamed", "Renamed"},
      {"click on another row", End::ClickOtherRow, TRUE, "Renamed", "Renamed"},
      {"LVM_EDITLABEL -1", End::CancelMessage, TRUE, "(null)", "Row 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    makeList(0, {"Row 0", "Row 1", "Row 2"});
    acceptEnd = c.answer;
    SetFocus(list);
    HWND ed = editLabel(1);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(editor(), ed);
    EXPECT_EQ(GetParent(ed), list);
    EXPECT_EQ(GetFocus(), ed);
    EXPECT_EQ(seen, (Lines{"BEGIN 1 Row 1 data101"}));
    // The whole label is selected: typing replaces it.
    text("Renamed");
    pump();
    // Drops the BEGIN line, so the comparison below also proves that a single end notice came.
    seen.clear();
    switch (c.end) {
      case End::Enter:
        key(VK_RETURN);
        break;
      case End::Escape:
        key(VK_ESCAPE);
        break;
      case End::FocusAway:
        SetFocus(parent);
        break;
      case End::ClickOtherRow: {
        POINT p = labelPoint(2);
        click(p.x, p.y);
        break;
      }
      case End::CancelMessage:
        // Row -1 names no row; it cancels the edit in progress.
        SendMessageA(list, LVM_EDITLABEL, static_cast<WPARAM>(-1), 0);
        break;
    }
    pump();
    EXPECT_EQ(seen, (Lines{std::string("END 1 ") + c.told}));
    EXPECT_EQ(label(1), c.after);
    EXPECT_FALSE(IsWindow(ed));
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(children(), 1);  // the header alone
    // When the user moved the focus elsewhere, ending the edit must not pull it back to the list.
    HWND focusAfter = c.end == End::FocusAway ? parent : list;
    EXPECT_EQ(GetFocus(), focusAfter);
    if (c.end == End::ClickOtherRow) {
      // The click that ended the edit still does its own work and selects row 2.
      EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    }
    DestroyWindow(list);
    // Lets time pass so that a click in this case cannot pair with a later one as a double click.
    advance(1000);
  }
}

// One chain of steps on the same list: the expected rows and indices depend on what the earlier
// edits, insertion and deletion left.
TEST_F(ListItemsTest, TheParentRefusesOrShapesTheEditorAndEditsFollowTheirRows) {
  makeList(0, {"Row 0", "Row 1", "Row 2"});
  SetFocus(list);
  // TRUE to LVN_BEGINLABELEDIT: no editor, no end notice.
  refuseBegin = TRUE;
  EXPECT_EQ(editLabel(0), nullptr);
  EXPECT_EQ(seen, (Lines{"BEGIN 0 Row 0 data100"}));
  EXPECT_EQ(children(), 1);
  EXPECT_EQ(GetFocus(), list);
  // The parent limits the editor while it is told of the start.
  refuseBegin = FALSE;
  // The editor already exists when the notice is sent. With a limit of 3, typing "Renamed" leaves
  // "Ren".
  onBegin = [this] { SendMessageA(editor(), EM_LIMITTEXT, 3, 0); };
  seen.clear();
  ASSERT_NE(editLabel(0), nullptr);
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 0);
  // Without this, the later edits would be cut to three characters too.
  onBegin = nullptr;
  text("Renamed");
  pump();
  // Starting another edit keeps the first one's text.
  ASSERT_NE(editLabel(2), nullptr);
  EXPECT_EQ(seen, (Lines{"BEGIN 0 Row 0 data100", "END 0 Ren", "BEGIN 2 Row 2 data102"}));
  EXPECT_EQ(label(0), "Ren");
  // A row inserted above moves the edit with its row.
  insert(0, "New", 99);
  text("Two");
  seen.clear();
  key(VK_RETURN);
  pump();
  EXPECT_EQ(seen, (Lines{"END 3 Two"}));
  EXPECT_EQ(labels(), (Lines{"New", "Ren", "Row 1", "Two"}));
  // The edited row deleted: the edit ends without keeping its text.
  ASSERT_NE(editLabel(1), nullptr);
  text("Gone");
  pump();
  seen.clear();
  SendMessageA(list, LVM_DELETEITEM, 1, 0);
  // The edit ends before the row goes, while index 1 still names the edited row.
  EXPECT_EQ(seen, (Lines{"END 1 (null)", "DELETE 1"}));
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(labels(), (Lines{"New", "Row 1", "Two"}));
  // Sorting ends it too.
  ASSERT_NE(editLabel(0), nullptr);
  seen.clear();
  // Calls every pair equal, so the edit ends because of the sort request and not because a row
  // moved.
  PFNLVCOMPARE none = [](LPARAM, LPARAM, LPARAM) -> INT { return 0; };
  SendMessageA(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(none));
  EXPECT_EQ(seen, (Lines{"END 0 (null)"}));
  // Destroyed while editing: the focus leaves the editor first, which
  // offers the text as any loss of focus does, before the rows go.
  ASSERT_NE(editLabel(2), nullptr);
  seen.clear();
  DestroyWindow(list);
  // Rows are removed from the front, so each of the three is row 0 when its turn comes.
  EXPECT_EQ(seen, (Lines{"END 2 Two", "DELETEALL", "DELETE 0", "DELETE 0", "DELETE 0"}));
  // A parent that destroys the list while told of the end.
  makeList(0, {"Row 0"});
  SetFocus(list);
  ASSERT_NE(editLabel(0), nullptr);
  // The list dies inside its own notice, so its code must not use the window after the parent
  // returns.
  onEnd = [this] { DestroyWindow(list); };
  key(VK_RETURN);
  pump();
  EXPECT_FALSE(IsWindow(list));
  onEnd = nullptr;
}

TEST_F(ListItemsTest, AClickOnTheSelectedLabelEditsAfterTheDoubleClickTime) {
  for (DWORD style : {0u, static_cast<DWORD>(LVS_EDITLABELS)}) {
    SCOPED_TRACE(style);
    makeList(style, {"Row 0", "Row 1", "Row 2"});
    POINT p1 = labelPoint(1);
    // The first click selects: no edit.
    click(p1.x, p1.y);
    pump();
    advance(1000);
    pump();
    EXPECT_EQ(editor(), nullptr);
    // A second click on the selected label waits for a double click.
    click(p1.x, p1.y);
    pump();
    // One millisecond short of the limit; the next step supplies the last one.
    advance(GetDoubleClickTime() - 1);
    pump();
    EXPECT_EQ(editor(), nullptr);
    advance(1);
    pump();
    // Without LVS_EDITLABELS the same clicks must leave no editor.
    EXPECT_EQ(editor() != nullptr, style == LVS_EDITLABELS);
    if (editor()) key(VK_ESCAPE);
    pump();
    advance(1000);
    // A double click never edits.
    click(p1.x, p1.y);
    click(p1.x, p1.y);
    pump();
    advance(1000);
    pump();
    EXPECT_EQ(editor(), nullptr);
    // Nor does a click with Ctrl held.
    keyDown(VK_CONTROL);
    click(p1.x, p1.y);
    keyUp(VK_CONTROL);
    advance(1000);
    pump();
    EXPECT_EQ(editor(), nullptr);
    // A posted request (how a click of the program's own asks) edits once handled.
    PostMessageA(list, LVM_EDITLABEL, 2, 0);
    EXPECT_EQ(editor(), nullptr);
    pump();
    // Expected in both passes: the message, unlike a click, does not depend on LVS_EDITLABELS.
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(IsChild(list, editor()));
    EXPECT_EQ(GetFocus(), editor());
    DestroyWindow(list);
  }
}

TEST_F(ListItemsTest, WildRowsToEditMakeNoEditor) {
  makeList(0, {"Row 0", "Row 1"});
  // Just past the rows, the largest int, and a negative index. -1 is left out because it means
  // cancel.
  for (WPARAM wild : {WPARAM{6}, WPARAM{0x7FFFFFFF}, static_cast<WPARAM>(-2)})
    EXPECT_EQ(SendMessageA(list, LVM_EDITLABEL, wild, 0), 0) << wild;
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(children(), 1);  // the header only
  // The row is checked before the parent is asked, so not even a BEGIN is logged.
  EXPECT_TRUE(seen.empty());
}

TEST_F(ListItemsTest, MfcListEditsLabels) {
  makeList(0, {"Row 0", "Row 1"});
  {
    CListCtrl ctl;
    ASSERT_TRUE(ctl.Attach(list));
    ctl.SetFocus();
    CEdit *ed = ctl.EditLabel(1);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->m_hWnd, editor());
    // The same wrapper object is expected for the same window, not merely an equal handle.
    EXPECT_EQ(ctl.GetEditControl(), ed);
    ed->SetWindowText("Edited");
    key(VK_RETURN);
    pump();
    EXPECT_EQ(ctl.GetEditControl(), nullptr);
    EXPECT_EQ(label(1), "Edited");
    // A CWnd still attached at the end of its scope would destroy the list's window with it.
    ctl.Detach();
  }
}

}  // namespace
