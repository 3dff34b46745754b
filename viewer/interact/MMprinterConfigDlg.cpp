/*
 * Edits the stored page set-up. Opening reads the settings into the members and then into the
 * controls; OK takes them back and writes them under the user's settings root. The zoom lives in
 * three places: the text with its percent sign, the spin's position and m_zoom. The text and the
 * spin follow each other while the user works, and m_zoom takes the text's value only on OK.
 */
#include "viewer/interact/MMprinterConfigDlg.h"

#include <algorithm>
#include <string>

#include "base/BAsettingsManager.h"
#include "viewer/model/MMresIds.h"
#include "viewer/textinfo/MMtextInfoPairs.h"

namespace {

constexpr int kMarginSpins[] = {IDC_MM_PC_LEFT_SPIN, IDC_MM_PC_RIGHT_SPIN, IDC_MM_PC_TOP_SPIN,
                                IDC_MM_PC_BOTTOM_SPIN};
constexpr DWORD kHighHalf = 16;

std::string percentText(int32_t zoom) { return std::to_string(zoom) + "%"; }

// Takes the number in front of the percent sign, so "150%" gives 150. Text without leading digits,
// or a value outside 10..10000 such as "5%", returns false and leaves *zoom as it was.
bool zoomIn(const char *text, int32_t *zoom) {
  int32_t v = 0;
  if (!MMparseLeadingNumber(text, &v) || v < kMMzoomMin || v > kMMzoomMax) return false;
  *zoom = v;
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMMprinterConfigDlg, CDialog)
ON_CONTROL(BN_CLICKED, IDC_MM_PC_FIT, &CMMprinterConfigDlg::OnFitClicked)
ON_CONTROL(BN_CLICKED, IDC_MM_PC_COMMENT_ON, &CMMprinterConfigDlg::OnCommentClicked)
ON_CONTROL(EN_CHANGE, IDC_MM_PC_ZOOM, &CMMprinterConfigDlg::OnZoomChanged)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CMMprinterConfigDlg::CMMprinterConfigDlg(CWnd *parent) : CDialog(IDD_MM_PRINTER_CONFIG, parent) {}

void CMMprinterConfigDlg::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MM_PC_ZOOM_SPIN, m_zoomSpin);
  DDX_Text(pDX, IDC_MM_PC_ZOOM, m_zoomText);
  DDX_Text(pDX, IDC_MM_PC_LEFT, m_left);
  DDX_Text(pDX, IDC_MM_PC_RIGHT, m_right);
  DDX_Text(pDX, IDC_MM_PC_TOP, m_top);
  DDX_Text(pDX, IDC_MM_PC_BOTTOM, m_bottom);
  DDX_Check(pDX, IDC_MM_PC_FIT, m_fit);
  DDX_Check(pDX, IDC_MM_PC_CENTER_SECOND, m_centerSecond);
  DDX_Check(pDX, IDC_MM_PC_CENTER_FIRST, m_centerFirst);
  DDX_Check(pDX, IDC_MM_PC_COMMENT_ON, m_comment);
  DDX_Text(pDX, IDC_MM_PC_COMMENT, m_commentText);
}

BOOL CMMprinterConfigDlg::OnInitDialog() {
  for (int id : kMarginSpins) SendDlgItemMessage(id, UDM_SETRANGE32, 0, kMMmarginMax);
  MMprinterMargins margins{};
  int32_t first = 0, second = 0, fit = 0, comment = 0;
  MMreadPrinterConfig(&margins, &first, &second, &fit, &comment, &m_zoom, &m_commentText);
  m_left = margins.left;
  m_right = margins.right;
  m_top = margins.top;
  m_bottom = margins.bottom;
  m_centerFirst = first;
  m_centerSecond = second;
  m_fit = fit;
  m_comment = comment;
  m_zoomText = percentText(m_zoom).c_str();
  // Filling the edit raises EN_CHANGE when the spin is already attached; the flag keeps
  // OnZoomChanged from taking the text for user input.
  m_settingZoomText = true;
  CDialog::OnInitDialog();  // the data into the controls
  m_settingZoomText = false;
  // The range comes before the position, which the spin limits to its range.
  m_zoomSpin.SetRange32(kMMzoomMin, kMMzoomMax);
  m_zoomSpin.SetPos32(m_zoom);
  ShowZoom(m_zoom);
  EnableZoom();
  EnableComment();
  return TRUE;
}

void CMMprinterConfigDlg::ShowZoom(int32_t zoom) {
  m_settingZoomText = true;
  SetDlgItemText(IDC_MM_PC_ZOOM, percentText(zoom).c_str());
  m_settingZoomText = false;
}

void CMMprinterConfigDlg::EnableZoom() {
  // The check box is asked rather than m_fit, which a click does not change until the next data
  // exchange.
  const BOOL on = IsDlgButtonChecked(IDC_MM_PC_FIT) ? FALSE : TRUE;
  for (int id : {IDC_MM_PC_ZOOM, IDC_MM_PC_ZOOM_LABEL, IDC_MM_PC_ZOOM_SPIN})
    if (CWnd *w = GetDlgItem(id)) w->EnableWindow(on);
}

void CMMprinterConfigDlg::EnableComment() {
  const BOOL on = IsDlgButtonChecked(IDC_MM_PC_COMMENT_ON) ? TRUE : FALSE;
  for (int id : {IDC_MM_PC_COMMENT, IDC_MM_PC_COMMENT_LABEL})
    if (CWnd *w = GetDlgItem(id)) w->EnableWindow(on);
}

void CMMprinterConfigDlg::OnFitClicked() { EnableZoom(); }
void CMMprinterConfigDlg::OnCommentClicked() { EnableComment(); }

void CMMprinterConfigDlg::OnVScroll(UINT nSBCode, UINT, CScrollBar *pScrollBar) {
  // The margin spins send the same message, hence the window comparison. The text is rewritten
  // once, when the scroll ends.
  if (nSBCode != SB_ENDSCROLL || !pScrollBar || pScrollBar->m_hWnd != m_zoomSpin.m_hWnd) return;
  ShowZoom(m_zoomSpin.GetPos32());
}

void CMMprinterConfigDlg::OnZoomChanged() {
  if (m_settingZoomText || !m_zoomSpin.GetSafeHwnd()) return;
  CString text;
  GetDlgItemText(IDC_MM_PC_ZOOM, text);
  int32_t zoom = 0;
  if (zoomIn(text, &zoom)) m_zoomSpin.SetPos32(zoom);
}

void CMMprinterConfigDlg::OnOK() {
  CString text;
  GetDlgItemText(IDC_MM_PC_ZOOM, text);
  // An unusable zoom text leaves m_zoom at its last value, and that is what gets stored.
  zoomIn(text, &m_zoom);
  if (!UpdateData(TRUE)) return;
  // Stored in 16 bits each; what does not fit reads back as the default.
  auto margin = [](int v) { return DWORD(std::clamp(v, 0, int(kMMmarginMax))); };
  // Fit and the first centring alone give 1 + 4 = 5.
  DWORD flags = 0;
  if (m_fit) flags |= kMMprintFit;
  if (m_centerSecond) flags |= kMMprintCenterSecond;
  if (m_centerFirst) flags |= kMMprintCenterFirst;
  if (m_comment) flags |= kMMprintComment;
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  // Left and top take the high half: left 20 and right 30 give 20 * 65536 + 30 = 1310750. The
  // clamp to 0..1000 keeps a negative or large margin from spilling into the other half.
  user->SetDWORD(kMMprinterConfigPath, kMMprinterHorizontalMargins,
                 margin(m_left) << kHighHalf | margin(m_right));
  user->SetDWORD(kMMprinterConfigPath, kMMprinterVerticalMargins,
                 margin(m_top) << kHighHalf | margin(m_bottom));
  user->SetDWORD(kMMprinterConfigPath, kMMprinterCenteringAndZoom, flags);
  user->SetDWORD(kMMprinterConfigPath, kMMprinterZoom, DWORD(m_zoom));
  user->SetString(kMMprinterConfigPath, kMMprinterComment, m_commentText);
  CDialog::OnOK();
}
