// System metrics, system parameters and system colours of the classic
// look at 96 dots per inch. Screen size and work area come from the
// display's configuration; the rest is fixed.
#pragma once

#include "platform/win/types.h"

// Gives callers the numbers and records they use to ask for window measurements, system settings
// and colours. Three lookups take an index or action: GetSystemMetrics and GetSysColor return the
// value itself, while SystemParametersInfoA fills a buffer the caller owns and reports success.
// Since the first two answer 0 for an unknown index, a 0 alone does not tell a missing entry from
// a real zero or from black.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
// An alias of the same number, so a switch cannot have a case for both names.
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYKANJIWINDOW 18
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_MENUDROPALIGNMENT 40
#define SM_CMOUSEBUTTONS 43
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXMINSPACING 47
#define SM_CYMINSPACING 48
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXSMSIZE 52
#define SM_CYSMSIZE 53
#define SM_CXMENUSIZE 54
#define SM_CYMENUSIZE 55
#define SM_ARRANGE 56
#define SM_CXMINIMIZED 57
#define SM_CYMINIMIZED 58
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_NETWORK 63
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72
#define SM_MOUSEWHEELPRESENT 75
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SAMEDISPLAYFORMAT 81
// Far above the run that ends at 81, so a table indexed directly by metric number would need 4097
// entries to reach it.
#define SM_REMOTESESSION 0x1000

// 0 for an unknown index.
INT GetSystemMetrics(INT index);

#define SPI_GETICONTITLELOGFONT 0x001F
#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_GETWORKAREA 0x0030

// The classic non-client record without the padded-border field: 340 bytes.
typedef struct tagNONCLIENTMETRICSA {
  // The caller sets this to 340 before the call; it is how the record's layout is recognised.
  UINT cbSize;
  INT iBorderWidth;
  INT iScrollWidth;
  INT iScrollHeight;
  INT iCaptionWidth;
  INT iCaptionHeight;
  LOGFONTA lfCaptionFont;
  INT iSmCaptionWidth;
  INT iSmCaptionHeight;
  LOGFONTA lfSmCaptionFont;
  INT iMenuWidth;
  INT iMenuHeight;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
} NONCLIENTMETRICSA, *LPNONCLIENTMETRICSA, NONCLIENTMETRICS;
// Ten 4-byte fields make 40 bytes and five LOGFONTA of 60 bytes make 300, together 340. Adding,
// removing or resizing a field breaks the build here instead of shifting the fonts callers read.
static_assert(sizeof(NONCLIENTMETRICSA) == 340, "NONCLIENTMETRICSA is 340 bytes");

// SPI_GETWORKAREA (RECT), SPI_GETNONCLIENTMETRICS (the record, cbSize 340
// and param 340 or 0), SPI_GETICONTITLELOGFONT (LOGFONTA). FALSE with
// ERROR_INVALID_PARAMETER otherwise.
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni);
#define SystemParametersInfo SystemParametersInfoA

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
// Shares index 1 with COLOR_BACKGROUND, so both names always give the same colour.
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
// One past the highest index, 30, and so the size for a table indexed by COLOR_ number. It is not
// the count of named colours: 25 has no name here, so such a table still needs a slot for it.
#define SYSCOLOR_COUNT 31

// The classic colour of an element; 0 for an unknown index.
COLORREF GetSysColor(INT index);

// Common-controls version record (DllGetVersion of "comctl32.dll").
typedef struct tagDLLVERSIONINFO {
  // Set by the caller to the record's size, 20 bytes for five DWORDs, before DllGetVersion is
  // called.
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
} DLLVERSIONINFO;
#define DLLVER_PLATFORM_NT 0x00000002u
