// Text faces of the drawing core: Windows face names mapped onto the
// installed faces (found with fontconfig), glyphs rendered by FreeType as
// bilevel bitmaps with fixed load flags, so the same text gives the same
// pixels on every machine. Every line is measured and drawn one way: put in
// display order (FriBidi), then each run shaped (HarfBuzz) with the hinted
// whole-pixel advances its glyphs are drawn with, unkerned and without
// optional ligatures. So a run of simple script is one glyph per character
// and as wide as the sum of its characters' advances wherever it stands.
// Realised fonts are cached for the life of the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct hb_font_t;

namespace gdi {

// What a logical font asks for (heights in device pixels: negative for the
// character height, positive for the cell height, 0 for the default).
struct FontRequest {
  int32_t height = 0;
  int32_t width = 0;       // average character width, 0 for the face's own
  int32_t escapement = 0;  // tenths of a degree; rounded to a right angle
  int32_t weight = 0;      // 0 means normal (400)
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  uint8_t charSet = 0;
  uint8_t pitchAndFamily = 0;
  std::string face;
};

struct FontMetrics {
  int ascent = 0, descent = 0, height = 0;
  int internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
  int weight = 400;
  bool italic = false, underlined = false, struckOut = false;
  uint8_t pitchAndFamily = 0;  // TMPF_ bits and family, as text metrics report them
  uint8_t charSet = 0;
  // Decorations, in pixels below the baseline (negative above) and thickness.
  int underlinePos = 1, underlineThickness = 1;
  int strikePos = -3, strikeThickness = 1;
};

// One glyph as a bilevel bitmap: rows of bits, most significant bit first.
struct Glyph {
  int left = 0;  // from the pen position to the bitmap's left column
  int top = 0;   // from the baseline up to the bitmap's top row
  int width = 0, rows = 0, pitch = 0;
  int advance = 0;
  int boldExtra = 0;  // what synthetic emboldening added to the advance
  std::vector<uint8_t> bits;
  bool on(int x, int y) const {
    return (bits[static_cast<size_t>(y) * pitch + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
};

// One glyph of shaped text, from left to right as drawn. Positions are in
// device pixels from the text's start; the shaper's own figures (26.6 fixed
// point, y up) are kept for checking against other shapers.
struct ShapedGlyph {
  const Glyph *glyph = nullptr;
  int64_t x = 0;                      // pen position of the glyph's origin
  int64_t y = 0;                      // baseline shift, downwards
  uint32_t cluster = 0;               // index of the first character it draws
  unsigned id = 0;                    // glyph index in its face
  const std::string *file = nullptr;  // the face's file
  int32_t xAdvance = 0, xOffset = 0, yOffset = 0;
};
struct ShapedText {
  std::vector<ShapedGlyph> glyphs;
  int64_t width = 0;  // device pixels
};

// The family a Windows face name maps to ("Arial" gives "Liberation Sans").
std::string FontFamilyFor(const std::string &windowsFace);

// Decodes UTF-8; invalid or truncated sequences give U+FFFD per byte.
std::u32string DecodeUtf8(const char *text, size_t length);

class Font {
 public:
  // The face matched for the request; null only when no face at all can be
  // loaded (no fonts installed).
  static std::shared_ptr<const Font> realize(const FontRequest &request);

  const FontMetrics &metrics() const { return metrics_; }
  // Right angles of the escapement: 0, 1 (900, up), 2 (1800), 3 (2700, down).
  int quadrant() const { return quadrant_; }
  const std::string &family() const { return family_; }
  const std::string &file() const { return file_; }
  const FontRequest &request() const { return request_; }
  // The glyph of a character from this face, else from DejaVu Sans, else
  // from an installed face fontconfig finds with it, else the face's
  // missing-glyph box. Never null.
  const Glyph &glyph(char32_t c) const;
  int advance(char32_t c) const { return glyph(c).advance; }
  // Device width of a line of text: the width of its shaping.
  int64_t width(const char32_t *text, size_t n) const;
  // The text in display order (left-to-right paragraph) and shaped, each run
  // with the face that has its characters.
  ShapedText shape(const char32_t *text, size_t n) const;

  struct Face;  // FreeType face and its cache, shared by sizes
  ~Font();

 private:
  Font() = default;
  FontRequest request_;
  FontMetrics metrics_;
  int quadrant_ = 0;
  std::string family_, file_;
  std::shared_ptr<Face> face_;
  std::shared_ptr<Face> fallback_;
  long charWidth26_ = 0, charHeight26_ = 0;  // FreeType char size, 26.6 pixels
  bool synthBold_ = false, synthItalic_ = false;
  // Glyphs by character; elements of an unordered map keep their address.
  mutable std::mutex cacheLock_;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
  mutable std::map<std::pair<const Face *, unsigned>, Glyph> byIndex_;
  // The shaper's view of each face at this size; taken with the face's lock held.
  mutable std::mutex shaperLock_;
  mutable std::map<const Face *, hb_font_t *> shapers_;
  // Shapings of recent short lines; their glyphs point into the caches above.
  mutable std::mutex shapedLock_;
  mutable std::unordered_map<std::u32string, ShapedText> shaped_;

  Glyph renderGlyph(Face &face, unsigned glyphIndex, bool synthetic) const;
  // The face that draws a character (see glyph) and its glyph index there.
  Face &faceOf(char32_t c, unsigned &index) const;
  const Glyph &glyphByIndex(Face &face, unsigned index) const;
  hb_font_t *shaper(Face &face) const;
  ShapedText shapeLine(const char32_t *text, size_t n) const;
};

using FontPtr = std::shared_ptr<const Font>;

}  // namespace gdi
