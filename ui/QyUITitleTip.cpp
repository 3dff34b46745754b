/*
 * Measures a cell's text in the parent's font and, when it does not fit, breaks it into lines and
 * puts a popup of their size over the cell. Show stores the lines and the cell's rectangle;
 * OnPaint draws the former and OnMouseMove tests the latter, so both work from what the last
 * successful Show left. Create must come before Show, as it supplies the parent and the window.
 * While the popup is up it holds the mouse capture, and button and key messages that reach it are
 * handed to the parent or to the window under the pointer.
 */
#include "ui/QyUITitleTip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/win/display/metrics.h"
#include "platform/win/kernel/module.h"

namespace {

bool g_registered = false;

bool registerClass() {
  if (g_registered) return true;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  // The class can exist while the flag is still false, when something else registered it for this
  // module. A second registration would fail, so a class that is found counts as registered.
  if (GetClassInfoA(instance, CQyUITitleTip::kClassName, &wc)) return g_registered = true;
  wc.style = CS_SAVEBITS | CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A class background may be given as a system colour index plus one in place of a brush handle;
  // the one keeps index 0 apart from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_INFOBK + 1));
  wc.lpszClassName = CQyUITitleTip::kClassName;
  g_registered = RegisterClassA(&wc) != 0;
  return g_registered;
}

// With QY_MENU_TRACE set, each text a tip shows goes to standard error as
// "qyvu-tip: TEXT": a driver from outside reads what the cell holds whole
// (see the status bar's trace).
void traceShown(const CString &text) {
  // Read once, with the first tip shown; a change of the variable after that has no effect.
  static const bool on = std::getenv("QY_MENU_TRACE") != nullptr;
  if (!on) return;
  std::fprintf(stderr, "qyvu-tip: %s\n", static_cast<const char *>(text));
  std::fflush(stderr);
}

// What ends a tip's last line where the screen holds no more of its text.
constexpr char kCutMark[] = "...";

bool isButtonMessage(UINT message) {
  // Down, up and double click of the left, right and middle buttons are numbered without a gap;
  // WM_MOUSEMOVE lies just below the range and the wheel just above it.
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
  // Tries again where the constructor's attempt failed.
  if (!registerClass()) return FALSE;
  return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, nullptr, WS_POPUP | WS_BORDER, 0, 0,
                  0, 0, nullptr, nullptr);
}

void CQyUITitleTip::hide() {
  // Released only when the tip itself has the capture, so that one taken by another window in the
  // meantime stays there.
  if (GetCapture() == GetSafeHwnd()) ReleaseCapture();
  ShowWindow(SW_HIDE);
}

void CQyUITitleTip::Show(RECT cell, const CString &text, int offset) {
  if (!GetSafeHwnd() || !m_parent || !m_parent->GetSafeHwnd() || !::GetFocus()) return;
  const int width = cell.right - cell.left;
  const int height = cell.bottom - cell.top;
  m_parent->ClientToScreen(&cell);
  // The screen holds the whole tip: a text wider than it is broken into
  // lines between letters, each as wide as the screen allows.
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // The text's room on one line: with a screen 1920 wide and a margin of 2 it is 1914, the 2
  // further pixels being for the thin border.
  const int room = std::max(1, screenWidth - 2 * m_margin - 2);
  SIZE extent{};
  std::vector<CString> lines;
  int widest = 0;
  {
    CClientDC dc(this);
    const int saved = dc.SaveDC();
    if (HFONT font = reinterpret_cast<HFONT>(m_parent->SendMessage(WM_GETFONT)))
      ::SelectObject(dc.m_hDC, font);
    auto widthOf = [&](const char *from, int bytes) {
      SIZE size{};
      GetTextExtentPoint32A(dc.m_hDC, from, bytes, &size);
      return int(size.cx);
    };
    extent.cx = widthOf(text, text.GetLength());
    // The text needs the offset free on both sides and 2 pixels more: in a cell 100 wide with
    // offset 4 a text of 90 fits, one of 91 gets a tip. For a text that fits, lines stays empty
    // and Show returns below.
    if (extent.cx > width - 2 * offset - 2) {
      const char *all = text;
      const int total = text.GetLength();
      // Where each letter ends (UTF-8: continuation bytes belong to the
      // letter before them).
      std::vector<int> ends;
      for (int end = 1; end <= total; ++end)
        if (end == total || (static_cast<unsigned char>(all[end]) & 0xC0) != 0x80)
          ends.push_back(end);
      // As many lines as the screen is high; the last cut with the mark
      // where the text runs on.
      const size_t most = size_t(std::max(1, screenHeight / std::max(1, height)));
      size_t first = 0;  // the line's first letter
      while (first < ends.size()) {
        const int at = first ? ends[first - 1] : 0;
        const bool last = lines.size() + 1 == most && widthOf(all + at, total - at) > room;
        const CString mark = last ? kCutMark : "";
        auto fits = [&](size_t end) {
          CString line(all + at, ends[end - 1] - at);
          line += mark;
          return widthOf(line, line.GetLength()) <= room;
        };
        size_t lo = first + 1, hi = ends.size();  // lo fits (one letter always), past hi not
        while (lo < hi) {
          // Rounded up so that the search moves on when lo and hi are neighbours: 3 and 4 give 4,
          // where rounding down would give 3 again without end.
          const size_t mid = (lo + hi + 1) / 2;
          if (fits(mid))
            lo = mid;
          else
            hi = mid - 1;
        }
        CString line(all + at, ends[lo - 1] - at);
        line += mark;
        lines.push_back(line);
        widest = std::max(widest, widthOf(line, line.GetLength()));
        if (last) break;
        first = lo;
      }
    }
    dc.RestoreDC(saved);
  }
  if (lines.empty()) return;
  // The text is drawn by the tip's painting, so that it stays however
  // often the tip is painted again.
  m_text = text;
  m_lines = lines;
  m_lineHeight = height;
  traceShown(text);
  const int tipWidth = widest + 2 * m_margin + 2;
  const int tipHeight = height * int(lines.size());
  // The tip's text starts where the cell's does unless the screen's edge is in the way: a left
  // edge of 1802 with a tip 300 wide on a screen of 1920 becomes 1620, and shiftX below is then
  // 182.
  const int left =
      std::max(0, std::min(int(cell.left) + offset - m_margin, screenWidth - tipWidth));
  const int top = std::max(0, std::min(int(cell.top), screenHeight - tipHeight));
  // The cell, where the pointer keeps the tip up, in the tip's coordinates.
  const int shiftX = int(cell.left) + offset - m_margin - left, shiftY = int(cell.top) - top;
  m_hotRect = RECT{-offset + shiftX, shiftY, width - offset + shiftX, height + shiftY};
  SetWindowPos(&wndTop, left, top, tipWidth, tipHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate(TRUE);
  UpdateWindow();
  // Moves outside the tip reach it through the capture, and OnMouseMove needs them to notice that
  // the pointer has left the cell.
  SetCapture();
}

void CQyUITitleTip::OnPaint() {
  CPaintDC dc(this);
  // A fresh paint DC has the system font selected, so the parent's font, with which Show measured
  // the lines, is selected at each painting.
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
  for (size_t k = 0; k < m_lines.size(); ++k)
    dc.TextOut(m_margin, int(k) * m_lineHeight, m_lines[k]);
}

CWnd *CQyUITitleTip::windowBelow(POINT screen) {
  CWnd *below = CWnd::WindowFromPoint(screen);
  if (!below || below->GetSafeHwnd() == GetSafeHwnd()) below = m_parent;
  return below;
}

void CQyUITitleTip::OnMouseMove(UINT flags, CPoint point) {
  if (PtInRect(&m_hotRect, point)) return;
  // Hidden first, so that windowBelow finds what lies under the tip and not the tip itself.
  hide();
  POINT screen = point;
  ClientToScreen(&screen);
  CWnd *below = windowBelow(screen);
  if (!below || !below->GetSafeHwnd()) return;
  const LPARAM screenPoint = MAKELPARAM(screen.x, screen.y);
  // The hit code decides the form of the message: client moves carry client coordinates, the
  // others the hit code and screen coordinates.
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
  // Read as signed values: under capture the point can lie left of or above the tip.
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
  // The receiver may destroy the tip's window while it handles the message; the handle kept here
  // is tested before the tip is used again.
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
  // GetFocus is null when no window of this thread has the focus. The topmost tip is then taken
  // down and the message dropped.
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
