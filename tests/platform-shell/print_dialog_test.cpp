// The print dialog scripted from its owner's WM_ENTERIDLE, with a fake
// `lpstat` on PATH standing for the print system.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "platform-user/harness.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/controls/dlgctl.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/shell/commdlg.h"
#include "platform/win/user/dialog.h"

using namespace harness;

namespace {

// A test adjusts `pd`, gives `script` one function to run against the open dialog and calls
// PrintDlgA. The handles that come back in `pd` belong to the fixture, which frees them in
// TearDown.
class PrintDialogTest : public UserTest {
 protected:
  HWND owner = nullptr;
  std::string bin, oldPath;
  std::function<void(HWND)> script;  // run once the dialog waits
  PRINTDLGA pd{};

  void SetUp() override {
    UserTest::SetUp();
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    std::string pattern = testing::TempDir() + "lpstatXXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> b(pattern.begin(), pattern.end());
    b.push_back('\0');
    ASSERT_TRUE(mkdtemp(b.data()));
    bin = b.data();
    owner = make("Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400);
    handle(owner, WM_ENTERIDLE, [this](HWND, UINT, WPARAM wp, LPARAM lp, bool &) -> LRESULT {
      if (wp == MSGF_DIALOGBOX && script) {
        // Taken out of the member before it runs, so an idle turn raised by its own messages does
        // not run it twice. The null is needed because a moved-from function may still hold
        // something.
        auto s = std::move(script);
        script = nullptr;
        s(reinterpret_cast<HWND>(lp));
      }
      return 0;
    });
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    pd.nMinPage = 1;
    pd.nMaxPage = 1;
  }
  void TearDown() override {
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    if (pd.hDC) DeleteDC(pd.hDC);
    setenv("PATH", oldPath.c_str(), 1);
    // rmdir takes only an empty folder, so the script goes first; where a test wrote none, unlink
    // just fails.
    unlink((bin + "/lpstat").c_str());
    rmdir(bin.c_str());
    UserTest::TearDown();
  }
  // A print system with these queues (one line each) and default.
  void printSystem(const std::string &listing, const std::string &byDefault) {
    // The shell script answers -d with the default queue and anything else with the listing. The
    // listing goes through the shell's printf, which turns a backslash and n into a line end, so
    // callers write the backslash doubled.
    std::ofstream f(bin + "/lpstat");
    f << "#!/bin/sh\n"
      << "if [ \"$1\" = -d ]; then echo 'system default destination: " << byDefault
      << "'; exit 0; fi\n"
      << "printf '" << listing << "'\n";
    f.close();
    // Without the execute bit the file cannot be run; its folder goes first on PATH so that it
    // hides a real lpstat.
    chmod((bin + "/lpstat").c_str(), 0755);
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  static std::string device(HGLOBAL names) {
    const auto *dn = static_cast<const DEVNAMES *>(GlobalLock(names));
    // The offsets in DEVNAMES count characters from the start of the block. The name is copied out
    // while the block is locked.
    std::string d = reinterpret_cast<const char *>(dn) + dn->wDeviceOffset;
    GlobalUnlock(names);
    return d;
  }
  static DEVMODEA mode(HGLOBAL h) {
    DEVMODEA d;
    std::memcpy(&d, GlobalLock(h), sizeof d);
    GlobalUnlock(h);
    return d;
  }
  static std::vector<std::string> items(HWND dlg, INT id) {
    std::vector<std::string> out;
    const LRESULT n = SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char buf[256] = {};
      SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(buf));
      out.push_back(buf);
    }
    return out;
  }
  static void choose(HWND dlg, INT combo, int index, INT radio1, INT radio2) {
    SendDlgItemMessageA(dlg, combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendDlgItemMessageA(dlg, radio1, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dlg, radio2, BM_CLICK, 0, 0);
  }
};

TEST_F(PrintDialogTest, ChoosesAQueuePaperOrientationAndGrey) {
  // Two of the four queues are left out of the box: "bad name" has a space and "-x" starts with a
  // dash. After the file entry at 0, office_2 is 1 and the default ward.3 is 2.
  printSystem("office_2\\nbad name\\n-x\\nward.3\\n", "ward.3");
  std::vector<std::string> destinations, papers;
  script = [&](HWND dlg) {
    destinations = items(dlg, PRINTDLG_DESTINATION);
    papers = items(dlg, PRINTDLG_PAPER);
    // The default queue is chosen to begin with.
    EXPECT_EQ(SendDlgItemMessageA(dlg, PRINTDLG_DESTINATION, CB_GETCURSEL, 0, 0), 2);
    choose(dlg, PRINTDLG_DESTINATION, 1, PRINTDLG_LANDSCAPE, PRINTDLG_GREY);
    SendDlgItemMessageA(dlg, PRINTDLG_PAPER, CB_SETCURSEL, 2, 0);  // Letter
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
  };
  pd.Flags = PD_RETURNDC;
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(destinations, (std::vector<std::string>{PRINTER_FILE_NAME, "office_2", "ward.3"}));
  EXPECT_EQ(papers, (std::vector<std::string>{"A4", "A3", "Letter", "Legal"}));
  EXPECT_EQ(device(pd.hDevNames), "office_2");
  const DEVMODEA d = mode(pd.hDevMode);
  EXPECT_STREQ(reinterpret_cast<const char *>(d.dmDeviceName), "office_2");
  EXPECT_EQ(d.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(d.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(d.dmColor, DMCOLOR_MONOCHROME);
  EXPECT_FALSE(pd.Flags & PD_PRINTTOFILE);
  ASSERT_TRUE(pd.hDC);
  // Letter is 8.5 by 11 inches; landscape turns it, so 11 x 300 = 3300 across and 8.5 x 300 = 2550
  // down.
  EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 3300);  // Letter across at 300 dpi
  EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), 2550);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, NUMCOLORS), 2);
}

TEST_F(PrintDialogTest, GivenDeviceModeIsShownAndTheFileSetsPrintToFile) {
  printSystem("office_2\\n", "office_2");
  DEVMODEA in{};
  PrinterDefaultDevMode("office_2", &in);
  in.dmPaperSize = DMPAPER_A3;
  in.dmOrientation = DMORIENT_LANDSCAPE;
  // The script changes only the destination, so the A3 paper and this 150 must come back as they
  // were given.
  in.dmPrintQuality = 150;
  pd.hDevMode = GlobalAlloc(GHND, sizeof in);
  std::memcpy(GlobalLock(pd.hDevMode), &in, sizeof in);
  GlobalUnlock(pd.hDevMode);
  script = [&](HWND dlg) {
    // The papers run A4, A3, Letter, Legal, so 1 is A3.
    EXPECT_EQ(SendDlgItemMessageA(dlg, PRINTDLG_PAPER, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(IsDlgButtonChecked(dlg, PRINTDLG_LANDSCAPE), static_cast<UINT>(BST_CHECKED));
    SendDlgItemMessageA(dlg, PRINTDLG_DESTINATION, CB_SETCURSEL, 0, 0);  // File
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
  };
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_TRUE(pd.Flags & PD_PRINTTOFILE);
  EXPECT_EQ(device(pd.hDevNames), PRINTER_FILE_NAME);
  const DEVMODEA d = mode(pd.hDevMode);
  EXPECT_EQ(d.dmPaperSize, DMPAPER_A3);
  EXPECT_EQ(d.dmPrintQuality, 150);
  EXPECT_EQ(pd.nFromPage, 1);
  EXPECT_EQ(pd.nToPage, 1);
}

TEST_F(PrintDialogTest, CancelDefaultsAndNoPrintSystem) {
  // The folder is empty and nothing else is on PATH, so a real lpstat on the machine is not found
  // either.
  setenv("PATH", bin.c_str(), 1);  // no lpstat
  EXPECT_TRUE(PrinterQueues().empty());
  std::vector<std::string> destinations;
  script = [&](HWND dlg) {
    destinations = items(dlg, PRINTDLG_DESTINATION);
    SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(destinations, (std::vector<std::string>{PRINTER_FILE_NAME}));
  // A cancel leaves the handle null, which the next call relies on: with PD_RETURNDEFAULT, handles
  // already filled in are refused, as the repeat below shows.
  EXPECT_EQ(pd.hDevMode, nullptr);
  // The defaults, without a dialog.
  pd.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(device(pd.hDevNames), PRINTER_FILE_NAME);
  EXPECT_EQ(mode(pd.hDevMode).dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(mode(pd.hDevMode).dmPrintQuality, PRINTER_DPI_DEFAULT);
  EXPECT_FALSE(PrintDlgA(&pd));  // handles already given
  // A plain copy, so it shares the handles; `pd` stays the one that frees them.
  PRINTDLGA small = pd;
  small.lStructSize = 8;
  EXPECT_FALSE(PrintDlgA(&small));
}

}  // namespace
