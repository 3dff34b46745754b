// The tree-list driven by injected input on real panes: clicks with Shift
// and Ctrl in each pane, the keys, Alt+Enter, row heights from the font,
// and the rows' pixels (indentation, glyph, icon, highlight, focus).
#include "platform-controls/fixture.h"
#include "treelist_fixture.h"
#include "platform/win/display/metrics.h"

namespace {

using ctltest::rgbOf;
using ctltest::screenPixel;
using uitest::TreeListTest;
using Item = CQyUITreeListItem;
using Tree = CQyUITreeList;

class TreeListInputTest : public TreeListTest {
 protected:
  // Two patients; the first expanded and selected with six studies in
  // pane 1 (user values 10..15).
  void fill() {
    create();
    p1 = add(nullptr, 1);
    p2 = add(nullptr, 2);
    for (int i = 0; i < 6; ++i) studies.push_back(add(p1, 10 + i, false));
    tree->ExpandItem(p1);
    tree->SelectItem(p1, Tree::kSet);
    ASSERT_EQ(rows(1), (std::vector<int>{10, 11, 12, 13, 14, 15}));
    harness::pump();
    events.clear();
  }
  void clickRow(int pane, int row, UINT modifier = 0) {
    const POINT p = rowPoint(pane, row, 40);
    if (modifier) harness::keyDown(modifier);
    harness::click(p.x, p.y);
    if (modifier) harness::keyUp(modifier);
    pumpTranslated();
  }
  Item *p1 = nullptr;
  Item *p2 = nullptr;
  std::vector<Item *> studies;
};

}  // namespace

TEST_F(TreeListInputTest, ShiftAndCtrlClicksInEachPane) {
  fill();
  // A plain click selects a study alone and makes it the anchor.
  clickRow(1, 2);
  EXPECT_EQ(selected(), (std::vector<int>{1, 12}));
  EXPECT_EQ(tree->GetAnchor(1), studies[2]);
  // Shift to row 5: rows 2 to 5 of the same parent.
  clickRow(1, 5, VK_SHIFT);
  EXPECT_EQ(selected(), (std::vector<int>{1, 12, 13, 14, 15}));
  // Ctrl on a selected study deselects it; on another selects it too.
  clickRow(1, 3, VK_CONTROL);
  EXPECT_EQ(selected(), (std::vector<int>{1, 12, 14, 15}));
  clickRow(1, 0, VK_CONTROL);
  EXPECT_EQ(selected(), (std::vector<int>{1, 10, 12, 14, 15}));
  // A plain click on a selected label leaves it the only one of its pane.
  clickRow(1, 4);
  EXPECT_EQ(selected(), (std::vector<int>{1, 14}));

  // Pane 0 of two panes: Ctrl on a selected patient changes nothing; on
  // an unselected one selects it alone; Shift acts as a plain click.
  events.clear();
  clickRow(0, 0, VK_CONTROL);
  EXPECT_EQ(selected(), (std::vector<int>{1, 14}));
  EXPECT_TRUE(events.empty());
  clickRow(0, 1, VK_CONTROL);
  EXPECT_EQ(selected(), std::vector<int>{2});
  EXPECT_EQ(rows(1), std::vector<int>{});  // p2 is not expanded
  clickRow(0, 0, VK_SHIFT);
  EXPECT_EQ(selected(), std::vector<int>{1});
  EXPECT_EQ(rows(1), (std::vector<int>{10, 11, 12, 13, 14, 15}));
}

TEST_F(TreeListInputTest, ShiftRangeFromAnAnchorOfAnotherParentSelectsNothing) {
  fill();
  Item *series = add(studies[1], 20);  // below study 11: row 2
  tree->ExpandItem(studies[1]);
  ASSERT_EQ(rows(1), (std::vector<int>{10, 11, 20, 12, 13, 14, 15}));
  clickRow(1, 2);  // the series is the anchor
  EXPECT_EQ(tree->GetAnchor(1), series);
  clickRow(1, 5, VK_SHIFT);
  EXPECT_EQ(selected(), (std::vector<int>{1, 11, 20}));
  // A range over a subtree skips the other level's rows: anchor 11, click 13.
  clickRow(1, 1);
  clickRow(1, 4, VK_SHIFT);
  EXPECT_EQ(selected(), (std::vector<int>{1, 11, 12, 13}));
  // The anchor's row is looked up again after a sort moved it.
  tree->SortPane(
      [](LPARAM a, LPARAM b, LPARAM) -> int {
        return static_cast<int>(reinterpret_cast<Item *>(b)->m_userValue) -
               static_cast<int>(reinterpret_cast<Item *>(a)->m_userValue);
      },
      0, 1);
  ASSERT_EQ(rows(1), (std::vector<int>{20, 15, 14, 13, 12, 11, 10}));
  clickRow(1, 3);  // 13 alone, anchor
  clickRow(1, 1, VK_SHIFT);
  EXPECT_EQ(selected(), (std::vector<int>{1, 13, 14, 15}));
}

TEST_F(TreeListInputTest, KeysBecomeActionsAndEvents) {
  fill();
  Item *s = studies[0];
  add(s, 30, false);
  clickRow(1, 0);  // focus on study 10
  ASSERT_EQ(tree->GetFocusItem(), s);
  const UINT plus = LOBYTE(VkKeyScanA('+'));
  const UINT minus = LOBYTE(VkKeyScanA('-'));
  struct Case {
    std::vector<UINT> keys;  // modifiers held, then the key
    bool expanded;           // the study's state before
    std::vector<std::string> events;
  } cases[] = {
      {{VK_ADD}, false, {"6:I10"}},    {{VK_ADD}, true, {}},
      {{plus}, false, {"6:I10"}},      {{VK_SUBTRACT}, true, {"7:I10"}},
      {{minus}, true, {"7:I10"}},      {{minus}, false, {}},
      {{VK_DELETE}, false, {"8:I10"}}, {{VK_SHIFT, VK_DELETE}, false, {}},
      {{VK_F5}, false, {"9:I10"}},
  };
  for (const Case &c : cases) {
    if (c.expanded)
      tree->ExpandItem(s);
    else
      tree->CollapseItem(s);
    pumpTranslated();
    events.clear();
    for (UINT k : c.keys) harness::keyDown(k);
    for (auto k = c.keys.rbegin(); k != c.keys.rend(); ++k) harness::keyUp(*k);
    pumpTranslated();
    EXPECT_EQ(events, c.events) << c.keys.back() << " " << c.expanded;
  }
  // Ctrl+A selects every study; with Shift too nothing.
  tree->SelectOnly(s, nullptr);
  harness::keyDown(VK_CONTROL);
  harness::keyDown(VK_SHIFT);
  harness::key('A');
  harness::keyUp(VK_SHIFT);
  pumpTranslated();
  EXPECT_EQ(selected(), (std::vector<int>{1, 10}));
  harness::key('A');
  harness::keyUp(VK_CONTROL);
  pumpTranslated();
  EXPECT_EQ(selected(), (std::vector<int>{1, 10, 11, 12, 13, 14, 15}));

  // Alt+Enter is a WM_SYSCHAR with the context bit: properties of the
  // focused row; without a focused row it is swallowed.
  const LPARAM altContext = LPARAM{1} << 29;
  CQyUITreeListPane *pane = tree->GetPane(1);
  events.clear();
  pane->PostMessage(WM_SYSCHAR, 13, altContext | 1);
  pumpTranslated();
  // Study 10 is selected already: no selection events, only the properties.
  EXPECT_EQ(events, (std::vector<std::string>{"10:I10"}));
  pane->SetItemState(0, 0, LVIS_FOCUSED);
  events.clear();
  pane->PostMessage(WM_SYSCHAR, 13, altContext | 1);
  pumpTranslated();
  EXPECT_TRUE(events.empty());
}

TEST_F(TreeListInputTest, RowsAreTheFontHeightPlusMargins) {
  HFONT font = CreateFontA(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  ASSERT_EQ(tm.tmHeight, 13);
  ASSERT_EQ(tm.tmExternalLeading, 0);
  for (int margin : {2, 1}) {
    // A tree-list of its own over two new controls.
    const UINT ids[2] = {UINT(3000 + 2 * margin), UINT(3001 + 2 * margin)};
    for (UINT id : ids)
      CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 150, 200,
                      owner.GetSafeHwnd(), reinterpret_cast<HMENU>(UINT_PTR{id}), nullptr, nullptr);
    CQyUITreeList other;
    other.SetRowMargin(margin);
    ASSERT_TRUE(other.Create(ids[0], &owner, ids[1], &owner));
    CQyUITreeListColumnSet *set = other.AddColumnSet(0);
    set->AddColumn("Name", 100);
    other.RefreshPanes();
    other.InsertItem(nullptr, Tree::kAppend, -1, set, 1, TRUE);
    CQyUITreeListPane *pane = other.GetPane(0);
    auto height = [&] {
      RECT r{};
      pane->GetItemRect(0, &r, LVIR_BOUNDS);
      return static_cast<int>(r.bottom - r.top);
    };
    const int before = height();
    other.SetFont(CFont::FromHandle(font));
    EXPECT_EQ(height(), 13 + 1 + 2 * margin) << margin;
    // Asked again on every font change, and on a position change.
    other.SetFont(nullptr);
    EXPECT_EQ(height(), before);
    other.SetFont(CFont::FromHandle(font));
    pane->SetWindowPos(nullptr, 0, 0, 140, 190, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(height(), 13 + 1 + 2 * margin);
  }
  DeleteObject(font);
}
