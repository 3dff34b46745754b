// Presentation-state texts and graphics of a tile as annotation shapes.
#include "app/QyPresentationGraphics.h"
#include "app/QyWinView.h"
#include "graphics/GRcore.h"
#include "viewer/model/QyOriginalFrame.h"
#include "viewer/render/MMirc.h"

// Hands a tile's presentation drawing and point mapping to free functions, and looks up
// presentation states through the tile's frame.
void CQyWinView::ApplyPresentationGraphics(CIrc *tile) { QyApplyPresentationGraphics(this, tile); }

BOOL CQyWinView::DisplayToImagePoint(CIrc *tile, double *x, double *y) {
  if (!x || !y) return FALSE;
  // Work on a copy, so a failed mapping leaves the caller's x and y unchanged.
  GRpoint p{*x, *y};
  if (!QyDisplayToImagePoint(tile, p)) return FALSE;
  *x = p.x;
  *y = p.y;
  return TRUE;
}

DCODpresentationStateList *CQyWinView::GetPresentationStates(CIrc *tile) {
  // The cast gives null for a missing frame or one of another class, so callers must expect null.
  auto *frame = tile ? dynamic_cast<CQyOriginalFrame *>(tile->GetFrame()) : nullptr;
  return frame ? frame->GetPresentationStates() : nullptr;
}
