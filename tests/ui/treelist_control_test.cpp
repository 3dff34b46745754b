// The two-pane tree-list: sorted and placed inserts, rows of expanded and
// collapsed subtrees, the detail pane, deletion with its events and the
// references rows hold, moves, and the selection rules with their events.
#include <time.h>

#include <algorithm>

#include "treelist_fixture.h"

namespace {

using uitest::isAlive;
using uitest::TreeListTest;
using Item = CQyUITreeListItem;
using Tree = CQyUITreeList;

int byKey(Item *existing, Item *added, DWORD_PTR) {
  return static_cast<int>(existing->m_userValue) - static_cast<int>(added->m_userValue);
}

// This thread's processor time in seconds.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<int> children(BAcomposite *parent) {
  std::vector<int> out;
  for (BAcomposite *c = parent->GetFirstChild(); c; c = c->GetNextSibling())
    out.push_back(static_cast<int>(static_cast<Item *>(c)->m_userValue));
  return out;
}

}  // namespace

TEST_F(TreeListTest, SortedAndPositionedInsertsOrderTheChildren) {
  create(false);
  struct Case {
    int position;
    bool compare;
    std::vector<int> keys, order;
  } cases[] = {
      {Tree::kSortedAscending, true, {5, 1, 3}, {1, 3, 5}},
      {Tree::kSortedDescending, true, {5, 1, 3}, {5, 3, 1}},
      {Tree::kSortedAscending, false, {5, 1, 3}, {5, 1, 3}},
      {Tree::kAppend, true, {5, 1, 3}, {5, 1, 3}},
      {0, true, {5, 1, 3}, {3, 1, 5}},
      {1, true, {5, 1, 3}, {5, 3, 1}},
      {5, true, {5, 1, 3}, {5, 1, 3}},
  };
  for (const Case &c : cases) {
    tree->SetCompareFunction(c.compare ? byKey : nullptr, 0);
    Item *parent = add(nullptr, 100);
    for (int key : c.keys) ASSERT_NE(add(parent, key, false, c.position, 0), nullptr);
    EXPECT_EQ(children(parent), c.order) << c.position << " " << c.compare;
    for (BAcomposite *k = parent->GetFirstChild(); k; k = k->GetNextSibling())
      EXPECT_EQ(static_cast<Item *>(k)->m_level, 1);
    tree->DeleteItem(parent, TRUE);
  }
  // Top-level items sorted in the root's list, without a parent.
  tree->SetCompareFunction(byKey, 0);
  for (int key : {4, 2, 9}) add(nullptr, key, false, Tree::kSortedAscending);
  EXPECT_EQ(tree->GetFirstItem()->m_userValue, 2u);
  EXPECT_EQ(tree->GetFirstItem()->GetParent(), nullptr);
}

TEST_F(TreeListTest, RowsGoBelowTheParentAndAfterAnExpandedSiblingsSubtree) {
  create(false);
  // All in pane 0: a, with child b (expanded, with c and d), then e.
  Item *a = add(nullptr, 1);
  Item *b = add(a, 2, true, Tree::kAppend, 0);
  EXPECT_EQ(rows(0), (std::vector<int>{1, 2}));  // below a collapsed parent that has a row
  EXPECT_EQ(tree->ExpandItem(b), 0);
  add(b, 3, true, Tree::kAppend, 0);
  add(b, 4, true, Tree::kAppend, 0);
  EXPECT_EQ(rows(0), (std::vector<int>{1, 2, 3, 4}));
  add(a, 5, true, Tree::kAppend, 0);  // after b's subtree
  EXPECT_EQ(rows(0), (std::vector<int>{1, 2, 3, 4, 5}));
  Item *hidden = add(nullptr, 6, false);
  add(hidden, 7, true, Tree::kAppend, 0);  // the parent has no row: none
  EXPECT_EQ(rows(0), (std::vector<int>{1, 2, 3, 4, 5}));

  // Collapsing removes the descendants' rows even after a sort reordered them.
  tree->SortPane(
      [](LPARAM x, LPARAM y, LPARAM) -> int {
        return static_cast<int>(reinterpret_cast<Item *>(y)->m_userValue) -
               static_cast<int>(reinterpret_cast<Item *>(x)->m_userValue);
      },
      0, 0);
  EXPECT_EQ(rows(0), (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(tree->CollapseItem(b), 0);
  EXPECT_EQ(rows(0), (std::vector<int>{5, 2, 1}));
  EXPECT_FALSE(b->Has(Item::kExpanded));

  // Hide an expanded item: its row and every descendant's go; showing it
  // again brings its own row only.
  tree->ExpandItem(b);
  tree->SetItemShown(a, Tree::kClear, FALSE);
  EXPECT_EQ(rows(0), std::vector<int>{});
  tree->SetItemShown(a, Tree::kSet, FALSE);
  EXPECT_EQ(rows(0), std::vector<int>{1});
  // Collapsing an item without a row clears the bit and answers -1.
  EXPECT_EQ(tree->CollapseItem(b), -1);
  EXPECT_FALSE(b->Has(Item::kExpanded));
  EXPECT_EQ(tree->GetTopIndex(nullptr), -1);
}

TEST_F(TreeListTest, TheDetailPaneShowsTheSourcesChildrenOnly) {
  create();
  Item *p = add(nullptr, 1);
  Item *q = add(nullptr, 2);
  Item *s1 = add(p, 10, false);
  Item *s2 = add(p, 20, false);
  add(s1, 11, false);
  add(s1, 12, false);
  s1->m_state |= Item::kExpanded;
  add(q, 30, false);
  EXPECT_TRUE(p->IsDetailSource());
  EXPECT_FALSE(s1->IsDetailSource());

  EXPECT_EQ(tree->ExpandItem(p), 0);
  EXPECT_EQ(rows(0), (std::vector<int>{1, 2}));
  EXPECT_EQ(rows(1), (std::vector<int>{10, 11, 12, 20}));
  EXPECT_EQ(tree->GetDetailOwner(), p);
  // A new child of the source goes in; one of another patient does not.
  Item *s3 = add(p, 40);
  Item *other = add(q, 50);
  EXPECT_EQ(rows(1), (std::vector<int>{10, 11, 12, 20, 40}));
  EXPECT_FALSE(other->Has(Item::kHasRow));
  (void)s2;
  (void)s3;

  // Selecting the other (collapsed) source empties the pane; deselecting
  // it too; selecting the expanded one fills it.
  EXPECT_EQ(tree->SelectItem(q, Tree::kSet), 0);
  EXPECT_EQ(rows(1), std::vector<int>{});
  EXPECT_EQ(tree->GetDetailOwner(), q);
  tree->SelectItem(p, Tree::kSet);
  EXPECT_EQ(rows(1), (std::vector<int>{10, 11, 12, 20, 40}));
  tree->SelectItem(p, Tree::kClear);
  EXPECT_EQ(rows(1), std::vector<int>{});
  EXPECT_EQ(tree->GetDetailOwner(), nullptr);
  add(p, 60);
  EXPECT_EQ(rows(1), std::vector<int>{});
  // Collapsing the source empties the pane.
  tree->SelectItem(p, Tree::kSet);
  EXPECT_FALSE(rows(1).empty());
  tree->CollapseItem(p);
  EXPECT_EQ(rows(1), std::vector<int>{});
}

// While the detail rows are held the pane gets none: the owner changes as
// before and the last release fills the pane from the last owner (the rows
// of the owner before went at once); holds nest.
TEST_F(TreeListTest, HeldDetailRowsComeFromTheLastOwnerAtTheRelease) {
  create();
  Item *p = add(nullptr, 1);
  Item *q = add(nullptr, 2);
  Item *s1 = add(p, 10, false);
  add(s1, 11, false);
  s1->m_state |= Item::kExpanded;
  tree->ExpandItem(p);
  ASSERT_EQ(rows(1), (std::vector<int>{10, 11}));

  tree->HoldDetailRows();
  tree->HoldDetailRows();
  tree->ExpandItem(q);
  EXPECT_EQ(tree->GetDetailOwner(), q);
  EXPECT_EQ(rows(1), std::vector<int>{});
  Item *t1 = add(q, 30);
  add(t1, 31);
  tree->ExpandItem(t1);  // no row yet: only marked
  EXPECT_TRUE(t1->Has(Item::kExpanded));
  tree->SelectItem(q, Tree::kSet);
  add(q, 40);
  EXPECT_EQ(rows(1), std::vector<int>{});
  EXPECT_FALSE(t1->Has(Item::kHasRow));
  tree->ReleaseDetailRows();
  EXPECT_EQ(rows(1), std::vector<int>{});
  tree->ReleaseDetailRows();
  EXPECT_EQ(rows(1), (std::vector<int>{30, 31, 40}));
  EXPECT_EQ(tree->GetDetailOwner(), q);

  // The owner deselected (or gone) while held: the pane ends empty.
  {
    CQyUITreeListDetailHold hold(*tree);
    tree->SelectItem(q, Tree::kClear);
  }
  EXPECT_EQ(rows(1), std::vector<int>{});
  EXPECT_EQ(tree->GetDetailOwner(), nullptr);
  // A release without a change leaves the pane as it is.
  tree->SelectItem(p, Tree::kSet);
  ASSERT_EQ(rows(1), (std::vector<int>{10, 11}));
  { CQyUITreeListDetailHold hold(*tree); }
  EXPECT_EQ(rows(1), (std::vector<int>{10, 11}));
}

TEST_F(TreeListTest, DeletingSendsChildrenFirstAndRowsKeepTheirItemsAlive) {
  create(false);
  Item *parent = add(nullptr, 1);
  Item *c1 = add(parent, 2, true, Tree::kAppend, 0);
  Item *c2 = add(parent, 3, true, Tree::kAppend, 0);
  add(nullptr, 4);
  EXPECT_EQ(rows(0), (std::vector<int>{1, 2, 3, 4}));  // the children in order below the parent
  events.clear();
  tree->DeleteItem(parent, FALSE);
  EXPECT_EQ(events, (std::vector<std::string>{"3:I2", "3:I3", "3:I1"}));
  // Without removing rows the rows stay, and keep their items alive.
  EXPECT_EQ(rows(0), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(isAlive(parent) && isAlive(c1) && isAlive(c2));
  tree->GetPane(0)->DeleteRowOf(c1);
  EXPECT_FALSE(isAlive(c1));
  tree->GetPane(0)->ClearPane();
  EXPECT_FALSE(isAlive(parent));
  EXPECT_FALSE(isAlive(c2));
  EXPECT_EQ(tree->GetFirstItem()->m_userValue, 4u);
  // Deleting the root's first, middle and last items keeps the list whole.
  Item *x = add(nullptr, 5);
  Item *y = add(nullptr, 6);
  tree->DeleteItem(y, TRUE);
  tree->DeleteItem(tree->GetFirstItem(), TRUE);
  EXPECT_EQ(tree->GetFirstItem(), x);
  EXPECT_EQ(x->GetNextSibling(), nullptr);
  EXPECT_EQ(rows(0), std::vector<int>{5});
  tree->DeleteAllItems();
  EXPECT_EQ(tree->GetFirstItem(), nullptr);
  EXPECT_EQ(rows(0), std::vector<int>{});
  EXPECT_EQ(tree->GetAnchor(0), nullptr);
}

TEST_F(TreeListTest, HandlersMayDeleteWhatTheOperationStillTouches) {
  create();
  // Each deletion event of a child deletes its next sibling and the parent.
  Item *p = add(nullptr, 1);
  tree->ExpandItem(p);
  Item *a = add(p, 2);
  add(p, 3);
  add(p, 4);
  onEvent = [&](CQyUITreeListEvent *e) {
    if (e->code == Tree::kEventDeleting && e->item == a) {
      tree->DeleteItem(static_cast<Item *>(a->GetNextSibling()), TRUE);
      tree->DeleteItem(p, TRUE);  // being deleted: nothing
    }
    return 0;
  };
  tree->DeleteItem(p, TRUE);
  EXPECT_EQ(events, (std::vector<std::string>{"3:I2", "3:I3", "3:I4", "3:I1"}));
  EXPECT_EQ(tree->GetFirstItem(), nullptr);

  // A selection handler that deletes the item it is told about.
  events.clear();
  Item *q = add(nullptr, 5);
  Item *r = add(nullptr, 6);
  tree->SelectItem(q, Tree::kSet);
  onEvent = [&](CQyUITreeListEvent *e) {
    if (e->code == Tree::kEventSelection && e->item && e->item->m_userValue == 5)
      tree->DeleteItem(e->item, TRUE);
    return 0;
  };
  tree->SelectOnly(r, nullptr);
  EXPECT_EQ(events,
            (std::vector<std::string>{"0:I5+", "1:I5", "0:I5-", "3:I5", "1:I5", "0:I6+", "1:I6"}));
  EXPECT_EQ(rows(0), std::vector<int>{6});
}

TEST_F(TreeListTest, SingleSelectionAtLevelZeroSendsEventsForTheNewItemOnly) {
  create();
  tree->SetMultiSelect(0, 0);
  tree->SetMultiSelect(99, 0);  // ignored
  Item *a = add(nullptr, 1);
  Item *b = add(nullptr, 2);
  tree->ExpandItem(a);
  Item *sa = add(a, 10);
  tree->SelectItem(a, Tree::kSet);
  tree->SelectItem(sa, Tree::kSet);
  EXPECT_EQ(selected(), (std::vector<int>{1, 10}));
  events.clear();
  tree->SelectItem(b, Tree::kSet);
  EXPECT_EQ(selected(), std::vector<int>{2});
  EXPECT_EQ(events, (std::vector<std::string>{"0:I2+", "1:I2"}));
  EXPECT_EQ(tree->GetLastSelected(0), b);
  // A series selects its study and patient; deselecting the study
  // deselects the series but not the patient.
  tree->SelectItem(a, Tree::kSet);  // shows a's children
  Item *series = add(sa, 11);
  tree->ExpandItem(sa);
  EXPECT_EQ(rows(1), (std::vector<int>{10, 11}));
  tree->SelectItem(series, Tree::kSet);
  EXPECT_EQ(selected(), (std::vector<int>{1, 10, 11}));
  tree->SelectItem(sa, Tree::kClear);
  EXPECT_EQ(selected(), std::vector<int>{1});
  // Without a row nothing changes and nothing is sent.
  Item *rowless = add(nullptr, 3, false);
  events.clear();
  EXPECT_EQ(tree->SelectItem(rowless, Tree::kSet), 0);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(rowless->Has(Item::kSelected));
  // Ctrl+A on a level without multi-selection does nothing.
  tree->SelectAllAtLevel(a);
  EXPECT_EQ(selected(), std::vector<int>{1});
}

TEST_F(TreeListTest, MovesRecomputeLevelsAndRefuseDepthsPastThirtyOne) {
  create(false);
  // A chain of levels 0..31: a 33rd level is refused.
  Item *chain = add(nullptr, 0, false);
  Item *deepest = chain;
  for (int level = 1; level < Tree::kLevelCount; ++level)
    deepest = add(deepest, level, false, Tree::kAppend, 0);
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->m_level, 31);
  EXPECT_EQ(add(deepest, 99, false, Tree::kAppend, 0), nullptr);

  // Move a two-level subtree under another item: levels follow.
  Item *a = add(nullptr, 100);
  Item *b = add(a, 101, true, Tree::kAppend, 0);
  Item *c = add(b, 102, true, Tree::kAppend, 0);
  Item *target = add(nullptr, 200);
  Item *under = add(target, 201, true, Tree::kAppend, 0);
  tree->ExpandItem(under);
  EXPECT_TRUE(tree->MoveItem(b, under, Tree::kAppend, TRUE));
  EXPECT_EQ(b->m_level, 2);
  EXPECT_EQ(c->m_level, 3);
  EXPECT_EQ(b->GetParent(), under);
  EXPECT_EQ(children(a), std::vector<int>{});
  EXPECT_EQ(rows(0), (std::vector<int>{100, 200, 201, 101}));
  // Moving to the top level makes it level 0 among the root's items.
  EXPECT_TRUE(tree->MoveItem(b, nullptr, 0, TRUE));
  EXPECT_EQ(b->m_level, 0);
  EXPECT_EQ(c->m_level, 1);
  EXPECT_EQ(tree->GetFirstItem(), b);
  EXPECT_EQ(b->GetParent(), nullptr);
  // Refused: into its own subtree, onto itself, or past level 31.
  EXPECT_FALSE(tree->MoveItem(b, c, Tree::kAppend, TRUE));
  EXPECT_FALSE(tree->MoveItem(b, b, Tree::kAppend, TRUE));
  EXPECT_FALSE(tree->MoveItem(b, deepest, Tree::kAppend, TRUE));
  EXPECT_EQ(c->m_level, 1);
  // Wild codes and indices are ignored.
  tree->SetEventHandler(15, nullptr, 0);
  tree->SetEventHandler(-1, nullptr, 0);
  tree->SetPaneGlyphs(1, 2);
  tree->AutoSizeColumn(0, 5);
  EXPECT_EQ(tree->GetPane(2), nullptr);
  EXPECT_EQ(tree->GetPaneItem(0, -1), nullptr);
  EXPECT_EQ(tree->GetPaneItemCount(7), 0);
}

TEST_F(TreeListTest, AutoSizingMeasuresTextColumnsOnlyAndKeepsTen) {
  create();
  CQyUITreeListColumnSet *imaged = tree->AddColumnSet(1);
  imaged->InsertColumn(nullptr, 20);
  imaged->AddColumn("", 5);
  tree->RefreshPanes();
  Item *p = add(nullptr, 1);
  tree->ExpandItem(p);
  Item *s = tree->InsertItem(p, Tree::kAppend, -1, imaged, 7, TRUE);
  CQyUITreeListPane *pane = tree->GetPane(1);
  tree->SelectOnly(s, nullptr);  // the header shows the item's set
  ASSERT_EQ(pane->GetLayout().GetCurrentSet(), imaged);
  // The image column: no text width, only the indentation; at least 10.
  pane->AutoSizeColumn(0);
  EXPECT_GE(imaged->GetAt(0)->m_width, 10);
  EXPECT_EQ(pane->GetColumnWidth(0), imaged->GetAt(0)->m_width);
  // The text column after an image column: its text plus 10 plus the
  // indentation (level 1 in pane 1: 0 x 16 + 2).
  pane->AutoSizeColumn(1);
  const int text = pane->GetStringWidth("I7") + 10 + 2;
  EXPECT_GE(imaged->GetAt(1)->m_width, text);
  // Pane 1's column 0 is left alone by the tree-list.
  imaged->GetAt(0)->m_width = 3;
  tree->AutoSizeColumn(0, 1);
  EXPECT_EQ(imaged->GetAt(0)->m_width, 3);
}

// Many top-level items inserted in order (a medium of many patients): each
// goes last without a walk over the others or a search of the rows from the
// top, and items out of order still take their sorted place.
TEST_F(TreeListTest, ManySortedTopLevelInsertsStayLinear) {
  create(false);
  static long compares = 0;
  tree->SetCompareFunction(
      [](Item *existing, Item *added, DWORD_PTR data) {
        ++compares;
        return byKey(existing, added, data);
      },
      0);
  // The second half costs what the first did (each insert costs more, the
  // more items there are, when it walks the items or rows before it): as
  // many comparisons, and as much of the thread's own processor time for the
  // cheapest block of inserts. The cheapest block of many, not the sum:
  // other work on the machine can make any block dearer (cache, memory),
  // but not every one.
  constexpr int kItems = 3000;
  constexpr int kBlock = 50;
  long counted[2] = {};
  double cheapest[2] = {1e9, 1e9};
  for (int half = 0; half < 2; ++half) {
    compares = 0;
    for (int block = 0; block < kItems / 2 / kBlock; ++block) {
      const int first = 1 + half * kItems / 2 + block * kBlock;
      const double start = threadSeconds();
      for (int key = first; key < first + kBlock; ++key)
        ASSERT_NE(add(nullptr, DWORD_PTR(key) * 2, true, Tree::kSortedAscending), nullptr);
      cheapest[half] = std::min(cheapest[half], threadSeconds() - start);
    }
    counted[half] = compares;
  }
  EXPECT_LE(counted[1], counted[0] + 1) << counted[0] << " comparisons, then " << counted[1];
  EXPECT_LT(cheapest[1], 1.6 * cheapest[0])
      << kBlock << " inserts took at least " << cheapest[0] << " s, then " << cheapest[1] << " s";
  add(nullptr, 5, true, Tree::kSortedAscending);
  add(nullptr, 0, true, Tree::kSortedAscending);
  const std::vector<int> shown = rows(0);
  ASSERT_EQ(shown.size(), size_t(kItems + 2));
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(shown[0], 0);
  EXPECT_EQ(shown[3], 5);
}
