/*
 * Exercises reference counting, child order and destruction of BAcomposite trees through a Node
 * subclass whose destructor records its name in a shared set. The fixture empties that set before
 * each test, so its contents show which nodes have died so far. A reference held on a node is also
 * counted on its ancestors, so the expected counts are sums over a subtree. Nodes come from new
 * and go away through Release or Remove, never through delete.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/BAcomposite.h"

namespace {

// Being a set, this would hide a second destruction under the same name, so names within one test
// are distinct.
std::set<std::string> g_destroyed;

struct Node : BAcomposite {
  explicit Node(std::string n, BAcomposite *p = nullptr) : BAcomposite(p), name(std::move(n)) {}
  ~Node() override { g_destroyed.insert(name); }
  std::string name;
};

// The backward walk prepends each name, so both strings are equal only if the next and previous
// links describe the same order.
std::string childNames(const BAcomposite *n) {
  std::string out;
  for (const BAcomposite *c = n->GetFirstChild(); c; c = c->GetNextSibling())
    out += static_cast<const Node *>(c)->name;
  std::string back;
  for (const BAcomposite *c = n->GetLastChild(); c; c = c->GetPrevSibling())
    back.insert(0, static_cast<const Node *>(c)->name);
  EXPECT_EQ(out, back) << "forward and backward links disagree";
  return out;
}

class BAcompositeTest : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed.clear(); }
};

TEST_F(BAcompositeTest, ReferencesAreMirroredOnAncestors) {
  Node *root = new Node("r");
  Node *parent = new Node("p");
  root->AddLast(parent, true);
  Node *child = new Node("c");
  parent->AddLast(child, true);
  // Root counts itself, p and c, which makes 3; parent counts itself and c, which makes 2.
  EXPECT_EQ(root->GetRefCount(), 3);
  EXPECT_EQ(parent->GetRefCount(), 2);

  EXPECT_EQ(child->AddReference(), 2);
  EXPECT_EQ(parent->GetRefCount(), 3);
  EXPECT_EQ(root->GetRefCount(), 4);
  EXPECT_EQ(child->Release(), 1);
  EXPECT_EQ(parent->GetRefCount(), 2);
  EXPECT_EQ(root->GetRefCount(), 3);

  // Detach takes the child's count off both ancestors but leaves the child its own reference, so
  // the test must still release it below.
  child->Detach();
  EXPECT_EQ(parent->GetRefCount(), 1);
  EXPECT_EQ(root->GetRefCount(), 2);
  EXPECT_EQ(child->GetRefCount(), 1);
  EXPECT_EQ(parent->GetFirstChild(), nullptr);
  EXPECT_EQ(parent->GetLastChild(), nullptr);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->GetPrevSibling(), nullptr);
  EXPECT_EQ(child->GetNextSibling(), nullptr);
  EXPECT_TRUE(g_destroyed.empty());

  child->Release();
  root->Remove();
  EXPECT_EQ(g_destroyed, (std::set<std::string>{"c", "p", "r"}));
}

TEST_F(BAcompositeTest, ConstructorLinksForCountingOnly) {
  Node *parent = new Node("p");
  Node *child = new Node("c", parent);
  // The constructor's parent argument adds to the count but does not put the node in the child
  // list; AddLast does that, and the count stays 2.
  EXPECT_EQ(parent->GetRefCount(), 2);
  EXPECT_EQ(parent->GetChildCount(), 0);
  parent->AddLast(child, false);
  EXPECT_EQ(parent->GetRefCount(), 2);
  EXPECT_EQ(childNames(parent), "c");
  parent->Remove();
  EXPECT_EQ(g_destroyed.size(), 2u);
}

// Re-attaching to the parent a node already has must change nothing, even when
// that node's references are all that keep the parent alive.
TEST_F(BAcompositeTest, SameParentAttachChangesNothing) {
  Node *parent = new Node("p");
  Node *child = new Node("c");
  parent->AddLast(child, true);
  parent->Release();  // only the child keeps the parent now
  EXPECT_EQ(parent->GetRefCount(), 1);

  // Taking the child's count off the parent before adding it back would pass through zero and
  // destroy the parent here.
  child->SetParent(parent);
  EXPECT_TRUE(g_destroyed.empty());
  EXPECT_EQ(parent->GetRefCount(), 1);

  // InsertAt attaches, then hands the same flag to AddLast, which attaches again.
  Node *second = new Node("s");
  // Index -1 appends. The count of 2 is one each for c and s; counting the double attach twice
  // would give 3.
  parent->InsertAt(second, -1, true);
  EXPECT_EQ(parent->GetRefCount(), 2);
  EXPECT_EQ(childNames(parent), "cs");

  second->Remove();
  EXPECT_EQ(g_destroyed, std::set<std::string>{"s"});
  child->Remove();  // the last reference on the parent goes with it
  EXPECT_EQ(g_destroyed, (std::set<std::string>{"s", "c", "p"}));
}

TEST_F(BAcompositeTest, InsertionOrder) {
  Node *p = new Node("p");
  Node *a = new Node("a"), *b = new Node("b"), *c = new Node("c"), *d = new Node("d");
  Node *e = new Node("e"), *f = new Node("f"), *g = new Node("g");
  p->InsertAt(a, 0, true);
  p->AddLast(c, true);
  EXPECT_EQ(childNames(p), "ac");
  p->InsertAt(d, 5, true);  // past the end: appended
  EXPECT_EQ(childNames(p), "acd");
  p->InsertAt(b, 1, true);  // index 1
  EXPECT_EQ(childNames(p), "abcd");
  p->InsertAt(e, 0, true);
  p->InsertBefore(e, f, true);
  p->InsertAfter(d, g, true);
  EXPECT_EQ(childNames(p), "feabcdg");
  // In "feabcdg" index 3 is b, so h lands just before it.
  p->InsertAt(new Node("h"), 3, true);
  EXPECT_EQ(childNames(p), "feahbcdg");
  EXPECT_EQ(p->GetChildCount(), 8);
  // One own reference plus one for each of the eight children.
  EXPECT_EQ(p->GetRefCount(), 9);

  EXPECT_TRUE(a->IsFollowingSibling(g));
  EXPECT_FALSE(a->IsPrecedingSibling(g));
  EXPECT_TRUE(g->IsSibling(f));
  EXPECT_FALSE(a->IsSibling(a));
  EXPECT_FALSE(p->IsDescendant(nullptr));
  EXPECT_TRUE(p->IsDescendant(g));

  p->RemoveChildren();
  EXPECT_EQ(p->GetChildCount(), 0);
  EXPECT_EQ(p->GetRefCount(), 1);
  EXPECT_EQ(g_destroyed.size(), 8u);
  p->Release();
  EXPECT_EQ(g_destroyed.size(), 9u);
}

TEST_F(BAcompositeTest, RemoveKeepsHeldNodesAlive) {
  Node *root = new Node("r");
  Node *mid = new Node("m");
  root->AddLast(mid, true);
  Node *held = new Node("h");
  Node *free1 = new Node("f");
  mid->AddLast(held, true);
  mid->AddLast(free1, true);
  Node *grand = new Node("g");
  held->AddLast(grand, true);
  EXPECT_TRUE(root->IsDescendant(grand));
  held->AddReference();  // someone else holds it
  // r, m, f and g hold one reference each and h holds two: 6 in all, seen at the root.
  EXPECT_EQ(root->GetRefCount(), 6);

  // Remove gives up one reference per node. The extra one on h remains, and its mirrored count
  // keeps m and r at 1.
  root->Remove();
  // The held node survives, unlinked, with its parent link still set, and so
  // do its ancestors whose counts it still carries.
  EXPECT_EQ(g_destroyed, (std::set<std::string>{"f", "g"}));
  EXPECT_EQ(held->GetParent(), mid);
  EXPECT_EQ(held->GetNextSibling(), nullptr);
  EXPECT_EQ(held->GetFirstChild(), nullptr);
  EXPECT_EQ(held->GetRefCount(), 1);
  EXPECT_EQ(mid->GetRefCount(), 1);
  EXPECT_EQ(root->GetRefCount(), 1);

  held->Release();
  EXPECT_EQ(g_destroyed, (std::set<std::string>{"f", "g", "h", "m", "r"}));
}

TEST_F(BAcompositeTest, MovingBetweenParents) {
  Node *a = new Node("a");
  Node *b = new Node("b");
  Node *c = new Node("c");
  a->AddLast(c, true);
  c->AddReference();
  EXPECT_EQ(a->GetRefCount(), 3);
  // Detaching first takes both of c's references off a, from 3 to 1; b then gains both and reaches
  // 3.
  c->Detach();
  b->AddFirst(c, true);
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(b->GetRefCount(), 3);
  c->Release();
  a->Release();
  EXPECT_EQ(g_destroyed, std::set<std::string>{"a"});
  b->Remove();
  EXPECT_EQ(g_destroyed.size(), 3u);
}

}  // namespace
