/*
 * Keeps the mosaic bitmap, its tile rectangles and the tile list in step, and renders tiles into
 * the bitmap. A new size runs through AllocTiles, ComputeTileRects and CreateDib in that order,
 * since each step relies on the one before. m_positions and m_rects run in parallel and are both
 * bounded by m_tileCount; IndexTiles links them to the list, so it has to run after the list or
 * the rectangles change and before tiles are looked up. Rendering clips a tile's rectangle to the
 * bitmap, lets the tile draw into m_dibImage and then covers up a frame that could not be drawn.
 */
#include "viewer/render/MMdibLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gp/GPobject.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"
#include "ui/MMpalette.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMpaletteCache.h"
#include "viewer/render/MMrenderContext.h"

IMPLEMENT_DYNAMIC(CDIBlayout, CQyUIdibSection)

namespace {

// Depths of the bitmap: palette displays, the rest.
constexpr int32_t kPaletteDepth = 8, kTrueColourDepth = 32;
// Size of an empty tile in GetTileImageSizes.
constexpr int32_t kEmptyTileSide = 4;
// Bitmap widths are multiples of this many pixels.
constexpr int32_t kWidthStep = 4;
// The background, as the engine's literal.
constexpr const char *kBackground = "0.0";

// The engine's element type of a bitmap depth, 0 for one it cannot hold.
char elementType(int32_t depth) {
  switch (depth) {
    case 8:
      return 'C';
    case 16:
      return 'S';
    case 32:
      return 'L';
    default:
      return 0;
  }
}

bool isEmpty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersect(const RECT &a, const RECT &b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (isEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

// The objects of one fill, freed in reverse order of their making.
struct FillCall {
  // Each pointer starts null, so the destructor can run on whichever return path fill takes and
  // frees just what was made by then.
  GPobject *ulc = nullptr, *lrc = nullptr, *sub = nullptr, *value = nullptr;
  ~FillCall() {
    for (GPobject *o : {value, sub, lrc, ulc})
      if (o) GPfreeObject(o);
  }
};

}  // namespace

// Either allocation may fail without the constructor reporting it. Without the image, CreateDib,
// fill and the tile renders return 0.
CDIBlayout::CDIBlayout(CWnd *owner)
    : m_owner(owner), m_context(new (std::nothrow) CMMrenderContext) {
  m_dibImage = GPnewObject(GP_KIND_IMAGE, "DibImage");
}

CDIBlayout::~CDIBlayout() {
  delete m_context;  // its views look into the image
  if (m_dibImage) GPfreeObject(m_dibImage);
  if (m_tiles) m_tiles->Release();
  if (m_pattern) m_pattern->Release();
}

// With up, 513 becomes (513 + 3) / 4 * 4 = 516; without it, 512. The 64-bit sum keeps a width near
// INT32_MAX from overflowing, and the clamp turns negative widths into 0 and caps the result at
// the largest multiple of 4 that fits.
int32_t CDIBlayout::roundWidth(int32_t width, bool up) {
  const int64_t w = up ? (int64_t(width) + kWidthStep - 1) / kWidthStep * kWidthStep
                       : int64_t(width) / kWidthStep * kWidthStep;
  return int32_t(std::clamp<int64_t>(w, 0, INT32_MAX / kWidthStep * kWidthStep));
}

RECT CDIBlayout::bitmapRect() const {
  const CSize size = GetSize();
  return RECT{0, 0, size.cx, size.cy};
}

// ---- layout --------------------------------------------------------------------

int32_t CDIBlayout::SetLayoutPattern(CMMlayoutPattern *pattern, int32_t copy) {
  // A fresh copy already carries the reference this layout keeps, so only the shared case calls
  // AddRef. The tile arrays are not touched here: if the new pattern has another tile count,
  // ComputeTileRects refuses until AllocTiles has run.
  CMMlayoutPattern *kept = pattern;
  if (copy && pattern) {
    kept = new (std::nothrow) CMMlayoutPattern;
    if (!kept) return 0;
    if (!kept->CopyFrom(*pattern)) {
      kept->Release();
      return 0;
    }
  } else if (pattern) {
    pattern->AddRef();
  }
  // The old pattern goes only once the new one is secured, so a failed copy leaves the layout as
  // it was, and setting the current pattern again does not destroy it.
  if (m_pattern) m_pattern->Release();
  m_pattern = kept;
  return 1;
}

int32_t CDIBlayout::AllocTiles() {
  const int32_t n = m_pattern ? m_pattern->GetTileCount() : 0;
  if (n <= 0) return 0;
  // An unchanged count keeps positions and rectangles, so tiles stay reachable. A changed count
  // empties both arrays, and lookups give null until IndexTiles has run.
  if (n == m_tileCount) return 1;
  m_positions.clear();
  m_rects.clear();
  // Zero while the arrays are in flux: every index check tests against this count, so a failed
  // allocation leaves a consistent layout without tiles.
  m_tileCount = 0;
  try {
    m_positions.assign(size_t(n), nullptr);
    m_rects.assign(size_t(n), RECT{0, 0, 0, 0});
  } catch (const std::bad_alloc &) {
    m_positions.clear();
    m_rects.clear();
    return 0;
  }
  m_tileCount = n;
  // An active tile beyond the new count is forgotten, for example tile 6 when the pattern shrinks
  // to 4. Index 0 means none, and GetTileIrc answers it with null.
  if (m_activeTile > n) m_activeTile = 0;
  return 1;
}

int32_t CDIBlayout::ComputeTileRects(SIZE &size, BOOL *changed, int32_t roundUp, int32_t, int32_t,
                                     int32_t gap) {
  if (!m_pattern || m_tileCount <= 0 || m_pattern->GetTileCount() != m_tileCount) return 0;
  const int32_t width = roundWidth(size.cx, roundUp != 0);
  const int32_t height = std::max(size.cy, 0);
  // The pattern fills a scratch array that is swapped in only on success, which is how a refusal
  // leaves the old rectangles intact.
  std::vector<RECT> rects;
  try {
    rects.resize(size_t(m_tileCount));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  // The rectangle given to the pattern is shifted by the origin: with origin (100, 50) and size
  // 400 x 300 it runs from (-100, -50) to (300, 250). The sums are made in 64 bits and checked
  // before they are narrowed.
  const int64_t left = -int64_t(m_originX), top = -int64_t(m_originY);
  if (left + width > INT32_MAX || top + height > INT32_MAX || left < INT32_MIN || top < INT32_MIN ||
      !m_pattern->ComputeTileRects(int32_t(left), int32_t(top), int32_t(left + width),
                                   int32_t(top + height), rects.data(), gap))
    return 0;
  m_rects.swap(rects);
  m_layoutWidth = width;
  m_layoutHeight = height;
  size.cx = width;
  size.cy = height;
  const CSize current = GetSize();
  if (changed) *changed = current.cx != width || current.cy != height;
  return 1;
}

int32_t CDIBlayout::ComputeLayout(SIZE &size, BOOL *changed, int32_t, int32_t roundUp, int32_t,
                                  int32_t) {
  if (!AllocTiles()) return 0;
  BOOL differs = FALSE;
  if (!ComputeTileRects(size, &differs, roundUp, 0, 0, kTileGap)) return 0;
  if (changed) *changed = differs;
  if (!differs) return 1;
  // Set before the bitmap is made, so the layout stays marked invalid even if CreateDib fails.
  InvalidateLayout();
  return CreateDib(size.cx, size.cy, 0, GetPalette());
}

int32_t CDIBlayout::Resize(int32_t width, int32_t height, int32_t gap, int32_t, CMMircList *list,
                           int32_t reallocate, BOOL *changed) {
  // AllocTiles goes first because SetIrcList checks the list's length against m_tileCount.
  // Positions taken from the former list mean nothing in the new one, so IndexTiles has to follow.
  if (reallocate && (!AllocTiles() || !SetIrcList(list))) return 0;
  // ComputeTileRects reads the origin, so it is reset before the rectangles are computed.
  m_originX = m_originY = 0;
  SIZE size{width, height};
  BOOL differs = FALSE;
  if (!ComputeTileRects(size, &differs, 0, 0, 0, gap)) return 0;
  if (changed) *changed = differs;
  if (!differs) return 1;
  return CreateDib(size.cx, size.cy, 0, GetPalette());
}

int32_t CDIBlayout::GetBitsPerPixel() {
  return MMisPaletteDevice() ? kPaletteDepth : kTrueColourDepth;
}

CPalette *CDIBlayout::GetPalette() { return MMisPaletteDevice() ? MMgetLutPalette(0) : nullptr; }

int32_t CDIBlayout::CreateDib(int32_t width, int32_t height, int32_t, CPalette *palette) {
  if (!m_dibImage) return 0;
  const int32_t depth = GetBitsPerPixel();
  const char type = elementType(depth);
  if (!type) return 0;
  // Rows of the engine image are not padded: the width is a multiple of 4,
  // so the section's rows are not either.
  const int32_t w = roundWidth(std::max(width, kMinSide), true);
  // Widening before taking the absolute value keeps INT32_MIN from overflowing. A request of 1021
  // x -600 ends as 1024 x 600.
  const int32_t h = int32_t(std::clamp<int64_t>(std::llabs(int64_t(height)), kMinSide, INT32_MAX));
  // The image lets go of the old bits before they are freed, and the
  // views into them go first.
  if (m_context) m_context->Clear();
  if (GPfreeObjectData(m_dibImage) != 0) return 0;
  // The negative height makes the section top-down, so row 0 comes first in memory, as the row
  // arithmetic in fill expects.
  if (!Create(w, -h, BYTE(depth), palette, nullptr)) return 0;
  if (GPallocObject(m_dibImage, w, h, 0, 1, type, 0.0) != 0 ||
      !GPattachFrameData(m_dibImage, 1, m_bits)) {
    // The engine image drops its data before the section is freed, so it is not left pointing at
    // released bits.
    GPfreeObjectData(m_dibImage);
    Free();
    return 0;
  }
  return 1;
}

// ---- tiles -----------------------------------------------------------------------

int32_t CDIBlayout::SetIrcList(CMMircList *list) {
  CMMircList *fresh = new (std::nothrow) CMMircList;
  if (!fresh) return 0;
  if (m_tiles) m_tiles->Release();
  m_tiles = fresh;
  if (!list) return 1;
  if (list->GetCount() > m_tileCount) return 0;
  for (POSITION p = list->GetHeadPosition(); p;) m_tiles->AddTailRef(list->GetNextIrc(p));
  return 1;
}

void CDIBlayout::IndexTiles() {
  POSITION p = m_tiles ? m_tiles->GetHeadPosition() : nullptr;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    // Stored before GetNextIrc moves p on. A list shorter than the pattern leaves null positions
    // at the end; a null entry within the list keeps its position but has no tile to receive a
    // rectangle.
    m_positions[size_t(i)] = p;
    if (!p) continue;
    if (CIrc *tile = m_tiles->GetNextIrc(p)) tile->SetRect(m_rects[size_t(i)]);
  }
}

POSITION CDIBlayout::GetTilePosition(int32_t index) {
  if (index < 1 || index > m_tileCount) return nullptr;
  return m_positions[size_t(index - 1)];
}

CIrc *CDIBlayout::GetTileIrc(int32_t index) {
  POSITION p = GetTilePosition(index);
  return p && m_tiles ? static_cast<CIrc *>(m_tiles->GetAt(p)) : nullptr;
}

CIrc *CDIBlayout::GetActiveIrc() { return GetTileIrc(m_activeTile); }

int32_t CDIBlayout::SetActiveTile(int32_t index) {
  if (index < 1 || index > m_tileCount || index == m_activeTile || !GetTileIrc(index)) return 0;
  m_activeTile = index;
  return 1;
}

CMMframe *CDIBlayout::GetActiveFrame() { return GetTileFrame(m_activeTile); }

CMMframe *CDIBlayout::GetTileFrame(int32_t index) {
  CIrc *tile = GetTileIrc(index);
  return tile ? tile->GetFrame() : nullptr;
}

RECT CDIBlayout::GetTileRect(int32_t index) const {
  if (index < 1 || index > m_tileCount) return RECT{0, 0, 0, 0};
  return m_rects[size_t(index - 1)];
}

int32_t CDIBlayout::HitTest(POINT point) const {
  for (int32_t i = 0; i < m_tileCount; ++i) {
    const RECT &r = m_rects[size_t(i)];
    // Right and bottom edges are exclusive, so a point in the gap between two tiles belongs to
    // neither.
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
      return i + 1;
  }
  return -1;
}

int32_t CDIBlayout::HitTestIrc(POINT &point, CIrc **tile) {
  const int32_t index = HitTest(point);
  CIrc *irc = index > 0 ? GetTileIrc(index) : nullptr;
  if (!irc) return 0;
  const RECT r = GetTileRect(index);
  // ViewToImage gets coordinates relative to the tile: view point (450, 20) on a tile at (403, 0)
  // becomes (47, 20) first.
  point.x -= r.left;
  point.y -= r.top;
  irc->ViewToImage(point);
  if (tile) *tile = irc;
  return 1;
}

int32_t CDIBlayout::GetCoveredRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   int32_t x, int32_t y, RECT &out, CIrc *tile) {
  const CSize size = GetSize();
  // Without a tile the result is an empty rectangle at the region's top-left corner.
  out = tile ? MMircCoveredRegion(tile, RECT{left, top, right, bottom}, x, y, size.cx, size.cy)
             : RECT{left, top, left, top};
  return 1;
}

int32_t CDIBlayout::GetTileImageSizes(std::vector<RECT> &out) {
  try {
    out.assign(size_t(m_tileCount), RECT{0, 0, kEmptyTileSide, kEmptyTileSide});
  } catch (const std::bad_alloc &) {
    return 0;
  }
  for (int32_t i = 1; i <= m_tileCount; ++i)
    if (CIrc *tile = GetTileIrc(i))
      out[size_t(i - 1)] = RECT{0, 0, tile->GetImageWidth(), tile->GetImageHeight()};
  return 1;
}

// ---- drawing ---------------------------------------------------------------------

int32_t CDIBlayout::fill(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!m_dibImage || !m_bits) return 0;
  const RECT r = intersect(RECT{left, top, right, bottom}, bitmapRect());
  if (isEmpty(r)) return 1;
  if (MMrenderCachesOn()) {
    // The background is 0 in every element type: the bitmap's rows (not
    // padded) are cleared as they lie, with no engine object or call.
    const size_t element = size_t(GetBitsPerPixel() / 8), stride = size_t(GPgetWidth(m_dibImage));
    // A row's start is counted in pixels and then scaled: at 4 bytes per pixel, width 1024, row 2
    // and left 10 begin at byte (2 * 1024 + 10) * 4 = 8232.
    for (int32_t y = r.top; y < r.bottom; ++y)
      std::memset(m_bits + (size_t(y) * stride + size_t(r.left)) * element, 0,
                  size_t(r.right - r.left) * element);
    return 1;
  }
  FillCall call;
  // The engine's corners count from 1 and are inclusive, so only the upper left one gets + 1:
  // pixels 0..8 with an exclusive end become 1..8.
  call.ulc = MMnewPointVector("Mosaic_ULC", r.left + 1, r.top + 1);
  call.lrc = MMnewPointVector("Mosaic_LRC", r.right, r.bottom);
  call.sub = GPnewObject(GP_KIND_IMAGE, "subImage");
  if (!call.ulc || !call.lrc || !call.sub) return 0;
  if (GPsubImage(call.ulc, call.lrc, m_dibImage, call.sub) != 0) return 0;
  if (!GPnewLiteral(&call.value, kBackground) || !call.value) return 0;
  return GPfillConstant(call.value, call.sub) == 0;
}

int32_t CDIBlayout::ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return fill(left, top, right, bottom);
}

void CDIBlayout::ClearBackground() {
  m_flags &= uint16_t(~FlagClearBackground);
  const RECT all = bitmapRect();
  fill(all.left, all.top, all.right, all.bottom);
}

void CDIBlayout::DrawEmptyTile(int32_t index) {
  const RECT r = GetTileRect(index);
  if (isEmpty(r) || !m_bitmap) return;
  ClearRect(r.left, r.top, r.right, r.bottom);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ oldBitmap = SelectObject(dc, m_bitmap);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  // A line draws its first point, not its last: both start inside the tile,
  // so that the cross never marks the gap or the next tile.
  MoveToEx(dc, r.right - 1, r.top, nullptr);
  LineTo(dc, r.left - 1, r.bottom);
  MoveToEx(dc, r.right - 1, r.bottom - 1, nullptr);
  LineTo(dc, r.left - 1, r.top - 1);
  // The DC's own pen and bitmap go back before it is deleted, because GDI lets a bitmap be
  // selected into only one DC at a time.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
}

void CDIBlayout::Paint(CDC *) {}

// ---- rendering -------------------------------------------------------------------

int32_t CDIBlayout::RenderTile(CIrc *tile, int32_t index, RECT *previous, int32_t fast,
                               int32_t clearStrips, int32_t flags) {
  if (!tile || !m_pattern || index < 1 || index > m_tileCount || !m_dibImage) return 0;
  const RECT t = GetTileRect(index);
  RECT region = intersect(t, bitmapRect());
  // Offset of the visible part within the tile: a tile whose left edge lies at -20 is clipped to
  // 0, so x is 20.
  const int32_t x = region.left - t.left, y = region.top - t.top;
  if (clearStrips && previous && !isEmpty(*previous)) {
    RECT n{};
    GetCoveredRect(region.left, region.top, region.right, region.bottom, x, y, n, tile);
    const RECT p = *previous;
    // The side strips take the previous region's full height, so the top and bottom strips need
    // only the span between them. With 0..100 before and 20..80 now on both axes, the sides clear
    // 0..20 and 80..100, and the top clears x 20..80, y 0..20.
    const int32_t l = std::max(p.left, n.left), r = std::min(p.right, n.right);
    if (p.left < n.left) ClearRect(p.left, p.top, n.left, p.bottom);
    if (p.right > n.right) ClearRect(n.right, p.top, p.right, p.bottom);
    if (p.top < n.top) ClearRect(l, p.top, r, n.top);
    if (p.bottom > n.bottom) ClearRect(l, n.bottom, r, p.bottom);
  }
  int32_t result = MM_RENDER_NOTHING;
  {
    CMMrenderContextScope scope(m_context);
    result = tile->Render(m_dibImage, region, x, y, fast, flags);
  }
  // Render takes region by reference, so what is kept for the next call's strips is the rectangle
  // as Render left it.
  if (previous) *previous = region;
  ShowUnrendered(result, index, t);
  return 1;
}

// A tile whose frame drew nothing never keeps the last frame's pixels under
// the new frame's texts: a failed frame shows a cross, one still being read
// the background.
void CDIBlayout::ShowUnrendered(int32_t result, int32_t index, const RECT &area) {
  if (result == MM_RENDER_INVALID)
    DrawEmptyTile(index);
  else if (result == MM_RENDER_NOT_READ)
    ClearRect(area.left, area.top, area.right, area.bottom);
}

int32_t CDIBlayout::RefitAndRenderTile(int32_t index, const RECT *clip, int32_t fast, int32_t clamp,
                                       int32_t refit, int32_t flags) {
  CIrc *tile = GetTileIrc(index);
  if (!tile || !tile->GetFrame() || !m_pattern || !m_dibImage) return 0;
  const RECT t = GetTileRect(index);
  // Refitting keeps the visible part of the image and fits it to the tile's present size. It comes
  // before the render, which draws with the resulting zoom.
  if (refit) {
    tile->SetRect(t);
    const RECT v = tile->GetVisibleRect();
    tile->ZoomToRect(v.left, v.top, v.right, v.bottom, t.right - t.left, t.bottom - t.top, clamp);
  }
  RECT region = intersect(t, bitmapRect());
  if (clip) region = intersect(region, *clip);
  if (isEmpty(region)) return 0;
  const int32_t x = region.left - t.left, y = region.top - t.top;
  int32_t result = MM_RENDER_NOTHING;
  {
    CMMrenderContextScope scope(m_context);
    result = tile->Render(m_dibImage, region, x, y, fast, flags);
  }
  ShowUnrendered(result, index, region);
  // Only MM_RENDER_NOTHING counts as nothing drawn; a cross or a cleared area has already been
  // painted by ShowUnrendered, and an empty region returned 0 above.
  return result == MM_RENDER_NOTHING;
}

int32_t CDIBlayout::RenderAllTiles(const RECT *clip, int32_t fast, int32_t clamp, int32_t refit,
                                   int32_t flags) {
  // Comes before the loop because it clears the whole bitmap, gaps included, and would wipe out
  // tiles already rendered.
  if (m_flags & FlagClearBackground) ClearBackground();
  int32_t nothing = 0;
  // The results are joined with a bitwise or, which does not short-circuit, so the remaining tiles
  // are still rendered after one that drew nothing.
  for (int32_t i = 1; i <= m_tileCount; ++i)
    nothing |= RefitAndRenderTile(i, clip, fast, clamp, refit, flags);
  return nothing;
}
