#include "ui/QyUIIconPalette.h"

#include <algorithm>

#include "platform/win/display/metrics.h"
#include "ui/QyUIPopupHelpers.h"

namespace {

// Icon sizes (width, height) of a palette's buttons.
constexpr SIZE kIconSize{32, 32};
constexpr SIZE kLargeIconSize{44, 48};

}  // namespace

// --- the buttons ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQyUIPaletteButton, CQyUIHoverButton)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CQyUIPaletteButton::CQyUIPaletteButton(BOOL large)
    : m_iconWidth(large ? kLargeIconSize.cx : kIconSize.cx),
      m_iconHeight(large ? kLargeIconSize.cy : kIconSize.cy) {}

DWORD CQyUIPaletteButton::SetIconId(int iconId) {
  m_iconId = iconId;
  return SetIcon(iconId, m_iconWidth, m_iconHeight, 0, 0, 0);
}

void CQyUIPaletteButton::ResetLook(BOOL off) {
  if (off) {
    m_bHover = FALSE;
    SetHighlight(FALSE, TRUE);
  } else {
    m_bHover = TRUE;
  }
  Invalidate();
}

CQyUIIconPalette *CQyUIPaletteButton::palette() const {
  CWnd *owner = GetOwner();
  return dynamic_cast<CQyUIIconPalette *>(owner);
}

void CQyUIPaletteButton::OnMouseMove(UINT nFlags, CPoint point) {
  Default();
  if ((nFlags & MK_LBUTTON) && !m_bHover) SetHighlight(TRUE, TRUE);
  if (CQyUIIconPalette *p = palette()) p->OnButtonHover(m_iconId);
  if (::GetCapture() != m_hWnd && ::GetActiveWindow()) {
    m_bHover = TRUE;
    SetCapture();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    return;
  }
  CRect client;
  GetClientRect(&client);
  if (client.PtInRect(point)) return;
  if (m_bHover) {
    m_bHover = FALSE;
    SetHighlight(FALSE, TRUE);
    Invalidate();
  }
  ::ReleaseCapture();
  if (CWnd *parent = GetParent()) parent->SetCapture();
}

void CQyUIPaletteButton::OnLButtonUp(UINT, CPoint point) {
  Default();
  // The button under the release is the choice, whatever moves came
  // before: this one may hold the capture from before a quick move.
  ClientToScreen(&point);
  if (CQyUIIconPalette *p = palette()) p->ReleasedAt(point);
  ::ReleaseCapture();
}

// --- the palette ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQyUIIconPalette, CDialog)
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CQyUIIconPalette::CQyUIIconPalette(UINT templateId, CPoint anchor, int count, BOOL large,
                                   CWnd *parent)
    : CDialog(templateId, parent),
      m_large(large),
      m_anchorX(anchor.x),
      m_anchorY(anchor.y),
      m_count(std::clamp(count, 0, kMaxButtons)) {
  for (int i = 0; i < m_count; ++i) m_buttons[i] = new CQyUIPaletteButton(large);
}

CQyUIIconPalette::~CQyUIIconPalette() {
  for (int i = 0; i < m_count; ++i) delete m_buttons[i];
}

LRESULT CQyUIIconPalette::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}

void CQyUIIconPalette::OnButtonHover(int) {}

void CQyUIIconPalette::OnButtonChosen() { EndDialog(IDOK); }

void CQyUIIconPalette::LayoutButtons() {
  const int b = m_large ? kLargeButtonSize : kButtonSize;
  for (int i = 0; i < m_count; ++i)
    if (m_buttons[i]->GetSafeHwnd())
      m_buttons[i]->SetWindowPos(nullptr, kGap, kGap + i * (b + kGap), b, b, SWP_NOZORDER);
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  SetWindowPos(nullptr, 0, 0, b + 2 * kGap + window.Width() - client.Width(),
               m_count * (b + kGap) + window.Height() - client.Height(), SWP_NOMOVE | SWP_NOZORDER);
}

BOOL CQyUIIconPalette::OnInitDialog() {
  CDialog::OnInitDialog();
  LayoutButtons();
  // The client size through the frame of the style gives the window's
  // rectangle, so that its edge meets the work area's.
  CRect client;
  GetClientRect(&client);
  const RECT r = QyUIPopupRect(POINT{m_anchorX, m_anchorY}, SIZE{client.Width(), client.Height()},
                               GetStyle(), GetExStyle());
  SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // A button held now is the press that opened the palette; its release
  // may have been taken before (the palette opened on it).
  m_openingRelease = ::GetKeyState(VK_LBUTTON) < 0;
  m_hovered = -1;
  SetCapture();
  return TRUE;
}

int CQyUIIconPalette::ButtonAt(CPoint screen) const {
  for (int i = 0; i < m_count; ++i) {
    if (!m_buttons[i]->GetSafeHwnd()) continue;
    CRect r;
    m_buttons[i]->GetWindowRect(&r);
    if (r.PtInRect(screen)) return i;
  }
  return -1;
}

void CQyUIIconPalette::ReleasedAt(CPoint screen) {
  const int i = ButtonAt(screen);
  const BOOL opening = m_openingRelease;
  m_openingRelease = FALSE;
  // The opening press's release counts only after the pointer went over
  // the buttons (a drag from the anchor): then it chooses or cancels.
  const BOOL counts = !opening || m_hovered >= 0;
  if (i >= 0 && counts) {
    m_hovered = i;
    OnButtonHover(m_buttons[i]->GetIconId());
    OnButtonChosen();
  } else if (counts) {
    ::ReleaseCapture();
    EndDialog(IDCANCEL);
  }
}

void CQyUIIconPalette::OnMouseMove(UINT nFlags, CPoint point) {
  ClientToScreen(&point);
  const int i = ButtonAt(point);
  if (i >= 0) {
    m_hovered = i;
    // The button takes the capture and lights up with this move: left with
    // no capture, a move straight off the palette would go to the disabled
    // owner, and a click outside would not cancel.
    ::ReleaseCapture();
    CPoint local = point;
    m_buttons[i]->ScreenToClient(&local);
    m_buttons[i]->SendMessage(WM_MOUSEMOVE, nFlags, MAKELPARAM(local.x, local.y));
  }
  Default();
}

void CQyUIIconPalette::OnLButtonUp(UINT, CPoint point) {
  // With the palette holding the capture, a release over a button comes
  // here: a click with no move over the button first, or a quick one.
  ClientToScreen(&point);
  ReleasedAt(point);
  Default();
}
