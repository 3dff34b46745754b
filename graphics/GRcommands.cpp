// The manager's editing commands over the selection of the active frame.
#include "dicom/BAorientation.h"
#include "graphics/GRgroup.h"
#include "graphics/GRmanager.h"
#include "platform/mfc/afxwin.h"

namespace {

// GetNext moves p on before step runs, so step may delete the shape it is handed without upsetting
// the walk.
template <class Step>
void eachShape(CObList &list, Step step) {
  for (POSITION p = list.GetHeadPosition(); p;) step(static_cast<CGRcore *>(list.GetNext(p)));
}

template <class Step>
void eachFrame(GRframeMap &frames, Step step) {
  POSITION p = frames.GetStartPosition();
  while (p) {
    GRviewKey key;
    CGRframe *frame;
    frames.GetNextAssoc(p, key, frame);
    step(frame);
  }
}

// Serves mirroring as well as rotation, because both enums use the values 1 and 2: left and right
// swap, and so do GRmirrorTopBottom and GRmirrorLeftRight. Renumbering one enum would break
// MirrorSelection. Other values pass through unchanged.
int otherDirection(int direction) {
  if (direction == GRrotateLeft) return GRrotateRight;
  if (direction == GRrotateRight) return GRrotateLeft;
  return direction;
}

// Every selected shape turns; FALSE without a selection or when one of
// them refused.
template <class Turn>
BOOL turnSelection(CGRmanager &manager, Turn turn) {
  CObList selected;
  manager.GetSelectedShapes(selected);
  if (selected.IsEmpty()) return FALSE;
  BOOL all = TRUE;
  eachShape(selected, [&](CGRcore *shape) {
    // A refusal neither stops the walk nor undoes earlier turns. With three shapes of which the
    // second would leave the image, the first and third end up turned and the result is FALSE.
    if (!turn(shape)) all = FALSE;
  });
  return all;
}

}  // namespace

void CGRmanager::ApplyColorToSelection() {
  if (m_active) m_active->SetSelectionColor(GRsettings().color);
}

void CGRmanager::ApplyLineWidthToSelection() {
  if (m_active) m_active->SetSelectionLineWidth(GRsettings().CurrentLineWidth());
}

void CGRmanager::ApplyTextSizeToSelection() {
  if (m_active) m_active->SetSelectionTextSize(GRsettings().CurrentTextSize());
}

void CGRmanager::ApplyArrowStyleToSelection() {
  if (m_active) m_active->SetSelectionArrowStyle(GRsettings().arrowStyle);
}

// The caller owns the copies. RemoveAll drops pointers without deleting the shapes behind them, so
// whatever destination held must be released beforehand. An empty source leaves destination
// untouched; a failure midway returns FALSE with the copies made so far still in the list.
BOOL CGRmanager::CloneShapes(CObList &source, CObList &destination) {
  if (source.IsEmpty()) return FALSE;
  destination.RemoveAll();
  for (POSITION p = source.GetHeadPosition(); p;) {
    CGRcore *from = static_cast<CGRcore *>(source.GetNext(p));
    CGRcore *copy = NewShape(from->GetType());
    if (!copy) return FALSE;
    if (!copy->CopyFrom(from)) {
      delete copy;
      return FALSE;
    }
    destination.AddTail(copy);
  }
  return TRUE;
}

CGRcoreGroup *CGRmanager::MakeGroup(CObList &shapes) {
  CGRcore *first = nullptr;
  for (POSITION p = shapes.GetHeadPosition(); p && !first;) {
    CGRcore *shape = static_cast<CGRcore *>(shapes.GetNext(p));
    // Shapes with an observer stay out of groups. The first one without seeds the group, and the
    // walk further down adds the rest.
    if (!shape->m_observer) first = shape;
  }
  if (!first) return nullptr;
  CGRcoreGroup *group = DYNAMIC_DOWNCAST(CGRcoreGroup, NewShape(GRshapeGroup));
  if (!group) return nullptr;
  // Until InitFromFirst succeeds the group is in no list, so a plain delete is enough to discard
  // it.
  if (!group->InitFromFirst(GRnextShapeId(), this, first)) {
    delete group;
    return nullptr;
  }
  eachShape(shapes, [&](CGRcore *shape) {
    if (shape != first && !shape->m_observer) group->AddMember(shape, TRUE);
  });
  m_shapes.AddTail(group);
  // A group twin takes its members' twins out of the frame's lists.
  AddShapeToOtherFrames(group, nullptr);
  RefreshAllShapes(FALSE);
  return group;
}

BOOL CGRmanager::GroupSelection() {
  CObList selected;
  GetSelectedShapes(selected);
  CGRcoreGroup *group = MakeGroup(selected);
  if (!group) return FALSE;
  if (m_active)
    if (CGRui *twin = group->FindTwinInFrame(m_active)) m_active->Select(twin, FALSE, FALSE);
  return TRUE;
}

void CGRmanager::UngroupSelection() {
  CObList work;
  GetSelectedShapes(work);
  for (POSITION p = work.GetHeadPosition(); p;) {
    POSITION at = p;
    CGRcoreGroup *group = DYNAMIC_DOWNCAST(CGRcoreGroup, static_cast<CObject *>(work.GetNext(p)));
    if (!group) continue;
    // The group leaves the manager's list before it is dissolved and deleted. The walk then starts
    // again at the head; as each restart follows the removal of one entry, it comes to an end, and
    // plain shapes are just passed over again.
    work.RemoveAt(at);
    RemoveFromShapeList(group);
    group->Dissolve();
    delete group;
    p = work.GetHeadPosition();
  }
}

BOOL CGRmanager::CopySelection() {
  CObList selected;
  GetSelectedShapes(selected);
  // Runs before cloning because CloneShapes would merely drop the old pointers. With nothing
  // selected it has run as well, and the result is FALSE.
  GRclearClipboard();
  return CloneShapes(selected, GRshapeClipboard());
}

void CGRmanager::BringSelectionToFront() {
  CObList selected;
  GetSelectedShapes(selected);
  if (!selected.IsEmpty()) eachFrame(m_frames, [&](CGRframe *f) { f->BringToFront(selected); });
}

void CGRmanager::SendSelectionToBack() {
  CObList selected;
  GetSelectedShapes(selected);
  if (!selected.IsEmpty()) eachFrame(m_frames, [&](CGRframe *f) { f->SendToBack(selected); });
}

BOOL CGRmanager::RotateSelection(int direction) {
  // No active frame counts as success, whereas an active frame with an empty selection gives
  // FALSE.
  if (!m_active) return TRUE;
  CImageOrientation shown;
  shown.Set(m_active->m_orientation);
  // A reflected display turns the other way round on the screen.
  if (shown.IsMirrored()) direction = otherDirection(direction);
  return turnSelection(*this, [&](CGRcore *shape) { return shape->RotateAboutCentre(direction); });
}

BOOL CGRmanager::MirrorSelection(int direction) {
  if (!m_active) return TRUE;
  CImageOrientation shown;
  shown.Set(m_active->m_orientation);
  // With the axes swapped the image's vertical runs across the screen.
  if (shown.IsTransposed()) direction = otherDirection(direction);
  return turnSelection(*this, [&](CGRcore *shape) { return shape->MirrorAboutCentre(direction); });
}

void CGRmanager::SetSelectionSingleImage(BOOL single) {
  CObList selected;
  GetSelectedShapes(selected);
  if (selected.IsEmpty()) return;
  GRviewKeyList own;
  own.AddTail(m_active ? m_active->m_key : GRviewKey());
  eachShape(selected, [&](CGRcore *shape) {
    // On first, so that the unforced sync below runs for a shape free of
    // observers; the final value comes last.
    BOOL old = shape->SetAllImages(TRUE);
    // The flag has just been set, so this fails exactly for a shape with an observer, which gets
    // its old flag back and is otherwise left alone.
    if (!shape->IsAllImagesFree()) {
      shape->SetAllImages(old);
      return;
    }
    shape->SyncTwins(single ? own : m_keys, FALSE);
    // The keys stay, so the shape still belongs to its images while its twins are made anew. The
    // old twin in the active frame is gone with its selection, hence the Select below.
    shape->DeleteTwins(FALSE);
    AddShapeToOtherFrames(shape, nullptr);
    if (m_active)
      if (CGRui *twin = shape->FindTwinInFrame(m_active)) m_active->Select(twin, FALSE, FALSE);
    // With single set, this clears the flag, and later unforced SyncTwins calls then leave the
    // shape's list of images alone.
    shape->SetAllImages(!single);
    shape->TellOwner(GRchangeChanged);
  });
}
