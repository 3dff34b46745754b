// Lines (type 2) and arrows (type 5): a segment between two image points,
// and their twins. The two-point geometry is shared by rectangles and
// ellipses, which keep two corners in the same fields.
#pragma once

#include "graphics/GRui.h"

// Model of a segment, shared by its twins in all frames; point 0 is where it starts and point 1
// the end that AddPoint and a creating drag move.
class CGRcoreLine : public CGRcore {
  DECLARE_DYNCREATE(CGRcoreLine)
 public:
  // Width 0 is a valid GDI pen width and draws one pixel wide.
  explicit CGRcoreLine(COLORREF color = RGB(255, 0, 0), int width = 0);

  int GetType() override { return GRshapeLine; }
  CGRui *CreateUI(CGRframe *frame) override;
  BOOL ApplyStyleToUI(CGRui *twin, BOOL redraw) override;
  BOOL Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
              const GRviewKeyList &keys) override;
  BOOL GetLabelAnchor(GRpoint &anchor) override;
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
  BOOL CopyFrom(CGRcore *other) override;
  void SetLineWidth(int width) override;

  GRpoint m_points[2] = {{0, 0}, {0, 0}};
};

// The values enter CGRuiArrow::HandleSlot as numbers (4 * style + 1), so changing them breaks the
// polygon layout.
enum { GRarrowHeadAtSecond = 0, GRarrowHeadAtFirst = 1 };

// Adds a head to the segment and, unlike the line, hands its brush to the twins to fill it.
class CGRcoreArrow : public CGRcoreLine {
  DECLARE_DYNCREATE(CGRcoreArrow)
 public:
  // Styles other than 0 and 1 count as 0.
  explicit CGRcoreArrow(COLORREF color = RGB(255, 0, 0), int width = 0,
                        int style = GRarrowHeadAtSecond);

  int GetType() override { return GRshapeArrow; }
  CGRui *CreateUI(CGRframe *frame) override;
  BOOL ApplyStyleToUI(CGRui *twin, BOOL redraw) override;
  BOOL GetLabelAnchor(GRpoint &anchor) override;
  BOOL CopyFrom(CGRcore *other) override;
  void SetArrowStyle(int style) override;

  // The constructor and SetArrowStyle reduce other values to the two of the enum.
  int32_t m_style = GRarrowHeadAtSecond;
};

// Twin of a line in one frame. SyncFromCore casts m_core without a check, so the core must be a
// CGRcoreLine or derived from it.
class CGRuiLine : public CGRui {
  DECLARE_DYNCREATE(CGRuiLine)
 public:
  int GetHandleCount() override { return 2; }
  POINT &GetHandlePoint(POINT &out, int index) override;
  BOOL Draw(CDC *dc) override;
  int HitTest(int x, int y, int *inside) override;
  BOOL HitTestHandle(int x, int y, int *index, int *kind) override;
  BOOL IntersectsRect(const RECT &r) override;
  int MoveHandle(int index, int x, int y) override;
  BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags) override;
  void SyncFromCore(BOOL redraw) override;
  BOOL FixDegenerate() override;
  BOOL UpdateBounds() override;
  BOOL BuildRegion() override;
  int GetPointCount() override { return 2; }

  // Window points derived from the model; SyncFromCore overwrites them.
  POINT m_ends[2] = {{0, 0}, {0, 0}};
};

class CGRuiArrow : public CGRui {
  DECLARE_DYNCREATE(CGRuiArrow)
 public:
  enum { PolygonPoints = 6 };

  int GetHandleCount() override { return 2; }
  POINT &GetHandlePoint(POINT &out, int index) override;
  BOOL Draw(CDC *dc) override;
  int HitTest(int x, int y, int *inside) override;
  BOOL HitTestHandle(int x, int y, int *index, int *kind) override;
  BOOL IntersectsRect(const RECT &r) override;
  int MoveHandle(int index, int x, int y) override;
  BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags) override;
  void SyncFromCore(BOOL redraw) override;
  BOOL FixDegenerate() override;
  BOOL SetStyle(const LOGPEN *pen, const LOGBRUSH *brush, BOOL redraw) override;
  BOOL UpdateBounds() override;
  BOOL BuildRegion() override;
  int GetPointCount() override { return 2; }

  // Read from the core at each call, not cached, so the slots follow a style change at once.
  int Style() const;
  // Polygon index of handle 0 or 1.
  int HandleSlot(int index) const;

  // Head at the second end: 0 tail, 1 tip, 2 and 4 corners, 3 notch, 5 tip again. Head at the
  // first end: 0 tip, 1 and 3 corners, 2 notch, 4 tip again, 5 tail.
  POINT m_points[PolygonPoints] = {};
  double m_headAngle = 0.5235987755982988;  // 30 degrees
  // Distance in window pixels from the tip to each corner, so the head does not grow with the
  // image; the notch lies half as far.
  int32_t m_headLength = 14;

 private:
  void buildHead();
};
