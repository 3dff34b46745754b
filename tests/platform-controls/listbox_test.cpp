// The list box and the check-list box by injected mouse and keys: the
// selection and its notices, double clicks, check boxes toggled by a press
// on the box or Space, owner-drawn rows as records, searches and item data.
#include <string>

#include "fixture.h"
#include "platform/win/display/metrics.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

// Drives a list box with injected clicks and keys and with direct messages, then checks the
// selection, check states, notices to the parent and drawn pixels. makeList fills the list and
// stores its row height, from which the helpers work out where to click; a test that changes the
// height must read it again. The notices come from the harness's shared log, so tests clear that
// before the step they examine. Input is pumped before its result is read. The owner-drawn test
// builds its own list and records the parent's draw requests instead.
constexpr int kId = 12;
// These repeat the control's own layout: the box covers x = 2 to 14 within a row, so a click at 8
// is on it and one at 60 is on the text.
constexpr int kBoxSize = 13;  // the check box, and its gap to the row's edge
constexpr int kBoxGap = 2;
constexpr int kTop = 20;  // the list's top edge on the screen (the parent stands at 0, 0)

class ListBoxTest : public ControlTest {
 protected:
  HWND makeList(DWORD style, int rows = 5, int height = 100) {
    list = child(WC_LISTBOX, "", style, 10, kTop, 150, height, kId);
    for (int i = 0; i < rows; ++i) {
      std::string s = "row " + std::to_string(i);
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
    // Read from the control, as the height is its own choice, and used by at() for the screen
    // points.
    rowHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    pump();
    // Drops what creating and filling the list logged, so that tests see just the notices they
    // cause.
    log().clear();
    return list;
  }
  // Screen point at x pixels into row i.
  POINT at(int i, int x = 60) const { return POINT{10 + x, kTop + i * rowHeight + rowHeight / 2}; }
  // Rows are counted from the list's top edge, so this hits row i only while the list is not
  // scrolled.
  void clickRow(int i, int x = 60) {
    POINT p = at(i, x);
    click(p.x, p.y);
    pump();
  }
  void press(UINT vk) {
    key(vk);
    pump();
  }
  std::vector<int> notices() const {
    std::vector<int> out;
    // Focus notices are left out: the first click also moves the focus, which would otherwise add
    // entries to the expected lists.
    for (auto [id, code] : commands())
      if (id == kId && code != LBN_SETFOCUS && code != LBN_KILLFOCUS) out.push_back(code);
    return out;
  }
  int cur() const { return static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)); }
  // Gives a BST_ value, or LB_ERR for a row that does not exist.
  int check(int i) const { return static_cast<int>(SendMessageA(list, LBX_GETCHECK, i, 0)); }
  HWND list = nullptr;
  int rowHeight = 0;
};

using V = std::vector<int>;

TEST_F(ListBoxTest, ClicksAndKeysSelectWithNotices) {
  makeList(LBS_NOTIFY, 30);
  clickRow(2);
  EXPECT_EQ(cur(), 2);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(notices(), V{LBN_SELCHANGE});
  log().clear();
  advance(1000);  // no double click
  clickRow(2);    // no change, no notice
  EXPECT_TRUE(notices().empty());
  // Press on one row, drag to another, release: one notice at the release.
  POINT a = at(0), b = at(3);
  advance(1000);
  down(a.x, a.y);
  move(b.x, b.y);
  pump();
  // The selection follows the mouse during the drag, although the parent is not told until the
  // release.
  EXPECT_EQ(cur(), 3);
  EXPECT_TRUE(notices().empty());
  up(b.x, b.y);
  pump();
  EXPECT_EQ(notices(), V{LBN_SELCHANGE});
  // Whole rows that fit in the list's height: rows of 13 pixels, for instance, would give 7.
  int page = 100 / rowHeight;
  // The cases build on each other, starting from row 3. Down at the last row and Up at the first
  // stay put. Page Down from row 0 goes to the last wholly visible row, page - 1.
  struct Case {
    UINT vk;
    int sel;
  } cases[] = {{VK_DOWN, 4}, {VK_UP, 3}, {VK_END, 29},        {VK_DOWN, 29},
               {VK_HOME, 0}, {VK_UP, 0}, {VK_NEXT, page - 1}, {VK_PRIOR, 0}};
  for (const Case &c : cases) {
    log().clear();
    int before = cur();
    press(c.vk);
    EXPECT_EQ(cur(), c.sel) << c.vk;
    // A key that leaves the selection where it was must send nothing.
    EXPECT_EQ(notices(), before == c.sel ? V{} : V{LBN_SELCHANGE}) << c.vk;
  }
  // The selection stays in view.
  press(VK_END);
  // With the last of 30 rows at the bottom, the top row is 30 - page; a page of 7 would give 23.
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 30 - page);
  // A typed letter selects the next row beginning with it.
  SendMessageA(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Alpha"));
  log().clear();
  // The match ignores case, and the search wraps: the selection is at the end, and "Alpha" is at
  // row 0.
  text("a");
  pump();
  EXPECT_EQ(cur(), 0);
  EXPECT_EQ(notices(), V{LBN_SELCHANGE});
}

// The style governs the notices and not the selection: the click picks row 1 and Down moves on to
// row 2, unannounced.
TEST_F(ListBoxTest, NoNoticesWithoutLbsNotify) {
  makeList(0);
  clickRow(1);
  press(VK_DOWN);
  EXPECT_EQ(cur(), 2);
  EXPECT_TRUE(notices().empty());
}

TEST_F(ListBoxTest, DoubleClickNotifies) {
  makeList(LBS_NOTIFY);
  POINT p = at(1);
  click(p.x, p.y);
  click(p.x, p.y);
  pump();
  // The second click lands on the row already selected, so it adds LBN_DBLCLK but no second
  // LBN_SELCHANGE.
  EXPECT_EQ(notices(), (V{LBN_SELCHANGE, LBN_DBLCLK}));
  log().clear();
  POINT below = at(7);  // past the last row
  click(below.x, below.y);
  click(below.x, below.y);
  pump();
  EXPECT_TRUE(notices().empty());
  // Clicks where there is no row leave the earlier selection alone.
  EXPECT_EQ(cur(), 1);
}

TEST_F(ListBoxTest, CheckBoxesToggleByAPressOnTheBoxOrSpace) {
  makeList(LBS_NOTIFY, 4);
  EXPECT_TRUE(SendMessageA(list, LBX_SETCHECKSTYLE, BS_AUTOCHECKBOX, 0));
  EXPECT_FALSE(SendMessageA(list, LBX_SETCHECKSTYLE, BS_PUSHBUTTON + 99, 0));
  // The check style can make rows taller to hold the box, so the height is read again; with the
  // old one, at() would miss the rows.
  rowHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_GE(rowHeight, 15);
  pump();
  log().clear();
  clickRow(1, 8);  // on the box
  EXPECT_EQ(check(1), BST_CHECKED);
  EXPECT_EQ(cur(), 1);
  // The box toggles at the press, while the selection notice waits for the release, hence this
  // order.
  EXPECT_EQ(notices(), (V{CLBN_CHKCHANGE, LBN_SELCHANGE}));
  // The tick is drawn in the box: one of its strokes passes 5 pixels right
  // and 7 down of the box's corner.
  int boxTop = kTop + rowHeight + (rowHeight - kBoxSize) / 2;
  int boxLeft = 10 + kBoxGap;
  uint32_t ink = ctltest::rgbOf(GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(ctltest::screenPixel(boxLeft + 5, boxTop + 7), ink);
  // The same spot in unchecked row 0 has no ink, which shows that the pixel belongs to the tick
  // and not to the box.
  EXPECT_NE(ctltest::screenPixel(boxLeft + 5, kTop + (rowHeight - kBoxSize) / 2 + 7), ink);
  log().clear();
  clickRow(1, 60);  // on the text: no toggle
  EXPECT_EQ(check(1), BST_CHECKED);
  EXPECT_TRUE(notices().empty());
  press(VK_SPACE);
  EXPECT_EQ(check(1), BST_UNCHECKED);
  EXPECT_EQ(notices(), V{CLBN_CHKCHANGE});
  press(VK_DOWN);
  press(VK_SPACE);
  EXPECT_EQ(check(2), BST_CHECKED);
  // Checks stay with their rows.
  SendMessageA(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("new"));
  // Inserting at the front moves the checked row from 2 to 3, and the new row starts unchecked.
  // Deleting it moves the check back to 2.
  EXPECT_EQ(check(0), BST_UNCHECKED);
  EXPECT_EQ(check(3), BST_CHECKED);
  SendMessageA(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(check(2), BST_CHECKED);
  EXPECT_EQ(check(9), LB_ERR);
  // Three states cycle; the plain style never toggles by itself.
  SendMessageA(list, LBX_SETCHECKSTYLE, BS_AUTO3STATE, 0);
  log().clear();
  // Row 2 starts out checked, so the cycle is entered there: checked, indeterminate, unchecked and
  // checked again.
  for (UINT want : {BST_INDETERMINATE, BST_UNCHECKED, BST_CHECKED}) {
    press(VK_SPACE);
    EXPECT_EQ(check(2), static_cast<int>(want));
  }
  SendMessageA(list, LBX_SETCHECKSTYLE, BS_CHECKBOX, 0);
  log().clear();
  press(VK_SPACE);
  clickRow(2, 8);
  EXPECT_EQ(check(2), BST_CHECKED);
  // The row is already selected, so the click on it has no selection change to report either.
  EXPECT_TRUE(notices().empty());
  EXPECT_EQ(SendMessageA(list, LBX_SETCHECK, 2, BST_INDETERMINATE), LB_OKAY);
  EXPECT_EQ(check(2), BST_CHECKED);  // two states only
  EXPECT_EQ(SendMessageA(list, LBX_SETCHECK, 7, BST_CHECKED), LB_ERR);
}

// Copies of the fields the test needs: the DRAWITEMSTRUCT belongs to the sender and cannot be
// relied on after the message returns.
struct DrawRecord {
  UINT id, action, state;
  ULONG_PTR data;
  RECT rc;
};

TEST_F(ListBoxTest, OwnerDrawnRowsAsRecords) {
  std::vector<DrawRecord> draws;
  int measured = 0;
  // Both handlers must be in place before the list is created, because it asks for the row height
  // during its creation.
  handle(parent, WM_MEASUREITEM, [&](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
    auto *mi = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
    EXPECT_EQ(mi->CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(mi->CtlID, static_cast<UINT>(kId));
    ++measured;
    // With LBS_OWNERDRAWFIXED one answer serves all rows, so the question comes once.
    mi->itemHeight = 16;
    handled = true;
    return TRUE;
  });
  handle(parent, WM_DRAWITEM, [&](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
    auto *di = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
    EXPECT_EQ(di->CtlType, static_cast<UINT>(ODT_LISTBOX));
    draws.push_back({di->itemID, di->itemAction, di->itemState, di->itemData, di->rcItem});
    handled = true;
    return TRUE;
  });
  list = child(WC_LISTBOX, "", LBS_NOTIFY | LBS_OWNERDRAWFIXED, 10, kTop, 150, 40, kId);
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 16);
  // Without LBS_HASSTRINGS the added value is the row's data.
  for (LPARAM v : {0x1000, 0x2000, 0x3000, 0x4000}) SendMessageA(list, LB_ADDSTRING, 0, v);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 2, 0), 0x3000);
  // For such a row LB_GETTEXT copies the stored value itself into the buffer and returns its size
  // in place of a text length.
  LPARAM got = 0;
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(&got)),
            static_cast<LRESULT>(sizeof(LPARAM)));
  EXPECT_EQ(got, 0x2000);
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  // Forgets earlier draws, so that the records hold just the painting done by the next pump.
  draws.clear();
  pump();
  // Two rows and a half fit in 40 pixels; each visible row draws once.
  ASSERT_EQ(draws.size(), 3u);
  // Rows start at 0, 16 and 32, and a fourth at 48 would be out of view. The third is cut off at
  // 40, yet its rectangle keeps the full 16 pixels. Row 1 is selected without ODS_FOCUS, as the
  // list does not have the focus yet.
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(draws[i].id, i);
    EXPECT_EQ(draws[i].action, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(draws[i].data, static_cast<ULONG_PTR>(0x1000 * (i + 1)));
    EXPECT_EQ(draws[i].rc.top, static_cast<LONG>(16 * i));
    EXPECT_EQ(draws[i].rc.bottom - draws[i].rc.top, 16);
    EXPECT_EQ(draws[i].state, i == 1 ? static_cast<UINT>(ODS_SELECTED) : 0u);
  }
  SetFocus(list);
  pump();
  key(VK_DOWN);
  draws.clear();
  pump();
  bool sawFocus = false;
  // Down moves the selection from row 1 to row 2. Other rows may be repainted too, so just the
  // record of row 2 is checked.
  for (const DrawRecord &d : draws)
    if (d.id == 2) {
      EXPECT_EQ(d.state, static_cast<UINT>(ODS_SELECTED | ODS_FOCUS));
      sawFocus = true;
    }
  EXPECT_TRUE(sawFocus);
  // Scrolled down, the first row drawn is the top one.
  key(VK_END);
  draws.clear();
  pump();
  ASSERT_FALSE(draws.empty());
  // Row ids stay list indexes after scrolling, while the rectangles are measured from the top of
  // the visible area.
  EXPECT_EQ(draws.front().id, static_cast<UINT>(SendMessageA(list, LB_GETTOPINDEX, 0, 0)));
  EXPECT_EQ(draws.front().rc.top, 0);
}

TEST_F(ListBoxTest, MessagesOnRowsAndWildIndexes) {
  // LBS_SORT places rows as they are added, ignoring case: Alpha, bravo, charlie, delta. The
  // indexes below refer to that order.
  makeList(LBS_SORT, 0);
  for (const char *s : {"delta", "Alpha", "charlie", "bravo"})
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  char buf[16];
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "Alpha");
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>("CHARLIE")),
            2);
  // The search starts after row 2, tries row 3, then wraps round to find "bravo" at row 1.
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, 2, reinterpret_cast<LPARAM>("b")), 1);
  EXPECT_EQ(
      SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("del")),
      3);
  EXPECT_EQ(cur(), 3);
  EXPECT_EQ(SendMessageA(list, LB_GETSEL, 3, 0), 1);
  EXPECT_EQ(SendMessageA(list, LB_GETSEL, 2, 0), 0);
  EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, 1, 42), LB_OKAY);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 42);
  EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 2, 0), 7);
  RECT r{};
  EXPECT_EQ(SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)), LB_OKAY);
  EXPECT_EQ(r.top, 2 * rowHeight);
  EXPECT_EQ(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 2 * rowHeight + 1)), 2);
  // The high word is 1 when the point is not on a row; here y = 90 lies below the four rows.
  EXPECT_EQ(HIWORD(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 90))), 1);
  // A bad index is answered with LB_ERR and also clears the selection, which was on row 3.
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 9, 0), LB_ERR);
  EXPECT_EQ(cur(), LB_ERR);
  // 4 is one past the last row, and the 40-bit value would turn into the valid row 0 if cut to 32
  // bits.
  for (WPARAM bad : {static_cast<WPARAM>(-1), WPARAM{4}, WPARAM{1} << 40}) {
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, bad, reinterpret_cast<LPARAM>(buf)), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, bad, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, bad, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, bad, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, bad, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMRECT, bad, reinterpret_cast<LPARAM>(&r)), LB_ERR);
  }
  // The row is valid here; it is the null buffer that is refused.
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 0, 0), LB_ERR);
  // A successful delete returns the number of rows left.
  EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(
      SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a")),
      LB_ERR);
}

}  // namespace
