// The X11 presenter without a display: the headless answer, and the key
// tables the reader translates with.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/display/x11/x11.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/window.h"
#include "platform/win/user/winuser.h"

namespace {

TEST(X11Headless, NoDisplayLeavesTheHeadlessPresenter) {
  const char *d = getenv("DISPLAY");
  if (d && *d) GTEST_SKIP() << "a display is set (CTest runs this without one)";
  std::string why;
  EXPECT_FALSE(display::startX11(&why));
  EXPECT_NE(why.find("cannot open display"), std::string::npos) << why;
  EXPECT_STREQ(display::presenterName(), "headless");
  EXPECT_EQ(display::x11(), nullptr);
  EXPECT_EQ(display::makeX11("unix:65000", &why), nullptr);
}

TEST(X11Headless, KeysymsToVirtualKeys) {
  struct Row {
    unsigned long keysym;
    uint32_t vk;
    bool extended;
  };
  const Row rows[] = {
      {XK_a, 'A', false},
      {XK_Z, 'Z', false},
      {XK_7, '7', false},
      {XK_F1, VK_F1, false},
      {XK_F12, VK_F12, false},
      {XK_Left, VK_LEFT, true},
      {XK_KP_Left, VK_LEFT, false},
      {XK_Prior, VK_PRIOR, true},
      {XK_Next, VK_NEXT, true},
      {XK_Home, VK_HOME, true},
      {XK_End, VK_END, true},
      {XK_Insert, VK_INSERT, true},
      {XK_Delete, VK_DELETE, true},
      {XK_Return, VK_RETURN, false},
      {XK_KP_Enter, VK_RETURN, true},
      {XK_Escape, VK_ESCAPE, false},
      {XK_Tab, VK_TAB, false},
      {XK_space, VK_SPACE, false},
      {XK_BackSpace, VK_BACK, false},
      {XK_KP_0, VK_NUMPAD0, false},
      {XK_KP_9, VK_NUMPAD9, false},
      {XK_KP_Add, VK_ADD, false},
      {XK_KP_Subtract, VK_SUBTRACT, false},
      {XK_KP_Multiply, VK_MULTIPLY, false},
      {XK_KP_Divide, VK_DIVIDE, true},
      {XK_KP_Decimal, VK_DECIMAL, false},
      {XK_semicolon, VK_OEM_1, false},
      {XK_equal, VK_OEM_PLUS, false},
      {XK_comma, VK_OEM_COMMA, false},
      {XK_minus, VK_OEM_MINUS, false},
      {XK_period, VK_OEM_PERIOD, false},
      {XK_slash, VK_OEM_2, false},
      {XK_grave, VK_OEM_3, false},
      {XK_bracketleft, VK_OEM_4, false},
      {XK_backslash, VK_OEM_5, false},
      {XK_bracketright, VK_OEM_6, false},
      {XK_apostrophe, VK_OEM_7, false},
      {XK_Menu, VK_APPS, true},
      {XK_Pause, VK_PAUSE, false},
      {XK_Break, VK_CANCEL, true},
      {XK_Shift_L, VK_LSHIFT, false},
      {XK_Shift_R, VK_RSHIFT, false},
      {XK_Control_L, VK_LCONTROL, false},
      {XK_Control_R, VK_RCONTROL, true},
      {XK_Alt_L, VK_LMENU, false},
      {XK_Alt_R, VK_RMENU, true},
      {XK_Caps_Lock, VK_CAPITAL, false},
      {XK_Num_Lock, VK_NUMLOCK, true},
      {XK_Scroll_Lock, VK_SCROLL, false},
      {XK_eacute, 0, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.keysym);
    display::X11Key k = display::x11KeyOf(r.keysym);
    EXPECT_EQ(k.vk, r.vk);
    EXPECT_EQ(k.extended, r.extended);
  }
}

TEST(X11Headless, KeysymCharactersAsUtf8Bytes) {
  struct Row {
    unsigned long keysym;
    std::string utf8;
  };
  const Row rows[] = {
      {XK_a, "a"},
      {XK_eacute, "\xC3\xA9"},
      {XK_EuroSign, "\xE2\x82\xAC"},
      {0x01000000 + 0x1F600, "\xF0\x9F\x98\x80"},  // a Unicode keysym beyond the BMP
      {0x01000000 + 0xD800, ""},                   // a lone surrogate types nothing
      {XK_F1, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.keysym);
    uint8_t bytes[4];
    int n = display::x11Utf8(display::x11KeysymChar(r.keysym), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), static_cast<size_t>(n)), r.utf8);
  }
}

}  // namespace

namespace {

// A cursor made from bitmaps reaches the presenter as a picture: the mask's
// set bits see-through, the rest the colour picture's pixels.
TEST(X11Headless, CursorPictureFromBitmaps) {
  constexpr int kSide = 16;
  // One-bit rows are padded to 16 bits: two bytes a row. The left half of
  // each row is opaque (mask 0), the right half see-through.
  std::vector<uint8_t> maskBits(kSide * 2);
  for (int y = 0; y < kSide; ++y) maskBits[y * 2 + 1] = 0xFF;
  std::vector<uint32_t> colour(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) colour[y * kSide + x] = y < 8 ? 0x000000 : 0xFFFFFF;
  ICONINFO info{};
  info.fIcon = FALSE;
  info.xHotspot = 3;
  info.yHotspot = 5;
  info.hbmMask = CreateBitmap(kSide, kSide, 1, 1, maskBits.data());
  info.hbmColor = CreateBitmap(kSide, kSide, 1, 32, colour.data());
  HICON cursor = CreateIconIndirect(&info);
  ASSERT_TRUE(cursor);
  display::CursorPicture pic;
  ASSERT_TRUE(user::cursorPicture(cursor, &pic));
  EXPECT_EQ(pic.width, kSide);
  EXPECT_EQ(pic.height, kSide);
  EXPECT_EQ(pic.hotX, 3);
  EXPECT_EQ(pic.hotY, 5);
  EXPECT_EQ(pic.argb[0], 0xFF000000u);               // opaque black
  EXPECT_EQ(pic.argb[12 * kSide + 2], 0xFFFFFFFFu);  // opaque white
  EXPECT_EQ(pic.argb[12 * kSide + 12], 0u);          // see-through
  EXPECT_FALSE(user::cursorPicture(nullptr, &pic));
  DestroyIcon(cursor);
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
}

}  // namespace

// Input read late keeps the server's spacing: two presses 80 ms apart on
// the server, read 600 ms apart, stay 80 ms apart (a double click); a
// stamp is never later than its reading, and a server clock that goes
// back, a missing server time or a wrap start from the reading again.
TEST(X11Headless, InputStampsKeepTheServersSpacing) {
  display::X11InputClock clock;
  EXPECT_EQ(clock.stamp(5000, 100), 100u);    // the first: when read
  EXPECT_EQ(clock.stamp(5080, 700), 180u);    // read late: the server's 80 ms
  EXPECT_EQ(clock.stamp(5100, 710), 200u);
  EXPECT_EQ(clock.stamp(5900, 750), 750u);    // would be later than read
  EXPECT_EQ(clock.stamp(5910, 900), 760u);
  EXPECT_EQ(clock.stamp(4000, 1000), 1000u);  // the server's clock went back
  EXPECT_EQ(clock.stamp(0, 1200), 1200u);     // no server time
  EXPECT_EQ(clock.stamp(4010, 1300), 1010u);
  display::X11InputClock wrapping;
  EXPECT_EQ(wrapping.stamp(0xFFFFFFF0ul, 50), 50u);
  EXPECT_EQ(wrapping.stamp(0x10ul, 400), 82u);  // 32 ms later, across the wrap
}
