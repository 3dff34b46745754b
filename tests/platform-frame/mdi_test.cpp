// The MDI frame with children of two document types: command routing
// through view, document, template, child, MDI frame and application;
// menus switched by activation; accelerators.
#include "fixture.h"

using namespace frametest;

namespace {

// A command-state object that only records what it is told.
struct ProbeUI : CCmdUI {
  // -1 means that Enable was not called, which keeps "untouched" apart from "disabled" (0).
  int enabled = -1;
  void Enable(BOOL on) override {
    enabled = on ? 1 : 0;
    // Tells DoUpdate that a handler has decided the state. Otherwise it would apply its own
    // default, based on whether a command handler exists.
    m_bEnableChanged = TRUE;
  }
  // The base versions act on a menu item or a control, and this object has neither.
  void SetCheck(int) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCTSTR) override {}
};

// Lets each route position answer in turn. A position can answer only if those before it passed
// the probe on, so the six rounds together prove the order.
TEST_F(FrameTest, CommandsAndUpdatesTakeTheRouteInOrder) {
  makeMdi();
  ASSERT_NE(series->OpenDocumentFile(nullptr), nullptr);
  const char *route[] = {"view", "doc", "template", "child", "main", "app"};
  for (const char *who : route) {
    responder = who;
    events.clear();
    ProbeUI ui;
    ui.m_nID = ID_TEST_PROBE;
    // This call logs the first "update:" entry. TRUE asks for the command to be disabled if no
    // handler is found.
    EXPECT_TRUE(ui.DoUpdate(main, TRUE)) << who;
    EXPECT_EQ(ui.enabled, 1) << who;
    // The frame checks that a command is enabled before it runs it, so WM_COMMAND logs a second
    // "update:" entry ahead of "command:".
    main->SendMessage(WM_COMMAND, ID_TEST_PROBE);
    EXPECT_EQ(events,
              (std::vector<std::string>{std::string("update:") + who, std::string("update:") + who,
                                        std::string("command:") + who}))
        << who;
  }
  // Every handler declines: the command runs nowhere.
  responder.clear();
  events.clear();
  main->SendMessage(WM_COMMAND, ID_TEST_PROBE);
  EXPECT_TRUE(events.empty());
  // No handler anywhere: disabled.
  ProbeUI ui;
  ui.m_nID = ID_TEST_UNHANDLED;
  // No class maps this id, so DoUpdate reports FALSE and, because of its TRUE argument, calls
  // Enable(FALSE), which turns -1 into 0.
  EXPECT_FALSE(ui.DoUpdate(main, TRUE));
  EXPECT_EQ(ui.enabled, 0);
}

// File > Close belongs to the active document: enabled while one is
// active, and it closes the document with its frames.
TEST_F(FrameTest, FileCloseClosesTheActiveDocument) {
  makeMdi();
  ProbeUI none;
  none.m_nID = ID_FILE_CLOSE;
  // With no document open nothing on the route handles the command, so it is disabled.
  none.DoUpdate(main, TRUE);
  EXPECT_EQ(none.enabled, 0);
  CDocument *first = series->OpenDocumentFile(nullptr);
  CDocument *second = series->OpenDocumentFile(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The document opened last must be the active one, otherwise the close below would hit the
  // other.
  ASSERT_EQ(main->GetActiveFrame()->GetActiveDocument(), second);
  HWND secondFrame = firstView(second)->GetParentFrame()->m_hWnd;
  ProbeUI ui;
  ui.m_nID = ID_FILE_CLOSE;
  ui.DoUpdate(main, TRUE);
  EXPECT_EQ(ui.enabled, 1);
  // Goes to the main frame, which routes it through the active child to its document. That
  // document goes with its frame, and the first child becomes active.
  main->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  EXPECT_FALSE(::IsWindow(secondFrame));
  EXPECT_EQ(CTestDoc::live, 1);
  EXPECT_EQ(main->GetActiveFrame()->GetActiveDocument(), first);
}

TEST_F(FrameTest, AMenuPopupDisablesCommandsNobodyHandles) {
  makeMdi();
  ASSERT_NE(series->OpenDocumentFile(nullptr), nullptr);
  // The document answers the probe's update, while the handlers of the other classes pass it on.
  responder = "doc";
  HMENU bar = ::GetMenu(main->m_hWnd);
  ASSERT_EQ(bar, series->m_hMenuShared);
  HMENU popup = ::GetSubMenu(bar, 1);  // "&Series"
  ASSERT_NE(popup, nullptr);
  // Windows sends this message just before a popup opens, and the frame updates the item states in
  // reply. The 1 is the popup's position in the bar.
  main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 1);
  auto grayed = [popup](UINT id) {
    // GetMenuState returns 0xFFFFFFFF for an id that the popup lacks, which would read as grayed.
    // The two EXPECT_FALSE lines therefore also prove that their items are present.
    return (::GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
  };
  EXPECT_FALSE(grayed(ID_TEST_PROBE));     // the document's update handler
  EXPECT_FALSE(grayed(ID_TEST_SERIES));    // the view's command handler
  EXPECT_TRUE(grayed(ID_TEST_UNHANDLED));  // nobody
}

// Watches active child, menu bar, focus and command target together while activation moves from
// series to report, back again, and finally to no child at all.
TEST_F(FrameTest, ActivatingAChildSwitchesTheMenuAndRoutesToItsView) {
  makeMdi();
  CDocument *s = series->OpenDocumentFile(nullptr);
  ASSERT_NE(s, nullptr);
  CTestView *seriesView = firstView(s);
  auto *seriesChild = dynamic_cast<CMDIChildWnd *>(seriesView->GetParentFrame());
  ASSERT_NE(seriesChild, nullptr);
  EXPECT_EQ(main->MDIGetActive(), seriesChild);
  EXPECT_EQ(::GetMenu(main->m_hWnd), series->m_hMenuShared);
  EXPECT_EQ(::GetFocus(), seriesView->m_hWnd);

  CDocument *r = report->OpenDocumentFile(nullptr);
  ASSERT_NE(r, nullptr);
  CTestView *reportView = firstView(r);
  auto *reportChild = dynamic_cast<CMDIChildWnd *>(reportView->GetParentFrame());
  EXPECT_EQ(main->MDIGetActive(), reportChild);
  EXPECT_EQ(::GetMenu(main->m_hWnd), report->m_hMenuShared);
  char text[64];
  ::GetWindowTextA(reportChild->m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "Report1");
  ::GetWindowTextA(main->m_hWnd, text, sizeof text);
  // The main frame puts the active document's title before its own, while the child's caption
  // holds just the document's title.
  EXPECT_STREQ(text, "Report1 - Workstation");

  // The series child again: its menu, its view gets the focus and the
  // commands.
  main->MDIActivate(seriesChild);
  EXPECT_EQ(main->MDIGetActive(), seriesChild);
  EXPECT_EQ(::GetMenu(main->m_hWnd), series->m_hMenuShared);
  EXPECT_EQ(::GetFocus(), seriesView->m_hWnd);
  events.clear();
  main->SendMessage(WM_COMMAND, ID_TEST_SERIES);
  // There is no "update:" entry, since the view maps this id with a plain command handler that
  // logs one line.
  EXPECT_EQ(events, (std::vector<std::string>{"view:series"}));

  // The last child gone, the frame's own menu comes back.
  seriesChild->MDIDestroy();
  // Destroying the active child hands activation to the remaining one, and the menu bar follows
  // it.
  EXPECT_EQ(main->MDIGetActive(), reportChild);
  EXPECT_EQ(::GetMenu(main->m_hWnd), report->m_hMenuShared);
  ::SendMessageA(reportChild->m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(main->MDIGetActive(), nullptr);
  EXPECT_EQ(::GetMenu(main->m_hWnd), main->GetDefaultMenu());
  // Neither document was closed directly; each went with its only frame.
  EXPECT_EQ(CTestDoc::live, 0);
}

// The maximised state belongs to the MDI client as a whole: a child of another template that opens
// on top takes it over.
TEST_F(FrameTest, AChildShownWhileAnotherIsMaximisedIsMaximisedToo) {
  makeMdi();
  CDocument *s = series->OpenDocumentFile(nullptr);
  ASSERT_NE(s, nullptr);
  auto *first = dynamic_cast<CMDIChildWnd *>(firstView(s)->GetParentFrame());
  first->MDIMaximize();
  BOOL maximized = FALSE;
  EXPECT_EQ(main->MDIGetActive(&maximized), first);
  EXPECT_TRUE(maximized);
  CDocument *r = report->OpenDocumentFile(nullptr);
  ASSERT_NE(r, nullptr);
  auto *second = dynamic_cast<CMDIChildWnd *>(firstView(r)->GetParentFrame());
  EXPECT_EQ(main->MDIGetActive(&maximized), second);
  EXPECT_TRUE(maximized);
  // MDIGetActive reported the state through the main frame; this asks the child window itself.
  EXPECT_TRUE(second->IsZoomed());
}

TEST_F(FrameTest, HidingTheOnlyChildLeavesNoActiveChild) {
  makeMdi();
  CDocument *s = series->OpenDocumentFile(nullptr);
  ASSERT_NE(s, nullptr);
  auto *child = dynamic_cast<CMDIChildWnd *>(firstView(s)->GetParentFrame());
  // Hides the child without destroying it. No other child can take over, so there is no active one
  // and the frame's own menu returns.
  child->ActivateFrame(SW_HIDE);
  EXPECT_EQ(main->MDIGetActive(), nullptr);
  EXPECT_EQ(::GetMenu(main->m_hWnd), main->GetDefaultMenu());
  // Showing the same child again restores both the activation and the series menu.
  child->ActivateFrame(SW_SHOWNORMAL);
  EXPECT_EQ(main->MDIGetActive(), child);
  EXPECT_EQ(::GetMenu(main->m_hWnd), series->m_hMenuShared);
}

TEST_F(FrameTest, AcceleratorsOfTheActiveTemplateComeAfterTheFocusedWindow) {
  makeMdi();
  CDocument *s = series->OpenDocumentFile(nullptr);
  ASSERT_NE(s, nullptr);
  CTestView *view = firstView(s);
  auto press = [&](UINT vk) {
    harness::keyDown(VK_CONTROL);
    // Accelerators read the key state that follows the processed messages, so the Control press
    // has to be pumped before the letter is translated.
    harness::pump();
    MSG m{view->m_hWnd, WM_KEYDOWN, vk, 0, 0, {}};
    // The message is built by hand and handed straight to the application, so the result tells
    // whether somebody took the key.
    BOOL taken = app->PreTranslateMessage(&m);
    // Released before returning, so that Control is not still held for the next press.
    harness::keyUp(VK_CONTROL);
    harness::pump();
    return taken;
  };
  events.clear();
  EXPECT_TRUE(press('J'));   // the series template's table
  EXPECT_FALSE(press('K'));  // the main frame's table is not used while a child is active
  // One entry for two presses: 'J' became the series command and 'K' ran nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"view:series"}));

  // A focused window that takes the key itself keeps it.
  struct Greedy : CWnd {
    // PreTranslateMessage is offered to the message's own window first and then to its parents, so
    // this child of the view sees the key before the frames' accelerator tables.
    BOOL PreTranslateMessage(MSG *m) override { return m->message == WM_KEYDOWN; }
  } greedy;
  ASSERT_TRUE(greedy.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), view, 1));
  greedy.SetFocus();
  events.clear();
  harness::keyDown(VK_CONTROL);
  harness::pump();
  MSG m{greedy.m_hWnd, WM_KEYDOWN, 'J', 0, 0, {}};
  EXPECT_TRUE(app->PreTranslateMessage(&m));
  harness::keyUp(VK_CONTROL);
  harness::pump();
  // TRUE above could also have come from the accelerator. The empty list shows that the key
  // stopped at the greedy window and no command ran.
  EXPECT_TRUE(events.empty());
  // The object lives on the stack, so its window has to go before the scope ends, and here also
  // before the parent view is closed.
  greedy.DestroyWindow();

  // No child: the main frame's own table.
  CMDIChildWnd *child = main->MDIGetActive();
  ::SendMessageA(child->m_hWnd, WM_CLOSE, 0, 0);
  responder = "main";
  harness::keyDown(VK_CONTROL);
  harness::pump();
  MSG k{main->m_hWnd, WM_KEYDOWN, 'K', 0, 0, {}};
  // The same key that was refused while a child was active is now taken by the main frame.
  EXPECT_TRUE(main->PreTranslateMessage(&k));
  harness::keyUp(VK_CONTROL);
  harness::pump();
}

}  // namespace

namespace {

TEST_F(FrameTest, ClosingTheMainFrameClosesEveryDocumentAndEndsTheLoop) {
  makeMdi();
  ASSERT_NE(series->OpenDocumentFile(nullptr), nullptr);
  ASSERT_NE(report->OpenDocumentFile(nullptr), nullptr);
  // Saved because the frame object deletes itself with its window, so main must not be used after
  // WM_CLOSE.
  HWND frame = main->m_hWnd;
  ::SendMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(frame));
  EXPECT_EQ(CTestDoc::live, 0);
  // The application must not keep a pointer to the deleted frame.
  EXPECT_EQ(app->m_pMainWnd, nullptr);
  MSG m;
  // Stays true once WM_QUIT has been seen, while the loop goes on to empty the queue.
  bool quit = false;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit = quit || m.message == WM_QUIT;
  EXPECT_TRUE(quit);
}

// Synchronised mini frames hear the owner's activation.
class FloatRecorder : public CMiniFrameWnd {
 public:
  std::vector<WPARAM> heard;

 protected:
  LRESULT OnFloat(WPARAM w, LPARAM l) {
    heard.push_back(w);
    // Recording comes first, then the base handler runs, so the mini frame still reacts as it
    // normally would.
    return CMiniFrameWnd::OnFloatStatus(w, l);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(FloatRecorder, CMiniFrameWnd)
ON_MESSAGE(WM_FLOATSTATUS, &FloatRecorder::OnFloat)
END_MESSAGE_MAP()

TEST_F(FrameTest, SynchronisedMiniFramesFollowTheOwnersActivation) {
  auto *owner = new CFrameWnd;
  ASSERT_TRUE(owner->LoadFrame(IDR_MAINFRAME));
  auto *mini = new FloatRecorder;
  ASSERT_TRUE(mini->CreateEx(0, nullptr, "Palette",
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_SYNCACTIVE,
                             CRect(0, 0, 60, 40), owner));
  // Shown without taking activation, so that showing the owner next is what triggers the notice.
  mini->ShowWindow(SW_SHOWNOACTIVATE);
  owner->ShowWindow(SW_SHOWNORMAL);
  EXPECT_EQ(::GetActiveWindow(), owner->m_hWnd);
  // Stops the test here if nothing was heard, since back() on an empty vector is undefined.
  ASSERT_FALSE(mini->heard.empty());
  EXPECT_EQ(mini->heard.back(), static_cast<WPARAM>(FS_ACTIVATE));
  // Activation moving into the mini frame keeps it active (no deactivation
  // notice); moving to a stranger deactivates both.
  mini->heard.clear();
  mini->SetActiveWindow();
  // Other notices are allowed, and so is none; only a deactivation would fail.
  for (WPARAM w : mini->heard) EXPECT_NE(w, static_cast<WPARAM>(FS_DEACTIVATE));
  auto *stranger = new CFrameWnd;
  ASSERT_TRUE(stranger->LoadFrame(IDR_MAINFRAME));
  mini->heard.clear();
  // Showing an unrelated frame activates it. The mini frame's last notice must then be the
  // deactivation, whatever else came before.
  stranger->ShowWindow(SW_SHOWNORMAL);
  EXPECT_EQ(::GetActiveWindow(), stranger->m_hWnd);
  ASSERT_FALSE(mini->heard.empty());
  EXPECT_EQ(mini->heard.back(), static_cast<WPARAM>(FS_DEACTIVATE));
}

}  // namespace
