/*
 * Loads m_value into the dialog's controls and builds a new value from them on OK. The variant
 * flag passes through the check box's data exchange, while each method's code travels as item
 * data, so the order of the list need not follow the codes. OnOK is the one place here that writes
 * m_value.
 */
#include "viewer/interact/MMinterpolationDlg.h"

#include "platform/mfc/afxstr.h"
#include "viewer/interact/MMmagnifierIds.h"

namespace {

// The offered methods in list order: name string and rendering code. Codes 1,
// 5 and 7 are valid rendering codes too but are not offered.
struct Method {
  UINT name;
  int32_t code;
};
constexpr Method kMethods[] = {
    {IDS_MM_INTERPOLATION_NEAREST, 0},      {IDS_MM_INTERPOLATION_BILINEAR, 2},
    {IDS_MM_INTERPOLATION_BILINEAR_INT, 3}, {IDS_MM_INTERPOLATION_CUBIC, 4},
    {IDS_MM_INTERPOLATION_SPLINE, 6},
};

}  // namespace

CMMinterpolationDlg::CMMinterpolationDlg(CWnd *parent) : CDialog(IDD_MM_INTERPOLATION, parent) {}

void CMMinterpolationDlg::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_INTERPOLATION_METHOD, m_methods);
  DDX_Check(pDX, IDC_MM_INTERPOLATION_VARIANT, m_variant);
}

BOOL CMMinterpolationDlg::OnInitDialog() {
  // Set before the base call, whose data exchange copies m_variant to the check box and attaches
  // m_methods to its combo box. The list can be filled only after that call.
  m_variant = MMinterpolationVariant(m_value);
  CDialog::OnInitDialog();
  const int32_t code = MMinterpolationCode(m_value);
  int selected = 0;
  for (const Method &m : kMethods) {
    CString name;
    if (!name.LoadString(m.name)) continue;
    const int item = m_methods.AddString(name);
    if (item < 0) continue;
    m_methods.SetItemData(item, DWORD_PTR(m.code));
    // A value of 36 is code 4 plus the flag 32, so the cubic entry is selected and the box is
    // checked.
    if (m.code == code) selected = item;
  }
  m_methods.SetCurSel(selected);
  return TRUE;
}

void CMMinterpolationDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  int item = m_methods.GetCurSel();
  if (item < 0) item = 0;
  const int32_t code = m_methods.GetCount() > 0 ? int32_t(m_methods.GetItemData(item)) : 0;
  m_value = code | (m_variant ? kMMinterpolationVariantFlag : 0);
  EndDialog(IDOK);
}
