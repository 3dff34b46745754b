// A long task of the UI thread (SLrunInSteps) and the user's close of the
// main window: a close asked while the task ran, even during its last step,
// stops it, so that no box of its end (what the read left out, say) holds
// the program up; the window closes once the task's loop has ended.
#include <gtest/gtest.h>

#include "Sl/SLconnection.h"
#include "platform-user/harness.h"

namespace {

class TaskCloseTest : public harness::UserTest {};

// The box of the task's end: a modal dialog over the main window, answered
// by any command.
INT_PTR CALLBACK boxProc(HWND box, UINT msg, WPARAM wParam, LPARAM) {
  if (msg != WM_COMMAND) return FALSE;
  EndDialog(box, LOWORD(wParam));
  return TRUE;
}

INT_PTR runBox(HWND owner) {
  DIALOG_TEMPLATE t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  t.caption = "The DICOMDIR is opened read only.";
  t.cx = 100;
  t.cy = 50;
  return DialogBoxIndirectParamA(nullptr, &t, owner, boxProc, 0);
}

TEST_F(TaskCloseTest, ACloseAskedDuringTheLastStepStopsTheTaskWithoutItsBox) {
  constexpr int kSteps = 3;
  const struct {
    const char *name;
    int closeAtStep;  // 0: no close
    bool stopped;
    int closes;
  } rows[] = {
      {"no close", 0, false, 0},
      {"a close at a middle step", 1, true, 1},
      {"a close at the last step", kSteps, true, 1},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    HWND main =
        harness::make("Main", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 300, 200);
    HWND list = harness::make("List", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100);
    int closes = 0;
    harness::handle(main, WM_CLOSE, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
      handled = true;
      ++closes;
      return 0;
    });
    // The box of the task's end is answered as soon as it waits.
    harness::handle(main, WM_ENTERIDLE, [](HWND, UINT, WPARAM, LPARAM l, bool &handled) {
      handled = true;
      PostMessageA(reinterpret_cast<HWND>(l), WM_COMMAND, IDOK, 0);
      return LRESULT{0};
    });
    int steps = 0, boxes = 0;
    bool ended = false, endStopped = false;
    UserEnterModalLoop(list);  // as the study list's listing runs
    const bool stopped = SLrunInSteps(
        [&] {
          // The close box clicked while the step works: it waits in the queue.
          if (++steps == row.closeAtStep) PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
          return steps < kSteps;
        },
        [&](bool stop) {
          ended = true;
          endStopped = stop;
          if (stop) return;  // a stopped task tells nothing
          ++boxes;
          EXPECT_EQ(runBox(main), IDOK);
        });
    EXPECT_EQ(closes, 0) << "closed inside the task's loop";
    UserLeaveModalLoop(list);
    harness::pump();
    EXPECT_TRUE(ended);
    EXPECT_EQ(stopped, row.stopped);
    EXPECT_EQ(endStopped, row.stopped);
    EXPECT_EQ(boxes, row.stopped ? 0 : 1);
    EXPECT_EQ(closes, row.closes) << "the close was lost";
    harness::handle(main, WM_ENTERIDLE, nullptr);
    DestroyWindow(list);
    DestroyWindow(main);
  }
}

}  // namespace
