// The report settings page: the temporary folder and, per document format,
// the viewer program and the extensions, edited on a working copy that
// Apply hands to the settings. The viewer dialog edits one format's viewer
// and extensions for the page.
#pragma once

#include <cstdint>

#include "platform/mfc/afxdlgs.h"
#include "report/RPmanager.h"
#include "ui/QyUIlistCtrlEx.h"

class CRPreportCfg : public CPropertyPage {
  DECLARE_DYNCREATE(CRPreportCfg)
  DECLARE_MESSAGE_MAP()

 public:
  CRPreportCfg();

  // The manager and its settings (neither owned); before the sheet opens.
  virtual void SetManager(CRPmanager *manager, CRPsettings *settings);
  // Hands the page's folder, viewers and extensions to the settings; the
  // documents of the old folder are deleted first when the folder changed
  // (other than in letter case).
  virtual void Apply();
  // Column 2 of row: the viewer, or the no-viewer text when it is empty.
  virtual void SetViewerText(int row, const char *text);

  BOOL OnInitDialog() override;

  CListCtrlEx m_formatList;
  CString m_tmpFolder;

 protected:
  void DoDataExchange(CDataExchange *dx) override;
  afx_msg void OnBrowseFolder();
  afx_msg void OnEditViewer();
  afx_msg void OnClearViewer();
  afx_msg void OnDoubleClickList(NMHDR *header, LRESULT *result);

 private:
  // The format of the selected row, or -1.
  int32_t selectedFormat(int *row) const;

  CRPmanager *m_manager = nullptr;
  CRPsettings *m_settings = nullptr;
  CString m_viewers[RP_MAX_FORMATS];
  CString m_extensions[RP_MAX_FORMATS];
  CString m_openingFolder;
};

class CRPviewerDlg : public CDialog {
  DECLARE_MESSAGE_MAP()

 public:
  explicit CRPviewerDlg(CWnd *parent = nullptr);

  BOOL OnInitDialog() override;

  CString m_formatName;  // appended to the title
  CString m_viewer;
  CString m_extensions;

 protected:
  void DoDataExchange(CDataExchange *dx) override;
  afx_msg void OnBrowseViewer();
};
