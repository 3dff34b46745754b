/*
 * Maps a grid of cells to palette entries and runs a choice among them by mouse. OnInitDialog
 * places the popup and takes the focus and the capture; OnMouseMove then tracks the hovered cell
 * and invalidates what changed, and OnPaint draws the cells. OnLButtonUp records the colour and
 * ends the dialog, while losing the focus cancels it. The result lies in members, so
 * GetChosenColor can be asked after DoModal returns.
 */
#include "ui/QyUIColorGrid.h"

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "ui/QyUIPopupHelpers.h"
#include "ui/QyUIresIds.h"

namespace {

constexpr int kPitch = CQyUIColorGrid::kCellSize + CQyUIColorGrid::kGap;
// Cells 0..9 offer the palette's first ten entries, 10..19 its last ten.
constexpr int kLowCells = 10;
constexpr int kHighFirst = 246;
constexpr int kPaletteSize = 256;

// The twenty static colours: entries 0..9, then 246..255.
constexpr COLORREF kLowColours[kLowCells] = {
    RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
    RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240)};
constexpr COLORREF kHighColours[kLowCells] = {
    RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),
    RGB(0, 255, 0),     RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),
    RGB(0, 255, 255),   RGB(255, 255, 255)};

bool isCell(CPoint c) { return c.x >= 0 && c.y >= 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CQyUIColorGrid, CDialog)
ON_WM_MOUSEMOVE()
ON_WM_PAINT()
ON_WM_KILLFOCUS()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CQyUIColorGrid::CQyUIColorGrid(CPoint anchor, CWnd *parent)
    : CDialog(IDD_QYUI_COLOR_GRID, parent), m_anchorX(anchor.x), m_anchorY(anchor.y) {}

CSize CQyUIColorGrid::ClientSize() {
  // Four columns of 18 pixels and a closing gap of 2 make 74; five rows make 92.
  return CSize(kColumns * kPitch + kGap, kRows * kPitch + kGap);
}

CRect CQyUIColorGrid::CellRect(CPoint cell) {
  // The pitch includes the gap, so the first cell spans 2 to 18 and the second 20 to 36, each 16
  // wide.
  return CRect(kGap + kPitch * cell.x, kGap + kPitch * cell.y, kPitch * (cell.x + 1),
               kPitch * (cell.y + 1));
}

CPoint CQyUIColorGrid::HitTest(CPoint p) const {
  CRect client;
  GetClientRect(&client);
  if (!client.PtInRect(p)) return CPoint(-1, -1);
  // Division toward zero: the margin left of and above the cells belongs to
  // the first column and row.
  return CPoint((p.x - kGap) / kPitch, (p.y - kGap) / kPitch);
}

int CQyUIColorGrid::PaletteIndex(CPoint cell) {
  // Cells are numbered row by row. Cell (1, 1) is number 5 and keeps index 5; cell (2, 3) is
  // number 14 and becomes 246 + 4 = 250.
  const int n = cell.x + kColumns * cell.y;
  return n < kLowCells ? n : kHighFirst + n % kLowCells;
}

COLORREF CQyUIColorGrid::StaticColor(int index) {
  if (index < 0 || index >= kPaletteSize) return RGB(0, 0, 0);
  if (index < kLowCells) return kLowColours[index];
  // Index 250 reads element 4 of the high table, RGB(0, 255, 0). The indexes between the two
  // tables become greys, 100 giving RGB(100, 100, 100).
  if (index >= kHighFirst) return kHighColours[index - kHighFirst];
  return RGB(index, index, index);
}

COLORREF CQyUIColorGrid::PaletteColor(CDC *dc, int index) {
  if (index < 0 || index >= kPaletteSize) return RGB(0, 0, 0);
  PALETTEENTRY entry{};
  if (dc && GetSystemPaletteEntries(dc->m_hDC, static_cast<UINT>(index), 1, &entry) == 1)
    return RGB(entry.peRed, entry.peGreen, entry.peBlue);
  return StaticColor(index);
}

BOOL CQyUIColorGrid::GetChosenColor(COLORREF *colour) const {
  if (!isCell(m_hovered)) return FALSE;
  if (colour) *colour = m_chosen;
  return TRUE;
}

BOOL CQyUIColorGrid::OnInitDialog() {
  CDialog::OnInitDialog();
  const CSize client = ClientSize();
  const RECT r = QyUIPopupRect(POINT{m_anchorX, m_anchorY}, SIZE{client.cx, client.cy}, GetStyle(),
                               GetExStyle());
  SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOREDRAW);
  SetFocus();
  // With the capture, moves and the release reach the popup from outside its area too.
  SetCapture();
  return TRUE;
}

void CQyUIColorGrid::OnMouseMove(UINT, CPoint point) {
  const CPoint hit = HitTest(point);
  // Moves within one cell cause no repainting; a change touches just the cell left and the cell
  // entered.
  if (hit != m_hovered) {
    if (isCell(m_hovered)) InvalidateRect(CellRect(m_hovered), TRUE);
    m_hovered = hit;
    if (isCell(hit)) InvalidateRect(CellRect(hit), FALSE);
  }
  Default();
}

void CQyUIColorGrid::OnPaint() {
  CPaintDC dc(this);
  // The update region clips the drawing to the cells that were invalidated.
  for (int r = 0; r < m_rows; ++r)
    for (int c = 0; c < m_columns; ++c) DrawCell(CPoint(c, r), &dc);
}

void CQyUIColorGrid::DrawCell(CPoint cell, CDC *dc) {
  const COLORREF colour = PaletteColor(dc, PaletteIndex(cell));
  HGDIOBJ oldPen = nullptr;
  if (cell == m_hovered) {
    oldPen = ::SelectObject(dc->m_hDC, ::GetStockObject(WHITE_PEN));
    m_chosen = colour;
  }
  CBrush brush(colour);
  CBrush *oldBrush = dc->SelectObject(&brush);
  const CRect r = CellRect(cell);
  dc->RoundRect(r.left, r.top, r.right, r.bottom, 1, 1);
  // The brush must leave the device context before its destructor deletes it.
  dc->SelectObject(oldBrush);
  if (oldPen) ::SelectObject(dc->m_hDC, oldPen);
}

void CQyUIColorGrid::OnLButtonUp(UINT, CPoint) {
  ::ReleaseCapture();
  Default();
  // The colour of the cell under the pointer now, drawn or not.
  if (isCell(m_hovered)) {
    CClientDC dc(this);
    m_chosen = PaletteColor(&dc, PaletteIndex(m_hovered));
  }
  // A release with no cell hovered ends with IDOK as well, so the caller must also look at
  // GetChosenColor's answer.
  EndDialog(IDOK);
}

void CQyUIColorGrid::OnKillFocus(CWnd *) {
  ::ReleaseCapture();
  Default();
  // EndDialog turns ContinueModal false, so focus lost while closing after a choice does not turn
  // IDOK into IDCANCEL.
  if (ContinueModal()) EndDialog(IDCANCEL);
}
