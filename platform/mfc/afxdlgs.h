// Property sheets: a modal dialog holding pages (child dialogs made from
// their templates the first time they are shown) above OK (1), Cancel (2)
// and Help (9) buttons.
//
// OK asks every page made so far, in page order, to give up being active
// (OnKillActive: its data saved and checked), then to apply (OnApply); a
// page answering FALSE keeps the sheet open with that page shown. Cancel
// asks the active page (OnQueryCancel), then resets every page made
// (OnReset). DoModal answers IDOK (1) or IDCANCEL (2), -1 when a page's
// template is missing.
#pragma once

#include <vector>

#include "platform/mfc/afxdlg.h"

#define PSH_HASHELP 0x00000200u
#define PSH_NOAPPLYNOW 0x00000080u
#define IDHELP 9

// The parts of the sheet's header the callers set.
struct PROPSHEETHEADERA {
  DWORD dwSize = sizeof(PROPSHEETHEADERA);
  DWORD dwFlags = 0;
  HWND hwndParent = nullptr;
  UINT nStartPage = 0;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  // The caption id and the size of the system's page record are accepted
  // for the callers' sake; the tab shows the template's caption.
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0, UINT nSize = 0);

  // Shown: the data goes into the controls again (after the first time,
  // when OnInitDialog did it). FALSE refuses.
  virtual BOOL OnSetActive();
  // Leaving the page or OK: the data saved and checked; FALSE stays.
  virtual BOOL OnKillActive();
  // OK: calls OnOK; FALSE keeps the sheet open on this page.
  virtual BOOL OnApply();
  virtual void OnReset();
  virtual BOOL OnQueryCancel() { return TRUE; }
  void SetModified(BOOL bChanged = TRUE) { m_bModified = bChanged; }
  // Keys go to the sheet's navigation.
  BOOL PreTranslateMessage(MSG *pMsg) override;

 protected:
  // The page's OK and Cancel: nothing of their own (the sheet ends).
  void OnOK() override {}
  void OnCancel() override {}

 private:
  friend class CPropertySheet;
  BOOL m_bFirstSetActive = TRUE;
  BOOL m_bModified = FALSE;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  PROPSHEETHEADERA m_psh;

  CPropertySheet() = default;
  explicit CPropertySheet(LPCTSTR pszCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
  explicit CPropertySheet(UINT nIDCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);

  void AddPage(CPropertyPage *pPage) { m_pages.push_back(pPage); }
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage *GetPage(int nPage) const;
  CPropertyPage *GetActivePage() const { return GetPage(m_active); }
  int GetActiveIndex() const { return m_active; }
  int GetPageIndex(CPropertyPage *pPage) const;
  // Leaves the active page (refused when its OnKillActive answers FALSE)
  // and shows another, made on first show.
  BOOL SetActivePage(int nPage);
  BOOL SetActivePage(CPropertyPage *pPage) { return SetActivePage(GetPageIndex(pPage)); }
  void SetTitle(LPCTSTR lpszText) { m_strCaption = lpszText; }

  virtual INT_PTR DoModal();
  // Shows the start page; TRUE focuses its first tab stop.
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG *pMsg) override;

 protected:
  afx_msg void OnOK();
  afx_msg void OnCancel();
  // The tab strip's choice of page.
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
  DECLARE_MESSAGE_MAP()

 private:
  bool showPage(int nPage);
  CString m_strCaption;
  CWnd *m_pParentWnd = nullptr;
  std::vector<CPropertyPage *> m_pages;
  std::vector<DIALOG_TEMPLATE> m_templates;  // of the pages, while the sheet runs
  int m_active = -1;
  RECT m_pageRect{};  // where the pages go, client coordinates
};

// --- file dialogs ------------------------------------------------------------------
// The open and save dialogs of the shell layer; the chosen path is kept
// whole (UTF-8, any length).
#include <string>

#include "platform/win/shell/commdlg.h"

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  // lpszFilter: pairs "label|patterns|" ended by "|" ("Bitmap (*.bmp)|*.bmp||");
  // lpszDefExt without its dot; lpszFileName the initial name (a folder part
  // opens that folder). m_ofn may be changed before DoModal (initial folder,
  // filter index).
  explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr,
                       LPCTSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       LPCTSTR lpszFilter = nullptr, CWnd *pParentWnd = nullptr, DWORD dwSize = 0,
                       BOOL bVistaStyle = TRUE);
  CFileDialog(const CFileDialog &) = delete;
  CFileDialog &operator=(const CFileDialog &) = delete;

  // IDOK with a choice, else IDCANCEL; m_ofn.nFilterIndex is the filter
  // chosen.
  INT_PTR DoModal() override;
  CString GetPathName() const;   // the whole path
  CString GetFileName() const;   // its last name
  CString GetFileExt() const;    // the name's extension, without the dot
  CString GetFileTitle() const;  // the name without its extension
  CString GetFolderPath() const;

  OPENFILENAMEA m_ofn{};

 protected:
  BOOL m_bOpenFileDialog;
  std::string m_filter;       // NUL-separated, double-NUL ended
  std::string m_defExt;
  std::vector<char> m_file;   // the initial name; m_ofn.lpstrFile
  std::string m_path;         // the choice
};
// --- end of file dialogs -------------------------------------------------------

// --- print dialog ------------------------------------------------------------------
// The shell layer's print dialog. The device-mode and device-name blocks in
// m_pd are the caller's (the application keeps its own between prints); the
// printer device context the dialog returns is the dialog's, deleted with it.
class CPrintDialog : public CDialog {
  DECLARE_DYNAMIC(CPrintDialog)
 public:
  // bPrintSetupOnly: the printer set-up (no device context returned).
  explicit CPrintDialog(BOOL bPrintSetupOnly,
                        DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                        PD_NOSELECTION,
                        CWnd *pParentWnd = nullptr);
  ~CPrintDialog() override;
  CPrintDialog(const CPrintDialog &) = delete;
  CPrintDialog &operator=(const CPrintDialog &) = delete;

  // IDOK with the choice in m_pd, else IDCANCEL.
  INT_PTR DoModal() override;
  // The default destination without a dialog (blocks must be null first).
  BOOL GetDefaults();
  HDC GetPrinterDC() const { return m_pd.hDC; }
  // A device context for the device names and mode in m_pd (replacing the
  // one held); null when they are missing.
  HDC CreatePrinterDC();
  // The device mode in m_pd.hDevMode (locked for the block's life), or null.
  LPDEVMODEA GetDevMode() const;
  CString GetDeviceName() const;
  int GetCopies() const { return m_pd.nCopies; }
  int GetFromPage() const { return m_pd.nFromPage; }
  int GetToPage() const { return m_pd.nToPage; }
  BOOL PrintToFile() const;

  PRINTDLGA m_pd{};
};
// --- end of print dialog -------------------------------------------------------
