// The hover button on a dialog of its own: the look of each state on the
// screen, the icon chosen per state, synthesised icons, hover by injected
// input, focus hand-over, clicks, the default-button switch and icon
// ownership.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/gdi/resimage.h"
#include "platform/win/gdi/userdraw.h"
#include "popups_fixture.h"
#include "ui/QyUIHoverButton.h"

using namespace harness;
using uitest::pumpTranslated;

namespace {

constexpr UINT kPush = 721, kAutoCheck = 722, kCheck = 723, kOk = 724, kTwo = 725;
// The caption toolbar's first icon: a near-black frame round a (0, 128, 0) square.
constexpr int kGreenIcon = IDI_QYUI_CAPTION_1;
constexpr int kBlueIcon = IDI_QYUI_CAPTION_2;
constexpr COLORREF kGreen = RGB(0, 128, 0);

class ProbeButton : public CQyUIHoverButton {
 public:
  BOOL hovered() const { return m_bHover; }
  BOOL isDefault() const { return m_bDefault; }
  void setFlatFocus(BOOL on) { m_bFlatFocus = on; }
  void setAlwaysHover(BOOL on) { m_bAlwaysHover = on; }
  HICON icon(int i) const { return m_icons[i].handle; }
};

class ButtonsDialog : public CDialog {
 public:
  ButtonsDialog() : CDialog(720u) {}
  ProbeButton push, autoCheck, check, ok, two;
  std::vector<UINT> clicks;

  // As the viewer's bars do: the controls subclassed by the data exchange.
  void DoDataExchange(CDataExchange *pDX) override {
    DDX_Control(pDX, kPush, push);
    DDX_Control(pDX, kAutoCheck, autoCheck);
    DDX_Control(pDX, kCheck, check);
    DDX_Control(pDX, kOk, ok);
    DDX_Control(pDX, kTwo, two);
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) != IDOK) {
      clicks.push_back(LOWORD(wParam));
      CWnd::OnCommand(wParam, lParam);  // reflected to the button first
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
};

class HoverButton : public uitest::PopupsTest {
 protected:
  void SetUp() override {
    PopupsTest::SetUp();
    ASSERT_TRUE(dlg.Create(720u, nullptr));
    dlg.SetWindowPos(nullptr, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    ::SetActiveWindow(dlg.m_hWnd);
    pumpTranslated();
  }
  void TearDown() override {
    dlg.DestroyWindow();
    pumpTranslated();
    PopupsTest::TearDown();
  }
  static COLORREF screenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
  }
  // A pixel of the button, from its top-left corner.
  static COLORREF at(CWnd &b, int x, int y) {
    RECT r;
    b.GetWindowRect(&r);
    return screenPixel(r.left + x, r.top + y);
  }
  static COLORREF middle(CWnd &b) {
    POINT c = support::centreOf(b.m_hWnd);
    return screenPixel(c.x, c.y);
  }
  // A point off every button, inside the dialog.
  POINT offButtons() const {
    RECT r;
    dlg.GetWindowRect(&r);
    return POINT{r.left + 10, r.bottom - 6};
  }
  ButtonsDialog dlg;
};

TEST_F(HoverButton, SubclassingReadsTheExactButtonType) {
  for (ProbeButton *b : {&dlg.push, &dlg.autoCheck, &dlg.check, &dlg.ok, &dlg.two})
    EXPECT_EQ(b->GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  // The first tab stop took the focus and, a push button, the default look.
  EXPECT_EQ(::GetFocus(), dlg.push.m_hWnd);
  EXPECT_TRUE(dlg.push.isDefault());
  EXPECT_FALSE(dlg.ok.isDefault());
  // Only check boxes take the highlight; an auto check box toggles on a click.
  dlg.push.SetHighlight(TRUE);
  dlg.check.SetHighlight(TRUE);
  EXPECT_EQ(dlg.push.GetCheck(), 0);
  EXPECT_EQ(dlg.check.GetCheck(), 1);
  dlg.check.SetCheck(BST_INDETERMINATE);
  EXPECT_EQ(dlg.check.GetCheck(), 1);
  dlg.check.SetCheck(BST_UNCHECKED);
  EXPECT_EQ(dlg.check.GetCheck(), 0);
  POINT c = support::centreOf(dlg.autoCheck.m_hWnd);
  click(c.x, c.y);
  pumpTranslated();
  EXPECT_EQ(dlg.autoCheck.GetCheck(), 1);
  EXPECT_EQ(dlg.check.GetCheck(), 0);
  EXPECT_EQ(::GetFocus(), dlg.autoCheck.m_hWnd);
}

TEST_F(HoverButton, FlatButtonLightsUpUnderThePointerAndTracksItsLeaving) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  POINT off = offButtons();
  move(off.x, off.y);
  pumpTranslated();
  EXPECT_EQ(at(dlg.push, 0, 0), face);
  POINT c = support::centreOf(dlg.push.m_hWnd);
  move(c.x, c.y);
  pumpTranslated();
  ASSERT_TRUE(dlg.push.hovered());
  RECT r;
  dlg.push.GetClientRect(&r);
  EXPECT_EQ(at(dlg.push, 0, 0), light);
  EXPECT_EQ(at(dlg.push, r.right - 1, r.bottom - 1), shadow);
  // Pressed: sunken.
  down(c.x, c.y);
  pumpTranslated();
  EXPECT_EQ(at(dlg.push, 0, 0), shadow);
  EXPECT_EQ(at(dlg.push, r.right - 1, r.bottom - 1), light);
  up(c.x, c.y);
  pumpTranslated();
  // Leaving: WM_MOUSELEAVE ends the look.
  move(off.x, off.y);
  pumpTranslated();
  EXPECT_FALSE(dlg.push.hovered());
  EXPECT_EQ(at(dlg.push, 0, 0), face);
  // A held button moved onto it from elsewhere does not light it.
  down(off.x, off.y);
  move(c.x, c.y);
  pumpTranslated();
  EXPECT_FALSE(dlg.push.hovered());
  up(c.x, c.y);
  pumpTranslated();
}

TEST_F(HoverButton, ClassicBorderAndFocusRectangle) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  dlg.two.SetFlat(FALSE);
  dlg.two.SetFocus();
  pumpTranslated();
  RECT r;
  dlg.two.GetClientRect(&r);
  // Focused and classic: the black frame, then the raised edge inside it.
  EXPECT_EQ(at(dlg.two, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(at(dlg.two, 1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(at(dlg.two, r.right - 2, r.bottom - 2), GetSysColor(COLOR_3DDKSHADOW));
  // The dotted focus rectangle 4 pixels in from the edge, nothing at 5.
  auto dotted = [&](CWnd &b, int inset) {
    int marks = 0;
    for (int x = inset; x < r.right - inset; ++x) marks += at(b, x, inset) != face;
    return marks;
  };
  EXPECT_GT(dotted(dlg.two, 4), 0);
  EXPECT_EQ(dotted(dlg.two, 5), 0);
  // Flat: only with the flat-focus switch, 3 pixels in.
  dlg.push.SetFocus();
  pumpTranslated();
  EXPECT_EQ(dotted(dlg.push, 3), 0);
  dlg.push.setFlatFocus(TRUE);
  dlg.push.Invalidate();
  pumpTranslated();
  EXPECT_GT(dotted(dlg.push, 3), 0);
}

TEST_F(HoverButton, IconChoicePerStateAndKind) {
  ASSERT_EQ(dlg.push.SetIconIds(kGreenIcon, CQyUIHoverButton::kDarkerIcon), 0u);
  ASSERT_EQ(dlg.autoCheck.SetIconIds(kGreenIcon, CQyUIHoverButton::kGrayIcon), 0u);
  ASSERT_EQ(dlg.check.SetIconIds(kGreenIcon, kBlueIcon), 0u);
  ASSERT_EQ(dlg.two.SetIconIds(kGreenIcon, 0), 0u);
  dlg.two.SetWindowText("");
  EXPECT_EQ(dlg.two.icon(1), nullptr);
  const COLORREF darker = CQyUIHoverButton::DarkenColor(kGreen, 0.25);
  const COLORREF grey = CQyUIHoverButton::GrayColor(kGreen);
  EXPECT_EQ(darker, RGB(0, 96, 0));
  EXPECT_EQ(grey, RGB(75, 75, 75));
  POINT off = offButtons();
  move(off.x, off.y);
  pumpTranslated();
  struct Row {
    const char *state;
    CWnd *button;
    COLORREF expected;
  };
  // Normal: the second icon, a single icon stays for every state.
  for (const Row &row :
       {Row{"push normal", &dlg.push, darker}, Row{"auto check normal", &dlg.autoCheck, grey},
        Row{"check normal", &dlg.check, RGB(0, 0, 192)}, Row{"single icon", &dlg.two, kGreen}})
    EXPECT_EQ(middle(*row.button), row.expected) << row.state;
  // Hovered: a push button shows the first icon, a check box keeps the second.
  POINT c = support::centreOf(dlg.push.m_hWnd);
  move(c.x, c.y);
  pumpTranslated();
  EXPECT_EQ(middle(dlg.push), kGreen);
  c = support::centreOf(dlg.check.m_hWnd);
  move(c.x, c.y);
  pumpTranslated();
  EXPECT_TRUE(dlg.check.hovered());
  EXPECT_EQ(middle(dlg.check), RGB(0, 0, 192));
  // Checked: the first icon even without the pointer.
  dlg.check.SetHighlight(TRUE);
  move(off.x, off.y);
  pumpTranslated();
  EXPECT_EQ(middle(dlg.check), kGreen);
  // Disabled: the embossed look, no green.
  dlg.two.EnableWindow(FALSE);
  pumpTranslated();
  EXPECT_NE(middle(dlg.two), kGreen);
}

TEST_F(HoverButton, SynthesisedCopiesKeepBlackAndTheMask) {
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(kGreenIcon), RT_GROUP_ICON);
  HICON icon = static_cast<HICON>(
      LoadImageA(module, MAKEINTRESOURCEA(kGreenIcon), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  auto colourAt = [](HICON i, int x, int y) {
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(i, &info));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return c;
  };
  HICON darker = CQyUIHoverButton::CreateDarkerIcon(icon);
  HICON grey = CQyUIHoverButton::CreateGrayscaleIcon(icon);
  ASSERT_NE(darker, nullptr);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(colourAt(darker, 8, 8), RGB(0, 96, 0));
  EXPECT_EQ(colourAt(grey, 8, 8), RGB(75, 75, 75));
  // The transparent corner is black in the colour picture and stays so.
  EXPECT_EQ(colourAt(darker, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(colourAt(grey, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(CQyUIHoverButton::CreateDarkerIcon(nullptr), nullptr);
  DestroyIcon(darker);
  DestroyIcon(grey);
  DestroyIcon(icon);
}

TEST_F(HoverButton, RepeatedIconsLeaveNothingBehind) {
  dlg.push.SetIconIds(kGreenIcon, CQyUIHoverButton::kGrayIcon);
  pumpTranslated();
  const LONG icons = GdiLiveIcons();
  const LONG bitmaps = GdiLiveObjects(OBJ_BITMAP);
  const LONG dcs = GdiLiveObjects(OBJ_DC);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(dlg.push.SetIconIds(
                  kGreenIcon, i % 2 ? CQyUIHoverButton::kGrayIcon : CQyUIHoverButton::kDarkerIcon),
              0u);
    pumpTranslated();
  }
  dlg.push.SetIconIds(kGreenIcon, CQyUIHoverButton::kGrayIcon);
  pumpTranslated();
  EXPECT_EQ(GdiLiveIcons(), icons);
  EXPECT_EQ(GdiLiveObjects(OBJ_BITMAP), bitmaps);
  EXPECT_EQ(GdiLiveObjects(OBJ_DC), dcs);
  // A missing icon leaves the button without icons; a bad handle fails.
  EXPECT_EQ(dlg.push.SetIconIds(4242, CQyUIHoverButton::kGrayIcon), 0u);
  EXPECT_EQ(dlg.push.icon(0), nullptr);
  EXPECT_EQ(dlg.push.SetIconHandles(reinterpret_cast<HICON>(0x1234), nullptr), 1u);
  EXPECT_EQ(dlg.push.icon(0), nullptr);
}

TEST_F(HoverButton, DeactivationAndDisablingEndTheHover) {
  POINT c = support::centreOf(dlg.push.m_hWnd);
  move(c.x, c.y);
  pumpTranslated();
  ASSERT_TRUE(dlg.push.hovered());
  dlg.push.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(dlg.push.hovered());
  // Disabled without the focus: the focus stays where it is.
  POINT c2 = support::centreOf(dlg.two.m_hWnd);
  move(c2.x, c2.y);
  pumpTranslated();
  ASSERT_TRUE(dlg.two.hovered());
  dlg.check.SetFocus();
  dlg.two.EnableWindow(FALSE);
  EXPECT_FALSE(dlg.two.hovered());
  EXPECT_EQ(::GetFocus(), dlg.check.m_hWnd);
  // Disabled with the focus: the next tab item takes it.
  dlg.two.EnableWindow(TRUE);
  dlg.autoCheck.SetFocus();
  dlg.autoCheck.EnableWindow(FALSE);
  EXPECT_EQ(::GetFocus(), dlg.check.m_hWnd);
}

TEST_F(HoverButton, DoubleClickGivesTwoClicks) {
  POINT c = support::centreOf(dlg.push.m_hWnd);
  click(c.x, c.y);
  click(c.x, c.y);
  pumpTranslated();
  EXPECT_EQ(dlg.clicks, (std::vector<UINT>{kPush, kPush}));
  EXPECT_EQ(::GetFocus(), dlg.push.m_hWnd);
}

TEST_F(HoverButton, MovingTheDefaultKeepsOwnerDrawing) {
  dlg.GotoDlgCtrl(&dlg.two);
  pumpTranslated();
  EXPECT_TRUE(dlg.two.isDefault());
  EXPECT_FALSE(dlg.ok.isDefault());
  for (ProbeButton *b : {&dlg.ok, &dlg.two})
    EXPECT_EQ(b->GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  dlg.GotoDlgCtrl(&dlg.push);
  pumpTranslated();
  EXPECT_TRUE(dlg.push.isDefault());
  EXPECT_FALSE(dlg.two.isDefault());
  EXPECT_EQ(dlg.two.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  EXPECT_EQ(dlg.push.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON,
            static_cast<LRESULT>(DLGC_DEFPUSHBUTTON));
}

}  // namespace
