/*
 * Blinks a two-icon indicator in one pane and fits text panes to their text. Each BlinkIndicator
 * call flips the phase and fetches that phase's icon through LoadIndicatorIcon, which keeps the
 * handle for later calls.
 */
#include "viewer/views/MMstatusBar.h"

#include "platform/mfc/afxdll.h"
#include "platform/win/kernel/resource.h"
#include "platform/win/user/winuser.h"
#include "viewer/model/MMresIds.h"

IMPLEMENT_DYNAMIC(CMMstatusBar, CStatusBar)

CMMstatusBar::~CMMstatusBar() {
  if (m_iconA) ::DestroyIcon(m_iconA);
  if (m_iconB) ::DestroyIcon(m_iconB);
  if (GetSafeHwnd()) DestroyWindow();
}

HICON CMMstatusBar::LoadIndicatorIcon(HICON &icon, int id) {
  if (!icon) {
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_GROUP_ICON);
    icon = module ? ::LoadIcon(module, MAKEINTRESOURCE(id)) : nullptr;
  }
  return icon;
}

void CMMstatusBar::BlinkIndicator() {
  HICON icon;
  if (m_phase) {
    icon = LoadIndicatorIcon(m_iconB, IDI_MM_READER_B);
    m_phase = 0;
  } else {
    icon = LoadIndicatorIcon(m_iconA, IDI_MM_READER_A);
    m_phase = 1;
  }
  SendMessage(SB_SETICON, kIndicatorPane, reinterpret_cast<LPARAM>(icon));
}

void CMMstatusBar::ClearIndicator() { SendMessage(SB_SETICON, kIndicatorPane, 0); }

void CMMstatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText) {
  // A null text is shown as an empty one; if no device context can be had, the width stays 0.
  const char *text = lpszNewText ? lpszNewText : "";
  int width = 0;
  if (HDC dc = ::GetDC(m_hWnd)) {
    // DT_CALCRECT measures with the selected font, so the bar's own font has to be selected first
    // or the width would not match the text shown.
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (!font) font = static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT));
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    ::DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    width = r.right - r.left;
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
  }
  UINT id = 0, style = 0;
  int oldWidth = 0;
  // Reads the pane's id and style so that the next call can pass them back and change only the
  // width.
  GetPaneInfo(nIndex, id, style, oldWidth);
  SetPaneInfo(nIndex, id, style, width);
  CStatusBar::SetPaneText(nIndex, text, TRUE);
}
