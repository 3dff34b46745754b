// The list view's labels and items by injected input: label editing
// (Enter keeps, Escape drops, the focus leaving keeps, the parent's answers),
// searching, sorted insertion, texts the parent tells and owner-data lists.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "fixture.h"
#include "platform/mfc/afxcmn.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

using Lines = std::vector<std::string>;

// A parent's answer to LVN_GETDISPINFO written into the list's buffer.
void put(LVITEMA &it, const std::string &s) {
  snprintf(it.pszText, static_cast<size_t>(it.cchTextMax), "%s", s.c_str());
}

class ListItemsTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    handle(parent, WM_NOTIFY, [this](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
      handled = true;
      auto *nm = reinterpret_cast<NMHDR *>(lp);
      if (nm->hwndFrom != list) return 0;
      auto *di = reinterpret_cast<NMLVDISPINFOA *>(lp);
      auto *lvn = reinterpret_cast<NMLISTVIEW *>(lp);
      switch (nm->code) {
        case LVN_BEGINLABELEDIT:
          seen.push_back("BEGIN " + std::to_string(di->item.iItem) + " " + di->item.pszText +
                         " data" + std::to_string(di->item.lParam));
          if (onBegin) onBegin();
          return refuseBegin;
        case LVN_ENDLABELEDIT:
          seen.push_back("END " + std::to_string(di->item.iItem) + " " +
                         (di->item.pszText ? di->item.pszText : "(null)"));
          if (onEnd) onEnd();
          return acceptEnd;
        case LVN_GETDISPINFO:
          asked.push_back(std::to_string(di->item.iItem) + "." + std::to_string(di->item.iSubItem));
          if (tell) tell(di->item);
          return 0;
        case LVN_ODFINDITEM: {
          auto *f = reinterpret_cast<NMLVFINDITEMA *>(lp);
          seen.push_back("ODFIND from" + std::to_string(f->iStart) + " " + f->lvfi.psz);
          return 7;
        }
        case LVN_DELETEITEM:
          seen.push_back("DELETE " + std::to_string(lvn->iItem));
          return 0;
        case LVN_DELETEALLITEMS:
          seen.push_back("DELETEALL");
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
    for (size_t i = 0; i < labels.size(); ++i) insert(static_cast<int>(i), labels[i], 100 + i);
    pump();
    seen.clear();
    asked.clear();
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
    RECT r{LVIR_LABEL, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + 10, (r.top + r.bottom) / 2};
  }
  int children() {
    int n = 0;
    for (HWND c = GetWindow(list, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
    return n;
  }

  HWND list = nullptr;
  Lines seen;
  Lines asked;
  LRESULT refuseBegin = FALSE;
  LRESULT acceptEnd = TRUE;
  std::function<void()> onBegin, onEnd;
  std::function<void(LVITEMA &)> tell;
};

TEST_F(ListItemsTest, EditingEndsByKeysAndFocusAndKeepsTheTextOnlyWhenTheParentAgrees) {
  enum class End { Enter, Escape, FocusAway, ClickOtherRow, CancelMessage };
  struct Case {
    const char *name;
    End end;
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
        SendMessageA(list, LVM_EDITLABEL, static_cast<WPARAM>(-1), 0);
        break;
    }
    pump();
    EXPECT_EQ(seen, (Lines{std::string("END 1 ") + c.told}));
    EXPECT_EQ(label(1), c.after);
    EXPECT_FALSE(IsWindow(ed));
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(children(), 1);  // the header alone
    HWND focusAfter = c.end == End::FocusAway ? parent : list;
    EXPECT_EQ(GetFocus(), focusAfter);
    if (c.end == End::ClickOtherRow) {
      EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    }
    DestroyWindow(list);
    advance(1000);
  }
}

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
  onBegin = [this] { SendMessageA(editor(), EM_LIMITTEXT, 3, 0); };
  seen.clear();
  ASSERT_NE(editLabel(0), nullptr);
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 0);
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
  EXPECT_EQ(seen, (Lines{"END 1 (null)", "DELETE 1"}));
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(labels(), (Lines{"New", "Row 1", "Two"}));
  // Sorting ends it too.
  ASSERT_NE(editLabel(0), nullptr);
  seen.clear();
  PFNLVCOMPARE none = [](LPARAM, LPARAM, LPARAM) -> INT { return 0; };
  SendMessageA(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(none));
  EXPECT_EQ(seen, (Lines{"END 0 (null)"}));
  // Destroyed while editing: the focus leaves the editor first, which
  // offers the text as any loss of focus does, before the rows go.
  ASSERT_NE(editLabel(2), nullptr);
  seen.clear();
  DestroyWindow(list);
  EXPECT_EQ(seen, (Lines{"END 2 Two", "DELETEALL", "DELETE 0", "DELETE 0", "DELETE 0"}));
  // A parent that destroys the list while told of the end.
  makeList(0, {"Row 0"});
  SetFocus(list);
  ASSERT_NE(editLabel(0), nullptr);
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
    advance(GetDoubleClickTime() - 1);
    pump();
    EXPECT_EQ(editor(), nullptr);
    advance(1);
    pump();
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
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(IsChild(list, editor()));
    EXPECT_EQ(GetFocus(), editor());
    DestroyWindow(list);
  }
}

TEST_F(ListItemsTest, FindItemByTextPrefixAndDataFromAStartRow) {
  makeList(0, {"Alpha", "beta", "Alphabet", "Gamma", "alpha", ""});
  struct Case {
    UINT flags;
    const char *psz;
    LPARAM data;
    int start;
    int found;
  };
  const Case cases[] = {
      {LVFI_STRING, "alpha", 0, -1, 0},  // without regard to case
      {LVFI_STRING, "alpha", 0, 0, 4},   // the start row itself is skipped
      {LVFI_STRING, "alp", 0, -1, -1},
      {LVFI_STRING, "Alphabets", 0, -1, -1},
      {LVFI_PARTIAL, "AL", 0, -1, 0},
      {LVFI_PARTIAL | LVFI_STRING, "alph", 0, 2, 4},
      {LVFI_PARTIAL, "", 0, 1, 2},  // an empty prefix matches the next row
      {LVFI_STRING, "", 0, -1, 5},
      {LVFI_PARAM, nullptr, 103, -1, 3},
      {LVFI_PARAM | LVFI_STRING, "beta", 103, -1, 3},  // the data rules
      {LVFI_PARAM, nullptr, 103, 3, -1},
      {LVFI_PARAM | LVFI_WRAP, nullptr, 103, 3, 3},  // around to the start row
      {LVFI_STRING | LVFI_WRAP, "alpha", 0, 4, 0},
      {LVFI_STRING, "beta", 0, 100, -1},
      {LVFI_STRING, "beta", 0, 0x7FFFFFFF, -1},
      {LVFI_STRING | LVFI_WRAP, "beta", 0, 0x7FFFFFFF, 1},
      {LVFI_STRING, "beta", 0, -7, 1},
      {LVFI_STRING, nullptr, 0, -1, -1},
      {0, "beta", 0, -1, -1},
  };
  for (const Case &c : cases) {
    LVFINDINFOA f{};
    f.flags = c.flags;
    f.psz = c.psz;
    f.lParam = c.data;
    EXPECT_EQ(SendMessageA(list, LVM_FINDITEM, static_cast<WPARAM>(c.start),
                           reinterpret_cast<LPARAM>(&f)),
              c.found)
        << c.flags << " " << (c.psz ? c.psz : "null") << " from " << c.start;
  }
  EXPECT_EQ(SendMessageA(list, LVM_FINDITEM, static_cast<WPARAM>(-1), 0), -1);
  // Wild rows to edit: no editor.
  for (WPARAM wild : {WPARAM{6}, WPARAM{0x7FFFFFFF}, static_cast<WPARAM>(-2)})
    EXPECT_EQ(SendMessageA(list, LVM_EDITLABEL, wild, 0), 0) << wild;
  EXPECT_EQ(editor(), nullptr);
}

TEST_F(ListItemsTest, SortedListsPlaceNewRowsByTheirLabels) {
  struct Case {
    DWORD style;
    Lines order;
  };
  const Case cases[] = {
      {LVS_SORTASCENDING, {"A", "a", "b", "c"}},  // equals keep their arrival order
      {LVS_SORTDESCENDING, {"c", "b", "A", "a"}},
      {0, {"a", "c", "A", "b"}},
  };
  for (const Case &c : cases) {
    makeList(c.style, {});
    // Asked for the front every time.
    for (const char *s : {"b", "A", "c", "a"}) insert(0, s, 0);
    EXPECT_EQ(labels(), c.order) << c.style;
    DestroyWindow(list);
  }
  // A label the parent tells does not sort: it goes where asked.
  makeList(LVS_SORTASCENDING, {"b", "d"});
  tell = [](LVITEMA &it) { put(it, "z"); };
  LVITEMA it{};
  it.mask = LVIF_TEXT;
  it.iItem = 1;
  it.pszText = LPSTR_TEXTCALLBACK;
  EXPECT_EQ(SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)), 1);
  // The told label takes part in later comparisons.
  EXPECT_EQ(insert(0, "c", 0), 1);
  EXPECT_EQ(labels(), (Lines{"b", "c", "z", "d"}));
}

TEST_F(ListItemsTest, CallbackTextsAreAskedOfTheParentWhenNeeded) {
  makeList(0, {"Row 0", "Row 1"});
  std::string own = "Told by pointer";
  tell = [&](LVITEMA &it) {
    if (it.iItem == 0)
      put(it, "Told " + std::to_string(it.iSubItem));
    else if (it.iSubItem == 1)
      it.pszText = own.data();  // the parent's own text
    else
      std::fill_n(it.pszText, it.cchTextMax, 'x');  // a full buffer, unterminated
  };
  LVITEMA it{};
  it.mask = LVIF_TEXT;
  it.pszText = LPSTR_TEXTCALLBACK;
  for (int row : {0, 1})
    for (int sub : {0, 1}) {
      it.iItem = row;
      it.iSubItem = sub;
      ASSERT_TRUE(SendMessageA(list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it)));
    }
  EXPECT_TRUE(asked.empty());  // not asked until needed
  EXPECT_EQ(label(0, 0), "Told 0");
  EXPECT_EQ(label(0, 1), "Told 1");
  EXPECT_EQ(label(1, 1), own);
  EXPECT_EQ(label(1, 0), std::string(260, 'x'));
  EXPECT_EQ(asked, (Lines{"0.0", "0.1", "1.1", "1.0"}));
  // Painting asks for every cell shown.
  asked.clear();
  InvalidateRect(list, nullptr, TRUE);
  pump();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (Lines{"0.0", "0.1", "1.0", "1.1"}));
  // A stored text again: no more questions for it.
  it.iItem = 0;
  it.iSubItem = 0;
  it.pszText = const_cast<LPSTR>("Stored");
  SendMessageA(list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
  asked.clear();
  EXPECT_EQ(label(0, 0), "Stored");
  EXPECT_TRUE(asked.empty());
  // The search compares told labels too.
  LVFINDINFOA f{};
  f.flags = LVFI_PARTIAL;
  f.psz = "XX";
  EXPECT_EQ(SendMessageA(list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&f)),
            1);
  // A parent that empties the list while asked: nothing is read from rows gone.
  tell = [this](LVITEMA &) { SendMessageA(list, LVM_DELETEALLITEMS, 0, 0); };
  char buf[16] = "unchanged";
  LVITEMA got{};
  got.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
  got.iItem = 1;
  got.pszText = buf;
  got.cchTextMax = sizeof buf;
  EXPECT_TRUE(SendMessageA(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.lParam, 101);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
  for (int row : {0, 1}) {
    it.iItem = row;
    it.iSubItem = 0;
    it.pszText = LPSTR_TEXTCALLBACK;
    SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
  }
  InvalidateRect(list, nullptr, TRUE);
  pump();
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListItemsTest, OwnerDataListsHoldACountAndTheSelectionAndAskForTheRest) {
  makeList(LVS_OWNERDATA, {});
  EXPECT_EQ(insert(0, "refused", 0), -1);
  tell = [](LVITEMA &it) {
    std::string s = "Item " + std::to_string(it.iItem) + "." + std::to_string(it.iSubItem);
    if (it.mask & LVIF_TEXT) put(it, s);
    if (it.mask & LVIF_IMAGE) it.iImage = it.iItem % 3;
    if (it.mask & LVIF_PARAM) it.lParam = 1000 + it.iItem;
  };
  ASSERT_TRUE(SendMessageA(list, LVM_SETITEMCOUNT, 100000, 0));
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 100000);
  // Painting asks only for the rows shown.
  asked.clear();
  pump();
  int page = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_FALSE(asked.empty());
  for (const std::string &a : asked) EXPECT_LE(std::stoi(a), page) << a;
  // Items: one question for text, image and data together.
  asked.clear();
  char buf[64];
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  it.iItem = 50000;
  it.iSubItem = 1;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  ASSERT_TRUE(SendMessageA(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_STREQ(buf, "Item 50000.1");
  EXPECT_EQ(it.iImage, 2);
  EXPECT_EQ(it.lParam, 51000);
  EXPECT_EQ(asked, (Lines{"50000.1"}));
  // Only states may be set; the list keeps focus and selection by keys.
  it.mask = LVIF_TEXT;
  it.pszText = const_cast<LPSTR>("mine");
  EXPECT_FALSE(SendMessageA(list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it)));
  SetFocus(list);
  key(VK_END);
  keyDown(VK_SHIFT);
  key(VK_UP);
  keyUp(VK_SHIFT);
  pump();
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 99998);
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  EXPECT_GT(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 99000);
  // Label editing shows the told text; the parent keeps what it is told.
  seen.clear();
  ASSERT_NE(editLabel(99998), nullptr);
  key(VK_RETURN);
  pump();
  EXPECT_EQ(seen, (Lines{"BEGIN 99998 Item 99998.0 data0", "END 99998 Item 99998.0"}));
  // The search is the parent's; sorting is refused.
  seen.clear();
  LVFINDINFOA f{};
  f.flags = LVFI_STRING;
  f.psz = "Item 7.0";
  EXPECT_EQ(SendMessageA(list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&f)),
            7);
  EXPECT_EQ(seen, (Lines{"ODFIND from0 Item 7.0"}));
  PFNLVCOMPARE none = [](LPARAM, LPARAM, LPARAM) -> INT { return 0; };
  EXPECT_FALSE(SendMessageA(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(none)));
  // A smaller count drops what lay beyond; a huge one is capped; all at once.
  SendMessageA(list, LVM_SETITEMCOUNT, 10, 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 10);
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), -1);
  SendMessageA(list, LVM_SETITEMCOUNT, 0x7FFFFFFF, 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 1 << 20);
  SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(-5), 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
  SendMessageA(list, LVM_SETITEMCOUNT, 3, 0);
  seen.clear();
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(seen, (Lines{"DELETEALL"}));
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListItemsTest, MfcListEditsLabelsAndFinds) {
  makeList(0, {"Row 0", "Row 1"});
  {
    CListCtrl ctl;
    ASSERT_TRUE(ctl.Attach(list));
    ctl.SetFocus();
    CEdit *ed = ctl.EditLabel(1);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->m_hWnd, editor());
    EXPECT_EQ(ctl.GetEditControl(), ed);
    ed->SetWindowText("Edited");
    key(VK_RETURN);
    pump();
    EXPECT_EQ(ctl.GetEditControl(), nullptr);
    EXPECT_EQ(label(1), "Edited");
    LVFINDINFOA f{};
    f.flags = LVFI_STRING;
    f.psz = "edited";
    EXPECT_EQ(ctl.FindItem(&f), 1);
    ctl.Detach();
  }
}

}  // namespace
