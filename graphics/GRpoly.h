// Multi-point shapes: closed polygons (10) and open polylines (11), closed
// free-hand regions (13) and open free-hand curves (14), and angles (12):
// three points with the vertex in the middle. One growable image point
// array holds them all; the twins differ in how they are drawn, created and
// hit.
#pragma once

#include <vector>

#include "graphics/GRui.h"

class CGRcorePoly : public CGRcore {
  DECLARE_DYNCREATE(CGRcorePoly)
 public:
  enum { Growth = 32 };
  explicit CGRcorePoly(COLORREF color = RGB(255, 0, 0), int open = 0, int width = 0);

  int GetType() override { return m_open ? GRshapePolyline : GRshapePolygon; }
  CGRui *CreateUI(CGRframe *frame) override;
  BOOL ApplyStyleToUI(CGRui *twin, BOOL redraw) override;
  // Nothing is heard of a shape before it is complete.
  int Notify(int code) override;
  // The first vertex and the moving point, both at (x, y).
  BOOL Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
              const GRviewKeyList &keys) override;
  // Clamped and appended; 0 when the array cannot grow.
  BOOL AddPoint(const GRpoint &point) override;
  int SetPoint(int index, GRpoint &point) override;
  int GetPointCount() override { return static_cast<int>(m_points.size()); }
  void GetPoint(int index, GRpoint &point, int &width, int &height) override;
  // The vertex furthest towards the active orientation's bottom-right.
  BOOL GetLabelAnchor(GRpoint &anchor) override;
  // Closed shapes: the polygon (alternate fill) of the points taken to the
  // nearest pixel; open shapes have none.
  BOOL GetRegion(CRgn &region, BOOL &hasArea) override;
  void GetBounds(GRpoint &min, GRpoint &max) override;
  int MoveBy(GRpoint &delta) override;
  int Scale(const GRpoint &origin, double fx, double fy) override;
  int ResizeByHandle(const GRpoint &anchor, const GRpoint &old, const GRpoint &now) override;
  void Rotate90(int direction, double cx, double cy) override;
  void Mirror(int direction, double axis) override;
  // Points, open, filled and complete flags, then pen and brush.
  BOOL CopyFrom(CGRcore *other) override;
  void SetLineWidth(int width) override;

  // Only closed shapes fill; returns the new state. Changes the model only:
  // re-apply the style to the twins to show it.
  virtual BOOL SetFilled(BOOL filled);
  virtual BOOL IsFilled() { return m_filled && !m_open; }
  void MarkComplete();
  BOOL IsComplete() const { return m_complete != 0; }
  BOOL IsOpen() const { return m_open != 0; }

  std::vector<GRpoint> m_points;
  int32_t m_open = 0;
  int32_t m_filled = 0;
  int32_t m_complete = 0;

 protected:
  // Appends, growing the array by Growth points; 0 when it cannot grow.
  BOOL append(const GRpoint &point);
};

class CGRcoreFreeHand : public CGRcorePoly {
  DECLARE_DYNCREATE(CGRcoreFreeHand)
 public:
  using CGRcorePoly::CGRcorePoly;
  int GetType() override { return m_open ? GRshapeFreeHandLine : GRshapeFreeHand; }
  CGRui *CreateUI(CGRframe *frame) override;
};

class CGRcoreAngle : public CGRcorePoly {
  DECLARE_DYNCREATE(CGRcoreAngle)
 public:
  enum { Points = 3 };
  explicit CGRcoreAngle(COLORREF color = RGB(255, 0, 0), int width = 0);
  int GetType() override { return GRshapeAngle; }
  CGRui *CreateUI(CGRframe *frame) override;
  BOOL ApplyStyleToUI(CGRui *twin, BOOL redraw) override;
  // 0 once three points exist.
  BOOL AddPoint(const GRpoint &point) override;
  // The vertex.
  BOOL GetLabelAnchor(GRpoint &anchor) override;
  BOOL GetRegion(CRgn &region, BOOL &hasArea) override;
  BOOL CopyFrom(CGRcore *other) override;
  BOOL SetFilled(BOOL) override;
  BOOL IsFilled() override { return FALSE; }
};

// The closed polygon's twin; vertices are handles 0..count-1, the bounding
// box's eight handles follow.
class CGRuiPoly : public CGRui {
  DECLARE_DYNCREATE(CGRuiPoly)
 public:
  int GetHandleCount() override { return GetPointCount() + CGRtracker::HandleCount; }
  POINT &GetHandlePoint(POINT &out, int index) override;
  BOOL Draw(CDC *dc) override;
  int HitTest(int x, int y, int *inside) override;
  BOOL IntersectsRect(const RECT &r) override;
  int MoveHandle(int index, int x, int y) override;
  BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags) override;
  void SyncFromCore(BOOL redraw) override;
  BOOL UpdateBounds() override;
  BOOL BuildRegion() override;
  BOOL FixDegenerate() override;
  int GetPointCount() override { return static_cast<int>(m_points.size()); }

  // Appends a window point, growing by 32; 0 when it cannot grow.
  virtual BOOL AppendPoint(POINT p);
  void SetRectRegion(const RECT &r);
  // The window points moved by delta, with the bounds and the region.
  virtual void OffsetBy(POINT delta);
  // Fixes the moving point at p and starts a new one there (creation);
  // returns the model's append result.
  BOOL AddPointAt(POINT p);
  // Drawn and hit as an open line.
  virtual BOOL IsOpenShape() { return FALSE; }

  std::vector<POINT> m_points;

 protected:
  CGRcorePoly *poly() { return static_cast<CGRcorePoly *>(m_core); }
  // A vertex through the model and back.
  int moveVertex(int index, int x, int y);
  void moveLastVertex(int x, int y) { moveVertex(GetPointCount() - 1, x, y); }
  void markComplete();
};

class CGRuiPolyLine : public CGRuiPoly {
  DECLARE_DYNCREATE(CGRuiPolyLine)
 public:
  BOOL IsOpenShape() override { return TRUE; }
};

// Free hand: drawn with the button held; one polygon region for both kinds
// (the open curve is hit inside the polygon that closes it).
class CGRuiFreeHand : public CGRuiPoly {
  DECLARE_DYNCREATE(CGRuiFreeHand)
 public:
  int DrawHandles(CDC *dc) override;
  BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags) override;
  BOOL BuildRegion() override;
};

class CGRuiFreeHandLine : public CGRuiFreeHand {
  DECLARE_DYNCREATE(CGRuiFreeHandLine)
 public:
  BOOL IsOpenShape() override { return TRUE; }
};

class CGRuiAngle : public CGRuiPolyLine {
  DECLARE_DYNCREATE(CGRuiAngle)
 public:
  int GetHandleCount() override { return CGRcoreAngle::Points; }
  POINT &GetHandlePoint(POINT &out, int index) override;
  BOOL HitTestHandle(int x, int y, int *index, int *kind) override;
  int MoveHandle(int index, int x, int y) override;
  BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags) override;
  BOOL FixDegenerate() override;
  BOOL AppendPoint(POINT p) override;
  void OffsetBy(POINT delta) override;
};
