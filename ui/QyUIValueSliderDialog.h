// A modal dialog asking for one integer in [minimum, maximum] with a
// horizontal scroll bar; the label shows the text and the current value.
// The value is read after DoModal, whichever button ended the dialog.
#pragma once

#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxdlg.h"

class CQyUIValueSliderDialog : public CDialog {
 public:
  // A start value outside the range becomes (minimum + maximum) / 2.
  CQyUIValueSliderDialog(const char *title, const char *label, int minimum, int maximum, int value,
                         CWnd *parent);

  CStatic m_labelCtrl;
  CString m_title;
  CString m_label;
  int m_minimum;
  int m_maximum;
  int m_value;

 protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
  // The label: "<label> <value>".
  void UpdateLabel();
  DECLARE_MESSAGE_MAP()
};
