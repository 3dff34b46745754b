// Popup menus tracked by injected input: the menu's loop asks its owner for
// the next step each time the input runs out (WM_ENTERIDLE), so a test is a
// list of steps; a step that injects nothing lets the virtual clock run to
// the next timer (the hover delay of a sub-menu).
#include <algorithm>
#include <deque>
#include <functional>

#include "harness.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "support/golden.h"

using namespace harness;

namespace {

// Command ids, which WM_COMMAND and TPM_RETURNCMD report. The 200s lie in the sub-menu, so a
// result such as kTwo shows that the second level was really reached.
enum : UINT { kOpen = 101, kSave = 102, kGrayed = 103, kOne = 201, kTwo = 202 };
// Positions in the popup.
enum : UINT { kOpenAt = 0, kSaveAt = 1, kSeparatorAt = 2, kRecentAt = 3, kGrayedAt = 4 };

using Step = std::function<void(HWND level)>;

// Works in screen coordinates, as click() and move() need. An item that is not on screen fails the
// expectation and leaves the zeroed rectangle, so the point is then (0, 0) and the step goes on
// with it.
POINT centre(HMENU menu, UINT item) {
  RECT r{};
  EXPECT_TRUE(GetMenuItemRect(nullptr, menu, item, &r)) << "item " << item << " is not shown";
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

RECT windowRect(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return r;
}

Step press(UINT vk) {
  return [vk](HWND) { key(vk); };
}
// Keeps only the pointer, so the string must live until the step has run; the tests pass literals.
Step type(const char *s) {
  return [s](HWND) { text(s); };
}
// Takes the address of the menu handle and reads it when the step runs, as it does the item's
// place. The rectangle does not exist until the menu is shown, so nothing could be worked out
// while the script is being built.
Step clickItem(HMENU *menu, UINT item, display::MouseButton b = display::MouseButton::Left) {
  return [menu, item, b](HWND) {
    POINT p = centre(*menu, item);
    click(p.x, p.y, b);
  };
}
Step hover(HMENU *menu, UINT item) {
  return [menu, item](HWND) {
    POINT p = centre(*menu, item);
    move(p.x, p.y);
  };
}
// Tells the timer of waitFor() from other WM_TIMER messages the owner may get.
constexpr UINT_PTR kWaitTimer = 77;

class MenuTrackTest : public UserTest {
 protected:
  HWND owner = nullptr;
  HMENU popup = nullptr, recent = nullptr;
  // The script still to run. The WM_ENTERIDLE handler takes from the front, and track() or a test
  // that opens the menu by other means fills it before the menu opens.
  std::deque<Step> steps;
  // Set when the menu asks for a step and none is left, which means the menu outlived its script.
  bool ranOut = false;
  std::vector<HWND> idleLevels;  // the deepest level at each WM_ENTERIDLE

  void SetUp() override {
    UserTest::SetUp();
    owner = make("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    // recent becomes a sub-menu of popup below, so destroying popup destroys both. A test that
    // gets rid of either one early must also clear the member.
    popup = CreatePopupMenu();
    recent = CreatePopupMenu();
    AppendMenuA(recent, MF_STRING, kOne, "One");
    AppendMenuA(recent, MF_STRING, kTwo, "&Two");
    AppendMenuA(popup, MF_STRING, kOpen, "&Open");
    AppendMenuA(popup, MF_STRING, kSave, "&Save\tCtrl+S");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent");
    // The mnemonic is the "a", since "G" would leave the letter tests without a grey item whose
    // key differs from its first letter.
    AppendMenuA(popup, MF_STRING | MF_GRAYED, kGrayed, "Gr&ayed");
    handle(owner, WM_ENTERIDLE, [this](HWND, UINT, WPARAM wp, LPARAM lp, bool &) -> LRESULT {
      EXPECT_EQ(wp, static_cast<WPARAM>(MSGF_MENU));
      idleLevels.push_back(reinterpret_cast<HWND>(lp));
      // A menu that is still open without a step would wait for ever, so it is ended here, and
      // ranOut lets track() report the failure after the loop has returned.
      if (steps.empty()) {
        ranOut = true;
        EndMenu();
        return 0;
      }
      // The step is copied out and removed before it runs. Popping destroys the element in the
      // queue, and a step that led to another WM_ENTERIDLE must find the next step there, not
      // itself again.
      Step s = steps.front();
      steps.pop_front();
      s(reinterpret_cast<HWND>(lp));
      return 0;
    });
    handle(owner, WM_TIMER, [this](HWND, UINT, WPARAM wp, LPARAM, bool &) -> LRESULT {
      // SetTimer repeats until it is killed, so the first tick removes it and each waitFor() gives
      // exactly one wake-up. Once that tick is handled the input has run out again and the menu
      // asks for the next step.
      if (wp == kWaitTimer) KillTimer(owner, kWaitTimer);
      return 0;
    });
    // Uses up the messages of creating and showing the owner and forgets them, so that the log a
    // test reads holds only what its menus caused.
    pump();
    log().clear();
  }

  // Lets the virtual clock run this long: the owner's timer ends the wait.
  Step waitFor(UINT ms) {
    // The handle is copied when the step is built, so the timer goes to the window that was the
    // owner then.
    HWND o = owner;
    return [o, ms](HWND) { SetTimer(o, kWaitTimer, ms, nullptr); };
  }

  void TearDown() override {
    DestroyMenu(popup);
    UserTest::TearDown();
  }

  // Tracks the popup at the point with the steps; the result, after checking
  // that the script was used up exactly and the menu is gone.
  UINT track(std::vector<Step> script, UINT flags = TPM_RETURNCMD, POINT at = {150, 150},
             HMENU menu = nullptr) {
    // Resets the script state but not the log. Tests that compare messages of two runs clear the
    // log themselves between them.
    steps.assign(script.begin(), script.end());
    ranOut = false;
    idleLevels.clear();
    // Counted before the menu opens and compared with "at most" afterwards, because a script may
    // destroy the owner and so end with fewer windows than it began with.
    LONG windows = UserLiveWindows();
    BOOL r = TrackPopupMenu(menu ? menu : popup, flags, at.x, at.y, 0, owner, nullptr);
    // Steps left over mean that the menu closed too early; ranOut means that it closed too late.
    // Together they pin the closing to the last step.
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps left";
    EXPECT_FALSE(ranOut) << "the menu was still open after the last step";
    EXPECT_LE(UserLiveWindows(), windows) << "a level's window is left";
    EXPECT_EQ(GetCapture(), nullptr);
    // With TPM_RETURNCMD this is the chosen id or 0; without it, it is just TRUE or FALSE.
    return static_cast<UINT>(r);
  }

  // Reads what is logged so far and does not pump. Sent messages are there as soon as track()
  // returns, posted ones only after pump().
  std::vector<MSG> messages(UINT kind) const {
    std::vector<MSG> out;
    for (const MSG &m : log().msgs)
      if (m.message == kind && m.hwnd == owner) out.push_back(m);
    return out;
  }
};

TEST_F(MenuTrackTest, KeysAndCharactersChoose) {
  struct Row {
    const char *what;
    std::vector<Step> script;
    UINT want;
  };
  // With nothing selected, down starts at Open (0) and up at Grayed (4). Up twice therefore gives
  // 4, then 3, the Recent entry, and from there up once more skips the separator at 2 and lands on
  // Save (1). Most rows use this short way to the sub-menu.
  const Row rows[] = {
      {"down twice, enter", {press(VK_DOWN), press(VK_DOWN), press(VK_RETURN)}, kSave},
      {"up wraps to the last item, past the separator",
       {press(VK_UP), press(VK_UP), press(VK_RETURN), press(VK_RETURN)},
       kOne},
      {"right opens the sub-menu at its first item",
       {press(VK_DOWN), press(VK_DOWN), press(VK_DOWN), press(VK_RIGHT), press(VK_DOWN),
        press(VK_RETURN)},
       kTwo},
      {"left closes the sub-menu only",
       {press(VK_UP), press(VK_UP), press(VK_RIGHT), press(VK_LEFT), press(VK_UP),
        press(VK_RETURN)},
       kSave},
      {"escape closes one level at a time",
       {press(VK_UP), press(VK_UP), press(VK_RIGHT), press(VK_ESCAPE), press(VK_ESCAPE)},
       0},
      {"enter on a grey item does nothing", {press(VK_UP), press(VK_RETURN), press(VK_ESCAPE)}, 0},
      {"a mnemonic runs its item", {type("S")}, kSave},
      {"a mnemonic opens its sub-menu", {type("r"), type("t")}, kTwo},
      {"a grey item's mnemonic only selects it", {type("a"), press(VK_ESCAPE)}, 0},
      {"alt cancels", {press(VK_DOWN), press(VK_MENU)}, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share one popup, so each also shows that the selection of the row before it is not
    // carried over.
    EXPECT_EQ(track(row.script), row.want);
  }
}

TEST_F(MenuTrackTest, ReturnCommandPostsNothingOtherwiseWmCommandIsPosted) {
  // The pump after this gives a wrongly posted WM_COMMAND the chance to arrive; without it the
  // empty list would prove nothing.
  EXPECT_EQ(track({type("s")}, TPM_RETURNCMD), kSave);
  pump();
  EXPECT_TRUE(messages(WM_COMMAND).empty());

  // Flags of 0 turn the result into TRUE, so the id can be had only from the message. Nothing is
  // pumped until the next check is made, which is what tells a posted message from a sent one.
  EXPECT_EQ(track({type("s")}, 0), static_cast<UINT>(TRUE));
  EXPECT_TRUE(messages(WM_COMMAND).empty()) << "posted, not sent";
  pump();
  auto commands = messages(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  // Comparing the whole wParam also checks that its high word is 0, the mark of a command that
  // comes from a menu. lParam is 0 since no control sent it.
  EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(kSave));
  EXPECT_EQ(commands[0].lParam, 0);

  log().clear();
  EXPECT_EQ(track({press(VK_ESCAPE)}, 0), static_cast<UINT>(FALSE));
  pump();
  EXPECT_TRUE(messages(WM_COMMAND).empty());
}

TEST_F(MenuTrackTest, SubMenuOpensOnHoverAfterTheDelay) {
  uint32_t hovered = 0;
  HWND first = nullptr;
  // The second step injects nothing, so after it the virtual clock moves on to the hover timer,
  // and the third step is asked for only once the sub-menu has opened.
  UINT got = track({hover(&popup, kRecentAt),
                    [&](HWND level) {
                      // Not yet: the first level is still the deepest.
                      first = level;
                      // The lookup succeeds only for a menu that is on screen, so its failure
                      // shows that the sub-menu is still closed.
                      RECT r;
                      EXPECT_FALSE(GetMenuItemRect(nullptr, recent, 0, &r));
                      // Taken after the pointer has moved and before the clock runs on, so the
                      // difference measured in the next step is the hover delay.
                      hovered = display::current().now();
                    },
                    [&](HWND level) {
                      // WM_ENTERIDLE names the deepest level's window, so a different handle means
                      // that a second level is up.
                      EXPECT_NE(level, first);
                      EXPECT_GE(display::current().now() - hovered, 400u);
                      POINT p = centre(recent, 1);
                      move(p.x, p.y);
                    },
                    clickItem(&recent, 1)});
  EXPECT_EQ(got, kTwo);

  // Moving on to another item before the delay runs out opens nothing.
  got = track({hover(&popup, kRecentAt), hover(&popup, kSaveAt), waitFor(1000), press(VK_ESCAPE)});
  EXPECT_EQ(got, 0u);
  ASSERT_GE(idleLevels.size(), 3u);
  EXPECT_EQ(idleLevels[2], idleLevels[0]) << "no second level opened";
}

// A long task of the thread goes on while an open menu waits for input: the
// menu's loop runs its steps instead of sleeping, until the task is done.
TEST_F(MenuTrackTest, ALongTaskGoesOnWhileTheMenuWaitsForInput) {
  constexpr int kTaskSteps = 5;
  struct Task {
    int steps = 0;
  } task;
  // The step returns TRUE while there is more to do. With 5 steps the first four calls return TRUE
  // and the fifth, where 5 < 5 fails, returns FALSE and ends the task.
  auto step = [](void *context) -> BOOL {
    return ++static_cast<Task *>(context)->steps < kTaskSteps ? TRUE : FALSE;
  };
  UserBeginStepWork(step, &task);
  // Starts at a value no count can have, so a script step that never ran is not mistaken for a
  // task that made no progress.
  int stepsWhileOpen = -1;
  // The wait gives the menu's loop idle time for the task. The count is read in the following
  // script step, while the menu is still open, and not after track() returns, when the work might
  // have been done elsewhere.
  EXPECT_EQ(track({waitFor(1000),
                   [&](HWND) {
                     stepsWhileOpen = task.steps;
                     key(VK_ESCAPE);
                   }}),
            0u);
  UserEndStepWork(&task);
  EXPECT_EQ(stepsWhileOpen, kTaskSteps) << "the task waited for the menu";
  EXPECT_EQ(task.steps, kTaskSteps) << "a task done was stepped again";
}

// A task done whose caller has not ended it yet (its loop lies under the
// menu's) leaves the menu's waits to the task outside it.
TEST_F(MenuTrackTest, AnOuterTaskGoesOnOnceTheInnerIsDone) {
  constexpr int kOuterSteps = 5;
  struct Task {
    // last is the number of the call that finishes the task. The inner task has 1, so its first
    // call returns FALSE (1 < 1 fails), while the outer one needs five.
    int steps = 0, last = 0;
  } outer{0, kOuterSteps}, inner{0, 1};
  auto step = [](void *context) -> BOOL {
    auto *task = static_cast<Task *>(context);
    return ++task->steps < task->last ? TRUE : FALSE;
  };
  UserBeginStepWork(step, &outer);
  // The task begun last is the inner one. It stays registered after its single step, since its
  // UserEndStepWork comes only after the menu has closed.
  UserBeginStepWork(step, &inner);
  int outerWhileOpen = -1;
  EXPECT_EQ(track({waitFor(1000),
                   [&](HWND) {
                     outerWhileOpen = outer.steps;
                     key(VK_ESCAPE);
                   }}),
            0u);
  // Ended in the reverse order of their beginning, as nested callers would do it.
  UserEndStepWork(&inner);
  UserEndStepWork(&outer);
  // Exactly 1: the finished inner task must not be stepped again each time the menu looks for
  // work.
  EXPECT_EQ(inner.steps, 1);
  EXPECT_EQ(outerWhileOpen, kOuterSteps) << "the outer task waited for the inner one's caller";
}

// A task's own loop runs its step as the loops that wait do: a menu opened
// inside that step (a box, a callback's loop) never runs it again inside
// itself, and the task goes on once the step returns.
TEST_F(MenuTrackTest, AStepItsOwnLoopRunsIsNotRunAgainInsideItself) {
  constexpr int kSteps = 3;
  struct Task {
    int steps = 0, depth = 0, deepest = 0;
    std::function<void()> inside;
  } task;
  auto step = [](void *context) -> BOOL {
    auto *t = static_cast<Task *>(context);
    // depth goes up on entry and down on the way out, so it is 1 unless the step is entered while
    // it is already running. deepest keeps the highest value seen, for the check after the menu
    // has closed.
    t->deepest = std::max(t->deepest, ++t->depth);
    // Only the first call opens a menu; the later ones just count, so that the loop further down
    // ends.
    if (++t->steps == 1) t->inside();
    --t->depth;
    return t->steps < kSteps ? TRUE : FALSE;
  };
  // The wait of 1000 ms gives the menu's loop the same chance to run the step as in the tests
  // above. It must leave it alone here, because this very step is what opened the menu.
  task.inside = [&] { track({waitFor(1000), [](HWND) { key(VK_ESCAPE); }}); };
  UserBeginStepWork(step, &task);
  // TRUE because the first step returned 1 < 3. The menu has opened, waited and closed inside this
  // one call.
  EXPECT_TRUE(UserRunStepWork(&task));
  EXPECT_EQ(task.deepest, 1) << "the menu inside the step ran it again";
  EXPECT_EQ(task.steps, 1);
  // Two more rounds: the second step returns TRUE (2 < 3) and the third FALSE (3 < 3 fails), which
  // ends the loop with three steps done.
  while (UserRunStepWork(&task)) {
  }
  EXPECT_EQ(task.steps, kSteps);
  EXPECT_FALSE(UserRunStepWork(&task)) << "a task done was stepped again";
  UserEndStepWork(&task);
  // After UserEndStepWork the context is no longer known, and the answer is the same as for a
  // finished task.
  EXPECT_FALSE(UserRunStepWork(&task));
}

TEST_F(MenuTrackTest, ClicksChooseOpenAndCancel) {
  // A press on the sub-menu's entry opens it at once.
  EXPECT_EQ(track({clickItem(&popup, kRecentAt), clickItem(&recent, 0)}), kOne);
  // Grey items and separators do nothing.
  EXPECT_EQ(
      track({clickItem(&popup, kGrayedAt), clickItem(&popup, kSeparatorAt), press(VK_ESCAPE)}), 0u);
  // The right button chooses only with TPM_RIGHTBUTTON.
  EXPECT_EQ(track({clickItem(&popup, kSaveAt, display::MouseButton::Right)},
                  TPM_RETURNCMD | TPM_RIGHTBUTTON),
            kSave);
  // The same right click without the flag leaves the menu open, so the script needs an escape to
  // end it.
  EXPECT_EQ(track({clickItem(&popup, kSaveAt, display::MouseButton::Right), press(VK_ESCAPE)}), 0u);
}

TEST_F(MenuTrackTest, AClickOutsideCancelsAndIsConsumed) {
  struct Row {
    const char *what;
    POINT at;
    display::MouseButton button;
  };
  // The owner covers 100 to 500 across and 100 to 400 down, so (480, 380) is inside it but clear
  // of the popup at (150, 150), while (5, 5) is outside the owner.
  const Row rows[] = {
      {"left on the owner", {480, 380}, display::MouseButton::Left},
      {"right on the owner", {480, 380}, display::MouseButton::Right},
      {"left on the desktop", {5, 5}, display::MouseButton::Left},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    log().clear();
    POINT p = row.at;
    display::MouseButton b = row.button;
    // Only the press is injected while the menu is open, so the press alone must cancel. The
    // release follows once track() is back, which keeps the button from staying down for the next
    // row.
    EXPECT_EQ(track({[p, b](HWND) { down(p.x, p.y, b); }}), 0u);
    up(p.x, p.y, b);
    pump();
    EXPECT_TRUE(messages(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(messages(WM_RBUTTONDOWN).empty());
  }
}

TEST_F(MenuTrackTest, NoNotifyDropsInitMenuPopupAndMenuSelectOnly) {
  // Up twice reaches Recent by way of the grey item, right opens it with One selected, and enter
  // chooses One. That gives two opened menus and three selections, and the closing adds one more
  // WM_MENUSELECT.
  std::vector<Step> script = {press(VK_UP), press(VK_UP), press(VK_RIGHT), press(VK_RETURN)};
  EXPECT_EQ(track(script), kOne);
  auto inits = messages(WM_INITMENUPOPUP);
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0].wParam, reinterpret_cast<WPARAM>(popup));
  EXPECT_EQ(inits[0].lParam, MAKELPARAM(0, FALSE));
  EXPECT_EQ(inits[1].wParam, reinterpret_cast<WPARAM>(recent));
  // The low word is the place of the entry in the parent menu that opened it, the high word says
  // whether it is the window menu.
  EXPECT_EQ(inits[1].lParam, MAKELPARAM(kRecentAt, FALSE));
  std::vector<std::pair<WPARAM, LPARAM>> selects;
  for (const MSG &m : messages(WM_MENUSELECT)) selects.emplace_back(m.wParam, m.lParam);
  auto menuParam = [](HMENU h) { return reinterpret_cast<LPARAM>(h); };
  // An item that opens a sub-menu is reported by its position (3) with MF_POPUP, a plain one by
  // its id. The last pair, flags 0xFFFF with a null menu, is the message for a closed menu.
  EXPECT_EQ(selects, (std::vector<std::pair<WPARAM, LPARAM>>{
                         {MAKEWPARAM(kGrayed, MF_GRAYED | MF_HILITE), menuParam(popup)},
                         {MAKEWPARAM(kRecentAt, MF_POPUP | MF_HILITE), menuParam(popup)},
                         {MAKEWPARAM(kOne, MF_HILITE), menuParam(recent)},
                         {MAKEWPARAM(0, 0xFFFF), 0}}));

  log().clear();
  // No item has "z" as its mnemonic, so the owner is asked with WM_MENUCHAR. The menu stays open
  // after it and enter still chooses One, which was selected when the sub-menu opened.
  EXPECT_EQ(track({press(VK_UP), press(VK_UP), press(VK_RIGHT), type("z"), press(VK_RETURN)},
                  TPM_RETURNCMD | TPM_NONOTIFY),
            kOne);
  EXPECT_TRUE(messages(WM_INITMENUPOPUP).empty());
  EXPECT_TRUE(messages(WM_MENUSELECT).empty());
  auto chars = messages(WM_MENUCHAR);
  ASSERT_EQ(chars.size(), 1u) << "WM_MENUCHAR still comes";
  // MF_POPUP in the high word says that the character was typed in a popup; lParam names the
  // deepest one, not the one tracked.
  EXPECT_EQ(chars[0].wParam, MAKEWPARAM('z', MF_POPUP));
  EXPECT_EQ(chars[0].lParam, reinterpret_cast<LPARAM>(recent));
}

TEST_F(MenuTrackTest, TracksAgainRightAfterAReturnAndASubMenuAlone) {
  // There is no pump between the runs, so nothing left over from one menu may disturb the next.
  EXPECT_EQ(track({press(VK_DOWN), press(VK_RETURN)}), kOpen);
  EXPECT_EQ(track({press(VK_DOWN), press(VK_DOWN), press(VK_RETURN)}), kSave);
  EXPECT_EQ(
      track({press(VK_DOWN), press(VK_DOWN), press(VK_RETURN)}, TPM_RETURNCMD, {150, 150}, recent),
      kTwo);
  // Tracking inside a tracked menu is refused.
  BOOL nested = TRUE;
  EXPECT_EQ(track({[&](HWND) {
              nested = TrackPopupMenu(recent, TPM_RETURNCMD, 10, 10, 0, owner, nullptr);
              key(VK_ESCAPE);
            }}),
            0u);
  EXPECT_FALSE(nested);
  // Bad menus and owners fail at once.
  EXPECT_FALSE(
      TrackPopupMenu(reinterpret_cast<HMENU>(0x1234), TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
  EXPECT_FALSE(
      TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, reinterpret_cast<HWND>(0x99), nullptr));
  HMENU empty = CreatePopupMenu();
  // A menu without items has nothing to show and is refused like a bad handle.
  EXPECT_FALSE(TrackPopupMenu(empty, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
  DestroyMenu(empty);
}

TEST_F(MenuTrackTest, OwnerGoneOrMenuDestroyedWhileOpenEndsIt) {
  // The owner's WM_INITMENUPOPUP destroys the sub-menu it is asked about.
  handle(owner, WM_INITMENUPOPUP, [&](HWND, UINT, WPARAM wp, LPARAM, bool &) -> LRESULT {
    if (reinterpret_cast<HMENU>(wp) == recent) {
      // DeleteMenu on an entry with a sub-menu also destroys the sub-menu, here while the menu's
      // loop is about to show it. The handle is cleared so that nothing uses it afterwards.
      DeleteMenu(popup, kRecentAt, MF_BYPOSITION);
      recent = nullptr;
    }
    return 0;
  });
  // The sub-menu is gone before it could open, so only one level is up and a single escape ends
  // the menu.
  EXPECT_EQ(track({press(VK_UP), press(VK_UP), press(VK_RIGHT), press(VK_ESCAPE)}), 0u);
  // The step injects no input: the loss of the owner alone must end the loop, without another
  // WM_ENTERIDLE. This has to be the last run of the test, as there is no owner afterwards.
  EXPECT_EQ(track({[&](HWND) { DestroyWindow(owner); }}), 0u);
}

TEST_F(MenuTrackTest, MenuCharAnswersAreObeyed) {
  struct Row {
    const char *what;
    LRESULT answer;
    std::vector<Step> rest;
    UINT want;
  };
  // The low word of an answer is a position, not an id, and the high word is the action.
  // MNC_EXECUTE on position 1 therefore returns kSave, and on position 3 it opens Recent, where
  // enter then chooses One. Positions that cannot be chosen, 40 in a menu of five or the
  // separator, leave the menu open for the escape.
  const Row rows[] = {
      {"execute", MAKELRESULT(kSaveAt, MNC_EXECUTE), {}, kSave},
      {"execute a sub-menu entry", MAKELRESULT(kRecentAt, MNC_EXECUTE), {press(VK_RETURN)}, kOne},
      {"select", MAKELRESULT(kOpenAt, MNC_SELECT), {press(VK_RETURN)}, kOpen},
      {"close", MAKELRESULT(0, MNC_CLOSE), {}, 0},
      {"ignore", MAKELRESULT(0, MNC_IGNORE), {press(VK_ESCAPE)}, 0},
      {"a position past the end", MAKELRESULT(40, MNC_EXECUTE), {press(VK_ESCAPE)}, 0},
      {"the separator", MAKELRESULT(kSeparatorAt, MNC_EXECUTE), {press(VK_ESCAPE)}, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    LRESULT answer = row.answer;
    // Set anew for each row, with the answer captured by value so that the handler does not hang
    // on the loop's variables.
    handle(owner, WM_MENUCHAR,
           [answer](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT { return answer; });
    // "q" is no item's mnemonic, which is what makes the menu ask the owner.
    std::vector<Step> script = {type("q")};
    script.insert(script.end(), row.rest.begin(), row.rest.end());
    EXPECT_EQ(track(script), row.want);
  }
}

TEST_F(MenuTrackTest, PopupsStayInsideTheWorkAreaFlippedAtItsEdges) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  struct Row {
    const char *what;
    POINT at;
    UINT flags;
    bool flippedLeft, flippedUp, subOnTheLeft;
  };
  // Five pixels from an edge the popup cannot fit, so it opens to the other side and its far edge
  // meets the point. In the last row the first level's right edge lies 69 pixels from the work
  // area's, which leaves room for the narrow sub-menu on the right although the first level itself
  // was flipped.
  const Row rows[] = {
      {"middle", {300, 300}, 0, false, false, false},
      {"right edge", {work.right - 5, 300}, 0, true, false, true},
      {"bottom edge", {300, work.bottom - 5}, 0, false, true, false},
      {"corner", {work.right - 5, work.bottom - 5}, 0, true, true, true},
      {"again at +64, +32", {work.right - 5 - 64, work.bottom - 5 - 32}, 0, true, true, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    RECT first{}, sub{};
    // The rectangle is read at the first request, when only the first level is up. After up, up,
    // right the level passed in is the sub-menu, and the two escapes then close one level each.
    EXPECT_EQ(track({[&](HWND level) {
                       first = windowRect(level);
                       key(VK_UP);
                     },
                     press(VK_UP), press(VK_RIGHT),
                     [&](HWND level) {
                       sub = windowRect(level);
                       key(VK_ESCAPE);
                     },
                     press(VK_ESCAPE)},
                    TPM_RETURNCMD | row.flags, row.at),
              0u);
    EXPECT_GE(first.left, work.left);
    EXPECT_GE(first.top, work.top);
    EXPECT_LE(first.right, work.right);
    EXPECT_LE(first.bottom, work.bottom);
    // The point is the corner the popup grows from: its right edge when flipped to the left, its
    // bottom edge when flipped up.
    EXPECT_EQ(row.flippedLeft ? first.right : first.left, row.at.x);
    EXPECT_EQ(row.flippedUp ? first.bottom : first.top, row.at.y);
    // The sub-menu: beside the first level, on its left near the right edge.
    if (row.subOnTheLeft)
      EXPECT_EQ(sub.right, first.left);
    else
      EXPECT_EQ(sub.left, first.right);
    EXPECT_LE(sub.bottom, work.bottom);
    EXPECT_GE(sub.left, work.left);
  }
  // Right and bottom alignment near the top-left corner: held inside.
  RECT first{};
  // Aligned by its right and bottom edges the popup would end 3 pixels into the work area and lie
  // mostly outside it, so it is moved until its top-left corner meets the area's.
  EXPECT_EQ(track({[&](HWND level) {
                    first = windowRect(level);
                    key(VK_ESCAPE);
                  }},
                  TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {work.left + 3, work.top + 3}),
            0u);
  EXPECT_EQ(first.left, work.left);
  EXPECT_EQ(first.top, work.top);
}

// --- owner-drawn items ----------------------------------------------------------------------

struct DrawRecord {
  // Copied out of the DRAWITEMSTRUCT, which is good only while its message is handled.
  UINT id, state;
  HMENU menu;
  RECT rect;
  ULONG_PTR data;
};

class OwnerDrawTest : public MenuTrackTest {
 protected:
  HMENU od = nullptr, odSub = nullptr;
  std::vector<std::pair<HMENU, ULONG_PTR>> measured;
  std::vector<DrawRecord> drawn;

  void SetUp() override {
    MenuTrackTest::SetUp();
    od = CreatePopupMenu();
    odSub = CreatePopupMenu();
    // With MF_OWNERDRAW the text argument of AppendMenuA carries the item's data, so small numbers
    // are passed as if they were string pointers. Items are told apart by them: 1 to 4 in the
    // first level, 11 and 12 in the second.
    auto data = [](ULONG_PTR v) { return reinterpret_cast<LPCSTR>(v); };
    AppendMenuA(odSub, MF_OWNERDRAW, kOne, data(11));
    AppendMenuA(odSub, MF_OWNERDRAW, kTwo, data(12));
    AppendMenuA(od, MF_OWNERDRAW, kOpen, data(1));
    AppendMenuA(od, MF_OWNERDRAW | MF_CHECKED, kSave, data(2));
    AppendMenuA(od, MF_OWNERDRAW | MF_GRAYED, kGrayed, data(3));
    AppendMenuA(od, MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(odSub), data(4));
    handle(owner, WM_MEASUREITEM, [this](HWND, UINT, WPARAM, LPARAM lp, bool &) -> LRESULT {
      auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
      EXPECT_EQ(mis->CtlType, static_cast<UINT>(ODT_MENU));
      // A MEASUREITEMSTRUCT does not say which menu its item is in, so the menu is asked for
      // separately, while the message is being handled.
      measured.emplace_back(UserMenuBeingMeasured(), mis->itemData);
      mis->itemWidth = 60;
      // Heights differ by the last digit of the data, so a mixed-up item shows: data 2 gives 18
      // pixels, data 11 gives 17.
      mis->itemHeight = 16 + static_cast<UINT>(mis->itemData % 10);
      return TRUE;
    });
    handle(owner, WM_DRAWITEM, [this](HWND, UINT, WPARAM, LPARAM lp, bool &) -> LRESULT {
      auto *dis = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
      drawn.push_back({dis->itemID, dis->itemState, reinterpret_cast<HMENU>(dis->hwndItem),
                       dis->rcItem, dis->itemData});
      bool selected = dis->itemState & ODS_SELECTED;
      FillRect(dis->hDC, &dis->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      RECT mark = dis->rcItem;
      // The bar's length shows which item was drawn: 12 pixels for data 1 or 11, 24 for data 4.
      // Grey is tested before checked, so an item with both states is drawn as grey.
      mark.right = mark.left + 8 + static_cast<LONG>(dis->itemData % 10) * 4;
      InflateRect(&mark, 0, -4);
      FillRect(dis->hDC, &mark,
               GetSysColorBrush((dis->itemState & ODS_GRAYED)    ? COLOR_GRAYTEXT
                                : (dis->itemState & ODS_CHECKED) ? COLOR_HOTLIGHT
                                                                 : COLOR_WINDOWTEXT));
      return TRUE;
    });
  }
  void TearDown() override {
    // Destroys odSub too, which is a sub-menu of od.
    DestroyMenu(od);
    MenuTrackTest::TearDown();
  }
  // Searches from the end, since an item is drawn again whenever its state changes and only the
  // last record shows what is on screen. The pointer goes into a vector that grows with each draw,
  // so it must not be kept past the next one.
  const DrawRecord *lastDrawOf(ULONG_PTR data) const {
    for (size_t i = drawn.size(); i-- > 0;)
      if (drawn[i].data == data) return &drawn[i];
    return nullptr;
  }
};

TEST_F(OwnerDrawTest, MeasuredOnceDrawnWithStatesAndItemData) {
  EXPECT_EQ(track({press(VK_DOWN), press(VK_DOWN),
                   [&](HWND) {
                     const DrawRecord *open = lastDrawOf(1), *save = lastDrawOf(2),
                                      *grey = lastDrawOf(3), *sub = lastDrawOf(4);
                     // A failure here leaves only this step, before its key is injected.
                     ASSERT_TRUE(open && save && grey && sub);
                     // Open was selected by the first down and must have been drawn again without
                     // the state by the second.
                     EXPECT_EQ(open->state, 0u);
                     EXPECT_EQ(save->state, static_cast<UINT>(ODS_SELECTED | ODS_CHECKED));
                     EXPECT_EQ(grey->state, static_cast<UINT>(ODS_GRAYED));
                     EXPECT_EQ(save->id, kSave);
                     EXPECT_EQ(save->menu, od);
                     EXPECT_EQ(save->rect.bottom - save->rect.top, 18);
                     EXPECT_EQ(save->rect.top, open->rect.bottom);
                     EXPECT_EQ(save->rect.right - save->rect.left,
                               open->rect.right - open->rect.left);
                     // Injected last, when the pointers into the records are no longer needed. It
                     // moves on to the grey item; the next down reaches the sub-menu's entry.
                     key(VK_DOWN);
                   },
                   press(VK_DOWN), press(VK_RIGHT), press(VK_RETURN)},
                  TPM_RETURNCMD, {150, 150}, od),
            kOne);
  using M = std::vector<std::pair<HMENU, ULONG_PTR>>;
  // The sub-menu's items come last because they are measured only when their own level opens.
  EXPECT_EQ(measured, (M{{od, 1}, {od, 2}, {od, 3}, {od, 4}, {odSub, 11}, {odSub, 12}}));
  EXPECT_EQ(lastDrawOf(11)->menu, odSub);

  // Shown again: nothing is measured again, until an item changes.
  measured.clear();
  EXPECT_EQ(track({press(VK_ESCAPE)}, TPM_RETURNCMD, {150, 150}, od), 0u);
  EXPECT_TRUE(measured.empty());
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  info.dwItemData = 7;
  ASSERT_TRUE(SetMenuItemInfoA(od, 1, TRUE, &info));
  // Replaces an item as a whole, while the call before it changes only the data of one. Either is
  // enough to have that item measured again; items 3 and 4 keep their sizes.
  ModifyMenuA(od, 0, MF_BYPOSITION | MF_OWNERDRAW, kOpen, reinterpret_cast<LPCSTR>(5));
  EXPECT_EQ(track({press(VK_ESCAPE)}, TPM_RETURNCMD | TPM_NONOTIFY, {150, 150}, od), 0u);
  EXPECT_EQ(measured, (M{{od, 5}, {od, 7}})) << "measured and drawn under TPM_NONOTIFY too";
  EXPECT_EQ(UserMenuBeingMeasured(), nullptr);
}

TEST_F(OwnerDrawTest, TwoLevelPopupOpenMatchesGolden) {
  // A small display of fixed size keeps the image independent of the harness's usual one. The work
  // area ends 10 pixels above the bottom.
  DISPLAY_CONFIG c;
  c.width = 240;
  c.height = 160;
  c.workArea = RECT{0, 0, 240, 150};
  ASSERT_TRUE(DisplayConfigure(&c));
  SetWindowPos(owner, nullptr, 0, 0, 240, 150, SWP_NOZORDER);
  pump();
  // Up goes straight to the last entry, which has the sub-menu. Down then moves from One to Two,
  // so the picture has a selected item in both levels.
  EXPECT_EQ(track({press(VK_UP), press(VK_RIGHT), press(VK_DOWN),
                   [&](HWND) {
                     auto screen = display::current().compose();
                     testsupport::expectGolden(
                         screen->pixels.data(), screen->width, screen->height,
                         std::string(QY_TEST_DATA) + "/platform-user/menu-owner-drawn.png",
                         "menu-owner-drawn.png");
                     key(VK_ESCAPE);
                   },
                   press(VK_ESCAPE)},
                  TPM_RETURNCMD, {20, 30}, od),
            0u);
}

TEST_F(MenuTrackTest, SystemMenuTrimmedRenamedAndSendingSysCommand) {
  HMENU sys = GetSystemMenu(owner, FALSE);
  ASSERT_NE(sys, nullptr);
  // A standard system menu has seven entries counting its separator; four are left, which the
  // count below checks.
  for (UINT gone : {SC_SIZE, SC_MAXIMIZE, SC_MINIMIZE})
    EXPECT_TRUE(DeleteMenu(sys, gone, MF_BYCOMMAND));
  EXPECT_TRUE(ModifyMenuA(sys, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, "&Hide"));
  EXPECT_TRUE(ModifyMenuA(sys, SC_RESTORE, MF_BYCOMMAND | MF_STRING, SC_RESTORE, "&Dock"));
  std::vector<WPARAM> commands;
  handle(owner, WM_SYSCOMMAND, [&](HWND, UINT, WPARAM wp, LPARAM, bool &handled) -> LRESULT {
    // Only SC_CLOSE is kept from the default processing, which would destroy the owner. The
    // commands that open the menu arrive as WM_SYSCOMMAND too and must go through. The low four
    // bits belong to the system, hence the mask.
    handled = (wp & 0xFFF0) == SC_CLOSE;
    if (handled) commands.push_back(wp);
    return 0;
  });
  UINT count = 0;
  // The menu is opened by a system command and not by track(), so the script is set directly and
  // the checks for leftover steps and ranOut are made by hand below.
  steps = {[&](HWND) {
             count = static_cast<UINT>(GetMenuItemCount(sys));
             EXPECT_TRUE(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED)
                 << "a normal window has nothing to restore";
             text("d");  // grey: only selected
           },
           type("h")};
  // Alt+Space opens it.
  keyDown(VK_MENU);
  key(VK_SPACE);
  keyUp(VK_MENU);
  pump();
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(ranOut);
  EXPECT_EQ(count, 4u);
  auto inits = messages(WM_INITMENUPOPUP);
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_EQ(inits[0].lParam, MAKELPARAM(0, TRUE));
  EXPECT_EQ(commands, std::vector<WPARAM>{SC_CLOSE});
  EXPECT_TRUE(IsWindow(owner));

  // A press on the system icon opens it too; the menu bar is not tracked.
  steps = {press(VK_ESCAPE)};
  // The low four bits of SC_MOUSEMENU carry the hit-test code. The call returns only after the
  // menu has closed, so no pump is needed before the check.
  SendMessageA(owner, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, 0);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(messages(WM_INITMENUPOPUP).size(), 2u);
  SendMessageA(owner, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, 0);
  // The log was not cleared, so 2 still counts the two openings before; HTMENU added none.
  EXPECT_EQ(messages(WM_INITMENUPOPUP).size(), 2u);
}

// --- the class library ------------------------------------------------------------------------

std::vector<std::string> calls;

class CIconMenu : public CMenu {
 public:
  std::string name;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    calls.push_back(name + ":measure " + std::to_string(mis->itemData));
    mis->itemWidth = 50;
    mis->itemHeight = 18;
  }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    calls.push_back(name + ":draw " + std::to_string(dis->itemData));
  }
};

// Its WM_ENTERIDLE presses the next key of the list.
class COwnerWnd : public CWnd {
 public:
  std::deque<UINT> keys;

 protected:
  LRESULT OnEnterIdle(WPARAM, LPARAM) {
    // Ends the menu when the keys run out, so that a wrong path fails the test instead of hanging
    // it.
    if (keys.empty()) {
      EndMenu();
      return 0;
    }
    key(keys.front());
    keys.pop_front();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnerWnd, CWnd)
ON_MESSAGE(WM_ENTERIDLE, &COwnerWnd::OnEnterIdle)
END_MESSAGE_MAP()

TEST_F(MenuTrackTest, MfcMenusTrackAndTakeTheirOwnerDrawing) {
  COwnerWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300,
                           200, nullptr, nullptr));
  CIconMenu root, sub;
  root.name = "root";
  sub.name = "sub";
  ASSERT_TRUE(root.CreatePopupMenu());
  ASSERT_TRUE(sub.CreatePopupMenu());
  sub.AppendMenu(MF_OWNERDRAW, kOne, reinterpret_cast<LPCTSTR>(11));
  root.AppendMenu(MF_OWNERDRAW, kOpen, reinterpret_cast<LPCTSTR>(1));
  root.AppendMenu(MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(sub.m_hMenu),
                  reinterpret_cast<LPCTSTR>(2));
  calls.clear();
  // Down twice reaches the entry with the sub-menu, right opens it with One selected, and enter
  // chooses that.
  wnd.keys = {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN};
  EXPECT_EQ(static_cast<UINT>(root.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &wnd)), kOne);
  auto has = [](const std::string &s) {
    return std::find(calls.begin(), calls.end(), s) != calls.end();
  };
  EXPECT_TRUE(has("root:measure 1"));
  EXPECT_TRUE(has("root:measure 2"));
  EXPECT_TRUE(has("sub:measure 11"));
  EXPECT_TRUE(has("root:draw 1"));
  EXPECT_TRUE(has("sub:draw 11"));
  // Each item must go to the object of the menu it is in, not to the one that is being tracked.
  EXPECT_FALSE(has("root:measure 11"));
  // RemoveMenu detaches the sub-menu without destroying it. Otherwise root and sub would both
  // destroy the same handle when they go out of scope.
  root.RemoveMenu(1, MF_BYPOSITION);  // the sub-menu's object destroys its own
  wnd.DestroyWindow();
  EXPECT_FALSE(CMenu().LoadMenu(9999)) << "no such resource";
}

class CUpdater : public CCmdTarget {
 public:
  void OnCommand() {}
  void OnUpdateEnabled(CCmdUI *ui) { ui->Enable(TRUE); }
  void OnUpdateChecked(CCmdUI *ui) { ui->SetCheck(1); }
  // Shortens the menu in the middle of the update pass, so the next item moves into the index just
  // handled.
  void OnUpdateDeletesItself(CCmdUI *ui) { ui->m_pMenu->DeleteMenu(ui->m_nIndex, MF_BYPOSITION); }
  void OnUpdateDisabled(CCmdUI *ui) { ui->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
};

enum : UINT {
  kHandled = 301,        // update handler enables
  kCommandOnly,          // a command handler only: enabled
  kNoHandler,            // neither: disabled
  kDeletes,              // its update handler deletes it
  kAfterDeleted,         // no handler: disabled even so
  kChecked,              // checked by its handler
  kFirstDisabled = 401,  // first item of a sub-menu, disabled by its handler
  kFirstUnhandled = 501  // first item of a sub-menu, no handler
};

// kChecked has a command handler as well, because its update handler sets only the check mark and
// leaves enabling to whether a command handler exists.
BEGIN_MESSAGE_MAP(CUpdater, CCmdTarget)
ON_UPDATE_COMMAND_UI(kHandled, &CUpdater::OnUpdateEnabled)
ON_COMMAND(kCommandOnly, &CUpdater::OnCommand)
ON_UPDATE_COMMAND_UI(kDeletes, &CUpdater::OnUpdateDeletesItself)
ON_UPDATE_COMMAND_UI(kChecked, &CUpdater::OnUpdateChecked)
ON_COMMAND(kChecked, &CUpdater::OnCommand)
ON_UPDATE_COMMAND_UI(kFirstDisabled, &CUpdater::OnUpdateDisabled)
END_MESSAGE_MAP()

TEST_F(MenuTrackTest, UpdatePassBeforeAPopupOpens) {
  CMenu menu, first, second;
  ASSERT_TRUE(menu.CreatePopupMenu());
  first.CreatePopupMenu();
  second.CreatePopupMenu();
  first.AppendMenu(MF_STRING, kFirstDisabled, "x");
  second.AppendMenu(MF_STRING, kFirstUnhandled, "y");
  // All start out grey, so an item found enabled afterwards was enabled by the update pass.
  for (UINT id : {kHandled, kCommandOnly, kNoHandler, kDeletes, kAfterDeleted, kChecked})
    menu.AppendMenu(MF_STRING | MF_GRAYED, id, "item");
  menu.AppendMenu(MF_SEPARATOR);
  // Detach hands the handle over to the parent menu, which then destroys it; the CMenu object must
  // not do so as well.
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(first.Detach()), "first");
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(second.Detach()), "second");
  // The window list and a system command: no handler, and still enabled.
  menu.AppendMenu(MF_STRING, AFX_IDM_FIRST_MDICHILD, "1 window");
  menu.AppendMenu(MF_STRING, SC_CLOSE, "close");
  CUpdater target;
  AfxUpdateMenuPopup(&menu, &target);
  // For an entry with a sub-menu the state also holds the item count above the low byte, so only
  // the flags are kept.
  auto state = [&](UINT pos) { return menu.GetMenuState(pos, MF_BYPOSITION) & 0xFF; };
  // Eleven items were added and one deleted itself, so those after index 3 have moved down by one:
  // the separator is at 5 and the sub-menus are at 6 and 7.
  ASSERT_EQ(menu.GetMenuItemCount(), 10u);
  EXPECT_EQ(menu.GetMenuItemID(3), kAfterDeleted);
  EXPECT_EQ(state(0), 0u);
  EXPECT_EQ(state(1), 0u);
  EXPECT_EQ(state(2), MF_GRAYED | MF_DISABLED);
  EXPECT_EQ(state(3), MF_GRAYED | MF_DISABLED) << "the item after a deleted one is updated";
  EXPECT_EQ(state(4), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(state(6), MF_GRAYED | MF_DISABLED | MF_POPUP) << "takes its first item's state";
  EXPECT_EQ(state(7), static_cast<UINT>(MF_POPUP)) << "never disabled for want of a handler";
  EXPECT_EQ(state(8), 0u) << "the window list";
  EXPECT_EQ(state(9), 0u) << "a system command";
}

}  // namespace

namespace {

TEST_F(MenuTrackTest, HostileOwnersAndMenus) {
  // Thousands of owner-drawn items measured as large as a record holds.
  HMENU big = CreatePopupMenu();
  for (ULONG_PTR i = 0; i < 3000; ++i)
    AppendMenuA(big, MF_OWNERDRAW, 1000 + i, reinterpret_cast<LPCSTR>(i));
  handle(owner, WM_MEASUREITEM, [](HWND, UINT, WPARAM, LPARAM lp, bool &) -> LRESULT {
    auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
    // Added up over 3000 items these heights go far beyond 32 bits. The window must still come out
    // with its bottom not above its top.
    mis->itemWidth = 0xFFFFFFFFu;
    mis->itemHeight = 0xFFFFFFFFu;
    return TRUE;
  });
  RECT level{};
  EXPECT_EQ(track({[&](HWND l) {
                    level = windowRect(l);
                    key(VK_END);
                    key(VK_ESCAPE);
                  }},
                  TPM_RETURNCMD, {150, 150}, big),
            0u);
  EXPECT_GE(level.bottom, level.top);
  DestroyMenu(big);

  // The menu destroyed while it is open: what is shown stays usable, a
  // destroyed sub-menu does not open.
  handle(owner, WM_MENUSELECT, [&](HWND, UINT, WPARAM, LPARAM lp, bool &) -> LRESULT {
    // The closing WM_MENUSELECT has a null menu and is passed over, and IsMenu keeps the later
    // selections from destroying the popup twice.
    if (lp && IsMenu(popup)) {
      DestroyMenu(popup);
      recent = nullptr;
    }
    return 0;
  });
  // The first up selects the grey item and thereby destroys the menu. The rest of the script works
  // on what is still shown: right on Recent opens nothing, up goes to Save, and enter still
  // returns its id.
  EXPECT_EQ(track({press(VK_UP), press(VK_UP), press(VK_RIGHT), press(VK_UP), press(VK_RETURN)}),
            kSave);
  EXPECT_FALSE(IsMenu(popup));
  // Cleared so that TearDown does not pass on a handle that is already destroyed.
  popup = nullptr;

  // EndMenu while an item is drawn; the owner destroyed while a level opens.
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_OWNERDRAW, kOpen, nullptr);
  handle(owner, WM_DRAWITEM, [](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    EndMenu();
    return TRUE;
  });
  // The script is empty, so the menu must end from the drawing itself, before it ever asks for a
  // step.
  EXPECT_EQ(track({}, TPM_RETURNCMD, {150, 150}, menu), 0u);
  handle(owner, WM_INITMENUPOPUP, [&](HWND wnd, UINT, WPARAM, LPARAM, bool &) -> LRESULT {
    DestroyWindow(wnd);
    return 0;
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, owner, nullptr), 0);
  EXPECT_FALSE(IsWindow(owner));
  DestroyMenu(menu);
}

}  // namespace
