/*
 * Keeps opaque elements in a linked search tree ordered only by the caller's comparison function.
 * An insertion is a search that failed: the search leaves its last node in lastVisited, and the
 * new node is hung there. A removal joins the two subtrees of the node without rebalancing and
 * returns the element to the caller. Both then check the root against its children and end the
 * process if the order is broken. Since a search writes lastVisited, even lookups from several
 * threads must be kept apart by the caller.
 */
#include "base/BAbinaryTree.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *message) {
  fputs(message, stderr);
  fflush(stderr);
  abort();
}

// Replaces n by child in n's parent (or as the root).
void replaceInParent(BAbinaryTree *tree, BAbinaryTreeNode *n, BAbinaryTreeNode *child,
                     const char *orphanMessage) {
  // Only the links around n change; n keeps its own pointers and is still to be freed by the
  // caller. A null child simply empties the place.
  BAbinaryTreeNode *p = n->parent;
  if (child) child->parent = p;
  if (!p) {
    tree->root = child;
  } else if (p->leftChild == n) {
    p->leftChild = child;
  } else if (p->rightChild == n) {
    p->rightChild = child;
  } else {
    fail(orphanMessage);
  }
}

}  // namespace

extern "C" BAbinaryTree *BAbinaryTreeNew(BAbinaryTreeCompareFn compareFn) {
  if (!compareFn) return nullptr;
  BAbinaryTree *tree = static_cast<BAbinaryTree *>(calloc(1, sizeof(BAbinaryTree)));
  if (tree) tree->compareFn = compareFn;
  return tree;
}

extern "C" BAbinaryTreeNode *BAbinaryTreeFind(BAbinaryTree *tree, BAbinaryTreeNode *start,
                                              const void *key) {
  if (!tree) return nullptr;
  for (BAbinaryTreeNode *n = start; n;) {
    // Recorded before the comparison, so after a miss it names the node whose free side ended the
    // search.
    tree->lastVisited = n;
    int c = tree->compareFn(n->element, key);
    if (c == 0) return n;
    // With a comparison of element minus key, larger keys lie on the left: at element 5, key 8
    // gives -3 and goes left.
    n = c < 0 ? n->leftChild : n->rightChild;
  }
  return nullptr;
}

extern "C" void _BAbinaryTreeControl(BAbinaryTree *tree, BAbinaryTreeNode *node) {
  if (!tree || !node) return;
  // Here a stored element is passed as the key, as in BAbinaryTreeInsert, so the comparison
  // function must accept an element in both places. Only direct children are checked, not whole
  // subtrees.
  if (node->leftChild && tree->compareFn(node->leftChild->element, node->element) < 0)
    fail("_BAbinaryTreeControl: erreur dans pointeur gauche\n");
  if (node->rightChild && tree->compareFn(node->element, node->rightChild->element) < 0)
    fail("_BAbinaryTreeControl: erreur dans pointeur droit\n");
}

extern "C" BAbinaryTreeNode *BAbinaryTreeInsert(BAbinaryTree *tree, void *element,
                                                int *inserted) {
  if (inserted) *inserted = 0;
  if (!tree) return nullptr;
  // Searching an empty tree visits nothing; null afterwards means that the new node becomes the
  // root.
  tree->lastVisited = nullptr;
  BAbinaryTreeNode *found = BAbinaryTreeFind(tree, tree->root, element);
  // The element passed in is not stored in this case and stays with the caller.
  if (found) return found;

  BAbinaryTreeNode *node = static_cast<BAbinaryTreeNode *>(calloc(1, sizeof(BAbinaryTreeNode)));
  if (!node) return nullptr;
  node->element = element;
  BAbinaryTreeNode *cursor = tree->lastVisited;
  if (!cursor) {
    tree->root = node;
  } else if (tree->compareFn(cursor->element, element) >= 0) {
    if (cursor->rightChild) fail("Impossible d'inserer l'element: la droite existe deja\n");
    cursor->rightChild = node;
    node->parent = cursor;
  } else {
    if (cursor->leftChild) fail("Impossible d'inserer l'element: la gauche existe deja\n");
    cursor->leftChild = node;
    node->parent = cursor;
  }
  if (inserted) *inserted = 1;
  _BAbinaryTreeControl(tree, tree->root);
  return node;
}

extern "C" BAbinaryTreeNode *BAbinaryTreeFindWith(BAbinaryTreeNode *node, const void *key,
                                                  BAbinaryTreeCompareFn test) {
  if (!node || !test) return nullptr;
  // Pre-order walk through the parent links: an unbalanced tree can be as
  // deep as it is large, so no recursion.
  BAbinaryTreeNode *n = node;
  for (;;) {
    if (test(n->element, key) == 0) return n;
    if (n->leftChild) {
      n = n->leftChild;
    } else if (n->rightChild) {
      n = n->rightChild;
    } else {
      for (;;) {
        // Tested before climbing, so the walk never leaves the subtree it started in.
        if (n == node) return nullptr;
        BAbinaryTreeNode *p = n->parent;
        // Coming up from a left child, the right sibling is next; coming up from a right child,
        // that level is finished and the climb goes on.
        if (p->leftChild == n && p->rightChild) {
          n = p->rightChild;
          break;
        }
        n = p;
      }
    }
  }
}

extern "C" BAbinaryTreeNode *BAbinaryTreeRoot(BAbinaryTree *tree) {
  return tree ? tree->root : nullptr;
}

extern "C" void *BAbinaryTreeRemove(BAbinaryTree *tree, const void *key,
                                    BAbinaryTreeCompareFn test) {
  if (!tree) return nullptr;
  // The tree's own function can follow the order down one path. Another test says nothing about
  // the order, so nodes are tried one by one and the first match is removed.
  BAbinaryTreeNode *n = (test && test != tree->compareFn)
                            ? BAbinaryTreeFindWith(tree->root, key, test)
                            : BAbinaryTreeFind(tree, tree->root, key);
  if (!n) return nullptr;

  BAbinaryTreeNode *l = n->leftChild, *r = n->rightChild;
  // All of l sorts before r, so r fits below the rightmost node of l. Removing 5 with 8 on its
  // left, 2 on its right and 6 as right child of 8 hangs 2 under 6 and puts 8 in the place of 5.
  if (l && r) {
    BAbinaryTreeNode *rightmost = l;
    while (rightmost->rightChild) rightmost = rightmost->rightChild;
    rightmost->rightChild = r;
    r->parent = rightmost;
    replaceInParent(tree, n, l, "Deuxieme cas ou le parent n'a pas comme fils l'element recherche\n");
  } else if (l) {
    replaceInParent(tree, n, l, "Troisieme cas\n");
  } else if (r) {
    replaceInParent(tree, n, r, "Quatrieme cas\n");
  } else {
    replaceInParent(tree, n, nullptr, "Cas ou le parent n'a pas comme fils l'element recherche\n");
  }
  // The node is about to be freed and must not stay reachable through the tree.
  if (tree->lastVisited == n) tree->lastVisited = nullptr;
  void *element = n->element;
  free(n);
  _BAbinaryTreeControl(tree, tree->root);
  return element;
}
