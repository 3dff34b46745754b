// The grid-size picker, the icon palette and the caption toolbar driven by
// injected input on the virtual clock; the wait dialog's count, window
// centring on a screen, the colour grid, the animated icon and the dialog
// bar in a frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win/gdi/resimage.h"
#include "platform/win/gdi/userdraw.h"
#include "popups_fixture.h"
#include "ui/MultiMon.h"
#include "ui/QyUIAnimatedIcon.h"
#include "ui/QyUIColorGrid.h"
#include "ui/QyUIDialogBar.h"
#include "ui/QyUIDropDownToolBar.h"
#include "ui/QyUIGridSizePicker.h"
#include "ui/QyUIIconPalette.h"
#include "ui/QyUIWaitDialog.h"

using namespace harness;
using uitest::pumpTranslated;

namespace {

constexpr UINT kResult = WM_APP + 33;

RECT windowRect(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return r;
}

RECT clientOnScreen(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// Runs a modal box over `owner`; each time its queue runs dry the next
// step runs; the box is cancelled when the steps run out. With `ran`, the
// box may end before that: the count of steps run is kept there.
INT_PTR runModal(HWND owner, CDialog &dlg, std::vector<std::function<void()>> steps,
                 size_t *ran = nullptr) {
  size_t next = 0;
  handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM, bool &handled) -> LRESULT {
    handled = true;
    if (next < steps.size()) {
      steps[next++]();
      // The box idles again after this step even when it injected nothing.
      PostMessageA(owner, WM_NULL, 0, 0);
    } else
      dlg.EndDialog(IDCANCEL);
    return 0;
  });
  INT_PTR r = dlg.DoModal();
  handle(owner, WM_ENTERIDLE, nullptr);
  if (ran)
    *ran = next;
  else
    EXPECT_EQ(next, steps.size());
  return r;
}

class Popups : public uitest::PopupsTest {
 protected:
  void SetUp() override {
    PopupsTest::SetUp();
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    recordResults(owner);
    pump();
  }
  // The window records every kResult it gets and answers `answer`.
  void recordResults(HWND wnd) {
    handle(wnd, kResult, [this](HWND, UINT, WPARAM w, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      results.push_back({w, l});
      return answer;
    });
  }
  HWND owner = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> results;
  LRESULT answer = 0;
};

// --- grid-size picker ---------------------------------------------------------------

class GridPicker : public Popups {
 protected:
  std::string label() const {
    char b[32] = "";
    GetDlgItemTextA(picker.m_hWnd, CQyUIGridSizePicker::kLabelId, b, sizeof b);
    return b;
  }
  // Moves the pointer to a client point of the picker.
  void at(int x, int y) {
    move(kX + x, kY + y);
    pump();
  }
  static constexpr int kX = 100, kY = 80;
  CQyUIGridSizePicker picker{16, 16, 4, 4, kResult};
};

TEST_F(GridPicker, ChoosesTheBlockUnderThePointer) {
  ASSERT_TRUE(picker.Popup(CWnd::FromHandle(owner), kX, kY));
  pump();
  const RECT w = windowRect(picker.m_hWnd);
  EXPECT_EQ(w.right - w.left, 92);
  EXPECT_EQ(w.bottom - w.top, 112);
  EXPECT_EQ(label(), "Cancel");
  at(2, 2);
  EXPECT_EQ(label(), "  1 x 1 ");
  at(45, 24);
  EXPECT_EQ(label(), "  2 x 2 ");
  // The label strip below the last row counts as the last row.
  at(67, 105);
  EXPECT_EQ(label(), "  3 x 4 ");
  at(1, 30);
  EXPECT_EQ(label(), "Cancel");
  // A press outside the cells closes with no choice.
  down(kX + 1, kY + 30);
  up(kX + 1, kY + 30);
  pump();
  EXPECT_FALSE(IsWindow(picker.m_hWnd));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, 0u);
  EXPECT_EQ(results[0].second, static_cast<LPARAM>(MAKELPARAM(kX, kY)));
}

TEST_F(GridPicker, DraggingGrowsTheGridUpToTheMaximum) {
  ASSERT_TRUE(picker.Popup(CWnd::FromHandle(owner), kX, kY));
  pump();
  at(80, 80);
  down(kX + 80, kY + 80);
  pump();
  EXPECT_EQ(GetCapture(), picker.m_hWnd);
  at(95, 115);
  EXPECT_EQ(label(), "  5 x 5 ");
  RECT w = windowRect(picker.m_hWnd);
  EXPECT_EQ(w.right - w.left, 22 * 5 + 4);
  EXPECT_EQ(w.bottom - w.top, 22 * 5 + 24);
  // Left of the cells while dragging: no choice; the release reports it.
  at(-5, 40);
  EXPECT_EQ(label(), "Cancel");
  up(kX - 5, kY + 40);
  pump();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, 0u);

  // At the maximum the grid stays.
  picker.SetMaxGrid(16, 16);
  picker.SetInitialGrid(16, 16);
  ASSERT_TRUE(picker.Popup(CWnd::FromHandle(owner), kX, kY));
  pump();
  at(300, 300);
  down(kX + 300, kY + 300);
  at(350, 350);
  EXPECT_EQ(label(), "  16 x 16 ");
  at(400, 400);
  w = windowRect(picker.m_hWnd);
  EXPECT_EQ(w.right - w.left, 22 * 16 + 4);
  EXPECT_EQ(label(), "  16 x 16 ");
  up(kX + 400, kY + 400);
  pump();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].first, static_cast<WPARAM>(MAKEWPARAM(16, 16)));
}

TEST_F(GridPicker, OneResultPerOpeningHoweverItCloses) {
  for (int opening = 0; opening < 3; ++opening) {
    picker.SetInitialGrid(4, 4);
    ASSERT_TRUE(picker.Popup(CWnd::FromHandle(owner), kX, kY));
    pump();
    at(45, 24);
    down(kX + 45, kY + 24);
    up(kX + 45, kY + 24);
    // Deactivation and focus loss in the same turn close it too.
    picker.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    picker.SendMessage(WM_KILLFOCUS, 0, 0);
    pump();
    EXPECT_FALSE(IsWindow(picker.m_hWnd));
    ASSERT_EQ(results.size(), static_cast<size_t>(opening + 1));
    EXPECT_EQ(results.back().first, static_cast<WPARAM>(MAKEWPARAM(2, 2)));
  }
}

int g_pickerPaints = 0;
WNDPROC g_pickerProc = nullptr;
LRESULT CALLBACK countPaints(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) ++g_pickerPaints;
  return CallWindowProcA(g_pickerProc, w, m, wp, lp);
}

TEST_F(GridPicker, UncoveredPickerIsPaintedOnce) {
  ASSERT_TRUE(picker.Popup(CWnd::FromHandle(owner), kX, kY));
  pump();
  at(45, 24);
  g_pickerPaints = 0;
  g_pickerProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(picker.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countPaints)));
  // A move that keeps the choice asks for no paint.
  at(45, 25);
  EXPECT_EQ(g_pickerPaints, 0);
  HWND cover = make("Cover", WS_POPUP, kX + 10, kY + 10, 50, 50);
  ShowWindow(cover, SW_SHOWNA);
  pump();
  DestroyWindow(cover);
  pump();
  EXPECT_EQ(g_pickerPaints, 1);
  RECT update;
  EXPECT_FALSE(GetUpdateRect(picker.m_hWnd, &update, FALSE));
  SetWindowLongPtrA(picker.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pickerProc));
  // The cells show the choice: navy inside the block, white outside.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, kX + 2 + 22 + 10, kY + 2 + 22 + 10), RGB(0, 0, 128));
  EXPECT_EQ(GetPixel(screen, kX + 2 + 44 + 10, kY + 2 + 10), RGB(255, 255, 255));
  ReleaseDC(nullptr, screen);
  picker.SendMessage(WM_CLOSE);
  pump();
}

// --- icon palette -----------------------------------------------------------------------

class EightPalette : public CQyUIIconPalette {
 public:
  static constexpr UINT kTemplate = 700, kFirstButton = 701;
  EightPalette(CPoint anchor, CWnd *parent)
      : CQyUIIconPalette(kTemplate, anchor, 8, FALSE, parent) {}
  BOOL OnInitDialog() override {
    for (int i = 0; i < m_count; ++i) m_buttons[i]->SubclassDlgItem(kFirstButton + i, this);
    CQyUIIconPalette::OnInitDialog();
    for (int i = 0; i < m_count; ++i) m_buttons[i]->SetIconId(IDI_QYUI_CAPTION_1 + i % 5);
    return TRUE;
  }
  void OnButtonHover(int iconId) override { hovered = iconId; }
  int hovered = 0;
};

class Palette : public Popups {
 protected:
  std::string captureName(const CQyUIIconPalette &p) const {
    HWND c = GetCapture();
    if (c == p.m_hWnd) return "palette";
    for (int i = 0; i < p.GetButtonCount(); ++i)
      if (c == p.GetButton(i)->m_hWnd) return "button" + std::to_string(i);
    return c ? "other" : "none";
  }
};

TEST_F(Palette, LayoutAndCaptureHandedBetweenPaletteAndButtons) {
  // Pressed on the toolbar's drop-down, then the palette opens.
  down(50, 50);
  pump();
  EightPalette palette(CPoint(200, 100), CWnd::FromHandle(owner));
  std::vector<std::string> captures;
  auto record = [&] { captures.push_back(captureName(palette)); };
  auto moveTo = [&](int button, int dy) {
    POINT c = support::centreOf(palette.GetButton(button)->m_hWnd);
    move(c.x, c.y + dy);
  };
  const INT_PTR r = runModal(owner, palette,
                             {[&] {
                                RECT client;
                                palette.GetClientRect(&client);
                                EXPECT_EQ(client.right, 36);
                                EXPECT_EQ(client.bottom, 272);
                                RECT b = windowRect(palette.GetButton(3)->m_hWnd);
                                const RECT c = clientOnScreen(palette.m_hWnd);
                                EXPECT_EQ(b.left - c.left, 2);
                                EXPECT_EQ(b.top - c.top, 104);
                                EXPECT_EQ(b.right - b.left, 32);
                                EXPECT_EQ(windowRect(palette.m_hWnd).left, 200);
                                record();
                                moveTo(0, 0);
                              },
                              [&] { moveTo(0, 1); },
                              [&] {
                                record();
                                EXPECT_TRUE(palette.GetButton(0)->IsHovered());
                                moveTo(1, 0);
                              },
                              [&] {
                                record();
                                EXPECT_FALSE(palette.GetButton(0)->IsHovered());
                                moveTo(1, 1);
                              },
                              [&] { moveTo(1, 2); },
                              [&] {
                                record();
                                POINT c = support::centreOf(palette.GetButton(1)->m_hWnd);
                                up(c.x, c.y);
                              }});
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(captures, (std::vector<std::string>{"palette", "button0", "palette", "button1"}));
  EXPECT_EQ(palette.hovered, IDI_QYUI_CAPTION_2);
}

TEST_F(Palette, SecondReleaseOffTheButtonsCancels) {
  down(50, 50);
  pump();
  EightPalette palette(CPoint(200, 100), CWnd::FromHandle(owner));
  POINT margin{};
  const INT_PTR r = runModal(owner, palette,
                             {[&] {
                                const RECT c = clientOnScreen(palette.m_hWnd);
                                margin = POINT{c.left + 1, c.top + 1};
                                move(margin.x, margin.y);
                              },
                              [&] { up(margin.x, margin.y); },
                              [&] {
                                // The release of the opening press is ignored.
                                EXPECT_TRUE(IsWindowVisible(palette.m_hWnd));
                                down(margin.x, margin.y);
                                up(margin.x, margin.y);
                              }});
  EXPECT_EQ(r, IDCANCEL);
}

// A button event with no move before it: the pointer is already there.
void buttonOnly(int x, int y, bool down) {
  display::InputEvent e;
  e.kind = down ? display::InputKind::ButtonDown : display::InputKind::ButtonUp;
  e.x = x;
  e.y = y;
  display::headless()->inject(e);
}

TEST_F(Palette, ClickOnAButtonRightAfterShowingChoosesIt) {
  POINT first{}, second{};
  {
    EightPalette p(CPoint(200, 100), CWnd::FromHandle(owner));
    runModal(owner, p, {[&] {
               first = support::centreOf(p.GetButton(0)->m_hWnd);
               second = support::centreOf(p.GetButton(1)->m_hWnd);
             }});
  }
  // When the release of the press that opened the palette comes.
  enum Opening { kReleaseQueued, kReleaseAfterShowing, kReleaseTakenBefore };
  // How the pointer reaches the second button: one move, none (the palette
  // opened under it), or one move from the first button that lit up.
  enum Approach { kOneMove, kNoMove, kFromFirstButton };
  for (Opening opening : {kReleaseQueued, kReleaseAfterShowing, kReleaseTakenBefore}) {
    for (Approach approach : {kOneMove, kNoMove, kFromFirstButton}) {
      SCOPED_TRACE(testing::Message() << "opening " << opening << ", approach " << approach);
      const POINT arrow = approach == kNoMove ? second : POINT{50, 50};
      down(arrow.x, arrow.y);
      pump();
      if (opening == kReleaseTakenBefore) {
        buttonOnly(arrow.x, arrow.y, false);
        pump();
      }
      EightPalette palette(CPoint(200, 100), CWnd::FromHandle(owner));
      if (opening == kReleaseQueued) buttonOnly(arrow.x, arrow.y, false);
      std::vector<std::function<void()>> steps;
      if (opening == kReleaseAfterShowing)
        steps.push_back([&] { buttonOnly(arrow.x, arrow.y, false); });
      if (approach == kFromFirstButton) {
        steps.push_back([&] { move(first.x, first.y); });
        steps.push_back([&] { move(first.x, first.y + 1); });
      }
      steps.push_back([&] {
        // The release of the opening press neither chose nor closed.
        EXPECT_TRUE(IsWindowVisible(palette.m_hWnd));
        if (approach != kNoMove) move(second.x, second.y);
        buttonOnly(second.x, second.y, true);
        buttonOnly(second.x, second.y, false);
      });
      // Cancelled when the steps run out: only the click gives IDOK.
      EXPECT_EQ(runModal(owner, palette, steps), IDOK);
      EXPECT_EQ(palette.hovered, IDI_QYUI_CAPTION_2);
      move(10, 10);
      pump();
    }
  }
}

// The opening press dragged over the buttons, then off the palette: its
// release there cancels, as a release off a menu dragged into does.
TEST_F(Palette, OpeningReleaseOffThePaletteAfterADragOverTheButtonsCancels) {
  down(50, 50);
  pump();
  EightPalette palette(CPoint(200, 100), CWnd::FromHandle(owner));
  size_t ran = 0;
  const INT_PTR r = runModal(owner, palette,
                             {[&] {
                                const POINT c = support::centreOf(palette.GetButton(2)->m_hWnd);
                                move(c.x, c.y);
                              },
                              [&] { move(450, 300); }, [&] { up(450, 300); }, [] {}},
                             &ran);
  // Ended by the release, not by the steps running out.
  EXPECT_EQ(ran, 3u);
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(GetCapture(), nullptr);
}

// The first move over a button gives that button the capture and its lit
// look at once: a move straight off the palette from there still comes
// back to the palette, whose click outside cancels.
TEST_F(Palette, FirstMoveOverAButtonHandsItTheCapture) {
  down(50, 50);
  up(50, 50);
  pump();
  EightPalette palette(CPoint(200, 100), CWnd::FromHandle(owner));
  std::string capture;
  bool lit = false;
  size_t ran = 0;
  const INT_PTR r = runModal(owner, palette,
                             {[&] {
                                const POINT c = support::centreOf(palette.GetButton(2)->m_hWnd);
                                move(c.x, c.y);
                              },
                              [&] {
                                capture = captureName(palette);
                                lit = palette.GetButton(2)->IsHovered();
                                move(450, 300);
                              },
                              [&] { click(450, 300); }, [] {}},
                             &ran);
  EXPECT_EQ(capture, "button2");
  EXPECT_TRUE(lit);
  // Ended by the click, not by the steps running out.
  EXPECT_EQ(ran, 3u);
  EXPECT_EQ(r, IDCANCEL);
}

TEST_F(Palette, PlacedInsideTheWorkAreaUnlessTheAnchorIsOutside) {
  RECT work;
  MultiMonGetWorkArea(&work, FALSE);
  struct Row {
    POINT anchor;
    bool inside;
  };
  for (const Row &row :
       {Row{{work.right - 10, work.bottom - 50}, true}, Row{{work.right + 40, 100}, false}}) {
    EightPalette palette(CPoint(row.anchor), CWnd::FromHandle(owner));
    RECT placed{};
    runModal(owner, palette, {[&] { placed = windowRect(palette.m_hWnd); }});
    if (row.inside) {
      EXPECT_EQ(placed.right, work.right);
      EXPECT_EQ(placed.bottom, work.bottom);
    } else {
      EXPECT_EQ(placed.left, row.anchor.x);
      EXPECT_EQ(placed.top, row.anchor.y);
    }
  }
}

// --- caption toolbar ------------------------------------------------------------------

class CaptionBar : public Popups {
 protected:
  void SetUp() override {
    Popups::SetUp();
    target = make("Target", WS_POPUP | WS_VISIBLE, kX, kY, 400, 300);
    recordResults(target);
    SetWindowTextA(target, "Series 1");
    pump();
  }
  int xOf(CWnd *w) const {
    RECT r = windowRect(w->m_hWnd);
    POINT p{r.left, r.top};
    ScreenToClient(bar.m_hWnd, &p);
    return p.x;
  }
  // Moves to a point of the bar's client area.
  void at(int x, int y) {
    POINT p{x, y};
    ClientToScreen(bar.m_hWnd, &p);
    move(p.x, p.y);
    pump();
  }
  void openBar() {
    bar.Activate();
    at(100, 10);
    advance(CQyUIDropDownToolBar::kOpenDelay);
    pump();
    ASSERT_TRUE(IsWindowVisible(bar.m_hWnd));
  }
  static constexpr int kX = 100, kY = 120;
  HWND target = nullptr;
  CQyUIDropDownToolBar bar;
};

TEST_F(CaptionBar, LaysOutOverTheTargetsTopEdge) {
  ASSERT_TRUE(bar.Create(CWnd::FromHandle(target), kResult));
  EXPECT_FALSE(IsWindowVisible(bar.m_hWnd));
  const RECT r = windowRect(bar.m_hWnd);
  EXPECT_EQ(r.left, kX + 2);
  EXPECT_EQ(r.top, kY);
  EXPECT_EQ(r.right - r.left, 396);
  EXPECT_EQ(r.bottom - r.top, 24);
  EXPECT_EQ(xOf(bar.GetButton(1)), 0);
  EXPECT_EQ(xOf(bar.GetButton(2)), 22);
  EXPECT_EQ(xOf(bar.GetTitle()), 46);
  EXPECT_EQ(windowRect(bar.GetTitle()->m_hWnd).right - r.left, 352);
  EXPECT_EQ(xOf(bar.GetButton(4)), 352);
  EXPECT_EQ(xOf(bar.GetButton(3)), -24);
  EXPECT_EQ(xOf(bar.GetButton(5)), 375);
  bar.SetMode(1);
  EXPECT_EQ(xOf(bar.GetButton(3)), 352);
  EXPECT_EQ(xOf(bar.GetButton(4)), -24);
  char title[32];
  bar.GetTitle()->GetWindowText(title, sizeof title);
  EXPECT_STREQ(title, "Series 1");
  EXPECT_TRUE(bar.GetTitle()->GetStyle() & ES_READONLY);
  // Buttons 1 and 2 start disabled until enabled.
  EXPECT_FALSE(bar.GetButton(1)->IsWindowEnabled());
  bar.EnableFirstControl(TRUE);
  EXPECT_TRUE(bar.GetButton(1)->IsWindowEnabled());
}

TEST_F(CaptionBar, OpensAfter150AndClosesAfter80Milliseconds) {
  ASSERT_TRUE(bar.Create(CWnd::FromHandle(target), kResult));
  bar.Activate();
  EXPECT_EQ(GetCapture(), bar.m_hWnd);
  advance(149);
  pump();
  EXPECT_FALSE(IsWindowVisible(bar.m_hWnd));
  advance(1);
  pump();
  EXPECT_TRUE(IsWindowVisible(bar.m_hWnd));
  EXPECT_TRUE(IsWindowVisible(bar.GetButton(5)->m_hWnd));
  // Two pixels above and three below are still on the bar.
  at(150, -2);
  EXPECT_FALSE(bar.IsClosing());
  at(150, 24 + 3);
  EXPECT_FALSE(bar.IsClosing());
  at(150, -3);
  EXPECT_TRUE(bar.IsClosing());
  advance(79);
  pump();
  EXPECT_TRUE(IsWindowVisible(bar.m_hWnd));
  advance(1);
  pump();
  EXPECT_FALSE(IsWindowVisible(bar.m_hWnd));
  EXPECT_EQ(GetCapture(), nullptr);
  // Coming back before the 80 ms are over keeps it.
  openBar();
  at(150, 40);
  EXPECT_TRUE(bar.IsClosing());
  at(150, 10);
  advance(CQyUIDropDownToolBar::kCloseDelay);
  pump();
  EXPECT_TRUE(IsWindowVisible(bar.m_hWnd));
}

TEST_F(CaptionBar, LeavingWhileOpeningHidesAtOnce) {
  ASSERT_TRUE(bar.Create(CWnd::FromHandle(target), kResult));
  bar.Activate();
  at(150, 60);
  EXPECT_FALSE(bar.IsOpening());
  EXPECT_FALSE(bar.IsShown());
  EXPECT_EQ(GetCapture(), nullptr);
  advance(500);
  pump();
  EXPECT_FALSE(IsWindowVisible(bar.m_hWnd));
}

TEST_F(CaptionBar, ClicksAreSentToTheTarget) {
  ASSERT_TRUE(bar.Create(CWnd::FromHandle(target), kResult));
  bar.SetMode(1);
  openBar();
  // A disabled button neither takes the press nor sends anything.
  POINT b1 = support::centreOf(bar.GetButton(1)->m_hWnd);
  move(b1.x, b1.y);
  pump();
  down(b1.x, b1.y);
  up(b1.x, b1.y);
  pump();
  EXPECT_TRUE(results.empty());
  // Button 3 answered 0: the bar stays and the button keeps the capture.
  // The disabled button hands the capture back to the bar, which hands it
  // to the button under the pointer.
  POINT b3 = support::centreOf(bar.GetButton(3)->m_hWnd);
  move(b3.x, b3.y);
  pump();
  EXPECT_EQ(GetCapture(), bar.m_hWnd);
  move(b3.x, b3.y + 1);
  pump();
  EXPECT_EQ(GetCapture(), bar.GetButton(3)->m_hWnd);
  down(b3.x, b3.y + 1);
  up(b3.x, b3.y + 1);
  pump();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, static_cast<WPARAM>(MAKEWPARAM(3, 0)));
  EXPECT_EQ(results[0].second, static_cast<LPARAM>(MAKELPARAM(10, 11)));
  EXPECT_TRUE(IsWindowVisible(bar.m_hWnd));
  EXPECT_EQ(GetCapture(), bar.GetButton(3)->m_hWnd);
  // A press on the bar itself, answered non-zero: the bar closes.
  answer = 1;
  at(200, 12);
  POINT p{200, 12};
  ClientToScreen(bar.m_hWnd, &p);
  down(p.x, p.y);
  pump();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].first, static_cast<WPARAM>(MAKEWPARAM(0, 1)));
  EXPECT_FALSE(IsWindowVisible(bar.m_hWnd));
  up(p.x, p.y);
  pump();
}

TEST_F(CaptionBar, LongTitleEndsWithAnEllipsis) {
  const char *longTitle = "A series description far too long for the caption bar of this window";
  SetWindowTextA(target, longTitle);
  ASSERT_TRUE(bar.Create(CWnd::FromHandle(target), kResult));
  openBar();
  pump();
  CWnd *title = bar.GetTitle();
  RECT client;
  title->GetClientRect(&client);
  // What the title's client area shows, against the text drawn with and
  // without the ellipsis in the same font.
  HDC screen = GetDC(nullptr);
  const RECT onScreen = clientOnScreen(title->m_hWnd);
  auto reference = [&](UINT format) {
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    RECT all = client;
    HBRUSH face = CreateSolidBrush(GetPixel(screen, onScreen.right - 1, onScreen.bottom - 1));
    FillRect(mem, &all, face);
    DeleteObject(face);
    LOGFONTA lf{};
    GetObjectA(GetStockObject(DEVICE_DEFAULT_FONT), sizeof lf, &lf);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(mem, font);
    SetBkColor(mem, GetSysColor(COLOR_INACTIVEBORDER));
    SetTextColor(mem, RGB(0, 0, 0));
    DrawTextA(mem, longTitle, -1, &all, format);
    int same = 0;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x)
        same += GetPixel(mem, x, y) == GetPixel(screen, onScreen.left + x, onScreen.top + y);
    SelectObject(mem, oldFont);
    DeleteObject(font);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
    return same;
  };
  const int area = client.right * client.bottom;
  EXPECT_EQ(reference(DT_END_ELLIPSIS), area);
  EXPECT_LT(reference(0), area);
  ReleaseDC(nullptr, screen);
}

// --- wait dialog and centring -------------------------------------------------------

TEST_F(Popups, WaitDialogsAreCountedWhileAlive) {
  EXPECT_FALSE(CQyUIWaitDialog::IsAnyOpen());
  auto *first = new CQyUIWaitDialog(CWnd::FromHandle(owner), "Exporting...", FALSE);
  ASSERT_NE(first->GetSafeHwnd(), nullptr);
  char text[32];
  GetDlgItemTextA(first->m_hWnd, IDC_QYUI_WAIT_TEXT, text, sizeof text);
  EXPECT_STREQ(text, "Exporting...");
  EXPECT_TRUE(IsWindowVisible(first->m_hWnd));
  // Centred on the first screen.
  const RECT r = windowRect(first->m_hWnd);
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(r.left, (cx - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (cy - (r.bottom - r.top)) / 2);
  first->SetText(nullptr);
  GetDlgItemTextA(first->m_hWnd, IDC_QYUI_WAIT_TEXT, text, sizeof text);
  EXPECT_STREQ(text, "Exporting...");
  // Over a hidden parent: no window, counted all the same.
  HWND hidden = make("Hidden", WS_POPUP, 0, 0, 50, 50);
  auto *second = new CQyUIWaitDialog(CWnd::FromHandle(hidden), "Loading", TRUE);
  EXPECT_EQ(second->GetSafeHwnd(), nullptr);
  second->SetText("ignored");
  delete first;
  EXPECT_TRUE(CQyUIWaitDialog::IsAnyOpen());
  delete second;
  EXPECT_FALSE(CQyUIWaitDialog::IsAnyOpen());
}

// A wait dialog never takes the keyboard, and each new count leaves above
// it what shows over it since (the program's own boxes).
TEST_F(Popups, AWaitDialogLeavesTheKeysAndWhatShowsOverIt) {
  HWND field = make("Edit", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, owner);
  SetActiveWindow(owner);
  SetFocus(field);
  auto *wait = new CQyUIWaitDialog(CWnd::FromHandle(owner), "0 of 300", FALSE);
  ASSERT_NE(wait->GetSafeHwnd(), nullptr);
  EXPECT_TRUE(IsWindowVisible(wait->m_hWnd));
  EXPECT_EQ(GetActiveWindow(), owner) << "the wait dialog took the keys";
  EXPECT_EQ(GetFocus(), field);
  HWND box = make("Box", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 300, 200, owner);
  SetActiveWindow(box);
  SetFocus(box);
  wait->SetText("100 of 300");
  EXPECT_EQ(GetActiveWindow(), box);
  EXPECT_EQ(GetFocus(), box);
  // The box stays above the dialog: met first from the top.
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    ASSERT_NE(w, wait->m_hWnd) << "the count raised the wait dialog over the box";
    if (w == box) break;
  }
  DestroyWindow(box);
  SetActiveWindow(owner);
  SetFocus(field);
  wait->SetText("200 of 300");
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), field);
  delete wait;
}

TEST_F(Popups, CentringOnAScreenTakesThreeRoutes) {
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  // A top-level window: centred on the screen.
  CWnd *top = CWnd::FromHandle(make("Top", WS_POPUP | WS_VISIBLE, 5, 5, 201, 101));
  MultiMonCenterWindow(top, -1, FALSE);
  RECT r = windowRect(top->m_hWnd);
  EXPECT_EQ(r.left, (cx - 201) / 2);
  EXPECT_EQ(r.top, (cy - 101) / 2);
  // Screens past the configured count are left alone.
  MultiMonCenterWindow(top, 1, TRUE);
  EXPECT_EQ(windowRect(top->m_hWnd).left, r.left);

  auto *frame = new CFrameWnd;
  ASSERT_TRUE(
      frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 510, 410)));
  CWnd child;
  ASSERT_TRUE(
      child.Create(nullptr, "Child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 60), frame, 7));
  // Inside an ordinary frame: centred on the parent.
  MultiMonCenterWindow(&child, 0, FALSE);
  RECT client;
  frame->GetClientRect(&client);
  RECT c = windowRect(child.m_hWnd);
  MapWindowPoints(nullptr, frame->m_hWnd, reinterpret_cast<POINT *>(&c), 2);
  EXPECT_EQ(c.left, (client.right - 100) / 2);
  EXPECT_EQ(c.top, (client.bottom - 60) / 2);
  // Forced: the screen's centre, as coordinates of the parent.
  MultiMonCenterWindow(&child, 0, TRUE);
  c = windowRect(child.m_hWnd);
  MapWindowPoints(nullptr, frame->m_hWnd, reinterpret_cast<POINT *>(&c), 2);
  EXPECT_EQ(c.left, cx / 2 - 50);
  EXPECT_EQ(c.top, cy / 2 - 30);
  child.DestroyWindow();
  frame->DestroyWindow();

  // Inside an MDI frame: the screen's centre without forcing.
  auto *mdi = new CMDIFrameWnd;
  ASSERT_TRUE(
      mdi->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
  CWnd inMdi;
  ASSERT_TRUE(inMdi.Create(nullptr, "Child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 40), mdi, 8));
  MultiMonCenterWindow(&inMdi, -1, FALSE);
  c = windowRect(inMdi.m_hWnd);
  MapWindowPoints(nullptr, mdi->m_hWnd, reinterpret_cast<POINT *>(&c), 2);
  EXPECT_EQ(c.left, cx / 2 - 40);
  EXPECT_EQ(c.top, cy / 2 - 20);
  inMdi.DestroyWindow();
  mdi->DestroyWindow();
  pump();
}

// --- colour grid ---------------------------------------------------------------------

TEST_F(Popups, ColourGridCellsAndChoice) {
  EXPECT_EQ(CQyUIColorGrid::PaletteIndex(CPoint(1, 2)), 9);
  EXPECT_EQ(CQyUIColorGrid::PaletteIndex(CPoint(0, 3)), 248);
  EXPECT_EQ(CQyUIColorGrid::StaticColor(9), RGB(166, 202, 240));
  EXPECT_EQ(CQyUIColorGrid::StaticColor(248), RGB(128, 128, 128));
  EXPECT_EQ(CQyUIColorGrid::StaticColor(100), RGB(100, 100, 100));
  EXPECT_EQ(CQyUIColorGrid::StaticColor(256), RGB(0, 0, 0));
  CQyUIColorGrid grid(CPoint(150, 150), CWnd::FromHandle(owner));
  RECT onScreen{};
  const INT_PTR r = runModal(
      owner, grid,
      {[&] {
         RECT client;
         grid.GetClientRect(&client);
         EXPECT_EQ(client.right, 74);
         EXPECT_EQ(client.bottom, 92);
         onScreen = clientOnScreen(grid.m_hWnd);
         EXPECT_EQ(windowRect(grid.m_hWnd).left, 150);
         EXPECT_EQ(windowRect(grid.m_hWnd).top, 150);
         EXPECT_EQ(grid.HitTest(CPoint(21, 39)), CPoint(1, 2));
         EXPECT_EQ(grid.HitTest(CPoint(2, 56)), CPoint(0, 3));
         EXPECT_EQ(grid.HitTest(CPoint(0, 10)), CPoint(0, 0));
         EXPECT_EQ(grid.HitTest(CPoint(1, 10)), CPoint(0, 0));
         EXPECT_EQ(grid.HitTest(CPoint(74, 10)), CPoint(-1, -1));
         EXPECT_EQ(GetCapture(), grid.m_hWnd);
         move(onScreen.left + 21, onScreen.top + 39);
       },
       [&] {
         // The hovered cell framed in white, its colour inside.
         HDC screen = GetDC(nullptr);
         EXPECT_EQ(GetPixel(screen, onScreen.left + 20, onScreen.top + 38), RGB(255, 255, 255));
         EXPECT_EQ(GetPixel(screen, onScreen.left + 28, onScreen.top + 45), RGB(166, 202, 240));
         EXPECT_EQ(GetPixel(screen, onScreen.left + 2, onScreen.top + 2), RGB(0, 0, 0));
         ReleaseDC(nullptr, screen);
         // Released over another cell with no paint in between.
         move(onScreen.left + 2, onScreen.top + 56);
         up(onScreen.left + 2, onScreen.top + 56);
       }});
  EXPECT_EQ(r, IDOK);
  COLORREF chosen = 0;
  ASSERT_TRUE(grid.GetChosenColor(&chosen));
  EXPECT_EQ(chosen, RGB(128, 128, 128));

  // Released outside every cell: no colour.
  CQyUIColorGrid none(CPoint(150, 150), CWnd::FromHandle(owner));
  EXPECT_EQ(runModal(owner, none, {[&] {
                       move(100, 100);
                       up(100, 100);
                     }}),
            IDOK);
  EXPECT_FALSE(none.GetChosenColor(&chosen));
}

// --- animated icon -------------------------------------------------------------------

HICON smallIcon(HWND w) {
  return reinterpret_cast<HICON>(SendMessageA(w, WM_GETICON, ICON_SMALL, 0));
}

COLORREF iconMiddle(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return CLR_INVALID;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmColor);
  COLORREF c = GetPixel(dc, 8, 8);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return c;
}

constexpr UINT kStrip = 6401;
constexpr COLORREF kSilver = RGB(192, 192, 192);

TEST_F(Popups, AnimatedIconCyclesFramesAndGivesTheIconBack) {
  const LONG icons = GdiLiveIcons();
  CWnd *viewer = CWnd::FromHandle(make("Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100));
  CQyUIAnimatedIcon anim;
  EXPECT_FALSE(anim.Create(kStrip, 0, kSilver));
  EXPECT_EQ(anim.Step(viewer, TRUE, FALSE), nullptr);
  ASSERT_TRUE(anim.Create(kStrip, 4, kSilver));
  const COLORREF frames[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
  std::vector<int> shown;
  for (int i = 0; i < 5; ++i) {
    shown.push_back(anim.GetCurrentFrame());
    EXPECT_EQ(anim.Step(viewer, TRUE, FALSE), nullptr);
    EXPECT_EQ(iconMiddle(smallIcon(viewer->m_hWnd)), frames[i % 4]) << i;
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0}));
  // The window had no small icon: restoring takes the animation away.
  EXPECT_EQ(anim.Restore(viewer, nullptr), nullptr);
  EXPECT_EQ(smallIcon(viewer->m_hWnd), nullptr);
  anim.Reset();
  EXPECT_EQ(GdiLiveIcons(), icons);
  // A window's own icon comes back and stays the caller's.
  HICON own = static_cast<HICON>(
      LoadImageA(AfxFindResourceHandle(MAKEINTRESOURCEA(IDI_QYUI_CAPTION_1), RT_GROUP_ICON),
                 MAKEINTRESOURCEA(IDI_QYUI_CAPTION_1), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(own, nullptr);
  SendMessageA(viewer->m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(own));
  ASSERT_TRUE(anim.Create(kStrip, 4, kSilver));
  anim.Step(viewer, TRUE, FALSE);
  anim.Step(viewer, TRUE, FALSE);
  EXPECT_EQ(anim.Restore(viewer, nullptr), nullptr);
  EXPECT_EQ(smallIcon(viewer->m_hWnd), own);
  anim.Reset();
  DestroyIcon(own);
  EXPECT_EQ(GdiLiveIcons(), icons);
}

TEST_F(Popups, HundredLoadingsLeaveNoIconOrWindow) {
  const LONG icons = GdiLiveIcons();
  const LONG windows = UserLiveWindows();
  const LONG lists = ImageListLiveCount();
  CQyUIAnimatedIcon anim;
  HWND previous = nullptr;
  for (int loading = 0; loading < 100; ++loading) {
    HWND viewer = make("Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
    // The main frame's turn: the previous window gets its icon back.
    anim.Restore(CWnd::FromHandle(previous), nullptr);
    anim.Reset();
    if (previous) DestroyWindow(previous);
    ASSERT_TRUE(anim.Create(kStrip, 4, kSilver));
    for (int tick = 0; tick < 3; ++tick) anim.Step(CWnd::FromHandle(viewer), TRUE, FALSE);
    if (loading == 50) {
      // Closed while loading.
      DestroyWindow(viewer);
      viewer = nullptr;
    }
    previous = viewer;
  }
  anim.Restore(CWnd::FromHandle(previous), nullptr);
  anim.Reset();
  if (previous) DestroyWindow(previous);
  pump();
  EXPECT_EQ(GdiLiveIcons(), icons);
  EXPECT_EQ(UserLiveWindows(), windows);
  EXPECT_EQ(ImageListLiveCount(), lists);
}

// --- dialog bar ----------------------------------------------------------------------

class ValueBar : public CQyUIDialogBar {
 public:
  static constexpr UINT kTemplate = 710, kEdit = 711;
  CString value = "4.5";
  int inits = 0;
  CString valueAtInit;
  void DoDataExchange(CDataExchange *pDX) override { DDX_Text(pDX, kEdit, value); }
  void OnInitDialogBar() override {
    ++inits;
    GetDlgItemText(kEdit, valueAtInit);
  }
};

std::vector<WPARAM> g_editKeys;
WNDPROC g_editProc = nullptr;
LRESULT CALLBACK recordKeys(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_KEYDOWN) g_editKeys.push_back(wp);
  return CallWindowProcA(g_editProc, w, m, wp, lp);
}

TEST_F(Popups, DialogBarFillsItsControlsOnceAndPassesKeysToThem) {
  auto *frame = new CFrameWnd;
  ASSERT_TRUE(
      frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 510, 410)));
  ValueBar bar;
  ASSERT_TRUE(bar.Create(frame, ValueBar::kTemplate, WS_VISIBLE | CBRS_TOP, 0xE900));
  frame->RecalcLayout();
  EXPECT_EQ(bar.inits, 0);
  pumpTranslated();
  EXPECT_EQ(bar.inits, 1);
  EXPECT_EQ(bar.valueAtInit, CString("4.5"));
  pumpTranslated();
  EXPECT_EQ(bar.inits, 1);

  HWND edit = ::GetDlgItem(bar.m_hWnd, ValueBar::kEdit);
  g_editKeys.clear();
  g_editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recordKeys)));
  frame->SetActiveWindow();
  ::SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 3, 3);
  key(VK_RETURN);
  key(VK_ESCAPE);
  text("9");
  pumpTranslated();
  EXPECT_EQ(g_editKeys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE}));
  char typed[16];
  GetWindowTextA(edit, typed, sizeof typed);
  EXPECT_STREQ(typed, "4.59");
  EXPECT_EQ(::GetFocus(), edit);
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editProc));
  frame->DestroyWindow();
  pump();
}

}  // namespace
