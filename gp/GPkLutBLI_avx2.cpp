// Integer-bilinear row steps, eight lanes. Called only where the processor
// has AVX2.
#include <immintrin.h>

#include "gp/GPkLutBLI.h"

namespace {

// Both samples of a position as one 32-bit pair (s[i] low, s[i + 1] high),
// weighted in one multiply-add of 16-bit pairs; unsigned samples are
// flipped to signed and the flip's share of the sum added back. Where each
// four positions span at most 7 samples (any enlargement), the pairs are
// shuffled out of one load of 8 samples per half; elsewhere they are
// gathered.
void horizontal(const int16_t* s, int64_t len, const GPbliRow& r, bool uns, int32_t* h) {
  const int32_t* idx = r.idx;
  const int32_t* phase = r.phase;
  const int32_t ph = r.ph;
  const int64_t n = r.n;
  const __m256i flip = _mm256_set1_epi32(uns ? int32_t(0x80008000u) : 0);
  const __m256i bias = _mm256_set1_epi32(uns ? ph * 32768 : 0);
  const __m256i halves = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
  const __m256i bytes = _mm256_set1_epi32(0x03020100);
  const int* base = reinterpret_cast<const int*>(s);
  int64_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx + x));
    const __m256i wt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.wt + x));
    const int32_t b0 = idx[x], b1 = idx[x + 4];
    __m256i p;
    if (idx[x + 3] - b0 <= 6 && idx[x + 7] - b1 <= 6 && b0 + 8 <= len && b1 + 8 <= len) {
      const __m256i words = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + b0))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + b1)), 1);
      // Byte 2 x rel .. 2 x rel + 3 of each half, rel the offset from its first.
      const __m256i rel2 =
          _mm256_slli_epi32(_mm256_sub_epi32(i, _mm256_permutevar8x32_epi32(i, halves)), 1);
      __m256i ctrl = _mm256_or_si256(rel2, _mm256_slli_epi32(rel2, 8));
      ctrl = _mm256_add_epi32(_mm256_or_si256(ctrl, _mm256_slli_epi32(ctrl, 16)), bytes);
      p = _mm256_shuffle_epi8(words, ctrl);
    } else {
      p = _mm256_i32gather_epi32(base, i, 2);
    }
    p = _mm256_xor_si256(p, flip);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + x),
                        _mm256_add_epi32(_mm256_madd_epi16(p, wt), bias));
  }
  const uint16_t* u = reinterpret_cast<const uint16_t*>(s);
  for (; x < n; ++x) {
    const int32_t i = idx[x], f = phase[x];
    h[x] = uns ? (ph - f) * int32_t(u[i]) + f * int32_t(u[i + 1])
               : (ph - f) * int32_t(s[i]) + f * int32_t(s[i + 1]);
  }
}

template <bool Pow2>
void verticalT(const int32_t* h0, const int32_t* h1, int32_t wa, int32_t wb, int32_t D, int shift,
               uint32_t off, int64_t n, int32_t* out) {
  const __m256i va = _mm256_set1_epi32(wa), vb = _mm256_set1_epi32(wb);
  const __m256i half = _mm256_set1_epi32(D / 2), vD = _mm256_set1_epi32(D);
  const __m256i mask = _mm256_set1_epi32(D - 1), voff = _mm256_set1_epi32(int32_t(off));
  const __m256i one = _mm256_set1_epi32(1);
  const __m128i sh = _mm_cvtsi32_si128(Pow2 ? shift : 0);
  const double rDs = 1.0 / double(D);
  const __m256d rD = _mm256_set1_pd(rDs);
  int64_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + x));
    const __m256i v = _mm256_add_epi32(
        half, _mm256_add_epi32(_mm256_mullo_epi32(va, a), _mm256_mullo_epi32(vb, b)));
    __m256i q;
    if constexpr (Pow2) {
      // Truncation toward zero: negative sums are raised by D - 1 first.
      q = _mm256_sra_epi32(_mm256_add_epi32(v, _mm256_and_si256(_mm256_srai_epi32(v, 31), mask)),
                           sh);
    } else {
      const __m256i m = _mm256_abs_epi32(v);
      const __m128i lo =
          _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(m)), rD));
      const __m128i hi = _mm256_cvttpd_epi32(
          _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(m, 1)), rD));
      q = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
      const __m256i r = _mm256_sub_epi32(m, _mm256_mullo_epi32(q, vD));
      // r >= D, i.e. r > D - 1: one more.
      q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, mask));
      q = _mm256_sign_epi32(q, _mm256_or_si256(v, one));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_add_epi32(q, voff));
  }
  for (; x < n; ++x) {
    const int32_t v = D / 2 + wa * h0[x] + wb * h1[x];
    const int32_t q = Pow2 ? (v + ((v >> 31) & (D - 1))) >> shift : bliDivide(v, D, rDs);
    out[x] = int32_t(uint32_t(q) + off);
  }
}

void vertical(const int32_t* h0, const int32_t* h1, int32_t wa, int32_t wb, int32_t D, int shift,
              uint32_t off, int64_t n, int32_t* out) {
  if (shift >= 0) verticalT<true>(h0, h1, wa, wb, D, shift, off, n, out);
  else verticalT<false>(h0, h1, wa, wb, D, shift, off, n, out);
}

const GPbliOps ops = {&horizontal, &vertical, &bliShrinkRow};

}  // namespace

const GPbliOps& GPbliOpsAvx2() { return ops; }
