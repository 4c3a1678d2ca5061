// Lane operations of the single-precision trigonometric kernels on top of the
// common layer: table entries fetched lane by lane with scalar loads (never a
// gather instruction), float lanes widened to double lanes and back, 32-bit
// products, conversions to integers and the sign-bit arithmetic the kernels
// share.  Every operation gives the same bits at every width.
#pragma once

#include <bit>
#include <cstdint>

#include "vecmath/polynomial.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/simd.h"

namespace cvn::xel::strig {

using namespace cvn::simd;
using roots::splat;  // the integer lanes of L holding a pattern
using roots::Toward;
#if CVN_XEL_AVX2
using roots::rcp_estimate;  // the processor's estimate of 1/x, relative error <= 1.5 2^-12
#endif

constexpr uint32_t kSign = 0x80000000, kAbs = 0x7FFFFFFF, kExponent = 0x7F800000;

// The integer lanes of L holding the pattern u.
template <class L>
[[gnu::always_inline]] inline typename L::I word(uint32_t u) {
  return typename L::I((int32_t)u);
}
template <class L>
[[gnu::always_inline]] inline L constant(uint32_t u) {
  return L::from_bits(u);
}

template <class M>
[[gnu::always_inline]] inline bool any(M m) {
  return movemask(m) != 0;
}
template <class L>
[[gnu::always_inline]] inline bool every(typename L::M m) {
  return movemask(m) == (1u << L::lanes) - 1;
}

// |x|, its sign bit, and x with a sign word (0 or the sign bit) XORed in.
template <class L>
[[gnu::always_inline]] inline L magnitude(L x) {
  return as_float(as_int(x) & splat<L>(kAbs));
}
template <class L>
[[gnu::always_inline]] inline typename L::I sign_of(L x) {
  return as_int(x) & splat<L>(kSign);
}
template <class L>
[[gnu::always_inline]] inline L flip(L x, typename L::I sign) {
  return as_float(as_int(x) ^ sign);
}
template <class L>
[[gnu::always_inline]] inline L neg(L x) {
  return flip(x, splat<L>(kSign));
}
// Lanes whose magnitude pattern exceeds `limit` (a non-negative pattern): for
// a finite limit, |x| > limit or NaN, the unordered test not (|x| <= limit).
template <class L>
[[gnu::always_inline]] inline typename L::M above(L x, uint32_t limit) {
  return (as_int(x) & splat<L>(kAbs)) > splat<L>(limit);
}
// x with the lanes of m set to 0 (when there are any): the main path of a
// kernel runs on it, so that lanes whose result comes from elsewhere raise
// no flag there.
template <class L>
[[gnu::always_inline]] inline L tame(L x, typename L::M m) {
  return __builtin_expect(any(m), 0) ? select(m, L(0.0f), x) : x;
}
// Infinite and NaN lanes: exponent field all ones.
template <class L>
[[gnu::always_inline]] inline typename L::M inf_or_nan(L x) {
  return above(x, 0x7F7FFFFF);
}

// ---------------------------------------------------------------------------
// Table entries, lane by lane
// ---------------------------------------------------------------------------

// The four consecutive entries t[k], ..., t[k + 3] of each lane as the four
// vectors out[0..3]: one 16-byte load per lane, transposed.
inline void lookup4(const float *t, i32x1 k, f32x1 *out) {
  for (int c = 0; c < 4; ++c) out[c] = t[k.v + c];
}
inline void lookup4(const float *t, i32x4 k, f32x4 *out) {
  alignas(16) int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(i), k.v);
  __m128 r0 = _mm_loadu_ps(t + i[0]), r1 = _mm_loadu_ps(t + i[1]), r2 = _mm_loadu_ps(t + i[2]),
         r3 = _mm_loadu_ps(t + i[3]);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  out[0] = r0, out[1] = r1, out[2] = r2, out[3] = r3;
}
#if CVN_XEL_AVX2
inline void lookup4(const float *t, i32x8 k, f32x8 *out) {
  const LaneWords i = lane_words(k.v);
  auto row = [&](int l) { return _mm_loadu_ps(t + i.index32(l)); };
  const __m256 a = _mm256_set_m128(row(4), row(0)), b = _mm256_set_m128(row(5), row(1));
  const __m256 c = _mm256_set_m128(row(6), row(2)), d = _mm256_set_m128(row(7), row(3));
  const __m256 ab_lo = _mm256_unpacklo_ps(a, b), ab_hi = _mm256_unpackhi_ps(a, b);
  const __m256 cd_lo = _mm256_unpacklo_ps(c, d), cd_hi = _mm256_unpackhi_ps(c, d);
  out[0] = _mm256_shuffle_ps(ab_lo, cd_lo, 0x44);
  out[1] = _mm256_shuffle_ps(ab_lo, cd_lo, 0xEE);
  out[2] = _mm256_shuffle_ps(ab_hi, cd_hi, 0x44);
  out[3] = _mm256_shuffle_ps(ab_hi, cd_hi, 0xEE);
}
#endif

// ---------------------------------------------------------------------------
// Float lanes as double lanes: two halves of a vector, or the one lane.
// Widening is exact; narrowing rounds once, as the environment says.
// ---------------------------------------------------------------------------

template <class L>
struct Doubles;
template <>
struct Doubles<f32x1> {
  using D = f64x1;
  static constexpr int parts = 1;
  static D part(f32x1 x, int) { return (double)x.v; }
  static f32x1 join(const D (&d)[1]) { return (float)d[0].v; }
};
template <>
struct Doubles<f32x4> {
  using D = f64x2;
  static constexpr int parts = 2;
  static D part(f32x4 x, int p) { return _mm_cvtps_pd(p == 0 ? x.v : _mm_movehl_ps(x.v, x.v)); }
  static f32x4 join(const D (&d)[2]) { return _mm_movelh_ps(_mm_cvtpd_ps(d[0].v), _mm_cvtpd_ps(d[1].v)); }
};
#if CVN_XEL_AVX2
template <>
struct Doubles<f32x8> {
  using D = f64x4;
  static constexpr int parts = 2;
  static D part(f32x8 x, int p) {
    return _mm256_cvtps_pd(p == 0 ? _mm256_castps256_ps128(x.v) : _mm256_extractf128_ps(x.v, 1));
  }
  static f32x8 join(const D (&d)[2]) {
    return _mm256_set_m128(_mm256_cvtpd_ps(d[1].v), _mm256_cvtpd_ps(d[0].v));
  }
};
#endif

// g applied in double precision to the widened lanes of its arguments, the
// results rounded back to float.
template <class L, class G, class... More>
[[gnu::always_inline]] inline L in_double(G g, L a, More... more) {
  using W = Doubles<L>;
  typename W::D r[W::parts];
  for (int p = 0; p < W::parts; ++p) r[p] = g(W::part(a, p), W::part(more, p)...);
  return W::join(r);
}

// ---------------------------------------------------------------------------
// Integers
// ---------------------------------------------------------------------------

// Conversion to a 32-bit integer by the processor (round to nearest inside
// the kernels): 0x80000000 for magnitudes of 2^31 and more, Inf and NaN.
inline i32x1 to_int32(f32x1 x) { return _mm_cvtss_si32(_mm_set_ss(x.v)); }
inline i32x4 to_int32(f32x4 x) { return _mm_cvtps_epi32(x.v); }
#if CVN_XEL_AVX2
inline i32x8 to_int32(f32x8 x) { return _mm256_cvtps_epi32(x.v); }
#endif

// x rounded to the nearest integer, ties to even; Inf and NaN stay (a
// signalling NaN quieted).  The AVX2 build uses the rounding instruction with
// its explicit round-to-nearest mode and no inexact flag; the compatible
// build adds and subtracts 2^23 in the kernel's rounding mode, which is to
// nearest.
#if CVN_XEL_AVX2
inline f32x8 nearest_integer(f32x8 x) {
  return _mm256_round_ps(x.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
inline f32x1 nearest_integer(f32x1 x) {
  const __m128 v = _mm_set_ss(x.v);
  return _mm_cvtss_f32(_mm_round_ss(v, v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}
#else
template <class L>
inline L nearest_integer(L x) {
  return roots::integral<Toward::current>(x);
}
#endif

// min() and max(), the processor's (the second operand where either is
// NaN), are the lane layer's.

}  // namespace cvn::xel::strig
