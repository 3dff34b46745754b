// The in-place text editor on the headless display, driven by injected
// input inside a frame window with an accelerator table: how each way of
// ending keeps or drops the typing, the frame's accelerators while typing,
// the view's repaint under the editor, and the shape, its frame, the
// manager or the window going while the editor is open.
#include <string>

#include "graphics/GRtext.h"
#include "grfixture.h"
#include "platform/win/controls/commctrl.h"
#include "platform/mfc/afxframe.h"
#include "platform/win/display/metrics.h"

using namespace grtest;

namespace {

const UINT kAccelCommand = 40123;
const COLORREF kViewColor = RGB(200, 0, 0);

// The message loop's order: the windows' PreTranslateMessage first.
void pumpTranslated() {
  MSG m;
  for (int guard = 0; guard < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (CWnd::WalkPreTranslateTree(nullptr, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

class AccelFrame : public CFrameWnd {
 public:
  int commands = 0;
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    if (LOWORD(w) == kAccelCommand) {
      ++commands;
      return TRUE;
    }
    return CFrameWnd::OnCommand(w, l);
  }
};

class Editor : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    InitCommonControls();  // the edit control's class
    frameWnd = new AccelFrame;
    ASSERT_TRUE(
        frameWnd->Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(100, 50, 500, 350)));
    ACCEL accel{FVIRTKEY, 'A', static_cast<WORD>(kAccelCommand)};
    frameWnd->m_hAccelTable = CreateAcceleratorTableA(&accel, 1);
    // The view: a child of the frame, clipped by the siblings above it.
    child = harness::make("child", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 400, 300,
                          frameWnd->m_hWnd);
    childView.Attach(child);
    harness::handle(child, WM_PAINT, [this](HWND h, UINT, WPARAM, LPARAM, bool &handled) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      HBRUSH red = CreateSolidBrush(kViewColor);
      FillRect(dc, &ps.rcPaint, red);
      DeleteObject(red);
      CDC cdc;
      cdc.Attach(dc);
      if (mgr) mgr->DrawFrames(&cdc, ps.rcPaint);
      cdc.Detach();
      EndPaint(h, &ps);
      handled = true;
      return LRESULT(0);
    });
    // A press in the view takes the focus, as the viewer's views do.
    harness::handle(child, WM_LBUTTONDOWN, [](HWND h, UINT, WPARAM, LPARAM, bool &handled) {
      SetFocus(h);
      handled = true;
      return LRESULT(0);
    });
    harness::handle(child, GRchangedMessage(),
                    [this](HWND, UINT, WPARAM w, LPARAM l, bool &handled) {
                      notices.push_back({w, reinterpret_cast<CGRcore *>(l)});
                      handled = true;
                      return LRESULT(0);
                    });
    mgr->SetOwner(&childView, 100, 50);
    place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
    ASSERT_TRUE(layout());
    GRviewKeyList k;
    k.AddTail(keyOf(a));
    shape = static_cast<CGRcoreText *>(mgr->CreateShape(GRshapeText, k, FALSE, TRUE, 20, 10));
    shape->m_boxWidth = 80;
    shape->m_boxHeight = 30;
    shape->SetText("old");
    shape->RedrawOtherTwins(nullptr);
    SetFocus(child);
    pumpTranslated();
    takeNotices();
  }
  void TearDown() override {
    pumpTranslated();
    if (mgr) mgr->Release();
    mgr = nullptr;
    childView.Detach();
    if (frameWnd) {
      DestroyAcceleratorTable(frameWnd->m_hAccelTable);
      frameWnd->DestroyWindow();  // deletes itself
    }
    GraphicsTest::TearDown();
  }
  CGRuiText *textTwin() { return static_cast<CGRuiText *>(twin(shape, a)); }
  // Opens the editor by a double click on the box and selects its text.
  CGRtextEdit *open() {
    EXPECT_TRUE(mgr->OnLButtonDblClk(&childView, 0, 60, 30));
    pumpTranslated();
    CGRtextEdit *e = textTwin() ? textTwin()->GetEditor() : nullptr;
    if (e) e->SetSel(0, -1);
    return e;
  }
  // Opens the editor and types: the editor's window.
  HWND openAndType(const char *typed) {
    CGRtextEdit *e = open();
    EXPECT_NE(e, nullptr);
    harness::text(typed);
    pumpTranslated();
    return e ? e->m_hWnd : nullptr;
  }
  std::string editorText(CGRtextEdit *e) {
    CString s;
    e->GetWindowText(s);
    return std::string(s);
  }
  POINT screen(HWND w, int x, int y) {
    POINT p{x, y};
    ClientToScreen(w, &p);
    return p;
  }

  AccelFrame *frameWnd = nullptr;
  HWND child = nullptr;
  CWnd childView;
  CGRcoreText *shape = nullptr;
};

TEST_F(Editor, EachWayOfEndingKeepsOrDropsTheTyping) {
  struct Row {
    const char *how;
    bool keeps;
  };
  const Row rows[] = {{"return", true},       {"escape", false},
                      {"cancel key", false},  {"click elsewhere", true},
                      {"deactivation", true}, {"deactivation message", true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.how);
    shape->SetText("old");
    takeNotices();
    CGRtextEdit *e = open();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(GetFocus(), e->m_hWnd);
    EXPECT_EQ(GetParent(e->m_hWnd), frameWnd->m_hWnd);  // a sibling of the view
    EXPECT_TRUE(textTwin()->IsEditing());
    EXPECT_EQ(editorText(e), "old");
    harness::text("new");
    pumpTranslated();
    EXPECT_EQ(editorText(e), "new");
    const std::string how = r.how;
    HWND other = nullptr;
    if (how == "return") {
      harness::key(VK_RETURN);
    } else if (how == "escape") {
      harness::key(VK_ESCAPE);
    } else if (how == "cancel key") {
      harness::key(VK_CANCEL);
    } else if (how == "click elsewhere") {
      POINT p = screen(child, 300, 250);
      harness::click(p.x, p.y);
    } else if (how == "deactivation message") {
      e->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    } else {
      other = harness::make("other", WS_POPUP | WS_VISIBLE, 600, 400, 50, 50);
      harness::click(610, 410);
    }
    pumpTranslated();
    EXPECT_EQ(shape->GetText(), r.keeps ? "new" : "old");
    EXPECT_EQ(textTwin()->GetEditor(), nullptr);
    EXPECT_FALSE(textTwin()->IsEditing());
    EXPECT_EQ(CGRtextEdit::NextControlId(), 1);
    EXPECT_EQ(takeNotices().size(), r.keeps ? 1u : 0u);
    if (other) DestroyWindow(other);
    SetFocus(child);
    pumpTranslated();
  }
}

TEST_F(Editor, FrameAcceleratorsDoNotFireWhileTyping) {
  harness::key('A');
  pumpTranslated();
  EXPECT_EQ(frameWnd->commands, 1);  // the table works with the view focused
  CGRtextEdit *e = open();
  ASSERT_NE(e, nullptr);
  harness::key('A');
  pumpTranslated();
  EXPECT_EQ(frameWnd->commands, 1);
  EXPECT_EQ(editorText(e), "a");
  harness::key(VK_RETURN);
  pumpTranslated();
  EXPECT_EQ(shape->GetText(), "a");
}

TEST_F(Editor, ARepaintOfTheViewLeavesTheEditorOnTop) {
  // With and without the view clipping its siblings.
  for (bool clips : {true, false}) {
    SCOPED_TRACE(clips);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    SetWindowLongA(child, GWL_STYLE,
                   clips ? style | WS_CLIPSIBLINGS : style & ~LONG(WS_CLIPSIBLINGS));
    CGRtextEdit *e = open();
    ASSERT_NE(e, nullptr);
    e->SetWindowText("");
    pumpTranslated();
    CRect er;
    e->GetWindowRect(&er);
    InvalidateRect(child, nullptr, TRUE);
    UpdateWindow(child);
    pumpTranslated();
    HDC dc = GetDC(nullptr);
    const COLORREF inside = GetPixel(dc, er.right - 4, er.bottom - 4);
    const COLORREF outside = GetPixel(dc, er.right + 10, er.bottom + 10);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(outside, kViewColor);
    EXPECT_EQ(inside, GetSysColor(COLOR_WINDOW));
    e->EndEdit(FALSE);
    pumpTranslated();
  }
}

TEST_F(Editor, DeletingTheShapeWhileEditingDropsTheTyping) {
  HWND editor = openAndType("lost");
  ASSERT_NE(editor, nullptr);
  mgr->RemoveShape(shape);
  shape = nullptr;
  EXPECT_FALSE(IsWindow(editor));
  harness::text("more");
  harness::key(VK_RETURN);
  pumpTranslated();
  EXPECT_EQ(CGRtextEdit::NextControlId(), 1);
  EXPECT_TRUE(mgr->m_shapes.IsEmpty());
}

// The owner deletes the shape when told of the typed text: the edit ends
// without touching the twin or the shape again.
TEST_F(Editor, AChangeHandlerDeletingTheShapeEndsTheEdit) {
  HWND editor = openAndType("gone");
  ASSERT_NE(editor, nullptr);
  int removed = 0;
  harness::handle(child, GRchangedMessage(), [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) {
    if (shape && reinterpret_cast<CGRcore *>(l) == shape) {
      EXPECT_EQ(shape->GetText(), "gone");
      CGRcore *going = shape;
      shape = nullptr;  // its deletion is told too
      mgr->RemoveShape(going);
      ++removed;
    }
    handled = true;
    return LRESULT(0);
  });
  harness::key(VK_RETURN);  // ASan: the twin's bounds were set after it died
  pumpTranslated();
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(IsWindow(editor));
  EXPECT_EQ(CGRtextEdit::NextControlId(), 1);
  EXPECT_TRUE(mgr->m_shapes.IsEmpty());
}

TEST_F(Editor, ALayoutChangeWhileEditingKeepsTheTyping) {
  HWND editor = openAndType("kept");
  ASSERT_NE(editor, nullptr);
  place(b, {200, 0, 400, 100}, {200, 0, 400, 100});  // a's frame goes
  ASSERT_TRUE(layout());
  EXPECT_FALSE(IsWindow(editor));
  EXPECT_EQ(shape->GetText(), "kept");
  harness::key(VK_RETURN);
  pumpTranslated();
  EXPECT_EQ(CGRtextEdit::NextControlId(), 1);
  // Back in the layout, the box shows the text again.
  place(a, {0, 0, 200, 100}, {0, 0, 200, 100});
  ASSERT_TRUE(layout());
  ASSERT_NE(textTwin(), nullptr);
  EXPECT_FALSE(textTwin()->IsEditing());
}

TEST_F(Editor, TheManagerGoingWhileEditingEndsTheEdit) {
  HWND editor = openAndType("x");
  ASSERT_NE(editor, nullptr);
  mgr->Release();
  mgr = nullptr;
  shape = nullptr;
  EXPECT_FALSE(IsWindow(editor));
  harness::key(VK_RETURN);
  pumpTranslated();
  EXPECT_EQ(CGRtextEdit::NextControlId(), 1);
}

TEST_F(Editor, TheFrameWindowClosingWhileEditingKeepsTheTyping) {
  ASSERT_NE(openAndType("saved"), nullptr);
  childView.Detach();
  DestroyAcceleratorTable(frameWnd->m_hAccelTable);
  frameWnd->DestroyWindow();
  frameWnd = nullptr;  // it deleted itself
  pumpTranslated();
  EXPECT_EQ(shape->GetText(), "saved");
  EXPECT_FALSE(textTwin()->IsEditing());
  EXPECT_EQ(CGRtextEdit::NextControlId(), 1);
}

TEST_F(Editor, CreatingABoxByClickOpensItsEditorOverTheOpenedBox) {
  mgr->RemoveShape(shape);
  shape = nullptr;
  mgr->SelectTool(GRshapeText, FALSE);
  mgr->OnLButtonDown(&childView, MK_LBUTTON, 100, 50);
  mgr->OnLButtonUp(&childView, 0, 100, 50);
  pumpTranslated();
  ASSERT_EQ(shapes().size(), 1u);
  shape = static_cast<CGRcoreText *>(shapes().front());
  const int fh = std::abs(GRtextHeight(GRsettings().CurrentTextSize()));
  CRect box = textTwin()->m_tracker.m_rect;
  EXPECT_EQ(box.Size(), CSize(3 * fh, fh));
  CGRtextEdit *e = textTwin()->GetEditor();
  ASSERT_NE(e, nullptr);
  CRect er;
  e->GetWindowRect(&er);
  childView.ScreenToClient(&er);
  EXPECT_EQ(er, box);
  harness::text("typed");
  harness::key(VK_RETURN);
  pumpTranslated();
  EXPECT_EQ(shape->GetText(), "typed");
}

}  // namespace

namespace {

// The width and height of text in font on the screen.
SIZE extentOf(const char *text, HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE s{0, 0};
  GetTextExtentPoint32A(dc, text, int(strlen(text)), &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return s;
}

}  // namespace

// A small box: the editor grows as the text is typed, so every character
// shows, and the box kept at the end holds the whole text (inside the tile:
// the text fits there).
TEST_F(Editor, TheEditorGrowsWithTheTextAndTheBoxHoldsIt) {
  shape->m_boxWidth = 20;
  shape->m_boxHeight = 10;
  shape->SetText("");
  shape->RedrawOtherTwins(nullptr);
  // The box shows at window (40, 20) .. (60, 30) (zoom 2).
  ASSERT_TRUE(mgr->OnLButtonDblClk(&childView, 0, 45, 25));
  pumpTranslated();
  CGRtextEdit *e = textTwin()->GetEditor();
  ASSERT_NE(e, nullptr);
  const HFONT font = reinterpret_cast<HFONT>(e->SendMessage(WM_GETFONT));
  for (const char *chunk : {"A", "BCD", "EFG", "HIJ"}) {
    harness::text(chunk);
    pumpTranslated();
    const std::string now = editorText(e);
    CRect r;
    e->GetClientRect(&r);
    const SIZE need = extentOf(now.c_str(), font);
    EXPECT_GE(r.Width(), need.cx) << now;
    EXPECT_GE(r.Height(), need.cy) << now;
  }
  EXPECT_EQ(editorText(e), "ABCDEFGHIJ");
  harness::key(VK_RETURN);
  pumpTranslated();
  ASSERT_EQ(shape->GetText(), "ABCDEFGHIJ");
  // The committed box fits the text in the twin's font and keeps doing so.
  HDC dc = GetDC(nullptr);
  CDC cdc;
  cdc.Attach(dc);
  const CSize need = textTwin()->MeasureText(&cdc);
  cdc.Detach();
  ReleaseDC(nullptr, dc);
  EXPECT_GE(shape->m_boxWidth, need.cx);
  EXPECT_GE(shape->m_boxHeight, need.cy);
  shape->RedrawOtherTwins(nullptr);
  RECT bounds;
  textTwin()->GetRect(bounds);
  EXPECT_GE(bounds.right - bounds.left, need.cx);
  EXPECT_GE(bounds.bottom - bounds.top, need.cy);
}
