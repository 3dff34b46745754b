#include "bars_fixture.h"

#include "platform-user/harness.h"
#include "platform/win/controls/commctrl.h"
#include "viewer/interact/MMmessages.h"
#include "viewer/sync/MMbarIds.h"

namespace barstest {

IMPLEMENT_DYNCREATE(BarView, CMMviewMosaic)

BEGIN_MESSAGE_MAP(BarView, CMMviewMosaic)
ON_UPDATE_COMMAND_UI(kMMcmdNavigation, &BarView::OnUpdateNavigation)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgNavigate], &BarView::OnNavigate)
ON_COMMAND(ID_MM_REVERSE_SORT, &BarView::OnReverseSort)
END_MESSAGE_MAP()

void BarView::OnUpdateNavigation(CCmdUI *pCmdUI) {
  auto *record = static_cast<CMMnavigationCmdUI *>(pCmdUI);
  record->CopyValues(nav);
  record->m_view = this;
  record->Enable(navEnabled);
}

LRESULT BarView::OnNavigate(WPARAM, LPARAM lParam) {
  auto *record = reinterpret_cast<CMMnavigationCmdUI *>(lParam);
  if (!record) return 0;
  navigations.push_back(*record);
  // The view moves where it was asked.
  nav.CopyValues(*record);
  return 0;
}

void BarView::OnReverseSort() { received.push_back("cmd 38056"); }

void BarsTest::SetUp() {
  viewertest::WindowTest::SetUp();
  InitCommonControls();
  MMregisterViewerMessages();
  app.reset(new CWinApp);
  main = new CMDIFrameWnd;
  ASSERT_TRUE(
      main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 700)));
  app->m_pMainWnd = main;
}

void BarsTest::TearDown() {
  if (main) main->DestroyWindow();
  main = nullptr;
  app.reset();
  viewertest::WindowTest::TearDown();
}

void BarsTest::idle() {
  harness::pump();
  app->OnIdle(0);
  harness::pump();
}

BarView *BarsTest::openChild(const char *title) {
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(BarView);
  auto *child = new CMDIChildWnd;
  child->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 250),
                main, &context);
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
  char text[64] = {};
  ::GetDlgItemTextA(bar->m_hWnd, id, text, sizeof text);
  return text;
}

}  // namespace barstest
