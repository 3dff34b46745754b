/*
 * Registers popup window classes under the program's own module and computes where a popup's
 * window goes, as plain functions that keep no state between calls.
 */
#include "ui/QyUIPopupHelpers.h"

#include "platform/mfc/afxwin.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/module.h"
#include "ui/MultiMon.h"

bool QyUIRegisterWndClass(LPCSTR name, UINT style, HBRUSH background) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  if (GetClassInfoA(instance, name, &wc)) return true;
  wc.style = style;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}

RECT QyUIPopupRect(POINT anchor, SIZE size, DWORD style, DWORD exStyle) {
  RECT r{anchor.x, anchor.y, anchor.x + size.cx, anchor.y + size.cy};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  // AdjustWindowRectEx grows the rectangle outwards: with a frame of 1 pixel an anchor at 100
  // leaves the left edge at 99. This shift puts the outer corner back on the anchor.
  OffsetRect(&r, anchor.x - r.left, anchor.y - r.top);
  RECT work;
  MultiMonGetWorkArea(&work, FALSE);
  if (!PtInRect(&work, anchor)) return r;
  if (r.top < work.top)
    OffsetRect(&r, 0, work.top - r.top);
  else if (r.bottom > work.bottom)
    OffsetRect(&r, 0, work.bottom - r.bottom);
  if (r.left < work.left)
    OffsetRect(&r, work.left - r.left, 0);
  else if (r.right > work.right)
    OffsetRect(&r, work.right - r.right, 0);
  return r;
}
