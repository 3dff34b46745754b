// Printer device contexts: the page each choice gives, a view's isotropic
// mapping printed to PNG and to PDF (checked by qpdf and rasterised back by
// pdftoppm), grey pages, several pages, and `lp` jobs through a fake `lp`.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mfc/afxgdi.h"
#include "platform/win/display/png.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/gdi/wingdi.h"

namespace {

// Prints known pictures through printer device contexts and checks the files that come out. mode
// builds the page settings, printer opens a DC from them, and printView runs the document calls
// around drawView, which paints a blue view with a red centre. The colours and sizes here fix the
// expected points in kA4View150, so changing the view, its margin or drawView means working those
// points out again. Output goes to temporary folders, and the queue tests put a script named lp
// first on PATH to record what a real one would receive.
constexpr COLORREF kBlue = RGB(0, 0, 255), kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255);
// The view printed: its print rectangle and the margin its print code keeps.
constexpr int kViewW = 200, kViewH = 100, kMargin = 20;

bool haveTool(const char *name) {
  // The shell's own lookup decides, so the answer follows the current PATH; status 0 means the
  // tool was found.
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Owns a fresh folder and removes it with its contents when the object goes out of scope, so tests
// leave their output files where they are.
class TempDir {
 public:
  TempDir() {
    std::string pattern = testing::TempDir() + "printXXXXXX";
    // mkdtemp writes the chosen name over the X characters in place, so it needs a writable,
    // terminated copy of the pattern.
    std::vector<char> b(pattern.begin(), pattern.end());
    b.push_back('\0');
    path_ = mkdtemp(b.data()) ? b.data() : "";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }
  const std::string &path() const { return path_; }
  // The names in the folder.
  int count() const {
    // The result file sits in the counted folder, but its leading dot hides it from ls. The answer
    // is the number of names ls shows, so an empty folder gives 0.
    std::string out = path_ + "/.count";
    std::system(("ls '" + path_ + "' | wc -l > '" + out + "'").c_str());
    return std::stoi(slurp(out));
  }

 private:
  std::string path_;
};

// Starts from the printer's defaults, so fields not set here, such as the number of copies, keep
// valid values. One dpi serves both axes.
DEVMODEA mode(SHORT paper, SHORT orientation, SHORT dpi, SHORT color) {
  DEVMODEA d{};
  PrinterDefaultDevMode(PRINTER_FILE_NAME, &d);
  d.dmPaperSize = paper;
  d.dmOrientation = orientation;
  d.dmPrintQuality = dpi;
  d.dmYResolution = dpi;
  d.dmColor = color;
  return d;
}

void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  HBRUSH br = CreateSolidBrush(c);
  // FillRect leaves out the right and bottom edges, so neighbouring rectangles meet without
  // overlap. The samples rely on this.
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

// What a view's print code does: the print rectangle fitted into the
// printable area less the margins, centred, isotropic.
void drawView(HDC dc) {
  // The margin is in device pixels on both sides. A4 portrait at 150 dpi leaves 1240 - 40 = 1200
  // by 1754 - 40 = 1714.
  const int pw = GetDeviceCaps(dc, HORZRES) - 2 * kMargin;
  const int ph = GetDeviceCaps(dc, VERTRES) - 2 * kMargin;
  const int lx = GetDeviceCaps(dc, LOGPIXELSX), ly = GetDeviceCaps(dc, LOGPIXELSY);
  // h1 is the height if the view takes the full width, w2 the width if it takes the full height.
  // On that A4 page they are 1200 * 100 / 200 = 600 and 1714 * 200 / 100 = 3428. The resolutions
  // enter so that shapes stay true when the two axes differ.
  const int h1 = static_cast<int>(int64_t{pw} * kViewH * ly / (int64_t{kViewW} * lx));
  const int w2 = static_cast<int>(int64_t{ph} * kViewW * lx / (int64_t{kViewH} * ly));
  int width = pw, height = h1;
  // Apart from rounding this asks whether ph is less than h1, that is, whether the full-width
  // picture would be too tall. On the A4 page 1.43 is not below 0.18, so the picture stays 1200 x
  // 600.
  if (static_cast<double>(ph) / pw < static_cast<double>(h1) / w2) {
    width = w2;
    height = ph;
  }
  // The order matters: extents are ignored outside MM_ISOTROPIC, and the viewport is fitted to the
  // window's proportions when it is set, so the window comes first.
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, kViewW, kViewH, nullptr);
  SetViewportExtEx(dc, width, height, nullptr);
  // Centres the picture in the printable area. For A4 at 150 dpi this gives x = 20 + 600 - 600 =
  // 20 and y = 20 + 857 - 300 = 577.
  SetViewportOrgEx(dc, kMargin + pw / 2 - width / 2, kMargin + ph / 2 - height / 2, nullptr);
  fill(dc, 0, 0, kViewW, kViewH, kBlue);
  fill(dc, 50, 25, 150, 75, kRed);
}

// One expected pixel of a page. The table below puts points on both sides of an edge, so a shift
// of one pixel shows: red begins at 20 + 50 * 6 = 320 and 577 + 25 * 6 = 727, and ends before 920
// and 1027.
struct Sample {
  int x, y;
  COLORREF color;
};
// A4 portrait at 150 dpi (1240 x 1754): the picture spans the width, 6
// device pixels a view pixel, from (20, 577) to (1220, 1177).
const std::vector<Sample> kA4View150 = {
    {19, 600, kWhite},    {20, 577, kBlue},     {20, 576, kWhite},  {1219, 1176, kBlue},
    {1220, 1176, kWhite}, {1219, 1177, kWhite}, {320, 727, kRed},   {319, 727, kBlue},
    {919, 1026, kRed},    {920, 1026, kBlue},   {919, 1027, kBlue}, {600, 100, kWhite},
};

COLORREF at(const std::vector<uint8_t> &bgra, int width, int x, int y) {
  // Rows are packed without padding, four bytes a pixel with blue first. The alpha byte is not
  // looked at.
  const uint8_t *p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
  return RGB(p[2], p[1], p[0]);
}

// Pixels of `b` unlike `a` where `a` has one colour all around.
size_t differingOffEdges(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int w,
                         int h) {
  size_t n = 0;
  // The outermost rows and columns are left out because a pixel there lacks some of its eight
  // neighbours.
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const COLORREF c = at(a, w, x, y);
      if (at(b, w, x, y) == c) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) edge = at(a, w, x + dx, y + dy) != c;
      // Adds one when the neighbourhood in `a` is uniform; a difference beside a colour change is
      // forgiven.
      n += !edge;
    }
  return n;
}

HDC printer(const DEVMODEA &d, const char *device = PRINTER_FILE_NAME) {
  // The result is null when the printer name is refused. Otherwise the caller deletes the DC.
  return CreateDCA(nullptr, device, nullptr, &d);
}

// Stops with false at the first call that fails. An empty `out` passes no file name, and the DC
// stays with the caller, who may print again on it.
bool printView(HDC dc, const std::string &out, int pages = 1) {
  DOCINFOA di{sizeof(DOCINFOA), "View", out.empty() ? nullptr : out.c_str(), nullptr, 0};
  if (StartDocA(dc, &di) <= 0) return false;
  for (int p = 0; p < pages; ++p) {
    if (StartPage(dc) <= 0) return false;
    drawView(dc);
    if (EndPage(dc) <= 0) return false;
  }
  return EndDoc(dc) > 0;
}

TEST(PrinterDc, PageFollowsPaperOrientationResolutionAndColour) {
  struct Case {
    SHORT paper, orientation, dpi, color;
    int width, height, colors;
  };
  // Sizes are the paper in inches times dpi, rounded to the nearest pixel: A4 is 210 / 25.4 * 300
  // = 2480.3, so 2480, and 297 / 25.4 * 300 = 3507.9, so 3508. Landscape swaps the two. A colour
  // count of -1 is how GDI reports a device with more than 256 colours.
  const Case cases[] = {
      {DMPAPER_A4, DMORIENT_PORTRAIT, 300, DMCOLOR_COLOR, 2480, 3508, -1},
      {DMPAPER_A4, DMORIENT_LANDSCAPE, 150, DMCOLOR_MONOCHROME, 1754, 1240, 2},
      {DMPAPER_A4, DMORIENT_PORTRAIT, 600, DMCOLOR_COLOR, 4961, 7016, -1},
      {DMPAPER_A3, DMORIENT_PORTRAIT, 150, DMCOLOR_COLOR, 1754, 2480, -1},
      {DMPAPER_LETTER, DMORIENT_PORTRAIT, 300, DMCOLOR_MONOCHROME, 2550, 3300, 2},
      {DMPAPER_LEGAL, DMORIENT_LANDSCAPE, 150, DMCOLOR_COLOR, 2100, 1275, -1},
      // Not offered: the defaults (A4, portrait, 300 dpi).
      {70, 3, 200, DMCOLOR_COLOR, 2480, 3508, -1},
  };
  for (const Case &c : cases) {
    HDC dc = printer(mode(c.paper, c.orientation, c.dpi, c.color));
    ASSERT_TRUE(dc) << c.paper;
    // The row asking for 200 dpi is the one with unoffered values, so it is expected to answer
    // with the default of 300.
    const int dpi = c.dpi == 200 ? 300 : c.dpi;
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width) << c.paper << " " << c.dpi;
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height) << c.paper << " " << c.dpi;
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.width);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.height);
    // With no offset and equal physical and printable sizes, the whole sheet can be drawn on;
    // margins are up to the drawing code.
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 0);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 0);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), dpi);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), dpi);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), c.colors);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    DeleteDC(dc);
  }
  // A queue name with a space and a semicolon, one that lp would read as an option, and no name at
  // all each give no DC.
  EXPECT_FALSE(CreateDCA(nullptr, "no such; queue", nullptr, nullptr));
  EXPECT_FALSE(CreateDCA(nullptr, "-dqueue", nullptr, nullptr));
  EXPECT_FALSE(CreateDCA(nullptr, nullptr, nullptr, nullptr));
}

TEST(PrinterDc, IsotropicExtentsScaleBothAxesAlike) {
  HDC dc = printer(mode(DMPAPER_A4, DMORIENT_PORTRAIT, 150, DMCOLOR_COLOR));
  SIZE s{};
  // Only in MM_ISOTROPIC.
  EXPECT_TRUE(SetWindowExtEx(dc, 10, 10, nullptr));
  EXPECT_TRUE(GetWindowExtEx(dc, &s));
  EXPECT_EQ(s.cx, 1);
  EXPECT_EQ(SetMapMode(dc, MM_ISOTROPIC), MM_TEXT);
  EXPECT_TRUE(SetWindowExtEx(dc, 200, 100, nullptr));
  // The window of 200 x 100 would be scaled by 3 across and by 6 down. The smaller scale wins for
  // both axes, so the height becomes 100 * 3 = 300 with its minus sign kept.
  EXPECT_TRUE(SetViewportExtEx(dc, 600, -600, nullptr));  // x is narrowed, y keeps its sign
  EXPECT_TRUE(GetViewportExtEx(dc, &s));
  EXPECT_EQ(s.cx, 600);
  EXPECT_EQ(s.cy, -300);
  EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr));
  POINT p{100, 50};
  SetViewportOrgEx(dc, 10, 400, nullptr);
  // The point maps to 10 + 100 * 3 = 310 and 400 - 50 * 3 = 250; y runs upwards because of the
  // negative extent.
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 310);
  EXPECT_EQ(p.y, 250);
  // Going back to MM_TEXT drops the scale but keeps the viewport origin, so the same point lands
  // at 10 + 100 and 400 + 50.
  EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_ISOTROPIC);
  p = POINT{100, 50};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, 450);
  DeleteDC(dc);
}

// Black pixels of a picture inside a box, as a set of offsets from the box.
struct Ink {
  // Offsets count from the box, not the page, so pictures from different places can be compared
  // with ==. They are stored row by row, which makes equal ink give equal vectors.
  std::vector<std::pair<int, int>> dots;
  // Starts inside out so that the first dot sets all four sides. Right and bottom are one past the
  // last dot, in picture coordinates; with no ink the rectangle stays inside out.
  RECT bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};
Ink inkOf(const std::vector<uint8_t> &bgra, int width, const RECT &box) {
  Ink ink;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      // Pure black alone counts as ink, so a blended glyph edge would be missing from the dots.
      if (at(bgra, width, x, y) != RGB(0, 0, 0)) continue;
      ink.dots.emplace_back(x - box.left, y - box.top);
      ink.bounds =
          RECT{std::min<LONG>(ink.bounds.left, x), std::min<LONG>(ink.bounds.top, y),
               std::max<LONG>(ink.bounds.right, x + 1), std::max<LONG>(ink.bounds.bottom, y + 1)};
    }
  return ink;
}

HFONT arial(LONG height) {
  // The zeroed fields leave weight, width and character set to the font mapper's defaults. A
  // negative height asks for character height.
  LOGFONTA lf{};
  lf.lfHeight = height;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  return CreateFontIndirectA(&lf);
}

// Text printed at 6 device pixels a logical unit is the text of a six times
// larger font, drawn at device size: solid glyphs, the same pixels as the
// large font at 1:1; measuring answers logical units.
TEST(PrinterDc, ScaledTextIsDrawnAtDeviceSizeAndMeasuredInLogicalUnits) {
  constexpr int kScale = 6, kLogicalHeight = -10, kAt = 10;
  static const char kText[] = "Hello, page";
  const int len = static_cast<int>(sizeof kText - 1);

  // The reference: the large font at 1:1 on a memory picture.
  HDC ref = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  // The negative height makes the rows run top down, and 32-bit rows need no padding, so `at` can
  // index the memory directly.
  bi.bmiHeader =
      BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 600, -200, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(ref, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBmp = SelectObject(ref, bmp);
  fill(ref, 0, 0, 600, 200, kWhite);
  HFONT large = arial(kLogicalHeight * kScale);
  HGDIOBJ oldRef = SelectObject(ref, large);
  SetBkMode(ref, TRANSPARENT);
  ASSERT_TRUE(TextOutA(ref, 0, 0, kText, len));
  SIZE big{};
  TEXTMETRICA bigTm{};
  ASSERT_TRUE(GetTextExtentPoint32A(ref, kText, len, &big));
  ASSERT_TRUE(GetTextMetricsA(ref, &bigTm));
  std::vector<uint8_t> refPixels(static_cast<const uint8_t *>(bits),
                                 static_cast<const uint8_t *>(bits) + 600 * 200 * 4);
  const Ink want = inkOf(refPixels, 600, RECT{0, 0, 600, 200});
  // Guards the comparison further down: two blank pictures would also be equal.
  ASSERT_GT(want.dots.size(), 500u);

  TempDir dir;
  HDC dc = printer(mode(DMPAPER_A4, DMORIENT_PORTRAIT, 300, DMCOLOR_COLOR));
  DOCINFOA di{sizeof(DOCINFOA), "Text", nullptr, nullptr, 0};
  const std::string out = dir / "text.png";
  di.lpszOutput = out.c_str();
  ASSERT_GT(StartDocA(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  // The window of 100 x 100 on a viewport of 600 x 600 gives 6 device pixels a unit, so the small
  // font of height 10 comes out at the reference font's 60.
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 100 * kScale, 100 * kScale, nullptr);
  HFONT small = arial(kLogicalHeight);
  HGDIOBJ oldFont = SelectObject(dc, small);
  SetBkMode(dc, TRANSPARENT);
  ASSERT_TRUE(TextOutA(dc, kAt, kAt, kText, len));

  // Measured in logical units: the large font's sizes over the scale.
  SIZE ext{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, kText, len, &ext));
  // The printer DC answers in whole logical units of six pixels each, so half a unit of rounding
  // is allowed.
  EXPECT_NEAR(ext.cx, big.cx / double(kScale), 0.5);
  EXPECT_NEAR(ext.cy, big.cy / double(kScale), 0.5);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_NEAR(tm.tmHeight, bigTm.tmHeight / double(kScale), 0.5);
  EXPECT_NEAR(tm.tmAveCharWidth, bigTm.tmAveCharWidth / double(kScale), 0.5);
  // DT_CALCRECT draws nothing: it resizes the rectangle to the text and returns the line height,
  // which has to agree with the two measuring calls above.
  RECT calc{0, 0, 1000, 0};
  EXPECT_EQ(DrawTextA(dc, kText, len, &calc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(calc.right, ext.cx);
  // Drawn through DrawText too, below, and with the current position moved
  // by the logical width.
  RECT below{kAt, 50, kAt + 200, 70};
  EXPECT_GT(DrawTextA(dc, kText, len, &below, DT_SINGLELINE | DT_NOCLIP), 0);
  // With TA_UPDATECP, TextOut ignores the coordinates it is given, starts at the current position
  // and moves that on by the text's width. This is why the call below passes 0, 0.
  SetTextAlign(dc, TA_UPDATECP);
  MoveToEx(dc, kAt, 90, nullptr);
  TextOutA(dc, 0, 0, kText, len);
  POINT cp{};
  GetCurrentPositionEx(dc, &cp);
  EXPECT_EQ(cp.x, kAt + ext.cx);
  SelectObject(dc, oldFont);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  std::vector<uint8_t> page;
  int w = 0, h = 0;
  ASSERT_TRUE(PngReadBgra(out.c_str(), page, w, h));
  ASSERT_EQ(w, 2480);
  // The same pixels as the large font, at the scaled reference point.
  for (int line : {kAt, 50, 90}) {
    const Ink got =
        inkOf(page, w, RECT{kAt * kScale, line * kScale, kAt * kScale + 600, line * kScale + 200});
    EXPECT_TRUE(got.dots == want.dots)
        << "line at " << line << ": " << got.dots.size() << " vs " << want.dots.size();
  }

  SelectObject(ref, oldRef);
  SelectObject(ref, oldBmp);
  DeleteObject(large);
  DeleteObject(small);
  DeleteObject(bmp);
  DeleteDC(ref);
}

TEST(PrinterDc, ViewPrintedToPngAndToPdfShowsThePagePixels) {
  TempDir dir;
  HDC dc = printer(mode(DMPAPER_A4, DMORIENT_PORTRAIT, 150, DMCOLOR_COLOR));
  ASSERT_TRUE(printView(dc, dir / "page.png"));
  std::vector<uint8_t> png;
  int w = 0, h = 0;
  ASSERT_TRUE(PngReadBgra((dir / "page.png").c_str(), png, w, h));
  ASSERT_EQ(w, 1240);
  ASSERT_EQ(h, 1754);
  for (const Sample &s : kA4View150) EXPECT_EQ(at(png, w, s.x, s.y), s.color) << s.x << "," << s.y;
  EXPECT_EQ(dir.count(), 1);  // no temporary left

  ASSERT_TRUE(printView(dc, dir / "view.pdf"));  // the same DC prints again
  DeleteDC(dc);
  const std::string pdf = slurp(dir / "view.pdf");
  // Searching backwards from position 0 can match just at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
  // The PNG checks and the PDF header have been tested by now; what is skipped needs the external
  // tools.
  if (!haveTool("qpdf") || !haveTool("pdftoppm") || !haveTool("pdfimages"))
    GTEST_SKIP() << "qpdf or poppler-utils missing";
  EXPECT_EQ(std::system(("qpdf --check '" + dir / "view.pdf" + "' >/dev/null").c_str()), 0);
  // Rasterising at the page's own 150 dpi gives one pixel for each printed pixel, so both pictures
  // can be compared point by point.
  ASSERT_EQ(std::system(("pdftoppm -r 150 -png -singlefile '" + dir / "view.pdf" + "' '" +
                         dir / "back" + "'")
                            .c_str()),
            0);
  std::vector<uint8_t> back;
  ASSERT_TRUE(PngReadBgra((dir / "back.png").c_str(), back, w, h));
  ASSERT_EQ(w, 1240);
  ASSERT_EQ(h, 1754);
  // The rasteriser blends where colours meet; everywhere else it shows the
  // page as printed.
  EXPECT_EQ(differingOffEdges(png, back, w, h), 0u);
  // The image the PDF holds is the page, pixel for pixel.
  ASSERT_EQ(
      std::system(("pdfimages -png '" + dir / "view.pdf" + "' '" + dir / "img" + "'").c_str()), 0);
  // pdfimages numbers its output from 000 after the given prefix. Unlike the rasterised page, the
  // extracted image has no blending and must match completely.
  ASSERT_TRUE(PngReadBgra((dir / "img-000.png").c_str(), back, w, h));
  ASSERT_EQ(back.size(), png.size());
  for (const Sample &s : kA4View150) EXPECT_EQ(at(back, w, s.x, s.y), s.color) << s.x << "," << s.y;
  EXPECT_TRUE(back == png);
}

TEST(PrinterDc, GreyPagesAndSeveralPages) {
  TempDir dir;
  HDC dc = printer(mode(DMPAPER_A4, DMORIENT_PORTRAIT, 150, DMCOLOR_MONOCHROME));
  // A PNG holds one page, so the second goes to its own file with -2 before the extension. The
  // upper-case extension is accepted and kept.
  ASSERT_TRUE(printView(dc, dir / "grey.PNG", 2));
  std::vector<uint8_t> png;
  int w = 0, h = 0;
  ASSERT_TRUE(PngReadBgra((dir / "grey.PNG").c_str(), png, w, h));
  // Red gives 0.299 * 255 = 76.2 and blue 0.114 * 255 = 29.1, rounded to whole grey levels.
  const COLORREF red = RGB(76, 76, 76), blue = RGB(29, 29, 29);  // their luminance
  EXPECT_EQ(at(png, w, 320, 727), red);
  EXPECT_EQ(at(png, w, 319, 727), blue);
  ASSERT_TRUE(PngReadBgra((dir / "grey-2.PNG").c_str(), png, w, h));
  EXPECT_EQ(at(png, w, 320, 727), red);

  // A PDF takes all three pages in one file, unlike the PNG above.
  ASSERT_TRUE(printView(dc, dir / "grey.pdf", 3));
  DeleteDC(dc);
  EXPECT_NE(slurp(dir / "grey.pdf").find("/DeviceGray"), std::string::npos);
  if (!haveTool("qpdf") || !haveTool("pdftoppm") || !haveTool("pdfimages"))
    GTEST_SKIP() << "qpdf or poppler-utils missing";
  EXPECT_EQ(std::system(("qpdf --check '" + dir / "grey.pdf" + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("test \"$(qpdf --show-npages '" + dir / "grey.pdf" + "')\" = 3").c_str()),
            0);
  // Renders page 3 alone, which shows that the picture reaches the last page too.
  ASSERT_EQ(std::system(("pdftoppm -r 150 -gray -f 3 -l 3 -singlefile -png '" + dir / "grey.pdf" +
                         "' '" + dir / "back" + "'")
                            .c_str()),
            0);
  ASSERT_TRUE(PngReadBgra((dir / "back.png").c_str(), png, w, h));
  // These points sit two or three pixels away from the colour edge at 320, 727, where the
  // rasteriser may blend.
  EXPECT_EQ(at(png, w, 322, 729), red);
  EXPECT_EQ(at(png, w, 317, 729), blue);
}

TEST(PrinterDc, FailuresLeaveNoFile) {
  TempDir dir;
  HDC dc = printer(mode(DMPAPER_A4, DMORIENT_PORTRAIT, 150, DMCOLOR_COLOR));
  DOCINFOA di{sizeof(DOCINFOA), "Doc", nullptr, nullptr, 0};
  EXPECT_EQ(StartPage(dc), SP_ERROR);       // no document
  EXPECT_EQ(StartDocA(dc, &di), SP_ERROR);  // the file destination needs a file
  EXPECT_STREQ(GdiPrintFailure(dc), "no printer is chosen and no file named");
  const std::string out = dir / "a.pdf";
  di.lpszOutput = out.c_str();
  ASSERT_GT(StartDocA(dc, &di), 0);
  // The refusal must leave the open document intact, as the page calls below go on with it.
  EXPECT_EQ(StartDocA(dc, &di), SP_ERROR);  // one at a time
  StartPage(dc);
  drawView(dc);
  EndPage(dc);
  // Aborting after a finished page still leaves the folder empty, and the DC can start another
  // document.
  EXPECT_EQ(AbortDoc(dc), 1);
  EXPECT_EQ(dir.count(), 0);
  // A document without pages prints nothing.
  ASSERT_GT(StartDocA(dc, &di), 0);
  // A document that has started well clears the message left by an earlier failure.
  EXPECT_EQ(GdiPrintFailure(dc), nullptr);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_STREQ(GdiPrintFailure(dc), "the document has no page");
  EXPECT_EQ(dir.count(), 0);
  // A folder that is not there.
  const std::string missing = dir / "none/a.pdf";
  // The missing folder is reported when the document starts, before a page is drawn. EndDoc below
  // then fails because no document is open.
  di.lpszOutput = missing.c_str();
  EXPECT_EQ(StartDocA(dc, &di), SP_ERROR);
  EXPECT_EQ(std::string(GdiPrintFailure(dc)),
            "the file " + missing + " cannot be made: " + std::strerror(ENOENT));
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  DeleteDC(dc);
  EXPECT_EQ(dir.count(), 0);
}

// The class library's device context over a printer: the output file given
// when the DC is made serves a document started by name.
TEST(PrinterDc, ClassLibraryPrintsThroughTheSameCalls) {
  TempDir dir;
  const std::string out = dir / "cdc.png";
  DEVMODEA d = mode(DMPAPER_A4, DMORIENT_PORTRAIT, 150, DMCOLOR_COLOR);
  CDC dc;
  // The file name is given here, so StartDoc below passes just a title.
  ASSERT_TRUE(dc.CreateDC(nullptr, PRINTER_FILE_NAME, out.c_str(), &d));
  ASSERT_GT(dc.StartDoc("Doc"), 0);
  ASSERT_GT(dc.StartPage(), 0);
  dc.SetMapMode(MM_ISOTROPIC);
  dc.SetWindowExt(kViewW, kViewH);
  // The call returns the previous extents, 1 x 1. The square asked for is narrowed to 1200 x 600
  // to suit the 2:1 window, which keeps 6 pixels a unit.
  EXPECT_EQ(dc.SetViewportExt(1200, 1200), CSize(1, 1));
  EXPECT_EQ(dc.GetViewportExt(), CSize(1200, 600));
  EXPECT_EQ(dc.GetWindowExt(), CSize(kViewW, kViewH));
  // The same origin drawView works out for this page, so the shared table of samples applies
  // unchanged.
  dc.SetViewportOrg(20, 577);
  fill(dc.m_hDC, 0, 0, kViewW, kViewH, kBlue);
  fill(dc.m_hDC, 50, 25, 150, 75, kRed);
  ASSERT_GT(dc.EndPage(), 0);
  ASSERT_GT(dc.EndDoc(), 0);
  dc.DeleteDC();
  std::vector<uint8_t> png;
  int w = 0, h = 0;
  ASSERT_TRUE(PngReadBgra(out.c_str(), png, w, h));
  for (const Sample &s : kA4View150) EXPECT_EQ(at(png, w, s.x, s.y), s.color) << s.x << "," << s.y;
}

class LpTest : public testing::Test {
 protected:
  TempDir bin, out;
  std::string oldPath;
  void SetUp() override { oldPath = getenv("PATH") ? getenv("PATH") : ""; }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
  // An `lp` that records its arguments and the job, then exits with `code`.
  void fakeLp(int code) {
    const std::string script = bin / "lp";
    std::ofstream f(script);
    // The loop writes one argument a line and leaves the last one, the spooled file, in `last`.
    // The job is copied because the spooled file is gone once printing ends.
    f << "#!/bin/sh\n"
      << "for a; do printf '%s\\n' \"$a\"; last=$a; done > '" << out / "args"
      << "'\n"
      << "cp \"$last\" '" << out / "job.pdf"
      << "'\n"
      << "exit " << code << "\n";
    // The script must be completely written and closed before it can be run.
    f.close();
    chmod(script.c_str(), 0755);
    // The old PATH stays behind the new folder because the script itself needs cp.
    setenv("PATH", (bin.path() + ":" + oldPath).c_str(), 1);
  }
  HDC queue() {
    DEVMODEA d = mode(DMPAPER_A4, DMORIENT_PORTRAIT, 150, DMCOLOR_COLOR);
    // Two copies, so that the count shows up among lp's arguments.
    d.dmCopies = 2;
    return printer(d, "office_2");
  }
  int printed(HDC dc, const char *title) {
    DOCINFOA di{sizeof(DOCINFOA), title, nullptr, nullptr, 0};
    if (StartDocA(dc, &di) <= 0) return SP_ERROR;
    StartPage(dc);
    drawView(dc);
    EndPage(dc);
    // The result of EndDoc is passed on because a failing lp shows up there, after the page has
    // been drawn.
    return EndDoc(dc);
  }
};

TEST_F(LpTest, QueueJobGoesToLpAsAnArgumentVector) {
  fakeLp(0);
  HDC dc = queue();
  ASSERT_TRUE(dc);
  // The title holds characters a shell would act on. It must arrive as one unchanged argument; had
  // a shell expanded it, the file looked for below would exist.
  const char *title = "CT; $(touch pwned) 'x'";
  EXPECT_GT(printed(dc, title), 0);
  DeleteDC(dc);
  std::string args = slurp(out / "args");
  // The options come in this order, and -- ends them, so the line that follows is the spooled
  // file's name.
  const std::string expectStart = std::string("-d\noffice_2\n-n\n2\n-t\n") + title + "\n--\n";
  EXPECT_EQ(args.substr(0, expectStart.size()), expectStart);
  // What remains after the expected start is the file name and a newline, hence the 1 taken off
  // the length.
  const std::string file = args.substr(expectStart.size(), args.size() - expectStart.size() - 1);
  EXPECT_FALSE(exists(file)) << "the spooled file is removed";
  EXPECT_FALSE(exists("pwned"));
  EXPECT_EQ(slurp(out / "job.pdf").rfind("%PDF-1.4", 0), 0u);
  if (haveTool("qpdf")) {
    EXPECT_EQ(std::system(("qpdf --check '" + out / "job.pdf" + "' >/dev/null").c_str()), 0);
  }
}

TEST_F(LpTest, FailingOrMissingLpFailsTheDocument) {
  fakeLp(3);
  HDC dc = queue();
  EXPECT_EQ(printed(dc, "Doc"), SP_ERROR);
  EXPECT_STREQ(GdiPrintFailure(dc), "the print system refused the job (lp ended with status 3)");
  // PATH now names just the output folder, which holds no lp. The same DC is used again after its
  // failed job.
  setenv("PATH", out.path().c_str(), 1);  // no lp at all
  EXPECT_EQ(printed(dc, "Doc"), SP_ERROR);
  EXPECT_EQ(std::string(GdiPrintFailure(dc)),
            std::string("the print command lp cannot be run: ") + std::strerror(ENOENT));
  // Printing to a file instead never asks lp.
  const std::string file = out / "instead.pdf";
  // A file named here takes the place of the queue the DC was opened for. PATH still has no lp, so
  // success shows it was not needed.
  DOCINFOA di{sizeof(DOCINFOA), "Doc", file.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di), 0);
  StartPage(dc);
  EndPage(dc);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(exists(file));
  DeleteDC(dc);
}

}  // namespace
