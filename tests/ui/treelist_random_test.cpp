// Thousands of random operations on a two-pane tree-list, with handlers that
// delete items while they are told about them; after each step every row's
// item is alive, has its has-row bit and exactly one row, every item that
// says it has a row has one, and the detail pane holds only its source's
// descendants (or items already deleted whose rows the owner has not yet
// removed).
#include <map>
#include <random>

#include "treelist_fixture.h"

namespace {

using uitest::isAlive;
using uitest::NamedItem;
using uitest::TreeListTest;
using Item = CQyUITreeListItem;
using Tree = CQyUITreeList;

int byValue(Item *a, Item *b, DWORD_PTR) {
  return static_cast<int>(a->m_userValue % 7) - static_cast<int>(b->m_userValue % 7);
}

class RandomTreeListTest : public TreeListTest {
 protected:
  // holds: the detail rows are also held and released at random (as a
  // listing does), every hold released at the end.
  void run(bool holds);
};

}  // namespace

TEST_F(RandomTreeListTest, RandomOperationsNeverLeaveARowWithoutItsItem) { run(false); }

TEST_F(RandomTreeListTest, AndNorWhileTheDetailRowsAreHeldAndReleased) { run(true); }

void RandomTreeListTest::run(bool holds) {
  create();
  tree->SetMultiSelect(0, 0);
  tree->SetCompareFunction(byValue, 0);
  std::mt19937 random(20261214);
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  std::vector<Item *> made;
  // The handlers use this test's locals: gone before they are.
  struct Unhook {
    std::function<int(CQyUITreeListEvent *)> &handler;
    ~Unhook() { handler = nullptr; }
  } unhook{onEvent};
  // Items still in the tree (alive and not deleted).
  auto inTree = [&]() {
    std::vector<Item *> out;
    for (Item *item : made)
      if (isAlive(item) && !item->Has(Item::kDeleted)) out.push_back(item);
    return out;
  };
  auto pick = [&](const std::vector<Item *> &from) -> Item * {
    return from.empty() ? nullptr : from[random() % from.size()];
  };
  // An item and its descendants.
  std::function<std::vector<Item *>(Item *)> below = [&](Item *top) {
    std::vector<Item *> out{top};
    for (BAcomposite *c = top->GetFirstChild(); c; c = c->GetNextSibling()) {
      std::vector<Item *> more = below(static_cast<Item *>(c));
      out.insert(out.end(), more.begin(), more.end());
    }
    return out;
  };
  onEvent = [&](CQyUITreeListEvent *e) {
    const bool deleting = e->code == Tree::kEventDeleting;
    const bool selecting = e->code == Tree::kEventSelection;
    if ((deleting && chance(3)) || (selecting && chance(5))) {
      if (Item *victim = pick(inTree())) tree->DeleteItem(victim, chance(50));
    }
    return 0;
  };
  DWORD_PTR next = 1;
  const int kSteps = 4000;
  for (int step = 0; step < kSteps; ++step) {
    std::vector<Item *> items = inTree();
    // Half the time a patient: their selection and expansion fill pane 1.
    std::vector<Item *> patients;
    for (Item *i : items)
      if (i->m_columnSet == set0) patients.push_back(i);
    Item *owner = tree->GetDetailOwner();
    Item *item = chance(12) && !patients.empty() ? pick(patients)
                 : owner && chance(60)           ? pick(below(owner))
                                                 : pick(items);
    const int op = static_cast<int>(random() % 16);
    switch (op) {
      case 0:
      case 1:
      case 2: {  // insert under a random item or at the top
        // Mostly into the detail pane's subtree, where the rows are.
        Item *parent = chance(8) ? nullptr : owner && chance(60) ? pick(below(owner)) : item;
        Item *added = add(parent, next++, chance(80), static_cast<int>(random() % 6) - 3);
        if (added) made.push_back(added);
        break;
      }
      case 3:
        if (item && item->m_columnSet == set1 && chance(50)) tree->DeleteItem(item, chance(50));
        break;
      case 4:
        if (item) tree->ExpandItem(item);
        break;
      case 5:
        if (item) tree->CollapseItem(item);
        break;
      case 6:  // move a pane 1 item under another item, or a patient among patients
        if (item) {
          Item *to = item->m_columnSet == set0 ? nullptr : pick(items);
          tree->MoveItem(item, to, static_cast<int>(random() % 5) - 3, chance(70));
        }
        break;
      case 7:
        tree->SortPane(
            [](LPARAM a, LPARAM b, LPARAM) -> int {
              return static_cast<int>(reinterpret_cast<Item *>(b)->m_userValue % 5) -
                     static_cast<int>(reinterpret_cast<Item *>(a)->m_userValue % 5);
            },
            0, static_cast<int>(random() % 2));
        break;
      case 8:
        if (item && chance(30)) tree->SetItemShown(item, Tree::kToggle, FALSE);
        break;
      case 9:
        if (item) tree->SelectItem(item, static_cast<int>(random() % 3));
        break;
      case 10:
        if (item) tree->SelectOnlyAt(item, item->GetRowIndex(0, 1), nullptr);
        break;
      case 11:
        if (chance(20)) tree->DeselectAll();
        break;
      case 12:
        if (item && item->Has(Item::kHasRow))
          tree->SelectRange(item, item->GetRowIndex(0, 1), item->m_columnSet == set0 ? 0 : 1);
        break;
      case 13:
        if (item) tree->SelectAllAtLevel(item);
        break;
      case 14:  // the owner removes rows of items it deleted without them
        for (Item *gone : made)
          if (isAlive(gone) && gone->Has(Item::kDeleted) && gone->Has(Item::kHasRow) && chance(50))
            gone->GetPane()->DeleteRowOf(gone);
        break;
      case 15:
        if (chance(1)) tree->DeleteAllItems();
        if (holds && chance(30)) {
          if (tree->DetailRowsHeld() && chance(60))
            tree->ReleaseDetailRows();
          else
            tree->HoldDetailRows();
        }
        break;
    }
    if (step == kSteps - 1)
      while (tree->DetailRowsHeld()) tree->ReleaseDetailRows();
    // Every row's item is alive, marked, in that pane and on one row only.
    std::map<const Item *, int> rowsOf;
    for (int p = 0; p < 2; ++p) {
      CQyUITreeListPane *pane = tree->GetPane(p);
      for (int r = 0; r < pane->GetRowCount(); ++r) {
        Item *at = pane->GetRowItem(r);
        ASSERT_TRUE(at && isAlive(at)) << "step " << step << " op " << op;
        ASSERT_TRUE(at->Has(Item::kHasRow)) << "step " << step << " op " << op;
        ASSERT_EQ(at->GetPane(), pane) << "step " << step;
        ASSERT_EQ(++rowsOf[at], 1) << "step " << step << " op " << op;
        if (p == 1 && !at->Has(Item::kDeleted)) {
          const Item *owner = tree->GetDetailOwner();
          ASSERT_TRUE(owner && owner->IsDescendant(at)) << "step " << step << " op " << op;
        }
      }
    }
    for (const Item *living : NamedItem::living())
      if (living->Has(Item::kHasRow)) {
        ASSERT_EQ(rowsOf.count(living), 1u) << "step " << step;
      }
  }
}
