// Shared by the LUT resizer tests: typed LUTs, records, running an operator
// into a canary-filled view and the references' common look-up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "resize_util.h"

namespace gpl {

using namespace gpr;

inline const int kLutTypes[2] = {GP_C, GP_L};
inline const int kSrcTypes[4] = {GP_s, GP_S, GP_c, GP_C};

// Entries that differ from their index, so a wrong index shows.
inline double entry(int lutType, int64_t i) {
  return lutType == GP_C ? double((i * 37 + 11) & 255) : double(uint32_t(i * 2654435761u + 77));
}

inline GParray* makeLut(int lutType, int n) {
  GParray* a = make(lutType, {n});
  for (int i = 0; i < n; ++i) put(a, i, entry(lutType, i));
  return a;
}

// The clamped look-up and the store of the destination element.
inline double lookup(int lutType, int dstType, int64_t n, int64_t idx) {
  if (idx < 0) idx = 0;
  if (idx > n - 1) idx = n - 1;
  return wrapTo(dstType, int64_t(entry(lutType, idx)));
}

struct Record {
  int32_t q[8] = {};
  static Record corners(int32_t off, int x1, int y1, int x2, int y2) {
    Record r;
    r.q[0] = off; r.q[1] = x1; r.q[2] = y1; r.q[3] = x2; r.q[4] = y2;
    return r;
  }
  static Record sized(int32_t off, int x0, int y0, int fw, int fh) {
    Record r;
    r.q[0] = off; r.q[1] = x0; r.q[2] = y0; r.q[5] = 1; r.q[6] = fw; r.q[7] = fh;
    return r;
  }
  GParray* array() const {
    GParray* a = make(GP_l, {8});
    for (int i = 0; i < 8; ++i) put(a, i, q[i]);
    return a;
  }
};

// Full image and window as the frame derives them (inputs valid).
struct Win {
  int64_t FW, FH, X0, Y0;
  int32_t off;
};
inline Win winOf(const Record& r, int sw, int sh, int dw, int dh) {
  if (r.q[5]) return {r.q[6], r.q[7], r.q[1], r.q[2], r.q[0]};
  const int64_t RW = r.q[3] - r.q[1] + 1, RH = r.q[4] - r.q[2] + 1;
  return {int64_t(sw) * dw / RW, int64_t(sh) * dh / RH, int64_t(r.q[1]) * dw / RW,
          int64_t(r.q[2]) * dh / RH, r.q[0]};
}

using Maker = GPdataNode* (*)(GParray*, GParray*, GParray*);
using Maker2 = GPdataNode* (*)(GParray*, GParray*);

constexpr double kCanary = 77;

}  // namespace gpl
