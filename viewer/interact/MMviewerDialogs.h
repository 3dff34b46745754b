// Two small dialogs of the viewer windows: the pseudo-colour LUT list
// (template 6013) and the question whether the other patients' windows are
// closed when a new patient is opened (template 6349).
#pragma once

#include "platform/mfc/afxctrls.h"
#include "platform/mfc/afxdlg.h"

// Entry 0 is "no pseudo-colour", entry n the catalogue's LUT n. Apply (button
// 6030, a double click in the list, OK) sends the choice to the view: command
// 38027 (grey scale) for entry 0, else "WM_MMVIEWSETINFO" code 7 with the
// index; only OK closes the dialog.
class CMMlutListDlg : public CDialog {
 public:
  // The view is not owned; a view gone meanwhile is sent nothing.
  CMMlutListDlg(int lutIndex, CWnd *view);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *pDX) override;

  CListBox m_list;
  int m_selected;          // the LUT index (entry) chosen
  CString m_selectedText;  // its text

 protected:
  void OnOK() override;
  afx_msg void OnApply();
  afx_msg void OnDoubleClick();
  void Apply();
  DECLARE_MESSAGE_MAP()

 private:
  HWND m_view;
};

// The check box asks whether the other patients also leave the study list.
class CMMcloseOtherPatientsDlg : public CDialog {
 public:
  explicit CMMcloseOtherPatientsDlg(CWnd *parent);
  void DoDataExchange(CDataExchange *pDX) override;

  int m_remove = 0;  // check box 6367
};
