// Geometry shared by the shape families: point arrays in image pixels kept
// inside the image, the 90-degree turns and mirrors, and the hit band of a
// window segment.
#pragma once

#include "graphics/GRui.h"

// v clamped into [0, high].
double GRclamp(double v, double high);
GRpoint GRclampPoint(const GRpoint &p, int width, int height);
// Moves every point by delta, then pushes them back together by the largest
// overshoot past [0, width] x [0, height]; returns the delta really applied.
GRpoint GRmovePoints(GRpoint *points, int count, const GRpoint &delta, int width, int height);
// x = o.x + fx (x - o.x) when fx != 0, clamped; y likewise.
void GRscalePoints(GRpoint *points, int count, const GRpoint &origin, double fx, double fy,
                   int width, int height);
// The linear remap that takes `old` to `now` with `anchor` fixed, per axis
// (an axis whose anchor equals old or now is left).
void GRresizePoints(GRpoint *points, int count, const GRpoint &anchor, const GRpoint &old,
                    const GRpoint &now);
void GRrotatePoints(GRpoint *points, int count, int direction, double cx, double cy);
void GRmirrorPoints(GRpoint *points, int count, int direction, double axis);
// Per-axis minimum and maximum; outputs untouched without points.
void GRpointBounds(const GRpoint *points, int count, GRpoint &min, GRpoint &max);
// The pixels the window points cover, from the first point on; an empty
// box is inflated by 1.
CRect GRpixelBox(const POINT *points, int count);
// The convex hull of the handle squares at both ends of a window segment.
BOOL GRsegmentBand(CRgn &region, POINT a, POINT b);
// The union of the bands of consecutive segments.
BOOL GRpolylineBands(CRgn &region, const POINT *points, int count);
// A twin's hit region holds the window point.
BOOL GRregionHas(CRgn &region, int x, int y);
// The hit region meets r; an empty or missing region leaves it to the
// bounds with the pen, so that every shape is drawn where it paints.
BOOL GRregionMeets(CGRui *twin, CRgn &region, const RECT &r);

// The shared model steps over a shape's point array; each notifies through
// the base operation as the families do.
// Clamps into the image and stores at min(index, count - 1); a negative
// index, no points or a non-finite point change nothing (0).
int GRsetArrayPoint(CGRcore &shape, GRpoint *points, int count, int index, GRpoint &point);
// Point `index` and the image size; outputs left for indices outside.
void GRgetArrayPoint(CGRcore &shape, const GRpoint *points, int count, int index, GRpoint &point,
                     int &width, int &height);
int GRmoveArray(CGRcore &shape, GRpoint *points, int count, GRpoint &delta);
int GRscaleArray(CGRcore &shape, GRpoint *points, int count, const GRpoint &origin, double fx,
                 double fy);
int GRresizeArray(CGRcore &shape, GRpoint *points, int count, const GRpoint &anchor,
                  const GRpoint &old, const GRpoint &now);
// The pen width of a shape and of all its twins; notifies a style change.
void GRsetPenWidth(CGRcore &shape, int width);
// How far an image point lies towards the screen's bottom right in
// orientation o: the label anchor is the point that scores highest.
double GRanchorScore(int o, const GRpoint &p);
// A coordinate to the nearest pixel (+0.5, truncated), saturated.
int GRnearestPixel(double v);
// Window integer of a double, saturated into a range every drawing call
// takes (NaN gives 0).
int GRwindowInt(double v);

// A new twin of the shape attached to the frame with the pen and brush, or
// null (the twin deleted) when it cannot be attached.
template <class Twin>
CGRui *GRmakeTwin(CGRcore *core, CGRframe *frame, const LOGPEN *pen, const LOGBRUSH *brush) {
  Twin *twin = new Twin;
  if (!twin->Attach(core, frame, pen, brush)) {
    delete twin;
    return nullptr;
  }
  return twin;
}

// A hit test's answer: GRhit when in (and *inside = 1), else 0.
int GRhitAnswer(BOOL in, int *inside);
// The same for shapes drawn by the user: those placed by the program are
// never hit.
int GRuserHit(CGRui &twin, BOOL in, int *inside);
