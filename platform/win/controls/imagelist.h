// Image lists: pictures of one size kept side by side, each with a mask,
// drawn transparently, blended for selection and focus, with overlays.
#pragma once

#include "platform/win/gdi/userdraw.h"
#include "platform/win/types.h"

struct _IMAGELIST;
typedef struct _IMAGELIST *HIMAGELIST;

#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u

#define ILD_NORMAL 0x00000000u
#define ILD_TRANSPARENT 0x00000001u
#define ILD_MASK 0x00000010u
#define ILD_IMAGE 0x00000020u
#define ILD_BLEND25 0x00000002u
#define ILD_BLEND50 0x00000004u
#define ILD_OVERLAYMASK 0x00000F00u
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND ILD_BLEND50
#define ILD_SELECTED ILD_BLEND50
#define INDEXTOOVERLAYMASK(i) ((UINT)(i) << 8)

#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u
#define CLR_HILIGHT CLR_DEFAULT

// A list of cx by cy pictures with room for `initial`, growing by `grow`
// (at least 1). Null for a size below 1 or above 4096.
HIMAGELIST ImageList_Create(INT cx, INT cy, UINT flags, INT initial, INT grow);
BOOL ImageList_Destroy(HIMAGELIST list);
INT ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, INT *cx, INT *cy);
// Adds every whole picture of the bitmap (its width divided by cx); the mask
// (1: transparent) may be null. The first new index, or -1. The caller
// keeps the bitmaps.
INT ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// The mask made from the pixels of one colour, which become transparent.
INT ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
BOOL ImageList_Replace(HIMAGELIST list, INT index, HBITMAP image, HBITMAP mask);
// index -1 adds. The new or replaced index, or -1.
INT ImageList_ReplaceIcon(HIMAGELIST list, INT index, HICON icon);
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
// index -1 removes every picture.
BOOL ImageList_Remove(HIMAGELIST list, INT index);
#define ImageList_RemoveAll(list) ImageList_Remove(list, -1)
// A new icon of one picture and its mask; the caller destroys it.
HICON ImageList_GetIcon(HIMAGELIST list, INT index, UINT flags);
// The colour masked pixels are drawn in with ILD_NORMAL; CLR_NONE draws
// them transparent. The previous colour.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Makes picture `index` overlay number 1..15 (INDEXTOOVERLAYMASK in the
// drawing flags draws it over the picture).
BOOL ImageList_SetOverlayImage(HIMAGELIST list, INT index, INT overlay);
BOOL ImageList_Draw(HIMAGELIST list, INT index, HDC dc, INT x, INT y, UINT style);
// background: CLR_NONE transparent, CLR_DEFAULT the list's colour;
// foreground (the blend colour): CLR_DEFAULT the highlight, CLR_NONE none.
// A width or height of 0 is the picture's own; a smaller one clips.
BOOL ImageList_DrawEx(HIMAGELIST list, INT index, HDC dc, INT x, INT y, INT dx, INT dy,
                      COLORREF background, COLORREF foreground, UINT style);
// Live image lists, for leak tests.
LONG ImageListLiveCount(void);
