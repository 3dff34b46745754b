// The page set-up dialog by injected clicks: defaults, the zoom spin and
// text keeping each other, margins packed in 16 bits each, OK alone writes.
#include <gtest/gtest.h>

#include <string>

#include "dialog_fixture.h"
#include "support/modal_script.h"
#include "viewer/interact/MMprinterConfigDlg.h"
#include "viewer/textinfo/MMtextInfoPairs.h"

namespace {

// Runs the modal page set-up dialog with synthetic clicks and typed text, then compares the values
// it stored with hand-packed ones. The helpers act on the dialog's HWND, and those that change
// something pump messages afterwards, so the dialog has reacted before the next check reads it.
// The single test opens the dialog twice over the same settings: the first run ends with OK, and
// the second starts from what the first stored, so the two runs can't be swapped.
class PrinterConfig : public viewertest::SettingsDialogTest {
 protected:
  DWORD stored(const char *name) { return SettingsDialogTest::stored(kMMprinterConfigPath, name); }
  static std::string text(HWND d, int id) {
    char buf[64] = "";
    GetDlgItemTextA(d, id, buf, sizeof buf);
    return buf;
  }
  // A click on the upper (up) or lower half of a control.
  static void clickHalf(HWND d, int id, bool up) {
    RECT r;
    GetWindowRect(GetDlgItem(d, id), &r);
    // Screen coordinates, as GetWindowRect returns them. Two pixels inside the edge keeps the
    // point clear of the border and well within its half of the spin.
    harness::click((r.left + r.right) / 2, up ? r.top + 2 : r.bottom - 2);
    harness::pump();
  }
  static void type(HWND d, int id, const char *t) {
    // Replaces the whole text in one step, so the dialog sees "250abc" at once and not "2", then
    // "25", as real keystrokes would give.
    SetDlgItemTextA(d, id, t);
    harness::pump();
  }
};

}  // namespace

TEST_F(PrinterConfig, DefaultsSpinsAndWhatOkWrites) {
  CMMprinterConfigDlg dlg(CWnd::FromHandle(owner));
  const INT_PTR result = testsupport::runModal(
      owner, dlg, {[](HWND d) {
        EXPECT_EQ(text(d, IDC_MM_PC_LEFT), "20");
        EXPECT_EQ(text(d, IDC_MM_PC_BOTTOM), "20");
        EXPECT_TRUE(checked(d, IDC_MM_PC_FIT));
        EXPECT_TRUE(checked(d, IDC_MM_PC_CENTER_FIRST));
        EXPECT_FALSE(checked(d, IDC_MM_PC_CENTER_SECOND));
        EXPECT_FALSE(checked(d, IDC_MM_PC_COMMENT_ON));
        EXPECT_EQ(text(d, IDC_MM_PC_ZOOM), "100%");
        for (int id : {IDC_MM_PC_ZOOM, IDC_MM_PC_ZOOM_LABEL, IDC_MM_PC_ZOOM_SPIN})
          EXPECT_FALSE(enabled(d, id)) << id;
        EXPECT_FALSE(enabled(d, IDC_MM_PC_COMMENT));
        EXPECT_FALSE(enabled(d, IDC_MM_PC_COMMENT_LABEL));

        // Fit is on by default and holds the zoom controls disabled; clearing it is what makes the
        // spin clickable below.
        clickItem(d, IDC_MM_PC_FIT);
        EXPECT_TRUE(enabled(d, IDC_MM_PC_ZOOM_SPIN));
        clickHalf(d, IDC_MM_PC_ZOOM_SPIN, true);
        EXPECT_EQ(text(d, IDC_MM_PC_ZOOM), "101%");
        clickHalf(d, IDC_MM_PC_ZOOM_SPIN, true);
        // One step up and one down cancel out: 101 to 102 and back to 101.
        clickHalf(d, IDC_MM_PC_ZOOM_SPIN, false);
        EXPECT_EQ(text(d, IDC_MM_PC_ZOOM), "101%");
        // Typed text moves the spin by its leading digits.
        type(d, IDC_MM_PC_ZOOM, "250abc");
        EXPECT_EQ(SendDlgItemMessageA(d, IDC_MM_PC_ZOOM_SPIN, UDM_GETPOS32, 0, 0), 250);
        type(d, IDC_MM_PC_ZOOM, "abc");
        type(d, IDC_MM_PC_ZOOM, "5%");
        // Neither text moves the spin: "abc" has no leading digits, and 5 is a number that leaves
        // the position at 250.
        EXPECT_EQ(SendDlgItemMessageA(d, IDC_MM_PC_ZOOM_SPIN, UDM_GETPOS32, 0, 0), 250);
        type(d, IDC_MM_PC_ZOOM, "250abc");

        // Margins: 15 typed, 25 reached by the spin from 24.
        type(d, IDC_MM_PC_LEFT, "15");
        type(d, IDC_MM_PC_RIGHT, "24");
        // Stepping to 25 also shows that the typed 24 reached the spin; from the default 20 it
        // would have gone to 21.
        clickHalf(d, IDC_MM_PC_RIGHT_SPIN, true);
        EXPECT_EQ(text(d, IDC_MM_PC_RIGHT), "25");
        clickItem(d, IDC_MM_PC_COMMENT_ON);
        EXPECT_TRUE(enabled(d, IDC_MM_PC_COMMENT));
        type(d, IDC_MM_PC_COMMENT, "Left lung");
        clickItem(d, IDC_MM_PC_CENTER_SECOND);
        clickItem(d, IDOK);
      }});
  EXPECT_EQ(result, IDOK);
  // Left sits in the high word and right in the low one: 15 * 65536 + 25 = 983065.
  EXPECT_EQ(stored(kMMprinterHorizontalMargins), (15u << 16) | 25u);
  EXPECT_EQ(stored(kMMprinterVerticalMargins), (20u << 16) | 20u);
  EXPECT_EQ(stored(kMMprinterZoom), 250u);
  // Compares the whole word, so a stray extra bit fails too. The first centring bit comes from the
  // default, the other two from the clicks.
  EXPECT_EQ(stored(kMMprinterCenteringAndZoom),
            kMMprintCenterSecond | kMMprintCenterFirst | kMMprintComment);
  CString comment;
  ASSERT_TRUE(user->GetString(kMMprinterConfigPath, kMMprinterComment, comment));
  EXPECT_STREQ(comment, "Left lung");

  // Shown again as stored; Cancel writes nothing.
  CMMprinterConfigDlg again(CWnd::FromHandle(owner));
  EXPECT_EQ(testsupport::runModal(owner, again, {[](HWND d) {
                                    EXPECT_EQ(text(d, IDC_MM_PC_ZOOM), "250%");
                                    EXPECT_TRUE(enabled(d, IDC_MM_PC_ZOOM));
                                    EXPECT_TRUE(enabled(d, IDC_MM_PC_COMMENT));
                                    type(d, IDC_MM_PC_LEFT, "40");
                                    clickItem(d, IDCANCEL);
                                  }}),
            IDCANCEL);
  // Had Cancel written, the high word would now hold the 40 typed above.
  EXPECT_EQ(stored(kMMprinterHorizontalMargins), (15u << 16) | 25u);
}
