// The tree-list driven by injected input on real panes: clicks with Shift
// and Ctrl in each pane, the keys, Alt+Enter, row heights from the font,
// and the rows' pixels (indentation, glyph, icon, highlight, focus).
#include "platform-controls/fixture.h"
#include "treelist_fixture.h"
#include "platform/win/display/metrics.h"

namespace {

using ctltest::rgbOf;
using ctltest::screenPixel;
using uitest::pumpTranslated;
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

  // Alt+Enter: properties of the focused row; without a focused row it is
  // swallowed.
  const auto altEnter = [] {
    harness::keyDown(VK_MENU);
    harness::key(VK_RETURN);
    harness::keyUp(VK_MENU);
    pumpTranslated();
  };
  CQyUITreeListPane *pane = tree->GetPane(1);
  events.clear();
  altEnter();
  // Study 10 is selected already: no selection events, only the properties.
  EXPECT_EQ(events, (std::vector<std::string>{"10:I10"}));
  pane->SetItemState(0, 0, LVIS_FOCUSED);
  events.clear();
  altEnter();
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

TEST_F(TreeListInputTest, RowPixelsIndentGlyphIconAndHighlight) {
  create();
  tree->SetPaneGlyphs(1, 1);
  CQyUITreeListColumnSet *imaged = tree->AddColumnSet(1);
  imaged->InsertColumn(nullptr, 20);
  imaged->AddColumn("Name", 200);
  // A 16-pixel icon of one colour.
  const COLORREF iconColour = RGB(0, 128, 0);
  CImageList icons;
  ASSERT_TRUE(icons.Create(16, 16, ILC_COLOR24, 1, 1));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(memory, picture);
  HBRUSH brush = CreateSolidBrush(iconColour);
  const RECT all{0, 0, 16, 16};
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(ImageList_Add(icons.GetSafeHandle(), picture, nullptr), 0);
  DeleteObject(picture);
  tree->SetImageList(&icons);

  Item *patient = add(nullptr, 1);
  Item *study = add(patient, 2, false);
  Item *series = add(study, 3, false);
  Item *image = tree->InsertItem(series, Tree::kAppend, 0, imaged, 4, FALSE);
  Item *greyed = tree->InsertItem(series, Tree::kAppend, -1, imaged, 5, FALSE);
  greyed->m_state &= ~Item::kSelectable;
  study->m_state |= Item::kExpanded;
  series->m_state |= Item::kExpanded;
  tree->ExpandItem(patient);
  ASSERT_EQ(rows(1), (std::vector<int>{2, 3, 4, 5}));
  ASSERT_EQ(image->m_level, 3);
  CQyUITreeListPane *pane = tree->GetPane(1);
  pane->SetFocus();
  tree->SelectOnly(image, nullptr);
  pane->SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
  pumpTranslated();

  RECT label{};
  ASSERT_TRUE(pane->GetItemRect(2, &label, LVIR_LABEL));
  POINT origin{label.left - 2, (label.top + label.bottom) / 2};
  pane->ClientToScreen(&origin);
  auto at = [&](int dx) { return screenPixel(origin.x + dx, origin.y); };
  const uint32_t glyphBorder = 0x808080;
  const uint32_t highlight = rgbOf(GetSysColor(COLOR_HIGHLIGHT));
  // Glyph at 20 + 16 x 2 + 2 = 54, icon at 66, text background from 84.
  EXPECT_NE(at(53), glyphBorder);
  EXPECT_EQ(at(54), glyphBorder);
  EXPECT_EQ(at(62), glyphBorder);
  EXPECT_NE(at(65), rgbOf(iconColour));
  EXPECT_EQ(at(66), rgbOf(iconColour));
  EXPECT_EQ(at(81), rgbOf(iconColour));
  // The text background starts at 84 (the focus frame's left edge there
  // turns it to highlight xor white) and runs to the text cell's end.
  const uint32_t xored = highlight ^ 0xFFFFFF;
  EXPECT_EQ(at(83), rgbOf(GetSysColor(COLOR_WINDOW)));
  EXPECT_TRUE(at(84) == highlight || at(84) == xored) << std::hex << at(84);
  EXPECT_EQ(at(100), highlight);
  EXPECT_EQ(at(218), highlight);
  EXPECT_NE(at(221), highlight);
  int framed = 0;
  for (int dx = 84; dx < 220; ++dx) {
    POINT p{label.left - 2 + dx, label.top};
    pane->ClientToScreen(&p);
    framed += screenPixel(p.x, p.y) == xored;
  }
  EXPECT_GT(framed, 20);

  // Without the focus: the inactive colour, no frame; column 84 is all
  // background (the text starts at 85).
  tree->SetPaneFocus(0);
  pumpTranslated();
  const uint32_t inactive = rgbOf(GetSysColor(COLOR_INACTIVEBORDER));
  for (int y = label.top; y < label.bottom; ++y) {
    POINT p{label.left - 2 + 84, y};
    pane->ClientToScreen(&p);
    EXPECT_EQ(screenPixel(p.x, p.y), inactive) << y;
  }
  // The unselectable row's text is in the button-shadow colour.
  RECT greyRow{};
  pane->GetItemRect(3, &greyRow, LVIR_LABEL);
  int shadow = 0;
  for (int y = greyRow.top; y < greyRow.bottom; ++y)
    for (int x = greyRow.left + 60; x < greyRow.left + 120; ++x) {
      POINT p{x, y};
      pane->ClientToScreen(&p);
      shadow += screenPixel(p.x, p.y) == rgbOf(GetSysColor(COLOR_BTNSHADOW));
    }
  EXPECT_GT(shadow, 5);
  tree->SetImageList(nullptr);
}

TEST_F(TreeListInputTest, LongTextsAreCutBetweenCharactersWithAnEllipsis) {
  HDC dc = GetDC(nullptr);
  const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  auto width = [&](const CString &t) {
    RECT r{0, 0, 0, 0};
    DrawTextA(dc, t, t.GetLength(), &r, flags | DT_CALCRECT);
    return static_cast<int>(r.right);
  };
  const CString ellipsis = CQyUITreeListPane::kEllipsis;
  struct Case {
    CString text;
    int available;
  } cases[] = {
      {CString('W', 40), 150},
      {CString('W', 40), width(ellipsis) - 1},
      {"short", 150},
      {"", 0},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 30},
  };
  for (const Case &c : cases) {
    const CString fit = CQyUITreeListPane::FitText(dc, c.text, c.available, flags);
    if (width(c.text) <= c.available) {
      EXPECT_EQ(fit, c.text);
      continue;
    }
    ASSERT_GE(fit.GetLength(), ellipsis.GetLength());
    EXPECT_EQ(fit.Right(ellipsis.GetLength()), ellipsis);
    const CString kept = fit.Left(fit.GetLength() - ellipsis.GetLength());
    EXPECT_EQ(c.text.Left(kept.GetLength()), kept);
    if (kept.IsEmpty()) continue;
    EXPECT_LE(width(fit), c.available);
    // Whole characters only, and one more would not fit.
    EXPECT_NE(static_cast<unsigned char>(c.text[kept.GetLength()]) & 0xC0, 0x80);
    int next = kept.GetLength() + 1;
    while (next < c.text.GetLength() && (static_cast<unsigned char>(c.text[next]) & 0xC0) == 0x80)
      ++next;
    EXPECT_GT(width(c.text.Left(next) + ellipsis), c.available);
  }
  EXPECT_EQ(CQyUITreeListPane::FitText(dc, CString('W', 40), 3, flags), ellipsis);
  ReleaseDC(nullptr, dc);
}

TEST_F(TreeListInputTest, HeaderClicksAndWidthChangesBecomeEvents) {
  fill();
  CHeaderCtrl *header = tree->GetPane(1)->GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  RECT item1{};
  ASSERT_TRUE(header->GetItemRect(1, &item1));
  POINT mid{(item1.left + item1.right) / 2, (item1.top + item1.bottom) / 2};
  header->ClientToScreen(&mid);
  POINT divider{item1.left, mid.y};
  header->ClientToScreen(&divider);
  divider.y = mid.y;
  struct Case {
    const char *what;
    std::function<void()> act;
    std::string event;
  } cases[] = {
      {"click", [&] { harness::click(mid.x, mid.y); }, "14"},
      {"right click", [&] { harness::click(mid.x, mid.y, display::MouseButton::Right); }, "12"},
      {"divider double click",
       [&] {
         harness::click(divider.x, divider.y);
         harness::click(divider.x, divider.y);
       },
       "13"},
      {"width", [&] { tree->GetPane(1)->SetColumnWidth(1, 77); }, "11"},
  };
  for (const Case &c : cases) {
    events.clear();
    c.act();
    pumpTranslated();
    EXPECT_NE(std::find(events.begin(), events.end(), c.event), events.end()) << c.what;
  }
  // The clicked column, its set and the screen point come with the events.
  int columnEvents = 0;
  for (const CQyUITreeListEvent &e : records) {
    if (e.code < Tree::kEventColumnsChanged) continue;
    ++columnEvents;
    EXPECT_EQ(e.columnSet, set1);
    if (e.code == Tree::kEventHeaderClick || e.code == Tree::kEventHeaderRightClick) {
      EXPECT_EQ(e.columnIndex, 1);
      EXPECT_EQ(e.x, mid.x);
      EXPECT_EQ(e.y, mid.y);
    }
  }
  EXPECT_GE(columnEvents, 4);
  EXPECT_EQ(set1->GetAt(1)->m_width, 77);  // the width flowed into the set
}

TEST_F(TreeListInputTest, TheTipShowsOverAClippedCellOfAPane) {
  fill();
  static_cast<uitest::NamedItem *>(studies[1])->longText =
      "a text far too long for the hundred pixels of its column";
  tree->GetPane(1)->SetFocus();
  pumpTranslated();
  CQyUITitleTip &tip = tree->GetPane(1)->m_titleTip;
  const POINT shortCell = rowPoint(1, 0, 130);
  harness::move(shortCell.x, shortCell.y);
  pumpTranslated();
  EXPECT_FALSE(tip.IsWindowVisible());
  const POINT longCell = rowPoint(1, 1, 130);
  harness::move(longCell.x, longCell.y);
  pumpTranslated();
  ASSERT_TRUE(tip.IsWindowVisible());
  RECT r{}, row{};
  tip.GetWindowRect(&r);
  tree->GetPane(1)->GetItemRect(1, &row, LVIR_BOUNDS);
  tree->GetPane(1)->ClientToScreen(&row);
  EXPECT_EQ(r.top, row.top);
  EXPECT_EQ(r.bottom, row.bottom);
  // Its text stays once it was painted: not one colour all over.
  {
    RECT client{};
    tip.GetClientRect(&client);
    HDC dc = ::GetDC(tip.GetSafeHwnd());
    const COLORREF corner = ::GetPixel(dc, 0, 0);
    int text = 0;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) text += ::GetPixel(dc, x, y) != corner;
    ::ReleaseDC(tip.GetSafeHwnd(), dc);
    EXPECT_GT(text, 20);
  }
  // A click through it lands on the row below it.
  harness::click(longCell.x, longCell.y);
  pumpTranslated();
  EXPECT_EQ(selected(), (std::vector<int>{1, 11}));
  // Moving onto a cell whose text fits hides it.
  const POINT away = rowPoint(1, 4, 130);
  harness::move(away.x, away.y);
  pumpTranslated();
  EXPECT_FALSE(tip.IsWindowVisible());
}

// Home and End choose the row they move to, as the arrows do: the detail
// pane shows the chosen patient's children, never those of the patient
// chosen before.
TEST_F(TreeListInputTest, HomeAndEndChooseTheRowTheyMoveTo) {
  fill();
  add(p2, 20, false);
  tree->ExpandItem(p2);
  clickRow(0, 1);
  ASSERT_EQ(tree->GetDetailOwner(), p2);
  ASSERT_EQ(rows(1), (std::vector<int>{20}));
  struct Case {
    UINT key;
    Item *chosen;
    std::vector<int> detail;
  } cases[] = {{VK_HOME, p1, {10, 11, 12, 13, 14, 15}}, {VK_END, p2, {20}}};
  for (const Case &c : cases) {
    harness::key(c.key);
    pumpTranslated();
    EXPECT_TRUE(c.chosen->Has(Item::kSelected)) << c.key;
    EXPECT_EQ(tree->GetDetailOwner(), c.chosen) << c.key;
    EXPECT_EQ(rows(1), c.detail) << c.key;
  }
}
