// A distance scale along one edge of a tile: a line with major ticks a
// whole number of centimetres apart, minor ticks between them and a label
// with the ruler's length. Built on the stack for one drawing.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

class CIrc;
class CMMframe;

// Sides of a ruler: which way its ticks point.
enum : int32_t { MM_RULER_TOP = 1, MM_RULER_RIGHT = 2, MM_RULER_BOTTOM = 3, MM_RULER_LEFT = 4 };

class CMMscaleRuler {
 public:
  CMMscaleRuler() = default;

  // Columns, rows and pixel spacings of frame; valid when all are above 0.
  void SetFromFrame(CMMframe *frame);
  // The segment (x1, y1)-(x2, y2) in device coordinates at the tile's zoom;
  // the smaller of a and b sets the pen width.
  void Draw(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, float zoom, HFONT font,
            int32_t a, int32_t b);
  // The interval (mm) that divides the segment into about majorCount parts,
  // a multiple of 10; unchanged when that rounds to 0.
  void AdjustInterval(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float zoom);
  // Base and tip of a tick offset pixels along the ruler within box; true
  // when it lies on the ruler.
  bool TickEnds(int32_t offset, int32_t length, const RECT &box, POINT &base, POINT &tip) const;
  // Draws the ticks and line; the number of major ticks placed.
  int32_t DrawTicks(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, float zoom, HFONT font,
                    int32_t a, int32_t b);
  // The "%dcm" label at anchor for s major ticks; its rectangle in out
  // when given.
  void DrawLabel(HDC dc, POINT anchor, int32_t s, HFONT font, RECT *out = nullptr);

  int16_t majorCount = 5;
  int16_t interval = 50;  // mm between major ticks
  int16_t subdivisions = 5;
  int16_t tickLength = 10;  // pixels; major ticks twice as long
  int32_t side = MM_RULER_LEFT;
  COLORREF colour = 0x00FF00;
  int32_t columns = 0, rows = 0;
  float columnSpacing = 0, rowSpacing = 0;
  double spacingAlong = 0;
  uint8_t reversed = 0;
  uint8_t valid = 0;
  RECT drawn = {0, 0, 0, 0};  // what the last drawing covered: line, ticks, label
};

// Turns the tile rectangle r into the ruler's segment (left, top) -
// (right, bottom): x and y in percent of its width and height, or pixels
// (negative from the far edge).
void MMrulerSegment(RECT &r, int32_t x, bool xPercent, int32_t y, bool yPercent, int32_t side);

// The tile's ruler in white on segment r, for its frame and zoom; the
// smaller of the monitor's sizes sets the pen width.
// What it covered goes to drawn when given (empty when nothing was drawn).
void MMdrawScaleRuler(HDC dc, const RECT &r, CIrc *tile, int32_t side, int32_t monitorWidth,
                      int32_t monitorHeight, RECT *drawn = nullptr);

// Pen width for drawings on a display of these sizes: 1 below 2048 pixels.
int32_t MMpenWidthFor(int32_t a, int32_t b);
