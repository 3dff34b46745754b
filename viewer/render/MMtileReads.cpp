/*
 * Walks a page's tiles under the pixel reader's lock, raising the read of each frame that belongs
 * to an image node.
 */
#include "viewer/render/MMtileReads.h"

#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/render/MMirc.h"

void MMraiseTileReads(CQyOriginalImage *images, CMMircList *tiles) {
  if (!images || !tiles || !images->HasOpenFiles()) return;
  CBgndPixelReader &reader = CMMimageNode::GetReader();
  // Held over the whole walk; the loop has no return, so Unlock below is always reached.
  reader.Lock();
  for (POSITION pos = tiles->GetHeadPosition(); pos;) {
    CIrc *tile = tiles->GetNextIrc(pos);
    MMseriesFrameLink *frame = tile ? MMgetSeriesFrameLink(tile->GetFrame()) : nullptr;
    auto *node = frame ? dynamic_cast<CMMimageNode *>(frame->GetFrameNode()) : nullptr;
    // Empty tiles and other node types are not marked modified either.
    if (!node) continue;
    node->RaiseReadPriority(frame->GetFrameIndex());
    tile->SetModified(1);
  }
  reader.Unlock();
}
