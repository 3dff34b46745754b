// The mosaic view in an MDI child on the headless screen: what it paints
// (layout bitmap at the layout offset, black elsewhere, selection frame,
// side bar, texts; partial repaints that join without a seam), layouts and
// their refusals, stepping under the loop modes, collapsing, fitting, the
// view-key callback, the nearest tile of stack synchronisation and the
// export layout.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "graphics/GRcore.h"
#include "graphics/GRmanager.h"
#include "graphics/GRsettings.h"
#include "mosaic_view_fixture.h"
#include "platform-user/harness.h"
#include "ui/fixture.h"
#include "ui/QyUIIconMenu.h"
#include "viewer/interact/MMcolorBarDib.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/model/MMmessages.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextInfoManager.h"
#include "viewer/textinfo/MMtextInfoPairs.h"
#include "viewer/textinfo/MMtextOverlay.h"
#include "viewer/views/MMmosaicGrid.h"

using namespace mosaictest;

namespace {

// Written 0x00RRGGBB like the pixels capture returns, so they compare directly. GDI brushes take
// the opposite byte order, which is why the canary brushes below are built with RGB().
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0, kCanary = 0x00FF00;
// The patterned selection frame, one byte per row, leftmost pixel in the
// high bit; a set bit shows the background colour (black).
constexpr uint8_t kPatternRows[8] = {0xC3, 0xC3, 0x3C, 0x3C, 0x3C, 0x3C, 0xC3, 0xC3};

// Makes the view draw the patterned selection frame instead of the red one. The first test
// installs it for its workspace cases and passes the same flag to expectedPicture.
class WorkspaceHost : public CMMdisplayHost {
 public:
  bool GetWorkspaceColor() override { return true; }
};

// Loop mode and display host are set through static or free functions and so outlive a single
// view. Both are put back after each test, or a failed assertion that leaves a test early would
// change the next one.
class MosaicView : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    MMregisterViewerMessages();
    CMMview::SetLoopMode(CMMview::LoopStop);
  }
  void TearDown() override {
    CMMview::SetLoopMode(CMMview::LoopStop);
    MMsetDisplayHost(nullptr);
    // Messages still queued are dispatched before the base class tears down what they may refer
    // to.
    harness::pump();
    harness::UserTest::TearDown();
  }
};

// Every pixel of the client: the expected picture, built from the layout
// bitmap, the selection frame and the side bar drawn on their own.
std::vector<uint32_t> expectedPicture(CMMviewMosaic *view, SIZE client, bool pattern) {
  // Starts out black, so whatever the layout, frame and bar leave uncovered must be black in the
  // window too. The three are laid over each other in that order and the later one wins where they
  // overlap.
  std::vector<uint32_t> out(size_t(client.cx) * client.cy, kBlack);
  CDIBlayout *layout = view->GetLayout();
  // The division drops the remainder, so a spare pixel falls to the right or the bottom. With a
  // client 427 wide and a layout 424 wide the offset is 1: one black column on the left, two on
  // the right.
  const POINT offset = {LONG((client.cx - layout->GetSize().cx) / 2),
                        LONG((client.cy - layout->GetSize().cy) / 2)};
  // Clips to the client. The selection frame reaches outside its tile and may pass the client's
  // edge, where an unchecked index would land in a neighbouring row or outside the vector.
  auto put = [&](int32_t x, int32_t y, uint32_t v) {
    if (x >= 0 && y >= 0 && x < client.cx && y < client.cy) out[size_t(y) * client.cx + x] = v;
  };
  const CSize dib = layout->GetSize();
  for (int32_t y = 0; y < dib.cy; ++y)
    for (int32_t x = 0; x < dib.cx; ++x)
      put(x + offset.x, y + offset.y, irctest::pixelAt(layout->GetDibImage(), x, y));
  // The frame: the tile rectangle grown by 2, one pixel wide.
  RECT g = layout->GetTileRect(layout->GetActiveTile());
  OffsetRect(&g, offset.x, offset.y);
  InflateRect(&g, 2, 2);
  // The pattern's phase comes from the client coordinates, not from the frame's corner, so a
  // partial repaint has to continue it. At (2, 0) the row is 0xC3 and bit 5 is clear, giving
  // white; at (2, 2) the row is 0x3C and bit 5 is set, giving black.
  auto frame = [&](int32_t x, int32_t y) {
    const bool set = (kPatternRows[y & 7] >> (7 - (x & 7))) & 1;
    put(x, y, pattern ? (set ? kBlack : kWhite) : kRed);
  };
  // The right and bottom of a RECT are exclusive, hence the - 1. Corners are written twice with
  // the same value.
  for (int32_t x = g.left; x < g.right; ++x) frame(x, g.top), frame(x, g.bottom - 1);
  for (int32_t y = g.top; y < g.bottom; ++y) frame(g.left, y), frame(g.right - 1, y);
  // The side bar at the layout's right edge, as it draws itself.
  CMMcolorBarDib *bar = view->GetSideBar();
  // Drawn through the bar's own Draw into a separate bitmap, so this checks where the view puts
  // the bar and that nothing covers it, not how the bar looks by itself.
  if (bar && view->IsColorBarShown()) {
    const CSize b = bar->GetSize();
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, b.cx, b.cy);
    HGDIOBJ old = SelectObject(mem, bitmap);
    bar->Draw(CDC::FromHandle(mem), 0, 0, b.cx, b.cy, 0, 0, view->GetCurrentTile()->GetPalette());
    for (int32_t y = 0; y < b.cy; ++y)
      for (int32_t x = 0; x < b.cx; ++x)
        put(offset.x + dib.cx - b.cx + x, offset.y + y, GetPixel(mem, x, y) & 0xFFFFFF);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
  }
  return out;
}

// The first differing pixel, "" when none.
std::string firstDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b,
                            int32_t width) {
  // Compares the common length only; differing sizes are reported when that part is equal. The
  // text result lets EXPECT_EQ against "" print the place and both colours.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) {
      char text[96];
      // Pixels are stored row by row, so index 205 at width 100 is (5, 2).
      std::snprintf(text, sizeof text, "at (%d, %d): %06x != %06x", int(i % width), int(i / width),
                    a[i], b[i]);
      return text;
    }
  return a.size() == b.size() ? "" : "sizes differ";
}

// The whole client painted now.
void paintNow(CMMviewMosaic *view) {
  // Pending size and paint messages are handled first, so the picture taken afterwards belongs to
  // the settled layout. UpdateWindow then sends the paint at once instead of leaving it in the
  // queue.
  harness::pump();
  view->Invalidate(FALSE);
  view->UpdateWindow();
}

// Paints the rectangle over with the canary, then lets the view repaint it.
void repaint(CMMviewMosaic *view, const RECT &r) {
  // The canary goes straight onto the window, before the rectangle is invalidated. Any pixel the
  // view fails to paint stays green and shows up in the comparison.
  HDC dc = GetDC(view->m_hWnd);
  HBRUSH canary = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(dc, &r, canary);
  DeleteObject(canary);
  ReleaseDC(view->m_hWnd, dc);
  // FALSE asks for no background erase, so the view's own painting has to cover the canary.
  view->InvalidateRect(&r, FALSE);
  view->UpdateWindow();
}

// The frame shown in tile i.
CMMframe *tileFrame(CMMviewMosaic *view, int32_t i) {
  // Tiles count from 1. A tile without an image gives null, which the callers then see as a
  // mismatch with the expected frame.
  CIrc *t = view->GetLayout()->GetTileIrc(i);
  return t ? t->GetFrame() : nullptr;
}

// Frames count from 0, so a view showing the series from its start has seriesFrame(w, i - 1) in
// tile i.
CMMframe *seriesFrame(MosaicWindow &w, int32_t k) { return w.series->GetFrameAt(k); }

}  // namespace

// Builds the picture up in stages: bitmap with frame and side bar, then window texts, then an
// annotation. After each stage a full paint is captured, one odd rectangle is spoiled and
// repainted, and the whole client must equal the full paint again. Each capture is also the
// reference for the next stage, so the stages cannot be reordered.
TEST_F(MosaicView, PaintsTheLayoutBitmapWithFrameSideBarAndTexts) {
  struct Case {
    bool workspace;
    int32_t columns, rows, selected;
  } cases[] = {{false, 3, 2, 2}, {true, 3, 2, 5}, {true, 2, 2, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows << " workspace " << c.workspace);
    // Declared before the window, so it is destroyed after it; the view can ask the host for as
    // long as it exists.
    WorkspaceHost host;
    MMsetDisplayHost(c.workspace ? &host : nullptr);
    // Eight frames fill the largest layout here, 3 x 2, so no tile is empty. The odd outer size
    // helps to leave a margin round the layout and so a nonzero offset.
    MosaicWindow w(8, 32, RECT{0, 0, 437, 341}, c.columns, c.rows);
    CMMviewMosaic *view = w.view;
    ASSERT_NE(view->GetGrid(), nullptr);
    CDIBlayout *layout = view->GetLayout();
    ASSERT_EQ(layout->GetTileCount(), c.columns * c.rows);
    // Each tile's centre names its frame: grey levels rise with the frame.
    uint32_t previous = 0;
    for (int32_t i = 1; i <= layout->GetTileCount(); ++i) {
      ASSERT_EQ(tileFrame(view, i), seriesFrame(w, i - 1));
      const RECT r = layout->GetTileRect(i);
      // The centre is far from the two corner pixels that hold 0 and kStoredMax, so it shows the
      // frame's own value. Frames 0, 1 and 2 hold 100, 160 and 220 in a window of 0 to 1000, each
      // brighter than the one before.
      const uint32_t centre =
          irctest::pixelAt(layout->GetDibImage(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      EXPECT_GT(centre & 0xFF, previous & 0xFF) << "tile " << i;
      EXPECT_EQ(centre >> 16, centre & 0xFF) << "grey";
      previous = centre;
    }
    // A false result is accepted when the wanted tile is the active one already, as tile 1 may be
    // in the third case.
    ASSERT_TRUE(view->SelectTile(c.selected) || layout->GetActiveTile() == c.selected);
    // The switch is a bit in the current tile's settings, so it is set after the selection;
    // RefreshSideBar then makes the view act on it.
    view->GetCurrentTile()->GetDisplaySettings()->m_viewFlags |= 1;  // the side bar switch
    view->RefreshSideBar(TRUE);
    ASSERT_EQ(view->GetSideBar()->GetSize().cy, layout->GetSize().cy);
    paintNow(view);
    const SIZE client = w.client();
    const std::vector<uint32_t> full = capture(view->m_hWnd, client.cx, client.cy);
    EXPECT_EQ(firstDifference(full, expectedPicture(view, client, c.workspace), client.cx), "");

    // A repaint of a rectangle away from the origin, crossing the frame at
    // an odd place, equals that part of the full paint.
    RECT part = layout->GetTileRect(c.selected);
    OffsetRect(&part, (client.cx - layout->GetSize().cx) / 2,
               (client.cy - layout->GetSize().cy) / 2);
    // The left, top and bottom lines of the frame lie 1 or 2 pixels outside the tile, so this
    // rectangle cuts them; its right side ends 9 pixels inside the tile and leaves the right line
    // alone. A pattern restarted at the rectangle's corner would not join up with the rest.
    part = RECT{part.left - 5, part.top - 3, part.right - 9, part.bottom + 7};
    repaint(view, part);
    // The whole client is compared, so painting outside the invalid rectangle would be caught as
    // well.
    EXPECT_EQ(firstDifference(capture(view->m_hWnd, client.cx, client.cy), full, client.cx), "");

    // With window texts: they are drawn, and partial repaints still join.
    auto *window = new CMMtextInfoConfig;
    // The list of lines ends with a null pointer.
    const char *lines[] = {"Image $VarDicomImageNumber$ of the series", nullptr};
    window->AddBlock(-1, CMMtextInfoBlock::CreateDefault("W", 0, 0, 0, 0, lines));
    auto *image = new CMMtextInfoConfig;
    image->m_showOrientations = 0;
    auto *pair = new CMMtextInfoConfigPair;
    // Slot 1 takes the configuration of the window's texts, slot 2 that of the tiles' images. The
    // test gives up its own references once the pair has them, and the pair's once the view has
    // it.
    pair->SetConfig(1, window);
    pair->SetConfig(2, image);
    window->Release();
    image->Release();
    MMtextInfoRequest request;
    request.pair = pair;
    view->SelectTextInfoConfig(request);
    pair->Release();
    ASSERT_NE(view->GetTextOverlay(), nullptr);
    ASSERT_EQ(view->GetTextOverlay()->GetWindowItems().size(), 1u);
    paintNow(view);
    const std::vector<uint32_t> texts = capture(view->m_hWnd, client.cx, client.cy);
    // Without this check the comparison after the repaint would also pass if no text were drawn at
    // all.
    EXPECT_NE(firstDifference(texts, full, client.cx), "") << "no text drawn";
    const RECT box = view->GetTextOverlay()->GetWindowItems()[0].rect;
    // Begins inside the text box and ends 4 pixels before its right side, so the edges of the
    // repaint run through the text. The box is in layout coordinates and needs the same offset as
    // the tiles.
    RECT across{box.left + 3, box.top + 2, box.right - 4, box.bottom + 40};
    OffsetRect(&across, (client.cx - layout->GetSize().cx) / 2,
               (client.cy - layout->GetSize().cy) / 2);
    repaint(view, across);
    EXPECT_EQ(firstDifference(capture(view->m_hWnd, client.cx, client.cy), texts, client.cx), "");

    // With an annotation: a line across the selected tile's image.
    GRsetViewKeyCallback(&MMviewKeyCallback);
    CGRmanager *annotations = view->StartAnnotationMode();
    ASSERT_NE(annotations, nullptr);
    GRviewKeyList keys;
    GRviewKey key;
    key.Set(view->GetCurrentTile());
    keys.AddTail(key);
    CGRcore *line = annotations->CreateShape(GRshapeLine, keys, FALSE, TRUE, 2, 2);
    ASSERT_NE(line, nullptr);
    GRpoint ends[2] = {{2, 2}, {29, 27}};
    line->SetPoint(0, ends[0]);
    line->SetPoint(1, ends[1]);
    line->RedrawOtherTwins(nullptr);
    paintNow(view);
    const std::vector<uint32_t> drawn = capture(view->m_hWnd, client.cx, client.cy);
    EXPECT_NE(firstDifference(drawn, texts, client.cx), "") << "no annotation drawn";
    RECT tile = layout->GetTileRect(layout->GetActiveTile());
    OffsetRect(&tile, (client.cx - layout->GetSize().cx) / 2,
               (client.cy - layout->GetSize().cy) / 2);
    // Lies wholly inside the tile and cuts through the line, so the redrawn piece must meet the
    // untouched ends exactly.
    repaint(view, RECT{tile.left + 13, tile.top + 11, tile.right - 17, tile.bottom - 5});
    EXPECT_EQ(firstDifference(capture(view->m_hWnd, client.cx, client.cy), drawn, client.cx), "");
    view->ReleaseAnnotationTool();
    GRsetViewKeyCallback(nullptr);
  }
}

// With zero frames the constructor skips attach, so the view has a layout but no grid. The canary
// is painted over the client first, so black afterwards shows that the view filled all of it.
TEST_F(MosaicView, WithoutGridPaintsBlack) {
  MosaicWindow w(0, 32, RECT{0, 0, 300, 240}, 2, 2);
  EXPECT_EQ(w.view->GetGrid(), nullptr);
  HDC dc = GetDC(w.view->m_hWnd);
  HBRUSH canary = CreateSolidBrush(RGB(0, 255, 0));
  RECT all{0, 0, 300, 240};
  FillRect(dc, &all, canary);
  DeleteObject(canary);
  ReleaseDC(w.view->m_hWnd, dc);
  paintNow(w.view);
  const SIZE client = w.client();
  const std::vector<uint32_t> pixels = capture(w.view->m_hWnd, client.cx, client.cy);
  EXPECT_EQ(firstDifference(pixels, std::vector<uint32_t>(pixels.size(), kBlack), client.cx), "");
}

// The 300 frames are enough for 16 x 16 = 256 tiles. Tiles are checked by frame pointer, not by
// grey, because from frame 16 on the values (100 + 60 * 16 = 1060) lie above kStoredMax.
TEST_F(MosaicView, LayoutsAndRefusedOnes) {
  // A client of 440 x 380: 16 x 16 tiles are 24 x 20 pixels.
  MosaicWindow w(300, 8, RECT{0, 0, 450, 410}, 1, 1);
  CMMviewMosaic *view = w.view;
  // Room for 16 tiles of 16 pixels and 17 gaps of 3, 307 pixels in all. A narrower client would
  // have the larger layouts refused for lack of space.
  ASSERT_GE(w.client().cx, 16 * 16 + 17 * 3);
  for (int32_t n = 1; n <= 16; ++n) {
    // Pairs each square layout with an uneven one: n = 1 gives 1 x 1 and 1 x 16, n = 16 gives 16 x
    // 16 and 16 x 1.
    for (int32_t m : {n, 17 - n}) {
      ASSERT_EQ(view->SetLayout(n, m), 1) << n << "x" << m;
      CDIBlayout *layout = view->GetLayout();
      ASSERT_EQ(layout->GetTileCount(), n * m);
      for (int32_t i = 1; i <= n * m; ++i) {
        ASSERT_EQ(tileFrame(view, i), seriesFrame(w, i - 1)) << n << "x" << m << " tile " << i;
        const RECT r = layout->GetTileRect(i);
        ASSERT_GE(r.right - r.left, CMMlayoutPattern::kMinTileSide);
        ASSERT_GE(r.bottom - r.top, CMMlayoutPattern::kMinTileSide);
      }
    }
  }
  // Refused: tiles below 16 pixels, counts outside 1..254. The old layout
  // stays, with its images.
  ASSERT_EQ(view->SetLayout(4, 3), 1);
  const RECT before = view->GetLayout()->GetTileRect(12);
  struct Refused {
    // Thirty tiles of 16 pixels need 480, more than the client has either way. The other pairs
    // fail on the counts themselves; INT_MAX twice also requires the range check to come before
    // any product of the two, which would overflow.
    int32_t columns, rows;
  } refused[] = {{30, 1}, {1, 30}, {0, 1}, {1, 0}, {255, 1}, {-3, 2}, {INT_MAX, INT_MAX}};
  for (const Refused &r : refused) {
    EXPECT_EQ(view->SetLayout(r.columns, r.rows), 0) << r.columns << "x" << r.rows;
    const CMMlayoutPattern *p = view->GetLayout()->GetLayoutPattern();
    // 4 x 3 gives 403, so one comparison covers both counts.
    EXPECT_EQ(p->GetColumns() * 100 + p->GetRows(), 403);
    const RECT after = view->GetLayout()->GetTileRect(12);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(tileFrame(view, 12), seriesFrame(w, 11));
  }
  // The counts of the initial update are 8-bit fields.
  struct Counts {
    int32_t columns, rows;
    // Only the range matters here, not the room: 254 x 254 is accepted although this client could
    // never show it. Cut to 8 bits, 256 would become 0 and -1 would become 255, so both must be
    // refused before they are stored.
    BOOL accepted;
  } counts[] = {{254, 254, TRUE}, {1, 1, TRUE},   {0, 1, FALSE},
                {1, 255, FALSE},  {-1, 3, FALSE}, {256, 1, FALSE}};
  for (const Counts &c : counts) {
    EXPECT_EQ(view->SetLayoutCounts(c.columns, c.rows), c.accepted) << c.columns << "x" << c.rows;
    if (c.accepted) {
      EXPECT_EQ(view->GetDefaultColumns(), c.columns);
      EXPECT_EQ(view->GetDefaultRows(), c.rows);
    }
  }
  // 1 x 1 was the last accepted pair; the four refusals after it must not have changed the
  // columns.
  EXPECT_EQ(view->GetDefaultColumns(), 1);
}

// One column of five frames under a single tile, so the cursor's row is the index of the frame
// shown.
TEST_F(MosaicView, SteppingUnderTheLoopModes) {
  MosaicWindow w(5, 16, RECT{0, 0, 300, 260}, 1, 1);
  CMMviewMosaic *view = w.view;
  auto row = [&] {
    int32_t c = -1, r = -1;
    view->GetGrid()->GetCursor(nullptr, nullptr, &c, &r);
    return r;
  };
  struct Case {
    // The result says whether the image changed, not whether the full delta was possible: under
    // LoopStop, 2 + 3 is held at 4 and still counts as a step. Wrapping goes to the far end and
    // not by remainder, so 0 - 2 gives 4, not 3. With one window, LoopNextWindow wraps like
    // LoopWrap.
    int32_t loop, from, delta, result, to;
  } cases[] = {
      {CMMview::LoopStop, 4, 1, 0, 4},       {CMMview::LoopWrap, 4, 1, 1, 0},
      {CMMview::LoopNextWindow, 4, 1, 1, 0}, {CMMview::LoopStop, 0, -1, 0, 0},
      {CMMview::LoopWrap, 0, -2, 1, 4},      {CMMview::LoopNextWindow, 0, -1, 1, 4},
      {CMMview::LoopStop, 2, 3, 1, 4},       {CMMview::LoopStop, 3, -5, 1, 0},
      {CMMview::LoopWrap, 2, 0, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "loop " << c.loop << " from " << c.from << " by " << c.delta);
    CMMview::SetLoopMode(c.loop);
    view->ShowImagesAt(0, c.from, FALSE);
    ASSERT_EQ(row(), c.from);
    EXPECT_EQ(view->StepImage(c.delta) != 0, c.result != 0);
    EXPECT_EQ(row(), c.to);
    EXPECT_EQ(tileFrame(view, 1), seriesFrame(w, c.to));
  }
  // Paging moves by the layout's tile count.
  CMMview::SetLoopMode(CMMview::LoopStop);
  ASSERT_EQ(view->SetLayout(2, 1), 1);
  view->ShowImagesAt(0, 0, FALSE);
  EXPECT_TRUE(view->StepPage(1));
  EXPECT_EQ(row(), 2);
  // Tiles 1 and 2 now show frames 2 and 3.
  EXPECT_EQ(tileFrame(view, 2), seriesFrame(w, 3));
  // Scrolling an image into the n-th tile, within the column.
  POSITION c, t;
  view->GetGrid()->GetStartPosition(&c, &t);
  CIrc *fifth = nullptr;
  // Five calls from the start position leave the last tile of the column, index 4.
  for (int i = 0; i < 5; ++i) fifth = view->GetGrid()->GetNextTile(&c, &t);
  struct Scroll {
    // The first row shown is 4 - (n - 1), held within the column: n = 2 gives 3 and INT_MAX gives
    // 0, so n is not cut to the layout's two tiles. Values below 1 act like 1, and INT_MIN must
    // not reach the subtraction, where it would overflow.
    int32_t n, first;
  } scrolls[] = {{2, 3}, {1, 4}, {INT_MAX, 0}, {INT_MIN, 4}, {0, 4}};
  for (const Scroll &s : scrolls) {
    view->ScrollToImage(s.n, fifth);
    EXPECT_EQ(row(), s.first) << s.n;
  }
}

TEST_F(MosaicView, CollapsingSelectingFittingAndZoomReset) {
  MosaicWindow w(7, 32, RECT{0, 0, 400, 340}, 2, 2);
  CMMviewMosaic *view = w.view;
  // Fetched once and read after every layout change below, so the test also relies on the view
  // keeping the same layout object.
  CDIBlayout *layout = view->GetLayout();
  // Selecting beyond the last filled tile selects the last filled one.
  ASSERT_EQ(view->SetLayout(3, 3), 1);
  EXPECT_TRUE(view->SelectTile(9));
  EXPECT_EQ(layout->GetActiveTile(), 7);

  ASSERT_EQ(view->SetLayout(2, 2), 1);
  // Tiles 1 to 4 show frames 1 to 4, so tile 3 holds frame 3. Starting away from frame 0 lets the
  // check after expanding tell a restored position from a reset one.
  view->ShowImagesAt(0, 1, FALSE);
  ASSERT_TRUE(view->SelectTile(3));
  CMMframe *third = tileFrame(view, 3);
  view->ToggleMosaicMode();
  EXPECT_TRUE(view->GetViewState() & CMMviewMosaic::StateCollapsed);
  EXPECT_EQ(layout->GetTileCount(), 1);
  EXPECT_EQ(tileFrame(view, 1), third);
  view->ToggleMosaicMode();
  EXPECT_FALSE(view->GetViewState() & CMMviewMosaic::StateCollapsed);
  EXPECT_EQ(layout->GetTileCount(), 4);
  EXPECT_EQ(layout->GetActiveTile(), 3);
  EXPECT_EQ(tileFrame(view, 1), seriesFrame(w, 1));

  // A manual layout forgets the collapsed state; collapsing saves anew.
  view->ToggleMosaicMode();
  ASSERT_EQ(view->SetLayout(3, 1), 1);
  EXPECT_FALSE(view->GetViewState() & CMMviewMosaic::StateCollapsed);
  // Collapses and expands once more. Getting 3 x 1 back shows that the 2 x 2 saved by the earlier
  // collapse is no longer used.
  view->ToggleMosaicMode();
  view->ToggleMosaicMode();
  EXPECT_EQ(layout->GetLayoutPattern()->GetColumns(), 3);
  EXPECT_EQ(layout->GetLayoutPattern()->GetRows(), 1);

  // Collapsing a single tile only redraws.
  ASSERT_EQ(view->SetLayout(1, 1), 1);
  view->ToggleMosaicMode();
  EXPECT_FALSE(view->GetViewState() & CMMviewMosaic::StateCollapsed);
  EXPECT_EQ(layout->GetTileCount(), 1);

  // The frame menu's state: LUT n + 1 shown, room for colours in the palette.
  int32_t colours = -1, current = -1;
  EXPECT_EQ(view->QueryFrameMenuState(-1, &colours, &current), 1);  // plain grey, LUT 0
  EXPECT_EQ(current, 1);
  EXPECT_EQ(colours, MMdisplayPaletteLayout.colorCount > 1);
  EXPECT_EQ(view->QueryFrameMenuState(0, &colours, &current), 0);
  EXPECT_EQ(current, 0);
  // Null outputs are allowed, and INT_MAX has no n + 1 in 32 bits, so it must be answered without
  // a match.
  EXPECT_EQ(view->QueryFrameMenuState(INT_MAX, nullptr, nullptr), 0);

  // Zoom reset and fit.
  CIrc *tile = view->GetCurrentTile();
  const RECT r = layout->GetTileRect(1);
  const float fit = tile->ComputeFitZoom(r.right - r.left, r.bottom - r.top);
  // The tile starts out fitted. The 32 pixel image is much smaller than its tile, so the fit
  // differs from 1 and the reset below makes a visible change.
  EXPECT_FLOAT_EQ(tile->GetZoom(), fit);
  view->ResetZoom();
  EXPECT_FLOAT_EQ(tile->GetZoom(), 1.0f);
  view->FitCurrentTile();
  EXPECT_FLOAT_EQ(tile->GetZoom(), fit);
}

TEST_F(MosaicView, ViewKeyCallbackAnswersForTheKeysTileOrTheActiveView) {
  MosaicWindow w(3, 16, RECT{0, 0, 300, 260}, 3, 1);
  CMMviewMosaic *view = w.view;
  ASSERT_TRUE(view->SelectTile(2));
  // A key without a display is answered for the active view, so the child must be the active one
  // here.
  w.main->MDIActivate(w.child);
  ASSERT_EQ(w.child->GetActiveView(), view);
  CIrc *first = view->GetLayout()->GetTileIrc(1);
  // Only tile 1 is turned while tile 2 is selected, so an answer taken from the wrong tile differs
  // in frame, id and orientation.
  first->SetOrientation(3);
  GRviewKey key;
  for (CIrc *display : {first, static_cast<CIrc *>(nullptr)}) {
    CIrc *answering = display ? first : view->GetCurrentTile();
    key.display = display;
    void *image = nullptr;
    MMviewKeyCallback(&key, GRqueryImage, &image, 0);
    EXPECT_EQ(image, answering->GetFrame());
    int32_t id = -1, orientation = -1;
    MMviewKeyCallback(&key, GRqueryImageId, &id, 0);
    EXPECT_EQ(id, answering->GetFrame()->GetSerialNumber());
    MMviewKeyCallback(&key, GRqueryOrientation, &orientation, 0);
    EXPECT_EQ(orientation, MMbuildIrcOrientation(answering).Get());
    // An unknown code stores nothing.
    int32_t untouched = 77;
    MMviewKeyCallback(&key, 9, &untouched, 0);
    EXPECT_EQ(untouched, 77);
  }
  EXPECT_EQ(MMbuildIrcOrientation(first).Get(), 3);
  // Through the library: a key set on a tile takes its frame and id.
  GRsetViewKeyCallback(&MMviewKeyCallback);
  GRviewKey set;
  // Here the library calls the callback itself; above it was called directly, with nothing
  // installed.
  set.Set(first);
  EXPECT_EQ(set.image, first->GetFrame());
  EXPECT_EQ(set.id, first->GetFrame()->GetSerialNumber());
  EXPECT_EQ(set.GetOrientation(), 3);
  GRsetViewKeyCallback(nullptr);
}

TEST_F(MosaicView, NearestTileOfAColumn) {
  // Started without frames, so that each one has its orientation and position before attach builds
  // the grid.
  MosaicWindow w(0, 16, RECT{0, 0, 300, 260}, 1, 1);
  // The axial frames lie across z, the axis along which their positions differ. The coronal pair
  // lies across y, and the zero vectors span no plane, so neither can match.
  auto *axial = new CMMimageOrientation(MMvec3{0, 1, 0}, MMvec3{1, 0, 0});
  auto *coronal = new CMMimageOrientation(MMvec3{0, 0, -1}, MMvec3{1, 0, 0});
  auto *none = new CMMimageOrientation(MMvec3{0, 0, 0}, MMvec3{0, 0, 0});
  const float z[] = {0, 5, 10, 15, 20};
  for (float v : z) {
    irctest::IrcFrame *f = w.series->AddFrame(16, 16, 300);
    f->SetOrientation(axial);
    f->SetPosition(new MMvec3{0, 0, v});
  }
  w.attach();
  CMMviewMosaic *view = w.view;
  POSITION column, start;
  view->GetGrid()->GetStartPosition(&column, &start);
  CMMircList *list = static_cast<CMMircList *>(view->GetGrid()->GetAt(column));
  // Every search starts from the second tile, index 1. A search that finds nothing must leave the
  // position there, which is why the failing cases expect index 1.
  const POSITION second = [&] {
    POSITION p = list->GetHeadPosition();
    list->GetNext(p);
    return p;
  }();
  struct Case {
    double slice;
    CMMimageOrientation *reference;
    BOOL found;
    int32_t index;  // of the tile found
    BOOL far;
  } cases[] = {
      {10.0, axial, TRUE, 2, FALSE}, {11.0, axial, TRUE, 2, TRUE},
      {-40.0, axial, TRUE, 0, TRUE}, {7.5, axial, TRUE, 1, TRUE},  // a tie: the first found
      {1e7, axial, FALSE, 1, FALSE}, {10.0, coronal, FALSE, 1, FALSE},
      {10.0, none, FALSE, 1, FALSE}, {10.0, nullptr, FALSE, 1, FALSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "slice " << c.slice);
    POSITION col = column, tile = second;
    // Neither TRUE nor FALSE, so the check fails if the call leaves it unwritten.
    BOOL far = 7;
    EXPECT_EQ(view->FindNearestTile(&col, &tile, c.slice, c.reference, &far), c.found);
    EXPECT_EQ(far, c.far);
    EXPECT_EQ(list->IndexOfPosition(tile), c.index);
  }
  // A column that is not the grid's.
  CPtrList other;
  // A position of another list, holding null. The search must notice that it is no column of the
  // grid and still write the far flag.
  POSITION foreign = other.AddTail(static_cast<void *>(nullptr)), at = second;
  BOOL far = 7;
  EXPECT_FALSE(view->FindNearestTile(&foreign, &at, 10.0, axial, &far));
  EXPECT_EQ(far, FALSE);
  // One column holds every tile; grouping by image number gives a column per
  // tile; the same keys again change nothing.
  EXPECT_TRUE(view->HasMultiTileColumns());
  EXPECT_TRUE(view->SetGridKeys(MM_SORT_IMAGE_NUMBER, MM_SORT_NUMBER));
  EXPECT_EQ(view->GetGrid()->GetCount(), 5);
  EXPECT_FALSE(view->HasMultiTileColumns());
  EXPECT_FALSE(view->SetGridKeys(MM_SORT_IMAGE_NUMBER, MM_SORT_NUMBER));
  // The frames and the cases above shared these objects, so the test's references are dropped only
  // after the last search.
  axial->Release();
  coronal->Release();
  none->Release();
}

TEST_F(MosaicView, ExportLayoutShowsTheCurrentImageAloneAndRestores) {
  MosaicWindow w(0, 16, RECT{0, 0, 420, 340}, 2, 1);
  // Added by hand because the constructor makes only square frames; the longer side is what the
  // size limit acts on.
  w.series->AddFrame(1000, 700, 300);
  w.series->AddFrame(1000, 700, 600);
  w.attach();
  CMMviewMosaic *view = w.view;
  ASSERT_TRUE(view->SelectTile(2));
  paintNow(view);
  const SIZE client = w.client();
  const std::vector<uint32_t> before = capture(view->m_hWnd, client.cx, client.cy);

  MMexportState state;
  state.maxWidth = state.maxHeight = 512;
  ASSERT_EQ(view->PrepareExportLayout(&state, nullptr), 1);
  EXPECT_EQ(state.rect.right, 512);
  // The limit of 512 over 1000 columns gives a scale of 0.512, and 700 * 0.512 = 358.4 becomes 358
  // rows.
  EXPECT_EQ(state.rect.bottom, 358);
  CDIBlayout *layout = view->GetLayout();
  EXPECT_EQ(layout->GetTileCount(), 1);
  EXPECT_EQ(layout->GetSize().cx, 512);
  EXPECT_EQ(layout->GetSize().cy, 358);
  EXPECT_EQ(tileFrame(view, 1), seriesFrame(w, 1));
  // The whole image, edge to edge.
  EXPECT_EQ(irctest::pixelAt(layout->GetDibImage(), 256, 179),
            irctest::pixelAt(layout->GetDibImage(), 511, 1));
  ASSERT_EQ(view->RestoreExportLayout(&state), 1);
  EXPECT_EQ(layout->GetTileCount(), 2);
  EXPECT_EQ(layout->GetActiveTile(), 2);
  paintNow(view);
  EXPECT_EQ(firstDifference(capture(view->m_hWnd, client.cx, client.cy), before, client.cx), "");

  // Zoomed past its tile: the export is the visible part at that zoom.
  view->ResetZoom();
  view->UpdateDisplay(0);
  CIrc *tile = view->GetCurrentTile();
  const RECT r = layout->GetTileRect(2);
  MMexportState zoomed;
  // Large enough not to limit the size, so the tile alone decides it.
  zoomed.maxWidth = zoomed.maxHeight = 4096;
  ASSERT_EQ(view->PrepareExportLayout(&zoomed, nullptr), 1);
  // The width is rounded up to a multiple of 4, for example 205 to 208; the height is taken as it
  // is.
  EXPECT_EQ(zoomed.rect.right, ((r.right - r.left) + 3) / 4 * 4);
  EXPECT_EQ(zoomed.rect.bottom, r.bottom - r.top);
  EXPECT_FLOAT_EQ(tile->GetZoom(), 1.0f);
  ASSERT_EQ(view->RestoreExportLayout(&zoomed), 1);
  EXPECT_FLOAT_EQ(tile->GetZoom(), 1.0f);
}

TEST_F(MosaicView, MinTrackSizeLeavesA200PixelClientAndMenuCharactersSelect) {
  MosaicWindow w(2, 16, RECT{0, 0, 400, 340}, 1, 1);
  CMMviewMosaic *view = w.view;
  const SIZE least = view->GetMinTrackSize();
  // The child is given exactly the least size the view reports, so its borders and caption must
  // have been added correctly for 200 x 200 to remain.
  w.child->SetWindowPos(nullptr, 0, 0, least.cx, least.cy, SWP_NOZORDER | SWP_NOMOVE);
  harness::pump();
  EXPECT_EQ(w.client().cx, 200);
  EXPECT_EQ(w.client().cy, 200);

  CQyUIIconMenu menu(nullptr);
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 1, "&Open");
  menu.AppendMenu(MF_STRING, 2, "Save &As");
  menu.AppendMenu(MF_STRING, 3, "E&xit");
  // Windows cannot match the mnemonics of owner-drawn items by itself and sends WM_MENUCHAR, so
  // the view has to find the item.
  ASSERT_TRUE(menu.MakeOwnerDraw(&menu));
  auto menuChar = [&](char c, UINT flags) {
    // The low word carries the character and the high word the menu type; the answer holds the
    // item's position, counted from 0, and the action.
    return view->SendMessage(WM_MENUCHAR, MAKEWPARAM(c, flags),
                             reinterpret_cast<LPARAM>(menu.GetSafeHmenu()));
  };
  // No menu recorded: the default answer (close the menu, no beep).
  const LRESULT unrecorded = menuChar('a', MF_POPUP);
  EXPECT_NE(unrecorded, MAKELRESULT(1, MNC_SELECT));
  view->SetPopupMenu(&menu);
  struct Case {
    char c;
    UINT flags;
    // Case does not matter, and the letter after the ampersand decides: 'a' picks "Save &As" at
    // position 1. A letter without an item, or a menu that is not a popup, gives 0.
    LRESULT result;
  } cases[] = {{'a', MF_POPUP, MAKELRESULT(1, MNC_SELECT)},
               {'A', MF_POPUP, MAKELRESULT(1, MNC_SELECT)},
               {'x', MF_POPUP, MAKELRESULT(2, MNC_SELECT)},
               {'o', MF_POPUP, MAKELRESULT(0, MNC_SELECT)},
               {'q', MF_POPUP, 0},
               {'a', 0, 0}};
  for (const Case &c : cases) EXPECT_EQ(menuChar(c.c, c.flags), c.result) << c.c;
  // The menu is declared after the window and is destroyed first, so the view must not keep its
  // pointer.
  view->SetPopupMenu(nullptr);
}

TEST_F(MosaicView, ShrinkingBelowTheSmallestTilesAndBackKeepsAWorkingViewAndGlass) {
  MosaicWindow w(6, 32, RECT{0, 0, 400, 340}, 3, 2);
  CMMviewMosaic *view = w.view;
  // Takes the window through two sizes too small for the layout and back to a usable one. The last
  // good size is read on entry, so the second call compares with what the first one left.
  auto shrinkAndBack = [&] {
    const CSize before = view->GetLayout()->GetSize();
    for (SIZE s : {SIZE{30, 30}, SIZE{0, 0}}) {
      w.child->SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER | SWP_NOMOVE);
      paintNow(view);
      // Tiles below 16 pixels: the bitmap keeps its last good size.
      EXPECT_EQ(view->GetLayout()->GetSize(), before) << s.cx << "x" << s.cy;
      EXPECT_EQ(view->GetLayout()->GetTileCount(), 6);
    }
    w.child->SetWindowPos(nullptr, 0, 0, 450, 380, SWP_NOZORDER | SWP_NOMOVE);
    paintNow(view);
  };
  shrinkAndBack();
  const SIZE client = w.client();
  // The width is rounded down to a multiple of 4, 438 to 436 for example; the height follows the
  // client exactly.
  EXPECT_EQ(view->GetLayout()->GetSize().cx, client.cx & ~3);
  EXPECT_EQ(view->GetLayout()->GetSize().cy, client.cy);
  EXPECT_EQ(firstDifference(capture(view->m_hWnd, client.cx, client.cy),
                            expectedPicture(view, client, false), client.cx),
            "");

  // The glass (command 38006) lives through the same, then follows the view:
  // a new layout and a window/level change show in it.
  view->SendMessage(WM_COMMAND, ID_MM_MAGNIFIER_TOGGLE);
  ASSERT_TRUE(view->HasMagnifier());
  CMMmagnifierWnd *glass = view->GetMagnifier();
  shrinkAndBack();
  // The same object as before, so resizing did not close the glass and open another.
  ASSERT_EQ(view->GetMagnifier(), glass);
  ASSERT_EQ(view->SetLayout(1, 1), 1);
  const CSize glassSize = glass->GetLayout()->GetSize();
  auto middle = [&] {
    return irctest::pixelAt(glass->GetLayout()->GetDibImage(), glassSize.cx / 2, glassSize.cy / 2);
  };
  const uint32_t shown = middle();
  EXPECT_NE(shown, kBlack);
  CMMwindowLevel narrow;
  narrow.SetDataRange(0, kStoredMax);
  // The window now runs from 0 to 100. Every frame's value is 100 or more and so lies at its top
  // or beyond, where frame 0 stood at a tenth of the old range.
  narrow.SetCenterWidth(50, float(frameValue(0)));
  narrow.SetType(CMMwindowLevel::TypeCustom);
  view->ApplyWindowLevel(&narrow);
  EXPECT_NE(middle(), shown);
  // Closed from the glass: it posts the view's toggle command.
  glass->PostMessage(WM_COMMAND, ID_MM_MAGNIFIER_CLOSE, 0);
  // The command is only posted, so the glass goes away while the queue is pumped; its pointer must
  // not be used afterwards.
  harness::pump();
  EXPECT_FALSE(view->HasMagnifier());
}

TEST_F(MosaicView, NamedTextInformationIsMadeOnceSavedAndGivenToEveryTile) {
  MosaicWindow w(4, 16, RECT{0, 0, 300, 260}, 2, 2);
  CMMtextInfoConfigPairList *list = MMgetTextInfoConfigs();
  ASSERT_NE(list, nullptr);
  // The list is shared and may hold other pairs, so only the growth by one is checked.
  const int count = list->GetCount();
  MMtextInfoRequest request;
  request.name = "Mosaic view pair";
  // The first round makes the pair; the second must find it by name and add none.
  for (int round = 0; round < 2; ++round) {
    w.view->SelectTextInfoConfig(request);
    EXPECT_EQ(list->GetCount(), count + 1) << "made once";
  }
  CMMtextInfoConfigPair *made = nullptr;
  ASSERT_GE(MMfindTextInfoConfigPair(list, request.name, &made), 0);
  ASSERT_NE(made->GetConfig(1), nullptr);
  ASSERT_NE(made->GetConfig(2), nullptr);
  EXPECT_EQ(made->GetConfig(2)->m_showOrientations, 1);
  EXPECT_NE(w.view->GetTextOverlay(), nullptr);
  int tiles = 0;
  POSITION c, t;
  w.view->GetGrid()->GetStartPosition(&c, &t);
  while (c || t)
    if (CIrc *tile = w.view->GetGrid()->GetNextTile(&c, &t)) {
      EXPECT_EQ(tile->GetTextInfoConfig(), made);
      ++tiles;
    }
  EXPECT_EQ(tiles, 4);
  // Saved with the others: a fresh load finds it.
  CMMtextInfoConfigPairList loaded(false);
  MMloadTextInfoConfigPairs(&loaded);
  EXPECT_GE(MMfindTextInfoConfigPair(&loaded, request.name, nullptr), 0);
  // The pointers taken from the shared list above are not read past this point.
  MMfreeTextInfoManager();
  MMfreeTextInfoConfigs();
}

class MosaicViewOnPalette : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    // The depth is set before a window exists, so the view is built for an 8 bit palette display
    // from the start.
    setDepth(8);
    MMregisterViewerMessages();
  }
};

TEST_F(MosaicViewOnPalette, SideBarRisesThroughGreysLikeTheTiles) {
  MosaicWindow w(4, 32, RECT{0, 0, 300, 260}, 2, 2);
  CMMviewMosaic *view = w.view;
  view->GetCurrentTile()->GetDisplaySettings()->m_viewFlags |= 1;
  view->RefreshSideBar(TRUE);
  paintNow(view);
  const SIZE client = w.client();
  const std::vector<uint32_t> pixels = capture(view->m_hWnd, client.cx, client.cy);
  const CSize dib = view->GetLayout()->GetSize();
  // The middle column of the bar: the layout's right edge in client coordinates, less half the
  // bar's width.
  const int32_t x = (client.cx - dib.cx) / 2 + dib.cx - CMMviewMosaic::kSideBarWidth / 2;
  const int32_t top = (client.cy - dib.cy) / 2, bottom = top + dib.cy - 1;
  uint32_t below = 0;
  // Walks from the dark end up. Equal neighbours are allowed, since a palette has few greys, but
  // no step may be darker than the one below it.
  for (int32_t y = bottom; y >= top; --y) {
    const uint32_t c = pixels[size_t(y) * client.cx + x];
    const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    ASSERT_TRUE(r == g && g == b) << "not grey at " << y << ": " << std::hex << c;
    ASSERT_GE(r, below) << "falls at " << y;
    below = r;
  }
  // A bar of a single grey would pass the walk above; these two bounds require it to run from
  // nearly black to nearly white.
  EXPECT_LT(pixels[size_t(bottom) * client.cx + x] & 0xFF, 0x20u);
  EXPECT_GT(pixels[size_t(top) * client.cx + x] & 0xFF, 0xE0u);
}
