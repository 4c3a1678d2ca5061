// Mapping 32-bit output words onto an interval: r = w s + o, with w the word
// read as an unsigned or a signed (two's-complement) integer and converted
// to the output type (exactly for doubles, to nearest for floats).  The
// product and the sum are one fused operation in the AVX2 build (mul_add)
// and two roundings in the compatible build, unless the caller asks for two
// roundings in both builds.  Floats may also be computed in double from a
// double scale and offset and rounded once to float at the end.
#pragma once

#include <cstdint>

#include "vecmath/simd.h"

namespace cvn::rng {

enum class Rounding { kBuild, kTwice };

namespace word_map {

using simd::mul_add;

template <Rounding R, class T>
inline T combine(T x, T s, T o) {
  if constexpr (R == Rounding::kBuild)
    return mul_add(x, s, o);
  else
    return x * s + o;
}

template <bool Signed>
inline double to_double(uint32_t w) {
  return Signed ? double(int32_t(w)) : double(w);
}

// Nearest float of an unsigned word: (w >> 8) 256 is exact and the sum
// with the low byte rounds once.
template <bool Signed>
inline float to_float(uint32_t w) {
  if constexpr (Signed) return float(int32_t(w));
  return float(int32_t(w >> 8)) * 256.0f + float(int32_t(w & 255));
}

#if CVN_XEL_AVX2
constexpr int kFloatLanes = 8, kDoubleLanes = 4;
using Floats = simd::f32x8;
using Doubles = simd::f64x4;

template <bool Signed>
inline Floats load_floats(const uint32_t *w) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w));
  if constexpr (Signed) return _mm256_cvtepi32_ps(v);
  const __m256 hi = _mm256_cvtepi32_ps(_mm256_srli_epi32(v, 8));
  const __m256 lo = _mm256_cvtepi32_ps(_mm256_and_si256(v, _mm256_set1_epi32(255)));
  return _mm256_add_ps(_mm256_mul_ps(hi, _mm256_set1_ps(256.0f)), lo);
}

template <bool Signed>
inline Doubles load_doubles(const uint32_t *w) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w));
  if constexpr (Signed) return _mm256_cvtepi32_pd(v);
  // w - 2^31 as a signed integer, converted exactly, plus 2^31.
  const __m256d d = _mm256_cvtepi32_pd(_mm_xor_si128(v, _mm_set1_epi32(INT32_MIN)));
  return _mm256_add_pd(d, _mm256_set1_pd(0x1p31));
}

inline void store_as_floats(float *r, Doubles d) { _mm_storeu_ps(r, _mm256_cvtpd_ps(d.v)); }
#else
constexpr int kFloatLanes = 4, kDoubleLanes = 2;
using Floats = simd::f32x4;
using Doubles = simd::f64x2;

template <bool Signed>
inline Floats load_floats(const uint32_t *w) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w));
  if constexpr (Signed) return _mm_cvtepi32_ps(v);
  const __m128 hi = _mm_cvtepi32_ps(_mm_srli_epi32(v, 8));
  const __m128 lo = _mm_cvtepi32_ps(_mm_and_si128(v, _mm_set1_epi32(255)));
  return _mm_add_ps(_mm_mul_ps(hi, _mm_set1_ps(256.0f)), lo);
}

template <bool Signed>
inline Doubles load_doubles(const uint32_t *w) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(w));
  if constexpr (Signed) return _mm_cvtepi32_pd(v);
  const __m128d d = _mm_cvtepi32_pd(_mm_xor_si128(v, _mm_set1_epi32(INT32_MIN)));
  return _mm_add_pd(d, _mm_set1_pd(0x1p31));
}

inline void store_as_floats(float *r, Doubles d) {
  _mm_storel_pi(reinterpret_cast<__m64 *>(r), _mm_cvtpd_ps(d.v));
}
#endif

}  // namespace word_map

// r[i] = w[i] s + o in the output type T.
template <bool Signed, Rounding R = Rounding::kBuild, class T>
void map_words(const uint32_t *w, int n, T *r, T s, T o) {
  using namespace word_map;
  int i = 0;
  if constexpr (sizeof(T) == 4) {
    const Floats vs(s), vo(o);
    for (; i + kFloatLanes <= n; i += kFloatLanes) combine<R>(load_floats<Signed>(w + i), vs, vo).store(r + i);
    for (; i < n; ++i) r[i] = combine<R>(simd::f32x1(to_float<Signed>(w[i])), simd::f32x1(s), simd::f32x1(o)).v;
  } else {
    const Doubles vs(s), vo(o);
    for (; i + kDoubleLanes <= n; i += kDoubleLanes) combine<R>(load_doubles<Signed>(w + i), vs, vo).store(r + i);
    for (; i < n; ++i) r[i] = combine<R>(simd::f64x1(to_double<Signed>(w[i])), simd::f64x1(s), simd::f64x1(o)).v;
  }
}

// Floats computed as doubles, r[i] = float(w[i] s + o).
template <bool Signed, Rounding R = Rounding::kBuild>
void map_words_via_double(const uint32_t *w, int n, float *r, double s, double o) {
  using namespace word_map;
  const Doubles vs(s), vo(o);
  int i = 0;
  for (; i + kDoubleLanes <= n; i += kDoubleLanes) store_as_floats(r + i, combine<R>(load_doubles<Signed>(w + i), vs, vo));
  for (; i < n; ++i) r[i] = float(combine<R>(simd::f64x1(to_double<Signed>(w[i])), simd::f64x1(s), simd::f64x1(o)).v);
}

}  // namespace cvn::rng
