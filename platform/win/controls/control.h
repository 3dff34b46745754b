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

// What every control's procedure answers alike: its record made at
// WM_NCCREATE and deleted at WM_NCDESTROY, no erasing of its own (paint
// covers the whole client area), WM_PAINT handed to paint with the
// rectangle to paint. True when the message was one of these.
template <class T>
bool commonMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, T *&self,
                   void (*paint)(HWND, T *, HDC, const RECT &), LRESULT *result) {
  switch (msg) {
    case WM_NCCREATE:
      self = new T;
      attach(wnd, self);
      *result = DefWindowProcA(wnd, msg, wp, lp);
      return true;
    case WM_NCDESTROY:
      attach<T>(wnd, nullptr);
      delete self;
      self = nullptr;
      *result = DefWindowProcA(wnd, msg, wp, lp);
      return true;
    case WM_ERASEBKGND:
      *result = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      if (dc) paint(wnd, self, dc, ps.rcPaint);
      EndPaint(wnd, &ps);
      *result = 0;
      return true;
    }
  }
  return false;
}

// Registers one control class (global, one pointer of extra bytes).
void registerClass(LPCSTR name, WNDPROC proc, UINT style, LPCSTR cursor);

void registerButton();
void registerStatic();
void registerEdit();
void registerTooltip();
void registerHeader();
void registerListView();
void registerListBox();
void registerComboBox();
void registerTabControl();
void registerRichEdit();
void registerScrollBar();
void registerToolbar();
void registerStatusBar();
void registerDateTimePicker();
void registerUpDown();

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
// The tick of a check box drawn in `box` (13 pixels square).
void drawCheckMark(HDC dc, const RECT &box);

}  // namespace controls
