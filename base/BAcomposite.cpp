/*
 * Keeps a tree of nodes as doubly linked sibling lists under a parent, with lifetimes driven by
 * reference counts. Taking or giving back a reference on a node repeats the step on its parent and
 * so on up to the root, so a parent's count covers its own references and those of the children
 * attached to it. The insert methods settle the parent through SetParent first and then link the
 * child; Detach and Remove undo the links first, while the parent pointer is still there to
 * correct the ends of the parent's list.
 */
#include "base/BAcomposite.h"

BAcomposite::BAcomposite(BAcomposite *parentNode)
    : parent(nullptr),
      prevSibling(nullptr),
      nextSibling(nullptr),
      firstChild(nullptr),
      lastChild(nullptr),
      refCount(1) {
  // refCount is already 1 here, so the parent gains one count. The node is not linked into the
  // parent's child list by this.
  SetParent(parentNode);
}

BAcomposite::~BAcomposite() {}

void BAcomposite::SetParent(BAcomposite *newParent) {
  // Same parent: moving the counts off and back on could destroy it when
  // this node's references are all that keep it alive.
  if (newParent == parent) return;
  if (parent) {
    BAcomposite *old = parent;
    // One release for each reference held here: with a refCount of 3, the old parent and each of
    // its ancestors lose 3.
    for (int32_t i = 0; i < refCount; ++i) old->Release();
  }
  parent = newParent;
  if (newParent)
    for (int32_t i = 0; i < refCount; ++i) newParent->AddReference();
}

void BAcomposite::attachTo(BAcomposite *child, bool attach) {
  // With attach false only the links change, so the parent and its counts must already be set, as
  // the constructor can do.
  if (attach) child->SetParent(this);
}

void BAcomposite::AddFirst(BAcomposite *child, bool attach) {
  attachTo(child, attach);
  if (!firstChild) {
    firstChild = lastChild = child;
  } else {
    child->nextSibling = firstChild;
    firstChild->prevSibling = child;
    firstChild = child;
  }
}

void BAcomposite::AddLast(BAcomposite *child, bool attach) {
  attachTo(child, attach);
  if (!lastChild) {
    firstChild = lastChild = child;
  } else {
    child->prevSibling = lastChild;
    lastChild->nextSibling = child;
    lastChild = child;
  }
}

void BAcomposite::InsertBefore(BAcomposite *reference, BAcomposite *child, bool attach) {
  attachTo(child, attach);
  child->nextSibling = reference;
  // Read before the next line overwrites it. The reference must be a non-null child of this node.
  child->prevSibling = reference->prevSibling;
  reference->prevSibling = child;
  if (child->prevSibling)
    child->prevSibling->nextSibling = child;
  else
    firstChild = child;
}

void BAcomposite::InsertAfter(BAcomposite *reference, BAcomposite *child, bool attach) {
  attachTo(child, attach);
  child->prevSibling = reference;
  child->nextSibling = reference->nextSibling;
  reference->nextSibling = child;
  if (child->nextSibling)
    child->nextSibling->prevSibling = child;
  else
    lastChild = child;
}

void BAcomposite::InsertAt(BAcomposite *child, int32_t position, bool attach) {
  attachTo(child, attach);
  if (!firstChild) {
    firstChild = lastChild = child;
    return;
  }
  if (position < 0) {
    AddLast(child, attach);
  } else if (position == 0) {
    AddFirst(child, attach);
  } else {
    BAcomposite *at = firstChild;
    // Position 2 over A, B, C stops at B, so the child gets index 2.
    for (int32_t i = 1; i < position && at; ++i) at = at->nextSibling;
    if (at)
      InsertAfter(at, child, attach);
    else
      AddLast(child, attach);
  }
}

int32_t BAcomposite::GetChildCount() const {
  int32_t n = 0;
  for (const BAcomposite *c = firstChild; c; c = c->nextSibling) ++n;
  return n;
}

bool BAcomposite::IsDescendant(const BAcomposite *node) const {
  if (!node) return false;
  for (const BAcomposite *c = firstChild; c; c = c->nextSibling)
    if (c == node || c->IsDescendant(node)) return true;
  return false;
}

bool BAcomposite::IsSibling(const BAcomposite *node) const {
  return IsFollowingSibling(node) || IsPrecedingSibling(node);
}

bool BAcomposite::IsFollowingSibling(const BAcomposite *node) const {
  for (const BAcomposite *c = nextSibling; c; c = c->nextSibling)
    if (c == node) return true;
  return false;
}

bool BAcomposite::IsPrecedingSibling(const BAcomposite *node) const {
  for (const BAcomposite *c = prevSibling; c; c = c->prevSibling)
    if (c == node) return true;
  return false;
}

void BAcomposite::unlinkFromSiblings() {
  if (prevSibling) prevSibling->nextSibling = nextSibling;
  if (nextSibling) nextSibling->prevSibling = prevSibling;
  if (parent) {
    if (parent->firstChild == this) parent->firstChild = nextSibling;
    if (parent->lastChild == this) parent->lastChild = prevSibling;
  }
  prevSibling = nextSibling = nullptr;
}

void BAcomposite::Detach() {
  unlinkFromSiblings();
  SetParent(nullptr);
}

void BAcomposite::Remove() {
  for (BAcomposite *c = firstChild; c;) {
    // Saved first, because Remove clears the sibling links and may delete c.
    BAcomposite *next = c->nextSibling;
    c->Remove();
    c = next;
  }
  unlinkFromSiblings();
  Release();
}

void BAcomposite::RemoveChildren() {
  for (BAcomposite *c = firstChild; c;) {
    BAcomposite *next = c->nextSibling;
    c->Remove();
    c = next;
  }
  firstChild = lastChild = nullptr;
}

int32_t BAcomposite::AddReference() {
  int32_t n = ++refCount;
  if (parent) parent->AddReference();
  return n;
}

int32_t BAcomposite::Release() {
  // Copied before the delete, since the member is gone afterwards. Releasing the parent last lets
  // it outlive the child's destructor.
  BAcomposite *p = parent;
  int32_t n = --refCount;
  if (n == 0) delete this;
  if (p) p->Release();
  return n;
}
