// A headless main frame (a plain MDI frame) with the viewer's bars docked
// and two MDI children whose mosaic views answer the bars' update records
// from values the test sets, and record what the bars send them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/BAsettingsManager.h"
#include "interact_fixture.h"
#include "platform/mfc/afxext.h"
#include "platform/mfc/afxwin.h"
#include "viewer/interact/MMbarRecords.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/views/MMviewMosaic.h"

namespace barstest {

// A mosaic view that answers the bars as the test says.
class BarView : public CMMviewMosaic {
  DECLARE_DYNCREATE(BarView)
 public:
  // What the view reports for 6046 (m_view is set to the view).
  BarView();
  CMMnavigationRecord nav;
  BOOL navEnabled = TRUE;
  // The records the bar sent with "WM_QyW_Navigate", as they arrived.
  std::vector<CMMnavigationRecord> navigations;
  // Commands and "WM_MMVIEWSETINFO" codes received, in order ("cmd 38056",
  // "info 1 0").
  std::vector<std::string> received;

  // What the view reports for 38100 and 38114 (one reference each, the
  // view's; set with hold()).
  CMMwindowLevel *wl = nullptr;
  CMMlutCorrection *correction = nullptr;
  CMMframe *frame = nullptr;
  BOOL separate = FALSE;
  BOOL contrastEnabled = TRUE;
  // Contrast-bar bits of the view: a refresh asked of either bar.
  BOOL refreshWL = FALSE;
  BOOL refreshLut = FALSE;
  // Handed over once at the next 38114 update when the bar wants one.
  std::vector<float> histogram;
  int32_t depth = 32;
  CPalette *paletteForBars = nullptr;
  void hold(CMMwindowLevel *state);
  void hold(CMMlutCorrection *settings);
  ~BarView() override;

 protected:
  afx_msg void OnUpdateNavigation(CCmdUI *pCmdUI);
  afx_msg LRESULT OnNavigate(WPARAM, LPARAM lParam);
  afx_msg void OnReverseSort();
  afx_msg void OnUpdateWindowLevel(CCmdUI *pCmdUI);
  afx_msg void OnUpdateLutCorrection(CCmdUI *pCmdUI);
  afx_msg LRESULT OnSetInfo(WPARAM wParam, LPARAM lParam);
  afx_msg void OnFullRange();
  afx_msg void OnInverse();
  afx_msg void OnUpdateEnabled(CCmdUI *pCmdUI);
  DECLARE_MESSAGE_MAP()
};

class BarsTest : public viewertest::WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One idle pass of the application, as its message loop makes when the
  // queue is empty.
  void idle();
  // A new MDI child with a BarView, activated.
  BarView *openChild(const char *title);
  void activate(BarView *view);
  std::string itemText(CWnd *bar, int id) const;
  bool enabled(CWnd *bar, int id) const { return ::IsWindowEnabled(::GetDlgItem(bar->m_hWnd, id)); }

  std::unique_ptr<CWinApp> app;
  CMDIFrameWnd *main = nullptr;
  CSettingsKeyPtr user;
};

}  // namespace barstest
