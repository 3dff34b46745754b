// Dialogs of the main window open centred on the screen under the pointer
// when several screens are configured: the call-window-return hook watches
// WM_INITDIALOG.
#include <gtest/gtest.h>

#include "app/QyWinApp.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxwin.h"
#include "ui/MultiMon.h"

namespace {

class CenterHookTest : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    DISPLAY_CONFIG c;
    c.width = 2560;
    c.height = 1024;
    c.workArea = RECT{0, 0, 2560, 994};
    ASSERT_TRUE(DisplayConfigure(&c));
    MultiMonSetScreenCount(2);
    main = harness::make("main", WS_POPUP | WS_VISIBLE, 0, 0, 2560, 994);
    app.m_pMainWnd = CWnd::FromHandle(main);
    hook = QyInstallCenterHook();
    ASSERT_TRUE(hook);
  }
  void TearDown() override {
    QyRemoveCenterHook(hook);
    app.m_pMainWnd = nullptr;
    MultiMonSetScreenCount(1);
    harness::UserTest::TearDown();
  }
  // A 300 x 200 box at (10, 20) owned by owner, sent WM_INITDIALOG with the
  // pointer at (x, y); where it is afterwards.
  RECT initDialog(HWND owner, int x, int y, LRESULT answer = TRUE) {
    HWND box = harness::make("box", WS_POPUP | WS_VISIBLE, 10, 20, 300, 200, owner);
    harness::handle(box, WM_INITDIALOG, [answer](HWND, UINT, WPARAM, LPARAM, bool &handled) {
      handled = true;
      return answer;
    });
    harness::move(x, y);
    harness::pump();
    SendMessageA(box, WM_INITDIALOG, 0, 0);
    RECT r{};
    GetWindowRect(box, &r);
    DestroyWindow(box);
    return r;
  }
  CWinApp app;
  HWND main = nullptr;
  HHOOK hook = nullptr;
};

TEST_F(CenterHookTest, DialogsCentredOnTheScreenUnderThePointer) {
  struct Row {
    const char *what;
    bool ownedByMain;
    int x, y;
    LRESULT answer;
    int left, top;
  } rows[] = {
      // Screen 1 is x 1280..2560: centre (1920, 512).
      {"main's, pointer on screen 1", true, 2000, 300, TRUE, 1920 - 150, 512 - 100},
      {"main's, pointer on screen 0", true, 100, 900, TRUE, 640 - 150, 512 - 100},
      {"on the border: screen 1", true, 1280, 10, TRUE, 1920 - 150, 512 - 100},
      {"without owner", false, 2000, 300, FALSE, 1920 - 150, 512 - 100},
      {"placed itself (answer 2)", true, 2000, 300, 2, 10, 20},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    const RECT got = initDialog(r.ownedByMain ? main : nullptr, r.x, r.y, r.answer);
    EXPECT_EQ(got.left, r.left);
    EXPECT_EQ(got.top, r.top);
    EXPECT_EQ(got.right - got.left, 300);
    EXPECT_EQ(got.bottom - got.top, 200);
  }
}

TEST_F(CenterHookTest, OtherWindowsAndMessagesLeftAlone) {
  // A box of another window.
  HWND other = harness::make("other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  RECT r = initDialog(other, 2000, 300);
  EXPECT_EQ(r.left, 10);
  DestroyWindow(other);
  // Without a main window nothing moves.
  app.m_pMainWnd = nullptr;
  r = initDialog(nullptr, 2000, 300);
  EXPECT_EQ(r.left, 10);
  app.m_pMainWnd = CWnd::FromHandle(main);
  // Other messages move nothing.
  HWND box = harness::make("box", WS_POPUP | WS_VISIBLE, 10, 20, 300, 200, main);
  SendMessageA(box, WM_SETFOCUS, 0, 0);
  GetWindowRect(box, &r);
  EXPECT_EQ(r.left, 10);
  DestroyWindow(box);
  // A negative code goes to the next hook; others answer 0.
  CWPRETSTRUCT record{};
  record.message = WM_INITDIALOG;
  EXPECT_EQ(CenterDialogHookProc(0, 0, reinterpret_cast<LPARAM>(&record)), 0);
  EXPECT_EQ(CenterDialogHookProc(0, 0, 0), 0);
  EXPECT_EQ(CenterDialogHookProc(-1, 0, 0), 0);
}

}  // namespace
