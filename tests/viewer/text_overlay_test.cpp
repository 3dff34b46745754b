// The text overlay: block placement by hotspot and unit, tile fonts, edge
// labels under display orientations, tag clicks, window texts, and a 2x2
// mosaic with corner texts, letters, a ruler, a localizer inset and its
// lines against a golden PNG.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gp/GPobject.h"
#include "irc_fixture.h"
#include "platform-gdi/canvas.h"
#include "platform/win/user/msgbox.h"
#include "support/golden.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/render/MMscaleRuler.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextOverlay.h"

namespace {

using irctest::IrcFrame;

// A tag block with the same unit on both axes: unit 0 reads x and y as percentages of the area,
// unit 1 as pixels. The caller owns the block until it passes it to a configuration.
CMMtextInfoBlock *tagAt(int32_t hotspot, float x, float y, int32_t unit = 0) {
  CMMtextInfoBlock *b = CMMtextInfoBlock::CreateDefault("T", hotspot, x, y, 0, nullptr, true);
  b->SetUnits(unit, unit);
  return b;
}

// The area is passed by value and rewritten by the layout, so the returned copy is the block's
// final rectangle. The expanded text is dropped.
RECT place(HDC dc, const CMMtextInfoBlock *b, RECT area, uint32_t *flags = nullptr,
           CIrc *tile = nullptr) {
  std::string text;
  uint32_t f = 0;
  CMMtextInfoContext c;
  MMlayoutTextBlock(dc, text, area, std::string(), c, b, f, tile);
  if (flags) *flags = f;
  return area;
}

TEST(TextOverlay, BlocksPlacedByHotspotAndUnit) {
  // The canvas is much smaller than the area because this test reads rectangles, not pixels.
  Canvas canvas(10, 10);
  const RECT area = {0, 0, 200, 100};
  // A 12x12 tag box at the shrunk area's centre (100, 50) for every hotspot.
  const POINT topLeft[9] = {{100, 50}, {88, 50}, {100, 38}, {88, 38}, {94, 50},
                            {100, 44}, {94, 44}, {88, 44},  {94, 38}};
  // The hotspot names the point of the box that lands on the position: 0 to 3 are the corners
  // top-left, top-right, bottom-left and bottom-right, 4 the top middle, 5 the left middle, 6 the
  // centre, 7 the right middle and 8 the bottom middle. For hotspot 3 the box ends at (100, 50),
  // so it starts at (88, 38).
  for (int h = 0; h < 9; ++h) {
    CMMtextInfoBlock *b = tagAt(h, 50, 50);
    RECT r = place(canvas.dc(), b, area);
    EXPECT_EQ(r.left, topLeft[h].x) << h;
    EXPECT_EQ(r.top, topLeft[h].y) << h;
    EXPECT_EQ(r.right - r.left, 12);
    delete b;
  }
  // The area shrinks by 2 on each side to {2, 2, 198, 98}. At 100 percent the bottom-right corner
  // is (198, 98), giving 186 and 86 for a 12 pixel box. A pixel offset of -10 counts from the
  // right edge, 198 - 10 = 188. In the third case the corner at (7, 7) would put the box at (-5,
  // -5): its top is moved down to 2 while its left stays at -5.
  struct Case {
    const char *what;
    int32_t hotspot, unit;
    float x, y;
    RECT want;
  } cases[] = {
      {"bottom-right corner, 2 inside", 3, 0, 100, 100, {186, 86, 198, 98}},
      {"-10 pixels, hotspot 1", 1, 1, -10, 5, {176, 7, 188, 19}},
      {"negative x and y move down", 3, 1, 5, 5, {-5, 2, 7, 14}},
      {"pixels from the top-left", 0, 1, 10, 20, {12, 22, 24, 34}},
  };
  for (const Case &c : cases) {
    CMMtextInfoBlock *b = tagAt(c.hotspot, c.x, c.y, c.unit);
    RECT r = place(canvas.dc(), b, area);
    EXPECT_EQ(r.left, c.want.left) << c.what;
    EXPECT_EQ(r.top, c.want.top) << c.what;
    EXPECT_EQ(r.right, c.want.right) << c.what;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.what;
    delete b;
  }
  // A calliper becomes its ruler segment on the unshrunk area; the side
  // code replaces the flags.
  CMMtextInfoBlock *cal = tagAt(8, 10, 90);
  cal->SetType(CMMtextInfoBlock::TypeCalliper);
  uint32_t flags = 0;
  RECT r = place(canvas.dc(), cal, area, &flags);
  EXPECT_EQ(flags, uint32_t(MM_RULER_BOTTOM));
  // The x of 10 percent is an inset from both ends: 10 percent of 200 is 20, so the segment runs
  // from 20 to 180. The y of 90 percent gives 90 of 100.
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.right, 180);
  EXPECT_EQ(r.top, 90);
  delete cal;
  // A localizer block: the fitted inset scaled by its percent view.
  CMMtextInfoBlock *loc = tagAt(0, 0, 0);
  loc->SetType(CMMtextInfoBlock::TypeLocalizer);
  auto *settings = new CMMlocalizerSettings;
  loc->SetLocalizer(settings);
  // The block holds its own reference to the settings, so the creator's can go.
  settings->Release();
  IrcFrame frame(8, 8, {});
  CIrc *tile = irctest::tileOn(&frame, 8, 8);
  r = place(canvas.dc(), loc, area, nullptr, tile);
  // The 8x8 tile is square, so the inset is square too, although the area is twice as wide as it
  // is high.
  EXPECT_EQ(r.right - r.left, 30);
  EXPECT_EQ(r.bottom - r.top, 30);
  tile->Release();
  delete loc;
  // Text blocks take their text's size; justification adds its flag.
  const char *lines[] = {"Hello", nullptr};
  CMMtextInfoBlock *text = CMMtextInfoBlock::CreateDefault("X", 3, 100, 100, 2, lines);
  r = place(canvas.dc(), text, area, &flags);
  // The justification 2 given to CreateDefault comes back combined with the 0x800 of the text
  // flags. The assignment also replaces the ruler code left in flags by the calliper.
  EXPECT_EQ(flags, uint32_t(0x800 | 2));
  EXPECT_EQ(r.right, 198);
  // The width depends on the font, so it has just a lower bound, while the right edge is fixed by
  // the hotspot.
  EXPECT_GT(r.right - r.left, 10);
  delete text;
}

TEST(TextOverlay, TileFonts) {
  LOGFONTA large, small;
  EXPECT_EQ(MMcreateTileFont(large, small, 254, 254, 1280, 1024), 13);
  // A negative lfHeight asks for a character height instead of a cell height. The function returns
  // the large font's height without the sign.
  EXPECT_EQ(large.lfHeight, -13);
  EXPECT_EQ(small.lfHeight, -8);
  EXPECT_STREQ(large.lfFaceName, "Arial");
  EXPECT_EQ(large.lfWeight, 500);
  // The same tile gets a larger font on a larger screen.
  EXPECT_EQ(MMcreateTileFont(large, small, 254, 254, 1920, 1200), 19);
  // Scaling 13 by 20/254 would give about 1, so the size does not follow a tiny tile all the way
  // down.
  EXPECT_EQ(MMcreateTileFont(large, small, 20, 20, 640, 480), 9);
  EXPECT_EQ(MMcreateTileFont(large, small, 2000, 1000, 800, 600), 43);
}

TEST(TextOverlay, EdgeLabels) {
  // Patient axes run towards the left (x), the back (y) and the head (z). A row of {1, 0, 0}
  // therefore goes from R at the left edge to L at the right edge, and a column of {0, 0, -1} from
  // H down to F. In the oblique row 0.8 outweighs 0.6, so the x letter comes before the y letter.
  // State 1 swaps left and right; state 4 swaps both pairs.
  struct Case {
    const char *what;
    MMvec3 row, column;
    int32_t state;
    const char *top, *bottom, *left, *right;
  } cases[] = {
      {"axial", {1, 0, 0}, {0, 1, 0}, 0, "A", "P", "R", "L"},
      {"axial, oblique row", {0.8f, 0.6f, 0}, {0, 1, 0}, 0, "A", "P", "RA", "LP"},
      {"coronal", {1, 0, 0}, {0, 0, -1}, 0, "H", "F", "R", "L"},
      {"coronal mirrored", {1, 0, 0}, {0, 0, -1}, 1, "H", "F", "L", "R"},
      {"axial turned 180", {1, 0, 0}, {0, 1, 0}, 4, "P", "A", "L", "R"},
  };
  for (const Case &c : cases) {
    IrcFrame frame(8, 8, {});
    // The constructor takes the column before the row, the reverse of their order in Case.
    auto *o = new CMMimageOrientation(c.column, c.row);
    frame.SetOrientation(o);
    o->Release();
    CIrc *tile = irctest::tileOn(&frame, 8, 8);
    tile->SetOrientation(c.state);
    std::string top, bottom, left, right;
    EXPECT_EQ(MMgetEdgeLabels(tile, top, bottom, left, right), 1) << c.what;
    EXPECT_EQ(top, c.top) << c.what;
    EXPECT_EQ(bottom, c.bottom) << c.what;
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_EQ(right, c.right) << c.what;
    // The tile refers to the frame on the stack, so it must go before the iteration ends.
    tile->Release();
  }
  IrcFrame bare(8, 8, {});
  CIrc *tile = irctest::tileOn(&bare, 8, 8);
  std::string t, b, l, r;
  // Without an orientation the result is 0 and the four labels are empty.
  EXPECT_EQ(MMgetEdgeLabels(tile, t, b, l, r), 0);
  EXPECT_TRUE(t.empty() && b.empty() && l.empty() && r.empty());
  tile->Release();
}

// A layout of tiles of equal size, columns x rows.
struct Layout : CMMtextLayoutSource {
  std::vector<CIrc *> tiles;
  int columns = 2, size = 128;
  int GetTileCount() override { return int(tiles.size()); }
  // Tiles are numbered from 1, hence the i - 1 here and in GetTileRect.
  CIrc *GetTileIrc(int i) override { return tiles[size_t(i - 1)]; }
  RECT GetTileRect(int i) override {
    // With 2 columns of 128 pixels, tile 3 has index 2 and so starts at (0, 128).
    const int x = (i - 1) % columns * size, y = (i - 1) / columns * size;
    return RECT{x, y, x + size, y + size};
  }
};

// Takes over the caller's references to both configurations, either of which may be null. The
// caller must release the returned pair.
CMMtextInfoConfigPair *pairOf(CMMtextInfoConfig *window, CMMtextInfoConfig *image) {
  auto *pair = new CMMtextInfoConfigPair;
  pair->SetConfig(1, window);
  pair->SetConfig(2, image);
  if (window) window->Release();
  if (image) image->Release();
  return pair;
}

// The image configuration paired with a window configuration of one block,
// "Image <its DICOM image number>".
CMMtextInfoConfigPair *withImageNumberWindow(CMMtextInfoConfig *image) {
  auto *window = new CMMtextInfoConfig;
  const char *lines[] = {"Image $VarDicomImageNumber$", nullptr};
  window->AddBlock(-1, CMMtextInfoBlock::CreateDefault("W", 0, 0, 0, 0, lines));
  return pairOf(window, image);
}

TEST(TextOverlay, TagClicksAndWindowTexts) {
  // Clears earlier prompts so that the counts checked below belong to this test.
  UserResetPrompts();
  IrcFrame frame(8, 8, {});
  CIrc *tile = irctest::tileOn(&frame, 128, 128);
  auto *image = new CMMtextInfoConfig;
  image->m_showOrientations = 0;
  image->AddBlock(-1, tagAt(3, 100, 100));
  CMMtextInfoConfigPair *pair = withImageNumberWindow(image);
  tile->SetTextInfoConfig(pair);
  // Must be set before DrawView, which expands the variables into the item texts.
  frame.imageNumber = 9;
  Layout layout;
  layout.tiles = {tile};
  Canvas canvas(128, 128, RGB(0, 0, 0));
  CMMtextOverlay overlay;
  overlay.DrawView(canvas.dc(), pair, &layout, RECT{0, 0, 128, 128}, nullptr, 1280, 1024);
  ASSERT_EQ(overlay.GetWindowItems().size(), 1u);
  EXPECT_EQ(overlay.GetWindowItems()[0].text, "Image 9");
  ASSERT_EQ(overlay.GetImageItems().size(), 1u);
  const RECT box = overlay.GetImageItems()[0].rect;
  EXPECT_EQ(box.right, 126);
  // The 12 pixel tag box ends 2 pixels inside the 128 pixel tile and so covers 114 to 126 on both
  // axes: (120, 120) hits it and (10, 10) misses.
  EXPECT_TRUE(overlay.HitTestHotspot(120, 120));
  EXPECT_FALSE(overlay.HitTestHotspot(10, 10));
  EXPECT_EQ(overlay.OnWindowHotspotClick(10, 10, tile), 0);
  // The result says whether the click hit a tag, not whether anything changed: it is 1 even
  // without a tile.
  EXPECT_EQ(overlay.OnWindowHotspotClick(120, 120, nullptr), 1);
  // A frame still loading: the warning, nothing changes.
  frame.loaded = 0;
  // The answer has to be queued before the click that raises the message box.
  UserScriptMessageBox(IDOK);
  EXPECT_EQ(overlay.OnWindowHotspotClick(120, 120, tile), 1);
  EXPECT_EQ(frame.GetStoredWindow()->m_flag, 0);
  EXPECT_EQ(UserTakePrompts().size(), 1u);
  frame.loaded = 1;
  irctest::setWindow(tile, 40, 400);
  frame.SetIntercept(0);
  // The tag works as a switch: this click stores the tile's current window in the frame and sets
  // the flag, and the next click clears it.
  EXPECT_EQ(overlay.OnWindowHotspotClick(120, 120, tile), 1);
  EXPECT_EQ(frame.GetStoredWindow()->m_flag, 1);
  EXPECT_EQ(frame.GetStoredWindow()->m_width, 400.0f);
  // Painting fills a set tag box with the text colour (white).
  overlay.Paint(canvas.dc(), 0, 0, 1280, 1024);
  // Five pixels inside the box, so the sample is taken from the filling and not from the border.
  EXPECT_EQ(canvas.at(box.left + 5, box.top + 5), RGB(255, 255, 255));
  EXPECT_EQ(overlay.OnWindowHotspotClick(120, 120, tile), 1);
  EXPECT_EQ(frame.GetStoredWindow()->m_flag, 0);
  // The override record decides, and a disabled configuration draws nothing.
  CMMtextOverride none;
  none.windowTexts = none.imageTexts = 0;
  overlay.DrawView(canvas.dc(), pair, &layout, RECT{0, 0, 128, 128}, &none, 1280, 1024);
  // Both lists were filled by the earlier DrawView, so a new one must also clear what it no longer
  // shows.
  EXPECT_TRUE(overlay.GetWindowItems().empty());
  EXPECT_TRUE(overlay.GetImageItems().empty());
  pair->GetConfig(1)->m_enabled = 0;
  overlay.DrawView(canvas.dc(), pair, &layout, RECT{0, 0, 128, 128}, nullptr, 1280, 1024);
  EXPECT_TRUE(overlay.GetWindowItems().empty());
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
  tile->SetTextInfoConfig(nullptr);
  pair->Release();
  tile->Release();
}

// Corner texts keep clear of the orientation letters: a line long enough to
// run under the top letter (a long name) is cut before it and marked as
// cut, in the window's text and in a tile's right-justified text; a line
// beside no letter stays whole.
TEST(TextOverlay, CornerTextsKeepClearOfTheLetters) {
  // A size of its own: the kTile of 128 used by the mosaic is declared further down.
  constexpr int kTile = 256;
  IrcFrame frame(8, 8, {});
  auto *o = new CMMimageOrientation(MMvec3{0, 1, 0}, MMvec3{1, 0, 0});  // axial: "A" on top
  frame.SetOrientation(o);
  o->Release();
  CIrc *tile = irctest::tileOn(&frame, kTile, kTile);
  const std::string name(60, 'W');
  const char *lines[] = {name.c_str(), "Short", nullptr};
  auto *image = new CMMtextInfoConfig;
  // Anchored at the top right corner while the window block starts at the top left, so both long
  // lines run towards the letter in the middle of the top edge.
  image->AddBlock(
      -1, CMMtextInfoBlock::CreateDefault("NE", 1, 100, 0, CMMtextInfoBlock::JustifyRight, lines));
  auto *window = new CMMtextInfoConfig;
  window->AddBlock(-1, CMMtextInfoBlock::CreateDefault("NW", 0, 0, 0, 0, lines));
  CMMtextInfoConfigPair *pair = pairOf(window, image);
  tile->SetTextInfoConfig(pair);
  Layout layout;
  layout.tiles = {tile};
  layout.size = kTile;
  Canvas canvas(kTile, kTile, RGB(0, 0, 0));
  CMMtextOverlay overlay;
  overlay.DrawView(canvas.dc(), pair, &layout, RECT{0, 0, kTile, kTile}, nullptr, 1280, 1024);
  // Starts with the window's items, then the loop adds the tile's text and separates out the
  // letters.
  std::vector<CMMtextOverlayItem> texts = overlay.GetWindowItems(), letters;
  for (const CMMtextOverlayItem &item : overlay.GetImageItems())
    (item.kind == CMMtextOverlayItem::KindLetters ? letters : texts).push_back(item);
  // With either list empty the loops below would pass without comparing anything.
  ASSERT_EQ(letters.size(), 4u);
  ASSERT_EQ(texts.size(), 2u);
  for (const CMMtextOverlayItem &text : texts) {
    // The two texts differ in their justification flag, so the trace tells which one failed.
    SCOPED_TRACE(text.flags);
    for (const CMMtextOverlayItem &letter : letters) {
      RECT both;
      EXPECT_FALSE(IntersectRect(&both, &text.rect, &letter.rect)) << letter.text;
    }
    const size_t lineEnd = text.text.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    const std::string first = text.text.substr(0, lineEnd);
    // The cut line must be a true prefix of the name followed by three dots: a result of 20
    // characters has to be 17 times W and "...". The lower bound of 3 makes sure some of the name
    // is left.
    EXPECT_LT(first.size(), name.size());
    EXPECT_GT(first.size(), 3u);
    EXPECT_EQ(first, name.substr(0, first.size() - 3) + "...");
    // The second line sits below the top letter and must not be cut along with the first.
    EXPECT_EQ(text.text.substr(lineEnd + 1), "Short");
  }
  tile->SetTextInfoConfig(nullptr);
  pair->Release();
  tile->Release();
}

// The view lays its texts out on a plain memory device context (the screen's
// copies the whole screen first): the items must be those laid out on the
// screen's device context.
TEST(TextOverlay, LaidOutOnAMemoryDcAsOnTheScreens) {
  IrcFrame frame(8, 8, {});
  CIrc *tile = irctest::tileOn(&frame, 128, 128);
  auto *image = new CMMtextInfoConfig;
  const char *corner[] = {"Im $VarImageNumber$", "Wide text, two lines", nullptr};
  for (int32_t hotspot : {0, 2, 4, 8})
    image->AddBlock(-1, CMMtextInfoBlock::CreateDefault("C", hotspot, 0, 0, 0, corner));
  CMMtextInfoConfigPair *pair = withImageNumberWindow(image);
  tile->SetTextInfoConfig(pair);
  frame.imageNumber = 7;
  Layout layout;
  layout.tiles = {tile};
  // Turns each item into one string of text, rectangle and flags, so that comparing the two
  // vectors covers placement and formatting as well as wording. A new overlay per call keeps the
  // runs independent.
  auto laidOut = [&](HDC dc) {
    CMMtextOverlay overlay;
    overlay.DrawView(dc, pair, &layout, RECT{0, 0, 128, 128}, nullptr, 1280, 1024);
    std::vector<std::string> items;
    for (const auto *list : {&overlay.GetWindowItems(), &overlay.GetImageItems()})
      for (const CMMtextOverlayItem &i : *list)
        items.push_back(i.text + " " + std::to_string(i.rect.left) + "," +
                        std::to_string(i.rect.top) + "," + std::to_string(i.rect.right) + "," +
                        std::to_string(i.rect.bottom) + " " + std::to_string(i.flags));
    return items;
  };
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  const std::vector<std::string> onScreen = laidOut(screen);
  // A context from GetDC goes back with ReleaseDC, while one from CreateCompatibleDC is destroyed
  // with DeleteDC.
  ReleaseDC(nullptr, screen);
  // A new memory context has just a 1x1 monochrome bitmap selected, so the layout must not depend
  // on the surface behind it.
  HDC memory = CreateCompatibleDC(nullptr);
  const std::vector<std::string> onMemory = laidOut(memory);
  DeleteDC(memory);
  // One window block and four image blocks; without this check two empty results would compare as
  // equal.
  EXPECT_EQ(onScreen.size(), 5u);
  EXPECT_EQ(onMemory, onScreen);
  tile->SetTextInfoConfig(nullptr);
  pair->Release();
  tile->Release();
}

// ---- the golden mosaic -----------------------------------------------------------

constexpr int kTile = 128;

// Owns the frames, the tiles and the scout. It is declared first in the test, so it is destroyed
// after the layout, canvas and overlay that use its tiles.
struct Mosaic {
  std::vector<IrcFrame *> frames;
  std::vector<CIrc *> tiles;
  IrcFrame *scoutFrame;
  CIrc *scout;

  static IrcFrame *frameWith(int32_t size, MMvec3 row, MMvec3 column, MMvec3 origin) {
    std::vector<int32_t> v(size_t(size) * size);
    // A checkerboard of 8 pixel squares over a diagonal ramp: (7, 0) gives 7, while (8, 0) lies in
    // the next square and gives 100 + 8 = 108. A shifted or flipped tile therefore shows in the
    // golden image.
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) v[size_t(y) * size + x] = ((x / 8 + y / 8) % 2) * 100 + x + y;
    auto *f = new IrcFrame(size, size, v);
    f->calibrated = 1;
    auto *o = new CMMimageOrientation(column, row);
    f->SetOrientation(o);
    o->Release();
    f->SetPosition(new MMvec3(origin));
    return f;
  }
  Mosaic() {
    // Four axial slices and a sagittal scout through the middle of them.
    for (int i = 0; i < 4; ++i) {
      // The slices lie at z = 0, 10, 20 and 30 and carry the image numbers 1 to 4.
      IrcFrame *f = frameWith(kTile, {1, 0, 0}, {0, 1, 0}, {0, 0, float(10 * i)});
      f->imageNumber = uint32_t(i + 1);
      frames.push_back(f);
      CIrc *t = irctest::tileOn(f, kTile, kTile);
      t->m_imageNumber = int32_t(i + 1);
      irctest::setWindow(t, 150, 300);
      tiles.push_back(t);
    }
    // The scout lies in the plane x = 64, halfway across 128. Its rows start at z = 60, above the
    // highest slice, and run towards lower z.
    scoutFrame = frameWith(kTile, {0, 1, 0}, {0, 0, -1}, {64, 0, 60});
    scout = irctest::tileOn(scoutFrame, kTile, kTile);
    irctest::setWindow(scout, 150, 300);
  }
  ~Mosaic() {
    // The tiles let go of the pair and the scout before they are released, and the frames go last
    // because the tiles refer to them.
    for (CIrc *t : tiles) {
      t->SetTextInfoConfig(nullptr);
      t->SetLocalizerSource(nullptr);
      t->Release();
    }
    scout->Release();
    for (IrcFrame *f : frames) delete f;
    delete scoutFrame;
  }
};

TEST(TextOverlay, GoldenMosaic) {
  Mosaic m;
  auto *image = new CMMtextInfoConfig;
  const char *corner[] = {"Im $VarImageNumber$/4", "$VarNbColumnsXLines$", nullptr};
  image->AddBlock(-1, CMMtextInfoBlock::CreateDefault("Corner", 0, 0, 0, 0, corner));
  // On a 128 pixel tile the 25 percent inset is 32, so the ruler runs from 32 to 96.
  CMMtextInfoBlock *ruler = tagAt(8, 25, 80);
  ruler->SetType(CMMtextInfoBlock::TypeCalliper);
  image->AddBlock(-1, ruler);
  CMMtextInfoBlock *inset = tagAt(3, 100, 100);
  inset->SetType(CMMtextInfoBlock::TypeLocalizer);
  auto *settings = new CMMlocalizerSettings;
  settings->m_visible = 1;
  settings->m_showBounds = 1;
  settings->m_percentView = 0.4f;
  inset->SetLocalizer(settings);
  settings->Release();
  image->AddBlock(-1, inset);
  image->AddBlock(-1, tagAt(1, 100, 0));
  auto *window = new CMMtextInfoConfig;
  // Switches the window texts off, leaving the tiles' own texts in the picture.
  window->m_enabled = 0;
  CMMtextInfoConfigPair *pair = pairOf(window, image);

  Layout layout;
  layout.tiles = m.tiles;
  for (CIrc *t : m.tiles) {
    t->SetTextInfoConfig(pair);
    t->SetLocalizerSource(m.scout);
  }

  Canvas canvas(2 * kTile, 2 * kTile, RGB(0, 0, 0));
  // Tiles render into the canvas through an engine image over its pixels.
  for (size_t i = 0; i < m.tiles.size(); ++i) {
    GPobject *dest = GPnewObject(GP_KIND_IMAGE, "tile");
    ASSERT_EQ(GPallocObject(dest, kTile, kTile, 0, 1, 'L', 0.0), 0);
    RECT region = {0, 0, kTile, kTile};
    ASSERT_EQ(m.tiles[i]->Render(dest, region, 0, 0, 0, 0), MM_RENDER_DRAWN);
    const uint32_t *px = static_cast<const uint32_t *>(GPgetData(dest));
    const RECT r = layout.GetTileRect(int(i) + 1);
    // Copied row by row because a canvas row is 256 pixels wide and a tile row 128. Tile 4 starts
    // at pixel 128 * 256 + 128 = 32896.
    for (int y = 0; y < kTile; ++y)
      std::memcpy(canvas.bits() + (r.top + y) * canvas.width() + r.left, px + y * kTile,
                  kTile * sizeof(uint32_t));
    // px points into this object's data, so it can be freed only after the copy.
    GPfreeObject(dest);
  }
  CMMtextOverlay overlay;
  overlay.DrawView(canvas.dc(), pair, &layout, RECT{0, 0, 2 * kTile, 2 * kTile}, nullptr, 1280,
                   1024);
  // Comes after DrawView has laid out the items and before Paint draws them. The first and last
  // tiles are the slices at z = 0 and z = 30.
  for (CIrc *t : m.tiles) t->UpdateLocalizer(m.tiles.front(), m.tiles.back());
  overlay.Paint(canvas.dc(), 0, 0, 1280, 1024);
  // Compares the canvas after the overlay has been painted over the tile pixels, so a change in
  // either one shows.
  testsupport::expectGolden(canvas.bits(), canvas.width(), canvas.height(),
                            std::string(QY_TEST_DATA) + "/viewer/text_overlay_mosaic.png",
                            "viewer-text-overlay-mosaic.png");
  pair->Release();
}

}  // namespace
