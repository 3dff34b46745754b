// The application object's whole start-up in process, on the headless
// screen: one screen gives a maximised frame without the centring hook, two
// screens a captionless popup over the work area with dialogs centred under
// the pointer; a plain DICOMDIR folder opens; closing the main window ends
// the loop with status 0 and the reader stopped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/QyMainFrame.h"
#include "app/QyWinApp.h"
#include "program_fixture.h"
#include "platform-user/harness.h"
#include "Sl/SLdesktop.h"
#include "Sl/SLmanager.h"
#include "Sl/SLnode.h"
#include "app/QyWinDoc.h"
#include "app/QyWinView.h"
#include "ui/QyUITreeList.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/render/MMirc.h"
#include "viewer/views/MMmosaicGrid.h"
#include "platform/win/kernel/module.h"
#include "platform/win/user/msgbox.h"
#include "support/dicomdir_media.h"
#include "ui/MultiMon.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/MMdisplayHost.h"

namespace {

namespace fs = std::filesystem;

using InitInstanceTest = apptest::ProgramInProcess;

TEST_F(InitInstanceTest, OneScreenMaximisedFrameThenCloseEndsTheLoop) {
  screens(1280, 1);
  ASSERT_TRUE(start());
  CWnd *main = app.m_pMainWnd;
  ASSERT_TRUE(main && main->GetSafeHwnd());
  EXPECT_TRUE(main->IsKindOf(RUNTIME_CLASS(CQyMainFrame)));
  EXPECT_TRUE(main->IsZoomed());
  EXPECT_TRUE(main->GetStyle() & WS_CAPTION);
  EXPECT_EQ(app.m_hCenterHook, nullptr);
  EXPECT_EQ(app.m_strAppTitle, "CD-ROM");
  EXPECT_TRUE(GetSettingsManager()->IsReadOnly());
  EXPECT_TRUE(MMgetPixelReader().IsRunning());
  char name[64] = {};
  GetClassNameA(main->GetSafeHwnd(), name, sizeof name);
  EXPECT_STREQ(name, kQyMainWindowClass);
  // "CompanyInfo" is written only where the key exists.
  EXPECT_EQ(apptest::Hives::getDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu", "CompanyInfo"),
            apptest::Hives::kMissing);

  main->PostMessage(WM_CLOSE);
  started = false;
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_FALSE(MMgetPixelReader().IsRunning());
  EXPECT_EQ(app.m_bClassRegistered, 0);
}

TEST_F(InitInstanceTest, TwoScreensCaptionlessPopupOverTheWorkArea) {
  screens(2560, 2);
  apptest::Hives::setDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu", "CompanyInfo", 7);
  // The viewer-wide settings reach the viewer through the frame.
  apptest::Hives::setDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\General", "WorkspaceColor",
                           1);
  apptest::Hives::setString(HKEY_LOCAL_MACHINE, "Software\\KORVENT\\Qyvu\\General",
                            "Screen Pixel Size Y", "0.3");
  ASSERT_TRUE(start());
  CWnd *main = app.m_pMainWnd;
  ASSERT_TRUE(main && main->GetSafeHwnd());
  EXPECT_EQ(MultiMonGetScreenCount(), 2);
  EXPECT_NE(app.m_hCenterHook, nullptr);
  EXPECT_FALSE(main->IsZoomed());
  const DWORD style = main->GetStyle();
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_EQ(style & WS_CAPTION, 0u);
  RECT r{};
  main->GetWindowRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 2560);
  EXPECT_EQ(r.bottom, 994);
  EXPECT_EQ(apptest::Hives::getDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu", "CompanyInfo"),
            105u);
  EXPECT_TRUE(MMgetDisplayHost()->GetWorkspaceColor());
  EXPECT_FLOAT_EQ(MMgetDisplayHost()->GetScreenPixelSizeY(), 0.3f);

  // A box of the main window opens centred on the screen under the pointer.
  HWND box = harness::make("box", WS_POPUP | WS_VISIBLE, 10, 20, 300, 200, main->GetSafeHwnd());
  harness::move(2000, 100);
  harness::pump();
  SendMessageA(box, WM_INITDIALOG, 0, 0);
  RECT b{};
  GetWindowRect(box, &b);
  EXPECT_EQ(b.left, 1920 - 150);
  EXPECT_EQ(b.top, 512 - 100);
  DestroyWindow(box);
}

// A DICOMDIR folder on the command line fills the study list; closing then
// frees its nodes children first (a study's record points at its patient's).
TEST_F(InitInstanceTest, DicomDirOnTheCommandLineThenClose) {
  const testsupport::DicomdirMedia &media = testsupport::dicomdirMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  screens(1280, 1);
  const std::string folder = media / "main";
  ASSERT_TRUE(start({"-DicomDir", folder.c_str()}));
  auto *frame = dynamic_cast<CQyMainFrame *>(app.m_pMainWnd);
  ASSERT_TRUE(frame);
  ASSERT_TRUE(frame->GetStudyList());
  EXPECT_TRUE(frame->GetStudyList()->GetCurrentConnection());
  harness::pump();
  frame->PostMessage(WM_CLOSE);
  started = false;
  EXPECT_EQ(app.Run(), 0);
  EXPECT_FALSE(MMgetPixelReader().IsRunning());
}

// On a 16-bit display the frame warns at its creation and again after each
// system colour change; palette and true-colour displays give no warning.
TEST_F(InitInstanceTest, SixteenBitDisplayWarns) {
  struct Row {
    int bits;
    bool warns;
  } rows[] = {{32, false}, {16, true}, {8, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.bits);
    screens(1280, 1);
    DISPLAY_CONFIG c;
    DisplayGetConfig(&c);
    c.bitsPerPixel = r.bits;
    ASSERT_TRUE(DisplayConfigure(&c));
    UserResetPrompts();
    if (r.warns) UserScriptMessageBox(IDOK);
    ASSERT_TRUE(start());
    auto warnings = [] {
      size_t n = 0;
      for (const USER_PROMPT &p : UserTakePrompts())
        if (p.kind == USER_PROMPT::Kind::Box && (p.type & MB_ICONWARNING)) ++n;
      return n;
    };
    EXPECT_EQ(warnings(), r.warns ? 1u : 0u);
    if (r.warns) UserScriptMessageBox(IDOK);
    app.m_pMainWnd->SendMessage(WM_SYSCOLORCHANGE);
    EXPECT_EQ(warnings(), r.warns ? 1u : 0u);
    EXPECT_EQ(UserUnscriptedPrompts(), 0u);
    finish();
    QyResetStartupError();
  }
}

TEST_F(InitInstanceTest, PlainPathWithoutDicomDirIsReportedAndStartGoesOn) {
  screens(1280, 1);
  fs::create_directories(s.path("nothing"));
  testing::internal::CaptureStderr();
  const bool ok = start({s.path("nothing").c_str()});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ok);
  // One line with the reason; no box on the headless screen.
  EXPECT_NE(err.find("qyvu: The DICOMDIR of " + s.path("nothing") +
                     " cannot be read: it does not exist.\n"),
            std::string::npos)
      << err;
}

TEST_F(InitInstanceTest, MissingToolbarLayoutFailsWithOneLine) {
  screens(1280, 1);
  fs::remove(s.path("root/etc/toolbars.xml"));
  testing::internal::CaptureStderr();
  const bool ok = start();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_EQ(app.GetStartupExitCode(), 1);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // The program's one line names the file.
  size_t lines = 0;
  for (size_t at = err.find("qyvu: "); at != std::string::npos; at = err.find("qyvu: ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << err;
  const size_t line = err.find("qyvu: ");
  ASSERT_NE(line, std::string::npos) << err;
  EXPECT_NE(err.substr(line, err.find('\n', line) - line).find("toolbars.xml"), std::string::npos)
      << err;
}

// On a real medium: the study list shows the series a view names by its
// serial number, opens a series asked through the frame, and a second
// window on it shows every frame of the first.
SLnode *firstChild(SLdesktop *desktop, SLnode *node, int32_t type) {
  bool stop = false;
  if (!node || !desktop->LoadNode(node, false, &stop)) return nullptr;
  return node->FindFirstChildOfType(type);
}

std::set<CMMframe *> tileFrames(CQyWinView *view) {
  std::set<CMMframe *> out;
  CMMircList *tiles = view && view->GetGrid() ? view->GetGrid()->Flatten() : nullptr;
  if (!tiles) return out;
  for (POSITION t = tiles->GetHeadPosition(); t;)
    if (CIrc *tile = tiles->GetNextIrc(t)) out.insert(tile->GetFrame());
  tiles->Release();
  return out;
}

TEST_F(InitInstanceTest, AMediumsSeriesShownOpenedAndInASecondWindow) {
  const testsupport::DicomdirMedia &media = testsupport::dicomdirMedia();
  if (media.root.empty()) GTEST_SKIP() << media.reason;
  screens(1280, 1);
  ASSERT_TRUE(start({"-DicomDir", (media / "main").c_str()}));
  auto *frame = dynamic_cast<CQyMainFrame *>(app.m_pMainWnd);
  ASSERT_TRUE(frame);
  SLdesktop *desktop = frame->GetStudyList()->GetDesktop();
  ASSERT_TRUE(desktop && desktop->GetTreeList());
  // The first series of the first patient's first study that has images.
  CMMseriesNode *series = nullptr;
  for (BAcomposite *c = desktop->GetTreeList()->GetFirstItem(); c && !series;
       c = c->GetNextSibling()) {
    SLnode *study = firstChild(desktop, dynamic_cast<SLnode *>(c), DB_Study);
    for (SLnode *n = firstChild(desktop, study, DB_Series); n && !series;
         n = n->FindNextSiblingOfType(DB_Series))
      if (firstChild(desktop, n, DB_Image)) series = dynamic_cast<CMMseriesNode *>(n);
  }
  ASSERT_NE(series, nullptr);

  frame->SendMessage(MMgetMessage(kMMmsgShowActiveSeries), 0, series->GetSerial());
  EXPECT_TRUE(series->Has(CQyUITreeListItem::kSelected));

  ASSERT_TRUE(frame->OpenNode(series));
  auto *doc = [&]() -> CQyWinDoc * {
    for (int i = 0; i < 2000; ++i) {
      harness::pump();
      auto *d = dynamic_cast<CQyWinDoc *>(series->GetDocument());
      if (d && !series->HasOpenFiles()) return d;
      usleep(5000);
    }
    return nullptr;
  }();
  ASSERT_NE(doc, nullptr);
  const std::set<CMMframe *> all = [&] {
    std::set<CMMframe *> out;
    for (int32_t k = 0; k < doc->GetImageList()->GetCount(); ++k)
      out.insert(doc->GetImageList()->GetFrameAt(k));
    return out;
  }();
  ASSERT_FALSE(all.empty());
  POSITION p = doc->GetFirstViewPosition();
  auto *first = dynamic_cast<CQyWinView *>(doc->GetNextView(p));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tileFrames(first), all);

  frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdNewWindow);
  harness::pump();
  CQyWinView *second = nullptr;
  for (p = doc->GetFirstViewPosition(); p;)
    second = dynamic_cast<CQyWinView *>(doc->GetNextView(p));
  ASSERT_NE(second, first);
  EXPECT_EQ(tileFrames(second), all);
  EXPECT_EQ(doc->GetImageList()->GetCount(), static_cast<int32_t>(all.size()));
  EXPECT_EQ(frame->MDIGetActive(), second->GetParentFrame());
}

}  // namespace
