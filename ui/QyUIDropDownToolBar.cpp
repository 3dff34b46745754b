/*
 * Runs a popup bar that opens and closes with the pointer, together with its title field and
 * buttons. Activate captures the mouse and starts a timer, after which Show lays the bar out over
 * the target. Bar and buttons pass the capture to each other, and when the pointer leaves, the bar
 * is hidden, after a delay if it was already open. Clicks go through Notify to the target.
 * m_pointerInside governs both ends: Show does nothing while it is false, Hide nothing while it is
 * true.
 */
#include "ui/QyUIDropDownToolBar.h"

#include "base/MMutil.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "ui/QyUIPopupHelpers.h"
#include "ui/QyUIresIds.h"

namespace {

constexpr int kInset = 2;
constexpr int kButtonSize = 22;
// The pointer may stray this far above and below the bar.
constexpr int kToleranceAbove = 2;
constexpr int kToleranceBelow = 3;
constexpr DWORD kControlStyle = WS_CHILD | WS_GROUP | WS_TABSTOP;
// Shared by all the controls; clicks are told apart by the button's index instead.
constexpr UINT kControlId = 1;
constexpr UINT kPlace = SWP_NOSIZE | SWP_NOZORDER;

struct ButtonInfo {
  int iconId;
  int tooltipId;
};
constexpr ButtonInfo kButtons[CQyUIDropDownToolBar::kButtonCount] = {
    {IDI_QYUI_CAPTION_1, IDS_QYUI_CAPTION_1},
    {IDI_QYUI_CAPTION_2, IDS_QYUI_CAPTION_2},
    {IDI_QYUI_CAPTION_3, IDS_QYUI_CAPTION_3},
    {IDI_QYUI_CAPTION_4, IDS_QYUI_CAPTION_4},
    {IDI_QYUI_CAPTION_5, IDS_QYUI_CAPTION_5}};

}  // namespace

// --- the title ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQyUIReadOnlyEdit, CEdit)
ON_WM_CREATE()
ON_WM_PAINT()
END_MESSAGE_MAP()

int CQyUIReadOnlyEdit::OnCreate(LPCREATESTRUCT) {
  // The edit must process its creation before it can take EM_SETREADONLY. The result is passed on
  // because -1 stops the creation.
  const LRESULT r = Default();
  SendMessage(EM_SETREADONLY, TRUE);
  return static_cast<int>(r);
}

void CQyUIReadOnlyEdit::OnPaint() {
  CPaintDC dc(this);
  CString text;
  GetWindowText(text);
  CRect client;
  GetClientRect(&client);
  LOGFONTA lf{};
  ::GetObjectA(::GetStockObject(DEVICE_DEFAULT_FONT), sizeof lf, &lf);
  // The stock font with another character set. It is made anew for each paint, so it has to be
  // deselected and deleted below.
  lf.lfCharSet = MMgetFontCharacterSet(0);
  HFONT font = ::CreateFontIndirectA(&lf);
  HGDIOBJ old = ::SelectObject(dc.m_hDC, font);
  dc.SetBkColor(m_background);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.DrawText(text, -1, &client, DT_END_ELLIPSIS);
  ::SelectObject(dc.m_hDC, old);
  ::DeleteObject(font);
}

// --- the buttons ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQyUIDropDownToolBarButton, CQyUIHoverButton)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CQyUIDropDownToolBarButton::CaptureIfInside(CPoint point) {
  CRect mine, bar;
  GetWindowRect(&mine);
  m_bar->GetWindowRect(&bar);
  // Shifts the button from screen to bar coordinates to match the point: a button at (102, 52) on
  // a bar at (100, 50) becomes (2, 2).
  mine.OffsetRect(-bar.left, -bar.top);
  if (!mine.PtInRect(point)) return FALSE;
  SetCapture();
  return TRUE;
}

void CQyUIDropDownToolBarButton::OnMouseMove(UINT nFlags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  // While the button holds the capture, moves beyond its edges still arrive here. Handing the
  // capture to the bar lets its OnMouseMove find another button or notice that the pointer has
  // left.
  if (point.x < 0 || point.x > client.right || point.y < 0 || point.y > client.bottom)
    m_bar->SetCapture();
  CQyUIHoverButton::OnMouseMove(nFlags, point);
}

void CQyUIDropDownToolBarButton::OnLButtonDown(UINT, CPoint) {
  // CaptureIfInside gives the capture to a disabled button too, so its state is tested before the
  // press goes on.
  if (!IsWindowEnabled()) return;
  Default();
}

void CQyUIDropDownToolBarButton::OnLButtonUp(UINT, CPoint point) {
  if (!IsWindowEnabled()) return;
  Default();
  if (m_bar->Notify(m_index, FALSE, point)) return;
  // The button control gives up the capture on release. If the target did not close the bar, it is
  // taken back to keep following the pointer.
  SetCapture();
}

// --- the bar --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQyUIDropDownToolBar, CWnd)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
END_MESSAGE_MAP()

CQyUIDropDownToolBar::~CQyUIDropDownToolBar() {
  // Deleting a control destroys its window, so the controls go while their parent window still
  // exists.
  for (CQyUIDropDownToolBarButton *&b : m_buttons) {
    delete b;
    b = nullptr;
  }
  delete m_title;
  m_title = nullptr;
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CQyUIDropDownToolBar::Create(CWnd *target, UINT message) {
  if (!QyUIRegisterWndClass(
          kClassName, CS_PARENTDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
          reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_INACTIVEBORDER + 1))))
    return FALSE;
  m_target = target;
  m_message = message;
  // Without the bar's window its controls would have no parent.
  if (!CreateEx(0, kClassName, nullptr, WS_POPUP, 0, 0, 10, kHeight, AfxHwnd(target), nullptr))
    return FALSE;
  m_buttonSize = kButtonSize;
  // Applies what EnableFirstControl and EnableSecondControl stored before the buttons existed.
  const BOOL enabled[kButtonCount] = {m_firstEnabled, m_secondEnabled, TRUE, TRUE, TRUE};
  for (int i = 0; i < kButtonCount; ++i) {
    // Indexes start at 1 because 0 reports a press on the bar itself.
    auto *b = new CQyUIDropDownToolBarButton(this, i + 1);
    m_buttons[i] = b;
    // The rectangle makes the button 20 x 20. Layout later moves it without resizing and steps by
    // 22, which leaves 2 pixels between neighbours.
    b->Create("", kControlStyle, CRect(kInset, kInset, kButtonSize, kButtonSize), this, kControlId);
    b->SetFlat(FALSE, TRUE);
    b->SetIconIds(kButtons[i].iconId, 0);
    b->SetTooltipText(kButtons[i].tooltipId, TRUE);
    b->EnableWindow(enabled[i]);
  }
  m_title = new CQyUIReadOnlyEdit;
  m_title->Create(kControlStyle, CRect(kInset, kInset, 66, kButtonSize), this, kControlId);
  CString title;
  if (target) target->GetWindowText(title);
  m_title->SetWindowText(title);
  m_title->SetBackgroundColor(GetSysColor(COLOR_INACTIVEBORDER));
  Layout();
  return TRUE;
}

void CQyUIDropDownToolBar::SetMode(int mode) {
  m_mode = mode;
  // Before Create this does nothing; the stored mode takes effect when Create calls Layout.
  Layout();
}

void CQyUIDropDownToolBar::EnableFirstControl(BOOL enable) {
  m_firstEnabled = enable;
  if (m_buttons[0]) m_buttons[0]->EnableWindow(enable);
}

void CQyUIDropDownToolBar::EnableSecondControl(BOOL enable) {
  m_secondEnabled = enable;
  if (m_buttons[1]) m_buttons[1]->EnableWindow(enable);
}

void CQyUIDropDownToolBar::Layout() {
  if (!GetSafeHwnd() || !m_target || !m_target->GetSafeHwnd() || !m_title) return;
  CRect visible;
  {
    // The clip box is the part of the target's client area that can be seen, and the bar covers
    // that part. The controls are placed from the whole client area, so they keep their place on
    // the target when it is partly cut off.
    CClientDC dc(m_target);
    dc.GetClipBox(&visible);
  }
  m_target->ClientToScreen(&visible);
  visible.left += kInset;
  visible.right -= kInset;
  // The bar must stand in its new place before ScreenToClient converts the target's area to bar
  // coordinates.
  SetWindowPos(nullptr, visible.left, visible.top, visible.Width(), kHeight, SWP_NOZORDER);
  CRect client;
  m_target->GetClientRect(&client);
  m_target->ClientToScreen(&client);
  ScreenToClient(&client);
  // For a fully visible target 300 wide the bar is 296 wide and the area runs from -2 to 298. That
  // gives x0 = 0 and h = 252, buttons at 0, 22, 252 and 275, and a title from 46 that is 206 wide.
  const int x0 = client.left + kInset;
  const int h = client.right - 2 * m_buttonSize - kInset;
  m_buttons[0]->SetWindowPos(nullptr, x0, kInset, 0, 0, kPlace);
  m_buttons[1]->SetWindowPos(nullptr, x0 + m_buttonSize, kInset, 0, 0, kPlace);
  // The right-hand slot holds button 3 or 4; the other lies out of view.
  CQyUIDropDownToolBarButton *shown = m_mode ? m_buttons[2] : m_buttons[3];
  CQyUIDropDownToolBarButton *parked = m_mode ? m_buttons[3] : m_buttons[2];
  shown->SetWindowPos(nullptr, h, kInset, 0, 0, kPlace);
  parked->SetWindowPos(nullptr, -(m_buttonSize + kInset), kInset, 0, 0, kPlace);
  m_buttons[4]->SetWindowPos(nullptr, h + m_buttonSize + 1, kInset, 0, 0, kPlace);
  const int titleLeft = x0 + 2 * m_buttonSize + kInset;
  m_title->SetWindowPos(nullptr, titleLeft, kInset, h - titleLeft, m_buttonSize, SWP_NOZORDER);
  UpdateWindow();
}

void CQyUIDropDownToolBar::Activate() {
  if (!GetSafeHwnd()) return;
  // Set before anything is visible, so IsShown is already true during the opening delay.
  m_shown = TRUE;
  if (auto *child = dynamic_cast<CMDIChildWnd *>(m_target)) {
    if (CMDIFrameWnd *frame = child->GetMDIFrame()) frame->MDIActivate(child);
  }
  // Taken as inside until a move shows otherwise. The capture brings moves to the hidden bar, so
  // leaving during the delay cancels the opening.
  m_pointerInside = TRUE;
  m_opening = TRUE;
  SetCapture();
  SetTimer(kOpenTimer, kOpenDelay, nullptr);
}

void CQyUIDropDownToolBar::OnTimer(UINT_PTR id) {
  // Windows timers repeat, so each is stopped at its first tick.
  KillTimer(id);
  if (id == kOpenTimer) {
    m_opening = FALSE;
    Show();
  } else if (id == kCloseTimer) {
    m_closing = FALSE;
    // Does nothing if the pointer came back during the delay.
    Hide();
  }
}

void CQyUIDropDownToolBar::Show() {
  if (!m_pointerInside) return;
  // The target may have moved or changed size since the last layout.
  Layout();
  for (CQyUIDropDownToolBarButton *b : m_buttons) b->ShowWindow(SW_SHOW);
  m_title->ShowWindow(SW_SHOW);
  // The target keeps the activation.
  ShowWindow(SW_SHOWNA);
  m_shown = TRUE;
}

void CQyUIDropDownToolBar::Hide() {
  if (m_pointerInside || !GetSafeHwnd()) return;
  ::ReleaseCapture();
  m_shown = FALSE;
  ShowWindow(SW_HIDE);
  m_title->ShowWindow(SW_HIDE);
  for (int i = kButtonCount - 1; i >= 0; --i) m_buttons[i]->ShowWindow(SW_HIDE);
  // Without this the pending timer would still fire for a bar already hidden.
  if (m_opening) {
    KillTimer(kOpenTimer);
    m_opening = FALSE;
  }
}

void CQyUIDropDownToolBar::OnMouseMove(UINT, CPoint point) {
  m_pointerInside = TRUE;
  for (CQyUIDropDownToolBarButton *b : m_buttons)
    if (b->CaptureIfInside(point)) break;
  CRect client;
  GetClientRect(&client);
  // With a client height of 24, y may run from -2 to 27; sideways there is no tolerance.
  const bool near = point.x >= 0 && point.x <= client.right && point.y >= -kToleranceAbove &&
                    point.y <= client.bottom + kToleranceBelow;
  if (!near) {
    m_pointerInside = FALSE;
    if (m_opening) {
      Hide();
    } else {
      m_closing = TRUE;
      // Further moves outside restart the same timer, so the 80 ms count from the last of them.
      SetTimer(kCloseTimer, kCloseDelay, nullptr);
    }
  }
  Default();
}

void CQyUIDropDownToolBar::OnLButtonDown(UINT, CPoint point) {
  if (Notify(0, TRUE, point)) return;
  Default();
}

LRESULT CQyUIDropDownToolBar::Notify(int index, BOOL pressedOnBar, CPoint point) {
  if (!m_target || !m_message || !m_target->GetSafeHwnd()) return 0;
  // Releasing button 3 sends wParam 3; a press on the bar sends 0x10000. SendMessage waits for the
  // target's answer, and zero leaves the bar open.
  if (!m_target->SendMessage(m_message, MAKEWPARAM(index, pressedOnBar),
                             MAKELPARAM(point.x, point.y)))
    return 0;
  // The pointer is still over the bar, and Hide would refuse while the flag is set.
  m_pointerInside = FALSE;
  Hide();
  return 1;
}
