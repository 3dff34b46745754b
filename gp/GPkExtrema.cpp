// "extrema": the smallest and the largest element and their coordinates,
// over every element or over those a mask selects. Result layout: frame 0
// the minimum, frame 1 the maximum, frame 2 the minimum's coordinates,
// frame 3 the maximum's (0-based).
#include <algorithm>
#include <new>

#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPkReal.h"
#include "gp/GPkernel.h"
#include "gp/GPobject.h"

namespace {

using namespace gpk;

// A one-element graph temporary of that type holding v, under "constant".
template <class T> GPdataNode* constNode(int type, T v) {
  // Until a data node holds the array it belongs to this function, which therefore deletes it on
  // each failure path.
  GParray* a = new (std::nothrow) GParray;
  if (!a) return nullptr;
  a->InitVector(1);
  a->type = type;
  uint8_t* p = bytesOf(a, int(sizeof(T)));
  if (!p) {
    delete a;
    return nullptr;
  }
  store<T>(p, v);
  // Any state but 1 lets the graph's release drop its reference and destroy the array with the
  // last one, so nobody else has to free it.
  a->state = 0;
  GPdataNode* d = GPnewDataNode(a);
  if (!d) {
    delete a;
    return nullptr;
  }
  return GPnodeConstant(d);
}

template <int P> GPdataNode* constOf(typename Real<P>::T v) {
  using T = typename Real<P>::T;
  if constexpr (P == 0) return GPnodeConstDouble(v);
  else if constexpr (P == 1) return GPnodeConstFloat(v);
  else if constexpr (P == 2) return GPnodeConstLong(v);
  else if constexpr (P == 3) return GPnodeConstULong(v);
  else if constexpr (P == 4) return GPnodeConstInt(v);
  else if constexpr (P == 5) return GPnodeConstUInt(v);
  else if constexpr (P == 6) return GPnodeConstShort(v);
  else if constexpr (P == 7) return GPnodeConstUShort(v);
  else if constexpr (P == 8) return GPnodeConstChar(int(v));
  else return GPnodeConstUChar(int(T(v)));
}

// Unchecked: the caller must have had the frames from GetFrames and know that i is within the
// vector.
GParray* frameOf(GParray* res, int i) {
  return static_cast<GParray**>(res->data)[i];
}

// Writes a value into frame i of the result through the type's constant node.
template <int P> int putValue(GParray* res, int i, typename Real<P>::T v) {
  GParray* f = frameOf(res, i);
  // The frame takes the source's element type before the evaluation, so the value arrives without
  // loss whatever type the frame had before.
  f->type = Real<P>::code;
  GPdataNode* root = constOf<P>(v);
  if (!root) return GP_E_NOMEM;
  f->EvaluateInto(root);
  return f->status;
}

// Undoes the linear index, in which the first dimension runs fastest, starting from the slowest
// one. For a 640 x 480 source, position 1290 gives 1290 / 640 = 2 with remainder 10, so the
// coordinates are (10, 2).
void putCoordinates(uint32_t* c, int n, const GParray* src, int64_t pos) {
  for (int k = n - 1; k >= 0; --k) {
    int64_t div = 1;
    for (int j = 0; j < k; ++j) div *= src->dims[j];
    c[k] = uint32_t(int32_t(pos / div));
    pos %= div;
  }
}

// Checks the result's layout before scanning, finds both extremes in a single pass as values and
// linear positions, and turns the positions into coordinates only at the end.
template <int P> int kExtrema(GPopNode* op) {
  using T = typename Real<P>::T;
  constexpr int W = int(sizeof(T));
  GParray* src = GPinputArray(op, 0);
  if (!src) return GP_E_NOINPUT;
  // The mask is optional: null here means that every element counts.
  GParray* mask = GPinputArray(op, 1);
  GParray* res = GPoutputArray(op, 0);
  if (!res) return GP_E_NOOUTPUT;
  uint8_t* s = bytesOf(src, W);
  if (!s) return GP_E_NOMEM;
  // This has to precede the layout test, which reads the frame pointers straight from the data.
  if (!res->GetFrames()) return GP_E_NOMEM;
  if (mask && !GPsameShape(mask, src)) return GP_E_SHAPE;
  // The result must be the four-frame vector with one coordinate per
  // dimension; anything else would be written out of bounds.
  const int n = src->ndims > 0 ? src->ndims : 0;
  if (res->type != GP_p || res->ElementCount() < 4 || !frameOf(res, 0) || !frameOf(res, 1) ||
      res->GetThirdFrameSize() != n || !frameOf(res, 3) || frameOf(res, 3)->ElementCount() != n)
    return GP_E_SHAPE;
  // An empty source has no extreme.
  if (src->ElementCount() <= 0) return GP_ST_NOPIXEL;

  int k = src->GetContiguousDims();
  uint8_t* m = nullptr;
  if (mask) {
    // The mask is indexed alongside the source within a run, so a run must be contiguous in both.
    k = std::min(k, mask->GetContiguousDims());
    m = mask->GetBytes();
    if (!m) return GP_E_NOMEM;
  }
  const Runs r = runsOf(src, k);
  T minV{}, maxV{};
  int64_t minP = 0, maxP = 0, pos = 0;
  bool any = false;
  for (int64_t run = 0;;) {
    // The position advances for masked elements too, and counts elements rather than memory
    // offsets, so it stays a logical index into the source whatever the strides.
    for (int64_t i = 0; i < r.length; ++i, ++pos) {
      if (m && m[i] == 0) continue;
      const T x = load<T>(s + i * W);
      // The first selected element seeds both extremes, so no sentinel value is needed. Later ones
      // must be strictly larger or smaller, which keeps the earliest of equal elements: 5, 9, 9,
      // 1, 1 puts the maximum at position 1 and the minimum at 3.
      if (!any) {
        minV = maxV = x;
        minP = maxP = pos;
        any = true;
      } else if (x > maxV) {
        maxV = x;
        maxP = pos;
      } else if (x < minV) {
        minV = x;
        minP = pos;
      }
    }
    if (++run >= r.runs) break;
    s = stepOf(src, W, r.k, s);
    // The mask steps by its own strides along the same dimension, which keeps it level with the
    // source.
    if (m) m = mask->StepBytes(r.k, m);
  }
  // A mask that selects nothing leaves the result untouched.
  if (!any) return GP_ST_NOPIXEL;

  // Coordinates are written only once both values are stored; a failure at the maximum leaves the
  // new minimum in place.
  int st = putValue<P>(res, 0, minV);
  if (!st) st = putValue<P>(res, 1, maxV);
  if (st) return st;
  uint32_t* cMin = res->GetThirdFrameInts();
  uint32_t* cMax = res->GetFourthFrameInts();
  if (!cMin || !cMax) return GP_E_NOMEM;
  putCoordinates(cMin, n, src, minP);
  putCoordinates(cMax, n, src, maxP);
  return 0;
}

}  // namespace

GPdataNode* GPnodeConstFloat(float v) { return constNode<float>(GP_f, v); }
// Holds the same 32-bit storage as the UInt node and differs only in the type code.
GPdataNode* GPnodeConstULong(uint32_t v) { return constNode<uint32_t>(GP_L, v); }
GPdataNode* GPnodeConstUInt(uint32_t v) { return constNode<uint32_t>(GP_I, v); }
GPdataNode* GPnodeConstLong(int32_t v) { return constNode<int32_t>(GP_l, v); }
GPdataNode* GPnodeConstUShort(uint16_t v) { return constNode<uint16_t>(GP_S, v); }
GPdataNode* GPnodeConstShort(int16_t v) { return constNode<int16_t>(GP_s, v); }

uint32_t* GParray::GetThirdFrameInts() {
  // The count is tested before the index is used, so a shorter vector or a plain array gives null.
  if (type != GP_p || ElementCount() < 3 || !GetFrames()) return nullptr;
  GParray* f = static_cast<GParray**>(data)[2];
  return f ? f->GetInts() : nullptr;
}

uint32_t* GParray::GetFourthFrameInts() {
  if (type != GP_p || ElementCount() < 4 || !GetFrames()) return nullptr;
  GParray* f = static_cast<GParray**>(data)[3];
  return f ? f->GetInts() : nullptr;
}

int GPkExtrema_d(GPopNode* op) { return kExtrema<0>(op); }
int GPkExtrema_f(GPopNode* op) { return kExtrema<1>(op); }
int GPkExtrema_l(GPopNode* op) { return kExtrema<2>(op); }
int GPkExtrema_L(GPopNode* op) { return kExtrema<3>(op); }
int GPkExtrema_i(GPopNode* op) { return kExtrema<4>(op); }
int GPkExtrema_I(GPopNode* op) { return kExtrema<5>(op); }
int GPkExtrema_s(GPopNode* op) { return kExtrema<6>(op); }
int GPkExtrema_S(GPopNode* op) { return kExtrema<7>(op); }
int GPkExtrema_c(GPopNode* op) { return kExtrema<8>(op); }
int GPkExtrema_C(GPopNode* op) { return kExtrema<9>(op); }

// Kinds of equal storage are not merged here, because each kernel writes its own type code into
// the value frames.
const std::array<GPkernel, 10> GPkernelsExtrema = {
    GPkExtrema_d, GPkExtrema_f, GPkExtrema_l, GPkExtrema_L, GPkExtrema_i,
    GPkExtrema_I, GPkExtrema_s, GPkExtrema_S, GPkExtrema_c, GPkExtrema_C};
