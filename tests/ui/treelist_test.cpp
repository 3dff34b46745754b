// Tree-list items, columns, column sets and layouts: an item's state and
// levels, column placement and the width bookkeeping, and the operations an
// item asks of its pane (rows, parent rows, redraw, hit tests, header
// widths), here on stand-in panes over plain report list controls.
#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/gdi/userdraw.h"
#include "ui/QyUITreeList.h"
#include "ui/QyUITreeListItem.h"

namespace {

using uitest::UiTest;
using Item = CQyUITreeListItem;
using Column = CQyUITreeListColumn;

// Two panes over report list controls of one parent window.
class StandInTreeList : public CQyUITreeList {
 public:
  // Builds two report list controls side by side, 150 pixels wide each, and wires the base class's
  // pane array to them by hand. The common controls are initialised first because WC_LISTVIEW must
  // be registered before a window of that class can be made. Each pane needs its back pointer and
  // index set.
  explicit StandInTreeList(HWND parent) {
    InitCommonControls();
    m_paneCount = 2;
    m_panes = new CQyUITreeListPane[2];
    for (int i = 0; i < 2; ++i) {
      HWND list = CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, i * 150,
                                  0, 150, 200, parent, nullptr, nullptr, nullptr);
      m_panes[i].SubclassWindow(list);
      m_panes[i].m_treeList = this;
      m_panes[i].m_paneIndex = i;
      m_panes[i].InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    }
  }
  // Appends a row for item to its pane.
  int addRow(Item *item) {
    // The column set of the item decides the pane, so a caller cannot put a row in the wrong one.
    // The result is passed on from AppendRow.
    CQyUITreeListPane *pane = item->GetPane();
    return pane->AppendRow(item);
  }
};

// Kinds of a set's columns, in order ('i' image, 't' text, 'b' blank),
// and their widths.
std::string kinds(const CQyUITreeListColumnSet &set) {
  // The kind's numeric value indexes the literal, so this holds while kText is 0, kImage is 1 and
  // kBlank is 2. Renumbering the kinds means reordering the letters. GetNextAt moves pos on, and a
  // null pos ends the loop.
  std::string out;
  for (POSITION pos = set.GetHeadPosition(); pos;) out += "tib"[set.GetNextAt(pos)->m_kind];
  return out;
}
std::vector<int> widths(const CQyUITreeListColumnSet &set) {
  std::vector<int> out;
  for (POSITION pos = set.GetHeadPosition(); pos;) out.push_back(set.GetNextAt(pos)->m_width);
  return out;
}
// A set from a kind string and widths.
void build(CQyUITreeListColumnSet &set, const std::string &k, std::vector<int> w) {
  // Clears the set first, then appends straight to m_columns, which bypasses the placement rules
  // of AddColumn and InsertColumn and gives exactly the order of k. A letter other than 'i' or 'b'
  // becomes text. w must have at least as many entries as k has letters, since it is read without
  // a bounds check.
  set.RemoveAll();
  for (size_t i = 0; i < k.size(); ++i) {
    Column *c = new Column;
    c->m_kind = k[i] == 'i' ? Column::kImage : k[i] == 'b' ? Column::kBlank : Column::kText;
    c->m_width = w[i];
    set.m_columns.AddTail(c);
  }
}

}  // namespace

// --- items ---------------------------------------------------------------------------

TEST_F(UiTest, AFreshItemIsSelectableShownAndExpandableWithOneCommentCell) {
  CQyUITreeListItemFactory factory;
  Item *item = factory.CreateItem();
  ASSERT_NE(item, nullptr);
  // The whole mask is compared, so an extra bit such as kHasRow or kDeleted on a fresh item fails
  // here too.
  EXPECT_EQ(item->m_state, uint32_t{Item::kSelectable | Item::kShown | Item::kExpandable});
  EXPECT_EQ(item->m_icon, 0);
  EXPECT_EQ(item->m_level, 0);
  EXPECT_EQ(item->m_extensionFlags, 0u);
  EXPECT_EQ(item->m_columnSet, nullptr);
  EXPECT_EQ(item->GetRefCount(), 1);
  // A text other than the expected one goes in, so the next two checks show that GetColumnText
  // replaced it and did not merely return true.
  CString text = "x";
  EXPECT_TRUE(item->GetColumnText(0, text));
  EXPECT_STREQ(text.GetString(), "No Comment Text");
  EXPECT_FALSE(item->GetColumnText(1, text));
  EXPECT_EQ(item->GetColumnImage(0), -1);
  EXPECT_FALSE(item->IsExpanded());
  // With no row and no pane, both row searches answer -1 instead of reaching for a list control.
  EXPECT_EQ(item->GetRowIndex(-1, 1), -1);
  EXPECT_EQ(item->GetParentRowIndex(3), -1);
  EXPECT_EQ(item->GetPane(), nullptr);
  item->RedrawRow(-1);  // no row, no pane: nothing
  item->SetShownBit(0);
  item->SetExpandableBit(0);
  // Clearing two of the three starting bits must leave the third untouched, hence the comparison
  // with the full mask.
  EXPECT_EQ(item->m_state, uint32_t{Item::kSelectable});
  item->SetShownBit(1);
  EXPECT_TRUE(item->Has(Item::kShown));
  // CreateItem handed over the single reference, so this call drops the count to 0 and item must
  // not be used afterwards.
  EXPECT_EQ(item->Release(), 0);
}

TEST_F(UiTest, LevelsFollowTheParentAndReferencesClimbTheChain) {
  // The tree-list and the set are locals declared before the items, which keep pointers to them.
  // The items are removed at the end of the test while both still exist.
  CQyUITreeList treeList;
  CQyUITreeListColumnSet set(0);
  Item *top = new Item, *child = new Item, *grandchild = new Item;
  ASSERT_TRUE(top->Init(&treeList, nullptr, 3, &set, 0x1234));
  // Init takes the level from the parent it is given, before AddLast links the child into the
  // parent's list. The user value is a pointer here so that a narrowing to 32 bits would show on a
  // 64-bit build.
  ASSERT_TRUE(child->Init(&treeList, top, -1, &set, reinterpret_cast<DWORD_PTR>(&set)));
  top->AddLast(child, false);
  ASSERT_TRUE(grandchild->Init(&treeList, child, 0, &set, 0));
  child->AddLast(grandchild, false);
  EXPECT_EQ(top->m_level, 0);
  EXPECT_EQ(top->GetParent(), nullptr);
  EXPECT_EQ(child->m_level, 1);
  EXPECT_EQ(grandchild->m_level, 2);
  EXPECT_EQ(grandchild->GetParentItem(), child);
  EXPECT_EQ(top->m_icon, 3);
  EXPECT_EQ(child->m_userValue, reinterpret_cast<DWORD_PTR>(&set));  // pointer-sized
  // One reference of its own plus one for each descendant, not just for each direct child: 1 +
  // child + grandchild = 3. By the same count child has 1 + grandchild = 2.
  EXPECT_EQ(top->GetRefCount(), 3);
  EXPECT_EQ(child->GetRefCount(), 2);
  // A level is kept when the item moves.
  grandchild->SetParent(top);
  EXPECT_EQ(grandchild->m_level, 2);
  // Puts grandchild back under child before the teardown, so that its parent again agrees with the
  // list AddLast put it in.
  grandchild->SetParent(child);
  top->Remove();  // children first; all three are freed
}

TEST_F(UiTest, IsExpandedMarksAnItemWhoseFirstChildHasARow) {
  Item *parent = new Item, *child = new Item;
  // A null tree-list and a null column set will do, because expansion is judged from the items'
  // own links and bits.
  child->Init(nullptr, parent, 0, nullptr, 0);
  parent->AddLast(child, false);
  // IsExpanded is a query with a side effect: it sets kExpanded when it finds the first child with
  // a row. With no such row it must neither report nor store an expansion, so the bit is checked
  // after the call.
  EXPECT_FALSE(parent->IsExpanded());
  EXPECT_FALSE(parent->Has(Item::kExpanded));
  // Setting the bit by hand stands in for a real row, since the item has no pane.
  child->m_state |= Item::kHasRow;
  EXPECT_TRUE(parent->IsExpanded());
  EXPECT_TRUE(parent->Has(Item::kExpanded));
  child->m_state &= ~uint32_t{Item::kHasRow};
  EXPECT_TRUE(parent->IsExpanded());  // the bit stays
  parent->Remove();
}

TEST_F(UiTest, RowsParentRowsAndRedrawsGoThroughTheItemsPane) {
  HWND parent = harness::make("Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  {
    // The inner block ends the tree-list and its subclassed panes before DestroyWindow takes the
    // parent and the list windows inside it.
    StandInTreeList treeList(parent);
    // The number given to a set is the index of the pane its items belong to: patients go to pane
    // 0 and studies to pane 1, as the GetPane checks below confirm.
    CQyUITreeListColumnSet patients(0), studies(1);
    Item *p1 = new Item, *p2 = new Item, *s1 = new Item, *i1 = new Item, *i2 = new Item;
    p1->Init(&treeList, nullptr, 0, &patients, 0);
    p2->Init(&treeList, nullptr, 0, &patients, 0);
    s1->Init(&treeList, p1, 0, &studies, 0);
    p1->AddLast(s1, false);
    i1->Init(&treeList, s1, 0, &studies, 0);
    i2->Init(&treeList, s1, 0, &studies, 0);
    s1->AddLast(i1, false);
    s1->AddLast(i2, false);
    EXPECT_EQ(p1->GetPane(), treeList.GetPane(0));
    EXPECT_EQ(s1->GetPane(), treeList.GetPane(1));
    EXPECT_EQ(treeList.GetPane(2), nullptr);
    EXPECT_EQ(treeList.GetPane(-1), nullptr);

    // p2 goes in before p1, so p1 sits at row 1 and a search that merely returned the first row
    // would be noticed. Pane 1 ends up with s1, i1 and i2 at rows 0, 1 and 2.
    treeList.addRow(p2);
    treeList.addRow(p1);
    treeList.addRow(s1);
    treeList.addRow(i1);
    EXPECT_EQ(i2->GetRowIndex(-1, 1), -1);  // no row
    treeList.addRow(i2);
    // The start row is included: i2 at row 2 is found from 2. Direction -1 searches upwards and 1
    // or 0 downwards, without wrapping, so s1 at row 0 is missed from row 1 going down. A start of
    // -1 going down covers all rows, and one past the end going up, such as 9 of 3 rows, still
    // finds the last.
    struct Case {
      Item *item;
      int start, direction, row;
    } rows[] = {{p1, -1, 1, 1}, {p1, 0, 0, 1},   {p1, 5, -1, 1}, {p1, 0, -1, -1},
                {i2, 2, 1, 2},  {i2, 1, -1, -1}, {i2, 9, -1, 2}, {s1, 1, 1, -1}};
    for (const Case &c : rows)
      EXPECT_EQ(c.item->GetRowIndex(c.start, c.direction), c.row) << c.start << " " << c.direction;

    // Without a detail pane the parent's row is searched upwards in its
    // pane; with pane 1 as detail pane, pane 0's items are detail sources
    // and their rows are searched from the top.
    EXPECT_FALSE(p1->IsDetailSource());
    // From row 2 upwards the search passes i1 and meets the parent s1 at row 0.
    EXPECT_EQ(i2->GetParentRowIndex(2), 0);
    // The parent p1 is at row 1 of pane 0, so going upwards from row 0 cannot reach it. The same
    // call succeeds below once pane 1 is the detail pane.
    EXPECT_EQ(s1->GetParentRowIndex(0), -1);
    treeList.SetDetailPane(1);
    EXPECT_TRUE(p1->IsDetailSource());
    EXPECT_FALSE(s1->IsDetailSource());
    EXPECT_EQ(s1->GetParentRowIndex(0), 1);
    EXPECT_EQ(i1->GetParentRowIndex(1), 0);
    EXPECT_EQ(p1->GetParentRowIndex(1), -1);
    // In the detail pane the indent is one less than the level, because the level 0 items are
    // shown in the other pane: s1 has level 1 and indent 0, i1 has level 2 and indent 1.
    EXPECT_EQ(s1->GetIndentLevel(), 0);
    EXPECT_EQ(i1->GetIndentLevel(), 1);

    // A redraw invalidates the item's row only.
    CQyUITreeListPane *pane = treeList.GetPane(1);
    // Pending paints from building the rows are flushed first; otherwise the update region would
    // not be empty and the later checks would prove nothing.
    harness::pump();
    RECT update, row;
    EXPECT_FALSE(GetUpdateRect(pane->GetSafeHwnd(), &update, FALSE));
    i1->RedrawRow(-1);
    ASSERT_TRUE(GetUpdateRect(pane->GetSafeHwnd(), &update, FALSE));
    ASSERT_TRUE(pane->GetItemRect(1, &row, LVIR_BOUNDS));
    // Just the vertical extent is compared, since the row's bounds follow the column width while
    // the update rectangle is clipped to the client area.
    EXPECT_EQ(update.top, row.top);
    EXPECT_EQ(update.bottom, row.bottom);
    harness::pump();
    // The row is still in the list control; just the bit is cleared. RedrawRow must go by the bit
    // even when it is handed the right row index.
    i1->m_state &= ~uint32_t{Item::kHasRow};
    i1->RedrawRow(1);
    EXPECT_FALSE(GetUpdateRect(pane->GetSafeHwnd(), &update, FALSE));
    i1->m_state |= Item::kHasRow;

    // A new icon repaints the panes where its item has a row, else nothing.
    i1->m_state &= ~uint32_t{Item::kHasRow};
    treeList.SetItemImage(i1, 3, TRUE);
    EXPECT_EQ(i1->m_icon, 3);
    EXPECT_FALSE(GetUpdateRect(pane->GetSafeHwnd(), &update, FALSE));
    i1->m_state |= Item::kHasRow;
    treeList.SetItemImage(i1, 4, TRUE);
    EXPECT_TRUE(GetUpdateRect(pane->GetSafeHwnd(), &update, FALSE));
    harness::pump();

    // Rows go before items, so that no row is left pointing at a freed item. Removing p1 takes s1,
    // i1 and i2 with it.
    pane->DeleteAllRows();
    treeList.GetPane(0)->DeleteAllRows();
    p1->Remove();
    p2->Remove();
  }
  DestroyWindow(parent);
}

TEST_F(UiTest, GlyphAndLabelHitTestsStartAfterImagesAndIndent) {
  HWND parent = harness::make("Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  {
    StandInTreeList treeList(parent);
    CQyUITreeListColumnSet set(1);
    // This image column supplies the 20 in the start position worked out below.
    set.InsertColumn(nullptr, 20);
    set.AddColumn("Name", 100);
    Item *item = new Item;
    item->Init(&treeList, nullptr, 0, &set, 0);
    item->m_level = 2;  // indent 1 in pane 1: x0 = 0 + 2 + 20 + 16 = 38
    const RECT row = {0, 10, 200, 26};
    // The row covers x 0 to 199 and y 10 to 25; its right and bottom edges are outside. With
    // glyphs shown, the glyph takes 38 to 50 and the label starts at 50, so both tests accept x =
    // 50. With glyphs hidden, the label starts at 38 and no point hits a glyph.
    struct Case {
      int x, y;
      bool glyphsShown, glyph, label;
    } cases[] = {
        {37, 12, true, false, false},  {38, 12, true, true, false},   {50, 12, true, true, true},
        {51, 12, true, false, true},   {49, 12, true, true, false},   {50, 26, true, false, false},
        {50, 9, true, false, false},   {200, 12, true, false, false}, {199, 25, true, false, true},
        {37, 12, false, false, false}, {38, 12, false, false, true},  {44, 12, false, false, true},
    };
    for (const Case &c : cases) {
      treeList.SetPaneGlyphs(c.glyphsShown, 1);
      EXPECT_EQ(bool(item->HitTestGlyph(c.x, c.y, row)), c.glyph)
          << c.x << "," << c.y << " " << c.glyphsShown;
      EXPECT_EQ(bool(item->HitTestLabel(c.x, c.y, row)), c.label)
          << c.x << "," << c.y << " " << c.glyphsShown;
    }
    // Moving the row's left edge to 100 moves the glyph start to 100 + 38 = 138, which shows that
    // positions are measured from the row and not from the client area.
    const RECT shifted = {100, 10, 300, 26};
    treeList.SetPaneGlyphs(1, 1);
    EXPECT_TRUE(item->HitTestGlyph(138, 12, shifted));
    EXPECT_FALSE(item->HitTestGlyph(137, 12, shifted));
    item->Release();
  }
  DestroyWindow(parent);
}

// --- columns ---------------------------------------------------------------------------

TEST_F(UiTest, NewColumnsJoinTheFirstRunOfTheirKind) {
  // A new column goes to the end of the first run of its kind: an image added to "titi" lands at
  // 2, behind the first 'i'. With no such run an image goes to the front ("tt" gives "itt") and a
  // text column ends up last ("i" gives "it"). PrependColumn ignores runs and takes position 0.
  struct Case {
    const char *before;
    char op;  // 'a' AddColumn, 'i' InsertColumn, 'p' PrependColumn
    const char *after;
    int at;  // position of the new column
  } cases[] = {
      {"it", 'a', "itt", 2},   {"it", 'i', "iit", 1},       {"tt", 'i', "itt", 0},
      {"", 'a', "t", 0},       {"", 'i', "i", 0},           {"i", 'a', "it", 1},
      {"tit", 'a', "ttit", 1}, {"iitbi", 'i', "iiitbi", 2}, {"tb", 'a', "ttb", 1},
      {"ti", 'p', "iti", 0},   {"titi", 'i', "tiiti", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.op);
    CQyUITreeListColumnSet set;
    // build reads one width per letter, so the vector is sized from the string; the empty string
    // gives an empty set.
    build(set, c.before, std::vector<int>(std::string(c.before).size(), 10));
    Column *made = c.op == 'a'   ? set.AddColumn("New", 33)
                   : c.op == 'i' ? set.InsertColumn(nullptr, 33)
                                 : set.PrependColumn(nullptr, 33);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(kinds(set), c.after);
    // The kind string cannot tell the new column from a neighbour of the same kind, so its
    // position is checked by pointer.
    EXPECT_EQ(set.GetAt(c.at), made);
    EXPECT_EQ(made->m_width, 33);
    EXPECT_EQ(made->m_format, Column::kLeft);
    EXPECT_EQ(made->m_sortState, 0);
    EXPECT_STREQ(made->m_title.GetString(), c.op == 'a' ? "New" : "");
  }
}

TEST_F(UiTest, ColumnSetsCountIterateCopyAndBoundTheirIndex) {
  // The image list is never filled; its address alone is needed, to see that it reaches the copy.
  CImageList images;
  CQyUITreeListColumnSet set(1);
  set.InsertColumn(&images, 20);
  set.InsertColumn(nullptr, 12);
  Column *name = set.AddColumn("Name", 100);
  name->m_format = Column::kCentre;
  name->m_sortState = 2;
  set.AddColumn("Date", 80);
  EXPECT_EQ(set.GetCount(), 4);
  EXPECT_EQ(set.CountImageColumns(), 2);
  EXPECT_EQ(set.GetImageColumnsWidth(), 32);
  EXPECT_EQ(set.GetTotalWidth(), 212);
  EXPECT_EQ(set.GetAt(-1), nullptr);
  EXPECT_EQ(set.GetAt(4), nullptr);
  EXPECT_EQ(set.GetAt(3)->m_title, CString("Date"));
  std::vector<int> seen;
  // GetFirst and GetNext take no position, so the set itself remembers where the walk is. A second
  // walk over the same set inside this loop would disturb it. After the end, GetNext keeps
  // answering null.
  for (Column *c = set.GetFirst(); c; c = set.GetNext()) seen.push_back(c->m_width);
  EXPECT_EQ(seen, (std::vector<int>{20, 12, 100, 80}));
  EXPECT_EQ(set.GetNext(), nullptr);

  CQyUITreeListColumnSet copy(0);
  // The column already there must vanish: CopyFrom replaces the contents and does not append.
  copy.AddColumn("Old", 5);
  copy.CopyFrom(set);
  EXPECT_EQ(kinds(copy), "iitt");
  EXPECT_EQ(widths(copy), widths(set));
  EXPECT_EQ(copy.GetAt(2)->m_format, Column::kCentre);
  EXPECT_EQ(copy.GetAt(2)->m_sortState, 2);
  EXPECT_EQ(copy.GetAt(2)->m_title, CString("Name"));
  // The copy refers to the same image list; the list is not duplicated.
  EXPECT_EQ(copy.GetAt(0)->m_data, &images);
  EXPECT_EQ(copy.GetFirst()->m_width, 20);
  copy.RemoveAll();
  EXPECT_EQ(copy.GetCount(), 0);
  EXPECT_EQ(copy.GetFirst(), nullptr);
}

TEST_F(UiTest, ApplyWidthsWidensTheFirstTextRunOrShrinksFromTheEnd) {
  // Extra width goes to the last column of the first text run. A shortage is taken from the last
  // column backwards, down to 16 for text, 4 for images and 0 for blanks. For {20, 100, 120} to
  // 100, the excess is 140: the last column gives 104 and stops at 16, and the middle one gives
  // the other 36 and becomes 64.
  struct Case {
    const char *kinds;
    std::vector<int> before;
    int maxTotal;
    std::vector<int> after;
  } cases[] = {
      {"itt", {20, 100, 80}, 300, {20, 100, 180}},
      {"itt", {20, 100, 120}, 150, {20, 100, 30}},
      {"itt", {20, 100, 120}, 100, {20, 64, 16}},
      {"itt", {20, 100, 120}, 240, {20, 100, 120}},
      {"ittit", {20, 50, 60, 10, 30}, 200, {20, 50, 90, 10, 30}},  // the first text run's end
      {"ib", {20, 100}, 300, {20, 100}},                           // no text column
      {"itb", {20, 50, 50}, 30, {14, 16, 0}},                      // blanks have no minimum
      {"it", {20, 10}, 5, {4, 16}},                                // stays wider than asked
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.kinds << " to " << c.maxTotal);
    CQyUITreeListColumnLayout layout;
    build(*layout.AddColumnSet(0), c.kinds, c.before);
    layout.m_maxTotalWidth = c.maxTotal;
    // ApplyWidths also sets leading image columns from this array. Seeding it with the column's
    // own width keeps that step from changing the total that the case is about.
    layout.m_imageColumnWidths[0] = c.before[0];
    layout.ApplyWidths();
    EXPECT_EQ(widths(*layout.GetFirstColumnSet()), c.after);
  }
}

TEST_F(UiTest, AlignPadsImageColumnsAndEqualisesTotals) {
  CQyUITreeListColumnLayout layout;
  CQyUITreeListColumnSet *first = layout.AddColumnSet(1);
  CQyUITreeListColumnSet *second = layout.AddColumnSet(1);
  EXPECT_EQ(layout.GetCurrentSet(), first);
  EXPECT_EQ(layout.GetFirstColumnSet(), first);
  build(*first, "iitt", {20, 10, 100, 50});
  build(*second, "itt", {30, 50, 60});
  // The largest total, 180, is taken from the sets as built. The second set then gains an image
  // column of 10, and its first becomes 30, making 30 + 10 + 50 + 60 = 150, so its last text
  // column grows by 30 to 90. The first set's image column also grows to 30, making 190, so its
  // last column shrinks by 10 to 40.
  layout.Align();
  EXPECT_EQ(layout.m_maxImageColumnCount, 2);
  EXPECT_EQ(layout.m_maxColumnCount, 4);
  EXPECT_EQ(layout.m_maxTotalWidth, 180);
  EXPECT_EQ(layout.m_imageColumnWidths[0], 30);
  EXPECT_EQ(layout.m_imageColumnWidths[1], 10);
  EXPECT_EQ(kinds(*second), "iitt");
  EXPECT_EQ(widths(*first), (std::vector<int>{30, 10, 100, 40}));
  EXPECT_EQ(widths(*second), (std::vector<int>{30, 10, 50, 90}));
  EXPECT_EQ(layout.GetCurrentSet(), first);
}

TEST_F(UiTest, OnlySixteenLeadingImageWidthsAreKept) {
  CQyUITreeListColumnLayout layout;
  CQyUITreeListColumnSet *wide = layout.AddColumnSet(0);
  CQyUITreeListColumnSet *narrow = layout.AddColumnSet(0);
  std::string k(18, 'i');
  std::vector<int> w;
  for (int i = 0; i < 18; ++i) w.push_back(10 + i);
  // The image widths run from 10 to 27, so position 15, the last one kept, holds 25. The trailing
  // text column takes up differences in the total, which leaves the image columns past the limit
  // alone.
  build(*wide, k + "t", [&] {
    auto v = w;
    v.push_back(100);
    return v;
  }());
  build(*narrow, k + "t", [] {
    std::vector<int> v(18, 5);
    v.push_back(100);
    return v;
  }());
  layout.ComputeMaxima();
  EXPECT_EQ(layout.m_maxImageColumnCount, 18);
  EXPECT_EQ(layout.m_imageColumnWidths[15], 25);
  layout.ApplyWidths();
  EXPECT_EQ(narrow->GetAt(15)->m_width, 25);
  EXPECT_EQ(narrow->GetAt(16)->m_width, 5);  // past the kept positions: unchanged
  EXPECT_EQ(narrow->GetAt(17)->m_width, 5);
}

TEST_F(UiTest, HeaderWidthsFlowIntoTheCurrentSetAndTheOthersFollow) {
  HWND parent = harness::make("Owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200);
  {
    StandInTreeList treeList(parent);
    CQyUITreeListPane *pane = treeList.GetPane(0);
    pane->DeleteColumn(0);
    CQyUITreeListColumnLayout &layout = pane->GetLayout();
    CQyUITreeListColumnSet *current = layout.AddColumnSet(0);
    CQyUITreeListColumnSet *other = layout.AddColumnSet(0);
    build(*current, "itt", {20, 100, 80});
    build(*other, "iittt", {20, 10, 40, 40, 40});
    for (int i = 0; i < 3; ++i) pane->InsertColumn(i, "", LVCFMT_LEFT, current->GetAt(i)->m_width);
    // The header's change notices reach the layout through the pane, which
    // ignores them while rebuilding.
    layout.m_rebuilding = true;
    // Neither these changes nor the direct call below may alter the set while the flag is up,
    // although the header already shows the new widths.
    pane->SetColumnWidth(0, 24);
    pane->SetColumnWidth(2, 150);
    layout.OnHeaderWidthsChanged(pane);
    EXPECT_EQ(widths(*current), (std::vector<int>{20, 100, 80}));
    layout.m_rebuilding = false;
    // The layout reads the widths from the header itself, so one call picks up both changes made
    // while the flag was set.
    layout.OnHeaderWidthsChanged(pane);
    EXPECT_EQ(widths(*current), (std::vector<int>{24, 100, 150}));
    EXPECT_EQ(layout.m_maxTotalWidth, 274);
    // The maxima come from the current set alone: the other set's second
    // image position, which the current set lacks, gets width 0, and its
    // first text run widens to the current total.
    EXPECT_EQ(widths(*other), (std::vector<int>{24, 0, 40, 40, 170}));
    // A header with fewer items than the set stops at the last item.
    pane->DeleteColumn(2);
    pane->SetColumnWidth(1, 60);
    layout.OnHeaderWidthsChanged(pane);
    EXPECT_EQ(widths(*current), (std::vector<int>{24, 60, 150}));
  }
  DestroyWindow(parent);
}
