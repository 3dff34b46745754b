// The date-time picker: a date (or, with DTS_TIMEFORMAT, a time of day)
// shown in fields that the arrow keys step; with DTS_SHOWNONE a check box
// in front says whether there is a value at all.
#pragma once

#include "platform/win/user/winuser.h"

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday; filled in by the control, ignored when set
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

#define DATETIMEPICK_CLASSA "SysDateTimePick32"
#define DATETIMEPICK_CLASS DATETIMEPICK_CLASSA

#define DTS_UPDOWN 0x0001u
#define DTS_SHOWNONE 0x0002u
#define DTS_SHORTDATEFORMAT 0x0000u
#define DTS_LONGDATEFORMAT 0x0004u
#define DTS_TIMEFORMAT 0x0009u

// What a get answers and a set asks for.
#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1

#define DTM_FIRST 0x1000u
// lParam SYSTEMTIME*: GDT_VALID with the value, GDT_NONE when unchecked.
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
// wParam GDT_VALID (lParam the value) or GDT_NONE (only with DTS_SHOWNONE);
// FALSE for an impossible date or time. Sends no notice.
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)

#define DTN_FIRST2 (0u - 753u)
// Every change the user makes: the check box or a field stepped.
#define DTN_DATETIMECHANGE (DTN_FIRST2 - 6)

typedef struct tagNMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags;  // GDT_VALID or GDT_NONE
  SYSTEMTIME st;  // the value when GDT_VALID
} NMDATETIMECHANGE, *LPNMDATETIMECHANGE;

inline DWORD DateTime_GetSystemtime(HWND picker, SYSTEMTIME *st) {
  return static_cast<DWORD>(
      SendMessageA(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(st)));
}
inline BOOL DateTime_SetSystemtime(HWND picker, DWORD flag, const SYSTEMTIME *st) {
  return static_cast<BOOL>(
      SendMessageA(picker, DTM_SETSYSTEMTIME, flag, reinterpret_cast<LPARAM>(st)));
}
