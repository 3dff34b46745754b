// Small helpers shared by the engine tests: typed arrays filled from
// values, element access by index, and strided views built by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPobject.h"
#include "owned_by.h"

namespace gpt {

// Positions of the full order x d f l L i I s S c C and their type codes.
inline const int kFullCodes[11] = {GP_x, GP_d, GP_f, GP_l, GP_L, GP_i,
                                   GP_I, GP_s, GP_S, GP_c, GP_C};
// The real element types, widest first.
inline const int kReal[] = {GP_d, GP_f, GP_l, GP_L, GP_i, GP_I, GP_s, GP_S, GP_c, GP_C};

inline int widthOf(int type) {
  switch (type) {
    case GP_x: return 16;
    case GP_d: return 8;
    case GP_f: case GP_L: case GP_I: case GP_l: case GP_i: return 4;
    case GP_S: case GP_s: return 2;
    default: return 1;
  }
}

inline void* dataOf(GParray* a) {
  switch (widthOf(a->type)) {
    case 16: return a->GetComplex();
    case 8: return a->GetDoubles();
    case 4: return a->GetInts();
    case 2: return a->GetShorts();
    default: return a->GetBytes();
  }
}

// A heap array of that type and shape with data allocated.
inline GParray* make(int type, std::initializer_list<int32_t> dims) {
  std::vector<int32_t> d(dims);
  GParray* a = new GParray(int(d.size()), d.data(), type);
  dataOf(a);
  return a;
}

// Owns what a test makes, so that an assertion that ends the test early
// does not leak it; reads as the pointer it holds (never delete it by hand).
template <class T, auto Release> class Owned {
 public:
  Owned() = default;
  explicit Owned(T* p) : p_(p) {}
  operator T*() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  T* get() const { return p_.get(); }
  T* release() { return p_.release(); }
  void reset(T* p = nullptr) { p_.reset(p); }

 private:
  OwnedBy<T, Release> p_;
};
inline void deleteArray(GParray* a) { delete a; }
// An array that owns its frames when it is a frame vector.
inline void destroyWithFrames(GParray* a) { GPdestroyArray(a, true); }
using OwnedArray = Owned<GParray, deleteArray>;
using OwnedFrames = Owned<GParray, destroyWithFrames>;
using OwnedObject = Owned<GPobject, GPfreeObject>;

// Element i (in memory order from data) as a double; complex gives the real part.
inline double get(GParray* a, int64_t i) {
  const uint8_t* p = static_cast<const uint8_t*>(a->data) + i * widthOf(a->type);
  switch (a->type) {
    case GP_x: case GP_d: { double v; std::memcpy(&v, p, 8); return v; }
    case GP_f: { float v; std::memcpy(&v, p, 4); return v; }
    case GP_L: case GP_I: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case GP_l: case GP_i: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case GP_S: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case GP_s: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case GP_C: return *p;
    default: return int8_t(*p);
  }
}

inline double getIm(GParray* a, int64_t i) {
  double v;
  std::memcpy(&v, static_cast<const uint8_t*>(a->data) + i * 16 + 8, 8);
  return v;
}

// Stores v into element i, converted as a C++ cast would for in-range values.
inline void put(GParray* a, int64_t i, double v, double im = 0.0) {
  uint8_t* p = static_cast<uint8_t*>(dataOf(a)) + i * widthOf(a->type);
  switch (a->type) {
    case GP_x: std::memcpy(p, &v, 8); std::memcpy(p + 8, &im, 8); break;
    case GP_d: std::memcpy(p, &v, 8); break;
    case GP_f: { float f = float(v); std::memcpy(p, &f, 4); break; }
    case GP_L: case GP_I: case GP_l: case GP_i: {
      uint32_t u = uint32_t(int64_t(v)); std::memcpy(p, &u, 4); break; }
    case GP_S: case GP_s: { uint16_t u = uint16_t(int64_t(v)); std::memcpy(p, &u, 2); break; }
    default: *p = uint8_t(int64_t(v)); break;
  }
}

inline void fillSeq(GParray* a, double start = 1.0) {
  for (int64_t i = 0; i < a->ElementCount(); ++i) put(a, i, start + double(i));
}

// A view of the w x h rectangle at (x0, y0) of a two-dimensional array, laid
// out as the sub-array maker lays one out: the source's strides, rows not
// adjacent, contiguous along dimension 0 only.
inline GParray* view(GParray* src, int x0, int y0, int w, int h) {
  GParray* v = new GParray;
  int32_t d[2] = {w, h};
  v->InitTyped(2, d, src->type);
  src->GetContiguousDims();
  for (int k = 0; k < 4; ++k) v->inlineStrides[k] = src->strides[k];
  v->strides = v->inlineStrides;
  v->contiguousDims = (w == src->dims[0]) ? 2 : 1;
  v->data = static_cast<uint8_t*>(src->data) +
            (int64_t(y0) * src->strides[1] + x0) * widthOf(src->type);
  v->dataNotOwned = 1;
  return v;
}

// A view of every second column: no contiguous dimension at all, so every
// element is a block of its own.
inline GParray* everyOtherColumn(GParray* src, int h) {
  GParray* v = new GParray;
  int32_t d[2] = {src->dims[0] / 2, h};
  v->InitTyped(2, d, src->type);
  src->GetContiguousDims();
  v->inlineStrides[0] = 2;
  v->inlineStrides[1] = src->strides[1];
  v->inlineStrides[2] = src->strides[1] * h;
  v->inlineStrides[3] = src->strides[1];
  v->strides = v->inlineStrides;
  v->contiguousDims = 0;
  v->data = src->data;
  v->dataNotOwned = 1;
  return v;
}

// Evaluates root into dest and returns the status.
inline int evalInto(GParray* dest, GPdataNode* root) { return GPevaluateInto(dest, root)->status; }

}  // namespace gpt
