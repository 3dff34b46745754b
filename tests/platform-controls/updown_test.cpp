// The up-down control by injected clicks: steps within its range, the
// buddy edit's integer, the parent's scroll messages with SB_ENDSCROLL
// last, and a step the parent refuses.
#include "fixture.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

class UpDownTest : public ControlTest {
 protected:
  // (code, position) of the parent's WM_VSCROLL / WM_HSCROLL from the control.
  std::vector<std::pair<int, int>> scrolls(UINT kind = WM_VSCROLL) const {
    std::vector<std::pair<int, int>> out;
    for (const MSG &m : log().msgs)
      if (m.hwnd == parent && m.message == kind)
        out.emplace_back(LOWORD(m.wParam), static_cast<short>(HIWORD(m.wParam)));
    return out;
  }
};

using Scrolls = std::vector<std::pair<int, int>>;

TEST_F(UpDownTest, ClicksStepWithinTheRangeAndEndTheScroll) {
  HWND edit = child(WC_EDIT, "", WS_BORDER, 10, 10, 60, 20, 5);
  HWND spin = child(UPDOWN_CLASS, nullptr, UDS_AUTOBUDDY | UDS_SETBUDDYINT, 70, 10, 16, 20, 6);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
  SendMessageA(spin, UDM_SETRANGE32, 10, 12);
  EXPECT_EQ(SendMessageA(spin, UDM_SETPOS32, 0, 500), 0) << "the old position";
  char text[16];
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "12") << "clamped, in the buddy";
  pump();
  log().clear();
  click(78, 25);  // the lower half: down
  pump();
  EXPECT_EQ(scrolls(), (Scrolls{{SB_THUMBPOSITION, 11}, {SB_ENDSCROLL, 11}}));
  click(78, 25);
  click(78, 25);  // at the minimum: nothing moves, the scroll still ends
  click(78, 12);  // up
  pump();
  EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 11);
  const Scrolls all = scrolls();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().first, SB_ENDSCROLL);

  // A number typed into the buddy is where the next step starts from; text
  // that is not one reports an error.
  SetWindowTextA(edit, "10");
  click(78, 12);
  pump();
  EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 11);
  SetWindowTextA(edit, "1,000");
  BOOL error = FALSE;
  SendMessageA(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  EXPECT_TRUE(error);
  int lo = 0, hi = 0;
  SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 12);
}

TEST_F(UpDownTest, TheParentMayRefuseAStep) {
  HWND spin = child(UPDOWN_CLASS, nullptr, UDS_HORZ, 10, 10, 32, 16, 6);
  SendMessageA(spin, UDM_SETRANGE32, 0, 1000);
  SendMessageA(spin, UDM_SETPOS32, 0, 250);
  bool refuse = true;
  handle(parent, WM_NOTIFY, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
    auto *nm = reinterpret_cast<NMUPDOWN *>(l);
    if (nm->hdr.code != UDN_DELTAPOS) return 0;
    handled = true;
    EXPECT_EQ(nm->iPos, 250);
    EXPECT_EQ(nm->iDelta, 1);
    return refuse ? 1 : 0;
  });
  pump();
  log().clear();
  click(35, 15);  // the right half: up
  pump();
  EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 250);
  EXPECT_EQ(scrolls(WM_HSCROLL), (Scrolls{{SB_ENDSCROLL, 250}}));
  refuse = false;
  click(35, 15);
  pump();
  EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 251);
  handle(parent, WM_NOTIFY, nullptr);
}

}  // namespace
