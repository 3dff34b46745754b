// The report list view's own scroll bars: shown when rows or columns do not
// fit, driven by injected clicks on them, following keys and EnsureVisible;
// the header and hit tests follow sideways scrolling; a golden picture.
#include <string>

#include "fixture.h"
#include "platform/win/display/metrics.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

class ListScrollTest : public ControlTest {
 protected:
  HWND makeList(int rows, int cx, int cy, const std::vector<int> &widths) {
    list = child(WC_LISTVIEW, "", LVS_REPORT, 0, 0, cx, cy, 3);
    for (size_t c = 0; c < widths.size(); ++c) {
      std::string name = "Col " + std::to_string(c);
      LVCOLUMNA col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = name.data();
      col.cx = widths[c];
      SendMessageA(list, LVM_INSERTCOLUMN, c, reinterpret_cast<LPARAM>(&col));
    }
    for (int i = 0; i < rows; ++i) {
      std::string name = "Row " + std::to_string(i);
      LVITEMA it{};
      it.mask = LVIF_TEXT;
      it.iItem = i;
      it.pszText = name.data();
      SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
    }
    pump();
    return list;
  }
  DWORD style() const { return static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE)); }
  int top() const { return static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0)); }
  int page() const { return static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0)); }
  LONG headerLeft() const {
    HWND h = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    RECT r;
    GetWindowRect(h, &r);
    POINT p{r.left, r.top};
    ScreenToClient(list, &p);
    return p.x;
  }
  HWND list = nullptr;
};

TEST_F(ListScrollTest, BarsShowOnlyWhenRowsOrColumnsDoNotFit) {
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  makeList(3, 240, 150, {100, 70, 50});
  EXPECT_EQ(style() & (WS_VSCROLL | WS_HSCROLL), 0u);
  // Rows past the page: the vertical bar, by rows.
  for (int i = 3; i < 40; ++i) {
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<LPSTR>("more");
    SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
  }
  EXPECT_EQ(style() & (WS_VSCROLL | WS_HSCROLL), WS_VSCROLL);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 39);
  EXPECT_EQ(static_cast<int>(si.nPage), page());
  RECT client;
  GetClientRect(list, &client);
  EXPECT_EQ(client.right, 240 - cx);
  // Columns wider than the client area: the horizontal bar, by pixels.
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, 200);
  EXPECT_EQ(style() & WS_HSCROLL, WS_HSCROLL);
  ASSERT_TRUE(GetScrollInfo(list, SB_HORZ, &si));
  EXPECT_EQ(si.nMax, 320 - 1);
  GetClientRect(list, &client);
  EXPECT_EQ(static_cast<LONG>(si.nPage), client.right);
  // Everything fits again: both go.
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, 50);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(style() & (WS_VSCROLL | WS_HSCROLL), 0u);
  EXPECT_EQ(top(), 0);
}

TEST_F(ListScrollTest, TheVerticalBarScrollsByRowsAndFollowsTheKeys) {
  makeList(40, 240, 150, {100, 70, 50});
  ASSERT_TRUE(style() & WS_VSCROLL);
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  const int barX = 240 - cx / 2;
  const int p = page();
  struct Step {
    int y;  // a press on the bar at this height
    int top;
  };
  const Step steps[] = {
      {150 - 4, 1},       // down arrow
      {150 - 4, 2},       //
      {4, 1},             // up arrow
      {150 - 20, 1 + p},  // page area below the thumb
      {20, 1},            // page area above it (the thumb moved down)
  };
  for (const Step &s : steps) {
    advance(1000);
    click(barX, s.y);
    pump();
    EXPECT_EQ(top(), s.top) << "press at " << s.y;
    EXPECT_EQ(GetScrollPos(list, SB_VERT), s.top);
  }
  // The thumb dragged far down: the last page; the codes sent straight.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(list, SB_VERT, &si);
  RECT client;
  GetClientRect(list, &client);
  advance(1000);
  int thumbY = cx + static_cast<int>((client.bottom - 2 * cx) * 1 / 40) + 2;
  down(barX, thumbY);
  move(barX, 1000);
  up(barX, 1000);
  pump();
  EXPECT_EQ(top(), 40 - p);
  SendMessageA(list, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(top(), 0);
  SendMessageA(list, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(top(), 40 - p);
  // A scroll by the bar ends a label edit.
  SetFocus(list);
  SendMessageA(list, LVM_EDITLABEL, static_cast<WPARAM>(top()), 0);
  ASSERT_NE(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0), 0);
  SendMessageA(list, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0), 0);
  // Keys and EnsureVisible move the bar with the rows.
  SetFocus(list);
  key(VK_HOME);
  pump();
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 0);
  SendMessageA(list, LVM_ENSUREVISIBLE, 30, FALSE);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), top());
  EXPECT_EQ(top(), 30 - p + 1);
}

TEST_F(ListScrollTest, SidewaysScrollingMovesTheHeaderAndTheHitTests) {
  makeList(3, 200, 120, {150, 150});
  ASSERT_TRUE(style() & WS_HSCROLL);
  EXPECT_FALSE(style() & WS_VSCROLL);
  RECT client;
  GetClientRect(list, &client);
  const int cy = GetSystemMetrics(SM_CYHSCROLL);
  // The right arrow: 8 pixels.
  advance(1000);
  click(200 - 4, 120 - cy / 2);
  pump();
  EXPECT_EQ(GetScrollPos(list, SB_HORZ), 8);
  EXPECT_EQ(headerLeft(), -8);
  // The far end: the last column's right edge at the client's right.
  SendMessageA(list, WM_HSCROLL, SB_RIGHT, 0);
  const int end = 300 - client.right;
  EXPECT_EQ(GetScrollPos(list, SB_HORZ), end);
  EXPECT_EQ(headerLeft(), -end);
  RECT cell{LVIR_BOUNDS, 1, 0, 0};
  SendMessageA(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
  EXPECT_EQ(cell.right, client.right);
  LVHITTESTINFO hit{};
  hit.pt = POINT{5, (cell.top + cell.bottom) / 2};
  SendMessageA(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  EXPECT_EQ(hit.iItem, 0);
  EXPECT_EQ(hit.iSubItem, 150 - end > 5 ? 0 : 1);
  // A narrower column pulls the view back.
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, 20);
  EXPECT_EQ(GetScrollPos(list, SB_HORZ), 0);
  EXPECT_EQ(headerLeft(), 0);
  EXPECT_FALSE(style() & WS_HSCROLL);
}

TEST_F(ListScrollTest, PictureOfAListWithBothBars) {
  makeList(12, 160, 120, {90, 120});
  SendMessageA(list, LVM_ENSUREVISIBLE, 5, FALSE);
  SendMessageA(list, WM_HSCROLL, SB_LINERIGHT, 0);
  UpdateWindow(list);
  pump();
  ctltest::expectScreenGolden(160, 120, "list_scroll_bars.png");
}

}  // namespace

// Redraw off, rows come and go by the thousand without the bars following
// each; redraw on again, the bars and the first row shown are those of the
// rows then held, as if they had followed all along.
TEST_F(ListScrollTest, BarsFollowTheRowsOnceRedrawIsOnAgain) {
  makeList(3, 240, 150, {100});
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  for (int i = 3; i < 2000; ++i) {
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<LPSTR>("more");
    SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
  }
  EXPECT_EQ(style() & WS_VSCROLL, 0u);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(style() & WS_VSCROLL, static_cast<DWORD>(WS_VSCROLL));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 1999);
  EXPECT_EQ(static_cast<int>(si.nPage), page());
  // Scrolled to the end, then every row but two deleted while redraw is off.
  SendMessageA(list, LVM_ENSUREVISIBLE, 1999, FALSE);
  EXPECT_GT(top(), 0);
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  for (int i = 1999; i >= 2; --i) SendMessageA(list, LVM_DELETEITEM, i, 0);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(style() & WS_VSCROLL, 0u);
  EXPECT_EQ(top(), 0);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 0);
}

// Rows inserted while redraw is off (a tree's children shown at once) are
// drawn when it is on again, as the common controls' list does: the list is
// painted again whole, as a full repaint would draw it.
TEST_F(ListScrollTest, RowsInsertedWhileRedrawIsOffAreDrawnWhenItIsOnAgain) {
  makeList(2, 240, 150, {100});
  auto picture = [] {
    std::vector<uint32_t> out;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 240; ++x) out.push_back(ctltest::screenPixel(x, y));
    return out;
  };
  const auto twoRows = picture();
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  for (int i = 2; i < 4; ++i) {
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<LPSTR>("inserted");
    SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  pump();
  const auto shown = picture();
  InvalidateRect(list, nullptr, TRUE);
  pump();
  const auto whole = picture();
  EXPECT_NE(whole, twoRows);
  EXPECT_TRUE(shown == whole) << "the inserted rows are not drawn";
}
