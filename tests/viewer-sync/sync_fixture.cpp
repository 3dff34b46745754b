/*
 * Builds a small viewer around the synchronisation and cine code, so that tests can open several
 * views and see what reaches each. SetUp() starts from cleared settings and connects the main
 * frame, the shell and the cine player; open() then adds child frames with a view on a series.
 * Each view records the commands and synchronisation messages it receives, and answers them itself
 * or passes them to the real handlers, depending on its flags. The main frame turns timer messages
 * into player ticks. TearDown() closes the windows before it releases the images and removes the
 * shell.
 */
#include "sync_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/BAsettingsManager.h"
#include "platform/win/registry/registry.h"
#include "support/scratch_install.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/model/MMmessages.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/sync/MMsynchro.h"
#include "viewer/sync/MMsynchroHooks.h"
#include "viewer/views/MMmosaicGrid.h"

namespace {

// Each test process keeps its settings in a folder of its own: the suite's
// processes run side by side and change the same synchronisation values.
[[maybe_unused]] ::testing::Environment *const g_privateSettings =
    ::testing::AddGlobalTestEnvironment(new support::Scratch("qysync", {.installation = false}));

}  // namespace

namespace synctest {

// Run-time creation is needed because open() hands MFC only the class, and the frame creates the
// view from it.
IMPLEMENT_DYNCREATE(TestView, CMMviewMosaic)
IMPLEMENT_DYNAMIC(SyncFrame, CMMchildWnd)

TestView::~TestView() { forget(); }

// The copied mosaic records are owned by the view, so they are deleted here before the list is
// cleared; pointers a test took from it end with this call.
void TestView::forget() {
  for (CMMmosaicNavState *m : mosaics) delete m;
  mosaics.clear();
  commands.clear();
  setInfos.clear();
}

// With realHandlers set nothing is answered here. Otherwise the view itself answers the state
// query and three level commands, with results the test chooses through stateReady and
// commandsEnabled, and the rest goes to the base class.
BOOL TestView::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) {
  if (realHandlers) return CMMviewMosaic::OnCmdMsg(id, code, extra, info);
  const bool probed =
      id == kSynchroCmdFullRange || id == kSynchroCmdInverse || id == kSynchroCmdInterpolation;
  if (code == int(CN_UPDATE_COMMAND_UI) && extra) {
    auto *ui = static_cast<CCmdUI *>(extra);
    if (id == kMMcmdMosaicState) {
      // For this id the sender must pass a CMMmosaicNavState as its CCmdUI, since the cast is
      // unchecked. Without a grid the cursor stays at -1, -1, and without a layout the tile and
      // counts are 0.
      auto *record = static_cast<CMMmosaicNavState *>(ui);
      int32_t column = -1, row = -1;
      if (GetGrid()) GetGrid()->GetCursor(nullptr, nullptr, &column, &row);
      const CMMlayoutPattern *p = GetLayout() ? GetLayout()->GetLayoutPattern() : nullptr;
      record->Set(this, column, row, GetLayout() ? GetLayout()->GetActiveTile() : 0,
                  p ? p->GetColumns() : 0, p ? p->GetRows() : 0);
      record->Enable(stateReady);
      return TRUE;
    }
    if (probed) {
      ui->Enable(commandsEnabled);
      return TRUE;
    }
  }
  if (code == int(CN_COMMAND) && probed) {
    // MFC passes info when it only looks for a handler, so the command is broadcast again only
    // when it is really carried out.
    if (!info && echo) SynchroCommand(id, kSynchroFamilyLevel);
    return TRUE;
  }
  return CMMviewMosaic::OnCmdMsg(id, code, extra, info);
}

LRESULT TestView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    // Only noted: the command still goes on to the base class below.
    commands.push_back(LOWORD(wParam));
  } else if (message != 0 && message == MMgetMessage(kMMmsgMosaic)) {
    // The record in lParam belongs to the sender, so a copy is kept for checks after the call.
    auto *copy = new CMMmosaicNavState;
    copy->CopyFrom(*reinterpret_cast<CMMmosaicNavState *>(lParam));
    mosaics.push_back(copy);
    // The callback is cleared before it runs, so it fires once even if it causes another mosaic
    // message to this view, and it may set a successor.
    if (onMosaic) std::exchange(onMosaic, nullptr)();
    if (echo) SynchroMosaic(kSynchroMoveLayout);
    if (!realHandlers) return 0;
  } else if (message != 0 && message == MMgetMessage(kMMmsgViewSetInfo)) {
    setInfos.emplace_back(wParam, lParam);
    return 0;
  }
  return CMMviewMosaic::WindowProc(message, wParam, lParam);
}

LRESULT MainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Timer messages go to the base class until SetUp() has set the player.
  if (message == WM_TIMER && wParam == CMMcinePlayer::kTimerId && player) {
    player->OnTick();
    return 0;
  }
  if (message == WM_INITMENUPOPUP) popups.push_back(reinterpret_cast<HMENU>(wParam));
  return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

// Stored settings are emptied before the synchronisation state is reset, and the main window
// exists before its handle goes to the shell and the player.
void SyncTest::SetUp() {
  harness::UserTest::SetUp();
  RegDeleteTreeA(HKEY_CURRENT_USER, nullptr);
  GetSettingsManager()->SetReadOnly(FALSE);
  MMregisterViewerMessages();
  CSynchroBase::ResetState();
  CMMview::SetLoopMode(CMMview::LoopStop);
  CMMview::ResetLoopMode();  // and the bounce flag off
  app.reset(new CWinApp);
  main = new MainFrame;
  main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 700));
  app->m_pMainWnd = main;
  shell.main = main->m_hWnd;
  shell.player.SetOwner(main->m_hWnd);
  main->player = &shell.player;
  MMsetShell(&shell);
}

// Destroying the main frame takes the child frames and views with it, so the image references are
// dropped only once no view uses them. The frame object deletes itself, as MFC frames do, hence
// only the pointer is cleared.
void SyncTest::TearDown() {
  if (main) main->DestroyWindow();
  main = nullptr;
  harness::pump();
  for (Window &w : windows) w.image->Release();
  windows.clear();
  MMsetShell(nullptr);
  MMremoveSynchronisers();
  CSynchroBase::ResetState();
  CMMview::ResetLoopMode();
  app.reset();
  harness::UserTest::TearDown();
}

// Only the address matters, as a distinct identity for a study or patient. One byte lies behind
// it, so it must never be read as an SLnode.
SLnode *SyncTest::node() {
  nodes.emplace_back(new char);
  return reinterpret_cast<SLnode *>(nodes.back().get());
}

// The caller owns the returned reference and releases it, usually right after open(). With 0
// frames the series is empty, for tests that add their own.
StoreImage *SyncTest::series(int32_t frames, SLnode *study, SLnode *patient, const char *forUid) {
  auto *image = new StoreImage;
  image->study = study;
  image->patient = patient;
  image->frameOfReference = forUid;
  for (int32_t k = 0; k < frames; ++k) image->AddFrame(16, 16, mosaictest::frameValue(k));
  return image;
}

// Takes its own reference to the image, held until TearDown() even if the window is closed
// earlier.
Window SyncTest::open(StoreImage *image, int32_t columns, int32_t rows, SIZE size) {
  Window w;
  w.image = image;
  image->AddRef();
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(TestView);
  w.frame = new SyncFrame;
  // Side by side, three a row: no window covers another.
  const int32_t n = int32_t(windows.size());
  // With a size of 200 by 160, the fifth window (n = 4) lands at x = 1 * 204 and y = 1 * 164.
  // Closed windows still count, so places are not reused.
  const int32_t x = (n % 3) * (size.cx + 4), y = (n / 3) * (size.cy + 4);
  w.frame->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                  CRect(x, y, x + size.cx, y + size.cy), main, &context);
  w.view = dynamic_cast<TestView *>(
      CWnd::FromHandlePermanent(::GetDlgItem(w.frame->m_hWnd, AFX_IDW_PANE_FIRST)));
  w.view->SetLayoutCounts(columns, rows);
  w.frame->InitialUpdateFrame(nullptr, TRUE);
  if (image->GetCount() > 0) {
    CIrc *templ = irctest::tileOn(static_cast<CMMframe *>(image->GetHead()), 16, 16);
    irctest::setWindow(templ, mosaictest::kStoredMax / 2.0f, float(mosaictest::kStoredMax));
    w.view->AttachSeries(templ, image, 0, nullptr);
    templ->Release();
    w.view->SetLayout(columns, rows);
    w.view->UpdateDisplay(0);
  }
  // Drops what opening itself sent, so a test sees only later messages.
  w.view->forget();
  windows.push_back(w);
  return w;
}

// Each opened view must still exist, because a closed window keeps its entry in the list.
void SyncTest::forgetAll() {
  for (Window &w : windows) w.view->forget();
}

}  // namespace synctest
