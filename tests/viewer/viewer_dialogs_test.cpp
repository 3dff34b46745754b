// The pseudo-colour list and the close-other-patients question from their
// templates, operated by injected input inside their modal loops against a
// view that records what it is sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "interact_fixture.h"
#include "platform/win/controls/commctrl.h"
#include "support/modal_script.h"
#include "viewer/model/MMmessages.h"
#include "viewer/interact/MMviewerDialogs.h"
#include "viewer_env.h"

using namespace harness;

namespace {

// (wParam, lParam) of "WM_MMVIEWSETINFO", or (command, -1) of WM_COMMAND.
using Sent = std::pair<WPARAM, LPARAM>;

// Stands in for the view that the LUT dialog sends to. The tests compare the whole of sent, so an
// extra, missing or reordered message fails them, and they clear it between steps to see one
// action at a time.
class CRecordingView : public CWnd {
 public:
  std::vector<Sent> sent;

 protected:
  LRESULT OnSetInfo(WPARAM w, LPARAM l) {
    sent.emplace_back(w, l);
    return 0;
  }
  afx_msg void OnGreyScale() { sent.emplace_back(ID_MM_GREYSCALE, -1); }
  DECLARE_MESSAGE_MAP()
};

// ON_REGISTERED_MESSAGE keeps the address of the g_MMmessages slot, not its value, so the number
// need not be known when this table is built, only when a message is dispatched.
BEGIN_MESSAGE_MAP(CRecordingView, CWnd)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgViewSetInfo], &CRecordingView::OnSetInfo)
ON_COMMAND(ID_MM_GREYSCALE, &CRecordingView::OnGreyScale)
END_MESSAGE_MAP()

class ViewerDialogs : public viewertest::WindowTest {
 protected:
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    viewerenv::freshSettings(user);
    // The dialog puts None in front of these three, so Lut.0 (Hot) is list row 1, Ramp row 2 and
    // Bone row 3. This must follow freshSettings, which resets the LUT catalogue.
    viewerenv::writeFile(viewerenv::configFile("lut.ini"),
                         "[PseudoColors]\nNbLuts=3\nLut.0.Name=Hot\nLut.0.File=hot.txt\n"
                         "Lut.1.Name=Ramp\nLut.1.File=ramp.txt\nLut.2.Name=Bone\n"
                         "Lut.2.File=bone.txt\n");
    // The catalogue lists tables whose files exist.
    for (const char *f : {"hot.txt", "ramp.txt", "bone.txt"})
      viewerenv::writeFile(viewerenv::configFile(f), "2\n0\t0\t0\n255\t255\t255\n");
    InitCommonControls();
    MMgetMessage(kMMmsgViewSetInfo);
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    ASSERT_TRUE(
        view.CreateEx(0, nullptr, "View", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, owner, nullptr));
    pump();
  }
  // The scratch folder outlives each test, so the files written in SetUp are removed here. They go
  // before leaveSettings, whose cache reset then drops the catalogue read from them.
  void TearDown() override {
    // LutListWithoutSelectionOrTarget destroys the view's window itself, so there may be none left
    // here.
    if (view.GetSafeHwnd()) view.DestroyWindow();
    for (const char *f : {"lut.ini", "hot.txt", "ramp.txt", "bone.txt"})
      std::filesystem::remove(viewerenv::configFile(f));
    viewerenv::leaveSettings();
    viewertest::WindowTest::TearDown();
  }
  // Runs the dialog over the owner by a script of steps.
  INT_PTR run(CDialog &dlg, std::vector<std::function<void(HWND)>> steps) {
    // The steps may capture a test's locals by reference, since the call returns only with the
    // dialog's result.
    return testsupport::runModal(owner, dlg, std::move(steps));
  }
  // The screen centre of a list row or of a control.
  static POINT rowCentre(HWND box, int row) {
    // LB_GETITEMRECT answers in the list's client coordinates, while click takes screen ones. A
    // row at (0, 16, 100, 32) has its centre at (50, 24) before the conversion. The row must be
    // scrolled into view.
    HWND list = GetDlgItem(box, IDC_MM_LUT_LIST);
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    return p;
  }
  static POINT controlCentre(HWND box, int id) {
    // GetWindowRect already gives screen coordinates, so nothing is converted here.
    RECT r{};
    GetWindowRect(GetDlgItem(box, id), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Both clicks fall on the same point, because the system pairs them into a double click only
  // when they are close in place and time.
  static void doubleClick(POINT p) {
    click(p.x, p.y);
    click(p.x, p.y);
  }
  static std::vector<std::string> entries(HWND box) {
    HWND list = GetDlgItem(box, IDC_MM_LUT_LIST);
    std::vector<std::string> out;
    const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; i++) {
      // LB_GETTEXT takes no buffer size, so an entry may have at most 63 characters besides its
      // terminator.
      char buf[64] = {0};
      SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
      out.push_back(buf);
    }
    return out;
  }
  // Gives the zero-based row, or LB_ERR (-1) when no row is selected.
  static int selection(HWND box) {
    return int(SendDlgItemMessageA(box, IDC_MM_LUT_LIST, LB_GETCURSEL, 0, 0));
  }
  CSettingsKeyPtr user;
  HWND owner = nullptr;
  CRecordingView view;
};

TEST_F(ViewerDialogs, LutListAppliesByDoubleClickButtonAndOK) {
  // Each step first checks what the step before it caused, then makes the next input; the last
  // step's effect is checked after run returns.
  CMMlutListDlg dlg(2, &view);
  INT_PTR r = run(
      dlg, {
               [&](HWND box) {
                 EXPECT_EQ(entries(box), (std::vector<std::string>{"None", "Hot", "Ramp", "Bone"}));
                 EXPECT_EQ(selection(box), 2) << "the current LUT";
                 doubleClick(rowCentre(box, 0));
               },
               [&](HWND box) {
                 EXPECT_EQ(view.sent, (std::vector<Sent>{{ID_MM_GREYSCALE, -1}}))
                     << "the first entry is grey scale";
                 EXPECT_TRUE(IsWindowVisible(box)) << "a double click keeps it open";
                 view.sent.clear();
                 POINT row = rowCentre(box, 2);
                 click(row.x, row.y);
                 POINT apply = controlCentre(box, IDC_MM_LUT_APPLY);
                 click(apply.x, apply.y);
               },
               [&](HWND) {
                 EXPECT_EQ(view.sent, (std::vector<Sent>{{7, 2}})) << "the third entry is LUT 2";
                 view.sent.clear();
                 // The active window is the dialog itself here, so this finds the same list as the
                 // box parameter of the other steps.
                 POINT row = rowCentre(GetActiveWindow(), 3);
                 click(row.x, row.y);
                 key(VK_RETURN);
               },
           });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(view.sent, (std::vector<Sent>{{7, 3}})) << "OK applies, then closes";
  EXPECT_EQ(dlg.m_selected, 3);
  EXPECT_EQ(dlg.m_selectedText, "Bone");
}

TEST_F(ViewerDialogs, LutListWithoutSelectionOrTarget) {
  // The list has rows 0 to 3, so 4 is the first value past its end, 9 lies well beyond it and -1
  // below it. All three fall back to row 0, None.
  for (int current : {9, -1, 4}) {
    CMMlutListDlg dlg(current, &view);
    EXPECT_EQ(run(dlg, {[&](HWND box) {
                    EXPECT_EQ(selection(box), 0) << current << ": not in the list";
                    key(VK_ESCAPE);
                  }}),
              IDCANCEL);
  }
  CMMlutListDlg dlg(1, &view);
  INT_PTR r = run(dlg, {
                           [&](HWND box) {
                             // An index of -1 clears the selection, so Apply has no row to send.
                             SendDlgItemMessageA(box, IDC_MM_LUT_LIST, LB_SETCURSEL, WPARAM(-1), 0);
                             POINT apply = controlCentre(box, IDC_MM_LUT_APPLY);
                             click(apply.x, apply.y);
                           },
                           [&](HWND box) {
                             EXPECT_TRUE(view.sent.empty()) << "no selection, nothing sent";
                             SendDlgItemMessageA(box, IDC_MM_LUT_LIST, LB_SETCURSEL, 1, 0);
                             // Only the window goes: the C++ object the dialog points to lives on
                             // in the fixture. Row 1 is selected first, so an empty sent list can
                             // no longer be put down to a missing selection.
                             view.DestroyWindow();
                             POINT apply = controlCentre(box, IDC_MM_LUT_APPLY);
                             click(apply.x, apply.y);
                           },
                           [&](HWND box) {
                             POINT ok = controlCentre(box, IDOK);
                             click(ok.x, ok.y);
                           },
                       });
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(view.sent.empty()) << "the view is gone";
}

TEST_F(ViewerDialogs, CloseOtherPatientsCheckBoxBothWays) {
  // The click must flip the box from either start: 0 ends as 1 and 1 ends as 0, hence the 1 -
  // start below.
  for (int start : {0, 1}) {
    CMMcloseOtherPatientsDlg dlg(CWnd::FromHandle(owner));
    dlg.m_remove = start;
    INT_PTR r = run(dlg, {[&](HWND box) {
                      EXPECT_EQ(IsDlgButtonChecked(box, IDC_MM_REMOVE_PATIENTS), UINT(start));
                      POINT p = controlCentre(box, IDC_MM_REMOVE_PATIENTS);
                      click(p.x, p.y);
                      key(VK_RETURN);
                    }});
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(dlg.m_remove, 1 - start);
  }
  // Here the box is ticked and then Escape pressed; m_remove keeps its initial 0, as a cancelled
  // dialog must not hand back the change.
  CMMcloseOtherPatientsDlg cancelled(CWnd::FromHandle(owner));
  EXPECT_EQ(cancelled.m_remove, 0);
  EXPECT_EQ(run(cancelled, {[&](HWND box) {
                  POINT p = controlCentre(box, IDC_MM_REMOVE_PATIENTS);
                  click(p.x, p.y);
                  key(VK_ESCAPE);
                }}),
            IDCANCEL);
  EXPECT_EQ(cancelled.m_remove, 0);
}

}  // namespace
