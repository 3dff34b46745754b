/*
 * Shows a series as a page of image tiles: the grid holds the images in columns with a cursor on
 * the first one shown, and the layout holds the bitmap and the tile slots of the page. Stepping,
 * scrolling and layout changes pick a grid position and go through ShowImagesFrom, which fills the
 * slots. Changes are first marked: Redraw(1) marks the whole layout, SetModified a single tile and
 * SetDisplayChanged the texts. UpdateDisplay then renders what is marked and invalidates the
 * window, and DrawOverlays paints the side bar, texts and annotations on top. Layout coordinates
 * become client coordinates by adding m_offsetX and m_offsetY.
 */
#include "viewer/views/MMviewMosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "gp/GPobject.h"
#include "graphics/GRmanager.h"
#include "platform/win/display/metrics.h"
#include "ui/MMpalette.h"
#include "viewer/interact/MMcmdUI.h"
#include "viewer/interact/MMcolorBarDib.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/views/MMcontextMenu.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMwaitCursor.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextOverlay.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/textinfo/MMtextInfoPairs.h"
#include "viewer/views/MMviewIds.h"
#include "viewer/views/MMviewMosaicCmds.h"

namespace {

// Event every shape gets when the tiles it is shown in change.
constexpr int kShapeEventTilesChanged = 6;
// The text area of an exported tile reaches this far past its right and
// bottom edges.
constexpr int32_t kExportTextMargin = 6;
// Output range of the side bar's curve.
constexpr int32_t kSideBarTop = 255;
// Depth of the side bar's bitmap.
constexpr BYTE kSideBarDepth = 8;
// Bit of the display settings that switches the side bar on.
constexpr uint8_t kSideBarSwitch = 1;
// Move codes given with the mosaic state record.
enum : int32_t { kMoveLayout = 0, kMoveTileSelection = 5 };

// What the text overlay reads of the view's bitmap. The side bar covers the
// layout's right edge, so the tiles it crosses lend their texts less room.
class LayoutTexts : public CMMtextLayoutSource {
 public:
  // Keeps just the view pointer and asks for the layout on each call, so it can be made in the
  // view's constructor, before a layout exists.
  explicit LayoutTexts(CMMviewMosaic *view) : m_view(view) {}
  int GetTileCount() override {
    CDIBlayout *layout = m_view->GetLayout();
    return layout ? layout->GetTileCount() : 0;
  }
  CIrc *GetTileIrc(int i) override {
    CDIBlayout *layout = m_view->GetLayout();
    return layout ? layout->GetTileIrc(i) : nullptr;
  }
  RECT GetTileRect(int i) override {
    CDIBlayout *layout = m_view->GetLayout();
    if (!layout) return RECT{0, 0, 0, 0};
    RECT r = layout->GetTileRect(i);
    if (const int32_t bar = m_view->GetShownSideBarWidth()) {
      const LONG barLeft = layout->GetSize().cx - bar;
      // With a layout 800 wide and a bar of 20, barLeft is 780: a tile from 400 to 800 is reported
      // as 400 to 780. A tile that starts right of the bar's edge gets width 0, not a negative
      // one, because right is held at left.
      r.right = std::max(r.left, std::min(r.right, barLeft));
    }
    return r;
  }

 private:
  CMMviewMosaic *m_view;
};

bool sameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// With QY_TEXT_TRACE set, where the side bar was drawn, once per change:
// "qyvu-sidebar: left top right bottom" (what the texts keep clear of), or
// "qyvu-sidebar: none" once a paint draws none.
void traceSideBar(const RECT *r) {
  static const bool on = std::getenv("QY_TEXT_TRACE") != nullptr;
  // Starts as the empty rectangle, which also stands for "none", so nothing is printed until a bar
  // has been drawn once.
  static RECT last{0, 0, 0, 0};
  const RECT now = r ? *r : RECT{0, 0, 0, 0};
  if (!on || sameRect(now, last)) return;
  last = now;
  if (r)
    std::fprintf(stderr, "qyvu-sidebar: %d %d %d %d\n", int(r->left), int(r->top), int(r->right),
                 int(r->bottom));
  else
    std::fputs("qyvu-sidebar: none\n", stderr);
  std::fflush(stderr);
}

// The cast is unchecked: column must be a position of this very grid.
CMMircList *columnAt(CMMmosaicGrid *grid, POSITION column) {
  return static_cast<CMMircList *>(grid->GetAt(column));
}

// Walks the column list and compares positions without dereferencing the one asked about, so a
// position kept from an earlier grid can be tested before it is used.
bool gridHasColumn(CMMmosaicGrid *grid, POSITION column) {
  for (POSITION p = grid->GetHeadPosition(); p;) {
    if (p == column) return true;
    grid->GetNext(p);
  }
  return false;
}

// The current tile of the main frame's active viewer view.
CIrc *activeViewTile() {
  // Each step may yield null: a main window that is no MDI frame, no active child, or an active
  // view that is no CMMview. The result is then null.
  auto *main = dynamic_cast<CMDIFrameWnd *>(AfxGetMainWnd());
  CMDIChildWnd *child = main ? main->MDIGetActive() : nullptr;
  auto *view = child ? dynamic_cast<CMMview *>(child->GetActiveView()) : nullptr;
  return view ? view->GetCurrentTile() : nullptr;
}

}  // namespace

IMPLEMENT_DYNCREATE(CMMviewMosaic, CMMview)

BEGIN_MESSAGE_MAP(CMMviewMosaic, CMMview)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgWLChanged], &CMMviewMosaic::OnWLChanged)
ON_COMMAND(ID_MM_MAGNIFIER_TOGGLE, &CMMviewMosaic::OnToggleMagnifier)
ON_WM_CONTEXTMENU()
// commands
MM_VIEW_MOSAIC_COMMAND_MAP
// cine
ON_COMMAND(ID_MM_CINE_PLAY, &CMMviewMosaic::OnCinePlay)
ON_COMMAND(ID_MM_CINE_SLOWER, &CMMviewMosaic::OnCineSlower)
ON_COMMAND(ID_MM_CINE_STOP, &CMMviewMosaic::OnCineStop)
ON_COMMAND(ID_MM_CINE_PAUSE, &CMMviewMosaic::OnCinePause)
ON_UPDATE_COMMAND_UI(ID_MM_CINE_PLAY, &CMMviewMosaic::OnUpdateCinePlay)
ON_UPDATE_COMMAND_UI(ID_MM_CINE_SLOWER, &CMMviewMosaic::OnUpdateCineSlower)
ON_UPDATE_COMMAND_UI(ID_MM_CINE_STOP, &CMMviewMosaic::OnUpdateCineStop)
ON_UPDATE_COMMAND_UI(ID_MM_CINE_PAUSE, &CMMviewMosaic::OnUpdateCinePause)
// end of cine
// input
ON_WM_LBUTTONDOWN()
ON_WM_MBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MBUTTONDBLCLK()
ON_WM_RBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
ON_WM_TIMER()
ON_WM_CANCELMODE()
ON_WM_CAPTURECHANGED()
// end input
END_MESSAGE_MAP()

// The context menu at the click; from the keyboard at the client's centre.
void CMMviewMosaic::OnContextMenu(CWnd *, CPoint pos) {
  StopClickTimer();  // input: a pending drag does not outlive the menu
  if (pos.x == -1 && pos.y == -1) {
    RECT client;
    GetClientRect(&client);
    // WM_CONTEXTMENU gives screen coordinates, and (-1, -1) when it comes from the keyboard. The
    // centre is computed in client coordinates, so it must be converted to match a mouse position.
    pos = CPoint((client.left + client.right) / 2, (client.top + client.bottom) / 2);
    ClientToScreen(&pos);
  }
  // While cine runs the menu is the cine submenu alone.
  if (IsCineRunning()) {
    ShowCineMenu(pos);
    return;
  }
  MMshowViewContextMenu(this, pos);
}

// The text source stores the half-built view without calling into it; the layout is first asked
// for when texts are laid out.
CMMviewMosaic::CMMviewMosaic() : m_textSource(new LayoutTexts(this)) {}

CMMviewMosaic::~CMMviewMosaic() {
  // The magnifier is a child window of this view and refers to its picture, so it goes before the
  // grid. The layout is not deleted here, since the base owns it.
  m_magnifier.reset();
  ReleaseGrid();
  if (m_annotations) m_annotations->Release();
  delete m_textOverlay;
  delete m_modeFactory;
}

// Calls f for each tile of the grid, shown on the page or not, and skips empty entries. The walk
// ends when both positions are null. f must not add or remove tiles, because the positions are
// held across the call.
template <class F>
void CMMviewMosaic::forEachGridTile(F f) {
  if (!m_grid) return;
  POSITION column, tile;
  m_grid->GetStartPosition(&column, &tile);
  while (column || tile)
    if (CIrc *t = m_grid->GetNextTile(&column, &tile)) f(t);
}

// 0 x 0 as long as there is no window, so layout code can run before creation.
SIZE CMMviewMosaic::clientSize() {
  CRect client(0, 0, 0, 0);
  if (m_hWnd) GetClientRect(&client);
  return SIZE{client.Width(), client.Height()};
}

SIZE CMMviewMosaic::monitorSize() {
  return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Puts a new columns x rows pattern on the layout and resizes the bitmap to size. It returns 1
// with the layout marked for rendering and centred, and 0 when there is no layout or a step fails.
// The slots are not filled here: callers follow up with ShowImagesFrom or ShowImagesAt.
int32_t CMMviewMosaic::applyPattern(int32_t columns, int32_t rows, SIZE size, int32_t gap) {
  if (!m_layout) return 0;
  CMMlayoutPattern *pattern = new (std::nothrow) CMMlayoutPattern;
  if (!pattern) return 0;
  int32_t ok = pattern->SetGrid(columns, rows);
  // Laid out on its own first: a pattern with tiles below the smallest side
  // leaves the layout as it was.
  if (ok) {
    std::vector<RECT> rects(size_t(pattern->GetTileCount()));
    // This trial run uses the width rounded down to a multiple of 4, so 1023 becomes 1020. A
    // negative width is raised to 0 before the mask is applied.
    ok = pattern->ComputeTileRects(0, 0, std::max<LONG>(size.cx, 0) & ~LONG(3), size.cy,
                                   rects.data(), gap);
  }
  if (ok) ok = m_layout->SetLayoutPattern(pattern, 1);
  // Gives up this function's own reference whether or not the layout took the pattern.
  pattern->Release();
  // Showing images fills the new tiles.
  if (!ok || !m_layout->Resize(size.cx, size.cy, gap, 0, nullptr, 1, nullptr)) return 0;
  m_layout->IndexTiles();
  m_layout->InvalidateBackground();
  Redraw(1);
  CenterLayout();
  return 1;
}

// ---- creation ------------------------------------------------------------------------

void CMMviewMosaic::OnInitialUpdate() {
  // The layout must exist before the base's initial update runs; one set earlier is kept.
  if (!m_layout) SetLayoutObject(new (std::nothrow) CDIBlayout(this));
  if (!m_layout) return;
  CRect area(0, 0, 0, 0);
  if (CFrameWnd *frame = GetParentFrame())
    frame->GetClientRect(&area);
  else
    GetClientRect(&area);
  // A failure here, or in the mode factory below, returns before the base's initial update, so the
  // base's own setup does not run either.
  if (!applyPattern(m_defaultColumns, m_defaultRows, SIZE{area.Width(), area.Height()}, kMosaicGap))
    return;
  SetCurrentTile(1);
  if (!CreateDispModeFactory()) return;
  // A failed allocation leaves the view usable: the side bar code checks for null and treats the
  // bar as not shown.
  if (!m_sideBar) {
    m_sideBar.reset(new (std::nothrow) CMMcolorBarDib);
    if (m_sideBar) m_sideBar->SetOrientation(1);
  }
  CMMview::OnInitialUpdate();
}

BOOL CMMviewMosaic::CreateDispModeFactory() {
  // The old factory goes first, so after a failed allocation the view has none rather than one of
  // an earlier call.
  delete m_modeFactory;
  m_modeFactory = new (std::nothrow) CMMdispModeFactory;
  if (!m_modeFactory) return FALSE;
  m_modeFactory->SetView(this);
  return TRUE;
}

// Replaces the grid by an empty one whose tiles are linked and not independent. Images are added
// by others; AttachSeries is the way to build a filled grid in one go.
int32_t CMMviewMosaic::CreateGrid() {
  ReleaseGrid();
  m_grid = new (std::nothrow) CMMmosaicGrid;
  if (!m_grid) return 0;
  m_grid->SetIndependent(FALSE, nullptr);
  return m_grid->SetLinked(TRUE, nullptr);
}

void CMMviewMosaic::AttachSeries(CIrc *templ, CMMimage *image, int32_t resetOrientation,
                                 const CIrcCopyOptions *options) {
  if (!templ) return;
  // templ may be a tile of the grid about to be released. The extra reference keeps it alive until
  // the new grid has been built from it.
  templ->AddRef();
  ReleaseGrid();
  m_grid = new (std::nothrow) CMMmosaicGrid;
  if (m_grid) m_grid->BuildFromImage(templ, image, resetOrientation, options);
  templ->Release();
  // Fits the new tiles to the slot size. It returns at once if the grid could not be allocated.
  // The slots are not filled here.
  RecalcLayout(clientSize());
}

void CMMviewMosaic::ReleaseGrid() {
  if (m_grid) m_grid->Release();
  m_grid = nullptr;
  // The record of fitted tiles speaks of the old grid's tiles; left set, it would let
  // RecalcLayoutAfterAdding skip tiles of a new grid that were never fitted.
  m_allFitted = false;
}

// Sets the counts the initial update uses; a layout already on screen is not touched, SetLayout
// does that. Counts out of range are refused and the former ones stay.
BOOL CMMviewMosaic::SetLayoutCounts(int32_t columns, int32_t rows) {
  // The counts are 8-bit fields.
  if (columns < 1 || rows < 1 || columns > CMMlayoutPattern::kMaxCells ||
      rows > CMMlayoutPattern::kMaxCells)
    return FALSE;
  m_defaultColumns = uint8_t(columns);
  m_defaultRows = uint8_t(rows);
  return TRUE;
}

// ---- the base's queries ---------------------------------------------------------------

CDIBlayout *CMMviewMosaic::GetLayout() { return m_layout; }

// The grid entry under the cursor, which is the first image of the page. It differs from
// GetCurrentTile whenever the active tile is not the first: with tile 3 active, this still returns
// the image in slot 1.
CIrc *CMMviewMosaic::GetCurrentGridEntry() {
  if (!m_grid) return nullptr;
  POSITION column, tile;
  m_grid->GetCursor(&column, &tile, nullptr, nullptr);
  return column && tile ? m_grid->GetTileAt(column, tile) : nullptr;
}

CMMmosaicGrid *CMMviewMosaic::GetGrid() { return m_grid; }

CGRmanager *CMMviewMosaic::GetAnnotationTool() { return m_annotations; }

int32_t CMMviewMosaic::HasMagnifier() { return m_magnifier != nullptr; }

void CMMviewMosaic::ToggleMagnifier() {
  if (m_magnifier) {
    // The glass leaves its border on the frame.
    if (CFrameWnd *frame = GetParentFrame())
      frame->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    m_magnifier.reset();
    return;
  }
  if (!m_hWnd || !m_layout) return;
  CMMwaitCursor wait;
  m_magnifier.reset(new (std::nothrow) CMMmagnifierWnd);
  if (!m_magnifier) return;
  const SIZE client = clientSize();
  // The glass starts over the middle half of the client area: for 800 x 600 it spans (200, 150) to
  // (600, 450).
  const RECT middle{client.cx / 4, client.cy / 4, client.cx * 3 / 4, client.cy * 3 / 4};
  if (!m_magnifier->Create(nullptr, "", CMMmagnifierWnd::kStyle, middle, this,
                           CMMmagnifierWnd::kChildId)) {
    // A glass without a window must not stay in m_magnifier, because HasMagnifier and the next
    // toggle take a non-null pointer as an open glass.
    m_magnifier.reset();
    MMviewStatusMessage(IDS_MM_LOAD_FAILED);
  }
}

void CMMviewMosaic::OnToggleMagnifier() { ToggleMagnifier(); }

// The switch belongs to the current tile's display settings, so the answer can change when another
// tile becomes current. It is 0 without a tile or settings.
int32_t CMMviewMosaic::IsColorBarShown() {
  CIrc *tile = GetCurrentTile();
  CMMdisplaySettings *settings = tile ? tile->GetDisplaySettings() : nullptr;
  return settings && (settings->m_viewFlags & kSideBarSwitch);
}

// The width the bar takes from the layout's right edge, 0 when it is switched off, missing or has
// no bitmap yet. Painting and the text source both ask here, so texts give way exactly when the
// bar is drawn.
int32_t CMMviewMosaic::GetShownSideBarWidth() {
  if (!m_sideBar || !IsColorBarShown()) return 0;
  return std::max<int32_t>(0, m_sideBar->GetSize().cx);
}

BOOL CMMviewMosaic::IsGreyscaleImage() {
  CMMimage *image = GetDataObject();
  return image && image->IsGreyscale();
}

double CMMviewMosaic::GetSlicePosition() { return 0.0; }

// FALSE needs a grid of at least two columns that each hold exactly one tile. Columns of 1, 1 and
// 1 tiles give FALSE, 1, 2 and 1 give TRUE; no grid, a single column or a null column also gives
// TRUE.
BOOL CMMviewMosaic::HasMultiTileColumns() {
  if (!m_grid || m_grid->GetCount() <= 1) return TRUE;
  for (POSITION p = m_grid->GetHeadPosition(); p;) {
    auto *column = static_cast<CMMircList *>(m_grid->GetNext(p));
    if (!column || column->GetCount() != 1) return TRUE;
  }
  return FALSE;
}

// Rearranges the grid by the two keys and reports whether that changed it. The slots still show
// the old arrangement, so after TRUE the caller has to show the images again.
BOOL CMMviewMosaic::SetGridKeys(int32_t columnKey, int32_t rowKey) {
  if (!m_grid) return FALSE;
  int32_t changed = 0;
  m_grid->SetLayout(columnKey, rowKey, &changed);
  return changed != 0;
}

// ---- tiles and layouts ----------------------------------------------------------------

int32_t CMMviewMosaic::SetCurrentTile(int32_t index) {
  // An index on an empty slot falls back to the last filled one. This counts on filled slots
  // coming first, as ShowTileImages leaves them: with three images in a 2 x 2 layout, index 4
  // becomes 3. With no image at all the index is passed on unchanged.
  if (m_layout && !m_layout->GetTileIrc(index)) {
    int32_t filled = 0;
    for (int32_t i = 1; i <= m_layout->GetTileCount(); ++i) filled += m_layout->GetTileIrc(i) != 0;
    if (filled > 0) index = filled;
  }
  return CMMview::SetCurrentTile(index);
}

// The selection as a user action: besides making the tile current it tells the synchronised views,
// the focus listeners and the annotation tool. SetCurrentTile alone does none of this, which is
// why layout code uses that one.
int32_t CMMviewMosaic::SelectTile(int32_t index) {
  if (!SetCurrentTile(index)) return 0;
  broadcastMosaic(kMoveTileSelection);
  NotifyFocus(nullptr);
  if (m_annotations) {
    const RECT r = m_layout->GetTileRect(m_layout->GetActiveTile());
    // The annotation tool finds its frame by a client point, so the tile's centre is moved by the
    // layout offset: a tile from 0 to 200 at offset 10 is hit at x = 110.
    m_annotations->ActivateFrameAt(this, m_offsetX + (r.left + r.right) / 2,
                                   m_offsetY + (r.top + r.bottom) / 2);
  }
  return 1;
}

// Puts the cursor on (column, tile) and fills the slots from there, or slot 1 alone when single is
// set. Returns 1 only if an image is shown and a slot changed, so 0 can also mean that the same
// images were already there.
int32_t CMMviewMosaic::ShowImagesFrom(POSITION column, POSITION tile, BOOL single) {
  if (!m_layout || !m_grid) return 0;
  m_grid->SetCursor(column, tile, TRUE);
  BOOL changed = FALSE;
  const int32_t shown =
      ShowTileImages(m_grid, column, tile, single ? 1 : m_layout->GetTileCount(), &changed);
  if (changed) {
    m_layout->IndexTiles();
    Redraw(1);
    // The active slot may have become empty, for example on a last page with fewer images than
    // tiles.
    if (!m_layout->GetActiveIrc()) SetCurrentTile(1);
  }
  if (m_annotations) m_annotations->NotifyAllShapes(kShapeEventTilesChanged);
  return shown && changed;
}

int32_t CMMviewMosaic::ShowImagesAt(int32_t column, int32_t row, BOOL single) {
  if (!m_grid) return 0;
  // Positions cannot be derived from indices directly: the grid moves its cursor to the indices,
  // and the positions are read back from the cursor.
  m_grid->FindTile(column, row);
  POSITION c, t;
  m_grid->GetCursor(&c, &t, nullptr, nullptr);
  if (m_annotations) UpdateAnnotationFrames(FALSE);
  return ShowImagesFrom(c, t, single);
}

// Shows the page on which image stands in slot row, counted from 1. An image at grid row 7 with
// row 3 starts the page at 7 - 3 + 1 = 5. At grid row 1 the result would be -1 and is raised to 0,
// so the image stands in slot 2. Returns 0 for an image that is not in the grid.
int32_t CMMviewMosaic::ScrollToImage(int32_t row, CIrc *image) {
  if (!m_grid) return 0;
  int32_t c = -1, r = -1;
  m_grid->FindTileIndices(image, &c, &r);
  if (c < 0 || r < 0) return 0;
  // The image ends up as the n-th tile shown, when the column allows.
  return ShowImagesAt(c, int32_t(std::clamp<int64_t>(int64_t(r) - row + 1, 0, r)), FALSE);
}

int32_t CMMviewMosaic::SetCustomLayout(int32_t columns, int32_t rows) {
  return applyPattern(columns, rows, clientSize(), kMosaicGap);
}

int32_t CMMviewMosaic::SetLayout(int32_t columns, int32_t rows) {
  // A layout other than 1 x 1 ends the collapsed state. 1 x 1 leaves the flag alone, because
  // ToggleMosaicMode sets it before it calls here.
  if (columns != 1 || rows != 1) m_viewState &= uint8_t(~StateCollapsed);
  int32_t column = 0, row = 0;
  // The cursor is read first so that the new page starts with the same image as the old one.
  if (m_grid) m_grid->GetCursor(nullptr, nullptr, &column, &row);
  if (!SetCustomLayout(columns, rows)) return 0;
  ShowImagesAt(std::max(column, 0), std::max(row, 0), FALSE);
  NotifyDisplayChanged();
  // With the images in their new slots, their zoom is fitted to the new tile size.
  // PropagateTileView comes after this, since it copies the current tile's rectangle to the
  // others.
  RecalcLayout(clientSize());
  PropagateTileView(GetCurrentTile());
  broadcastMosaic(kMoveLayout);
  DrawTextOverlays(nullptr);
  return 1;
}

// Switches between the mosaic and its current image alone. Collapsing saves counts, cursor and
// active tile, and expanding puts them back. A 2 x 2 page starting at row 4 with tile 3 active
// collapses to row 4 + 3 - 1 = 6. A layout of a single tile, or a view without grid, has nothing
// to collapse.
void CMMviewMosaic::ToggleMosaicMode() {
  if (!m_layout) return;
  if (m_viewState & StateCollapsed) {
    m_viewState &= uint8_t(~StateCollapsed);
    // SetLayout starts its page at the cursor, so the saved position has to be restored before the
    // call.
    if (m_grid) m_grid->FindTile(m_savedColumn, m_savedRow);
    SetLayout(m_savedColumns, m_savedRows);
    SelectTile(m_savedTile);
  } else if (m_layout->GetTileCount() > 1 && m_grid) {
    m_viewState |= StateCollapsed;
    CMMlayoutPattern *pattern = m_layout->GetLayoutPattern();
    m_savedColumns = uint8_t(pattern->GetColumns());
    m_savedRows = uint8_t(pattern->GetRows());
    m_grid->GetCursor(nullptr, nullptr, &m_savedColumn, &m_savedRow);
    m_savedTile = m_layout->GetActiveTile();
    // The current tile's image comes first.
    m_grid->FindTile(m_savedColumn, m_savedRow + std::max(m_savedTile, 1) - 1);
    SetLayout(1, 1);
  }
  m_layout->InvalidateBackground();
  UpdateDisplay(0);
}

// Gives the tile the rectangle and, in fit mode, the zoom that fits it; other modes keep their
// zoom. Returns whether something changed, which tells the caller to render. force counts as a
// change, so the visible part is reset even if rectangle and zoom are already right.
BOOL CMMviewMosaic::FitImageToRect(CIrc *tile, const RECT &rect, BOOL force) {
  if (!tile) return FALSE;
  BOOL changed = force;
  if (!sameRect(tile->GetRect(), rect)) {
    tile->SetRect(rect);
    changed = TRUE;
  }
  if (tile->GetZoomMode() == MM_ZOOM_FIT) {
    // A zoom of 0 or less means no usable fit and is not applied. If the rectangle changed but the
    // zoom did not, the image is still centred again.
    const float zoom = tile->ComputeFitZoom(rect.right - rect.left, rect.bottom - rect.top);
    if (zoom > 0 && zoom != tile->GetZoom() && tile->SetZoom(zoom))
      changed = TRUE;
    else if (!changed)
      return FALSE;
    tile->CenterOnVisibleRect();
  }
  if (changed) {
    const RECT whole{0, 0, tile->GetImageWidth(), tile->GetImageHeight()};
    tile->SetVisibleRect(&whole);
  }
  return changed;
}

int32_t CMMviewMosaic::RecalcLayout(SIZE size) { return RecalcLayoutAfterAdding(size, nullptr); }

// Resizes the layout and fits the tiles to it. Every tile is fitted to the rectangle of slot 1,
// including images off the page, so they are ready when scrolled in. added names an image just put
// into the grid and allows the short route below; null asks for the full pass.
int32_t CMMviewMosaic::RecalcLayoutAfterAdding(SIZE size, CIrc *added) {
  if (!m_layout || !m_grid) return 0;
  BOOL resized = FALSE;
  if (!m_layout->Resize(size.cx, size.cy, kMosaicGap, 0, nullptr, 0, &resized)) return 0;
  m_layout->IndexTiles();
  CenterLayout();
  // A new bitmap holds nothing yet.
  if (resized) {
    m_layout->InvalidateBackground();
    Redraw(1);
  }
  const RECT first = m_layout->GetTileRect(1);
  BOOL changed = FALSE;
  // The short route holds only while the last full pass is still true: same bitmap, same slot 1
  // and no tile changed since. Then only the new tile and the page's tiles need a look, and adding
  // images one by one does not walk the whole series each time.
  if (added && m_allFitted && !resized && sameRect(first, m_fittedRect)) {
    // The page's tiles took their slots' rectangles above: they, and the
    // new tile, are the ones a whole fit would change.
    changed = FitImageToRect(added, first, FALSE);
    for (int32_t i = 1; i <= m_layout->GetTileCount(); ++i)
      if (CIrc *t = m_layout->GetTileIrc(i); t && t != added)
        changed |= FitImageToRect(t, first, FALSE);
  } else {
    // The |= operator does not short-circuit, so each tile is fitted even after one has reported a
    // change.
    forEachGridTile([&](CIrc *t) { changed |= FitImageToRect(t, first, FALSE); });
    m_fittedRect = first;
    m_allFitted = true;
  }
  if (changed) {
    Redraw(1);
    SetDisplayChanged(TRUE);
  }
  if (m_magnifier) m_magnifier->Refresh();
  return 1;
}

void CMMviewMosaic::PropagateTileView(CIrc *tile) {
  if (!tile || !m_layout) return;
  // Tiles took a view of their own: the next layout fits every tile again.
  m_allFitted = false;
  // A copy, because the loop also sets the rectangle on the source tile itself.
  const RECT source = tile->GetRect();
  for (int32_t i = 1; i <= m_layout->GetTileCount(); ++i) {
    CIrc *t = m_layout->GetTileIrc(i);
    if (!t) continue;
    t->SetRect(source);
    t->SetVisibleRect(nullptr);
  }
  // Tiles may now cover less of their slots, so the background is drawn anew with them.
  m_layout->InvalidateBackground();
  Redraw(1);
  SetDisplayChanged(TRUE);
}

void CMMviewMosaic::NotifyDisplayChanged() {
  SetDisplayChanged(TRUE);
  NotifyFocus(nullptr);
}

void CMMviewMosaic::FitCurrentTile() {
  CIrc *tile = GetCurrentTile();
  if (!tile) return;
  // The force flag resets the visible part of a tile that already has the right rectangle and zoom
  // but was panned.
  if (FitImageToRect(tile, m_layout->GetTileRect(m_layout->GetActiveTile()), TRUE)) Redraw(1);
  PropagateTileView(tile);
  UpdateDisplay(0);
  Invalidate(TRUE);
}

void CMMviewMosaic::ResetZoom() {
  CIrc *tile = GetCurrentTile();
  if (!tile) return;
  tile->SetZoom(1.0f);
  PropagateTileView(tile);
  UpdateDisplay(0);
  Invalidate(TRUE);
}

void CMMviewMosaic::SetIndependentTiles(BOOL flag) {
  CIrc *tile = GetCurrentTile();
  if (!m_grid || !tile) return;
  m_allFitted = false;
  // The current tile's geometry is handed over with the switch. Once tiles are independent just
  // the current one is rendered again; otherwise the whole page is, since the others may look
  // different now.
  m_grid->SetIndependent(flag, tile->GetGeometry());
  if (m_grid->IsIndependent())
    tile->SetModified(1);
  else
    Redraw(1);
}

void CMMviewMosaic::SetLinkedTiles(BOOL flag) {
  CIrc *tile = GetCurrentTile();
  if (!m_grid || !tile) return;
  m_grid->SetLinked(flag, tile->GetWindowLevel());
  RequestContrastRefresh(RefreshCorrectionFrame);
  Refresh();
}

// Moves the page by delta images under the process-wide loop mode. The image reached becomes the
// first of the page. 0 means that there is no grid, no step was possible, or the same images are
// still shown.
int32_t CMMviewMosaic::StepImage(int32_t delta) {
  if (m_hWnd) SendMessage(MMgetMessage(kMMmsgDispFrameChanged), 0, 0);
  if (!m_grid) return 0;
  int32_t column = -1, row = -1;
  m_grid->GetCursor(nullptr, nullptr, &column, &row);
  if (!StepImagePosition(m_grid, delta, GetLoopMode(), &column, &row)) return 0;
  const int32_t shown = ShowImagesAt(column, row, FALSE);
  NotifyDisplayChanged();
  return shown;
}

int32_t CMMviewMosaic::QueryFrameMenuState(int32_t n, int32_t *colours, int32_t *current) {
  CIrc *tile = GetCurrentTile();
  // n counts from 0 and the tile's LUT index from 1, so n = 2 matches LUT index 3. The 64-bit sum
  // cannot overflow for the largest n.
  const int32_t shown = tile && int64_t(tile->GetLutIndex()) == int64_t(n) + 1;
  if (colours) *colours = MMdisplayPaletteLayout.colorCount > 1;
  if (current) *current = shown;
  return shown;
}

int32_t CMMviewMosaic::StepPage(int32_t forward) {
  const int32_t count = m_layout ? m_layout->GetTileCount() : 0;
  // A page is as many images as the layout has tiles: 2 x 3 steps by 6, backwards by -6.
  return StepImage(forward ? count : -count);
}

// ---- rendering and painting -------------------------------------------------------------

int32_t CMMviewMosaic::UpdateDisplay(int32_t flag) {
  if (!m_layout) return 0;
  // A marked layout renders all tiles at once and Redraw(0) clears the mark. Otherwise the loop
  // below renders just the tiles marked as modified, which keeps a change to one image cheap.
  if (m_layout->GetFlags() & CDIBlayout::FlagLayoutInvalid) {
    m_layout->RenderAllTiles(nullptr, flag, 1, 0, 0);
    Redraw(0);
    if (IsDisplayChanged()) {
      SetDisplayChanged(FALSE);
      UpdateAnnotationFrames(FALSE);
      DrawTextOverlays(nullptr);
    }
    if (m_hWnd) Invalidate(TRUE);
    return 1;
  }
  int32_t rendered = 0;
  for (int32_t i = 1; i <= m_layout->GetTileCount(); ++i) {
    CIrc *tile = m_layout->GetTileIrc(i);
    if (!tile || !tile->IsModified()) continue;
    m_layout->RefitAndRenderTile(i, nullptr, flag, 1, 0, 0);
    tile->SetModified(0);
    rendered = 1;
  }
  // Text layout is redone only when something they show has changed. If nothing was rendered the
  // flag stays set for a later call.
  if (rendered && IsDisplayChanged()) {
    SetDisplayChanged(FALSE);
    DrawTextOverlays(nullptr);
  }
  // A tile rendered anew is shown at once, texts changed or not.
  if (rendered && m_hWnd) Invalidate(TRUE);
  return rendered;
}

void CMMviewMosaic::Refresh() {
  if (!m_layout) return;
  CIrc *tile = GetCurrentTile();
  if (m_grid && m_grid->IsLinked()) {
    if (tile) tile->SetModified(1);
  } else {
    Redraw(1);
  }
  if (tile) tile->GetWindowLevelModified();
  SetDisplayChanged(TRUE);
  // The contrast bars take the changed window at their next idle update.
  RequestContrastRefresh(RefreshWindowBar | RefreshCorrectionBar);
  if (m_hWnd) SendMessage(MMgetMessage(kMMmsgWLChanged), 0, 0);
  RefreshSideBar(FALSE);
  UpdateDisplay(0);
}

LRESULT CMMviewMosaic::OnWLChanged(WPARAM, LPARAM) {
  if (m_magnifier) m_magnifier->Refresh();
  return 0;
}

void CMMviewMosaic::ApplyWindowLevel(CMMwindowLevel *state) {
  CIrc *tile = GetCurrentTile();
  if (!state || !tile || !tile->GetWindowLevel()) return;
  // The tile keeps its own data range.
  tile->GetWindowLevel()->CopyFrom(state, 2);
  // Marks the whole page, because Refresh marks only the current tile when the grid is linked.
  Redraw(1);
  Refresh();
  if (m_hWnd) Invalidate(FALSE);
}

void CMMviewMosaic::ApplyLutCorrection(CMMlutCorrection *settings) {
  CIrc *tile = GetCurrentTile();
  CMMlutCorrection *own = tile ? tile->GetLutCorrection() : nullptr;
  if (!settings || !own) return;
  own->CopyFrom(settings);
  Redraw(1);
  Refresh();
  if (m_hWnd) Invalidate(FALSE);
}

// Redraws the contrast ramp from the current tile's window and correction. The bitmap is made
// again when force is set or the layout's height changed, since the bar spans the full height.
void CMMviewMosaic::RefreshSideBar(BOOL force) {
  if (!m_sideBar || !m_layout) return;
  CIrc *tile = GetCurrentTile();
  const int32_t height = m_layout->GetSize().cy;
  if (!tile || height <= 0) return;
  if (force || m_sideBar->GetSize().cy != height) {
    if (!m_sideBar->Create(kSideBarWidth, height, kSideBarDepth, tile->GetPalette(), nullptr))
      return;
  }
  std::vector<uint16_t> table;
  try {
    table.resize(size_t(height) + 1);
  } catch (const std::bad_alloc &) {
    return;
  }
  // The contrast ramp: the data range through the tile's window and its
  // LUT correction, bottom row first.
  float low = 0, high = float(kSideBarTop);
  double start = low, end = high;
  if (CMMwindowLevel *window = tile->GetWindowLevel()) {
    window->GetDataRange(low, high);
    // Centre 40 and width 400 give a window from -160 to 240.
    start = double(window->GetCenter()) - window->GetWidth() / 2.0;
    end = start + window->GetWidth();
  }
  CMMlutCorrection neutral;
  const CMMlutCorrection *correction = tile->GetLutCorrection();
  if (!correction) correction = &neutral;
  correction->BuildCurve(height + 1, kSideBarTop, low, high, start, end, table.data());
  // On palette displays the levels go through the tile's display table to
  // palette indices, as the tile's own pixels do.
  GPobject *colours = MMisPaletteDevice() ? tile->GetDisplayLut() : nullptr;
  // Only a table of element type 'C' can be read as bytes by Fill; with another type, or none, the
  // levels are written directly.
  const bool indexed = colours && GPgetElementType(colours) == 'C';
  m_sideBar->Fill(indexed ? static_cast<const uint8_t *>(GPgetData(colours)) : nullptr,
                  indexed ? int(GPgetWidth(colours)) : 0, table.data(), height);
  if (m_hWnd) Invalidate(FALSE);
}

void CMMviewMosaic::OnDraw(CDC *pDC) {
  // Without a grid there is no image to paint, so the client area is simply filled with black.
  if (m_grid) {
    CMMview::OnDraw(pDC);
    return;
  }
  CRect client;
  GetClientRect(&client);
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  pDC->FillRect(&client, &black);
}

void CMMviewMosaic::DrawOverlays(CDC *dc, const RECT *rect, BOOL drawExtras, BOOL drawSelection,
                                 CPalette *palette) {
  if (!dc || !rect) return;
  // A running display mode draws its feedback and the tile texts wait.
  const bool feedback = m_dispMode && m_dispMode->IsActive();
  // The order of the calls is the stacking order: mode feedback, the base's overlays, side bar,
  // texts, and annotations on top.
  if (feedback) m_dispMode->DrawOverlay(dc, rect, palette);
  CMMview::DrawOverlays(dc, rect, drawExtras, drawSelection, palette);
  if (drawExtras && AreOverlaysShown() && !feedback && m_layout) {
    if (GetShownSideBarWidth() > 0) {
      const CSize bar = m_sideBar->GetSize();
      CIrc *tile = GetCurrentTile();
      // The bar stands against the layout's right edge, not the window's: layout width 800, offset
      // 10 and a bar of 20 put it at x = 790.
      const int32_t left = m_offsetX + m_layout->GetSize().cx - bar.cx;
      m_sideBar->Draw(dc, left, m_offsetY, bar.cx, bar.cy, 0, 0,
                      tile ? tile->GetPalette() : nullptr);
      const RECT drawn{left, m_offsetY, left + bar.cx, m_offsetY + bar.cy};
      traceSideBar(&drawn);
    } else {
      traceSideBar(nullptr);
    }
    if (m_textOverlay) {
      // A page lays its texts out with the fonts it draws them in (a line
      // cut before a letter ends in whole letters and a whole cut mark),
      // and the screen's are laid out again after it.
      const bool page = dc->IsPrinting();
      if (page) layoutTexts(nullptr, dc->GetSafeHdc());
      const SIZE monitor = monitorSize();
      m_textOverlay->Paint(dc->GetSafeHdc(), m_offsetX, m_offsetY, monitor.cx, monitor.cy);
      if (page) layoutTexts(nullptr, nullptr);
    }
  }
  if (m_annotations) {
    // Measurement labels keep clear of the callipers just painted.
    static const std::vector<RECT> kNone;
    // Must match the condition under which the texts were painted above. If they were not, the
    // empty list clears rectangles left from an earlier paint, so labels do not avoid texts that
    // are no longer there.
    const bool texts = drawExtras && AreOverlaysShown() && !feedback && m_layout && m_textOverlay;
    m_annotations->SetLabelKeepClear(texts ? m_textOverlay->GetPaintedCallipers() : kNone);
    m_annotations->DrawFrames(dc, *rect);
  }
}

// ---- texts and annotations -------------------------------------------------------------

int32_t CMMviewMosaic::SetTextInfoConfig(CMMtextInfoConfigPair *pair) {
  if (!m_grid) return 0;
  delete m_textOverlay;
  m_textOverlay = new (std::nothrow) CMMtextOverlay;
  // Covers images off the page too, so a later scroll finds them with the same configuration.
  // layoutTexts reads the pair from the current tile, so this has to come before it.
  forEachGridTile([&](CIrc *t) { t->SetTextInfoConfig(pair); });
  SynchroTextInfo(pair);
  return DrawTextOverlays(nullptr);
}

void CMMviewMosaic::SelectTextInfoConfig(const MMtextInfoRequest &request) {
  // A given pair is used as it is. Otherwise the preset is looked up by name, and a missing one is
  // built from the request's blocks or the defaults, added to the list and saved.
  if (request.pair) {
    SetTextInfoConfig(request.pair);
    return;
  }
  CMMtextInfoConfigPairList *list = MMgetTextInfoConfigs();
  if (!list) return;
  const std::string name = request.name ? request.name : MMloadText(kMMstrDefaultPreset);
  CMMtextInfoConfigPair *pair = nullptr;
  if (MMfindTextInfoConfigPair(list, name.c_str(), &pair) < 0) {
    pair = new (std::nothrow) CMMtextInfoConfigPair;
    auto *window = new (std::nothrow) CMMtextInfoConfig;
    auto *image = new (std::nothrow) CMMtextInfoConfig;
    if (pair && window && image) {
      pair->SetName(name);
      window->SetBlocks(request.windowBlocks ? *request.windowBlocks : MMgetWindowDefaultBlocks());
      image->SetBlocks(request.imageBlocks ? *request.imageBlocks : MMgetImageDefaultBlocks());
      image->m_showOrientations = 1;
      pair->SetConfig(1, window);
      pair->SetConfig(2, image);
    }
    // These are the local references of the two halves, given up on success and failure alike.
    if (window) window->Release();
    if (image) image->Release();
    // The pair is released here only when the list did not take it. After a successful Add it is
    // left to the list.
    if (!pair || !window || !image || !list->Add(pair)) {
      if (pair) pair->Release();
      return;
    }
    MMsaveTextInfoConfigPairs(list);
  }
  SetTextInfoConfig(pair);
}

int32_t CMMviewMosaic::DrawTextOverlays(const MMexportOptions *record) {
  return layoutTexts(record, nullptr);
}

// Lays out the texts without painting them; DrawOverlays paints the result later. record limits
// the texts to what an export asks for, and measureWith is the device whose fonts count, null for
// the screen. Returns 0 when there is no overlay, layout or text configuration, and the former
// layout of the texts then stays.
int32_t CMMviewMosaic::layoutTexts(const MMexportOptions *record, HDC measureWith) {
  CIrc *tile = GetCurrentTile();
  CMMtextInfoConfigPair *pair = tile ? tile->GetTextInfoConfig() : nullptr;
  if (!m_textOverlay || !m_layout || !pair) return 0;
  RECT area;
  if (record && record->currentImageOnly) {
    const RECT r = m_layout->GetTileRect(m_layout->GetActiveTile());
    // A tile of 400 x 300 gets a text area of 406 x 306.
    area = RECT{0, 0, r.right - r.left + kExportTextMargin, r.bottom - r.top + kExportTextMargin};
  } else {
    // The client area in layout coordinates: items are painted at the offset.
    const SIZE client = clientSize();
    // With offset 10 and a client width of 820 the area runs from -10 to 810, so texts can use the
    // black border beside the layout. With a negative offset it shrinks to the visible part.
    area = RECT{-m_offsetX, -m_offsetY, client.cx - m_offsetX, client.cy - m_offsetY};
  }
  CMMtextOverride override;
  if (record) {
    override.reserved = record->currentImageOnly;
    override.windowTexts = record->windowInfo;
    override.imageTexts = record->frameInfo;
  }
  const SIZE monitor = monitorSize();
  // Texts are only measured here: a memory device context measures as the
  // screen's does, without copying the screen.
  HDC measure = measureWith ? measureWith : ::CreateCompatibleDC(nullptr);
  if (!measure) return 0;
  m_textOverlay->DrawView(measure, pair, m_textSource.get(), area, record ? &override : nullptr,
                          monitor.cx, monitor.cy);
  // Only the device context made here is deleted; a given one belongs to the caller.
  if (!measureWith) ::DeleteDC(measure);
  return 1;
}

CGRmanager *CMMviewMosaic::CreateAnnotationTool() {
  auto *manager = new (std::nothrow) CGRmanager;
  if (manager) manager->SetOwner(this, 0, 0);
  return manager;
}

CGRmanager *CMMviewMosaic::StartAnnotationMode() {
  // The tool is made once and reused, so calling this again keeps the shapes and just brings size
  // and frames up to date.
  if (!m_annotations) m_annotations = CreateAnnotationTool();
  if (!m_annotations) return nullptr;
  // Shapes keep stored pixel coordinates: the frame's columns and rows, not
  // the shown size, which is stretched for non-square pixels and turned.
  CIrc *tile = GetCurrentTile();
  if (CMMframe *frame = tile ? tile->GetFrame() : nullptr)
    m_annotations->SetOwner(this, frame->GetColumns(), frame->GetRows());
  // Must come before UpdateAnnotationFrames, which passes over tiles without graphics of their
  // own.
  forEachGridTile([](CIrc *t) { t->SetOwnGraphics(1); });
  m_viewState |= StateAnnotating;
  UpdateAnnotationFrames(TRUE);
  return m_annotations;
}

void CMMviewMosaic::ReleaseAnnotationTool() {
  if (m_annotations) m_annotations->Release();
  m_annotations = nullptr;
  // All tiles of the grid had been marked, not just the page, so all of them have to let go of the
  // released tool.
  forEachGridTile([](CIrc *t) {
    t->SetGraphics(nullptr);
    t->SetOwnGraphics(0);
  });
  m_viewState &= uint8_t(~StateAnnotating);
}

void CMMviewMosaic::OnAnnotationsChanged() {
  RequestContrastRefresh(RefreshCorrectionFrame);
  if (m_annotations) m_annotations->NotifyAllShapes(kShapeEventTilesChanged);
  RefreshSideBar(FALSE);
}

// Tells the tool where the images are. withKeys also sends the identity of every image in the
// grid, needed when the set of images may have changed. The placements cover just the page, so
// images off the page have none.
void CMMviewMosaic::UpdateAnnotationFrames(BOOL withKeys) {
  if (!m_annotations || !m_layout) return;
  if (withKeys) {
    GRviewKeyList keys;
    forEachGridTile([&](CIrc *t) {
      GRviewKey key;
      key.Set(t);
      keys.AddTail(key);
    });
    m_annotations->SetViewKeysAndSync(keys);
  }
  GRplacementMap placements;
  for (int32_t i = 1; i <= m_layout->GetTileCount(); ++i) {
    CIrc *tile = m_layout->GetTileIrc(i);
    if (!tile || !tile->HasOwnGraphics()) continue;
    GRviewKey key;
    key.Set(tile);
    RECT r = m_layout->GetTileRect(i);
    OffsetRect(&r, m_offsetX, m_offsetY);
    const POINT origin = tile->GetImageOrigin();
    const SIZE zoomed = tile->GetZoomedSize();
    GRframeGeometry placement;
    placement.tile = r;
    // For a slot at layout x = 200, offset 10, image origin -30 and zoomed width 512, the tile
    // starts at 210 and the image spans 180 to 692. The image may reach beyond its tile.
    placement.image = RECT{r.left + origin.x, r.top + origin.y, r.left + origin.x + zoomed.cx,
                           r.top + origin.y + zoomed.cy};
    placements.SetAt(key, placement);
  }
  m_annotations->UpdateFrames(placements);
}

// ---- export ------------------------------------------------------------------------------

int32_t CMMviewMosaic::PrepareExportLayout(MMexportState *state, const MMexportOptions *options) {
  CIrc *tile = GetCurrentTile();
  // From here up to applyPattern the view itself is unchanged, so a return of 0 needs no
  // RestoreExportLayout.
  if (!state || !m_layout || !m_grid || !tile) return 0;
  CMMlayoutPattern *pattern = m_layout->GetLayoutPattern();
  state->rows = int16_t(pattern->GetRows());
  state->columns = int16_t(pattern->GetColumns());
  state->zoom = tile->GetZoom();
  m_grid->GetCursor(&state->cursorColumn, &state->cursorTile, nullptr, nullptr);
  state->currentTile = m_layout->GetActiveTile();
  const POINT pan = tile->GetPanOffset();
  state->panX = pan.x;
  state->panY = pan.y;
  int32_t maxWidth = state->maxWidth, maxHeight = state->maxHeight;
  // Each limit is replaced on its own: 800 and -1 keep the width 800 and take the height from the
  // settings.
  if (maxWidth == -1 || maxHeight == -1) {
    int32_t w = kMMcopyMaxDefault, h = kMMcopyMaxDefault;
    MMreadCopyMaxSize(&w, &h);
    if (maxWidth == -1) maxWidth = w;
    if (maxHeight == -1) maxHeight = h;
  }
  const RECT t = m_layout->GetTileRect(state->currentTile);
  const POINT origin = tile->GetImageOrigin();
  const SIZE zoomed = tile->GetZoomedSize();
  const RECT image{origin.x, origin.y, origin.x + zoomed.cx, origin.y + zoomed.cy};
  MMexportSize size;
  if (!MMcomputeExportSize(image, t.right - t.left, t.bottom - t.top, tile->GetZoom(), maxWidth,
                           maxHeight, &size, SIZE{tile->GetImageWidth(), tile->GetImageHeight()}))
    return 0;
  state->rect = RECT{0, 0, size.width, size.height};

  // The current tile's place in the grid: the cursor's column from the
  // cursor's tile on.
  POSITION column = state->cursorColumn, position = state->cursorTile;
  // The active slot n lies n - 1 tiles after the cursor, so slot 3 takes two steps. The walk stops
  // at the end of the column and keeps the last position reached.
  for (int32_t i = 1; i < state->currentTile && position; ++i) {
    POSITION c = column, p = position;
    m_grid->GetNextTile(&c, &p);
    if (c != column || !p) break;
    position = p;
  }
  // A layout that cannot be made leaves the view as it was.
  if (!applyPattern(1, 1, SIZE{size.width, size.height}, 0)) return 0;
  ShowImagesFrom(column, position, TRUE);
  if (CIrc *shown = GetCurrentTile()) {
    // The tile shown now is the very object of the mosaic, so zoom and pan really change on it.
    // That is why both were saved above.
    shown->SetZoom(float(size.zoom));
    shown->SetPanCenter(size.panX, size.panY);
  }
  // applyPattern has centred the layout in the client area. The captured rectangle starts at (0,
  // 0), so the offset is set back before texts and frames are placed.
  SetLayoutOffset(0, 0);
  m_layout->InvalidateBackground();
  DrawTextOverlays(options);
  UpdateAnnotationFrames(FALSE);
  // Rendered directly, so the picture is complete when this returns. Redraw(0) then keeps the next
  // UpdateDisplay from rendering it a second time.
  m_layout->RenderAllTiles(nullptr, 0, 1, 0, 0);
  Redraw(0);
  if (m_hWnd) Invalidate(TRUE);
  return 1;
}

int32_t CMMviewMosaic::RestoreExportLayout(MMexportState *state) {
  if (!state || !m_layout || !m_grid) return 0;
  CMMwaitCursor wait;
  // Has to happen while the single export tile is still current. Once the old layout is back, the
  // current tile may be another image and would get this zoom.
  if (CIrc *tile = GetCurrentTile()) {
    tile->SetZoom(float(state->zoom));
    tile->SetPanCenter(state->panX, state->panY);
  }
  m_grid->SetCursor(state->cursorColumn, state->cursorTile, TRUE);
  if (!SetCustomLayout(state->columns, state->rows)) return 0;
  ShowImagesFrom(state->cursorColumn, state->cursorTile, FALSE);
  // The active tile can be set only after the slots are filled; on an empty slot SetCurrentTile
  // would choose another.
  SetCurrentTile(state->currentTile);
  DrawTextOverlays(nullptr);
  UpdateAnnotationFrames(FALSE);
  Redraw(1);
  UpdateDisplay(0);
  if (m_hWnd) Invalidate(TRUE);
  return 1;
}

// ---- stack synchronisation --------------------------------------------------------------

BOOL CMMviewMosaic::FindNearestTile(POSITION *column, POSITION *tile, double slice,
                                    const CMMimageOrientation *reference, BOOL *far) {
  // "far" is only meaningful after a hit.
  if (far) *far = FALSE;
  // The column may come from an earlier state of the grid, so it is looked up before use. *tile is
  // not checked: it must be null or a position in that column.
  if (!reference || reference->GetMainAxis() == MM_AXIS_NONE || !m_grid || !column || !tile ||
      !*column || !gridHasColumn(m_grid, *column))
    return FALSE;
  const int32_t axis = reference->GetMainAxis();
  const double tolerance = MMgetAngleTolerance();
  constexpr double kNoCandidate = 1000000.0;
  CMMircList *list = columnAt(m_grid, *column);
  POSITION best = nullptr;
  double bestDistance = kNoCandidate;
  auto consider = [&](POSITION p) {
    CIrc *t = static_cast<CIrc *>(list->GetAt(p));
    CMMframe *frame = t ? t->GetFrame() : nullptr;
    const CMMimageOrientation *o = frame ? frame->GetOrientation() : nullptr;
    const MMvec3 *position = frame ? frame->GetPosition() : nullptr;
    // A candidate needs a known position, the same main axis as the reference and an angle within
    // the tolerance. Otherwise distances along the axis would compare different things.
    if (!o || !position || o->GetMainAxis() != axis || o->AngleTo(*reference) > tolerance) return;
    const double distance = std::fabs(slice - MMaxisComponent(*position, axis));
    // Strictly less, so of two equally near images the first one visited stays: for slice 12 with
    // images at 10 and 14, a search starting at 10 and going on to 14 keeps 10.
    if (distance < bestDistance) {
      best = p;
      bestDistance = distance;
    }
  };
  // Searches from the given tile to the end, then back to the head, so ties go to the start tile
  // or one after it. The start is visited twice, which changes nothing.
  POSITION start = *tile ? *tile : list->GetHeadPosition();
  for (POSITION p = start; p;) {
    consider(p);
    list->GetNext(p);
  }
  for (POSITION p = start; p;) {
    consider(p);
    list->GetPrev(p);
  }
  if (!best) return FALSE;
  *tile = best;
  CIrc *t = static_cast<CIrc *>(list->GetAt(best));
  // The hit is far when it misses by more than one slice spacing: spacing 5 and distance 7 give
  // TRUE, distance 2 gives FALSE.
  if (far && t && t->GetFrame()) *far = t->GetFrame()->GetSliceSpacing() < bestDistance;
  return TRUE;
}

// ---- window messages ---------------------------------------------------------------------

void CMMviewMosaic::OnSize(UINT nType, int cx, int cy) {
  CMMview::OnSize(nType, cx, cy);
  // During print preview the layout is left as it is, whatever size the window takes on.
  if (m_layout && !IsPrintPreview()) {
    RecalcLayout(SIZE{cx, cy});
    PropagateTileView(GetCurrentTile());
    UpdateDisplay(0);
  }
  RefreshSideBar(FALSE);
  Invalidate(TRUE);
}

void CMMviewMosaic::OnDestroy() {
  CancelInput();  // input: no drag outlives its window
  // Leaves the main frame's cine list.
  OnCineStop();
  // Done before the base handles the message, while the grid still exists, so its tiles can drop
  // their graphics.
  ReleaseAnnotationTool();
  CMMview::OnDestroy();
}

// ---- the annotation library's key callback ----------------------------------------------

void MMviewKeyCallback(GRviewKey *key, int code, void *out, int) {
  // Answers from the tile stored in the key, else from the active view's current tile. out must
  // point to what the code asks for: a pointer for the image, an int32_t for the id and the
  // orientation. A tile without a frame gives null and id 0; without a tile, out is not written.
  CIrc *tile = key ? static_cast<CIrc *>(key->display) : nullptr;
  if (!tile) tile = activeViewTile();
  if (!tile || !out) return;
  CMMframe *frame = tile->GetFrame();
  switch (code) {
    case GRqueryImage:
      *static_cast<void **>(out) = frame;
      break;
    case GRqueryImageId:
      *static_cast<int32_t *>(out) = frame ? frame->GetSerialNumber() : 0;
      break;
    case GRqueryOrientation:
      *static_cast<int32_t *>(out) = MMbuildIrcOrientation(tile).Get();
      break;
    default:
      // A code this callback does not know ends the query.
      break;
  }
}
