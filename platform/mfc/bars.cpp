// Control bars: layout at WM_SIZEPARENT, idle updates, borders; the
// toolbar, status bar and dialog bar.
#include <algorithm>

#include "platform/mfc/afxext.h"
#include "platform/win/display/metrics.h"

// Lays out, paints, drags and updates the bars along a frame's edges. Creating a bar keeps the
// CBRS_ bits in m_dwStyle, makes the window and joins the parent frame. On WM_SIZEPARENT a bar
// asks its virtual CalcFixedLayout for a size and cuts that strip from the rectangle passed along.
// CalcInsideRect is the shared measure of borders and gripper, used for layout, the non-client
// area and painting alike. On idle, OnUpdateCmdUI sends each command to the update target, whose
// answers come back through small CCmdUI classes as button or pane styles.
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CStatusBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

namespace {

constexpr int kGripper = 6;            // the gripper's strip at a bar's leading edge
constexpr int kBorderEdge = 2;         // a CBRS_BORDER_ side's etched line
// Not a real measure: OnSizeParent cuts it down to the free width or height, so the bar fills its
// side.
constexpr int kWideAsTheSide = 32767;  // a stretched bar's length
constexpr int kPaneExtra = 6;          // a pane's text to its edges, both together

// The window style a bar's Create passes on: the bar bits stay with the bar.
DWORD windowStyleOf(DWORD dwStyle) { return dwStyle & ~static_cast<DWORD>(CBRS_ALL); }

}  // namespace

// --- the controls -------------------------------------------------------------------

BOOL CToolBarCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  return CWnd::Create(TOOLBARCLASSNAME, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CToolBarCtrl::AddBitmap(int nNumButtons, UINT nBitmapID) {
  TBADDBITMAP ab{AfxFindResourceHandle(MAKEINTRESOURCEA(nBitmapID), RT_BITMAP), nBitmapID};
  return static_cast<int>(
      SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(nNumButtons), reinterpret_cast<LPARAM>(&ab)));
}

// A null module tells the control that the second field is the bitmap handle itself and not a
// resource id.
int CToolBarCtrl::AddBitmap(int nNumButtons, HBITMAP hBitmap) {
  TBADDBITMAP ab{nullptr, reinterpret_cast<UINT_PTR>(hBitmap)};
  return static_cast<int>(
      SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(nNumButtons), reinterpret_cast<LPARAM>(&ab)));
}

// The first message parameter picks the direction: TRUE saves, FALSE restores. Both methods pass
// the same record.
void CToolBarCtrl::SaveState(HKEY hKeyRoot, LPCTSTR lpszSubKey, LPCTSTR lpszValueName) {
  TBSAVEPARAMSA p{hKeyRoot, lpszSubKey, lpszValueName};
  SendMessage(TB_SAVERESTORE, TRUE, reinterpret_cast<LPARAM>(&p));
}

void CToolBarCtrl::RestoreState(HKEY hKeyRoot, LPCTSTR lpszSubKey, LPCTSTR lpszValueName) {
  TBSAVEPARAMSA p{hKeyRoot, lpszSubKey, lpszValueName};
  SendMessage(TB_SAVERESTORE, FALSE, reinterpret_cast<LPARAM>(&p));
}

BOOL CStatusBarCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  return CWnd::Create(STATUSCLASSNAME, nullptr, dwStyle, rect, pParentWnd, nID);
}

// Asks twice: first for the length, to size the buffer with one more byte for the terminator, then
// for the text. Both answers carry the length in the low word and the drawing type in the high
// word.
CString CStatusBarCtrl::GetText(int nPane, int *pType) const {
  auto info = static_cast<DWORD>(SendMessage(SB_GETTEXTLENGTH, static_cast<WPARAM>(nPane)));
  std::string buf(LOWORD(info) + 1u, '\0');
  info = static_cast<DWORD>(
      SendMessage(SB_GETTEXT, static_cast<WPARAM>(nPane), reinterpret_cast<LPARAM>(buf.data())));
  if (pType) *pType = HIWORD(info);
  return CString(buf.c_str());
}

// --- CControlBar ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_SIZEPARENT, &CControlBar::OnSizeParent)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CControlBar::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;
CControlBar::~CControlBar() = default;

// Without a window the style is just stored. With one, SWP_FRAMECHANGED makes Windows send
// WM_NCCALCSIZE again, and WindowProc answers it from the new style.
void CControlBar::SetBarStyle(DWORD dwStyle) {
  if (m_dwStyle == dwStyle) return;
  m_dwStyle = dwStyle;
  // The borders follow the style: the frame gets its new non-client size.
  if (m_hWnd)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Keeps just the side bits. With none set, the bar can be neither dragged by its gripper nor
// floated by a double click.
void CControlBar::EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }

// A bar with no side at all counts as horizontal, which matches OnSizeParent placing it at the
// top.
BOOL CControlBar::IsHorz() const {
  return (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || (m_dwStyle & CBRS_ALIGN_ANY) == 0;
}

// Shrinks rect in place and does not stop at zero. CalcFixedLayout needs the negative result;
// WM_NCCALCSIZE clamps it afterwards. The gripper takes room at the left of a horizontal bar and
// at the top of a vertical one, and none while the bar floats.
void CControlBar::CalcInsideRect(CRect &rect, BOOL bHorz) const {
  rect.left += m_cxLeftBorder;
  rect.right -= m_cxRightBorder;
  rect.top += m_cyTopBorder;
  rect.bottom -= m_cyBottomBorder;
  if (m_dwStyle & CBRS_BORDER_LEFT) rect.left += kBorderEdge;
  if (m_dwStyle & CBRS_BORDER_TOP) rect.top += kBorderEdge;
  if (m_dwStyle & CBRS_BORDER_RIGHT) rect.right -= kBorderEdge;
  if (m_dwStyle & CBRS_BORDER_BOTTOM) rect.bottom -= kBorderEdge;
  if ((m_dwStyle & CBRS_GRIPPER) && !IsFloating()) {
    if (bHorz)
      rect.left += kGripper;
    else
      rect.top += kGripper;
  }
}

CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  // Shrinking an empty rectangle gives the borders as negative sizes. With 2 on every side and a
  // gripper, left becomes 8 and right -2, so the width is -10 and size.cx is 10; the height -4
  // gives size.cy 4.
  CRect inside(0, 0, 0, 0);
  CalcInsideRect(inside, bHorz);
  CSize size(-inside.Width(), -inside.Height());
  if (bStretch && bHorz) size.cx = kWideAsTheSide;
  if (bStretch && !bHorz) size.cy = kWideAsTheSide;
  return size;
}

// The base bar has no items to wrap, so the wanted length is ignored and the mode bits choose the
// fixed layout.
CSize CControlBar::CalcDynamicLayout(int, DWORD nMode) {
  return CalcFixedLayout((nMode & LM_STRETCH) != 0, (nMode & LM_HORZ) != 0);
}

// A parent that is not a CFrameWnd leaves m_pDockSite null, and dragging, floating and docking are
// then off.
void CControlBar::JoinDockSite() {
  if (auto *frame = dynamic_cast<CFrameWnd *>(GetParent())) {
    m_pDockSite = frame;
    // Docking moves the bar into a dock bar; its commands and update
    // requests still go to the frame it was made in.
    if (!m_hWndOwner) SetOwner(frame);
    frame->AddControlBar(this);
  }
}

// The owner comes first because a docked bar's parent is a dock bar, while its commands belong to
// the owner set in JoinDockSite.
CCmdTarget *CControlBar::GetUpdateTarget() const {
  CWnd *owner = GetOwner();
  return owner ? owner : GetParent();
}

BOOL CControlBar::PreTranslateMessage(MSG *pMsg) { return CWnd::PreTranslateMessage(pMsg); }

// The parameter record is shared by the bars of one pass: each takes its strip from p->rect and
// leaves the rest to the next. In a free area of {0, 0, 400, 300}, a top bar 34 high gets {0, 0,
// 400, 34} and leaves top at 34. With bStretch the window is moved; without it the pass only
// measures into sizeTotal. A hidden bar takes no room.
LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam) {
  auto *p = reinterpret_cast<AFX_SIZEPARENTPARAMS *>(lParam);
  if (!p || !(GetStyle() & WS_VISIBLE)) return 0;
  DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
  BOOL horz = (align & CBRS_ORIENT_HORZ) != 0;
  CSize size = CalcFixedLayout(p->bStretch, horz || !align);
  CRect free(p->rect);
  CRect place = free;
  // Limits the wanted size to what is left, so a stretched length of 32767 becomes the free width
  // and a strip cannot run past the far edge.
  int width = std::min<int>(size.cx, free.Width());
  int height = std::min<int>(size.cy, free.Height());
  if (align & CBRS_ALIGN_TOP || !align) {
    place.bottom = place.top + height;
    p->rect.top += height;
  } else if (align & CBRS_ALIGN_BOTTOM) {
    place.top = place.bottom - height;
    p->rect.bottom -= height;
  } else if (align & CBRS_ALIGN_LEFT) {
    place.right = place.left + width;
    p->rect.left += width;
  } else {
    place.left = place.right - width;
    p->rect.right -= width;
  }
  if (horz || !align) {
    if (!p->bStretch) place.right = place.left + width;
  } else if (!p->bStretch) {
    place.bottom = place.top + height;
  }
  if (p->bStretch) {
    ::SetWindowPos(m_hWnd, nullptr, place.left, place.top, place.Width(), place.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    // Bars above one another add their heights and share the widest width: 300 by 30 and 200 by 20
    // total 300 by 50. Vertical bars swap the two roles.
    if (horz || !align) {
      p->sizeTotal.cy += height;
      p->sizeTotal.cx = std::max<LONG>(p->sizeTotal.cx, width);
    } else {
      p->sizeTotal.cx += width;
      p->sizeTotal.cy = std::max<LONG>(p->sizeTotal.cy, height);
    }
  }
  return 0;
}

// A hidden bar is not updated. The message's first parameter says whether a command without a
// handler is to be disabled.
LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  if (GetStyle() & WS_VISIBLE) OnUpdateCmdUI(nullptr, static_cast<BOOL>(wParam));
  return 0;
}

// Works in window coordinates, with the bar's own corner at (0, 0). The inside is clipped out
// first, so filling the whole rectangle reaches just the borders and does not wipe the control.
void CControlBar::PaintNonClient() {
  HDC dc = ::GetWindowDC(m_hWnd);
  if (!dc) return;
  RECT w;
  ::GetWindowRect(m_hWnd, &w);
  CRect whole(0, 0, w.right - w.left, w.bottom - w.top);
  CRect inside = whole;
  // Must be the same calculation as in WM_NCCALCSIZE; otherwise the painted frame and the real
  // client area would not meet.
  CalcInsideRect(inside, IsHorz());
  ::ExcludeClipRect(dc, inside.left, inside.top, inside.right, inside.bottom);
  ::FillRect(dc, &whole, ::GetSysColorBrush(COLOR_BTNFACE));
  RECT edge = whole;
  UINT sides = ((m_dwStyle & CBRS_BORDER_LEFT) ? BF_LEFT : 0u) |
               ((m_dwStyle & CBRS_BORDER_TOP) ? BF_TOP : 0u) |
               ((m_dwStyle & CBRS_BORDER_RIGHT) ? BF_RIGHT : 0u) |
               ((m_dwStyle & CBRS_BORDER_BOTTOM) ? BF_BOTTOM : 0u);
  if (sides) ::DrawEdge(dc, &edge, EDGE_ETCHED, sides);
  if ((m_dwStyle & CBRS_GRIPPER) && !IsFloating()) {
    // Two raised ridges along the leading edge.
    for (int k = 0; k < 2; ++k) {
      // Each ridge is 3 wide, so the two of them at offsets 0 and 3 fill the 6 of kGripper.
      RECT g = IsHorz() ? RECT{m_cxLeftBorder + 3 * k, inside.top + 1, m_cxLeftBorder + 3 * k + 3,
                               inside.bottom - 1}
                        : RECT{inside.left + 1, m_cyTopBorder + 3 * k, inside.right - 1,
                               m_cyTopBorder + 3 * k + 3};
      ::DrawEdge(dc, &g, BDR_RAISEDINNER, BF_RECT);
    }
  }
  ::ReleaseDC(m_hWnd, dc);
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCALCSIZE: {
      // The borders are the bar's non-client area: the control inside
      // lays its items out from its client origin.
      auto *r = reinterpret_cast<RECT *>(lParam);
      // The parameter may point to a RECT or to NCCALCSIZE_PARAMS. The latter begins with the
      // proposed window rectangle, so one cast serves both.
      if (r) {
        CRect c(*r);
        CalcInsideRect(c, IsHorz());
        // A window smaller than its borders would give an inverted client area: 8 wide with 8
        // taken at the left and 2 at the right leaves left 8 and right 6, so right is raised to 8.
        if (c.right < c.left) c.right = c.left;
        if (c.bottom < c.top) c.bottom = c.top;
        *r = c;
      }
      return 0;
    }
    case WM_NCPAINT:
      PaintNonClient();
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // A double click on a docked bar's border or gripper floats it where it is.
      if (m_pDockSite && m_pDockBar && !m_pDockBar->m_bFloating &&
          (m_dwDockStyle & CBRS_ALIGN_ANY)) {
        CRect r;
        GetWindowRect(&r);
        // Passes the present side bits along so that the floating frame is told the bar's
        // alignment.
        m_pDockSite->FloatControlBar(this, r.TopLeft(), m_dwStyle & CBRS_ALIGN_ANY);
        return 0;
      }
      break;
    case WM_NCLBUTTONDOWN:
      // The conditions of the double click plus a visible gripper: a bar without one cannot be
      // dragged. The position of a non-client message is already in screen coordinates.
      if (m_pDockSite && m_pDockBar && !m_pDockBar->m_bFloating &&
          (m_dwDockStyle & CBRS_ALIGN_ANY) && (m_dwStyle & CBRS_GRIPPER)) {
        BeginGripperDrag(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      // The captured mouse reports its release as a client message, so the point has to be
      // converted before it can be compared with the screen point of the press.
      if (m_bDragging) {
        CPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        ClientToScreen(&at);
        EndGripperDrag(at);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      // Clearing the flag before the capture goes means the later button release no longer counts
      // as a drop, and the bar stays where it was.
      if (m_bDragging && wParam == VK_ESCAPE) {
        m_bDragging = false;
        ::ReleaseCapture();
        return 0;
      }
      break;
    // If another window takes the mouse, the button release may not arrive here, so the drag ends
    // without moving the bar.
    case WM_CAPTURECHANGED:
      m_bDragging = false;
      break;
    case WM_DESTROY:
      m_bDragging = false;
      // Both the dock bar and the frame are told before the window is gone. Clearing m_pDockSite
      // turns off the later checks that depend on a frame.
      if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
      if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
      m_pDockSite = nullptr;
      break;
    case WM_NOTIFY:
      // Tips of a bar without CBRS_TOOLTIPS stay silent: no text, no tip.
      if (auto *hdr = reinterpret_cast<NMHDR *>(lParam);
          hdr && hdr->code == TTN_GETDISPINFOA && !(m_dwStyle & CBRS_TOOLTIPS))
        return 0;
      [[fallthrough]];
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
      // What the bar's controls (and tooltip) say is for the bar's owner,
      // unless the bar itself takes it (its message map, reflection).
      LRESULT result = 0;
      if (OnWndMsg(message, wParam, lParam, &result)) return result;
      CWnd *owner = GetOwner();
      // Comparing the handles keeps a bar that owns itself from sending the message to itself
      // without end.
      if (owner && owner->m_hWnd != m_hWnd) return owner->SendMessage(message, wParam, lParam);
      return DefWindowProc(message, wParam, lParam);
    }
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// The flag follows the real capture, not the request: if the bar did not get the mouse, no drag
// begins and a later release is ignored.
void CControlBar::BeginGripperDrag(CPoint screen) {
  m_ptDragFrom = screen;
  SetCapture();
  m_bDragging = ::GetCapture() == m_hWnd;
}

// The flag goes first because ReleaseCapture sends WM_CAPTURECHANGED back into WindowProc. A
// release at the very point of the press moves nothing. Otherwise the bar goes to the first
// allowed side whose zone holds the point, or else floats.
void CControlBar::EndGripperDrag(CPoint screen) {
  m_bDragging = false;
  ::ReleaseCapture();
  CFrameWnd *site = m_pDockSite;
  if (!site || screen == m_ptDragFrom) return;
  CRect to;
  GetWindowRect(&to);
  // Carries the window rectangle along by the distance the mouse travelled; a bar at (100, 50)
  // dragged from (105, 55) to (205, 75) lands at (200, 70).
  to.OffsetRect(screen - m_ptDragFrom);
  // A dock bar within reach of the point: an empty side is a strip along
  // the frame's edge as thick as the bar.
  const int reach = std::max<int>(kGripper * 2, std::min<int>(to.Width(), to.Height()));
  struct Side {
    DWORD align;
    UINT id;
  };
  constexpr Side kSides[] = {{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP},
                             {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                             {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT},
                             {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}};
  // The order settles a corner, where two zones overlap: top and bottom are tried before left and
  // right.
  for (const Side &side : kSides) {
    if (!(m_dwDockStyle & side.align)) continue;
    HWND dock = ::GetDlgItem(site->m_hWnd, static_cast<int>(side.id));
    if (!dock) continue;
    CRect zone;
    ::GetWindowRect(dock, &zone);
    // Widens a thin zone into the frame, leaving the outer edge alone. An empty top dock at 100 to
    // 100 with a reach of 30 accepts points from 100 up to, but not including, 130.
    if (side.align & CBRS_ALIGN_TOP) zone.bottom = std::max<LONG>(zone.bottom, zone.top + reach);
    if (side.align & CBRS_ALIGN_BOTTOM) zone.top = std::min<LONG>(zone.top, zone.bottom - reach);
    if (side.align & CBRS_ALIGN_LEFT) zone.right = std::max<LONG>(zone.right, zone.left + reach);
    if (side.align & CBRS_ALIGN_RIGHT) zone.left = std::min<LONG>(zone.left, zone.right - reach);
    if (!zone.PtInRect(screen)) continue;
    // Placed where it was let go: its leading edge at the point, in the row the point meets.
    CRect want(screen.x, screen.y, screen.x + to.Width(), screen.y + to.Height());
    site->DockControlBar(this, side.id, &want);
    return;
  }
  // Reached when no permitted side holds the point; the bar floats at the corner it was dragged
  // to.
  site->FloatControlBar(this, to.TopLeft(), m_dwStyle & CBRS_ALIGN_ANY);
}

// Nothing may touch the object after this call. m_bAutoDelete therefore suits just a bar made with
// new.
void CControlBar::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

// --- CToolBar -------------------------------------------------------------------------

namespace {

constexpr int kImagePadding = 7;  // the control's button around its image

// Updates of one button, by index.
class CToolCmdUI : public CCmdUI {
 public:
  explicit CToolCmdUI(CToolBar *bar) : m_bar(bar) {}
  // Works on the combined value of GetButtonStyle, where the disabled bit is already turned round
  // from the control's enabled bit.
  void Enable(BOOL bOn) override {
    m_bEnableChanged = TRUE;
    UINT style = m_bar->GetButtonStyle(static_cast<int>(m_nIndex));
    UINT next = bOn ? (style & ~static_cast<UINT>(TBBS_DISABLED))
                    : (style | static_cast<UINT>(TBBS_DISABLED));
    // A disabled button is not pressed either.
    if (!bOn) next &= ~static_cast<UINT>(TBBS_PRESSED);
    // SetButtonStyle takes the button out and puts it back, so an idle pass that changes nothing
    // must not get that far.
    if (next != style) m_bar->SetButtonStyle(static_cast<int>(m_nIndex), next);
  }
  // 1 means checked and 2 undecided; other values clear both. The comparison comes before
  // TBBS_CHECKBOX is added, so a button that has never been checked is not rebuilt just to gain
  // that bit.
  void SetCheck(int nCheck) override {
    UINT style = m_bar->GetButtonStyle(static_cast<int>(m_nIndex));
    UINT next = style & ~static_cast<UINT>(TBBS_CHECKED | TBBS_INDETERMINATE);
    if (nCheck == 1) next |= TBBS_CHECKED;
    if (nCheck == 2) next |= TBBS_INDETERMINATE;
    if (next != style) m_bar->SetButtonStyle(static_cast<int>(m_nIndex), next | TBBS_CHECKBOX);
  }
  void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
  void SetText(LPCTSTR) override {}  // buttons keep their labels

 private:
  CToolBar *m_bar;
};

}  // namespace

CToolBar::CToolBar() {
  m_cxLeftBorder = m_cxRightBorder = 2;
  m_cyTopBorder = m_cyBottomBorder = 2;
}

CToolBar::~CToolBar() {
  // The map's values are string indexes stored as pointers, so there is nothing behind them to
  // free.
  if (m_pStringMap) {
    m_pStringMap->RemoveAll();
    delete m_pStringMap;
  }
  if (m_hbmImageWell) ::DeleteObject(m_hbmImageWell);
}

BOOL CToolBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd *pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders,
                        UINT nID) {
  // The rectangle holds four extra widths, not a position; they add to the 2 the constructor gave
  // each side.
  m_cxLeftBorder += rcBorders.left;
  m_cxRightBorder += rcBorders.right;
  m_cyTopBorder += rcBorders.top;
  m_cyBottomBorder += rcBorders.bottom;
  m_dwStyle = dwStyle & CBRS_ALL;
  // The CCS_ bits keep the control from placing or sizing itself against its parent, which would
  // undo what OnSizeParent sets.
  DWORD style = windowStyleOf(dwStyle) | dwCtrlStyle | CCS_NOPARENTALIGN | CCS_NOMOVEY |
                CCS_NODIVIDER | CCS_NORESIZE;
  // The control always keeps tips: a bar may be given CBRS_TOOLTIPS after it
  // is made, and the bar's style decides whether they speak.
  style |= TBSTYLE_TOOLTIPS;
  if (!CWnd::Create(TOOLBARCLASSNAME, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID))
    return FALSE;
  // The control must know the record size before it is given buttons, so this comes ahead of the
  // other button messages.
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  // Sizes set before the window existed were just stored; this hands them to the control.
  SetSizes(m_sizeButton, m_sizeImage);
  JoinDockSite();
  return TRUE;
}

// The wrapper is one member whose handle is refreshed at every call. It does not own a window of
// its own, and the reference lives as long as the bar.
CToolBarCtrl &CToolBar::GetToolBarCtrl() const {
  m_ctrl.m_hWnd = m_hWnd;
  return m_ctrl;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
  m_sizeButton = sizeButton;
  m_sizeImage = sizeImage;
  if (!m_hWnd) return;
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
  SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
  Invalidate();
}

// Grows the borders and does not shrink them; the odd pixel goes below. With borders 2 and 2,
// buttons 22 high and a height of 31, the inside is 27 and the extra 5, so the borders become 4
// and 5. Asking for 31 again adds nothing.
void CToolBar::SetHeight(int cyHeight) {
  int inside = cyHeight - m_cyTopBorder - m_cyBottomBorder;
  int extra = std::max(0, inside - static_cast<int>(m_sizeButton.cy));
  m_cyTopBorder += extra / 2;
  m_cyBottomBorder += extra - extra / 2;
}

BOOL CToolBar::LoadBitmap(LPCTSTR lpszResourceName) {
  HBITMAP bmp = ::LoadBitmapA(AfxFindResourceHandle(lpszResourceName, RT_BITMAP), lpszResourceName);
  if (!bmp) return FALSE;
  BITMAP info{};
  ::GetObjectA(bmp, sizeof info, &info);
  // The number of images is the strip's width over one image's width, 160 / 16 = 10; an unset
  // width gives 0 instead of dividing by zero.
  int count = m_sizeImage.cx > 0 ? info.bmWidth / m_sizeImage.cx : 0;
  if (GetToolBarCtrl().AddBitmap(count, bmp) < 0) {
    ::DeleteObject(bmp);
    return FALSE;
  }
  // The old strip is dropped once the control has accepted the new one. After a failure the new
  // bitmap is deleted and m_hbmImageWell stays as it was.
  if (m_hbmImageWell) ::DeleteObject(m_hbmImageWell);
  m_hbmImageWell = bmp;
  return TRUE;
}

BOOL CToolBar::LoadToolBar(LPCTSTR lpszResourceName) {
  TOOLBAR_TEMPLATE t;
  if (!m_hWnd || !LoadToolbarTemplate(AfxFindResourceHandle(lpszResourceName, RT_TOOLBAR),
                                      lpszResourceName, &t))
    return FALSE;
  // Must come before LoadBitmap, which divides by the image width set here. Images of 16 by 15
  // give buttons of 23 by 22.
  SetSizes(CSize(t.width + kImagePadding, t.height + kImagePadding), CSize(t.width, t.height));
  if (!LoadBitmap(lpszResourceName)) return FALSE;
  std::vector<UINT> ids(t.ids.begin(), t.ids.end());
  return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

// Replaces all buttons. A null array makes nIDCount separators, and a count of 0 leaves the bar
// empty and still succeeds.
BOOL CToolBar::SetButtons(const UINT *lpIDArray, int nIDCount) {
  if (nIDCount < 0) return FALSE;
  while (SendMessage(TB_BUTTONCOUNT) > 0) SendMessage(TB_DELETEBUTTON, 0);
  int image = 0;
  std::vector<TBBUTTON> buttons(static_cast<size_t>(nIDCount));
  for (int i = 0; i < nIDCount; ++i) {
    TBBUTTON &b = buttons[static_cast<size_t>(i)];
    b.iString = -1;
    b.fsState = TBSTATE_ENABLED;
    UINT id = lpIDArray ? lpIDArray[i] : ID_SEPARATOR;
    b.idCommand = static_cast<int>(id);
    if (id == ID_SEPARATOR) {
      b.fsStyle = TBSTYLE_SEP;
      b.iBitmap = 0;  // the control's width
    } else {
      b.fsStyle = TBSTYLE_BUTTON;
      // Separators use up no image: the ids A, separator, B get images 0 and 1 for A and B.
      b.iBitmap = image++;
    }
  }
  if (nIDCount > 0 &&
      !SendMessage(TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())))
    return FALSE;
  m_bDelayedButtonLayout = TRUE;
  return TRUE;
}

// The control sets a bit for enabled, while TBBS_DISABLED sets the same bit for disabled, so it is
// flipped on the way out. SetButton expects a record in this flipped form; a record read straight
// with TB_GETBUTTON must not be passed to it.
void CToolBar::GetButton(int nIndex, TBBUTTON *pButton) const {
  *pButton = TBBUTTON{};
  SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(pButton));
  pButton->fsState ^= TBSTATE_ENABLED;  // as TBBS_DISABLED speaks it
}

// Replaces a button by deleting and inserting it at the same index. Both records are first turned
// back to the control's form, and the caller's is flipped again at the end so that its state comes
// back as it was given.
void CToolBar::SetButton(int nIndex, TBBUTTON *pButton) {
  TBBUTTON now{};
  GetButton(nIndex, &now);
  pButton->fsState ^= TBSTATE_ENABLED;
  now.fsState ^= TBSTATE_ENABLED;
  // The records are compared byte for byte, so leftover values in the reserved bytes would make
  // equal buttons look different.
  std::fill(std::begin(now.bReserved), std::end(now.bReserved), 0);
  std::fill(std::begin(pButton->bReserved), std::end(pButton->bReserved), 0);
  if (std::memcmp(&now, pButton, sizeof now) != 0) {
    DWORD style = GetStyle();
    // Hidden while it changes, so the bar is not drawn half made.
    ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style & ~WS_VISIBLE));
    SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(nIndex));
    SendMessage(TB_INSERTBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(pButton));
    ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
    Invalidate(FALSE);
  }
  pButton->fsState ^= TBSTATE_ENABLED;
}

int CToolBar::CommandToIndex(UINT nIDFind) const {
  return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, nIDFind));
}

UINT CToolBar::GetItemID(int nIndex) const {
  TBBUTTON b;
  GetButton(nIndex, &b);
  return static_cast<UINT>(b.idCommand);
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  *lpRect = RECT{0, 0, 0, 0};
  SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

// Packs the button style into the low word and the state into the high word, as the TBBS_ values
// expect. A plain button that is disabled, with no other state, reads as 0x00040000.
UINT CToolBar::GetButtonStyle(int nIndex) const {
  TBBUTTON b;
  GetButton(nIndex, &b);
  return MAKELONG(b.fsStyle, b.fsState);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
  TBBUTTON b;
  GetButton(nIndex, &b);
  // Undoes the packing of GetButtonStyle; just the low byte of each word survives.
  BYTE style = static_cast<BYTE>(LOWORD(nStyle)), state = static_cast<BYTE>(HIWORD(nStyle));
  if (b.fsStyle != style || b.fsState != state) {
    b.fsStyle = style;
    b.fsState = state;
    SetButton(nIndex, &b);
  }
}

void CToolBar::GetButtonInfo(int nIndex, UINT &nID, UINT &nStyle, int &iImage) const {
  TBBUTTON b;
  GetButton(nIndex, &b);
  nID = static_cast<UINT>(b.idCommand);
  nStyle = MAKELONG(b.fsStyle, b.fsState);
  iImage = b.iBitmap;
}

// Starts from the button's present record, so its text index and data value stay as they are.
void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
  TBBUTTON b;
  GetButton(nIndex, &b);
  b.idCommand = static_cast<int>(nID);
  b.iBitmap = iImage;
  b.fsStyle = static_cast<BYTE>(LOWORD(nStyle));
  b.fsState = static_cast<BYTE>(HIWORD(nStyle));
  SetButton(nIndex, &b);
  m_bDelayedButtonLayout = TRUE;
}

// Equal texts share one entry: m_pStringMap remembers the control's index for each text, so
// repeated calls do not keep adding strings to the control. The index is kept in the map's pointer
// value.
BOOL CToolBar::SetButtonText(int nIndex, LPCTSTR lpszText) {
  if (!lpszText) return FALSE;
  if (!m_pStringMap) m_pStringMap = new CMapStringToPtr;
  void *found = nullptr;
  INT_PTR index;
  // The return value decides, not the pointer: the control's first string has index 0, which is
  // stored as a null pointer.
  if (m_pStringMap->Lookup(lpszText, found)) {
    index = reinterpret_cast<INT_PTR>(found);
  } else {
    // The control's strings come as a list ended by an empty one.
    std::string list(lpszText);
    list.push_back('\0');
    list.push_back('\0');
    index = SendMessage(TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.data()));
    if (index < 0) return FALSE;
    m_pStringMap->SetAt(lpszText, reinterpret_cast<void *>(index));
  }
  TBBUTTON b;
  GetButton(nIndex, &b);
  b.iString = index;
  SetButton(nIndex, &b);
  m_bDelayedButtonLayout = TRUE;
  return TRUE;
}

// The control looks the text up by command id, not by index. A separator is answered here, and so
// is a button without text, for which the length is not positive.
CString CToolBar::GetButtonText(int nIndex) const {
  TBBUTTON b;
  GetButton(nIndex, &b);
  if (b.fsStyle & TBSTYLE_SEP) return CString();
  auto n = SendMessage(TB_GETBUTTONTEXT, static_cast<WPARAM>(b.idCommand));
  if (n <= 0) return CString();
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  SendMessage(TB_GETBUTTONTEXT, static_cast<WPARAM>(b.idCommand),
              reinterpret_cast<LPARAM>(buf.data()));
  return CString(buf.c_str());
}

// Walks the buttons row by row; x is the place in the row, y the top of the row and row its height
// so far. Three 23 by 22 buttons with a wrap on the second give a width of 46 and a height of 22 +
// 22 = 44.
CSize CToolBar::CalcSize(const std::vector<TBBUTTON> &buttons) {
  // Each button by its real rectangle in the control; a wrapping separator
  // takes no width and adds a gap as high as it is wide.
  CSize size(0, 0);
  int x = 0, y = 0, row = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const TBBUTTON &b = buttons[i];
    if (b.fsState & TBSTATE_HIDDEN) continue;
    RECT r{};
    SendMessage(TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    int cx = r.right - r.left, cy = r.bottom - r.top;
    bool sep = b.fsStyle & TBSTYLE_SEP;
    bool wraps = b.fsState & TBSTATE_WRAP;
    // A wrapping separator 8 wide counts as 0 wide and 8 high, so after a row of 22 the next row
    // starts 30 lower.
    if (sep && wraps) {
      cy = cx;
      cx = 0;
    }
    row = std::max(row, cy);
    size.cx = std::max<LONG>(size.cx, x + cx);
    size.cy = std::max<LONG>(size.cy, y + row);
    x += cx;
    if (wraps) {
      y += row + (sep ? cy : 0);
      x = 0;
      row = 0;
    }
  }
  return size;
}

// Marks the row ends in the given copies and returns the number of rows; CalcLayout passes the
// marks on to the control. With four buttons of 23 and a width of 50, the third reaches 69, so the
// second gets the wrap and the third starts again at 23: two rows. A width of 0 puts each plain
// button on a row of its own.
int CToolBar::WrapToolBar(std::vector<TBBUTTON> &buttons, int nWidth) {
  int x = 0, wraps = 0;
  auto widthOf = [&](size_t i) {
    RECT r{};
    SendMessage(TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    return static_cast<int>(r.right - r.left);
  };
  int n = static_cast<int>(buttons.size());
  for (int i = 0; i < n; ++i) {
    TBBUTTON &b = buttons[static_cast<size_t>(i)];
    b.fsState &= ~TBSTATE_WRAP;
    if (b.fsState & TBSTATE_HIDDEN) continue;
    x += widthOf(static_cast<size_t>(i));
    if (x <= nWidth) continue;
    // Break at the nearest plain separator of the row, else before this button.
    int j = i;
    // Stops at an earlier wrap, because that belongs to a finished row and must not be used twice.
    for (; j >= 0 && !(buttons[static_cast<size_t>(j)].fsState & TBSTATE_WRAP); --j) {
      const TBBUTTON &k = buttons[static_cast<size_t>(j)];
      if ((k.fsStyle & TBSTYLE_SEP) && k.idCommand == 0 && !(k.fsState & TBSTATE_HIDDEN)) break;
    }
    if (j >= 0 && !(buttons[static_cast<size_t>(j)].fsState & TBSTATE_WRAP)) {
      buttons[static_cast<size_t>(j)].fsState |= TBSTATE_WRAP;
      // Goes back to the break, so the buttons after it are measured again as the start of a new
      // row.
      i = j;
      x = 0;
      ++wraps;
      continue;
    }
    // No separator was found, so the last visible item before this one ends the row, passing over
    // separators that carry a command id. If the row has no such item, the button stays although
    // it is too wide.
    for (j = i - 1; j >= 0 && !(buttons[static_cast<size_t>(j)].fsState & TBSTATE_WRAP); --j) {
      const TBBUTTON &k = buttons[static_cast<size_t>(j)];
      if (k.fsState & TBSTATE_HIDDEN) continue;
      if ((k.fsStyle & TBSTYLE_SEP) && k.idCommand != 0) continue;
      buttons[static_cast<size_t>(j)].fsState |= TBSTATE_WRAP;
      i = j;
      x = 0;
      ++wraps;
      break;
    }
  }
  return wraps + 1;
}

// Reads the buttons from the control, chooses a width, wraps to it, sends changed wraps back and
// then measures. Despite its name it changes the control's layout, even without LM_COMMIT. A bar
// with CBRS_SIZE_FIXED keeps the wraps it has, and one without CBRS_SIZE_DYNAMIC gets one row or
// one column.
CSize CToolBar::CalcLayout(DWORD nMode, int nLength) {
  std::vector<TBBUTTON> buttons(static_cast<size_t>(SendMessage(TB_BUTTONCOUNT)));
  for (size_t i = 0; i < buttons.size(); ++i)
    SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&buttons[i]));
  CSize size(0, 0);
  if (!buttons.empty()) {
    if (!(m_dwStyle & CBRS_SIZE_FIXED)) {
      BOOL dynamic = (m_dwStyle & CBRS_SIZE_DYNAMIC) != 0;
      int width;
      if (!dynamic)
        width = (nMode & LM_HORZ) ? kWideAsTheSide : 0;
      else if (nMode & LM_MRUWIDTH)
        width = m_nMRUWidth;
      else if (nMode & LM_HORZDOCK)
        width = kWideAsTheSide;
      else if (nMode & LM_VERTDOCK)
        width = 0;
      else if (nLength == -1)
        width = IsFloating() ? m_nMRUWidth : ((nMode & LM_HORZ) ? kWideAsTheSide : 0);
      else {
        CRect inside(0, 0, 0, 0);
        CalcInsideRect(inside, (nMode & LM_HORZ) != 0);
        // The length covers the whole bar, and the inside width is negative by the borders: 200
        // with borders of 10 leaves 200 - 10 = 190 for buttons.
        width = nLength + inside.Width();
      }
      WrapToolBar(buttons, width);
    }
    // The control places its buttons by the wraps it is given.
    for (size_t i = 0; i < buttons.size(); ++i) {
      TBBUTTON now{};
      SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&now));
      if ((now.fsState ^ buttons[i].fsState) & TBSTATE_WRAP)
        SendMessage(TB_SETSTATE, static_cast<WPARAM>(buttons[i].idCommand),
                    MAKELPARAM(buttons[i].fsState, 0));
    }
    // Measured after the wrap states are sent, since CalcSize asks the control for the rectangles
    // that result from them.
    size = CalcSize(buttons);
    if ((nMode & LM_COMMIT) && IsFloating() && (m_dwStyle & CBRS_SIZE_DYNAMIC))
      m_nMRUWidth = size.cx;
    m_bDelayedButtonLayout = FALSE;
  }
  CRect inside(0, 0, 0, 0);
  CalcInsideRect(inside, (nMode & LM_HORZ) != 0);
  // Subtracting a negative inside size adds the borders back to the size of the buttons.
  size.cx -= inside.Width();
  size.cy -= inside.Height();
  // The base layout supplies the lower bound: the bare borders, or the stretched length along the
  // bar.
  CSize least = CControlBar::CalcFixedLayout((nMode & LM_STRETCH) != 0, (nMode & LM_HORZ) != 0);
  return CSize(std::max(size.cx, least.cx), std::max(size.cy, least.cy));
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  return CalcLayout((bStretch ? LM_STRETCH : 0) | (bHorz ? LM_HORZ : 0));
}

CSize CToolBar::CalcDynamicLayout(int nLength, DWORD nMode) {
  // A plain question about docking, with no length and nothing to commit, is answered as for a
  // fixed bar.
  if (nLength == -1 && !(nMode & (LM_MRUWIDTH | LM_COMMIT)) &&
      (nMode & (LM_HORZDOCK | LM_VERTDOCK)))
    return CalcFixedLayout((nMode & LM_STRETCH) != 0, (nMode & LM_HORZDOCK) != 0);
  return CalcLayout(nMode, nLength);
}

// The one state object is pointed at each button in turn. A handler's answer reaches the control
// through CToolCmdUI, which finds the button by m_nIndex; separators have no command and are left
// out.
void CToolBar::OnUpdateCmdUI(CFrameWnd *, BOOL bDisableIfNoHndler) {
  CToolCmdUI state(this);
  CCmdTarget *target = GetUpdateTarget();
  int n = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
  state.m_nIndexMax = static_cast<UINT>(n);
  for (int i = 0; i < n; ++i) {
    TBBUTTON b;
    GetButton(i, &b);
    if (b.fsStyle & TBSTYLE_SEP) continue;
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nID = static_cast<UINT>(b.idCommand);
    state.DoUpdate(target, bDisableIfNoHndler);
  }
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = CControlBar::WindowProc(message, wParam, lParam);
  if ((message == WM_MOUSEMOVE || message == WM_MOUSELEAVE) && (m_dwStyle & CBRS_FLYBY) && m_hWnd) {
    // The prompt of the button under the mouse in the frame's message pane,
    // a disabled one's too (it is never the hot item): it says why.
    int hot = -1;
    if (message == WM_MOUSEMOVE) {
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      hot = static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&at)));
      if (hot >= 0 && GetItemID(hot) == ID_SEPARATOR) hot = -1;
    }
    // The prompt is sent when the button under the mouse changes, not at each mouse move. Leaving
    // the bar gives -1, which brings back the idle message.
    if (hot != m_nHotFlyBy) {
      m_nHotFlyBy = hot;
      CWnd *owner = GetOwner();
      CWnd *top = owner ? owner->GetTopLevelParent() : nullptr;
      if (top)
        top->SendMessage(WM_SETMESSAGESTRING, hot >= 0 ? GetItemID(hot) : AFX_IDS_IDLEMESSAGE);
    }
  }
  return r;
}

// --- CStatusBar -----------------------------------------------------------------------

namespace {

// Turns a handler's answers into the look of the pane at m_nIndex: disabling hides its text
// without forgetting it, and a check makes the pane stand out.
class CStatusCmdUI : public CCmdUI {
 public:
  explicit CStatusCmdUI(CStatusBar *bar) : m_bar(bar) {}
  void Enable(BOOL bOn) override {
    m_bEnableChanged = TRUE;
    UINT style = m_bar->GetPaneStyle(static_cast<int>(m_nIndex));
    UINT next = bOn ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
    if (next != style) m_bar->SetPaneStyle(static_cast<int>(m_nIndex), next);
  }
  void SetCheck(int nCheck) override {
    UINT style = m_bar->GetPaneStyle(static_cast<int>(m_nIndex));
    UINT next = nCheck ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT);
    if (next != style) m_bar->SetPaneStyle(static_cast<int>(m_nIndex), next);
  }
  void SetText(LPCTSTR lpszText) override {
    m_bar->SetPaneText(static_cast<int>(m_nIndex), lpszText);
  }

 private:
  CStatusBar *m_bar;
};

// Returns 0 for an id without a lock key, so callers can use the result as the test as well.
int lockKeyOf(UINT id) {
  switch (id) {
    case ID_INDICATOR_CAPS:
      return VK_CAPITAL;
    case ID_INDICATOR_NUM:
      return VK_NUMLOCK;
    case ID_INDICATOR_SCRL:
      return VK_SCROLL;
  }
  return 0;
}

}  // namespace

CStatusBar::CStatusBar() {
  m_cxLeftBorder = m_cxRightBorder = 0;
  m_cyTopBorder = m_cyBottomBorder = 0;
}

CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, 0, dwStyle, nID);
}

BOOL CStatusBar::CreateEx(CWnd *pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
  m_dwStyle = dwStyle & CBRS_ALL;
  DWORD style = windowStyleOf(dwStyle) | dwCtrlStyle | CCS_NOPARENTALIGN | CCS_NOMOVEY |
                CCS_NODIVIDER | CCS_NORESIZE;
  // A frame that can be sized gets the grip in the bar's corner.
  if (pParentWnd && (pParentWnd->GetStyle() & WS_THICKFRAME)) style |= SBARS_SIZEGRIP;
  if (!CWnd::Create(STATUSCLASSNAME, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID))
    return FALSE;
  // Kept for SetIndicators, which must measure with the font the control draws with or the panes
  // would not fit. A stock font needs no deleting.
  m_hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont));
  JoinDockSite();
  return TRUE;
}

CStatusBarCtrl &CStatusBar::GetStatusBarCtrl() const {
  m_ctrl.m_hWnd = m_hWnd;
  return m_ctrl;
}

// Each id names both the command and the string that sets the pane's width. A string that cannot
// be loaded makes the result FALSE, but the other panes are still set up.
BOOL CStatusBar::SetIndicators(const UINT *lpIDArray, int nIDCount) {
  if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray)) return FALSE;
  m_items.assign(static_cast<size_t>(nIDCount), Item{});
  BOOL all = TRUE;
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, m_hFont);
  for (int i = 0; i < nIDCount; ++i) {
    Item &p = m_items[static_cast<size_t>(i)];
    p.nID = lpIDArray[i];
    if (p.nID == ID_SEPARATOR) continue;
    if (!p.strText.LoadString(p.nID)) {
      all = FALSE;
      continue;
    }
    SIZE sz{};
    ::GetTextExtentPoint32A(dc, p.strText, p.strText.GetLength(), &sz);
    p.cxText = sz.cx;
    // A lock key's pane shows the key's state from the start: a box shown
    // before the first idle update must not find them all lit.
    if (int vk = lockKeyOf(p.nID); vk && !(::GetKeyState(vk) & 1)) p.nStyle |= SBPS_DISABLED;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  // A leading separator becomes the message pane: no border, and as wide as the others leave room
  // for.
  if (nIDCount > 0 && m_items[0].nID == ID_SEPARATOR)
    m_items[0].nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
  UpdateAllPanes(TRUE, TRUE);
  return all;
}

// Sends the stored items to the control: the edges, the texts or both. Without a window or without
// items it does nothing.
void CStatusBar::UpdateAllPanes(BOOL bUpdateRects, BOOL bUpdateText) {
  if (!m_hWnd || m_items.empty()) return;
  int borders[3] = {0, 0, 0};
  GetStatusBarCtrl().GetBorders(borders);
  if (bUpdateRects) {
    CRect client;
    GetClientRect(&client);
    const int gap = borders[2];
    int fixed = 0;
    for (const Item &p : m_items)
      if (!(p.nStyle & SBPS_STRETCH)) fixed += p.cxText + kPaneExtra;
    // What the fixed panes, gaps, borders and grip leave over. Take a client of 400, no outer
    // border, gaps of 2, no grip, and texts of 30 and 34 after a stretched pane: 400 - 36 - 40 - 4
    // = 320. The right edges are then 320, 358 and 400.
    int room = client.Width() - 2 * borders[0] - fixed -
               gap * static_cast<int>(m_items.size() - 1) -
               ((GetStyle() & SBARS_SIZEGRIP) ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
    std::vector<int> edges;
    int x = borders[0];
    for (size_t i = 0; i < m_items.size(); ++i) {
      const Item &p = m_items[i];
      // In a window too narrow for the fixed panes the stretched pane gets 0 and not a negative
      // width.
      int w = (p.nStyle & SBPS_STRETCH) ? std::max(room, 0) : p.cxText + kPaneExtra;
      if (i > 0) x += gap;
      x += w;
      edges.push_back(x);
    }
    GetStatusBarCtrl().SetParts(static_cast<int>(edges.size()), edges.data());
  }
  if (bUpdateText)
    for (size_t i = 0; i < m_items.size(); ++i) {
      const Item &p = m_items[i];
      // Just the bits that describe drawing go to the control. A disabled pane is sent an empty
      // text while strText keeps the real one, so enabling it shows the text again.
      UINT type = p.nStyle & (SBPS_NOBORDERS | SBPS_POPOUT | SBPS_OWNERDRAW);
      GetStatusBarCtrl().SetText((p.nStyle & SBPS_DISABLED) ? "" : static_cast<LPCTSTR>(p.strText),
                                 static_cast<int>(i), static_cast<int>(type));
    }
}

int CStatusBar::CommandToIndex(UINT nIDFind) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].nID == nIDFind) return static_cast<int>(i);
  return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<size_t>(nIndex)].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  *lpRect = RECT{0, 0, 0, 0};
  GetStatusBarCtrl().GetRect(nIndex, lpRect);
}

CString CStatusBar::GetPaneText(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<size_t>(nIndex)].strText
                                            : CString();
}

// Null counts as empty text. Unchanged text returns early, which keeps repeated updates from
// redrawing. With bUpdate FALSE the text is stored and shown at the next update of the panes.
BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate) {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  Item &p = m_items[static_cast<size_t>(nIndex)];
  CString text(lpszNewText ? lpszNewText : "");
  if (p.strText.Compare(text) == 0) return TRUE;
  p.strText = text;
  if (bUpdate) UpdateAllPanes(FALSE, TRUE);
  return TRUE;
}

void CStatusBar::GetPaneInfo(int nIndex, UINT &nID, UINT &nStyle, int &cxWidth) const {
  if (nIndex < 0 || nIndex >= GetCount()) {
    nID = nStyle = 0;
    cxWidth = 0;
    return;
  }
  const Item &p = m_items[static_cast<size_t>(nIndex)];
  nID = p.nID;
  nStyle = p.nStyle;
  cxWidth = p.cxText;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  Item &p = m_items[static_cast<size_t>(nIndex)];
  p.nID = nID;
  p.nStyle = nStyle;
  // This is the text's width; UpdateAllPanes adds kPaneExtra, so callers should not include it.
  p.cxText = std::max(cxWidth, 0);
  UpdateAllPanes(TRUE, TRUE);
}

UINT CStatusBar::GetPaneStyle(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<size_t>(nIndex)].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  Item &p = m_items[static_cast<size_t>(nIndex)];
  if (p.nStyle == nStyle) return;
  // Of the style bits, just SBPS_STRETCH affects the widths, so other changes leave the edges
  // alone.
  bool resize = (p.nStyle ^ nStyle) & SBPS_STRETCH;
  p.nStyle = nStyle;
  UpdateAllPanes(resize, TRUE);
}

CSize CStatusBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  CSize size = CControlBar::CalcFixedLayout(bStretch, bHorz);
  // The base size holds the borders alone, 0 by default here, so the control's own height is
  // added.
  size.cy += StatusBarHeight(m_hWnd);
  return size;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd *, BOOL) {
  CStatusCmdUI state(this);
  CCmdTarget *target = GetUpdateTarget();
  state.m_nIndexMax = static_cast<UINT>(GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nID = m_items[static_cast<size_t>(i)].nID;
    if (state.m_nID == ID_SEPARATOR) continue;
    // Passes FALSE, whatever the frame asked for, so a pane is not blanked for want of a handler.
    // A handled pane skips the lock key check below, where the low bit of the key state says
    // whether the key is on.
    if (state.DoUpdate(target, FALSE)) continue;
    // The lock keys show whether they are on, when nobody says otherwise.
    if (int vk = lockKeyOf(state.m_nID)) state.Enable((::GetKeyState(vk) & 1) != 0);
  }
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The frame's prompts come as the bar's window text: pane 0's text.
  if (message == WM_SETTEXT && !m_items.empty()) SetPaneText(0, reinterpret_cast<LPCTSTR>(lParam));
  LRESULT r = CControlBar::WindowProc(message, wParam, lParam);
  // After the base call, so the control has handled its new size. The texts have not changed and
  // are not sent again.
  if (message == WM_SIZE) UpdateAllPanes(TRUE, FALSE);
  return r;
}

// --- CDialogBar -----------------------------------------------------------------------

CDialogBar::CDialogBar() {
  m_cxLeftBorder = m_cxRightBorder = 0;
  m_cyTopBorder = m_cyBottomBorder = 0;
}

CDialogBar::~CDialogBar() = default;

BOOL CDialogBar::Create(CWnd *pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID) {
  DIALOG_TEMPLATE t;
  if (!pParentWnd ||
      !LoadDialogTemplate(AfxFindResourceHandle(lpszTemplateName, RT_DIALOG), lpszTemplateName, &t))
    return FALSE;
  m_dwStyle = nStyle & CBRS_ALL;
  // A child of the frame: no caption or frame of its own; shown as asked.
  constexpr DWORD kDropped = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME |
                             WS_VISIBLE | WS_DISABLED | DS_CENTER;
  // Visibility comes from nStyle and not from the template, whose own WS_VISIBLE is among the
  // dropped bits.
  t.style = (t.style & ~kDropped) | WS_CHILD | (nStyle & WS_VISIBLE);
  t.exStyle = 0;
  t.x = t.y = 0;
  if (!AfxCreateDialog(this, &t, pParentWnd->m_hWnd)) return FALSE;
  SetDlgCtrlID(static_cast<int>(nID));
  CRect r;
  GetWindowRect(&r);
  // Taken from the finished window because the template measures in dialog units, while layout
  // needs pixels.
  m_sizeDefault = r.Size();
  JoinDockSite();
  return TRUE;
}

// The created size already covers the whole bar, so no borders are added; stretching replaces just
// the length along the side.
CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  if (bStretch)
    return bHorz ? CSize(kWideAsTheSide, m_sizeDefault.cy)
                 : CSize(m_sizeDefault.cx, kWideAsTheSide);
  return m_sizeDefault;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd *, BOOL bDisableIfNoHndler) {
  CCmdTarget *target = GetUpdateTarget();
  CCmdUI state;
  for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    int id = ::GetDlgCtrlID(h);
    // Controls without an id of their own, such as labels with -1 or 0xFFFF, have no command to
    // update.
    if (id <= 0 || id == 0xFFFF) continue;
    state.m_nID = static_cast<UINT>(id);
    state.m_pOther = CWnd::FromHandle(h);
    // Only buttons are disabled for want of a handler, as in dialogs.
    BOOL button = (::SendMessageA(h, WM_GETDLGCODE, 0, 0) &
                   (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
    state.DoUpdate(target, bDisableIfNoHndler && button);
  }
}
