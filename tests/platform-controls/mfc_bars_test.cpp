// The class library's bars under a plain owner window: a toolbar loaded
// from its resource, its fixed and dynamic layouts with wraps, labels with
// the text map remade, idle updates through the owner's handlers; the
// status bar's panes and lock-key indicators; the dialog bar from its
// template; all of them placed by WM_SIZEPARENT.
#include "fixture.h"
#include "platform/mfc/afxext.h"
#include "tests/data/platform-controls/bars_ids.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

// The owner: updates and commands for some of the bars' ids.
class COwner : public CWnd {
 public:
  std::vector<UINT> commands;
  BOOL saveEnabled = FALSE;
  afx_msg void OnOpen() { commands.push_back(ID_T_OPEN); }
  afx_msg void OnApply() { commands.push_back(IDC_BAR_APPLY); }
  afx_msg void OnUpdateSave(CCmdUI *ui) { ui->Enable(saveEnabled); }
  afx_msg void OnUpdatePrint(CCmdUI *ui) { ui->SetCheck(1); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwner, CWnd)
ON_COMMAND(ID_T_OPEN, &COwner::OnOpen)
ON_COMMAND(ID_T_PRINT, &COwner::OnOpen)
ON_COMMAND(IDC_BAR_APPLY, &COwner::OnApply)
ON_UPDATE_COMMAND_UI(ID_T_SAVE, &COwner::OnUpdateSave)
ON_UPDATE_COMMAND_UI(ID_T_PRINT, &COwner::OnUpdatePrint)
END_MESSAGE_MAP()

// A derived bar that drops the label map as a customisable bar does.
class CLabelBar : public CToolBar {
 public:
  void DropTextMap() {
    m_pStringMap->RemoveAll();
    delete m_pStringMap;
    m_pStringMap = nullptr;
  }
};

class MfcBarsTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                               300, nullptr, nullptr));
  }
  void TearDown() override {
    owner.DestroyWindow();
    ControlTest::TearDown();
  }
  // Lays the bars out as a frame does, in order, over the owner's client area.
  CRect layOut(std::initializer_list<CControlBar *> bars, BOOL stretch = TRUE,
               SIZE *total = nullptr) {
    AFX_SIZEPARENTPARAMS p{};
    owner.GetClientRect(&p.rect);
    p.bStretch = stretch;
    for (CControlBar *b : bars) b->SendMessage(WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&p));
    if (total) *total = p.sizeTotal;
    return CRect(p.rect);
  }
  CRect placeOf(CWnd &w) {
    CRect r;
    w.GetWindowRect(&r);
    owner.ScreenToClient(&r);
    return r;
  }
  COwner owner;
};

TEST_F(MfcBarsTest, ToolbarFromItsResourceDockedInRows) {
  CToolBar top, second;
  ASSERT_TRUE(top.CreateEx(&owner, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER));
  ASSERT_TRUE(top.LoadToolBar(IDR_TOOLS));
  ASSERT_TRUE(second.CreateEx(&owner, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP,
                              CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR + 1));
  ASSERT_TRUE(second.LoadToolBar(IDR_TOOLS));
  EXPECT_EQ(top.GetCount(), 0);  // items are the control's
  EXPECT_EQ(top.SendMessage(TB_BUTTONCOUNT), 5);
  EXPECT_EQ(top.CommandToIndex(ID_T_PRINT), 3);
  EXPECT_EQ(top.GetItemID(2), static_cast<UINT>(ID_SEPARATOR));
  UINT id = 0, style = 0;
  int image = -1;
  top.GetButtonInfo(4, id, style, image);
  EXPECT_EQ(id, static_cast<UINT>(ID_T_ZOOM));
  EXPECT_EQ(image, 3);  // separators take no image
  CRect item;
  top.GetItemRect(1, &item);
  EXPECT_EQ(item, CRect(23, 0, 46, 22));

  // Horizontal: one row, as high as a button plus the borders (2 around,
  // the gripper's 6 and CBRS_TOP's etched line under it).
  CSize fixed = top.CalcFixedLayout(FALSE, TRUE);
  EXPECT_EQ(fixed, CSize(4 * 23 + 8 + 4 + 6, 22 + 4 + 2));
  EXPECT_EQ(top.CalcFixedLayout(TRUE, TRUE), CSize(32767, 28));

  // Placed along the top, one below the other, the rest left over.
  SIZE total{};
  layOut({&top, &second}, FALSE, &total);
  EXPECT_EQ(total.cy, 56);
  CRect rest = layOut({&top, &second});
  EXPECT_EQ(placeOf(top), CRect(0, 0, 400, 28));
  EXPECT_EQ(placeOf(second), CRect(0, 28, 400, 56));
  EXPECT_EQ(rest, CRect(0, 56, 400, 300));
  // The gripper and borders are outside the control's client area.
  CRect client;
  top.GetClientRect(&client);
  EXPECT_EQ(client.Size(), CSize(400 - 4 - 6, 22));
  // A hidden bar takes no room.
  second.ShowWindow(SW_HIDE);
  EXPECT_EQ(layOut({&top, &second}), CRect(0, 28, 400, 300));
}

TEST_F(MfcBarsTest, DynamicLayoutWrapsAtSeparatorsThenButtons) {
  CToolBar bar;
  ASSERT_TRUE(
      bar.CreateEx(&owner, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_SIZE_DYNAMIC));
  ASSERT_TRUE(bar.LoadToolBar(IDR_TOOLS));
  CRect inside(0, 0, 0, 0);
  bar.CalcInsideRect(inside, TRUE);
  const CSize borders(-inside.Width(), -inside.Height());
  // 23, 23, separator 8, 23, 23 to 46 pixels inside: the separator passes
  // the width and wraps, adding a gap as high as it is wide; the last two
  // buttons fit the second row.
  CSize size = bar.CalcDynamicLayout(46 + borders.cx, LM_HORZ | LM_COMMIT);
  for (int i = 0; i < 5; ++i) EXPECT_EQ((bar.GetButtonStyle(i) & TBBS_WRAPPED) != 0, i == 2) << i;
  EXPECT_EQ(size, CSize(46 + borders.cx, 22 + 8 + 22 + borders.cy));
  // Without separators: the button before the one that passes wraps.
  const UINT plain[] = {ID_T_OPEN, ID_T_SAVE, ID_T_PRINT};
  ASSERT_TRUE(bar.SetButtons(plain, 3));
  size = bar.CalcDynamicLayout(46 + borders.cx, LM_HORZ | LM_COMMIT);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((bar.GetButtonStyle(i) & TBBS_WRAPPED) != 0, i == 1) << i;
  EXPECT_EQ(size, CSize(46 + borders.cx, 44 + borders.cy));
  // Docked on a side: one button per row.
  CSize vert = bar.CalcDynamicLayout(-1, LM_VERTDOCK);
  EXPECT_EQ(vert, CSize(23 + borders.cx, 3 * 22 + borders.cy));
  // Docked along the top: back to one row.
  CSize horz = bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
  EXPECT_EQ(horz, CSize(3 * 23 + borders.cx, 22 + borders.cy));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(bar.GetButtonStyle(i) & TBBS_WRAPPED) << i;
}

TEST_F(MfcBarsTest, LabelsWithTheTextMapRemadeAndIdleUpdates) {
  CLabelBar bar;
  ASSERT_TRUE(bar.CreateEx(&owner, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP));
  ASSERT_TRUE(bar.LoadToolBar(IDR_TOOLS));
  ASSERT_TRUE(bar.SetButtonText(0, "Open"));
  ASSERT_TRUE(bar.SetButtonText(1, "Save"));
  EXPECT_EQ(bar.GetButtonText(1), CString("Save"));
  CRect labelled;
  bar.GetItemRect(0, &labelled);
  EXPECT_GT(labelled.Height(), 22);
  bar.DropTextMap();
  ASSERT_TRUE(bar.SetButtonText(3, "Print"));  // the map is made anew
  EXPECT_EQ(bar.GetButtonText(3), CString("Print"));
  EXPECT_EQ(bar.GetButtonText(0), CString("Open"));

  // Idle: a handler's state, a check, and no handler at all: disabled.
  owner.saveEnabled = FALSE;
  bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
  CToolBarCtrl &ctrl = bar.GetToolBarCtrl();
  EXPECT_TRUE(ctrl.IsButtonEnabled(ID_T_OPEN));
  EXPECT_FALSE(ctrl.IsButtonEnabled(ID_T_SAVE));
  EXPECT_TRUE(ctrl.IsButtonChecked(ID_T_PRINT));
  EXPECT_FALSE(ctrl.IsButtonEnabled(ID_T_ZOOM));
  owner.saveEnabled = TRUE;
  bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
  EXPECT_TRUE(ctrl.IsButtonEnabled(ID_T_SAVE));

  // A click reaches the owner's command handler.
  layOut({&bar});
  pump();
  CRect r;
  bar.GetItemRect(0, &r);
  bar.ClientToScreen(&r);
  click(r.CenterPoint().x, r.CenterPoint().y);
  pump();
  EXPECT_EQ(owner.commands, (std::vector<UINT>{ID_T_OPEN}));
}

TEST_F(MfcBarsTest, StatusBarPanesSizedToTextAndLockKeys) {
  CStatusBar status;
  ASSERT_TRUE(status.Create(&owner));
  const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  ASSERT_TRUE(status.SetIndicators(panes, 4));
  CRect rest = layOut({&status});
  CRect place = placeOf(status);
  EXPECT_EQ(place.bottom, 300);
  EXPECT_EQ(place.Width(), 400);
  EXPECT_EQ(rest.bottom, place.top);
  EXPECT_EQ(place.Height(), StatusBarHeight(status.m_hWnd) + 2);  // the etched top border

  // Pane 0 stretches over what the indicators leave; they fit their text.
  UINT id = 0, style = 0;
  int width = 0;
  status.GetPaneInfo(1, id, style, width);
  EXPECT_EQ(id, static_cast<UINT>(ID_INDICATOR_CAPS));
  HDC dc = GetDC(status.m_hWnd);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE cap{};
  GetTextExtentPoint32A(dc, "CAP", 3, &cap);
  SelectObject(dc, old);
  ReleaseDC(status.m_hWnd, dc);
  EXPECT_EQ(width, cap.cx);
  EXPECT_TRUE(status.GetPaneStyle(0) & SBPS_STRETCH);
  CRect p0, p3;
  status.GetItemRect(0, &p0);
  status.GetItemRect(3, &p3);
  CRect client;
  status.GetClientRect(&client);
  EXPECT_GT(p0.Width(), 200);
  EXPECT_LE(p3.right, client.right);

  // Lock keys off: their panes are blank; the message pane keeps its text.
  status.SetPaneText(0, "Ready");
  status.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
  EXPECT_TRUE(status.GetPaneStyle(1) & SBPS_DISABLED);
  EXPECT_EQ(status.GetStatusBarCtrl().GetText(1), CString(""));
  EXPECT_EQ(status.GetStatusBarCtrl().GetText(0), CString("Ready"));
  // Caps lock on: "CAP" shows.
  key(VK_CAPITAL);
  pump();
  if (!(GetKeyState(VK_CAPITAL) & 1)) GTEST_SKIP() << "the layer keeps no lock-key toggle";
  status.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
  EXPECT_EQ(status.GetStatusBarCtrl().GetText(1), CString("CAP"));
  // A bar just set up shows the keys' state before any idle update: a box
  // shown at the start must find only the locks that are on lit.
  CStatusBar fresh;
  ASSERT_TRUE(fresh.Create(&owner));
  ASSERT_TRUE(fresh.SetIndicators(panes, 4));
  EXPECT_FALSE(fresh.GetPaneStyle(1) & SBPS_DISABLED);
  EXPECT_TRUE(fresh.GetPaneStyle(2) & SBPS_DISABLED);
  EXPECT_TRUE(fresh.GetPaneStyle(3) & SBPS_DISABLED);
  key(VK_CAPITAL);
  pump();
}

TEST_F(MfcBarsTest, DialogBarFromItsTemplateOnTheRight) {
  CDialogBar bar;
  ASSERT_TRUE(bar.Create(&owner, IDD_BAR, WS_CHILD | WS_VISIBLE | CBRS_RIGHT, AFX_IDW_DIALOGBAR));
  EXPECT_EQ(bar.GetDlgCtrlID(), AFX_IDW_DIALOGBAR);
  EXPECT_GT(bar.m_sizeDefault.cx, 0);
  EXPECT_EQ(bar.CalcFixedLayout(FALSE, FALSE), bar.m_sizeDefault);
  CRect rest = layOut({&bar});
  CRect place = placeOf(bar);
  EXPECT_EQ(place, CRect(400 - bar.m_sizeDefault.cx, 0, 400, 300));
  EXPECT_EQ(rest.right, place.left);
  // Idle: a button without handler is disabled, one with a handler stays
  // enabled, an edit is left alone.
  bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(bar.m_hWnd, IDC_BAR_APPLY)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(bar.m_hWnd, IDC_BAR_RESET)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(bar.m_hWnd, IDC_BAR_LEVEL)));
  // Its buttons' commands go to the owner.
  ::SendMessageA(::GetDlgItem(bar.m_hWnd, IDC_BAR_APPLY), BM_CLICK, 0, 0);
  pump();
  EXPECT_EQ(owner.commands, (std::vector<UINT>{IDC_BAR_APPLY}));
}

}  // namespace

namespace {

// Bars docked in a frame, floated and docked again.
class DockTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    frame = new CFrameWnd;  // deletes itself with its window
    ASSERT_TRUE(
        frame->Create(nullptr, "Dock", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
    frame->EnableDocking(CBRS_ALIGN_ANY);
    UINT id = AFX_IDW_TOOLBAR;
    for (CToolBar *bar : {&a, &b, &c}) {
      ASSERT_TRUE(bar->CreateEx(frame, TBSTYLE_FLAT,
                                WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_SIZE_DYNAMIC,
                                CRect(0, 0, 0, 0), id++));
      ASSERT_TRUE(bar->LoadToolBar(IDR_TOOLS));
      bar->EnableDocking(CBRS_ALIGN_ANY);
      frame->DockControlBar(bar);
    }
    pump();
  }
  void TearDown() override {
    if (::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    pump();
    ControlTest::TearDown();
  }
  CRect inFrame(CWnd &w) {
    CRect r;
    w.GetWindowRect(&r);
    frame->ScreenToClient(&r);
    return r;
  }
  CFrameWnd *frame = nullptr;
  CToolBar a, b, c;
};

TEST_F(DockTest, RowsBesideABarFloatAndDockAgain) {
  // A plain list docks one bar per row on the top side.
  CRect ra = inFrame(a), rb = inFrame(b), rc = inFrame(c);
  EXPECT_EQ(ra.TopLeft(), CPoint(0, 0));
  EXPECT_EQ(rb.TopLeft(), CPoint(0, ra.bottom));
  EXPECT_EQ(rc.TopLeft(), CPoint(0, rb.bottom));
  EXPECT_EQ(frame->GetControlBar(AFX_IDW_TOOLBAR + 1), &b);
  EXPECT_EQ(a.GetBarStyle() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_TOP));

  // A rectangle one pixel right of a's joins a's row beside it.
  CRect beside;
  a.GetWindowRect(&beside);
  beside.OffsetRect(1, 0);
  frame->DockControlBar(&c, AFX_IDW_DOCKBAR_TOP, &beside);
  EXPECT_EQ(inFrame(c).TopLeft(), CPoint(inFrame(a).right, 0));
  CRect rest;
  frame->GetClientRectWithoutBars(&rest);
  EXPECT_EQ(rest.top, inFrame(b).bottom);

  // Floating: c sits alone in a mini dock frame that fits it.
  frame->FloatControlBar(&c, CPoint(300, 200), CBRS_ALIGN_TOP);
  pump();
  ASSERT_TRUE(c.IsFloating());
  auto *mini = dynamic_cast<CMiniDockFrameWnd *>(c.GetParent()->GetParent());
  ASSERT_NE(mini, nullptr);
  EXPECT_EQ(c.GetParent()->GetDlgCtrlID(), AFX_IDW_DOCKBAR_FLOAT);
  CRect client, bar;
  mini->GetClientRect(&client);
  c.GetWindowRect(&bar);
  EXPECT_EQ(client.Size(), bar.Size());
  CRect miniRect;
  mini->GetWindowRect(&miniRect);
  EXPECT_EQ(miniRect.TopLeft(), CPoint(300, 200));
  EXPECT_EQ(inFrame(b).top, inFrame(a).bottom);  // the row closed up

  // A double click on its caption docks it where it was, beside a.
  HWND miniWnd = mini->m_hWnd;
  mini->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION,
                    MAKELPARAM(miniRect.left + 10, miniRect.top + 3));
  pump();
  EXPECT_FALSE(c.IsFloating());
  EXPECT_FALSE(::IsWindow(miniWnd));
  EXPECT_EQ(inFrame(c).TopLeft(), CPoint(inFrame(a).right, 0));

  // Docked on the left: one button per row.
  frame->DockControlBar(&b, AFX_IDW_DOCKBAR_LEFT);
  CRect rbLeft = inFrame(b);
  EXPECT_EQ(b.GetBarStyle() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_LEFT));
  EXPECT_LT(rbLeft.Width(), 40);
  EXPECT_GT(rbLeft.Height(), 4 * 22);

  // Hidden with a delay: the layout waits for the idle time.
  frame->ShowControlBar(&b, FALSE, FALSE);
  frame->GetClientRectWithoutBars(&rest);
  EXPECT_EQ(rest.left, 0);
}

TEST_F(DockTest, RowsLongerThanTheFrameGoOnBelowAndLongBarsFold) {
  // Three bars in one row of a frame too narrow for two of them.
  const int one = inFrame(a).Width();
  CRect client;
  auto clientWidth = [&](int width) {
    CRect window;
    frame->GetWindowRect(&window);
    frame->GetClientRect(&client);
    frame->SetWindowPos(nullptr, 0, 0, width + window.Width() - client.Width(), window.Height(),
                        SWP_NOMOVE | SWP_NOZORDER);
    frame->GetClientRect(&client);
  };
  clientWidth(one + one / 2);
  ASSERT_LT(client.Width(), 2 * one);
  for (CToolBar *bar : {&b, &c}) {
    CRect beside;
    a.GetWindowRect(&beside);
    beside.OffsetRect(1, 0);
    frame->DockControlBar(bar, AFX_IDW_DOCKBAR_TOP, &beside);
  }
  frame->RecalcLayout();
  for (CToolBar *bar : {&a, &b, &c}) {
    CRect r = inFrame(*bar);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, client.right) << "a bar cut at the frame's edge";
  }
  EXPECT_EQ(inFrame(a).top, 0);
  EXPECT_EQ(inFrame(b).top, inFrame(a).bottom);  // b goes on below a, at the left
  EXPECT_EQ(inFrame(b).left, 0);
  CRect rest;
  frame->GetClientRectWithoutBars(&rest);
  EXPECT_GE(rest.top, inFrame(c).bottom);

  // A frame narrower than one bar: the bar folds its buttons into lines.
  const int oneRow = inFrame(a).Height();
  clientWidth(one / 2 + 8);
  ASSERT_LT(client.Width(), one);
  for (CToolBar *bar : {&a, &b, &c}) {
    CRect r = inFrame(*bar);
    EXPECT_LE(r.right, client.right);
    EXPECT_GT(r.Height(), oneRow);
  }
}

TEST_F(DockTest, AGripperDraggedFloatsTheBarOrDocksItWhereLetGo) {
  frame->SetWindowPos(nullptr, 0, 0, 600, 400, SWP_NOZORDER);
  pump();
  // The gripper is the bar's non-client strip at its leading edge.
  CRect ra, rc;
  c.GetWindowRect(&rc);
  CPoint grip(rc.left + 2, rc.CenterPoint().y);
  EXPECT_EQ(c.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HTBORDER);

  // Let go in the middle of the frame: it floats there.
  harness::down(grip.x, grip.y);
  harness::move(grip.x + 100, grip.y + 150);
  harness::up(grip.x + 100, grip.y + 200);
  pump();
  ASSERT_TRUE(c.IsFloating());
  CRect mini;
  c.GetParent()->GetParent()->GetWindowRect(&mini);
  EXPECT_NEAR(mini.left, rc.left + 100, 10);
  EXPECT_NEAR(mini.top, rc.top + 200, 30);

  // A docked bar let go beside another's row joins that row after it.
  b.GetWindowRect(&rc);
  a.GetWindowRect(&ra);
  grip = CPoint(rc.left + 2, rc.CenterPoint().y);
  harness::down(grip.x, grip.y);
  harness::up(ra.right + 5, ra.CenterPoint().y);
  pump();
  EXPECT_FALSE(b.IsFloating());
  EXPECT_EQ(inFrame(b).TopLeft(), CPoint(inFrame(a).right, 0));

  // A press in the bar's client area drags nothing.
  CRect before = inFrame(a);
  a.GetWindowRect(&ra);
  harness::down(ra.right - 3, ra.CenterPoint().y);
  harness::up(ra.right + 200, ra.CenterPoint().y + 200);
  pump();
  EXPECT_FALSE(a.IsFloating());
  EXPECT_EQ(inFrame(a), before);
}

// The workstation turns a bar's tips on after the bar is made: the tips then
// speak, with the tooltip part of the command's string; off, they are quiet.
TEST_F(DockTest, TipsFollowTheBarStyleSetAfterCreation) {
  auto tipText = [&](CToolBar &bar, UINT id) {
    HWND tips = reinterpret_cast<HWND>(bar.SendMessage(TB_GETTOOLTIPS));
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = tips;
    info.hdr.idFrom = id;
    info.hdr.code = TTN_GETDISPINFOA;
    bar.SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
    return std::string(info.lpszText && !IS_INTRESOURCE(info.lpszText) ? info.lpszText : "");
  };
  EXPECT_EQ(tipText(a, ID_T_OPEN), "");
  a.SetBarStyle(a.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
  EXPECT_NE(a.SendMessage(TB_GETTOOLTIPS), 0);
  EXPECT_EQ(tipText(a, ID_T_OPEN), "Open");
  EXPECT_EQ(tipText(a, ID_T_SAVE), "Save");
  a.SetBarStyle(a.GetBarStyle() & ~CBRS_TOOLTIPS);
  EXPECT_EQ(tipText(a, ID_T_OPEN), "");
}

TEST_F(DockTest, FlyByPromptsReachTheStatusBar) {
  CStatusBar status;
  ASSERT_TRUE(status.Create(frame));
  const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS};
  ASSERT_TRUE(status.SetIndicators(panes, 2));
  frame->RecalcLayout();
  frame->SetMessageText(ID_T_OPEN);
  EXPECT_EQ(status.GetPaneText(0), CString("Opens a series"));
  EXPECT_EQ(status.GetStatusBarCtrl().GetText(0), CString("Opens a series"));
  CRect place = inFrame(status), client;
  frame->GetClientRect(&client);
  EXPECT_EQ(place.bottom, client.bottom);
}

}  // namespace
