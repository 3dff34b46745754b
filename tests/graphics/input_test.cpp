// Injected input on the headless display through a window that forwards its
// mouse and key messages to the manager as the view does: drags hold the
// capture and keep the pointer inside the image rectangle, and every way a
// drag ends gives both back.
#include "grfixture.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/module.h"

using namespace grtest;

namespace {

// Sets up a view whose button, move and key messages are handed to the manager in signed client
// coordinates, so that tests can inject screen input and let the message loop deliver it. Injected
// input is pumped before its effect is checked. The pointer's clip rectangle, read before any drag
// starts, is the baseline that tells a held pointer from a released one.
class Input : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    GetClipCursor(&unclipped);
    // The view's client area starts at screen (50, 40).
    place(a, {0, 0, 200, 100}, {20, 10, 180, 90});
    ASSERT_TRUE(layout());
    auto forward = [this](UINT msg) {
      // msg is captured by value because the handler outlives this call; mgr is read through this
      // on each message, so a test that clears it is noticed at once.
      harness::handle(view, msg, [this, msg](HWND, UINT, WPARAM w, LPARAM l, bool &handled) {
        // The cast to short keeps the sign: under capture the pointer may be left of or above the
        // client area, and x = -5 arrives as 65531 in LOWORD.
        int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
        UINT flags = static_cast<UINT>(w);
        handled = true;
        // A test may release the manager with a button still down; later messages are then
        // consumed without being passed on.
        if (!mgr) return LRESULT(0);
        switch (msg) {
          case WM_LBUTTONDOWN:
            mgr->OnLButtonDown(&wnd, flags, x, y);
            break;
          case WM_LBUTTONUP:
            mgr->OnLButtonUp(&wnd, flags, x, y);
            break;
          case WM_MOUSEMOVE:
            mgr->OnMouseMove(&wnd, flags, x, y);
            break;
          case WM_LBUTTONDBLCLK:
            mgr->OnLButtonDblClk(&wnd, flags, x, y);
            break;
          case WM_RBUTTONUP:
            mgr->OnRButtonUp(&wnd, flags, x, y);
            break;
          case WM_KEYDOWN:
            if (w == VK_ESCAPE) mgr->CancelOperation(&wnd);
            if (w == VK_DELETE) mgr->DeleteSelection(&wnd);
            break;
        }
        return LRESULT(0);
      });
    };
    for (UINT m :
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_RBUTTONUP, WM_KEYDOWN})
      forward(m);
    SetFocus(view);
    harness::pump();
  }
  RECT clip() {
    RECT r;
    GetClipCursor(&r);
    return r;
  }
  bool clipped() {
    RECT r = clip();
    return !EqualRect(&r, &unclipped);
  }
  // The image rectangle (20, 10)-(180, 90) shifted by the client origin (50, 40) gives the screen
  // clip (70, 50)-(230, 130).
  void expectHeld() {
    EXPECT_EQ(GetCapture(), view);
    RECT r = clip();
    EXPECT_EQ(r.left, 70);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 230);
    EXPECT_EQ(r.bottom, 130);
  }
  void expectReleased() {
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(clipped());
    EXPECT_EQ(mgr ? mgr->m_flags & GRmanagerClipped : 0, 0);
  }
  RECT unclipped{};
};

TEST_F(Input, DrawingHoldsCaptureAndKeepsThePointerInTheImage) {
  mgr->SelectTool(GRshapeLine, FALSE);
  harness::down(100, 80);
  harness::pump();
  expectHeld();
  harness::move(600, 500);
  harness::pump();
  POINT p;
  GetCursorPos(&p);
  // Right and bottom of a clip rectangle are exclusive, so the pointer stops below 230 and 130
  // although (600, 500) was asked for.
  EXPECT_LT(p.x, 230);
  EXPECT_LT(p.y, 130);
  harness::up(p.x, p.y);
  harness::pump();
  expectReleased();
  ASSERT_EQ(shapes().size(), 1u);
  GRpoint end = point(shapes()[0], 1);
  EXPECT_LE(end.x, 100);
  EXPECT_LE(end.y, 50);
  EXPECT_EQ(takeNotices().size(), 1u);
}

TEST_F(Input, EscapeAndTheManagersDeathReleaseTheDrag) {
  CGRcore *line = draw(GRshapeLine, {60, 30}, {120, 60});
  ASSERT_NE(line, nullptr);
  takeNotices();
  // Escape during a move.
  harness::down(50 + 90, 40 + 45);
  harness::pump();
  // (90, 45) is the middle of the line from (60, 30) to (120, 60), away from its end handles, so
  // the press starts a move and not a point drag.
  ASSERT_EQ(mgr->GetDragState(), GRdragMove) << mgr->GetSelectionCount();
  expectHeld();
  harness::move(50 + 100, 40 + 50);
  harness::key(VK_ESCAPE);
  harness::pump();
  expectReleased();
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  // The manager dies in the middle of a drag.
  harness::advance(1000);  // not a double click
  harness::down(50 + 90, 40 + 45);
  harness::pump();
  expectHeld();
  mgr->Release();
  mgr = nullptr;
  expectReleased();
  harness::up(50 + 90, 40 + 45);
  harness::pump();
}

TEST_F(Input, ACaptureTakenAwayEndsTheDragAtTheNextEvent) {
  draw(GRshapeLine, {60, 30}, {120, 60});
  harness::down(50 + 90, 40 + 45);
  harness::pump();
  expectHeld();
  ReleaseCapture();
  // The loss of capture is not among the forwarded messages, so the manager finds out at this move
  // and has to drop the clip itself.
  harness::move(50 + 95, 40 + 45);
  harness::pump();
  expectReleased();
  EXPECT_EQ(mgr->GetDragState(), GRdragIdle);
  harness::up(50 + 95, 40 + 45);
  harness::pump();
}

TEST_F(Input, CursorsOfToolsAndDrags) {
  // The library's own cursors once "GRextRes.DLL" is loaded; stand-ins before.
  GRexitLibrary();
  HCURSOR standIn = GRloadCursor(GRcursorTool);
  EXPECT_EQ(standIn, LoadCursorA(nullptr, IDC_CROSS));
  GRexitLibrary();
  HMODULE res = LoadLibraryA(QY_PROGRAM_DIR "/GRextRes.DLL");
  ASSERT_NE(res, nullptr);
  HCURSOR own = GRloadCursor(GRcursorTool);
  EXPECT_NE(own, standIn);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(own, &info));
  EXPECT_EQ(info.xHotspot, 1u);  // the pen's tip
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  HCURSOR grip = GRloadCursor(GRcursorSpecialHandle);
  EXPECT_NE(grip, LoadCursorA(nullptr, IDC_SIZEALL));
  mgr->SelectTool(GRshapeLine, FALSE);
  EXPECT_EQ(mgr->OnSetCursor(&wnd), 1);
  HCURSOR tool = GetCursor();
  EXPECT_NE(tool, nullptr);
  EXPECT_EQ(tool, GRloadCursor(GRcursorTool));
  mgr->SelectTool(GRshapeCaptionText, FALSE);
  EXPECT_EQ(mgr->OnSetCursor(&wnd), 0);
  mgr->SelectTool(GRshapeNone, FALSE);
  draw(GRshapeLine, {60, 30}, {120, 60});
  mgr->OnLButtonDown(&wnd, MK_LBUTTON, 90, 45);
  EXPECT_EQ(mgr->OnSetCursor(&wnd), 1);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEALL));
  mgr->OnLButtonUp(&wnd, 0, 90, 45);
  EXPECT_EQ(mgr->OnSetCursor(&wnd), 0);
  // The library lets go of its cursors before the module they came from is unloaded.
  GRexitLibrary();
  FreeLibrary(res);
}

}  // namespace
