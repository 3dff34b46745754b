// Element-wise loops of the floating-point LUT resizers' fast paths, built
// once per vector level from one source: each element takes the scalar
// kernels' operations in their order, so every level gives the same bytes.
// Included by kernel sources only.
#pragma once

#include <cstdint>

struct GPkLutLoops {
  // Bilinear: h[x] = a + (b - a) * weight[x], a and b the row's values at
  // nearT[x] and farT[x]; the row readable 8 values past its end.
  void (*blendRow)(const double* row, const int32_t* nearT, const int32_t* farT,
                   const double* weight, int64_t n, double* h);
  // Bilinear: idx[x] = index of h0[x] + (h1[x] - h0[x]) * R (h0[x] alone
  // when h1 is null): (v + 0.5) + offset truncated, held inside [-1, hi].
  void (*blendIndices)(const double* h0, const double* h1, double R, int64_t n, double offset,
                       double hi, int32_t* idx);
  // Bicubic: the sixteen patch coefficients of n cells from their corner
  // samples and slopes (arrays from the first cell's left corner),
  // coefficient m of cell k at c[m * s + k].
  void (*patchCells)(int64_t n, int64_t s, const double* pT, const double* pB, const double* xT,
                     const double* yT, const double* xyT, const double* xB, const double* yB,
                     const double* xyB, double* c);
  // Bicubic: the cubics of n cells in the row position (t, t^2, t^3),
  // Z[m * s + k] from coefficients 4m .. 4m + 3.
  void (*cellCubics)(const double* c, int64_t n, int64_t s, double t, double t2, double t3,
                     double* Z);
  // Bicubic: v[j] = the cubic of cell cell[j] (cubics s apart, each
  // readable 8 values past its last cell) in the column position.
  void (*cellValues)(const double* Z, int64_t s, const int32_t* cell, const double* sx,
                     const double* sx2, const double* sx3, int64_t count, double* v);
  // Bicubic: idx[x] = trunc(v[x] + 0.5) + offset held inside [0, N - 1].
  void (*roundIndices)(const double* v, int64_t n, int64_t offset, int64_t N, int32_t* idx);
  // Spline: v[x] = (M[r + 1] * T3[x] + M[r] * S3[x]) * Fx + y[r] * s[x] +
  // y[r + 1] * t[x], r = rel[x]: a source row's values at a column block's
  // cells (M its second derivatives, y its samples, both readable 8 values
  // past the last cell).
  void (*splineValues)(const double* M, const double* y, const int32_t* rel, const double* T3,
                       const double* S3, const double* s, const double* t, double Fx, int64_t n,
                       double* v);
  // Spline: the row pass of n rows side by side (lane u of position j at
  // j * G + u): second differences d into right sides r, then the second
  // derivatives e (as floats) of rows of W knots; ef holds the elimination
  // factors.
  void (*rowSolve)(const int32_t* d, const float* ef, double Kx, int64_t W, int64_t G, int64_t n,
                   double* r, float* e);
  // Spline: one column block's tridiagonal solve, n columns of stride B over
  // H rows: right sides into g from v, then the solution in place.
  void (*splineSolve)(const double* v, double* g, const double* gf, double Ky, int64_t H,
                      int64_t B, int64_t n);
  // Spline: idx[x] = low 32 bits of the truncated interpolant between rows
  // b and b + 1 (g0, g1, v0, v1) with weights q, plus off.
  void (*splineIndices)(const double* g0, const double* g1, const double* v0, const double* v1,
                        const double* q, double Fy, int64_t n, uint32_t off, int32_t* idx);
};

// The loops of a vector level (GP_ISA_*); the portable ones below 0.
const GPkLutLoops& GPkLutLoopsFor(int isa);
