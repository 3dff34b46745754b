// "reSizeLutOffsetCS": natural cubic spline along every source row (second
// derivatives kept in single precision), then down each destination column,
// over a window of the zoomed image; the LUT at the truncated value plus the
// offset.
#include <new>
#include <vector>

#include "gp/GParray.h"
#include "gp/GPkLut.h"
#include "gp/GPkernel.h"

namespace {

using namespace gplut;

struct Place {
  int64_t a;
  double s, t;
};

// Interval of integer position P among L knots spaced E (reciprocal inv);
// outside the knots the end interval is extended.
inline Place place(int64_t P, double E, double inv, int64_t L) {
  const double q = double(P) * inv;
  int64_t a = GPtruncToInt64(q);
  if (a >= L - 1)
    a = L - 2;
  else if (P < 0)
    a = 0;
  return {a, (double(a + 1) * E - double(P)) * inv, (double(P) - double(a) * E) * inv};
}

template <class Lt, class St, class Dt> struct Kernel {
  static int run(GPopNode* op) {
    GPkLutWork w;
    int st = GPkLutOpen(op, true, int(sizeof(Lt)), int(sizeof(St)), int(sizeof(Dt)), w);
    if (st) return st;
    const int64_t W = w.srcW, H = w.srcH;
    if (W < 2 || H < 2) return w.finish(GP_E_SHAPE);  // the end rule needs two knots
    constexpr double kSixth = 0.16666666666666666;
    const double Ex = double(w.FW) / double(W), Ey = double(w.FH) / double(H);
    const double Fx = Ex * Ex * kSixth, Fy = Ey * Ey * kSixth;
    const double Kx = -1.0 / Fx, Ky = -1.0 / Fy;
    const double ix = 1.0 / Ex, iy = 1.0 / Ey;
    const int64_t hx = (w.FW / W) / 2, hy = (w.FH / H) / 2;

    float* plane = new (std::nothrow) float[size_t(W * H)];
    double* r = new (std::nothrow) double[size_t((W > H ? W : H) - 1)];
    double* v = new (std::nothrow) double[size_t(H)];
    double* g = new (std::nothrow) double[size_t(H)];
    double* weights = new (std::nothrow) double[size_t(4 * w.FH)];
    int32_t* interval = new (std::nothrow) int32_t[size_t(w.FH)];
    auto release = [&] {
      delete[] plane;
      delete[] r;
      delete[] v;
      delete[] g;
      delete[] weights;
      delete[] interval;
    };
    if (!plane || !r || !v || !g || !weights || !interval) {
      release();
      return w.finish(GP_E_NOMEM);
    }

    // Row pass: elimination factors in the float slots, read back as stored.
    for (int64_t i = 0; i < H; ++i) {
      const uint8_t* y = w.srcRows[size_t(i)];
      float* e = plane + i * W;
      e[0] = 0.0f;
      r[0] = 0.0;
      for (int64_t j = 1; j <= W - 2; ++j) {
        e[j] = float(-1.0 / (double(e[j - 1]) + 4.0));
        // Exact integer second difference.
        const int32_t d2 = sample<St>(y, j - 1) - 2 * sample<St>(y, j) + sample<St>(y, j + 1);
        r[j] = double(e[j]) * (Kx * double(d2) + r[j - 1]);
      }
      e[W - 1] = 0.0f;
      e[W - 2] = float(r[W - 2]);
      for (int64_t j = W - 3; j >= 0; --j) e[j] = float(double(e[j]) * double(e[j + 1]) + r[j]);
    }

    for (int64_t m = 0; m < w.FH; ++m) {
      const Place p = place(m - hy, Ey, iy, H);
      interval[m] = int32_t(p.a);
      double* q = weights + 4 * m;
      q[0] = p.s;
      q[1] = p.t;
      q[2] = p.s * p.s * p.s - p.s;
      q[3] = p.t * p.t * p.t - p.t;
    }

    const uint32_t off = uint32_t(w.offset);
    for (int64_t j = 0; j < w.dstW; ++j) {
      const Place p = place(w.X0 - hx + j, Ex, ix, W);
      const int64_t a = p.a;
      const double S3 = p.s * p.s * p.s - p.s, T3 = p.t * p.t * p.t - p.t;
      for (int64_t k = 0; k < H; ++k) {
        const float* M = plane + k * W;
        const uint8_t* y = w.srcRows[size_t(k)];
        v[k] = (double(M[a + 1]) * T3 + double(M[a]) * S3) * Fx + double(sample<St>(y, a)) * p.s +
               double(sample<St>(y, a + 1)) * p.t;
      }
      g[0] = 0.0;
      r[0] = 0.0;
      for (int64_t k = 1; k <= H - 2; ++k) {
        g[k] = -1.0 / (g[k - 1] + 4.0);
        r[k] = g[k] * (Ky * (v[k - 1] + v[k + 1] - 2.0 * v[k]) + r[k - 1]);
      }
      g[H - 1] = 0.0;
      g[H - 2] = r[H - 2];
      for (int64_t k = H - 3; k >= 0; --k) g[k] = g[k] * g[k + 1] + r[k];
      for (int64_t i = 0; i < w.dstH; ++i) {
        const int64_t m = w.Y0 + i, b = interval[m];
        const double* q = weights + 4 * m;
        const double val = (g[b + 1] * q[3] + g[b] * q[2]) * Fy + v[b + 1] * q[1] + v[b] * q[0];
        const int32_t I = int32_t(uint32_t(uint64_t(GPtruncToInt64(val))) + off);
        put<Lt, Dt>(w.dstRows[size_t(i)], j, w.lutData, w.N, I);
      }
    }
    release();
    return w.finish(0);
  }
};

}  // namespace

const std::array<GPkernel, 16> GPkernelsReSizeLutOffsetCS = table<Kernel>();
