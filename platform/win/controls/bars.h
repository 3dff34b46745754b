// The bar controls: the toolbar ("ToolbarWindow32") and the status bar
// ("msctls_statusbar32").
//
// Toolbar: a row (or rows) of buttons with an image each and an optional
// label under it. A button is as wide as the bitmap plus padding, widened to
// the widest label when any button has one; a drop-down button under
// TBSTYLE_EX_DRAWDDARROWS gets an arrow part at its right. TBSTATE_WRAP on a
// button starts a new row after it; a wrapping separator adds a gap as high as
// its width. A click sends WM_COMMAND (id, BN_CLICKED) to the owner (the
// parent, or the window TB_SETPARENT names); a press on a drop-down arrow
// sends TBN_DROPDOWN at once and leaves the button unpressed when the
// notification returns. Tooltips (TBSTYLE_TOOLTIPS) ask the owner with
// TTN_GETDISPINFO, the command id as idFrom.
//
// TB_SAVERESTORE keeps the control's own record: a magic, a version, the
// button count and the record's length, then one entry per button. Restoring
// checks all of it before it changes anything, keeps only commands the
// toolbar can offer (its own buttons and those the owner lists through
// TBN_GETBUTTONINFO) and leaves the bar as it was for a damaged record.
// ToolbarSaveBytes / ToolbarRestoreBytes give the same record as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/controls/dlgctl.h"
#include "platform/win/registry/registry.h"
#include "platform/win/user/winuser.h"

// --- common control styles -----------------------------------------------------
#define CCS_TOP 0x00000001u
#define CCS_NOMOVEY 0x00000002u
#define CCS_BOTTOM 0x00000003u
#define CCS_NORESIZE 0x00000004u
#define CCS_NOPARENTALIGN 0x00000008u
#define CCS_ADJUSTABLE 0x00000020u
#define CCS_NODIVIDER 0x00000040u
#define CCS_VERT 0x00000080u

// --- toolbar -------------------------------------------------------------------
#define TOOLBARCLASSNAMEA "ToolbarWindow32"
#define TOOLBARCLASSNAME TOOLBARCLASSNAMEA

#define TBSTYLE_BUTTON 0x0000u
#define TBSTYLE_SEP 0x0001u
#define TBSTYLE_CHECK 0x0002u
#define TBSTYLE_GROUP 0x0004u
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x0008u
#define TBSTYLE_AUTOSIZE 0x0010u
#define TBSTYLE_NOPREFIX 0x0020u
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_GROUP TBSTYLE_GROUP
#define BTNS_CHECKGROUP TBSTYLE_CHECKGROUP
#define BTNS_DROPDOWN TBSTYLE_DROPDOWN
#define BTNS_AUTOSIZE TBSTYLE_AUTOSIZE
#define BTNS_NOPREFIX TBSTYLE_NOPREFIX
#define BTNS_SHOWTEXT 0x0040u
#define BTNS_WHOLEDROPDOWN 0x0080u

// Window styles.
#define TBSTYLE_TOOLTIPS 0x0100u
#define TBSTYLE_WRAPABLE 0x0200u
#define TBSTYLE_ALTDRAG 0x0400u
#define TBSTYLE_FLAT 0x0800u
#define TBSTYLE_LIST 0x1000u
#define TBSTYLE_CUSTOMERASE 0x2000u
#define TBSTYLE_TRANSPARENT 0x8000u

#define TBSTYLE_EX_DRAWDDARROWS 0x00000001u

#define TBSTATE_CHECKED 0x01u
#define TBSTATE_PRESSED 0x02u
#define TBSTATE_ENABLED 0x04u
#define TBSTATE_HIDDEN 0x08u
#define TBSTATE_INDETERMINATE 0x10u
#define TBSTATE_WRAP 0x20u
#define TBSTATE_ELLIPSES 0x40u
#define TBSTATE_MARKED 0x80u

typedef struct _TBBUTTON {
  INT iBitmap;  // a separator's width
  INT idCommand;
  BYTE fsState;
  BYTE fsStyle;
  BYTE bReserved[6];
  DWORD_PTR dwData;
  INT_PTR iString;  // index into the control's strings, or -1
} TBBUTTON, *PTBBUTTON, *LPTBBUTTON;
typedef const TBBUTTON *LPCTBBUTTON;

typedef struct tagTBADDBITMAP {
  HINSTANCE hInst;  // null: nID is an HBITMAP
  UINT_PTR nID;
} TBADDBITMAP, *LPTBADDBITMAP;

typedef struct tagTBSAVEPARAMSA {
  HKEY hkr;
  LPCSTR pszSubKey;
  LPCSTR pszValueName;
} TBSAVEPARAMSA, *LPTBSAVEPARAMSA, TBSAVEPARAMS;

#define TBIF_IMAGE 0x00000001u
#define TBIF_TEXT 0x00000002u
#define TBIF_STATE 0x00000004u
#define TBIF_STYLE 0x00000008u
#define TBIF_LPARAM 0x00000010u
#define TBIF_COMMAND 0x00000020u
#define TBIF_SIZE 0x00000040u
#define TBIF_BYINDEX 0x80000000u

typedef struct {
  UINT cbSize;
  DWORD dwMask;
  INT idCommand;
  INT iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPSTR pszText;
  INT cchText;
} TBBUTTONINFOA, *LPTBBUTTONINFOA, TBBUTTONINFO;

typedef struct tagNMTOOLBARA {
  NMHDR hdr;
  INT iItem;
  TBBUTTON tbButton;
  INT cchText;  // the length of pszText's buffer, terminator included
  LPSTR pszText;
  RECT rcButton;
} NMTOOLBARA, *LPNMTOOLBARA, NMTOOLBAR, *LPNMTOOLBAR, TBNOTIFY;

#define TBDDRET_DEFAULT 0
#define TBDDRET_NODEFAULT 1
#define TBDDRET_TREATPRESSED 2

#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_INDETERMINATE (WM_USER + 5)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_ADDBUTTONSA (WM_USER + 20)
#define TB_INSERTBUTTONA (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_SAVERESTOREA (WM_USER + 26)
#define TB_CUSTOMIZE (WM_USER + 27)
#define TB_ADDSTRINGA (WM_USER + 28)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETPARENT (WM_USER + 37)
#define TB_SETROWS (WM_USER + 39)
#define TB_GETROWS (WM_USER + 40)
#define TB_SETCMDID (WM_USER + 42)
#define TB_GETBUTTONTEXTA (WM_USER + 45)
#define TB_SETINDENT (WM_USER + 47)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETHOTIMAGELIST (WM_USER + 52)
#define TB_GETHOTIMAGELIST (WM_USER + 53)
#define TB_SETDISABLEDIMAGELIST (WM_USER + 54)
#define TB_GETDISABLEDIMAGELIST (WM_USER + 55)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_GETBUTTONINFOA (WM_USER + 65)
#define TB_SETBUTTONINFOA (WM_USER + 66)
#define TB_HITTEST (WM_USER + 69)
#define TB_GETHOTITEM (WM_USER + 71)
#define TB_SETHOTITEM (WM_USER + 72)
#define TB_SETEXTENDEDSTYLE (WM_USER + 84)
#define TB_GETEXTENDEDSTYLE (WM_USER + 85)
#define TB_ADDBUTTONS TB_ADDBUTTONSA
#define TB_INSERTBUTTON TB_INSERTBUTTONA
#define TB_SAVERESTORE TB_SAVERESTOREA
#define TB_ADDSTRING TB_ADDSTRINGA
#define TB_GETBUTTONTEXT TB_GETBUTTONTEXTA
#define TB_GETBUTTONINFO TB_GETBUTTONINFOA
#define TB_SETBUTTONINFO TB_SETBUTTONINFOA

#define TBN_FIRST (0u - 700u)
#define TBN_GETBUTTONINFOA (TBN_FIRST - 0)
#define TBN_BEGINDRAG (TBN_FIRST - 1)
#define TBN_ENDDRAG (TBN_FIRST - 2)
#define TBN_BEGINADJUST (TBN_FIRST - 3)
#define TBN_ENDADJUST (TBN_FIRST - 4)
#define TBN_RESET (TBN_FIRST - 5)
#define TBN_QUERYINSERT (TBN_FIRST - 6)
#define TBN_QUERYDELETE (TBN_FIRST - 7)
#define TBN_TOOLBARCHANGE (TBN_FIRST - 8)
#define TBN_CUSTHELP (TBN_FIRST - 9)
#define TBN_DROPDOWN (TBN_FIRST - 10)
#define TBN_GETBUTTONINFO TBN_GETBUTTONINFOA

// The customise dialog's controls (for scripts that drive it).
#define IDC_TBCUST_AVAILABLE 201
#define IDC_TBCUST_CURRENT 202
#define IDC_TBCUST_ADD 203
#define IDC_TBCUST_REMOVE 204
#define IDC_TBCUST_UP 205
#define IDC_TBCUST_DOWN 206
#define IDC_TBCUST_RESET 207

// The saved record of the buttons, as bytes (the layout TB_SAVERESTORE
// writes). Restoring answers FALSE and changes nothing for a damaged record.
std::vector<uint8_t> ToolbarSaveBytes(HWND toolbar);
BOOL ToolbarRestoreBytes(HWND toolbar, const uint8_t *data, size_t size);
// The button commands (separators left out) of a saved record, in order;
// FALSE for a record whose framing is damaged.
BOOL ToolbarRecordCommands(const uint8_t *data, size_t size, std::vector<int> *commands);

// --- status bar ------------------------------------------------------------------
#define STATUSCLASSNAMEA "msctls_statusbar32"
#define STATUSCLASSNAME STATUSCLASSNAMEA

#define SBARS_SIZEGRIP 0x0100u
#define SBT_OWNERDRAW 0x1000u
#define SBT_NOBORDERS 0x0100u
#define SBT_POPOUT 0x0200u
#define SBT_RTLREADING 0x0400u
#define SBT_NOTABPARSING 0x0800u

#define SB_SETTEXTA (WM_USER + 1)
#define SB_GETTEXTA (WM_USER + 2)
#define SB_GETTEXTLENGTHA (WM_USER + 3)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETICON (WM_USER + 15)
#define SB_GETICON (WM_USER + 20)
#define SB_SETTEXT SB_SETTEXTA
#define SB_GETTEXT SB_GETTEXTA
#define SB_GETTEXTLENGTH SB_GETTEXTLENGTHA
#define SB_SIMPLEID 0x00FF  // the part number of the simple mode's text

#define SBN_FIRST (0u - 880u)

// The height a status bar wants for its font and minimum height, its
// borders included; 0 for a window that is not a status bar.
int StatusBarHeight(HWND statusBar);
