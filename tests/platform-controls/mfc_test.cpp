// The control classes: owner drawing and measuring reflected to the control
// object before its parent, and the list and image-list wrappers.
#include "fixture.h"
#include "platform/mfc/afxcmn.h"
#include "platform/win/display/metrics.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

struct DrawnButton : CButton {
  int draws = 0;
  void DrawItem(LPDRAWITEMSTRUCT di) override {
    ++draws;
    FillRect(di->hDC, &di->rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
};

struct DrawnList : CListCtrl {
  int measured = 0, drawn = 0;
  void MeasureItem(LPMEASUREITEMSTRUCT mi) override {
    ++measured;
    mi->itemHeight = 21;
  }
  void DrawItem(LPDRAWITEMSTRUCT) override { ++drawn; }
};

class MfcControlTest : public ControlTest {};

TEST_F(MfcControlTest, OwnerDrawingIsReflectedToTheControl) {
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "F", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                             nullptr, nullptr));
  DrawnButton button;
  ASSERT_TRUE(
      button.Create("B", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{10, 10, 60, 30}, &frame, 5));
  DrawnList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED,
                          RECT{0, 40, 200, 190}, &frame, 6));
  EXPECT_GE(list.measured, 1);  // at creation
  EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
  EXPECT_EQ(list.InsertItem(0, "first"), 0);
  EXPECT_TRUE(list.SetItemText(0, 0, "renamed"));
  EXPECT_TRUE(list.SetItemData(0, 77));
  EXPECT_EQ(list.GetItemData(0), 77u);
  EXPECT_EQ(list.GetItemText(0, 0), CString("renamed"));
  ASSERT_NE(list.GetHeaderCtrl(), nullptr);
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 1);
  RECT r{};
  list.GetItemRect(0, &r, LVIR_BOUNDS);
  EXPECT_EQ(r.bottom - r.top, 21);
  pump();
  EXPECT_GE(button.draws, 1);
  EXPECT_GE(list.drawn, 1);
  EXPECT_TRUE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);

  CImageList images;
  ASSERT_TRUE(images.Create(4, 4, ILC_COLOR32 | ILC_MASK, 1, 1));
  std::vector<uint32_t> px(8 * 4, 0xFF0000);
  CBitmap strip;
  strip.Attach(CreateBitmap(8, 4, 1, 32, px.data()));
  EXPECT_EQ(images.Add(&strip, RGB(0, 0, 0)), 0);
  EXPECT_EQ(images.GetImageCount(), 2);
  EXPECT_EQ(list.SetImageList(&images, LVSIL_SMALL), nullptr);
  list.SetImageList(nullptr, LVSIL_SMALL);
  list.DestroyWindow();
  button.DestroyWindow();
  frame.DestroyWindow();
}

}  // namespace
