// Lanes over the cells of a spline: a step run on the widest lanes of the
// build and then one lane at a time, and the store of four coefficient
// vectors as one quadruple per cell.
#pragma once

#include <cstdint>
#include <type_traits>

#include "fitting/construct.h"
#include "vecmath/simd.h"

namespace cvn::df {

template <typename T>
using OneLane = typename simd::lanes_of<T>::one;
template <typename T>
using WideLanes = typename simd::lanes_of<T>::wide;

// step(W(), i) for i = begin, begin + W::lanes, ... while a whole vector
// fits before end, then step(one lane, i) for the rest: every lane computes
// what the one-lane step does.
template <typename T, class W = WideLanes<T>, class Step>
inline void over_lanes(int64_t begin, int64_t end, Step &&step) {
  int64_t i = begin;
  if constexpr (W::lanes > 1)
    for (; i + W::lanes <= end; i += W::lanes) step(W(), i);
  for (; i < end; ++i) step(OneLane<T>(), i);
}

// The same over 0 ... Count - 1, a number known when compiling.
template <typename T, int64_t Count, class W = WideLanes<T>, class Step>
inline void over_lanes(Step &&step) {
  constexpr int64_t whole = W::lanes > 1 ? Count / W::lanes * W::lanes : 0;
  for (int64_t i = 0; i < whole; i += W::lanes) step(W(), i);
  for (int64_t i = whole; i < Count; ++i) step(OneLane<T>(), i);
}

// Lanes from p[0], p[stride], ..., element by element into registers.
template <class V>
inline V load_strided(const typename V::elem *p, int64_t stride) {
  if constexpr (V::lanes == 1) {
    return *p;
#if CVN_XEL_AVX2
  } else if constexpr (std::is_same_v<V, simd::f64x4>) {
    return _mm256_set_pd(p[3 * stride], p[2 * stride], p[stride], p[0]);
  } else if constexpr (std::is_same_v<V, simd::f32x8>) {
    return _mm256_set_ps(p[7 * stride], p[6 * stride], p[5 * stride], p[4 * stride], p[3 * stride],
                         p[2 * stride], p[stride], p[0]);
#endif
  } else if constexpr (std::is_same_v<V, simd::f64x2>) {
    return _mm_set_pd(p[stride], p[0]);
  } else {
    static_assert(std::is_same_v<V, simd::f32x4>, "no strided load for these lanes");
    return _mm_set_ps(p[3 * stride], p[2 * stride], p[stride], p[0]);
  }
}

// Values i ... i + lanes - 1 of one function.
template <class V, typename T, bool Rows>
inline V values_at(const FunctionValues<T, Rows> &v, int64_t i) {
  if constexpr (Rows) return V::load(v.base + i);
  else return load_strided<V>(v.base + i * v.stride, v.stride);
}

// The lanes one place on, the last from b: [a_1 ... a_L-1, b_0] ...
template <class V>
inline V next_lanes(V a, V b) {
  if constexpr (V::lanes == 1) {
    return b;
#if CVN_XEL_AVX2
  } else if constexpr (std::is_same_v<V, simd::f64x4>) {
    const __m256d c = _mm256_permute2f128_pd(a.v, b.v, 0x21);  // a2 a3 b0 b1
    return _mm256_shuffle_pd(a.v, c, 0x5);
  } else if constexpr (std::is_same_v<V, simd::f32x8>) {
    const __m256i c = _mm256_castps_si256(_mm256_permute2f128_ps(a.v, b.v, 0x21));  // a4 ... a7 b0 ... b3
    return _mm256_castsi256_ps(_mm256_alignr_epi8(c, _mm256_castps_si256(a.v), 4));
#endif
  } else if constexpr (std::is_same_v<V, simd::f64x2>) {
    return _mm_shuffle_pd(a.v, b.v, 0x1);
  } else {
    static_assert(std::is_same_v<V, simd::f32x4>, "no shift for these lanes");
    const __m128 c = _mm_move_ss(a.v, b.v);  // b0 a1 a2 a3
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 3, 2, 1));
  }
}
// ... and one place back, the first from a: [a_L-1, b_0 ... b_L-2].
template <class V>
inline V previous_lanes(V a, V b) {
  if constexpr (V::lanes == 1) {
    return a;
#if CVN_XEL_AVX2
  } else if constexpr (std::is_same_v<V, simd::f64x4>) {
    const __m256d c = _mm256_permute2f128_pd(a.v, b.v, 0x21);  // a2 a3 b0 b1
    return _mm256_shuffle_pd(c, b.v, 0x5);
  } else if constexpr (std::is_same_v<V, simd::f32x8>) {
    const __m256i c = _mm256_castps_si256(_mm256_permute2f128_ps(a.v, b.v, 0x21));
    return _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(b.v), c, 12));
#endif
  } else if constexpr (std::is_same_v<V, simd::f64x2>) {
    return _mm_shuffle_pd(a.v, b.v, 0x1);
  } else {
    static_assert(std::is_same_v<V, simd::f32x4>, "no shift for these lanes");
    const __m128 c = _mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(0, 0, 3, 3));  // a3 a3 b0 b0
    return _mm_shuffle_ps(c, b.v, _MM_SHUFFLE(2, 1, 2, 0));
  }
}

#if CVN_XEL_AVX2
// Four lanes of T, one per function of a group.
template <typename T>
using FourLanes = std::conditional_t<sizeof(T) == 8, simd::f64x4, simd::f32x4>;

// Cell `cell` of four functions: coefficient k of lane l to coef[l][4 cell + k].
template <class V, typename T>
inline void store_cell_of_each(T *const (&coef)[4], int64_t cell, V c0, V c1, V c2, V c3) {
  if constexpr (std::is_same_v<V, simd::f64x4>) {
    const __m256d a = _mm256_unpacklo_pd(c0.v, c1.v), b = _mm256_unpackhi_pd(c0.v, c1.v);
    const __m256d e = _mm256_unpacklo_pd(c2.v, c3.v), f = _mm256_unpackhi_pd(c2.v, c3.v);
    _mm256_storeu_pd(coef[0] + 4 * cell, _mm256_permute2f128_pd(a, e, 0x20));
    _mm256_storeu_pd(coef[1] + 4 * cell, _mm256_permute2f128_pd(b, f, 0x20));
    _mm256_storeu_pd(coef[2] + 4 * cell, _mm256_permute2f128_pd(a, e, 0x31));
    _mm256_storeu_pd(coef[3] + 4 * cell, _mm256_permute2f128_pd(b, f, 0x31));
  } else {
    static_assert(std::is_same_v<V, simd::f32x4>, "four lanes of floats or doubles");
    __m128 r0 = c0.v, r1 = c1.v, r2 = c2.v, r3 = c3.v;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(coef[0] + 4 * cell, r0);
    _mm_storeu_ps(coef[1] + 4 * cell, r1);
    _mm_storeu_ps(coef[2] + 4 * cell, r2);
    _mm_storeu_ps(coef[3] + 4 * cell, r3);
  }
}
#endif

// Cells 0 ... lanes - 1 from coef on: coefficient k of lane l at
// coef[4 l + k], from c_k.
template <class V, typename T>
inline void store_cells(T *coef, V c0, V c1, V c2, V c3) {
  if constexpr (V::lanes == 1) {
    coef[0] = c0.v, coef[1] = c1.v, coef[2] = c2.v, coef[3] = c3.v;
#if CVN_XEL_AVX2
  } else if constexpr (std::is_same_v<V, simd::f64x4>) {
    const __m256d a = _mm256_unpacklo_pd(c0.v, c1.v), b = _mm256_unpackhi_pd(c0.v, c1.v);
    const __m256d e = _mm256_unpacklo_pd(c2.v, c3.v), f = _mm256_unpackhi_pd(c2.v, c3.v);
    _mm256_storeu_pd(coef, _mm256_permute2f128_pd(a, e, 0x20));
    _mm256_storeu_pd(coef + 4, _mm256_permute2f128_pd(b, f, 0x20));
    _mm256_storeu_pd(coef + 8, _mm256_permute2f128_pd(a, e, 0x31));
    _mm256_storeu_pd(coef + 12, _mm256_permute2f128_pd(b, f, 0x31));
  } else if constexpr (std::is_same_v<V, simd::f32x8>) {
    // Pairs (c0, c1) and (c2, c3) of lanes 0 1 | 4 5 and 2 3 | 6 7, then
    // the quadruples of lanes l | l + 4, then the halves in cell order.
    const __m256 a = _mm256_unpacklo_ps(c0.v, c1.v), b = _mm256_unpackhi_ps(c0.v, c1.v);
    const __m256 e = _mm256_unpacklo_ps(c2.v, c3.v), f = _mm256_unpackhi_ps(c2.v, c3.v);
    const __m256 q0 = _mm256_shuffle_ps(a, e, 0x44), q1 = _mm256_shuffle_ps(a, e, 0xEE);
    const __m256 q2 = _mm256_shuffle_ps(b, f, 0x44), q3 = _mm256_shuffle_ps(b, f, 0xEE);
    _mm256_storeu_ps(coef, _mm256_permute2f128_ps(q0, q1, 0x20));
    _mm256_storeu_ps(coef + 8, _mm256_permute2f128_ps(q2, q3, 0x20));
    _mm256_storeu_ps(coef + 16, _mm256_permute2f128_ps(q0, q1, 0x31));
    _mm256_storeu_ps(coef + 24, _mm256_permute2f128_ps(q2, q3, 0x31));
#endif
  } else if constexpr (std::is_same_v<V, simd::f64x2>) {
    _mm_storeu_pd(coef, _mm_unpacklo_pd(c0.v, c1.v));
    _mm_storeu_pd(coef + 2, _mm_unpacklo_pd(c2.v, c3.v));
    _mm_storeu_pd(coef + 4, _mm_unpackhi_pd(c0.v, c1.v));
    _mm_storeu_pd(coef + 6, _mm_unpackhi_pd(c2.v, c3.v));
  } else if constexpr (std::is_same_v<V, simd::f32x4>) {
    __m128 r0 = c0.v, r1 = c1.v, r2 = c2.v, r3 = c3.v;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(coef, r0);
    _mm_storeu_ps(coef + 4, r1);
    _mm_storeu_ps(coef + 8, r2);
    _mm_storeu_ps(coef + 12, r3);
  } else {
    static_assert(V::lanes == 1, "no store for these lanes");
  }
}

}  // namespace cvn::df
