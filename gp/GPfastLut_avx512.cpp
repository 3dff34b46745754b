// AVX-512 (F, BW, DQ, VL) row steps of the fast lookups: sixteen elements at
// a time, table entries gathered, the row's tail under a mask.
// GCC 12's AVX-512 headers start some intrinsics from an undefined
// register, which -Wmaybe-uninitialized reports inside the headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstring>

#include "gp/GPfastLutRows.h"

namespace {
namespace avx512 {

using gpfl::RowArgs;

// Local helpers rather than std::min or std::clamp: an out-of-line copy of
// a standard template built for this level could be linked in for callers
// running on processors without it.
inline int64_t least(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t held(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

template <class St> inline __m512i load(const uint8_t* s) {
  if constexpr (sizeof(St) == 4) return _mm512_loadu_si512(s);
  else if constexpr (sizeof(St) == 2) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    return St(-1) < St(0) ? _mm512_cvtepi16_epi32(v) : _mm512_cvtepu16_epi32(v);
  } else {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    return St(-1) < St(0) ? _mm512_cvtepi8_epi32(v) : _mm512_cvtepu8_epi32(v);
  }
}

template <class St> inline __m512i loadMasked(const uint8_t* s, __mmask16 k) {
  if constexpr (sizeof(St) == 4) return _mm512_maskz_loadu_epi32(k, s);
  else if constexpr (sizeof(St) == 2) {
    const __m256i v = _mm256_maskz_loadu_epi16(k, s);
    return St(-1) < St(0) ? _mm512_cvtepi16_epi32(v) : _mm512_cvtepu16_epi32(v);
  } else {
    const __m128i v = _mm_maskz_loadu_epi8(k, s);
    return St(-1) < St(0) ? _mm512_cvtepi8_epi32(v) : _mm512_cvtepu8_epi32(v);
  }
}

// Entries at indices already held inside the table. Narrow entries are
// gathered as 32-bit words that end inside the table (index at most N - 4
// or N - 2), then shifted down to the wanted entry.
template <class Tt> inline __m512i entries(__m512i i, const uint8_t* lut, __m512i last) {
  if constexpr (sizeof(Tt) == 4) {
    return _mm512_i32gather_epi32(i, lut, 4);
  } else {
    const __m512i m = _mm512_min_epi32(i, last);
    const __m512i g = _mm512_i32gather_epi32(m, lut, sizeof(Tt));
    const __m512i sh = _mm512_slli_epi32(_mm512_sub_epi32(i, m), sizeof(Tt) == 1 ? 3 : 4);
    return _mm512_srlv_epi32(g, sh);
  }
}

template <class Tt, class Dt> inline __m512i narrowed(__m512i e) {
  // Bits above the entry are cleared when the destination would keep them.
  if constexpr (sizeof(Tt) < sizeof(Dt))
    return _mm512_and_si512(e, _mm512_set1_epi32(sizeof(Tt) == 1 ? 0xFF : 0xFFFF));
  else return e;
}

template <class Dt> inline void put(uint8_t* d, __m512i e) {
  if constexpr (sizeof(Dt) == 4) _mm512_storeu_si512(d, e);
  else if constexpr (sizeof(Dt) == 2)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm512_cvtepi32_epi16(e));
  else _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm512_cvtepi32_epi8(e));
}

template <class Dt> inline void putMasked(uint8_t* d, __mmask16 k, __m512i e) {
  if constexpr (sizeof(Dt) == 4) _mm512_mask_storeu_epi32(d, k, e);
  else if constexpr (sizeof(Dt) == 2) _mm512_mask_cvtepi32_storeu_epi16(d, k, e);
  else _mm512_mask_cvtepi32_storeu_epi8(d, k, e);
}

template <class Tt> inline uint32_t entryAt(const uint8_t* lut, int64_t i) {
  Tt e;
  std::memcpy(&e, lut + i * int64_t(sizeof(Tt)), sizeof(Tt));
  return e;
}

template <class St, class Tt, class Dt>
void row(const RowArgs& a, const uint8_t* src, int64_t n, uint8_t* dst) {
  constexpr int64_t ss = sizeof(St), ds = sizeof(Dt);
  // A table too short for a whole word read takes the scalar rule.
  if (a.N < int64_t(4 / sizeof(Tt))) {
    const int64_t N = a.N;
    for (int64_t x = 0; x < n; ++x) {
      St s;
      std::memcpy(&s, src + x * ss, sizeof(St));
      int32_t v = int32_t(held(int32_t(s), a.smin, a.smax));
      const int64_t i = held(int32_t(uint32_t(v) + a.off), 0, N - 1);
      const Dt e = Dt(entryAt<Tt>(a.lut, i));
      std::memcpy(dst + x * ds, &e, sizeof(Dt));
    }
    return;
  }
  const __m512i smin = _mm512_set1_epi32(a.smin), smax = _mm512_set1_epi32(a.smax);
  const __m512i off = _mm512_set1_epi32(int32_t(a.off)), zero = _mm512_setzero_si512();
  const __m512i hi = _mm512_set1_epi32(int32_t(least(a.N - 1, INT32_MAX)));
  const __m512i last =
      _mm512_set1_epi32(int32_t(least(a.N - int64_t(4 / sizeof(Tt)), INT32_MAX)));
  const uint8_t* lut = a.lut;
  auto index = [&](__m512i v) {
    v = _mm512_min_epi32(_mm512_max_epi32(v, smin), smax);
    v = _mm512_add_epi32(v, off);
    return _mm512_min_epi32(_mm512_max_epi32(v, zero), hi);
  };
  int64_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m512i i0 = index(load<St>(src + x * ss));
    const __m512i i1 = index(load<St>(src + (x + 16) * ss));
    const __m512i e0 = entries<Tt>(i0, lut, last);
    const __m512i e1 = entries<Tt>(i1, lut, last);
    put<Dt>(dst + x * ds, narrowed<Tt, Dt>(e0));
    put<Dt>(dst + (x + 16) * ds, narrowed<Tt, Dt>(e1));
  }
  for (; x < n; x += 16) {
    const int64_t left = n - x;
    const __mmask16 k = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
    // Lanes past the end hold sample 0, whose index is inside the table.
    const __m512i e = entries<Tt>(index(loadMasked<St>(src + x * ss, k)), lut, last);
    putMasked<Dt>(dst + x * ds, k, narrowed<Tt, Dt>(e));
  }
}

template <class St, class Tt, class Dt> struct Row {
  static constexpr gpfl::RowFn fn = &row<St, Tt, Dt>;
};

inline __m128i spread16(const uint8_t* t, const int32_t* col, const uint8_t* ctrl, int64_t x) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + col[x]));
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctrl + x)));
}

// Sixty-four columns per whole-line store.
void spread8(const uint8_t* t, const int32_t* col, const uint8_t* ctrl, int64_t n, uint8_t* dst) {
  int64_t x = 0;
  for (; x + 64 <= n; x += 64) {
    __m512i v = _mm512_castsi128_si512(spread16(t, col, ctrl, x));
    v = _mm512_inserti32x4(v, spread16(t, col, ctrl, x + 16), 1);
    v = _mm512_inserti32x4(v, spread16(t, col, ctrl, x + 32), 2);
    v = _mm512_inserti32x4(v, spread16(t, col, ctrl, x + 48), 3);
    _mm512_storeu_si512(dst + x, v);
  }
  for (; x + 16 <= n; x += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), spread16(t, col, ctrl, x));
  for (; x < n; ++x) dst[x] = t[col[x]];
}

void spread32(const uint8_t* t, const int32_t* col, const uint8_t*, int64_t n, uint8_t* dst) {
  int64_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m512i c = _mm512_loadu_si512(col + x);
    const int32_t b = col[x];
    const __m512i v = _mm512_loadu_si512(t + int64_t(b) * 4);
    const __m512i p = _mm512_permutexvar_epi32(_mm512_sub_epi32(c, _mm512_set1_epi32(b)), v);
    _mm512_storeu_si512(dst + x * 4, p);
  }
  for (; x < n; ++x) std::memcpy(dst + x * 4, t + int64_t(col[x]) * 4, 4);
}

}  // namespace avx512
}  // namespace

namespace gpfl {

RowFn rowAvx512(int kind, int lutWidth, int dstWidth) {
  return gpfl::rowOf<avx512::Row>(kind, lutWidth, dstWidth);
}

SpreadFn spreadAvx512(int dstWidth) {
  return dstWidth == 1 ? &avx512::spread8 : dstWidth == 4 ? &avx512::spread32 : nullptr;
}

}  // namespace gpfl
