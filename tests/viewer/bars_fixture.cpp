/*
 * Provides a mosaic view that plays the partner of the viewer's bars, and a fixture that puts it
 * into a real MDI main frame. A bar's update query arrives through the message map and is answered
 * from fields the test sets; what a bar sends comes back the same way and is kept as a record or a
 * short string. A navigation also becomes the view's next answer. Tests open a child, let idle()
 * run the updates and then read the bar's controls or the stored records.
 */
#include "bars_fixture.h"

#include "platform-user/harness.h"
#include "platform/win/controls/commctrl.h"
#include "viewer/model/MMmessages.h"
#include "viewer/sync/MMbarIds.h"
#include "viewer/sync/MMmosaicBar.h"
#include "viewer_env.h"

namespace barstest {

// Lets the frame create the view from its runtime class, which is how openChild asks for it.
IMPLEMENT_DYNCREATE(BarView, CMMviewMosaic)

BEGIN_MESSAGE_MAP(BarView, CMMviewMosaic)
ON_UPDATE_COMMAND_UI(kMMcmdNavigation, &BarView::OnUpdateNavigation)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgNavigate], &BarView::OnNavigate)
ON_COMMAND(ID_MM_REVERSE_SORT, &BarView::OnReverseSort)
ON_UPDATE_COMMAND_UI(kMMcmdWindowLevelBar, &BarView::OnUpdateWindowLevel)
ON_UPDATE_COMMAND_UI(kMMcmdLutCorrectionBar, &BarView::OnUpdateLutCorrection)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgViewSetInfo], &BarView::OnSetInfo)
ON_COMMAND(ID_MM_FULL_RANGE, &BarView::OnFullRange)
ON_COMMAND(ID_MM_INVERSE, &BarView::OnInverse)
ON_UPDATE_COMMAND_UI(ID_MM_FULL_RANGE, &BarView::OnUpdateEnabled)
ON_UPDATE_COMMAND_UI(ID_MM_INVERSE, &BarView::OnUpdateEnabled)
ON_UPDATE_COMMAND_UI(ID_MM_REVERSE_SORT, &BarView::OnUpdateEnabled)
END_MESSAGE_MAP()

BarView::BarView() { CMMmosaicBar::ResetRecord(nav); }

void BarView::OnUpdateNavigation(CCmdUI *pCmdUI) {
  // The cast relies on the sender passing a navigation record under this command id.
  auto *record = static_cast<CMMnavigationRecord *>(pCmdUI);
  CMMmosaicBar::CopyValues(*record, nav);
  record->m_view = this;
  record->Enable(navEnabled);
}

LRESULT BarView::OnNavigate(WPARAM, LPARAM lParam) {
  auto *record = reinterpret_cast<CMMnavigationRecord *>(lParam);
  if (!record) return 0;
  // Stores a copy, so the entry does not depend on the sender's record after the call.
  navigations.push_back(*record);
  // The view moves where it was asked.
  CMMmosaicBar::CopyValues(nav, *record);
  return 0;
}

void BarView::OnReverseSort() { received.push_back("cmd 38056"); }

BarView::~BarView() {
  // A null argument releases what is held. The casts choose the overload, since a plain nullptr
  // would fit both.
  hold(static_cast<CMMwindowLevel *>(nullptr));
  hold(static_cast<CMMlutCorrection *>(nullptr));
}

void BarView::hold(CMMwindowLevel *state) {
  // Taking the new reference first keeps an object alive when it is passed in again: its count
  // goes 1, 2, 1 and never reaches 0.
  if (state) state->AddRef();
  if (wl) wl->Release();
  wl = state;
}

void BarView::hold(CMMlutCorrection *settings) {
  if (settings) settings->AddRef();
  if (correction) correction->Release();
  correction = settings;
}

void BarView::OnUpdateWindowLevel(CCmdUI *pCmdUI) {
  auto *r = static_cast<CMMwlBarRecord *>(pCmdUI);
  if (!wl) return;
  // The refresh request is handed out once and cleared, so the next query is again answered by
  // comparison alone.
  r->m_refresh = refreshWL;
  refreshWL = FALSE;
  if (r->m_state != wl || r->m_frame != frame || r->m_separateStates != separate || r->m_refresh) {
    r->m_view = this;
    r->m_frame = frame;
    r->m_state = wl;
    r->m_separateStates = separate;
  }
  r->Enable(contrastEnabled);
}

void BarView::OnUpdateLutCorrection(CCmdUI *pCmdUI) {
  auto *r = static_cast<CMMlutBarRecord *>(pCmdUI);
  if (!wl || !correction) return;
  // Worked out before refreshLut is cleared, or a requested refresh would be lost.
  const bool first =
      r->m_view != this || r->m_state != wl || r->m_correction != correction || refreshLut;
  refreshLut = FALSE;
  if (first || r->m_wantHistogram || r->m_showHistogram) {
    r->m_view = this;
    r->m_frame = frame;
    r->m_state = wl;
    r->m_correction = correction;
    r->m_displayDepth = depth;
    r->m_palette = paletteForBars;
    if (r->m_wantHistogram && !histogram.empty()) r->m_histogram = histogram;
    // A bar that merely shows the histogram gets its fields filled every time but is told of a
    // change only on a first answer or when it asked for the histogram.
    r->m_changed = first || r->m_wantHistogram;
  } else {
    r->m_changed = FALSE;
  }
  r->Enable(contrastEnabled);
}

LRESULT BarView::OnSetInfo(WPARAM wParam, LPARAM lParam) {
  received.push_back("info " + std::to_string(wParam) + " " + std::to_string(lParam));
  return 0;
}

// The fake answers its commands whatever it shows.
void BarView::OnUpdateEnabled(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

void BarView::OnFullRange() { received.push_back("cmd 38003"); }
void BarView::OnInverse() { received.push_back("cmd 38050"); }

void BarsTest::SetUp() {
  viewertest::WindowTest::SetUp();
  InitCommonControls();
  viewerenv::freshSettings(user);
  // Fills in the registered message numbers that the message map refers to, before any window can
  // receive one.
  MMregisterViewerMessages();
  app.reset(new CWinApp);
  main = new CMDIFrameWnd;
  ASSERT_TRUE(
      main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 700)));
  app->m_pMainWnd = main;
}

void BarsTest::TearDown() {
  // The window goes before the application object. The pointer is only cleared, because an MFC
  // frame deletes itself when destroyed.
  if (main) main->DestroyWindow();
  main = nullptr;
  app.reset();
  viewerenv::leaveSettings();
  viewertest::WindowTest::TearDown();
}

void BarsTest::idle() {
  harness::pump();
  // An idle count of 0 is when MFC has frames and bars update their controls; the pumps deal with
  // messages waiting before and caused by it.
  app->OnIdle(0);
  harness::pump();
}

BarView *BarsTest::openChild(const char *title) {
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(BarView);
  auto *child = new CMDIChildWnd;
  child->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 250),
                main, &context);
  // The frame creates the view itself from the context, so it is looked up by the id of the first
  // pane.
  auto *view = dynamic_cast<BarView *>(
      CWnd::FromHandlePermanent(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST)));
  child->InitialUpdateFrame(nullptr, TRUE);
  activate(view);
  return view;
}

void BarsTest::activate(BarView *view) {
  main->MDIActivate(view->GetParentFrame());
  harness::pump();
}

std::string BarsTest::itemText(CWnd *bar, int id) const {
  // Zeroed, so a missing control reads as an empty string; longer texts are cut to 63 characters.
  char text[64] = {};
  ::GetDlgItemTextA(bar->m_hWnd, id, text, sizeof text);
  return text;
}

}  // namespace barstest
