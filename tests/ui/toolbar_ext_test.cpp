// The toolbar button layout: wrapping by real item widths (on the toolbar
// control and on injected extents), wrapping separators' heights per common
// controls version, docked rows, an embedded control following its
// separator, a vertical fit that ends, and drop-down buttons.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "toolbar_fixture.h"
#include "ui/QyUIstartValues.h"
#include "ui/QyUItoolBarExt.h"

using namespace harness;
using uitest::ToolbarTest;

namespace {

constexpr UINT kEmbeddedId = 500;

// A bar whose extents come from a table (index to width, height 22) when set.
class CExtentBar : public CToolBarExt {
 public:
  std::map<int, int> widths;
  CSize GetButtonExtent(const Buttons &buttons, int index) const override {
    auto it = widths.find(index);
    if (it == widths.end()) return CToolBarExt::GetButtonExtent(buttons, index);
    const TBBUTTON &b = buttons[static_cast<size_t>(index)];
    // A wrapping separator takes no width, as the control's measure gives it.
    if ((b.fsStyle & TBSTYLE_SEP) && (b.fsState & TBSTATE_WRAP)) return CSize(0, it->second);
    return CSize(it->second, 22);
  }
};

std::vector<int> wrapped(const CToolBarExt::Buttons &buttons) {
  std::vector<int> out;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].fsState & TBSTATE_WRAP) out.push_back(static_cast<int>(i));
  return out;
}

class ToolBarExtTest : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    savedVersion_ = ComCtlVersion;
    makeFrame();
  }
  void TearDown() override {
    ComCtlVersion = savedVersion_;
    ToolbarTest::TearDown();
  }
  // A bar of the frame with these ids (0 a separator of the control's width).
  CExtentBar *makeBar(std::vector<UINT> ids, DWORD barStyle = CBRS_TOP) {
    auto *bar = new CExtentBar;
    bar->m_bAutoDelete = TRUE;
    EXPECT_TRUE(bar->Create(frame, WS_CHILD | WS_VISIBLE | barStyle));
    bar->SetButtons(ids.data(), static_cast<int>(ids.size()));
    return bar;
  }
  // The separator at index 2 holds the place of a control of that width.
  static void embed(CToolBarExt *bar, int width) {
    TBBUTTON sep{};
    bar->SendMessage(TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&sep));
    sep.idCommand = kEmbeddedId;
    sep.iBitmap = width;
    bar->SendMessage(TB_DELETEBUTTON, 2);
    bar->SendMessage(TB_INSERTBUTTON, 2, reinterpret_cast<LPARAM>(&sep));
  }
  static CToolBarExt::Buttons read(CToolBarExt *bar) {
    CToolBarExt::Buttons b(static_cast<size_t>(bar->SendMessage(TB_BUTTONCOUNT)));
    for (size_t i = 0; i < b.size(); ++i)
      bar->SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b[i]));
    return b;
  }
  int32_t savedVersion_ = 0;
};

}  // namespace

TEST_F(ToolBarExtTest, WrapsAtTheSeparatorElseBeforeTheButton) {
  struct Case {
    const char *what;
    std::vector<UINT> ids;
    bool injected;
    std::vector<int> wraps;
  } cases[] = {
      {"23 23 sep8 23, control", {1, 2, 0, 3}, false, {2}},
      {"23 23 sep8 23, injected", {1, 2, 0, 3}, true, {2}},
      {"23 23 23, control", {1, 2, 3}, false, {1}},
      {"23 23 23, injected", {1, 2, 3}, true, {1}},
  };
  for (const Case &c : cases) {
    CExtentBar *bar = makeBar(c.ids);
    if (c.injected)
      for (size_t i = 0; i < c.ids.size(); ++i)
        bar->widths[static_cast<int>(i)] = c.ids[i] ? 23 : 8;
    CToolBarExt::Buttons b = read(bar);
    EXPECT_EQ(bar->WrapButtons(b, 50), 2) << c.what;
    EXPECT_EQ(wrapped(b), c.wraps) << c.what;
    // The second row holds the last button alone.
    CSize size = bar->MeasureButtons(b);
    EXPECT_EQ(size.cx, 46) << c.what;
    bar->DestroyWindow();
  }
}

TEST_F(ToolBarExtTest, AWrappingSeparatorsHeightFollowsTheVersion) {
  CExtentBar *bar = makeBar({1, 0, 2});
  CToolBarExt::Buttons b = read(bar);
  b[1].fsState |= TBSTATE_WRAP;
  struct Case {
    int32_t version;
    int cy;
  } cases[] = {{470, 19}, {400, 19}, {0, 19}, {471, 22}, {600, 8}, {580, 8}};
  for (const Case &c : cases) {
    ComCtlVersion = c.version;
    CSize e = bar->GetButtonExtent(b, 1);
    EXPECT_EQ(e.cx, 0) << c.version;
    EXPECT_EQ(e.cy, c.cy) << c.version;
    // A row of 22, the separator's gap, a row of 22.
    EXPECT_EQ(bar->MeasureButtons(b), CSize(23, 22 + c.cy + 22)) << c.version;
  }
  // Not wrapping: the item as it is.
  b[1].fsState &= ~TBSTATE_WRAP;
  EXPECT_EQ(bar->GetButtonExtent(b, 1), CSize(8, 22));
  // With 6.0 the measure matches the control's own rows once committed.
  ComCtlVersion = 600;
  b[1].fsState |= TBSTATE_WRAP;
  for (size_t i = 0; i < b.size(); ++i) b[i].fsState ^= TBSTATE_ENABLED;
  for (size_t i = 0; i < b.size(); ++i) bar->UpdateButton(static_cast<int>(i), b[i]);
  RECT last{};
  bar->SendMessage(TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&last));
  EXPECT_EQ(last.bottom, 22 + 8 + 22);
}

TEST_F(ToolBarExtTest, DockedRowsAndTheFixedLayout) {
  CExtentBar *bar = makeBar({1, 2, 0, 3, 4}, CBRS_TOP | CBRS_SIZE_DYNAMIC);
  CRect inside(0, 0, 0, 0);
  bar->CalcInsideRect(inside, TRUE);
  CSize horz = bar->CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
  EXPECT_EQ(horz, CSize(4 * 23 + 8 - inside.Width(), 22 - inside.Height()));
  EXPECT_EQ(bar->GetToolBarCtrl().GetRows(), 1);
  // Docked at a side: one button per row (the separator wraps as a gap).
  ComCtlVersion = 600;
  CSize vert = bar->CalcDynamicLayout(-1, LM_VERTDOCK);
  CRect vinside(0, 0, 0, 0);
  bar->CalcInsideRect(vinside, FALSE);
  EXPECT_EQ(vert.cx, 23 - vinside.Width());
  EXPECT_EQ(vert.cy, 4 * 22 + 8 - vinside.Height());
  EXPECT_EQ(bar->GetToolBarCtrl().GetRows(), 4);
  // Without the dynamic bit the mode alone decides.
  bar->SetBarStyle(CBRS_TOP);
  EXPECT_EQ(bar->CalcFixedLayout(FALSE, TRUE).cx, 4 * 23 + 8 - inside.Width());
  // A length wraps to the narrowest width giving the same rows.
  bar->SetBarStyle(CBRS_TOP | CBRS_SIZE_DYNAMIC);
  CSize fitted = bar->CalcDynamicLayout(60 - inside.Width(), LM_HORZ);
  EXPECT_EQ(fitted.cx, 46 - inside.Width());  // two rows of two, the separator between
}

TEST_F(ToolBarExtTest, CommitMovesAnEmbeddedControlWithItsSeparator) {
  CExtentBar *bar = makeBar({1, 2, 0, 3, 4}, CBRS_TOP | CBRS_SIZE_DYNAMIC);
  embed(bar, 40);
  RECT item{};
  bar->SendMessage(TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  ASSERT_EQ(item.left, 46);
  CWnd control;
  ASSERT_TRUE(control.Create("Static", "", WS_CHILD | WS_VISIBLE,
                             CRect(item.left + 2, item.top + 3, item.left + 38, item.top + 19), bar,
                             kEmbeddedId));
  CRect inside(0, 0, 0, 0);
  bar->CalcInsideRect(inside, TRUE);
  bar->CalcDynamicLayout(50 - inside.Width(), LM_HORZ | LM_COMMIT);
  bar->SendMessage(TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  EXPECT_GT(item.top, 0);  // on another row now
  CRect placed;
  control.GetWindowRect(&placed);
  bar->ScreenToClient(&placed);
  EXPECT_EQ(placed.TopLeft(), CPoint(item.left + 2, item.top + 3));
  EXPECT_EQ(placed.Size(), CSize(36, 16));
  control.DestroyWindow();
}

TEST_F(ToolBarExtTest, AVerticalFitWithAnOverWideControlEnds) {
  CExtentBar *bar = makeBar({1, 2, 0, 3, 4}, CBRS_TOP | CBRS_SIZE_DYNAMIC);
  embed(bar, 200);
  bar->widths = {{0, 23}, {1, 23}, {2, 200}, {3, 23}, {4, 23}};
  CToolBarExt::Buttons b = read(bar);
  // Narrowed to 180 would leave the 200-pixel item wider than asked: the
  // bisection comes back to the same bound and stops.
  for (int length : {1, 30, 44, 60, 1000}) {
    bar->FitButtons(b, length, TRUE);
    EXPECT_GE(bar->MeasureButtons(b).cx, 200) << length;
  }
  bar->widths[2] = 260;
  bar->FitButtons(b, 40, TRUE);
  CSize s = bar->CalcLayout(LM_LENGTHY | LM_COMMIT, 40);
  EXPECT_GE(s.cx, 260);
}

TEST_F(ToolBarExtTest, DropDownButtonsGetTheArrowStyle) {
  CExtentBar *bar = makeBar({1, 2});
  bar->SetDropDownButton(2);
  bar->SetDropDownButton(99);  // no such button: the extended style only
  EXPECT_TRUE(bar->GetToolBarCtrl().GetExtendedStyle() & TBSTYLE_EX_DRAWDDARROWS);
  EXPECT_TRUE(bar->GetButtonStyle(1) & TBSTYLE_DROPDOWN);
  EXPECT_FALSE(bar->GetButtonStyle(0) & TBSTYLE_DROPDOWN);
  RECT r{};
  bar->SendMessage(TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.right - r.left, 23 + 14);
}
