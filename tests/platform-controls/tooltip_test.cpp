// Tooltips on the virtual clock: the initial delay, hiding on a press and
// on leaving, the automatic pop, callback texts, the maximum width, and
// tool windows and tooltips destroyed in either order.
#include "fixture.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

class TooltipTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    tool = make("T", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, parent);
    tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0,
                          0, parent, nullptr, nullptr, nullptr);
    pump();
    log().clear();
  }
  // A tool on the left half of T.
  BOOL add(LPSTR text, UINT flags = TTF_SUBCLASS, UINT_PTR id = 1) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = flags;
    ti.hwnd = tool;
    ti.uId = id;
    ti.rect = RECT{0, 0, 50, 50};
    ti.lpszText = text;
    return static_cast<BOOL>(SendMessageA(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  bool visible() const { return IsWindowVisible(tip) != FALSE; }
  void wait(uint32_t ms) {
    advance(ms);
    pump();
  }
  HWND tool = nullptr, tip = nullptr;
  char tipText[8] = "Zoom";
};

TEST_F(TooltipTest, ShowsAfterTheInitialDelayAndHidesOnPressLeaveAndTimeout) {
  ASSERT_TRUE(add(tipText));
  EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
  std::vector<UINT> codes;
  handle(tool, WM_NOTIFY, [&](HWND, UINT, WPARAM, LPARAM lp, bool &) -> LRESULT {
    codes.push_back(reinterpret_cast<NMHDR *>(lp)->code);
    return 0;
  });
  move(20, 20);
  pump();
  wait(499);
  EXPECT_FALSE(visible());
  wait(1);
  ASSERT_TRUE(visible());
  EXPECT_EQ(codes, (std::vector<UINT>{TTN_SHOW}));
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_GE(r.top, 20);  // below the cursor
  EXPECT_GT(r.right - r.left, 10);

  down(21, 20);
  pump();
  EXPECT_FALSE(visible());
  EXPECT_EQ(codes, (std::vector<UINT>{TTN_SHOW, TTN_POP}));
  up(21, 20);
  move(22, 21);  // still on the same tool: a press keeps it quiet
  pump();
  wait(1000);
  EXPECT_FALSE(visible());

  move(80, 20);  // the right half is no tool
  move(20, 30);  // back on the tool: a new rest
  pump();
  wait(500);
  EXPECT_TRUE(visible());
  wait(5000);  // the automatic pop (ten times the initial delay)
  EXPECT_FALSE(visible());

  // Leaving for a window that relays nothing hides it too.
  move(80, 20);
  move(20, 20);
  pump();
  wait(500);
  ASSERT_TRUE(visible());
  move(250, 150);
  pump();
  wait(200);
  EXPECT_FALSE(visible());
}

TEST_F(TooltipTest, RelayedEventsCallbackTextsAndTheMaximumWidth) {
  ASSERT_TRUE(add(LPSTR_TEXTCALLBACK, 0));
  EXPECT_FALSE(add(LPSTR_TEXTCALLBACK, 0));  // the same tool twice
  std::string answer = "a rather long text that wraps";
  handle(tool, WM_NOTIFY, [&](HWND, UINT, WPARAM, LPARAM lp, bool &) -> LRESULT {
    auto *info = reinterpret_cast<NMTTDISPINFOA *>(lp);
    if (info->hdr.code == TTN_GETDISPINFO) info->lpszText = answer.data();
    return 0;
  });
  auto relay = [&](UINT msg, int x, int y) {
    POINT p{x, y};
    ClientToScreen(tool, &p);
    MSG m{tool, msg, 0, MAKELPARAM(x, y), 0, p};
    SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  };
  move(20, 20);  // the cursor really is there: the tip checks before showing
  relay(WM_MOUSEMOVE, 10, 10);
  wait(500);
  ASSERT_TRUE(visible());
  RECT wide;
  GetWindowRect(tip, &wide);
  relay(WM_LBUTTONDOWN, 10, 10);
  EXPECT_FALSE(visible());

  SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 60);
  relay(WM_MOUSEMOVE, 70, 10);
  relay(WM_MOUSEMOVE, 10, 10);
  wait(500);
  ASSERT_TRUE(visible());
  RECT narrow;
  GetWindowRect(tip, &narrow);
  EXPECT_LE(narrow.right - narrow.left, 60 + 6);
  EXPECT_GT(narrow.bottom - narrow.top, wide.bottom - wide.top);

  // An empty answer shows nothing.
  answer.clear();
  relay(WM_MOUSEMOVE, 70, 10);
  relay(WM_MOUSEMOVE, 10, 10);
  wait(500);
  EXPECT_FALSE(visible());
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = tool;
  ti.uId = 1;
  SendMessageA(tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(TooltipTest, TextsAndSubclassingSurviveEitherDestructionOrder) {
  ASSERT_TRUE(add(tipText));
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = tool;
  ti.uId = 1;
  char buf[80] = {};
  ti.lpszText = buf;
  ASSERT_TRUE(SendMessageA(tip, TTM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_STREQ(buf, "Zoom");
  ti.lpszText = const_cast<LPSTR>("Pan");
  SendMessageA(tip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
  ti.lpszText = buf;
  SendMessageA(tip, TTM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(buf, "Pan");
  TOOLINFOA bad{};
  EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&bad)));  // no size
  EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOL, 0, 0));

  // The tooltip goes first: the tool window keeps working and logging.
  DestroyWindow(tip);
  log().clear();
  move(20, 20);
  pump();
  EXPECT_FALSE(log().only({WM_MOUSEMOVE}).empty());
  // The tool window goes first.
  tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, parent,
                        nullptr, nullptr, nullptr);
  ASSERT_TRUE(add(tipText));
  move(30, 30);
  pump();
  DestroyWindow(tool);
  wait(600);
  EXPECT_FALSE(visible());
  EXPECT_TRUE(IsWindow(tip));
}

}  // namespace
