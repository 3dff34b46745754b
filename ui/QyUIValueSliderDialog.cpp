/*
 * Lets the user pick an integer from a range with a horizontal scroll bar and shows it beside a
 * label. The constructor replaces a start value outside the range by the midpoint, so -10 to 5
 * starts at -2. OnInitDialog then sets up the bar, and each scroll message updates m_value, the
 * thumb and the text in that order.
 */
#include "ui/QyUIValueSliderDialog.h"

#include "ui/QyUIresIds.h"

namespace {
// A page moves a tenth of the range.
constexpr int kPagesPerRange = 10;
}  // namespace

BEGIN_MESSAGE_MAP(CQyUIValueSliderDialog, CDialog)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CQyUIValueSliderDialog::CQyUIValueSliderDialog(const char *title, const char *label, int minimum,
                                               int maximum, int value, CWnd *parent)
    : CDialog(IDD_QYUI_VALUE_SLIDER, parent),
      m_title(title),
      m_label(label),
      m_minimum(minimum),
      m_maximum(maximum),
      m_value(value) {
  // Summed wide: the ends of the int range must not overflow.
  if (m_value > m_maximum || m_value < m_minimum)
    m_value = static_cast<int>((static_cast<long long>(m_minimum) + m_maximum) / 2);
}

void CQyUIValueSliderDialog::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_QYUI_SLIDER_LABEL, m_labelCtrl);
}

BOOL CQyUIValueSliderDialog::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches m_labelCtrl; UpdateLabel needs that.
  CDialog::OnInitDialog();
  SetWindowText(m_title);
  if (HWND bar = ::GetDlgItem(m_hWnd, IDC_QYUI_SLIDER_BAR)) {
    ::SetScrollRange(bar, SB_CTL, m_minimum, m_maximum, TRUE);
    ::SetScrollPos(bar, SB_CTL, m_value, TRUE);
    UpdateLabel();
  }
  return TRUE;
}

void CQyUIValueSliderDialog::UpdateLabel() {
  CString text;
  text.Format("%s %d", static_cast<const char *>(m_label), m_value);
  m_labelCtrl.SetWindowText(text);
}

void CQyUIValueSliderDialog::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar) {
  // Wide ranges would overflow int in the page step and the sums.
  long long value = m_value;
  // A range of 0 to 250 gives a page of 25.
  long long page = (static_cast<long long>(m_maximum) - m_minimum) / kPagesPerRange;
  switch (nSBCode) {
    case SB_LINELEFT:
    case SB_LEFT:
      value -= 1;
      break;
    case SB_LINERIGHT:
    case SB_RIGHT:
      value += 1;
      break;
    case SB_PAGELEFT:
      value -= page;
      break;
    case SB_PAGERIGHT:
      value += page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      value = static_cast<int>(nPos);
      break;
    default:
      break;
  }
  // Steps may overshoot: with minimum 0, a page of 25 back from 4 gives -21, which becomes 0.
  if (value < m_minimum) value = m_minimum;
  if (value > m_maximum) value = m_maximum;
  m_value = static_cast<int>(value);
  HWND bar = pScrollBar ? pScrollBar->m_hWnd : ::GetDlgItem(m_hWnd, IDC_QYUI_SLIDER_BAR);
  // A scroll bar does not keep its thumb at the new place by itself; the position must be set.
  if (bar) ::SetScrollPos(bar, SB_CTL, m_value, TRUE);
  UpdateLabel();
  CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}
