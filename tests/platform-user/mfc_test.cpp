// The class library's window core: message-map dispatch of every entry kind,
// reflection, command states, handle maps and subclassing, translation before
// dispatch, the idle loop, the wait cursor and the window device contexts.
#include "harness.h"
#include "platform/mfc/afxwin.h"

using namespace harness;

namespace {

using Lines = std::vector<std::string>;

// The id is handed out at run time, so it can't be a constexpr like the two below. The map entry
// for OnRegistered names this variable.
UINT WM_TEST_REGISTERED = RegisterWindowMessageA("WM_QYVU_MFC_TEST");
constexpr UINT kNotifyCode = 0x0FFFFFF0u;  // a control's notification code
constexpr UINT kClicked = 0;               // BN_CLICKED

// Shared by the windows of a test: handlers append one line each, and the tests compare the whole
// list, so it checks order as well as who was called.
std::vector<std::string> mfcCalls;

// A child that answers its own notifications once the parent sends them back to it. Its results
// differ from the parent's, so a test can tell which side replied.
class CControl : public CWnd {
 public:
  BOOL passOn = FALSE;  // the reflected click goes on to the parent

 protected:
  void OnReflectedNotify(NMHDR *n, LRESULT *r) {
    mfcCalls.push_back("control:notify " + std::to_string(n->idFrom));
    *r = 5;
  }
  // For an _EX entry the return value decides the routing: TRUE ends it at the control, FALSE lets
  // the parent's handlers run next. Hence the negation of passOn.
  BOOL OnReflectedClick() {
    mfcCalls.push_back("control:clicked");
    return !passOn;
  }
  // A brush that is not null is taken as the answer to the colour message. The type is the
  // CTLCOLOR_ number, 3 for a button.
  HBRUSH CtlColor(CDC *, UINT type) {
    mfcCalls.push_back("control:ctlcolor " + std::to_string(type));
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CControl, CWnd)
ON_NOTIFY_REFLECT(kNotifyCode, &CControl::OnReflectedNotify)
ON_CONTROL_REFLECT_EX(kClicked, &CControl::OnReflectedClick)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CBase : public CWnd {
 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    mfcCalls.push_back("base:create");
    return CWnd::OnCreate(cs);
  }
  // CTestWnd's map has no timer entry, so a WM_TIMER sent to it is found here by following the
  // chain to the base map.
  afx_msg void OnTimer(UINT_PTR id) { mfcCalls.push_back("base:timer " + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBase, CWnd)
ON_WM_CREATE()
ON_WM_TIMER()
END_MESSAGE_MAP()

class CTestWnd : public CBase {
 public:
  BOOL enableSix = TRUE;
  BOOL refuseCreate = FALSE;
  BOOL deleted = FALSE;
  // Points at a flag owned by the test, because the object itself may be gone when the flag is
  // read.
  BOOL *deletedFlag = nullptr;
  // Set this for objects made with new and for no others; the tests' windows on the stack leave it
  // FALSE.
  BOOL selfDeleting = FALSE;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    mfcCalls.push_back("derived:create");
    // Returning -1 from WM_CREATE makes the creation fail. The base handler is skipped, so no
    // "base:create" is logged.
    if (refuseCreate) return -1;
    return CBase::OnCreate(cs);
  }
  afx_msg void OnSize(UINT type, int cx, int cy) {
    mfcCalls.push_back("size " + std::to_string(type) + " " + std::to_string(cx) + "x" +
                    std::to_string(cy));
  }
  void OnSix() { mfcCalls.push_back("command 6"); }
  void OnRange(UINT id) { mfcCalls.push_back("range " + std::to_string(id)); }
  void OnUpdateSix(CCmdUI *ui) { ui->Enable(enableSix); }
  // Depends on the id and not on stored state: within 10 to 19, item 11 gets a check mark and the
  // others lose theirs.
  void OnUpdateRange(CCmdUI *ui) { ui->SetCheck(ui->m_nID == 11); }
  LRESULT OnRegistered(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w + l); }
  LRESULT OnApp(WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); }
  void OnNotifyRange(UINT id, NMHDR *, LRESULT *r) {
    mfcCalls.push_back("parent:notify " + std::to_string(id));
    *r = 9;
  }
  void OnControlClicked(UINT id) { mfcCalls.push_back("parent:clicked " + std::to_string(id)); }
  // Logs before calling the base, and it is the base that offers the message to the control. That
  // is why the parent's line comes ahead of the control's.
  HBRUSH OnCtlColor(CDC *dc, CWnd *w, UINT type) {
    mfcCalls.push_back("parent:ctlcolor");
    return CWnd::OnCtlColor(dc, w, type);
  }
  // The last call an object gets for its window. The delete has to stay the final statement, since
  // the log and the flag are written through members or before the object goes.
  void PostNcDestroy() override {
    mfcCalls.push_back("postncdestroy");
    if (deletedFlag) *deletedFlag = TRUE;
    if (selfDeleting) delete this;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestWnd, CBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_COMMAND(6, &CTestWnd::OnSix)
ON_UPDATE_COMMAND_UI(6, &CTestWnd::OnUpdateSix)
ON_COMMAND_RANGE(10, 19, &CTestWnd::OnRange)
ON_UPDATE_COMMAND_UI_RANGE(10, 19, &CTestWnd::OnUpdateRange)
ON_REGISTERED_MESSAGE(WM_TEST_REGISTERED, &CTestWnd::OnRegistered)
ON_MESSAGE(WM_APP + 5, &CTestWnd::OnApp)
ON_NOTIFY_RANGE(kNotifyCode, 100, 199, &CTestWnd::OnNotifyRange)
ON_CONTROL_RANGE(kClicked, 100, 199, &CTestWnd::OnControlClicked)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class MfcTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    mfcCalls.clear();
  }
  // Temporary wrappers stay in the maps until idle processing or this call frees them. They go
  // before the fixture's own tear-down so that none is carried into the next test.
  void TearDown() override {
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    UserTest::TearDown();
  }
};

TEST_F(MfcTest, MapsDispatchMessagesCommandsRangesAndRegisteredMessages) {
  CTestWnd w;
  // A popup without a border has a client area as large as the window, so the size handler reports
  // 100x50.
  ASSERT_TRUE(w.CreateEx(0, nullptr, "T", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr));
  // The most derived handler runs; it calls the base's, which calls Default.
  EXPECT_EQ(mfcCalls, (Lines{"derived:create", "base:create", "size 0 100x50"}));
  EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
  mfcCalls.clear();
  w.SendMessage(WM_TIMER, 3);  // only the base class lists it
  w.SendMessage(WM_COMMAND, 6);
  w.SendMessage(WM_COMMAND, 12);
  w.SendMessage(WM_COMMAND, 20);  // outside the range: nobody
  EXPECT_EQ(mfcCalls, (Lines{"base:timer 3", "command 6", "range 12"}));
  EXPECT_EQ(w.SendMessage(WM_TEST_REGISTERED, 2, 3), 5);
  EXPECT_EQ(w.SendMessage(WM_APP + 5, 21), 42);
  // A menu command whose update handler disables it does not run.
  mfcCalls.clear();
  w.enableSix = FALSE;
  // The result is 1 although OnSix did not run: a disabled command counts as handled, and nothing
  // further is tried for it.
  EXPECT_EQ(w.SendMessage(WM_COMMAND, 6), 1);
  EXPECT_TRUE(mfcCalls.empty());
  w.DestroyWindow();
  EXPECT_EQ(w.m_hWnd, nullptr);
}

TEST_F(MfcTest, CreateRefusedByOnCreateFailsAndCleansUp) {
  BOOL deleted = FALSE;
  // On the heap because PostNcDestroy deletes it. After CreateEx fails, w points to freed memory,
  // so the checks below use the local flag.
  auto *w = new CTestWnd;
  w->refuseCreate = TRUE;
  w->selfDeleting = TRUE;
  w->deletedFlag = &deleted;
  EXPECT_FALSE(w->CreateEx(0, nullptr, "T", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  EXPECT_TRUE(deleted);  // PostNcDestroy ran and the object deleted itself
  EXPECT_EQ(UserLiveWindows(), 0);
}

TEST_F(MfcTest, NotificationsAreReflectedToTheControlFirst) {
  CTestWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "P", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  CControl control;
  ASSERT_TRUE(control.Create(nullptr, "C", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 150));
  CWnd plain;  // a control without its own handlers
  ASSERT_TRUE(plain.Create(nullptr, "D", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 160));
  mfcCalls.clear();
  NMHDR n{control.m_hWnd, 150, kNotifyCode};
  // Id 150 also lies in the parent's range of 100 to 199, so a result of 5 and not 9 shows that
  // the control was asked first and ended the routing.
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 150, reinterpret_cast<LPARAM>(&n)), 5);
  NMHDR m{plain.m_hWnd, 160, kNotifyCode};
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 160, reinterpret_cast<LPARAM>(&m)), 9);
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(150, kClicked),
                     reinterpret_cast<LPARAM>(control.m_hWnd));
  control.passOn = TRUE;  // the _EX form declines: the parent sees it too
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(150, kClicked),
                     reinterpret_cast<LPARAM>(control.m_hWnd));
  HDC dc = GetDC(control.m_hWnd);
  LRESULT brush = parent.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                     reinterpret_cast<LPARAM>(control.m_hWnd));
  ReleaseDC(control.m_hWnd, dc);
  // The first click stops at the control; the second, with passOn set, is logged by both. The
  // colour message runs the other way round, parent first.
  EXPECT_EQ(mfcCalls,
            (Lines{"control:notify 150", "parent:notify 160", "control:clicked", "control:clicked",
                   "parent:clicked 150", "parent:ctlcolor", "control:ctlcolor 3"}));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetStockObject(NULL_BRUSH));
  control.DestroyWindow();
  plain.DestroyWindow();
  parent.DestroyWindow();
}

TEST_F(MfcTest, CmdUiUpdatesMenuItemsAndDisablesWhatHasNoHandler) {
  CTestWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "T", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 6, "Six");
  menu.AppendMenu(MF_STRING, 11, "Eleven");
  menu.AppendMenu(MF_STRING, 30, "Thirty");
  for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
    CCmdUI ui;
    ui.m_pMenu = &menu;
    ui.m_nIndex = i;
    ui.m_nID = menu.GetMenuItemID(static_cast<int>(i));
    // TRUE asks for items without a handler to be disabled. Items 6 and 11 find update handlers in
    // w; 30 is in neither map nor range and ends up grayed.
    ui.DoUpdate(&w, TRUE);
  }
  EXPECT_EQ(menu.GetMenuState(6, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(menu.GetMenuState(11, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(menu.GetMenuState(30, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  // A recorder that is attached to nothing only reports.
  struct Probe : CCmdUI {
    // Starts at -1 so that a handler that was not called can be told from one that passed FALSE.
    int enabled = -1;
    void Enable(BOOL on) override {
      enabled = on;
      // The override replaces the base's Enable, so it must record for DoUpdate that a handler has
      // settled the state.
      m_bEnableChanged = TRUE;
    }
  } probe;
  probe.m_nID = 6;
  w.enableSix = FALSE;
  // FALSE leaves out the disabling of items without a handler, so the 0 checked next can come from
  // OnUpdateSix alone.
  EXPECT_TRUE(probe.DoUpdate(&w, FALSE));
  EXPECT_EQ(probe.enabled, 0);
  w.DestroyWindow();
}

class CSubclassed : public CWnd {
 public:
  int presubclassed = 0;
  Lines seen;

 protected:
  void PreSubclassWindow() override { ++presubclassed; }
  // Records the message and still passes it on. Without the call to the base, the window's old
  // procedure would not see it.
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_APP) seen.push_back("app");
    return CWnd::WindowProc(msg, wp, lp);
  }
};

TEST_F(MfcTest, SubclassingKeepsTheOldProcedureForDefaultAndHandleMapsTellObjectsApart) {
  HWND raw = make("R", WS_POPUP, 0, 0, 10, 10);
  // No object is attached to this window yet, so a temporary wrapper is made. A second lookup
  // finds the same one, while the permanent map stays empty.
  CWnd *temp = CWnd::FromHandle(raw);
  EXPECT_EQ(CWnd::FromHandle(raw), temp);
  EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
  CSubclassed sub;
  ASSERT_TRUE(sub.SubclassWindow(raw));
  EXPECT_FALSE(CSubclassed().SubclassWindow(raw));  // already taken
  EXPECT_EQ(sub.presubclassed, 1);
  // The permanent object now takes precedence over the temporary one made above.
  EXPECT_EQ(CWnd::FromHandle(raw), &sub);
  log().clear();
  sub.SendMessage(WM_APP, 0, 0);
  EXPECT_EQ(sub.seen, (Lines{"app"}));
  EXPECT_EQ(log().lines, (Lines{"R:WM_APP"}));  // Default reached the old procedure
  // Unsubclassing gives the window back alive with its old procedure. The next message is sent by
  // handle, because sub no longer has one, and seen stays at one entry.
  EXPECT_EQ(sub.UnsubclassWindow(), raw);
  log().clear();
  SendMessageA(raw, WM_APP, 0, 0);
  EXPECT_EQ(sub.seen.size(), 1u);
  EXPECT_EQ(log().lines.size(), 1u);
}

// Logs its tag when offered WM_APP and swallows the one message named in eat. The tag is a
// borrowed pointer; the tests give it string literals.
class CWalker : public CWnd {
 public:
  const char *tag = "";
  UINT eat = 0;

 protected:
  BOOL PreTranslateMessage(MSG *m) override {
    if (m->message == WM_APP) mfcCalls.push_back(tag);
    return m->message == eat;
  }
};

class CTestApp : public CWinApp {
 public:
  std::vector<LONG> idle;
  LONG stopAfter = 3;
  std::function<void()> onIdle;

  // The base runs for its effects, and its answer is dropped in favour of stopAfter. With
  // stopAfter 2, count 0 gives 1 < 2 and asks for more; count 1 gives 2 < 2 and lets the loop wait
  // for a message. The hook runs after the count is stored, so it sees idle.size() with this call
  // included.
  BOOL OnIdle(LONG count) override {
    idle.push_back(count);
    CWinApp::OnIdle(count);
    if (onIdle) onIdle();
    return count + 1 < stopAfter;
  }
};

TEST_F(MfcTest, PreTranslateWalksUpToTheMainWindowThenRunDispatches) {
  CTestApp app;
  CWalker main, child, grandchild, box;
  main.tag = "main";
  child.tag = "child";
  grandchild.tag = "grandchild";
  box.tag = "box";
  ASSERT_TRUE(main.CreateEx(0, nullptr, "M", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  ASSERT_TRUE(child.Create(nullptr, "C", 0, CRect(0, 0, 50, 50), &main, 1));
  ASSERT_TRUE(grandchild.Create(nullptr, "G", 0, CRect(0, 0, 20, 20), &child, 2));
  ASSERT_TRUE(box.CreateEx(0, nullptr, "B", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  app.m_pMainWnd = &main;
  // Built by hand and not posted, so the walk is tested without the loop. It starts at the target
  // window and climbs through the parents.
  MSG m{grandchild.m_hWnd, WM_APP, 0, 0, 0, {}};
  EXPECT_FALSE(app.PreTranslateMessage(&m));
  EXPECT_EQ(mfcCalls, (Lines{"grandchild", "child", "main"}));
  mfcCalls.clear();
  child.eat = WM_APP;
  EXPECT_TRUE(app.PreTranslateMessage(&m));
  EXPECT_EQ(mfcCalls, (Lines{"grandchild", "child"}));
  mfcCalls.clear();
  m.hwnd = box.m_hWnd;  // outside the main window: it still gets a look
  app.PreTranslateMessage(&m);
  EXPECT_EQ(mfcCalls, (Lines{"box", "main"}));

  // Run: idle counts until OnIdle says enough, messages reset the count,
  // and destroying the main window ends the loop.
  mfcCalls.clear();
  app.stopAfter = 2;
  int round = 0;
  app.onIdle = [&] {
    // The second idle call posts a message, which starts the count at 0 again; the fourth closes
    // the main window. This gives 0, 1, 0, 1.
    if (app.idle.size() == 2 && round++ == 0) ::PostMessageA(grandchild.m_hWnd, WM_APP + 1, 0, 0);
    if (app.idle.size() == 4) main.PostMessage(WM_CLOSE);
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.idle, (std::vector<LONG>{0, 1, 0, 1}));
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_FALSE(IsWindow(main.m_hWnd));
  box.DestroyWindow();
}

TEST_F(MfcTest, IdleInsideAHandlerKeepsTemporaryObjects) {
  CTestApp app;
  HWND raw = make("R", WS_POPUP, 0, 0, 10, 10);
  CTestWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "T", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  CWnd *temp = nullptr;
  handle(raw, WM_APP, [&](HWND, UINT, WPARAM, LPARAM, bool &) -> LRESULT { return 0; });
  // A handler of w runs idle processing, as the cine tick does.
  struct Cine : CWnd {};
  temp = CWnd::FromHandle(raw);
  w.SendMessage(WM_TIMER, 1);  // inside a handler: nothing freed below
  AfxCallWndProc(&w, w.m_hWnd, WM_NULL, 0, 0);
  bool kept = false;
  {
    // Simulate a handler by calling idle from inside one.
    struct Inner : CWnd {
      // A local struct can't reach the test's variables, so they are passed in as pointers. They
      // are used for WM_APP alone and must be set before it is sent.
      CWinApp *app;
      bool *kept;
      CWnd *temp;
      HWND raw;
      LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_APP) {
          // Both counts are run because the step that frees temporaries belongs to count 1, as the
          // call after this block shows.
          app->OnIdle(0);
          app->OnIdle(1);
          *kept = CWnd::FromHandle(raw) == temp;
          return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
      }
    } inner;
    inner.app = &app;
    inner.kept = &kept;
    inner.temp = temp;
    inner.raw = raw;
    ASSERT_TRUE(inner.CreateEx(0, nullptr, "I", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    inner.SendMessage(WM_APP);
    inner.DestroyWindow();
  }
  EXPECT_TRUE(kept);
  app.OnIdle(1);  // outside any handler the temporaries go
  // The new pointer is not compared with temp: that object has been freed, and its address may be
  // used again.
  CWnd *again = CWnd::FromHandle(raw);
  EXPECT_EQ(again->m_hWnd, raw);
  w.DestroyWindow();
}

TEST_F(MfcTest, WaitCursorsNestAndHoldOverSetCursor) {
  CTestApp app;
  CTestWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "T", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
  move(50, 50);
  pump();
  HCURSOR arrow = UserStandardCursor(IDC_ARROW), wait = UserStandardCursor(IDC_WAIT);
  EXPECT_EQ(GetCursor(), arrow);
  {
    // The constructor shows the wait cursor and the destructor ends it, so the braces set how long
    // each wait lasts.
    CWaitCursor outer;
    EXPECT_EQ(GetCursor(), wait);
    {
      CWaitCursor inner;
      move(51, 51);
      pump();  // the window would set the arrow; the wait holds
      EXPECT_EQ(GetCursor(), wait);
    }
    // Leaving the inner scope lowers the count from 2 to 1. The arrow returns when it reaches 0.
    EXPECT_EQ(GetCursor(), wait);
  }
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(app.m_nWaitCursorCount, 0);
  w.DestroyWindow();
}

class CPainter : public CWnd {
 public:
  COLORREF fill = RGB(10, 200, 30);
  RECT painted{};

 protected:
  afx_msg void OnPaint() {
    // CPaintDC begins the paint here and ends it in its destructor, which validates the region;
    // otherwise WM_PAINT would keep coming. The rectangle is copied out because dc goes with the
    // function.
    CPaintDC dc(this);
    painted = dc.m_ps.rcPaint;
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, fill);
  }
  // Claims the erasing is done, so no background is drawn ahead of the fill.
  afx_msg BOOL OnEraseBkgnd(CDC *) { return TRUE; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPainter, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST_F(MfcTest, WindowDeviceContextsDrawIntoTheScreen) {
  CPainter p;
  ASSERT_TRUE(p.CreateEx(0, nullptr, "P", WS_POPUP | WS_VISIBLE, 10, 20, 40, 30, nullptr, nullptr));
  pump();
  EXPECT_EQ(p.painted.right, 40);
  auto screen = display::current().compose();
  auto at = [&](int x, int y) {
    // Pixels are stored row by row, with red in the high byte of the masked value. RGB(10, 200,
    // 30) therefore reads as 0x0AC81E, though a COLORREF keeps red in the low byte.
    return screen->pixels[static_cast<size_t>(y) * screen->width + x] & 0xFFFFFF;
  };
  EXPECT_EQ(at(10, 20), 0x0AC81Eu);
  // The window's last pixel: 10 + 39 across and 20 + 29 down.
  EXPECT_EQ(at(49, 49), 0x0AC81Eu);
  EXPECT_NE(at(50, 20), 0x0AC81Eu);
  {
    CClientDC dc(&p);
    dc.SetPixel(0, 0, RGB(255, 0, 0));
  }
  {
    CWindowDC dc(&p);
    dc.SetPixel(39, 29, RGB(0, 0, 255));
  }
  // A composed image is a snapshot, so it is taken anew after drawing. The lambda holds screen by
  // reference and reads the new one.
  screen = display::current().compose();
  EXPECT_EQ(at(10, 20), 0xFF0000u);
  EXPECT_EQ(at(49, 49), 0x0000FFu);
  // ModifyStyle with SWP_FRAMECHANGED recomputes the frame: a border now.
  log().clear();
  EXPECT_TRUE(p.ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED));
  // The style bit is already set, so nothing changes and the result is FALSE.
  EXPECT_FALSE(p.ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED));
  CRect client;
  p.GetClientRect(&client);
  // 40 less one pixel of border on each side. The first client pixel moves to (11, 21) on the
  // screen.
  EXPECT_EQ(client.Width(), 38);
  pump();
  screen = display::current().compose();
  EXPECT_EQ(at(10, 20), 0x000000u);  // the border, in the window-frame colour
  EXPECT_EQ(at(11, 21), 0x0AC81Eu);
  p.DestroyWindow();
  EXPECT_EQ(GdiLiveObjects(OBJ_DC), 0);
}

TEST_F(MfcTest, MenuObjectsFollowTheirHandles) {
  CMenu bar;
  bar.CreateMenu();
  CMenu *sub = new CMenu;
  sub->CreatePopupMenu();
  sub->AppendMenu(MF_STRING, 7, "&Seven");
  bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu), "&File");
  EXPECT_EQ(bar.GetSubMenu(0), sub);  // the permanent object
  CString s;
  // Looking up by command also searches sub-menus: 7 belongs to sub, not to the bar. The length of
  // 6 counts the ampersand.
  EXPECT_EQ(bar.GetMenuString(7, s, MF_BYCOMMAND), 6);
  EXPECT_EQ(s, CString("&Seven"));
  // This must come before the delete, since a CMenu destroys the menu it still holds and the bar
  // would lose its sub-menu.
  sub->Detach();  // the bar owns the sub-menu now
  delete sub;
  // With the permanent object gone, the same handle now gets a temporary wrapper, which the test
  // must not delete.
  CMenu *temp = bar.GetSubMenu(0);
  EXPECT_NE(temp, nullptr);
  EXPECT_EQ(temp->GetMenuItemCount(), 1u);
  LONG before = UserLiveMenus();
  bar.DestroyMenu();
  // Two fewer: the bar and the sub-menu destroyed along with it.
  EXPECT_EQ(UserLiveMenus(), before - 2);
}

}  // namespace
