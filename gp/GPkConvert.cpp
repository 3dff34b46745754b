// Element-wise kernels: "convert", "add" and "sub".
#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "gp/GParray.h"
#include "gp/GPgraph.h"
#include "gp/GPkernel.h"

namespace {

// Storage of the element kinds by position in the full order
// x d f l L i I s S c C.
template <int P> struct Kind;
template <> struct Kind<0> { using T = GPcomplex; };
template <> struct Kind<1> { using T = double; };
template <> struct Kind<2> { using T = float; };
template <> struct Kind<3> { using T = int32_t; };
template <> struct Kind<4> { using T = uint32_t; };
// Positions 5 and 6 have the same storage as 3 and 4; only the type codes tell them apart.
template <> struct Kind<5> { using T = int32_t; };
template <> struct Kind<6> { using T = uint32_t; };
template <> struct Kind<7> { using T = int16_t; };
template <> struct Kind<8> { using T = uint16_t; };
template <> struct Kind<9> { using T = int8_t; };
template <> struct Kind<10> { using T = uint8_t; };

template <class T> constexpr bool isInt = std::is_integral_v<T>;

// Integer results keep only their low bits; the signed and the unsigned kind
// of one width store the same bits, so they share the unsigned storage.
template <class T> struct Stored { using U = T; };
template <> struct Stored<int32_t> { using U = uint32_t; };
template <> struct Stored<int16_t> { using U = uint16_t; };
template <> struct Stored<int8_t> { using U = uint8_t; };

// Conversion to an unsigned type is modulo its range, so 300 becomes 44 in a uint8_t and the
// 64-bit pattern of -1 becomes 65535 in a uint16_t.
template <class D> D lowBits(uint64_t v) { return D(std::make_unsigned_t<D>(v)); }

// Copying the bytes keeps the access valid for any alignment and for storage declared with another
// type.
template <class T> T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T> void store(void* p, T v) { std::memcpy(p, &v, sizeof(T)); }

// The branches are settled at compile time, with complex sources first: they drop the imaginary
// part and go on as doubles, so the cases below see real values only.
template <class D, class S> D convertElem(S v) {
  if constexpr (std::is_same_v<S, GPcomplex>) {
    if constexpr (std::is_same_v<D, GPcomplex>) return v;
    else return convertElem<D, double>(v.re);
  } else if constexpr (std::is_same_v<D, GPcomplex>) {
    return GPcomplex{double(v), 0.0};
  } else if constexpr (std::is_same_v<D, double>) {
    return double(v);
  } else if constexpr (std::is_same_v<D, float>) {
    // Integers of up to 32 bits are exact in a double, so this rounds only once: 16777217 becomes
    // 16777216.
    if constexpr (std::is_same_v<S, float>) return v;
    else return GPdoubleToFloat(double(v));
  } else if constexpr (isInt<S>) {
    // Going through int64_t extends the sign of a signed source: an int8_t of -1 fills a uint32_t
    // with ones, while a uint8_t of 255 stays 255. This is why the choice of source type in
    // ConvertPair matters.
    return lowBits<D>(uint64_t(int64_t(v)));
  } else {
    // Fractions are cut toward zero before the low bits are taken: -1.5 becomes -1 and is stored
    // as 255 in a uint8_t. NaN and values outside the 64-bit range come out as 0, the low bits of
    // INT64_MIN.
    return lowBits<D>(uint64_t(GPtruncToInt64(double(v))));
  }
}

// Plans a block walk over the reference operand: k is the smallest number
// of contiguous leading dimensions among the walked operands.
struct Walk {
  // Dimension along which the pointers step from one block to the next.
  int k;
  int64_t blocks;
  int64_t length;
};

// Taking the minimum makes a block contiguous in every walked operand. A 640 x 480 array gives 480
// blocks of 640 elements for k = 1, and a single block for k = 2. The sizes come from ref alone,
// so the callers compare shapes first.
Walk plan(GParray* ref, std::initializer_list<GParray*> walked) {
  int k = INT32_MAX;
  for (GParray* a : walked) k = std::min(k, a->GetContiguousDims());
  return Walk{k, ref->GetSizeFrom(k), ref->GetSizeUpTo(k)};
}

template <class S, class D> int kConvert(GPopNode* op) {
  GParray *in[1], *out;
  int st = GPkFetch(op, 1, in, &out);
  if (st) return st;
  uint8_t* s = static_cast<uint8_t*>(GPkData(in[0], sizeof(S)));
  uint8_t* d = static_cast<uint8_t*>(GPkData(out, sizeof(D)));
  if (!s || !d) return GP_E_NOMEM;
  if (!GPsameShape(in[0], out)) return GP_E_SHAPE;
  // The walk handles a block before it tests the count. A 640 x 0 array with k = 1 has length 640
  // and no blocks, and would be written to without this return.
  if (in[0]->ElementCount() == 0) return 0;
  const Walk w = plan(in[0], {in[0], out});
  for (int64_t b = 0;; ) {
    for (int64_t i = 0; i < w.length; ++i)
      store<D>(d + i * sizeof(D), convertElem<D>(load<S>(s + i * sizeof(S))));
    // Leaving before the step keeps the pointers from moving past the last block.
    if (++b >= w.blocks) break;
    s = static_cast<uint8_t*>(GPkStep(in[0], sizeof(S), w.k, s));
    d = static_cast<uint8_t*>(GPkStep(out, sizeof(D), w.k, d));
  }
  return 0;
}

// Floats are added in double and narrowed by GPdoubleToFloat, which defines the overflow case.
// Integers wrap: 200 + 100 is stored as 44 in a uint8_t.
template <class T> T addElem(T a, T b) {
  if constexpr (std::is_same_v<T, GPcomplex>) return GPcomplex{a.re + b.re, a.im + b.im};
  else if constexpr (std::is_same_v<T, float>) return GPdoubleToFloat(double(a) + double(b));
  else if constexpr (std::is_same_v<T, double>) return a + b;
  else return lowBits<T>(uint64_t(a) + uint64_t(b));
}

// The unsigned 64-bit difference may wrap below zero, but its low bits are still right: 5 - 10
// gives 251 in a uint8_t.
template <class T> T subElem(T a, T b) {
  if constexpr (std::is_same_v<T, GPcomplex>) return GPcomplex{a.re - b.re, a.im - b.im};
  else if constexpr (std::is_same_v<T, float>) return GPdoubleToFloat(double(a) - double(b));
  else if constexpr (std::is_same_v<T, double>) return a - b;
  else return lowBits<T>(uint64_t(a) - uint64_t(b));
}

// Walks ref and out together; f(e) gives the value stored for element e.
template <class T, class F> void walkUnary(GParray* ref, GParray* out, uint8_t* r, uint8_t* d,
                                          F f) {
  // Callers have already matched the shapes and turned away empty arrays, which this loop relies
  // on.
  const Walk w = plan(ref, {ref, out});
  for (int64_t b = 0;; ) {
    for (int64_t i = 0; i < w.length; ++i)
      store<T>(d + i * sizeof(T), f(load<T>(r + i * sizeof(T))));
    if (++b >= w.blocks) break;
    r = static_cast<uint8_t*>(GPkStep(ref, sizeof(T), w.k, r));
    d = static_cast<uint8_t*>(GPkStep(out, sizeof(T), w.k, d));
  }
}

// A one-element operand is combined with each element of the other; otherwise all three shapes
// must agree. The data pointers are fetched before the shapes are compared, so a failed fetch is
// reported ahead of a mismatch.
template <class T, bool Subtract> int kArith(GPopNode* op) {
  GParray *in[2], *out;
  int st = GPkFetch(op, 2, in, &out);
  if (st) return st;
  uint8_t* a = static_cast<uint8_t*>(GPkData(in[0], sizeof(T)));
  uint8_t* b = static_cast<uint8_t*>(GPkData(in[1], sizeof(T)));
  uint8_t* d = static_cast<uint8_t*>(GPkData(out, sizeof(T)));
  if (!a || !b || !d) return GP_E_NOMEM;
  auto apply = [](T x, T y) { return Subtract ? subElem(x, y) : addElem(x, y); };

  // When both operands hold one element this branch wins, and the second operand's shape is the
  // one the output must match.
  if (in[0]->ElementCount() == 1) {
    if (!GPsameShape(in[1], out)) return GP_E_SHAPE;
    if (in[1]->ElementCount() == 0) return 0;
    // Reading the single value once, ahead of the walk, keeps it fixed while the output is
    // written.
    const T v = load<T>(a);
    walkUnary<T>(in[1], out, b, d, [&](T e) { return apply(v, e); });
    return 0;
  }
  if (in[1]->ElementCount() == 1) {
    if (!GPsameShape(in[0], out)) return GP_E_SHAPE;
    if (in[0]->ElementCount() == 0) return 0;
    const T v = load<T>(b);
    // The operands keep their order here, since subtraction depends on it.
    walkUnary<T>(in[0], out, a, d, [&](T e) { return apply(e, v); });
    return 0;
  }
  // No other broadcasting exists: 640 x 1 against 640 x 480 is a shape error.
  if (!GPsameShape(in[0], out) || !GPsameShape(in[1], out)) return GP_E_SHAPE;
  if (in[0]->ElementCount() == 0) return 0;
  const Walk w = plan(in[0], {in[0], in[1], out});
  for (int64_t blk = 0;; ) {
    for (int64_t i = 0; i < w.length; ++i)
      store<T>(d + i * sizeof(T),
               apply(load<T>(a + i * sizeof(T)), load<T>(b + i * sizeof(T))));
    if (++blk >= w.blocks) break;
    a = static_cast<uint8_t*>(GPkStep(in[0], sizeof(T), w.k, a));
    b = static_cast<uint8_t*>(GPkStep(in[1], sizeof(T), w.k, b));
    d = static_cast<uint8_t*>(GPkStep(out, sizeof(T), w.k, d));
  }
  return 0;
}

// A source keeps its signedness unless the destination is an integer no
// wider than it (then only the low bits matter).
template <int P, int Q> struct ConvertPair {
  using S0 = typename Kind<P>::T;
  using D0 = typename Kind<Q>::T;
  using D = typename Stored<D0>::U;
  // A wider destination needs the sign, so int8_t to uint16_t keeps its signed source and turns -1
  // into 65535. For int32_t to uint8_t the upper bits are dropped anyway, and the unsigned body is
  // shared.
  static constexpr bool narrowing = isInt<S0> && isInt<D0> && sizeof(D0) <= sizeof(S0);
  using S = std::conditional_t<narrowing, typename Stored<S0>::U, S0>;
};

// The source kind selects the row and the destination the column: entry 14 is 1 * 11 + 3, double
// to int32_t.
template <std::size_t... I> constexpr auto convertTable(std::index_sequence<I...>) {
  return std::array<GPkernel, sizeof...(I)>{
      &kConvert<typename ConvertPair<int(I / 11), int(I % 11)>::S,
                typename ConvertPair<int(I / 11), int(I % 11)>::D>...};
}

// Integer sums wrap: one body serves the signed and the unsigned kind.
template <template <class> class Body> constexpr std::array<GPkernel, 11> arithTable() {
  // Entries follow the full kind order, so the four 32-bit kinds share one body and the 16-bit and
  // 8-bit pairs one each.
  return {Body<GPcomplex>::k, Body<double>::k, Body<float>::k,  Body<uint32_t>::k,
          Body<uint32_t>::k,  Body<uint32_t>::k, Body<uint32_t>::k, Body<uint16_t>::k,
          Body<uint16_t>::k,  Body<uint8_t>::k,  Body<uint8_t>::k};
}
template <class T> struct AddBody { static constexpr GPkernel k = &kArith<T, false>; };
template <class T> struct SubBody { static constexpr GPkernel k = &kArith<T, true>; };

constexpr auto kConvertTable = convertTable(std::make_index_sequence<121>{});
constexpr auto kAddTable = arithTable<AddBody>();
constexpr auto kSubTable = arithTable<SubBody>();

}  // namespace

int GPkConvert_cC_cC(GPopNode* op) { return kConvert<uint8_t, uint8_t>(op); }
int GPkAdd_cC(GPopNode* op) { return kArith<uint8_t, false>(op); }
int GPkSub_cC(GPopNode* op) { return kArith<uint8_t, true>(op); }

// Copies of constexpr tables are constant-initialized, so they are filled before any dynamic
// initializer runs.
const std::array<GPkernel, 121> GPkernelsConvert = kConvertTable;
const std::array<GPkernel, 11> GPkernelsAdd = kAddTable;
const std::array<GPkernel, 11> GPkernelsSub = kSubTable;
