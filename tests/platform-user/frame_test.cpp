// End to end, headless: a frame with two child panes and a popup that
// follows the pointer, made with the class library and driven only by
// injected input. The messages the windows get and the composed screen are
// checked; the screen with the popup open against a committed golden PNG
// (QY_REGENERATE_GOLDEN=1 writes it anew, on purpose only).
#include <string>

#include "harness.h"
#include "platform/mfc/afxframe.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/metrics.h"
#include "support/golden.h"

using namespace harness;

namespace {

using Lines = std::vector<std::string>;

Lines trace;
constexpr UINT WM_CHOSEN = WM_APP + 1;

// Records the messages a test reads as the conversation of the windows.
class CTraced : public CWnd {
 public:
  std::string name;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_CREATE:
      case WM_DESTROY:
      case WM_ACTIVATE:
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_CAPTURECHANGED:
      case WM_CLOSE:
      case WM_CHOSEN:
      case WM_MOUSEACTIVATE:
        trace.push_back(name + ":" + messageName(msg));
        break;
      default:
        break;
    }
    return CWnd::WindowProc(msg, wp, lp);
  }
};

class CPane : public CTraced {
 public:
  COLORREF color = 0;
  std::function<void(CPoint)> onClick;

 protected:
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, color);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    CString text;
    GetWindowText(text);
    dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  afx_msg BOOL OnEraseBkgnd(CDC *) { return TRUE; }
  afx_msg void OnLButtonDown(UINT, CPoint p) {
    if (onClick) onClick(p);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPane, CTraced)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A 3 x 2 grid of 24-pixel cells; the one under the pointer is dark; a
// click on a cell reports it to the owner and closes the popup.
class CGridPopup : public CTraced {
 public:
  static constexpr int kCell = 24, kColumns = 3, kRows = 2;
  int hot = -1;
  CWnd *owner = nullptr;

 protected:
  int cellAt(CPoint p) const {
    CRect r;
    GetClientRect(&r);
    if (!r.PtInRect(p)) return -1;
    return (p.y / kCell) * kColumns + p.x / kCell;
  }
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    for (int i = 0; i < kColumns * kRows; ++i) {
      CRect cell((i % kColumns) * kCell, (i / kColumns) * kCell, 0, 0);
      cell.right = cell.left + kCell;
      cell.bottom = cell.top + kCell;
      dc.FillSolidRect(&cell, i == hot ? RGB(0, 0, 128) : RGB(255, 255, 255));
      dc.Draw3dRect(&cell, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    }
  }
  afx_msg void OnMouseMove(UINT, CPoint p) {
    int c = cellAt(p);
    if (c != hot) {
      hot = c;
      Invalidate(FALSE);
    }
  }
  afx_msg void OnLButtonUp(UINT, CPoint p) {
    int c = cellAt(p);
    if (c < 0) return;  // the release of the press that opened us
    ReleaseCapture();
    owner->PostMessage(WM_CHOSEN, static_cast<WPARAM>(c));
    PostMessage(WM_CLOSE);
  }
  void PostNcDestroy() override { delete this; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGridPopup, CTraced)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class CFrame : public CTraced {
 public:
  CPane left, right;
  int chosen = -1;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    left.name = "Left";
    left.color = RGB(40, 60, 140);
    right.name = "Right";
    right.color = RGB(20, 110, 40);
    CRect client;
    GetClientRect(&client);
    CRect half(0, 0, client.Width() / 2, client.Height());
    if (!left.Create(nullptr, "Left", WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS, half, this, 1))
      return -1;
    half.OffsetRect(client.Width() / 2, 0);
    if (!right.Create(nullptr, "Right", WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS, half, this, 2))
      return -1;
    return 0;
  }
  afx_msg LRESULT OnChosen(WPARAM cell, LPARAM) {
    chosen = static_cast<int>(cell);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFrame, CTraced)
ON_WM_CREATE()
ON_MESSAGE(WM_CHOSEN, &CFrame::OnChosen)
END_MESSAGE_MAP()

class FrameTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    DISPLAY_CONFIG c;
    c.width = 360;
    c.height = 260;
    c.workArea = RECT{0, 0, 360, 240};
    ASSERT_TRUE(DisplayConfigure(&c));
    trace.clear();
  }
};

void expectGolden(const display::ScreenBuffer &s, const char *name) {
  testsupport::expectGolden(s.pixels.data(), s.width, s.height,
                            std::string(QY_TEST_DATA) + "/platform-user/" + name, name);
}

uint32_t at(const display::ScreenBuffer &s, int x, int y) {
  return s.pixels[static_cast<size_t>(y) * s.width + x] & 0xFFFFFF;
}

TEST_F(FrameTest, TwoPanesAndAPopupDrivenByInjectedInput) {
  CFrame frame;
  frame.name = "Frame";
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20,
                             320, 200, nullptr, nullptr));
  frame.SetIcon(UserStandardIcon(IDI_APPLICATION), FALSE);
  frame.ShowWindow(SW_SHOW);
  frame.UpdateWindow();
  CRect rightRect;
  frame.right.GetWindowRect(&rightRect);

  // A press on the left pane opens the popup over the right pane; it takes
  // the capture as pickers do.
  CGridPopup *popup = nullptr;
  frame.left.onClick = [&](CPoint) {
    popup = new CGridPopup;
    popup->name = "Popup";
    popup->owner = &frame;
    CRect r(rightRect.left + 20, rightRect.top + 30, 0, 0);
    r.right = r.left + 3 * CGridPopup::kCell + 2;
    r.bottom = r.top + 2 * CGridPopup::kCell + 2;
    ASSERT_TRUE(popup->CreateEx(0, nullptr, "", WS_POPUP | WS_BORDER | WS_VISIBLE, r, &frame, 0));
    popup->SetCapture();
  };
  trace.clear();
  CRect leftRect;
  frame.left.GetWindowRect(&leftRect);
  move(leftRect.left + 30, leftRect.top + 30);
  down(leftRect.left + 30, leftRect.top + 30);
  up(leftRect.left + 30, leftRect.top + 30);
  pump();
  ASSERT_NE(popup, nullptr);
  // The press on a child of the active frame asks first (the child's
  // default asks its parent); the frame stays active.
  EXPECT_EQ(trace, (Lines{"Left:WM_MOUSEACTIVATE", "Frame:WM_MOUSEACTIVATE", "Left:WM_LBUTTONDOWN",
                          "Popup:WM_CREATE", "Frame:WM_ACTIVATE", "Popup:WM_ACTIVATE",
                          "Frame:WM_KILLFOCUS", "Popup:WM_SETFOCUS", "Popup:WM_LBUTTONUP"}));

  // Hover the middle cell of the second row, then look.
  CRect popupRect;
  popup->GetWindowRect(&popupRect);
  move(popupRect.left + 1 + 36, popupRect.top + 1 + 30);
  pump();
  EXPECT_EQ(popup->hot, 4);
  auto screen = display::current().compose();
  expectGolden(*screen, "frame.png");
  // The popup is drawn over the pane, and the frame's caption shows it is
  // not the active window any more.
  EXPECT_EQ(at(*screen, popupRect.left + 1 + 36, popupRect.top + 1 + 30), 0x000080u);
  EXPECT_EQ(at(*screen, 24, 30), 0x808080u);  // COLOR_INACTIVECAPTION at the caption's left

  // The popup covers part of the right pane: its clip box shrinks; a small
  // child entirely under the popup has an empty one.
  CPane covered;
  covered.name = "Covered";
  CRect small(30, 40, 50, 60);
  ASSERT_TRUE(covered.Create(nullptr, "", WS_VISIBLE | WS_CLIPSIBLINGS, small, &frame.right, 3));
  {
    CClientDC dc(&covered);
    CRect box;
    EXPECT_EQ(dc.GetClipBox(&box), NULLREGION);
    EXPECT_TRUE(box.IsRectEmpty());
  }
  covered.DestroyWindow();

  // A click on a cell: the owner hears of it, the popup closes, the frame is
  // active again and the pane under the popup paints again.
  trace.clear();
  click(popupRect.left + 1 + 60, popupRect.top + 1 + 10);
  pump();
  EXPECT_EQ(frame.chosen, 2);
  EXPECT_EQ(trace, (Lines{"Popup:WM_LBUTTONDOWN", "Popup:WM_LBUTTONUP", "Popup:WM_CAPTURECHANGED",
                          "Frame:" + messageName(WM_CHOSEN), "Popup:WM_CLOSE", "Popup:WM_ACTIVATE",
                          "Frame:WM_ACTIVATE", "Popup:WM_KILLFOCUS", "Frame:WM_SETFOCUS",
                          "Popup:WM_DESTROY"}));
  screen = display::current().compose();
  EXPECT_EQ(at(*screen, popupRect.left + 10, popupRect.top + 10), 0x146E28u);  // the right pane
  EXPECT_EQ(::GetActiveWindow(), frame.m_hWnd);
  frame.DestroyWindow();
}

class CPlainView : public CView {
 protected:
  void OnDraw(CDC *) override {}
  void PostNcDestroy() override {}  // on the stack
};

// A press in the active frame's view takes the keyboard focus from a
// sibling (an in-place editor, a bar's field): the view hears of the press
// through WM_MOUSEACTIVATE although its frame is active already.
TEST_F(FrameTest, APressInTheActiveFramesViewTakesTheFocusFromASibling) {
  CFrameWnd *frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "Viewer", WS_OVERLAPPEDWINDOW, CRect(20, 20, 340, 220)));
  CPlainView view;
  ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 150, 150), frame,
                          AFX_IDW_PANE_FIRST, nullptr));
  CPane other;
  other.name = "Other";
  ASSERT_TRUE(other.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(160, 0, 300, 150), frame, 2));
  frame->SetActiveView(&view);
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  other.SetFocus();
  pump();
  ASSERT_EQ(::GetActiveWindow(), frame->m_hWnd);
  ASSERT_EQ(::GetFocus(), other.m_hWnd);
  CRect r;
  view.GetWindowRect(&r);
  click(r.left + 40, r.top + 40);
  pump();
  EXPECT_EQ(::GetFocus(), view.m_hWnd);
  EXPECT_EQ(::GetActiveWindow(), frame->m_hWnd);
  other.DestroyWindow();
  view.DestroyWindow();
  frame->DestroyWindow();  // deletes itself
}

}  // namespace
