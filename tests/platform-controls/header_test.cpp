// The header by injected input: divider drags resizing live, refusals,
// double clicks on dividers and items, clicks and right clicks, order apart
// from index, hit tests and layout.
#include "fixture.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

// Drives a three-column header by injected mouse input and direct messages, and checks what it
// tells its parent. SetUp inserts the columns and hooks the parent's WM_NOTIFY, turning a notice
// into a text line in `seen`, such as "TRACK 0 w120". Setting `refuse` to a notice code makes the
// hook answer TRUE to it, which vetoes the action. The tests inject input, pump it, then compare
// `seen` with the expected lines and read widths back from the control. Steps that must not pair
// into a double click are kept apart by advancing the clock.
class HeaderTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    hdr = child(WC_HEADER, "", HDS_BUTTONS | HDS_HORZ, 0, 0, 300, 20, 1);
    const char *names[] = {"Name", "Date", "Size"};
    // The dividers stand at x = 100, 160 and 240, with 60 of the 300 pixels left empty; the mouse
    // positions in the tests rest on these numbers.
    const int widths[] = {100, 60, 80};
    for (int i = 0; i < 3; ++i) {
      HDITEMA it{};
      it.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
      it.pszText = const_cast<LPSTR>(names[i]);
      it.cxy = widths[i];
      it.fmt = HDF_LEFT | HDF_STRING;
      EXPECT_EQ(
          SendMessageA(hdr, HDM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it)),
          i);
    }
    handle(parent, WM_NOTIFY, [this](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
      auto *nm = reinterpret_cast<NMHEADERA *>(lp);
      std::string line = name(nm->hdr.code);
      // NM_RCLICK is a general notice with a bare NMHDR in Win32, so the header's own fields are
      // not read for it.
      if (nm->hdr.code != NM_RCLICK) {
        line += " " + std::to_string(nm->iItem);
        // A width is printed if the notice carries an item whose mask says the width is valid, so
        // clicks come out as a plain "CLICK 0".
        if (nm->pitem && (nm->pitem->mask & HDI_WIDTH))
          line += " w" + std::to_string(nm->pitem->cxy);
      }
      seen.push_back(line);
      handled = true;
      return nm->hdr.code == refuse ? TRUE : FALSE;
    });
    pump();
  }
  static std::string name(UINT code) {
    switch (code) {
      case HDN_ITEMCHANGING:
        return "CHANGING";
      case HDN_ITEMCHANGED:
        return "CHANGED";
      case HDN_ITEMCLICK:
        return "CLICK";
      case HDN_ITEMDBLCLICK:
        return "DBLCLICK";
      case HDN_DIVIDERDBLCLICK:
        return "DIVDBL";
      case HDN_BEGINTRACK:
        return "BEGIN";
      case HDN_ENDTRACK:
        return "END";
      case HDN_TRACK:
        return "TRACK";
      case NM_RCLICK:
        return "RCLICK";
    }
    return "?";
  }
  // Asks the control itself, so a test can tell the stored width from the one reported in a
  // notice.
  int width(int index) {
    HDITEMA it{};
    it.mask = HDI_WIDTH;
    SendMessageA(hdr, HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
    return it.cxy;
  }
  HWND hdr = nullptr;
  std::vector<std::string> seen;
  // Zero matches none of the notice codes, so nothing is refused until a test sets this.
  UINT refuse = 0;
};

using Lines = std::vector<std::string>;

TEST_F(HeaderTest, DividerDragResizesLiveAndReportsEachStep) {
  down(101, 10);  // one pixel right of the first divider
  pump();
  // The one-pixel offset of the grab is kept through the drag: x = 121 gives a width of 120, and
  // 131 gives 130.
  move(121, 10);
  pump();
  move(131, 10);
  pump();
  up(131, 10);
  pump();
  // A move yields TRACK, CHANGING and CHANGED in that order. The release is at the last position,
  // so it adds END without another change.
  EXPECT_EQ(seen, (Lines{"BEGIN 0 w100", "TRACK 0 w120", "CHANGING 0 w120", "CHANGED 0 w120",
                         "TRACK 0 w130", "CHANGING 0 w130", "CHANGED 0 w130", "END 0 w130"}));
  EXPECT_EQ(width(0), 130);
  RECT r;
  // The next column starts where the widened one ends.
  SendMessageA(hdr, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(GetCapture(), nullptr);
  // Dragged past the left edge: the width stops at zero.
  seen.clear();
  advance(1000);  // no double click
  down(130, 10);
  move(-50, 10);
  up(-50, 10);
  pump();
  EXPECT_EQ(width(0), 0);
  // Refused at the start: nothing moves.
  refuse = HDN_BEGINTRACK;
  seen.clear();
  advance(1000);
  // Column 0 is now zero wide, so "Date" spans 0 to 60 and its divider is at 60.
  down(60, 10);  // the divider after "Date", now the first column shown
  move(90, 10);
  up(90, 10);
  pump();
  EXPECT_EQ(width(1), 60);
  // A refused BEGIN ends the matter: no TRACK follows the move and no END follows the release.
  EXPECT_EQ(seen, (Lines{"BEGIN 1 w60"}));
}

TEST_F(HeaderTest, ClicksDoubleClicksAndRightClicks) {
  click(50, 10);
  pump();
  advance(1000);
  // Pressed on one item and released on another: no click.
  down(50, 10);
  // From "Name" (0 to 100) to "Size" (160 to 240); `seen` must gain no line from this.
  move(200, 10);
  up(200, 10);
  pump();
  advance(1000);
  click(150, 10);  // a double click on the item...
  click(150, 10);
  pump();
  advance(1000);
  // The first click presses and releases the divider without moving, giving BEGIN and END with the
  // width still 60. The second gives DIVDBL alone.
  click(160, 10);  // ...and on the divider after it
  click(160, 10);
  pump();
  click(50, 10, display::MouseButton::Right);
  pump();
  EXPECT_EQ(seen, (Lines{"CLICK 0", "CLICK 1", "DBLCLICK 1", "BEGIN 1 w60", "END 1 w60", "DIVDBL 1",
                         "RCLICK"}));
}

TEST_F(HeaderTest, OrderApartFromIndexHitTestsAndLayout) {
  // The array lists item indexes from left to right: "Size" takes 0 to 80, "Name" 80 to 180 and
  // "Date" 180 to 240.
  INT order[3] = {2, 0, 1};
  EXPECT_TRUE(SendMessageA(hdr, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
  // Refused because 2 appears twice and 0 is missing; the call after it fails because the count
  // differs from the number of items.
  INT bad[3] = {2, 2, 1};
  EXPECT_FALSE(SendMessageA(hdr, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));
  EXPECT_FALSE(SendMessageA(hdr, HDM_SETORDERARRAY, 2, reinterpret_cast<LPARAM>(order)));
  RECT r;
  SendMessageA(hdr, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 80);  // "Size" (80 wide) comes first now
  EXPECT_EQ(SendMessageA(hdr, HDM_ORDERTOINDEX, 0, 0), 2);
  HDITEMA it{};
  it.mask = HDI_ORDER;
  SendMessageA(hdr, HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.iOrder, 2);

  struct Case {
    int x, y;
    int item;
    UINT flags;
  };
  // The divider is hit from a few pixels on either side: 78 is two before the one at 80, and 242
  // two after the last one at 240. 270 is in the empty part, and y = 25 is below the 20-pixel
  // header.
  const Case cases[] = {
      {10, 5, 2, HHT_ONHEADER},   {90, 5, 0, HHT_ONHEADER},  {78, 5, 2, HHT_ONDIVIDER},
      {242, 5, 1, HHT_ONDIVIDER}, {270, 5, -1, HHT_NOWHERE}, {-3, 5, -1, HHT_TOLEFT},
      {10, 25, -1, HHT_BELOW},
  };
  for (const Case &c : cases) {
    HDHITTESTINFO hit{};
    hit.pt = POINT{c.x, c.y};
    EXPECT_EQ(SendMessageA(hdr, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item) << c.x;
    EXPECT_EQ(hit.flags, c.flags) << c.x;
  }
  // A hidden column is reached from its left neighbour's divider.
  it.mask = HDI_WIDTH;
  it.cxy = 0;
  SendMessageA(hdr, HDM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
  HDHITTESTINFO hit{};
  // "Name" is now zero wide, so its divider coincides with that of "Size" at 80. Just right of it,
  // the hit goes to the hidden column, item 0.
  hit.pt = POINT{81, 5};
  EXPECT_EQ(SendMessageA(hdr, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
  EXPECT_EQ(hit.flags, HHT_ONDIVOPEN);

  RECT area{0, 0, 300, 200};
  WINDOWPOS pos{};
  HDLAYOUT layout{&area, &pos};
  EXPECT_TRUE(SendMessageA(hdr, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
  EXPECT_GT(pos.cy, 10);
  // The layout takes the header's height off the top of the area, leaving the rest for the content
  // below it.
  EXPECT_EQ(area.top, pos.cy);
  EXPECT_EQ(pos.cx, 300);
  // Deleting renumbers the order array.
  EXPECT_TRUE(SendMessageA(hdr, HDM_DELETEITEM, 2, 0));
  // Item 2 stood first in {2, 0, 1}, so items 0 and 1 each move up one place.
  INT left[2] = {};
  SendMessageA(hdr, HDM_GETORDERARRAY, 2, reinterpret_cast<LPARAM>(left));
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(left[1], 1);
}

}  // namespace
