// AVX2 row steps of the fast lookups: eight elements at a time, table
// entries gathered; the row's tail element by element.
#include <immintrin.h>

#include <cstring>

#include "gp/GPfastLutRows.h"

namespace {
namespace avx2 {

using gpfl::RowArgs;

// Local helpers rather than std::min or std::clamp: an out-of-line copy of
// a standard template built for this level could be linked in for callers
// running on processors without it.
inline int64_t least(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t held(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Reads exactly eight samples (32, 16 or 8 bytes) and widens them to 32-bit lanes, so nothing past
// the row's eight-element step is touched. The sign of St picks sign or zero extension.
template <class St> inline __m256i load(const uint8_t* s) {
  if constexpr (sizeof(St) == 4) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  else if constexpr (sizeof(St) == 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    return St(-1) < St(0) ? _mm256_cvtepi16_epi32(v) : _mm256_cvtepu16_epi32(v);
  } else {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    return St(-1) < St(0) ? _mm256_cvtepi8_epi32(v) : _mm256_cvtepu8_epi32(v);
  }
}

// Entries at indices already held inside the table; narrow entries are
// gathered as 32-bit words ending inside the table, then shifted down.
template <class Tt> inline __m256i entries(__m256i i, const uint8_t* lut, __m256i last) {
  const int* base = reinterpret_cast<const int*>(lut);
  if constexpr (sizeof(Tt) == 4) {
    return _mm256_i32gather_epi32(base, i, 4);
  } else {
    // With N = 10 one-byte entries, last is 6: index 9 gathers the word at 6, covering entries 6
    // to 9, and a shift of (9 - 6) * 8 = 24 bits brings entry 9 down. Indices up to last shift by
    // 0.
    const __m256i m = _mm256_min_epi32(i, last);
    const __m256i g = _mm256_i32gather_epi32(base, m, sizeof(Tt));
    const __m256i sh = _mm256_slli_epi32(_mm256_sub_epi32(i, m), sizeof(Tt) == 1 ? 3 : 4);
    // Neighbouring entries can remain above the wanted one; put drops or clears them.
    return _mm256_srlv_epi32(g, sh);
  }
}

// Stores eight elements: the low byte(s) of each 32-bit lane, or the lane
// with the bits above a narrow entry cleared.
template <class Tt, class Dt> inline void put(uint8_t* d, __m256i e) {
  if constexpr (sizeof(Dt) == 4) {
    if constexpr (sizeof(Tt) < 4)
      e = _mm256_and_si256(e, _mm256_set1_epi32(sizeof(Tt) == 1 ? 0xFF : 0xFFFF));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), e);
  } else if constexpr (sizeof(Dt) == 2) {
    const __m256i pick = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1,
                                          -1, 0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1,
                                          -1, -1);
    // The byte shuffle works within each 128-bit half, so each half ends with its four results in
    // its low 8 bytes.
    __m256i p = _mm256_shuffle_epi8(e, pick);
    if constexpr (sizeof(Tt) == 1) p = _mm256_and_si256(p, _mm256_set1_epi16(0xFF));
    // Selector 0x08 brings 64-bit quarters 0 and 2 together in the low half, which is all that is
    // stored.
    p = _mm256_permute4x64_epi64(p, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(p));
  } else {
    const __m256i pick = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1);
    __m256i p = _mm256_shuffle_epi8(e, pick);
    // Joins the four bytes of each half, dwords 0 and 4; the other selectors are filler, as only
    // the low 8 bytes are stored.
    p = _mm256_permutevar8x32_epi32(p, _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(p));
  }
}

// The element rule for row tails and very short tables. It must give the same result as the vector
// path, or output would depend on where an element falls in the row.
template <class St, class Tt, class Dt>
inline void one(const RowArgs& a, const uint8_t* src, uint8_t* dst) {
  St s;
  std::memcpy(&s, src, sizeof(St));
  const int32_t v = int32_t(held(int32_t(s), a.smin, a.smax));
  // The sum is taken unsigned so that it wraps as the vector add does: INT32_MAX + 1 becomes
  // INT32_MIN, which is then held to entry 0.
  const int64_t i = held(int32_t(uint32_t(v) + a.off), 0, a.N - 1);
  Tt e;
  std::memcpy(&e, a.lut + i * int64_t(sizeof(Tt)), sizeof(Tt));
  const Dt d = Dt(e);
  std::memcpy(dst, &d, sizeof(Dt));
}

template <class St, class Tt, class Dt>
void row(const RowArgs& a, const uint8_t* src, int64_t n, uint8_t* dst) {
  constexpr int64_t ss = sizeof(St), ds = sizeof(Dt);
  int64_t x = 0;
  // A table too short for a whole word read takes the element rule.
  if (a.N >= int64_t(4 / sizeof(Tt))) {
    const __m256i smin = _mm256_set1_epi32(a.smin), smax = _mm256_set1_epi32(a.smax);
    const __m256i off = _mm256_set1_epi32(int32_t(a.off)), zero = _mm256_setzero_si256();
    // N is 64-bit but lanes are signed 32-bit, so both limits are capped at INT32_MAX before
    // narrowing.
    const __m256i hi = _mm256_set1_epi32(int32_t(least(a.N - 1, INT32_MAX)));
    // The greatest index whose four-byte read still ends inside the table. The length test above
    // keeps it from going negative.
    const __m256i last =
        _mm256_set1_epi32(int32_t(least(a.N - int64_t(4 / sizeof(Tt)), INT32_MAX)));
    auto index = [&](__m256i v) {
      v = _mm256_min_epi32(_mm256_max_epi32(v, smin), smax);
      v = _mm256_add_epi32(v, off);
      return _mm256_min_epi32(_mm256_max_epi32(v, zero), hi);
    };
    for (; x + 16 <= n; x += 16) {
      const __m256i i0 = index(load<St>(src + x * ss));
      const __m256i i1 = index(load<St>(src + (x + 8) * ss));
      const __m256i e0 = entries<Tt>(i0, a.lut, last);
      const __m256i e1 = entries<Tt>(i1, a.lut, last);
      put<Tt, Dt>(dst + x * ds, e0);
      put<Tt, Dt>(dst + (x + 8) * ds, e1);
    }
    for (; x + 8 <= n; x += 8)
      put<Tt, Dt>(dst + x * ds, entries<Tt>(index(load<St>(src + x * ss)), a.lut, last));
  }
  for (; x < n; ++x) one<St, Tt, Dt>(a, src + x * ss, dst + x * ds);
}

// Wraps the function template in a class template, the form rowOf takes as its parameter.
template <class St, class Tt, class Dt> struct Row {
  static constexpr gpfl::RowFn fn = &row<St, Tt, Dt>;
};

// x must be a multiple of 16, since ctrl counts from the column at the start of each block of 16.
// Columns 5, 5, 6, 7 give controls 0, 0, 1, 2 into the bytes loaded from t + 5.
inline __m128i spread16(const uint8_t* t, const int32_t* col, const uint8_t* ctrl, int64_t x) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + col[x]));
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctrl + x)));
}

// Thirty-two columns per store.
void spread8(const uint8_t* t, const int32_t* col, const uint8_t* ctrl, int64_t n, uint8_t* dst) {
  int64_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(spread16(t, col, ctrl, x)),
                                              spread16(t, col, ctrl, x + 16), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), v);
  }
  for (; x + 16 <= n; x += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), spread16(t, col, ctrl, x));
  // The tail reads col directly and needs no controls.
  for (; x < n; ++x) dst[x] = t[col[x]];
}

void spread32(const uint8_t* t, const int32_t* col, const uint8_t*, int64_t n, uint8_t* dst) {
  int64_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + x));
    const int32_t b = col[x];
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + int64_t(b) * 4));
    // Columns rise by at most one, so offsets from the first stay within 0 to 7 and one load
    // covers all eight: 40, 40, 41 select lanes 0, 0, 1.
    const __m256i p = _mm256_permutevar8x32_epi32(v, _mm256_sub_epi32(c, _mm256_set1_epi32(b)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 4), p);
  }
  for (; x < n; ++x) std::memcpy(dst + x * 4, t + int64_t(col[x]) * 4, 4);
}

}  // namespace avx2
}  // namespace

namespace gpfl {

RowFn rowAvx2(int kind, int lutWidth, int dstWidth) {
  return gpfl::rowOf<avx2::Row>(kind, lutWidth, dstWidth);
}

// Null for two-byte elements, which have no spread step here.
SpreadFn spreadAvx2(int dstWidth) {
  return dstWidth == 1 ? &avx2::spread8 : dstWidth == 4 ? &avx2::spread32 : nullptr;
}

}  // namespace gpfl
