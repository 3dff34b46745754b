/*
 * Manages the image windows inside an MDI client that may span several monitors: fills one monitor
 * with a frame, places frames in a rows-by-columns grid per monitor, cycles frames that share a
 * cell and draws their borders. A frame remembers its cell, its monitor and the rectangle it had
 * before filling the monitor, and restoring prefers the current grid over that rectangle. When the
 * client changes, it first makes filled frames refit, then has the shell tile each monitor again.
 * Toolbar buttons, caption double clicks and system commands all lead to the same maximise and
 * restore method.
 */
#include "viewer/views/MMchildWnd.h"

#include <algorithm>
#include <vector>

#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxole.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "ui/MultiMon.h"
#include "ui/QyUIDropDownToolBar.h"
#include "viewer/views/MMcontextMenu.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/views/MMdisplaySession.h"

namespace {

// The tile-mode toolbar button's command.
constexpr UINT kCmdTileMode = 38183;

// Buttons of the caption toolbar (low word of its message's wParam).
enum : int {
  kButtonNext = 1,
  kButtonPrev = 2,
  kButtonRestore = 3,
  kButtonMaximize = 4,
  kButtonClose = 5
};
// High word of that wParam: a press on the bar that starts a drag.
constexpr int kToolbarDrag = 1;

// Kinds of MMcycleCellFrames.
enum : int32_t { kCycleCount = 0, kCycleNext = 1, kCyclePrev = 2 };

// The low four bits of a system command are the system's own.
constexpr UINT kSysCommandMask = 0xFFF0;

const COLORREF kBorderWhite = RGB(255, 255, 255);
const COLORREF kGrey = RGB(127, 127, 127);
const COLORREF kBorderRed = RGB(255, 0, 0);

// The cell frame's 8 x 8 pattern (rows, most significant bit left).
constexpr uint8_t kCellPattern[8] = {0xC3, 0xC3, 0x3C, 0x3C, 0x3C, 0x3C, 0xC3, 0xC3};

// Both hooks stay null until set; without them DragImage returns 0 and the client's context menu
// does nothing.
MMviewDragSourceFactory g_dragSourceFactory = nullptr;
MMmdiClientMenuHandler g_clientMenuHandler = nullptr;

// Changes only the stacking order: the frame is neither moved, resized nor activated.
constexpr UINT kZorderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

void moveTo(CWnd *wnd, const RECT &r) {
  wnd->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

CMMframeView *imageView(CView *view) { return dynamic_cast<CMMframeView *>(view); }

}  // namespace

void MMsetViewDragSourceFactory(MMviewDragSourceFactory factory) { g_dragSourceFactory = factory; }

void MMsetMdiClientMenuHandler(MMmdiClientMenuHandler handler) { g_clientMenuHandler = handler; }

// --- CMMchildWnd ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMMchildWnd, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CMMchildWnd, CMDIChildWnd)
ON_WM_NCLBUTTONDBLCLK()
ON_WM_SYSCOMMAND()
ON_WM_NCPAINT()
ON_WM_NCHITTEST()
ON_WM_NCACTIVATE()
ON_WM_CONTEXTMENU()
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgFrameSizeChanged], &CMMchildWnd::OnFrameSizeChanged)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgDropDownToolbar], &CMMchildWnd::OnDropDownToolbar)
ON_UPDATE_COMMAND_UI(kCmdTileMode, &CMMchildWnd::OnUpdateTileMode)
ON_WM_CLOSE()
END_MESSAGE_MAP()

void CMMchildWnd::OnClose() {
  // A true result ends the handling here, so the base class does not destroy the frame now.
  if (MMdeferFrameClose(this)) return;
  CMDIChildWnd::OnClose();
}

// The toolbar's window is destroyed before its object, so no window message can reach a deleted
// object.
CMMchildWnd::~CMMchildWnd() {
  if (m_captionToolbar) {
    if (m_captionToolbar->GetSafeHwnd()) m_captionToolbar->DestroyWindow();
    delete m_captionToolbar;
  }
}

// Looks only among windows that already have a permanent object; null before the frame has a
// window or when its parent is of another class.
CMMmdiClient *CMMchildWnd::GetMdiClient() const {
  if (!m_hWnd) return nullptr;
  return dynamic_cast<CMMmdiClient *>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

// Maps both corners from screen to client coordinates, the form MoveWindow expects for a child
// window, so the result can be stored and used for a restore.
RECT CMMchildWnd::WindowRectInClient() {
  RECT r;
  GetWindowRect(&r);
  ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// Returns 1 once a drag was run, whatever the drop did, and 0 when there is no image view, no
// factory or no data source.
int32_t CMMchildWnd::DragImage(int32_t x, int32_t y) {
  CMMframeView *view = imageView(GetActiveView());
  if (!view || !g_dragSourceFactory) return 0;
  MDIActivate();
  // Selecting comes before the source is filled, because the selection decides which formats are
  // offered.
  view->SelectTileAt(x, y);
  COleDataSource *source = g_dragSourceFactory(GetActiveView());
  if (!source) return 0;
  if (view->HasCurrentTile()) {
    // Delayed formats are only announced here; their data is rendered when a drop target asks for
    // it.
    source->DelayRenderData(kMMformatTile);
    source->DelayRenderData(kMMformatView);
  }
  source->DelayRenderData(CF_DIB);
  // OLE starts the drag only once the pointer leaves this rectangle, here the frame's client area
  // in screen coordinates.
  RECT start;
  GetClientRect(&start);
  ClientToScreen(&start);
  source->DoDragDrop(DROPEFFECT_COPY, &start);
  // The data source is reference counted, so it is released rather than deleted; another holder
  // may still need it.
  source->InternalRelease();
  return 1;
}

void CMMchildWnd::ShowCaptionToolbar() {
  // Null when no window of this thread has the keyboard focus, as when another application is in
  // front; the toolbar then stays away.
  if (!::GetFocus()) return;
  // Created on first use and kept until the frame is destroyed. A failed creation resets the
  // pointer, so the next call tries again.
  if (!m_captionToolbar) {
    m_captionToolbar = new CQyUIDropDownToolBar;
    if (!m_captionToolbar->Create(this, MMgetMessage(kMMmsgDropDownToolbar))) {
      delete m_captionToolbar;
      m_captionToolbar = nullptr;
      return;
    }
  }
  m_captionToolbar->SetMode(IsScreenMaximized() ? 1 : 0);
  // The count kind moves nothing; next and previous make sense only with at least two frames in
  // the cell.
  const bool company = CycleCellFrames(kCycleCount, false, m_tileScreen, m_tileCell, nullptr) >= 2;
  m_captionToolbar->EnableFirstControl(company);
  m_captionToolbar->EnableSecondControl(company);
  m_captionToolbar->Activate();
}

// The centre decides for a frame lying across two monitors: with edges at 1000 and 2000, the
// monitor holding x = 1500 is taken.
int32_t CMMchildWnd::GetScreenIndex() {
  RECT r;
  GetWindowRect(&r);
  return MultiMonScreenFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Only the flag is cleared; the cell and screen numbers keep their last values.
void CMMchildWnd::ClearTileCell() {
  if (IsScreenMaximized()) ScreenMaximize(2);
  m_tiled = 0;
}

void CMMchildWnd::SetTileCell(int32_t cell, int32_t screen) {
  m_tileCell = cell;
  m_tileScreen = screen;
  m_tiled = 1;
}

int32_t CMMchildWnd::NextFrameInCell(int32_t sameClassOnly) {
  if (sameClassOnly) return sameClassOnly;
  return CycleCellFrames(kCycleNext, IsScreenMaximized(), m_tileScreen, m_tileCell, nullptr);
}

int32_t CMMchildWnd::PrevFrameInCell(int32_t sameClassOnly) {
  if (sameClassOnly) return sameClassOnly;
  return CycleCellFrames(kCyclePrev, IsScreenMaximized(), m_tileScreen, m_tileCell, nullptr);
}

// The temporary window object from FromHandle is enough, since the walk uses only its handle.
int32_t CMMchildWnd::CycleCellFrames(int32_t kind, bool maximised, int32_t screen, int32_t cell,
                                     CRuntimeClass *frameClass) {
  return MMcycleCellFrames(CWnd::FromHandle(::GetParent(m_hWnd)), kind, maximised, screen, cell,
                           frameClass);
}

// Leaves the old cell first, which also ends a filled monitor, so the shell tiles a frame of
// ordinary size.
int32_t CMMchildWnd::MoveToScreen(int32_t screen) {
  ClearTileCell();
  if (MMshell *shell = MMgetShell()) shell->TileChildWindows(screen, -1);
  return 1;
}

// The bit is toggled only when it differs, which leaves the other bits of m_state alone.
void CMMchildWnd::SetScreenMaximized(bool on) {
  if (IsScreenMaximized() != on) m_state ^= kScreenMaximized;
}

// Mode 1 fills the monitor, any other value restores. Restoring returns 0 and changes nothing when
// no rectangle was ever saved.
int32_t CMMchildWnd::ScreenMaximize(int32_t mode) {
  if (mode == 1) {
    // Skipped for a frame that already fills the monitor, whose big rectangle would otherwise
    // replace the one to return to, and for an icon, whose rectangle is not a working size.
    if (!IsIconic() && !IsScreenMaximized()) m_savedRect = WindowRectInClient();
    FitToScreen();
    SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, kZorderOnly);
    SetScreenMaximized(true);
  } else {
    if (::IsRectEmpty(&m_savedRect)) return 0;
    RestoreTilePlacement();
    SetScreenMaximized(false);
  }
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return 1;
}

// Result in screen coordinates: the client area, cut down to the monitor under the centre of this
// frame when there are several.
void CMMchildWnd::GetScreenWorkRect(RECT *rect) {
  HWND client = ::GetParent(m_hWnd);
  RECT area;
  ::GetClientRect(client, &area);
  ::MapWindowPoints(client, nullptr, reinterpret_cast<POINT *>(&area), 2);
  if (MultiMonIsMultiScreen()) {
    RECT mine;
    GetClientRect(&mine);
    ClientToScreen(&mine);
    RECT slice = area;
    MultiMonGetScreenRect(
        MultiMonScreenFromPoint((mine.left + mine.right) / 2, (mine.top + mine.bottom) / 2),
        &slice);
    RECT cut{std::max(area.left, slice.left), std::max(area.top, slice.top),
             std::min(area.right, slice.right), std::min(area.bottom, slice.bottom)};
    if (cut.left > cut.right) std::swap(cut.left, cut.right);
    if (cut.top > cut.bottom) std::swap(cut.top, cut.bottom);
    area = cut;
  }
  *rect = area;
}

// The area arrives in screen coordinates, while a child window is moved in those of its parent.
void CMMchildWnd::FitToScreen() {
  RECT r;
  GetScreenWorkRect(&r);
  ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT *>(&r), 2);
  moveTo(this, r);
}

// Gives a cell in client coordinates, or an empty rectangle when there is none. In an area of 1000
// x 800 with 2 rows and 2 columns, cell 3 is row 1, column 1, that is (500, 400) to (1000, 800).
// Pixels left over by the division stay unused at the right and bottom.
void CMMchildWnd::GetTileCellRect(RECT *rect, int32_t cell, int32_t screen, int32_t rows,
                                  int32_t columns) {
  ::SetRectEmpty(rect);
  // Counts below 1 and cells outside the grid have no rectangle.
  if (rows < 1 || columns < 1 || cell < 0 || cell / columns >= rows) return;
  HWND client = ::GetParent(m_hWnd);
  RECT area;
  ::GetClientRect(client, &area);
  if (MultiMonIsMultiScreen()) {
    RECT slice;
    if (!MultiMonGetScreenRect(screen, &slice)) return;
    ::MapWindowPoints(nullptr, client, reinterpret_cast<POINT *>(&slice), 2);
    if (!::IntersectRect(&area, &area, &slice)) return;
  }
  const int32_t height = (area.bottom - area.top) / rows;
  const int32_t width = (area.right - area.left) / columns;
  if (width < 1 || height < 1) return;
  const int32_t row = cell / columns, column = cell % columns;
  rect->left = area.left + column * width;
  rect->top = area.top + row * height;
  rect->right = rect->left + width;
  rect->bottom = area.top + (row + 1) * height;
}

// The cell is recorded only after its rectangle proved usable, so a failed call leaves the frame's
// placement and cell as they were.
int32_t CMMchildWnd::MoveToTileCell(int32_t cell, int32_t screen, int32_t rows, int32_t columns) {
  RECT r;
  GetTileCellRect(&r, cell, screen, rows, columns);
  if (::IsRectEmpty(&r)) return 0;
  SetTileCell(cell, screen);
  moveTo(this, r);
  return 1;
}

// Asks for the tile mode as it is now, so a grid changed while the frame filled the monitor is
// respected. The saved rectangle serves when there is no tile mode or the cell lies outside the
// grid.
void CMMchildWnd::RestoreTilePlacement() {
  RECT target{};
  if (MMhasTileMode(m_tileScreen)) {
    int32_t columns = 0, rows = 0;
    MMgetTileMode(&columns, &rows, m_tileScreen);
    GetTileCellRect(&target, m_tileCell, m_tileScreen, rows, columns);
  }
  if (::IsRectEmpty(&target)) target = m_savedRect;
  moveTo(this, target);
}

// The clip box of a client device context covers its visible part, so it is empty when nothing of
// the client area can be seen.
bool CMMchildWnd::IsObscured() {
  HDC dc = ::GetDC(m_hWnd);
  RECT box{};
  ::GetClipBox(dc, &box);
  ::ReleaseDC(m_hWnd, dc);
  return ::IsRectEmpty(&box);
}

void CMMchildWnd::ShowCaption(bool on) {
  if (IsCaptionShown() == on) return;
  m_captionShown = on ? 1 : 0;
  const DWORD styles = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  ModifyStyle(on ? 0 : styles, on ? styles : 0);
  // Windows keeps using the old frame metrics after a style change until SWP_FRAMECHANGED makes it
  // recalculate them.
  SetWindowPos(nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void CMMchildWnd::OnSysCommand(UINT nID, LPARAM lParam) {
  switch (nID & kSysCommandMask) {
    case SC_MAXIMIZE:
      if (IsIconic()) {
        // ScreenMaximize does not restore an icon, so both commands are posted: the restore is
        // handled first and the second command then finds an ordinary window.
        PostMessage(WM_SYSCOMMAND, SC_RESTORE);
        PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
      } else {
        ScreenMaximize(1);
      }
      return;
    case SC_RESTORE:
      // An icon is restored by the base class; only a frame that is not one goes back to its cell
      // or saved rectangle.
      if (IsIconic()) break;
      ScreenMaximize(2);
      return;
    default:
      break;
  }
  CMDIChildWnd::OnSysCommand(nID, lParam);
}

// Replaces the usual MDI maximising, which would fill the whole client area instead of one
// monitor.
void CMMchildWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
  if (nHitTest == HTCAPTION) {
    ScreenMaximize(IsScreenMaximized() ? 2 : 1);
    return;
  }
  CMDIChildWnd::OnNcLButtonDblClk(nHitTest, point);
}

LRESULT CMMchildWnd::OnNcHitTest(CPoint point) {
  const LRESULT hit = CMDIChildWnd::OnNcHitTest(point);
  // The codes from HTLEFT to HTBOTTOMRIGHT are the sizing borders, so a frame without caption
  // cannot be resized with the mouse.
  if (!IsCaptionShown() && hit >= HTLEFT && hit <= HTBOTTOMRIGHT) return HTNOWHERE;
  return hit;
}

BOOL CMMchildWnd::OnNcActivate(BOOL bActive) {
  const int32_t active = bActive ? 1 : 0;
  // The flag is stored before painting because PaintOwnBorder picks its colour from it. Repeated
  // messages with the same state cause no extra repaint.
  if (active != m_active) {
    m_active = active;
    SendMessage(WM_NCPAINT, 1);
  }
  return CMDIChildWnd::OnNcActivate(bActive);
}

void CMMchildWnd::OnNcPaint() {
  if (IsCaptionShown()) {
    CMDIChildWnd::OnNcPaint();
    return;
  }
  PaintOwnBorder();
}

void CMMchildWnd::PaintOwnBorder() {
  const bool workspace = MMgetDisplayHost()->GetWorkspaceColor();
  // The border also stays lit while the caption toolbar is shown, even if the frame itself is
  // inactive.
  const bool lit = m_active || (m_captionToolbar && m_captionToolbar->IsShown());
  COLORREF colour;
  if (workspace)
    colour = lit ? kBorderWhite : kGrey;
  else
    colour = lit ? kBorderRed : ::GetSysColor(COLOR_INACTIVEBORDER);
  HDC dc = ::GetWindowDC(m_hWnd);
  if (!dc) return;
  HBRUSH brush = ::CreateSolidBrush(colour);
  RECT r;
  // Shifted to start at (0, 0), the origin of a window device context.
  GetWindowRect(&r);
  ::OffsetRect(&r, -r.left, -r.top);
  const int bx = ::GetSystemMetrics(SM_CXBORDER), by = ::GetSystemMetrics(SM_CYBORDER);
  const int fx = ::GetSystemMetrics(SM_CXFRAME), fy = ::GetSystemMetrics(SM_CYFRAME);
  // The rings are drawn from the outside in and share one brush. With a border of 1 and a frame of
  // 4 pixels they are 1, 3 and 1 wide, 5 pixels in all.
  const SIZE rings[3] = {{bx, by}, {fx - bx, fy - by}, {bx, by}};
  for (const SIZE &ring : rings) {
    const RECT bands[4] = {{r.left, r.top, r.left + ring.cx, r.bottom},
                           {r.right - ring.cx, r.top, r.right, r.bottom},
                           {r.left, r.top, r.right, r.top + ring.cy},
                           {r.left, r.bottom - ring.cy, r.right, r.bottom}};
    for (const RECT &band : bands) ::FillRect(dc, &band, brush);
    ::InflateRect(&r, -ring.cx, -ring.cy);
  }
  ::DeleteObject(brush);
  ::ReleaseDC(m_hWnd, dc);
}

// Deliberately empty: the default handling would pass the message to the parent, where the client
// opens its own menu.
void CMMchildWnd::OnContextMenu(CWnd *, CPoint) {}

LRESULT CMMchildWnd::OnFrameSizeChanged(WPARAM, LPARAM) {
  if (IsScreenMaximized()) FitToScreen();
  return 0;
}

LRESULT CMMchildWnd::OnDropDownToolbar(WPARAM wParam, LPARAM lParam) {
  int32_t done = 0;
  switch (LOWORD(wParam)) {
    case kButtonNext:
      done = NextFrameInCell(0);
      break;
    case kButtonPrev:
      done = PrevFrameInCell(0);
      break;
    case kButtonRestore:
      done = ScreenMaximize(2);
      break;
    case kButtonMaximize:
      done = ScreenMaximize(1);
      break;
    case kButtonClose:
      // Posted rather than sent, so this toolbar message is finished before closing can destroy
      // the frame and its toolbar.
      done = PostMessage(WM_CLOSE) ? 1 : 0;
      break;
    default:
      break;
  }
  if (HIWORD(wParam) == kToolbarDrag) {
    // The cast to a signed 16-bit value keeps coordinates left of or above the primary monitor
    // negative.
    DragImage(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
    return 1;
  }
  return done;
}

// The update call serves as the occasion to refresh the button's icon for the monitor this frame
// is on; full tile mode is passed as 0 columns and 0 rows.
void CMMchildWnd::OnUpdateTileMode(CCmdUI *pCmdUI) {
  (void)pCmdUI;
  MMshell *shell = MMgetShell();
  if (!shell) return;
  const int32_t screen = GetScreenIndex();
  int32_t columns = 0, rows = 0;
  if (!MMisFullTileMode(screen)) MMgetTileMode(&columns, &rows, screen);
  shell->SetTileModeButtonIcon(columns, rows);
}

// --- CMMmdiClient ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMMmdiClient, CWnd)

BEGIN_MESSAGE_MAP(CMMmdiClient, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_WINDOWPOSCHANGED()
ON_WM_CONTEXTMENU()
ON_WM_MEASUREITEM()
ON_MESSAGE(kMMmsgRunMenuChoice, &CMMmdiClient::OnRunMenuChoice)
END_MESSAGE_MAP()

LRESULT CMMmdiClient::OnRunMenuChoice(WPARAM, LPARAM lParam) {
  MMrunMenuChoice(lParam);
  return 0;
}

// Result in client coordinates; false when the monitor does not exist or the client does not reach
// onto it.
bool CMMmdiClient::GetScreenArea(int32_t screen, RECT *area) {
  GetClientRect(area);
  if (!MultiMonIsMultiScreen()) return true;
  RECT slice;
  if (!MultiMonGetScreenRect(screen, &slice)) return false;
  ScreenToClient(&slice);
  return ::IntersectRect(area, area, &slice) != FALSE;
}

// Needs room for rows * columns rectangles in out, filled row by row. All cells get the same size,
// with gap pixels around them.
bool CMMmdiClient::GetTileCellRects(int32_t rows, int32_t columns, int32_t screen, RECT *out,
                                    int32_t gap) {
  if (rows < 1 || columns < 1 || !out) return false;
  RECT area;
  if (!GetScreenArea(screen, &area)) return false;
  const int32_t availableW = area.right - area.left - gap * (columns + 1);
  const int32_t availableH = area.bottom - area.top - gap * (rows + 1);
  const int32_t width = availableW / columns, height = availableH / rows;
  if (width < 1 || height < 1) return false;
  // Left-over pixels widen the first gaps by one each. With 1003 pixels for 4 columns, cells are
  // 250 wide and the first 3 columns are followed by an extra pixel, so the last cell ends exactly
  // one gap before the edge.
  const int32_t rw = availableW % columns, rh = availableH % rows;
  int32_t top = area.top + gap;
  for (int32_t row = 0; row < rows; ++row) {
    int32_t left = area.left + gap;
    for (int32_t column = 0; column < columns; ++column) {
      out[row * columns + column] = RECT{left, top, left + width, top + height};
      left += width + gap + (column < rw ? 1 : 0);
    }
    top += height + gap + (row < rh ? 1 : 0);
  }
  return true;
}

// Takes a point in screen coordinates. A point in a gap gives 0 and leaves cell and screen
// untouched.
int32_t CMMmdiClient::HitTestTileCell(POINT point, int32_t *cell, int32_t *screen) {
  ScreenToClient(&point);
  int32_t hit = 0;
  for (int32_t s = 0; s < MultiMonGetScreenCount(); ++s) {
    int32_t columns = 0, rows = 0;
    MMgetTileMode(&columns, &rows, s);
    if (columns < 1 || rows < 1) continue;
    std::vector<RECT> cells(static_cast<size_t>(columns) * rows);
    if (!GetTileCellRects(rows, columns, s, cells.data(), kMMtileCellGap)) continue;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (!::PtInRect(&cells[i], point)) continue;
      if (cell) *cell = static_cast<int32_t>(i);
      if (screen) *screen = s;
      hit = 1;
    }
  }
  return hit;
}

// The walk runs from the top of the stacking order, so the uppermost frame on that monitor wins.
// Without one there, the lowest frame on any monitor supplies the view.
CView *CMMmdiClient::FindViewOnScreen(int32_t screen) {
  CMMchildWnd *last = nullptr;
  for (CMMchildWnd *f = MMnextChildFrame(this, nullptr); f; f = MMnextChildFrame(this, f)) {
    if (f->GetScreenIndex() == screen) return f->GetActiveView();
    last = f;
  }
  return last ? last->GetActiveView() : nullptr;
}

BOOL CMMmdiClient::OnEraseBkgnd(CDC *pDC) {
  RECT box;
  ::GetClipBox(pDC->GetSafeHdc(), &box);
  ::PatBlt(pDC->GetSafeHdc(), box.left, box.top, box.right - box.left, box.bottom - box.top,
           BLACKNESS);
  // Tells Windows that the background is done, so it is not erased again.
  return TRUE;
}

void CMMmdiClient::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  WORD rows[8];
  // Bitmap rows are aligned to 16 bits, so each pattern byte gets a word of its own.
  for (int i = 0; i < 8; ++i) rows[i] = kCellPattern[i];
  HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = ::CreatePatternBrush(pattern);
  // In a one-bit pattern brush, 0 bits take the text colour and 1 bits the background colour. Full
  // tile mode therefore gives a grey and black pattern, while other modes set both to grey and get
  // a plain line.
  const COLORREF oldText = ::SetTextColor(dc, kGrey);
  for (int32_t s = 0; s < MultiMonGetScreenCount(); ++s) {
    int32_t columns = 0, rows = 0;
    MMgetTileMode(&columns, &rows, s);
    if (columns < 1 || rows < 1) continue;
    std::vector<RECT> cells(static_cast<size_t>(columns) * rows);
    if (!GetTileCellRects(rows, columns, s, cells.data(), kMMtileCellGap)) continue;
    ::SetBkColor(dc, MMisFullTileMode(s) ? RGB(0, 0, 0) : kGrey);
    for (const RECT &r : cells) ::FrameRect(dc, &r, brush);
  }
  ::SetTextColor(dc, oldText);
  ::DeleteObject(brush);
  ::DeleteObject(pattern);
  ::EndPaint(m_hWnd, &ps);
}

void CMMmdiClient::OnWindowPosChanged(WINDOWPOS *lpwndpos) {
  CWnd::OnWindowPosChanged(lpwndpos);
  bool any = false;
  for (CMMchildWnd *f = MMnextChildFrame(this, nullptr); f; f = MMnextChildFrame(this, f)) {
    // Sent, not posted, so frames that fill a monitor have refitted before the shell tiles.
    f->SendMessage(MMgetMessage(kMMmsgFrameSizeChanged));
    any = true;
  }
  if (any) {
    if (MMshell *shell = MMgetShell())
      for (int32_t s = 0; s < MultiMonGetScreenCount(); ++s) shell->TileChildWindows(s, -1);
  }
  // The cell frames depend on the client's size, so all of them are drawn again.
  Invalidate(TRUE);
}

void CMMmdiClient::OnContextMenu(CWnd *, CPoint pos) {
  if (!g_clientMenuHandler) return;
  const int32_t screen = MultiMonScreenFromPoint(pos.x, pos.y);
  g_clientMenuHandler(this, FindViewOnScreen(screen), screen, pos);
}

void CMMmdiClient::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  // Windows asks a menu's owner window for the size of owner-drawn items; with a popup menu set,
  // the question goes to that menu.
  if (m_popupMenu && lpMeasureItemStruct && lpMeasureItemStruct->CtlType == ODT_MENU) {
    m_popupMenu->MeasureItem(lpMeasureItemStruct);
    return;
  }
  CWnd::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
}

// --- walks over the child frames -------------------------------------------------------------

CMMchildWnd *MMnextChildFrame(CWnd *client, CMMchildWnd *frame) {
  if (!client || !client->GetSafeHwnd()) return nullptr;
  HWND h;
  if (!frame) {
    h = ::GetWindow(client->m_hWnd, GW_CHILD);
  } else {
    // A frame that lost its window or moved to another parent ends the walk.
    if (!frame->GetSafeHwnd() || ::GetParent(frame->m_hWnd) != client->m_hWnd) return nullptr;
    h = ::GetWindow(frame->m_hWnd, GW_HWNDNEXT);
  }
  // Other children of the client are skipped.
  for (; h; h = ::GetWindow(h, GW_HWNDNEXT))
    if (auto *f = dynamic_cast<CMMchildWnd *>(CWnd::FromHandlePermanent(h))) return f;
  return nullptr;
}

// Searches the views of all open documents first, which finds inactive ones too, then the active
// view of each child frame for views no document lists. Null when no image view has that serial.
CView *MMfindViewById(CWnd *client, int32_t id) {
  auto matches = [id](CView *v) {
    CMMframeView *image = imageView(v);
    return image && image->GetViewSerial() == id;
  };
  if (CWinApp *app = AfxGetApp()) {
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
      CDocTemplate *tmpl = app->GetNextDocTemplate(tp);
      for (POSITION dp = tmpl->GetFirstDocPosition(); dp;) {
        CDocument *doc = tmpl->GetNextDoc(dp);
        for (POSITION vp = doc->GetFirstViewPosition(); vp;)
          if (CView *v = doc->GetNextView(vp); matches(v)) return v;
      }
    }
  }
  for (CMMchildWnd *f = MMnextChildFrame(client, nullptr); f; f = MMnextChildFrame(client, f))
    if (CView *v = f->GetActiveView(); matches(v)) return v;
  return nullptr;
}

// Returns the number of frames in the cell, whatever the kind. From top to bottom A, B, C, next
// gives B, C, A and previous gives C, A, B. With fewer than two nothing moves.
int32_t MMcycleCellFrames(CWnd *client, int32_t kind, bool maximised, int32_t screen, int32_t cell,
                          CRuntimeClass *frameClass) {
  CMMchildWnd *first = nullptr, *second = nullptr, *last = nullptr;
  int32_t count = 0;
  // The walk follows the stacking order, so it only collects here; frames are moved after it has
  // ended.
  for (CMMchildWnd *f = MMnextChildFrame(client, nullptr); f; f = MMnextChildFrame(client, f)) {
    if (f->GetTileScreen() != screen || f->GetTileCell() != cell) continue;
    if (frameClass && !f->IsKindOf(frameClass)) continue;
    if (!first)
      first = f;
    else if (!second)
      second = f;
    last = f;
    ++count;
  }
  if (count < 2) return count;
  if (kind == kCycleNext) {
    if (maximised) first->ScreenMaximize(2);
    first->SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, kZorderOnly);
    if (maximised)
      second->ScreenMaximize(2);
    else
      second->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, kZorderOnly);
  } else if (kind == kCyclePrev) {
    if (maximised) {
      first->ScreenMaximize(2);
      last->ScreenMaximize(2);
    }
    // Restoring alone would show nothing new: "last" comes up either way.
    last->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, kZorderOnly);
  }
  return count;
}

// Restoring moves a frame without changing the stacking order, so the walk can safely continue
// from it.
void MMrestoreScreenMaximized(CWnd *client) {
  for (CMMchildWnd *f = MMnextChildFrame(client, nullptr); f; f = MMnextChildFrame(client, f))
    if (f->IsScreenMaximized()) f->ScreenMaximize(2);
}
