// Rectangles (type 6) and ellipses (type 7): region shapes between two
// unordered image corners, fillable, resized through eight handles that
// follow the view's orientation. An ellipse may carry four axis end points
// (presentation states), which make it a rotated ellipse.
#pragma once

#include <memory>

#include "graphics/GRui.h"

class CGRcoreRect : public CGRcore {
  DECLARE_DYNCREATE(CGRcoreRect)
 public:
  explicit CGRcoreRect(COLORREF color = RGB(255, 0, 0), int width = 0);

  int GetType() override { return GRshapeRect; }
  CGRui *CreateUI(CGRframe *frame) override;
  BOOL Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
              const GRviewKeyList &keys) override;
  // The corner that the active frame's orientation shows at the bottom right.
  BOOL GetLabelAnchor(GRpoint &anchor) override;
  // The corners taken to the nearest pixel.
  BOOL GetRegion(CRgn &region, BOOL &hasArea) override;
  int GetPointCount() override { return 2; }
  void GetPoint(int index, GRpoint &point, int &width, int &height) override;
  int SetPoint(int index, GRpoint &point) override;
  BOOL AddPoint(const GRpoint &point) override;
  int MoveBy(GRpoint &delta) override;
  int Scale(const GRpoint &origin, double fx, double fy) override;
  int ResizeByHandle(const GRpoint &anchor, const GRpoint &old, const GRpoint &now) override;
  void Rotate90(int direction, double cx, double cy) override;
  void Mirror(int direction, double axis) override;
  void GetBounds(GRpoint &min, GRpoint &max) override;
  // Corners, filled flag (and an ellipse's axis points), pen and brush.
  BOOL CopyFrom(CGRcore *other) override;
  void SetLineWidth(int width) override;

  // Changes the model only: re-apply the style to the twins to show it.
  void SetFilled(BOOL filled);
  BOOL IsFilled() const { return m_filled != 0; }

  GRpoint m_points[2] = {{0, 0}, {0, 0}};
  int32_t m_filled = 0;

 protected:
  // The corner (x, y) chosen by the active orientation: -1 minimum, +1 maximum.
  void anchorCorner(int &sx, int &sy);
};

class CGRcoreEllipse : public CGRcoreRect {
  DECLARE_DYNCREATE(CGRcoreEllipse)
 public:
  enum { AxisPoints = 4 };
  using CGRcoreRect::CGRcoreRect;

  int GetType() override { return GRshapeEllipse; }
  CGRui *CreateUI(CGRframe *frame) override;
  // Where the diagonal towards the rectangle's anchor corner meets the outline.
  BOOL GetLabelAnchor(GRpoint &anchor) override;
  BOOL GetRegion(CRgn &region, BOOL &hasArea) override;
  BOOL CopyFrom(CGRcore *other) override;

  // Major axis ends, then minor axis ends (x, y each); the corners become
  // the box of the ellipse they describe. Non-finite values are refused.
  BOOL SetAxisPoints(const double values[2 * AxisPoints]);
  const GRpoint *GetAxisPoints() const { return m_axis.get(); }

  std::unique_ptr<GRpoint[]> m_axis;
};

class CGRuiRect : public CGRui {
  DECLARE_DYNCREATE(CGRuiRect)
 public:
  int GetHandleCount() override { return CGRtracker::HandleCount; }
  int GetPointCount() override { return CGRtracker::HandleCount; }
  POINT &GetHandlePoint(POINT &out, int index) override;
  BOOL HitTestHandle(int x, int y, int *index, int *kind) override;
  BOOL Draw(CDC *dc) override;
  int HitTest(int x, int y, int *inside) override;
  // Moves the side or corner shown under handle `index`; returns the handle
  // that continues the drag (mirrored when the pointer crossed a side).
  int MoveHandle(int index, int x, int y) override;
  BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags) override;
  void SyncFromCore(BOOL redraw) override;
  BOOL UpdateBounds() override { return FALSE; }
  BOOL BuildRegion() override { return FALSE; }
  // Widens an empty rectangle to 2 pixels.
  BOOL FixDegenerate() override;
  // Normalises two window corners into the bounds and records the handle of
  // the first; true when the bounds changed.
  virtual BOOL SetRectFromCorners(POINT p0, POINT p1);

  int32_t m_firstCorner = 0;
};

class CGRuiEllipse : public CGRuiRect {
  DECLARE_DYNCREATE(CGRuiEllipse)
 public:
  enum { OutlineSteps = 361 };

  BOOL Draw(CDC *dc) override;
  int HitTest(int x, int y, int *inside) override;
  void SyncFromCore(BOOL redraw) override;
  BOOL UpdateBounds() override { return BuildRegion(); }
  BOOL BuildRegion() override;
  BOOL SetRectFromCorners(POINT p0, POINT p1) override;
  // The rotated outline from the window axis points: the first axis end and
  // one point per whole degree, 0 to 360.
  void RotatedOutline(POINT out[OutlineSteps + 1]) const;

  std::unique_ptr<POINT[]> m_axis;
};
