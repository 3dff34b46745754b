// The magnifying glass over a view played by a fake that owns a real mosaic
// bitmap of independently zoomed tiles: nearest-neighbour content equal to
// the view's bitmap enlarged around the glass's centre, the view left as it
// was, dragging and sizing by injected input and SetWindowPos, the zoom
// popup, window/level changes, and a failing render closing the glass once.
// Then the interpolation dialog driven inside its modal loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "interact_fixture.h"
#include "irc_fixture.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/display/display.h"
#include "platform/win/gdi/wingdi.h"
#include "ui/MMpalette.h"
#include "support/modal_script.h"
#include "viewer/interact/MMinterpolationDlg.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/interact/MMmagnifier.h"
#include "viewer/interact/MMmagnifierIds.h"
#include "viewer/render/MMdibLayout.h"

using namespace harness;
using namespace irctest;

namespace {

constexpr int32_t kViewWidth = 400, kViewHeight = 300;
constexpr int32_t kViewX = 10, kViewY = 10;  // in the owner, which sits at (0, 0)
constexpr int32_t kFrameSide = 64;

// A glass that runs a script of steps while its popup waits for input.
class CTestGlass : public CMMmagnifierWnd {
 public:
  std::deque<std::function<void()>> steps;
  HMENU popup = nullptr;  // the popup being tracked

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_INITMENUPOPUP) popup = reinterpret_cast<HMENU>(wParam);
    if (message == WM_ENTERIDLE) {
      if (steps.empty()) {
        EndMenu();
      } else {
        auto s = steps.front();
        steps.pop_front();
        s();
      }
      return 0;
    }
    return CMMmagnifierWnd::WindowProc(message, wParam, lParam);
  }
};

// The view: a 2 x 2 mosaic bitmap of four frames; command 38006 opens or
// closes the glass as the mosaic view does.
class CFakeView : public CWnd, public CMMmagnifierSource {
 public:
  CDIBlayout layout;
  CTestGlass *glass = nullptr;
  const char *glassClass = nullptr;
  int opened = 0, closed = 0, changes = 0;

  ~CFakeView() override { closeGlass(); }
  CDIBlayout *GetMagnifierLayout() override { return noLayout ? nullptr : &layout; }
  bool noLayout = false;  // the view lost its layout
  void OnMagnifierChanged() override { ++changes; }
  void closeGlass() {
    if (!glass) return;
    ++closed;
    delete glass;
    glass = nullptr;
  }

 protected:
  afx_msg void OnToggle() {
    if (glass) {
      closeGlass();
      return;
    }
    ++opened;
    glass = new CTestGlass;
    RECT c{};
    GetClientRect(&c);
    const RECT r{c.right / 4, c.bottom / 4, c.right * 3 / 4, c.bottom * 3 / 4};
    if (!glass->Create(glassClass, "", CMMmagnifierWnd::kStyle, r, this,
                       CMMmagnifierWnd::kChildId)) {
      delete glass;
      glass = nullptr;
    }
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFakeView, CWnd)
ON_COMMAND(ID_MM_MAGNIFIER_TOGGLE, &CFakeView::OnToggle)
END_MESSAGE_MAP()

struct Releaser {
  template <class T>
  void operator()(T *t) const {
    if (t) t->Release();
  }
};

int32_t floorDiv(int32_t a, int32_t b) { return a / b - (a % b != 0 && a < 0); }

// Values that differ from pixel to pixel (a shift shows).
std::vector<int32_t> scrambled(int32_t seed) {
  std::vector<int32_t> v(size_t(kFrameSide) * kFrameSide);
  uint32_t s = uint32_t(seed) * 2654435761u + 1;
  for (int32_t &x : v) {
    s = s * 1103515245u + 12345u;
    x = int32_t((s >> 8) % 4096);
  }
  return v;
}

class Magnifier : public viewertest::WindowTest {
 protected:
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    DisplayGetConfig(&savedDisplay);
    if (depth()) {
      DISPLAY_CONFIG c = savedDisplay;
      c.bitsPerPixel = depth();
      ASSERT_TRUE(DisplayConfigure(&c));
      GdiResetSystemPalette();
    }
    MMresetPaletteDeviceAnswer();
    HINSTANCE res =
        AfxFindResourceHandle(MAKEINTRESOURCE(IDC_MM_MAGNIFIER_CURSOR), RT_GROUP_CURSOR);
    cursor = LoadCursorA(res, MAKEINTRESOURCE(IDC_MM_MAGNIFIER_CURSOR));
    ASSERT_NE(cursor, nullptr) << "cursor 6001";
    view.glassClass = AfxRegisterWndClass(CS_BYTEALIGNCLIENT, cursor);
    owner = make("Owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600);
    ASSERT_TRUE(view.CreateEx(0, nullptr, "View", WS_CHILD | WS_VISIBLE, kViewX, kViewY, kViewWidth,
                              kViewHeight, owner, nullptr));
    for (int i = 0; i < 4; ++i)
      frames.emplace_back(new IrcFrame(kFrameSide, kFrameSide, scrambled(i)));
    std::unique_ptr<CMMlayoutPattern, Releaser> pattern(new CMMlayoutPattern);
    ASSERT_EQ(pattern->SetGrid(2, 2), 1);
    view.layout.SetLayoutPattern(pattern.get(), 1);
    std::unique_ptr<CMMircList, Releaser> list(new CMMircList);
    for (auto &f : frames) {
      std::unique_ptr<CIrc, Releaser> t(tileOn(f.get(), kFrameSide, kFrameSide));
      list->AddTailRef(t.get());
    }
    ASSERT_EQ(view.layout.Resize(kViewWidth, kViewHeight, CDIBlayout::kTileGap, 0, list.get(), 1,
                                 nullptr),
              1);
    view.layout.IndexTiles();
    // Independent zooms and pans; nearest neighbour throughout.
    const float zooms[] = {1.0f, 2.0f, 1.5f, 3.0f};
    for (int i = 1; i <= 4; ++i) {
      CIrc *t = view.layout.GetTileIrc(i);
      ASSERT_EQ(t->SetZoom(zooms[i - 1]), 1);
      const SIZE z = t->GetZoomedSize();
      t->SetPanCenter(z.cx / 2 + 7 * i, z.cy / 2 - 5 * i);
    }
    renderView();
    pump();
  }
  void TearDown() override {
    view.closeGlass();
    if (view.GetSafeHwnd()) view.DestroyWindow();
    viewPtr.reset();
    frames.clear();
    EXPECT_EQ(GPnameTree, nullptr) << "engine objects left registered";
    DisplayConfigure(&savedDisplay);
    GdiResetSystemPalette();
    MMresetPaletteDeviceAnswer();
    viewertest::WindowTest::TearDown();
  }

  void renderView() {
    view.layout.InvalidateBackground();
    view.layout.RenderAllTiles(nullptr, 0, 0, 0, 0);
  }
  CTestGlass *open() {
    view.SendMessage(WM_COMMAND, ID_MM_MAGNIFIER_TOGGLE, 0);
    return view.glass;
  }
  // The glass's placement in the view's client coordinates.
  RECT placement() const {
    RECT r{};
    ::GetWindowRect(view.glass->m_hWnd, &r);
    ::MapWindowPoints(nullptr, view.m_hWnd, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  std::vector<uint8_t> viewBytes() {
    GPobject *image = view.layout.GetDibImage();
    const auto *d = static_cast<const uint8_t *>(GPgetData(image));
    return std::vector<uint8_t>(d, d + size_t(GPgetWidth(image)) * GPgetHeight(image) * 4);
  }

  // Whether the bitmap point lies within margin of a tile's edge: the glass's
  // tile rectangles, computed at the enlarged size, may reach half a view
  // pixel further than the view's and show a sliver of image the view cuts.
  static bool atTileEdge(CDIBlayout &g, int32_t x, int32_t y, int32_t margin) {
    for (int32_t i = 1; i <= g.GetTileCount(); ++i) {
      const RECT r = g.GetTileRect(i);
      const bool outer = x >= r.left - margin && x < r.right + margin && y >= r.top - margin &&
                         y < r.bottom + margin;
      const bool inner = x >= r.left + margin && x < r.right - margin && y >= r.top + margin &&
                         y < r.bottom - margin;
      if (outer && !inner) return true;
    }
    return false;
  }
  // Every glass pixel is the view's pixel under it, enlarged around the
  // glass's centre, give or take one view pixel (tile rectangles and image
  // origins are computed at the enlarged size, not multiplied) and one view
  // pixel at tile edges; most are exact.
  void expectEnlargedView() {
    CDIBlayout *g = view.glass->GetLayout();
    const int32_t z = view.glass->GetZoom();
    const CSize size = g->GetSize();
    const POINT c = view.glass->GetCenter();
    const int32_t ox = c.x * z - size.cx / 2, oy = c.y * z - size.cy / 2;
    GPobject *parent = view.layout.GetDibImage();
    const int32_t pw = int32_t(GPgetWidth(parent)), ph = int32_t(GPgetHeight(parent));
    int64_t exact = 0, total = 0, wrong = 0;
    for (int32_t y = 0; y < size.cy; ++y)
      for (int32_t x = 0; x < size.cx; ++x) {
        const int32_t px = floorDiv(ox + x, z), py = floorDiv(oy + y, z);
        const uint32_t got = pixelAt(g->GetDibImage(), x, y);
        const bool inside = px >= 0 && py >= 0 && px < pw && py < ph;
        if (inside && pixelAt(parent, px, py) == got) {
          ++exact;
          ++total;
          continue;
        }
        bool near = atTileEdge(*g, x, y, z);
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) {
            const int32_t qx = px + dx, qy = py + dy;
            const uint32_t want =
                qx >= 0 && qy >= 0 && qx < pw && qy < ph ? pixelAt(parent, qx, qy) : 0;
            near = want == got;
          }
        ++total;
        if (!near && ++wrong <= 5)
          ADD_FAILURE() << "glass pixel " << x << "," << y << " (view " << px << "," << py
                        << ") got " << std::hex << got << " view "
                        << (inside ? pixelAt(parent, px, py) : 0) << " "
                        << (inside && px + 1 < pw && py + 1 < ph ? pixelAt(parent, px + 1, py + 1)
                                                                 : 0)
                        << std::dec;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(exact * 10, total * 8)
        << "most pixels exact: " << exact << " of " << total << " in " << size.cx << "x" << size.cy;
  }

  // The display's depth for the test, 0 for the default.
  virtual int depth() const { return 0; }

  DISPLAY_CONFIG savedDisplay{};
  HCURSOR cursor = nullptr;
  HWND owner = nullptr;
  std::vector<std::unique_ptr<IrcFrame>> frames;
  std::unique_ptr<CFakeView> viewPtr{new CFakeView};
  CFakeView &view = *viewPtr;
};

TEST_F(Magnifier, OpensOverTheMiddleHalfShowingTheViewEnlarged) {
  const std::vector<uint8_t> before = viewBytes();
  std::vector<float> zooms;
  std::vector<POINT> pans;
  for (int i = 1; i <= 4; ++i) {
    zooms.push_back(view.layout.GetTileIrc(i)->GetZoom());
    pans.push_back(view.layout.GetTileIrc(i)->GetPanOffset());
  }
  ASSERT_NE(open(), nullptr);
  const RECT r = placement();
  EXPECT_EQ(r.left, kViewWidth / 4);
  EXPECT_EQ(r.top, kViewHeight / 4);
  EXPECT_EQ(r.right, kViewWidth * 3 / 4);
  EXPECT_EQ(r.bottom, kViewHeight * 3 / 4);
  EXPECT_EQ(view.glass->GetZoom(), 2);
  EXPECT_EQ(view.glass->GetCenter().x, kViewWidth / 2);
  // The bitmap has the client size, width rounded up to 4.
  RECT client{};
  view.glass->GetClientRect(&client);
  EXPECT_EQ(view.glass->GetLayout()->GetSize().cx, (client.right + 3) / 4 * 4);
  EXPECT_EQ(view.glass->GetLayout()->GetSize().cy, client.bottom);
  expectEnlargedView();
  for (int z : {4, 8}) {
    ASSERT_EQ(view.glass->SetZoom(z), 1);
    expectEnlargedView();
  }
  EXPECT_EQ(view.glass->SetZoom(9), 0);
  EXPECT_EQ(view.glass->SetZoom(1), 0);
  EXPECT_EQ(view.glass->GetZoom(), 8);
  // The view's tiles and pixels are untouched.
  EXPECT_EQ(viewBytes(), before);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(view.layout.GetTileIrc(i)->GetZoom(), zooms[size_t(i - 1)]);
    EXPECT_EQ(view.layout.GetTileIrc(i)->GetPanOffset().x, pans[size_t(i - 1)].x);
    EXPECT_EQ(view.layout.GetTileIrc(i)->GetPanOffset().y, pans[size_t(i - 1)].y);
    const RECT tile = view.layout.GetTileRect(i), kept = view.layout.GetTileIrc(i)->GetRect();
    EXPECT_TRUE(EqualRect(&tile, &kept));
  }
  // Painting copies the glass bitmap to the screen.
  view.glass->InvalidateRect(nullptr, FALSE);
  view.glass->UpdateWindow();
  auto screen = display::current().compose();
  POINT origin{0, 0};
  ::ClientToScreen(view.glass->m_hWnd, &origin);
  for (POINT p : {POINT{0, 0}, POINT{client.right / 2, client.bottom / 2},
                  POINT{client.right - 1, client.bottom - 1}}) {
    const uint32_t shown =
        screen->pixels[size_t(origin.y + p.y) * size_t(screen->width) + size_t(origin.x + p.x)];
    EXPECT_EQ(shown & 0xFFFFFFu, pixelAt(view.glass->GetLayout()->GetDibImage(), p.x, p.y))
        << p.x << "," << p.y;
  }
  view.SendMessage(WM_COMMAND, ID_MM_MAGNIFIER_TOGGLE, 0);
  EXPECT_EQ(view.glass, nullptr);
  EXPECT_EQ(view.closed, 1);
}

TEST_F(Magnifier, CentreStaysWhereTheEnlargedPartFits) {
  ASSERT_NE(open(), nullptr);
  ASSERT_EQ(view.glass->SetZoom(4), 1);
  struct Case {
    RECT window;
    LONG x, y;
  } cases[] = {
      // 100 wide at zoom 4: half extent 12, lowest centre 11.
      {{-50, 100, 50, 200}, 11, 150},
      {{-20, 100, 80, 200}, 30, 150},
      // Past the right and bottom edges: the enlarged part ends on them.
      {{350, 250, 450, 350}, kViewWidth - 12, kViewHeight - 12},
      {{100, -100, 200, 0}, 150, 11},
  };
  for (const Case &c : cases) {
    const POINT p = view.glass->ComputeCenter(c.window);
    EXPECT_EQ(p.x, c.x) << c.window.left;
    EXPECT_EQ(p.y, c.y) << c.window.top;
  }
}

TEST_F(Magnifier, DraggedPastTheRightEdgeStopsOnIt) {
  ASSERT_NE(open(), nullptr);
  const RECT r = placement();
  const int32_t sx = kViewX + (r.left + r.right) / 2, sy = kViewY + (r.top + r.bottom) / 2;
  EXPECT_EQ(view.glass->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(sx, sy)), LRESULT(HTCAPTION));
  // Over the glass its class cursor shows, although the hit is a caption's.
  SetCursor(nullptr);
  move(sx, sy);
  pump();
  EXPECT_EQ(GetCursor(), cursor);
  down(sx, sy);
  move(sx + 100, sy + 10);
  move(sx + 300, sy + 20);
  up(sx + 300, sy + 20);
  pump();
  const RECT after = placement();
  EXPECT_EQ(after.right, kViewWidth);
  EXPECT_EQ(after.right - after.left, r.right - r.left);
  EXPECT_EQ(after.top, r.top + 20);
  EXPECT_EQ(view.changes, 1) << "the view hears once, at the end of the drag";
  // The enlarged part reaches the view's right edge.
  const int32_t hx = (r.right - r.left) / (2 * view.glass->GetZoom());
  EXPECT_EQ(view.glass->GetCenter().x, kViewWidth - hx);
  expectEnlargedView();
  // A click without a move changes nothing.
  view.changes = 0;
  down(kViewX + after.left + 20, kViewY + after.top + 20);
  up(kViewX + after.left + 20, kViewY + after.top + 20);
  pump();
  EXPECT_EQ(view.changes, 0) << "no move, no size: no hook";
}

TEST_F(Magnifier, SizesRoundUpAndTheBitmapFollows) {
  ASSERT_NE(open(), nullptr);
  struct Case {
    int cx, cy, wantCx, wantCy;
  } cases[] = {{5, 5, 8, 8}, {9, 30, 12, 30}, {201, 150, 204, 150}, {120, 7, 120, 8}};
  for (const Case &c : cases) {
    view.glass->SetWindowPos(nullptr, 40, 40, c.cx, c.cy, SWP_NOZORDER);
    const RECT r = placement();
    EXPECT_EQ(r.right - r.left, c.wantCx) << c.cx;
    EXPECT_EQ(r.bottom - r.top, c.wantCy) << c.cy;
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, CMMmagnifierWnd::kStyle, FALSE, 0);
    const CSize dib = view.glass->GetLayout()->GetSize();
    EXPECT_EQ(dib.cx, (std::max<int>(c.wantCx - (frame.right - frame.left), 8) + 3) / 4 * 4);
    EXPECT_EQ(dib.cy, std::max<int>(c.wantCy - (frame.bottom - frame.top), 8));
  }
  // A large glass sized from its right edge by the mouse stays inside the view.
  view.glass->SetWindowPos(nullptr, 300, 100, 80, 80, SWP_NOZORDER);
  const RECT r = placement();
  down(kViewX + r.right - 1, kViewY + r.top + 40);
  move(kViewX + r.right + 60, kViewY + r.top + 40);
  up(kViewX + r.right + 60, kViewY + r.top + 40);
  pump();
  const RECT after = placement();
  EXPECT_LE(after.right, kViewWidth);
  EXPECT_GE(after.left, 0);
  EXPECT_EQ((after.right - after.left) % 4, 0);
  expectEnlargedView();
  // Larger than the view: kept at its left and top edges.
  view.glass->SetWindowPos(nullptr, 50, 50, kViewWidth + 40, 20, SWP_NOZORDER);
  EXPECT_EQ(placement().left, 0);
  pump();
  EXPECT_EQ(view.closed, 0);
}

TEST_F(Magnifier, ZoomedAndClosedFromItsPopup) {
  ASSERT_NE(open(), nullptr);
  const RECT r = placement();
  const int32_t sx = kViewX + r.left + 30, sy = kViewY + r.top + 30;
  auto press = [](UINT vk) { return [vk] { key(vk); }; };
  view.glass->steps = {press(VK_DOWN), press(VK_DOWN), press(VK_DOWN), press(VK_RETURN)};
  click(sx, sy, display::MouseButton::Right);
  pump();
  EXPECT_EQ(view.glass->GetZoom(), 4);
  EXPECT_EQ(view.changes, 1);
  expectEnlargedView();
  // The popup checks the current factor; its last item closes the glass.
  UINT checked = 0, others = 0;
  view.glass->steps = {[&] {
                         for (UINT f = 2; f <= 8; ++f) {
                           const UINT state =
                               GetMenuState(view.glass->popup, 100 + f, MF_BYCOMMAND);
                           (f == 4 ? checked : others) |= state & MF_CHECKED;
                         }
                         key(VK_UP);
                       },
                       press(VK_RETURN)};
  click(sx, sy, display::MouseButton::Right);
  pump();
  EXPECT_EQ(view.glass, nullptr);
  EXPECT_EQ(view.closed, 1);
  EXPECT_EQ(view.opened, 1);
  EXPECT_EQ(checked, UINT(MF_CHECKED)) << "the current factor";
  EXPECT_EQ(others, 0u);
}

TEST_F(Magnifier, WindowLevelChangeShowsAfterRefresh) {
  ASSERT_NE(open(), nullptr);
  const uint32_t centre = pixelAt(view.glass->GetLayout()->GetDibImage(), 100, 75);
  for (int i = 1; i <= 4; ++i) setWindow(view.layout.GetTileIrc(i), 1000.0f, 200.0f);
  renderView();
  ASSERT_EQ(view.glass->Refresh(), 1);
  expectEnlargedView();
  EXPECT_NE(pixelAt(view.glass->GetLayout()->GetDibImage(), 100, 75), centre);
  // A window changed in place is seen as well.
  CMMwindowLevel *shared = view.layout.GetTileIrc(1)->GetWindowLevel();
  shared->SetCenterWidth(3000.0f, 100.0f);
  renderView();
  ASSERT_EQ(view.glass->Refresh(), 1);
  expectEnlargedView();
}

TEST_F(Magnifier, FollowsEmptyTilesAndANewPattern) {
  // Three frames in four tiles: the glass keeps the empty one empty.
  std::unique_ptr<CMMircList, Releaser> three(new CMMircList);
  for (int i = 1; i <= 3; ++i) three->AddTailRef(view.layout.GetTileIrc(i));
  ASSERT_EQ(view.layout.SetIrcList(three.get()), 1);
  view.layout.IndexTiles();
  renderView();
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(view.glass->GetLayout()->GetTileIrc(4), nullptr);
  expectEnlargedView();
  // One tile now: the glass's next update takes the view's new pattern.
  std::unique_ptr<CMMlayoutPattern, Releaser> single(new CMMlayoutPattern);
  ASSERT_EQ(single->SetGrid(1, 1), 1);
  view.layout.SetLayoutPattern(single.get(), 1);
  std::unique_ptr<CMMircList, Releaser> one(new CMMircList);
  one->AddTailRef(view.layout.GetTileIrc(2));
  ASSERT_EQ(
      view.layout.Resize(kViewWidth, kViewHeight, CDIBlayout::kTileGap, 0, one.get(), 1, nullptr),
      1);
  view.layout.IndexTiles();
  renderView();
  ASSERT_EQ(view.glass->Refresh(), 1);
  EXPECT_EQ(view.glass->GetLayout()->GetTileCount(), 1);
  expectEnlargedView();
}

TEST_F(Magnifier, FailingRenderAtCreationClosesItOnce) {
  // Twice this zoom is more than any tile may be zoomed.
  CIrc *t = view.layout.GetTileIrc(1);
  ASSERT_EQ(t->SetZoom(float(kMMmaxZoomedSize / kFrameSide - 1)), 1);
  ASSERT_NE(open(), nullptr) << "the creation itself succeeds";
  EXPECT_EQ(view.glass->Refresh(), 0);
  pump();
  EXPECT_EQ(view.glass, nullptr);
  EXPECT_EQ(view.opened, 1);
  EXPECT_EQ(view.closed, 1);
}

TEST_F(Magnifier, FailingRenderDuringADragClosesIt) {
  ASSERT_NE(open(), nullptr);
  const RECT r = placement();
  const int32_t sx = kViewX + (r.left + r.right) / 2, sy = kViewY + (r.top + r.bottom) / 2;
  view.noLayout = true;
  // The close arrives while the drag's loop runs, which must then end.
  down(sx, sy);
  move(sx + 10, sy);
  move(sx + 20, sy);
  up(sx + 20, sy);
  pump();
  EXPECT_EQ(view.glass, nullptr);
  EXPECT_EQ(view.closed, 1);
  EXPECT_EQ(view.opened, 1);
}

TEST_F(Magnifier, CreationNeedsASourceWithALayout) {
  CMMmagnifierWnd glass;
  CWnd plain;
  ASSERT_TRUE(
      plain.CreateEx(0, nullptr, "Plain", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, owner, nullptr));
  EXPECT_FALSE(glass.Create(view.glassClass, "", CMMmagnifierWnd::kStyle, RECT{0, 0, 50, 50},
                            &plain, CMMmagnifierWnd::kChildId))
      << "not a source";
  plain.DestroyWindow();
  // A view without a layout.
  struct : public CWnd, public CMMmagnifierSource {
    CDIBlayout *GetMagnifierLayout() override { return nullptr; }
  } none;
  ASSERT_TRUE(
      none.CreateEx(0, nullptr, "None", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, owner, nullptr));
  EXPECT_FALSE(glass.Create(view.glassClass, "", CMMmagnifierWnd::kStyle, RECT{0, 0, 50, 50}, &none,
                            CMMmagnifierWnd::kChildId));
  none.DestroyWindow();
}

// The same on a 256-colour palette display: 8-bit bitmaps, the palette
// selected for painting.
class MagnifierOnPalette : public Magnifier {
 protected:
  int depth() const override { return 8; }
};

TEST_F(MagnifierOnPalette, EightBitGlassShowsTheViewEnlarged) {
  ASSERT_EQ(GPgetElementType(view.layout.GetDibImage()), 'C');
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(GPgetElementType(view.glass->GetLayout()->GetDibImage()), 'C');
  expectEnlargedView();
  view.glass->InvalidateRect(nullptr, FALSE);
  view.glass->UpdateWindow();
  ASSERT_EQ(view.glass->SetZoom(3), 1);
  expectEnlargedView();
}

// ---- interpolation dialog ----------------------------------------------------------------

class InterpolationDialog : public viewertest::WindowTest {
 protected:
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    InitCommonControls();
    owner = make("Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 600, 400);
    pump();
  }
  static int selectedCode(HWND box) {
    HWND combo = GetDlgItem(box, IDC_MM_INTERPOLATION_METHOD);
    const LRESULT i = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    return i < 0 ? -1 : int(SendMessageA(combo, CB_GETITEMDATA, WPARAM(i), 0));
  }
  static std::vector<int> codes(HWND box) {
    HWND combo = GetDlgItem(box, IDC_MM_INTERPOLATION_METHOD);
    std::vector<int> out;
    for (LRESULT i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i)
      out.push_back(int(SendMessageA(combo, CB_GETITEMDATA, WPARAM(i), 0)));
    return out;
  }
  static bool checked(HWND box) {
    return SendDlgItemMessageA(box, IDC_MM_INTERPOLATION_VARIANT, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  HWND owner = nullptr;
};

TEST_F(InterpolationDialog, OpensOnTheValueAndGivesCodeAndFlag) {
  struct Case {
    int32_t value;
    int selected;
    bool variant;
    int choose;  // the list item picked, -1 to keep
    bool check;  // check box state set before OK
    int32_t result;
  } cases[] = {
      {35, 3, true, 4, false, 6},   // code 3 with the flag; code 6 without it gives 6
      {5, 0, false, -1, false, 0},  // not offered: the first item
      {0, 0, false, 1, true, 34},  {38, 6, true, -1, true, 38}, {2, 2, false, 3, false, 4},
  };
  for (const Case &c : cases) {
    CWnd *parent = CWnd::FromHandle(owner);
    CMMinterpolationDlg dlg(parent);
    dlg.m_value = c.value;
    const INT_PTR r =
        testsupport::runModal(owner, dlg, {[&](HWND box) {
                                EXPECT_EQ(codes(box), (std::vector<int>{0, 2, 3, 4, 6}));
                                EXPECT_EQ(selectedCode(box), c.selected) << c.value;
                                EXPECT_EQ(checked(box), c.variant) << c.value;
                                if (c.choose >= 0)
                                  SendDlgItemMessageA(box, IDC_MM_INTERPOLATION_METHOD,
                                                      CB_SETCURSEL, WPARAM(c.choose), 0);
                                SendDlgItemMessageA(box, IDC_MM_INTERPOLATION_VARIANT, BM_SETCHECK,
                                                    c.check ? BST_CHECKED : BST_UNCHECKED, 0);
                                PostMessageA(box, WM_COMMAND, IDOK, 0);
                              }});
    EXPECT_EQ(r, IDOK) << c.value;
    EXPECT_EQ(dlg.m_value, c.result) << c.value;
    EXPECT_EQ(MMinterpolationCode(dlg.m_value) | (MMinterpolationVariant(dlg.m_value) << 5),
              dlg.m_value);
  }
  // Cancel leaves the value alone.
  CMMinterpolationDlg dlg(CWnd::FromHandle(owner));
  dlg.m_value = 35;
  EXPECT_EQ(testsupport::runModal(owner, dlg, {}), IDCANCEL);
  EXPECT_EQ(dlg.m_value, 35);
}

}  // namespace
