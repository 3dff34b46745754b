// The report list that paints its own rows, and the title tip: column
// fitting, cells by display position, the tip's threshold and place, input
// passed through a shown tip, the notices to the parent, Alt-click editing,
// and the rows' highlight on the screen.
#include "platform-controls/fixture.h"
#include "platform/win/display/metrics.h"
#include "treelist_fixture.h"
#include "ui/QyUIlistCtrlEx.h"

namespace {

using ctltest::rgbOf;
using ctltest::screenPixel;
using uitest::Owner;

constexpr UINT kListId = 4001;

// The parent: counts the list's own notices.
class Parent : public CWnd {
 public:
  int notices = 0;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override {
    if (reinterpret_cast<const NMHDR *>(lParam)->code == CListCtrlEx::kNotifyParent) ++notices;
    return CWnd::OnNotify(wParam, lParam, result);
  }
};

class ListCtrlExTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InitCommonControls();
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "P", WS_POPUP | WS_VISIBLE, 0,
                                0, 300, 200, nullptr, nullptr));
    CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 200, 150,
                    parent.GetSafeHwnd(), reinterpret_cast<HMENU>(UINT_PTR{kListId}), nullptr,
                    nullptr);
    ASSERT_TRUE(list.SubclassDlgItem(kListId, &parent));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "Value", LVCFMT_RIGHT, 80);
    list.SetOwnerDrawRows(list.GetOwnerDrawRows() | CListCtrlEx::kOwnerDrawRows);
    for (const char *name : {"a", "a rather long name that is cut", "c"}) {
      const int row = list.InsertItem(list.GetItemCount(), name);
      list.SetItemText(row, 1, "v");
    }
    list.SetFocus();
    harness::pump();
  }
  void TearDown() override {
    list.DestroyWindow();
    parent.DestroyWindow();
    UiTest::TearDown();
  }
  POINT screenOf(POINT client) {
    list.ClientToScreen(&client);
    return client;
  }
  Parent parent;
  CListCtrlEx list;
};

}  // namespace

TEST_F(ListCtrlExTest, ColumnsFitTheLargerOfContentsAndHeader) {
  EXPECT_TRUE(list.IsKindOf(RUNTIME_CLASS(CListCtrlEx)));
  list.InsertColumn(1, "", LVCFMT_LEFT, 50);  // between: nothing in it, no title
  list.SetColumnWidth(0, 5);
  list.SetColumnWidth(1, 5);
  // The control's own answers for each way of fitting.
  auto fitted = [&](int column, int how) {
    const int kept = list.GetColumnWidth(column);
    list.SetColumnWidth(column, how);
    const int width = list.GetColumnWidth(column);
    list.SetColumnWidth(column, kept);
    return width;
  };
  const int byContent = fitted(0, LVSCW_AUTOSIZE);
  const int byHeader = fitted(0, LVSCW_AUTOSIZE_USEHEADER);
  const int emptyHeader = fitted(1, LVSCW_AUTOSIZE_USEHEADER);
  list.AutoSizeColumns();  // every column
  EXPECT_EQ(list.GetColumnWidth(0), std::max(byContent, byHeader));
  EXPECT_EQ(list.GetColumnWidth(1), std::max(emptyHeader, int{CListCtrlEx::kMinColumnWidth}));
  list.SetColumnWidth(0, 5);
  list.AutoSizeColumns(1);  // only the one given
  EXPECT_EQ(list.GetColumnWidth(0), 5);
}

TEST_F(ListCtrlExTest, CellsByDisplayPosition) {
  int order[2] = {1, 0};
  list.GetHeaderCtrl()->SetOrderArray(2, order);
  EXPECT_EQ(list.GetColumnWidthByOrder(0), 80);
  EXPECT_EQ(list.GetCellText(0, 0), "v");
  EXPECT_EQ(list.GetCellText(0, 1), "a");
  EXPECT_EQ(list.GetCellText(0, 2), "");  // no such position: no text, no tip
  EXPECT_EQ(list.GetColumnWidthByOrder(2), 0);
  RECT bounds{};
  list.GetItemRect(1, &bounds, LVIR_BOUNDS);
  int row = -1, position = -1;
  ASSERT_TRUE(list.CellFromPoint(CPoint(85, (bounds.top + bounds.bottom) / 2), &row, &position));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(position, 1);
  EXPECT_FALSE(
      list.CellFromPoint(CPoint(150, bounds.top + 1), &row, &position));  // past the columns
  const RECT cell = list.GetCellRect(1, 1);
  EXPECT_EQ(cell.left, bounds.left + 80);
  EXPECT_EQ(cell.right, bounds.left + 140);
  list.ModifyStyle(LVS_TYPEMASK, LVS_LIST);
  const RECT none = list.GetCellRect(1, 1);
  EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0);
  EXPECT_FALSE(list.CellFromPoint(CPoint(85, bounds.top + 1), &row, &position));
}

TEST_F(ListCtrlExTest, TheTipShowsOnlyTextWiderThanTheCellAllows) {
  CQyUITitleTip &tip = list.m_titleTip;
  ASSERT_NE(tip.GetSafeHwnd(), nullptr);
  const CString text = "Measured";
  HDC dc = GetDC(tip.GetSafeHwnd());
  SIZE extent{};
  GetTextExtentPoint32A(dc, text, text.GetLength(), &extent);
  ReleaseDC(tip.GetSafeHwnd(), dc);
  const int offset = 5;
  for (int over : {0, 1}) {
    tip.ShowWindow(SW_HIDE);
    // Text width == cell width - 2 x offset - 2 (+ over).
    const RECT cell{20, 30, 20 + extent.cx + 2 * offset + 2 - over, 46};
    tip.Show(cell, text, offset);
    EXPECT_EQ(bool(tip.IsWindowVisible()), over == 1) << over;
    if (over == 1) {
      RECT r{};
      tip.GetWindowRect(&r);
      POINT origin{cell.left, cell.top};
      list.ClientToScreen(&origin);
      EXPECT_EQ(r.left, origin.x + offset - CQyUITitleTip::kMargin);
      EXPECT_EQ(r.top, origin.y);
      EXPECT_EQ(r.right - r.left, extent.cx + 2 * CQyUITitleTip::kMargin + 2);
      EXPECT_EQ(r.bottom - r.top, 16);
      EXPECT_EQ(GetCapture(), tip.GetSafeHwnd());
    }
  }
  tip.ShowWindow(SW_HIDE);
  ReleaseCapture();
  // Without a focus window nothing shows.
  SetFocus(nullptr);
  tip.Show(RECT{0, 0, 5, 16}, text, offset);
  EXPECT_FALSE(tip.IsWindowVisible());
}

// A tip stays on the screen: a text wider than the screen shows whole on
// lines of the cell's height, each within the screen; one longer than the
// screen holds ends its last line in "..."; a tip that would run past the
// screen's right edge is moved in.
TEST_F(ListCtrlExTest, TheTipStaysOnTheScreen) {
  CQyUITitleTip &tip = list.m_titleTip;
  ASSERT_NE(tip.GetSafeHwnd(), nullptr);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  CString wide, endless;
  for (int k = 0; k < 471; ++k) wide += "\xe5\xb1\xb1";  // a CJK letter, 3 bytes of UTF-8
  for (int k = 0; k < 20000; ++k) endless += "W";        // more than the screen holds
  const CString near = "a name that runs on past the right edge of the screen";
  struct Case {
    const CString &text;
    int cellLeft;
    bool lines, cut;  // more than one line; the last cut with "..."
  } cases[] = {
      {wide, 20, true, false}, {near, screenWidth - 40, false, false}, {endless, 20, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.GetLength());
    tip.ShowWindow(SW_HIDE);
    POINT listOrigin{0, 0};
    list.ClientToScreen(&listOrigin);
    const RECT cell{c.cellLeft - listOrigin.x, 30, c.cellLeft - listOrigin.x + 30, 46};
    tip.Show(cell, c.text, 5);
    ASSERT_TRUE(tip.IsWindowVisible());
    RECT r{};
    tip.GetWindowRect(&r);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, screenWidth);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom, screenHeight);
    // Every letter on one of the lines, in order, each line of the cell's height.
    CString joined;
    for (const CString &line : tip.m_lines) joined += line;
    const std::string all(c.text), shown(joined);
    if (c.cut) {
      ASSERT_GT(shown.size(), 3u);
      EXPECT_EQ(shown.substr(shown.size() - 3), "...");
      EXPECT_EQ(all.substr(0, shown.size() - 3), shown.substr(0, shown.size() - 3));
    } else {
      EXPECT_EQ(shown, all);
    }
    EXPECT_EQ(r.bottom - r.top, 16 * int(tip.m_lines.size()));
    EXPECT_EQ(tip.m_lines.size() > 1, c.lines);
    ReleaseCapture();
  }
  tip.ShowWindow(SW_HIDE);
}

TEST_F(ListCtrlExTest, AClickThroughTheTipSelectsTheRowAndKeysReachTheList) {
  RECT bounds{};
  list.GetItemRect(1, &bounds, LVIR_BOUNDS);
  const POINT inside = screenOf(POINT{20, (bounds.top + bounds.bottom) / 2});
  harness::move(inside.x, inside.y);
  uitest::pumpTranslated();
  CQyUITitleTip &tip = list.m_titleTip;
  ASSERT_TRUE(tip.IsWindowVisible());
  RECT r{};
  tip.GetWindowRect(&r);
  const RECT cell = list.GetCellRect(1, 0);
  POINT cellTop{cell.left - 2, cell.top - 1};  // position 0: 2 left, 1 up
  list.ClientToScreen(&cellTop);
  EXPECT_EQ(r.top, cellTop.y);
  EXPECT_EQ(r.left, cellTop.x + CListCtrlEx::kTipTextOffset - CQyUITitleTip::kMargin);
  const int before = parent.notices;
  harness::click(inside.x, inside.y);
  uitest::pumpTranslated();
  EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
  EXPECT_GT(parent.notices, before);
  // The tip is up again over the clicked cell; a key hides it and reaches
  // the list (the selection moves down).
  harness::move(inside.x + 1, inside.y);
  uitest::pumpTranslated();
  harness::key(VK_DOWN);
  uitest::pumpTranslated();
  EXPECT_FALSE(tip.IsWindowVisible());
  EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), LVIS_SELECTED);
  // Leaving the hot rectangle hides it.
  harness::move(inside.x, inside.y);
  uitest::pumpTranslated();
  harness::move(inside.x, inside.y + 60);
  uitest::pumpTranslated();
  EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(ListCtrlExTest, AltClickEditsTheLabelWithoutNotice) {
  RECT bounds{};
  list.GetItemRect(2, &bounds, LVIR_BOUNDS);
  const POINT p = screenOf(POINT{20, (bounds.top + bounds.bottom) / 2});
  const int before = parent.notices;
  harness::keyDown(VK_LMENU);
  harness::click(p.x, p.y);
  harness::keyUp(VK_LMENU);
  uitest::pumpTranslated();
  EXPECT_NE(list.GetEditControl(), nullptr);
  EXPECT_EQ(parent.notices, before);
  list.CancelEditLabel();
}

TEST_F(ListCtrlExTest, TheHighlightRunsToTheRightEdgeOnlyWithTheFocus) {
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  harness::pump();
  RECT bounds{}, client;
  list.GetItemRect(0, &bounds, LVIR_BOUNDS);
  list.GetClientRect(&client);
  ASSERT_LT(bounds.right, client.right - 10);
  const int y = bounds.top + 1;
  auto at = [&](int x) {
    const POINT s = screenOf(POINT{x, y});
    return screenPixel(s.x, s.y);
  };
  const uint32_t highlight = rgbOf(GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(at(bounds.right + 5), highlight);  // right of the last column
  EXPECT_EQ(at(client.right - 2), highlight);
  // Without the focus a selected row looks like the others...
  SetFocus(nullptr);
  harness::pump();
  EXPECT_EQ(at(client.right - 2), rgbOf(GetSysColor(COLOR_WINDOW)));
  // ...unless the list always shows its selection.
  list.ModifyStyle(0, LVS_SHOWSELALWAYS);
  list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  harness::pump();
  EXPECT_EQ(at(client.right - 2), highlight);
  // The colour messages are kept and still reach the control.
  EXPECT_TRUE(list.SendMessage(LVM_SETTEXTBKCOLOR, 0, RGB(1, 2, 3)));
  EXPECT_EQ(list.m_textBkColour, RGB(1, 2, 3));
  EXPECT_EQ(static_cast<COLORREF>(list.SendMessage(LVM_GETTEXTBKCOLOR)), RGB(1, 2, 3));
}
