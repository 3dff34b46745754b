// The tab control by injected mouse and keys (TCN_SELCHANGING may refuse,
// TCN_SELCHANGE follows), its items with images, rectangles and hit tests;
// the read-only rich edit's text, format and background.
#include <cstring>

#include "fixture.h"
#include "platform/win/display/metrics.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

constexpr int kId = 21;

// Each test calls makeTabs first, then drives the control and compares seen with the expected
// notices in order. A test that goes through several steps clears seen between them.
class TabTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // The handler is installed before the control exists. It reads tab and refuse afresh at each
    // notice, so makeTabs can fill in tab later and a test can switch refuse midway.
    handle(parent, WM_NOTIFY, [this](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
      auto *nm = reinterpret_cast<NMHDR *>(lp);
      handled = true;
      if (nm->hwndFrom != tab || nm->idFrom != static_cast<UINT_PTR>(kId)) return 0;
      // The selection is queried while the notice is being handled, so "changing" records the tab
      // being left and "change" the one arrived at: going from 0 to 2 gives "changing 0", "change
      // 2".
      int sel = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
      if (nm->code == TCN_SELCHANGING) seen.push_back("changing " + std::to_string(sel));
      if (nm->code == TCN_SELCHANGE) seen.push_back("change " + std::to_string(sel));
      // A nonzero answer to TCN_SELCHANGING keeps the old selection, and then no TCN_SELCHANGE
      // follows.
      return nm->code == TCN_SELCHANGING ? refuse : 0;
    });
  }
  // Inserts at index 99, past the end, which appends; the message answers with the real index, 0
  // to 2. Notices from the set-up are dropped at the end, so tests start with seen empty.
  void makeTabs(HIMAGELIST images = nullptr) {
    tab = child(WC_TABCONTROL, "", WS_TABSTOP, 0, 0, 280, 150, kId);
    if (images) SendMessageA(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    const char *names[] = {"Patients", "Queries", "Desktop"};
    for (int i = 0; i < 3; ++i) {
      TCITEMA it{};
      it.mask = TCIF_TEXT | TCIF_PARAM | (images ? TCIF_IMAGE : 0u);
      it.pszText = const_cast<char *>(names[i]);
      // Alternates between two images: tabs 0, 1 and 2 get images 0, 1 and 0, and lParam 10, 11
      // and 12.
      it.iImage = i % 2;
      it.lParam = 10 + i;
      EXPECT_EQ(SendMessageA(tab, TCM_INSERTITEM, 99, reinterpret_cast<LPARAM>(&it)), i);
    }
    pump();
    seen.clear();
  }
  RECT rectOf(int i) {
    RECT r{};
    EXPECT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  // The rectangle is in the control's client coordinates. They serve as click coordinates without
  // conversion because makeTabs puts the control at (0, 0).
  void clickTab(int i) {
    RECT r = rectOf(i);
    click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    pump();
  }
  int cur() { return static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0)); }
  HWND tab = nullptr;
  std::vector<std::string> seen;
  LRESULT refuse = FALSE;
};

using S = std::vector<std::string>;

TEST_F(TabTest, ClicksAndKeysAskThenTell) {
  makeTabs();
  EXPECT_EQ(cur(), -1);
  EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 0, 0), -1);  // the previous one; no notices
  EXPECT_TRUE(seen.empty());
  clickTab(2);
  EXPECT_EQ(seen, (S{"changing 0", "change 2"}));
  EXPECT_EQ(GetFocus(), tab);
  seen.clear();
  clickTab(2);  // the selected tab again: nothing
  EXPECT_TRUE(seen.empty());
  key(VK_LEFT);
  pump();
  EXPECT_EQ(cur(), 1);
  EXPECT_EQ(seen, (S{"changing 2", "change 1"}));
  seen.clear();
  // Both the click and the key ask and are turned down. The selection stays at 1, so the same
  // "changing 1" is recorded twice.
  refuse = TRUE;
  clickTab(0);
  key(VK_RIGHT);
  pump();
  EXPECT_EQ(cur(), 1);
  EXPECT_EQ(seen, (S{"changing 1", "changing 1"}));
  refuse = FALSE;
  seen.clear();
  // Home goes from 1 to 0 and gives the only pair of notices; Left on the first tab does not even
  // ask.
  key(VK_HOME);
  pump();
  key(VK_LEFT);  // already first
  pump();
  EXPECT_EQ(seen, (S{"changing 1", "change 0"}));
  // An index past the last tab answers -1 and leaves the selection alone.
  EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 7, 0), -1);
  EXPECT_EQ(cur(), 0);
  EXPECT_EQ(SendMessageA(tab, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(TabTest, ItemsRectanglesAndImages) {
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 48);
  // The 32 x 16 strip holds two 16 x 16 images, all green, so either one can be recognised by its
  // colour on the screen.
  std::vector<uint32_t> px(32 * 16, 0x0000FF00);
  HBITMAP strip = CreateBitmap(32, 16, 1, 32, px.data());
  ImageList_Add(images, strip, nullptr);
  // The image list keeps its own copy of the pixels, so the bitmap can go at once.
  DeleteObject(strip);
  makeTabs(images);
  EXPECT_EQ(SendMessageA(tab, TCM_GETIMAGELIST, 0, 0), reinterpret_cast<LRESULT>(images));
  EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);
  // Side by side in one row, at least as high as the images.
  RECT a = rectOf(0), b = rectOf(1), c = rectOf(2);
  EXPECT_EQ(a.right, b.left);
  EXPECT_EQ(b.right, c.left);
  EXPECT_EQ(a.top, b.top);
  EXPECT_GE(a.bottom - a.top, 16);
  RECT none{};
  EXPECT_FALSE(SendMessageA(tab, TCM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&none)));
  // The display area lies below the row and inside the frame; the larger
  // form gives back the window rectangle.
  RECT area{0, 0, 280, 150};
  SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.top, a.bottom);
  EXPECT_GT(area.left, 0);
  EXPECT_LT(area.right, 280);
  SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.bottom, 150);
  TCHITTESTINFO hit{{(b.left + b.right) / 2, (b.top + b.bottom) / 2}, 0};
  EXPECT_EQ(SendMessageA(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_TRUE(hit.flags & TCHT_ONITEM);
  // A point near the bottom right corner, far below the row of tabs.
  hit.pt = POINT{270, 140};
  EXPECT_EQ(SendMessageA(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
  EXPECT_EQ(hit.flags, TCHT_NOWHERE);
  // The image stands at the left of its tab.
  SendMessageA(tab, TCM_SETCURSEL, 0, 0);
  pump();
  // Looks at tab 1: 6 pixels in from its left edge to the image, then 8, half the image's width,
  // to reach its middle.
  EXPECT_EQ(ctltest::screenPixel(b.left + 6 + 8, (b.top + b.bottom) / 2), 0x00FF00u);
  // Room for four characters and the terminator, so "Desktop" comes back cut to "Desk".
  char buf[5];
  TCITEMA it{};
  it.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  EXPECT_TRUE(SendMessageA(tab, TCM_GETITEM, 2, reinterpret_cast<LPARAM>(&it)));
  EXPECT_STREQ(buf, "Desk");
  EXPECT_EQ(it.iImage, 0);
  EXPECT_EQ(it.lParam, 12);
  // Deleting moves the selection with its item.
  SendMessageA(tab, TCM_SETCURSEL, 2, 0);
  EXPECT_TRUE(SendMessageA(tab, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(cur(), 1);
  EXPECT_TRUE(SendMessageA(tab, TCM_DELETEITEM, 1, 0));
  EXPECT_EQ(cur(), -1);
  EXPECT_FALSE(SendMessageA(tab, TCM_DELETEITEM, 5, 0));
  EXPECT_TRUE(SendMessageA(tab, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 0);
  // The control goes before the image list, so it never holds a destroyed list.
  DestroyWindow(tab);
  ImageList_Destroy(images);
}

class RichEditTest : public ControlTest {};

TEST_F(RichEditTest, TextFormatAndBackground) {
  HWND re = child(RICHEDIT_CLASS, "", ES_MULTILINE | ES_READONLY, 10, 10, 200, 80, 30);
  ASSERT_NE(re, nullptr);
  SetWindowTextA(re, "Viewer 3.2\r\nAll rights reserved");
  char buf[64];
  // 10 characters, 2 for the line break and 19 more: the break counts as both CR and LF.
  EXPECT_EQ(GetWindowTextA(re, buf, sizeof buf), 31);
  EXPECT_STREQ(buf, "Viewer 3.2\r\nAll rights reserved");
  // Typing changes nothing.
  SetFocus(re);
  text("x");
  key(VK_BACK);
  pump();
  EXPECT_EQ(GetWindowTextLengthA(re), 31);

  COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The answer is the previous colour, here the default window colour.
  EXPECT_EQ(SendMessageA(re, EM_SETBKGNDCOLOR, 0, face),
            static_cast<LRESULT>(GetSysColor(COLOR_WINDOW)));
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  // Only the face and the size are taken from cf; the other fields are left as they were in the
  // control.
  cf.dwMask = CFM_FACE | CFM_SIZE;
  cf.yHeight = 144;
  strcpy(cf.szFaceName, "Arial");
  EXPECT_TRUE(SendMessageA(re, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
  CHARFORMATA got{};
  got.cbSize = sizeof got;
  SendMessageA(re, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.yHeight, 144);
  EXPECT_STREQ(got.szFaceName, "Arial");
  EXPECT_TRUE(got.dwEffects & CFE_AUTOCOLOR);  // untouched by a mask without CFM_COLOR
  // The font follows: 144 twips at 96 pixels per inch is 10 pixels high.
  LOGFONTA lf{};
  GetObjectA(reinterpret_cast<HGDIOBJ>(SendMessageA(re, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  // 144 * 96 / 1440 is 9.6, rounded to 10; the minus sign means character height rather than cell
  // height.
  EXPECT_EQ(lf.lfHeight, -10);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  // A format of the wrong size is refused.
  CHARFORMATA bad = cf;
  // 12 bytes matches no form of the structure.
  bad.cbSize = 12;
  bad.yHeight = 999;
  EXPECT_FALSE(SendMessageA(re, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&bad)));
  // Paints before the pixel is read. The point lies 5 pixels inside the bottom right corner of the
  // 200 x 80 control, clear of the two short lines of text.
  pump();
  // The background colour fills what the text leaves free.
  EXPECT_EQ(ctltest::screenPixel(10 + 195, 10 + 75), ctltest::rgbOf(face));
  // With wParam 1 the control goes back to the system window colour and ignores lParam; the answer
  // is again the colour before.
  EXPECT_EQ(SendMessageA(re, EM_SETBKGNDCOLOR, 1, 0), static_cast<LRESULT>(face));
  pump();
  EXPECT_EQ(ctltest::screenPixel(10 + 195, 10 + 75), ctltest::rgbOf(GetSysColor(COLOR_WINDOW)));
  // Some ink of the text in its first line.
  bool ink = false;
  // Stops at the first pixel that has exactly the text colour; blended edge pixels do not count.
  for (int x = 11; x < 80 && !ink; ++x)
    for (int y = 11; y < 22 && !ink; ++y)
      ink = ctltest::screenPixel(x, y) == ctltest::rgbOf(GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_TRUE(ink);
}

}  // namespace
