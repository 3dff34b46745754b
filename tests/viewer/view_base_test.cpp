// The image view base on the headless display, in an MDI child: the paint
// (layout DIB at its offset, black elsewhere, selection frame, one blit,
// partial repaints without seams), centring, tile selection, stepping over
// the grid in every loop mode, the loop-mode setting, stored windows, the
// export size, the packed DIB read back by Pillow (true colour and palette
// device) with the view restored on every path, drops of views and study-
// list items, and the frame hooks (caption toolbar, keypad, minimum size).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../Sl/window_fixture.h"
#include "Sl/SLdragSource.h"
#include "base/BAappConfig.h"
#include "interact_fixture.h"
#include "irc_fixture.h"
#include "platform/win/kernel/globalmem.h"
#include "ui/QyUIIconMenu.h"
#include "ui/fixture.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/model/MMmessages.h"
#include "viewer/model/MMshell.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMview.h"
#include "viewer/views/MMviewIds.h"
#include "view_fakes.h"
#include "viewer_env.h"
#include "support/plain_child_frame.h"

using namespace irctest;

namespace {

using Grid = std::unique_ptr<CMMmosaicGrid, Releaser>;

// The loop-mode test writes "Loop Mode" under this path and expects the view to pick it up and to
// store its own changes there, so the string has to stay the same as the path the view code uses.
const char kMosaicPath[] = "Software\\KORVENT\\Qyvu\\Mosaic";

// A view that paints what its layout holds and records what the base asks
// of the derived view.
class TestView : public viewfakes::StubView {
 public:
  // The grid is borrowed: the test that sets it owns it and has to clear the pointer before the
  // grid goes, because the view lives on until the main frame is destroyed.
  CMMmosaicGrid *GetGrid() override { return grid; }
  // Paging is passed on to StepImage as plus or minus 4, so one vector records both kinds of step.
  // A page back shows up as -4 and cannot be mistaken for the -1 of a single image.
  int32_t StepPage(int32_t forward) override { return StepImage(forward ? 4 : -4); }
  int32_t StepImage(int32_t delta) override {
    steps.push_back(delta);
    return 1;
  }
  int32_t UpdateDisplay(int32_t) override { return ++updates, 1; }
  void NotifyFocus(void *) override { ++focus; }
  // The call is counted before the refusal, so a refused export leaves prepares at 1 and restores
  // at 0. The rectangle reaches the state only when the export is accepted; it is the size the
  // base then has to work with.
  int32_t PrepareExportLayout(MMexportState *state, const MMexportOptions *) override {
    ++prepares;
    if (!exportAccepted) return 0;
    state->rect = exportRect;
    return 1;
  }
  int32_t RestoreExportLayout(MMexportState *) override { return ++restores, 1; }
  void activate(CView *on, CView *off) { OnActivateView(TRUE, on, off); }

  CMMmosaicGrid *grid = nullptr;
  std::vector<int32_t> steps;
  int updates = 0, focus = 0, prepares = 0, restores = 0;
  bool exportAccepted = true;
  RECT exportRect = {0, 0, 0, 0};
};

// The child frame as the view sees it.
class FakeChild : public CMDIChildWnd, public CMMviewFrameLink {
 public:
  void ClearTileCell() override { ++clears; }
  int32_t GetTileCell() override { return cell; }
  // Both screen queries answer the same field, so these tests check the value that comes back but
  // do not tell the two calls apart.
  int32_t GetTileScreen() override { return screen; }
  int32_t GetScreenIndex() override { return screen; }
  bool IsScreenMaximized() const override { return maximized; }
  // The mode is recorded but maximized is left alone. A test that needs the maximised state sets
  // the flag itself, as the click test does between its two clicks.
  int32_t ScreenMaximize(int32_t mode) override {
    maximizes.push_back(mode);
    return 1;
  }
  int32_t NextFrameInCell(int32_t sameClass) override {
    nexts.push_back(sameClass);
    return 1;
  }
  int32_t PrevFrameInCell(int32_t sameClass) override {
    prevs.push_back(sameClass);
    return 1;
  }
  int32_t DragImage(int32_t x, int32_t y) override {
    drags.push_back(POINT{x, y});
    return 1;
  }
  bool IsCaptionShown() const override { return captionShown; }
  void ShowCaptionToolbar() override { ++toolbars; }
  // An unregistered message would have the number 0, which is also WM_NULL, so the first half of
  // the condition keeps plain null messages out of the record. Whatever is recorded still goes on
  // to the MDI child.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message && message == MMgetMessage(kMMmsgNotifyActivateView))
      activations.push_back({wParam, lParam});
    return CMDIChildWnd::WindowProc(message, wParam, lParam);
  }

  // Cell and screen differ on purpose: a call that swapped them would give {3, 1} where the drop
  // test wants {1, 3}, screen first.
  int32_t cell = 3, screen = 1;
  bool maximized = false, captionShown = false;
  int clears = 0, toolbars = 0;
  std::vector<int32_t> maximizes, nexts, prevs;
  std::vector<POINT> drags;
  std::vector<std::pair<WPARAM, LPARAM>> activations;
};

// A display mode that records how the view ends it.
class FakeMode : public CMMdispMode {
 public:
  // The counters belong to the test and are written from Stop and from the destructor, so they
  // have to outlive the mode. The test that uses them destroys the main frame before its locals
  // go.
  explicit FakeMode(int *stops, int *deleted) : stops_(stops), deleted_(deleted) {}
  ~FakeMode() override { ++*deleted_; }
  int OnButtonDown(CPoint) override { return active = 1; }
  int OnMouseMove(CPoint) override { return 1; }
  // A normal end is recorded as a point and does not raise the stop count, so a test can tell an
  // end by button release from an end by replacement, which goes through Stop.
  int Finish(CPoint point) override {
    finished.push_back(point);
    active = 0;
    return 1;
  }
  int Stop() override {
    ++*stops_;
    active = 0;
    return 1;
  }
  int IsActive() override { return active; }
  int GetDragFlag() override { return 0; }
  int GetName() override { return 1; }
  int GetActionIndex() override { return 5; }
  void DrawOverlay(CDC *, const RECT *, CPalette *) override {}
  int active = 0;
  std::vector<CPoint> finished;

 private:
  int *stops_, *deleted_;
};

class FakeShell : public MMshell {
 public:
  HWND GetMainWindow() override { return nullptr; }
  bool IsClosingAllDocuments() override { return false; }
  void TileChildWindows(int32_t screen, int32_t cell) override { tiled.push_back({screen, cell}); }
  // The lookup uses find and not the index operator, so an unknown serial gives null and does not
  // leave an empty entry in the map. makeView fills the map with the views it creates.
  CMMview *FindView(int32_t serial) override {
    auto it = views.find(serial);
    return it == views.end() ? nullptr : it->second;
  }
  std::map<int32_t, CMMview *> views;
  std::vector<std::pair<int32_t, int32_t>> tiled;
};

class FakeHost : public CMMdisplayHost {
 public:
  bool GetWorkspaceColor() override { return workspace; }
  void GetCopySettings(int32_t *allFrames, int32_t *windowInfo, int32_t *frameInfo) override {
    *allFrames = all;
    *windowInfo = *frameInfo = 0;
  }
  // Chooses the look of the selection frame that expected() asks for: the black and white pattern
  // when true, solid red when false.
  bool workspace = false;
  // Decides what CreatePackedDib exports when it gets no options: 1 takes the whole view as it
  // stands, 0 takes the current image and so goes through PrepareExportLayout.
  int32_t all = 1;
};

// A DIB pixel of the synthetic picture: distinct per position.
COLORREF pictureColour(int32_t x, int32_t y) {
  // At (10, 20) this is RGB(10, 20, 130), as 10 * 7 + 20 * 3 = 130. The three channels repeat
  // after 256 pixels in either direction, so positions are distinct only while the picture is at
  // most 256 pixels on a side.
  return RGB(x & 255, y & 255, (x * 7 + y * 3) & 255);
}

// Monochrome pattern bits take the background colour (black), clear bits
// the text colour (white).
COLORREF patternColour(int32_t x, int32_t y) {
  static const uint8_t rows[8] = {0xC3, 0xC3, 0x3C, 0x3C, 0x3C, 0x3C, 0xC3, 0xC3};
  // The position is taken in client coordinates and not relative to the tile or the repainted
  // part. The pattern is thus anchored at the client origin, and a partial repaint has to continue
  // it exactly.
  return (rows[y & 7] >> (7 - (x & 7))) & 1 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

// Tests for a line one pixel wide just inside the rectangle. Right and bottom are exclusive as in
// GDI: for {10, 10, 20, 20} the columns 10 and 19 are on the ring, while 20 is outside.
bool onRing(const RECT &r, int32_t x, int32_t y) {
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
  return x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
}

class ViewBase : public uitest::UiTest {
 protected:
  // The loop mode is kept in static state across views, so it is reset after the settings are made
  // fresh; a value left by an earlier test would otherwise hide what this test stores. The shell
  // and host are set before a test can create a view.
  void SetUp() override {
    uitest::UiTest::SetUp();
    resources_ = std::make_unique<viewertest::ViewerResources>();
    ASSERT_TRUE(resources_->loaded());
    viewerenv::freshSettings(user);
    CMMview::ResetLoopMode();
    MMsetShell(&shell);
    MMsetDisplayHost(&host);
  }
  // Windows go first, while the shell, the host, the settings and the resources are still in place
  // for views that are closing. The two global pointers are then cleared because the objects
  // behind them are members of this fixture and die with it.
  void TearDown() override {
    if (main) main->DestroyWindow();
    harness::pump();
    MMsetShell(nullptr);
    MMsetDisplayHost(nullptr);
    CMMview::ResetLoopMode();
    viewerenv::leaveSettings();
    resources_.reset();
    uitest::UiTest::TearDown();
  }

  // Views made in one test share a single main frame. A test that destroys the frame early has to
  // set main to null as well, or this function would return at once and TearDown would use a dead
  // window. Frame windows delete themselves when destroyed, so nothing here calls delete.
  void makeMain() {
    if (main) return;
    main = new CMDIFrameWnd;
    ASSERT_TRUE(
        main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1100, 900)));
  }

  // A child frame holding a view of that client size at its client origin.
  TestView *makeView(int32_t width, int32_t height, FakeChild **childOut = nullptr) {
    makeMain();
    auto *child = new FakeChild;
    // The child is 60 wider and 80 higher than the view, leaving room for borders and caption so
    // that they do not clip the view. Failures are reported with EXPECT because a fatal gtest
    // assertion needs a function that returns void.
    EXPECT_TRUE(child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                              CRect(0, 0, width + 60, height + 80), main));
    auto *view = new TestView;
    EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height),
                             child, 100, nullptr));
    // Registered under its serial, so that a drop carrying that number can find the view through
    // the shell.
    shell.views[view->GetSerial()] = view;
    if (childOut) *childOut = child;
    return view;
  }

  // A columns x rows layout of dibWidth x dibHeight whose tiles hold frames
  // (tiles slots filled); the DIB painted with the synthetic picture.
  CDIBlayout *giveLayout(TestView *view, int32_t columns, int32_t rows, int32_t dibWidth,
                         int32_t dibHeight, int32_t filled = -1) {
    auto *dib = new CDIBlayout(view);
    Pattern p(new CMMlayoutPattern);
    EXPECT_EQ(p->SetGrid(columns, rows), 1);
    EXPECT_EQ(dib->SetLayoutPattern(p.get(), 1), 1);
    List list(new CMMircList);
    // A negative count fills every slot, 0 leaves the layout empty, and a smaller number leaves
    // the last slots without a tile. With 3 of 4 filled, tile 4 exists in the pattern but cannot
    // be selected.
    const int32_t count = filled < 0 ? columns * rows : filled;
    for (int32_t i = 0; i < count; ++i) {
      // The fixture keeps the frames because the tiles refer to them by plain pointer. They are
      // held through unique_ptr so that their addresses stay put when the vector grows, and they
      // go only after TearDown has destroyed the views.
      frames.push_back(std::make_unique<IrcFrame>(8, 8, ramp(8, 8, i)));
      Tile t(tileOn(frames.back().get(), 8, 8));
      list->AddTailRef(t.get());
    }
    // The size has to be settled before the picture is painted, since paintPicture takes width and
    // height from the DIB image. The tiles are indexed after they are placed, as the calls by tile
    // number rely on that.
    EXPECT_EQ(dib->Resize(dibWidth, dibHeight, 3, 0, list.get(), 1, nullptr), 1);
    dib->IndexTiles();
    paintPicture(dib);
    view->SetLayoutObject(dib);
    return dib;
  }

  static void paintPicture(CDIBlayout *dib) {
    GPobject *image = dib->GetDibImage();
    const int32_t w = GPgetWidth(image), h = GPgetHeight(image);
    // One byte per pixel means a palette image: the byte is an index and gets x + 2 * y modulo
    // 256, so (10, 20) holds 50. expected() does not model this case; the palette test compares
    // with pixels grabbed from the screen.
    if (GPgetElementType(image) == 'C') {
      auto *bytes = static_cast<uint8_t *>(GPgetData(image));
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) bytes[int64_t(y) * w + x] = uint8_t(x + 2 * y);
      return;
    }
    auto *pixels = static_cast<uint32_t *>(GPgetData(image));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // COLORREF keeps red in the low byte while the 32-bit DIB keeps blue there, so the
        // channels are repacked. RGB(10, 20, 130) becomes 0x0A1482. Rows follow each other without
        // padding, so the width serves as the stride.
        const COLORREF c = pictureColour(x, y);
        pixels[int64_t(y) * w + x] =
            uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
      }
  }

  // What a full paint must show at a client pixel.
  COLORREF expected(TestView *view, int32_t x, int32_t y) {
    CDIBlayout *dib = view->GetLayout();
    const int32_t ox = offsetX(view), oy = offsetY(view);
    // The frame is tested first because it is drawn over the picture. Tile numbers start at 1, so
    // a smaller active number means that no frame is expected.
    if (dib->GetActiveTile() >= 1) {
      RECT ring = dib->GetTileRect(dib->GetActiveTile());
      OffsetRect(&ring, ox, oy);
      // Growing the tile by 2 puts the one-pixel line at left - 2 and, as right is exclusive, at
      // right + 1. One pixel of background stays visible between the tile and its frame on each
      // side.
      InflateRect(&ring, 2, 2);
      if (onRing(ring, x, y)) return host.workspace ? patternColour(x, y) : RGB(255, 0, 0);
    }
    const CSize size = dib->GetSize();
    if (x >= ox && y >= oy && x < ox + size.cx && y < oy + size.cy)
      return pictureColour(x - ox, y - oy);
    return RGB(0, 0, 0);
  }

  static int32_t offsetX(TestView *v) { return v->GetLayoutOffset().x; }
  static int32_t offsetY(TestView *v) { return v->GetLayoutOffset().y; }

  // The view's client pixels as the screen shows them, rows top-down.
  static std::vector<COLORREF> grab(CWnd *view) {
    RECT client;
    view->GetClientRect(&client);
    std::vector<COLORREF> out;
    HDC dc = GetDC(view->m_hWnd);
    for (int32_t y = 0; y < client.bottom; ++y)
      for (int32_t x = 0; x < client.right; ++x) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(view->m_hWnd, dc);
    return out;
  }

  // The view's client area painted into a memory device context (the
  // buffered path), rows top-down.
  static std::vector<COLORREF> throughMemoryBitmap(TestView *view) {
    // Gives an empty vector if the device context or the bitmap cannot be made, which then fails
    // the caller's comparison with the window's pixels instead of passing unnoticed.
    RECT client;
    view->GetClientRect(&client);
    CClientDC window(view);
    CDC memory;
    CBitmap bitmap;
    std::vector<COLORREF> out;
    if (!memory.CreateCompatibleDC(&window) ||
        !bitmap.CreateCompatibleBitmap(&window, client.right, client.bottom))
      return out;
    CBitmap *old = memory.SelectObject(&bitmap);
    view->PaintBuffered(&memory, &client, view->GetLayout()->GetPalette(), TRUE);
    for (int32_t y = 0; y < client.bottom; ++y)
      for (int32_t x = 0; x < client.right; ++x) out.push_back(memory.GetPixel(x, y));
    // The bitmap has to be selected out again before it is destroyed, because GDI does not delete
    // a bitmap that is still selected into a device context.
    memory.SelectObject(old);
    return out;
  }

  // A view of that client size showing a columns x rows layout of dib's size
  // at offset, tile current, fully painted.
  TestView *paintedView(SIZE client, int32_t columns, int32_t rows, SIZE dib, POINT offset,
                        int32_t current) {
    // The layout has to be there before the tile is chosen, since SetCurrentTile answers 0 without
    // one. The repaint comes last so that the window shows the offset and the frame together.
    TestView *view = makeView(client.cx, client.cy);
    giveLayout(view, columns, rows, dib.cx, dib.cy);
    view->SetLayoutOffset(offset.x, offset.y);
    EXPECT_EQ(view->SetCurrentTile(current), 1);
    repaint(view);
    return view;
  }

  // Green over the whole client area, straight onto the window.
  static void scribble(CWnd *view) {
    // Draws past the view without invalidating anything, so the green stays until the view itself
    // paints over it. That makes it a probe for which pixels a later paint touched.
    RECT client;
    view->GetClientRect(&client);
    HDC dc = GetDC(view->m_hWnd);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &client, green);
    DeleteObject(green);
    ReleaseDC(view->m_hWnd, dc);
  }

  static void repaint(CWnd *view, const RECT *rect = nullptr) {
    // A null rectangle invalidates the whole client area. UpdateWindow sends WM_PAINT at once and
    // does not wait for the message loop, so a grab right after this sees the result.
    view->InvalidateRect(rect, FALSE);
    view->UpdateWindow();
  }

  std::unique_ptr<viewertest::ViewerResources> resources_;
  CSettingsKeyPtr user;
  FakeShell shell;
  FakeHost host;
  CMDIFrameWnd *main = nullptr;
  std::vector<std::unique_ptr<IrcFrame>> frames;
};

// --- painting ----------------------------------------------------------------------------

TEST_F(ViewBase, PaintShowsTheDibAtItsOffsetTheFrameAndBlackElsewhere) {
  for (bool workspace : {false, true}) {
    host.workspace = workspace;
    // The 200 x 160 picture at (17, 11) leaves 43 columns on the right and 29 rows at the bottom
    // black, besides the strips at the left and top. The odd offset shows up any mix-up of client
    // and layout coordinates.
    TestView *view = paintedView(SIZE{260, 200}, 2, 2, SIZE{200, 160}, POINT{17, 11}, 4);
    const std::vector<COLORREF> full = grab(view);
    // The counter goes up on every wrong pixel, but only the first five are printed, so a paint
    // that is wrong everywhere does not flood the log with 52,000 messages.
    int32_t mismatches = 0;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 260; ++x)
        if (full[size_t(y) * 260 + x] != expected(view, x, y) && mismatches++ < 5)
          ADD_FAILURE() << workspace << " at " << x << "," << y << ": " << std::hex
                        << full[size_t(y) * 260 + x] << " want " << expected(view, x, y);
    EXPECT_EQ(mismatches, 0);
    // The window is painted straight into; any other device context through
    // a memory bitmap: the same picture.
    EXPECT_EQ(throughMemoryBitmap(view), full) << workspace;

    // Scribbled over, then a repaint of a rectangle away from the origin that
    // cuts the frame: the same picture, no seam in the pattern.
    scribble(view);
    RECT tile4 = view->GetLayout()->GetTileRect(4);
    // The part starts 5 pixels left of and 7 above the tile's corner and is 18 x 16 in size. It
    // therefore holds the frame's corner, which lies 2 pixels outside the tile, along with some of
    // the picture.
    RECT part = {tile4.left + 17 - 5, tile4.top + 11 - 7, tile4.left + 17 + 13, tile4.top + 11 + 9};
    repaint(view, &part);
    const std::vector<COLORREF> again = grab(view);
    for (int32_t y = part.top; y < part.bottom; ++y)
      for (int32_t x = part.left; x < part.right; ++x)
        ASSERT_EQ(again[size_t(y) * 260 + x], full[size_t(y) * 260 + x]) << x << "," << y;
    // Outside the repainted part the scribble stays: the paint is clipped.
    EXPECT_EQ(again[0], RGB(0, 255, 0));
    // The second round needs a new main frame and view, and makeMain creates one only when main is
    // null.
    main->DestroyWindow();
    main = nullptr;
    harness::pump();
  }
}

TEST_F(ViewBase, EraseDoesNothingAndAViewWithoutLayoutPaintsNothing) {
  TestView *view = makeView(100, 80);
  scribble(view);
  HDC dc = GetDC(view->m_hWnd);
  // Answering 1 tells Windows that the background is done, so no default brush is painted. The
  // green checked below has to survive both this message and a full repaint of a view that has no
  // layout.
  EXPECT_EQ(view->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  ReleaseDC(view->m_hWnd, dc);
  repaint(view);
  EXPECT_EQ(grab(view)[50 * 100 + 50], RGB(0, 255, 0));
  // From here on the calls show that selection, centring and redraw cope with a view that has no
  // layout: selections answer 0, the current tile is null, and the other two simply return.
  EXPECT_EQ(view->SetCurrentTile(1), 0);
  EXPECT_EQ(view->SelectTileAt(5, 5), 0);
  EXPECT_EQ(view->GetCurrentTile(), nullptr);
  view->CenterLayout();
  view->Redraw(1);
}

TEST_F(ViewBase, CenteringKeepsTruncatedAndNegativeOffsets) {
  TestView *view = makeView(403, 300);
  CDIBlayout *dib = giveLayout(view, 1, 1, 400, 200);
  view->CenterLayout();
  // 403 - 400 leaves 3 pixels, and half of that is cut to 1; vertically (300 - 200) / 2 gives 50.
  EXPECT_EQ(offsetX(view), 1);
  EXPECT_EQ(offsetY(view), 50);
  BOOL changed = FALSE;
  ASSERT_EQ(dib->Resize(500, 401, 3, 0, nullptr, 0, &changed), 1);
  view->CenterLayout();
  // The differences here are -97 and -101. Division cuts them to -48 and -50, while rounding down
  // or an arithmetic shift would give -49 and -51 and move the picture by a pixel.
  EXPECT_EQ(offsetX(view), -48);  // (403 - 500) / 2 toward zero
  EXPECT_EQ(offsetY(view), -50);  // (300 - 401) / 2 toward zero
}

TEST_F(ViewBase, TilesAreSelectedByIndexAndPoint) {
  TestView *view = makeView(300, 300);
  CDIBlayout *dib = giveLayout(view, 2, 2, 200, 200, 3);
  view->SetLayoutOffset(10, 20);
  struct Row {
    // The result is 1 only when the active tile really changes: choosing 2 twice gives 1 and then
    // 0. An active value of -1 means that the tile from before must still be current, as for 0 and
    // 5, which are out of range, and 4, which is empty.
    int32_t index, result, active;
  };
  for (const Row &r :
       {Row{0, 0, -1}, Row{5, 0, -1}, Row{4, 0, -1}, Row{2, 1, 2}, Row{2, 0, 2}, Row{3, 1, 3}}) {
    const int32_t before = dib->GetActiveTile();
    EXPECT_EQ(view->SetCurrentTile(r.index), r.result) << r.index;
    EXPECT_EQ(dib->GetActiveTile(), r.active < 0 ? before : r.active) << r.index;
  }
  // The old and the new frame are invalidated, nothing else.
  ValidateRect(view->m_hWnd, nullptr);
  // The update region has just been emptied, so what is read below comes from this one call. The
  // table left tile 3 active, so the change runs from 3 to 1.
  ASSERT_EQ(view->SetCurrentTile(1), 1);
  RECT update, want, r3 = dib->GetTileRect(3), r1 = dib->GetTileRect(1);
  // GetUpdateRect gives the bounding box of the region, so the expected value is the box around
  // both tiles, moved by the layout offset and grown by the 2 pixels the frame sticks out.
  UnionRect(&want, &r1, &r3);
  OffsetRect(&want, 10, 20);
  InflateRect(&want, 2, 2);
  ASSERT_TRUE(GetUpdateRect(view->m_hWnd, &update, FALSE));
  EXPECT_TRUE(EqualRect(&update, &want));
  // Goes back to tile 3 so that hitting tile 1 below is a real change of selection and not a
  // repeat.
  ASSERT_EQ(view->SetCurrentTile(3), 1);

  // SelectTileAt hit-tests layout coordinates and tells the focus.
  const RECT t1 = dib->GetTileRect(1);
  const int focus = view->focus;
  EXPECT_EQ(view->SelectTileAt(t1.left + 1, t1.top + 1), 1);
  EXPECT_EQ(dib->GetActiveTile(), 1);
  EXPECT_EQ(view->focus, focus + 1);
  EXPECT_EQ(view->SelectTileAt(1, 1), 0);  // the gap
  EXPECT_EQ(view->GetCurrentTile(), dib->GetTileIrc(1));
  EXPECT_EQ(view->GetDataObject(), nullptr);  // the test frames have no image
}

// --- stepping ----------------------------------------------------------------------------

TEST_F(ViewBase, StepImagePositionWalksTheGridInEveryLoopMode) {
  FakeChild *child = nullptr;
  TestView *view = makeView(100, 100, &child);
  // Three images of 3, 4 and 2 frames.
  Grid grid(new CMMmosaicGrid);
  // The entries are null because the walk depends only on how many frames each image has. The
  // valid frame indexes are thus 0 to 2, 0 to 3 and 0 to 1.
  for (int32_t frames : {3, 4, 2}) {
    auto *column = new CMMircList;
    for (int32_t i = 0; i < frames; ++i) column->AddTailRef(nullptr);
    grid->AddTail(static_cast<void *>(column));
  }
  // The columns are the step, the loop mode, the starting image and frame, the result, the image
  // and frame afterwards, and how often the frame window was asked for the next or previous
  // window.
  struct Row {
    int32_t delta, loop, i, f, result, i2, f2;
    int nexts, prevs;
  };
  // A step never runs past an image boundary. From frame 1 of image 0, a step of 3 would reach 4
  // and is held at the last frame, 2; from frame 2 the same step goes to image 1, frame 0.
  // Backwards, -5 from image 2, frame 0 lands on frame 3 of image 1, its last one.
  const Row rows[] = {
      {3, 0, 0, 1, 1, 0, 2, 0, 0},   // stops at the image's last frame
      {3, 0, 0, 2, 1, 1, 0, 0, 0},   // then frame 0 of the next image
      {-5, 0, 2, 0, 1, 1, 3, 0, 0},  // back over a boundary: one frame
      {-5, 0, 1, 3, 1, 1, 0, 0, 0},      {1, 0, 2, 1, 0, 2, 1, 0, 0},  // loop 0: the ends hold
      {-1, 0, 0, 0, 0, 0, 0, 0, 0},      {1, 1, 2, 1, 1, 0, 0, 0, 0},  // loop 1 wraps
      {-1, 1, 0, 0, 1, 2, 1, 0, 0},      {1, 2, 2, 1, 1, 0, 0, 1, 0},  // loop 2 also changes window
      {-1, 2, 0, 0, 1, 2, 1, 0, 1},      {0, 1, 1, 1, 0, 1, 1, 0, 0},  // no move
      {1, 1, 3, 0, 0, 3, 0, 0, 0},                                     // no such image
      {1, 1, 0, 3, 0, 0, 3, 0, 0},                                     // no such frame
      {INT_MAX, 0, 1, 0, 1, 1, 3, 0, 0},                               // 64-bit sums
      {INT_MIN, 0, 1, 3, 1, 1, 0, 0, 0}, {7, 5, 2, 1, 0, 2, 1, 0, 0},  // unknown loop mode stops
  };
  for (const Row &r : rows) {
    child->nexts.clear();
    child->prevs.clear();
    int32_t i = r.i, f = r.f;
    // Image and frame are passed in and out: they hold the start on entry and the new position on
    // return. When the result is 0 they have to be unchanged, which the rows with equal start and
    // end check.
    EXPECT_EQ(view->StepImagePosition(grid.get(), r.delta, r.loop, &i, &f), r.result)
        << r.delta << " " << r.loop << " " << r.i << "," << r.f;
    EXPECT_EQ(i, r.i2) << r.delta << " " << r.loop;
    EXPECT_EQ(f, r.f2) << r.delta << " " << r.loop;
    EXPECT_EQ(int(child->nexts.size()), r.nexts);
    EXPECT_EQ(int(child->prevs.size()), r.prevs);
    if (r.nexts) {
      // Loop mode 2 passes 1 for sameClass, unlike the keypad keys, which pass 0.
      EXPECT_EQ(child->nexts[0], 1);
    }
  }
  int32_t i = 0, f = 0;
  EXPECT_EQ(view->StepImagePosition(nullptr, 1, 1, &i, &f), 0);
}

TEST_F(ViewBase, LoopModeIsReadOnceClampedAndWrittenByItsCommands) {
  struct Row {
    bool stored;
    DWORD value;
    int32_t mode;
  };
  // The row without a stored value has to come first, because every round writes 1 to the store. A
  // stored 5 is held at 2, and 0xFFFFFFFF counts as -1 and is raised to 0.
  for (const Row &r :
       {Row{false, 0, 0}, Row{true, 5, 2}, Row{true, 1, 1}, Row{true, 0xFFFFFFFFu, 0}}) {
    if (r.stored) {
      ASSERT_TRUE(user->SetDWORD(kMosaicPath, "Loop Mode", r.value));
    }
    // Drops the value remembered from the round before, so that the next read goes to the store
    // again.
    CMMview::ResetLoopMode();
    auto view = std::make_unique<TestView>();
    EXPECT_EQ(CMMview::GetLoopMode(), r.mode) << r.value;
    // Read once: a later change of the store is not seen.
    ASSERT_TRUE(user->SetDWORD(kMosaicPath, "Loop Mode", 1));
    // A second view must not trigger another read, although the store has changed by now. It also
    // shows that serials are handed out one after another, as no other view is created between the
    // two.
    TestView second;
    EXPECT_EQ(CMMview::GetLoopMode(), r.mode);
    EXPECT_EQ(second.GetSerial(), view->GetSerial() + 1);
  }
  TestView *view = makeView(50, 50);
  auto stored = [&] {
    // Starts at a value that none of the checks expects, so a failed read cannot pass for a stored
    // 0 or 1.
    DWORD v = 99;
    EXPECT_TRUE(user->GetDWORD(kMosaicPath, "Loop Mode", v));
    return v;
  };
  // Each command turns its own mode on, or back to 0 when it is already on, and replaces the other
  // mode. The sequence below runs 0, 1, 2, 0, 1, 0, and each change is meant to reach the store as
  // well.
  CMMview::SetLoopMode(0);
  view->SendMessage(WM_COMMAND, ID_MM_LOOP_MODE);
  EXPECT_EQ(CMMview::GetLoopMode(), 1);
  EXPECT_EQ(stored(), 1u);
  view->SendMessage(WM_COMMAND, ID_MM_LOOP_NEXT_WINDOW);
  EXPECT_EQ(CMMview::GetLoopMode(), 2);
  view->SendMessage(WM_COMMAND, ID_MM_LOOP_NEXT_WINDOW);
  EXPECT_EQ(stored(), 0u);
  view->SendMessage(WM_COMMAND, ID_MM_LOOP_MODE);
  view->SendMessage(WM_COMMAND, ID_MM_LOOP_MODE);
  EXPECT_EQ(CMMview::GetLoopMode(), 0);
  EXPECT_FALSE(CMMview::GetCineBounce());
  view->SendMessage(WM_COMMAND, ID_MM_CINE_BOUNCE);
  EXPECT_TRUE(CMMview::GetCineBounce());
  // Stepping commands go to the derived view's operations.
  view->SendMessage(WM_COMMAND, ID_MM_IMAGE_NEXT);
  view->SendMessage(WM_COMMAND, ID_MM_IMAGE_PREV);
  view->SendMessage(WM_COMMAND, ID_MM_PAGE_PREV);
  // The commands arrive as +1, -1 and, through StepPage, -4. The step reports success each time,
  // and the display is updated once per command, hence three updates.
  EXPECT_EQ(view->steps, (std::vector<int32_t>{1, -1, -4}));
  EXPECT_EQ(view->updates, 3);
}

// --- stored windows ------------------------------------------------------------------------

TEST_F(ViewBase, StoredWindowsToggleFromTheActiveTile) {
  TestView *view = makeView(200, 200);
  CDIBlayout *dib = giveLayout(view, 2, 1, 200, 100);
  setWindow(dib->GetTileIrc(1), 40, 20);
  ASSERT_EQ(view->SetCurrentTile(1), 1);
  CMMframeWindow *w1 = dib->GetTileFrame(1)->GetStoredWindow();
  CMMframeWindow *w2 = dib->GetTileFrame(2)->GetStoredWindow();
  // The active tile has no stored window yet, so both tiles get one. Tile 1 keeps the centre 40
  // and width 20 set above.
  view->ToggleStoredWindows();
  EXPECT_EQ(w1->m_flag, 1);
  EXPECT_FLOAT_EQ(w1->m_width, 20.0f);
  EXPECT_FLOAT_EQ(w1->m_centre, 40.0f);
  EXPECT_EQ(w2->m_flag, 1);
  // This call changes one tile and leaves the tiles in a mixed state, 1 stored and 2 not, which
  // the next toggle has to resolve.
  view->ToggleStoredWindow(dib->GetTileIrc(2));
  EXPECT_EQ(w2->m_flag, 0);
  EXPECT_FLOAT_EQ(w2->m_width, -1.0f);
  view->ToggleStoredWindows();  // the active tile has one: every tile clears
  EXPECT_EQ(w1->m_flag, 0);
  // A flip per tile would have left this flag at 1, since it was 0 before the call. The active
  // tile decides for all of them.
  EXPECT_EQ(w2->m_flag, 0);

  // The series: every grid tile, shown or not.
  Grid grid(new CMMmosaicGrid);
  auto *column = new CMMircList;
  for (int32_t t : {1, 2}) column->AddTailRef(dib->GetTileIrc(t));
  frames.push_back(std::make_unique<IrcFrame>(8, 8, ramp(8, 8, 0)));
  Tile hidden(tileOn(frames.back().get(), 8, 8));
  // This tile is in the grid but not in the layout, so it changes only if the series call walks
  // the grid and not just the tiles on display.
  column->AddTailRef(hidden.get());
  grid->AddTail(static_cast<void *>(column));
  view->grid = grid.get();
  view->ToggleSeriesStoredWindows(1);
  EXPECT_EQ(frames.back()->GetStoredWindow()->m_flag, 1);
  EXPECT_EQ(w1->m_flag, 1);
  view->ToggleSeriesStoredWindows(0);
  EXPECT_EQ(frames.back()->GetStoredWindow()->m_flag, 0);
  EXPECT_EQ(w2->m_flag, 0);
  // The grid is a local that goes at the end of the test, while the view stays until TearDown, so
  // the borrowed pointer is cleared here.
  view->grid = nullptr;
}

// --- export ---------------------------------------------------------------------------------

TEST_F(ViewBase, ExportSizeFitsTheLimitsAndKeepsTheVisiblePart) {
  struct Row {
    RECT image;
    int32_t tileW, tileH;
    double zoom;
    int32_t maxW, maxH, result, width, height;
    double outZoom;
    int32_t panX, panY;
  };
  // First row: 500 x 350 at zoom 0.5 is 1000 x 700 in full, and 512 / 1000 scales that to 512 x
  // 358. In the zoomed rows the pan is the centre of the visible part in image pixels: 200 + 200 =
  // 400 and 150 + 100 = 250; halving the size for the 200 limit halves zoom and pan too.
  const Row rows[] = {
      // Shown whole at half size: the whole image at zoom 1, scaled to fit.
      {{0, 75, 500, 425}, 500, 500, 0.5, 512, 512, 1, 512, 358, 0.512, 256, 179},
      // Small enough: its own size, width up to a multiple of 4.
      {{10, 10, 311, 210}, 400, 300, 1.0, 1024, 1024, 1, 304, 200, 1.0, 151, 100},
      // One pixel over is rounding, not zoom.
      {{-1, -1, 401, 301}, 400, 300, 1.0, 1024, 1024, 1, 404, 302, 1.0, 201, 151},
      // Zoomed past the tile: the visible part at the tile's zoom.
      {{-200, -100, 600, 500}, 400, 300, 2.0, 1024, 1024, 1, 400, 300, 2.0, 400, 250},
      // ...scaled to the limits, pan following the scaled origin.
      {{-200, -100, 600, 500}, 400, 300, 2.0, 200, 200, 1, 200, 150, 1.0, 200, 125},
      // Nothing to export.
      {{0, 0, 0, 50}, 400, 300, 1.0, 1024, 1024, 0, 0, 0, 0, 0, 0},
      {{500, 400, 900, 800}, 400, 300, 2.0, 1024, 1024, 0, 0, 0, 0, 0, 0},
      {{0, 0, 100, 100}, 400, 300, 1.0, 0, 1024, 0, 0, 0, 0, 0, 0},
      {{0, 0, 100, 100}, 400, 300, 0.0, 1024, 1024, 0, 0, 0, 0, 0, 0},
  };
  for (const Row &r : rows) {
    MMexportSize out;
    ASSERT_EQ(MMcomputeExportSize(r.image, r.tileW, r.tileH, r.zoom, r.maxW, r.maxH, &out),
              r.result)
        << r.image.left << "," << r.image.top << " max " << r.maxW;
    // The output is compared only on success. The rows that fail cover an image without width, one
    // wholly outside the tile, a zero limit and a zero zoom.
    if (!r.result) continue;
    EXPECT_EQ(out.width, r.width);
    EXPECT_EQ(out.height, r.height);
    EXPECT_NEAR(out.zoom, r.outZoom, 1e-9);
    EXPECT_EQ(out.panX, r.panX);
    EXPECT_EQ(out.panY, r.panY);
  }
  int32_t w = 0, h = 0;
  MMreadCopyMaxSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 1024);
  // "CopyMaxWidth" / "CopyMaxHeight" (entries 25, 26) outside 16..8192 count
  // as 1024.
  CAppConfig *config = GetAppConfig();
  for (const auto &[stored, used] : std::vector<std::pair<int, int32_t>>{
           {5, 1024}, {16, 16}, {700, 700}, {8192, 8192}, {8193, 1024}, {-1, 1024}}) {
    // The values go straight into the configuration's cache. The height stays at 300 throughout,
    // so a width outside the range must fall back to 1024 without dragging the height along.
    for (int entry : {25, 26})
      config->intCache.SetAt(config->MakeCacheKey(entry, 0),
                             reinterpret_cast<void *>(intptr_t(entry == 25 ? stored : 300)));
    MMreadCopyMaxSize(&w, &h);
    EXPECT_EQ(w, used) << stored;
    EXPECT_EQ(h, 300);
  }
  // The configuration outlives this test, so the entries are taken out again; otherwise later
  // exports would run with these limits.
  for (int entry : {25, 26}) config->intCache.RemoveKey(config->MakeCacheKey(entry, 0));
}

// A BMP file of a packed DIB: the 14-byte file header in front.
bool writeBmp(const std::string &path, HGLOBAL dib, int32_t headerSize) {
  // headerSize counts the info header and the colour table, so the pixel offset in the file is 14
  // + 40 = 54 for true colour and 14 + 1064 = 1078 for a palette image. The block is only locked
  // and unlocked here and stays with the caller.
  const SIZE_T size = GlobalSize(dib);
  const auto *bytes = static_cast<const uint8_t *>(GlobalLock(dib));
  if (!bytes) return false;
  uint8_t file[14] = {'B', 'M'};
  const uint32_t total = uint32_t(14 + size), offset = uint32_t(14 + headerSize);
  std::memcpy(file + 2, &total, 4);
  std::memcpy(file + 10, &offset, 4);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(file), 14);
  out.write(reinterpret_cast<const char *>(bytes), std::streamsize(size));
  GlobalUnlock(dib);
  return bool(out);
}

// "width height rgbhex" of a BMP file as Pillow reads it.
std::string pillowPixels(const std::string &path) {
  const std::string command = "/usr/bin/python3 " QY_SOURCE_DIR "/tests/ui/bmp_pixels.py " + path;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  pclose(pipe);
  // The text up to the first blank is dropped and trailing line ends are trimmed, leaving the form
  // that hexOf builds. Output without a blank, for instance from a script that failed, gives an
  // empty string and so fails the comparison.
  const size_t space = text.find(' ');
  if (space == std::string::npos) return {};
  text = text.substr(space + 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string hexOf(const std::vector<COLORREF> &pixels, int32_t width, int32_t height,
                  int32_t stride) {
  std::ostringstream out;
  out << width << " " << height << " ";
  char b[7];
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The stride is the width of the grabbed picture and may be smaller than the width asked
      // for. With 304 over 301, the last three columns are expected black, which is how the export
      // has to fill its padding.
      const COLORREF c = x < stride ? pixels[size_t(y) * stride + x] : RGB(0, 0, 0);
      std::snprintf(b, sizeof b, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
      out << b;
    }
  return out.str();
}

TEST_F(ViewBase, PackedDibsReadInPillowWithTheViewsPixels) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  // The process number in the name keeps test runs that go on at the same time from writing over
  // each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qy_view_dib_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (int depth : {32, 8}) {
    // The depth is set before the window and the layout are created, so that both are made for
    // that device.
    setDepth(depth);
    TestView *view = paintedView(SIZE{301, 120}, 2, 1, SIZE{280, 100}, POINT{9, 7}, 2);
    const std::vector<COLORREF> screen = grab(view);

    // The whole view (main frame's "All frames"): 301 wide becomes 304.
    int32_t header = -1;
    HGLOBAL dib = view->CreatePackedDib(&header, nullptr);
    ASSERT_NE(dib, nullptr) << depth;
    const auto *info = static_cast<const BITMAPINFOHEADER *>(GlobalLock(dib));
    EXPECT_EQ(info->biWidth, 304);
    EXPECT_EQ(info->biHeight, 120);
    EXPECT_EQ(info->biBitCount, depth == 8 ? 8 : 24);
    EXPECT_EQ(info->biCompression, DWORD(BI_RGB));
    EXPECT_EQ(info->biClrUsed, depth == 8 ? 256u : 0u);
    // The block has to hold exactly header and pixels. At 24 bits a row of 304 pixels takes 912
    // bytes, already a multiple of 4, so rows need no filling and 120 of them make 109,440 bytes.
    EXPECT_EQ(GlobalSize(dib), SIZE_T(header) + info->biSizeImage);
    GlobalUnlock(dib);
    // A palette image carries 256 colour entries of 4 bytes after the 40-byte header: 40 + 1024 =
    // 1064.
    EXPECT_EQ(header, depth == 8 ? 1064 : 40);
    // Exporting the whole view must not rearrange the layout, so the derived view is not asked to
    // prepare anything.
    EXPECT_EQ(view->prepares, 0);
    const std::string path = (dir / ("view" + std::to_string(depth) + ".bmp")).string();
    ASSERT_TRUE(writeBmp(path, dib, header));
    GlobalFree(dib);
    EXPECT_EQ(pillowPixels(path), hexOf(screen, 304, 120, 301)) << depth;

    // The view paints as before.
    repaint(view);
    EXPECT_EQ(grab(view), screen);
    main->DestroyWindow();
    main = nullptr;
    harness::pump();
  }
  std::filesystem::remove_all(dir);
}

TEST_F(ViewBase, TheCurrentImageExportRestoresTheViewOnEveryPath) {
  TestView *view = makeView(200, 150);
  giveLayout(view, 1, 1, 200, 150);
  MMexportOptions current;
  current.currentImageOnly = 1;
  struct Row {
    bool accepted;
    RECT rect;
    bool made;
    int restores;
  };
  // A refused preparation changed nothing and must not be restored. Once accepted, the layout has
  // to be restored exactly once, whether the rectangle is empty, inverted, too large for a bitmap,
  // or so wide that right - left overflows 32 bits.
  for (const Row &r :
       {Row{false, {0, 0, 100, 100}, false, 0}, Row{true, {0, 0, 0, 90}, false, 1},
        Row{true, {0, 0, 97, 0}, false, 1}, Row{true, {5, 5, 2, 2}, false, 1},
        Row{true, {0, 0, 100000, 100000}, false, 1},
        Row{true, {INT32_MIN, 0, INT32_MAX, 10}, false, 1}, Row{true, {0, 0, 97, 90}, true, 1}}) {
    view->prepares = view->restores = 0;
    view->exportAccepted = r.accepted;
    view->exportRect = r.rect;
    int32_t header = -1;
    HGLOBAL dib = view->CreatePackedDib(&header, &current);
    EXPECT_EQ(dib != nullptr, r.made);
    EXPECT_EQ(view->prepares, 1);
    EXPECT_EQ(view->restores, r.restores);
    if (!dib) {
      // On failure the header size has to be set to 0, and not left at the -1 it started with.
      EXPECT_EQ(header, 0);
      continue;
    }
    const auto *info = static_cast<const BITMAPINFOHEADER *>(GlobalLock(dib));
    // The 97 pixels of the rectangle are rounded up to the next multiple of 4, while the height of
    // 90 is taken as it is.
    EXPECT_EQ(info->biWidth, 100);
    EXPECT_EQ(info->biHeight, 90);
    GlobalUnlock(dib);
    GlobalFree(dib);
  }
  // Without options the "Copy Settings" decide: not all frames is the
  // current image.
  host.all = 0;
  view->prepares = 0;
  // The header size may be left out by passing null. What counts here is that the host's setting
  // alone led to the preparation; the block, if there is one, is the caller's to free.
  HGLOBAL dib = view->CreatePackedDib(nullptr, nullptr);
  EXPECT_EQ(view->prepares, 1);
  if (dib) GlobalFree(dib);
}

// --- drops -----------------------------------------------------------------------------------

HGLOBAL blockOf(const void *bytes, size_t size) {
  // Copies exactly size bytes, which may be fewer than the object has; the short-block cases rely
  // on that. The caller frees the block.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), bytes, size);
  GlobalUnlock(h);
  return h;
}

TEST_F(ViewBase, DropsOfViewsAndStudyListItems) {
  FakeChild *here = nullptr, *there = nullptr;
  TestView *view = makeView(100, 100, &here);
  TestView *other = makeView(100, 100, &there);
  auto dropSerial = [&](int32_t serial, size_t size = sizeof(int32_t)) {
    HGLOBAL h = blockOf(&serial, size);
    const int32_t result = view->OnDropData(h, kMMformatView, 5, 5);
    // The size is read before the block is freed: a handle that OnDropData had already released
    // would not give a valid size any more.
    EXPECT_NE(GlobalSize(h), 0u);  // the block stays the caller's
    GlobalFree(h);
    return result;
  };
  EXPECT_EQ(dropSerial(view->GetSerial()), 0);      // its own
  EXPECT_EQ(dropSerial(987654), 0);                 // no such view
  EXPECT_EQ(dropSerial(other->GetSerial(), 2), 0);  // short block
  EXPECT_EQ(view->OnDropData(nullptr, kMMformatView, 0, 0), 0);
  EXPECT_EQ(there->clears, 0);
  EXPECT_TRUE(shell.tiled.empty());
  // Another view's frame gives up its cell; this frame's screen is re-tiled
  // with this frame's cell as the target.
  EXPECT_EQ(dropSerial(other->GetSerial()), 1);
  EXPECT_EQ(there->clears, 1);
  EXPECT_EQ(here->clears, 0);
  ASSERT_EQ(shell.tiled.size(), 1u);
  // The pair is screen 1 and cell 3, both from the frame that received the drop and not from the
  // one that gave up its cell.
  EXPECT_EQ(shell.tiled[0], std::make_pair(here->screen, here->cell));

  // Study-list items name the window (pointer-sized); 524 opens nothing,
  // 525 opens through the study list, which checks the window itself.
  void *window = nullptr;
  for (uint32_t format : {kMMformatSlAlternate, kMMformatSlItems}) {
    HGLOBAL h = blockOf(&window, sizeof window);
    EXPECT_EQ(view->OnDropData(h, format, 1, 1), 1) << format;
    GlobalFree(h);
    HGLOBAL shorter = blockOf(&window, 4);
    EXPECT_EQ(view->OnDropData(shorter, format, 1, 1), 0) << format;
    GlobalFree(shorter);
  }
  HGLOBAL h = blockOf(&window, sizeof window);
  // A format that is none of the three known ones is refused even though the block itself is well
  // formed.
  EXPECT_EQ(view->OnDropData(h, 513, 1, 1), 0);
  GlobalFree(h);

  // The drop target asks whether a client point lies on the view.
  // The second frame covers the first.
  EXPECT_TRUE(other->IsPointInView(POINT{10, 10}));
  EXPECT_FALSE(other->IsPointInView(POINT{150, 10}));
  // The point lies within this view's rectangle but is covered by the other frame. The answer
  // therefore depends on which window is on top there, so a drop goes to the view the user sees.
  EXPECT_FALSE(view->IsPointInView(POINT{10, 10}));
}

// --- frame hooks ------------------------------------------------------------------------------

TEST_F(ViewBase, CaptionToolbarKeypadAndClickBindingsReachTheFrame) {
  FakeChild *child = nullptr;
  TestView *view = makeView(200, 150, &child);
  // Moves the mouse to column 20 of the given row. Row 11 brings up the toolbar and row 12 does
  // not, so the sensitive strip is the top 12 rows of the view.
  auto moveTo = [&](int y) { view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, y)); };
  moveTo(11);
  EXPECT_EQ(child->toolbars, 1);
  moveTo(12);
  EXPECT_EQ(child->toolbars, 1);
  // Three conditions follow that each have to keep the toolbar away at row 3: a caption that is
  // already shown, the toolbar turned off, and a pending click timer. The count stays at 1 until
  // the last of them is lifted.
  child->captionShown = TRUE;
  moveTo(3);
  child->captionShown = FALSE;
  view->EnableCaptionToolbar(FALSE);
  moveTo(3);
  view->EnableCaptionToolbar(TRUE);
  ASSERT_EQ(view->StartClickTimer(25, FALSE), 25u);
  EXPECT_EQ(GetCapture(), view->m_hWnd);
  // While a timer is pending, a second start answers the pending number, 25, and does not begin
  // 26. StopClickTimer has to clear that number and also give back the mouse capture taken by the
  // first start.
  EXPECT_EQ(view->StartClickTimer(26, TRUE), 25u);  // one pending timer
  moveTo(3);
  EXPECT_EQ(child->toolbars, 1);
  view->StopClickTimer();
  EXPECT_EQ(view->GetClickTimer(), 0u);
  EXPECT_EQ(GetCapture(), nullptr);
  moveTo(3);
  EXPECT_EQ(child->toolbars, 2);

  view->SendMessage(WM_KEYDOWN, VK_ADD, 0);
  view->SendMessage(WM_KEYDOWN, VK_SUBTRACT, 0);
  view->SendMessage(WM_KEYDOWN, 'A', 0);
  // Keypad plus and minus pass 0 for sameClass, and the letter key asks the frame for nothing.
  EXPECT_EQ(child->nexts, std::vector<int32_t>{0});
  EXPECT_EQ(child->prevs, std::vector<int32_t>{0});

  // Click bindings of the defaults: Shift and a left double click
  // maximises, Shift and a left click drags.
  CMMmouseSettings *mouse = view->GetMouseSettings();
  ASSERT_NE(mouse, nullptr);
  // The defaults are set explicitly so that the codes read next do not depend on stored settings
  // or on bindings changed earlier.
  mouse->SetDefaults();
  const uint8_t maxCode = mouse->GetCode(kMMmouseMaximizeView);
  const uint8_t dragCode = mouse->GetCode(kMMmouseDragAndDrop);
  // Turns a binding code back into the click that triggers it: the modifier bits become MK flags,
  // a two-bit field names the button, and one bit marks the double click. The test thus follows
  // the default bindings without repeating their keys.
  auto clickFor = [&](uint8_t code, POINT p) {
    const UINT keys =
        (code & kMMmouseShift ? MK_SHIFT : 0) | (code & kMMmouseControl ? MK_CONTROL : 0);
    const int button = (code >> kMMmouseButtonShift) & 3;
    const UINT flag = button == kMMmouseButtonLeft     ? MK_LBUTTON
                      : button == kMMmouseButtonMiddle ? MK_MBUTTON
                                                       : MK_RBUTTON;
    return view->OnButtonClick(keys, flag, (code & kMMmouseDoubleClick) != 0, p);
  };
  {
    EXPECT_EQ(clickFor(maxCode, POINT{4, 5}), 1);
    child->maximized = TRUE;
    EXPECT_EQ(clickFor(maxCode, POINT{4, 5}), 1);
    // The same click sends mode 1 to a frame that is not maximised and mode 2 to one that is, so
    // it works as a toggle.
    EXPECT_EQ(child->maximizes, (std::vector<int32_t>{1, 2}));
  }
  {
    EXPECT_EQ(clickFor(dragCode, POINT{7, 8}), 1);
    ASSERT_EQ(child->drags.size(), 1u);
    EXPECT_EQ(child->drags[0].x, 7);
  }

  // The frame forwarding answers the frame's values.
  EXPECT_EQ(view->GetFrameTileCell(), 3);
  EXPECT_EQ(view->GetFrameTileScreen(), 1);
  EXPECT_TRUE(view->IsFrameScreenMaximized());
  child->maximizes.clear();
  view->RestoreFrameFromScreenMaximize();
  view->RealignFrameInCell();
  // Of the two calls above, just one reaches ScreenMaximize, with the same mode 2 that the click
  // on a maximised frame sends.
  EXPECT_EQ(child->maximizes, std::vector<int32_t>{2});

  // The smallest frame: a 200 x 200 client plus both windows' margins.
  RECT own = {0, 0, 200, 200}, outer = {0, 0, 200, 200};
  AdjustWindowRectEx(&own, view->GetStyle(), FALSE, view->GetExStyle());
  AdjustWindowRectEx(&outer, child->GetStyle(), FALSE, child->GetExStyle());
  const SIZE min = view->GetMinTrackSize();
  EXPECT_EQ(min.cx, own.right - own.left + outer.right - outer.left - 200);
  EXPECT_EQ(min.cy, own.bottom - own.top + outer.bottom - outer.top - 200);
  EXPECT_GT(min.cy, 220);  // a caption at least
}

TEST_F(ViewBase, MenuCharactersSelectTheRecordedMenusItems) {
  TestView *view = makeView(100, 100);
  CQyUIIconMenu menu(nullptr);
  ASSERT_TRUE(menu.CreatePopupMenu());
  // Two items share the letter o, so that a press of O shows that the first one wins. The items
  // carry the same command number because the answer is a position in the menu and not a command.
  for (const char *text : {"&Open", "Cl&ose all", "E&xit"}) menu.AppendMenu(MF_STRING, 1, text);
  ASSERT_TRUE(menu.MakeOwnerDraw(&menu));
  auto menuChar = [&](UINT ch, UINT flags) {
    return view->SendMessage(WM_MENUCHAR, MAKEWPARAM(ch, flags),
                             reinterpret_cast<LPARAM>(menu.GetSafeHmenu()));
  };
  // Without a recorded menu: the default answer.
  EXPECT_EQ(menuChar('x', MF_POPUP), 0);
  view->SetPopupMenu(&menu);
  struct Row {
    UINT ch, flags;
    LRESULT result;
  };
  // Letters match without regard to case and only when marked with an ampersand, so l finds
  // nothing although it occurs in "Close all". Positions count from 0, which makes Exit item 2.
  // Without MF_POPUP the default answer 0 stands.
  for (const Row &r : {Row{'O', MF_POPUP, MAKELRESULT(0, MNC_SELECT)},
                       Row{'X', MF_POPUP, MAKELRESULT(2, MNC_SELECT)},
                       Row{'x', MF_POPUP, MAKELRESULT(2, MNC_SELECT)}, Row{'l', MF_POPUP, 0},
                       Row{'z', MF_POPUP, 0}, Row{'x', 0, 0}})
    EXPECT_EQ(menuChar(r.ch, r.flags), r.result) << char(r.ch);

  // Owner-drawn items of the recorded menu are measured by it.
  CQyUIMenuItem item;
  item.SetCommandText(1, "&Open");
  MEASUREITEMSTRUCT mine{ODT_MENU, 0, 1, 0, 0, reinterpret_cast<ULONG_PTR>(&item)};
  // The same request is measured once through the view and once by the menu itself. The check for
  // a width above 0 keeps two untouched structures from passing as equal.
  MEASUREITEMSTRUCT direct = mine;
  view->SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mine));
  menu.MeasureItem(&direct);
  EXPECT_EQ(mine.itemWidth, direct.itemWidth);
  EXPECT_GT(mine.itemWidth, 0u);
  // The view outlives this local menu, so the recorded pointer is cleared before the menu is
  // destroyed.
  view->SetPopupMenu(nullptr);
  menu.DestroyOwnedMenus();
  menu.DestroyMenu();
}

TEST_F(ViewBase, TileImagesFillTheLayoutFromOneGridColumn) {
  TestView *view = makeView(200, 200);
  CDIBlayout *dib = giveLayout(view, 2, 2, 200, 200, 0);
  Grid grid(new CMMmosaicGrid);
  auto *column = new CMMircList;
  // Plain pointers for comparison only; the column holds the references that keep these tiles
  // alive.
  std::vector<CIrc *> tiles;
  for (int32_t i = 0; i < 3; ++i) {
    frames.push_back(std::make_unique<IrcFrame>(8, 8, ramp(8, 8, i)));
    Tile t(tileOn(frames.back().get(), 8, 8));
    column->AddTailRef(t.get());
    tiles.push_back(t.get());
  }
  const POSITION columnPos = grid->AddTail(static_cast<void *>(column));
  const POSITION second = column->FindIndex(1);
  auto slots = [&] {
    dib->IndexTiles();  // as the mosaic view does after a change
    std::vector<CIrc *> out;
    for (int32_t i = 1; i <= 4; ++i) out.push_back(dib->GetTileIrc(i));
    return out;
  };
  BOOL changed = FALSE;
  EXPECT_EQ(view->ShowTileImages(grid.get(), columnPos, second, 4, &changed), 1);
  EXPECT_TRUE(changed);
  // Filling starts at the second tile of the column, so slots 1 and 2 get tiles 1 and 2 of the
  // vector. The column then runs out and the other two slots stay empty.
  EXPECT_EQ(slots(), (std::vector<CIrc *>{tiles[1], tiles[2], nullptr, nullptr}));
  EXPECT_EQ(view->ShowTileImages(grid.get(), columnPos, second, 4, &changed), 1);
  // The same request again finds every slot as it should be, so no change is reported, although
  // the flag was still TRUE from the call before.
  EXPECT_FALSE(changed);
  // One tile (single), the rest emptied.
  EXPECT_EQ(view->ShowTileImages(grid.get(), columnPos, column->GetHeadPosition(), 1, &changed), 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(slots(), (std::vector<CIrc *>{tiles[0], nullptr, nullptr, nullptr}));
  EXPECT_EQ(view->ShowTileImages(nullptr, columnPos, second, 4, &changed), 0);
  // The flag was TRUE before this call, so a failure has to write FALSE and not just leave it.
  EXPECT_FALSE(changed);
  dib->GetIrcList()->RemoveAllRef();  // before the grid's tiles go
}

TEST_F(ViewBase, DisplayModesEndOnReleaseAndGoWithTheView) {
  int stops = 0, deleted = 0;
  TestView *view = makeView(120, 100);
  auto *mode = new FakeMode(&stops, &deleted);
  view->SetDisplayMode(mode);
  view->EndDisplayMode(POINT{3, 4});  // not active: nothing
  EXPECT_TRUE(mode->finished.empty());
  mode->OnButtonDown(CPoint(1, 1));
  view->EndDisplayMode(POINT{3, 4});
  // The mode got the point passed to EndDisplayMode, and only once: the earlier call found the
  // mode inactive and left it alone.
  ASSERT_EQ(mode->finished.size(), 1u);
  EXPECT_EQ(mode->finished[0], CPoint(3, 4));
  RECT update;
  EXPECT_TRUE(GetUpdateRect(view->m_hWnd, &update, FALSE));
  EXPECT_EQ(update.right - update.left, 120);
  // A new mode ends and deletes the old one; the view deletes the last.
  view->SetDisplayMode(new FakeMode(&stops, &deleted));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(deleted, 1);
  // Destroying the window inside the test, and not in TearDown, lets the counters be read after
  // the view is gone and keeps them alive while the last mode is stopped and deleted.
  main->DestroyWindow();
  main = nullptr;
  harness::pump();
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(deleted, 2);
}

TEST_F(ViewBase, TheBaseViewHasNoBorderAndTellsItsFrameOfActivation) {
  // The activation message needs a number other than 0, since the child frame records nothing for
  // an unregistered one.
  MMregisterViewerMessages();
  FakeChild *child = nullptr;
  TestView *view = makeView(80, 80, &child);
  auto *bordered = new TestView;
  ASSERT_TRUE(bordered->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER,
                               CRect(0, 0, 50, 50), child, 101, nullptr));
  // The border was asked for in Create, so the view itself has to take the style out while its
  // window is being made.
  EXPECT_FALSE(bordered->GetStyle() & WS_BORDER);
  view->activate(view, bordered);
  ASSERT_EQ(child->activations.size(), 1u);
  // The message carries the view that becomes active in wParam and the one that loses activation
  // in lParam.
  EXPECT_EQ(child->activations[0].first, reinterpret_cast<WPARAM>(view));
  EXPECT_EQ(child->activations[0].second, reinterpret_cast<LPARAM>(bordered));
}

// What an update handler said.
struct UpdateProbe : CCmdUI {
  // A value of -1 means that the handler did not make that call. Both overrides leave out the base
  // class, which would look for a menu or a control to change.
  int enabled = -1, checked = -1;
  void Enable(BOOL on) override { enabled = on ? 1 : 0; }
  void SetCheck(int check) override { checked = check; }
};

TEST_F(ViewBase, CommandUpdatesFollowTileLoopToolAndFrameState) {
  FakeChild *child = nullptr;
  TestView *view = makeView(200, 200, &child);
  auto update = [&](UINT id) {
    UpdateProbe ui;
    ui.m_nID = id;
    // FALSE keeps MFC from disabling a command just because it has no handler, so the values
    // recorded come from the view's own update handlers.
    ui.DoUpdate(view, FALSE);
    return std::make_pair(ui.enabled, ui.checked);
  };
  // No current tile: the zoom modes are disabled.
  EXPECT_EQ(update(ID_MM_ZOOM_FIT), std::make_pair(0, 0));
  CDIBlayout *dib = giveLayout(view, 1, 1, 100, 100);
  ASSERT_EQ(view->SetCurrentTile(1), 1);
  dib->GetTileIrc(1)->SetZoomMode(0);
  EXPECT_EQ(update(ID_MM_ZOOM_FIT), std::make_pair(1, 0));
  EXPECT_EQ(update(ID_MM_ZOOM_NATIVE), std::make_pair(1, 1));
  EXPECT_EQ(update(ID_MM_ZOOM_TRUE_SIZE), std::make_pair(1, 0));

  EXPECT_EQ(update(ID_MM_IMAGE_NEXT).first, 1);
  child->ShowWindow(SW_MINIMIZE);
  // Paging is turned off while the frame is minimised and has to come back once it is restored.
  EXPECT_EQ(update(ID_MM_PAGE_PREV).first, 0);
  child->ShowWindow(SW_RESTORE);
  EXPECT_EQ(update(ID_MM_PAGE_PREV).first, 1);

  CMMview::SetLoopMode(2);
  EXPECT_EQ(update(ID_MM_LOOP_MODE).second, 0);
  EXPECT_EQ(update(ID_MM_LOOP_NEXT_WINDOW).second, 1);

  // Left-button tools: chosen, checked; chosen again, cleared.
  CMMmouseSettings *mouse = view->GetMouseSettings();
  // Starts with no tool chosen, which is -1, so that each command below first sets its action and
  // the repeated one clears it again.
  mouse->SetCurrentAction(-1);
  view->SendMessage(WM_COMMAND, ID_MM_TOOL_ZOOM);
  EXPECT_EQ(mouse->GetCurrentAction(), kMMmouseZoom);
  EXPECT_EQ(update(ID_MM_TOOL_ZOOM), std::make_pair(1, 1));
  EXPECT_EQ(update(ID_MM_TOOL_ROAMING), std::make_pair(1, 0));
  view->SendMessage(WM_COMMAND, ID_MM_TOOL_DRAG_DROP);
  EXPECT_EQ(mouse->GetCurrentAction(), kMMmouseDragAndDrop);
  view->SendMessage(WM_COMMAND, ID_MM_TOOL_DRAG_DROP);
  EXPECT_EQ(mouse->GetCurrentAction(), -1);

  // The report needs a study-list connection that inserts reports.
  EXPECT_EQ(update(ID_MM_REPORT).first, 0);

  // Closing the window closes the frame.
  const HWND frame = child->m_hWnd;
  view->SendMessage(WM_COMMAND, ID_MM_CLOSE_WINDOW);
  EXPECT_TRUE(IsWindow(frame));
  harness::pump();
  EXPECT_FALSE(IsWindow(frame));
}

TEST_F(ViewBase, NoFrameGivesTheNoFrameValues) {
  // This view has no window and no parent. The frame queries have to answer with fixed values and
  // not reach through a missing link.
  TestView loose;
  EXPECT_EQ(loose.GetFrameLink(), nullptr);
  EXPECT_EQ(loose.ClearFrameTileCell(), 0);
  EXPECT_EQ(loose.GetFrameTileCell(), -1);
  EXPECT_EQ(loose.GetFrameTileScreen(), -1);
  EXPECT_EQ(loose.GetFrameScreenIndex(), -1);
  EXPECT_FALSE(loose.IsFrameScreenMaximized());
  EXPECT_EQ(loose.CreatePackedDib(nullptr, nullptr), nullptr);
  EXPECT_EQ(loose.GetViewFlags(), CMMview::FlagsInitial);
  loose.SetOverlaysShown(FALSE);
  EXPECT_FALSE(loose.AreOverlaysShown());
  loose.SetDisplayChanged(TRUE);
  EXPECT_TRUE(loose.IsDisplayChanged());
  loose.SetCineState(CMMview::CinePaused);
  // A paused cine still counts as running, so code that asks this must not take it to mean that
  // images are moving.
  EXPECT_TRUE(loose.IsCineRunning());
}

// The real series frame and the view base find each other through their
// two small interfaces.
using support::PlainFrame;

TEST_F(ViewBase, TheSeriesFrameAndTheViewAreEachOthersLinks) {
  makeMain();
  auto *frame = new PlainFrame;
  ASSERT_TRUE(frame->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                            CRect(0, 0, 300, 300), main));
  auto *view = new TestView;
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), frame,
                           AFX_IDW_PANE_FIRST, nullptr));
  frame->SetActiveView(view);
  // The frame has several base classes, so its interface part may lie at another address than the
  // object itself. The cast gives the address that the view should have found.
  EXPECT_EQ(view->GetFrameLink(), static_cast<CMMviewFrameLink *>(frame));
  frame->SetTileCell(2, 0);
  EXPECT_EQ(view->GetFrameTileCell(), 2);
  EXPECT_EQ(view->GetFrameTileScreen(), 0);
  EXPECT_FALSE(view->IsFrameScreenMaximized());

  // Goes sideways from the MFC view class to the small interface, which works only while the
  // object behind it implements both.
  auto *image = dynamic_cast<CMMframeView *>(frame->GetActiveView());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetViewSerial(), view->GetSerial());
  EXPECT_FALSE(image->HasCurrentTile());
  giveLayout(view, 2, 1, 200, 100);
  // The point (150, 50) lies in the right half of a 200 x 100 layout with two columns, hence tile
  // 2 below.
  EXPECT_NE(image->SelectTileAt(150, 50), 0);
  EXPECT_TRUE(image->HasCurrentTile());
  EXPECT_EQ(view->GetLayout()->GetActiveTile(), 2);
}

// A view dragged by its series frame onto another view, with the drag
// source and drop targets the viewer installs: the dragged view's frame
// gives up its cell and the target's cell is re-tiled.
TEST_F(ViewBase, AViewDraggedByItsFrameOntoAnotherViewGivesUpItsCell) {
  makeMain();
  // Registered for this test alone and undone at its end, so that other tests run without the drag
  // source and drop targets.
  MMregisterViewDragging();
  struct Pane {
    PlainFrame *frame;
    TestView *view;
  };
  auto open = [&](int32_t left, int32_t cell) {
    auto *frame = new PlainFrame;
    EXPECT_TRUE(frame->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                              CRect(left, 0, left + 300, 300), main));
    auto *view = new TestView;
    EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), frame,
                             AFX_IDW_PANE_FIRST, nullptr));
    frame->SetActiveView(view);
    // No document template creates these views, so the initial update that MFC would send is
    // called by hand.
    view->OnInitialUpdate();
    giveLayout(view, 1, 1, 200, 200);
    shell.views[view->GetSerial()] = view;
    frame->SetTileCell(cell, 0);
    return Pane{frame, view};
  };
  const Pane from = open(0, 1), onto = open(400, 2);
  harness::pump();
  POINT start{50, 50}, end{60, 70};
  from.view->ClientToScreen(&start);
  onto.view->ClientToScreen(&end);
  // The button is down when the drag starts; its loop then takes the input
  // queued here.
  harness::down(start.x, start.y);
  harness::pump();
  // These events stay in the queue on purpose. A pump here would use them up before DragImage
  // starts its loop, and the drag would then have no movement and no release to work with.
  harness::move(start.x + 250, start.y);
  harness::move(end.x, end.y);
  harness::move(end.x + 1, end.y);
  harness::up(end.x + 1, end.y);
  EXPECT_EQ(from.frame->DragImage(50, 50), 1);
  EXPECT_EQ(from.frame->IsTiled(), 0);
  EXPECT_EQ(onto.frame->IsTiled(), 1);
  ASSERT_EQ(shell.tiled.size(), 1u);
  // Screen 0 and cell 2 belong to the frame that received the drop; the dragged frame was in cell
  // 1 and is no longer tiled.
  EXPECT_EQ(shell.tiled[0], std::make_pair(int32_t{0}, int32_t{2}));
  MMunregisterViewDragging();
}

// --- a drop from the study list ------------------------------------------------------------

// Stands in for the view's drop target: takes the private formats where the
// view says the point is its own, hands the block to the view, frees it.
class FakeDropTarget : public COleDropTarget {
 public:
  explicit FakeDropTarget(CMMview *view) : view_(view) {}
  DROPEFFECT OnDragEnter(CWnd *, COleDataObject *d, DWORD, CPoint p) override {
    return effect(d, p);
  }
  DROPEFFECT OnDragOver(CWnd *, COleDataObject *d, DWORD, CPoint p) override {
    return effect(d, p);
  }
  BOOL OnDrop(CWnd *, COleDataObject *d, DROPEFFECT, CPoint p) override {
    // The first format on offer decides, in the order of the list. The block is freed here after
    // the view has handled it, which fits the rule that OnDropData leaves it with the caller.
    for (uint32_t format : kFormats) {
      if (!d->IsDataAvailable(CLIPFORMAT(format))) continue;
      HGLOBAL block = d->GetGlobalData(CLIPFORMAT(format));
      handled = view_->OnDropData(block, format, p.x, p.y);
      if (block) GlobalFree(block);
      return handled;
    }
    return FALSE;
  }
  // Stays at -1 if no drop arrives at all, which sets that case apart from a drop the view refused
  // with 0.
  int32_t handled = -1;

 private:
  static constexpr uint32_t kFormats[] = {kMMformatView, kMMformatSlAlternate, kMMformatSlItems};
  // The point is checked before the formats, so a covered part of the view refuses the drag. The
  // same list serves OnDrop, so a format that shows the copy cursor is also one that the drop
  // takes.
  DROPEFFECT effect(COleDataObject *d, CPoint p) {
    if (!view_->IsPointInView(p)) return DROPEFFECT_NONE;
    for (uint32_t format : kFormats)
      if (d->IsDataAvailable(CLIPFORMAT(format))) return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
  }
  CMMview *view_;
};

// The study-list window over its scripted medium and, beside it, a view in
// an MDI child of a main frame of its own.
class StudyListDrop : public sltest::WindowTest {
 protected:
  void TearDown() override {
    // The target is registered on the view's window, so it is revoked and deleted while that
    // window still exists. The frame follows, and the study-list window goes last with the base
    // class.
    if (target) target->Revoke();
    delete target;
    if (frame) frame->DestroyWindow();
    harness::pump();
    sltest::WindowTest::TearDown();
  }
  int rowOf(const std::string &key) {
    // A key that is not shown gives the number of rows, one past the last, and not a negative
    // value.
    const std::vector<std::string> shown = rows(1);
    return static_cast<int>(std::find(shown.begin(), shown.end(), key) - shown.begin());
  }
  SLnode *series(const std::string &key) {
    // Walks the studies under the first top node and the series under each of them, and gives null
    // if no series has the key.
    for (SLnode *study = child(top(0), 0); study;
         study = static_cast<SLnode *>(study->GetNextSibling()))
      for (SLnode *s = child(study, 0); s; s = static_cast<SLnode *>(s->GetNextSibling()))
        if (keyOf(s) == key) return s;
    return nullptr;
  }
  CMDIFrameWnd *frame = nullptr;
  FakeDropTarget *target = nullptr;
};

TEST_F(StudyListDrop, ADraggedSeriesOpensInTheViewsCellAndScreen) {
  setSetting("Image Level", static_cast<DWORD>(CSLmanager::kLevel1));
  open();
  window->MoveWindow(0, 0, 500, 400);
  ASSERT_TRUE(SLmanagerShowNode(window, top(0)->GetSerial()));
  harness::pump();

  frame = new CMDIFrameWnd;
  ASSERT_TRUE(
      frame->Create(nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(560, 40, 990, 460)));
  auto *cell = new FakeChild;
  ASSERT_TRUE(cell->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                           CRect(0, 0, 300, 300), frame));
  auto *view = new TestView;
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), cell,
                           100, nullptr));
  // Set to 2, unlike the default of 3, so that the position found on the series at the end must
  // have come from this frame.
  cell->cell = 2;
  cell->screen = 1;
  target = new FakeDropTarget(view);
  ASSERT_TRUE(target->Register(view));
  harness::pump();

  // The series chosen in the lower pane, dragged onto the view.
  constexpr int kLabelX = 90;  // inside a series row's label
  const int row = rowOf("1.1.1");
  clickRow(row, 1, kLabelX);
  const POINT from = rowPoint(row, 1, kLabelX);
  POINT over = {50, 60};
  view->ClientToScreen(&over);
  harness::advance(1000);
  harness::down(from.x, from.y);
  harness::move(from.x + 20, from.y);
  // The drag leaves the row with a first move of 20 pixels and then crosses to the view. The last
  // move ends at the point of release, so the target has seen the drag over it before the drop.
  harness::move(over.x, over.y);
  harness::move(over.x + 5, over.y + 5);
  harness::up(over.x + 5, over.y + 5);
  harness::pump();
  EXPECT_EQ(target->handled, 1);
  SLnode *chosen = series("1.1.1");
  ASSERT_NE(chosen, nullptr);
  // The series takes its position from the frame's cell and its screen from the frame's screen, so
  // the drop has gone from the view through the frame link to the study list.
  EXPECT_EQ(chosen->GetDisplayPosition(), 2);
  EXPECT_EQ(chosen->GetDisplayScreen(), 1);
  // Another series, not chosen, stays where it was.
  SLnode *other = series("1.2.1");
  ASSERT_NE(other, nullptr);
  // A position of -1 means not placed, so the drop must have affected the chosen series and not
  // its neighbour in another study.
  EXPECT_EQ(other->GetDisplayPosition(), -1);
}

}  // namespace
