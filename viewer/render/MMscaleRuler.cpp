/*
 * Draws a centimetre scale with major and minor ticks and a length label along one side of an
 * image. A frame supplies the pixel spacings; Draw picks the one along the ruler, fits the tick
 * interval to the segment, then draws ticks and label while collecting in drawn the rectangle they
 * cover. The end points carry a direction: when the second lies left of or above the first, the
 * scale is measured from the right or bottom edge. Intervals are in millimetres, offsets in device
 * pixels.
 */
#include "viewer/render/MMscaleRuler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/GRprintPen.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMirc.h"

namespace {

constexpr int32_t kPenStep = 2048;
// Bounds the tick loop when a tiny interval would fit very many ticks; the first tick counts too.
constexpr int32_t kMostMajorTicks = 100;
constexpr int16_t kOverlayMajorCount = 4;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr double kMmToCm = 0.1;
constexpr double kLabelScale = 1.5;
constexpr LONG kMediumWeight = 500;
constexpr BYTE kSwiss = 0x20;
const char kLabelFace[] = "Arial";

bool horizontal(int32_t side) { return side == MM_RULER_TOP || side == MM_RULER_BOTTOM; }

struct Pen {
  HDC dc;
  HPEN pen;
  Pen(HDC d, int32_t width, COLORREF c) : dc(d), pen(CreatePen(PS_SOLID, width, c)) {}
  ~Pen() { DeleteObject(pen); }
  Pen(const Pen &) = delete;
  Pen &operator=(const Pen &) = delete;
  // The old pen is selected back after each line, so this one is never in the DC when the
  // destructor deletes it.
  void line(POINT a, POINT b, int32_t shift) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, a.x + shift, a.y + shift, nullptr);
    LineTo(dc, b.x + shift, b.y + shift);
    SelectObject(dc, old);
  }
};

}  // namespace

// A smaller side up to 2047 gives 1 and 2160 gives 2; negative sizes count as 0, so the width is
// at least 1.
int32_t MMpenWidthFor(int32_t a, int32_t b) { return std::max(0, std::min(a, b)) / kPenStep + 1; }

// Replaces r by a segment inset by the same amount at both ends. With a width of 200, 10 percent
// gives 20 and runs from 20 to 180; -30 pixels counts from the far edge, gives 170 and runs from
// 170 to 30, which makes a reversed ruler.
void MMrulerSegment(RECT &r, int32_t x, bool xPercent, int32_t y, bool yPercent, int32_t side) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  const int32_t xs = xPercent ? int32_t(int64_t(w) * x / 100) : (x < 0 ? x + w : x);
  const int32_t ys = yPercent ? int32_t(int64_t(h) * y / 100) : (y < 0 ? y + h : y);
  const RECT in = r;
  if (horizontal(side))
    r = RECT{in.left + xs, in.top + ys, in.left + w - xs, in.top + ys};
  else if (side == MM_RULER_RIGHT || side == MM_RULER_LEFT)
    r = RECT{in.left + xs, in.top + ys, in.left + xs, in.top + h - ys};
  else
    r = RECT{in.left + xs, in.top + ys, in.left, in.top};
}

void CMMscaleRuler::SetFromFrame(CMMframe *frame) {
  // Cleared first, so a null frame leaves a ruler that draws no ticks.
  valid = 0;
  if (!frame) return;
  columns = frame->GetColumns();
  rows = frame->GetRows();
  columnSpacing = frame->GetSpacingX();
  rowSpacing = frame->GetSpacingY();
  // An uncalibrated frame answers sizes of 1 mm: a scale in centimetres
  // over it would be false.
  valid = columns > 0 && rows > 0 && columnSpacing > 0 && rowSpacing > 0 &&
          frame->HasCalibratedSpacing();
}

void CMMscaleRuler::AdjustInterval(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float zoom) {
  // The negated comparison also refuses a zoom that is not a number.
  if (majorCount <= 0 || !(zoom > 0)) return;
  const int64_t length =
      horizontal(side) ? std::llabs(int64_t(x2) - x1) : std::llabs(int64_t(y2) - y1);
  // Millimetres per major interval: 470 pixels at 0.5 mm, 4 intervals and zoom 1 give 58.
  const double g = std::trunc(double(length) * spacingAlong / (double(majorCount) * zoom));
  if (!std::isfinite(g) || g <= 0 || g > INT16_MAX) return;
  int64_t v = int64_t(g);
  const int64_t digit = v % 10;
  // Rounds to whole centimetres, with a last digit of 5 going down: 58 becomes 60 and 55 becomes
  // 50. Below 6 the result is 0 and the interval keeps its former value.
  v = digit > 5 ? v - digit + 10 : v - digit;
  if (v > 0 && v <= INT16_MAX) interval = int16_t(v);
}

bool CMMscaleRuler::TickEnds(int32_t offset, int32_t length, const RECT &box, POINT &base,
                             POINT &tip) const {
  // The mirroring below turns the tick round once more, so the two cancel and a reversed ruler's
  // ticks still point to the same side.
  if (reversed) length = -length;
  switch (side) {
    case MM_RULER_TOP:
      base = {offset, 0}, tip = {offset, length};
      break;
    case MM_RULER_BOTTOM:
      base = {offset, 0}, tip = {offset, -length};
      break;
    case MM_RULER_RIGHT:
      base = {0, offset}, tip = {-length, offset};
      break;
    default:
      base = {0, offset}, tip = {length, offset};
      break;
  }
  for (POINT *p : {&base, &tip}) {
    if (reversed)
      *p = {box.right - p->x, box.bottom - p->y};
    else
      *p = {p->x + box.left, p->y + box.top};
  }
  // Tells whether the base is still within the segment, its far end included; both points are set
  // either way.
  if (horizontal(side)) return reversed ? base.x >= box.left : base.x <= box.right;
  return reversed ? base.y >= box.top : base.y <= box.bottom;
}

int32_t CMMscaleRuler::DrawTicks(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, float zoom,
                                 HFONT font, int32_t a, int32_t b) {
  if (!valid || !(spacingAlong > 0) || !(zoom > 0) || interval == 0) return 0;
  reversed = y2 < y1 || x2 < x1;
  const RECT box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  // On paper the pen, its shadow's offset and what they cover widen alike.
  const int32_t w = GRprintedPenWidth(dc, MMpenWidthFor(a, b));
  Pen shadow(dc, w, kBlack), pen(dc, w, colour);
  // The shadow's offset and the pen's width grow what a point covers.
  auto cover = [&](POINT p) {
    // With w = 1 a point at 10 covers 9 to 12, the right edge being exclusive.
    const RECT dot = {p.x - w, p.y - w, p.x + 2 * w + 1, p.y + 2 * w + 1};
    if (IsRectEmpty(&drawn))
      drawn = dot;
    else
      UnionRect(&drawn, &drawn, &dot);
  };
  POINT base, tip, prevBase, prevTip;
  POINT anchor = {0, 0};
  if (TickEnds(0, 2 * tickLength, box, base, tip)) anchor = base;
  prevBase = base, prevTip = tip;
  // Counts the tick at offset 0, which is not drawn until a second one fits.
  int32_t s = 1;
  for (int32_t i = 1; i < kMostMajorTicks; ++i) {
    // Computed from i each time, so truncation does not add up. Interval 50, spacing 0.5 and zoom
    // 1 give 100, 200, 300 and 400; a 400 pixel segment holds all of them and s ends at 5.
    const double offset = std::trunc(double(interval) * i / spacingAlong * zoom);
    // Must precede the cast, which is undefined for values beyond int32_t.
    if (!(offset < INT32_MAX)) break;
    // base and tip are already overwritten here; the last tick that fits survives in prevBase and
    // prevTip.
    if (!TickEnds(int32_t(offset), 2 * tickLength, box, base, tip)) break;
    shadow.line(prevBase, prevTip, w);
    pen.line(prevBase, prevTip, 0);
    shadow.line(prevBase, base, w);
    pen.line(prevBase, base, 0);
    for (POINT p : {prevBase, prevTip, base}) cover(p);
    prevBase = base, prevTip = tip;
    ++s;
  }
  // The loop draws each tick when its successor is found, so the last one is still due.
  if (s >= 2) {
    shadow.line(prevBase, prevTip, w);
    pen.line(prevBase, prevTip, 0);
    cover(prevTip);
    if (subdivisions > 1) {
      Pen minor(dc, w, colour);
      // Stops short of the last major tick, so the result of TickEnds can be ignored. With 10
      // subdivisions and s = 5, k runs to 39. These half-length ticks lie inside the area the
      // major ones covered.
      for (int32_t k = 0; k < subdivisions * (s - 1); ++k) {
        const int32_t offset =
            int32_t(std::trunc(zoom * k * double(interval) / subdivisions / spacingAlong));
        TickEnds(offset, tickLength, box, base, tip);
        minor.line(base, tip, 0);
      }
    }
  }
  DrawLabel(dc, anchor, s, font);
  return s;
}

void CMMscaleRuler::DrawLabel(HDC dc, POINT anchor, int32_t s, HFONT font, RECT *out) {
  if (s <= 1) return;
  char text[32];
  // The label gives the whole length, not one interval: 5 ticks at 50 mm read "20cm".
  std::snprintf(text, sizeof text, "%dcm", int((s - 1) * interval * kMmToCm));
  HFONT own = nullptr;
  if (!font) {
    LOGFONTA f{};
    // A negative height asks for the character height rather than the cell height.
    f.lfHeight = -LONG(tickLength * kLabelScale);
    f.lfWeight = kMediumWeight;
    f.lfCharSet = ANSI_CHARSET;
    f.lfPitchAndFamily = kSwiss;
    std::strncpy(f.lfFaceName, kLabelFace, LF_FACESIZE - 1);
    font = own = CreateFontIndirectA(&f);
  }
  HGDIOBJ old = SelectObject(dc, font);
  RECT m = {0, 0, 0, 0};
  DrawTextA(dc, text, -1, &m, DT_CALCRECT | DT_CENTER | DT_NOPREFIX);
  const LONG W = m.right - m.left + 2, H = m.bottom - m.top + 2;
  const LONG x = anchor.x, y = anchor.y;
  RECT r;
  // The label sits beyond the first tick, outside the run of the scale, and on the side the ticks
  // point to; a reversed ruler has it at the opposite end.
  switch (side) {
    case MM_RULER_TOP:
      r = reversed ? RECT{x, y, x + W, y + H} : RECT{x - W, y, x, y + H};
      break;
    case MM_RULER_RIGHT:
      r = reversed ? RECT{x - W, y, x, y + H} : RECT{x - W, y - H, x, y};
      break;
    case MM_RULER_BOTTOM:
      r = reversed ? RECT{x, y - H, x + W, y} : RECT{x - W, y - H, x, y};
      break;
    default:
      r = reversed ? RECT{x, y, x + W, y + H} : RECT{x, y - H, x + W, y};
      break;
  }
  SetBkMode(dc, TRANSPARENT);
  RECT shadowRect = r;
  OffsetRect(&shadowRect, 1, 1);
  SetTextColor(dc, kBlack);
  DrawTextA(dc, text, -1, &shadowRect, DT_CENTER | DT_NOPREFIX);
  SetTextColor(dc, colour);
  DrawTextA(dc, text, -1, &r, DT_CENTER | DT_NOPREFIX);
  // The font must leave the DC before it is deleted; a font passed in stays the caller's.
  SelectObject(dc, old);
  if (own) DeleteObject(own);
  // The text's rectangle alone, whereas drawn also takes in the shadow.
  if (out) *out = r;
  RECT both = r;
  OffsetRect(&both, 1, 1);  // the shadow
  UnionRect(&both, &both, &r);
  if (IsRectEmpty(&drawn))
    drawn = both;
  else
    UnionRect(&drawn, &drawn, &both);
}

void CMMscaleRuler::Draw(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, float zoom,
                         HFONT font, int32_t a, int32_t b) {
  drawn = RECT{0, 0, 0, 0};
  if (!dc) return;
  // Has to be set before the next two calls, which both divide or multiply by it.
  spacingAlong = horizontal(side) ? columnSpacing : rowSpacing;
  AdjustInterval(x1, y1, x2, y2, zoom);
  if (interval != 0) DrawTicks(dc, x1, y1, x2, y2, zoom, font, a, b);
}

void MMdrawScaleRuler(HDC dc, const RECT &r, CIrc *tile, int32_t side, int32_t monitorWidth,
                      int32_t monitorHeight, RECT *drawn) {
  if (drawn) *drawn = RECT{0, 0, 0, 0};
  if (!dc || !tile || !tile->GetFrame()) return;
  CMMscaleRuler ruler;
  ruler.majorCount = kOverlayMajorCount;
  ruler.colour = kWhite;
  ruler.side = side;
  ruler.SetFromFrame(tile->GetFrame());
  // r is passed as start and end points, not as an ordered rectangle, so its direction decides
  // whether the scale is reversed. The null font makes the label create its own, and the monitor
  // size affects just the pen width.
  ruler.Draw(dc, r.left, r.top, r.right, r.bottom, tile->GetZoom(), nullptr, monitorWidth,
             monitorHeight);
  if (drawn) *drawn = ruler.drawn;
}
