// The standard controls: window classes of the layer drawn in the classic
// style, with the messages and notifications their callers use.
//
// The classes exist once InitCommonControls or InitCommonControlsEx has run
// (any number of times, any class set: every class is registered at once).
// Controls read their style when they use it, so a style changed after
// creation takes effect at the next paint or input.
#pragma once

#include "platform/win/controls/bars.h"
#include "platform/win/controls/datetime.h"
#include "platform/win/controls/dlgctl.h"
#include "platform/win/controls/imagelist.h"
#include "platform/win/controls/richedit.h"
#include "platform/win/controls/updown.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/user/winuser.h"

// --- common-controls initialisation ----------------------------------------

typedef struct tagINITCOMMONCONTROLSEX {
  // The caller sets this to sizeof(INITCOMMONCONTROLSEX), 8 bytes for the two 32-bit fields,
  // before the call.
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_BAR_CLASSES 0x00000004u
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_UPDOWN_CLASS 0x00000010u
#define ICC_PROGRESS_CLASS 0x00000020u
// Covers the six bits above (together 0x3F) and also 0x40 and 0x80, which have no name here.
// ICC_STANDARD_CLASSES lies outside it and has to be added with OR.
#define ICC_WIN95_CLASSES 0x000000FFu
#define ICC_STANDARD_CLASSES 0x00004000u

void InitCommonControls(void);
// FALSE for a null record or a wrong dwSize.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init);

// The names ending in A are the real definitions, and the plain names are aliases for them. This
// holds throughout the header, so a plain name always means the ANSI form, and a switch can't have
// a case for both.
#define WC_BUTTONA "Button"
#define WC_STATICA "Static"
#define WC_EDITA "Edit"
#define TOOLTIPS_CLASSA "tooltips_class32"
#define WC_BUTTON WC_BUTTONA
#define WC_STATIC WC_STATICA
#define WC_EDIT WC_EDITA
#define TOOLTIPS_CLASS TOOLTIPS_CLASSA

// --- common notifications (WM_NOTIFY codes) -----------------------------------

#define NM_FIRST 0u
// NM_FIRST is unsigned, so these wrap: NM_CLICK is 0xFFFFFFFE. NMHDR's code is a UINT as well, so
// compare without going through a signed type. Each control counts down from its own start (100,
// 300 and 520 below zero further on), which keeps the codes apart in one WM_NOTIFY handler.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)

// --- button --------------------------------------------------------------------

// The button styles, messages and dialog codes are in platform/win/user/dialog.h
// (the dialog manager reads them).

BOOL CheckDlgButton(HWND dialog, INT id, UINT check);
// The result is the button's check state and not a plain BOOL: a three-state button can also
// answer with the indeterminate value.
UINT IsDlgButtonChecked(HWND dialog, INT id);
// Checks `check` and clears the others of first..last.
BOOL CheckRadioButton(HWND dialog, INT first, INT last, INT check);

// --- static ----------------------------------------------------------------------

#define SS_LEFT 0x00000000u
// The values up to SS_ETCHEDFRAME are numbers and not bits: SS_ICON, 3, equals SS_CENTER |
// SS_RIGHT. Testing one with & gives wrong answers; mask first and compare.
#define SS_CENTER 0x00000001u
#define SS_RIGHT 0x00000002u
#define SS_ICON 0x00000003u
#define SS_BLACKRECT 0x00000004u
#define SS_GRAYRECT 0x00000005u
#define SS_WHITERECT 0x00000006u
#define SS_BLACKFRAME 0x00000007u
#define SS_GRAYFRAME 0x00000008u
#define SS_WHITEFRAME 0x00000009u
#define SS_SIMPLE 0x0000000Bu
#define SS_LEFTNOWORDWRAP 0x0000000Cu
#define SS_OWNERDRAW 0x0000000Du
#define SS_BITMAP 0x0000000Eu
#define SS_ETCHEDHORZ 0x00000010u
#define SS_ETCHEDVERT 0x00000011u
#define SS_ETCHEDFRAME 0x00000012u
// Cuts the type out of a style: 0x020E & 0x1F is 0x0E, SS_BITMAP, and the rest is SS_CENTERIMAGE.
// The flags that follow are single bits above this field and may be combined.
#define SS_TYPEMASK 0x0000001Fu
#define SS_NOPREFIX 0x00000080u
#define SS_NOTIFY 0x00000100u
#define SS_CENTERIMAGE 0x00000200u
#define SS_SUNKEN 0x00001000u

// The icon messages carry just the handle; the image messages also carry the image type in wParam.
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173

// Sent in the high word of WM_COMMAND's wParam, not through WM_NOTIFY, so they are small numbers
// and may equal another control's codes. Look at the control's identifier too.
#define STN_CLICKED 0
#define STN_DBLCLK 1

// --- edit ------------------------------------------------------------------------

#define ES_LEFT 0x00000000u
// ES_LEFT is 0 and can't be tested with &; text is left-aligned when neither this bit nor ES_RIGHT
// is set. The low 16 bits of a style belong to the window class, so the same value differs between
// controls: 0x80 is ES_AUTOHSCROLL here but SS_NOPREFIX for a static.
#define ES_CENTER 0x00000001u
#define ES_RIGHT 0x00000002u
#define ES_MULTILINE 0x00000004u
#define ES_UPPERCASE 0x00000008u
#define ES_LOWERCASE 0x00000010u
#define ES_PASSWORD 0x00000020u
#define ES_AUTOVSCROLL 0x00000040u
#define ES_AUTOHSCROLL 0x00000080u
#define ES_NOHIDESEL 0x00000100u
#define ES_READONLY 0x00000800u
#define ES_WANTRETURN 0x00001000u
#define ES_NUMBER 0x00002000u

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
// The same number as EM_LIMITTEXT, so one case serves both names.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5
// General window messages, not edit messages. WM_UNDO and EM_UNDO are different numbers, and a
// control that supports undo has to answer both.
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304

// Notification codes in the high word of WM_COMMAND's wParam. EN_CHANGE and WM_CUT are both 0x0300
// without clashing, since one is a code and the other a message.
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// --- tooltip --------------------------------------------------------------------

#define TTS_ALWAYSTIP 0x01u
#define TTS_NOPREFIX 0x02u

// With this flag the tool's uId holds a window handle instead of a number, which is why that field
// is as wide as a pointer.
#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_SUBCLASS 0x0010u
#define TTF_TRACK 0x0020u
#define TTF_ABSOLUTE 0x0080u
#define TTF_TRANSPARENT 0x0100u

// Numbers that pick one delay, not bits. TTDT_AUTOMATIC stands for all three others at once.
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

// A marker and not an address: compare a text pointer with it before reading through it. It asks
// for the text to be fetched by a notification when needed. The cast through LONG_PTR widens -1 to
// the size of a pointer.
#define LPSTR_TEXTCALLBACKA ((LPSTR)(LONG_PTR)-1)
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA

// A tool is identified by hwnd and uId together, so both must be filled in to find it again.
// cbSize has to be set before the record is sent.
typedef struct tagTOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  // In client coordinates of hwnd; without meaning when the tool is a whole window named by
  // TTF_IDISHWND.
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
  void *lpReserved;
} TTTOOLINFOA, *LPTTTOOLINFOA, TOOLINFOA, *LPTOOLINFOA, TOOLINFO, *LPTOOLINFO;

typedef struct tagNMTTDISPINFOA {
  // NMHDR comes first here and in the other notification records, so a WM_NOTIFY handler can read
  // lParam as an NMHDR, look at the code and then cast to the full type. Keep it first.
  NMHDR hdr;
  LPSTR lpszText;
  // Room for 79 characters and the terminator. Longer text needs a buffer of the handler's own,
  // with lpszText pointing to it, that outlives the handler.
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOA, *LPNMTTDISPINFOA, TOOLTIPTEXTA, *LPTOOLTIPTEXTA, NMTTDISPINFO, TOOLTIPTEXT;

// Numbers from WM_USER up are private to a window class: the same value sent to another kind of
// control means something else. The gaps keep the standard Windows numbering, so don't close them.
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_NEWTOOLRECTA (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFOA (WM_USER + 8)
#define TTM_GETTEXTA (WM_USER + 11)
#define TTM_UPDATETIPTEXTA (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETCURRENTTOOLA (WM_USER + 15)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOL TTM_ADDTOOLA
#define TTM_DELTOOL TTM_DELTOOLA
#define TTM_NEWTOOLRECT TTM_NEWTOOLRECTA
#define TTM_GETTOOLINFO TTM_GETTOOLINFOA
#define TTM_GETTEXT TTM_GETTEXTA
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTA
#define TTM_GETCURRENTTOOL TTM_GETCURRENTTOOLA

// Wraps to 4294966776, which is -520 read as signed; TTN_SHOW is then -521.
#define TTN_FIRST (0u - 520u)
#define TTN_GETDISPINFOA (TTN_FIRST - 0)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_GETDISPINFO TTN_GETDISPINFOA
// Older spelling of the same notice; all four names are one value, so a switch can hold only one
// of them.
#define TTN_NEEDTEXTA TTN_GETDISPINFOA
#define TTN_NEEDTEXT TTN_NEEDTEXTA

// --- header ------------------------------------------------------------------------

#define WC_HEADERA "SysHeader32"
#define WC_HEADER WC_HEADERA

#define HDS_HORZ 0x0000u
#define HDS_BUTTONS 0x0002u
#define HDS_HOTTRACK 0x0004u
#define HDS_HIDDEN 0x0008u
#define HDS_DRAGDROP 0x0040u  // accepted; columns are never reordered by the mouse
#define HDS_FULLDRAG 0x0080u

#define HDI_WIDTH 0x0001u
// One bit for both, because width and height share the cxy field.
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002u
#define HDI_FORMAT 0x0004u
#define HDI_LPARAM 0x0008u
#define HDI_BITMAP 0x0010u
#define HDI_IMAGE 0x0020u
#define HDI_ORDER 0x0080u

#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
// Justification is a two-bit number: an fmt of 0x4002 masked with 3 gives HDF_CENTER, and the rest
// is HDF_STRING.
#define HDF_JUSTIFYMASK 0x0003
#define HDF_SORTDOWN 0x0200
#define HDF_SORTUP 0x0400
#define HDF_IMAGE 0x0800
#define HDF_BITMAP 0x2000
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000

typedef struct _HD_ITEMA {
  // Names the fields that count. When setting, the others are ignored; when getting, it says which
  // to fill in.
  UINT mask;
  INT cxy;
  LPSTR pszText;
  HBITMAP hbm;
  // The size of the buffer at pszText, needed when text is fetched; when text is set, the string
  // ends at its terminator.
  INT cchTextMax;
  INT fmt;
  LPARAM lParam;
  INT iImage;
  // The position from the left, which can differ from the item's index; HDM_ORDERTOINDEX turns one
  // into the other.
  INT iOrder;
} HDITEMA, *LPHDITEMA, HDITEM, *LPHDITEM, HD_ITEM;

// Both pointers refer to the caller's own records: prc gives the space available, and pwpos
// receives the place the header should have. The caller then moves the window itself.
typedef struct _HD_LAYOUT {
  RECT *prc;
  WINDOWPOS *pwpos;
} HDLAYOUT, *LPHDLAYOUT, HD_LAYOUT;

#define HHT_NOWHERE 0x0001u
#define HHT_ONHEADER 0x0002u
#define HHT_ONDIVIDER 0x0004u
#define HHT_ONDIVOPEN 0x0008u
// The outside directions are separate bits and can meet: above and to the right is 0x0500.
#define HHT_ABOVE 0x0100u
#define HHT_BELOW 0x0200u
#define HHT_TORIGHT 0x0400u
#define HHT_TOLEFT 0x0800u

typedef struct _HD_HITTESTINFO {
  // The caller fills in the point; flags and iItem are the answer.
  POINT pt;
  UINT flags;
  INT iItem;
} HDHITTESTINFO, *LPHDHITTESTINFO, HD_HITTESTINFO;

typedef struct tagNMHEADERA {
  NMHDR hdr;
  INT iItem;
  INT iButton;  // 0 left, 1 right, 2 middle
  HDITEMA *pitem;
} NMHEADERA, *LPNMHEADERA, NMHEADER, HD_NOTIFY;

// Above the WM_USER numbers and clear of the list view's, which run from 0x1000 to 0x10B3.
#define HDM_FIRST 0x1200u
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_INSERTITEMA (HDM_FIRST + 1)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEMA (HDM_FIRST + 3)
#define HDM_SETITEMA (HDM_FIRST + 4)
#define HDM_LAYOUT (HDM_FIRST + 5)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
#define HDM_ORDERTOINDEX (HDM_FIRST + 15)
#define HDM_GETORDERARRAY (HDM_FIRST + 17)
#define HDM_SETORDERARRAY (HDM_FIRST + 18)
#define HDM_INSERTITEM HDM_INSERTITEMA
#define HDM_GETITEM HDM_GETITEMA
#define HDM_SETITEM HDM_SETITEMA

#define HDN_FIRST (0u - 300u)
#define HDN_ITEMCHANGINGA (HDN_FIRST - 0)
#define HDN_ITEMCHANGEDA (HDN_FIRST - 1)
#define HDN_ITEMCLICKA (HDN_FIRST - 2)
#define HDN_ITEMDBLCLICKA (HDN_FIRST - 3)
#define HDN_DIVIDERDBLCLICKA (HDN_FIRST - 5)
#define HDN_BEGINTRACKA (HDN_FIRST - 6)
#define HDN_ENDTRACKA (HDN_FIRST - 7)
#define HDN_TRACKA (HDN_FIRST - 8)
#define HDN_ITEMCHANGING HDN_ITEMCHANGINGA
#define HDN_ITEMCHANGED HDN_ITEMCHANGEDA
#define HDN_ITEMCLICK HDN_ITEMCLICKA
#define HDN_ITEMDBLCLICK HDN_ITEMDBLCLICKA
#define HDN_DIVIDERDBLCLICK HDN_DIVIDERDBLCLICKA
#define HDN_BEGINTRACK HDN_BEGINTRACKA
#define HDN_ENDTRACK HDN_ENDTRACKA
#define HDN_TRACK HDN_TRACKA

// Tells an owner-draw handler which kind of control asks, as ODT_LISTVIEW does for the list view.
#define ODT_HEADER 100

// --- list view (report view) --------------------------------------------------------

#define WC_LISTVIEWA "SysListView32"
#define WC_LISTVIEW WC_LISTVIEWA

#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
// The view is a two-bit number: LVS_LIST, 3, is LVS_REPORT | LVS_SMALLICON, and LVS_ICON is 0.
// Mask and compare instead of testing LVS_REPORT as a bit.
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_SHAREIMAGELISTS 0x0040u
#define LVS_EDITLABELS 0x0200u
#define LVS_OWNERDRAWFIXED 0x0400u
#define LVS_NOSCROLL 0x2000u
#define LVS_NOCOLUMNHEADER 0x4000u
#define LVS_NOSORTHEADER 0x8000u

// Not window styles of either kind: they are set and read with the list view's own extended style
// messages.
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVS_EX_BORDERSELECT 0x00008000u

#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u

#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVIS_CUT 0x0004u
#define LVIS_DROPHILITED 0x0008u
// The state word packs two small numbers above its flags: the overlay image in bits 8 to 11 and
// the state image in bits 12 to 15.
#define LVIS_OVERLAYMASK 0x0F00u
#define LVIS_STATEIMAGEMASK 0xF000u
// Index 2 gives 0x2000. State images count from 1, with 0 for none, and 15 is the largest that
// fits: 16 would shift out of LVIS_STATEIMAGEMASK.
#define INDEXTOSTATEIMAGEMASK(i) ((UINT)(i) << 12)

typedef struct tagLVITEMA {
  UINT mask;
  INT iItem;
  INT iSubItem;
  UINT state;
  // Selects which bits of state apply. To deselect an item, pass LVIS_SELECTED here and 0 in
  // state; bits left out stay as they are.
  UINT stateMask;
  LPSTR pszText;
  INT cchTextMax;
  INT iImage;
  LPARAM lParam;
  INT iIndent;
} LVITEMA, *LPLVITEMA, LVITEM, *LPLVITEM, LV_ITEM;

#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
// The alignment values equal the header's HDF_LEFT, HDF_RIGHT and HDF_CENTER, and so does the
// mask.
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003

typedef struct tagLVCOLUMNA {
  UINT mask;
  INT fmt;
  INT cx;
  LPSTR pszText;
  INT cchTextMax;
  INT iSubItem;
  INT iImage;
  INT iOrder;
} LVCOLUMNA, *LPLVCOLUMNA, LVCOLUMN, *LPLVCOLUMN, LV_COLUMN;

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

#define LVNI_ALL 0x0000u
// The two state filters have the same values as LVIS_FOCUSED and LVIS_SELECTED. LVNI_ALL is 0, so
// it adds no condition.
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVNI_ABOVE 0x0100u
#define LVNI_BELOW 0x0200u

// LVM_GETITEMRECT takes one of these in the left field of the rectangle that it then overwrites,
// so set it again before each call.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEMICON 0x0002u
#define LVHT_ONITEMLABEL 0x0004u
#define LVHT_ONITEMSTATEICON 0x0008u
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Shares 0x0008 with LVHT_ONITEMSTATEICON, so a point above the items also matches LVHT_ONITEM.
// Check that iItem isn't -1 before trusting the flag.
#define LVHT_ABOVE 0x0008u
#define LVHT_BELOW 0x0010u
#define LVHT_TORIGHT 0x0020u
#define LVHT_TOLEFT 0x0040u

typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  INT iItem;
  INT iSubItem;
} LVHITTESTINFO, *LPLVHITTESTINFO;

// Negative markers in place of a width; handle them before treating the value as pixels.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

// Gets the lParam values of two items, not their indices, and then the value given with the sort
// message. The sign of the result orders them, so items need distinct data for a useful sort.
typedef INT (*PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

#define LVM_FIRST 0x1000u
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_GETSTRINGWIDTHA (LVM_FIRST + 17)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_EDITLABELA (LVM_FIRST + 23)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_CANCELEDITLABEL (LVM_FIRST + 179)
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_GETSTRINGWIDTH LVM_GETSTRINGWIDTHA
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA
#define LVM_EDITLABEL LVM_EDITLABELA

// The list view's codes go down to -155 with LVN_KEYDOWN and stay clear of the header's, which
// start at -300.
#define LVN_FIRST (0u - 100u)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_BEGINLABELEDITA (LVN_FIRST - 5)
#define LVN_ENDLABELEDITA (LVN_FIRST - 6)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_BEGINRDRAG (LVN_FIRST - 11)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_BEGINLABELEDIT LVN_BEGINLABELEDITA
#define LVN_ENDLABELEDIT LVN_ENDLABELEDITA

// Label editing's notices.
typedef struct tagLVDISPINFOA {
  NMHDR hdr;
  // At the end of an edit, a null pszText means that the user cancelled it.
  LVITEMA item;
} NMLVDISPINFOA, *LPNMLVDISPINFOA, NMLVDISPINFO, LV_DISPINFO;

typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  INT iItem;
  INT iSubItem;
  // Compare with uOldState to see what changed: an item has just been selected when LVIS_SELECTED
  // is set here and clear there.
  UINT uNewState;
  UINT uOldState;
  // LVIF_ bits; the two states tell something only when LVIF_STATE is among them.
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW, NM_LISTVIEW;

#define LVKF_ALT 0x0001u
#define LVKF_CONTROL 0x0002u
#define LVKF_SHIFT 0x0004u

typedef struct tagNMITEMACTIVATE {
  // The fields down to lParam repeat NMLISTVIEW in type and order; uKeyFlags, made of the LVKF_
  // bits, is the addition at the end.
  NMHDR hdr;
  INT iItem;
  INT iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

typedef struct tagLVKEYDOWN {
  NMHDR hdr;
  // Two bytes of padding follow, as the UINT after it is aligned to four.
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN, LV_KEYDOWN;

#define ODT_LISTVIEW 102
