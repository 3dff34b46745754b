// Points (type 1): one image position marked by a small ring; the anchor of
// text boxes and of measurements.
#pragma once

#include "graphics/GRui.h"

// The model half, shared by its twins. It treats its position as an array of one so that the
// common scale, resize, rotate and mirror helpers apply.
class CGRcorePoint : public CGRcore {
  DECLARE_DYNCREATE(CGRcorePoint)
 public:
  explicit CGRcorePoint(COLORREF color = RGB(255, 0, 0), int width = 0);

  int GetType() override { return GRshapePoint; }
  CGRui *CreateUI(CGRframe *frame) override;
  BOOL Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
              const GRviewKeyList &keys) override;
  BOOL GetLabelAnchor(GRpoint &anchor) override;
  int GetPointCount() override { return 1; }
  void GetPoint(int index, GRpoint &point, int &width, int &height) override;
  // Every change of the point notifies "moved" (code 0).
  int SetPoint(int index, GRpoint &point) override;
  BOOL AddPoint(const GRpoint &point) override;
  int MoveBy(GRpoint &delta) override;
  int Scale(const GRpoint &origin, double fx, double fy) override;
  int ResizeByHandle(const GRpoint &anchor, const GRpoint &old, const GRpoint &now) override;
  void Rotate90(int direction, double cx, double cy) override;
  void Mirror(int direction, double axis) override;
  // Both corners are the point itself, so the bounds have zero width and height.
  void GetBounds(GRpoint &min, GRpoint &max) override;
  BOOL CopyFrom(CGRcore *other) override;

  // In image pixels, independent of any frame's zoom or placement.
  GRpoint m_point{0, 0};
};

// The view half for one frame. Its hit box has a fixed size in view pixels, so it does not grow
// with the image.
class CGRuiPoint : public CGRui {
  DECLARE_DYNCREATE(CGRuiPoint)
 public:
  int GetHandleCount() override { return 1; }
  int GetPointCount() override { return 1; }
  POINT &GetHandlePoint(POINT &out, int index) override;
  BOOL Draw(CDC *dc) override;
  int DrawHandles(CDC *dc) override;
  int HitTest(int x, int y, int *inside) override;
  // Only the point's own pixel grabs the handle.
  BOOL HitTestHandle(int x, int y, int *index, int *kind) override;
  int MoveHandle(int index, int x, int y) override;
  BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags) override;
  void SyncFromCore(BOOL redraw) override;
  BOOL UpdateBounds() override;
  // The box is never empty, so there is nothing to widen.
  BOOL FixDegenerate() override { return FALSE; }
  // Hits are tested against the tracker rectangle, so no region is needed.
  BOOL BuildRegion() override { return FALSE; }

  // In view pixels, derived from the core's m_point; SyncFromCore refreshes it after the core
  // changes elsewhere.
  POINT m_point{0, 0};
};
