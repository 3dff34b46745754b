/*
 * Finds the link interfaces by run-time cross-cast, which yields null for a null pointer.
 */
#include "viewer/model/MMnodeLinks.h"

#include "Sl/SLnode.h"
#include "viewer/model/MMframe.h"

MMimageNodeLink *MMgetImageNodeLink(SLnode *node) { return dynamic_cast<MMimageNodeLink *>(node); }

MMseriesFrameLink *MMgetSeriesFrameLink(CMMframe *frame) {
  return dynamic_cast<MMseriesFrameLink *>(frame);
}
