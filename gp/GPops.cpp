// Public operations on objects: each builds a small graph over the arrays
// its operands select and evaluates it into the destination's array.
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPkernel.h"
#include "gp/GPheld.h"
#include "gp/GPobject.h"
#include "gp/GPresize.h"

namespace {

using Held = GPheld;


// A one-element array of that type holding v (owned by the caller).
GParray* scalar(int type, double v) {
  GParray* a = new (std::nothrow) GParray;
  if (!a) return nullptr;
  a->InitVector(1);
  a->type = type;
  bool ok = true;
  switch (type) {
    case GP_c: case GP_C:
      if (uint8_t* p = a->GetBytes()) *p = uint8_t(int64_t(v)); else ok = false;
      break;
    case GP_i: case GP_l:
      if (uint32_t* p = a->GetInts()) *p = uint32_t(int64_t(v)); else ok = false;
      break;
    default:
      // Types not listed above become GP_d, so the result's type can differ from the one asked
      // for.
      a->type = GP_d;
      if (double* p = a->GetDoubles()) *p = v; else ok = false;
      break;
  }
  if (!ok) {
    delete a;
    return nullptr;
  }
  return a;
}

// Looks at the first dimension only.
bool holdsOne(const GParray* a) { return a->ndims < 1 || a->dims[0] == 1; }

bool isEmptyVector(const GParray* a) {
  return a && a->type == GP_p && a->ndims > 0 && a->dims[0] == 0;
}

// The common pattern: null arguments -143, missing arrays -271, then the
// graph over the operands' arrays into the destination's.
template <class Build>
int simpleOp(std::initializer_list<GPobject*> inputs, GPobject* destination, Build build) {
  // Null arguments are refused before any array is fetched. The order of the list is the index
  // build sees in in[], and the list may hold at most three inputs, the size of in.
  for (GPobject* o : inputs)
    if (!o) return GP_E_BADARG;
  if (!destination) return GP_E_BADARG;
  Held in[3];
  int i = 0;
  for (GPobject* o : inputs) {
    in[i].a = GPgetArrayEx(o, &in[i].temp);
    ++i;
  }
  Held d(destination);
  for (int k = 0; k < i; ++k)
    if (!in[k].a) return GP_E_OBJNOARRAY;
  if (!d.a) return GP_E_OBJNOARRAY;
  return GPevalInto(d.a, build(in));
}

}  // namespace

int GProtate(GPobject* angle, GPobject* source, GPobject* destination) {
  // The angle is listed first, so in[1] is the source, which the node takes as its first operand.
  return simpleOp({angle, source}, destination,
                  [](Held* in) { return GPmakeRotateRANode(in[1].a, in[0].a); });
}

int GPmirrorHorizontal(GPobject* source, GPobject* destination) {
  return simpleOp({source}, destination, [](Held* in) { return GPmakeMirrorHorNode(in[0].a); });
}

int GPmirrorVertical(GPobject* source, GPobject* destination) {
  return simpleOp({source}, destination, [](Held* in) { return GPmakeMirrorVerNode(in[0].a); });
}

int GPlookupTable(GPobject* lut, GPobject* source, GPobject* destination) {
  return simpleOp({lut, source}, destination,
                  [](Held* in) { return GPmakeLookupTableNode(in[1].a, in[0].a); });
}

int GPsubtract(GPobject* first, GPobject* second, GPobject* destination) {
  return simpleOp({first, second}, destination,
                  [](Held* in) { return GPmakeSubNode(in[0].a, in[1].a); });
}

int GPfillConstant(GPobject* value, GPobject* destination) {
  if (!destination) return GP_E_BADARG;
  Held d(destination);
  if (!d.a) return GP_E_BADARG;
  if (isEmptyVector(d.a)) return d.a->status;
  // Several selected frames would leave no single value to fill with.
  if (GPgetSelectedFrameCount(value) > 1) return GP_ST_VALUEFRAMES;
  Held v(value);
  if (!v.a) return GP_E_BADARG;
  GParray* t = GPnewArrayOfShape(v.a);
  if (!t) return GP_E_NOMEM;
  GParray* leaf = GPfirstLeafArray(d.a);
  // The value is first converted to the element type of the destination's first leaf, and this
  // temporary then feeds the fill.
  t->type = leaf ? leaf->type : d.a->type;
  int st = GPevalInto(t, GPmakeConvertNode(v.a));
  if (!st) st = GPevalInto(d.a, GPmakeConstantNode(t));
  delete t;
  return st;
}

int GPnewLiteral(GPobject** out, const char* text) {
  // Gives 1 on success and 0 on failure, not a status.
  if (!out || !text) return 0;
  *out = GPfindObject(text, GP_KIND_LITERAL);
  // The text itself is the name, so equal texts share one object. The literal kind keeps it
  // untrimmed: otherwise "1e5" and "1e6" would both become "1e".
  if (!*out && GPregisterObject(text, GP_KIND_LITERAL, out) != 0) return 0;
  // Set on a newly registered literal; one filled earlier is reused without parsing its text
  // again.
  if ((*out)->flags & GP_UNALLOCATED) {
    GPlastError = GPallocObject(*out, 1, 0, 0, 1, 'd', std::atof(text));
    if (GPlastError) return 0;
  }
  (*out)->flags |= GP_LITERAL;
  GPlastError = 0;
  return 1;
}

// ---- copy ----------------------------------------------------------------------

namespace {

const char kCopyDummy[] = "Copy.Dummy4dummyGPcopy";

int copyFrame(GPobject* s, GPobject* d, GPobject* dummy, GPobject*, GPobject*) {
  // A frame operation receives objects only, so the mode travels as the one double element of
  // dummy.
  const double* m = static_cast<const double*>(GPgetData(dummy));
  if (!m) return GP_E_OBJNOARRAY;
  return GPcopy(s, d, int(GPtruncToInt64(*m)));
}

// The caller owns the vector and must set its elements.
GParray* cornerVector(int n) {
  GParray* c = new (std::nothrow) GParray;
  if (!c) return nullptr;
  c->InitVector(n);
  c->type = GP_l;
  if (!c->GetInts()) {
    delete c;
    return nullptr;
  }
  return c;
}

int fittingResize(GParray* s, GParray* d, int mode) {
  // Nothing to place from or into an empty array.
  if (s->ElementCount() <= 0 || d->ElementCount() <= 0) return 0;
  const int n = s->ndims > 0 ? s->ndims : 1;
  double ratio = 0.0;
  for (int k = 0; k < n; ++k) {
    const double sk = double(uint32_t(s->GetDimSize(k)));
    // A dimension the destination lacks counts as size 1. No size is zero here, as empty arrays
    // have already returned.
    const double dk = double(uint32_t(k < d->ndims ? d->dims[k] : 1));
    const double r = dk / sk;
    // The smallest ratio serves all dimensions, which keeps the proportions and lets the whole
    // source fit. A 100 by 50 source in a 200 by 200 destination has ratios 2 and 4, so 2 is
    // taken.
    if (k == 0 || r < ratio) ratio = r;
  }
  GParray* U = cornerVector(n);
  GParray* L = cornerVector(n);
  if (!U || !L) {
    delete U;
    delete L;
    return GP_ST_NOMEM;
  }
  uint32_t* u = U->GetInts();
  uint32_t* l = L->GetInts();
  for (int k = 0; k < n; ++k) {
    u[k] = 0;
    // The last index covered, counted from 0: at ratio 2, size 100 gives 199.5, cut to 199, and
    // size 50 gives 99. A size that shrinks below one element still keeps index 0.
    const int64_t v = GPtruncToInt64(double(uint32_t(s->GetDimSize(k))) * ratio - 0.5);
    l[k] = uint32_t(int32_t(v < 0 ? 0 : (v > INT32_MAX ? INT32_MAX : v)));
  }
  GParray view;
  // Evaluating into a view of this corner places the result in the destination itself, at its
  // origin.
  view.InitSub(d, U, L);
  int st = view.status;
  if (!st) {
    // At equal scale a converting copy will do; otherwise the mode picks the resizer, which also
    // depends on whether the image shrinks.
    GPdataNode* root = ratio == 1.0
                           ? GPmakeConvertNode(s)
                           : GPmakeResizeNode(GPdecodeMode(mode, ratio < 1.0).resizer, s);
    st = GPevalInto(&view, root);
  }
  if (view.type == GP_p) view.FreeFrames();
  delete U;
  delete L;
  return st;
}

}  // namespace

int GPcopy(GPobject* source, GPobject* destination, int mode) {
  if (!source || !destination) return GP_E_BADARG;
  Held s(source), d(destination);
  if (!s.a || !d.a) return GP_E_OBJNOARRAY;
  // Nothing needs scaling in these cases, so mode has no effect.
  if (isEmptyVector(s.a) || isEmptyVector(d.a) || GPsameFrameShape(s.a, d.a))
    return GPevalInto(d.a, GPmakeConvertNode(s.a));
  if (s.a->type == GP_p || d.a->type == GP_p) {
    GPobject* dummy = nullptr;
    // The name is fixed, so a second registration while this dummy exists gives GP_ST_EXISTS. Each
    // path after a successful one must therefore reach GPfreeObject.
    int st = GPregisterObject(kCopyDummy, GP_KIND_SCALAR, &dummy);
    if (st) return st;
    st = GPallocObject(dummy, 1, 0, 0, 1, 'd', double(mode));
    if (!st) {
      GPobject* objs[3] = {source, destination, dummy};
      st = GPforEachFrame(copyFrame, 3, objs);
    }
    GPfreeObject(dummy);
    return st;
  }
  return fittingResize(s.a, d.a, mode);
}

// ---- extrema and moments ------------------------------------------------------------

int GPextrema(GPobject* source, GPobject* minMax, GPobject* minCoordinates,
              GPobject* maxCoordinates, GPobject* mask) {
  if (!source) return GP_E_BADARG;
  GParray* maskArray = nullptr;
  if (mask && mask->kind == GP_KIND_ROI)
    return GPextremaInRoi(source, minMax, minCoordinates, maxCoordinates, mask);
  // A literal's array is used whole, whatever its selection. A mask of another kind is ignored,
  // not refused.
  if (mask && mask->kind == GP_KIND_LITERAL)
    maskArray = mask->array;
  else
    mask = nullptr;
  if (GPgetSelectedFrameCount(source) > 1) {
    // Every frame is measured under the same mask.
    GPobject* objs[5] = {source, minMax, minCoordinates, maxCoordinates, mask};
    return GPforEachFrame(GPextrema, 5, objs);
  }
  Held s(source), mm(minMax), lo(minCoordinates), hi(maxCoordinates);
  if (!s.a || (minMax && !mm.a) || (minCoordinates && !lo.a) || (maxCoordinates && !hi.a))
    return GP_E_OBJNOARRAY;
  const int n = s.a->ndims > 0 ? s.a->ndims : 0;
  // Coordinate vectors need one element per source dimension: a two-dimensional source takes
  // vectors of two.
  for (Held* c : {&lo, &hi})
    if (c->a && (c->a->ndims >= 1 ? c->a->dims[0] : 1) != n) return GP_E_SHAPE;

  GParray* r = new (std::nothrow) GParray;
  if (!r) return GP_E_NOMEM;
  // The results are read below as four frames: minimum, maximum, and the coordinates of each in
  // the same order.
  int st = r->InitExtrema(n);
  if (!st) st = GPevalInto(r, GPmakeExtremaNode(s.a, maskArray));
  GParray** f = st ? nullptr : r->GetFrames();
  if (!st && !f) st = GP_E_NOMEM;
  GParray* one = nullptr;
  if (!st && (lo.a || hi.a)) {
    // Added to results that count from 0, so a minimum in the very first element comes out as 1 in
    // each coordinate.
    one = scalar(GP_c, 1);
    if (!one) st = GP_E_NOMEM;
  }
  // Coordinates are handed out 1-based.
  if (!st && lo.a) st = GPevalInto(lo.a, GPmakeAddNode(f[2], one));
  if (!st && hi.a) st = GPevalInto(hi.a, GPmakeAddNode(f[3], one));
  if (!st && mm.a) {
    // A destination of one element receives the minimum alone. Otherwise both values are gathered
    // as doubles in a pair, and the last step converts them to the destination's type.
    if (holdsOne(mm.a)) {
      st = GPevalInto(mm.a, GPmakeConvertNode(f[0]));
    } else {
      GParray lowV, highV, pair;
      lowV.InitDoubleVector(1);
      highV.InitDoubleVector(1);
      st = GPevalInto(&lowV, GPmakeConvertNode(f[0]));
      if (!st) st = GPevalInto(&highV, GPmakeConvertNode(f[1]));
      if (!st) {
        pair.InitDoubleVector(2);
        double* p = pair.GetDoubles();
        p[0] = *lowV.GetDoubles();
        p[1] = *highV.GetDoubles();
        st = GPevalInto(mm.a, GPmakeConvertNode(&pair));
      }
    }
  }
  delete one;
  // The frames must go first, as deleting a vector does not free them.
  r->FreeWithFrames();
  delete r;
  return st;
}

namespace {

// Adds the moments of every frame of the source copy into the destination
// copy; the first failure is the status, the other frames still count.
int accumulateMoments(GPobject* s, GPobject* d, GPobject*, GPobject*, GPobject*) {
  if (!s || !d) return GP_E_BADARG;
  Held sa(s), da(d);
  if (!sa.a || !da.a) return GP_E_OBJNOARRAY;
  // One scratch array shaped like the destination serves all frames; each frame's moments replace
  // the last ones before being added.
  GParray* t = GPnewArrayLike(da.a);
  if (!t) return GP_E_NOMEM;
  int first = 0;
  auto addOne = [&](GParray* frame) {
    int st = GPevalInto(t, GPmakeMomentsNode(frame));
    // The destination is both operand and result, so it must hold zeros or earlier sums on entry.
    // Frames of 100 and 50 elements leave 150 in its first element. A frame whose moments fail is
    // not added.
    if (!st) st = GPevalInto(da.a, GPmakeAddNode(da.a, t));
    if (st && !first) first = st;
  };
  if (sa.a->type == GP_p) {
    const int64_t frames = sa.a->ndims >= 1 ? sa.a->dims[0] : 1;
    GParray** slots = sa.a->GetFrames();
    for (int64_t i = 0; i < frames && slots; ++i) addOne(slots[i]);
    if (!slots && frames > 0) first = GP_E_NOMEM;
  } else {
    addOne(sa.a);
  }
  delete t;
  return first;
}

int momentsFrame(GPobject* s, GPobject* d, GPobject*, GPobject*, GPobject*) {
  // Drops the three spare arguments that a frame operation must accept.
  return GPmoments(s, d);
}

}  // namespace

int GPmoments(GPobject* source, GPobject* destination) {
  if (!source || !destination) return GP_E_BADARG;
  Held s(source), d(destination);
  if (!s.a || !d.a) return GP_E_OBJNOARRAY;
  GPobject* objs[2] = {source, destination};
  // With frame vectors on both sides, each destination frame gets sums of its own instead of a
  // total.
  if (s.a->type == GP_p && d.a->type == GP_p) return GPforEachFrame(momentsFrame, 2, objs);
  if (s.a->type == GP_p) {
    GParray* zero = scalar(GP_i, 0);
    if (!zero) return GP_E_NOMEM;
    // accumulateMoments only adds, so values left in the destination would end up in the sums.
    GPevalInto(d.a, GPmakeConstantNode(zero));
    delete zero;
    return GPforEachFrame(accumulateMoments, 2, objs);
  }
  // A plain source needs no accumulation, so its moments go straight into the destination.
  return GPevalInto(d.a, GPmakeMomentsNode(s.a));
}
