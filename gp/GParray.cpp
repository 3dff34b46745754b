/*
 * Implements a typed n-dimensional array whose shape, strides and data are set up in stages. The
 * Init methods record only shape and type; the first typed getter, GetData or GetFrames allocates
 * the data and lays out the strides with it. Small shapes and small data live inside the object,
 * larger ones on the heap, and dataNotOwned decides whether FreeStorage releases the data. An
 * array of type GP_p holds a table of pointers to other arrays, so arrays nest into trees that the
 * GP functions compare, search and destroy. Errors show up as a null result, a status code or
 * both.
 */
#include "gp/GParray.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

// Products of sizes are taken in 64 bits and capped just above INT32_MAX, so
// that no intermediate can overflow.
constexpr int64_t kCap = int64_t(INT32_MAX) + 1;

// Both factors stay at or below 2^31 in magnitude, so each product is at most 2^62 and fits. The
// sign is tracked apart so that the cap works on magnitudes. Capping does not hide a zero: 70000 x
// 70000 x 0 still returns 0.
int64_t productCapped(const int32_t* d, int from, int to) {
  int64_t p = 1;
  bool neg = false;
  for (int k = from; k < to; ++k) {
    int64_t v = d[k];
    if (v == 0) return 0;
    if (v < 0) {
      neg = !neg;
      v = -v;
    }
    p *= v;
    if (p > kCap) p = kCap;
  }
  return neg ? -p : p;
}

int32_t clampInt(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

// Returns null on failure instead of throwing, so callers must test the result. The contents are
// uninitialised.
int32_t* newInts(int64_t n) { return new (std::nothrow) int32_t[size_t(n)]; }

// A frame slot read without allocating; null outside the slot table.
GParray* frameAt(const GParray* a, int64_t i) {
  if (!a || !a->data || i < 0) return nullptr;
  int64_t count = a->ElementCount();
  if (i >= count) return nullptr;
  return static_cast<GParray* const*>(a->data)[i];
}

// Counts along the first dimension only, and an array without dimensions counts as one frame. A 2
// x 3 frame array gives 2 here, although its slot table has 6 entries.
int64_t frameCountOf(const GParray* a) {
  return (a->ndims >= 1 && a->dims) ? a->dims[0] : 1;
}

bool isEmptyFrameVector(const GParray* a) {
  return a && a->type == GP_p && a->ndims > 0 && a->dims && a->dims[0] == 0;
}

// One step along dimension k (dir +1 or -1) by coordinates: the offset is
// split over the dimensions from the largest stride down, the index moves
// and carries (or borrows) into as many higher dimensions as it must. The
// period rule alone carries one level, which views of three or more
// non-contiguous dimensions need more than. False when the offset is not on
// the array's grid; the caller then keeps the period rule.
bool gridStep(const GParray& a, int64_t off, int k, int dir, int64_t* out) {
  const int n = a.ndims;
  // Beyond 16 dimensions the fixed local arrays would overflow, so such arrays are left to the
  // caller's period rule.
  if (n <= 0 || n > 16 || off < 0 || k >= n) return false;
  int order[16];
  for (int i = 0; i < n; ++i) order[i] = i;
  // Largest stride first; of equal strides the higher dimension first.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0; --j) {
      const int x = order[j - 1], y = order[j];
      // The tie rule matters for dimensions of size 1. With dims {1,4} and strides {1,1}, offset 3
      // must go to dimension 1; trying dimension 0 first would give index 3, out of range, and the
      // offset would be refused.
      const bool swap = a.strides[y] > a.strides[x] || (a.strides[y] == a.strides[x] && y > x);
      if (!swap) break;
      order[j - 1] = y;
      order[j] = x;
    }
  int64_t idx[16];
  int64_t rem = off;
  for (int i = 0; i < n; ++i) {
    const int j = order[i];
    const int64_t s = a.strides[j];
    if (s <= 0) return false;
    idx[j] = rem / s;
    rem %= s;
    // An index at or past its dimension means the offset is outside the array or between its rows,
    // as for a pointer already at the end.
    if (idx[j] >= a.dims[j]) return false;
  }
  if (rem != 0) return false;
  idx[k] += dir;
  // The highest dimension is never wrapped, so a step past the last element yields an end
  // position. With dims {2,2,2} and strides {1,4,16}, offset 5 is index (1,1,0); a step along
  // dimension 0 carries twice to (0,0,1), offset 16. From offset 21 the same step gives (0,0,2),
  // offset 32.
  for (int j = k; j + 1 < n; ++j) {
    if (idx[j] >= a.dims[j]) {
      idx[j] = 0;
      ++idx[j + 1];
    } else if (idx[j] < 0) {
      idx[j] = a.dims[j] - 1;
      --idx[j + 1];
    } else {
      break;
    }
  }
  int64_t r = 0;
  for (int j = 0; j < n; ++j) r += idx[j] * a.strides[j];
  *out = r;
  return true;
}

}  // namespace

GParray::GParray() { InitEmpty(); }

GParray::GParray(int n, const int32_t* sizes) { InitShape(n, sizes); }

GParray::GParray(int n, const int32_t* sizes, int32_t typeCode) {
  InitTyped(n, sizes, typeCode);
}

// Frees this array's own storage, including a slot table, but not the arrays the slots point to;
// use FreeWithFrames or GPdestroyArray for those.
GParray::~GParray() { FreeStorage(); }

// Overwrites the pointers without freeing anything. The Init methods begin here, so they may run
// only on a new object or after FreeStorage; otherwise heap storage leaks.
void GParray::ResetCommon() {
  dataNotOwned = 0;
  ndims = -1;
  contiguousDims = -1;
  heapDims = nullptr;
  std::memset(inlineDims, 0, sizeof inlineDims);
  dims = nullptr;
  heapStrides = nullptr;
  std::memset(inlineStrides, 0, sizeof inlineStrides);
  strides = nullptr;
  type = GP_undet;
  status = 0;
  data = nullptr;
  state = 1;
  std::memset(inlineData, 0, sizeof inlineData);
  refCount = 0;
}

void GParray::SetDims(int n, const int32_t* sizes) {
  if (n < 0) {
    ndims = -1;
    dims = nullptr;
    return;
  }
  int32_t* target = inlineDims;
  // Up to 8 dimensions fit inside the object. A non-null heapDims later tells LayoutStrides that
  // the strides need heap storage too.
  if (n > 8) {
    heapDims = newInts(n);
    if (!heapDims) {
      ndims = -1;
      dims = nullptr;
      status = GP_E_NOMEM;
      return;
    }
    target = heapDims;
  }
  // With null sizes every dimension becomes 0, which gives an empty array with a valid rank.
  for (int k = 0; k < n; ++k) target[k] = sizes ? sizes[k] : 0;
  ndims = n;
  dims = target;
}

void GParray::InitEmpty() { ResetCommon(); }

void GParray::InitShape(int n, const int32_t* sizes) {
  ResetCommon();
  SetDims(n, sizes);
}

void GParray::InitTyped(int n, const int32_t* sizes, int32_t typeCode) {
  InitShape(n, sizes);
  type = typeCode;
}

void GParray::InitVector(int n) {
  ResetCommon();
  ndims = 1;
  inlineDims[0] = n;
  dims = inlineDims;
}

void GParray::InitDoubleVector(int n) {
  InitVector(n);
  type = GP_d;
}

void GParray::InitFrames(int n) {
  InitVector(n);
  type = GP_p;
}

// Builds three slots: two frame vectors of runs entries each, and an unsigned vector with the n
// sizes. If typeCode is not 0, each run entry gets an n-element array of that type, still without
// data. With runs at 0 or below, the first two slots stay null.
int GParray::InitRoi(int n, const int32_t* sizes, int runs, int typeCode) {
  InitFrames(3);
  GParray** slots = GetFrames();
  bool ok = slots != nullptr;
  for (int s = 0; ok && s < 2 && runs > 0; ++s) {
    slots[s] = new (std::nothrow) GParray;
    if (!slots[s]) {
      ok = false;
      break;
    }
    slots[s]->InitFrames(runs);
    if (typeCode != 0) {
      GParray** runSlots = slots[s]->GetFrames();
      if (!runSlots) {
        ok = false;
        break;
      }
      for (int i = 0; i < runs; ++i) {
        runSlots[i] = new (std::nothrow) GParray;
        if (!runSlots[i]) {
          ok = false;
          break;
        }
        runSlots[i]->InitVector(n);
        runSlots[i]->type = typeCode;
      }
    }
  }
  if (ok) {
    slots[2] = new (std::nothrow) GParray;
    if (slots[2]) {
      slots[2]->InitVector(n);
      slots[2]->type = GP_I;
      uint32_t* v = slots[2]->GetInts();
      if (v) {
        for (int k = 0; k < n; ++k) v[k] = uint32_t(sizes ? sizes[k] : 0);
      } else {
        ok = false;
      }
    } else {
      ok = false;
    }
  }
  if (!ok) {
    // The partial tree must be freed before InitFrames, which drops the pointers. Slots not yet
    // filled are null and get skipped. The status is set last because InitFrames clears it.
    FreeWithFrames();
    InitFrames(3);
    status = GP_E_NOMEM;
    return GP_E_NOMEM;
  }
  return 0;
}

// Makes four slots: two one-element GP_u arrays, then two GP_l vectors of length n. Only shapes
// and types are set; each array allocates its data on first access.
int GParray::InitExtrema(int n) {
  InitFrames(4);
  GParray** slots = GetFrames();
  bool ok = slots != nullptr;
  for (int s = 0; ok && s < 4; ++s) {
    slots[s] = new (std::nothrow) GParray;
    if (!slots[s]) {
      ok = false;
      break;
    }
    if (s < 2) {
      slots[s]->InitVector(1);
      slots[s]->type = GP_u;
    } else {
      slots[s]->InitVector(n);
      slots[s]->type = GP_l;
    }
  }
  if (!ok) {
    FreeWithFrames();
    InitFrames(4);
    status = GP_E_NOMEM;
    return GP_E_NOMEM;
  }
  return 0;
}

void GParray::CopyShape(const GParray* other) {
  // Only an array without a shape may take one, so existing dimensions and data never get out of
  // step.
  if (ndims != -1) {
    status = GP_E_LAIDOUT;
    return;
  }
  if (!other || other->ndims == -1) {
    status = GP_E_BADARG;
    return;
  }
  SetDims(other->ndims, other->dims);
}

// Changes the shape to one dimension and rebuilds the strides, but leaves the data buffer alone.
// With data present, n must not exceed the number of elements the buffer holds.
void GParray::SetLength(int n) {
  delete[] heapDims;
  heapDims = nullptr;
  ndims = 1;
  inlineDims[0] = n;
  dims = inlineDims;
  Relayout();
}

void GParray::Relayout() {
  delete[] heapStrides;
  heapStrides = nullptr;
  strides = nullptr;
  // LayoutStrides refuses to run unless contiguousDims is -1, so it has to be reset first.
  contiguousDims = -1;
  LayoutStrides();
}

void GParray::LayoutStrides() {
  if (contiguousDims != -1) {
    status = GP_E_LAIDOUT;
    return;
  }
  int32_t* st = inlineStrides;
  if (heapDims) {
    // There are ndims + 2 entries: one stride per dimension, the total size, and one extra for
    // Step.
    if (!heapStrides) heapStrides = newInts(int64_t(ndims) + 2);
    if (!heapStrides) {
      strides = nullptr;
      status = GP_E_NOMEM;
      return;
    }
    st = heapStrides;
  }
  contiguousDims = ndims;
  strides = st;
  if (ndims + 2 > 0) st[0] = 1;
  // Computed in 64 bits; an allocatable array never exceeds INT32_MAX elements.
  int64_t s = 1;
  for (int k = 0; k < ndims; ++k) {
    s *= dims[k];
    if (s > kCap || s < -kCap) s = s > 0 ? kCap : -kCap;
    st[k + 1] = clampInt(s);
  }
  // The extra entry repeats the stride of the last dimension and serves as the period in Step. For
  // dims {4,3} the strides are 1, 4, 12 and then 4.
  if (ndims > 0) st[ndims + 1] = st[ndims - 1];
}

// Strides normally appear together with the data, so asking for this on a fresh array allocates
// its data as a side effect.
int GParray::GetContiguousDims() {
  if (!strides) {
    if (data)
      LayoutStrides();
    else if (type == GP_p)
      GetFrames();  // a frame vector's data is its slot table, never raw bytes
    else
      GetData(0, nullptr);
  }
  return contiguousDims;
}

int GParray::GetDimSize(int n) const {
  if (n < 0 || n >= ndims || !dims) return 1;
  return dims[n];
}

// For dims {4,3,2}, GetSizeFrom(1) is 6 and GetSizeUpTo(2) is 12. Results saturate at the int
// limits; use ElementCount where an oversized array must be told apart.
int GParray::GetSizeFrom(int n) const {
  if (n < 0 || n >= ndims || !dims) return 1;
  return clampInt(productCapped(dims, n, ndims));
}

int GParray::GetSizeUpTo(int n) const {
  if (n < 1 || n > ndims || !dims) return 1;
  return clampInt(productCapped(dims, 0, n));
}

int64_t GParray::ElementCount() const {
  // An array without a shape, or with zero dimensions, counts as one element.
  if (ndims < 0 || !dims) return 1;
  // Checked one by one because two negative sizes would multiply to a positive count.
  for (int k = 0; k < ndims; ++k)
    if (dims[k] < 0) return -1;
  return productCapped(dims, 0, ndims);
}

int GParray::GetElementSize() const {
  switch (type) {
    case GP_x: return 16;
    case GP_d: return 8;
    case GP_f: case GP_L: case GP_I: case GP_l: case GP_i: return 4;
    case GP_S: case GP_s: return 2;
    // Undetermined and frame types land here too, so this is not the size of a frame slot;
    // GetFrames uses the pointer size itself.
    default: return 1;
  }
}

void* GParray::AllocData(int64_t w, bool clearComplex) {
  // Existing data is returned whatever the width, so a caller must use the getter that matches how
  // the array was first allocated.
  if (data) return data;
  int64_t count = ElementCount();
  if (count < 0 || count > INT32_MAX) return nullptr;
  int64_t n = count * w;
  // Two doubles take 16 bytes and stay inline; three take 24 and go to the heap. Inline data is
  // marked as not owned so that FreeStorage does not delete part of the object.
  if (n <= 16 && w > 0) {
    data = inlineData;
    dataNotOwned = 1;
  } else {
    void* p = ::operator new(size_t(n), std::nothrow);
    if (!p) return nullptr;
    data = p;
    dataNotOwned = 0;
    // Only heap data needs this loop, since a single inline complex value was already zeroed by
    // ResetCommon. The other types are left uninitialised on the heap.
    if (clearComplex) {
      GPcomplex* c = static_cast<GPcomplex*>(p);
      for (int64_t i = 0; i < count; ++i) c[i] = GPcomplex{0.0, 0.0};
    }
  }
  Relayout();
  // Data without strides would be unusable, so the allocation is undone and the array can be tried
  // again.
  if (!strides) {
    if (!dataNotOwned) ::operator delete(data);
    data = nullptr;
    dataNotOwned = 0;
    return nullptr;
  }
  return data;
}

uint8_t* GParray::GetBytes() { return static_cast<uint8_t*>(AllocData(1, false)); }
uint16_t* GParray::GetShorts() { return static_cast<uint16_t*>(AllocData(2, false)); }
uint32_t* GParray::GetInts() { return static_cast<uint32_t*>(AllocData(4, false)); }
double* GParray::GetDoubles() { return static_cast<double*>(AllocData(8, false)); }
GPcomplex* GParray::GetComplex() { return static_cast<GPcomplex*>(AllocData(16, true)); }

void* GParray::GetData(int k, void* p) {
  // With a pointer this acts as an iterator step along dimension k, sized by the array's type;
  // without one it returns or allocates the data.
  if (p) return Step(k, p, GetElementSize(), false);
  if (data) return data;
  // The untyped getter always takes heap storage, never the inline one.
  int64_t count = ElementCount();
  if (count < 0 || count > INT32_MAX) return nullptr;
  void* q = ::operator new(size_t(count * GetElementSize()), std::nothrow);
  if (!q) return nullptr;
  data = q;
  dataNotOwned = 0;
  Relayout();
  if (!strides) {
    ::operator delete(data);
    data = nullptr;
    return nullptr;
  }
  return data;
}

// The caller keeps ownership and must keep the buffer alive as long as the array uses it. The
// previous pointer is overwritten, not freed.
void GParray::AttachData(void* buffer) {
  data = buffer;
  dataNotOwned = buffer ? 1 : 0;
  Relayout();
}

// A k of 0 or more moves forward along dimension k, and a negative k moves back along dimension
// -k, so dimension 0 has no backward step. Without strides or data the pointer comes back
// unchanged.
void* GParray::Step(int k, void* p, int esize, bool useContiguous) const {
  if (!strides || !data || !p) return p;
  const intptr_t base = reinterpret_cast<intptr_t>(data);
  const intptr_t cur = reinterpret_cast<intptr_t>(p);
  auto at = [&](int64_t off) { return reinterpret_cast<void*>(base + off * esize); };
  if (k >= 0) {
    if (k > ndims + 1) return p;  // no stride for that dimension
    const int64_t sk = strides[k];
    const int64_t off = (cur - base) / esize + sk;
    // In the contiguous part a plain stride already lands where a carry would: with dims {4,3,2},
    // offset 9 along dimension 1 gives 13, which is index (1,0,1).
    if (k >= ndims || (useContiguous && k != 0 && k < contiguousDims)) return at(off);
    int64_t moved;
    if (gridStep(*this, off - sk, k, +1, &moved)) return at(moved);
    const int64_t span = int64_t(dims[k]) * sk;
    const int64_t P = strides[ndims + 1];
    if (P == 0) return at(off);
    const int64_t rowStart = P * ((off - sk) / P);
    // Reached when the offset is off the grid. With dims {4,3}, offset 15 is past the end; one
    // step along dimension 0 gives off 16, rowStart 12 and span 4, so it wraps to 16 - 4 + 4 = 16.
    if (off >= rowStart + span) return at(off - span + strides[k + 1]);
    return at(off);
  }
  const int j = -k;
  if (j > ndims) return p;
  const int64_t sj = strides[j];
  const int64_t off = (cur - base) / esize - sj;
  if (j >= ndims || (useContiguous && j < contiguousDims)) return at(off);
  int64_t moved;
  if (gridStep(*this, off + sj, j, -1, &moved)) return at(moved);
  const int64_t P = strides[j + 1];
  if (P == 0) return at(off);
  const int64_t blockStart = P * ((off + sj) / P);
  // The mirror case: stepping back over the start of a block moves to the last index of the block
  // before it.
  if (off < blockStart) return at(off + int64_t(dims[j]) * sj - P);
  return at(off);
}

uint8_t* GParray::StepBytes(int k, uint8_t* p) const {
  return static_cast<uint8_t*>(Step(k, p, 1, true));
}
uint16_t* GParray::StepShorts(int k, uint16_t* p) const {
  return static_cast<uint16_t*>(Step(k, p, 2, true));
}
uint32_t* GParray::StepInts(int k, uint32_t* p) const {
  return static_cast<uint32_t*>(Step(k, p, 4, true));
}
double* GParray::StepDoubles(int k, double* p) const {
  return static_cast<double*>(Step(k, p, 8, true));
}
GPcomplex* GParray::StepComplex(int k, GPcomplex* p) const {
  return static_cast<GPcomplex*>(Step(k, p, 16, true));
}

GParray** GParray::GetFrames() {
  if (!data) {
    int64_t count = ElementCount();
    if (count < 0 || count > INT32_MAX) return nullptr;
    GParray** slots = static_cast<GParray**>(
        ::operator new(size_t(count) * sizeof(GParray*), std::nothrow));
    if (!slots) return nullptr;
    // Null slots let FreeFrames and the frame searches walk a partly filled table.
    for (int64_t i = 0; i < count; ++i) slots[i] = nullptr;
    data = slots;
    dataNotOwned = 0;
    Relayout();
  }
  return static_cast<GParray**>(data);
}

// Clamps the index instead of failing: with 5 slots, -2 gives slot 0 and 9 gives slot 4. An empty
// array returns null, so the result must still be tested.
GParray** GParray::GetFrameSlot(int n) {
  int count = GetSizeFrom(0);
  int64_t total = ElementCount();
  if (count <= 0 || total <= 0) return nullptr;
  if (count > total) count = int(total);
  int idx = n < 0 ? 0 : (n >= count ? count - 1 : n);
  GParray** slots = GetFrames();
  return slots ? slots + idx : nullptr;
}

// Deletes nested frames first and ignores their reference counts. The slots keep their old
// pointers, so the table must be released or refilled before anyone reads it again, and a frame
// may sit in only one slot.
void GParray::FreeFrames() {
  if (!data) return;
  GParray** slots = static_cast<GParray**>(data);
  for (int64_t i = ElementCount() - 1; i >= 0; --i) {
    GParray* f = slots[i];
    if (!f) continue;
    if (f->type == GP_p) f->FreeFrames();
    delete f;
  }
}

void GParray::FreeWithFrames() {
  FreeFrames();
  FreeStorage();
}

// Returns -1 when there is no third slot or it is empty. For an array built by InitRoi the result
// is its n.
int GParray::GetThirdFrameSize() {
  if (ElementCount() < 3) return -1;
  GParray** slots = GetFrames();
  if (!slots || !slots[2]) return -1;
  return clampInt(slots[2]->ElementCount());
}

int GParray::AddRef() {
  // Arrays owned outside the graph are never released by count, and their
  // count would only grow (once per evaluation): leave it alone.
  if (state != 1) ++refCount;
  return refCount;
}

// Inline and attached data are left in place and data stays non-null. Pointers into freed heap
// storage are cleared, which makes a second call harmless.
void GParray::FreeStorage() {
  if (data && !dataNotOwned) {
    ::operator delete(data);
    data = nullptr;
  }
  if (heapDims) {
    if (dims == heapDims) {
      dims = nullptr;
      ndims = -1;
    }
    delete[] heapDims;
    heapDims = nullptr;
  }
  if (heapStrides) {
    if (strides == heapStrides) {
      strides = nullptr;
      contiguousDims = -1;
    }
    delete[] heapStrides;
    heapStrides = nullptr;
  }
}

// Valid only for an array created with new; the object must not be touched afterwards.
void GParray::Destroy() { delete this; }

int GPsameShape(const GParray* a, const GParray* b) {
  if (!a || !b || a->ndims != b->ndims) return 0;
  for (int k = 0; k < a->ndims; ++k)
    if (a->dims[k] != b->dims[k]) return 0;
  return 1;
}

// A plain array is compared with every frame of a frame vector, and nested vectors recurse. A null
// frame matches nothing, not even another null, while two empty frame vectors count as equal.
// Element types are not compared.
int GPsameFrameShape(const GParray* a, const GParray* b) {
  if (!a || !b) return 0;
  int64_t n;
  if (a->type == GP_p) {
    n = frameCountOf(a);
    if (b->type == GP_p && frameCountOf(b) != n) return 0;
  } else {
    if (b->type != GP_p) return GPsameShape(a, b);
    n = frameCountOf(b);
  }
  for (int64_t i = 0; i < n; ++i) {
    const GParray* ai = a->type == GP_p ? frameAt(a, i) : a;
    const GParray* bi = b->type == GP_p ? frameAt(b, i) : b;
    if (!GPsameFrameShape(ai, bi)) return 0;
  }
  return 1;
}

// Descends into the first slot that is neither null nor an empty frame vector. If there is none it
// follows the last slot, so the result can be null or an empty frame vector.
GParray* GPfirstLeafArray(GParray* a) {
  while (a && a->type == GP_p && !isEmptyFrameVector(a)) {
    int64_t count = frameCountOf(a);
    GParray* last = nullptr;
    GParray* found = nullptr;
    for (int64_t i = 0; i < count; ++i) {
      GParray* s = frameAt(a, i);
      last = s;
      if (!s || isEmptyFrameVector(s)) continue;
      found = s;
      break;
    }
    GParray* next = found ? found : last;
    if (next == a) break;
    a = next;
  }
  return a;
}

GParray* GPnewArrayOfShape(const GParray* a) {
  if (!a) return nullptr;
  GParray* r = new (std::nothrow) GParray(a->ndims, a->dims);
  // A constructor cannot return an error, so a failed allocation of the dimensions is read from
  // the status.
  if (r && r->status == GP_E_NOMEM) {
    delete r;
    return nullptr;
  }
  return r;
}

// Copies shape and type, not data or frames; for a frame vector the new slots will all be null.
// The caller owns the result.
GParray* GPnewArrayLike(const GParray* a) {
  GParray* r = GPnewArrayOfShape(a);
  if (r) r->type = a->type;
  return r;
}

// Without withFrames only the array and its slot table go, so the frames must have another owner.
void GPdestroyArray(GParray* a, bool withFrames) {
  if (!a) return;
  if (withFrames && a->type == GP_p) a->FreeFrames();
  delete a;
}
