#include "ui/QyUITreeListPane.h"

#include <algorithm>

#include "ui/QyUITreeListItem.h"

CQyUITreeListPane::CQyUITreeListPane() = default;

CQyUITreeListPane::~CQyUITreeListPane() = default;

int CQyUITreeListPane::FindRow(const CQyUITreeListItem *item, int start, int direction) const {
  if (!item || !item->Has(CQyUITreeListItem::kHasRow) || !GetSafeHwnd()) return -1;
  const int last = GetItemCount() - 1;
  if (start < 0) start = 0;
  const auto data = reinterpret_cast<DWORD_PTR>(item);
  if (direction >= 0) {
    for (int row = start; row <= last; ++row)
      if (GetItemData(row) == data) return row;
  } else {
    for (int row = std::min(start, last); row >= 0; --row)
      if (GetItemData(row) == data) return row;
  }
  return -1;
}
