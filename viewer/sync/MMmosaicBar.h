// The navigation bar of the main frame: pages the active mosaic view's grid
// along its two axes with two scroll bars, chooses which sort key runs down
// the rows, reverses the sort and arranges a multi-phase series. It owns no
// view: each idle pass asks the active view for a navigation record
// (update-only command 6046) and requests go back to that view with
// "WM_QyW_Navigate". UI thread only.
#pragma once

#include "platform/mfc/afxwin.h"
#include "ui/QyUIDialogBar.h"
#include "ui/QyUIHoverButton.h"
#include "viewer/interact/MMbarRecords.h"

class CMMmosaicBar : public CQyUIDialogBar {
  DECLARE_DYNAMIC(CMMmosaicBar)
 public:
  CMMmosaicBar();
  ~CMMmosaicBar() override;

  void DoDataExchange(CDataExchange *pDX) override;
  void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
  void OnInitDialogBar() override;

  const CMMnavigationRecord &GetRecord() const { return m_record; }

  // A fresh record's values: no view, positions 1, counts 0, keys -1.
  static void ResetRecord(CMMnavigationRecord &record);
  static bool SameValues(const CMMnavigationRecord &a, const CMMnavigationRecord &b);
  static void CopyValues(CMMnavigationRecord &to, const CMMnavigationRecord &from);

 protected:
  afx_msg void OnRowKeySpatial();
  afx_msg void OnRowKeyPhase();
  afx_msg void OnReverseSort();
  afx_msg void OnArrangeByPhase();
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
  DECLARE_MESSAGE_MAP()

 private:
  // Writes the stored record into the controls.
  void refreshControls();
  // The stored record's view while its window exists, else null.
  CWnd *liveView() const;
  // Sends "WM_QyW_Navigate" with record to the stored view; false when it
  // is gone.
  bool navigate(CMMnavigationRecord &record);
  void swapKeys(bool spatial);

  CScrollBar m_first;
  CScrollBar m_second;
  CButton m_radioSpatial;
  CButton m_radioPhase;
  CQyUIHoverButton m_reverse;
  CButton m_arrange;
  CMMnavigationRecord m_record;
  // The window of the stored view, to tell a closed view from a live one.
  HWND m_viewWnd = nullptr;
  int m_radio = 0;
  int m_firstCount = 1;
  int m_secondCount = 1;
  int m_firstPosition = 1;
  int m_secondPosition = 1;
};
