#include "platform/win/gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include <hb-ft.h>
#include <hb.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#if defined(QY_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace gdi {

namespace {

// Bilevel glyphs with the font's own hinting and no embedded bitmaps: the
// same rendering whatever the machine's font configuration says. The shaper
// reads advances with the same flags, so every advance is the hinted whole
// pixel the glyph is drawn with.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;
constexpr const char *kFallbackFamily = "DejaVu Sans";
constexpr int kDefaultCellHeight = 16;
// Sizes are held to this many pixels an em: a hostile height must not make
// glyph bitmaps of gigabytes.
constexpr double kMaxEm = 2048;
constexpr int kBoldWeight = 600;             // from here on a bold face is chosen
constexpr FT_Fixed kObliqueShear = 0x0366A;  // about 12 degrees

// Text metrics' pitch and family byte.
constexpr uint8_t kVariablePitchBit = 0x01;  // set for variable pitch, as text metrics do
constexpr uint8_t kVectorBit = 0x02, kTrueTypeBit = 0x04;
constexpr uint8_t kFamilyRoman = 0x10, kFamilySwiss = 0x20, kFamilyModern = 0x30;

struct FaceMapping {
  const char *windows;
  const char *family;
};
const FaceMapping kFaceMap[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Liberation Sans", "Liberation Sans"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Liberation Mono", "Liberation Mono"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Liberation Serif", "Liberation Serif"},
    {"DejaVu Sans Mono", "DejaVu Sans Mono"},
    {"DejaVu Serif", "DejaVu Serif"},
};

std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

struct Match {
  std::string file, family;
  int index = 0, weight = 0, slant = 0;
};

// fontconfig's best face for a family and style; the family it reports may
// be another one when the family is not installed.
bool fontconfigReady() {
  // fontconfig's configuration is released at exit, so leak checks see
  // nothing of it.
  static bool ready = [] {
#if defined(QY_ADDRESS_SANITIZER)
    // The library's own start drops blocks that grow with the HOME path
    // (expat callbacks of its configuration parser). Only this call is kept
    // out of the leak check: a block of ours made through fontconfig later
    // still fails a sanitized run.
    __lsan::ScopedDisabler libraryStart;
#endif
    if (FcInit() != FcTrue) return false;
    std::atexit(FcFini);
    return true;
  }();
  return ready;
}

// With QY_PLANTED_LEAK=fontconfig a sanitized build drops the pattern it
// asks fontconfig to match: the tests prove with it that a fontconfig object of ours left
// undestroyed fails a run although the library's own start is let pass.
bool plantedFontconfigLeak() {
#if defined(QY_ADDRESS_SANITIZER)
  static const bool planted = [] {
    const char *plant = std::getenv("QY_PLANTED_LEAK");
    return plant && std::strcmp(plant, "fontconfig") == 0;
  }();
  return planted;
#else
  return false;
#endif
}

// With a character, the face must have it: fontconfig ranks coverage above
// the family, so a face of another script is chosen for it when need be.
bool matchFace(const std::string &family, bool bold, bool italic, Match &out,
               const char32_t *character = nullptr) {
  if (!fontconfigReady()) return false;
  FcPattern *p = FcPatternCreate();
  if (!p) return false;
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (character) {
    FcCharSet *set = FcCharSetCreate();
    if (set) {
      FcCharSetAddChar(set, *character);
      FcPatternAddCharSet(p, FC_CHARSET, set);
      FcCharSetDestroy(set);
    }
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  }
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  FcPattern *m = FcFontMatch(nullptr, p, &result);
  if (!plantedFontconfigLeak()) FcPatternDestroy(p);
  if (!m) return false;
  FcChar8 *file = nullptr, *fam = nullptr;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    out.file = reinterpret_cast<const char *>(file);
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch)
      out.family = reinterpret_cast<const char *>(fam);
    if (FcPatternGetInteger(m, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
    if (FcPatternGetInteger(m, FC_WEIGHT, 0, &out.weight) != FcResultMatch)
      out.weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(m, FC_SLANT, 0, &out.slant) != FcResultMatch)
      out.slant = FC_SLANT_ROMAN;
  }
  FcPatternDestroy(m);
  return ok;
}

std::mutex &cacheMutex() {
  static auto *m = new std::mutex();
  return *m;
}

int roundPx(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

struct Font::Face {
  FT_Face face = nullptr;
  std::string file;
  std::mutex lock;  // a FreeType face serves one glyph at a time
};

namespace {

std::shared_ptr<Font::Face> openFace(const std::string &file, int index) {
  static auto *faces = new std::map<std::pair<std::string, int>, std::shared_ptr<Font::Face>>();
  static auto *lock = new std::mutex();
  std::lock_guard<std::mutex> g(*lock);
  auto key = std::make_pair(file, index);
  auto it = faces->find(key);
  if (it != faces->end()) return it->second;
  FT_Library lib = library();
  FT_Face f = nullptr;
  if (!lib || FT_New_Face(lib, file.c_str(), index, &f) != 0) return nullptr;
  auto face = std::make_shared<Font::Face>();
  face->face = f;
  face->file = file;
  (*faces)[key] = face;
  return face;
}

// The installed face fontconfig chooses for a character that neither the
// chosen face nor DejaVu Sans has (Han, Hangul, Kana ...), or null when no
// face has it. Remembered per character for the life of the process.
std::shared_ptr<Font::Face> faceWithCharacter(char32_t c) {
  static auto *chosen = new std::unordered_map<char32_t, std::shared_ptr<Font::Face>>();
  static auto *lock = new std::mutex();
  std::lock_guard<std::mutex> g(*lock);
  auto it = chosen->find(c);
  if (it != chosen->end()) return it->second;
  std::shared_ptr<Font::Face> face;
  Match m;
  if (matchFace(kFallbackFamily, false, false, m, &c)) {
    face = openFace(m.file, m.index);
    if (face) {
      std::lock_guard<std::mutex> faceLock(face->lock);
      if (FT_Get_Char_Index(face->face, c) == 0) face = nullptr;
    }
  }
  (*chosen)[c] = face;
  return face;
}

}  // namespace

std::string FontFamilyFor(const std::string &windowsFace) {
  std::string l = lower(windowsFace);
  while (!l.empty() && l.back() == ' ') l.pop_back();
  for (const FaceMapping &m : kFaceMap)
    if (l == lower(m.windows)) return m.family;
  return kFallbackFamily;
}

std::u32string DecodeUtf8(const char *text, size_t n) {
  std::u32string out;
  out.reserve(n);
  const auto *s = reinterpret_cast<const unsigned char *>(text);
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static const char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

std::shared_ptr<const Font> Font::realize(const FontRequest &rq) {
  std::string key = std::to_string(rq.height) + "/" + std::to_string(rq.width) + "/" +
                    std::to_string(rq.escapement) + "/" + std::to_string(rq.weight) + "/" +
                    std::to_string(rq.italic) + std::to_string(rq.underline) +
                    std::to_string(rq.strikeOut) + "/" + std::to_string(rq.charSet) + "/" +
                    std::to_string(rq.pitchAndFamily) + "/" + lower(rq.face);
  std::lock_guard<std::mutex> g(cacheMutex());
  static auto *fonts = new std::map<std::string, std::shared_ptr<const Font>>();
  auto it = fonts->find(key);
  if (it != fonts->end()) return it->second;

  bool bold = rq.weight >= kBoldWeight;
  std::string family = FontFamilyFor(rq.face);
  Match m;
  bool found = matchFace(family, bold, rq.italic, m) && lower(m.family) == lower(family);
  if (!found) found = matchFace(kFallbackFamily, bold, rq.italic, m);
  if (!found) return nullptr;
  auto face = openFace(m.file, m.index);
  if (!face) return nullptr;

  std::shared_ptr<Font> f(new Font());
  f->request_ = rq;
  f->family_ = m.family;
  f->file_ = m.file;
  f->face_ = face;
  f->synthBold_ = bold && m.weight < FC_WEIGHT_DEMIBOLD;
  f->synthItalic_ = rq.italic && m.slant == FC_SLANT_ROMAN;
  if (lower(m.family) != lower(kFallbackFamily)) {
    Match fb;
    if (matchFace(kFallbackFamily, false, false, fb)) f->fallback_ = openFace(fb.file, fb.index);
  }
  int e = ((rq.escapement % 3600) + 3600) % 3600;
  f->quadrant_ = ((e + 450) / 900) % 4;

  FT_Face ft = face->face;
  double upem = ft->units_per_EM ? ft->units_per_EM : 2048;
  const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const auto *hhea = static_cast<const TT_HoriHeader *>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  const auto *post = static_cast<const TT_Postscript *>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
  double wa = os2 && os2->usWinAscent ? os2->usWinAscent : ft->ascender;
  double wd = os2 && os2->usWinDescent ? os2->usWinDescent : -ft->descender;
  if (wa + wd <= 0) {
    wa = upem * 0.8;
    wd = upem * 0.2;
  }
  int32_t h = rq.height;
  double em = h < 0 ? -static_cast<double>(h) : (h > 0 ? h : kDefaultCellHeight) * upem / (wa + wd);
  if (em > kMaxEm) {
    em = kMaxEm;
    h = -static_cast<int32_t>(kMaxEm);
  }
  FontMetrics &mt = f->metrics_;
  mt.ascent = roundPx(wa * em / upem);
  mt.descent = h > 0 ? h - mt.ascent : roundPx(wd * em / upem);
  if (h == 0) mt.descent = kDefaultCellHeight - mt.ascent;
  mt.height = mt.ascent + mt.descent;
  mt.internalLeading = std::max(0, mt.height - roundPx(em));
  if (hhea) {
    double gap = hhea->Ascender - hhea->Descender + hhea->Line_Gap - (wa + wd);
    mt.externalLeading = std::max(0, roundPx(gap * em / upem));
  }
  double avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
  double xScale = 1.0;
  int naturalAvg = std::max(1, roundPx(avgUnits * em / upem));
  if (rq.width > 0) xScale = std::min<double>(rq.width, kMaxEm) / (avgUnits * em / upem);
  mt.aveCharWidth = rq.width > 0 ? rq.width : naturalAvg;
  mt.maxCharWidth = std::max(1, roundPx((ft->bbox.xMax - ft->bbox.xMin) * em * xScale / upem));
  mt.weight = rq.weight ? rq.weight : 400;
  mt.italic = rq.italic;
  mt.underlined = rq.underline;
  mt.struckOut = rq.strikeOut;
  mt.charSet = rq.charSet;
  uint8_t family_bits = FT_IS_FIXED_WIDTH(ft) ? kFamilyModern
                        : lower(m.family).find("serif") != std::string::npos &&
                                lower(m.family).find("sans") == std::string::npos
                            ? kFamilyRoman
                            : kFamilySwiss;
  mt.pitchAndFamily =
      static_cast<uint8_t>((FT_IS_FIXED_WIDTH(ft) ? 0 : kVariablePitchBit) | kVectorBit |
                           (FT_IS_SFNT(ft) ? kTrueTypeBit : 0) | family_bits);
  if (post) {
    mt.underlinePos = std::max(1, roundPx(-post->underlinePosition * em / upem));
    mt.underlineThickness = std::max(1, roundPx(post->underlineThickness * em / upem));
  }
  if (os2 && os2->yStrikeoutSize > 0) {
    mt.strikePos = -roundPx(os2->yStrikeoutPosition * em / upem);
    mt.strikeThickness = std::max(1, roundPx(os2->yStrikeoutSize * em / upem));
  } else {
    mt.strikePos = -std::max(1, mt.ascent / 3);
  }
  f->charHeight26_ = std::max(1L, std::lround(em * 64));
  f->charWidth26_ = std::max(1L, std::lround(em * xScale * 64));
  (*fonts)[key] = f;
  return f;
}

Glyph Font::renderGlyph(Face &face, unsigned glyphIndex, bool synthetic) const {
  Glyph g;
  std::lock_guard<std::mutex> lock(face.lock);
  FT_Face ft = face.face;
  if (FT_Set_Char_Size(ft, charWidth26_, charHeight26_, 72, 72) != 0) return g;
  FT_Matrix shear = {0x10000, kObliqueShear, 0, 0x10000};
  FT_Set_Transform(ft, synthetic && synthItalic_ ? &shear : nullptr, nullptr);
  if (FT_Load_Glyph(ft, glyphIndex, kLoadFlags) != 0) return g;
  const FT_Pos plain = ft->glyph->advance.x;
  if (synthetic && synthBold_) FT_GlyphSlot_Embolden(ft->glyph);
  if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO) != 0) return g;
  FT_GlyphSlot s = ft->glyph;
  g.advance = static_cast<int>((s->advance.x + 32) >> 6);
  g.boldExtra = g.advance - static_cast<int>((plain + 32) >> 6);
  const FT_Bitmap &bm = s->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.width == 0 || bm.rows == 0) return g;
  g.left = s->bitmap_left;
  g.top = s->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.pitch = (g.width + 7) / 8;
  g.bits.resize(static_cast<size_t>(g.pitch) * g.rows);
  for (int y = 0; y < g.rows; ++y) {
    const unsigned char *src = bm.pitch >= 0
                                   ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                   : bm.buffer + static_cast<ptrdiff_t>(g.rows - 1 - y) * -bm.pitch;
    std::memcpy(&g.bits[static_cast<size_t>(y) * g.pitch], src, static_cast<size_t>(g.pitch));
  }
  return g;
}

Font::Face &Font::faceOf(char32_t c, unsigned &index) const {
  if ((index = FT_Get_Char_Index(face_->face, c)) != 0) return *face_;
  if (fallback_ && (index = FT_Get_Char_Index(fallback_->face, c)) != 0) return *fallback_;
  if (auto other = faceWithCharacter(c)) {
    index = FT_Get_Char_Index(other->face, c);
    return *other;  // held by the per-character table for the life of the process
  }
  index = 0;  // the face's missing-glyph box
  return *face_;
}

const Glyph &Font::glyph(char32_t c) const {
  std::lock_guard<std::mutex> lock(cacheLock_);
  auto it = glyphs_.find(c);
  if (it != glyphs_.end()) return it->second;
  unsigned gi = 0;
  Face &face = faceOf(c, gi);
  Glyph g = renderGlyph(face, gi, &face == face_.get());
  return glyphs_.emplace(c, std::move(g)).first->second;
}

const Glyph &Font::glyphByIndex(Face &face, unsigned index) const {
  std::lock_guard<std::mutex> lock(cacheLock_);
  auto key = std::make_pair(static_cast<const Face *>(&face), index);
  auto it = byIndex_.find(key);
  if (it != byIndex_.end()) return it->second;
  return byIndex_.emplace(key, renderGlyph(face, index, &face == face_.get())).first->second;
}

Font::~Font() {
  for (auto &s : shapers_) hb_font_destroy(s.second);
}

// --- Reordering and shaping ----------------------------------------------------

namespace {

// Longer text is drawn as stored, one glyph per character (for Latin text
// the same picture): wider than any screen, it is only ever seen cut, and a
// hostile value of megabytes must not cost seconds a measure (an ellipsis
// measures such a line some twenty times; what it keeps is short and shaped).
constexpr size_t kMaxShapedLength = 1u << 14;
// Shapings kept per font: lines up to this length, this many at most (the
// whole set is dropped when full, so a flood of distinct lines costs no more
// than this).
constexpr size_t kMaxCachedLength = 128;
constexpr size_t kMaxCachedLines = 512;

bool weakScript(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

int64_t roundPixel(int64_t v26) { return (v26 + 32) >> 6; }

// No pair kerning and no optional ligatures: a run is as wide as the sum of
// its characters, so a run stands alike wherever it is in a line and callers
// that add up pieces (fitting, wrapping) get the width of the whole. Forms a
// script requires (Arabic joining, lam-alef, mark placement) stay.
constexpr hb_feature_t kFeatures[] = {
    {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

}  // namespace

hb_font_t *Font::shaper(Face &face) const {
  std::lock_guard<std::mutex> lock(shaperLock_);
  auto it = shapers_.find(&face);
  if (it != shapers_.end()) return it->second;
  hb_font_t *f = hb_ft_font_create_referenced(face.face);
  hb_ft_font_set_load_flags(f, kLoadFlags);
  shapers_.emplace(&face, f);
  return f;
}

ShapedText Font::shape(const char32_t *text, size_t n) const {
  if (n == 0) return {};
  // A line is measured and drawn several times a paint (its width, its
  // drawing, its tab runs): the same short lines are shaped once.
  const bool cached = n <= kMaxCachedLength;
  std::u32string key = cached ? std::u32string(text, n) : std::u32string();
  if (cached) {
    std::lock_guard<std::mutex> lock(shapedLock_);
    auto it = shaped_.find(key);
    if (it != shaped_.end()) return it->second;
  }
  ShapedText out = shapeLine(text, n);
  if (cached) {
    std::lock_guard<std::mutex> lock(shapedLock_);
    if (shaped_.size() >= kMaxCachedLines) shaped_.clear();
    shaped_.emplace(std::move(key), out);
  }
  return out;
}

int64_t Font::width(const char32_t *text, size_t n) const {
  if (n <= kMaxShapedLength) return shape(text, n).width;
  int64_t w = 0;  // as shapeLine draws it, without a glyph list of megabytes
  for (size_t i = 0; i < n; ++i) w += advance(text[i]);
  return w;
}

ShapedText Font::shapeLine(const char32_t *text, size_t n) const {
  static_assert(sizeof(FriBidiChar) == sizeof(char32_t));
  ShapedText out;
  if (n > kMaxShapedLength) {
    out.glyphs.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      ShapedGlyph g;
      g.glyph = &glyph(text[i]);
      g.x = out.width;
      g.cluster = static_cast<uint32_t>(i);
      out.width += g.glyph->advance;
      out.glyphs.push_back(g);
    }
    return out;
  }
  // Levels of a left-to-right paragraph, as text output on Windows takes it.
  const auto *chars = reinterpret_cast<const FriBidiChar *>(text);
  const auto len = static_cast<FriBidiStrIndex>(n);
  std::vector<FriBidiCharType> types(n);
  std::vector<FriBidiBracketType> brackets(n);
  std::vector<FriBidiLevel> levels(n, 0);
  fribidi_get_bidi_types(chars, len, types.data());
  fribidi_get_bracket_types(chars, len, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_LTR;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base,
                                           levels.data()))
    levels.assign(n, 0);

  // Runs of one level, one face and one script; neutral characters and
  // marks stay with the run before them when its face has them.
  struct Run {
    size_t start, end;
    int level;
    Face *face;
    hb_script_t script;
  };
  std::vector<Run> runs;
  hb_unicode_funcs_t *ucd = hb_unicode_funcs_get_default();
  for (size_t i = 0; i < n; ++i) {
    hb_script_t script = hb_unicode_script(ucd, text[i]);
    unsigned gi = 0;
    Face *face = &faceOf(text[i], gi);
    Run *last = runs.empty() ? nullptr : &runs.back();
    if (last && last->level == levels[i]) {
      bool weak = weakScript(script);
      if (weak && last->face != face && FT_Get_Char_Index(last->face->face, text[i]) != 0)
        face = last->face;
      if (face == last->face && (weak || weakScript(last->script) || script == last->script)) {
        if (weakScript(last->script)) last->script = script;
        last->end = i + 1;
        continue;
      }
    }
    runs.push_back(Run{i, i + 1, levels[i], face, script});
  }
  // Display order: from the highest level down to the lowest odd one, every
  // stretch of runs at that level or above is reversed.
  int highest = 0, lowestOdd = INT32_MAX;
  for (const Run &r : runs) {
    highest = std::max(highest, r.level);
    if (r.level & 1) lowestOdd = std::min(lowestOdd, r.level);
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level)
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + static_cast<ptrdiff_t>(i),
                   runs.begin() + static_cast<ptrdiff_t>(j));
      i = j;
    }

  hb_buffer_t *buffer = hb_buffer_create();
  int64_t pen = 0;  // 26.6
  for (const Run &r : runs) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t *>(text), static_cast<int>(n),
                        static_cast<unsigned>(r.start), static_cast<int>(r.end - r.start));
    hb_buffer_set_direction(buffer, (r.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, r.script);
    // No language from the locale: the same text shapes alike everywhere.
    hb_buffer_set_language(buffer, hb_language_from_string("und", -1));
    {
      std::lock_guard<std::mutex> faceLock(r.face->lock);
      FT_Set_Char_Size(r.face->face, charWidth26_, charHeight26_, 72, 72);
      FT_Set_Transform(r.face->face, nullptr, nullptr);
      hb_shape(shaper(*r.face), buffer, kFeatures, std::size(kFeatures));
    }
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer, &count);
    const bool synthetic = r.face == face_.get();
    for (unsigned k = 0; k < count; ++k) {
      ShapedGlyph g;
      g.glyph = &glyphByIndex(*r.face, info[k].codepoint);
      g.id = info[k].codepoint;
      g.cluster = info[k].cluster;
      g.file = &r.face->file;
      g.xAdvance = pos[k].x_advance;
      g.xOffset = pos[k].x_offset;
      g.yOffset = pos[k].y_offset;
      g.x = roundPixel(pen + pos[k].x_offset);
      g.y = -roundPixel(pos[k].y_offset);
      pen += pos[k].x_advance;
      if (synthetic && synthBold_ && pos[k].x_advance != 0) pen += g.glyph->boldExtra * 64;
      out.glyphs.push_back(g);
    }
  }
  hb_buffer_destroy(buffer);
  out.width = roundPixel(pen);
  return out;
}

}  // namespace gdi
