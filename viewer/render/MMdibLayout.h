// The off-screen picture of one mosaic view: a DIB section of the view's
// size, divided into tile rectangles by a layout pattern, with one tile
// (CIrc) per rectangle. The section's bits are also the engine image
// "DibImage", so tiles render straight into what the view copies to the
// screen. Bitmap coordinates are view coordinates. Tiles count from 1.
//
// Ownership: the layout owns its tile list, its tile arrays, the engine
// image, the render context and the section; it holds one reference on its pattern. UI thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/QyUIdibSection.h"
#include "viewer/render/MMirc.h"

class CMMframe;
class CMMlayoutPattern;
class CMMrenderContext;
class CPalette;
class CWnd;
struct GPobject;

class CDIBlayout : public CQyUIdibSection {
  DECLARE_DYNAMIC(CDIBlayout)
 public:
  // Flag bits.
  enum : uint16_t { FlagLayoutInvalid = 1, FlagClearBackground = 2 };
  // Gap between tiles of a layout computed by ComputeLayout.
  static constexpr int32_t kTileGap = 3;
  // Smallest bitmap side.
  static constexpr int32_t kMinSide = 8;

  explicit CDIBlayout(CWnd *owner = nullptr);
  ~CDIBlayout() override;
  CDIBlayout(const CDIBlayout &) = delete;
  CDIBlayout &operator=(const CDIBlayout &) = delete;

  // Tile arrays for the pattern's count, width rounded to a multiple of 4
  // (up with roundUp, else down), rectangles with kTileGap; a size that
  // differs from the bitmap's makes the bitmap anew and invalidates the
  // layout. 0 on failure.
  virtual int32_t ComputeLayout(SIZE &size, BOOL *changed, int32_t reserved, int32_t roundUp,
                                int32_t reserved2, int32_t reserved3);
  // The pattern's rectangles inside (0, 0, width, height) with gap, width
  // rounded as above; stores the size; changed tells whether it differs
  // from the bitmap's. 0, rectangles kept, without pattern or arrays or
  // when the pattern refuses.
  virtual int32_t ComputeTileRects(SIZE &size, BOOL *changed, int32_t roundUp, int32_t reserved,
                                   int32_t reserved2, int32_t gap);
  // 8 on palette displays, else 32.
  virtual int32_t GetBitsPerPixel();
  // Null out of range.
  virtual POSITION GetTilePosition(int32_t index);
  // Null out of range or for an empty tile.
  virtual CIrc *GetTileIrc(int32_t index);
  virtual CIrc *GetActiveIrc();
  // Tile i takes the list's i-th position and gives its tile its rectangle.
  virtual void IndexTiles();
  // The tile under a view point: point becomes image pixels of it (on the
  // image or not) and *tile its CIrc; 1, or 0 (point kept) without one.
  virtual int32_t HitTestIrc(POINT &point, CIrc **tile);
  // The bitmap rectangle tile's image covers inside the region (left, top,
  // right, bottom), whose top-left corner is (x, y) in tile coordinates.
  virtual int32_t GetCoveredRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t x, int32_t y, RECT &out, CIrc *tile);
  // 0 outside 1..tile count, for an empty tile or the current one.
  virtual int32_t SetActiveTile(int32_t index);
  virtual CMMframe *GetActiveFrame();
  virtual CMMframe *GetTileFrame(int32_t index);
  // A top-down section of at least kMinSide x kMinSide (height's sign
  // ignored) at GetBitsPerPixel, and "DibImage" over its bits. 1 on success.
  virtual int32_t CreateDib(int32_t width, int32_t height, int32_t reserved, CPalette *palette);
  // Refits (optionally) and renders tile i inside clip; 1 when its render
  // drew nothing. A frame that failed shows a cross, one not read yet the
  // background inside clip.
  virtual int32_t RefitAndRenderTile(int32_t index, const RECT *clip, int32_t fast, int32_t clamp,
                                     int32_t refit, int32_t flags);
  // Renders tile into rectangle i; with clearStrips, clears what *previous
  // covered and the new image does not, and *previous receives the new
  // covered region. A frame that failed shows a cross, one not read yet the
  // background. 0 without tile or pattern or for i out of range.
  virtual int32_t RenderTile(CIrc *tile, int32_t index, RECT *previous, int32_t fast,
                             int32_t clearStrips, int32_t flags);
  // Every tile in clip (cleared first when the background is invalid); 1
  // when any drew nothing.
  virtual int32_t RenderAllTiles(const RECT *clip, int32_t fast, int32_t clamp, int32_t refit,
                                 int32_t flags);
  // Draws nothing: the view paints the bitmap itself.
  virtual void Paint(CDC *dc);
  // The grey palette on palette displays, else null.
  virtual CPalette *GetPalette();
  // A new tile list holding list's tiles (a reference each); 0 and an empty
  // list when list has more tiles than the pattern.
  virtual int32_t SetIrcList(CMMircList *list);
  // (0, 0, image width, image height) per tile in view orientation; (0, 0,
  // 4, 4) for an empty one.
  virtual int32_t GetTileImageSizes(std::vector<RECT> &out);

  // Keeps pattern with a reference, or (copy) a new copy of it; 0 when the
  // copy cannot be made.
  int32_t SetLayoutPattern(CMMlayoutPattern *pattern, int32_t copy);
  CMMlayoutPattern *GetLayoutPattern() const { return m_pattern; }
  // Empty out of range.
  RECT GetTileRect(int32_t index) const;
  // Lowest tile index whose rectangle holds point; -1 when none.
  int32_t HitTest(POINT point) const;
  // Fills the rectangle (clipped to the bitmap) with the background; an
  // empty one does nothing. 1 on success.
  int32_t ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void ClearBackground();
  // Background with a white cross for a tile whose frame could not be read.
  void DrawEmptyTile(int32_t index);
  // The cross or background of a render that drew no frame (area: what to clear).
  void ShowUnrendered(int32_t result, int32_t index, const RECT &area);
  void InvalidateLayout() { m_flags |= FlagLayoutInvalid; }
  void ValidateLayout() { m_flags &= uint16_t(~FlagLayoutInvalid); }
  void InvalidateBackground() { m_flags |= FlagClearBackground; }
  // Both tile arrays for the pattern's count (kept when it is the same).
  int32_t AllocTiles();
  // Tile arrays and list (with reallocate), rectangles for the size (width
  // rounded down to 4), and a new bitmap when the size changed.
  int32_t Resize(int32_t width, int32_t height, int32_t gap, int32_t reserved, CMMircList *list,
                 int32_t reallocate, BOOL *changed);

  // Where the bitmap lies in the layout: tile rectangles are computed in
  // layout coordinates and kept less the origin, so a bitmap smaller than
  // the layout shows the part at the origin (the magnifying glass's).
  // Resize sets it to (0, 0).
  void SetOrigin(int32_t x, int32_t y) {
    m_originX = x;
    m_originY = y;
  }
  POINT GetOrigin() const { return POINT{m_originX, m_originY}; }
  SIZE GetLayoutSize() const { return SIZE{m_layoutWidth, m_layoutHeight}; }

  int32_t GetTileCount() const { return m_tileCount; }
  int32_t GetActiveTile() const { return m_activeTile; }
  uint16_t GetFlags() const { return m_flags; }
  CMMircList *GetIrcList() const { return m_tiles; }
  GPobject *GetDibImage() const { return m_dibImage; }
  CWnd *GetOwner() const { return m_owner; }

 private:
  // Width rounded to a multiple of 4.
  static int32_t roundWidth(int32_t width, bool up);
  RECT bitmapRect() const;
  int32_t fill(int32_t left, int32_t top, int32_t right, int32_t bottom);

  int32_t m_layoutWidth = 0, m_layoutHeight = 0;
  int32_t m_originX = 0, m_originY = 0;
  CMMircList *m_tiles = nullptr;
  std::vector<POSITION> m_positions;
  std::vector<RECT> m_rects;
  int32_t m_tileCount = 0;
  CMMlayoutPattern *m_pattern = nullptr;
  GPobject *m_dibImage = nullptr;
  CWnd *m_owner = nullptr;
  // The engine objects the tiles' renders and the clears reuse (owned).
  CMMrenderContext *m_context = nullptr;
  int32_t m_activeTile = 0;
  uint16_t m_flags = 0;
};
