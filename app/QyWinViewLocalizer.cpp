// Localizer planes, lines and the scout image of the series view.
#include "app/QyWinView.h"

CMMlocalizerState *CQyWinView::GetLocalizerState() { return nullptr; }

void CQyWinView::PublishLocalizerPlanes(CIrc *) {}

BOOL CQyWinView::ShowsLocalizerLines() { return FALSE; }

void CQyWinView::DrawLocalizerLines(CDC *) {}

BOOL CQyWinView::LoadLocalizerImage() { return m_nLocalizerImageState == LocalizerAttached; }

void CQyWinView::OnLocalizerOption(UINT) {}

LRESULT CQyWinView::OnLocalizerDecoded(WPARAM, LPARAM) { return -1; }
