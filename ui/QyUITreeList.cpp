#include "ui/QyUITreeList.h"

CQyUITreeList::CQyUITreeList() = default;

CQyUITreeList::~CQyUITreeList() { delete[] m_panes; }

void CQyUITreeList::SetPaneGlyphs(int shown, int pane) {
  if (CQyUITreeListPane *p = GetPane(pane)) p->m_glyphsShown = shown ? TRUE : FALSE;
}

CQyUITreeListPane *CQyUITreeList::GetPane(int pane) const {
  if (!m_panes || pane < 0 || pane >= m_paneCount) return nullptr;
  return &m_panes[pane];
}
