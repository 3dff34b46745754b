/*
 * Resizes images and volumes from one object into another, and cuts arrays into slices that alias
 * the original data. A resize decodes its mode, builds one operator node over the source array and
 * passes it to GPevalInto with the destination array; equal frame shapes take a conversion
 * instead. GPreSize sends three-dimensional sources to GPreSizeVolume, which calls it back on
 * slices, first into a temporary volume and then into the destination. The slices are views, so
 * what is written to them lands in the volume they were cut from, and the first pass has to finish
 * before the second.
 */
#include "gp/GPresize.h"

#include <cstdlib>
#include <new>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPkernel.h"
#include "gp/GPheld.h"
#include "gp/GPobject.h"
#include "gp/GPresizeParams.h"

namespace {

using Held = GPheld;


int typeLetterOf(GPobject* obj) { return static_cast<unsigned char>(GPgetElementType(obj)); }

// Builds a frame vector of k corners, each an integer vector of n coordinates that the caller
// still has to fill in. On failure, what was made so far is freed and null is returned.
GParray* cornerFrames(int k, int n) {
  GParray* v = new (std::nothrow) GParray;
  if (!v) return nullptr;
  v->InitFrames(k);
  GParray** slots = v->GetFrames();
  if (!slots) {
    delete v;
    return nullptr;
  }
  for (int i = 0; i < k; ++i) {
    GParray* c = new (std::nothrow) GParray;
    if (!c) {
      GPdestroyArray(v, true);
      return nullptr;
    }
    c->InitVector(n);
    c->type = GP_l;
    // Stored before its data is checked, so that destroying v on failure takes c with it.
    slots[i] = c;
    if (!c->GetInts()) {
      GPdestroyArray(v, true);
      return nullptr;
    }
  }
  return v;
}

// GPslices; *freed tells whether the destination object was freed because
// the slicing failed after it had been allocated.
int slices(GPobject* source, GPobject* destination, int dimension, int first, int last,
           bool* freed) {
  *freed = false;
  if (!source || !destination) return GP_E_BADARG;
  Held src(source);
  if (!src.a) return GP_E_OBJNOARRAY;
  GParray* leaf = GPfirstLeafArray(src.a);
  if (!leaf) return GP_E_OBJNOARRAY;
  const int n = leaf->ndims;
  const int dim = dimension - 1;
  if (dim < 0 || dim >= n) return GP_E_BADARG;
  const int size = leaf->dims[dim];
  int c = first - 1, e = last - 1;
  if (first == 0 && last == 0) {
    c = 0;
    e = size - 1;
  }
  // Slices that the source does not have are refused, not cut out of range.
  if (c < 0 || c >= size || e < 0 || e >= size) return GP_E_BADARG;
  // Both ends count, and a last slice below the first walks backwards: first 5 and last 3 give c =
  // 4 and e = 2, so k = 3 and step = -1, visiting indices 4, 3 and 2.
  const int k = (e >= c ? e - c : c - e) + 1;
  const int step = e >= c ? 1 : -1;
  const int64_t F = src.a->type == GP_p ? src.a->ElementCount() : 1;
  if (F < 1 || int64_t(k) * F > INT32_MAX) return GP_E_BADARG;

  int st = GPallocObject(destination, 0, 0, 0, int(k * F), 256, 0.0);
  if (st) return st;

  GParray* A = cornerFrames(k, n);
  GParray* B = cornerFrames(k, n);
  if (!A || !B) {
    st = GP_ST_NOMEM;
  } else {
    for (int v = 0; v < k; ++v) {
      int32_t* a = reinterpret_cast<int32_t*>(A->GetFrames()[v]->GetInts());
      int32_t* b = reinterpret_cast<int32_t*>(B->GetFrames()[v]->GetInts());
      for (int j = 0; j < n; ++j) {
        a[j] = leaf->dims[j] - 1;
        b[j] = 0;
      }
      // The two corners agree in the cut dimension and span the full extent in the others. For
      // sizes 4 x 3 x 2, the second slice along dimension 2 has a = (3, 1, 1) and b = (0, 1, 0).
      a[dim] = b[dim] = c + v * step;
    }
  }
  if (!st && !destination->array) {
    GParray* one = new (std::nothrow) GParray;
    if (one) {
      one->InitFrames(1);
      if (!one->GetFrames()) {
        delete one;
        one = nullptr;
      }
    }
    if (one)
      destination->array = one;
    else
      st = GP_E_NOMEM;
  }
  for (int64_t f = 0; !st && f < F; ++f) {
    GParray* frame = src.a;
    if (src.a->type == GP_p) {
      GParray** slot = src.a->GetFrameSlot(int(f));
      frame = slot ? *slot : nullptr;
    }
    GParray* sub = new (std::nothrow) GParray;
    if (!sub) {
      st = GP_E_NOMEM;
      break;
    }
    if (!frame) {
      st = GP_E_NOARRAY;
    } else {
      sub->InitSub(frame, A, B);
      st = sub->status;
    }
    if (st) {
      GPdestroyArray(sub, true);
      break;
    }
    GParray** views = sub->GetFrames();
    GParray** out = destination->array->GetFrames();
    for (int v = 0; v < k; ++v) {
      // Views are grouped by source frame: with k = 3, view 2 of frame 1 goes to slot 5.
      out[f * k + v] = views[v];
      // The view now belongs to the destination. Clearing it here, and destroying sub without its
      // frames, leaves it one owner.
      views[v] = nullptr;
    }
    GPdestroyArray(sub, false);
  }
  if (!st) {
    GParray* a = destination->array;
    // A single view takes the place of its one-frame vector, which is destroyed without touching
    // the view.
    if (a->type == GP_p && a->ElementCount() == 1) {
      destination->array = a->GetFrames()[0];
      GPdestroyArray(a, false);
    }
    GParray* first = GPfirstLeafArray(destination->array);
    if (first && first->ndims == 1)
      destination->kind = first->dims[0] == 1 ? GP_KIND_SCALAR : GP_KIND_VECTOR;
  }
  GPdestroyArray(A, true);
  GPdestroyArray(B, true);
  if (st) *freed = GPfreeObject(destination) == 0;
  return st;
}

}  // namespace

// A failure after the destination has been allocated frees the object itself, not just its array.
int GPslices(GPobject* source, GPobject* destination, int dimension, int first, int last) {
  bool freed;
  return slices(source, destination, dimension, first, last, &freed);
}

GPmodeChoice GPdecodeMode(int mode, bool shrinking) {
  int32_t m = mode >= GP_MODE_SHRINK_BLI ? mode - GP_MODE_SHRINK_BLI : mode;
  // When shrinking, just the bits above the lowest five matter: mode 33 becomes integer-weight
  // bilinear and mode 1 nearest neighbour. Otherwise 33 loses its 32 and works as mode 1,
  // bilinear.
  if (shrinking) m = (mode & ~(GP_MODE_SHRINK_BLI - 1)) ? GP_MODE_BILINEAR_INT : GP_MODE_NEAREST;
  switch (m) {
    case GP_MODE_BILINEAR: case GP_MODE_BILINEAR + 1: return {m, GPresizer::bilinear};
    case GP_MODE_BILINEAR_INT: return {m, GPresizer::bilinearInt};
    case GP_MODE_CUBIC: case GP_MODE_CUBIC + 1: return {m, GPresizer::cubic};
    case GP_MODE_SPLINE: case GP_MODE_SPLINE + 1: return {m, GPresizer::spline};
    default: return {m, GPresizer::nearest};
  }
}

GPdataNode* GPmakeResizeNode(GPresizer resizer, GParray* source) {
  switch (resizer) {
    case GPresizer::bilinear: return GPmakeReSizeBLNode(source);
    case GPresizer::bilinearInt: return GPmakeReSizeBLINode(source);
    case GPresizer::cubic: return GPmakeReSizeBCNode(source);
    case GPresizer::spline: return GPmakeReSizeCSNode(source);
    case GPresizer::nearest: break;
  }
  return GPmakeReSizeNNNode(source);
}

int GPreSize(GPobject* source, GPobject* destination, GPobject* upperLeft,
             GPobject* lowerRight, GPobject* size, int mode) {
  if (!source || !destination) return GP_E_BADARG;
  if (mode != 0 && (upperLeft || lowerRight)) return GP_E_BADARG;
  Held s(source), d(destination);
  if (!s.a || !d.a) return GP_E_OBJNOARRAY;
  const int sw = GPgetWidth(source), sh = GPgetHeight(source);
  const int dw = GPgetWidth(destination), dh = GPgetHeight(destination);
  const GPmodeChoice f = GPdecodeMode(mode, sw > dw && sh > dh);
  if (GPsameFrameShape(s.a, d.a)) return GPevalInto(d.a, GPmakeConvertNode(s.a));
  if (GPgetDimCount(source) == 3) return GPreSizeVolume(source, destination, f.mode);
  // A corner got past the checks above with mode 0 alone, which decodes to nearest neighbour
  // whether shrinking or not, so the windowed operator below needs no other variants.
  if (f.resizer != GPresizer::nearest || !upperLeft)
    return GPevalInto(d.a, GPmakeResizeNode(f.resizer, s.a));

  GPresizeWindow w;
  if (!GPpointOf(upperLeft, &w.x, &w.y)) return GP_E_BADARG;
  if (size) {
    if (!GPpointOf(size, &w.fullW, &w.fullH)) return GP_E_BADARG;
    w.sized = true;
  } else if (!lowerRight || !GPpointOf(lowerRight, &w.x2, &w.y2)) {
    return GP_E_BADARG;
  }
  GParray* P = GPframeParams(w);
  if (!P) return GP_E_NOMEM;
  return GPevalInto(d.a, GPmakeReSizeFrameNNNode(s.a, P));
}

int GPreSizeVolume(GPobject* source, GPobject* destination, int mode) {
  if (!source || !destination) return GP_E_BADARG;
  {
    Held s(source), d(destination);
    if (!s.a || !d.a) return GP_E_OBJNOARRAY;
    if (GPsameFrameShape(s.a, d.a)) return GPevalInto(d.a, GPmakeConvertNode(s.a));
  }
  if (GPgetDimCount(source) != 3) return GP_E_SHAPE;
  const int dw = GPgetWidth(destination), dd = GPgetDepth(destination);
  const int sh = GPgetHeight(source);

  const GPownedObject T(GPnewObject(GP_KIND_IMAGE, "Temp"));
  if (!T) return GPlastError ? GPlastError : GP_E_NOMEM;
  // T has the destination's width and depth but still the source's height. Going from 100 x 80 x
  // 60 to 50 x 40 x 30, T is 50 x 80 x 30: the first pass resizes 80 planes of 100 x 60 to 50 x
  // 30, the second 30 planes of 50 x 80 to 50 x 40.
  int st = GPallocObject(T.get(), dw, sh, dd, 1, typeLetterOf(source), 0.0);
  // S1: source cut across y (x-z planes), S2: T cut across y, S3: the
  // destination cut across z (x-y planes), S4: T cut across z. Their
  // arrays are views; the slices go before T.
  GPownedObject S[4];
  for (int i = 0; i < 4 && !st; ++i) {
    S[i].reset(GPnewObject(GP_KIND_IMAGE, "Temp"));
    if (!S[i]) {
      st = GPlastError ? GPlastError : GP_E_NOMEM;
      break;
    }
    GPobject* from = i == 0 ? source : (i == 2 ? destination : T.get());
    bool freed = false;
    st = slices(from, S[i].get(), i < 2 ? 2 : 3, 0, 0, &freed);
    if (freed) (void)S[i].release();  // the slicer freed it already
  }
  if (!st) st = GPreSize(S[0].get(), S[1].get(), nullptr, nullptr, nullptr, mode);
  // S[3] views T, which holds no resized data until the pass above has succeeded.
  if (!st) st = GPreSize(S[3].get(), S[2].get(), nullptr, nullptr, nullptr, mode);
  return st;
}
