// Lines of right-to-left, joined and Latin script, alone and mixed: the
// glyphs, their order and places against libraqm's layout of the same line
// in the same face file, and the drawn pixels against FreeType's drawing of
// that layout. A Latin run stands where the same run alone stands, and an
// invisible directional mark widens nothing.
#include <cstdio>
#include <cstring>
#include <sstream>

#include "canvas.h"
#include "platform/win/gdi/font.h"

namespace {

const char *const kOracle = "/usr/bin/python3 " QY_SOURCE_DIR "/tests/support/shape_oracle.py";

#define HEBREW "\xD7\xA9\xD7\xA8\xD7\x95\xD7\x9F"          // shin resh vav final nun
#define ARABIC "\xD9\x82\xD8\xA8\xD8\xA7\xD9\x86\xD9\x8A"  // qaf beh alef noon yeh
#define LRM "\xE2\x80\x8E"
#define RLM "\xE2\x80\x8F"

// A line is before + latin + after; the Latin run, where there is one, must
// stand as it stands alone, moved by the width of what is before it.
struct ShapeRow {
  const char *what, *before, *latin, *after;
  bool invisible;  // before and after draw nothing
  bool arabic;     // letters only in Arabic, which Arial's face lacks
};
const ShapeRow kShapeRows[] = {
    {"Hebrew name", HEBREW "^\xD7\x93\xD7\x91\xD7\x95\xD7\xA8\xD7\x94", "", "", false, false},
    {"Arabic name", ARABIC "^\xD9\x84\xD9\x86\xD8\xB2\xD8\xA7\xD8\xB1", "", "", false, true},
    {"Arabic with vowel marks", "\xD9\x85\xD9\x8F\xD8\xAD\xD9\x8E\xD9\x85\xD9\x91\xD9\x8E\xD8\xAF",
     "", "", false, true},
    {"Latin, Hebrew and digits", "", "Patient 12 ", HEBREW " 345 (\xD7\x93\xD7\x91)", false, false},
    {"Latin only", "", "DOE^JOHN 1962 Wave", "", true, false},
    {"Latin after Hebrew", HEBREW " ", "DOE^JOHN 1962 Wave", "", false, false},
    {"Latin after Arabic", ARABIC " ", "DOE^JOHN 1962 Wave", "", false, false},
    {"Latin before Hebrew", "", "DOE^JOHN 1962 Wave", " " HEBREW, false, false},
    {"Latin after a left-to-right mark", LRM, "DOE^JOHN 1962 Wave", "", true, false},
    {"Latin after a right-to-left mark", RLM, "DOE^JOHN 1962 Wave", "", true, false},
    {"Latin between marks", RLM, "DOE^JOHN 1962 Wave", LRM, true, false},
};

std::string line(const ShapeRow &r) { return std::string(r.before) + r.latin + r.after; }

std::u32string decode(const std::string &s) { return gdi::DecodeUtf8(s.data(), s.size()); }

std::string oracle(const std::string &args, const std::vector<std::string> &lines) {
  char input[] = "/tmp/qy-shape-XXXXXX";
  int fd = mkstemp(input);
  if (fd < 0) return {};
  for (const std::string &l : lines) {
    std::string text = l + "\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) break;
  }
  close(fd);
  std::string out;
  FILE *p =
      popen((std::string(kOracle) + " " + args + " < " + input + " 2>/dev/null").c_str(), "r");
  if (p) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(input);
  return out;
}

bool oracleAvailable() {
  static const bool ok = std::system(
                             "/usr/bin/python3 -c 'import ctypes, ctypes.util, freetype, numpy; "
                             "ctypes.CDLL(ctypes.util.find_library(\"raqm\") or \"libraqm.so.0\")' "
                             ">/dev/null 2>&1") == 0;
  return ok;
}

std::vector<std::string> lines() {
  std::vector<std::string> out;
  for (const ShapeRow &r : kShapeRows) out.push_back(line(r));
  return out;
}

// Tahoma is drawn with DejaVu Sans, which has Hebrew and Arabic; Arial with
// Liberation Sans.
gdi::FontPtr realize(const char *face, int height) {
  gdi::FontRequest rq;
  rq.face = face;
  rq.height = height;
  return gdi::Font::realize(rq);
}

// The ink of a canvas as rows of 0 and 1, cropped to it.
std::vector<std::string> inkRows(const Canvas &c) {
  RECT e = c.extent(RGB(255, 255, 255));
  std::vector<std::string> rows;
  for (LONG y = e.top; y < e.bottom; ++y) {
    std::string row;
    for (LONG x = e.left; x < e.right; ++x) row += c.at(x, y) == RGB(255, 255, 255) ? '0' : '1';
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(Shaping, GlyphsOrderAndAdvancesAreRaqmsLayout) {
  if (!oracleAvailable()) GTEST_SKIP() << "libraqm or freetype-py is not installed";
  for (int height : {-13, -20}) {
    gdi::FontPtr f = realize("Tahoma", height);
    ASSERT_TRUE(f);
    // A negative height is the em in pixels: the char size in 26.6.
    const std::string size26 = std::to_string(-height * 64);
    std::istringstream ref(oracle("glyphs '" + f->file() + "' " + size26 + " " + size26, lines()));
    Canvas c(4, 4);
    Selected font(c.dc(), CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                                      "Tahoma"));
    for (const ShapeRow &r : kShapeRows) {
      SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(-height) + " px");
      const std::string utf8 = line(r);
      const std::u32string text = decode(utf8);
      const gdi::ShapedText ours = f->shape(text.data(), text.size());
      size_t count = 0;
      ASSERT_TRUE(ref >> count);
      ASSERT_EQ(ours.glyphs.size(), count);
      int64_t pen = 0;
      for (const gdi::ShapedGlyph &g : ours.glyphs) {
        unsigned id, cluster;
        int advance, xOffset, yOffset;
        ASSERT_TRUE(ref >> id >> cluster >> advance >> xOffset >> yOffset);
        EXPECT_EQ(g.id, id);
        EXPECT_EQ(g.cluster, cluster);
        EXPECT_EQ(g.xAdvance, advance);
        EXPECT_EQ(g.xOffset, xOffset);
        EXPECT_EQ(g.yOffset, yOffset);
        EXPECT_EQ(*g.file, f->file());
        EXPECT_EQ(g.x, (pen + xOffset + 32) >> 6);
        pen += advance;
      }
      // Measured as drawn.
      SIZE extent;
      ASSERT_TRUE(
          GetTextExtentPoint32A(c.dc(), utf8.data(), static_cast<INT>(utf8.size()), &extent));
      EXPECT_EQ(extent.cx, (pen + 32) >> 6);
      if (r.invisible) {
        const std::u32string latin = decode(r.latin);
        EXPECT_EQ(ours.width, f->width(latin.data(), latin.size()));
      }
      // The Latin run's glyphs stand where the run alone puts them, after
      // the width of what comes before it.
      if (*r.latin) {
        const std::u32string latin = decode(r.latin);
        const gdi::ShapedText alone = f->shape(latin.data(), latin.size());
        const std::u32string before = decode(r.before);
        const int64_t offset = f->width(before.data(), before.size());
        const uint32_t first = static_cast<uint32_t>(before.size());
        std::vector<int64_t> placed;
        for (const gdi::ShapedGlyph &g : ours.glyphs)
          if (g.cluster >= first && g.cluster < first + latin.size())
            placed.push_back(g.x - offset);
        std::vector<int64_t> expected;
        for (const gdi::ShapedGlyph &g : alone.glyphs) expected.push_back(g.x);
        EXPECT_EQ(placed, expected);
      }
      // Arial's face has no Arabic: a line of Arabic letters is shaped whole
      // in DejaVu Sans, the neutral characters between them too.
      if (!r.arabic) continue;
      const gdi::ShapedText fallback = realize("Arial", height)->shape(text.data(), text.size());
      ASSERT_EQ(fallback.glyphs.size(), ours.glyphs.size());
      for (size_t k = 0; k < ours.glyphs.size(); ++k) {
        EXPECT_EQ(fallback.glyphs[k].id, ours.glyphs[k].id);
        EXPECT_EQ(*fallback.glyphs[k].file, f->file());
        EXPECT_EQ(fallback.glyphs[k].x, ours.glyphs[k].x);
      }
    }
  }
}

TEST(Shaping, DrawnAsFreeTypeDrawsRaqmsLayout) {
  if (!oracleAvailable()) GTEST_SKIP() << "libraqm or freetype-py is not installed";
  constexpr int kEm = 15;
  gdi::FontPtr f = realize("Tahoma", -kEm);
  ASSERT_TRUE(f);
  std::istringstream ref(oracle("ink '" + f->file() + "' " + std::to_string(kEm), lines()));
  for (const ShapeRow &r : kShapeRows) {
    SCOPED_TRACE(r.what);
    const std::string utf8 = line(r);
    const INT n = static_cast<INT>(utf8.size());
    Canvas c(40 * kEm, 4 * kEm), d(40 * kEm, 4 * kEm);
    for (Canvas *k : {&c, &d}) {
      SelectObject(k->dc(), CreateFontA(-kEm, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                                        "Tahoma"));
      SetBkMode(k->dc(), TRANSPARENT);
    }
    TextOutA(c.dc(), kEm, kEm, utf8.data(), n);
    RECT box{kEm, kEm, 39 * kEm, 3 * kEm};
    DrawTextA(d.dc(), utf8.data(), n, &box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    int width = 0, height = 0;
    ASSERT_TRUE(ref >> width >> height);
    std::vector<std::string> expected(static_cast<size_t>(height));
    for (std::string &row : expected) ref >> row;
    const std::vector<std::string> drawn = inkRows(c);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(inkRows(d), drawn);  // DrawText lays the line out as TextOut does
    DeleteObject(SelectObject(c.dc(), GetStockObject(SYSTEM_FONT)));
    DeleteObject(SelectObject(d.dc(), GetStockObject(SYSTEM_FONT)));
  }
}

TEST(Shaping, AnEllipsisCutsALongShapedLineInFewMeasures) {
  // A value of thousands of Arabic words (a hostile file's description)
  // in a list cell: measured once per halving, not once per character.
  std::string line;
  for (int i = 0; i < 4000; ++i) line += "\xD9\x82\xD8\xA8\xD8\xA7\xD9\x86\xD9\x8A ";
  Canvas c(240, 40);
  Selected f(c.dc(),
             CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma"));
  const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
  RECT calc{10, 10, 210, 30};
  DrawTextA(c.dc(), line.c_str(), -1, &calc, format | DT_CALCRECT);
  EXPECT_LE(calc.right - calc.left, 200);
  EXPECT_GT(calc.right - calc.left, 150);
  RECT box{10, 10, 210, 30};
  SetBkMode(c.dc(), TRANSPARENT);
  DrawTextA(c.dc(), line.c_str(), -1, &box, format);
  const RECT ink = c.extent(RGB(255, 255, 255));
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 210);
  EXPECT_GT(ink.right - ink.left, 150);
}
