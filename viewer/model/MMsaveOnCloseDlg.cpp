/*
 * Asks what to do with a study's changes when it closes, and carries the answers between the
 * user's settings, the members and the controls. The constructor loads the stored choices, and the
 * caller may then set the study record, the caption and the enabled groups. This has to happen
 * before the dialog is shown, because only its initialisation brings them to the controls. OK
 * copies the controls back to the members and writes settings from them.
 */
#include "viewer/model/MMsaveOnCloseDlg.h"

#include <cstring>

#include "Sl/SLfields.h"
#include "base/BAsettingsManager.h"
#include "objects/OBhub.h"
#include "viewer/model/MMresIds.h"

namespace {

constexpr DWORD kTagBit = 1;
constexpr DWORD kKeepBit = 2;
constexpr DWORD kDefaultImageTag = kTagBit;
constexpr DWORD kAskEveryTime = 1;

// The pair's first button checked gives 1, the second 0, neither leaves the
// value; loading checks the first for non-zero.
void exchangeRadioPair(CDataExchange *pDX, int first, int second, uint8_t &value) {
  CWnd *dialog = pDX->m_pDlgWnd;
  if (pDX->m_bSaveAndValidate) {
    if (dialog->IsDlgButtonChecked(first) == BST_CHECKED)
      value = 1;
    else if (dialog->IsDlgButtonChecked(second) == BST_CHECKED)
      value = 0;
    return;
  }
  dialog->CheckDlgButton(first, value ? BST_CHECKED : BST_UNCHECKED);
  dialog->CheckDlgButton(second, value ? BST_UNCHECKED : BST_CHECKED);
}

// Only enables: a group whose flag is not set keeps the state its template gave it. Ids without a
// control are skipped.
void enableControls(CWnd *dialog, std::initializer_list<int> ids) {
  for (int id : ids)
    if (CWnd *c = dialog->GetDlgItem(id)) c->EnableWindow(TRUE);
}

}  // namespace

CMMsaveOnCloseDlg::CMMsaveOnCloseDlg(CWnd *parent) : CDialog(IDD_MM_SAVE_ON_CLOSE, parent) {
  LoadSettings();
  m_caption.Empty();
  m_study = nullptr;
}

void CMMsaveOnCloseDlg::LoadSettings() {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  DWORD tag = kDefaultImageTag;
  // The default is set again on failure, so it holds whatever the call left in tag.
  if (!user->GetDWORD(kMMsaveKeyPath, kMMsaveImageTag, tag)) tag = kDefaultImageTag;
  // A stored 3 sets both choices, 2 keeps the windows without tagging, and the default 1 only
  // tags.
  m_tagImages = (tag & kTagBit) ? 1 : 0;
  m_keepWindows = (tag & kKeepBit) ? 1 : 0;
  std::string status;
  m_status = user->GetString(kMMsaveKeyPath, kMMsaveStudyStatus, status) ? status.c_str()
                                                                         : kMMdefaultStudyStatus;
  DWORD show = kAskEveryTime;
  if (!user->GetDWORD(kMMsaveKeyPath, kMMsaveDisplayWindow, show)) show = kAskEveryTime;
  m_showDialog = int(show);
}

void CMMsaveOnCloseDlg::SaveSettings() {
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  const DWORD tag = (m_tagImages == 1 ? kTagBit : 0u) | (m_keepWindows == 1 ? kKeepBit : 0u);
  user->SetDWORD(kMMsaveKeyPath, kMMsaveImageTag, tag);
  // A study's own status is proposed, not a choice to keep.
  const int selected = m_statusList.GetSafeHwnd() ? m_statusList.GetCurSel() : CB_ERR;
  // Without a list window selected is CB_ERR, and the stored status stays as it is. The item data
  // is the status text attached in OnInitDialog.
  if (!m_study && selected != CB_ERR)
    user->SetString(kMMsaveKeyPath, kMMsaveStudyStatus,
                    static_cast<const char *>(m_statusList.GetItemDataPtr(selected)));
  user->SetDWORD(kMMsaveKeyPath, kMMsaveDisplayWindow, DWORD(m_showDialog));
}

void CMMsaveOnCloseDlg::SetStudyRecord(studyOB *study) {
  m_study = study;
  if (!study) return;
  char status[SL_FIELD_BUFFER] = {};
  // A failed read or an empty status leaves the one loaded from the settings.
  if (OBstudyVaGet(study, IoNstudyStatusID, status, 0) == 0 && status[0]) m_status = status;
}

BOOL CMMsaveOnCloseDlg::OnInitDialog() {
  // The base call runs the first data exchange, which attaches m_statusList to its control; the
  // list cannot be filled before it.
  const BOOL focus = CDialog::OnInitDialog();
  for (const char *status : kMMstudyStatuses) {
    const int item = m_statusList.AddString(status);
    // The pointers stay valid because the texts are static constants; the cast only fits the
    // call's signature, and the text is never written through it.
    if (item >= 0) m_statusList.SetItemDataPtr(item, const_cast<char *>(status));
  }
  // The first entry stays selected when m_status matches none of the list.
  m_statusList.SetCurSel(0);
  // Compares the texts in the list itself, so the search does not depend on the items having the
  // order of kMMstudyStatuses.
  for (int i = 0; i < m_statusList.GetCount(); ++i) {
    CString text;
    m_statusList.GetLBText(i, text);
    if (text == m_status) {
      m_statusList.SetCurSel(i);
      break;
    }
  }
  if (m_imagesEnabled)
    enableControls(this, {IDC_MM_SAVE_IMAGES_GROUP, IDC_MM_SAVE_TAG, IDC_MM_SAVE_NO_TAG});
  if (m_windowsEnabled)
    enableControls(this, {IDC_MM_SAVE_WINDOWS_GROUP, IDC_MM_SAVE_KEEP, IDC_MM_SAVE_NO_KEEP});
  m_statusList.EnableWindow(m_statusEnabled ? TRUE : FALSE);
  SetWindowText(m_caption);
  return focus;
}

void CMMsaveOnCloseDlg::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_SAVE_STATUS, m_statusList);
  DDX_Check(pDX, IDC_MM_SAVE_SHOW_DIALOG, m_showDialog);
  // Only the way back is handled here: at the first exchange the list is still empty, and
  // OnInitDialog makes the selection later.
  if (pDX->m_bSaveAndValidate) {
    const int selected = m_statusList.GetCurSel();
    if (selected != CB_ERR) m_statusList.GetLBText(selected, m_status);
  }
  exchangeRadioPair(pDX, IDC_MM_SAVE_TAG, IDC_MM_SAVE_NO_TAG, m_tagImages);
  exchangeRadioPair(pDX, IDC_MM_SAVE_KEEP, IDC_MM_SAVE_NO_KEEP, m_keepWindows);
}

void CMMsaveOnCloseDlg::OnOK() {
  // If the exchange fails, the dialog stays open and nothing is stored.
  if (!UpdateData(TRUE)) return;
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  DWORD useLast = 0;
  if (user->GetDWORD(kMMsaveKeyPath, kMMsaveUseLastSettings, useLast) && useLast == 1)
    SaveSettings();
  // Written whatever kMMsaveUseLastSettings says, so the choice to be asked again or not is kept
  // even when the other answers are not.
  user->SetDWORD(kMMsaveKeyPath, kMMsaveDisplayWindow, DWORD(m_showDialog));
  EndDialog(IDOK);
}
