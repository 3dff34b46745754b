// One pane of the tree-list: a report list control whose rows carry the
// addresses of tree-list items, with the layout of its column sets.
#pragma once

#include <stdint.h>

#include "platform/mfc/afxcmn.h"
#include "ui/QyUITreeListColumn.h"

class CQyUITreeList;
class CQyUITreeListItem;

class CQyUITreeListPane : public CListCtrl {
 public:
  CQyUITreeListPane();
  ~CQyUITreeListPane() override;

  // The row whose data is item, searched from start (-1: 0) to the last row
  // (direction >= 0) or from min(start, last) down to 0; -1 when there is
  // none or the item has no row.
  int FindRow(const CQyUITreeListItem *item, int start, int direction) const;
  CQyUITreeListColumnLayout &GetLayout() { return m_layout; }

  CQyUITreeList *m_treeList = nullptr;
  int32_t m_paneIndex = 0;
  BOOL m_glyphsShown = FALSE;
  CQyUITreeListColumnLayout m_layout;
};
