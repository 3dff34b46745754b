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
  explicit SLnodeSelectionEntry(SLnode *node)
      : SLselectionEntry(node ? static_cast<imageOB *>(node->GetRecord()) : nullptr), m_node(node) {
    if (m_node) m_node->AddReference();
  }
  SLnode *GetNode() const { return m_node; }
  void ForgetNode() {
    SLnode *node = m_node;
    m_node = nullptr;
    if (node) node->Release();
  }

 protected:
  ~SLnodeSelectionEntry() override { ForgetNode(); }

 private:
  SLnode *m_node;
};
