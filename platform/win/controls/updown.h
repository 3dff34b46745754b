// The up-down (spin) control: a pair of arrow buttons that step a position
// within a range, optionally shown as an integer in a buddy edit. Each step
// asks the parent with UDN_DELTAPOS (non-zero refuses), then sends it
// WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION and the new
// position; releasing the button sends SB_ENDSCROLL last. The up arrow (the
// right one with UDS_HORZ) moves towards the range's maximum. Buddy numbers
// are written without thousands separators. No auto-repeat while held.
#pragma once

#include "platform/win/user/winuser.h"

#define UPDOWN_CLASSA "msctls_updown32"
#define UPDOWN_CLASS UPDOWN_CLASSA

#define UDS_WRAP 0x0001u
#define UDS_SETBUDDYINT 0x0002u
#define UDS_ALIGNRIGHT 0x0004u
#define UDS_ALIGNLEFT 0x0008u
#define UDS_AUTOBUDDY 0x0010u  // the previous window in the parent's order
#define UDS_ARROWKEYS 0x0020u
#define UDS_HORZ 0x0040u
#define UDS_NOTHOUSANDS 0x0080u

#define UDM_SETRANGE (WM_USER + 101)  // lParam MAKELONG(max, min), 16-bit
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETRANGE32 (WM_USER + 111)  // wParam min, lParam max
#define UDM_GETRANGE32 (WM_USER + 112)  // wParam LPINT min, lParam LPINT max
#define UDM_SETPOS32 (WM_USER + 113)    // lParam position; the old one
#define UDM_GETPOS32 (WM_USER + 114)    // lParam BOOL* error (the buddy's text unreadable)

#define UDN_FIRST (0u - 721u)
#define UDN_DELTAPOS (UDN_FIRST - 1)

typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;
