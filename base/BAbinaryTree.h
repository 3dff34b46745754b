// Unbalanced search tree of opaque elements ordered by the caller's
// comparison function compare(stored element, key): a negative result goes
// left, zero is a match, positive goes right. Nodes and the tree are heap
// memory; the caller removes the elements and frees the tree with free().
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*BAbinaryTreeCompareFn)(const void *element, const void *key);

typedef struct BAbinaryTreeNode {
  void *element;
  struct BAbinaryTreeNode *leftChild;
  struct BAbinaryTreeNode *rightChild;
  struct BAbinaryTreeNode *parent;
} BAbinaryTreeNode;

typedef struct BAbinaryTree {
  BAbinaryTreeNode *root;
  BAbinaryTreeNode *lastVisited;  // last node a search visited
  BAbinaryTreeCompareFn compareFn;
} BAbinaryTree;

// Empty tree; null for a null function or no memory.
BAbinaryTree *BAbinaryTreeNew(BAbinaryTreeCompareFn compareFn);
// Node whose element compares equal to key, searching from start; null if none.
BAbinaryTreeNode *BAbinaryTreeFind(BAbinaryTree *tree, BAbinaryTreeNode *start, const void *key);
// Node holding the element: the existing one (*inserted 0) or a new one
// (*inserted 1); null when memory runs out.
BAbinaryTreeNode *BAbinaryTreeInsert(BAbinaryTree *tree, void *element, int *inserted);
// First node in pre-order from node for which test(element, key) is 0.
BAbinaryTreeNode *BAbinaryTreeFindWith(BAbinaryTreeNode *node, const void *key,
                                       BAbinaryTreeCompareFn test);
BAbinaryTreeNode *BAbinaryTreeRoot(BAbinaryTree *tree);
// Removes the node found (with test, or by search when test is null or the
// tree's own function) and returns its element; null when none is found.
void *BAbinaryTreeRemove(BAbinaryTree *tree, const void *key, BAbinaryTreeCompareFn test);
// Aborts the process when node is out of order with its children: only an
// inconsistent comparison function can cause it.
void _BAbinaryTreeControl(BAbinaryTree *tree, BAbinaryTreeNode *node);

#ifdef __cplusplus
}
#endif
