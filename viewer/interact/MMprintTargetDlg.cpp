/*
 * Lists the print targets in one column and hands the chosen one back to the caller. The caller
 * sets m_list before the dialog runs. Each row then carries its target's pointer as item data, and
 * the data exchange on OK turns the selected row back into m_chosen. The pointers are borrowed, so
 * the list must keep its targets while the dialog is open.
 */
#include "viewer/interact/MMprintTargetDlg.h"

#include "viewer/interact/MMprintTarget.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMtexts.h"

namespace {

constexpr int kIconSide = 16;
constexpr COLORREF kIconMask = RGB(255, 255, 255);
constexpr int kColumnInset = 10;

// Made once for the program's run, on first use.
CImageList *targetIcons() {
  static CImageList *icons = [] {
    auto *list = new CImageList;
    if (!list->Create(IDB_MM_PRINT_TARGETS, kIconSide, 0, kIconMask)) {
      delete list;
      return static_cast<CImageList *>(nullptr);
    }
    return list;
  }();
  return icons;
}

}  // namespace

CMMprintTargetDlg::CMMprintTargetDlg(CWnd *parent) : CDialog(IDD_MM_PRINT_TARGETS, parent) {}

void CMMprintTargetDlg::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_PT_LIST, m_targets);
  if (!pDX->m_bSaveAndValidate) return;
  const int item = m_targets.GetNextItem(-1, LVNI_SELECTED);
  m_chosen = item >= 0 ? reinterpret_cast<CMMprintTarget *>(m_targets.GetItemData(item)) : nullptr;
  // Fail throws out of the exchange, so OK with no row selected leaves the dialog open.
  if (!m_chosen) pDX->Fail();
}

BOOL CMMprintTargetDlg::OnInitDialog() {
  // The base call runs the exchange that attaches m_targets; the list can't be used before it.
  CDialog::OnInitDialog();
  CRect client;
  m_targets.GetClientRect(&client);
  m_targets.InsertColumn(0, MMloadText(IDS_MM_TARGET_COLUMN).c_str(), LVCFMT_LEFT,
                         client.Width() - kColumnInset);
  if (CImageList *icons = targetIcons()) m_targets.SetImageList(icons, LVSIL_SMALL);
  if (!m_list) return TRUE;
  int index = 0;
  for (CMMprintTarget *t : m_list->m_targets) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = index++;
    const CString name = t->GetName();
    item.pszText = const_cast<char *>(static_cast<const char *>(name));
    // The kind is the index into the icon strip, so the strip's order must follow MMprinterKind.
    item.iImage = t->GetKind();
    item.lParam = reinterpret_cast<LPARAM>(t);
    const int at = m_targets.InsertItem(&item);
    if (t == m_list->m_current)
      m_targets.SetItemState(at, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  return TRUE;
}
