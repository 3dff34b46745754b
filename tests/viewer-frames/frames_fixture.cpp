/*
 * Builds the surroundings a frame test runs in and takes them down again. SetUp loads the resource
 * libraries, registers the viewer's messages and installs the fake shell and host as globals;
 * makeMain must follow before any helper that adds a frame, because each child is created inside
 * its main frame. Tiling and closing requests reach FakeShell, which records them and can pass
 * them on to the viewer's own tile manager and patient node. TearDown closes the windows first,
 * then removes the nodes and resets the global state.
 */
#include "frames_fixture.h"

#include "base/BAsettingsManager.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/registry/registry.h"
#include "support/mdi_main.h"
#include "support/scratch_install.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/display/display.h"
#include "platform/win/kernel/module.h"
#include "ui/MultiMon.h"
#include "ui/QyUIresIds.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMresIds.h"
#include "Sl/SLnode.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMopenOptions.h"
#include "viewer/views/MMpatientNode.h"
#include "viewer/views/MMtileManager.h"
#include "support/screen_pixels.h"

namespace framestest {

namespace {

// A scratch installation for the settings, made before anything reads them.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new support::Scratch("qyframes"));

}  // namespace

// A hit latches m_hasTile: a later miss returns 0 but leaves the earlier tile current.
int32_t FakeView::SelectTileAt(int32_t x, int32_t y) {
  selectedAt = CPoint(x, y);
  if (tileUnderPoint) m_hasTile = true;
  return tileUnderPoint ? 1 : 0;
}

IMPLEMENT_DYNAMIC(FakeFrame, CMMchildWnd)
IMPLEMENT_DYNAMIC(PlainFrame, CMMchildWnd)

void FakeFrame::GetPatientNodes(CPtrList &list) {
  // Whatever the caller's list held is replaced, and the node pointers are lent without adding a
  // reference.
  list.RemoveAll();
  for (SLnode *n : patients) list.AddTail(n);
}

void FakeFrame::GetStudyNodes(CPtrList &list) {
  list.RemoveAll();
  for (SLnode *n : studies) list.AddTail(n);
}

LRESULT FakeFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The answer is the bare node pointer, so a frame whose series was never set answers 0.
  if (message == kMMmsgDisplayedObject) return reinterpret_cast<LRESULT>(series);
  return CMMchildWnd::WindowProc(message, wParam, lParam);
}

// The main frame's side of a tiling request.
void FakeShell::TileChildWindows(int32_t screen, int32_t position) {
  // Recorded before the early return, so a test sees the request even when nothing gets tiled.
  tiles.emplace_back(screen, position);
  if (!runTiling || !mainFrame || !client) return;
  // Screen -1 takes the mode of the active frame's screen, or of screen 0 if no frame is active or
  // it has none. Only the mode lookup uses this; Tile still receives the -1.
  int32_t modeScreen = screen;
  if (modeScreen == -1) {
    auto *active = dynamic_cast<CMMchildWnd *>(mainFrame->MDIGetActive());
    modeScreen = active && active->GetTileScreen() != -1 ? active->GetTileScreen() : 0;
  }
  // Full tile mode leaves both counts at 0, and that pair goes to Tile and to the button icon. A
  // stored -1 in either count restores captions instead of tiling.
  int32_t columns = 0, rows = 0;
  if (!MMisFullTileMode(modeScreen)) MMgetTileMode(&columns, &rows, modeScreen);
  CMMtileManager manager(mainFrame, client);
  if (columns == -1 || rows == -1)
    manager.SetCaptions(true);
  else
    manager.Tile(columns, rows, screen, position);
  SetTileModeButtonIcon(columns, rows);
  client->Invalidate(TRUE);
}

void FakeShell::RequestCloseOtherPatients(SLnode *patient, bool remove) {
  closeRequests.push_back(remove);
  if (auto *p = dynamic_cast<CMMpatientNode *>(patient)) {
    // Holds the node until CloseOtherPatients has returned, even if closing windows gives up other
    // references to it.
    p->AddReference();
    p->CloseOtherPatients(remove ? 1 : 0);
    p->Release();
  }
}

// The UI framework's and the viewer's resource libraries in the chain.
struct FramesTest::Resources {
  Resources() {
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    for (const char *name : {QYUI_RES_LIBRARY, MM_RES_LIBRARY}) {
      HMODULE m = LoadLibraryA(name);
      // A library that fails to load is skipped here; SetUp's check for two entries then reports
      // it.
      if (!m) continue;
      modules.push_back(m);
      libraries.push_back(new CDynLinkLibrary(m, m));
    }
  }
  ~Resources() {
    // The chain entries refer to the modules, so they go before the modules are freed.
    for (CDynLinkLibrary *l : libraries) delete l;
    for (HMODULE m : modules) FreeLibrary(m);
    KernelSetModuleFileName(nullptr);
  }
  std::vector<HMODULE> modules;
  std::vector<CDynLinkLibrary *> libraries;
};

void FramesTest::SetUp() {
  harness::UserTest::SetUp();
  resources = new Resources;
  ASSERT_EQ(resources->libraries.size(), 2u);
  InitCommonControls();
  MMregisterViewerMessages();
  MMresetTileModes();
  MMsetShell(&shell);
  MMsetDisplayHost(&host);
}

SLnode *FramesTest::newPatient() {
  auto *n = new SLnode;
  roots.push_back(n);
  return n;
}

SLnode *FramesTest::newChild(SLnode *parent) {
  auto *n = new SLnode;
  // Not entered in roots, since TearDown calls Remove on tree roots only.
  parent->AddLast(n, true);
  return n;
}

FakeFrame *FramesTest::addSeriesFrame(const char *title, SLnode *study, int32_t serial) {
  FakeFrame *f = addFrame(title, RECT{0, 0, 50, 50}, serial);
  if (f && study) f->series = newChild(study);
  return f;
}

void FramesTest::closeMain() {
  // The client object is a fixture member that outlives the window, so it lets go of the handle
  // before the window is destroyed. The guards make a second call, as from TearDown, harmless.
  if (client.GetSafeHwnd()) client.UnsubclassWindow();
  if (main && main->GetSafeHwnd()) main->DestroyWindow();  // deletes it
  main = nullptr;
  harness::pump();
}

void FramesTest::TearDown() {
  // Frames keep plain pointers to patients, studies and series, so they must be gone before the
  // nodes are removed.
  closeMain();
  for (SLnode *root : roots) root->Remove();
  roots.clear();
  MMgetOpenOptions()->Reset();
  MMsetSeriesFrameClass(nullptr);
  MMsetCloseOthersQuestion(nullptr);
  MMsetShell(nullptr);
  MMsetDisplayHost(nullptr);
  MMsetViewDragSourceFactory(nullptr);
  MultiMonSetScreenCount(1);
  MMresetTileModes();
  delete resources;
  resources = nullptr;
  harness::UserTest::TearDown();
}

void FramesTest::makeMain(int screens, int width, int height) {
  DISPLAY_CONFIG c;
  c.width = width;
  c.height = height;
  c.workArea = RECT{0, 0, width, height};
  ASSERT_TRUE(DisplayConfigure(&c));
  MultiMonSetScreenCount(screens);
  // The slices of the client are the screens' cells.
  main = support::makeMdiMainOnScreen(width, height);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(client.SubclassWindow(main->m_hWndMDIClient));
  shell.main = main->m_hWnd;
  shell.mainFrame = main;
  shell.client = &client;
  // Drops requests left from an earlier main frame in the same test; closeRequests and buttonIcon
  // are kept.
  shell.tiles.clear();
  harness::pump();
}

void FramesTest::sizeClient(int width, int height) {
  RECT w, c;
  client.GetWindowRect(&w);
  client.GetClientRect(&c);
  // The border is window size less client size: a 204 wide window with a 200 wide client gives dx
  // 4, so asking for 300 sets 304.
  const int dx = (w.right - w.left) - c.right, dy = (w.bottom - w.top) - c.bottom;
  ::SetWindowPos(client.m_hWnd, nullptr, 0, 0, width + dx, height + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

PlainFrame *FramesTest::addOtherFrame(const char *title) {
  auto *f = new PlainFrame;
  if (!f->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, RECT{0, 0, 50, 50},
                 main)) {
    ADD_FAILURE() << "frame " << title;
    return nullptr;
  }
  return f;
}

void FramesTest::dropResources() {
  delete resources;
  resources = nullptr;
}

void FramesTest::loadResources() {
  if (!resources) resources = new Resources;
}

void FramesTest::freshSettings() {
  RegDeleteTreeA(HKEY_CURRENT_USER, nullptr);
  GetSettingsManager()->SetReadOnly(FALSE);
}

FakeFrame *FramesTest::addFrame(const char *title, RECT r, int32_t serial) {
  auto *f = new FakeFrame;
  if (!f->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, r, main)) {
    ADD_FAILURE() << "frame " << title;
    return nullptr;
  }
  // Serial 0 means no view at all, which is how a test gets a frame without an image.
  if (serial) {
    auto *v = new FakeView(serial);
    RECT inside;
    f->GetClientRect(&inside);
    v->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, inside, f, AFX_IDW_PANE_FIRST);
    f->SetActiveView(v, FALSE);
  }
  return f;
}

std::pair<FakeFrame *, FakeFrame *> FramesTest::sideBySide() {
  // Columns come first here, but MoveToTileCell takes rows first, hence 2, 1 against 1, 2.
  MMsetTileMode(2, 1, 0);
  FakeFrame *a = addFrame("A", RECT{0, 0, 50, 50}, 1);
  FakeFrame *b = addFrame("B", RECT{0, 0, 50, 50}, 2);
  if (a) a->MoveToTileCell(0, 0, 1, 2);
  if (b) b->MoveToTileCell(1, 0, 1, 2);
  return {a, b};
}

RECT FramesTest::rectOf(CWnd *frame) {
  RECT r;
  frame->GetWindowRect(&r);
  ::MapWindowPoints(nullptr, client.m_hWnd, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

uint32_t FramesTest::pixel(int x, int y) {
  // Lets pending paint messages run, so the pixel read is up to date.
  harness::pump();
  return support::screenPixel(x, y);
}

std::vector<CMMchildWnd *> FramesTest::zOrder() {
  // The list is a snapshot, so callers may destroy frames while walking it.
  std::vector<CMMchildWnd *> out;
  for (CMMchildWnd *f = MMnextChildFrame(&client, nullptr); f; f = MMnextChildFrame(&client, f))
    out.push_back(f);
  return out;
}

}  // namespace framestest
