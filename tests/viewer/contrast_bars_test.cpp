// The window/level and LUT-correction bars docked in a headless main frame
// over mosaic views that answer their update records, driven by idle passes
// and injected input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bars_fixture.h"
#include "platform-user/harness.h"
#include "platform/win/controls/commctrl.h"
#include "viewer/render/MMwindowLevel.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMcontrastBars.h"

using namespace harness;

namespace {

using barstest::BarView;

// Runs what is waiting through the windows' PreTranslateMessage first, as
// the program's message loop does.
void pumpTranslated() {
  MSG m;
  for (int guard = 0; guard < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (CWnd::WalkPreTranslateTree(nullptr, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// A state over data 0..4095 with the window min..max.
CMMwindowLevel *newState(float min, float max) {
  auto *s = new CMMwindowLevel;
  s->SetDataRange(0, 4095);
  s->SetType(CMMwindowLevel::TypeCustom);
  s->SetWindowMin(min);
  s->SetWindowMax(max);
  return s;
}

TEST(MMparseWLField, NumbersPercentagesAndWhatIsNoNumber) {
  struct Row {
    const char *text;
    double expected;
  } rows[] = {
      {"12.5", 12.5}, {"50%", 2047.5}, {"-10", -10}, {"abc", 0}, {"", 0},
      {"5%0", 5},     {"%", 0},        {"nan", 0},   {"inf", 0}, {"-inf", 0},
      {"1e999", 0},   {"1e99%", 0},    {"1e39", 0},  {"0%", 0},  {"100%", 4095},
  };
  for (const Row &row : rows)
    EXPECT_EQ(MMparseWLField(row.text, 0, 4095), row.expected) << row.text;
  // The width is a share of the span alone.
  EXPECT_EQ(MMparseWLField("10%", 0, 200), 20);
}

class WindowLevelBar : public barstest::BarsTest {
 protected:
  void SetUp() override {
    BarsTest::SetUp();
    ASSERT_TRUE(bar.Create(main, IDD_MM_WINDOW_LEVEL_BAR, WS_VISIBLE | CBRS_TOP, 0xE811));
    main->RecalcLayout();
    pump();
    view = openChild("A");
    CMMwindowLevel *s = newState(1000, 2000);
    view->hold(s);
    s->Release();
  }
  void TearDown() override {
    bar.DestroyWindow();
    BarsTest::TearDown();
  }
  // Types into a field as the user does: selects all, then the text.
  void type(int id, const char *t) {
    HWND edit = ::GetDlgItem(bar.m_hWnd, id);
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    text(t);
    pump();
  }
  std::string selectedPreset() {
    auto *combo =
        static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(bar.m_hWnd, IDC_MM_WL_PRESETS)));
    const int sel = combo->GetCurSel();
    if (sel < 0) return "none";
    CString t;
    combo->GetLBText(sel, t);
    return static_cast<const char *>(t);
  }
  CMMwindowLevelBar bar;
  BarView *view = nullptr;
};

TEST_F(WindowLevelBar, AttachesShowsTheStateAndEnablesOnlyWhileAttached) {
  idle();
  EXPECT_EQ(bar.GetState(), view->wl);
  EXPECT_EQ(bar.GetViewWindow(), view->m_hWnd);
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_MIN), "1000");
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_MAX), "2000");
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_CENTER), MMformatWLvalue(view->wl->GetCenter()));
  for (int id : {ID_MM_FULL_RANGE, ID_MM_WL_APPLY, ID_MM_WL_SEPARATE, IDC_MM_WL_PRESETS,
                 IDC_MM_WL_CENTER, IDC_MM_WL_WIDTH, IDC_MM_WL_MIN, IDC_MM_WL_MAX})
    EXPECT_TRUE(enabled(&bar, id)) << id;
  for (int id : {ID_MM_WL_SPARE_1, ID_MM_WL_SPARE_2, ID_MM_WL_SPARE_3})
    EXPECT_FALSE(enabled(&bar, id));
  // A custom window matches no preset: the current values are selected.
  EXPECT_EQ(selectedPreset(), "Current");

  // The view declines (cine runs): the bar lets go of everything.
  view->contrastEnabled = FALSE;
  idle();
  EXPECT_EQ(bar.GetState(), nullptr);
  EXPECT_EQ(bar.GetViewWindow(), nullptr);
  EXPECT_FALSE(enabled(&bar, IDC_MM_WL_CENTER));
  EXPECT_FALSE(enabled(&bar, ID_MM_WL_APPLY));
}

TEST_F(WindowLevelBar, PercentagesOfTheDataRange) {
  idle();
  type(IDC_MM_WL_CENTER, "50%");
  ASSERT_NE(bar.GetPending(), nullptr);
  EXPECT_FLOAT_EQ(bar.GetPending()->GetCenter(), 2047.5f);
  // The state waits for the apply.
  EXPECT_FLOAT_EQ(view->wl->GetWindowMin(), 1000);
  // Centre typed: min and max follow, centre and width stay as typed.
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_CENTER), "50%");
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_MIN), MMformatWLvalue(bar.GetPending()->GetWindowMin()));
  type(IDC_MM_WL_MIN, "50%");
  EXPECT_FLOAT_EQ(bar.GetPending()->GetWindowMin(), 2047.5f);
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_WIDTH), MMformatWLvalue(bar.GetPending()->GetWidth()));
}

TEST_F(WindowLevelBar, ATinyWidthStaysAtItsFloorAndNoNumberReadsZero) {
  idle();
  // About 0 the narrowest window is representable.
  type(IDC_MM_WL_CENTER, "0");
  type(IDC_MM_WL_WIDTH, "1e-12");
  ASSERT_NE(bar.GetPending(), nullptr);
  EXPECT_FLOAT_EQ(bar.GetPending()->GetWidth(), kMMwlMinWidth);
  for (const char *t : {"nan", "inf", "1e999"}) {
    type(IDC_MM_WL_MAX, t);
    EXPECT_TRUE(std::isfinite(bar.GetPending()->GetWindowMax())) << t;
    EXPECT_TRUE(std::isfinite(bar.GetPending()->GetCenter())) << t;
  }
}

TEST_F(WindowLevelBar, ApplyTellsTheViewAndFullRangeGoesAsItsCommand) {
  idle();
  type(IDC_MM_WL_CENTER, "1600");
  // Enter in the bar applies.
  key(VK_RETURN);
  pumpTranslated();
  EXPECT_EQ(bar.GetPending(), nullptr);
  EXPECT_FLOAT_EQ(view->wl->GetCenter(), 1600);
  EXPECT_EQ(view->received, std::vector<std::string>{"info 1 0"});
  // Apply without anything typed sends nothing.
  const RECT r = [&] {
    RECT w;
    ::GetWindowRect(::GetDlgItem(bar.m_hWnd, ID_MM_WL_APPLY), &w);
    return w;
  }();
  click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  pump();
  EXPECT_EQ(view->received.size(), 1u);

  // The "100%" preset is the full range: the view hears command 38003.
  view->received.clear();
  auto *combo =
      static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(bar.m_hWnd, IDC_MM_WL_PRESETS)));
  ASSERT_GE(combo->GetCount(), 2);
  combo->SetCurSel(0);
  bar.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MM_WL_PRESETS, CBN_SELENDOK),
                  reinterpret_cast<LPARAM>(combo->m_hWnd));
  pump();
  EXPECT_EQ(view->wl->GetType(), CMMwindowLevel::TypeFullRange);
  EXPECT_EQ(view->received, std::vector<std::string>{"cmd 38003"});
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_MAX), "4095");
}

TEST_F(WindowLevelBar, PresetsMatchFromTheBottom) {
  // "All" holds two presets; the state shows the second one's window.
  auto putFloat = [&](const std::string &path, const char *name, float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    user->SetBinary(path.c_str(), name, b, 4);
  };
  const std::string base = "Software\\KORVENT\\Qyvu\\ContrastShortcutConfigs\\All\\ListWL\\";
  putFloat(base + "Soft", "Min", 100);
  putFloat(base + "Soft", "Max", 300);
  putFloat(base + "Wide", "Min", 1000);
  putFloat(base + "Wide", "Max", 2000);
  idle();
  auto *combo =
      static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(bar.m_hWnd, IDC_MM_WL_PRESETS)));
  std::vector<std::string> names;
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString t;
    combo->GetLBText(i, t);
    names.push_back(static_cast<const char *>(t));
  }
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names.back(), "Current");
  EXPECT_EQ(selectedPreset(), "Wide");
  // Typing a window of another preset selects it before anything applies.
  type(IDC_MM_WL_MIN, "100");
  type(IDC_MM_WL_MAX, "300");
  EXPECT_EQ(selectedPreset(), "Soft");
  type(IDC_MM_WL_MAX, "301");
  EXPECT_EQ(selectedPreset(), "Current");
  // Each preset shows the picture of its kind.
  COMBOBOXEXITEM item{};
  item.mask = CBEIF_IMAGE;
  item.iItem = 0;
  ASSERT_TRUE(::SendMessageA(combo->m_hWnd, CBEM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.iImage, 0);  // "100%", the full range
}

TEST_F(WindowLevelBar, SeparateStatesButtonFollowsTheViewAndAsksForTheOther) {
  idle();
  HWND button = ::GetDlgItem(bar.m_hWnd, ID_MM_WL_SEPARATE);
  EXPECT_EQ(::SendMessageA(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  RECT r;
  ::GetWindowRect(button, &r);
  click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  pump();
  view->separate = TRUE;
  idle();
  EXPECT_EQ(::SendMessageA(button, BM_GETCHECK, 0, 0), BST_CHECKED);
  click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  pump();
  EXPECT_EQ(view->received, (std::vector<std::string>{"info 5 1", "info 5 0"}));
}

TEST_F(WindowLevelBar, DraggingInTheViewShowsTheWindowAndAClosedViewHearsNothing) {
  idle();
  bar.SetFromImage(200, 1500);
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_CENTER), "1500");
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_WIDTH), "200");
  type(IDC_MM_WL_CENTER, "1700");
  view->GetParentFrame()->DestroyWindow();
  pump();
  key(VK_RETURN);
  pumpTranslated();
  idle();
  EXPECT_EQ(bar.GetState(), nullptr);
}

}  // namespace
