// Floating dialog boxes: the frame made around a borderless dialog at the
// asked position, showing and titling, and the destruction sequences (box
// deleted while floating, frame closed by its caption, OnOK, a frame deleted
// while linked) with every window and object destroyed once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbar_fixture.h"
#include "ui/QyUIfloatingDialog.h"

using namespace harness;
using uitest::ToolbarTest;

namespace {

constexpr UINT kTemplate = 6611;

std::vector<std::string> g_events;

class CRecordingBox : public CQyUIFloatingDialogBox {
 public:
  ~CRecordingBox() override { g_events.push_back("box deleted"); }
  BOOL allowClose = TRUE;
  int frameSizes = 0;
  BOOL Close(BOOL bForce) override {
    g_events.push_back(bForce ? "close forced" : "close asked");
    if (!bForce && !allowClose) return FALSE;
    return CQyUIFloatingDialogBox::Close(bForce);
  }
  void OnFrameSize(UINT, int, int) override { ++frameSizes; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DESTROY) g_events.push_back("dialog destroyed");
    return CQyUIFloatingDialogBox::WindowProc(message, wParam, lParam);
  }
};

class FloatingDialog : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    g_events.clear();
    makeFrame();
  }
  CRecordingBox *floatBox() {
    auto *box = new CRecordingBox;
    EXPECT_TRUE(box->CreateFloating(kTemplate, frame, CPoint(200, 150), WS_SYSMENU, 0));
    return box;
  }
  static CRect clientOnScreen(CWnd *w) {
    CRect r;
    w->GetClientRect(&r);
    w->ClientToScreen(&r);
    return r;
  }
};

}  // namespace

TEST_F(FloatingDialog, TheFrameFitsABorderlessDialogAtItsPosition) {
  CRecordingBox *box = floatBox();
  ASSERT_NE(box->m_pFrame, nullptr);
  CQyUIFloatingDialogFrame *f = box->m_pFrame;
  EXPECT_EQ(f->m_pBox, box);
  EXPECT_EQ(box->GetParent(), f);
  EXPECT_EQ(::GetWindow(f->m_hWnd, GW_OWNER), frame->m_hWnd);
  CRect window;
  f->GetWindowRect(&window);
  EXPECT_EQ(window.TopLeft(), CPoint(200, 150));
  EXPECT_EQ(clientOnScreen(f), clientOnScreen(box));
  EXPECT_GT(box->frameSizes, 0);
  EXPECT_TRUE(f->GetStyle() & WS_CAPTION);
  EXPECT_FALSE(f->GetStyle() & WS_VISIBLE);  // the caller shows the pair
  box->ShowWindow(SW_SHOWNOACTIVATE);
  EXPECT_TRUE(f->IsWindowVisible());
  EXPECT_TRUE(box->IsWindowVisible());
  EXPECT_EQ(::GetActiveWindow(), frame->m_hWnd);
  box->SetTitle("Palette");
  CString title;
  f->GetWindowText(title);
  EXPECT_STREQ(title, "Palette");
  box->ShowWindow(SW_HIDE);
  EXPECT_FALSE(f->GetStyle() & WS_VISIBLE);
  EXPECT_FALSE(box->GetStyle() & WS_VISIBLE);
  // Deleting the box docks it back: the frame's window goes, the dialog's
  // with the box.
  HWND frameWnd = f->m_hWnd, dialogWnd = box->m_hWnd;
  delete box;
  pump();
  EXPECT_FALSE(::IsWindow(frameWnd));
  EXPECT_FALSE(::IsWindow(dialogWnd));
  EXPECT_EQ(g_events, std::vector<std::string>{"box deleted"});
}

TEST_F(FloatingDialog, TitleBeforeCreationAndShowingWithoutAFrame) {
  CRecordingBox box;
  box.SetTitle("ignored");
  EXPECT_EQ(box.m_pFrame, nullptr);
  ASSERT_TRUE(box.CreateFloating(kTemplate, frame, CPoint(10, 10), 0, 0));
  box.DockBack();
  EXPECT_EQ(box.m_pFrame, nullptr);
  EXPECT_EQ(box.GetParent(), frame);  // re-hosted under the owner
  box.ShowWindow(SW_SHOW);
  EXPECT_TRUE(box.GetStyle() & WS_VISIBLE);
  box.SetTitle("still ignored");
  box.DestroyWindow();
}

TEST_F(FloatingDialog, ClosingTheFrameByItsCaptionDestroysTheDialog) {
  CRecordingBox *box = floatBox();
  CQyUIFloatingDialogFrame *f = box->m_pFrame;
  box->ShowWindow(SW_SHOWNOACTIVATE);
  pump();
  // Refused while the box says no.
  box->allowClose = FALSE;
  f->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  EXPECT_TRUE(::IsWindow(f->m_hWnd));
  box->allowClose = TRUE;
  HWND frameWnd = f->m_hWnd;
  f->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  pump();
  EXPECT_FALSE(::IsWindow(frameWnd));
  EXPECT_EQ(box->m_hWnd, nullptr);
  EXPECT_EQ(box->m_pFrame, nullptr);
  EXPECT_EQ(g_events, (std::vector<std::string>{"close asked", "close asked", "dialog destroyed"}));
  // The box stays and floats again in a new frame.
  EXPECT_TRUE(box->CreateFloating(kTemplate, frame, CPoint(50, 60), 0, 0));
  EXPECT_NE(box->m_pFrame, nullptr);
  delete box;
}

TEST_F(FloatingDialog, OkAndCancelDockBackAndDestroyTheDialog) {
  for (bool ok : {true, false}) {
    g_events.clear();
    CRecordingBox *box = floatBox();
    HWND frameWnd = box->m_pFrame->m_hWnd;
    if (ok)
      box->OnOK();
    else
      box->OnCancel();
    pump();
    EXPECT_FALSE(::IsWindow(frameWnd)) << ok;
    EXPECT_EQ(box->m_hWnd, nullptr) << ok;
    EXPECT_EQ(box->m_pFrame, nullptr) << ok;
    EXPECT_EQ(g_events, std::vector<std::string>{"dialog destroyed"}) << ok;
    delete box;
  }
}

TEST_F(FloatingDialog, AFrameDestroyedWhileLinkedUnlinksTheBox) {
  CRecordingBox *box = floatBox();
  // The frame goes by itself (its window destroyed directly).
  box->m_pFrame->DestroyWindow();
  pump();
  EXPECT_EQ(box->m_pFrame, nullptr);
  EXPECT_EQ(box->m_hWnd, nullptr);
  delete box;
  CRecordingBox missing;
  EXPECT_FALSE(missing.CreateFloating(9999, frame, CPoint(0, 0), 0, 0));
  EXPECT_NE(missing.m_pFrame, nullptr);  // the frame was made; the dialog was not
}
