// Lane operations of the rounding and root kernels on top of the common
// layer: rounding to an integral value in a chosen direction, and the
// processor's reciprocal and reciprocal-square-root estimates, also of
// floats held in the low words of 64-bit lanes.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "vecmath/simd.h"

namespace cvn::xel::roots {

using namespace cvn::simd;
namespace estimate = cvn::xel::estimate;

// Bit patterns of a precision.
template <typename T>
struct Layout;
template <>
struct Layout<float> {
  using U = uint32_t;
  static constexpr U sign = 0x80000000;
  static constexpr U exponent = 0x7F800000;
  static constexpr U integral = 0x4B000000;  // 2^23: from here on every value is an integer
  static constexpr U one = 0x3F800000;
  static constexpr U half = 0x3F000000;
};
template <>
struct Layout<double> {
  using U = uint64_t;
  static constexpr U sign = 0x8000000000000000;
  static constexpr U exponent = 0x7FF0000000000000;
  static constexpr U integral = 0x4330000000000000;  // 2^52
  static constexpr U one = 0x3FF0000000000000;
  static constexpr U half = 0x3FE0000000000000;
};
template <class L>
using LayoutOf = Layout<typename L::elem>;

// The integer lanes of L, each holding the pattern u.
template <class L>
[[gnu::always_inline]] inline typename L::I splat(typename LayoutOf<L>::U u) {
  return typename L::I(std::make_signed_t<typename LayoutOf<L>::U>(u));
}

// Lanes whose pattern b has every bit of `mask` set; mask is positive as a
// signed integer.
template <class L>
[[gnu::always_inline]] inline typename L::M all_set(typename L::I b, typename LayoutOf<L>::U mask) {
  return (b & splat<L>(mask)) > splat<L>(mask - 1);
}

// A double from its pattern.
inline double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

// The patterns lo <= b < hi of a positive range, held so that one
// subtraction and one comparison test them: b - offset > limit (wrapping,
// signed) for the patterns outside, with offset = 2^(w-1) + lo and
// limit = hi - lo - 1 - 2^(w-1), w the width of a lane.
template <typename T>
struct PatternRange {
  typename Layout<T>::U offset;
  std::make_signed_t<typename Layout<T>::U> limit;
};

// x, with the lanes outside `range` flagged and set to 1, so that their
// arithmetic raises nothing while the rare-case routine settles them.
template <class L>
[[gnu::always_inline]] inline L ordinary(L x, const PatternRange<typename L::elem> &range,
                                         typename L::M &rare) {
  rare = as_int(x) - splat<L>(range.offset) > typename L::I(range.limit);
  return select(rare, L::from_bits(LayoutOf<L>::one), x);
}

enum class Toward { current, up, down, zero };

#if CVN_XEL_AVX2

// The processor's round-to-integral instruction; `quiet` suppresses the
// inexact flag.  The one-lane forms use the scalar instruction.
template <Toward D, bool quiet>
constexpr int kRoundImm = (D == Toward::current ? _MM_FROUND_CUR_DIRECTION
                           : D == Toward::up    ? _MM_FROUND_TO_POS_INF
                           : D == Toward::down  ? _MM_FROUND_TO_NEG_INF
                                                : _MM_FROUND_TO_ZERO) |
                          (quiet ? _MM_FROUND_NO_EXC : 0);

template <Toward D, bool quiet = false>
inline f32x8 integral(f32x8 x) {
  return _mm256_round_ps(x.v, (kRoundImm<D, quiet>));
}
template <Toward D, bool quiet = false>
inline f64x4 integral(f64x4 x) {
  return _mm256_round_pd(x.v, (kRoundImm<D, quiet>));
}
template <Toward D, bool quiet = false>
inline f32x1 integral(f32x1 x) {
  const __m128 v = _mm_set_ss(x.v);
  return _mm_cvtss_f32(_mm_round_ss(v, v, (kRoundImm<D, quiet>)));
}
template <Toward D, bool quiet = false>
inline f64x1 integral(f64x1 x) {
  const __m128d v = _mm_set_sd(x.v);
  return _mm_cvtsd_f64(_mm_round_sd(v, v, (kRoundImm<D, quiet>)));
}

// RCPPS and RSQRTPS: relative error at most 1.5 2^-12; subnormal inputs
// read as zero.  The scalar and packed forms give the same estimate.
inline f32x8 rcp_estimate(f32x8 x) { return estimate::rcp_ps(x.v); }
inline f32x1 rcp_estimate(f32x1 x) { return estimate::rcp_ss(x.v); }
inline f32x8 rsqrt_estimate(f32x8 x) { return estimate::rsqrt_ps(x.v); }
inline f32x1 rsqrt_estimate(f32x1 x) { return estimate::rsqrt_ss(x.v); }

// The low 32 bits of each 64-bit lane read as a float.
inline __m128 low_words(i64x4 b) {
  const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_castps256_ps128(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(b.v, even)));
}
// The reciprocal estimate of the float in each low word, as a pattern in
// the low word (the high word zero).
inline i64x4 rcp_estimate_low(i64x4 b) {
  return _mm256_cvtepu32_epi64(_mm_castps_si128(estimate::rcp_ps(low_words(b))));
}
inline i64x1 rcp_estimate_low(i64x1 b) {
  return (int64_t)std::bit_cast<uint32_t>(
      rcp_estimate(f32x1(std::bit_cast<float>((uint32_t)b.v))).v);
}
// The reciprocal-square-root estimate of the float in each low word,
// widened exactly to double.
inline f64x4 rsqrt_estimate_low(i64x4 b) { return _mm256_cvtps_pd(estimate::rsqrt_ps(low_words(b))); }

#else

// Round to integral on SSE2, in any rounding mode the caller selected.
// For |x| < 2^p (p = 23 or 52), (x + s) - s with s = 2^p carrying the sign
// of x is the integer next to x in the current rounding direction, and the
// addition raises inexact exactly when x is not an integer.  That integer
// is ceil(x) or floor(x); the fixed directions step from it by one, on
// magnitudes compared as integers.  Whether x has a fraction is a float
// comparison, so that with denormals-are-zero a subnormal counts as zero
// as it does in the addition.  The sign of x is put back at the end: a zero
// result keeps it, and x - x = -0 in the downward direction does no harm.
// Larger magnitudes, infinities and NaNs are integral already; they are
// returned as x + 0, which quiets a signalling NaN.  `quiet` is the
// caller's to honour (see the kernels' silent flags).
template <Toward D, bool quiet = false, class L>
[[gnu::always_inline]] inline L integral(L x) {
  using I = typename L::I;
  using B = LayoutOf<L>;
  const I b = as_int(x);
  const I sign = b & splat<L>(B::sign);
  const I magnitude_mask = splat<L>(~B::sign);
  const I mag = b & magnitude_mask;
  const auto small = mag < splat<L>(B::integral);
  const I bs = select(small, b, I(0));
  const L shifter = as_float(sign | splat<L>(B::integral));
  I m = as_int((as_float(bs) + shifter) - shifter) & magnitude_mask;
  if constexpr (D != Toward::current) {
    const I ms = bs & magnitude_mask;
    const L one = L::from_bits(B::one);
    const L t = as_float(m);
    const L tr = select(m > ms, t - one, t);  // trunc |x|; t >= 1 where it steps
    L r = tr;
    if constexpr (D != Toward::zero) {
      const auto fraction = ~(tr == as_float(ms));
      const auto negative = b < I(0);
      r = select(fraction & (D == Toward::up ? ~negative : negative), tr + one, tr);
    }
    m = as_int(r) & magnitude_mask;
  }
  const L large = as_float(select(small, I(0), b)) + L(0);
  return select(small, as_float(m | sign), large);
}

// The compatible build's estimate of 1/sqrt(x): the quotient 1 / sqrt(x)
// cut to 13 significant bits (12 fraction bits), relative error below
// 2^-12.
constexpr uint32_t kEstimateCut = 0xFFFFF800;
inline f32x4 rsqrt_estimate(f32x4 x) {
  const __m128 q = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(x.v));
  return _mm_and_ps(q, _mm_castsi128_ps(_mm_set1_epi32((int)kEstimateCut)));
}
inline f32x1 rsqrt_estimate(f32x1 x) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(1.0f / __builtin_sqrtf(x.v)) & kEstimateCut);
}
// The compatible build's estimate of 1/x in the same way: the quotient cut
// to 13 significant bits.
inline f32x4 rcp_estimate(f32x4 x) {
  const __m128 q = _mm_div_ps(_mm_set1_ps(1.0f), x.v);
  return _mm_and_ps(q, _mm_castsi128_ps(_mm_set1_epi32((int)kEstimateCut)));
}
inline f32x1 rcp_estimate(f32x1 x) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(1.0f / x.v) & kEstimateCut);
}
inline f64x2 rsqrt_estimate_low(i64x2 b) {
  const __m128 words = _mm_castsi128_ps(_mm_shuffle_epi32(b.v, _MM_SHUFFLE(2, 0, 2, 0)));
  return _mm_cvtps_pd(rsqrt_estimate(f32x4(words)).v);
}

#endif

inline f64x1 rsqrt_estimate_low(i64x1 b) {
  return (double)rsqrt_estimate(f32x1(std::bit_cast<float>((uint32_t)b.v))).v;
}

// An estimate of 1/sqrt(x) for a positive normal double x = 4^k Y, Y in
// [1, 4): the build's single-precision estimate of Y, its fraction cut to
// the 23 bits of a float, times 2^-k (exact).  Y is built on the bits: the
// lowest exponent bit and the top 23 fraction bits under the float exponent
// 127 when the exponent field is odd, 128 when it is even; 2^-k is
// (0xBFD0000000000000 + even - exponent) / 2 as an integer.
template <class L>
[[gnu::always_inline]] inline L rsqrt_seed(L x) {
  using I = typename L::I;
  const I b = as_int(x);
  const I exponent = b & I((int64_t)0x7FF0000000000000);
  const I even = (exponent ^ I((int64_t)0x7FF0000000000000)) & I((int64_t)0x0010000000000000);
  const I y =
      srl(b & I((int64_t)0x001FFFFFFFFFFFFF), 29) | srl(I((int64_t)0x07F0000000000000) + even, 29);
  const L scale = as_float(srl(I((int64_t)0xBFD0000000000000) + even - exponent, 1));
  return rsqrt_estimate_low(y) * scale;
}

// The series of (1 - e)^(-1/2) with which the double square root and
// inverse square root finish from a seed y0 of rsqrt_seed, e = 1 - x y0^2;
// coefficients adjusted to the range of e, highest order first.  EP: the
// quadratic of the whole series; LA and HA: Q of degree 3 in 1 + e Q(e).
inline constexpr uint64_t kInvSqrtSeriesEP[3] = {0x3FD80000C4CD9197, 0x3FE000004379ADB7,
                                                 0x3FEFFFFFFFFFFF4F};
inline constexpr uint64_t kInvSqrtSeries[4] = {0x3FD1800032338CBB, 0x3FD40000B13001D9,
                                               0x3FD80000000000F6, 0x3FDFFFFFFFFFFE71};

// e = 1 - x y0^2: the square rounded, then one fused operation.
template <class L>
[[gnu::always_inline]] inline L seed_residual(L x, L y0) {
  return fnma(x, y0 * y0, L::from_bits(0x3FF0000000000000));
}

// Without fused operations: x as a head of 26 significant bits and its
// tail (exact), so that with the compatible build's 13-bit seed, whose
// square is exact, every product below is exact.
template <class L>
struct Split {
  L head, tail;
};
template <class L>
[[gnu::always_inline]] inline Split<L> split26(L x) {
  using I = typename L::I;
  const L head = as_float(as_int(x) & I((int64_t)0xFFFFFFFFF8000000));
  return {head, x - head};
}
template <class L>
[[gnu::always_inline]] inline L seed_residual(Split<L> x, L y0) {
  const L y2 = y0 * y0;
  return (L::from_bits(0x3FF0000000000000) - x.head * y2) - x.tail * y2;
}

}  // namespace cvn::xel::roots
