// The message-map entries of the window messages, each calling its usual
// handler with the message's parameters unpacked. Included by afxwin.h.
#pragma once

// Turns window messages into handler calls. An ON_WM_ macro expands through QY_MSG into an entry
// that unpacks wParam and lParam from d_, calls the handler on QY_THIS, stores the message result
// through d_.pResult and returns TRUE. QY_VOID stores 0 and QY_RET the handler's own value, while
// a few entries store TRUE or a brush handle themselves. The QY_ helpers are shared by the
// entries, so a change to one reaches many messages.
#define QY_PT CPoint(GET_X_LPARAM(d_.lParam), GET_Y_LPARAM(d_.lParam))
// Keeps the low 32 bits, enough for flags and codes; pointer-sized values need another cast, as in
// ON_WM_TIMER.
#define QY_W(x) static_cast<UINT>(x)
#define QY_WND(x) CWnd::FromHandle(reinterpret_cast<HWND>(x))
// The result is written after the call, so 0 replaces anything stored there while the handler ran.
#define QY_VOID(msg, call) QY_MSG(msg, call; *d_.pResult = 0; return TRUE;)
// The static_cast takes integer results such as BOOL, int or UINT but not handles, which is why
// ON_WM_CTLCOLOR stores its brush by itself.
#define QY_RET(msg, call) QY_MSG(msg, *d_.pResult = static_cast<LRESULT>(call); return TRUE;)

// A result of -1 makes Windows destroy the new window; 0 lets creation go on.
#define ON_WM_CREATE() \
  QY_RET(WM_CREATE, QY_THIS->OnCreate(reinterpret_cast<LPCREATESTRUCT>(d_.lParam)))
#define ON_WM_NCCREATE() \
  QY_RET(WM_NCCREATE, QY_THIS->OnNcCreate(reinterpret_cast<LPCREATESTRUCT>(d_.lParam)))
#define ON_WM_DESTROY() QY_VOID(WM_DESTROY, QY_THIS->OnDestroy())
#define ON_WM_NCDESTROY() QY_VOID(WM_NCDESTROY, QY_THIS->OnNcDestroy())
#define ON_WM_CLOSE() QY_VOID(WM_CLOSE, QY_THIS->OnClose())
#define ON_WM_PAINT() QY_VOID(WM_PAINT, QY_THIS->OnPaint())
#define ON_WM_NCPAINT() QY_VOID(WM_NCPAINT, QY_THIS->OnNcPaint())
// A nonzero result tells Windows that the background is done.
#define ON_WM_ERASEBKGND() \
  QY_RET(WM_ERASEBKGND, QY_THIS->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(d_.wParam))))
// Sizes are never negative, so the plain words do: lParam 0x02580320 gives 800 by 600.
#define ON_WM_SIZE() \
  QY_VOID(WM_SIZE, QY_THIS->OnSize(QY_W(d_.wParam), LOWORD(d_.lParam), HIWORD(d_.lParam)))
// The handler edits the drag rectangle in place through lParam; TRUE then tells Windows that the
// message was processed.
#define ON_WM_SIZING()                                                                       \
  QY_MSG(WM_SIZING, QY_THIS->OnSizing(QY_W(d_.wParam), reinterpret_cast<LPRECT>(d_.lParam)); \
         *d_.pResult = TRUE; return TRUE;)
// Positions can be negative, to the left of or above the origin. The SHORT cast restores the sign:
// a low word of 0xFFF6 becomes -10 instead of 65526.
#define ON_WM_MOVE()                                                      \
  QY_VOID(WM_MOVE, QY_THIS->OnMove(static_cast<SHORT>(LOWORD(d_.lParam)), \
                                   static_cast<SHORT>(HIWORD(d_.lParam))))
#define ON_WM_MOVING()                                                                       \
  QY_MSG(WM_MOVING, QY_THIS->OnMoving(QY_W(d_.wParam), reinterpret_cast<LPRECT>(d_.lParam)); \
         *d_.pResult = TRUE; return TRUE;)
#define ON_WM_WINDOWPOSCHANGING() \
  QY_VOID(WM_WINDOWPOSCHANGING,   \
          QY_THIS->OnWindowPosChanging(reinterpret_cast<WINDOWPOS *>(d_.lParam)))
// Windows derives WM_SIZE and WM_MOVE from the default processing of this message, so a handler
// that skips it stops those two.
#define ON_WM_WINDOWPOSCHANGED() \
  QY_VOID(WM_WINDOWPOSCHANGED,   \
          QY_THIS->OnWindowPosChanged(reinterpret_cast<WINDOWPOS *>(d_.lParam)))
#define ON_WM_GETMINMAXINFO() \
  QY_VOID(WM_GETMINMAXINFO, QY_THIS->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO *>(d_.lParam)))
// When wParam is FALSE, lParam points to a single RECT. It coincides with the first rectangle of
// the structure, so just rgrc[0] may be touched then.
#define ON_WM_NCCALCSIZE()                                                   \
  QY_VOID(WM_NCCALCSIZE, QY_THIS->OnNcCalcSize(static_cast<BOOL>(d_.wParam), \
                                               reinterpret_cast<NCCALCSIZE_PARAMS *>(d_.lParam)))
// The point is in screen coordinates, and the result is a hit-test code.
#define ON_WM_NCHITTEST() QY_RET(WM_NCHITTEST, QY_THIS->OnNcHitTest(QY_PT))
#define ON_WM_NCACTIVATE() \
  QY_RET(WM_NCACTIVATE, QY_THIS->OnNcActivate(static_cast<BOOL>(d_.wParam)))
// The other window comes from lParam and may be null; the high word of wParam is the minimized
// flag, passed last.
#define ON_WM_ACTIVATE() \
  QY_VOID(WM_ACTIVATE, QY_THIS->OnActivate(LOWORD(d_.wParam), QY_WND(d_.lParam), HIWORD(d_.wParam)))
#define ON_WM_ACTIVATEAPP() \
  QY_VOID(WM_ACTIVATEAPP,   \
          QY_THIS->OnActivateApp(static_cast<BOOL>(d_.wParam), static_cast<DWORD>(d_.lParam)))
#define ON_WM_MOUSEACTIVATE() \
  QY_RET(WM_MOUSEACTIVATE,    \
         QY_THIS->OnMouseActivate(QY_WND(d_.wParam), LOWORD(d_.lParam), HIWORD(d_.lParam)))
#define ON_WM_SETFOCUS() QY_VOID(WM_SETFOCUS, QY_THIS->OnSetFocus(QY_WND(d_.wParam)))
#define ON_WM_KILLFOCUS() QY_VOID(WM_KILLFOCUS, QY_THIS->OnKillFocus(QY_WND(d_.wParam)))
#define ON_WM_ENABLE() QY_VOID(WM_ENABLE, QY_THIS->OnEnable(static_cast<BOOL>(d_.wParam)))
#define ON_WM_SHOWWINDOW() \
  QY_VOID(WM_SHOWWINDOW, QY_THIS->OnShowWindow(static_cast<BOOL>(d_.wParam), QY_W(d_.lParam)))
#define ON_WM_SETCURSOR() \
  QY_RET(WM_SETCURSOR,    \
         QY_THIS->OnSetCursor(QY_WND(d_.wParam), LOWORD(d_.lParam), HIWORD(d_.lParam)))
// QY_PT reads both halves as signed, which matters during mouse capture or on a monitor left of
// the primary one: lParam 0x0005FFFF is the point (-1, 5).
#define QY_MOUSE(msg, fn) QY_VOID(msg, QY_THIS->fn(QY_W(d_.wParam), QY_PT))
#define ON_WM_MOUSEMOVE() QY_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() QY_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() QY_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() QY_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() QY_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() QY_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() QY_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() QY_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() QY_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() QY_MOUSE(WM_MBUTTONDBLCLK, OnMButtonDblClk)
// The delta is the signed high word of wParam, in multiples or fractions of 120: 0xFF88 is -120,
// one notch towards the user. The point is in screen coordinates, unlike the button messages.
#define ON_WM_MOUSEWHEEL() \
  QY_RET(WM_MOUSEWHEEL,    \
         QY_THIS->OnMouseWheel(LOWORD(d_.wParam), GET_WHEEL_DELTA_WPARAM(d_.wParam), QY_PT))
// Arrives after a request through TrackMouseEvent, which has to be repeated once it has fired.
#define ON_WM_MOUSELEAVE() QY_VOID(WM_MOUSELEAVE, QY_THIS->OnMouseLeave())
// For the non-client messages the first argument is a hit-test code instead of key flags, and the
// point is in screen coordinates.
#define ON_WM_NCMOUSEMOVE() QY_MOUSE(WM_NCMOUSEMOVE, OnNcMouseMove)
#define ON_WM_NCLBUTTONDOWN() QY_MOUSE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() QY_MOUSE(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() QY_MOUSE(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() QY_MOUSE(WM_NCRBUTTONDOWN, OnNcRButtonDown)
#define ON_WM_NCRBUTTONUP() QY_MOUSE(WM_NCRBUTTONUP, OnNcRButtonUp)
#define ON_WM_NCMBUTTONDOWN() QY_MOUSE(WM_NCMBUTTONDOWN, OnNcMButtonDown)
#define ON_WM_CAPTURECHANGED() \
  QY_VOID(WM_CAPTURECHANGED, QY_THIS->OnCaptureChanged(QY_WND(d_.lParam)))
#define ON_WM_CANCELMODE() QY_VOID(WM_CANCELMODE, QY_THIS->OnCancelMode())
// From the keyboard lParam is -1, so the handler gets the point (-1, -1) and must choose a place
// itself.
#define ON_WM_CONTEXTMENU() \
  QY_VOID(WM_CONTEXTMENU, QY_THIS->OnContextMenu(QY_WND(d_.wParam), QY_PT))
// Splits lParam into the repeat count and the flags with the scan code: 0x401E0001 gives count 1
// and flags 0x401E, where 0x4000 says the key was already down.
#define QY_KEY(msg, fn) \
  QY_VOID(msg, QY_THIS->fn(QY_W(d_.wParam), LOWORD(d_.lParam), HIWORD(d_.lParam)))
#define ON_WM_KEYDOWN() QY_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() QY_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() QY_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() QY_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() QY_KEY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_SYSCHAR() QY_KEY(WM_SYSCHAR, OnSysChar)
// Windows uses the low four bits of the command internally; mask it with 0xFFF0 before comparing
// it with an SC_ value.
#define ON_WM_SYSCOMMAND() QY_VOID(WM_SYSCOMMAND, QY_THIS->OnSysCommand(QY_W(d_.wParam), d_.lParam))
#define ON_WM_TIMER() QY_VOID(WM_TIMER, QY_THIS->OnTimer(static_cast<UINT_PTR>(d_.wParam)))
// The position has 16 bits and means something just for the thumb codes; longer ranges need
// GetScrollInfo. The handle in lParam is null when the window's own scroll bar sent the message.
#define ON_WM_HSCROLL()                                                                            \
  QY_VOID(WM_HSCROLL, QY_THIS->OnHScroll(LOWORD(d_.wParam), static_cast<SHORT>(HIWORD(d_.wParam)), \
                                         reinterpret_cast<CScrollBar *>(QY_WND(d_.lParam))))
#define ON_WM_VSCROLL()                                                                            \
  QY_VOID(WM_VSCROLL, QY_THIS->OnVScroll(LOWORD(d_.wParam), static_cast<SHORT>(HIWORD(d_.wParam)), \
                                         reinterpret_cast<CScrollBar *>(QY_WND(d_.lParam))))
// wParam is the control's id, or 0 for a menu.
#define ON_WM_DRAWITEM()                                                                  \
  QY_MSG(WM_DRAWITEM, QY_THIS->OnDrawItem(static_cast<int>(d_.wParam),                    \
                                          reinterpret_cast<LPDRAWITEMSTRUCT>(d_.lParam)); \
         *d_.pResult = TRUE; return TRUE;)
#define ON_WM_MEASUREITEM()                                                                        \
  QY_MSG(WM_MEASUREITEM, QY_THIS->OnMeasureItem(static_cast<int>(d_.wParam),                       \
                                                reinterpret_cast<LPMEASUREITEMSTRUCT>(d_.lParam)); \
         *d_.pResult = TRUE; return TRUE;)
// The result carries an MNC_ action in its high word and an item position in its low word.
#define ON_WM_MENUCHAR()                                                        \
  QY_RET(WM_MENUCHAR, QY_THIS->OnMenuChar(LOWORD(d_.wParam), HIWORD(d_.wParam), \
                                          CMenu::FromHandle(reinterpret_cast<HMENU>(d_.lParam))))
#define ON_WM_INITMENUPOPUP()                                                             \
  QY_VOID(WM_INITMENUPOPUP,                                                               \
          QY_THIS->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(d_.wParam)), \
                                   LOWORD(d_.lParam), static_cast<BOOL>(HIWORD(d_.lParam))))
// The low word is a command id, or a position when the flags contain MF_POPUP. On closing, the
// flags are 0xFFFF and the menu handle is null.
#define ON_WM_MENUSELECT()                                                           \
  QY_VOID(WM_MENUSELECT, QY_THIS->OnMenuSelect(LOWORD(d_.wParam), HIWORD(d_.wParam), \
                                               reinterpret_cast<HMENU>(d_.lParam)))
#define ON_WM_ENTERIDLE() \
  QY_VOID(WM_ENTERIDLE, QY_THIS->OnEnterIdle(QY_W(d_.wParam), QY_WND(d_.lParam)))
// Windows sends the same message to the child losing and the child gaining activation, so the
// first argument compares lParam, the activated window, with this window's handle. The activated
// window is then passed before the deactivated one, the reverse of wParam and lParam.
#define ON_WM_MDIACTIVATE()                                                            \
  QY_VOID(WM_MDIACTIVATE,                                                              \
          QY_THIS->OnMDIActivate(reinterpret_cast<HWND>(d_.lParam) == QY_THIS->m_hWnd, \
                                 QY_WND(d_.lParam), QY_WND(d_.wParam)))
#define ON_WM_CHILDACTIVATE() QY_VOID(WM_CHILDACTIVATE, QY_THIS->OnChildActivate())
#define ON_WM_SYSCOLORCHANGE() QY_VOID(WM_SYSCOLORCHANGE, QY_THIS->OnSysColorChange())
#define ON_WM_SETTINGCHANGE() \
  QY_VOID(WM_SETTINGCHANGE,   \
          QY_THIS->OnSettingChange(QY_W(d_.wParam), reinterpret_cast<LPCTSTR>(d_.lParam)))
#define ON_WM_ENTERSIZEMOVE() QY_VOID(WM_ENTERSIZEMOVE, QY_THIS->OnEnterSizeMove())
#define ON_WM_EXITSIZEMOVE() QY_VOID(WM_EXITSIZEMOVE, QY_THIS->OnExitSizeMove())
// lParam goes on whole because its meaning depends on the event: a child's handle for creation and
// destruction, a cursor position for clicks.
#define ON_WM_PARENTNOTIFY() \
  QY_VOID(WM_PARENTNOTIFY, QY_THIS->OnParentNotify(LOWORD(d_.wParam), d_.lParam))
#define ON_WM_DEVICECHANGE() \
  QY_RET(WM_DEVICECHANGE,    \
         QY_THIS->OnDeviceChange(QY_W(d_.wParam), static_cast<DWORD_PTR>(d_.lParam)))
#define ON_WM_QUERYNEWPALETTE() QY_RET(WM_QUERYNEWPALETTE, QY_THIS->OnQueryNewPalette())
// Compare the window with this one before realizing a palette in response, or the message keeps
// triggering itself.
#define ON_WM_PALETTECHANGED() \
  QY_VOID(WM_PALETTECHANGED, QY_THIS->OnPaletteChanged(QY_WND(d_.wParam)))
#define ON_WM_GETDLGCODE() QY_RET(WM_GETDLGCODE, QY_THIS->OnGetDlgCode())
#define ON_WM_QUERYOPEN() QY_RET(WM_QUERYOPEN, QY_THIS->OnQueryOpen())
// wParam is GWL_STYLE or GWL_EXSTYLE, both negative, hence the cast to int.
#define ON_WM_STYLECHANGED()                                                    \
  QY_VOID(WM_STYLECHANGED, QY_THIS->OnStyleChanged(static_cast<int>(d_.wParam), \
                                                   reinterpret_cast<LPSTYLESTRUCT>(d_.lParam)))
// The colour messages of every control kind arrive as one.
#define ON_WM_CTLCOLOR()                                                                   \
  QY_MSG(WM_CTLCOLOR, *d_.pResult = reinterpret_cast<LRESULT>(QY_THIS->OnCtlColor(         \
                          CDC::FromHandle(reinterpret_cast<HDC>(d_.wParam)),               \
                          QY_WND(reinterpret_cast<const AFX_CTLCOLOR *>(d_.lParam)->hWnd), \
                          reinterpret_cast<const AFX_CTLCOLOR *>(d_.lParam)->nCtlType));   \
         return TRUE;)

// WM_CTLCOLOR* as the class library passes them on (lParam of WM_CTLCOLOR).
struct AFX_CTLCOLOR {
  // The control being painted. ON_WM_CTLCOLOR reads this structure through a pointer, so it must
  // stay alive until the handler returns.
  HWND hWnd;
  // ON_WM_CTLCOLOR takes the device context from wParam, not from here.
  HDC hDC;
  // One of the CTLCOLOR_ values below.
  UINT nCtlType;
};
// The values follow the order of the Win32 messages, so a type is the message number minus
// WM_CTLCOLORMSGBOX: WM_CTLCOLORSTATIC, 0x0138 - 0x0132, gives 6.
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
