// The window/level and LUT-correction bars docked in a headless main frame
// over mosaic views that answer their update records, driven by idle passes
// and injected input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bars_fixture.h"
#include "mosaic_view_fixture.h"
#include "platform/win/display/metrics.h"
#include "ui/MMpalette.h"
#include "platform-user/harness.h"
#include "ui/fixture.h"
#include "platform/win/controls/commctrl.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMcontrastBars.h"

using namespace harness;
using uitest::pumpTranslated;

namespace {

using barstest::BarView;

// A state over data 0..4095 with the window min..max.
CMMwindowLevel *newState(float min, float max) {
  // The caller owns the reference that comes with new. The fixtures pass the state to view->hold
  // and then Release their own, so the view is left keeping it alive.
  auto *s = new CMMwindowLevel;
  s->SetDataRange(0, 4095);
  s->SetType(CMMwindowLevel::TypeCustom);
  s->SetWindowMin(min);
  s->SetWindowMax(max);
  return s;
}

TEST(MMparseWLField, NumbersPercentagesAndWhatIsNoNumber) {
  // A trailing percent sign takes a share of the range: 50% of 0..4095 is 2047.5. In "5%0" the
  // sign is not last, so just the leading 5 counts. "1e39" fits a double but exceeds the largest
  // float, about 3.4e38, and so reads as 0 like the infinities.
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
  // A failed ASSERT in here makes gtest skip the test body but still run TearDown. No idle pass
  // runs in here, so each test starts with its own idle() to attach the bar to the view.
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
  // The bar is a member of the fixture, not a heap object of the frame, so its window is destroyed
  // while the parent frame still exists.
  void TearDown() override {
    bar.DestroyWindow();
    BarsTest::TearDown();
  }
  // Types into a field as the user does: selects all, then the text.
  void type(int id, const char *t) {
    // The field needs the focus because text() injects keystrokes, which go to the focused window.
    // Selecting 0 to -1 marks the whole content, so the new text replaces the old instead of being
    // inserted into it.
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
    // GetCurSel gives -1 when nothing is selected. "none" keeps that apart from the "Current"
    // entry, which is a real row of the list.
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
  // The pointers are equal, so the bar refers to the view's own state and not to a copy of it.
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
  // Typing builds a pending state beside the view's own. The edit collects there, which is why the
  // view's minimum is still 1000 below.
  ASSERT_NE(bar.GetPending(), nullptr);
  EXPECT_FLOAT_EQ(bar.GetPending()->GetCenter(), 2047.5f);
  // The state waits for the apply.
  EXPECT_FLOAT_EQ(view->wl->GetWindowMin(), 1000);
  // Centre typed: min and max follow, centre and width stay as typed.
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_CENTER), "50%");
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_MIN), MMformatWLvalue(bar.GetPending()->GetWindowMin()));
  // Now an end of the window is typed instead of the centre, and the dependent fields swap roles:
  // the width is rewritten from the pending state.
  type(IDC_MM_WL_MIN, "50%");
  EXPECT_FLOAT_EQ(bar.GetPending()->GetWindowMin(), 2047.5f);
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_WIDTH), MMformatWLvalue(bar.GetPending()->GetWidth()));
}

TEST_F(WindowLevelBar, ATinyWidthStaysAtItsFloorAndNoNumberReadsZero) {
  idle();
  // About 0 the narrowest window is representable.
  type(IDC_MM_WL_CENTER, "0");
  // The centre must be 0 before the width is typed. Around the initial centre of about 1500,
  // neighbouring floats lie some 0.00012 apart, so the two ends of a narrower window would round
  // to the same value.
  type(IDC_MM_WL_WIDTH, "1e-12");
  ASSERT_NE(bar.GetPending(), nullptr);
  EXPECT_FLOAT_EQ(bar.GetPending()->GetWidth(), kMMwlMinWidth);
  // These texts parse to 0, so the maximum becomes an ordinary number. The centre is checked as
  // well because it is derived from the ends, and one infinity or NaN would spread to it.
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
  // Applying uses up the pending state. That is what makes the later click on Apply a no-op: there
  // is nothing left to send.
  EXPECT_EQ(bar.GetPending(), nullptr);
  EXPECT_FLOAT_EQ(view->wl->GetCenter(), 1600);
  // The view logs one string for each update it hears. The first number tells the kind of change:
  // 1 for the window here, and in the tests below 3 for the correction, 4 for the histogram
  // request and 5 for separate states.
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
  // SetCurSel sends no notification to the parent, so the CBN_SELENDOK that a user's choice would
  // cause is sent by hand.
  combo->SetCurSel(0);
  bar.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MM_WL_PRESETS, CBN_SELENDOK),
                  reinterpret_cast<LPARAM>(combo->m_hWnd));
  pump();
  // A preset takes effect at once, without Enter or the Apply button.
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
  // The bar has existed since SetUp, before these presets were written, so its list has to be
  // filled after creation for them to show up.
  idle();
  auto *combo =
      static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(bar.m_hWnd, IDC_MM_WL_PRESETS)));
  std::vector<std::string> names;
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString t;
    combo->GetLBText(i, t);
    names.push_back(static_cast<const char *>(t));
  }
  // Four entries at the least: "100%", the two presets written above, and "Current" at the end.
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names.back(), "Current");
  // The state's window 1000..2000 equals that of "Wide", so the match wins over the closing
  // "Current" entry.
  EXPECT_EQ(selectedPreset(), "Wide");
  // Typing a window of another preset selects it before anything applies.
  type(IDC_MM_WL_MIN, "100");
  // After the minimum alone the window is 100..2000, which is no preset. With 300 it equals
  // "Soft", and 301 below misses it by one and falls back to "Current".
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
  // The click merely asks; the view in this test does not switch by itself. Setting the flag plays
  // the view's consent, and the idle pass then carries it to the button.
  view->separate = TRUE;
  idle();
  EXPECT_EQ(::SendMessageA(button, BM_GETCHECK, 0, 0), BST_CHECKED);
  // With the button now checked, the same click asks for the opposite, so the second record ends
  // in 0 where the first ended in 1.
  click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  pump();
  EXPECT_EQ(view->received, (std::vector<std::string>{"info 5 1", "info 5 0"}));
}

TEST_F(WindowLevelBar, DraggingInTheViewShowsTheWindowAndAClosedViewHearsNothing) {
  idle();
  // The width comes first and the centre second, as the two fields checked below show.
  bar.SetFromImage(200, 1500);
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_CENTER), "1500");
  EXPECT_EQ(itemText(&bar, IDC_MM_WL_WIDTH), "200");
  // This leaves an edit pending when the view closes. Enter then has something to apply but no
  // view to apply it to, and must neither crash nor bring the old state back.
  type(IDC_MM_WL_CENTER, "1700");
  view->GetParentFrame()->DestroyWindow();
  pump();
  key(VK_RETURN);
  pumpTranslated();
  idle();
  EXPECT_EQ(bar.GetState(), nullptr);
}

}  // namespace

namespace {

TEST(MMresampleHistogram, SplitsOrInterpolatesAndNeverReadsPastTheLastCount) {
  // Count i lands at i * 2 / 4, that is at 0, 0.5, 1 and 1.5. So 4 goes to column 0, 8 splits 4
  // and 4 over columns 0 and 1, 12 goes to column 1, and 16 splits 8 and 8 over columns 1 and 2.
  // The sums are 8, 24, 8 and 0. The result has two entries more than the columns asked for.
  const float four[] = {4, 8, 12, 16};
  // Fewer columns: each count goes to its two nearest columns; nothing is lost.
  EXPECT_EQ(MMresampleHistogram(four, 4, 2), (std::vector<float>{8, 24, 8, 0}));
  // More columns: linear interpolation, the last count alone at the end.
  const float two[] = {10, 20};
  EXPECT_EQ(MMresampleHistogram(two, 2, 4), (std::vector<float>{10, 15, 20, 20, 20, 0}));
  // As many columns as counts: column w takes the last count, not one past it.
  EXPECT_EQ(MMresampleHistogram(four, 4, 4), (std::vector<float>{4, 8, 12, 16, 16, 0}));
  const float one[] = {7};
  EXPECT_EQ(MMresampleHistogram(one, 1, 3), (std::vector<float>{7, 7, 7, 7, 0}));
  // Zero columns, zero counts and a null array each give an empty vector, not one of zeros, so
  // callers can test for empty().
  EXPECT_TRUE(MMresampleHistogram(four, 4, 0).empty());
  EXPECT_TRUE(MMresampleHistogram(four, 0, 4).empty());
  EXPECT_TRUE(MMresampleHistogram(nullptr, 4, 4).empty());
  // 1024 bins onto an odd width keep their total.
  std::vector<float> bins(1024);
  for (size_t i = 0; i < bins.size(); ++i) bins[i] = float(i % 7);
  const std::vector<float> out = MMresampleHistogram(bins.data(), 1024, 157);
  double in = 0, total = 0;
  for (float b : bins) in += b;
  // The two extra entries must be summed too. The last bin lands at 1023 * 157 / 1024, about
  // 156.85, so most of its count falls into entry 157, just past the 157 columns.
  for (float o : out) total += o;
  EXPECT_NEAR(total, in, 1e-2);
}

class LutCorrectionBar : public barstest::BarsTest {
 protected:
  void SetUp() override {
    BarsTest::SetUp();
    // The setting is static and outlives the bar. Some tests switch it off, so it is put back
    // here, or a test's outcome would depend on the one run before it.
    CMMlutCorrectionBar::SetRealTimeUpdate(TRUE);
    bar.reset(new CMMlutCorrectionBar);
    ASSERT_TRUE(bar->Create(main, IDD_MM_LUT_CORRECTION_BAR, WS_VISIBLE | CBRS_TOP, 0xE812));
    main->RecalcLayout();
    pump();
    view = openChild("A");
    CMMwindowLevel *s = newState(1024, 3072);
    view->hold(s);
    s->Release();
    auto *c = new CMMlutCorrection;
    view->hold(c);
    c->Release();
    ASSERT_TRUE(MMcreateGrayPalette(palette));
  }
  void TearDown() override {
    // The order matters: first the window, then the object that handles its messages, then the
    // frame that was its parent.
    bar->DestroyWindow();
    bar.reset();
    BarsTest::TearDown();
  }
  RECT rectOf(int id) const {
    RECT r;
    ::GetWindowRect(::GetDlgItem(bar->m_hWnd, id), &r);
    return r;
  }
  // The client width is also the number of curve columns, so the tests derive their marker and
  // column positions from it instead of assuming a fixed layout.
  SIZE curveSize() const {
    RECT c;
    ::GetClientRect(::GetDlgItem(bar->m_hWnd, IDC_MM_LC_CURVE), &c);
    return SIZE{c.right, c.bottom};
  }
  std::unique_ptr<CMMlutCorrectionBar> bar;
  BarView *view = nullptr;
  CPalette palette;
};

TEST_F(LutCorrectionBar, AttachesDrawsTheCurveMarkersAndPreview) {
  idle();
  ASSERT_EQ(bar->GetCorrection(), view->correction);
  EXPECT_EQ(bar->GetState(), view->wl);
  const SIZE s = curveSize();
  ASSERT_GT(s.cx, 8);
  EXPECT_EQ(int(bar->GetCurve().m_points.size()), s.cx);
  // The window covers the middle half of the data range.
  EXPECT_EQ(bar->GetCurve().m_start, s.cx * 1024 / 4095);
  // Both positions are cut down to whole pixels. On a curve 200 wide, 200 * 1024 / 4095 is 50.01
  // and gives 50, and 200 * 3072 / 4095 is 150.04 and gives 150.
  EXPECT_EQ(bar->GetCurve().m_end, int(s.cx * 3072.0 / 4095));
  for (int id : {IDC_MM_LC_CONFIGS, IDC_MM_LC_COEFF, IDC_MM_LC_CENTER, IDC_MM_LC_STEPS,
                 IDC_MM_LC_CLIPWRAP, ID_MM_LC_INVERSE_BUTTON, ID_MM_LC_PSEUDOCOLOR})
    EXPECT_TRUE(enabled(bar.get(), id)) << id;
  EXPECT_FALSE(enabled(bar.get(), ID_MM_LC_SPARE_1));
  view->contrastEnabled = FALSE;
  idle();
  EXPECT_EQ(bar->GetCorrection(), nullptr);
  EXPECT_FALSE(enabled(bar.get(), IDC_MM_LC_COEFF));
}

TEST_F(LutCorrectionBar, SlidersTellTheViewAtOnceOrWhenTheScrollEnds) {
  idle();
  const RECT r = rectOf(IDC_MM_LC_COEFF);
  const int arrow = GetSystemMetrics(SM_CXHSCROLL);
  const int x = r.right - arrow / 2, y = (r.top + r.bottom) / 2;
  // In real time the record comes with the step, and the end of the scroll adds no second one.
  // Otherwise the step stays silent and the end of the scroll sends the single record.
  struct Row {
    BOOL realTime;
    std::vector<std::string> afterPress, afterRelease;
  } rows[] = {
      {TRUE, {"info 3 0"}, {"info 3 0"}},
      {FALSE, {}, {"info 3 0"}},
  };
  // The scroll bar's own loop runs until the button comes up: its two
  // notifications are sent as it sends them.
  HWND coefficient = ::GetDlgItem(bar->m_hWnd, IDC_MM_LC_COEFF);
  auto scroll = [&](int code) {
    bar->SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(coefficient));
  };
  // The count runs on across the rows because the coefficient is not reset between them: 1 after
  // the first, 2 after the second, and 3 after the injected click below.
  int expected = 0;
  for (const Row &row : rows) {
    CMMlutCorrectionBar::SetRealTimeUpdate(row.realTime);
    view->received.clear();
    scroll(SB_LINERIGHT);
    ++expected;
    EXPECT_EQ(view->received, row.afterPress) << row.realTime;
    // The correction changes at once in both modes; it is the message to the view that waits.
    EXPECT_EQ(view->correction->GetCoefficient(), expected);
    scroll(SB_ENDSCROLL);
    EXPECT_EQ(view->received, row.afterRelease) << row.realTime;
    EXPECT_EQ(itemText(bar.get(), IDC_MM_LC_COEFF_VALUE), std::to_string(expected));
  }
  // By injected input: the right arrow clicked once more.
  view->received.clear();
  click(x, y);
  pump();
  EXPECT_EQ(view->correction->GetCoefficient(), 3);
  EXPECT_EQ(view->received, std::vector<std::string>{"info 3 0"});
  // The centre slider pages by 10 and stops at 0.
  const RECT c = rectOf(IDC_MM_LC_CENTER);
  // The left arrow at 0 has nowhere to go. The next click hits the track just inside the right
  // arrow, which pages instead of stepping by one.
  click(c.left + arrow / 2, (c.top + c.bottom) / 2);
  pump();
  EXPECT_EQ(bar->GetCenter(), 0);
  click(c.right - arrow - 3, (c.top + c.bottom) / 2);
  pump();
  EXPECT_EQ(bar->GetCenter(), 10);
  // Moving the centre off 0 also switches the centre on in the correction.
  EXPECT_TRUE(view->correction->IsCenterOn());
}

TEST_F(LutCorrectionBar, TheEndMarkerStopsOnePixelRightOfTheStart) {
  // Without real-time updates the drag must stay silent until the button is released, which the
  // empty log checked before up() relies on.
  CMMlutCorrectionBar::SetRealTimeUpdate(FALSE);
  idle();
  HWND curve = ::GetDlgItem(bar->m_hWnd, IDC_MM_LC_CURVE);
  POINT origin{0, 0};
  ::ClientToScreen(curve, &origin);
  const int start = bar->GetCurve().m_start, end = bar->GetCurve().m_end;
  const int y = origin.y + curveSize().cy / 2;
  // The press is one pixel beside the marker and still grabs it, so the marker has some tolerance.
  down(origin.x + end + 1, y);
  move(origin.x + start + 10, y);
  move(origin.x + start - 20, y);
  pump();
  EXPECT_TRUE(view->received.empty());
  EXPECT_EQ(bar->GetCurve().m_end, start + 1);
  up(origin.x + start - 20, y);
  pump();
  EXPECT_EQ(view->received, std::vector<std::string>{"info 1 0"});
  // One column stands for this many data units. On a curve 200 wide it is 20.475, so a start at
  // column 50 means a minimum of about 1023.75, and an end at 51 a maximum of about 1044.2.
  const double step = 4095.0 / curveSize().cx;
  EXPECT_NEAR(view->wl->GetWindowMax(), step * (start + 1), 1.0);
  EXPECT_NEAR(view->wl->GetWindowMin(), step * start, 1.0);
  // A press away from both markers grabs nothing.
  view->received.clear();
  click(origin.x + curveSize().cx - 1, y);
  pump();
  EXPECT_TRUE(view->received.empty());
}

TEST_F(LutCorrectionBar, ACustomLutGreysTheCurveControlsAndShowsItsName) {
  const uint16_t ramp[] = {0, 100, 200, 300};
  // The table is set before the first idle pass, so the bar meets it while attaching.
  ASSERT_TRUE(view->correction->SetCustomLut(4, ramp));
  view->correction->SetName("Thermal");
  idle();
  for (int id : {IDC_MM_LC_CONFIGS, IDC_MM_LC_COEFF, IDC_MM_LC_CENTER, IDC_MM_LC_STEPS,
                 IDC_MM_LC_CLIPWRAP, ID_MM_LC_INVERSE_BUTTON})
    EXPECT_FALSE(enabled(bar.get(), id)) << id;
  EXPECT_TRUE(enabled(bar.get(), ID_MM_LC_PSEUDOCOLOR));
  auto *combo =
      static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(bar->m_hWnd, IDC_MM_LC_CONFIGS)));
  CString t;
  // The combo box is disabled but still selects an entry, which here carries the name of the
  // custom table.
  combo->GetLBText(combo->GetCurSel(), t);
  EXPECT_STREQ(static_cast<const char *>(t), "Thermal");
}

TEST_F(LutCorrectionBar, HistogramShownScaledAndDrawn) {
  // A ramp of counts over the data range.
  for (int i = 0; i < 1024; ++i) view->histogram.push_back(float(i));
  idle();
  EXPECT_FALSE(bar->IsHistogramShown());
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_MM_LC_MENU));
  bar->PrepareMenu(menu.GetSubMenu(0));
  // Scaling means nothing without a histogram on show, so its menu item is grey until then.
  EXPECT_EQ(menu.GetSubMenu(0)->GetMenuState(ID_MM_LC_SCALE_HISTOGRAM, MF_BYCOMMAND) & MF_GRAYED,
            UINT(MF_GRAYED));
  bar->SendMessage(WM_COMMAND, ID_MM_LC_SHOW_HISTOGRAM, 0);
  EXPECT_EQ(view->received, std::vector<std::string>{"info 4 0"});
  // The command only asks for the histogram; the counts reach the bar during this idle pass.
  idle();
  const SIZE s = curveSize();
  ASSERT_EQ(bar->GetHistogram().size(), 1024u);
  ASSERT_EQ(int(bar->GetResampled().size()), s.cx + 2);
  // Column heights are measured against the smaller side of the curve window, so a full column has
  // height m.
  const int m = std::min(s.cx, s.cy);
  const std::vector<uint8_t> &heights = bar->GetCurve().m_heights;
  ASSERT_GE(int(heights.size()), s.cx);
  // Unscaled, the highest column (the last) reaches m; the first is empty.
  EXPECT_EQ(heights[size_t(s.cx - 1)], m);
  EXPECT_EQ(heights[0], 0);
  // Kept to compare with the scaled height. The counts rise evenly and the window ends at 3072 of
  // 4095, so scaling to the peak there lifts the middle from about one half of m to about two
  // thirds.
  const int middle = heights[size_t(s.cx / 2)];
  bar->PrepareMenu(menu.GetSubMenu(0));
  EXPECT_EQ(menu.GetSubMenu(0)->GetMenuState(ID_MM_LC_SHOW_HISTOGRAM, MF_BYCOMMAND) & MF_CHECKED,
            UINT(MF_CHECKED));
  // Scaled to the window: the peak inside the window is the end marker's column.
  bar->SendMessage(WM_COMMAND, ID_MM_LC_SCALE_HISTOGRAM, 0);
  EXPECT_TRUE(bar->IsHistogramScaled());
  EXPECT_EQ(bar->GetCurve().m_heights[size_t(bar->GetCurve().m_end)], m);
  EXPECT_GT(bar->GetCurve().m_heights[size_t(s.cx / 2)], middle);

  // The curve window's pixels: grey columns from the bottom, black above,
  // the white curve and the two red markers.
  HWND curve = ::GetDlgItem(bar->m_hWnd, IDC_MM_LC_CURVE);
  ::InvalidateRect(curve, nullptr, TRUE);
  ::UpdateWindow(curve);
  const std::vector<uint32_t> px = mosaictest::capture(curve, s.cx, s.cy);
  auto at = [&](int x, int y) { return px[size_t(y) * s.cx + x]; };
  const int start = bar->GetCurve().m_start, end = bar->GetCurve().m_end;
  EXPECT_EQ(at(start, s.cy / 2), 0xFF0000u);
  EXPECT_EQ(at(end, 1), 0xFF0000u);
  // Left of the window the histogram is low and the curve at the bottom.
  EXPECT_EQ(at(2, 0), 0x000000u);
  // A column of the window's middle: grey at the bottom, black at the top.
  const int x = (start + end) / 2;
  const int h = bar->GetCurve().m_heights[size_t(x)];
  ASSERT_GT(h, 2);
  const POINT curvePoint = bar->GetCurve().m_points[size_t(x)];
  // The loop goes up from the bottom row and stops short of the column's top pixel. The curve's
  // own row is left out because the white curve is painted over the grey.
  for (int y = s.cy - 1; y > s.cy - h; --y)
    if (y != curvePoint.y) {
      EXPECT_EQ(at(x, y), 0x808080u) << x << "," << y;
    }
  if (s.cy - h - 2 > 0 && curvePoint.y != 0) {
    EXPECT_EQ(at(x, 0), 0x000000u);
  }
  EXPECT_EQ(at(x, curvePoint.y), 0xFFFFFFu);

  // Hidden: the buffers go and the columns with them.
  bar->SendMessage(WM_COMMAND, ID_MM_LC_SHOW_HISTOGRAM, 0);
  // No idle pass is needed here: hiding drops the counts and the heights while the command is
  // handled.
  EXPECT_TRUE(bar->GetHistogram().empty());
  EXPECT_TRUE(bar->GetCurve().m_heights.empty());
}

TEST_F(LutCorrectionBar, CountsThatAreNoCountsDrawNoColumn) {
  const float inf = std::numeric_limits<float>::infinity();
  // Converting a NaN or an infinity to the byte that holds a height is undefined in C++, so such
  // counts have to be sorted out before the heights are computed, in the unscaled and the scaled
  // drawing alike.
  view->histogram = {std::nanf(""), -5, inf, 3, 0, -inf, 1};
  idle();
  bar->SendMessage(WM_COMMAND, ID_MM_LC_SHOW_HISTOGRAM, 0);
  idle();
  // The counts are kept as received, odd ones included, so the length still matches what the view
  // supplied.
  ASSERT_EQ(bar->GetHistogram().size(), 7u);
  const int m = std::min(curveSize().cx, curveSize().cy);
  for (uint8_t h : bar->GetCurve().m_heights) EXPECT_LE(int(h), m);
  bar->SendMessage(WM_COMMAND, ID_MM_LC_SCALE_HISTOGRAM, 0);
  for (uint8_t h : bar->GetCurve().m_heights) EXPECT_LE(int(h), m);
}

TEST_F(LutCorrectionBar, ThePreviewStripHoldsTheCorrectedRamp) {
  view->paletteForBars = &palette;
  idle();
  const CMMlutPreviewWnd::Dib &dib = bar->GetPreview().m_dib;
  ASSERT_EQ(dib.GetBitsPerPixel(), 8);
  RECT c;
  ::GetClientRect(::GetDlgItem(bar->m_hWnd, IDC_MM_LC_PREVIEW), &c);
  // Rows of a bitmap are padded to four bytes, and the width is rounded up to match: a client
  // width of 157 gives 160.
  EXPECT_EQ(dib.GetSize().cx, (c.right + 3) & ~3);
  // The window covers the middle half: black on the left quarter, white on the right.
  const BYTE *bits = dib.Bits();
  const int w = dib.GetSize().cx;
  EXPECT_EQ(bits[0], 0);
  EXPECT_EQ(bits[w - 1], 255);
  // The limits are wide on purpose. A straight ramp would be near 128 in the middle, and the check
  // is that the strip is neither black nor white there.
  EXPECT_GT(bits[w / 2], 60);
  EXPECT_LT(bits[w / 2], 200);
  // Every row alike.
  EXPECT_EQ(bits[size_t(dib.Stride()) * (dib.GetSize().cy - 1) + w / 2], bits[w / 2]);
}

TEST_F(LutCorrectionBar, StepsClipWrapAndInverseGoToTheView) {
  idle();
  auto *steps =
      static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(bar->m_hWnd, IDC_MM_LC_STEPS)));
  ASSERT_EQ(steps->GetCount(), 4);
  steps->SetCurSel(2);
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MM_LC_STEPS, CBN_SELENDOK), LPARAM(steps->m_hWnd));
  // The entry's index is not the step count: index 2 stands for 10 steps. For clip and wrap below,
  // the index is the value itself.
  EXPECT_EQ(view->correction->GetSteps(), 10);
  auto *clip =
      static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(bar->m_hWnd, IDC_MM_LC_CLIPWRAP)));
  clip->SetCurSel(2);
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MM_LC_CLIPWRAP, CBN_SELENDOK), LPARAM(clip->m_hWnd));
  EXPECT_EQ(view->correction->GetClipWrap(), 2);
  const RECT r = rectOf(ID_MM_LC_INVERSE_BUTTON);
  click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  pump();
  // Steps and clip or wrap change the correction and report it, while inverse is passed to the
  // view as a command for the view to carry out.
  EXPECT_EQ(view->received, (std::vector<std::string>{"info 3 0", "info 3 0", "cmd 38050"}));
}

}  // namespace

namespace {

// Both bars over a plain mosaic view showing a series.
class ContrastBarsOnAView : public barstest::BarsTest {
 protected:
  void SetUp() override {
    BarsTest::SetUp();
    ASSERT_TRUE(wlBar.Create(main, IDD_MM_WINDOW_LEVEL_BAR, WS_VISIBLE | CBRS_TOP, 0xE811));
    lutBar.reset(new CMMlutCorrectionBar);
    ASSERT_TRUE(lutBar->Create(main, IDD_MM_LUT_CORRECTION_BAR, WS_VISIBLE | CBRS_TOP, 0xE812));
    main->RecalcLayout();
    pump();
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CMMviewMosaic);
    auto *child = new CMDIChildWnd;
    child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                  CRect(0, 0, 400, 300), main, &context);
    // The frame creates the view from the context's runtime class. FromHandlePermanent and the
    // cast give null when that failed, and the ASSERT catches it before the pointer is used.
    view = dynamic_cast<CMMviewMosaic *>(
        CWnd::FromHandlePermanent(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST)));
    ASSERT_NE(view, nullptr);
    child->InitialUpdateFrame(nullptr, TRUE);
    main->MDIActivate(child);
    series = new mosaictest::SeriesImage;
    for (int32_t k = 0; k < 3; ++k) series->AddFrame(8, 8, mosaictest::frameValue(k));
    CIrc *templ = irctest::tileOn(static_cast<CMMframe *>(series->GetHead()), 32, 32);
    irctest::setWindow(templ, mosaictest::kStoredMax / 2.0f, float(mosaictest::kStoredMax));
    view->AttachSeries(templ, series, 0, nullptr);
    // The template tile's own reference is dropped once the series is attached; from here on the
    // test reaches tiles through the view.
    templ->Release();
    view->SetLayout(1, 1);
    view->UpdateDisplay(0);
  }
  // The bars go first, while the view and its tiles still exist, then the grid, then the series
  // whose frames the tiles show. The null checks cover a SetUp that stopped at an ASSERT before
  // setting these pointers.
  void TearDown() override {
    wlBar.DestroyWindow();
    lutBar->DestroyWindow();
    lutBar.reset();
    if (view) view->ReleaseGrid();
    if (series) series->Release();
    BarsTest::TearDown();
  }
  CMMwindowLevelBar wlBar;
  std::unique_ptr<CMMlutCorrectionBar> lutBar;
  CMMviewMosaic *view = nullptr;
  mosaictest::SeriesImage *series = nullptr;
};

TEST_F(ContrastBarsOnAView, EditTheTilesStateAndReceiveItsHistogram) {
  idle();
  CIrc *tile = view->GetCurrentTile();
  ASSERT_NE(tile, nullptr);
  // Equal pointers mean the bars work on the tile's own objects, so the centre applied below can
  // be read straight from the tile.
  ASSERT_EQ(wlBar.GetState(), tile->GetWindowLevel());
  ASSERT_EQ(lutBar->GetCorrection(), tile->GetLutCorrection());
  HWND edit = ::GetDlgItem(wlBar.m_hWnd, IDC_MM_WL_CENTER);
  ::SetFocus(edit);
  ::SendMessageA(edit, EM_SETSEL, 0, -1);
  text("300");
  key(VK_RETURN);
  pumpTranslated();
  EXPECT_FLOAT_EQ(tile->GetWindowLevel()->GetCenter(), 300);

  // The histogram asked for comes at the next idle pass: every pixel of
  // the frame counted once.
  lutBar->SendMessage(WM_COMMAND, ID_MM_LC_SHOW_HISTOGRAM, 0);
  idle();
  const std::vector<float> &h = lutBar->GetHistogram();
  ASSERT_FALSE(h.empty());
  EXPECT_LE(h.size(), 1024u);
  double total = 0;
  for (float c : h) total += c;
  // One frame of 8 by 8 pixels gives 64. A histogram over the whole series of three frames would
  // give 192.
  EXPECT_EQ(total, 64);
  EXPECT_FALSE(lutBar->GetResampled().empty());
}

}  // namespace
