// A view's print run and print preview inside the MDI frame: the print and
// file dialogs scripted from the main frame's idle turns, pages written as
// PNG and PDF and checked by their pixels, the application's printer kept
// between prints, failures reported, and the frame as it was after preview.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "fixture.h"
#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxext.h"
#include "platform/win/display/png.h"
#include "platform/win/kernel/globalmem.h"

namespace frametest {
namespace {

namespace fs = std::filesystem;

constexpr COLORREF kBlue = RGB(0, 0, 255), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0),
                   kWhite = RGB(255, 255, 255);
// The printed picture and the margin the view keeps on the page.
constexpr int kViewW = 200, kViewH = 100, kMargin = 20, kPages = 2;
// The inner rectangle's colour on each page.
constexpr COLORREF kPageColor[kPages] = {kRed, kGreen};

// Where the picture's parts land on an A4 portrait page at 150 dpi (1240 x
// 1754): six device pixels a view unit from (20, 577).
struct Sample {
  double x, y;     // fractions of the page
  COLORREF color;  // 0: the page's own colour
};
const Sample kSamples[] = {
    {620.0 / 1240, 877.0 / 1754, 0},       // the inner rectangle's middle
    {100.0 / 1240, 600.0 / 1754, kBlue},   // the picture's corner
    {600.0 / 1240, 100.0 / 1754, kWhite},  // above the picture
};

std::vector<std::string> printEvents;

void fill(CDC *dc, int l, int t, int r, int b, COLORREF c) {
  CBrush brush(c);
  CRect rc(l, t, r, b);
  dc->FillRect(&rc, &brush);
}

// Two pages: the view's picture fitted isotropically into the page less the
// margins, its inner rectangle in the page's colour.
class CPrintingView : public CView {
  DECLARE_DYNCREATE(CPrintingView)
 public:
  void OnDraw(CDC *dc) override {
    fill(dc, 0, 0, kViewW, kViewH, kBlue);
    fill(dc, 50, 25, 150, 75, kPageColor[(page - 1) % kPages]);
  }
  BOOL OnPreparePrinting(CPrintInfo *info) override {
    printEvents.push_back(info->m_bPreview  ? "prepare preview"
                          : info->m_bDirect ? "prepare direct"
                                            : "prepare");
    info->SetMaxPage(kPages);
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(CDC *, CPrintInfo *) override { printEvents.push_back("begin"); }
  void OnEndPrinting(CDC *, CPrintInfo *) override { printEvents.push_back("end"); }
  void OnPrint(CDC *dc, CPrintInfo *info) override {
    if (!info->m_bPreview) printEvents.push_back("page " + std::to_string(info->m_nCurPage));
    page = static_cast<int>(info->m_nCurPage);
    const int pw = dc->GetDeviceCaps(HORZRES) - 2 * kMargin;
    const int ph = dc->GetDeviceCaps(VERTRES) - 2 * kMargin;
    int width = pw, height = static_cast<int>(int64_t{pw} * kViewH / kViewW);
    if (height > ph) {
      height = ph;
      width = static_cast<int>(int64_t{ph} * kViewW / kViewH);
    }
    dc->SetMapMode(MM_ISOTROPIC);
    dc->SetWindowExt(kViewW, kViewH);
    dc->SetViewportExt(width, height);
    dc->SetViewportOrg(kMargin + pw / 2 - width / 2, kMargin + ph / 2 - height / 2);
    CView::OnPrint(dc, info);
  }
  int page = 1;

 protected:
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPrintingView, CView)
BEGIN_MESSAGE_MAP(CPrintingView, CView)
ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
END_MESSAGE_MAP()

class CPrintApp : public CTestApp {
 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPrintApp, CTestApp)
ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

// The main frame runs the script's next step on each idle turn of a dialog.
std::vector<std::function<void(HWND)>> steps;
size_t nextStep = 0;

class CScriptedMain : public CTestMain {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX) {
      HWND dlg = reinterpret_cast<HWND>(lParam);
      if (nextStep < steps.size()) {
        steps[nextStep++](dlg);
      } else {
        ADD_FAILURE() << "the script ran out with a dialog open";
        ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
      }
      return 0;
    }
    return CTestMain::WindowProc(message, wParam, lParam);
  }
};

// Print dialog steps.
void chooseFileAndOk(HWND dlg) {
  SendDlgItemMessageA(dlg, PRINTDLG_DESTINATION, CB_SETCURSEL, 0, 0);
  SendMessageA(dlg, WM_COMMAND, IDOK, 0);
}
void landscapeAndOk(HWND dlg) {
  SendDlgItemMessageA(dlg, PRINTDLG_LANDSCAPE, BM_CLICK, 0, 0);
  SendMessageA(dlg, WM_COMMAND, IDOK, 0);
}
void cancel(HWND dlg) { SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }
// The file dialog's step: the output's whole path typed, then Enter.
std::function<void(HWND)> typePath(const std::string &path) {
  return [path](HWND dlg) {
    HWND edit = GetDlgItem(dlg, FILEDLG_NAME);
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    harness::text(path.c_str());
    harness::key(VK_RETURN);
  };
}

COLORREF pixel(const std::vector<uint8_t> &bgra, int width, int x, int y) {
  const uint8_t *p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
  return RGB(p[2], p[1], p[0]);
}

void expectPage(const std::string &png, int pageNumber, int width = 1240, int height = 1754) {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PngReadBgra(png.c_str(), px, w, h)) << png;
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  if (width != 1240) return;  // the samples are for portrait pages
  for (const Sample &s : kSamples)
    EXPECT_EQ(pixel(px, w, static_cast<int>(s.x * w), static_cast<int>(s.y * h)),
              s.color ? s.color : kPageColor[pageNumber - 1])
        << png << " at " << s.x << "," << s.y;
}

class PrintTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    app.reset();
    app = std::make_unique<CPrintApp>();
    steps.clear();
    nextStep = 0;
    printEvents.clear();
    // No print system: the file destination only, whatever the machine has.
    dir = fs::path(testing::TempDir()) / ("print-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "bin" / "lpstat") << "#!/bin/sh\nexit 1\n";
    fs::permissions(dir / "bin" / "lpstat", fs::perms::owner_all);
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);

    InitCommonControls();
    main = new CScriptedMain;
    ASSERT_TRUE(main->LoadFrame(IDR_MAINFRAME));
    app->m_pMainWnd = main;
    main->MoveWindow(0, 0, 640, 480);
    ASSERT_TRUE(status.Create(main));
    const UINT panes[] = {ID_SEPARATOR};
    ASSERT_TRUE(status.SetIndicators(panes, 1));
    main->ShowWindow(SW_SHOWNORMAL);
    series = new CTestTemplate(IDR_SERIES, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChild),
                               RUNTIME_CLASS(CPrintingView));
    app->AddDocTemplate(series);
    CDocument *doc = series->OpenDocumentFile(nullptr);
    ASSERT_TRUE(doc);
    POSITION pos = doc->GetFirstViewPosition();
    view = dynamic_cast<CPrintingView *>(doc->GetNextView(pos));
    ASSERT_TRUE(view);
    pump();

    // The application's printer at 150 dpi, kept from print to print.
    app->UpdatePrinterSelection(FALSE);
    ASSERT_TRUE(app->m_hDevMode);
    auto *mode = static_cast<DEVMODEA *>(GlobalLock(app->m_hDevMode));
    mode->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    mode->dmPrintQuality = mode->dmYResolution = 150;
    GlobalUnlock(app->m_hDevMode);
  }
  void TearDown() override {
    EXPECT_EQ(nextStep, steps.size()) << "script steps left over";
    FrameTest::TearDown();
    setenv("PATH", oldPath.c_str(), 1);
    chmod(dir.c_str(), 0700);
    fs::remove_all(dir);
  }
  void command(UINT id) { main->SendMessage(WM_COMMAND, id); }
  CPreviewView *previewOf() const {
    return dynamic_cast<CPreviewView *>(
        CWnd::FromHandlePermanent(::GetDlgItem(main->m_hWnd, AFX_IDW_PANE_FIRST)));
  }
  static void pump() { harness::pump(); }

  fs::path dir;
  std::string oldPath;
  CStatusBar status;
  CPrintingView *view = nullptr;
};

TEST_F(PrintTest, TwoPagesPrintedToPngAndPdfThroughTheDialogs) {
  const std::string png = (dir / "view.png").string();
  steps = {chooseFileAndOk, typePath(png)};
  command(ID_FILE_PRINT);
  EXPECT_EQ(printEvents, (std::vector<std::string>{"prepare", "begin", "page 1", "page 2", "end"}));
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
  expectPage(png, 1);
  expectPage((dir / "view-2.png").string(), 2);

  // Again into a PDF: the dialog starts from the printer chosen before.
  printEvents.clear();
  const std::string pdf = (dir / "view.pdf").string();
  steps.push_back([](HWND dlg) {
    EXPECT_EQ(SendDlgItemMessageA(dlg, PRINTDLG_DESTINATION, CB_GETCURSEL, 0, 0), 0);
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
  });
  steps.push_back(typePath(pdf));
  command(ID_FILE_PRINT);
  EXPECT_EQ(printEvents, (std::vector<std::string>{"prepare", "begin", "page 1", "page 2", "end"}));
  std::ifstream f(pdf, std::ios::binary);
  std::string head(8, '\0');
  f.read(head.data(), 8);
  EXPECT_EQ(head, "%PDF-1.4");
  if (std::system("command -v qpdf >/dev/null && command -v pdftoppm >/dev/null") != 0)
    GTEST_SKIP() << "qpdf or poppler-utils missing";
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null").c_str()), 0);
  ASSERT_EQ(
      std::system(("pdftoppm -r 150 -png '" + pdf + "' '" + (dir / "back").string() + "'").c_str()),
      0);
  expectPage((dir / "back-1.png").string(), 1);
  expectPage((dir / "back-2.png").string(), 2);
}

TEST_F(PrintTest, CancellingPrintsNothing) {
  // The print dialog cancelled: nothing begins.
  steps = {cancel};
  command(ID_FILE_PRINT);
  EXPECT_EQ(printEvents, (std::vector<std::string>{"prepare"}));
  // The output file's dialog cancelled: nothing begins either.
  steps.push_back(chooseFileAndOk);
  steps.push_back(cancel);
  command(ID_FILE_PRINT);
  EXPECT_EQ(printEvents, (std::vector<std::string>{"prepare", "prepare"}));
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // bin
}

TEST_F(PrintTest, AnOutputThatCannotBeWrittenIsReportedAsAFailure) {
  std::vector<std::string> targets = {"/proc/qy-print.png"};
  if (geteuid() != 0) {  // the superuser writes into read-only folders
    fs::create_directories(dir / "locked");
    chmod((dir / "locked").c_str(), 0555);
    targets.push_back((dir / "locked" / "view.pdf").string());
  }
  for (const std::string &target : targets) {
    printEvents.clear();
    steps.push_back(chooseFileAndOk);
    steps.push_back(typePath(target));
    UserScriptMessageBox(IDOK);
    command(ID_FILE_PRINT);
    EXPECT_EQ(printEvents.front(), "prepare") << target;
    EXPECT_EQ(printEvents.back(), "end") << target;  // however it ended
    auto prompts = UserTakePrompts();
    ASSERT_EQ(prompts.size(), 1u) << target;
    // The cause, and a caption: the program's name when it has no other.
    const std::string told =
        "Printing could not be started: the file " + target + " cannot be made: ";
    EXPECT_EQ(prompts[0].text.substr(0, told.size()), told);
    EXPECT_GT(prompts[0].text.size(), told.size() + 1);
    EXPECT_EQ(prompts[0].text.back(), '.');
    EXPECT_FALSE(prompts[0].caption.empty());
    EXPECT_FALSE(fs::exists(target));
  }
}

// A box shown during a wait (a series' file refused while it loads): the
// user leaves the program and comes back by a press on the main window,
// which the box has disabled; the wait keeps its cursor, and the box comes
// forward to take the keys.
TEST_F(PrintTest, APressUnderABoxDuringAWaitBringsTheBoxForward) {
  const POINT kOutside{1000, 700}, kOnMain{8, 470};  // the main window's corner, off the box
  UserShowMessageBoxes(TRUE);
  app->BeginWaitCursor();
  HWND forward = nullptr;
  bool deactivated = false;
  steps.push_back([&](HWND box) {
    auto run = [] {  // what is waiting, as the box's loop would run it
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    };
    harness::click(kOutside.x, kOutside.y);
    run();
    deactivated = GetActiveWindow() == nullptr;
    RECT r;
    GetWindowRect(box, &r);
    EXPECT_FALSE(PtInRect(&r, kOnMain));
    harness::click(kOnMain.x, kOnMain.y);
    run();
    forward = GetActiveWindow();
    if (forward == box)
      harness::key(VK_RETURN);
    else
      PostMessageA(box, WM_COMMAND, IDCANCEL, 0);  // the keys would go nowhere
  });
  EXPECT_EQ(::MessageBoxA(main->m_hWnd, "Refused.", "Box", MB_OKCANCEL), IDOK);
  app->EndWaitCursor();
  EXPECT_TRUE(deactivated);
  EXPECT_NE(forward, nullptr);
  UserTakePrompts();
}

TEST_F(PrintTest, DirectPrintUsesTheSetUpPrinterWithoutThePrintDialog) {
  // Print set-up (the application's command): landscape.
  steps = {landscapeAndOk};
  command(ID_FILE_PRINT_SETUP);
  EXPECT_TRUE(printEvents.empty());
  // Printed directly: only the output file is asked.
  const std::string png = (dir / "direct.png").string();
  steps.push_back(typePath(png));
  command(ID_FILE_PRINT_DIRECT);
  EXPECT_EQ(printEvents,
            (std::vector<std::string>{"prepare direct", "begin", "page 1", "page 2", "end"}));
  expectPage(png, 1, 1754, 1240);
}

TEST_F(PrintTest, PreviewShowsTheScaledPageInPlaceOfTheClientAndPutsTheFrameBack) {
  CRect before;
  main->GetWindowRect(&before);
  CWnd *client = main->GetDlgItem(AFX_IDW_PANE_FIRST);
  const HWND clientWnd = client->m_hWnd;
  CMDIChildWnd *child = main->MDIGetActive();
  ASSERT_TRUE(child);
  ASSERT_EQ(child->GetActiveView(), view);
  ASSERT_TRUE(status.IsWindowVisible());

  command(ID_FILE_PRINT_PREVIEW);
  pump();
  EXPECT_EQ(printEvents, (std::vector<std::string>{"prepare preview", "begin"}));
  auto *preview = dynamic_cast<CPreviewView *>(
      CWnd::FromHandlePermanent(::GetDlgItem(main->m_hWnd, AFX_IDW_PANE_FIRST)));
  ASSERT_TRUE(preview);
  EXPECT_FALSE(status.IsWindowVisible());
  EXPECT_FALSE(::IsWindowVisible(clientWnd));
  EXPECT_EQ(GetFocus(), preview->m_hWnd);

  // The page's pixels, scaled into the preview.
  auto expectShown = [&](int pageNumber) {
    main->UpdateWindow();
    pump();
    auto screen = display::current().compose();
    CRect page = preview->GetPageRect();
    preview->ClientToScreen(&page);
    ASSERT_GT(page.Width(), 100);
    // A4's proportions.
    EXPECT_NEAR(static_cast<double>(page.Height()) / page.Width(), 1754.0 / 1240, 0.01);
    for (const Sample &s : kSamples) {
      const int x = page.left + static_cast<int>(s.x * page.Width());
      const int y = page.top + static_cast<int>(s.y * page.Height());
      const uint32_t v = screen->pixels[static_cast<size_t>(y) * screen->width + x];
      EXPECT_EQ(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF),
                s.color ? s.color : kPageColor[pageNumber - 1])
          << "page " << pageNumber << " at " << s.x << "," << s.y;
    }
  };
  expectShown(1);
  HWND next = ::GetDlgItem(preview->m_hWnd, AFX_ID_PREVIEW_NEXT);
  HWND prev = ::GetDlgItem(preview->m_hWnd, AFX_ID_PREVIEW_PREV);
  EXPECT_TRUE(::IsWindowEnabled(next));
  EXPECT_FALSE(::IsWindowEnabled(prev));
  CRect button;
  ::GetWindowRect(next, &button);
  harness::click(button.CenterPoint().x, button.CenterPoint().y);
  pump();
  EXPECT_EQ(preview->GetCurrentPage(), 2u);
  EXPECT_FALSE(::IsWindowEnabled(next));
  EXPECT_TRUE(::IsWindowEnabled(prev));
  expectShown(2);

  // Escape ends it: the frame as it was.
  const HWND previewWnd = preview->m_hWnd;
  harness::key(VK_ESCAPE);
  pump();
  EXPECT_EQ(printEvents, (std::vector<std::string>{"prepare preview", "begin", "end"}));
  EXPECT_FALSE(::IsWindow(previewWnd));
  EXPECT_TRUE(status.IsWindowVisible());
  EXPECT_EQ(::GetDlgItem(main->m_hWnd, AFX_IDW_PANE_FIRST), clientWnd);
  EXPECT_TRUE(::IsWindowVisible(clientWnd));
  EXPECT_EQ(main->MDIGetActive(), child);
  EXPECT_EQ(child->GetActiveView(), view);
  CRect after;
  main->GetWindowRect(&after);
  EXPECT_EQ(after, before);
  CRect clientRect;
  ::GetWindowRect(clientWnd, &clientRect);
  EXPECT_GT(clientRect.Height(), 300);  // laid out again above the status bar
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
}

TEST_F(PrintTest, PreviewEndsByPrintByCloseAndWithItsView) {
  command(ID_FILE_PRINT_PREVIEW);
  pump();
  auto *preview = dynamic_cast<CPreviewView *>(
      CWnd::FromHandlePermanent(::GetDlgItem(main->m_hWnd, AFX_IDW_PANE_FIRST)));
  ASSERT_TRUE(preview);
  // Print: the preview ends, then the print run asks its dialogs.
  const HWND previewWnd = preview->m_hWnd;
  const std::string png = (dir / "from-preview.png").string();
  steps = {chooseFileAndOk, typePath(png)};
  CRect button;
  ::GetWindowRect(::GetDlgItem(previewWnd, AFX_ID_PREVIEW_PRINT), &button);
  harness::click(button.CenterPoint().x, button.CenterPoint().y);
  pump();
  EXPECT_FALSE(::IsWindow(previewWnd));
  EXPECT_EQ(printEvents, (std::vector<std::string>{"prepare preview", "begin", "end", "prepare",
                                                   "begin", "page 1", "page 2", "end"}));
  expectPage(png, 1);
  EXPECT_TRUE(status.IsWindowVisible());

  command(ID_FILE_PRINT_PREVIEW);
  pump();
  preview = dynamic_cast<CPreviewView *>(
      CWnd::FromHandlePermanent(::GetDlgItem(main->m_hWnd, AFX_IDW_PANE_FIRST)));
  ASSERT_TRUE(preview);
  const HWND second = preview->m_hWnd;
  ::GetWindowRect(::GetDlgItem(second, AFX_ID_PREVIEW_CLOSE), &button);
  harness::click(button.CenterPoint().x, button.CenterPoint().y);
  pump();
  EXPECT_FALSE(::IsWindow(second));
  EXPECT_TRUE(status.IsWindowVisible());

  // The previewed view's frame closed: the preview ends with it.
  command(ID_FILE_PRINT_PREVIEW);
  pump();
  ASSERT_TRUE(previewOf());
  view->GetParentFrame()->DestroyWindow();
  pump();
  EXPECT_FALSE(previewOf());
  EXPECT_TRUE(status.IsWindowVisible());
  EXPECT_EQ(printEvents.back(), "end");

  // One preview at a time; one left open goes with the frame.
  CDocument *doc = series->OpenDocumentFile(nullptr);
  ASSERT_TRUE(doc);
  command(ID_FILE_PRINT_PREVIEW);
  command(ID_FILE_PRINT_PREVIEW);
  pump();
  EXPECT_EQ(std::count(printEvents.begin(), printEvents.end(), "prepare preview"), 4);
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
}

}  // namespace
}  // namespace frametest
