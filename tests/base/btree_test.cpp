#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/BAbinaryTree.h"

namespace {

int compareInts(const void *element, const void *key) {
  intptr_t a = (intptr_t)element, b = (intptr_t)key;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Matches elements by their last decimal digit.
int sameLastDigit(const void *element, const void *key) {
  return ((intptr_t)element % 10 == (intptr_t)key % 10) ? 0 : 1;
}

void *el(intptr_t v) { return (void *)v; }

void freeTree(BAbinaryTree *tree) {
  while (BAbinaryTreeRoot(tree)) BAbinaryTreeRemove(tree, BAbinaryTreeRoot(tree)->element, nullptr);
  free(tree);
}

// Every node is ordered against both children and its parent link is right.
void checkShape(BAbinaryTreeNode *n, BAbinaryTreeNode *parent, int &count) {
  if (!n) return;
  ++count;
  EXPECT_EQ(n->parent, parent);
  if (n->leftChild) {
    EXPECT_GE(compareInts(n->leftChild->element, n->element), 0);
  }
  if (n->rightChild) {
    EXPECT_GE(compareInts(n->element, n->rightChild->element), 0);
  }
  checkShape(n->leftChild, n, count);
  checkShape(n->rightChild, n, count);
}

TEST(BAbtree, InsertFindAndDuplicates) {
  EXPECT_EQ(BAbinaryTreeNew(nullptr), nullptr);
  EXPECT_EQ(BAbinaryTreeRoot(nullptr), nullptr);
  BAbinaryTree *tree = BAbinaryTreeNew(compareInts);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(BAbinaryTreeFind(tree, tree->root, el(5)), nullptr);

  int inserted = -1;
  BAbinaryTreeNode *five = BAbinaryTreeInsert(tree, el(5), &inserted);
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(BAbinaryTreeRoot(tree), five);
  for (intptr_t v : {3, 8, 1, 4, 9, 7}) {
    BAbinaryTreeInsert(tree, el(v), &inserted);
    EXPECT_EQ(inserted, 1);
  }
  BAbinaryTreeNode *again = BAbinaryTreeInsert(tree, el(5), &inserted);
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(again, five);

  BAbinaryTreeNode *four = BAbinaryTreeFind(tree, tree->root, el(4));
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->element, el(4));
  EXPECT_EQ(BAbinaryTreeFind(tree, tree->root, el(6)), nullptr);
  EXPECT_NE(tree->lastVisited, nullptr);  // the last node looked at
  // A search may start below the root.
  EXPECT_EQ(BAbinaryTreeFind(tree, four, el(5)), nullptr);

  EXPECT_EQ(BAbinaryTreeFindWith(tree->root, el(17), sameLastDigit)->element, el(7));
  EXPECT_EQ(BAbinaryTreeFindWith(tree->root, el(12), sameLastDigit), nullptr);
  freeTree(tree);
}

TEST(BAbtree, RemoveKeepsEverythingElseFindable) {
  BAbinaryTree *tree = BAbinaryTreeNew(compareInts);
  std::vector<intptr_t> values;
  for (intptr_t v = 1; v <= 200; ++v) values.push_back(v);
  std::mt19937 rng(12345);
  std::shuffle(values.begin(), values.end(), rng);
  for (intptr_t v : values) BAbinaryTreeInsert(tree, el(v), nullptr);

  // Root first (two children), then the rest in another order.
  intptr_t rootValue = (intptr_t)tree->root->element;
  ASSERT_NE(tree->root->leftChild, nullptr);
  ASSERT_NE(tree->root->rightChild, nullptr);
  EXPECT_EQ(BAbinaryTreeRemove(tree, el(rootValue), nullptr), el(rootValue));
  EXPECT_EQ(BAbinaryTreeRemove(tree, el(rootValue), nullptr), nullptr);
  std::shuffle(values.begin(), values.end(), rng);
  std::vector<intptr_t> left(values);
  left.erase(std::find(left.begin(), left.end(), rootValue));
  for (size_t i = 0; i < left.size(); i += 2) {
    EXPECT_EQ(BAbinaryTreeRemove(tree, el(left[i]), compareInts), el(left[i]));
    left[i] = 0;
  }
  int count = 0;
  checkShape(tree->root, nullptr, count);
  int expected = 0;
  for (intptr_t v : left) {
    if (!v) continue;
    ++expected;
    EXPECT_NE(BAbinaryTreeFind(tree, tree->root, el(v)), nullptr) << v;
  }
  EXPECT_EQ(count, expected);

  // Removal through another test function finds in pre-order.
  intptr_t firstPre = (intptr_t)BAbinaryTreeFindWith(tree->root, el(3), sameLastDigit)->element;
  EXPECT_EQ(BAbinaryTreeRemove(tree, el(3), sameLastDigit), el(firstPre));
  freeTree(tree);
}

TEST(BAbtree, DeepDegenerateTree) {
  BAbinaryTree *tree = BAbinaryTreeNew(compareInts);
  const intptr_t n = 5000;
  for (intptr_t v = 1; v <= n; ++v) BAbinaryTreeInsert(tree, el(v), nullptr);
  EXPECT_EQ(BAbinaryTreeFindWith(tree->root, el(-1), sameLastDigit), nullptr);
  EXPECT_EQ(BAbinaryTreeFind(tree, tree->root, el(1)), tree->root);
  for (intptr_t v = 1; v <= n; ++v) BAbinaryTreeRemove(tree, el(v), nullptr);
  EXPECT_EQ(tree->root, nullptr);
  free(tree);
}

// A comparison whose answers change makes the tree inconsistent: that is a
// programming error and the process stops with the diagnostic.
const int *g_script = nullptr;
int scriptedCompare(const void *, const void *) { return *g_script++; }

TEST(BAbtreeDeathTest, InconsistentComparisonAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Search says "right", the slot choice says "left", the check sees a left
  // child ordered below its parent.
  static const int outOfOrder[] = {1, -1, -1};
  EXPECT_DEATH(
      {
        g_script = outOfOrder;
        BAbinaryTree *tree = BAbinaryTreeNew(scriptedCompare);
        BAbinaryTreeInsert(tree, el(1), nullptr);
        BAbinaryTreeInsert(tree, el(2), nullptr);
      },
      "_BAbinaryTreeControl: erreur dans pointeur gauche");
  // The search ends at a missing left child, the slot choice picks the right
  // one, which is taken.
  static const int takenSlot[] = {1, 1, 1, -1, 1};
  EXPECT_DEATH(
      {
        g_script = takenSlot;
        BAbinaryTree *tree = BAbinaryTreeNew(scriptedCompare);
        BAbinaryTreeInsert(tree, el(1), nullptr);
        BAbinaryTreeInsert(tree, el(2), nullptr);
        BAbinaryTreeInsert(tree, el(3), nullptr);
      },
      "Impossible d'inserer l'element: la droite existe deja");
}

}  // namespace
