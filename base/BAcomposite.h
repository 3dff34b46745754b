// Base of every tree whose nodes are shared by reference count. Every
// reference held on a node is also counted on its parent and so on every
// ancestor: a parent cannot die while an attached child is still held.
#pragma once

#include <stdint.h>

class BAcomposite {
 public:
  explicit BAcomposite(BAcomposite *parent = nullptr);
  BAcomposite(const BAcomposite &) = delete;
  BAcomposite &operator=(const BAcomposite &) = delete;

  // Moves this node's counted references from the current parent to the new
  // one. Sibling links are not touched.
  virtual void SetParent(BAcomposite *newParent);
  // position -1 appends; n >= 1 gives the child index n (appends past the end).
  virtual void InsertAt(BAcomposite *child, int32_t position, bool attach);
  virtual void AddFirst(BAcomposite *child, bool attach);
  virtual void AddLast(BAcomposite *child, bool attach);
  virtual void InsertBefore(BAcomposite *reference, BAcomposite *child, bool attach);
  virtual void InsertAfter(BAcomposite *reference, BAcomposite *child, bool attach);
  virtual int32_t GetChildCount() const;
  virtual bool IsDescendant(const BAcomposite *node) const;
  virtual bool IsSibling(const BAcomposite *node) const;
  virtual bool IsFollowingSibling(const BAcomposite *node) const;
  virtual bool IsPrecedingSibling(const BAcomposite *node) const;
  // Leaves the tree; the node keeps its own references and stays alive.
  virtual void Detach();
  // Leaves the tree and gives up the tree's reference (children first).
  virtual void Remove();
  virtual void RemoveChildren();
  virtual int32_t AddReference();
  virtual int32_t Release();
  virtual ~BAcomposite();

  BAcomposite *GetParent() const { return parent; }
  BAcomposite *GetPrevSibling() const { return prevSibling; }
  BAcomposite *GetNextSibling() const { return nextSibling; }
  BAcomposite *GetFirstChild() const { return firstChild; }
  BAcomposite *GetLastChild() const { return lastChild; }
  int32_t GetRefCount() const { return refCount; }

 protected:
  BAcomposite *parent;
  BAcomposite *prevSibling;
  BAcomposite *nextSibling;
  BAcomposite *firstChild;
  BAcomposite *lastChild;
  int32_t refCount;

 private:
  void attachTo(BAcomposite *child, bool attach);
  void unlinkFromSiblings();
};
