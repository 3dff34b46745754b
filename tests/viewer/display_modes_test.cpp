// The display modes driven through the mosaic view's input on the headless
// screen: injected presses, the double-click time on the virtual clock,
// moves and releases; then the window, the frame shown, zoom and pan. Also
// Escape and lost captures ending a drag, bindings changed under a drag,
// the wheel, the function-key presets and random input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mosaic_view_fixture.h"
#include "platform-user/harness.h"
#include "graphics/GRcore.h"
#include "graphics/GRmanager.h"
#include "graphics/GRtext.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/model/MMmessages.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/model/MMwindowLevel.h"
#include "viewer/model/MMwlPresets.h"
#include "viewer/interact/MMmagnifier.h"
#include "viewer/model/MMshell.h"
#include "viewer/sync/MMcine.h"
#include "viewer/views/MMdispModes.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMmouseSettings.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextOverlay.h"
#include "viewer/views/MMviewIds.h"
#include "viewer_env.h"

namespace inputtest {

// Context menus the view was asked for (counted in place of the menu).
int g_menus = 0;

// The mosaic view answering what the commands issue would: it records the
// window/level notices and the Space command.
class InputView : public CMMviewMosaic {
  DECLARE_DYNCREATE(InputView)
 public:
  std::vector<WPARAM> setInfo;
  int spaceCommands = 0;

 protected:
  afx_msg LRESULT OnSetInfo(WPARAM w, LPARAM) {
    setInfo.push_back(w);
    return 0;
  }
  afx_msg void OnSpace() { ++spaceCommands; }
  afx_msg void OnContextMenu(CWnd *, CPoint) { ++g_menus; }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(InputView, CMMviewMosaic)
BEGIN_MESSAGE_MAP(InputView, CMMviewMosaic)
ON_REGISTERED_MESSAGE(g_MMmessages[kMMmsgViewSetInfo], &InputView::OnSetInfo)
ON_COMMAND(38173, &InputView::OnSpace)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

// What the modes hand synchronisation.
struct SyncLog : CMMdispModeSync {
  bool stackOn = false;
  std::vector<std::string> calls;
  std::vector<int32_t> stackIndices;
  bool IsStackSynchronized() override { return stackOn; }
  void WindowLevel(CMMview *, CMMwindowLevel *) override { calls.push_back("wl"); }
  void Stack(CMMview *, CIrc *, int32_t, int32_t relayout, int32_t, int32_t index) override {
    calls.push_back(relayout ? "stack-final" : "stack");
    stackIndices.push_back(index);
  }
  void RoamZoom(CMMview *, const RECT &) override { calls.push_back("roamzoom"); }
};

// The shell's cine player; its timer is the main frame's, whose ticks
// step the playing views.
class CineShell : public MMshell {
 public:
  CMMcinePlayer player;
  WNDPROC mainProc = nullptr;
  HWND GetMainWindow() override { return nullptr; }
  bool IsClosingAllDocuments() override { return false; }
  UINT_PTR StartCine(HWND view, int32_t divisor) override { return player.Start(view, divisor); }
  bool StopCine(HWND view) override { return player.Stop(view); }
};

CineShell *g_shell = nullptr;

using display::MouseButton;

// The frame a tile shows, as its index in the series.
int32_t frameIndex(CIrc *tile) {
  auto *f = tile ? static_cast<irctest::IrcFrame *>(tile->GetFrame()) : nullptr;
  return f ? int32_t(f->imageNumber) - 1 : -1;
}

class DisplayModes : public harness::UserTest {
 protected:
  void SetUp() override {
    harness::UserTest::SetUp();
    viewerenv::freshSettings(user);
    MMregisterViewerMessages();
    MMdispModeStartup();
    MMregisterDispModes();
    MMresetDispModeSettings();
    MMgetMouseSettings()->SetDefaults();
    MMsetDispModeSync(&sync);
    MMsetShell(&shell);
    g_shell = &shell;
    g_menus = 0;
  }
  void TearDown() override {
    for (UINT vk : {VK_CONTROL, VK_SHIFT}) harness::keyUp(vk);
    window.reset();
    harness::pump();
    MMsetDispModeSync(nullptr);
    MMsetShell(nullptr);
    MMgetMouseSettings()->SetDefaults();
    MMresetDispModeSettings();
    MMdispModeExit();
    viewerenv::leaveSettings();
    harness::UserTest::TearDown();
  }

  // Closes the window; the main frame's quit message is taken off the
  // queue so that the next window's messages run.
  void close() {
    window.reset();
    harness::pump();
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  void open(int32_t frames, int32_t columns, int32_t rows, int32_t side = 64) {
    window = std::make_unique<mosaictest::MosaicWindow>(frames, side, RECT{0, 0, 420, 420}, columns,
                                                        rows, nullptr, RUNTIME_CLASS(InputView));
    view = static_cast<InputView *>(window->view);
    view->SetFocus();
    view->UpdateWindow();
    harness::pump();
  }
  // A screen point of layout tile index that the glass, open in the middle
  // quarter of the view, leaves free (a press on the glass moves it).
  POINT besideGlass(int32_t index) {
    const RECT r = view->GetLayout()->GetTileRect(index);
    const POINT offset = view->GetLayoutOffset();
    POINT p{r.left + (r.right - r.left) / 8 + offset.x, r.top + (r.bottom - r.top) / 8 + offset.y};
    view->ClientToScreen(&p);
    return p;
  }
  // The screen point at the centre of layout tile index.
  POINT tileCentre(int32_t index) {
    const RECT r = view->GetLayout()->GetTileRect(index);
    const POINT offset = view->GetLayoutOffset();
    POINT p{(r.left + r.right) / 2 + offset.x, (r.top + r.bottom) / 2 + offset.y};
    view->ClientToScreen(&p);
    return p;
  }
  // Press over tile index; with wait, the double-click time passes (the
  // mode starts).
  void press(int32_t index, MouseButton b, bool wait = true) { press(tileCentre(index), b, wait); }
  void press(POINT at, MouseButton b, bool wait = true) {
    cursor = at;
    button = b;
    harness::down(cursor.x, cursor.y, b);
    harness::pump();
    if (wait) waitClick();
  }
  void waitClick() {
    harness::advance(GetDoubleClickTime());
    harness::pump();
  }
  void moveBy(int32_t dx, int32_t dy) {
    cursor.x += dx;
    cursor.y += dy;
    harness::move(cursor.x, cursor.y);
    harness::pump();
  }
  // The release, then time enough that the next press is no double click.
  void release() {
    harness::up(cursor.x, cursor.y, button);
    harness::pump();
    harness::advance(GetDoubleClickTime() + 1);
    harness::pump();
  }
  // Cine (playing or paused) and the glass by their commands.
  void enter(int32_t cine, bool glass) {
    HWND main = window->main->m_hWnd;
    shell.player.SetOwner(main);
    shell.mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ticks)));
    if (cine != CMMview::CineStopped) view->SendMessage(WM_COMMAND, ID_MM_CINE_PLAY);
    if (cine == CMMview::CinePaused) view->SendMessage(WM_COMMAND, ID_MM_CINE_PAUSE);
    if (glass) view->SendMessage(WM_COMMAND, ID_MM_MAGNIFIER_TOGGLE);
    harness::pump();
    ASSERT_EQ(view->GetCineState(), cine);
    ASSERT_EQ(view->HasMagnifier() != 0, glass);
  }
  static LRESULT CALLBACK ticks(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER && wp == CMMcinePlayer::kTimerId) {
      g_shell->player.OnTick();
      return 0;
    }
    return CallWindowProcA(g_shell->mainProc, wnd, msg, wp, lp);
  }
  CMMdispMode *mode() { return view->GetDisplayMode(); }
  bool dragging() { return mode() && mode()->IsActive(); }
  CIrc *current() { return view->GetCurrentTile(); }
  CMMwindowLevel *state() { return current()->GetWindowLevel(); }

  CSettingsKeyPtr user;
  SyncLog sync;
  CineShell shell;
  std::unique_ptr<mosaictest::MosaicWindow> window;
  InputView *view = nullptr;
  POINT cursor{0, 0};
  MouseButton button = MouseButton::Left;
};

// Centre and width after a left drag from (2000, 1000) over a data range of
// 4096; the window follows as centre -/+ width / 2 (top - 1), kept 5 steps
// inside the data (0 .. 2^16).
TEST_F(DisplayModes, WindowLevelDragTable) {
  struct Row {
    const char *what;
    int32_t acceleration;
    std::vector<POINT> moves;
    double center, width;
  };
  const Row rows[] = {
      {"16 right lowers the centre by 256", 4, {{16, 0}}, 1744, 1000},
      {"(2, 2) is below 3 pixels: horizontal only", 4, {{-2, -2}}, 2032, 1000},
      {"(10, 6) is steeper than 1.5: horizontal only", 4, {{-10, -6}}, 2160, 1000},
      {"(9, 6) is exactly 1.5: both", 4, {{-9, -6}}, 2144, 1096},
      {"up widens", 4, {{0, -10}}, 2000, 1160},
      {"from the start point, not the last", 4, {{-4, 0}, {8, 0}}, 1936, 1000},
      {"acceleration 1 is 8 times finer", 1, {{16, 0}}, 1968, 1000},
      {"the width never falls below 0.1", 4, {{0, 200}}, 2000, 0.1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    open(3, 1, 1);
    CMMdispModeDWL::SetAcceleration(row.acceleration);
    state()->SetDataRange(0, 4096);
    state()->SetCenterWidth(1000, 2000);
    press(1, MouseButton::Left);
    ASSERT_TRUE(dragging());
    auto *dwl = dynamic_cast<CMMdispModeDWL *>(mode());
    ASSERT_NE(dwl, nullptr);
    for (POINT m : row.moves) moveBy(m.x, m.y);
    EXPECT_NEAR(dwl->GetCurrentCenter(), row.center, 1e-6);
    EXPECT_NEAR(dwl->GetCurrentWidth(), row.width, 1e-6);
    release();
    EXPECT_FALSE(dragging());
    const double top = row.center + row.width / 2 - (row.width >= 16 ? 1 : 0);
    EXPECT_NEAR(state()->GetWindowMin(), row.center - row.width / 2, 1e-2);
    EXPECT_NEAR(state()->GetWindowMax(), top, 1e-2);
    EXPECT_EQ(sync.calls, std::vector<std::string>{"wl"});
    EXPECT_NE(::GetCapture(), view->m_hWnd);
    EXPECT_TRUE(view->AreOverlaysShown());
    sync.calls.clear();
    close();
  }
}

TEST_F(DisplayModes, WindowLevelStaysInsideTheData) {
  open(3, 1, 1);
  CMMdispModeDWL::SetAcceleration(7);  // 2048 per pixel over 2^16
  state()->SetDataRange(0, 65536);
  state()->SetCenterWidth(1000, 2000);
  press(1, MouseButton::Left);
  moveBy(-40, 0);  // centre 2000 + 40 x 2048: min would be 83420
  release();
  const double overlap = 5 * 2048;
  EXPECT_NEAR(state()->GetWindowMin(), 65536 - overlap, 1e-2);
  EXPECT_NEAR(state()->GetWindowMax(), 2000 + 40 * 2048 + 500 - 1, 1e-2);

  // And below the data: max raised to 0 + 5u.
  state()->SetCenterWidth(1000, 2000);
  press(1, MouseButton::Left);
  moveBy(40, 0);
  release();
  EXPECT_NEAR(state()->GetWindowMax(), overlap, 1e-2);
  EXPECT_NEAR(state()->GetWindowMin(), 2000 - 40 * 2048 - 500, 1e-2);
}

// A right drag (the default stack binding) pages the tile through its
// column: 5 pixels per image at acceleration 4, right and down forward,
// left and up backward, diagonal strokes nothing, clamped at the ends and
// re-anchored there.
TEST_F(DisplayModes, StackStrokeTable) {
  struct Row {
    const char *what;
    int32_t start;
    std::vector<POINT> moves;
    int32_t shown;
  };
  const Row rows[] = {
      {"5 right pages one", 0, {{5, 0}}, 1},
      {"5 left pages one back", 3, {{-5, 0}}, 2},
      {"two 3-pixel strokes left page one back", 3, {{-3, 0}, {-3, 0}}, 2},
      {"5 right and 5 up page nothing", 3, {{5, -5}}, 3},
      {"12 down pages two", 0, {{0, 12}}, 2},
      {"12 up pages two back", 4, {{0, -12}}, 2},
      {"stops at the last image", 5, {{100, 0}}, 7},
      {"turning at the end pages back at once", 5, {{100, 0}, {-5, 0}}, 6},
      {"stops at the first image", 2, {{-100, 0}}, 0},
      {"turning at the start pages forward at once", 2, {{-100, 0}, {5, 0}}, 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    open(8, 1, 1);
    view->ShowImagesAt(0, row.start, FALSE);
    view->UpdateDisplay(0);
    ASSERT_EQ(frameIndex(current()), row.start);
    press(1, MouseButton::Right);
    ASSERT_TRUE(dragging());
    for (POINT m : row.moves) moveBy(m.x, m.y);
    release();
    EXPECT_FALSE(dragging());
    EXPECT_EQ(frameIndex(current()), row.shown);
    EXPECT_EQ(frameIndex(view->GetLayout()->GetTileIrc(1)), row.shown);
    EXPECT_EQ(g_menus, 0) << "the release that ends a right drag shows no menu";
    close();
  }
}

TEST_F(DisplayModes, TheThirdTilePagesBackToItsOwnPlaceOnly) {
  open(8, 2, 2);
  press(3, MouseButton::Right);
  ASSERT_EQ(frameIndex(current()), 2);
  moveBy(-40, 0);
  auto *stack = dynamic_cast<CMMdispModeStack *>(mode());
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->GetCurrentIndex(), 2);
  moveBy(10, 0);  // re-anchored at index 2: forward at once
  EXPECT_EQ(stack->GetCurrentIndex(), 4);
  release();
  EXPECT_EQ(frameIndex(current()), 4);
  EXPECT_EQ(view->GetLayout()->GetActiveTile(), 3);
}

TEST_F(DisplayModes, StackSynchronisationFollowsTheSwitch) {
  open(8, 1, 1);
  press(1, MouseButton::Right);
  moveBy(10, 0);
  release();
  EXPECT_TRUE(sync.calls.empty());
  sync.stackOn = true;
  press(1, MouseButton::Right);
  moveBy(5, 0);
  moveBy(5, 0);
  release();
  EXPECT_EQ(sync.calls, (std::vector<std::string>{"stack", "stack", "stack-final"}));
  EXPECT_EQ(sync.stackIndices, (std::vector<int32_t>{3, 4, 4}));
}

// While a drag runs the tile texts give way to its feedback; once it ends
// the view paints as before it.
TEST_F(DisplayModes, FeedbackReplacesTextsOnlyDuringTheDrag) {
  open(3, 1, 1);
  view->SelectTextInfoConfig(MMtextInfoRequest{});
  view->Invalidate(FALSE);
  view->UpdateWindow();
  const SIZE size = window->client();
  const auto before = mosaictest::capture(view->m_hWnd, size.cx, size.cy);
  press(1, MouseButton::Left);
  ASSERT_TRUE(dragging());
  view->Invalidate(FALSE);
  view->UpdateWindow();
  EXPECT_NE(mosaictest::capture(view->m_hWnd, size.cx, size.cy), before);
  release();
  view->Invalidate(FALSE);
  view->UpdateWindow();
  EXPECT_EQ(mosaictest::capture(view->m_hWnd, size.cx, size.cy), before);
}

// The stack drag's feedback keeps the tile's localizer inset, which the
// paint's texts give way to during the drag: the inset's pixels are those
// the view shows once the drag ends.
TEST_F(DisplayModes, TheStackDragKeepsTheLocalizerInset) {
  open(3, 1, 1);
  auto *settings = new CMMlocalizerSettings;
  settings->m_visible = 1;
  settings->m_percentView = 0.4f;
  CMMtextInfoBlock inset;
  inset.SetName("Inset");
  inset.SetType(CMMtextInfoBlock::TypeLocalizer);
  inset.SetHotspot(1);  // top right: the feedback's texts keep to the bottom
  inset.SetPos(100, 0);
  inset.SetLocalizer(settings);
  settings->Release();
  const std::vector<CMMtextInfoBlock *> blocks{&inset};
  MMtextInfoRequest request;
  request.imageBlocks = &blocks;
  request.name = "Stack inset";
  view->SelectTextInfoConfig(request);
  // The scout: an image of its own value, in every tile's settings.
  auto scoutFrame = std::make_unique<irctest::IrcFrame>(
      32, 32, std::vector<int32_t>(32 * 32, mosaictest::kStoredMax), 'S');
  CIrc *scout = irctest::tileOn(scoutFrame.get(), 32, 32);
  irctest::setWindow(scout, mosaictest::kStoredMax / 2.0f, float(mosaictest::kStoredMax));
  POSITION column = nullptr, position = nullptr;
  view->GetGrid()->GetStartPosition(&column, &position);
  while (column)
    if (CIrc *tile = view->GetGrid()->GetNextTile(&column, &position))
      tile->SetLocalizerSource(scout);
  view->SelectTextInfoConfig(request);
  view->Invalidate(FALSE);
  view->UpdateWindow();

  RECT box{0, 0, 0, 0};
  for (const CMMtextOverlayItem &item : view->GetTextOverlay()->GetImageItems())
    if (item.kind == CMMtextOverlayItem::KindInset) box = item.rect;
  ASSERT_FALSE(IsRectEmpty(&box));
  OffsetRect(&box, view->GetLayoutOffset().x, view->GetLayoutOffset().y);
  const SIZE size = window->client();
  auto insetPixels = [&] {
    const auto all = mosaictest::capture(view->m_hWnd, size.cx, size.cy);
    std::vector<uint32_t> out;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) out.push_back(all[size_t(y) * size.cx + x]);
    return out;
  };
  const auto before = insetPixels();
  press(1, MouseButton::Right);
  ASSERT_TRUE(dragging());
  moveBy(5, 0);
  view->Invalidate(FALSE);
  view->UpdateWindow();
  const auto during = insetPixels();
  release();
  view->Invalidate(FALSE);
  view->UpdateWindow();
  EXPECT_EQ(frameIndex(current()), 1);
  EXPECT_EQ(during, insetPixels());
  EXPECT_EQ(during, before) << "the scout's inset, not the paged image's pixels";
  close();
  scout->Release();
}

// Right button: released before the double-click time, no mode and the
// menu; after it, the stack mode and no menu.
TEST_F(DisplayModes, RightClickShowsTheMenuOnlyWithoutADrag) {
  open(4, 1, 1);
  press(1, MouseButton::Right, false);
  EXPECT_NE(view->GetClickTimer(), 0u);
  EXPECT_EQ(::GetCapture(), view->m_hWnd);
  harness::advance(GetDoubleClickTime() - 1);
  harness::pump();
  release();
  EXPECT_EQ(view->GetClickTimer(), 0u);
  EXPECT_EQ(mode(), nullptr);
  EXPECT_EQ(g_menus, 1);
  waitClick();
  EXPECT_EQ(mode(), nullptr) << "the stopped timer starts nothing";

  press(1, MouseButton::Right);
  EXPECT_TRUE(dragging());
  release();
  EXPECT_EQ(g_menus, 1);
  // The next plain click shows it again.
  press(1, MouseButton::Right, false);
  release();
  EXPECT_EQ(g_menus, 2);
}

// A window/level drag of the left button leaves the right button's next
// click its menu: the drag that keeps the menu back is only the release's
// own button's.
TEST_F(DisplayModes, ALeftDragLeavesTheNextRightClickItsMenu) {
  open(4, 1, 1);
  press(1, MouseButton::Left);
  ASSERT_TRUE(dragging());
  moveBy(10, -6);
  release();
  press(1, MouseButton::Right, false);
  release();
  EXPECT_EQ(g_menus, 1);
}

TEST_F(DisplayModes, PressesOutsideFilledTilesAreDropped) {
  open(2, 2, 2);  // tiles 3 and 4 empty
  press(4, MouseButton::Left, false);
  EXPECT_EQ(view->GetClickTimer(), 0u);
  EXPECT_EQ(view->GetLayout()->GetActiveTile(), 1);
  release();
  press(2, MouseButton::Left);
  EXPECT_TRUE(dragging());
  EXPECT_EQ(view->GetLayout()->GetActiveTile(), 2);
  release();
}

// Ctrl + right zooms about the press point: 20 steps multiply the zoom by
// e; never fewer than 2 image pixels across the tile, never an image
// narrower than 8 pixels (then 9).
TEST_F(DisplayModes, ZoomTable) {
  struct Row {
    const char *what;
    int32_t dx;
    double factor;  // of the start zoom; 0: see limit
    double limit;   // absolute zoom expected when factor is 0
  };
  const Row rows[] = {
      {"20 steps multiply by e", 20, std::exp(1.0), 0},
      {"20 back divide by e", -20, std::exp(-1.0), 0},
      {"no fewer than 2 image pixels across the tile", 300, 0, -1},
      {"no image narrower than 8 pixels", -300, 0, 9.0 / 64},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    open(2, 1, 1);
    harness::keyDown(VK_CONTROL);
    press(1, MouseButton::Right);
    ASSERT_TRUE(dragging());
    CIrc *tile = current();
    const double start = tile->GetZoom();
    // The image pixel under the press stays under it.
    POINT anchor = cursor;
    view->ScreenToClient(&anchor);
    const RECT t = tile->GetRect();
    const POINT offset = view->GetLayoutOffset();
    const POINT inTile{anchor.x - offset.x - t.left, anchor.y - offset.y - t.top};
    POINT before = inTile;
    tile->ViewToImage(before);
    for (int32_t i = 0; i < 10; ++i) moveBy(row.dx / 10, 0);
    const double expected = row.factor      ? start * row.factor
                            : row.limit > 0 ? row.limit
                                            : std::min(t.right - t.left, t.bottom - t.top) / 2.0;
    EXPECT_NEAR(tile->GetZoom(), expected, expected * 1e-4);
    if (row.factor) {
      POINT after = inTile;
      tile->ViewToImage(after);
      EXPECT_NEAR(after.x, before.x, 1);
      EXPECT_NEAR(after.y, before.y, 1);
    }
    harness::keyUp(VK_CONTROL);
    release();
    EXPECT_FALSE(dragging());
    EXPECT_EQ(tile->GetZoomMode(), MM_ZOOM_FACTOR);
    EXPECT_NEAR(tile->GetZoom(), expected, expected * 1e-4);
    EXPECT_EQ(sync.calls, std::vector<std::string>{"roamzoom"});
    sync.calls.clear();
    close();
  }
}

// Ctrl + left roams pixel for pixel; after fit the tile is left in zoom
// mode 1.
TEST_F(DisplayModes, RoamingMovesWithTheMouseAndLeavesFit) {
  open(2, 1, 1, 512);  // larger than the tile: room to pan
  CIrc *tile = current();
  tile->SetZoomMode(MM_ZOOM_FIT);
  tile->SetZoom(2.0f);
  const POINT pan = tile->GetPanOffset();
  harness::keyDown(VK_CONTROL);
  press(1, MouseButton::Left);
  ASSERT_TRUE(dragging());
  moveBy(-7, 5);
  EXPECT_EQ(tile->GetPanOffset().x, pan.x + 7);
  EXPECT_EQ(tile->GetPanOffset().y, pan.y - 5);
  harness::keyUp(VK_CONTROL);
  release();
  EXPECT_FALSE(dragging());
  EXPECT_EQ(tile->GetZoomMode(), MM_ZOOM_FACTOR);
  EXPECT_EQ(tile->GetPanOffset().x, pan.x + 7);
  EXPECT_TRUE(view->AreOverlaysShown());
}

// What cine and the magnifying glass allow: window/level unless cine plays
// with one window for all tiles; stack, zoom, roaming and the wheel's
// paging only with neither running.
TEST_F(DisplayModes, CineAndMagnifierConditions) {
  struct Condition {
    const char *what;
    int32_t cine;
    bool linked;
    bool glass;
  };
  const Condition conditions[] = {{"nothing running", CMMview::CineStopped, false, false},
                                  {"cine, separate windows", CMMview::CinePlaying, false, false},
                                  {"cine, one window", CMMview::CinePlaying, true, false},
                                  {"cine paused, one window", CMMview::CinePaused, true, false},
                                  {"magnifier open", CMMview::CineStopped, false, true}};
  struct Mode {
    const char *what;
    MouseButton button;
    UINT modifier;
  };
  const Mode modes[] = {{"window/level", MouseButton::Left, 0},
                        {"stack", MouseButton::Right, 0},
                        {"zoom", MouseButton::Right, VK_CONTROL},
                        {"roaming", MouseButton::Left, VK_CONTROL}};
  for (const Condition &c : conditions) {
    const bool free = c.cine == CMMview::CineStopped && !c.glass;
    for (const Mode &m : modes) {
      SCOPED_TRACE(std::string(c.what) + ", " + m.what);
      open(6, 1, 1, 512);
      view->GetGrid()->SetLinked(c.linked, nullptr);
      enter(c.cine, c.glass);
      if (m.modifier) harness::keyDown(m.modifier);
      press(besideGlass(1), m.button);
      const bool windowLevel = m.button == MouseButton::Left && !m.modifier;
      const bool allowed = windowLevel ? !(c.cine == CMMview::CinePlaying && c.linked) : free;
      EXPECT_EQ(dragging(), allowed);
      moveBy(20, 0);
      if (m.modifier) harness::keyUp(m.modifier);
      release();
      EXPECT_FALSE(dragging());
      close();
    }
    SCOPED_TRACE(std::string(c.what) + ", wheel");
    open(6, 1, 1);
    enter(c.cine, c.glass);
    const POINT p = besideGlass(1);
    harness::wheel(p.x, p.y, -120);
    harness::pump();
    EXPECT_EQ(frameIndex(current()), free ? 1 : 0);
    close();
  }
}

// The annotation manager sees left presses before the bindings: with a
// drawing tool the press draws and no window/level drag starts; without a
// tool the press falls through. Right presses never reach it.
TEST_F(DisplayModes, AnnotationToolsComeBeforeTheBindings) {
  GRsetViewKeyCallback(&MMviewKeyCallback);
  struct Row {
    const char *what;
    int tool;
    MouseButton button;
    bool drag;
    int shapes;
  };
  const Row rows[] = {{"line tool, left press draws", GRshapeLine, MouseButton::Left, false, 1},
                      {"no tool, left press drags the window", 0, MouseButton::Left, true, 0},
                      {"line tool, right press pages", GRshapeLine, MouseButton::Right, true, 0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    open(6, 1, 1, 128);
    CGRmanager *annotations = view->StartAnnotationMode();
    ASSERT_NE(annotations, nullptr);
    if (row.tool) annotations->SelectTool(row.tool, FALSE);
    const float min = state()->GetWindowMin();
    press(1, row.button);
    EXPECT_EQ(dragging(), row.drag);
    moveBy(30, 20);
    release();
    CObList shapes;
    annotations->GetShapes(shapes);
    EXPECT_EQ(int(shapes.GetCount()), row.shapes);
    if (row.button == MouseButton::Left) {
      EXPECT_EQ(state()->GetWindowMin() != min, row.drag) << "the window moved only by a drag";
    }
    view->ReleaseAnnotationTool();
    close();
  }
  GRsetViewKeyCallback(nullptr);
}

// Escape ends every mode through Stop: window/level keeps what was
// dragged, the stack takes the image reached, zoom and roaming go back to
// where they started. Nothing is synchronised.
TEST_F(DisplayModes, EscapeEndsEachModeThroughStop) {
  struct Row {
    const char *what;
    MouseButton button;
    UINT modifier;
  };
  const Row rows[] = {{"window/level", MouseButton::Left, 0},
                      {"stack", MouseButton::Right, 0},
                      {"zoom", MouseButton::Right, VK_CONTROL},
                      {"roaming", MouseButton::Left, VK_CONTROL}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    open(6, 1, 1, 512);
    CIrc *tile = current();
    tile->SetZoom(2.0f);
    const float zoom = tile->GetZoom();
    const POINT pan = tile->GetPanOffset();
    const float min = state()->GetWindowMin();
    if (row.modifier) harness::keyDown(row.modifier);
    press(1, row.button);
    ASSERT_TRUE(dragging());
    moveBy(20, 0);
    if (row.modifier) harness::keyUp(row.modifier);
    harness::key(VK_ESCAPE);
    harness::pump();
    EXPECT_FALSE(dragging());
    EXPECT_NE(::GetCapture(), view->m_hWnd);
    EXPECT_TRUE(view->AreOverlaysShown());
    if (row.button == MouseButton::Left && !row.modifier) {
      EXPECT_NE(state()->GetWindowMin(), min);
    }
    if (row.button == MouseButton::Right && !row.modifier) {
      EXPECT_EQ(frameIndex(current()), 4);
    }
    if (row.modifier) {
      EXPECT_FLOAT_EQ(current()->GetZoom(), zoom);
      EXPECT_EQ(current()->GetPanOffset().x, pan.x);
    }
    moveBy(20, 0);
    release();
    EXPECT_TRUE(sync.calls.empty());
    EXPECT_EQ(g_menus, 0);
    close();
  }
}

// A drag ends with its capture: WM_CANCELMODE or another window taking
// the mouse stops it (and a pending click timer); a closed window first.
TEST_F(DisplayModes, NoDragOutlivesItsCapture) {
  open(6, 1, 1);
  press(1, MouseButton::Right, false);
  view->SendMessage(WM_CANCELMODE);
  EXPECT_EQ(view->GetClickTimer(), 0u);
  waitClick();
  EXPECT_EQ(mode(), nullptr);
  release();

  press(1, MouseButton::Right);
  moveBy(5, 0);
  ASSERT_TRUE(dragging());
  window->main->SetCapture();
  EXPECT_FALSE(dragging());
  ::ReleaseCapture();
  EXPECT_EQ(frameIndex(current()), 1);
  release();

  press(1, MouseButton::Left);
  ASSERT_TRUE(dragging());
  moveBy(5, 5);
  window->child->DestroyWindow();  // closed mid-drag
  harness::pump();
  release();
  moveBy(3, 3);
}

// Moves go to the mode only while its action stays bound to the buttons
// held; the release still ends it.
TEST_F(DisplayModes, BindingsChangedUnderTheDrag) {
  open(3, 1, 1);
  state()->SetDataRange(0, 4096);
  state()->SetCenterWidth(1000, 2000);
  press(1, MouseButton::Left);
  moveBy(16, 0);
  auto *dwl = dynamic_cast<CMMdispModeDWL *>(mode());
  ASSERT_NE(dwl, nullptr);
  EXPECT_NEAR(dwl->GetCurrentCenter(), 1744, 1e-6);
  // The stack tool takes the plain left button.
  MMgetMouseSettings()->SetCurrentAction(kMMmouseStackNavigation);
  moveBy(16, 0);
  EXPECT_NEAR(dwl->GetCurrentCenter(), 1744, 1e-6);
  release();
  EXPECT_FALSE(dragging());
  // The next left press starts the stack mode.
  press(1, MouseButton::Left);
  EXPECT_NE(dynamic_cast<CMMdispModeStack *>(mode()), nullptr);
  moveBy(5, 0);
  release();
  EXPECT_EQ(frameIndex(current()), 1);
  MMgetMouseSettings()->SetCurrentAction(-1);
}

// The wheel steps images (whole notches; less is consumed and does
// nothing) and, with Shift, pages; not while a drag runs.
TEST_F(DisplayModes, WheelStepsImagesAndPages) {
  open(12, 2, 2);
  const POINT p = tileCentre(1);
  struct Row {
    const char *what;
    UINT modifier;
    int delta;
    int32_t first;  // the first frame shown afterwards
  };
  const Row rows[] = {{"one notch down: next image", 0, -120, 1},
                      {"less than a notch: nothing", 0, -119, 1},
                      {"two notches up: back twice", 0, 240, 0},
                      {"Shift, a notch down: next page", VK_SHIFT, -120, 4},
                      {"Shift, two notches up: back two pages", VK_SHIFT, 240, 0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    if (row.modifier) harness::keyDown(row.modifier);
    harness::wheel(p.x, p.y, row.delta);
    harness::pump();
    if (row.modifier) harness::keyUp(row.modifier);
    harness::pump();
    EXPECT_EQ(frameIndex(view->GetLayout()->GetTileIrc(1)), row.first);
  }
  press(1, MouseButton::Right);
  harness::wheel(p.x, p.y, -120);
  harness::pump();
  EXPECT_EQ(frameIndex(view->GetLayout()->GetTileIrc(1)), 0) << "no wheel during a drag";
  release();
}

TEST_F(DisplayModes, FunctionKeysApplyPresets) {
  // "All": F10 and F3 bound to "Wide".
  const std::string base = "Software\\KORVENT\\Qyvu\\ContrastShortcutConfigs\\All";
  auto putFloat = [&](const char *name, float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    user->SetBinary((base + "\\ListWL\\Wide").c_str(), name, b, 4);
  };
  putFloat("Min", -200);
  putFloat("Max", 799);
  user->SetString((base + "\\Keys").c_str(), "F10", "Wide");
  user->SetString((base + "\\Keys").c_str(), "F3", "Wide");
  MMresetContrastShortcutConfigs();
  open(2, 1, 1);
  struct Row {
    const char *what;
    UINT key;
    bool applied;
  };
  const Row rows[] = {
      {"F2 unbound", VK_F2, false}, {"F3", VK_F3, true}, {"F10 as a system key", VK_F10, true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    state()->SetCenterWidth(1000, 500);
    view->setInfo.clear();
    harness::key(row.key);
    harness::pump();
    EXPECT_EQ(view->setInfo.size(), row.applied ? 1u : 0u);
    if (row.applied) {
      EXPECT_FLOAT_EQ(state()->GetWindowMin(), -200);
      EXPECT_FLOAT_EQ(state()->GetWindowMax(), 799);
    }
  }
  MMresetContrastShortcutConfigs();
}

TEST_F(DisplayModes, HoldingSpaceRunsItsCommandOnce) {
  open(2, 1, 1);
  harness::keyDown(VK_SPACE);
  harness::keyDown(VK_SPACE);
  harness::keyDown(VK_SPACE);
  harness::keyUp(VK_SPACE);
  harness::pump();
  EXPECT_EQ(view->spaceCommands, 1);
}

// Presses, moves, wheel turns, keys, capture taken and cancel mode in a
// random order, on two windows one of which is closed midway: nothing
// crashes or leaks under the sanitizers and no drag outlives its button.
TEST_F(DisplayModes, RandomInputIsClean) {
  std::mt19937 random(53);
  for (int round = 0; round < 3; ++round) {
    open(7, 1 + round, 2);
    const RECT client = [&] {
      RECT r;
      view->GetClientRect(&r);
      return r;
    }();
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const MouseButton buttons[] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle};
    bool down[3] = {false, false, false};
    for (int step = 0; step < 400; ++step) {
      // Inside the client: a press on the frame's caption would start
      // its move loop.
      POINT p{LONG(pick(client.right)), LONG(pick(client.bottom))};
      view->ClientToScreen(&p);
      switch (pick(10)) {
        case 0:
        case 1: {
          const int b = pick(3);
          if (down[b])
            harness::up(p.x, p.y, buttons[b]);
          else
            harness::down(p.x, p.y, buttons[b]);
          down[b] = !down[b];
          break;
        }
        case 2:
        case 3:
        case 4:
          harness::move(p.x, p.y);
          break;
        case 5:
          harness::wheel(p.x, p.y, pick(961) - 480);
          break;
        case 6: {
          const UINT keys[] = {VK_ESCAPE, VK_SPACE, VK_F2, VK_F10, VK_CONTROL, VK_SHIFT, VK_ADD};
          const UINT k = keys[pick(7)];
          if (k == VK_CONTROL || k == VK_SHIFT)
            pick(2) ? harness::keyDown(k) : harness::keyUp(k);
          else
            harness::key(k);
          break;
        }
        case 7:
          harness::advance(uint32_t(pick(int(GetDoubleClickTime()) * 2)));
          break;
        case 8:
          if (pick(4) == 0) {
            view->SendMessage(WM_CANCELMODE);
          } else if (pick(4) == 0) {
            window->main->SetCapture();
            ::ReleaseCapture();
          }
          break;
        default:
          if (pick(3) == 0) MMgetMouseSettings()->SetCurrentAction(pick(13) - 1);
          break;
      }
      harness::pump();
      if (::IsWindow(view->m_hWnd)) {
        const bool held = down[0] || down[1] || down[2];
        if (!held) {
          EXPECT_FALSE(dragging()) << "step " << step;
        }
      }
      if (round == 2 && step == 200) {
        window->child->DestroyWindow();
        harness::pump();
        break;
      }
    }
    for (int b = 0; b < 3; ++b)
      if (down[b]) harness::up(0, 0, buttons[b]);
    harness::keyUp(VK_CONTROL);
    harness::keyUp(VK_SHIFT);
    harness::pump();
    MMgetMouseSettings()->SetCurrentAction(-1);
    close();
  }
}

}  // namespace inputtest

namespace inputtest {

// After a drawing or measuring tool the mouse is the user's again: the next
// right click shows the context menu, and neither trying the measuring
// buttons nor drawing leaves the mouse captured or clipped.
TEST_F(DisplayModes, LeavingAToolGivesTheMouseBack) {
  GRsetViewKeyCallback(&MMviewKeyCallback);
  struct Row {
    const char *what;
    std::vector<UINT> commands;
    bool draw;
    std::vector<UINT> after = {};  // commands once the drawing began
  };
  const Row rows[] = {
      {"measured line drawn", {ID_MM_MEASURE_LINE}, true},
      {"line drawn", {ID_MM_DRAW_LINE}, true},
      {"measuring buttons tried",
       {ID_MM_MEASURE_ANGLE, ID_MM_MEASURE_LINE, ID_MM_MEASURE_POLYLINE, ID_MM_MEASURE_POINT},
       false},
      {"an angle begun, then another measuring button", {ID_MM_MEASURE_ANGLE}, true,
       {ID_MM_MEASURE_LINE}},
      {"an angle begun, then its button again", {ID_MM_MEASURE_ANGLE}, true,
       {ID_MM_MEASURE_ANGLE}},
      {"a polygon begun, then a drawing button", {ID_MM_MEASURE_POLYLINE}, true,
       {ID_MM_DRAW_RECTANGLE}},
  };
  RECT unclipped;
  GetClipCursor(&unclipped);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    open(2, 1, 1, 128);
    g_menus = 0;
    for (UINT id : row.commands) view->SendMessage(WM_COMMAND, id, 0);
    if (row.draw) {
      press(1, MouseButton::Left, false);
      moveBy(20, 10);
      release();
    }
    for (UINT id : row.after) view->SendMessage(WM_COMMAND, id, 0);
    harness::pump();
    EXPECT_NE(::GetCapture(), view->m_hWnd);
    RECT clip;
    GetClipCursor(&clip);
    EXPECT_TRUE(EqualRect(&clip, &unclipped));
    press(1, MouseButton::Right, false);
    release();
    EXPECT_EQ(g_menus, 1);
    EXPECT_NE(::GetCapture(), view->m_hWnd);
    close();
  }
  GRsetViewKeyCallback(nullptr);
}

}  // namespace inputtest

namespace inputtest {

// A right click ends a polygon being measured, as a double click does: the
// right press starts the view's click timer, whose end must not take away
// the capture the polygon's drawing holds (the drawing would be abandoned
// unlabelled and the release would show the context menu).
TEST_F(DisplayModes, ARightClickEndsAPolygonBeingMeasured) {
  GRsetViewKeyCallback(&MMviewKeyCallback);
  open(1, 1, 1, 128);
  view->SendMessage(WM_COMMAND, ID_MM_MEASURE_POLYLINE, 0);
  const POINT centre = tileCentre(1);
  const POINT points[] = {{centre.x - 30, centre.y - 30},
                          {centre.x + 10, centre.y - 30},
                          {centre.x + 10, centre.y + 10}};
  for (const POINT &p : points) {
    cursor = p;
    button = MouseButton::Left;
    harness::move(p.x, p.y);
    harness::down(p.x, p.y);
    harness::pump();
    release();
  }
  button = MouseButton::Right;
  harness::down(cursor.x, cursor.y, MouseButton::Right);
  harness::pump();
  release();
  EXPECT_EQ(g_menus, 0);
  CGRmanager *manager = view->GetAnnotationTool();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetDragState(), GRdragIdle);
  CObList shapes;
  manager->GetShapes(shapes);
  CGRcore *polygon = nullptr;
  for (POSITION p = shapes.GetHeadPosition(); p;) {
    auto *shape = static_cast<CGRcore *>(shapes.GetNext(p));
    if (shape->GetType() == GRshapePolyline) polygon = shape;
  }
  ASSERT_NE(polygon, nullptr);
  auto *measure = dynamic_cast<CMMmeasureObserver *>(polygon->GetObserver());
  ASSERT_NE(measure, nullptr);
  ASSERT_NE(measure->GetLabel(), nullptr);
  EXPECT_FALSE(measure->GetLabel()->GetText().empty());
  EXPECT_NE(::GetCapture(), view->m_hWnd);
  close();
  GRsetViewKeyCallback(nullptr);
}

}  // namespace inputtest
