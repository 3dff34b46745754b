/*
 * Shows an enlarged copy of the parent view's mosaic in a child window. Refresh clones the
 * parent's image chains into the glass's own layout, places m_center in the middle of the bitmap,
 * scales zoom and pan by m_zoom and renders; OnPaint only copies the finished bitmap. A move or
 * resize arrives as WM_WINDOWPOSCHANGING, where the centre, the bitmap and the picture are renewed
 * before the window takes its new place. A failed update posts a close command to the parent.
 */
#include "viewer/interact/MMmagnifier.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/mfc/afxstr.h"
#include "ui/MMpalette.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/interact/MMmagnifierIds.h"
#include "viewer/render/MMdibLayout.h"

namespace {

// Works in 64 bits and stops at the largest multiple of step, so a huge value cannot overflow.
// With step 4, 13 becomes 16 and 16 stays 16.
int32_t roundUp(int32_t value, int32_t step) {
  const int64_t v = (int64_t(value) + step - 1) / step * step;
  return int32_t(std::min<int64_t>(v, INT32_MAX / step * step));
}

// Glass chains follow the parent's display settings, LUTs and window/level,
// but own their geometry: the glass zooms and pans them by its factor.
CIrcCopyOptions glassCopyOptions() {
  CIrcCopyOptions o;
  o.Clear();
  o.shareTextInfo = 1;
  o.shareDisplaySettings = 1;
  o.shareLutSet = 1;
  o.shareWindowLevel = 1;
  o.skipRangeCheck = 1;
  o.noLocalizer = 1;
  return o;
}

// Gives up the creator's reference to the list on each return path of Refresh.
struct ListRef {
  CMMircList *list = nullptr;
  ~ListRef() {
    if (list) list->Release();
  }
};

}  // namespace

BEGIN_MESSAGE_MAP(CMMmagnifierWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_COMMAND(ID_MM_MAGNIFIER_CLOSE, &CMMmagnifierWnd::OnCloseGlass)
ON_COMMAND_RANGE(ID_MM_MAGNIFIER_ZOOM_BASE + CMMmagnifierWnd::kMinZoom,
                 ID_MM_MAGNIFIER_ZOOM_BASE + CMMmagnifierWnd::kMaxZoom, &CMMmagnifierWnd::OnZoom)
END_MESSAGE_MAP()

CMMmagnifierWnd::CMMmagnifierWnd() = default;

// The window is destroyed while m_layout and this class's handlers still exist, because
// destruction itself sends messages.
CMMmagnifierWnd::~CMMmagnifierWnd() {
  if (m_hWnd) DestroyWindow();
  delete m_layout;
}

BOOL CMMmagnifierWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT &rect,
                             CWnd *parent, UINT id, void *context) {
  // Set before the window exists: OnCreate runs inside CWnd::Create and reads the parent's layout
  // through m_source.
  m_source = dynamic_cast<CMMmagnifierSource *>(parent);
  if (!m_source) return FALSE;
  return CWnd::Create(className, title, style, rect, parent, id, context);
}

// Adjusting an empty rectangle yields the borders alone, which are then taken off the window size.
// With borders of 8 in total, a window 109 wide leaves 101, rounded up to 104.
SIZE CMMmagnifierWnd::clientSizeFor(int32_t width, int32_t height) const {
  RECT frame{0, 0, 0, 0};
  const DWORD style = m_hWnd ? DWORD(GetWindowLongA(m_hWnd, GWL_STYLE)) : kStyle;
  const DWORD exStyle = m_hWnd ? DWORD(GetWindowLongA(m_hWnd, GWL_EXSTYLE)) : 0;
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int32_t w = std::max(width - (frame.right - frame.left), kMinSide);
  const int32_t h = std::max(height - (frame.bottom - frame.top), kMinSide);
  return SIZE{roundUp(w, kWidthStep), h};
}

int CMMmagnifierWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CDIBlayout *parentLayout = m_source ? m_source->GetMagnifierLayout() : nullptr;
  if (!parentLayout) return -1;
  if (!m_layout) m_layout = new (std::nothrow) CDIBlayout(nullptr);
  if (!m_layout) return -1;
  RECT client{};
  GetClientRect(&client);
  const int32_t width = roundUp(std::max<int32_t>(client.right, kMinSide), kWidthStep);
  const int32_t height = std::max<int32_t>(client.bottom, kMinSide);
  // The tile rectangles come with every update, at the enlarged size: only
  // the bitmap is made here (a small glass would fail the pattern's minimum
  // tile side at its own size).
  if (!m_layout->SetLayoutPattern(parentLayout->GetLayoutPattern(), 1) || !m_layout->AllocTiles() ||
      !m_layout->CreateDib(width, height, 0, m_layout->GetPalette()))
    return -1;
  RECT placement{};
  GetWindowRect(&placement);
  GetParent()->ScreenToClient(&placement);
  // ComputeCenter expects parent client coordinates, hence the conversion above, and Refresh needs
  // the centre already set.
  m_center = ComputeCenter(placement);
  // A failed first render does not fail the creation: the close it asks for
  // must find the glass (else the view would open a new one, and so on).
  Refresh();
  return 0;
}

// The glass covers a part of the parent 1/m_zoom of its own size, and hx and hy are half of that
// part. A glass 200 wide at factor 2 has hx 50, so in a parent 800 wide the centre is held between
// 49 and 750.
POINT CMMmagnifierWnd::ComputeCenter(const RECT &r) const {
  POINT c{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
  RECT p{0, 0, 0, 0};
  if (CWnd *parent = GetParent()) parent->GetClientRect(&p);
  const int32_t hx = (r.right - r.left) / (2 * m_zoom), hy = (r.bottom - r.top) / (2 * m_zoom);
  if (c.x < p.left + hx - 1)
    c.x = p.left + hx - 1;
  else if (c.x >= p.right - hx + 1)
    c.x = p.right - hx;
  if (c.y < p.top + hy - 1)
    c.y = p.top + hy - 1;
  else if (c.y >= p.bottom - hy + 1)
    c.y = p.bottom - hy;
  return c;
}

int32_t CMMmagnifierWnd::Refresh() {
  CDIBlayout *parent = m_source ? m_source->GetMagnifierLayout() : nullptr;
  if (!parent || !m_layout || !m_layout->GetDibImage() || !parent->GetLayoutPattern()) {
    askToClose();
    return 0;
  }
  const CSize dib = m_layout->GetSize();
  const POINT offset = m_source->GetMagnifierLayoutOffset();
  const POINT parentOrigin = parent->GetOrigin();
  const SIZE parentSize = parent->GetLayoutSize();
  // Takes the centre from the parent's client area into its layout, enlarges it, then steps back
  // half the bitmap so that this point lands in the middle. Centre 300 with no origin or offset,
  // factor 2 and a bitmap 200 wide gives 600 - 100 = 500.
  const int64_t ox = (int64_t(m_center.x) + parentOrigin.x - offset.x) * m_zoom - dib.cx / 2;
  const int64_t oy = (int64_t(m_center.y) + parentOrigin.y - offset.y) * m_zoom - dib.cy / 2;

  // The parent's pattern may have changed since the last update.
  CMMlayoutPattern *mine = m_layout->GetLayoutPattern();
  CMMlayoutPattern *theirs = parent->GetLayoutPattern();
  if (!mine || mine->GetColumns() != theirs->GetColumns() || mine->GetRows() != theirs->GetRows()) {
    if (!m_layout->SetLayoutPattern(theirs, 1) || !m_layout->AllocTiles()) {
      askToClose();
      return 0;
    }
  }

  // Fresh copies of the parent's chains, in its order (empty tiles kept).
  ListRef copies;
  copies.list = new (std::nothrow) CMMircList;
  if (!copies.list) {
    askToClose();
    return 0;
  }
  const CIrcCopyOptions options = glassCopyOptions();
  bool ok = true;
  if (CMMircList *tiles = parent->GetIrcList()) {
    for (POSITION p = tiles->GetHeadPosition(); p;) {
      CIrc *tile = tiles->GetNextIrc(p);
      CIrc *copy = tile ? tile->Clone(nullptr, 0, options) : nullptr;
      // An empty tile stays a null entry, so that tile i here still matches tile i of the parent
      // below. A clone that fails is null as well, but makes the whole refresh fail.
      if (tile && !copy) ok = false;
      copies.list->AddTail(copy);  // the list's reference is the clone's
    }
  }
  SIZE logical{LONG(int64_t(parentSize.cx) * m_zoom), LONG(int64_t(parentSize.cy) * m_zoom)};
  BOOL changed = FALSE;
  // Tested before ox, oy or logical is used, since narrowing to 32 bits could have cut a value
  // that is too large.
  ok = ok && ox >= INT32_MIN && ox <= INT32_MAX && oy >= INT32_MIN && oy <= INT32_MAX &&
       int64_t(parentSize.cx) * m_zoom <= INT32_MAX && int64_t(parentSize.cy) * m_zoom <= INT32_MAX;
  if (ok) {
    m_layout->SetOrigin(int32_t(ox), int32_t(oy));
    // The gap grows with the tiles; at its plain width the enlarged mosaic would drift from the
    // one beneath, further with each row and column.
    ok = m_layout->SetIrcList(copies.list) &&
         m_layout->ComputeTileRects(logical, &changed, 0, 0, 0, CDIBlayout::kTileGap * m_zoom);
  }
  if (ok) {
    m_layout->IndexTiles();
    for (int32_t i = 1; ok && i <= m_layout->GetTileCount(); ++i) {
      CIrc *glass = m_layout->GetTileIrc(i);
      CIrc *original = parent->GetTileIrc(i);
      if (!glass || !original) continue;
      const POINT pan = original->GetPanOffset();
      // Zoom and pan grow together, or the glass would show another part of the image. At factor
      // 2, a zoom of 1.5 becomes 3 and a pan of 10 becomes 20.
      ok = glass->SetZoom(float(double(original->GetZoom()) * m_zoom)) != 0;
      glass->SetPanCenter(MMtrunc(double(m_zoom) * pan.x + 0.5),
                          MMtrunc(double(m_zoom) * pan.y + 0.5));
      glass->SetVisibleRect(nullptr);
    }
  }
  if (!ok) {
    askToClose();
    return 0;
  }
  m_layout->InvalidateLayout();
  m_layout->InvalidateBackground();
  m_layout->RenderAllTiles(nullptr, 0, 0, 0, 0);
  if (m_hWnd) InvalidateRect(nullptr, FALSE);
  return 1;
}

// Posted rather than sent, so the parent acts after the current handler has returned, which may be
// OnCreate or a position change. The command is a toggle, so m_closeAsked stays set: a second post
// could open the glass again. Without a window or parent nothing is recorded and a later failure
// can still ask.
void CMMmagnifierWnd::askToClose() {
  if (m_closeAsked) return;
  CWnd *parent = m_hWnd ? GetParent() : nullptr;
  if (!parent) return;
  m_closeAsked = true;
  parent->PostMessage(WM_COMMAND, ID_MM_MAGNIFIER_TOGGLE, 0);
}

// The result tells only whether the factor was accepted; a failed render shows up as the close
// request from Refresh.
int32_t CMMmagnifierWnd::SetZoom(int32_t factor) {
  if (factor < kMinZoom || factor > kMaxZoom) return 0;
  m_zoom = factor;
  Refresh();
  return 1;
}

void CMMmagnifierWnd::OnPaint() {
  // Constructed before the early return, because a WM_PAINT left without BeginPaint would keep
  // coming back.
  CPaintDC dc(this);
  if (!m_layout) return;
  RECT clip{};
  dc.GetClipBox(&clip);
  CPalette *palette =
      MMisPaletteDevice() || m_layout->GetBitsPerPixel() == 8 ? m_layout->GetPalette() : nullptr;
  m_layout->Draw(&dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top,
                 clip.left, clip.top, palette);
}

void CMMmagnifierWnd::OnCloseGlass() {
  if (CWnd *parent = GetParent()) parent->PostMessage(WM_COMMAND, ID_MM_MAGNIFIER_TOGGLE, 0);
}

void CMMmagnifierWnd::OnZoom(UINT id) {
  // The factors' ids run from 102 to 108, so 103 means factor 3; the close item's 101 lies just
  // below that range.
  SetZoom(int32_t(id) - ID_MM_MAGNIFIER_ZOOM_BASE);
  if (m_source) m_source->OnMagnifierChanged();
}

void CMMmagnifierWnd::showZoomMenu(POINT screen) {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  for (int32_t f = kMinZoom; f <= kMaxZoom; ++f) {
    const std::string text = "x " + std::to_string(f);
    menu.AppendMenu(MF_STRING | (f == m_zoom ? MF_CHECKED : 0), ID_MM_MAGNIFIER_ZOOM_BASE + f,
                    text.c_str());
  }
  menu.AppendMenu(MF_SEPARATOR);
  CString close;
  close.LoadString(IDS_MM_MAGNIFIER_CLOSE);
  menu.AppendMenu(MF_STRING, ID_MM_MAGNIFIER_CLOSE, close);
  menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// Edits the proposed position in place, so Windows applies the limited one. Where the flags say
// that the size or place is unused, those fields hold nothing useful and the current rectangle
// stands in for them.
void CMMmagnifierWnd::onWindowPosChanging(WINDOWPOS *pos) {
  RECT now{};
  GetWindowRect(&now);
  CWnd *parent = GetParent();
  if (!parent) return;
  parent->ScreenToClient(&now);
  const bool noSize = pos->flags & SWP_NOSIZE, noMove = pos->flags & SWP_NOMOVE;
  int32_t x = noMove ? now.left : pos->x, y = noMove ? now.top : pos->y;
  int32_t cx = noSize ? now.right - now.left : pos->cx;
  int32_t cy = noSize ? now.bottom - now.top : pos->cy;
  cx = roundUp(std::max(cx, kMinSide), kWidthStep);
  cy = std::max(cy, kMinSide);
  // Taken from the requested rectangle, before it is pushed back inside the parent. The centre can
  // therefore go on towards the parent's edge after the glass itself has stopped there.
  m_center = ComputeCenter(RECT{x, y, x + cx, y + cy});
  RECT p{};
  parent->GetClientRect(&p);
  // The limit at 0 is applied last, so a glass larger than its parent sits at the left or top
  // edge.
  x = std::max<int32_t>(std::min<int32_t>(x, p.right - cx), 0);
  y = std::max<int32_t>(std::min<int32_t>(y, p.bottom - cy), 0);
  pos->x = x;
  pos->y = y;
  pos->cx = cx;
  pos->cy = cy;
  // Rounding or limiting may have changed something the caller meant to leave alone; Windows would
  // ignore the new values with these flags still set.
  if (x != now.left || y != now.top) pos->flags &= ~UINT(SWP_NOMOVE);
  if (cx != now.right - now.left || cy != now.bottom - now.top) pos->flags &= ~UINT(SWP_NOSIZE);
  const SIZE client = clientSizeFor(cx, cy);
  const CSize dib = m_layout ? m_layout->GetSize() : CSize(0, 0);
  if (m_layout && (client.cx != dib.cx || client.cy != dib.cy) &&
      !m_layout->CreateDib(client.cx, client.cy, 0, m_layout->GetPalette())) {
    askToClose();
    return;
  }
  Refresh();
  // Only noted here, as a drag brings many such messages; WM_EXITSIZEMOVE reports them to the
  // parent once.
  m_movedOrSized = true;
}

LRESULT CMMmagnifierWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST: {
      const LRESULT hit = CWnd::WindowProc(message, wParam, lParam);
      // Claiming to be a caption lets Windows drag the glass from any point of its client area. It
      // also makes right clicks there arrive as WM_NCRBUTTONUP.
      return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_SETCURSOR:
      // Undoes the caption answer for the cursor, so that the class cursor is shown instead of the
      // arrow.
      if (LOWORD(lParam) == HTCAPTION) lParam = MAKELPARAM(HTCLIENT, HIWORD(lParam));
      break;
    case WM_WINDOWPOSCHANGING: {
      auto *pos = reinterpret_cast<WINDOWPOS *>(lParam);
      // Handled here alone: the default would raise the size to the frame's
      // minimum tracking size, far above the glass's own minimum.
      if (pos && (pos->flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE)) {
        onWindowPosChanging(pos);
        return 0;
      }
      break;
    }
    case WM_NCRBUTTONUP:
      showZoomMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_EXITSIZEMOVE:
      if (m_movedOrSized) {
        if (m_source) m_source->OnMagnifierChanged();
        m_movedOrSized = false;
      }
      break;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
