// Localizer lines between series views: which planes the active view
// publishes into the main frame's localizer manager, and how a view draws
// the planes of the other views over its own tiles. A view never draws
// lines of its own planes, nor a plane of the frame a tile shows. UI thread
// only.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

class CIrc;
class CMMlocalizerManager;
class CMMviewMosaic;

// The main frame's three switches: the lines of every plane of the active
// view, of its first and last planes, of its current plane.
struct QyLocalizerSwitches {
  int32_t all = 0;
  int32_t firstLast = 0;
  int32_t current = 0;
  bool Any() const { return all || firstLast || current; }
};

// view (the active view) publishes its planes by the switches, in this
// order: every tile of its grid column by column, the grid's first and last
// tiles, then tile (null: the layout's current tile) as the current plane.
// The last step that runs redraws the views involved.
void QyPublishLocalizerPlanes(CMMlocalizerManager *manager, const QyLocalizerSwitches &switches,
                              CMMviewMosaic *view, CIrc *tile);

// Draws the manager's planes that other views show over the tiles of view
// whose frame shares the plane's frame of reference: the listed planes
// (dashed, no label), the first and last planes (when both exist) and the
// current plane. monitor: the size of the view's screen, which sets the
// pens' width.
void QyDrawLocalizerLines(CMMlocalizerManager *manager, CMMviewMosaic *view, HDC dc, SIZE monitor);

class SLnode;

// The text a series without localizer reference searches for.
extern const char kQyNoLocalizer[];

// The node of the series' scout image: the first localizer reference of the
// series record, among the images of the series' study. Null on a
// connection of another kind than 0 and 2, for a series without reference
// or when its study holds no such image.
SLnode *QyFindLocalizerImageNode(SLnode *series);

// The four flags a synchronous open of an image node needs cleared (the
// node's direct-load and frame-items flags, its parent's frame-items flag,
// its has-children flag), kept here and restored in reverse order when this
// goes, whatever the open did.
class QyClearedNodeFlags {
 public:
  explicit QyClearedNodeFlags(SLnode *node);
  ~QyClearedNodeFlags();
  QyClearedNodeFlags(const QyClearedNodeFlags &) = delete;
  QyClearedNodeFlags &operator=(const QyClearedNodeFlags &) = delete;

 private:
  SLnode *m_node;
  SLnode *m_parent;
  bool m_directLoad = false, m_frameItems = false, m_parentFrameItems = false;
  bool m_hasChildren = false;
};
