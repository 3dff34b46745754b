// Text: the faces Windows names map to, metrics, extents that add up, bilevel
// glyphs, escapement by right angles, and DrawText's layout against what it
// draws.
#include <cstdio>
#include <cstring>

#include "canvas.h"
#include "platform/win/gdi/font.h"

namespace {

using Table = std::vector<std::string>;

HFONT font(const char *face, int height, int weight = FW_NORMAL, int escapement = 0,
           bool italic = false, bool underline = false) {
  return CreateFontA(height, 0, escapement, escapement, weight, italic, underline, 0, ANSI_CHARSET,
                     0, 0, 0, 0, face);
}

std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// The pixels of a canvas that are neither white nor the given background.
int inked(const Canvas &c) {
  return c.width() * c.height() - c.count(RGB(255, 255, 255)) - c.count(RGB(255, 0, 0));
}

}  // namespace

TEST(Fonts, WindowsFacesMapToTheInstalledOnesAsFcMatchNamesThem) {
  if (run("command -v fc-match").empty()) GTEST_SKIP() << "fc-match is not installed";
  struct Row {
    const char *windows, *family;
  } rows[] = {{"Tahoma", "DejaVu Sans"},
              {"MS Sans Serif", "DejaVu Sans"},
              {"MS Shell Dlg", "DejaVu Sans"},
              {"No Such Face", "DejaVu Sans"},
              {"", "DejaVu Sans"},
              {"Arial", "Liberation Sans"},
              {"Courier New", "Liberation Mono"},
              {"Times New Roman", "Liberation Serif"}};
  for (const Row &r : rows)
    for (int style = 0; style < 4; ++style) {
      int weight = style & 1 ? FW_BOLD : FW_NORMAL;
      bool italic = style & 2;
      // Every face plain; the styles of one face of each family.
      if (style && std::string(r.windows) != "Tahoma" && std::string(r.windows) != "Arial" &&
          std::string(r.windows) != "Courier New")
        continue;
      gdi::FontRequest rq;
      rq.face = r.windows;
      rq.height = -12;
      rq.weight = weight;
      rq.italic = italic;
      gdi::FontPtr f = gdi::Font::realize(rq);
      ASSERT_TRUE(f);
      EXPECT_EQ(f->family(), r.family) << r.windows;
      // fontconfig's own tool picks the same file for the same pattern.
      char pattern[128];
      std::snprintf(pattern, sizeof pattern, "%s:weight=%d:slant=%d", r.family,
                    weight >= FW_SEMIBOLD ? 200 : 80, italic ? 100 : 0);
      EXPECT_EQ(f->file(), run(std::string("fc-match -f '%{file}' '") + pattern + "'")) << pattern;
    }
  // The character set does not choose the face: texts are UTF-8.
  gdi::FontRequest a, b;
  a.face = b.face = "Arial";
  b.charSet = 238;
  EXPECT_EQ(gdi::Font::realize(a)->file(), gdi::Font::realize(b)->file());
}

TEST(Fonts, HeightsMeanCharacterOrCellHeight) {
  Canvas c(4, 4);
  for (const char *face : {"Arial", "Tahoma", "Courier New", "Times New Roman"})
    for (int h : {8, 11, 13, 24, 36}) {
      TEXTMETRICA tm;
      {
        Selected f(c.dc(), font(face, -h));  // negative: the character height
        ASSERT_TRUE(GetTextMetricsA(c.dc(), &tm));
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, h) << face;
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
      }
      Selected f(c.dc(), font(face, h));  // positive: the cell height
      ASSERT_TRUE(GetTextMetricsA(c.dc(), &tm));
      EXPECT_EQ(tm.tmHeight, h) << face;
    }
  TEXTMETRICA tm;
  Selected f(c.dc(), font("Courier New", -12, FW_BOLD, 0, true));
  GetTextMetricsA(c.dc(), &tm);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_TRUE(tm.tmItalic);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // set only for variable pitch
  EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_MODERN);
  char face[LF_FACESIZE];
  EXPECT_EQ(GetTextFaceA(c.dc(), sizeof face, face), 11);
  EXPECT_STREQ(face, "Courier New");
}

TEST(Text, WidthsAreSumsOfAdvancesAndGlyphsAreBilevel) {
  Canvas c(200, 30);
  Selected f(c.dc(), font("Arial", -16, FW_BOLD, 0, true));
  const char *text = "AVAST Wave To.";
  SIZE whole, part;
  GetTextExtentPoint32A(c.dc(), text, 14, &whole);
  LONG sum = 0;
  for (int i = 0; i < 14; ++i) {
    GetTextExtentPoint32A(c.dc(), text + i, 1, &part);
    sum += part.cx;
  }
  EXPECT_EQ(whole.cx, sum);  // no kerning: fitting loops add characters up
  TEXTMETRICA tm;
  GetTextMetricsA(c.dc(), &tm);
  EXPECT_EQ(whole.cy, tm.tmHeight);
  SetTextColor(c.dc(), RGB(0, 0, 255));
  SetBkMode(c.dc(), TRANSPARENT);
  TextOutA(c.dc(), 3, 5, text, 14);
  EXPECT_EQ(c.count(RGB(0, 0, 255)) + c.count(RGB(255, 255, 255)), 200 * 30);
  EXPECT_GT(c.count(RGB(0, 0, 255)), 100);
  // UTF-8 text; a character the face lacks comes from DejaVu Sans.
  SIZE glyph, dejavuGlyph;
  Selected a(c.dc(), font("Arial", -16));
  GetTextExtentPoint32A(c.dc(), "\xE2\x8C\x98", 3, &glyph);
  Selected d(c.dc(), font("DejaVu Sans", -16));
  GetTextExtentPoint32A(c.dc(), "\xE2\x8C\x98", 3, &dejavuGlyph);
  EXPECT_EQ(glyph.cx, dejavuGlyph.cx);
  // Invalid UTF-8 draws replacement characters, never reads past the length.
  TextOutA(c.dc(), 0, 0, "\xC3", 1);
}

TEST(Text, OpaqueCellAndTextAlignment) {
  Canvas c(120, 40);
  HDC dc = c.dc();
  Selected f(dc, font("Arial", -14));
  SetBkColor(dc, RGB(255, 0, 0));
  SIZE s;
  GetTextExtentPoint32A(dc, "Ruler 10", 8, &s);
  TextOutA(dc, 10, 5, "Ruler 10", 8);
  RECT e = c.extent(RGB(255, 255, 255));
  EXPECT_EQ(e.left, 10);
  EXPECT_EQ(e.top, 5);
  EXPECT_EQ(e.right, 10 + s.cx);
  EXPECT_EQ(e.bottom, 5 + s.cy);
  c.clear(RGB(255, 255, 255));
  SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
  TextOutA(dc, 100, 35, "Ruler 10", 8);
  e = c.extent(RGB(255, 255, 255));
  EXPECT_EQ(e.right, 100);
  EXPECT_EQ(e.bottom, 35);
  EXPECT_EQ(e.left, 100 - s.cx);
}

TEST(Text, EscapementTurnsByRightAnglesAsAWorldTransformDoes) {
  const char *text = "Axial 7";
  SIZE s;
  {
    Canvas c(4, 4);
    Selected f(c.dc(), font("Arial", -13));
    GetTextExtentPoint32A(c.dc(), text, 7, &s);
  }
  struct Row {
    int escapement;
    RECT cell;   // where the cell of text drawn at (40, 40) lies
    XFORM turn;  // the same turn as a world transform about (40, 40)
  } rows[] = {
      {900, {40, 40 - s.cx, 40 + s.cy, 40}, {0, -1, 1, 0, 0, 80}},
      {1800, {40 - s.cx, 40 - s.cy, 40, 40}, {-1, 0, 0, -1, 80, 80}},
      {2700, {40 - s.cy, 40, 40, 40 + s.cx}, {0, 1, -1, 0, 80, 0}},
  };
  for (const Row &r : rows) {
    Canvas turned(90, 90), transformed(90, 90);
    {
      Selected f(turned.dc(), font("Arial", -13, FW_NORMAL, r.escapement));
      SetBkColor(turned.dc(), RGB(255, 0, 0));
      TextOutA(turned.dc(), 40, 40, text, 7);
    }
    RECT e = turned.extent(RGB(255, 255, 255));
    EXPECT_TRUE(EqualRect(&e, &r.cell))
        << r.escapement << ": " << e.left << "," << e.top << "," << e.right << "," << e.bottom;
    HDC dc = transformed.dc();
    Selected f(dc, font("Arial", -13));
    SetBkColor(dc, RGB(255, 0, 0));
    SetGraphicsMode(dc, GM_ADVANCED);
    SetWorldTransform(dc, &r.turn);
    TextOutA(dc, 40, 40, text, 7);
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    SetGraphicsMode(dc, GM_COMPATIBLE);
    EXPECT_EQ(turned.rows(), transformed.rows()) << r.escapement;
  }
}

TEST(TextLayout, CalcRectIsWhatDrawingFills) {
  const char *text = "Series 3\tImage 12/40\nW 400 L 40\n&Zoom x 1.50";
  const UINT formats[] = {DT_LEFT | DT_NOPREFIX,
                          DT_CENTER | DT_EXPANDTABS,
                          DT_RIGHT | DT_EXPANDTABS,
                          DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
                          DT_SINGLELINE | DT_CENTER | DT_VCENTER,
                          DT_WORDBREAK | DT_EXPANDTABS,
                          DT_WORDBREAK | DT_CENTER | DT_NOPREFIX};
  for (UINT fmt : formats) {
    Canvas c(400, 120);
    HDC dc = c.dc();
    Selected f(dc, font("Tahoma", -11));
    SetBkColor(dc, RGB(255, 0, 0));
    RECT calc{7, 9, 7 + 90, 9};
    INT h = DrawTextA(dc, text, -1, &calc, fmt | DT_CALCRECT);
    EXPECT_EQ(c.count(RGB(255, 255, 255)), 400 * 120) << "measuring draws nothing";
    EXPECT_EQ(h, calc.bottom - calc.top);
    DrawTextA(dc, text, -1, &calc, fmt);
    RECT e = c.extent(RGB(255, 255, 255));
    EXPECT_TRUE(EqualRect(&e, &calc))
        << std::hex << fmt << std::dec << ": drawn " << e.left << "," << e.top << "," << e.right
        << "," << e.bottom << " calc " << calc.left << "," << calc.top << "," << calc.right << ","
        << calc.bottom;
    EXPECT_GT(inked(c), 50);
  }
}

TEST(TextLayout, WordBreaksEllipsisAndPrefixes) {
  Canvas a(200, 60), b(200, 60);
  Selected fa(a.dc(), font("Arial", -12));
  Selected fb(b.dc(), font("Arial", -12));
  SIZE two;
  GetTextExtentPoint32A(a.dc(), "one two", 7, &two);
  TEXTMETRICA tm;
  GetTextMetricsA(a.dc(), &tm);
  // Broken after the last word that fits; the spaces at the break vanish.
  RECT r{0, 0, two.cx + 3, 60};
  EXPECT_EQ(DrawTextA(a.dc(), "one two  three", -1, &r, DT_WORDBREAK), 2 * tm.tmHeight);
  TextOutA(b.dc(), 0, 0, "one two", 7);
  TextOutA(b.dc(), 0, tm.tmHeight, "three", 5);
  EXPECT_EQ(a.rows(), b.rows());
  // A word wider than the rectangle stands alone and is clipped.
  a.clear(RGB(255, 255, 255));
  RECT narrow{0, 0, 10, 60};
  EXPECT_EQ(DrawTextA(a.dc(), "abcdefgh ij", -1, &narrow, DT_WORDBREAK), 2 * tm.tmHeight);
  EXPECT_EQ(a.extent(RGB(255, 255, 255)).right <= 10, true);
  // The end that does not fit gives way to "...".
  a.clear(RGB(255, 255, 255));
  b.clear(RGB(255, 255, 255));
  SIZE dots, abc;
  GetTextExtentPoint32A(a.dc(), "...", 3, &dots);
  GetTextExtentPoint32A(a.dc(), "abc", 3, &abc);
  RECT el{0, 0, abc.cx + dots.cx + 1, 20};
  DrawTextA(a.dc(), "abcdefghij", -1, &el, DT_SINGLELINE | DT_END_ELLIPSIS);
  TextOutA(b.dc(), 0, 0, "abc...", 6);
  EXPECT_EQ(a.rows(), b.rows());
  // "&" underlines the next character, "&&" is one "&", DT_NOPREFIX shows them as they are.
  a.clear(RGB(255, 255, 255));
  b.clear(RGB(255, 255, 255));
  RECT p{0, 0, 200, 20};
  DrawTextA(a.dc(), "R&&D &Open", -1, &p, DT_SINGLELINE);
  TextOutA(b.dc(), 0, 0, "R&D Open", 8);
  SIZE before, o;
  GetTextExtentPoint32A(b.dc(), "R&D ", 4, &before);
  GetTextExtentPoint32A(b.dc(), "O", 1, &o);
  Table ra = a.rows(), rb = b.rows();
  int differ = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 200; ++x)
      if (ra[y][x] != rb[y][x]) {
        ++differ;
        EXPECT_GE(x, before.cx);
        EXPECT_LT(x, before.cx + o.cx);
        EXPECT_GE(y, tm.tmAscent);
      }
  EXPECT_GT(differ, 0);
  a.clear(RGB(255, 255, 255));
  DrawTextA(a.dc(), "R&&D", -1, &p, DT_SINGLELINE | DT_NOPREFIX);
  SIZE lit;
  GetTextExtentPoint32A(a.dc(), "R&&D", 4, &lit);
  RECT calc = p;
  DrawTextA(a.dc(), "R&&D", -1, &calc, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  EXPECT_EQ(calc.right, lit.cx);
}

TEST(Text, IntoAnIndexedPictureTakesTableEntries) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } info{{40, 64, -16, 1, 8, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  BYTE *bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS,
                                 reinterpret_cast<void **>(&bits), nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  Selected f(dc, font("Arial", -12));
  SetTextColor(dc, RGB(250, 250, 250));
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 1, 1, "Im 12", 5);
  int lit = 0;
  for (int i = 0; i < 64 * 16; ++i) {
    ASSERT_LE(bits[i], 1);
    lit += bits[i];
  }
  EXPECT_GT(lit, 20);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST(Text, CharactersNoChosenFaceHasComeFromAnInstalledFaceThatHasThem) {
  // Han and Hangul of a patient's name, as UTF-8, with their code points in hex.
  struct Char {
    const char *utf8, *hex;
  } chars[] = {{"\xE5\xB1\xB1", "5c71"}, {"\xE7\x94\xB0", "7530"}, {"\xE5\xA4\xAA", "592a"},
               {"\xE9\x83\x8E", "90ce"}, {"\xEA\xB9\x80", "ae40"}, {"\xE7\x8E\x8B", "738b"}};
  if (run("command -v fc-list").empty()) GTEST_SKIP() << "fc-list is not installed";
  for (const Char &ch : chars)
    if (run(std::string("fc-list ':charset=") + ch.hex + "' file").empty())
      GTEST_SKIP() << "no installed face has U+" << ch.hex;
  // A private-use character that no face has: its picture is the missing-glyph box.
  const char *kNoFaceHasIt = "\xF4\x8F\xBF\xBD";  // U+10FFFD
  ASSERT_TRUE(run("fc-list ':charset=10fffd' file").empty());
  constexpr int kEm = 16;
  auto picture = [](const char *face, const char *utf8) {
    Canvas c(2 * kEm, 2 * kEm);
    Selected f(c.dc(), font(face, -kEm));
    SetBkMode(c.dc(), TRANSPARENT);
    TextOutA(c.dc(), 2, 2, utf8, static_cast<INT>(std::strlen(utf8)));
    SIZE size;
    GetTextExtentPoint32A(c.dc(), utf8, static_cast<INT>(std::strlen(utf8)), &size);
    return std::make_pair(c.rows(), size.cx);
  };
  // Tahoma is drawn with DejaVu Sans, Arial with Liberation Sans: neither has these.
  for (const char *face : {"Tahoma", "Arial"}) {
    const auto box = picture(face, kNoFaceHasIt);
    std::vector<Table> seen;
    for (const Char &ch : chars) {
      const auto drawn = picture(face, ch.utf8);
      EXPECT_FALSE(drawn.first == box.first) << face << " U+" << ch.hex << " drawn as a box";
      EXPECT_GE(drawn.second, kEm * 3 / 4) << face << " U+" << ch.hex << ": not full width";
      for (const Table &other : seen)
        EXPECT_FALSE(drawn.first == other) << face << " U+" << ch.hex << " drawn as another";
      seen.push_back(drawn.first);
    }
  }
}

TEST(Text, ALatinRunIsMeasuredAndDrawnAlikeWhereverItStands) {
  // A Latin run beside right-to-left text or invisible directional marks,
  // against the same run alone: the line is as wide as its pieces and draws
  // as they draw side by side, through every way text is put out.
  constexpr const char *kLatin = "DOE^JOHN Wave 1962";
  constexpr const char *kHebrew = "\xD7\xA9\xD7\xA8\xD7\x95\xD7\x9F";  // shin resh vav final nun
  constexpr const char *kArabic = "\xD9\x82\xD8\xA8\xD8\xA7\xD9\x86\xD9\x8A";
  constexpr const char *kLrm = "\xE2\x80\x8E", *kRlm = "\xE2\x80\x8F";
  struct Row {
    const char *what;
    std::string before, after;
    bool invisible;  // the pieces beside the run draw nothing
  };
  const Row rows[] = {
      {"alone", "", "", true},
      {"after a left-to-right mark", kLrm, "", true},
      {"after a right-to-left mark", kRlm, "", true},
      {"between marks", kRlm, kLrm, true},
      {"after Hebrew", std::string(kHebrew) + " ", "", false},
      {"after Arabic", std::string(kArabic) + " ", "", false},
      {"before Hebrew", "", std::string(" ") + kHebrew, false},
  };
  constexpr int kX = 5, kY = 4, kW = 260, kH = 24;
  for (const char *face : {"Arial", "Tahoma"}) {
    Canvas line(kW, kH), pieces(kW, kH), drawn(kW, kH), alone(kW, kH);
    for (Canvas *c : {&line, &pieces, &drawn, &alone}) {
      SelectObject(c->dc(), font(face, -13));
      SetBkMode(c->dc(), TRANSPARENT);
    }
    auto extent = [&](const std::string &s) {
      SIZE size{};
      EXPECT_TRUE(GetTextExtentPoint32A(line.dc(), s.data(), static_cast<INT>(s.size()), &size));
      return size.cx;
    };
    const LONG latin = extent(kLatin);
    TextOutA(alone.dc(), kX, kY, kLatin, static_cast<INT>(std::strlen(kLatin)));
    for (const Row &r : rows) {
      SCOPED_TRACE(std::string(face) + ", the run " + r.what);
      const std::string text = r.before + kLatin + r.after;
      const INT n = static_cast<INT>(text.size());
      const LONG before = extent(r.before), width = extent(text);
      EXPECT_EQ(width, before + latin + extent(r.after));
      if (r.invisible) {
        EXPECT_EQ(width, latin);
      }
      RECT calc{kX, kY, kX, kY};
      DrawTextA(line.dc(), text.data(), n, &calc, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
      EXPECT_EQ(calc.right - calc.left, width);
      // Wrapped text: a rectangle as wide as the line holds it on one line.
      RECT wrap{kX, kY, kX + width, kY};
      TEXTMETRICA tm;
      GetTextMetricsA(line.dc(), &tm);
      EXPECT_EQ(DrawTextA(line.dc(), text.data(), n, &wrap, DT_WORDBREAK | DT_CALCRECT),
                tm.tmHeight);

      for (Canvas *c : {&line, &pieces, &drawn}) c->clear(RGB(255, 255, 255));
      TextOutA(line.dc(), kX, kY, text.data(), n);
      TextOutA(pieces.dc(), kX, kY, r.before.data(), static_cast<INT>(r.before.size()));
      TextOutA(pieces.dc(), kX + before, kY, kLatin, static_cast<INT>(std::strlen(kLatin)));
      TextOutA(pieces.dc(), kX + before + latin, kY, r.after.data(),
               static_cast<INT>(r.after.size()));
      EXPECT_EQ(line.rows(), pieces.rows());
      if (r.invisible) {
        EXPECT_EQ(line.rows(), alone.rows());
      }
      // DrawText, clipped to the line's box and with an ellipsis that is not
      // needed, draws the line as TextOut does.
      RECT box{kX, kY, kX + width, kY + kH};
      DrawTextA(drawn.dc(), text.data(), n, &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      EXPECT_EQ(drawn.rows(), line.rows());
    }
    // A hostile line of megabytes is drawn as stored, one glyph per
    // character: the same picture and width for Latin text.
    std::string huge;
    constexpr int kCopies = 4096;  // 73,728 characters
    for (int i = 0; i < kCopies; ++i) huge += kLatin;
    EXPECT_EQ(extent(huge), kCopies * latin);
    for (Canvas *c : {&line, &pieces}) c->clear(RGB(255, 255, 255));
    TextOutA(line.dc(), kX, kY, huge.data(), static_cast<INT>(huge.size()));
    TextOutA(pieces.dc(), kX, kY, kLatin, static_cast<INT>(std::strlen(kLatin)));
    TextOutA(pieces.dc(), kX + latin, kY, kLatin, static_cast<INT>(std::strlen(kLatin)));
    TextOutA(pieces.dc(), kX + 2 * latin, kY, kLatin, static_cast<INT>(std::strlen(kLatin)));
    EXPECT_EQ(line.rows(), pieces.rows());
    for (Canvas *c : {&line, &pieces, &drawn, &alone})
      DeleteObject(SelectObject(c->dc(), GetStockObject(SYSTEM_FONT)));
  }
}

TEST(Text, LatinTextIsOneGlyphPerCharacterAtItsOwnAdvance) {
  // Every printable character of Latin-1, and the letter pairs the faces
  // would kern or join: shaped, each stays its own glyph at its own advance.
  // (A soft hyphen is invisible: it shows only where a line breaks.)
  constexpr char32_t kSoftHyphen = 0xAD;
  std::u32string text = U"fi fl ffi ffl AV To Wa LT Yo";
  for (char32_t c = 0x20; c < 0x7F; ++c) text += c;
  for (char32_t c = 0xA0; c <= 0xFF; ++c)
    if (c != kSoftHyphen) text += c;
  for (const char *face : {"Arial", "Tahoma", "Times New Roman", "Courier New"})
    for (int weight : {FW_NORMAL, FW_BOLD})
      for (int height : {-8, -11, -13, -16, -24}) {
        SCOPED_TRACE(std::string(face) + " " + std::to_string(weight) + " " +
                     std::to_string(-height) + " px");
        gdi::FontRequest rq;
        rq.face = face;
        rq.height = height;
        rq.weight = weight;
        gdi::FontPtr f = gdi::Font::realize(rq);
        ASSERT_TRUE(f);
        const gdi::ShapedText shaped = f->shape(text.data(), text.size());
        ASSERT_EQ(shaped.glyphs.size(), text.size());
        int64_t pen = 0;
        for (size_t i = 0; i < text.size(); ++i) {
          EXPECT_EQ(shaped.glyphs[i].cluster, i);
          const gdi::Glyph &g = *shaped.glyphs[i].glyph, &own = f->glyph(text[i]);
          EXPECT_TRUE(g.bits == own.bits && g.left == own.left && g.top == own.top &&
                      g.width == own.width && g.advance == own.advance)
              << "U+" << std::hex << static_cast<uint32_t>(text[i]);
          EXPECT_EQ(shaped.glyphs[i].x, pen);
          pen += f->advance(text[i]);
        }
        EXPECT_EQ(shaped.width, pen);
      }
}
