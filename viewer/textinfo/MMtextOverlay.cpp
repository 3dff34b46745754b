/*
 * Builds and paints the text laid over image tiles: corner texts, tags, callipers, localizer
 * insets, owner-drawn blocks and orientation letters. DrawView paints none of it: it takes
 * references on the two configurations, builds the orientation letters first, then fills
 * m_windowItems and m_imageItems with measured rectangles. Paint later draws from those lists,
 * moving image items by (dx, dy) and leaving window items in place, so DrawView has to run before
 * Paint, the hotspot methods or DrawStackInset have anything to work on. MMlayoutTextBlock
 * measures with whatever font is selected in the device context, which is why callers select a
 * block's font before calling it. The feedback methods at the end draw at once and need just the
 * image configuration from the last DrawView.
 */
#include "viewer/textinfo/MMtextOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gp/GPobject.h"
#include "platform/mfc/afxgdi.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"
#include "ui/QyUIdibSection.h"
#include "viewer/model/MMframe.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/render/MMscaleRuler.h"
#include "viewer/model/MMtexts.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/textinfo/MMtextInfoConfig.h"

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int32_t kTagSize = 12;
constexpr int32_t kBlockMargin = 2;
constexpr double kPercent = 0.01;
const char kLetterFace[] = "Arial";
constexpr LONG kLetterWeight = 500;
constexpr BYTE kLetterPitch = 0x20;
constexpr int32_t kSmallLetterShift = 2;
constexpr int32_t kLeastLetterHeight = 9;
constexpr double kLetterSlope = 0.005;
constexpr double kLetterBase = 18;
constexpr int32_t kMonitorDivisor = 100;
// Magnitudes at or below this give no direction letter.
constexpr double kNoDirection = 0.01;
constexpr int32_t kFeedbackMargin = 2;
// Equals kTagSize plus 2, so the 12 pixel box drawn from here ends 2 pixels short of the right and
// bottom edges.
constexpr int32_t kNumberBoxInset = 14;
constexpr int kBrightAverage = 126;

// Side codes of a calliper by hotspot.
int32_t calliperSide(int32_t hotspot) {
  // The three codes are the ones MMlayoutTextBlock treats as middle of the left side, middle of
  // the right side and middle of the bottom; every other hotspot falls to the top side.
  switch (hotspot) {
    case 5:
      return MM_RULER_LEFT;
    case 7:
      return MM_RULER_RIGHT;
    case 8:
      return MM_RULER_BOTTOM;
    default:
      return MM_RULER_TOP;
  }
}

uint32_t justificationFlags(int32_t j) {
  // DT_NOPREFIX keeps an ampersand in a name or description as a plain character instead of
  // turning it into an underline. Any justification other than centre or right gives left
  // alignment.
  return DT_NOPREFIX | (j == CMMtextInfoBlock::JustifyCenter  ? DT_CENTER
                        : j == CMMtextInfoBlock::JustifyRight ? DT_RIGHT
                                                              : 0u);
}

template <class T>
void replaceRef(T *&slot, T *next) {
  // Setting the same pointer again changes no count. Otherwise the new object gains its reference
  // before the old one is released, so a new object that was kept alive by the old one survives
  // the swap.
  if (slot == next) return;
  if (next) next->AddRef();
  if (slot) slot->Release();
  slot = next;
}

// A font made from settings, deleted with the holder.
struct Font {
  HFONT font = nullptr;
  COLORREF colour = kWhite;
  explicit Font(const CMMfontSettings *s) {
    // Null settings leave font null and the colour white; callers test font to decide whether to
    // fall back on the configuration's font.
    if (!s) return;
    LOGFONTA f;
    s->GetLogFont(f, colour);
    font = CreateFontIndirectA(&f);
  }
  explicit Font(const LOGFONTA &f) { font = CreateFontIndirectA(&f); }
  ~Font() {
    // GDI does not delete a font that is still selected into a device context, so another font has
    // to be selected before a holder goes out of scope.
    if (font) DeleteObject(font);
  }
  // A copy would delete the same font handle twice.
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;
};

LOGFONTA letterFont(LONG height) {
  LOGFONTA f{};
  // A negative height asks GDI for the character height without internal leading; a positive one
  // would mean the cell height.
  f.lfHeight = -height;
  f.lfWeight = kLetterWeight;
  f.lfPitchAndFamily = kLetterPitch;
  // The structure starts zeroed and the last byte of the face name is not written, so the name
  // stays terminated.
  std::strncpy(f.lfFaceName, kLetterFace, LF_FACESIZE - 1);
  return f;
}

// Length of the UTF-8 character at the start of text.
size_t firstCharLength(const std::string &text) {
  if (text.empty()) return 0;
  const unsigned char c = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length, for example 0xC3 gives 2 and 0xE2 gives 3. A stray
  // continuation byte (0x80 to 0xBF) counts as one, so a walk over malformed text still advances,
  // and the minimum below stops a truncated character from running past the end.
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return std::min(n, text.size());
}

SIZE measure(HDC dc, HFONT font, const std::string &text) {
  SIZE s{0, 0};
  if (text.empty()) return s;
  // Selects the font just for the measurement and puts the former one back, so a caller's
  // selection is unchanged.
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &s);
  SelectObject(dc, old);
  return s;
}

void shadowText(HDC dc, const std::string &text, RECT r, uint32_t flags, COLORREF colour) {
  // The black copy goes down first, one pixel right and down, so the coloured text lies over it
  // and stays readable on bright and dark images alike.
  RECT shadow = r;
  OffsetRect(&shadow, 1, 1);
  SetTextColor(dc, kBlack);
  DrawTextA(dc, text.c_str(), -1, &shadow, flags);
  SetTextColor(dc, colour);
  DrawTextA(dc, text.c_str(), -1, &r, flags);
}

// The letter fonts of one paint, by height (one tile's four labels share them).
class LetterFonts {
 public:
  LetterFonts() = default;
  ~LetterFonts() {
    // The handles belong to this cache, so nobody who gets one from get may delete it or leave it
    // selected when the cache goes.
    for (auto &f : m_fonts) DeleteObject(f.second);
  }
  LetterFonts(const LetterFonts &) = delete;
  LetterFonts &operator=(const LetterFonts &) = delete;
  HFONT get(LONG height) {
    // A linear search is enough, since a set of labels asks for just two heights, the full one and
    // two thirds of it.
    for (auto &f : m_fonts)
      if (f.first == height) return f.second;
    const LOGFONTA lf = letterFont(height);
    m_fonts.push_back({height, CreateFontIndirectA(&lf)});
    return m_fonts.back().second;
  }

 private:
  std::vector<std::pair<LONG, HFONT>> m_fonts;
};

void drawLetters(HDC dc, const CMMtextOverlayItem &item, int32_t dx, int32_t dy,
                 LetterFonts &fonts) {
  // The first character is drawn large and the remaining ones small beside it, as for an oblique
  // image with a main direction and lesser ones. The split goes by UTF-8 character, so a
  // translated letter of several bytes stays whole.
  const size_t first = firstCharLength(item.text);
  if (!first) return;
  HFONT large = fonts.get(item.letterHeight), small = fonts.get(item.letterHeight * 2 / 3);
  const std::string head = item.text.substr(0, first), rest = item.text.substr(first);
  const SIZE headSize = measure(dc, large, head), restSize = measure(dc, small, rest);
  const int32_t x = item.rect.left + dx, y = item.rect.top + dy;
  // The first pass draws everything in black moved by one pixel, the second in white at the true
  // place; swapping them would put the shadow over the letters.
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t shift = pass == 0 ? 1 : 0;
    SetTextColor(dc, pass == 0 ? kBlack : kWhite);
    HGDIOBJ old = SelectObject(dc, large);
    TextOutA(dc, x + shift, y + shift, head.c_str(), int(head.size()));
    if (!rest.empty()) {
      SelectObject(dc, small);
      // Centres the small letters on the large one, then lowers them by 2: with a large height of
      // 24 and a small one of 16 they start at y + 4 + 2.
      const int32_t ry = y + (headSize.cy - restSize.cy) / 2 + kSmallLetterShift;
      TextOutA(dc, x + headSize.cx + kSmallLetterShift + shift, ry + shift, rest.c_str(),
               int(rest.size()));
    }
    // Puts the caller's font back at the end of each pass, so neither cached letter font stays
    // selected.
    SelectObject(dc, old);
  }
}

// What a corner text keeps between itself and an orientation letter, and
// what ends a line cut short there.
constexpr int32_t kLetterClearance = 4;
constexpr char kCutMark[] = "...";

int32_t lineWidth(HDC dc, const std::string &line, uint32_t flags) {
  if (line.empty()) return 0;
  RECT m = {0, 0, 0, 0};
  // DT_CALCRECT measures without drawing. The width depends on the font selected in dc, so it has
  // to be the one the line will be painted with.
  DrawTextA(dc, line.c_str(), -1, &m, flags | DT_SINGLELINE | DT_CALCRECT);
  return m.right - m.left;
}

// The longest start of line that, with the cut mark, is at most room wide
// (empty when not even the mark fits).
std::string cutToWidth(HDC dc, const std::string &line, int32_t room, uint32_t flags) {
  std::vector<size_t> ends;  // where each character ends
  for (size_t at = 0; at < line.size();) {
    // Four bytes are the longest UTF-8 character, so a piece of that size is enough to find the
    // next end. Cutting at these ends never splits a character.
    at += std::max<size_t>(1, firstCharLength(line.substr(at, 4)));
    ends.push_back(std::min(at, line.size()));
  }
  size_t lo = 0, hi = ends.size();  // characters kept: lo fits, more than hi does not
  // Also covers a zero or negative room, which comes up when a letter lies over the anchored side
  // of the text.
  if (lineWidth(dc, kCutMark, flags) > room) return std::string();
  while (lo < hi) {
    // Rounding up makes lo = mid always move forward; rounding down would loop forever once hi is
    // lo + 1. A line of 5 characters tries 3 first, then 4 if that fits or 1 if it does not.
    const size_t mid = (lo + hi + 1) / 2;
    if (lineWidth(dc, line.substr(0, ends[mid - 1]) + kCutMark, flags) <= room)
      lo = mid;
    else
      hi = mid - 1;
  }
  return line.substr(0, lo ? ends[lo - 1] : 0) + kCutMark;
}

// Cuts the lines of a laid-out text that would run under an orientation
// letter (a long name beside the top letter) to end before it, marked as
// cut; the item's rectangle keeps its anchored side and shrinks to the rest.
// Centred texts stay as they are.
void keepClearOfLetters(HDC dc, CMMtextOverlayItem &item,
                        const std::vector<CMMtextOverlayItem> &letters) {
  // Expects item.rect to be tight around the text, as MMlayoutTextBlock leaves it, and the text's
  // own font to be selected in dc. The letters have to be in the same coordinates as the item.
  if (item.kind != CMMtextOverlayItem::KindText || item.text.empty() || letters.empty() ||
      (item.flags & DT_CENTER))
    return;
  const bool right = (item.flags & DT_RIGHT) != 0;
  std::vector<std::string> lines;
  // The piece after the last line break is added too, even when empty, so there is at least one
  // line and the division below cannot be by zero.
  for (size_t from = 0;;) {
    const size_t at = item.text.find('\n', from);
    lines.push_back(
        item.text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  // The rectangle was measured around all lines in one font, so an equal share of its height tells
  // which lines sit beside a letter; the others keep their full length.
  const int32_t lineHeight = (item.rect.bottom - item.rect.top) / int32_t(lines.size());
  bool cut = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t top = item.rect.top + int32_t(i) * lineHeight, bottom = top + lineHeight;
    const int32_t width = lineWidth(dc, lines[i], item.flags);
    // A line shorter than the widest one starts further right when right-aligned, so its own left
    // edge decides whether it reaches the letter.
    const int32_t left = right ? item.rect.right - width : item.rect.left;
    int32_t room = width;
    for (const CMMtextOverlayItem &letter : letters) {
      const RECT &l = letter.rect;
      // Lines that merely touch a letter above or below do not collide, while sideways the
      // clearance counts as part of the letter.
      if (bottom <= l.top || top >= l.bottom || left + width <= l.left - kLetterClearance ||
          left >= l.right + kLetterClearance)
        continue;
      // The room runs from the anchored side to the clearance before the letter, and the tightest
      // letter wins. A left-aligned text at 2 beside a letter starting at 100 gets 100 - 4 - 2 =
      // 94 pixels.
      room = std::min(room, right ? item.rect.right - (l.right + kLetterClearance)
                                  : l.left - kLetterClearance - item.rect.left);
    }
    if (room >= width) continue;
    lines[i] = cutToWidth(dc, lines[i], room, item.flags);
    cut = true;
  }
  if (!cut) return;
  item.text.clear();
  for (size_t i = 0; i < lines.size(); ++i) item.text += (i ? "\n" : "") + lines[i];
  RECT m = {0, 0, 0, 0};
  // Measures again because the cut lines may no longer include the widest one. Just the free side
  // moves; top and bottom stay, as the number of lines is unchanged.
  DrawTextA(dc, item.text.c_str(), -1, &m, item.flags | DT_CALCRECT);
  if (right)
    item.rect.left = item.rect.right - (m.right - m.left);
  else
    item.rect.right = item.rect.left + (m.right - m.left);
}

// The stored window of the frame is set.
bool hasStoredWindow(CMMframe *frame) {
  return frame && frame->GetStoredWindow() && frame->GetStoredWindow()->m_flag;
}

// The inset's bitmap with its pixels reachable.
class InsetDib : public CQyUIdibSection {
 public:
  BYTE *Bits() const { return m_bits; }
};

// With QY_TEXT_TRACE set, the texts a paint draws go to standard error when
// they changed since this overlay's last paint: one "item" line per text or
// letter item (kind, rectangle as painted, text with line breaks as " | ")
// between "begin" and "end" (a driver from outside reads what the screen
// shows; see the menus' QY_MENU_TRACE).
void traceTexts(std::string &last, const std::vector<CMMtextOverlayItem> &imageItems,
                const std::vector<CMMtextOverlayItem> &windowItems, int32_t dx, int32_t dy) {
  // The environment is read once per process, on the first paint, so setting the variable later
  // has no effect.
  static const bool on = std::getenv("QY_TEXT_TRACE") != nullptr;
  if (!on) return;
  std::string lines = "qyvu-text: begin\n";
  char head[96];
  // Image items are painted moved by (dx, dy), window items where they are.
  auto add = [&](const CMMtextOverlayItem &item, int32_t x, int32_t y) {
    if (item.kind != CMMtextOverlayItem::KindText && item.kind != CMMtextOverlayItem::KindLetters)
      return;
    std::snprintf(head, sizeof head, "qyvu-text: item %d %d %d %d %d ", int(item.kind),
                  int(item.rect.left + x), int(item.rect.top + y), int(item.rect.right + x),
                  int(item.rect.bottom + y));
    std::string text = item.text;
    // Searching on from the same position is fine: the line break there has just been replaced by
    // text that holds none.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
      text.replace(at, 1, " | ");
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    lines += head + text + "\n";
  };
  for (const CMMtextOverlayItem &item : imageItems) add(item, dx, dy);
  for (const CMMtextOverlayItem &item : windowItems) add(item, 0, 0);
  lines += "qyvu-text: end\n";
  // The whole block is compared, so one moved or changed item writes all of them again, and a
  // repaint with equal content writes nothing.
  if (lines == last) return;
  last = lines;
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

// With QY_TEXT_TRACE set, rectangles as painted, one "qyvu-<what>: left top
// right bottom" line each, once per change; none, when given, is written
// once a paint draws none after one that drew some.
void traceRects(std::string &last, const char *what, const std::vector<RECT> &rects,
                const char *none) {
  static const bool on = std::getenv("QY_TEXT_TRACE") != nullptr;
  if (!on) return;
  std::string lines;
  char line[96];
  for (const RECT &r : rects) {
    std::snprintf(line, sizeof line, "qyvu-%s: %d %d %d %d\n", what, int(r.left), int(r.top),
                  int(r.right), int(r.bottom));
    lines += line;
  }
  // An empty list on the first paint equals the empty start value, so "none" does not appear until
  // some rectangle has been written before.
  if (lines == last) return;
  last = lines;
  if (lines.empty() && none) lines = std::string("qyvu-") + what + ": " + none + "\n";
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

// What each calliper covered (its line, ticks and label):
// "qyvu-calliper: ...".
void traceCallipers(std::string &last, const std::vector<RECT> &callipers) {
  traceRects(last, "calliper", callipers, nullptr);
}

// Where each localizer inset was drawn (its picture and lines), after the
// drawing: "qyvu-inset: ...", or "qyvu-inset: none" (a driver from outside
// waits for it rather than guessing when the screen shows the change).
void traceInsets(std::string &last, const std::vector<RECT> &insets) {
  traceRects(last, "inset", insets, "none");
}

}  // namespace

// ---- items -----------------------------------------------------------------------

CMMtextOverlayItem::~CMMtextOverlayItem() {
  // Setting null releases the references that SetFont and SetLocalizer took.
  SetFont(nullptr);
  SetLocalizer(nullptr);
}

// Assignment looks at the old font and localizer pointers through replaceRef, so both have to be
// null already when this body runs.
CMMtextOverlayItem::CMMtextOverlayItem(const CMMtextOverlayItem &o) { *this = o; }

CMMtextOverlayItem &CMMtextOverlayItem::operator=(const CMMtextOverlayItem &o) {
  if (this == &o) return *this;
  kind = o.kind;
  text = o.text;
  letterHeight = o.letterHeight;
  rect = o.rect;
  flags = o.flags;
  frame = o.frame;
  tile = o.tile;
  // The font and localizer settings go through the setters so that each copy holds its own
  // reference; plain assignment would release them once too often when the items are destroyed.
  // The frame and tile are assigned directly, with no reference taken here.
  SetFont(o.font);
  SetLocalizer(o.localizer);
  ownerDraw = o.ownerDraw;
  return *this;
}

void CMMtextOverlayItem::SetFont(CMMfontSettings *f) { replaceRef(font, f); }
void CMMtextOverlayItem::SetLocalizer(CMMlocalizerSettings *s) { replaceRef(localizer, s); }

// ---- placing ---------------------------------------------------------------------

void MMlayoutTextBlock(HDC dc, std::string &text, RECT &rect, const std::string &reserved,
                       const CMMtextInfoContext &context, const CMMtextInfoBlock *block,
                       uint32_t &flags, CIrc *tile) {
  // On entry rect is the area to place in, on return the rectangle of the block. Without a block
  // the text is emptied, while rect and flags keep what the caller passed.
  text.clear();
  if (!block) return;
  block->Evaluate(context, text);
  flags = justificationFlags(block->GetJustification());
  int32_t w = 0, h = 0;
  const RECT area = rect;
  switch (block->GetType()) {
    case CMMtextInfoBlock::TypeText:
      if (!text.empty()) {
        RECT m = {0, 0, 0, 0};
        // Measures with the font currently selected in dc, so a block with its own font needs that
        // font selected beforehand. An empty text skips this and becomes a rectangle of no size at
        // its position.
        DrawTextA(dc, text.c_str(), -1, &m, flags | DT_CALCRECT);
        w = m.right - m.left, h = m.bottom - m.top;
      }
      break;
    case CMMtextInfoBlock::TypeTag:
      w = h = kTagSize;
      break;
    case CMMtextInfoBlock::TypeLocalizer:
      if (block->GetLocalizer() && tile) {
        float rx = 1, ry = 1;
        tile->GetLocalizerInsetRatio(rx, ry);
        // Takes the largest rectangle of the inset's proportions that fits the area, then scales
        // it. An area of 400 by 300 with ratio 1 to 1 gives s = 300, and m_percentView of 0.25
        // makes the inset 75 by 75; the value is used as a fraction, not divided by 100.
        const double s =
            std::min((area.right - area.left) / double(rx), (area.bottom - area.top) / double(ry));
        const double pv = block->GetLocalizer()->m_percentView;
        w = MMtrunc(s * rx * pv), h = MMtrunc(s * ry * pv);
      }
      break;
    default:
      break;
  }
  int32_t rw = 0, rh = 0;
  if (!reserved.empty()) {
    RECT m = {0, 0, 0, 0};
    DrawTextA(dc, reserved.c_str(), -1, &m, flags | DT_CALCRECT);
    rw = m.right - m.left, rh = m.bottom - m.top;
  }
  RECT r = area;
  // Positions count inside this margin, so position 0 lies 2 pixels in from the area's edge.
  InflateRect(&r, -kBlockMargin, -kBlockMargin);
  const int32_t W = r.right - r.left, H = r.bottom - r.top;
  auto place = [](float pos, int32_t unit, int32_t size) {
    // Percent positions are a share of the inner size; others are pixels, counted from the far
    // edge when negative. With a size of 396, 50 percent gives 198 and -10 pixels gives 386.
    if (unit == CMMtextInfoBlock::UnitPercent) return MMtrunc(double(pos) * size * kPercent);
    const int32_t p = MMtrunc(pos);
    return p < 0 ? p + size : p;
  };
  int32_t x = place(block->GetPosX(), block->GetUnitX(), W);
  int32_t y = place(block->GetPosY(), block->GetUnitY(), H);
  // The hotspot names the point of the block that sits at (x, y). The default is the top left
  // corner and 1 to 3 are the other corners; 4 to 8 are middles. With x = 100 and a width of 40,
  // hotspot 1 puts the left edge at 60 and hotspot 4 at 80.
  switch (block->GetHotspot()) {
    case 1:
      x -= w;
      break;
    case 2:
      y -= h;
      break;
    case 3:
      x -= w, y -= h;
      break;
    case 4:
      x -= w / 2;
      break;
    case 5:
      y -= h / 2;
      break;
    case 6:
      x -= w / 2, y -= h / 2;
      break;
    case 7:
      x -= w, y -= h / 2;
      break;
    case 8:
      x -= w / 2, y -= h;
      break;
    default:
      break;
  }
  // The reserved text occupies the top left corner. A block starting inside it moves straight down
  // to its lower edge: with a reserved size of 80 by 16, a block at (0, 0) goes to (0, 16).
  // Without reserved text both sizes are 0 and positions from 0 up are unaffected.
  if (x < rw && y < rh) y = rh;
  rect = RECT{r.left + x, r.top + y, r.left + x + w, r.top + y + h};
  // A calliper has no measured size, so the rectangle above is dropped and MMrulerSegment works
  // from the full area without the margin. The flags then carry the side code instead of text
  // flags, and Paint hands them to MMdrawScaleRuler as such.
  if (block->GetType() == CMMtextInfoBlock::TypeCalliper) {
    const int32_t side = calliperSide(block->GetHotspot());
    rect = area;
    MMrulerSegment(rect, MMtrunc(block->GetPosX()),
                   block->GetUnitX() == CMMtextInfoBlock::UnitPercent, MMtrunc(block->GetPosY()),
                   block->GetUnitY() == CMMtextInfoBlock::UnitPercent, side);
    flags = uint32_t(side);
  }
}

int32_t MMcreateTileFont(LOGFONTA &large, LOGFONTA &small, int32_t width, int32_t height,
                         int32_t monitorWidth, int32_t monitorHeight) {
  // The height grows more slowly than the tile. For 512 by 600 it is 512 / (512 * 0.005 + 18), cut
  // to 24, with small letters of 16. The lower bound of 0 keeps a tile narrower than its border
  // from giving a negative size.
  const int32_t m = std::max(0, std::min(width, height));
  int32_t h = int32_t(m / (m * kLetterSlope + kLetterBase));
  // A large monitor sets a minimum so that letters in small tiles stay legible: a 100 pixel tile
  // alone would give 5, but a monitor 1920 wide raises that to 19.
  h = std::max(h, std::max(monitorWidth, monitorHeight) / kMonitorDivisor);
  h = std::max(h, kLeastLetterHeight);
  large = letterFont(h);
  small = letterFont(h * 2 / 3);
  return h;
}

int32_t MMgetEdgeLabels(CIrc *tile, std::string &top, std::string &bottom, std::string &left,
                        std::string &right) {
  // Clearing first means a return of 0 leaves all four labels empty. That happens without a tile,
  // frame or orientation, and when either direction has no component above kNoDirection.
  top.clear(), bottom.clear(), left.clear(), right.clear();
  CMMframe *frame = tile ? tile->GetFrame() : nullptr;
  CMMimageOrientation *o = frame ? frame->GetOrientation() : nullptr;
  if (!o) return 0;
  double column[3] = {o->m_column.x, o->m_column.y, o->m_column.z};
  double row[3] = {o->m_row.x, o->m_row.y, o->m_row.z};
  // Leading (pointed away from) and trailing (pointed to) letters per axis
  // and sign: x right/left, y anterior/posterior, z feet/head.
  static const unsigned toward[3][2] = {
      {kMMstrRight, kMMstrLeft}, {kMMstrAnterior, kMMstrPosterior}, {kMMstrFeet, kMMstrHead}};
  // Takes the strongest remaining axis of a direction and sets it to 0, so the next call finds the
  // next strongest; on a tie the lower axis wins. It alters the local copies, not the frame's
  // orientation.
  auto letters = [](double *v, std::string &lead, std::string &trail) {
    int k = 0;
    for (int i = 1; i < 3; ++i)
      if (std::fabs(v[i]) > std::fabs(v[k])) k = i;
    if (!(std::fabs(v[k]) > kNoDirection)) return false;
    const bool positive = v[k] > 0;
    lead = MMloadText(toward[k][positive ? 0 : 1]);
    trail = MMloadText(toward[k][positive ? 1 : 0]);
    v[k] = 0;
    return true;
  };
  std::string texts[4];  // top, right, bottom, left of the unrotated image
  std::string lead, trail;
  // The column direction runs down the image, so its leading letter belongs at the top and its
  // trailing one at the bottom; the row direction does the same for left and right. A row of (1,
  // 0, 0) puts the right letter on the left edge and the left letter on the right edge.
  if (!letters(column, texts[0], texts[2]) || !letters(row, texts[3], texts[1])) return 0;
  // Four rounds cover the two components left in each direction, row and column in turn. A row of
  // (0.9, 0.4, 0) adds the anterior letter after the right letter on the left edge, and its third
  // component, being 0, adds nothing.
  for (int i = 0; i < 4; ++i) {
    const bool isRow = i % 2 == 0;
    if (!letters(isRow ? row : column, lead, trail)) continue;
    texts[isRow ? 3 : 0] += lead;
    texts[isRow ? 1 : 2] += trail;
  }
  // GetCorners rearranges these indices to match how the tile shows the image, so each edge takes
  // the label of the side that now lies there. An index outside 0 to 3 gives an empty label.
  int32_t a = 0, b = 1, c = 2, d = 3;
  MMbuildIrcOrientation(tile).GetCorners(&a, &b, &c, &d);
  auto pick = [&](int32_t i) { return i >= 0 && i < 4 ? texts[i] : std::string(); };
  top = pick(a), right = pick(b), bottom = pick(c), left = pick(d);
  return 1;
}

void MMbuildEdgeLabelItems(HDC dc, CIrc *tile, const RECT &r, int32_t monitorWidth,
                           int32_t monitorHeight, std::vector<CMMtextOverlayItem> &out) {
  std::string top, bottom, left, right;
  if (!MMgetEdgeLabels(tile, top, bottom, left, right)) return;
  // Leaves a border of one pixel on each side of the tile; the positions below add the 1 back.
  const int32_t iw = r.right - r.left - 2, ih = r.bottom - r.top - 2;
  LOGFONTA lf, sf;
  const int32_t height = MMcreateTileFont(lf, sf, iw, ih, monitorWidth, monitorHeight);
  // These fonts serve the measuring alone. An item stores just the height, from which drawLetters
  // makes the same two fonts again at paint time.
  Font large(lf), small(sf);
  auto size = [&](const std::string &label) {
    const size_t n = firstCharLength(label);
    SIZE a = measure(dc, large.font, label.substr(0, n));
    SIZE b = measure(dc, small.font, label.substr(n));
    return SIZE{a.cx + b.cx, a.cy};
  };
  auto add = [&](const std::string &label, int32_t x, int32_t y, SIZE s) {
    if (label.empty()) return;
    CMMtextOverlayItem item;
    item.kind = CMMtextOverlayItem::KindLetters;
    item.text = label;
    item.letterHeight = height;
    item.rect = RECT{x, y, x + s.cx, y + s.cy};
    item.frame = tile->GetFrame();
    item.tile = tile;
    out.push_back(item);
  };
  const SIZE st = size(top), sb = size(bottom), sl = size(left), sr = size(right);
  // Top and bottom labels are centred across, left and right ones down the tile. For a tile 400
  // wide at 0, iw is 398 and a label 18 wide starts at 1 + 190 = 191.
  add(top, r.left + 1 + (iw - st.cx) / 2, r.top + 1, st);
  add(bottom, r.left + 1 + (iw - sb.cx) / 2, r.top + 1 + ih - sb.cy, sb);
  add(left, r.left + 1, r.top + 1 + (ih - sl.cy) / 2, sl);
  add(right, r.left + 1 + iw - sr.cx, r.top + 1 + (ih - sr.cy) / 2, sr);
}

// ---- localizer inset -------------------------------------------------------------

void MMdrawLocalizerInset(HDC dc, const RECT &rect, CIrc *tile, HFONT font, int32_t letters,
                          int32_t white, int32_t monitorWidth, int32_t monitorHeight, RECT *drawn) {
  // Emptied before any early return, so the caller can tell from an empty rectangle that nothing
  // was drawn.
  if (drawn) SetRectEmpty(drawn);
  if (!dc || !tile || IsRectEmpty(&rect)) return;
  CMMlocalizerState *state = tile->GetLocalizerState();
  CIrc *source = tile->GetLocalizerSource();
  CMMlocalizerSettings *s = state ? state->GetSettings() : nullptr;
  if (!state || !source || !source->GetFrame() || !s || !s->m_visible) return;
  // Rounds the width down to a multiple of 4, for example 75 to 72. Bitmap rows are padded to 4
  // bytes, so at this width an 8-bit row has no padding and its length equals the width.
  const int32_t w = (rect.right - rect.left) & ~3, h = rect.bottom - rect.top;
  // Too narrow an inset draws nothing.
  if (w < 4 || h < 1) return;
  const RECT cached = state->m_insetRect;
  // The rendered picture is kept in the tile's state and reused while the size matches. Position
  // plays no part, since the stored rectangle starts at 0, so moving an inset does not render
  // again; neither does any change that leaves the size and bitmap alone.
  if (!state->m_insetBitmap || cached.right - cached.left != w || cached.bottom - cached.top != h) {
    state->ResetInset();
    auto *dib = new (std::nothrow) InsetDib;
    if (!dib) return;
    const bool palette = GetDeviceCaps(dc, BITSPIXEL) <= 8;
    // The negative height asks for a top-down bitmap, with the first row in memory being the top
    // one. Until the bitmap is stored in the state below, this function owns it and has to delete
    // it on failure.
    if (!dib->Create(w, -h, palette ? 8 : 32, source->GetPalette(), nullptr)) {
      delete dib;
      return;
    }
    state->m_insetBitmap = dib;
    GPobject *image = GPnewObject(GP_KIND_IMAGE, "DibImageLocalizer");
    // The image uses the bitmap's own pixel memory, so what Render writes is what Draw shows, and
    // the bitmap has to live as long as the image. If a step fails, the image is freed here and
    // ResetInset deals with the bitmap already held by the state.
    if (!image || GPallocObject(image, w, h, 0, 1, palette ? 'C' : 'L', 0.0) != 0 ||
        !GPattachFrameData(image, 1, dib->Bits())) {
      if (image) GPfreeObject(image);
      state->ResetInset();
      return;
    }
    state->m_insetImage = image;
    state->m_insetRect = RECT{0, 0, w, h};
    source->SetRect(RECT{0, 0, w, h});
    // The source is resized to the inset first, and its zoom changes just when a usable, different
    // fit comes back. These changes stay on the source after the call.
    const float fit = source->ComputeFitZoom(w, h);
    if (fit > 0 && fit != source->GetZoom()) {
      source->SetZoom(fit);
      source->CenterOnVisibleRect();
      source->SetVisibleRect(nullptr);
    }
    RECT region = {0, 0, w, h};
    source->Render(image, region, 0, 0, 0, 0);
  }
  // Relies on m_insetBitmap being the InsetDib created above. This runs on every call, while
  // rendering happens just for a new bitmap.
  static_cast<InsetDib *>(state->m_insetBitmap)
      ->Draw(CDC::FromHandle(dc), rect.left, rect.top, w, h, 0, 0, source->GetPalette());
  const RECT clip = {rect.left, rect.top, rect.left + w, rect.top + h};
  if (drawn) *drawn = clip;
  // Called on the tile, not the source: the picture comes from the source, the lines over it from
  // the tile that shows the inset. They have to follow Draw, which would cover them.
  tile->DrawLocalizerLines(dc, font, clip, letters, white, monitorWidth, monitorHeight);
  if (letters && s->m_showOrientation) {
    std::vector<CMMtextOverlayItem> items;
    // The labels are built for a rectangle at 0 and moved to the inset's place when drawn.
    MMbuildEdgeLabelItems(dc, source, RECT{0, 0, w, h}, monitorWidth, monitorHeight, items);
    SetBkMode(dc, TRANSPARENT);
    LetterFonts fonts;
    for (const CMMtextOverlayItem &item : items) drawLetters(dc, item, rect.left, rect.top, fonts);
  }
}

// ---- overlay ---------------------------------------------------------------------

CMMtextOverlay::~CMMtextOverlay() {
  replaceRef(m_imageConfig, static_cast<CMMtextInfoConfig *>(nullptr));
  replaceRef(m_windowConfig, static_cast<CMMtextInfoConfig *>(nullptr));
}

void CMMtextOverlay::DrawView(HDC dc, CMMtextInfoConfigPair *pair, CMMtextLayoutSource *layout,
                              const RECT &windowArea, const CMMtextOverride *override,
                              int32_t monitorWidth, int32_t monitorHeight) {
  // Both configurations are held by reference until the next call, because Paint and the feedback
  // methods read them after this returns.
  replaceRef(m_windowConfig, pair ? pair->GetConfig(1) : nullptr);
  replaceRef(m_imageConfig, pair ? pair->GetConfig(2) : nullptr);
  bool window = m_windowConfig && m_windowConfig->m_enabled;
  bool image = m_imageConfig && (m_imageConfig->m_enabled || m_imageConfig->m_showOrientations);
  // An override replaces the configurations' own switches but cannot stand in for a missing
  // configuration. drawImageTexts still looks at m_enabled before adding blocks, and the letters
  // still depend on m_showOrientations.
  if (override) {
    window = m_windowConfig && override->windowTexts;
    image = m_imageConfig && override->imageTexts;
  }
  // Cleared ahead of the early return, so a call without a layout leaves no items of the former
  // view behind.
  m_windowItems.clear();
  m_imageItems.clear();
  if (!dc || !layout) return;
  // The tiles' orientation letters first: the corner texts keep clear of them.
  std::vector<std::vector<CMMtextOverlayItem>> letters(size_t(std::max(layout->GetTileCount(), 0)));
  std::vector<CMMtextOverlayItem> allLetters;
  if (image && m_imageConfig->m_showOrientations) {
    const POINT origin = layout->GetBitmapOrigin();
    // Tiles are numbered from 1 and the vector from 0. Skipped tiles keep an empty entry, so
    // drawImageTexts can look up letters by tile number.
    for (int t = 1; t <= int(letters.size()); ++t) {
      CIrc *tile = layout->GetTileIrc(t);
      if (!tile || !tile->GetTextInfoConfig() || !tile->GetFrame()) continue;
      RECT area = layout->GetTileRect(t);
      // Tile rectangles are relative to the bitmap; adding its origin puts the letters in the
      // coordinates of the window texts, which have to avoid them too.
      OffsetRect(&area, origin.x, origin.y);
      MMbuildEdgeLabelItems(dc, tile, area, monitorWidth, monitorHeight, letters[size_t(t - 1)]);
      allLetters.insert(allLetters.end(), letters[size_t(t - 1)].begin(),
                        letters[size_t(t - 1)].end());
    }
  }
  if (window) drawWindowTexts(dc, layout, windowArea, allLetters);
  if (image) drawImageTexts(dc, layout, letters, allLetters);
}

void CMMtextOverlay::drawWindowTexts(HDC dc, CMMtextLayoutSource *layout, const RECT &area,
                                     const std::vector<CMMtextOverlayItem> &letters) {
  CIrc *first = layout->GetTileCount() > 0 ? layout->GetTileIrc(1) : nullptr;
  if (!first) return;
  CMMtextInfoContext context;
  // Window texts belong to no single tile, so their values come from the first one; without it
  // there are none.
  context.SetTile(first);
  Font configFont(&m_windowConfig->m_font);
  HGDIOBJ old = SelectObject(dc, configFont.font);
  for (int i = 0; i < m_windowConfig->GetBlockCount(); ++i) {
    const CMMtextInfoBlock *block = m_windowConfig->GetBlock(i);
    // Just text blocks may bring their own font. It has to be selected before the layout, which
    // measures with it.
    const bool own = block->GetType() == CMMtextInfoBlock::TypeText && block->GetFont();
    Font blockFont(own ? block->GetFont() : nullptr);
    if (own) SelectObject(dc, blockFont.font);
    CMMtextOverlayItem item;
    item.rect = area;
    MMlayoutTextBlock(dc, item.text, item.rect, std::string(), context, block, item.flags, first);
    keepClearOfLetters(dc, item, letters);
    // The item keeps the settings, not the GDI font, which is deleted at the end of this round;
    // Paint creates the font again.
    item.SetFont(own ? block->GetFont() : nullptr);
    m_windowItems.push_back(item);
    // Has to come before blockFont is deleted at the end of the round, and the next block expects
    // the configuration's font.
    if (own) SelectObject(dc, configFont.font);
  }
  SelectObject(dc, old);
}

void CMMtextOverlay::drawImageTexts(HDC dc, CMMtextLayoutSource *layout,
                                    const std::vector<std::vector<CMMtextOverlayItem>> &tileLetters,
                                    const std::vector<CMMtextOverlayItem> &letters) {
  Font configFont(&m_imageConfig->m_font);
  HGDIOBJ old = SelectObject(dc, configFont.font);
  const POINT origin = layout->GetBitmapOrigin();
  const int count = layout->GetTileCount();
  for (int t = 1; t <= count; ++t) {
    CIrc *tile = layout->GetTileIrc(t);
    // The same test as in DrawView, so a tile skipped there gets no items here either.
    if (!tile || !tile->GetTextInfoConfig() || !tile->GetFrame()) continue;
    RECT area = layout->GetTileRect(t);
    OffsetRect(&area, origin.x, origin.y);
    if (m_imageConfig->m_enabled) {
      CMMtextInfoContext context;
      context.SetTile(tile);
      bool anyLocalizer = false;
      for (int i = 0; i < m_imageConfig->GetBlockCount(); ++i) {
        const CMMtextInfoBlock *block = m_imageConfig->GetBlock(i);
        CMMtextOverlayItem item;
        if (block->GetType() == CMMtextInfoBlock::TypeLocalizer) {
          anyLocalizer = true;
          // The tile keeps the settings of the block that drew it first.
          CMMlocalizerState *state = tile->GetLocalizerState();
          // With several localizer blocks the first one's settings stay on the tile. The item then
          // takes what the tile really holds, falling back on the block's settings when the tile
          // has none.
          if (!state || !state->GetSettings()) tile->SetLocalizerSettings(block->GetLocalizer());
          state = tile->GetLocalizerState();
          item.SetLocalizer(state && state->GetSettings() ? state->GetSettings()
                                                          : block->GetLocalizer());
        }
        const bool own = block->GetType() == CMMtextInfoBlock::TypeText && block->GetFont();
        Font blockFont(own ? block->GetFont() : nullptr);
        if (own) SelectObject(dc, blockFont.font);
        item.rect = area;
        MMlayoutTextBlock(dc, item.text, item.rect, std::string(), context, block, item.flags,
                          tile);
        // Tests the block's type because item.kind is not set until further down.
        if (block->GetType() == CMMtextInfoBlock::TypeText) keepClearOfLetters(dc, item, letters);
        if (own) SelectObject(dc, configFont.font);
        // Indexed by the block's type, so the order here has to follow the type values; a type
        // outside 0 to 4 is treated as text.
        static const int32_t kinds[] = {CMMtextOverlayItem::KindText, CMMtextOverlayItem::KindTag,
                                        CMMtextOverlayItem::KindCalliper,
                                        CMMtextOverlayItem::KindInset,
                                        CMMtextOverlayItem::KindOwnerDraw};
        const int32_t type = block->GetType();
        item.kind = type >= 0 && type < 5 ? kinds[type] : CMMtextOverlayItem::KindText;
        item.frame = tile->GetFrame();
        item.tile = tile;
        item.SetFont(own ? block->GetFont() : nullptr);
        // The drawing callback is fetched now, while the context for this tile exists; Paint just
        // calls it.
        if (type == CMMtextInfoBlock::TypeOwnerDraw) item.ownerDraw = block->GetOwnerDraw(context);
        m_imageItems.push_back(item);
      }
      // Without a localizer block in the configuration, settings left on the tile by an earlier
      // one are dropped.
      if (!anyLocalizer) tile->SetLocalizerSettings(nullptr);
    }
    // Letters follow the tile's blocks in the list and so are painted over them. They are added
    // even when m_enabled is off, which allows orientation letters without any texts.
    const std::vector<CMMtextOverlayItem> &own = tileLetters[size_t(t - 1)];
    m_imageItems.insert(m_imageItems.end(), own.begin(), own.end());
  }
  SelectObject(dc, old);
}

void CMMtextOverlay::Paint(HDC dc, int32_t dx, int32_t dy, int32_t monitorWidth,
                           int32_t monitorHeight) {
  // Without an image configuration nothing is painted, window texts included.
  if (!dc || !m_imageConfig) return;
  traceTexts(m_traced, m_imageItems, m_windowItems, dx, dy);
  SetBkMode(dc, TRANSPARENT);
  Font configFont(&m_imageConfig->m_font);
  const COLORREF colour = configFont.colour;
  HGDIOBJ old = SelectObject(dc, configFont.font);
  std::vector<const CMMtextOverlayItem *> insets;
  std::vector<RECT> callipers;
  LetterFonts letterFonts;
  for (const CMMtextOverlayItem &item : m_imageItems) {
    RECT r = item.rect;
    OffsetRect(&r, dx, dy);
    switch (item.kind) {
      case CMMtextOverlayItem::KindText: {
        Font own(item.font);
        // An item without its own font gives a null handle here and is drawn in the
        // configuration's font and colour, which is already selected.
        if (own.font) SelectObject(dc, own.font);
        shadowText(dc, item.text, r, item.flags, own.font ? own.colour : colour);
        SelectObject(dc, configFont.font);
        break;
      }
      case CMMtextOverlayItem::KindLetters:
        drawLetters(dc, item, dx, dy, letterFonts);
        SelectObject(dc, configFont.font);
        break;
      case CMMtextOverlayItem::KindTag: {
        HBRUSH brush = CreateSolidBrush(colour);
        // The outline marks the tag on every frame; it is filled as well when the frame has its
        // stored window set.
        FrameRect(dc, &r, brush);
        if (hasStoredWindow(item.frame)) FillRect(dc, &r, brush);
        DeleteObject(brush);
        break;
      }
      case CMMtextOverlayItem::KindCalliper: {
        RECT drawn;
        MMdrawScaleRuler(dc, r, item.tile, int32_t(item.flags), monitorWidth, monitorHeight,
                         &drawn);
        if (!IsRectEmpty(&drawn)) callipers.push_back(drawn);
        break;
      }
      case CMMtextOverlayItem::KindOwnerDraw:
        if (item.ownerDraw) item.ownerDraw(dc, r.left, r.top);
        break;
      case CMMtextOverlayItem::KindInset:
        // Insets wait until the other image items of all tiles are done, so they lie over them
        // instead of being crossed by a neighbour's text.
        insets.push_back(&item);
        break;
      default:
        break;
    }
  }
  traceCallipers(m_tracedCallipers, callipers);
  // Kept whether tracing is on or not, and replaced on each paint.
  m_paintedCallipers = callipers;
  std::vector<RECT> drawnInsets;
  for (const CMMtextOverlayItem *item : insets) {
    if (!item->localizer) continue;
    RECT r = item->rect, drawn;
    OffsetRect(&r, dx, dy);
    MMdrawLocalizerInset(dc, r, item->tile, configFont.font, 1, 0, monitorWidth, monitorHeight,
                         &drawn);
    if (!IsRectEmpty(&drawn)) drawnInsets.push_back(drawn);
  }
  traceInsets(m_tracedInsets, drawnInsets);
  SetBkMode(dc, TRANSPARENT);
  if (m_windowConfig) {
    Font windowFont(&m_windowConfig->m_font);
    SelectObject(dc, windowFont.font);
    for (const CMMtextOverlayItem &item : m_windowItems) {
      Font own(item.font);
      SelectObject(dc, own.font ? own.font : windowFont.font);
      shadowText(dc, item.text, item.rect, item.flags, own.font ? own.colour : windowFont.colour);
    }
    // Done inside this block, before windowFont is deleted at its end.
    SelectObject(dc, old);
    return;
  }
  SelectObject(dc, old);
}

int32_t CMMtextOverlay::HitTestHotspot(int32_t x, int32_t y) const {
  // Compares with the rectangles as DrawView built them, without the shift Paint applies, so the
  // point has to be in those coordinates. The right and bottom edges of a tag do not count as
  // hits.
  for (const CMMtextOverlayItem &item : m_imageItems)
    if (item.kind == CMMtextOverlayItem::KindTag && PtInRect(&item.rect, POINT{x, y})) return 1;
  return 0;
}

int32_t CMMtextOverlay::OnWindowHotspotClick(int32_t x, int32_t y, CIrc *current) {
  int32_t hit = 0;
  for (const CMMtextOverlayItem &item : m_imageItems) {
    if (item.kind != CMMtextOverlayItem::KindTag || !PtInRect(&item.rect, POINT{x, y})) continue;
    hit = 1;
    // Without a current tile the click still counts as a hit but changes nothing.
    if (!current) return 1;
    CMMframe *frame = current->GetFrame();
    if (frame && !frame->IsFrameLoaded()) {
      MessageBoxA(MMgetMainWindow(), MMloadText(kMMstrFrameLoading).c_str(),
                  MMloadText(kMMstrWarningCaption).c_str(), MB_OK | MB_ICONWARNING);
      return 1;
    }
    float width = 0, centre = 0;
    CMMwindowLevel *wl = current->GetWindowLevel();
    // The values come from the current tile, not from the tag's frame. Both stay 0 when the
    // current frame does not use the modality LUT or has no window level.
    if (frame && frame->UsesModalityLut() && wl) width = wl->GetWidth(), centre = wl->GetCenter();
    if (item.frame && item.frame->GetStoredWindow()) {
      CMMframeWindow *stored = item.frame->GetStoredWindow();
      // A click toggles: it sets the stored window when unset and unsets it when set. The loop
      // goes on, so overlapping tags are all toggled.
      stored->Set(!stored->m_flag, width, centre);
    }
  }
  return hit;
}

bool CMMtextOverlay::beginFeedback(HDC dc, HFONT &font, HGDIOBJ &old) {
  // On false neither font nor old is set, so the caller has to return at once. On true the caller
  // must select old again and then delete font, in that order.
  if (!dc || !m_imageConfig) return false;
  LOGFONTA f;
  COLORREF colour;
  m_imageConfig->m_font.GetLogFont(f, colour);
  font = CreateFontIndirectA(&f);
  old = SelectObject(dc, font);
  const int average = (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3;
  SetBkMode(dc, OPAQUE);
  // The opaque background contrasts with the text colour: (255, 255, 0) averages 170, above 126,
  // and gets black, while (0, 0, 255) averages 85 and gets white.
  SetBkColor(dc, average > kBrightAverage ? kBlack : kWhite);
  SetTextColor(dc, colour);
  return true;
}

namespace {
// Draws text with its bottom-left corner at (area left + 2, area bottom - 2);
// the text's rectangle in out.
RECT feedbackText(HDC dc, const RECT &area, const std::string &text) {
  RECT m = {0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), -1, &m, DT_CALCRECT | DT_NOPREFIX);
  const LONG w = m.right - m.left, h = m.bottom - m.top;
  // Measured first because the text is anchored at its bottom. In an area ending at 400, a text 16
  // high occupies 382 to 398.
  RECT r = {area.left + kFeedbackMargin, area.bottom - kFeedbackMargin - h,
            area.left + kFeedbackMargin + w, area.bottom - kFeedbackMargin};
  DrawTextA(dc, text.c_str(), -1, &r, DT_NOPREFIX);
  return r;
}
}  // namespace

void CMMtextOverlay::DrawMinMax(HDC dc, const RECT &area, double centre, double width, double min,
                                double max, bool showMinMax) {
  HFONT font;
  HGDIOBJ old;
  if (!beginFeedback(dc, font, old)) return;
  // The preset text takes the width before the centre, the reverse of this method's parameters.
  // The two trailing spaces extend the opaque background beyond the last digit.
  const std::string text =
      showMinMax ? "Min " + MMformatWLvalue(min) + ", Max " + MMformatWLvalue(max) + "  "
                 : MMsubstituteTexts(MMloadText(kMMstrWindowPreset), MMformatWLvalue(width),
                                     MMformatWLvalue(centre)) +
                       "  ";
  feedbackText(dc, area, text);
  SelectObject(dc, old);
  DeleteObject(font);
}

void CMMtextOverlay::DrawZoom(HDC dc, RECT &area, double zoom) {
  HFONT font;
  HGDIOBJ old;
  if (!beginFeedback(dc, font, old)) return;
  char text[64];
  std::snprintf(text, sizeof text, "x %.3f", zoom);
  // The area is replaced by the rectangle just drawn, so the caller knows what was covered; on the
  // early return it keeps its old value. A zoom of 1.5 reads "x 1.500".
  area = feedbackText(dc, area, text);
  SelectObject(dc, old);
  DeleteObject(font);
}

void CMMtextOverlay::DrawStackInset(HDC dc, const RECT &area, POINT offset, CIrc *tile,
                                    int32_t monitorWidth, int32_t monitorHeight) {
  if (!dc || !tile) return;
  for (const CMMtextOverlayItem &item : m_imageItems) {
    // Reuses the inset rectangles of the last DrawView. The centre decides which inset belongs to
    // the area, so one reaching slightly over the edge is still found.
    if (item.kind != CMMtextOverlayItem::KindInset || !item.localizer) continue;
    const POINT centre{(item.rect.left + item.rect.right) / 2,
                       (item.rect.top + item.rect.bottom) / 2};
    if (!PtInRect(&area, centre)) continue;
    RECT r = item.rect;
    OffsetRect(&r, offset.x, offset.y);
    // Draws the picture of the tile passed in, not of the tile stored in the item, and without
    // letters or a font. Just the first matching inset is drawn.
    MMdrawLocalizerInset(dc, r, tile, nullptr, 0, 0, monitorWidth, monitorHeight);
    return;
  }
}

void CMMtextOverlay::DrawImageNumber(HDC dc, const RECT &area, int32_t number, CIrc *tile) {
  HFONT font;
  HGDIOBJ old;
  if (!beginFeedback(dc, font, old)) return;
  char text[32];
  std::snprintf(text, sizeof text, "Im %d ", int(number));
  feedbackText(dc, area, text);
  CMMimage *image = tile ? tile->GetImage() : nullptr;
  // The box appears for a number above 0 whose frames the image reports as available; otherwise
  // the number stands alone.
  if (image && tile->GetFrame() && number > 0 && image->HasAvailableFrames(number)) {
    RECT box = {area.right - kNumberBoxInset, area.bottom - kNumberBoxInset,
                area.right - kNumberBoxInset + kTagSize, area.bottom - kNumberBoxInset + kTagSize};
    LOGFONTA f;
    COLORREF colour;
    // Read again because beginFeedback sets the text colour in dc but does not hand it back.
    m_imageConfig->m_font.GetLogFont(f, colour);
    HBRUSH black = CreateSolidBrush(kBlack), brush = CreateSolidBrush(colour);
    // The black ground keeps an unfilled box visible over the image; the fill for a stored window
    // then covers all of it, matching the tags in Paint.
    FillRect(dc, &box, black);
    FrameRect(dc, &box, brush);
    if (hasStoredWindow(tile->GetFrame())) FillRect(dc, &box, brush);
    DeleteObject(black);
    DeleteObject(brush);
  }
  SelectObject(dc, old);
  DeleteObject(font);
}
