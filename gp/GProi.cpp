// Regions of interest: runs of set mask elements per row, the pixels of an
// image inside a region as views, resampling a region to another size, and
// extrema restricted to a region.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <new>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"
#include "gp/GPheld.h"
#include "gp/GPobject.h"
#include "gp/GPresize.h"

namespace {

using Held = GPheld;

// Gives null for a null array, for one that is not a frame vector and for an index out of range,
// so calls can be chained with a single check at the end.
GParray* frameAt(GParray* v, int64_t i) {
  if (!v || v->type != GP_p || i < 0 || i >= v->ElementCount()) return nullptr;
  GParray** s = v->GetFrames();
  return s ? s[i] : nullptr;
}

bool isEmptyVector(const GParray* a) {
  return a && a->type == GP_p && a->ndims > 0 && a->dims[0] == 0;
}

// A region frame: three parts, the last the I vector of the image's sizes.
bool isRegionFrame(GParray* a) {
  if (!a || a->type != GP_p || a->ElementCount() != 3) return false;
  GParray* d = frameAt(a, 2);
  return d && d->type == GP_I;
}

// Judges by the starts alone. A part that is null, as dropRuns leaves it, and an empty vector both
// count as no runs.
bool hasRuns(GParray* rf) {
  GParray* starts = frameAt(rf, 0);
  return starts && starts->type == GP_p && !isEmptyVector(starts);
}

// A length of 0 is valid and may come without frame storage, so missing storage is an error just
// for n above 0.
GParray* newFrames(int64_t n) {
  GParray* v = new (std::nothrow) GParray;
  if (!v) return nullptr;
  v->InitFrames(int(n));
  if (n > 0 && !v->GetFrames()) {
    delete v;
    return nullptr;
  }
  return v;
}

// A one-frame vector holding a (the vector only is deleted later).
GParray* wrapOne(GParray* a) {
  GParray* v = newFrames(1);
  if (v) v->GetFrames()[0] = a;
  return v;
}


// Sets the elements of dest by evaluating a constant node over a one-element array on the stack.
// Types other than GP_i are written as a single byte, so pass byte-sized ones.
int fillWith(GParray* dest, int type, int value) {
  GParray v;
  v.InitVector(1);
  v.type = type;
  uint8_t* b = nullptr;
  uint32_t* i = nullptr;
  if (type == GP_i) {
    if (!(i = v.GetInts())) return GP_E_NOMEM;
    *i = uint32_t(value);
  } else {
    if (!(b = v.GetBytes())) return GP_E_NOMEM;
    *b = uint8_t(value);
  }
  return GPevalInto(dest, GPmakeConstantNode(&v));
}

// A new run corner (l vector) holding the given coordinates.
GParray* corner(int n, int32_t x, int32_t y) {
  GParray* c = new (std::nothrow) GParray;
  if (!c) return nullptr;
  c->InitVector(n);
  c->type = GP_l;
  uint32_t* v = c->GetInts();
  if (!v) {
    delete c;
    return nullptr;
  }
  v[0] = uint32_t(x);
  if (n > 1) v[1] = uint32_t(y);
  return c;
}

// Run encoder state: every write is checked against the capacity first.
struct Encoder {
  // Part 0 of the region holds the run starts and part 1 the ends, paired by index. Between start
  // and end, open is true and count still names the unfinished run's slot; end fills the same slot
  // in part 1 and then moves on.
  GParray* region;
  int cap;
  int n;
  int count = 0;
  bool open = false;

  int put(int part, int32_t x, int32_t y) {
    if (count >= cap) return GP_ST_NOMEM;
    GParray* runs = frameAt(region, part);
    GParray** slots = runs ? runs->GetFrames() : nullptr;
    if (!slots) return GP_ST_NOMEM;
    GParray* c = corner(n, x, y);
    if (!c) return GP_ST_NOMEM;
    slots[count] = c;
    return 0;
  }
  int start(int32_t x, int32_t y) {
    int st = put(0, x, y);
    if (!st) open = true;
    return st;
  }
  // Takes the last set element of the run, not the one after it. Filling the last slot is already
  // an error: with cap 3, two runs succeed and closing a third returns GP_ST_NOMEM.
  int end(int32_t x, int32_t y) {
    int st = put(1, x, y);
    if (st) return st;
    open = false;
    // A frame holds fewer runs than its capacity.
    return ++count == cap ? GP_ST_NOMEM : 0;
  }
  // Cuts both parts down to the runs found. The encoders skip it after an error, so a failed
  // region keeps its full length and is fit only to be destroyed.
  void finish() {
    for (int part = 0; part < 2; ++part)
      if (GParray* runs = frameAt(region, part)) runs->SetLength(count);
  }
};

}  // namespace

// ---- region frames ------------------------------------------------------------

int GPsameRoiShape(GParray* a, GParray* rf) {
  if (!a || !rf) return 0;
  // A negative dimension count is treated as none.
  const int n = a->ndims > 0 ? a->ndims : 0;
  if (n != rf->GetRoiDimCount()) return 0;
  for (int k = 0; k < n; ++k)
    if (a->GetDimSize(k) != rf->GetRoiDim(k)) return 0;
  return 1;
}

int GPisRoiSequence(GParray* a) {
  // Told by the shape of the first frame, so that a sequence whose first
  // frame has no runs is still a sequence.
  if (!a || a->type != GP_p || isEmptyVector(a)) return 0;
  // A lone region frame is a frame vector too, but its first element is the vector of starts,
  // which does not pass as a region frame unless it has three parts ending in a GP_I vector.
  return isRegionFrame(frameAt(a, 0)) ? 1 : 0;
}

// Scans once, opening a run at the first set element and closing it at the element before the next
// clear one. The mask 0 1 1 0 1 gives starts 1 and 4 and ends 2 and 4, and needs a cap of at least
// 3. The region must have been set up with that same cap.
int GPmaskRuns1D(GParray* b, GParray* r, int cap, int* count) {
  if (!b || !r) return GP_E_NOARRAY;
  if (b->ndims != 1) return GP_E_SHAPE;
  uint8_t* p = b->GetBytes();
  if (!p) return GP_E_NOMEM;
  const int32_t len = b->dims[0];
  const int64_t stride = b->strides[0];
  Encoder e{r, cap, 1};
  int st = 0;
  for (int32_t j = 0; j < len && !st; ++j) {
    const bool set = p[j * stride] != 0;
    if (set && !e.open) st = e.start(j, 0);
    else if (!set && e.open) st = e.end(j - 1, 0);
  }
  // A run that reaches the last element meets no clear one to close it.
  if (!st && e.open) st = e.end(len - 1, 0);
  if (st) return st;
  e.finish();
  if (count) *count = e.count;
  return 0;
}

// Runs stay within a row. With width 4, the rows 0 0 1 1 and 1 1 0 0 give two runs, (2,0) to (3,0)
// and (0,1) to (1,1), although the set elements follow one another in reading order.
int GPmaskRuns2D(GParray* b, GParray* r, int cap, int* count) {
  if (!b || !r) return GP_E_NOARRAY;
  if (b->ndims != 2) return GP_E_SHAPE;
  uint8_t* row = b->GetBytes();
  if (!row) return GP_E_NOMEM;
  // Elements within a row are read one byte apart, so the first dimension has to be contiguous.
  // Rows may have gaps between them, since StepBytes moves from one to the next.
  if (b->GetContiguousDims() < 1) return GP_E_NOTCONTIG;
  const int32_t w = b->dims[0], h = b->dims[1];
  Encoder e{r, cap, 2};
  int st = 0;
  for (int32_t y = 0; y < h && !st; ++y) {
    for (int32_t x = 0; x < w && !st; ++x) {
      const bool set = row[x] != 0;
      if (set && !e.open) st = e.start(x, y);
      else if (!set && e.open) st = e.end(x - 1, y);
    }
    if (!st && e.open) st = e.end(w - 1, y);
    if (y + 1 < h) row = b->StepBytes(1, row);
  }
  if (st) return st;
  e.finish();
  if (count) *count = e.count;
  return 0;
}

// ---- region from a mask ---------------------------------------------------------

namespace {

// Runs of a byte mask of one or two dimensions, as the encoders above find
// them; -1 when it cannot be read so (the encoders report why).
int64_t countMaskRuns(GParray* b) {
  // The count sizes the arrays that the encoders fill, so it has to open and close runs by their
  // rules, including the fresh start in each row. Change them together.
  uint8_t* p = b->GetBytes();
  if (!p || (b->ndims != 1 && b->ndims != 2)) return -1;
  if (b->ndims == 2 && b->GetContiguousDims() < 1) return -1;
  const int32_t w = b->dims[0], h = b->ndims == 2 ? b->dims[1] : 1;
  const int64_t step = b->ndims == 1 ? b->strides[0] : 1;
  int64_t runs = 0;
  for (int32_t y = 0; y < h; ++y) {
    bool open = false;
    for (int32_t x = 0; x < w; ++x) {
      const bool set = p[x * step] != 0;
      if (set && !open) ++runs;
      open = set;
    }
    if (y + 1 < h) p = b->StepBytes(1, p);
  }
  return runs;
}

}  // namespace

// Turns each selected mask frame into a region frame of the same size, any nonzero element
// counting as inside. The region object must come in unallocated and without an array.
int GProiFromMask(GPobject* mask, GPobject* roi) {
  if (!mask || !roi) return GP_E_BADARG;
  if (roi->kind != GP_KIND_ROI) return GP_ST_NOTROI;
  if (!(roi->flags & GP_UNALLOCATED)) return GP_E_BADARG;
  if (roi->array) return GP_ST_EXISTS;
  // Saved before GP_DERIVED is cleared, so that a failure can put the object back as it came.
  const uint32_t flags = roi->flags;
  roi->flags &= ~uint32_t(GP_DERIVED);
  const int n = GPgetSelectedFrameCount(mask);
  int st = GPallocObject(roi, 0, 0, 0, n, 256, 0.0);
  if (st || !roi->array) {
    if (!st) st = GP_ST_NOWORK;
  } else {
    Held m(mask);
    if (!m.a) st = GP_E_OBJNOARRAY;
    for (int i = 0; i < n && !st; ++i) {
      GParray* f = m.a->type == GP_p ? frameAt(m.a, i) : m.a;
      if (!f) {
        st = GP_E_NOARRAY;
        break;
      }
      const int d = f->ndims;
      GParray* b = f;
      // The encoders read bytes, so other types are first converted into a temporary, while a GP_C
      // frame is used directly.
      if (f->type != GP_C) {
        b = new (std::nothrow) GParray(d < 0 ? 0 : d, f->dims, GP_C);
        if (!b) {
          st = GP_E_NOMEM;
          break;
        }
        st = GPevalInto(b, GPmakeConvertNode(f));
      }
      // Room for the mask's runs and one more (the encoders stop when they
      // fill their capacity): a fine mask, every other pixel set, holds as
      // many runs as half its elements and is as valid as a coarse one.
      const int64_t runs = st ? -1 : countMaskRuns(b);
      // A row 1 0 1 0 1 0 1 0 has 4 runs and gets room for 5. When the count failed, the room is 1
      // and the encoder returns the actual status.
      const int64_t wanted = runs >= 0 ? runs + 1 : 1;
      if (!st && wanted > INT32_MAX) st = GP_ST_NOMEM;
      const int cap = int(std::min<int64_t>(wanted, INT32_MAX));
      GParray* r = nullptr;
      if (!st && d != 1 && d != 2) st = GP_E_DIMS;
      if (!st) {
        r = new (std::nothrow) GParray;
        if (!r || r->InitRoi(d, f->dims, cap, 0)) st = GP_E_NOMEM;
      }
      if (!st) st = d == 1 ? GPmaskRuns1D(b, r, cap, nullptr) : GPmaskRuns2D(b, r, cap, nullptr);
      // Done before the status check, so the converted copy goes on success and failure alike.
      if (b != f) delete b;
      if (st) {
        // The region frame is not yet in the object's array, so the cleanup after the loop would
        // miss it.
        GPdestroyArray(r, true);
        break;
      }
      roi->array->GetFrames()[i] = r;
    }
  }
  if (st) {
    // Only what was made here goes: the region stays registered and empty.
    GPdestroyArray(roi->array, true);
    roi->array = nullptr;
    roi->flags = flags;
  }
  return st;
}

// ---- pixels inside a region ---------------------------------------------------------

namespace {

GPobject* failPixels(int status) {
  GPlastError = status;
  return nullptr;
}

// Makes a frame vector with one view of img per run, or an empty one when the region has no runs.
// A failed InitSub still returns the vector, with the error in status, so that the caller's tree
// owns and frees it; null means that it could not be allocated.
GParray* runViews(GParray* img, GParray* rf, int* status) {
  GParray* slot = new (std::nothrow) GParray;
  if (!slot) {
    *status = GP_E_NOMEM;
    return nullptr;
  }
  if (rf && hasRuns(rf)) {
    slot->InitSub(img, frameAt(rf, 0), frameAt(rf, 1));
    *status = slot->status;
  } else {
    slot->InitFrames(0);
    *status = 0;
  }
  return slot;
}

}  // namespace

// Returns an object whose arrays are views into the image, so filling them writes the image
// itself; both callers below paint masks that way. One image may be paired with several regions,
// several images with one region, or equal numbers one to one. Null means failure, with the code
// in GPlastError.
GPobject* GPgetRoiPixels(GPobject* image, GPobject* roi) {
  GPlastError = 0;
  if (!image || !roi) return failPixels(GP_ST_NOTFOUND);
  if (roi->kind != GP_KIND_ROI) return failPixels(GP_ST_NOTROI);
  if (GPgetDimCount(image) != GPgetDimCount(roi)) return failPixels(GP_E_SHAPE);
  const int count = GPgetSelectedFrameCount(image);
  const int n = GPgetSelectedFrameCount(roi);
  if (n > 1 && count > 1 && count != n) return failPixels(GP_ST_FRAMES);
  // Both need a frame: the first of each is compared.
  if (count < 1 || n < 1) return failPixels(GP_E_NOARRAY);

  Held ph(image), qh(roi);
  if (!ph.a || !qh.a) return failPixels(GP_E_OBJNOARRAY);
  // A single array is wrapped in a one-frame vector, so that the code below can index image and
  // region alike.
  GPownedArray pWrap(count == 1 ? wrapOne(ph.a) : nullptr);
  GPownedArray qWrap(n == 1 ? wrapOne(qh.a) : nullptr);
  if ((count == 1 && !pWrap) || (n == 1 && !qWrap)) return failPixels(GP_E_NOMEM);
  GParray* p = pWrap ? pWrap.get() : ph.a;
  GParray* q = qWrap ? qWrap.get() : qh.a;
  GParray* p0 = frameAt(p, 0);
  GParray* q0 = frameAt(q, 0);
  if (!p0 || !q0) return failPixels(GP_E_NOARRAY);
  GPownedTree resampled;  // the region at the image's shape, when it had another
  int st = 0;
  // Just the first frames are compared; when they differ, the whole region object is resampled to
  // the image's shape.
  if (!GPsameRoiShape(p0, q0)) {
    GPownedObject t(GPnewDerivedObject(roi, "COPY"));
    if (!t) return failPixels(GP_ST_NOWORK);
    t->array = nullptr;
    const int a = GPgetDimCount(image);
    const int w = GPgetWidth(image), h = GPgetHeight(image), dd = GPgetDepth(image);
    if (a == 1) st = GPallocObject(t.get(), w, 0, 0, n, 'l', 0.0);
    else if (a == 2) st = GPallocObject(t.get(), w, h, 0, n, 'l', 0.0);
    else if (a == 3) st = GPallocObject(t.get(), w, h, dd, n, 'l', 0.0);
    else st = GP_E_DIMS;
    if (!st) st = GProiResample(roi, t.get());
    // Ownership moves before the status is tested, so a failed resample is freed on return as
    // well. Clearing t's pointer keeps t from freeing the same array.
    resampled.reset(t->array);
    t->array = nullptr;
    if (st) return failPixels(st);
    q = resampled.get();
  }
  GPownedObject result(GPnewDerivedObject(image, "ROI"));
  if (!result) return failPixels(GP_ST_NOWORK);
  GPownedTree v;
  if (count == 1) {
    v.reset(newFrames(n));
    if (!v) st = GP_E_NOMEM;
    for (int i = 0; !st && i < n; ++i) {
      v->GetFrames()[i] = runViews(p0, frameAt(q, i), &st);
      if (!v->GetFrames()[i]) break;
    }
  } else {
    v.reset(newFrames(count));
    if (!v) st = GP_E_NOMEM;
    for (int i = 0; !st && i < count; ++i) {
      GParray* img = frameAt(p, i);
      // A single region serves all images.
      GParray* rf = frameAt(q, n == 1 ? 0 : i);
      if (!img || !rf) {
        GParray* empty = newFrames(0);
        v->GetFrames()[i] = empty;
        st = empty ? GP_E_NOARRAY : GP_E_NOMEM;
        break;
      }
      v->GetFrames()[i] = runViews(img, rf, &st);
    }
  }
  if (v && !st && (v->ndims < 1 || v->dims[0] == 1)) {
    // One frame: the view itself, without its vector.
    GParray* only = v->GetFrames()[0];
    // The vector is taken out of v and destroyed without its frames; resetting v directly would
    // destroy the view along with it.
    GPdestroyArray(v.release(), false);
    v.reset(only);
  }
  if (!st && v) st = v->status;
  if (st) return failPixels(st);
  result->array = v.release();
  result->flags &= ~uint32_t(GP_DERIVED);
  GParray* a = result->array;
  // Selects all the frames of the result. One image with one region of 5 runs has lost its outer
  // vector by now, so the 5 run views are the frames and the selection is 1 to 5. An empty result
  // gets 1.
  const int m = (a->type == GP_p && a->ndims >= 1 && a->dims[0] != 0) ? a->dims[0] : 1;
  GPsetSelection(result.get(), 1, m);
  GPlastError = 0;
  return result.release();
}

// ---- resampling -------------------------------------------------------------------

namespace {

// The sizes buffer holds four entries, so d must not exceed 4; GProiResample checks that first.
// The elements still have to be filled.
GParray* newMask(GParray* rf, int d) {
  int32_t sizes[4];
  for (int k = 0; k < d; ++k) sizes[k] = rf->GetRoiDim(k);
  GParray* a = new (std::nothrow) GParray(d, sizes, GP_C);
  if (a && !a->GetBytes()) {
    delete a;
    return nullptr;
  }
  return a;
}

// Frees starts and ends but leaves the third part, the sizes, so the frame can be given new runs.
void dropRuns(GParray* rf) {
  GParray** s = rf ? rf->GetFrames() : nullptr;
  if (!s) return;
  for (int part = 0; part < 2; ++part) {
    GPdestroyArray(s[part], true);
    s[part] = nullptr;
  }
}

}  // namespace

// Resamples by way of masks: the source region is painted into t1, t1 is resized into t2 with
// nearest neighbour, and the runs found in t2 move into the destination frame. The sizes stored in
// the destination's frames set the target shape, so it must be allocated, and its frames must have
// no runs yet.
int GProiResample(GPobject* source, GPobject* destination) {
  if (!source || !destination) return GP_E_BADARG;
  if (source->kind != GP_KIND_ROI || destination->kind != GP_KIND_ROI) return GP_ST_NOTROI;
  if (destination->flags & GP_UNALLOCATED) return GP_E_BADARG;
  const int d = GPgetDimCount(source);
  if (d > 4 || d != GPgetDimCount(destination)) return GP_E_SHAPE;
  const int b = GPgetSelectedFrameCount(source);
  const int c = GPgetSelectedFrameCount(destination);
  // One source region may fill any number of destination frames; otherwise the counts have to
  // match.
  if (b > 1 && b != c) return GP_ST_FRAMES;
  Held ph(source);
  if (!ph.a) return GP_E_BADARG;
  GPownedArray pWrap(b == 1 ? wrapOne(ph.a) : nullptr);
  if (b == 1 && !pWrap) return GP_E_NOMEM;
  GParray* p = pWrap ? pWrap.get() : ph.a;
  GParray* q = destination->array;
  if (!q) return GP_E_BADARG;

  // r1's one-frame vector borrows the source's region frames; declared
  // first, it goes after the object that points at it.
  GPownedArray r1Vec(newFrames(1));
  // The templates own the masks they get; the regions' own arrays are
  // never theirs.
  GPownedObject t1(GPnewDerivedObject(source, "TEMPLATE"));
  GPownedObject t2(GPnewDerivedObject(destination, "TEMPLATE"));
  GPownedObject r1(GPnewDerivedObject(source, "ROI"));
  GPownedObject r2(GPnewDerivedObject(destination, "ROI"));
  if (!t1 || !t2 || !r1 || !r2) return GP_ST_NOWORK;
  if (!r1Vec) return GP_E_NOMEM;
  for (GPobject* t : {t1.get(), t2.get()}) {
    t->array = nullptr;
    t->kind = GP_KIND_IMAGE;
    t->flags &= ~uint32_t(GP_DERIVED);
  }
  for (GPobject* r : {r1.get(), r2.get()}) {
    r->array = nullptr;
    r->kind = GP_KIND_ROI;
  }
  // The derived objects each stand for one frame at a time, whatever was selected in the objects
  // they came from.
  for (GPobject* o : {t1.get(), t2.get(), r1.get(), r2.get()}) GPsetSelection(o, 1, 1);
  r1->array = r1Vec.get();

  // Remembered sizes let masks carry over from frame to frame. One source region going to ten
  // frames of equal size is painted and resized once, and just the encoding is repeated.
  int32_t prevSrc[4] = {}, prevDst[4] = {};
  int rebuilt = 0;
  int st = 0;
  for (int i = 0; i < c && !st; ++i) {
    GParray* sf = frameAt(p, b > 1 ? i : 0);
    GParray* f = frameAt(q, i);
    if (!sf || !f) {
      st = GP_E_NOARRAY;
      break;
    }
    GParray* fStarts = frameAt(f, 0);
    GParray* fEnds = frameAt(f, 1);
    // Existing runs are refused rather than replaced, and are left as they are.
    if ((fStarts && !isEmptyVector(fStarts)) || (fEnds && !isEmptyVector(fEnds))) {
      st = GP_ST_HASRUNS;
      break;
    }
    dropRuns(f);
    bool srcChanged = i == 0, dstChanged = i == 0;
    for (int k = 0; k < d; ++k) {
      const int32_t fd = f->GetRoiDim(k);
      if (fd != prevDst[k]) dstChanged = true;
      prevDst[k] = fd;
      if (b > 1 || i == 0) {
        const int32_t sd = sf->GetRoiDim(k);
        if (sd != prevSrc[k]) srcChanged = true;
        prevSrc[k] = sd;
      }
    }
    if (srcChanged && (b > 1 || i == 0)) {
      GParray* m = newMask(sf, d);
      if (!m) {
        st = GP_E_NOMEM;
        break;
      }
      GPdestroyArray(t1->array, false);
      t1->array = m;
    }
    if (dstChanged) {
      GParray* m = newMask(f, d);
      if (!m) {
        st = GP_E_NOMEM;
        break;
      }
      GPdestroyArray(t2->array, false);
      t2->array = m;
    }
    if (b > 1 || i == 0) {
      // The mask may still show the previous frame's region when the size did not change, so it is
      // cleared before painting.
      st = fillWith(t1->array, GP_C, 0);
      if (st) break;
      r1Vec->GetFrames()[0] = sf;
      // The mask was made from this region's own sizes, so GPgetRoiPixels finds the shapes equal
      // and does not call back into this function.
      GPobject* pix = GPgetRoiPixels(t1.get(), r1.get());
      if (!pix) {
        st = GPlastError;
      } else {
        // The views are the pixels' own; they go with it.
        pix->flags &= ~uint32_t(GP_DERIVED);
        GPownedObject owned(pix);
        st = pix->array ? fillWith(pix->array, GP_C, 1) : 0;
      }
      if (st) break;
    }
    // Skipped when neither the painted mask nor the target size changed, as t2 then still holds
    // the right result.
    if (b > 1 || i == 0 || dstChanged) {
      // Nearest neighbour, no corner: equal sizes are copied.
      st = GPreSize(t1.get(), t2.get(), nullptr, nullptr, nullptr, GP_MODE_NEAREST);
      if (st) break;
    }
    // GProiFromMask refuses an object that is allocated or has an array, so r2 is reset for each
    // frame.
    r2->flags |= GP_UNALLOCATED;
    r2->array = nullptr;
    st = GProiFromMask(t2.get(), r2.get());
    if (st) break;
    GParray* rf = frameAt(r2->array, 0);
    GParray** fs = f->GetFrames();
    GParray** rs = rf ? rf->GetFrames() : nullptr;
    if (!fs || !rs) {
      st = GP_E_NOMEM;
      break;
    }
    fs[0] = rs[0];
    fs[1] = rs[1];
    // The runs have moved to the destination; left here, they would be freed with r2's array on
    // the next line.
    rs[0] = rs[1] = nullptr;
    GPdestroyArray(r2->array, true);
    r2->array = nullptr;
    // Counted after the move, so that the cleanup below covers exactly the frames that received
    // runs.
    rebuilt = i + 1;
  }
  if (st) {
    // No destination frame keeps runs resampled by a failed call.
    for (int i = 0; i < rebuilt; ++i) dropRuns(frameAt(q, i));
  }
  return st;
}

// ---- extrema inside a region ----------------------------------------------------------

int GPextremaInRoi(GPobject* source, GPobject* minMax, GPobject* minCoordinates,
                   GPobject* maxCoordinates, GPobject* roi) {
  // Finds the extrema by painting the region as ones into a zeroed mask of the source's shape and
  // passing that mask to GPextrema. A source that is a frame vector is handed to GPforEachFrame
  // instead, with the region as the fifth object.
  if (!source || !roi) return GP_E_BADARG;
  Held s(source), q(roi);
  if (!s.a || !q.a) return GP_E_OBJNOARRAY;
  if (s.a->type == GP_p) {
    GPobject* objs[5] = {source, minMax, minCoordinates, maxCoordinates, roi};
    return GPforEachFrame(GPextrema, 5, objs);
  }
  // A single source frame cannot be matched with a sequence of regions.
  if (GPisRoiSequence(q.a)) return GP_ST_FRAMES;
  // A literal mask of the source's shape, set inside the region. The mask
  // array is this call's own; the object only borrows it.
  GPownedArray m(new (std::nothrow) GParray(s.a->ndims < 0 ? 0 : s.a->ndims, s.a->dims, GP_c));
  GPownedObject mask(GPnewCopyObject(source));
  if (!mask) return GP_ST_NOWORK;
  GPsetSelection(mask.get(), 1, 1);
  mask->kind = GP_KIND_LITERAL;
  mask->array = m.get();
  int st = m ? fillWith(m.get(), GP_c, 0) : GP_E_NOMEM;
  if (!st) {
    // The pixels are views into m, so setting them to 1 marks the region in the mask. They are
    // released at the end of this block, before the mask is used.
    GPownedObject pix(GPgetRoiPixels(mask.get(), roi));
    if (!pix) st = GPlastError;
    else st = pix->array ? fillWith(pix->array, GP_i, 1) : 0;
  }
  if (!st) st = GPextrema(source, minMax, minCoordinates, maxCoordinates, mask.get());
  // Detached so that the mask object, which is destroyed before m, does not free the array that m
  // owns.
  mask->array = nullptr;
  return st;
}
