// Fonts and text output: metrics, extents, TextOut, ExtTextOut, DrawText.
#include <cstring>

#include "platform/win/gdi/dc.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/error.h"

using namespace gdi;

namespace {

constexpr int kTabChars = 8;  // tab stops every eight average characters

// Null text or a length of zero or less decodes to an empty string, so callers may pass null
// together with length 0.
std::u32string decode(LPCSTR text, INT length) {
  if (!text || length <= 0) return {};
  return DecodeUtf8(text, static_cast<size_t>(length));
}

// A length in the drawing font's device pixels as logical units (callers
// measure and lay out in logical units whatever size the font is drawn at).
int64_t logical(int64_t device, double scale) {
  // The scale is device pixels per logical unit: 30 pixels at scale 1.5 are 20 units.
  return scale == 1 ? device : Transform::round(static_cast<double>(device) / scale);
}
LONG logicalLong(int64_t device, double scale) { return static_cast<LONG>(logical(device, scale)); }

}  // namespace

BOOL GetTextMetricsA(HDC h, LPTEXTMETRICA tm) {
  auto dc = dcOf(h);
  if (!dc || !tm) return FALSE;
  FontPtr f = dc->font();
  if (!f) return FALSE;
  const FontMetrics &m = f->metrics();
  const double s = dc->fontScale();
  *tm = TEXTMETRICA{};
  tm->tmHeight = logicalLong(m.height, s);
  tm->tmAscent = logicalLong(m.ascent, s);
  tm->tmDescent = logicalLong(m.descent, s);
  tm->tmInternalLeading = logicalLong(m.internalLeading, s);
  tm->tmExternalLeading = logicalLong(m.externalLeading, s);
  tm->tmAveCharWidth = logicalLong(m.aveCharWidth, s);
  tm->tmMaxCharWidth = logicalLong(m.maxCharWidth, s);
  tm->tmWeight = m.weight;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = m.italic;
  tm->tmUnderlined = m.underlined;
  tm->tmStruckOut = m.struckOut;
  tm->tmPitchAndFamily = m.pitchAndFamily;
  tm->tmCharSet = m.charSet;
  return TRUE;
}

// The string is measured whole and rounded once, since rounding each character would let the error
// grow with the length. Length 0 is valid and still reports the font's height.
BOOL GetTextExtentPoint32A(HDC h, LPCSTR text, INT length, LPSIZE size) {
  auto dc = dcOf(h);
  if (!dc || !size || length < 0 || (!text && length > 0)) return FALSE;
  FontPtr f = dc->font();
  if (!f) return FALSE;
  std::u32string s = decode(text, length);
  size->cx = logicalLong(f->width(s.data(), s.size()), dc->fontScale());
  size->cy = logicalLong(f->metrics().height, dc->fontScale());
  return TRUE;
}

// A null buffer asks for the size needed, terminator included, while a filled buffer returns the
// count without it. For "Arial", null gives 6, and a size of 4 stores "Ari" and returns 3.
INT GetTextFaceA(HDC h, INT size, LPSTR face) {
  auto dc = dcOf(h);
  if (!dc) return 0;
  const char *name = dc->attrs.font->log.lfFaceName;
  INT n = static_cast<INT>(strnlen(name, LF_FACESIZE));
  if (!face) return n + 1;
  if (size <= 0) return 0;
  INT k = std::min(n, size - 1);
  std::memcpy(face, name, static_cast<size_t>(k));
  face[k] = '\0';
  return k;
}

BOOL ExtTextOutA(HDC h, INT x, INT y, UINT options, const RECT *rect, LPCSTR text, UINT length,
                 const INT *dx) {
  auto dc = dcOf(h);
  if (!dc || (!text && length > 0)) return FALSE;
  // The result is not tested here: an empty string can still fill its rectangle without a font,
  // and drawText returns early when there is none.
  dc->font();
  // decode takes a signed length, so a larger count is capped; it would otherwise turn negative
  // and read as empty.
  std::u32string s = decode(text, static_cast<INT>(std::min<UINT>(length, INT32_MAX)));
  // Advances given per byte apply to the character starting there.
  std::vector<int32_t> adv;
  if (dx && !s.empty()) {
    size_t at = 0;
    for (UINT i = 0; i < length && at < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if ((c & 0xC0) == 0x80) {
        adv.back() += dx[i];
        continue;
      }
      adv.push_back(dx[i]);
      ++at;
    }
    // drawText reads one advance for each decoded character, so a short list is filled up with
    // zeros.
    adv.resize(s.size(), 0);
  }
  IntRect r;
  TextOptions opt;
  if (rect) r = IntRect{rect->left, rect->top, rect->right, rect->bottom};
  if (rect && (options & ETO_OPAQUE)) opt.opaque = &r;
  if (rect && (options & ETO_CLIPPED)) opt.clip = &r;
  opt.dx = adv.empty() ? nullptr : adv.data();
  Painter &p = dc->painter;
  IntPoint at{x, y};
  bool updateCp = p.state().textAlign & TA_UPDATECP;
  if (updateCp) at = p.state().current;
  if (s.empty()) {
    if (opt.opaque) {  // the background alone (how solid rectangles are often filled)
      BrushDesc bk;
      bk.color = p.state().bkColor;
      IntRect fill = *opt.opaque;
      if (opt.clip) fill = fill.intersected(*opt.clip);
      p.fillRect(fill, bk);
    }
    return TRUE;
  }
  BkMode mode = p.state().bkMode;
  if (opt.opaque) p.state().bkMode = BkMode::Transparent;  // the rectangle is the background
  p.drawText(at.x, at.y, s.data(), s.size(), opt);
  p.state().bkMode = mode;
  // Only x moves, by the sum of the given advances, which are already logical units, or by the
  // measured width converted to them.
  if (updateCp && p.state().font) {
    int64_t w = 0;
    if (opt.dx)
      for (size_t i = 0; i < s.size(); ++i) w += opt.dx[i];
    else
      w = logical(p.state().font->width(s.data(), s.size()), dc->fontScale());
    p.state().current.x += w;
  }
  return TRUE;
}

BOOL TextOutA(HDC h, INT x, INT y, LPCSTR text, INT length) {
  // A negative length must stop here, as the cast to UINT would make it a huge count.
  if (length < 0) return FALSE;
  return ExtTextOutA(h, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

// --- DrawText ------------------------------------------------------------------

namespace {

// underline[i] belongs to text[i], so both must be cut and extended together. width stays 0 until
// DrawTextA measures the finished line.
struct Line {
  std::u32string text;
  std::vector<bool> underline;
  int64_t width = 0;
};

// Keeps a reference to the font, so the caller's FontPtr must outlive it.
class Layout {
 public:
  // Lays out in logical units; the font's pixels are scale times those.
  Layout(const Font &font, UINT format, double scale)
      : font_(font), format_(format), scale_(scale) {
    // Never below 1, because positions are divided by it. An average width of 7 gives stops every
    // 56 units.
    tab_ = std::max<int64_t>(1, logical(font.metrics().aveCharWidth, scale) * kTabChars);
  }
  // Width of text with tabs expanded from the line's start.
  int64_t width(const char32_t *s, size_t n) const {
    int64_t x = 0;
    size_t start = 0;  // of the run since the last tab stop, measured whole (it may be shaped)
    for (size_t i = 0; i < n; ++i) {
      if (s[i] == U'\t' && (format_ & DT_EXPANDTABS)) {
        x += logical(font_.width(s + start, i - start), scale_);
        // With stops every 56 units, a run ending at 14 moves to 56 and one ending exactly at 56
        // moves on to 112, so a tab always takes some width.
        x = (x / tab_ + 1) * tab_;
        start = i + 1;
      }
    }
    return x + logical(font_.width(s + start, n - start), scale_);
  }
  int64_t tab() const { return tab_; }

 private:
  const Font &font_;
  UINT format_;
  double scale_;
  int64_t tab_;
};

// Tabs are not break points; they stay inside the word around them.
bool isSpace(char32_t c) { return c == U' '; }

// Greedy breaking at spaces: as many words as fit; a word wider than the
// rectangle stands alone on its line.
void breakParagraph(const Line &para, const Layout &lay, int64_t limit, std::vector<Line> &out) {
  const std::u32string &t = para.text;
  size_t i = 0, n = t.size();
  // An empty paragraph still yields a line, so blank lines keep their height.
  if (n == 0) {
    out.push_back(Line{});
    return;
  }
  while (i < n) {
    size_t end = i, fit = i;  // fit: end of the last word that fits (spaces excluded)
    size_t next = i;          // where the following line starts
    while (end < n) {
      size_t wordEnd = end;
      while (wordEnd < n && isSpace(t[wordEnd])) ++wordEnd;  // leading spaces belong to the word
      while (wordEnd < n && !isSpace(t[wordEnd])) ++wordEnd;
      // The first word is taken unmeasured because fit still equals i; only later words are tested
      // against the limit.
      if (fit > i && lay.width(t.data() + i, wordEnd - i) > limit) break;
      fit = wordEnd;
      end = wordEnd;
      next = wordEnd;
    }
    while (next < n && isSpace(t[next])) ++next;
    Line l;
    l.text = t.substr(i, fit - i);
    l.underline.assign(para.underline.begin() + static_cast<ptrdiff_t>(i),
                       para.underline.begin() + static_cast<ptrdiff_t>(fit));
    out.push_back(std::move(l));
    i = next;
  }
}

// When not even one character fits beside the dots, fits stays 0 and the dots stand alone, even if
// they are wider than the limit. The added dots are never underlined.
void ellipsize(Line &l, const Layout &lay, int64_t limit) {
  static const char32_t kDots[] = U"...";
  const int64_t dots = lay.width(kDots, 3);
  // The longest start that fits with the dots, halving: a shaped line costs
  // a shaping per measure, and a long one must not cost one per character.
  size_t fits = 0, over = l.text.size() + 1;  // fits: known to fit; over: known not to
  if (lay.width(l.text.data(), l.text.size()) + dots <= limit)
    fits = l.text.size();
  else
    over = l.text.size();
  while (over - fits > 1) {
    const size_t mid = fits + (over - fits) / 2;
    if (lay.width(l.text.data(), mid) + dots <= limit)
      fits = mid;
    else
      over = mid;
  }
  l.text.resize(fits);
  l.underline.resize(fits);
  l.text += kDots;
  l.underline.resize(l.text.size(), false);
}

}  // namespace

// Strips prefix marks, splits the text into lines, measures them, then either reports the size in
// rect or draws. Layout is in logical units throughout, and the result is a height, not a
// character count.
INT DrawTextA(HDC h, LPCSTR text, INT count, LPRECT rect, UINT format) {
  auto dc = dcOf(h);
  if (!dc || !rect || !text) return 0;
  if (count < 0) count = static_cast<INT>(std::strlen(text));
  FontPtr font = dc->font();
  if (!font) return 0;
  const FontMetrics &m = font->metrics();
  const double scale = dc->fontScale();
  const int64_t lineHeight =
      logical(m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0), scale);
  const Layout lay(*font, format, scale);
  const int64_t limit = static_cast<int64_t>(rect->right) - rect->left;

  // Prefix marks, then paragraphs and lines.
  std::u32string raw = DecodeUtf8(text, static_cast<size_t>(count));
  Line all;
  for (size_t i = 0; i < raw.size(); ++i) {
    bool mark = false;
    // "&F" becomes a marked F and "&&" a plain ampersand, so "&File && x" is laid out as "File &
    // x" with the F underlined.
    if (raw[i] == U'&' && !(format & DT_NOPREFIX)) {
      if (i + 1 >= raw.size()) break;  // a lone mark at the end shows nothing
      ++i;
      mark = raw[i] != U'&';
    }
    all.text.push_back(raw[i]);
    all.underline.push_back(mark);
  }
  std::vector<Line> lines;
  if (format & DT_SINGLELINE) {
    lines.push_back(all);
  } else {
    Line para;
    // Runs one step past the last character so that the final paragraph is flushed too. CR, LF and
    // the pair CR LF each end one paragraph.
    for (size_t i = 0; i <= all.text.size(); ++i) {
      bool end = i == all.text.size();
      if (!end && all.text[i] != U'\n' && all.text[i] != U'\r') {
        para.text.push_back(all.text[i]);
        para.underline.push_back(all.underline[i]);
        continue;
      }
      if (format & DT_WORDBREAK)
        breakParagraph(para, lay, limit, lines);
      else
        lines.push_back(para);
      para = Line{};
      if (!end && all.text[i] == U'\r' && i + 1 < all.text.size() && all.text[i + 1] == U'\n') ++i;
    }
  }
  // The loop above makes one empty line even from empty text; without this it would report a
  // line's height instead of 0.
  if (all.text.empty()) lines.clear();
  int64_t widest = 0;
  for (Line &l : lines) {
    l.width = lay.width(l.text.data(), l.text.size());
    if ((format & DT_END_ELLIPSIS) && l.width > limit) {
      ellipsize(l, lay, limit);
      l.width = lay.width(l.text.data(), l.text.size());
    }
    widest = std::max(widest, l.width);
  }
  const int64_t height = static_cast<int64_t>(lines.size()) * lineHeight;
  // Left and top stay, right and bottom are rewritten from the measured lines, after any ellipsis.
  // Leaving here keeps the painter's state untouched.
  if (format & DT_CALCRECT) {
    rect->right = static_cast<LONG>(rect->left + widest);
    rect->bottom = static_cast<LONG>(rect->top + height);
    return static_cast<INT>(height);
  }

  Painter &p = dc->painter;
  int64_t y = rect->top;
  // Vertical placement applies to single lines only. With top 10, bottom 50 and a line height of
  // 16, centring gives y = 22 and bottom alignment 34.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = (static_cast<int64_t>(rect->top) + rect->bottom - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - lineHeight;
  }
  const int64_t firstY = y;
  const IntRect clip{rect->left, rect->top, rect->right, rect->bottom};
  // drawText takes alignment from the painter's state, so it is forced to left and top while x and
  // y are computed here, and put back after the last line.
  const int align = p.state().textAlign;
  const BkMode mode = p.state().bkMode;
  p.state().textAlign = TA_LEFT | TA_TOP;
  for (const Line &l : lines) {
    int64_t x = rect->left;
    if (format & DT_CENTER)
      x = (static_cast<int64_t>(rect->left) + rect->right - l.width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - l.width;
    if (mode == BkMode::Opaque && l.width > 0) {  // the line's whole cell, tab gaps included
      BrushDesc bk;
      bk.color = p.state().bkColor;
      IntRect cell{x, y, x + l.width, y + lineHeight};
      p.fillRect((format & DT_NOCLIP) ? cell : cell.intersected(clip), bk);
    }
    p.state().bkMode = BkMode::Transparent;
    // Runs between tabs, each at its tab stop.
    int64_t pen = 0;
    size_t start = 0;
    // The extra step at the end of the text draws the last run, which no tab closes.
    for (size_t i = 0; i <= l.text.size(); ++i) {
      bool tab = i < l.text.size() && l.text[i] == U'\t' && (format & DT_EXPANDTABS);
      if (i < l.text.size() && !tab) continue;
      TextOptions opt;
      if (!(format & DT_NOCLIP)) opt.clip = &clip;
      // The index counts from the start of the run, as drawText expects. If a run holds several
      // marks, the last one wins.
      for (size_t k = start; k < i; ++k)
        if (l.underline[k]) opt.underlineIndex = static_cast<int>(k - start);
      if (i > start) p.drawText(x + pen, y, l.text.data() + start, i - start, opt);
      // The pen follows the same steps as Layout::width, so the drawn text ends where it was
      // measured to end.
      pen += lay.width(l.text.data() + start, i - start);
      if (tab) pen = (pen / lay.tab() + 1) * lay.tab();
      start = i + 1;
    }
    p.state().bkMode = mode;
    y += lineHeight;
  }
  p.state().textAlign = align;
  // Measured from the rectangle's top to the line's bottom: in the centred example above, 22 + 16
  // - 10 = 28.
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
    return static_cast<INT>(firstY + lineHeight - rect->top);
  return static_cast<INT>(height);
}
