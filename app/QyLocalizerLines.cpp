/*
 * Shares image planes between views through a localizer manager and draws them as lines over the
 * tiles of other views. A view publishes its planes under its window handle; drawing reads them
 * back, skips those with the drawing view's own handle and keeps those in the tile's frame of
 * reference. Separately, it finds the scout image node a series names and switches off a node's
 * flags for the life of an object.
 */
#include "app/QyLocalizerLines.h"

#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "Sl/SLconnection.h"
#include "Sl/SLnode.h"
#include "platform/mfc/afxwin.h"
#include "viewer/model/MMframe.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/render/MMirc.h"
#include "viewer/render/MMlocalizer.h"
#include "viewer/views/MMmosaicGrid.h"
#include "viewer/views/MMviewMosaic.h"

namespace {

// The frame of reference of frame's image; empty when unknown.
CString referenceOf(CMMframe *frame) {
  // Stays empty for a null frame or an owner that is not a CMMimage.
  CString uid;
  CMMimage *image = frame ? dynamic_cast<CMMimage *>(frame->GetOwner()) : nullptr;
  if (image) image->GetFrameOfReferenceUID(uid);
  return uid;
}

}  // namespace

// Only the last manager call of the enabled groups passes true for redraw, so one publish does not
// redraw repeatedly. With all and current set, for example, each AddPlane gets false and
// SetCurrentPlane gets true.
void QyPublishLocalizerPlanes(CMMlocalizerManager *manager, const QyLocalizerSwitches &switches,
                              CMMviewMosaic *view, CIrc *tile) {
  if (!manager || !view) return;
  HWND self = view->GetSafeHwnd();
  CMMmosaicGrid *grid = view->GetGrid();
  if (switches.all) {
    manager->ClearPlanes(false);
    // The tiles are gathered first because the loop below must know which one is last.
    std::vector<CIrc *> tiles;
    if (grid) {
      POSITION column = nullptr, position = nullptr;
      grid->GetStartPosition(&column, &position);
      while (column) {
        if (CIrc *t = grid->GetNextTile(&column, &position)) tiles.push_back(t);
      }
    }
    const bool redraw = !switches.firstLast && !switches.current;
    for (size_t i = 0; i < tiles.size(); ++i)
      manager->AddPlane(tiles[i], self, redraw && i + 1 == tiles.size());
  }
  if (switches.firstLast) {
    // Without a grid both bounds are set to null, so planes published earlier do not linger.
    manager->SetFirstPlane(grid ? grid->GetFirstTile() : nullptr, self);
    manager->SetLastPlane(grid ? grid->GetLastTile() : nullptr, self, !switches.current);
  }
  if (switches.current) manager->SetCurrentPlane(tile ? tile : view->GetCurrentTile(), self, true);
}

void QyDrawLocalizerLines(CMMlocalizerManager *manager, CMMviewMosaic *view, HDC dc, SIZE monitor) {
  CDIBlayout *layout = view ? view->GetLayout() : nullptr;
  if (!manager || !layout || !dc || !layout->GetIrcList()) return;
  CMMimagePlane *current = manager->GetCurrentPlane();
  CMMimagePlane *first = manager->GetFirstPlane();
  CMMimagePlane *last = manager->GetLastPlane();
  if (!current && !first && !last && manager->GetPlaneCount() == 0) return;
  HWND self = view->GetSafeHwnd();
  const POINT offset = view->GetLayoutOffset();
  CMMircList *tiles = layout->GetIrcList();
  int32_t index = 0;
  for (POSITION p = tiles->GetHeadPosition(); p;) {
    CIrc *tile = tiles->GetNextIrc(p);
    // Counted before any tile is skipped, so the index stays in step with the list; the first tile
    // is 1.
    ++index;
    CMMframe *frame = tile ? tile->GetFrame() : nullptr;
    if (!frame) continue;
    const CString reference = referenceOf(frame);
    // An unknown frame of reference must stop here, or it would equal that of another unknown
    // plane in the comparison below.
    if (reference.IsEmpty()) continue;
    RECT clip = layout->GetTileRect(index);
    OffsetRect(&clip, offset.x, offset.y);
    CMMimagePlane target;
    MMlocalizerLine line;
    // The tile's share of the line is set up once; draw then changes only kind, label and other
    // for each plane.
    MMaimLocalizerLine(line, target, frame);
    line.dc = dc;
    line.tile = tile;
    line.clip = clip;
    line.sizeA = monitor.cx;
    line.sizeB = monitor.cy;
    // Another view's plane of another frame in the same frame of reference.
    auto draw = [&](const CMMimagePlane *plane, int32_t kind, int32_t highlight) {
      if (!plane || plane->m_view == self || plane->GetFrame() == frame ||
          referenceOf(plane->GetFrame()) != reference)
        return;
      line.kind = kind;
      line.label = highlight;
      line.other = plane;
      MMdrawLocalizerLine(line);
    };
    // GetNextPlane moves position on and sets it to -1 at the end. The body runs at least once,
    // and draw ignores a null plane.
    for (int position = 0; position != -1;)
      draw(manager->GetNextPlane(position), MM_LOCALIZER_FURTHER, 0);
    // The bounds are drawn only as a pair; one alone is left out.
    if (first && last) {
      draw(first, MM_LOCALIZER_BOUND, 1);
      draw(last, MM_LOCALIZER_BOUND, 1);
    }
    // Drawn last, so the current plane's line lies over the others.
    draw(current, MM_LOCALIZER_CURRENT, 1);
  }
}

// --- the scout image ---------------------------------------------------------------------

namespace {

// Connections whose series may name a scout image to search.
bool searchesLocalizer(int32_t kind) { return kind == 0 || kind == 2; }

SLnode *parentOf(SLnode *node) { return node ? static_cast<SLnode *>(node->GetParent()) : nullptr; }

}  // namespace

const char kQyNoLocalizer[] = "NO LOCALIZER";

// Goes from the series record to its localizer's UID, then searches the parent study for an image
// with that UID. Null at any step, or a connection kind other than 0 or 2, gives null.
SLnode *QyFindLocalizerImageNode(SLnode *series) {
  SLconnection *connection = series ? series->GetConnection() : nullptr;
  if (!connection || !searchesLocalizer(connection->GetKind())) return nullptr;
  DBobject *record = series->GetRecord();
  // This type check is what makes the cast to seriesOB below valid.
  if (!record || record->objectType != DB_Series) return nullptr;
  const seriesLocalizerOB *localizer = static_cast<seriesOB *>(record)->localizers;
  if (!localizer) return nullptr;
  const char *uid = localizer->referencedUid[0] ? localizer->referencedUid : kQyNoLocalizer;
  SLnode *study = parentOf(series);
  return study ? study->FindByUid(uid, DB_Image) : nullptr;
}

// The setters hand back the previous value, which is kept for the destructor. Node and parent must
// outlive this object, as the destructor writes to both.
QyClearedNodeFlags::QyClearedNodeFlags(SLnode *node) : m_node(node), m_parent(parentOf(node)) {
  if (!m_node) return;
  m_directLoad = m_node->SetDirectLoad(false);
  m_frameItems = m_node->SetFrameItems(false);
  if (m_parent) m_parentFrameItems = m_parent->SetFrameItems(false);
  m_hasChildren = m_node->HasChildren();
  m_node->SetHasChildren(false);
}

// Restores in the reverse order of the constructor; with a null node nothing was saved.
QyClearedNodeFlags::~QyClearedNodeFlags() {
  if (!m_node) return;
  m_node->SetHasChildren(m_hasChildren);
  if (m_parent) m_parent->SetFrameItems(m_parentFrameItems);
  m_node->SetFrameItems(m_frameItems);
  m_node->SetDirectLoad(m_directLoad);
}
