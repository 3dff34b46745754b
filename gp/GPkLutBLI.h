// Row steps of the fast integer-bilinear LUT resizer, one set per vector
// level. Included by that kernel's sources only.
#pragma once

#include <cstdint>

// The geometry of a shrink: destination column k sums source columns
// [colBegin[k], colBegin[k] + colCount[k]) and destination row y source rows
// [rowBegin[y], rowBegin[y] + rowCount[y]), of samples of srcWidth bytes
// (signed when sgn). Columns are counted from c0; sums of a column stay
// inside 32 bits (checked by the caller).
struct GPbliShrink {
  const uint8_t* const* srcRows;
  int srcWidth;
  bool sgn;
  int64_t c0, cols;  // source columns [c0, c0 + cols)
  int64_t W;
  const int32_t* colBegin;  // relative to c0
  const int32_t* colCount;
  const int64_t* rowBegin;
  const int32_t* rowCount;
  uint32_t off;
  int32_t uniform;     // blocks 1 .. W - 2 this many columns wide and adjoining (else 0)
  int32_t maxColCount;
};

// The horizontal positions of a call, the same for every source row.
struct GPbliRow {
  const int32_t* idx;    // lower sample i, with i + 1 < the row's length
  const int32_t* phase;  // f in [0, ph]
  const int32_t* wt;     // the weights as a 16-bit pair: ph - f low, f high
  // Runs of 16 positions that span at most 31 samples: the run's first
  // sample in base (else -1), each position's offset from it in perm as a
  // 16-bit pair (offset low, offset + 1 high).
  const int32_t* base;
  const int32_t* perm;
  int32_t ph;
  int64_t n;
};

struct GPbliOps {
  // h[x] = (ph - f) * s[i] + f * s[i + 1] over a row of len 16-bit samples
  // (unsigned when uns).
  void (*horizontal)(const int16_t* s, int64_t len, const GPbliRow& r, bool uns, int32_t* h);
  // out[x] = (D / 2 + wa * h0[x] + wb * h1[x]) / D truncated, plus off with
  // wrap; D = 1 << shift when shift >= 0.
  void (*vertical)(const int32_t* h0, const int32_t* h1, int32_t wa, int32_t wb, int32_t D,
                   int shift, uint32_t off, int64_t n, int32_t* out);
  // Block means of destination row y as table indices; see bliShrinkRow.
  void (*shrinkRow)(const GPbliShrink& s, int64_t y, int32_t* colsum, int32_t* idx);
};

const GPbliOps& GPbliOpsAvx2();
const GPbliOps& GPbliOpsAvx512();

namespace {

// n / D truncated, for |n| < 2^31, without an integer division: the product
// with the reciprocal is the quotient or one below it (one below only when D
// divides n), and the remainder settles it.
inline int32_t bliDivide(int32_t n, int32_t D, double rD) {
  const int32_t a = n < 0 ? -n : n;
  int32_t q = int32_t(double(a) * rD);
  if (a - q * D >= D) ++q;
  return n < 0 ? -q : q;
}

// The same for 64-bit sums, |n| < 2^49.
inline int64_t bliDivide64(int64_t n, int64_t c, double rc) {
  const int64_t a = n < 0 ? -n : n;
  int64_t q = int64_t(double(a) * rc);
  const int64_t r = a - q * c;
  if (r >= c) ++q;
  else if (r < 0) --q;
  return n < 0 ? -q : q;
}

template <class S> void bliAccumulate(const uint8_t* row, int64_t c0, int64_t n, int32_t* sum,
                                      bool first) {
  const S* s = reinterpret_cast<const S*>(row) + c0;
  if (first)
    for (int64_t u = 0; u < n; ++u) sum[u] = int32_t(s[u]);
  else
    for (int64_t u = 0; u < n; ++u) sum[u] += int32_t(s[u]);
}

// Rounded means of blocks of B column sums (count samples each, the sums
// inside 32 bits), offset.
template <int B>
void bliBlockMeans(const int32_t* cs, int64_t W, int32_t count, uint32_t off, int32_t* idx) {
  const double rc = 1.0 / double(count);
  const int32_t half = count / 2;
  for (int64_t k = 0; k < W; ++k) {
    int32_t sum = 0;
    for (int u = 0; u < B; ++u) sum += cs[k * B + u];
    idx[k] = int32_t(uint32_t(bliDivide(sum + half, count, rc)) + off);
  }
}

// Destination row y of a shrink as table indices (idx[k] for every column
// of a non-zero count): the column sums of the row's block rows, then each
// block's sum, rounded mean and offset.
inline void bliShrinkRow(const GPbliShrink& s, int64_t y, int32_t* colsum, int32_t* idx) {
  const int64_t r0 = s.rowBegin[y];
  const int32_t rows = s.rowCount[y];
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* row = s.srcRows[r0 + r];
    const bool first = r == 0;
    switch (s.srcWidth * 2 + (s.sgn ? 1 : 0)) {
      case 5: bliAccumulate<int16_t>(row, s.c0, s.cols, colsum, first); break;
      case 4: bliAccumulate<uint16_t>(row, s.c0, s.cols, colsum, first); break;
      case 3: bliAccumulate<int8_t>(row, s.c0, s.cols, colsum, first); break;
      default: bliAccumulate<uint8_t>(row, s.c0, s.cols, colsum, first); break;
    }
  }
  // A block's sum and half its count stay inside 32 bits up to 32767 samples.
  if (int64_t(s.maxColCount) * rows <= 32767) {
    int32_t lastCount = -1;
    double rc = 0;
    auto one = [&](int64_t k) {
      const int32_t m = s.colCount[k], c = s.colBegin[k];
      if (m == 0) return;
      int32_t sum = 0;
      for (int32_t u = 0; u < m; ++u) sum += colsum[c + u];
      const int32_t count = m * rows;
      if (count != lastCount) {
        lastCount = count;
        rc = 1.0 / double(count);
      }
      idx[k] = int32_t(uint32_t(bliDivide(sum + count / 2, count, rc)) + s.off);
    };
    int64_t k = 0;
    if (s.W > 2 && s.uniform >= 1 && s.uniform <= 4) {
      // The first and last blocks may differ; those between run in lanes.
      one(0);
      const int32_t* cs = colsum + s.colBegin[1];
      const int32_t b = s.uniform;
      const int64_t n = s.W - 2;
      if (b == 1) bliBlockMeans<1>(cs, n, rows, s.off, idx + 1);
      else if (b == 2) bliBlockMeans<2>(cs, n, 2 * rows, s.off, idx + 1);
      else if (b == 3) bliBlockMeans<3>(cs, n, 3 * rows, s.off, idx + 1);
      else bliBlockMeans<4>(cs, n, 4 * rows, s.off, idx + 1);
      k = s.W - 1;
    }
    for (; k < s.W; ++k) one(k);
    return;
  }
  int64_t lastCount = -1;
  double rc = 0;
  for (int64_t k = 0; k < s.W; ++k) {
    const int32_t b = s.colBegin[k], m = s.colCount[k];
    if (m == 0) continue;
    int64_t sum = 0;
    for (int32_t u = 0; u < m; ++u) sum += colsum[b + u];
    const int64_t count = int64_t(m) * rows;
    if (count != lastCount) {
      lastCount = count;
      rc = 1.0 / double(count);
    }
    const int64_t v = bliDivide64(sum + count / 2, count, rc);
    idx[k] = int32_t(uint32_t(uint64_t(v)) + s.off);
  }
}

}  // namespace
