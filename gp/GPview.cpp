// Views of parts of arrays without copies, per-frame runs of operations,
// and the dimensionality of objects.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPobject.h"

namespace {

int checkEmptyDest(GParray* dest, const GParray* shape) {
  if (dest->ndims != -1 || dest->strides) return GP_E_LAIDOUT;
  if (!shape || shape->ndims == -1) return GP_E_BADARG;
  dest->CopyShape(shape);
  return dest->ndims == -1 ? GP_E_NOMEM : 0;
}

GParray* frameAt(GParray* v, int64_t i) {
  if (!v || v->type != GP_p || i < 0 || i >= v->ElementCount()) return nullptr;
  GParray** s = v->GetFrames();
  return s ? s[i] : nullptr;
}

// Frame n of a per-frame corner, or the corner itself.
GParray* cornerFor(GParray* c, int64_t n, const GParray* src) {
  if (c->type == GP_p && GPsameShape(c, src)) return frameAt(c, n);
  return c;
}

// Fills dest's frames (last first) with views; each view's status stops it.
template <class Make> int fillFrames(GParray* dest, Make make) {
  GParray** slots = dest->GetFrames();
  const int64_t count = dest->ElementCount();
  if (!slots && count > 0) return GP_E_NOMEM;
  for (int64_t n = count - 1; n >= 0; --n) {
    GParray* f = new (std::nothrow) GParray;
    if (!f) return GP_E_NOMEM;
    make(f, n);
    if (f->status) {
      const int st = f->status;
      GPdestroyArray(f, true);
      return st;
    }
    slots[n] = f;
  }
  return 0;
}

// A corner as n signed 32-bit values: the corner itself, or a new array
// (held in *owned) clamped into [0, INT32_MAX] by "bound" when the corner has
// another type.
int cornerValues(GParray* c, int n, GParray** out, std::unique_ptr<GParray>* owned) {
  *out = c;
  if (c->ElementCount() != n) return GP_E_SHAPE;
  if (c->type == GP_l) return 0;
  std::unique_ptr<GParray> v(new (std::nothrow) GParray);
  std::unique_ptr<GParray> p(new (std::nothrow) GParray);
  if (!v || !p) return GP_E_NOMEM;
  v->InitVector(n);
  v->type = GP_l;
  p->InitVector(2);
  p->type = GP_l;
  uint32_t* pv = p->GetInts();
  if (!pv || !v->GetInts()) return GP_E_NOMEM;
  pv[0] = uint32_t(INT32_MAX);
  pv[1] = 0;
  // The corner may be a view or of another shape than a vector: walk it as
  // the vector of its n elements.
  GParray flat;
  GParray* src = c;
  if (c->ndims != 1) {
    flat.InitVector(n);
    flat.type = c->type;
    if (!c->GetData(0, nullptr)) return GP_E_NOMEM;
    if (c->contiguousDims < c->ndims) return GP_E_SHAPE;
    flat.AttachData(c->data);
    src = &flat;
  }
  GPdataNode* root = GPmakeBoundNode(src, p.get(), p.get());
  const int st = root ? GPevaluateInto(v.get(), root)->status : GP_E_NOMEM;
  if (st) return st;
  *out = v.get();
  *owned = std::move(v);
  return 0;
}

// n 32-bit values: inline up to 64, else on the heap (values null when the
// heap has no room).
struct IntScratch {
  int32_t inlineValues[64] = {};
  std::unique_ptr<int32_t[]> heap;
  int32_t* values = inlineValues;
  explicit IntScratch(int n) {
    if (n <= 64) return;
    heap.reset(new (std::nothrow) int32_t[size_t(n)]);
    values = heap.get();
  }
};

// A view never claims more contiguous leading dimensions than its strides
// give: counting sizes greater than 1 would also count the rows of a box cut
// narrower than its source, and kernels would read past each row.
int limitContiguous(GParray* v) {
  int64_t expected = 1;
  int k = 0;
  for (; k < v->ndims && k < v->contiguousDims; ++k) {
    if (v->strides[k] != expected) break;
    expected *= v->dims[k];
  }
  if (k < v->contiguousDims) v->contiguousDims = k;
  return 0;
}

int plainView(GParray* dest, GParray* src, GParray* c1, GParray* c2) {
  int st = checkEmptyDest(dest, src);
  if (st) return st;
  dest->type = src->type;
  const int n = src->ndims;
  GParray *u = nullptr, *l = nullptr;
  std::unique_ptr<GParray> ownedU, ownedL;
  st = cornerValues(c1, n, &u, &ownedU);
  if (!st) st = cornerValues(c2, n, &l, &ownedL);
  const int32_t* a = nullptr;
  const int32_t* b = nullptr;
  if (!st) {
    a = reinterpret_cast<const int32_t*>(u->GetInts());
    b = reinterpret_cast<const int32_t*>(l->GetInts());
    if (n > 0 && (!a || !b)) st = GP_E_NOMEM;
  }
  uint8_t* base = nullptr;
  if (!st) {
    const int w = src->GetElementSize();
    switch (w) {
      case 16: base = reinterpret_cast<uint8_t*>(src->GetComplex()); break;
      case 8: base = reinterpret_cast<uint8_t*>(src->GetDoubles()); break;
      case 4: base = reinterpret_cast<uint8_t*>(src->GetInts()); break;
      case 2: base = reinterpret_cast<uint8_t*>(src->GetShorts()); break;
      default: base = src->GetBytes(); break;
    }
    if (!base) st = GP_E_NOMEM;
    if (!st && src->GetContiguousDims() == -1 && n > 0) st = GP_E_NOMEM;
    for (int k = n - 1; !st && k >= 0; --k) {
      const int32_t size = src->dims[k];
      if (size <= 0) {
        dest->dims[k] = 0;
        continue;
      }
      int32_t hi = std::max(a[k], b[k]), lo = std::min(a[k], b[k]);
      hi = std::clamp(hi, 0, size - 1);
      lo = std::clamp(lo, 0, size - 1);
      dest->dims[k] = hi - lo + 1;
      base += int64_t(lo) * src->strides[k] * w;
    }
  }
  if (st) return st;

  dest->data = base;
  dest->dataNotOwned = 1;
  // The view walks with the source's strides.
  int32_t* strides = dest->inlineStrides;
  if (dest->heapDims) {
    dest->heapStrides = new (std::nothrow) int32_t[size_t(n) + 2];
    if (!dest->heapStrides) {
      dest->data = nullptr;
      dest->dataNotOwned = 0;
      return GP_E_NOMEM;
    }
    strides = dest->heapStrides;
  }
  for (int k = 0; k < n + 2; ++k) strides[k] = src->strides[k];
  dest->strides = strides;

  int i = 0;
  while (i < n && dest->dims[i] > 1) ++i;
  const bool whole = GPsameShape(dest, src) != 0;
  if (whole)
    dest->contiguousDims = src->contiguousDims;
  else
    dest->contiguousDims = std::min(i < n ? i : 1, src->contiguousDims);

  // Dimensions of size 1 are dropped.
  if (i == n || (i == n - 1 && n < 2)) return whole ? 0 : limitContiguous(dest);
  if (i == n - 1) {
    dest->ndims = i;
    strides[i] = int32_t(int64_t(strides[i - 1]) * dest->dims[i - 1]);
    return limitContiguous(dest);
  }
  IntScratch kept(n), sizes(n), keptStrides(n);
  int32_t* keptList = kept.values;
  int32_t* newSizes = sizes.values;
  int32_t* ks = keptStrides.values;
  if (!keptList || !newSizes || !ks) return GP_E_NOMEM;
  int m = 0;
  if (dest->dims[0] == 1) {
    for (int k = n - 1; k >= 0; --k)
      if (dest->dims[k] > 1) keptList[m++] = k;
  } else {
    for (int k = 0; k < n; ++k)
      if (dest->dims[k] > 1) keptList[m++] = k;
  }
  for (int j = 0; j < m; ++j) newSizes[j] = dest->dims[keptList[j]];
  const int newN = std::max(m, 1);
  if (m == 0) {
    newSizes[0] = 1;
    keptList[0] = 0;
  }
  // Every kept dimension walks with its own source stride, also when two
  // or more are dropped (products of the sizes hold only for a single
  // kept dimension of a contiguous source).
  for (int j = 0; j < newN; ++j) ks[j] = src->strides[keptList[j]];
  for (int j = 0; j < newN; ++j) {
    dest->dims[j] = newSizes[j];
    strides[j] = ks[j];
  }
  for (int j = newN; j < n; ++j) dest->dims[j] = 1;
  strides[newN] = int32_t(int64_t(newSizes[newN - 1]) * ks[newN - 1]);
  // The entry after it is the period the forward steps use: the source's
  // extent keeps every element of the view inside one period.
  if (n - m >= 2) strides[newN + 1] = src->strides[n];
  dest->ndims = newN;
  return limitContiguous(dest);
}

}  // namespace

int GPmakeSubArray(GParray* dest, GParray* src, GParray* c1, GParray* c2) {
  if (!dest || !src || !c1 || !c2) return GP_E_NOARRAY;
  if (src->type == GP_p) {
    int st = checkEmptyDest(dest, src);
    if (st) return st;
    dest->type = GP_p;
    return fillFrames(dest, [&](GParray* f, int64_t n) {
      GParray* a = cornerFor(c1, n, src);
      GParray* b = cornerFor(c2, n, src);
      GParray* s = frameAt(src, n);
      if (!a || !b || !s) {
        f->InitEmpty();
        f->status = GP_E_NOARRAY;
        return;
      }
      f->InitSub(s, a, b);
    });
  }
  if (c1->type == GP_p) {
    if (c2->type != GP_p) return GP_E_DIMS;
    if (!GPsameShape(c1, c2)) return GP_E_SHAPE;
    int st = checkEmptyDest(dest, c1);
    if (st) return st;
    dest->type = GP_p;
    return fillFrames(dest, [&](GParray* f, int64_t n) {
      GParray* a = frameAt(c1, n);
      GParray* b = frameAt(c2, n);
      if (!a || !b) {
        f->InitEmpty();
        f->status = GP_E_NOARRAY;
        return;
      }
      f->InitSub(src, a, b);
    });
  }
  return plainView(dest, src, c1, c2);
}

void GParray::InitSub(GParray* source, GParray* c1, GParray* c2) {
  InitEmpty();
  status = GPmakeSubArray(this, source, c1, c2);
}

int GPgetDimCount(GPobject* obj) {
  if (!obj || !obj->array) return 0;
  if (obj->kind == GP_KIND_ROI) {
    GParray* first = frameAt(obj->array, 0);
    return first ? first->GetRoiDimCount() : 0;
  }
  GParray* a = GPfirstLeafArray(obj->array);
  return a ? std::max(a->ndims, 0) : 0;
}

// ---- per-frame runs ----------------------------------------------------------

int GPforEachFrame(GPframeOperation operation, int count, GPobject** objects) {
  if (!operation || !objects || count < 0 || count > 5) return GP_E_BADARG;
  struct Operand {
    GPobject* copy = nullptr;
    GParray* array = nullptr;
    bool temporary = false;
    bool perFrame = false;    // its array is run frame by frame
    bool region = false;
    GParray* holder = nullptr;  // one-frame vector of a region copy
  } ops[5];
  int st = 0;
  int64_t N = -1;
  GPobject* args[5] = {};
  for (int k = 0; k < count && !st; ++k) {
    GPobject* obj = objects[k];
    if (!obj) continue;
    Operand& o = ops[k];
    o.array = GPgetArrayEx(obj, &o.temporary);
    if (!o.array) {
      // Nothing to run on: a missing array is reported, not skipped.
      st = GP_E_OBJNOARRAY;
      break;
    }
    o.region = obj->kind == GP_KIND_ROI;
    if (o.array->type == GP_p && (!o.region || GPisRoiSequence(o.array))) {
      const int64_t frames = o.array->ElementCount();
      if (N < 0)
        N = frames;
      else if (frames != N)
        st = GP_E_SHAPE;
      o.perFrame = true;
    }
    if (st) break;
    o.copy = GPnewCopyObject(obj);
    if (!o.copy) {
      st = GP_ST_NOWORK;
      break;
    }
    if (o.region) {
      o.holder = new (std::nothrow) GParray;
      if (!o.holder) {
        st = GP_E_NOMEM;
        break;
      }
      o.holder->InitFrames(1);
      GParray** s = o.holder->GetFrames();
      if (!s) {
        st = GP_E_NOMEM;
        break;
      }
      s[0] = o.array;
      o.copy->array = o.holder;
    } else {
      o.copy->array = o.array;
    }
    GPsetSelection(o.copy, 1, 1);
    args[k] = o.copy;
  }
  for (int64_t i = 0; !st && i < N; ++i) {
    for (int k = 0; k < count; ++k) {
      Operand& o = ops[k];
      if (!o.perFrame) continue;
      GParray* f = frameAt(o.array, i);
      if (o.region) {
        o.holder->GetFrames()[0] = f;
        GPsetSelection(o.copy, 1, 1);
      } else {
        o.copy->array = f;
        const int n = (f && f->type == GP_p && f->ndims >= 1 && f->dims[0] > 0) ? f->dims[0] : 1;
        GPsetSelection(o.copy, 1, n);
      }
    }
    st = operation(args[0], args[1], args[2], args[3], args[4]);
  }
  for (int k = 0; k < count; ++k) {
    Operand& o = ops[k];
    if (o.copy) {
      o.copy->array = nullptr;
      GPfreeObject(o.copy);
    }
    if (o.holder) o.holder->FreeStorage();
    delete o.holder;
    if (o.temporary) delete o.array;
  }
  return st;
}

// ---- sub-images ---------------------------------------------------------------

namespace {

struct Held {
  GParray* a = nullptr;
  bool temp = false;
  ~Held() {
    if (temp) delete a;
  }
};

int shiftCorner(GParray* c, int delta) {
  GParray one;
  one.InitVector(1);
  one.type = GP_i;
  uint32_t* v = one.GetInts();
  if (!v) return GP_E_NOMEM;
  *v = 1;
  GPdataNode* root = delta < 0 ? GPmakeSubNode(c, &one) : GPmakeAddNode(c, &one);
  if (!root) return GP_E_NOMEM;
  return GPevaluateInto(c, root)->status;
}

}  // namespace

int GPsubImage(GPobject* upperLeft, GPobject* lowerRight, GPobject* source,
               GPobject* destination) {
  if (!upperLeft || !lowerRight || !source || !destination) return GP_E_BADARG;
  Held u, l, s;
  u.a = GPgetArrayEx(upperLeft, &u.temp);
  l.a = GPgetArrayEx(lowerRight, &l.temp);
  s.a = GPgetArrayEx(source, &s.temp);
  if (!u.a || !l.a || !s.a) return GP_E_OBJNOARRAY;
  int frames = GPgetFrameCount(source);
  if (frames == 1) frames = GPgetFrameCount(upperLeft);
  int st = GPallocObject(destination, 0, 0, 0, frames, 256, 0.0);
  if (st) return st;
  GPfreeObjectData(destination);
  // One corner object given twice is shifted once.
  auto firstData = [](GParray* a) -> void* {
    if (a->type != GP_p) return a->data;
    GParray* f = frameAt(a, 0);
    return f ? f->data : nullptr;
  };
  const bool distinct =
      u.a != l.a && (!firstData(u.a) || firstData(u.a) != firstData(l.a));
  bool shiftedU = false, shiftedL = false;
  st = shiftCorner(u.a, -1);
  shiftedU = st == 0;
  if (!st && distinct) {
    st = shiftCorner(l.a, -1);
    shiftedL = st == 0;
  }
  if (!st) {
    GParray* v = new (std::nothrow) GParray;
    if (!v) {
      st = GP_E_NOMEM;
    } else {
      v->InitSub(s.a, u.a, l.a);
      st = v->status;
      if (st == 0)
        destination->array = v;
      else
        GPdestroyArray(v, true);
    }
  }
  // The caller's corners are 1-based again, whatever happened to the view.
  int st2 = shiftedU ? shiftCorner(u.a, +1) : 0;
  if (shiftedL) {
    int st3 = shiftCorner(l.a, +1);
    if (!st2) st2 = st3;
  }
  return st ? st : st2;
}
