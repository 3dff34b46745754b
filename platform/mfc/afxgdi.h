// The class library's drawing classes: CGdiObject and its pens, brushes,
// fonts, bitmaps, palettes and regions, and CDC over a device context.
//
// Ownership: an object that created or attached a handle owns it and
// deletes it when destroyed (Detach gives it up). FromHandle gives the
// object owning a handle, or else a temporary object that lives until
// DeleteTempMap (the application calls it when idle) and never deletes the
// handle. Constructors that create a handle throw CResourceException when
// they cannot.
#pragma once

#include "platform/mfc/afx.h"
#include "platform/mfc/atltypes.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"

// Wraps GDI handles in C++ objects: the inline creation methods pass the handle from the Win32
// call straight to Attach, and FromHandle leads from a handle back to an object. A device context
// object holds two handles, one for drawing and setters, the other for getters of colours, modes,
// extents and text metrics. Selecting an object returns the previous one, which the caller should
// select again before its own object is destroyed. Overloads taking a point, rectangle or string
// unpack it and call the plain form, so an override of a virtual plain form sees those calls too.
class CGdiObject;
// The handle of an object that may be absent.
template <class H>
inline H HandleOf(const CGdiObject *object);

// The derived kinds add no data of their own; they cast the one untyped handle kept here to their
// own handle type. That is what lets them share Attach, Detach and FromHandle.
class CGdiObject : public CObject {
  DECLARE_DYNCREATE(CGdiObject)
 public:
  // Null while the object holds nothing. Change it through Attach and Detach, since ownership
  // hangs on them.
  HGDIOBJ m_hObject = nullptr;

  CGdiObject() = default;
  ~CGdiObject() override;
  operator HGDIOBJ() const { return m_hObject; }
  // Reads a member, so it needs a real object; for a pointer that may be null use HandleOf.
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  static CGdiObject *FromHandle(HGDIOBJ h);
  static void DeleteTempMap();
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  // The count is the buffer size in bytes and the structure must suit the kind of object. The
  // result is the number of bytes stored, 0 on failure.
  int GetObject(int count, LPVOID object) const { return ::GetObjectA(m_hObject, count, object); }
  UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
  BOOL CreateStockObject(int index) { return Attach(::GetStockObject(index)); }
  // Matters for palettes: the next RealizePalette then maps the whole palette afresh.
  BOOL UnrealizeObject() { return ::UnrealizeObject(m_hObject); }
  // Compares handles, not contents: two pens made with the same style, width and colour are
  // unequal, while two empty objects are equal.
  BOOL operator==(const CGdiObject &o) const { return m_hObject == o.m_hObject; }
  BOOL operator!=(const CGdiObject &o) const { return m_hObject != o.m_hObject; }
};

// The handle type cannot be deduced from the argument, so callers name it, as in
// HandleOf<HBRUSH>(brush). The cast is unchecked: the object must really be of that kind.
template <class H>
inline H HandleOf(const CGdiObject *object) {
  return object ? static_cast<H>(object->m_hObject) : nullptr;
}

class CPen : public CGdiObject {
  DECLARE_DYNCREATE(CPen)
 public:
  // Spelled out because the other constructors suppress the implicit one, and DECLARE_DYNCREATE
  // needs a constructor without arguments.
  CPen() = default;
  CPen(int style, int width, COLORREF color);
  CPen(int style, int width, const LOGBRUSH *brush, int styleCount = 0,
       const DWORD *styles = nullptr);
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  // The downcast is unchecked, here and in the other kinds, so the handle must really be of the
  // class's own kind.
  static CPen *FromHandle(HPEN h) { return static_cast<CPen *>(CGdiObject::FromHandle(h)); }
  BOOL CreatePen(int style, int width, COLORREF color) {
    return Attach(::CreatePen(style, width, color));
  }
  // Here the style may combine type, dash, end cap and join bits. The styles array holds dash and
  // gap lengths and goes with PS_USERSTYLE; for other styles leave the count 0 and the array null.
  // A cosmetic pen needs width 1.
  BOOL CreatePen(int style, int width, const LOGBRUSH *brush, int styleCount = 0,
                 const DWORD *styles = nullptr) {
    return Attach(::ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(width), brush,
                                 static_cast<DWORD>(styleCount), styles));
  }
  BOOL CreatePenIndirect(LPLOGPEN pen) { return Attach(::CreatePenIndirect(pen)); }
  int GetLogPen(LOGPEN *pen) const { return GetObject(sizeof(LOGPEN), pen); }
};

class CBitmap;

class CBrush : public CGdiObject {
  DECLARE_DYNCREATE(CBrush)
 public:
  CBrush() = default;
  // Explicit, since COLORREF is a plain integer: otherwise a number could silently turn into a new
  // brush wherever a CBrush is accepted.
  explicit CBrush(COLORREF color);
  CBrush(int hatch, COLORREF color);
  explicit CBrush(CBitmap *bitmap);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush *FromHandle(HBRUSH h) { return static_cast<CBrush *>(CGdiObject::FromHandle(h)); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreateHatchBrush(int hatch, COLORREF color) {
    return Attach(::CreateHatchBrush(hatch, color));
  }
  BOOL CreateBrushIndirect(const LOGBRUSH *brush) { return Attach(::CreateBrushIndirect(brush)); }
  BOOL CreatePatternBrush(CBitmap *bitmap);
  BOOL CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
  int GetLogBrush(LOGBRUSH *brush) const { return GetObject(sizeof(LOGBRUSH), brush); }
};

class CDC;

class CFont : public CGdiObject {
  DECLARE_DYNCREATE(CFont)
 public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  static CFont *FromHandle(HFONT h) { return static_cast<CFont *>(CGdiObject::FromHandle(h)); }
  // Success does not prove that the named face exists: GDI picks the closest match when the font
  // is selected into a device context.
  BOOL CreateFontIndirect(const LOGFONT *font) { return Attach(::CreateFontIndirectA(font)); }
  // Height comes before width. A positive height means the cell height, a negative one the
  // character height without internal leading, and 0 a default size.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                  BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCTSTR face) {
    return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline,
                                strikeOut, charSet, outPrecision, clipPrecision, quality,
                                pitchAndFamily, face));
  }
  // A size in tenths of a point, for the device context's (or the screen's) resolution.
  BOOL CreatePointFont(int pointSize, LPCTSTR face, CDC *dc = nullptr);
  BOOL CreatePointFontIndirect(const LOGFONT *font, CDC *dc = nullptr);
  int GetLogFont(LOGFONT *font) const { return GetObject(sizeof(LOGFONT), font); }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNCREATE(CBitmap)
 public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  static CBitmap *FromHandle(HBITMAP h) {
    return static_cast<CBitmap *>(CGdiObject::FromHandle(h));
  }
  // Rows in the bits are padded to 16-bit boundaries: a monochrome row 17 pixels wide takes 4
  // bytes, not 3. With null bits the contents start undefined.
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits) {
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
  }
  BOOL CreateBitmapIndirect(const BITMAP *bitmap) { return Attach(::CreateBitmapIndirect(bitmap)); }
  BOOL CreateCompatibleBitmap(CDC *dc, int width, int height);
  int GetBitmap(BITMAP *bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
};

class CPalette : public CGdiObject {
  DECLARE_DYNCREATE(CPalette)
 public:
  operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
  static CPalette *FromHandle(HPALETTE h) {
    return static_cast<CPalette *>(CGdiObject::FromHandle(h));
  }
  BOOL CreatePalette(const LOGPALETTE *palette) { return Attach(::CreatePalette(palette)); }
  BOOL CreateHalftonePalette(CDC *dc);
  int GetEntryCount() const;
  // With null entries GDI stores nothing and returns the number of entries in the palette.
  UINT GetPaletteEntries(UINT start, UINT count, LPPALETTEENTRY entries) const {
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, count, entries);
  }
  // Changing entries does not by itself alter a palette already realized; call RealizePalette on
  // the device context afterwards.
  UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY *entries) {
    return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, count, entries);
  }
  UINT GetNearestPaletteIndex(COLORREF color) const {
    return ::GetNearestPaletteIndex(static_cast<HPALETTE>(m_hObject), color);
  }
};

class CRgn : public CGdiObject {
  DECLARE_DYNCREATE(CRgn)
 public:
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
  static CRgn *FromHandle(HRGN h) { return static_cast<CRgn *>(CGdiObject::FromHandle(h)); }
  // The right and bottom edges lie outside the region: (0, 0, 10, 10) contains the point (9, 9)
  // but not (10, 10).
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) {
    return Attach(::CreateEllipticRgn(l, t, r, b));
  }
  BOOL CreateEllipticRgnIndirect(LPCRECT r) { return Attach(::CreateEllipticRgnIndirect(r)); }
  BOOL CreatePolygonRgn(const POINT *points, int count, int mode) {
    return Attach(::CreatePolygonRgn(points, count, mode));
  }
  // The points of the polygons follow one another in one array, and counts has one length for each
  // polygon: counts {3, 4} with polygons 2 reads seven points.
  BOOL CreatePolyPolygonRgn(const POINT *points, const INT *counts, int polygons, int mode) {
    return Attach(::CreatePolyPolygonRgn(points, counts, polygons, mode));
  }
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
  }
  // Overwrites this region with the result, so it must already hold a region handle, for instance
  // an empty one from CreateRectRgn(0, 0, 0, 0). This region may also be one of the sources. The
  // return value tells the shape of the result (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR.
  int CombineRgn(const CRgn *a, const CRgn *b, int mode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
  }
  // RGN_COPY reads the first source alone, hence the null second one. As with CombineRgn, this
  // object needs a region beforehand.
  int CopyRgn(const CRgn *src) { return CombineRgn(src, nullptr, RGN_COPY); }
  // A null argument compares as unequal; a non-null one is compared by the area covered, unlike
  // operator==, which looks at handles.
  BOOL EqualRgn(const CRgn *o) const {
    return o && ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(o->m_hObject));
  }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
  int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
  int GetRgnBox(LPRECT r) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), r); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  BOOL RectInRegion(LPCRECT r) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), r); }
  // Reshapes the existing region and keeps its handle, where CreateRectRgn makes a new one to
  // attach.
  void SetRectRgn(int l, int t, int r, int b) {
    ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b);
  }
  void SetRectRgn(LPCRECT r) { SetRectRgn(r->left, r->top, r->right, r->bottom); }
};

class CDC : public CObject {
  DECLARE_DYNCREATE(CDC)
 public:
  HDC m_hDC = nullptr;        // where output goes
  // A getter can answer for another context than the one its setter changed: SetBkColor writes to
  // m_hDC, GetBkColor reads from m_hAttribDC. The two agree as long as both members name the same
  // context.
  HDC m_hAttribDC = nullptr;  // what queries ask
  BOOL m_bPrinting = FALSE;

  CDC() = default;
  ~CDC() override;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  static CDC *FromHandle(HDC h);
  static void DeleteTempMap();
  BOOL Attach(HDC h);
  HDC Detach();
  BOOL CreateCompatibleDC(CDC *dc);
  BOOL DeleteDC();
  // Reports the stored flag; the device itself is not asked.
  BOOL IsPrinting() const { return m_bPrinting; }

  // Returns the level to hand to RestoreDC, or 0 on failure. Levels nest.
  virtual int SaveDC() { return ::SaveDC(m_hDC); }
  // A positive level names a saved state, a negative one counts back from the present: -1 is the
  // latest save. States saved after the restored one are discarded.
  virtual BOOL RestoreDC(int level) { return ::RestoreDC(m_hDC, level); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC, index); }

  // Printing: `initData` is the printer's DEVMODEA (or null).
  BOOL CreateDC(LPCTSTR driver, LPCTSTR device, LPCTSTR output, const void *initData) {
    return Attach(::CreateDCA(driver, device, output, static_cast<const DEVMODEA *>(initData)));
  }
  // A print job runs StartDoc, then StartPage and EndPage around the drawing of a page, then
  // EndDoc. A result of 0 or less means the job did not start.
  int StartDoc(LPDOCINFOA docInfo) { return ::StartDocA(m_hDC, docInfo); }
  int StartDoc(LPCTSTR docName) {
    // The null output name sends the job to the device the context was created for, rather than to
    // a file.
    DOCINFOA di{sizeof(DOCINFOA), docName, nullptr, nullptr, 0};
    return ::StartDocA(m_hDC, &di);
  }
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  // Ends the job in place of EndDoc.
  int AbortDoc() { return ::AbortDoc(m_hDC); }

  // Objects: the previous one back (a temporary object when nothing owns it).
  CPen *SelectObject(CPen *pen) { return static_cast<CPen *>(selectGdi(pen)); }
  // GDI keeps one current object of each kind and returns the one replaced, so the previous object
  // has the same kind as the argument. That is what the downcast in these overloads rests on.
  CBrush *SelectObject(CBrush *brush) { return static_cast<CBrush *>(selectGdi(brush)); }
  virtual CFont *SelectObject(CFont *font) { return static_cast<CFont *>(selectGdi(font)); }
  CBitmap *SelectObject(CBitmap *bitmap) { return static_cast<CBitmap *>(selectGdi(bitmap)); }
  // Regions stand apart: GDI copies the region into the clipping area and returns a complexity
  // code, so there is no previous object to give back.
  int SelectObject(CRgn *region);
  CGdiObject *SelectObject(CGdiObject *object) { return selectGdi(object); }
  virtual CGdiObject *SelectStockObject(int index);
  CPalette *SelectPalette(CPalette *palette, BOOL forceBackground);
  // Follows SelectPalette; until it runs, the selected palette's colours are not mapped to the
  // device.
  UINT RealizePalette() { return ::RealizePalette(m_hDC); }
  // The current-object getters ask the output handle, since that is where SelectObject puts its
  // objects.
  CPen *GetCurrentPen() const {
    return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
  }
  CBrush *GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
  }
  CFont *GetCurrentFont() const {
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
  }
  CBitmap *GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
  }
  CPalette *GetCurrentPalette() const {
    return CPalette::FromHandle(static_cast<HPALETTE>(::GetCurrentObject(m_hDC, OBJ_PAL)));
  }

  // Attributes.
  virtual COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
  virtual COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
  virtual int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
  int SetROP2(int rop2) { return ::SetROP2(m_hDC, rop2); }
  int GetROP2() const { return ::GetROP2(m_hAttribDC); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  int GetPolyFillMode() const { return ::GetPolyFillMode(m_hAttribDC); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  UINT GetTextAlign() const { return ::GetTextAlign(m_hAttribDC); }
  // After choosing HALFTONE, call SetBrushOrg, or brush patterns may be misaligned.
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int GetStretchBltMode() const { return ::GetStretchBltMode(m_hAttribDC); }
  virtual int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hAttribDC); }
  CPoint SetBrushOrg(int x, int y);
  CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
  CPoint GetBrushOrg() const;

  // Coordinates.
  virtual CPoint SetViewportOrg(int x, int y);
  // Goes through the virtual two-integer form, so an override of that one also handles points.
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  virtual CPoint OffsetViewportOrg(int dx, int dy);
  CPoint GetViewportOrg() const;
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint OffsetWindowOrg(int dx, int dy);
  CPoint GetWindowOrg() const;
  // Extents (MM_ISOTROPIC): the previous one back.
  CSize SetWindowExt(int cx, int cy) {
    // Zeroed first, so a failed call yields a size of (0, 0) instead of stray values.
    SIZE old{};
    ::SetWindowExtEx(m_hDC, cx, cy, &old);
    return CSize(old);
  }
  CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
  // In MM_ISOTROPIC set the window extent first: GDI shrinks the viewport extent to keep both axes
  // at one scale, and it needs the window extent for that. Fixed mapping modes ignore both calls.
  virtual CSize SetViewportExt(int cx, int cy) {
    SIZE old{};
    ::SetViewportExtEx(m_hDC, cx, cy, &old);
    return CSize(old);
  }
  CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
  CSize GetWindowExt() const {
    SIZE s{};
    ::GetWindowExtEx(m_hAttribDC, &s);
    return CSize(s);
  }
  CSize GetViewportExt() const {
    SIZE s{};
    ::GetViewportExtEx(m_hAttribDC, &s);
    return CSize(s);
  }
  void LPtoDP(LPPOINT points, int count = 1) const { ::LPtoDP(m_hAttribDC, points, count); }
  // A RECT is four LONGs in a row, which read as two points: left and top, then right and bottom.
  // In a mapping mode with y pointing up, the converted top and bottom may no longer be in
  // ascending order.
  void LPtoDP(LPRECT rect) const { ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(rect), 2); }
  void DPtoLP(LPPOINT points, int count = 1) const { ::DPtoLP(m_hAttribDC, points, count); }
  void DPtoLP(LPRECT rect) const { ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(rect), 2); }

  // Clipping.
  int SelectClipRgn(CRgn *region);
  int SelectClipRgn(CRgn *region, int mode);
  // Can merely narrow the clipping area. To widen it again, restore a saved state or select
  // another region.
  int IntersectClipRect(int l, int t, int r, int b) {
    return ::IntersectClipRect(m_hDC, l, t, r, b);
  }
  int IntersectClipRect(LPCRECT r) {
    return IntersectClipRect(r->left, r->top, r->right, r->bottom);
  }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
  // Asks the output handle, because the clipping calls act on that one. The box comes back in
  // logical units.
  virtual int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL PtVisible(POINT p) const { return PtVisible(p.x, p.y); }
  BOOL RectVisible(LPCRECT r) const { return ::RectVisible(m_hDC, r); }

  // Lines and shapes.
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // Draws up to but not including the end point, then makes that point the current position: from
  // (0, 0) to (10, 0) a one-pixel pen paints x 0 to 9.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const;
  // Unlike LineTo, neither uses nor moves the current position.
  BOOL Polyline(const POINT *points, int count) { return ::Polyline(m_hDC, points, count); }
  // Closes the figure from the last point to the first, so the first need not be repeated. The
  // polygon fill mode decides how overlapping parts are filled.
  BOOL Polygon(const POINT *points, int count) { return ::Polygon(m_hDC, points, count); }
  BOOL PolyPolygon(const POINT *points, const INT *counts, int polygons) {
    return ::PolyPolygon(m_hDC, points, counts, polygons);
  }
  // Outlines with the current pen and fills with the current brush. Right and bottom are
  // exclusive: (0, 0, 10, 10) covers pixels 0 to 9 both ways.
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) {
    return ::RoundRect(m_hDC, l, t, r, b, w, h);
  }
  // The corner is the width and height of the rounding ellipse, not its radii: (8, 8) rounds with
  // a radius of 4.
  BOOL RoundRect(LPCRECT r, POINT corner) {
    return RoundRect(r->left, r->top, r->right, r->bottom, corner.x, corner.y);
  }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
  // Does not report the colour actually painted, as SetPixel does, just success or failure.
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
  // Gives CLR_INVALID for a point outside the clipping area.
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
  BOOL FloodFill(int x, int y, COLORREF border) { return ::FloodFill(m_hDC, x, y, border); }
  // The type decides what the colour means: with FLOODFILLBORDER it is where filling stops, as in
  // FloodFill; with FLOODFILLSURFACE it is the colour being replaced.
  BOOL ExtFloodFill(int x, int y, COLORREF c, UINT type) {
    return ::ExtFloodFill(m_hDC, x, y, c, type);
  }

  // Fills.
  void FillRect(LPCRECT r, CBrush *brush) { ::FillRect(m_hDC, r, HandleOf<HBRUSH>(brush)); }
  void FrameRect(LPCRECT r, CBrush *brush) { ::FrameRect(m_hDC, r, HandleOf<HBRUSH>(brush)); }
  // A second call with the same rectangle restores the pixels.
  void InvertRect(LPCRECT r) { ::InvertRect(m_hDC, r); }
  // Sets the background colour and leaves it set, as the class library does.
  void FillSolidRect(LPCRECT r, COLORREF c);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
  // One-pixel edges: top and left in one colour, right and bottom in the other.
  void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  // Drawn by XOR: repeating the call with the same rectangle removes it, so calls must be paired.
  void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
  // The rectangle is writable because BF_ADJUST shrinks it to the area inside the edge.
  BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
  BOOL FillRgn(CRgn *region, CBrush *brush) {
    return ::FillRgn(m_hDC, HandleOf<HRGN>(region), HandleOf<HBRUSH>(brush));
  }
  // The width applies to vertical strokes of the frame, the height to horizontal ones.
  BOOL FrameRgn(CRgn *region, CBrush *brush, int w, int h) {
    return ::FrameRgn(m_hDC, HandleOf<HRGN>(region), HandleOf<HBRUSH>(brush), w, h);
  }
  BOOL InvertRgn(CRgn *region) { return ::InvertRgn(m_hDC, HandleOf<HRGN>(region)); }

  // Blits.
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  // The source may be null for raster operations that read no source, such as BLACKNESS or
  // PATCOPY.
  BOOL BitBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  // Opposite signs in the source and destination width mirror the image left to right; with the
  // heights, top to bottom.
  BOOL StretchBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }

  // Text.
  virtual BOOL TextOut(int x, int y, LPCTSTR text, int count) {
    return ::TextOutA(m_hDC, x, y, text, count);
  }
  BOOL TextOut(int x, int y, const CString &text) { return TextOut(x, y, text, text.GetLength()); }
  // When dx is given it holds the advance of each character, so it needs count entries; null uses
  // the font's own spacing.
  virtual BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCTSTR text, UINT count,
                          LPINT dx) {
    return ::ExtTextOutA(m_hDC, x, y, options, rect, text, count, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString &text, LPINT dx) {
    return ExtTextOut(x, y, options, rect, text, static_cast<UINT>(text.GetLength()), dx);
  }
  // With DT_CALCRECT nothing is drawn and the rectangle is resized to fit the text, hence the
  // writable pointer. A count of -1 means the text ends at its null.
  virtual int DrawText(LPCTSTR text, int count, LPRECT rect, UINT format) {
    return ::DrawTextA(m_hDC, text, count, rect, format);
  }
  int DrawText(const CString &text, LPRECT rect, UINT format) {
    return DrawText(text, text.GetLength(), rect, format);
  }
  CSize GetTextExtent(LPCTSTR text, int count) const;
  CSize GetTextExtent(const CString &text) const { return GetTextExtent(text, text.GetLength()); }
  BOOL GetTextMetrics(LPTEXTMETRIC metrics) const {
    return ::GetTextMetricsA(m_hAttribDC, metrics);
  }
  int GetTextFace(int count, LPTSTR face) const { return ::GetTextFaceA(m_hAttribDC, count, face); }
  int GetTextFace(CString &face) const;

  // Images.
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }
  // The image kind is added here, so flags should carry just the DSS_ state bits. The brush is
  // used with DSS_MONO and ignored for other states.
  BOOL DrawState(CPoint pt, CSize size, HICON icon, UINT flags, HBRUSH brush = nullptr) {
    return ::DrawStateA(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(icon), 0, pt.x, pt.y,
                        size.cx, size.cy, flags | DST_ICON);
  }
  BOOL DrawState(CPoint pt, CSize size, HBITMAP bitmap, UINT flags, HBRUSH brush = nullptr) {
    return ::DrawStateA(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, pt.x, pt.y,
                        size.cx, size.cy, flags | DST_BITMAP);
  }
  // Null objects become null handles through HandleOf, and the call moves on to the HBITMAP
  // overload.
  BOOL DrawState(CPoint pt, CSize size, CBitmap *bitmap, UINT flags, CBrush *brush = nullptr) {
    return DrawState(pt, size, HandleOf<HBITMAP>(bitmap), flags, HandleOf<HBRUSH>(brush));
  }

 private:
  // The shared step behind the SelectObject overloads for pens, brushes, fonts, bitmaps and
  // untyped objects; it returns the object that was selected before.
  CGdiObject *selectGdi(CGdiObject *object);
};
