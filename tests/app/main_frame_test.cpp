// The main frame: its window with the pruned menu, the toolbars the layout
// file names, the status bar, the study list and the stand-ins of the parts
// built elsewhere; the toolbar icon swaps; status messages; a picture of
// the whole frame.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Sl/SLnode.h"
#include "app/QyDdeCommand.h"
#include "frame_fixture.h"
#include "graphics/GRsettings.h"
#include "report/RPmanager.h"
#include "report/RPresource.h"
#include "report/RPreportNode.h"
#include "Ob_db/Db/DBalloc.h"
#include "objects/OBhub.h"
#include "viewer/model/MMnodeFactory.h"
#include "base/BAsettingsKey.h"
#include "platform/win/controls/imagelist.h"
#include "platform/win/display/display.h"
#include "platform/win/kernel/globalmem.h"
#include "platform/win/user/msgbox.h"
#include "support/golden.h"
#include "ui/MultiMon.h"
#include "ui/QyUIGridSizePicker.h"
#include "ui/QyUIWaitDialog.h"
#include "viewer/model/MMpixelBuffers.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/views/MMstatusBar.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/views/MMdisplaySession.h"

namespace {

using apptest::FrameTest;

// Reads by position, so it works for popup entries too. The zeroed buffer makes a failing call
// give an empty string, and a label is cut at 127 characters. The ampersand that marks the access
// key stays in the text, so expected labels are written with it.
std::string itemText(HMENU menu, int position) {
  char text[128] = {};
  GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

// Every command of a menu and its submenus; separators as 0.
void collect(HMENU menu, std::vector<UINT> &ids) {
  // Walks depth first and adds the leaves to the same vector, so the caller cannot tell which menu
  // an ID came from. An invalid menu has an item count of -1 and adds nothing.
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // The submenu test has to come first, because GetMenuItemID gives -1 rather than a command for
    // an entry that opens a popup. That value would otherwise land in the list.
    if (HMENU sub = GetSubMenu(menu, i))
      collect(sub, ids);
    else
      ids.push_back(GetMenuItemID(menu, i));
  }
}

bool contains(const std::vector<UINT> &ids, UINT id) {
  for (UINT i : ids)
    if (i == id) return true;
  return false;
}

TEST_F(FrameTest, CreatesWithPrunedMenuToolbarsStatusBarAndStudyList) {
  ASSERT_TRUE(create());
  // PostCreate is a second step after the window exists and returns 0 on success; the study list
  // is looked at only after it.
  ASSERT_EQ(frame->PostCreate(), 0);
  EXPECT_EQ(frame->GetStudyList() != nullptr, true);

  // The title is the first part of string 128.
  CString title;
  frame->GetWindowText(title);
  EXPECT_STREQ(title, "CD-ROM Viewer");

  // The third menu is gone, and with it every "advanced" entry.
  HMENU bar = ::GetMenu(frame->GetSafeHwnd());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  EXPECT_EQ(itemText(bar, 0), "&File");
  EXPECT_EQ(itemText(bar, 1), "&View");
  EXPECT_EQ(itemText(bar, 2), "&Help");
  std::vector<UINT> ids;
  collect(bar, ids);
  // The IDs are looked up in the flattened list, so an entry that merely moved to another menu
  // would still be found and fail here.
  for (UINT gone : {38033u, 38175u, 38069u, 38157u, 38179u, 38088u, 38181u, 38161u, 38151u, 38127u,
                    38070u, 38190u, 38128u, 38156u})
    EXPECT_FALSE(contains(ids, gone)) << gone;
  for (UINT kept : {38024u, 57601u, 38195u, 38025u, 38135u, 57665u, 38183u, 57648u, 38129u, 38186u,
                    38188u, 38185u, 38078u, 38079u, 38081u, 57667u, 57664u})
    EXPECT_TRUE(contains(ids, kept)) << kept;
  // No separator starts, ends or doubles in the pruned menus.
  for (int m = 0; m < 2; ++m) {
    // Covers positions 0 and 1, the File and View popups; the Help popup is not examined for
    // separators.
    HMENU popup = GetSubMenu(bar, m);
    const int n = GetMenuItemCount(popup);
    ASSERT_GT(n, 0);
    EXPECT_NE(GetMenuItemID(popup, 0), 0u);
    EXPECT_NE(GetMenuItemID(popup, n - 1), 0u);
    // Starts at 1 so that an entry can be compared with the one before it. Two neighbours with ID
    // 0 are a doubled separator.
    for (int i = 1; i < n; ++i)
      EXPECT_FALSE(GetMenuItemID(popup, i) == 0 && GetMenuItemID(popup, i - 1) == 0) << m << i;
  }

  // The six toolbars of the shipped layout, with their titles.
  const char *titles[] = {"Standard", "Drawing", "Processing", "Mosaic", "Mouse", "Advanced"};
  // The slot number indexes the titles, so the order of the array must follow the slot order and
  // its length must match kToolbarCount.
  for (int slot = 0; slot < CQyMainFrame::kToolbarCount; ++slot) {
    CToolBar *tb = frame->GetToolBar(slot);
    ASSERT_NE(tb, nullptr) << slot;
    CString text;
    tb->GetWindowText(text);
    EXPECT_STREQ(text, titles[slot]);
  }
  // CommandToIndex gives -1 for a command the bar lacks, and 0 is a valid position, hence the
  // comparison with -1 rather than 0.
  EXPECT_GT(frame->GetToolBar(CQyMainFrame::kToolbarStandard)->CommandToIndex(38183), -1);

  // The status bar: seven panes, the state icon's pane 16 pixels wide.
  CStatusBar *status = frame->GetStatusBar();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetDlgCtrlID(), 59393);
  // The first two panes share ID 0, so an ID cannot tell them apart. They are addressed by index,
  // as the width check on pane 1 does below.
  const UINT panes[] = {0, 0, 38158, 38182, 59137, 59138, 59139};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(status->GetItemID(i), panes[i]) << i;
  UINT id, style;
  int width;
  status->GetPaneInfo(1, id, style, width);
  EXPECT_EQ(width, 16);

  // The MDI client is the viewer's, the frame the viewer's shell and host.
  ASSERT_NE(frame->GetMDIClientWnd(), nullptr);
  // FromHandlePermanent returns just a wrapper that is already attached to the handle, never a
  // temporary one. Equality therefore shows that the frame's own client object is bound to the MDI
  // client window.
  EXPECT_EQ(CWnd::FromHandlePermanent(frame->m_hWndMDIClient), frame->GetMDIClientWnd());
  // The frame implements several interfaces, and the cast gives the address of that particular
  // base, which is what was registered.
  EXPECT_EQ(MMgetShell(), static_cast<MMshell *>(frame));
  EXPECT_EQ(MMgetMainWindow(), frame->GetSafeHwnd());
  EXPECT_EQ(MMgetDisplayHost(), static_cast<CMMdisplayHost *>(frame));
  EXPECT_TRUE(MMgetPixelReader().IsRunning());
  EXPECT_EQ(frame->OpenProgramDrive(), nullptr);
  EXPECT_EQ(frame->GetActiveChildView(), nullptr);  // no child frame yet
  RECT client{};
  frame->GetMDIClientRect(&client);
  EXPECT_GT(client.right - client.left, 0);

  // Destroyed inside the test so that the process-wide registrations can be read once the frame is
  // gone: no shell is left, the display host falls back to a non-null one, and the pixel reader
  // has stopped.
  destroy();
  EXPECT_EQ(MMgetShell(), nullptr);
  EXPECT_EQ(MMgetDisplayHost() == nullptr, false);  // the default host again
  EXPECT_FALSE(MMgetPixelReader().IsRunning());
}

TEST_F(FrameTest, ToolbarWithoutLayoutEntryIsAbsentAndShownUnchecked) {
  // The layout has to be in place before create(), since the frame reads it while it is being
  // created.
  useToolbarLayout(shippedLayoutWithout("advanced"));
  ASSERT_TRUE(create());
  EXPECT_EQ(frame->GetToolBar(CQyMainFrame::kToolbarAdvanced), nullptr);
  // Stops below the Advanced slot: a missing layout entry must leave the other bars in their own
  // slots instead of shifting them.
  for (int slot = 0; slot < CQyMainFrame::kToolbarAdvanced; ++slot)
    EXPECT_NE(frame->GetToolBar(slot), nullptr) << slot;
  // Its switch shows unchecked and does nothing.
  struct Probe : CCmdUI {
    // Starts at -1, so a 0 afterwards proves that the update handler really called SetCheck and
    // did not simply leave the probe untouched.
    int checked = -1;
    void SetCheck(int n) override { checked = n; }
  } probe;
  probe.m_nID = 38128;
  probe.DoUpdate(frame, FALSE);
  EXPECT_EQ(probe.checked, 0);
  // There is no assertion here: the check is that the command handler returns although its toolbar
  // pointer is null.
  frame->SendMessage(WM_COMMAND, 38128);
}

// Kept at file scope because the startupError lambdas capture nothing. It outlives a single test,
// so each user clears it before calling create().
std::vector<std::string> g_causes;

TEST_F(FrameTest, WithoutLayoutFileNoFrameAndTheCauseIsNamed) {
  QyMainFrameHooks hooks;
  hooks.startupError = [](const char *cause) { g_causes.push_back(cause); };
  QySetMainFrameHooks(hooks);
  // Three ways for the layout to be unusable: empty text, XML that breaks off inside an element,
  // and text that is no XML. Each must end in one reported cause, not in a frame with no toolbars.
  for (const char *xml : {"", "<toolbars><toolbar name=\"standard\">", "not xml at all"}) {
    g_causes.clear();
    useToolbarLayout(xml);
    EXPECT_FALSE(create()) << xml;
    ASSERT_EQ(g_causes.size(), 1u) << xml;
    EXPECT_NE(g_causes[0].find("toolbars.xml"), std::string::npos) << g_causes[0];
    EXPECT_NE(g_causes[0].find("/config"), std::string::npos) << g_causes[0];  // where it looked
    // A failed creation must leave nothing registered or running, because the next round of the
    // loop starts another frame in the same process.
    EXPECT_EQ(MMgetShell(), nullptr);
    EXPECT_FALSE(MMgetPixelReader().IsRunning());
  }
}

TEST_F(FrameTest, BarSwitchesShowAndHideTheirToolbars) {
  ASSERT_TRUE(create());
  CToolBar *mouse = frame->GetToolBar(CQyMainFrame::kToolbarMouse);
  ASSERT_NE(mouse, nullptr);
  // IsWindowVisible also depends on the parent windows, so with the frame hidden the toolbar would
  // read as invisible whatever its own state.
  frame->ShowWindow(SW_SHOW);
  ASSERT_TRUE(mouse->IsWindowVisible());
  frame->SendMessage(WM_COMMAND, 38185);
  harness::pump();
  EXPECT_FALSE(mouse->IsWindowVisible());
  frame->SendMessage(WM_COMMAND, 38185);
  harness::pump();
  EXPECT_TRUE(mouse->IsWindowVisible());
}

// Counts the stand-ins' calls.
struct Calls {
  int callback = 0, initialize = 0, terminate = 0, release = 0, bars = 0;
  CQyMainFrame *seen = nullptr;
  // An input rather than a counter: what RecordingReports::Initialize returns. Assigning a fresh
  // Calls{} puts it back to 1, success, and the failure test sets it to 0.
  int32_t initializeResult = 1;
  std::vector<UINT> templates;
};
// Shared by the captureless lambdas and RecordingReports, and it survives from one test to the
// next, so a test that reads it resets it first.
Calls g_calls;

class RecordingReports : public CRPmanager {
 public:
  // Reference counting is inert because the object has static storage and must never be deleted.
  // Release just counts, so a test can check that the frame gave its reference back.
  void AddRef() override {}
  void Release() override { ++g_calls.release; }
  int32_t Initialize(CSLmanager *studyList, CWnd *owner) override {
    ++g_calls.initialize;
    EXPECT_NE(studyList, nullptr);
    EXPECT_NE(owner, nullptr);
    return g_calls.initializeResult;
  }
  void Terminate() override { ++g_calls.terminate; }
};
RecordingReports g_reports;

TEST_F(FrameTest, CreationStepsReachTheStandIns) {
  g_calls = Calls{};
  QySetReportManagerGetter([]() -> CRPmanager * { return &g_reports; });
  // Must be installed before create(), which makes the docking bars. The template IDs are recorded
  // in call order, and the comparison further down therefore fixes the order of creation too.
  QySetDockingBarMaker([](CFrameWnd *f, UINT templateId, UINT barId) -> CControlBar * {
    ++g_calls.bars;
    g_calls.templates.push_back(templateId);
    // An empty toolbar stands in for the bar of the template.
    auto *bar = new CToolBar;
    if (!bar->Create(f, WS_CHILD | WS_VISIBLE | CBRS_RIGHT, barId)) {
      // Without a window nothing else would free the object, so the failure path deletes it
      // itself.
      delete bar;
      return nullptr;
    }
    // Hands ownership to the window: an MFC control bar with this flag deletes itself when its
    // window is destroyed, so the test keeps no pointer to free.
    bar->m_bAutoDelete = TRUE;
    return bar;
  });
  QyMainFrameHooks hooks;
  // Static so that a lambda without captures can reach it. The assignment on the next line is
  // needed as well, because the initialiser runs once per process, even when the test is repeated.
  static int loads = 0;
  loads = 0;
  hooks.loadViewerSettings = [] { ++loads; };
  QySetMainFrameHooks(hooks);
  HICON big = LoadIconA(nullptr, IDI_APPLICATION), small = LoadIconA(nullptr, IDI_INFORMATION);
  ASSERT_TRUE(create(
      [](CQyMainFrame *f) {
        ++g_calls.callback;
        g_calls.seen = f;
      },
      big, small));
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(g_calls.callback, 1);
  EXPECT_EQ(g_calls.seen, frame);
  EXPECT_EQ(frame->GetIcon(TRUE), big);
  EXPECT_EQ(frame->GetIcon(FALSE), small);
  EXPECT_EQ(g_calls.templates, (std::vector<UINT>{6015, 6016, 6024}));
  for (UINT id : {59398u, 59399u, 59400u}) {
    CControlBar *bar = frame->GetControlBar(id);
    ASSERT_NE(bar, nullptr) << id;
    EXPECT_FALSE(bar->IsWindowVisible()) << id;  // hidden until asked for
  }
  // The window/level bar's switch shows it.
  frame->ShowWindow(SW_SHOW);
  frame->SendMessage(WM_COMMAND, 38078);
  harness::pump();
  EXPECT_TRUE(frame->GetControlBar(59398)->IsWindowVisible());

  ASSERT_EQ(frame->PostCreate(), 0);
  // Together with the two counts after destroy() this follows the manager's life: one Initialize
  // by the end of PostCreate, then one Terminate and one Release as the frame goes down.
  EXPECT_EQ(g_calls.initialize, 1);
  destroy();
  EXPECT_EQ(g_calls.terminate, 1);
  EXPECT_EQ(g_calls.release, 1);
}

TEST_F(FrameTest, FailingStandInsFailTheStart) {
  g_calls = Calls{};
  // A bar that cannot be made: no window.
  QySetDockingBarMaker([](CFrameWnd *, UINT, UINT) -> CControlBar * { return nullptr; });
  EXPECT_FALSE(create());
  // Withdraws the failing maker, as otherwise the two create() calls below would fail as well and
  // PostCreate would not be reached.
  QySetDockingBarMaker(nullptr);
  // A report manager that refuses: PostCreate fails.
  g_calls.initializeResult = 0;
  QySetReportManagerGetter([]() -> CRPmanager * { return &g_reports; });
  ASSERT_TRUE(create());
  // Unlike a bar that cannot be made, this failure comes after the window exists. The frame is
  // still there and has to be destroyed before the next create().
  EXPECT_EQ(frame->PostCreate(), -1);
  // No report manager at all.
  destroy();
  QySetReportManagerGetter([]() -> CRPmanager * { return nullptr; });
  ASSERT_TRUE(create());
  EXPECT_EQ(frame->PostCreate(), -1);
}

TEST_F(FrameTest, AnUnusableReportFolderIsShownOnceAndStartUpGoesOn) {
  // The real report manager, its folder under a plain file.
  const std::string plain = ::testing::TempDir() + "qy_report_plain";
  // No folder can be made beneath a regular file, whatever rights the user has, so the failure
  // does not depend on the account that runs the test.
  std::ofstream(plain) << "x";
  const std::string folder = plain + "/docs";
  CSettingsKeyPtr root;
  GetSettingsManager()->OpenUserRoot(root);
  ASSERT_TRUE(root);
  // Write access is opened for this one setting and closed again before the frame starts, so
  // start-up runs with read-only settings.
  GetSettingsManager()->SetReadOnly(FALSE);
  root->SetString("Software\\KORVENT\\Report\\General", "Tmp Folder", folder.c_str());
  GetSettingsManager()->SetReadOnly(TRUE);
  ASSERT_TRUE(create());
  UserResetPrompts();
  // The replies are queued ahead because the beep and the box are raised inside PostCreate, which
  // does not return until the box is answered.
  UserScriptBeep();
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(frame->PostCreate(), 0);
  std::vector<USER_PROMPT> boxes;
  // The recorded prompts can include the beep as well, so the boxes are picked out before they are
  // counted.
  for (const USER_PROMPT &p : UserTakePrompts())
    if (p.kind == USER_PROMPT::Kind::Box) boxes.push_back(p);
  ASSERT_EQ(boxes.size(), 1u);
  CString pattern;
  pattern.LoadString(IDS_RP_NO_TMP_FOLDER);
  CString want;
  // The expected text is built from the string resource itself, so rewording the resource does not
  // break the test. The recorded box text ends with an extra newline.
  want.Format(pattern, folder.c_str());
  EXPECT_EQ(boxes[0].text, std::string(want) + "\n");
  // Text rows of the study list become report nodes.
  DBobject *text = DBcreateObject(DB_Text);
  ASSERT_NE(text, nullptr);
  CMMnodeFactory factory;
  // The factory is handed the record first and CreateItem then chooses the node class from it; the
  // cast below shows that a text record yields a report node.
  factory.SetPendingRecord(text);
  CQyUITreeListItem *item = factory.CreateItem();
  EXPECT_NE(dynamic_cast<CRPreportNode *>(item), nullptr);
  delete item;  // the node's reference
  OBobjectFree(text);
  destroy();
  // Removes the setting after the frame is gone. Left behind, it would point later frames in this
  // process at the unusable folder.
  GetSettingsManager()->SetReadOnly(FALSE);
  root->Delete("Software\\KORVENT\\Report", nullptr);
  GetSettingsManager()->SetReadOnly(TRUE);
  std::remove(plain.c_str());
}

TEST_F(FrameTest, StatusMessageGoesToTheFirstPaneWithOrWithoutBeep) {
  ASSERT_TRUE(create());
  CStatusBar *status = frame->GetStatusBar();
  UserResetPrompts();
  frame->SetStatusMessage(6074, FALSE);
  EXPECT_STREQ(status->GetPaneText(0), "LUT Correction");
  // Taking the prompts also empties the record, so the single prompt counted below can come only
  // from the second message.
  EXPECT_TRUE(UserTakePrompts().empty());
  UserScriptBeep();
  frame->SetStatusMessage(6073, TRUE);
  EXPECT_STREQ(status->GetPaneText(0), "Window/Level");
  std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].kind, USER_PROMPT::Kind::Beep);
  EXPECT_EQ(prompts[0].frequency, 500u);
}

// The image index of command's button, -1 without one.
int imageOf(CToolBar *bar, UINT command) {
  TBBUTTONINFOA info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_IMAGE;
  // Without the by-index flag the message takes wParam as a command ID, and it returns -1 when the
  // bar has no such button. The result is an index into the image list, not a button position.
  if (bar->SendMessage(TB_GETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info)) < 0) return -1;
  return info.iImage;
}

// The pixels of one image of a toolbar's image list.
std::vector<uint32_t> imagePixels(CToolBar *bar, int image) {
  // Reads the picture from the image list instead of the screen, so no painting is needed first.
  // An icon swap replaces the picture at the same index, which is why comparing one index before
  // and after detects it.
  return apptest::listPixels(reinterpret_cast<HIMAGELIST>(bar->SendMessage(TB_GETIMAGELIST)),
                             image);
}

TEST_F(FrameTest, IconSwapsActOnTheFoundImageIndexZeroIncluded) {
  ASSERT_TRUE(create());
  CToolBar *standard = frame->GetToolBar(CQyMainFrame::kToolbarStandard);
  ASSERT_NE(standard, nullptr);
  // 38025 is the first button: image 0.
  const std::vector<uint32_t> before = imagePixels(standard, 0);
  // A result of 0 means that image 0 was replaced, while failure is -1. Code that treats 0 as
  // failure would miss the first button.
  EXPECT_EQ(frame->SwapButtonIcon(CQyMainFrame::kToolbarStandard, 38025, 6437), 0);
  EXPECT_NE(imagePixels(standard, 0), before);

  struct Row {
    int32_t slot;
    UINT command, icon;
    int32_t want;  // -1: nothing swapped
  };
  // This is the button's position, used just to show that it is not the first one. It need not
  // equal the image index, since separators take positions as well.
  const int tileImage = standard->CommandToIndex(38183);
  ASSERT_GT(tileImage, 0);
  const Row rows[] = {
      {CQyMainFrame::kToolbarStandard, 38183, 6408, -2},  // found: its image index
      {CQyMainFrame::kToolbarStandard, 38999, 6408, -1},  // no such button
      {CQyMainFrame::kToolbarStandard, 38183, 6999, -1},  // no such icon
      {CQyMainFrame::kToolbarStandard, 38183, 0, -1},     // no icon
      {CQyMainFrame::kToolbarCount, 38183, 6408, -1},     // no such toolbar
      {-1, 38183, 6408, -1},
  };
  for (const Row &r : rows) {
    int32_t got = frame->SwapButtonIcon(r.slot, r.command, r.icon);
    // -2 is this table's own marker for any valid index; SwapButtonIcon is not expected to return
    // it.
    if (r.want == -2) {
      EXPECT_GE(got, 0) << r.command << " " << r.icon;
    } else {
      EXPECT_EQ(got, r.want) << r.slot << " " << r.command << " " << r.icon;
    }
  }
}

TEST_F(FrameTest, TileModeIconsByColumnsAndRows) {
  struct Row {
    int32_t columns, rows;
    UINT icon;
  };
  // Columns come first: 2x1 takes 6409 and 1x2 takes 6410. 2x2 and 4x3 share 6435, while the
  // single strips 4x1 and 1x4 have no icon and give 0. The pairs 0x0 and -1x-1 count just as whole
  // pairs, so 0x1 and -1x2 also give 0.
  const Row rows[] = {{0, 0, 6408}, {1, 1, 6437},   {1, 2, 6410}, {1, 3, 6411}, {2, 1, 6409},
                      {3, 1, 6438}, {-1, -1, 6412}, {2, 2, 6435}, {4, 3, 6435}, {4, 1, 0},
                      {1, 4, 0},    {0, 1, 0},      {-1, 2, 0}};
  for (const Row &r : rows)
    EXPECT_EQ(CQyMainFrame::TileModeIcon(r.columns, r.rows), r.icon) << r.columns << "x" << r.rows;
}

TEST_F(FrameTest, TileButtonShowsTheLayoutOnceAndSkipsRepeats) {
  ASSERT_TRUE(create());
  CToolBar *standard = frame->GetToolBar(CQyMainFrame::kToolbarStandard);
  const int image = imageOf(standard, 38183);
  ASSERT_GE(image, 0);
  frame->SetTileModeButtonIcon(2, 1);
  const std::vector<uint32_t> twoByOne = imagePixels(standard, image);
  frame->SetTileModeButtonIcon(1, 3);
  const std::vector<uint32_t> oneByThree = imagePixels(standard, image);
  EXPECT_NE(twoByOne, oneByThree);
  // A pair without icon leaves the last one.
  frame->SetTileModeButtonIcon(4, 1);
  EXPECT_EQ(imagePixels(standard, image), oneByThree);
  // Going back to an earlier layout must bring its picture back: the skipping of repeats may
  // compare with the latest layout, not with every layout shown before.
  frame->SetTileModeButtonIcon(2, 1);
  EXPECT_EQ(imagePixels(standard, image), twoByOne);
}

TEST_F(FrameTest, TileLayoutForAllScreensKeepsScreenZeroFull) {
  // Tile modes are kept outside the frame and outlive it, so they are reset before the test and
  // again at its end.
  MMresetTileModes();
  ASSERT_TRUE(create());
  frame->SetTileLayout(1, 0, 0);  // one configured screen: screen 1 means all
  EXPECT_TRUE(MMisFullTileMode(0));
  frame->SetTileLayout(0, 2, 3);
  int32_t c = 0, r = 0;
  // The screen is the last argument here but the first one in SetTileLayout. Mixing them up still
  // compiles, as all of them are integers.
  MMgetTileMode(&c, &r, 0);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 3);
  EXPECT_FALSE(MMisFullTileMode(0));
  frame->SetTileLayout(2, 4, 4);  // beyond: nothing
  MMgetTileMode(&c, &r, 0);
  EXPECT_EQ(c, 2);
  // Through the viewer's shell interface: screen first.
  MMgetShell()->SetTileLayout(0, 3, 1);
  MMgetTileMode(&c, &r, 0);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 1);
  MMresetTileModes();
}

TEST_F(FrameTest, HeadlessFrameMatchesItsPicture) {
  DISPLAY_CONFIG saved{};
  DisplayGetConfig(&saved);
  // Works on a copy with a fixed screen size, so the picture does not depend on the configured
  // display; the saved configuration goes back at the end.
  DISPLAY_CONFIG c = saved;
  c.width = 800;
  c.height = 600;
  c.workArea = RECT{0, 0, 800, 600};
  ASSERT_TRUE(DisplayConfigure(&c));
  MMresetTileModes();
  ASSERT_TRUE(create());
  frame->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  frame->RecalcLayout();
  harness::pump();
  // The memory pane's free share is the machine's: a fixed text stands in.
  CStatusBar *status = frame->GetStatusBar();
  status->SetPaneText(status->CommandToIndex(CQyMainFrame::kCmdMemoryStatus),
                      "Images 0K, memory 50% free");
  // Paints the frame, its borders and its children at once. It has to follow the change of the
  // pane text, or the composed screen could still show the old text.
  RedrawWindow(frame->GetSafeHwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  auto screen = display::current().compose();
  testsupport::expectGolden(screen->pixels.data(), screen->width, screen->height,
                            std::string(QY_TEST_DATA) + "/app/main-frame.png", "main-frame.png");
  // The frame goes before the display is put back, so it does not live through another change of
  // screen size.
  destroy();
  DisplayConfigure(&saved);
}

}  // namespace

namespace {

// Records the DDE commands the application is handed.
struct RecordingApp : CWinApp {
  std::vector<std::string> commands;
  // Returning TRUE reports the command as handled. The text is copied into a string, so it stays
  // readable after the sender frees its block.
  BOOL OnDDECommand(LPTSTR command) override {
    commands.push_back(command);
    return TRUE;
  }
};

// A block of length 'x' characters, with or without a terminator.
HGLOBAL commandBlock(size_t length, bool terminated = true) {
  // The terminator adds one byte: 519 characters take 520 bytes with it and 519 without. The
  // unterminated form checks that the receiver bounds its read by the size of the block. The
  // caller frees the result.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length + (terminated ? 1 : 0));
  char *text = static_cast<char *>(GlobalLock(block));
  std::memset(text, 'x', length);
  if (terminated) text[length] = 0;
  GlobalUnlock(block);
  return block;
}

TEST_F(FrameTest, DdeCommandsAreAcknowledgedAndRunUpToTheirLimit) {
  // In MFC constructing a CWinApp makes it the application object, and that is how the frame's DDE
  // commands end up in this recorder.
  RecordingApp app;
  ASSERT_TRUE(create());
  HWND client = harness::make("Client", WS_OVERLAPPED, 0, 0, 10, 10);
  // Each command is answered once; the status says what became of it.
  struct Case {
    // The limit lies between 519, which runs, and 520, which is refused. The rows also fix the
    // precedence: 520 characters during a read is still answered as too long, and a disabled frame
    // during a read gives a plain drop without the reading flag.
    size_t length;
    bool enabled;
    UINT_PTR status;
    bool run;
    bool terminated = true;
    bool reading = false;  // a read in steps shows its wait dialog
    bool held = false;     // the start holds what it is handed
  } cases[] = {{519, true, kQyDdeAckRan, true},
               {0, true, kQyDdeAckRan, true},
               {520, true, kQyDdeAckTooLong, false},
               {4000, true, kQyDdeAckTooLong, false},
               {12, false, kQyDdeAckDropped, false},
               // Busy reading: dropped, with why; a dialog over the read is
               // what the user answers first.
               {12, true, kQyDdeAckDropped | kQyDdeAckReading, false, true, true},
               {12, false, kQyDdeAckDropped, false, true, true},
               {520, true, kQyDdeAckTooLong, false, true, true},
               // The start's read is told at once, not held for its end.
               {12, true, kQyDdeAckDropped | kQyDdeAckReading, false, true, true, true},
               // A block without terminator is read to its end only.
               {519, true, kQyDdeAckRan, true, false},
               {520, true, kQyDdeAckTooLong, false, false},
               // An empty block is an empty command.
               {0, true, kQyDdeAckRan, true, false},
               {1, true, kQyDdeAckRan, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    app.commands.clear();
    // The message log is emptied for every case, so the acknowledgement counted below belongs to
    // this command alone.
    harness::log().clear();
    frame->EnableWindow(c.enabled);
    std::unique_ptr<CQyUIWaitDialog> wait;
    // The dialog's mere existence marks a read in progress. The pointer is local to the loop body,
    // so the dialog is gone before the next case.
    if (c.reading) wait = std::make_unique<CQyUIWaitDialog>(nullptr, "0 of 100000", FALSE);
    frame->HoldHandedCommands(c.held);
    HGLOBAL block = commandBlock(c.length, c.terminated);
    // An execute request carries the sender's window in wParam and the command block in lParam.
    // The sender's handle tells the frame where to post its answer.
    frame->SendMessage(WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client),
                       reinterpret_cast<LPARAM>(block));
    // The acknowledgement is posted, not returned by SendMessage, so it reaches the log only when
    // the queue is run.
    harness::pump();
    std::vector<MSG> acks;
    for (const MSG &m : harness::log().msgs)
      if (m.hwnd == client && m.message == WM_DDE_ACK) acks.push_back(m);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].wParam, reinterpret_cast<WPARAM>(frame->GetSafeHwnd()));
    UINT_PTR status = 0, answered = 0;
    // An acknowledgement packs two values into lParam, the status and the handle of the block it
    // answers. The packed form may hold memory of its own, hence the FreeDDElParam after reading.
    ASSERT_TRUE(UnpackDDElParam(WM_DDE_ACK, acks[0].lParam, &status, &answered));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(answered, reinterpret_cast<UINT_PTR>(block));
    FreeDDElParam(WM_DDE_ACK, acks[0].lParam);
    // Has to be fatal, because the next check reads element 0 of the list.
    ASSERT_EQ(app.commands.size(), c.run ? 1u : 0u);
    if (c.run) {
      EXPECT_EQ(app.commands[0], std::string(c.length, 'x'));
    }
    // The sending side owns the block of an execute request and may free it only after the
    // acknowledgement has come, so this stands at the end of the round.
    GlobalFree(block);
  }
  frame->HoldHandedCommands(false);
  frame->EnableWindow(TRUE);
}

TEST_F(FrameTest, MemoryStatusInKilobytesUpToTenMegabytes) {
  ASSERT_TRUE(create());
  struct Case {
    int64_t kilobytes;
    const char *size;
  } cases[] = {{0, "0K"},
               {10240, "10240K"},
               {10241, "10.0M"},
               {20480, "20.0M"},
               // Beyond 32 bits of bytes (5 GB).
               {5242880, "5120.0M"}};
  for (const Case &c : cases) {
    MMgetMemoryCounters().Reset();
    // The counter takes bytes. 10240 K is the last value shown in K; 10241 / 1024 is about 10.001
    // and prints as 10.0M. 5242880 K is 5368709120 bytes, more than 32 bits can hold, and must
    // still print as 5120.0M.
    MMgetMemoryCounters().Add(CMMmemoryCounters::kKindMemory, 1, c.kilobytes * 1024);
    CCmdUI update;
    update.m_nID = CQyMainFrame::kCmdMemoryStatus;
    update.DoUpdate(frame, FALSE);
    CStatusBar *status = frame->GetStatusBar();
    const std::string text(status->GetPaneText(status->CommandToIndex(38182)));
    const std::string prefix = std::string("Images ") + c.size + ", memory ";
    // The free share depends on the machine, so only the fixed start and the last six characters,
    // "% free", are compared.
    EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
    EXPECT_EQ(text.substr(text.size() - 6), "% free") << text;
  }
  MMgetMemoryCounters().Reset();
}

// No ejection library here: a device change shows no box and gets the
// default answer.
TEST_F(FrameTest, DeviceChangesShowNothing) {
  ASSERT_TRUE(create());
  UserResetPrompts();
  // The expected value is taken from DefWindowProc with the same arguments instead of a constant,
  // so the test holds whatever the default answer is.
  for (WPARAM event : {0x8000u, 0x8004u, 0x0007u})
    EXPECT_EQ(frame->SendMessage(WM_DEVICECHANGE, event, 0),
              ::DefWindowProcA(frame->m_hWnd, WM_DEVICECHANGE, event, 0))
        << event;
  EXPECT_TRUE(UserTakePrompts().empty());
}

TEST_F(FrameTest, DrawingBarShowsTheDrawingColour) {
  ASSERT_TRUE(create());
  frame->ShowWindow(SW_SHOW);
  CToolBar *graphic = frame->GetToolBar(CQyMainFrame::kToolbarGraphic);
  ASSERT_NE(graphic, nullptr);
  const int image = imageOf(graphic, 38048);
  ASSERT_GE(image, 0);
  frame->ShowDrawingBar(false);
  harness::pump();
  frame->RecalcLayout();
  EXPECT_FALSE(graphic->IsWindowVisible());
  // Set while the bar is hidden: showing the bar is what must bring the new colour into the
  // button's picture.
  frame->m_crDrawColor = RGB(0, 0, 255);
  frame->ShowDrawingBar(true);
  frame->RecalcLayout();
  EXPECT_TRUE(graphic->IsWindowVisible());
  // The swatch's corner of the 16 x 15 picture (from (10, 8)).
  const std::vector<uint32_t> pixels = imagePixels(graphic, image);
  // Pixels are stored by row, 16 to a row: 10 * 16 + 12 is column 12 of row 10, inside the swatch,
  // and 14 * 16 + 15 is the last pixel. 2 * 16 + 2 lies outside and must keep its own colour.
  EXPECT_EQ(pixels[10 * 16 + 12], RGB(0, 0, 255));
  EXPECT_EQ(pixels[14 * 16 + 15], RGB(0, 0, 255));
  EXPECT_NE(pixels[2 * 16 + 2], RGB(0, 0, 255));
}

// A patient as the frame's close-other-patients message reaches it.
struct FakePatient : SLnode, MMpatientLink {
  std::vector<int32_t> closes;
  bool QueryCloseOtherPatients() override { return true; }
  // Stores the flag as it arrives, so the two requests below must show up as 1 and then 0.
  void CloseOtherPatients(int32_t ask) override { closes.push_back(ask); }
  void CollectOtherPatients(CPtrList &) override {}
};

TEST_F(FrameTest, CloseOtherPatientsRequestReachesThePatientAndReleasesIt) {
  ASSERT_TRUE(create());
  auto *patient = new FakePatient;  // one reference, the test's
  // The result of AddReference serves as a reading of the count, and the Release undoes the probe.
  // The same reading after the requests shows that they left the count unchanged.
  const int32_t before = patient->AddReference();
  patient->Release();
  frame->RequestCloseOtherPatients(patient, true);
  frame->RequestCloseOtherPatients(patient, false);
  // Read without running the message queue, so the requests must reach the patient before
  // RequestCloseOtherPatients returns.
  EXPECT_EQ(patient->closes, (std::vector<int32_t>{1, 0}));
  // The request's own reference is given back.
  EXPECT_EQ(patient->AddReference(), before);
  // The first Release undoes the probe just above; the second gives up the test's own reference.
  patient->Release();
  patient->Release();
}

TEST_F(FrameTest, ReaderBusyBlinksTheStatusIconUntilIdle) {
  ASSERT_TRUE(create());
  CStatusBar *status = frame->GetStatusBar();
  auto icon = [&] {
    return reinterpret_cast<HICON>(status->SendMessage(SB_GETICON, CMMstatusBar::kIndicatorPane));
  };
  EXPECT_EQ(icon(), nullptr);
  // A wParam of 1 reports the reader as busy and 0 as idle. The icon appears with the timer, so
  // the clock is moved on before it is read.
  frame->SendMessage(MMgetPixelReadStateMessage(), 1, 0);
  harness::advance(350);
  harness::pump();
  const HICON first = icon();
  EXPECT_NE(first, nullptr);
  harness::advance(350);
  harness::pump();
  // One more step of 350 ms must show a different icon, which is what makes it blink.
  EXPECT_NE(icon(), first);
  frame->SendMessage(MMgetPixelReadStateMessage(), 0, 0);
  // Idle must clear the icon at once, without waiting for a tick. The 700 ms that follow span two
  // blink steps and show that no timer is left to bring it back.
  EXPECT_EQ(icon(), nullptr);
  harness::advance(700);
  harness::pump();
  EXPECT_EQ(icon(), nullptr);
}

}  // namespace

namespace {

TEST_F(FrameTest, CloseMessageTakesTheFrameDownAndStopsTheReader) {
  ASSERT_TRUE(create());
  ASSERT_EQ(frame->PostCreate(), 0);
  // The handle is kept separately because closing deletes the frame object; after that, the handle
  // is all that can still be asked about.
  HWND window = frame->GetSafeHwnd();
  ::SendMessageA(window, WM_CLOSE, 0, 0);
  harness::pump();
  EXPECT_FALSE(::IsWindow(window));
  frame = nullptr;  // deleted with its window
  EXPECT_FALSE(MMgetPixelReader().IsRunning());
  EXPECT_EQ(MMgetShell(), nullptr);
}

}  // namespace

namespace {

// Start-up without the frame's own resource library.
class FrameWithoutItsLibrary : public FrameTest {
 protected:
  // Lets every library load except one, so the failure below can be traced to that library. The
  // name must match exactly, including case.
  bool loadLibrary(const char *name) const override { return std::string(name) != "QyMMres.DLL"; }
};

TEST_F(FrameWithoutItsLibrary, NoFrameAndTheCauseIsNamed) {
  QyMainFrameHooks hooks;
  hooks.startupError = [](const char *cause) { g_causes.push_back(cause); };
  QySetMainFrameHooks(hooks);
  g_causes.clear();
  EXPECT_FALSE(create());
  ASSERT_EQ(g_causes.size(), 1u);
  EXPECT_NE(g_causes[0].find("QyMMres.DLL"), std::string::npos) << g_causes[0];
}

}  // namespace

namespace {

TEST_F(FrameTest, SeveralScreensMakeACaptionlessPopupOverTheWorkArea) {
  struct Case {
    int screens;
    bool popup;
  } cases[] = {{1, false}, {2, true}};
  for (const Case &c : cases) {
    // Set before create(), because the window style is chosen at creation. The frame is destroyed
    // at the end of each round for the same reason.
    MultiMonSetScreenCount(c.screens);
    ASSERT_TRUE(create()) << c.screens;
    const DWORD style = frame->GetStyle();
    EXPECT_EQ((style & WS_POPUP) != 0, c.popup) << c.screens;
    // WS_CAPTION consists of two bits, one of which is also WS_BORDER. Comparing with the full
    // mask keeps a plain border from counting as a caption.
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, !c.popup) << c.screens;
    EXPECT_EQ((style & WS_THICKFRAME) != 0, !c.popup) << c.screens;
    if (c.popup) {
      RECT work{}, window{};
      MultiMonGetWorkArea(&work, FALSE);
      frame->GetWindowRect(&window);
      EXPECT_EQ(window.left, work.left);
      EXPECT_EQ(window.top, work.top);
      EXPECT_EQ(window.right, work.right);
      EXPECT_EQ(window.bottom, work.bottom);
    }
    destroy();
  }
  MultiMonSetScreenCount(1);
}

TEST_F(FrameTest, FilesGoToTheStudyList) {
  ASSERT_TRUE(create());
  ASSERT_EQ(frame->PostCreate(), 0);
  // No connection of this system opens single files: nothing opens, 0.
  EXPECT_EQ(frame->OpenFile("/nonexistent/image.dcm"), 0);
  // A null name must get the same answer as a file that cannot be opened.
  EXPECT_EQ(frame->OpenFile(nullptr), 0);
}

}  // namespace

namespace {

TEST_F(FrameTest, SixteenBitDisplayWarnsAtStartAndOnEveryColourChange) {
  DISPLAY_CONFIG saved{};
  DisplayGetConfig(&saved);
  struct Case {
    int32_t bits;
    // Just 16 bits warns; 8 bits does not, so the rule is not "fewer than 32".
    bool warns;
  } cases[] = {{16, true}, {32, false}, {8, false}};
  for (const Case &c : cases) {
    DISPLAY_CONFIG config = saved;
    config.bitsPerPixel = c.bits;
    ASSERT_TRUE(DisplayConfigure(&config));
    UserResetPrompts();
    // The reply must be ready before create(), which raises the first box itself. The colour
    // change raises the second, hence two prompts for a warning case.
    if (c.warns) UserScriptMessageBox(IDOK);
    ASSERT_TRUE(create()) << c.bits;
    if (c.warns) UserScriptMessageBox(IDOK);
    frame->SendMessage(WM_SYSCOLORCHANGE);
    std::vector<USER_PROMPT> prompts = UserTakePrompts();
    ASSERT_EQ(prompts.size(), c.warns ? 2u : 0u) << c.bits;
    for (const USER_PROMPT &p : prompts) {
      EXPECT_EQ(p.caption, "Warning");
      EXPECT_NE(p.text.find("16 bits per pixel.\n"), std::string::npos) << p.text;
      // The type also holds the button flags, so the mask isolates the icon before the comparison.
      EXPECT_EQ(p.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    }
    destroy();
  }
  DisplayConfigure(&saved);
}

TEST_F(FrameTest, SizeModeButtonTakesTheIconOfItsMode) {
  ASSERT_TRUE(create());
  CToolBar *standard = frame->GetToolBar(CQyMainFrame::kToolbarStandard);
  const int image = imageOf(standard, 38159);
  ASSERT_GE(image, 0);
  std::vector<std::vector<uint32_t>> seen;
  for (int32_t mode : {0, 1, 2}) {
    frame->SetSizeModeButtonIcon(mode);
    seen.push_back(imagePixels(standard, image));
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  // Any other mode leaves the button as it is.
  frame->SetSizeModeButtonIcon(3);
  // Values on both sides of the range 0 to 2 must be ignored, leaving the picture of mode 2, the
  // last valid one.
  frame->SetSizeModeButtonIcon(-1);
  EXPECT_EQ(imagePixels(standard, image), seen[2]);
  // Returning to mode 0 must restore its picture exactly, so a swap may not lose or blend the
  // earlier image.
  frame->SetSizeModeButtonIcon(0);
  EXPECT_EQ(imagePixels(standard, image), seen[0]);
}

}  // namespace

namespace {

TEST_F(FrameTest, CommandsWithoutViewAreDisabledOrEnabledDoingNothing) {
  ASSERT_TRUE(create());
  struct Probe : CCmdUI {
    int enabled = -1;
    void Enable(BOOL on) override {
      enabled = on ? 1 : 0;
      // An override of Enable has to set this flag as the base class does. Otherwise DoUpdate
      // would take the state as undecided and call Enable again according to whether a command
      // handler exists, overwriting the 0 of an update handler.
      m_bEnableChanged = TRUE;
    }
  };
  struct Case {
    UINT id;
    int enabled;
  } cases[] = {{38125, 0}, {38126, 0}, {38147, 0}, {38148, 0}, {38150, 0}, {38151, 0},
               {38179, 0}, {38181, 0}, {38033, 0}, {6441, 1},  {38070, 1}, {38127, 1},
               {38130, 1}, {38131, 1}, {38190, 1}, {39001, 1}, {39128, 1}};
  for (const Case &c : cases) {
    Probe probe;
    probe.m_nID = c.id;
    // With TRUE, a command whose state no update handler decides is enabled or disabled by whether
    // it has a command handler, so the probe gets a value in that case too.
    probe.DoUpdate(frame, TRUE);
    EXPECT_EQ(probe.enabled, c.enabled) << c.id;
    // Only the enabled commands are sent, since these are the ones a user could trigger with no
    // view open. Their handlers must cope with a missing view.
    if (c.enabled) {
      EXPECT_NO_FATAL_FAILURE(frame->SendMessage(WM_COMMAND, c.id));
    }
  }
}

}  // namespace

namespace {

TEST_F(FrameTest, AnnotationSwitchesFlipAndShowTheirState) {
  ASSERT_TRUE(create());
  struct CheckProbe : CCmdUI {
    int checked = -1;
    void SetCheck(int n) override { checked = n; }
  };
  auto checked = [&](UINT id) {
    CheckProbe probe;
    probe.m_nID = id;
    probe.DoUpdate(frame, FALSE);
    return probe.checked;
  };
  struct Case {
    UINT id;
    BOOL (*get)();
    // False marks an inverted switch, checked while the setting is off. For 38083 with the getter
    // at 0, (0 != 0) == false holds, so 1 is expected; after the command the getter is non-zero
    // and 0 is expected.
    bool checkedWhileSet;
  } cases[] = {{38083, GRgetMouseDisabled, false},
               {38084, GRgetCreateForAllImages, true},
               {38089, GRgetDropToolAfterShape, false}};
  for (const Case &c : cases) {
    const BOOL before = c.get();
    EXPECT_EQ(checked(c.id), (before != 0) == c.checkedWhileSet ? 1 : 0) << c.id;
    frame->SendMessage(WM_COMMAND, c.id);
    EXPECT_EQ(c.get() != 0, before == 0) << c.id;
    EXPECT_EQ(checked(c.id), (before == 0) == c.checkedWhileSet ? 1 : 0) << c.id;
    // The second command checks that the switch flips back, and it also restores a process-wide
    // setting for the tests that follow.
    frame->SendMessage(WM_COMMAND, c.id);
    EXPECT_EQ(c.get(), before) << c.id;
  }
}

}  // namespace

namespace {

TEST_F(FrameTest, CloseAllAsksThenClosesEveryChildWindow) {
  ASSERT_TRUE(create());
  ASSERT_EQ(frame->PostCreate(), 0);
  HWND client = frame->m_hWndMDIClient;
  // Plain windows placed directly in the MDI client, not views: closing must go by the client's
  // child windows, whatever they are.
  HWND one = harness::make("One", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, client);
  HWND two = harness::make("Two", WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, client);
  UserScriptMessageBox(IDCANCEL);
  frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdCloseSelection);
  std::vector<USER_PROMPT> prompts = UserTakePrompts();
  // One question covers both windows. Cancelling it must leave both of them open, not just the
  // first.
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, "Close every series window?");
  EXPECT_EQ(prompts[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
  EXPECT_TRUE(IsWindow(one) && IsWindow(two));
  UserScriptMessageBox(IDOK);
  frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdCloseSelection);
  EXPECT_FALSE(IsWindow(one) || IsWindow(two));
  EXPECT_EQ(UserTakePrompts().size(), 1u);
  EXPECT_TRUE(frame->CloseAllAndRefresh(0, false, true));  // nothing left, no question
  EXPECT_TRUE(UserTakePrompts().empty());
}

TEST_F(FrameTest, HelpFileThatCannotBeOpenedIsReported) {
  useToolbarLayout(shippedLayoutWithout("none"));  // a root folder without "Help.pdf"
  ASSERT_TRUE(create());
  UserScriptMessageBox(IDOK);
  // The box is raised while the command is being handled, so its reply is queued beforehand. Error
  // 2 is the Windows code for a file that was not found.
  frame->SendMessage(WM_COMMAND, CQyMainFrame::kCmdHelpIndex);
  std::vector<USER_PROMPT> prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].text, "The help file cannot be opened (error 2).");
}

}  // namespace

namespace {

TEST_F(FrameTest, TileLayoutPickerChoiceTilesTheScreenUnderIt) {
  MMresetTileModes();
  ASSERT_TRUE(create());
  frame->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  harness::pump();
  // The picker opens at the mouse position, and the cell coordinates below are measured from this
  // point.
  harness::move(300, 200);
  frame->ShowLayoutPicker();
  harness::pump();
  // The cell of column 2, row 3 (cells from the picker's margin).
  const int step = CQyUIGridSizePicker::kCell;
  // Aims at the middle of the cell: column 2 starts one cell after the margin and row 3 starts two
  // cells after it, and half a cell is added to each.
  const int x = 300 + CQyUIGridSizePicker::kMargin + step + step / 2;
  const int y = 200 + CQyUIGridSizePicker::kMargin + 2 * step + step / 2;
  harness::move(x, y);
  harness::click(x, y);
  harness::pump();
  int32_t columns = 0, rows = 0;
  MMgetTileMode(&columns, &rows, 0);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 3);
  EXPECT_FALSE(MMisFullTileMode(0));
  MMresetTileModes();
}

}  // namespace

namespace {

TEST_F(FrameTest, OddLayoutFilesStillMakeAFrame) {
  // Unknown buttons, a toolbar of no known name, an order naming nothing.
  useToolbarLayout(
      "<toolbars><toolbar name=\"standard\" visible=\"true\"><button id=\"NO_SUCH\"/>"
      "<separator/><separator/><button id=\"ID_MM_TILE\"/></toolbar>"
      "<toolbar name=\"mystery\"><button id=\"ID_FILE_OPEN\"/></toolbar>"
      "<order><toolbar name=\"nowhere\"/><toolbar name=\"standard\"/></order></toolbars>");
  ASSERT_TRUE(create());
  CToolBar *standard = frame->GetToolBar(CQyMainFrame::kToolbarStandard);
  ASSERT_NE(standard, nullptr);
  // The unknown button and the doubled separators before it must not keep the known tile button
  // off the bar.
  EXPECT_GE(standard->CommandToIndex(38183), 0);
  // The toolbar of unknown name must not end up in some other slot, so every slot after the first
  // stays empty.
  for (int slot = 1; slot < CQyMainFrame::kToolbarCount; ++slot)
    EXPECT_EQ(frame->GetToolBar(slot), nullptr) << slot;
  // The tile button still takes its icons.
  const int image = imageOf(standard, 38183);
  ASSERT_GE(image, 0);
  EXPECT_EQ(frame->SwapButtonIcon(CQyMainFrame::kToolbarStandard, 38183, 6409), image);
  frame->ShowDrawingBar(true);  // no drawing toolbar: nothing happens
}

}  // namespace

TEST_F(FrameTest, CineTimerPlaysTheListedViewsAndStopsWithTheLast) {
  ASSERT_TRUE(create());
  MMshell *shell = MMgetShell();
  ASSERT_EQ(shell, static_cast<MMshell *>(frame));
  HWND a = harness::make("A", WS_POPUP, 0, 0, 10, 10),
       b = harness::make("B", WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(shell->StartCine(a, 1), UINT_PTR{1});
  EXPECT_NE(shell->StartCine(b, 3), UINT_PTR{0});
  EXPECT_TRUE(shell->ChangeCineRate(b, 1));
  // The frame's window is not in the cine list, so changing its rate fails rather than adding it.
  EXPECT_FALSE(shell->ChangeCineRate(frame->m_hWnd, 1));
  // The frame's timer 1 ticks every 20 ms.
  harness::advance(5 * QyGetCinePeriod());
  harness::pump();
  EXPECT_TRUE(shell->StopCine(a));
  // Stopping a view takes it off the list, so a second stop finds nothing and reports false. The
  // other view is unaffected and can still be stopped.
  EXPECT_FALSE(shell->StopCine(a));
  EXPECT_TRUE(shell->StopCine(b));
  // No timer left: nothing fires any more.
  EXPECT_EQ(KillTimer(frame->m_hWnd, 1), FALSE);
  DestroyWindow(a);
  DestroyWindow(b);
}
