// Two-line shapes of distance measurements: the double line (type 3), two
// independent segments with a middle handle each, and the parallel lines
// (type 4), a second segment kept parallel to the first, with a
// perpendicular tick at the end of each.
#pragma once

#include "graphics/GRui.h"

// Point slots: P0-P1 first segment, P2-P3 second, P4 and P5 their middles;
// the parallel lines' ticks P6-P7 at P1 and P8-P9 at P3.
enum {
  GRfirstStart = 0,
  GRfirstEnd = 1,
  GRsecondStart = 2,
  GRsecondEnd = 3,
  GRfirstMiddle = 4,
  GRsecondMiddle = 5,
  GRtickFirstLeft = 6,
  GRtickFirstRight = 7,
  GRtickSecondLeft = 8,
  GRtickSecondRight = 9,
  GRdoubleLineSlots = 10,
};

class CGRcoreDoubleLine : public CGRcore {
  DECLARE_DYNCREATE(CGRcoreDoubleLine)
 public:
  enum { Points = 6 };
  explicit CGRcoreDoubleLine(COLORREF color = RGB(255, 0, 0), int width = 0);

  int GetType() override { return GRshapeDoubleLine; }
  CGRui *CreateUI(CGRframe *frame) override;
  BOOL ApplyStyleToUI(CGRui *twin, BOOL redraw) override;
  BOOL Attach(int32_t id, CGRmanager *manager, double x, double y, const GRviewKey &key,
              const GRviewKeyList &keys) override;
  // The end of the first segment.
  BOOL GetLabelAnchor(GRpoint &anchor) override;
  // The end of the second segment.
  virtual BOOL GetSecondLabelAnchor(GRpoint &anchor);
  int GetPointCount() override { return Points; }
  void GetPoint(int index, GRpoint &point, int &width, int &height) override;
  // Every used point (GetPointCount of them) and the image size.
  void GetAllPoints(GRpoint *points, int &width, int &height);
  // Kinds 0-3 (and the ticks) store one clamped point; 4 and 5 move a
  // segment by its middle, pushed back into the image as one; the kinds
  // past the points store a middle only.
  int SetPoint(int kind, GRpoint &point) override;
  BOOL AddPoint(const GRpoint &point) override;
  int MoveBy(GRpoint &delta) override;
  int Scale(const GRpoint &origin, double fx, double fy) override;
  int ResizeByHandle(const GRpoint &anchor, const GRpoint &old, const GRpoint &now) override;
  void Rotate90(int direction, double cx, double cy) override;
  void Mirror(int direction, double axis) override;
  // Over both segments only.
  void GetBounds(GRpoint &min, GRpoint &max) override;
  BOOL CopyFrom(CGRcore *other) override;
  void SetLineWidth(int width) override;

  GRpoint m_p[GRdoubleLineSlots] = {};

 protected:
  // The slots that move with the middle of segment 0 or 1, the middle last.
  virtual int segmentGroup(int segment, int group[5]);
};

class CGRcoreParallelLines : public CGRcoreDoubleLine {
  DECLARE_DYNCREATE(CGRcoreParallelLines)
 public:
  enum { Points = GRdoubleLineSlots, DefaultTick = 50 };
  enum { TickFromWidth = 1, TickToFirstLine = 2 };
  explicit CGRcoreParallelLines(COLORREF color = RGB(255, 0, 0), int width = 0);

  int GetType() override { return GRshapeParallelLines; }
  CGRui *CreateUI(CGRframe *frame) override;
  int GetPointCount() override { return Points; }
  BOOL CopyFrom(CGRcore *other) override;
  // 1: both half-ticks at P1 a quarter of the image width; 2: both at P3 the
  // distance of P2 from the first line.
  void SetTickLengths(int kind);
  // The moves kept parallel and perpendicular to the first segment.
  int MoveTickPoint(int kind, GRpoint &point);

  // L0, L1 at P1 and L2, L3 at P3 (image pixels).
  double m_tick[4] = {DefaultTick, DefaultTick, DefaultTick, DefaultTick};

 protected:
  int segmentGroup(int segment, int group[5]) override;

 private:
  // Rebuilds the tick at `end` across the direction from `start`.
  void buildTick(int start, int end, int left, int right, double &leftLength, double &rightLength);
};

class CGRuiDoubleLine : public CGRui {
  DECLARE_DYNCREATE(CGRuiDoubleLine)
 public:
  // Creation: first segment, between the segments, second segment, done.
  enum { StateFirst = 0, StateBetween = 1, StateSecond = 2, StateDone = 3 };

  int GetHandleCount() override { return GetPointCount(); }
  int GetPointCount() override { return CGRcoreDoubleLine::Points; }
  POINT &GetHandlePoint(POINT &out, int index) override;
  // The point squares only.
  BOOL HitTestHandle(int x, int y, int *index, int *kind) override {
    return CGRuiObject::HitTestHandle(x, y, index, kind);
  }
  BOOL Draw(CDC *dc) override;
  int HitTest(int x, int y, int *inside) override;
  BOOL IntersectsRect(const RECT &r) override;
  int MoveHandle(int index, int x, int y) override;
  BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags) override;
  void SyncFromCore(BOOL redraw) override;
  BOOL UpdateBounds() override;
  BOOL BuildRegion() override;
  BOOL FixDegenerate() override;

  POINT m_q[GRdoubleLineSlots] = {};
  int32_t m_state = StateFirst;

 protected:
  // The drawn segments as pairs of slots; returns how many.
  virtual int segments(int pairs[4][2]);
  // The model's kind that stores a middle only (6 or 10).
  virtual int middleOnlyKind() { return CGRcoreDoubleLine::Points; }
  virtual void moveModelPoint(int index, GRpoint &p);
  virtual void beforeFirstSegmentMove() {}
  virtual void beforeSecondSegmentMove() {}
  // The model's drawn points back into the window.
  void takeModelPoints();
};

class CGRuiParallelLines : public CGRuiDoubleLine {
  DECLARE_DYNCREATE(CGRuiParallelLines)
 public:
  int GetPointCount() override { return CGRcoreParallelLines::Points; }

 protected:
  int segments(int pairs[4][2]) override;
  int middleOnlyKind() override { return CGRcoreParallelLines::Points; }
  void moveModelPoint(int index, GRpoint &p) override;
  void beforeFirstSegmentMove() override;
  void beforeSecondSegmentMove() override;
};
