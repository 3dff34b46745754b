// Class registration and the plumbing every control shares.
#include <mutex>

#include "platform/win/controls/control.h"
#include "platform/win/display/metrics.h"

namespace controls {

// Registers the window classes of the controls and gives their procedures shared helpers for
// parent messages, colours, fonts and text. InitCommonControls calls the register functions;
// registerDateTimePicker, for one, hands its procedure to registerClass, which reserves the extra
// bytes where state and attach keep the record pointer. Those bytes start zeroed, so state gives
// null until WM_NCCREATE. command, notify and ctlColor use SendMessageA, so the parent's handler
// has finished when they return.
void registerClass(LPCSTR name, WNDPROC proc, UINT style, LPCSTR cursor) {
  WNDCLASSA wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = sizeof(void *);
  wc.hCursor = UserStandardCursor(cursor);
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

DWORD styleOf(HWND wnd) { return static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)); }

void command(HWND ctl, UINT code) {
  HWND parent = GetParent(ctl);
  if (!parent) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), code),
               reinterpret_cast<LPARAM>(ctl));
}

// hdr is usually the first member of a larger notice, which the parent reaches by casting lParam.
// It can live on the caller's stack because the send is synchronous.
LRESULT notify(HWND ctl, NMHDR *hdr, UINT code) {
  hdr->hwndFrom = ctl;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(ctl));
  hdr->code = code;
  HWND parent = GetParent(ctl);
  if (!parent) return 0;
  return SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

HBRUSH ctlColor(HWND ctl, HDC dc, UINT msg, INT fallback) {
  // Defaults go in before the parent is asked, so colours its handler sets on the DC win.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(fallback));
  HWND parent = GetParent(ctl);
  HBRUSH b = nullptr;
  if (parent)
    b = reinterpret_cast<HBRUSH>(
        SendMessageA(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctl)));
  return b ? b : GetSysColorBrush(fallback);
}

HFONT fontOr(HFONT set) { return set ? set : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void drawCheckMark(HDC dc, const RECT &box) {
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  // Three strokes, each a pixel lower: a bold tick.
  for (int i = 0; i < 3; ++i) {
    // LineTo leaves out its end point, so the strokes cover columns 3 to 9 and rows 3 to 9,
    // centred in 13 pixels.
    MoveToEx(dc, box.left + 3, box.top + 5 + i, nullptr);
    LineTo(dc, box.left + 5, box.top + 7 + i);
    LineTo(dc, box.left + 10, box.top + 2 + i);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

std::string textOf(HWND wnd) {
  // One extra byte holds the terminator; the returned count excludes it, so "abc" takes 4 bytes
  // and shrinks to 3.
  std::string s(static_cast<size_t>(GetWindowTextLengthA(wnd)) + 1, '\0');
  s.resize(static_cast<size_t>(GetWindowTextA(wnd, s.data(), static_cast<INT>(s.size()))));
  return s;
}

}  // namespace controls

void InitCommonControls(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    controls::registerButton();
    controls::registerStatic();
    controls::registerEdit();
    controls::registerTooltip();
    controls::registerHeader();
    controls::registerListView();
    controls::registerListBox();
    controls::registerComboBox();
    controls::registerTabControl();
    controls::registerRichEdit();
    controls::registerScrollBar();
    controls::registerToolbar();
    controls::registerStatusBar();
    controls::registerDateTimePicker();
    controls::registerUpDown();
  });
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  InitCommonControls();
  return TRUE;
}
