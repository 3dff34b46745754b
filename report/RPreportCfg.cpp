/*
 * Lets the user edit the report settings on a working copy held in the page. ShowSettings hands
 * the page the manager and its settings, OnInitDialog copies the values in and fills the list, and
 * the edit and clear handlers change the copy and the visible row together. A row finds its place
 * in the arrays through the format index kept as its item data. The settings stay untouched until
 * Apply runs, once the sheet has closed, and Save then stores them.
 */
#include "report/RPreportCfg.h"

#include "report/RPresource.h"
#include "ui/QyUIFolderDialog.h"

namespace {

constexpr int kColumnName = 0, kColumnExtensions = 1, kColumnViewer = 2;
// The folder browser's flags: file-system folders only.
constexpr UINT kBrowseFlags = 11;

}  // namespace

IMPLEMENT_DYNCREATE(CRPreportCfg, CPropertyPage)

BEGIN_MESSAGE_MAP(CRPreportCfg, CPropertyPage)
ON_COMMAND(IDC_RP_BROWSE, &CRPreportCfg::OnBrowseFolder)
ON_COMMAND(IDC_RP_EDIT_VIEWER, &CRPreportCfg::OnEditViewer)
ON_COMMAND(IDC_RP_CLEAR_VIEWER, &CRPreportCfg::OnClearViewer)
ON_NOTIFY(NM_DBLCLK, IDC_RP_FORMAT_LIST, &CRPreportCfg::OnDoubleClickList)
END_MESSAGE_MAP()

CRPreportCfg::CRPreportCfg() : CPropertyPage(IDD_RP_SETTINGS_PAGE) {}

void CRPreportCfg::SetManager(CRPmanager *manager, CRPsettings *settings) {
  m_manager = manager;
  m_settings = settings;
}

void CRPreportCfg::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_RP_FORMAT_LIST, m_formatList);
  DDX_Text(dx, IDC_RP_TMP_FOLDER, m_tmpFolder);
}

BOOL CRPreportCfg::OnInitDialog() {
  if (m_settings) {
    // Runs before the base call, whose data exchange writes m_tmpFolder into the edit box and
    // attaches m_formatList to its control; the list can only be filled after it.
    m_tmpFolder = m_openingFolder = m_settings->GetTmpFolder();
    for (int32_t i = 0; i <= RP_FORMAT_DEFAULT; ++i) {
      if (!m_settings->GetFormat(i)) continue;
      m_viewers[i] = m_settings->GetViewer(i);
      m_extensions[i] = m_settings->GetExtensionText(i);
    }
  }
  CPropertyPage::OnInitDialog();
  if (!m_formatList.m_hWnd) return TRUE;
  m_formatList.SetOwnerDrawRows(m_formatList.GetOwnerDrawRows() | CListCtrlEx::kOwnerDrawRows);
  m_formatList.InsertColumn(kColumnName, RPloadString(IDS_RP_COLUMN_FORMAT), LVCFMT_LEFT);
  m_formatList.InsertColumn(kColumnExtensions, RPloadString(IDS_RP_COLUMN_EXTENSIONS), LVCFMT_LEFT);
  m_formatList.InsertColumn(kColumnViewer, RPloadString(IDS_RP_COLUMN_VIEWER), LVCFMT_LEFT);
  if (m_settings) {
    for (int32_t i = 0; i <= RP_FORMAT_DEFAULT; ++i) {
      CRPformat *f = m_settings->GetFormat(i);
      if (!f) continue;
      const int row = m_formatList.InsertItem(m_formatList.GetItemCount(), f->GetName());
      // Empty format slots get no row, so a row number is no format index. With only the built-in
      // formats loaded, DEFAULT is row 8, whatever the value of RP_FORMAT_DEFAULT that its item
      // data holds.
      m_formatList.SetItemData(row, static_cast<DWORD_PTR>(i));
      m_formatList.SetItemText(row, kColumnExtensions, m_extensions[i]);
      SetViewerText(row, m_viewers[i]);
    }
  }
  for (int c = kColumnName; c <= kColumnViewer; ++c) m_formatList.AutoSizeColumns(c);
  return TRUE;
}

void CRPreportCfg::SetViewerText(int row, const char *text) {
  if (!m_formatList.m_hWnd) return;
  m_formatList.SetItemText(row, kColumnViewer,
                           text && *text ? CString(text) : RPloadString(IDS_RP_NO_VIEWER));
}

// Translates the selected row into its format index through the item data. The range check on it
// protects the callers, which index m_viewers and m_extensions with the result; row is written
// only on success.
int32_t CRPreportCfg::selectedFormat(int *row) const {
  if (!m_formatList.m_hWnd) return -1;
  const int r = m_formatList.GetNextItem(-1, LVNI_SELECTED);
  if (r < 0 || r > RP_FORMAT_DEFAULT) return -1;
  const auto f = static_cast<int32_t>(m_formatList.GetItemData(r));
  if (f < 0 || f > RP_FORMAT_DEFAULT) return -1;
  if (row) *row = r;
  return f;
}

void CRPreportCfg::OnBrowseFolder() {
  CQyUIFolderDialog dialog;
  dialog.m_title = RPloadString(IDS_RP_BROWSE_FOLDER_TITLE);
  // Zero means a folder was chosen here, unlike the IDOK of the other dialogs.
  if (dialog.DoModal(this, kBrowseFlags) != 0) return;
  m_tmpFolder = dialog.m_path;
  // Without this the page's next data exchange would read the old text back from the edit box into
  // m_tmpFolder.
  SetDlgItemText(IDC_RP_TMP_FOLDER, m_tmpFolder);
}

void CRPreportCfg::OnEditViewer() {
  int row = -1;
  const int32_t f = selectedFormat(&row);
  if (f < 0) return;
  CRPviewerDlg dialog(this);
  dialog.m_formatName = m_manager ? m_manager->GetFormatName(f) : "";
  dialog.m_viewer = m_viewers[f];
  dialog.m_extensions = m_extensions[f];
  if (dialog.DoModal() != IDOK) return;
  m_viewers[f] = dialog.m_viewer;
  m_viewers[f].Trim();
  SetViewerText(row, m_viewers[f]);
  CString extensions = dialog.m_extensions;
  extensions.Trim();
  // Blank extensions are ignored and the former ones stay, while a blank viewer is accepted:
  // clearing "ps eps" leaves "ps eps", clearing the viewer shows the no-viewer text.
  if (!extensions.IsEmpty()) m_extensions[f] = extensions;
  m_formatList.SetItemText(row, kColumnExtensions, m_extensions[f]);
}

void CRPreportCfg::OnDoubleClickList(NMHDR *, LRESULT *result) {
  OnEditViewer();
  *result = 0;
}

void CRPreportCfg::OnClearViewer() {
  int row = -1;
  const int32_t f = selectedFormat(&row);
  if (f < 0) return;
  m_viewers[f].Empty();
  SetViewerText(row, m_viewers[f]);
}

void CRPreportCfg::Apply() {
  if (!m_settings) return;
  // Must precede SetTmpFolder: DeleteTempFiles takes no folder, so the settings still have to name
  // the old one.
  if (m_manager && m_tmpFolder.CompareNoCase(m_openingFolder) != 0) m_manager->DeleteTempFiles();
  m_settings->SetTmpFolder(m_tmpFolder);
  for (int32_t i = 0; i <= RP_FORMAT_DEFAULT; ++i) {
    if (!m_settings->GetFormat(i)) continue;
    m_settings->SetViewer(i, m_viewers[i]);
    m_settings->SetExtensionText(i, m_extensions[i]);
  }
}

BEGIN_MESSAGE_MAP(CRPviewerDlg, CDialog)
ON_COMMAND(IDC_RP_BROWSE, &CRPviewerDlg::OnBrowseViewer)
END_MESSAGE_MAP()

CRPviewerDlg::CRPviewerDlg(CWnd *parent) : CDialog(IDD_RP_VIEWER, parent) {}

// OK in the base dialog runs this exchange to bring the typed texts into the members that
// OnEditViewer reads.
void CRPviewerDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_RP_VIEWER_PATH, m_viewer);
  DDX_Text(dx, IDC_RP_EXTENSIONS, m_extensions);
}

BOOL CRPviewerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CString title;
  GetWindowText(title);
  SetWindowText(title + m_formatName);
  return TRUE;
}

void CRPviewerDlg::OnBrowseViewer() {
  // An open dialog: the overwrite prompt never applies to it.
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
  if (dialog.DoModal() != IDOK) return;
  m_viewer = dialog.GetPathName();
  m_viewer.Trim();
  SetDlgItemText(IDC_RP_VIEWER_PATH, m_viewer);
}

void CRPmanager::ShowSettings() {
  CRPreportCfg page;
  page.SetManager(this, &m_settings);
  CPropertySheet sheet(IDS_RP_SETTINGS_CAPTION, m_owner);
  // No Apply button, as the settings are written only after the sheet has closed.
  sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
  sheet.AddPage(&page);
  sheet.DoModal();
  // Whatever closed the sheet: the page's edits are kept.
  page.Apply();
  m_settings.Save();
}
