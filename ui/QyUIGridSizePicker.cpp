/*
 * Runs a popup grid picker from opening to the posted result. Popup creates the window and its
 * label, and the first OnPaint sets the font and the layout. Pointer moves update the chosen
 * block, which invalidateCells repaints and showChoice writes to the label. A button release, a
 * press outside the cells or a loss of focus or activation posts WM_CLOSE; the window's
 * destruction then runs OnDestroy, which posts the choice to the owner.
 */
#include "ui/QyUIGridSizePicker.h"

#include <algorithm>
#include <cstdio>

#include "platform/win/display/metrics.h"
#include "ui/QyUIPopupHelpers.h"

namespace {

constexpr int kFontHeight = 14;
constexpr int kLabelHeight = 16;
constexpr int kLabelFromBottom = 18;
constexpr COLORREF kChosen = RGB(0, 0, 128);
constexpr COLORREF kFree = RGB(255, 255, 255);

// What was painted last (one record for every picker): a move that leaves
// it as it is needs no new paint.
struct PaintedState {
  int chosenColumns = -1, chosenRows = -1, columns = -1, rows = -1;
  bool operator==(const PaintedState &) const = default;
};
// Cleared at a popup's first paint, so what another picker left here does not count as painted.
PaintedState g_painted;

}  // namespace

BEGIN_MESSAGE_MAP(CQyUIGridSizePicker, CWnd)
ON_WM_CREATE()
ON_WM_SETFOCUS()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_ACTIVATE()
ON_WM_KILLFOCUS()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CQyUIGridSizePicker::CQyUIGridSizePicker(int maxColumns, int maxRows, int columns, int rows,
                                         UINT message)
    : m_maxColumns(maxColumns),
      m_maxRows(maxRows),
      m_columns(columns),
      m_rows(rows),
      m_message(message) {
  m_font.CreateFont(kFontHeight, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
}

CQyUIGridSizePicker::~CQyUIGridSizePicker() {
  m_font.DeleteObject();
  if (m_label.GetSafeHwnd()) m_label.DestroyWindow();
  if (GetSafeHwnd()) DestroyWindow();
}

void CQyUIGridSizePicker::SetMaxGrid(int columns, int rows) {
  m_maxColumns = columns;
  m_maxRows = rows;
}

void CQyUIGridSizePicker::SetInitialGrid(int columns, int rows) {
  m_columns = columns;
  m_rows = rows;
}

// The margin counts twice on each axis, the label strip once in height: 5 x 4 cells need 22 * 5 +
// 4 = 114 by 22 * 4 + 20 + 4 = 112 pixels.
CSize CQyUIGridSizePicker::WindowSize(int columns, int rows) {
  return CSize(kCell * columns + 2 * kMargin, kCell * rows + kLabelStrip + 2 * kMargin);
}

BOOL CQyUIGridSizePicker::Popup(CWnd *owner, int x, int y) {
  if (!QyUIRegisterWndClass(kClassName, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr))
    return FALSE;
  m_owner = owner;
  m_dragging = FALSE;
  // The first paint checks this and does the layout, as the WM_SIZE sent during CreateEx comes
  // before the label exists.
  m_laidOut = FALSE;
  m_chosenColumns = m_chosenRows = 0;
  m_x = x;
  m_y = y;
  if (!owner || !owner->GetSafeHwnd()) return FALSE;
  // m_columns and m_rows keep what an earlier drag grew them to, unless SetInitialGrid was called
  // since.
  const CSize size = WindowSize(m_columns, m_rows);
  if (!CreateEx(0, kClassName, nullptr, WS_POPUP | WS_VISIBLE, x, y, size.cx, size.cy,
                owner->m_hWnd, nullptr))
    return FALSE;
  return m_label.Create("Cancel", WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(0, 0, 0, 0), this,
                        kLabelId);
}

int CQyUIGridSizePicker::OnCreate(LPCREATESTRUCT) { return Default() == -1 ? -1 : 0; }

void CQyUIGridSizePicker::OnSetFocus(CWnd *) { Default(); }

BOOL CQyUIGridSizePicker::OnEraseBkgnd(CDC *pDC) {
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

void CQyUIGridSizePicker::layout() {
  if (!m_label.GetSafeHwnd()) return;
  m_laidOut = TRUE;
  CRect client;
  GetClientRect(&client);
  // The area reaches down over the label strip, so a pointer there still counts as inside;
  // chooseAt clamps it to the last row.
  m_cellArea = client;
  m_cellArea.DeflateRect(kMargin, kMargin);
  m_label.SetWindowPos(nullptr, kMargin, client.bottom - kLabelFromBottom,
                       client.Width() - 2 * kMargin, kLabelHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CQyUIGridSizePicker::OnSize(UINT, int, int) {
  Default();
  layout();
}

void CQyUIGridSizePicker::invalidateCells() {
  const PaintedState now{m_chosenColumns, m_chosenRows, m_columns, m_rows};
  // Moves within one cell end here, which saves a repaint per pointer message.
  if (now == g_painted) return;
  InvalidateRect(&m_cellArea, FALSE);
}

void CQyUIGridSizePicker::cancelChoice() {
  m_chosenColumns = m_chosenRows = 0;
  invalidateCells();
  m_label.SetWindowText("Cancel");
}

void CQyUIGridSizePicker::showChoice() {
  char text[32];
  std::snprintf(text, sizeof text, "  %d x %d ", m_chosenColumns, m_chosenRows);
  m_label.SetWindowText(text);
}

void CQyUIGridSizePicker::chooseAt(CPoint p) {
  // Counts from 1: with the area's left at 2, x = 50 gives 48 / 22 + 1 = 3 columns.
  m_chosenColumns = std::min((p.x - m_cellArea.left) / kCell + 1, m_columns);
  m_chosenRows = std::min((p.y - m_cellArea.top) / kCell + 1, m_rows);
  invalidateCells();
  showChoice();
}

void CQyUIGridSizePicker::OnMouseMove(UINT, CPoint p) {
  const bool inside = m_cellArea.PtInRect(p) != 0;
  // Without a drag, leaving the cells drops the choice. In a drag only leaving by the left or top
  // does, since right and bottom mean growth.
  if (!m_dragging || inside) {
    if (inside)
      chooseAt(p);
    else
      cancelChoice();
  } else if (p.x < m_cellArea.left || p.y < m_cellArea.top) {
    cancelChoice();
  } else {
    const bool wider = p.x > m_cellArea.right, taller = p.y > m_cellArea.bottom;
    const int columns = m_columns + (wider && m_columns < m_maxColumns ? 1 : 0);
    const int rows = m_rows + (taller && m_rows < m_maxRows ? 1 : 0);
    if (columns != m_columns || rows != m_rows) {
      m_columns = columns;
      m_rows = rows;
      // The choice follows the new edge. An axis already at its maximum is stepped too and brought
      // back by the min below. From 5 x 4 with all cells chosen, a move past the right edge gives
      // 6 x 4.
      if (wider) ++m_chosenColumns;
      if (taller) ++m_chosenRows;
      const CSize size = WindowSize(columns, rows);
      // Sends WM_SIZE before it returns, so layout has resized m_cellArea by the time
      // invalidateCells uses it.
      SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      m_chosenColumns = std::min(m_chosenColumns, m_columns);
      m_chosenRows = std::min(m_chosenRows, m_rows);
      invalidateCells();
      UpdateWindow();
      showChoice();
    }
  }
  Default();
}

void CQyUIGridSizePicker::OnLButtonDown(UINT, CPoint p) {
  if (m_cellArea.PtInRect(p)) {
    // Capture keeps the moves coming once the pointer is past the window's edge, where a drag
    // grows the grid.
    SetCapture();
    m_dragging = TRUE;
  } else {
    PostMessage(WM_CLOSE);
  }
  Default();
}

void CQyUIGridSizePicker::OnLButtonUp(UINT, CPoint) {
  PostMessage(WM_CLOSE);
  if (m_dragging) ::ReleaseCapture();
  Default();
}

void CQyUIGridSizePicker::OnActivate(UINT nState, CWnd *, BOOL) {
  Default();
  if (nState == WA_INACTIVE) PostMessage(WM_CLOSE);
}

void CQyUIGridSizePicker::OnKillFocus(CWnd *) {
  Default();
  PostMessage(WM_CLOSE);
}

void CQyUIGridSizePicker::OnDestroy() {
  // m_owner is a plain pointer, so the owner's CWnd must outlive the popup. Each value is cut to
  // 16 bits, and the receiver must read x and y as signed: they can be negative on a second
  // monitor.
  if (m_owner && m_owner->GetSafeHwnd())
    m_owner->PostMessage(m_message, MAKEWPARAM(m_chosenColumns, m_chosenRows),
                         MAKELPARAM(m_x, m_y));
  CWnd::OnDestroy();
}

void CQyUIGridSizePicker::OnPaint() {
  // Every paint request is answered with a whole drawing, so an uncovered
  // picker is validated.
  CPaintDC dc(this);
  if (!m_laidOut) {
    g_painted = PaintedState{};
    m_label.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.m_hObject), TRUE);
    layout();
  }
  CRect client;
  GetClientRect(&client);
  dc.Draw3dRect(&client, GetSysColor(COLOR_BTNSHADOW), RGB(0, 0, 0));
  client.DeflateRect(1, 1);
  dc.Draw3dRect(&client, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  CBrush frame(GetSysColor(COLOR_BTNSHADOW));
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_columns; ++c) {
      // Cell (0, 0) spans 2 to 24 and shrinks to 3 to 23, a 20 pixel square with a 2 pixel gap to
      // the next.
      CRect cell(kMargin + kCell * c, kMargin + kCell * r, kMargin + kCell * (c + 1),
                 kMargin + kCell * (r + 1));
      cell.DeflateRect(1, 1);
      dc.FillSolidRect(&cell, r < m_chosenRows && c < m_chosenColumns ? kChosen : kFree);
      dc.FrameRect(&cell, &frame);
    }
  g_painted = PaintedState{m_chosenColumns, m_chosenRows, m_columns, m_rows};
  if (m_label.GetSafeHwnd()) {
    CRect label;
    m_label.GetWindowRect(&label);
    ScreenToClient(&label);
    label.InflateRect(1, 1);
    dc.Draw3dRect(&label, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  }
}
