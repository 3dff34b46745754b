// The main frame's commands: synchronisation switches, tile layouts and the
// tile-layout choice, drops by format and cell, the palettes under the
// toolbar buttons by injected input, the bars' switches over the viewer's
// own bars, the memory pane after an idle pass, and the help file and the
// scanner through fake programs that record their argument vectors.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app_fixture.h"
#include "frame_fixture.h"
#include "app/QyMainFrameParts.h"
#include "base/BAappConfig.h"
#include "graphics/GRsettings.h"
#include "platform/win/controls/imagelist.h"
#include "platform/win/user/msgbox.h"
#include "ui/MultiMon.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer/sync/MMcontrastBars.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/sync/MMsynchro.h"
#include "viewer/render/MMirc.h"
#include "viewer/views/MMviewMosaic.h"
#include "ui/QyUIColorGrid.h"
#include "ui/QyUIIconPalette.h"
#include "Sl/SLmanager.h"
#include "support/plain_child_frame.h"
#include "support/window_centre.h"

namespace fs = std::filesystem;

namespace apptest {
namespace {

// Enable and check as an update handler leaves them (-1: untouched).
struct Probe : CCmdUI {
  int enabled = -1, checked = -1;
  void Enable(BOOL on) override {
    enabled = on ? 1 : 0;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int check) override { checked = check; }
};

Probe update(CCmdTarget *target, UINT id) {
  Probe probe;
  probe.m_nID = id;
  probe.DoUpdate(target, FALSE);
  return probe;
}

using support::centreOf;

// A button's image, and an icon drawn as an image of that list's size.
std::vector<uint32_t> buttonPixels(CToolBar *bar, UINT command) {
  TBBUTTONINFOA info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_IMAGE;
  if (bar->SendMessage(TB_GETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info)) < 0) return {};
  return listPixels(reinterpret_cast<HIMAGELIST>(bar->SendMessage(TB_GETIMAGELIST)), info.iImage);
}

std::vector<uint32_t> iconPixels(CToolBar *bar, UINT iconId) {
  int cx = 0, cy = 0;
  ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(bar->SendMessage(TB_GETIMAGELIST)), &cx, &cy);
  HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 1, 1);
  LPCSTR name = MAKEINTRESOURCEA(iconId);
  HICON icon = LoadIconA(AfxFindResourceHandle(name, RT_GROUP_ICON), name);
  ImageList_ReplaceIcon(list, -1, icon);
  DestroyIcon(icon);
  std::vector<uint32_t> out = listPixels(list, 0);
  ImageList_Destroy(list);
  return out;
}

class FrameCommands : public FrameTest {
 protected:
  // The tile layouts, the synchronisation switches and the drawing
  // settings are the process's: each test leaves them as it found them.
  void SetUp() override {
    FrameTest::SetUp();
    MultiMonSetScreenCount(1);
    for (int s = 0; s < kScreens; ++s) {
      MMgetTileMode(&saved[s].columns, &saved[s].rows, s);
      saved[s].full = MMisFullTileMode(s);
      MMsetFullTileMode(false, s);
      MMsetTileMode(-1, -1, s);
    }
    synchro = CSynchroBase::IsEnabled();
    strict = CSynchroBase::IsStackStrict();
    free = CSynchroBase::IsStackFree();
    drawing = GRsettings();
  }
  void TearDown() override {
    FrameTest::TearDown();
    MultiMonSetScreenCount(1);
    for (int s = 0; s < kScreens; ++s) {
      MMsetTileMode(saved[s].columns, saved[s].rows, s);
      MMsetFullTileMode(saved[s].full, s);
    }
    CSynchroBase::SetEnabled(synchro);
    CSynchroBase::SetStackStrict(strict);
    CSynchroBase::SetStackFree(free);
    GRsettings() = drawing;
  }
  static constexpr int kScreens = 8;
  struct Layout {
    int32_t columns = -1, rows = -1;
    bool full = false;
  } saved[kScreens];
  BOOL synchro = FALSE, strict = FALSE, free = FALSE;
  GRdrawingSettings drawing;
  bool createStepFrame() {
    stepFrame = FrameTest::createStepFrame(0, 0, 1280, 994);
    if (!stepFrame) return false;
    frame->ShowDrawingBar(true);
    frame->RecalcLayout();
    harness::pump();
    return true;
  }
  // Presses the drop-down arrow of command on toolbar slot; the palette
  // that opens runs the steps, then is cancelled.
  void dropDown(int32_t slot, UINT command, std::vector<std::function<void(HWND)>> steps) {
    CToolBar *bar = frame->GetToolBar(slot);
    ASSERT_NE(bar, nullptr);
    RECT r{};
    ASSERT_TRUE(bar->SendMessage(TB_GETRECT, command, reinterpret_cast<LPARAM>(&r)));
    buttonRect = r;
    bar->ClientToScreen(&buttonRect);
    stepFrame->steps = std::move(steps);
    stepFrame->next = 0;
    harness::down(buttonRect.right - 3, (buttonRect.top + buttonRect.bottom) / 2);
    harness::pump();
    harness::up(buttonRect.right - 3, (buttonRect.top + buttonRect.bottom) / 2);
    harness::pump();
    EXPECT_EQ(stepFrame->next, stepFrame->steps.size()) << command;
  }
  // The palette open now: the modal window the frame owns.
  static CWnd *openPalette() {
    HWND active = GetActiveWindow();
    return CWnd::FromHandle(active);
  }
  StepFrame *stepFrame = nullptr;
  RECT buttonRect{};
};

TEST_F(FrameCommands, SynchronisationAndStackSwitches) {
  ASSERT_TRUE(create());
  CSynchroBase::SetEnabled(FALSE);
  CSynchroBase::SetStackStrict(FALSE);
  CSynchroBase::SetStackFree(FALSE);
  struct Step {
    UINT command;
    int synchro, strict, free;
  };
  const Step steps[] = {
      {38054, 1, 0, 0}, {38054, 0, 0, 0},  // on, off
      {38165, 0, 1, 0},                    // strict on
      {38169, 0, 0, 1},                    // free on turns strict off
      {38169, 0, 0, 0},                    // free off, strict stays off
      {38169, 0, 0, 1}, {38165, 0, 1, 0},  // strict on turns free off
      {38165, 0, 0, 0},                    // strict off
  };
  for (const Step &s : steps) {
    frame->SendMessage(WM_COMMAND, s.command);
    EXPECT_EQ(CSynchroBase::IsEnabled() ? 1 : 0, s.synchro) << s.command;
    EXPECT_EQ(CSynchroBase::IsStackStrict() ? 1 : 0, s.strict) << s.command;
    EXPECT_EQ(CSynchroBase::IsStackFree() ? 1 : 0, s.free) << s.command;
    EXPECT_EQ(update(frame, 38054).checked, s.synchro);
    EXPECT_EQ(update(frame, 38165).checked, s.strict);
    EXPECT_EQ(update(frame, 38169).checked, s.free);
  }
}

TEST_F(FrameCommands, TileLayoutsAndTheTileChoice) {
  ASSERT_TRUE(create());
  MultiMonSetScreenCount(2);
  auto layout = [](int32_t s) {
    int32_t c = 0, r = 0;
    MMgetTileMode(&c, &r, s);
    return std::to_string(c) + "x" + std::to_string(r) + (MMisFullTileMode(s) ? " full" : "");
  };
  // Without an active view a pair goes to every screen.
  frame->ApplyTileLayout(2, 3);
  EXPECT_EQ(layout(0), "2x3");
  EXPECT_EQ(layout(1), "2x3");
  frame->ApplyTileLayout(-1, -1);
  EXPECT_EQ(layout(1), "-1x-1");
  frame->SetTileLayout(2, 0, 0);  // every screen: 0 full, the others one frame each
  EXPECT_EQ(layout(0), "0x0 full");
  EXPECT_EQ(layout(1), "1x1");
  // Screens outside the configured ones store nothing.
  for (int32_t screen : {-1, -7, 3, 8}) frame->SetTileLayout(screen, 4, 4);
  EXPECT_EQ(layout(0), "0x0 full");
  EXPECT_EQ(layout(1), "1x1");
  EXPECT_EQ(layout(3), "-1x-1");

  // The palette's choice changes something when a screen stores another
  // pair, or is full-tile while both the choice and its rows are set.
  struct Row {
    int32_t c0, r0;
    bool full0;
    int32_t c1, r1, columns, rows;
    bool changes;
  };
  const Row rows[] = {
      {2, 2, false, 2, 2, 2, 2, false},      {2, 2, false, 2, 2, 3, 2, true},
      {2, 2, false, 1, 1, 2, 2, true},       {2, 2, true, 2, 2, 2, 2, true},
      {-1, -1, true, -1, -1, -1, -1, false},
  };
  for (const Row &r : rows) {
    MMsetTileMode(r.c0, r.r0, 0);
    MMsetFullTileMode(r.full0, 0);
    MMsetTileMode(r.c1, r.r1, 1);
    MMsetFullTileMode(false, 1);
    EXPECT_EQ(frame->TileChoiceChanges(r.columns, r.rows), r.changes)
        << r.c0 << "x" << r.r0 << " " << r.columns << "x" << r.rows;
  }
}

TEST_F(FrameCommands, DropsByFormatAndCell) {
  ASSERT_TRUE(create());
  frame->MoveWindow(0, 0, 1000, 700);
  frame->ShowWindow(SW_SHOW);
  frame->RecalcLayout();
  harness::pump();
  CWnd *client = frame->GetMDIClientWnd();
  ASSERT_NE(client, nullptr);
  RECT c{};
  client->GetWindowRect(&c);
  // Frame client coordinates of a point at fractions of the MDI client.
  auto at = [&](double fx, double fy) {
    POINT p{c.left + static_cast<LONG>((c.right - c.left) * fx),
            c.top + static_cast<LONG>((c.bottom - c.top) * fy)};
    frame->ScreenToClient(&p);
    return p;
  };
  RECT frameClient{};
  frame->GetClientRect(&frameClient);
  const POINT statusBar{10, frameClient.bottom - 2};

  // Two columns on screen 0: both halves are cells.
  MMsetTileMode(2, 1, 0);
  EXPECT_TRUE(frame->CanDropAt(at(0.25, 0.5)));
  EXPECT_TRUE(frame->CanDropAt(at(0.75, 0.5)));
  EXPECT_FALSE(frame->CanDropAt(statusBar));
  // No cells and no full tile: nowhere; full tile: anywhere on the client.
  MMsetTileMode(-1, -1, 0);
  EXPECT_FALSE(frame->CanDropAt(at(0.5, 0.5)));
  MMsetFullTileMode(true, 0);
  EXPECT_TRUE(frame->CanDropAt(at(0.5, 0.5)));
  EXPECT_FALSE(frame->CanDropAt(statusBar));

  // Formats: the study list's two are taken (a window that is not alive
  // opens nothing), a view that is not there is refused, and so is any
  // other format or no object.
  auto *notAWindow = reinterpret_cast<CSLmanager *>(&c);
  const UINT_PTR list = reinterpret_cast<UINT_PTR>(notAWindow);
  struct Row {
    UINT format;
    UINT_PTR object;
    bool taken;
  };
  const Row rows[] = {{525, list, true},  {524, list, true}, {514, 12345, false},
                      {513, list, false}, {525, 0, false},   {2, list, false}};
  for (const Row &r : rows)
    EXPECT_EQ(frame->DropAt(r.object, r.format, at(0.5, 0.5)), r.taken) << r.format;

  // Off the client (the status bar) and on a minimised frame nothing is
  // taken; restored, the client takes drops again.
  EXPECT_FALSE(frame->DropAt(list, 525, statusBar));
  frame->ShowWindow(SW_MINIMIZE);
  harness::pump();
  EXPECT_FALSE(frame->CanDropAt(at(0.5, 0.5)));
  EXPECT_FALSE(frame->DropAt(list, 525, at(0.5, 0.5)));
  frame->ShowWindow(SW_RESTORE);
  harness::pump();
  EXPECT_TRUE(frame->CanDropAt(at(0.5, 0.5)));
  EXPECT_TRUE(frame->DropAt(list, 525, at(0.5, 0.5)));
}

TEST_F(FrameCommands, PalettesOpenBelowTheirButtonsAndSwapTheIcons) {
  ASSERT_TRUE(createStepFrame());
  // The standard toolbar is wider than the screen: the drawing toolbar
  // beside it comes into reach without it.
  frame->SendMessage(WM_COMMAND, 38129);
  frame->RecalcLayout();
  harness::pump();
  CToolBar *graphic = frame->GetToolBar(CQyMainFrame::kToolbarGraphic);
  ASSERT_NE(graphic, nullptr);
  ASSERT_TRUE(graphic->IsWindowVisible());
  struct Row {
    UINT command;
    int button;  // of the palette
    int32_t value;
    UINT icon;
    int *setting;
  };
  GRdrawingSettings &gr = GRsettings();
  const Row rows[] = {
      {38149, 1, 1, 6458, &gr.lineWidthIndex}, {38149, 2, 2, 6456, &gr.lineWidthIndex},
      {38146, 1, 1, 6475, &gr.arrowStyle},     {38138, 2, 2, 6463, &gr.textSizeIndex},
      {38138, 0, 0, 6467, &gr.textSizeIndex},
  };
  for (const Row &r : rows) {
    stepFrame->commands.clear();
    POINT opened{-1, -1};
    dropDown(CQyMainFrame::kToolbarGraphic, r.command,
             {[&](HWND) {
                RECT p{};
                openPalette()->GetWindowRect(&p);
                opened = POINT{p.left, p.top};
                auto *palette = dynamic_cast<CQyUIIconPalette *>(openPalette());
                ASSERT_NE(palette, nullptr);
                const POINT b = centreOf(palette->GetButton(r.button)->m_hWnd);
                harness::move(b.x, b.y);
              },
              [&](HWND) {
                auto *palette = dynamic_cast<CQyUIIconPalette *>(openPalette());
                const POINT b = centreOf(palette->GetButton(r.button)->m_hWnd);
                harness::move(b.x, b.y + 1);
              },
              [&](HWND) {
                auto *palette = dynamic_cast<CQyUIIconPalette *>(openPalette());
                const POINT b = centreOf(palette->GetButton(r.button)->m_hWnd);
                harness::up(b.x, b.y);
              }});
    harness::pump();
    // Below the button, at its left edge.
    EXPECT_EQ(opened.x, buttonRect.left) << r.command;
    EXPECT_EQ(opened.y, buttonRect.bottom) << r.command;
    // Stored, handed to the annotations, the icon swapped and the command
    // posted.
    const int32_t stored = r.command == 38149   ? frame->m_nLineWidthIndex
                           : r.command == 38146 ? frame->m_nArrowStyle
                                                : frame->m_nTextSizeIndex;
    EXPECT_EQ(stored, r.value) << r.command;
    EXPECT_EQ(*r.setting, r.value) << r.command;
    EXPECT_EQ(buttonPixels(graphic, r.command), iconPixels(graphic, r.icon)) << r.command;
    EXPECT_EQ(std::count(stepFrame->commands.begin(), stepFrame->commands.end(), r.command), 1)
        << r.command;
  }

  // The colour grid: a cell chosen is the drawing colour.
  stepFrame->commands.clear();
  dropDown(CQyMainFrame::kToolbarGraphic, 38048,
           {[&](HWND) {
              RECT p{};
              openPalette()->GetWindowRect(&p);
              EXPECT_EQ(p.left, buttonRect.left);
              EXPECT_EQ(p.top, buttonRect.bottom);
              CRect cell = CQyUIColorGrid::CellRect(CPoint(1, 0));
              POINT in{cell.CenterPoint().x, cell.CenterPoint().y};
              openPalette()->ClientToScreen(&in);
              harness::move(in.x, in.y);
            },
            [&](HWND) {
              CRect cell = CQyUIColorGrid::CellRect(CPoint(1, 0));
              POINT in{cell.CenterPoint().x, cell.CenterPoint().y};
              openPalette()->ClientToScreen(&in);
              harness::down(in.x, in.y);
              harness::up(in.x, in.y);
            }});
  harness::pump();
  const COLORREF chosen = CQyUIColorGrid::StaticColor(CQyUIColorGrid::PaletteIndex(CPoint(1, 0)));
  EXPECT_EQ(frame->m_crDrawColor, chosen);
  EXPECT_EQ(gr.color, chosen);
  EXPECT_EQ(std::count(stepFrame->commands.begin(), stepFrame->commands.end(), 38048u), 1);
}

TEST_F(FrameCommands, TileChoiceFromThePaletteRetilesAndSwapsTheIcon) {
  ASSERT_TRUE(createStepFrame());
  CToolBar *standard = frame->GetToolBar(CQyMainFrame::kToolbarStandard);
  ASSERT_NE(standard, nullptr);
  // Button 1 of the tile palette is two columns, one row.
  dropDown(CQyMainFrame::kToolbarStandard, 38183,
           {[&](HWND) {
              auto *palette = dynamic_cast<CQyUIIconPalette *>(openPalette());
              ASSERT_NE(palette, nullptr);
              const POINT b = centreOf(palette->GetButton(1)->m_hWnd);
              harness::move(b.x, b.y);
            },
            [&](HWND) {
              auto *palette = dynamic_cast<CQyUIIconPalette *>(openPalette());
              const POINT b = centreOf(palette->GetButton(1)->m_hWnd);
              harness::move(b.x, b.y + 1);
            },
            [&](HWND) {
              auto *palette = dynamic_cast<CQyUIIconPalette *>(openPalette());
              const POINT b = centreOf(palette->GetButton(1)->m_hWnd);
              harness::up(b.x, b.y);
            }});
  harness::pump();
  int32_t c = 0, r = 0;
  MMgetTileMode(&c, &r, 0);
  EXPECT_EQ(c * 100 + r, 201);
  EXPECT_EQ(buttonPixels(standard, 38183), iconPixels(standard, 6409));
}

TEST_F(FrameCommands, FramePickerRetilesTheScreenUnderThePointer) {
  ASSERT_TRUE(createStepFrame());
  POINT at{300, 200};
  frame->ShowGridSizePicker(at);
  harness::pump();
  HWND picker = WindowFromPoint(POINT{at.x + 1, at.y + 1});
  ASSERT_NE(picker, frame->m_hWnd);
  // Three columns, two rows: the pointer over that cell, then a click.
  RECT w{};
  GetWindowRect(picker, &w);
  const POINT p{w.left + CQyUIGridSizePicker::kMargin + 2 * CQyUIGridSizePicker::kCell + 11,
                w.top + CQyUIGridSizePicker::kMargin + CQyUIGridSizePicker::kCell + 11};
  harness::move(p.x, p.y);
  harness::pump();
  harness::click(p.x, p.y);
  harness::pump();
  EXPECT_FALSE(IsWindow(picker));
  int32_t c = 0, r = 0;
  MMgetTileMode(&c, &r, 0);
  EXPECT_EQ(c * 100 + r, 302);
  EXPECT_FALSE(MMisFullTileMode(0));
}

TEST_F(FrameCommands, ViewerBarsToggleAndShowChecked) {
  QySetDockingBarMaker(QyMakeViewerBar);
  ASSERT_TRUE(create());
  frame->ShowWindow(SW_SHOW);
  harness::pump();
  for (UINT command : {38078u, 38079u, 38081u}) {
    EXPECT_EQ(update(frame, command).checked, 0) << command;
    frame->SendMessage(WM_COMMAND, command);
    harness::pump();
    EXPECT_EQ(update(frame, command).checked, 1) << command;
    frame->SendMessage(WM_COMMAND, command);
    harness::pump();
    EXPECT_EQ(update(frame, command).checked, 0) << command;
  }
  // The window/level bar takes a view's drag.
  frame->UpdateContrastBars(400.0f, 40.0f);
  EXPECT_EQ(QyMakeViewerBar(frame, 6999, 59500), nullptr);
}

// The study-list switch is checked while the list shows, however it was
// hidden (its own close box too).
TEST_F(FrameCommands, StudyListSwitchShowsTheListsVisibility) {
  ASSERT_TRUE(create());
  ASSERT_EQ(frame->PostCreate(), 0);
  frame->ShowWindow(SW_SHOW);
  harness::pump();
  CSLmanager *list = frame->GetStudyList();
  ASSERT_NE(list, nullptr);
  const int at = update(frame, CQyMainFrame::kCmdOpenSelection).checked;
  EXPECT_EQ(at, list->IsVisible() ? 1 : 0);
  if (!list->IsVisible()) frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdOpenSelection);
  harness::pump();
  ASSERT_TRUE(list->IsVisible());
  EXPECT_EQ(update(frame, CQyMainFrame::kCmdOpenSelection).checked, 1);
  list->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  harness::pump();
  EXPECT_FALSE(list->IsVisible());
  EXPECT_EQ(update(frame, CQyMainFrame::kCmdOpenSelection).checked, 0);
  frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdOpenSelection);
  harness::pump();
  EXPECT_TRUE(list->IsVisible());
  EXPECT_EQ(update(frame, CQyMainFrame::kCmdOpenSelection).checked, 1);
}

TEST_F(FrameCommands, MemoryPaneIsFormattedFromTheStartAndByTheIdlePass) {
  MMgetMemoryCounters().Reset();
  ASSERT_TRUE(create());
  CStatusBar *status = frame->GetStatusBar();
  const std::string first(status->GetPaneText(status->CommandToIndex(38182)));
  EXPECT_EQ(first.rfind("Images 0K, memory ", 0), 0u) << first;
  frame->ShowWindow(SW_SHOW);
  MMgetMemoryCounters().Add(CMMmemoryCounters::kKindMemory, 1, 20480 * 1024);
  AfxCallWndProc(frame, frame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
  frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  const std::string text(status->GetPaneText(status->CommandToIndex(38182)));
  EXPECT_EQ(text.find('%' + std::string("s")), std::string::npos) << text;
  EXPECT_EQ(text.rfind("Images 20.0M, memory ", 0), 0u) << text;
  MMgetMemoryCounters().Reset();
}

// Fake programs on PATH and in the bin folder that write their argument
// vector, one argument a line.
class OutsidePrograms : public FrameCommands {
 protected:
  void SetUp() override {
    FrameCommands::SetUp();
    root = fs::path(scratch.root);
    fs::create_directories(root / "path");
    fs::create_directories(root / "bin");
    recorded = std::make_unique<RecordedArguments>((root / "argv.log").string());
    fake(root / "path" / "xdg-open");
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", ((root / "path").string() + ":" + oldPath).c_str(), 1);
  }
  // The scratch folder as the root folder, once the frame has its toolbars.
  void useRoot() {
    setenv("KORVENT_MM_ROOT_FOLDER", (root.string() + "/").c_str(), 1);
    resetAppConfig();
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    recorded.reset();
    unsetenv("KORVENT_MM_ROOT_FOLDER");
    resetAppConfig();
    FrameCommands::TearDown();
  }
  void fake(const fs::path &p) { RecordedArguments::fake(p.string()); }
  std::vector<std::string> launched(bool wait = true) { return recorded->launched(wait); }
  Scratch scratch;
  fs::path root;
  std::unique_ptr<RecordedArguments> recorded;
  std::string oldPath;
};

TEST_F(OutsidePrograms, HelpOpensOnlyAFileOfTheRootFolder) {
  ASSERT_TRUE(create());
  useRoot();
  std::ofstream(root / "Help.pdf") << "%PDF-1.4\n";
  std::ofstream(root / "Guide; rm -rf x.pdf") << "%PDF-1.4\n";
  fs::create_directories(root / "sub");
  std::ofstream(root / "sub" / "Inner.pdf") << "%PDF-1.4\n";
  struct Row {
    const char *config;  // AppConfig.ini's MISC section, or null: none
    const char *opened;  // the one argument, or null: message 6613
  };
  const Row rows[] = {
      {nullptr, "Help.pdf"},
      {"HelpFileName=Guide; rm -rf x.pdf\n", "Guide; rm -rf x.pdf"},
      {"HelpFileName=sub/Inner.pdf\n", nullptr},
      {"HelpFileName=../Help.pdf\n", nullptr},
      {"HelpFileName=Missing.pdf\n", nullptr},
      {"HelpFileName=sub\n", nullptr},
  };
  for (const Row &r : rows) {
    fs::remove(root / "AppConfig.ini");
    if (r.config) std::ofstream(root / "AppConfig.ini") << "[MISC]\n" << r.config;
    resetAppConfig();
    UserResetPrompts();
    if (!r.opened) UserScriptMessageBox(IDOK);
    frame->SendMessage(WM_COMMAND, 57670);
    const std::vector<USER_PROMPT> prompts = UserTakePrompts();
    if (r.opened) {
      EXPECT_EQ(launched(), (std::vector<std::string>{(root / "path" / "xdg-open").string(),
                                                      (root / r.opened).string()}))
          << r.config;
      EXPECT_TRUE(prompts.empty()) << r.config;
    } else {
      EXPECT_TRUE(launched(false).empty()) << r.config;
      ASSERT_EQ(prompts.size(), 1u) << r.config;
      EXPECT_EQ(prompts[0].text, "The help file cannot be opened (error 2).");
    }
  }
}

TEST_F(OutsidePrograms, ScannerStartsFromItsArgumentVectorAndIsReaped) {
  ASSERT_TRUE(create());
  useRoot();
  // Not there, or not executable: nothing starts.
  frame->SendMessage(WM_COMMAND, 38175);
  EXPECT_EQ(QyStartScanner(), -1);
  std::ofstream(root / "bin" / "RuViriver") << "#!/bin/sh\n";
  fs::permissions(root / "bin" / "RuViriver", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(QyStartScanner(), -1);

  fake(root / "bin" / "RuViriver");
  frame->SendMessage(WM_COMMAND, 38175);
  EXPECT_EQ(launched(), (std::vector<std::string>{(root / "bin" / "RuViriver").string()}));
  const pid_t pid = QyStartScanner();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(launched().size(), 1u);
  // Reaped once it ended: its process entry goes (a zombie would stay).
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    gone = !fs::exists("/proc/" + std::to_string(pid));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(FrameCommands, NewWindowWithoutASeriesWindowSaysTheCommandFailed) {
  ASSERT_TRUE(create());
  UserResetPrompts();
  UserScriptMessageBox(IDOK);
  frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdNewWindow);
  const std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  CString failed;
  failed.LoadString(AFX_IDP_COMMAND_FAILURE);
  EXPECT_EQ(prompts[0].text, std::string(failed));
  EXPECT_EQ(frame->MDIGetActive(), nullptr);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A series frame without patients or studies.
using support::PlainFrame;

TEST_F(FrameCommands, AViewDroppedOnACellMovesItsFrameThere) {
  ASSERT_TRUE(create());
  frame->MoveWindow(0, 0, 1000, 700);
  frame->ShowWindow(SW_SHOW);
  frame->RecalcLayout();
  harness::pump();
  MMsetTileMode(2, 1, 0);
  auto *client = static_cast<CMMmdiClient *>(frame->GetMDIClientWnd());
  ASSERT_NE(client, nullptr);
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CMMviewMosaic);
  auto *child = new PlainFrame;
  ASSERT_TRUE(child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                            CRect(0, 0, 200, 150), frame, &context));
  auto *view = dynamic_cast<CMMview *>(
      CWnd::FromHandlePermanent(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST)));
  ASSERT_NE(view, nullptr);
  child->InitialUpdateFrame(nullptr, TRUE);
  harness::pump();
  RECT cells[2]{};
  ASSERT_TRUE(client->GetTileCellRects(1, 2, 0, cells, kMMtileCellGap));
  for (int cell : {1, 0}) {
    // The cell's centre, in the frame's client coordinates.
    POINT at{(cells[cell].left + cells[cell].right) / 2,
             (cells[cell].top + cells[cell].bottom) / 2};
    client->ClientToScreen(&at);
    frame->ScreenToClient(&at);
    ASSERT_TRUE(frame->CanDropAt(at));
    EXPECT_TRUE(frame->DropAt(static_cast<UINT_PTR>(view->GetSerial()), 514, at)) << cell;
    harness::pump();
    RECT placed{};
    child->GetWindowRect(&placed);
    client->ScreenToClient(&placed);
    const POINT middle{(placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2};
    EXPECT_TRUE(PtInRect(&cells[cell], middle)) << cell;
  }
  child->DestroyWindow();
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Window > Tile shows every series window: three windows over a 1 x 1
// grid are tiled in the automatic grid; a grid with room for them stays.
TEST_F(FrameCommands, TileCommandShowsEveryWindow) {
  ASSERT_TRUE(create());
  frame->MoveWindow(0, 0, 1000, 700);
  frame->ShowWindow(SW_SHOW);
  frame->RecalcLayout();
  harness::pump();
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CMMviewMosaic);
  std::vector<PlainFrame *> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(new PlainFrame);
    ASSERT_TRUE(children.back()->Create(nullptr, "Series",
                                        WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                        CRect(0, 0, 200, 150), frame, &context));
    children.back()->InitialUpdateFrame(nullptr, TRUE);
  }
  harness::pump();
  const auto cells = [&] {
    std::string out;
    for (PlainFrame *f : children) out += std::to_string(f->GetTileCell()) + " ";
    return out;
  };
  struct Row {
    int32_t columns, rows;
    const char *layout;
    const char *cells;
  } table[] = {{3, 1, "3x1", "2 1 0 "}, {1, 1, "2x2 full", "2 1 0 "}};
  for (const Row &r : table) {
    MMsetFullTileMode(false, 0);
    MMsetTileMode(r.columns, r.rows, 0);
    frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdTile);
    harness::pump();
    int32_t c = 0, w = 0;
    MMgetTileMode(&c, &w, 0);
    EXPECT_EQ(std::to_string(c) + "x" + std::to_string(w) + (MMisFullTileMode(0) ? " full" : ""),
              r.layout);
    EXPECT_EQ(cells(), r.cells) << r.layout;
  }
  for (PlainFrame *f : children) f->DestroyWindow();
}

TEST_F(FrameCommands, TileLayoutGoesToTheActiveViewsScreen) {
  ASSERT_TRUE(create());
  MultiMonSetScreenCount(2);
  frame->MoveWindow(0, 0, 1280, 994);
  frame->ShowWindow(SW_SHOW);
  frame->RecalcLayout();
  harness::pump();
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CMMviewMosaic);
  auto *child = new PlainFrame;
  // On the right half: screen 1.
  ASSERT_TRUE(child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                            CRect(800, 100, 1000, 250), frame, &context));
  child->InitialUpdateFrame(nullptr, TRUE);
  frame->ActivateChild(child);
  harness::pump();
  ASSERT_NE(dynamic_cast<CMMview *>(frame->GetActiveChildView()), nullptr);
  auto layout = [](int32_t s) {
    int32_t c = 0, r = 0;
    MMgetTileMode(&c, &r, s);
    return std::to_string(c) + "x" + std::to_string(r);
  };
  frame->ApplyTileLayout(3, 2);
  EXPECT_EQ(layout(0), "-1x-1");
  EXPECT_EQ(layout(1), "3x2");
  // The window placement's own mode goes to every screen.
  frame->ApplyTileLayout(-1, -1);
  EXPECT_EQ(layout(0), "-1x-1");
  EXPECT_EQ(layout(1), "-1x-1");
  child->DestroyWindow();
}

}  // namespace
}  // namespace apptest

namespace apptest {

// A mosaic view with a current tile that records the size modes it is given.
class SizeModeView : public CMMviewMosaic {
  DECLARE_DYNCREATE(SizeModeView)
 public:
  SizeModeView() { m_tile->SetZoomMode(0); }
  ~SizeModeView() override { m_tile->Release(); }
  CIrc *GetCurrentTile() override { return m_tile; }
  void SetZoomMode(int32_t mode) override { modes.push_back(mode); }
  std::vector<int32_t> modes;

 private:
  CIrc *m_tile = new CIrc;
};
IMPLEMENT_DYNCREATE(SizeModeView, CMMviewMosaic)

namespace {

TEST_F(FrameCommands, SizeModeChoiceGoesToTheActiveView) {
  ASSERT_TRUE(createStepFrame());
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(SizeModeView);
  auto *child = new PlainFrame;
  ASSERT_TRUE(child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                            CRect(300, 300, 600, 500), frame, &context));
  child->InitialUpdateFrame(nullptr, TRUE);
  frame->ActivateChild(child);
  harness::pump();
  auto *view = dynamic_cast<SizeModeView *>(frame->GetActiveChildView());
  ASSERT_NE(view, nullptr);
  POINT opened{-1, -1};
  // The palette's first button is "fit" (2).
  dropDown(CQyMainFrame::kToolbarStandard, 38159,
           {[&](HWND) {
              RECT p{};
              openPalette()->GetWindowRect(&p);
              opened = POINT{p.left, p.top};
              auto *palette = dynamic_cast<CQyUIIconPalette *>(openPalette());
              ASSERT_NE(palette, nullptr);
              const POINT b = centreOf(palette->GetButton(0)->m_hWnd);
              harness::move(b.x, b.y);
            },
            [&](HWND) {
              auto *palette = dynamic_cast<CQyUIIconPalette *>(openPalette());
              const POINT b = centreOf(palette->GetButton(0)->m_hWnd);
              harness::move(b.x, b.y + 1);
            },
            [&](HWND) {
              auto *palette = dynamic_cast<CQyUIIconPalette *>(openPalette());
              const POINT b = centreOf(palette->GetButton(0)->m_hWnd);
              harness::up(b.x, b.y);
            }});
  harness::pump();
  EXPECT_EQ(opened.x, buttonRect.left);
  EXPECT_EQ(opened.y, buttonRect.bottom);
  EXPECT_EQ(view->modes, (std::vector<int32_t>{2}));
  child->DestroyWindow();
}

}  // namespace
}  // namespace apptest
