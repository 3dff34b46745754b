// The window layer's drawing helpers: framed and inverted rectangles, focus
// rectangles, 3-D edges, icons, images in the disabled state, and the plain
// rectangle functions.
#include "canvas.h"
#include "platform/win/display/metrics.h"

namespace {

using Table = std::vector<std::string>;

// Extra letters for rows(), for the greys the classic edges are drawn in. White is not listed here
// and still prints as '.', so in these grids a dot means highlight.
const std::map<COLORREF, char> kClassic = {
    {RGB(212, 208, 200), 'f'}, {RGB(64, 64, 64), 'd'}, {RGB(128, 128, 128), 's'}};

// A 4 x 4 icon: a transparent rim around two red and two black pixels.
HICON makeIcon() {
  // Rows of a one-bit bitmap are padded to 16 bits, so each row takes two bytes and only the top
  // four bits of the first count. 0x90 is 1001: the two middle pixels are opaque.
  const BYTE mask[4 * 2] = {0xF0, 0, 0x90, 0, 0x90, 0, 0xF0, 0};  // 1: transparent
  HBITMAP m = CreateBitmap(4, 4, 1, 1, mask);
  // Created without initial bits, so its contents are undefined until the PatBlt below clears
  // them.
  HBITMAP c = CreateBitmap(4, 4, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, c);
  PatBlt(dc, 0, 0, 4, 4, BLACKNESS);  // black where transparent, so XOR leaves the background
  SetPixelV(dc, 1, 1, RGB(255, 0, 0));
  SetPixelV(dc, 2, 2, RGB(255, 0, 0));
  // The bitmap has to leave the DC before the icon is built from it and before it can be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO ii{TRUE, 0, 0, m, c};
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect copies both bitmaps, so these remain the caller's to free.
  DeleteObject(m);
  DeleteObject(c);
  return icon;
}

}  // namespace

TEST(UserDraw, FramesFocusRectanglesAndInversion) {
  Canvas c(8, 6);
  HDC dc = c.dc();
  RECT r{1, 1, 7, 5};
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT inner{2, 2, 6, 4};
  // The frame covers x 1 to 6 and y 1 to 4, as right and bottom are exclusive. Inverting the white
  // inside turns it black, so frame and inside merge into one solid block.
  InvertRect(dc, &inner);
  EXPECT_EQ(c.rows(), (Table{
                          "........",
                          ".######.",
                          ".######.",
                          ".######.",
                          ".######.",
                          "........",
                      }));
  c.clear(RGB(255, 255, 255));
  // Every other pixel of the edge is inverted; drawn twice the rectangle is gone.
  DrawFocusRect(dc, &r);
  // The inverted pixels are those where x + y is even: (1,1) and (6,2) change, (2,1) and (1,2) do
  // not. The pattern therefore runs on unevenly round the corners.
  EXPECT_EQ(c.rows(), (Table{
                          "........",
                          ".#.#.#..",
                          "......#.",
                          ".#......",
                          "..#.#.#.",
                          "........",
                      }));
  DrawFocusRect(dc, &r);
  EXPECT_EQ(c.count(RGB(255, 255, 255)), 48);
}

TEST(UserDraw, ClassicEdges) {
  Canvas c(8, 6, GetSysColor(COLOR_BTNFACE));
  RECT r{0, 0, 8, 6};
  // BF_ADJUST shrinks r by the two-pixel edge on each side, so left goes from 0 to 2 and bottom
  // from 6 to 4.
  EXPECT_TRUE(DrawEdge(c.dc(), &r, EDGE_RAISED, BF_RECT | BF_ADJUST));
  EXPECT_EQ(c.rows(kClassic), (Table{
                                  "fffffffd",
                                  "f.....sd",
                                  "f.ffffsd",
                                  "f.ffffsd",
                                  "fssssssd",
                                  "dddddddd",
                              }));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 4);
  c.clear(GetSysColor(COLOR_BTNFACE));
  RECT etched{0, 0, 8, 6};
  DrawEdge(c.dc(), &etched, EDGE_ETCHED, BF_TOP);  // a separator
  EXPECT_EQ(c.rows(kClassic)[0], "ssssssss");
  EXPECT_EQ(c.rows(kClassic)[1], "........");
  EXPECT_EQ(c.rows(kClassic)[2], "ffffffff");
  c.clear(RGB(255, 255, 255));
  RECT sunken{0, 0, 8, 6};
  // The canvas is white here so that the button-face fill of BF_MIDDLE shows. BDR_SUNKENOUTER
  // alone is one pixel wide, shadow at top left and highlight at bottom right.
  DrawEdge(c.dc(), &sunken, BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE);
  EXPECT_EQ(c.rows(kClassic), (Table{
                                  "sssssss.",
                                  "sffffff.",
                                  "sffffff.",
                                  "sffffff.",
                                  "sffffff.",
                                  "........",
                              }));
}

TEST(UserDraw, IconsAndTheDisabledEmboss) {
  // Taken outside the inner block, so that the canvases are gone again when the counts are
  // compared.
  LiveCounts before;
  {
    HICON icon = makeIcon();
    ASSERT_TRUE(icon);
    ICONINFO ii;
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    EXPECT_EQ(ii.xHotspot, 2u);  // an icon's hot spot is its centre
    BITMAP bm;
    GetObjectA(ii.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    // GetIconInfo hands out new bitmaps that the caller must delete.
    DeleteObject(ii.hbmMask);
    DeleteObject(ii.hbmColor);

    Canvas c(6, 6, RGB(0, 0, 255));
    // Width and height 0 without DI_DEFAULTSIZE mean the icon's own size. Drawn at (1,1), its red
    // pixel (1,1) lands on (2,2).
    EXPECT_TRUE(DrawIconEx(c.dc(), 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.rows(), (Table{
                            "bbbbbb",
                            "bbbbbb",
                            "bbr#bb",
                            "bb#rbb",
                            "bbbbbb",
                            "bbbbbb",
                        }));
    c.clear(RGB(0, 0, 255));
    EXPECT_TRUE(DrawIconEx(c.dc(), 0, 0, icon, 6, 6, 0, nullptr, DI_NORMAL));  // stretched
    // Two opaque columns of four become three of six, likewise the rows: 3 x 3 = 9 pixels, none in
    // a blended colour.
    EXPECT_EQ(c.count(RGB(0, 0, 0)) + c.count(RGB(255, 0, 0)), 9);
    // Disabled: the shape (all that is not white) in highlight one pixel
    // down and right, then in shadow.
    Canvas d(7, 7, GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(DrawStateA(d.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 1, 1, 0, 0,
                           DST_ICON | DSS_DISABLED));
    // The opaque square covers (2,2) to (3,3) in shadow and its highlight (3,3) to (4,4). The
    // shared pixel (3,3) is 's' because shadow is drawn last.
    EXPECT_EQ(d.rows(kClassic), (Table{
                                    "fffffff",
                                    "fffffff",
                                    "ffssfff",
                                    "ffss.ff",
                                    "fff..ff",
                                    "fffffff",
                                    "fffffff",
                                }));
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIconEx(d.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_FALSE(
        DeleteObject(reinterpret_cast<HGDIOBJ>(makeIcon())));  // icons are destroyed, not deleted
  }
  // The one icon left over is the one DeleteObject refused above; its handle was not kept.
  EXPECT_EQ(GdiLiveIcons(), before.icons + 1);
}

TEST(UserDraw, RectangleFunctions) {
  RECT a{0, 0, 10, 10}, b{5, 5, 15, 15}, out;
  EXPECT_TRUE(IntersectRect(&out, &a, &b));
  EXPECT_EQ(out.left, 5);
  RECT far{20, 20, 30, 30};
  // With no overlap the call returns FALSE and also empties the output.
  EXPECT_FALSE(IntersectRect(&out, &a, &far));
  EXPECT_TRUE(IsRectEmpty(&out));
  EXPECT_TRUE(UnionRect(&out, &a, &b));
  EXPECT_EQ(out.right, 15);
  RECT top{0, 0, 10, 4};
  // The strip spans the full width of a, so what remains is still a rectangle, from y 4 to 10.
  EXPECT_TRUE(SubtractRect(&out, &a, &top));
  EXPECT_EQ(out.top, 4);
  EXPECT_TRUE(SubtractRect(&out, &a, &b));  // a corner cut off changes nothing
  EXPECT_TRUE(EqualRect(&out, &a));
  EXPECT_TRUE(PtInRect(&a, POINT{0, 9}));
  EXPECT_FALSE(PtInRect(&a, POINT{10, 9}));
  // A negative amount shrinks: a becomes {-2, 1, 12, 9}, and the offset then makes it {-1, 2, 13,
  // 10}.
  InflateRect(&a, 2, -1);
  OffsetRect(&a, 1, 1);
  EXPECT_EQ(a.left, -1);
  EXPECT_EQ(a.bottom, 10);
}
