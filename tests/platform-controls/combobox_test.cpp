// The combo box as a drop-down list by injected mouse and keys: the order of
// its notices, the popup list, exact and prefix searches, item data, and the
// extended combo box's images.
#include <cstring>

#include "fixture.h"
#include "platform/win/display/metrics.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

constexpr int kId = 9;
// In alphabetical order and each with a different first letter, so one typed letter or prefix
// finds exactly one item and the tests can rely on indices 0 to 5.
const char *const kFruits[] = {"apple", "banana", "cherry", "damson", "elder", "fig"};

class ComboTest : public ControlTest {
 protected:
  // The height covers the field and its dropped list together; the closed window is only as high
  // as the field. The log is emptied last, so that a test sees only the notices it causes.
  HWND makeCombo(DWORD style = CBS_DROPDOWNLIST, int height = 120) {
    combo = child(WC_COMBOBOX, "", style | WS_TABSTOP, 10, 10, 120, height, kId);
    for (const char *f : kFruits) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
    pump();
    log().clear();
    return combo;
  }
  // The combo box's notices since the last clear, focus notices left out.
  std::vector<int> notices() const {
    std::vector<int> out;
    for (auto [id, code] : commands())
      if (id == kId && code != CBN_SETFOCUS && code != CBN_KILLFOCUS) out.push_back(code);
    return out;
  }
  // Gives CB_ERR, which is -1, while nothing is selected.
  int cur() const { return static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0)); }
  bool dropped() const { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE; }
  // The centre of row i of the dropped list, in screen coordinates.
  POINT rowPoint(int i) const {
    RECT r;
    GetWindowRect(combo, &r);
    int h = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
    // One pixel for the popup's border, i full rows and half a row more. This holds only while the
    // list stands below the field and is not scrolled.
    return POINT{r.left + 30, r.bottom + 1 + i * h + h / 2};
  }
  HWND combo = nullptr;
};

using V = std::vector<int>;

TEST_F(ComboTest, MouseChoiceSendsSelEndOkCloseUpThenSelChange) {
  makeCombo();
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  // The selection was set by message as a starting point; the notices of interest begin with the
  // click.
  log().clear();
  click(50, 15);
  pump();
  EXPECT_TRUE(dropped());
  EXPECT_EQ(GetFocus(), combo);
  EXPECT_EQ(notices(), V{CBN_DROPDOWN});
  // The list stands below the field, one row per item while they fit.
  HWND list = FindWindowA("ComboLBox", nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsWindowVisible(list));
  RECT field, popup;
  GetWindowRect(combo, &field);
  GetWindowRect(list, &popup);
  EXPECT_EQ(popup.top, field.bottom);
  EXPECT_EQ(popup.left, field.left);
  log().clear();
  POINT p = rowPoint(3);
  move(p.x, p.y);
  pump();
  EXPECT_EQ(cur(), 1);  // the highlight moves, not the selection
  click(p.x, p.y);
  pump();
  EXPECT_FALSE(dropped());
  EXPECT_FALSE(IsWindowVisible(list));
  // By the time CBN_SELCHANGE arrives the list is closed, so a parent handling it can ask for the
  // new selection with no popup in the way.
  EXPECT_EQ(notices(), (V{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_EQ(cur(), 3);
  // The same item again: accepted, but nothing changed.
  click(50, 15);
  pump();
  log().clear();
  click(rowPoint(3).x, rowPoint(3).y);
  pump();
  EXPECT_EQ(notices(), (V{CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(ComboTest, PressDragReleaseChoosesInOneGesture) {
  makeCombo();
  // The button goes down on the field and comes up on a row of the list, without a second press in
  // between.
  down(50, 15);
  pump();
  POINT p = rowPoint(4);
  move(p.x, p.y);
  pump();
  up(p.x, p.y);
  pump();
  EXPECT_EQ(notices(), (V{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_EQ(cur(), 4);
}

TEST_F(ComboTest, OutsideClickCancelsAndIsConsumed) {
  makeCombo();
  HWND other = make("other", WS_CHILD | WS_VISIBLE, 200, 150, 60, 30, parent);
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  click(50, 15);
  pump();
  // Moves the highlight from 2 to 3, so that the cancel has something to discard: the selection
  // must still be 2 afterwards.
  key(VK_DOWN);
  pump();
  log().clear();
  // The point lies inside the other window. The press closes the list and goes no further, which
  // the loop over the logged messages checks.
  click(220, 160);
  pump();
  EXPECT_FALSE(dropped());
  EXPECT_EQ(notices(), (V{CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(cur(), 2);
  for (const MSG &m : log().msgs) EXPECT_FALSE(m.hwnd == other && m.message == WM_LBUTTONDOWN);
  // A press on the field closes it as well.
  click(50, 15);
  pump();
  log().clear();
  click(50, 15);
  pump();
  EXPECT_FALSE(dropped());
  EXPECT_EQ(notices(), (V{CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ComboTest, KeysOnTheClosedListChooseAtOnce) {
  makeCombo();
  SetFocus(combo);
  pump();
  // The rows build on each other: each key starts from the selection the row before it left, so
  // rows cannot be reordered or removed alone. An empty notice list means that the key had nowhere
  // to go.
  struct Case {
    UINT vk;
    int sel;
    V seen;
  } cases[] = {
      {VK_DOWN, 0, {CBN_SELENDOK, CBN_SELCHANGE}},  // from no selection to the first
      {VK_DOWN, 1, {CBN_SELENDOK, CBN_SELCHANGE}},
      {VK_RIGHT, 2, {CBN_SELENDOK, CBN_SELCHANGE}},
      {VK_END, 5, {CBN_SELENDOK, CBN_SELCHANGE}},
      {VK_DOWN, 5, {}},  // already last
      {VK_UP, 4, {CBN_SELENDOK, CBN_SELCHANGE}},
      {VK_HOME, 0, {CBN_SELENDOK, CBN_SELCHANGE}},
      {VK_UP, 0, {}},
      {VK_NEXT, 5, {CBN_SELENDOK, CBN_SELCHANGE}},
  };
  for (const Case &c : cases) {
    log().clear();
    key(c.vk);
    pump();
    EXPECT_EQ(cur(), c.sel) << c.vk;
    EXPECT_EQ(notices(), c.seen) << c.vk;
  }
  log().clear();
  // The selection stands on the last item, so the search for the letter has to wrap round to reach
  // "cherry".
  text("c");
  pump();
  EXPECT_EQ(cur(), 2);  // "cherry"
  EXPECT_EQ(notices(), (V{CBN_SELENDOK, CBN_SELCHANGE}));
  EXPECT_FALSE(dropped());
}

TEST_F(ComboTest, KeysOnTheDroppedListMoveTheHighlightUntilEnterOrEscape) {
  makeCombo();
  SetFocus(combo);
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  log().clear();
  key(VK_F4);
  pump();
  EXPECT_TRUE(dropped());
  key(VK_DOWN);
  pump();
  key(VK_DOWN);
  pump();
  // Two steps down have moved the highlight to 2, while the selection stays at 0 until Enter
  // accepts it.
  EXPECT_EQ(cur(), 0);
  EXPECT_EQ(notices(), V{CBN_DROPDOWN});
  // Enter belongs to the dropped list, not to the dialog.
  MSG enter{combo, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  // Passing the message asks about this very key. The box claims Enter only while its list is
  // dropped; the same question after closing must give no, or the dialog's default button would
  // never get the key.
  EXPECT_TRUE(SendMessageA(combo, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
              DLGC_WANTALLKEYS);
  log().clear();
  key(VK_RETURN);
  pump();
  EXPECT_FALSE(dropped());
  EXPECT_EQ(cur(), 2);
  EXPECT_EQ(notices(), (V{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_FALSE(SendMessageA(combo, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
               DLGC_WANTALLKEYS);
  // Escape drops the highlight.
  keyDown(VK_MENU);
  pump();
  key(VK_DOWN);
  pump();
  keyUp(VK_MENU);
  pump();
  EXPECT_TRUE(dropped());
  // Puts the highlight on the last row, so that the unchanged selection of 2 proves that Escape
  // dropped it.
  key(VK_END);
  pump();
  log().clear();
  key(VK_ESCAPE);
  pump();
  EXPECT_FALSE(dropped());
  EXPECT_EQ(cur(), 2);
  EXPECT_EQ(notices(), (V{CBN_SELENDCANCEL, CBN_CLOSEUP}));
  // Losing the focus closes it the same way.
  HWND other = child(WC_BUTTON, "x", BS_PUSHBUTTON, 200, 150, 40, 20, 77);
  key(VK_F4);
  pump();
  log().clear();
  SetFocus(other);
  pump();
  EXPECT_FALSE(dropped());
  EXPECT_EQ(notices(), (V{CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ComboTest, TheParentMayFillTheListWhenItDrops) {
  // Created without items. The height of 300 leaves room for all the rows that are added later.
  combo = child(WC_COMBOBOX, "", CBS_DROPDOWNLIST, 10, 10, 120, 300, kId);
  handle(parent, WM_COMMAND, [this](HWND, UINT, WPARAM wp, LPARAM, bool &handled) -> LRESULT {
    // The count is tested so that a second drop does not add the items again.
    if (HIWORD(wp) == CBN_DROPDOWN && SendMessageA(combo, CB_GETCOUNT, 0, 0) == 0)
      for (const char *f : kFruits)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
    // Leaves the message to its usual handling; this handler only adds the items on the way.
    handled = false;
    return 0;
  });
  pump();
  click(50, 15);
  pump();
  HWND list = FindWindowA("ComboLBox", nullptr);
  ASSERT_NE(list, nullptr);
  RECT popup;
  GetWindowRect(list, &popup);
  int h = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
  // The popup must be measured after the notice, not before: six rows plus one border pixel at the
  // top and one at the bottom.
  EXPECT_EQ(popup.bottom - popup.top, 6 * h + 2);  // all six rows, the border
  key(VK_ESCAPE);
  pump();
  DestroyWindow(combo);
}

TEST_F(ComboTest, NearTheScreenBottomTheListDropsAbove) {
  int screen = GetSystemMetrics(SM_CYSCREEN);
  // The window starts 40 pixels above the bottom edge and the combo box 10 pixels below that, so
  // only 30 pixels are left, too few for the field and its list.
  HWND low = make("low", WS_POPUP | WS_VISIBLE, 0, screen - 40, 200, 40);
  // Made directly, since its parent is this low window and not the fixture's.
  combo = CreateWindowExA(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 120,
                          120, low, reinterpret_cast<HMENU>(UINT_PTR{kId}), nullptr, nullptr);
  for (const char *f : kFruits) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  pump();
  HWND list = FindWindowA("ComboLBox", nullptr);
  ASSERT_NE(list, nullptr);
  RECT field, popup;
  GetWindowRect(combo, &field);
  GetWindowRect(list, &popup);
  EXPECT_EQ(popup.bottom, field.top);
  EXPECT_GE(popup.top, 0);
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
  // Takes the combo box with it, as a child of this window.
  DestroyWindow(low);
}

TEST_F(ComboTest, TheWindowKeepsTheFieldHeightAndRemembersTheDroppedOne) {
  makeCombo(CBS_DROPDOWNLIST, 60);
  RECT r, full;
  GetWindowRect(combo, &r);
  // An index of -1 asks for the height of the field rather than that of a list row.
  int field = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  EXPECT_EQ(r.bottom - r.top, field);
  SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&full));
  EXPECT_EQ(full.bottom - full.top, 60);
  // Resizing splits the numbers: the width of 150 applies to the window, while the height of 90
  // only replaces the remembered dropped height.
  SetWindowPos(combo, nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(combo, &r);
  EXPECT_EQ(r.bottom - r.top, field);
  EXPECT_EQ(r.right - r.left, 150);
  SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&full));
  EXPECT_EQ(full.bottom - full.top, 90);
  // A short list scrolls: the highlight stays in view.
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(dropped());
  key(VK_END);
  pump();
  // Six rows do not fit in what the 90 pixels leave below the field, so showing the last one means
  // the first has scrolled away.
  EXPECT_GT(SendMessageA(combo, CB_GETTOPINDEX, 0, 0), 0);
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_FALSE(dropped());
}

TEST_F(ComboTest, SearchesItemDataAndTexts) {
  makeCombo();
  // start is the item before the first one tried, and -1 begins at the top. From 2 the search
  // tries 3, 4, 5, 0, 1 and finally 2 itself, which is why "cherry" is still found there.
  auto find = [&](UINT msg, int start, const char *s) {
    return static_cast<int>(
        SendMessageA(combo, msg, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(s)));
  };
  struct Case {
    UINT msg;
    int start;
    const char *s;
    int want;
  } cases[] = {
      {CB_FINDSTRINGEXACT, -1, "cherry", 2},
      {CB_FINDSTRINGEXACT, -1, "CHERRY", 2},
      {CB_FINDSTRINGEXACT, -1, "cher", CB_ERR},
      {CB_FINDSTRINGEXACT, 2, "cherry", 2},  // wraps round
      {CB_FINDSTRINGEXACT, 99, "apple", 0},
      {CB_FINDSTRING, -1, "b", 1},
      {CB_FINDSTRING, -1, "DAM", 3},
      {CB_FINDSTRING, -1, "zebra", CB_ERR},
      {CB_FINDSTRINGEXACT, -1, "", CB_ERR},
  };
  for (const Case &c : cases) EXPECT_EQ(find(c.msg, c.start, c.s), c.want) << c.s;
  EXPECT_EQ(find(CB_SELECTSTRING, -1, "el"), 4);
  EXPECT_EQ(cur(), 4);
  // A failed search leaves the selection where it was.
  EXPECT_EQ(find(CB_SELECTSTRING, -1, "zz"), CB_ERR);
  EXPECT_EQ(cur(), 4);
  EXPECT_TRUE(notices().empty());  // nothing for changes made by messages

  for (int i = 0; i < 6; ++i) EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, i, 100 + i), CB_OKAY);
  // With six items the last index is 5, so 6 is refused.
  EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 6, 1), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 3, 0), 103);
  EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(-1), 0), CB_ERR);
  // Inserting and deleting keep the data with its item and the selection on it.
  EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zero")), 0);
  // The new item at 0 pushes all others down by one: the selection goes from 4 to 5, and the data
  // 103 of "damson" from 3 to 4.
  EXPECT_EQ(cur(), 5);
  EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 4, 0), 103);
  EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 99, reinterpret_cast<LPARAM>("x")), CB_ERR);
  // Deletes the selected "elder" and returns the 6 items that remain. The selection is cleared
  // rather than passed on to a neighbour.
  EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 5, 0), 6);
  EXPECT_EQ(cur(), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 6, 0), CB_ERR);
  char buf[32];
  // Returns the length without the closing zero. The message carries no buffer size, so the buffer
  // must be large enough for the text.
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buf)), 5);
  EXPECT_STREQ(buf, "apple");
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 2, 0), 6);
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(buf)), CB_ERR);
  // The window text is the selected item's.
  EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(GetWindowTextLengthA(combo), 6);
  EXPECT_EQ(GetWindowTextA(combo, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "banana");
  // Clearing the selection returns CB_ERR even though it works; the empty window text on the next
  // line shows that it did.
  EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
  EXPECT_EQ(GetWindowTextA(combo, buf, sizeof buf), 0);
  EXPECT_EQ(SendMessageA(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
}

// Letters compare without regard to case, so "Banana" comes before "fig". The two apples differ
// only in case and come out in the order they were added.
TEST_F(ComboTest, SortedListsPlaceNewItemsByText) {
  combo = child(WC_COMBOBOX, "", CBS_DROPDOWNLIST | CBS_SORT, 10, 10, 120, 100, kId);
  for (const char *s : {"pear", "Apple", "fig", "apple", "Banana"})
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  std::vector<std::string> got;
  char buf[16];
  for (int i = 0; i < 5; ++i) {
    SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
    got.emplace_back(buf);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"Apple", "apple", "Banana", "fig", "pear"}));
}

TEST_F(ComboTest, WindowTextNeverSplitsACharacter) {
  makeCombo();
  SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("d\xC3\xA9j\xC3\xA0"));
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  char buf[8];
  // Filled with a visible letter, so that the closing zero read back below must have been written
  // by the call.
  memset(buf, 'x', sizeof buf);
  // Three bytes leave room for two of text. "d" takes one and "é" needs two, so the copy stops
  // after the first character.
  EXPECT_EQ(GetWindowTextA(combo, buf, 3), 1);  // "d", not half of the "é"
  EXPECT_STREQ(buf, "d");
}

TEST_F(ComboTest, DestroyedWhileDropped) {
  makeCombo();
  click(50, 15);
  pump();
  EXPECT_TRUE(dropped());
  // The list is a window of its own and holds the mouse while dropped, so destroying the combo box
  // must remove it and give up the capture.
  DestroyWindow(combo);
  pump();
  EXPECT_EQ(FindWindowA("ComboLBox", nullptr), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ComboTest, ExtendedItemsCarryImagesAndData) {
  HIMAGELIST images = ImageList_Create(10, 10, ILC_COLOR32, 2, 1);
  // One strip of 20 x 10 pixels, which the image list cuts into two 10 x 10 pictures. All of it
  // starts red, then columns 10 to 19 are painted blue.
  std::vector<uint32_t> px(20 * 10, 0x00FF0000);  // two red pictures
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) px[static_cast<size_t>(y) * 20 + x] = 0x000000FF;  // then blue
  HBITMAP strip = CreateBitmap(20, 10, 1, 32, px.data());
  // Returns the index of the first picture added, 0 in an empty list.
  ASSERT_EQ(ImageList_Add(images, strip, nullptr), 0);
  DeleteObject(strip);
  combo = child(WC_COMBOBOXEX, "", CBS_DROPDOWNLIST, 10, 10, 150, 120, kId);
  EXPECT_EQ(SendMessageA(combo, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images)), 0);
  EXPECT_EQ(SendMessageA(combo, CBEM_GETIMAGELIST, 0, 0), reinterpret_cast<LRESULT>(images));
  const char *names[] = {"Lung", "Bone", "Brain"};
  for (int i = 0; i < 3; ++i) {
    COMBOBOXEXITEMA it{};
    it.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
    // An index of -1 appends, so the returned position equals i.
    it.iItem = -1;
    it.pszText = const_cast<char *>(names[i]);
    // Alternates between the two pictures: items 0 and 2 get the red one, item 1 the blue one.
    it.iImage = it.iSelectedImage = i % 2;
    it.lParam = 500 + i;
    EXPECT_EQ(SendMessageA(combo, CBEM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)), i);
  }
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), 501);
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>("brain")),
            2);
  COMBOBOXEXITEMA got{};
  char buf[3];
  got.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_LPARAM;
  got.iItem = 2;
  got.pszText = buf;
  // Three bytes hold two letters and the closing zero, so "Brain" is cut to "Br".
  got.cchTextMax = sizeof buf;
  EXPECT_TRUE(SendMessageA(combo, CBEM_GETITEM, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_STREQ(buf, "Br");
  EXPECT_EQ(got.iImage, 0);
  EXPECT_EQ(got.lParam, 502);
  got.iItem = 3;
  EXPECT_FALSE(SendMessageA(combo, CBEM_GETITEM, 0, reinterpret_cast<LPARAM>(&got)));
  // A row has to be at least as high as the 10-pixel pictures, even if the font needs less.
  EXPECT_GE(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0), 10);
  // The field shows the selected item's picture at its left.
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  pump();
  RECT r;
  GetWindowRect(combo, &r);
  int midY = (r.top + r.bottom) / 2;
  EXPECT_EQ(ctltest::screenPixel(r.left + 8, midY), 0x0000FFu);
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  pump();
  EXPECT_EQ(ctltest::screenPixel(r.left + 8, midY), 0xFF0000u);
  // Its notices come from the extended box itself.
  log().clear();
  click(r.left + 40, midY);
  pump();
  // Half of five row heights is two and a half rows, the middle of row 2, plus one pixel for the
  // border.
  POINT p{r.left + 40,
          r.bottom + 1 + static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0)) * 5 / 2};
  click(p.x, p.y);
  pump();
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
  auto cmds = commands();
  ASSERT_FALSE(cmds.empty());
  // The notice carries the id of the extended box, so the parent need not know of any window
  // inside it.
  EXPECT_EQ(cmds.back(), std::make_pair(kId, CBN_SELCHANGE));
  // The box draws from the image list without owning it, so the window is destroyed first and the
  // list after it.
  DestroyWindow(combo);
  ImageList_Destroy(images);
}

}  // namespace
