// Kernels that move elements without arithmetic: right-angle rotation, the
// two mirrors and the constant fill. Each has one body per element width.
#include <array>
#include <algorithm>
#include <cstring>
#include <new>

#include "gp/GParray.h"
#include "gp/GPgraph.h"
#include "gp/GPkernel.h"

namespace {

template <class T> void copyElem(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, sizeof(T)); }

template <class T> void swapElems(uint8_t* a, uint8_t* b) {
  T t;
  std::memcpy(&t, a, sizeof(T));
  std::memmove(a, b, sizeof(T));
  std::memcpy(b, &t, sizeof(T));
}

// Contiguity copies of the output and the inputs, and everything a row
// kernel allocates; cleanup copies a replaced output back after success.
struct RowWork {
  GParray* out = nullptr;     // the output the kernel was given
  GParray* outTemp = nullptr; // written instead of out
  GParray* inTemp[2] = {};
  uint8_t** rows[2] = {};

  int finish(int st) {
    if (outTemp) {
      if (st == 0) st = GPkCopyBack(outTemp, out);
      delete outTemp;
    }
    for (GParray* t : inTemp) delete t;
    for (uint8_t** r : rows) delete[] r;
    return st;
  }
};

// The mirrors work in place when source and destination are one array, or
// lay out the same elements.
bool sameElements(const GParray* a, const GParray* b) {
  if (a == b) return true;
  return a->data == b->data && GPsameShape(a, b) && a->GetDimSize(1) > 0 &&
         (a->ndims < 2 || a->strides[1] == b->strides[1]);
}

// Makes the contiguity copies (output first) and leaves the arrays to use
// in *dst and *src.
int contiguous(RowWork& w, GParray** dst, GParray** src) {
  int st = GPkContiguousCopy(*dst, &w.outTemp);
  if (st) return st;
  if (w.outTemp) *dst = w.outTemp;
  st = GPkContiguousCopy(*src, &w.inTemp[0]);
  if (st) return st;
  if (w.inTemp[0]) *src = w.inTemp[0];
  return 0;
}

template <class T> int kRotate(GPopNode* op) {
  constexpr int W_ = sizeof(T);
  GParray *in[2], *out;
  int st = GPkFetch(op, 2, in, &out);
  if (st) return st;
  GParray *src = in[0], *angle = in[1];
  if (!GPkData(src, W_) || !angle->GetDoubles() || !GPkData(out, W_)) return GP_E_NOMEM;
  if (src->ElementCount() == 1 || angle->ElementCount() != 1) return GP_E_BADARG;
  if (src->ndims != 2 || out->ndims != 2) return GP_E_SHAPE;

  double deg;
  std::memcpy(&deg, angle->data, sizeof deg);
  const int32_t whole = int32_t(uint32_t(uint64_t(GPtruncToInt64(deg))));
  const int32_t rem = whole % 360;
  const int64_t W = src->dims[0], H = src->dims[1], w = out->dims[0], h = out->dims[1];
  // An angle the kernel cannot turn by, or a destination the turn does not
  // fill, is refused before anything is written.
  if (rem != 0 && rem != 90 && rem != 180 && rem != 270) return GP_E_BADARG;
  const bool quarter = rem == 90 || rem == 270;
  if (quarter ? (H != w || W != h) : (W != w || H != h)) return GP_E_SHAPE;
  if (W == 0 || H == 0) return 0;

  RowWork work;
  work.out = out;
  GParray *D = out, *S = src;
  if ((st = contiguous(work, &D, &S))) return work.finish(st);
  if (D->data == S->data) {
    // In place: build the result aside and copy it back.
    GParray* t = GPnewArrayLike(out);
    if (!t || !GPkData(t, W_)) {
      delete t;
      return work.finish(GP_E_NOMEM);
    }
    delete work.outTemp;
    work.outTemp = t;
    D = t;
  }
  if (S->GetContiguousDims() < 1 || D->GetContiguousDims() < 1) return work.finish(GP_E_NOTCONTIG);
  uint8_t** sr = work.rows[0] = GPkRowTable(S, W_, H);
  uint8_t** dr = work.rows[1] = GPkRowTable(D, W_, h);
  if (!sr || !dr) return work.finish(GP_E_NOMEM);

  // In square blocks, so a quarter turn reads a few source rows at a time
  // instead of one element of every row per destination row; eight rows,
  // because rows of power-of-two strides share cache sets.
  constexpr int64_t kBlock = 8;
  auto turn = [&](auto source) {
    for (int64_t i0 = 0; i0 < h; i0 += kBlock)
      for (int64_t j0 = 0; j0 < w; j0 += kBlock) {
        const int64_t i1 = std::min(h, i0 + kBlock), j1 = std::min(w, j0 + kBlock);
        for (int64_t i = i0; i < i1; ++i)
          for (int64_t j = j0; j < j1; ++j) copyElem<T>(dr[i] + j * W_, source(i, j));
      }
  };
  switch (rem) {
    case 0: turn([&](int64_t i, int64_t j) { return sr[i] + j * W_; }); break;
    case 90: turn([&](int64_t i, int64_t j) { return sr[j] + (W - 1 - i) * W_; }); break;
    case 180: turn([&](int64_t i, int64_t j) { return sr[h - 1 - i] + (W - 1 - j) * W_; }); break;
    default: turn([&](int64_t i, int64_t j) { return sr[H - 1 - j] + i * W_; }); break;
  }
  return work.finish(0);
}

// Shared checks of the mirrors: at most two dimensions, the source's shape.
template <class T> int mirrorFetch(GPopNode* op, GParray** src, GParray** out) {
  GParray* in[1];
  int st = GPkFetch(op, 1, in, out);
  if (st) return st;
  *src = in[0];
  if (!GPkData(*src, sizeof(T)) || !GPkData(*out, sizeof(T))) return GP_E_NOMEM;
  if ((*src)->ndims > 2 || (*out)->ndims > 2) return GP_E_DIMS;
  if ((*src)->GetDimSize(0) != (*out)->GetDimSize(0) ||
      (*src)->GetDimSize(1) != (*out)->GetDimSize(1) ||
      (*src)->ElementCount() != (*out)->ElementCount())
    return GP_E_SHAPE;
  return 0;
}

template <class T> int kMirrorHor(GPopNode* op) {
  constexpr int W_ = sizeof(T);
  GParray *src, *out;
  int st = mirrorFetch<T>(op, &src, &out);
  if (st) return st;
  if (src->ElementCount() == 0) return 0;
  RowWork work;
  work.out = out;
  GParray *D = out, *S = src;
  if ((st = contiguous(work, &D, &S))) return work.finish(st);
  if (S->GetContiguousDims() < 1 || D->GetContiguousDims() < 1) return work.finish(GP_E_NOTCONTIG);
  const int64_t W = S->GetDimSize(0), H = S->GetDimSize(1);
  uint8_t** sr = work.rows[0] = GPkRowTable(S, W_, H);
  if (!sr) return work.finish(GP_E_NOMEM);
  if (sameElements(D, S)) {
    for (int64_t r = 0; r < H / 2; ++r)
      for (int64_t c = 0; c < W; ++c) swapElems<T>(sr[r] + c * W_, sr[H - 1 - r] + c * W_);
  } else {
    uint8_t* d = static_cast<uint8_t*>(D->data);
    for (int64_t k = 0; k < H; ++k) {
      std::memcpy(d, sr[H - 1 - k], size_t(W * W_));
      if (k + 1 < H) d = static_cast<uint8_t*>(GPkStep(D, W_, 1, d));
    }
  }
  return work.finish(0);
}

template <class T> int kMirrorVer(GPopNode* op) {
  constexpr int W_ = sizeof(T);
  GParray *src, *out;
  int st = mirrorFetch<T>(op, &src, &out);
  if (st) return st;
  if (src->ElementCount() == 0) return 0;
  RowWork work;
  work.out = out;
  GParray *D = out, *S = src;
  if ((st = contiguous(work, &D, &S))) return work.finish(st);
  if (S->GetContiguousDims() < 1 || D->GetContiguousDims() < 1) return work.finish(GP_E_NOTCONTIG);
  const int64_t W = S->GetDimSize(0), H = S->GetDimSize(1);
  uint8_t* s = static_cast<uint8_t*>(S->data);
  uint8_t* d = static_cast<uint8_t*>(D->data);
  const bool inPlace = sameElements(D, S);
  for (int64_t r = 0; r < H; ++r) {
    if (inPlace) {
      for (int64_t c = 0; c < W / 2; ++c) swapElems<T>(s + c * W_, s + (W - 1 - c) * W_);
    } else {
      for (int64_t c = 0; c < W; ++c) copyElem<T>(d + (W - 1 - c) * W_, s + c * W_);
    }
    if (r + 1 < H) {
      s = static_cast<uint8_t*>(GPkStep(S, W_, 1, s));
      d = inPlace ? s : static_cast<uint8_t*>(GPkStep(D, W_, 1, d));
    }
  }
  return work.finish(0);
}

template <class T> int kConstant(GPopNode* op) {
  constexpr int W_ = sizeof(T);
  GParray *in[1], *out;
  int st = GPkFetch(op, 1, in, &out);
  if (st) return st;
  const uint8_t* v = static_cast<uint8_t*>(GPkData(in[0], W_));
  uint8_t* d = static_cast<uint8_t*>(GPkData(out, W_));
  if (!v || !d) return GP_E_NOMEM;
  if (in[0]->ElementCount() != 1) return GP_E_SHAPE;
  if (out->ElementCount() == 0) return 0;
  uint8_t value[W_];
  std::memcpy(value, v, W_);
  const int k = out->GetContiguousDims();
  const int64_t blocks = out->GetSizeFrom(k), length = out->GetSizeUpTo(k);
  for (int64_t b = 0;; ) {
    for (int64_t i = 0; i < length; ++i) std::memcpy(d + i * W_, value, W_);
    if (++b >= blocks) break;
    d = static_cast<uint8_t*>(GPkStep(out, W_, k, d));
  }
  return 0;
}

// Tables by position x d f l L i I s S c C; the same body serves every
// position of one width (the mirrors move f as floats).
template <template <class> class K> constexpr std::array<GPkernel, 11> byWidth() {
  return {&K<GPcomplex>::run, &K<double>::run,   &K<uint32_t>::run, &K<uint32_t>::run,
          &K<uint32_t>::run,  &K<uint32_t>::run, &K<uint32_t>::run, &K<uint16_t>::run,
          &K<uint16_t>::run,  &K<uint8_t>::run,  &K<uint8_t>::run};
}
template <template <class> class K> constexpr std::array<GPkernel, 11> byWidthFloat() {
  auto t = byWidth<K>();
  t[2] = &K<float>::run;
  return t;
}
template <class T> struct Rotate { static int run(GPopNode* op) { return kRotate<T>(op); } };
template <class T> struct Fill { static int run(GPopNode* op) { return kConstant<T>(op); } };
template <class T> struct MirrorH { static int run(GPopNode* op) { return kMirrorHor<T>(op); } };
template <class T> struct MirrorV { static int run(GPopNode* op) { return kMirrorVer<T>(op); } };

}  // namespace

int GPkRotateRA_cC(GPopNode* op) { return kRotate<uint8_t>(op); }
int GPkConstant_cC(GPopNode* op) { return kConstant<uint8_t>(op); }
int GPkMirrorHor_cC(GPopNode* op) { return kMirrorHor<uint8_t>(op); }
int GPkMirrorVer_cC(GPopNode* op) { return kMirrorVer<uint8_t>(op); }

const std::array<GPkernel, 11> GPkernelsRotateRA = byWidth<Rotate>();
const std::array<GPkernel, 11> GPkernelsConstant = byWidth<Fill>();
const std::array<GPkernel, 11> GPkernelsMirrorHor = byWidthFloat<MirrorH>();
const std::array<GPkernel, 11> GPkernelsMirrorVer = byWidthFloat<MirrorV>();
