// The painter: one drawing state over one target bitmap. Calls take logical
// coordinates; the state's transform maps them to device coordinates and the
// origin moves device coordinates into the target (a window's device context
// draws into its top-level surface). Everything is clipped, in 64-bit
// arithmetic, to the visible region and the state's clip region before a
// pixel is touched. The state (pen, brush, font, clip, transform, mix modes,
// colours) can be saved and restored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/gdi/bitmap.h"
#include "platform/win/gdi/font.h"
#include "platform/win/gdi/geometry.h"
#include "platform/win/gdi/region.h"

namespace gdi {

// Mix of a source value with the target (the sixteen binary raster operations,
// numbered as the Windows layer numbers them: 1 black .. 13 copy .. 16 white).
enum Rop2 : int {
  kRop2Black = 1,
  kRop2Not = 6,
  kRop2Xor = 7,
  kRop2Nop = 11,
  kRop2Copy = 13,
  kRop2White = 16
};
uint32_t applyRop2(int rop2, uint32_t src, uint32_t dst);
// Ternary raster operation code (the high byte of a blit's operation).
uint32_t applyRop3(uint8_t code, uint32_t pat, uint32_t src, uint32_t dst);

struct PenDesc {
  enum class Style { Solid, Dash, Dot, DashDot, DashDotDot, Null, InsideFrame, User, Alternate };
  Style style = Style::Solid;
  int width = 1;  // device pixels; 0 and 1 are one pixel
  Rgb color = 0;
  std::vector<uint32_t> dashes;  // user style: on, off, on, ... (pixels)
  bool null() const { return style == Style::Null; }
  bool wide() const { return width > 1; }
};

struct BrushDesc {
  enum class Kind { Null, Solid, Hatch, Pattern };
  Kind kind = Kind::Solid;
  Rgb color = 0xFFFFFF;
  int hatch = 0;      // hatch style 0..5
  BitmapPtr pattern;  // a private copy of the pattern picture
  bool null() const { return kind == Kind::Null; }
};

enum class BkMode { Transparent = 1, Opaque = 2 };
enum class FillMode { Alternate = 1, Winding = 2 };

// Text reference point (the layer's TA_ values).
constexpr int kAlignLeft = 0, kAlignRight = 2, kAlignCenter = 6;
constexpr int kAlignTop = 0, kAlignBottom = 8, kAlignBaseline = 24;

struct PainterState {
  PenDesc pen;
  BrushDesc brush;
  FontPtr font;
  // Device pixels a logical unit: the font is realised at its logical height
  // times this, and its metrics are device pixels; logical advances given to
  // drawText are scaled by it. 1 draws the font as realised.
  double fontScale = 1;
  std::optional<Region> clip;  // in target coordinates; none: no clip
  Transform transform;         // logical -> device
  int rop2 = kRop2Copy;
  BkMode bkMode = BkMode::Opaque;
  FillMode fillMode = FillMode::Alternate;
  Rgb textColor = 0;
  Rgb bkColor = 0xFFFFFF;
  IntPoint brushOrigin;  // device coordinates
  int textAlign = 0;
  IntPoint current;      // current position, logical
  int64_t stylePos = 0;  // where the pen's dash pattern stands
};

struct TextOptions {
  const int32_t *dx = nullptr;      // per-character advances instead of the font's
  const IntRect *opaque = nullptr;  // logical rectangle filled with the background colour
  const IntRect *clip = nullptr;    // logical rectangle the text is clipped to
  int underlineIndex = -1;          // one character underlined (a "&" prefix)
};

// A brush as target pixel values by target position (patterns repeat from
// the brush origin; transparent hatch gaps are skipped).
class BrushSampler {
 public:
  BrushSampler(const BrushDesc &brush, const PainterState &state, IntPoint origin,
               const Bitmap &target);
  bool none() const { return none_; }
  bool at(int64_t x, int64_t y, uint32_t &value) const;

 private:
  bool none_ = false;
  int pw_ = 1, ph_ = 1;
  int64_t ox_ = 0, oy_ = 0;
  std::vector<uint32_t> values_;
  std::vector<uint8_t> skip_;
};

// A region moved through a transform (logical to target); transforms that
// keep the axes map every rectangle exactly.
Region transformRegion(const Region &r, const Transform &t);

// The span [xl, xr) of row y of the ellipse inscribed in e; false when the
// row holds none of its pixel centres.
bool ellipseRow(const IntRect &e, int64_t y, int64_t &xl, int64_t &xr);

class Painter {
 public:
  Painter() = default;

  void setTarget(BitmapPtr target, IntPoint origin);
  // A target made on first use: a drawing, a read, the clip or target()
  // asks make for it once (the screen's device contexts mostly only measure
  // text, and reading the screen is dear).
  void makeTargetOnFirstUse(std::function<BitmapPtr()> make) { make_ = std::move(make); }
  const BitmapPtr &target() const {
    makeTarget();
    return target_;
  }
  IntPoint origin() const { return origin_; }
  // What the device may draw on, in target coordinates; none: the whole target.
  void setVisible(std::optional<Region> visible);
  const std::optional<Region> &visible() const { return visible_; }

  PainterState &state() { return state_; }
  const PainterState &state() const { return state_; }
  void stateChanged() { clipValid_ = false; }
  // Saves the state; the new depth (1 for the first save).
  int save();
  // Back to a saved depth (negative: relative); false when there is none.
  bool restore(int level);
  int depth() const { return static_cast<int>(saved_.size()); }

  // The effective clip in target coordinates (visible region, target bounds
  // and the state's clip).
  const Region &effectiveClip();
  // Logical <-> target coordinates.
  IntPoint toTarget(int64_t x, int64_t y) const;
  IntRect toTarget(const IntRect &logical) const;
  Transform targetTransform() const;

  // Lines with the current pen (last pixel excluded); the current position
  // and the dash phase follow.
  void moveTo(int64_t x, int64_t y);
  void lineTo(int64_t x, int64_t y);
  void polyline(const IntPoint *pts, size_t n);
  void polygons(const IntPoint *pts, const int32_t *counts, size_t polys);
  void rectangle(const IntRect &r);
  void ellipse(const IntRect &r);
  void roundRect(const IntRect &r, int64_t ew, int64_t eh);
  void setPixel(int64_t x, int64_t y, Rgb c);
  bool getPixel(int64_t x, int64_t y, Rgb &out);

  // Fills with a brush (copy mix unless a pattern operation is given).
  void fillRect(const IntRect &logical, const BrushDesc &brush);
  void fillRegion(const Region &logical, const BrushDesc &brush);
  // Ternary operation with the state's brush and no source (PatBlt).
  void patBlt(const IntRect &logical, uint8_t rop3);
  // Inverts the pixels of a region (target coordinates).
  void invertRegion(const Region &target);
  // Copies a rectangle of a source (its own painter's coordinates) with a
  // ternary operation; sizes that differ stretch by nearest pixels.
  bool blit(const IntRect &dstLogical, Painter &src, const IntRect &srcLogical, uint8_t rop3);
  // The same from a bare picture in its own pixel coordinates.
  bool blitBitmap(const IntRect &dstLogical, const Bitmap &src, const IntRect &srcRect,
                  uint8_t rop3, Rgb srcBkColor);
  // Whether a ternary operation reads the pattern, the source, the target.
  static bool ropUsesPattern(uint8_t rop3) { return ((rop3 >> 4) & 0xF) != (rop3 & 0xF); }
  static bool ropUsesSource(uint8_t rop3) { return ((rop3 >> 2) & 0x33) != (rop3 & 0x33); }
  // Fills from a seed: border mode stops at the colour, surface mode fills
  // the colour's area. False when the seed is outside the clip or already stops.
  bool floodFill(int64_t x, int64_t y, Rgb color, bool surface);

  // Text at a reference point with the font, text colour and background mode.
  void drawText(int64_t x, int64_t y, const char32_t *text, size_t n, const TextOptions &opt);

  // Coverage of shapes in target coordinates, limited to a box (the
  // rasteriser never works outside the clip); shared with region creation.
  static Region polygonCoverage(const IntPoint *pts, const int32_t *counts, size_t polys,
                                FillMode mode, const IntRect &box);
  static Region ellipseCoverage(const IntRect &r, const IntRect &box);
  static Region roundRectCoverage(const IntRect &r, int64_t ew, int64_t eh, const IntRect &box);
  static Region wideLineCoverage(const IntPoint *pts, size_t n, bool closed, int width,
                                 const IntRect &box);

 private:
  void paintSolid(const Region &cover, Rgb color, int rop2);
  void paintBrush(const Region &cover, const BrushDesc &brush, int rop2);
  void cosmeticLine(IntPoint a, IntPoint b, const PenDesc &pen, int64_t &stylePos);
  void strokePath(const IntPoint *pts, size_t n, bool closed);
  void drawShape(const IntRect &logical, int kind, int64_t ew, int64_t eh);
  void patBltTarget(const IntRect &target, uint8_t rop3);
  IntRect clipBox();
  void makeTarget() const {
    if (make_) target_ = std::exchange(make_, nullptr)();
  }

  mutable BitmapPtr target_;
  mutable std::function<BitmapPtr()> make_;
  IntPoint origin_;
  std::optional<Region> visible_;
  PainterState state_;
  std::vector<PainterState> saved_;
  Region clipCache_;
  bool clipValid_ = false;
};

}  // namespace gdi
