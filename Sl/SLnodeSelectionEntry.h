// The desktop's selection entry: one image record and the image node it was
// made for.
//
// Ownership: holds one reference on the node until it forgets it (the
// desktop's callback does once it has handled the entry; the destructor
// otherwise).
#pragma once

#include "Sl/SLnode.h"
#include "Sl/SLselectionList.h"

class SLnodeSelectionEntry : public SLselectionEntry {
 public:
  // readBefore: the node's image was read before the list was made (its
  // window closed since); the list hands it over done, its details as
  // they are.
  explicit SLnodeSelectionEntry(SLnode *node, bool readBefore = false)
      : SLselectionEntry(node ? static_cast<imageOB *>(node->GetRecord()) : nullptr),
        m_node(node),
        m_readBefore(readBefore) {
    if (m_node) m_node->AddReference();
    SetDone(readBefore);
  }
  SLnode *GetNode() const { return m_node; }
  bool IsReadBefore() const { return m_readBefore; }
  void ForgetNode() {
    SLnode *node = m_node;
    m_node = nullptr;
    if (node) node->Release();
  }

 protected:
  ~SLnodeSelectionEntry() override { ForgetNode(); }

 private:
  SLnode *m_node;
  bool m_readBefore;
};
