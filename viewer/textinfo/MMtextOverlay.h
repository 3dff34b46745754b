// The text overlay of a mosaic view: a lay-out pass evaluates the view's
// window configuration once and its image configuration for every tile and
// places the results as items; each paint only draws the items (texts with
// a one-pixel black shadow, orientation letters, tag boxes, rulers,
// owner-drawn marks and localizer insets).
//
// Ownership: the overlay holds a reference on both configurations; items
// hold references on their fonts and localizer settings; frames and tiles
// of items are not retained (a lay-out follows every change of tiles).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "viewer/textinfo/MMtextLine.h"

class CIrc;
class CMMfontSettings;
class CMMframe;
class CMMlocalizerSettings;
class CMMtextInfoBlock;
class CMMtextInfoConfig;
class CMMtextInfoConfigPair;

// What the overlay reads of the view's layout bitmap (tiles counted from 1).
class CMMtextLayoutSource {
 public:
  virtual ~CMMtextLayoutSource() = default;
  virtual int GetTileCount() = 0;
  // Null for an empty tile.
  virtual CIrc *GetTileIrc(int i) = 0;
  virtual RECT GetTileRect(int i) = 0;
  // Where the bitmap's (0, 0) lies in layout coordinates.
  virtual POINT GetBitmapOrigin() { return POINT{0, 0}; }
};

struct CMMtextOverlayItem {
  enum {
    KindText = 1,
    KindLetters = 2,
    KindTag = 3,
    KindCalliper = 4,
    KindOwnerDraw = 5,
    KindInset = 6
  };

  CMMtextOverlayItem() = default;
  ~CMMtextOverlayItem();
  CMMtextOverlayItem(const CMMtextOverlayItem &other);
  CMMtextOverlayItem &operator=(const CMMtextOverlayItem &other);

  void SetFont(CMMfontSettings *font);
  void SetLocalizer(CMMlocalizerSettings *settings);

  int32_t kind = KindText;
  std::string text;
  int32_t letterHeight = 0;
  RECT rect = {0, 0, 0, 0};
  uint32_t flags = 0x800;  // DrawText flags; the side code of a calliper
  CMMframe *frame = nullptr;
  CIrc *tile = nullptr;
  CMMfontSettings *font = nullptr;
  CMMlocalizerSettings *localizer = nullptr;
  MMownerDrawFunction ownerDraw = nullptr;
};

// Which texts a lay-out makes, in the place of the configurations' own
// switches (second and third words of the view's override record).
struct CMMtextOverride {
  int32_t reserved = 0;
  int32_t windowTexts = 1;
  int32_t imageTexts = 1;
};

class CMMtextOverlay {
 public:
  CMMtextOverlay() = default;
  ~CMMtextOverlay();
  CMMtextOverlay(const CMMtextOverlay &) = delete;
  CMMtextOverlay &operator=(const CMMtextOverlay &) = delete;

  void DrawView(HDC dc, CMMtextInfoConfigPair *pair, CMMtextLayoutSource *layout,
                const RECT &windowArea, const CMMtextOverride *override, int32_t monitorWidth,
                int32_t monitorHeight);
  void Paint(HDC dc, int32_t offsetX, int32_t offsetY, int32_t monitorWidth, int32_t monitorHeight);

  // Point in layout coordinates. 1 when a tag box was hit.
  int32_t OnWindowHotspotClick(int32_t x, int32_t y, CIrc *current);
  int32_t HitTestHotspot(int32_t x, int32_t y) const;

  // Display-mode feedback at the bottom-left of area.
  void DrawMinMax(HDC dc, const RECT &area, double centre, double width, double min, double max,
                  bool showMinMax);
  void DrawZoom(HDC dc, RECT &area, double zoom);
  void DrawImageNumber(HDC dc, const RECT &area, int32_t number, CIrc *tile);
  // The stack drag's inset: tile's localizer inset where the overlay placed
  // the inset of the tile whose area (layout coordinates) it pages in, moved
  // by offset; no font, letters or white lines. Nothing without such an
  // inset.
  void DrawStackInset(HDC dc, const RECT &area, POINT offset, CIrc *tile, int32_t monitorWidth,
                      int32_t monitorHeight);

  const std::vector<CMMtextOverlayItem> &GetWindowItems() const { return m_windowItems; }
  const std::vector<CMMtextOverlayItem> &GetImageItems() const { return m_imageItems; }
  // The callipers as the last Paint drew them (ruler, ticks and label, in
  // its device context's coordinates): what measurement labels keep clear of.
  const std::vector<RECT> &GetPaintedCallipers() const { return m_paintedCallipers; }

 private:
  // Texts keep clear of letters, the orientation letters of every tile.
  void drawWindowTexts(HDC dc, CMMtextLayoutSource *layout, const RECT &area,
                       const std::vector<CMMtextOverlayItem> &letters);
  // tileLetters: each tile's own, added after its texts.
  void drawImageTexts(HDC dc, CMMtextLayoutSource *layout,
                      const std::vector<std::vector<CMMtextOverlayItem>> &tileLetters,
                      const std::vector<CMMtextOverlayItem> &letters);
  // The feedback font selected, colours set; false without configuration.
  bool beginFeedback(HDC dc, HFONT &font, HGDIOBJ &old);

  std::vector<CMMtextOverlayItem> m_windowItems;
  std::vector<CMMtextOverlayItem> m_imageItems;
  CMMtextInfoConfig *m_imageConfig = nullptr;
  CMMtextInfoConfig *m_windowConfig = nullptr;
  // What the text trace last wrote for this overlay.
  std::string m_traced;
  std::string m_tracedCallipers;
  std::string m_tracedInsets;
  std::vector<RECT> m_paintedCallipers;
};

// Evaluates block for context and places it in rect (the area on entry,
// the block's rectangle on return); text and flags receive its text and
// DrawText flags (the side code for a calliper).
void MMlayoutTextBlock(HDC dc, std::string &text, RECT &rect, const std::string &reserved,
                       const CMMtextInfoContext &context, const CMMtextInfoBlock *block,
                       uint32_t &flags, CIrc *tile);

// The fonts of a tile's orientation letters; the large font's height.
int32_t MMcreateTileFont(LOGFONTA &large, LOGFONTA &small, int32_t width, int32_t height,
                         int32_t monitorWidth, int32_t monitorHeight);

// The patient-direction letters of the tile's four displayed edges; 0 (no
// labels) when its frame has no orientation that gives letters.
int32_t MMgetEdgeLabels(CIrc *tile, std::string &top, std::string &bottom, std::string &left,
                        std::string &right);

// The four orientation-letter items of tile for the rectangle r.
void MMbuildEdgeLabelItems(HDC dc, CIrc *tile, const RECT &r, int32_t monitorWidth,
                           int32_t monitorHeight, std::vector<CMMtextOverlayItem> &out);

// The tile's localizer inset (its scout image, small) at rect, with its
// lines; letters: the highlight and letter items; white: white lines.
// drawn, when given, receives the area drawn (empty when nothing was).
void MMdrawLocalizerInset(HDC dc, const RECT &rect, CIrc *tile, HFONT font, int32_t letters,
                          int32_t white, int32_t monitorWidth, int32_t monitorHeight,
                          RECT *drawn = nullptr);
