// Small helpers the desktop's source files share: node casts, the tree test,
// and the scopes of the wait cursor and of the lower pane's redraw lock.
#pragma once

#include <vector>

#include "Sl/SLnode.h"
#include "Sl/SLrecords.h"
#include "platform/win/controls/commctrl.h"
#include "ui/QyUITreeList.h"

namespace sldesktop {

constexpr int kUpperPane = 0;
constexpr int kLowerPane = 1;

inline SLnode *asNode(CQyUITreeListItem *item) { return static_cast<SLnode *>(item); }
inline SLnode *asNode(BAcomposite *item) { return static_cast<SLnode *>(item); }

// Not null and not taken out of the tree.
inline bool inTree(SLnode *node) { return node && !node->Has(CQyUITreeListItem::kDeleted); }

// The children of a node, each held while a walk calls hooks and
// connections that may take nodes out of the tree.
class HeldChildren {
 public:
  explicit HeldChildren(SLnode *parent) {
    for (BAcomposite *c = parent ? parent->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
      c->AddReference();
      m_nodes.push_back(asNode(c));
    }
  }
  ~HeldChildren() {
    for (SLnode *n : m_nodes) n->Release();
  }
  HeldChildren(const HeldChildren &) = delete;
  HeldChildren &operator=(const HeldChildren &) = delete;
  // Children still under parent.
  template <class F>
  void each(SLnode *parent, F f) {
    for (SLnode *n : m_nodes)
      if (inTree(n) && n->GetParent() == parent && !f(n)) return;
  }

 private:
  std::vector<SLnode *> m_nodes;
};

// The wait cursor for a scope.
class WaitCursor {
 public:
  WaitCursor() : m_previous(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(m_previous); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;

 private:
  HCURSOR m_previous;
};

// The lower pane's redraw locked for a scope.
class PaneLock {
 public:
  explicit PaneLock(CQyUITreeList *tree) : m_tree(tree) {
    if (m_tree) m_tree->LockPaneRedraw(kLowerPane);
  }
  ~PaneLock() {
    if (m_tree) m_tree->UnlockPaneRedraw(kLowerPane);
  }
  PaneLock(const PaneLock &) = delete;
  PaneLock &operator=(const PaneLock &) = delete;

 private:
  CQyUITreeList *m_tree;
};

// Frees a record's child list of the type.
inline void emptyChildList(DBobject *record, int32_t childType) {
  if (DBobject **head = SLgetChildListHead(record, childType)) SLfreeRecordList(head);
}

}  // namespace sldesktop
