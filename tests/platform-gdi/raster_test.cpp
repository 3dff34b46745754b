// The rasteriser, pixel by pixel on small surfaces: which pixels each
// primitive and mode covers, mixing, clipping, and coordinates far outside
// any surface.
#include <chrono>
#include <random>

#include "canvas.h"

namespace {

using Table = std::vector<std::string>;

// The runs alternate between dash and gap lengths, starting with a dash. The copy in the vector
// gives ExtCreatePen an array and a count, and has to live only until the call returns. A cosmetic
// pen must have width 1, so the width argument is fixed.
HPEN userPen(std::initializer_list<DWORD> runs) {
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  std::vector<DWORD> v(runs);
  return ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &lb, static_cast<DWORD>(v.size()), v.data());
}

}  // namespace

// On the first segment y is x/3 rounded to the nearest row, so x 0 and 1 fall in row 0, 2 to 4 in
// row 1 and 5 in row 2. The pixel at (6,2) comes from the second segment, which draws its start
// where the first left out its end. Only (15,4), the end of the whole chain, stays white.
TEST(Lines, EndsAreLeftOutAndSegmentsJoin) {
  Canvas c(16, 5);
  POINT p[] = {{0, 0}, {6, 2}, {6, 4}, {15, 4}};
  Polyline(c.dc(), p, 4);
  EXPECT_EQ(c.rows(), (Table{
                          "##..............",
                          "..###...........",
                          ".....##.........",
                          "......#.........",
                          "......#########.",
                      }));
  // Drawn backwards the same segments cover the same pixels, bar the ends.
  Canvas back(16, 5);
  POINT q[] = {{15, 4}, {6, 4}, {6, 2}, {0, 0}};
  Polyline(back.dc(), q, 4);
  EXPECT_EQ(back.at(15, 4), RGB(0, 0, 0));
  EXPECT_EQ(back.at(0, 0), RGB(255, 255, 255));
  // Each direction drops one end of the chain, so both counts are 6 + 2 + 9 = 17, the sum of the
  // longer axis of each segment.
  EXPECT_EQ(back.count(RGB(0, 0, 0)), c.count(RGB(0, 0, 0)));
}

TEST(Lines, EveryOctantStepsOnePixelAtATime) {
  Canvas c(21, 21);
  for (POINT end : std::initializer_list<POINT>{
           {20, 7}, {7, 20}, {0, 13}, {13, 0}, {20, 20}, {0, 0}, {3, 20}, {20, 3}}) {
    c.clear(RGB(255, 255, 255));
    MoveToEx(c.dc(), 10, 10, nullptr);
    LineTo(c.dc(), end.x, end.y);
    // One pixel is drawn per step along the longer axis, counting the start but not the end. For
    // (20,7) the distances are 10 and 3, so 10 pixels are expected; a gap or a doubled step would
    // change the count.
    int n = std::max(std::abs(end.x - 10), std::abs(end.y - 10));
    EXPECT_EQ(c.count(RGB(0, 0, 0)), n) << end.x << "," << end.y;
    EXPECT_EQ(c.at(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(c.at(end.x, end.y), RGB(255, 255, 255));
  }
}

TEST(Lines, DashPhaseRunsOnAcrossLineToAndGapsFollowTheBackgroundMode) {
  Canvas c(16, 3);
  HDC dc = c.dc();
  {
    // The dots are three pixels on and three off. The second LineTo starts at x 8, the last pixel
    // of the dash at 6 to 8, so x 9 must already be a gap. Had the pattern begun again there, 8 to
    // 10 would be black.
    Selected pen(dc, CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
    // A new device context is in OPAQUE mode, so the gaps are painted in this colour. After the
    // switch to TRANSPARENT they leave the white surface as it was.
    SetBkColor(dc, RGB(255, 0, 0));
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 8, 0);
    LineTo(dc, 16, 0);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 0, 2, nullptr);  // a move starts the pattern again
    LineTo(dc, 16, 2);
  }
  EXPECT_EQ(c.rows(), (Table{
                          "###rrr###rrr###r",
                          "................",
                          "###...###...###.",
                      }));
  c.clear(RGB(255, 255, 255));
  // The mode is state of the device context and outlasts both the pen and the clear, so it has to
  // be put back for the gaps to show. The red background colour is still set from above.
  SetBkMode(dc, OPAQUE);
  {
    // Two on, one off, one on, three off gives a period of 7, drawn as ##r#rrr. Sixteen pixels
    // hold two periods and the first dash of a third.
    Selected pen(dc, userPen({2, 1, 1, 3}));
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 16, 0);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 0, 2, nullptr);
    LineTo(dc, 16, 2);
  }
  EXPECT_EQ(c.rows(), (Table{
                          "##r#rrr##r#rrr##",
                          "................",
                          "##.#...##.#...##",
                      }));
}

// Unlike the one-pixel lines, a wide line covers its end point too. A width of 5 reaches 2 pixels
// to each side, so the line from x 3 to 10 spans 1 to 12 and rows 2 to 6, with the corner pixels
// rounded off.
TEST(Lines, WidePensHaveRoundEnds) {
  Canvas c(14, 9);
  {
    Selected pen(c.dc(), CreatePen(PS_SOLID, 5, RGB(0, 0, 0)));
    MoveToEx(c.dc(), 3, 4, nullptr);
    LineTo(c.dc(), 10, 4);
  }
  EXPECT_EQ(c.rows(), (Table{
                          "..............",
                          "..............",
                          "..##########..",
                          ".############.",
                          ".############.",
                          ".############.",
                          "..##########..",
                          "..............",
                          "..............",
                      }));
  // A wide closed outline meets itself without a notch: XOR leaves no pixel twice.
  Canvas x(12, 12);
  Selected pen(x.dc(), CreatePen(PS_SOLID, 3, RGB(0, 0, 0)));
  SetROP2(x.dc(), R2_XORPEN);
  POINT tri[] = {{2, 2}, {9, 2}, {9, 9}, {2, 2}};
  Polyline(x.dc(), tri, 4);
  EXPECT_EQ(x.count(RGB(255, 255, 255)) + x.count(RGB(0, 0, 0)), 144);
  Polyline(x.dc(), tri, 4);
  EXPECT_EQ(x.count(RGB(0, 0, 0)), 0);
}

TEST(Shapes, AlternateAndWindingFill) {
  Canvas c(12, 12);
  HDC dc = c.dc();
  Selected pen(dc, GetStockObject(NULL_PEN));
  Selected brush(dc, CreateSolidBrush(RGB(0, 0, 0)));
  // Both squares run in the same direction. A point in the inner one is therefore enclosed twice:
  // an even number of crossings, which ALTERNATE leaves empty, but a winding number of 2, which
  // WINDING fills. Reversing one contour would make the two modes agree.
  POINT p[] = {{1, 1}, {11, 1}, {11, 11}, {1, 11}, {3, 3}, {9, 3}, {9, 9}, {3, 9}};
  // Splits the eight points into two closed contours of four.
  INT n[] = {4, 4};
  PolyPolygon(dc, p, n, 2);
  EXPECT_EQ(c.rows(), (Table{
                          "............",
                          ".##########.",
                          ".##########.",
                          ".##......##.",
                          ".##......##.",
                          ".##......##.",
                          ".##......##.",
                          ".##......##.",
                          ".##......##.",
                          ".##########.",
                          ".##########.",
                          "............",
                      }));
  c.clear(RGB(255, 255, 255));
  EXPECT_EQ(SetPolyFillMode(dc, WINDING), ALTERNATE);
  PolyPolygon(dc, p, n, 2);
  // Right and bottom edges are left out, so the outer square covers columns and rows 1 to 10, 100
  // pixels, now with the 6 by 6 hole filled.
  EXPECT_EQ(c.count(RGB(0, 0, 0)), 100);
}

TEST(Shapes, ExtentsWithAndWithoutPen) {
  Canvas c(10, 6);
  HDC dc = c.dc();
  Selected brush(dc, CreateSolidBrush(RGB(255, 0, 0)));
  // The right and bottom coordinates are exclusive: the outline lies on columns 1 and 5 and rows 1
  // and 4.
  Rectangle(dc, 1, 1, 6, 5);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 6, 1, 10, 5);  // without an outline one pixel smaller
  SelectObject(dc, GetStockObject(BLACK_PEN));
  EXPECT_EQ(c.rows(), (Table{
                          "..........",
                          ".#####rrr.",
                          ".#rrr#rrr.",
                          ".#rrr#rrr.",
                          ".#####....",
                          "..........",
                      }));
  Canvas e(11, 8);
  Selected b2(e.dc(), CreateSolidBrush(RGB(255, 0, 0)));
  Ellipse(e.dc(), 0, 0, 11, 8);
  EXPECT_EQ(e.rows(), (Table{
                          "...#####...",
                          ".##rrrrr##.",
                          "##rrrrrrr##",
                          "#rrrrrrrrr#",
                          "#rrrrrrrrr#",
                          "##rrrrrrr##",
                          ".##rrrrr##.",
                          "...#####...",
                      }));
  Canvas w(12, 10);
  Selected b3(w.dc(), CreateSolidBrush(RGB(255, 0, 0)));
  Selected p3(w.dc(), CreatePen(PS_SOLID, 3, RGB(0, 0, 0)));
  // The one-pixel outline would lie on columns 2 and 9 and rows 2 and 7. Three pixels wide, it
  // takes in one more on each side, which leaves columns 4 to 7 and rows 4 and 5 for the brush.
  Rectangle(w.dc(), 2, 2, 10, 8);  // a wide outline centred on the one-pixel one
  EXPECT_EQ(w.rows(), (Table{
                          "............",
                          ".##########.",
                          ".##########.",
                          ".##########.",
                          ".###rrrr###.",
                          ".###rrrr###.",
                          ".##########.",
                          ".##########.",
                          ".##########.",
                          "............",
                      }));
}

TEST(Shapes, RegionsCoverWhatDrawingFills) {
  // The fixed seed repeats the same shapes on each run, so a failing round can be run again.
  std::mt19937 rng(11);
  // The range goes past the 32 by 32 surface on all sides, so clipped shapes are compared too. The
  // corners are not sorted, so boxes with left beyond right, or with no width, can turn up.
  std::uniform_int_distribution<int> c(-4, 36);
  for (int round = 0; round < 60; ++round) {
    Canvas drawn(32, 32), filled(32, 32);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    POINT pts[6];
    for (POINT &p : pts) p = POINT{c(rng), c(rng)};
    int kind = round % 3;
    HRGN rgn;
    SelectObject(drawn.dc(), black);
    if (kind == 0) {  // polygons without an outline
      SelectObject(drawn.dc(), GetStockObject(NULL_PEN));
      // Rounds of this kind are 0, 3, 6 and so on, alternately even and odd, so both fill modes
      // get their turn. The region below must use the same mode.
      SetPolyFillMode(drawn.dc(), round % 2 ? WINDING : ALTERNATE);
      Polygon(drawn.dc(), pts, 6);
      rgn = CreatePolygonRgn(pts, 6, round % 2 ? WINDING : ALTERNATE);
    } else if (kind == 1) {  // ellipses with their outline
      // The default black pen and the black brush make outline and interior one solid shape. With
      // a null pen the shape would be one pixel smaller than the region built from the same box.
      Ellipse(drawn.dc(), pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      rgn = CreateEllipticRgn(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    } else {
      Rectangle(drawn.dc(), pts[0].x, pts[0].y, pts[1].x, pts[1].y);
      rgn = CreateRectRgn(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    }
    FillRgn(filled.dc(), rgn, black);
    // Freed before the assertion, because a failing ASSERT_EQ returns from the test at once.
    DeleteObject(rgn);
    ASSERT_EQ(drawn.rows(), filled.rows()) << "round " << round;
  }
}

TEST(Mixing, BinaryOperationsOnPixelValues) {
  // Pen p over target d, each operation against its truth table.
  const uint32_t p = 0x00C0F00F, d = 0x00A05A5A;
  // In the order of the R2 codes, which run from 1 to 16, hence the index rop - 1. For code 2, ~(p
  // | d) comes to 0x1F05A0 once the top byte is masked off.
  const uint32_t want[16] = {0,     ~(p | d), ~p & d, ~p,     p & ~d, ~d,     p ^ d, ~(p & d),
                             p & d, ~(p ^ d), d,      ~p | d, p,      p | ~d, p | d, 0xFFFFFFFF};
  Canvas c(4, 1);
  // A pixel word holds red in bits 16 to 23, while RGB() takes red as its first argument, so p is
  // taken apart byte by byte instead of being passed as a COLORREF.
  Selected pen(c.dc(), CreatePen(PS_SOLID, 1, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)));
  for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop) {
    // The target must be set again each time, as the previous operation has overwritten it. The
    // line below it covers just this one pixel.
    c.bits()[0] = d;
    SetROP2(c.dc(), rop);
    MoveToEx(c.dc(), 0, 0, nullptr);
    LineTo(c.dc(), 1, 0);
    EXPECT_EQ(c.bits()[0], want[rop - 1] & 0xFFFFFF) << "R2 " << rop;
  }
}

TEST(Fills, PatternBrushesLineUpWithTheDeviceOrigin) {
  Canvas c(12, 8);
  HDC dc = c.dc();
  // Rows of a monochrome bitmap are padded to 16 bits, so every second byte is filler. 0xC3 is
  // 11000011 and draws as ##rrrr##; 0x3C is its inverse.
  const BYTE rows[16] = {0xC3, 0, 0xC3, 0, 0x3C, 0, 0x3C, 0, 0x3C, 0, 0x3C, 0, 0xC3, 0, 0xC3, 0};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
  Selected brush(dc, CreatePatternBrush(pattern));
  DeleteObject(pattern);             // the brush keeps its own copy
  SetTextColor(dc, RGB(255, 0, 0));  // 0 bits
  SetBkColor(dc, RGB(0, 0, 0));      // 1 bits
  // The pattern is anchored at device (0,0), not at the corner of the rectangle. Column 2 thus
  // starts with bit 2 of the row, and row 1 of 0xC3 reads rrrr####r.
  PatBlt(dc, 2, 1, 9, 6, PATCOPY);
  Table at0{
      "............", "..rrrr####r.", "..####rrrr#.", "..####rrrr#.",
      "..####rrrr#.", "..####rrrr#.", "..rrrr####r.", "............",
  };
  EXPECT_EQ(c.rows(), at0);
  // Moves the grid one pixel right, so device column 2 now shows bit 1 of the pattern, a black
  // one.
  SetBrushOrgEx(dc, 1, 0, nullptr);
  PatBlt(dc, 2, 1, 9, 6, PATCOPY);
  EXPECT_EQ(c.rows()[1], "..#rrrr####.");
  // Moving the viewport moves the drawing, not the pattern's grid.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 1, 0, nullptr);
  // Logical x 1 lands on device x 2, the same rectangle as in the first fill. The picture must
  // match that one exactly, overwriting the shifted pattern in between.
  PatBlt(dc, 1, 1, 9, 6, PATCOPY);
  EXPECT_EQ(c.rows(), at0);
}

TEST(Clipping, ClipRegionsRectanglesAndSavedStates) {
  Canvas c(8, 6);
  HDC dc = c.dc();
  RECT all{0, 0, 8, 6}, box;
  HRGN r = CreateRectRgn(1, 1, 7, 5);
  EXPECT_EQ(SelectClipRgn(dc, r), SIMPLEREGION);
  DeleteObject(r);  // the device context keeps a copy
  // Cutting a hole out of the middle makes the region complex but leaves its bounding box at 1,1
  // to 7,5.
  EXPECT_EQ(ExcludeClipRect(dc, 3, 2, 5, 4), COMPLEXREGION);
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.bottom, 5);
  int level = SaveDC(dc);
  // What remains is the single column x 1, rows 1 to 4. The hole starts at x 3, so the result is
  // one plain rectangle again.
  EXPECT_EQ(IntersectClipRect(dc, 0, 0, 2, 8), SIMPLEREGION);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_TRUE(RestoreDC(dc, level));
  // Shows that the saved clip is back, hole included: under the narrow clip the grey would reach
  // column 1 only. It also paints over the black column drawn before the restore.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  EXPECT_EQ(c.rows({{RGB(128, 128, 128), 'x'}}), (Table{
                                                     "........",
                                                     ".xxxxxx.",
                                                     ".xx..xx.",
                                                     ".xx..xx.",
                                                     ".xxxxxx.",
                                                     "........",
                                                 }));
  // Logical coordinates: the box follows the window origin.
  SelectClipRgn(dc, nullptr);
  // Device (0,0) is now logical (10,20), so the 8 pixel wide surface ends at logical 18.
  SetWindowOrgEx(dc, 10, 20, nullptr);
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right, 18);
}

TEST(Coordinates, FarOutsideTheSurfaceCostNothingAndOverflowNothing) {
  auto t0 = std::chrono::steady_clock::now();
  Canvas c(16, 16);
  HDC dc = c.dc();
  // The line spans 4294967295 steps, more than a signed 32-bit value holds, yet it must still pass
  // through each (i,i) of the surface. Walking it pixel by pixel from the far end would use up the
  // time limit checked at the end.
  MoveToEx(dc, INT32_MIN, INT32_MIN, nullptr);
  LineTo(dc, INT32_MAX, INT32_MAX);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.at(i, i), RGB(0, 0, 0));
  EXPECT_EQ(c.count(RGB(0, 0, 0)), 16);
  Selected wide(dc, CreatePen(PS_SOLID, 7, RGB(255, 0, 0)));
  MoveToEx(dc, INT32_MIN, 8, nullptr);
  LineTo(dc, INT32_MAX, 8);
  EXPECT_EQ(c.at(0, 8), RGB(255, 0, 0));
  // From here on no pixels are compared. The calls have to return, without a crash and within the
  // time limit.
  Ellipse(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  Rectangle(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  RoundRect(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  POINT star[] = {{INT32_MIN, 0}, {INT32_MAX, INT32_MIN}, {0, INT32_MAX}, {INT32_MAX, INT32_MAX}};
  Polygon(dc, star, 4);
  SetWindowOrgEx(dc, INT32_MIN, INT32_MIN, nullptr);  // origins add up beyond 32 bits
  SetViewportOrgEx(dc, INT32_MAX, INT32_MAX, nullptr);
  // Mapping subtracts the window origin and adds the viewport origin: 2147483642 + 2147483648 +
  // 2147483647 = 6442450937, which needs 64-bit arithmetic.
  Rectangle(dc, INT32_MAX - 5, INT32_MAX - 5, INT32_MAX, INT32_MAX);
  TextOutA(dc, INT32_MAX, INT32_MIN, "far", 3);
  FloodFill(dc, INT32_MAX, INT32_MAX, RGB(0, 0, 0));
  OffsetWindowOrgEx(dc, INT32_MIN, INT32_MIN, nullptr);  // wraps, as 32-bit origins do
  OffsetViewportOrgEx(dc, INT32_MAX, INT32_MAX, nullptr);
  Canvas other(4, 4);
  // Negative sizes are legal, but INT32_MIN has no positive counterpart in 32 bits, so negating it
  // needs a wider type.
  BitBlt(dc, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, other.dc(), INT32_MIN, 0, SRCCOPY);
  StretchBlt(dc, INT32_MIN, 0, INT32_MAX, INT32_MIN, other.dc(), INT32_MAX, 0, INT32_MIN, INT32_MAX,
             SRCCOPY);
  RECT r{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // Both edges on each axis leave the 32-bit range: the left one would be INT32_MIN - INT32_MAX =
  // -4294967295.
  InflateRect(&r, INT32_MAX, INT32_MAX);
  OffsetRect(&r, INT32_MIN, 1);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(FloodFill, BorderAndSurfaceModes) {
  Canvas c(9, 7);
  HDC dc = c.dc();
  // Drawn before the red brush is selected, so the interior is white. The line below splits it
  // into two closed cells.
  Rectangle(dc, 1, 1, 8, 6);
  MoveToEx(dc, 4, 1, nullptr);
  LineTo(dc, 4, 6);
  Selected red(dc, CreateSolidBrush(RGB(255, 0, 0)));
  // Border mode spreads over everything up to the given colour, here the black frame and divider,
  // so only the left cell turns red.
  EXPECT_TRUE(FloodFill(dc, 2, 3, RGB(0, 0, 0)));
  EXPECT_FALSE(FloodFill(dc, 4, 3, RGB(0, 0, 0)));  // on the border itself
  // Surface mode: the white area joined to the seed, outside the frame.
  EXPECT_TRUE(ExtFloodFill(dc, 0, 0, RGB(255, 255, 255), FLOODFILLSURFACE));
  EXPECT_EQ(c.rows(), (Table{
                          "rrrrrrrrr",
                          "r#######r",
                          "r#rr#..#r",
                          "r#rr#..#r",
                          "r#rr#..#r",
                          "r#######r",
                          "rrrrrrrrr",
                      }));
}

TEST(FloodFill, LargeAreaWithAnExplicitStack) {
  Canvas c(4096, 4096, RGB(0, 0, 0));
  HDC dc = c.dc();
  // A comb of walls, so the fill turns many times.
  Selected white(dc, CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
  // Makes 128 walls, each 8 pixels short. Even ones are open at the top and odd ones at the
  // bottom, so the only way through winds up and down all the corridors.
  for (int x = 16; x < 4096; x += 32) {
    MoveToEx(dc, x, (x / 32) % 2 ? 0 : 8, nullptr);
    LineTo(dc, x, (x / 32) % 2 ? 4088 : 4096);
  }
  Selected red(dc, CreateSolidBrush(RGB(255, 0, 0)));
  // Over 16 million pixels are joined to the seed; a fill that called itself for each pixel could
  // exhaust the call stack.
  EXPECT_TRUE(ExtFloodFill(dc, 0, 0, RGB(0, 0, 0), FLOODFILLSURFACE));
  EXPECT_EQ(c.count(RGB(0, 0, 0)), 0);
  // Each wall covers 4088 pixels: rows 8 to 4095, or 0 to 4087 because the end of a line is left
  // out. An unchanged count shows that the fill painted over none of them.
  EXPECT_EQ(c.count(RGB(255, 255, 255)), 128 * 4088);
}
