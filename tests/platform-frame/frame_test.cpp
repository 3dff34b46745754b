// A frame on its own: loading from a resource id, bar layout through
// WM_SIZEPARENT, prompts in the status bar, tool tips, idle updates; mini
// frames.
#include "fixture.h"
#include "platform/win/controls/commctrl.h"

using namespace frametest;

namespace {

// A bar along the top edge, of a fixed height; it may ask its frame for a
// layout while it answers (as bars that change size do).
class TopBar : public CWnd {
 public:
  int height = 20;
  int asked = 0;
  CFrameWnd *relayout = nullptr;

 protected:
  LRESULT OnSizeParent(WPARAM, LPARAM lParam) {
    ++asked;
    if (relayout) relayout->RecalcLayout();
    auto *p = reinterpret_cast<AFX_SIZEPARENTPARAMS *>(lParam);
    MoveWindow(p->rect.left, p->rect.top, p->rect.right - p->rect.left, height);
    p->rect.top += height;
    p->sizeTotal.cy += height;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TopBar, CWnd)
ON_MESSAGE(WM_SIZEPARENT, &TopBar::OnSizeParent)
END_MESSAGE_MAP()

class IdleFrame : public CMiniFrameWnd {
 public:
  int idleUpdates = 0;

 protected:
  LRESULT OnIdleUpdate(WPARAM w, LPARAM l) {
    ++idleUpdates;
    return CFrameWnd::OnIdleUpdateCmdUI(w, l);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(IdleFrame, CMiniFrameWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &IdleFrame::OnIdleUpdate)
END_MESSAGE_MAP()

// A loaded frame with a bar, a status bar stand-in and a client window.
struct Loaded {
  CFrameWnd *frame = new CFrameWnd;
  TopBar bar;
  CWnd status, client;
  Loaded() {
    EXPECT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    EXPECT_TRUE(bar.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), frame,
                           AFX_IDW_TOOLBAR));
    EXPECT_TRUE(status.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), frame,
                              AFX_IDW_STATUS_BAR));
    EXPECT_TRUE(client.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), frame,
                              AFX_IDW_PANE_FIRST));
    frame->MoveWindow(10, 10, 400, 300);
  }
  CString statusText() const {
    CString t;
    status.GetWindowText(t);
    return t;
  }
};

TEST_F(FrameTest, LoadFrameTakesTitleMenuAndAccelerators) {
  auto *frame = new CFrameWnd;
  ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
  EXPECT_EQ(frame->GetTitle(), "Workstation");
  char text[64];
  ::GetWindowTextA(frame->m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "Workstation");
  EXPECT_NE(frame->GetDefaultMenu(), nullptr);
  EXPECT_EQ(::GetMenu(frame->m_hWnd), frame->GetDefaultMenu());
  EXPECT_NE(frame->m_hAccelTable, nullptr);
  // An id without a menu makes no frame (and the object is gone).
  auto *broken = new CFrameWnd;
  EXPECT_FALSE(broken->LoadFrame(IDR_BROKEN));
}

TEST_F(FrameTest, RecalcLayoutGivesBarsTheirEdgesAndTheClientTheRest) {
  Loaded l;
  CRect inside;
  l.frame->GetClientRect(&inside);
  CRect bar, client;
  l.bar.GetWindowRect(&bar);
  l.frame->ScreenToClient(&bar);
  l.client.GetWindowRect(&client);
  l.frame->ScreenToClient(&client);
  EXPECT_EQ(bar, CRect(0, 0, inside.right, 20));
  EXPECT_EQ(client, CRect(0, 20, inside.right, inside.bottom));
  CRect rest;
  l.frame->GetClientRectWithoutBars(&rest);
  EXPECT_EQ(rest, client);

  // A bar asking for a layout while it lays out is answered at once.
  l.bar.relayout = l.frame;
  l.bar.asked = 0;
  l.bar.height = 30;
  l.frame->RecalcLayout();
  EXPECT_EQ(l.bar.asked, 1);
  l.client.GetWindowRect(&client);
  l.frame->ScreenToClient(&client);
  EXPECT_EQ(client.top, 30);

  // A delayed layout waits for the idle pass.
  l.bar.relayout = nullptr;
  l.bar.asked = 0;
  l.frame->DelayRecalcLayout();
  EXPECT_EQ(l.bar.asked, 0);
  l.frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
  EXPECT_EQ(l.bar.asked, 1);
}

TEST_F(FrameTest, PromptsGoToTheStatusBarAndTipsAnswerFromTheSameString) {
  Loaded l;
  l.frame->SetMessageText(ID_TEST_PROBE);
  EXPECT_EQ(l.statusText(), "Probe the route");
  l.frame->SetMessageText("plain text");
  EXPECT_EQ(l.statusText(), "plain text");
  // Menu fly-by: an item's prompt, nothing for a popup, the idle text when
  // the menu closes.
  l.frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_TEST_ACCEL, MF_STRING));
  EXPECT_EQ(l.statusText(), "Accelerated command");
  l.frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP));
  EXPECT_EQ(l.statusText(), "");
  l.frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(l.statusText(), "Ready");

  struct Row {
    UINT id;
    const char *tip;
  } rows[] = {{ID_TEST_PROBE, "Probe"}, {ID_TEST_SERIES, ""}, {0xFFF0, ""}};
  for (const Row &r : rows) {
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = l.bar.m_hWnd;
    info.hdr.idFrom = r.id;
    info.hdr.code = TTN_GETDISPINFO;
    l.frame->SendMessage(WM_NOTIFY, r.id, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(info.lpszText ? info.lpszText : "", r.tip) << r.id;
  }
  // A tool named by its window handle answers with the window's id.
  NMTTDISPINFOA info{};
  info.hdr.hwndFrom = l.bar.m_hWnd;
  info.hdr.idFrom = reinterpret_cast<UINT_PTR>(l.status.m_hWnd);
  info.hdr.code = TTN_GETDISPINFO;
  info.uFlags = TTF_IDISHWND;
  ::SetWindowLongPtrA(l.status.m_hWnd, GWLP_ID, ID_TEST_ACCEL);
  l.frame->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_STREQ(info.lpszText, "Accelerated");
}

TEST_F(FrameTest, AMiniFrameFitsAClientRectangleExactlyWithItsSystemMenuTrimmed) {
  auto *owner = new CFrameWnd;
  ASSERT_TRUE(owner->LoadFrame(IDR_MAINFRAME));
  auto *mini = new CMiniFrameWnd;
  ASSERT_TRUE(mini->CreateEx(0, nullptr, "Palette",
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_SYNCACTIVE | MFS_BLOCKSYSMENU,
                             CRect(100, 100, 101, 101), owner));
  EXPECT_TRUE(mini->GetExStyle() & WS_EX_TOOLWINDOW);
  const CRect wanted(120, 140, 120 + 173, 140 + 91);
  CRect outer = wanted;
  mini->CalcWindowRect(&outer);
  EXPECT_LT(outer.top, wanted.top - 4);  // a caption above, borders around
  mini->SetWindowPos(nullptr, outer.left, outer.top, outer.Width(), outer.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
  CRect client;
  mini->GetClientRect(&client);
  mini->ClientToScreen(&client);
  EXPECT_EQ(client, wanted);
  // The caption is the small one.
  CRect normal = wanted;
  ::AdjustWindowRectEx(&normal, mini->GetStyle(), FALSE, 0);
  EXPECT_GT(outer.top, normal.top);

  // The system menu has every command, can be trimmed and renamed.
  CMenu *sys = mini->GetSystemMenu(FALSE);
  ASSERT_NE(sys, nullptr);
  for (UINT id : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_CLOSE})
    EXPECT_NE(sys->GetMenuState(id, MF_BYCOMMAND), 0xFFFFFFFFu) << id;
  for (UINT id : {SC_SIZE, SC_MAXIMIZE, SC_MINIMIZE})
    EXPECT_TRUE(sys->DeleteMenu(id, MF_BYCOMMAND));
  EXPECT_TRUE(sys->ModifyMenu(SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, "&Hide"));
  CString closeText;
  sys->GetMenuString(SC_CLOSE, closeText, MF_BYCOMMAND);
  EXPECT_EQ(closeText, "&Hide");
  EXPECT_EQ(sys->GetMenuState(SC_SIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(CMenu::FromHandle(::GetSystemMenu(mini->m_hWnd, FALSE))->GetMenuItemCount(), 4u);
}

TEST_F(FrameTest, IdleUpdatesReachFramesOutsideTheMainWindow) {
  auto *owner = new CFrameWnd;
  ASSERT_TRUE(owner->LoadFrame(IDR_MAINFRAME));
  owner->ShowWindow(SW_SHOWNORMAL);
  app->m_pMainWnd = owner;
  auto *floating = new IdleFrame;
  ASSERT_TRUE(floating->CreateEx(0, nullptr, "Float", WS_POPUP | WS_CAPTION | MFS_SYNCACTIVE,
                                 CRect(0, 0, 50, 50), owner));
  app->OnIdle(0);
  EXPECT_EQ(floating->idleUpdates, 0);  // hidden
  floating->ShowWindow(SW_SHOWNOACTIVATE);
  app->OnIdle(0);
  EXPECT_EQ(floating->idleUpdates, 1);
  floating->DestroyWindow();
  app->OnIdle(0);  // a destroyed frame is not asked
  app->m_pMainWnd = nullptr;
}

// File > Exit asks as the close box does: while a long task's loop runs
// (its caller's frames under the loops the user opens) the main window
// stays, and closes once that loop has ended.
TEST_F(FrameTest, ExitWhileALoopRunsClosesOnceItEnds) {
  auto *owner = new CFrameWnd;
  ASSERT_TRUE(owner->LoadFrame(IDR_MAINFRAME));
  owner->ShowWindow(SW_SHOWNORMAL);
  app->m_pMainWnd = owner;
  const HWND window = owner->GetSafeHwnd();
  // The task's loop runs for another window (the study list reading).
  const HWND list = harness::make("List", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  UserEnterModalLoop(list);
  owner->SendMessage(WM_COMMAND, ID_APP_EXIT);  // File > Exit
  harness::pump();
  EXPECT_TRUE(IsWindow(window)) << "the window went under the loop";
  EXPECT_TRUE(UserCloseHeld());
  UserLeaveModalLoop(list);
  harness::pump();
  EXPECT_FALSE(IsWindow(window));
  DestroyWindow(list);
  app->m_pMainWnd = nullptr;
}

}  // namespace
