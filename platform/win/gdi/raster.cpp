// Scan conversion: the pixels a shape covers, as a region, computed only for
// the rows and columns of a box (the clip). A pixel belongs to a shape when
// its centre lies inside, edges on the left and top counting as inside and
// edges on the right and bottom as outside, so shapes that share an edge
// never share a pixel. Polygons are exact in 128-bit integers; ellipses in
// integers up to 2^31 pixels a side; wide lines sample their outline, whose
// corners are real numbers, in double precision.
#include <algorithm>
#include <cmath>

#include "platform/win/gdi/painter.h"

namespace gdi {

namespace {

using i128 = __int128;

// Rows of a box that the vertical range [top, bottom) meets.
bool rowRange(int64_t top, int64_t bottom, const IntRect &box, int64_t &y0, int64_t &y1) {
  y0 = std::max(top, box.top);
  y1 = std::min(bottom, box.bottom);
  return y0 < y1;
}

void addSpan(std::vector<Region::Span> &spans, int64_t l, int64_t r, const IntRect &box) {
  l = std::max(l, box.left);
  r = std::min(r, box.right);
  if (l < r) spans.push_back({static_cast<int32_t>(l), static_cast<int32_t>(r)});
}

int64_t isqrt(i128 v) {
  if (v <= 0) return 0;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<long double>(v)));
  while (r > 0 && static_cast<i128>(r) * r > v) --r;
  while (static_cast<i128>(r + 1) * (r + 1) <= v) ++r;
  return r;
}

}  // namespace

// The span of an ellipse inscribed in e on row y: [xl, xr). False when the
// row holds no pixel centre of the ellipse.
bool ellipseRow(const IntRect &e, int64_t y, int64_t &xl, int64_t &xr) {
  int64_t a = e.right - e.left, b = e.bottom - e.top;
  if (a <= 0 || b <= 0 || y < e.top || y >= e.bottom) return false;
  int64_t sx = e.left + e.right, sy = e.top + e.bottom;
  int64_t yy = 2 * y + 1 - sy;  // doubled distance of the row centre from the centre
  int64_t xmax;
  constexpr int64_t kExact = int64_t(1) << 31;
  if (a <= kExact && b <= kExact) {
    i128 rhs = static_cast<i128>(a) * a * (static_cast<i128>(b) * b - static_cast<i128>(yy) * yy);
    i128 b2 = static_cast<i128>(b) * b;
    xmax = isqrt(rhs / b2);
    while (static_cast<i128>(xmax + 1) * (xmax + 1) * b2 <= rhs) ++xmax;
    while (xmax > 0 && static_cast<i128>(xmax) * xmax * b2 > rhs) --xmax;
  } else {
    long double t = static_cast<long double>(yy) / static_cast<long double>(b);
    long double v = 1.0L - t * t;
    xmax =
        v <= 0 ? 0 : static_cast<int64_t>(std::floor(static_cast<long double>(a) * std::sqrt(v)));
  }
  // The doubled x distance of a pixel centre has the parity of 1 - sx.
  if (((xmax - (1 - sx)) & 1) != 0) --xmax;
  if (xmax < 0) return false;
  xl = (-xmax - 1 + sx) / 2;
  xr = (xmax - 1 + sx) / 2 + 1;
  return true;
}

Region Painter::polygonCoverage(const IntPoint *pts, const int32_t *counts, size_t polys,
                                FillMode mode, const IntRect &box) {
  struct Edge {
    int64_t x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  size_t total = 0;
  for (size_t p = 0; p < polys; ++p) total += static_cast<size_t>(std::max(counts[p], 0));
  edges.reserve(total);  // long outlines (free-hand curves) are rebuilt point by point
  size_t at = 0;
  for (size_t p = 0; p < polys; ++p) {
    int32_t n = counts[p];
    if (n < 2) {
      at += static_cast<size_t>(std::max(n, 0));
      continue;
    }
    for (int32_t i = 0; i < n; ++i) {
      IntPoint a = pts[at + static_cast<size_t>(i)], b = pts[at + static_cast<size_t>((i + 1) % n)];
      if (a.y == b.y) continue;
      if (a.y < b.y)
        edges.push_back({a.x, a.y, b.x, b.y, 1});
      else
        edges.push_back({b.x, b.y, a.x, a.y, -1});
    }
    at += static_cast<size_t>(n);
  }
  Region::Builder out;
  if (edges.empty() || box.empty()) return out.finish();
  std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.y0 < b.y0; });
  int64_t top = edges.front().y0, bottom = top;
  for (const Edge &e : edges) bottom = std::max(bottom, e.y1);
  int64_t y0, y1;
  if (!rowRange(top, bottom, box, y0, y1)) return out.finish();

  std::vector<const Edge *> active;
  std::vector<std::pair<int64_t, int>> cross;
  std::vector<Region::Span> spans;
  size_t next = 0;
  for (int64_t y = y0; y < y1; ++y) {
    while (next < edges.size() && edges[next].y0 <= y) active.push_back(&edges[next++]);
    active.erase(
        std::remove_if(active.begin(), active.end(), [y](const Edge *e) { return e->y1 <= y; }),
        active.end());
    cross.clear();
    for (const Edge *e : active) {
      i128 dy = e->y1 - e->y0;
      i128 num = 4 * static_cast<i128>(e->x0) * dy +
                 2 * static_cast<i128>(2 * y + 1 - 2 * e->y0) * (e->x1 - e->x0) - 2 * dy;
      cross.push_back({ceilDiv(num, 4 * dy), e->dir});
    }
    std::sort(cross.begin(), cross.end());
    spans.clear();
    if (mode == FillMode::Alternate) {
      for (size_t i = 0; i + 1 < cross.size(); i += 2)
        addSpan(spans, cross[i].first, cross[i + 1].first, box);
    } else {
      int wind = 0;
      for (size_t i = 0; i + 1 < cross.size(); ++i) {
        wind += cross[i].second;
        if (wind != 0) addSpan(spans, cross[i].first, cross[i + 1].first, box);
      }
    }
    out.addRow(static_cast<int32_t>(y), spans);
  }
  return out.finish();
}

Region Painter::ellipseCoverage(const IntRect &r, const IntRect &box) {
  IntRect e = r.normalized();
  Region::Builder out;
  int64_t y0, y1;
  if (e.empty() || !rowRange(e.top, e.bottom, box, y0, y1)) return out.finish();
  std::vector<Region::Span> spans;
  for (int64_t y = y0; y < y1; ++y) {
    int64_t xl, xr;
    spans.clear();
    if (ellipseRow(e, y, xl, xr)) addSpan(spans, xl, xr, box);
    out.addRow(static_cast<int32_t>(y), spans);
  }
  return out.finish();
}

Region Painter::roundRectCoverage(const IntRect &r, int64_t ew, int64_t eh, const IntRect &box) {
  IntRect e = r.normalized();
  ew = std::min(std::abs(ew), e.width());
  eh = std::min(std::abs(eh), e.height());
  if (ew <= 1 || eh <= 1) return Region::fromRect(e.intersected(box));
  Region::Builder out;
  int64_t y0, y1;
  if (e.empty() || !rowRange(e.top, e.bottom, box, y0, y1)) return out.finish();
  IntRect topCorner{e.left, e.top, e.left + ew, e.top + eh};
  IntRect bottomCorner{e.left, e.bottom - eh, e.left + ew, e.bottom};
  std::vector<Region::Span> spans;
  for (int64_t y = y0; y < y1; ++y) {
    int64_t inset = 0, xl, xr;
    if (y < e.top + eh / 2) {
      inset = ellipseRow(topCorner, y, xl, xr) ? xl - e.left : ew / 2;
    } else if (y >= e.bottom - eh / 2) {
      inset = ellipseRow(bottomCorner, y, xl, xr) ? xl - e.left : ew / 2;
    }
    spans.clear();
    addSpan(spans, e.left + inset, e.right - inset, box);
    out.addRow(static_cast<int32_t>(y), spans);
  }
  return out.finish();
}

Region Painter::wideLineCoverage(const IntPoint *pts, size_t n, bool closed, int width,
                                 const IntRect &box) {
  // Pieces: a band around every segment and a disc on every point (round
  // caps and joins), all around the pixel centres of the path.
  struct Piece {
    double y0, y1;  // vertical extent (pixel rows y with y + 0.5 inside may be covered)
    bool disc;
    int64_t cx, cy;       // disc centre (pixel)
    double qx[4], qy[4];  // band corners (continuous coordinates)
  };
  std::vector<Piece> pieces;
  const double half = width / 2.0;
  size_t segs = closed ? n : (n ? n - 1 : 0);
  for (size_t i = 0; i < n; ++i) {
    Piece d{};
    d.disc = true;
    d.cx = pts[i].x;
    d.cy = pts[i].y;
    d.y0 = static_cast<double>(pts[i].y) - half;
    d.y1 = static_cast<double>(pts[i].y) + half + 1;
    pieces.push_back(d);
  }
  for (size_t i = 0; i < segs; ++i) {
    IntPoint a = pts[i], b = pts[(i + 1) % n];
    double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
    double len = std::hypot(bx - ax, by - ay);
    if (len == 0) continue;
    double nx = -(by - ay) / len * half, ny = (bx - ax) / len * half;
    Piece q{};
    q.disc = false;
    double xs[4] = {ax + nx, bx + nx, bx - nx, ax - nx},
           ys[4] = {ay + ny, by + ny, by - ny, ay - ny};
    q.y0 = q.y1 = ys[0];
    for (int k = 0; k < 4; ++k) {
      q.qx[k] = xs[k];
      q.qy[k] = ys[k];
      q.y0 = std::min(q.y0, ys[k]);
      q.y1 = std::max(q.y1, ys[k]);
    }
    pieces.push_back(q);
  }
  Region::Builder out;
  if (pieces.empty() || box.empty()) return out.finish();
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece &a, const Piece &b) { return a.y0 < b.y0; });
  double top = pieces.front().y0, bottom = top;
  for (const Piece &p : pieces) bottom = std::max(bottom, p.y1);
  int64_t y0, y1;
  if (!rowRange(static_cast<int64_t>(std::floor(top)) - 1,
                static_cast<int64_t>(std::ceil(bottom)) + 1, box, y0, y1))
    return out.finish();
  const int64_t w2 = static_cast<int64_t>(width) * width;
  std::vector<const Piece *> active;
  std::vector<Region::Span> spans;
  size_t next = 0;
  for (int64_t y = y0; y < y1; ++y) {
    double yc = y + 0.5;
    while (next < pieces.size() && pieces[next].y0 <= yc + 1) active.push_back(&pieces[next++]);
    active.erase(std::remove_if(active.begin(), active.end(),
                                [yc](const Piece *p) { return p->y1 < yc - 1; }),
                 active.end());
    spans.clear();
    for (const Piece *p : active) {
      if (p->disc) {
        int64_t dy = y - p->cy;
        int64_t rest = w2 - 4 * dy * dy;  // 4 dx^2 < rest
        if (rest <= 0) continue;
        int64_t dx = isqrt((rest - 1) / 4);
        addSpan(spans, p->cx - dx, p->cx + dx + 1, box);
      } else {
        double lo = INFINITY, hi = -INFINITY;
        for (int k = 0; k < 4; ++k) {
          double xa = p->qx[k], ya = p->qy[k], xb = p->qx[(k + 1) % 4], yb = p->qy[(k + 1) % 4];
          if (ya == yb || yc < std::min(ya, yb) || yc >= std::max(ya, yb)) continue;
          double x = xa + (yc - ya) * (xb - xa) / (yb - ya);
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
        if (lo < hi) {
          double l = std::ceil(lo - 0.5), r = std::ceil(hi - 0.5);
          addSpan(spans, static_cast<int64_t>(std::max(l, -4.0e12)),
                  static_cast<int64_t>(std::min(r, 4.0e12)), box);
        }
      }
    }
    std::sort(spans.begin(), spans.end(),
              [](const Region::Span &a, const Region::Span &b) { return a.left < b.left; });
    out.addRow(static_cast<int32_t>(y), spans);
  }
  return out.finish();
}

}  // namespace gdi
