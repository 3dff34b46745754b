// Text: glyph bitmaps placed along the baseline in glyph space (u along the
// baseline, v downwards from it), then every lit glyph pixel mapped to the
// target through the escapement and the transform, which turn by right
// angles. Without scaling a glyph unit is a logical unit; under a scaling
// mapping the font is realised at device size, so a glyph unit is a device
// pixel and only the reference point goes through the transform. The text
// colour is written as is (no mix), so text into an indexed picture takes the
// nearest table entry.
#include <algorithm>

#include "platform/win/gdi/painter.h"

namespace gdi {

namespace {

struct Vec {
  int64_t x, y;
};

// Baseline direction and "down" direction of each escapement quadrant, in
// logical coordinates (y downwards).
const Vec kAlong[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
const Vec kDown[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};

Vec roundVec(double x, double y) { return Vec{Transform::round(x), Transform::round(y)}; }

}  // namespace

void Painter::drawText(int64_t x, int64_t y, const char32_t *text, size_t n,
                       const TextOptions &opt) {
  const FontPtr &font = state_.font;
  makeTarget();
  if (!font || !target_) return;
  const FontMetrics &m = font->metrics();
  const double scale = state_.fontScale;
  const bool scaled = scale != 1;
  // Each glyph with its pen position and baseline shift: the text's shaping,
  // as it is measured; given advances keep one glyph per character.
  struct Placed {
    const Glyph *glyph;
    int64_t u, v;
  };
  std::vector<Placed> placed;
  placed.reserve(n);
  int64_t total = 0;
  int64_t underlineFrom = 0, underlineTo = 0;  // the marked character's extent
  const size_t marked =
      opt.underlineIndex >= 0 ? static_cast<size_t>(opt.underlineIndex) : static_cast<size_t>(-1);
  if (!opt.dx) {
    ShapedText shaped = font->shape(text, n);
    bool first = true;
    for (const ShapedGlyph &g : shaped.glyphs) {
      placed.push_back(Placed{g.glyph, g.x, g.y});
      if (g.cluster != marked) continue;
      const int64_t end = g.x + std::max(0, g.glyph->advance);
      underlineFrom = first ? g.x : std::min(underlineFrom, g.x);
      underlineTo = first ? end : std::max(underlineTo, end);
      first = false;
    }
    total = shaped.width;
  } else {
    int64_t logicalPen = 0;  // given advances are logical units
    for (size_t i = 0; i < n; ++i) {
      const Glyph &g = font->glyph(text[i]);
      placed.push_back(Placed{&g, total, 0});
      logicalPen += opt.dx[i];
      total = scaled ? Transform::round(static_cast<double>(logicalPen) * scale) : logicalPen;
      if (i == marked) {
        underlineFrom = placed.back().u;
        underlineTo = total;
      }
    }
  }

  const int q = font->quadrant();
  const Vec d = kAlong[q], dn = kDown[q];
  int64_t startU = 0;
  switch (state_.textAlign & kAlignCenter) {
    case kAlignRight:
      startU = -total;
      break;
    case kAlignCenter:
      startU = -total / 2;
      break;
    default:
      break;
  }
  int64_t down = 0;  // from the reference point to the baseline, along "down"
  switch (state_.textAlign & kAlignBaseline) {
    case kAlignBaseline:
      down = 0;
      break;
    case kAlignBottom:
      down = -m.descent;
      break;
    default:
      down = m.ascent;
      break;
  }

  // Glyph space -> target: origin, one unit along, one unit down, and the
  // corner correction that makes a turned unit square land on its pixel.
  Transform tt = targetTransform();
  IntPoint o;
  int64_t u0 = 0, v0 = 0;  // the reference point's offset in glyph units
  if (scaled) {
    o = tt.map(x, y);
    u0 = startU;
    v0 = down;
  } else {
    o = tt.map(x + startU * d.x + down * dn.x, y + startU * d.y + down * dn.y);
  }
  double ax, ay, bx, by;
  tt.mapVector(static_cast<double>(d.x) / scale, static_cast<double>(d.y) / scale, ax, ay);
  tt.mapVector(static_cast<double>(dn.x) / scale, static_cast<double>(dn.y) / scale, bx, by);
  const Vec U = roundVec(ax, ay), V = roundVec(bx, by);
  const int64_t cx = std::min<int64_t>(0, U.x) + std::min<int64_t>(0, V.x);
  const int64_t cy = std::min<int64_t>(0, U.y) + std::min<int64_t>(0, V.y);
  auto toPixel = [&](int64_t u, int64_t v) {
    u += u0;
    v += v0;
    return IntPoint{o.x + u * U.x + v * V.x + cx, o.y + u * U.y + v * V.y + cy};
  };
  auto toRect = [&](int64_t u0, int64_t v0, int64_t u1,
                    int64_t v1) {  // [u0, u1) x [v0, v1) in glyph space
    if (u0 >= u1 || v0 >= v1) return IntRect{};
    IntPoint a = toPixel(u0, v0), b = toPixel(u1 - 1, v1 - 1);
    return IntRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                   std::max(a.y, b.y) + 1};
  };

  Region clip = effectiveClip();
  if (opt.clip) clip = clip.intersected(toTarget(*opt.clip));
  Bitmap &t = *target_;
  const uint32_t ink = t.encode(state_.textColor);

  auto fill = [&](const IntRect &r, Rgb c) {
    Region vis = clip.intersected(r);
    uint32_t v = t.encode(c);
    vis.forEachRect([&](const IntRect &rc) {
      for (int64_t yy = rc.top; yy < rc.bottom; ++yy)
        t.fillSpan(static_cast<int>(yy), static_cast<int>(rc.left), static_cast<int>(rc.right), v);
    });
  };
  if (opt.opaque)
    fill(toTarget(*opt.opaque), state_.bkColor);
  else if (state_.bkMode == BkMode::Opaque)
    fill(toRect(0, -m.ascent, total, m.descent), state_.bkColor);

  const bool simple = clip.isRect();
  const IntRect clipRect = clip.bounds();
  for (const Placed &pg : placed) {
    const Glyph &g = *pg.glyph;
    if (g.width == 0) continue;
    const int64_t left = pg.u + g.left, top = pg.v - g.top;
    IntRect gr = toRect(left, top, left + g.width, top + g.rows);
    if (gr.intersected(clipRect).empty()) continue;
    for (int gy = 0; gy < g.rows; ++gy)
      for (int gx = 0; gx < g.width; ++gx) {
        if (!g.on(gx, gy)) continue;
        IntPoint p = toPixel(left + gx, top + gy);
        if (simple ? !clipRect.contains(p.x, p.y) : !clip.contains(p.x, p.y)) continue;
        t.set(static_cast<int>(p.x), static_cast<int>(p.y), ink);
      }
  }
  if (m.underlined)
    fill(toRect(0, m.underlinePos, total, m.underlinePos + m.underlineThickness), state_.textColor);
  if (m.struckOut)
    fill(toRect(0, m.strikePos, total, m.strikePos + m.strikeThickness), state_.textColor);
  if (marked < n && underlineTo > underlineFrom)
    fill(toRect(underlineFrom, m.underlinePos, underlineTo, m.underlinePos + m.underlineThickness),
         state_.textColor);
}

}  // namespace gdi
