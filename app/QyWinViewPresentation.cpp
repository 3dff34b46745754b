// Presentation-state texts and graphics of a tile as annotation shapes.
#include "app/QyPresentationGraphics.h"
#include "app/QyWinView.h"
#include "graphics/GRcore.h"

void CQyWinView::ApplyPresentationGraphics(CIrc *tile) { QyApplyPresentationGraphics(this, tile); }

BOOL CQyWinView::DisplayToImagePoint(CIrc *tile, double *x, double *y) {
  if (!x || !y) return FALSE;
  GRpoint p{*x, *y};
  if (!QyDisplayToImagePoint(tile, p)) return FALSE;
  *x = p.x;
  *y = p.y;
  return TRUE;
}
