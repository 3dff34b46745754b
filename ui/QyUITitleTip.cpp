#include "ui/QyUITitleTip.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win/display/metrics.h"
#include "platform/win/kernel/module.h"

namespace {

bool g_registered = false;

bool registerClass() {
  if (g_registered) return true;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  if (GetClassInfoA(instance, CQyUITitleTip::kClassName, &wc)) return g_registered = true;
  wc.style = CS_SAVEBITS | CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_INFOBK + 1));
  wc.lpszClassName = CQyUITitleTip::kClassName;
  g_registered = RegisterClassA(&wc) != 0;
  return g_registered;
}

// With QY_MENU_TRACE set, each text a tip shows goes to standard error as
// "qyvu-tip: TEXT": a driver from outside reads what the cell holds whole
// (see the status bar's trace).
void traceShown(const CString &text) {
  static const bool on = std::getenv("QY_MENU_TRACE") != nullptr;
  if (!on) return;
  std::fprintf(stderr, "qyvu-tip: %s\n", static_cast<const char *>(text));
  std::fflush(stderr);
}

bool isButtonMessage(UINT message) {
  return message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK;
}

}  // namespace

BEGIN_MESSAGE_MAP(CQyUITitleTip, CWnd)
ON_WM_MOUSEMOVE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CQyUITitleTip::CQyUITitleTip()
    : m_bkColour(GetSysColor(COLOR_HIGHLIGHT)), m_textColour(GetSysColor(COLOR_HIGHLIGHTTEXT)) {
  registerClass();
}

bool CQyUITitleTip::ClassRegistered() { return g_registered; }

BOOL CQyUITitleTip::Create(CWnd *parent) {
  m_parent = parent;
  if (!registerClass()) return FALSE;
  return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, nullptr, WS_POPUP | WS_BORDER, 0, 0,
                  0, 0, nullptr, nullptr);
}

void CQyUITitleTip::hide() {
  if (GetCapture() == GetSafeHwnd()) ReleaseCapture();
  ShowWindow(SW_HIDE);
}

void CQyUITitleTip::Show(RECT cell, const CString &text, int offset) {
  if (!GetSafeHwnd() || !m_parent || !m_parent->GetSafeHwnd() || !::GetFocus()) return;
  const int width = cell.right - cell.left;
  const int height = cell.bottom - cell.top;
  m_hotRect = RECT{-offset, 0, width - offset, height};
  m_parent->ClientToScreen(&cell);
  SIZE extent{};
  {
    CClientDC dc(this);
    const int saved = dc.SaveDC();
    if (HFONT font = reinterpret_cast<HFONT>(m_parent->SendMessage(WM_GETFONT)))
      ::SelectObject(dc.m_hDC, font);
    GetTextExtentPoint32A(dc.m_hDC, text, text.GetLength(), &extent);
    dc.RestoreDC(saved);
  }
  if (extent.cx <= width - 2 * offset - 2) return;
  // The text is drawn by the tip's painting, so that it stays however
  // often the tip is painted again.
  m_text = text;
  traceShown(text);
  const int tipWidth = extent.cx + 2 * m_margin + 2;
  SetWindowPos(&wndTop, cell.left + offset - m_margin, cell.top, tipWidth, height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate(TRUE);
  UpdateWindow();
  SetCapture();
}

void CQyUITitleTip::OnPaint() {
  CPaintDC dc(this);
  if (m_parent && m_parent->GetSafeHwnd())
    if (HFONT font = reinterpret_cast<HFONT>(m_parent->SendMessage(WM_GETFONT)))
      ::SelectObject(dc.m_hDC, font);
  if (m_backgroundBrush) {
    RECT client{};
    GetClientRect(&client);
    dc.SetTextColor(m_textColour);
    dc.SetBkColor(m_bkColour);
    dc.SetBkMode(OPAQUE);
    dc.FillSolidRect(0, 0, client.right, client.bottom, m_bkColour);
  } else {
    dc.SetBkMode(TRANSPARENT);
  }
  dc.TextOut(m_margin, 0, m_text);
}

CWnd *CQyUITitleTip::windowBelow(POINT screen) {
  CWnd *below = CWnd::WindowFromPoint(screen);
  if (!below || below->GetSafeHwnd() == GetSafeHwnd()) below = m_parent;
  return below;
}

void CQyUITitleTip::OnMouseMove(UINT flags, CPoint point) {
  if (PtInRect(&m_hotRect, point)) return;
  hide();
  POINT screen = point;
  ClientToScreen(&screen);
  CWnd *below = windowBelow(screen);
  if (!below || !below->GetSafeHwnd()) return;
  const LPARAM screenPoint = MAKELPARAM(screen.x, screen.y);
  const LRESULT hit = below->SendMessage(WM_NCHITTEST, 0, screenPoint);
  if (hit == HTCLIENT) {
    POINT client = screen;
    below->ScreenToClient(&client);
    below->PostMessage(WM_MOUSEMOVE, flags, MAKELPARAM(client.x, client.y));
  } else {
    below->PostMessage(WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), screenPoint);
  }
}

BOOL CQyUITitleTip::forwardButton(const MSG &msg) {
  POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  ClientToScreen(&screen);
  CWnd *below = windowBelow(screen);
  if (!below || !below->GetSafeHwnd()) return TRUE;
  const LPARAM screenPoint = MAKELPARAM(screen.x, screen.y);
  const LRESULT hit = below->SendMessage(WM_NCHITTEST, 0, screenPoint);
  UINT message = msg.message;
  WPARAM wParam = msg.wParam;
  LPARAM lParam;
  if (hit == HTCLIENT) {
    POINT client = screen;
    below->ScreenToClient(&client);
    lParam = MAKELPARAM(client.x, client.y);
  } else {
    if (message == WM_LBUTTONDOWN) message = WM_NCLBUTTONDOWN;
    if (message == WM_RBUTTONDOWN) message = WM_NCRBUTTONDOWN;
    if (message == WM_MBUTTONDOWN) message = WM_NCMBUTTONDOWN;
    wParam = static_cast<WPARAM>(hit);
    lParam = screenPoint;
    hide();
  }
  const HWND self = GetSafeHwnd();
  below->SendMessage(message, wParam, lParam);
  // Only a tip still up takes the capture back.
  if (::IsWindow(self) && !::GetCapture() && IsWindowVisible()) SetCapture();
  return TRUE;
}

BOOL CQyUITitleTip::PreTranslateMessage(MSG *msg) {
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
    hide();
    if (m_parent && m_parent->GetSafeHwnd())
      m_parent->PostMessage(msg->message, msg->wParam, msg->lParam);
    return TRUE;
  }
  if (isButtonMessage(msg->message)) return forwardButton(*msg);
  if (::GetFocus()) return CWnd::PreTranslateMessage(msg);
  hide();
  return TRUE;
}

LRESULT CQyUITitleTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (isButtonMessage(message)) {
    MSG msg{GetSafeHwnd(), message, wParam, lParam, 0, {}};
    forwardButton(msg);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
