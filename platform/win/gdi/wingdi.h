// The Windows graphics calls over the drawing core: device contexts, pens,
// brushes, fonts, bitmaps and DIB sections, palettes and regions, behind
// typed handles. A handle that was deleted, never existed or names another
// kind of object fails cleanly (ERROR_INVALID_HANDLE). An object deleted
// while a device context still has it selected lives on until it is
// deselected; stock objects are never deleted. Handle tables live for the
// whole process.
#pragma once

#include "platform/win/types.h"

// --- records ---------------------------------------------------------------

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;  // hatch style, or the pattern bitmap's handle
} LOGBRUSH, *LPLOGBRUSH;

typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *LPLOGPALETTE;

typedef struct tagTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA, *LPTEXTMETRICA, TEXTMETRIC, *LPTEXTMETRIC;

typedef struct tagXFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *LPXFORM;

typedef struct tagICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

// --- constants -------------------------------------------------------------

#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR ((HGDIOBJ)(intptr_t)-1)

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000Fu
#define PS_ENDCAP_ROUND 0x00000000u
#define PS_ENDCAP_SQUARE 0x00000100u
#define PS_ENDCAP_FLAT 0x00000200u
#define PS_JOIN_ROUND 0x00000000u
#define PS_JOIN_BEVEL 0x00001000u
#define PS_JOIN_MITER 0x00002000u
#define PS_COSMETIC 0x00000000u
#define PS_GEOMETRIC 0x00010000u
#define PS_TYPE_MASK 0x000F0000u

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

#define TRANSPARENT 1
#define OPAQUE 2

#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#define ALTERNATE 1
#define WINDING 2

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1

#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define DT_RASDISPLAY 1
#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_CHARACTER_PRECIS 2
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3
#define MM_TEXT 1
#define MM_ISOTROPIC 7

#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
#define SYSPAL_ERROR 0
#define SYSPAL_STATIC 1
#define SYSPAL_NOSTATIC 2
#define SYSPAL_NOSTATIC256 3

// --- objects ---------------------------------------------------------------

HGDIOBJ GetStockObject(INT object);
// The previously selected object; null for a bad handle or kind. A region
// gives the clip's complexity (cast to a handle), or HGDI_ERROR.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// TRUE for stock objects (they stay); an object still selected somewhere is
// freed once it is deselected.
BOOL DeleteObject(HGDIOBJ object);
// OBJ_ kind of a live object; 0 for anything else.
DWORD GetObjectType(HGDIOBJ object);
// The object's description (LOGPEN, LOGBRUSH, LOGFONTA, BITMAP or DIBSECTION,
// the palette's entry count as a WORD); null buffer: the size it needs.
INT GetObjectA(HGDIOBJ object, INT size, LPVOID buffer);
#define GetObject GetObjectA
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL UnrealizeObject(HGDIOBJ object);

HPEN CreatePen(INT style, INT width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN *pen);
// Geometric solid pens (round ends and joins) and cosmetic pens with a user
// style (PS_USERSTYLE: on and off runs in pixels).
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount,
                  const DWORD *styles);

HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(INT hatch, COLORREF color);
// A private copy of the bitmap is taken; a one-bit bitmap paints with the
// device context's text (0) and background (1) colours.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH *brush);

HFONT CreateFontIndirectA(const LOGFONTA *font);
#define CreateFontIndirect CreateFontIndirectA
HFONT CreateFontA(INT height, INT width, INT escapement, INT orientation, INT weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
#define CreateFont CreateFontA

// --- device contexts -------------------------------------------------------

// A memory device context with a 1 x 1 monochrome bitmap selected, working
// like the given device (null: the screen).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// The screen's device context (null window); window device contexts come
// from the window manager.
HDC GetDC(HWND wnd);
HDC GetWindowDC(HWND wnd);
INT ReleaseDC(HWND wnd, HDC dc);
INT GetDeviceCaps(HDC dc, INT index);
// Saved depth (1 for the first save), 0 on failure.
INT SaveDC(HDC dc);
// A level (from SaveDC), or negative: relative to the current one.
BOOL RestoreDC(HDC dc, INT level);

COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
INT SetBkMode(HDC dc, INT mode);
INT GetBkMode(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
INT SetROP2(HDC dc, INT rop2);
INT GetROP2(HDC dc);
INT SetPolyFillMode(HDC dc, INT mode);
INT GetPolyFillMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
INT SetStretchBltMode(HDC dc, INT mode);
INT GetStretchBltMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, INT x, INT y, LPPOINT previous);
BOOL GetBrushOrgEx(HDC dc, LPPOINT origin);
// MM_TEXT or MM_ISOTROPIC. Entering MM_ISOTROPIC starts with extents 1:1.
INT SetMapMode(HDC dc, INT mode);
INT GetMapMode(HDC dc);

// Coordinates: device = (world transform (advanced mode) - window origin)
// x viewport extent / window extent + viewport origin. Extents count only
// in MM_ISOTROPIC, where the viewport extent is narrowed on one axis (keeping
// its sign) so both axes scale alike; zero extents are refused.
BOOL SetWindowExtEx(HDC dc, INT x, INT y, LPSIZE previous);
BOOL GetWindowExtEx(HDC dc, LPSIZE extent);
BOOL SetViewportExtEx(HDC dc, INT x, INT y, LPSIZE previous);
BOOL GetViewportExtEx(HDC dc, LPSIZE extent);
BOOL SetWindowOrgEx(HDC dc, INT x, INT y, LPPOINT previous);
BOOL GetWindowOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetWindowOrgEx(HDC dc, INT dx, INT dy, LPPOINT previous);
BOOL SetViewportOrgEx(HDC dc, INT x, INT y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetViewportOrgEx(HDC dc, INT dx, INT dy, LPPOINT previous);
INT SetGraphicsMode(HDC dc, INT mode);
INT GetGraphicsMode(HDC dc);
// Advanced mode only.
BOOL SetWorldTransform(HDC dc, const XFORM *xform);
BOOL GetWorldTransform(HDC dc, LPXFORM xform);
BOOL ModifyWorldTransform(HDC dc, const XFORM *xform, DWORD mode);
BOOL LPtoDP(HDC dc, LPPOINT points, INT count);
BOOL DPtoLP(HDC dc, LPPOINT points, INT count);

// Clipping: regions in device coordinates, rectangles in logical ones.
INT SelectClipRgn(HDC dc, HRGN region);
INT ExtSelectClipRgn(HDC dc, HRGN region, INT mode);
INT IntersectClipRect(HDC dc, INT left, INT top, INT right, INT bottom);
INT ExcludeClipRect(HDC dc, INT left, INT top, INT right, INT bottom);
// 1 with the clip copied into the region, 0 without a clip, -1 on error.
INT GetClipRgn(HDC dc, HRGN region);
// What may be drawn, in logical coordinates; the region kind.
INT GetClipBox(HDC dc, LPRECT rect);
BOOL PtVisible(HDC dc, INT x, INT y);
BOOL RectVisible(HDC dc, const RECT *rect);

// --- drawing ---------------------------------------------------------------

BOOL MoveToEx(HDC dc, INT x, INT y, LPPOINT previous);
BOOL GetCurrentPositionEx(HDC dc, LPPOINT point);
// Lines leave out their last pixel.
BOOL LineTo(HDC dc, INT x, INT y);
BOOL Polyline(HDC dc, const POINT *points, INT count);
BOOL Polygon(HDC dc, const POINT *points, INT count);
BOOL PolyPolygon(HDC dc, const POINT *points, const INT *counts, INT polygons);
// Shapes cover left..right-1 and top..bottom-1; without a pen they are one
// pixel smaller.
BOOL Rectangle(HDC dc, INT left, INT top, INT right, INT bottom);
BOOL Ellipse(HDC dc, INT left, INT top, INT right, INT bottom);
BOOL RoundRect(HDC dc, INT left, INT top, INT right, INT bottom, INT width, INT height);
COLORREF SetPixel(HDC dc, INT x, INT y, COLORREF color);
BOOL SetPixelV(HDC dc, INT x, INT y, COLORREF color);
// CLR_INVALID outside the clip.
COLORREF GetPixel(HDC dc, INT x, INT y);
BOOL FloodFill(HDC dc, INT x, INT y, COLORREF border);
BOOL ExtFloodFill(HDC dc, INT x, INT y, COLORREF color, UINT type);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, INT width, INT height);
BOOL InvertRgn(HDC dc, HRGN region);
BOOL PatBlt(HDC dc, INT x, INT y, INT width, INT height, DWORD rop);
BOOL BitBlt(HDC dst, INT x, INT y, INT width, INT height, HDC src, INT sx, INT sy, DWORD rop);
// Nearest-pixel stretching whatever the stretch mode; negative sizes mirror.
BOOL StretchBlt(HDC dst, INT x, INT y, INT width, INT height, HDC src, INT sx, INT sy, INT sw,
                INT sh, DWORD rop);
BOOL GdiFlush(void);

// --- bitmaps ---------------------------------------------------------------

// A device bitmap of 1 or 32 bits a pixel (others take the nearest of 1, 4,
// 8, 16, 24, 32), rows of the initial bits padded to 2 bytes.
HBITMAP CreateBitmap(INT width, INT height, UINT planes, UINT bitsPerPixel, LPCVOID bits);
HBITMAP CreateBitmapIndirect(const BITMAP *bitmap);
// In the format of the bitmap selected into a memory device context (so a
// fresh one gives a monochrome bitmap), else of the device.
HBITMAP CreateCompatibleBitmap(HDC dc, INT width, INT height);
// Pixel memory owned by the bitmap, rows padded to 4 bytes, top-down for a
// negative height; 1, 4, 8, 16, 24 and 32 bits, BI_RGB or BI_BITFIELDS.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, LPVOID *bits, HANDLE section,
                         DWORD offset);
// Query (bits null): with biBitCount 0 the bitmap's own format is reported
// (a 16- or 32-bit device bitmap as BI_BITFIELDS with its three masks after
// the header); otherwise biSizeImage and the colour table of the format
// asked for. Copy: lines start.. in the format asked for (converted), at
// most lines padded rows written. The number of lines; 0 on failure.
INT GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
              UINT usage);
INT SetDIBitsToDevice(HDC dc, INT x, INT y, DWORD width, DWORD height, INT sx, INT sy, UINT start,
                      UINT lines, LPCVOID bits, const BITMAPINFO *info, UINT usage);
INT StretchDIBits(HDC dc, INT x, INT y, INT width, INT height, INT sx, INT sy, INT sw, INT sh,
                  LPCVOID bits, const BITMAPINFO *info, UINT usage, DWORD rop);
// Colour table of the DIB section selected into a memory device context.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD *colors);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD *colors);

// --- palettes --------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE *palette);
// 256 entries: the 20 static colours, a 6 x 6 x 6 colour cube and greys.
HPALETTE CreateHalftonePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY *entries);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Entries mapped into the system palette (palette devices); 0 elsewhere.
UINT RealizePalette(HDC dc);
// The system palette of a palette device; 0 on a true-colour display.
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, LPPALETTEENTRY entries);
UINT SetSystemPaletteUse(HDC dc, UINT use);
UINT GetSystemPaletteUse(HDC dc);

// --- regions ---------------------------------------------------------------

HRGN CreateRectRgn(INT left, INT top, INT right, INT bottom);
HRGN CreateRectRgnIndirect(const RECT *rect);
HRGN CreateEllipticRgn(INT left, INT top, INT right, INT bottom);
HRGN CreateEllipticRgnIndirect(const RECT *rect);
HRGN CreateRoundRectRgn(INT left, INT top, INT right, INT bottom, INT width, INT height);
HRGN CreatePolygonRgn(const POINT *points, INT count, INT fillMode);
HRGN CreatePolyPolygonRgn(const POINT *points, const INT *counts, INT polygons, INT fillMode);
// The kind of the result (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR.
INT CombineRgn(HRGN dst, HRGN a, HRGN b, INT mode);
INT OffsetRgn(HRGN region, INT dx, INT dy);
BOOL SetRectRgn(HRGN region, INT left, INT top, INT right, INT bottom);
BOOL PtInRegion(HRGN region, INT x, INT y);
BOOL RectInRegion(HRGN region, const RECT *rect);
INT GetRgnBox(HRGN region, LPRECT rect);
BOOL EqualRgn(HRGN a, HRGN b);

// --- text ------------------------------------------------------------------

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
#define GetTextMetrics GetTextMetricsA
// Width: the sum of the characters' integer advances; height: the cell.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, INT length, LPSIZE size);
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextExtentPointA GetTextExtentPoint32A
INT GetTextFaceA(HDC dc, INT size, LPSTR face);
BOOL TextOutA(HDC dc, INT x, INT y, LPCSTR text, INT length);
#define TextOut TextOutA
BOOL ExtTextOutA(HDC dc, INT x, INT y, UINT options, const RECT *rect, LPCSTR text, UINT length,
                 const INT *dx);
#define ExtTextOut ExtTextOutA

// --- printing ----------------------------------------------------------------
// A printer device context draws into a raster page (150, 300 or 600 dots
// an inch, the whole sheet printable). Each EndPage hands the page on: to a
// PNG file per page, to a PDF document of image pages, or, for a printer
// queue, to a PDF that EndDoc gives to the system's `lp`. Printers are the
// file destination (PRINTER_FILE_NAME) and the print system's queues.

#define PRINTER_FILE_NAME "File"

#define CCHDEVICENAME 32
#define CCHFORMNAME 32
typedef struct _devicemodeA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;  // DM_ bits: which fields below are set
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;  // tenths of a millimetre (not used: papers by code)
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;  // dots an inch
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
} DEVMODEA, *LPDEVMODEA;
typedef DEVMODEA DEVMODE;
typedef LPDEVMODEA LPDEVMODE;

#define DM_ORIENTATION 0x00000001u
#define DM_PAPERSIZE 0x00000002u
#define DM_COPIES 0x00000100u
#define DM_PRINTQUALITY 0x00000400u
#define DM_COLOR 0x00000800u
#define DM_YRESOLUTION 0x00002000u
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DT_RASPRINTER 2

// What a printer offers: every paper above, both orientations, colour or
// grey, at 150, 300 (the default) or 600 dots an inch.
#define PRINTER_DPI_DEFAULT 300

// A printer's defaults (A4 portrait, colour, 300 dpi, one copy) with its
// name; FALSE for a name that is neither the file destination nor a
// possible queue name.
BOOL PrinterDefaultDevMode(LPCSTR device, LPDEVMODEA devMode);
// Whether a printer offers the resolution (dots an inch).
BOOL PrinterOffersResolution(INT dpi);

typedef struct _DOCINFOA {
  INT cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;  // a file to write instead of printing
  LPCSTR lpszDatatype;
  DWORD fwType;
} DOCINFOA, *LPDOCINFOA;
typedef DOCINFOA DOCINFO;

#define SP_ERROR (-1)

// A printer's device context (the driver name is not used); `output`
// is the file used when StartDoc names none. A device mode field that is
// not set, or set to something the printer does not offer, takes the
// default; null without a usable device name.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA *devMode);
#define CreateDC CreateDCA
// The document's output goes to lpszOutput (else the DC's output file);
// ".png" (any case) writes PNG pages (page n > 1 named "<name>-<n>.png"),
// anything else one PDF. A queue without an output file prints through
// `lp`. A job id above 0, or SP_ERROR.
INT StartDocA(HDC dc, const DOCINFOA *info);
#define StartDoc StartDocA
// The page starts white.
INT StartPage(HDC dc);
INT EndPage(HDC dc);
// Files appear complete or not at all; a queue's job fails when `lp`
// fails. SP_ERROR on any failure.
INT EndDoc(HDC dc);
// Throws the document away (nothing written, nothing printed).
INT AbortDoc(HDC dc);

// --- the layer's own ---------------------------------------------------------

// Live objects of one OBJ_ kind (stock objects excluded), for leak tests;
// OBJ_DC counts every device context.
LONG GdiLiveObjects(DWORD kind);
// Why the printer's last document failed (a full disk, no lp, a refused
// job), in words for the user; null when nothing is known.
const char *GdiPrintFailure(HDC dc);
// Puts the emulated palette device's system palette back to its start
// (tests that switch the display's depth).
void GdiResetSystemPalette(void);
