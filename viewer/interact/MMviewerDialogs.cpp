/*
 * Fills the pseudo-colour list from the LUT catalogue and sends the chosen entry to the view, and
 * exchanges the check box of the question about other patients. Apply, double click and OK share
 * one routine, which reads the list afresh before it sends anything.
 */
#include "viewer/interact/MMviewerDialogs.h"

#include "ui/MultiMon.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/render/MMlutCatalog.h"

namespace {

// Room the list reserves before it is filled.
constexpr int kReservedEntries = 5;
constexpr UINT kReservedBytes = 16;

// The screen under the cursor; -1 when the cursor cannot be read. One screen
// is configured until the shell's screen geometry says otherwise.
int screenUnderCursor() {
  POINT p;
  return GetCursorPos(&p) ? 0 : -1;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMMlutListDlg, CDialog)
ON_CONTROL(BN_CLICKED, IDC_MM_LUT_APPLY, &CMMlutListDlg::OnApply)
ON_LBN_DBLCLK(IDC_MM_LUT_LIST, &CMMlutListDlg::OnDoubleClick)
END_MESSAGE_MAP()

CMMlutListDlg::CMMlutListDlg(int lutIndex, CWnd *view)
    : CDialog(IDD_MM_LUT_LIST, view),
      m_selected(lutIndex),
      m_view(view ? view->GetSafeHwnd() : nullptr) {}

void CMMlutListDlg::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_LUT_LIST, m_list);
  // The base OnInitDialog runs this exchange towards the controls while the list is still empty.
  // Reading the selection then would replace the index given to the constructor with -1.
  if (!pDX->m_bSaveAndValidate) return;
  m_selected = m_list.GetCurSel();
  m_selectedText.Empty();
  if (m_selected >= 0) m_list.GetText(m_selected, m_selectedText);
}

BOOL CMMlutListDlg::OnInitDialog() {
  const BOOL focus = CDialog::OnInitDialog();
  m_list.InitStorage(kReservedEntries, kReservedBytes);
  MultiMonCenterWindow(this, screenUnderCursor(), FALSE);
  CString none;
  none.LoadString(IDS_MM_NO_PSEUDOCOLOR);
  // This entry goes in before the catalogue because Apply sends the bare entry number: catalogue
  // index 0 becomes entry 1, index 4 becomes entry 5.
  m_list.AddString(none);
  const int count = MMlutCatalog.GetCount();
  for (int i = 0; i < count; i++) m_list.AddString(MMlutCatalog.GetName(i).c_str());
  // An index the list does not hold selects "no pseudo-colour".
  m_list.SetCurSel(m_selected >= 0 && m_selected < m_list.GetCount() ? m_selected : 0);
  return focus;
}

void CMMlutListDlg::Apply() {
  CMMwaitCursor wait;
  // UpdateData refreshes m_selected from the list; -1 means nothing is selected, and nothing is
  // sent.
  if (!UpdateData(TRUE) || m_selected < 0 || !::IsWindow(m_view)) return;
  if (m_selected == 0)
    ::SendMessageA(m_view, WM_COMMAND, ID_MM_GREYSCALE, 0);
  else
    ::SendMessageA(m_view, MMgetMessage(kMMmsgViewSetInfo), kMMsetInfoPseudoColor, m_selected);
}

void CMMlutListDlg::OnApply() { Apply(); }

void CMMlutListDlg::OnDoubleClick() { Apply(); }

void CMMlutListDlg::OnOK() {
  // Sent while the list window still exists. SendMessage returns after the view has handled the
  // choice, so the dialog closes afterwards.
  Apply();
  CDialog::OnOK();
}

CMMcloseOtherPatientsDlg::CMMcloseOtherPatientsDlg(CWnd *parent)
    : CDialog(IDD_MM_CLOSE_OTHER_PATIENTS, parent) {}

void CMMcloseOtherPatientsDlg::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_MM_REMOVE_PATIENTS, m_remove);
}
