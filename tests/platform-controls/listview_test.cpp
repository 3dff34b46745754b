// The report list view by injected input: focus and selection by clicks
// and keys, the selection mark, scrolling, the order of press-and-release
// and press-and-drag notices, owner-drawn rows (measure and draw records,
// a golden picture), deletion notices, geometry, hit tests, auto-size and
// sorting.
#include <algorithm>

#include "fixture.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

// Exercises a report list view through clicks, keys and messages, and compares notices, selection,
// scrolling, geometry and drawing with what is expected. The parent's WM_NOTIFY handler turns
// notices into text lines in seen, so a test can check their order as well as their content; a
// second handler answers WM_MEASUREITEM and counts the requests. makeList must come first: it
// creates the columns and rows, pumps, and empties seen. Tests then act, pump where messages are
// pending, and read the log or query the list.
constexpr int kRows = 30;
// The height given to the list for owner-drawn rows; row i is then expected i * 18 pixels below
// row 0.
constexpr int kOwnerRowHeight = 18;

// Fixture shared by the tests below. Handlers capture it by reference to this, so list, seen and
// the answers can change while the handlers stay in place.
class ListViewTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    handle(parent, WM_NOTIFY, [this](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
      auto *nm = reinterpret_cast<NMHDR *>(lp);
      handled = true;
      if (nm->hwndFrom != list) return 0;
      auto *lvn = reinterpret_cast<NMLISTVIEW *>(lp);
      std::string line = codeName(nm->code);
      // These notices carry an NMITEMACTIVATE. "CLICK 4.2 flags4" means row 4, sub-item 2, with
      // Shift held.
      if (nm->code == NM_CLICK || nm->code == NM_DBLCLK || nm->code == NM_RCLICK) {
        auto *ia = reinterpret_cast<NMITEMACTIVATE *>(lp);
        line += " " + std::to_string(ia->iItem) + "." + std::to_string(ia->iSubItem) + " flags" +
                std::to_string(ia->uKeyFlags);
        lastActivate = *ia;
      } else if (nm->code == LVN_ITEMCHANGED) {
        // States are bit sums: focused is 1 and selected is 2. "2 0>2" is row 2 becoming selected,
        // "2 2>3" is it gaining the focus as well.
        line += " " + std::to_string(lvn->iItem) + " " + std::to_string(lvn->uOldState) + ">" +
                std::to_string(lvn->uNewState);
      } else if (nm->code == LVN_DELETEITEM || nm->code == LVN_BEGINDRAG ||
                 nm->code == LVN_BEGINRDRAG) {
        // The data identifies the row even when indices have shifted: "DELETE 0 data102" is the
        // row that was inserted as row 2.
        line += " " + std::to_string(lvn->iItem) + " data" + std::to_string(lvn->lParam);
      } else if (nm->code == LVN_ITEMCHANGING || nm->code == LVN_KEYDOWN ||
                 nm->code == NM_SETFOCUS || nm->code == NM_KILLFOCUS ||
                 nm->code == LVN_INSERTITEM) {
        // For LVN_ITEMCHANGING, 0 also lets the change go ahead; TRUE would block it.
        return 0;  // not recorded
      }
      seen.push_back(line);
      // TRUE to LVN_DELETEALLITEMS stops the notices for the single rows; the other codes get
      // FALSE.
      return nm->code == LVN_DELETEALLITEMS ? quietDeleteAll : FALSE;
    });
    handle(parent, WM_MEASUREITEM, [this](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
      auto *mi = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
      ++measures;
      mi->itemHeight = kOwnerRowHeight;
      handled = true;
      return TRUE;
    });
  }
  static std::string codeName(UINT code) {
    switch (code) {
      case NM_CLICK:
        return "CLICK";
      case NM_DBLCLK:
        return "DBLCLK";
      case NM_RCLICK:
        return "RCLICK";
      case LVN_ITEMCHANGED:
        return "CHANGED";
      case LVN_DELETEITEM:
        return "DELETE";
      case LVN_DELETEALLITEMS:
        return "DELETEALL";
      case LVN_BEGINDRAG:
        return "BEGINDRAG";
      case LVN_BEGINRDRAG:
        return "BEGINRDRAG";
      case LVN_COLUMNCLICK:
        return "COLUMNCLICK";
    }
    // Notice codes are negative numbers held in a UINT, so the cast logs them in their signed
    // form.
    return "code" + std::to_string(static_cast<int>(code));
  }
  HWND makeList(DWORD style, int rows = kRows, int height = 200) {
    list = child(WC_LISTVIEW, "", LVS_REPORT | style, 0, 0, 240, height, 3);
    const char *names[] = {"Patient", "Date", "Images"};
    // The sum is 220 in a list 240 wide, so x from 220 on lies beyond the last column. The tests
    // count on the edges 100, 170 and 220.
    const int widths[] = {100, 70, 50};
    for (int c = 0; c < 3; ++c) {
      LVCOLUMNA col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      col.pszText = const_cast<LPSTR>(names[c]);
      col.cx = widths[c];
      col.fmt = c == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
      SendMessageA(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    for (int i = 0; i < rows; ++i) {
      std::string name = "Row " + std::to_string(i);
      LVITEMA it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = i;
      it.pszText = name.data();
      it.lParam = 100 + i;
      // The returned index must equal i, or row numbers and the data 100 + i would no longer
      // match.
      EXPECT_EQ(SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)), i);
      // Column 2 holds three times the row number; column 1 is left empty, which the auto-size
      // test relies on.
      std::string sub = std::to_string(i * 3);
      it.iSubItem = 2;
      it.pszText = sub.data();
      SendMessageA(list, LVM_SETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    }
    pump();
    seen.clear();
    return list;
  }
  RECT itemRect(int i, int part = LVIR_BOUNDS) {
    // On input, left names the part wanted; the call replaces it with the real edge.
    RECT r{part, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  int next(UINT flags) {
    // Starting from -1 searches from the first row, and the result is -1 when no row has the flag.
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), flags));
  }
  int top() { return static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0)); }
  void press(UINT vk) {
    key(vk);
    pump();
  }
  HWND list = nullptr;
  std::vector<std::string> seen;
  // Kept whole because the log line leaves out the click point.
  NMITEMACTIVATE lastActivate{};
  LRESULT quietDeleteAll = FALSE;
  int measures = 0;
};

using Lines = std::vector<std::string>;

// The steps share one list, so each clears seen and lets a second pass first, to keep its clicks
// from pairing with earlier ones.
TEST_F(ListViewTest, PressAndReleaseClicksPressAndDragDrags) {
  makeList(LVS_SINGLESEL);
  RECT r2 = itemRect(2);
  int y = (r2.top + r2.bottom) / 2;
  // The release is handled inside the press: the click comes before the
  // press's handling returns, and the list never sees WM_LBUTTONUP.
  click(20, y);
  pump();
  // Selection and focus arrive as two separate changes, and both precede the click.
  EXPECT_EQ(seen, (Lines{"CHANGED 2 0>2", "CHANGED 2 2>3", "CLICK 2.0 flags0"}));
  EXPECT_EQ(lastActivate.ptAction.x, 20);
  EXPECT_EQ(lastActivate.ptAction.y, y);
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), 2);
  // The capture taken to follow the press must be given back by the time the click is done.
  EXPECT_EQ(GetCapture(), nullptr);
  // On a sub-item, with Shift held: the sub-item and the key flag come along.
  seen.clear();
  advance(1000);
  RECT r4 = itemRect(4);
  keyDown(VK_SHIFT);
  // x = 200 lies in the third column, which spans 170 to 220, hence sub-item 2.
  click(200, (r4.top + r4.bottom) / 2);
  keyUp(VK_SHIFT);
  pump();
  ASSERT_FALSE(seen.empty());
  // Not full-row: the sub-item selects nothing, yet the click names it.
  EXPECT_EQ(seen, (Lines{"CLICK 4.2 flags4"}));
  EXPECT_EQ(next(LVNI_SELECTED), 2);
  // The first argument is the mask of bits to change, the second their new values.
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  seen.clear();
  advance(1000);
  click(200, (r4.top + r4.bottom) / 2);
  pump();
  EXPECT_EQ(seen.back(), "CLICK 4.2 flags0");
  EXPECT_EQ(next(LVNI_SELECTED), 4);
  // Pressed and moved past the drag distance: a drag, no click.
  seen.clear();
  advance(1000);
  down(20, y);
  // 20 pixels is well past the drag distance, so the press turns into a drag before the release.
  move(20, y + 20);
  up(20, y + 20);
  pump();
  EXPECT_EQ(seen.back(), "BEGINDRAG 2 data102");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "CLICK 2.0 flags0"), 0);
  // Right button: selects, then NM_RCLICK on release and, as the parent
  // answered 0, the context menu at the release point (screen).
  std::vector<POINT> menus;
  handle(parent, WM_CONTEXTMENU, [&](HWND, UINT, WPARAM w, LPARAM lp, bool &handled) -> LRESULT {
    handled = true;
    // The message names the clicked window in wParam. The point is in signed screen coordinates,
    // so it is unpacked with the GET_X and GET_Y macros.
    if (reinterpret_cast<HWND>(w) == list)
      menus.push_back(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    return 0;
  });
  seen.clear();
  advance(1000);
  click(20, (r4.top + r4.bottom) / 2, display::MouseButton::Right);
  pump();
  EXPECT_EQ(seen.back(), "RCLICK 4.0 flags0");
  POINT at{20, (r4.top + r4.bottom) / 2};
  ClientToScreen(list, &at);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].x, at.x);
  EXPECT_EQ(menus[0].y, at.y);
  // A left click asks for none.
  advance(1000);
  click(20, (r4.top + r4.bottom) / 2);
  pump();
  EXPECT_EQ(menus.size(), 1u);
  // The handler refers to the local menus, so it has to go before that vector does.
  handle(parent, WM_CONTEXTMENU, nullptr);
  // A double click.
  seen.clear();
  advance(1000);
  click(20, y);
  // No time is advanced between the two clicks, so the second one counts as a double click.
  click(20, y);
  pump();
  EXPECT_EQ(seen.back(), "DBLCLK 2.0 flags0");
  // Empty space below the rows: the selection goes.
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
}

TEST_F(ListViewTest, KeysMoveFocusAndSelectionAndScroll) {
  makeList(0);
  int page = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
  // The table needs a page of more than three rows, so the short moves do not scroll, and fewer
  // rows than the list holds, so the long ones do.
  ASSERT_GT(page, 3);
  ASSERT_LT(page, kRows);
  SetFocus(list);
  struct Step {
    UINT vk;
    bool ctrl, shift;
    int focus, top;
    int selected;  // selected count
  };
  // Focus and top are worked out from the page size. With a page of 10, the first Page Down goes
  // to row 9 with top 0; the second goes to row 18 with top 9, so one old row stays in view. End
  // gives row 29 with top 20, and Page Up then stops at row 20.
  const Step steps[] = {
      {VK_DOWN, false, false, 0, 0, 1},  // nothing focused: the first row
      {VK_DOWN, false, false, 1, 0, 1},
      {VK_NEXT, false, false, page - 1, 0, 1},  // to the page's bottom first
      {VK_NEXT, false, false, 2 * page - 2, page - 1, 1},
      {VK_END, false, false, kRows - 1, kRows - page, 1},
      {VK_PRIOR, false, false, kRows - page, kRows - page, 1},  // the page's top first
      {VK_HOME, false, false, 0, 0, 1},
      {VK_DOWN, true, false, 1, 0, 1},  // Ctrl: focus moves alone
      {VK_DOWN, false, true, 2, 0, 3},  // Shift: from the mark to here
      {VK_UP, false, false, 1, 0, 1},
  };
  for (const Step &s : steps) {
    // Modifiers are held around this single key and released before the check, so they cannot leak
    // into the next step.
    if (s.ctrl) keyDown(VK_CONTROL);
    if (s.shift) keyDown(VK_SHIFT);
    key(s.vk);
    if (s.shift) keyUp(VK_SHIFT);
    if (s.ctrl) keyUp(VK_CONTROL);
    pump();
    EXPECT_EQ(next(LVNI_FOCUSED), s.focus) << s.vk;
    EXPECT_EQ(top(), s.top) << s.vk;
    // In the Shift step the mark is still row 0, because Ctrl moved the focus alone; rows 0 to 2
    // make three.
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), s.selected) << s.vk;
  }
  // The last plain Up selected row 1 and so moved the mark there.
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), 1);
  // EnsureVisible scrolls just enough; LVM_SCROLL by pixels.
  SendMessageA(list, LVM_ENSUREVISIBLE, 20, FALSE);
  // Coming from above, row 20 ends up as the last row of the page; going back up, row 3 becomes
  // the first.
  EXPECT_EQ(top(), 20 - page + 1);
  SendMessageA(list, LVM_ENSUREVISIBLE, 3, FALSE);
  EXPECT_EQ(top(), 3);
  RECT r = itemRect(3);
  // LVM_SCROLL takes pixels, so two row heights move the top from 3 to 5.
  SendMessageA(list, LVM_SCROLL, 0, 2 * (r.bottom - r.top));
  EXPECT_EQ(top(), 5);
  // Far more than the distance left: the scroll stops at the first row.
  SendMessageA(list, LVM_SCROLL, 0, -1000);
  EXPECT_EQ(top(), 0);
}

// A single-selection list keeps one selected and one focused row through
// selections, insertions with a state and deletions.
TEST_F(ListViewTest, SingleSelectionStaysSingleThroughInsertsAndDeletes) {
  makeList(LVS_SINGLESEL, 6);
  enum Op { kSelect, kInsertSelected, kDelete };
  struct Step {
    Op op;
    int row;
    int selected, focused;  // the rows after, -1: none
  };
  // Deleting the selected row passes neither selection nor focus to a neighbour. Inserting a
  // selected row takes both from the old holder: with row 3 selected, an insertion at 0 leaves
  // just row 0. The last insertion, at 5 with five rows left, appends.
  const Step steps[] = {
      {kSelect, 2, 2, 2}, {kDelete, 2, -1, -1},       {kSelect, 0, 0, 0},
      {kSelect, 3, 3, 3}, {kInsertSelected, 0, 0, 0}, {kDelete, 0, -1, -1},
      {kSelect, 1, 1, 1}, {kInsertSelected, 5, 5, 5},
  };
  for (const Step &s : steps) {
    LVITEMA it{};
    it.state = it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    it.iItem = s.row;
    if (s.op == kSelect) {
      SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(s.row),
                   reinterpret_cast<LPARAM>(&it));
    } else if (s.op == kInsertSelected) {
      it.mask = LVIF_TEXT | LVIF_STATE;
      it.pszText = const_cast<LPSTR>("new");
      SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
    } else {
      SendMessageA(list, LVM_DELETEITEM, static_cast<WPARAM>(s.row), 0);
    }
    // The count is needed too, since the search below stops at the first selected row and would
    // miss a second one.
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), s.selected < 0 ? 0 : 1) << s.row;
    EXPECT_EQ(next(LVNI_SELECTED), s.selected) << s.row;
    EXPECT_EQ(next(LVNI_FOCUSED), s.focused) << s.row;
  }
}

TEST_F(ListViewTest, DeletionNoticesForEveryRowAndAtDestruction) {
  makeList(0, 3);
  SendMessageA(list, LVM_DELETEITEM, 1, 0);
  EXPECT_EQ(seen, (Lines{"DELETE 1 data101"}));
  seen.clear();
  DestroyWindow(list);
  // Data 101 went earlier. The remaining rows are removed from the front, so both are reported as
  // row 0.
  EXPECT_EQ(seen, (Lines{"DELETEALL", "DELETE 0 data100", "DELETE 0 data102"}));
  // A parent answering TRUE to LVN_DELETEALLITEMS hears no more.
  makeList(0, 3);
  quietDeleteAll = TRUE;
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(seen, (Lines{"DELETEALL"}));
  // The parent's answer silences the notices but does not save the rows.
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, GeometryHitTestsAutoSizeAndSorting) {
  makeList(0, 5);
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(GetDlgCtrlID(header), 0);
  RECT hr;
  GetWindowRect(header, &hr);
  POINT origin{0, 0};
  ClientToScreen(list, &origin);
  EXPECT_EQ(hr.top, origin.y);  // at the top of the list
  RECT r0 = itemRect(0), r1 = itemRect(1);
  // Row rectangles are in client coordinates, so row 0 starts exactly one header height down.
  EXPECT_EQ(r0.top, hr.bottom - hr.top);
  EXPECT_EQ(r1.top, r0.bottom);
  EXPECT_EQ(r0.right, 220);
  // LVM_GETSUBITEMRECT takes the part in left and the sub-item index in top; the row comes in
  // wParam.
  RECT sub{LVIR_BOUNDS, 2, 0, 0};
  SendMessageA(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub));
  EXPECT_EQ(sub.left, 170);
  EXPECT_EQ(sub.right, 220);
  struct Case {
    int x, y;
    int item, sub;
    UINT flags;
  };
  const int mid1 = (r1.top + r1.bottom) / 2;
  // x = 180 falls in the third column and 230 past the columns. The last point is five row heights
  // below the top of row 0, which is just under row 4.
  const Case cases[] = {
      {10, mid1, 1, 0, LVHT_ONITEMLABEL},
      {180, mid1, 1, 2, LVHT_ONITEMLABEL},
      {230, mid1, -1, 0, LVHT_NOWHERE},
      {10, r0.top + 5 * (r0.bottom - r0.top) + 2, -1, 0, LVHT_NOWHERE},
  };
  for (const Case &c : cases) {
    LVHITTESTINFO hit{};
    hit.pt = POINT{c.x, c.y};
    EXPECT_EQ(SendMessageA(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item)
        << c.x;
    EXPECT_EQ(hit.iSubItem, c.sub) << c.x;
    EXPECT_EQ(hit.flags, c.flags) << c.x;
  }
  // Auto-size: the widest cell, or the header text when wider.
  int wRow =
      static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>("12")));
  int wHead = static_cast<int>(
      SendMessageA(list, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>("Images")));
  // Were the header text not wider than the widest cell, "12", the two auto-size rules could not
  // be told apart.
  ASSERT_GT(wHead, wRow);
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(LVSCW_AUTOSIZE, 0));
  int autoW = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0));
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
  int headW = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0));
  // Compares the padding around the text, not the widths themselves: column 1 has no cell text, so
  // "Date" alone sets its width.
  EXPECT_EQ(autoW - wRow, headW - static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTH, 0,
                                                                reinterpret_cast<LPARAM>("Date"))));
  // The last column with the header rule fills the rest of the list.
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
  RECT client;
  GetClientRect(list, &client);
  // Left edge of the last column: column 0 keeps its 100 pixels and column 1 now has headW.
  int l = 100 + headW;
  EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0), client.right - l);

  // Sorting on item data, descending; the focus and the mark travel with their rows.
  LVITEMA st{};
  st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
  SendMessageA(list, LVM_SETSELECTIONMARK, 0, 1);
  // Data 104 comes first and 100 last, so the row with data 101 moves from index 1 to index 3.
  PFNLVCOMPARE desc = [](LPARAM a, LPARAM b, LPARAM) -> INT { return a > b ? -1 : a < b ? 1 : 0; };
  SendMessageA(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(desc));
  char buf[32];
  LVITEMA it{};
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(list, LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_STREQ(buf, "Row 4");
  EXPECT_EQ(next(LVNI_FOCUSED), 3);
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), 3);
}

TEST_F(ListViewTest, OwnerDrawnRowsAreMeasuredAndDrawnWithTheirRecords) {
  makeList(0, 4, 120);
  // Without LVS_OWNERDRAWFIXED the parent is not asked for a height.
  EXPECT_EQ(measures, 0);
  std::vector<DRAWITEMSTRUCT> draws;
  handle(parent, WM_DRAWITEM, [&](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
    auto *di = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
    // Copied, because the record belongs to the sender and is valid just during the message.
    draws.push_back(*di);
    // Rows in stripes: selected blue, others alternating grey and white.
    COLORREF c = (di->itemState & ODS_SELECTED) ? RGB(0, 0, 160)
                 : (di->itemID % 2)             ? RGB(220, 220, 220)
                                                : RGB(255, 255, 255);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(di->hDC, &di->rcItem, b);
    DeleteObject(b);
    // The bar grows with the row, from 4 pixels for row 0 to 16 for row 3, so the picture shows
    // which row was drawn where.
    RECT mark{di->rcItem.left + 4, di->rcItem.top + 4,
              di->rcItem.left + 4 + 4 * static_cast<LONG>(di->itemID + 1), di->rcItem.bottom - 4};
    FillRect(di->hDC, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (di->itemState & ODS_FOCUS) DrawFocusRect(di->hDC, &di->rcItem);
    handled = true;
    return TRUE;
  });
  // Switched on after creation: measured at once, and again at every position change.
  SetWindowLongA(list, GWL_STYLE,
                 static_cast<LONG>(GetWindowLongA(list, GWL_STYLE) | LVS_OWNERDRAWFIXED));
  EXPECT_EQ(measures, 1);
  // The size stays the same; being positioned is enough to ask for the height again. How often is
  // left open, hence at least 2.
  SetWindowPos(list, nullptr, 0, 0, 240, 120, SWP_NOZORDER | SWP_NOMOVE | SWP_FRAMECHANGED);
  EXPECT_GE(measures, 2);
  RECT r0 = itemRect(0);
  EXPECT_EQ(r0.bottom - r0.top, kOwnerRowHeight);
  // The focused row reports ODS_FOCUS while the list has the focus, so this must precede the
  // drawing.
  SetFocus(list);
  LVITEMA st{};
  st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&st));
  draws.clear();
  pump();
  // Four rows of 18 pixels fit below the header, so one paint gives one record for each row, in
  // order.
  ASSERT_EQ(draws.size(), 4u);
  for (UINT i = 0; i < 4; ++i) {
    const DRAWITEMSTRUCT &d = draws[i];
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_LISTVIEW));
    EXPECT_EQ(d.CtlID, 3u);
    EXPECT_EQ(d.itemID, i);
    EXPECT_EQ(d.itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(d.itemData, 100u + i);
    EXPECT_EQ(d.itemState, i == 2 ? (ODS_SELECTED | ODS_FOCUS) : 0u);
    EXPECT_EQ(d.rcItem.top, r0.top + static_cast<LONG>(i) * kOwnerRowHeight);
    EXPECT_EQ(d.rcItem.right, 220);
    EXPECT_EQ(d.hwndItem, list);
  }
  // A repaint of one row draws only that row.
  draws.clear();
  // This only marks the row as needing paint; UpdateWindow then paints at once, without a pump.
  SendMessageA(list, LVM_REDRAWITEMS, 1, 1);
  UpdateWindow(list);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].itemID, 1u);
  // The picture of the list (header included).
  ctltest::expectScreenGolden(240, 120, "owner_rows.png");
}

}  // namespace
