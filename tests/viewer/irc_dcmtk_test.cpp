// Tiles against DCMTK on generated files: grey tiles at zoom 1 against
// dcm2pnm's 8-bit output (explicit windows, the file's window, a VOI LUT
// sequence, rescale, MONOCHROME1), the eight orientations against its
// rotate and flip options, and presentation states against dcmp2pgm: VOI,
// presentation LUT, overlays (its overlay bitmap), and displayed areas and
// rectangular, circular, polygonal and combined shutters, which dcmp2pgm
// does not draw, on the pixels they leave. Files are made once per suite.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dicom/DCODaccess.h"
#include "dicom/DCODpresentationState.h"
#include "dicom/DCODreader.h"
#include "irc_fixture.h"
#include "part10_writer.h"
#include "viewer/model/MMlutCorrection.h"

using namespace irctest;

namespace {

// Builds small pictures and presentation states in memory, writes them as DICOM files and
// compares, level by level, what a DCMTK tool and a tile make of them. Both sides start from the
// same data: writeImage stores the values that frameOf hands to the tile's frame, and a state file
// written by writeState is read by dcmp2pgm and by the DCOD parser. Tool output comes back as a
// list of levels, row by row, which is empty or short after a failure, so tests check it before
// indexing. The tests share one temporary folder and are skipped when it was not made.
const char kDcm2pnm[] = "/usr/bin/dcm2pnm";
const char kDcmp2pgm[] = "/usr/bin/dcmp2pgm";
// The sides differ, so a quarter turn changes the picture's size as well as its content. The
// product, 384, is also the number of levels expected from a whole image.
constexpr int kWidth = 24, kHeight = 16;
const char kImageClass[] = "1.2.840.10008.5.1.4.1.1.7";
const char kStateClass[] = "1.2.840.10008.5.1.4.1.1.11.1";
const char kStudy[] = "1.2.826.0.1.3680043.2.1143.44.1";
const char kSeries[] = "1.2.826.0.1.3680043.2.1143.44.2";


struct Image {
  std::string name;
  bool signedPixels = false;
  bool monochrome1 = false;
  int intercept = 0;
  double fileCenter = 0, fileWidth = 0;  // width 0: no window in the file
  // The file declares the table as starting at input 0 with 12-bit entries, so entries must stay
  // at or below 4095.
  std::vector<uint16_t> voi;             // empty: no VOI LUT
};

// UIDs made from a name.
std::string uidFor(const char *root, const std::string &name) {
  // The remainder has at most ten digits, which keeps the whole UID at 44 characters or fewer,
  // under DICOM's limit of 64. The hash need only agree within one run, since the files are
  // written anew by the run that reads them.
  return std::string(kStudy) + root + std::to_string(std::hash<std::string>{}(name) % 1000000007u);
}
// The same name gives the same UID, which is how the file, the reference in a state and the frame
// agree. Images therefore need different names; states have a root of their own and may share a
// name with an image.
std::string uidOf(const Image &im) { return uidFor(".9.", im.name); }

// Stored values: a scrambled 12-bit pattern, so that a turned or shifted
// picture shows.
int32_t storedAt(const Image &im, int x, int y) {
  // For x = 1, y = 1 this is 173 + 1031 + 7 = 1211, or -837 when signed. The results span at most
  // 0 to 4095, or -2048 to 2047, and so fit the 12 stored bits.
  const int v = (x * 173 + y * 1031 + x * y * 7) % 4096;
  return im.signedPixels ? v - 2048 : v;
}

// Row by row, the order that both Pixel Data and IrcFrame take.
std::vector<int32_t> storedValues(const Image &im) {
  std::vector<int32_t> v;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) v.push_back(storedAt(im, x, y));
  return v;
}

// Elements are added in ascending tag order, as a DICOM data set requires; a new one belongs at
// its place in that order, not at the end.
void writeImage(const Image &im, const std::string &path) {
  const std::string uid = uidOf(im);
  Part10 ds;
  ds.str(0x0008, 0x0016, "UI", kImageClass);
  ds.str(0x0008, 0x0018, "UI", uid);
  ds.str(0x0008, 0x0060, "CS", "OT");
  ds.str(0x0010, 0x0010, "PN", "Tile^Test");
  ds.str(0x0010, 0x0020, "LO", "44");
  ds.str(0x0020, 0x000D, "UI", kStudy);
  ds.str(0x0020, 0x000E, "UI", kSeries);
  ds.us(0x0028, 0x0002, {1});
  ds.str(0x0028, 0x0004, "CS", im.monochrome1 ? "MONOCHROME1" : "MONOCHROME2");
  ds.us(0x0028, 0x0010, {kHeight});
  ds.us(0x0028, 0x0011, {kWidth});
  // Values of 12 bits lie in the low end of 16-bit words, the highest used bit being 11.
  ds.us(0x0028, 0x0100, {16});
  ds.us(0x0028, 0x0101, {12});
  ds.us(0x0028, 0x0102, {11});
  ds.us(0x0028, 0x0103, {uint16_t(im.signedPixels)});
  if (im.fileWidth > 0) {
    ds.str(0x0028, 0x1050, "DS", std::to_string(int(im.fileCenter)));
    ds.str(0x0028, 0x1051, "DS", std::to_string(int(im.fileWidth)));
  }
  ds.str(0x0028, 0x1052, "DS", std::to_string(im.intercept));
  ds.str(0x0028, 0x1053, "DS", "1");
  if (!im.voi.empty()) {
    Part10 item;
    // The three numbers are the count of entries, the first input value mapped and the bits per
    // entry. The tile is given the same three through SetVoiLut.
    item.us(0x0028, 0x3002, {uint16_t(im.voi.size()), 0, 12});
    item.ow(0x0028, 0x3006, im.voi);
    ds.sequence(0x0028, 0x3010, item);
  }
  std::vector<uint16_t> pixels;
  // The cast keeps the two's complement pattern: -837 becomes 0xFCBB, whose low 12 bits, 0xCBB,
  // read as a signed 12-bit number are -837 again.
  for (int32_t v : storedValues(im)) pixels.push_back(uint16_t(v));
  ds.ow(0x7FE0, 0x0010, pixels);
  writePart10(path, kImageClass, uid.c_str(), ds);
}

// A presentation state of the image.
struct StateFile {
  // Also names the state's file and dcmp2pgm's output, and its UID is made from it, so it must
  // differ between cases.
  std::string name;
  std::vector<std::string> shapes;  // "RECTANGULAR", "CIRCULAR", "POLYGONAL"
  std::vector<int> rect;            // left, right, upper, lower
  // Row before column, as DICOM has it for circles and polygons, while the displayed area below is
  // given column first.
  std::vector<int> circle;          // row, column, radius
  std::vector<int> polygon;         // row, column pairs
  uint16_t shutterValue = 0xFFFF;
  double center = 0, width = 0;  // width 0: no VOI window
  std::vector<int> area;         // TLHC column, row, BRHC column, row; empty: the whole image
  std::string lutShape = "IDENTITY";
  bool overlay = false;  // a plane of the state, shown on its graphic layer
};

// The overlay plane of the states: a frame two pixels in from the border
// and a diagonal.
bool overlayBit(int x, int y) {
  // The range tests cut the four lines off at the corners. Without them the line x == 2 would run
  // on to the border at (2,0). The frame covers columns 2 to 21 and rows 2 to 13.
  const bool frame = (x == 2 || x == kWidth - 3 || y == 2 || y == kHeight - 3) && x >= 2 &&
                     x <= kWidth - 3 && y >= 2 && y <= kHeight - 3;
  return frame || x == y + 4;
}

// The backslash separates the values of a multi-valued DICOM element: {8, 12} becomes "8\12". An
// empty list gives an empty string.
std::string joined(const std::vector<int> &v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "\\" : "") + std::to_string(v[i]);
  return s;
}

void writeState(const StateFile &st, const Image &im, const std::string &path) {
  const std::string uid = uidFor(".7.", st.name);
  Part10 ds;
  ds.str(0x0008, 0x0016, "UI", kStateClass);
  ds.str(0x0008, 0x0018, "UI", uid);
  ds.str(0x0008, 0x0060, "CS", "PR");
  // The state names its image through the series and instance UIDs, which must be those writeImage
  // puts into the image file.
  Part10 ref, image;
  image.str(0x0008, 0x1150, "UI", kImageClass);
  image.str(0x0008, 0x1155, "UI", uidOf(im));
  ref.sequence(0x0008, 0x1140, image);
  ref.str(0x0020, 0x000E, "UI", kSeries);
  ds.sequence(0x0008, 0x1115, ref);
  ds.str(0x0010, 0x0010, "PN", "Tile^Test");
  ds.str(0x0010, 0x0020, "LO", "44");
  if (!st.shapes.empty()) {
    std::string shapes;
    for (size_t i = 0; i < st.shapes.size(); ++i) shapes += (i ? "\\" : "") + st.shapes[i];
    ds.str(0x0018, 0x1600, "CS", shapes);
    if (!st.rect.empty()) {
      ds.str(0x0018, 0x1602, "IS", std::to_string(st.rect[0]));
      ds.str(0x0018, 0x1604, "IS", std::to_string(st.rect[1]));
      ds.str(0x0018, 0x1606, "IS", std::to_string(st.rect[2]));
      ds.str(0x0018, 0x1608, "IS", std::to_string(st.rect[3]));
    }
    if (!st.circle.empty()) {
      ds.str(0x0018, 0x1610, "IS", joined({st.circle[0], st.circle[1]}));
      ds.str(0x0018, 0x1612, "IS", std::to_string(st.circle[2]));
    }
    if (!st.polygon.empty()) ds.str(0x0018, 0x1620, "IS", joined(st.polygon));
    ds.us(0x0018, 0x1622, {st.shutterValue});
  }
  ds.str(0x0020, 0x000D, "UI", kStudy);
  ds.str(0x0020, 0x000E, "UI", std::string(kSeries) + ".1");
  ds.str(0x0020, 0x0013, "IS", "1");
  if (st.width > 0) {
    Part10 voi;
    voi.str(0x0028, 0x1050, "DS", std::to_string(int(st.center)));
    voi.str(0x0028, 0x1051, "DS", std::to_string(int(st.width)));
    ds.sequence(0x0028, 0x3110, voi);
  }
  Part10 area;
  // Corners count from 1 and both belong to the area, so the whole image ends at kWidth, kHeight
  // and not one before.
  const std::vector<int> a = st.area.empty() ? std::vector<int>{1, 1, kWidth, kHeight} : st.area;
  area.sl(0x0070, 0x0052, {a[0], a[1]});
  area.sl(0x0070, 0x0053, {a[2], a[3]});
  area.str(0x0070, 0x0100, "CS", "SCALE TO FIT");
  area.str(0x0070, 0x0102, "IS", "1\\1");
  ds.sequence(0x0070, 0x005A, area);
  if (st.overlay) {
    // The layer's name must equal the plane's activation layer (6000,1001) written further down;
    // that link is what makes the overlay a displayed one.
    Part10 layer;
    layer.str(0x0070, 0x0002, "CS", "OVERLAY");
    layer.str(0x0070, 0x0062, "IS", "1");
    ds.sequence(0x0070, 0x0060, layer);
  }
  ds.str(0x0070, 0x0080, "CS", "TILE");
  ds.str(0x0070, 0x0081, "LO", "tile test");
  ds.str(0x0070, 0x0082, "DA", "20260101");
  ds.str(0x0070, 0x0083, "TM", "120000");
  ds.str(0x0070, 0x0084, "PN", "Tile^Test");
  ds.str(0x2050, 0x0020, "CS", st.lutShape);
  if (st.overlay) {
    // One bit per pixel, low bit first, with rows running on without padding. Pixel (2,2) is
    // number 2 * 24 + 2 = 50, which is bit 2 of word 3. The 384 pixels fill 24 words, and the + 15
    // rounds up for sizes that are not a multiple of 16.
    std::vector<uint16_t> words((kWidth * kHeight + 15) / 16);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (overlayBit(x, y))
          words[size_t((y * kWidth + x) / 16)] |= uint16_t(1u << ((y * kWidth + x) % 16));
    ds.us(0x6000, 0x0010, {kHeight});
    ds.us(0x6000, 0x0011, {kWidth});
    ds.str(0x6000, 0x0040, "CS", "G");
    ds.us(0x6000, 0x0050, {1, 1}, "SS");
    ds.us(0x6000, 0x0100, {1});
    ds.us(0x6000, 0x0102, {0});
    ds.str(0x6000, 0x1001, "CS", "OVERLAY");
    ds.ow(0x6000, 0x3000, words);
  }
  writePart10(path, kStateClass, uid.c_str(), ds);
}

// The 8-bit levels a DCMTK tool writes as plain PGM to its standard output.
std::vector<int> levelsOf(const std::string &command, int *width, int *height) {
  std::vector<int> out;
  FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char magic[3] = {0};
  int maximum = 0;
  // Anything but a plain PGM header leaves the list empty, and output that breaks off leaves it
  // short. The tool's exit status is not used, so callers have to compare the count with the size
  // they expect.
  if (fscanf(p, "%2s %d %d %d", magic, width, height, &maximum) == 4 &&
      std::string(magic) == "P2") {
    int v = 0;
    for (int i = 0; i < *width * *height && fscanf(p, "%d", &v) == 1; ++i) out.push_back(v);
  }
  pclose(p);
  return out;
}

// A binary PGM's levels; empty when it cannot be read.
std::vector<int> readPgm(const std::string &path, int *width, int *height) {
  FILE *f = fopen(path.c_str(), "rb");
  std::vector<int> levels;
  if (!f) return levels;
  char magic[3] = {0};
  int maximum = 0;
  if (fscanf(f, "%2s %d %d %d", magic, width, height, &maximum) == 4 &&
      std::string(magic) == "P5") {
    // Exactly one whitespace byte parts the header from the pixels. Skipping whitespace with
    // fscanf instead would also swallow leading pixels whose level happens to be 10 or 32.
    fgetc(f);
    for (int i = 0; i < *width * *height; ++i) {
      const int c = fgetc(f);
      if (c == EOF) break;
      levels.push_back(c);
    }
  }
  fclose(f);
  return levels;
}

// dcmp2pgm's picture (written only to a file) and, in verbose mode, the
// bitmap of the state's first overlay, written in the working folder.
std::vector<int> dcmp2pgmLevels(const std::string &dir, const std::string &image,
                                const std::string &state, const std::string &out, int *width,
                                int *height, std::vector<int> *overlay) {
  const std::string bitmap = dir + "/ovl_0101.pgm";
  // The bitmap has the same name for every state, so one left by an earlier run would be taken for
  // this state's overlay.
  unlink(bitmap.c_str());
  const std::string run = "cd '" + dir + "' && " + kDcmp2pgm + " -v -p '" + state + "' '" + image +
                          "' '" + out + "' >/dev/null 2>&1";
  // On failure the result is empty and the caller's overlay list stays as it was.
  if (std::system(run.c_str()) != 0) return {};
  int w = 0, h = 0;
  *overlay = readPgm(bitmap, &w, &h);
  return readPgm(out, width, height);
}


// A frame over the image's stored values with its rescale.
std::unique_ptr<IrcFrame> frameOf(const Image &im) {
  auto f =
      std::make_unique<IrcFrame>(kWidth, kHeight, storedValues(im), im.signedPixels ? 's' : 'S');
  // Has to precede setWindow, which takes its data range from the frame's rescaled minimum and
  // maximum.
  f->SetIntercept(float(im.intercept));
  f->photometric = im.monochrome1 ? MM_PHOTOMETRIC_MONOCHROME1 : MM_PHOTOMETRIC_MONOCHROME2;
  f->uid = uidOf(im);
  return f;
}

// The tile's 8-bit levels on a true-colour screen: its rectangle rendered
// into an 8-bit destination (levels, not palette indices).
std::vector<int> tileLevels(CIrc *tile, int width, int height) {
  Object dest(canvas(width, height, 'C', 0));
  RECT region{0, 0, width, height};
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(tile->Render(dest.get(), region, 0, 0, 0, 0), MM_RENDER_DRAWN);
  std::vector<int> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(int(pixelAt(dest.get(), x, y)));
  return out;
}

// Pixels further than one level apart; the first one described.
int countDifferences(const std::vector<int> &ours, const std::vector<int> &theirs, int width,
                     std::string *first) {
  int bad = 0;
  for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
    if (std::abs(ours[i] - theirs[i]) <= 1) continue;
    if (!bad)
      *first = "(" + std::to_string(int(i) % width) + "," + std::to_string(int(i) / width) +
               ") ours " + std::to_string(ours[i]) + " DCMTK " + std::to_string(theirs[i]);
    ++bad;
  }
  // Lists of different length count as one more difference, so an empty or short result cannot
  // pass as equal. The description stays empty if that is the sole difference.
  return bad + int(ours.size() != theirs.size());
}

// An empty dir() is the sign that the suite cannot run: a missing tool or a failed mkdtemp makes
// SetUpTestSuite return early, and SetUp then skips the test instead of failing it.
class IrcDcmtk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    struct stat st;
    if (stat(kDcm2pnm, &st) != 0 || stat(kDcmp2pgm, &st) != 0) return;
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qyircXXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir() = tmpl;
  }
  static void TearDownTestSuite() {
    if (!dir().empty() && !getenv("QY_KEEP_FIXTURES"))
      std::system(("rm -rf '" + dir() + "'").c_str());
    dir().clear();
  }
  void SetUp() override {
    if (dir().empty()) GTEST_SKIP() << "dcm2pnm and dcmp2pgm (Debian package dcmtk) are needed";
  }
  // A static inside a function is built at first use and needs no definition outside the class.
  static std::string &dir() {
    static std::string d;
    return d;
  }
  static std::string file(const std::string &name) { return dir() + "/" + name; }
};

TEST_F(IrcDcmtk, GreyTilesAtZoomOneWithinOneLevel) {
  std::vector<uint16_t> squares(4096);
  // A curve that no linear window reproduces: 2048 maps to 1024 and 4095 to 4095, within the 12
  // bits declared in the file.
  for (size_t k = 0; k < squares.size(); ++k) squares[k] = uint16_t(k * k / 4095);
  auto named = [](const char *name) {
    Image im;
    im.name = name;
    return im;
  };
  Image fileWindow = named("file"), voi = named("voi"), rescaled = named("rescaled"),
        mono1 = named("mono1");
  fileWindow.fileCenter = 1500, fileWindow.fileWidth = 800;
  voi.voi = squares;
  rescaled.signedPixels = true, rescaled.intercept = -1024;
  mono1.monochrome1 = true;
  struct Case {
    Image image;
    // Must describe the same window as the two numbers after it; +Ww also takes the centre first.
    // With +Wi 1 or +Wl 1 the tool takes the file's first window or VOI LUT instead.
    std::string options;
    double center, width;  // the window the tile gets; width 0 from the image
  } cases[] = {
      {named("preset"), "+Ww 2048 1000", 2048, 1000},
      {named("narrow"), "+Ww 100 16", 100, 16},
      {fileWindow, "+Wi 1", 0, 0},
      {voi, "+Wl 1", 0, 0},
      {rescaled, "+Ww 40 400", 40, 400},
      {mono1, "+Ww 2048 1000", 2048, 1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.image.name);
    const std::string path = file(c.image.name + ".dcm");
    writeImage(c.image, path);
    int w = 0, h = 0;
    // +opb asks for 8-bit ASCII PGM, the form levelsOf accepts.
    const std::vector<int> theirs =
        levelsOf(std::string(kDcm2pnm) + " +opb " + c.options + " '" + path + "'", &w, &h);
    ASSERT_EQ(theirs.size(), size_t(kWidth * kHeight));

    // Declared before the tile so that it is destroyed after it.
    auto frame = frameOf(c.image);
    Tile t(tileOn(frame.get(), kWidth, kHeight));
    Session session;
    t->GetLutSet()->ApplyDisplaySession(&session, nullptr, frame.get());
    if (c.width > 0) {
      setWindow(t.get(), float(c.center), float(c.width));
    } else {
      CMMwindowLevel *wl = t->GetWindowLevel();
      if (!c.image.voi.empty()) {
        ASSERT_TRUE(wl->SetVoiLut(int(c.image.voi.size()), 0, 12, c.image.voi.data()));
      } else {
        // Width comes first in this call, the reverse of the DCMTK option and of setWindow.
        wl->SetCenterWidth(float(c.image.fileWidth), float(c.image.fileCenter));
        wl->SetType(CMMwindowLevel::TypeImage);
      }
      t->GetWindowLevelModified();
    }
    std::string first;
    EXPECT_EQ(countDifferences(tileLevels(t.get(), kWidth, kHeight), theirs, kWidth, &first), 0)
        << first;
  }
}

TEST_F(IrcDcmtk, OrientationsMatchRotateAndFlip) {
  // The index is the flip flag value given to the tile: 4, for example, is a half turn, +Rtd.
  // Entries 3, 5, 6 and 7 contain a quarter turn and give pictures 16 wide and 24 high.
  const char *options[8] = {"", "+Lh", "+Lv", "+Rr", "+Rtd", "+Rl", "+Rr +Lv", "+Rr +Lh"};
  Image im;
  im.name = "turned";
  const std::string path = file("turned.dcm");
  writeImage(im, path);
  auto frame = frameOf(im);
  Tile t(tileOn(frame.get(), kWidth, kHeight));
  setWindow(t.get(), 2048, 4096);
  for (int o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    int w = 0, h = 0;
    const std::vector<int> theirs = levelsOf(
        std::string(kDcm2pnm) + " +opb +Ww 2048 4096 " + options[o] + " '" + path + "'", &w, &h);
    ASSERT_EQ(theirs.size(), size_t(kWidth * kHeight));
    t->SetFlipFlags(o);
    t->SetRect(RECT{0, 0, w, h});
    // The number of pixels is the same turned or not, so the width is what tells a turned picture
    // from one left as it was.
    ASSERT_EQ(t->GetImageWidth(), w);
    std::string first;
    EXPECT_EQ(countDifferences(tileLevels(t.get(), w, h), theirs, w, &first), 0) << first;
  }
}

TEST_F(IrcDcmtk, PresentationStatesMatchDcmp2pgm) {
  Image im;
  im.name = "ps-image";
  const std::string imagePath = file("ps-image.dcm");
  writeImage(im, imagePath);
  // Row and column pairs: (3,4), (14,2) and (14,22).
  const std::vector<int> triangle = {3, 4, 14, 2, 14, 22};
  auto state = [](const char *name, double center, double width) {
    StateFile st;
    st.name = name, st.center = center, st.width = width;
    return st;
  };
  StateFile inverse = state("inverse", 2048, 2000), rectangle = state("rectangle", 2048, 4096),
            circle = state("circle", 2048, 4096), polygon = state("polygon", 2048, 4096),
            combined = state("combined", 2048, 4096), area = state("area", 2048, 4096);
  inverse.lutShape = "INVERSE";
  rectangle.shapes = {"RECTANGULAR"}, rectangle.rect = {4, 20, 3, 12},
  rectangle.shutterValue = 0x8000;
  circle.shapes = {"CIRCULAR"}, circle.circle = {8, 12, 6};
  polygon.shapes = {"POLYGONAL"}, polygon.polygon = triangle, polygon.shutterValue = 0;
  combined.shapes = {"RECTANGULAR", "CIRCULAR"}, combined.rect = {2, 22, 2, 15};
  combined.circle = {8, 12, 7}, combined.shutterValue = 0x4000;
  area.area = {5, 3, 20, 12};
  StateFile overlay = state("overlay", 2048, 4096);
  overlay.overlay = true;
  const StateFile cases[] = {state("plain", 2048, 4096),
                             state("window", 1000, 600),
                             inverse,
                             rectangle,
                             circle,
                             polygon,
                             combined,
                             area,
                             overlay};
  for (const StateFile &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string statePath = file(c.name + "-ps.dcm");
    writeState(c, im, statePath);
    int w = 0, h = 0;
    std::vector<int> bitmap;
    const std::vector<int> theirs =
        dcmp2pgmLevels(dir(), imagePath, statePath, file(c.name + ".pgm"), &w, &h, &bitmap);
    ASSERT_FALSE(theirs.empty()) << "dcmp2pgm failed";

    DCdata *d = nullptr;
    DCODnewData(&d);
    DCODsetPath(d, statePath.c_str());
    ASSERT_EQ(DCODreadFile(d), 1);
    DCODpresentationState *ps = new DCODpresentationState;
    DCODparsePresentationState(ps, d);
    // The parsed state stays in use after this, while the data set is no longer needed.
    DCODdeleteData(&d);

    auto frame = frameOf(im);
    frame->presentationState = ps;
    Tile t(tileOn(frame.get(), w, h));
    Session session;
    t->ApplyDisplaySession(&session, nullptr, nullptr, nullptr, nullptr, 0);
    t->GetLutSet()->ApplyDisplaySession(&session, ps, frame.get());
    ASSERT_EQ(t->GetPresentationState(), ps);
    // The comparison takes one tile pixel for one image pixel, which holds at zoom 1 alone.
    ASSERT_TRUE(t->SetZoom(1));
    t->CenterOnVisibleRect();
    // dcmp2pgm (DCMTK 3.6.7) writes the whole image through the VOI and the
    // presentation LUT, without shutter and displayed area: the tile must
    // equal it wherever it shows image pixels, and show the shutter's level
    // on the pixels it hides.
    const int shutterLevel = MMrnd(c.shutterValue * 255.0 / 65535);
    const std::vector<int> a = c.area.empty() ? std::vector<int>{1, 1, kWidth, kHeight} : c.area;
    // Both corners count: the area from column 5 to 20 and row 3 to 12 is 16 by 10 pixels.
    const int tw = a[2] - a[0] + 1, th = a[3] - a[1] + 1;
    t->SetRect(RECT{0, 0, tw, th});
    // Centred anew because the rectangle has just changed size.
    t->CenterOnVisibleRect();
    const std::vector<int> ours = tileLevels(t.get(), tw, th);
    int hidden = 0, bad = 0;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        const int v = ours[size_t(y * tw + x)];
        // Moves from the tile's pixel to dcmp2pgm's whole image. With the area starting at column
        // 5, row 3, the tile's (0,0) is index 2 * 24 + 4 = 52.
        const size_t k = size_t((y + a[1] - 1) * w + x + a[0] - 1);
        const int theirsHere = theirs[k];
        // The overlay's pixels are dcmp2pgm's bitmap, drawn at the top level.
        if (c.overlay) {
          ASSERT_EQ(bitmap.size(), theirs.size()) << "no overlay bitmap";
          if (bitmap[k]) {
            EXPECT_EQ(v, kMMtopDisplayLevel) << x << "," << y;
            ++hidden;
            continue;
          }
        }
        // A pixel at the shutter's level counts as hidden when DCMTK's differs from it. Where the
        // two happen to agree it passes as an image pixel, so hidden can fall a little short of
        // the shutter's true size.
        if (!c.shapes.empty() && v == shutterLevel && std::abs(v - theirsHere) > 1) {
          ++hidden;
          continue;
        }
        // Counts every difference but reports the first three, to keep a failing run readable.
        if (std::abs(v - theirsHere) > 1 && ++bad < 4)
          ADD_FAILURE() << "(" << x << "," << y << ") ours " << v << " DCMTK " << theirsHere;
      }
    EXPECT_EQ(bad, 0);
    if (!c.shapes.empty() || c.overlay) {
      // Without this a tile that drew no shutter would pass, since all its pixels would equal
      // DCMTK's. The limit for the whole image is 384 / 8 = 48; the overlay sets 74 pixels, 60 in
      // the frame and 14 more on the diagonal.
      EXPECT_GT(hidden, tw * th / 8) << "the shutter or overlay covers its pixels";
    }
    // The frame holds a plain pointer to the state, so tile and frame go first and the state's
    // reference is released last.
    t.reset();
    frame.reset();
    RefObjectRelease(ps);
  }
}

}  // namespace
