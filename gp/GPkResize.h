// Operand handling shared by the two-dimensional resize kernels: fetch and
// first checks, contiguity copies, row tables, and cleanup.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

class GParray;
struct GPopNode;

struct GPkResizeWork {
  GParray* src = nullptr;      // read: the source or its contiguous copy
  GParray* dst = nullptr;      // written: the destination or its copy
  GParray* out = nullptr;      // the destination the kernel was given
  GParray* outTemp = nullptr;  // contiguous stand-in for out
  GParray* inTemp = nullptr;   // contiguous copy of the source
  GParray* extra = nullptr;    // input 1 of kernels that take a record
  uint8_t** srcRows = nullptr;
  uint8_t** dstRows = nullptr;
  int64_t Ws = 1, Hs = 1, Wd = 1, Hd = 1;

  GPkResizeWork() = default;
  GPkResizeWork(const GPkResizeWork&) = delete;
  GPkResizeWork& operator=(const GPkResizeWork&) = delete;
  ~GPkResizeWork();
  // Copies a stand-in back when st is 0, frees everything; returns the status.
  int finish(int st);
};

// Fetches the source (input 0), input 1 when nIn is 2, and the destination;
// takes their data (source, destination, then input 1 as 32-bit values) and
// refuses more than two dimensions: -127, -111, -287, -159.
int GPkResizeOpen(GPopNode* op, int width, int nIn, GPkResizeWork& w);

// Replaces an operand whose rows are not contiguous by a contiguous copy,
// destination first; -319 when one still is not. Arrays without dimensions
// are taken as one sample when scalarOk, else refused as not contiguous.
int GPkResizeContiguous(GPkResizeWork& w, int width, bool scalarOk);

// Row pointer tables of the source and the destination; -287.
int GPkResizeRows(GPkResizeWork& w, int width);

// Whether the source (or the destination) has an empty dimension.
bool GPkResizeEmpty(const GPkResizeWork& w, bool source);

// Open, contiguity and row tables of a one-input resize for which an empty
// destination is nothing to do (done set, 0) and an empty source is refused
// (-143). A failure leaves cleanup to w.
int GPkResizeBegin(GPopNode* op, int width, bool scalarOk, GPkResizeWork& w, bool& done);

// The same for the cubic resizes, whose cells need two samples along each
// source axis: a smaller source or an empty destination is refused (-143).
int GPkResizeBeginCells(GPopNode* op, int width, GPkResizeWork& w);

// The element of type T at index i of a row, as a double.
template <class T> inline double GPkSampleAt(const uint8_t* row, int64_t i) {
  T v;
  std::memcpy(&v, row + i * int64_t(sizeof(T)), sizeof(T));
  return double(v);
}

// Stores a cubic or spline result into an element of type T: doubles as
// they are, floats rounded to nearest, integers truncated toward zero after
// saturating at the type's limits (overshoot beside an edge must not wrap).
int64_t GPtruncToInt64(double v);
float GPdoubleToFloat(double v);
template <class T> inline void GPkStoreSaturated(uint8_t* p, double v) {
  T t;
  if constexpr (std::is_same_v<T, double>) {
    t = v;
  } else if constexpr (std::is_same_v<T, float>) {
    t = GPdoubleToFloat(v);
  } else {
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hi = double(std::numeric_limits<T>::max());
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    t = T(GPtruncToInt64(v));  // NaN stores 0
  }
  std::memcpy(p, &t, sizeof(T));
}
