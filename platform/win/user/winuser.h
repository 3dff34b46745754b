// The window manager: window classes, windows and their tree, geometry and
// z-order, the message queue of each thread (Send/Post/Peek/Get/Dispatch),
// painting, non-client areas, input with capture, focus and activation,
// timers, hooks, cursors, menus as data, and the headless message-box and
// beep recorder.
//
// Threads: a window belongs to the thread that created it and is used on
// that thread only. PostMessage and PostThreadMessage are safe from any
// thread; SendMessage to a window of another thread is refused (0, with a
// diagnostic): workers post. A destroyed window's handle never names a later
// window; Send and Post to it fail and messages still queued for it are
// dropped.
//
// Messages come in the documented order: sent messages at once, then posted
// ones in order, then input, then WM_PAINT (generated while a window's
// update region is not empty), then WM_TIMER (one pending message per
// timer). The clock is the presenter's, so headless tests drive timers with
// a virtual clock.
#pragma once

#include <vector>

#include "platform/win/display/vkeys.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/types.h"

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

// Error codes of the window manager (GetLastError).
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_INVALID_MENU_HANDLE 1401u
#define ERROR_INVALID_HOOK_HANDLE 1404u
#define ERROR_TLW_WITH_WSCHILD 1406u
#define ERROR_CANNOT_FIND_WND_CLASS 1407u
#define ERROR_WINDOW_OF_OTHER_THREAD 1408u
#define ERROR_CLASS_ALREADY_EXISTS 1410u
#define ERROR_CLASS_DOES_NOT_EXIST 1411u
#define ERROR_CLASS_HAS_WINDOWS 1412u
#define ERROR_INVALID_INDEX 1413u
#define ERROR_CONTROL_ID_NOT_FOUND 1421u
#define ERROR_INVALID_HOOK_FILTER 1426u
#define ERROR_MENU_ITEM_NOT_FOUND 1456u

QY_DECLARE_HANDLE(HMENU);
QY_DECLARE_HANDLE(HHOOK);
QY_DECLARE_HANDLE(HACCEL);
typedef WORD ATOM;
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
#define GET_WHEEL_DELTA_WPARAM(wp) ((short)HIWORD(wp))
#define GET_KEYSTATE_WPARAM(wp) (LOWORD(wp))
#define WHEEL_DELTA 120

// --- messages --------------------------------------------------------------

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_CTLCOLOR 0x0019
#define WM_SETTINGCHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_DISPLAYCHANGE 0x007E
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_SIZING 0x0214
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_DEVICECHANGE 0x0219
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_MDIREFRESHMENU 0x0234
#define WM_MOUSEHOVER 0x02A1
#define WM_NCMOUSELEAVE 0x02A2
#define WM_MOUSELEAVE 0x02A3
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTEISCHANGING 0x0310
#define WM_PALETTECHANGED 0x0311
#define WM_DDE_ACK 0x03E4
#define WM_DDE_EXECUTE 0x03E8
#define WM_USER 0x0400
#define WM_APP 0x8000
// RegisterWindowMessage hands out ids from here.
#define MAXINTATOM 0xC000

// --- styles ----------------------------------------------------------------

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
#define WS_CHILDWINDOW WS_CHILD
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_MDICHILD 0x00000040u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_RIGHT 0x00001000u
#define WS_EX_LEFT 0x00000000u
#define WS_EX_RTLREADING 0x00002000u
#define WS_EX_LTRREADING 0x00000000u
#define WS_EX_LEFTSCROLLBAR 0x00004000u
#define WS_EX_RIGHTSCROLLBAR 0x00000000u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)
#define WS_EX_NOACTIVATE 0x08000000u

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_BYTEALIGNCLIENT 0x1000u
#define CS_BYTEALIGNWINDOW 0x2000u
#define CS_GLOBALCLASS 0x4000u

#define CW_USEDEFAULT ((INT)0x80000000)

// --- records ---------------------------------------------------------------

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  INT cbClsExtra;
  INT cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;  // a brush, or a system colour index plus one
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA, WNDCLASS, *LPWNDCLASS;

typedef struct tagWNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  INT cbClsExtra;
  INT cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA, *LPWNDCLASSEXA, WNDCLASSEX;

typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  INT cy;
  INT cx;
  INT y;
  INT x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA, CREATESTRUCT, *LPCREATESTRUCT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG, *PMSG;

typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  INT x;
  INT y;
  INT cx;
  INT cy;
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagNCCALCSIZE_PARAMS {
  RECT rgrc[3];
  PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagWINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
} WINDOWPLACEMENT, *LPWINDOWPLACEMENT;

typedef struct tagSTYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

typedef struct tagCWPRETSTRUCT {
  LRESULT lResult;
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
} CWPRETSTRUCT, *PCWPRETSTRUCT;

typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

typedef struct tagMENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
} MENUITEMINFOA, *LPMENUITEMINFOA, MENUITEMINFO, *LPMENUITEMINFO;
typedef const MENUITEMINFOA *LPCMENUITEMINFOA;

// --- window classes ----------------------------------------------------------

// A class name is unique (case-insensitive); registering it again fails with
// ERROR_CLASS_ALREADY_EXISTS. Double clicks only reach classes with
// CS_DBLCLKS; the class cursor is set over the client area, the background
// brush erases it.
ATOM RegisterClassA(const WNDCLASSA *wc);
ATOM RegisterClassExA(const WNDCLASSEXA *wc);
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
// FALSE while a window of the class exists.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
#define UnregisterClass UnregisterClassA
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA wc);
#define GetClassInfo GetClassInfoA
#define GetClassInfoEx GetClassInfoExA
INT GetClassNameA(HWND wnd, LPSTR name, INT size);
#define GetClassName GetClassNameA

#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCLP_HICONSM (-34)
ULONG_PTR GetClassLongPtrA(HWND wnd, INT index);
ULONG_PTR SetClassLongPtrA(HWND wnd, INT index, LONG_PTR value);
#define GetClassLongPtr GetClassLongPtrA
#define SetClassLongPtr SetClassLongPtrA

// --- windows -----------------------------------------------------------------

// WM_GETMINMAXINFO (resizable or overlapped windows), WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE (-1 fails the creation, the window is destroyed),
// WM_SIZE and WM_MOVE, WM_PARENTNOTIFY to the parent of a child, then
// ShowWindow when WS_VISIBLE was given. A child's menu argument is its id.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, INT x, INT y,
                     INT width, INT height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
#define CreateWindowEx CreateWindowExA
#define CreateWindowA(cls, name, style, x, y, w, h, parent, menu, inst, param) \
  CreateWindowExA(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
#define CreateWindow CreateWindowA
// Hides and deactivates the window, destroys its owned windows, sends
// WM_DESTROY (the window first, then its children) and WM_NCDESTROY (the
// children first); its timers, capture and queued messages go with it.
BOOL DestroyWindow(HWND wnd);
BOOL IsWindow(HWND wnd);
BOOL IsChild(HWND parent, HWND wnd);
HWND GetParent(HWND wnd);  // the parent of a child, the owner of a popup
// The previous parent; a top-level window may become a child and back.
HWND SetParent(HWND wnd, HWND parent);
HWND GetDesktopWindow(void);
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
HWND GetAncestor(HWND wnd, UINT flags);

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6
// Siblings run front to back (the first is on top).
HWND GetWindow(HWND wnd, UINT cmd);
HWND GetTopWindow(HWND wnd);
#define GetNextWindow GetWindow
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param);
// A top-level window of the class and title (either may be null). When none
// of this process matches, another instance of the program that published
// a window of the class (UserPublishWindow) answers with a handle standing
// for it: GetLastActivePopup, IsIconic, ShowWindow, SetForegroundWindow and
// PostMessage of WM_DDE_EXECUTE act there.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
#define FindWindow FindWindowA
// The window owned by `wnd` that was active last, when it is still shown
// and enabled; else `wnd` itself.
HWND GetLastActivePopup(HWND wnd);
DWORD GetWindowThreadProcessId(HWND wnd, LPDWORD processId);

#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_HINSTANCE GWLP_HINSTANCE
#define GWL_HWNDPARENT GWLP_HWNDPARENT
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA
// Values are pointer-sized; non-negative indices address the window's extra
// bytes (cbWndExtra). Styles set here send WM_STYLECHANGING/WM_STYLECHANGED.
LONG_PTR GetWindowLongPtrA(HWND wnd, INT index);
LONG_PTR SetWindowLongPtrA(HWND wnd, INT index, LONG_PTR value);
LONG GetWindowLongA(HWND wnd, INT index);
LONG SetWindowLongA(HWND wnd, INT index, LONG value);
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
INT GetDlgCtrlID(HWND wnd);
HWND GetDlgItem(HWND dialog, INT id);

BOOL SetWindowTextA(HWND wnd, LPCSTR text);
INT GetWindowTextA(HWND wnd, LPSTR text, INT size);
INT GetWindowTextLengthA(HWND wnd);
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA

BOOL SetPropA(HWND wnd, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND wnd, LPCSTR name);
HANDLE RemovePropA(HWND wnd, LPCSTR name);
#define SetProp SetPropA
#define GetProp GetPropA
#define RemoveProp RemovePropA

// --- geometry, z-order, showing ------------------------------------------------

#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOSENDCHANGING 0x0400u
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000u
#define SWP_ASYNCWINDOWPOS 0x4000u

#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
#define HWND_DESKTOP ((HWND)0)

// WM_WINDOWPOSCHANGING (a rewritten WINDOWPOS is obeyed; the default
// answer clamps the size to WM_GETMINMAXINFO), WM_NCCALCSIZE when the size or
// the frame changed, WM_WINDOWPOSCHANGED (the default sends WM_MOVE and
// WM_SIZE). Coordinates of a child are its parent's client coordinates.
BOOL SetWindowPos(HWND wnd, HWND insertAfter, INT x, INT y, INT cx, INT cy, UINT flags);
BOOL MoveWindow(HWND wnd, INT x, INT y, INT width, INT height, BOOL repaint);
BOOL BringWindowToTop(HWND wnd);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11
// Whether the window was visible before.
BOOL ShowWindow(HWND wnd, INT cmd);
BOOL IsWindowVisible(HWND wnd);  // it and all its ancestors
BOOL IsIconic(HWND wnd);
BOOL IsZoomed(HWND wnd);
BOOL CloseWindow(HWND wnd);  // minimises
BOOL OpenIcon(HWND wnd);     // restores
#define WPF_SETMINPOSITION 0x0001u
#define WPF_RESTORETOMAXIMIZED 0x0002u
BOOL GetWindowPlacement(HWND wnd, WINDOWPLACEMENT *placement);
BOOL SetWindowPlacement(HWND wnd, const WINDOWPLACEMENT *placement);

// Screen coordinates.
BOOL GetWindowRect(HWND wnd, LPRECT rect);
// Client coordinates: (0, 0, width, height).
BOOL GetClientRect(HWND wnd, LPRECT rect);
BOOL ClientToScreen(HWND wnd, LPPOINT point);
BOOL ScreenToClient(HWND wnd, LPPOINT point);
// Between two windows' client coordinates (null: the screen). The low word
// of the answer is the horizontal shift, the high word the vertical one.
INT MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// The outer rectangle for a client rectangle, the non-client sizes as the
// window manager lays them out.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);

// The deepest visible, enabled window under a screen point whose hit test
// is not HTTRANSPARENT; null outside the program's windows.
HWND WindowFromPoint(POINT point);
#define CWP_ALL 0x0000u
#define CWP_SKIPINVISIBLE 0x0001u
#define CWP_SKIPDISABLED 0x0002u
#define CWP_SKIPTRANSPARENT 0x0004u
// A direct child (or the parent itself) under a point in client coordinates.
HWND ChildWindowFromPoint(HWND parent, POINT point);
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);

// WM_ENABLE; disabling the window that holds the capture or the focus (or
// an ancestor of it) sends it WM_CANCELMODE first and takes its focus.
BOOL EnableWindow(HWND wnd, BOOL enable);  // whether it was disabled
BOOL IsWindowEnabled(HWND wnd);

// --- hit tests, non-client areas, system commands ------------------------------

#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTREDUCE HTMINBUTTON
#define HTZOOM HTMAXBUTTON
#define HTCLOSE 20
#define HTHELP 21

#define SC_SIZE 0xF000u
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_NEXTWINDOW 0xF040u
#define SC_PREVWINDOW 0xF050u
#define SC_CLOSE 0xF060u
#define SC_VSCROLL 0xF070u
#define SC_HSCROLL 0xF080u
#define SC_MOUSEMENU 0xF090u
#define SC_KEYMENU 0xF100u
#define SC_RESTORE 0xF120u
#define SC_TASKLIST 0xF130u
#define SC_ICON SC_MINIMIZE
#define SC_ZOOM SC_MAXIMIZE

#define WMSZ_LEFT 1
#define WMSZ_RIGHT 2
#define WMSZ_TOP 3
#define WMSZ_TOPLEFT 4
#define WMSZ_TOPRIGHT 5
#define WMSZ_BOTTOM 6
#define WMSZ_BOTTOMLEFT 7
#define WMSZ_BOTTOMRIGHT 8

#define WVR_ALIGNTOP 0x0010
#define WVR_ALIGNLEFT 0x0020
#define WVR_ALIGNBOTTOM 0x0040
#define WVR_ALIGNRIGHT 0x0080
#define WVR_HREDRAW 0x0100
#define WVR_VREDRAW 0x0200
#define WVR_REDRAW (WVR_HREDRAW | WVR_VREDRAW)
#define WVR_VALIDRECTS 0x0400

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

#define ICON_SMALL 0
#define ICON_BIG 1
#define ICON_SMALL2 2

// --- scroll bars ---------------------------------------------------------------------
// A window's own bars (SB_HORZ, SB_VERT) stand in its non-client area while
// it has WS_HSCROLL / WS_VSCROLL; a scroll-bar control's (SB_CTL) is its
// client area. Mouse and keys on a bar send WM_HSCROLL / WM_VSCROLL (to the
// window itself, or to the control's parent with the control as lParam),
// SB_ENDSCROLL last; the bar does not move until its owner sets the
// position. Arrows and page areas repeat after 200 ms, then every 50 ms.

// The scroll-bar control's class (registered with the other controls).
#define WC_SCROLLBARA "ScrollBar"
#define WC_SCROLLBAR WC_SCROLLBARA

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SBS_HORZ 0x0000u
#define SBS_VERT 0x0001u

#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define ESB_ENABLE_BOTH 0x0000u
#define ESB_DISABLE_LEFT 0x0001u
#define ESB_DISABLE_UP 0x0001u
#define ESB_DISABLE_RIGHT 0x0002u
#define ESB_DISABLE_DOWN 0x0002u
#define ESB_DISABLE_BOTH 0x0003u

#define SW_SCROLLCHILDREN 0x0001u
#define SW_INVALIDATE 0x0002u
#define SW_ERASE 0x0004u

typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  INT nMin;
  INT nMax;
  UINT nPage;
  INT nPos;
  INT nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO *LPCSCROLLINFO;

// The page is held to the range's size and the position to
// [min, max - page + 1]; the answer is the position then. A window's own
// bar shows itself when its range exceeds its page and hides itself when
// not (SIF_DISABLENOSCROLL: disabled instead); the frame changes with it.
INT SetScrollInfo(HWND wnd, INT bar, LPCSCROLLINFO info, BOOL redraw);
// SIF_TRACKPOS: the thumb's place while it is dragged (else the position).
BOOL GetScrollInfo(HWND wnd, INT bar, LPSCROLLINFO info);
// The previous position.
INT SetScrollPos(HWND wnd, INT bar, INT pos, BOOL redraw);
INT GetScrollPos(HWND wnd, INT bar);
BOOL SetScrollRange(HWND wnd, INT bar, INT minPos, INT maxPos, BOOL redraw);
BOOL GetScrollRange(HWND wnd, INT bar, LPINT minPos, LPINT maxPos);
// SB_HORZ, SB_VERT, SB_BOTH: the style bits and the frame; SB_CTL: the control.
BOOL ShowScrollBar(HWND wnd, INT bar, BOOL show);
// ESB_ flags: which arrows are disabled. FALSE when nothing changed.
BOOL EnableScrollBar(HWND wnd, UINT bar, UINT arrows);
// Moves the client area's pixels (and with SW_SCROLLCHILDREN the children)
// by dx, dy inside the scroll rectangle (null: the client area); what is
// uncovered is invalidated with SW_INVALIDATE and handed back in the
// region and rectangle. Returns the region kind of what was uncovered.
INT ScrollWindowEx(HWND wnd, INT dx, INT dy, const RECT *scroll, const RECT *clip, HRGN update,
                   LPRECT updateRect, UINT flags);
// Scrolls the whole client area (children too when scroll is null) and
// invalidates what is uncovered.
BOOL ScrollWindow(HWND wnd, INT dx, INT dy, const RECT *scroll, const RECT *clip);

// --- messages and the queue ------------------------------------------------------

// Same thread: the window procedure is called at once (re-entrantly);
// another thread's window: refused with 0. WH_CALLWNDPROCRET hooks see it.
LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define SendMessage SendMessageA
// From any thread, kept in order. FALSE for a window that is gone.
BOOL PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define PostMessage PostMessageA
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
#define PostThreadMessage PostThreadMessageA
void PostQuitMessage(INT exitCode);

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u
// A window filter takes the window and its children; a range of 0, 0 takes
// every message. WM_QUIT ends GetMessage with FALSE (-1 for a bad window).
BOOL PeekMessageA(LPMSG msg, HWND wnd, UINT first, UINT last, UINT remove);
BOOL GetMessageA(LPMSG msg, HWND wnd, UINT first, UINT last);
#define PeekMessage PeekMessageA
#define GetMessage GetMessageA
LRESULT DispatchMessageA(const MSG *msg);
#define DispatchMessage DispatchMessageA
// Posts WM_CHAR/WM_SYSCHAR for a key message that types a character (US
// layout); TRUE when the message was a key message.
BOOL TranslateMessage(const MSG *msg);
BOOL WaitMessage(void);
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_SENDMESSAGE)
// High word: what is waiting now; low word: as the flags ask.
DWORD GetQueueStatus(UINT flags);
// The screen position and time of the last message retrieved.
DWORD GetMessagePos(void);
LONG GetMessageTime(void);
BOOL InSendMessage(void);

LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define DefWindowProc DefWindowProcA
LRESULT CallWindowProcA(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define CallWindowProc CallWindowProcA

// One id per name (case-insensitive), from 0xC000 on, for the whole process.
UINT RegisterWindowMessageA(LPCSTR name);
#define RegisterWindowMessage RegisterWindowMessageA

// --- painting --------------------------------------------------------------------

#define RDW_INVALIDATE 0x0001u
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u
#define RDW_FRAME 0x0400u
#define RDW_NOFRAME 0x0800u

// Client coordinates; a null rectangle is the whole client area. Children
// are invalidated too unless the window has WS_CLIPCHILDREN.
BOOL InvalidateRect(HWND wnd, const RECT *rect, BOOL erase);
BOOL InvalidateRgn(HWND wnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND wnd, const RECT *rect);
BOOL ValidateRgn(HWND wnd, HRGN region);
BOOL GetUpdateRect(HWND wnd, LPRECT rect, BOOL erase);
INT GetUpdateRgn(HWND wnd, HRGN region, BOOL erase);
// Paints the window (and, as RDW_ALLCHILDREN asks, its children) before it
// returns when RDW_UPDATENOW is given.
BOOL RedrawWindow(HWND wnd, const RECT *rect, HRGN region, UINT flags);
// Sends WM_PAINT at once when the update region is not empty.
BOOL UpdateWindow(HWND wnd);
// Sends WM_NCPAINT when the frame needs it, then WM_ERASEBKGND when the
// update region asks for erasing (non-zero: erased, fErase stays FALSE), and
// hands out a device context clipped to the update region, which it
// validates.
HDC BeginPaint(HWND wnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND wnd, const PAINTSTRUCT *paint);
// One window at a time: it and its children draw nothing and are not
// painted until unlocked (null), when they are invalidated.
BOOL LockWindowUpdate(HWND wnd);

// --- input -------------------------------------------------------------------------

#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u

// The virtual-key codes (VK_*) are the presenters': platform/win/display/vkeys.h.

// Key state as of the message being processed: the high bit while down, the
// low bit the toggle (lock keys). Left and right Alt, Shift and Ctrl are told
// apart; VK_SHIFT, VK_CONTROL and VK_MENU are down while either one is.
SHORT GetKeyState(INT vk);
// As of now (input injected but not yet retrieved included).
SHORT GetAsyncKeyState(INT vk);
BOOL GetKeyboardState(LPBYTE state);
// US layout: the key in the low byte, shift state (1 Shift, 2 Ctrl, 4 Alt)
// in the high byte; -1 for a character no key types.
SHORT VkKeyScanA(CHAR ch);
#define VkKeyScan VkKeyScanA

HWND SetFocus(HWND wnd);  // the previous focus window
// Null when no window of the program has the focus.
HWND GetFocus(void);
HWND SetActiveWindow(HWND wnd);
HWND GetActiveWindow(void);
BOOL SetForegroundWindow(HWND wnd);
HWND GetForegroundWindow(void);

// The previous capture window gets WM_CAPTURECHANGED.
HWND SetCapture(HWND wnd);
BOOL ReleaseCapture(void);
HWND GetCapture(void);

#define TME_HOVER 0x00000001u
#define TME_LEAVE 0x00000002u
#define TME_NONCLIENT 0x00000010u
#define TME_QUERY 0x40000000u
#define TME_CANCEL 0x80000000u
#define HOVER_DEFAULT 0xFFFFFFFFu
// One WM_MOUSELEAVE per arming, posted when the pointer leaves the window's
// client area.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
#define _TrackMouseEvent TrackMouseEvent

BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(INT x, INT y);
// Keeps the pointer inside a screen rectangle (null: free).
BOOL ClipCursor(const RECT *rect);
BOOL GetClipCursor(LPRECT rect);
UINT GetDoubleClickTime(void);
BOOL SetDoubleClickTime(UINT ms);

// --- cursors and icons ----------------------------------------------------------------

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZE MAKEINTRESOURCEA(32640)
#define IDC_ICON MAKEINTRESOURCEA(32641)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// The system's standard cursors and icons (null instance, an IDC_/IDI_ id);
// they are shared and never destroyed.
HCURSOR UserStandardCursor(LPCSTR id);
HICON UserStandardIcon(LPCSTR id);
// The standard id of a cursor (32512 ...), 0 for any other.
UINT UserCursorId(HCURSOR cursor);
// Module null: the standard cursor or icon of an IDC_/IDI_ id, shared and
// never destroyed. Else the module's resource at the system's size, a new
// object the caller destroys (DestroyIcon).
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name);
HICON LoadIconA(HINSTANCE module, LPCSTR name);
#define LoadCursor LoadCursorA
#define LoadIcon LoadIconA
// A menu built from a module's menu resource (module null: the program's);
// null when there is none or it is damaged (the resource errors), or when
// a menu cannot be made. The caller destroys it unless a window owns it.
HMENU LoadMenuA(HINSTANCE module, LPCSTR name);
#define LoadMenu LoadMenuA
// The previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor(void);

// --- timers and hooks -------------------------------------------------------------------

#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu
// The same window and id replace the timer; a null window gets a new id.
// One WM_TIMER at most is pending per timer; retrieving it starts the next
// period. Elapses are held to USER_TIMER_MINIMUM .. USER_TIMER_MAXIMUM.
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// A pending WM_TIMER of the timer is dropped too.
BOOL KillTimer(HWND wnd, UINT_PTR id);

#define WH_CALLWNDPROCRET 12
#define HC_ACTION 0
// WH_CALLWNDPROCRET only: the procedure sees every sent message after the
// window procedure answered (CWPRETSTRUCT in lParam). Thread 0: every thread.
HHOOK SetWindowsHookExA(INT idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
#define SetWindowsHookEx SetWindowsHookExA
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, INT code, WPARAM wParam, LPARAM lParam);

// --- menus as data ----------------------------------------------------------------------

#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_USECHECKBITMAPS 0x00000200u
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_UNHILITE 0x00000000u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_SYSMENU 0x00002000u
#define MF_HELP 0x00004000u
#define MF_RIGHTJUSTIFY 0x00004000u
#define MF_MOUSESELECT 0x00008000u

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200u
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000u
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY
#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_CHECKMARKS 0x00000008u
#define MIIM_TYPE 0x00000010u
#define MIIM_DATA 0x00000020u
#define MIIM_STRING 0x00000040u
#define MIIM_BITMAP 0x00000080u
#define MIIM_FTYPE 0x00000100u

#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODA_FOCUS 0x0004u
#define ODS_SELECTED 0x0001u
#define ODS_GRAYED 0x0002u
#define ODS_DISABLED 0x0004u
#define ODS_CHECKED 0x0008u
#define ODS_FOCUS 0x0010u
#define ODS_DEFAULT 0x0020u
#define ODS_HOTLIGHT 0x0040u
#define ODS_INACTIVE 0x0080u
#define ODS_NOACCEL 0x0100u
#define ODS_NOFOCUSRECT 0x0200u

// Menu handles are checked: a destroyed or bogus handle fails. A sub-menu
// belongs to the items that open it: DestroyMenu frees a menu with its
// sub-menus; destroying a sub-menu still in a parent detaches it there
// first, so nothing is freed twice. DeleteMenu destroys an item's sub-menu,
// RemoveMenu keeps it. By command, items are found in sub-menus too.
HMENU CreateMenu(void);
HMENU CreatePopupMenu(void);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// With MF_POPUP the id is the sub-menu's handle; with MF_OWNERDRAW the item
// is item data (pointer-sized); else a string.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR item);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item);
// Replaces the item; by position it may become a popup. An owner-drawn
// change of an entry that opens a sub-menu keeps the sub-menu.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item);
#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define ModifyMenu ModifyMenuA
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
INT GetMenuItemCount(HMENU menu);  // -1 for a bad handle
// -1 for an entry that opens a sub-menu or a position past the end.
UINT GetMenuItemID(HMENU menu, INT position);
HMENU GetSubMenu(HMENU menu, INT position);
// The MF_ state and type flags; an entry opening a sub-menu has MF_POPUP and
// the sub-menu's item count in the high byte. (UINT)-1 when not found.
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
INT GetMenuStringA(HMENU menu, UINT id, LPSTR text, INT size, UINT flags);
#define GetMenuString GetMenuStringA
// The previous check state (MF_CHECKED or MF_UNCHECKED), (DWORD)-1 when not
// found.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), -1 when not found.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// Only the fields the mask names are read or changed.
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
#define GetMenuItemInfo GetMenuItemInfoA
#define SetMenuItemInfo SetMenuItemInfoA
#define InsertMenuItem InsertMenuItemA
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
// A window's menu bar (top-level windows); the window owns it and destroys
// it with itself unless it was replaced.
BOOL SetMenu(HWND wnd, HMENU menu);
HMENU GetMenu(HWND wnd);
BOOL DrawMenuBar(HWND wnd);
// The window's own copy of the system menu (restore, move, size, minimise,
// maximise, separator, close); revert drops the copy.
HMENU GetSystemMenu(HWND wnd, BOOL revert);

// --- menu tracking -----------------------------------------------------------------------

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3

// WM_ENTERIDLE's reason while a menu waits for input.
#define MSGF_MENU 2

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;  // not used: popups open at the point
} TPMPARAMS, *LPTPMPARAMS;

// Shows a popup menu at a screen point and runs its modal loop until a
// command is chosen or the menu is cancelled (Escape, a click outside, which
// is consumed, EndMenu, the owner gone). The popup opens inside the work
// area, flipped left or up when it would cross its right or bottom edge.
// The owner gets WM_INITMENUPOPUP before each popup opens and WM_MENUSELECT
// as the selection moves (neither with TPM_NONOTIFY), WM_MEASUREITEM once for
// each owner-drawn item before it is first shown, WM_DRAWITEM as it paints
// (hwndItem is the menu), WM_MENUCHAR for a typed character no item text
// answers, and WM_ENTERIDLE (MSGF_MENU) whenever the loop runs out of input.
// With TPM_RETURNCMD the chosen command is returned (0: none) and nothing is
// posted; otherwise WM_COMMAND is posted to the owner and the result is TRUE
// when a command was chosen. FALSE for a bad menu or owner, or while another
// menu is tracked. `reserved` and `rect` are ignored.
BOOL TrackPopupMenu(HMENU menu, UINT flags, INT x, INT y, INT reserved, HWND owner,
                    const RECT *rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, INT x, INT y, HWND owner, LPTPMPARAMS params);
// Ends the menu being tracked on this thread, as if cancelled.
BOOL EndMenu(void);
// The screen rectangle of an item of a popup menu open on this thread (the
// window is not consulted); FALSE when the menu is not open.
BOOL GetMenuItemRect(HWND wnd, HMENU menu, UINT item, LPRECT rect);
// The menu whose owner-drawn item WM_MEASUREITEM asks about (its record names
// none); null outside such a message.
HMENU UserMenuBeingMeasured(void);

// --- the menu bar ---------------------------------------------------------------------------

// Items the window manager puts into a frame's bar for a maximised MDI child
// (MF_BITMAP items whose bitmap handle is one of these): the child's
// buttons at the bar's right; the child's system menu opens from an
// MF_POPUP|MF_BITMAP item at position 0.
#define HBMMENU_SYSTEM ((HBITMAP)(ULONG_PTR)1)
#define HBMMENU_MBAR_RESTORE ((HBITMAP)(ULONG_PTR)2)
#define HBMMENU_MBAR_MINIMIZE ((HBITMAP)(ULONG_PTR)3)
#define HBMMENU_MBAR_CLOSE ((HBITMAP)(ULONG_PTR)5)

// --- accelerators -------------------------------------------------------------------------

// A WM_KEYDOWN/WM_SYSKEYDOWN (or WM_CHAR/WM_SYSCHAR) matching an entry of
// the table becomes WM_COMMAND (1 in the high word of wParam) sent to wnd;
// entries that name an item of the window's menu send WM_INITMENU and
// WM_INITMENUPOPUP first and nothing for a greyed item. Non-zero when the
// message was translated (it must not be dispatched).
INT TranslateAcceleratorA(HWND wnd, HACCEL table, LPMSG msg);
#define TranslateAccelerator TranslateAcceleratorA

// --- multiple-document interface ----------------------------------------------------------

// The MDI client is a window of class "MDICLIENT", a child of the frame,
// made with a CLIENTCREATESTRUCT as the creation parameter. Its children
// are made with WM_MDICREATE (an MDICREATESTRUCT) and get WS_EX_MDICHILD.
typedef struct tagCLIENTCREATESTRUCT {
  HANDLE hWindowMenu;  // the popup the children are listed in (may be null)
  UINT idFirstChild;   // the command id of the first child in that list
} CLIENTCREATESTRUCT, *LPCLIENTCREATESTRUCT;

typedef struct tagMDICREATESTRUCTA {
  LPCSTR szClass;
  LPCSTR szTitle;
  HANDLE hOwner;  // the instance
  INT x, y, cx, cy;
  DWORD style;
  LPARAM lParam;  // the child's CREATESTRUCT.lpCreateParams points here
} MDICREATESTRUCTA, *LPMDICREATESTRUCTA;
#define MDICREATESTRUCT MDICREATESTRUCTA
#define LPMDICREATESTRUCT LPMDICREATESTRUCTA

// Client style: children keep every style they ask for.
#define MDIS_ALLCHILDSTYLES 0x0001u
// WM_MDITILE's wParam.
#define MDITILE_VERTICAL 0x0000u
#define MDITILE_HORIZONTAL 0x0001u
#define MDITILE_SKIPDISABLED 0x0002u

// The frame's default procedure: sizes the client to the frame's client
// area, routes WM_COMMAND of the Window menu's list and of the maximised
// child's system menu, opens that menu for Alt+minus, and passes the rest
// to DefWindowProc.
LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
#define DefFrameProc DefFrameProcA
// The MDI child's default procedure: activation, maximise, minimise,
// restore and close through the client, WM_CHILDACTIVATE, WM_MENUCHAR
// handed to the frame, WM_SETTEXT refreshing the list and the frame title.
LRESULT DefMDIChildProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define DefMDIChildProc DefMDIChildProcA
// Ctrl+F4 (close), Ctrl+F6 / Ctrl+Shift+F6 (next, previous) for the active
// child, as WM_SYSCOMMAND to it; TRUE when the message was one of those.
BOOL TranslateMDISysAccel(HWND client, LPMSG msg);
HWND CreateMDIWindowA(LPCSTR className, LPCSTR windowName, DWORD style, INT x, INT y, INT width,
                      INT height, HWND client, HINSTANCE instance, LPARAM lParam);
#define CreateMDIWindow CreateMDIWindowA

// --- message boxes and beeps --------------------------------------------------------------

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define MB_TYPEMASK 0x0000000Fu
#define MB_DEFMASK 0x00000F00u
#define MB_ICONMASK 0x000000F0u
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// A modal loop of window runs from Enter to Leave (dialogs, boxes and MFC's
// RunModalLoop call them). While any runs, a close request (SC_CLOSE) for a
// window outside the loops is held, and posted again when the last one ends.
void UserEnterModalLoop(HWND window);
void UserLeaveModalLoop(HWND window);
// Whether a close request is held now (a long task that runs such a loop
// ends early on it).
BOOL UserCloseHeld(void);
// Takes the close requests that came and wait in the queue as their
// dispatch would (held while a loop runs) and answers UserCloseHeld: a task
// that ends, or a box about to open, sees a close asked before it.
BOOL UserTakeCloseRequests(void);
// One modal window's time, the one path of DialogBox and of the frame's
// modal dialogs. Begun (before or after the modal window is made; SetModal
// names it once made), it takes the capture away and disables the owner,
// every owner above it and the other windows the top one owns that are on
// show, as MFC's frames make modal dialogs truly modal: a box over an owned
// window (the study list) leaves no menu bar of the program to open under
// it, and a box over the main window no list beside it. A window of the top
// owner's shown while the modal window runs (a task's end opens one inside
// whatever loop runs) is disabled as it shows. The modal window itself and
// what it owns are left alone. End (at the latest when the record goes)
// enables them again and, when the modal window had the keys or nobody
// had, gives them to the owner, or, where another modal window still keeps
// the owner disabled (a box that came over About, owned by the list About
// disabled), to the innermost such window.
class UserModal {
 public:
  explicit UserModal(HWND owner, HWND modal = nullptr);
  ~UserModal();
  UserModal(const UserModal &) = delete;
  UserModal &operator=(const UserModal &) = delete;
  void SetModal(HWND modal);
  HWND Modal() const { return m_modal; }
  void End();
  // A top-level window shown now: disabled when the running modal windows
  // keep its top owner's windows disabled (the window manager calls it).
  static void WindowShown(HWND window);

 private:
  void Disable(HWND window);
  bool Covers(HWND window) const;
  HWND m_owner = nullptr, m_root = nullptr, m_modal = nullptr;
  std::vector<HWND> m_disabled;  // enabled before, enabled again at the end
  bool m_ended = false;
};

// A long task of the thread done in steps between which it answers the user.
// While it is begun, any retrieval of messages on the thread that finds
// nothing to retrieve (the loops of menus, boxes and drags opened from the
// task's own pauses among them) runs the innermost task's next step instead
// of sleeping: such a loop never leaves the task waiting for input. The
// step returns FALSE once the task is done (it is run no more, and the
// task outside it has the waits until its caller ends it); it is never run
// inside itself, and no task outside it runs while it does. A task ends
// with UserEndStepWork (its context).
typedef BOOL (*USERSTEPPROC)(void *context);
void UserBeginStepWork(USERSTEPPROC step, void *context);
void UserEndStepWork(void *context);
// Runs the task's next step now, as a loop that waits would (the task's own
// loop between its pauses): no loop opened inside the step runs it again.
// FALSE when the task is not begun, is done, or its step runs already.
BOOL UserRunStepWork(void *context);

// A modal dialog over its owner. Headless, a box is answered from the script
// (UserScriptMessageBox) and recorded; an unscripted box is shown when the
// test asks for it (UserShowMessageBoxes), else recorded as such, reported
// on standard error and answered with its cancelling button (IDOK for MB_OK).
INT MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBox MessageBoxA
// Recorded like boxes; an unscripted beep is recorded as such.
BOOL MessageBeep(UINT type);
BOOL Beep(DWORD frequency, DWORD duration);

// --- clipboard ---------------------------------------------------------------------------
// An in-process store by format. Data handed to SetClipboardData belongs to
// the clipboard from then on: global blocks are freed and palettes deleted
// when emptied or replaced. CF_DIB and CF_TEXT are offered to other programs
// of a shared desktop when the clipboard is closed; private and registered
// formats stay inside the process.

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_PRIVATEFIRST 0x0200
#define CF_PRIVATELAST 0x02FF
#define CF_GDIOBJFIRST 0x0300
#define CF_GDIOBJLAST 0x03FF
#define ERROR_CLIPBOARD_NOT_OPEN 1418u

// FALSE (ERROR_ACCESS_DENIED) while another window or thread has it open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);
// Frees what it holds; the opener's window becomes the owner.
BOOL EmptyClipboard(void);
// The handle on success (the clipboard's from now on); null when the
// clipboard is not open, the format is 0 or the handle is not a live global
// block (a GDI object for CF_BITMAP, CF_PALETTE and the GDI object range).
HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's own handle (the caller neither frees nor keeps it); null
// when not open or absent.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner(void);
// A format number from 0xC000 up, the same for names equal but for case.
UINT RegisterClipboardFormatA(LPCSTR name);
#define RegisterClipboardFormat RegisterClipboardFormatA

// --- dynamic data exchange --------------------------------------------------------------
// The parameter of WM_DDE_EXECUTE is the command block itself; the other
// messages pack two values into a block of their own, which the receiver
// frees (FreeDDElParam) or reuses for its answer (ReuseDDElParam).
#define DDE_FACK 0x8000u
LPARAM PackDDElParam(UINT msg, UINT_PTR low, UINT_PTR high);
BOOL UnpackDDElParam(UINT msg, LPARAM lParam, PUINT_PTR low, PUINT_PTR high);
BOOL FreeDDElParam(UINT msg, LPARAM lParam);
LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR low, UINT_PTR high);

// --- the layer's own ---------------------------------------------------------------------

// One instance of the program finds another: makes a top-level window
// findable by FindWindow of its class from the user's other processes,
// through a socket named after the class in $XDG_RUNTIME_DIR (else a
// private folder of the user). FALSE when another live process serves the
// class already; a socket left by an ended process is replaced. Requests
// act on the window's thread inside its message loop; peers of another
// user are refused.
BOOL UserPublishWindow(HWND wnd);
// Claims serving the class's socket on this display for the window this
// process publishes later: a start that meets the claim held knows another
// instance is coming up (UserIsInstanceClaimed) and waits for its window.
// FALSE when another process holds the claim; TRUE when this one does now
// (or there is no private folder, and so no single instance).
BOOL UserClaimInstance(LPCSTR className);
// The display this process's windows belong to (an X display name, its
// screen number aside; "" for none): FindWindow of another process finds
// them, and publishing competes with them, on the same display only. Set
// before the first FindWindow or publish; unset, $DISPLAY counts.
void UserSetInstanceDisplay(LPCSTR display);

// The next window the calling thread creates is handed to the hook before
// its first message (the class library attaches its object there); null
// removes a hook not yet used.
void UserSetCreationHook(void (*hook)(HWND wnd));
// The scroll-bar control's parts (its record is the window's SB_CTL bar;
// SBS_VERT chooses the direction): painting its client area, the press at a
// screen point (returns after the release), and its keys (arrows, Page
// Up/Down, Home, End).
void UserPaintScrollControl(HWND wnd, HDC dc);
void UserTrackScrollControl(HWND wnd, POINT screen);
void UserScrollControlKey(HWND wnd, UINT vk);
// Live windows and menus, for leak tests.
LONG UserLiveWindows(void);
LONG UserLiveMenus(void);
// Forgets input not yet retrieved, key and button state, the last click and
// mouse tracking (tests start from rest).
void UserResetInput(void);

// The dialog manager.
#include "platform/win/user/dialog.h"
