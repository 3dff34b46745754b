// Interactive twins: a shape as shown in one frame, in window coordinates.
// CGRuiObject holds a pen, a brush and the default handle logic, CGRtracker
// is a rectangle with eight handles (every twin's bounds), CGRui the twin
// base that the shape families extend.
#pragma once

#include "graphics/GRcore.h"

class CWnd;

// Handle kinds reported by hit tests.
enum {
  GRkindNone = 0,
  GRkindInside = 1,
  GRkindPoint = 2,
  GRkindVertical = 3,
  GRkindHorizontal = 4,
  GRkindDiagonalDown = 5,
  GRkindDiagonalUp = 6,
  GRkindSpecial = 7,
};

// The answer of a hit test on a twin.
enum { GRhit = 15 };

// DragTo phases during creation by mouse.
enum { GRphaseMove = 0, GRphaseUp = 1, GRphasePress = -1, GRphaseEnd = 2 };

// The handle square around a point.
CRect GRhandleRect(POINT p);
// A rectangle grown by the handle size.
CRect GRgrowByHandle(const RECT &r);

class CGRuiObject : public CObject {
  DECLARE_DYNCREATE(CGRuiObject)
 public:
  virtual BOOL Create(const LOGPEN *pen, const LOGBRUSH *brush);
  virtual int GetHandleCount();
  virtual POINT &GetHandlePoint(POINT &out, int index);
  virtual BOOL Draw(CDC *dc);
  virtual int DrawHandles(CDC *dc);
  virtual RECT &GetRect(RECT &out);
  virtual RECT &GetRectWithHandles(RECT &out);
  virtual void Offset(POINT &delta);
  virtual int HitTest(int x, int y, int *inside);
  virtual BOOL HitTestHandle(int x, int y, int *index, int *kind);
  virtual BOOL IntersectsRect(const RECT &r);

  BOOL MakeGdiObjects(const LOGPEN *pen, const LOGBRUSH *brush);

  CBrush m_brush;
  CPen m_pen;
};

class CGRtracker : public CGRuiObject {
  DECLARE_DYNAMIC(CGRtracker)
 public:
  enum { HandleCount = 8 };
  int GetHandleCount() override { return HandleCount; }
  POINT &GetHandlePoint(POINT &out, int index) override;
  BOOL Draw(CDC *dc) override;
  int DrawHandles(CDC *dc) override;
  RECT &GetRect(RECT &out) override;
  void Offset(POINT &delta) override;
  int HitTest(int x, int y, int *kind) override;
  BOOL HitTestHandle(int x, int y, int *index, int *kind) override;
  // Moves the handle's edges to the point; the handle under the pointer
  // afterwards.
  int MoveHandle(int index, int x, int y);
  BOOL Init();

  static int KindOf(int index);
  static int Opposite(int index) { return (index + 4) % HandleCount; }

  CRect m_rect{0, 0, 1, 1};
};

class CGRui : public CGRuiObject {
  DECLARE_DYNCREATE(CGRui)
 public:
  ~CGRui() override;

  int GetHandleCount() override;
  POINT &GetHandlePoint(POINT &out, int index) override;
  BOOL Draw(CDC *dc) override;
  int DrawHandles(CDC *dc) override;
  RECT &GetRect(RECT &out) override;
  RECT &GetRectWithHandles(RECT &out) override;
  void Offset(POINT &delta) override;
  int HitTest(int x, int y, int *inside) override;
  BOOL HitTestHandle(int x, int y, int *index, int *kind) override;
  virtual int MoveHandle(int index, int x, int y);
  virtual BOOL GetRegion(CRgn &region);
  virtual BOOL BeginEdit(CWnd *view, UINT flags, int x, int y);
  virtual BOOL Attach(CGRcore *core, CGRframe *frame, const LOGPEN *pen, const LOGBRUSH *brush);
  virtual BOOL DragTo(CWnd *view, int x, int y, int phase, UINT flags);
  virtual void SyncFromCore(BOOL redraw);
  virtual BOOL FixDegenerate();
  virtual BOOL SetStyle(const LOGPEN *pen, const LOGBRUSH *brush, BOOL redraw);
  virtual int Detach();
  virtual RECT &GetBoundsWithPen(RECT &out);
  virtual int ResizeCore(const GRpoint &anchor, const GRpoint &old, const GRpoint &now);
  virtual void NoOperation(int) {}
  virtual BOOL UpdateBounds();
  virtual BOOL BuildRegion();
  virtual int GetPointCount();

  void NotifySelected(BOOL selected);
  void NotifyReselected();
  BOOL SyncAndReport();
  BOOL IsSelected();
  void RemoveShapeFromManager();
  void SetColor(COLORREF color);
  void SetLineWidth(int width);
  void SetTextSize(int points);
  void SetArrowStyle(int style);

  // The frame's conversions with the manager's image size.
  GRpoint ToImage(int x, int y);
  POINT ToView(const GRpoint &p);

  CGRcore *m_core = nullptr;
  CGRframe *m_frame = nullptr;
  CGRtracker m_tracker;
  CRgn m_region;
  // Where the measurement trace last said the twin was drawn.
  CRect m_tracedBox{0, 0, 0, 0};
};
