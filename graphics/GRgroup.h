// Groups (type 16): model shapes bound so that they are selected, moved,
// resized, turned, recoloured and deleted as one.
//
// Ownership: a CGRcoreGroup owns its members, which leave the manager's
// shape list while grouped and come back when the group dissolves. A
// CGRuiGroup lists the members' twins in its frame; while listed they are in
// none of the frame's lists, but they stay owned by their cores.
#pragma once

#include "graphics/GRui.h"

class CGRuiGroup;

class CGRcoreGroup : public CGRcore {
  DECLARE_DYNCREATE(CGRcoreGroup)
 public:
  CGRcoreGroup();
  // Deletes the members (their twins go back to the frames first), then the
  // base deletes the group's own twins.
  ~CGRcoreGroup() override;

  CGRui *CreateUI(CGRframe *frame) override;
  // The group's pen, no brush: the group twin lets each member twin take
  // its own shape's style.
  BOOL ApplyStyleToUI(CGRui *twin, BOOL redraw) override;
  void Rotate90(int direction, double cx, double cy) override;
  void Mirror(int direction, double axis) override;
  // The union of the members' bounds; outputs untouched without members.
  void GetBounds(GRpoint &min, GRpoint &max) override;
  // Base copy; with a manager, copies of the other group's members become
  // members. Without one (clipboard copies) the copy has no members.
  BOOL CopyFrom(CGRcore *other) override;
  int GetType() override { return GRshapeGroup; }
  // The member anchor furthest towards the bottom right as the active
  // orientation shows it.
  BOOL GetLabelAnchor(GRpoint &anchor) override;
  BOOL IsAllImagesFree() override;
  BOOL GetRegion(CRgn &region, BOOL &hasArea) override;
  // Creates the group twin and hands it the members' twins of that frame.
  CGRui *GetOrCreateTwin(CGRframe *frame) override;
  int SyncTwins(const GRviewKeyList &keys, BOOL force) override;
  // With members: appends the members' keys not listed yet (the list is not
  // emptied: callers pass an empty one).
  void GetKeys(GRviewKeyList &keys) override;
  BOOL SetAllImages(BOOL all) override;
  BOOL SetColor(COLORREF color) override;
  void SetLineWidth(int) override {}
  void SetArrowStyle(int) override {}
  int SetPoint(int, GRpoint &) override { return 0; }
  // Corrected so that every member point stays in the image.
  int MoveBy(GRpoint &delta) override;
  int Scale(const GRpoint &origin, double fx, double fy) override;
  int ResizeByHandle(const GRpoint &anchor, const GRpoint &old, const GRpoint &now) override;
  BOOL AddPoint(const GRpoint &) override { return TRUE; }
  int GetPointCount() override;
  void GetPoint(int index, GRpoint &point, int &width, int &height) override;

  // FALSE when the first shape has an observer or cannot be held.
  BOOL InitFromFirst(int32_t id, CGRmanager *manager, CGRcore *first);
  BOOL CanHold(CGRcore *shape);
  BOOL AddMember(CGRcore *shape, BOOL redraw);
  void ReleaseMemberTwins();
  // The members go back to the end of the manager's list (last member
  // first) and the group is left empty.
  void Dissolve();
  void DeleteMembers();

  int GetMemberCount() const { return static_cast<int>(m_members.GetCount()); }
  CGRcore *GetMember(int index) const;

  CObList m_members{10};

 private:
  template <class Step>
  void eachMember(Step step);
};

class CGRuiGroup : public CGRui {
  DECLARE_DYNCREATE(CGRuiGroup)
 public:
  // Gives the member twins back to the frame.
  ~CGRuiGroup() override;

  BOOL Draw(CDC *dc) override;
  int HitTest(int x, int y, int *inside) override;
  BOOL IntersectsRect(const RECT &r) override;
  BOOL DragTo(CWnd *, int, int, int, UINT) override { return FALSE; }
  void SyncFromCore(BOOL redraw) override;
  BOOL FixDegenerate() override;
  // Each member twin takes its own shape's style; the arguments are the
  // group's and only say that a restyle is due.
  BOOL SetStyle(const LOGPEN *pen, const LOGBRUSH *brush, BOOL redraw) override;
  int Detach() override;
  // The members' pens reach past the group's bounds: their union.
  RECT &GetBoundsWithPen(RECT &out) override;
  BOOL UpdateBounds() override;
  // The union of the member twins' regions (their bounds when a family
  // builds none).
  BOOL BuildRegion() override;
  // Dotted 1-pixel pen in the tracker colour, no brush.
  virtual BOOL Init(CGRcore *core, CGRframe *frame);

  void AddMember(CGRui *twin);
  // Member twins back at the bottom of the frame's drawing list, unselected.
  void ReleaseMembers();
  int GetMemberCount() const { return static_cast<int>(m_members.GetCount()); }

  CObList m_members{10};
};
