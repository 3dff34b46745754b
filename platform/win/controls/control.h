// What every control shares: its state record behind the window's extra
// bytes, the notices it sends its parent, the colours it asks for.
#pragma once

#include <string>

#include "platform/win/controls/commctrl.h"

namespace controls {

// The record a control keeps: made at WM_NCCREATE, deleted at WM_NCDESTROY
// (the class keeps one pointer in its extra bytes).
template <class T>
T *state(HWND wnd) {
  return reinterpret_cast<T *>(GetWindowLongPtrA(wnd, 0));
}
template <class T>
void attach(HWND wnd, T *s) {
  SetWindowLongPtrA(wnd, 0, reinterpret_cast<LONG_PTR>(s));
}

// Registers one control class (global, one pointer of extra bytes).
void registerClass(LPCSTR name, WNDPROC proc, UINT style, LPCSTR cursor);

void registerButton();
void registerStatic();
void registerEdit();
void registerTooltip();
void registerHeader();
void registerListView();

DWORD styleOf(HWND wnd);
// WM_COMMAND (id, code) from the control to its parent.
void command(HWND ctl, UINT code);
// WM_NOTIFY from the control to its parent with the header filled in.
LRESULT notify(HWND ctl, NMHDR *hdr, UINT code);
// The brush the parent answers to WM_CTLCOLOR* (it may set the DC's colours),
// or the fallback system colour's when it answers none.
HBRUSH ctlColor(HWND ctl, HDC dc, UINT msg, INT fallback);
// The font a control draws with: the one WM_SETFONT gave, or the GUI font.
HFONT fontOr(HFONT set);
std::string textOf(HWND wnd);

}  // namespace controls
