// The control classes: owner drawing and measuring reflected to the control
// object before its parent, and the list and image-list wrappers.
#include <algorithm>

#include "fixture.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxres.h"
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

// A dialog-like owner of a horizontal scroll bar that keeps a value in a
// range: arrows and Home/End step by one, pages by a tenth of the range,
// the thumb sets the value; the bar is moved to the clamped value.
class CSliderOwner : public CWnd {
 public:
  CScrollBar bar;
  int value = 5, lo = 1, hi = 99;
  CScrollBar *from = nullptr;
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar *sb) {
    from = sb;
    int v = value;
    switch (code) {
      case SB_LINELEFT:
      case SB_LEFT:
        v -= 1;
        break;
      case SB_LINERIGHT:
      case SB_RIGHT:
        v += 1;
        break;
      case SB_PAGELEFT:
        v -= (hi - lo) / 10;
        break;
      case SB_PAGERIGHT:
        v += (hi - lo) / 10;
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        v = static_cast<int>(pos);
        break;
      default:
        return;
    }
    value = std::clamp(v, lo, hi);
    if (sb) sb->SetScrollPos(value, TRUE);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSliderOwner, CWnd)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

TEST_F(MfcControlTest, AScrollBarsOwnerStepsItsValueByTheCodes) {
  CSliderOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "S", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100,
                             nullptr, nullptr));
  ASSERT_TRUE(owner.bar.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_HORZ, RECT{10, 10, 210, 26},
                               &owner, 10014));
  owner.bar.SetScrollRange(owner.lo, owner.hi);
  owner.bar.SetScrollPos(owner.value);
  INT lo = 0, hi = 0;
  owner.bar.GetScrollRange(&lo, &hi);
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(1, 99));
  EXPECT_EQ(owner.bar.GetScrollLimit(), 99);
  pump();
  // Paging left from 5 clamps to 1; the right arrow steps by one.
  click(10 + 16 + 2, 18);  // left of the thumb (at 32..48), right of the arrow
  pump();
  EXPECT_EQ(owner.value, 1);
  EXPECT_EQ(owner.from, &owner.bar);
  EXPECT_EQ(owner.bar.GetScrollPos(), 1);
  advance(1000);
  click(205, 18);
  pump();
  EXPECT_EQ(owner.value, 2);
  // Home and End move by one step only.
  owner.bar.SetFocus();
  key(VK_END);
  key(VK_END);
  pump();
  EXPECT_EQ(owner.value, 4);
  key(VK_HOME);
  pump();
  EXPECT_EQ(owner.value, 3);
  SCROLLINFO si{};
  EXPECT_TRUE(owner.bar.GetScrollInfo(&si, SIF_POS));
  EXPECT_EQ(si.nPos, 3);
  si.fMask = SIF_PAGE;
  si.nPage = 9;
  EXPECT_TRUE(owner.bar.SetScrollInfo(&si));
  EXPECT_EQ(owner.bar.GetScrollLimit(), 91);
  owner.DestroyWindow();
}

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

TEST_F(MfcControlTest, TooltipTextsFromStringResourcesShowTheirTipPart) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "T", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                             nullptr, nullptr));
  CToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&owner));
  auto textOf = [&](UINT_PTR id) {
    char buf[80] = {};
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = owner.m_hWnd;
    ti.uId = id;
    ti.lpszText = buf;
    tips.SendMessage(TTM_GETTEXTA, sizeof buf, reinterpret_cast<LPARAM>(&ti));
    return std::string(buf);
  };
  // "Print the current view\nPrint": the tip after the newline.
  ASSERT_TRUE(tips.AddTool(&owner, ID_FILE_PRINT, nullptr, 1));
  EXPECT_EQ(textOf(1), "Print");
  tips.UpdateTipText(ID_EDIT_COPY, &owner, 1);
  EXPECT_EQ(textOf(1), "Copy");
  // A string without a newline is shown whole; a missing one is empty.
  ASSERT_TRUE(tips.AddTool(&owner, AFX_IDS_HIDE, nullptr, 2));
  CString hide;
  ASSERT_TRUE(hide.LoadString(AFX_IDS_HIDE));
  ASSERT_EQ(CString(hide).Find('\n'), -1);
  EXPECT_EQ(textOf(2), std::string(static_cast<LPCTSTR>(hide)));
  ASSERT_TRUE(tips.AddTool(&owner, 4242u, nullptr, 3));
  EXPECT_EQ(textOf(3), "");
  // A callback may answer with a module and a string id too.
  const RECT area{0, 0, 50, 50};
  ASSERT_TRUE(tips.AddTool(&owner, LPSTR_TEXTCALLBACK, &area, 4));
  handle(owner.m_hWnd, WM_NOTIFY, [](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
    auto *info = reinterpret_cast<NMTTDISPINFOA *>(lp);
    if (info->hdr.code != TTN_GETDISPINFOA) return 0;
    info->hinst = AfxGetFrameworkResourceHandle();
    info->lpszText = MAKEINTRESOURCEA(ID_FILE_PRINT);
    handled = true;
    return 0;
  });
  tips.SetMaxTipWidth(400);
  MSG m{owner.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, POINT{10, 10}};
  move(10, 10);
  tips.RelayEvent(&m);
  advance(500);
  pump();
  EXPECT_TRUE(tips.IsWindowVisible());
  // As wide as "Print", not as the prompt.
  HDC dc = GetDC(tips.m_hWnd);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE tip{}, prompt{};
  GetTextExtentPoint32A(dc, "Print", 5, &tip);
  GetTextExtentPoint32A(dc, "Print the current view", 22, &prompt);
  SelectObject(dc, old);
  ReleaseDC(tips.m_hWnd, dc);
  RECT shown;
  tips.GetWindowRect(&shown);
  EXPECT_GE(shown.right - shown.left, tip.cx);
  EXPECT_LT(shown.right - shown.left, prompt.cx);
  tips.DestroyWindow();
  owner.DestroyWindow();
}

}  // namespace
