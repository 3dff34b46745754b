// What the client and the frames paint: the cell grid's pattern over black,
// and the own border of a frame whose caption is hidden, by
// "WorkspaceColor" and activation.
#include "frames_fixture.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/wingdi.h"
#include "viewer/views/MMdisplaySession.h"

using namespace framestest;

namespace {

constexpr uint32_t kBlack = 0x000000, kGrey = 0x7F7F7F, kWhite = 0xFFFFFF, kRed = 0xFF0000;
constexpr uint8_t kPattern[8] = {0xC3, 0xC3, 0x3C, 0x3C, 0x3C, 0x3C, 0xC3, 0xC3};

uint32_t rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

// A 120 x 80 client with a 2 x 1 grid: cells (6,6,57,74) and (63,6,114,74)
// framed with the pattern, grey on grey, or grey on black in full tile.
TEST_F(FramesTest, CellGridPixels) {
  for (bool full : {false, true}) {
    makeMain(1, 120, 80);
    MMsetTileMode(2, 1, 0);
    MMsetFullTileMode(full, 0);
    client.Invalidate(TRUE);
    const RECT cells[2] = {{6, 6, 57, 74}, {63, 6, 114, 74}};
    (void)pixel(0, 0);  // paint
    int mismatches = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) {
        bool onFrame = false;
        for (const RECT &c : cells) {
          const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
          const bool edge = x == c.left || x == c.right - 1 || y == c.top || y == c.bottom - 1;
          onFrame |= inside && edge;
        }
        uint32_t want = kBlack;
        if (onFrame) {
          const bool set = (kPattern[y % 8] >> (7 - x % 8)) & 1;
          want = set ? (full ? kBlack : kGrey) : kGrey;
        }
        if (pixel(x, y) != want && ++mismatches < 5)
          ADD_FAILURE() << (full ? "full " : "fixed ") << x << "," << y << ": " << std::hex
                        << pixel(x, y) << " want " << want;
      }
    EXPECT_EQ(mismatches, 0);
    closeMain();
  }
}

// The hidden caption's border: three rings of one colour.
TEST_F(FramesTest, OwnBorderPixels) {
  struct Row {
    bool workspace, active;
    uint32_t colour;
  } rows[] = {{false, true, kRed},
              {false, false, rgb(GetSysColor(COLOR_INACTIVEBORDER))},
              {true, true, kWhite},
              {true, false, kGrey}};
  makeMain(1, 240, 80);
  auto [a, b] = sideBySide();
  ASSERT_TRUE(a && b);
  a->ShowCaption(false);
  b->ShowCaption(false);
  const int width = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXBORDER);
  for (const Row &r : rows) {
    host.workspace = r.workspace;
    FakeFrame *lit = r.active ? a : b;
    main->MDIActivate(a);
    harness::pump();
    ASSERT_EQ(a->IsNcActive(), true);
    a->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    b->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    const int left = lit == a ? 0 : 120;
    for (int x : {left, left + width - 1})
      for (int y : {0, 40, 79})
        EXPECT_EQ(pixel(x, y), r.colour)
            << std::hex << r.colour << " at " << std::dec << x << "," << y;
    EXPECT_EQ(pixel(left + 119, 40), r.colour);
  }
}
