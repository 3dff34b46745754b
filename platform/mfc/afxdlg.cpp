// CDialog, modal loops, dialog data exchange and AfxMessageBox.
#include "platform/mfc/afxdlg.h"
#include "platform/mfc/afxdlgs.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxres.h"
#include "platform/win/controls/commctrl.h"

// Ties dialog objects to windows made from templates, runs them modally and moves data between
// controls and members. DoModal loads the template and picks a top-level parent; RunModalIndirect
// then creates the window and runs RunModalLoop until EndModalLoop clears WF_CONTINUEMODAL.
// Creation sends WM_INITDIALOG to OnInitDialog, which fills the controls through
// UpdateData(FALSE); OK runs UpdateData(TRUE) and ends the dialog only when no check failed. The
// loop and the handlers share m_nFlags and m_nModalResult, while each exchange keeps its state in
// its own CDataExchange.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {

// The text of a control, whole.
CString controlText(HWND h) {
  CString s;
  int len = ::GetWindowTextLengthA(h);
  if (len > 0) {
    char *buf = s.GetBufferSetLength(len);
    int got = ::GetWindowTextA(h, buf, len + 1);
    // The reported length only sizes the buffer; the count really copied decides the final length,
    // so no unfilled tail stays in the string.
    s.GetBufferSetLength(got < 0 ? 0 : got);
  }
  return s;
}

// Characters of a UTF-8 text (continuation bytes not counted).
int utf8Length(const CString &s) {
  int n = 0;
  // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80. For "é" (C3 A9),
  // C3 is counted and A9 is not, which makes one character.
  for (const char *p = s; *p; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++n;
  return n;
}

// A prompt of the class library with "%1" replaced.
CString prompt(UINT id, const char *arg = nullptr) {
  CString s;
  s.LoadString(id);
  if (arg) s.Replace("%1", arg);
  return s;
}

// The box comes first and Fail second: Fail moves the focus to the control, which has to happen
// after the box has closed.
void failWith(CDataExchange *pDX, UINT id, const char *arg = nullptr) {
  AfxMessageBox(prompt(id, arg), MB_ICONEXCLAMATION, id);
  pDX->Fail();
}

// The dialog procedure of the class library's dialogs: only the
// initialisation is its own; every other message went through the object's
// message map first.
INT_PTR AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  CWnd *w = CWnd::FromHandlePermanent(hWnd);
  // CPropertySheet derives from CWnd rather than CDialog, so it needs a test of its own. The
  // object must already be attached to the handle here; AfxCreateDialog sees to that with its
  // creation hook.
  if (auto *dlg = dynamic_cast<CDialog *>(w)) return dlg->OnInitDialog();
  if (auto *sheet = dynamic_cast<CPropertySheet *>(w)) return sheet->OnInitDialog();
  return TRUE;
}

// The radio buttons of the group that starts at a control, in order.
template <typename F>
void forEachRadio(HWND first, F f) {
  int index = 0;
  for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    // The first control is exempt because it normally carries WS_GROUP itself; the next one that
    // has the style starts another group. Controls that are not radio buttons are passed over
    // without using an index: radio, label, radio gives indices 0 and 1.
    if (h != first && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
    if (::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) f(h, index++);
  }
}

}  // namespace

// --- data exchange ------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  // A missing control is remembered as null, so a later Fail does not focus the control of an
  // earlier exchange.
  m_idLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND h = PrepareCtrl(nIDC);
  m_bEditLastControl = TRUE;
  return h;
}

void CDataExchange::Fail() {
  // Set before the early return, so the exchange counts as failed even when there is no control to
  // focus.
  m_bFailed = TRUE;
  if (!m_idLastControl || !::IsWindow(m_idLastControl)) return;
  HWND dlg = m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr;
  if (dlg)
    ::SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_idLastControl), TRUE);
  else
    ::SetFocus(m_idLastControl);
  // The range 0 to -1 selects the whole text, so typing replaces the rejected entry.
  if (m_bEditLastControl) ::SendMessageA(m_idLastControl, EM_SETSEL, 0, -1);
}

void DDX_Text(CDataExchange *pDX, int nIDC, CString &value) {
  if (pDX->Failed()) return;
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate)
    value = controlText(h);
  else
    ::SetWindowTextA(h, value);
}

void DDX_Text(CDataExchange *pDX, int nIDC, int &value) {
  if (pDX->Failed()) return;
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (!h) return;
  if (!pDX->m_bSaveAndValidate) {
    CString s;
    s.Format("%d", value);
    ::SetWindowTextA(h, s);
    return;
  }
  CString s = controlText(h);
  s.Trim();
  const char *text = s;
  char *end = nullptr;
  errno = 0;
  long long v = *text ? std::strtoll(text, &end, 10) : 0;
  // The empty text is tested first because end is still null then. "12x" stops at the x and fails,
  // "3000000000" fits a long long but exceeds INT_MAX and fails, and " 42 " has been trimmed and
  // gives 42. On failure the member keeps its old value.
  if (!*text || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    failWith(pDX, AFX_IDP_PARSE_INT);
    return;
  }
  value = static_cast<int>(v);
}

void DDX_Text(CDataExchange *pDX, int nIDC, double &value) {
  if (pDX->Failed()) return;
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (!h) return;
  if (!pDX->m_bSaveAndValidate) {
    CString s;
    // DBL_DIG (15) significant digits show 0.1 as "0.1" rather than 0.10000000000000001. Digits
    // beyond the fifteenth are rounded away, so saving an untouched field can change the value
    // slightly.
    s.Format("%.*g", DBL_DIG, value);
    ::SetWindowTextA(h, s);
    return;
  }
  CString s = controlText(h);
  s.Trim();
  const char *text = s;
  char *end = nullptr;
  errno = 0;
  double v = *text ? std::strtod(text, &end) : 0;
  // Plain numbers only: no "inf", "nan" or hexadecimal forms.
  bool plain = *text && s.FindOneOf("xXnNiI") < 0;
  // The letter e is not among the refused ones, so "1e3" is read as 1000. A comma or a unit after
  // the number leaves *end non-zero and fails.
  if (!plain || *end || errno == ERANGE) {
    failWith(pDX, AFX_IDP_PARSE_REAL);
    return;
  }
  value = v;
}

void DDX_Text(CDataExchange *pDX, int nIDC, COleDateTime &value) {
  if (pDX->Failed()) return;
  HWND h = pDX->PrepareEditCtrl(nIDC);
  if (!h) return;
  if (!pDX->m_bSaveAndValidate) {
    ::SetWindowTextA(h, value.Format());
    return;
  }
  // Parsed into a local first, so a text that cannot be read leaves the member as it was.
  COleDateTime t;
  if (!t.ParseDateTime(controlText(h))) {
    failWith(pDX, AFX_IDP_PARSE_DATETIME);
    return;
  }
  value = t;
}

// Call this directly after the DDX_Text of the same control: both the limit set when loading and
// the focus after a failure go to the last control prepared.
void DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars) {
  if (pDX->Failed()) return;
  if (!pDX->m_bSaveAndValidate) {
    if (pDX->m_idLastControl && pDX->m_bEditLastControl)
      ::SendMessageA(pDX->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    return;
  }
  if (utf8Length(value) > nChars)
    failWith(pDX, AFX_IDP_PARSE_STRING_SIZE, std::to_string(nChars).c_str());
}

void DDX_Check(CDataExchange *pDX, int nIDC, int &value) {
  if (pDX->Failed()) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!h) return;
  if (pDX->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageA(h, BM_GETCHECK, 0, 0));
  else
    ::SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_CBString(CDataExchange *pDX, int nIDC, CString &value) {
  if (pDX->Failed()) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  if (!h) return;
  // When loading, the -1 makes the search begin at the first item, so the whole list is covered.
  if (pDX->m_bSaveAndValidate) {
    value = controlText(h);
  } else if (::SendMessageA(h, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value))) == CB_ERR) {
    ::SetWindowTextA(h, value);
  }
}

void DDX_Radio(CDataExchange *pDX, int nIDC, int &value) {
  if (pDX->Failed()) return;
  HWND first = pDX->PrepareCtrl(nIDC);
  if (!first) return;
  if (pDX->m_bSaveAndValidate) {
    // Stays -1 when nothing is checked; if several buttons report checked, the first one wins.
    int found = -1;
    forEachRadio(first, [&](HWND h, int i) {
      if (found < 0 && ::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) found = i;
    });
    value = found;
  } else {
    // Every button of the group is written, not just the chosen one, so an old check mark cannot
    // remain. A value of -1 matches no index and clears them all.
    forEachRadio(first, [&](HWND h, int i) {
      ::SendMessageA(h, BM_SETCHECK, i == value ? BST_CHECKED : BST_UNCHECKED, 0);
    });
  }
}

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl) {
  // The direction of the exchange does not matter here. The handle test lets DoDataExchange run
  // again and again while the control is subclassed only once.
  if (pDX->Failed() || rControl.m_hWnd) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  if (h) rControl.SubclassWindow(h);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  // A new exchange object for each call, so a failure does not carry over into the next attempt.
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return dx.Failed() ? FALSE : TRUE;
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const {
  // Both ends of the id range are included; 0 means that none is checked.
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  return 0;
}

int CWnd::GetDlgItemText(int nID, CString &rString) const {
  HWND h = ::GetDlgItem(m_hWnd, nID);
  rString = h ? controlText(h) : CString();
  return rString.GetLength();
}

// --- modal loops --------------------------------------------------------------------

BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) ? TRUE : FALSE; }

void CWnd::EndModalLoop(int nResult) {
  // Stored before the flag is cleared, so the loop finds the result when it stops. A second call
  // still replaces the result but posts no further message.
  m_nModalResult = nResult;
  if (m_nFlags & WF_CONTINUEMODAL) {
    m_nFlags &= ~WF_CONTINUEMODAL;
    ::PostMessageA(m_hWnd, WM_NULL, 0, 0);  // wakes the loop
  }
}

int CWnd::RunModalLoop(DWORD dwFlags) {
  bool idle = true;
  LONG idleCount = 0;
  bool showOnIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
  HWND parent = ::GetParent(m_hWnd);
  m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
  // Whatever way the loop ends, close requests held meanwhile go out again.
  struct Loop {
    HWND wnd;
    explicit Loop(HWND w) : wnd(w) { UserEnterModalLoop(w); }
    ~Loop() { UserLeaveModalLoop(wnd); }
  } loop(m_hWnd);
  CWinApp *app = AfxGetApp();
  MSG msg;
  auto show = [&] {
    ShowWindow(SW_SHOWNORMAL);
    UpdateWindow();
    showOnIdle = false;
  };
  for (;;) {
    // Idle phase: repeats while the queue is empty and the window still wants idle time.
    // WM_ENTERIDLE goes to the parent only in the first round (idleCount 0), and a zero answer to
    // WM_KICKIDLE ends the phase.
    while (idle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (showOnIdle) show();
      if (!(dwFlags & MLF_NOIDLEMSG) && parent && idleCount == 0)
        ::SendMessageA(parent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
      if ((dwFlags & MLF_NOKICKIDLE) || !SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, idleCount++))
        idle = false;
      // The messages just sent may have ended the loop or destroyed the window, so both are
      // checked before GetMessage can block.
      if (!ContinueModal() || !::IsWindow(m_hWnd)) goto done;
    }
    do {
      if (!ContinueModal() || !::IsWindow(m_hWnd)) goto done;
      // GetMessage answers 0 for WM_QUIT. The quit is posted again so that the enclosing message
      // loop also receives it, and this loop gives -1.
      if (!::GetMessageA(&msg, nullptr, 0, 0)) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
        return -1;
      }
      // A waiting key press shows the window at once, so input does not go to a dialog that is
      // still hidden because the queue never ran dry.
      if (showOnIdle && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) show();
      bool taken = app ? app->PreTranslateMessage(&msg) : CWnd::WalkPreTranslateTree(nullptr, &msg);
      if (!taken) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
      if (!ContinueModal()) goto done;
      // Only messages that count for idle work start a new idle phase; without an application
      // object, everything but WM_PAINT does.
      if (app ? app->IsIdleMessage(&msg) : msg.message != WM_PAINT) {
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  }
done:
  m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
  return m_nModalResult;
}

// --- CDialog ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate)), m_pParentWnd(pParentWnd) {}

// Only the pointer is kept, so a template name given as a string must stay valid until the
// template has been loaded.
CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd *pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

bool CDialog::loadTemplate(DIALOG_TEMPLATE *t) const {
  if (!m_lpszTemplateName) return false;
  return LoadDialogTemplate(AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG),
                            m_lpszTemplateName, t);
}

HWND AfxCreateDialog(CWnd *pWnd, LPCDLGTEMPLATE lpTemplate, HWND hWndParent) {
  // Hooked before the create call because WM_INITDIALOG arrives inside that call, and AfxDlgProc
  // must find the object by its handle by then.
  AfxHookWindowCreate(pWnd);
  HWND h =
      ::CreateDialogIndirectParamA(AfxGetResourceHandle(), lpTemplate, hWndParent, AfxDlgProc, 0);
  if (!AfxUnhookWindowCreate()) pWnd->PostNcDestroy();  // no window was ever made for it
  if (!h && pWnd->m_hWnd) pWnd->Detach();  // made, then destroyed in its initialisation
  return h;
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd) {
  // A null parent keeps the one given to the constructor.
  if (pParentWnd) m_pParentWnd = pParentWnd;
  return AfxCreateDialog(this, lpDialogTemplate, AfxHwnd(m_pParentWnd)) != nullptr;
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd *pParentWnd) {
  // Set before loadTemplate, which reads the member.
  m_lpszTemplateName = lpszTemplateName;
  DIALOG_TEMPLATE t;
  if (!loadTemplate(&t)) return FALSE;
  return CreateIndirect(&t, pParentWnd);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd *pParentWnd) {
  return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd);
}

HWND AfxModalParent(CWnd *pParentWnd) {
  HWND parent = AfxHwnd(pParentWnd);
  if (!parent) parent = AfxHwnd(AfxGetMainWnd());
  // A child window is replaced by its top-level ancestor, so that the whole window is the dialog's
  // parent and not just a part of it.
  return parent ? ::GetAncestor(parent, GA_ROOT) : nullptr;
}

INT_PTR CDialog::DoModal() {
  DIALOG_TEMPLATE t;
  if (!loadTemplate(&t)) return -1;
  // The resolved top-level parent stands in m_pParentWnd only while the dialog runs; the original
  // is put back so that the next DoModal resolves it afresh.
  CWnd *given = m_pParentWnd;
  m_pParentWnd = CWnd::FromHandle(AfxModalParent(given));
  INT_PTR r = RunModalIndirect(&t, AfxHwnd(m_pParentWnd));
  m_pParentWnd = given;
  return r;
}

INT_PTR CWnd::RunModalIndirect(LPCDLGTEMPLATE lpTemplate, HWND parent) {
  UserModal time(parent);
  // Remains the answer when the window cannot be made or when WM_QUIT ends the loop.
  m_nModalResult = -1;
  // Set before the window exists, so that EndDialog called from OnInitDialog goes to EndModalLoop.
  // That clears the flag again, the test after creation skips the loop, and the result given is
  // returned.
  m_nFlags |= WF_CONTINUEMODAL;
  // The window shows itself when its queue first runs dry.
  DIALOG_TEMPLATE t = *lpTemplate;
  // Changed in a local copy; the caller's template keeps its style.
  t.style &= ~WS_VISIBLE;
  if (AfxCreateDialog(this, &t, parent) && (m_nFlags & WF_CONTINUEMODAL)) {
    time.SetModal(m_hWnd);
    DWORD flags = MLF_SHOWONIDLE;
    if (GetStyle() & DS_NOIDLEMSG) flags |= MLF_NOIDLEMSG;
    RunModalLoop(flags);
  }
  m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
  // The parent is enabled and active again before the window goes.
  time.End();
  if (m_hWnd) {
    SetWindowPos(nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    DestroyWindow();
  }
  return m_nModalResult;
}

BOOL CDialog::OnInitDialog() {
  // Subclassing by DDX_Control happens in this call too, so an override should call the base
  // before it uses such control members.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Either flag marks a modal run: WF_CONTINUEMODAL alone is set during initialisation, before the
// loop starts, and WF_MODALLOOP alone after a first EndDialog, until the loop has returned.
void CDialog::EndDialog(int nResult) {
  // A modal dialog is hidden by DoModal, after its parent is active again.
  if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL))
    EndModalLoop(nResult);
  else
    ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::PreTranslateMessage(MSG *pMsg) {
  // Only keyboard messages are offered to the dialog manager; mouse and other messages go on to
  // normal dispatch. TRUE means the key was used up, and the modal loop then does not dispatch it.
  if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
  return ::IsDialogMessageA(m_hWnd, pMsg);
}

// --- message boxes ------------------------------------------------------------------

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
  // Over the active window (a dialog asking), else the main window.
  HWND owner = ::GetActiveWindow();
  if (!owner) owner = AfxHwnd(AfxGetMainWnd());
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);
  CWinApp *app = AfxGetApp();
  // The application's name; without one, its title string, else the name
  // the program was started by: a box never goes without a caption.
  CString caption = app && app->m_pszAppName ? app->m_pszAppName : "";
  // A missing application name becomes an empty string above, so null and empty names take the
  // same path here.
  if (caption.IsEmpty() && !caption.LoadString(AFX_IDS_APP_TITLE)) caption.Empty();
  if (caption.IsEmpty()) caption = program_invocation_short_name;
  return ::MessageBoxA(owner, lpszText, caption, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString s;
  s.LoadString(nIDPrompt);
  // The default help id of -1 is replaced by the prompt's own id; an explicit id, 0 included, is
  // passed on unchanged.
  return AfxMessageBox(s, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}
