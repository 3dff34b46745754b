// The class library's geometry values: CPoint, CSize and CRect over the
// Windows records, with the operators callers use. Rectangles exclude their
// right and bottom edges.
#pragma once

#include <utility>

#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/muldiv.h"

// Wraps the Windows SIZE, POINT and RECT records in value classes that add constructors, operators
// and edge arithmetic but no fields, so an object can be handed to an API that wants the plain
// record. Points and sizes mix in the operators, and the type of the operands decides the type of
// the result. The methods that move or resize a rectangle end either in a Windows call or in
// AddWrapped and SubWrapped on the edges. The constructors do not put edges in order, so Width and
// Height can be negative until NormalizeRect is called.
class CPoint;
class CRect;

class CSize : public tagSIZE {
 public:
  CSize() : tagSIZE{0, 0} {}
  CSize(int x, int y) : tagSIZE{x, y} {}
  CSize(SIZE s) : tagSIZE(s) {}
  explicit CSize(POINT p) : tagSIZE{p.x, p.y} {}

  // A form for the class itself beside each form for the record: C++20 also
  // tries a comparison reversed, and two values of the class would otherwise
  // find two equally good candidates (here and in CPoint and CRect).
  BOOL operator==(const CSize &s) const { return cx == s.cx && cy == s.cy; }
  BOOL operator!=(const CSize &s) const { return !(*this == s); }
  BOOL operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  BOOL operator!=(SIZE s) const { return !(*this == s); }
  void operator+=(SIZE s) {
    cx += s.cx;
    cy += s.cy;
  }
  void operator-=(SIZE s) {
    cx -= s.cx;
    cy -= s.cy;
  }
  void SetSize(int x, int y) {
    cx = x;
    cy = y;
  }
  CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
  CPoint operator+(POINT p) const;
  CPoint operator-(POINT p) const;
};

class CPoint : public tagPOINT {
 public:
  CPoint() : tagPOINT{0, 0} {}
  CPoint(int x0, int y0) : tagPOINT{x0, y0} {}
  CPoint(POINT p) : tagPOINT(p) {}
  explicit CPoint(SIZE s) : tagPOINT{s.cx, s.cy} {}
  // A point packed in a message parameter: signed low and high words.
  explicit CPoint(LPARAM packed)
      : tagPOINT{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))} {}

  // The other Offset overloads and the compound operators end here, so this is the one place that
  // decides how a moved point adds up.
  void Offset(int dx, int dy) {
    x = AddWrapped(x, dx);
    y = AddWrapped(y, dy);
  }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void Offset(SIZE s) { Offset(s.cx, s.cy); }
  void SetPoint(int x0, int y0) {
    x = x0;
    y = y0;
  }
  BOOL operator==(const CPoint &p) const { return x == p.x && y == p.y; }
  BOOL operator!=(const CPoint &p) const { return !(*this == p); }
  BOOL operator==(POINT p) const { return x == p.x && y == p.y; }
  BOOL operator!=(POINT p) const { return !(*this == p); }
  void operator+=(SIZE s) { Offset(s); }
  void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
  void operator+=(POINT p) { Offset(p); }
  void operator-=(POINT p) { Offset(-p.x, -p.y); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator-() const { return CPoint(-x, -y); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  // The difference of two points is a distance, hence a CSize: (10, 8) minus (4, 3) gives 6 by 5.
  // Subtracting a size instead leaves a CPoint.
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CRect operator+(const RECT *r) const;
  CRect operator-(const RECT *r) const;
};

inline CPoint CSize::operator+(POINT p) const { return CPoint(cx + p.x, cy + p.y); }
inline CPoint CSize::operator-(POINT p) const { return CPoint(cx - p.x, cy - p.y); }

class CRect : public tagRECT {
 public:
  CRect() : tagRECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
  CRect(const RECT &r) : tagRECT(r) {}
  CRect(LPCRECT r) : tagRECT(*r) {}
  // The size is added to the corner to get the excluded edges: point (10, 20) with size 30 by 40
  // gives {10, 20, 40, 60}.
  CRect(POINT p, SIZE s) : tagRECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT topLeft, POINT bottomRight)
      : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // The corners as points stored in the rectangle (writing them moves it).
  CPoint &TopLeft() { return *reinterpret_cast<CPoint *>(&left); }
  // Relies on right and bottom lying next to each other in the record, in the order x and y have
  // in a point, and on CPoint adding no fields.
  CPoint &BottomRight() { return *reinterpret_cast<CPoint *>(&right); }
  const CPoint &TopLeft() const { return *reinterpret_cast<const CPoint *>(&left); }
  const CPoint &BottomRight() const { return *reinterpret_cast<const CPoint *>(&right); }
  // Integer division drops the fraction toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // Stricter than IsRectEmpty: {5, 5, 5, 9} has no width and so is empty, but it is not null.
  BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  BOOL EqualRect(LPCRECT r) const { return ::EqualRect(this, r); }

  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRect(POINT topLeft, POINT bottomRight) {
    SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
  }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void CopyRect(LPCRECT r) { ::CopyRect(this, r); }

  void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  void InflateRect(LPCRECT r) { InflateRect(r->left, r->top, r->right, r->bottom); }
  // Positive amounts push each edge outward: {10, 10, 20, 20} with 1, 2, 3, 4 becomes {9, 8, 23,
  // 24}. The overload taking a rectangle uses its four fields as such amounts, not as a position.
  void InflateRect(int l, int t, int r, int b) {
    left = SubWrapped(left, l);
    top = SubWrapped(top, t);
    right = AddWrapped(right, r);
    bottom = AddWrapped(bottom, b);
  }
  void DeflateRect(int x, int y) { DeflateRect(x, y, x, y); }
  void DeflateRect(SIZE s) { DeflateRect(s.cx, s.cy); }
  void DeflateRect(LPCRECT r) { DeflateRect(r->left, r->top, r->right, r->bottom); }
  // No limit stops the edges from crossing: {0, 0, 4, 4} deflated by 3 on each side becomes {3, 3,
  // 1, 1}.
  void DeflateRect(int l, int t, int r, int b) {
    left = AddWrapped(left, l);
    top = AddWrapped(top, t);
    right = SubWrapped(right, r);
    bottom = SubWrapped(bottom, b);
  }
  void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  void MoveToX(int x) {
    // The width has to be taken while left still holds its old value: edges 10 and 30 moved to 50
    // give 30 - 10 + 50 = 70, and then left becomes 50.
    right = AddWrapped(SubWrapped(right, left), x);
    left = x;
  }
  void MoveToY(int y) {
    bottom = AddWrapped(SubWrapped(bottom, top), y);
    top = y;
  }
  void MoveToXY(int x, int y) {
    MoveToX(x);
    MoveToY(y);
  }
  void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  void SwapLeftRight() { std::swap(left, right); }

  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  BOOL SubtractRect(LPCRECT a, LPCRECT b) { return ::SubtractRect(this, a, b); }

  CRect &operator=(const RECT &r) {
    ::CopyRect(this, &r);
    return *this;
  }
  BOOL operator==(const CRect &r) const { return ::EqualRect(this, &r); }
  BOOL operator!=(const CRect &r) const { return !::EqualRect(this, &r); }
  BOOL operator==(const RECT &r) const { return ::EqualRect(this, &r); }
  BOOL operator!=(const RECT &r) const { return !::EqualRect(this, &r); }
  void operator+=(POINT p) { OffsetRect(p); }
  void operator+=(SIZE s) { OffsetRect(s); }
  // A rectangle operand grows the edges by its fields, while a point or a size operand moves the
  // rectangle.
  void operator+=(LPCRECT r) { InflateRect(r); }
  void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
  void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
  void operator-=(LPCRECT r) { DeflateRect(r); }
  void operator&=(const RECT &r) { ::IntersectRect(this, this, &r); }
  void operator|=(const RECT &r) { ::UnionRect(this, this, &r); }
  CRect operator+(POINT p) const {
    CRect c(*this);
    c.OffsetRect(p);
    return c;
  }
  CRect operator-(POINT p) const {
    CRect c(*this);
    c.OffsetRect(-p.x, -p.y);
    return c;
  }
  CRect operator+(SIZE s) const {
    CRect c(*this);
    c.OffsetRect(s);
    return c;
  }
  CRect operator-(SIZE s) const {
    CRect c(*this);
    c.OffsetRect(-s.cx, -s.cy);
    return c;
  }
  CRect operator+(LPCRECT r) const {
    CRect c(*this);
    c.InflateRect(r);
    return c;
  }
  CRect operator-(LPCRECT r) const {
    CRect c(*this);
    c.DeflateRect(r);
    return c;
  }
  CRect operator&(const RECT &r) const {
    CRect c;
    ::IntersectRect(&c, this, &r);
    return c;
  }
  CRect operator|(const RECT &r) const {
    CRect c;
    ::UnionRect(&c, this, &r);
    return c;
  }
  // Every coordinate scaled by numerator / denominator (rounded).
  CRect MulDiv(int numerator, int denominator) const {
    // Each edge is rounded by itself, so the width can differ from the scaled width: edges 1 and 4
    // by 1/2 become 1 and 2, a width of 1, though 3 by 1/2 rounds to 2. The :: is needed because
    // the member of the same name hides the Windows function.
    return CRect(::MulDiv(left, numerator, denominator), ::MulDiv(top, numerator, denominator),
                 ::MulDiv(right, numerator, denominator), ::MulDiv(bottom, numerator, denominator));
  }
};

inline CRect CPoint::operator+(const RECT *r) const { return CRect(r) + *this; }
// Still the rectangle moved, by the negated point; the rectangle is not subtracted from the point.
inline CRect CPoint::operator-(const RECT *r) const { return CRect(r) - *this; }
