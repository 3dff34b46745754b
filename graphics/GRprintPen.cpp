#include "graphics/GRprintPen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMmPerInch = 25.4;
// Logical units measured through the mapping: enough for a fraction of a
// dot per unit to show, little enough not to overflow a printer's page.
constexpr int kProbeUnits = 1000;
// Past any page: a degenerate mapping does not ask for a wider pen.
constexpr double kWidestPen = 1 << 16;
constexpr double kHalfDot = 0.5;

}  // namespace

int GRprintedPenWidth(int width, double dotsPerUnit, int dotsPerInch) {
  if (!(dotsPerUnit > 0) || dotsPerInch < 1) return width;
  // Whole dots; the device rounds a pen to the nearest pixel, so the
  // smallest width that rounds to them is enough.
  const double dots = std::ceil(GRprintedLineMm * dotsPerInch / kMmPerInch);
  const double units = std::ceil((dots - kHalfDot) / dotsPerUnit);
  if (!(units < kWidestPen)) return width;
  return std::max(width, int(units));
}

int GRprintedPenWidth(HDC dc, int width) {
  if (!dc || GetDeviceCaps(dc, TECHNOLOGY) != DT_RASPRINTER) return width;
  POINT ends[2] = {{0, 0}, {kProbeUnits, 0}};
  if (!LPtoDP(dc, ends, 2)) return width;
  const double dots = std::hypot(double(ends[1].x - ends[0].x), double(ends[1].y - ends[0].y));
  return GRprintedPenWidth(width, dots / kProbeUnits, GetDeviceCaps(dc, LOGPIXELSX));
}
