// Docking: the frame's dock bars, bars docked in rows, floating in mini
// dock frames and docked again; the frame's control-bar list.
#include <algorithm>

#include "platform/mfc/afxext.h"
#include "platform/win/display/metrics.h"

IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CMiniFrameWnd)

namespace {

struct DockSide {
  DWORD align;
  UINT id;
};
// The order the frame makes them in, which is the order they take their edges.
constexpr DockSide kSides[] = {{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP},
                               {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                               {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT},
                               {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}};

// The mini frame's own style: a small caption, a system menu kept to
// itself, active with its owner; a dynamic bar's frame is sized, not moved,
// by its borders.
constexpr DWORD kMiniDockStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_MOVEFRAME |
                                 MFS_4THICKFRAME | MFS_SYNCACTIVE | MFS_BLOCKSYSMENU |
                                 FWS_SNAPTOBARS;

CDockBar *dockBarOf(CFrameWnd *frame, UINT id) {
  return dynamic_cast<CDockBar *>(CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, id)));
}

}  // namespace

// --- CDockBar ---------------------------------------------------------------------------

CDockBar::CDockBar(BOOL bFloating) : m_bFloating(bFloating) {
  m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
  m_arrBars.Add(nullptr);
}

CDockBar::~CDockBar() {
  // The bars outlive it (their owners delete them); they are docked nowhere.
  for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
    if (auto *bar = static_cast<CControlBar *>(m_arrBars[i])) bar->m_pDockBar = nullptr;
}

BOOL CDockBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
  m_dwStyle = dwStyle & CBRS_ALL;
  DWORD style =
      (dwStyle & ~static_cast<DWORD>(CBRS_ALL)) | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // The face colour shows where the docked bars leave room.
  LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW),
                                    reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  return CWnd::Create(cls, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID);
}

std::vector<std::vector<CControlBar *>> CDockBar::Rows() const {
  std::vector<std::vector<CControlBar *>> rows;
  for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i) {
    auto *bar = static_cast<CControlBar *>(m_arrBars[i]);
    if (!bar) {
      if (i + 1 < m_arrBars.GetSize()) rows.emplace_back();
      continue;
    }
    if (rows.empty()) rows.emplace_back();
    rows.back().push_back(bar);
  }
  rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto &r) { return r.empty(); }),
             rows.end());
  return rows;
}

int CDockBar::GetDockedCount() const {
  int n = 0;
  for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
    if (m_arrBars[i]) ++n;
  return n;
}

BOOL CDockBar::RemoveControlBar(CControlBar *pBar) {
  for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i) {
    if (m_arrBars[i] != pBar) continue;
    m_arrBars.RemoveAt(i);
    // A row left empty goes with it.
    if (m_arrBars[i - 1] == nullptr && (i >= m_arrBars.GetSize() || m_arrBars[i] == nullptr))
      m_arrBars.RemoveAt(i - 1);
    if (m_arrBars.GetSize() == 0) m_arrBars.Add(nullptr);
    pBar->m_pDockBar = nullptr;
    return TRUE;
  }
  return FALSE;
}

void CDockBar::DockControlBar(CControlBar *pBar, LPCRECT lpRect) {
  if (pBar->m_pDockBar) pBar->m_pDockBar->RemoveControlBar(pBar);
  BOOL horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
  // The row the rectangle meets, and its place in that row.
  INT_PTR insertAt = -1;
  if (lpRect) {
    CRect want(*lpRect);
    INT_PTR rowStart = 0;
    for (INT_PTR i = 0; i < m_arrBars.GetSize() && insertAt < 0; ++i) {
      auto *bar = static_cast<CControlBar *>(m_arrBars[i]);
      if (!bar) {
        rowStart = i;
        continue;
      }
      CRect r;
      bar->GetWindowRect(&r);
      bool meets = horz ? (want.top >= r.top && want.top < r.bottom)
                        : (want.left >= r.left && want.left < r.right);
      if (!meets) continue;
      // In this row: after every bar that starts before the rectangle.
      INT_PTR j = rowStart + 1;
      for (; j < m_arrBars.GetSize() && m_arrBars[j]; ++j) {
        CRect o;
        static_cast<CControlBar *>(m_arrBars[j])->GetWindowRect(&o);
        if ((horz ? o.left : o.top) > (horz ? want.left : want.top)) break;
      }
      insertAt = j;
    }
  }
  if (insertAt >= 0) {
    m_arrBars.InsertAt(insertAt, pBar);
  } else {
    // A row of its own at the end.
    if (m_arrBars.GetSize() == 0 || m_arrBars[m_arrBars.GetSize() - 1] != nullptr)
      m_arrBars.Add(nullptr);
    m_arrBars.Add(pBar);
    m_arrBars.Add(nullptr);
  }
  if (m_arrBars[m_arrBars.GetSize() - 1] != nullptr) m_arrBars.Add(nullptr);
  pBar->m_pDockBar = this;
  DWORD align = m_bFloating ? 0 : (m_dwStyle & CBRS_ALIGN_ANY);
  DWORD style = pBar->GetBarStyle() & ~static_cast<DWORD>(CBRS_ALIGN_ANY | CBRS_FLOATING);
  if (m_bFloating)
    style |= CBRS_FLOATING | (pBar->GetBarStyle() & CBRS_ALIGN_ANY);
  else
    style |= align;
  pBar->SetBarStyle(style);
  if (pBar->GetParent() != this) ::SetParent(pBar->m_hWnd, m_hWnd);
  if (!m_bFloating) pBar->m_nLastDockBarID = static_cast<UINT>(GetDlgCtrlID());
}

int CDockBar::SideLength(BOOL bHorz) const {
  CWnd *frame = GetParent();
  if (!frame || !frame->m_hWnd) return 0;
  CRect client;
  frame->GetClientRect(&client);
  if (bHorz) return client.Width();
  // A side column runs between the top and bottom rows.
  int length = client.Height();
  for (UINT id : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM}) {
    HWND row = ::GetDlgItem(frame->m_hWnd, id);
    if (!row || row == m_hWnd || !(::GetWindowLongA(row, GWL_STYLE) & WS_VISIBLE)) continue;
    CRect r;
    ::GetWindowRect(row, &r);
    length -= r.Height();
  }
  return length;
}

CSize CDockBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  (void)bHorz;
  BOOL horz = m_bFloating ? TRUE : (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
  CSize total(0, 0);
  // A docked row longer than the frame's side goes on in a line of its own
  // below (beside) it, so that no bar is cut at the frame's edge.
  const int room = m_bFloating ? 0 : SideLength(horz);
  int along = 0;  // where the next line starts, across the lines
  auto endLine = [&](int at, int thick) {
    along += thick;
    if (horz)
      total = CSize(std::max<int>(total.cx, at), along);
    else
      total = CSize(along, std::max<int>(total.cy, at));
  };
  for (const auto &row : Rows()) {
    int at = 0, thick = 0;
    for (CControlBar *bar : row) {
      if (!(bar->GetStyle() & WS_VISIBLE)) continue;
      CSize s = m_bFloating
                    ? bar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH | LM_COMMIT)
                    : bar->CalcDynamicLayout(-1, horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
      // A bar longer than the whole side is asked to fold its buttons
      // into lines as long as the side (a bar that cannot stays as it is).
      if (room > 0 && (horz ? s.cx : s.cy) > room)
        s = bar->CalcDynamicLayout(room, (horz ? LM_HORZ : LM_LENGTHY) | LM_COMMIT);
      const int length = horz ? s.cx : s.cy;
      if (room > 0 && at > 0 && at + length > room) {
        endLine(at, thick);
        at = thick = 0;
      }
      CRect place = horz ? CRect(at, along, at + s.cx, along + s.cy)
                         : CRect(along, at, along + s.cx, at + s.cy);
      ::SetWindowPos(bar->m_hWnd, nullptr, place.left, place.top, place.Width(), place.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
      at += length;
      thick = std::max<int>(thick, horz ? s.cy : s.cx);
    }
    endLine(at, thick);
  }
  if (bStretch && !m_bFloating) {
    if (horz && total.cy > 0) total.cx = 32767;
    if (!horz && total.cx > 0) total.cy = 32767;
  }
  return total;
}

// --- CMiniDockFrameWnd --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CMiniFrameWnd)
ON_WM_NCLBUTTONDBLCLK()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CMiniDockFrameWnd::CMiniDockFrameWnd() : m_wndDockBar(TRUE) {}

BOOL CMiniDockFrameWnd::Create(CWnd *pParent, DWORD dwBarStyle) {
  // No layout while it is being made.
  m_bInRecalcLayout = TRUE;
  DWORD style = kMiniDockStyle;
  if (dwBarStyle & CBRS_SIZE_DYNAMIC) style &= ~static_cast<DWORD>(MFS_MOVEFRAME);
  if (!CMiniFrameWnd::CreateEx(0, nullptr, nullptr, style, CRect(0, 0, 0, 0), pParent)) {
    m_bInRecalcLayout = FALSE;
    return FALSE;
  }
  DWORD align = (dwBarStyle & CBRS_ORIENT_VERT) ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP;
  if (!m_wndDockBar.Create(pParent, WS_CHILD | WS_VISIBLE | align | (dwBarStyle & CBRS_FLOAT_MULTI),
                           AFX_IDW_DOCKBAR_FLOAT)) {
    m_bInRecalcLayout = FALSE;
    return FALSE;
  }
  ::SetParent(m_wndDockBar.m_hWnd, m_hWnd);
  m_bInRecalcLayout = FALSE;
  return TRUE;
}

CControlBar *CMiniDockFrameWnd::GetFloatingBar() const {
  for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i)
    if (auto *bar = static_cast<CControlBar *>(m_wndDockBar.m_arrBars[i])) return bar;
  return nullptr;
}

void CMiniDockFrameWnd::RecalcLayout(BOOL) {
  if (m_bInRecalcLayout || !m_wndDockBar.m_hWnd) return;
  m_bInRecalcLayout = TRUE;
  // The frame fits the dock bar, which fits its bar.
  CSize size = m_wndDockBar.CalcFixedLayout(FALSE, TRUE);
  ::SetWindowPos(m_wndDockBar.m_hWnd, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  CRect r(0, 0, size.cx, size.cy);
  CalcWindowRect(&r);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.Width(), r.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_bInRecalcLayout = FALSE;
}

void CMiniDockFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
  CControlBar *bar = GetFloatingBar();
  if (nHitTest != HTCAPTION || !bar || !bar->m_pDockSite || !bar->m_nLastDockBarID) {
    CMiniFrameWnd::Default();
    (void)point;
    return;
  }
  CRect last = bar->m_rectLastDocked;
  bar->m_pDockSite->DockControlBar(bar, bar->m_nLastDockBarID,
                                   last.IsRectEmpty() ? nullptr : &last);
  // Docking it again emptied this frame, which has gone with it.
}

void CMiniDockFrameWnd::OnClose() {
  // Closing hides the bar with its frame; the bar stays where it is.
  if (CControlBar *bar = GetFloatingBar()) {
    if (bar->m_pDockSite) {
      bar->m_pDockSite->ShowControlBar(bar, FALSE, FALSE);
      return;
    }
  }
  CMiniFrameWnd::OnClose();
}

// --- the frame's bars -----------------------------------------------------------------------

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
  for (const DockSide &side : kSides) {
    if (!(dwDockStyle & side.align) || dockBarOf(this, side.id)) continue;
    auto *dock = new CDockBar;
    dock->m_bAutoDelete = TRUE;
    if (!dock->Create(this, WS_CHILD | WS_VISIBLE | side.align, side.id)) {
      delete dock;
      continue;
    }
    // Laid out in the order made, as the frame's other bars: top and bottom
    // rows span the frame, the side columns what they leave; a status bar
    // made before them spans the whole bottom.
  }
}

void CFrameWnd::DockControlBar(CControlBar *pBar, UINT nDockBarID, LPCRECT lpRect) {
  if (!pBar) return;
  CDockBar *dock = nDockBarID ? dockBarOf(this, nDockBarID) : nullptr;
  if (!dock) {
    // Any side the bar may dock on, in the frame's order.
    for (const DockSide &side : kSides)
      if ((pBar->m_dwDockStyle & side.align) && (dock = dockBarOf(this, side.id))) break;
  }
  if (!dock) return;
  pBar->m_pDockSite = this;
  CMiniDockFrameWnd *oldFrame =
      pBar->m_pDockBar && pBar->m_pDockBar->m_bFloating
          ? dynamic_cast<CMiniDockFrameWnd *>(pBar->m_pDockBar->GetParent())
          : nullptr;
  dock->DockControlBar(pBar, lpRect);
  // The emptied floating frame goes once this message is done with it.
  if (oldFrame && oldFrame->m_wndDockBar.GetDockedCount() == 0) {
    oldFrame->ShowWindow(SW_HIDE);
    oldFrame->PostMessage(WM_CLOSE);
  }
  RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar *pBar, CPoint point, DWORD dwStyle) {
  if (!pBar) return;
  pBar->m_pDockSite = this;
  CDockBar *from = pBar->m_pDockBar;
  if (from && from->m_bFloating) {
    // Already floating: its frame moves.
    if (CWnd *frame = from->GetParent())
      ::SetWindowPos(frame->m_hWnd, nullptr, point.x, point.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (from) {
    pBar->GetWindowRect(&pBar->m_rectLastDocked);
    pBar->m_nLastDockBarID = static_cast<UINT>(from->GetDlgCtrlID());
  }
  CRuntimeClass *cls =
      m_pFloatingFrameClass ? m_pFloatingFrameClass : RUNTIME_CLASS(CMiniDockFrameWnd);
  auto *frame = dynamic_cast<CMiniDockFrameWnd *>(cls->CreateObject());
  if (!frame) return;
  DWORD barStyle =
      (pBar->GetBarStyle() & ~static_cast<DWORD>(CBRS_ALIGN_ANY)) | (dwStyle & CBRS_ALIGN_ANY);
  if (!frame->Create(this, barStyle)) {
    delete frame;
    return;
  }
  pBar->SetBarStyle(barStyle);
  frame->m_wndDockBar.DockControlBar(pBar);
  ::SetWindowPos(frame->m_hWnd, nullptr, point.x, point.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  frame->RecalcLayout();
  CString title;
  pBar->GetWindowText(title);
  frame->SetWindowText(title);
  frame->ShowWindow((pBar->GetStyle() & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar *pBar, BOOL bShow, BOOL bDelay) {
  if (!pBar) return;
  pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
  if (pBar->m_pDockBar && pBar->m_pDockBar->m_bFloating) {
    if (CWnd *frame = pBar->m_pDockBar->GetParent()) {
      if (auto *mini = dynamic_cast<CMiniDockFrameWnd *>(frame)) mini->RecalcLayout();
      frame->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
    }
  }
  if (bDelay)
    DelayRecalcLayout();
  else
    RecalcLayout();
}

CControlBar *CFrameWnd::GetControlBar(UINT nID) {
  for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
    auto *bar = static_cast<CControlBar *>(m_listControlBars.GetNext(pos));
    if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == nID) return bar;
  }
  return nullptr;
}

void CFrameWnd::AddControlBar(CControlBar *pBar) {
  if (pBar && !m_listControlBars.Find(pBar)) m_listControlBars.AddTail(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar *pBar) {
  if (POSITION pos = m_listControlBars.Find(pBar)) m_listControlBars.RemoveAt(pos);
}
