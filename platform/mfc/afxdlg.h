// Dialogs of the class library: CDialog over the dialog manager (modal and
// modeless, from a template resource), dialog data exchange and checks
// (DDX_/DDV_), and AfxMessageBox.
//
// A failing check shows its prompt and calls Fail: the control it was about
// gets the focus, nothing is thrown, the rest of that exchange does nothing
// and UpdateData answers FALSE, so OnOK leaves the dialog open.
#pragma once

#include "platform/mfc/afxdisp.h"
#include "platform/mfc/afxwin.h"

// RunModalLoop's flags.
#define MLF_NOIDLEMSG 0x0001u   // no WM_ENTERIDLE to the parent
#define MLF_NOKICKIDLE 0x0002u  // no WM_KICKIDLE to the window
#define MLF_SHOWONIDLE 0x0004u  // shows the window when the queue first runs dry

// CWnd::m_nFlags bits.
#define WF_MODALLOOP 0x0004u
#define WF_CONTINUEMODAL 0x0008u

class CDataExchange {
 public:
  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd *m_pDlgWnd;
  HWND m_idLastControl = nullptr;  // the control the last exchange was about
  BOOL m_bEditLastControl = FALSE;

  CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate)
      : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  // The control of an id (null when the dialog has none), remembered as
  // the last one.
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Ends the exchange as failed: focus to the last control (its text
  // selected when it is an edit control); throws nothing.
  void Fail();
  // Whether a check failed; the exchange calls do nothing afterwards.
  BOOL Failed() const { return m_bFailed; }

 private:
  BOOL m_bFailed = FALSE;
};

void DDX_Text(CDataExchange *pDX, int nIDC, CString &value);
void DDX_Text(CDataExchange *pDX, int nIDC, int &value);
void DDX_Text(CDataExchange *pDX, int nIDC, double &value);
// Numeric forms of COleDateTime::ParseDateTime; shown with Format().
void DDX_Text(CDataExchange *pDX, int nIDC, COleDateTime &value);
// At most nChars characters (UTF-8 characters, not bytes); when loading,
// the edit control's limit.
void DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars);
void DDX_Check(CDataExchange *pDX, int nIDC, int &value);
// The index of the checked radio button of the group that starts at nIDC
// (-1: none).
void DDX_Radio(CDataExchange *pDX, int nIDC, int &value);
// A combo box's text (a drop-down list's: its chosen item); when loading,
// the first item starting with the value is chosen, else the value becomes
// the text of a combo that has an edit field.
void DDX_CBString(CDataExchange *pDX, int nIDC, CString &value);
// Subclasses the control onto the object the first time.
void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 protected:
  using CWnd::Create;

 public:
  CDialog() = default;
  explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
  explicit CDialog(LPCTSTR lpszTemplateName, CWnd *pParentWnd = nullptr);

  // Modal: the parent disabled while it runs; IDOK, IDCANCEL or what
  // EndDialog was given; -1 when the dialog could not be made.
  virtual INT_PTR DoModal();
  // Modeless, from the template.
  virtual BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
  virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd *pParentWnd = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd = nullptr);
  // The base exchanges the data into the controls; TRUE focuses the first
  // tab stop.
  virtual BOOL OnInitDialog();
  void EndDialog(int nResult);
  void NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd *pWndCtrl) {
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(AfxHwnd(pWndCtrl)), TRUE);
  }
  void SetDefID(UINT nID) { ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0); }
  DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
  // Keys go through the dialog's navigation.
  BOOL PreTranslateMessage(MSG *pMsg) override;

  LPCTSTR m_lpszTemplateName = nullptr;
  CWnd *m_pParentWnd = nullptr;

 protected:
  // IDOK: the data saved and checked, then EndDialog(IDOK); a failed check
  // keeps the dialog open. IDCANCEL: EndDialog(IDCANCEL).
  virtual void OnOK();
  virtual void OnCancel();
  DECLARE_MESSAGE_MAP()

 private:
  friend class CPropertySheet;
  bool loadTemplate(DIALOG_TEMPLATE *t) const;
};

// Makes the object's window from a template (a dialog whose initialisation
// goes to the object's OnInitDialog); null when it could not be made.
HWND AfxCreateDialog(CWnd *pWnd, LPCDLGTEMPLATE lpTemplate, HWND hWndParent);
// The parent of a modal window: the given window's top level, else the
// main window's.
HWND AfxModalParent(CWnd *pParentWnd);

// A message box over the active window (else the main window),
// with the application's name as its caption.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
