// The page set-up dialog: margins, fit to page or zoom, centring and an
// optional comment, kept under "PrinterConfig" (written only on OK).
#pragma once

#include <cstdint>

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxdlg.h"
#include "viewer/interact/MMprintTarget.h"

class CMMprinterConfigDlg : public CDialog {
 public:
  explicit CMMprinterConfigDlg(CWnd *parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;

  CString m_zoomText;
  int m_left = CMMprintJob::kDefaultMargin;
  int m_right = CMMprintJob::kDefaultMargin;
  int m_top = CMMprintJob::kDefaultMargin;
  int m_bottom = CMMprintJob::kDefaultMargin;
  int m_fit = 1;           // 6049
  int m_centerSecond = 0;  // 6059
  int m_centerFirst = 1;   // 6056
  int m_comment = 0;       // 6069
  CString m_commentText;
  int32_t m_zoom = kMMzoomDefault;

  CSpinButtonCtrl m_zoomSpin;

 protected:
  void OnOK() override;
  afx_msg void OnFitClicked();
  afx_msg void OnCommentClicked();
  afx_msg void OnZoomChanged();
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
  void EnableZoom();
  void EnableComment();
  void ShowZoom(int32_t zoom);
  DECLARE_MESSAGE_MAP()

 private:
  bool m_settingZoomText = false;  // our own text change, not the user's
};
