/*
 * Wraps GDI objects and device contexts in C++ objects and finds the object for a raw handle.
 * Attach records an object in its thread's permanent map, and Detach takes it out. FromHandle
 * looks there first, then among the temporary wrappers, and makes a new wrapper when neither has
 * the handle. An attached object deletes its handle when destroyed, while a temporary wrapper is
 * emptied first, so the handle outlives it. Pointers to temporary wrappers last only until
 * DeleteTempMap runs, so they must not be kept.
 */
#include "platform/mfc/afxgdi.h"

#include <unordered_map>

#include "platform/mfc/afxcoll.h"
#include "platform/win/kernel/muldiv.h"

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNCREATE(CPen, CGdiObject)
IMPLEMENT_DYNCREATE(CBrush, CGdiObject)
IMPLEMENT_DYNCREATE(CFont, CGdiObject)
IMPLEMENT_DYNCREATE(CBitmap, CGdiObject)
IMPLEMENT_DYNCREATE(CPalette, CGdiObject)
IMPLEMENT_DYNCREATE(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)

// Every class of the library that can be found by name; called before the
// registry is searched, so that none is missing because its object file
// was not linked.
void AfxInitLibraryClasses() {
  // The static's initializer runs once, even when several threads call in together; later calls
  // only pass the check.
  static const bool done = [] {
    for (const CRuntimeClass *c : {RUNTIME_CLASS(CObject),
                                   RUNTIME_CLASS(CException),
                                   RUNTIME_CLASS(CSimpleException),
                                   RUNTIME_CLASS(CMemoryException),
                                   RUNTIME_CLASS(CResourceException),
                                   RUNTIME_CLASS(CInvalidArgException),
                                   RUNTIME_CLASS(CStringList),
                                   RUNTIME_CLASS(CObList),
                                   RUNTIME_CLASS(CPtrList),
                                   RUNTIME_CLASS(CPtrArray),
                                   RUNTIME_CLASS(CStringArray),
                                   RUNTIME_CLASS(CMapStringToPtr),
                                   RUNTIME_CLASS(CMapStringToString),
                                   RUNTIME_CLASS(CMapStringToOb),
                                   RUNTIME_CLASS(CGdiObject),
                                   RUNTIME_CLASS(CPen),
                                   RUNTIME_CLASS(CBrush),
                                   RUNTIME_CLASS(CFont),
                                   RUNTIME_CLASS(CBitmap),
                                   RUNTIME_CLASS(CPalette),
                                   RUNTIME_CLASS(CRgn),
                                   RUNTIME_CLASS(CDC)})
      AfxClassInit(c);
    return true;
  }();
  (void)done;
}

// --- handle maps -------------------------------------------------------------

namespace {

// Per thread, as windows and drawing live on their thread. Temporary
// objects never own their handles.
struct HandleMaps {
  // The first map of each pair holds objects that attached themselves and belong to their
  // creators; the Temp one holds wrappers made by FromHandle, which DeleteTempMap deletes.
  std::unordered_map<HGDIOBJ, CGdiObject *> gdi, gdiTemp;
  std::unordered_map<HDC, CDC *> dc, dcTemp;
  // Runs at thread end. Only the wrappers are deleted; the maps are members and so still exist
  // while this body runs.
  ~HandleMaps() {
    CGdiObject::DeleteTempMap();
    CDC::DeleteTempMap();
  }
};

// Built at a thread's first use. An object attached on one thread is not found from another, where
// FromHandle makes a temporary wrapper instead.
HandleMaps &maps() {
  thread_local HandleMaps m;
  return m;
}

// The wrapper's class must fit the handle's kind, since callers cast the result. An unrecognized
// kind still gets a plain CGdiObject, so FromHandle returns null only for a null handle.
CGdiObject *newTemporary(HGDIOBJ h) {
  switch (::GetObjectType(h)) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
      return new CPen;
    case OBJ_BRUSH:
      return new CBrush;
    case OBJ_FONT:
      return new CFont;
    case OBJ_BITMAP:
      return new CBitmap;
    case OBJ_PAL:
      return new CPalette;
    case OBJ_REGION:
      return new CRgn;
    default:
      return new CGdiObject;
  }
}

}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject *CGdiObject::FromHandle(HGDIOBJ h) {
  if (!h) return nullptr;
  HandleMaps &m = maps();
  // The permanent map goes first: if a handle was wrapped temporarily and attached later, the
  // attached object must win over the old wrapper.
  if (auto it = m.gdi.find(h); it != m.gdi.end()) return it->second;
  if (auto it = m.gdiTemp.find(h); it != m.gdiTemp.end()) return it->second;
  CGdiObject *o = newTemporary(h);
  o->m_hObject = h;
  m.gdiTemp[h] = o;
  return o;
}

void CGdiObject::DeleteTempMap() {
  HandleMaps &m = maps();
  for (auto &[h, o] : m.gdiTemp) {
    // Without this the destructor would delete a GDI object that the wrapper does not own.
    o->m_hObject = nullptr;
    delete o;
  }
  m.gdiTemp.clear();
}

// A failed GDI create call yields null, which becomes FALSE here, so the Create methods can pass
// their result straight in. The object should be empty beforehand: a handle it already holds is
// replaced, not deleted.
BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (!h) return FALSE;
  m_hObject = h;
  maps().gdi[h] = this;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) {
    auto &gdi = maps().gdi;
    auto it = gdi.find(h);
    // If another object attached the same handle later, the entry is that object's and must stay.
    if (it != gdi.end() && it->second == this) gdi.erase(it);
  }
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach comes first so that the map has no entry left for a handle value the system may reuse.
  return ::DeleteObject(Detach());
}

// A constructor cannot return FALSE, so the constructors that create a GDI object throw when
// creation fails.
CPen::CPen(int style, int width, COLORREF color) {
  if (!CreatePen(style, width, color)) AfxThrowResourceException();
}

CPen::CPen(int style, int width, const LOGBRUSH *brush, int styleCount, const DWORD *styles) {
  if (!CreatePen(style, width, brush, styleCount, styles)) AfxThrowResourceException();
}

CBrush::CBrush(COLORREF color) {
  if (!CreateSolidBrush(color)) AfxThrowResourceException();
}

CBrush::CBrush(int hatch, COLORREF color) {
  if (!CreateHatchBrush(hatch, color)) AfxThrowResourceException();
}

CBrush::CBrush(CBitmap *bitmap) {
  if (!CreatePatternBrush(bitmap)) AfxThrowResourceException();
}

BOOL CBrush::CreatePatternBrush(CBitmap *bitmap) {
  return Attach(::CreatePatternBrush(HandleOf<HBITMAP>(bitmap)));
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR face, CDC *dc) {
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // Carries tenths of a point for now (120 is 12 points); CreatePointFontIndirect converts it.
  lf.lfHeight = pointSize;
  if (face) {
    // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator.
    for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
  }
  return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT *font, CDC *dc) {
  if (!font) return FALSE;
  // Tenths of a point to device pixels, then to logical units of the context.
  HDC h = dc ? dc->m_hAttribDC : ::GetDC(nullptr);
  LOGFONT lf = *font;
  // An inch has 72 points, hence 720 tenths: at 96 pixels per inch, 120 gives 96 * 120 / 720 = 16
  // pixels.
  POINT pt{0, ::MulDiv(::GetDeviceCaps(h, LOGPIXELSY), font->lfHeight, 720)};
  POINT origin{0, 0};
  ::DPtoLP(h, &pt, 1);
  ::DPtoLP(h, &origin, 1);
  // Subtracting the converted origin cancels window and viewport offsets and leaves only the
  // scale. The absolute value covers mapping modes whose y axis points up; the minus sign asks for
  // character height, not cell height.
  lf.lfHeight = -std::abs(pt.y - origin.y);
  if (!dc) ::ReleaseDC(nullptr, h);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC *dc, int width, int height) {
  // Pass a window or screen context for a color bitmap: a new memory context holds a monochrome
  // one, and the result would match it.
  return dc && Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}

BOOL CPalette::CreateHalftonePalette(CDC *dc) {
  return Attach(::CreateHalftonePalette(dc ? dc->m_hDC : nullptr));
}

int CPalette::GetEntryCount() const {
  WORD n = 0;
  return GetObject(sizeof n, &n) ? n : 0;
}

// --- CDC -------------------------------------------------------------------------

CDC::~CDC() {
  if (m_hDC) ::DeleteDC(Detach());
}

CDC *CDC::FromHandle(HDC h) {
  if (!h) return nullptr;
  HandleMaps &m = maps();
  if (auto it = m.dc.find(h); it != m.dc.end()) return it->second;
  if (auto it = m.dcTemp.find(h); it != m.dcTemp.end()) return it->second;
  CDC *d = new CDC;
  // Output and attribute queries start on the same context.
  d->m_hDC = d->m_hAttribDC = h;
  m.dcTemp[h] = d;
  return d;
}

void CDC::DeleteTempMap() {
  HandleMaps &m = maps();
  for (auto &[h, d] : m.dcTemp) {
    d->m_hDC = d->m_hAttribDC = nullptr;
    delete d;
  }
  m.dcTemp.clear();
}

BOOL CDC::Attach(HDC h) {
  if (!h) return FALSE;
  m_hDC = m_hAttribDC = h;
  maps().dc[h] = this;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h) {
    auto &dc = maps().dc;
    auto it = dc.find(h);
    if (it != dc.end() && it->second == this) dc.erase(it);
  }
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC *dc) {
  return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

CGdiObject *CDC::selectGdi(CGdiObject *object) {
  if (!object) return nullptr;
  // Returns the previously selected object, to be selected back later; it may be a temporary
  // wrapper.
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject));
}

// Selecting a region yields a region type code, not an old handle, so it must not go through
// FromHandle.
int CDC::SelectObject(CRgn *region) { return SelectClipRgn(region); }

CGdiObject *CDC::SelectStockObject(int index) {
  HGDIOBJ stock = ::GetStockObject(index);
  return stock ? CGdiObject::FromHandle(::SelectObject(m_hDC, stock)) : nullptr;
}

CPalette *CDC::SelectPalette(CPalette *palette, BOOL forceBackground) {
  return CPalette::FromHandle(::SelectPalette(m_hDC, HandleOf<HPALETTE>(palette), forceBackground));
}

CPoint CDC::SetBrushOrg(int x, int y) {
  // Stays (0, 0) if the call fills nothing in; the other origin and position methods do the same.
  POINT old{0, 0};
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::GetBrushOrg() const {
  POINT p{0, 0};
  ::GetBrushOrgEx(m_hDC, &p);
  return p;
}

CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT old{0, 0};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
  return old;
}

CPoint CDC::GetViewportOrg() const {
  POINT p{0, 0};
  ::GetViewportOrgEx(m_hAttribDC, &p);
  return p;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::OffsetWindowOrg(int dx, int dy) {
  POINT old{0, 0};
  ::OffsetWindowOrgEx(m_hDC, dx, dy, &old);
  return old;
}

CPoint CDC::GetWindowOrg() const {
  POINT p{0, 0};
  ::GetWindowOrgEx(m_hAttribDC, &p);
  return p;
}

int CDC::SelectClipRgn(CRgn *region) { return ::SelectClipRgn(m_hDC, HandleOf<HRGN>(region)); }

int CDC::SelectClipRgn(CRgn *region, int mode) {
  return ::ExtSelectClipRgn(m_hDC, HandleOf<HRGN>(region), mode);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::GetCurrentPosition() const {
  POINT p{0, 0};
  ::GetCurrentPositionEx(m_hAttribDC, &p);
  return p;
}

// An opaque text call with no text fills the rectangle without a brush. The context's background
// color stays set to c afterwards.
void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  ::SetBkColor(m_hDC, c);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, c);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left strips stop one pixel short, so the top-right and bottom-left corners take
  // bottomRight. For a 10 by 6 box at (0, 0), the top covers x 0 to 8 and the right edge x 9, y 0
  // to 5.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

CSize CDC::GetTextExtent(LPCTSTR text, int count) const {
  SIZE s{0, 0};
  ::GetTextExtentPoint32A(m_hAttribDC, text, count, &s);
  return s;
}

int CDC::GetTextFace(CString &face) const {
  char buf[LF_FACESIZE];
  int n = ::GetTextFaceA(m_hAttribDC, LF_FACESIZE, buf);
  // The buffer is not initialized, so it is read only when the call reports characters.
  face = n > 0 ? buf : "";
  return n;
}
