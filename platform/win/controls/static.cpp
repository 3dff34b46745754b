// The static control: text, icons, bitmaps, rectangles and frames; with
// SS_NOTIFY it reports clicks to its parent.
#include "platform/win/controls/control.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

// Paints a label, picture, box or line chosen by the type bits of the window style, which typeOf
// reads afresh at each use. The state holds only two borrowed handles, a font and an image:
// messages replace them and invalidate the window, and paint uses them later, so the caller must
// keep them alive meanwhile. paint deals with owner-drawn, filled, framed and etched types first
// and returns; what is left gets a background, then an image through drawImage or text.
struct Static {
  HFONT font = nullptr;
  HANDLE image = nullptr;  // icon or bitmap, owned by the caller
};

UINT typeOf(HWND wnd) { return styleOf(wnd) & SS_TYPEMASK; }

void drawImage(HWND wnd, Static *s, HDC dc, const RECT &r, UINT type) {
  if (!s->image) return;
  bool centre = (styleOf(wnd) & SS_CENTERIMAGE) != 0;
  int w = 0, h = 0;
  if (type == SS_ICON) {
    ICONINFO ii{};
    if (!GetIconInfo(static_cast<HICON>(s->image), &ii)) return;
    BITMAP bm{};
    GetObjectA(ii.hbmMask, sizeof bm, &bm);
    w = bm.bmWidth;
    // An icon without a colour bitmap keeps two masks stacked in one, so a mask 64 high belongs to
    // an icon 32 high.
    h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    // GetIconInfo makes new bitmaps for the caller, which would leak at each paint if they were
    // not deleted.
    DeleteObject(ii.hbmMask);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
  } else {
    BITMAP bm{};
    if (!GetObjectA(s->image, sizeof bm, &bm)) return;
    w = bm.bmWidth;
    h = bm.bmHeight;
  }
  // An image 32 wide in a control 100 wide starts at (100 - 32) / 2 = 34. One larger than the
  // control gets a negative offset and loses both sides evenly.
  int x = centre ? r.left + (r.right - r.left - w) / 2 : r.left;
  int y = centre ? r.top + (r.bottom - r.top - h) / 2 : r.top;
  if (type == SS_ICON) {
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
    DrawIconEx(dc, x, y, static_cast<HICON>(s->image), 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, s->image);
  BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
  // The bitmap is taken out of the memory context before that is deleted; it belongs to the caller
  // and must stay usable.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void paint(HWND wnd, Static *s, HDC dc, const RECT &) {
  RECT r;
  GetClientRect(wnd, &r);
  UINT type = typeOf(wnd);
  DWORD style = styleOf(wnd);
  // The parent draws the whole control, background included, so nothing is filled before it is
  // asked.
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_STATIC;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = IsWindowEnabled(wnd) ? 0u : ODS_DISABLED;
    di.hwndItem = wnd;
    di.hDC = dc;
    di.rcItem = r;
    if (HWND parent = GetParent(wnd))
      SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    return;
  }
  switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
      static constexpr INT kColour[] = {COLOR_WINDOWFRAME, COLOR_BTNSHADOW, COLOR_WINDOW};
      // The index relies on the three types having consecutive values in the table's order:
      // SS_GRAYRECT gives 1, COLOR_BTNSHADOW. The frames below do the same from SS_BLACKFRAME.
      FillRect(dc, &r, GetSysColorBrush(kColour[type - SS_BLACKRECT]));
      return;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
      static constexpr INT kColour[] = {COLOR_WINDOWFRAME, COLOR_BTNSHADOW, COLOR_WINDOW};
      FrameRect(dc, &r, GetSysColorBrush(kColour[type - SS_BLACKFRAME]));
      return;
    }
    case SS_ETCHEDHORZ:
      DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
      return;
    case SS_ETCHEDVERT:
      DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
      return;
    case SS_ETCHEDFRAME:
      DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
      return;
  }
  HBRUSH back = ctlColor(wnd, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  FillRect(dc, &r, back);
  // BF_ADJUST shrinks r by the edge, so the image or text that follows stays inside it.
  if (style & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (type == SS_ICON || type == SS_BITMAP) {
    drawImage(wnd, s, dc, r, type);
    return;
  }
  UINT format = DT_WORDBREAK | DT_EXPANDTABS;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  // Replaces the flags instead of adding to them, which drops word wrapping; the style bits must
  // therefore be applied after this line.
  if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) format = DT_SINGLELINE | DT_EXPANDTABS;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // DT_VCENTER works only on a single line, so wrapping is taken out again for vertically centred
  // text.
  if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  HGDIOBJ oldFont = SelectObject(dc, fontOr(s->font));
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(wnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  std::string text = textOf(wnd);
  DrawTextA(dc, text.c_str(), static_cast<INT>(text.size()), &r, format);
  SelectObject(dc, oldFont);
}

// Hands back the previous image without deleting it, so the caller can free it.
HANDLE setImage(HWND wnd, Static *s, HANDLE image) {
  HANDLE old = s->image;
  s->image = image;
  InvalidateRect(wnd, nullptr, TRUE);
  return old;
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Static *s = state<Static>(wnd);
  if (!s && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, s, paint, &common)) return common;
  switch (msg) {
    case WM_NCHITTEST:
      // Without SS_NOTIFY the mouse passes through to the window underneath.
      return (styleOf(wnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      if (styleOf(wnd) & SS_NOTIFY) command(wnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (styleOf(wnd) & SS_NOTIFY) command(wnd, STN_DBLCLK);
      return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The default procedure has to store the new text before a repaint can read it. WM_ENABLE
      // repaints too, as disabled text is grey.
      LRESULT r = DefWindowProcA(wnd, msg, wp, lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return msg == WM_SETTEXT ? r : 0;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETICON:
      return reinterpret_cast<LRESULT>(setImage(wnd, s, reinterpret_cast<HANDLE>(wp)));
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s->image);
    case STM_SETIMAGE:
      // An icon goes only to an SS_ICON control, and such a control takes nothing else; a mismatch
      // returns 0 and keeps the current image.
      if ((wp == IMAGE_ICON) != (typeOf(wnd) == SS_ICON)) return 0;
      return reinterpret_cast<LRESULT>(setImage(wnd, s, reinterpret_cast<HANDLE>(lp)));
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s->image);
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

void registerStatic() { registerClass(WC_STATIC, proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW); }

}  // namespace controls
