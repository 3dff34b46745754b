// Presentation-state texts and graphics of a tile as annotation shapes.
#include "app/QyWinView.h"

void CQyWinView::ApplyPresentationGraphics(CIrc *) {}

BOOL CQyWinView::DisplayToImagePoint(CIrc *, double *, double *) { return FALSE; }
