/*
 * Draws a button that can light up under the pointer, with up to two icons, a tooltip and an
 * optional check state. PreSubclassWindow reads the button's type and makes it owner-drawn, so
 * from then on the class itself keeps the default and check states. Message handlers change the
 * state flags and invalidate. DrawItem takes the pressed, focused and disabled flags from the draw
 * request and paints background, border, text and icon into a CQyUIMemDC, which copies the result
 * over at the end.
 */
#include "ui/QyUIHoverButton.h"

#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxstr.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/resimage.h"
#include "platform/win/gdi/userdraw.h"

namespace {

constexpr int kTooltipId = 1;
constexpr int kTooltipMaxWidth = 400;
constexpr int kFocusInset = 3;
constexpr double kDarkerAmount = 0.25;
constexpr COLORREF kBlack = RGB(0, 0, 0);
// The low five bits of a button style: its type and the left-text bit.
constexpr DWORD kStyleLowBits = 0x1F;
// BM_SETSTYLE bits the owner-drawn type must not keep.
constexpr WPARAM kNotOwnerDrawBits = 0x04 | 0x10;

// These two values ask for a derived copy and are no real handles, so they must not reach
// DestroyIcon.
bool isCopyValue(HICON h) {
  const INT_PTR v = reinterpret_cast<INT_PTR>(h);
  return v == CQyUIHoverButton::kDarkerIcon || v == CQyUIHoverButton::kGrayIcon;
}

// The icon's size: twice its hot spot (the hot spot of an icon is its centre).
bool iconSize(HICON icon, int *cx, int *cy) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return false;
  *cx = static_cast<int>(info.xHotspot) * 2;
  *cy = static_cast<int>(info.yHotspot) * 2;
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return true;
}

// A copy of the icon whose colour pixels, black excepted, pass through `f`;
// the copy keeps the icon's mask.
HICON transformedIcon(HICON icon, COLORREF (*f)(COLORREF)) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return nullptr;
  HICON result = nullptr;
  const int cx = static_cast<int>(info.xHotspot) * 2, cy = static_cast<int>(info.yHotspot) * 2;
  HDC screen = GetDC(nullptr);
  HDC src = screen ? CreateCompatibleDC(screen) : nullptr;
  HDC dst = screen ? CreateCompatibleDC(screen) : nullptr;
  BITMAP bm{};
  if (src && dst && info.hbmColor && GetObjectA(info.hbmColor, sizeof bm, &bm)) {
    HBITMAP copy = CreateBitmap(cx, cy, bm.bmPlanes, bm.bmBitsPixel, nullptr);
    if (copy) {
      HGDIOBJ oldSrc = SelectObject(src, info.hbmColor);
      HGDIOBJ oldDst = SelectObject(dst, copy);
      for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
          const COLORREF c = GetPixel(src, x, y);
          // Where the mask lets the background through, the colour is XORed onto it, so black must
          // stay black for those pixels to remain see-through.
          SetPixel(dst, x, y, c == kBlack ? kBlack : f(c));
        }
      // The bitmap has to leave the device context before CreateIconIndirect uses it. That call
      // makes its own copy, so this one is deleted afterwards.
      SelectObject(src, oldSrc);
      SelectObject(dst, oldDst);
      ICONINFO made = info;
      made.fIcon = TRUE;
      made.hbmColor = copy;
      result = CreateIconIndirect(&made);
      DeleteObject(copy);
    }
  }
  if (dst) DeleteDC(dst);
  if (src) DeleteDC(src);
  if (screen) ReleaseDC(nullptr, screen);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return result;
}

COLORREF darker(COLORREF c) { return CQyUIHoverButton::DarkenColor(c, kDarkerAmount); }

// Draws from a over b to c. LineTo leaves out its end point, so c itself stays unpainted;
// DrawBorder's coordinates count on that.
void drawLine(CDC *dc, COLORREF colour, POINT a, POINT b, POINT c) {
  CPen pen(PS_SOLID, 1, colour);
  CPen *old = dc->SelectObject(&pen);
  dc->MoveTo(a.x, a.y);
  dc->LineTo(b.x, b.y);
  dc->LineTo(c.x, c.y);
  dc->SelectObject(old);
}

}  // namespace

// --- off-screen drawing -----------------------------------------------------------------

CQyUIMemDC::CQyUIMemDC(CDC *target) : m_target(target), m_offscreen(!target->IsPrinting()) {
  if (!m_offscreen) {
    m_bPrinting = target->m_bPrinting;
    m_hDC = target->m_hDC;
    m_hAttribDC = target->m_hAttribDC;
    return;
  }
  // Only the clip box is buffered. With a box from (10, 5) to (60, 25) the bitmap is 50 x 20, and
  // the window origin maps (10, 5) to its pixel (0, 0), so drawing code keeps the target's
  // coordinates.
  target->GetClipBox(&m_rect);
  CreateCompatibleDC(target);
  m_bitmap.CreateCompatibleBitmap(target, m_rect.Width(), m_rect.Height());
  m_oldBitmap = SelectObject(&m_bitmap);
  SetWindowOrg(m_rect.left, m_rect.top);
}

// The copy to the target happens here, so the target must still be valid when this object goes out
// of scope.
CQyUIMemDC::~CQyUIMemDC() {
  if (m_offscreen) {
    m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left,
                     m_rect.top, SRCCOPY);
    if (m_oldBitmap) SelectObject(m_oldBitmap);
  } else {
    // The handles belong to the target; left in place, the CDC destructor would delete them.
    m_hDC = m_hAttribDC = nullptr;
  }
}

// --- the button -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CQyUIHoverButton, CButton)

BEGIN_MESSAGE_MAP(CQyUIHoverButton, CButton)
ON_WM_SETCURSOR()
ON_WM_KILLFOCUS()
ON_WM_MOUSEMOVE()
ON_WM_SYSCOLORCHANGE()
ON_CONTROL_REFLECT_EX(BN_CLICKED, &CQyUIHoverButton::OnClicked)
ON_WM_ACTIVATE()
ON_WM_ENABLE()
ON_WM_CANCELMODE()
ON_WM_GETDLGCODE()
ON_WM_CTLCOLOR_REFLECT()
ON_MESSAGE(BM_SETSTYLE, &CQyUIHoverButton::OnSetStyle)
ON_WM_MOUSELEAVE()
ON_MESSAGE(BM_SETCHECK, &CQyUIHoverButton::OnSetCheck)
ON_MESSAGE(BM_GETCHECK, &CQyUIHoverButton::OnGetCheck)
END_MESSAGE_MAP()

CQyUIHoverButton::CQyUIHoverButton() { resetColours(); }

CQyUIHoverButton::~CQyUIHoverButton() {
  FreeIcons();
  if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
  if (GetSafeHwnd()) DestroyWindow();
}

void CQyUIHoverButton::resetColours() {
  for (Colours &c : m_colours) c = Colours{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)};
}

// Hover and press win over focus. DrawItem must set the flags before the painting steps ask for
// colours.
const CQyUIHoverButton::Colours &CQyUIHoverButton::look() const {
  if (m_bHover || m_bPressed) return m_colours[kLookHover];
  return m_colours[m_bFocused ? kLookFocus : kLookNormal];
}

// The type bits must be read first: ModifyStyle replaces them with BS_OWNERDRAW, after which the
// window can no longer tell a check box from a push button.
void CQyUIHoverButton::PreSubclassWindow() {
  const DWORD style = GetStyle() & 0xFF;
  m_buttonStyle = static_cast<int>(style & kStyleLowBits);
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_3STATE:
      m_bCheckBox = TRUE;
      break;
    case BS_AUTOCHECKBOX:
    case BS_AUTO3STATE:
      m_bCheckBox = m_bAutoCheck = TRUE;
      break;
    case BS_DEFPUSHBUTTON:
      m_bDefault = TRUE;
      m_buttonStyle = 0;
      break;
    default:
      break;
  }
  ModifyStyle(kStyleLowBits, BS_OWNERDRAW, SWP_FRAMECHANGED);
  CButton::PreSubclassWindow();
}

// --- icons ------------------------------------------------------------------------------

void CQyUIHoverButton::FreeIcons() {
  for (Icon &i : m_icons) {
    if (i.handle) DestroyIcon(i.handle);
    i = Icon{};
  }
}

DWORD CQyUIHoverButton::SetIcon(int iconId, int cx, int cy, int secondId, int cx2, int cy2) {
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(iconId), RT_GROUP_ICON);
  HICON first = static_cast<HICON>(
      LoadImageA(module, MAKEINTRESOURCEA(iconId), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
  HICON second = nullptr;
  if (secondId == kDarkerIcon || secondId == kGrayIcon)
    second = reinterpret_cast<HICON>(static_cast<INT_PTR>(secondId));
  else if (secondId != 0)
    second = static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(secondId), IMAGE_ICON, cx2, cy2, LR_DEFAULTCOLOR));
  return SetIconHandles(first, second);
}

// Takes ownership of both handles, also on failure. The old icons are destroyed first, so a handle
// the button already holds must not be passed in. Returns 0, also when a null first just clears
// the icons, or 1 when an icon cannot be measured or copied, and then none is kept.
DWORD CQyUIHoverButton::SetIconHandles(HICON first, HICON second) {
  FreeIcons();
  DWORD result = 0;
  if (!first) {
    if (second && !isCopyValue(second)) DestroyIcon(second);
  } else {
    m_icons[0].handle = first;
    bool ok = iconSize(first, &m_icons[0].cx, &m_icons[0].cy);
    if (ok && second) {
      if (second == reinterpret_cast<HICON>(static_cast<INT_PTR>(kDarkerIcon)))
        second = CreateDarkerIcon(first);
      else if (second == reinterpret_cast<HICON>(static_cast<INT_PTR>(kGrayIcon)))
        second = CreateGrayscaleIcon(first);
      // Stored before it is measured, so that FreeIcons destroys it if iconSize fails. A copy that
      // could not be made is null and fails there too.
      m_icons[1].handle = second;
      ok = iconSize(second, &m_icons[1].cx, &m_icons[1].cy);
    } else if (second && !isCopyValue(second)) {
      DestroyIcon(second);
    }
    if (!ok) {
      FreeIcons();
      result = 1;
    }
  }
  if (GetSafeHwnd()) Invalidate();
  return result;
}

// Takes the share amount off each channel and cuts the fraction: at 0.25, 200 becomes 150 and 255
// becomes 191. The amount must lie between 0 and 1, or a channel can leave the range of a byte.
COLORREF CQyUIHoverButton::DarkenColor(COLORREF colour, double amount) {
  auto down = [amount](int c) { return static_cast<int>(c - amount * c); };
  return RGB(down(GetRValue(colour)), down(GetGValue(colour)), down(GetBValue(colour)));
}

// Weights the channels by how bright they look, green most: pure red gives 0.299 * 255, cut to 76.
COLORREF CQyUIHoverButton::GrayColor(COLORREF c) {
  const int grey =
      static_cast<int>(0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c));
  return RGB(grey, grey, grey);
}

HICON CQyUIHoverButton::CreateDarkerIcon(HICON icon) { return transformedIcon(icon, darker); }

HICON CQyUIHoverButton::CreateGrayscaleIcon(HICON icon) { return transformedIcon(icon, GrayColor); }

// --- switches ---------------------------------------------------------------------------

void CQyUIHoverButton::SetFlat(BOOL flat, BOOL repaint) {
  m_bFlat = flat;
  if (repaint && GetSafeHwnd()) Invalidate();
}

void CQyUIHoverButton::SetHighlight(BOOL set, BOOL repaint) {
  if (!m_bCheckBox) return;
  m_checkState = set ? 1 : 0;
  if (repaint && GetSafeHwnd()) Invalidate();
}

// Does nothing without a window or once the tooltip exists, so callers need not check. The tooltip
// stays inactive until SetTooltipText has a text.
void CQyUIHoverButton::InitToolTip() {
  if (m_tooltip.GetSafeHwnd() || !GetSafeHwnd()) return;
  m_tooltip.Create(this, m_tooltipStyle);
  m_tooltip.Activate(FALSE);
  m_tooltip.SetMaxTipWidth(kTooltipMaxWidth);
}

void CQyUIHoverButton::SetTooltipText(LPCTSTR text, BOOL activate) {
  if (!text) return;
  InitToolTip();
  if (!m_tooltip.GetSafeHwnd()) return;
  if (m_tooltip.GetToolCount() == 0) {
    CRect client;
    GetClientRect(&client);
    m_tooltip.AddTool(this, text, &client, kTooltipId);
  }
  m_tooltip.UpdateTipText(text, this, kTooltipId);
  m_tooltip.Activate(activate);
}

void CQyUIHoverButton::SetTooltipText(int stringId, BOOL activate) {
  CString text;
  if (!text.LoadString(static_cast<UINT>(stringId)) || text.IsEmpty()) return;
  SetTooltipText(static_cast<LPCTSTR>(text), activate);
}

BOOL CQyUIHoverButton::PreTranslateMessage(MSG *pMsg) {
  InitToolTip();
  // The tooltip learns of pointer messages only by having them relayed.
  if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(pMsg);
  // A fast second click counts as a click.
  if (pMsg->message == WM_LBUTTONDBLCLK) pMsg->message = WM_LBUTTONDOWN;
  return CButton::PreTranslateMessage(pMsg);
}

// --- painting ---------------------------------------------------------------------------

void CQyUIHoverButton::DrawItem(LPDRAWITEMSTRUCT item) {
  CQyUIMemDC dc(CDC::FromHandle(item->hDC));
  if (m_bCheckBox) {
    // An auto check box pressed while unchecked sets the pending flag. The repaint on release,
    // when ODS_SELECTED is already gone, then still shows it pressed, until OnClicked clears the
    // flag and sets the state to 1. Without it the button would flash up in between.
    if (m_bCheckClickPending) {
      m_bPressed = TRUE;
    } else {
      m_bPressed = (item->itemState & ODS_SELECTED) || m_checkState == 1;
      if (m_bAutoCheck && m_bPressed) m_bCheckClickPending = m_checkState == 0;
    }
  } else {
    m_bPressed = (item->itemState & ODS_SELECTED) != 0;
  }
  m_bFocused = (item->itemState & ODS_FOCUS) != 0;
  m_bDisabled = (item->itemState & ODS_DISABLED) != 0;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const CRect button(item->rcItem);
  CRect working = button;
  DrawBackground(&dc, &working);
  DrawBorder(&dc, &working);
  CString text;
  GetWindowText(text);
  CRect caption = button;
  if (!text.IsEmpty()) DrawText(&dc, text, button, &caption, m_bPressed, m_bDisabled);
  if (m_icons[0].handle) DrawIcon(&dc, !text.IsEmpty(), button, &caption, m_bPressed, m_bDisabled);
  if (m_bFocused && (!m_bFlat || m_bFlatFocus)) {
    CRect focus = working;
    focus.DeflateRect(kFocusInset, kFocusInset);
    dc.DrawFocusRect(&focus);
  }
  dc.SetBkMode(oldMode);
}

int CQyUIHoverButton::DrawBackground(CDC *dc, CRect *rect) {
  // The frame takes one pixel off the rectangle, so the border and the focus rectangle are drawn
  // inside it.
  if (!m_bFlat && (m_bFocused || m_bDefault)) {
    CBrush black(kBlack);
    dc->FrameRect(rect, &black);
    rect->DeflateRect(1, 1);
  }
  dc->FillSolidRect(rect, look().background);
  return 0;
}

int CQyUIHoverButton::DrawBorder(CDC *dc, CRect *rect) {
  const CRect &r = *rect;
  if (m_bPressed) {
    if (m_bFlat) {
      if (m_bDrawBorder)
        dc->Draw3dRect(rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    } else {
      CBrush shadow(GetSysColor(COLOR_BTNSHADOW));
      dc->FrameRect(rect, &shadow);
    }
  } else if (!m_bFlat) {
    // Two nested bevels, light at the top left and dark at the bottom right. The order matters:
    // the lines share corner pixels, and the later dark ones win there.
    drawLine(dc, GetSysColor(COLOR_BTNHIGHLIGHT), {r.left, r.bottom - 1}, {r.left, r.top},
             {r.right, r.top});
    drawLine(dc, GetSysColor(COLOR_3DLIGHT), {r.left + 1, r.bottom - 1}, {r.left + 1, r.top + 1},
             {r.right, r.top + 1});
    drawLine(dc, GetSysColor(COLOR_3DDKSHADOW), {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1},
             {r.right - 1, r.top - 1});
    drawLine(dc, GetSysColor(COLOR_BTNSHADOW), {r.left + 1, r.bottom - 2},
             {r.right - 2, r.bottom - 2}, {r.right - 2, r.top});
  } else if (m_bHover && m_bDrawBorder) {
    dc->Draw3dRect(rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
  return 0;
}

int CQyUIHoverButton::DrawText(CDC *dc, LPCTSTR text, const CRect &, CRect *caption, BOOL pressed,
                               BOOL disabled) {
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  HGDIOBJ oldFont = font ? ::SelectObject(dc->m_hDC, font) : nullptr;
  if (pressed && !m_bCheckBox) caption->OffsetRect(m_pressOffset.x, m_pressOffset.y);
  CRect bounds = *caption;
  // Only measures, so the font must be selected by now. Text of 60 x 16 in a caption of 100 x 30
  // is then moved by 20 and 7 to the centre.
  dc->DrawText(text, -1, &bounds, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
  bounds.OffsetRect((caption->Width() - bounds.Width()) / 2,
                    (caption->Height() - bounds.Height()) / 2);
  *caption = bounds;
  if (disabled) {
    // A light copy one pixel down and right under the dark text gives the engraved look.
    CRect etched = bounds;
    etched.OffsetRect(1, 1);
    dc->SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    dc->DrawText(text, -1, &etched, DT_WORDBREAK | DT_CENTER);
    dc->SetTextColor(GetSysColor(COLOR_BTNSHADOW));
    dc->DrawText(text, -1, &bounds, DT_WORDBREAK | DT_CENTER);
  } else {
    dc->SetTextColor(look().text);
    dc->SetBkColor(look().background);
    dc->DrawText(text, -1, &bounds, DT_WORDBREAK | DT_CENTER);
  }
  if (oldFont) ::SelectObject(dc->m_hDC, oldFont);
  return 0;
}

CRect CQyUIHoverButton::PrepareImageRect(BOOL hasText, const CRect &item, CRect *caption,
                                         BOOL pressed, int cx, int cy) const {
  // Without text the icon is centred: 32 x 32 in a button of 80 x 40 starts at 24, 4. With text it
  // sits at the left margin, centred in height.
  CRect image = item;
  if (hasText) {
    image.left += m_horizontalMargin;
    caption->left += cx + m_horizontalMargin;
  } else {
    image.left += (item.Width() - cx) / 2;
  }
  image.top += (item.Height() - cy) / 2;
  if (pressed && !m_bCheckBox) image.OffsetRect(m_pressOffset.x, m_pressOffset.y);
  return image;
}

int CQyUIHoverButton::DrawIcon(CDC *dc, BOOL hasText, const CRect &item, CRect *caption,
                               BOOL pressed, BOOL disabled) {
  // The second icon is the one at rest, the first is for press and hover. A check box shows the
  // second whenever it is unpressed, hovering or not; without a second icon the first serves for
  // all.
  const bool normal = !pressed && (m_bCheckBox || !m_bHover) && m_icons[1].handle;
  const Icon &icon = m_icons[normal ? 1 : 0];
  const CRect image = PrepareImageRect(hasText, item, caption, pressed, icon.cx, icon.cy);
  // The icon at its own size, from the image rectangle's top-left corner.
  DrawStateA(dc->m_hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(icon.handle), 0, image.left,
             image.top, icon.cx, icon.cy, DST_ICON | (disabled ? DSS_DISABLED : DSS_NORMAL));
  return 0;
}

// --- pointer, focus and activation ----------------------------------------------------

void CQyUIHoverButton::EndHover() {
  if (!m_bFlat || !m_bHover) return;
  m_bHover = FALSE;
  Invalidate();
}

BOOL CQyUIHoverButton::OnSetCursor(CWnd *, UINT, UINT) { return static_cast<BOOL>(Default()); }

void CQyUIHoverButton::OnKillFocus(CWnd *pNewWnd) {
  Default();
  // Disabling a focused window takes its focus away first.
  m_bFocusTakenByDisabling = !pNewWnd && (GetStyle() & WS_DISABLED);
  EndHover();
}

void CQyUIHoverButton::OnMouseMove(UINT nFlags, CPoint point) {
  Default();
  POINT screen = point;
  ClientToScreen(&screen);
  HWND under = ::WindowFromPoint(screen);
  // A drag that began elsewhere does not light the button.
  if ((nFlags & MK_LBUTTON) && !m_bHover) return;
  if (!m_bFlat) return;
  // A pressed button has the capture and gets moves from outside too, so the window under the
  // pointer decides. GetActiveWindow is null while this thread has no active window, and then only
  // m_bAlwaysHover allows the hover.
  if (under == m_hWnd && (m_bAlwaysHover || ::GetActiveWindow())) {
    if (m_bHover) return;
    m_bHover = TRUE;
    Invalidate();
    // TME_LEAVE works for one leave, so it is requested anew at each start of a hover.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
  } else {
    EndHover();
  }
}

void CQyUIHoverButton::OnMouseLeave() {
  Default();
  EndHover();
}

void CQyUIHoverButton::OnCancelMode() {
  Default();
  EndHover();
}

void CQyUIHoverButton::OnActivate(UINT nState, CWnd *, BOOL) {
  Default();
  if (nState == WA_INACTIVE) EndHover();
}

void CQyUIHoverButton::OnEnable(BOOL bEnable) {
  Default();
  if (bEnable) return;
  // A disabled window gets no pointer messages, so no later move would end the hover.
  EndHover();
  // Only a button that had the focus gives it away.
  CWnd *parent = GetParent();
  // The focus may already be gone by now, which is why OnKillFocus left a note in the flag. It is
  // used once and cleared.
  const BOOL hadFocus = ::GetFocus() == m_hWnd || m_bFocusTakenByDisabling;
  m_bFocusTakenByDisabling = FALSE;
  if (parent && hadFocus) {
    HWND next = ::GetNextDlgTabItem(parent->m_hWnd, m_hWnd, FALSE);
    ::SetFocus(next && next != m_hWnd ? next : parent->m_hWnd);
  }
}

void CQyUIHoverButton::OnSysColorChange() {
  Default();
  resetColours();
  Invalidate();
}

// An auto check box flips before the parent hears of the click: FALSE lets the reflected message
// go on to it, and a BM_GETCHECK from there returns the new state. Other check boxes wait for
// SetHighlight or BM_SETCHECK.
BOOL CQyUIHoverButton::OnClicked() {
  SetFocus();
  m_bCheckClickPending = FALSE;
  if (m_bAutoCheck) {
    m_checkState = m_checkState ? 0 : 1;
    Invalidate();
  }
  return FALSE;
}

// The dialog asks this to move the default mark between buttons. The window's own type is
// owner-drawn, so the answer comes from m_bDefault.
UINT CQyUIHoverButton::OnGetDlgCode() {
  const UINT code = static_cast<UINT>(Default());
  return code | (m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

HBRUSH CQyUIHoverButton::CtlColor(CDC *, UINT) {
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

// Dialogs send BM_SETSTYLE to mark the default button; passed on as is, the type would end the
// owner drawing. BS_OWNERDRAW is 0x0B, so bit 0x04 has to go first: 0x05 becomes 0x01 and then
// 0x0B, where it would have given 0x0F.
LRESULT CQyUIHoverButton::OnSetStyle(WPARAM wParam, LPARAM lParam) {
  const UINT type = static_cast<UINT>(wParam) & BS_TYPEMASK;
  if (type == BS_DEFPUSHBUTTON)
    m_bDefault = TRUE;
  else if (type == BS_PUSHBUTTON)
    m_bDefault = FALSE;
  return DefWindowProc(BM_SETSTYLE, (wParam & ~kNotOwnerDrawBits) | BS_OWNERDRAW, lParam);
}

// An owner-drawn window keeps no check state, so it lives in m_checkState. Indeterminate counts as
// checked, and BM_GETCHECK then returns 1.
LRESULT CQyUIHoverButton::OnSetCheck(WPARAM wParam, LPARAM) {
  if (m_bCheckBox) {
    m_checkState = (wParam == BST_CHECKED || wParam == BST_INDETERMINATE) ? 1 : 0;
    Invalidate();
  }
  return 0;
}

LRESULT CQyUIHoverButton::OnGetCheck(WPARAM, LPARAM) { return m_checkState; }
