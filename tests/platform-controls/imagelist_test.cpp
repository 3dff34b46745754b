// Image lists drawn onto a small canvas: masks from a colour and from a
// bitmap, the background colour, selection and focus blending, overlays,
// icons in and out, removal and bad handles.
#include <gtest/gtest.h>

#include "platform-gdi/canvas.h"
#include "platform/win/controls/imagelist.h"
#include "platform/win/display/metrics.h"

namespace {

// Checks image lists by drawing them onto a tiny canvas, usually green, and comparing the pixels
// as rows of letters. Source bitmaps are built from similar letters by picture(), added to a list
// and then deleted, as the list goes on drawing without them. Green showing through marks a
// transparent pixel. Tests destroy the lists they create, because TearDown expects the count of
// live lists to be back at zero.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
constexpr COLORREF kKey = RGB(255, 0, 255);

// A bitmap from rows of 'r', 'b', 'k' (key colour), '#' black, '.' white.
HBITMAP picture(const std::vector<std::string> &rows) {
  // Pixels in a 32-bit bitmap hold red in the high byte (0xRRGGBB), while a COLORREF holds it in
  // the low one. The key colour, full red and full blue, reads the same both ways.
  static const std::map<char, uint32_t> colours = {
      {'r', 0xFF0000}, {'b', 0x0000FF}, {'k', 0xFF00FF}, {'#', 0}, {'.', 0xFFFFFF}};
  std::vector<uint32_t> px;
  for (const std::string &r : rows)
    for (char c : r) px.push_back(colours.at(c));
  // The width comes from the first row, so there must be at least one row and all must be equally
  // long. An unlisted letter makes at() throw.
  return CreateBitmap(static_cast<INT>(rows[0].size()), static_cast<INT>(rows.size()), 1, 32,
                      px.data());
}

class ImageListTest : public testing::Test {
 protected:
  // An ASSERT that returns early skips the destroy calls, so such a test fails here as well.
  void TearDown() override { EXPECT_EQ(ImageListLiveCount(), 0); }
};

using Rows = std::vector<std::string>;

TEST_F(ImageListTest, ColourMasksDrawTransparentOrOnTheBackground) {
  HIMAGELIST il = ImageList_Create(3, 2, ILC_COLOR32 | ILC_MASK, 1, 1);
  // Six pixels wide for pictures of three: it is cut into "rkr/krk" and "bbk/kbb", which is why
  // one call adds two pictures and returns the first index, 0.
  HBITMAP b = picture({"rkrbbk", "krkkbb"});
  EXPECT_EQ(ImageList_AddMasked(il, b, kKey), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  DeleteObject(b);
  struct Case {
    UINT style;
    COLORREF bk;
    Rows want;
  };
  // ILD_TRANSPARENT ignores the blue background, while ILD_NORMAL fills the keyed pixels with it
  // unless it is CLR_NONE. ILD_MASK draws the mask itself, black where opaque and white where
  // transparent.
  const Case cases[] = {
      {ILD_TRANSPARENT, kBlue, {"rgr", "grg"}},
      {ILD_NORMAL, CLR_NONE, {"rgr", "grg"}},
      {ILD_NORMAL, kBlue, {"rbr", "brb"}},
      {ILD_MASK, CLR_NONE, {"#.#", ".#."}},
  };
  for (const Case &c : cases) {
    Canvas cv(3, 2, kGreen);
    ImageList_SetBkColor(il, c.bk);
    EXPECT_TRUE(ImageList_Draw(il, 0, cv.dc(), 0, 0, c.style));
    EXPECT_EQ(cv.rows(), c.want) << c.style;
  }
  // The second picture, and a list without ILC_MASK draws the key colour.
  Canvas cv(3, 2, kGreen);
  ImageList_Draw(il, 1, cv.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(cv.rows(), (Rows{"bbg", "gbb"}));
  HIMAGELIST plain = ImageList_Create(3, 2, ILC_COLOR32, 1, 1);
  b = picture({"rkr", "krk"});
  ImageList_AddMasked(plain, b, kKey);
  DeleteObject(b);
  // The canvas needs no clearing, since without a mask all six pixels are overwritten.
  ImageList_Draw(plain, 0, cv.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(cv.rows({{kKey, 'k'}}), (Rows{"rkr", "krk"}));
  ImageList_Destroy(plain);
  ImageList_Destroy(il);
}

TEST_F(ImageListTest, MaskBitmapsBlendingAndOverlays) {
  HIMAGELIST il = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 2, 4);
  HBITMAP img = picture({"rrbb", "rrbb"});
  // Cut in two like the image: picture 0 is opaque except at (1,0), and picture 1 is opaque at
  // (1,0) alone.
  HBITMAP mask = picture({"#..#", "##.."});  // white: transparent
  EXPECT_EQ(ImageList_Add(il, img, mask), 0);
  Canvas cv(2, 2, kGreen);
  ImageList_Draw(il, 0, cv.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(cv.rows(), (Rows{"rg", "rr"}));
  // Selected: half the highlight; focus: a quarter; masked pixels untouched.
  COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  cv.clear(kGreen);
  ImageList_Draw(il, 0, cv.dc(), 0, 0, ILD_TRANSPARENT | ILD_SELECTED);
  // The average of red and the highlight, rounded down: a highlight with a red part of 0 would
  // give 255 / 2 = 127. The picture has no green or blue, so those parts are simply half the
  // highlight's.
  EXPECT_EQ(cv.at(0, 0), RGB((255 + GetRValue(hl)) / 2, GetGValue(hl) / 2, GetBValue(hl) / 2));
  EXPECT_EQ(cv.at(1, 0), kGreen);
  ImageList_Draw(il, 0, cv.dc(), 0, 0, ILD_TRANSPARENT | ILD_FOCUS);
  EXPECT_EQ(cv.at(0, 0),
            RGB((255 * 75 + GetRValue(hl) * 25) / 100, GetGValue(hl) / 4, GetBValue(hl) / 4));
  // Picture 1 as overlay 1: its opaque pixels over picture 0.
  EXPECT_TRUE(ImageList_SetOverlayImage(il, 1, 1));
  // The overlay number has four bits in the draw style, so 15 is the highest that fits.
  EXPECT_FALSE(ImageList_SetOverlayImage(il, 1, 16));
  cv.clear(kGreen);
  ImageList_Draw(il, 0, cv.dc(), 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  // Picture 1 adds its one opaque pixel, the blue at (1,0), exactly where picture 0 lets the
  // canvas through.
  EXPECT_EQ(cv.rows(), (Rows{"rb", "rr"}));
  // Growth past the initial room, removal, and the overlay index following.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ImageList_Add(il, img, mask), 2 + 2 * i);
  // Two pictures from the first call and two from each of the twenty others.
  EXPECT_EQ(ImageList_GetImageCount(il), 42);
  EXPECT_TRUE(ImageList_Remove(il, 0));
  cv.clear(kGreen);
  // Removal shifts the pictures down by one, so the overlay must now point at index 0 instead of
  // 1. Index 1 is the former picture 2, a copy of the removed one, hence the same result as
  // before.
  ImageList_Draw(il, 1, cv.dc(), 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  EXPECT_EQ(cv.rows(), (Rows{"rb", "rr"}));
  EXPECT_FALSE(ImageList_Remove(il, 99));
  EXPECT_TRUE(ImageList_RemoveAll(il));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  DeleteObject(img);
  DeleteObject(mask);
  ImageList_Destroy(il);
}

TEST_F(ImageListTest, IconsInAndOut) {
  // Icons are compared with this starting count at the end, so icons that exist already do not
  // matter.
  LONG icons = GdiLiveIcons();
  HIMAGELIST il = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 1, 1);
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = picture({"rb", "br"});
  // Rows of a one-bit bitmap are padded to two bytes, so two rows take four.
  const uint8_t maskBits[4] = {0x40, 0, 0x80, 0};  // (1,0) and (0,1) transparent
  ii.hbmMask = CreateBitmap(2, 2, 1, 1, maskBits);
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect copies both bitmaps, so they can go as soon as the icon exists.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  EXPECT_EQ(ImageList_AddIcon(il, icon), 0);
  EXPECT_EQ(ImageList_AddIcon(il, icon), 1);
  Canvas cv(2, 2, kGreen);
  ImageList_Draw(il, 0, cv.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(cv.rows(), (Rows{"rg", "gr"}));
  // Out again as an icon: the same picture drawn by DrawIconEx.
  HICON back = ImageList_GetIcon(il, 1, ILD_NORMAL);
  ASSERT_NE(back, nullptr);
  cv.clear(kGreen);
  DrawIconEx(cv.dc(), 0, 0, back, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(cv.rows(), (Rows{"rg", "gr"}));
  DestroyIcon(back);
  // Replaced by a bitmap picture; an icon of another size is scaled.
  HIMAGELIST big = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 1, 1);
  // Index -1 appends. The 2 x 2 icon fills a 4 x 4 picture, so each of its pixels becomes a block
  // of two by two.
  EXPECT_EQ(ImageList_ReplaceIcon(big, -1, icon), 0);
  Canvas c4(4, 4, kGreen);
  ImageList_Draw(big, 0, c4.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c4.rows(), (Rows{"rrgg", "rrgg", "ggrr", "ggrr"}));
  // Index 5 is neither -1 nor an existing picture.
  EXPECT_EQ(ImageList_ReplaceIcon(big, 5, icon), -1);
  ImageList_Destroy(big);
  DestroyIcon(icon);
  EXPECT_EQ(GdiLiveIcons(), icons);
  ImageList_Destroy(il);
}

TEST_F(ImageListTest, BadHandlesSizesAndBitmapsAreRefused) {
  EXPECT_EQ(ImageList_Create(0, 16, ILC_MASK, 1, 1), nullptr);
  EXPECT_EQ(ImageList_Create(16, 100000, ILC_MASK, 1, 1), nullptr);
  // A negative initial count and a zero growth step are tolerated, unlike a zero width or a huge
  // height.
  HIMAGELIST il = ImageList_Create(4, 4, ILC_MASK, -5, 0);
  ASSERT_NE(il, nullptr);
  HBITMAP narrow = picture({"rr", "rr"});
  EXPECT_EQ(ImageList_Add(il, narrow, nullptr), -1);  // narrower than one picture
  EXPECT_EQ(ImageList_Add(il, nullptr, nullptr), -1);
  DeleteObject(narrow);
  Canvas cv(4, 4);
  // Nothing has been added, so even index 0 is out of range.
  EXPECT_FALSE(ImageList_Draw(il, 0, cv.dc(), 0, 0, ILD_NORMAL));
  EXPECT_EQ(ImageList_GetIcon(il, 0, 0), nullptr);
  ImageList_Destroy(il);
  // A made-up handle must get a failure answer, like the destroyed one. It is no address the test
  // owns, so following it as a pointer would crash.
  auto *bogus = reinterpret_cast<HIMAGELIST>(static_cast<uintptr_t>(0x1234));
  EXPECT_FALSE(ImageList_Destroy(il));  // twice
  EXPECT_FALSE(ImageList_Destroy(bogus));
  EXPECT_EQ(ImageList_GetImageCount(bogus), 0);
  EXPECT_FALSE(ImageList_Draw(bogus, 0, cv.dc(), 0, 0, ILD_NORMAL));
  int cx = 0, cy = 0;
  EXPECT_FALSE(ImageList_GetIconSize(bogus, &cx, &cy));
}

}  // namespace
