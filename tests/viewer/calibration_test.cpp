// Calibration by a known length: the length text as typed (digits and
// points only, capped), the sizes a length gives a line, and the whole road
// through the floating dialog by injected keys and clicks to the image's and
// the series' records and every measurement of the series in every view.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <limits>
#include <string>

#include "measure_fixture.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/display/display.h"
#include "support/golden.h"
#include "platform/win/user/msgbox.h"
#include "viewer/interact/MMcalibration.h"
#include "viewer/interact/MMmeasureIds.h"
#include "support/window_centre.h"

using namespace measuretest;

namespace {

TEST(CalibrationText, DigitsAndPointsOnly) {
  struct Case {
    const char *typed, *kept;
    bool changed;
    double value;
  } cases[] = {
      {"50", "50", false, 50},
      {"12.5.3", "12.5.3", false, 12.5},  // read up to the second point
      {"12..5", "12..5", false, 12},
      {"1a2b3", "123", true, 123},
      {"-5", "5", true, 5},
      {"1,5", "15", true, 15},
      {"1e9", "19", true, 19},
      {" 7 ", "7", true, 7},
      {"abc", "", true, 0},
      {"", "", false, 0},
      {".", ".", false, 0},
      {".5", ".5", false, 0.5},
      {"12.", "12.", false, 12},
      {"0", "0", false, 0},
      {"0.000", "0.000", false, 0},
      {"\xc2\xb0"
       "3",
       "3", true, 3},  // a UTF-8 character goes whole
  };
  for (const Case &c : cases) {
    std::string text = c.typed;
    EXPECT_EQ(MMfilterLengthText(text), c.changed) << c.typed;
    EXPECT_EQ(text, c.kept) << c.typed;
    EXPECT_DOUBLE_EQ(MMreadLengthText(text), c.value) << c.typed;
  }
  // Beyond the doubles: infinitely long, so capped; below them: 0.
  EXPECT_EQ(MMreadLengthText("1" + std::string(400, '0')), std::numeric_limits<double>::infinity());
  EXPECT_EQ(MMreadLengthText("0." + std::string(400, '0') + "1"), 0);
  EXPECT_GT(MMreadLengthText("9999999999"), kMMmaxCalibrationLength);
  EXPECT_EQ(MMreadLengthText(kMMcappedLengthText), kMMmaxCalibrationLength);
}

class Calibration : public MeasureTest {
 protected:
  void TearDown() override {
    MeasureTest::TearDown();
    // The last calibration took its dialog.
    EXPECT_EQ(CMMmeasureCalibration::GetDialog(), nullptr);
    EXPECT_EQ(CMMmeasureCalibration::GetAttachedCount(), 0);
  }
  static CMMcalibrationDlg *dialog() { return CMMmeasureCalibration::GetDialog(); }
  static HWND control(int id) { return dialog() ? ::GetDlgItem(dialog()->m_hWnd, id) : nullptr; }
  static std::string controlText(int id) {
    char text[128] = {};
    ::GetWindowTextA(control(id), text, sizeof text);
    return text;
  }
  static bool enabled(int id) { return ::IsWindowEnabled(control(id)) != FALSE; }
  // Types into the length box: each character with an expected beep when
  // `beeps` says so.
  void type(const char *text, int beeps = 0) {
    for (int i = 0; i < beeps; ++i) UserScriptBeep();
    HWND edit = control(IDC_MM_CAL_LENGTH);
    ::SetFocus(edit);
    // The caret after what is there, as a click behind the text puts it.
    const int end = ::GetWindowTextLengthA(edit);
    ::SendMessageA(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
    harness::text(text);
    harness::pump();
    int heard = 0;
    for (const USER_PROMPT &p : UserTakePrompts())
      if (p.kind == USER_PROMPT::Kind::Beep) {
        EXPECT_EQ(p.type, 0xFFFFFFFFu);
        ++heard;
      }
    EXPECT_EQ(heard, beeps) << text;
  }
  void clearLength() {
    ::SetWindowTextA(control(IDC_MM_CAL_LENGTH), "");
    harness::pump();
  }
  void clickApply() {
    const POINT c = support::centreOf(control(IDC_MM_CAL_APPLY));
    harness::click(c.x, c.y);
    harness::pump();
  }
  // The line's length in its own sizes.
  static std::string calibrationLabel(double length) {
    return "Cal. " + MMformatFixed(length, 1) + " mm";
  }
};

TEST_F(Calibration, SizesFromTheTypedLength) {
  View &v = newView();
  Series series(2);
  series.setSpacing(1, 0.25f, 0.5f);  // x twice y
  struct Case {
    int image;
    GRpoint a, b;
    double length, x, y;
  } cases[] = {
      {0, {50, 100}, {250, 100}, 50, 0.25, 0.25},  // 200 pixels at aspect 1
      {1, {100, 50}, {100, 150}, 10, 0.2, 0.1},    // vertical, aspect 2
      {1, {100, 50}, {150, 50}, 10, 0.2, 0.1},     // horizontal, aspect 2
      {0, {10, 10}, {13, 14}, 1, 0.2, 0.2},
  };
  for (const Case &c : cases) {
    CIrc *tile = show(v, series.frame(c.image));
    auto *cal = new CMMmeasureCalibration(tile, nullptr);
    makeMeasured(v, tile, GRshapeLine, {c.a, c.b}, cal);
    double x = -1, y = -1;
    cal->ComputeCalibration(c.length, x, y, TRUE);
    EXPECT_NEAR(x, c.x, 1e-12) << c.b.x;
    EXPECT_NEAR(y, c.y, 1e-12) << c.b.x;
    EXPECT_NEAR(cal->GetLength(), c.length, 1e-5);
    EXPECT_EQ(textOf(cal->GetLabel()), calibrationLabel(c.length));
    EXPECT_EQ(cal->GetRecord(), series.records[size_t(c.image)]);
    v.mgr->RemoveAllShapes(nullptr);
  }
  // A line of no extent gives sizes 0 and keeps the object's.
  CIrc *tile = show(v, series.frame(1));
  auto *cal = new CMMmeasureCalibration(tile, nullptr);
  makeMeasured(v, tile, GRshapeLine, {{40, 40}, {40, 40}}, cal);
  double x = -1, y = -1;
  cal->ComputeCalibration(50, x, y, TRUE);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_FLOAT_EQ(cal->GetPixelSize().x, 0.5f);
  EXPECT_FLOAT_EQ(cal->GetPixelSize().y, 0.25f);
}

// Draw, type, apply: the records and every distance of the series.
TEST_F(Calibration, EndToEndThroughTheDialog) {
  Series series(3);
  View &v1 = newView();
  View &v2 = newView();
  CIrc *a = show(v1, series.frame(0), {0, 0, kImageWidth, kImageHeight});
  CIrc *b = show(v1, series.frame(1), {0, 0, kImageWidth, kImageHeight});
  CIrc *a2 = show(v2, series.frame(0));
  auto *onA = new CMMmeasureLine(a);
  makeMeasured(v1, a, GRshapeLine, {{20, 20}, {120, 20}}, onA);
  auto *onB = new CMMmeasureLine(b);
  makeMeasured(v1, b, GRshapeLine, {{20, 20}, {120, 20}}, onB);
  auto *inSecondView = new CMMmeasureLine(a2);
  makeMeasured(v2, a2, GRshapeLine, {{20, 20}, {20, 120}}, inSecondView);
  for (CMMmeasureLine *m : {onA, onB, inSecondView}) EXPECT_EQ(textOf(m->GetLabel()), "100 px");

  // The command ran on image 2; the line is drawn on image 0.
  auto *cal = new CMMmeasureCalibration(a, series.records[2]);
  EXPECT_EQ(MMcountCalibrations(v1.mgr), 0);
  CGRcore *line = draw(v1, GRshapeLine, cal, {50, 200}, {250, 200});
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(pointOf(line, 1).x - pointOf(line, 0).x, 200);
  EXPECT_EQ(pointOf(line, 1).y, pointOf(line, 0).y);
  EXPECT_EQ(cal->GetRecord(), series.records[0]);
  EXPECT_EQ(MMcountCalibrations(v1.mgr), 1);
  EXPECT_EQ(v1.mgr->CountShapesWithMeasureKind(MM_MEASURE_CALIBRATION), 2);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(::IsWindowVisible(dialog()->m_pFrame->m_hWnd));
  char caption[64] = {};
  ::GetWindowTextA(dialog()->m_pFrame->m_hWnd, caption, sizeof caption);
  EXPECT_STREQ(caption, "Calibration");
  // At the top-left corner of the main window's client area.
  POINT origin{0, 0};
  ::ClientToScreen(shell.main, &origin);
  RECT placed{};
  ::GetWindowRect(dialog()->m_pFrame->m_hWnd, &placed);
  EXPECT_EQ(placed.left, origin.x);
  EXPECT_EQ(placed.top, origin.y);
  EXPECT_NE(::GetActiveWindow(), dialog()->m_pFrame->m_hWnd);  // shown without activation
  EXPECT_EQ(dialog()->GetBound(), cal);
  EXPECT_TRUE(enabled(IDC_MM_CAL_LENGTH));
  EXPECT_FALSE(enabled(IDC_MM_CAL_APPLY));  // no length yet

  // A letter goes with a beep; the typing goes on after it.
  type("5x0", 1);
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), "50");
  EXPECT_EQ(controlText(IDC_MM_CAL_SIZE_X), "0.25");
  EXPECT_EQ(controlText(IDC_MM_CAL_SIZE_Y), "0.25");
  EXPECT_EQ(textOf(cal->GetLabel()), "Cal. 50.0 mm");
  EXPECT_TRUE(enabled(IDC_MM_CAL_APPLY));
  // Nothing reaches the records before apply.
  float row = -1, column = -1, sx = -1, sy = -1;
  series.spacing(0, row, column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(textOf(onA->GetLabel()), "100 px");

  clickApply();
  series.spacing(0, row, column);
  series.seriesSize(sx, sy);
  EXPECT_FLOAT_EQ(column, 0.25f);
  EXPECT_FLOAT_EQ(row, 0.25f);
  EXPECT_FLOAT_EQ(sx, 0.25f);
  EXPECT_FLOAT_EQ(sy, 0.25f);
  series.spacing(2, row, column);
  EXPECT_EQ(row, 0);  // the command's image is not the line's
  // The same image, another image of the series without spacing of its
  // own, and a second view of the series.
  for (CMMmeasureLine *m : {onA, onB, inSecondView}) EXPECT_EQ(textOf(m->GetLabel()), "25.0 mm");
  auto *later = new CMMmeasureLine(a);
  draw(v1, GRshapeLine, later, {20, 250}, {120, 250});
  EXPECT_EQ(textOf(later->GetLabel()), "25.0 mm");

  // Moving the line keeps the typed length and recomputes the sizes.
  const GRpoint end = pointOf(line, 1);
  // Selected by a click on its middle, then dragged by its end.
  down(v1, int(end.x) - 100, int(end.y));
  up(v1, int(end.x) - 100, int(end.y));
  down(v1, int(end.x), int(end.y));
  move(v1, int(end.x) - 50, int(end.y));
  move(v1, int(end.x) - 100, int(end.y));
  up(v1, int(end.x) - 100, int(end.y));
  ASSERT_EQ(pointOf(line, 1).x - pointOf(line, 0).x, 100);
  EXPECT_EQ(textOf(cal->GetLabel()), "Cal. 50.0 mm");
  EXPECT_EQ(controlText(IDC_MM_CAL_SIZE_X), "0.5");
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), "50");
  EXPECT_EQ(textOf(onA->GetLabel()), "25.0 mm");  // until applied
  clickApply();
  EXPECT_EQ(textOf(onA->GetLabel()), "50.0 mm");
  EXPECT_EQ(textOf(inSecondView->GetLabel()), "50.0 mm");
}

// Careless and hostile lengths: nothing invalid ever reaches a record.
TEST_F(Calibration, HostileLengthsApplyNothing) {
  Series series(1);
  View &v = newView();
  CIrc *tile = show(v, series.frame(0));
  auto *cal = new CMMmeasureCalibration(tile, nullptr);
  draw(v, GRshapeLine, cal, {100, 100}, {300, 100});
  ASSERT_NE(dialog(), nullptr);
  float row = -1, column = -1;
  auto unchanged = [&](const char *what) {
    clickApply();
    series.spacing(0, row, column);
    EXPECT_EQ(row, 0) << what;
    EXPECT_EQ(column, 0) << what;
  };
  // Empty.
  EXPECT_FALSE(enabled(IDC_MM_CAL_APPLY));
  dialog()->SendMessage(WM_COMMAND, IDC_MM_CAL_APPLY);
  unchanged("empty");
  // Zero.
  type("0");
  EXPECT_EQ(controlText(IDC_MM_CAL_SIZE_X), "0");
  EXPECT_FALSE(enabled(IDC_MM_CAL_APPLY));
  dialog()->SendMessage(WM_COMMAND, IDC_MM_CAL_APPLY);
  unchanged("zero");
  EXPECT_FALSE(cal->ApplyCalibration());
  // Letters only: all removed, each with a beep.
  clearLength();
  type("abc", 3);
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), "");
  unchanged("letters");
  // A negative number loses its sign.
  type("-4", 1);
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), "4");
  clearLength();
  // Several points: kept, read up to the second.
  type("12.5.3");
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), "12.5.3");
  EXPECT_EQ(controlText(IDC_MM_CAL_SIZE_X), "0.0625");
  clearLength();
  // A pasted text keeps its digits and points in their order, one beep.
  UserScriptBeep();
  ::SetWindowTextA(control(IDC_MM_CAL_LENGTH), "1a2.b5");
  harness::pump();
  EXPECT_EQ(UserTakePrompts().size(), 1u);
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), "12.5");
  clearLength();
  // Above 999999999: capped with a beep; 5e6 mm per pixel is no valid size.
  type("9999999999", 1);
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), kMMcappedLengthText);
  EXPECT_FALSE(enabled(IDC_MM_CAL_APPLY));
  unchanged("huge");
}

// Two calibrations in two views: closing the view of the bound one leaves
// the dialog unbound, not pointing at a dead object.
TEST_F(Calibration, ClosingTheBoundCalibrationsView) {
  Series series(2);
  View &v1 = newView();
  View &v2 = newView();
  CIrc *a = show(v1, series.frame(0));
  CIrc *b = show(v2, series.frame(1));
  auto *first = new CMMmeasureCalibration(a, nullptr);
  draw(v1, GRshapeLine, first, {10, 10}, {110, 10});
  CMMcalibrationDlg *dlg = dialog();
  ASSERT_NE(dlg, nullptr);
  auto *second = new CMMmeasureCalibration(b, nullptr);
  draw(v2, GRshapeLine, second, {10, 10}, {210, 10});
  EXPECT_EQ(dialog(), dlg);  // one dialog for all
  EXPECT_EQ(CMMmeasureCalibration::GetAttachedCount(), 2);
  EXPECT_EQ(dlg->GetBound(), second);
  type("20");
  EXPECT_EQ(textOf(second->GetLabel()), "Cal. 20.0 mm");

  // The view of the bound calibration closes.
  v2.mgr->RemoveAllShapes(nullptr);
  EXPECT_EQ(dialog(), dlg);
  EXPECT_EQ(dlg->GetBound(), nullptr);
  EXPECT_FALSE(enabled(IDC_MM_CAL_LENGTH));
  EXPECT_FALSE(enabled(IDC_MM_CAL_APPLY));
  dlg->SendMessage(WM_COMMAND, IDC_MM_CAL_APPLY);  // nothing to apply to
  dlg->Recompute(TRUE);
  // Touching the other line binds it again, with the typed length.
  first->GetShape()->Notify(GReventGeometry);
  EXPECT_EQ(dlg->GetBound(), first);
  EXPECT_TRUE(enabled(IDC_MM_CAL_LENGTH));
  EXPECT_EQ(textOf(first->GetLabel()), "Cal. 20.0 mm");

  // The dialog closed by its caption comes back when the line is selected.
  ::SendMessageA(dlg->m_pFrame->m_hWnd, WM_CLOSE, 0, 0);
  harness::pump();
  first->GetShape()->Notify(GReventDeselected);
  EXPECT_FALSE(::IsWindow(dialog()->GetSafeHwnd()));  // deselection shows nothing
  first->GetShape()->Notify(GReventSelected);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(::IsWindowVisible(dialog()->m_pFrame->m_hWnd));
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), "20");
  EXPECT_EQ(dialog()->GetBound(), first);
  EXPECT_TRUE(enabled(IDC_MM_CAL_LENGTH));
  // OK (as Return gives it) closes the dialog; reselecting brings it back.
  type("5");
  dialog()->SendMessage(WM_COMMAND, IDOK);
  harness::pump();
  EXPECT_FALSE(::IsWindow(dialog()->GetSafeHwnd()));
  EXPECT_EQ(textOf(first->GetLabel()), "Cal. 205.0 mm");
  first->GetShape()->Notify(GReventReselected);
  ASSERT_TRUE(::IsWindow(dialog()->GetSafeHwnd()));
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), "205");
  EXPECT_EQ(textOf(first->GetLabel()), "Cal. 205.0 mm");

  // The last one takes the dialog, which comes back where it stood.
  RECT before{};
  ::GetWindowRect(dialog()->m_pFrame->m_hWnd, &before);
  ::SetWindowPos(dialog()->m_pFrame->m_hWnd, nullptr, before.left + 40, before.top + 30, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  v1.mgr->RemoveAllShapes(nullptr);
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(CMMmeasureCalibration::GetAttachedCount(), 0);
  auto *third = new CMMmeasureCalibration(a, nullptr);
  draw(v1, GRshapeLine, third, {10, 10}, {110, 10});
  ASSERT_NE(dialog(), nullptr);
  RECT after{};
  ::GetWindowRect(dialog()->m_pFrame->m_hWnd, &after);
  EXPECT_EQ(after.left, before.left + 40);
  EXPECT_EQ(after.top, before.top + 30);
}

// The picture: a calibration line with its label, a distance in the new
// units beside it, and the dialog with the typed length and the sizes.
TEST_F(Calibration, PictureOfTheLabelsAndTheDialog) {
  DISPLAY_CONFIG saved{};
  DisplayGetConfig(&saved);
  DISPLAY_CONFIG c = saved;
  c.width = 480;
  c.height = 400;
  c.workArea = RECT{0, 0, 480, 400};
  ASSERT_TRUE(DisplayConfigure(&c));
  Series series(1);
  View &v = newView();
  CIrc *tile = show(v, series.frame(0));
  auto *cal = new CMMmeasureCalibration(tile, nullptr);
  draw(v, GRshapeLine, cal, {40, 60}, {240, 60});
  type("50");
  clickApply();
  auto *distance = new CMMmeasureLine(tile);
  draw(v, GRshapeLine, distance, {40, 100}, {140, 180});
  auto *angle = new CMMmeasureAngle(tile);
  makeMeasured(v, tile, GRshapeAngle, {{330, 110}, {290, 190}, {390, 190}}, angle);
  ::SetWindowPos(dialog()->m_pFrame->m_hWnd, nullptr, 180, 240, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND w : {shell.main, v.hwnd, dialog()->m_pFrame->m_hWnd})
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  harness::pump();
  auto screen = display::current().compose();
  testsupport::expectGolden(screen->pixels.data(), screen->width, screen->height,
                            std::string(QY_TEST_DATA) + "/viewer/calibration.png",
                            "calibration.png");
  EXPECT_EQ(textOf(distance->GetLabel()), "32.0 mm");
  DisplayConfigure(&saved);
}

// A decimal comma in LC_NUMERIC changes neither the reading nor the cap.
TEST_F(Calibration, DecimalCommaLocale) {
  const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
  const char *found = nullptr;
  for (const char *n : names)
    if (std::setlocale(LC_NUMERIC, n)) {
      found = n;
      break;
    }
  struct Restore {
    ~Restore() {
      std::setlocale(LC_NUMERIC, "C");
      unsetenv("LOCPATH");
    }
  } restore;
  // None installed: one made from the system's locale sources, when it has them.
  if (!found && std::filesystem::exists("/usr/share/i18n/locales/de_DE") &&
      std::filesystem::exists("/usr/bin/localedef")) {
    const std::string dir = viewerenv::newFolder("locales");
    const std::string made = "/usr/bin/localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8";
    if (std::system((made + " >/dev/null 2>&1").c_str()) == 0) {
      setenv("LOCPATH", dir.c_str(), 1);
      if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) found = "de_DE.UTF-8";
    }
  }
  if (!found) GTEST_SKIP() << "no decimal-comma locale";
  char comma[8];
  std::snprintf(comma, sizeof comma, "%.1f", 1.5);
  ASSERT_STREQ(comma, "1,5");
  EXPECT_DOUBLE_EQ(MMreadLengthText("12.5"), 12.5);
  Series series(1);
  View &v = newView();
  CIrc *tile = show(v, series.frame(0));
  auto *cal = new CMMmeasureCalibration(tile, nullptr);
  draw(v, GRshapeLine, cal, {100, 100}, {300, 100});
  type("12.5");
  EXPECT_NEAR(cal->GetPixelSize().x, 0.0625, 1e-9);
  clickApply();
  float row = -1, column = -1;
  series.spacing(0, row, column);
  EXPECT_FLOAT_EQ(column, 0.0625f);
  clearLength();
  type("9999999999", 1);
  EXPECT_EQ(controlText(IDC_MM_CAL_LENGTH), kMMcappedLengthText);
}

}  // namespace
