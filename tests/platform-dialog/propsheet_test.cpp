// Property sheets driven by injected input: pages made on first show, the
// order of kill-active and apply, a page refusing, Cancel, the tab strip.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/platform-dialog/dialog_ids.h"
#include "platform-user/harness.h"
#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxres.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/display/display.h"
#include "platform/win/display/metrics.h"

using namespace harness;

namespace {

// Drives a modal CPropertySheet from inside its own loop and checks which page hooks run, in what
// order, and what ends up in the page members. The overrides of Page append to this shared vector,
// so a test can compare a whole run with one expected list. The fixture's run passes each idle
// notice to the next scripted step, which injects input whose effect the following step sees. The
// vector outlives each fixture, so SetUp empties it.
std::vector<std::string> calls;

class Page : public CPropertyPage {
 public:
  Page(UINT id, int n) : CPropertyPage(id, 0, 48), n(n) {}
  // Labels the page in the call list and selects the field it exchanges, so it must match the
  // template: 1 with IDD_PAGE1, 2 with IDD_PAGE2.
  int n;
  CString name = "Ann";
  int count = 3;
  // Counts down by one with each refusal, so a value of 1 refuses the first apply and lets the
  // second through.
  int refuseApply = 0;  // applies to refuse

  void DoDataExchange(CDataExchange *pDX) override {
    if (n == 1)
      DDX_Text(pDX, IDC_NAME, name);
    else
      DDX_Text(pDX, IDC_COUNT, count);
  }
  BOOL OnSetActive() override {
    // Recorded before the base call, while OnKillActive records after it because the entry depends
    // on the base result.
    calls.push_back(std::to_string(n) + ":set");
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    // The base class runs the data exchange here, so text that does not convert shows its prompt
    // and makes this FALSE.
    BOOL ok = CPropertyPage::OnKillActive();
    calls.push_back(std::to_string(n) + (ok ? ":kill" : ":kill refused"));
    return ok;
  }
  BOOL OnApply() override {
    bool refuse = refuseApply > 0;
    if (refuse) --refuseApply;
    calls.push_back(std::to_string(n) + (refuse ? ":apply refused" : ":apply"));
    return refuse ? FALSE : CPropertyPage::OnApply();
  }
  void OnReset() override { calls.push_back(std::to_string(n) + ":reset"); }
};

class PropertySheetTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    InitCommonControls();
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    pump();
    calls.clear();
  }

  // Runs the sheet modally, one step for each WM_ENTERIDLE the owner gets. Only the last step may
  // close the sheet, or the count check at the end fails.
  INT_PTR run(CPropertySheet &sheet, std::vector<std::function<void(HWND)>> steps) {
    size_t next = 0;
    handle(owner, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM l, bool &handled) -> LRESULT {
      handled = true;
      if (next < steps.size())
        steps[next++](reinterpret_cast<HWND>(l));
      else
        sheet.PostMessage(WM_COMMAND, IDCANCEL);  // the script ran out
      return 0;
    });
    INT_PTR r = sheet.DoModal();
    // The handler holds references to next, steps and sheet, so it has to go before this function
    // returns.
    handle(owner, WM_ENTERIDLE, nullptr);
    EXPECT_EQ(next, steps.size());
    return r;
  }

  HWND owner = nullptr;
};

TEST_F(PropertySheetTest, OkAsksEveryMadePageToLeaveThenToApplyAndARefusalKeepsItOpen) {
  Page one(IDD_PAGE1, 1), two(IDD_PAGE2, 2);
  one.refuseApply = 1;
  CPropertySheet sheet("Sheet", CWnd::FromHandle(owner));
  // Leaves out the Apply button, so in this test applying happens only through OK.
  sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  UserScriptMessageBox(IDOK);  // the count's prompt
  INT_PTR r = run(sheet, {[&](HWND box) {
                            EXPECT_EQ(box, sheet.m_hWnd);
                            EXPECT_NE(one.m_hWnd, nullptr);
                            EXPECT_EQ(two.m_hWnd, nullptr);  // not shown yet
                            EXPECT_EQ(GetFocus(), one.GetDlgItem(IDC_NAME)->m_hWnd);
                            EXPECT_TRUE(IsWindowVisible(GetDlgItem(box, IDOK)));
                            EXPECT_FALSE(IsWindowVisible(GetDlgItem(box, IDHELP)));
                            text("Bob");
                          },
                          [&](HWND) {
                            // Leaving page one runs its exchange, which saves "Bob" long before
                            // the sheet is closed.
                            EXPECT_TRUE(sheet.SetActivePage(1));
                            EXPECT_FALSE(one.IsWindowVisible());
                            EXPECT_TRUE(two.IsWindowVisible());
                            EXPECT_EQ(GetFocus(), two.GetDlgItem(IDC_COUNT)->m_hWnd);
                            text("x");
                            // Return acts as OK: page one agrees to leave, then page two fails on
                            // "x", so no page is asked to apply.
                            key(VK_RETURN);
                          },
                          [&](HWND) {
                            EXPECT_EQ(sheet.GetActiveIndex(), 1);  // the refusing page
                            EXPECT_EQ(GetFocus(), two.GetDlgItem(IDC_COUNT)->m_hWnd);
                            text("5");
                            key(VK_RETURN);
                          },
                          [&](HWND) {
                            // Both pages agreed to leave this time, but page one refused to apply.
                            // The sheet went back to it, and page two's apply was not reached.
                            EXPECT_EQ(sheet.GetActiveIndex(), 0);  // its apply refused
                            EXPECT_TRUE(one.IsWindowVisible());
                            key(VK_RETURN);
                          }});
  EXPECT_EQ(r, IDOK);
  // OK asks all the made pages to leave before the first apply, and a refusal in either round ends
  // that attempt. The next OK starts again with the first page.
  EXPECT_EQ(calls, (std::vector<std::string>{"1:set", "1:kill", "2:set",  // page two shown
                                             "1:kill", "2:kill refused",  // a bad count
                                             "1:kill", "2:kill", "1:apply refused",
                                             "1:set",  // page one refuses
                                             "1:kill", "2:kill", "1:apply", "2:apply"}));  // closed
  EXPECT_STREQ(one.name, "Bob");
  EXPECT_EQ(two.count, 5);
  // The page objects outlive the sheet's run, but their windows do not.
  EXPECT_EQ(one.m_hWnd, nullptr);
  EXPECT_EQ(two.m_hWnd, nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(UserTakePrompts().size(), 1u);
}

TEST_F(PropertySheetTest, CancelResetsTheMadePagesAndAnswersTwo) {
  Page one(IDD_PAGE1, 1), two(IDD_PAGE2, 2);
  // The last argument is the index of the start page, so page two is shown first.
  CPropertySheet sheet("Sheet", CWnd::FromHandle(owner), 1);
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  INT_PTR r = run(sheet, {[&](HWND) {
                    EXPECT_EQ(one.m_hWnd, nullptr);  // the start page only
                    EXPECT_EQ(sheet.GetActivePage(), &two);
                    text("9");
                    key(VK_ESCAPE);
                  }});
  EXPECT_EQ(r, IDCANCEL);
  // Page one was never made, so it gets no reset. There is no kill entry either: Cancel skips the
  // exchange, and the typed "9" never reaches count.
  EXPECT_EQ(calls, (std::vector<std::string>{"2:set", "2:reset"}));
  EXPECT_EQ(two.count, 3);
  // A sheet whose page has no template does not run.
  Page missing(4242, 1);
  CPropertySheet bad("Bad", CWnd::FromHandle(owner));
  bad.AddPage(&missing);
  EXPECT_EQ(bad.DoModal(), -1);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

// The centre of tab i of the sheet's tab strip, in screen coordinates.
POINT tabCentre(HWND sheet, int i) {
  HWND tabs = GetDlgItem(sheet, AFX_IDC_TAB_CONTROL);
  RECT r{};
  // The rectangle comes back in the strip's client coordinates, hence the conversion to screen
  // coordinates before it is used for a click.
  SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tabs, &p);
  return p;
}

TEST_F(PropertySheetTest, TabsChooseThePageAndARefusingPageKeepsItsTab) {
  Page one(IDD_PAGE1, 1), two(IDD_PAGE2, 2);
  CPropertySheet sheet("Sheet", CWnd::FromHandle(owner));
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  UserScriptMessageBox(IDOK);  // the count's prompt
  // Asks the tab control itself, so the strip and the sheet's active index are checked separately
  // and cannot drift apart unnoticed.
  auto chosenTab = [&] {
    return SendMessageA(GetDlgItem(sheet.m_hWnd, AFX_IDC_TAB_CONTROL), TCM_GETCURSEL, 0, 0);
  };
  INT_PTR r =
      run(sheet, {[&](HWND box) {
                    HWND tabs = GetDlgItem(box, AFX_IDC_TAB_CONTROL);
                    // A fatal assertion in a lambda leaves only this step; the sheet's loop
                    // carries on with the next one.
                    ASSERT_NE(tabs, nullptr);
                    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
                    EXPECT_EQ(chosenTab(), 0);
                    // The page lies inside the tabs' display area.
                    RECT page, area;
                    GetWindowRect(one.m_hWnd, &page);
                    GetWindowRect(tabs, &area);
                    EXPECT_GT(page.top, area.top);
                    EXPECT_LE(page.bottom, area.bottom);
                    // On the screen the page's field shows over the tabs' panel.
                    RECT field;
                    GetWindowRect(one.GetDlgItem(IDC_NAME)->m_hWnd, &field);
                    auto screen = display::current().compose();
                    // Row times width plus column: the row is the middle of the field, the column
                    // 4 pixels in from its right edge, away from the start of the text.
                    uint32_t px = screen->pixels[static_cast<size_t>(
                        (field.top + field.bottom) / 2 * screen->width + field.right - 4)];
                    COLORREF window = GetSysColor(COLOR_WINDOW);
                    // COLORREF keeps red in the lowest byte while the screen pixel has it in bits
                    // 16 to 23, so the channels are reordered. The mask drops the pixel's top
                    // byte.
                    EXPECT_EQ(px & 0xFFFFFFu, static_cast<uint32_t>(GetRValue(window)) << 16 |
                                                  GetGValue(window) << 8 | GetBValue(window));
                    POINT p = tabCentre(box, 1);
                    click(p.x, p.y);
                  },
                  [&](HWND box) {
                    EXPECT_EQ(sheet.GetActiveIndex(), 1);
                    EXPECT_TRUE(two.IsWindowVisible());
                    EXPECT_FALSE(one.IsWindowVisible());
                    EXPECT_EQ(chosenTab(), 1);
                    // Sets the focus explicitly, so the typing does not depend on where the click
                    // on the tab left it.
                    SetFocus(two.GetDlgItem(IDC_COUNT)->m_hWnd);
                    text("x");
                    POINT p = tabCentre(box, 0);
                    // Choosing tab 0 first asks page two to leave, and its exchange fails on "x".
                    click(p.x, p.y);
                  },
                  [&](HWND) {
                    EXPECT_EQ(sheet.GetActiveIndex(), 1);  // a bad count stays
                    EXPECT_EQ(chosenTab(), 1);
                    EXPECT_TRUE(two.IsWindowVisible());
                    key(VK_ESCAPE);
                  }});
  EXPECT_EQ(r, IDCANCEL);
  // The one prompt came from the click on the tab; Escape cancels without another exchange.
  EXPECT_EQ(UserTakePrompts().size(), 1u);
}

}  // namespace
