// The window layer's drawing helpers over device contexts: rectangles
// filled and framed with brushes, 3-D edges, focus rectangles, formatted
// text, images in a state (disabled looks embossed), icons; and the plain
// rectangle functions.
#pragma once

#include "platform/win/gdi/wingdi.h"

// 32-bit coordinate arithmetic wraps around, as the Windows layer's does,
// instead of overflowing.
inline LONG AddWrapped(LONG a, LONG b) {
  return static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline LONG SubWrapped(LONG a, LONG b) {
  return static_cast<LONG>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Rectangles (right and bottom excluded).
BOOL SetRect(LPRECT r, INT left, INT top, INT right, INT bottom);
BOOL SetRectEmpty(LPRECT r);
BOOL CopyRect(LPRECT dst, const RECT *src);
BOOL InflateRect(LPRECT r, INT dx, INT dy);
BOOL OffsetRect(LPRECT r, INT dx, INT dy);
// FALSE (and an empty result) when they do not meet.
BOOL IntersectRect(LPRECT dst, const RECT *a, const RECT *b);
BOOL UnionRect(LPRECT dst, const RECT *a, const RECT *b);
// a without b when b cuts a whole side off, else a.
BOOL SubtractRect(LPRECT dst, const RECT *a, const RECT *b);
BOOL EqualRect(const RECT *a, const RECT *b);
BOOL IsRectEmpty(const RECT *r);
BOOL PtInRect(const RECT *r, POINT p);

// A brush handle, or a system colour index plus one cast to one.
INT FillRect(HDC dc, const RECT *r, HBRUSH brush);
INT FrameRect(HDC dc, const RECT *r, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT *r);
// Inverts every other pixel of the rectangle's edge: drawn twice it is gone.
BOOL DrawFocusRect(HDC dc, const RECT *r);
// The classic brushes of the system colours (never deleted).
HBRUSH GetSysColorBrush(INT index);

#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000
// Up to two one-pixel borders (outer, inner) in the classic colours; with
// BF_ADJUST the rectangle comes back inside them.
BOOL DrawEdge(HDC dc, LPRECT r, UINT edge, UINT flags);

#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
#define DT_EXTERNALLEADING 0x00000200u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_END_ELLIPSIS 0x00008000u
// Text in a rectangle: lines broken at line feeds (and at spaces with
// DT_WORDBREAK), aligned, "&" marking an underlined character unless
// DT_NOPREFIX, clipped unless DT_NOCLIP. DT_CALCRECT only measures: right
// and bottom become what drawing fills. The text's height (with DT_VCENTER
// or DT_BOTTOM: from the rectangle's top to the text's bottom); 0 on failure.
INT DrawTextA(HDC dc, LPCSTR text, INT count, LPRECT rect, UINT format);
#define DrawText DrawTextA

#define DST_COMPLEX 0x0000
#define DST_TEXT 0x0001
#define DST_PREFIXTEXT 0x0002
#define DST_ICON 0x0003
#define DST_BITMAP 0x0004
#define DSS_NORMAL 0x0000
#define DSS_DISABLED 0x0020
#define DSS_MONO 0x0080
#define DSS_RIGHT 0x8000
typedef BOOL (*DRAWSTATEPROC)(HDC dc, LPARAM data, WPARAM wData, INT cx, INT cy);
// An icon, bitmap or text at (x, y); disabled: its shape embossed in the
// highlight colour one pixel down and right, then in the shadow colour.
BOOL DrawStateA(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, INT x, INT y,
                INT cx, INT cy, UINT flags);
#define DrawState DrawStateA

// Icons: a mask (AND) and a colour picture (XOR); without a colour picture
// the mask is twice as high and holds both.
HICON CreateIconIndirect(const ICONINFO *info);
// Copies of the two bitmaps, which the caller deletes.
BOOL GetIconInfo(HICON icon, PICONINFO info);
BOOL DestroyIcon(HICON icon);
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008
// Size 0: the icon's own (DI_DEFAULTSIZE: the system icon size).
BOOL DrawIconEx(HDC dc, INT x, INT y, HICON icon, INT cx, INT cy, UINT step, HBRUSH background,
                UINT flags);
BOOL DrawIcon(HDC dc, INT x, INT y, HICON icon);
// Live icons, for leak tests.
LONG GdiLiveIcons(void);
