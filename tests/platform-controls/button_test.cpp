// Buttons and statics driven by injected input: when BN_CLICKED comes, what
// the auto types check, owner-drawn states, statics' clicks and pictures.
#include "fixture.h"
#include "platform/win/display/metrics.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

using support::rgbOf;
using support::screenPixel;

using Commands = std::vector<std::pair<int, int>>;


class ButtonTest : public ControlTest {};

TEST_F(ButtonTest, ClickedOnlyOnAReleaseInside) {
  HWND b = child(WC_BUTTON, "OK", BS_PUSHBUTTON, 10, 10, 80, 24, 7);
  pump();
  // Creating the button leaves messages behind, and the commands are compared as a whole list, so
  // the log starts empty.
  log().clear();
  down(20, 20);
  pump();
  // With the capture the button still hears the mouse outside its area, which ends at x 90 and y
  // 34. That is how it learns of the move to (150, 150) and the release there.
  EXPECT_EQ(GetCapture(), b);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  move(150, 150);
  pump();  // dragged out: no longer pushed
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0u);
  up(150, 150);
  pump();
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(GetCapture(), nullptr);
  click(30, 15);
  pump();
  EXPECT_EQ(commands(), (Commands{{7, BN_CLICKED}}));
  // Space pressed and released, and BM_CLICK, click it too.
  log().clear();
  key(VK_SPACE);
  pump();
  // Sent rather than posted, so the click is complete on return and needs no pump.
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(commands(), (Commands{{7, BN_CLICKED}, {7, BN_CLICKED}}));
  // A disabled button hears nothing.
  EnableWindow(b, FALSE);
  log().clear();
  click(30, 15);
  pump();
  EXPECT_TRUE(commands().empty());
}

TEST_F(ButtonTest, AutoTypesCheckAndRadioGroupsClearTheirSiblings) {
  HWND chk = child(WC_BUTTON, "A", BS_AUTOCHECKBOX, 10, 10, 80, 16, 1);
  HWND tri = child(WC_BUTTON, "B", BS_AUTO3STATE, 10, 30, 80, 16, 2);
  // WS_GROUP starts a new group, so R1 and R2 belong together and R3 stands alone, although all
  // three have the same parent.
  HWND r1 = child(WC_BUTTON, "R1", BS_AUTORADIOBUTTON | WS_GROUP, 10, 50, 80, 16, 3);
  HWND r2 = child(WC_BUTTON, "R2", BS_AUTORADIOBUTTON, 10, 70, 80, 16, 4);
  HWND r3 = child(WC_BUTTON, "R3", BS_AUTORADIOBUTTON | WS_GROUP, 10, 90, 80, 16, 5);
  pump();
  click(15, 18);
  pump();
  EXPECT_EQ(SendMessageA(chk, BM_GETCHECK, 0, 0), BST_CHECKED);
  click(15, 18);
  pump();
  EXPECT_EQ(SendMessageA(chk, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // One click per step, starting from unchecked; the third click closes the circle.
  const LRESULT cycle[] = {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED};
  for (LRESULT want : cycle) {
    click(15, 38);
    pump();
    EXPECT_EQ(SendMessageA(tri, BM_GETCHECK, 0, 0), want);
  }
  // A two-state box takes an indeterminate request as checked.
  SendMessageA(chk, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessageA(chk, BM_GETCHECK, 0, 0), BST_CHECKED);

  // Checked by message first, so the clicks on R1 and R2 can show that they leave the other group
  // alone.
  SendMessageA(r3, BM_SETCHECK, BST_CHECKED, 0);  // another group
  click(15, 58);
  pump();
  EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_CHECKED);
  click(15, 78);
  pump();
  EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent, 4), BST_CHECKED);
  // Works on the id range 3 to 5 and not on groups: it checks 3 and clears 4 and 5, so R3 loses
  // its mark here though a click on R1 left it.
  CheckRadioButton(parent, 3, 5, 3);
  EXPECT_EQ(IsDlgButtonChecked(parent, 3), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent, 4), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent, 5), BST_UNCHECKED);
}

// Owner drawing switched on after creation: the parent draws at every
// state change, with the action that changed and the state as it is now.
TEST_F(ButtonTest, OwnerDrawnButtonsDrawAtEveryStateChange) {
  HWND b = child(WC_BUTTON, "X", BS_PUSHBUTTON, 10, 10, 60, 20, 9);
  pump();
  // BS_PUSHBUTTON is 0, so the OR yields exactly BS_OWNERDRAW. Another starting type would leave
  // its own bits mixed into the type field.
  SetWindowLongA(b, GWL_STYLE, static_cast<LONG>(GetWindowLongA(b, GWL_STYLE) | BS_OWNERDRAW));
  // The fields are copied out, because the structure behind lp is only good while the message is
  // handled.
  struct Seen {
    UINT action, state, ctlType, ctlId;
    RECT rc;
    bool dc;
  };
  std::vector<Seen> seen;
  handle(parent, WM_DRAWITEM, [&](HWND, UINT, WPARAM wp, LPARAM lp, bool &handled) -> LRESULT {
    auto *di = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
    EXPECT_EQ(wp, 9u);
    seen.push_back({di->itemAction, di->itemState, di->CtlType, di->CtlID, di->rcItem,
                    di->hDC != nullptr && di->hwndItem == b});
    FillRect(di->hDC, &di->rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
    handled = true;
    return TRUE;
  });
  // Asks for the first whole drawing, so that the list begins with ODA_DRAWENTIRE.
  InvalidateRect(b, nullptr, TRUE);
  pump();
  down(15, 15);
  pump();
  up(15, 15);
  pump();
  SetFocus(parent);
  pump();
  struct Want {
    UINT action, state;
  };
  const Want want[] = {
      {ODA_DRAWENTIRE, 0},                     // painted
      {ODA_FOCUS, ODS_FOCUS},                  // pressed: focus first,
      {ODA_SELECT, ODS_FOCUS | ODS_SELECTED},  // then pushed
      {ODA_SELECT, ODS_FOCUS},                 // released
      {ODA_FOCUS, 0},                          // focus gone
  };
  // Stops the test on a wrong count, since the loop below runs over seen and would otherwise read
  // past the end of want.
  ASSERT_EQ(seen.size(), std::size(want));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].action, want[i].action) << i;
    EXPECT_EQ(seen[i].state, want[i].state) << i;
    EXPECT_EQ(seen[i].ctlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(seen[i].ctlId, 9u);
    // The rectangle is in the button's own coordinates, so it ends at 60 and 20, the size, and not
    // at 70 and 30.
    EXPECT_EQ(seen[i].rc.right, 60);
    EXPECT_EQ(seen[i].rc.bottom, 20);
    EXPECT_TRUE(seen[i].dc);
  }
  EXPECT_EQ(screenPixel(40, 20), rgbOf(GetSysColor(COLOR_HIGHLIGHT)));
  // No pump follows: the button has to redraw itself within EnableWindow for the last entry to
  // show the disabled state.
  EnableWindow(b, FALSE);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().state & ODS_DISABLED, static_cast<UINT>(ODS_DISABLED));
}

// The push button covers pixels 10 to 49 across and 10 to 29 down, so (10, 10) and (49, 29) are
// its outermost corners, light at the top left and dark at the bottom right.
TEST_F(ButtonTest, ClassicPicturesOfPushAndCheck) {
  HWND push = child(WC_BUTTON, "", BS_PUSHBUTTON, 10, 10, 40, 20, 1);
  HWND chk = child(WC_BUTTON, "", BS_CHECKBOX, 10, 40, 40, 13, 2);
  pump();
  const uint32_t face = rgbOf(GetSysColor(COLOR_BTNFACE));
  const uint32_t window = rgbOf(GetSysColor(COLOR_WINDOW));
  const uint32_t ink = rgbOf(GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(screenPixel(30, 20), face);
  EXPECT_EQ(screenPixel(10, 10), rgbOf(GetSysColor(COLOR_BTNHIGHLIGHT)));  // raised edge
  EXPECT_EQ(screenPixel(49, 29), rgbOf(GetSysColor(COLOR_3DDKSHADOW)));
  // The box: white inside a sunken edge; the tick appears when checked.
  EXPECT_EQ(screenPixel(10 + 5, 40 + 8), window);
  SendMessageA(chk, BM_SETCHECK, BST_CHECKED, 0);
  pump();
  // The same pixel as before the check, at a place the tick crosses, so only the tick can have
  // changed it.
  EXPECT_EQ(screenPixel(10 + 5, 40 + 8), ink);
  (void)push;
}

TEST_F(ButtonTest, StaticsReportClicksOnlyWithNotify) {
  HWND quiet = child(WC_STATIC, "text", SS_LEFT, 10, 10, 60, 16, 1);
  HWND loud = child(WC_STATIC, "text", SS_NOTIFY, 10, 40, 60, 16, 2);
  pump();
  log().clear();
  click(15, 15);
  pump();  // a plain static is transparent: the parent gets the press
  ASSERT_FALSE(log().only({WM_LBUTTONDOWN}).empty());
  EXPECT_TRUE(commands().empty());
  click(15, 45);
  pump();
  EXPECT_EQ(commands(), (Commands{{2, STN_CLICKED}}));
  // Text in the window-text colour on the dialog face.
  bool ink = false;
  // Any one black pixel in the first 30 x 16 pixels will do, so the test does not depend on the
  // shapes of the letters. It takes the window-text colour to be black.
  for (int x = 10; x < 40; ++x)
    for (int y = 10; y < 26; ++y) ink = ink || screenPixel(x, y) == 0;
  EXPECT_TRUE(ink);
  EXPECT_EQ(screenPixel(65, 12), rgbOf(GetSysColor(COLOR_BTNFACE)));
  (void)quiet;
  (void)loud;
}

TEST_F(ButtonTest, StaticIconsAndRectangles) {
  HWND rect = child(WC_STATIC, "", SS_BLACKRECT, 100, 10, 10, 10, 1);
  HWND icon = child(WC_STATIC, "", SS_ICON, 10, 10, 32, 32, 2);
  // A red 16 x 16 icon, opaque everywhere.
  std::vector<uint32_t> red(16 * 16, 0x00FF0000);
  // One bit per pixel makes two bytes a row for 16 rows. A zero bit in the mask means the colour
  // shows.
  std::vector<uint8_t> opaque(2 * 16, 0);
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = CreateBitmap(16, 16, 1, 32, red.data());
  ii.hbmMask = CreateBitmap(16, 16, 1, 1, opaque.data());
  HICON i = CreateIconIndirect(&ii);
  // The icon has its own copies of both bitmaps, so these can go at once.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  // An icon static refuses a bitmap: the call returns 0 and, as the next line shows, stores
  // nothing.
  EXPECT_EQ(SendMessageA(icon, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(i)), 0);
  EXPECT_EQ(SendMessageA(icon, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(i), 0);
  EXPECT_EQ(SendMessageA(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(i));
  pump();
  EXPECT_EQ(screenPixel(105, 15), rgbOf(GetSysColor(COLOR_WINDOWFRAME)));
  // The icon is drawn at its own size from the top left corner, covering 10 to 25. Pixel 26 is
  // already background, though the control itself is 32 wide.
  EXPECT_EQ(screenPixel(10, 10), 0xFF0000u);
  EXPECT_EQ(screenPixel(25, 25), 0xFF0000u);
  EXPECT_EQ(screenPixel(26, 26), rgbOf(GetSysColor(COLOR_BTNFACE)));
  // The static uses the icon without owning it, so the window goes first and the icon after it.
  DestroyWindow(icon);
  DestroyIcon(i);
  (void)rect;
}

}  // namespace
