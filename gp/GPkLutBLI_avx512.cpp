// Integer-bilinear row steps, sixteen lanes. Called only where the
// processor has AVX-512 F/BW/DQ/VL.
// GCC 12 takes the intrinsics' own undefined starting vectors for
// uninitialised reads.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "gp/GPkLutBLI.h"

namespace {

// Both samples of a position as one 32-bit pair (s[i] low, s[i + 1] high),
// weighted in one multiply-add of 16-bit pairs; unsigned samples are
// flipped to signed and the flip's share of the sum added back. Runs of
// positions over at most 31 samples (any enlargement) permute their pairs
// out of one load of 32 samples; others gather them.
void horizontal(const int16_t* s, int64_t len, const GPbliRow& r, bool uns, int32_t* h) {
  const __m512i flip = _mm512_set1_epi32(uns ? int32_t(0x80008000u) : 0);
  const __m512i bias = _mm512_set1_epi32(uns ? r.ph * 32768 : 0);
  auto step = [&](int64_t x, __mmask16 m) {
    const int32_t base = r.base[x / 16];
    __m512i p;
    if (base >= 0) {
      const int64_t left = len - base;
      const __mmask32 lm = left >= 32 ? __mmask32(0xFFFFFFFFu) : __mmask32((1u << left) - 1);
      p = _mm512_permutexvar_epi16(_mm512_maskz_loadu_epi32(m, r.perm + x),
                                   _mm512_maskz_loadu_epi16(lm, s + base));
    } else {
      p = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), m,
                                      _mm512_maskz_loadu_epi32(m, r.idx + x), s, 2);
    }
    p = _mm512_xor_si512(p, flip);
    const __m512i wt = _mm512_maskz_loadu_epi32(m, r.wt + x);
    _mm512_mask_storeu_epi32(h + x, m, _mm512_add_epi32(_mm512_madd_epi16(p, wt), bias));
  };
  int64_t x = 0;
  for (; x + 16 <= r.n; x += 16) step(x, 0xFFFF);
  if (x < r.n) step(x, __mmask16((1u << (r.n - x)) - 1));
}

template <bool Pow2>
void verticalT(const int32_t* h0, const int32_t* h1, int32_t wa, int32_t wb, int32_t D, int shift,
               uint32_t off, int64_t n, int32_t* out) {
  const __m512i va = _mm512_set1_epi32(wa), vb = _mm512_set1_epi32(wb);
  const __m512i half = _mm512_set1_epi32(D / 2), vD = _mm512_set1_epi32(D);
  const __m512i mask = _mm512_set1_epi32(D - 1), voff = _mm512_set1_epi32(int32_t(off));
  const __m512i one = _mm512_set1_epi32(1), zero = _mm512_setzero_si512();
  const __m128i sh = _mm_cvtsi32_si128(Pow2 ? shift : 0);
  const __m512d rD = _mm512_set1_pd(1.0 / double(D));
  auto step = [&](__m512i a, __m512i b) {
    const __m512i v =
        _mm512_add_epi32(half, _mm512_add_epi32(_mm512_mullo_epi32(va, a), _mm512_mullo_epi32(vb, b)));
    __m512i q;
    if constexpr (Pow2) {
      // Truncation toward zero: negative sums are raised by D - 1 first.
      q = _mm512_sra_epi32(_mm512_add_epi32(v, _mm512_and_si512(_mm512_srai_epi32(v, 31), mask)),
                           sh);
    } else {
      const __m512i m = _mm512_abs_epi32(v);
      const __m256i lo = _mm512_cvttpd_epi32(
          _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(m)), rD));
      const __m256i hi = _mm512_cvttpd_epi32(
          _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(m, 1)), rD));
      q = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
      const __m512i r = _mm512_sub_epi32(m, _mm512_mullo_epi32(q, vD));
      q = _mm512_mask_add_epi32(q, _mm512_cmpge_epi32_mask(r, vD), q, one);
      q = _mm512_mask_sub_epi32(q, _mm512_cmplt_epi32_mask(v, zero), zero, q);
    }
    return _mm512_add_epi32(q, voff);
  };
  int64_t x = 0;
  for (; x + 16 <= n; x += 16)
    _mm512_storeu_si512(out + x,
                        step(_mm512_loadu_si512(h0 + x), _mm512_loadu_si512(h1 + x)));
  if (x < n) {
    const __mmask16 m = __mmask16((1u << (n - x)) - 1);
    _mm512_mask_storeu_epi32(
        out + x, m, step(_mm512_maskz_loadu_epi32(m, h0 + x), _mm512_maskz_loadu_epi32(m, h1 + x)));
  }
}

void vertical(const int32_t* h0, const int32_t* h1, int32_t wa, int32_t wb, int32_t D, int shift,
              uint32_t off, int64_t n, int32_t* out) {
  if (shift >= 0) verticalT<true>(h0, h1, wa, wb, D, shift, off, n, out);
  else verticalT<false>(h0, h1, wa, wb, D, shift, off, n, out);
}

const GPbliOps ops = {&horizontal, &vertical, &bliShrinkRow};

}  // namespace

const GPbliOps& GPbliOpsAvx512() { return ops; }
