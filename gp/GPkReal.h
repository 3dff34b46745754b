// Element kinds of the real-order kernel tables (d f l L i I s S c C) and
// the run walk the reductions share. Included by kernel sources only.
#pragma once

#include <cstdint>
#include <cstring>

#include "gp/GParray.h"

namespace gpk {

// Storage of each position of the real order.
template <int P> struct Real;
template <> struct Real<0> { using T = double; static constexpr int code = GP_d; };
template <> struct Real<1> { using T = float; static constexpr int code = GP_f; };
template <> struct Real<2> { using T = int32_t; static constexpr int code = GP_l; };
template <> struct Real<3> { using T = uint32_t; static constexpr int code = GP_L; };
template <> struct Real<4> { using T = int32_t; static constexpr int code = GP_i; };
template <> struct Real<5> { using T = uint32_t; static constexpr int code = GP_I; };
template <> struct Real<6> { using T = int16_t; static constexpr int code = GP_s; };
template <> struct Real<7> { using T = uint16_t; static constexpr int code = GP_S; };
template <> struct Real<8> { using T = int8_t; static constexpr int code = GP_c; };
template <> struct Real<9> { using T = uint8_t; static constexpr int code = GP_C; };

template <class T> inline T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T> inline void store(uint8_t* p, T v) { std::memcpy(p, &v, sizeof(T)); }

// Data pointer of an operand by element width (null when none can be had).
inline uint8_t* bytesOf(GParray* a, int width) {
  switch (width) {
    case 1: return a->GetBytes();
    case 2: return reinterpret_cast<uint8_t*>(a->GetShorts());
    case 4: return reinterpret_cast<uint8_t*>(a->GetInts());
    case 8: return reinterpret_cast<uint8_t*>(a->GetDoubles());
    default: return nullptr;
  }
}

inline uint8_t* stepOf(const GParray* a, int width, int k, uint8_t* p) {
  switch (width) {
    case 1: return a->StepBytes(k, p);
    case 2: return reinterpret_cast<uint8_t*>(a->StepShorts(k, reinterpret_cast<uint16_t*>(p)));
    case 4: return reinterpret_cast<uint8_t*>(a->StepInts(k, reinterpret_cast<uint32_t*>(p)));
    case 8: return reinterpret_cast<uint8_t*>(a->StepDoubles(k, reinterpret_cast<double*>(p)));
    default: return p;
  }
}

// Runs of the leading contiguous dimensions: `runs` runs of `length`
// elements, each next run one step along dimension k from the previous start.
struct Runs {
  int k;
  int64_t runs;
  int64_t length;
};

inline Runs runsOf(GParray* ref, int k) {
  if (k < 0) k = 0;
  return Runs{k, ref->GetSizeFrom(k), ref->GetSizeUpTo(k)};
}

}  // namespace gpk
