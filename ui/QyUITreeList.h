// The two-pane tree-list: what its items ask of it so far (the detail pane
// and the panes by index). The panes are its own once made.
#pragma once

#include <stdint.h>

#include "ui/QyUITreeListPane.h"

class CQyUITreeList {
 public:
  // Detail pane index meaning none.
  static constexpr int32_t kNoDetailPane = 100000;

  CQyUITreeList();
  CQyUITreeList(const CQyUITreeList &) = delete;
  CQyUITreeList &operator=(const CQyUITreeList &) = delete;
  virtual ~CQyUITreeList();

  // Items of pane p are detail sources when p + 1 is this index.
  void SetDetailPane(int index) { m_detailPane = index; }
  int GetDetailPane() const { return m_detailPane; }
  // Whether the pane draws and hit-tests expand glyphs.
  void SetPaneGlyphs(int shown, int pane);
  // Null for an index outside the panes made.
  CQyUITreeListPane *GetPane(int pane) const;

 protected:
  int32_t m_detailPane = kNoDetailPane;
  int32_t m_paneCount = 0;
  CQyUITreeListPane *m_panes = nullptr;  // owned, m_paneCount of them
};
